// The value-input window of the script searches: the value edits it places and the OK that is
// refused while an edit is left empty before a filled one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "controlstest.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/fGridSearch.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/controls/xbLabelEditCalend.h"

namespace zorv::testing {
namespace {

// Every message box text lands in warnings, so a test can check both that a refusal came and what
// it said.
class GridSearchWindowTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The hook answers mrOk in the user's place, so a refusal does not stop the test waiting for a
    // click. It captures this, which is why TearDown has to remove it before the fixture goes.
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      warnings.push_back(p.text);
      return ui::mrOk;
    });
  }
  void TearDown() override { ui::setMessageBoxHook(nullptr); }
  std::vector<std::string> warnings;
};

TEST_F(GridSearchWindowTest, ValueEditsTakeTheirKindAndShapeTheWindow) {
  TfrmGridSearch window(nullptr, 0, 0);
  ASSERT_TRUE(ShowActive(window));
  xbLabelEdit* code = window.CreateValueEdit(TfrmGridSearch::vkCode);
  EXPECT_EQ(window.width(), 333 - 70);
  EXPECT_EQ(code->Caption(), "\xCA\xEE\xE4");
  EXPECT_EQ(code->LabelWidth(), 190);
  EXPECT_EQ(code->Edit()->MaxLength(), 6);
  // The edit keeps 8 pixels free on the left, top and right: in a window 263 wide it is 247 wide.
  // The 16 added to the height below is the same margin above and under it.
  EXPECT_EQ(code->geometry(), QRect(8, 8, window.width() - 16, code->height()));
  EXPECT_EQ(window.height(), TfrmGridSearch::kPanelHeight + code->height() + 16);
  EXPECT_TRUE(code->Edit()->hasFocus());

  xbLabelEdit* name = window.CreateValueEdit(TfrmGridSearch::vkName);
  EXPECT_EQ(window.width(), 333 - 140);
  EXPECT_EQ(name->Edit()->MaxLength(), 20);
  EXPECT_EQ(name->LabelWidth(), 100);
  // Only the window is resized here. The edit has to follow by itself, to 384 pixels.
  window.resize(400, window.height());
  EXPECT_EQ(name->width(), 400 - 16) << "anchored to the right";
}

TEST_F(GridSearchWindowTest, OkIsRefusedWhileAnEmptyEditPrecedesAFilledOne) {
  struct Case {
    // Texts go into the edits in order of creation, which is the order the window checks. An edit
    // holding only blanks counts as empty, as the second case shows.
    std::vector<const char*> texts;
    bool closes;
    int focused;  // the edit that gets the focus back when refused
  } cases[] = {
      {{"", "x"}, false, 0},
      {{"  ", "x", ""}, false, 0},
      {{"a", "", "c"}, false, 1},
      {{"a", ""}, true, -1},  // empty edits at the end are allowed
      {{"", ""}, true, -1},
      {{"", "x"}, false, 0},
  };
  for (const Case& c : cases) {
    TfrmGridSearch window(nullptr, 0, 0);
    ASSERT_TRUE(ShowActive(window));
    std::vector<xbLabelEdit*> edits;
    for (const char* t : c.texts) {
      edits.push_back(window.CreateValueEdit(TfrmGridSearch::vkName));
      edits.back()->SetText(t);
    }
    warnings.clear();
    // A result that is neither Accepted nor Rejected makes sure that the Accepted checked below
    // comes from this click.
    window.setResult(-1);
    QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    EXPECT_EQ(window.isVisible(), !c.closes) << c.texts.size() << c.texts[0];
    if (c.closes) {
      EXPECT_EQ(window.result(), QDialog::Accepted);
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      // Only the first bytes and the presence of a line break are checked, so the rest of the
      // wording may change.
      EXPECT_EQ(warnings[0].substr(0, 4), "\xCF\xEE\xEB\xE5");
      EXPECT_NE(warnings[0].find("\r\n"), std::string::npos);
      EXPECT_TRUE(edits[size_t(c.focused)]->Edit()->hasFocus());
    }
  }
  // One edit alone closes even when empty.
  TfrmGridSearch single(nullptr, 0, 0);
  single.CreateValueEdit(TfrmGridSearch::vkCode);
  // The window is never shown here: done() is called directly, so the check is seen to sit in
  // closing and not only in the button.
  single.done(QDialog::Accepted);
  EXPECT_EQ(single.result(), QDialog::Accepted);
}

TEST_F(GridSearchWindowTest, ADateEditOfSeparatorsOnlyIsEmpty) {
  TfrmGridSearch window(nullptr, 0, 0);
  auto* date = new xbLabelEditCalend(nullptr);
  // The date edit is made by hand and parented before the name edit is created, so it comes first
  // in the window's order and its emptiness is a gap before "x".
  date->setParent(&window);
  xbLabelEdit* name = window.CreateValueEdit(TfrmGridSearch::vkName);
  name->SetText("x");
  date->SetText("");
  EXPECT_EQ(window.GapBeforeFilled(), date) << date->GetText();
  date->SetText("12/03/2026");
  EXPECT_EQ(window.GapBeforeFilled(), nullptr);
}

}  // namespace
}  // namespace zorv::testing
