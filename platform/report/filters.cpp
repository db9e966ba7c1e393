/*
 * Collects the visible objects of a report and writes them as plain text, CSV or HTML. OnData
 * appends each accepted view to the last page of pages_, the concrete filter's Build renders the
 * pages into one string, and AfterExport writes that string to the file. Text and CSV keep the
 * report's own bytes, while HTML is converted to UTF-8. The registered filters live together in
 * one static holder, which is null while they are not registered.
 */
#include "platform/report/filters.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/report/objects.h"
#include "platform/report/registry.h"
#include "platform/report/text.h"

namespace zorv::report {

namespace {

// Report units per character cell of the text export: x = 70 is column 10.
constexpr int kCharWidth = 7, kLineHeight = 16;

// Sorts by top, then left; objects at the same corner keep their order of arrival. Works on a
// copy, so pages_ stays as collected.
std::vector<ExportedObject> InReadingOrder(std::vector<ExportedObject> objects) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const auto& a, const auto& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return objects;
}

std::string HtmlEscaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

std::string TextAlign(int across) {
  switch (across) {
    case alRight: return ";text-align:right";
    case alCenter: return ";text-align:center";
    case alJustify: return ";text-align:justify";
    default: return "";
  }
}

struct Registered {
  TfrTextExportFilter text;
  TfrCSVExportFilter csv;
  TfrHTMLExportFilter html;
};
std::unique_ptr<Registered>& RegisteredFilters() {
  static std::unique_ptr<Registered> filters;
  return filters;
}

}  // namespace

void CollectingFilter::OnData(int x, int y, TfrView& view) {
  if (view.Typ == gtBand || view.IsNonVisual() || !view.Visible) return;
  if (pages_.empty()) pages_.emplace_back();
  const auto* memo = dynamic_cast<const TfrMemoView*>(&view);
  // The two low bits of Alignment are the part compared with alRight, alCenter and alJustify;
  // views other than memos get 0.
  pages_.back().push_back({x, y, view.dx, view.dy, JoinLines(view.Memo), memo ? memo->Alignment & 3 : 0});
}

void CollectingFilter::AfterExport(const std::string& fileName) {
  std::string error;
  if (!base::writeFileAtomic(fileName, Build(), &error))
    throw std::runtime_error(WriteFailureText(errno) + ": " + base::utf8ToCp1251(fileName));
}

std::string TfrTextExportFilter::Build() const {
  std::string out;
  for (size_t p = 0; p < pages_.size(); ++p) {
    std::map<int, std::string> lines;
    // Lines follow the tops: a band of 20 units is one line, not one and a quarter, so rows of a
    // table do not get stray blank lines between them.
    int row = 0, top = 0;
    bool first = true;
    for (const auto& o : InReadingOrder(pages_[p])) {
      if (first) row = o.y / kLineHeight;
      else row += (o.y - top + kLineHeight / 2 - 1) / kLineHeight;
      top = o.y, first = false;
      std::vector<std::string> texts = SplitLines(o.text);
      const int left = std::max(0, o.x / kCharWidth);
      const int right = std::max(left, (o.x + o.width) / kCharWidth);
      for (size_t i = 0; i < texts.size(); ++i) {
        const int length = int(texts[i].size());
        int column = left;
        // With cells 10 to 20 and four characters, right alignment starts at 16 and centring at
        // 13. A text wider than its cells starts at left.
        if (o.across == alRight) column = std::max(left, right - length);
        else if (o.across == alCenter) column = std::max(left, left + (right - left - length) / 2);
        std::string& line = lines[row + int(i)];
        // Padding first guarantees that the subtraction below cannot wrap. The text then
        // overwrites what it overlaps: "xyz" at column 4 of "ABCDEF" gives "ABCDxyz".
        if (int(line.size()) < column) line.resize(size_t(column), ' ');
        line.replace(size_t(column), std::min(texts[i].size(), line.size() - size_t(column)), texts[i]);
      }
    }
    // Starting at the first used row drops the blank space above it; rows 3 and 6 get two blank
    // lines between them.
    int previous = lines.empty() ? 0 : lines.begin()->first;
    for (const auto& [at, line] : lines) {
      for (int blank = previous + 1; blank < at; ++blank) out += "\r\n";
      out += line + "\r\n";
      previous = at;
    }
    if (p + 1 < pages_.size()) out += '\f';
  }
  return out;
}

std::string TfrCSVExportFilter::Build() const {
  std::string out;
  for (const auto& page : pages_) {
    int row = -1;
    bool first = true;
    for (const auto& o : InReadingOrder(page)) {
      // A row is made of objects with exactly equal tops, and a missing object leaves no empty
      // cell.
      if (o.y != row) {
        if (row != -1) out += "\r\n";
        row = o.y;
        first = true;
      }
      if (!first) out += ';';
      first = false;
      if (o.text.find_first_of(";\"\r\n") != std::string::npos) {
        std::string quoted = "\"";
        for (char c : o.text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += quoted + "\"";
      } else {
        out += o.text;
      }
    }
    if (row != -1) out += "\r\n";
  }
  return out;
}

std::string TfrHTMLExportFilter::Build() const {
  std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (const auto& page : pages_) {
    // Absolutely positioned children give their container no height, so it is taken from the
    // lowest bottom edge.
    int height = 0;
    for (const auto& o : page) height = std::max(height, o.y + o.height);
    out += "<div style=\"position:relative;height:" + std::to_string(height) + "px\">\n";
    for (const auto& o : InReadingOrder(page))
      out += "<div style=\"position:absolute;left:" + std::to_string(o.x) + "px;top:" + std::to_string(o.y) +
             "px;width:" + std::to_string(o.width) + "px" + TextAlign(o.across) + "\">" + HtmlEscaped(base::cp1251ToUtf8(o.text)) + "</div>\n";
    out += "</div><hr>\n";
  }
  return out + "</body></html>\n";
}

void RegisterStandardExportFilters() {
  if (RegisteredFilters()) return;
  RegisteredFilters() = std::make_unique<Registered>();
  Registered& f = *RegisteredFilters();
  frRegisterExportFilter(&f.text, W("Текстовый файл (*.txt)"), "*.txt");
  frRegisterExportFilter(&f.csv, W("Файл CSV (*.csv)"), "*.csv");
  frRegisterExportFilter(&f.html, W("Файл HTML (*.html)"), "*.html");
}

void UnRegisterStandardExportFilters() {
  if (!RegisteredFilters()) return;
  Registered& f = *RegisteredFilters();
  // The registry was given pointers into the holder, so they are withdrawn before reset frees it.
  for (TfrExportFilter* filter : std::initializer_list<TfrExportFilter*>{&f.text, &f.csv, &f.html})
    frUnRegisterExportFilter(filter);
  RegisteredFilters().reset();
}

}  // namespace zorv::report
