// Removes a report category and the categories below it, with their contents: templates and data
// sources filed in them lose those categories. A template filed nowhere else goes too, and so does
// such a data source unless a remaining template uses it: that one is filed at the catalog's top
// (category 0), where the data-source catalog shows it. A new category may get a removed one's
// number: nothing may stay filed under it.
FUNCTION pro_category_delete(nId)
  LOCAL aIds := {nId}, i := 1, j, a
  DO WHILE i <= Len(aIds)
    a := SQLEXEC("select id from category where parent == ?", {aIds[i]})
    FOR j := 1 TO Len(a)
      // A damaged store may hold a cycle (a category its own parent): each is taken once.
      IF AScan(aIds, a[j][1]) == 0
        AAdd(aIds, a[j][1])
      ENDIF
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
// sources. One left filed nowhere is removed, as the refiling procedures do, except a data source
// that a template uses: removing it would break that template's data sets.
FUNCTION pro_category_unfile(lTemplates, aIds)
  LOCAL cTable := IIF(lTemplates, "reptempl", "datasrc"), i, k, cRest, cPart, cKept, lChanged, aBodies
  LOCAL a := SQLEXEC("select id, categs" + IIF(lTemplates, "", ", ident") + " from " + cTable)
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
      IF Empty(cKept) .AND. !lTemplates
        IF aBodies == NIL
          aBodies := SQLEXEC("select body from reptempl")
        ENDIF
        IF pro_datasource_inuse(aBodies, a[i][3])
          cKept := "0"
        ENDIF
      ENDIF
      IF Empty(cKept)
        SQLEXEC("delete from " + cTable + " where id == ?", {a[i][1]})
      ELSE
        SQLEXEC("update " + cTable + " set categs = ? where id == ?", {cKept, a[i][1]})
      ENDIF
    ENDIF
  NEXT
RETURN NIL

// Whether one of the template bodies aBodies names the data source cIdent. A data set keeps the
// identifier as a text ended by a zero byte, compared without regard to case; a longer name that
// merely ends with it counts too, which keeps a source rather than loses one.
FUNCTION pro_datasource_inuse(aBodies, cIdent)
  LOCAL cWanted := Upper(AllTrim(cIdent)) + Chr(0), i
  IF Len(cWanted) == 1
    RETURN .F.
  ENDIF
  FOR i := 1 TO Len(aBodies)
    IF cWanted $ Upper(aBodies[i][1])
      RETURN .T.
    ENDIF
  NEXT
RETURN .F.
