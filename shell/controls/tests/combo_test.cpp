// The combo boxes: the kept text, the drop-down key, status-bar texts, the labelled combo's
// layout, caption, forwarding and events.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "controlstest.h"
#include "shell/controls/xbComboBox.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv::testing {
namespace {

// The status-bar texts the combos sent, through a stand-in of the VM's call.
std::vector<std::string> statusTexts;
// Of the calls made it keeps only UpdateStatusText, whose first argument is a text pointer carried
// as an integer. The text is copied into statusTexts, so the pointer need not outlive the call.
intptr_t RecordStatus(DynVMSession*, int32_t*, VMItem*, const char* method, const char*, intptr_t a0, intptr_t,
                      intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                      intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  // An empty text arrives as a null pointer.
  if (std::string(method) == "UpdateStatusText") statusTexts.push_back(a0 ? reinterpret_cast<const char*>(a0) : "");
  return 0;
}

class ComboTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The list is a global that outlives each test, so texts of an earlier test must go before a
    // test counts its own.
    statusTexts.clear();
    SetExecuteMethodForTests(&RecordStatus);
    previousVm_ = ActiveConfig.RTVM;
    // The address of a plain int serves as the session; RecordStatus receives it but never reads
    // through it.
    ActiveConfig.RTVM = reinterpret_cast<DynVMSession*>(&fakeSession_);
    window.resize(300, 120);
  }
  void TearDown() override {
    // The earlier pointer goes back because fakeSession_ dies with the fixture while ActiveConfig
    // lives on.
    ActiveConfig.RTVM = previousVm_;
    SetExecuteMethodForTests(nullptr);
  }
  // Qt delivers focus events only in the active window, hence the wait before a test moves the
  // focus.
  void Show() { ASSERT_TRUE(ShowActive(window)); }
  QWidget window;

private:
  int fakeSession_ = 0;
  DynVMSession* previousVm_ = nullptr;
};

// SetText keeps a text that is no item, with index -1, and a later change of the edit part leaves
// the kept text alone, so "typed" is not returned. Once the text equals an item the index follows:
// "two" gives 1.
TEST_F(ComboTest, AssignedTextSurvivesWhileNoItemIsChosen) {
  xbComboBox c;
  c.SetItems({"one", "two"});
  c.SetText("three");
  EXPECT_EQ(c.currentIndex(), -1);
  EXPECT_EQ(c.Text(), "three");
  c.setEditText("typed");
  EXPECT_EQ(c.Text(), "three");
  c.SetText("two");
  EXPECT_EQ(c.currentIndex(), 1);
  EXPECT_EQ(c.Text(), "two");
}

// Enter after typing into a drop-down combo keeps the items as the form gave them: a typed text
// is no item, so the script never finds it among the items or reads an index for it.
TEST_F(ComboTest, EnterAfterTypingAddsNoItem) {
  auto* c = new xbComboBox(nullptr);
  c->setParent(&window);
  c->SetItems({"\xCF\xF0\xE8\xF5\xEE\xE4", "\xD0\xE0\xF1\xF5\xEE\xE4"});  // "Приход", "Расход"
  Show();
  c->setFocus();
  c->setCurrentIndex(-1);
  c->lineEdit()->clear();
  // The letter travels in the text argument, as the key code is only Key_unknown.
  for (QChar ch : QtText("\xC2\xEE\xE7\xE2\xF0\xE0\xF2"))  // "Возврат", typed
    QTest::sendKeyEvent(QTest::Click, c->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  // An editable QComboBox by default appends the typed text to its items on Return; the two items
  // expected below show that this does not happen here.
  QTest::keyClick(c->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(c->Items(), (std::vector<std::string>{"\xCF\xF0\xE8\xF5\xEE\xE4", "\xD0\xE0\xF1\xF5\xEE\xE4"}));
  EXPECT_EQ(c->currentIndex(), -1);
  EXPECT_EQ(TextOf(c->currentText()), "\xC2\xEE\xE7\xE2\xF0\xE0\xF2");
}

TEST_F(ComboTest, DisablingHidesTheEditPart) {
  xbLabelCombo lc;
  lc.setParent(&window);
  Show();
  ui::setPropertyText(lc, "Enabled", "False");
  EXPECT_FALSE(lc.Combo()->isEnabled());
  EXPECT_FALSE(lc.Combo()->lineEdit()->isVisible());
  ui::setPropertyText(lc, "Enabled", "True");
  EXPECT_TRUE(lc.Combo()->lineEdit()->isVisible());
}

TEST_F(ComboTest, StatusTextsOnlyWithStandardHint) {
  auto* bare = new xbComboBox(nullptr);
  bare->setParent(&window);
  auto* labelled = new xbLabelCombo(nullptr);
  labelled->setParent(&window);
  labelled->move(0, 40);
  auto* other = new xbComboBox(nullptr);
  other->setParent(&window);
  other->move(0, 80);
  Show();
  bare->setFocus();
  other->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(statusTexts.empty());
  // Entering the labelled combo sends its hint and leaving it sends an empty text, which makes the
  // two entries; the plain combos add none.
  labelled->setFocus();
  QApplication::processEvents();
  other->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(statusTexts.size(), 2u) << (statusTexts.empty() ? "" : statusTexts[0]);
  EXPECT_EQ(statusTexts[0], "F2-C\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA");
  EXPECT_EQ(statusTexts[0][3], 'C');  // the Latin letter
  EXPECT_EQ(statusTexts[1], "");
  statusTexts.clear();
  ui::setPropertyText(*labelled, "NewHint", "hint");
  // The focus enters but does not leave before the check, so one text is expected, now the one
  // from NewHint.
  labelled->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(statusTexts.size(), 1u);
  EXPECT_EQ(statusTexts[0], "hint");
}

TEST_F(ComboTest, ClickKeyDropsTheListWithoutTyping) {
  auto* lc = new xbLabelCombo(nullptr);
  lc->setName("cbKind");
  lc->setParent(&window);
  ui::setPropertyText(*lc, "Items", "a\r\nb\r\n");
  EventLog log;
  // The log records only sender names, so two entries of "cbKind" mean that both events came from
  // the labelled combo, not from its inner one.
  lc->OnDropDown = log.Handler();
  lc->OnKeyUp = log.Handler();
  Show();
  lc->Combo()->setFocus();
  QApplication::processEvents();
  QTest::keyClick(lc->Combo(), Qt::Key_F2);
  EXPECT_TRUE(lc->Combo()->view()->isVisible());
  EXPECT_EQ(lc->Combo()->Text(), "");
  EXPECT_EQ(log.Take(), "cbKind;cbKind;");  // key up, then the drop-down, as the labelled combo
  lc->Combo()->hidePopup();
}

TEST_F(ComboTest, LabelledComboLayoutAndCaption) {
  xbLabelCombo lc;
  EXPECT_EQ(lc.size(), QSize(212, 21));
  EXPECT_EQ(lc.Combo()->geometry().x(), 124);
  ui::setPropertyText(lc, "LabelWidth", "100");
  // The width of 212 less the label's 100 less 1 gives 111, so the combo ends one pixel before the
  // control's right edge.
  EXPECT_EQ(lc.Combo()->geometry(), QRect(100, 0, 111, 21));
  ui::setPropertyText(lc, "Caption", "Kind");
  std::string leader;
  for (int i = 0; i < 40; ++i) leader += " .";
  EXPECT_EQ(lc.ShownCaption(), "Kind" + leader);
  EXPECT_EQ(ui::getPropertyText(lc, "UseStandartHint"), "True");
  EXPECT_TRUE(lc.Combo()->UseStandartHint);
  EXPECT_EQ(ui::getPropertyOrdinal(lc, "ClickKey"), 113);
  ui::setPropertyText(lc, "Style", "csDropDownList");
  EXPECT_FALSE(lc.Combo()->isEditable());
  ui::setPropertyText(lc, "Items", "x\r\ny\r\n");
  // The index counts from 0, so 1 picks the second item, "y".
  ui::setPropertyText(lc, "ItemIndex", "1");
  EXPECT_EQ(ui::getPropertyText(lc, "Text"), "y");
}

}  // namespace
}  // namespace zorv::testing
