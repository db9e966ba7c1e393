// The demo's system library: the main function the desktop runs after log-in, RunForm for the
// workplace tree's module nodes, and the windows those open. The goods card is a run-time form over
// the enterprise's goods table; it saves what the user typed as a new record of goods.dbf.

STATIC s_cForms := ""
STATIC s_cData := ""

// The log-in's values: server part, enterprise GUID, local server, program folder, enterprise
// folder, temporary folder, user, role, enterprise name, its type, host program, industry.
// The installation keeps its forms beside the server part's "data" folder.
FUNCTION gcMainFunction(cProPath, cGuid, cLocal, cAppPath, cDbFolder, cTemp, cUser, cRole, cName, cType, cHost, cTune)
  s_cForms := cProPath + "../../forms/"
  s_cData := cDbFolder
RETURN 0

FUNCTION RunForm(cModule, lFirst, aParams, xNil, lModal, nK)
  LOCAL oCard
  IF Lower(AllTrim(cModule)) == "goods"
    oCard := TGoodsCard():New()
    RETURN oCard:Open(s_cForms + "goods.dfm", lModal)
  ENDIF
  // Tasks of the tree whose windows the demo does not have yet say so instead of doing nothing.
  IF !Empty(cModule) .AND. "," + Lower(AllTrim(cModule)) + "," $ ",partners,invoices,stockrep,recalc,"
    WARNINGMSG("Этот раздел демонстрационного предприятия ещё не готов.")
  ENDIF
RETURN 0

// The period the forms show: the first day of the demo's year.
FUNCTION ds_CURR_BEG(cCode)
RETURN "20240101"

FUNCTION CheckReindex()
RETURN 0

// The shell asks before the program ends; the demo keeps nothing open that would stop it.
FUNCTION CloseFromAppExit()
RETURN 1

CLASS TGoodsCard
  DATA nForm
  DATA cSaved

  METHOD New()
  METHOD Open(cFile, lModal)
  METHOD Field(cName)
  METHOD btnSave_Click(o)
  METHOD btnClose_Click(o)
  METHOD CheckRights(o, nTag)
  METHOD UseInterfaces()
  METHOD FormGuid()
  METHOD Close(n)
ENDCLASS

METHOD New() CLASS TGoodsCard
  ::nForm := 0
  ::cSaved := ""
RETURN Self

METHOD Open(cFile, lModal) CLASS TGoodsCard
  ::nForm := LOADDFMFILE(cFile, Self)
  IF ::nForm == 0
    RETURN 0
  ENDIF
  EXECUTESHELLMETHOD("DSetModalVisible", 1, ::nForm, IIF(lModal, 1, 0), 1)
RETURN ::nForm

// The text of one of the card's edits.
METHOD Field(cName) CLASS TGoodsCard
  LOCAL x := ""
  LOCAL nEdit := LINKCONTROL(cName, ::nForm, @x)
RETURN AllTrim(GETSTRBYPTR(nEdit, "Text"))

METHOD btnSave_Click(o) CLASS TGoodsCard
  LOCAL cCode := ::Field("edCode"), cName := ::Field("edName")
  LOCAL nPrice := Val(::Field("edPrice")), nQty := Val(::Field("edQty"))
  IF Empty(cCode)
    WARNINGMSG("Укажите код товара")
    RETURN NIL
  ENDIF
  USE (s_cData + "goods") ALIAS GOODS NEW SHARED
  APPEND BLANK
  REPLACE CODE WITH cCode, NAME WITH cName, PRICE WITH nPrice, QTY WITH nQty
  DBCOMMIT()
  DBUNLOCK()
  USE
  ::cSaved := cCode
  CLOSEFORM(::nForm)
RETURN NIL

METHOD btnClose_Click(o) CLASS TGoodsCard
  CLOSEFORM(::nForm)
RETURN NIL

METHOD CheckRights(o, nTag) CLASS TGoodsCard
RETURN 1

METHOD UseInterfaces() CLASS TGoodsCard
RETURN -1

METHOD FormGuid() CLASS TGoodsCard
RETURN ""

// The close query asks the card; it lets the form go.
METHOD Close(n) CLASS TGoodsCard
  CLOSEFORM(::nForm)
RETURN NIL
