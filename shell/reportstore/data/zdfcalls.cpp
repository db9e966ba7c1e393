/*
 * Runs procedures and queries of the data server in single calls, each with its own short-lived
 * server object. Names come as "library.class" and are split for Bind, and plain values are packed
 * into one array by position. The query helpers build on one another down to ZDFRunDataSource,
 * while ZDFRunInTransaction wraps a caller's routine in a session's transaction.
 */
#include "shell/reportstore/data/zdfcalls.h"

#include "platform/dataserver/datasource.h"
#include "platform/dataserver/dataupdate.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {

using dataserver::Variant;

namespace {
Variant Pack(const std::vector<data::Value>& values) {
  std::vector<Variant> items;
  items.reserve(values.size());
  for (const auto& v : values) items.emplace_back(v);
  return Variant::array(std::move(items));
}
}  // namespace

int32_t ZDFExecuteProc(std::string_view procedure, Variant& args) {
  dataserver::Izdfoledataupdate update;
  int32_t result = 0;
  try {
    update.Bind(ZDFLibraryPart(procedure), ZDFClassPart(procedure));
    update.Prepare(args);
    update.Execute(args, result);
  } catch (...) {
    // An error while closing is swallowed, so that the rethrow below passes on the first failure,
    // not the second.
    try {
      update.Close();
    } catch (...) {
    }
    throw;
  }
  update.Close();
  return result;
}

int32_t ZDFExecuteProcWith(std::string_view procedure, const std::vector<data::Value>& values, Variant* out) {
  Variant args = Pack(values);
  int32_t result = ZDFExecuteProc(procedure, args);
  // The array is handed back after the call, and only on success; after an error out is untouched.
  if (out) *out = std::move(args);
  return result;
}

void ZDFRunDataSource(std::string_view className, Variant& args, Variant& defs, Variant& rows) {
  // Emptied before binding, so a failure there cannot leave results of an earlier query.
  defs = Variant::emptyArray();
  rows = Variant::emptyArray();
  dataserver::Izdfoledatasource source;
  source.Bind(ZDFLibraryPart(className), ZDFClassPart(className));
  source.RunAndFetchAll(args, defs, rows);
}

void ZDFQueryWithNames(std::string_view className, const std::vector<data::Value>& values, Variant& rows,
                       Variant& defs) {
  Variant args = Pack(values);
  ZDFRunDataSource(className, args, defs, rows);
}

void ZDFQueryRows(std::string_view className, const std::vector<data::Value>& values, Variant& rows) {
  Variant defs;
  ZDFQueryWithNames(className, values, rows, defs);
}

bool ZDFRunInTransaction(dataserver::Izdfoledatasession& session, const std::function<bool()>& routine) {
  // Stands outside the try, so a transaction that never began is not rolled back.
  session.BeginTransaction();
  bool ok = false;
  try {
    ok = routine();
  } catch (...) {
    session.Rollback();
    throw;
  }
  // A routine that returns false is rolled back without an error; one that throws is rolled back
  // and its exception passed on.
  if (ok) session.Commit();
  else session.Rollback();
  return ok;
}

}  // namespace zorv
