#include "protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"

namespace zorv {

namespace {

std::optional<uint32_t> decNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > 429496728u) return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

std::string hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string padLeft(std::string_view text, std::size_t width) {
  std::string s;
  if (text.size() < width) s.assign(width - text.size(), ' ');
  s.append(text);
  return s;
}

// A field of `n` bytes at `pos`, or nullopt when the input ends first.
std::optional<std::string_view> take(std::string_view in, std::size_t& pos, std::size_t n) {
  if (pos > in.size() || in.size() - pos < n) return std::nullopt;
  std::string_view f = in.substr(pos, n);
  pos += n;
  return f;
}

std::string field(std::string_view in, std::size_t offset, std::size_t n) {
  if (offset >= in.size()) return {};
  return trimRight(in.substr(offset, n));
}

}  // namespace

// ---- Frames --------------------------------------------------------------------------------------

std::string formatHeader(uint32_t length, int code) {
  return formatClientHeader(length, code, "0000").replace(8, 8, "00000000");
}

std::string formatClientHeader(uint32_t length, int code, std::string_view session) {
  if (code < 0 || code > kMaxCode) throw std::out_of_range("frame code out of range");
  char b[8];
  std::snprintf(b, sizeof b, "%04d", code);
  std::string h = base::hex8(length);
  h += "0000";
  h += padRight(session, 4);
  h += b;
  return h;
}

std::optional<FrameHeader> parseHeader(std::string_view header) {
  if (header.size() != kHeaderSize) return std::nullopt;
  auto length = base::parseHex32(header.substr(0, 8));
  auto code = decNumber(header.substr(16, 4));
  if (!length || !code) return std::nullopt;
  return FrameHeader{*length, static_cast<int>(*code)};
}

// ---- Reply status --------------------------------------------------------------------------------

std::string formatStatus(const ReplyStatus& status) {
  char b[32];
  std::snprintf(b, sizeof b, "%04X%d", status.code, status.level);
  std::string s = b;
  s += padRight(status.text, std::max(kStatusTextSize, status.text.size()));
  s.resize(kStatusSize, ' ');
  return s;
}

const std::string& clearStatus() {
  static const std::string s = formatStatus({});
  return s;
}

ReplyBody parseReplyBody(std::string_view body) {
  ReplyBody r;
  if (body.size() < 4) return r;
  auto code = base::parseHex32(body.substr(0, 4));
  if (!code) return r;
  r.ok = true;
  r.status.code = *code;
  r.status.level = body.size() > 4 && body[4] >= '0' && body[4] <= '9' ? body[4] - '0' : -1;
  if (body.size() > 5) r.status.text = base::trimBlanks(body.substr(5, kStatusTextSize));
  if (body.size() > kStatusSize) r.data = std::string(body.substr(kStatusSize));
  return r;
}

std::string buildReply(int code, std::string_view status, std::string_view data) {
  std::string out = formatHeader(static_cast<uint32_t>(kStatusSize + data.size()), code);
  out += padRight(status, kStatusSize);
  out += data;
  return out;
}

std::string buildPush(int code, std::string_view text) {
  if (text.empty()) return {};
  return formatHeader(static_cast<uint32_t>(text.size()), code).append(text);
}

std::string buildBarePush(int code) { return formatHeader(0, code); }

std::string_view textUpToNul(std::string_view data) {
  auto n = data.find('\0');
  return n == std::string_view::npos ? data : data.substr(0, n);
}

bool isPushCode(int code) {
  switch (code) {
    case push::Progress: case push::Message: case push::Shutdown: case push::Stream:
    case push::Error: case push::KeepAlive: case push::CutOff: case push::Callback1:
    case push::Callback2: case push::Callback3: case push::Callback4:
      return true;
    default:
      return false;
  }
}

std::string formatProgress(const Progress& p) {
  return base::hex8(p.minimum) + base::hex8(p.maximum) + base::hex8(p.position);
}

std::optional<Progress> parseProgress(std::string_view body) {
  if (body.size() < 24) return std::nullopt;
  auto a = base::parseHex32(body.substr(0, 8)), b = base::parseHex32(body.substr(8, 8)), c = base::parseHex32(body.substr(16, 8));
  if (!a || !b || !c) return std::nullopt;
  return Progress{*a, *b, *c};
}

std::optional<NumberedText> parseNumberedText(std::string_view body) {
  if (body.size() < 10) return std::nullopt;
  auto n = decNumber(body.substr(0, 10));
  if (!n) return std::nullopt;
  return NumberedText{*n, std::string(body.substr(10))};
}

// ---- Request payloads ----------------------------------------------------------------------------

std::string padRight(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

std::string trimRight(std::string_view text) { return std::string(base::trimRightBlanks(text)); }

std::string encodePasswordChange(std::string_view oldPassword, std::string_view newPassword) {
  return padRight(oldPassword, kFieldSize) + padRight(newPassword, kFieldSize);
}

PasswordChangeRequest decodePasswordChange(std::string_view payload) {
  return {field(payload, 0, kFieldSize), field(payload, kFieldSize, kFieldSize)};
}

std::string encodeLoginRequest(const LoginRequest& r) {
  std::string p = padRight(r.password, kFieldSize);
  p += padRight(r.user, kFieldSize);
  p += padRight(r.workstation, kFieldSize);
  p += padRight(r.buildDate, 8);
  p += padRight(r.workstationGuid, kGuidTextSize);
  p += std::string("\x05\x03\x04", 3);
  return p;
}

LoginRequest decodeLoginRequest(std::string_view payload) {
  LoginRequest r;
  r.password = field(payload, 0, kFieldSize);
  r.user = field(payload, kFieldSize, kFieldSize);
  r.workstation = field(payload, 2 * kFieldSize, kWorkstationNameSize);
  r.buildDate = field(payload, 3 * kFieldSize, 8);
  r.workstationGuid = field(payload, 3 * kFieldSize + 8, kGuidTextSize);
  return r;
}

std::string loginRequestUser(std::string_view payload) { return field(payload, kFieldSize, kFieldSize); }

std::string encodeAdminLoginRequest(std::string_view workstation, std::string_view guid, std::string_view password) {
  std::string p = padRight(workstation, kFieldSize) + padRight(guid, kGuidTextSize);
  if (!password.empty()) p += padRight(password, kFieldSize);
  return p;
}

AdminLoginRequest decodeAdminLoginRequest(std::string_view payload) {
  return {field(payload, 0, kWorkstationNameSize), field(payload, kFieldSize, kGuidTextSize),
          field(payload, kFieldSize + kGuidTextSize, kFieldSize)};
}

std::string formatVersionReply(uint32_t servicePack) {
  char b[32];
  std::snprintf(b, sizeof b, "%02d%02d%02u", kVersionMajor, kVersionMinor, servicePack);
  return b;
}

std::optional<VersionReply> parseVersionReply(std::string_view data) {
  data = textUpToNul(data);
  if (data.size() < 6) return std::nullopt;
  auto ma = decNumber(data.substr(0, 2)), mi = decNumber(data.substr(2, 2)),
       sp = decNumber(data.substr(4));
  if (!ma || !mi || !sp) return std::nullopt;
  return VersionReply{static_cast<int>(*ma), static_cast<int>(*mi), *sp};
}

std::string encodeLockRequest(int mode, std::string_view name) {
  std::string s(1, static_cast<char>('0' + (mode >= 0 && mode <= 9 ? mode : 0)));
  s += name;
  return s;
}

std::optional<LockRequest> decodeLockRequest(std::string_view payload) {
  if (payload.empty()) return std::nullopt;
  LockRequest r;
  r.mode = payload[0] >= '0' && payload[0] <= '9' ? payload[0] - '0' : 0;
  r.name = std::string(payload.substr(1));
  return r;
}

int lockReplyReason(std::string_view reply) {
  if (!reply.empty() && reply[0] == 'Y') return 0;
  std::string_view digits = reply.size() > 1 ? reply.substr(1, 3) : std::string_view{};
  std::size_t n = 0;
  while (n < digits.size() && digits[n] >= '0' && digits[n] <= '9') ++n;
  auto v = decNumber(digits.substr(0, n));
  return v ? static_cast<int>(*v) : 3;
}

// ---- Typed wire values ---------------------------------------------------------------------------

WireValue WireValue::integer(int64_t v, WireDirection d) {
  return {WireKind::Integer, d, std::to_string(v)};
}

WireValue WireValue::string(std::string_view v, WireDirection d) {
  return {WireKind::String, d, std::string(v)};
}

WireValue WireValue::number(double v, WireDirection d) {
  char b[64];
  auto res = std::to_chars(b, b + sizeof b, v);
  return {WireKind::Float, d, std::string(b, res.ptr)};
}

WireValue WireValue::date(WireDate v, WireDirection d) {
  if (v.year == 0 && v.month == 0 && v.day == 0) return {WireKind::Date, d, std::string(8, ' ')};
  char b[32];
  std::snprintf(b, sizeof b, "%d%02d%02d", v.year, v.month, v.day);
  return {WireKind::Date, d, b};
}

WireValue WireValue::logical(bool v, WireDirection d) {
  return {WireKind::Logical, d, v ? "Y" : "N"};
}

std::optional<int64_t> WireValue::asInteger() const {
  std::string_view t = base::trimBlanks(text);
  if (t.empty()) return 0;
  int64_t v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  if (res.ec != std::errc{} || res.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> WireValue::asNumber() const {
  if (base::trimBlanks(text).empty()) return 0.0;
  return base::parseNumber(text);
}

int WireValue::decimals() const {
  if (kind != WireKind::Float) return 0;
  std::string_view t = base::trimBlanks(text);
  std::size_t dot = t.find('.'), end = std::min(t.find_first_of("eE"), t.size());
  return dot == std::string_view::npos || dot > end ? 0 : static_cast<int>(end - dot - 1);
}

std::optional<WireDate> WireValue::asDate() const {
  if (text.find_first_not_of(' ') == std::string::npos) return WireDate{};
  if (text.size() != 8) return std::nullopt;
  auto y = decNumber(std::string_view(text).substr(0, 4));
  auto m = decNumber(std::string_view(text).substr(4, 2));
  auto d = decNumber(std::string_view(text).substr(6, 2));
  if (!y || !m || !d) return std::nullopt;
  WireDate date{static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d)};
  if (!base::isValidYmd(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

bool WireValue::asLogical() const { return text == "Y"; }

std::string encodeWireValue(const WireValue& v) {
  std::string s = hex2(static_cast<int>(v.kind));
  s += hex2(static_cast<int>(v.direction));
  s += base::hex8(static_cast<uint32_t>(v.text.size()));
  s += v.text;
  return s;
}

namespace {

std::optional<WireValue> readWireValue(std::string_view in, std::size_t& pos, ProcResultError& err) {
  std::size_t p = pos;
  auto k = take(in, p, 2), d = take(in, p, 2), l = take(in, p, 8);
  if (!k || !d || !l) { err = ProcResultError::Short; return std::nullopt; }
  auto kind = base::parseHex32(*k), dir = base::parseHex32(*d), len = base::parseHex32(*l);
  if (!kind || !dir || !len || *kind < 1 || *kind > 5 || *dir > 4) {
    err = ProcResultError::Malformed;
    return std::nullopt;
  }
  auto text = take(in, p, *len);
  if (!text) { err = ProcResultError::Short; return std::nullopt; }
  pos = p;
  return WireValue{static_cast<WireKind>(*kind), static_cast<WireDirection>(*dir),
                   std::string(*text)};
}

}  // namespace

std::optional<WireValue> decodeWireValue(std::string_view in, std::size_t& pos) {
  ProcResultError err = ProcResultError::None;
  return readWireValue(in, pos, err);
}

// ---- Stored procedures ---------------------------------------------------------------------------

namespace {

void encodeParams(std::string& out, const std::vector<ProcParam>& params) {
  out += base::hex8(static_cast<uint32_t>(params.size()));
  for (const auto& p : params) {
    out += padRight(p.name, kParamNameSize);
    out += encodeWireValue(p.value);
  }
}

// Count and parameters; the count is believed only as far as the data holds parameters.
std::optional<std::vector<ProcParam>> decodeParams(std::string_view in, std::size_t& pos,
                                                   ProcResultError& err) {
  auto c = take(in, pos, 8);
  if (!c) { err = ProcResultError::Short; return std::nullopt; }
  auto count = base::parseHex32(*c);
  if (!count) { err = ProcResultError::Malformed; return std::nullopt; }
  std::vector<ProcParam> params;
  for (uint32_t i = 0; i < *count; ++i) {
    auto name = take(in, pos, kParamNameSize);
    if (!name) { err = ProcResultError::Short; return std::nullopt; }
    auto value = readWireValue(in, pos, err);
    if (!value) return std::nullopt;
    params.push_back({trimRight(*name), std::move(*value)});
  }
  return params;
}

}  // namespace

std::string encodeProcRequest(const ProcRequest& r) {
  std::string out = padRight(r.database, kFieldSize);
  out += padRight(r.procedure, kFieldSize);
  encodeParams(out, r.params);
  return out;
}

std::optional<ProcRequest> decodeProcRequest(std::string_view payload) {
  std::size_t pos = 0;
  auto db = take(payload, pos, kFieldSize), proc = take(payload, pos, kFieldSize);
  if (!db || !proc) return std::nullopt;
  ProcResultError err = ProcResultError::None;
  auto params = decodeParams(payload, pos, err);
  if (!params) return std::nullopt;
  return ProcRequest{trimRight(*db), trimRight(*proc), std::move(*params)};
}

std::string encodeProcResult(const ProcResult& r) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X", r.error & 0xFFFF);
  std::string out = b;
  out += padRight(r.message, kFieldSize);
  if (r.error == 0) encodeParams(out, r.params);
  return out;
}

std::optional<ProcResult> decodeProcResult(std::string_view data, ProcResultError* error) {
  ProcResultError err = ProcResultError::None;
  auto fail = [&](ProcResultError e) -> std::optional<ProcResult> {
    if (error) *error = e;
    return std::nullopt;
  };
  std::size_t pos = 0;
  auto e = take(data, pos, 4);
  if (!e) return fail(ProcResultError::Short);
  auto code = base::parseHex32(*e);
  if (!code) return fail(ProcResultError::Malformed);
  ProcResult r;
  r.error = *code;
  auto msg = take(data, pos, kFieldSize);
  if (!msg) {
    // A failure may come with a message that is cut short; it is still a failure to report.
    if (r.error == 0) return fail(ProcResultError::Short);
    r.message = trimRight(data.substr(4));
  } else {
    r.message = trimRight(*msg);
  }
  if (r.error == 0) {
    auto params = decodeParams(data, pos, err);
    if (!params) return fail(err);
    r.params = std::move(*params);
  }
  if (error) *error = ProcResultError::None;
  return r;
}

// ---- Row changes (2015) -------------------------------------------------------------------------

namespace {
// What a memo column without a kind looks like after its name: direction 02, length 0.
constexpr std::string_view kKindlessMemo = "0200000000";
}  // namespace

std::string encodeRowChange(const RowChange& row) {
  std::string out = padRight(row.table, kFieldSize);
  char count[8];
  std::snprintf(count, sizeof count, "%04X", static_cast<unsigned>(row.fields.size()) & 0xFFFF);
  out += count;
  for (const RowField& f : row.fields) {
    out += padRight(f.name, kParamNameSize);
    out += f.value ? encodeWireValue(*f.value) : std::string(kKindlessMemo);
  }
  return out;
}

std::optional<RowChange> decodeRowChange(std::string_view payload) {
  std::size_t pos = 0;
  auto table = take(payload, pos, kFieldSize);
  auto c = take(payload, pos, 4);
  if (!table || !c) return std::nullopt;
  auto count = base::parseHex32(*c);
  if (!count) return std::nullopt;
  RowChange row{trimRight(*table), {}};
  for (uint32_t i = 0; i < *count; ++i) {
    auto name = take(payload, pos, kParamNameSize);
    if (!name) return std::nullopt;
    RowField f{trimRight(*name), std::nullopt};
    // A kindless memo is "0200000000"; a typed value of kind 02 has its own direction next.
    std::string_view rest = payload.substr(pos);
    if (rest.substr(0, kKindlessMemo.size()) == kKindlessMemo && !(rest.size() >= 12 && rest.substr(2, 2) == "02")) {
      pos += kKindlessMemo.size();
    } else {
      f.value = decodeWireValue(payload, pos);
      if (!f.value) return std::nullopt;
    }
    row.fields.push_back(std::move(f));
  }
  return row;
}

// ---- Listing lines -------------------------------------------------------------------------------

std::string formatConnectionLine(const ConnectionLine& l) {
  std::string s = base::hex8(l.socket) + base::hex8(l.thread);
  s += padLeft(l.user, 50);
  s += padLeft(l.workstation, 50);
  s += padLeft(l.workstationGuid, 38);
  s += l.administrator ? "Y" : "N";
  return s;
}

std::optional<ConnectionLine> parseConnectionLine(std::string_view t) {
  if (t.size() != kConnectionLineSize) return std::nullopt;
  auto sock = base::parseHex32(t.substr(0, 8)), thr = base::parseHex32(t.substr(8, 8));
  if (!sock || !thr || (t[154] != 'Y' && t[154] != 'N')) return std::nullopt;
  return ConnectionLine{*sock, *thr, std::string(base::trimLeftBlanks(t.substr(16, 50))), std::string(base::trimLeftBlanks(t.substr(66, 50))),
                        std::string(base::trimLeftBlanks(t.substr(116, 38))), t[154] == 'Y'};
}

std::string_view lockKindWord(int kind) {
  switch (kind) {
    case 1: return "RECORD";
    case 2: return "TABLE";
    case 3: return "ARM";
    case 4: return "DATABASE";
    default: return "NONE";
  }
}

std::string_view lockModeWord(int mode) {
  switch (mode) {
    case 1: return "SHARED";
    case 2: return "EXCLUSIVE";
    default: return "NONE";
  }
}

std::string formatLockLine(int kind, int mode, std::string_view name) {
  return padLeft(lockKindWord(kind), 10) + padLeft(lockModeWord(mode), 10) +
         padLeft(name.substr(0, kLockListNameSize), 250);
}

}  // namespace zorv
