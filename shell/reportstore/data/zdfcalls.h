// One-call operations on the data server: stored procedures, read-all queries and transactions.
#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "platform/data/value.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/variant.h"

namespace zorv {

// Runs the stored procedure "<library>.<procedure>" with the array, whose elements take the values
// the procedure left; answers its result code. The procedure is closed in every case.
int32_t ZDFExecuteProc(std::string_view procedure, dataserver::Variant& args);
// The same with the values packed into the array (`out`, when given, gets the array afterwards).
int32_t ZDFExecuteProcWith(std::string_view procedure, const std::vector<data::Value>& values,
                           dataserver::Variant* out = nullptr);

// Runs the data-source class "<library>.<class>" with the arguments and answers every row (a table)
// and the column definitions; both start as empty arrays.
void ZDFRunDataSource(std::string_view className, dataserver::Variant& args, dataserver::Variant& defs,
                      dataserver::Variant& rows);
void ZDFQueryWithNames(std::string_view className, const std::vector<data::Value>& values, dataserver::Variant& rows,
                       dataserver::Variant& defs);
void ZDFQueryRows(std::string_view className, const std::vector<data::Value>& values, dataserver::Variant& rows);

// Runs the routine in a transaction of the session: true commits, false rolls back; an exception
// rolls back and passes on. Answers what the routine answered.
bool ZDFRunInTransaction(dataserver::Izdfoledatasession& session, const std::function<bool()>& routine);

}  // namespace zorv
