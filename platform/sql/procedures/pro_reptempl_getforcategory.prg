// The templates of a mode: number, categories it is filed in (numbers joined by ","), an unused
// column, name, system flag, two remarks, the time of the last change, GUID.
FUNCTION pro_reptempl_getforcategory_PARAMS()
RETURN {{"NCATEGORY", 1, "N"}, {"NMODE", 1, "N"}}

FUNCTION pro_reptempl_getforcategory(nCategory, nMode)
RETURN SQLRESULT("select id, categs, kind, name, sysflag, author, remark, changed, guid from reptempl " + ;
  "where mode == ? order by name", {nMode})
