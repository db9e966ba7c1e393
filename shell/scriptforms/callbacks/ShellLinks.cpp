#include "shell/scriptforms/callbacks/ShellLinks.h"

#include "shell/core/Neighbours.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Messages.h"
#include "shell/scriptforms/callbacks/PopupMenus.h"
#include "shell/scriptforms/callbacks/Services.h"
#include "shell/scriptforms/fExcel.h"

namespace zorv::hostcb {
namespace {

using dsfunc::ObjectId;

// Run_ReIndex gets the address of q.state, so the caller reads the state from its own request
// record, beside the bool returned.
bool ReIndex(ReindexRequest& q) {
  return Run_ReIndex(q.text1, q.text2, q.flag1, q.flag2, q.flag3, q.flag4, q.mode, &q.state, q.showMessage,
                     q.databasePath, q.databaseKind, q.windowLimit, q.keepDictionary);
}

// The choice menu answers through the sender's record, offered to the host window first with its
// answer checked against the items.
void RegisterRequests() {
  RegisterUIRequest(20, [](const TTHVar& r, TTHVar& caller, intptr_t) -> intptr_t {
    ChoiceMenuRequest(r, caller);
    return 0;
  });
}

void LinkCoreNeighbours() {
  ShellNeighbours& n = Neighbours();
  n.SetModal = [](bool on, int32_t allowed) { return SetModal(on, allowed); };
  // Release and reopen pass the same pair, flag true and keepDictionary false, so change them
  // together.
  n.ReleaseDatabases = [] { relese_databases(true, false); };
  n.ReopenDatabases = [] { reopen_databases(true, false); };
  n.RunReIndex = ReIndex;
  // The 1 or 0 is only the answer; the reason travels separately through the state pointer.
  n.DatabaseAccess = [](intptr_t form, const std::string& name, int32_t mode, bool show, int32_t* state,
                        bool keep) -> intptr_t { return SetExclusiveMode(form, name, mode, show, state, keep) ? 1 : 0; };
  n.LockState = [](intptr_t form, const std::string& name, int32_t* state) -> intptr_t {
    return IsLockedStr(form, name, state) ? 1 : 0;
  };

  ScriptWindowHooks& s = n.Scripts;
  s.MBox = [](const std::string& caption, const std::string& text, intptr_t flags) {
    return MBox(caption, text, int32_t(flags));
  };
  s.ShowBusyPanel = [](intptr_t form, const std::string& text) { ShowBusyPanel(ObjectId(form), text); };
  s.HideBusyPanel = [](intptr_t form) { HideBusyPanel(ObjectId(form)); };
  s.IsBusyPanel = [](intptr_t form) { return IsBusyPanel(ObjectId(form)); };
  s.LongTimeModeState = []() -> int32_t { return LongTimeModeState(); };
  s.SetLongTimeModeOff = LongTimeModeOff;
  // The console script window's hooks and the choice menu are InstallScriptConsoleHooks's.
}

void LinkCallbackNeighbours() {
  CallbackNeighbours& c = CallbackServices();
  c.OpenSpreadsheet = StartXLS;
  c.ReindexWindowCheck = [] { return ReindexWindowCheck.load() != 0; };
  // Null while there is no main window, so a caller must test the pointer.
  c.ActiveChild = []() -> QWidget* {
    TfrmMainConsole* main = MainConsole();
    return main ? main->ActiveMdiChild() : nullptr;
  };
  c.TreeCodeSubsystem = [] {
    TfrmTree* tree = TreeWindow();
    return tree ? tree->GetCodeSubsystem() : std::string();
  };
}

}  // namespace

void LinkIntoShell() {
  RegisterStandInMenus();
  RegisterRequests();
  LinkCoreNeighbours();
  LinkCallbackNeighbours();
}

}  // namespace zorv::hostcb
