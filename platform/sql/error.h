// Errors of the query engine: what went wrong, and where in the statement text when known.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/dbf/dbferror.h"

namespace zorv::sql {

// The layer's messages reach users: written in UTF-8 here, kept in Windows-1251 like all text.
inline std::string sqlText(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

enum class ErrorCode : int {
  Syntax = 1,
  UnknownTable = 2,
  UnknownColumn = 3,
  UnknownParameter = 4,
  Type = 5,
  Confinement = 6,  // a path outside the folders a query may touch
  Io = 7,
  Unsupported = 8,
  Evaluation = 9,
  Procedure = 10,
  Locked = 11,
  Refused = 12,  // a value its field does not take: too wide a number, NULL without null
  Limit = 13,    // the statement reached its time, row or result limit (limits.h)
  Cancelled = 14,
};

class SqlError : public std::runtime_error {
 public:
  SqlError(ErrorCode code, const std::string& message, int position = -1, std::string token = {})
      : std::runtime_error(message), code_(code), position_(position), token_(std::move(token)) {}
  // A failure of the DBF engine (code Io) told as `message`; the engine's kind and the system's
  // error number are kept.
  static SqlError fromEngine(const dbf::Error& e, const std::string& message) {
    return fromEngine(e.kind(), e.systemError(), message);
  }
  static SqlError fromEngine(dbf::ErrorKind kind, int systemError, const std::string& message) {
    SqlError out(ErrorCode::Io, message);
    out.engineKind_ = kind;
    out.systemError_ = systemError;
    return out;
  }
  ErrorCode code() const { return code_; }
  // What the DBF engine said went wrong when it caused this failure; Other otherwise.
  dbf::ErrorKind engineKind() const { return engineKind_; }
  // The errno of the failed system call behind it; 0 when no system call failed.
  int systemError() const { return systemError_; }
  // 1-based character position in the statement text; -1 when not tied to one.
  int position() const { return position_; }
  const std::string& token() const { return token_; }

 private:
  ErrorCode code_;
  int position_;
  std::string token_;
  dbf::ErrorKind engineKind_ = dbf::ErrorKind::Other;
  int systemError_ = 0;
};

}  // namespace zorv::sql
