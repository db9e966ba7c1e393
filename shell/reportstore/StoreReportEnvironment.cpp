/*
 * Answers the report side's questions about users, databases and stored data from the store's
 * environment and its data session. ReadAll and RunProcedure first check that the environment is
 * initialised, then convert between data::Value and the data server's Variant on the way in and
 * out. Routines to run after a database opens are kept in one list shared through Routines; the
 * environment itself is given just two plain functions, ProOpened and DBOpened, which run the
 * matching part of that list.
 */
#include "shell/reportstore/StoreReportEnvironment.h"

#include <algorithm>

#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfcalls.h"

namespace zorv {

using dataserver::Variant;

namespace {

// The owner is only a key for removal: it is compared by address and never dereferenced. The
// system flag decides whether ProOpened or DBOpened runs the routine.
struct Routine {
  bool system;
  const void* owner;
  std::function<void()> run;
};

std::vector<Routine>& Routines() {
  static std::vector<Routine> routines;
  return routines;
}

void RunRoutines(bool system) {
  // A routine may register or remove others: run over a copy.
  const std::vector<Routine> now = Routines();
  // Routines run in the order of registration. Since the copy decides, one added during the run
  // waits for the next opening, and one removed meanwhile still has its turn.
  for (const Routine& r : now)
    if (r.system == system) r.run();
}
void ProOpened() { RunRoutines(true); }
void DBOpened() { RunRoutines(false); }

// Byte data has an accessor of its own, so it is tested for before the general value is taken.
data::Value ValueOf(const Variant& v) {
  if (v.isBytes()) return v.byteData();
  return v.value();
}

}  // namespace

StoreReportEnvironment& TheStoreReportEnvironment() {
  static StoreReportEnvironment environment;
  return environment;
}

ReadAllResult StoreReportEnvironment::ReadAll(const std::string& dataServerClass,
                                              const std::vector<data::Value>& parameters) {
  CheckZDAInitialized();
  // A query or table naming the system database's tables ("zorv5pro!number") is read there by the
  // data session itself, whichever database is current.
  Variant rows, defs;
  ZDFQueryWithNames(dataServerClass, parameters, rows, defs);
  ReadAllResult out;
  for (size_t r = 0; r < defs.rows(); ++r) {
    const std::string type = defs.at(r, 1).asText();
    // Each definition row holds the field name in column 0 and its type in column 1. Only the
    // first letter of the type is kept, so "N10" becomes 'N', and an empty type counts as 'C'.
    out.fields.emplace_back(defs.at(r, 0).asText(), type.empty() ? 'C' : type[0]);
  }
  for (size_t r = 0; r < rows.rows(); ++r) {
    std::vector<data::Value> row;
    for (size_t c = 0; c < rows.cols(); ++c) row.push_back(ValueOf(rows.at(r, c)));
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Keys are case-sensitive. An unknown key answers an empty string, which a caller cannot tell from
// a known key whose value is empty.
std::string StoreReportEnvironment::Value(std::string_view key) const {
  const TzalEnvironment& env = ZDAEnvironment();
  if (key == "ProPath") return env.ProPath;
  if (key == "ProFileName") return env.ProFileName;
  if (key == "DatabasePath") return env.DatabasePath;
  if (key == "DatabaseFileName") return env.DatabaseFileName;
  if (key == "UserCode") return env.UserCode;
  if (key == "UserName") return env.UserName;
  if (key == "Category") return std::to_string(env.Category);
  if (key == "CategoryGUID") return env.CategoryGUID.text();
  if (key == "ReservedProPath") return env.ReservedProPath;
  if (key == "ReservedDBPath") return env.ReservedDBPath;
  if (key == "ZorvDBType") return env.ZorvDBType;
  if (key == "DataBaseGUID") return env.DataBaseGUID;
  return {};
}

void StoreReportEnvironment::AddAfterOpenRoutine(bool system, const void* owner, std::function<void()> routine) {
  AddProOpenedHandler(ProOpened);
  AddDBOpenedHandler(DBOpened);
  // Nothing is checked for duplicates: an owner may register several routines, and each is kept
  // and run.
  Routines().push_back({system, owner, std::move(routine)});
}

void StoreReportEnvironment::RemoveAfterOpenRoutines(const void* owner) {
  // Drops the owner's routines of both kinds at once; an owner without any is no error.
  std::erase_if(Routines(), [owner](const Routine& r) { return r.owner == owner; });
}

void StoreReportEnvironment::RunProcedure(const std::string& name, std::vector<data::Value>& values) {
  CheckZDAInitialized();
  // Works on a copy, so the caller's values stay unchanged if the call throws.
  std::vector<Variant> items(values.begin(), values.end());
  Variant args = Variant::array(std::move(items));
  ZDFExecuteProc(name, args);
  // Copies back up to the shorter of the two lists: with three values and two items returned, the
  // third value keeps what it had.
  for (size_t i = 0; i < values.size() && i < args.items().size(); ++i) values[i] = ValueOf(args.items()[i]);
}

}  // namespace zorv
