// A new template filed in one category: x6 gets its number, x7 its GUID (16 bytes). 0 when there
// is no such category (another user deleted it): a template filed under a gone number would show
// up in the next category that gets the number.
FUNCTION pro_reptempl_insert(nCategory, cName, nMode, cBody, cUser, nZero, nId, cGuid)
  LOCAL a
  IF Len(SQLEXEC("select id from category where id == ?", {nCategory})) == 0
    RETURN 0
  ENDIF
  a := SQLEXEC("select max(id) from reptempl")
  nId := IIF(Len(a) == 0 .OR. Empty(a[1][1]), 1, a[1][1] + 1)
  cGuid := SQLGUIDBYTES()
  SQLEXEC("insert into reptempl (id, guid, name, kind, body, sysflag, mode, categs, author, remark, changed) " + ;
    "values (?, ?, ?, 1, ?, .F., ?, ?, ?, '', ?)", ;
    {nId, cGuid, cName, cBody, nMode, LTrim(Str(nCategory)), cUser, DToS(Date()) + " " + Time()})
RETURN 1
