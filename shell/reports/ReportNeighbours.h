// What the report side uses of neighbours built elsewhere: the report data-access environment
// (the user, the databases, the data server's read-all operation, the routines run after a
// database is opened) and the call of a script function in the shell's VM session (the shell
// core's xbsCallMethod with object 0). The report side holds them through these interfaces; the
// shell installs the real ones, tests install fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/value.h"

struct DynVMSession;

namespace zorv {

// The rows of a table or query as the read-all operation returns them.
struct ReadAllResult {
  std::vector<std::pair<std::string, char>> fields;  // column name and type letter ('C', 'N', 'D', 'L' ...)
  std::vector<std::vector<data::Value>> rows;
  // The column of that name (without regard to case); raises "Поле '%s' не найдено".
  size_t Column(std::string_view name) const;
};

class TzalReportEnvironment {
public:
  virtual ~TzalReportEnvironment() = default;
  // The data server's read-all operation: class "zdfTableDS" with (table name, Null, Null, Null) or
  // "zdfQueryDS" with (query text). Raises the server's error.
  virtual ReadAllResult ReadAll(const std::string& dataServerClass, const std::vector<data::Value>& parameters) = 0;
  // ProPath, ProFileName, DatabasePath, DatabaseFileName, UserCode, Category, CategoryGUID,
  // ReservedProPath, ReservedDBPath, ZorvDBType, DataBaseGUID; and UserName. Empty when unset.
  virtual std::string Value(std::string_view key) const = 0;
  // The routines run after the system database (system = true) or an enterprise database is opened.
  virtual void AddAfterOpenRoutine(bool system, const void* owner, std::function<void()> routine) = 0;
  virtual void RemoveAfterOpenRoutines(const void* owner) = 0;
  // Runs a stored procedure of the data server ("pro.<name>" in the system database) with values it
  // may change. Raises the server's error; an environment without procedures raises as well.
  virtual void RunProcedure(const std::string& name, std::vector<data::Value>& values);
};

// Calls a plain script function without arguments in the shell's VM session and answers its text
// (empty without a session; errors are logged by the caller, never raised).
using ScriptFunctionCaller = std::function<std::string(const std::string& name)>;

// The VM session of a report's VMHandle (a handle-table id): nullptr for an id that names no live
// session.
using VMSessionResolver = std::function<DynVMSession*(int32_t handle)>;

struct ReportNeighbours {
  TzalReportEnvironment* environment = nullptr;
  ScriptFunctionCaller callScriptFunction;
  VMSessionResolver vmSession;
};
ReportNeighbours& GetReportNeighbours();

}  // namespace zorv
