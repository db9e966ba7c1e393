/*
 * Checks that shortcut codes, Qt keys and colours survive conversion in both directions. A
 * shortcut is a key code in the low byte with modifier bits above it; the tests turn such codes
 * into text, Qt keys or key sequences, read them back, and pin chosen pairs to exact values.
 * Colours go the same way through names, numbers and QColor, and the screen colours are compared
 * with the application's palette.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>

#include "platform/ui/colors.h"
#include "platform/ui/keys.h"

namespace zorv::ui {
namespace {

TEST(Keys, EveryNamedKeyRoundTripsWithEveryModifierSet) {
  // An empty key list would let the loops below pass without checking anything.
  ASSERT_GT(namedKeys().size(), 100u);
  for (int code : namedKeys()) {
    // Adding scShift, the lowest modifier bit, counts through the modifier sets: 0, 0x2000, 0x4000
    // and so on to 0xE000, eight for a key. mods is an int, so the step past 0xE000 ends the loop
    // instead of wrapping to 0.
    for (int mods = 0; mods <= scModifiers; mods += scShift) {
      uint16_t shortCut = uint16_t(code | mods);
      std::string text = shortCutToText(shortCut);
      ASSERT_FALSE(text.empty()) << code;
      EXPECT_EQ(textToShortCut(text), shortCut) << text;
    }
  }
}

TEST(Keys, ShortCutTexts) {
  struct Case {
    uint16_t code;
    const char* text;
  };
  // 16430 is 0x402E: Ctrl (0x4000) over Del (0x2E). Keypad plus (0x6B) and the '=' key (0xBB) are
  // different keys, so their texts must differ too.
  const Case cases[] = {
      {113, "F2"},          {16430, "Ctrl+Del"},   {0x6041, "Shift+Ctrl+A"},
      {0x4074, "Ctrl+F5"},  {0x8022, "Alt+PgDn"},  {0x6B, "Num +"},
      {0x6D, "Num -"},      {0x20BB, "Shift+="},   {0xBD, "-"},
      {0x1B, "Esc"},        {0xE009, "Shift+Ctrl+Alt+Tab"}, {0x8036, "Alt+6"},
      {0x87, "F24"},        {0x4060, "Ctrl+Num 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortCutToText(c.code), c.text);
    EXPECT_EQ(textToShortCut(c.text), c.code) << c.text;
  }
  // Other spellings read; nonsense gives 0.
  EXPECT_EQ(textToShortCut("ctrl+shift+tab"), 0x6009);
  EXPECT_EQ(textToShortCut("alt+f7"), 0x8076);
  // A modifier without a key, or a key name past F24, makes the whole text give 0, not just the
  // part that could not be read.
  for (const char* bad : {"", "Ctrl+", "Ctrl+Shift+", "F25", "Hyper+A", "Ctrl+AA"})
    EXPECT_EQ(textToShortCut(bad), 0) << bad;
  EXPECT_EQ(shortCutToText(0), "");
  // 0xFF has no key name, so the Ctrl bit yields no text either.
  EXPECT_EQ(shortCutToText(0x4000 | 0xFF), "");
}

TEST(Keys, QtKeysMapToVirtualKeysAndBack) {
  for (int code = 1; code < 256; ++code) {
    bool keypad = false;
    // A main key and a keypad key can share one Qt key, as with Key_7, so the keypad flag has to
    // go back into qtKeyToVk to reach the same code.
    int qt = vkToQtKey(code, &keypad);
    if (qt == 0) continue;
    EXPECT_EQ(qtKeyToVk(qt, keypad ? Qt::KeypadModifier : Qt::NoModifier), code) << code;
  }
  struct Case {
    int qt;
    Qt::KeyboardModifiers mods;
    int vk;
  };
  // A shifted sign goes to the key that types it ('!' to '1'), a Cyrillic letter to the Latin key
  // in the same place, and keypad Enter to the ordinary Return.
  const Case cases[] = {
      {Qt::Key_Plus, Qt::KeypadModifier, vk::Add},
      {Qt::Key_Plus, Qt::ShiftModifier, vk::OemPlus},
      {Qt::Key_Enter, Qt::KeypadModifier, vk::Return},
      {Qt::Key_7, Qt::KeypadModifier, vk::Numpad0 + 7},
      {Qt::Key_Home, Qt::KeypadModifier, vk::Home},
      {Qt::Key_Backtab, Qt::ShiftModifier, vk::Tab},
      {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {0x0427, Qt::ControlModifier, 'X'},   // Ч
      {0x0447, Qt::NoModifier, 'X'},        // ч
      {0x0401, Qt::NoModifier, vk::OemTilde},  // Ё
      {Qt::Key_F12, Qt::NoModifier, vk::F1 + 11},
      {Qt::Key_unknown, Qt::NoModifier, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(qtKeyToVk(c.qt, c.mods), c.vk) << std::hex << c.qt;

  QKeyEvent ctrlShiftA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(shortCutOf(ctrlShiftA), 0x6041);
  QKeyEvent numMinus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier);
  // The keypad modifier helps to choose the key but adds no bit of its own to the shortcut.
  EXPECT_EQ(shortCutOf(numMinus), vk::Subtract);
  for (uint16_t code : {uint16_t(0x4074), uint16_t(0x6B), uint16_t(0xE009), uint16_t(0x2E)})
    EXPECT_EQ(keySequenceToShortCut(shortCutToKeySequence(code)), code) << code;
}

TEST(Keys, ShiftStateAndMouseButtons) {
  int state = shiftStateOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton | Qt::MiddleButton);
  EXPECT_EQ(state, ssShift | ssCtrl | ssLeft | ssMiddle);
  EXPECT_EQ(shiftStateToShortCut(state), scShift | scCtrl);
  // Mouse and double-click bits have no place in a shortcut and are dropped.
  EXPECT_EQ(shiftStateToShortCut(ssAlt | ssRight | ssDouble), scAlt);
  EXPECT_EQ(mouseButtonOf(Qt::LeftButton), mbLeft);
  EXPECT_EQ(mouseButtonOf(Qt::RightButton), mbRight);
  EXPECT_EQ(mouseButtonOf(Qt::MiddleButton), mbMiddle);
  EXPECT_EQ(mouseButtonOf(Qt::BackButton), -1);
}

TEST(Colors, NamesAndNumbersRoundTrip) {
  // This holds only while no two listed names share a value. An alias such as clLtGray can be
  // read, but its value is written as clSilver.
  for (const auto& [name, value] : colorNames()) {
    EXPECT_EQ(colorToText(value), name);
    EXPECT_EQ(textToColor(name), value) << name;
  }
  for (Color c : {Color(0x00E1EAEB), Color(0x00000001), Color(0x00FFFFFE), Color(0xFF0000FFu)}) {
    std::string text = colorToText(c);
    EXPECT_EQ(text.front(), '$');
    EXPECT_EQ(textToColor(text), c) << text;
  }
  struct Case {
    const char* text;
    std::optional<Color> color;
  };
  // Numbers are taken as 32 bits: -16777201 is 2^32 - 16777201 = 0xFF00000F. 16771295 is 0xFFE8DF,
  // with red (0xDF = 223) in the low byte. $1FFFFFFFF needs 33 bits and is refused.
  const Case cases[] = {
      {"clbtnface", clBtnFace},       {"-16777201", clBtnFace},  {"$FF00000F", clBtnFace},
      {"0xFF", 0xFF},                 {"16771295", rgb(223, 232, 255)},
      {" clRed ", clRed},             {"clLtGray", 0xC0C0C0},    {"clPlaid", std::nullopt},
      {"12z", std::nullopt},          {"", std::nullopt},        {"$1FFFFFFFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textToColor(c.text), c.color) << c.text;
  EXPECT_EQ(colorToText(0xC0C0C0), "clSilver");
}

TEST(Colors, ScreenColours) {
  EXPECT_EQ(toQColor(rgb(1, 2, 3)), QColor(1, 2, 3));
  EXPECT_EQ(fromQColor(QColor(223, 232, 255)), 16771295);
  EXPECT_EQ(toQColor(clWindow), QApplication::palette().color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(toQColor(clInfoBk), QApplication::palette().color(QPalette::Active, QPalette::ToolTipBase));
  // clNone becomes an invalid QColor, so it cannot be mistaken for black.
  EXPECT_FALSE(toQColor(clNone).isValid());
  for (Color c : {Color(0), Color(0x123456), Color(0xFFFFFF)}) EXPECT_EQ(fromQColor(toQColor(c)), c);
}

}  // namespace
}  // namespace zorv::ui
