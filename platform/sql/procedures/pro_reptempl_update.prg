// A template's new name and, when given, its new bytes. 0 when there is no such template.
FUNCTION pro_reptempl_update(nId, cName, cBody, cUser, nZero)
  IF Len(SQLEXEC("select id from reptempl where id == ?", {nId})) == 0
    RETURN 0
  ENDIF
  IF cBody == NIL
    SQLEXEC("update reptempl set name = ?, author = ?, changed = ? where id == ?", ;
      {cName, cUser, DToS(Date()) + " " + Time(), nId})
  ELSE
    SQLEXEC("update reptempl set name = ?, body = ?, author = ?, changed = ? where id == ?", ;
      {cName, cBody, cUser, DToS(Date()) + " " + Time(), nId})
  ENDIF
RETURN 1
