// One report category by its number: x0 the number, x1 the name, x2 the parent, x3 the GUID
// (16 bytes), x4 the system flag. 0 when there is no such category.
FUNCTION pro_category_get(nId, cName, nParent, cGuid, lSys)
  LOCAL a := SQLEXEC("select id, name, parent, guid, sysflag from category where id == ?", {nId})
  IF Len(a) == 0
    RETURN 0
  ENDIF
  nId := a[1][1]
  cName := a[1][2]
  nParent := a[1][3]
  cGuid := a[1][4]
  lSys := a[1][5]
RETURN 1
