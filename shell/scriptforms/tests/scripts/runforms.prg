// Script side of the run-time form tests: a form object that answers the form's questions from
// settings the test makes and notes every call it receives.

STATIC s_cBegin := "20240131"
STATIC s_nRunForm := 0
STATIC s_cRunFormLog := ""

FUNCTION Loaded()
RETURN 1

FUNCTION FormScriptNew()
RETURN TFormScript():New()

FUNCTION ds_CURR_BEG(cCode)
RETURN s_cBegin

FUNCTION SetPeriodBegin(c)
  s_cBegin := c
RETURN c

// The currency-rate book and choice forms: answers what the test set, notes the arguments.
FUNCTION RunForm(cName, l1, cNumeric, n, l2)
  s_cRunFormLog := s_cRunFormLog + "RunForm(" + cName + "," + IIF(cNumeric == NIL, "", cNumeric) + ");"
RETURN s_nRunForm

FUNCTION SetRunFormAnswer(n)
  s_nRunForm := n
RETURN n

FUNCTION TakeRunFormLog()
  LOCAL c := s_cRunFormLog
  s_cRunFormLog := ""
RETURN c

CLASS TFormScript
  DATA cLog
  DATA nRights
  DATA nUse
  DATA cGuid
  DATA lZeroKey
  DATA nInner
  DATA nType
  DATA lChanged
  DATA nEditMode

  METHOD New()
  METHOD Note(c)
  METHOD TakeLog()
  METHOD Set(cName, x)

  METHOD btnSave_Click(o)
  METHOD btnOK_Click(o)
  METHOD btnUp_Click(o)
  METHOD btnUp_MouseUp(o, nButton, nShift, nX, nY)
  METHOD Grid1_KeyDown(o, nKey, nShift)
  METHOD Grid1_DrawColumnCell(o)
  METHOD lk_BeforeButtonClick(o, lCancel, lHand)
  METHOD ebPick_ButtonClick(o, nIndex)
  METHOD ebPick_Validation(o, lCancel)
  METHOD clKinds_ClickCheck(o)
  METHOD tvTree_RebuildTree(o)
  METHOD tbTree_BeforeRefresh(o)
  METHOD tvTree_Changing(o)
  METHOD tvTree_EditNode(o)
  METHOD hdCols_SectionResize(o)
  METHOD Form_Close(o)
  METHOD Form_Create(o)
  METHOD Form_InnerEvent(o, nCmd)
  METHOD CheckRights(o, nTag)
  METHOD UseInterfaces()
  METHOD FormGuid()
  METHOD FormType()
  METHOD ActionSave(l)
  METHOD ActionCancel()
  METHOD ActionCreate()
  METHOD Close(n)
  METHOD bIgnoreClose(l)
  METHOD DocChanged()
  METHOD RefreshForReport()
  METHOD StartFrmContextFilter(o, c1, c2, c3, c4)
  METHOD StartFrmFilterDef(o, c1, c2, n, c3, c4)
  METHOD RestoreBeforeFilter(o, c1, n)
  METHOD GetFilters(o, c1, c2, n)
  METHOD EditMode()
  METHOD Edit()
ENDCLASS

METHOD New() CLASS TFormScript
  ::cLog := ""
  ::nRights := 1
  ::nUse := 0
  ::cGuid := ""
  ::lZeroKey := .F.
  ::nInner := 1
  ::nType := 1
  ::lChanged := .F.
  ::nEditMode := 0
RETURN Self

METHOD Note(c) CLASS TFormScript
  ::cLog := ::cLog + c + ";"
RETURN NIL

METHOD TakeLog() CLASS TFormScript
  LOCAL c := ::cLog
  ::cLog := ""
RETURN c

METHOD Set(cName, x) CLASS TFormScript
  DO CASE
  CASE cName == "rights"
    ::nRights := x
  CASE cName == "use"
    ::nUse := x
  CASE cName == "guid"
    ::cGuid := x
  CASE cName == "zerokey"
    ::lZeroKey := x
  CASE cName == "inner"
    ::nInner := x
  CASE cName == "type"
    ::nType := x
  CASE cName == "changed"
    ::lChanged := x
  CASE cName == "editmode"
    ::nEditMode := x
  ENDCASE
RETURN x

METHOD btnSave_Click(o) CLASS TFormScript
  ::Note("btnSave_Click " + ValType(o))
RETURN NIL

METHOD btnOK_Click(o) CLASS TFormScript
  ::Note("btnOK_Click")
RETURN NIL

METHOD btnUp_Click(o) CLASS TFormScript
  ::Note("btnUp_Click")
RETURN NIL

METHOD btnUp_MouseUp(o, nButton, nShift, nX, nY) CLASS TFormScript
  ::Note("btnUp_MouseUp " + LTrim(Str(nButton)) + " " + LTrim(Str(nShift)) + " " + LTrim(Str(nX)) + " " + LTrim(Str(nY)))
RETURN NIL

METHOD Grid1_KeyDown(o, nKey, nShift) CLASS TFormScript
  ::Note("Grid1_KeyDown " + LTrim(Str(nKey)) + " " + LTrim(Str(nShift)))
  IF ::lZeroKey
    nKey := 0
  ENDIF
RETURN NIL

METHOD lk_BeforeButtonClick(o, lCancel, lHand) CLASS TFormScript
  ::Note("lk_BeforeButtonClick " + IIF(lCancel, ".T.", ".F.") + " " + IIF(lHand, ".T.", ".F."))
  lCancel := ::lZeroKey
RETURN NIL

METHOD ebPick_ButtonClick(o, nIndex) CLASS TFormScript
  ::Note("ebPick_ButtonClick " + ValType(o) + " " + LTrim(Str(nIndex)))
RETURN NIL

// The exit check of an edit with buttons: "zerokey" keeps the focus in it.
METHOD ebPick_Validation(o, lCancel) CLASS TFormScript
  ::Note("ebPick_Validation " + IIF(lCancel, ".T.", ".F."))
  lCancel := ::lZeroKey
RETURN NIL

METHOD clKinds_ClickCheck(o) CLASS TFormScript
  ::Note("clKinds_ClickCheck " + ValType(o))
RETURN NIL

METHOD tvTree_RebuildTree(o) CLASS TFormScript
  ::Note("tvTree_RebuildTree " + ValType(o))
RETURN NIL

METHOD tbTree_BeforeRefresh(o) CLASS TFormScript
  ::Note("tbTree_BeforeRefresh " + ValType(o))
RETURN NIL

METHOD tvTree_Changing(o) CLASS TFormScript
  ::Note("tvTree_Changing " + ValType(o))
RETURN NIL

METHOD tvTree_EditNode(o) CLASS TFormScript
  ::Note("tvTree_EditNode " + ValType(o))
RETURN NIL

METHOD hdCols_SectionResize(o) CLASS TFormScript
  ::Note("hdCols_SectionResize " + ValType(o))
RETURN NIL

METHOD Grid1_DrawColumnCell(o) CLASS TFormScript
  ::Note("Grid1_DrawColumnCell")
RETURN NIL

METHOD Form_Close(o) CLASS TFormScript
  ::Note("Form_Close")
RETURN NIL

METHOD Form_Create(o) CLASS TFormScript
  ::Note("Form_Create")
RETURN NIL

METHOD Form_InnerEvent(o, nCmd) CLASS TFormScript
  ::Note("Form_InnerEvent " + LTrim(Str(nCmd)))
RETURN ::nInner

METHOD CheckRights(o, nTag) CLASS TFormScript
  ::Note("CheckRights " + LTrim(Str(nTag)))
RETURN ::nRights

METHOD UseInterfaces() CLASS TFormScript
RETURN ::nUse

METHOD FormGuid() CLASS TFormScript
RETURN ::cGuid

METHOD FormType() CLASS TFormScript
RETURN ::nType

METHOD ActionSave(l) CLASS TFormScript
  ::Note("ActionSave " + IIF(l == NIL, "NIL", IIF(l, ".T.", ".F.")))
RETURN NIL

METHOD ActionCancel() CLASS TFormScript
  ::Note("ActionCancel")
RETURN NIL

METHOD ActionCreate() CLASS TFormScript
  ::Note("ActionCreate")
RETURN NIL

METHOD Close(n) CLASS TFormScript
  ::Note("Close " + LTrim(Str(n)))
RETURN NIL

METHOD bIgnoreClose(l) CLASS TFormScript
  ::Note("bIgnoreClose " + IIF(l, ".T.", ".F."))
RETURN NIL

METHOD DocChanged() CLASS TFormScript
  ::Note("DocChanged")
RETURN ::lChanged

METHOD RefreshForReport() CLASS TFormScript
  ::Note("RefreshForReport")
RETURN NIL

METHOD StartFrmContextFilter(o, c1, c2, c3, c4) CLASS TFormScript
  ::Note("StartFrmContextFilter " + c1 + " " + c2 + " " + c3 + " " + IIF(c4 == NIL, "NIL", c4))
RETURN NIL

METHOD StartFrmFilterDef(o, c1, c2, n, c3, c4) CLASS TFormScript
  ::Note("StartFrmFilterDef " + c1 + " " + c2 + " " + c3 + " " + c4)
RETURN NIL

METHOD RestoreBeforeFilter(o, c1, n) CLASS TFormScript
  ::Note("RestoreBeforeFilter " + c1)
RETURN NIL

METHOD GetFilters(o, c1, c2, n) CLASS TFormScript
RETURN IIF(ValType(o) == "O" .AND. c2 == "", "k1;First;1;k2;Second;0", "")

METHOD EditMode() CLASS TFormScript
RETURN ::nEditMode

METHOD Edit() CLASS TFormScript
  ::Note("Edit")
  ::nEditMode := 1
RETURN NIL

// A document's object that keeps no flag for a print's save: it has no bIgnoreClose.
FUNCTION PlainDocNew()
RETURN TPlainDoc():New()

CLASS TPlainDoc
  DATA cLog
  METHOD New()
  METHOD TakeLog()
  METHOD CheckRights(o, nTag)
  METHOD UseInterfaces()
  METHOD FormGuid()
  METHOD Form_InnerEvent(o, nCmd)
  METHOD EditMode()
ENDCLASS

METHOD New() CLASS TPlainDoc
  ::cLog := ""
RETURN Self

METHOD TakeLog() CLASS TPlainDoc
  LOCAL c := ::cLog
  ::cLog := ""
RETURN c

METHOD CheckRights(o, nTag) CLASS TPlainDoc
RETURN 1

METHOD UseInterfaces() CLASS TPlainDoc
RETURN -1

METHOD FormGuid() CLASS TPlainDoc
RETURN ""

METHOD Form_InnerEvent(o, nCmd) CLASS TPlainDoc
  ::cLog := ::cLog + "Form_InnerEvent " + LTrim(Str(nCmd)) + ";"
RETURN 1

METHOD EditMode() CLASS TPlainDoc
RETURN 1

// The object a form's script links to an edit: the edit asks it whether to show its help hint.
FUNCTION LinkedEditNew()
RETURN TLinkedEdit():New()

// A variable a script links only to get the control's number.
FUNCTION LinkedText()
RETURN ""

CLASS TLinkedEdit
  DATA cLog
  METHOD New()
  METHOD TakeLog()
  METHOD ShowHint()
ENDCLASS

METHOD New() CLASS TLinkedEdit
  ::cLog := ""
RETURN Self

METHOD TakeLog() CLASS TLinkedEdit
  LOCAL c := ::cLog
  ::cLog := ""
RETURN c

METHOD ShowHint() CLASS TLinkedEdit
  ::cLog := ::cLog + "ShowHint;"
RETURN .F.

// A form's object that hears the form's own keys (the form sees them before its controls).
FUNCTION FormKeysNew()
RETURN TFormKeys():New()

CLASS TFormKeys
  DATA cLog
  METHOD New()
  METHOD TakeLog()
  METHOD Form_KeyDown(o, nKey, nShift)
  METHOD Form_KeyPress(o, cKey)
  METHOD Form_KeyUp(o, nKey, nShift)
ENDCLASS

METHOD New() CLASS TFormKeys
  ::cLog := ""
RETURN Self

METHOD TakeLog() CLASS TFormKeys
  LOCAL c := ::cLog
  ::cLog := ""
RETURN c

METHOD Form_KeyDown(o, nKey, nShift) CLASS TFormKeys
  ::cLog := ::cLog + "Down " + LTrim(Str(nKey)) + " " + LTrim(Str(nShift)) + ";"
RETURN NIL

METHOD Form_KeyPress(o, cKey) CLASS TFormKeys
  ::cLog := ::cLog + "Press " + LTrim(Str(Asc(cKey))) + ";"
RETURN NIL

METHOD Form_KeyUp(o, nKey, nShift) CLASS TFormKeys
  ::cLog := ::cLog + "Up " + LTrim(Str(nKey)) + ";"
RETURN NIL

// A form's object that hears the form's own events other than keys, by name.
FUNCTION FormEventsNew()
RETURN TFormEvents():New()

CLASS TFormEvents
  DATA cLog
  METHOD New()
  METHOD TakeLog()
  METHOD Note(c)
  METHOD Form_Activate(o)
  METHOD Form_Deactivate(o)
  METHOD Form_Click(o)
  METHOD Form_DblClick(o)
  METHOD Form_Hide(o)
  METHOD Form_Paint(o)
  METHOD Form_Resize(o)
  METHOD Form_MouseDown(o)
  METHOD Form_MouseUp(o)
  METHOD Form_MouseWheel(o)
  METHOD Form_MouseWheelDown(o)
  METHOD Form_MouseWheelUp(o)
  METHOD Form_ContextPopup(o)
  METHOD Form_ShortCut(o)
ENDCLASS

METHOD New() CLASS TFormEvents
  ::cLog := ""
RETURN Self

METHOD TakeLog() CLASS TFormEvents
  LOCAL c := ::cLog
  ::cLog := ""
RETURN c

METHOD Note(c) CLASS TFormEvents
  ::cLog := ::cLog + c + ";"
RETURN NIL

METHOD Form_Activate(o) CLASS TFormEvents
RETURN ::Note("Activate")

METHOD Form_Deactivate(o) CLASS TFormEvents
RETURN ::Note("Deactivate")

METHOD Form_Click(o) CLASS TFormEvents
RETURN ::Note("Click")

METHOD Form_DblClick(o) CLASS TFormEvents
RETURN ::Note("DblClick")

METHOD Form_Hide(o) CLASS TFormEvents
RETURN ::Note("Hide")

METHOD Form_Paint(o) CLASS TFormEvents
RETURN ::Note("Paint")

METHOD Form_Resize(o) CLASS TFormEvents
RETURN ::Note("Resize")

METHOD Form_MouseDown(o) CLASS TFormEvents
RETURN ::Note("MouseDown")

METHOD Form_MouseUp(o) CLASS TFormEvents
RETURN ::Note("MouseUp")

METHOD Form_MouseWheel(o) CLASS TFormEvents
RETURN ::Note("MouseWheel")

METHOD Form_MouseWheelDown(o) CLASS TFormEvents
RETURN ::Note("MouseWheelDown")

METHOD Form_MouseWheelUp(o) CLASS TFormEvents
RETURN ::Note("MouseWheelUp")

METHOD Form_ContextPopup(o) CLASS TFormEvents
RETURN ::Note("ContextPopup")

METHOD Form_ShortCut(o) CLASS TFormEvents
RETURN ::Note("ShortCut")
