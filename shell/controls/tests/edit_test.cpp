#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "controlstest.h"
#include "platform/base/dates.h"
#include "platform/data/memdataset.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditCalend.h"

namespace zorv::testing {
namespace {

// An edit bound to one field of a one-row table, beside a second edit to leave it for. Message
// boxes are answered and their texts kept.
class EditTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    table.GetFieldDefs().Add("NAME", data::FieldType::String, 20);
    table.GetFieldDefs().Add("SUMMA", data::FieldType::Float);
    table.GetFieldDefs().Add("QTY", data::FieldType::Integer);
    table.GetFieldDefs().Add("DOCDATE", data::FieldType::Date);
    table.Open();
    table.AppendRecord({std::string("abc"), 0.0, int64_t(0), data::Value()});
    table.First();
    source.SetDataSet(&table);
    edit = new xbEdit(nullptr);
    edit->setParent(&window);
    edit->SetDataSource(&source);
    other = new xbEdit(nullptr);
    other->setParent(&window);
    other->move(0, 40);
    window.resize(300, 100);
    ASSERT_TRUE(ShowActive(window));
    xbEdit::Today() = [] { return base::julianFromYmd(2026, 3, 12); };
    previousBox_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      messages += p.text + ";";
      return 1;
    });
  }
  void TearDown() override {
    ui::setMessageBoxHook(previousBox_);
    xbEdit::Today() = [] { return base::today(); };
    xbEdit::OverwriteMode() = true;
  }
  void Bind(const char* field) {
    edit->SetDataField(field);
    edit->setFocus();
    QApplication::processEvents();
  }
  // Types: "\b" Backspace, "\x7F" Delete, other characters as keys.
  void Type(const std::string& keys) {
    for (char c : keys) {
      if (c == '\b') QTest::keyClick(edit, Qt::Key_Backspace);
      else if (c == '\x7F') QTest::keyClick(edit, Qt::Key_Delete);
      else QTest::keyClick(edit, c);
    }
  }
  void Leave() {
    other->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
  }

  QWidget window;
  data::MemDataSet table;
  TDataSource source;
  xbEdit* edit = nullptr;
  xbEdit* other = nullptr;
  std::string messages;

private:
  ui::MessageBoxHook previousBox_;
};

TEST_F(EditTest, NumberEntryTypesLikeACalculatorAndPostsTheValue) {
  struct Case {
    int caret;  // -1: the whole text selected
    const char* keys;
    const char* text;
    double posted;
  } cases[] = {
      {1, "123.5", "123.50", 123.5},  // from 0.00 with the caret before the point
      {-1, "7", "7.00", 7},           // the whole text overwritten
      {-1, "42\b", "4.00", 4},        // Backspace in the integer part
      {-1, "42-", "-42.00", -42},
      {-1, "42-+", "42.00", 42},
      {-1, "9,25", "9.25", 9.25},      // "," is the point in a number
      {4, "\b", "9.20", 9.2},         // Backspace at the end: the last decimal becomes 0
  };
  Bind("SUMMA");
  edit->SetDisplayFormat("#############0.00");
  EXPECT_EQ(edit->text().toStdString(), "0.00");
  for (const Case& c : cases) {
    edit->setFocus();
    QApplication::processEvents();
    if (c.caret < 0) edit->selectAll();
    else edit->setCursorPosition(c.caret);
    Type(c.keys);
    EXPECT_EQ(edit->text().toStdString(), c.text) << c.keys;
    Leave();
    EXPECT_DOUBLE_EQ(table.FieldByName("SUMMA").AsFloat(), c.posted) << c.keys;
  }
  EXPECT_EQ(messages, "");
}

TEST_F(EditTest, DatesCompleteOnLeavingAndABadOneKeepsTheFocus) {
  Bind("DOCDATE");
  Type("5");
  Leave();
  EXPECT_EQ(edit->text().toStdString(), "05/03/2026");
  EXPECT_EQ(table.FieldByName("DOCDATE").AsDate().julian, base::julianFromYmd(2026, 3, 5));
  edit->setFocus();
  QApplication::processEvents();
  edit->selectAll();
  Type("31/02/2026");
  Leave();
  EXPECT_EQ(messages, "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xE0 \xE4\xE0\xF2\xE0!;");
  EXPECT_TRUE(edit->hasFocus()) << "the focus stays in the edit";
  EXPECT_EQ(table.FieldByName("DOCDATE").AsDate().julian, base::julianFromYmd(2026, 3, 5)) << "nothing stored";
  edit->selectAll();
  Type("\b");
  Leave();
  EXPECT_TRUE(table.FieldByName("DOCDATE").IsNull()) << "an empty date clears the field";
}

// The calendar edit's mask keeps its separators: digits typed over the text step past them.
TEST_F(EditTest, DigitsTypedIntoAMaskedDateStepPastItsSeparators) {
  struct Case {
    int caret;
    const char* keys;
    const char* text;
  } cases[] = {
      {0, "29022024", "29/02/2024"},
      {0, "31/12/2025", "31/12/2025"},  // a typed separator takes its own place
      {-1, "31122025", "31/12/2025"},   // over the whole text selected
      {-1, "31.12.2025", "31/12/2025"},  // points as a Russian user types them take the separators' places
      {0, "01-06-2026", "01/06/2026"},
      {2, "11", "05/11/2026"},           // from the caret on a separator
  };
  table.Edit();
  table.FieldByName("DOCDATE").SetAsDate(data::Date{base::julianFromYmd(2026, 3, 5)});
  Bind("DOCDATE");
  edit->SetEditMask(xbLabelEditCalend::kDateMask);
  for (const Case& c : cases) {
    edit->setText("05/03/2026");
    if (c.caret < 0) edit->selectAll();
    else edit->setCursorPosition(c.caret);
    Type(c.keys);
    EXPECT_EQ(edit->text().toStdString(), c.text) << c.keys;
  }
  Leave();
  EXPECT_EQ(table.FieldByName("DOCDATE").AsDate().julian, base::julianFromYmd(2026, 11, 5));
  EXPECT_EQ(messages, "");
}

// A separator typed after a short part ends that part: a date typed with single digits and points,
// as a Russian user types it, is the date meant (today is 12/03/2026 here).
TEST_F(EditTest, ASeparatorTypedAfterAShortPartEndsIt) {
  struct Case {
    const char* before;  // the text the keys are typed into, from its start
    const char* keys;
    const char* shown;   // the text before leaving
    int year, month, day;
  } cases[] = {
      {"", "5.4", " 5/4", 2026, 4, 5},
      {"", "5.4.25", " 5/ 4/25", 2025, 4, 5},
      {"", "25.12", "25/12", 2026, 12, 25},
      {"", "1/2/2027", " 1/ 2/2027", 2027, 2, 1},
      {"16/12/2026", "5.4.", " 5/ 4/2026", 2026, 4, 5},  // over a whole date: each part typed anew
      {"16/12/2026", "05.4.", "05/ 4/2026", 2026, 4, 5},
  };
  Bind("DOCDATE");
  edit->SetEditMask(xbLabelEditCalend::kDateMask);
  for (const Case& c : cases) {
    edit->setFocus();
    QApplication::processEvents();
    edit->setText(c.before);
    edit->setCursorPosition(0);
    Type(c.keys);
    EXPECT_EQ(edit->text().toStdString(), c.shown) << c.keys;
    Leave();
    EXPECT_EQ(table.FieldByName("DOCDATE").AsDate().julian, base::julianFromYmd(c.year, c.month, c.day)) << c.keys;
  }
  EXPECT_EQ(messages, "");
}

TEST_F(EditTest, ANumberThatDoesNotReadIsRefused) {
  Bind("QTY");
  edit->setText("12x");
  edit->setModified(true);
  Leave();
  EXPECT_NE(messages, "");
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(table.FieldByName("QTY").AsInteger(), 0);
}

TEST_F(EditTest, BannedCharsOverwriteModeAndBeforeExit) {
  Bind("NAME");
  edit->BannedChars = "#";
  edit->setCursorPosition(1);
  Type("#");
  EXPECT_EQ(edit->text().toStdString(), "abc") << "a banned character is refused";
  Type("X");
  EXPECT_EQ(edit->text().toStdString(), "aXc") << "overwrite mode replaces";
  QTest::keyClick(edit, Qt::Key_Insert);
  EXPECT_FALSE(xbEdit::OverwriteMode()) << "one mode for every edit";
  Type("Y");
  EXPECT_EQ(edit->text().toStdString(), "aXYc");
  EventLog log;
  edit->setName("edName");
  edit->OnExit = log.Handler();
  Leave();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "aXYc");
  EXPECT_EQ(log.Take(), "edName;");
}

}  // namespace
}  // namespace zorv::testing
