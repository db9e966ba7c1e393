// The data sources filed in a category or below it (all for 0): number, categories (numbers
// joined by ","), name, identifier, system flag.
FUNCTION pro_datasource_getforcategory_PARAMS()
RETURN {{"NCATEGORY", 1, "N"}}

FUNCTION pro_datasource_getforcategory(nCategory)
  LOCAL aIds := {nCategory}, i := 1, j, aRows, cList := "-1", cCats
  IF Empty(nCategory)
    RETURN SQLRESULT("select id, categs, name, ident, sysflag from datasrc order by name")
  ENDIF
  DO WHILE i <= Len(aIds)
    aRows := SQLEXEC("select id from category where parent == ?", {aIds[i]})
    FOR j := 1 TO Len(aRows)
      AAdd(aIds, aRows[j][1])
    NEXT
    i++
  ENDDO
  aRows := SQLEXEC("select id, categs from datasrc")
  FOR i := 1 TO Len(aRows)
    cCats := "," + AllTrim(aRows[i][2]) + ","
    FOR j := 1 TO Len(aIds)
      IF ("," + LTrim(Str(aIds[j])) + ",") $ cCats
        cList := cList + "," + LTrim(Str(aRows[i][1]))
        EXIT
      ENDIF
    NEXT
  NEXT
RETURN SQLRESULT("select id, categs, name, ident, sysflag from datasrc where id in (" + cList + ") order by name")
