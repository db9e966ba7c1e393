// Scripts of the shell's windows over the server's tables: a posting template the user writes, and
// a table shown as a workbook.
FUNCTION Loaded()
RETURN 1

// The editor's answer and the text the script holds afterwards: "L:.T. <text>" or "L:.F. <text>".
FUNCTION EditTemplate(nEditable, nJournal, cText)
  LOCAL lDone := SHOWPROVODKAEDITOR(nEditable, nJournal, @cText)
RETURN IIF(lDone, "L:.T. ", "L:.F. ") + cText

FUNCTION OpenSheet(cFile)
  EXECUTESHELLMETHOD("StartXLSSheet", 0, cFile)
RETURN "done"
