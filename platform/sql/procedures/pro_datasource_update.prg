// A data source's new name and, unless NIL, its new identifier. 0 when there is no such data source.
FUNCTION pro_datasource_update(nId, cName, cIdent)
  IF Len(SQLEXEC("select id from datasrc where id == ?", {nId})) == 0
    RETURN 0
  ENDIF
  SQLEXEC("update datasrc set name = ? where id == ?", {cName, nId})
  IF cIdent != NIL
    SQLEXEC("update datasrc set ident = ? where id == ?", {cIdent, nId})
  ENDIF
RETURN 1
