// One archived value of a computed form variant: the head (variant GUID text, prepared report
// bytes or nothing, database type, run mode, variant code, source file) and then a value (name,
// value, type letter; "A" for a serialised array). A value stored before under the same variant
// and name is replaced.
FUNCTION SaveReportToVar(cVariant, xBody, cDbType, nMode, cCode, cSource, cName, xValue, cType)
  LOCAL cText
  IF cName == NIL
    RETURN 1
  ENDIF
  cText := IIF(ValType(xValue) == "N", LTrim(Str(xValue, 20, 6)), xValue)
  SQLEXEC("delete from arcvalue where variant == ? and upper(name) == upper(?)", {cVariant, cName})
  SQLEXEC("insert into arcvalue (variant, name, vtype, value) values (?, ?, ?, ?)", {cVariant, cName, cType, cText})
RETURN 1
