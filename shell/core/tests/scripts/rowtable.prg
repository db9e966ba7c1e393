// A business object that keeps its rows in arrays and answers the protocol of the shell's
// datasets over script objects: fields, records as texts, a cursor with BOF and EOF, orders by
// a field, scopes, seeks, Locate over a condition text, an edit mode with Save and Cancel, memos.
// Records keep their numbers for life; a deleted record stays, marked "*", and is skipped.

STATIC s_nCurrMain := 2

FUNCTION Loaded()
RETURN 1

FUNCTION RowTableNew()
RETURN TRowTable():New()

FUNCTION ds_CURR_MAIN()
RETURN s_nCurrMain

// The plain functions a dataset without a script object reaches.
FUNCTION Filter(c)
RETURN c == "yes"

FUNCTION SetCurrMain(n)
  s_nCurrMain := n
RETURN n

CLASS TRowTable
  DATA aFields
  DATA aRows
  DATA aDel
  DATA aText
  DATA aView
  DATA aPos
  DATA aDefault
  DATA nPos
  DATA nRec
  DATA lBof
  DATA lEof
  DATA nOrder
  DATA lScoped
  DATA xTop
  DATA xBottom
  DATA lEditing
  DATA lChanged
  DATA aSaved
  DATA nNew
  DATA nEditType
  DATA cRefuse
  DATA nRefuseCode
  DATA nAppendAnswer
  DATA lCanEdit
  DATA cLog
  DATA lLog
  DATA cSortList
  DATA nRecSize
  DATA aOrdKey
  DATA lFound
  DATA cFilter
  DATA lRealFilter
  DATA nSaveFault

  METHOD New()
  METHOD AddField(cName, cType, nLen, nDec, cLabel)
  METHOD AddRow(aValues)
  METHOD AddRowOf(x1, x2, x3, x4, x5, x6, x7, x8)
  METHOD Fill(n)
  METHOD Value(nRec, cField)
  METHOD SetEditType(n)
  METHOD SetRefuse(cField, nCode)
  METHOD SetAppendAnswer(n)
  METHOD SetCanEdit(l)
  METHOD SetSaveFault(nRec)
  METHOD SetDefault(cField, xValue)
  METHOD SetLog(l)
  METHOD SetRecordText(nRec, cText)
  METHOD SetRecSize(n)
  METHOD TakeLog()
  METHOD Note(cText)
  METHOD FieldPos(cName)
  METHOD Text(nRec)
  METHOD Key(nRec)
  METHOD Before(a, b)
  METHOD InScope(nRec)
  METHOD Rebuild()
  METHOD CountBefore(nRec)
  METHOD Place(nAt)

  METHOD FieldList()
  METHOD RecSize()
  METHOD RecCount()
  METHOD RecNo()
  METHOD GoTop()
  METHOD GoBottom()
  METHOD Skip(n)
  METHOD Goto(n)
  METHOD EOF()
  METHOD BOF()
  METHOD GetRecord()
  METHOD GetBlobLength(cField)
  METHOD GetMemo(cField)
  METHOD ds_PutValue(cField, xValue)
  METHOD EditType()
  METHOD EditMode()
  METHOD Edit()
  METHOD AppendRecord()
  METHOD Cancel()
  METHOD Delete()
  METHOD ValidateRecordBeforeSave()
  METHOD _ds_Changed(lFlag)
  METHOD Save()
  METHOD Lock(n)
  METHOD Unlock(n)
  METHOD ds_Refresh()
  METHOD OrdNumber(cName)
  METHOD SetOrder(n)
  METHOD OrdName()
  METHOD OrderPosGet()
  METHOD OrderPosSet(nPos)
  METHOD ds_GetScope(n)
  METHOD Scope(xTop, xBottom, cOrder)
  METHOD Seek(xKey, lSoft)
  METHOD Locate(cExpr)
  METHOD obyFind(cField, cText)
  METHOD SortList()
  METHOD Filter(cText)
  METHOD MarkAll(lFlag)
  METHOD x_isMark(lFlag)
  METHOD MyCloseFilter(l1, l2)
  METHOD MySetFilter(cText, l1, l2, l3, l4, l5)
  METHOD ReCall()
  METHOD SetOrdKey(nOrder, cExpr)
  METHOD OrdKey(xOrder)
  METHOD SeekWithEvalExpr(cExpr, lSoft)
  METHOD Count()
  METHOD Deleted()
  METHOD FieldCount()
  METHOD Found()
  METHOD SetRealFilter(l)
  METHOD Passes(nRec)
  METHOD KeyText(k, cLike)
ENDCLASS

METHOD New() CLASS TRowTable
  ::aFields := {}
  ::aRows := {}
  ::aDel := {}
  ::aText := {}
  ::aView := {}
  ::aPos := {}
  ::aDefault := {}
  ::nPos := 1
  ::nRec := 1
  ::lBof := .T.
  ::lEof := .T.
  ::nOrder := 0
  ::lScoped := .F.
  ::lEditing := .F.
  ::lChanged := .F.
  ::nNew := 0
  ::nEditType := 1
  ::cRefuse := ""
  ::nRefuseCode := 0
  ::nAppendAnswer := 0
  ::lCanEdit := .T.
  ::cLog := ""
  ::lLog := .F.
  ::cSortList := ""
  ::nRecSize := 0
  ::aOrdKey := {}
  ::lFound := .F.
  ::cFilter := ""
  ::lRealFilter := .F.
  ::nSaveFault := 0
RETURN Self

// ---- building the object and looking into it (tests) ----

METHOD AddField(cName, cType, nLen, nDec, cLabel) CLASS TRowTable
  AAdd(::aFields, {cName, cType, nLen, nDec, IIF(cLabel == NIL, cName, cLabel)})
  AAdd(::aDefault, NIL)
RETURN Len(::aFields)

// A new record at the end with the values given (in field order).
METHOD AddRow(aValues) CLASS TRowTable
  LOCAL n
  AAdd(::aRows, aValues)
  AAdd(::aDel, .F.)
  n := Len(::aRows)
  AAdd(::aText, ::Text(n))
  AAdd(::aPos, 0)
  IF ::nOrder == 0 .AND. !::lScoped
    AAdd(::aView, n)
    ::aPos[n] := Len(::aView)
  ELSE
    ::Rebuild()
  ENDIF
  IF Len(::aView) == 1
    ::GoTop()
  ENDIF
RETURN n

METHOD AddRowOf(x1, x2, x3, x4, x5, x6, x7, x8) CLASS TRowTable
  LOCAL a := {x1, x2, x3, x4, x5, x6, x7, x8}
  ASize(a, Len(::aFields))
RETURN ::AddRow(a)

// n records of a code, a name, a sum and a date.
METHOD Fill(n) CLASS TRowTable
  LOCAL i
  FOR i := 1 TO n
    ::AddRow({i, "Name " + LTrim(Str(i)), i * 1.5, SToD("20240101") + Mod(i, 365)})
  NEXT
RETURN n

METHOD Value(nRec, cField) CLASS TRowTable
RETURN ::aRows[nRec][::FieldPos(cField)]

METHOD SetEditType(n) CLASS TRowTable
  ::nEditType := n
RETURN n

METHOD SetRefuse(cField, nCode) CLASS TRowTable
  ::cRefuse := Upper(cField)
  ::nRefuseCode := nCode
RETURN nCode

METHOD SetAppendAnswer(n) CLASS TRowTable
  ::nAppendAnswer := n
RETURN n

METHOD SetCanEdit(l) CLASS TRowTable
  ::lCanEdit := l
RETURN l

// The next Save moves the cursor to record nRec and then fails with a script error (it calls
// a method the object lacks), as a save whose own code breaks half-way.
METHOD SetSaveFault(nRec) CLASS TRowTable
  ::nSaveFault := nRec
RETURN nRec

METHOD SetDefault(cField, xValue) CLASS TRowTable
  ::aDefault[::FieldPos(cField)] := xValue
RETURN xValue

METHOD SetLog(l) CLASS TRowTable
  ::lLog := l
  ::cLog := ""
RETURN l

// A record text of the test's own, and a record size that need not fit it.
METHOD SetRecordText(nRec, cText) CLASS TRowTable
  ::aText[nRec] := cText
RETURN cText

METHOD SetRecSize(n) CLASS TRowTable
  ::nRecSize := n
RETURN n

METHOD TakeLog() CLASS TRowTable
  LOCAL c := ::cLog
  ::cLog := ""
RETURN c

METHOD Note(cText) CLASS TRowTable
  IF ::lLog
    ::cLog += cText + ";"
  ENDIF
RETURN NIL

// ---- helpers ----

METHOD FieldPos(cName) CLASS TRowTable
  LOCAL cUp := Upper(AllTrim(cName)), i
  FOR i := 1 TO Len(::aFields)
    IF Upper(::aFields[i][1]) == cUp
      RETURN i
    ENDIF
  NEXT
RETURN 0

// The record's text: each field's value after the character 1.
METHOD Text(nRec) CLASS TRowTable
  LOCAL c := "", i, f, v
  FOR i := 1 TO Len(::aFields)
    f := ::aFields[i]
    v := ::aRows[nRec][i]
    c += Chr(1)
    DO CASE
    CASE v == NIL
    CASE f[2] == "C"
      c += v
    CASE f[2] == "N"
      c += Str(v, f[3], f[4])
    CASE f[2] == "D"
      c += DToS(v)
    CASE f[2] == "L"
      c += IIF(v, "T", "F")
    CASE f[2] == "M"
      c += LTrim(Str(Len(v)))
    ENDCASE
  NEXT
RETURN c

METHOD Key(nRec) CLASS TRowTable
  IF ::nOrder == 0
    RETURN nRec
  ENDIF
RETURN ::aRows[nRec][::nOrder]

// Whether record a comes before record b in the current order.
METHOD Before(a, b) CLASS TRowTable
  LOCAL ka := ::Key(a), kb := ::Key(b)
  IF ka == NIL .OR. kb == NIL
    RETURN IIF(ka == NIL .AND. kb != NIL, .T., IIF(ka == NIL .AND. kb == NIL, a < b, .F.))
  ENDIF
  IF ka == kb
    RETURN a < b
  ENDIF
RETURN ka < kb

METHOD InScope(nRec) CLASS TRowTable
  LOCAL k
  IF !::lScoped
    RETURN .T.
  ENDIF
  k := ::Key(nRec)
  IF k == NIL
    RETURN .F.
  ENDIF
  IF ValType(k) != "C" .AND. (ValType(::xTop) == "C" .OR. ValType(::xBottom) == "C")
    k := ::KeyText(k, IIF(::xTop == NIL, ::xBottom, ::xTop))
  ENDIF
  IF ValType(k) == "C"
    RETURN (::xTop == NIL .OR. Left(PadR(k, Len(::xTop)), Len(::xTop)) >= ::xTop) .AND. ;
           (::xBottom == NIL .OR. Left(PadR(k, Len(::xBottom)), Len(::xBottom)) <= ::xBottom)
  ENDIF
RETURN (::xTop == NIL .OR. k >= ::xTop) .AND. (::xBottom == NIL .OR. k <= ::xBottom)

// The records shown, in order, inside the scope; the cursor stays on its record.
METHOD Rebuild() CLASS TRowTable
  LOCAL i, j, nRec
  ::aView := {}
  FOR i := 1 TO Len(::aRows)
    ::aPos[i] := 0
    IF !::aDel[i] .AND. i != ::nNew .AND. ::InScope(i) .AND. ::Passes(i)
      AAdd(::aView, i)
    ENDIF
  NEXT
  IF ::nOrder != 0
    // insertion sort: the tables of the tests are small
    FOR i := 2 TO Len(::aView)
      nRec := ::aView[i]
      j := i - 1
      DO WHILE j >= 1 .AND. ::Before(nRec, ::aView[j])
        ::aView[j + 1] := ::aView[j]
        j := j - 1
      ENDDO
      ::aView[j + 1] := nRec
    NEXT
  ENDIF
  FOR i := 1 TO Len(::aView)
    ::aPos[::aView[i]] := i
  NEXT
  IF ::nRec >= 1 .AND. ::nRec <= Len(::aRows) .AND. ::aPos[::nRec] > 0
    ::nPos := ::aPos[::nRec]
  ELSEIF Empty(::aView)
    ::lEof := .T.
    ::nPos := 1
    ::nRec := Len(::aRows) + 1
  ELSE
    ::nPos := 0
  ENDIF
RETURN NIL

// How many shown records come before record n (which need not be shown).
METHOD CountBefore(nRec) CLASS TRowTable
  LOCAL i, n := 0
  FOR i := 1 TO Len(::aView)
    IF ::Before(::aView[i], nRec)
      n := n + 1
    ENDIF
  NEXT
RETURN n

METHOD Place(nAt) CLASS TRowTable
  LOCAL nLen := Len(::aView)
  ::lBof := .F.
  ::lEof := .F.
  IF nAt < 1
    ::lBof := .T.
    nAt := 1
  ENDIF
  IF nAt > nLen
    ::lEof := .T.
    ::nPos := nLen + 1
    ::nRec := Len(::aRows) + 1
    RETURN NIL
  ENDIF
  ::nPos := nAt
  ::nRec := ::aView[nAt]
RETURN NIL

// ---- the protocol ----

METHOD FieldList() CLASS TRowTable
  LOCAL c := "", i, f, cCode
  FOR i := 1 TO Len(::aFields)
    f := ::aFields[i]
    cCode := IIF(f[2] == "C", "1", IIF(f[2] == "L", "5", IIF(f[2] == "N", "6", IIF(f[2] == "D", "9", ;
             IIF(f[2] == "M", "16", IIF(f[2] == "Z", "100", "0"))))))
    c += IIF(i > 1, ";", "") + f[1] + ";" + cCode + ";" + LTrim(Str(f[3])) + ";" + LTrim(Str(f[4])) + ";x;" + f[5]
  NEXT
RETURN c

METHOD RecSize() CLASS TRowTable
  LOCAL n := 1, i
  IF ::nRecSize > 0
    RETURN ::nRecSize
  ENDIF
  FOR i := 1 TO Len(::aFields)
    n += IIF(::aFields[i][2] == "M", 4, ::aFields[i][3])
  NEXT
RETURN n

METHOD RecCount() CLASS TRowTable
RETURN Len(::aView)

METHOD RecNo() CLASS TRowTable
RETURN ::nRec

METHOD GoTop() CLASS TRowTable
  ::Note("GoTop")
  ::Place(1)
  ::lBof := Empty(::aView)
RETURN NIL

METHOD GoBottom() CLASS TRowTable
  ::Note("GoBottom")
  ::Place(Len(::aView))
  ::lBof := Empty(::aView)
RETURN NIL

METHOD Skip(n) CLASS TRowTable
  LOCAL nLen := Len(::aView), nAt
  IF n == 0
    RETURN NIL
  ENDIF
  IF ::nPos >= 1 .AND. ::nPos <= nLen .AND. ::aView[::nPos] == ::nRec
    nAt := ::nPos + n
  ELSEIF ::lEof
    nAt := IIF(n < 0, nLen + 1 + n, nLen + 1)
  ELSE
    nAt := ::CountBefore(::nRec) + IIF(n > 0, n, n + 1)
  ENDIF
  ::Place(nAt)
  IF nLen == 0
    ::lBof := .T.
  ENDIF
RETURN NIL

METHOD Goto(n) CLASS TRowTable
  ::Note("Goto " + LTrim(Str(n)))
  ::lBof := .F.
  IF n >= 1 .AND. n <= Len(::aRows)
    ::nRec := n
    ::nPos := ::aPos[n]
    ::lEof := .F.
  ELSE
    ::Place(Len(::aView) + 1)
  ENDIF
RETURN ::nRec

METHOD EOF() CLASS TRowTable
RETURN ::lEof

METHOD BOF() CLASS TRowTable
RETURN ::lBof

METHOD GetRecord() CLASS TRowTable
  IF ::lEof .OR. ::nRec < 1 .OR. ::nRec > Len(::aRows)
    RETURN 0
  ENDIF
RETURN IIF(::aDel[::nRec], "*", " ") + ::aText[::nRec]

METHOD GetBlobLength(cField) CLASS TRowTable
  ::Note("GetBlobLength " + cField)
RETURN Len(::aRows[::nRec][::FieldPos(cField)])

METHOD GetMemo(cField) CLASS TRowTable
  ::Note("GetMemo " + cField)
RETURN ::aRows[::nRec][::FieldPos(cField)]

// 0 stored, 1021 too large, anything else refused.
METHOD ds_PutValue(cField, xValue) CLASS TRowTable
  LOCAL nF := ::FieldPos(cField), f
  ::Note("ds_PutValue " + cField)
  IF nF == 0 .OR. ::lEof .OR. ::nRec > Len(::aRows)
    RETURN 5
  ENDIF
  IF Upper(cField) == ::cRefuse
    RETURN ::nRefuseCode
  ENDIF
  f := ::aFields[nF]
  IF f[2] == "C" .AND. Len(xValue) > f[3]
    RETURN 1021
  ENDIF
  IF f[2] == "D" .AND. ValType(xValue) == "N"
    RETURN 6
  ENDIF
  ::aRows[::nRec][nF] := xValue
  ::aText[::nRec] := ::Text(::nRec)
  ::lChanged := .T.
RETURN 0

METHOD EditType() CLASS TRowTable
RETURN ::nEditType

METHOD EditMode() CLASS TRowTable
RETURN IIF(::lEditing, 1, 0)

METHOD Edit() CLASS TRowTable
  ::Note("Edit")
  IF !::lCanEdit .OR. ::lEof
    RETURN .F.
  ENDIF
  ::aSaved := AClone(::aRows[::nRec])
  ::lEditing := .T.
  ::lChanged := .T.
RETURN .T.

METHOD AppendRecord() CLASS TRowTable
  LOCAL aRow := {}, i, f, v
  ::Note("AppendRecord")
  IF ::nAppendAnswer < 0
    RETURN ::nAppendAnswer
  ENDIF
  FOR i := 1 TO Len(::aFields)
    f := ::aFields[i]
    v := ::aDefault[i]
    IF v == NIL .AND. (f[2] == "C" .OR. f[2] == "M")
      v := ""
    ENDIF
    AAdd(aRow, v)
  NEXT
  // An object that edits in place (EditType 1) keeps the record apart until Save; any other
  // has it at once, as a table appends a blank record.
  IF ::nEditType != 1
    ::AddRow(aRow)
    ::Goto(Len(::aRows))
    RETURN Len(::aRows)
  ENDIF
  AAdd(::aRows, aRow)
  AAdd(::aDel, .F.)
  AAdd(::aPos, 0)
  ::nNew := Len(::aRows)
  AAdd(::aText, ::Text(::nNew))
  ::nRec := ::nNew
  ::nPos := 0
  ::lEof := .F.
  ::lBof := .F.
  ::lEditing := .T.
  ::lChanged := .F.
RETURN ::nNew

METHOD Cancel() CLASS TRowTable
  ::Note("Cancel")
  IF ::nNew > 0
    ::aDel[::nNew] := .T.
    ::nNew := 0
  ELSEIF ::aSaved != NIL
    ::aRows[::nRec] := ::aSaved
    ::aText[::nRec] := ::Text(::nRec)
  ENDIF
  ::aSaved := NIL
  ::lEditing := .F.
RETURN .T.

METHOD Delete() CLASS TRowTable
  LOCAL nAt, i
  ::Note("Delete")
  IF ::lEof .OR. ::nRec < 1 .OR. ::nRec > Len(::aRows) .OR. ::aDel[::nRec]
    RETURN 0
  ENDIF
  ::aDel[::nRec] := .T.
  IF ::nRec == ::nNew
    ::nNew := 0
  ENDIF
  nAt := ::aPos[::nRec]
  IF nAt > 0
    ADel(::aView, nAt)
    ASize(::aView, Len(::aView) - 1)
    FOR i := nAt TO Len(::aView)
      ::aPos[::aView[i]] := i
    NEXT
    ::aPos[::nRec] := 0
  ENDIF
  ::nPos := 0
  ::lEditing := .F.
RETURN 1

METHOD ValidateRecordBeforeSave() CLASS TRowTable
  ::Note("ValidateRecordBeforeSave")
RETURN .T.

METHOD _ds_Changed(lFlag) CLASS TRowTable
  IF lFlag != NIL
    ::lChanged := lFlag
    RETURN .T.
  ENDIF
RETURN IIF(::lChanged, 1, 0)

METHOD Save() CLASS TRowTable
  LOCAL nRec := ::nRec
  ::Note("Save")
  IF ::nSaveFault > 0
    ::Goto(::nSaveFault)
    ::nSaveFault := 0
    ::SaveHookTheObjectLacks()
  ENDIF
  IF ::nNew > 0
    ::nNew := 0
    IF ::nOrder == 0 .AND. !::lScoped
      AAdd(::aView, nRec)
      ::aPos[nRec] := Len(::aView)
      ::nPos := Len(::aView)
    ELSE
      ::Rebuild()
    ENDIF
  ELSEIF ::nOrder != 0 .OR. ::lScoped
    ::Rebuild()
  ENDIF
  ::aSaved := NIL
  ::lEditing := .F.
RETURN .T.

METHOD Lock(n) CLASS TRowTable
  ::Note("Lock " + LTrim(Str(n)))
RETURN ::lCanEdit

METHOD Unlock(n) CLASS TRowTable
  ::Note("Unlock " + LTrim(Str(n)))
RETURN .T.

METHOD ds_Refresh() CLASS TRowTable
  ::Note("ds_Refresh")
RETURN NIL

METHOD OrdNumber(cName) CLASS TRowTable
  IF cName == NIL
    RETURN ::nOrder
  ENDIF
RETURN IIF(Empty(cName), 0, ::FieldPos(cName))

METHOD SetOrder(n) CLASS TRowTable
  ::Note("SetOrder " + LTrim(Str(n)))
  ::nOrder := n
  ::Rebuild()
RETURN .T.

METHOD OrdName() CLASS TRowTable
RETURN IIF(::nOrder == 0, "", Upper(::aFields[::nOrder][1]))

// The relative position: the dataset takes its whole part of position x count.
METHOD OrderPosGet() CLASS TRowTable
  IF Empty(::aView) .OR. ::nPos < 1
    RETURN 0
  ENDIF
RETURN (::nPos + 0.5) / Len(::aView)

METHOD OrderPosSet(nPos) CLASS TRowTable
  ::Place(Max(1, Round(nPos * Len(::aView), 0)))
RETURN ::nRec

METHOD ds_GetScope(n) CLASS TRowTable
RETURN IIF(::lScoped, "scope", "")

METHOD Scope(xTop, xBottom, cOrder) CLASS TRowTable
  ::Note("Scope")
  IF cOrder != NIL
    ::nOrder := ::FieldPos(cOrder)
  ENDIF
  ::lScoped := !(xTop == NIL .AND. xBottom == NIL)
  ::xTop := xTop
  ::xBottom := xBottom
  ::Rebuild()
RETURN .T.

METHOD Seek(xKey, lSoft) CLASS TRowTable
  LOCAL i, k
  ::Note("Seek")
  ::lFound := .F.
  FOR i := 1 TO Len(::aView)
    k := ::Key(::aView[i])
    // A key given as text meets the order's values as the table writes them.
    IF ValType(xKey) == "C" .AND. ValType(k) != "C"
      k := ::KeyText(k, xKey)
    ENDIF
    IF ValType(k) == "C" .AND. ValType(xKey) == "C"
      k := Left(k, Len(xKey))
    ENDIF
    IF k != NIL .AND. k >= xKey
      IF k == xKey .OR. lSoft
        ::Place(i)
        ::lFound := k == xKey
        RETURN k == xKey
      ENDIF
      EXIT
    ENDIF
  NEXT
  ::Place(Len(::aView) + 1)
RETURN .F.

// A condition over the fields: " AND " joins, "X IS NULL" asks for no value.
METHOD Locate(cExpr) CLASS TRowTable
  LOCAL cCond := StrTran(StrTran(cExpr, " AND ", " .AND. "), " IS NULL", " == NIL")
  LOCAL aNames := {}, bCond, i, j, aRow
  ::Note("Locate " + cExpr)
  FOR i := 1 TO Len(::aFields)
    AAdd(aNames, Upper(::aFields[i][1]))
  NEXT
  __mvPrivate(aNames)
  bCond := &("{|| " + cCond + "}")
  FOR i := 1 TO Len(::aView)
    aRow := ::aRows[::aView[i]]
    FOR j := 1 TO Len(aNames)
      __mvPut(aNames[j], aRow[j])
    NEXT
    IF Eval(bCond)
      ::Place(i)
      RETURN .T.
    ENDIF
  NEXT
RETURN .F.

METHOD obyFind(cField, cText) CLASS TRowTable
  LOCAL nF := ::FieldPos(cField), i
  ::Note("obyFind " + cField + " " + cText)
  FOR i := 1 TO Len(::aView)
    IF Upper(Left(::aRows[::aView[i]][nF], Len(cText))) == Upper(cText)
      ::Place(i)
      RETURN 1
    ENDIF
  NEXT
  ::Place(Len(::aView) + 1)
RETURN 0

METHOD SortList() CLASS TRowTable
RETURN "NAME;CODE"

METHOD Filter(cText) CLASS TRowTable
  ::Note("Filter " + cText)
  IF ::lRealFilter
    ::cFilter := cText
    ::Rebuild()
  ENDIF
RETURN .T.

// Filter keeps the records its condition holds for (without it the method only logs the call).
METHOD SetRealFilter(l) CLASS TRowTable
  ::lRealFilter := l
RETURN NIL

METHOD Passes(nRec) CLASS TRowTable
  LOCAL aNames := {}, i
  IF Empty(::cFilter)
    RETURN .T.
  ENDIF
  FOR i := 1 TO Len(::aFields)
    AAdd(aNames, Upper(::aFields[i][1]))
  NEXT
  __mvPrivate(aNames)
  FOR i := 1 TO Len(aNames)
    __mvPut(aNames[i], ::aRows[nRec][i])
  NEXT
RETURN Eval(&("{|| " + ::cFilter + "}"))

METHOD MarkAll(lFlag) CLASS TRowTable
  ::Note("MarkAll " + IIF(lFlag, "T", "F"))
RETURN .T.

METHOD x_isMark(lFlag) CLASS TRowTable
  ::Note("x_isMark")
RETURN .F.

METHOD MyCloseFilter(l1, l2) CLASS TRowTable
  ::Note("MyCloseFilter")
RETURN .T.

METHOD MySetFilter(cText, l1, l2, l3, l4, l5) CLASS TRowTable
  ::Note("MySetFilter " + cText)
RETURN .T.

METHOD ReCall() CLASS TRowTable
  ::Note("ReCall")
RETURN .F.

// The key expression of an order (by number, 0 or NIL: the current one; or by name, "": the
// current one): the text SetOrdKey gave it, else the order's field name.
METHOD SetOrdKey(nOrder, cExpr) CLASS TRowTable
  DO WHILE Len(::aOrdKey) < nOrder
    AAdd(::aOrdKey, NIL)
  ENDDO
  ::aOrdKey[nOrder] := cExpr
RETURN NIL

METHOD OrdKey(xOrder) CLASS TRowTable
  LOCAL n := ::nOrder
  ::Note("OrdKey " + IIF(ValType(xOrder) == "C", xOrder, IIF(xOrder == NIL, "NIL", LTrim(Str(xOrder)))))
  IF ValType(xOrder) == "C" .AND. !Empty(xOrder)
    n := ::FieldPos(xOrder)
  ELSEIF ValType(xOrder) == "N" .AND. xOrder > 0
    n := xOrder
  ENDIF
  IF n < 1 .OR. n > Len(::aFields)
    RETURN ""
  ENDIF
  IF n <= Len(::aOrdKey) .AND. ::aOrdKey[n] != NIL
    RETURN ::aOrdKey[n]
  ENDIF
RETURN Upper(::aFields[n][1])

// The expression's value is the key.
METHOD SeekWithEvalExpr(cExpr, lSoft) CLASS TRowTable
  ::Note("SeekWithEvalExpr " + cExpr)
RETURN ::Seek(&(cExpr), lSoft)

METHOD Count() CLASS TRowTable
RETURN Len(::aRows)

METHOD Deleted() CLASS TRowTable
  IF ::lEof .OR. ::nRec < 1 .OR. ::nRec > Len(::aRows)
    RETURN .F.
  ENDIF
RETURN ::aDel[::nRec]

METHOD FieldCount() CLASS TRowTable
RETURN Len(::aFields)

METHOD Found() CLASS TRowTable
RETURN ::lFound

// A key of the order as text, as long as the text it meets.
METHOD KeyText(k, cLike) CLASS TRowTable
  DO CASE
  CASE ValType(k) == "N"
    RETURN Str(k, Len(cLike), IIF(::nOrder > 0, ::aFields[::nOrder][4], 0))
  CASE ValType(k) == "D"
    RETURN DToS(k)
  CASE ValType(k) == "L"
    RETURN IIF(k, "T", "F")
  ENDCASE
RETURN ""
