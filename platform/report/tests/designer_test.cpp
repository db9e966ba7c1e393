// The designer window offscreen: tabs, palette, inspector, objects placed, moved and sized on the
// grid, the memo editor's question, file commands with the modified mark, extra tools; and the
// name check and file-name cleaning it relies on.
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QListWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/report/designer.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/report/names.h"
#include "platform/report/registry.h"
#include "platform/ui/dialogs.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;

// Message boxes and modal dialogs answered by the test; what was asked is kept.
class DesignerTest : public testing::Test {
protected:
  // Both hooks capture this fixture. Every message box leaves its text in `boxes` and takes the
  // next entry of `answers`; modal dialogs go to `onModal`.
  void SetUp() override {
    previousBox_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back(p.text);
      // With no answer queued a box is answered OK, so a test that expects no box has to check
      // `boxes`.
      if (answers.empty()) return ui::mrOk;
      int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    previousModal_ = ui::setModalHook([this](QDialog& d) -> std::optional<int> {
      // Without a handler a dialog counts as cancelled, so nothing waits for a user.
      if (!onModal) return QDialog::Rejected;
      return onModal(d);
    });
  }
  // The hooks refer to this fixture and must be put back before it is destroyed. The name check is
  // a global switch that one test turns on, so it is cleared here for the tests that follow.
  void TearDown() override {
    ui::setMessageBoxHook(previousBox_);
    ui::setModalHook(previousModal_);
    NameCheckEnabled() = false;
  }

  // Gives the canvas of the tab shown at the time of the call. Fetch it again after a change of
  // page or an undo instead of keeping the old pointer.
  static TfrDesignPage* Canvas(TfrDesignerForm& form) {
    return static_cast<TfrDesignPage*>(static_cast<QScrollArea*>(form.Tabs->currentWidget())->widget());
  }
  // Column 0 of the inspector holds the property name and column 1 its value. Returns -1 when the
  // selected object or page has no such line.
  static int Row(QTableWidget* inspector, const char* name) {
    for (int r = 0; r < inspector->rowCount(); ++r)
      if (inspector->item(r, 0)->text() == name) return r;
    return -1;
  }
  // The event is always about the left button; `buttons` says what is held after it: the left one
  // for a press or a move, none for a release. sendEvent delivers at once, so the effect can be
  // checked on the next line.
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  // Grows in the order the boxes were shown; tests with several cases clear it between them.
  std::vector<std::string> boxes;
  // Used up from the front, one for each box.
  std::vector<int> answers;
  // Takes the place of the user in a modal dialog: it may edit the dialog's widgets, and what it
  // returns is the dialog's result.
  std::function<int(QDialog&)> onModal;

private:
  ui::MessageBoxHook previousBox_;
  ui::ModalHook previousModal_;
};

TEST_F(DesignerTest, TabsPaletteAndInspectorFollowThePage) {
  // The factory returns null, which is enough here: the test looks at the palette button and never
  // places the control.
  frRegisterControl("TfrTestEdit", [] { return std::unique_ptr<TfrView>(); }, "FR_TESTEDIT", cp("Поле ввода"));
  TfrReport report;
  TfrPage* page = report.AddPage();
  TfrMemoView* memo = page->AddMemo("Memo1", 10, 10, 100, 20, "x");
  report.AddPage(PageType::Dialog);
  TfrDesignerForm form(report);
  form.show();
  ASSERT_EQ(form.Tabs->count(), 2);
  EXPECT_EQ(form.Tabs->tabText(0), "Page1");
  EXPECT_EQ(form.Tabs->tabText(1), "Page2");

  QAction* memoTool = form.Palette->findChild<QAction*>("Memo");
  ASSERT_NE(memoTool, nullptr);
  EXPECT_EQ(memoTool->toolTip(), QString::fromUtf8("Текст"));
  EXPECT_EQ(memoTool->text(), QString::fromUtf8("Текст")) << "the overflow menu lists the caption";
  EXPECT_EQ(form.Palette->findChild<QAction*>("TfrTestEdit"), nullptr) << "controls only on dialog pages";
  // The inspector shows the page until something is selected, then the memo with its own lines.
  EXPECT_GE(Row(form.Inspector, "Name"), 0);
  // A memo has this line and a page has not, so its absence shows that the inspector is on the
  // page.
  EXPECT_EQ(Row(form.Inspector, "NalogName"), -1);
  form.Select(memo);
  EXPECT_GE(Row(form.Inspector, "NalogName"), 0);
  EXPECT_GE(Row(form.Inspector, "Rotation"), 0);

  // Page index 1 is the dialog page, where the control registered above has to appear.
  form.SetCurrentPage(1);
  QAction* editTool = nullptr;
  for (QAction* a : form.Palette->actions())
    if (a->objectName() == "TfrTestEdit") editTool = a;
  ASSERT_NE(editTool, nullptr);
  EXPECT_EQ(editTool->toolTip(), QString::fromUtf8("Поле ввода"));
  EXPECT_EQ(editTool->text(), QString::fromUtf8("Поле ввода"));
  // The registry is shared by the whole program, so the test takes its control out again.
  frUnRegisterObject("TfrTestEdit");
}

// The engine's standard dialog controls come from a dialog page's palette, and what the designer
// set on them is kept in the template: the look-up combo's data set and fields picked from the
// inspector's choices, a control's SaveUserParam turned off there (on for the others).
TEST_F(DesignerTest, StandardControlsArePlacedFromThePaletteAndKeptInTheTemplate) {
  TfrReport report;
  report.AddPage(PageType::Dialog);
  auto goods = test::MakeTable({{"ID", data::FieldType::Integer}, {"NAME", data::FieldType::String, 20}}, {});
  data::DataSource goodsSource(goods.get());
  test::AddDataSet(report, "Data", "Goods", &goodsSource);
  TfrDesignerForm form(report);
  form.show();
  // Each control is placed 40 lower than the one before, from 8 to 248, so that a click does not
  // land on the control just placed.
  int y = 8;
  for (const char* className : {"TfrMemoControl", "TfrCheckBoxControl", "TfrRadioButtonControl", "TfrListBoxControl",
                                "TfrComboBoxControl", "TfrDateEditControl", "TfrDBLookupControl"}) {
    QAction* tool = nullptr;
    for (QAction* a : form.Palette->actions())
      if (a->objectName() == className) tool = a;
    ASSERT_NE(tool, nullptr) << className;
    EXPECT_NE(tool->toolTip(), className) << "a hint of its own";
    // A palette tool works in two steps: triggering it arms the tool, and the click on the canvas
    // places the object.
    tool->trigger();
    QTest::mouseClick(Canvas(form), Qt::LeftButton, Qt::NoModifier, QPoint(8, y));
    y += 40;
  }
  ASSERT_EQ(report.Pages[0]->Objects.size(), 7u);

  // The inspector offers the report's data sets, then the chosen one's fields.
  TfrView* lookup = report.FindObject("DBLookupComboBox1");
  ASSERT_NE(lookup, nullptr);
  form.Select(lookup);
  // Picks an entry as a user would: opens the list, goes to its first line, steps down to the
  // choice and confirms. "NAME" in {"ID", "NAME"} has index 1, so it takes one Key_Down.
  auto choose = [&](const char* property, const char* choice, const QStringList& offered) {
    auto* box = qobject_cast<QComboBox*>(form.Inspector->cellWidget(Row(form.Inspector, property), 1));
    ASSERT_NE(box, nullptr) << property;
    box->showPopup();
    // The entries are read only after the popup was opened.
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, offered) << property;
    QTest::keyClick(box->view(), Qt::Key_Home);
    for (int i = 0; i < items.indexOf(choice); ++i) QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
  };
  // The data set has to be chosen first, because the two field lists below are made from its
  // fields.
  choose("ListSource", "Goods", {"Goods"});
  choose("KeyField", "ID", {"ID", "NAME"});
  choose("ListField", "NAME", {"ID", "NAME"});
  form.Select(report.FindObject("ComboBox1"));
  // A yes/no property is a check box in the cell, so it is read and set by its check state, not by
  // its text.
  QTableWidgetItem* keep = form.Inspector->item(Row(form.Inspector, "SaveUserParam"), 1);
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->checkState(), Qt::Checked) << "on for a new control";
  keep->setCheckState(Qt::Unchecked);

  const Value march(data::Date{base::julianFromYmd(2026, 3, 1)});
  // One table serves twice: the values are set on the objects here and compared with those of the
  // loaded report below. It mixes texts of several lines, flags and a date, so each kind of value
  // makes the trip through the stream.
  const struct {
    const char *object, *property;
    Value value;
  } settings[] = {{"Memo1", "Text", Value(cp("первая\r\nвторая"))},
                  {"CheckBox1", "Caption", Value(cp("Оплачено"))},
                  {"CheckBox1", "Checked", Value(true)},
                  {"RadioButton1", "Checked", Value(true)},
                  {"ListBox1", "Items", Value(std::string("a\r\nb"))},
                  {"ComboBox1", "Items", Value(std::string("x\r\ny\r\nz"))},
                  {"ComboBox1", "StoreIndex", Value(true)},
                  {"DateEdit1", "Date", march}};
  for (const auto& s : settings) {
    TfrView* object = report.FindObject(s.object);
    ASSERT_NE(object, nullptr) << s.object;
    EXPECT_TRUE(object->SetProp(s.property, s.value)) << s.object << "." << s.property;
  }
  TfrReport loaded;
  // The loaded report is a separate one, so its values can only have come from the saved string.
  loaded.LoadFromString(report.SaveToString());
  for (const auto& s : settings) {
    TfrView* object = loaded.FindObject(s.object);
    ASSERT_NE(object, nullptr) << s.object;
    EXPECT_EQ(object->GetProp(s.property), s.value) << s.object << "." << s.property;
  }
  for (const auto& [property, value] : {std::pair{"ListSource", "Goods"}, {"KeyField", "ID"}, {"ListField", "NAME"}})
    EXPECT_EQ(loaded.FindObject("DBLookupComboBox1")->GetProp(property), Value(std::string(value))) << property;
  // The expected value is true for each name but "ComboBox1", the one control whose box was
  // unticked above.
  for (const char* name : {"Memo1", "CheckBox1", "ListBox1", "ComboBox1", "DBLookupComboBox1"})
    EXPECT_EQ(loaded.FindObject(name)->GetProp("SaveUserParam"), Value(std::string(name) != "ComboBox1")) << name;
}

TEST_F(DesignerTest, AnObjectIsPlacedMovedAndSizedOnTheGridAndEditedThroughTheInspector) {
  TfrReport report;
  report.AddPage();
  TfrDesignerForm form(report);
  form.show();
  // Opening the designer alone must not mark the report as changed.
  EXPECT_FALSE(form.Modified());
  TfrDesignPage* canvas = Canvas(form);

  form.Palette->findChild<QAction*>("Memo")->trigger();
  // The grid step is 4, so 41 goes down to 40 and 43 goes up to 44.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(41, 43));
  ASSERT_EQ(report.Pages[0]->Objects.size(), 1u);
  // This reference stays valid only while the object is on the page, which it leaves at the end of
  // the test.
  TfrView& memo = *report.Pages[0]->Objects[0];
  EXPECT_EQ(memo.Name, "Memo1");
  EXPECT_EQ(QPoint(memo.x, memo.y), QPoint(40, 44)) << "snapped to the grid";
  EXPECT_TRUE(form.Modified());
  EXPECT_TRUE(form.windowTitle().endsWith(" *"));
  EXPECT_EQ(form.Selection(), std::vector<TfrView*>{&memo});

  // Drag by (9, 5): the object follows in grid steps.
  Mouse(canvas, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseMove, QPoint(59, 55), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseButtonRelease, QPoint(59, 55), Qt::NoButton);
  // The offset (9, 5) comes down to (8, 4), two grid steps and one, so (40, 44) becomes (48, 48).
  EXPECT_EQ(QPoint(memo.x, memo.y), QPoint(48, 48));
  // The bottom-right handle sizes it.
  const QPoint corner(memo.x + memo.dx, memo.y + memo.dy);
  // Taken after the drag, so that the handle is looked for where the object now is.
  const QSize size(memo.dx, memo.dy);
  Mouse(canvas, QEvent::MouseButtonPress, corner, Qt::LeftButton);
  Mouse(canvas, QEvent::MouseMove, corner + QPoint(16, 8), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseButtonRelease, corner + QPoint(16, 8), Qt::NoButton);
  // 16 and 8 are multiples of the grid step, so the size grows by exactly the distance dragged.
  EXPECT_EQ(QSize(memo.dx, memo.dy), size + QSize(16, 8));
  // Keys: arrows move by the grid, Shift sizes.
  QTest::keyClick(&form, Qt::Key_Right);
  // One grid step from 48.
  EXPECT_EQ(memo.x, 52);

  // Inspector: the value typed becomes the property; a refused name shows the old one again.
  const int left = Row(form.Inspector, "Left");
  // Setting the cell's text stands for a user who typed it: the inspector reacts to the change of
  // the item.
  form.Inspector->item(left, 1)->setText("100");
  EXPECT_EQ(memo.x, 100);
  const int name = Row(form.Inspector, "Name");
  form.Inspector->item(name, 1)->setText("");
  EXPECT_EQ(memo.Name, "Memo1");
  EXPECT_EQ(form.Inspector->item(name, 1)->text(), "Memo1");
  // Exactly one box: the edit of "Left" before it raised none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], cp("Свойство Name должно быть указано!"));

  // A click on empty paper clears the selection; Delete removes the selected.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(600, 900));
  EXPECT_TRUE(form.Selection().empty());
  // The click on empty paper has just cleared the selection, and Delete works on what is selected.
  form.Select(&memo);
  QTest::keyClick(&form, Qt::Key_Delete);
  EXPECT_TRUE(report.Pages[0]->Objects.empty());
}

// Seen in the running program: the band tool always made a master data band and its kind could not
// be changed, so a report title or a page footer could not be designed.
TEST_F(DesignerTest, TheBandToolAsksForTheKindAndTheInspectorChangesIt) {
  TfrReport report;
  report.AddPage();
  TfrDesignerForm form(report);
  form.show();
  TfrDesignPage* canvas = Canvas(form);
  QStringList offered;
  // Each case answers the kind dialog once; `made` is the type the new band must have, or nothing
  // when the dialog is cancelled.
  const struct {
    const char* choice;  // nullptr: cancelled
    std::optional<BandType> made;
  } cases[] = {{"Заголовок отчета", BandType::ReportTitle},
               {"Подвал страницы", BandType::PageFooter},
               {"Заголовок группы", BandType::GroupHeader},
               {nullptr, std::nullopt}};
  // Clicks go 60 lower each time, at 60, 120, 180 and 240, to give each band a place of its own.
  int y = 0;
  for (const auto& c : cases) {
    const size_t before = report.Pages[0]->Objects.size();
    // The handler is set anew in each pass because it refers to that pass's `c`.
    onModal = [&](QDialog& d) {
      auto* list = d.findChild<QListWidget*>("BandTypes");
      if (!list) return int(QDialog::Rejected);
      // The list is read before the cancel is decided, so the count of offered kinds is checked
      // for the cancelled case too.
      offered.clear();
      for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
      if (!c.choice) return int(QDialog::Rejected);
      list->setCurrentItem(list->findItems(QString::fromUtf8(c.choice), Qt::MatchExactly).value(0));
      return int(QDialog::Accepted);
    };
    form.Palette->findChild<QAction*>("Band")->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, y += 60));
    EXPECT_EQ(offered.size(), 12) << offered.join(",").toStdString();
    // A cancelled dialog must leave the page without a new object.
    ASSERT_EQ(report.Pages[0]->Objects.size(), before + (c.made ? 1 : 0)) << (c.choice ? c.choice : "cancel");
    if (!c.made) continue;
    auto* band = dynamic_cast<TfrBandView*>(report.Pages[0]->Objects.back().get());
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Type, *c.made) << c.choice;
  }
  EXPECT_TRUE(offered.contains(QString::fromUtf8("Данные 1 уровня")));

  // The inspector takes another kind by its number and refuses a number that is no kind.
  auto* band = static_cast<TfrBandView*>(report.Pages[0]->Objects.front().get());
  form.Select(band);
  const int row = Row(form.Inspector, "BandType");
  ASSERT_GE(row, 0);
  ASSERT_TRUE(form.Inspector->item(row, 1)->flags() & Qt::ItemIsEditable);
  // Kinds are typed as numbers: 1 is ReportSummary.
  form.Inspector->item(row, 1)->setText("1");
  EXPECT_EQ(band->Type, BandType::ReportSummary);
  // 12 names no kind: the band keeps its type, the cell goes back to "1" and one box tells why.
  form.Inspector->item(row, 1)->setText("12");
  EXPECT_EQ(band->Type, BandType::ReportSummary);
  EXPECT_EQ(form.Inspector->item(row, 1)->text(), "1");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], cp("Недопустимый тип бэнда: 12"));
}

TEST_F(DesignerTest, ThePaperFollowsAPageSizeEditedInTheInspector) {
  TfrReport report;
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  // The start size differs from the one typed below in both directions, so both edits are visible.
  dialog->Width = 400, dialog->Height = 300;
  TfrDesignerForm form(report);
  form.show();
  form.Inspector->item(Row(form.Inspector, "Width"), 1)->setText("700");
  form.Inspector->item(Row(form.Inspector, "Height"), 1)->setText("500");
  EXPECT_EQ(QSize(dialog->Width, dialog->Height), QSize(700, 500));
  // The canvas is looked at without selecting the page again, so it must have followed the edit
  // itself. One unit of a dialog page is one pixel here.
  EXPECT_EQ(Canvas(form)->size(), QSize(700, 500)) << "objects can be placed on all of the page";
}

TEST_F(DesignerTest, ANamePropertyOffersItsChoicesAndTakesATypedName) {
  TfrReport report;
  // The choices come straight from this list; no data set has to exist for them.
  report.Dictionary.BandDataSources = {"Orders", "Goods"};
  TfrBandView* band = report.AddPage()->AddBand(BandType::MasterData, "MasterData1", 40, 20);
  TfrDesignerForm form(report);
  form.show();
  form.Select(band);
  auto* box = qobject_cast<QComboBox*>(form.Inspector->cellWidget(Row(form.Inspector, "DataSet"), 1));
  ASSERT_NE(box, nullptr);
  box->showPopup();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(1), "Goods");
  // The End key goes to the last entry, "Goods".
  QTest::keyClick(box->view(), Qt::Key_End);
  QTest::keyClick(box->view(), Qt::Key_Return);
  EXPECT_EQ(band->DataSet, "Goods");
  EXPECT_TRUE(form.Modified());
  // Selecting the old text first makes the typed name replace it; otherwise it would be added to
  // "Goods".
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "Other");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  // A name that is not in the list is taken as well.
  EXPECT_EQ(band->DataSet, "Other");
}

TEST_F(DesignerTest, AnEditedMemoSurvivesSaveAndReload) {
  const std::string file = testing::TempDir() + "designed.frf";
  {
    TfrReport report;
    report.AddPage();
    TfrDesignerForm form(report);
    // Stands in for the file dialog: a save gets the path, an open gets the empty string, which
    // counts as cancelled.
    form.ChooseFile = [&](bool save, const std::string&, const std::string&) { return save ? file : std::string(); };
    TfrView* memo = form.InsertObject("Memo", QPoint(20, 20));
    onModal = [](QDialog& d) {
      auto* edit = d.findChild<QPlainTextEdit*>("MemoText");
      // The old text is selected so that the new one replaces it. Its line break must come back as
      // two memo lines after the reload.
      edit->selectAll();
      edit->insertPlainText(QString::fromUtf8("Итого: [SUM]\nвторая"));
      return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form.EditMemo(*memo));
    ASSERT_TRUE(form.FileSaveAs());
    EXPECT_FALSE(form.Modified());
    // Saving under a new name makes that file the current document.
    EXPECT_EQ(form.DocumentName, file);
  }
  // A fresh report and form: what they show can only come from the file.
  TfrReport reloaded;
  TfrDesignerForm form(reloaded);
  ASSERT_TRUE(form.OpenFile(file));
  const TfrView* memo = reloaded.FindObject("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Memo, (std::vector<std::string>{cp("Итого: [SUM]"), cp("вторая")}));
  EXPECT_EQ(QPoint(memo->x, memo->y), QPoint(20, 20));
  EXPECT_FALSE(form.Modified());

  // A file that is no report: its message, no crash, a page to go on with.
  ASSERT_TRUE(base::writeFileAtomic(testing::TempDir() + "broken.frf", "not a report"));
  EXPECT_FALSE(form.OpenFile(testing::TempDir() + "broken.frf"));
  ASSERT_FALSE(boxes.empty());
  // rfind with position 0 tests for a prefix. What follows the line break, the reason, is left
  // open.
  EXPECT_EQ(boxes.back().rfind(cp("Не удалось открыть файл ") + testing::TempDir() + "broken.frf\r\n", 0), 0u);
  // After the failed load at least one page remains to work on.
  EXPECT_GE(form.Tabs->count(), 1);
}

// Seen in the running program: the arrows scrolled the page instead of moving the clicked object,
// because the canvas's scroll area took them.
TEST_F(DesignerTest, KeysGoToTheSelectionFromTheClickedCanvas) {
  TfrReport report;
  TfrMemoView* memo = report.AddPage()->AddMemo("Memo1", 40, 40, 100, 20, "x");
  TfrDesignerForm form(report);
  form.show();
  // The point (60, 50) lies inside the memo, which covers 40 to 140 by 40 to 60. The click selects
  // it and also moves the keyboard focus.
  QTest::mouseClick(Canvas(form), Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
  ASSERT_EQ(form.Selection(), std::vector<TfrView*>{memo});
  // Keys go to the widget that really has the focus. Sent to the form directly, they would pass by
  // the scroll area and the test would prove nothing about it.
  QWidget* focused = form.focusWidget();
  ASSERT_NE(focused, nullptr);
  // The rectangles build on each other. An arrow moves by the grid step of 4, with Ctrl by 1 (44
  // to 43), and with Shift it changes the size instead (height 20 to 16).
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QRect after;
  } steps[] = {
      {Qt::Key_Right, Qt::NoModifier, {44, 40, 100, 20}},
      {Qt::Key_Down, Qt::NoModifier, {44, 44, 100, 20}},
      {Qt::Key_Left, Qt::ControlModifier, {43, 44, 100, 20}},
      {Qt::Key_Up, Qt::ShiftModifier, {43, 44, 100, 16}},
  };
  for (const auto& step : steps) {
    QTest::keyClick(focused, step.key, step.modifiers);
    EXPECT_EQ(QRect(memo->x, memo->y, memo->dx, memo->dy), step.after) << step.key;
  }
  QTest::keyClick(focused, Qt::Key_Delete);
  EXPECT_TRUE(report.Pages[0]->Objects.empty());
}

// Seen in the running program: closing the designer dropped unsaved changes without a word.
TEST_F(DesignerTest, ClosingAChangedReportAsksToSaveIt) {
  const std::string file = testing::TempDir() + "closing.frf";
  // Cancel keeps the window open, No closes it without writing, Yes writes the file and closes.
  const struct {
    int answer;
    bool closed, saved;
  } cases[] = {
      {ui::mrCancel, false, false},
      {ui::mrNo, true, false},
      {ui::mrYes, true, true},
  };
  for (const auto& c : cases) {
    // A file left by an earlier case or run would make the check for its existence worthless.
    std::filesystem::remove(file);
    TfrReport report;
    report.AddPage();
    TfrDesignerForm form(report);
    // With a document name set, saving goes to that file and need not ask for one.
    form.DocumentName = file;
    form.show();
    EXPECT_TRUE(form.close()) << "nothing changed, nothing asked";
    EXPECT_TRUE(boxes.empty());
    // The first close hid the window, so it is shown again before the report is changed.
    form.show();
    form.InsertObject("Memo", QPoint(20, 20));
    answers = {c.answer};
    boxes.clear();
    EXPECT_EQ(form.close(), c.closed) << c.answer;
    EXPECT_EQ(boxes, std::vector<std::string>{cp("Сохранить изменения?")});
    EXPECT_EQ(std::filesystem::exists(file), c.saved) << c.answer;
    // Only a save clears the mark: after No the window is closed but the report still counts as
    // changed.
    EXPECT_EQ(form.Modified(), !c.saved) << c.answer;
    boxes.clear();
  }
  // Without the save permission there is nothing to offer.
  TfrReport report;
  report.AddPage();
  TfrDesigner designer;
  // Print only, without dpSave.
  designer.Permissions = dpPrint;
  TfrDesignerForm form(report, &designer);
  form.show();
  form.InsertObject("Memo", QPoint(20, 20));
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(boxes.empty());
}

// Seen in the running program: Ctrl+N and Open replaced a changed report without a word.
TEST_F(DesignerTest, NewAndOpenAskBeforeReplacingAChangedReport) {
  // `saved` is the changed report's own file; `other` is the one that Open reads.
  const std::string saved = testing::TempDir() + "replaced.frf", other = testing::TempDir() + "other.frf";
  {
    // The other report has one page without objects. An empty object list therefore tells that the
    // changed report, which holds a memo, was replaced.
    TfrReport empty;
    empty.AddPage();
    ASSERT_TRUE(base::writeFileAtomic(other, empty.SaveToString()));
  }
  // Where saving and loading go: to files, to a store through the designer's handlers, or to a
  // store whose save handler reports failure.
  enum Via { kFile, kStore, kStoreRefuses };
  // Cancel replaces nothing, No replaces without saving, and Yes saves first. When the store
  // refuses the save, the changed report must stay although the answer was Yes.
  const struct {
    const char* command;
    Via via;
    int answer;
    bool replaced, saved;
  } cases[] = {
      {"FileNew", kFile, ui::mrCancel, false, false},    {"FileNew", kFile, ui::mrNo, true, false},
      {"FileNew", kFile, ui::mrYes, true, true},         {"FileOpen", kFile, ui::mrCancel, false, false},
      {"FileOpen", kFile, ui::mrNo, true, false},        {"FileOpen", kFile, ui::mrYes, true, true},
      {"FileOpen", kStore, ui::mrYes, true, true},       {"FileNew", kStore, ui::mrYes, true, true},
      {"FileOpen", kStore, ui::mrCancel, false, false},  {"FileOpen", kStoreRefuses, ui::mrYes, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " via " + std::to_string(c.via) + " answered " + std::to_string(c.answer));
    std::filesystem::remove(saved);
    TfrDesigner designer;
    int storeSaves = 0, storeLoads = 0;
    if (c.via != kFile) {
      // The comma operator counts the call and then returns the outcome, so refused saves are
      // counted as well.
      designer.OnSaveReport = [&](TfrDesignerForm&, bool) { return ++storeSaves, c.via == kStore; };
      // Loads the same thing the file holds, a page without objects, so one check serves both
      // ways.
      designer.OnLoadReport = [&](TfrDesignerForm& form) {
        form.Report().Clear();
        form.Report().AddPage();
        return ++storeLoads, true;
      };
    }
    TfrReport report;
    report.AddPage();
    TfrDesignerForm form(report, &designer);
    // Yes therefore saves here without calling ChooseFile, which always answers with the other
    // file.
    form.DocumentName = saved;
    form.ChooseFile = [&](bool, const std::string&, const std::string&) { return other; };
    form.show();
    form.InsertObject("Memo", QPoint(20, 20));
    ASSERT_TRUE(form.Modified());
    answers = {c.answer};
    boxes.clear();
    // The command is looked for in the file menu first and then anywhere in the window.
    QAction* command = form.FileMenu->findChild<QAction*>(c.command);
    if (!command) command = form.findChild<QAction*>(c.command);
    ASSERT_NE(command, nullptr);
    command->trigger();
    EXPECT_EQ(boxes, std::vector<std::string>{cp("Сохранить изменения?")});
    // Stops the case here if there is no page, as the next line reads the first one.
    ASSERT_FALSE(report.Pages.empty());
    EXPECT_EQ(report.Pages[0]->Objects.empty(), c.replaced) << "the changed report is kept unless replaced";
    EXPECT_EQ(form.Modified(), !c.replaced);
    // A store takes the place of the file: with one, nothing may be written to disk.
    EXPECT_EQ(std::filesystem::exists(saved), c.saved && c.via == kFile);
    // Expects one call for Yes, in the refusing store too, and none for Cancel.
    EXPECT_EQ(storeSaves, c.via != kFile && c.answer == ui::mrYes ? 1 : 0);
    // FileNew does not load, and an Open that was cancelled or whose save failed must not get as
    // far as loading.
    EXPECT_EQ(storeLoads, c.via != kFile && c.replaced && std::string(c.command) == "FileOpen" ? 1 : 0);
  }
  // An unchanged report, or one that may not be saved, is replaced without a question.
  for (uint32_t permissions : {dpSave | dpPrint, uint32_t(dpPrint)}) {
    TfrDesigner designer;
    designer.Permissions = permissions;
    TfrReport report;
    report.AddPage();
    TfrDesignerForm form(report, &designer);
    if (permissions == dpPrint) form.InsertObject("Memo", QPoint(20, 20));
    boxes.clear();
    EXPECT_TRUE(form.FileNew());
    EXPECT_TRUE(boxes.empty());
  }
}

// Seen in the running program: the price-label designer's caption named no file until a change.
TEST_F(DesignerTest, TheDesignerWindowNamesItsFileFromTheStart) {
  TfrReport report;
  report.AddPage();
  QString title;
  // The designer runs as a modal dialog here, so the hook sees its window as the user would at
  // first, before any change.
  onModal = [&](QDialog& d) {
    title = d.windowTitle();
    return int(QDialog::Rejected);
  };
  TfrDesigner designer;
  // The hook rejects the dialog, hence false. Only the name appears in the caption; no such file
  // is made by the test.
  EXPECT_FALSE(designer.DesignReport(report, "/labels/price.frf"));
  EXPECT_EQ(title, QString::fromUtf8("Дизайнер отчетов - /labels/price.frf"));
}

// Seen in the running program: "abc" typed as a font size became 0 without a word.
TEST_F(DesignerTest, ATextThatIsNoNumberLeavesANumberPropertyAsItWas) {
  TfrReport report;
  TfrMemoView* memo = report.AddPage()->AddMemo("Memo1", 40, 40, 100, 20, "x");
  TfrDesignerForm form(report);
  form.show();
  form.Select(memo);
  const int size = Row(form.Inspector, "Font.Size");
  ASSERT_GE(size, 0);
  // The default size is read and not assumed, so the test does not depend on its value.
  const QString before = form.Inspector->item(size, 1)->text();
  form.Inspector->item(size, 1)->setText("abc");
  EXPECT_EQ(form.Inspector->item(size, 1)->text(), before);
  EXPECT_EQ(boxes, std::vector<std::string>{cp("Недопустимое число: abc")});
  // A refused value must leave the report unchanged, the modified mark included.
  EXPECT_FALSE(form.Modified());
  // A proper number in the same cell still works after the refusal.
  form.Inspector->item(size, 1)->setText("12");
  EXPECT_EQ(form.Inspector->item(size, 1)->text(), "12");
  EXPECT_TRUE(form.Modified());
}

// Seen in the running program: a template made in code had its data set without a size, so its
// dialog page looked empty; the inspector kept a memo's old text after the canvas's editor.
TEST_F(DesignerTest, ADataSetWithoutASizeIsShownAndAMemoEditedOnTheCanvasShowsInTheInspector) {
  // The smallest data set object that can be placed: only the class name and the cloning are
  // filled in.
  struct Source : TfrDataSetControl {
    std::string ClassName() const override { return "TestSource"; }
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<Source>(*this); }
  };
  TfrReport report;
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  TfrView* source = dialog->Add(std::make_unique<Source>());
  source->x = 40;
  source->y = 40;
  // With no size of its own no point would be inside the object.
  source->dx = source->dy = 0;
  TfrPage* page = report.AddPage();
  TfrView* memo = page->AddMemo("Title", 20, 20, 200, 20, "old");
  TfrDesignerForm form(report);
  form.show();
  // The point is 20 to the right of and below the corner at (40, 40), so it is hit only if the
  // canvas gives the object a size for display.
  EXPECT_EQ(Canvas(form)->ObjectAt(QPoint(60, 60)), source);
  form.Tabs->setCurrentIndex(1);
  form.Select(memo);
  onModal = [](QDialog& d) {
    auto* edit = d.findChild<QPlainTextEdit*>("MemoText");
    edit->selectAll();
    edit->insertPlainText("new");
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(form.EditMemo(*memo));
  const int row = Row(form.Inspector, "Memo");
  ASSERT_GE(row, 0);
  // The memo stayed selected the whole time, so the line must have been refreshed by the edit and
  // not by a new selection.
  EXPECT_EQ(form.Inspector->item(row, 1)->text(), "new");
}

// Seen in the running program: after Active was ticked the record count, field count and EOF
// showed the closed set's values until the object was selected again.
TEST_F(DesignerTest, OpeningADataSetInTheInspectorShowsWhatFollowsFromIt) {
  TfrReport report;
  auto table = test::MakeTable({{"ID", data::FieldType::Integer}, {"NAME", data::FieldType::String, 20}},
                               {{int64_t(1), std::string("a")}, {int64_t(2), std::string("b")}});
  data::DataSource source(table.get());
  TfrDataSetControl* control = test::AddDataSet(report, "Data", "Goods", &source);
  // Closed before the form opens, so that the inspector starts with the values of a closed set.
  table->Close();
  TfrDesignerForm form(report);
  form.show();
  form.Select(control);
  // Reads a cell as the user sees it: T or F from the check box of a yes/no property, the text of
  // the others, "?" when there is no item in the cell.
  auto shown = [&](const char* property) {
    QTableWidgetItem* cell = form.Inspector->item(Row(form.Inspector, property), 1);
    if (!cell) return QString("?");
    if (std::string_view(property) == "EOF" || std::string_view(property) == "Active")
      return QString(cell->checkState() == Qt::Checked ? "T" : "F");
    return cell->text();
  };
  ASSERT_EQ(shown("Active"), "F");
  EXPECT_EQ(shown("RecordCount"), "0");
  EXPECT_EQ(shown("EOF"), "T");
  // Opened, the set has its two records and stands on the first; closed again, it shows no records
  // and EOF.
  const struct {
    bool open;
    const char *records, *recNo, *eof;
  } steps[] = {{true, "2", "1", "F"}, {false, "0", "0", "T"}};
  for (const auto& step : steps) {
    // Ticking the cell is the only action: the object is not selected again before the other lines
    // are read.
    form.Inspector->item(Row(form.Inspector, "Active"), 1)->setCheckState(step.open ? Qt::Checked : Qt::Unchecked);
    // Makes sure that the tick reached the table; without it the lines below would be compared for
    // the wrong state.
    ASSERT_EQ(table->Active(), step.open);
    EXPECT_EQ(shown("RecordCount"), step.records) << step.open;
    EXPECT_EQ(shown("RecNo"), step.recNo) << step.open;
    EXPECT_EQ(shown("EOF"), step.eof) << step.open;
    // Compared with the property itself, so no fixed number of fields is assumed for the open or
    // the closed set.
    EXPECT_EQ(shown("FieldCount"), QString::number(ToInt64(*control->GetProp("FieldCount")))) << step.open;
  }
}

TEST_F(DesignerTest, CancellingTheMemoEditorAfterAChangeAsks) {
  TfrReport report;
  TfrPage* page = report.AddPage();
  TfrMemoView* memo = page->AddMemo("Memo1", 0, 0, 50, 20, "old");
  TfrDesignerForm form(report);
  int runs = 0;
  // Changes the text and then cancels, which is what makes the editor ask. The counter tells how
  // often the dialog was run.
  onModal = [&](QDialog& d) {
    ++runs;
    d.findChild<QPlainTextEdit*>("MemoText")->insertPlainText("new ");
    return int(QDialog::Rejected);
  };
  struct Case {
    const char* what;
    std::vector<int> answers;
    int runs;
    bool saved;
  };
  // In the first case Cancel brings the editor back, and after its second run No drops the text:
  // two runs, nothing saved. In the second case Yes keeps the text although the dialog itself was
  // cancelled, after one run.
  for (const Case& c : {Case{"cancel keeps the editor, then no", {ui::mrCancel, ui::mrNo}, 2, false},
                        Case{"yes closes it as OK", {ui::mrYes}, 1, true}}) {
    SCOPED_TRACE(c.what);
    runs = 0;
    boxes.clear();
    answers = c.answers;
    // A saved case changes the memo, so the old text is put back for each one.
    memo->Memo = {"old"};
    EXPECT_EQ(form.EditMemo(*memo), c.saved);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(boxes.front(), cp("Сохранить изменения?"));
    // Only a difference from the old text is checked; where the typed words went does not matter.
    EXPECT_EQ(memo->Memo.front() != "old", c.saved);
  }
  // No change, no question.
  boxes.clear();
  onModal = [](QDialog&) { return int(QDialog::Rejected); };
  EXPECT_FALSE(form.EditMemo(*memo));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DesignerTest, SaveAsNeedsThePermissionAndSuggestsACleanName) {
  TfrDesigner designer;
  EXPECT_EQ(TfrDesigner::FirstInstance(), &designer);
  TfrReport report;
  report.AddPage();
  std::vector<std::string> suggested;
  // Print only: saving under another name must be refused.
  designer.Permissions = dpPrint;
  {
    TfrDesignerForm form(report, &designer);
    form.ChooseFile = [&](bool, const std::string& s, const std::string&) {
      suggested.push_back(s);
      return std::string();
    };
    EXPECT_FALSE(form.SaveAsAction->isEnabled());
    EXPECT_FALSE(form.FileSaveAs());
    // The refusal comes before the file is chosen, so the user is never asked for a name in vain.
    EXPECT_TRUE(suggested.empty());
  }
  designer.Permissions = dpSave | dpPrint;
  TfrDesignerForm form(report, &designer);
  form.ChooseFile = [&](bool, const std::string& s, const std::string& filter) {
    // Records the suggested name and then cancels through the empty string, which is why
    // FileSaveAs returns false below even with the permission.
    suggested.push_back(s);
    EXPECT_NE(filter.find("*.fr3"), std::string::npos);
    return std::string();
  };
  // Not a path but a title: its slash and colon become "-", the double quotes become single ones
  // and the question mark a space.
  form.DocumentName = "Acts 1/2: \"final\"?";
  EXPECT_TRUE(form.SaveAsAction->isEnabled());
  EXPECT_FALSE(form.FileSaveAs());
  // Here the slashes lead to a folder and are kept; only the colon in the file's own name is
  // replaced.
  form.DocumentName = "/home/u/reports/a:b.frf";
  EXPECT_FALSE(form.FileSaveAs());
  EXPECT_EQ(suggested, (std::vector<std::string>{"Acts 1-2- 'final' ", "/home/u/reports/a-b.frf"}));
}

TEST_F(DesignerTest, EventsToolsAndDictionaryCleanUp) {
  TfrDesigner designer;
  int newReports = 0;
  designer.OnNewReport = [&](TfrDesignerForm&) { ++newReports; };
  int ran = 0;
  // Registered before the form is made, so that the form finds it when it fills its menu and tool
  // bar.
  frRegisterTool({cp("Объединить ячейки"), "BMP_TOOLMERGESELECTEDOBJECT", [&] { ++ran; }});
  TfrReport report;
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  // A data-set object keeps a band data source in the dictionary; deleting it takes that along.
  struct FakeQuery : TfrMemoView {
    // In C++ this is a plain memo; it is this class name that marks it as a data set object.
    std::string ClassName() const override { return "TzalFRZDAQuery"; }
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<FakeQuery>(*this); }
  };
  TfrView* query = dialog->Add(std::make_unique<FakeQuery>());
  query->Name = "Orders";
  // An entry is made of "DialogForm._" and the object's name. The second one belongs to no object
  // of this test and must survive the deletion.
  report.Dictionary.BandDataSources = {"DialogForm._Orders", "DialogForm._Other"};
  TfrDesignerForm form(report, &designer);
  form.show();

  // The menus the user reads are all Russian, the tools' one too.
  for (QAction* menu : form.MenuBar->actions())
    EXPECT_FALSE(menu->text().contains(QRegularExpression("[A-Za-z]"))) << menu->text().toStdString();
  EXPECT_EQ(form.ToolsMenu->title(), QString::fromUtf8("Сервис"));
  // value(0) gives null for an empty menu, which the next check catches, where an index would fail
  // hard.
  QAction* tool = form.ToolsMenu->actions().value(0);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->text(), QString::fromUtf8("Объединить ячейки"));
  auto* button = qobject_cast<QToolButton*>(form.MainToolBar->widgetForAction(tool));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->size(), QSize(22, 22));
  EXPECT_EQ(button->toolTip(), QString::fromUtf8("Объединить ячейки"));
  // Without its bitmap the button shows a picture of its own, never its squeezed caption.
  EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_FALSE(tool->icon().isNull());
  tool->trigger();
  EXPECT_EQ(ran, 1);

  form.Select(query);
  // Deletion works on the selection; "DialogForm._Orders" has to go along with the object named
  // "Orders".
  form.DeleteSelection();
  EXPECT_EQ(report.Dictionary.BandDataSources, std::vector<std::string>{"DialogForm._Other"});

  // The deletion changed the report, so FileNew asks first; No lets it go on without saving.
  answers = {ui::mrNo};
  form.FileNew();
  EXPECT_EQ(newReports, 1);
  EXPECT_EQ(form.Tabs->count(), 1);
  EXPECT_FALSE(form.Modified());
  // Tools are registered for the whole program, and this one refers to a local counter, so it must
  // not outlive the test.
  frUnRegisterTool(cp("Объединить ячейки"));
}

TEST_F(DesignerTest, UndoAndRedoStepThroughChangesOneDragAtATime) {
  TfrReport report;
  report.AddPage();
  TfrDesignerForm form(report);
  form.show();
  // Nothing has been changed yet.
  EXPECT_FALSE(form.UndoAction->isEnabled());
  form.InsertObject("Memo", QPoint(40, 40));
  TfrDesignPage* canvas = Canvas(form);
  // A drag over several grid steps is one step.
  Mouse(canvas, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton);
  // Five moves of 4 each, from 50 to 70, bring the memo from 40 to 60.
  for (int x = 54; x <= 70; x += 4) Mouse(canvas, QEvent::MouseMove, QPoint(x, 50), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseButtonRelease, QPoint(70, 50), Qt::NoButton);
  ASSERT_EQ(report.FindObject("Memo1")->x, 60);
  // The third change after the insertion and the drag. The memo is looked up by its new name from
  // here on.
  form.Inspector->item(Row(form.Inspector, "Name"), 1)->setText("Total");
  ASSERT_NE(report.FindObject("Total"), nullptr);

  struct Step {
    bool undo;
    const char* name;  // the memo's name afterwards ("" for none)
    int x;
  };
  // Three changes are taken back in reverse: the rename, the whole drag (60 to 40 at once) and the
  // insertion. Then the three are done again in their first order.
  for (const Step& step : {Step{true, "Memo1", 60}, Step{true, "Memo1", 40}, Step{true, "", 0},
                           Step{false, "Memo1", 40}, Step{false, "Memo1", 60}, Step{false, "Total", 60}}) {
    SCOPED_TRACE(std::string(step.undo ? "undo " : "redo ") + step.name);
    ASSERT_TRUE(step.undo ? form.Undo() : form.Redo());
    ASSERT_EQ(report.Pages.size(), 1u);
    // Looked up anew in each step, because undo and redo read the objects back and older pointers
    // no longer count.
    const TfrView* memo = report.Pages[0]->Objects.empty() ? nullptr : report.Pages[0]->Objects[0].get();
    if (!*step.name) {
      EXPECT_EQ(memo, nullptr);
      continue;
    }
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Name, step.name);
    EXPECT_EQ(memo->x, step.x);
  }
  // The refused redo must not touch the state; the three changes are in place again and the report
  // still counts as changed.
  EXPECT_FALSE(form.Redo()) << "nothing left to redo";
  EXPECT_TRUE(form.Modified());

  // The selection outlives an undo (by name), and the canvas works on the objects read back.
  form.Select(report.FindObject("Total"));
  // One grid step, from 60 to 64, as a fresh change to undo.
  QTest::keyClick(&form, Qt::Key_Right);
  ASSERT_EQ(report.FindObject("Total")->x, 64);
  ASSERT_TRUE(form.Undo());
  EXPECT_EQ(report.FindObject("Total")->x, 60);
  // The object found now is the one read back, so the selection must point to it and not to the
  // one it replaced.
  EXPECT_EQ(form.Selection(), std::vector<TfrView*>{report.FindObject("Total")});
  canvas = Canvas(form);
  // Five pixels inside the memo's corner at (60, 40): hitting it shows that the canvas no longer
  // uses the old objects.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(65, 45));
  EXPECT_EQ(form.Selection(), std::vector<TfrView*>{report.FindObject("Total")});

  // A new change after an undo drops what could have been redone; a new report starts afresh.
  EXPECT_TRUE(form.CanRedo());
  // The undone move to 64 is still waiting to be redone; this new change must discard it.
  QTest::keyClick(&form, Qt::Key_Down);
  EXPECT_FALSE(form.CanRedo());
  EXPECT_FALSE(form.RedoAction->isEnabled());
  // The report is changed, so FileNew will ask.
  answers = {ui::mrNo};
  form.FileNew();
  // Steps of the old report must not be applied to the new one.
  EXPECT_FALSE(form.CanUndo());
  EXPECT_FALSE(form.Undo());
}

TEST_F(DesignerTest, CopyCutAndPasteCarryObjectsBetweenPagesOfTheirKind) {
  TfrReport report;
  TfrPage* first = report.AddPage();
  TfrMemoView* memo = first->AddMemo("Total", 8, 8, 100, 20, "[SUM]");
  // A value set on purpose, to see that the paste carries the memo's own properties and not only
  // name, place and text.
  memo->FontSize = 14;
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  // A second report with its own window, to receive what the first one copied.
  TfrReport other;
  other.AddPage();
  TfrDesignerForm form(report);
  TfrDesignerForm otherForm(other);

  form.Select(memo);
  form.CopyAction->trigger();
  // Onto its own page: a new name, moved off the original.
  ASSERT_TRUE(form.Paste());
  ASSERT_EQ(first->Objects.size(), 2u);
  const TfrView& copy = *first->Objects[1];
  // "Total" is taken on this page, so the copy gets a new name of its kind.
  EXPECT_EQ(copy.Name, "Memo1");
  // Moved by 8 both ways from (8, 8), so that it does not hide the original.
  EXPECT_EQ(QPoint(copy.x, copy.y), QPoint(16, 16));
  EXPECT_EQ(copy.Memo, memo->Memo);
  EXPECT_EQ(static_cast<const TfrMemoView&>(copy).FontSize, 14);
  // The pasted object becomes the selection, ready to be moved.
  EXPECT_EQ(form.Selection(), std::vector<TfrView*>{first->Objects[1].get()});
  // A memo does not go onto a dialog page.
  form.SetCurrentPage(report.PageIndex(dialog));
  EXPECT_FALSE(form.Paste());
  EXPECT_TRUE(dialog->Objects.empty());
  // Another designer window reads the clipboard too, names free there are kept.
  ASSERT_TRUE(otherForm.Paste());
  EXPECT_EQ(other.Pages[0]->Objects[0]->Name, "Total");
  // Nothing lies under it in this report, so the place is kept along with the name.
  EXPECT_EQ(QPoint(other.Pages[0]->Objects[0]->x, other.Pages[0]->Objects[0]->y), QPoint(8, 8));

  // Cut takes the objects off the page; pasted back they keep their names.
  form.SetCurrentPage(0);
  // The rectangle covers both memos whole: they start at (8, 8) and (16, 16) and are 100 by 20.
  form.SelectInRect(QRect(0, 0, 200, 60), false);
  ASSERT_EQ(form.Selection().size(), 2u);
  form.CutAction->trigger();
  EXPECT_TRUE(first->Objects.empty());
  ASSERT_TRUE(form.Paste());
  ASSERT_EQ(first->Objects.size(), 2u);
  // Cutting has freed both names, so the paste has no reason to replace them.
  EXPECT_NE(report.FindObject("Total"), nullptr);
  EXPECT_NE(report.FindObject("Memo1"), nullptr);

  // A dialog control goes onto dialog pages only.
  form.SetCurrentPage(report.PageIndex(dialog));
  // The opposite case of the memo above: a control is refused by a report page and taken by a
  // dialog page.
  TfrView* edit = dialog->Add(std::make_unique<TfrEditControl>());
  form.Select(edit);
  form.CopySelection();
  form.SetCurrentPage(0);
  EXPECT_FALSE(form.Paste());
  form.SetCurrentPage(report.PageIndex(dialog));
  ASSERT_TRUE(form.Paste());
  ASSERT_EQ(dialog->Objects.size(), 2u);
  EXPECT_EQ(dialog->Objects[1]->ClassName(), edit->ClassName());

  // Something else on the clipboard pastes nothing.
  QApplication::clipboard()->setText("plain text");
  EXPECT_FALSE(form.Paste());
}

TEST_F(DesignerTest, ARubberBandSelectsWhatItMeets) {
  TfrReport report;
  TfrPage* page = report.AddPage();
  // The band covers 100 to 160 from top to bottom. The first two memos lie within it and the third
  // far below.
  TfrView* band = page->AddBand(BandType::MasterData, "Data", 100, 60);
  TfrView* inside = page->AddMemo("Inside", 20, 110, 40, 20, "a");
  TfrView* across = page->AddMemo("Across", 100, 120, 80, 20, "b");
  TfrView* away = page->AddMemo("Away", 400, 400, 40, 20, "c");
  TfrDesignerForm form(report);
  form.show();
  TfrDesignPage* canvas = Canvas(form);
  // Drags with the keys given and checks the rubber band on the way. The move names no button that
  // changed, only the left one as held.
  auto drag = [&](QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(canvas, Qt::LeftButton, modifiers, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QApplication::sendEvent(canvas, &move);
    // normalized() makes the check hold for a drag in any direction. After the release the band
    // must be gone.
    EXPECT_EQ(canvas->RubberBand(), QRect(from, to).normalized());
    QTest::mouseRelease(canvas, Qt::LeftButton, modifiers, to);
    EXPECT_TRUE(canvas->RubberBand().isNull());
  };
  // Both lists are sorted because the order of the selection is not part of what is tested.
  auto selected = [&](std::vector<TfrView*> views) {
    std::vector<TfrView*> now = form.Selection();
    std::sort(now.begin(), now.end());
    std::sort(views.begin(), views.end());
    return now == views;
  };
  // From inside the (unselected) band: objects met, not the band that holds them.
  drag(QPoint(10, 105), QPoint(120, 125));
  // Neither memo is enclosed: the rectangle ends at y 125, while they reach 130 and 140. Touching
  // them is enough.
  EXPECT_TRUE(selected({inside, across}));
  // A band inside the rectangle whole is taken too; Shift adds to what was selected.
  form.ClearSelection();
  form.Select(away);
  // From 90 to 170 the rectangle encloses the band, 100 to 160. The memo selected before lies at
  // 400, outside, and stays only because of Shift.
  drag(QPoint(0, 90), QPoint(page->Width, 170), Qt::ShiftModifier);
  EXPECT_TRUE(selected({away, band, inside, across}));
  // A click on the band selects it; a click on empty paper clears.
  form.ClearSelection();
  // The point is within the band but beside both memos, so the click falls to the band.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
  EXPECT_TRUE(selected({band}));
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(300, 900));
  EXPECT_TRUE(form.Selection().empty());
  // A selected band still moves when dragged.
  form.Select(band);
  // The press is on a band already selected, so it starts a move and not a rubber band.
  Mouse(canvas, QEvent::MouseButtonPress, QPoint(300, 150), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseMove, QPoint(300, 158), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseButtonRelease, QPoint(300, 158), Qt::NoButton);
  // 100 and the 8 dragged, two grid steps.
  EXPECT_EQ(band->y, 108);
}

TEST_F(DesignerTest, NamesAreCheckedOnlyWhileTheCheckIsOn) {
  TfrReport report;
  TfrPage* page = report.AddPage();
  TfrMemoView* memo = page->AddMemo("Memo1", 0, 0, 10, 10, "");
  page->AddMemo("Total", 0, 20, 10, 10, "");
  // With the check off even a name with a space is taken.
  EXPECT_TRUE(memo->SetProp("Name", std::string("a b")));
  EXPECT_EQ(memo->Name, "a b") << "the inspector's rename is not checked";
  memo->Name = "Memo1";

  // A global switch; TearDown turns it off again, even if a check in this test fails.
  NameCheckEnabled() = true;
  struct Case {
    std::string name;
    std::string kept;  // the name afterwards
    std::string message;
  };
  // A space and the letter Ё are refused. "MEMO1" differs from the object's own name only in case:
  // it gives no message and changes nothing. "total" clashes with "Total" whatever the case. In
  // the last one the line break is dropped, while other Cyrillic letters, digits, "_", "." and "^"
  // are allowed.
  for (const Case& c : {
           Case{"a b", "Memo1", cp("Во время присвоения объекту имени \"a b\", произошла ошибка.\r\nИмя объекта не может содержать символ \" \"!")},
           Case{cp("ЁЛКА"), "Memo1", cp("Во время присвоения объекту имени \"ЁЛКА\", произошла ошибка.\r\nИмя объекта не может содержать символ \"Ё\"!")},
           Case{"MEMO1", "Memo1", ""},
           Case{"total", "Memo1", cp("Имя объекта должно быть уникально!\r\nОбъект с именем \"total\" уже существует.")},
           Case{"", "Memo1", cp("Свойство Name должно быть указано!")},
           Case{cp("Сумма_1.^x\r\n"), cp("Сумма_1.^x"), ""},
       }) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    memo->SetProp("Name", c.name);
    EXPECT_EQ(memo->Name, c.kept);
    EXPECT_EQ(boxes.empty() ? std::string() : boxes.front(), c.message);
    // Put back so that each case starts from the same name.
    memo->Name = "Memo1";
  }
}

// A data source that failed to open has shown its own box and ended the opening with the silent
// abort: the preview adds no box of its own then; any other failure is shown.
TEST_F(DesignerTest, APreparationEndedByTheSilentAbortShowsNoFurtherBox) {
  struct Case {
    std::function<void()> failure;
    std::vector<std::string> shown;
  } cases[] = {
      {[] { throw data::AbortError(); }, {}},
      {[] { throw data::DataError(cp("Нет таблицы")); }, {cp("Нет таблицы")}},
  };
  for (const Case& c : cases) {
    TfrReport report;
    report.AddPage();
    TfrDesignerForm form(report);
    bool previewed = false;
    // Would be called once a prepared report is ready to be shown, which must not happen when the
    // preparation fails.
    form.PreviewShown = [&](TfrReport&) { previewed = true; };
    // The hook throws while the report is being prepared, in place of a data source that cannot be
    // opened.
    SetDataRefreshHook(c.failure);
    boxes.clear();
    form.Preview();
    // The hook is global, so it is taken off before the checks.
    SetDataRefreshHook({});
    EXPECT_EQ(boxes, c.shown);
    EXPECT_FALSE(previewed);
  }
}

TEST(FormatEditor, EveryCategoryButTheFirstOffersAVariable) {
  TfrReport report;
  TfrPage* page = report.AddPage();
  TfrMemoView* memo = page->AddMemo("Sum", 0, 0, 50, 20, "[x]");
  // The second number is the type's row in the list. 3 and the comma are chosen so that their
  // survival through Apply can be seen below.
  memo->Format = MakeFormat(fcNumber, 2, 3, ',');
  TfrFormatEditor editor(*memo);
  editor.Categories->setCurrentRow(0);
  EXPECT_EQ(editor.Types->count(), 1);
  for (int category = 1; category < 5; ++category) {
    editor.Categories->setCurrentRow(category);
    // Row 5, the last of the six, is the variable.
    ASSERT_EQ(editor.Types->count(), 6);
    EXPECT_EQ(editor.Types->item(5)->text(), QString::fromUtf8("Переменная"));
  }
  editor.Categories->setCurrentRow(1);
  editor.Types->setCurrentRow(5);
  // For a variable the format comes from its name, so the name field is open and the text field is
  // locked.
  EXPECT_TRUE(editor.VariableName->isEnabled());
  EXPECT_FALSE(editor.FormatText->isEnabled());
  editor.VariableName->setText("MoneyFormat");
  editor.Apply(*memo);
  // Only the type went from 2 to 5; the 3 and the comma are as they were set.
  EXPECT_EQ(memo->Format, MakeFormat(fcNumber, 5, 3, ','));
  EXPECT_EQ(memo->FormatStr, "MoneyFormat");
  // The engine formats by the variable's text.
  report.Variables["MONEYFORMAT"] = std::string("0.0");
  // The variable's text "0.0" asks for one decimal, so 12.34 prints as 12.3.
  EXPECT_EQ(FormatValue(*memo, 12.34), "12.3");
  EXPECT_EQ(FormatValue(*memo, 0.0), "0.0");
}

TEST(CleanFileName, QuotesWildcardsAndSeparators) {
  EXPECT_EQ(CleanFileName("a\"b*c?d/e:f<g>h\\i|j"), "a'b c d-e-f-g-h-i-j");
  EXPECT_EQ(CleanFileName(""), "");
}

}  // namespace
}  // namespace zorv::report
