/*
 * Sums up records into a cross-tab held in memory. The constructor sorts the fields by
 * orientation, LoadTable passes each undeleted record to Add, and Add updates the cell, both
 * totals and the grand total together. Reading goes from Text through Value to Find, which turns
 * positions into keys by way of the ordered key lists. Those lists are refreshed on the first read
 * after a new key came in, so a position may mean another key after further records are added.
 */
#include "shell/controls/CubePivot.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/base/numbers.h"
#include "platform/data/format.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/components.h"

namespace zorv {

namespace {

bool IsNumberColumn(const dbf::FieldInfo& info) { return std::string_view("NFIBY").find(info.type) != std::string_view::npos; }

}  // namespace

// The first value sets both bounds, as the initial 0 would otherwise win: for 5 and 8 the minimum
// would stay 0.
void CubePivot::Accumulator::Add(double v) {
  min = count ? std::min(min, v) : v;
  max = count ? std::max(max, v) : v;
  sum += v;
  ++count;
}

// An aggregate number outside the listed ones falls back to the sum.
double CubePivot::Accumulator::Result(int aggregate) const {
  switch (aggregate) {
    case caCount: return double(count);
    case caMin: return min;
    case caMax: return max;
    case caAverage: return count ? sum / double(count) : 0;
    default: return sum;
  }
}

CubePivot::CubePivot(std::vector<TDCField> fields) : fields_(std::move(fields)) {
  for (int i = 0; i < int(fields_.size()); ++i) {
    switch (fields_[size_t(i)].Orientation) {
      case coRow: rows_.push_back(i); break;
      case coColumn: columns_.push_back(i); break;
      case coData: data_.push_back(i); break;
      default: break;  // hidden
    }
  }
  grand_.resize(data_.size());
}

// Vectors shorter than the description are accepted: a missing text counts as empty and a missing
// number as 0, and the record still counts.
void CubePivot::Add(const std::vector<std::string>& texts, const std::vector<double>& numbers) {
  auto keyOf = [&](const std::vector<int>& place) {
    Key key;
    for (int f : place) key.push_back(size_t(f) < texts.size() ? texts[size_t(f)] : std::string());
    return key;
  };
  Key row = keyOf(rows_), column = keyOf(columns_);
  rowKeys_.insert(row);
  columnKeys_.insert(column);
  // Totals gather the records themselves, not finished cells, which keeps averages right: a cell
  // with 2 and 4 and another with 9 give a total of 15 / 3 = 5, not the mean 6 of the cell
  // averages 3 and 9.
  for (Cell* cell : {&cells_[{row, column}], &rowTotals_[row], &columnTotals_[column], &grand_}) {
    cell->resize(data_.size());
    for (size_t d = 0; d < data_.size(); ++d) {
      size_t f = size_t(data_[d]);
      (*cell)[d].Add(f < numbers.size() ? numbers[f] : 0.0);
    }
  }
}

const std::vector<CubePivot::Key>& CubePivot::Ordered(const std::set<Key>& keys, const std::vector<int>& place,
                                                      std::vector<Key>& list) const {
  // Keys are only ever added, so an equal count means the copy is current.
  if (list.size() == keys.size()) return list;
  list.assign(keys.begin(), keys.end());
  // Compares field by field, the first difference deciding. In a number column "2" comes before
  // "10"; texts of equal value, such as "1" and "1.0", fall through to the byte comparison, so
  // that distinct keys keep a definite order. Before LoadTable has filled numeric_, each field
  // goes by its bytes.
  auto before = [&](const Key& a, const Key& b) {
    for (size_t i = 0; i < a.size() && i < place.size(); ++i) {
      if (a[i] == b[i]) continue;
      const size_t f = size_t(place[i]);
      if (f < numeric_.size() && numeric_[f]) {
        std::optional<double> x = base::parseNumber(a[i]), y = base::parseNumber(b[i]);
        if (x && y && *x != *y) return *x < *y;
        if (x.has_value() != y.has_value()) return !x.has_value();  // a blank value first
      }
      return a[i] < b[i];
    }
    return false;
  };
  std::stable_sort(list.begin(), list.end(), before);
  return list;
}

const CubePivot::Cell* CubePivot::Find(int row, int column) const {
  auto nth = [](const std::vector<Key>& keys, int i) -> const Key* {
    if (i < 0 || i >= int(keys.size())) return nullptr;
    return &keys[size_t(i)];
  };
  const std::vector<Key>& rows = RowKeys();
  const std::vector<Key>& columns = ColumnKeys();
  // grand_ has its size from the constructor on, so the row keys have to tell whether a record was
  // added at all. Even without row fields each record leaves one empty key.
  if (row == kTotal && column == kTotal) return grand_.empty() || rows.empty() ? nullptr : &grand_;
  if (row == kTotal) {
    const Key* c = nth(columns, column);
    auto it = c ? columnTotals_.find(*c) : columnTotals_.end();
    return it == columnTotals_.end() ? nullptr : &it->second;
  }
  const Key* r = nth(rows, row);
  if (!r) return nullptr;
  if (column == kTotal) {
    auto it = rowTotals_.find(*r);
    return it == rowTotals_.end() ? nullptr : &it->second;
  }
  const Key* c = nth(columns, column);
  auto it = c ? cells_.find({*r, *c}) : cells_.end();
  return it == cells_.end() ? nullptr : &it->second;
}

bool CubePivot::Value(int row, int column, int data, double& value) const {
  if (data < 0 || data >= int(data_.size())) return false;
  const TDCField& f = fields_[size_t(data_[size_t(data)])];
  // The footer setting merely hides a total; Add gathers it in any case.
  if ((row == kTotal || column == kTotal) && f.GroupFooterType == cfNone) return false;
  const Cell* cell = Find(row, column);
  if (!cell) return false;
  value = (*cell)[size_t(data)].Result(f.AggregateFunc);
  return true;
}

std::string CubePivot::Text(int row, int column, int data) const {
  double v = 0;
  if (!Value(row, column, data, v)) return {};
  const std::string& format = fields_[size_t(data_[size_t(data)])].NumberFormat;
  // A format without digit places (the field's name, as a description without one gives) shows
  // the plain number.
  if (format.find_first_of("0#") == std::string::npos) return base::generalText(v);
  return data::FormatFloat(format, v);
}

// Adds to what the pivot already holds. Each field of the description, hidden ones included, has
// to exist in the table, and this is checked before the first record is read, so a missing field
// leaves the sums untouched.
void CubePivot::LoadTable(CubePivot& pivot, const std::string& path) {
  dbf::OpenOptions options;
  options.mode = dbf::OpenMode::ReadOnly;
  options.openStructuralIndex = false;
  std::unique_ptr<dbf::Table> table = dbf::Table::open(path, options);
  std::vector<int> columns;
  pivot.numeric_.clear();
  for (const TDCField& f : pivot.fields_) {
    int index = table->fieldIndex(f.Name);
    if (index < 0) throw std::runtime_error(ui::uiText("в таблице нет поля ") + f.Name);
    columns.push_back(index);
    pivot.numeric_.push_back(IsNumberColumn(table->field(index)));
  }
  std::vector<std::string> texts(columns.size());
  std::vector<double> numbers(columns.size());
  for (table->goTop(); !table->eof(); table->skip()) {
    if (table->deleted()) continue;
    for (size_t i = 0; i < columns.size(); ++i) {
      texts[i] = table->getTrim(columns[i]);
      numbers[i] = pivot.numeric_[i] ? table->getNumber(columns[i]) : 0.0;
    }
    pivot.Add(texts, numbers);
  }
}

}  // namespace zorv
