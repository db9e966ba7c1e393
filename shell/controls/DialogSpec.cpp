/*
 * Builds the button lists of message dialogs, from numeric codes or from a small text language,
 * and computes where the buttons go. Both builders yield DialogButtonSpec records with caption,
 * tag, modal result and the default and cancel marks. LayoutDialog works on plain measurements
 * alone, so the caller measures text and buttons first. Malformed button text raises
 * DialogSpecError.
 */
#include "shell/controls/DialogSpec.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/components.h"

namespace zorv {

DialogButtonSpec ButtonOfCode(int code) {
  struct Row {
    const char* caption;  // Windows-1251
    int result;
  };
  static const Row table[] = {
      {"(none)", 0},
      {"\xC4\xE0", 6},                                  // Да
      {"\xCD\xE5\xF2", 7},                              // Нет
      {"OK", 1},
      {"\xCE\xF2\xEC\xE5\xED\xE0", 2},                  // Отмена
      {"\xCF\xF0\xE8\xEC\xE5\xED\xE8\xF2\xFC", kApplyResult},  // Применить
      {"\xCF\xF0\xE5\xF0\xE2\xE0\xF2\xFC", 3},          // Прервать
      {"\xCF\xEE\xE2\xF2\xEE\xF0\xE8\xF2\xFC", 4},      // Повторить
      {"\xC8\xE3\xED\xEE\xF0\xE8\xF0\xEE\xE2\xE0\xF2\xFC", 5},  // Игнорировать
      {"\xC7\xE0\xEA\xF0\xFB\xF2\xFC", 8},              // Закрыть
      {"\xCF\xF0\xEE\xE4\xEE\xEB\xE6\xE8\xF2\xFC", 11},  // Продолжить
      {"\xD1\xEF\xF0\xE0\xE2\xEA\xE0", 9},              // Справка
  };
  // A code outside 0 to 11 borrows the caption and result of row 0, yet the tag below keeps the
  // code as given.
  const Row& r = code >= 0 && code <= 11 ? table[code] : table[0];
  DialogButtonSpec b;
  b.caption = r.caption;
  b.modalResult = r.result;
  b.tag = code;
  return b;
}

DialogButtons ButtonsFromCodes(const std::vector<int>& codes, int defaultCode) {
  DialogButtons out;
  for (int code : codes) {
    out.push_back(ButtonOfCode(code));
    out.back().isDefault = code == defaultCode;
  }
  // A lone button answers both as default and as cancel, whatever defaultCode says.
  if (out.size() == 1) {
    out[0].isDefault = out[0].isCancel = true;
    return out;
  }
  // Code 4 is preferred to code 2 and the first match ends the search: codes 1, 2, 4 mark 4, codes
  // 1, 2 mark 2, and codes 1, 3 leave no cancel button.
  for (int cancelCode : {4, 2}) {
    auto it = std::find_if(out.begin(), out.end(), [&](const DialogButtonSpec& b) { return b.tag == cancelCode; });
    if (it != out.end()) {
      it->isCancel = true;
      break;
    }
  }
  return out;
}

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Token {
  enum Kind { String, Integer, Word, Other, End } kind = End;
  std::string text;
  int number = 0;
};

// Cuts the text into tokens, leaving i_ just past the one returned; at the end it keeps returning
// End. It holds only a view, so the caller's text must outlive the reader.
class SpecReader {
public:
  explicit SpecReader(std::string_view s) : s_(s) {}
  Token Next() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
    Token t;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (c == '\'') return Quoted();
    // A sign starts a number only when a digit follows directly; otherwise it comes out as Other.
    if (base::isAsciiDigit(c) || ((c == '-' || c == '+') && i_ + 1 < s_.size() && base::isAsciiDigit(s_[i_ + 1]))) return Number();
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = i_;
      while (i_ < s_.size() && IsWordChar(s_[i_])) ++i_;
      t.kind = Token::Word;
      t.text = std::string(s_.substr(b, i_ - b));
      return t;
    }
    t.kind = Token::Other;
    t.text = std::string(1, c);
    ++i_;
    return t;
  }

private:
  Token Quoted() {
    Token t;
    t.kind = Token::String;
    for (++i_;; ++i_) {
      if (i_ >= s_.size()) throw DialogSpecError(ui::uiText("надпись кнопки не закрыта кавычкой"));
      if (s_[i_] != '\'') {
        t.text += s_[i_];
        continue;
      }
      // A doubled quote stands for one quote inside the caption, so 'It''s' reads as It's; a
      // single one closes it.
      if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
        t.text += '\'';
        ++i_;
        continue;
      }
      ++i_;
      return t;
    }
  }
  Token Number() {
    size_t b = i_;
    ++i_;
    while (i_ < s_.size() && base::isAsciiDigit(s_[i_])) ++i_;
    std::string_view digits = s_.substr(b, i_ - b);
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped first.
    if (digits[0] == '+') digits.remove_prefix(1);
    Token t;
    t.kind = Token::Integer;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
    if (ec != std::errc() || end != digits.data() + digits.size()) throw DialogSpecError(ui::uiText("число вне допустимого диапазона"));
    return t;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

// A quoted caption opens a button, and the numbers and words after it apply to that button until
// the next caption. For example, 'Yes' 5 default w=80, 'No' gives Yes the tag 5, the result 6, the
// default mark and the width 80, then a plain No. Commas, other stray characters and unknown words
// are skipped.
DialogButtons ParseButtonSpec(std::string_view spec) {
  DialogButtons out;
  SpecReader reader(spec);
  auto current = [&]() -> DialogButtonSpec& {
    if (out.empty()) throw DialogSpecError(ui::uiText("перед числом или ключевым словом нет кнопки"));
    return out.back();
  };
  for (Token t = reader.Next(); t.kind != Token::End; t = reader.Next()) {
    if (t.kind == Token::String) {
      DialogButtonSpec b;
      b.caption = t.text;
      out.push_back(std::move(b));
    } else if (t.kind == Token::Integer) {
      current().tag = t.number;
      // The result is one above the tag, so tag 0 gives 1; a later number for the same button
      // replaces both.
      current().modalResult = t.number + 1;
    } else if (t.kind == Token::Word) {
      std::string word = base::upper1251(t.text);
      if (word == "CANCEL") {
        current().isCancel = true;
      } else if (word == "DEFAULT") {
        current().isDefault = true;
      } else if (word == "WIDTH" || word == "W") {
        // Both tokens are consumed here, so the width's number is not taken for a tag by the loop.
        Token eq = reader.Next(), n = reader.Next();
        if (eq.kind != Token::Other || eq.text != "=" || n.kind != Token::Integer)
          throw DialogSpecError(ui::uiText("после Width нужны = и число"));
        current().width = n.number;
      }
    }
  }
  if (out.size() == 1) out[0].isDefault = out[0].isCancel = true;
  return out;
}

std::string BreakParagraphs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Pairs are taken from the left: three backticks give a line break and one backtick, and a
    // single one stays as it is.
    if (text[i] == '`' && i + 1 < text.size() && text[i + 1] == '`') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

int DialogButtonWidth(int textWidth) { return std::max(textWidth + 36, kDialogButtonMinWidth); }

// Button positions are relative to the bar, not to the client area. With the buttons below, each
// keeps its own width; at the right, all take the widest one's.
DialogLayout LayoutDialog(const DialogLayoutInput& in) {
  DialogLayout out;
  int sumWidths = 0, widest = 0;
  for (int w : in.buttonWidths) {
    // Adds a gap for each button, the last included, which leaves room for the 2 pixels kept at
    // the right edge.
    sumWidths += w + kDialogButtonGap;
    widest = std::max(widest, w);
  }
  int n = int(in.buttonWidths.size());
  if (in.buttonsBelow) {
    out.barHeight = 30;
    out.clientWidth = std::max(in.leftWidth + in.textWidth + 10, sumWidths);
    // The icon's column stands above the bar, with the margin it has at the top (as the 42 of the
    // buttons at the right): counted against the whole height it was cut off at the bottom.
    out.clientHeight = std::max(30 + in.textHeight + 10, in.leftHeight ? in.leftHeight + 5 + out.barHeight : 0);
    out.barWidth = out.clientWidth;
    out.buttons.resize(n);
    int offset = 2;
    // Runs from the last button to the first so that the row ends at the right edge: in a bar of
    // 300, a last button 100 wide starts at 300 - 2 - 100 = 198.
    for (int i = n - 1; i >= 0; --i) {
      int w = in.buttonWidths[i];
      out.buttons[i] = {out.barWidth - offset - w, 5, w};
      offset += w + kDialogButtonGap;
    }
  } else {
    int column = n * (kDialogButtonHeight + kDialogButtonGap);
    out.barWidth = widest + 10;
    out.clientWidth = in.leftWidth + in.textWidth + widest + 20;
    // The tallest of button column, text and the minimum of 42 decides, so a dialog with no
    // buttons and no text still gets 42.
    out.clientHeight = std::max({column + 10, in.textHeight + 10, 42});
    out.barHeight = out.clientHeight;
    for (int i = 0; i < n; ++i) out.buttons.push_back({5, 2 + i * (kDialogButtonHeight + kDialogButtonGap), widest});
  }
  return out;
}

}  // namespace zorv
