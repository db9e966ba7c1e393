/*
 * Holds the values a dataset sends to its source and converts them on reading. A value is stored
 * as given, and the typed readers convert it through a temporary Field on each call, leaving the
 * stored value and DataType unchanged. The typed writers set DataType first and then go through
 * SetValue, which also marks the parameter as bound. Params owns its parameters through pointers,
 * finds them by name and copies them with Param::Assign.
 */
#include "params.h"

#include "platform/base/codepage.h"

namespace zorv::data {

Param::Param(std::string name, ParamKind kind, FieldType type) : Kind(kind), DataType(type), name_(std::move(name)) {}

FieldType Param::TypeOf(const Value& v) {
  struct Visitor {
    FieldType operator()(std::monostate) const { return FieldType::Unknown; }
    FieldType operator()(bool) const { return FieldType::Boolean; }
    // The 32-bit range decides the type: 2147483647 gives Integer, 2147483648 gives LargeInt.
    FieldType operator()(int64_t n) const {
      return n >= INT32_MIN && n <= INT32_MAX ? FieldType::Integer : FieldType::LargeInt;
    }
    FieldType operator()(double) const { return FieldType::Float; }
    FieldType operator()(Currency) const { return FieldType::Currency; }
    FieldType operator()(Date) const { return FieldType::Date; }
    FieldType operator()(Time) const { return FieldType::Time; }
    FieldType operator()(DateTime) const { return FieldType::DateTime; }
    FieldType operator()(const std::string&) const { return FieldType::String; }
  };
  return std::visit(Visitor{}, v);
}

void Param::SetValue(const Value& v) {
  // A type already set is kept even when the value is of another kind. A null leaves the type
  // Unknown, so the next value can still set it.
  if (DataType == FieldType::Unknown) DataType = TypeOf(v);
  value_ = v;
  Bound = true;
}

Value Param::Converted(FieldType type) const {
  // A field of the wanted type does the conversion, so parameters and fields read values alike;
  // its errors name the parameter.
  Field f(type, name_);
  return f.Convert(value_);
}

std::string Param::AsString() const {
  if (auto s = std::get_if<std::string>(&value_)) return *s;
  return ValueToText(value_);
}

int64_t Param::AsInteger() const {
  Value v = Converted(FieldType::LargeInt);
  // Null reads as zero here and in the other numeric readers; IsNull tells it from a stored 0.
  return data::IsNull(v) ? 0 : std::get<int64_t>(v);
}

double Param::AsFloat() const {
  Value v = Converted(FieldType::Float);
  return data::IsNull(v) ? 0.0 : std::get<double>(v);
}

Currency Param::AsCurrency() const {
  Value v = Converted(FieldType::Currency);
  return data::IsNull(v) ? Currency{} : std::get<Currency>(v);
}

bool Param::AsBoolean() const {
  Value v = Converted(FieldType::Boolean);
  return !data::IsNull(v) && std::get<bool>(v);
}

// Goes through DateTime, so the time of day is dropped.
Date Param::AsDate() const { return Date{AsDateTime().julian}; }

DateTime Param::AsDateTime() const {
  Value v = Converted(FieldType::DateTime);
  return data::IsNull(v) ? DateTime{} : std::get<DateTime>(v);
}

void Param::SetAsString(std::string_view v) {
  DataType = FieldType::String;
  SetValue(std::string(v));
}
void Param::SetAsInteger(int64_t v) {
  DataType = v >= INT32_MIN && v <= INT32_MAX ? FieldType::Integer : FieldType::LargeInt;
  SetValue(v);
}
void Param::SetAsFloat(double v) {
  DataType = FieldType::Float;
  SetValue(v);
}
void Param::SetAsCurrency(Currency v) {
  DataType = FieldType::Currency;
  SetValue(v);
}
void Param::SetAsBoolean(bool v) {
  DataType = FieldType::Boolean;
  SetValue(v);
}
void Param::SetAsDate(Date v) {
  DataType = FieldType::Date;
  SetValue(v);
}
void Param::SetAsDateTime(DateTime v) {
  DataType = FieldType::DateTime;
  SetValue(v);
}
void Param::SetAsBytes(std::string bytes) {
  // The bytes travel as a std::string, which TypeOf would report as String, so Blob has to be set
  // before SetValue runs.
  DataType = FieldType::Blob;
  SetValue(std::move(bytes));
}

void Param::AssignFieldValue(const Field& field, const Value& value) {
  DataType = field.DataType();
  value_ = value;
  Bound = true;
}

void Param::Assign(const Param& other) {
  if (this == &other) return;
  name_ = other.name_;
  if (other.Kind != ParamKind::Unknown) Kind = other.Kind;
  DataType = other.DataType;
  Size = other.Size;
  Precision = other.Precision;
  value_ = other.value_;
  Bound = other.Bound;
  NativeText = other.NativeText;
}

Param& Params::CreateParam(FieldType type, std::string name, ParamKind kind) {
  items_.push_back(std::make_unique<Param>(std::move(name), kind, type));
  // The reference outlives growth of the list, because the vector moves only the pointers. Clear
  // or Assign ends it.
  return *items_.back();
}

Param* Params::FindParam(std::string_view name) const {
  // With duplicate names the first one wins.
  for (const auto& p : items_)
    if (base::equalNoCase1251(p->Name(), name)) return p.get();
  return nullptr;
}

Param& Params::ParamByName(std::string_view name) const {
  if (Param* p = FindParam(name)) return *p;
  throw DataError("Parameter '" + std::string(name) + "' not found");
}

void Params::Assign(const Params& other) {
  // Without this test, clear() would destroy the parameters about to be copied.
  if (this == &other) return;
  items_.clear();
  for (const auto& p : other.items_) {
    items_.push_back(std::make_unique<Param>());
    items_.back()->Assign(*p);
    // Param::Assign skips an Unknown kind, which would leave the new parameter at its default
    // Input.
    items_.back()->Kind = p->Kind;
  }
}

// Param::Assign copies the name too, so a match that differs in case takes the other list's
// spelling.
void Params::AssignValues(const Params& other) {
  for (const auto& p : other.items_)
    if (Param* mine = FindParam(p->Name()); mine && mine != p.get()) mine->Assign(*p);
}

}  // namespace zorv::data
