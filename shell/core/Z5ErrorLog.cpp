/*
 * Keeps the error log and decides what becomes of an exception. An entry gets its header in
 * EntryOf and goes through AppendEntry, which builds the bytes and writes them under one mutex.
 * WriteErrorLog then sends the entry to the main window for display, while LogErrorQuietly stops
 * at the file. ReportException sorts by type: warnings go to a message box, AbortError is dropped,
 * and the rest is logged.
 */
#include "shell/core/Z5ErrorLog.h"

#include "platform/base/codepage.h"
#include "shell/core/Z5ErrorLogQuiet.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/base/paths.h"
#include "platform/data/value.h"
#include "platform/ui/messages.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"

namespace zorv {
namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
bool environmentWritten = false;  // under LogMutex

std::function<std::tm()>& LogClock() {
  static std::function<std::tm()> clock;
  return clock;
}

// The installed clock is used when there is one, else local time. localtime_r fills the caller's
// own structure, which matters because several threads write entries.
std::string Now() {
  std::tm t{};
  if (LogClock()) {
    t = LogClock()();
  } else {
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &t);
  }
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &t);
  return buf;
}

const std::string kDashes(80, '-');

// ServerPassword and CmdPassword of the session record are left out of this list; keep it so when
// adding lines, since the result goes into a file in plain text.
std::string EnvironmentDump() {
  const TActiveConfig& c = ActiveConfig;
  const std::pair<const char*, std::string> lines[] = {
      {"DB_PRO_LOCAL_PATH: ", c.DB_PRO_LOCAL_PATH},
      {"DB_PRO_PATH:", c.DB_PRO_PATH},
      {"DB_WORK_GUID: ", c.DB_WORK_GUID},
      {"DB_WORK_PATH: ", c.DB_WORK_PATH},
      {"DB_WORK_SRVPTH: ", c.DB_WORK_SRVPTH},
      {"DB_WORK_ALIAS: ", c.DB_WORK_ALIAS},
      {"DB_WORK_NAME: ", c.DB_WORK_NAME},
      {"DB_WORK_ETYPE: ", c.DB_WORK_ETYPE},
      {"DB_WORK_TYPE: ", c.DB_WORK_TYPE},
      {"DB_WORK_ID: ", std::to_string(c.DB_WORK_ID)},
      {"SERVER_NAME: ", c.SERVER_NAME},
      {"SERVER_PORT: ", std::to_string(c.SERVER_PORT)},
      {"SERVER_USER: ", c.SERVER_USER},
      {"IMAGES_PATH: ", c.IMAGES_PATH},
      {"APP_PATH: ", c.APP_PATH},
      {"README_PATH: ", c.README_PATH},
      {"INSTALL_DIR: ", c.INSTALL_DIR},
      {"ROLE_GUID: ", c.ROLE_GUID},
      {"CurrentVersion: ", c.CurrentVersion},
      {"VerVer: ", c.VerVer},
      {"OSVer: ", c.OSVer},
  };
  std::string out;
  for (const auto& [label, value] : lines) out += label + value + "\r\n";
  return out;
}

// Appends the bytes whole; false when the file cannot be written.
bool AppendToFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // The error code is not looked at: if the folder cannot be made, the open below fails and
  // reports it.
  std::filesystem::create_directories(base::parentPath(path), ec);
  // O_APPEND puts each write at the current end of the file, and 0600 lets only the owner read a
  // newly created log.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // write may take fewer bytes than asked, so the loop goes on with the rest. An interrupted
    // call is repeated; another error or a zero ends the loop, and the size comparison then gives
    // false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return done == bytes.size();
}

// Appends the entry; true when it is in the file. Never raises.
bool AppendEntry(const std::string& entry, bool withEnvironment) {
  try {
    // Held over the flag, the dump and the write together, so that two threads neither mix their
    // entries nor both write the environment.
    std::lock_guard lock(LogMutex());
    std::string bytes = kDashes + "\r\n" + entry + "\r\n";
    if (withEnvironment) {
      bytes += kDashes + "\r\n";
      if (!environmentWritten) {
        environmentWritten = true;
        bytes += EnvironmentDump();
      }
    }
    // Kept in the system's code page inside, written in UTF-8 for the people who read it.
    std::string path = ErrorLogPath();
    return !path.empty() && AppendToFile(path, base::cp1251ToUtf8(bytes));
  } catch (...) {
    return false;
  }
}

std::string EntryOf(const std::string& text) { return "SHELL: VELTO.DLL: " + Now() + "\r\n" + text; }

}  // namespace

std::string ErrorLogPath() {
  // Without a state folder the path is empty, which AppendEntry takes as a failed write.
  std::string folder = base::userFolder(base::UserFolder::State);
  return folder.empty() ? std::string() : base::joinPath(folder, "Errors.log");
}

void DeleteErrorLog() {
  // With an error code remove does not throw for a file system error, and a log that does not
  // exist is no error at all.
  std::error_code ec;
  std::filesystem::remove(ErrorLogPath(), ec);
}

void WriteErrorLog(const std::string& text, bool withEnvironment) {
  try {
    std::string entry = EntryOf(text);
    if (!AppendEntry(entry, withEnvironment)) return;  // the entry is lost and nothing is shown
    TTHVar request;
    request.Kind = 6;
    request.Str1 = entry;
    request.Flag1 = true;
    // The request lives on this stack and goes by address, so it must be sent and not posted. A
    // zero id means there is no main window yet or any more, and the entry stays in the file
    // alone.
    if (ui::WindowId main = Shared(ActiveConfig.MainWnd).load())
      ui::sendMessage(main, ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&request), 0);
  } catch (...) {
  }
}

void LogError(const std::string& text) { WriteErrorLog(text, true); }

void LogErrorQuietly(const std::string& text) {
  try {
    AppendEntry(EntryOf(text), false);
  } catch (...) {
  }
}

void RearmErrorLogEnvironment() {
  // AppendEntry reads and sets the flag under the same mutex.
  std::lock_guard lock(LogMutex());
  environmentWritten = false;
}

void ReportException(const std::exception& e, const std::string& context) {
  try {
    // The cast also matches classes derived from the warning. An empty warning ends here with
    // neither box nor log entry.
    if (dynamic_cast<const Z5ShowWarning*>(&e)) {
      std::string message = e.what();
      if (!message.empty()) ShowWarningBox(message);
      return;
    }
    // A silent stop (a refused edit or post): whoever stopped it has told the user already.
    if (dynamic_cast<const data::AbortError*>(&e)) return;
    WriteErrorLog(context + ": " + e.what(), true);
  } catch (...) {
  }
}

void ReportException(const std::string& context) {
  try {
    // Throws the exception being handled once more to learn its type. Outside a catch block there
    // is none, and this would end the program.
    throw;
  } catch (const std::exception& e) {
    ReportException(e, context);
  } catch (...) {
    // Something thrown that is no std::exception has no message to read, so the context stands
    // alone.
    WriteErrorLog(context + ": ", true);
  }
}

// An empty function brings the system's clock back.
void SetErrorLogClock(std::function<std::tm()> clock) { LogClock() = std::move(clock); }

}  // namespace zorv
