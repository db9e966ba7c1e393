// Deletes the rows of table tName that satisfy the condition sWhere (every row when it is empty).
// The table must be named by a plain name; the condition is read as one condition on that table's
// rows (no sub-query) and never pasted into a statement. lOk becomes .T. when the rows went.
FUNCTION DeleteFromTable(tName, sWhere, lOk)
  lOk := .F.
  IF !SQLISNAME(tName)
    RETURN .F.
  ENDIF
  SQLDELETE(AllTrim(tName), IIF(Empty(sWhere), "", sWhere))
  lOk := .T.
RETURN .T.
