// Values as SQL sees them: a field's value and column type, the keys that equal values share,
// and the order of values.
#include <cstring>

#include "platform/dbf/xbexpr.h"
#include "platform/sql/query.h"

namespace zorv::sql {

xbase::Value fieldValue(dbf::Table& t, int i) {
  const dbf::FieldInfo& f = t.field(i);
  if (f.nullable && t.isNull(i)) return xbase::Value();
  return dbf::fieldValue(t, i);
}

}  // namespace zorv::sql

namespace zorv::sql::detail {

ResultColumn fieldColumn(const dbf::FieldInfo& f, const std::string& name) {
  ResultColumn c;
  c.name = name;
  switch (f.type) {
    case 'C': c.type = 'C', c.length = f.width; break;
    case 'N':
    case 'F': c.type = 'N', c.length = f.width, c.decimals = f.decimals; break;
    case 'I': c.type = 'N', c.length = 11; break;
    case 'B': c.type = 'N', c.length = 20, c.decimals = f.decimals; break;
    case 'Y': c.type = 'N', c.length = 20, c.decimals = 4; break;
    case 'D':
    case 'T': c.type = 'D', c.length = 8; break;
    case 'L': c.type = 'L', c.length = 1; break;
    case 'M':
    case 'G': c.type = 'M', c.length = 10; break;
    default: c.type = 'C', c.length = f.width;
  }
  return c;
}

std::string_view rtrim(std::string_view s) {
  size_t n = s.size();
  while (n && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

// A byte string that equal values share: keys of DISTINCT, UNION, GROUP BY and IN sets.
void appendKey(std::string& k, const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: k += 'U'; break;
    case Value::Type::Integer:
    case Value::Type::Double: {
      double d = v.asDouble();
      if (d == 0) d = 0;  // -0
      k += 'N';
      k.append(reinterpret_cast<const char*>(&d), sizeof d);
      break;
    }
    case Value::Type::Date: {
      int32_t j = v.julian();
      k += 'D';
      k.append(reinterpret_cast<const char*>(&j), sizeof j);
      break;
    }
    case Value::Type::Logical: k += v.logical() ? "LT" : "LF"; break;
    case Value::Type::String: {
      std::string_view s = rtrim(v.str());
      uint32_t n = uint32_t(s.size());
      k += 'C';
      k.append(reinterpret_cast<const char*>(&n), sizeof n);
      k += s;
      break;
    }
    default: k += '?'; break;
  }
}

// Order of values for ORDER BY, MIN and MAX: NULL first, then by value (raw bytes for text).
int compareValues(const Value& a, const Value& b) {
  if (a.isNil() || b.isNil()) return a.isNil() == b.isNil() ? 0 : a.isNil() ? -1 : 1;
  if (a.isNumeric() && b.isNumeric()) {
    double x = a.asDouble(), y = b.asDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.isDate() && b.isDate()) return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
  if (a.isLogical() && b.isLogical()) return int(a.logical()) - int(b.logical());
  if (a.isString() && b.isString()) {
    std::string_view x = rtrim(a.str()), y = rtrim(b.str());
    int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    if (c) return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
  }
  return int(a.type()) - int(b.type());
}

}  // namespace zorv::sql::detail
