// The databases that can be reindexed, as a table whose path comes back in cPath: the
// registered enterprises and a row for the server part itself (the all-zero GUID).
FUNCTION GetLblReindex(cPath)
  cPath := SQLTOTEMP("select .F. as IsOk, .F. as IsRnd, .F. as IsOkPro, lbl_guid, lbl_name, lbl_path, " + ;
    "lbl_srvpth, lbl_id from label union all select .F., .F., .F., " + ;
    "'{00000000-0000-0000-0000-000000000000}', ?, ?, ?, 0 order by 5", ;
    {"Серверная часть", SQLFOLDER(), SQLFOLDER()})
RETURN .T.
