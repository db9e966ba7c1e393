#include "shell/core/ShellStart.h"
#include "platform/base/qttext.h"
#include "shell/core/zalArraysFuncs.h"

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/numbers.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "server/srvprocess.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/ShellModule.h"
#include "shell/core/TreeStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fAbout.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// A decimal integer of 32 bits, or nothing.
std::optional<int32_t> Integer(const std::string& text) {
  auto v = ui::parseIntegerText(text);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return int32_t(*v);
}

bool IsRemoteSession() {
  for (const char* v : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"})
    if (const char* x = std::getenv(v); x && *x) return true;
  return false;
}

// The application server's control socket of this installation.
std::string ControlSocketPath() {
  return base::joinPath(base::joinPath(base::installationFolder(), "tmp"), "zorvsrv.sock");
}

constexpr char kSettingsSeparator = '\x08';

}  // namespace

std::string PrivateTempFolder() {
  std::string base = mGetTempPath();
  std::string folder = base + "zorv5-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat st{};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
    return folder + "/";
  // Someone else's, or open to others: a folder of our own instead.
  std::string pattern = base + "zorv5-XXXXXX";
  if (::mkdtemp(pattern.data())) return pattern + "/";
  return {};
}

void InitStartValues() {
  TActiveConfig& c = ActiveConfig;
  c = TActiveConfig{};
  c.APP_PATH = WithSeparator(base::programFolder());
  // Scripts and captions take session paths in the system's text; the disk's spelling is for file calls.
  const std::string temp = PrivateTempFolder();
  if (!temp.empty()) ::mkdir((temp + "Tmp").c_str(), 0700);
  c.TempPath = base::diskNameTo1251(temp);
  c.AppHandle = 0;
  c.UIThreadId = base::currentThreadId();
  // What a window's handler lets out is shown and logged like any other failure; the desktop goes on.
  ui::setEventExceptionHandler([](const std::exception& e) { ReportException(e, "EventHandler"); });
  c.OSVer = GetFullWinVer();
  c.CurrentVersion = std::string("3") + "." + "4";
  c.IMAGES_PATH = c.APP_PATH + "Imgs/";
  std::string config = base::userFolder(base::UserFolder::Config);
  c.IniFile = config.empty() ? std::string() : base::joinPath(config, "Zorv5.ini");
  c.SERVER_NAME = base::trimmed(ReadRegValue("uHost", kRootMachine, kKeyMachine, ""));
  c.LocalServer = !c.SERVER_NAME.empty() && base::equalNoCase1251(c.SERVER_NAME, base::computerName());
  c.RemoteSession = IsRemoteSession();
  std::string install = ReadRegValue("INSTALLDIR", kRootMachine, kKeyMachine, "");
  c.INSTALL_DIR = install.empty() ? std::string() : WithSeparator(base::toLinuxPath(install));
  c.README_PATH = c.INSTALL_DIR + "Readme/";
  c.NewsPath = c.INSTALL_DIR + "Client/News/";
  c.DocPath = c.INSTALL_DIR + "Client/Doc/";
  DeleteErrorLog();
  c.SERVER_PORT = Integer(ReadRegValue("uPort", kRootMachine, kKeyMachine, "")).value_or(0);
  c.SpNumber = Integer(ReadRegValue("SP", kRootMachine, kKeyMachine, "")).value_or(0);
  const lconv* l = std::localeconv();
  c.SavedDecimalSeparator = l && l->decimal_point && *l->decimal_point ? *l->decimal_point : '.';
}

void CheckOdbcLibrary() {}

void ParseCommandLine(int first, bool acceptHostWindow) {
  TActiveConfig& c = ActiveConfig;
  for (int i = first; i < ProcessArgumentCount(); ++i) {
    char* raw = ProcessArgument(i);
    if (!raw) continue;
    // The desktop hands arguments over in its own encoding; the system's values are Windows-1251.
    std::string arg = base::trimmed(base::fromQString(QString::fromLocal8Bit(raw)));
    if (arg.size() < 2) continue;
    std::string key = base::upper1251(arg.substr(0, 2));
    std::string value = arg.substr(2);
    if (key == "-D") c.DebugMode = true;
    else if (key == "-S") c.CmdServer = value;
    else if (key == "-U") c.CmdUser = value;
    else if (key == "-N") c.CmdNodePath = value;
    else if (key == "-B") c.CmdEnterprise = value;
    else if (key == "-R") c.CmdRole = value;
    else if (key == "-H" && acceptHostWindow) c.HostWnd = Integer(value).value_or(c.HostWnd);
    else if (key == "-P" && value == "-") {
      // "-P-": the password is the first line of standard input, where no other process sees it.
      std::string line;
      std::getline(std::cin, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      c.CmdPassword = base::fromQString(QString::fromLocal8Bit(line.data(), qsizetype(line.size())));
    } else if (key == "-P") {
      c.CmdPassword = value;
      // Nobody else reads it from the process's arguments (ps, /proc/<pid>/cmdline).
      char* p = raw;
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
      std::memset(p + 2, 0, std::strlen(p + 2));
    }
  }
}

std::string CommandLineHelp(const std::string& program) {
  return "Использование: " + program + " [параметры]\n"
         "Параметры (буква в любом регистре, значение слитно с ней):\n"
         "  -U<имя>         имя пользователя для входа\n"
         "  -P<пароль>      пароль (стирается из аргументов процесса при запуске);\n"
         "  -P-             пароль из первой строки стандартного ввода\n"
         "  -S<сервер>      сервер приложений (имя или адрес)\n"
         "  -B<предприятие> предприятие, которое открыть после входа\n"
         "  -R<роль>        роль пользователя\n"
         "  -N<путь>        узел дерева задач, который открыть после входа (узлы через \";\")\n"
         "  -D              режим отладки сценариев\n"
         "  -H<окно>        окно внешней программы-хозяина (только для библиотеки libzorv5.so)\n"
         "  --help          эта справка\n"
         "Второе рабочее место к тому же серверу: запустите программу ещё раз с теми же\n"
         "переменными окружения ZORV_HOME и ZORV_SCRIPT_PATH (README, \"Первые пять минут\").\n";
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") return true;
  }
  return false;
}

namespace {

// The console settings as they were last read or written here: what another desktop of the same
// user stores meanwhile is not overwritten with values this one never changed.
std::string& ConsoleSettingsKnown() {
  static std::string known;
  return known;
}

std::string ConsoleSettingsText() {
  const TActiveConfig& c = ActiveConfig;
  const std::string s(1, kSettingsSeparator);
  return s + std::to_string(c.ConsoleFontKind) + s + std::to_string(c.ConsoleCellWidth) + s +
         std::to_string(c.ConsoleCellHeight) + s + s + s + s + c.ConsoleStyle;
}

}  // namespace

void ReLoadSettings() {
  TActiveConfig& c = ActiveConfig;
  try {
    c.ConsoleFontKind = 0;
    c.ConsoleCellWidth = 10;
    c.ConsoleCellHeight = 14;
    const std::string absent(1, '\0');
    std::string value = ReadRegValue("ConsoleSettings", kRootUser, kKeyShell, absent);
    if (value == absent) {
      ReWriteSettings();
      return;
    }
    std::vector<std::string> items(1);
    for (char ch : value) {
      if (ch == kSettingsSeparator) items.emplace_back();
      else items.back() += ch;
    }
    if (items.size() > 1) c.ConsoleFontKind = Integer(items[1]).value_or(c.ConsoleFontKind);
    if (items.size() > 2) c.ConsoleCellWidth = std::max(10, Integer(items[2]).value_or(c.ConsoleCellWidth));
    if (items.size() > 3) c.ConsoleCellHeight = std::max(14, Integer(items[3]).value_or(c.ConsoleCellHeight));
    if (items.size() > 7) c.ConsoleStyle = W("Классика");
    ConsoleSettingsKnown() = ConsoleSettingsText();
  } catch (const std::exception& e) {
    LogError("ReLoadSettings: " + std::string(e.what()));
  }
}

void ReWriteSettings() {
  try {
    const std::string text = ConsoleSettingsText();
    WriteRegValue("ConsoleSettings", text, kRootUser, kKeyShell);
    ConsoleSettingsKnown() = text;
  } catch (const std::exception& e) {
    LogError("TfrmSettings.ReWriteSettings: " + std::string(e.what()));
  }
}

void KeepChangedSettings() {
  if (ConsoleSettingsText() != ConsoleSettingsKnown()) ReWriteSettings();
}

void StartServer() {
  if (!ActiveConfig.LocalServer) return;
  try {
    if (srvproc::sendControl(ControlSocketPath(), "PING")) return;  // it runs already
    std::string program = base::joinPath(base::programFolder(), "zorvsrv");
    if (!base::fileExists(program)) return;
    std::string error;
    if (base::startProcess({program}, &error) < 0) {
      LogError("StartServer: " + error);
      ShowMessage(W("Не удалось запустить сервер приложений."), diInformation);
    }
  } catch (const std::exception& e) {
    LogError("StartServer: " + std::string(e.what()));
  }
}

void StopServer() {
  if (!ActiveConfig.LocalServer) return;
  try {
    std::string unload = base::upper1251(base::trimmed(ReadRegValue("UnloadServer", kRootUser, kKeyShell, "")));
    if (unload != "1" && unload != "TRUE") return;
    srvproc::sendControl(ControlSocketPath(), std::to_string(srvproc::kStop));
  } catch (const std::exception& e) {
    LogError("StopServer: " + std::string(e.what()));
  }
}

int InitConsole() {
  int result = 0;
  try {
    TActiveConfig& c = ActiveConfig;
    c.SavedDecimalSeparator = std::localeconv()->decimal_point[0];
    std::setlocale(LC_NUMERIC, "C");
    c.Title = W("ЗОРВ-5");
    if (auto* app = qApp) app->setApplicationName(base::toQString(c.Title));
    c.ReportEnvDirty = true;
    if (c.SERVER_NAME.empty() || c.SERVER_PORT == 0)
      throw Z5ShowWarning(W("Отсутствуют данные о сервере приложений.``Запустите утилиту 'Linkcfg.exe'"));
    CheckOdbcLibrary();
    if (!LoadExternalDLLS()) return 0;
    if (!Neighbours().InitReportCallbacks()) return 0;
    if (!c.RemoteSession) StartServer();
    if (!DM) DM = new TDM();
    ReLoadSettings();
    result = -1;
    ParseCommandLine(1, true);
  } catch (...) {
    ReportException("InitConsole");
  }
  return result;
}

void StartMainForm() {
  bool fresh = !MainConsole();
  if (fresh) ShowSplash();
  auto* main = fresh ? new TfrmMainConsole() : MainConsole();
  if (fresh) HideSplash();
  QApplication::setApplicationDisplayName(QString());
  main->Start();
  main->show();
}

void StartDBLogin() {
  if (ShowdbSelect(true, 0)) {
    if (MainConsole() && !MainConsole()->Closing()) QApplication::exec();
    KeepChangedSettings();
  }
}

namespace {

// A window CloseSessionWindows closed, until it is gone (a rejected modal dialog, whose owner frees
// it once its loop has returned, or one freed on close) or else hidden.
struct ClosingWindow {
  QPointer<QWidget> window;
  bool untilGone = false;
  std::chrono::steady_clock::time_point closed = std::chrono::steady_clock::now();
};
// A rejected dialog its owner keeps rather than frees stops holding the login off once it has been
// hidden this long: the login must come in the end.
constexpr std::chrono::seconds kKeptDialogWait{5};
std::vector<ClosingWindow>& ClosingWindows() {
  static std::vector<ClosingWindow> windows;
  return windows;
}

bool IsScriptWindow(const QWidget* w) {
  const std::string cls = WindowClassName(w);
  return cls == "TfrmUnit" || cls == "TfrmHBWin" || cls == "TfrmDialog";
}

}  // namespace

bool IsSessionWindow(const QWidget* w) {
  if (!w || FormsList().IndexOf(w) < 0) return false;
  const TWindowKind kind = WindowKindOf(w);
  return kind != TWindowKind::Tree && kind != TWindowKind::Notepad && kind != TWindowKind::Calculator;
}

void CloseSessionWindows() {
  TFormsList& list = FormsList();
  std::vector<ClosingWindow>& closing = ClosingWindows();
  for (int i = list.Count() - 1; i >= 0; --i) {
    QWidget* w = list.Item(i);
    if (!IsSessionWindow(w)) continue;
    if (IsScriptWindow(w)) {
      DeleteWithFrame(w);
      continue;
    }
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog && dialog->isVisible() && dialog->isModal()) {
      // Rejected even while a click holds it open: the click ends by the connection's failure.
      dialog->reject();
      closing.push_back({w, true});
      continue;
    }
    QWidget* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    if (!frame) frame = w;
    const bool freed = frame->testAttribute(Qt::WA_DeleteOnClose) || w->testAttribute(Qt::WA_DeleteOnClose);
    closing.push_back({w, freed});
    frame->close();
  }
}

bool SessionWindowsClosing() {
  auto& closing = ClosingWindows();
  closing.erase(std::remove_if(closing.begin(), closing.end(),
                               [](const ClosingWindow& c) {
                                 const bool waitOver = std::chrono::steady_clock::now() - c.closed > kKeptDialogWait;
                                 return !c.window || (!c.window->isVisible() && (!c.untilGone || waitOver));
                               }),
                closing.end());
  return !closing.empty();
}

bool SessionWindowsOpen() {
  TFormsList& list = FormsList();
  for (int i = 0; i < list.Count(); ++i)
    if (QWidget* w = list.Item(i); IsSessionWindow(w) && w->isVisible()) return true;
  return false;
}

void CloaeAllForms() {
  try {
    CloseSessionWindows();
    if (Ext.VMThreadsTerminate) Ext.VMThreadsTerminate();
    // The script windows' tables go with them, and so do their record locks: the session is only
    // forgotten below, and a user logging in again would find his own records held.
    if (ActiveConfig.RTVM) xbsCallAnswer(0, "DBCLOSEALL");
    if (Ext.DestroyGrayVM) Ext.DestroyGrayVM();
    // The library form's session is the host's, handed over once: the next login gives it to the
    // bridge again, so it is kept.
    if (CurrentShellForm() == ShellForm::Program) ActiveConfig.RTVM = nullptr;
    // A progress the ended scripts or the broken request started has no one left to end it.
    if (TfrmMainConsole* main = MainConsole()) main->ProgressHide();
  } catch (const std::exception& e) {
    LogError("CloaeAllForms: " + std::string(e.what()));
  }
}

void UnInitConsole() {
  // A task's script still running uses the data module: it ends first, or the module stays.
  const bool tasksEnded = EndTaskThreads(kTaskEndBoundMs);
  ShellNeighbours& n = Neighbours();
  n.ResetReportEnvironment();
  ActiveConfig.ReportEnvDirty = true;
  if (ActiveConfig.DebugMode && Ext.debugStop) Ext.debugStop();
  if (Ext.CloseApplication) Ext.CloseApplication();
  ClearExternalEntryPoints();
  n.DoneReportCallbacks();
  if (!ActiveConfig.RemoteSession) StopServer();
  delete MainConsole();
  if (tasksEnded) delete DM;
  DM = nullptr;
  ResetArrayFuncs();  // the parsed arrays and the codec's options end with the shell
}

void StartConsoleLibrary() {
  ui::runOnThisThread([] {
    try {
      CheckNeighboursWired();
      if (InitConsole()) {
        StartMainForm();
        StartDBLogin();
        if (Ext.IdeStop) Ext.IdeStop();
        UnInitConsole();
      }
    } catch (...) {
      ReportException("StartConsole");
    }
    return false;  // the loop ran inside, or there was none to run
  });
}

}  // namespace zorv
