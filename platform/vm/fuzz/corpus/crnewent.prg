// Registration of a new enterprise: the enterprise gets its administrator role unless it has
// roles already. Failures come back in nErr (non-zero) and cErr.
FUNCTION CrNewEnt(lNew, cGuid, cGuidInUse, lA, lB, nKind, nZero, cEmpty, nErr, cErr)
  LOCAL aRoles
  nErr := 0
  cErr := ""
  IF Len(SQLEXEC("select lbl_guid from label where lbl_guid == ?", {cGuid})) == 0
    nErr := 1
    cErr := "Предприятие не зарегистрировано в картотеке"
    RETURN .F.
  ENDIF
  aRoles := SQLEXEC("select id from roles where id_label == ?", {cGuid})
  IF Len(aRoles) == 0
    SQLEXEC("insert into roles (id, id_label, name) values (?, ?, ?)", {SQLGUID(), cGuid, "Администратор"})
  ENDIF
RETURN .T.
