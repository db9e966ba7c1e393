// The arithmetic of the calculator's keypad: a display text, one pending operation, and the keys
// a pocket calculator has (digits, point, + - * / %, sign, Backspace, reset, result).
#pragma once
#include <string>

namespace zorv {

class CalcEngine {
public:
  // One key: '0'..'9', '.', '+', '-', '*', '/', '%', '=' (result), 'n' (sign), '\b' (delete the
  // last digit), ' ' (reset). False for any other key.
  bool Key(char key);
  // The display's text and its value (0 after an error).
  const std::string& Display() const { return display_; }
  double Value() const;
  bool Error() const { return error_; }
  // Puts a value on the display as a fresh number; no operation waits any longer.
  void SetValue(double value);
  // A number typed elsewhere ("1234.50"): taken as SetValue; false when it does not read.
  bool Paste(const std::string& text);

private:
  void Compute();
  std::string display_ = "0";
  double operand_ = 0;
  char pending_ = 0;
  bool fresh_ = true, error_ = false;
};

}  // namespace zorv
