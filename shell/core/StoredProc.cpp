/*
 * Runs stored procedures through TZorvServerDLL on one of the data module's two connections and
 * converts between its parameter list and a packed byte block. CallServerProc works with the data
 * module's shared ServerProc object and reports a failure in a message, while DExecuteSP builds an
 * object of its own, decodes the block, runs the procedure and encodes the answers over the same
 * buffer. Both choose the connection first, then set database, name, parameters and OnError before
 * ExecuteSP. The block reader and writer share one entry layout, so a change to one must be
 * matched in the other.
 */
#include "shell/core/StoredProc.h"

#include <cstring>
#include <memory>

#include "platform/base/dates.h"
#include "shell/core/DataModule.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5ErrorLogQuiet.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;

// Raises instead of returning null, so callers can use the result and DM unchecked. CallServerProc
// lets the exception out; DExecuteSP catches it and answers 0.
TZrvConnection& ConnectionFor(bool onSystem) {
  if (!DM) throw std::runtime_error(W("Нет соединения с сервером базы данных"));
  TZrvConnection& c = onSystem ? DM->ZrvCnnPro : DM->ZrvCnn;
  if (!c.Active()) throw std::runtime_error(W("Нет соединения с сервером базы данных"));
  return c;
}

// The length counts the value without its closing NUL, so a reader must skip one byte more for
// 'C'. The text "ab" takes 8 bytes: the letter, 02 00 00 00, "ab" and the NUL.
void PutEntry(std::string& out, char letter, std::string_view value, bool nul) {
  uint32_t n = uint32_t(value.size());
  out += letter;
  for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
  out.append(value);
  if (nul) out += '\0';
}

}  // namespace

std::vector<TParam> ReadProcBlock(const uint8_t* block, size_t capacity, int32_t count) {
  if (count < 0) throw std::runtime_error("1." + W("Не обрабатываемый тип:") + " -1");
  std::vector<TParam> params;
  size_t pos = 0;
  auto overrun = [] { return std::runtime_error(W("Блок параметров короче своих записей")); };
  for (int32_t i = 0; i < count; ++i) {
    // The test subtracts from capacity so that a large pos cannot overflow, and capacity < 5 comes
    // first because the unsigned difference would wrap. With capacity 13 an 'N' entry (5 + 8) fits
    // exactly; a second header at pos 13 exceeds 8 and raises.
    if (!block || capacity < 5 || pos > capacity - 5) throw overrun();
    char letter = char(block[pos]);
    // Put together byte by byte, so the result does not depend on the machine's byte order or on
    // alignment.
    uint32_t len = uint32_t(block[pos + 1]) | uint32_t(block[pos + 2]) << 8 | uint32_t(block[pos + 3]) << 16 |
                   uint32_t(block[pos + 4]) << 24;
    pos += 5;
    size_t need = size_t(len) + (letter == 'C' ? 1 : 0);
    if (need > capacity - pos) throw overrun();
    const char* v = reinterpret_cast<const char*>(block + pos);
    TParam p;
    p.Name = "x" + std::to_string(i + 1);
    p.ParamType = TParamType::ptInputOutput;
    switch (letter) {
      case 'C':
        p.DataType = FieldType::String;
        p.Value = std::string(v, len);
        break;
      case 'D': {
        // The declared type stays Date even when the value becomes null: WriteProcBlock needs it
        // to write the entry back as 'D'.
        p.DataType = FieldType::Date;
        // A blank (or lower) first character is the empty date.
        if (len == 0 || static_cast<unsigned char>(v[0]) <= ' ') {
          p.Value = Value();
          break;
        }
        // Two different failures meet here: a length other than 8 or an unreadable date gives
        // nullopt and raises, while a date read as zero is an empty one and becomes null.
        auto julian = len == 8 ? base::stod(std::string_view(v, 8)) : std::nullopt;
        if (!julian) throw std::runtime_error(W("Неверная дата: ") + std::string(v, len));
        p.Value = *julian ? Value(data::Date{*julian}) : Value();
        break;
      }
      case 'L':
        p.DataType = FieldType::Boolean;
        if (len != 1) throw overrun();
        p.Value = v[0] != 0;
        break;
      case 'N': {
        p.DataType = FieldType::Float;
        if (len != 8) throw overrun();
        double d;
        // Copied rather than cast, because the value may be unaligned: in the first entry it
        // starts at offset 5.
        std::memcpy(&d, v, 8);
        p.Value = d;
        break;
      }
      default:
        throw std::runtime_error("1." + W("Не обрабатываемый тип:") + std::to_string(int(static_cast<unsigned char>(letter))));
    }
    pos += need;
    params.push_back(std::move(p));
  }
  return params;
}

// The letter follows what the value holds now, not the type it was sent as, so an entry that
// arrived as 'L' goes back as 'N' if the server returned a number. The declared type decides only
// for nulls.
std::string WriteProcBlock(const std::vector<TParam>& params) {
  std::string out;
  for (const TParam& p : params) {
    const Value& v = p.Value;
    if (auto* d = std::get_if<double>(&v)) {
      std::string bytes(8, '\0');
      std::memcpy(bytes.data(), d, 8);
      PutEntry(out, 'N', bytes, false);
    } else if (std::holds_alternative<int64_t>(v) || std::holds_alternative<data::Currency>(v)) {
      // The block has one numeric form, so integers and currency travel as double; integers are
      // exact up to 2^53.
      double d = std::holds_alternative<int64_t>(v) ? double(std::get<int64_t>(v)) : std::get<data::Currency>(v).ToDouble();
      std::string bytes(8, '\0');
      std::memcpy(bytes.data(), &d, 8);
      PutEntry(out, 'N', bytes, false);
    } else if (auto* date = std::get_if<data::Date>(&v)) {
      PutEntry(out, 'D', base::dtos(date->julian), false);
    } else if (auto* b = std::get_if<bool>(&v)) {
      PutEntry(out, 'L', std::string(1, *b ? '\1' : '\0'), false);
    } else if (auto* s = std::get_if<std::string>(&v)) {
      PutEntry(out, 'C', *s, true);
    } else if (data::IsNull(v) && (p.DataType == FieldType::Date || p.DataType == FieldType::DateTime)) {
      // A null no longer shows its kind, so the declared type picks the letter; a null date still
      // gets a 'D' entry and keeps its place in the block.
      PutEntry(out, 'D', base::dtos(base::kEmptyDate), false);
    } else if (data::IsNull(v) && data::IsTextType(p.DataType)) {
      PutEntry(out, 'C', "", true);
    } else {
      // Nulls of other declared types, such as Boolean or Float, end here too. The number shown is
      // the position of the held type in the variant, not a letter code as in the reader's
      // message.
      throw std::runtime_error("2." + W("Не обрабатываемый тип:") + std::to_string(v.index()));
    }
  }
  return out;
}

// Parameters are matched to values by position. A high of -1 sends none, as StartForm does for the
// recovery of the chart of accounts.
bool CallServerProc(const std::string& name, bool onSystem, std::vector<data::Value>& values, int high) {
  TZrvConnection& cnn = ConnectionFor(onSystem);
  TZorvServerDLL& proc = *DM->ServerProc;
  proc.SetZorvConnection(&cnn);
  proc.ProcParams.clear();
  proc.DatabaseName = "DATA";
  proc.SetProcName(name);
  // Cleared again once the name is set, so the list starts empty for the values pushed below.
  proc.ProcParams.clear();
  for (int i = 0; i <= high && i < int(values.size()); ++i)
    proc.ProcParams.push_back({"x" + std::to_string(i), TParamType::ptInputOutput, FieldType::Unknown, values[size_t(i)]});
  // The server's reason goes into the one message, not into a box of the connection's own.
  std::string reason;
  // The handler refers to the local reason, while ServerProc outlives this call; it must be taken
  // off before the function returns.
  proc.OnError = [&reason](TZorvServerDLL&, const std::string& text, int number) {
    reason = text + W(" (ошибка ") + std::to_string(number) + ")";
  };
  bool ok = false;
  try {
    ok = proc.ExecuteSP();
  } catch (const std::exception& e) {
    ok = false;
    // The exception's text replaces a reason OnError may have left.
    reason = e.what();
  }
  proc.OnError = nullptr;
  if (!ok) {
    ShowMessage(W("Ошибка при выполнении процедуры") + " \"" + name + "\"." + (reason.empty() ? "" : "``" + reason),
                diStop);
    return false;
  }
  // Bounded by both lists, since high may be lower than the number of values.
  for (size_t i = 0; i < proc.ProcParams.size() && i < values.size(); ++i) values[i] = proc.ProcParams[i].Value;
  return true;
}

int32_t DExecuteSP(int32_t onSystem, const char* name, int32_t count, uint8_t* block, size_t capacity,
                   std::string* whole) {
  try {
    TZrvConnection& cnn = ConnectionFor(onSystem == 1);
    // An object of its own keeps the data module's ServerProc, with its parameters and handler,
    // untouched by script calls.
    auto proc = std::make_unique<TZorvServerDLL>();
    proc->SetZorvConnection(&cnn);
    proc->DatabaseName = "DATA";
    proc->SetProcName(name ? name : "");
    proc->ProcParams = ReadProcBlock(block, capacity, count);
    // Errors the server reports (its refusal of the call too) come here as a failure, named with
    // the server's reason in one message, not as a box of their own.
    std::string failure;
    proc->OnError = [&](TZorvServerDLL&, const std::string& text, int number) {
      failure = W("процедура ") + proc->ProcName() + W(" не выполнена``") + text + W(" (ошибка ") +
                std::to_string(number) + ")";
    };
    if (!proc->ExecuteSP()) throw std::runtime_error(failure.empty() ? W("процедура не выполнена") : failure);
    std::string answer = WriteProcBlock(proc->ProcParams);
    // The procedure has run: answers that do not fit go to a caller that can take them whole.
    if (answer.size() > capacity && whole) {
      *whole = std::move(answer);
      // Still a success: reporting 0 could lead the caller to run the procedure, and its changes,
      // a second time.
      return 1;
    }
    if (answer.size() > capacity)
      throw std::runtime_error(W("Ответ процедуры не помещается в блок параметров: ") + std::to_string(answer.size()) +
                               " > " + std::to_string(capacity));
    std::memcpy(block, answer.data(), answer.size());
    return 1;
  } catch (const std::exception& e) {
    // A lost connection has its own message and the login after it: the log's box would open
    // over them.
    TZrvConnection* used = DM ? (onSystem == 1 ? &DM->ZrvCnnPro : &DM->ZrvCnn) : nullptr;
    // Looked at after the failure, so a connection lost during the call counts as lost here; DM
    // may also be null, since ConnectionFor raises for that inside the try.
    if (!used || !used->Active())
      LogErrorQuietly("DExecuteSP: " + std::string(e.what()));
    else
      LogError("DExecuteSP: " + std::string(e.what()));
    return 0;
  }
}

}  // namespace zorv
