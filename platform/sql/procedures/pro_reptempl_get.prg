// One report template, by its GUID (16 bytes) or by its number: x0 the number, x1 the name, x2 the
// kind (1: a template of the report engine), x3 the template bytes, x4 the system flag, x5 the
// GUID. 0 when there is no such template.
FUNCTION pro_reptempl_get(xKey, cName, nKind, cBody, lSys, cGuid)
  LOCAL a
  IF ValType(xKey) == "N"
    a := SQLEXEC("select id, name, kind, body, sysflag, guid from reptempl where id == ?", {xKey})
  ELSE
    a := SQLEXEC("select id, name, kind, body, sysflag, guid from reptempl where guid == ?", {xKey})
  ENDIF
  IF Len(a) == 0
    RETURN 0
  ENDIF
  xKey := a[1][1]
  cName := a[1][2]
  nKind := a[1][3]
  cBody := a[1][4]
  lSys := a[1][5]
  cGuid := a[1][6]
RETURN 1
