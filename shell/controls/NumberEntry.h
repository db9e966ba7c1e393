// Number entry of the shell's edits: the text is always the number written with a fixed count of
// decimals, and keys work on it as on a calculator's display. The caret is kept as its distance
// from the right end, so it stays on the same digit when the text is written again.
#pragma once
#include <string>

namespace zorv {

struct NumberEditState {
  std::string text;
  int selStart = 0;   // caret when nothing is selected
  int selLength = 0;
  int caret() const { return selStart + selLength; }
};

class NumberEntry {
public:
  // maxLength 0: no limit on the digits.
  NumberEntry(int decimals, int maxLength);
  int decimals() const { return decimals_; }
  // "0." and `decimals` zeros; empty without decimals.
  std::string Mask() const;
  // The text written again with the mask; a text that does not read as a number gives 0.
  std::string Formatted(const std::string& text) const;

  // Keys: digits, '.', ',', '-', '+', '\b' (Backspace), 0x7F (Delete). False for any other key
  // (left to the edit); true when the key was taken, `s` then holds the new text and caret.
  bool Key(NumberEditState& s, char key) const;

private:
  bool Full(const std::string& text) const;
  int PointOf(const std::string& text) const;  // index of the point, text length without one
  bool InDecimals(const std::string& text, int caret) const;

  int decimals_;
  int maxLength_;
};

}  // namespace zorv
