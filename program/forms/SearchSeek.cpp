/*
 * Asks the script object behind an open data set for an order's key expression and for seeks by
 * expression. A seek runs between BeginScroll and EndScroll, and the record number and the records
 * are read again in between, because the script object has moved the cursor.
 */
#include "program/forms/SearchSeek.h"

#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"

namespace zorv {

std::string SearchOrderKeyExpression(TApolloTable& ds, const std::string& tag) {
  if (!ds.Active() || !ds.Bound()) return {};
  return xbsCallText(ds.xbsClassPointer, "OrdKey", {XbsArg::Text(tag)});
}

int16_t SearchSeekWithExpression(TApolloTable& ds, const std::string& expression, bool soft) {
  if (!ds.Active() || !ds.Bound()) ds.ApolloError("Cannot perform this operation on a closed table");
  if (xbsCall(ds.xbsClassPointer, "OrdNumber") == 0) ds.ApolloError("This operation requires an active index order");
  ds.BeginScroll();
  bool found = xbsCall(ds.xbsClassPointer, "SeekWithEvalExpr", {XbsArg::Text(expression), XbsArg::Bool(soft)}) != 0;
  // Where the seek stopped, before the records around it are read again.
  bool atEnd = ds.AtEOF();
  if (!soft && !found) xbsCall(ds.xbsClassPointer, "GoBottom");
  ds.ReadRecNo();
  ds.RefreshAtCursor();
  ds.EndScroll();
  // A soft seek answers by position alone; found plays no part.
  if (soft) return atEnd ? 0 : -1;
  return found ? 1 : 0;
}

}  // namespace zorv
