// The rows of a report category and of every category below it (all categories for 0): number,
// parent, GUID, name, system flag; parents before their sub-categories.
FUNCTION pro_category_getwithchildren_PARAMS()
RETURN {{"NCATEGORY", 1, "N"}, {"CDBTYPE", 1, "C"}, {"CFILTER", 1, "C"}, {"CTUNE", 1, "C"}, {"CCOPY", 1, "C"}}

FUNCTION pro_category_getwithchildren(nCategory, cDbType, cFilter, cTune, cCopy)
  LOCAL aIds := {}, aLevel, aNext, i, j, aRows, cList
  IF Empty(nCategory)
    RETURN SQLRESULT("select id, parent, guid, name, sysflag from category order by parent, id")
  ENDIF
  aLevel := {nCategory}
  DO WHILE Len(aLevel) > 0
    aNext := {}
    FOR i := 1 TO Len(aLevel)
      AAdd(aIds, aLevel[i])
      aRows := SQLEXEC("select id from category where parent == ?", {aLevel[i]})
      FOR j := 1 TO Len(aRows)
        // A damaged store may hold a cycle (a category its own parent): each is taken once.
        IF AScan(aIds, aRows[j][1]) == 0 .AND. AScan(aNext, aRows[j][1]) == 0 .AND. AScan(aLevel, aRows[j][1]) == 0
          AAdd(aNext, aRows[j][1])
        ENDIF
      NEXT
    NEXT
    aLevel := aNext
  ENDDO
  cList := ""
  FOR i := 1 TO Len(aIds)
    cList := cList + IIF(i > 1, ",", "") + LTrim(Str(aIds[i]))
  NEXT
RETURN SQLRESULT("select id, parent, guid, name, sysflag from category where id in (" + cList + ") order by parent, id")
