// A new report category under a parent (0: at the top) with a new GUID (its 16 bytes): x2 gets
// its number.
FUNCTION pro_category_insert(nParent, cName, nId)
  LOCAL a := SQLEXEC("select max(id) from category")
  nId := IIF(Len(a) == 0 .OR. Empty(a[1][1]), 1, a[1][1] + 1)
  SQLEXEC("insert into category (id, parent, guid, name, sysflag) values (?, ?, ?, ?, .F.)", ;
    {nId, nParent, SQLGUIDBYTES(), cName})
RETURN 1
