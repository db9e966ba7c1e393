#include "shell/core/Neighbours.h"

#include <QPoint>
#include <type_traits>

#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// Every entry of the table, once: the stand-ins are made and the check walks by this list.
#define ZORV_NEIGHBOURS(X)                                                                                     \
  X(StartDBSelect) X(StartRecover) X(SetModal) X(ReleaseDatabases) X(ReopenDatabases) X(EnterpriseNotice)       \
  X(InitReportCallbacks) X(DoneReportCallbacks) X(ResetReportEnvironment) X(SetReportEnvironment)             \
  X(SetEnvironmentForCopy) X(SelectTemplateForCopy) X(RunReIndex) X(DatabaseAccess) X(LockState)              \
  X(Editors.IsShellEdit) X(Editors.CheckValue) X(Editors.EditorButton) X(Editors.LookupEditor)                \
  X(Editors.PrevControl) X(Editors.LabelWidth) X(Editors.SetExitRects) X(Editors.CancelButton)               \
  X(Scripts.CreateConsoleWindow) X(Scripts.ClosedByScript) X(Scripts.ForgetVM) X(Scripts.SetSaveFlag)         \
  X(Scripts.SaveFlag) X(Scripts.Refit) X(Scripts.CellToClient) X(Scripts.KeyUp) X(Scripts.Key)               \
  X(Scripts.SetModalVisible) X(Scripts.RunAction) X(Scripts.UserFilters) X(Scripts.ApplyUserFilter)          \
  X(Scripts.ChoiceMenu) X(Scripts.ShowBusyPanel) X(Scripts.HideBusyPanel) X(Scripts.IsBusyPanel)             \
  X(Scripts.MBox) X(Scripts.LongTimeModeState) X(Scripts.SetLongTimeModeOff) X(Scripts.SetMessageFont)       \
  X(Admin.StartEnt) X(Admin.ReindexWindow) X(Admin.StartArcEnterprise) X(Admin.StartArcReportTables)         \
  X(Admin.StartExtractEnt) X(Admin.StartDelEnt) X(Admin.ChangePassword) X(Admin.PriceLabels)                 \
  X(Reports.PrintReportDefault) X(Reports.RunDesigner) X(Reports.PrintReportDialog) X(Reports.SelectTemplate) \
  X(Reports.RunTemplate) X(Reports.SetInteractive) X(Reports.SetTemplateDefault) X(Reports.Service)           \
  X(Reports.CreateWaitForm)

void ReportUnwired(const char* name) {
  LogError(std::string("Neighbours: ") + name + W(": не подключено в этой сборке программы"));
}

// The stand-in of an entry: names itself, says that it is not wired and answers the failure
// value of its kind (false, 0, an empty text, no window).
template <class Signature>
struct Unwired;
template <class R, class... A>
struct Unwired<R(A...)> {
  // Points at the literal made by #path, such as "Scripts.MBox", so it needs no owner.
  const char* name;
  R operator()(A...) const {
    ReportUnwired(name);
    // A void entry returns nothing; any other result is value-initialised, for example a
    // RecoveryOutcome with ran false.
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

template <class F>
struct StandInOf;
// Takes the signature out of the std::function, so the filling and the check arrive at the same
// Unwired type for an entry.
template <class R, class... A>
struct StandInOf<std::function<R(A...)>> {
  using type = Unwired<R(A...)>;
};

template <class F>
bool IsStandIn(const F& f) {
  // The empty case is tested first because target() also gives null for an empty function, which
  // would then pass for a wired one.
  return !f || f.template target<typename StandInOf<F>::type>() != nullptr;
}

ShellNeighbours StandIns() {
  ShellNeighbours n;
#define ZORV_STAND_IN(path) n.path = StandInOf<decltype(n.path)>::type{#path};
  ZORV_NEIGHBOURS(ZORV_STAND_IN)
#undef ZORV_STAND_IN
  return n;
}

}  // namespace

ShellNeighbours& Neighbours() {
  // Built on the first call. ResetNeighbours assigns into this same object, so references taken
  // earlier stay valid.
  static ShellNeighbours n = StandIns();
  return n;
}

void ResetNeighbours() { Neighbours() = StandIns(); }

std::vector<std::string> UnwiredNeighbours() {
  std::vector<std::string> names;
  const ShellNeighbours& n = Neighbours();
#define ZORV_CHECK_WIRED(path) \
  if (IsStandIn(n.path)) names.push_back(#path);
  ZORV_NEIGHBOURS(ZORV_CHECK_WIRED)
#undef ZORV_CHECK_WIRED
  return names;
}

bool CheckNeighboursWired() {
  std::vector<std::string> names = UnwiredNeighbours();
  if (names.empty()) return true;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  // All the names go into one log entry, parted by commas.
  LogError("CheckNeighboursWired: " + W("не подключены: ") + list);
  return false;
}

}  // namespace zorv
