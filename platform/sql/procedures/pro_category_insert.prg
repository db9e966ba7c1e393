// A new report category under a parent (0: at the top) with a new GUID (its 16 bytes): x2 gets
// its number. 0 when there is no such parent (another user deleted it): a category filed under a
// gone number is lost from the tree, and becomes its own parent once it is given that number.
FUNCTION pro_category_insert(nParent, cName, nId)
  LOCAL a
  IF !Empty(nParent) .AND. Len(SQLEXEC("select id from category where id == ?", {nParent})) == 0
    RETURN 0
  ENDIF
  a := SQLEXEC("select max(id) from category")
  nId := IIF(Len(a) == 0 .OR. Empty(a[1][1]), 1, a[1][1] + 1)
  SQLEXEC("insert into category (id, parent, guid, name, sysflag) values (?, ?, ?, ?, .F.)", ;
    {nId, nParent, SQLGUIDBYTES(), cName})
RETURN 1
