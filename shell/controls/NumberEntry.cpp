/*
 * Turns one key press into a new text and caret for a number edit. Key edits a copy of the text as
 * plain characters, Formatted then parses the result and writes it anew, and the caret is found
 * again from its distance to the right end. The object holds just the decimals and the length
 * limit; the edit's state is passed in. Key counts on a text written by Formatted, with all its
 * decimals, and on a selection inside it.
 */
#include "shell/controls/NumberEntry.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/data/format.h"

namespace zorv {
namespace {

char Separator() { return data::DefaultFormatSettings().thousandSeparator; }

std::string WithoutSeparators(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != Separator()) out += c;
  return out;
}

}  // namespace

NumberEntry::NumberEntry(int decimals, int maxLength) : decimals_(std::max(decimals, 0)), maxLength_(maxLength) {}

std::string NumberEntry::Mask() const { return decimals_ == 0 ? std::string() : "0." + std::string(decimals_, '0'); }

std::string NumberEntry::Formatted(const std::string& text) const {
  std::string plain = WithoutSeparators(text);
  double value = data::ParseFloat(plain).value_or(0);
  return data::FormatFloat(Mask(), value);
}

// The point, the decimals and a minus count towards the limit, separators do not: with maxLength
// 5, "12.34" is full.
bool NumberEntry::Full(const std::string& text) const {
  return maxLength_ > 0 && int(WithoutSeparators(text).size()) >= maxLength_;
}

int NumberEntry::PointOf(const std::string& text) const {
  size_t p = text.find('.');
  return p == std::string::npos ? int(text.size()) : int(p);
}

bool NumberEntry::InDecimals(const std::string& text, int caret) const {
  return decimals_ > 0 && text.find('.') != std::string::npos && caret > PointOf(text);
}

bool NumberEntry::Key(NumberEditState& s, char key) const {
  bool digit = base::isAsciiDigit(key);
  if (!digit && key != '.' && key != ',' && key != '-' && key != '+' && key != '\b' && key != 0x7F) return false;
  std::string t = s.text;
  int len = int(t.size());
  bool wholeSelected = s.selLength > 0 && s.selStart == 0 && s.selLength >= len;
  int caret = std::clamp(s.caret(), 0, len);
  bool selection = s.selLength > 0;
  // Where the caret goes afterwards: a distance from the right end, or just after the point.
  int fromRight = len - caret;
  bool afterPoint = false;

  auto eraseSelection = [&] {
    t.erase(size_t(s.selStart), size_t(s.selLength));
    fromRight = int(t.size()) - s.selStart;
  };

  if (digit) {
    if (selection) {
      if (s.selLength == 1 && t[size_t(s.selStart)] == Separator()) return true;
      eraseSelection();
      t.insert(t.begin() + (t.size() - size_t(fromRight)), key);
    } else if (InDecimals(t, caret)) {
      // Decimals are overwritten, which keeps their count: 7 at caret 3 of "12.34" gives "12.74"
      // with the caret at 4. At the very end the last decimal is replaced.
      int at = caret < len ? caret : len - 1;
      t[size_t(at)] = key;
      fromRight = len - (at + 1);
    } else if (!Full(t)) {
      int point = PointOf(t);
      // Key 5 at caret 0 of "0.00" gives "5.00", where inserting would give "50.00".
      bool singleDigitInteger = decimals_ > 0 && point == 1 && base::isAsciiDigit(t[0]) && caret == 0;
      if (singleDigitInteger) t[0] = key, fromRight = len - 1;
      else t.insert(t.begin() + caret, key);
    } else {
      // A full text cannot grow, so the next digit to the right is replaced, stepping over the
      // point or a separator.
      int at = caret;
      while (at < len && !base::isAsciiDigit(t[size_t(at)])) ++at;
      if (at < len) {
        t[size_t(at)] = key;
        fromRight = len - (at + 1);
      }
    }
  } else if (key == '.' || key == ',') {
    afterPoint = true;
  } else if (key == '-') {
    if (t.find('-') == std::string::npos && !Full(t)) t.insert(t.begin(), '-');
  } else if (key == '+') {
    if (!t.empty() && t[0] == '-') t.erase(0, 1);
  } else if (key == '\b') {
    if (selection) {
      eraseSelection();
    } else if (caret > 0) {
      int point = PointOf(t);
      if (InDecimals(t, caret) && caret > point + 1) {
        t[size_t(caret - 1)] = '0';
        fromRight = len - (caret - 1);
      } else if (decimals_ > 0 && caret == point + 1) {
        // Just after the point, Backspace takes the digit before it: "12.34" at caret 3 becomes
        // "1.34" with the caret at 2, again after the point.
        if (point > 0) t.erase(size_t(point - 1), 1);
      } else {
        bool separator = t[size_t(caret - 1)] == Separator();
        t.erase(size_t(caret - 1), 1);
        // A separator goes together with the digit left of it, as removing it alone would leave
        // the value unchanged.
        if (separator && caret >= 2) t.erase(size_t(caret - 2), 1);
      }
    }
  } else {  // Delete
    if (selection) {
      eraseSelection();
    } else if (caret < len) {
      int point = PointOf(t);
      if (decimals_ > 0 && caret >= point && point < len) {
        // On the point itself Delete moves on to the first decimal: "12.34" at caret 2 becomes
        // "12.04" with the caret at 4.
        int at = caret == point ? caret + 1 : caret;
        if (at < len) {
          t[size_t(at)] = '0';
          fromRight = len - (at + 1);
        }
      } else {
        bool separator = t[size_t(caret)] == Separator();
        t.erase(size_t(caret), 1);
        if (separator && caret < int(t.size())) t.erase(size_t(caret), 1);
        fromRight = int(t.size()) - caret;  // the caret keeps its place; the text right of it shrank
      }
    }
  }

  s.text = Formatted(t);
  int newLen = int(s.text.size());
  int point = PointOf(s.text);
  // When the whole text was selected, the caret goes before the point, so typing 5 and then 6 over
  // "12.34" gives "5.00" and then "56.00". The clamp keeps the caret inside a text that came out
  // shorter.
  int place;
  if (afterPoint) place = decimals_ > 0 ? std::min(point + 1, newLen) : newLen;
  else if (wholeSelected && decimals_ > 0) place = point;
  else place = std::clamp(newLen - fromRight, 0, newLen);
  s.selStart = place;
  s.selLength = 0;
  return true;
}

}  // namespace zorv
