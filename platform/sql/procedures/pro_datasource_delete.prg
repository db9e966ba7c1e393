// Removes a data source.
FUNCTION pro_datasource_delete(nId)
  SQLEXEC("delete from datasrc where id == ?", {nId})
RETURN 1
