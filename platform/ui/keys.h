// Keys as the system counts them: virtual-key codes, the shift bits of a 16-bit short-cut
// code (key in the low byte) and its texts ("Ctrl+F5", "Shift+Ctrl+A", "Num +"), and the
// mapping to and from Qt key events.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QKeySequence>
#include <Qt>

class QKeyEvent;

namespace zorv::ui {

// Modifier bits of a short-cut code.
constexpr uint16_t scShift = 0x2000;
constexpr uint16_t scCtrl = 0x4000;
constexpr uint16_t scAlt = 0x8000;
constexpr uint16_t scModifiers = scShift | scCtrl | scAlt;

// Shift-state bits of event arguments (keys and mouse).
enum ShiftStateBit : int {
  ssShift = 1 << 0,
  ssAlt = 1 << 1,
  ssCtrl = 1 << 2,
  ssLeft = 1 << 3,
  ssRight = 1 << 4,
  ssMiddle = 1 << 5,
  ssDouble = 1 << 6,
};

// Mouse buttons of event arguments.
enum MouseButtonCode : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

namespace vk {
constexpr int Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11,
              Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20, Prior = 0x21,
              Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27,
              Down = 0x28, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E, Help = 0x2F,
              LWin = 0x5B, RWin = 0x5C, Apps = 0x5D, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B,
              Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, F24 = 0x87,
              NumLock = 0x90, Scroll = 0x91, OemSemicolon = 0xBA, OemPlus = 0xBB,
              OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE, OemSlash = 0xBF,
              OemTilde = 0xC0, OemOpenBracket = 0xDB, OemBackslash = 0xDC,
              OemCloseBracket = 0xDD, OemQuote = 0xDE;
}  // namespace vk

// The text of a short-cut code: modifiers in the order Shift+, Ctrl+, Alt+, then the key's
// name. Empty for 0 and for a key that has no name.
std::string shortCutToText(uint16_t shortCut);
// The code of a short-cut text (modifiers in any order and letter case); 0 when the text
// names no key.
uint16_t textToShortCut(std::string_view text);
// The name of a key alone ("F5", "Num +", "="); empty when it has none.
std::string keyName(int vk);
// Every key that has a short-cut name, in code order.
const std::vector<int>& namedKeys();

// Short-cut modifier bits of a shift state (mouse bits dropped).
uint16_t shiftStateToShortCut(int shiftState);
// Shift state of Qt modifiers and mouse buttons.
int shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton,
                 bool doubleClick = false);
// mbLeft, mbRight or mbMiddle; -1 for other buttons.
int mouseButtonOf(Qt::MouseButton button);

// Virtual-key code of a Qt key; the keypad modifier selects the numeric-pad keys. Letters of
// the Russian layout give the code of the key they sit on. 0 when there is none.
int qtKeyToVk(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int vkOf(const QKeyEvent& event);
// Qt key of a virtual-key code; `keypad` is set for numeric-pad keys. 0 when there is none.
int vkToQtKey(int vk, bool* keypad = nullptr);

// Short-cut of a key event (key and modifiers), 0 when the key has no code.
uint16_t shortCutOf(const QKeyEvent& event);
QKeySequence shortCutToKeySequence(uint16_t shortCut);
uint16_t keySequenceToShortCut(const QKeySequence& sequence);

}  // namespace zorv::ui
