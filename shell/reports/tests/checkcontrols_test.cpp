// The check list and radio group controls (states by script, saved and restored, the stream) and
// the tab-order tool.
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/base/tests/tempdir.h"
#include "platform/report/codec.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/registry.h"
#include "platform/report/render.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frCheckControls.h"
#include "shell/reports/frSetOrder.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::test::cp;

// Fixture with one report, its dialog page and a check list of five items, "a" to "e". Tests act
// on the list the way a report's script does, through Call, and read the outcome back through
// States or from the Qt widget. The report owns the page and the page owns the list, so the raw
// pointers hold only as long as those objects stay where they are. The control classes are
// registered for the length of each test, because loading a report and looking up a class both go
// by that registration.
class CheckControlsTest : public testing::Test {
protected:
  // Each test its own settings folder: ctest runs the tests of this file at the same time.
  base::testing::TempDir dir_;
  void SetUp() override {
    // SAVESTATES and RESTORESTATES work in a folder below this one. The final 1 replaces a value
    // the environment already has; with 0 the user's own settings folder would be used.
    setenv("XDG_CONFIG_HOME", (dir_ / "checklist_config").c_str(), 1);
    RegisterCheckControls();
    page = report.AddPage(report::PageType::Dialog);
    list = page->Add(std::make_unique<TfrCheckListBoxControl>());
    list->Items = {"a", "b", "c", "d", "e"};
  }
  void TearDown() override { UnRegisterCheckControls(); }
  // The arguments are script expressions that the engine evaluates, so a string needs its own
  // quotes inside the C++ string: "'State'" is text, "1 = 1" is True and cbChecked is a named
  // constant. A method that gives no result comes back as an empty Value. Each call gets a new
  // engine, so what lasts between calls lasts in the control.
  report::Value Call(const std::string& method, std::vector<std::string> args) {
    report::TfrEngine engine(report);
    report::MethodArgs a{std::move(args), &engine};
    return list->CallMethod(method, a).value_or(report::Value{});
  }
  // One number for each item: 0 unchecked, 1 checked, 2 grayed. It asks StateOf instead of copying
  // the States field, which can be empty while there are items, as it is after loading.
  std::vector<int> States() {
    std::vector<int> out;
    for (size_t i = 0; i < list->Items.size(); ++i) out.push_back(list->StateOf(i));
    return out;
  }

  report::TfrReport report;
  report::TfrPage* page = nullptr;
  TfrCheckListBoxControl* list = nullptr;
};

TEST_F(CheckControlsTest, ApplyStateWithOnlyEnabledAndIndexedProperties) {
  QWidget dialog;
  list->CreateWidget(&dialog);
  // Indexes start at 0, so this disables "b".
  Call("SETINDEXPROPERTY", {"'ItemEnabled'", "1", "False"});
  // The second argument, here an expression that gives True, limits the change to enabled items:
  // "b" stays 0 and the other four become 1.
  Call("APPLYSTATE", {"cbChecked", "1 = 1"});
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 1, 1, 1}));
  Call("APPLYSTATE", {"7", "False"});
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 1, 1, 1})) << "no such state: nothing";
  // With False the disabled item is changed too, so all five become 2.
  Call("APPLYSTATE", {"cbGrayed", "False"});
  EXPECT_EQ(States(), (std::vector<int>(5, 2)));
  EXPECT_EQ(Call("GETINDEXPROPERTY", {"'State'", "3"}), report::Value(int64_t(2)));
  // Checked set to False takes item 0 from grayed to unchecked, 2 to 0, and leaves the others
  // grayed.
  Call("SETINDEXPROPERTY", {"'Checked'", "0", "False"});
  EXPECT_EQ(Call("GETINDEXPROPERTY", {"'Checked'", "0"}), report::Value(false));
  // The widget was made before the calls, so these checks show that each change also reached the
  // open list. State 2 appears there as PartiallyChecked, and "b" is still disabled although its
  // state was changed.
  auto* widget = static_cast<QListWidget*>(list->Widget);
  EXPECT_EQ(widget->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(widget->item(4)->checkState(), Qt::PartiallyChecked);
  EXPECT_FALSE(widget->item(1)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(list->GetProp("Items.Count"), report::Value(int64_t(5)));
}

TEST_F(CheckControlsTest, RestoreStatesOfThreeOntoFiveAndOnlyBareFileNames) {
  // A second list under another name and with other item texts: the saved states are found by file
  // and form name and matched by position.
  auto* three = page->Add(std::make_unique<TfrCheckListBoxControl>());
  three->Items = {"x", "y", "z"};
  three->States = {1, 2, 1};
  {
    // The method is called directly because Call reaches only the fixture's own list.
    report::TfrEngine engine(report);
    three->CallMethod("SAVESTATES", report::MethodArgs{{"'states.ini'", "'Form1'"}, &engine});
  }
  // The first three differ from the saved 1, 2, 1 and the last two are 1, so the result 1, 2, 1,
  // 1, 1 shows both halves: three states taken over, and the two items with no saved state left as
  // they were.
  list->States = {0, 0, 0, 1, 1};
  Call("RESTORESTATES", {"'states.ini'", "'Form1'"});
  EXPECT_EQ(States(), (std::vector<int>{1, 2, 1, 1, 1}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "checklist_config/zorv5/reports/states.ini"));
  // A name with a folder part, upward or absolute, and an empty name are refused with an
  // exception, which keeps the files inside the reports folder.
  for (const char* bad : {"'../user.reg'", "'/etc/passwd'", "''"})
    EXPECT_THROW(Call("SAVESTATES", {bad, "'Form1'"}), std::runtime_error) << bad;
  // A save that cannot be written says so (it ended as if the states were kept).
  std::filesystem::create_directories(dir_ / "checklist_config/zorv5/reports/taken.ini");
  // A folder now has the name taken.ini, so no file of that name can be opened for writing.
  EXPECT_THROW(Call("SAVESTATES", {"'taken.ini'", "'Form1'"}), std::runtime_error);
}

TEST_F(CheckControlsTest, ControlsKeepTheirFieldsInTheStream) {
  list->AllowGrayed = true;
  // Set to something other than the default, so that an empty States after loading means the
  // stream leaves them out.
  list->States = {1, 1, 1, 1, 1};
  auto* radio = page->Add(std::make_unique<TfrRadioGroupControl>());
  radio->Items = {cp("Да"), cp("Нет")};
  radio->Columns = 2;
  radio->Caption = cp("Выбор");
  report::TfrReport back;
  // Loading creates the objects by their class names and fills in their fields. They are then
  // found by the names the page gave them when they were added.
  back.LoadFromString(report.SaveToString());
  auto* list2 = dynamic_cast<TfrCheckListBoxControl*>(back.FindObject(list->Name));
  auto* radio2 = dynamic_cast<TfrRadioGroupControl*>(back.FindObject(radio->Name));
  ASSERT_NE(list2, nullptr);
  ASSERT_NE(radio2, nullptr);
  EXPECT_EQ(list2->Items, list->Items);
  EXPECT_TRUE(list2->AllowGrayed);
  EXPECT_TRUE(list2->States.empty()) << "states are not stored";
  EXPECT_EQ(radio2->Items, radio->Items);
  EXPECT_EQ(radio2->Columns, 2);
  EXPECT_EQ(radio2->Caption, cp("Выбор"));
  // Nothing here sets a size, so these are the sizes the two controls start with, carried through
  // the stream.
  EXPECT_EQ(QSize(radio2->dx, radio2->dy), QSize(121, 97));
  EXPECT_EQ(QSize(list2->dx, list2->dy), QSize(185, 89));
  const report::ObjectClassInfo* info = report::frFindObjectClass("TfrCheckListBoxControl");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->hint, cp("Вставить элемент управления 'CheckListBox'"));
}

TEST_F(CheckControlsTest, TabLandsOnTheRadioGroupsChoiceAndArrowsMoveIt) {
  // This destroys the list made in SetUp. The list pointer is dead from here on, so Call and
  // States must not be used in this test.
  page->Objects.clear();
  auto* edit = page->Add(std::make_unique<report::TfrEditControl>());
  auto* radio = page->Add(std::make_unique<TfrRadioGroupControl>());
  auto* ok = page->Add(std::make_unique<report::TfrButtonControl>());
  radio->Items = {cp("Альфа"), cp("Бета"), cp("Гамма")};
  // The second item is chosen, so that landing on the first button by mere Tab order would show as
  // a failure.
  radio->ItemIndex = 1;
  // The group is 97 high by default and so ends at 127; the button at 140 stays clear of it.
  radio->y = 30;
  ok->y = 140;
  report::TfrEngine engine(report);
  report::TfrDialogForm form(*page, engine, nullptr);
  form.show();
  form.activateWindow();
  // QApplication::focusWidget() gives a widget only while a window of the program is active, and
  // the key presses below are sent to that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->Widget->setFocus();
  auto* group = radio->Widget->findChild<QButtonGroup*>();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), group->button(1)) << "Tab lands on the chosen item";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  // The form copies what its widgets show into the report objects; ItemIndex is read only after
  // that.
  form.ReadControls();
  EXPECT_EQ(radio->ItemIndex, 2) << "Down chooses the next item";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), ok->Widget) << "the group is one Tab stop";
}

// A dialog's script fills or changes the items or the group's columns while the window is open
// (the window kept the old ones), and clears the radio group's choice with ItemIndex -1 (the old
// choice came straight back).
TEST_F(CheckControlsTest, ItemsAScriptChangesShowInTheOpenWindow) {
  auto* radio = page->Add(std::make_unique<TfrRadioGroupControl>());
  radio->Items = {cp("Да"), cp("Нет")};
  radio->ItemIndex = 1;
  QWidget dialog;
  list->CreateWidget(&dialog);
  radio->CreateWidget(&dialog);
  // Item 1 is checked before the items change, to see whether its state outlives the refill of the
  // list.
  list->SetState(1, 1);
  auto* widget = static_cast<QListWidget*>(list->Widget);
  auto* group = radio->Widget->findChild<QButtonGroup*>();
  report::TfrEngine engine(report);
  // Call reaches only the check list; this one takes either control.
  auto call = [&](report::TfrObject& object, const std::string& method, std::vector<std::string> args) {
    object.CallMethod(method, report::MethodArgs{std::move(args), &engine});
  };
  call(*list, "ITEMS.ADD", {"'f'"});
  ASSERT_EQ(widget->count(), 6);
  EXPECT_EQ(widget->item(5)->text(), "f");
  EXPECT_EQ(widget->item(1)->checkState(), Qt::Checked) << "the states stay with their items";
  EXPECT_TRUE(widget->item(5)->flags() & Qt::ItemIsUserCheckable);
  // Setting Items replaces the whole list, one item a line: "x\r\ny" gives two items in place of
  // six.
  list->SetProp("Items", std::string("x\r\ny"));
  EXPECT_EQ(widget->count(), 2);
  EXPECT_EQ(list->GetProp("Items.Count"), report::Value(int64_t(2)));

  call(*radio, "ITEMS.ADD", {"'" + cp("Не знаю") + "'"});
  ASSERT_EQ(group->buttons().size(), 3);
  EXPECT_EQ(group->button(2)->text(), QString::fromUtf8("Не знаю"));
  EXPECT_EQ(group->checkedId(), 1) << "the choice stays";
  // An exclusive QButtonGroup does not let its checked button simply be unchecked, so clearing the
  // choice takes a step of its own in the control.
  radio->SetProp("ItemIndex", int64_t(-1));
  EXPECT_EQ(group->checkedButton(), nullptr);
  EXPECT_EQ(radio->GetProp("ItemIndex"), report::Value(int64_t(-1)));
  radio->SetProp("ItemIndex", int64_t(2));
  EXPECT_EQ(group->checkedId(), 2);

  // Columns a script sets lay out the open group's buttons again (they stayed in one column).
  radio->SetProp("Columns", int64_t(3));
  // The layout is asked for only after Columns has changed. With three columns, button 2 lies in
  // row 0, column 2; in a single column it was in row 2, column 0.
  auto* grid = qobject_cast<QGridLayout*>(radio->Widget->layout());
  ASSERT_NE(grid, nullptr);
  int row = -1, column = -1, rows = 0, columns = 0;
  grid->getItemPosition(grid->indexOf(group->button(2)), &row, &column, &rows, &columns);
  EXPECT_EQ(std::pair(row, column), std::pair(0, 2));
  EXPECT_EQ(group->checkedId(), 2) << "the choice stays";
}

TEST_F(CheckControlsTest, TabOrderLinesAreDraggedOntoOtherLines) {
  for (int i = 0; i < 2; ++i) page->Add(std::make_unique<report::TfrEditControl>());
  report::TfrDesignerForm designer(report);
  designer.SetCurrentPage(0);
  TSetOrderForm form(designer, *page);
  form.show();
  QWidget* viewport = form.List->viewport();
  // Worked out afresh at each use, since the lines change places after every drag.
  auto line = [&](int row) { return form.List->visualItemRect(form.List->item(row)).center(); };
  // The move event is built by hand so that it reports the left button as held down, which is what
  // makes it a drag.
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
  };
  // Gives the order of the page's objects and checks on the way that the list shows the same names
  // in the same order.
  auto order = [&] {
    std::string objects, lines;
    for (const auto& o : page->Objects) objects += o->Name + " ";
    for (int i = 0; i < form.List->count(); ++i) lines += report::FromQText(form.List->item(i)->text()) + " ";
    EXPECT_EQ(lines, objects) << "the list follows the objects";
    return objects;
  };
  ASSERT_EQ(order(), "CheckListBox1 Edit1 Edit2 ");
  struct Case {
    int from;
    int to;  // -1: below the last line
    const char* after;
  };
  for (const Case& c : {Case{0, 2, "Edit1 Edit2 CheckListBox1 "}, Case{2, 0, "CheckListBox1 Edit1 Edit2 "},
                        Case{1, 0, "Edit1 CheckListBox1 Edit2 "}, Case{0, -1, "CheckListBox1 Edit2 Edit1 "}}) {
    SCOPED_TRACE(c.after);
    // For -1 the drop point is 2 pixels above the lower edge of the view, under the last line, and
    // the dragged line goes to the end.
    drag(line(c.from), c.to < 0 ? QPoint(line(0).x(), viewport->height() - 2) : line(c.to));
    EXPECT_EQ(order(), c.after);
  }
  EXPECT_TRUE(designer.Modified());
  // A click is no drag: it only chooses the line.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, line(1));
  EXPECT_EQ(order(), "CheckListBox1 Edit2 Edit1 ");
  EXPECT_EQ(form.List->currentRow(), 1);
  // Cancel puts the order back.
  form.reject();
  // The order from before the form opened is back, not the one before the last drag, and the
  // report counts as unchanged again.
  EXPECT_EQ(page->Objects[0]->Name, "CheckListBox1");
  EXPECT_EQ(page->Objects[1]->Name, "Edit1");
  EXPECT_FALSE(designer.Modified());
}

TEST_F(CheckControlsTest, TabOrderToolMovesAndCancelPutsTheOrderBack) {
  page->AddMemo("Hint", 0, 0, 10, 10, "");  // not a non-visual object: listed like a control
  auto* label = page->Add(std::make_unique<report::TfrLabelControl>());
  auto* edit = page->Add(std::make_unique<report::TfrEditControl>());
  report::TfrDesignerForm designer(report);
  designer.SetCurrentPage(0);
  // The pointers themselves are kept, so the comparison at the end covers both which objects there
  // are and their order.
  const std::vector<report::TfrView*> before = [&] {
    std::vector<report::TfrView*> v;
    for (auto& o : page->Objects) v.push_back(o.get());
    return v;
  }();
  {
    TSetOrderForm form(designer, *page);
    ASSERT_EQ(form.List->count(), 3) << "the label is left out";
    form.List->setCurrentRow(2);  // the edit
    form.MoveUp();
    // The page holds the check list, the memo, the label and the edit. Row 2 is the edit, and
    // moving it up one line puts it before the memo, at object index 1, so it passes the unlisted
    // label as well.
    EXPECT_EQ(page->Objects[1].get(), edit);
    EXPECT_TRUE(designer.Modified());
    form.reject();
  }
  std::vector<report::TfrView*> after;
  for (auto& o : page->Objects) after.push_back(o.get());
  EXPECT_EQ(after, before);
  EXPECT_FALSE(designer.Modified());
  (void)label;

  // Only labels: "(None)" and no moves.
  report::TfrReport labels;
  report::TfrPage* only = labels.AddPage(report::PageType::Dialog);
  only->Add(std::make_unique<report::TfrLabelControl>());
  report::TfrDesignerForm other(labels);
  TSetOrderForm form(other, *only);
  // The single line is a placeholder with no object behind it, which is why both buttons are off.
  ASSERT_EQ(form.List->count(), 1);
  EXPECT_EQ(form.List->item(0)->text(), "(None)");
  EXPECT_FALSE(form.UpButton->isEnabled());
  EXPECT_FALSE(form.DownButton->isEnabled());
}

}  // namespace
}  // namespace zorv
