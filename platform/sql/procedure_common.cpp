/*
 * Leaves parsing of procedure calls to the shared text helpers.
 */
#include "platform/base/text.h"
#include "platform/sql/procedure.h"

namespace zorv::sql {

std::string procedureName(std::string_view call) { return base::procedureCallName(call); }

}  // namespace zorv::sql
