// Script side of the grid's tests: rows with a sort list of their own, the saved filters of a
// user, a form object that sorts and searches, and a script search menu.

STATIC s_cFilters := ""
STATIC s_nFilterAsks := 0
STATIC s_cLog := ""
STATIC s_lReferAnswer := .T.

FUNCTION Loaded()
RETURN 1

FUNCTION GridRowsNew()
RETURN TGridRows():New()

FUNCTION GridFormNew()
RETURN TGridForm():New()

FUNCTION SearchMenuNew(n)
RETURN TSearchMenu():New(n)

FUNCTION SetFilterList(c)
  s_cFilters := c
RETURN NIL

FUNCTION FilterAsks()
RETURN s_nFilterAsks

FUNCTION TakeGridLog()
  LOCAL c := s_cLog
  s_cLog := ""
RETURN c

FUNCTION GetFilterListForShell(cUser, cGrid)
  s_nFilterAsks := s_nFilterAsks + 1
  s_cLog := s_cLog + "GetFilterListForShell " + cUser + ";"
RETURN s_cFilters

FUNCTION StartFrmFilterDefFunc(cUser, cGrid, oCont, cId)
  s_cLog := s_cLog + "StartFrmFilterDefFunc " + cUser + " " + cId + ";"
RETURN NIL

CLASS TGridRows FROM TRowTable
  DATA cSorts
  METHOD SetSorts(c)
  METHOD SortList()
ENDCLASS

METHOD SetSorts(c) CLASS TGridRows
  ::cSorts := c
RETURN NIL

METHOD SortList() CLASS TGridRows
RETURN IIF(::cSorts == NIL, "", ::cSorts)

CLASS TGridForm
  DATA oMenu
  METHOD New()
  METHOD SetMenu(o)
  METHOD StartfrmSort(oForm, cGrid, cDs, nIndex)
  METHOD StartF7FrmSearch(oForm, cGrid, cDs, nField)
ENDCLASS

METHOD New() CLASS TGridForm
RETURN Self

METHOD SetMenu(o) CLASS TGridForm
  ::oMenu := o
RETURN NIL

METHOD StartfrmSort(oForm, cGrid, cDs, nIndex) CLASS TGridForm
  s_cLog := s_cLog + "StartfrmSort " + cGrid + " " + cDs + " " + LTrim(Str(nIndex)) + " " + ValType(oForm) + ";"
RETURN NIL

METHOD StartF7FrmSearch(oForm, cGrid, cDs, nField) CLASS TGridForm
  s_cLog := s_cLog + "StartF7FrmSearch " + cGrid + " " + cDs + " " + LTrim(Str(nField)) + ";"
RETURN NIL

CLASS TSearchMenu
  DATA aItems
  METHOD New(n)
  METHOD ItemsCount()
  METHOD Item(n)
ENDCLASS

METHOD New(n) CLASS TSearchMenu
  LOCAL i
  ::aItems := {}
  FOR i := 1 TO n
    AAdd(::aItems, {"Field" + LTrim(Str(i)), i})
  NEXT
RETURN Self

METHOD ItemsCount() CLASS TSearchMenu
RETURN Len(::aItems)

METHOD Item(n) CLASS TSearchMenu
RETURN ::aItems[n]

// The reference book of the reference edits: logs its arguments and answers as told.

FUNCTION SetReferAnswer(l)
  s_lReferAnswer := l
RETURN NIL

FUNCTION RunReferFromShell(oForm, cName, cDs, cBo, cList, cSelect, cCancel, cHand, cText, xTenth)
  s_cLog := s_cLog + "Refer " + ValType(oForm) + "|" + cName + "|" + cDs + "|" + cBo + "|" + cList + "|" + ;
    cSelect + "|" + cCancel + "|" + cHand + "|" + cText + "|" + ValType(xTenth) + ";"
RETURN s_lReferAnswer

FUNCTION UpdateStatusText(c)
  s_cLog := s_cLog + "Status " + c + ";"
RETURN NIL

// The analytic edit's script object: a mask of digits and separators, or told to refuse or take
// every key; each question is logged.

FUNCTION AnalitNew(nMode)
RETURN TAnalit():New(nMode)

CLASS TAnalit
  DATA nMode
  DATA cCorrect
  DATA nPressed
  DATA nCheck
  METHOD New(nMode)
  METHOD grMaskCorrectInput(cMask, cText, cKey, nPos)
  METHOD GetCorrectAnalit()
  METHOD RunAnalitStructForm()
  METHOD CheckPressedButton()
  METHOD CheckAnalitForCorrectInput(l)
  METHOD Answer(cCorrect, nPressed, nCheck)
ENDCLASS

METHOD New(nMode) CLASS TAnalit
  ::nMode := nMode
  ::cCorrect := ""
  ::nPressed := 0
  ::nCheck := 1
RETURN Self

METHOD Answer(cCorrect, nPressed, nCheck) CLASS TAnalit
  ::cCorrect := cCorrect
  ::nPressed := nPressed
  ::nCheck := nCheck
RETURN NIL

METHOD grMaskCorrectInput(cMask, cText, cKey, nPos) CLASS TAnalit
  LOCAL lErase := cKey == Chr(8) .OR. cKey == "."
  s_cLog := s_cLog + "Mask " + LTrim(Str(nPos)) + ";"
  IF ::nMode == 1
    RETURN .F.
  ELSEIF ::nMode == 2
    RETURN .T.
  ENDIF
  IF nPos < 1 .OR. nPos > Len(cMask) .OR. SubStr(cMask, nPos, 1) != "9"
    RETURN .F.
  ENDIF
RETURN lErase .OR. (cKey >= "0" .AND. cKey <= "9")

METHOD GetCorrectAnalit() CLASS TAnalit
  s_cLog := s_cLog + "GetCorrectAnalit;"
RETURN ::cCorrect

METHOD RunAnalitStructForm() CLASS TAnalit
  s_cLog := s_cLog + "RunAnalitStructForm;"
RETURN NIL

METHOD CheckPressedButton() CLASS TAnalit
  s_cLog := s_cLog + "CheckPressedButton;"
RETURN ::nPressed

METHOD CheckAnalitForCorrectInput(l) CLASS TAnalit
  s_cLog := s_cLog + "CheckAnalitForCorrectInput " + ValType(l) + ";"
RETURN ::nCheck
