// Script side of the shell's windows: the period start, the service pack's month, the tree's
// tasks, the main function of task threads and the program form's RunForm.
FUNCTION Loaded()
RETURN 1

FUNCTION ds_CURR_BEG()
RETURN "20240101"

FUNCTION GetMonthSP()
RETURN 3

FUNCTION GetYearSP()
RETURN 25

FUNCTION TreeHello()
  SharedDataSet("TREEHELLO", "ran")
RETURN NIL

// Every task thread starts here; "num" leaves a number for the caller of RunBlueFunction.
FUNCTION Zorv5_Main_Function(cWnd, cParams, cPro, cWork, cLocal, cApp, cFolder, cTemp, cUser, cBook, cRole, cNode, cCode, cSvr, cNode2, cFlag)
  SharedDataSet("ZORV5MAIN", cParams + "|" + cNode + "|" + cCode + "|" + cFlag)
  IF cParams == "num"
    SharedDataSet("FROM_FR", 5)
  ELSEIF cParams == "fail"
    SharedDataSet("FROM_FR", 1 / "a")
  ELSE
    SharedDataSet("FROM_FR", "blue:" + cParams)
  ENDIF
RETURN NIL

FUNCTION RunForm(cModule, lFirst, aParams, xNil, lModal, nK)
  LOCAL cText := cModule + "|" + ValType(aParams) + "|" + ValType(xNil) + "|" + IIf(lModal, "T", "F") + "|" + Str(nK, 1)
  IF ValType(aParams) == "A"
    cText += "|" + LTrim(Str(Len(aParams)))
  ENDIF
  SharedDataSet("RUNFORM", cText)
RETURN NIL

// "1" under NEEDREINDEX asks the shell to reindex before a task starts.
FUNCTION CheckReindex()
  LOCAL x := SharedDataGet("NEEDREINDEX")
RETURN IIf(ValType(x) == "C" .AND. x == "1", 1, 0)
