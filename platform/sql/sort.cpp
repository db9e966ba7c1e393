// ORDER BY over the rows of a result.
#include <algorithm>
#include <cstring>

#include "platform/sql/query.h"

namespace zorv::sql::detail {

namespace {

// One value of an ORDER BY column made ready for comparing many times: its class (NULL first,
// then by type as compareValues orders them), a number for numbers, dates and logicals, the text
// without trailing blanks for strings, and an order-preserving 16-byte prefix of either (the
// number's bits turned to compare as numbers do, the text's first bytes): most pairs differ there.
struct SortValue {
  int cls = 0;
  uint64_t prefix[2] = {0, 0};
  double number = 0;
  std::string_view text;
};

SortValue sortValue(const Value& v) {
  SortValue k;
  if (v.isNil()) return k;
  k.cls = v.isNumeric() ? 1 + int(Value::Type::Integer) : 1 + int(v.type());
  if (v.isNumeric()) k.number = v.asDouble();
  else if (v.isDate()) k.number = v.julian();
  else if (v.isLogical()) k.number = v.logical();
  else if (v.isString()) k.text = rtrim(v.str());
  if (v.isString()) {
    for (size_t i = 0; i < 16; ++i)
      k.prefix[i / 8] = k.prefix[i / 8] << 8 | (i < k.text.size() ? uint8_t(k.text[i]) : 0);
  } else {  // the double's bits, turned so that they compare as the numbers do
    uint64_t bits;
    double d = k.number == 0 ? 0 : k.number;  // -0 sorts with 0
    std::memcpy(&bits, &d, sizeof bits);
    k.prefix[0] = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
  }
  return k;
}

int compareSortValues(const SortValue& a, const SortValue& b) {
  if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
  for (int i = 0; i < 2; ++i)
    if (a.prefix[i] != b.prefix[i]) return a.prefix[i] < b.prefix[i] ? -1 : 1;
  if (!a.text.empty() || !b.text.empty()) {
    int c = std::memcmp(a.text.data(), b.text.data(), std::min(a.text.size(), b.text.size()));
    if (c) return c < 0 ? -1 : 1;
    return a.text.size() < b.text.size() ? -1 : a.text.size() > b.text.size() ? 1 : 0;
  }
  return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

}  // namespace

// ORDER BY: entries of the first key's class and prefix with the row number are sorted (the row
// number breaks ties: the sort is stable), most comparisons ending within the entries; then the
// rows are put in that order in place.
void sortRows(Query& q, std::vector<std::vector<Value>>& rows) {
  const size_t n = rows.size();
  const auto& order = q.order;
  struct Entry {
    uint64_t prefix[2];
    int32_t cls;
    uint32_t row;
  };
  std::vector<Entry> entries(n);
  StatementGuard& guard = q.ex->guard;
  for (size_t r = 0; r < n; ++r) {
    guard.tick();
    SortValue k = sortValue(rows[r][order[0].col]);
    entries[r] = {{k.prefix[0], k.prefix[1]}, k.cls, uint32_t(r)};
  }
  const bool desc = order[0].desc;
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    guard.tick();
    if (a.cls != b.cls) return desc ? a.cls > b.cls : a.cls < b.cls;
    for (int i = 0; i < 2; ++i)
      if (a.prefix[i] != b.prefix[i]) return desc ? a.prefix[i] > b.prefix[i] : a.prefix[i] < b.prefix[i];
    for (const auto& o : order) {
      int d = compareSortValues(sortValue(rows[a.row][o.col]), sortValue(rows[b.row][o.col]));
      if (d) return o.desc ? d > 0 : d < 0;
    }
    return a.row < b.row;
  });
  // Row i takes the row entries[i] names, cycle by cycle.
  constexpr uint32_t kDone = UINT32_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].row == kDone || entries[i].row == i) continue;
    std::vector<Value> first = std::move(rows[i]);
    size_t k = i;
    while (true) {
      uint32_t from = entries[k].row;
      entries[k].row = kDone;
      if (from == i) {
        rows[k] = std::move(first);
        break;
      }
      rows[k] = std::move(rows[from]);
      k = from;
    }
  }
}

}  // namespace zorv::sql::detail
