// The key codes of the script console (the INKEY numbering): the codes of Windows keys by modifier,
// and the key-name table by which the shell's script windows send named keys ("CTRL+F5").
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv::ui::inkey {

constexpr int kNone = 0x7FFFFFFF;

// The codes of one virtual key alone and with Shift, Ctrl or Alt (kNone where it has none).
struct KeyCodes {
  int vk, plain, shift, ctrl, alt;
};

// The codes of a virtual key; null for a key that none of the four tables has.
const KeyCodes* codesOfKey(int vk);
// Ctrl with a letter A..Z: 501..526, except W, which gives 23.
int ctrlLetter(char upper);
// Alt with a letter A..Z: 256 plus the key's scan code.
int altLetter(char upper);
// Alt with a numeric-keypad digit: 385 for 0, 376..384 for 1..9.
int altKeypadDigit(int digit);

// The code of a key name, letter case ignored; kUnknownName when the table lacks the name.
constexpr int kUnknownName = -2612;
int codeOfName(std::string_view name);
// The table in its order: 182 names and their codes.
const std::vector<std::pair<std::string, int>>& names();

}  // namespace zorv::ui::inkey
