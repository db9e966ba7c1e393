// Before an enterprise is archived: links of its roles to users that no longer exist are
// removed. nCount tells how many were removed and cText says so.
FUNCTION SyncUsers(cGuid, nCount, cText)
  LOCAL aGone
  aGone := SQLEXEC("select U.id_user from userroles U, roles R where U.id_role == R.id and R.id_label == ? " + ;
    "and U.id_user not in (select id from users)", {cGuid})
  nCount := Len(aGone)
  cText := ""
  IF nCount > 0
    SQLEXEC("delete from userroles where id_user not in (select id from users) " + ;
      "and id_role in (select id from roles where id_label == ?)", {cGuid})
    cText := "Удалены связи с ролями несуществующих пользователей: " + LTrim(Str(nCount))
  ENDIF
RETURN .T.
