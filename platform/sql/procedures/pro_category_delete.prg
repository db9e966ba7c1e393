// Removes a report category and the categories below it, with their contents: templates and data
// sources filed in them lose those categories, and a template filed nowhere else goes too (a data
// source is kept). A new category may get a removed one's number: nothing may stay filed under it.
FUNCTION pro_category_delete(nId)
  LOCAL aIds := {nId}, i := 1, j, a
  DO WHILE i <= Len(aIds)
    a := SQLEXEC("select id from category where parent == ?", {aIds[i]})
    FOR j := 1 TO Len(a)
      AAdd(aIds, a[j][1])
    NEXT
    i++
  ENDDO
  FOR i := 1 TO Len(aIds)
    SQLEXEC("delete from category where id == ?", {aIds[i]})
  NEXT
  pro_category_unfile(.T., aIds)
  pro_category_unfile(.F., aIds)
RETURN 1

// Takes the categories aIds out of every binding set of the templates (lTemplates) or the data
// sources; a template left filed nowhere is removed, as the refiling procedures do.
FUNCTION pro_category_unfile(lTemplates, aIds)
  LOCAL cTable := IIF(lTemplates, "reptempl", "datasrc"), i, k, cRest, cPart, cKept, lChanged
  LOCAL a := SQLEXEC("select id, categs from " + cTable)
  FOR i := 1 TO Len(a)
    cRest := AllTrim(a[i][2]) + ","
    cKept := ""
    lChanged := .F.
    DO WHILE Len(cRest) > 0
      k := At(",", cRest)
      cPart := AllTrim(Left(cRest, k - 1))
      cRest := SubStr(cRest, k + 1)
      IF Empty(cPart)
        LOOP
      ENDIF
      IF AScan(aIds, Val(cPart)) > 0
        lChanged := .T.
      ELSE
        cKept := cKept + IIF(Empty(cKept), "", ",") + cPart
      ENDIF
    ENDDO
    IF lChanged
      IF Empty(cKept) .AND. lTemplates
        SQLEXEC("delete from " + cTable + " where id == ?", {a[i][1]})
      ELSE
        SQLEXEC("update " + cTable + " set categs = ? where id == ?", {cKept, a[i][1]})
      ENDIF
    ENDIF
  NEXT
RETURN NIL
