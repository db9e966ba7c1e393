#include "shell/reports/TableExcelExport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <stdexcept>

#include <xlsxwriter.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/data/format.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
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

// A printed number: blanks and no-break blanks go, the separator it was printed with is the
// decimal point. Nothing when the text is no number.
std::optional<double> ReadNumber(std::string text, char separator) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\xA0'; });
  if (separator != '.') {
    std::erase(text, '.');  // a point is then a thousands separator
    std::replace(text.begin(), text.end(), separator, '.');
  }
  return base::parseNumber(text);
}

// The decimal point the engine printed a number with: the format's own for its fixed kinds, the
// settings' for the standard kind and the format texts.
char PrintedSeparator(int32_t format) {
  const int index = (format >> 16) & 0xFF;
  const char own = char(format & 0xFF);
  if (index >= 1 && index <= 3) return own ? own : '.';
  return data::DefaultFormatSettings().decimalSeparator;
}

// As many decimal places as the text has digits after its decimal point: a blank of the grouping
// or a minus sign starts none.
std::string NumberFormat(const std::string& text, char separator) {
  const size_t point = text.rfind(separator);
  if (point == std::string::npos) return "0";  // a whole number
  size_t decimals = 0;
  for (size_t i = point + 1; i < text.size(); ++i) decimals += text[i] >= '0' && text[i] <= '9';
  return decimals ? "0." + std::string(decimals, '0') : "0";
}

// A printed date or time read back by the display format that printed it: the format's d, m, y,
// h, n, s and z fields take the digit runs of the text in turn. Nothing when a field finds no
// digits, the format spells months or days as words, or the date is no calendar date.
std::optional<data::DateTime> ReadByFormat(std::string_view text, std::string_view format) {
  int fields[128] = {};
  bool seen[128] = {};
  size_t at = 0;
  for (size_t i = 0; i < format.size();) {
    const char c = char(std::tolower(static_cast<unsigned char>(format[i])));
    if (format[i] == '"' || format[i] == '\'') {  // quoted text prints as is
      const size_t end = format.find(format[i], i + 1);
      i = end == std::string_view::npos ? format.size() : end + 1;
      continue;
    }
    if (std::string_view("dmyhnsz").find(c) == std::string_view::npos) {
      ++i;
      continue;
    }
    size_t run = 0;
    while (i < format.size() && std::tolower(static_cast<unsigned char>(format[i])) == c) ++i, ++run;
    if ((c == 'd' || c == 'm') && run > 2) return std::nullopt;  // names, not numbers
    while (at < text.size() && !(text[at] >= '0' && text[at] <= '9')) ++at;
    if (at == text.size()) return std::nullopt;
    int value = 0;
    for (size_t digits = 0; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9; ++at, ++digits)
      value = value * 10 + (text[at] - '0');
    fields[int(c)] = value;
    seen[int(c)] = true;
  }
  for (; at < text.size(); ++at)
    if (text[at] >= '0' && text[at] <= '9') return std::nullopt;  // digits the format does not place
  data::DateTime when{0, 0};
  if (seen[int('d')] || seen[int('m')] || seen[int('y')]) {
    int year = fields[int('y')];
    if (year < 100) year += year < 50 ? 2000 : 1900;
    if (!base::isValidYmd(year, fields[int('m')], fields[int('d')])) return std::nullopt;
    when.julian = base::julianFromYmd(year, fields[int('m')], fields[int('d')]);
  }
  const int h = fields[int('h')], n = fields[int('n')], sec = fields[int('s')], ms = fields[int('z')];
  if (h > 23 || n > 59 || sec > 59 || ms > 999) return std::nullopt;
  when.ms = ((h * 60 + n) * 60 + sec) * 1000 + ms;
  return when;
}

// The display format as a spreadsheet number format: minutes are "m" there, milliseconds "000";
// quoted text stays quoted, any other letter is escaped so it prints as itself.
std::string SheetFormat(std::string_view format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const char lower = char(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"' || c == '\'') {
      const size_t end = std::min(format.find(c, i + 1), format.size());
      out += '"';
      out += format.substr(i + 1, end - i - 1);
      out += '"';
      i = end;
    } else if (lower == 'n') {
      out += 'm';
    } else if (lower == 'z') {
      out += '0';
    } else if (std::string_view("dmyhs").find(lower) != std::string_view::npos) {
      out += lower;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// A date, a time (on no day) or both as the spreadsheet writes them; nothing for other values.
std::optional<lxw_datetime> SheetDateTime(const report::Value& value) {
  int32_t julian = 0, ms = 0;
  if (const auto* date = std::get_if<data::Date>(&value)) julian = date->julian;
  else if (const auto* time = std::get_if<data::Time>(&value)) ms = time->ms;
  else if (const auto* both = std::get_if<data::DateTime>(&value)) julian = both->julian, ms = both->ms;
  else return std::nullopt;
  lxw_datetime when{0, 0, 0, ms / 3600000, ms / 60000 % 60, (ms % 60000) / 1000.0};
  if (julian != 0) {
    const base::Ymd d = base::ymdFromJulian(julian);
    when.year = d.year, when.month = d.month, when.day = d.day;
  }
  return when;
}

std::string Utf8(const std::string& text1251) { return base::cp1251ToUtf8(text1251); }

}  // namespace

TTableExcelExport::TTableExcelExport() {
  // The workbook is written by then: a desktop without a program to show it says so, not nothing.
  Open = [](const std::string& file) {
    if (base::startProcess({"xdg-open", file}) < 0)
      report::ShowMessageBox(W("Экспорт"),
                             W("Файл сохранён: ") + base::utf8ToCp1251(file) +
                                 W("\r\nОткрыть его не удалось: не найдена программа, открывающая электронные таблицы (xdg-open)."),
                             ui::MessageIcon::Warning);
  };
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
  if (IsBlank(text)) {
    cell.value = std::string();
  } else if (cls == report::fcNumber) {
    const char separator = PrintedSeparator(view.Format);
    std::optional<double> number = ReadNumber(text, separator);
    if (!number) throw std::runtime_error(W("Объект ") + view.Name + W(" не содержит числа: ") + text);
    cell.value = *number;
    cell.numberFormat = NumberFormat(text, separator);
  } else if (cls == report::fcDate || cls == report::fcTime) {
    const std::string format = report::DisplayFormatText(view);
    std::optional<data::DateTime> when = ReadByFormat(text, format);
    if (!when) throw std::runtime_error(W("Объект ") + view.Name + W(" не содержит даты: ") + text);
    if (cls == report::fcTime) cell.value = data::Time{when->ms};
    else if (when->ms == 0) cell.value = data::Date{when->julian};
    else cell.value = *when;
    cell.numberFormat = SheetFormat(format);
  } else if (cls == report::fcBoolean) {
    // A bare number prints as its part of the format; a text the format already gave stays.
    cell.value = text;
    if (std::optional<int64_t> flag = data::ParseInteger(text)) {
      const std::string format = report::DisplayFormatText(view);
      if (size_t semi = format.find(';'); semi != std::string::npos)
        cell.text = *flag != 0 ? format.substr(semi + 1) : format.substr(0, semi);
      cell.value = cell.text;
    }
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
  // The workbook is written aside and renamed over the name, so a failed write (a full disk) leaves
  // no half workbook and keeps a file it was to replace.
  int failure = 0;
  auto write = [&](const std::string& aside, std::string*) { return (failure = WriteBook(aside)) == 0; };
  if (!base::writeFileAside(fileName, write, nullptr))
    // The file's name as the system writes it; the reason in the user's words.
    throw std::runtime_error(report::WriteFailureText(failure) + ": " + base::utf8ToCp1251(fileName));
  Open(fileName);
}

int TTableExcelExport::WriteBook(const std::string& fileName) {
  errno = 0;
  lxw_workbook* book = workbook_new(fileName.c_str());
  if (!book) return errno ? errno : EIO;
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
    } else if (std::optional<lxw_datetime> when = SheetDateTime(c.value)) {
      worksheet_write_datetime(sheet, r, col, &*when, format);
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
  errno = 0;
  const lxw_error result = workbook_close(book);
  const int error = errno;  // the failed call's, before anything else runs
  return result == LXW_NO_ERROR ? 0 : error ? error : EIO;
}

}  // namespace zorv
