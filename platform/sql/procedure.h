// Stored procedures: "sp\name" or "pro.name" runs the function `name` of the script module
// "<database folder>/procedures/<name>.prg" through the script VM. Parameters go in by
// position; output parameters are passed by reference and come back with what the function
// left in them. While it runs, the function reaches its database through SQLEXEC(),
// SQLRESULT() and SQLTOTEMP() (see docs/stored-procedures.md).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbferror.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"
#include "platform/xbase/value.h"

namespace zorv::sql {

// Parameter directions as callers number them.
enum ProcDirection : int { kDirUnknown = 0, kDirIn = 1, kDirOut = 2, kDirInOut = 3, kDirResult = 4 };

struct ProcParam {
  std::string name;
  int direction = kDirIn;
  int kind = 2;  // typed wire value kind the caller sent (1 integer, 2 text, 3 number, 4 date, 5 logical)
  xbase::Value value;
};

struct ProcOutcome {
  int error = 0;  // 0 = success
  std::string message;
  // What the DBF engine said went wrong when its failure ended the call (a table someone else
  // holds, a full disk ...), as a plain statement's SqlError tells it; Other for any other failure.
  dbf::ErrorKind engineKind = dbf::ErrorKind::Other;
  std::vector<ProcParam> params;     // every parameter, in order, with its value after the call
  std::optional<QueryResult> table;  // the result table the procedure made with SQLRESULT()
  xbase::Value result;               // what the function returned
};

// "sp\GetUserRoles", "SP\crnewent", "pro.pro_category_get" -> "GETUSERROLES" ...; empty when the
// text does not name a procedure (only letters, digits and "_" are allowed in the name).
std::string procedureName(std::string_view call);

// Runs a procedure. Failures (unknown procedure, script errors) come back in `error` and
// `message`, never as exceptions. Its statements run under `opts` and share one time limit.
ProcOutcome runProcedure(const Database& db, std::string_view call, std::vector<ProcParam> params,
                         const EngineOptions& opts = {});

// Runs `function` of the script module at `modulePath` (a Linux path the caller has confined) the
// way a procedure runs: over `db`, parameters by position, SQLRESULT() making its result table.
// Failures come back in `error` (0x30 a script error, 0x33 an unreadable module) and `message`.
ProcOutcome runModuleProcedure(const Database& db, const std::string& modulePath, std::string_view function,
                               std::vector<ProcParam> params, const EngineOptions& opts = {});

}  // namespace zorv::sql
