// The text-export setting of one external view of a template: the head (template GUID text,
// database type), then the view's name, row text, column, array number and code part. A setting
// stored before for the same template and name is replaced.
FUNCTION SaveReportToVarExp(cTempl, cDbType, cName, cRow, nCol, cArray, cCode)
  IF cName == NIL
    RETURN 1
  ENDIF
  SQLEXEC("delete from expsetting where templ == ? and upper(name) == upper(?)", {cTempl, cName})
  SQLEXEC("insert into expsetting (templ, dbtype, name, rowtext, col, arraynum, code) values (?, ?, ?, ?, ?, ?, ?)", ;
    {cTempl, cDbType, cName, cRow, nCol, cArray, cCode})
RETURN 1
