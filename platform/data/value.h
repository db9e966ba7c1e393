// Field values of the dataset framework: one variant type for every field kind, and the errors.
// Text is Windows-1251; dates are Julian day numbers (zorv::base::dates.h), 0 = the empty date.
#pragma once
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zorv::data {

enum class FieldType {
  Unknown,
  String,     // variable text up to Size characters
  FixedChar,  // text padded with blanks to Size characters
  SmallInt,   // 16-bit
  Integer,    // 32-bit
  LargeInt,   // 64-bit
  Float,
  Currency,  // fixed point, four decimals
  Boolean,
  Date,
  Time,
  DateTime,
  Memo,  // text of any length
  Blob,  // bytes of any length
};

const char* FieldTypeName(FieldType type);
bool IsTextType(FieldType type);     // String, FixedChar, Memo
bool IsBlobType(FieldType type);     // Memo, Blob
bool IsIntegerType(FieldType type);  // SmallInt, Integer, LargeInt

// Fixed point with four decimals, as money is kept.
struct Currency {
  static constexpr int64_t kScale = 10000;
  int64_t units = 0;
  static Currency FromDouble(double v);
  double ToDouble() const { return double(units) / kScale; }
  auto operator<=>(const Currency&) const = default;
};

struct Date {
  int32_t julian = 0;
  auto operator<=>(const Date&) const = default;
};

struct Time {
  int32_t ms = 0;  // milliseconds since midnight
  auto operator<=>(const Time&) const = default;
};

struct DateTime {
  int32_t julian = 0;
  int32_t ms = 0;
  auto operator<=>(const DateTime&) const = default;
};

// A field value; std::monostate is null. Memo and blob contents are strings of bytes.
using Value = std::variant<std::monostate, bool, int64_t, double, Currency, Date, Time, DateTime, std::string>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Errors of the framework: the message is Windows-1251 text meant for the user.
class DataError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A value that a field cannot take; names the field.
class FieldError : public DataError {
public:
  FieldError(std::string fieldName, const std::string& message)
      : DataError(message), fieldName_(std::move(fieldName)) {}
  const std::string& FieldName() const { return fieldName_; }

private:
  std::string fieldName_;
};

// A silent stop of an operation (a refused edit or post): callers leave quietly, nobody shows it.
class AbortError : public DataError {
public:
  AbortError() : DataError("Operation aborted") {}
};
[[noreturn]] void Abort();

}  // namespace zorv::data
