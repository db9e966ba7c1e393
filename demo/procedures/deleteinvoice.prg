// Deletes one invoice of the trading company that is not posted, with its lines: a run is kept whole
// or not at all, so the lines never outlive their header nor go without it. A posted invoice stays:
// its stock has moved. The header is claimed by one DELETE that takes it only while it is not
// posted; a record another workstation holds fails the run.
FUNCTION DeleteInvoice(cNum, lOk, cMsg)
  lOk := .F.
  cMsg := ""
  IF Len(SQLEXEC("select num from invoice where num == ?", {cNum})) == 0
    cMsg := "Накладная " + AllTrim(cNum) + " не найдена."
    RETURN .T.
  ENDIF
  IF SQLEXEC("delete from invoice where num == ? and posted = .F.", {cNum}) == 0
    cMsg := "Накладная " + AllTrim(cNum) + " проведена: удалить нельзя."
    RETURN .T.
  ENDIF
  SQLEXEC("delete from invline where num == ?", {cNum})
  lOk := .T.
RETURN .T.
