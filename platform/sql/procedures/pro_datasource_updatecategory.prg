// Files a data source in the categories given (numbers joined by ","); one filed nowhere is
// removed. 0 when there is no such data source.
FUNCTION pro_datasource_updatecategory(nId, cCategories)
  IF Len(SQLEXEC("select id from datasrc where id == ?", {nId})) == 0
    RETURN 0
  ENDIF
  IF Empty(cCategories)
    SQLEXEC("delete from datasrc where id == ?", {nId})
  ELSE
    SQLEXEC("update datasrc set categs = ? where id == ?", {cCategories, nId})
  ENDIF
RETURN 1
