// Script side of a report run that hands its data to the script, and of the data transfer: each
// call leaves a trace in the shared data under "TRACE".
FUNCTION Loaded()
RETURN 1

FUNCTION Trace(cText)
  LOCAL x := SharedDataGet("TRACE")
  SharedDataSet("TRACE", IIf(ValType(x) == "C", x, "") + cText + ";")
RETURN NIL

FUNCTION SetFoxReportExport()
RETURN .T.

FUNCTION ClearArrayForFoxDataSource()
  Trace("clear")
RETURN NIL

FUNCTION AddArrayForFoxDataSource(nId)
  Trace("add " + LTrim(Str(nId)))
RETURN NIL

FUNCTION TestOle()
  Trace("testole")
RETURN NIL

// Every argument with its type, in the order it arrived.
FUNCTION HBR_Upgrade(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12)
  LOCAL aArgs := {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12}, i, x
  FOR i := 1 TO Len(aArgs)
    x := aArgs[i]
    Trace(ValType(x) + ":" + IIf(ValType(x) == "N", LTrim(Str(x)), x))
  NEXT
RETURN 42

CLASS ZDAGOODS
  DATA aRows INIT {}
  DATA nPos INIT 0
  METHOD ParamDefs() INLINE {}
  METHOD FieldDefs(aArgs) INLINE {{"NAME", "C", 10, 0}}
  METHOD Open(aArgs) INLINE ::aRows := {{"nails"}, {"paint"}}, ::nPos := 0, .F.
  METHOD Refresh(aArgs) INLINE ::Open(aArgs)
  METHOD Move(nStep, nRecNo)
  METHOD Record() INLINE ::aRows[::nPos]
  METHOD RecNo() INLINE ::nPos
  METHOD Close() INLINE ::aRows := {}, .T.
  METHOD AddArrayForFoxDataSource() INLINE Trace("goods " + LTrim(Str(Len(::aRows))))
ENDCLASS

METHOD Move(nStep, nRecNo) CLASS ZDAGOODS
  DO CASE
  CASE nStep == 0
    ::nPos := 1
  CASE nStep == 2
    ::nPos := Len(::aRows)
  CASE nStep == 3
    ::nPos := nRecNo
  CASE nStep == 1
    IF ::nPos >= Len(::aRows)
      RETURN .T.
    ENDIF
    ::nPos++
  CASE nStep == -1
    IF ::nPos <= 1
      RETURN .T.
    ENDIF
    ::nPos--
  ENDCASE
RETURN .F.
