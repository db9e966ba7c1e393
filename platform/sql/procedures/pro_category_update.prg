// A report category's new name. 0 when there is no such category.
FUNCTION pro_category_update(nId, xUnused, cName)
  IF Len(SQLEXEC("select id from category where id == ?", {nId})) == 0
    RETURN 0
  ENDIF
  SQLEXEC("update category set name = ? where id == ?", {cName, nId})
RETURN 1
