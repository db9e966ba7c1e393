// The data-aware label and memo over a data set of the framework.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "platform/data/memdataset.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabel.h"
#include "shell/controls/xbMemo.h"

namespace zorv::testing {
namespace {

// Each test gets a fresh two-record table and a shown form with a memo and a plain edit. The edit
// is there so that focus has somewhere to go when it leaves the memo.
class MemoTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    table.GetFieldDefs().Add("NAME", data::FieldType::String, 20);
    table.GetFieldDefs().Add("NOTE", data::FieldType::Memo);
    table.Open();
    // The trailing blanks give the label test something to trim, and the "\r\n" lets the memo
    // tests tell the stored line break from the "\n" that Text() returns.
    table.AppendRecord({std::string("Invoice   "), std::string("first\r\nsecond")});
    table.AppendRecord({std::string("Bill"), std::string("other")});
    // The tests count on starting at "Invoice", so that one Next() reaches "Bill".
    table.First();
    source.SetDataSet(&table);
    root.resize(300, 200);
    memo = new xbMemo(&root);
    memo->setParent(&root);
    memo->setGeometry(0, 0, 200, 80);
    other = new xbEdit(&root);
    other->setParent(&root);
    other->setGeometry(0, 100, 100, 20);
    root.show();
  }
  std::string Shown() const { return memo->Text(); }
  // With autoDisplay false the memo stays on its caption until Enter or a double click. The events
  // are processed so that the focus change has arrived before a test sends keys.
  void Bind(bool autoDisplay) {
    memo->SetAutoDisplay(autoDisplay);
    memo->SetDataSource(&source);
    memo->SetDataField("NOTE");
    memo->setFocus();
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order, so the form and its child controls go first, while the
  // source and the table they are bound to still exist.
  data::MemDataSet table;
  TDataSource source;
  FormRoot root;
  xbMemo* memo = nullptr;
  xbEdit* other = nullptr;
};

TEST_F(MemoTest, LabelShowsTheFieldTextTheCaptionOrNothing) {
  xbLabel label(nullptr);
  label.SetCaption("Static");
  EXPECT_EQ(TextOf(label.text()), "Static") << "no data source: the caption";
  label.SetDataSource(&source);
  label.SetDataField("NAME");
  EXPECT_EQ(TextOf(label.text()), "Invoice") << "trailing blanks go";
  // Moving the table's cursor is enough: the label follows it without being bound again.
  table.Next();
  EXPECT_EQ(TextOf(label.text()), "Bill");
  label.SetDataField("NOSUCH");
  EXPECT_EQ(TextOf(label.text()), "") << "no field: an empty text";
}

TEST_F(MemoTest, MemoFieldWaitsForEnterWithoutAutoDisplay) {
  Bind(false);
  EXPECT_EQ(Shown(), "(NOTE)");
  EXPECT_FALSE(memo->Loaded());
  QTest::keyClicks(memo, "x");
  EXPECT_EQ(Shown(), "(NOTE)") << "nothing is typed before loading";
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_TRUE(memo->Loaded());
  EXPECT_EQ(Shown(), "first\nsecond") << "the first Enter only loads";
  // The Enter that loads must neither add a line break nor put the table into Edit.
  EXPECT_EQ(table.State(), data::DataSetState::Browse);
  // Another record shows its caption again; a double click loads.
  table.Next();
  EXPECT_EQ(Shown(), "(NOTE)");
  // A scroll area gets its mouse events through the viewport, so the double click is sent there.
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
  EXPECT_EQ(Shown(), "other");
}

TEST_F(MemoTest, TypingEditsAndLeavingPosts) {
  Bind(true);
  EXPECT_EQ(Shown(), "first\nsecond");
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "!");
  EXPECT_EQ(table.State(), data::DataSetState::Edit);
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(table.State(), data::DataSetState::Browse) << "leaving posts at once";
  // The memo shows "\n" but the field gets "\r\n" back, so an edit does not change the stored line
  // breaks.
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "first\r\nsecond!");
}

TEST_F(MemoTest, NoBreakSpacesStayAsTheyAre) {
  // Set and read as scripts do, by the property's name.
  ui::setPropertyText(*memo, "Text", "ab\xA0" "cd\r\nef");
  // The literal is split after \xA0 because a hex escape takes in every hex digit that follows,
  // and "c" and "d" are hex digits. The "\r\n" that was set reads back as "\n".
  EXPECT_EQ(ui::getPropertyText(*memo, "Text"), "ab\xA0" "cd\nef");
  // Typed into a memo field, it is stored as typed.
  Bind(true);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, QString(QChar(0xA0)) + "!");
  other->setFocus();
  QApplication::processEvents();
  // The typed U+00A0 is stored as the single byte A0, not as a plain blank.
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "first\r\nsecond\xA0!");
}

TEST_F(MemoTest, EscRestoresTheField) {
  Bind(true);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "zz");
  EXPECT_EQ(Shown(), "first\nsecondzz");
  QTest::keyClick(memo, Qt::Key_Escape);
  EXPECT_EQ(Shown(), "first\nsecond");
}

TEST_F(MemoTest, InsertTogglesTheEditsOverwriteModeAndF2ClicksOnlyAShellButton) {
  Bind(true);
  bool before = xbEdit::OverwriteMode();
  QTest::keyClick(memo, Qt::Key_Insert);
  EXPECT_EQ(xbEdit::OverwriteMode(), !before);
  // The mode is static, shared beyond this memo, so the second Insert also restores it for later
  // tests.
  QTest::keyClick(memo, Qt::Key_Insert);
  EXPECT_EQ(xbEdit::OverwriteMode(), before);

  EventLog log;
  auto* button = new xbButton(&root);
  button->setName("btnPick");
  button->OnClick = log.Handler();
  memo->ButtonToClick = button;
  QTest::keyClick(memo, Qt::Key_F2);
  // Alt+Down clicks the button just as F2 does, hence two entries in the log.
  QTest::keyClick(memo, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(log.Take(), "btnPick;btnPick;");
  EXPECT_TRUE(memo->hasFocus());
  // A control of another class is not clicked.
  memo->ButtonToClick = other;
  QTest::keyClick(memo, Qt::Key_F2);
  EXPECT_EQ(log.Take(), "");
}

}  // namespace
}  // namespace zorv::testing
