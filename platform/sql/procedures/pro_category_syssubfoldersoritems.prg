// What keeps a report category from being deleted: the system categories among it and the
// categories below it, and the system templates of the mode filed in any of them (their numbers).
FUNCTION pro_category_syssubfoldersoritems_PARAMS()
RETURN {{"NCATEGORY", 1, "N"}, {"NMODE", 1, "N"}}

FUNCTION pro_category_syssubfoldersoritems(nCategory, nMode)
  LOCAL aIds := {nCategory}, i := 1, j, k, aRows, cCats := "", cTempl := "-1", aParts
  DO WHILE i <= Len(aIds)
    aRows := SQLEXEC("select id from category where parent == ?", {aIds[i]})
    FOR j := 1 TO Len(aRows)
      // A damaged store may hold a cycle (a category its own parent): each is taken once.
      IF AScan(aIds, aRows[j][1]) == 0
        AAdd(aIds, aRows[j][1])
      ENDIF
    NEXT
    i++
  ENDDO
  FOR i := 1 TO Len(aIds)
    cCats := cCats + IIF(i > 1, ",", "") + LTrim(Str(aIds[i]))
  NEXT
  aRows := SQLEXEC("select id, categs from reptempl where sysflag == .T. and mode == ?", {IIF(Empty(nMode), 1, nMode)})
  FOR i := 1 TO Len(aRows)
    aParts := "," + AllTrim(aRows[i][2]) + ","
    FOR k := 1 TO Len(aIds)
      IF ("," + LTrim(Str(aIds[k])) + ",") $ aParts
        cTempl := cTempl + "," + LTrim(Str(aRows[i][1]))
        EXIT
      ENDIF
    NEXT
  NEXT
RETURN SQLRESULT("select id from category where sysflag == .T. and id in (" + cCats + ") " + ;
  "union select id from reptempl where id in (" + cTempl + ")")
