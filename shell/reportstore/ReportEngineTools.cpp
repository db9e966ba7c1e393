/*
 * Fills the engine-tool entries of the procedure table with thin wrappers. Each goes through
 * WithEnvironment, which writes the current report environment into the record behind ZdaEnv, runs
 * the tool and empties the record again. A tool reaches stored procedures through
 * CallCatalogueProcedure, handed over in that record. The record is shared, so these calls must
 * not nest: the inner one would leave it empty for the outer.
 */
#include "shell/reportstore/ReportEngineTools.h"

#include <optional>

#include "shell/admin/enginetools.h"
#include "shell/reportstore/FastReportComm.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfcalls.h"

namespace zorv {
namespace {

using dataserver::Variant;

// The values move into one array argument and come back after the call, so the caller finds what
// the procedure left in them. If the call throws, they are not moved back.
int32_t CallCatalogueProcedure(const std::string& name, std::vector<Variant>& values) {
  CheckZDAInitialized();
  Variant args = Variant::array(std::move(values));
  const int32_t result = ZDFExecuteProc(name, args);
  values = std::move(args.items());
  return result;
}

// Runs a tool with the environment handed over for the call only: the session may be replaced
// and the user or role change between calls, and nothing outlives the session it was made for.
template <class Tool>
auto WithEnvironment(Tool&& tool) {
  const TzalEnvironment& env = ZDAEnvironment();
  // Holds its own share of the session, since the link below refers to it and the environment may
  // take another one while the tool runs.
  const std::shared_ptr<dataserver::Izdfoledatasession> session = env.Session;
  std::optional<SessionDataLink> link;
  if (session) link.emplace(*session);
  ZdaEnv() = {link ? &*link : nullptr, env.ProFileName, env.UserCode, env.RoleId, CallCatalogueProcedure};
  // Declared after the link, so destroyed before it: the record drops its pointer while the link
  // still exists, also when the tool throws.
  struct Cleared {
    ~Cleared() { ZdaEnv() = {}; }
  } cleared;
  return tool();
}

}  // namespace

ReportProcedures EngineToolHandlers() {
  // The lambdas capture nothing, or they would not convert to the table's plain function pointers.
  // Entries not set here stay null.
  ReportProcedures t;
  t.CreateProProc = [] { return WithEnvironment([] { return ZdaCreatePro(); }); };
  t.OpenDatabaseProc = [](const std::string& a, const std::string& b) {
    return WithEnvironment([&] { return ZdaOpenDatabase(a, b); });
  };
  t.CloseDatabaseProc = [](const std::string& a) { return WithEnvironment([&] { return ZdaCloseDatabase(a); }); };
  t.AddTableProc = [](const std::string& a) { return WithEnvironment([&] { return ZdaAddTable(a); }); };
  t.CopyTableProc = [](const std::string& a, const std::string& b, intptr_t window, const std::string& c) {
    return WithEnvironment([&] { return ZdaCopyTable(a, b, window, c); });
  };
  t.Szv4Proc = [](const TTHVar& request) { return WithEnvironment([&] { return ZdaSzv4(request); }); };
  t.ChangeFieldsProc = [](const std::string& path, intptr_t owner) {
    return WithEnvironment([&] { return ZdaChangeFields(path, owner); });
  };
  t.CallFunctionProc = [](const std::string& a, const std::string& b, const std::string& array) {
    return WithEnvironment([&] { return ZdaCallFunction(a, b, array); });
  };
  t.GetNameByGUIDProc = [](const base::Guid& item, uint8_t category, std::string& name) {
    return WithEnvironment([&] { return ZdaGetNameByGUID(item, category, name); });
  };
  t.GetParentCategoryProc = [](base::Guid& guid, int32_t& number, uint8_t byGuid) {
    return WithEnvironment([&] { return ZdaGetParentCategory(guid, number, byGuid); });
  };
  return t;
}

}  // namespace zorv
