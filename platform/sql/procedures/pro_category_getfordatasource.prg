// The report categories data sources are filed in: the category and every category below it (all
// categories for 0), whatever the filter; number, parent, GUID, name, system flag. Procedures are
// loaded one by one, so the walk is this module's own.
FUNCTION pro_category_getfordatasource_PARAMS()
RETURN {{"NCATEGORY", 1, "N"}, {"CDBTYPE", 1, "C"}, {"CFILTER", 1, "C"}, {"CTUNE", 1, "C"}}

FUNCTION pro_category_getfordatasource(nCategory, cDbType, cFilter, cTune)
  LOCAL aIds := {nCategory}, i := 1, j, aRows, cList := ""
  IF Empty(nCategory)
    RETURN SQLRESULT("select id, parent, guid, name, sysflag from category order by parent, id")
  ENDIF
  DO WHILE i <= Len(aIds)
    aRows := SQLEXEC("select id from category where parent == ?", {aIds[i]})
    FOR j := 1 TO Len(aRows)
      // A damaged store may hold a cycle (a category its own parent): each is taken once.
      IF AScan(aIds, aRows[j][1]) == 0
        AAdd(aIds, aRows[j][1])
      ENDIF
    NEXT
    cList := cList + IIF(i > 1, ",", "") + LTrim(Str(aIds[i]))
    i++
  ENDDO
RETURN SQLRESULT("select id, parent, guid, name, sysflag from category where id in (" + cList + ") order by parent, id")
