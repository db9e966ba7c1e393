// The rows a data-source object serves and its cursor over them: a filter and a find by FoxPro
// condition over the columns, bookmarks as row ordinals, and the columns to answer (internal).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataserver/variant.h"
#include "platform/sql/engine.h"

namespace zorv::dataserver {

class Condition;

class Cursor {
public:
  Cursor();
  ~Cursor();

  // A new result: before the first row, no filter, all columns.
  void Reset(sql::QueryResult result);
  // The same query again: the filter and the fetched columns stay; the cursor stays on the row of
  // the same ordinal when it is still visible, else it goes before the first row.
  void Replace(sql::QueryResult result);
  void Clear();

  const std::vector<sql::ResultColumn>& Columns() const { return result_.columns; }
  int32_t Count() const { return int32_t(filtered_ ? visible_.size() : result_.rows.size()); }
  bool Empty() const { return Count() == 0; }

  void SetColumns(std::string_view names);
  // The row under the cursor in the fetched columns, and its ordinal (1-based); empty off the rows.
  void Current(Variant& values, Variant& bookmark) const;
  // False past the end (the cursor then stands after the last row) or before the first.
  bool Next();
  bool Prior();
  void First();
  void Last();
  // False when the ordinal is no visible row (the cursor stays).
  bool Goto(int64_t ordinal);
  void SetFilter(std::string_view condition);
  bool FindFirst(std::string_view condition);
  bool FindNext();

private:
  const std::vector<xbase::Value>& Row(int64_t visibleIndex) const;
  uint32_t Ordinal(int64_t visibleIndex) const;
  bool Matches(const Condition& c, int64_t visibleIndex) const;

  sql::QueryResult result_;
  std::vector<size_t> fetch_;       // columns method 8 answers
  std::unique_ptr<Condition> filter_;
  std::string filterText_;
  bool filtered_ = false;
  std::vector<uint32_t> visible_;   // row indexes that pass the filter (filtered only)
  int64_t pos_ = -1;                // visible index; -1 before the first, Count() after the last
  std::unique_ptr<Condition> find_;
};

}  // namespace zorv::dataserver
