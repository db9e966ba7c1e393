// Files a template in the categories given (numbers joined by ","); a template filed nowhere is
// removed. 0 when there is no such template.
FUNCTION pro_reptempl_updatecategory(nId, cCategories)
  IF Len(SQLEXEC("select id from reptempl where id == ?", {nId})) == 0
    RETURN 0
  ENDIF
  IF Empty(cCategories)
    SQLEXEC("delete from reptempl where id == ?", {nId})
  ELSE
    SQLEXEC("update reptempl set categs = ? where id == ?", {cCategories, nId})
  ENDIF
RETURN 1
