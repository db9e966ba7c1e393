// What the shell core uses of its neighbours that are built elsewhere: the login dialog and the
// administration windows of the database client, the controls and dialogs, the script windows
// and forms with their host callbacks, the shell services of the script side and the report
// environment. Each is a replaceable function. Until a deliverable wires it, an entry holds a
// stand-in that says loudly what is not wired and answers failure; the deliverables wire every
// one at start and check that none is left (tests put fakes here).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;
class QRect;
class QPoint;
struct DynVMSession;

namespace zorv {

class TZrvConnection;
struct TTHVar;

struct RecoveryRequest {
  TZrvConnection* connection = nullptr;
  std::string lockPath;
  int32_t enterpriseNumber = 0;
  int32_t runMode = 3;
  bool system = false;
  std::string name;
  std::string serverPartFolder;
  std::string folder;
};

// What the recovery window did: whether it ran, the procedure's last result code (0 done) and the
// messages it collected for the user.
struct RecoveryOutcome {
  bool ran = false;
  int32_t resultCode = 0;
  std::string messages;
};

// The reindexing and recovery run of the script side, with its arguments in their order.
struct ReindexRequest {
  std::string text1, text2;
  bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;
  int32_t mode = 3;  // the run's kind (k7)
  int32_t state = 0;  // the result cell: 0 done, 2 nothing to do, anything else failed
  bool showMessage = true;
  std::string databasePath, databaseKind;
  int32_t windowLimit = 0;
  bool keepDictionary = false;
};

// The controls' editors (xbEdit and its lookup editors) as the main window's hooks reach them.
struct EditorHooks {
  // The control is a shell edit (xbEdit).
  std::function<bool(QWidget* control)> IsShellEdit;
  // The edit checks its value as when the focus leaves it; false when it refused.
  std::function<bool(QWidget* edit)> CheckValue;
  // The ellipsis button of the editor that holds the edit; null when it has none.
  std::function<QWidget*(QWidget* edit)> EditorButton;
  // Clicks that button as the user's click does (it is the shell's flat button, no Qt button).
  std::function<void(QWidget* button)> ClickButton;
  // The lookup editor (xbLabelEditRefer or derived) the edit lies in; null when none.
  std::function<QWidget*(QWidget* edit)> LookupEditor;
  // The lookup editor's previous control, and a control's label width (lookup editors only).
  std::function<QWidget*(QWidget* lookup)> PrevControl;
  std::function<int(QWidget* control)> LabelWidth;
  // Two one-shot screen rectangles in which a click does not make the editor check its value.
  std::function<void(QWidget* lookup, const QRect& cancel, const QRect& previous)> SetExitRects;
  // The Cancel button of a run-time script form; null when it has none.
  std::function<QWidget*(QWidget* form)> CancelButton;
};

// Script windows and forms (console-mode windows, run-time forms) and the host callbacks' windows.
struct ScriptWindowHooks {
  // 0x4C8: a console-mode script window for the VM; null when it could not be made.
  std::function<QWidget*(DynVMSession* vm, const std::string& s1, const std::string& s2, const std::string& s3)>
      CreateConsoleWindow;
  // 0x4CA: the window is closed by its script (then closed).
  std::function<void(QWidget* window)> ClosedByScript;
  std::function<void(QWidget* window)> ForgetVM;
  std::function<void(QWidget* window, bool save)> SetSaveFlag;
  std::function<bool(QWidget* window)> SaveFlag;
  // The console window takes the current cell size and refits itself.
  std::function<void(QWidget* window)> Refit;
  // A console cell as client pixels.
  std::function<QPoint(QWidget* window, int column, int row)> CellToClient;
  // Keys for a console window: key up (true when it has a key-up handler) and Ctrl+Tab.
  std::function<bool(QWidget* window, int key, int shift)> KeyUp;
  std::function<void(QWidget* window, int key, int shift)> Key;
  // A run-time form shown (modal, visible), its named action run, its user filters.
  std::function<void(QWidget* form, bool modal, bool visible)> SetModalVisible;
  std::function<void(QWidget* form, const std::string& action)> RunAction;
  std::function<std::string(QWidget* form)> UserFilters;
  std::function<void(QWidget* form, int index)> ApplyUserFilter;
  // The shell's choice menu of a script (items as one text).
  std::function<std::string(const std::string& items, intptr_t window, bool flag)> ChoiceMenu;
  // The busy panel of a form, the message box by Windows-style flags, long operations.
  std::function<void(intptr_t form, const std::string& text)> ShowBusyPanel;
  std::function<void(intptr_t form)> HideBusyPanel;
  std::function<bool(intptr_t form)> IsBusyPanel;
  std::function<int32_t(const std::string& caption, const std::string& text, intptr_t flags)> MBox;
  // 0 no long operation, 1 one runs for under 10 minutes, 2 for longer.
  std::function<int32_t()> LongTimeModeState;
  std::function<void()> SetLongTimeModeOff;
  // The message dialog's text font.
  std::function<void(const std::string& name, int32_t size)> SetMessageFont;
};

// The administration windows of the database client.
struct AdminHooks {
  std::function<void(int mode)> StartEnt;  // 0 create, 1 edit
  std::function<void()> ReindexWindow;     // "Восстановление индексных файлов и целостности БД", modal
  std::function<void()> StartArcEnterprise;
  std::function<void(int mode)> StartArcReportTables;  // 0 archive, 1 extract
  std::function<void()> StartExtractEnt;
  std::function<void()> StartDelEnt;
  std::function<void()> ChangePassword;
  // The program form's price-label window (made once, owned by the tree window).
  std::function<void(QWidget* tree)> PriceLabels;
};

// The report environment and its windows.
struct ReportHooks {
  std::function<int32_t(const std::string& s1, const std::string& s2, int32_t n)> PrintReportDefault;
  // The designer on a category and a template (GUID texts), a variant and a run mode.
  std::function<int32_t(const std::string& category, const std::string& templ, const std::string& variant, int32_t n)>
      RunDesigner;
  std::function<int32_t(const std::string& guid1, const std::string& guid2, bool flag)> PrintReportDialog;
  // The template choice of a category in a mode ("RA"): template and category GUIDs.
  std::function<bool(const std::string& category, const std::string& mode, std::string* templateGuid,
                     std::string* categoryGuid)>
      SelectTemplate;
  // Runs a template by its GUID with progress.
  std::function<void(const std::string& guid, int32_t n, const std::string& guid2, DynVMSession* vm)> RunTemplate;
  std::function<void(bool interactive)> SetInteractive;
  // Asks the user for the default template of a category and stores it for the user (mode 0: the
  // forms' command, 1: a script's request).
  std::function<void(const std::string& category, int32_t mode)> SetTemplateDefault;
  // Kind 15's report and data-access services (every sub-code but 9): the copy of the request and
  // the sender's record for the fields a service writes.
  std::function<intptr_t(int sub, const TTHVar& request, TTHVar& caller)> Service;
  // The report side's wait window (a plain one without it).
  std::function<QDialog*()> CreateWaitForm;
};

struct ShellNeighbours {
  // The login dialog: 1 logged in, 2 quit, 3 system upgrade, -1 an error inside it.
  std::function<int(int mode)> StartDBSelect;
  // The recovery window over a server part or an enterprise.
  std::function<RecoveryOutcome(const RecoveryRequest&)> StartRecover;
  // Exclusive mode and the release and reopening of the shell's databases.
  std::function<bool(bool on, int32_t flags)> SetModal;
  std::function<void()> ReleaseDatabases;
  std::function<void()> ReopenDatabases;
  // A server notice "CreateEnterprise:..." for the open enterprise card; false when none is open.
  std::function<bool(const std::string& text)> EnterpriseNotice;
  // The report environment and hooks.
  std::function<bool()> InitReportCallbacks;
  std::function<void()> DoneReportCallbacks;
  std::function<void()> ResetReportEnvironment;
  std::function<bool()> SetReportEnvironment;
  std::function<bool(const std::string& s1, const std::string& s2)> SetEnvironmentForCopy;
  // The template choice in mode "RA" from the null category: template GUID, category GUID, name.
  std::function<bool(std::string* templateGuid, std::string* categoryGuid, std::string* name)> SelectTemplateForCopy;
  // The script side's reindexing and recovery run; its answer (state in the request).
  std::function<bool(ReindexRequest& request)> RunReIndex;
  // Database access change (kind 101) and a name's lock state (kind 102): answer, state cell.
  std::function<intptr_t(intptr_t object, const std::string& name, int32_t n, bool flag, int32_t* state, bool opt)>
      DatabaseAccess;
  std::function<intptr_t(intptr_t object, const std::string& name, int32_t* state)> LockState;

  EditorHooks Editors;
  ScriptWindowHooks Scripts;
  AdminHooks Admin;
  ReportHooks Reports;
};

ShellNeighbours& Neighbours();
// Puts every neighbour back to its stand-in.
void ResetNeighbours();
// The entries that still hold their stand-in (or nothing), by name ("Scripts.MBox").
std::vector<std::string> UnwiredNeighbours();
// The deliverables' check after they wired their neighbours: an entry left unwired is logged
// with its name (and shown). True when every entry is wired.
bool CheckNeighboursWired();

}  // namespace zorv
