// What the search asks of the grid's data set beyond browsing: the key expression of an order
// and a seek of an xBase expression in the current order, both answered by the script object
// ("OrdKey", "SeekWithEvalExpr"). They follow the data set's own operations of the same names.
#pragma once
#include <cstdint>
#include <string>

namespace zorv {

class TApolloTable;

// The key expression of the order `tag`; empty for a closed data set.
std::string SearchOrderKeyExpression(TApolloTable& ds, const std::string& tag);
// Seeks `expression` in the current order: soft, -1 on a record and 0 at the end; else 1 found
// and 0 not found (on the last record). Raises for a closed data set or one without an order.
int16_t SearchSeekWithExpression(TApolloTable& ds, const std::string& expression, bool soft);

}  // namespace zorv
