/*
 * Calls procedures on the application server and converts values between data::Value and the wire
 * form. ExecuteSP checks the connection, encodes ProcParams, sends them and lets zs_GetParams
 * replace them with the returned parameters; ExecServerProc wraps this for a plain list of values.
 * ExecuteSPR receives a path instead and opens it as a table, while ExecuteHBSP sends a text
 * command built by HBSPCallText. ErrorNo and ErrorText are shared by these calls, so they must be
 * read before the next one.
 */
#include "ZrvServerDLL.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/base/dates.h"
#include "platform/base/text.h"
#include "server/protocol/protocol.h"
#include "texts.h"
#include "zorvtable.h"

namespace zorv {

using data::FieldType;
using data::Value;

namespace {

// Fractions round half away from zero, so 2.5 gives 3 and -2.5 gives -3. A string must be a number
// from first to last character: "12" passes, while "12 ", "+5" and the empty string throw.
// WireValueOf handles null before calling this.
int64_t ToInteger(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return int64_t(std::llround(*d));
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto* c = std::get_if<data::Currency>(&v)) return int64_t(std::llround(c->ToDouble()));
  if (auto* s = std::get_if<std::string>(&v)) {
    int64_t n = 0;
    auto r = std::from_chars(s->data(), s->data() + s->size(), n);
    if (r.ec == std::errc{} && r.ptr == s->data() + s->size()) return n;
  }
  throw std::invalid_argument("integer");
}

double ToDouble(const Value& v) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return double(*i);
  if (auto* c = std::get_if<data::Currency>(&v)) return c->ToDouble();
  if (auto* s = std::get_if<std::string>(&v)) {
    double d = 0;
    auto r = std::from_chars(s->data(), s->data() + s->size(), d);
    if (r.ec == std::errc{} && r.ptr == s->data() + s->size()) return d;
  }
  throw std::invalid_argument("number");
}

// The time part of a DateTime is dropped here, so both date types travel as a plain day.
int32_t ToJulian(const Value& v) {
  if (auto* d = std::get_if<data::Date>(&v)) return d->julian;
  if (auto* t = std::get_if<data::DateTime>(&v)) return t->julian;
  throw std::invalid_argument("date");
}

WireDate ToWireDate(int32_t julian) {
  // The empty date becomes the same default WireDate that WireValueOf sends for a null.
  if (julian == base::kEmptyDate) return {};
  base::Ymd d = base::ymdFromJulian(julian);
  return {d.year, d.month, d.day};
}

// The type a value of a procedure's answer takes when the caller gave none.
FieldType TypeOfValue(const Value& v) {
  if (std::holds_alternative<bool>(v)) return FieldType::Boolean;
  if (auto* i = std::get_if<int64_t>(&v))
    return *i > std::numeric_limits<int32_t>::max() || *i < std::numeric_limits<int32_t>::min() ? FieldType::LargeInt
                                                                                                 : FieldType::Integer;
  if (std::holds_alternative<double>(v)) return FieldType::Float;
  if (std::holds_alternative<data::Currency>(v)) return FieldType::Currency;
  if (std::holds_alternative<data::Date>(v)) return FieldType::Date;
  if (std::holds_alternative<data::DateTime>(v)) return FieldType::DateTime;
  if (std::holds_alternative<std::string>(v)) return FieldType::String;
  return FieldType::Unknown;
}

// std::to_chars writes the shortest text that reads back as the same double, with a point whatever
// the locale: 0.1 gives "0.1". That is far shorter than the 64 bytes reserved.
std::string NumberText(double d) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, d);
  return std::string(b, r.ptr);
}

}  // namespace

TZorvServerDLL::~TZorvServerDLL() {
  // Leaves the connection's client list so that it keeps no pointer to a dead object. In the other
  // direction, ConnectionDestroyed clears connection_, which makes this test skip a connection
  // that went first.
  if (connection_) connection_->RemoveClient(this);
}

void TZorvServerDLL::SetZorvConnection(TZrvConnection* connection) {
  // The old connection is left before the new one is joined, so the object is registered with one
  // connection at a time; passing null only detaches.
  if (connection_) connection_->RemoveClient(this);
  connection_ = connection;
  if (connection_) connection_->AddClient(this);
}

void TZorvServerDLL::SetProcName(const std::string& name) {
  if (name != procName_) ProcParams.clear();
  procName_ = name;
}

WireValue TZorvServerDLL::WireValueOf(TParamType direction, FieldType type, const Value& value) {
  // The direction is carried over by number, so TParamType and WireDirection must keep matching
  // values; zs_GetParams casts back the same way.
  auto dir = static_cast<WireDirection>(int(direction));
  // A null is sent as the empty value of its type: empty text, 0, false, 0.0 or the empty date.
  // The receiver therefore cannot tell a null integer from a zero.
  bool null = data::IsNull(value);
  switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:  // memo and blob texts travel as strings: the length carries any byte
    case FieldType::Blob:
      return WireValue::string(null ? std::string() : data::ValueToText(value), dir);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
      return WireValue::integer(null ? 0 : ToInteger(value), dir);
    case FieldType::Boolean:
      return WireValue::logical(!null && std::get_if<bool>(&value) && std::get<bool>(value), dir);
    case FieldType::Float:
    case FieldType::Currency:
      return WireValue::number(null ? 0.0 : ToDouble(value), dir);
    case FieldType::Date:
    case FieldType::DateTime:
      return WireValue::date(null ? WireDate{} : ToWireDate(ToJulian(value)), dir);
    default:
      throw BExcept::CreateCode("WireValueOf", errc::ConvertError,
                                W("Ошибка преобразования типаов") + ": " + data::FieldTypeName(type));
  }
}

std::string TZorvServerDLL::EncodeWireValue(TParamType direction, FieldType type, const Value& value) {
  return encodeWireValue(WireValueOf(direction, type, value));
}

std::string TZorvServerDLL::ProcRequestStream() const {
  ProcRequest request{DatabaseName, procName_, {}};
  for (const TParam& p : ProcParams) {
    // A null without a DataType stays Unknown, and WireValueOf then raises ConvertError. Set
    // DataType on any parameter that may be null.
    FieldType type = p.DataType == FieldType::Unknown ? TypeOfValue(p.Value) : p.DataType;
    request.params.push_back({p.Name, WireValueOf(p.ParamType, type, p.Value)});
  }
  return encodeProcRequest(request);
}

void TZorvServerDLL::CheckCall(const char* source) const {
  // The pointer is tested first because the next check uses it. Each failure raises with source as
  // the name of the calling method.
  if (!connection_)
    throw BExcept::CreateCode(source, errc::NoServerComponent, W("Не указан серверный компонент"));
  if (!connection_->Active())
    throw BExcept::CreateCode(source, errc::NoConnection, W("Нет соединения с сервером базы данных"));
  if (procName_.empty())
    throw BExcept::CreateCode(source, errc::NoProcName, W("Не указано название хранимой процедуры"));
}

bool TZorvServerDLL::ExecuteSP() {
  CheckCall("ExecuteSP");
  // A caller with its own error road hears the server's refusal there, in one message with its own.
  ReplyStatus refused;
  auto reply = connection_->zs_ExecuteStorageProc(ProcRequestStream(), false, OnError ? &refused : nullptr);
  // The status is handed over only when OnError is set, which is why OnError is called here
  // without a test of its own.
  if (!reply && refused.code != 0) {
    ErrorNo = int(refused.code);
    ErrorText = refused.text;
    OnError(*this, ErrorText, ErrorNo);
  }
  if (!reply) return false;
  zs_GetParams(*reply);
  // A failure the server reported went to OnError (or raised): it is no success either way.
  return ErrorNo == 0;
}

bool TZorvServerDLL::ExecuteSPR(TZorvTable*& table) {
  CheckCall("ExecuteSPR");
  auto reply = connection_->zs_ExecuteStorageProc(ProcRequestStream(), true);
  if (!reply) return false;
  // The table is closed only after a reply has arrived, so a call that returns false at the line
  // above leaves the caller's open table as it was.
  if (table && table->Active()) table->Close();
  std::string path(textUpToNul(*reply));
  if (path.find_first_not_of(' ') == std::string::npos)
    throw BExcept::CreateCode("ExecuteSPR", errc::NoTmpTable, W("Сервер не создал тмп таблицу. Пустой путь"));
  if (!table) {
    // The new table is stored in the caller's pointer before it is opened, so the caller can still
    // delete it if opening fails. A table passed in keeps its own connection.
    table = new TZorvTable();
    table->SetZorvConnection(connection_);
  }
  return table->SaveAndOpenTmpFile(path, procName_);
}

void TZorvServerDLL::zs_GetParams(const std::string& stream) {
  if (stream.empty()) return;
  // Cleared before decoding, so a refused or unreadable result does not leave the sent parameters
  // looking like returned ones.
  ProcParams.clear();
  ProcResultError why = ProcResultError::None;
  auto result = decodeProcResult(stream, &why);
  auto shortResult = [] {
    return BExcept::CreateCode("zs_GetParams", errc::ShortResult,
                               W("Ошибка чтения данных. Сервер вернул результат меньше ожидаемого"));
  };
  if (!result && why == ProcResultError::Malformed) {
    // Find the value whose kind the reader refused, to name it.
    std::size_t pos = 4 + kFieldSize + 8;
    // Steps over each parameter as a name, a two-digit hexadecimal kind and a value. The size test
    // keeps the reads of name and kind inside the stream. Kind "1F" parses as 31, is outside 1 to
    // 5 and is named in the error; "0G" is not fully hexadecimal, so the loop stops and the
    // short-result error is raised instead.
    while (pos + kParamNameSize + 2 <= stream.size()) {
      pos += kParamNameSize;
      unsigned kind = 0;
      auto r = std::from_chars(stream.data() + pos, stream.data() + pos + 2, kind, 16);
      if (r.ptr != stream.data() + pos + 2 || kind < 1 || kind > 5) {
        if (r.ptr != stream.data() + pos + 2) break;
        throw BExcept::CreateCode("zs_GetParams", errc::BadResultKind,
                                  W("Необрабатываемый тип результата хранимой процедуры: ") + std::to_string(kind));
      }
      if (!decodeWireValue(stream, pos)) break;
    }
  }
  if (!result) throw shortResult();
  ErrorNo = int(result->error);
  ErrorText = base::trimmed(result->message);
  if (ErrorNo != 0) {
    // With a handler set, the failure is reported there and the method returns normally with
    // ProcParams empty; ExecuteSP then sees the nonzero ErrorNo and returns false. Without a
    // handler it raises.
    if (OnError) {
      OnError(*this, ErrorText, ErrorNo);
      return;
    }
    throw BExcept::CreateCode("zs_GetParams", errc::ProcFailed,
                              W("Ошибка, при выполнении хранимой процедуры на сервере\r\n№ ") +
                                  std::to_string(ErrorNo) + "\r\n" + ErrorText);
  }
  for (const ProcParam& p : result->params) {
    TParam out;
    out.Name = base::trimmed(p.name);
    out.ParamType = TParamType(int(p.value.direction));
    const WireValue& w = p.value;
    switch (w.kind) {
      case WireKind::Integer: {
        // Parsed from a trimmed copy, since padding blanks are not part of the number; text that
        // still does not parse raises ConvertError.
        auto n = WireValue{w.kind, w.direction, base::trimmed(w.text)}.asInteger();
        if (!n) throw BExcept::CreateCode("zs_GetParams", errc::ConvertError, W("Ошибка преобразования типаов"));
        out.Value = *n;
        break;
      }
      case WireKind::String:
        out.Value = base::trimmed(w.text);
        break;
      case WireKind::Float: {
        auto d = WireValue{w.kind, w.direction, base::trimmed(w.text)}.asNumber();
        if (!d) throw BExcept::CreateCode("zs_GetParams", errc::ConvertError, W("Ошибка преобразования типаов"));
        out.Value = *d;
        break;
      }
      case WireKind::Date: {
        // Eight blanks are the empty date: a null date, not a failure.
        auto d = w.asDate();
        int32_t julian = d && !(d->year == 0 && d->month == 0 && d->day == 0)
                             ? base::julianFromYmd(d->year, d->month, d->day)
                             : 0;
        // Zero stands for "no date" in julian. It is accepted when the year is zero too and
        // becomes a null; a nonzero year for which julianFromYmd yields 0 is a conversion error.
        if (!d || (julian == 0 && d->year != 0))
          throw BExcept::CreateCode("zs_GetParams", errc::ConvertError, W("Ошибка преобразования типаов"));
        out.Value = julian == 0 ? Value() : Value(data::Date{julian});
        // Set explicitly because TypeOfValue gives Unknown for a null, and sending this parameter
        // again would then raise ConvertError.
        out.DataType = FieldType::Date;
        break;
      }
      case WireKind::Logical:
        // Only "Y" means true; any other text, blank included, reads as false.
        out.Value = base::trimmed(w.text) == "Y";
        break;
    }
    if (out.DataType == FieldType::Unknown) out.DataType = TypeOfValue(out.Value);
    ProcParams.push_back(std::move(out));
  }
}

bool TZorvServerDLL::ExecServerProc(const std::string& procName, std::vector<Value>& params, int& errorNo,
                                    std::string& errorText) {
  // A blank name is reported through the error arguments, not raised, and the current procedure
  // name and parameters stay untouched.
  if (base::trimmed(procName).empty()) {
    ErrorNo = errorNo = int(errc::NoProcName);
    ErrorText = errorText = W("Не указано название хранимой процедуры");
    return false;
  }
  try {
    // Cleared first because ExecuteSP can return false without setting them, and because the catch
    // below takes a zero ErrorNo to mean that nothing has been recorded yet.
    ErrorNo = 0;
    ErrorText.clear();
    errorNo = 0;
    errorText.clear();
    SetProcName(procName);
    // SetProcName clears the list only when the name changes, so a repeated call of the same
    // procedure needs this to avoid appending to the earlier parameters.
    ProcParams.clear();
    // With params {5, "A"} this sends x0 as Integer 5 and x1 as String "A", both as input and
    // output.
    for (std::size_t i = 0; i < params.size(); ++i)
      ProcParams.push_back({"x" + std::to_string(i), TParamType::ptInputOutput, TypeOfValue(params[i]), params[i]});
    bool ok = false;
    try {
      ok = ExecuteSP();
    } catch (const BExcept& e) {
      ok = false;
      // zs_GetParams stores the server's number before it raises ProcFailed, so that number is
      // kept; the exception's own code is used only for failures that recorded none.
      if (ErrorNo == 0) {
        ErrorNo = int(e.Code);
        ErrorText = e.Message;
      }
    }
    // Results are matched by position, not by name. If the count differs, the caller's values stay
    // as they were although the call can still return true.
    if (ok && ErrorNo == 0 && ProcParams.size() == params.size())
      for (std::size_t i = 0; i < params.size(); ++i) params[i] = ProcParams[i].Value;
    errorNo = ErrorNo;
    errorText = ErrorText;
    return ok && ErrorNo == 0;
  } catch (const std::exception& e) {
    throw BExcept::CreateFrom("ExecServerProc", e);
  }
}

// Every argument becomes a quoted type letter and a quoted value. For library LIB, function Fn and
// the arguments 5 and true the text is: LIB Fn  "N" "5" "L" ".T."
std::string TZorvServerDLL::HBSPCallText(const std::string& library, const std::string& function,
                                         const std::vector<Value>& args) {
  std::string text = library + " " + function + " ";
  auto arg = [&](const char* letter, const std::string& value) {
    text += std::string(" \"") + letter + "\" \"" + value + "\"";
  };
  for (const Value& v : args) {
    if (auto* i = std::get_if<int64_t>(&v)) {
      arg("N", std::to_string(*i));
    } else if (auto* d = std::get_if<double>(&v)) {
      arg("N", NumberText(*d));
    } else if (auto* c = std::get_if<data::Currency>(&v)) {
      arg("N", NumberText(c->ToDouble()));
    } else if (auto* dt = std::get_if<data::Date>(&v)) {
      // An empty date is sent as eight blanks, so the argument is present and keeps its type.
      arg("D", dt->julian ? base::dtos(dt->julian) : std::string(8, ' '));
    } else if (auto* b = std::get_if<bool>(&v)) {
      arg("L", *b ? ".T." : ".F.");
    } else if (auto* s = std::get_if<std::string>(&v)) {
      // A quote would end the argument early and let the text reshape the call.
      if (s->find('"') != std::string::npos)
        throw BExcept::CreateCode("ExecuteHBSP", errc::ConvertError,
                                  W("Недопустимый символ \" в текстовом аргументе"));
      arg("C", *s);
    } else {
      // A value none of the branches above matched, a null included, is sent as logical false,
      // which keeps the later arguments in their positions.
      arg("L", ".F.");
    }
  }
  return text;
}

bool TZorvServerDLL::ExecuteHBSP(bool wait, const std::string& library, const std::string& function,
                                 const std::vector<Value>& args, int& errorNo, std::string& errorText,
                                 std::string* answer) {
  // Misuse raises, from these checks and from HBSPCallText, whereas a BExcept from the call itself
  // is turned into errorNo, errorText and a false result.
  if (library.empty()) throw BExcept::CreateCode("ExecuteHBSP", 0, W("Не указано название BDLL!"));
  if (function.empty()) throw BExcept::CreateCode("ExecuteHBSP", 0, W("Не указано название функции!"));
  if (!connection_) throw BExcept::CreateCode("ExecuteHBSP", errc::NoServerComponent, W("Не указан серверный компонент"));
  if (!connection_->Active())
    throw BExcept::CreateCode("ExecuteHBSP", errc::NoConnection, W("Нет соединения с сервером базы данных"));
  errorNo = 0;
  errorText.clear();
  ErrorText.clear();
  // This also clears ProcParams when the function differs from the last procedure name.
  SetProcName(function);
  std::string text = HBSPCallText(library, function, args);
  std::string result;
  bool ok = false;
  try {
    ok = connection_->RunHBSP(wait, text, result);
    // Without waiting there is no answer to judge by, so a connection that is still active counts
    // as success.
    if (!wait) ok = connection_->Active();  // sent; the server's empty reply is dropped when it comes
  } catch (const BExcept& e) {
    errorNo = ErrorNo = int(e.Code);
    errorText = ErrorText = e.Message;
    return false;
  }
  if (answer) *answer = result;
  return ok;
}

}  // namespace zorv
