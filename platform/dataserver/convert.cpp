/*
 * Converts between the data server's Variant and the script engine's xbase::Value, and turns
 * result columns into a table of definitions. ToXbase and FromXbase recurse through arrays, while
 * FromCell first applies the column's type and then falls back on FromXbase. A round trip does not
 * restore each kind: a table comes back as an array of arrays, a time as an integer and a
 * date-time as its date.
 */
#include "platform/dataserver/convert.h"

#include <cmath>

namespace zorv::dataserver {

xbase::Value ToXbase(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null: return {};
    // The result no longer tells bytes from text, which is why FromXbase takes a model value.
    case Variant::Kind::Bytes: return xbase::Value::string(v.byteData());
    case Variant::Kind::Array: {
      std::vector<xbase::Value> items;
      for (const auto& e : v.items()) items.push_back(ToXbase(e));
      return xbase::Value::array(std::move(items));
    }
    case Variant::Kind::Table: {
      std::vector<xbase::Value> rows;
      // Rows become inner arrays: a table of 2 rows and 3 columns gives 2 arrays of 3 items.
      for (size_t r = 0; r < v.rows(); ++r) {
        std::vector<xbase::Value> row;
        for (size_t c = 0; c < v.cols(); ++c) row.push_back(ToXbase(v.at(r, c)));
        rows.push_back(xbase::Value::array(std::move(row)));
      }
      return xbase::Value::array(std::move(rows));
    }
    case Variant::Kind::Value: break;
  }
  struct Visitor {
    xbase::Value operator()(std::monostate) const { return {}; }
    xbase::Value operator()(bool b) const { return xbase::Value::logical(b); }
    xbase::Value operator()(int64_t n) const { return xbase::Value::integer(n); }
    xbase::Value operator()(double d) const { return xbase::Value::number(d, 2); }
    xbase::Value operator()(data::Currency c) const { return xbase::Value::number(c.ToDouble(), 4); }
    xbase::Value operator()(data::Date d) const { return xbase::Value::date(d.julian); }
    xbase::Value operator()(data::Time t) const { return xbase::Value::integer(t.ms); }
    xbase::Value operator()(data::DateTime d) const { return xbase::Value::date(d.julian); }
    xbase::Value operator()(const std::string& s) const { return xbase::Value::string(s); }
  };
  // The visitor must accept each alternative of data::Value, so a type added there needs an
  // overload above.
  return std::visit(Visitor{}, v.value());
}

Variant FromXbase(const xbase::Value& value, const Variant& like) {
  // A parameter may hold a reference, so the type is taken from the value behind it.
  const xbase::Value& v = value.deref();
  switch (v.type()) {
    case xbase::Value::Type::Nil: return Variant::null();
    case xbase::Value::Type::String:
      if (like.isBytes()) return Variant::bytes(std::string(v.str()));
      return Variant(std::string(v.str()));
    case xbase::Value::Type::Integer: return Variant(v.asInteger());
    case xbase::Value::Type::Double: return Variant(v.asDouble());
    case xbase::Value::Type::Date: return Variant(data::Value(data::Date{v.julian()}));
    case xbase::Value::Type::Logical: return Variant(v.logical());
    case xbase::Value::Type::Array: {
      std::vector<Variant> items;
      const auto& likes = like.items();
      size_t i = 0;
      for (const auto& e : v.arrayObj()->items) {
        // Models are matched by position; items beyond the model's end get an empty one, so their
        // strings become text.
        items.push_back(FromXbase(e, i < likes.size() ? likes[i] : Variant()));
        ++i;
      }
      return Variant::array(std::move(items));
    }
    default: return Variant::null();
  }
}

Variant FromCell(const xbase::Value& v, const sql::ResultColumn& column) {
  if (v.isNil()) return Variant::null();
  // The column, not the cell, decides the numeric type. With no decimals a double is rounded, 2.5
  // to 3 and -2.5 to -3; with decimals even a whole 5 is returned as a double.
  if (column.type == 'N' && v.isNumeric())
    return column.decimals == 0 ? Variant(v.isInteger() ? v.asInteger() : int64_t(std::llround(v.asDouble())))
                                : Variant(v.asDouble());
  return FromXbase(v);
}

Variant ColumnDefs(const std::vector<sql::ResultColumn>& columns) {
  Variant defs = Variant::table(columns.size(), 4);
  for (size_t i = 0; i < columns.size(); ++i) {
    defs.at(i, 0) = Variant(columns[i].name);
    // The type letter is stored as a text of one character, not as its character code.
    defs.at(i, 1) = Variant(std::string(1, columns[i].type));
    defs.at(i, 2) = Variant(int64_t(columns[i].length));
    defs.at(i, 3) = Variant(int64_t(columns[i].decimals));
  }
  return defs;
}

}  // namespace zorv::dataserver
