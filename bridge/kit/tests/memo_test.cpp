// The memo: its lines after setting and inserting text, editing by keys (read-only or not),
// word steps, selections copied to the clipboard, the context menu, and the two drawing styles.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "bridge/kit/tests/kittest.h"
#include "platform/gdi/resources.h"
#include "utility/trimbo.h"

namespace zorv::kit {
namespace {

using test::cp;
using test::key;
using test::shownBoxes;
using test::type;

std::string clipboard() {
  const int size = ClipboardGetSize();
  if (size <= 0) return "<empty>";
  std::string text(size_t(size) + 1, '\0');
  ClipboardGetText(text.data(), size);
  return text.c_str();
}

class Memo : public ::testing::Test {
protected:
  void SetUp() override {
    form = test::newForm("Memo", 400, 300);
    memo = xsMemoInit(form, "memo");
    xsControlMove(memo, 10, 10, 300, 200, 0);
    ASSERT_EQ(xsFormCreate(form), 1);
    ASSERT_NE(memo->hwnd, 0u);
    formWindow = form->hwnd;
    SetFocus(memo->hwnd);
    test::drain();
  }
  void TearDown() override { DestroyWindow(formWindow); }  // a test may have closed it already

  xsMemo* m() { return as<xsMemo>(memo); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (int i = 0; i < m()->lineCount; ++i) out.emplace_back(m()->lines[i]->text, size_t(m()->lines[i]->length));
    return out;
  }
  void caretAt(int line, int column) {
    m()->caretLine = line;
    m()->caretColumn = column;
    m()->selStartLine = m()->selEndLine = line;
    m()->selStartColumn = m()->selEndColumn = column;
  }

  xsControl* form = nullptr;
  xsControl* memo = nullptr;
  HWND formWindow = 0;
};

using Lines = std::vector<std::string>;

TEST_F(Memo, SetTextSplitsAtLineFeedsAndInsertsKeepTheirOrder) {
  EXPECT_EQ(xsMemoSetText(memo, "a\r\nb\n"), 1);
  EXPECT_EQ(lines(), (Lines{"a", "b", ""}));
  EXPECT_EQ(m()->vScroll->maximum, 3 * 14);
  EXPECT_EQ(xsMemoGetTextLength(memo), 2);

  xsMemoSetText(memo, "a\nb");
  EXPECT_EQ(xsMemoInsTextHome(memo, "x\ry"), 1);
  EXPECT_EQ(lines(), (Lines{"y", "x", "a", "b"}));

  xsMemoSetText(memo, "hello\nworld");
  caretAt(0, 2);
  EXPECT_EQ(xsMemoInsText(memo, "1\r\n2\r3"), 1);  // LFs dropped, each CR a new line
  EXPECT_EQ(lines(), (Lines{"he1", "2", "3llo", "world"}));
  EXPECT_EQ(m()->caretLine, 0);  // the caret stays
  EXPECT_EQ(m()->caretColumn, 2);

  char buffer[8];
  EXPECT_EQ(xsMemoGetText(memo, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "he123ll");  // cut to the capacity, terminated
  EXPECT_EQ(xsMemoGetText(memo, buffer, 0), 0);
  EXPECT_EQ(xsMemoGetTextLength(nullptr), -1);

  caretAt(3, 5);
  m()->selEndColumn = 5, m()->selStartColumn = 1;
  EXPECT_EQ(xsMemoClear(memo), 1);  // nothing for the caret or the selection to point into
  EXPECT_EQ(m()->lineCount, 0);
  EXPECT_EQ(m()->caretLine + m()->caretColumn + m()->selStartColumn + m()->selEndColumn, 0);
  type(memo->hwnd, "x");  // read-only: nothing, and nothing out of range either
  EXPECT_EQ(m()->lineCount, 0);
}

TEST_F(Memo, AReadOnlyMemoRefusesEditsButMovesAndCopies) {
  xsMemoSetText(memo, "abc\ndef");
  ClipboardSetText("pasted");
  caretAt(0, 1);
  type(memo->hwnd, "Z\r");
  key(memo->hwnd, Qt::Key_Backspace);
  key(memo->hwnd, Qt::Key_Delete);
  key(memo->hwnd, Qt::Key_V, Qt::ControlModifier);
  key(memo->hwnd, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(lines(), (Lines{"abc", "def"}));
  key(memo->hwnd, Qt::Key_Right, Qt::ShiftModifier);
  key(memo->hwnd, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(m()->caretColumn, 3);
  EXPECT_EQ(m()->selStartColumn, 1);
  EXPECT_EQ(m()->selEndColumn, 3);
  key(memo->hwnd, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "bc");
  EXPECT_EQ(m()->selEndColumn, 3);  // copying keeps the selection
  key(memo->hwnd, Qt::Key_X, Qt::ControlModifier);  // no cut
  EXPECT_EQ(lines(), (Lines{"abc", "def"}));
  key(memo->hwnd, Qt::Key_Down);
  EXPECT_EQ(m()->caretLine, 1);
  EXPECT_EQ(m()->selStartColumn, m()->selEndColumn);  // a plain move collapses it
}

TEST_F(Memo, AnEditableMemoTypesJoinsAndSplitsLines) {
  EXPECT_EQ(xsMemoSetReadOnly(memo, 0), 1);
  xsMemoSetText(memo, "abc\ndef");
  caretAt(0, 3);
  type(memo->hwnd, "!\r");
  EXPECT_EQ(lines(), (Lines{"abc!", "", "def"}));
  EXPECT_EQ(m()->caretLine, 1);
  key(memo->hwnd, Qt::Key_Backspace);  // at column 0 the line joins the one above
  EXPECT_EQ(lines(), (Lines{"abc!", "def"}));
  EXPECT_EQ(m()->caretColumn, 4);
  key(memo->hwnd, Qt::Key_Delete);  // at the end the next line joins
  EXPECT_EQ(lines(), (Lines{"abc!def"}));
  key(memo->hwnd, Qt::Key_Insert);  // overwrite
  EXPECT_EQ(m()->insertMode, 0);
  caretAt(0, 1);
  type(memo->hwnd, "XY");
  EXPECT_EQ(lines(), (Lines{"aXY!def"}));
  key(memo->hwnd, Qt::Key_End);
  type(memo->hwnd, "+");  // overwriting at the end appends
  EXPECT_EQ(lines(), (Lines{"aXY!def+"}));
  ClipboardSetText("1\r\n2");
  caretAt(0, 1);
  key(memo->hwnd, Qt::Key_End, Qt::ShiftModifier);  // select to the end, then paste over it
  key(memo->hwnd, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(lines(), (Lines{"a1", "2"}));
  // Enter as the keyboard sends it (key-down, then its character) replaces a selection too.
  xsMemoSetText(memo, "abc def");
  caretAt(0, 3);
  key(memo->hwnd, Qt::Key_End, Qt::ShiftModifier);
  key(memo->hwnd, Qt::Key_Return);
  EXPECT_EQ(lines(), (Lines{"abc", ""}));
  EXPECT_EQ(m()->caretLine, 1);
}

TEST_F(Memo, KeysWithoutAKeyCodeTypeTheirCharacterOnce) {
  EXPECT_EQ(xsMemoSetReadOnly(memo, 0), 1);
  xsMemoSetText(memo, "x");
  caretAt(0, 1);
  test::keysWithoutKeyCode(memo->hwnd);
  EXPECT_EQ(lines(), (Lines{cp("x№«»—")}));
}

TEST_F(Memo, WordStepsStopBeforeSeparators) {
  xsMemoSetText(memo, "foo(bar baz");
  caretAt(0, 7);
  key(memo->hwnd, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(m()->caretColumn, 3);  // right before the opening parenthesis
  key(memo->hwnd, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(m()->caretColumn, 0);
  key(memo->hwnd, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(m()->caretColumn, 3);
  EXPECT_EQ(m()->selStartColumn, 0);  // from the old caret to the new
  EXPECT_EQ(m()->selEndColumn, 3);
  key(memo->hwnd, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(m()->caretColumn, 7);
}

TEST_F(Memo, ASelectionOverLinesCopiesJoinedByCrLf) {
  xsMemoSetText(memo, "first\nsecond\nthird");
  caretAt(1, 1);
  m()->selStartLine = 0, m()->selStartColumn = 2;
  key(memo->hwnd, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "rst\r\ns");
  // Shift+Home in the middle line of a wider selection is refused with a box.
  m()->selStartLine = 0, m()->selEndLine = 2, m()->selEndColumn = 2;
  shownBoxes().clear();
  key(memo->hwnd, Qt::Key_Home, Qt::ShiftModifier);
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].text, cp("MEMO::SELECT::HOME Курсор в середине выделения!"));
  EXPECT_EQ(m()->caretColumn, 1);
  EXPECT_EQ(m()->selEndLine, 2);
}

// Freed blocks get the allocator's fill pattern only once its per-thread cache for their size is
// full: filling the caches first makes a record used after it was freed read as garbage.
void poisonWhatIsFreedNext() {
  mallopt(M_PERTURB, 0xA5);
  std::vector<void*> blocks;
  for (size_t size = 8; size <= 1032; size += 8)
    for (int i = 0; i < 8; ++i) blocks.push_back(std::malloc(size));
  for (void* block : blocks) std::free(block);
}

// The box of Shift+Home may outlive its memo: the script whose form holds it ended meanwhile and
// the form closed. The key ends with the box.
TEST(Memos, AFormClosedWhileTheSelectionBoxIsUpEndsTheKey) {
  xsControl* form = test::newForm("Memo", 400, 300);
  xsControl* memo = xsMemoInit(form, "memo");
  xsControlMove(memo, 10, 10, 300, 200, 0);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsMemoSetText(memo, "first\nsecond\nthird");
  const HWND formWindow = form->hwnd, memoWindow = memo->hwnd;
  SetFocus(memoWindow);
  key(memoWindow, Qt::Key_Down);                // the caret on the middle line
  SendMessage(memoWindow, WM_COMMAND, 1525, 0);  // select all
  std::vector<std::string> boxes;
  ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    boxes.push_back(p.text);
    poisonWhatIsFreedNext();
    DestroyWindow(formWindow);
    return ui::mrOk;
  });
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ShiftModifier);
  QCoreApplication::sendEvent(widgetOf(memoWindow), &home);
  test::drain();
  mallopt(M_PERTURB, 0);
  test::catchMessageBoxes();
  EXPECT_EQ(boxes, (std::vector<std::string>{cp("MEMO::SELECT::HOME Курсор в середине выделения!")}));
  EXPECT_FALSE(IsWindow(formWindow));
  // Shift is let go where a window still is, so that the keys' state is clean for what follows.
  xsControl* other = test::newForm("Other", 100, 100);
  ASSERT_EQ(xsFormCreate(other), 1);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Home, Qt::NoModifier);
  QCoreApplication::sendEvent(widgetOf(other->hwnd), &release);
  test::drain();
  DestroyWindow(other->hwnd);
}

// The memo's own menu is up when the script ends and its form closes: the form's window goes
// inside the menu's loop and takes the menu with it; the right click ends quietly.
TEST_F(Memo, AFormClosedWhileTheMemosMenuIsUpTakesTheMenuAlong) {
  xsMemoSetText(memo, "text");
  const HWND memoWindow = memo->hwnd;
  QTimer::singleShot(0, [this] {
    poisonWhatIsFreedNext();
    DestroyWindow(formWindow);
  });
  QTimer::singleShot(200, [] {  // only if the menu outlived its form: the test ends either way
    if (QWidget* up = QApplication::activePopupWidget()) up->close();
  });
  SendMessage(memoWindow, WM_RBUTTONUP, 0, test::at(20, 10));
  mallopt(M_PERTURB, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsWindow(formWindow));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(Memo, TheMouseSelectsAndTheMenuOffersWhatApplies) {
  xsMemoSetText(memo, "alpha\nbeta");
  SendMessage(memo->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(1 * 8 + 2, 2));
  SendMessage(memo->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(2 * 8 + 2, 14 + 2));
  EXPECT_EQ(m()->selStartLine, 0);
  EXPECT_EQ(m()->selStartColumn, 1);
  EXPECT_EQ(m()->selEndLine, 1);
  EXPECT_EQ(m()->selEndColumn, 2);
  SendMessage(memo->hwnd, WM_LBUTTONUP, 0, test::at(18, 16));
  EXPECT_EQ(GetCapture(), 0u);

  std::vector<MenuItem> shown;
  auto previous = setPopupMenuHook([&](const std::vector<MenuItem>& items) -> std::optional<UINT> {
    shown = items;
    return 1525u;  // select all
  });
  SendMessage(memo->hwnd, WM_RBUTTONUP, 0, test::at(5, 5));
  test::drain();
  setPopupMenuHook(previous);
  ASSERT_EQ(shown.size(), 6u);
  auto enabled = [&](size_t i) { return (shown[i].flags & (MF_DISABLED | MF_GRAYED)) == 0; };
  EXPECT_EQ(shown[0].text, cp("Вырезать"));
  EXPECT_FALSE(enabled(0));  // read-only
  EXPECT_TRUE(enabled(1));   // copy: there is a selection
  EXPECT_FALSE(enabled(2));
  EXPECT_TRUE(enabled(5));
  EXPECT_EQ(m()->selStartColumn, 0);
  EXPECT_EQ(m()->selEndLine, 1);
  EXPECT_EQ(m()->selEndColumn, 4);
}

TEST_F(Memo, MarkedLinesDrawAsTheirGoldenLog) {
  xsMemoSetText(memo, "|2Error|1 in |3line 7\nplain|9!|7hidden\n|8");
  xsMemoSetType(memo, XS_MEMO_MARKED);
  const std::string log = test::recordBackBuffer(memo, [&] { xsMemoInsText(memo, ""); });
  EXPECT_EQ(log, test::golden("memo_marked.log", log));
  shownBoxes().clear();
  xsMemoSetType(memo, 5);
  xsMemoInsText(memo, "");
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].text, cp("Неверный стиль: 5"));
  EXPECT_EQ(shownBoxes()[0].caption, cp("Ошибка, xsMemo"));
  xsMemoSetType(memo, XS_MEMO_PLAIN);
}

TEST_F(Memo, PlainLinesDrawTheSelectionInverted) {
  xsMemoSetText(memo, "abcdef\nxyz");
  m()->selStartColumn = 2, m()->selEndLine = 1, m()->selEndColumn = 1;
  const std::string log = test::recordBackBuffer(memo, [&] { xsMemoInsText(memo, ""); });
  for (const char* part : {"ExtTextOut(2,2,0,null,'abcdef')", "SetBkColor(#000000)", "ExtTextOut(18,2,0,null,'cdef')",
                           "ExtTextOut(2,16,0,null,'x')"})
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

}  // namespace
}  // namespace zorv::kit
