// The enterprises and roles a user may log in to, as a table: a top row per enterprise
// (ID_PARENT "0") and a row per role under it (ID_PARENT = the enterprise).
FUNCTION GetUserRoles(cUser, cRetVal)
  LOCAL nRows
  nRows := SQLRESULT("select L.lbl_guid as ID, PadR('0', 38) as ID_PARENT, L.lbl_name as CNAME from label L " + ;
    "where L.lbl_guid in (select R.id_label from roles R, userroles U where U.id_role == R.id and U.id_user == ?) " + ;
    "union all select R.id as ID, R.id_label as ID_PARENT, R.name as CNAME from roles R, userroles U " + ;
    "where U.id_role == R.id and U.id_user == ? order by 3", {cUser, cUser})
  cRetVal := LTrim(Str(nRows))
RETURN nRows
