// Key, FOR and filter expressions through the xBase expression engine: field names are bound to
// field slots when the text is compiled, values are read from the record being evaluated.
#include <cmath>
#include <mutex>

#include "dbf.h"
#include "platform/base/numbers.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/functions.h"
#include "xbexpr.h"

namespace zorv::dbf {

namespace {

// Held for each read and write of gSettings. An Area copies the settings once, when it is built,
// so a later setExpressionSettings leaves expressions that are already compiled as they were.
std::mutex gSettingsMutex;
xbase::Settings gSettings;

// Names and run-time reads of one compiled expression over one table.
class Area : public xbase::Resolver, public xbase::Context {
public:
  // Both bases get the same registry, chosen by the table's code page, so a function name is
  // checked at compile time against the very set that later runs it.
  explicit Area(const Table& t)
      : xbase::Resolver(&registry(t.codePage())), xbase::Context(&registry(t.codePage())), table(&t) {
    std::lock_guard lock(gSettingsMutex);
    settings = gSettings;
  }
  xbase::Binding resolveName(std::string_view alias, std::string_view name) override {
    xbase::Binding b;
    std::string a(alias);
    for (auto& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An M or MEMVAR alias, in either case, leaves the name unbound even when a field is called
    // the same. Any other alias is ignored: the name is looked up in this table alone.
    if (a == "M" || a == "MEMVAR") return b;
    int i = table->fieldIndex(name);
    if (i >= 0) {
      b.kind = xbase::Binding::Field;
      b.index = i;
    }
    return b;
  }
  xbase::Value getName(const xbase::Node& n) override {
    // A slot bound at compile time is read without a name lookup. A name left unbound is tried as
    // a field first and only then handed to the base context.
    if (n.bind.kind == xbase::Binding::Field) return fieldValue(*table, n.bind.index, blank);
    int i = table->fieldIndex(n.name);
    if (i >= 0) return fieldValue(*table, i, blank);
    return xbase::Context::getName(n);
  }
  xbase::Resolver& resolver() override { return *this; }

  // Keys and filters see the stored bytes: a CP866 table's text folds through the CP866 case
  // table, so UPPER() in its keys changes exactly the Russian letters.
  static const xbase::FunctionRegistry& registry(uint8_t codePage) {
    if (codePage == kCp866) {
      static const xbase::FunctionRegistry r866 = [] {
        xbase::FunctionRegistry f;
        // Page 0 takes the branch below, so this recursion ends after one step. The two CP866
        // functions go in after the core set, on this copy alone, and other tables keep the core
        // ones.
        f.addAll(registry(0));
        f.add("UPPER", xbase::upperCp866);
        f.add("LOWER", xbase::lowerCp866);
        return f;
      }();
      return r866;
    }
    static const xbase::FunctionRegistry r = [] {
      xbase::FunctionRegistry f;
      f.addAll(xbase::FunctionRegistry::core());
      f.add("DELETED", [](xbase::Context& c, xbase::Args) {
        // The cast to a reference throws std::bad_cast for any context other than an Area, so
        // these functions work only in expressions evaluated through one. A blank record counts as
        // not deleted.
        auto& a = dynamic_cast<Area&>(c);
        return xbase::Value::logical(!a.blank && a.table->deleted());
      });
      f.add("RECNO", [](xbase::Context& c, xbase::Args) {
        auto& a = dynamic_cast<Area&>(c);
        return xbase::Value::integer(a.table->recNo(), 7);
      });
      f.add("EOF", [](xbase::Context& c, xbase::Args) { return xbase::Value::logical(dynamic_cast<Area&>(c).table->eof()); });
      f.add("BOF", [](xbase::Context& c, xbase::Args) { return xbase::Value::logical(dynamic_cast<Area&>(c).table->bof()); });
      return f;
    }();
    return r;
  }

  // Not owned. XbExpr::eval points it at the table passed in before each evaluation.
  const Table* table;
  bool blank = false;
};

Value toValue(const xbase::Value& v) {
  Value r;
  switch (v.type()) {
    case xbase::Value::Type::String: r.type = 'C'; r.text = std::string(v.str()); break;
    // Integers become doubles here, so a value beyond 2^53 may lose its last digits.
    case xbase::Value::Type::Integer: case xbase::Value::Type::Double: r.type = 'N'; r.number = v.asDouble(); break;
    case xbase::Value::Type::Date: r.type = 'D'; r.date = static_cast<int32_t>(v.asInteger()); break;
    case xbase::Value::Type::Logical: r.type = 'L'; r.logical = v.asInteger() != 0; break;
    default: r.type = 'U'; break;
  }
  return r;
}

class XbExpr : public CompiledExpr {
public:
  // A pass that fails or gives type U is skipped, so one good pass is enough. For text trimmed
  // from an 8-character field, the blank record gives length 0 and a record holding ABC gives 3,
  // so the width becomes 3: it depends on the record current at compile time.
  XbExpr(std::unique_ptr<Area> area, xbase::Expression e) : area_(std::move(area)), expr_(std::move(e)) {
    // Type and width from a blank record and from the current one; the wider text wins.
    for (bool blank : {true, false}) {
      area_->blank = blank;
      xbase::Value v;
      xbase::ErrorInfo err;
      if (!expr_.tryEval(*area_, v, &err)) continue;
      Value r = toValue(v);
      if (r.type == 'U') continue;
      type_ = r.type;
      if (r.type == 'C') width_ = std::max(width_, static_cast<int>(r.text.size()));
    }
    area_->blank = false;
    if (type_ == 'U') throw std::runtime_error("expression cannot be evaluated: " + expr_.text());
    // Numbers and dates take 8 and logicals 1, whatever the passes measured. Text that was empty
    // in both passes still gets width 1, so no width is ever zero.
    if (type_ != 'C') width_ = type_ == 'L' ? 1 : 8;
    if (width_ == 0) width_ = 1;
  }
  char type() const override { return type_; }
  int width() const override { return width_; }
  // Field slots were bound against the table given at compile time, so the table passed here must
  // have the same field layout. Though const, the call changes the shared Area, so one object must
  // not be evaluated by two threads at once.
  Value eval(const Table& table) const override {
    area_->table = &table;
    area_->blank = false;
    return toValue(expr_.eval(*area_));
  }

private:
  std::unique_ptr<Area> area_;
  xbase::Expression expr_;
  char type_ = 'U';
  int width_ = 0;
};

}  // namespace

void setExpressionSettings(const xbase::Settings& s) {
  std::lock_guard lock(gSettingsMutex);
  gSettings = s;
}

xbase::Settings expressionSettings() {
  std::lock_guard lock(gSettingsMutex);
  return gSettings;
}

std::unique_ptr<CompiledExpr> compileXbase(std::string_view text, const Table& table) {
  // The Area serves as resolver during the compile and as context in each evaluation. Held by
  // pointer, it keeps its address when ownership passes to XbExpr, whose constructor throws if
  // neither trial evaluation yields a usable type.
  auto area = std::make_unique<Area>(table);
  xbase::Expression e = xbase::Expression::compile(text, *area);
  return std::make_unique<XbExpr>(std::move(area), std::move(e));
}

xbase::Value fieldValue(const Table& t, int i, bool blank) {
  const FieldInfo& f = t.field(i);
  switch (f.type) {
    case 'C':
      // The blank value has the full field width, so a key on a plain 8-character field measures 8
      // even with no record to read.
      return xbase::Value::string(blank ? std::string(static_cast<size_t>(f.width), ' ') : std::string(t.rawField(i)));
    case 'N': case 'F': {
      double v = blank ? 0 : t.getNumber(i);
      // The bound keeps the cast inside the int64 range, which ends near 9.22e18. Larger values,
      // and NaN, which fails the comparison, stay doubles.
      if (f.decimals == 0 && std::fabs(v) < 1e18) return xbase::Value::integer(static_cast<int64_t>(v), f.width);
      return xbase::Value::number(v, f.decimals, f.width);
    }
    case 'I': return xbase::Value::integer(blank ? 0 : static_cast<int64_t>(t.getNumber(i)), 10);
    case 'B': return xbase::Value::number(blank ? 0 : t.getNumber(i), f.decimals, 20);
    case 'Y': return xbase::Value::number(blank ? 0 : t.getNumber(i), 4, 20);
    case 'D': case 'T': return xbase::Value::date(blank ? 0 : t.getDate(i));
    case 'L': return xbase::Value::logical(blank ? false : t.getLogical(i));
    case 'M': case 'G': return xbase::Value::memo(blank ? std::string() : t.storedMemo(i));
    default: return xbase::Value::string(std::string(t.rawField(i)));
  }
}

// ---- writing values into fields ----------------------------------------------------------------

namespace {

const char* faultText(StoreFault f) {
  switch (f) {
    case StoreFault::Type: return "data type mismatch for field ";
    case StoreFault::Width: return "value does not fit field ";
    case StoreFault::Null: return "null is not accepted by field ";
    case StoreFault::None: break;
  }
  return "";
}

bool numberFits(const FieldInfo& f, double v) {
  switch (f.type) {
    case 'N': case 'F': {
      // Sign and decimal point count towards the width. With width 5 and 2 decimals, 99.99 and
      // -9.99 take 5 characters and fit, while 100.00 and -10.00 take 6 and are refused.
      std::string t = base::fixedText(v, f.decimals);
      return !t.empty() && t.size() <= static_cast<size_t>(f.width);
    }
    case 'I': {
      // Rounding comes before the range test: 2147483647.4 becomes 2147483647 and fits,
      // 2147483647.5 becomes 2147483648 and does not. NaN fails both comparisons and is refused.
      double r = base::roundHalfAway(v, 0);
      return r >= -2147483648.0 && r <= 2147483647.0;
    }
    // The value times 10000 must stay below 9.2e18, just under the int64 limit, which allows
    // amounts up to about 9.2e14.
    case 'Y': return std::isfinite(v) && std::fabs(v) * 10000.0 < 9.2e18;
    default: return true;  // B holds any double
  }
}

}  // namespace

// The field name is copied, so the error stays usable after the table is closed.
StoreError::StoreError(const Table& t, int field, StoreFault fault)
    : Error(t.path(), faultText(fault) + t.field(field).name), fault_(fault), field_(t.field(field).name) {}

StoreFault checkValue(const Table& t, int i, const xbase::Value& value) {
  const FieldInfo& f = t.field(i);
  const xbase::Value& v = value.deref();
  // NIL is settled before the type switch, so only the nullable flag decides it, whatever the
  // field type.
  if (v.isNil()) return f.nullable ? StoreFault::None : StoreFault::Null;
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'B': case 'Y':
      if (!v.isNumeric()) return StoreFault::Type;
      return numberFits(f, v.asDouble()) ? StoreFault::None : StoreFault::Width;
    case 'D': case 'T': return v.isDate() ? StoreFault::None : StoreFault::Type;
    case 'L': return v.isLogical() ? StoreFault::None : StoreFault::Type;
    // Text is never refused for its length here; Width faults come from numeric fields only.
    default: return v.isString() ? StoreFault::None : StoreFault::Type;  // C, memos, raw fields
  }
}

void storeValue(Table& t, int i, const xbase::Value& value) {
  const xbase::Value& v = value.deref();
  // The check runs before any setter, so a refused value leaves the record untouched. It also
  // means that a NIL reaching setNull below belongs to a nullable field.
  if (StoreFault fault = checkValue(t, i, v); fault != StoreFault::None) throw StoreError(t, i, fault);
  const FieldInfo& f = t.field(i);
  if (v.isNil()) {
    t.setNull(i, true);
    return;
  }
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'B': case 'Y': t.setNumber(i, v.asDouble()); break;
    case 'D': case 'T': t.setDate(i, v.julian()); break;
    case 'L': t.setLogical(i, v.logical()); break;
    case 'M': case 'G': t.putMemo(i, v.str(), f.type == 'G'); break;
    default: t.setString(i, v.str()); break;
  }
}

}  // namespace zorv::dbf
