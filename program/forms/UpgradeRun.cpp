/*
 * Runs the installation's upgrade program as a child process and answers with its exit code.
 * RunUpgradeExe shows the busy panel, checks that the program exists, builds the argument vector
 * and waits, while one closing step serves both the normal and the failing way out.
 * InstallUpgradeRun puts it behind DataUpgradeVariant.
 */
#include "program/forms/UpgradeRun.h"

#include <QCoreApplication>
#include <optional>
#include <stdexcept>

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/database/texts.h"
#include "shell/reportstore/FastReportComm.h"
#include "shell/reportstore/ReportStoreHost.h"

namespace zorv::forms {

std::string UpgradeProgramPath() { return base::joinPath(base::installationFolder(), "bin/upgrade"); }

namespace {

// The session keeps its folder in the system's text; the program opens it by the disk's spelling.
std::string DiskFolder(const std::string& folder) {
  std::optional<std::string> found = base::findExisting(folder);
  if (!found) return folder;
  // The disk's spelling gets a closing separator only if the given folder had one, so the argument
  // keeps the form the session stored.
  bool slash = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  return slash ? base::withTrailingSeparator(*found) : *found;
}

}  // namespace

std::vector<std::string> UpgradeArguments(const std::string& mode, const std::string& s1, const std::string& s2,
                                          const std::string& s3, intptr_t object, const std::string& s4,
                                          const std::string& s5, const std::string& s6, const std::string& s7,
                                          int32_t k1, int32_t k2, int32_t k3) {
  std::vector<std::string> args{mode};
  // An empty text still goes in as a bare "-", so every later value keeps its position; with the
  // mode there are always 15 entries.
  for (const std::string& value :
       {s6, s2, DiskFolder(ActiveConfig.DbFolder), s1, std::string(), std::string("0"), s4, s5, s7, s3,
        std::to_string(object), std::to_string(k1), std::to_string(k2), std::to_string(k3)})
    args.push_back("-" + value);
  return args;
}

namespace {

int32_t RunAndWait(const std::vector<std::string>& argv) {
  base::ChildProcess child = base::ChildProcess::start(argv);
  if (!child.started()) return kUpgradeNoExitCode;
  for (;;) {
    int code = child.poll();
    // A negative code counts as no exit code and gives the same answer as a failed start.
    if (child.ended()) return code < 0 ? kUpgradeNoExitCode : code;
    // Events include user input, so other program code can run inside this loop. The short sleep
    // keeps the wait from taking up a whole processor core.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    base::sleepMs(1);
  }
}

}  // namespace

int32_t RunUpgradeExe(const std::string& mode, const std::string& s1, const std::string& s2, const std::string& s3,
                      intptr_t object, const std::string& s4, const std::string& s5, const std::string& s6,
                      const std::string& s7, int32_t k1, int32_t k2, int32_t k3) {
  ReportStoreHost& host = StoreHost();
  if (host.ShowBusy) host.ShowBusy(W("Выполняется перенос данных ..."));
  auto finish = [&host] {
    if (host.HideBusy) host.HideBusy();
    TFastReportComm::SetEnvironment();
  };
  int32_t result = kUpgradeNoExitCode;
  try {
    std::string program = UpgradeProgramPath();
    // Checked inside the try, so the busy panel is already shown and the catch below takes it away
    // again.
    if (!base::findExisting(program))
      throw std::runtime_error(W("Не найден файл ") + base::diskNameTo1251(program) + ".");
    std::vector<std::string> argv{program};
    for (std::string& a : UpgradeArguments(mode, s1, s2, s3, object, s4, s5, s6, s7, k1, k2, k3))
      argv.push_back(std::move(a));
    result = RunAndWait(argv);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

void InstallUpgradeRun() { DataUpgradeVariant = RunUpgradeExe; }

}  // namespace zorv::forms
