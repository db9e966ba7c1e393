/*
 * Runs one stored procedure in steps: Bind names it, Prepare permits the run, and Execute converts
 * the caller's array, runs the procedure and converts the values back. The bound name and the
 * prepared flag carry the progress between calls. Execute leaves the flag set, so it can be
 * repeated until Close or another Bind clears it.
 */
#include "platform/dataserver/dataupdate.h"

#include "platform/base/codepage.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/convert.h"
#include "platform/dataserver/errors.h"
#include "platform/dataserver/state.h"
#include "platform/sql/procedure.h"

namespace zorv::dataserver {

namespace {
void logUpdateCall(int method) { TheCallLog().Record(Interface::DataUpdate, method); }
}  // namespace

void Izdfoledataupdate::Bind(std::string_view library, std::string_view procedure) {
  logUpdateCall(5);
  std::string call = library.empty() ? std::string(procedure) : std::string(library) + "." + std::string(procedure);
  if (sql::procedureName(call).empty())
    throw ServerError(base::utf8ToCp1251("Неверное имя процедуры: ") + call);
  // Stored only after the name check, so a refused name keeps the earlier binding.
  call_ = std::move(call);
  prepared_ = false;
}

void Izdfoledataupdate::Prepare(const Variant& args) {
  logUpdateCall(2);
  if (call_.empty()) throw ServerError(base::utf8ToCp1251("Процедура не задана"));
  // Only the shape of `args` is checked and nothing is kept; the values come from Execute's own
  // array.
  if (!args.isArray() && !args.isEmptyOrNull())
    throw ServerError(base::utf8ToCp1251("Параметры процедуры должны быть массивом"));
  prepared_ = true;
}

void Izdfoledataupdate::Close() {
  logUpdateCall(3);
  prepared_ = false;
}

void Izdfoledataupdate::Execute(Variant& args, int32_t& result) {
  logUpdateCall(4);
  if (!prepared_) throw ServerError(base::utf8ToCp1251("Процедура не подготовлена"));
  auto state = ActiveState();
  size_t dot = call_.find('.');
  auto db = state->DatabaseFor(dot == std::string::npos ? std::string_view() : std::string_view(call_).substr(0, dot));
  if (!args.isArray()) args = Variant::emptyArray();
  std::vector<sql::ProcParam> params;
  for (const Variant& v : args.items()) {
    sql::ProcParam p;
    p.direction = sql::kDirInOut;
    p.value = ToXbase(v);
    params.push_back(std::move(p));
  }
  sql::ProcOutcome out;
  {
    CallScope scope(*state);
    out = sql::runProcedure(*db, call_, std::move(params));
  }
  if (out.error) ThrowProcedureFailure(out);
  // Reached only on success, so a failed procedure leaves the elements as passed. Each old value
  // tells FromXbase whether a string goes back as bytes, and the shorter of the two lists bounds
  // the loop.
  for (size_t i = 0; i < out.params.size() && i < args.items().size(); ++i)
    args.items()[i] = FromXbase(out.params[i].value, args.items()[i]);
  const xbase::Value& r = out.result.deref();
  result = r.isNumeric() ? int32_t(r.asInteger()) : r.isLogical() ? (r.logical() ? 1 : 0) : 1;
}

}  // namespace zorv::dataserver
