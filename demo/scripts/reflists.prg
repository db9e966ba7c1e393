// The reference books of the trading company: goods, partners and warehouses as lists with a data grid over
// the enterprise's tables. Typing in the grid finds a record by the column's beginning, the filter
// keeps the records whose name holds the text, the buttons sort by code or by name. Opened for a
// choice, the list returns the code of the record chosen (Enter, a double click or "Выбрать").

// cKind "goods", "partners" or "stores"; lModal waits until the window closes; lChoice offers the choice.
// The answer: the code chosen ("" when none) for a choice, else the window's number.
FUNCTION RefList_Run(cKind, cForms, cData, lModal, lChoice)
  LOCAL oList := TRefList():New(cKind, lChoice)
  LOCAL nForm := oList:Open(cForms, cData, lModal .OR. lChoice)
  IF lChoice
    RETURN oList:cChosen
  ENDIF
RETURN nForm

CLASS TRefList FROM TListFilters
  DATA cKind
  DATA lChoice
  DATA nForm
  DATA nData
  DATA oTable
  DATA cCurrent
  DATA cChosen
  DATA oSearch
  DATA cData

  METHOD New(cKind, lChoice)
  METHOD Open(cForms, cData, lModal)
  METHOD Control(cName)
  METHOD Reopen()
  METHOD Choose()
  METHOD tbList_AfterScroll(o)
  METHOD grdList_DblClick(o)
  METHOD grdList_KeyDown(o, nKey, nShift)
  METHOD btnChoose_Click(o)
  METHOD btnFilter_Click(o)
  METHOD btnByCode_Click(o)
  METHOD btnByName_Click(o)
  METHOD btnClose_Click(o)
  METHOD SetScopeAfterSort(cTag)
  METHOD FilterTable()
  METHOD FilterData()
  METHOD Form_InnerEvent(o, nCommand)
  METHOD DeleteCurrent()
  METHOD CheckRights(o, nTag)
  METHOD UseInterfaces()
  METHOD FormGuid()
  METHOD Close(n)
  METHOD Finish()
ENDCLASS

METHOD New(cKind, lChoice) CLASS TRefList
  ::cKind := cKind
  ::lChoice := lChoice == .T.
  ::nForm := 0
  ::nData := 0
  ::oTable := NIL
  ::cCurrent := ""
  ::cChosen := ""
  // The grid's search command offers these variants (the grid's SearchMenuNameVar names it).
  ::oSearch := SearchMenuOf(cKind)
RETURN Self

METHOD Open(cForms, cData, lModal) CLASS TRefList
  LOCAL oTable, nBo, aUnits
  IF ::cKind == "goods"
    // People read the unit's name ("шт"), not its code ("796"): the few units are read once.
    aUnits := UnitNames(cData)
    oTable := TDbfTable():New(cData + "tovar", NIL, ;
              {{"CODE", "Код"}, {"NAME", "Наименование"}, ;
               {"UNITNAME", "Ед.", {|| UnitName(aUnits, FIELDGET(FIELDPOS("UNIT")))}, "C", 10}, ;
               {"PRICE", "Цена"}, {"GRP", "Группа"}}, "NAME")
  ELSEIF ::cKind == "stores"
    oTable := TDbfTable():New(cData + "stores", NIL, {{"CODE", "Код"}, {"NAME", "Наименование"}}, "CODE")
  ELSE
    oTable := TDbfTable():New(cData + "partners", NIL, ;
              {{"CODE", "Код"}, {"NAME", "Наименование"}, {"INN", "ИНН"}, {"CITY", "Город"}}, "NAME")
  ENDIF
  IF !oTable:Opened()
    WARNINGMSG("Не удалось открыть таблицу " + oTable:cError)
    RETURN 0
  ENDIF
  // The code names the record in documents: no two records of a book have one code.
  oTable:cUnique := "CODE"
  ::oTable := oTable
  ::cData := cData
  ::nForm := LOADDFMFILE(cForms + IIF(::cKind == "goods", "goodslist.dfm", IIF(::cKind == "stores", "stores.dfm", "partners.dfm")), Self)
  IF ::nForm == 0
    oTable:Close()
    RETURN 0
  ENDIF
  nBo := LINKCONTROL("bo", ::nForm, @oTable)
  ::nData := LINKCONTROL("tbList", ::nForm, @oTable)
  SETBOOLBYPTR(::Control("btnChoose"), "Visible", ::lChoice)
  SETBOOLBYPTR(::nData, "Active", .T.)
  EXECUTESHELLMETHOD("DSetModalVisible", 1, ::nForm, IIF(lModal, 1, 0), 1)
RETURN ::nForm

// The units table as {{code, name}, ...}; empty when it cannot be read (the codes are shown then).
STATIC FUNCTION UnitNames(cData)
  LOCAL aUnits := {}
  USE (cData + "units") ALIAS REFUNITS NEW SHARED
  IF !NetErr() .AND. Used()
    DO WHILE !Eof()
      AAdd(aUnits, {AllTrim(REFUNITS->CODE), AllTrim(REFUNITS->NAME)})
      SKIP
    ENDDO
    USE
  ENDIF
RETURN aUnits

STATIC FUNCTION UnitName(aUnits, cCode)
  LOCAL nAt := AScan(aUnits, {|a| a[1] == AllTrim(cCode)})
RETURN IIF(nAt == 0, AllTrim(cCode), aUnits[nAt][2])

METHOD Control(cName) CLASS TRefList
  LOCAL x := NIL
RETURN LINKCONTROL(cName, ::nForm, @x)

// The grid reads the table anew from its first record (after a filter or a new order). A list
// left empty scrolls to no record: nothing stays current for a choice.
METHOD Reopen() CLASS TRefList
  ::cCurrent := ""
  SETBOOLBYPTR(::nData, "Active", .F.)
  SETBOOLBYPTR(::nData, "Active", .T.)
RETURN NIL

METHOD Choose() CLASS TRefList
  IF ::lChoice .AND. !Empty(::cCurrent)
    ::cChosen := ::cCurrent
    ::Finish()
  ENDIF
RETURN NIL

// The dataset stands the table on the record the grid shows as current.
METHOD tbList_AfterScroll(o) CLASS TRefList
  LOCAL x := ::oTable:Value("CODE")
  ::cCurrent := IIF(ValType(x) == "C", AllTrim(x), "")
  ::nRec := ::oTable:RecNo()
RETURN NIL

METHOD grdList_DblClick(o) CLASS TRefList
RETURN ::Choose()

METHOD grdList_KeyDown(o, nKey, nShift) CLASS TRefList
  IF nKey == 13 .AND. ::lChoice
    ::Choose()
  ENDIF
RETURN NIL

METHOD btnChoose_Click(o) CLASS TRefList
RETURN ::Choose()

// The records whose name holds the text typed, letters in any case; an empty text shows all.
METHOD btnFilter_Click(o) CLASS TRefList
  LOCAL cText := Upper(AllTrim(GETSTRBYPTR(::Control("edFilter"), "Text")))
  LOCAL oTable := ::oTable
  IF Empty(cText)
    oTable:FilterBlock(NIL)
  ELSE
    oTable:FilterBlock({|| cText $ Upper(FIELDGET(FIELDPOS("NAME")))})
  ENDIF
  ::Reopen()
RETURN NIL

METHOD btnByCode_Click(o) CLASS TRefList
  // The grid's data set takes the order: it keeps its own when the grid reads the table anew.
  SETSTRBYPTR(::nData, "IndexName", "CODE")
  ::Reopen()
RETURN NIL

METHOD btnByName_Click(o) CLASS TRefList
  SETSTRBYPTR(::nData, "IndexName", "NAME")
  ::Reopen()
RETURN NIL

METHOD btnClose_Click(o) CLASS TRefList
  ::Finish()
RETURN NIL

// A search keeps the list's filter: nothing to narrow after the order changed.
METHOD SetScopeAfterSort(cTag) CLASS TRefList
RETURN NIL

METHOD FilterTable() CLASS TRefList
RETURN ::oTable

// A list left empty by a filter has nothing current for a choice.
METHOD FilterData() CLASS TRefList
  ::cCurrent := ""
RETURN ::nData

// The main window's report commands on a book whose records have reports: "Выбрать шаблон по
// умолчанию" (64) lets the user choose his own default template of the book's category, the print
// (39, F9) prints with it and asks for one only while none is stored, the print with a choice of
// template (66, Alt+F9) asks every time. Other commands go on to the form's built-in handling.
METHOD Form_InnerEvent(o, nCommand) CLASS TRefList
  LOCAL cCategory := RefListCategory(::cKind)
  // The delete command (5, F8): the form has no deleting of its own.
  IF nCommand == 5
    ::DeleteCurrent()
    RETURN 0
  ENDIF
  IF Empty(cCategory)
    RETURN 1
  ENDIF
  DO CASE
  CASE nCommand == 64
    EXECUTESHELLMETHOD("FR_SetTemplateDefault", 0, cCategory, 1)
  CASE nCommand == 39
    EXECUTESHELLMETHOD("FR_PrintDefault", 0, 0, cCategory, "", 0)
  CASE nCommand == 66
    EXECUTESHELLMETHOD("FR_PrintReportDialog", 1, cCategory, 0, "", 0)
  OTHERWISE
    RETURN 1
  ENDCASE
RETURN 0

// The record under the cursor goes after a question; one that documents or stock name stays, so
// that no invoice is left naming a code nobody has.
METHOD DeleteCurrent() CLASS TRefList
  LOCAL cCode := ::cCurrent, x, cWhere
  IF Empty(cCode) .OR. ::oTable == NIL
    RETURN NIL
  ENDIF
  // The cursor's row read again: the grid may have read other rows since.
  ::oTable:Goto(::nRec)
  x := ::oTable:Value("CODE")
  IF ::oTable:EOF() .OR. ValType(x) != "C" .OR. !(AllTrim(x) == cCode)
    RETURN NIL
  ENDIF
  cWhere := RefListUse(::cKind, ::cData, cCode)
  IF cWhere == NIL
    WARNINGMSG("Не удалось проверить, где используется запись " + cCode + ": она не удалена.")
    RETURN NIL
  ENDIF
  IF !Empty(cWhere)
    WARNINGMSG("Запись " + cCode + " используется (" + cWhere + "): удалить нельзя.")
    RETURN NIL
  ENDIF
  IF YESNOMSG("Удалить запись ?") == 0
    RETURN NIL
  ENDIF
  IF ::oTable:Delete() == 1
    ::Reopen()
  ENDIF
RETURN NIL

// Where a code of a book is named: "накладные", "остатки" or "" for nowhere; NIL when a table
// cannot be read (nothing is deleted on a guess).
STATIC FUNCTION RefListUse(cKind, cData, cCode)
  LOCAL aUses, a, nField, cWhere := ""
  IF cKind == "goods"
    aUses := {{"invline", "GOOD", "накладные"}, {"stock", "GOOD", "остатки"}}
  ELSEIF cKind == "stores"
    aUses := {{"invoice", "STORE", "накладные"}, {"stock", "STORE", "остатки"}}
  ELSE
    aUses := {{"invoice", "PARTNER", "накладные"}}
  ENDIF
  FOR EACH a IN aUses
    USE (cData + a[1]) ALIAS REFUSES NEW SHARED
    IF NetErr() .OR. !Used()
      IF Used()
        USE
      ENDIF
      RETURN NIL
    ENDIF
    nField := FIELDPOS(a[2])
    DO WHILE !Eof() .AND. nField > 0
      IF !Deleted() .AND. AllTrim(FIELDGET(nField)) == cCode
        cWhere := a[3]
        EXIT
      ENDIF
      SKIP
    ENDDO
    USE
    IF nField == 0
      RETURN NIL
    ENDIF
    IF !Empty(cWhere)
      EXIT
    ENDIF
  NEXT
RETURN cWhere

// The report category of a book's templates: the goods have theirs ("Товары"), the others none.
STATIC FUNCTION RefListCategory(cKind)
RETURN IIF(cKind == "goods", "{5D1A6C2E-0000-4000-8000-00000000C002}", "")

METHOD CheckRights(o, nTag) CLASS TRefList
RETURN 1

METHOD UseInterfaces() CLASS TRefList
RETURN -1

METHOD FormGuid() CLASS TRefList
RETURN ""

METHOD Close(n) CLASS TRefList
  ::Finish()
RETURN NIL

// The window closes: its dataset first, then the table's work area.
METHOD Finish() CLASS TRefList
  IF ::oTable != NIL
    SETBOOLBYPTR(::nData, "Active", .F.)
    ::oTable:Close()
    ::oTable := NIL
  ENDIF
  CLOSEFORM(::nForm)
RETURN NIL
