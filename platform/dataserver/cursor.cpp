/*
 * Serves the rows of one query result through a movable position, an optional filter and a
 * remembered search. Conditions are compiled against the result's columns and tested row by row,
 * and the filter becomes a list of the row indexes that pass. Positions count visible rows, while
 * bookmarks count rows of the whole result from 1. A new result has to come in through Reset or
 * Replace, because compiled conditions hold column indexes that belong to the old one.
 */
#include "platform/dataserver/cursor.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/dataserver/convert.h"
#include "platform/dataserver/errors.h"
#include "platform/xbase/context.h"
#include "platform/xbase/expr.h"

namespace zorv::dataserver {

// A FoxPro condition compiled against the columns of a result; names are columns (any case).
class Condition : public xbase::Resolver, public xbase::Context {
public:
  // The columns are kept by reference and must outlive the condition. They are bound before the
  // body runs, since compiling resolves names against them.
  Condition(std::string_view text, const std::vector<sql::ResultColumn>& columns)
      : xbase::Resolver(&xbase::FunctionRegistry::core()), xbase::Context(&xbase::FunctionRegistry::core()),
        columns_(columns) {
    // A condition compares whole texts: a find of "Gam" must not stop at "Gamma".
    settings.exact = true;
    try {
      expr_ = xbase::Expression::compile(text, *this);
    } catch (const xbase::XbError& e) {
      throw ServerError(base::utf8ToCp1251("Ошибка в условии \"") + std::string(text) + "\": " + e.what());
    }
  }

  // Whether the row satisfies the condition; a value that is no logical, or an error on the way
  // (a null column, a type mismatch), counts as no.
  bool Test(const std::vector<xbase::Value>& row) const {
    row_ = &row;
    xbase::Value v;
    auto* self = const_cast<Condition*>(this);
    return expr_.tryEval(*self, v) && v.isLogical() && v.logical();
  }

  // Accepts a bare name or the alias FIELD, so `FIELD.code` and `code` bind to the same column. Of
  // columns with equal names the first wins.
  xbase::Binding resolveName(std::string_view alias, std::string_view name) override {
    if (!alias.empty() && !base::equalNoCase1251(alias, "FIELD")) return {};
    for (size_t i = 0; i < columns_.size(); ++i)
      if (base::equalNoCase1251(columns_[i].name, name)) return {xbase::Binding::Field, int32_t(i), 0};
    return {};
  }
  xbase::Value getName(const xbase::Node& n) override {
    if (n.bind.kind == xbase::Binding::Field && row_ && size_t(n.bind.index) < row_->size())
      return (*row_)[size_t(n.bind.index)];
    return xbase::Context::getName(n);
  }
  xbase::Resolver& resolver() override { return *this; }

private:
  const std::vector<sql::ResultColumn>& columns_;
  xbase::Expression expr_;
  mutable const std::vector<xbase::Value>* row_ = nullptr;
};

// Defined here because the unique_ptr members need the complete Condition type.
Cursor::Cursor() = default;
Cursor::~Cursor() = default;

void Cursor::Reset(sql::QueryResult result) {
  result_ = std::move(result);
  fetch_.clear();
  for (size_t i = 0; i < result_.columns.size(); ++i) fetch_.push_back(i);
  filter_.reset();
  find_.reset();
  filtered_ = false;
  visible_.clear();
  pos_ = -1;
}

// Position, column choice and filter are saved before Reset drops them. The filter goes back
// first, since Goto accepts only visible rows: with ordinal 5 saved and row 5 now filtered out,
// Goto fails and the cursor ends before the first row.
void Cursor::Replace(sql::QueryResult result) {
  int64_t ordinal = pos_ >= 0 && pos_ < Count() ? Ordinal(pos_) : 0;
  bool sameColumns = result.columns.size() == result_.columns.size();
  for (size_t i = 0; sameColumns && i < result.columns.size(); ++i)
    sameColumns = base::equalNoCase1251(result.columns[i].name, result_.columns[i].name);
  std::vector<size_t> fetch = fetch_;
  std::string filterText = filter_ ? filterText_ : std::string();
  Reset(std::move(result));
  if (sameColumns) fetch_ = std::move(fetch);
  if (!filterText.empty()) SetFilter(filterText);
  if (ordinal == 0 || !Goto(ordinal)) pos_ = -1;
}

void Cursor::Clear() { Reset({}); }

void Cursor::SetColumns(std::string_view names) {
  fetch_.clear();
  std::vector<std::string> wanted;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view n = names.substr(start, end - start);
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    if (!n.empty()) wanted.emplace_back(n);
    start = end + 1;
  }
  // Walking the result's columns instead of the names keeps the result's order and ignores unknown
  // names: over columns A, B, C the list "C, A" gives indexes 0 and 2.
  for (size_t i = 0; i < result_.columns.size(); ++i) {
    bool take = wanted.empty();
    for (const auto& w : wanted) take = take || base::equalNoCase1251(w, result_.columns[i].name);
    if (take) fetch_.push_back(i);
  }
}

const std::vector<xbase::Value>& Cursor::Row(int64_t visibleIndex) const {
  return result_.rows[filtered_ ? visible_[size_t(visibleIndex)] : size_t(visibleIndex)];
}

// With visible_ holding 1 and 4, visible index 1 is row 4 and its ordinal is 5.
uint32_t Cursor::Ordinal(int64_t visibleIndex) const {
  return (filtered_ ? visible_[size_t(visibleIndex)] : uint32_t(visibleIndex)) + 1;
}

void Cursor::Current(Variant& values, Variant& bookmark) const {
  if (pos_ < 0 || pos_ >= Count()) {
    values = Variant::emptyArray();
    bookmark = Variant();
    return;
  }
  const auto& row = Row(pos_);
  std::vector<Variant> out;
  out.reserve(fetch_.size());
  for (size_t c : fetch_) out.push_back(FromCell(row[c], result_.columns[c]));
  values = Variant::array(std::move(out));
  bookmark = Variant(int64_t(Ordinal(pos_)));
}

bool Cursor::Next() {
  // The position stops at Count(), so further calls stay there and a single Prior returns to the
  // last row.
  if (pos_ < Count()) ++pos_;
  return pos_ < Count();
}

bool Cursor::Prior() {
  if (pos_ >= 0) --pos_;
  return pos_ >= 0;
}

void Cursor::First() { pos_ = Empty() ? -1 : 0; }
void Cursor::Last() { pos_ = Empty() ? -1 : Count() - 1; }

bool Cursor::Goto(int64_t ordinal) {
  if (ordinal < 1 || size_t(ordinal) > result_.rows.size()) return false;
  uint32_t index = uint32_t(ordinal - 1);
  if (!filtered_) {
    pos_ = index;
    return true;
  }
  // Binary search works because SetFilter appends row indexes in ascending order. With 1 and 4
  // visible, ordinal 5 means index 4 and gives position 1, while ordinal 3 is refused.
  auto it = std::lower_bound(visible_.begin(), visible_.end(), index);
  if (it == visible_.end() || *it != index) return false;
  pos_ = it - visible_.begin();
  return true;
}

void Cursor::SetFilter(std::string_view condition) {
  bool blank = condition.find_first_not_of(' ') == std::string_view::npos;
  std::unique_ptr<Condition> c;
  // Compiling into a local first means that a condition that throws leaves the old filter, visible
  // rows and position as they were.
  if (!blank) c = std::make_unique<Condition>(condition, result_.columns);
  filter_ = std::move(c);
  filterText_ = blank ? std::string() : std::string(condition);
  filtered_ = filter_ != nullptr;
  visible_.clear();
  if (filtered_)
    for (size_t i = 0; i < result_.rows.size(); ++i)
      if (filter_->Test(result_.rows[i])) visible_.push_back(uint32_t(i));
  pos_ = -1;
}

bool Cursor::Matches(const Condition& c, int64_t visibleIndex) const { return c.Test(Row(visibleIndex)); }

bool Cursor::FindFirst(std::string_view condition) {
  // The condition is kept even on a miss, so a later FindNext uses it from wherever the cursor
  // stands.
  find_ = std::make_unique<Condition>(condition, result_.columns);
  for (int64_t i = 0; i < Count(); ++i)
    if (Matches(*find_, i)) {
      pos_ = i;
      return true;
    }
  return false;
}

bool Cursor::FindNext() {
  if (!find_) return false;
  for (int64_t i = std::max<int64_t>(pos_ + 1, 0); i < Count(); ++i)
    if (Matches(*find_, i)) {
      pos_ = i;
      return true;
    }
  return false;
}

}  // namespace zorv::dataserver
