/*
 * Converts between the protocol library's wire structures and the broker's xbase values. The
 * zorv:: decoders and encoders handle the framing; this code gives each typed text its Value and
 * each Value its kind and text. Incoming texts are decoded first, then every value goes through
 * valueOf(), and the first unreadable one ends the parse. By then the output may be partly filled,
 * so callers may use it only after a true result.
 */
#include "platform/broker/wire.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "server/protocol/protocol.h"

namespace zorv::broker {

using xbase::Value;

namespace {

using zorv::WireKind;
using zorv::WireValue;

// The reasons reach users in the reply status: Russian, in Windows-1251.
bool fail(std::string* reason, const char* utf8) {
  // A null reason is allowed; the constant false lets a parser report and refuse in one return.
  if (reason) *reason = base::utf8ToCp1251(utf8);
  return false;
}

// The casts check nothing, so a kind outside 1 to 5 passes through; wireValue() sorts those out
// beforehand.
WireValue typed(int kind, int direction, std::string_view text) {
  return WireValue{static_cast<WireKind>(kind), static_cast<zorv::WireDirection>(direction), std::string(text)};
}

// The broker's value of a decoded wire value; nothing when its text does not read as its kind.
std::optional<Value> valueOf(const WireValue& w) {
  switch (w.kind) {
    case WireKind::Integer: {
      auto n = w.asInteger();
      if (!n) return std::nullopt;
      return Value::integer(*n);
    }
    case WireKind::Float: {
      auto n = w.asNumber();
      if (!n) return std::nullopt;
      // The decimals stay with the number because wireText() later chooses its kind and its width
      // by them.
      return Value::number(*n, w.decimals());
    }
    case WireKind::Date: {
      auto d = w.asDate();
      if (!d) return std::nullopt;
      // Year 0 marks an empty date, which is julian 0 here and must not go through the calendar
      // conversion.
      return Value::date(d->year == 0 ? 0 : base::julianFromYmd(d->year, d->month, d->day));
    }
    case WireKind::Logical: return Value::logical(w.asLogical());
    case WireKind::String: break;
  }
  return Value::string(w.text);
}

// Only numbers and dates can fail in valueOf(), so two messages are enough.
const char* unreadable(const WireValue& w) {
  return w.kind == WireKind::Date ? "значение не является датой" : "значение не является числом";
}

}  // namespace

std::string encodeWire(int kind, int direction, std::string_view text) {
  return zorv::encodeWireValue(typed(kind, direction, text));
}

std::string wireText(const Value& v0, int& kind, int preferredKind) {
  const Value& v = v0.deref();
  switch (v.type()) {
    case Value::Type::Integer:
    case Value::Type::Double:
      // Kind 3 is used when asked for, or when a double has decimals and kind 1 was not asked for:
      // 2.5 with 2 decimals becomes "2.50".
      if (preferredKind == 3 || (v.isDouble() && v.decimals() > 0 && preferredKind != 1)) {
        kind = 3;
        // A fraction with no declared decimals would be rounded away by fixedText(), 1/3 to "0";
        // general notation keeps it. A whole 7.0 still takes the fixed form.
        if (v.isDouble() && v.decimals() == 0 && v.asDouble() != double(v.asInteger()))
          return base::generalText(v.asDouble(), 15);
        return base::fixedText(v.asDouble(), std::max(v.decimals(), 0));
      }
      kind = 1;
      // Kind 1 rounds a double instead of cutting it: 2.5 goes out as "3".
      return v.isDouble() ? base::fixedText(v.asDouble(), 0) : std::to_string(v.asInteger());
    case Value::Type::Date: kind = 4; return base::dtos(v.julian());
    case Value::Type::Logical: kind = 5; return v.logical() ? "Y" : "N";
    case Value::Type::String: kind = 2; return std::string(v.str());
    default:
      // A value of no wire type, such as an empty one, takes the preferred kind and its blank
      // text; without a usable preference it is an empty string.
      kind = preferredKind >= 1 && preferredKind <= 5 ? preferredKind : 2;
      return kind == 1 || kind == 3 ? "0" : kind == 4 ? "        " : kind == 5 ? "N" : "";
  }
}

std::optional<Value> wireValue(int kind, std::string_view text) {
  if (kind < 1 || kind > 5) return Value::string(text);
  // The direction is only a filler, since valueOf() does not look at it.
  return valueOf(typed(kind, 1, text));
}

bool parseProcRequest(std::string_view text, ProcRequest& out, std::string* reason) {
  auto request = zorv::decodeProcRequest(text);
  if (!request) return fail(reason, "запрос искажён или неполон");
  out.database = request->database;
  out.procedure = request->procedure;
  out.params.clear();
  for (const zorv::ProcParam& wire : request->params) {
    auto v = valueOf(wire.value);
    if (!v)
      return fail(reason, wire.value.kind == WireKind::Date ? "параметр не является датой" : "параметр не является числом");
    sql::ProcParam p;
    p.name = wire.name;
    p.direction = static_cast<int>(wire.value.direction);
    p.kind = static_cast<int>(wire.value.kind);
    p.value = *v;
    out.params.push_back(std::move(p));
  }
  return true;
}

std::string formatProcResult(const sql::ProcOutcome& r) {
  zorv::ProcResult result{static_cast<uint32_t>(r.error), r.message, {}};
  for (const auto& p : r.params) {
    int kind = 2;
    // The parameter's own kind is the preference, so an integer parameter goes back as kind 1 even
    // if the procedure left a double in it.
    std::string t = wireText(p.value, kind, p.kind);
    result.params.push_back({p.name, typed(kind, p.direction, t)});
  }
  return zorv::encodeProcResult(result);
}

bool parseRowUpdate(std::string_view text, RowUpdate& out, std::string* reason) {
  auto row = zorv::decodeRowChange(text);
  if (!row) return fail(reason, "строка искажена или неполна");
  out.table = row->table;
  out.fields.clear();
  for (const zorv::RowField& wire : row->fields) {
    RowField f;
    f.name = base::asciiUpper(wire.name);
    // An entry without a value is still added, with hasValue false, so the list keeps the row's
    // entries in order.
    if (wire.value) {
      auto v = valueOf(*wire.value);
      if (!v) return fail(reason, unreadable(*wire.value));
      f.hasValue = true;
      f.value = *v;
    }
    out.fields.push_back(std::move(f));
  }
  return true;
}

}  // namespace zorv::broker
