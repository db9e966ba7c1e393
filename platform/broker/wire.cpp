#include "platform/broker/wire.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/sql/lexer.h"

namespace zorv::broker {

using xbase::Value;

namespace {

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

std::string pad(std::string_view s, size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

bool hexField(std::string_view text, size_t& pos, size_t width, uint64_t& out) {
  if (text.size() - pos < width || text.size() < pos) return false;
  std::string_view f = text.substr(pos, width);
  out = 0;
  for (char c : f) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    out = out * 16 + uint64_t(d);
  }
  pos += width;
  return true;
}

bool field(std::string_view text, size_t& pos, size_t width, std::string& out) {
  if (pos > text.size() || text.size() - pos < width) return false;
  out = std::string(text.substr(pos, width));
  pos += width;
  return true;
}

std::string hex(uint64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(v));
  return buf;
}

bool fail(std::string* reason, const char* what) {
  if (reason) *reason = what;
  return false;
}

}  // namespace

std::string encodeWire(int kind, int direction, std::string_view text) {
  return hex(uint64_t(kind), 2) + hex(uint64_t(direction), 2) + hex(text.size(), 8) + std::string(text);
}

std::string wireText(const Value& v0, int& kind, int preferredKind) {
  const Value& v = v0.deref();
  switch (v.type()) {
    case Value::Type::Integer:
    case Value::Type::Double:
      if (preferredKind == 3 || (v.isDouble() && v.decimals() > 0 && preferredKind != 1)) {
        kind = 3;
        if (v.isDouble() && v.decimals() == 0 && v.asDouble() != double(v.asInteger()))
          return base::generalText(v.asDouble(), 15);
        return base::fixedText(v.asDouble(), std::max(v.decimals(), 0));
      }
      kind = 1;
      return v.isDouble() ? base::fixedText(v.asDouble(), 0) : std::to_string(v.asInteger());
    case Value::Type::Date: kind = 4; return base::dtos(v.julian());
    case Value::Type::Logical: kind = 5; return v.logical() ? "Y" : "N";
    case Value::Type::String: kind = 2; return std::string(v.str());
    default:
      kind = preferredKind >= 1 && preferredKind <= 5 ? preferredKind : 2;
      return kind == 1 || kind == 3 ? "0" : kind == 4 ? "        " : kind == 5 ? "N" : "";
  }
}

std::optional<Value> wireValue(int kind, std::string_view text) {
  switch (kind) {
    case 1: {
      std::string t = trim(text);
      if (t.empty()) return Value::integer(0);
      int64_t n = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
      return Value::integer(n);
    }
    case 3: {
      std::string t = trim(text);
      if (t.empty()) return Value::number(0, 0);
      auto n = base::parseNumber(t);
      if (!n) return std::nullopt;
      size_t dot = t.find('.'), end = std::min(t.find_first_of("eE"), t.size());
      int dec = dot == std::string::npos || dot > end ? 0 : int(end - dot - 1);
      return Value::number(*n, dec);
    }
    case 4: {
      auto j = base::stod(text.substr(0, 8));
      return Value::date(j ? *j : 0);
    }
    case 5: return Value::logical(!text.empty() && (text[0] == 'Y' || text[0] == 'y'));
    default: return Value::string(text);
  }
}

bool parseProcRequest(std::string_view text, ProcRequest& out, std::string* reason) {
  size_t pos = 0;
  std::string db, proc;
  uint64_t count = 0;
  if (!field(text, pos, 255, db) || !field(text, pos, 255, proc)) return fail(reason, "request shorter than its header");
  if (!hexField(text, pos, 8, count)) return fail(reason, "bad parameter count");
  out.database = trim(db);
  out.procedure = trim(proc);
  out.params.clear();
  for (uint64_t i = 0; i < count; ++i) {
    std::string name;
    uint64_t kind = 0, dir = 0, len = 0;
    if (!field(text, pos, 20, name) || !hexField(text, pos, 2, kind) || !hexField(text, pos, 2, dir) ||
        !hexField(text, pos, 8, len))
      return fail(reason, "parameter cut short");
    std::string value;
    if (len > text.size() - pos || !field(text, pos, size_t(len), value)) return fail(reason, "parameter text cut short");
    if (kind < 1 || kind > 5) return fail(reason, "unknown parameter kind");
    sql::ProcParam p;
    p.name = trim(name);
    p.direction = int(dir);
    p.kind = int(kind);
    auto v = wireValue(int(kind), value);
    if (!v) return fail(reason, "parameter is not a number");
    p.value = *v;
    out.params.push_back(std::move(p));
  }
  return true;
}

std::string formatProcResult(const sql::ProcOutcome& r) {
  std::string out = hex(uint64_t(r.error) & 0xFFFF, 4) + pad(r.message, 255);
  if (r.error) return out;
  out += hex(r.params.size(), 8);
  for (const auto& p : r.params) {
    int kind = 2;
    std::string t = wireText(p.value, kind, p.kind);
    out += pad(p.name, 20) + encodeWire(kind, p.direction, t);
  }
  return out;
}

bool parseRowUpdate(std::string_view text, RowUpdate& out, std::string* reason) {
  size_t pos = 0;
  std::string table;
  uint64_t count = 0;
  if (!field(text, pos, 255, table)) return fail(reason, "row shorter than its table name");
  if (!hexField(text, pos, 4, count)) return fail(reason, "bad field count");
  out.table = trim(table);
  out.fields.clear();
  for (uint64_t i = 0; i < count; ++i) {
    RowField f;
    std::string name;
    if (!field(text, pos, 20, name)) return fail(reason, "field cut short");
    f.name = sql::upperAscii(trim(name));
    // Memo columns are sent without a kind: direction "02" and a zero length follow the name.
    if (text.size() - pos >= 10 && text.substr(pos, 10) == "0200000000" &&
        !(text.size() - pos >= 12 && text.substr(pos + 2, 2) == "02")) {
      pos += 10;
      out.fields.push_back(std::move(f));
      continue;
    }
    uint64_t kind = 0, dir = 0, len = 0;
    if (!hexField(text, pos, 2, kind) || !hexField(text, pos, 2, dir) || !hexField(text, pos, 8, len))
      return fail(reason, "field value cut short");
    std::string value;
    if (len > text.size() - pos || !field(text, pos, size_t(len), value)) return fail(reason, "field text cut short");
    if (kind < 1 || kind > 5) return fail(reason, "unknown value kind");
    auto v = wireValue(int(kind), value);
    if (!v) return fail(reason, "field value is not a number");
    f.hasValue = true;
    f.value = *v;
    out.fields.push_back(std::move(f));
  }
  return true;
}

}  // namespace zorv::broker
