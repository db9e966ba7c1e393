/*
 * Loads an .xlsx archive into memory and answers questions about its sheets. XlsxWorkbook::Open
 * drives the load: it finds the sheets through the workbook part and its relationships, reads
 * shared strings and styles, and last the sheets, whose cells resolve their string indexes at
 * once. The readers throw on damage, and Open turns the message into `error` and an empty result,
 * so a caller gets a whole workbook or none. Afterwards the lookups work on the stored data;
 * ColumnLeft and RowTop cache their sums, and ShownText formats numbers through FormatCellNumber.
 */
#include "shell/reports/XlsxWorkbook.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include <QXmlStreamReader>
#include <zip.h>

#include "platform/base/numbers.h"
#include "platform/base/qttext.h"
#include "platform/report/text.h"

namespace zorv {
namespace {

// Reasons shown to the user are in the desktop's 8-bit code page, like the sheet names they carry.
using report::W;
using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// One entry's bytes, bounded; nullopt when the entry is missing.
std::optional<std::string> ReadEntry(zip_t* archive, const std::string& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // A failed lookup gives nullopt and leaves it to the caller whether the entry was needed; the
  // failures after it throw.
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return std::nullopt;
  if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > XlsxWorkbook::kMaxEntryBytes)
    throw std::runtime_error(W("часть книги ") + name + W(" слишком велика"));
  zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
  if (!file) throw std::runtime_error(W("часть книги ") + name + W(" не читается"));
  // Grown as the bytes come, not from the declared size: a damaged directory may declare 64 MB for
  // an entry of a few bytes.
  std::string data;
  char buffer[65536];
  zip_int64_t got = 0;
  // Stops before the data would outgrow the declared size, which leaves `got` positive; a read
  // error leaves it negative. The test after the close catches both, and an entry that ends early
  // shows by its size.
  while ((got = zip_fread(file, buffer, sizeof buffer)) > 0 && data.size() + size_t(got) <= stat.size)
    data.append(buffer, size_t(got));
  // Closed before the test below can throw, as nothing else would release the handle.
  zip_fclose(file);
  if (got != 0 || data.size() != stat.size) throw std::runtime_error(W("часть книги ") + name + W(" повреждена"));
  return data;
}

std::string Attr(const QXmlStreamReader& xml, const char* name) {
  return base::fromQString(xml.attributes().value(QLatin1String(name)).toString());
}

// `def` stands for a missing attribute: a bare "b" element switches bold on, and one with val="0"
// switches it off.
bool Flag(const QXmlStreamReader& xml, const char* name, bool def) {
  const auto v = xml.attributes().value(QLatin1String(name));
  if (v.isEmpty()) return def;
  return v == QLatin1String("1") || v == QLatin1String("true");
}

// Reads the number at the start of the text; text without one, or with one beyond a double's
// range, gives `def` instead of an exception.
double Number(const std::string& text, double def) {
  try {
    size_t used = 0;
    double v = std::stod(text, &used);
    return used ? v : def;
  } catch (...) {
    return def;
  }
}

// A whole number of an attribute (an index, a row, a column, an id): `def` when the text is none
// or lies outside lo..hi, so no stored value reaches an integer it does not fit.
int Whole(const std::string& text, int def, int lo = 0, int hi = std::numeric_limits<int>::max()) {
  // The comparison is made on the double, because converting one that does not fit to int is
  // undefined. NaN fails both tests and gives `def`; a fraction is cut, so 2.7 becomes 2.
  const double v = Number(text, def);
  return v >= lo && v <= hi ? int(v) : def;
}

// A stored column width (characters of the default font's 7-pixel digit, padding included) to
// points: pixels as the spreadsheet truncates them, at 96 per inch.
double WidthInPoints(double characters) { return std::floor((256 * characters + 18) / 256 * 7) * 0.75; }

// QXmlStreamReader does not throw: on bad XML the reading loop just ends. The readers call this
// after their loops, or a part cut off in the middle would pass for a short one.
void Check(const QXmlStreamReader& xml, const std::string& entry) {
  if (xml.hasError())
    throw std::runtime_error(W("часть книги ") + entry + W(" повреждена (строка ") + std::to_string(xml.lineNumber()) + ")");
}

// A string's place in the list is the number cells refer to it by, so an item adds its entry even
// when it has no text.
std::vector<std::string> ReadSharedStrings(const std::string& data) {
  std::vector<std::string> out;
  // fromRawData does not copy, so `data` must outlive the reader.
  QXmlStreamReader xml(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
  QString current;
  bool inItem = false, inPhonetic = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      // Rich text splits one item into several runs, whose texts are joined; phonetic hints inside
      // rPh are left out.
      if (xml.name() == QLatin1String("si")) inItem = true, current.clear();
      else if (xml.name() == QLatin1String("rPh")) inPhonetic = true;
      else if (xml.name() == QLatin1String("t") && inItem && !inPhonetic) current += xml.readElementText();
    } else if (xml.isEndElement()) {
      if (xml.name() == QLatin1String("si")) {
        out.push_back(base::fromQString(current));
        inItem = false;
      } else if (xml.name() == QLatin1String("rPh")) {
        inPhonetic = false;
      }
    }
  }
  Check(xml, "sharedStrings.xml");
  return out;
}

// Works in one pass and relies on document order: number formats, fonts and borders come before
// cellXfs, so an xf can resolve its indexes at once. The position in the result is the style
// number that cells carry.
std::vector<XlsxCellStyle> ReadStyles(const std::string& data) {
  struct Font {
    std::string name;
    double size = 0;
    bool bold = false, italic = false;
  };
  struct Border {
    bool left = false, top = false, right = false, bottom = false;
  };
  std::vector<Font> fonts;
  std::vector<Border> borders;
  std::map<int, std::string> formats;  // the workbook's own number formats by id
  std::vector<XlsxCellStyle> out;
  QXmlStreamReader xml(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
  // Fonts and borders also occur in differential styles, and xf in cellStyleXfs; tracking the open
  // section keeps those out of the lists, whose indexes they would shift.
  enum class In { None, Fonts, Borders, CellXfs } in = In::None;
  auto lined = [&](const QXmlStreamReader& x) {
    const std::string style = Attr(x, "style");
    return !style.empty() && style != "none";
  };
  while (!xml.atEnd()) {
    xml.readNext();
    const auto name = xml.name();
    if (xml.isStartElement()) {
      if (name == QLatin1String("numFmt")) formats[Whole(Attr(xml, "numFmtId"), -1)] = Attr(xml, "formatCode");
      else if (name == QLatin1String("fonts")) in = In::Fonts;
      else if (name == QLatin1String("borders")) in = In::Borders;
      else if (name == QLatin1String("cellXfs")) in = In::CellXfs;
      else if (name == QLatin1String("font") && in == In::Fonts) fonts.emplace_back();
      else if (in == In::Fonts && !fonts.empty()) {
        if (name == QLatin1String("b")) fonts.back().bold = Flag(xml, "val", true);
        else if (name == QLatin1String("i")) fonts.back().italic = Flag(xml, "val", true);
        else if (name == QLatin1String("sz")) fonts.back().size = Number(Attr(xml, "val"), 0);
        else if (name == QLatin1String("name")) fonts.back().name = Attr(xml, "val");
      } else if (name == QLatin1String("border") && in == In::Borders) borders.emplace_back();
      else if (in == In::Borders && !borders.empty()) {
        if (name == QLatin1String("left")) borders.back().left = lined(xml);
        else if (name == QLatin1String("top")) borders.back().top = lined(xml);
        else if (name == QLatin1String("right")) borders.back().right = lined(xml);
        else if (name == QLatin1String("bottom")) borders.back().bottom = lined(xml);
      } else if (name == QLatin1String("xf") && in == In::CellXfs) {
        XlsxCellStyle style;
        // Whole cannot return a negative here, so the casts to size_t hold; an index past the list
        // leaves the style's defaults.
        const size_t font = size_t(Whole(Attr(xml, "fontId"), 0)), border = size_t(Whole(Attr(xml, "borderId"), 0));
        if (font < fonts.size()) {
          style.fontName = fonts[font].name;
          style.fontSize = fonts[font].size;
          style.bold = fonts[font].bold;
          style.italic = fonts[font].italic;
        }
        const int format = Whole(Attr(xml, "numFmtId"), 0);
        // A format the workbook defines itself wins over the built-in one with the same id.
        auto own = formats.find(format);
        style.numberFormat = own != formats.end() ? own->second : BuiltInNumberFormat(format);
        if (border < borders.size()) {
          style.borderLeft = borders[border].left;
          style.borderTop = borders[border].top;
          style.borderRight = borders[border].right;
          style.borderBottom = borders[border].bottom;
        }
        out.push_back(style);
      } else if (name == QLatin1String("alignment") && in == In::CellXfs && !out.empty()) {
        // The alignment is a child of the xf just added, so it belongs to the last style.
        out.back().horizontal = Attr(xml, "horizontal");
        out.back().vertical = Attr(xml, "vertical");
        out.back().wrap = Flag(xml, "wrapText", false);
      }
    } else if (xml.isEndElement()) {
      if (name == QLatin1String("fonts") || name == QLatin1String("borders") || name == QLatin1String("cellXfs"))
        in = In::None;
    }
  }
  Check(xml, "styles.xml");
  return out;
}

// Fills the sheet in one pass. Rows and cells may omit their references, so the position is
// carried along: the row from its last start tag, the column from the last cell.
void ReadSheet(const std::string& data, const std::vector<std::string>& shared, XlsxSheet& sheet) {
  QXmlStreamReader xml(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
  int nextRow = 0, nextColumn = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == QLatin1String("dimension")) {
      sheet.dimension = Attr(xml, "ref");
    } else if (name == QLatin1String("sheetFormatPr")) {
      sheet.defaultRowHeight = Number(Attr(xml, "defaultRowHeight"), sheet.defaultRowHeight);
      const std::string width = Attr(xml, "defaultColWidth");
      if (!width.empty()) sheet.defaultColumnWidth = WidthInPoints(Number(width, 8.43));
    } else if (name == QLatin1String("col")) {
      // A bound outside 0..16384 becomes 0, so a damaged range cannot run the loop past the last
      // column; a `max` of 0 sets no width.
      const int first = Whole(Attr(xml, "min"), 0, 0, 16384), last = Whole(Attr(xml, "max"), 0, 0, 16384);
      // The stored width counts characters: 8.43 comes to 59 whole pixels, which are 44.25 points.
      const double width = WidthInPoints(Number(Attr(xml, "width"), 8.43));
      for (int c = std::max(first, 1); c <= last; ++c) sheet.columnWidths[c] = width;
    } else if (name == QLatin1String("row")) {
      // Without a usable number the row follows the previous one.
      nextRow = Whole(Attr(xml, "r"), nextRow + 1, 1, 1048576);
      nextColumn = 0;
      const std::string height = Attr(xml, "ht");
      if (!height.empty()) sheet.rowHeights[nextRow] = Number(height, sheet.defaultRowHeight);
    } else if (name == QLatin1String("c")) {
      std::pair<int, int> at{nextRow, nextColumn + 1};
      // ParseCellReference gives the column first while cells are keyed row first, hence the swap.
      // A cell without a reference goes right after the last one: in row 5, D5 follows C5.
      if (auto ref = ParseCellReference(Attr(xml, "r"))) at = {ref->second, ref->first};
      nextColumn = at.second;
      if (at.first < 1 || at.second < 1 || at.first > 1048576 || at.second > 16384)
        throw std::runtime_error(W("ячейка лежит за пределами листа"));
      const std::string type = Attr(xml, "t");
      XlsxCell cell;
      cell.style = Whole(Attr(xml, "s"), 0);
      // The value: <v> (shared string index, number, boolean, formula result) or <is><t>.
      while (!(xml.isEndElement() && xml.name() == QLatin1String("c")) && !xml.atEnd()) {
        // Runs to the end tag of this cell, or to the end of broken XML, which Check reports after
        // the main loop.
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("v")) {
          const std::string v = base::fromQString(xml.readElementText());
          if (type == "s") {
            const int index = Whole(v, -1);
            cell.text = index >= 0 && size_t(index) < shared.size() ? shared[size_t(index)] : std::string();
          } else if (type == "b") {
            cell.text = v == "1" ? "TRUE" : "FALSE";
          } else {
            cell.text = v;
            // Formula strings and error values have types of their own and stay plain text. The
            // flag is set only when parseNumber accepts the value, and ShownText relies on that.
            cell.number = (type.empty() || type == "n") && base::parseNumber(v).has_value();
          }
        } else if (xml.name() == QLatin1String("t")) {
          cell.text += base::fromQString(xml.readElementText());
        }
      }
      // The limit stops only a new position; a repeated one replaces the earlier cell.
      if (sheet.cells.size() >= XlsxWorkbook::kMaxCells && !sheet.cells.count(at))
        throw std::runtime_error(W("на листе больше ") + std::to_string(XlsxWorkbook::kMaxCells) + W(" ячеек"));
      sheet.cells[at] = std::move(cell);
    } else if (name == QLatin1String("mergeCell")) {
      const std::string ref = Attr(xml, "ref");
      // A reference without a colon is an area of one cell; one with an unreadable corner is
      // skipped.
      const size_t colon = ref.find(':');
      auto a = ParseCellReference(std::string_view(ref).substr(0, colon));
      auto b = colon == std::string::npos ? a : ParseCellReference(std::string_view(ref).substr(colon + 1));
      if (a && b) sheet.merged.push_back({a->first, a->second, b->first, b->second});
    }
  }
  Check(xml, sheet.name);
}

// The sizes of columns (or rows) 1 .. before-1: the edge where `before` starts.
// The edge before index `before` (from 1): the sizes of 1 .. before - 1. `sums[k]` holds the sum up
// to k while k reaches the last explicit size; past it every index has the standard size.
double SumOfSizes(const std::map<int, double>& sizes, double standard, int before, std::vector<double>& sums) {
  // `sums` is a cache kept by the caller and rebuilt only when the last explicit index changes, so
  // the sizes and the standard must be final before the first call.
  if (before <= 1) return 0;
  const int last = sizes.empty() ? 0 : std::max(0, sizes.rbegin()->first);
  if (sums.size() != size_t(last) + 1) {
    sums.assign(size_t(last) + 1, 0);
    for (int i = 1; i <= last; ++i) {
      auto it = sizes.find(i);
      sums[size_t(i)] = sums[size_t(i) - 1] + (it == sizes.end() ? standard : it->second);
    }
  }
  const int upTo = before - 1;
  // With a standard of 48 and only column 2 set to 100, the sums are 0, 48 and 148; the edge
  // before column 4 is 148 plus one standard width, 196.
  return upTo <= last ? sums[size_t(upTo)] : sums[size_t(last)] + double(upTo - last) * standard;
}

}  // namespace

// The letters are digits from 1 to 26 with no zero, hence the minus one: 28 gives B, then 1 is
// left and gives A, so the result is AB. A column below 1 gives an empty text.
std::string ColumnLetters(int column) {
  std::string out;
  for (; column > 0; column = (column - 1) / 26) out.insert(out.begin(), char('A' + (column - 1) % 26));
  return out;
}

// The reverse of ColumnLetters: AB is 1 * 26 + 2 = 28. Empty text or a character other than a
// Latin letter gives 0.
int ColumnNumber(std::string_view letters) {
  int n = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Testing n before the multiplication keeps it from overflowing; the result may still exceed
    // 16384.
    if (c < 'A' || c > 'Z' || n > 16384) return 0;
    n = n * 26 + (c - 'A' + 1);
  }
  return n;
}

// Dollar signs are skipped and letters must come before digits: "$B$12" gives column 2 and row 12,
// "12B" gives nothing.
std::optional<std::pair<int, int>> ParseCellReference(std::string_view reference) {
  std::string letters, digits;
  for (char c : reference) {
    if (c == '$') continue;
    if (std::isalpha(static_cast<unsigned char>(c)) && digits.empty()) letters += c;
    else if (c >= '0' && c <= '9' && !letters.empty()) digits += c;
    else return std::nullopt;
  }
  // Seven digits hold the largest row number and still fit std::stoi.
  if (letters.empty() || digits.empty() || digits.size() > 7) return std::nullopt;
  const int column = ColumnNumber(letters), row = std::stoi(digits);
  if (column < 1 || row < 1) return std::nullopt;
  return std::pair{column, row};
}

// Null means that no cell is stored there. The key is row first, the arguments column first.
const XlsxCell* XlsxSheet::Cell(int column, int row) const {
  auto it = cells.find({row, column});
  return it == cells.end() ? nullptr : &it->second;
}

const XlsxArea* XlsxSheet::MergedAt(int column, int row) const {
  for (const XlsxArea& a : merged)
    if (a.Contains(column, row)) return &a;
  return nullptr;
}

double XlsxSheet::ColumnLeft(int column) const {
  return SumOfSizes(columnWidths, defaultColumnWidth, column, columnEdges_);
}

double XlsxSheet::RowTop(int row) const { return SumOfSizes(rowHeights, defaultRowHeight, row, rowEdges_); }

// The file's own `dimension` is used when both its corners can be read; otherwise the range is
// gathered from the cells and merged areas. A sheet with none of these gives "$A$1".
std::string XlsxSheet::UsedRangeAddress() const {
  int left = 0, top = 0, right = 0, bottom = 0;
  auto widen = [&](int c, int r) {
    // Zero means not set yet, as rows and columns count from 1.
    left = left ? std::min(left, c) : c;
    top = top ? std::min(top, r) : r;
    right = std::max(right, c);
    bottom = std::max(bottom, r);
  };
  const size_t colon = dimension.find(':');
  auto a = ParseCellReference(std::string_view(dimension).substr(0, colon));
  auto b = colon == std::string::npos ? a : ParseCellReference(std::string_view(dimension).substr(colon + 1));
  if (a && b) {
    widen(a->first, a->second);
    widen(b->first, b->second);
  } else {
    for (const auto& [at, cell] : cells) widen(at.second, at.first);
    for (const XlsxArea& m : merged) widen(m.left, m.top), widen(m.right, m.bottom);
  }
  if (!left) return "$A$1";
  const std::string first = "$" + ColumnLetters(left) + "$" + std::to_string(top);
  if (left == right && top == bottom) return first;
  return first + ":$" + ColumnLetters(right) + "$" + std::to_string(bottom);
}

const XlsxCellStyle& XlsxWorkbook::StyleOf(const XlsxCell& cell) const {
  static const XlsxCellStyle none;
  return cell.style >= 0 && size_t(cell.style) < styles.size() ? styles[size_t(cell.style)] : none;
}

std::string XlsxWorkbook::ShownText(const XlsxCell& cell, const NumberFormatLocale& locale) const {
  if (!cell.number) return cell.text;
  NumberFormatLocale shown = locale;
  // The workbook's own day count overrides the caller's, since the same serial means dates 1462
  // days apart in the two systems.
  shown.date1904 = date1904;
  return FormatCellNumber(*base::parseNumber(cell.text), StyleOf(cell).numberFormat, shown);
}

// Names must match exactly, letter case included. The pointer goes stale when `sheets` is changed.
const XlsxSheet* XlsxWorkbook::FindSheet(const std::string& name) const {
  for (const XlsxSheet& s : sheets)
    if (s.name == name) return &s;
  return nullptr;
}

std::optional<XlsxWorkbook> XlsxWorkbook::Open(const std::string& fileName, std::string* error) {
  int code = 0;
  Archive archive(zip_open(fileName.c_str(), ZIP_RDONLY, &code), &zip_discard);
  try {
    if (!archive) throw std::runtime_error(W("файл не является книгой Excel (.xlsx)"));
    std::optional<std::string> book = ReadEntry(archive.get(), "xl/workbook.xml");
    std::optional<std::string> rels = ReadEntry(archive.get(), "xl/_rels/workbook.xml.rels");
    if (!book || !rels) throw std::runtime_error(W("файл не является книгой Excel (.xlsx)"));
    XlsxWorkbook out;
    std::map<std::string, std::string> targets;  // relationship id -> entry
    {
      QXmlStreamReader xml(QByteArray::fromRawData(rels->data(), qsizetype(rels->size())));
      while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
          std::string target = Attr(xml, "Target");
          // A target is relative to xl/ unless it begins with a slash: "worksheets/sheet1.xml"
          // becomes "xl/worksheets/sheet1.xml", and "/xl/styles.xml" loses only its slash.
          if (!target.empty() && target[0] == '/') target.erase(0, 1);
          else target = "xl/" + target;
          targets[Attr(xml, "Id")] = target;
        }
      Check(xml, "workbook.xml.rels");
    }
    std::vector<std::string> entries;
    {
      QXmlStreamReader xml(QByteArray::fromRawData(book->data(), qsizetype(book->size())));
      while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("workbookView")) out.activeSheet = Whole(Attr(xml, "activeTab"), 0);
        if (xml.name() == QLatin1String("workbookPr")) out.date1904 = Flag(xml, "date1904", false);
        if (xml.name() == QLatin1String("sheet")) {
          XlsxSheet sheet;
          sheet.name = Attr(xml, "name");
          out.sheets.push_back(std::move(sheet));
          // `entries` runs parallel to `sheets`, and the loop below pairs them by index.
          entries.push_back(targets[base::fromQString(xml.attributes().value(QLatin1String("r:id")).toString())]);
        }
      }
      Check(xml, "workbook.xml");
    }
    // Nothing to import from, and every sheet choice of the import window would point nowhere.
    if (out.sheets.empty()) throw std::runtime_error(W("в книге нет ни одного листа"));
    std::vector<std::string> shared;
    // A workbook without texts may lack this part, so its absence is no error. It has to be read
    // before the sheets, whose cells copy their texts from it.
    if (auto data = ReadEntry(archive.get(), "xl/sharedStrings.xml")) shared = ReadSharedStrings(*data);
    if (auto data = ReadEntry(archive.get(), "xl/styles.xml")) out.styles = ReadStyles(*data);
    for (size_t i = 0; i < out.sheets.size(); ++i) {
      std::optional<std::string> data = ReadEntry(archive.get(), entries[i]);
      if (!data) throw std::runtime_error(W("в книге нет листа ") + out.sheets[i].name);
      ReadSheet(*data, shared, out.sheets[i]);
    }
    // Checked only now that the number of sheets is known; a returned workbook has an active sheet
    // that exists.
    if (out.activeSheet < 0 || out.activeSheet >= int(out.sheets.size())) out.activeSheet = 0;
    return out;
  } catch (const std::exception& e) {
    // `error` may be null. The half-built workbook is already gone here, and the archive closes on
    // return.
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace zorv
