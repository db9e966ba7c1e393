// Script side of the menu tests: a popup's script object, whose Exec the items' clicks call.
FUNCTION Loaded()
RETURN 1

FUNCTION NewMenuScript()
RETURN TMenuScript():New()

CLASS TMenuScript
  METHOD Exec(n) INLINE SharedDataSet("MENUEXEC", SharedDataGet("MENUEXEC") + LTrim(Str(n)) + ";")
ENDCLASS
