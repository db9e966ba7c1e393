// The report side against the real shell. This test program holds the shell whole and exports its
// names as the program does, and the report module's own resolver finds them in it: every export
// the report layers call by name is called here through the report side's declaration of it, with
// no stand-in. Then the help road of the preview and the designer: F1, the shell's question answered
// with the Enter key, the shell's open dialog given a file, the topic opened.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/report/designer.h"
#include "platform/report/hooks.h"
#include "platform/report/hostexports.h"
#include "platform/report/preview.h"
#include "platform/ui/windowids.h"
#include "scriptsession.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/GControls.h"
#include "shell/core/fMainConsole.h"
#include "shell/reports/ReportModule.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/zalReportEntries.h"
#include "shell/reportstore/FastReportComm.h"
#include "shell/reportstore/tests/filedialog.h"

namespace zorv {
namespace {


class RealHostExports : public testing::ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    // The dialogs as windows of the program, which keys reach (not a desktop portal's).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    InstallReportStore();
    InstallReportHostResolver();
  }
  void TearDown() override {
    report::SetHostResolver(nullptr);
    report::TfrPreviewForm::HelpFile().clear();
    ScriptSessionTest::TearDown();
  }

  // Once a modal window that `wanted` accepts shows (any, without `wanted`), lets `then` look at
  // it and then presses `key` in it (none for 0). A window that never comes is waited for 5 s; a
  // modal window still open then is closed, so a test fails rather than hangs.
  void AnswerNextModal(int key, std::function<void(QWidget&)> then = {}, std::function<bool(QWidget&)> wanted = {}) {
    auto* timer = new QTimer(&timers_);  // goes with the test
    timer->setInterval(20);
    auto ticks = std::make_shared<int>(0);
    // The window answered (it may go, and a new one take its address).
    auto answered = std::make_shared<QPointer<QWidget>>();
    auto done = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, key, then, wanted, ticks, answered, done] {
      QWidget* modal = ShownModal();
      if (*done && (answered->isNull() || modal != answered->data())) {  // the window answered has gone
        timer->stop();
        timer->deleteLater();
        return;
      }
      if (++*ticks > 250) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the awaited window did not come, or did not go when answered";
        if (modal) QMetaObject::invokeMethod(modal, "reject");
        return;
      }
      if (*done || !modal || !modal->isVisible() || (wanted && !wanted(*modal))) return;
      *answered = modal;
      *done = true;
      if (then) then(*modal);
      if (key) QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key(key));
    });
    timer->start();
  }
  static bool IsFileDialog(QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; }
  // The modal window on screen: the active one, else any shown (a loaded machine may not have
  // activated it yet).
  static QWidget* ShownModal() {
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->isModal()) return w;
    return nullptr;
  }
  // The shell's questions show as windows (not answered by the test shell's hook) while it lives.
  struct RealQuestions {
    ui::MessageBoxHook previous = ui::setMessageBoxHook(nullptr);
    ~RealQuestions() { ui::setMessageBoxHook(previous); }
  };
  QObject timers_;
};

#define ZORV_EXPECT_FOUND(name) \
  EXPECT_NE(ZORV_FIND_HOST_EXPORT(name), nullptr) << #name " is not found in the program by name";

TEST_F(RealHostExports, EveryExportTheReportSideCallsIsFoundInTheProgramByName) {
  ZORV_REPORT_HOST_EXPORTS(ZORV_EXPECT_FOUND)
}

TEST_F(RealHostExports, TheProgressExportsDriveTheMainWindowsBar) {
  TfrmMainConsole main;
  auto init = ZORV_FIND_HOST_EXPORT(ProgressInit2);
  auto update = ZORV_FIND_HOST_EXPORT(ProgressUpdate2);
  auto hide = ZORV_FIND_HOST_EXPORT(ProgressHide2);
  ASSERT_TRUE(init && update && hide);
  // A maximum above 32 bits arrives whole: the halves are in the order the shell reads them.
  init(nullptr, 0, 0, 1, W("Подготовка").c_str());
  EXPECT_EQ(main.StatusBar()->ProgressMax(), int64_t(1) << 32);
  EXPECT_EQ(main.StatusBar()->Texts().at(3), W("Подготовка"));
  update(nullptr, 0, int64_t(3) << 30);
  EXPECT_EQ(main.StatusBar()->Progress(), int64_t(3) << 30);
  hide();
  EXPECT_EQ(main.StatusBar()->Texts().at(3), "");
}

TEST_F(RealHostExports, TheWaitWindowComesAndGoes) {
  auto start = ZORV_FIND_HOST_EXPORT(StartWaitFRForm);
  auto stop = ZORV_FIND_HOST_EXPORT(StopWaitFRForm);
  ASSERT_TRUE(start && stop);
  start();
  EXPECT_TRUE(WaitFRFormShown());
  stop();
  EXPECT_FALSE(WaitFRFormShown());
}

TEST_F(RealHostExports, APreviewEntersAndLeavesTheMainWindowsListByItsWindowId) {
  TfrmMainConsole main;
  report::TfrReport report;
  report::TfrPreviewForm form(report);  // known by its window id
  auto action = ZORV_FIND_HOST_EXPORT(DoActionOnFRForm);
  ASSERT_NE(action, nullptr);
  const int before = FormsList().Count();
  action(ui::windowIdOf(&form), 0, 0);
  ASSERT_EQ(FormsList().Count(), before + 1);
  EXPECT_EQ(FormsList().Item(before), &form);
  action(ui::windowIdOf(&form), 1, 0);
  EXPECT_EQ(FormsList().Count(), before);
}

TEST_F(RealHostExports, RunBlueFunctionWritesTheScriptsAnswerIntoTheCallersBuffer) {
  Load("shellwin");
  Ext.dynvmRunThread = &dynvmRunThread;
  auto run = ZORV_FIND_HOST_EXPORT(RunBlueFunction);
  ASSERT_NE(run, nullptr);
  char answer[64];
  std::memset(answer, 'x', sizeof answer);
  EXPECT_EQ(run("abc", answer, uint32_t(sizeof answer)), 8);
  EXPECT_STREQ(answer, "blue:abc");
  std::memset(answer, 'x', sizeof answer);
  EXPECT_EQ(run("abc", answer, 8), 0) << "an answer that does not fit is not written";
  EXPECT_EQ(answer[0], 'x');
  Ext.dynvmRunThread = nullptr;
}

TEST_F(RealHostExports, TheQuestionAnswersSixForYesAndSevenForNo) {
  auto ask = ZORV_FIND_HOST_EXPORT(FR_Z5ShowMessage);
  ASSERT_NE(ask, nullptr);
  RealQuestions real;
  std::string shown;
  AnswerNextModal(Qt::Key_Return, [&](QWidget& box) { shown = box.windowTitle().toStdString(); });
  EXPECT_EQ(ask("FastReport", W("Вопрос?").c_str()), 6) << "Enter takes the default, Yes";
  EXPECT_EQ(shown, "FastReport");
  AnswerNextModal(Qt::Key_Escape);
  EXPECT_EQ(ask("FastReport", W("Вопрос?").c_str()), 7);
}

TEST_F(RealHostExports, TheOpenDialogWorksInTheCallersBuffer) {
  auto choose = ZORV_FIND_HOST_EXPORT(ShowOpenDialog);
  ASSERT_NE(choose, nullptr);
  const std::string existing = dir / "help.hlp";
  std::ofstream(existing) << "help";
  char name[512];
  std::snprintf(name, sizeof name, "%s", existing.c_str());
  EXPECT_EQ(choose(name, uint32_t(sizeof name), "*.hlp", "t", nullptr), -1) << "an existing file needs no dialog";
  EXPECT_EQ(std::string(name), existing);

  // A missing one: the dialog starts in the name's folder; the file chosen comes back.
  std::snprintf(name, sizeof name, "%s", (dir / "missing.hlp").c_str());
  std::string folder;
  AnswerNextModal(0, [&](QWidget& w) {
    auto* dialog = qobject_cast<QFileDialog*>(&w);
    ASSERT_NE(dialog, nullptr);
    folder = dialog->directory().absolutePath().toStdString();
    test::ChooseInFileDialog(*dialog, existing);
  }, IsFileDialog);
  EXPECT_EQ(choose(name, uint32_t(sizeof name), W("Файл справки|*.hlp").c_str(), "t", nullptr), -1);
  EXPECT_EQ(std::string(name), existing);
  EXPECT_EQ(folder, std::filesystem::path(dir.path()).string());

  // Cancelled: false and an empty name.
  std::snprintf(name, sizeof name, "%s", (dir / "missing.hlp").c_str());
  AnswerNextModal(Qt::Key_Escape, {}, IsFileDialog);
  EXPECT_EQ(choose(name, uint32_t(sizeof name), "*.hlp", "t", nullptr), 0);
  EXPECT_STREQ(name, "");

  // A name that does not fit the buffer is refused, and the buffer keeps what it had.
  char small[8] = "x.hlp";
  AnswerNextModal(0, [&](QWidget& w) {
    auto* dialog = qobject_cast<QFileDialog*>(&w);
    ASSERT_NE(dialog, nullptr);
    test::ChooseInFileDialog(*dialog, existing);
  }, IsFileDialog);
  EXPECT_EQ(choose(small, uint32_t(sizeof small), "*.hlp", "t", (dir.path()).c_str()), 0);
  EXPECT_STREQ(small, "x.hlp");
}

// F1 on a preview and on a designer without a help file: the shell's question, answered Yes with
// the Enter key, then the shell's open dialog, given a file; the topic of the focused control opens
// in that file, which is the help file from then on.
TEST_F(RealHostExports, F1AsksForTheMissingHelpFileAndOpensTheOneChosen) {
  const std::string chosen = dir / "found.hlp";
  std::ofstream(chosen) << "help";
  RealQuestions real;
  for (bool designer : {false, true}) {
    report::TfrPreviewForm::HelpFile() = dir / "nowhere/Zorv-5.chm";
    report::TfrReport report;
    std::unique_ptr<QWidget> window;
    std::vector<std::pair<std::string, int>> opened;
    auto record = [&](const std::string& file, int context) { opened.emplace_back(file, context); };
    if (designer) {
      auto* form = new report::TfrDesignerForm(report, nullptr);
      form->OpenHelp = record;
      window.reset(form);
    } else {
      auto* form = new report::TfrPreviewForm(report);
      form->OpenHelp = record;
      window.reset(form);
    }
    window->setProperty("helpContext", 17);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    std::string question;
    AnswerNextModal(Qt::Key_Return, [&](QWidget& box) {
      for (QLabel* label : box.findChildren<QLabel*>()) question += label->text().toStdString();
      AnswerNextModal(0, [&](QWidget& w) {
        auto* dialog = qobject_cast<QFileDialog*>(&w);
        ASSERT_NE(dialog, nullptr) << "the shell's open dialog follows the question";
        test::ChooseInFileDialog(*dialog, chosen);
      }, IsFileDialog);
    });
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_NE(question.find("Zorv-5.chm"), std::string::npos) << question;
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{chosen, 17}})) << designer;
    EXPECT_EQ(report::TfrPreviewForm::HelpFile(), chosen);
  }
}

// The script side of a report run and of the data transfer, in the shell's own script session.
class ReportScriptRoad : public RealHostExports {
protected:
  void SetUp() override {
    RealHostExports::SetUp();
    vmSetScriptPath(ZORV_REPORTSTORE_SCRIPTS);
    Load("reportrun");
    SharedDataSet("TRACE", "");
    ReportStoreHost& h = StoreHost();
    h.Information = [this](const std::string&, const std::string& text) { boxes.push_back(text); };
    h.ShowBusy = [this](const std::string& text) { busy.push_back(text); };
    h.HideBusy = [this] { busy.push_back("hidden"); };
  }
  void TearDown() override {
    ResetStoreHost();
    RealHostExports::TearDown();
  }
  std::vector<std::string> boxes, busy;
};

TEST_F(ReportScriptRoad, TheDataTransferHandsHBRUpgradeItsTwelveArgumentsInOrder) {
  ActiveConfig.DbFolder = "/srv/demo/";
  ActiveConfig.APP_PATH = "/opt/zorv/bin/";
  EXPECT_EQ(RunDataTransfer("1", "t1", "t2", "t3", 77, "t4", "t5", "t6", "t7", 1, 2, 3), 42);
  EXPECT_EQ(testing::SharedText("TRACE"),
            "C:/srv/demo/;C:t1;C:/opt/zorv/bin/;N:0;N:77;C:t4;C:t5;C:t6;C:t7;N:1;N:2;N:3;");
  EXPECT_EQ(busy, (std::vector<std::string>{W("Выполняется перенос данных ..."), "hidden"}));
}

// A dialog page with a label, an edit, a button and a data set over a script object: the script
// takes the data instead of a preview; only the data set reaches it, by a call of its object's
// method, and no box comes up.
TEST_F(ReportScriptRoad, AReportWhoseDataTheScriptTakesHandsOverItsDataSetObjectsOnly) {
  auto report = std::make_unique<report::TfrReport>();
  report::TfrPage* page = report->AddPage(report::PageType::Dialog);
  page->Caption = "~";  // prepared without being shown
  page->Add(std::make_unique<report::TfrLabelControl>());
  page->Add(std::make_unique<report::TfrEditControl>());
  page->Add(std::make_unique<report::TfrButtonControl>());
  auto* goods = page->Add(std::make_unique<TzalFRZDADataSet>());
  goods->DSName = "goods";
  goods->RecreateDataSet();
  report->VMHandle = VMSessionHandle(vm);
  report::TfrReport* handed = report.get();
  FinishReportRun(handed, true);
  EXPECT_EQ(handed, nullptr) << "the report lives on with the script side";
  EXPECT_EQ(testing::SharedText("TRACE"), "clear;goods 2;testole;");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
}  // namespace zorv
