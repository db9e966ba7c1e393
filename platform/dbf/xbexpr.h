// The xBase expression engine behind key, FOR and filter expressions.
#pragma once
#include <memory>
#include <string_view>

#include "expr.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/value.h"

namespace zorv::dbf {

// A field of the current record as an xBase value: N/F with their width and decimals, I as a
// 10-digit integer, B and Y as numbers, D and T as dates, M and G as memo text. `blank` gives the
// value of an empty record (keys of records being appended). Null flags are the caller's concern.
xbase::Value fieldValue(const Table& t, int i, bool blank = false);

std::unique_ptr<CompiledExpr> compileXbase(std::string_view text, const Table& table);
// EXACT, EPOCH and the date format that expressions compiled afterwards evaluate under.
void setExpressionSettings(const xbase::Settings& settings);
xbase::Settings expressionSettings();

}  // namespace zorv::dbf
