// The console key code of a key or a character: the tables tried in their order.
#include <gtest/gtest.h>

#include "bridge/kit/xskit.h"

namespace {

struct KeyCase {
  int ctrl, alt, shift, key, isChar, code;
};

TEST(KeyTranslation, KeysAndCharactersGiveTheConsoleCodes) {
  const KeyCase cases[] = {
      {0, 1, 0, 88, 0, 301},    // Alt+X
      {1, 0, 0, 87, 0, 23},     // Ctrl+W is not 523
      {1, 0, 0, 65, 0, 501},    // Ctrl+A
      {0, 0, 0, 65, 0, 0},      // a letter alone comes as a character
      {0, 0, 0, 200, 1, 200},   // a Windows-1251 letter is itself
      {0, 0, 0, 113, 0, -1},    // F2
      {0, 0, 1, 113, 0, -11},   // Shift+F2
      {0, 0, 0, 123, 0, -41},   // F12
      {1, 0, 1, 9, 0, 423},     // Ctrl+Shift+Tab before the Ctrl table
      {1, 0, 0, 9, 0, 404},     // Ctrl+Tab
      {1, 1, 0, 27, 0, 257},    // Ctrl+Alt+Esc: the Ctrl table lacks Esc, the Alt table has it
      {1, 0, 0, 112, 0, -20},   // Ctrl+F1
      {0, 0, 0, 13, 0, 0},      // Enter as a key: it comes as a character
      {0, 0, 0, 13, 1, 13},     // Enter as a character
      {0, 0, 0, 40, 0, 24},     // Down
      {0, 0, 1, 40, 0, 427},    // Shift+Down
      {0, 1, 0, 96, 0, 385},    // Alt+keypad 0
      {0, 1, 0, 99, 0, 378},    // Alt+keypad 3
      {1, 0, 0, 'w', 1, 23},    // Ctrl+w as a character
      {1, 0, 0, 'c', 1, 503},   // Ctrl+c as a character
      {0, 1, 0, 'a', 1, 286},   // Alt+a as a character
      {0, 0, 0, ' ', 1, 32},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xsBlueTranslateKey(c.ctrl, c.alt, c.shift, c.key, c.isChar), c.code)
        << "ctrl " << c.ctrl << " alt " << c.alt << " shift " << c.shift << " key " << c.key << " char " << c.isChar;
}

}  // namespace
