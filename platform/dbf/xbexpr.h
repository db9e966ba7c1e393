// The xBase expression engine behind key, FOR and filter expressions.
#pragma once
#include <memory>
#include <string_view>

#include "expr.h"
#include "platform/xbase/settings.h"

namespace zorv::dbf {

std::unique_ptr<CompiledExpr> compileXbase(std::string_view text, const Table& table);
// EXACT, EPOCH and the date format that expressions compiled afterwards evaluate under.
void setExpressionSettings(const xbase::Settings& settings);
xbase::Settings expressionSettings();

}  // namespace zorv::dbf
