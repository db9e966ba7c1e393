#include "platform/report/filters.h"

#include <algorithm>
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

constexpr int kCharWidth = 7, kLineHeight = 16;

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
  pages_.back().push_back({x, y, view.dx, view.dy, JoinLines(view.Memo)});
}

void CollectingFilter::AfterExport(const std::string& fileName) {
  std::string error;
  if (!base::writeFileAtomic(fileName, Build(), &error)) throw std::runtime_error(base::utf8ToCp1251(error));
}

std::string TfrTextExportFilter::Build() const {
  std::string out;
  for (size_t p = 0; p < pages_.size(); ++p) {
    std::map<int, std::string> lines;
    for (const auto& o : InReadingOrder(pages_[p])) {
      std::vector<std::string> texts = SplitLines(o.text);
      for (size_t i = 0; i < texts.size(); ++i) {
        std::string& line = lines[o.y / kLineHeight + int(i)];
        const size_t column = size_t(std::max(0, o.x / kCharWidth));
        if (line.size() < column) line.resize(column, ' ');
        line.replace(column, std::min(texts[i].size(), line.size() - column), texts[i]);
      }
    }
    int previous = lines.empty() ? 0 : lines.begin()->first;
    for (const auto& [row, line] : lines) {
      for (int blank = previous + 1; blank < row; ++blank) out += "\r\n";
      out += line + "\r\n";
      previous = row;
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
    int height = 0;
    for (const auto& o : page) height = std::max(height, o.y + o.height);
    out += "<div style=\"position:relative;height:" + std::to_string(height) + "px\">\n";
    for (const auto& o : InReadingOrder(page))
      out += "<div style=\"position:absolute;left:" + std::to_string(o.x) + "px;top:" + std::to_string(o.y) +
             "px;width:" + std::to_string(o.width) + "px\">" + HtmlEscaped(base::cp1251ToUtf8(o.text)) + "</div>\n";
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
  for (TfrExportFilter* filter : std::initializer_list<TfrExportFilter*>{&f.text, &f.csv, &f.html})
    frUnRegisterExportFilter(filter);
  RegisteredFilters().reset();
}

}  // namespace zorv::report
