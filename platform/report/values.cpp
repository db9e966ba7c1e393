#include "platform/report/values.h"

#include <cmath>
#include <limits>

#include "platform/base/codepage.h"
#include "platform/data/field.h"
#include "platform/data/format.h"
#include "platform/data/memdataset.h"
#include "platform/report/expr.h"
#include "platform/report/text.h"
#include "platform/base/numbers.h"

namespace zorv::report {

bool IsNumeric(const Value& v) {
  return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<data::Currency>(v);
}

bool IsText(const Value& v) { return std::holds_alternative<std::string>(v); }

namespace {
// Julian day of 30 December 1899, the day a date's number counts from.
constexpr int32_t kDayZero = 2415019;
}  // namespace

data::DateTime DateTimeOfNumber(double days) {
  if (days == 0 || !std::isfinite(days)) return {};
  // floor keeps the time part non-negative before day zero: -0.25 becomes day -1 and 64800000 ms,
  // 18:00 on 29 December 1899.
  double whole = std::floor(days);
  int64_t ms = std::llround((days - whole) * 86400000.0);
  // Rounding can fill the whole day, as with 0.999999999999; that is midnight of the next day.
  if (ms >= 86400000) whole += 1, ms = 0;
  // Keeps the day number within int32_t once kDayZero is added.
  if (!(std::fabs(whole) < 1e9)) return {};
  return {int32_t(kDayZero + int64_t(whole)), int32_t(ms)};
}

double ToDouble(const Value& v) {
  if (auto p = std::get_if<int64_t>(&v)) return double(*p);
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<data::Currency>(&v)) return p->ToDouble();
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  // A julian of 0 marks an empty date and gives 0, not -2415019.
  if (auto p = std::get_if<data::Date>(&v)) return p->julian ? p->julian - kDayZero : 0;
  if (auto p = std::get_if<data::DateTime>(&v))
    return (p->julian ? p->julian - kDayZero : 0) + p->ms / 86400000.0;
  if (auto p = std::get_if<data::Time>(&v)) return p->ms / 86400000.0;
  if (auto p = std::get_if<std::string>(&v)) return data::ParseFloat(*p).value_or(0);
  return 0;
}

int64_t ToInt64(const Value& v) {
  // Returned directly, since a double cannot hold every integer beyond 2^53.
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  double d = base::roundHalfAway(ToDouble(v), 0);
  // The limit lies just under 2^63, beyond which the cast is undefined; written as a negation it
  // also catches NaN.
  if (!(std::fabs(d) < 9.2e18)) return 0;
  return int64_t(d);
}

bool ToBool(const Value& v) {
  if (auto p = std::get_if<bool>(&v)) return *p;
  if (auto p = std::get_if<std::string>(&v)) {
    std::string u = base::upper1251(*p);
    // Any other text is false, so the text "5" is false while the number 5 is true.
    return u == "TRUE" || u == "1" || u == "T" || u == "Y" || u == ".T.";
  }
  if (data::IsNull(v)) return false;
  return ToDouble(v) != 0;
}

std::string ToText(const Value& v) { return data::ValueToText(v); }

namespace {

bool ReadsAsNumber(const Value& v) {
  auto p = std::get_if<std::string>(&v);
  return p && data::ParseFloat(*p).has_value();
}

// A number added to a date counts days; its fraction is a time of day and leaves the day as it is.
int64_t WholeDays(const Value& v) {
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  const double d = std::trunc(ToDouble(v));
  return std::fabs(d) < 1e9 ? int64_t(d) : 0;
}

Value Number(double d) {
  // Below 9.0e15 a double holds each whole number exactly, so 4.0 can turn back into the integer
  // 4.
  if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return int64_t(d);
  return d;
}

}  // namespace

int CompareReportValues(const Value& a, const Value& b) {
  // The text "10" is greater than the number 9 here. Two texts do not take this branch, even if
  // both look like numbers.
  if ((IsNumeric(a) && ReadsAsNumber(b)) || (ReadsAsNumber(a) && IsNumeric(b))) {
    double x = ToDouble(a), y = ToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // A date against a number compares the date's number.
  if ((std::holds_alternative<data::Date>(a) && IsNumeric(b)) || (IsNumeric(a) && std::holds_alternative<data::Date>(b))) {
    double x = ToDouble(a), y = ToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return data::CompareValues(a, b);
}

Value Arithmetic(std::string_view op, const Value& a, const Value& b) {
  // Stands before the null test, so text plus null gives text. '1' + 2 is "12", not 3.
  if (op == "+" && (IsText(a) || IsText(b))) return ToText(a) + ToText(b);
  if (data::IsNull(a) || data::IsNull(b)) return Value{};
  auto date = [](const Value& v) { return std::get_if<data::Date>(&v); };
  if (op == "+" || op == "-") {
    if (date(a) && date(b) && op == "-") return int64_t(date(a)->julian) - date(b)->julian;
    if (date(a) && IsNumeric(b))
      return data::Date{int32_t(date(a)->julian + (op == "+" ? 1 : -1) * WholeDays(b))};
    // Only addition works with the date on the right; a number minus a date falls through to the
    // type error.
    if (date(b) && IsNumeric(a) && op == "+") return data::Date{int32_t(date(b)->julian + WholeDays(a))};
  }
  // Text that reads as a number is accepted, so '6' * 2 is 12.
  auto operand = [](const Value& v) {
    if (IsNumeric(v) || std::holds_alternative<bool>(v) || ReadsAsNumber(v)) return true;
    return false;
  };
  if (!operand(a) || !operand(b))
    throw ExprError(W("Несовместимые типы операндов в операции ") + std::string(op));
  // Whole numbers stay whole while they fit; past 64 bits they go on as floating point.
  bool ints = std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b);
  if (op == "+") {
    // The builtin returns true on overflow; the sum is then calculated in floating point below.
    if (int64_t r; ints && !__builtin_add_overflow(std::get<int64_t>(a), std::get<int64_t>(b), &r)) return r;
    return Number(ToDouble(a) + ToDouble(b));
  }
  if (op == "-") {
    if (int64_t r; ints && !__builtin_sub_overflow(std::get<int64_t>(a), std::get<int64_t>(b), &r)) return r;
    return Number(ToDouble(a) - ToDouble(b));
  }
  if (op == "*") {
    if (int64_t r; ints && !__builtin_mul_overflow(std::get<int64_t>(a), std::get<int64_t>(b), &r)) return r;
    return Number(ToDouble(a) * ToDouble(b));
  }
  if (op == "/") {
    double d = ToDouble(b);
    if (d == 0) throw ExprError(W("Деление на ноль"));
    // Unlike the operations above, the quotient stays a double even when whole: 6 / 3 is 2.0.
    return ToDouble(a) / d;
  }
  // Operands are rounded, not cut: 7.5 DIV 2 is 8 / 2 = 4, and a divisor of 0.4 becomes 0 and
  // throws.
  int64_t x = ToInt64(a), y = ToInt64(b);
  if (y == 0) throw ExprError(W("Деление на ноль"));
  // The smallest integer divided by -1 does not fit 64 bits, and the CPU instruction may trap even
  // for the remainder.
  if (x == std::numeric_limits<int64_t>::min() && y == -1) return op == "DIV" ? Value(-double(x)) : Value(int64_t(0));
  // Signs follow C++: -7 and 2 give -3 and remainder -1.
  return op == "DIV" ? x / y : x % y;
}

Value Negate(const Value& v) {
  if (auto p = std::get_if<int64_t>(&v)) return *p == std::numeric_limits<int64_t>::min() ? Value(-double(*p)) : Value(-*p);
  // Negates the stored units, so the value stays a Currency instead of becoming a plain number.
  if (auto p = std::get_if<data::Currency>(&v)) return data::Currency{-p->units};
  if (data::IsNull(v)) return v;
  if (IsNumeric(v) || ReadsAsNumber(v) || std::holds_alternative<bool>(v)) return Number(-ToDouble(v));
  throw ExprError(W("Несовместимый тип операнда в операции -"));
}

}  // namespace zorv::report
