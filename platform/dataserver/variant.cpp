/*
 * Builds, compares and reads the tagged value that carries arguments and results of the data
 * server. Scalars sit in one data::Value alternative, and the number and text conversions reach
 * them through value(), which answers null for the other kinds; that is how an array or an empty
 * value ends up as 0 or false. Const readers that find another kind return a shared static empty
 * object, so they can hand out references without changing anything.
 */
#include "platform/dataserver/variant.h"

#include <cmath>

#include "platform/data/field.h"
#include "platform/data/format.h"

namespace zorv::dataserver {

bool operator==(const VariantArray& a, const VariantArray& b) { return a.items == b.items; }
// The shape counts as well as the cells: a 2 by 3 table differs from a 3 by 2 one with the same
// six cells.
bool operator==(const VariantTable& a, const VariantTable& b) {
  return a.rows == b.rows && a.cols == b.cols && a.cells == b.cells;
}

// A null scalar is stored as VariantNull, since kind() is read straight from the index of the
// stored alternative and would otherwise say Value.
Variant::Variant(data::Value v) {
  if (data::IsNull(v)) storage_ = VariantNull{};
  else storage_ = std::move(v);
}

Variant Variant::guid(const base::Guid& g) {
  auto b = g.bytes();
  // The length is passed explicitly because a GUID may contain zero bytes.
  return bytes(std::string(reinterpret_cast<const char*>(b.data()), b.size()));
}

Variant Variant::table(size_t rows, size_t cols) {
  VariantTable t;
  t.rows = rows;
  t.cols = cols;
  // Every cell starts as an empty Variant.
  t.cells.resize(rows * cols);
  return Variant(Storage(std::move(t)));
}

bool Variant::isText() const {
  auto v = std::get_if<data::Value>(&storage_);
  return v && std::holds_alternative<std::string>(*v);
}

const data::Value& Variant::value() const {
  static const data::Value none;
  auto v = std::get_if<data::Value>(&storage_);
  return v ? *v : none;
}

const std::string& Variant::byteData() const {
  static const std::string none;
  if (auto b = std::get_if<VariantBytes>(&storage_)) return b->data;
  if (auto v = std::get_if<data::Value>(&storage_))
    if (auto s = std::get_if<std::string>(v)) return *s;
  return none;
}

std::vector<Variant>& Variant::items() {
  // Asking a non-array for writable items turns it into an empty array and drops what it held; the
  // const overload leaves it alone.
  if (!isArray()) storage_ = VariantArray{};
  return std::get<VariantArray>(storage_).items;
}

const std::vector<Variant>& Variant::items() const {
  static const std::vector<Variant> none;
  auto a = std::get_if<VariantArray>(&storage_);
  return a ? a->items : none;
}

size_t Variant::rows() const {
  auto t = std::get_if<VariantTable>(&storage_);
  return t ? t->rows : 0;
}

size_t Variant::cols() const {
  auto t = std::get_if<VariantTable>(&storage_);
  return t ? t->cols : 0;
}

// Cells lie row by row, so in a table of 3 columns (1, 2) is cell 5. Any other kind makes std::get
// throw.
Variant& Variant::at(size_t row, size_t col) {
  auto& t = std::get<VariantTable>(storage_);
  return t.cells.at(row * t.cols + col);
}

const Variant& Variant::at(size_t row, size_t col) const {
  const auto& t = std::get<VariantTable>(storage_);
  return t.cells.at(row * t.cols + col);
}

int64_t Variant::asInteger() const {
  const data::Value& v = value();
  if (auto n = std::get_if<int64_t>(&v)) return *n;
  // llround has no defined result outside the int64_t range, so infinities, NaN and magnitudes
  // from 9.2e18 up give 0. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
  if (auto d = std::get_if<double>(&v)) return std::isfinite(*d) && std::fabs(*d) < 9.2e18 ? std::llround(*d) : 0;
  if (auto c = std::get_if<data::Currency>(&v)) return std::llround(c->ToDouble());
  if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto d = std::get_if<data::Date>(&v)) return d->julian;
  if (auto s = std::get_if<std::string>(&v)) return data::ParseInteger(*s).value_or(0);
  return 0;
}

double Variant::asDouble() const {
  const data::Value& v = value();
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto c = std::get_if<data::Currency>(&v)) return c->ToDouble();
  // Integers, booleans, dates and texts take their value from asInteger.
  return double(asInteger());
}

bool Variant::asBool() const {
  const data::Value& v = value();
  if (auto b = std::get_if<bool>(&v)) return *b;
  // Doubles are rounded first, so 0.4 is false and 0.5 is true.
  return asInteger() != 0;
}

std::string Variant::asText() const {
  // Bytes must be handled first, because value() reports them as null.
  if (isBytes()) return byteData();
  const data::Value& v = value();
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return data::ValueToText(v);
}

}  // namespace zorv::dataserver
