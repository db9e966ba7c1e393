/*
 * Turns the prepared pages of a report into lines of text and saves them. BuildLines first gathers
 * the archived views of all pages into rows, plain ones by row code and array ones by array
 * number, and only then formats them, because a row can collect cells from several pages.
 * FormatValue turns a printed memo into file text and leaves the type letter in LastType, which
 * the array field definitions read right after the call. A value that would break the layout
 * raises ExportToSVError, so Execute builds all lines before it asks for a file name.
 */
#include "shell/reports/ToolExportToSV.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <QString>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/report/objects.h"
#include "platform/report/prepared.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/filedialogs.h"
#include "shell/reports/ReportNeighbours.h"
#include "shell/reports/frExternalView.h"

namespace zorv {

using report::W;

namespace {

// Zero padding makes text order equal number order inside the row keys: 42 gives "00042" and sorts
// before "00120". From 0 to 99999 the result is exactly five characters, which BuildLines relies
// on when it cuts the prefix off again.
std::string SignedFive(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return n < 0 ? "-" + digits : digits;
}

std::string Without(std::string text, std::string_view chars) {
  std::erase_if(text, [&](char c) { return chars.find(c) != std::string_view::npos; });
  return text;
}

// The markup's entities: the row codes and texts may hold any of these.
std::string Escape(std::string_view text) {
  // One pass over the source characters, so the ampersand of an entity just written is not escaped
  // again: a<b gives a&lt;b.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Pads with blanks or cuts, so the "//" remark of a header line starts at the thirteenth character
// whatever the value's length.
std::string Fixed12(std::string value) {
  value.resize(12, ' ');
  return value;
}

std::string DdMmYy(int32_t julian) {
  base::Ymd d = base::ymdFromJulian(julian);
  char out[16];
  std::snprintf(out, sizeof out, "%02d/%02d/%02d", d.day, d.month, d.year % 100);
  return out;
}

// The display class sits in bits 24 to 27 of Format; the cast to unsigned keeps a set top bit from
// being carried down by the shift.
int FormatClass(const report::TfrView& view) { return (uint32_t(view.Format) >> 24) & 0x0F; }

// Borrows the view from the page objects BuildLines keeps loaded. The page counts from 0; CellName
// adds 1 for the user.
struct CellOfRow {
  const TfrExternalView* view = nullptr;
  int page = 0;
};
// The map keeps the cells in ascending column order, and the comma counting in BuildLines depends
// on that.
struct Row {
  std::string key;
  std::map<int, CellOfRow> cells;
};

std::string CellName(const CellOfRow& cell) {
  return W("объект ") + cell.view->Name + W(" на странице ") + std::to_string(cell.page + 1);
}

// An occupied column keeps its first cell, as emplace does not overwrite. In a row with a key the
// second cell stops the export, and the message names both.
void Store(Row& row, int column, const CellOfRow& cell) {
  auto [it, added] = row.cells.emplace(column, cell);
  // Rows without a code are never written: their cells cannot collide.
  if (!added && !row.key.empty())
    throw ExportToSVError(W("Экспорт остановлен: ") + CellName(cell) + W(" и ") + CellName(it->second) +
                          W(" занимают одну ячейку (строка ") + row.key + W(", графа ") + std::to_string(column) + ")");
}

// Finds the row ignoring case or appends a new one. The reference holds only until the next row is
// added to the vector, so it has to be used at once.
Row& RowByKey(std::vector<Row>& rows, const std::string& key) {
  for (Row& r : rows)
    if (base::equalNoCase1251(r.key, key)) return r;
  rows.push_back({key, {}});
  return rows.back();
}

bool LessNoCase(const std::string& a, const std::string& b) { return base::compareNoCase1251(a, b) < 0; }

// Returns the first match in page order, or null. With `top` given the object must also start at
// exactly that y, which ties a row label to the views printed on its own line.
const report::TfrView* FindByName(const std::vector<std::unique_ptr<report::TfrView>>& objects, std::string_view name,
                                  std::optional<int32_t> top) {
  for (const auto& o : objects)
    if (base::equalNoCase1251(o->Name, name) && (!top || o->y == *top)) return o.get();
  return nullptr;
}

std::string LabelText(const report::TfrView& label) {
  return Without(report::JoinLines(label.Memo), std::string_view("\r\n\x01", 3));
}

}  // namespace

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Numbers, dates and logical values are read from the first memo line only; other classes join all
// lines. The Last fields describe the latest call, so they must be read before the next one. If a
// value is refused, LastType is already set while LastText still holds the previous text.
std::string TToolExportToSV::FormatValue(const report::TfrView& view) {
  const std::vector<std::string>& lines = view.Memo;
  std::string text;
  LastValue = report::Value{};
  switch (FormatClass(view)) {
    case report::fcNumber: {
      LastType = "N";
      double value = 0;
      if (!lines.empty()) {
        std::string t = base::trimmed(lines.front());
        // Parentheses mark a negative amount. With a decimal comma "(1 234,50)" loses them, then
        // its blank, becomes "1234.50" and ends as -1234.5.
        bool negative = t.size() >= 2 && t.front() == '(' && t.back() == ')';
        if (negative) t = t.substr(1, t.size() - 2);
        // Blanks (also the no-break blank A0h) and the thousands separator go.
        std::erase_if(t, [&](char c) { return c == ' ' || c == '\xA0' || (decimalSeparator_ == '.' && c == ','); });
        if (decimalSeparator_ == ',') std::replace(t.begin(), t.end(), ',', '.');
        if (!t.empty()) {
          std::optional<double> parsed = base::parseNumber(t);
          if (!parsed)
            throw ExportToSVError(W("Экспорт остановлен: объект ") + view.Name + W(" не содержит числа: ") +
                                  lines.front());
          value = negative ? -*parsed : *parsed;
          text = base::generalText(value, 15);
        }
      }
      // An empty memo still sets the value to 0, while the text stays empty, so the file shows a
      // blank and not a zero.
      LastValue = value;
      break;
    }
    case report::fcDate:
    case report::fcTime: {
      LastType = "D";
      std::string t = lines.empty() ? std::string() : base::trimmed(lines.front());
      if (!t.empty()) {
        // The short date form of the user's locale: dd.mm.yyyy (two-digit years in this century).
        int d = 0, m = 0, y = 0;
        // The fourth conversion only succeeds when something follows the year, so "05.03.2024x"
        // gives 4 instead of 3 and is refused.
        char tail = 0;
        bool ok = std::sscanf(t.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) == 3;
        if (ok && y < 100) y += 2000;
        if (!ok || !base::isValidYmd(y, m, d))
          throw ExportToSVError(W("Экспорт остановлен: объект ") + view.Name + W(" не содержит даты: ") + t);
        int32_t julian = base::julianFromYmd(y, m, d);
        text = base::dtos(julian);
        LastValue = data::Date{julian};
      }
      break;
    }
    case report::fcBoolean:
      LastType = "L";
      if (!lines.empty()) text = report::ToBool(report::Value(base::trimmed(lines.front()))) ? "T" : "F";
      break;
    default:
      LastType = "C";
      text = report::JoinLines(lines);
  }
  // The 01h characters are removed for every class, before the text is both remembered and
  // returned.
  text = Without(std::move(text), std::string_view("\x01", 1));
  LastText = text;
  return text;
}

std::vector<std::string> TToolExportToSV::BuildLines(const report::TfrPreparedPages& pages,
                                                     const base::Guid& templateGuid, ExportToSVServices& services) {
  // Owns the objects of all pages until the lines are written, as the rows hold plain pointers to
  // them. Growing the outer vector moves the inner ones but leaves the objects where they are.
  std::vector<std::vector<std::unique_ptr<report::TfrView>>> loaded;
  std::vector<Row> dataRows;
  // The comparison ignores case, so array numbers that differ only in case share one array.
  std::map<std::string, std::vector<Row>, decltype(&LessNoCase)> arrays(&LessNoCase);

  for (int p = 0; p < pages.Count(); ++p) {
    loaded.push_back(pages.LoadObjects(p));
    const auto& objects = loaded.back();
    for (const auto& o : objects) {
      const std::string cls = o->ClassName();
      // The class name check is what permits the static_cast below; another class must not be let
      // through without being a TfrExternalView.
      if (cls != "TfrExternalView" && cls != "TfrCellsView") continue;
      const auto* view = static_cast<const TfrExternalView*>(o.get());
      if (!view->SaveInArxiv) continue;
      CellOfRow cell{view, p};
      // For ArrayType 1 a cell goes into the first row that has no view of its name yet. Views
      // printed as A, B, A, B thus give two rows: the second A finds the first row taken and opens
      // another, which the second B then joins.
      if (view->IsArrayCell() && view->ArrayType == 1) {
        std::vector<Row>& rows = arrays[view->ArrayNum];
        std::string label;
        if (const report::TfrView* l = FindByName(objects, view->ExportTxtRow, std::nullopt)) label = base::trimmed(LabelText(*l));
        // Page, top and order make a 15-character prefix that sorts rows by printed position. Page
        // 0, top 120, order 2 and label "A" give "000000012000002A"; the prefix is cut off when
        // the row is written.
        std::string key = SignedFive(p) + SignedFive(view->y) + SignedFive(view->ArrayOrder) + label;
        auto free = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
          return std::none_of(r.cells.begin(), r.cells.end(),
                              [&](const auto& c) { return base::equalNoCase1251(c.second.view->Name, view->Name); });
        });
        if (free == rows.end()) {
          rows.push_back({key, {}});
          // Taken again because push_back may have moved the rows.
          free = rows.end() - 1;
        }
        // The cell must be stored before the sort, which moves rows and leaves the iterator
        // pointing at a different one.
        Store(*free, view->ArrayOrder, cell);
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
        continue;
      }
      std::string key;
      // Here the label must stand at the view's own y. Without one the key stays empty, and a
      // plain row with an empty key is left out of the file.
      if (const report::TfrView* l = FindByName(objects, view->ExportTxtRow, view->y)) {
        std::string code = LabelText(*l);
        // Array rows carry the top in front of the code, five characters that are removed on
        // writing. Plain rows use the code alone, so equal codes on different pages fall into one
        // row.
        key = view->IsArrayCell() ? SignedFive(view->y) + base::trimmed(code) : code;
      }
      key = base::asciiUpper(Without(key, std::string_view("\x01", 1)));
      std::vector<Row>& target = view->IsArrayCell() ? arrays[view->ArrayNum] : dataRows;
      Store(RowByKey(target, key), view->ExportTxtCol, cell);
    }
  }

  std::vector<std::string> out;
  const std::string dbType = services.DatabaseType();
  const bool variantFromDatabase = dbType == "C" || dbType == "W";
  // When the form information cannot be read, the six header lines are left out and the user is
  // not asked for a variant.
  if (std::optional<FormInfo> info = services.ReadFormInfo(templateGuid, variantFromDatabase)) {
    std::string variant = info->variant;
    // A cancelled choice gives three blanks and does not stop the export.
    if (!variantFromDatabase) variant = services.ChooseVariant().value_or("   ");
    out.push_back(Fixed12(info->okud) + W("//Код ОКУД"));
    out.push_back(Fixed12(services.EnterpriseCode() + std::string(12, ' ')) + W("//Код предприятия"));
    out.push_back(Fixed12(DdMmYy(info->periodStart)) + W("//Начало расчета"));
    out.push_back(Fixed12(DdMmYy(info->periodEnd)) + W("//Конец расчета"));
    // The leading "* " uses two of the twelve places, so ten remain for the form code.
    out.push_back(Fixed12("* " + info->formCode) + W("//Код формы"));
    out.push_back(Fixed12(variant) + W("//Код варианта"));
  }
  for (const char* line : {"* Дальше идут данные", "*", "*", "*", "* Дальше идут разделы", "#"}) out.push_back(W(line));

  std::stable_sort(dataRows.begin(), dataRows.end(), [](const Row& a, const Row& b) { return LessNoCase(a.key, b.key); });
  for (const Row& row : dataRows) {
    if (row.key.empty()) continue;
    std::string line = row.key;
    int previous = 0;
    for (const auto& [column, cell] : row.cells) {
      std::string text = FormatValue(*cell.view);
      // A comma or a line end would shift every later column of the row.
      if (text.find_first_of(",\r\n") != std::string::npos)
        throw ExportToSVError(W("Экспорт остановлен: значение ") + CellName(cell) +
                              W(" содержит запятую или перевод строки: ") + text);
      // Column n ends up behind n commas: key 010 with a, b and c in columns 1, 2 and 4 gives
      // "010,a,b,,c". The max keeps a negative difference from turning into a huge count.
      line += std::string(size_t(std::max(0, column - previous)), ',') + text;
      previous = column;
    }
    out.push_back(line);
  }

  if (!arrays.empty()) {
    out.push_back("<arrays>");
    for (auto& [number, rows] : arrays) {
      // The first cell of the first row decides for the whole array how long the key prefix is: 15
      // characters for ArrayType 1, otherwise 5.
      const bool vertical = !rows.empty() && !rows.front().cells.empty() && rows.front().cells.begin()->second.view->ArrayType == 1;
      out.push_back("<array name=\"" + Escape(number) + "\">");
      if (!rows.empty()) {
        out.push_back("<fielddefs>");
        for (const auto& [column, cell] : rows.front().cells) {
          // Called only for LastType. The type follows from the view's format, so an empty cell
          // has one as well.
          FormatValue(*cell.view);
          out.push_back("<field col=\"" + std::to_string(column) + "\" name=\"" + Escape(cell.view->Name) +
                        "\" type=\"" + LastType + "\" />");
        }
        out.push_back("</fielddefs>");
      }
      for (const Row& row : rows) {
        std::string cells;
        bool any = false;
        for (const auto& [column, cell] : row.cells) {
          std::string text = FormatValue(*cell.view);
          // A comma is allowed here because the cell tags separate the values; only line ends are
          // refused.
          if (text.find_first_of("\r\n") != std::string::npos)
            throw ExportToSVError(W("Экспорт остановлен: значение ") + CellName(cell) +
                                  W(" содержит перевод строки"));
          any = any || !text.empty();
          cells += "<cell col=\"" + std::to_string(column) + "\">" + Escape(text) + "</cell>";
        }
        // A row whose cells are all empty is dropped, which is known only after every cell has
        // been formatted.
        if (!any) continue;
        // The min protects substr, which throws for a start beyond the end; a key shorter than the
        // prefix gives an empty code.
        std::string code = row.key.substr(std::min(row.key.size(), size_t(vertical ? 15 : 5)));
        out.push_back("<row code=\"" + Escape(code) + "\" >");
        out.push_back(cells);
        out.push_back("</row>");
      }
      out.push_back("</array>");
    }
    out.push_back("</arrays>");
  }
  for (const char* line : {"*", "* Конец данных", "*"}) out.push_back(W(line));
  return out;
}

bool TToolExportToSV::Execute(const report::TfrPreparedPages& pages, const base::Guid& templateGuid,
                              ExportToSVServices& services) {
  // Comes first, so a refused value ends the export before a folder is made or a dialog appears.
  std::vector<std::string> lines = BuildLines(pages, templateGuid, services);
  // The installation is read-only: the user's data folder holds the exports.
  std::string folder = base::joinPath(base::userFolder(base::UserFolder::Data), "Export");
  std::error_code missing;  // without it the dialog still opens, in the folder's parent
  std::filesystem::create_directories(folder, missing);
  std::optional<std::string> file = services.AskFileName(folder);
  if (!file) return false;
  // The dialog and the disk give UTF-8; the message box shows the system's text.
  if (!base::writeFileAtomic(*file, JoinCrLf(lines))) {
    // Saved at once, since building the message could change errno.
    const int error = errno;
    throw std::runtime_error(W("Не удалось сохранить файл ") + base::utf8ToCp1251(*file) + "\n" + report::WriteFailureText(error));
  }
  return true;
}

// ---- The services over the report environment ----------------------------------------------

std::optional<FormInfo> EnvironmentExportServices::ReadFormInfo(const base::Guid& templateGuid,
                                                               bool variantFromDatabase) {
  TzalReportEnvironment* env = GetReportNeighbours().environment;
  if (!env) return std::nullopt;
  // The first two places are the inputs, the other five receive the results: form code, start,
  // end, OKUD code and variant.
  std::vector<data::Value> values{templateGuid.text(), variantFromDatabase, data::Value{}, data::Value{},
                                  data::Value{},        data::Value{},       data::Value{}};
  try {
    env->RunProcedure("pro.get_formainfo", values);
  } catch (const std::exception&) {
    return std::nullopt;  // the header is left out, the export goes on
  }
  // Accepts a date with or without a time; a value of another type gives 0.
  auto date = [](const data::Value& v) -> int32_t {
    if (auto d = std::get_if<data::Date>(&v)) return d->julian;
    if (auto t = std::get_if<data::DateTime>(&v)) return t->julian;
    return 0;
  };
  // Filled by position. Reordering the string fields of FormInfo would still compile and would
  // swap the codes in the header.
  return FormInfo{report::ToText(values[2]), date(values[3]), date(values[4]), report::ToText(values[5]),
                  report::ToText(values[6])};
}

std::string EnvironmentExportServices::DatabaseType() {
  TzalReportEnvironment* env = GetReportNeighbours().environment;
  return env ? env->Value("ZorvDBType") : std::string();
}

std::string EnvironmentExportServices::EnterpriseCode() {
  // Printed as a report prints it: one memo, prepared.
  report::TfrReport scratch;
  // The memo lies within the title band, both 20 high, and preparing the page evaluates its
  // expression.
  report::TfrPage* page = scratch.AddPage();
  page->AddBand(report::BandType::ReportTitle, "Title", 0, 20);
  page->AddMemo("Code", 0, 0, 100, 20, "[FIRM('lbl_code')]");
  try {
    if (!scratch.RunPreparation() || scratch.PreparedPages.Count() == 0) return {};
    for (const auto& o : scratch.PreparedPages.LoadObjects(0))
      if (o->Name == "Code") return report::JoinLines(o->Memo);
  } catch (const std::exception&) {
  }
  // A failed preparation, an exception or a missing memo all end in an empty code, which the
  // header shows as twelve blanks.
  return {};
}

std::optional<std::string> EnvironmentExportServices::ChooseVariant() {
  return chooseVariant ? chooseVariant() : std::nullopt;
}

std::optional<std::string> EnvironmentExportServices::AskFileName(const std::string& folder) {
  // A file already there (an earlier form's data) is replaced only after the dialog's question.
  const QString file = ui::saveFileName(nullptr, QString(), QString::fromStdString(folder),
                                        {QString::fromUtf8("Текстовые файлы (*.txt *.TXT)")});
  // An empty name means the dialog was cancelled; Execute then returns false without writing.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

}  // namespace zorv
