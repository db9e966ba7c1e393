/*
 * Gathers independent helpers for paths, delimited texts, the error box, colours and cursors. The
 * text functions work on single bytes, take views and return new strings. ExtractWordN builds on
 * WordPosition, while SplitText keeps the empty parts that those two skip. The cursors share one
 * map: LoadShellCursors fills it, and ShellCursor called before that finds nothing and returns the
 * arrow.
 */
#include "shell/controls/zco/zcoUtils.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleHints>
#include <QWidget>
#include <map>

#include "platform/base/codepage.h"
#include "platform/ui/dialogs.h"

namespace zorv {

std::string JoinPath(std::string_view folder, std::string_view name) {
  // A backslash already there on either side suppresses the added one; if both sides have one,
  // both stay.
  const bool separator = !folder.empty() && folder.back() != '\\' && !name.empty() && name.front() != '\\';
  std::string out(folder);
  if (separator) out += '\\';
  out += name;
  return out;
}

int WordPosition(int n, std::string_view text, std::string_view delimiters) {
  auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
  size_t i = 0;
  int count = 0;
  while (i < text.size() && count < n) {
    while (i < text.size() && isDelimiter(text[i])) ++i;
    if (i < text.size()) {
      // Word 2 of "ab, cd" with comma and blank as delimiters: the first word ends at index 2, the
      // run of two delimiters is skipped, and index 4 is returned as 5.
      if (++count == n) return int(i) + 1;
      while (i < text.size() && !isDelimiter(text[i])) ++i;
    }
  }
  // Also reached for n of zero or less, as the loop is then not entered.
  return 0;
}

std::string ExtractWordN(int n, std::string_view text, std::string_view delimiters) {
  const int pos = WordPosition(n, text, delimiters);
  if (pos == 0) return {};
  const size_t end = text.find_first_of(delimiters, size_t(pos - 1));
  // For a last word with no delimiter after it, npos as the length takes the rest of the text.
  return std::string(text.substr(size_t(pos - 1), end == std::string_view::npos ? end : end - size_t(pos - 1)));
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // For "a;;b;" cut at ";" the parts are "a", "" and "b": after "b" start equals the size and the
  // loop ends.
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string ReplaceCharsInSet(std::string_view text, std::string_view set, char replacement) {
  std::string out(text);
  for (char& c : out)
    if (set.find(c) != std::string_view::npos) c = replacement;
  return out;
}

// The cast to unsigned char matters for Windows-1251 letters: where char is signed they are
// negative and would pass as blanks.
std::string TrimText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

bool IsNullGUID(const base::Guid& guid) { return guid.isNull(); }

void ShowErrorBox(const std::string& text) {
  ui::MessageBoxParams p;
  p.caption = base::utf8ToCp1251("Ошибка");
  p.text = text;
  p.icon = ui::MessageIcon::Error;
  p.buttons = {ui::okButton()};
  ui::messageBox(p);
}

QColor HotLightColor() { return QApplication::palette().color(QPalette::Link); }

void SetHotLightTextColor(QPainter& painter) { painter.setPen(HotLightColor()); }

namespace {
std::map<int, QCursor>& ShellCursors() {
  static std::map<int, QCursor> cursors;
  return cursors;
}
}  // namespace

void LoadShellCursors() {
  // crVSplit, crHSplit and crHandPoint as the report layer numbers them.
  auto& cursors = ShellCursors();
  cursors[15] = QCursor(Qt::SplitVCursor);
  cursors[14] = QCursor(Qt::SplitHCursor);
  cursors[21] = QCursor(Qt::PointingHandCursor);
}

QCursor ShellCursor(int number) {
  auto& cursors = ShellCursors();
  auto it = cursors.find(number);
  return it == cursors.end() ? QCursor(Qt::ArrowCursor) : it->second;
}

bool ShellSingleClick() {
  if (!qApp) return false;
  return QApplication::style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick) != 0;
}

void ShowWindowNoAnimation(QWidget& window) { window.show(); }

}  // namespace zorv
