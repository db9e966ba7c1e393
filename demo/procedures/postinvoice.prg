// Posts one invoice of the trading company. The invoice is claimed first: one UPDATE turns its
// POSTED mark on only while it is off, so of two workstations posting it at once one wins. Each
// line then moves its warehouse's balance with one UPDATE, which re-reads the row under its lock:
// two invoices for the same goods posted at once both count. A sale larger than the balance undoes
// the lines already moved and the claim. The postings follow the posted invoice.
FUNCTION PostInvoice(cNum, lOk, cMsg)
  LOCAL aHead, aLines, i, nSign, cStore, cGood, nQty, nTotal, dDate
  lOk := .F.
  cMsg := ""
  IF SQLEXEC("update invoice set posted = .T. where num == ? and posted = .F.", {cNum}) != 1
    cMsg := "Накладная " + AllTrim(cNum) + " уже проведена или не найдена"
    RETURN .T.
  ENDIF
  aHead := SQLEXEC("select kind, store, total, ddate from invoice where num == ?", {cNum})
  nSign := IIF(aHead[1][1] == 2, 1, -1)
  cStore := aHead[1][2]
  nTotal := aHead[1][3]
  dDate := aHead[1][4]
  aLines := SQLEXEC("select good, qty from invline where num == ? order by line", {cNum})
  FOR i := 1 TO Len(aLines)
    cGood := aLines[i][1]
    nQty := aLines[i][2]
    IF nSign > 0
      IF SQLEXEC("update stock set qty = qty + ? where store == ? and good == ?", {nQty, cStore, cGood}) == 0
        SQLEXEC("insert into stock (store, good, qty) values (?, ?, ?)", {cStore, cGood, nQty})
      ENDIF
    ELSEIF SQLEXEC("update stock set qty = qty - ? where store == ? and good == ? and qty >= ?", ;
        {nQty, cStore, cGood, nQty}) != 1
      UndoLines(cStore, aLines, i - 1, nSign)
      SQLEXEC("update invoice set posted = .F. where num == ?", {cNum})
      cMsg := "Недостаточно товара " + AllTrim(cGood) + " на складе " + cStore
      RETURN .T.
    ENDIF
  NEXT
  IF nSign > 0
    SQLEXEC("insert into postings (ddate, debit, credit, summa, doc) values (?, '41', '60', ?, ?)", {dDate, nTotal, cNum})
  ELSE
    SQLEXEC("insert into postings (ddate, debit, credit, summa, doc) values (?, '62', '90', ?, ?)", {dDate, nTotal, cNum})
  ENDIF
  lOk := .T.
RETURN .T.

// Moves back the balances of the first n lines.
STATIC FUNCTION UndoLines(cStore, aLines, n, nSign)
  LOCAL i
  FOR i := 1 TO n
    SQLEXEC("update stock set qty = qty - ? where store == ? and good == ?", {nSign * aLines[i][2], cStore, aLines[i][1]})
  NEXT
RETURN NIL
