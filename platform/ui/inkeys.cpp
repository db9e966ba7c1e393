/*
 * Gives script-console codes for keys in two ways: from a Windows virtual key and its modifier, or
 * from a key name. A fixed table answers the first; the second uses a name list that is built once
 * and then indexed by a hash map. The letter and digit rules are small functions that the name
 * list calls too, but function and navigation keys stand in both tables, so a change to one of
 * their codes must be made in both.
 */
#include "platform/ui/inkeys.h"

#include <unordered_map>

#include "platform/base/codepage.h"

namespace zorv::ui::inkey {
namespace {

// Each row holds the virtual key, then its codes alone and with Shift, Ctrl and Alt. Backspace,
// Tab, Enter and Esc have kNone in the plain column, although the name table gives them 8, 9, 13
// and 27.
constexpr KeyCodes kKeys[] = {
    {8, kNone, kNone, 127, 270},    {9, kNone, 271, 404, 421},    {13, kNone, 434, 10, 284},
    {27, kNone, kNone, kNone, 257}, {33, 18, 432, 31, 409},       {34, 3, 433, 30, 417},
    {35, 6, 431, 23, 415},          {36, 1, 430, 29, 407},        {37, 19, 424, 26, 411},
    {38, 5, 425, 397, 408},         {39, 4, 426, 2, 413},         {40, 24, 427, 401, 416},
    {45, 22, 428, 402, 418},        {46, 7, 429, 403, 419},       {112, 28, -10, -20, -30},
    {113, -1, -11, -21, -31},       {114, -2, -12, -22, -32},     {115, -3, -13, -23, -33},
    {116, -4, -14, -24, -34},       {117, -5, -15, -25, -35},     {118, -6, -16, -26, -36},
    {119, -7, -17, -27, -37},       {120, -8, -18, -28, -38},     {121, -9, -19, -29, -39},
    {122, -40, -42, -44, -46},      {123, -41, -43, -45, -47},
};

// Indexed by the letter minus 'A': B is entry 1, 304, which is 256 plus scan code 48.
constexpr int kAltLetters[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                                 305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

std::vector<std::pair<std::string, int>> buildKeyNames() {
  std::vector<std::pair<std::string, int>> t = {{"UP", 5},   {"DOWN", 24}, {"LEFT", 19}, {"RIGHT", 4},
                                                {"HOME", 1}, {"END", 6},   {"PGUP", 18}, {"PGDN", 3}};
  // F1 to F10 count down from f1, so "CTRL+F3" is -20 - 2 = -22; F11 and F12 lie outside that run
  // and are passed in.
  auto fkeys = [&](const char* prefix, int f1, int f11, int f12) {
    for (int i = 1; i <= 10; ++i) t.emplace_back(std::string(prefix) + "F" + std::to_string(i), f1 - (i - 1));
    t.emplace_back(std::string(prefix) + "F11", f11);
    t.emplace_back(std::string(prefix) + "F12", f12);
  };
  fkeys("CTRL+", -20, -44, -45);
  fkeys("ALT+", -30, -46, -47);
  fkeys("SHIFT+", -10, -42, -43);
  for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(std::string("CTRL+") + c, ctrlLetter(c));
  for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(std::string("ALT+") + c, altLetter(c));
  for (int d = 1; d <= 9; ++d) t.emplace_back("ALT+" + std::to_string(d), altKeypadDigit(d));
  t.emplace_back("ALT+0", altKeypadDigit(0));
  t.emplace_back("F1", 28);
  // Plain F1 is 28 and stands outside the run, so F2 starts it at -1 and F10 ends it at -9.
  for (int i = 2; i <= 10; ++i) t.emplace_back("F" + std::to_string(i), -(i - 1));
  t.emplace_back("F11", -40);
  t.emplace_back("F12", -41);
  const std::pair<const char*, int> rest[] = {
      {"CTRL+UP", 397},        {"CTRL+DOWN", 401},      {"CTRL+LEFT", 26},       {"CTRL+RIGHT", 2},
      {"CTRL+HOME", 29},       {"CTRL+END", 23},        {"CTRL+PGUP", 31},       {"CTRL+PGDN", 30},
      {"ALT+UP", 408},         {"ALT+DOWN", 416},       {"ALT+LEFT", 411},       {"ALT+RIGHT", 413},
      {"ALT+HOME", 407},       {"ALT+END", 415},        {"ALT+PGUP", 409},       {"ALT+PGDN", 417},
      {"ENTER", 13},           {"SPACE", 32},           {"ESC", 27},             {"CTRL+ENTER", 10},
      {"CTRL+PRTSCR", 379},    {"CTRL+QUESTION", 309},  {"ALT+ENTER", 284},      {"ALT+RETURN", 284},
      {"ALT+EQUALS", 387},     {"ALT+ESC", 257},        {"_CENTER", 332},        {"_ALT_ENTER", 422},
      {"_CTRL_5", 399},        {"_CTRL_SLASH", 405},    {"_CTRL_ASTERISK", 406}, {"_CTRL_MINUS", 398},
      {"_CTRL_PLUS", 400},     {"_ALT_5", 5},           {"_ALT_SLASH", 420},     {"_ALT_ASTERISK", 311},
      {"_ALT_MINUS", 330},     {"_ALT_PLUS", 334},      {"INS", 22},             {"DEL", 7},
      {"BS", 8},               {"TAB", 9},              {"SHIFT+TAB", 271},      {"CTRL+INS", 402},
      {"CTRL+DEL", 403},       {"CTRL+BS", 127},        {"CTRL+TAB", 404},       {"ALT+INS", 418},
      {"ALT+DEL", 419},        {"ALT+BS", 270},         {"ALT+TAB", 421},        {"SHIFT+CTRL+TAB", 423},
      {"SHIFT+LEFT", 424},     {"SHIFT+UP", 425},       {"SHIFT+RIGHT", 426},    {"SHIFT+DOWN", 427},
      {"SHIFT+INS", 428},      {"SHIFT+DEL", 429},      {"SHIFT+HOME", 430},     {"SHIFT+END", 431},
      {"SHIFT+PGUP", 432},     {"SHIFT+PGDN", 433},     {"SHIFT+RETURN", 434},   {"SHIFT+ENTER", 434},
  };
  for (auto& [name, code] : rest) t.emplace_back(name, code);
  return t;
}

}  // namespace

const KeyCodes* codesOfKey(int vk) {
  for (const auto& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

int ctrlLetter(char upper) { return upper == 'W' ? 23 : 501 + (upper - 'A'); }
// The caller must pass 'A' to 'Z', since the letter becomes an array index as it is.
int altLetter(char upper) { return kAltLetters[upper - 'A']; }
int altKeypadDigit(int digit) { return digit == 0 ? 385 : 375 + digit; }

const std::vector<std::pair<std::string, int>>& names() {
  // Built on the first call and never freed, so the reference stays valid even in destructors of
  // static objects.
  static const auto* table = new std::vector<std::pair<std::string, int>>(buildKeyNames());
  return *table;
}

int codeOfName(std::string_view name) {
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string, int>;
    for (auto& [n, code] : names()) m->emplace(n, code);
    return m;
  }();
  // The table's names are in capitals, so raising the argument is enough to ignore case: "ctrl+f5"
  // finds "CTRL+F5", -24. The codes run from -47 to 526, so kUnknownName cannot be mistaken for
  // one.
  auto it = index->find(base::upper1251(name));
  return it == index->end() ? kUnknownName : it->second;
}

}  // namespace zorv::ui::inkey
