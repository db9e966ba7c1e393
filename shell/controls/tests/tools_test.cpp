// The calendar and calculator windows, the edits that open them, and the page control's focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "controlstest.h"
#include "platform/base/dates.h"
#include "platform/data/memdataset.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/CalcEngine.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/fCalculator.h"
#include "shell/controls/fCalendar.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditCalc.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/controls/xbPageControl.h"
#include "shell/core/Z5Settings.h"
#include "shelltest.h"

namespace zorv::testing {
namespace {

// Operators work from left to right, so 2+3*4= is 5*4 = 20. A percent after plus is taken of the
// left operand (200 + 20 = 220), after times it is a plain hundredth (50 * 0.1 = 5). With no
// second operand the first is used again, so 1+= gives 2. A digit after a result or an error
// starts a new number, and a blank clears the entry.
TEST(CalcEngineTest, KeySequences) {
  struct Case {
    const char* keys;
    const char* display;
  } cases[] = {
      {"2+3=", "5"},          {"12.5*2=", "25"},     {"7/2=", "3.5"},        {"1234\b\b", "12"},
      {"5n", "-5"},           {"5nn", "5"},          {"200+10%=", "220"},    {"50*10%=", "5"},
      {"2+3*4=", "20"},       {"9/0=", "\xCE\xF8\xE8\xE1\xEA\xE0"},          {"9/0=3", "3"},
      {"12 ", "0"},           {"..5", "0.5"},        {"1+=", "2"},           {"3=4", "4"},
  };
  // A new engine for each sequence keeps a pending operator or an error from reaching the next
  // case.
  for (const Case& c : cases) {
    CalcEngine e;
    for (const char* k = c.keys; *k; ++k) e.Key(*k);
    EXPECT_EQ(e.Display(), c.display) << c.keys;
  }
  // Pasting ignores blanks around the number and reports text that is no number by returning
  // false.
  CalcEngine e;
  EXPECT_TRUE(e.Paste(" 1234.50 "));
  EXPECT_DOUBLE_EQ(e.Value(), 1234.5);
  EXPECT_FALSE(e.Paste("abc"));
}

// A shell of its own (settings in a temporary folder) with the controls registered.
class ToolsTest : public ShellTest {
protected:
  // Today is fixed at 12 March 2026 so that dates completed from a partial entry do not depend on
  // the day the tests run.
  void SetUp() override {
    ShellTest::SetUp();
    InitColorScheme();
    RegisterClasses();
    xbEdit::Today() = [] { return base::julianFromYmd(2026, 3, 12); };
  }
  // The replaced clock is shared by all edits, so the real one is put back before the next test.
  void TearDown() override {
    xbEdit::Today() = [] { return base::today(); };
    ShellTest::TearDown();
  }
  // Runs `step` once the next modal window is up.
  static void WhenModal(std::function<void(QWidget*)> step) {
    // Call this before the call that opens the window: that call blocks in its own event loop, and
    // the timer fires there. While no modal window is up the step queues itself again. The step
    // has to close the window, or the blocked call does not return.
    QTimer::singleShot(0, [step] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return WhenModal(step);
      step(w);
    });
  }
};

TEST_F(ToolsTest, CalculatorHelpPanelFollowsTheSetting) {
  // The setting is written before the window is built, because the new window is expected to start
  // with the panel hidden.
  WriteRegValue("CalcShowHelp", "0", kRootUser, kKeyShell);
  auto* calc = new TfrmCalculator;
  EXPECT_FALSE(calc->HelpShown());
  // The help panel accounts for 167 of the full 350, which leaves 183 without it.
  EXPECT_EQ(calc->height(), 350 - 167);
  QWidget* keypad = calc->findChild<QWidget*>("keypad");
  calc->show();
  QTest::keyClick(keypad, Qt::Key_PageDown);
  EXPECT_TRUE(calc->HelpShown());
  EXPECT_EQ(calc->height(), 350);
  QTest::keyClick(keypad, Qt::Key_PageUp);
  // The second Page Up finds the panel already hidden. Subtracting its height again would leave
  // 183 - 167 = 16.
  QTest::keyClick(keypad, Qt::Key_PageUp);
  EXPECT_EQ(calc->height(), 350 - 167);  // hidden once, shrunk once
  QTest::keyClick(keypad, Qt::Key_PageDown);
  calc->close();
  // Closing stores the panel's last state, and a shown panel is stored as -1, not 1.
  EXPECT_EQ(ReadRegValue("CalcShowHelp", kRootUser, kKeyShell, ""), "-1");
  delete calc;
  EXPECT_EQ(TfrmCalculator::Current(), nullptr);
}

TEST_F(ToolsTest, CalculatorRegistersAndKeys) {
  TfrmCalculator calc;
  QWidget* keypad = calc.findChild<QWidget*>("keypad");
  calc.show();
  EXPECT_EQ(calc.CurrentRegister(), 0);
  QTest::keyClick(keypad, Qt::Key_Up);
  // The registers form a ring numbered 0 to 7: Up from 0 wraps to 7, and Down from 7 wraps back to
  // 0.
  EXPECT_EQ(calc.CurrentRegister(), 7);
  QTest::keyClick(keypad, Qt::Key_Down);
  EXPECT_EQ(calc.CurrentRegister(), 0);
  QTest::keyClicks(keypad, "12.5");
  // Right copies the display into the current register and Left brings it back. The Space between
  // them clears the display, which proves that the 12.5 read afterwards came from the register.
  QTest::keyClick(keypad, Qt::Key_Right);
  EXPECT_EQ(calc.RegisterValue(0), "12.5");
  QTest::keyClick(keypad, Qt::Key_Space);
  EXPECT_EQ(calc.DisplayText(), "0");
  QTest::keyClick(keypad, Qt::Key_Left);
  EXPECT_DOUBLE_EQ(calc.Value(), 12.5);
  QTest::keyClicks(keypad, "*2");
  // Return without a modifier works as the equals key; with Ctrl, further down, it reads the
  // associated field instead.
  QTest::keyClick(keypad, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(calc.Value(), 25);

  // Ctrl+Enter takes the field's number, thousands blanks removed.
  xbEdit field;
  field.setText("1 234.50");
  calc.SetAssociatedControl(&field);
  QTest::keyClick(keypad, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(calc.Value(), 1234.5);
  // Tab writes the value into an associated control's text.
  QTest::keyClick(keypad, Qt::Key_Space);
  QTest::keyClicks(keypad, "42");
  QTest::keyClick(keypad, Qt::Key_Tab);
  EXPECT_EQ(TextOf(field.text()), "42");
  // The field is declared after the calculator and so is destroyed first; the link is cut while
  // both still exist.
  calc.SetAssociatedControl(nullptr);
}

// Every key of the keypad can be clicked: none lies under the window's Ok button.
TEST_F(ToolsTest, CalculatorKeysAnswerTheMouse) {
  TfrmCalculator calc;
  calc.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&calc));
  QWidget* keypad = calc.findChild<QWidget*>("keypad");
  std::string captions;
  // childAt returns the topmost child at a point, so a key covered even at one of the tested
  // corners would give another widget. Restricting the search to direct children leaves out
  // buttons nested deeper in the keypad.
  for (auto* key : keypad->findChildren<xbButton*>(Qt::FindDirectChildrenOnly)) {
    captions += key->Caption();
    for (QPoint corner : {key->rect().topLeft(), key->rect().bottomRight(), key->rect().center()})
      EXPECT_EQ(calc.childAt(key->mapTo(&calc, corner)), key) << key->Caption();
  }
  // Nineteen captions of one character and one of two make 21, so a missing key or a changed
  // caption shows up here.
  EXPECT_EQ(captions.size(), 21u) << captions;  // the 20 keys, "<-" of two characters
  for (const char* caption : {"7", "+", "2", "="}) {
    auto keys = keypad->findChildren<xbButton*>(Qt::FindDirectChildrenOnly);
    auto key = std::find_if(keys.begin(), keys.end(), [&](xbButton* b) { return b->Caption() == caption; });
    ASSERT_NE(key, keys.end()) << caption;
    QTest::mouseClick(*key, Qt::LeftButton);
  }
  EXPECT_DOUBLE_EQ(calc.Value(), 9);
}

// The value passed in is the calculator's starting number: "+1=" typed over 7 gives 8. Leaving by
// Escape returns false and keeps the caller's variable as it was.
TEST_F(ToolsTest, ModalCalculatorAnswers) {
  double value = 7;
  WhenModal([](QWidget* w) { QTest::keyClick(w->findChild<QWidget*>("keypad"), Qt::Key_Escape); });
  EXPECT_FALSE(ShowCalculatorDialog(value));
  EXPECT_EQ(value, 7);
  WhenModal([](QWidget* w) {
    QTest::keyClicks(w->findChild<QWidget*>("keypad"), "+1=");
    static_cast<QDialog*>(w)->accept();
  });
  EXPECT_TRUE(ShowCalculatorDialog(value));
  EXPECT_EQ(value, 8);
}

// Integer fields round halves to even, so 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2, while
// a currency field keeps 2.5.
TEST_F(ToolsTest, CalculatorEditRoundsIntoIntegerFieldsOnly) {
  data::MemDataSet table;
  table.GetFieldDefs().Add("QTY", data::FieldType::Integer);
  table.GetFieldDefs().Add("PRICE", data::FieldType::Currency);
  table.GetFieldDefs().Add("COUNTED", data::FieldType::LargeInt);
  table.Open();
  table.AppendRecord({int64_t(0), 0.0, int64_t(7)});
  table.First();
  TDataSource source;
  source.SetDataSet(&table);
  xbLabelEditCalc edit;
  EXPECT_EQ(TextOf(edit.Edit()->text()), "0");
  EXPECT_FALSE(edit.VisibleButton());
  // The button stays hidden even when it is asked for.
  edit.SetVisibleButton(true);
  EXPECT_FALSE(edit.VisibleButton());
  edit.SetDataSource(&source);
  struct Case {
    const char* field;
    double value;
    double stored;
    // The cases share one record, so their order matters: COUNTED starts at 7, and both refused
    // values must leave that 7 before 1e15 is stored. A 64-bit integer ends near 9.22e18, which
    // puts 1e30 and -1e19 outside it and 1e15 well inside.
    bool refused;
  } cases[] = {{"QTY", 2.5, 2, false},     {"QTY", 3.5, 4, false},      {"QTY", -2.5, -2, false},
               {"PRICE", 2.5, 2.5, false}, {"COUNTED", 1e30, 7, true}, {"COUNTED", -1e19, 7, true},
               {"COUNTED", 1e15, 1e15, false}};
  for (const Case& c : cases) {
    // The same edit is bound to another field for each case, by property name as a form file would
    // do it.
    ui::setPropertyText(edit, "DataField", c.field);
    // A result beyond every integer (the calculator's overflow) is refused, never stored wrapped.
    if (c.refused) EXPECT_ANY_THROW(edit.TakeValue(c.value)) << c.field << " " << c.value;
    else edit.TakeValue(c.value);
    EXPECT_DOUBLE_EQ(table.FieldByName(c.field).AsFloat(), c.stored) << c.field << " " << c.value;
  }
}

// A set of one field and one record, and its data source.
struct OneRecord {
  data::MemDataSet table;
  TDataSource source;
  // The field is defined before the table opens, and the record is made current before the source
  // is connected, so an edit bound later finds a value at once. The source is declared after the
  // table and is therefore destroyed before it.
  OneRecord(const char* field, data::FieldType type, data::Value value) {
    table.GetFieldDefs().Add(field, type);
    table.Open();
    table.AppendRecord({std::move(value)});
    table.First();
    source.SetDataSet(&table);
  }
};

// Shows the calculator edit's window and opens the calculator by the edit's click key F2.
TfrmCalculator* OpenCalculator(QWidget& window, xbLabelEditCalc* edit) {
  // Key presses reach the edit only in an active window with focus. This is a plain expectation
  // because gtest's fatal assertions need a function returning void; callers check the returned
  // pointer, which is null when no calculator opened.
  EXPECT_TRUE(ShowActive(window));
  edit->Edit()->setFocus();
  QTest::keyClick(edit->Edit(), Qt::Key_F2);
  return TfrmCalculator::Current();
}

TEST_F(ToolsTest, CalculatorEditOpensTheCalculatorAndTakesItsValueOnOk) {
  QWidget window;
  auto* edit = new xbLabelEditCalc(nullptr);
  edit->setParent(&window);
  EventLog log;
  edit->setName("edCalc");
  edit->OnSelect = log.Handler();
  TfrmCalculator* calc = OpenCalculator(window, edit);
  ASSERT_NE(calc, nullptr);
  // The calculator is linked to the whole labelled edit, not to the inner edit that received F2.
  EXPECT_EQ(calc->AssociatedControl(), edit);
  calc->PressKey('4');
  calc->PressKey('2');
  // Ok hands the value over, fires OnSelect once and cuts the link. The window object survives
  // being accepted, so the test deletes it.
  calc->accept();
  EXPECT_EQ(TextOf(edit->Edit()->text()), "42");
  EXPECT_EQ(log.Take(), "edCalc;");
  EXPECT_EQ(calc->AssociatedControl(), nullptr);
  delete calc;
}

// A read-only field (a posted document's sum) opens no calculator and takes no value from one.
TEST_F(ToolsTest, ReadOnlyCalculatorEditTakesNoValue) {
  OneRecord record("SUMMA", data::FieldType::Float, 12.5);
  data::MemDataSet& table = record.table;
  QWidget window;
  auto* edit = new xbLabelEditCalc(nullptr);
  edit->setParent(&window);
  edit->setName("edCalc");
  edit->SetDataSource(&record.source);
  ui::setPropertyText(*edit, "DataField", "SUMMA");
  EventLog log;
  edit->OnSelect = log.Handler();
  // Read-only is set on the inner edit, and the labelled edit has to respect it on each of the
  // three ways in: the F2 key, the button and a direct TakeValue.
  edit->Edit()->SetReadOnly(true);
  EXPECT_EQ(OpenCalculator(window, edit), nullptr);
  bool cancel = false;
  edit->DoButtonClick(cancel);
  EXPECT_EQ(TfrmCalculator::Current(), nullptr);
  edit->TakeValue(99);
  EXPECT_DOUBLE_EQ(table.FieldByName("SUMMA").AsFloat(), 12.5);
  // Browse shows that the data set was not even put into editing, which an unchanged value alone
  // would not prove.
  EXPECT_EQ(table.State(), data::DataSetState::Browse);
  EXPECT_EQ(log.Take(), "");
}

// A division by zero or an overflow shows an error and no value: neither Tab nor Ok puts a 0 in
// place of the field's value, and the scripts' modal call answers "not chosen".
TEST_F(ToolsTest, ACalculatorErrorHandsNoValueToTheField) {
  // Each key sequence is tried with Tab and with Ok. The 5/4= rows show that both ways do deliver
  // a value, so the unchanged 7 and the silent OnSelect in the 5/0= rows come from the error.
  struct Case {
    const char* keys;
    bool tab;
    const char* text;
    const char* fired;
  } cases[] = {
      {"5/0=", true, "7", ""},       {"5/0=", false, "7", ""},
      {"5/4=", true, "1.25", "edCalc;"}, {"5/4=", false, "1.25", "edCalc;"},
  };
  for (const Case& c : cases) {
    QWidget window;
    auto* edit = new xbLabelEditCalc(nullptr);
    edit->setParent(&window);
    edit->setName("edCalc");
    edit->SetText("7");
    EventLog log;
    edit->OnSelect = log.Handler();
    TfrmCalculator* calc = OpenCalculator(window, edit);
    ASSERT_NE(calc, nullptr);
    QWidget* keypad = calc->findChild<QWidget*>("keypad");
    QTest::keyClicks(keypad, c.keys);
    if (c.tab) QTest::keyClick(keypad, Qt::Key_Tab);
    else calc->accept();
    EXPECT_EQ(TextOf(edit->Edit()->text()), c.text) << c.keys << (c.tab ? " Tab" : " Ok");
    EXPECT_EQ(log.Take(), c.fired) << c.keys << (c.tab ? " Tab" : " Ok");
    delete calc;
  }
  double value = 7;
  WhenModal([](QWidget* w) {
    QTest::keyClicks(w->findChild<QWidget*>("keypad"), "5/0=");
    // Even an accepted window answers false while it shows an error, so the caller keeps its 7.
    static_cast<QDialog*>(w)->accept();
  });
  EXPECT_FALSE(ShowCalculatorDialog(value));
  EXPECT_EQ(value, 7);
}

// Page keys move by a month, or by a year with Ctrl, and a day missing from the target month
// becomes its last day: 31 January goes to 28 February, 29 February 2024 to 28 February 2023.
// Arrows move by a day or a week across month and year ends, and Alt+Left moves nothing.
TEST_F(ToolsTest, CalendarKeysMoveTheDate) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QDate from, to;
  } cases[] = {
      {Qt::Key_PageUp, Qt::NoModifier, QDate(2026, 1, 15), QDate(2025, 12, 15)},
      {Qt::Key_PageDown, Qt::NoModifier, QDate(2026, 1, 31), QDate(2026, 2, 28)},
      {Qt::Key_PageUp, Qt::ControlModifier, QDate(2024, 2, 29), QDate(2023, 2, 28)},
      {Qt::Key_PageDown, Qt::ControlModifier, QDate(2025, 12, 31), QDate(2026, 12, 31)},
      {Qt::Key_Right, Qt::NoModifier, QDate(2025, 12, 31), QDate(2026, 1, 1)},
      {Qt::Key_Left, Qt::NoModifier, QDate(2026, 3, 1), QDate(2026, 2, 28)},
      {Qt::Key_Down, Qt::NoModifier, QDate(2026, 12, 28), QDate(2027, 1, 4)},
      {Qt::Key_Up, Qt::NoModifier, QDate(2026, 1, 3), QDate(2025, 12, 27)},
      {Qt::Key_Left, Qt::AltModifier, QDate(2026, 3, 1), QDate(2026, 3, 1)},
  };
  TfrmCalendar window;
  window.show();
  // The keys are sent to the calendar's inner table, where the view handles them, not to the
  // window.
  QWidget* view = window.Calendar()->findChild<QTableView*>();
  for (const Case& c : cases) {
    window.SetDate(c.from);
    QTest::keyClick(view, c.key, c.mods);
    EXPECT_EQ(window.Date(), c.to) << c.key << " from " << c.from.toString().toStdString();
  }
}

// Other keys do nothing: digits typed into the calendar choose no date (Qt's inline date editor
// would take them, and a text that is no date as 25 November 4714 BC), and no date outside the
// years a date field holds is taken.
TEST_F(ToolsTest, CalendarTakesNoTypedDateAndNoneOutsideTheFieldsYears) {
  TfrmCalendar window;
  window.SetDate(QDate(2026, 3, 12));
  window.show();
  QWidget* view = window.Calendar()->findChild<QTableView*>();
  QTest::keyClicks(view, "31/02/2026");
  QTest::qWait(2000);  // Qt's inline editor takes what was typed after 1.5 s without a key
  EXPECT_EQ(window.Date(), QDate(2026, 3, 12));
  // Return still accepts the window after the ignored typing, with the date it had before.
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_EQ(window.Date(), QDate(2026, 3, 12));
  // One date lies before year 1 and one after 9999. The checks fix the permitted range, not which
  // date the window falls back to.
  for (QDate far : {QDate(-4714, 11, 25), QDate(10000, 1, 1)}) {
    window.SetDate(far);
    EXPECT_GE(window.Date().year(), 1);
    EXPECT_LE(window.Date().year(), 9999);
  }
}

TEST_F(ToolsTest, CalendarDialogAnswers) {
  QDate date(2026, 3, 12);
  // The move to the 13th is dropped by Escape. The second dialog therefore starts from the 12th
  // again, and one step to the right with Return gives the 13th, not the 14th.
  WhenModal([](QWidget* w) {
    QWidget* view = static_cast<TfrmCalendar*>(w)->Calendar()->findChild<QTableView*>();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowCalendarDialog(date));
  EXPECT_EQ(date, QDate(2026, 3, 12));
  WhenModal([](QWidget* w) {
    QWidget* view = static_cast<TfrmCalendar*>(w)->Calendar()->findChild<QTableView*>();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
  });
  EXPECT_TRUE(ShowCalendarDialog(date));
  EXPECT_EQ(date, QDate(2026, 3, 13));
  EXPECT_EQ(TfrmCalendar::Current(), nullptr);
}

// Row 0 of the inner table holds the weekday names and row 3 holds days.
TEST_F(ToolsTest, CalendarDoubleClickCountsOnlyOnADay) {
  TfrmCalendar window;
  window.SetDate(QDate(2026, 3, 12));
  window.show();
  auto* view = window.Calendar()->findChild<QTableView*>();
  // The header row: nothing happens.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 3)).center());
  EXPECT_EQ(window.result(), 0);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(3, 3)).center());
  // The day under the cell is read back, not written into the test, so the check does not depend
  // on which weekday starts the row.
  QDate picked = window.Date();
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(3, 3)).center());
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_EQ(window.Date(), picked);
}

TEST_F(ToolsTest, DateEditTakesTheChosenDayOrFiresCancel) {
  OneRecord record("DOCDATE", data::FieldType::Date, data::Value());
  data::MemDataSet& table = record.table;
  TDataSource& source = record.source;
  QWidget window;
  auto* edit = new xbLabelEditCalend(nullptr);
  edit->setParent(&window);
  edit->setName("edDate");
  EventLog log;
  edit->OnSelect = log.Handler();
  edit->OnCancel = log.Handler();
  EXPECT_EQ(edit->Edit()->EditMask(), "!99/99/0000;1; ");
  ASSERT_TRUE(ShowActive(window));

  // Without a field: the text, in the short date format.
  edit->Edit()->setText("5");
  // The missing month and year come from the fixed today, so "5" means 5 March 2026.
  EXPECT_EQ(edit->StartDate(), QDate(2026, 3, 5));
  // Accepting without a move still writes the start date, which turns the short entry into a full
  // date.
  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  bool cancel = false;
  edit->DoButtonClick(cancel);
  EXPECT_EQ(TextOf(edit->Edit()->text()), "05/03/2026");
  EXPECT_EQ(log.Take(), "edDate;");

  edit->SetDataSource(&source);
  ui::setPropertyText(*edit, "DataField", "DOCDATE");
  // OnSelect and OnCancel write to the same log, so the name alone does not tell them apart; the
  // field that stays null shows that this was the cancel.
  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  edit->DoButtonClick(cancel);
  EXPECT_TRUE(table.FieldByName("DOCDATE").IsNull());
  EXPECT_EQ(log.Take(), "edDate;");
  WhenModal([](QWidget* w) {
    static_cast<TfrmCalendar*>(w)->SetDate(QDate(2026, 4, 1));
    static_cast<QDialog*>(w)->accept();
  });
  edit->DoButtonClick(cancel);
  EXPECT_EQ(table.FieldByName("DOCDATE").AsDateTime().julian, base::julianFromYmd(2026, 4, 1));
  EXPECT_EQ(log.Take(), "edDate;");

  // A read-only edit (a posted document's date) opens no calendar and keeps its date.
  edit->SetReadOnly(true);
  bool opened = false;
  // A hook is used here because WhenModal would keep waiting for a window that must not appear. It
  // would choose 1 May and accept, so a calendar opened by mistake would also change the field.
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    opened = true;
    static_cast<TfrmCalendar&>(d).SetDate(QDate(2026, 5, 1));
    return ui::mrOk;
  });
  edit->DoButtonClick(cancel);
  // The hook is removed before the checks so that later dialogs run normally.
  ui::setModalHook(nullptr);
  EXPECT_FALSE(opened);
  EXPECT_EQ(table.FieldByName("DOCDATE").AsDateTime().julian, base::julianFromYmd(2026, 4, 1));
  EXPECT_EQ(log.Take(), "");
}

TEST_F(ToolsTest, PagesChangedByMouseFocusTheFirstControlWhenNotATabStop) {
  QWidget window;
  auto* pages = new xbPageControl(nullptr);
  pages->setParent(&window);
  pages->resize(300, 200);
  xbEdit* firsts[2] = {};
  for (int i = 0; i < 2; ++i) {
    auto* sheet = new xbTabSheet(nullptr);
    sheet->Caption = i ? "Two" : "One";
    sheet->setParentComponent(pages);
    firsts[i] = new xbEdit(nullptr);
    firsts[i]->setParent(sheet);
  }
  // With TabStop off the tab bar is not meant to keep the focus after a click, so it goes to the
  // first control of the new page.
  ui::setPropertyText(*pages, "TabStop", "False");
  ASSERT_TRUE(ShowActive(window));
  firsts[0]->setFocus();
  // Pending events are handled before the click, so the focus starts settled on the first page,
  // and again after it, before the result is read.
  QApplication::processEvents();
  QTabBar* bar = pages->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  QApplication::processEvents();
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_TRUE(firsts[1]->hasFocus());
}

TEST_F(ToolsTest, PageTabsArePaintedFlatInTheScheme) {
  xbPageControl pages;
  pages.resize(300, 200);
  for (const char* caption : {"One", "Two"}) {
    auto* sheet = new xbTabSheet(nullptr);
    sheet->Caption = caption;
    sheet->setParentComponent(&pages);
  }
  pages.show();
  QImage shot = pages.grab().toImage();
  const TColorScheme& scheme = ColorScheme();
  // The tab's rectangle is relative to the tab bar and is shifted by the bar's position, because
  // the picture covers the whole page control.
  QRect second = pages.tabBar()->tabRect(1).translated(pages.tabBar()->pos());
  // The scheme's face inside a tab, its border colour along the tab's top.
  EXPECT_EQ(QColor(shot.pixel(second.left() + 3, second.top() + 2)), ui::toQColor(scheme.FormColor));
  // The border is sampled on the tab's top row, while the face was sampled three pixels in and two
  // down, clear of that border. The frame's point is the middle of the last row: x 150 of 300, y
  // 199 of 200.
  EXPECT_EQ(QColor(shot.pixel(second.center().x(), second.top())), ui::toQColor(scheme.SchemeColor3));
  // The frame's bottom edge.
  EXPECT_EQ(QColor(shot.pixel(150, 199)), ui::toQColor(scheme.SchemeColor3));
}

}  // namespace
}  // namespace zorv::testing
