// A table of the enterprise as the shell's datasets over script objects see it: TDbfTable opens a
// DBF file in a work area of its own and answers the dataset protocol (fields, record texts, a
// cursor, orders, scopes, seeks, filters, marks and an edit cycle). An edit keeps its values in a
// buffer under a record lock until Save writes them; Cancel drops them and the file never saw them.
// What the user sees is the records that are not deleted and meet the filter and the scope.

#define FLD_NAME  1
#define FLD_TYPE  2
#define FLD_LEN   3
#define FLD_DEC   4
#define FLD_LABEL 5
#define FLD_POS   6

STATIC s_nAreas := 0

CLASS TDbfTable
  DATA cFile
  DATA cAlias
  DATA nArea
  DATA aFields
  DATA cFilter
  DATA bFilter
  DATA xTop
  DATA xBottom
  DATA bKey
  DATA nCount
  DATA aBuf
  DATA lNew
  DATA nNewRec
  DATA lChanged
  DATA lReadOnly
  DATA aMarks
  DATA cError
  DATA nHeld
  DATA aBefore
  DATA cUnique

  METHOD New(cFile, cAlias, aColumns, cOrder)
  METHOD Opened()
  METHOD Close()
  METHOD Sel()
  METHOD FieldPos(cName)
  METHOD ValueText(nField, xValue)
  METHOD Current(nField)
  METHOD SetView()
  METHOD Visible()
  METHOD Stale()
  METHOD Value(cName)
  METHOD SetReadOnly(l)
  METHOD FilterBlock(bCond)
  METHOD ValueFilter(cField, nRec)
  METHOD RestoreFilter()
  METHOD Hold()
  METHOD Release()
  METHOD PutNow(cName, xValue)
  METHOD Free(nRec)
  METHOD Fits(nField, xValue, lSay)
  METHOD Taken(nField, xKey, nOwn)
  METHOD KeyRefused(nField, lTaken)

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
  METHOD FindText(n, cType)
  METHOD SortList()
  METHOD OrdKey(xOrder)
  METHOD SeekWithEvalExpr(cExpr, lSoft)
  METHOD Filter(cText)
  METHOD MarkAll(lFlag)
  METHOD x_isMark(lFlag)
  METHOD MyCloseFilter(l1, l2)
  METHOD MySetFilter(cText, l1, l2, l3, l4, l5)
  METHOD ReCall()
ENDCLASS

// cFile: the table's path; cAlias: NIL for one of its own; aColumns: {{field, caption}, ...} to show (all fields when NIL);
// cOrder: the tag to start in (natural order when NIL).
METHOD New(cFile, cAlias, aColumns, cOrder) CLASS TDbfTable
  LOCAL aStruct, i, n, nPos := 1
  ::cFile := cFile
  ::cAlias := cAlias
  ::nArea := 0
  ::aFields := {}
  ::cFilter := ""
  ::bFilter := NIL
  ::bKey := NIL
  ::nCount := -1
  ::aBuf := NIL
  ::lNew := .F.
  ::nNewRec := 0
  ::lChanged := .F.
  ::lReadOnly := .F.
  ::aMarks := {}
  ::cError := ""
  ::nHeld := 0
  ::aBefore := NIL
  ::cUnique := NIL
  IF cAlias == NIL
    // Each object has an area of its own: two lists of one table may be open at once.
    cAlias := "DBT" + LTrim(Str(++s_nAreas))
  ENDIF
  DBUSEAREA(.T., NIL, cFile, cAlias, .T., .F.)
  IF NETERR() .OR. !Used()
    ::cError := cFile
    RETURN Self
  ENDIF
  ::nArea := Select()
  aStruct := DBSTRUCT()
  IF aColumns == NIL
    aColumns := {}
    FOR i := 1 TO Len(aStruct)
      AAdd(aColumns, {aStruct[i][1], aStruct[i][1]})
    NEXT
  ENDIF
  FOR i := 1 TO Len(aColumns)
    IF Len(aColumns[i]) >= 5
      // A column computed by a block over the record: {name, caption, block, type, width}.
      AAdd(::aFields, {Upper(aColumns[i][1]), aColumns[i][4], aColumns[i][5], 0, aColumns[i][2], 0, aColumns[i][3]})
      LOOP
    ENDIF
    n := FIELDPOS(aColumns[i][1])
    IF n > 0
      AAdd(::aFields, {Upper(aStruct[n][1]), aStruct[n][2], aStruct[n][3], aStruct[n][4], aColumns[i][2], n})
    ENDIF
  NEXT
  IF cOrder != NIL
    ORDSETFOCUS(cOrder)
  ENDIF
  ::SetView()
  DBGOTOP()
RETURN Self

METHOD Opened() CLASS TDbfTable
RETURN ::nArea > 0

METHOD Close() CLASS TDbfTable
  IF ::nArea > 0
    ::Sel()
    DBUNLOCK()
    DBCLOSEAREA()
    ::nArea := 0
  ENDIF
RETURN NIL

METHOD Sel() CLASS TDbfTable
  DBSELECTAREA(::nArea)
RETURN ::nArea

METHOD SetReadOnly(l) CLASS TDbfTable
  ::lReadOnly := l
RETURN l

// A condition as a code block (NIL: none): values the user typed stay values, never code.
METHOD FilterBlock(bCond) CLASS TDbfTable
  ::aBefore := NIL
  ::cFilter := ""
  ::bFilter := bCond
  ::SetView()
  DBGOTOP()
RETURN .T.

// The grid's filter by the current value: keeps, of the records shown, those whose field holds
// the value it has in record nRec; .F. (nothing changes) for a computed column, an edit under way
// or no such record. RestoreFilter brings back what was shown before the first of them.
METHOD ValueFilter(cField, nRec) CLASS TDbfTable
  LOCAL n := ::FieldPos(cField), nPos, x, bOld := ::bFilter
  IF n == 0 .OR. ::aFields[n][FLD_POS] == 0 .OR. ::aBuf != NIL .OR. Empty(nRec)
    RETURN .F.
  ENDIF
  ::Sel()
  DBGOTO(nRec)
  IF EOF()
    RETURN .F.
  ENDIF
  nPos := ::aFields[n][FLD_POS]
  x := FIELDGET(nPos)
  IF ::aBefore == NIL
    ::aBefore := {::cFilter, ::bFilter}
  ENDIF
  ::cFilter := ""
  ::bFilter := IIF(bOld == NIL, {|| FIELDGET(nPos) == x}, {|| Eval(bOld) .AND. FIELDGET(nPos) == x})
  ::SetView()
  DBGOTOP()
RETURN .T.

METHOD RestoreFilter() CLASS TDbfTable
  IF ::aBefore == NIL
    RETURN .F.
  ENDIF
  ::cFilter := ::aBefore[1]
  ::bFilter := ::aBefore[2]
  ::aBefore := NIL
  ::SetView()
  DBGOTOP()
RETURN .T.

METHOD FieldPos(cName) CLASS TDbfTable
  LOCAL cUp := Upper(AllTrim(cName)), i
  FOR i := 1 TO Len(::aFields)
    IF ::aFields[i][FLD_NAME] == cUp
      RETURN i
    ENDIF
  NEXT
RETURN 0

// A field's value in the record text the dataset reads.
METHOD ValueText(nField, xValue) CLASS TDbfTable
  LOCAL f := ::aFields[nField]
  DO CASE
  CASE xValue == NIL
    RETURN ""
  CASE f[FLD_TYPE] == "C"
    RETURN PadR(xValue, f[FLD_LEN])
  CASE f[FLD_TYPE] == "N"
    RETURN Str(xValue, f[FLD_LEN], f[FLD_DEC])
  CASE f[FLD_TYPE] == "D"
    RETURN DToS(xValue)
  CASE f[FLD_TYPE] == "L"
    RETURN IIF(xValue, "T", "F")
  CASE f[FLD_TYPE] == "M"
    RETURN LTrim(Str(Len(xValue)))
  ENDCASE
RETURN ""

// The value the user sees: the edit buffer's while editing, else the file's; a computed column's
// block sees the record.
METHOD Current(nField) CLASS TDbfTable
  LOCAL x
  IF ::aFields[nField][FLD_POS] == 0
    // The block may open other tables: this area is the current one again afterwards.
    x := IIF(::lNew, NIL, Eval(::aFields[nField][7]))
    ::Sel()
    RETURN x
  ENDIF
  IF ::aBuf != NIL
    RETURN ::aBuf[nField]
  ENDIF
RETURN FIELDGET(::aFields[nField][FLD_POS])

METHOD Value(cName) CLASS TDbfTable
  LOCAL n := ::FieldPos(cName)
  ::Sel()
RETURN IIF(n == 0, NIL, ::Current(n))

// The records shown: not deleted, meeting the filter and inside the scope of the current order.
METHOD SetView() CLASS TDbfTable
  LOCAL cKey
  ::Sel()
  cKey := ORDKEY()
  ::bKey := IIF(Empty(cKey), NIL, &("{|| " + cKey + "}"))
  DBSETFILTER({|| Self:Visible()}, "")
  ::Stale()
RETURN NIL

METHOD Visible() CLASS TDbfTable
  LOCAL k
  IF DELETED()
    RETURN .F.
  ENDIF
  IF ::bFilter != NIL .AND. !Eval(::bFilter)
    RETURN .F.
  ENDIF
  IF (::xTop != NIL .OR. ::xBottom != NIL) .AND. ::bKey != NIL
    k := Eval(::bKey)
    IF ValType(k) == "C"
      IF ::xTop != NIL .AND. Left(k, Len(::xTop)) < ::xTop
        RETURN .F.
      ENDIF
      IF ::xBottom != NIL .AND. Left(k, Len(::xBottom)) > ::xBottom
        RETURN .F.
      ENDIF
    ELSE
      IF (::xTop != NIL .AND. k < ::xTop) .OR. (::xBottom != NIL .AND. k > ::xBottom)
        RETURN .F.
      ENDIF
    ENDIF
  ENDIF
RETURN .T.

METHOD Stale() CLASS TDbfTable
  ::nCount := -1
RETURN NIL

// ---- the protocol ----

METHOD FieldList() CLASS TDbfTable
  LOCAL c := "", i, f, cCode
  FOR i := 1 TO Len(::aFields)
    f := ::aFields[i]
    cCode := IIF(f[FLD_TYPE] == "C", "1", IIF(f[FLD_TYPE] == "L", "5", IIF(f[FLD_TYPE] == "N", "6", ;
             IIF(f[FLD_TYPE] == "D", "9", IIF(f[FLD_TYPE] == "M", "16", "0")))))
    c += IIF(i > 1, ";", "") + f[FLD_NAME] + ";" + cCode + ";" + LTrim(Str(f[FLD_LEN])) + ";" + ;
         LTrim(Str(f[FLD_DEC])) + ";x;" + f[FLD_LABEL]
  NEXT
RETURN c

METHOD RecSize() CLASS TDbfTable
  LOCAL n := 1, i
  FOR i := 1 TO Len(::aFields)
    n += IIF(::aFields[i][FLD_TYPE] == "M", 4, ::aFields[i][FLD_LEN])
  NEXT
RETURN n

// The records shown, counted once until something changes them.
METHOD RecCount() CLASS TDbfTable
  LOCAL nRec, n := 0
  IF ::nCount < 0
    ::Sel()
    nRec := RECNO()
    DBGOTOP()
    DO WHILE !EOF()
      n++
      DBSKIP(1)
    ENDDO
    DBGOTO(nRec)
    ::nCount := n
  ENDIF
RETURN ::nCount

METHOD RecNo() CLASS TDbfTable
  IF ::lNew
    RETURN ::nNewRec
  ENDIF
  ::Sel()
RETURN RECNO()

METHOD GoTop() CLASS TDbfTable
  ::Sel()
  DBGOTOP()
RETURN NIL

METHOD GoBottom() CLASS TDbfTable
  ::Sel()
  DBGOBOTTOM()
RETURN NIL

METHOD Skip(n) CLASS TDbfTable
  ::Sel()
  IF n != NIL .AND. n != 0
    DBSKIP(n)
  ENDIF
RETURN NIL

METHOD Goto(n) CLASS TDbfTable
  ::Sel()
  IF ::lNew .AND. n == ::nNewRec
    RETURN n
  ENDIF
  DBGOTO(n)
RETURN RECNO()

METHOD EOF() CLASS TDbfTable
  IF ::lNew
    RETURN .F.
  ENDIF
  ::Sel()
RETURN EOF()

METHOD BOF() CLASS TDbfTable
  IF ::lNew
    RETURN .F.
  ENDIF
  ::Sel()
RETURN BOF()

METHOD GetRecord() CLASS TDbfTable
  LOCAL c, i
  ::Sel()
  IF !::lNew .AND. EOF()
    RETURN 0
  ENDIF
  c := IIF(!::lNew .AND. DELETED(), "*", " ")
  FOR i := 1 TO Len(::aFields)
    c += Chr(1) + ::ValueText(i, ::Current(i))
  NEXT
RETURN c

METHOD GetBlobLength(cField) CLASS TDbfTable
  LOCAL n := ::FieldPos(cField)
  ::Sel()
RETURN IIF(n == 0, 0, Len(::Current(n)))

METHOD GetMemo(cField) CLASS TDbfTable
  LOCAL n := ::FieldPos(cField)
  ::Sel()
RETURN IIF(n == 0, "", ::Current(n))

// 0 taken into the edit buffer, 1021 too long for the field, 5 no such field or no edit.
METHOD ds_PutValue(cField, xValue) CLASS TDbfTable
  LOCAL n := ::FieldPos(cField), f
  IF n == 0 .OR. ::aBuf == NIL
    RETURN 5
  ENDIF
  IF ::aFields[n][FLD_POS] == 0
    // A computed column takes back only what it shows (a new record's defaults come back from
    // the dataset); anything else typed into it is refused.
    RETURN IIF(ValType(xValue) == "C" .AND. RTrim(xValue) == RTrim(::ValueText(n, ::Current(n))), 0, 5)
  ENDIF
  f := ::aFields[n]
  DO CASE
  CASE f[FLD_TYPE] == "C"
    IF ValType(xValue) != "C"
      RETURN 6
    ENDIF
    IF Len(RTrim(xValue)) > f[FLD_LEN]
      RETURN 1021
    ENDIF
  CASE f[FLD_TYPE] == "N"
    IF ValType(xValue) != "N"
      RETURN 6
    ENDIF
    IF !::Fits(n, xValue)
      RETURN 1021
    ENDIF
  CASE f[FLD_TYPE] == "D" .AND. ValType(xValue) != "D"
    RETURN 6
  CASE f[FLD_TYPE] == "L" .AND. ValType(xValue) != "L"
    RETURN 6
  ENDCASE
  ::aBuf[n] := xValue
  ::lChanged := .T.
RETURN 0

// Edits keep their values apart until Save.
METHOD EditType() CLASS TDbfTable
RETURN 1

METHOD EditMode() CLASS TDbfTable
RETURN IIF(::aBuf != NIL, 1, 0)

// The record is locked for the edit; one another workstation holds is refused with a message.
METHOD Edit() CLASS TDbfTable
  LOCAL i
  ::Sel()
  IF ::lReadOnly .OR. EOF()
    RETURN .F.
  ENDIF
  IF ::aBuf != NIL
    RETURN .T.
  ENDIF
  IF RECNO() != ::nHeld .AND. !DBRLOCK(RECNO())
    WARNINGMSG("«апись редактируетс€ другим пользователем.")
    RETURN .F.
  ENDIF
  // The lock read the record again: another workstation may have deleted it since it was shown.
  IF DELETED()
    ::Free(RECNO())
    ::Stale()
    WARNINGMSG("«апись удалена другим пользователем.")
    RETURN .F.
  ENDIF
  ::aBuf := Array(Len(::aFields))
  FOR i := 1 TO Len(::aFields)
    IF ::aFields[i][FLD_POS] > 0
      ::aBuf[i] := FIELDGET(::aFields[i][FLD_POS])
    ENDIF
  NEXT
  ::lChanged := .F.
RETURN .T.

// A new record lives in the edit buffer, numbered past the end, until Save appends it.
METHOD AppendRecord() CLASS TDbfTable
  LOCAL i, f
  ::Sel()
  IF ::lReadOnly
    RETURN -1
  ENDIF
  ::aBuf := Array(Len(::aFields))
  FOR i := 1 TO Len(::aFields)
    f := ::aFields[i]
    ::aBuf[i] := IIF(f[FLD_TYPE] == "C" .OR. f[FLD_TYPE] == "M", "", IIF(f[FLD_TYPE] == "N", 0, ;
                 IIF(f[FLD_TYPE] == "L", .F., CToD(""))))
  NEXT
  ::lNew := .T.
  ::nNewRec := LASTREC() + 1
  ::lChanged := .F.
RETURN ::nNewRec

METHOD Cancel() CLASS TDbfTable
  ::Sel()
  IF ::aBuf != NIL .AND. !::lNew
    ::Free(RECNO())
  ENDIF
  ::aBuf := NIL
  ::lNew := .F.
  ::lChanged := .F.
RETURN .T.

// Marks the record deleted for everybody; 0 when another workstation holds it.
METHOD Delete() CLASS TDbfTable
  ::Sel()
  IF ::lNew
    ::Cancel()
    RETURN 1
  ENDIF
  IF ::lReadOnly .OR. EOF()
    RETURN 0
  ENDIF
  IF ::aBuf == NIL .AND. RECNO() != ::nHeld .AND. !DBRLOCK(RECNO())
    WARNINGMSG("«апись редактируетс€ другим пользователем.")
    RETURN 0
  ENDIF
  DBDELETE()
  DBCOMMIT()
  ::Free(RECNO())
  ::aBuf := NIL
  ::Stale()
RETURN 1

// Whether a number fits its field's width and decimals (other values always do here); lSay
// tells the user which field it does not fit.
METHOD Fits(nField, xValue, lSay) CLASS TDbfTable
  LOCAL f := ::aFields[nField], c
  IF f[FLD_TYPE] != "N" .OR. ValType(xValue) != "N"
    RETURN .T.
  ENDIF
  c := Str(xValue, f[FLD_LEN], f[FLD_DEC])
  IF Len(c) <= f[FLD_LEN] .AND. !("*" $ c)
    RETURN .T.
  ENDIF
  IF lSay == .T.
    WARNINGMSG(AllTrim(f[FLD_LABEL]) + ": превышение максимально допустимого размера данных!")
  ENDIF
RETURN .F.

// Whether a record other than nOwn, not deleted, holds the key in the field nField, read from the
// file as other workstations left it; NIL when the table cannot be read.
METHOD Taken(nField, xKey, nOwn) CLASS TDbfTable
  LOCAL cField := ::aFields[nField][FLD_NAME], nPos := ::aFields[nField][FLD_POS], cAlias, lTaken := .F., i := 1, cTag
  LOCAL lSeek := .F.
  cAlias := "DBK" + LTrim(Str(++s_nAreas))
  DBUSEAREA(.T., NIL, ::cFile, cAlias, .T., .F.)
  IF NETERR() .OR. !Used()
    ::Sel()
    RETURN NIL
  ENDIF
  // A tag over the key alone finds it at once; else every record is looked at.
  DO WHILE !Empty(cTag := ORDNAME(i))
    IF Upper(AllTrim(ORDKEY(i))) == cField
      ORDSETFOCUS(i)
      lSeek := .T.
      EXIT
    ENDIF
    i++
  ENDDO
  IF lSeek
    DBSEEK(PadR(xKey, ::aFields[nField][FLD_LEN]), .F.)
  ELSE
    DBGOTOP()
  ENDIF
  DO WHILE !EOF() .AND. !lTaken
    IF RTrim(FIELDGET(nPos)) == RTrim(xKey)
      lTaken := !DELETED() .AND. RECNO() != nOwn
    ELSEIF lSeek
      EXIT
    ENDIF
    DBSKIP(1)
  ENDDO
  DBCLOSEAREA()
  ::Sel()
RETURN lTaken

// Says why a key cannot be written (lTaken .T.: another record has it, NIL: the table could not
// be read); .F. when it can.
METHOD KeyRefused(nField, lTaken) CLASS TDbfTable
  IF lTaken == .F.
    RETURN .F.
  ENDIF
  IF lTaken == NIL
    WARNINGMSG("Ќе удалось проверить " + AllTrim(::aFields[nField][FLD_LABEL]) + ": таблица недоступна.")
  ELSE
    WARNINGMSG(AllTrim(::aFields[nField][FLD_LABEL]) + " " + AllTrim(::aBuf[nField]) + " уже есть в справочнике.")
  ENDIF
RETURN .T.

METHOD ValidateRecordBeforeSave() CLASS TDbfTable
RETURN .T.

METHOD _ds_Changed(lFlag) CLASS TDbfTable
  IF lFlag != NIL
    ::lChanged := lFlag
    RETURN .T.
  ENDIF
RETURN IIF(::lChanged, 1, 0)

// Writes the edit buffer: a new record is appended now, under its own lock. A value the file
// cannot hold (a sum computed from others) is said and nothing is written. With cUnique, a key
// (a code) another record already has is said and nothing stays written: two workstations that
// write one key at once each look again after writing, and the one that finds the other's record
// takes its own back, so the table never keeps the key twice.
METHOD Save() CLASS TDbfTable
  LOCAL i, nKey := 0, aOld := NIL
  ::Sel()
  IF ::aBuf == NIL
    RETURN .T.
  ENDIF
  FOR i := 1 TO Len(::aFields)
    IF ::aFields[i][FLD_POS] > 0 .AND. !::Fits(i, ::aBuf[i], .T.)
      RETURN .F.
    ENDIF
  NEXT
  IF ::cUnique != NIL
    nKey := ::FieldPos(::cUnique)
    // An edit that keeps its key is no new claim on it.
    IF nKey > 0 .AND. !::lNew .AND. RTrim(FIELDGET(::aFields[nKey][FLD_POS])) == RTrim(::aBuf[nKey])
      nKey := 0
    ENDIF
    IF nKey > 0 .AND. ::KeyRefused(nKey, ::Taken(nKey, ::aBuf[nKey], IIF(::lNew, 0, RECNO())))
      RETURN .F.
    ENDIF
  ENDIF
  IF ::lNew
    DBAPPEND()
    IF NETERR()
      WARNINGMSG("Ќе удалось добавить запись: таблица зан€та.")
      RETURN .F.
    ENDIF
  ELSEIF nKey > 0
    aOld := Array(Len(::aFields))
    FOR i := 1 TO Len(::aFields)
      IF ::aFields[i][FLD_POS] > 0
        aOld[i] := FIELDGET(::aFields[i][FLD_POS])
      ENDIF
    NEXT
  ENDIF
  FOR i := 1 TO Len(::aFields)
    IF ::aFields[i][FLD_POS] > 0
      FIELDPUT(::aFields[i][FLD_POS], ::aBuf[i])
    ENDIF
  NEXT
  DBCOMMIT()
  IF nKey > 0 .AND. ::Taken(nKey, ::aBuf[nKey], RECNO()) != .F.
    // Another workstation wrote the key meanwhile: this record takes its write back and the
    // edit stays open for correcting.
    IF ::lNew
      DBDELETE()
      DBCOMMIT()
      DBUNLOCK(RECNO())
    ELSE
      FOR i := 1 TO Len(::aFields)
        IF ::aFields[i][FLD_POS] > 0
          FIELDPUT(::aFields[i][FLD_POS], aOld[i])
        ENDIF
      NEXT
      DBCOMMIT()
    ENDIF
    ::Stale()
    ::KeyRefused(nKey, .T.)
    RETURN .F.
  ENDIF
  ::Free(RECNO())
  ::aBuf := NIL
  ::lNew := .F.
  ::lChanged := .F.
  ::Stale()
RETURN .T.

METHOD Lock(n) CLASS TDbfTable
  ::Sel()
RETURN DBRLOCK(n)

METHOD Unlock(n) CLASS TDbfTable
  ::Sel()
  DBCOMMIT()
  ::Free(n)
RETURN .T.

// A lock an edit takes goes with the edit; the record the object holds stays locked.
METHOD Free(nRec) CLASS TDbfTable
  IF nRec != ::nHeld
    DBUNLOCK(nRec)
  ENDIF
RETURN NIL

// Locks the current record for as long as the object holds it (a document open for editing):
// .F. when another workstation has it.
METHOD Hold() CLASS TDbfTable
  ::Sel()
  IF EOF() .OR. !DBRLOCK(RECNO())
    RETURN .F.
  ENDIF
  ::nHeld := RECNO()
RETURN .T.

METHOD Release() CLASS TDbfTable
  LOCAL nRec := ::nHeld
  IF nRec > 0
    ::Sel()
    ::nHeld := 0
    DBCOMMIT()
    DBUNLOCK(nRec)
  ENDIF
RETURN NIL

// Writes a field of the held record at once (values the document sets itself); one the field
// cannot hold is said and not written.
METHOD PutNow(cName, xValue) CLASS TDbfTable
  LOCAL n := ::FieldPos(cName)
  ::Sel()
  IF n == 0 .OR. EOF() .OR. RECNO() != ::nHeld
    RETURN .F.
  ENDIF
  IF !::Fits(n, xValue, .T.)
    RETURN .F.
  ENDIF
  FIELDPUT(::aFields[n][FLD_POS], xValue)
  IF ::aBuf != NIL
    ::aBuf[n] := xValue
  ENDIF
  DBCOMMIT()
RETURN .T.

METHOD ds_Refresh() CLASS TDbfTable
  ::Stale()
RETURN NIL

// The number of a tag (NIL: the current one); 0 is the natural order.
METHOD OrdNumber(cName) CLASS TDbfTable
  LOCAL i := 1, cTag
  ::Sel()
  IF cName == NIL
    RETURN INDEXORD()
  ENDIF
  cName := Upper(AllTrim(cName))
  IF Empty(cName)
    RETURN 0
  ENDIF
  DO WHILE !Empty(cTag := ORDNAME(i))
    IF Upper(cTag) == cName
      RETURN i
    ENDIF
    i++
  ENDDO
RETURN 0

METHOD SetOrder(n) CLASS TDbfTable
  LOCAL nRec
  ::Sel()
  nRec := RECNO()
  ORDSETFOCUS(n)
  ::SetView()
  DBGOTO(nRec)
RETURN .T.

METHOD OrdName() CLASS TDbfTable
  ::Sel()
RETURN IIF(INDEXORD() == 0, "", Upper(ORDNAME(INDEXORD())))

// The place of the current record among those shown, as a part of their count.
METHOD OrderPosGet() CLASS TDbfTable
  LOCAL nRec, n := 0, nCount := ::RecCount()
  ::Sel()
  IF nCount == 0 .OR. EOF()
    RETURN 0
  ENDIF
  nRec := RECNO()
  DBGOTOP()
  DO WHILE !EOF() .AND. RECNO() != nRec
    n++
    DBSKIP(1)
  ENDDO
  DBGOTO(nRec)
RETURN (n + 1.5) / nCount

METHOD OrderPosSet(nPos) CLASS TDbfTable
  LOCAL nAt := Max(1, Round(nPos * ::RecCount(), 0))
  ::Sel()
  DBGOTOP()
  IF nAt > 1
    DBSKIP(nAt - 1)
  ENDIF
RETURN RECNO()

METHOD ds_GetScope(n) CLASS TDbfTable
  IF ::xTop == NIL .AND. ::xBottom == NIL
    RETURN ""
  ENDIF
RETURN IIF(n == 1, ::xBottom, ::xTop)

// Keys of the order (cOrder, else the current) between xTop and xBottom; both NIL: no scope.
METHOD Scope(xTop, xBottom, cOrder) CLASS TDbfTable
  ::Sel()
  IF cOrder != NIL .AND. !Empty(cOrder)
    ORDSETFOCUS(cOrder)
  ENDIF
  ::xTop := xTop
  ::xBottom := xBottom
  ::SetView()
  DBGOTOP()
RETURN .T.

// A key of the current order; a soft seek stands on the next record shown.
METHOD Seek(xKey, lSoft) CLASS TDbfTable
  LOCAL lFound
  ::Sel()
  IF INDEXORD() == 0
    RETURN .F.
  ENDIF
  lFound := DBSEEK(xKey, lSoft == .T.)
  IF !EOF() .AND. !::Visible()
    lFound := .F.
    IF lSoft == .T.
      DBSKIP(1)
    ELSE
      DBGOTO(LASTREC() + 1)
    ENDIF
  ENDIF
RETURN lFound

// The first record shown that meets a condition over the fields; " AND " joins. Not found: the
// cursor stays where it was.
METHOD Locate(cExpr) CLASS TDbfTable
  LOCAL bCond, nRec
  ::Sel()
  bCond := &("{|| " + StrTran(cExpr, " AND ", " .AND. ") + "}")
  nRec := RECNO()
  DBGOTOP()
  DO WHILE !EOF()
    IF Eval(bCond)
      RETURN .T.
    ENDIF
    DBSKIP(1)
  ENDDO
  DBGOTO(nRec)
RETURN .F.

// Incremental search: the first record shown whose field, as the grid shows it, starts with the
// text, letters in any case; a number typed with a decimal comma finds its point. Not found: the
// cursor stays.
METHOD obyFind(cField, cText) CLASS TDbfTable
  LOCAL n := ::FieldPos(cField), nRec, cUp := Upper(cText), nLen := Len(cText), cType
  ::Sel()
  IF n == 0 .OR. ::aFields[n][FLD_POS] == 0
    RETURN 0
  ENDIF
  cType := ::aFields[n][FLD_TYPE]
  IF cType == "N"
    cUp := StrTran(cUp, ",", ".")
  ENDIF
  nRec := RECNO()
  DBGOTOP()
  DO WHILE !EOF()
    IF Upper(Left(::FindText(n, cType), nLen)) == cUp
      RETURN 1
    ENDIF
    DBSKIP(1)
  ENDDO
  DBGOTO(nRec)
RETURN 0

// A field's value as the grid shows it, for the incremental search: numbers with their decimals,
// dates without their separators (the grid drops them from what is typed), logicals as T or F;
// leading blanks dropped.
METHOD FindText(n, cType) CLASS TDbfTable
  LOCAL x := FIELDGET(::aFields[n][FLD_POS])
  DO CASE
  CASE cType == "N"
    RETURN LTrim(Str(x, ::aFields[n][FLD_LEN], ::aFields[n][FLD_DEC]))
  CASE cType == "D"
    RETURN StrTran(StrTran(DToC(x), ".", ""), "/", "")
  CASE cType == "L"
    RETURN IIF(x, "T", "F")
  ENDCASE
RETURN LTrim(x)

// The tags the list can be sorted by, each with its caption: "tag;caption;tag;caption". A tag's
// caption is the caption of the column its key begins with, else its own name.
METHOD SortList() CLASS TDbfTable
  LOCAL c := "", i := 1, cTag, cKey, cCaption, j, nAt, nFirst
  ::Sel()
  DO WHILE !Empty(cTag := ORDNAME(i))
    cKey := Upper(ORDKEY(i))
    cCaption := Upper(cTag)
    nFirst := Len(cKey) + 1
    FOR j := 1 TO Len(::aFields)
      nAt := At(::aFields[j][FLD_NAME], cKey)
      IF ::aFields[j][FLD_POS] > 0 .AND. nAt > 0 .AND. nAt < nFirst
        nFirst := nAt
        cCaption := ::aFields[j][FLD_LABEL]
      ENDIF
    NEXT
    c += IIF(i > 1, ";", "") + Upper(cTag) + ";" + cCaption
    i++
  ENDDO
RETURN c

// The key expression of a tag (a name or a number; NIL: the current order).
METHOD OrdKey(xOrder) CLASS TDbfTable
  ::Sel()
  IF xOrder == NIL
    RETURN ORDKEY()
  ENDIF
  IF ValType(xOrder) == "C"
    xOrder := ::OrdNumber(xOrder)
  ENDIF
RETURN IIF(xOrder > 0, ORDKEY(xOrder), "")

// A seek in the current order for the value of an xBase expression (the program's search window
// builds it from the values typed; they arrive as literals).
METHOD SeekWithEvalExpr(cExpr, lSoft) CLASS TDbfTable
  LOCAL xKey, oErr, lOk := .T.
  ::Sel()
  BEGIN SEQUENCE
    xKey := &(cExpr)
  RECOVER USING oErr
    lOk := .F.
  END SEQUENCE
  IF !lOk
    RETURN .F.
  ENDIF
RETURN ::Seek(xKey, lSoft)

// An xBase condition over the fields; "" shows all again. A condition that does not compile is
// refused with a message and the filter stays as it was.
METHOD Filter(cText) CLASS TDbfTable
  LOCAL bNew := NIL, lOk := .T., oErr
  IF cText != NIL .AND. !Empty(cText)
    ::Sel()
    BEGIN SEQUENCE
      bNew := &("{|| " + cText + "}")
      Eval(bNew)
    RECOVER USING oErr
      lOk := .F.
    END
    IF !lOk
      WARNINGMSG("Ќеверное условие отбора: " + cText)
      RETURN .F.
    ENDIF
  ENDIF
  ::aBefore := NIL
  ::cFilter := IIF(cText == NIL, "", cText)
  ::bFilter := bNew
  ::SetView()
  DBGOTOP()
RETURN .T.

METHOD MarkAll(lFlag) CLASS TDbfTable
  LOCAL nRec
  ::aMarks := {}
  IF lFlag
    ::Sel()
    nRec := RECNO()
    DBGOTOP()
    DO WHILE !EOF()
      AAdd(::aMarks, RECNO())
      DBSKIP(1)
    ENDDO
    DBGOTO(nRec)
  ENDIF
RETURN .T.

// Whether the current record is marked; with a flag, marks or unmarks it first.
METHOD x_isMark(lFlag) CLASS TDbfTable
  LOCAL nAt
  ::Sel()
  nAt := AScan(::aMarks, RECNO())
  IF ValType(lFlag) == "L" .AND. !EOF()
    IF lFlag .AND. nAt == 0
      AAdd(::aMarks, RECNO())
      nAt := Len(::aMarks)
    ELSEIF !lFlag .AND. nAt > 0
      ADel(::aMarks, nAt)
      ASize(::aMarks, Len(::aMarks) - 1)
      nAt := 0
    ENDIF
  ENDIF
RETURN nAt > 0

METHOD MyCloseFilter(l1, l2) CLASS TDbfTable
RETURN ::Filter("")

METHOD MySetFilter(cText, l1, l2, l3, l4, l5) CLASS TDbfTable
RETURN ::Filter(cText)

// Takes a deleted record back (the records shown are never deleted ones).
METHOD ReCall() CLASS TDbfTable
  ::Sel()
  IF EOF() .OR. !DELETED() .OR. !DBRLOCK(RECNO())
    RETURN .F.
  ENDIF
  DBRECALL()
  DBCOMMIT()
  DBUNLOCK(RECNO())
  ::Stale()
RETURN .T.

// ---- the filter commands of a window's grid ----

// What the grid of a window over a TDbfTable asks of the window's object for its filter commands
// and its pop-up menu. The context filter and the filter by the current value keep the records
// holding the current record's value of the column (a second narrows further); restoring shows
// again what was shown before the first. The window's class names the table (FilterTable, NIL:
// none to filter), the data set that shows it (FilterData) and keeps its current record in nRec.
CLASS TListFilters
  DATA nRec
  METHOD FilterTable()
  METHOD FilterData()
  METHOD StartFrmContextFilter(o, cGrid, cDataSet, cField, cMode)
  METHOD RestoreBeforeFilter(o, cIdGrid, nContainer)
  METHOD StartFrmFilter(o, cUser, cIdGrid, nContainer, cField)
  METHOD StartFrmFilterDef(o, cUser, cIdGrid, nContainer, cKey, cField)
  METHOD GetFilters(o, cUser, cIdGrid, nContainer)
  METHOD ShowFiltered()
ENDCLASS

METHOD FilterTable() CLASS TListFilters
RETURN NIL

METHOD FilterData() CLASS TListFilters
RETURN 0

// The context search and the other variants the demo's lists do not offer.
METHOD StartFrmContextFilter(o, cGrid, cDataSet, cField, cMode) CLASS TListFilters
  LOCAL oTable := ::FilterTable()
  IF oTable != NIL .AND. (Empty(cMode) .OR. cMode == "2") .AND. oTable:ValueFilter(cField, ::nRec)
    ::ShowFiltered()
  ENDIF
RETURN NIL

METHOD RestoreBeforeFilter(o, cIdGrid, nContainer) CLASS TListFilters
  LOCAL oTable := ::FilterTable()
  IF oTable != NIL .AND. oTable:RestoreFilter()
    ::ShowFiltered()
  ENDIF
RETURN NIL

// The lists keep no general filters of their own.
METHOD StartFrmFilter(o, cUser, cIdGrid, nContainer, cField) CLASS TListFilters
RETURN NIL

METHOD StartFrmFilterDef(o, cUser, cIdGrid, nContainer, cKey, cField) CLASS TListFilters
RETURN NIL

METHOD GetFilters(o, cUser, cIdGrid, nContainer) CLASS TListFilters
RETURN ""

// The grid reads the table anew from its first record shown.
METHOD ShowFiltered() CLASS TListFilters
  ::nRec := 0
  SETBOOLBYPTR(::FilterData(), "Active", .F.)
  SETBOOLBYPTR(::FilterData(), "Active", .T.)
RETURN NIL
