// Parameters that a dataset sends to its source (a query's ":name" values, a procedure's
// arguments): a name, a kind (input, output, both, result), a type, a value and the Bound flag that
// tells a value set by hand from one the dataset filled in itself.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "field.h"
#include "value.h"

namespace zorv::data {

// Numbered as callers of the data server number them.
enum class ParamKind { Unknown = 0, Input = 1, Output = 2, InputOutput = 3, Result = 4 };

class Param {
public:
  explicit Param(std::string name = {}, ParamKind kind = ParamKind::Input, FieldType type = FieldType::Unknown);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  ParamKind Kind = ParamKind::Input;
  FieldType DataType = FieldType::Unknown;
  int Size = 0;       // width the source declared (0 when it declared none)
  int Precision = 0;  // decimals the source declared
  // Set when a value is given (by hand, or by AssignFieldValue until the dataset clears it again).
  bool Bound = false;
  // The value as source text of the server's language, for a parameter of unknown type.
  std::string NativeText;

  bool IsNull() const { return data::IsNull(value_); }
  // Null, keeping type and Bound.
  void Clear() { value_ = Value{}; }
  const Value& GetValue() const { return value_; }
  // Stores the value as it is; a parameter of unknown type takes the value's type. Sets Bound.
  void SetValue(const Value& v);
  // The value's type (Unknown for null).
  static FieldType TypeOf(const Value& v);

  // Typed access. Reads convert (FieldError naming the parameter when they cannot); writes set the
  // type of the writer and Bound.
  std::string AsString() const;
  void SetAsString(std::string_view v);
  int64_t AsInteger() const;
  void SetAsInteger(int64_t v);
  double AsFloat() const;
  void SetAsFloat(double v);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  Date AsDate() const;
  void SetAsDate(Date v);
  DateTime AsDateTime() const;
  void SetAsDateTime(DateTime v);
  // Bytes (a blob value).
  void SetAsBytes(std::string bytes);

  // The value of a field (its type and value; null stays null). Sets Bound.
  void AssignFieldValue(const Field& field, const Value& value);
  // Everything of another parameter: name, kind (unless the other's is unknown), type, value, Bound
  // and native text.
  void Assign(const Param& other);

private:
  Value Converted(FieldType type) const;
  std::string name_;
  Value value_;
};

class Params {
public:
  Params() = default;
  Params(const Params& other) { Assign(other); }
  Params& operator=(const Params& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return int(items_.size()); }
  bool Empty() const { return items_.empty(); }
  Param& operator[](int i) const { return *items_.at(size_t(i)); }
  Param& CreateParam(FieldType type, std::string name, ParamKind kind);
  // Case-insensitive; nullptr when there is none.
  Param* FindParam(std::string_view name) const;
  // Raises DataError "Parameter 'X' not found".
  Param& ParamByName(std::string_view name) const;
  void Clear() { items_.clear(); }
  // This list becomes a copy of the other.
  void Assign(const Params& other);
  // For every parameter of `other` whose name this list has: that parameter takes the other's
  // (Param::Assign). Parameters of either list that the other lacks are left alone.
  void AssignValues(const Params& other);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<std::unique_ptr<Param>> items_;
};

}  // namespace zorv::data
