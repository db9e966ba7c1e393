// xBase run-time errors: the error record (generic code, subsystem, number, description,
// operation, arguments) and the exception that carries it through native code.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace zorv::xbase {

// Generic error codes.
enum GenCode : int {
  EG_ARG = 1,
  EG_BOUND = 2,
  EG_STROVERFLOW = 3,
  EG_NUMOVERFLOW = 4,
  EG_ZERODIV = 5,
  EG_NUMERR = 6,
  EG_SYNTAX = 7,
  EG_COMPLEXITY = 8,
  EG_MEM = 11,
  EG_NOFUNC = 12,
  EG_NOMETHOD = 13,
  EG_NOVAR = 14,
  EG_NOALIAS = 15,
  EG_NOVARMETHOD = 16,
  EG_UNSUPPORTED = 30,
  EG_LIMIT = 31,
  EG_DATATYPE = 33,
};

// Error numbers of the BASE subsystem used by the expression engine.
enum BaseCode : int {
  kErrNoFunction = 1001,
  kErrNoAlias = 1002,
  kErrNoVariable = 1003,
  kErrNoMethod = 1004,
  kErrNoVarAssign = 1005,
  kErrMacroType = 1065,
  kErrCondition = 1066,
  kErrArrayAccess = 1068,
  kErrArrayAssign = 1069,
  kErrExactEqual = 1070,
  kErrEqual = 1071,
  kErrNotEqual = 1072,
  kErrLess = 1073,
  kErrLessEq = 1074,
  kErrGreater = 1075,
  kErrGreaterEq = 1076,
  kErrNot = 1077,
  kErrAnd = 1078,
  kErrOr = 1079,
  kErrNegate = 1080,
  kErrPlus = 1081,
  kErrMinus = 1082,
  kErrMult = 1083,
  kErrDiv = 1084,
  kErrMod = 1085,
  kErrInc = 1086,
  kErrDec = 1087,
  kErrPower = 1088,
  kErrBound = 1132,
  kErrBoundAssign = 1133,
  kErrStrOverflow = 1209,
  kErrZeroDiv = 1340,
  kErrZeroMod = 1341,
  kErrSyntax = 1449,
  kErrComplexity = 1450,
  kErrNotWritable = 1460,  // value that has no source text (literal writer)
  kErrFuncArg = 3012,      // argument error of a library function without a number of its own
};

struct ErrorInfo {
  int genCode = EG_ARG;
  int subCode = 0;
  std::string subSystem = "BASE";
  std::string description;
  std::string operation;
  std::vector<Value> args;
  std::string fileName;
  int osCode = 0;
  int severity = 2;  // error
  bool canRetry = false;
  bool canDefault = false;
  bool canSubstitute = true;
  int tries = 0;
  // Where a syntax error lies in the source (0-based offset; 1-based line and column).
  int offset = -1, line = 0, column = 0;

  // " Error : BASE/<number> <description> Function : <operation>" for logs (a syntax error's
  // description already names the position).
  std::string text() const;
};

// Thrown by the engine and by native functions; the VM turns it into its error handling.
class XbError : public std::exception {
 public:
  explicit XbError(ErrorInfo info);
  const char* what() const noexcept override { return what_.c_str(); }
  const ErrorInfo& info() const { return info_; }
  ErrorInfo& info() { return info_; }

 private:
  ErrorInfo info_;
  std::string what_;
};

// Default description of a generic code ("Argument error", "Zero divisor" ...).
const char* genCodeDescription(int genCode);

// Builders for the usual cases.
ErrorInfo argError(int subCode, std::string_view operation, std::vector<Value> args = {});
ErrorInfo makeError(int genCode, int subCode, std::string_view operation, std::vector<Value> args = {});

// An error record as a script object, with the usual instance variables
// (GENCODE, SUBCODE, SUBSYSTEM, DESCRIPTION, OPERATION, ARGS, FILENAME, OSCODE, SEVERITY,
// CANRETRY, CANDEFAULT, CANSUBSTITUTE, TRIES, CARGO), readable and writable.
class ErrorObject final : public Object {
 public:
  explicit ErrorObject(ErrorInfo info) : info_(std::move(info)) {}
  std::string className() const override { return "ERROR"; }
  Value send(Context& ctx, std::string_view msg, Args args) override;
  bool hasMessage(std::string_view msg) const override;
  const ErrorInfo& info() const { return info_; }
  ErrorInfo& info() { return info_; }
  Value cargo;

  void gcTraverse(GcVisitor& v) const override {
    for (const Value& a : info_.args) v.visit(a);
    v.visit(cargo);
  }
  void gcClear() override {
    std::vector<Value>().swap(info_.args);
    Value dropped = std::move(cargo);
  }
  size_t gcBytes() const override { return sizeof(ErrorObject) + info_.args.capacity() * sizeof(Value); }

 private:
  ErrorInfo info_;
};

Value makeErrorObject(ErrorInfo info);

}  // namespace zorv::xbase
