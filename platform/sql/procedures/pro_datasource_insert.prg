// A new data source filed in one category (0: the top): x3 gets its number.
FUNCTION pro_datasource_insert(nCategory, cName, cIdent, nId)
  LOCAL a := SQLEXEC("select max(id) from datasrc")
  nId := IIF(Len(a) == 0 .OR. Empty(a[1][1]), 1, a[1][1] + 1)
  SQLEXEC("insert into datasrc (id, name, ident, sysflag, categs) values (?, ?, ?, .F., ?)", ;
    {nId, cName, cIdent, LTrim(Str(nCategory))})
RETURN 1
