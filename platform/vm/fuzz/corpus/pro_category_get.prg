// One report category by its number or by its GUID (16 bytes): x0 the number, x1 the name, x2 the
// parent, x3 the GUID (16 bytes), x4 the system flag. 0 when there is no such category.
FUNCTION pro_category_get(xKey, cName, nParent, cGuid, lSys)
  LOCAL a
  IF ValType(xKey) == "N"
    a := SQLEXEC("select id, name, parent, guid, sysflag from category where id == ?", {xKey})
  ELSE
    a := SQLEXEC("select id, name, parent, guid, sysflag from category where guid == ?", {xKey})
  ENDIF
  IF Len(a) == 0
    RETURN 0
  ENDIF
  xKey := a[1][1]
  cName := a[1][2]
  nParent := a[1][3]
  cGuid := a[1][4]
  lSys := a[1][5]
RETURN 1
