/*
 * Converts keys between virtual-key codes, short-cut texts and Qt keys, using one set of lookup
 * tables that is built on first use and only read afterwards. Qt events and key sequences are
 * first reduced to a virtual key, then the modifiers are added through the shift state to form the
 * 16-bit short-cut. The way back takes the low byte as the key and the high bits as modifiers.
 * Several Qt keys may lead to one virtual key, so a round trip from Qt can return a different Qt
 * key than it began with.
 */
#include "platform/ui/keys.h"

#include "platform/base/codepage.h"

#include <QKeyEvent>

#include <array>
#include <map>

namespace zorv::ui {
namespace {


struct NamedKey {
  int vk;
  const char* name;
};

// Names of the keys that are neither letters, digits nor function keys.
constexpr NamedKey kNames[] = {
    {vk::Back, "BkSp"},         {vk::Tab, "Tab"},          {vk::Clear, "Clear"},
    {vk::Return, "Enter"},      {vk::Pause, "Pause"},      {vk::Capital, "Caps Lock"},
    {vk::Escape, "Esc"},        {vk::Space, "Space"},      {vk::Prior, "PgUp"},
    {vk::Next, "PgDn"},         {vk::End, "End"},          {vk::Home, "Home"},
    {vk::Left, "Left"},         {vk::Up, "Up"},            {vk::Right, "Right"},
    {vk::Down, "Down"},         {vk::Snapshot, "Print Screen"},
    {vk::Insert, "Ins"},        {vk::Delete, "Del"},       {vk::Help, "Help"},
    {vk::LWin, "Left Windows"}, {vk::RWin, "Right Windows"},
    {vk::Apps, "Application"},  {vk::Multiply, "Num *"},   {vk::Add, "Num +"},
    {vk::Subtract, "Num -"},    {vk::Decimal, "Num Del"},  {vk::Divide, "Num /"},
    {vk::NumLock, "Num Lock"},  {vk::Scroll, "Scroll Lock"},
    {vk::OemSemicolon, ";"},    {vk::OemPlus, "="},        {vk::OemComma, ","},
    {vk::OemMinus, "-"},        {vk::OemPeriod, "."},      {vk::OemSlash, "/"},
    {vk::OemTilde, "`"},        {vk::OemOpenBracket, "["}, {vk::OemBackslash, "\\"},
    {vk::OemCloseBracket, "]"}, {vk::OemQuote, "'"},
};

struct ModifierName {
  const char* text;
  uint16_t bit;
};
// The order here is the order in which shortCutToText writes the prefixes, so Shift with Ctrl and
// A always reads "Shift+Ctrl+A". Reading accepts them in any order.
constexpr ModifierName kModifiers[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};

// Virtual key -> Qt key (first entry of a key wins for the way back); keypad flag.
struct QtKey {
  int vk;
  int qt;
  // Part of the lookup key, not just a note: Qt::Key_Plus with the flag is the numeric-pad Add,
  // and without it the "=" key of the main block.
  bool keypad;
};

// The order of entries matters, because tables() keeps the first Qt key seen for a virtual key.
// Unshifted characters therefore stand before shifted ones, Key_Tab before Key_Backtab and
// Key_Return before the keypad's Key_Enter.
std::vector<QtKey> buildQtKeys() {
  std::vector<QtKey> keys = {
      {vk::Back, Qt::Key_Backspace, false},   {vk::Tab, Qt::Key_Tab, false},
      {vk::Tab, Qt::Key_Backtab, false},      {vk::Clear, Qt::Key_Clear, true},
      {vk::Return, Qt::Key_Return, false},    {vk::Return, Qt::Key_Enter, true},
      {vk::Shift, Qt::Key_Shift, false},      {vk::Control, Qt::Key_Control, false},
      {vk::Menu, Qt::Key_Alt, false},         {vk::Pause, Qt::Key_Pause, false},
      {vk::Capital, Qt::Key_CapsLock, false}, {vk::Escape, Qt::Key_Escape, false},
      {vk::Space, Qt::Key_Space, false},      {vk::Prior, Qt::Key_PageUp, false},
      {vk::Next, Qt::Key_PageDown, false},    {vk::End, Qt::Key_End, false},
      {vk::Home, Qt::Key_Home, false},        {vk::Left, Qt::Key_Left, false},
      {vk::Up, Qt::Key_Up, false},            {vk::Right, Qt::Key_Right, false},
      {vk::Down, Qt::Key_Down, false},        {vk::Snapshot, Qt::Key_Print, false},
      {vk::Insert, Qt::Key_Insert, false},    {vk::Delete, Qt::Key_Delete, false},
      {vk::Help, Qt::Key_Help, false},        {vk::LWin, Qt::Key_Super_L, false},
      {vk::RWin, Qt::Key_Super_R, false},     {vk::Apps, Qt::Key_Menu, false},
      {vk::Multiply, Qt::Key_Asterisk, true}, {vk::Add, Qt::Key_Plus, true},
      {vk::Subtract, Qt::Key_Minus, true},    {vk::Decimal, Qt::Key_Period, true},
      {vk::Decimal, Qt::Key_Comma, true},     {vk::Divide, Qt::Key_Slash, true},
      {vk::NumLock, Qt::Key_NumLock, false},  {vk::Scroll, Qt::Key_ScrollLock, false},
      {vk::OemSemicolon, Qt::Key_Semicolon, false}, {vk::OemSemicolon, Qt::Key_Colon, false},
      {vk::OemPlus, Qt::Key_Equal, false},    {vk::OemPlus, Qt::Key_Plus, false},
      {vk::OemComma, Qt::Key_Comma, false},   {vk::OemComma, Qt::Key_Less, false},
      {vk::OemMinus, Qt::Key_Minus, false},   {vk::OemMinus, Qt::Key_Underscore, false},
      {vk::OemPeriod, Qt::Key_Period, false}, {vk::OemPeriod, Qt::Key_Greater, false},
      {vk::OemSlash, Qt::Key_Slash, false},   {vk::OemSlash, Qt::Key_Question, false},
      {vk::OemTilde, Qt::Key_QuoteLeft, false}, {vk::OemTilde, Qt::Key_AsciiTilde, false},
      {vk::OemOpenBracket, Qt::Key_BracketLeft, false},
      {vk::OemOpenBracket, Qt::Key_BraceLeft, false},
      {vk::OemBackslash, Qt::Key_Backslash, false}, {vk::OemBackslash, Qt::Key_Bar, false},
      {vk::OemCloseBracket, Qt::Key_BracketRight, false},
      {vk::OemCloseBracket, Qt::Key_BraceRight, false},
      {vk::OemQuote, Qt::Key_Apostrophe, false}, {vk::OemQuote, Qt::Key_QuoteDbl, false},
  };
  // Both digit rows use the same Qt keys and differ by the flag alone: Key_7 is 0x67 with it and
  // '7' (0x37) without it.
  for (int i = 0; i < 10; ++i) keys.push_back({vk::Numpad0 + i, Qt::Key_0 + i, true});
  for (int i = 0; i < 10; ++i) keys.push_back({'0' + i, Qt::Key_0 + i, false});
  // Shifted digits of the main block (after the digits: the way back takes the first).
  constexpr std::pair<int, int> kShiftedDigits[] = {
      {'1', Qt::Key_Exclam},    {'2', Qt::Key_At},          {'3', Qt::Key_NumberSign},
      {'4', Qt::Key_Dollar},    {'5', Qt::Key_Percent},     {'6', Qt::Key_AsciiCircum},
      {'7', Qt::Key_Ampersand}, {'8', Qt::Key_Asterisk},    {'9', Qt::Key_ParenLeft},
      {'0', Qt::Key_ParenRight}};
  for (auto [code, key] : kShiftedDigits) keys.push_back({code, key, false});
  for (int c = 'A'; c <= 'Z'; ++c) keys.push_back({c, Qt::Key_A + (c - 'A'), false});
  for (int i = 0; i < 24; ++i) keys.push_back({vk::F1 + i, Qt::Key_F1 + i, false});
  // Russian layout letters on their keys.
  constexpr std::pair<char16_t, int> kCyrillic[] = {
      {u'Й', 'Q'}, {u'Ц', 'W'}, {u'У', 'E'}, {u'К', 'R'}, {u'Е', 'T'}, {u'Н', 'Y'},
      {u'Г', 'U'}, {u'Ш', 'I'}, {u'Щ', 'O'}, {u'З', 'P'}, {u'Х', vk::OemOpenBracket},
      {u'Ъ', vk::OemCloseBracket}, {u'Ф', 'A'}, {u'Ы', 'S'}, {u'В', 'D'}, {u'А', 'F'},
      {u'П', 'G'}, {u'Р', 'H'}, {u'О', 'J'}, {u'Л', 'K'}, {u'Д', 'L'},
      {u'Ж', vk::OemSemicolon}, {u'Э', vk::OemQuote}, {u'Я', 'Z'}, {u'Ч', 'X'},
      {u'С', 'C'}, {u'М', 'V'}, {u'И', 'B'}, {u'Т', 'N'}, {u'Ь', 'M'},
      {u'Б', vk::OemComma}, {u'Ю', vk::OemPeriod}, {u'Ё', vk::OemTilde}};
  // These come after the Latin letters and the punctuation, so vk 'Q' still maps back to Key_Q and
  // not to the Cyrillic letter on the same key.
  for (auto [letter, code] : kCyrillic) keys.push_back({code, int(letter), false});
  return keys;
}

struct Tables {
  // Indexed by virtual-key code; an empty string marks a key without a short-cut name.
  std::array<std::string, 256> names;
  std::vector<int> named;
  std::map<std::pair<int, bool>, int> toVk;  // (qt key, keypad) -> vk
  // Indexed by virtual-key code; qt stays 0 where the key has no Qt counterpart.
  std::array<QtKey, 256> toQt{};
};

const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    for (const auto& n : kNames) t.names[n.vk] = n.name;
    for (int c = '0'; c <= '9'; ++c) t.names[c] = std::string(1, char(c));
    for (int c = 'A'; c <= 'Z'; ++c) t.names[c] = std::string(1, char(c));
    for (int i = 0; i < 10; ++i) t.names[vk::Numpad0 + i] = "Num " + std::to_string(i);
    for (int i = 0; i < 24; ++i) t.names[vk::F1 + i] = "F" + std::to_string(i + 1);
    // Walking the codes upwards gives namedKeys() its code order. It must follow all the name
    // assignments above, or keys named later would be missing from the list.
    for (int code = 0; code < 256; ++code)
      if (!t.names[code].empty()) t.named.push_back(code);
    for (const auto& k : buildQtKeys()) {
      t.toVk.emplace(std::pair(k.qt, k.keypad), k.vk);
      // Only an empty slot is filled, so the first entry wins: Decimal keeps Key_Period and the
      // later Key_Comma serves only the way from Qt.
      if (t.toQt[k.vk].qt == 0) t.toQt[k.vk] = k;
    }
    return t;
  }();
  return t;
}

}  // namespace

std::string keyName(int code) {
  return code >= 0 && code < 256 ? tables().names[code] : std::string();
}

const std::vector<int>& namedKeys() { return tables().named; }

// The low byte picks the key and the modifier bits add prefixes: 0x4074 is Ctrl with 0x74 and
// gives "Ctrl+F5". Modifiers without a named key give an empty text, not a bare "Ctrl+".
std::string shortCutToText(uint16_t shortCut) {
  std::string name = keyName(shortCut & 0xFF);
  if (name.empty()) return {};
  std::string text;
  for (const auto& m : kModifiers)
    if (shortCut & m.bit) text += m.text;
  return text + name;
}

uint16_t textToShortCut(std::string_view text) {
  uint16_t bits = 0;
  // Passes repeat until one strips nothing, which allows any order of prefixes. "Ctrl+Shift+A"
  // loses "Ctrl+" in the first pass and "Shift+" in the second, leaving "A" and the result 0x6041.
  // "Ctrl+" alone is not stripped, matches no key name and gives 0.
  for (bool found = true; found;) {
    found = false;
    for (const auto& m : kModifiers) {
      std::string_view prefix = m.text;
      // A prefix counts only when a key name follows it ("Shift+=" is Shift and "=").
      if (text.size() > prefix.size() && base::equalNoCase1251(text.substr(0, prefix.size()), prefix)) {
        bits |= m.bit;
        text.remove_prefix(prefix.size());
        found = true;
      }
    }
  }
  if (text.empty()) return 0;
  for (int code : namedKeys())
    if (base::equalNoCase1251(text, tables().names[code])) return uint16_t(bits | code);
  return 0;
}

// The two sets of bits are ordered differently (Alt comes before Ctrl in the shift state, after it
// in a short-cut), so each bit is translated by itself.
uint16_t shiftStateToShortCut(int state) {
  uint16_t bits = 0;
  if (state & ssShift) bits |= scShift;
  if (state & ssCtrl) bits |= scCtrl;
  if (state & ssAlt) bits |= scAlt;
  return bits;
}

int shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick) {
  int state = 0;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  if (buttons & Qt::LeftButton) state |= ssLeft;
  if (buttons & Qt::RightButton) state |= ssRight;
  if (buttons & Qt::MiddleButton) state |= ssMiddle;
  if (doubleClick) state |= ssDouble;
  return state;
}

int mouseButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return -1;
  }
}

// With the keypad modifier the keypad entries are tried first, then the ordinary ones. The second
// lookup is needed for keys such as the keypad's arrows: Key_Left has no keypad entry and still
// gives vk::Left.
int qtKeyToVk(int qtKey, Qt::KeyboardModifiers modifiers) {
  const auto& map = tables().toVk;
  bool keypad = modifiers & Qt::KeypadModifier;
  if (keypad) {
    auto it = map.find({qtKey, true});
    if (it != map.end()) return it->second;
  }
  auto it = map.find({qtKey, false});
  if (it != map.end()) return it->second;
  // Lower-case Cyrillic letters arrive as their own code points.
  if (qtKey >= 0x430 && qtKey <= 0x44F) return qtKeyToVk(qtKey - 0x20, modifiers);
  // The small yo lies outside the run 0x430..0x44F and is 0x50 above its capital, so it needs its
  // own step. The capital is in neither range, so the recursion goes one level deep.
  if (qtKey == 0x451) return qtKeyToVk(0x401, modifiers);
  return 0;
}

int vkOf(const QKeyEvent& event) { return qtKeyToVk(event.key(), event.modifiers()); }

// The keypad flag is written only for codes 0 to 255, so a caller that passes others must set it
// beforehand.
int vkToQtKey(int code, bool* keypad) {
  if (code < 0 || code >= 256) return 0;
  const QtKey& k = tables().toQt[code];
  if (keypad) *keypad = k.keypad;
  return k.qt;
}

// A modifier key pressed by itself has a code too, 0x10 for Shift, so the result is not 0; such a
// key has no name, and shortCutToText turns it into an empty text.
uint16_t shortCutOf(const QKeyEvent& event) {
  int code = vkOf(event);
  if (code == 0) return 0;
  return uint16_t(code | shiftStateToShortCut(shiftStateOf(event.modifiers())));
}

QKeySequence shortCutToKeySequence(uint16_t shortCut) {
  bool keypad = false;
  int key = vkToQtKey(shortCut & 0xFF, &keypad);
  if (key == 0) return {};
  Qt::KeyboardModifiers mods;
  // Without this flag a numeric-pad key would return from the sequence as its main-block twin:
  // 0x4061, Ctrl with Num 1, would come back as 0x4031.
  if (keypad) mods |= Qt::KeypadModifier;
  if (shortCut & scShift) mods |= Qt::ShiftModifier;
  if (shortCut & scCtrl) mods |= Qt::ControlModifier;
  if (shortCut & scAlt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

uint16_t keySequenceToShortCut(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return 0;
  // A sequence may hold several combinations, but a short-cut code has room for one, so only the
  // first counts.
  QKeyCombination c = sequence[0];
  int code = qtKeyToVk(c.key(), c.keyboardModifiers());
  if (code == 0) return 0;
  return uint16_t(code | shiftStateToShortCut(shiftStateOf(c.keyboardModifiers())));
}

}  // namespace zorv::ui
