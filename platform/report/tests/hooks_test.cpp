// The system's hooks: the host's progress and wait-window exports around a preparation (recorded
// by fake exports behind the resolver), the floating-point reset, the preview action and the
// parent of dialogs.
#include <gtest/gtest.h>

#include <cfenv>
#include <set>
#include <string>
#include <vector>

#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/ui/dialogs.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;

// Holds the log that the fake exports and hooks append to, in the order they are called. It is a
// static behind a function because the exports are plain functions and can't carry a pointer to
// the fixture. HostExports clears it and sets a resolver that answers export names with the Record
// functions; a test then runs a preparation and compares the whole log, which proves order and
// absence as well as presence. The tests on printing, preview and dialog parent don't use it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// As the shell exports them: the maximum comes in two halves, low half first.
int32_t RecordInit(DynVMSession* session, uint32_t window, int32_t maxLow, int32_t maxHigh, const char* caption) {
  // Both halves pass through uint32_t first; a negative low half would otherwise be sign-extended
  // and overwrite the high one. Here 100 arrives as low 100 and high 0.
  const int64_t maximum = int64_t(uint64_t(uint32_t(maxHigh)) << 32 | uint32_t(maxLow));
  // The session is logged only as present or not, since its address would differ between runs.
  Calls().push_back("init " + std::to_string(session != nullptr) + "," + std::to_string(window) + "," +
                    std::to_string(maximum) + "," + caption);
  return 0;
}
int32_t RecordUpdate(DynVMSession* session, uint32_t window, int64_t position) {
  Calls().push_back("update " + std::to_string(session != nullptr) + "," + std::to_string(window) + "," +
                    std::to_string(position));
  return 0;
}
int32_t RecordHide() {
  Calls().push_back("hide");
  return 0;
}
void RecordStartWait() { Calls().push_back("start wait"); }
void RecordStopWait() { Calls().push_back("stop wait"); }

class HostExports : public ::testing::Test {
protected:
  HostExports() {
    // The log is static and still holds the calls of the test before.
    Calls().clear();
    previous_ = SetHostResolver([this](std::string_view name) -> void* {
      // `missing` is read at each look-up, so a test can fill it after the fixture is built.
      if (missing.count(std::string(name))) return nullptr;
      if (name == "ProgressInit2") return HostExportAddress<hostexport::ProgressInit2>(&RecordInit);
      if (name == "ProgressUpdate2") return HostExportAddress<hostexport::ProgressUpdate2>(&RecordUpdate);
      if (name == "ProgressHide2") return HostExportAddress<hostexport::ProgressHide2>(&RecordHide);
      if (name == "StartWaitFRForm") return HostExportAddress<hostexport::StartWaitFRForm>(&RecordStartWait);
      if (name == "StopWaitFRForm") return HostExportAddress<hostexport::StopWaitFRForm>(&RecordStopWait);
      return nullptr;
    });
    // One title band with a memo gives the preparation something to print without any data set.
    TfrPage* page = report.AddPage();
    page->AddBand(BandType::ReportTitle, "Title", 10, 20);
    page->AddMemo("M", 0, 10, 100, 20, "x");
  }
  ~HostExports() override {
    SetHostResolver(previous_);
    // Tests set a refresh hook without removing it themselves; it is dropped here.
    SetDataRefreshHook(nullptr);
  }

  TfrReport report;
  std::set<std::string> missing;

private:
  HostResolver previous_;
};

TEST_F(HostExports, RefreshHookRunsInsideTheProgressCalls) {
  SetDataRefreshHook([] { Calls().push_back("hook"); });
  ASSERT_TRUE(report.RunPreparation());
  // The bar stands at 20 of 100 while the hook runs, goes to 100 after it and is hidden before the
  // wait window opens.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"init 0,0,100," + cp("Получение исходных данных"), "update 0,0,20", "hook",
                                               "update 0,0,100", "hide", "start wait", "stop wait"}));
}

TEST_F(HostExports, NoHookNoProgress) {
  ASSERT_TRUE(report.RunPreparation());
  // All five exports can be found here, so what keeps the progress calls away is the absent hook
  // alone.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"start wait", "stop wait"}));
}

TEST_F(HostExports, MissingExportsAreSkippedAndTheHookStillRuns) {
  missing = {"ProgressInit2", "ProgressUpdate2", "StartWaitFRForm"};
  SetDataRefreshHook([] { Calls().push_back("hook"); });
  ASSERT_TRUE(report.RunPreparation());
  // Each export is skipped on its own: hiding still happens without its start. The closing call of
  // the wait window is absent although that export exists, because the opening one couldn't be
  // made.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"hook", "hide"}));
}

TEST_F(HostExports, AFailingHookStillHidesTheProgressBar) {
  SetDataRefreshHook([] { throw std::runtime_error("reload failed"); });
  EXPECT_THROW(report.RunPreparation(), std::runtime_error);
  EXPECT_EQ(Calls().back(), "hide");
  // A flag left set by the exception would make later preparations count as nested and be refused.
  EXPECT_FALSE(frCurrent().preparing);
}

TEST_F(HostExports, TheWaitWindowClosesWhenThePreparationThrows) {
  // The unknown data set makes the preparation fail after the wait window is open, so the closing
  // call has to come from the path of the exception.
  report.Pages[0]->AddBand(BandType::MasterData, "Data", 40, 20, "NoSuchDataSet");
  EXPECT_THROW(report.RunPreparation(), ExprError);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"start wait", "stop wait"}));
}

TEST_F(HostExports, DialogPagesRunBeforeTheWaitWindow) {
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  // With this caption the page runs its script without a window of its own; the message box in the
  // script marks the moment in the log.
  dialog->Caption = "~";
  dialog->Script = {"MessageBox('dialog', '', 0)"};
  auto previous = ui::setMessageBoxHook([](const ui::MessageBoxParams& p) -> std::optional<int> {
    Calls().push_back(p.text);
    return ui::mrOk;
  });
  ASSERT_TRUE(report.RunPreparation());
  // Restored before the comparison, so the hook is gone however that ends.
  ui::setMessageBoxHook(previous);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"dialog", "start wait", "stop wait"}));
}

TEST(Printing, ResetFpuRestoresTheDefaultState) {
  // A direction other than the default, so that a reset that does nothing would be noticed.
  std::fesetround(FE_UPWARD);
  EXPECT_TRUE(ResetFpu());
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  std::fesetround(FE_DOWNWARD);
  // The guard passes the exception on and must reset the rounding on that way out too.
  EXPECT_THROW(RunGuardedPrint([] { throw std::runtime_error("printer gone"); }), std::runtime_error);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(Preview, ActionsReachTheHandlerWhenOneIsAssigned) {
  TfrReport report;
  TfrPreparedPages pages;
  FireReportPreviewAction(report, 1, pages);  // unassigned: nothing
  std::vector<int> actions;
  report.OnPreviewAction = [&](TfrReport& sender, int action, TfrPreparedPages& p) {
    // Addresses are compared: the handler has to get the caller's own report and pages, not
    // copies.
    EXPECT_EQ(&sender, &report);
    EXPECT_EQ(&p, &pages);
    actions.push_back(action);
  };
  for (int action = 1; action <= 5; ++action) FireReportPreviewAction(report, action, pages);
  EXPECT_EQ(actions, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(DialogParent, TheShownDialogThenTheDesigner) {
  QWidget designer;
  SetDesignerWindow(&designer);
  EXPECT_EQ(GetDialogParentHandle(), &designer);
  TfrReport report;
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  dialog->Caption = "Ask";
  QWidget* seen = nullptr;
  auto previous = ui::setModalHook([&](QDialog&) -> std::optional<int> {
    // Asked from inside the hook, the only moment at which the dialog is open; the answer must
    // then be the dialog and not the designer.
    seen = GetDialogParentHandle();
    return ui::mrOk;
  });
  ASSERT_TRUE(report.RunPreparation());
  ui::setModalHook(previous);
  EXPECT_NE(seen, nullptr);
  EXPECT_NE(seen, &designer);
  // The designer is a local widget, so the stored pointer has to be cleared before it goes out of
  // scope.
  SetDesignerWindow(nullptr);
  EXPECT_EQ(GetDialogParentHandle(), nullptr);
}

}  // namespace
}  // namespace zorv::report
