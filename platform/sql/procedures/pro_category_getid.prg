// The number of the report category with the GUID (16 bytes).
FUNCTION pro_category_getid(cGuid, nId)
  LOCAL a := SQLEXEC("select id from category where guid == ?", {cGuid})
  IF Len(a) == 0
    RETURN 0
  ENDIF
  nId := a[1][1]
RETURN 1
