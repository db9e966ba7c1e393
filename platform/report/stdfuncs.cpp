// The standard functions of report expressions. Names are compared upper-cased; arguments are
// evaluated only when the function uses them (IF evaluates one branch).
#include <cmath>

#include "platform/base/codepage.h"
#include "platform/data/format.h"
#include "platform/report/expr.h"
#include "platform/report/text.h"
#include "platform/base/numbers.h"

namespace zorv::report {
namespace {

// Holds references to the call node and the host, so it must not outlive the call. Nothing is
// cached: each Get evaluates its argument again, which is why branches below keep a value they
// need twice.
struct Args {
  const ExprNode& call;
  ExprHost& host;
  int Count() const { return int(call.args.size()); }
  Value Get(int i) const { return i < Count() ? Evaluate(*call.args[size_t(i)], host) : Value{}; }
  std::string Text(int i) const { return ToText(Get(i)); }
  void Need(int min, int max) const {
    if (Count() < min || Count() > max)
      throw ExprError(W("Неверное число аргументов функции ") + call.name);
  }
};

// Brings a value to day and milliseconds. A Date gets midnight, a Time gets day 0, and a text that
// does not parse gives day 0 and 0 ms, the pair NoDate takes for no date.
data::DateTime AsDateTime(const Value& v) {
  if (auto p = std::get_if<data::Date>(&v)) return {p->julian, 0};
  if (auto p = std::get_if<data::DateTime>(&v)) return *p;
  if (auto p = std::get_if<data::Time>(&v)) return {0, p->ms};
  if (auto p = std::get_if<std::string>(&v)) {
    if (auto d = data::ParseDateTime(*p)) return *d;
    return {};
  }
  return DateTimeOfNumber(ToDouble(v));
}

// No date at all: Null, a blank text, or day 0 without a time of day. It prints as an empty text,
// never as "00.00.0000" on a form.
bool NoDate(const Value& v, const data::DateTime& d) {
  // Midnight as a Time is also day 0 and 0 ms, so the type has to be tested before the numbers.
  if (std::holds_alternative<data::Time>(v)) return false;
  return d.julian == 0 && d.ms == 0;
}

}  // namespace

// Returns false with `result` untouched when the name is not one of these. Wrong argument counts
// throw from Need before anything is evaluated.
bool CallStandardFunction(const ExprNode& call, ExprHost& host, Value& result) {
  Args a{call, host};
  const std::string& f = call.upper;
  if (f == "IF") {
    a.Need(3, 3);
    result = ToBool(a.Get(0)) ? a.Get(1) : a.Get(2);
  } else if (f == "STR") {
    a.Need(1, 1);
    result = a.Text(0);
  } else if (f == "INT") {
    a.Need(1, 1);
    // Cuts towards zero: -2.7 gives -2, and FRAC of it gives -0.7.
    result = int64_t(std::trunc(ToDouble(a.Get(0))));
  } else if (f == "FRAC") {
    a.Need(1, 1);
    double d = ToDouble(a.Get(0));
    result = d - std::trunc(d);
  } else if (f == "ROUND") {
    a.Need(1, 2);
    int decimals = a.Count() > 1 ? int(ToInt64(a.Get(1))) : 0;
    double r = base::roundHalfAway(ToDouble(a.Get(0)), decimals);
    // Without decimals the result is an integer value, otherwise it stays a double.
    result = decimals <= 0 ? Value(int64_t(r)) : Value(r);
  } else if (f == "ABS") {
    a.Need(1, 1);
    Value v = a.Get(0);
    result = ToDouble(v) < 0 ? Negate(v) : v;
  } else if (f == "UPPERCASE") {
    a.Need(1, 1);
    result = base::upper1251(a.Text(0));
  } else if (f == "LOWERCASE") {
    a.Need(1, 1);
    result = base::lower1251(a.Text(0));
  } else if (f == "NAMECASE") {
    a.Need(1, 1);
    std::string s = base::lower1251(a.Text(0));
    if (!s.empty()) s[0] = char(base::upper1251(static_cast<unsigned char>(s[0])));
    result = s;
  } else if (f == "TRIM") {
    a.Need(1, 1);
    std::string s = a.Text(0);
    // Only spaces are trimmed; tabs and line breaks stay.
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    result = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  } else if (f == "LENGTH") {
    a.Need(1, 1);
    result = int64_t(a.Text(0).size());
  } else if (f == "COPY") {
    a.Need(3, 3);
    std::string s = a.Text(0);
    int64_t from = ToInt64(a.Get(1)), count = ToInt64(a.Get(2));
    if (from < 1) from = 1;
    // Positions count from 1. For "abc", start 0 is raised to 1, and start 4 gives an empty text.
    // A negative count must be caught here, as the cast to size_t would turn it into a huge one.
    if (count < 0 || size_t(from) > s.size()) result = std::string();
    else result = s.substr(size_t(from - 1), size_t(count));
  } else if (f == "LEFTCOPY") {
    a.Need(2, 2);
    std::string s = a.Text(0);
    int64_t count = ToInt64(a.Get(1));
    result = count <= 0 ? std::string() : s.substr(0, size_t(count));
  } else if (f == "POS") {
    a.Need(2, 2);
    size_t at = a.Text(1).find(a.Text(0));
    // Counts from 1, with 0 for not found: "b" in "abc" gives 2.
    result = int64_t(at == std::string::npos ? 0 : at + 1);
  } else if (f == "FORMATFLOAT") {
    a.Need(2, 2);
    result = data::FormatFloat(a.Text(0), ToDouble(a.Get(1)));
  } else if (f == "FORMATDATETIME") {
    a.Need(2, 2);
    const std::string format = a.Text(0);
    const Value v = a.Get(1);
    const data::DateTime d = AsDateTime(v);
    result = NoDate(v, d) ? std::string() : data::FormatDateTime(format, d);
  } else if (f == "DATETOSTR") {
    a.Need(1, 1);
    const data::DateTime d = AsDateTime(a.Get(0));
    // The time of day is dropped, so a value with only a time prints as empty here, unlike in
    // FORMATDATETIME.
    result = d.julian == 0 ? std::string()
                           : data::FormatDateTime(data::DefaultFormatSettings().shortDateFormat, {d.julian, 0});
  } else if (f == "STRTODATE") {
    a.Need(1, 1);
    auto d = data::ParseDate(a.Text(0));
    if (!d) throw ExprError("'" + a.Text(0) + W("' не является датой"));
    result = *d;
  } else if (f == "MAXNUM" || f == "MINNUM") {
    a.Need(2, 2);
    Value x = a.Get(0), y = a.Get(1);
    bool firstBigger = CompareReportValues(x, y) > 0;
    // For 3 and 5 firstBigger is false: MAXNUM compares true with false and takes y, 5; MINNUM
    // compares false with false and takes x, 3.
    result = (f == "MAXNUM") == firstBigger ? x : y;
  } else {
    return false;
  }
  return true;
}

}  // namespace zorv::report
