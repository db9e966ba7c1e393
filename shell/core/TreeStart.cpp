// The start of a task node of the tree window: the preconditions tied to nodes and to the
// enterprise's state, then by the node's TypeRun a built-in command, a module form, a report, a
// script function or a code block in a new script thread. RunBlueFunction runs a code block the
// same way for an outside caller and hands back what the script left under "FROM_FR".
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/vm/zorvvm.h"
#include "platform/xbase/context.h"
#include "platform/xbase/error.h"
#include "platform/xbase/parser.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/HostChannel.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/StoredProc.h"
#include "shell/core/TreeStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5ErrorLogQuiet.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

// Node ids are compared as plain text, so braces and upper case must match the stored form
// exactly. StartForm runs a server procedure for this one.
const std::string kPlanRecovery = "{B06B5D2A-42B0-40C3-87AB-02E0BC54204C}";
// Nodes that start only after CheckPersonnelSettings has passed.
const char* const kPersonnel[] = {"{1BA1FDF8-8683-4D39-8E09-EE0BAD15B2BF}", "{9CDF648D-2163-4A4C-98FE-43EB636BA289}",
                                  "{5BC34768-B0C2-45C4-946B-8ACB4A26615E}", "{CDBF0414-B7B9-429B-BC97-FFB3C8270896}",
                                  "{AF9BCE43-E18A-406F-BCF5-554EC79517AA}", "{5D647AD4-4332-449D-9E7D-FFE01B608451}",
                                  "{7560F6E5-7090-43B0-90E2-2A4B2741658D}", "{B4ABE087-9649-4D05-9F31-7890DF6B440A}"};
// The order matters: RunUpgrade picks the first and the third by index.
const char* const kUpgrade[] = {"{C0AD7D42-BDF2-44E0-B24F-D1C6ADC3ACF8}", "{556FB073-EA6D-4D3F-AE5D-846A8FB4A847}",
                                "{05F2CC41-8F3C-4206-8ECA-37B88DEA9210}"};
// These nodes, and every node whose svrid is the subsystem below, start without the index check.
const char* const kNoIndexCheck[] = {"{5F84402D-9905-495E-88E4-FB24ADED96A7}", "{A66DB2B8-BFB0-4C3A-B34E-7F41BB9D5F5F}"};
const std::string kNoIndexCheckSubsystem = "{97E3B304-D70F-4B1A-A6B1-650FFB0C79DB}";

// The array's length is deduced, so an id added to a list needs no other change.
template <size_t N>
bool OneOf(const std::string& id, const char* const (&ids)[N]) {
  for (const char* each : ids)
    if (id == each) return true;
  return false;
}

// A silent stop: a warning without text.
[[noreturn]] void StopSilently() { throw Z5ShowWarning(""); }

// Qt keeps override cursors on a stack, so one restore would undo only the last; the loop also
// clears those left by nested starts.
void NormalCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// Markers are files in the current enterprise's folder; their presence alone is the state, and the
// content is not read.
bool MarkerExists(const std::string& name) {
  return base::findExisting(base::joinPath(ActiveConfig.DbFolder, name)).has_value();
}

void DeleteMarker(const std::string& name) { DeleteFileEx(base::joinPath(ActiveConfig.DbFolder, name), true); }

void StartGrayForm(const std::string& module, const std::string& params, bool modal) {
  if (!Ext.StartGrayForm) throw std::runtime_error("StartGrayForm is not bound");
  Ext.StartGrayForm(module.c_str(), params.c_str(), modal ? 1 : 0, 0);
}

// The personnel application's settings must be made before its nodes start.
void CheckPersonnelSettings() {
  if (!DM) return;
  // BT is shared and normally belongs to the system connection. It is lent to the work connection
  // here, so both the normal and the failing path must close it and hand it back.
  TZorvTable& t = DM->BT;
  bool shown = false;
  t.Close();
  t.SetZorvConnection(&DM->ZrvCnn);
  try {
    if (t.OpenTmpTable("kadry_set_kdr", "")) {
      t.First();
      // The Eof tests keep fields from being read without a record. An empty table gives no
      // message and lets the node start, as does a record with both flags set.
      bool salary = !t.Eof() && t.FieldByName("IsSalary").AsBoolean();
      bool synch = !t.Eof() && t.FieldByName("IsSynch").AsBoolean();
      if (!t.Eof() && salary && !synch) {
        ShowMessage(W("Для начала работы с приложением Кадры``необходимо выполнить процедуру синхронизации``(Кадры / "
                      "Настройка, сервис / Настройка приложения, кнопка \"Синхронизация\")"),
                    diInformation);
        shown = true;
      } else if (!t.Eof() && !salary) {
        ShowMessage(W("Для начала работы с приложением Кадры``необходимо установить настройку \"Связь с приложением "
                      "Заработная плата\"``(Кадры/ Настройка, сервис/ Настройка приложения/ Закладка \"Общие\").````Пока "
                      "эта отметка не установлена, ввод сотрудников и основной кадровой информации``возможен только через "
                      "приложение Заработная плата."),
                    diInformation);
        shown = true;
      }
    }
  } catch (...) {
    t.Close();
    t.SetZorvConnection(&DM->ZrvCnnPro);
    throw;
  }
  t.Close();
  t.SetZorvConnection(&DM->ZrvCnnPro);
  // Raised only after BT has been handed back, because it leaves the function by exception.
  if (shown) StopSilently();
}

// The upgrade forms run with the databases released; they are reopened and handed to the bridge
// again whatever the form did.
void RunUpgrade(const TSubSystemData& node) {
  ShellNeighbours& n = Neighbours();
  TActiveConfig& c = ActiveConfig;
  // The first two upgrades leave the report environment's mark as it was before; the third sets
  // it, so its old value is not kept.
  bool keepDirty = node.Id != kUpgrade[2];
  bool dirty = c.ReportEnvDirty;
  n.ReleaseDatabases();
  // Held at 0 while the databases are released, then set again according to whether the tree
  // window exists.
  ReindexWindowCheck = 0;
  std::exception_ptr failure;
  try {
    if (!keepDirty) {
      StartGrayForm(node.ModuleName, node.Params, node.ModalRun);
    } else {
      std::string module = "Main\\frmUpgradeFromZorv4";
      // Position 23 is the last character of the name, so the first id opens
      // "Main\frmUpgradeFromZorv5" and the second the name ending in 4. The node's own module and
      // parameters are not used for these two. Changing the name's length means changing this
      // index.
      if (node.Id == kUpgrade[0]) module[23] = '5';
      StartGrayForm(module, "", true);
    }
  } catch (...) {
    // Kept for later instead of leaving at once, so that the databases are reopened first.
    failure = std::current_exception();
  }
  ReindexWindowCheck = TreeWindow() ? 1 : 0;
  c.ReportEnvDirty = keepDirty ? dirty : true;
  try {
    if (Ext.InitDatabases) InitDatabasesForLogin(0);
  } catch (...) {
    // The form's failure is the cause and takes precedence; an error of this step is reported only
    // when the form had none.
    if (!failure) failure = std::current_exception();
  }
  n.ReopenDatabases();
  if (failure) std::rethrow_exception(failure);
}

// Forms of the enterprise's first start, before the node itself. The program form binds no
// gray-form starter: it opens them in its own session.
void FirstStartForms() {
  // "New.New" guards the whole procedure: once it is gone, later starts return here at once.
  if (!MarkerExists("New.New")) return;
  auto open = [](const char* module) {
    if (CurrentShellForm() == ShellForm::Program) RunModuleForm(module, "", true, 0);
    else StartGrayForm(module, "", true);
  };
  // An empty type counts as a blank, which matches none of the letters below and takes the general
  // path.
  char type = ActiveConfig.DB_WORK_TYPE.empty() ? ' ' : ActiveConfig.DB_WORK_TYPE[0];
  // These types open no first-start form, so all three markers go together.
  if (type == 'S' || type == 'T' || type == 'Z') {
    for (const char* m : {"New.New", "First.First", "Two.Two"}) DeleteMarker(m);
    return;
  }
  if (MarkerExists("First.First")) open("Main\\frmSetupGlobTex");
  // After this form the markers are not deleted here, so as long as "New.New" exists the next node
  // start comes through again. Types 'C' and 'W' skip the form and drop its marker at once.
  if (type != 'C' && type != 'W' && MarkerExists("Two.Two")) {
    open("Main\\frmAll_BUX");
  } else {
    DeleteMarker("Two.Two");
    DeleteMarker("New.New");
  }
}

// The index check: a node starts only after a reindexing that reported success.
void CheckIndexes(const TSubSystemData& node) {
  if (OneOf(node.Id, kNoIndexCheck) || node.svrid == kNoIndexCheckSubsystem) return;
  bool needed;
  // The program form asks through the VM, the library form through the bound function; when that
  // is not bound, no reindexing is asked for.
  if (CurrentShellForm() == ShellForm::Program) needed = xbsCall(0, "CheckReindex") != 0;
  else needed = Ext.forshellCheckReindex && Ext.forshellCheckReindex() != 0;
  if (!needed) return;
  int answer = ShowDialogEx(W("ВНИМАНИЕ"), W("Необходимо выполнить восстановление индексных файлов."),
                            W("'Выполнить' 0 'Отмена' 1"), diQuestion, true);
  // Only 0, the number after 'Выполнить' in the button list, goes on; every other answer cancels
  // the node's start without a further message.
  if (answer != 0) StopSilently();
  ReindexRequest request;
  request.mode = 3;
  request.state = 0;
  request.showMessage = true;
  request.windowLimit = 0;
  bool ran = Neighbours().RunReIndex(request);
  // Both conditions count: the run must have taken place and have left state 0 or 2. Any other
  // state stops the node, because it would work on indexes that were not restored.
  if (!ran || (request.state != 0 && request.state != 2)) StopSilently();
}

// The node's ModuleName is the command here, compared in lower case. Exceptions pass to StartForm,
// which restores the cursor for them.
void BuiltInCommand(const TSubSystemData& node, TfrmTree* tree) {
  ShellNeighbours& n = Neighbours();
  AdminHooks& a = n.Admin;
  std::string command = base::lower1251(node.ModuleName);
  if (command == "reindex") {
    // Reindexing needs the exclusive mode. Once granted it must be given back on both paths, or
    // the shell would stay in it after a failure.
    if (n.SetModal(true, 0)) {
      try {
        a.ReindexWindow();
      } catch (...) {
        n.SetModal(false, 0);
        throw;
      }
      n.SetModal(false, 0);
    } else {
      ShowMessage(W("Данный режим требует монопольной работы``Закройте лишние окна."), diStop);
    }
  } else if (command == "newenterprise") {
    a.StartEnt(0);
  } else if (command == "editenterprise") {
    a.StartEnt(1);
  } else if (command == "arcenterprise") {
    a.StartArcEnterprise();
  } else if (command == "arcreporttables") {
    a.StartArcReportTables(0);
  } else if (command == "extractreporttables") {
    a.StartArcReportTables(1);
  } else if (command == "extractenterprise") {
    a.StartExtractEnt();
  } else if (command == "delenterprise") {
    // Bound to the program form: in the library form the same name falls through to the
    // unknown-command message.
    a.StartDelEnt();
  } else if (command == "pricelistprint" && CurrentShellForm() == ShellForm::Program) {
    a.PriceLabels(tree);
  } else {
    ShowMessage(W("Неопределеный тип команды: ") + node.ModuleName, diInformation);
  }
  NormalCursor();
}

// The report's id is taken from ModuleName first. Only when there is none there are the parameters
// searched, and then only if they name PRINTFASTREPORT in any letter case. With no id in either
// place nothing is printed.
void PrintReport(const TSubSystemData& node, TfrmTree* tree) {
  TfrmMainConsole* main = MainConsole();
  ReportHooks& r = Neighbours().Reports;
  std::string guid = ExtractGuid(node.ModuleName);
  if (tree) tree->EnterMark = false;
  // The flag tells where the id came from: only a report named by the module goes through the host
  // window or resets the document id before the dialog.
  auto run = [&](bool fromModule) {
    PrepareReportVars();
    if (main) main->ModalBegin();
    if (fromModule && ActiveConfig.HostWnd) {
      // The host window takes the place of the dialog, and its end is sent only when the host
      // answered the start with 1.
      if (SendHostMessage(ui::msg::HostWindowStart, 0, 0) == 1) SendHostMessage(ui::msg::HostWindowEnd, 0, 0);
    } else {
      if (fromModule) xbsCall(0, "Set_Kadry_doc_id", {XbsArg::Text("")});
      r.PrintReportDialog(guid, guid, true);
    }
    ReleaseReportVars();
  };
  try {
    if (!guid.empty()) {
      run(true);
    } else if (base::upper1251(node.Params).find("PRINTFASTREPORT") != std::string::npos) {
      guid = ExtractGuid(node.Params);
      if (!guid.empty()) run(false);
    }
  } catch (...) {
    // Lifts the modal state before the failure travels on to StartForm and its message.
    if (main) main->ModalEnd();
    throw;
  }
  if (main) main->ModalEnd();
}

void RunTemplate(const TSubSystemData& node) {
  ShellNeighbours& n = Neighbours();
  n.SetReportEnvironment();
  // A GUID in braces is 38 characters long: 32 digits, 4 hyphens and 2 braces. Any other length is
  // not a template id and ends the run, though the report environment has been set by then.
  if (node.Params.size() != 38) return;
  PrepareReportVars();
  n.Reports.RunTemplate(node.Params, 1, base::kNullGuid, ActiveConfig.RTVM);
  ReleaseReportVars();
}

// The program form's module forms: RunForm in the shell's session with typed arguments.
void RunFormInSession(const TSubSystemData& node) { RunModuleForm(node.ModuleName, node.Params, false, 0); }

// The tasks' script threads, by handle: the shell waits for them before it takes away what they use.
// A process that ends without asking (a host that never ends the shell) still closes the ended ones.
struct TaskThreads {
  // Guards the list only. The handles in it are owned by it until closeEnded closes them or take
  // hands them over.
  std::mutex lock;
  std::vector<void*> handles;
  // Forgets the ended ones; the run-time errors that ended their scripts unhandled.
  std::vector<std::string> closeEnded() {
    // The error text is copied before CloseVMThread, since it is read through the handle. A wait
    // of 0 only asks: the answer 0 means still running, and such a handle stays in the list.
    std::vector<std::string> errors;
    std::lock_guard g(lock);
    std::erase_if(handles, [&](void* h) {
      if (WaitVMThread(h, 0) == 0) return false;
      if (const char* error = VMThreadError(h); error && *error) errors.emplace_back(error);
      CloseVMThread(h);
      return true;
    });
    return errors;
  }
  bool empty() {
    std::lock_guard g(lock);
    return handles.empty();
  }
  void add(void* h) {
    std::lock_guard g(lock);
    handles.push_back(h);
  }
  // Ownership passes to the caller, who must close each handle or add it back.
  std::vector<void*> take() {
    std::lock_guard g(lock);
    return std::exchange(handles, {});
  }
  // Does not wait: threads still running at this point are left alone.
  ~TaskThreads() { closeEnded(); }
};
TaskThreads g_tasks;

// A task's script that fails has no caller to report to: its error goes to the log, named by the
// function every task runs.
void LogTaskErrors(const std::vector<std::string>& errors, void (*log)(const std::string&)) {
  for (const std::string& error : errors) log("Zorv5_Main_Function: " + error);
}

// Looks at the tasks' threads from the UI thread while any runs: the ended ones are closed and
// their errors logged with the error box. Once none is left, a task that ended before any window
// of it came up (its script failed, or had nothing to show) no longer holds the one-task flag,
// which would refuse every later task of the session silently.
bool g_watching = false;  // UI thread only
// At most one timer is pending. Each round arms the next while tasks remain, so watching stops by
// itself and RunThread has to start it again.
void WatchTasks() {
  if (g_watching) return;
  g_watching = true;
  QTimer::singleShot(100, qApp, [] {
    // Cleared first, so that the call below, or a task started while the error box is open, can
    // arm a new timer.
    g_watching = false;
    std::vector<std::string> errors = g_tasks.closeEnded();
    const bool none = g_tasks.empty();
    // Done before logging, so that the error box does not hold back the flag.
    if (none) Shared(ActiveConfig.Busy).store(false);
    LogTaskErrors(errors, LogError);
    if (!none) WatchTasks();
  });
}

void RunThread(const TSubSystemData& node) {
  TActiveConfig& c = ActiveConfig;
  // A refused start is silent, so the wait cursor has to be taken off here; no task window will do
  // it.
  if (Shared(c.Busy).load()) {  // one such task at a time
    NormalCursor();
    return;
  }
  if (CurrentShellForm() == ShellForm::Program && c.RTVM) xbsCall(0, "CloseAllWinForms");
  if (!Ext.dynvmRunThread) throw std::runtime_error("dynvmRunThread is not bound");
  // Set before the thread exists, so that another start on the way already finds the flag.
  Shared(c.Busy).store(true);
  std::string code = BuildMainFunctionBlock(node.Params, node.Id, node.svrid);
  int32_t threadId = 0;
  void* handle = nullptr;
  // A null handle counts as a failure even if the call reported success. The flag is given back,
  // since no script will run to clear it and no watch is armed yet.
  if (!Ext.dynvmRunThread(code.c_str(), &threadId, &handle) || !handle) {
    Shared(c.Busy).store(false);
    throw std::runtime_error(W("не удалось запустить поток сценария"));
  }
  // Registered before the script is resumed, so that even a task that ends at once is found,
  // closed and its error logged by the watch.
  g_tasks.add(handle);
  ResumeVMThread(handle);
  WatchTasks();
}

}  // namespace

// The form's name goes to RunForm without its file extension. Empty parameters are passed as an
// empty text, others as an array built in the shell's session.
void RunModuleForm(const std::string& moduleName, const std::string& params, bool modal, int32_t k2) {
  std::string module = moduleName;
  std::string ext = base::extension(module);
  if (!ext.empty()) module.resize(module.size() - ext.size());
  XbsArg parameters = XbsArg::Text("");
  VMItem* array = nullptr;
  if (!params.empty()) {
    std::string text;
    array = ParametersArray(params, &text);
    // Null stands for text that is not an array, a failed evaluation or a missing VM session; all
    // three are shown as wrong parameters.
    if (!array) throw Z5ShowWarning(W("Неверные параметры формы: ") + params);
    parameters = XbsArg::Item(array);
  }
  xbsCall(0, "RunForm", {XbsArg::Text(module), XbsArg::Bool(true), parameters, XbsArg::Item(nullptr), XbsArg::Bool(modal),
                         XbsArg::Int(k2)});
  // The array is this function's to release, and only after RunForm has returned, because the call
  // uses it.
  if (array && ActiveConfig.RTVM) xItemRelease(ActiveConfig.RTVM, array);
}

// Returns an item the caller must release with xItemRelease, or null. The arrayText is filled in
// before any check, so it is set even when the result is null.
VMItem* ParametersArray(const std::string& params, std::string* arrayText) {
  size_t first = params.find_first_not_of(" \t\r\n");
  // Parameters may come with or without the outer braces: "1,2" becomes "{1,2}", " {1,2}" stays as
  // it is, and blank text gives an empty array.
  std::string text = first != std::string::npos && params[first] == '{' ? params : "{" + params + "}";
  if (arrayText) *arrayText = text;
  try {
    xbase::Resolver resolver;
    // Parsed here first, so that a syntax error or an expression that is not an array literal
    // gives null without reaching the VM.
    xbase::NodePtr node = xbase::parseText(text, resolver);
    if (!node || node->kind != xbase::NodeKind::Array) return nullptr;
  } catch (const xbase::XbError&) {
    return nullptr;
  }
  DynVMSession* vm = ActiveConfig.RTVM;
  if (!vm) return nullptr;
  VMItem* result = nullptr;
  InShellSession([&] {
    // The array literal becomes the body of a code block: "{1,2}" is compiled as "{|| {1,2} }" and
    // evaluated once.
    VMItem* block = vmMakeCodeBlock(vm, ("{|| " + text + " }").c_str());
    VMItem* value = block ? xvmEvalBlock(vm, block) : nullptr;
    // Taken before the block is released, so that the array outlives the evaluation that produced
    // it.
    if (value && itemType(value) == VM_IT_ARRAY) result = gcGripGet(vm, value);
    if (block) xItemRelease(vm, block);
  });
  return result;
}

// Pairs with ReleaseReportVars: the public names are set to empty text before a report and to NIL
// after it, so both lists must hold the same names.
void PrepareReportVars() {
  for (const char* name : {"TaskParam", "AFAST_REESTR", "aMakerZDA"})
    xbsCall(0, "SetVarNamePublicArrayForGrayVM", {XbsArg::Text(name), XbsArg::Text("")});
  xbsCall(0, "Clear_Kadry_ForReport");
}

void ReleaseReportVars() {
  for (const char* name : {"TaskParam", "AFAST_REESTR", "aMakerZDA"})
    xbsCall(0, "SetVarNamePublicToNILForGrayVM", {XbsArg::Text(name)});
}

// The order of the checks is the rule here: refusals first, then nodes with a path of their own,
// then first-start forms and indexes, and only then the node's TypeRun. Every path that returns
// must bring the cursor back, itself or through the function it calls.
void TfrmTree::StartForm(const TSubSystemData* node) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TActiveConfig& c = ActiveConfig;
  try {
    if (Shared(c.ChangesInstalling).load()) throw Z5ShowWarning(W("Запуск форм сейчас невозможен. Идёт установка пакета изменений."));
    if (c.ExclusiveCount > 0 || !node) {
      NormalCursor();
      return;
    }
    if (node->Id == kPlanRecovery) {
      std::vector<data::Value> none;
      // Success is told by raising the message, which also ends the start here: the handler below
      // shows it and no form is opened.
      if (CallServerProc("SP\\plansch_recov", false, none, -1))
        throw Z5ShowWarning(W("Восстановление плана счетов успешно завершено."));
    }
    if (OneOf(node->Id, kPersonnel)) CheckPersonnelSettings();
    // Upgrades leave before the first-start forms and the index check, since they work with the
    // databases released.
    if (OneOf(node->Id, kUpgrade)) {
      RunUpgrade(*node);
      NormalCursor();
      return;
    }
    FirstStartForms();
    CheckIndexes(*node);
    bool program = CurrentShellForm() == ShellForm::Program;
    switch (node->TypeRun) {
      case 0:
        BuiltInCommand(*node, this);
        return;
      case 1:
      case 4:
        if (program) RunFormInSession(*node);
        else StartGrayForm(node->ModuleName, node->Params, node->ModalRun);
        NormalCursor();
        return;
      case 2:
        PrintReport(*node, this);
        NormalCursor();
        return;
      case 7:
        RunTemplate(*node);
        NormalCursor();
        return;
      // In the library form Params is the name of a function called without arguments; in the
      // program form the node runs as a script thread like the default.
      case 100:
        if (!program) {
          xbsCall(0, node->Params);
          NormalCursor();
          return;
        }
        [[fallthrough]];
      default:
        RunThread(*node);  // the cursor comes back with the task's window
        return;
    }
  } catch (...) {
    // Nothing leaves this function: stops, warnings and failures of every step above end here,
    // with the cursor restored before anything is shown.
    NormalCursor();
    ReportException("TfrmTree.StartForm");
  }
}

// Unlike a task, this thread is neither listed in g_tasks nor counted by Busy, so it can run
// beside one. The caller waits for it, and a failure gives an empty text and a log entry.
std::string RunBlueFunction(const std::string& params) {
  std::string result;
  try {
    if (!Ext.dynvmRunThread) throw std::runtime_error("dynvmRunThread is not bound");
    std::string code = BuildMainFunctionBlock(params, "", "");
    int32_t threadId = 0;
    void* handle = nullptr;
    if (!Ext.dynvmRunThread(code.c_str(), &threadId, &handle) || !handle)
      throw std::runtime_error(W("не удалось запустить поток сценария"));
    ResumeVMThread(handle);
    // Held through the wait until the answer has been copied; the inner handler exists so that a
    // failure cannot leave it locked.
    SharedDataLock();
    std::string error;
    try {
      WaitServingUi(handle);
      error = VMThreadError(handle);
      CloseVMThread(handle);
      // Tells the handler below that the thread is already closed, so it is not closed twice.
      handle = nullptr;
      int32_t type = 0;
      void* value = SharedDataGet(0, "FROM_FR", &type);
      // Only type 3 is taken, as NUL-terminated text, and copied while the lock is held. Any other
      // type leaves the result empty.
      if (type == 3 && value) result = static_cast<const char*>(value);
    } catch (...) {
      SharedDataUnLock();
      if (handle) CloseVMThread(handle);
      throw;
    }
    SharedDataUnLock();
    if (!error.empty()) LogError("RunBlueFunction: " + error);
  } catch (const std::exception& e) {
    LogError("RunBlueFunction: " + std::string(e.what()));
  }
  return result;
}

// Waits in short slices and serves the window events and the queued UI requests between them; a
// script that waits for the UI thread could otherwise never finish. The thread is asked before the
// clock, so one that has ended gives true even after the deadline.
bool WaitServingUi(void* h, std::chrono::steady_clock::time_point deadline) {
  while (WaitVMThread(h, 1) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QApplication::processEvents();
    ui::processRequests();
  }
  return true;
}

bool EndTaskThreads(int boundMs) {
  LogTaskErrors(g_tasks.closeEnded(), LogErrorQuietly);
  // Taking the handles empties the list, so a watch timer that fires while events are served below
  // finds nothing and cannot close the same thread a second time.
  const std::vector<void*> running = g_tasks.take();
  if (running.empty()) return true;
  if (Ext.VMThreadsTerminate) Ext.VMThreadsTerminate();
  // One deadline for all threads together: with a bound of 5000 three stuck scripts cost about 5
  // seconds, not 15. Those reached after it still get one check each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  std::vector<void*> left;
  for (void* h : running) {
    if (WaitServingUi(h, deadline)) CloseVMThread(h);
    else left.push_back(h);
  }
  if (left.empty()) return true;
  // The user has chosen to quit: the log keeps it, no box comes over the closed windows.
  LogErrorQuietly("EndTaskThreads: " + W("не завершились задачи скриптов: ") + std::to_string(left.size()) +
                  W(", ожидание ") + std::to_string(boundMs) + W(" мс"));
  // Given back to the list, so that a later call or the list's destructor can still close them;
  // false tells the caller that scripts are running.
  for (void* h : left) g_tasks.add(h);
  return false;
}

}  // namespace zorv
