// A workplace task in console mode: the tree's thread start calls the main function; it opens
// its window, waits for one key and ends the window, leaving the key under "TASKKEY". The task
// "endless" writes a record to the table named under "TASKTABLE" and never ends by itself.

FUNCTION Loaded()
RETURN 1

FUNCTION Zorv5_Main_Function(cWnd, cParams, cPro, cWork, cLocal, cApp, cFolder, cTemp, cUser, cBook, cRole, cNode, cCode, cSvr, cNode2, cFlag)
  LOCAL k
  CONSOLE_INIT()
  CHILD_FORM_CREATE(cNode, cSvr)
  DISPOUTAT(0, 0, cParams)
  IF cParams == "endless"
    // One record written, then a loop that reads no key: only a stop ends it.
    DBCREATE(SharedDataGet("TASKTABLE"), {{"QTY", "N", 5, 0}})
    USE (SharedDataGet("TASKTABLE")) NEW EXCLUSIVE
    APPEND BLANK
    REPLACE QTY WITH 7
    SharedDataSet("TASKKEY", "looping")
    DO WHILE .T.
    ENDDO
  ENDIF
  k := INKEY(0)
  CHILD_FORM_DESTROY()
  SharedDataSet("TASKKEY", LTrim(Str(k)))
RETURN NIL
