// A new data source filed in one category (0: the top): x3 gets its number. 0 when there is no
// such category (another user deleted it): a source filed under a gone number would show up in the
// next category that gets the number.
FUNCTION pro_datasource_insert(nCategory, cName, cIdent, nId)
  LOCAL a
  IF !Empty(nCategory) .AND. Len(SQLEXEC("select id from category where id == ?", {nCategory})) == 0
    RETURN 0
  ENDIF
  a := SQLEXEC("select max(id) from datasrc")
  nId := IIF(Len(a) == 0 .OR. Empty(a[1][1]), 1, a[1][1] + 1)
  SQLEXEC("insert into datasrc (id, name, ident, sysflag, categs) values (?, ?, ?, .F., ?)", ;
    {nId, cName, cIdent, LTrim(Str(nCategory))})
RETURN 1
