// Options that the shell's table (TZorvTable) and the script data set (TApolloTable) both publish
// under the same names: one declaration for both.
#pragma once

namespace zorv {

// What a movement past the last record leaves current.
enum class TEOFAction { eaEOF, eaMoveLast };
// Which count RecordCount gives.
enum class TSequencedCount { scAll, scFilterOnly, scRaw };

}  // namespace zorv
