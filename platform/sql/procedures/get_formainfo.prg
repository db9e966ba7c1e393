// The form a template computes: x2 its code, x3 and x4 the period, x5 the OKUD code, x6 the
// variant code. 0 when the template names no form.
FUNCTION get_formainfo(cTempl, lConsole, cFormCode, dStart, dEnd, cOkud, cVariant)
  LOCAL a := SQLEXEC("select formcode, dstart, dend, okud, variant from formainfo where templ == ?", {cTempl})
  IF Len(a) == 0
    RETURN 0
  ENDIF
  cFormCode := AllTrim(a[1][1])
  dStart := a[1][2]
  dEnd := a[1][3]
  cOkud := AllTrim(a[1][4])
  cVariant := a[1][5]
RETURN 1
