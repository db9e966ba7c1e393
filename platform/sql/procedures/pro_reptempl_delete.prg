// Removes a template.
FUNCTION pro_reptempl_delete(nId)
  SQLEXEC("delete from reptempl where id == ?", {nId})
RETURN 1
