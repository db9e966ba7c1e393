// Removes a report category and the categories below it.
FUNCTION pro_category_delete(nId)
  LOCAL a := SQLEXEC("select id from category where parent == ?", {nId}), i
  FOR i := 1 TO Len(a)
    pro_category_delete(a[i][1])
  NEXT
  SQLEXEC("delete from category where id == ?", {nId})
RETURN 1
