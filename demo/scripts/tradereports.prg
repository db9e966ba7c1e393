// The trading company's reports and long operations, linked into the system library: the stock
// report and the invoice print form through the report store, the turnover of the console listing,
// and the stock balances recalculated from the posted invoices on a script thread of their own.

#define STOCK_REPORT "{5D1A6C2E-0000-4000-8000-00000000F011}"
#define INVOICE_FORM "{5D1A6C2E-0000-4000-8000-00000000F012}"
#define GOODS_CATEGORY "{5D1A6C2E-0000-4000-8000-00000000C002}"
#define GOODS_FORM "{5D1A6C2E-0000-4000-8000-00000000F021}"
#define GOODS_FORM_VARIANT "{5D1A6C2E-0000-4000-8000-00000000A0F2}"

STATIC s_cTradeData := ""
STATIC s_cTradeUser := ""
STATIC s_cTradeOut := ""

// The log-in's enterprise folder and user name: the print form prints the invoice that this user
// asked for last. Files of the print forms go to the user's own temporary folder.
FUNCTION TradeReportsInit(cDbFolder, cUser, cProPath, cTemp)
  s_cTradeData := cDbFolder
  s_cTradeOut := IIF(ValType(cTemp) == "C", AllTrim(cTemp), "")
  s_cTradeUser := TradeUserName(cProPath, AllTrim(cUser))
RETURN NIL

// The log-in gives the user's identifier; the print form asks by the user's name.
STATIC FUNCTION TradeUserName(cProPath, cId)
  LOCAL cName := cId
  IF !Empty(cProPath)
    USE (cProPath + "users") ALIAS TRDUSR NEW SHARED
    DO WHILE !Eof()
      IF AllTrim(TRDUSR->ID) == cId
        cName := AllTrim(TRDUSR->NAME)
        EXIT
      ENDIF
      SKIP
    ENDDO
    USE
  ENDIF
RETURN cName

// The report store asks before every preview whether the script takes the report's data itself
// instead; the trading company's reports always go to the preview.
FUNCTION SetFoxReportExport()
RETURN .F.

// Balances by warehouse and goods group, in the preview (printed or saved to PDF or XLSX there).
FUNCTION ShowStockReport()
RETURN EXECUTESHELLMETHOD("FR_PrintReport", 1, STOCK_REPORT, 1, "", 0)

// The goods reports: the user picks one of the category's templates, then the preview.
FUNCTION ChooseGoodsReport()
RETURN EXECUTESHELLMETHOD("FR_PrintReportDialog", 1, GOODS_CATEGORY, 0, "", 0)

// The goods form computed for its variant: the preview saves its totals into the archive.
FUNCTION ShowGoodsForm()
RETURN EXECUTESHELLMETHOD("FR_PrintReport", 1, GOODS_FORM, 1, GOODS_FORM_VARIANT, 0)

// One invoice's print form in the preview. The number is the invoice's, as a number or as its
// text; an unknown one is said so and nothing is printed.
FUNCTION PrintInvoice(xNum)
  IF !RequestInvoice(TradeInvoiceNumber(xNum))
    RETURN 0
  ENDIF
RETURN EXECUTESHELLMETHOD("FR_PrintReport", 1, INVOICE_FORM, 1, "", 0)

// One invoice's print form straight into a file, without the preview: PDF or XLSX by the file's
// extension, a full path. .T. when the file was written; the shell says why when it was not.
FUNCTION PrintInvoiceToFile(xNum, cFile)
  IF !RequestInvoice(TradeInvoiceNumber(xNum))
    RETURN .F.
  ENDIF
RETURN EXECUTESHELLMETHOD("FR_PrintReportToFile", 4, INVOICE_FORM, cFile, "", 0)

// Where the invoice's print form is saved as PDF: "" before a log-in gave the folder.
FUNCTION InvoiceFileName(cNum)
  IF Empty(s_cTradeOut)
    RETURN ""
  ENDIF
RETURN s_cTradeOut + "Накладная " + AllTrim(cNum) + ".pdf"

// The invoice's number as the journal keeps it: six digits with leading zeros.
FUNCTION TradeInvoiceNumber(xNum)
  IF ValType(xNum) == "N"
    RETURN PadL(LTrim(Str(xNum, 10, 0)), 6, "0")
  ENDIF
RETURN AllTrim(xNum)

// Names the invoice the print form prints for this user: the user's own row of the print requests
// (written under its record lock), so two users printing at once never print each other's invoice.
STATIC FUNCTION RequestInvoice(cNum)
  LOCAL lFound, lOk := .F.
  USE (s_cTradeData + "invoice") ALIAS TRDINV NEW SHARED
  ORDSETFOCUS("NUM")
  lFound := !Empty(cNum) .AND. DBSEEK(PadR(cNum, 10))
  USE
  IF !lFound
    WARNINGMSG("Накладная № " + cNum + " не найдена.")
    RETURN .F.
  ENDIF
  USE (s_cTradeData + "prnreq") ALIAS TRDREQ NEW SHARED
  ORDSETFOCUS("USERNAME")
  IF DBSEEK(PadR(Upper(s_cTradeUser), 16))
    lOk := RLOCK()
  ELSE
    APPEND BLANK
    lOk := !NetErr()
  ENDIF
  IF lOk
    // A row found under another spelling of the name takes the users table's.
    REPLACE USERNAME WITH s_cTradeUser, NUM WITH cNum
    DBCOMMIT()
    DBUNLOCK()
  ENDIF
  USE
  IF !lOk
    WARNINGMSG("Запрос печати занят другой рабочей станцией этого пользователя. Повторите печать.")
  ENDIF
RETURN lOk

// The console listing's rows, one per goods group: {code, name, balance over all warehouses,
// quantity sold, sales sum}, from the goods, the balances and the posted sales' lines.
FUNCTION TurnoverRows(cFolder)
  LOCAL aRows := {}, nAt
  USE (cFolder + "grpgoods") ALIAS TRDGRP NEW SHARED
  DO WHILE !Eof()
    AAdd(aRows, {AllTrim(TRDGRP->CODE), AllTrim(TRDGRP->NAME), 0, 0, 0})
    SKIP
  ENDDO
  USE
  USE (cFolder + "tovar") ALIAS TRDGOOD NEW SHARED
  ORDSETFOCUS("CODE")
  USE (cFolder + "stock") ALIAS TRDSTOCK NEW SHARED
  DO WHILE !Eof()
    nAt := GroupOfGood(aRows, TRDSTOCK->GOOD)
    IF nAt > 0
      aRows[nAt][3] := aRows[nAt][3] + TRDSTOCK->QTY
    ENDIF
    SKIP
  ENDDO
  USE
  USE (cFolder + "invoice") ALIAS TRDINV NEW SHARED
  ORDSETFOCUS("NUM")
  USE (cFolder + "invline") ALIAS TRDLINE NEW SHARED
  DO WHILE !Eof()
    DBSELECTAREA("TRDINV")
    IF DBSEEK(TRDLINE->NUM) .AND. TRDINV->POSTED .AND. TRDINV->KIND == 1
      nAt := GroupOfGood(aRows, TRDLINE->GOOD)
      IF nAt > 0
        aRows[nAt][4] := aRows[nAt][4] + TRDLINE->QTY
        aRows[nAt][5] := aRows[nAt][5] + TRDLINE->SUMMA
      ENDIF
    ENDIF
    DBSELECTAREA("TRDLINE")
    SKIP
  ENDDO
  USE
  DBSELECTAREA("TRDINV")
  USE
  DBSELECTAREA("TRDGOOD")
  USE
RETURN aRows

// The row of the good's group (the goods table's area stays where it was selected from).
STATIC FUNCTION GroupOfGood(aRows, cGood)
  LOCAL nArea := Select(), cGroup := ""
  DBSELECTAREA("TRDGOOD")
  IF DBSEEK(cGood)
    cGroup := AllTrim(TRDGOOD->GRP)
  ENDIF
  DBSELECTAREA(nArea)
RETURN AScan(aRows, {|a| a[1] == cGroup})

// The balances rebuilt from the posted invoices: purchases add, sales take away. Nothing is
// written until every line is counted, so a cancel leaves the balances as they were. bStep is
// called with the lines counted and their number every 50 lines and at the end; it answers .F. to
// cancel. Workstations post while we count: the balances are then locked whole, counted again and
// written under that lock, so a posting that moved a balance meanwhile is in what is written, and
// one that comes later waits for the lock and moves the written balance. The result: {lDone,
// nChanged, nLocked} (balances written; all the balances when another workstation held the table,
// or kept a posting under way, so long that nothing was written). bWait, when given, waits its
// one argument in seconds for such a posting and answers .F. to cancel (a console session waits in
// INKEY); without it the wait is a loop on the clock, the only wait a session without a console has.
FUNCTION RecalcStock(cFolder, bStep, bWait)
  LOCAL aCount, nTry := 0, nRec, nAt, nChanged := 0, nLocked := 0, lDone := .F., lLocked := .F.
  LOCAL lCancelled := .F.
  USE (cFolder + "stock") ALIAS TRDSTOCK NEW SHARED
  ORDSETFOCUS("STOREGOOD")
  USE (cFolder + "invoice") ALIAS TRDINV NEW SHARED
  ORDSETFOCUS("NUM")
  USE (cFolder + "invline") ALIAS TRDLINE NEW SHARED
  USE (cFolder + "postings") ALIAS TRDPOST NEW SHARED
  ORDSETFOCUS("DOC")
  IF CountStock(bStep) != NIL
    // Each try waits for the lock a while. A posting that has moved only some of its balances
    // (claimed, its postings not written yet) is let finish first: counted whole now, its other
    // lines would move again after us.
    DO WHILE !lLocked .AND. !lCancelled .AND. nTry < 5
      DBSELECTAREA("TRDSTOCK")
      lLocked := FLOCK()
      nTry := nTry + 1
      IF lLocked .AND. PostingUnderWay()
        DBSELECTAREA("TRDSTOCK")
        DBUNLOCK()
        lLocked := .F.
        IF bWait == NIL
          Pause(0.3)
        ELSE
          lCancelled := !Eval(bWait, 0.3)
        ENDIF
      ENDIF
    ENDDO
    DBSELECTAREA("TRDSTOCK")
    IF lCancelled
      lDone := .F.
    ELSEIF !lLocked
      nLocked := LastRec()
    ELSE
      aCount := CountStock(NIL)
      DBSELECTAREA("TRDSTOCK")
      FOR nRec := 1 TO Len(aCount[1])
        DBGOTO(nRec)
        IF TRDSTOCK->QTY != aCount[1][nRec]
          REPLACE QTY WITH aCount[1][nRec]
          nChanged := nChanged + 1
        ENDIF
      NEXT
      FOR nAt := 1 TO Len(aCount[2])
        APPEND BLANK
        REPLACE STORE WITH aCount[2][nAt][1], GOOD WITH aCount[2][nAt][2], QTY WITH aCount[2][nAt][3]
        nChanged := nChanged + 1
      NEXT
      DBCOMMIT()
      DBUNLOCK()
      lDone := .T.
    ENDIF
  ENDIF
  DBSELECTAREA("TRDPOST")
  USE
  DBSELECTAREA("TRDLINE")
  USE
  DBSELECTAREA("TRDINV")
  USE
  DBSELECTAREA("TRDSTOCK")
  USE
RETURN {lDone, nChanged, nLocked}

// A posted invoice without its postings: its posting is under way on another workstation.
STATIC FUNCTION PostingUnderWay()
  LOCAL lUnderWay := .F.
  DBSELECTAREA("TRDINV")
  DBGOTOP()
  DO WHILE !Eof() .AND. !lUnderWay
    IF TRDINV->POSTED
      DBSELECTAREA("TRDPOST")
      lUnderWay := !DBSEEK(TRDINV->NUM)
      DBSELECTAREA("TRDINV")
    ENDIF
    SKIP
  ENDDO
RETURN lUnderWay

// Lets another workstation's statement take its turn where there is no console to wait in.
STATIC FUNCTION Pause(nSeconds)
  LOCAL nEnd := Seconds() + nSeconds
  DO WHILE Seconds() < nEnd .AND. Seconds() >= nEnd - nSeconds
  ENDDO
RETURN NIL

// One count of the balances over the posted invoices' lines: {the quantity of each stock record by
// its number, {store, good, quantity} of those without a record}; NIL when bStep cancelled it (no
// steps without bStep).
STATIC FUNCTION CountStock(bStep)
  LOCAL aQty, aExtra := {}, nLines, nLine := 0, nSign, nAt
  DBSELECTAREA("TRDSTOCK")
  aQty := Array(LastRec())
  AFill(aQty, 0)
  DBSELECTAREA("TRDLINE")
  nLines := LastRec()
  DBGOTOP()
  DO WHILE !Eof()
    nLine := nLine + 1
    DBSELECTAREA("TRDINV")
    IF DBSEEK(TRDLINE->NUM) .AND. TRDINV->POSTED
      nSign := IIF(TRDINV->KIND == 2, 1, -1)
      DBSELECTAREA("TRDSTOCK")
      IF DBSEEK(TRDINV->STORE + TRDLINE->GOOD)
        aQty[RecNo()] := aQty[RecNo()] + nSign * TRDLINE->QTY
      ELSE
        nAt := AScan(aExtra, {|a| a[1] == TRDINV->STORE .AND. a[2] == TRDLINE->GOOD})
        IF nAt == 0
          AAdd(aExtra, {TRDINV->STORE, TRDLINE->GOOD, 0})
          nAt := Len(aExtra)
        ENDIF
        aExtra[nAt][3] := aExtra[nAt][3] + nSign * TRDLINE->QTY
      ENDIF
    ENDIF
    IF bStep != NIL .AND. (nLine % 50 == 0 .OR. nLine == nLines)
      IF !Eval(bStep, nLine, nLines)
        RETURN NIL
      ENDIF
    ENDIF
    DBSELECTAREA("TRDLINE")
    SKIP
  ENDDO
RETURN {aQty, aExtra}

// The tree's "Пересчёт остатков" on its own script thread: a console window with the progress bar,
// the main window's status-bar progress, Esc to cancel; the outcome said in the window.
FUNCTION RecalcBalances(cFolder, cNode, cSvr)
  LOCAL aDone, nKey := 0
  CONSOLE_INIT()
  CHILD_FORM_CREATE(cNode, cSvr)
  DISPBOX(0, 0, 24, 79)
  DISPOUTAT(1, 2, PadC("Пересчёт остатков по проведённым накладным", 76), "W+/B")
  DISPOUTAT(23, 2, PadR("Esc - прервать (остатки останутся прежними)", 76), "N/W")
  PROGRESSINIT(100, "Пересчёт остатков")
  aDone := RecalcStock(cFolder, {|n, nMax| RecalcStep(n, nMax)}, {|nSeconds| INKEY(nSeconds) != 27})
  PROGRESSHIDE()
  IF aDone[1]
    DISPOUTAT(12, 2, PadC("Пересчёт завершён. Изменено остатков: " + LTrim(Str(aDone[2])), 76), "W+/B")
  ELSEIF aDone[3] > 0
    DISPOUTAT(12, 2, PadC("Остатки заняты другой рабочей станцией: не изменены, повторите пересчёт.", 76), "GR+/B")
  ELSE
    DISPOUTAT(12, 2, PadC("Пересчёт прерван. Остатки не изменены.", 76), "GR+/B")
  ENDIF
  DISPOUTAT(23, 2, PadR("Esc - закрыть", 76), "N/W")
  DO WHILE nKey != 27
    nKey := INKEY(0)
  ENDDO
  CHILD_FORM_DESTROY()
RETURN NIL

// One step: the bar in the window and on the status bar; Esc asks to cancel.
STATIC FUNCTION RecalcStep(nLine, nLines)
  LOCAL nPercent := Int(nLine * 100 / Max(nLines, 1)), nWidth := Int(nLine * 60 / Max(nLines, 1)), nKey
  DISPOUTAT(10, 9, PadR("Строк накладных: " + LTrim(Str(nLine)) + " из " + LTrim(Str(nLines)), 62), "W/B")
  DISPOUTAT(11, 9, Replicate("#", nWidth) + Replicate(".", 60 - nWidth) + Str(nPercent, 4) + "%", "W+/B")
  PROGRESSUPDATE(nPercent)
  nKey := INKEY()
  DO WHILE nKey != 0
    IF nKey == 27
      RETURN .F.
    ENDIF
    nKey := INKEY()
  ENDDO
RETURN .T.
