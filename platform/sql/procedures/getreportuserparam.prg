// The dialog values a user kept for a report's page: control name, value, and a third column that
// replaces the value when it is not empty (kept empty here).
FUNCTION GetReportUserParam_PARAMS()
RETURN {{"CUSER", 1, "C"}, {"CTEMPL", 1, "C"}, {"NPAGE", 1, "N"}, {"CDB", 1, "C"}, {"CCATEG", 1, "C"}}

FUNCTION GetReportUserParam(cUser, cTempl, nPage, cDb, cCateg)
RETURN SQLRESULT("select ctlname, ctlvalue, '' as ctltext from dlgvalue where usercode == ? and templ == ? " + ;
  "and pageid == ? and dbguid == ? and categ == ? order by ctlindex", {cUser, cTempl, nPage, cDb, cCateg})
