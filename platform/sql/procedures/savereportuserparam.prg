// One value a user entered in a report's dialog page, kept for the next run: the key (user,
// template, page, database, category) and the control's index, name and value. A value stored
// before under the same key and control name is replaced.
FUNCTION SaveReportUserParam(cUser, cTempl, nPage, cDb, cCateg, nIndex, cName, cValue)
  SQLEXEC("delete from dlgvalue where usercode == ? and templ == ? and pageid == ? and dbguid == ? " + ;
    "and categ == ? and upper(ctlname) == upper(?)", {cUser, cTempl, nPage, cDb, cCateg, cName})
  SQLEXEC("insert into dlgvalue (usercode, templ, pageid, dbguid, categ, ctlindex, ctlname, ctlvalue) " + ;
    "values (?, ?, ?, ?, ?, ?, ?, ?)", {cUser, cTempl, nPage, cDb, cCateg, nIndex, cName, cValue})
RETURN 1
