// The demo's system library: the main function the desktop runs after log-in, RunForm for the
// workplace tree's module nodes, and the windows those open. The goods card is a run-time form over
// the trading data's goods; it saves what the user typed as a new good of tovar.dbf.

STATIC s_cForms := ""
STATIC s_cData := ""

// The log-in's values: server part, enterprise GUID, local server, program folder, enterprise
// folder, temporary folder, user, role, enterprise name, its type, host program, industry.
// The installation keeps its forms beside the server part's "data" folder.
FUNCTION gcMainFunction(cProPath, cGuid, cLocal, cAppPath, cDbFolder, cTemp, cUser, cRole, cName, cType, cHost, cTune)
  s_cForms := cProPath + "../../forms/"
  s_cData := cDbFolder
  TradeReportsInit(cDbFolder, cUser, cProPath, cTemp)
  // A recovery of the tables cut off before its end left its mark: the login offers it again
  // before anyone works in half-mended tables.
  IF FILE(cDbFolder + "recovery.txt")
    RETURN 256
  ENDIF
RETURN 0

FUNCTION RunForm(cModule, lFirst, aParams, xNil, lModal, nK)
  LOCAL oCard, cKey := Lower(AllTrim(cModule))
  lModal := lModal == .T.
  // One case a module: the module file is loaded on its first use.
  DO CASE
  CASE cKey == "goods"
    RETURN RunIn("reflists", {|| RefList_Run("goods", s_cForms, s_cData, lModal, .F.)})
  CASE cKey == "partners"
    RETURN RunIn("reflists", {|| RefList_Run("partners", s_cForms, s_cData, lModal, .F.)})
  CASE cKey == "invoices"
    RETURN RunIn("invoices", {|| Invoices_Run(s_cForms, s_cData, lModal)})
  CASE cKey == "goodscard"
    oCard := TGoodsCard():New()
    RETURN oCard:Open(s_cForms + "goods.dfm", lModal)
  CASE cKey == "stockrep"
    RETURN ShowStockReport()
  CASE cKey == "goodsreports"
    RETURN ChooseGoodsReport()
  CASE cKey == "goodsform"
    RETURN ShowGoodsForm()
  ENDCASE
RETURN 0

// A choice from a reference book ("goods", "partners" or "stores"): the code chosen, "" when none.
FUNCTION ChooseFrom(cKind)
RETURN RunIn("reflists", {|| RefList_Run(cKind, s_cForms, s_cData, .T., .T.)})

// The card code of a newly registered enterprise: the demo keeps none, the register's stays.
FUNCTION SetPartCode(cName)
RETURN ""

// The general filters a grid's pop-up menu offers ("key;caption;checked;..."): the demo keeps none.
FUNCTION GetFilterListForShell(cUser, cIdGrid)
RETURN ""

// Loads a module of the installation once, then runs what it offers.
STATIC FUNCTION RunIn(cModule, bRun)
  IF !__LOADMODULE(cModule) .OR. !__LOADMODULE("dbftable")
    RETURN 0
  ENDIF
RETURN Eval(bRun)

// The workplace tree's tasks in console mode start here, each on a script thread of its own: the
// main window's id, the node's parameters, the folders and the user, the node and its subsystem.
FUNCTION Zorv5_Main_Function(cWnd, cParams, cPro, cWork, cLocal, cApp, cFolder, cTemp, cUser, cBook, cRole, cNode, cCode, cSvr, cNode2, cFlag)
  IF Lower(AllTrim(cParams)) == "turnover"
    TurnoverListing(cFolder, cNode, cSvr)
  ENDIF
  IF Lower(AllTrim(cParams)) == "recalc"
    RecalcBalances(cFolder, cNode, cSvr)
  ENDIF
RETURN NIL

// The program form closes the script forms before a task thread starts; the demo keeps none open.
FUNCTION CloseAllWinForms()
RETURN NIL

// The shell releases the databases around exclusive work (a reindex, a recovery) and reopens them
// afterwards: the session lets its tables go ("3") and takes them again as its modules need them
// ("1"); the demo keeps no global values and no data dictionary of its own.
FUNCTION ZorvActive_Stax(cMode, cPath)
  IF cMode == "3"
    DBCLOSEALL()
  ENDIF
RETURN .T.

FUNCTION CGlobalVars(lClear)
RETURN .T.

FUNCTION CloseDictionary()
RETURN .T.

FUNCTION OpenDictionary()
RETURN .T.

// The goods' turnover in the console window: a choice menu asks the order, the listing shows the
// goods groups with their balances, sales and the total; Enter asks the order again, Esc (or the close box) ends.
STATIC FUNCTION TurnoverListing(cFolder, cNode, cSvr)
  LOCAL aRows := TurnoverRows(cFolder), nKey := 13, cChoice, nOrder
  CONSOLE_INIT()
  CHILD_FORM_CREATE(cNode, cSvr)
  DO WHILE nKey != 27
    IF nKey == 13
      cChoice := SHOWGRABOXMENU("1" + Chr(5) + "M" + Chr(5) + "Порядок строк" + Chr(5) + "N" + Chr(5) + ;
                                "По коду" + Chr(5) + "Y" + Chr(5) + "Y" + Chr(5) + ;
                                "По наименованию" + Chr(5) + "Y" + Chr(5) + "N" + Chr(5) + ;
                                "По сумме" + Chr(5) + "Y" + Chr(5) + "N" + Chr(5), 0)
      nOrder := Val(cChoice)
      IF nOrder == 0
        EXIT
      ENDIF
      ShowTurnover(aRows, nOrder)
    ENDIF
    nKey := INKEY(0)
  ENDDO
  CHILD_FORM_DESTROY()
RETURN NIL

STATIC FUNCTION ShowTurnover(aRows, nOrder)
  LOCAL i, nTotal := 0, nRow := 4
  DO CASE
  CASE nOrder == 2
    ASort(aRows,,, {|a, b| a[2] < b[2]})
  CASE nOrder == 3
    ASort(aRows,,, {|a, b| a[5] > b[5]})
  OTHERWISE
    ASort(aRows,,, {|a, b| a[1] < b[1]})
  ENDCASE
  DISPBOX(0, 0, 24, 79)
  DISPOUTAT(1, 2, PadC("Оборотная ведомость по группам товаров", 76), "W+/B")
  DISPOUTAT(3, 2, PadR("Код", 8) + PadR("Группа", 30) + PadL("Остаток", 10) + PadL("Продано", 10) + PadL("Выручка", 16), "GR+/B")
  FOR i := 1 TO Len(aRows)
    DISPOUTAT(nRow, 2, PadR(aRows[i][1], 8) + PadR(aRows[i][2], 30) + Str(aRows[i][3], 10, 3) + Str(aRows[i][4], 10, 3) + ;
              Str(aRows[i][5], 16, 2), "W/B")
    nTotal := nTotal + aRows[i][5]
    nRow := nRow + 1
  NEXT
  DISPOUTAT(nRow + 1, 2, PadR("Итого", 58) + Str(nTotal, 16, 2), "W+/B")
  DISPOUTAT(23, 2, PadR("Enter - другой порядок, Esc - выход", 76), "N/W")
RETURN NIL

// The period the forms show: the first day of the demo's year.
FUNCTION ds_CURR_BEG(cCode)
RETURN "20240101"

// The enterprise's settings the reports ask with GLOBAL that the system library keeps: the demo
// company keeps its books under the simplified tax system from the start of its period, by the
// notification below, and its printed forms name who made them and when ("1": printed).
FUNCTION Get_GlobVar_USN_BEG()
RETURN "01.01.2024"

FUNCTION Get_GlobVar_USN_Date()
RETURN "15.12.2023"

FUNCTION Get_GlobVar_USN_NUM()
RETURN "2317"

FUNCTION Get_GlobVar_Prn_User()
RETURN "1"

FUNCTION Get_GlobVar_Prn_date()
RETURN "1"

// An edit of text or dates that takes the focus keeps its text; the cursor goes to its start.
FUNCTION BSYS_ClearCharEdit()
RETURN .F.

FUNCTION CheckReindex()
RETURN 0

// The shell asks before the program ends; the demo keeps nothing open that would stop it.
FUNCTION CloseFromAppExit()
RETURN 1

// The report commands hand the application the staff document a report is about, then clear
// the staff data the reports read; the demo keeps no staff records, so there is nothing to keep.
FUNCTION Set_Kadry_doc_id(cDocId)
RETURN NIL

FUNCTION Clear_Kadry_ForReport()
RETURN NIL

CLASS TGoodsCard
  DATA nForm
  DATA cSaved

  METHOD New()
  METHOD Open(cFile, lModal)
  METHOD Field(cName)
  METHOD btnSave_Click(o)
  METHOD btnClose_Click(o)
  METHOD Form_InnerEvent(o, nCommand)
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

// The card becomes a good of the trading data, counted in pieces; what cannot be one is said and
// nothing is written. The goods table is locked for the look-up and the append, so two
// workstations never add one code twice.
METHOD btnSave_Click(o) CLASS TGoodsCard
  LOCAL cCode := ::Field("edCode"), cName := ::Field("edName"), cGroup := ::Field("edGroup")
  LOCAL cPrice := StrTran(::Field("edPrice"), ",", "."), cWhy := "", lGroup
  DO CASE
  CASE Empty(cCode)
    cWhy := "Укажите код товара"
  CASE Len(cCode) > 10
    cWhy := "Код товара длиннее 10 знаков"
  CASE Empty(cName)
    cWhy := "Укажите наименование товара"
  CASE Len(cName) > 50
    cWhy := "Наименование товара длиннее 50 знаков"
  CASE !IsPrice(cPrice)
    cWhy := "Цена - число не меньше нуля с двумя знаками после точки"
  ENDCASE
  IF Empty(cWhy)
    USE (s_cData + "grpgoods") ALIAS CARDGRP NEW SHARED
    ORDSETFOCUS("CODE")
    lGroup := !Empty(cGroup) .AND. Len(cGroup) <= 4 .AND. DBSEEK(PadR(cGroup, 4))
    USE
    IF !lGroup
      cWhy := "Нет группы товаров " + cGroup
    ENDIF
  ENDIF
  IF Empty(cWhy)
    USE (s_cData + "tovar") ALIAS CARDGOOD NEW SHARED
    ORDSETFOCUS("CODE")
    IF !FLOCK()
      cWhy := "Товары заняты другой рабочей станцией, сохраните карточку ещё раз"
    ELSEIF DBSEEK(PadR(cCode, 10))
      cWhy := "Товар с кодом " + cCode + " уже есть"
    ELSE
      APPEND BLANK
      IF NetErr()
        cWhy := "Товар не добавлен: таблица товаров занята"
      ELSE
        REPLACE CODE WITH cCode, NAME WITH cName, GRP WITH cGroup, UNIT WITH "796", PRICE WITH Val(cPrice), VAT WITH 20
        DBCOMMIT()
      ENDIF
    ENDIF
    DBUNLOCK()
    USE
  ENDIF
  IF !Empty(cWhy)
    WARNINGMSG(cWhy)
    RETURN NIL
  ENDIF
  ::cSaved := cCode
  CLOSEFORM(::nForm)
RETURN NIL

// A price as the goods keep it: digits with at most one point and two decimals, below a billion.
STATIC FUNCTION IsPrice(cText)
  LOCAL nAt := At(".", cText), cWhole := IIF(nAt == 0, cText, Left(cText, nAt - 1))
  LOCAL cPart := IIF(nAt == 0, "", SubStr(cText, nAt + 1))
RETURN !Empty(cWhole) .AND. Len(cWhole) <= 9 .AND. Len(cPart) <= 2 .AND. AllDigits(cWhole) .AND. AllDigits(cPart)

STATIC FUNCTION AllDigits(cText)
  LOCAL i
  FOR i := 1 TO Len(cText)
    IF !(SubStr(cText, i, 1) $ "0123456789")
      RETURN .F.
    ENDIF
  NEXT
RETURN .T.

METHOD btnClose_Click(o) CLASS TGoodsCard
  CLOSEFORM(::nForm)
RETURN NIL

// The main window's save command (31) saves as the card's own button does; other commands go on
// to the form's built-in handling.
METHOD Form_InnerEvent(o, nCommand) CLASS TGoodsCard
  IF nCommand == 31
    ::btnSave_Click(o)
    RETURN 0
  ENDIF
RETURN 1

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
