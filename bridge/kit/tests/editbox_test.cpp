// The edit box: its length limit against typing and pasting, set-text hooks, keys and the key
// hook, word selection by double click, clipboard commands, and a create that fails.
#include <gtest/gtest.h>

#include <string>

#include "bridge/kit/tests/kittest.h"
#include "utility/trimbo.h"

namespace zorv::kit {
namespace {

using test::key;
using test::type;

// Drives a real edit box in a small form through window messages, then compares the text, caret
// and selection kept in its record. SetUp adds the edit to the form before xsFormCreate and checks
// that its window exists afterwards; it then sets the focus and drains the queue, so start-up
// messages don't mix with a test's keys. Tests reach a starting state through keys or by writing
// the record with select(), and read it back through e() and text(). The failed-create test stands
// outside the fixture because its form must have no window.
class EditBox : public ::testing::Test {
protected:
  void SetUp() override {
    form = test::newForm("Edit", 400, 100);
    edit = xsEditBoxInit(form, "edit");
    xsControlMove(edit, 10, 10, 300, 22, 0);
    ASSERT_EQ(xsFormCreate(form), 1);
    ASSERT_NE(edit->hwnd, 0u);
    SetFocus(edit->hwnd);
    test::drain();
  }
  void TearDown() override { DestroyWindow(form->hwnd); }
  xsEditBox* e() { return as<xsEditBox>(edit); }
  std::string text() { return e()->text->text; }
  // Writes the four fields directly, as if the selection had been made from left to right: anchor
  // at the start, caret at the end. Nothing is swapped here, so pass from <= to. select(6, 11)
  // covers "world" in "hello world".
  void select(int from, int to) {
    e()->anchor = e()->selStart = from;
    e()->caret = e()->selEnd = to;
  }

  xsControl* form = nullptr;
  xsControl* edit = nullptr;
};

TEST_F(EditBox, TypingAndPastingStopOneShortOfTheMaximum) {
  EXPECT_EQ(e()->maximum, 5555);
  xsEditBoxSetText(edit, std::string(5554, 'a').c_str());
  key(edit->hwnd, Qt::Key_End);
  type(edit->hwnd, "b");
  EXPECT_EQ(e()->text->length, 5554);
  key(edit->hwnd, Qt::Key_Insert);  // overwrite: the caret at 5554 writes nothing either
  type(edit->hwnd, "b");
  EXPECT_EQ(text(), std::string(5554, 'a'));
  // Back to insert mode, so the paste below is measured without overwriting.
  key(edit->hwnd, Qt::Key_Insert);
  xsEditBoxSetText(edit, std::string(5550, 'a').c_str());
  ClipboardSetText("0123456789");
  key(edit->hwnd, Qt::Key_End);
  // Room is left for 5554 - 5550 = 4 characters, so "0123" goes in and the other six are dropped;
  // the paste is cut, not refused.
  key(edit->hwnd, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text(), std::string(5550, 'a') + "0123");
  EXPECT_EQ(e()->caret, 5554);
}

TEST_F(EditBox, KeysWithoutAKeyCodeTypeTheirCharacterOnce) {
  xsEditBoxSetText(edit, "x");
  key(edit->hwnd, Qt::Key_End);
  test::keysWithoutKeyCode(edit->hwnd);
  // A character handled both as a key and as a character message would appear twice here.
  EXPECT_EQ(text(), test::cp("x№«»—"));
}

TEST_F(EditBox, PasteOverASelectionReplacesExactlyIt) {
  xsEditBoxSetText(edit, "hello world");
  ClipboardSetText("big");
  select(6, 11);
  SendMessage(edit->hwnd, WM_COMMAND, 770, 0);
  EXPECT_EQ(text(), "hello big");
  // The start of the replaced range plus the pasted length: 6 + 3.
  EXPECT_EQ(e()->caret, 9);
  EXPECT_EQ(e()->selStart, e()->selEnd);
  select(0, 5);
  key(edit->hwnd, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(text(), " big");
  EXPECT_EQ(ClipboardGetSize(), 6);  // "hello" and its terminator
  key(edit->hwnd, Qt::Key_End);
  key(edit->hwnd, Qt::Key_Left, Qt::ShiftModifier);
  key(edit->hwnd, Qt::Key_Left, Qt::ShiftModifier);
  // The caret moved left from 4 to 2, yet selStart holds the smaller index: the ends are ordered
  // whichever way the selection grew.
  EXPECT_EQ(e()->selStart, 2);
  EXPECT_EQ(e()->selEnd, 4);
  type(edit->hwnd, "\x08");  // Backspace deletes the selection
  EXPECT_EQ(text(), " b");
  SendMessage(edit->hwnd, WM_COMMAND, 1525, 0);
  EXPECT_EQ(e()->selEnd, 2);
}

TEST_F(EditBox, AKeyThatTypesReplacesTheSelectionAndOtherKeysCollapseIt) {
  // Keys as the keyboard sends them: the key-down first, then its character.
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    // Null for a key that sends no character after its key-down.
    const char* typed;
    const char* text;  // UTF-8
    int caret;
  } cases[] = {
      {Qt::Key_B, Qt::NoModifier, "b", "b мир", 1},
      {0x0416, Qt::ShiftModifier, "Ж", "Ж мир", 1},  // a Russian capital
      {Qt::Key_Space, Qt::NoModifier, " ", "  мир", 1},
      {Qt::Key_Backspace, Qt::NoModifier, nullptr, " мир", 0},
      {Qt::Key_Escape, Qt::NoModifier, nullptr, "привет мир", 6},
      {Qt::Key_A, Qt::ControlModifier, nullptr, "привет мир", 6},
      {Qt::Key_Return, Qt::NoModifier, nullptr, "привет мир", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set anew for each case, since the case before may have changed the text.
    xsEditBoxSetText(edit, test::cp("привет мир").c_str());
    key(edit->hwnd, Qt::Key_Home);
    for (int i = 0; i < 6; ++i) key(edit->hwnd, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(e()->selStart, 0);
    ASSERT_EQ(e()->selEnd, 6);
    key(edit->hwnd, c.qtKey, c.modifiers, c.typed);
    EXPECT_EQ(text(), test::cp(c.text));
    EXPECT_EQ(e()->caret, c.caret);
    EXPECT_EQ(e()->selStart, e()->selEnd);
  }
}

TEST_F(EditBox, SetTextHooksMayVetoAndKeysPassTheKeyHook) {
  xsEditBoxSetText(edit, "old");
  // Static, so the hook lambda can use it without a capture.
  static int after = 0;
  e()->beforeSetText = [](xsControl*, const char* text, int* veto) {
    // The comma operator stores the comparison in veto and then returns 1. The null test matters:
    // this hook is still installed when the test sets a null text at its end.
    return *veto = text && std::string(text) == "no", 1;
  };
  e()->afterSetText = [](xsControl*) { return ++after; };
  // A vetoed call still returns 1, so the result doesn't tell a caller whether the text changed.
  EXPECT_EQ(xsEditBoxSetText(edit, "no"), 1);
  EXPECT_EQ(text(), "old");
  EXPECT_EQ(after, 0);
  xsEditBoxSetText(edit, "one two.three");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(e()->caret, 0);
  key(edit->hwnd, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(e()->caret, 4);  // after the blank
  key(edit->hwnd, Qt::Key_End);
  // From the end at 13, one step goes back to 4: the dot at 7 doesn't stop it.
  key(edit->hwnd, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(e()->caret, 4);
  e()->beforeKey = [](xsControl*, int* key, int) { return *key == 0x24 ? 0 : 1; };  // refuses Home
  key(edit->hwnd, Qt::Key_Home);
  EXPECT_EQ(e()->caret, 4);
  key(edit->hwnd, Qt::Key_Delete);
  EXPECT_EQ(text(), "one wo.three");
  e()->beforeKey = nullptr;
  xsEditBoxSetText(edit, nullptr);
  EXPECT_EQ(text(), "");
}

TEST_F(EditBox, ADoubleClickSelectsTheWordUnderThePointerButNotABlank) {
  xsEditBoxSetText(edit, "abc def.ghi");
  // The middle of character `index` in the box's own font.
  HDC dc = CreateCompatibleDC(edit->backBuffer->memoryDc);
  HFONT font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier");
  SelectObject(dc, font);
  // Averages the widths up to and through the character and adds 2 pixels. If each character were
  // 6 wide, index 3 would give 2 + (18 + 24) / 2 = 23.
  auto xOf = [&](int index) {
    SIZE before, through;
    GetTextExtentPoint32(dc, "abc def.ghi", index, &before);
    GetTextExtentPoint32(dc, "abc def.ghi", index + 1, &through);
    return 2 + (before.cx + through.cx) / 2;
  };
  SendMessage(edit->hwnd, WM_LBUTTONDBLCLK, 0, test::at(xOf(3), 10));  // on the blank
  EXPECT_EQ(e()->selStart, e()->selEnd);
  SendMessage(edit->hwnd, WM_LBUTTONDBLCLK, 0, test::at(xOf(5), 10));
  EXPECT_EQ(e()->selStart, 4);
  EXPECT_EQ(e()->selEnd, 11);  // without Ctrl the dot is part of the word
  edit->ctrlDown = 1;  // as the last key message left it
  SendMessage(edit->hwnd, WM_LBUTTONDBLCLK, 0, test::at(xOf(5), 10));
  EXPECT_EQ(e()->selStart, 4);
  EXPECT_EQ(e()->selEnd, 7);
  // The context goes first because the font is still selected into it.
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(EditBoxes, AFailedCreateLeavesTheParentBeforeTheRecordGoes) {
  xsControl* form = test::newForm("Unmade", 200, 100);  // no window to make the box in
  xsControl* edit = xsEditBoxInit(form, "edit");
  EXPECT_EQ(form->childCount, 1);
  // The list of boxes is shared between tests, so it is emptied to count only this create's.
  test::shownBoxes().clear();
  EXPECT_EQ(xsEditBoxCreate(edit), 0);
  // Had the edit stayed in the form's list, freeing the form below would still find it.
  EXPECT_EQ(form->childCount, 0);
  EXPECT_EQ(test::shownBoxes().size(), 1u);  // the system's error text
  xsControlFree(form);
}

}  // namespace
}  // namespace zorv::kit
