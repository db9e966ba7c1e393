// The xBase expression engine behind key, FOR and filter expressions.
#pragma once
#include <memory>
#include <string_view>

#include "dbf.h"
#include "expr.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/value.h"

namespace zorv::dbf {

// A field of the current record as an xBase value: N/F with their width and decimals, I as a
// 10-digit integer, B and Y as numbers, D and T as dates, M and G as memo text. `blank` gives the
// value of an empty record (keys of records being appended). Null flags are the caller's concern.
xbase::Value fieldValue(const Table& t, int i, bool blank = false);

// The one set of rules for writing a value into a field, shared by the VM's REPLACE, SQL INSERT
// and UPDATE and sx_Replace: text into C (cut to the width) and memo fields, numbers into N F I B
// Y when they fit (rounded half away from zero as STR shows them), dates into D and T, logicals
// into L; NIL sets the null flag of a nullable field.
enum class StoreFault { None, Type, Width, Null };
// What writing `v` into field `i` would refuse; nothing is written.
StoreFault checkValue(const Table& t, int i, const xbase::Value& v);

class StoreError : public Error {
public:
  StoreError(const Table& t, int field, StoreFault fault);
  StoreFault fault() const { return fault_; }
  const std::string& field() const { return field_; }

private:
  StoreFault fault_;
  std::string field_;
};

// Writes `v` into field `i` of the current record: StoreError when the rules refuse it, before
// anything is written; Error when the memo file fails.
void storeValue(Table& t, int i, const xbase::Value& v);

std::unique_ptr<CompiledExpr> compileXbase(std::string_view text, const Table& table);
// EXACT, EPOCH and the date format that expressions compiled afterwards evaluate under.
void setExpressionSettings(const xbase::Settings& settings);
xbase::Settings expressionSettings();

}  // namespace zorv::dbf
