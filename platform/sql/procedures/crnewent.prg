// Registration of a new enterprise: the enterprise gets its administrator role unless it has
// roles already, and the system's administrator is linked to that role, so that the log-in offers
// him the enterprise. Running it again adds nothing. Failures come back in nErr (non-zero) and cErr.
FUNCTION CrNewEnt(lNew, cGuid, cGuidInUse, lA, lB, nKind, nZero, cEmpty, nErr, cErr)
  LOCAL aRoles, cRole, aAdmin
  nErr := 0
  cErr := ""
  IF Len(SQLEXEC("select lbl_guid from label where lbl_guid == ?", {cGuid})) == 0
    nErr := 1
    cErr := "Предприятие не зарегистрировано в картотеке"
    RETURN .F.
  ENDIF
  aRoles := SQLEXEC("select id from roles where id_label == ?", {cGuid})
  IF Len(aRoles) == 0
    cRole := SQLGUID()
    SQLEXEC("insert into roles (id, id_label, name) values (?, ?, ?)", {cRole, cGuid, "Администратор"})
  ELSE
    cRole := aRoles[1][1]
  ENDIF
  aAdmin := SQLEXEC("select id from users where upper(alltrim(name)) == 'ADMIN'")
  IF Len(aAdmin) > 0 .AND. ;
     Len(SQLEXEC("select id_user from userroles where id_user == ? and id_role == ?", {aAdmin[1][1], cRole})) == 0
    SQLEXEC("insert into userroles (id_user, id_role) values (?, ?)", {aAdmin[1][1], cRole})
  ENDIF
RETURN .T.
