/*
 * Builds, formats and exposes run-time errors. makeError fills an ErrorInfo with the standard
 * description for its generic code, XbError carries that record through C++ code, and ErrorObject
 * shows it to scripts. Scripts reach the fields by message: a plain name reads, the same name with
 * a leading underscore assigns, and both go through the kVars table to a Var value that send
 * switches on.
 */
#include "error.h"

#include <array>
#include <cstring>

namespace zorv::xbase {

// A division by zero gives " Error : BASE/1340 Zero divisor Function : /". The leading blank is
// part of the format.
std::string ErrorInfo::text() const {
  std::string s = " Error : " + subSystem + "/" + std::to_string(subCode) + " " + description;
  if (!operation.empty() && genCode != EG_SYNTAX) s += " Function : " + operation;
  return s;
}

// info_ is declared before what_, so the record is already moved in when text() reads it. The
// string is stored because what() returns a pointer that has to outlive the call.
XbError::XbError(ErrorInfo info) : info_(std::move(info)), what_(info_.text()) {}

const char* genCodeDescription(int genCode) {
  switch (genCode) {
    case EG_ARG: return "Argument error";
    case EG_BOUND: return "Bound error";
    case EG_STROVERFLOW: return "String overflow";
    case EG_NUMOVERFLOW: return "Numeric overflow";
    case EG_ZERODIV: return "Zero divisor";
    case EG_NUMERR: return "Numeric error";
    case EG_SYNTAX: return "Syntax error";
    case EG_COMPLEXITY: return "Operation too complex";
    case EG_MEM: return "Memory low";
    case EG_NOFUNC: return "Undefined function";
    case EG_NOMETHOD: return "No exported method";
    case EG_NOVAR: return "Variable does not exist";
    case EG_NOALIAS: return "Alias does not exist";
    case EG_NOVARMETHOD: return "No exported variable";
    case EG_UNSUPPORTED: return "Operation not supported";
    case EG_LIMIT: return "Limit exceeded";
    case EG_DATATYPE: return "Incorrect data type";
  }
  // A code outside the list still gets a text, so makeError never leaves the description empty.
  return "Error";
}

ErrorInfo makeError(int genCode, int subCode, std::string_view operation, std::vector<Value> args) {
  ErrorInfo e;
  e.genCode = genCode;
  e.subCode = subCode;
  e.description = genCodeDescription(genCode);
  e.operation = std::string(operation);
  e.args = std::move(args);
  return e;
}

ErrorInfo argError(int subCode, std::string_view operation, std::vector<Value> args) {
  return makeError(EG_ARG, subCode, operation, std::move(args));
}

namespace {

enum class Var { GenCode, SubCode, SubSystem, Description, Operation, Args, FileName, OsCode, Severity,
                 CanRetry, CanDefault, CanSubstitute, Tries, Cargo, None };

// Names are upper case and matched exactly. The array size must equal the number of rows, since a
// missing row would leave a null name for findVar to compare.
constexpr std::array<std::pair<const char*, Var>, 14> kVars{{
    {"GENCODE", Var::GenCode}, {"SUBCODE", Var::SubCode}, {"SUBSYSTEM", Var::SubSystem},
    {"DESCRIPTION", Var::Description}, {"OPERATION", Var::Operation}, {"ARGS", Var::Args},
    {"FILENAME", Var::FileName}, {"OSCODE", Var::OsCode}, {"SEVERITY", Var::Severity},
    {"CANRETRY", Var::CanRetry}, {"CANDEFAULT", Var::CanDefault}, {"CANSUBSTITUTE", Var::CanSubstitute},
    {"TRIES", Var::Tries}, {"CARGO", Var::Cargo},
}};

Var findVar(std::string_view name) {
  for (auto& [n, v] : kVars)
    if (name == n) return v;
  return Var::None;
}

}  // namespace

bool ErrorObject::hasMessage(std::string_view msg) const {
  // TRIES and _TRIES both count, as a variable that can be read can also be assigned.
  if (!msg.empty() && msg[0] == '_') msg.remove_prefix(1);
  return findVar(msg) != Var::None;
}

Value ErrorObject::send(Context&, std::string_view msg, Args args) {
  bool assign = !msg.empty() && msg[0] == '_';
  if (assign) msg.remove_prefix(1);
  Var var = findVar(msg);
  // The underscore is gone by now, so the error names the variable itself; the number tells a
  // failed assignment (1005) from a failed read (1004).
  if (var == Var::None)
    throw XbError(makeError(assign ? EG_NOVARMETHOD : EG_NOMETHOD, assign ? kErrNoVarAssign : kErrNoMethod,
                            msg));
  auto& e = info_;
  if (assign) {
    const Value& v = args[0].deref();
    // A value of the wrong type leaves the field as it was, but the assignment still yields the
    // value given.
    auto num = [&](int& f) { if (v.isNumeric()) f = int(v.asInteger()); };
    auto flag = [&](bool& f) { if (v.isLogical()) f = v.logical(); };
    auto text = [&](std::string& f) { if (v.isString()) f = std::string(v.str()); };
    switch (var) {
      case Var::GenCode: num(e.genCode); break;
      case Var::SubCode: num(e.subCode); break;
      case Var::SubSystem: text(e.subSystem); break;
      case Var::Description: text(e.description); break;
      case Var::Operation: text(e.operation); break;
      case Var::Args:
        // Copies the element list, so adding to the script's array later does not change the
        // record.
        if (v.isArray()) e.args = v.arrayObj()->items;
        break;
      case Var::FileName: text(e.fileName); break;
      case Var::OsCode: num(e.osCode); break;
      case Var::Severity: num(e.severity); break;
      case Var::CanRetry: flag(e.canRetry); break;
      case Var::CanDefault: flag(e.canDefault); break;
      case Var::CanSubstitute: flag(e.canSubstitute); break;
      case Var::Tries: num(e.tries); break;
      // Cargo takes a value of any type and lives on the object, outside the ErrorInfo, so info()
      // does not carry it.
      case Var::Cargo: cargo = v; break;
      case Var::None: break;
    }
    return v;
  }
  switch (var) {
    case Var::GenCode: return Value::integer(e.genCode);
    case Var::SubCode: return Value::integer(e.subCode);
    case Var::SubSystem: return Value::string(e.subSystem);
    case Var::Description: return Value::string(e.description);
    case Var::Operation: return Value::string(e.operation);
    // A record without arguments reads as NIL, not as an empty array.
    case Var::Args: return e.args.empty() ? Value() : Value::array(e.args);
    case Var::FileName: return Value::string(e.fileName);
    case Var::OsCode: return Value::integer(e.osCode);
    case Var::Severity: return Value::integer(e.severity);
    case Var::CanRetry: return Value::logical(e.canRetry);
    case Var::CanDefault: return Value::logical(e.canDefault);
    case Var::CanSubstitute: return Value::logical(e.canSubstitute);
    case Var::Tries: return Value::integer(e.tries);
    case Var::Cargo: return cargo;
    case Var::None: break;
  }
  return {};
}

Value makeErrorObject(ErrorInfo info) { return Value::object(new ErrorObject(std::move(info))); }

}  // namespace zorv::xbase
