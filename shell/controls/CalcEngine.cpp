/*
 * Turns single key presses into a display text and works them out strictly from left to right,
 * without operator precedence. The left operand waits in operand_ and its operator in pending_
 * until another operator or '=' calls Compute, whose result returns to the display through
 * SetValue. While fresh_ is set the display holds a finished number, and the next digit starts a
 * new one. Thus 2 + 3 * 4 = gives 20, because '*' first computes 5.
 */
#include "shell/controls/CalcEngine.h"

#include <cmath>

#include "platform/base/numbers.h"
#include "platform/base/text.h"

namespace zorv {
namespace {

// "Ошибка"
const char* const kErrorText = "\xCE\xF8\xE8\xE1\xEA\xE0";
// Counted in characters, so a minus sign and a point use up places too; digits past it are dropped
// silently.
constexpr size_t kMaxDigits = 20;

}  // namespace

double CalcEngine::Value() const {
  if (error_) return 0;
  auto v = base::parseNumber(display_);
  return v ? *v : 0;
}

// Also drops the waiting operator, so a caller that still needs it has to save it first, as '%'
// does. An overflow to infinity ends here as the error state.
void CalcEngine::SetValue(double value) {
  error_ = !std::isfinite(value);
  display_ = error_ ? kErrorText : base::generalText(value);
  pending_ = 0;
  fresh_ = true;
}

bool CalcEngine::Paste(const std::string& text) {
  auto v = base::parseNumber(base::trimmed(text));
  if (!v) return false;
  SetValue(*v);
  return true;
}

void CalcEngine::Compute() {
  double b = Value(), r = 0;
  switch (pending_) {
    case '+': r = operand_ + b; break;
    case '-': r = operand_ - b; break;
    case '*': r = operand_ * b; break;
    case '/':
      if (b == 0) {
        error_ = true;
        display_ = kErrorText;
        pending_ = 0;
        fresh_ = true;
        return;
      }
      r = operand_ / b;
      break;
    default: r = b;
  }
  SetValue(r);
}

bool CalcEngine::Key(char key) {
  if (error_ && key != ' ' && !(key >= '0' && key <= '9') && key != '.') return true;  // only a new number clears it
  if (error_) SetValue(0);
  switch (key) {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      if (fresh_ || display_ == "0") display_.clear();
      else if (display_ == "-0") display_ = "-";
      fresh_ = false;
      if (display_.size() < kMaxDigits) display_ += key;
      return true;
    case '.':
      if (fresh_) display_ = "0";
      fresh_ = false;
      if (display_.find('.') == std::string::npos) display_ += '.';
      return true;
    case '\b':
      if (fresh_) return true;
      display_.pop_back();
      if (display_.empty() || display_ == "-") display_ = "0";
      return true;
    case 'n':
      if (display_[0] == '-') display_.erase(0, 1);
      else if (display_ != "0") display_.insert(0, "-");
      return true;
    case '+': case '-': case '*': case '/':
      // With fresh_ still set no second operand was typed, and the new operator just replaces the
      // waiting one: 5 + * 3 = gives 15.
      if (pending_ && !fresh_) Compute();
      // Compute may have divided by zero; the error must not become the left operand.
      if (error_) return true;
      operand_ = Value();
      pending_ = key;
      fresh_ = true;
      return true;
    case '%': {
      double b = Value();
      char op = pending_;
      // After + or - the percentage is taken of the left operand: 200 + 10 % shows 20, and '='
      // then gives 220. Otherwise 50 % is 0.5.
      double pct = op == '+' || op == '-' ? operand_ * b / 100 : b / 100;
      SetValue(pct);
      pending_ = op;
      return true;
    }
    case '=':
      if (pending_) Compute();
      fresh_ = true;
      return true;
    case ' ':
      error_ = false;
      operand_ = 0;
      SetValue(0);
      return true;
    default:
      return false;
  }
}

}  // namespace zorv
