// Values of report expressions and scripts: the dataset framework's Value, with the conversions
// and operators the report language gives them. Text is Windows-1251.
#pragma once
#include <string>
#include <string_view>

#include "platform/data/value.h"

namespace zorv::report {

using data::Value;

bool IsNumeric(const Value& v);  // integer, float or currency
bool IsText(const Value& v);
// The number a value stands for: numbers as they are, booleans 1/0, dates their day counted from
// 30 December 1899 (the fraction the time of day; no date 0), text read as a number (0 when it is
// none), null 0.
double ToDouble(const Value& v);
// The date a number stands for, counted as ToDouble counts it: 0 is no date.
data::DateTime DateTimeOfNumber(double days);
int64_t ToInt64(const Value& v);  // ToDouble rounded half away from zero
bool ToBool(const Value& v);      // numbers not 0, text "True"/"1"/"T"/"Y", null false
// Text of a value: null empty, numbers in their shortest form with "." as the point.
std::string ToText(const Value& v);

// Order of two values: numbers by value (text that reads as a number compares as one with a
// number), text by Windows-1251 bytes, null first. <0, 0, >0.
int CompareReportValues(const Value& a, const Value& b);

// Binary operators of the language: "+", "-", "*", "/", "DIV", "MOD". Text + anything joins the
// texts; a date plus or minus a number moves the date; two dates subtract to days. Null in
// arithmetic gives null. Raises ExprError for a division by zero and for operands that do not fit.
Value Arithmetic(std::string_view op, const Value& a, const Value& b);
Value Negate(const Value& v);

}  // namespace zorv::report
