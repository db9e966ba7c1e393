// A new template filed in one category: x6 gets its number, x7 its GUID (16 bytes).
FUNCTION pro_reptempl_insert(nCategory, cName, nMode, cBody, cUser, nZero, nId, cGuid)
  LOCAL a := SQLEXEC("select max(id) from reptempl")
  nId := IIF(Len(a) == 0 .OR. Empty(a[1][1]), 1, a[1][1] + 1)
  cGuid := GuidBytes(SQLGUID())
  SQLEXEC("insert into reptempl (id, guid, name, kind, body, sysflag, mode, categs, author, remark, changed) " + ;
    "values (?, ?, ?, 1, ?, .F., ?, ?, ?, '', ?)", ;
    {nId, cGuid, cName, cBody, nMode, LTrim(Str(nCategory)), cUser, DToS(Date()) + " " + Time()})
RETURN 1

// A GUID text "{xxxxxxxx-xxxx-...}" as its 16 bytes in the Windows layout.
STATIC FUNCTION GuidBytes(cText)
  LOCAL cHex := StrTran(StrTran(StrTran(Upper(cText), "{", ""), "}", ""), "-", "")
  LOCAL aOrder := {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}, cOut := "", i, n
  FOR i := 1 TO 16
    n := aOrder[i]
    cOut := cOut + Chr((At(SubStr(cHex, n * 2 - 1, 1), "0123456789ABCDEF") - 1) * 16 + ;
      At(SubStr(cHex, n * 2, 1), "0123456789ABCDEF") - 1)
  NEXT
RETURN cOut
