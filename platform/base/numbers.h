// Numbers as text, the same under every locale: the one routine behind DBF fields, STR and
// TRANSFORM, SQL, datasets and the wire. The decimal point is always "."; the process locale
// (a Qt application in a Russian desktop sets ",") is never consulted. Rounding is half away from
// zero on the decimal value the user sees.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zorv::base {

// The decimal value of a finite double as the user sees it: the shortest digits that read back as
// the same double, with at most 16 significant digits (a 17th is the binary noise of a
// computation: 1.15 * 3 is 3.45 here, not 3.4499999999999997; 123456789012.3456 keeps all 16).
struct Decimal {
  std::string digits;  // significant digits without leading or trailing zeros; empty for zero
  int point = 0;       // |value| = 0.digits x 10^point
  bool negative = false;
};
Decimal decimalOf(double v);

// |v| rounded half away from zero at `decimals` places after the point (negative: tens,
// hundreds ...), as integer digits ("0" when there are none) and exactly max(decimals, 0)
// fraction digits. `negative` is false when the rounded value is zero.
struct RoundedParts {
  std::string integer, fraction;
  bool negative = false;
};
RoundedParts roundedParts(double v, int decimals);

// Fixed-point text with `decimals` digits after the point, rounded half away from zero, no padding
// ("-2.68", "3", "0.00"). Non-finite values give "".
std::string fixedText(double v, int decimals);
double roundHalfAway(double v, int decimals);

// At most `precision` (1..17) significant digits, rounded half away from zero, trailing zeros
// dropped; an exponent ("1.5e+20", "1e-05") only where %g would use one. "nan", "inf", "-inf".
std::string generalText(double v, int precision = 15);

// A whole text as a number: blanks around, an optional sign, digits with at most one ".", an
// optional exponent. Anything else (a "," point, "inf", letters, an empty text) gives nothing.
std::optional<double> parseNumber(std::string_view text);

}  // namespace zorv::base
