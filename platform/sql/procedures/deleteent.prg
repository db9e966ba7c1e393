// Removes an enterprise from the register with its roles and the users' links to them. The
// database folder stays on disk. The checks come first and the register row goes last, so a call
// that fails on the way leaves the enterprise registered and can be repeated.
FUNCTION DeleteEnt(cGuid, nErr, cErr)
  nErr := 0
  cErr := ""
  IF Len(SQLEXEC("select lbl_guid from label where lbl_guid == ?", {cGuid})) == 0
    nErr := 1
    cErr := "Предприятие не найдено в картотеке"
    RETURN .F.
  ENDIF
  SQLEXEC("delete from userroles where id_role in (select id from roles where id_label == ?)", {cGuid})
  SQLEXEC("delete from roles where id_label == ?", {cGuid})
  SQLEXEC("delete from label where lbl_guid == ?", {cGuid})
RETURN .T.
