// Deletes the rows of table tName that satisfy the condition sWhere. The table must be named
// by a plain name; the statement is parsed as one DELETE, so the condition cannot add another
// statement. lOk becomes .T. when the statement ran.
FUNCTION DeleteFromTable(tName, sWhere, lOk)
  lOk := .F.
  IF !SQLISNAME(tName)
    RETURN .F.
  ENDIF
  // The users table is changed by the server's own user administration alone.
  IF Upper(AllTrim(tName)) == "USERS"
    RETURN .F.
  ENDIF
  SQLEXEC("delete from " + AllTrim(tName) + IIF(Empty(sWhere), "", " where " + sWhere))
  lOk := .T.
RETURN .T.
