// The values the data server's methods take and give: nothing (empty), Null, a scalar of the
// dataset framework (text in Windows-1251, numbers, dates), bytes (kept apart from text), a
// one-dimensional array and a two-dimensional table. A GUID travels as its 16 bytes in the Windows
// layout. Dates are Julian day numbers; the empty date is day 0 (the value callers treat as none).
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/guid.h"
#include "platform/data/value.h"

namespace zorv::dataserver {

class Variant;

struct VariantNull {
  friend bool operator==(VariantNull, VariantNull) = default;
};
struct VariantBytes {
  std::string data;
  friend bool operator==(const VariantBytes&, const VariantBytes&) = default;
};
struct VariantArray {
  std::vector<Variant> items;
  friend bool operator==(const VariantArray&, const VariantArray&);
};
struct VariantTable {
  size_t rows = 0, cols = 0;
  std::vector<Variant> cells;  // row by row
  friend bool operator==(const VariantTable&, const VariantTable&);
};

class Variant {
public:
  enum class Kind { Empty, Null, Value, Bytes, Array, Table };

  Variant() = default;  // empty
  // A scalar; a null data::Value gives Null.
  Variant(data::Value v);  // NOLINT: values travel as variants everywhere
  Variant(const char* text) : Variant(data::Value(std::string(text))) {}
  Variant(std::string text) : Variant(data::Value(std::move(text))) {}
  Variant(int64_t n) : Variant(data::Value(n)) {}
  Variant(int32_t n) : Variant(data::Value(int64_t(n))) {}
  Variant(double d) : Variant(data::Value(d)) {}
  Variant(bool b) : Variant(data::Value(b)) {}

  static Variant null() { return Variant(Storage(VariantNull{})); }
  static Variant bytes(std::string data) { return Variant(Storage(VariantBytes{std::move(data)})); }
  static Variant guid(const base::Guid& g);
  static Variant array(std::vector<Variant> items) { return Variant(Storage(VariantArray{std::move(items)})); }
  // An array with low bound 0 and high bound -1.
  static Variant emptyArray() { return array({}); }
  static Variant table(size_t rows, size_t cols);

  Kind kind() const { return Kind(storage_.index()); }
  bool isEmpty() const { return kind() == Kind::Empty; }
  bool isNull() const { return kind() == Kind::Null; }
  bool isEmptyOrNull() const { return isEmpty() || isNull(); }
  bool isArray() const { return kind() == Kind::Array; }
  bool isTable() const { return kind() == Kind::Table; }
  bool isBytes() const { return kind() == Kind::Bytes; }
  bool isText() const;

  // The scalar (null for every other kind).
  const data::Value& value() const;
  // Bytes of a byte array, or the text of a text (empty for the rest).
  const std::string& byteData() const;
  std::vector<Variant>& items();
  const std::vector<Variant>& items() const;
  size_t rows() const;
  size_t cols() const;
  Variant& at(size_t row, size_t col);
  const Variant& at(size_t row, size_t col) const;

  // Conversions as the server's callers make them; empty and Null give 0, "" or false.
  int64_t asInteger() const;
  double asDouble() const;
  bool asBool() const;
  std::string asText() const;

  friend bool operator==(const Variant&, const Variant&) = default;

private:
  using Storage = std::variant<std::monostate, VariantNull, data::Value, VariantBytes, VariantArray, VariantTable>;
  explicit Variant(Storage s) : storage_(std::move(s)) {}
  Storage storage_;
};

// The 16-bit booleans of the server's out flags.
constexpr int16_t kVariantTrue = -1;
constexpr int16_t kVariantFalse = 0;

}  // namespace zorv::dataserver
