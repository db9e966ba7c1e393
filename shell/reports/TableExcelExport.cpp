#include "shell/reports/TableExcelExport.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <xlsxwriter.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/process.h"
#include "platform/report/objects.h"
#include "platform/report/registry.h"
#include "platform/report/text.h"

namespace zorv {

using report::W;

namespace {

constexpr char kTitleEnd = '\x1E';

std::string Clean(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x20) text.pop_back();
  std::erase(text, '\r');
  return text;
}

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

// A printed number: blanks and no-break blanks go, the format's separator (or a point) is the
// decimal point. Nothing when the text is no number.
std::optional<double> ReadNumber(std::string text, char separator) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\xA0'; });
  if (separator != '.') {
    std::erase(text, '.');  // a point is then a thousands separator
    std::replace(text.begin(), text.end(), separator, '.');
  }
  return base::parseNumber(text);
}

std::string NumberFormat(const std::string& text) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= '0' && text[i] <= '9')) last = i;
  if (last == std::string::npos) return "0";  // a whole number
  size_t decimals = 0;
  for (size_t i = last + 1; i < text.size(); ++i) decimals += text[i] >= '0' && text[i] <= '9';
  return decimals ? "0." + std::string(decimals, '0') : "0";
}

std::optional<int32_t> ReadDate(const std::string& text) {
  int d = 0, m = 0, y = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) != 3) return std::nullopt;
  if (y < 100) y += 2000;
  if (!base::isValidYmd(y, m, d)) return std::nullopt;
  return base::julianFromYmd(y, m, d);
}

std::string Utf8(const std::string& text1251) { return base::cp1251ToUtf8(text1251); }

}  // namespace

TTableExcelExport::TTableExcelExport() {
  Open = [](const std::string& file) { base::startProcess({"xdg-open", file}); };
  report::frRegisterExportFilter(this, W("Файл Excel - табличный экспорт (Microsoft Excel, OpenOffice Calc) (*.xlsx)"),
                                 "*.xlsx");
}

TTableExcelExport::~TTableExcelExport() { report::frUnRegisterExportFilter(this); }

void TTableExcelExport::OnBeginDoc() {
  title_.clear();
  cells_.clear();
  offset_ = 0;
  largestY_ = 0;
  page_ = 0;
}

void TTableExcelExport::OnBeginPage(int pageIndex) { page_ = pageIndex; }

void TTableExcelExport::OnData(int x, int y, report::TfrView& view) {
  std::string raw = report::JoinLines(view.Memo);
  if (raw.empty()) return;
  std::string text = Clean(raw);
  const int band = view.ParentBandType;
  if (band == int(report::BandType::ReportTitle)) {
    title_ += text + kTitleEnd;
    return;
  }
  const bool header = band == int(report::BandType::PageHeader) || band == int(report::BandType::MasterHeader);
  const bool data = band == int(report::BandType::MasterData) || band == int(report::BandType::DetailData);
  if ((header && page_ != 0) || (!header && !data)) return;

  CellRecord cell;
  cell.x = x;
  cell.y = y + offset_;
  cell.right = x + view.dx;
  cell.bottom = y + offset_ + view.dy;
  cell.band = band;
  cell.text = text;
  const int cls = (uint32_t(view.Format) >> 24) & 0x0F;
  const char separator = char(view.Format & 0xFF) ? char(view.Format & 0xFF) : ',';
  if (IsBlank(text)) {
    cell.value = std::string();
  } else if (cls == report::fcNumber) {
    std::optional<double> number = ReadNumber(text, separator);
    if (!number) throw std::runtime_error(W("Объект ") + view.Name + W(" не содержит числа: ") + text);
    cell.value = *number;
    cell.numberFormat = NumberFormat(text);
  } else if (cls == report::fcDate) {
    std::optional<int32_t> date = ReadDate(text);
    if (!date) throw std::runtime_error(W("Объект ") + view.Name + W(" не содержит даты: ") + text);
    cell.value = data::Date{*date};
    cell.numberFormat = "dd.mm.yyyy";
  } else {
    cell.value = text;
    if (cls == report::fcText) cell.numberFormat = "@";
  }
  cells_.push_back(std::move(cell));
  largestY_ = std::max(largestY_, y);
}

void TTableExcelExport::OnEndPage() { offset_ += largestY_ + 10; }

void TTableExcelExport::OnEndDoc() {
  // Both corners of every cell take part: a column starts where an edge lies more than the
  // tolerance beyond the edge that started the current one.
  auto assign = [](std::vector<std::pair<int, int*>> edges) {
    std::stable_sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int number = 0, start = 0;
    for (auto& [coordinate, slot] : edges) {
      if (number == 0 || coordinate - start > kTolerance) {
        ++number;
        start = coordinate;
      }
      *slot = number;
    }
  };
  std::vector<std::pair<int, int*>> xs, ys;
  for (CellRecord& c : cells_) {
    xs.emplace_back(c.x, &c.column);
    xs.emplace_back(c.right, &c.rightColumn);
    ys.emplace_back(c.y, &c.row);
    ys.emplace_back(c.bottom, &c.bottomRow);
  }
  assign(std::move(xs));
  assign(std::move(ys));
}

void TTableExcelExport::AfterExport(const std::string& fileName) {
  lxw_workbook* book = workbook_new(fileName.c_str());
  if (!book) throw std::runtime_error("Cannot create " + fileName);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* headerFormat = workbook_add_format(book);
  format_set_border(headerFormat, LXW_BORDER_THIN);
  format_set_bold(headerFormat);
  format_set_bg_color(headerFormat, 0x99CCFF);  // colour 37 of the classic palette
  format_set_pattern(headerFormat, LXW_PATTERN_SOLID);
  format_set_align(headerFormat, LXW_ALIGN_CENTER);
  format_set_align(headerFormat, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(headerFormat);
  std::map<std::string, lxw_format*> numberFormats;
  auto formatFor = [&](const std::string& code) -> lxw_format* {
    if (code.empty()) return nullptr;
    auto [it, added] = numberFormats.emplace(code, nullptr);
    if (added) {
      it->second = workbook_add_format(book);
      format_set_num_format(it->second, code.c_str());
    }
    return it->second;
  };

  const int titles = int(std::count(title_.begin(), title_.end(), kTitleEnd));
  int headerColumns = 0, headerRows = 0;
  std::map<int, size_t> widths;  // column (from 1) -> characters
  for (const CellRecord& c : cells_) {
    const int firstRow = c.row + titles + 1, lastRow = std::max(firstRow, c.bottomRow + titles);
    const int firstColumn = c.column, lastColumn = std::max(firstColumn, c.rightColumn - 1);
    const bool header = c.band == int(report::BandType::PageHeader) || c.band == int(report::BandType::MasterHeader);
    lxw_format* format = header ? headerFormat : formatFor(c.numberFormat);
    const lxw_row_t r = lxw_row_t(firstRow - 1);
    const lxw_col_t col = lxw_col_t(firstColumn - 1);
    if (lastRow > firstRow || lastColumn > firstColumn)
      worksheet_merge_range(sheet, r, col, lxw_row_t(lastRow - 1), lxw_col_t(lastColumn - 1), "", format);
    if (const double* number = std::get_if<double>(&c.value)) {
      worksheet_write_number(sheet, r, col, *number, format);
    } else if (const data::Date* date = std::get_if<data::Date>(&c.value)) {
      base::Ymd d = base::ymdFromJulian(date->julian);
      lxw_datetime when{d.year, d.month, d.day, 0, 0, 0};
      worksheet_write_datetime(sheet, r, col, &when, format);
    } else {
      worksheet_write_string(sheet, r, col, Utf8(c.text).c_str(), format);
    }
    if (header) {
      headerColumns = std::max(headerColumns, lastColumn);
      headerRows = std::max(headerRows, lastRow);
    }
    if (lastColumn == firstColumn) widths[firstColumn] = std::max(widths[firstColumn], c.text.size() + 2);
  }
  size_t start = 0;
  for (int j = 0; j < titles; ++j) {
    size_t end = title_.find(kTitleEnd, start);
    std::string piece = Utf8(title_.substr(start, end - start));
    start = end + 1;
    if (headerColumns > 1) worksheet_merge_range(sheet, lxw_row_t(j), 0, lxw_row_t(j), lxw_col_t(headerColumns - 1), piece.c_str(), nullptr);
    else worksheet_write_string(sheet, lxw_row_t(j), 0, piece.c_str(), nullptr);
  }
  for (const auto& [column, characters] : widths)
    worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), double(std::min<size_t>(characters, 60)), nullptr);
  (void)headerRows;
  cells_.clear();
  lxw_error result = workbook_close(book);
  if (result != LXW_NO_ERROR)
    throw std::runtime_error("Cannot write " + fileName + ": " + lxw_strerror(result));
  Open(fileName);
}

}  // namespace zorv
