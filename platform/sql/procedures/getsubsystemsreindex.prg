// The applications whose tables can be reindexed, as a table whose path comes back in cPath.
FUNCTION GetSubSystemsReindex(cPath)
  cPath := SQLTOTEMP("select .T. as IsOkSub, .F. as IsRndSub, arm, file, path, name, guid from subsystem " + ;
    "order by name")
RETURN .T.
