// Invoices of the trading company: the journal and the invoice document. The document holds its
// header record locked while it is open, so a second workstation cannot open the same invoice for
// editing (it is told so); a posted invoice opens read-only. Posting asks first, shows its progress
// and runs the server's stored procedure sp\postinvoice, which moves the stock balances.

// The journals open on this desktop: a saved or closed invoice is shown in each as stored.
STATIC s_aJournals := {}

// The journal of invoices, the latest at the bottom.
FUNCTION Invoices_Run(cForms, cData, lModal)
  LOCAL oJournal := TInvoiceJournal():New(cForms, cData)
RETURN oJournal:Open(lModal)

// One invoice's window: cNum "" makes a new invoice. The window's number, 0 when it did not open.
FUNCTION Invoice_Open(cForms, cData, cNum, lModal)
  LOCAL oDoc := TInvoiceDoc():New(cForms, cData)
RETURN oDoc:Open(cNum, lModal)

// The journal's table: every invoice by date, read-only.
FUNCTION Invoices_JournalTable(cData)
  LOCAL oTable := TDbfTable():New(cData + "invoice", NIL, ;
                  {{"NUM", "Номер"}, {"DDATE", "Дата"}, {"PARTNER", "Контрагент"}, {"STORE", "Склад"}, ;
                   {"TOTAL", "Сумма"}, {"POSTED", "Проведена"}}, "DDATE")
  IF oTable:Opened()
    oTable:SetReadOnly(.T.)
  ENDIF
RETURN oTable

// The document's header table, by number.
FUNCTION Invoice_HeadTable(cData)
  LOCAL oHead := TInvoiceHead():New(cData + "invoice", NIL, ;
       {{"NUM", "Номер"}, {"DDATE", "Дата"}, {"PARTNER", "Контрагент"}, {"STORE", "Склад"}, ;
        {"TOTAL", "Сумма"}, {"POSTED", "Проведена"}}, "NUM")
  oHead:cBooks := cData
RETURN oHead

// The lines of the invoice whose key (the number padded to the field) is given, with the goods'
// names.
FUNCTION Invoice_LinesTable(cData, cKey)
  // The goods stay open while the lines do: a grid reads every line's name, and opening the
  // table for each one made a long invoice slow to scroll through.
  LOCAL oGoods := TDbfTable():New(cData + "tovar", NIL, NIL, "CODE")
  LOCAL oLines := TInvoiceLines():New(cData + "invline", NIL, ;
            {{"LINE", "№"}, {"GOOD", "Товар"}, {"NAME", "Наименование", {|| FoundValue(oGoods, FIELDGET(FIELDPOS("GOOD")), "NAME")}, "C", 50}, ;
             {"QTY", "Количество"}, {"PRICE", "Цена"}, {"SUMMA", "Сумма"}}, "NUMLINE")
  oLines:oGoods := oGoods
  oLines:Scope(cKey, cKey)
RETURN oLines

// A new invoice's header appended to the table and numbered; its number, "" when the table
// refused the record.
FUNCTION Invoice_Append(cData)
  LOCAL oHead, cNum := ""
  IF !__LOADMODULE("dbftable")
    RETURN ""
  ENDIF
  oHead := Invoice_HeadTable(cData)
  IF oHead:Opened()
    cNum := AppendHead(oHead)
    oHead:Close()
  ENDIF
RETURN cNum

// A new sale from the main warehouse at the retail prices, dated today, numbered in the desktop's
// series: "W" and the record's own number, which no other append gets, so two desktops creating
// invoices at once never share one; a suffix while an older record already has that number. The
// new record stays locked until it is numbered. "" when the table refused the record.
STATIC FUNCTION AppendHead(oHead)
  LOCAL nRec, cNum, n := 0
  oHead:Sel()
  DBAPPEND()
  IF NETERR()
    RETURN ""
  ENDIF
  nRec := RECNO()
  FIELDPUT(FIELDPOS("DDATE"), Date())
  FIELDPUT(FIELDPOS("KIND"), 1)
  FIELDPUT(FIELDPOS("STORE"), "001")
  FIELDPUT(FIELDPOS("PRICELIST"), "001")
  FIELDPUT(FIELDPOS("POSTED"), .F.)
  DO WHILE .T.
    cNum := "W" + StrZero(nRec, 6) + IIF(n == 0, "", "/" + LTrim(Str(n)))
    DBGOTO(nRec)
    FIELDPUT(FIELDPOS("NUM"), cNum)
    DBCOMMIT()
    IF !NumberTaken(cNum, nRec)
      EXIT
    ENDIF
    n++
  ENDDO
  DBGOTO(nRec)
  DBUNLOCK()
RETURN cNum

// Whether a record other than nRec has the number.
STATIC FUNCTION NumberTaken(cNum, nRec)
  LOCAL cKey := PadR(cNum, 10)
  DBSEEK(cKey, .F.)
  DO WHILE !EOF() .AND. FIELDGET(FIELDPOS("NUM")) == cKey
    IF RECNO() != nRec
      RETURN .T.
    ENDIF
    DBSKIP(1)
  ENDDO
RETURN .F.

// A field of a record of another table found by its code, "" when none.
STATIC FUNCTION LookUp(cFile, cCode, cField)
  LOCAL oTable := TDbfTable():New(cFile, NIL, NIL, "CODE"), x := FoundValue(oTable, cCode, cField)
  oTable:Close()
RETURN x

// The same in a table already open in its code order.
STATIC FUNCTION FoundValue(oTable, cCode, cField)
  LOCAL x := ""
  IF oTable:Opened() .AND. oTable:Seek(cCode, .F.)
    x := oTable:Value(cField)
  ENDIF
RETURN IIF(ValType(x) == "C", AllTrim(x), x)

// The name of the partner of exactly that code ("" for none: a seek alone takes a code's beginning).
STATIC FUNCTION PartnerName(cData, cCode)
  LOCAL oTable, cName := ""
  IF !Empty(cCode)
    oTable := TDbfTable():New(cData + "partners", NIL, NIL, "CODE")
    IF oTable:Opened()
      IF oTable:Seek(cCode, .F.) .AND. AllTrim(oTable:Value("CODE")) == AllTrim(cCode)
        cName := AllTrim(oTable:Value("NAME"))
      ENDIF
      oTable:Close()
    ENDIF
  ENDIF
RETURN cName

// ---- the journal ----

CLASS TInvoiceJournal FROM TListFilters
  DATA cForms
  DATA cData
  DATA nForm
  DATA nData
  DATA oTable
  DATA cCurrent

  METHOD New(cForms, cData)
  METHOD Open(lModal)
  METHOD tbList_AfterScroll(o)
  METHOD grdList_DblClick(o)
  METHOD grdList_KeyDown(o, nKey, nShift)
  METHOD Refresh()
  METHOD btnNew_Click(o)
  METHOD btnOpen_Click(o)
  METHOD btnClose_Click(o)
  METHOD FilterTable()
  METHOD FilterData()
  METHOD CheckRights(o, nTag)
  METHOD UseInterfaces()
  METHOD FormGuid()
  METHOD Close(n)
  METHOD Finish()
  METHOD Form_InnerEvent(o, nCommand)
  METHOD DeleteCurrent()
ENDCLASS

METHOD New(cForms, cData) CLASS TInvoiceJournal
  ::cForms := cForms
  ::cData := cData
  ::nForm := 0
  ::nData := 0
  ::cCurrent := ""
RETURN Self

METHOD Open(lModal) CLASS TInvoiceJournal
  LOCAL oTable := Invoices_JournalTable(::cData)
  IF !oTable:Opened()
    WARNINGMSG("Не удалось открыть таблицу " + oTable:cError)
    RETURN 0
  ENDIF
  ::oTable := oTable
  ::nForm := LOADDFMFILE(::cForms + "invoices.dfm", Self)
  IF ::nForm == 0
    oTable:Close()
    RETURN 0
  ENDIF
  LINKCONTROL("bo", ::nForm, @oTable)
  ::nData := LINKCONTROL("tbList", ::nForm, @oTable)
  SETBOOLBYPTR(::nData, "Active", .T.)
  AAdd(s_aJournals, Self)
  EXECUTESHELLMETHOD("DSetModalVisible", 1, ::nForm, IIF(lModal, 1, 0), 1)
RETURN ::nForm

METHOD tbList_AfterScroll(o) CLASS TInvoiceJournal
  LOCAL x := ::oTable:Value("NUM")
  ::cCurrent := IIF(ValType(x) == "C", AllTrim(x), "")
  ::nRec := ::oTable:RecNo()
RETURN NIL

METHOD grdList_DblClick(o) CLASS TInvoiceJournal
RETURN ::btnOpen_Click(o)

// Enter opens the invoice under the cursor, as a double click does.
METHOD grdList_KeyDown(o, nKey, nShift) CLASS TInvoiceJournal
  IF nKey == 13 .AND. nShift == 0
    nKey := 0
    ::btnOpen_Click(o)
  ENDIF
RETURN NIL

// The grid reads the stored records again where it stands.
METHOD Refresh() CLASS TInvoiceJournal
  IF ::oTable != NIL
    EXECUTESHELLMETHOD("ddatasetrefresh", 0, ::nData)
  ENDIF
RETURN NIL

METHOD btnNew_Click(o) CLASS TInvoiceJournal
  Invoice_Open(::cForms, ::cData, "", .F.)
RETURN NIL

// An invoice that did not open (another workstation removed it, say) leaves the journal read again,
// so a row that is gone goes at once.
METHOD btnOpen_Click(o) CLASS TInvoiceJournal
  IF !Empty(::cCurrent) .AND. Invoice_Open(::cForms, ::cData, ::cCurrent, .F.) == 0
    ::Refresh()
  ENDIF
RETURN NIL

METHOD btnClose_Click(o) CLASS TInvoiceJournal
RETURN ::Finish()

METHOD FilterTable() CLASS TInvoiceJournal
RETURN ::oTable

// A journal left empty by a filter has no invoice to open.
METHOD FilterData() CLASS TInvoiceJournal
  ::cCurrent := ""
RETURN ::nData

METHOD CheckRights(o, nTag) CLASS TInvoiceJournal
RETURN 1

METHOD UseInterfaces() CLASS TInvoiceJournal
RETURN -1

METHOD FormGuid() CLASS TInvoiceJournal
RETURN ""

METHOD Close(n) CLASS TInvoiceJournal
RETURN ::Finish()

// The main window's delete command (5, F8) deletes the invoice under the cursor; other commands
// go on to the form's built-in handling.
METHOD Form_InnerEvent(o, nCommand) CLASS TInvoiceJournal
  IF nCommand == 5
    ::DeleteCurrent()
    RETURN 0
  ENDIF
RETURN 1

// A posted invoice stays (its stock has moved). Another one, after a question, goes with its lines
// in one run of the server's procedure sp\deleteinvoice; the grid then shows the row before it.
METHOD DeleteCurrent() CLASS TInvoiceJournal
  LOCAL cNum := ::cCurrent, lOk := .F., cMsg := Space(200), nBefore := 0, x
  IF Empty(cNum) .OR. ::oTable == NIL
    RETURN NIL
  ENDIF
  // The cursor's row read again: the grid may have read other rows since.
  ::oTable:Goto(::nRec)
  x := ::oTable:Value("NUM")
  IF ::oTable:EOF() .OR. ValType(x) != "C" .OR. !(AllTrim(x) == cNum)
    RETURN NIL
  ENDIF
  IF ::oTable:Value("POSTED")
    WARNINGMSG("Накладная " + cNum + " проведена: удалить нельзя.")
    RETURN NIL
  ENDIF
  IF YESNOMSG("Удалить накладную " + cNum + "?") == 0
    RETURN NIL
  ENDIF
  // An invoice open in a window (here or on another workstation) keeps its header held.
  IF !::oTable:Hold()
    WARNINGMSG("Накладная " + cNum + " открыта на другой рабочей станции.")
    RETURN NIL
  ENDIF
  ::oTable:Release()
  ::oTable:Skip(-1)
  IF !::oTable:BOF()
    nBefore := ::oTable:RecNo()
  ENDIF
  IF !EXECUTESP(0, "sp\deleteinvoice", cNum, @lOk, @cMsg)
    lOk := .F.
    cMsg := "Сервер не выполнил процедуру удаления."
  ENDIF
  IF !lOk
    ::oTable:Goto(::nRec)
    WARNINGMSG(AllTrim(cMsg))
    RETURN NIL
  ENDIF
  IF nBefore > 0
    ::oTable:Goto(nBefore)
  ELSE
    ::oTable:GoTop()
  ENDIF
  AEval(s_aJournals, {|o| o:Refresh()})
RETURN NIL

METHOD Finish() CLASS TInvoiceJournal
  LOCAL nForm := ::nForm, nAt := AScan(s_aJournals, {|o| o:nForm == nForm})
  IF nAt > 0
    ADel(s_aJournals, nAt)
    ASize(s_aJournals, Len(s_aJournals) - 1)
  ENDIF
  IF ::oTable != NIL
    SETBOOLBYPTR(::nData, "Active", .F.)
    ::oTable:Close()
    ::oTable := NIL
  ENDIF
  CLOSEFORM(::nForm)
RETURN NIL

// ---- the header: a partner or a warehouse typed is one of its book's ----

CLASS TInvoiceHead FROM TDbfTable
  DATA cBooks
  METHOD Save()
ENDCLASS

// A code typed into the partner's or the warehouse's edit that its book does not hold is said and
// nothing is written: the window keeps it for correcting.
METHOD Save() CLASS TInvoiceHead
  LOCAL aBooks := {{"PARTNER", "partners", "Контрагент"}, {"STORE", "stores", "Склад"}}, a, cCode
  IF ::aBuf != NIL .AND. ::cBooks != NIL
    FOR EACH a IN aBooks
      cCode := ::aBuf[::FieldPos(a[1])]
      IF !Empty(cCode) .AND. !Known(::cBooks + a[2], cCode)
        WARNINGMSG(a[3] + " " + AllTrim(cCode) + " не найден в справочнике.")
        RETURN .F.
      ENDIF
    NEXT
  ENDIF
RETURN ::Super:Save()

// Whether the table holds a record of exactly that code (a seek alone takes a code's beginning).
STATIC FUNCTION Known(cFile, cCode)
  LOCAL oTable := TDbfTable():New(cFile, NIL, NIL, "CODE"), lFound := .F.
  IF oTable:Opened()
    lFound := oTable:Seek(cCode, .F.) .AND. AllTrim(oTable:Value("CODE")) == AllTrim(cCode)
    oTable:Close()
  ENDIF
RETURN lFound

// ---- the lines: the sum follows the quantity and the price ----

CLASS TInvoiceLines FROM TDbfTable
  DATA bChanged
  DATA oGoods
  METHOD ds_PutValue(cField, xValue)
  METHOD Save()
  METHOD Sum(cField)
  METHOD Close()
ENDCLASS

// The goods the names are read from close with the lines.
METHOD Close() CLASS TInvoiceLines
  IF ::oGoods != NIL
    ::oGoods:Close()
    ::oGoods := NIL
  ENDIF
RETURN ::Super:Close()

// A line's sum follows its quantity and price as they are typed; bChanged (when set) is told.
METHOD ds_PutValue(cField, xValue) CLASS TInvoiceLines
  LOCAL nAnswer := ::Super:ds_PutValue(cField, xValue), nQty, nPrice
  IF nAnswer == 0 .AND. Upper(AllTrim(cField)) $ "QTY,PRICE"
    nQty := ::aBuf[::FieldPos("QTY")]
    nPrice := ::aBuf[::FieldPos("PRICE")]
    ::aBuf[::FieldPos("SUMMA")] := Round(nQty * nPrice, 2)
    IF ::bChanged != NIL
      Eval(::bChanged)
    ENDIF
  ENDIF
RETURN nAnswer

// A line moves the stock by its quantity when posted: a quantity of nothing or less, or a
// price below nothing, is said and the line is not written.
METHOD Save() CLASS TInvoiceLines
  IF ::aBuf != NIL .AND. (::aBuf[::FieldPos("QTY")] <= 0 .OR. ::aBuf[::FieldPos("PRICE")] < 0)
    WARNINGMSG("Количество должно быть больше нуля, цена - не меньше нуля.")
    RETURN .F.
  ENDIF
RETURN ::Super:Save()

// A field summed over the lines shown, the line under edit counted as it is being typed.
METHOD Sum(cField) CLASS TInvoiceLines
  LOCAL nSum := 0, nRec, nEdited := 0, n := ::FieldPos(cField)
  ::Sel()
  nRec := RECNO()
  IF ::aBuf != NIL
    nSum := ::aBuf[n]
    nEdited := IIF(::lNew, -1, nRec)
  ENDIF
  DBGOTOP()
  DO WHILE !EOF()
    IF RECNO() != nEdited
      nSum += FIELDGET(FIELDPOS(cField))
    ENDIF
    DBSKIP(1)
  ENDDO
  DBGOTO(nRec)
RETURN nSum

// ---- the document ----

// The lines take no filter (the total sums the lines shown): the grid's filter commands do nothing.
CLASS TInvoiceDoc FROM TListFilters
  DATA cForms
  DATA cData
  DATA cNum
  DATA nForm
  DATA nHead
  DATA nLines
  DATA oHead
  DATA oLines
  DATA lReadOnly
  DATA lCreated

  METHOD New(cForms, cData)
  METHOD Open(cNum, lModal)
  METHOD Control(cName)
  METHOD Reopen(nData)
  METHOD Total()
  METHOD ShowTotal()
  METHOD tbLines_AfterPost(o)
  METHOD tbLines_AfterCancel(o)
  METHOD tbLines_AfterDelete(o)
  METHOD ShowHead()
  METHOD ShowEditable()
  METHOD Save()
  METHOD edPartner_Activate(o)
  METHOD edPartner_Exit(o)
  METHOD edStore_Activate(o)
  METHOD btnAddGood_Click(o)
  METHOD btnSave_Click(o)
  METHOD btnPost_Click(o)
  METHOD btnPrint_Click(o)
  METHOD btnToFile_Click(o)
  METHOD btnClose_Click(o)
  METHOD Form_InnerEvent(o, nCommand)
  METHOD CheckRights(o, nTag)
  METHOD UseInterfaces()
  METHOD FormGuid()
  METHOD Close(n)
  METHOD Editing()
  METHOD Dropped()
  METHOD Finish(lPosted)
ENDCLASS

METHOD New(cForms, cData) CLASS TInvoiceDoc
  ::cForms := cForms
  ::cData := cData
  ::cNum := ""
  ::nForm := 0
  ::nHead := 0
  ::nLines := 0
  ::lReadOnly := .F.
  ::lCreated := .F.
RETURN Self

METHOD Open(cNum, lModal) CLASS TInvoiceDoc
  LOCAL oHead, oLines, cKey, oDoc := Self
  oHead := Invoice_HeadTable(::cData)
  IF !oHead:Opened()
    WARNINGMSG("Не удалось открыть таблицу " + oHead:cError)
    RETURN 0
  ENDIF
  IF Empty(cNum)
    cNum := AppendHead(oHead)
    IF Empty(cNum)
      WARNINGMSG("Не удалось добавить накладную: таблица занята.")
      oHead:Close()
      RETURN 0
    ENDIF
    ::lCreated := .T.
  ENDIF
  cKey := PadR(cNum, 10)
  oHead:Scope(cKey, cKey)
  IF oHead:EOF()
    WARNINGMSG("Накладная " + AllTrim(cNum) + " не найдена.")
    oHead:Close()
    RETURN 0
  ENDIF
  ::cNum := AllTrim(cNum)
  ::lReadOnly := oHead:Value("POSTED")
  IF !::lReadOnly .AND. !oHead:Hold()
    WARNINGMSG("Накладная " + ::cNum + " открыта на другой рабочей станции.")
    oHead:Close()
    RETURN 0
  ENDIF
  // The lock read the header again: posted on another workstation since, it opens read-only.
  IF !::lReadOnly .AND. oHead:Value("POSTED")
    oHead:Release()
    ::lReadOnly := .T.
  ENDIF
  oHead:SetReadOnly(::lReadOnly)
  oLines := Invoice_LinesTable(::cData, cKey)
  oLines:SetReadOnly(::lReadOnly)
  oLines:bChanged := {|| oDoc:ShowTotal()}
  ::oHead := oHead
  ::oLines := oLines
  ::nForm := LOADDFMFILE(::cForms + "invoice.dfm", Self)
  IF ::nForm == 0
    ::Finish()
    RETURN 0
  ENDIF
  SETSTRBYPTR(::nForm, "Caption", "Накладная " + ::cNum)
  // The lines are edited where they stand: typing into a cell starts its edit, as in any grid,
  // rather than searching the lines (the shell makes every form's grid search by typing).
  SETSTRBYPTR(::Control("grdLines"), "OptionsEh", "[]")
  LINKCONTROL("boHead", ::nForm, @oHead)
  ::nHead := LINKCONTROL("tbHead", ::nForm, @oHead)
  LINKCONTROL("boLines", ::nForm, @oLines)
  ::nLines := LINKCONTROL("tbLines", ::nForm, @oLines)
  SETBOOLBYPTR(::nHead, "Active", .T.)
  SETBOOLBYPTR(::nLines, "Active", .T.)
  ::ShowHead()
  EXECUTESHELLMETHOD("DSetModalVisible", 1, ::nForm, IIF(lModal, 1, 0), 1)
RETURN ::nForm

METHOD Control(cName) CLASS TInvoiceDoc
  LOCAL x := NIL
RETURN LINKCONTROL(cName, ::nForm, @x)

METHOD Reopen(nData) CLASS TInvoiceDoc
  SETBOOLBYPTR(nData, "Active", .F.)
  SETBOOLBYPTR(nData, "Active", .T.)
RETURN NIL

// The sum of the lines, the line being edited as typed so far.
METHOD Total() CLASS TInvoiceDoc
RETURN ::oLines:Sum("SUMMA")

METHOD ShowTotal() CLASS TInvoiceDoc
  SETSTRBYPTR(::Control("lbTotal"), "Caption", "Итого: " + LTrim(Str(::Total(), 14, 2)))
RETURN NIL

// A line written, dropped or deleted in the grid: the total follows.
METHOD tbLines_AfterPost(o) CLASS TInvoiceDoc
RETURN ::ShowTotal()

METHOD tbLines_AfterCancel(o) CLASS TInvoiceDoc
RETURN ::ShowTotal()

METHOD tbLines_AfterDelete(o) CLASS TInvoiceDoc
RETURN ::ShowTotal()

// The partner's name, the state and the total under the header.
METHOD ShowHead() CLASS TInvoiceDoc
  LOCAL cPartner := ::oHead:Value("PARTNER")
  SETSTRBYPTR(::Control("lbPartnerName"), "Caption", PartnerName(::cData, cPartner))
  SETSTRBYPTR(::Control("lbState"), "Caption", IIF(::lReadOnly, "Проведена", "Не проведена"))
  ::ShowTotal()
  ::ShowEditable()
RETURN NIL

// A posted invoice cannot change: what would change it is disabled, its edits and grid read-only.
METHOD ShowEditable() CLASS TInvoiceDoc
  LOCAL cName
  FOR EACH cName IN {"btnSave", "btnPost", "btnAddGood"}
    SETBOOLBYPTR(::Control(cName), "Enabled", !::lReadOnly)
  NEXT
  FOR EACH cName IN {"edDate", "edPartner", "edStore", "grdLines"}
    SETBOOLBYPTR(::Control(cName), "ReadOnly", ::lReadOnly)
  NEXT
RETURN NIL

// Posts what the grid and the edits hold and writes the total into the header; .F. when a value
// typed was refused (the window keeps it for correcting).
METHOD Save() CLASS TInvoiceDoc
  IF ::lReadOnly
    RETURN .T.
  ENDIF
  IF !UPDATEBEFORESAVE(::nForm)
    RETURN .F.
  ENDIF
  ::oHead:PutNow("TOTAL", ::Total())
  ::Reopen(::nHead)
  ::ShowHead()
  AEval(s_aJournals, {|o| o:Refresh()})
RETURN .T.

METHOD edPartner_Activate(o) CLASS TInvoiceDoc
  LOCAL cCode
  IF ::lReadOnly
    RETURN NIL
  ENDIF
  cCode := ChooseFrom("partners")
  IF !Empty(cCode) .AND. UPDATEBEFORESAVE(::nForm)
    ::oHead:PutNow("PARTNER", cCode)
    ::Reopen(::nHead)
    ::ShowHead()
  ENDIF
RETURN NIL

// A partner's code typed by hand: the name beside it follows as the edit is left (nothing for a
// code the book does not hold), not only once the invoice is saved.
METHOD edPartner_Exit(o) CLASS TInvoiceDoc
  SETSTRBYPTR(::Control("lbPartnerName"), "Caption", PartnerName(::cData, GETSTRBYPTR(::Control("edPartner"), "Text")))
RETURN NIL

METHOD edStore_Activate(o) CLASS TInvoiceDoc
  LOCAL cCode
  IF ::lReadOnly
    RETURN NIL
  ENDIF
  cCode := ChooseFrom("stores")
  IF !Empty(cCode) .AND. UPDATEBEFORESAVE(::nForm)
    ::oHead:PutNow("STORE", cCode)
    ::Reopen(::nHead)
  ENDIF
RETURN NIL

// A good chosen from the goods list becomes a new line of one unit at its price.
METHOD btnAddGood_Click(o) CLASS TInvoiceDoc
  LOCAL cCode, nPrice, nLine := 0
  IF ::lReadOnly
    RETURN NIL
  ENDIF
  cCode := ChooseFrom("goods")
  IF Empty(cCode) .OR. !UPDATEBEFORESAVE(::nForm)
    RETURN NIL
  ENDIF
  nPrice := LookUp(::cData + "tovar", cCode, "PRICE")
  ::oLines:Sel()
  DBGOTOP()
  DO WHILE !EOF()
    nLine := Max(nLine, FIELDGET(FIELDPOS("LINE")))
    DBSKIP(1)
  ENDDO
  DBAPPEND()
  IF NETERR()
    WARNINGMSG("Не удалось добавить строку: таблица занята.")
    RETURN NIL
  ENDIF
  FIELDPUT(FIELDPOS("NUM"), ::cNum)
  FIELDPUT(FIELDPOS("LINE"), nLine + 1)
  FIELDPUT(FIELDPOS("GOOD"), cCode)
  FIELDPUT(FIELDPOS("QTY"), 1)
  FIELDPUT(FIELDPOS("PRICE"), nPrice)
  FIELDPUT(FIELDPOS("SUMMA"), nPrice)
  DBCOMMIT()
  DBUNLOCK(RECNO())
  ::oLines:Stale()
  ::Reopen(::nLines)
  ::Save()
RETURN NIL

METHOD btnSave_Click(o) CLASS TInvoiceDoc
RETURN ::Save()

// Asks, then posts on the server: the header is let go first, since the procedure claims it.
METHOD btnPost_Click(o) CLASS TInvoiceDoc
  LOCAL lOk := .F., cMsg := Space(200), lCalled, lHeld
  IF ::lReadOnly
    WARNINGMSG("Накладная " + ::cNum + " уже проведена.")
    RETURN NIL
  ENDIF
  IF !::Save()
    RETURN NIL
  ENDIF
  IF Empty(::oHead:Value("PARTNER")) .OR. ::oLines:RecCount() == 0
    WARNINGMSG("Укажите контрагента и хотя бы один товар.")
    RETURN NIL
  ENDIF
  IF YESNOMSG("Провести накладную " + ::cNum + " на сумму " + LTrim(Str(::Total(), 14, 2)) + "?") == 0
    RETURN NIL
  ENDIF
  PROGRESSINIT(3, "Проведение накладной " + ::cNum)
  PROGRESSUPDATE(1)
  ::oHead:Release()
  PROGRESSUPDATE(2)
  lCalled := EXECUTESP(0, "sp\postinvoice", ::cNum, @lOk, @cMsg)
  IF !lCalled
    lOk := .F.
    cMsg := "Сервер не выполнил процедуру проведения."
  ENDIF
  PROGRESSUPDATE(3)
  PROGRESSHIDE()
  IF lOk
    ::lReadOnly := .T.
    ::oHead:SetReadOnly(.T.)
    ::oLines:SetReadOnly(.T.)
    ::Reopen(::nHead)
    ::ShowHead()
    InfoMsg("Накладная " + ::cNum + " проведена.")
  ELSE
    // Not posted: the document takes its header back for further editing. Not when the server did
    // not answer: a lost connection closes the window without letting go of it, and the server
    // that undoes a posting it left half-done must reach that record.
    // Another workstation may have opened it meanwhile, or posted it: this window then only shows it.
    lHeld := !lCalled .OR. (::oHead:Hold() .AND. !::oHead:Value("POSTED"))
    IF !lHeld
      ::oHead:Release()
      ::lReadOnly := .T.
      ::oHead:SetReadOnly(.T.)
      ::oLines:SetReadOnly(.T.)
      ::Reopen(::nHead)
      ::ShowHead()
    ENDIF
    WARNINGMSG(AllTrim(cMsg))
    IF !lHeld .AND. !::oHead:Value("POSTED")
      WARNINGMSG("Накладная " + ::cNum + " открыта на другой рабочей станции.")
    ENDIF
  ENDIF
RETURN NIL

// The print form in the preview, over what the window holds: an unposted invoice is saved first.
METHOD btnPrint_Click(o) CLASS TInvoiceDoc
  IF ::Save()
    PrintInvoice(::cNum)
  ENDIF
RETURN NIL

// The print form saved as PDF in the user's temporary folder, without the preview; the file's name
// is said.
METHOD btnToFile_Click(o) CLASS TInvoiceDoc
  LOCAL cFile
  IF ::Save()
    cFile := InvoiceFileName(::cNum)
    IF Empty(cFile)
      WARNINGMSG("Нет папки для файлов: войдите в программу заново.")
    ELSEIF PrintInvoiceToFile(::cNum, cFile)
      InfoMsg("Накладная " + ::cNum + " сохранена в файл " + cFile)
    ENDIF
  ENDIF
RETURN NIL

METHOD btnClose_Click(o) CLASS TInvoiceDoc
RETURN ::Finish()

// A task done is told with the information icon; the warning icon stays for what went wrong.
STATIC FUNCTION InfoMsg(cText)
  D_CUSTOMMSG("ИНФОРМАЦИЯ", cText, "'OK' 1", 1, 1)
RETURN NIL

// The main window's save command (31) saves as the window's own button does; other commands
// go on to the form's built-in handling.
METHOD Form_InnerEvent(o, nCommand) CLASS TInvoiceDoc
  IF nCommand == 31
    ::Save()
    RETURN 0
  ENDIF
RETURN 1

METHOD CheckRights(o, nTag) CLASS TInvoiceDoc
RETURN 1

METHOD UseInterfaces() CLASS TInvoiceDoc
RETURN -1

METHOD FormGuid() CLASS TInvoiceDoc
RETURN ""

// The window's close query has just posted what the window holds.
METHOD Close(n) CLASS TInvoiceDoc
RETURN ::Finish(.T.)

// Whether a value typed is still being edited: its post was refused.
METHOD Editing() CLASS TInvoiceDoc
RETURN ::oHead:EditMode() > 0 .OR. ::oLines:EditMode() > 0

// After a refused save: "Нет" drops what was typed (.T.); "Да" and "Отмена" keep it for correcting.
METHOD Dropped() CLASS TInvoiceDoc
  IF YESNOCANCELMSG("Сохранить изменения?") != 7
    RETURN .F.
  ENDIF
  ::oHead:Cancel()
  ::oLines:Cancel()
  // The lines written before stay: the header's total follows them.
  ::oHead:PutNow("TOTAL", ::Total())
  // The edits show the stored values again, so leaving them writes nothing.
  ::Reopen(::nHead)
RETURN .T.

// What the user typed is posted, the header let go, the tables closed. A value the save refuses
// keeps the window open unless the user drops it; lPosted: the close query posted already, and
// said any refusal.
METHOD Finish(lPosted) CLASS TInvoiceDoc
  LOCAL lEmpty := .F., lSaved
  IF ::nForm != 0 .AND. !::lReadOnly
    lSaved := IIF(lPosted == .T. .AND. ::Editing(), .F., ::Save())
    IF !lSaved .AND. !::Dropped()
      RETURN NIL
    ENDIF
  ENDIF
  // A new invoice left without a partner and without lines is not kept in the journal.
  IF ::lCreated .AND. !::lReadOnly .AND. ::oHead != NIL .AND. ::oLines != NIL
    lEmpty := Empty(::oHead:Value("PARTNER")) .AND. ::oLines:RecCount() == 0
  ENDIF
  IF ::oLines != NIL
    SETBOOLBYPTR(::nLines, "Active", .F.)
    ::oLines:Close()
    ::oLines := NIL
  ENDIF
  IF ::oHead != NIL
    SETBOOLBYPTR(::nHead, "Active", .F.)
    IF lEmpty
      ::oHead:Sel()
      DBDELETE()
      DBCOMMIT()
    ENDIF
    ::oHead:Release()
    ::oHead:Close()
    ::oHead := NIL
  ENDIF
  IF ::nForm != 0
    CLOSEFORM(::nForm)
  ENDIF
  AEval(s_aJournals, {|o| o:Refresh()})
RETURN NIL
