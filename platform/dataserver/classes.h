// The classes a data-source object can be bound to, and how each runs (internal; the convention is
// in datasource.h and docs/data-server.md).
#pragma once
#include <string>
#include <string_view>

#include "platform/dataserver/state.h"
#include "platform/dataserver/variant.h"
#include "platform/sql/engine.h"

namespace zorv::dataserver {

struct BoundClass {
  enum class Kind { Query, Table, Procedure, Folder };
  Kind kind = Kind::Query;
  std::string library, name;
  std::string module;  // the script module of a procedure or folder class
};

// Checks that the class exists now; raises ServerError naming it otherwise.
BoundClass BindClass(SessionState& state, std::string_view library, std::string_view name);
// Method 2's table of parameter definitions.
Variant ParamDefs(SessionState& state, const BoundClass& c);
// Runs the class with the arguments; output parameters come back in `args`. `structureOnly`: only
// the columns are wanted (a query's "lparameters" gets .T., a table reads no row).
sql::QueryResult RunClass(SessionState& state, const BoundClass& c, Variant& args, bool structureOnly);

// A data-server program as the engine takes it: comment lines ("*" first on a line, outside quotes)
// dropped, everything else as it is.
std::string EngineProgram(std::string_view program);

}  // namespace zorv::dataserver
