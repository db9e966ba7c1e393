// The run-time form as a window of the shell: built through the host callbacks, an MDI child of
// the main window placed in its client area, listed with the shell's windows, closed through the
// window menu with the script asked why, and reached by the main window's hooks.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include "formtest.h"
#include "gridmenu.h"
#include "platform/dbf/dbf.h"
#include <filesystem>
#include <fstream>
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/FormsList.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/fDebug.h"
#include "shell/core/fMainConsole.h"
#include "shell/scriptforms/RunFormLinks.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "shell/controls/fCalculator.h"
#include "shell/controls/xbLabelEdit.h"

namespace zorv::testing {
namespace {

using dsfunc::ObjectId;

class ShellFormTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    // The main window's own services, not the fake's.
    SetRunFormHost(nullptr);
    InstallRunFormLinks();
    main = new TfrmMainConsole();
    main->resize(900, 650);
    main->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    delete main;
    FormsList().Clear();
    ResetNeighbours();
    hostcb::ResetCallbackServices();
    FormTest::TearDown();
  }
  // A form built by the script's export, as a script builds it.
  TfrmUnit* Load(const std::string& source) {
    ObjectId id = dloaddfmfile(source.c_str(), xbsObjectItem(script));
    return id ? dynamic_cast<TfrmUnit*>(ui::findWindow(ui::WindowId(id))) : nullptr;
  }
  // The form shown as the main window's active child, the window active.
  void ShowActive(TfrmUnit* f) {
    DSetModalVisible(ObjectId(ui::windowIdOf(f)), 0, 1);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ASSERT_EQ(main->ActiveMdiChild(), f);
  }
  // The record commands of the tool bar are there (a script form is active) or not.
  bool RecordCommandsShown() {
    TMainAction* save = main->Actions().Find("actRecordsSave");
    TMainAction* first = main->Actions().Find("actGoFirst");
    return save && first && save->Visible && first->Visible;
  }
  TfrmMainConsole* main = nullptr;
};

TEST_F(ShellFormTest, ShownByTheScriptItIsAnMdiChildCentredInTheMainWindow) {
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  QPointer<TfrmUnit> form(f);
  EXPECT_EQ(f->Kind(), TWindowKind::ScriptForm);
  EXPECT_EQ(WindowClassName(f), "TfrmUnit");
  EXPECT_GE(FormsList().IndexOf(f), 0) << "listed with the shell's windows while still hidden";
  EXPECT_FALSE(f->isVisible());

  Set("use", XbsArg::Int(-1));  // the close query then asks "Close" with the reason
  DSetModalVisible(ObjectId(ui::windowIdOf(f)), 0, 1);
  QApplication::processEvents();
  QMdiSubWindow* frame = f->MdiWindow();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->mdiArea(), main->MdiArea());
  EXPECT_EQ(main->ActiveMdiChild(), f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->Shown);
  EXPECT_EQ(frame->pos(), QPoint(main->CenterLeft(frame->width()), main->CenterTop(frame->height())));

  // A script that places the form sees its frame centred again.
  ui::setPropertyText(*f, "Left", "0");
  EXPECT_EQ(frame->pos(), QPoint(main->CenterLeft(frame->width()), main->CenterTop(frame->height())));

  // The window menu's close asks the script with reason 2; refused, the form stays.
  TakeLog();
  ui::sendMessage(f->Handle(), ui::msg::SysCommand, ui::msg::sc::Close, 0);
  QApplication::processEvents();
  EXPECT_EQ(TakeLog(), "Close 2;");
  ASSERT_TRUE(form);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->CloseReason, 1);

  // Allowed by the script, it goes with its frame and leaves the window list.
  QPointer<QMdiSubWindow> frameLeft(frame);
  f->Closing = false;
  DCloseForm(ObjectId(ui::windowIdOf(f)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
  EXPECT_FALSE(frameLeft);
  EXPECT_EQ(FormsList().IndexOf(f), -1);
  EXPECT_EQ(main->ActiveMdiChild(), nullptr);
}

// An MDI child is active with its frame: the script hears its form activated and deactivated as
// the user moves between the main window's children.
TEST_F(ShellFormTest, AChildFormHearsItsFrameActivatedAndDeactivated) {
  const int32_t events = NewObject("FormEventsNew");
  auto load = [&] {
    ObjectId id = dloaddfmfile(FixturePath("doc.dfm").c_str(), xbsObjectItem(events));
    return id ? dynamic_cast<TfrmUnit*>(ui::findWindow(ui::WindowId(id))) : nullptr;
  };
  auto activations = [&] {
    std::string log = TakeLog(events), kept;
    for (size_t at = 0, end; (end = log.find(';', at)) != std::string::npos; at = end + 1) {
      std::string item = log.substr(at, end - at);
      if (item == "Activate" || item == "Deactivate") kept += item + ";";
    }
    return kept;
  };
  TfrmUnit* first = load();
  TfrmUnit* second = load();
  ASSERT_TRUE(first && second);
  ShowActive(first);
  EXPECT_EQ(activations(), "Activate;");
  DSetModalVisible(ObjectId(ui::windowIdOf(second)), 0, 1);
  QApplication::processEvents();
  ASSERT_EQ(main->ActiveMdiChild(), second);
  // The first one's frame lost the activation, the second one's took it (both with one object).
  EXPECT_EQ(activations(), "Deactivate;Activate;");
  main->MdiArea()->setActiveSubWindow(first->MdiWindow());
  QApplication::processEvents();
  EXPECT_EQ(activations(), "Deactivate;Activate;");
}

// What goes wrong in a script's form calls reaches the user in Russian, with the names of classes
// and properties as they are.
TEST_F(ShellFormTest, FormCallFailuresAreShownInRussian) {
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  const ObjectId id = ObjectId(ui::windowIdOf(f));
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* shown;
  } cases[] = {
      {"a text that is no form", [this] { EXPECT_EQ(Load("objekt f: TForm\nend\n"), nullptr); },
       "dloaddfmfile: строка 1: ожидается \"object\""},
      {"a class the shell lacks",
       [this] { EXPECT_EQ(Load("object f: TForm\n  object x: xbNoSuch\n  end\nend\n"), nullptr); },
       "строка 2, класс xbNoSuch: класс xbNoSuch не найден"},
      {"a property the form lacks", [id] { EXPECT_STREQ(dgetstrbyptr(id, "NoSuchProp"), nullptr); },
       "DGETSTRBYPTR[NOSUCHPROP]: свойства NoSuchProp нет в классе TfrmUnit"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "state/zorv5/Errors.log");
    c.call();
    const std::string logged = base::cp1251ToUtf8(ErrorLog());
    EXPECT_NE(logged.find(c.shown), std::string::npos) << c.name << ": " << logged;
  }
  DCloseForm(id);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The diagnostics window's second tab names every open run-time form by its component name.
TEST_F(ShellFormTest, TheDiagnosticsWindowListsTheOpenFormsByName) {
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  DSetModalVisible(ObjectId(ui::windowIdOf(f)), 0, 1);
  ShowDebugWindow();
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmDebug") window = w;
  ASSERT_NE(window, nullptr);
  window->findChild<QTabBar*>("PageLoad")->setCurrentIndex(1);
  EXPECT_EQ(window->findChild<QPlainTextEdit*>("MMemo")->toPlainText(), "frmDoc");
  CloseDebugWindow();
}

TEST_F(ShellFormTest, TheScriptsCubeCallOpensTheCubeAsAnMdiChild) {
  std::filesystem::create_directories(dir / "cube");
  ActiveConfig.TempPath = dir / "cube/";
  std::string table = dir / "cube/sums.dbf";
  {
    auto t = dbf::Table::create(table, {{"ACCOUNT", 'C', 10}, {"SUMMA", 'N', 12, 2}});
    for (auto [account, sum] : {std::pair{"62", 10.5}, {"62", 2.0}, {"41", 7.0}}) {
      t->appendBlank();
      t->setString(0, account);
      t->setNumber(1, sum);
      t->commit();
    }
    t->close();
  }
  std::string description = dir / "cube/sums.ini";
  std::ofstream(description) << "[Global]\nStorageProcedure=p\nFormCaption=Sums\nFieldsCount=2\n"
                                 "[Field1]\nName=ACCOUNT\nOrientation=1\n[Field2]\nName=SUMMA\nOrientation=3\n";
  dstartcube(description.c_str(), table.c_str(), "id");
  QApplication::processEvents();
  QWidget* cube = main->ActiveMdiChild();
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(WindowClassName(cube), "TfrmDCube");
  EXPECT_EQ(cube->windowTitle(), "Sums");
  EXPECT_EQ(ActiveConfig.CubeWnd, static_cast<TZ5Form*>(cube)->Handle());
  cube->close();
  QApplication::processEvents();
  EXPECT_FALSE(std::filesystem::exists(table));
  EXPECT_FALSE(std::filesystem::exists(description));
}

TEST_F(ShellFormTest, TheMainWindowsHooksReachTheActiveForm) {
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  f->SetModalVisible(false, true);
  ScriptWindowHooks& hooks = Neighbours().Scripts;

  // Named actions: the page moves of Ctrl+Tab in the main window.
  auto* pages = static_cast<xbPageControl*>(f->findComponent("Pages"));
  hooks.RunAction(f, "actRightPageMove");
  EXPECT_EQ(pages->currentIndex(), 1);
  hooks.RunAction(f, "actLeftPageMove");
  EXPECT_EQ(pages->currentIndex(), 0);

  // The filter menu's user filters come from the script; one of them is applied by its index.
  auto* grid = static_cast<xbGrid*>(f->findComponent("Grid1"));
  grid->IdGrid.clear();
  f->SetActiveControl(grid);
  EXPECT_EQ(hooks.UserFilters(f), "k1;First;1;k2;Second;0");
  ClearCalls();
  hooks.ApplyUserFilter(f, 1);
  auto applied = CallsOf("StartFrmFilterDef");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].texts[4], "k2");
  ClearCalls();
  hooks.ApplyUserFilter(f, 2);
  EXPECT_TRUE(CallsOf("StartFrmFilterDef").empty()) << "past the last filter";

  // The mouse hook's Cancel button is the one the script named.
  EXPECT_EQ(Neighbours().Editors.CancelButton(f), nullptr);
  f->CancelButton = static_cast<xbButton*>(f->findComponent("btnUp"));
  EXPECT_EQ(Neighbours().Editors.CancelButton(f), f->CancelButton->widget());
  QWidget other;
  EXPECT_EQ(Neighbours().Editors.CancelButton(&other), nullptr);
  EXPECT_EQ(hostcb::CallbackServices().AsScriptForm(&other), nullptr);
}

// A modal form, or a second form, over the main window's active child: the filter items of its
// grid's menu filter its own grid, not the active child's; a grid that is not the form's active
// control still filters when its menu is used.
TEST_F(ShellFormTest, AGridsFilterMenuFiltersItsOwnWindowNotTheActiveChild) {
  TfrmUnit* behind = Load(FixturePath("doc.dfm"));
  const int32_t frontScript = NewObject("FormScriptNew");
  ObjectId id = dloaddfmfile(FixturePath("doc.dfm").c_str(), xbsObjectItem(frontScript));
  auto* front = id ? dynamic_cast<TfrmUnit*>(ui::findWindow(ui::WindowId(id))) : nullptr;
  ASSERT_TRUE(behind && front);
  ShowActive(behind);
  behind->SetActiveControl(behind->findComponent("Grid1"));
  auto* grid = static_cast<xbGrid*>(front->findComponent("Grid1"));
  const std::string filtered = "StartFrmContextFilter Grid1 tbDocs NAME NIL;StartFrmContextFilter Grid1 tbDocs NAME 2;"
                               "RestoreBeforeFilter " + grid->IdGrid + ";";
  TakeLog();
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    if (&d != front) return std::nullopt;
    front->show();
    front->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(front));
    EXPECT_EQ(main->ActiveMdiChild(), behind);
    front->SetActiveControl(front->findComponent("edName"));
    for (const char* item : {"xxxFilter", "xxxContextFilterValue", "xxxFilterCancel"}) ChooseFromGridMenu(*grid, item);
    return ui::mrCancel;
  });
  front->SetModalVisible(true, false);
  ui::setModalHook(nullptr);
  EXPECT_EQ(TakeLog(frontScript), filtered);
  EXPECT_EQ(TakeLog(), "") << "the window behind was left as it was";
}

// The script's export hides main-window actions while its form is the active one.
TEST_F(ShellFormTest, TheScriptsHiddenButtonsAreDisabledInTheMainWindow) {
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  DSetModalVisible(ObjectId(ui::windowIdOf(f)), 0, 1);
  QApplication::processEvents();
  ASSERT_EQ(main->ActiveMdiChild(), f);
  TMainAction* first = main->Actions().Find("actGoFirst");
  TMainAction* last = main->Actions().Find("actGoLast");
  ASSERT_TRUE(first && last);
  main->Actions().Update(*first);
  ASSERT_TRUE(first->Enabled);

  dsethiddentoolbarbuttons(ObjectId(ui::windowIdOf(f)), "actGoFirst;actRecordsSave");
  main->Actions().Update(*first);
  main->Actions().Update(*last);
  EXPECT_FALSE(first->Enabled);
  EXPECT_TRUE(last->Enabled);
  EXPECT_FALSE(main->Actions().Execute(*first));
}

TEST_F(ShellFormTest, ReportCommandsReachTheShellsReportLayerWithTheFormsCategory) {
  std::vector<std::string> calls;
  ReportHooks& reports = Neighbours().Reports;
  reports.SetTemplateDefault = [&](const std::string& category, int32_t mode) {
    calls.push_back("default " + category + " " + std::to_string(mode));
  };
  reports.PrintReportDefault = [&](const std::string& category, const std::string& data, int32_t mode) {
    calls.push_back("print " + category + " " + data + " " + std::to_string(mode));
    return 1;
  };
  Set("guid", XbsArg::Text(" {C0FFEE00-0000-0000-0000-000000000001} "));
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  f->SetModalVisible(false, true);
  f->DoCommand(64, "");
  f->DoCommand(39, "");
  EXPECT_EQ(calls, (std::vector<std::string>{"default {C0FFEE00-0000-0000-0000-000000000001} 0",
                                             "print {C0FFEE00-0000-0000-0000-000000000001} "
                                             "{00000000-0000-0000-0000-000000000000} 0"}));
  // A form without a report category asks nothing.
  calls.clear();
  f->FormGuid.clear();
  f->DoCommand(64, "");
  EXPECT_TRUE(calls.empty());
}

// Esc with an edit's completion list shown closes the list; only the next Esc closes the form. The
// labelled edits hold their edit inside, where the key comes from.
TEST_F(ShellFormTest, EscClosesACompletionListBeforeTheForm) {
  const std::string text =
      "object frmLists: TForm\n  Width = 420\n  Height = 220\n"
      "  object ePlain: xbEdit\n    Left = 8\n    Top = 8\n    Width = 200\n  end\n"
      "  object eLabel: xbLabelEdit\n    Left = 8\n    Top = 36\n    Width = 300\n    LabelWidth = 100\n  end\n"
      "  object eButton: xbLabelEditButton\n    Left = 8\n    Top = 64\n    Width = 300\n    LabelWidth = 100\n  end\n"
      "  object eCalc: xbLabelEditCalc\n    Left = 8\n    Top = 92\n    Width = 300\n    LabelWidth = 100\n  end\n"
      "  object eDate: xbLabelEditCalend\n    Left = 8\n    Top = 120\n    Width = 300\n    LabelWidth = 100\n  end\n"
      "end\n";
  // The date edit's mask takes no letters: its list is opened whole, as by its list key.
  struct Case {
    const char* name;
    const char* typed;
  } cases[] = {{"ePlain", "Пет"}, {"eLabel", "Пет"}, {"eButton", "Пет"}, {"eCalc", "Пет"}, {"eDate", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmUnit* f = Load(text);
    ASSERT_NE(f, nullptr);
    ShowActive(f);
    ui::Component* control = f->findComponent(c.name);
    auto* labelled = dynamic_cast<xbLabelEdit*>(control);
    xbEdit* edit = labelled ? labelled->Edit() : dynamic_cast<xbEdit*>(control);
    ASSERT_NE(edit, nullptr);
    for (const char* item : {"Петров", "Сидоров"}) ui::setPropertyText(*control, "PopupListAddItem", W(item));
    edit->setFocus();
    if (c.typed) {
      for (QChar typed : QString::fromUtf8(c.typed))
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(typed.toUpper().unicode()), QString(typed), Qt::NoModifier);
    } else {
      ui::setPropertyText(*control, "PopupListPopup", "");
    }
    ASSERT_TRUE(edit->PopupListShown());
    TakeLog();

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->PopupListShown());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(TakeLog(), "") << "the script was asked to close the form";

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(TakeLog(), "ActionCancel;") << "the form's close was not asked";
    f->CloseAllowed = true;
    DCloseForm(ObjectId(ui::windowIdOf(f)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The calculator, a window of its own, takes the record commands off the tool bar while it is
// active; once it closes or the user goes back into the form, the form's commands are there again.
TEST_F(ShellFormTest, TheFormsRecordCommandsComeBackWhenTheCalculatorGoes) {
  TfrmUnit* f = Load(FixturePath("doc.dfm"));
  ASSERT_NE(f, nullptr);
  ShowActive(f);
  ASSERT_TRUE(RecordCommandsShown());
  struct Case {
    const char* how;
    std::function<void(TfrmCalculator*, QWidget*)> leave;
  } cases[] = {
      {"closed by Esc",
       [](TfrmCalculator* calc, QWidget*) { QTest::keyClick(calc->findChild<QWidget*>("keypad"), Qt::Key_Escape); }},
      {"left open, the form clicked",
       [this](TfrmCalculator*, QWidget* edit) {
         QApplication::setActiveWindow(main);
         QTest::mouseClick(edit, Qt::LeftButton);
       }},
  };
  static_cast<xbPageControl*>(f->findComponent("Pages"))->setCurrentIndex(1);
  QWidget* edit = f->findComponent("edName")->widget();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Z, Qt::AltModifier);
    QPointer<TfrmCalculator> calc = TfrmCalculator::Current();
    ASSERT_TRUE(calc);
    QApplication::processEvents();
    QApplication::setActiveWindow(calc);
    ASSERT_EQ(QApplication::activeWindow(), calc.data());
    EXPECT_FALSE(RecordCommandsShown());

    c.leave(calc, edit);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->ActiveMdiChild(), f);
    EXPECT_TRUE(RecordCommandsShown());
    if (calc) {
      calc->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

}  // namespace
}  // namespace zorv::testing
