// What the grid's search command (F7) offers in the reference books of goods, partners and
// warehouses, the lists the program opens by a table's name, and the company's global settings.
// A search variant names the fields the user fills in, the tag the list seeks in and how the
// values make its key. Codes of goods groups and warehouses carry leading zeros: "3" typed into
// such a code is looked up as "0003"; a value ending in "*" finds the first record beginning with it.

STATIC s_oCompany := NIL
STATIC s_aListTables := {}

// The settings every window of the company reads: codes are filled with zeros on the left.
FUNCTION PublicVars()
  IF s_oCompany == NIL
    s_oCompany := TCompanySettings():New()
  ENDIF
RETURN s_oCompany

CLASS TCompanySettings
  DATA FILL_DOC
  DATA CLEARCHAREDIT
  METHOD New()
  METHOD GloalV()
  METHOD FILL_YES()
ENDCLASS

METHOD New() CLASS TCompanySettings
  ::FILL_DOC := "0"
  // Empty: entering an edit puts the caret at its start.
  ::CLEARCHAREDIT := ""
RETURN Self

METHOD GloalV() CLASS TCompanySettings
RETURN Self

METHOD FILL_YES() CLASS TCompanySettings
RETURN "T"

// The search menu of a reference book ("goods", "partners" or "stores").
FUNCTION SearchMenuOf(cKind)
  LOCAL o := TSearchMenu():New()
  DO CASE
  CASE cKind == "goods"
    o:Add({"Код товара", {"CODE"}, "CODE", NIL, "", {"Код товара"}, NIL, ""})
    o:Add({"Наименование", {"NAME"}, "NAME", NIL, "", {"Наименование"}, NIL, ""})
    o:Add({"Код группы", {"GRP"}, "GRP", NIL, "GRP", {"Код группы"}, {.T.}, ""})
    o:Add({"Группа из справочника", {"GRP"}, "GRP", {TSearchRefer():New("grpgoods", "Группы товаров")}, "GRP", ;
           {"Группа"}, NIL, ""})
  CASE cKind == "partners"
    o:Add({"Код контрагента", {"CODE"}, "CODE", NIL, "", {"Код"}, NIL, ""})
    o:Add({"Наименование", {"NAME"}, "NAME", NIL, "", {"Наименование"}, NIL, ""})
  OTHERWISE
    o:Add({"Код склада", {"CODE"}, "CODE", NIL, "", {"Код склада"}, {.T.}, ""})
  ENDCASE
RETURN o

CLASS TSearchMenu
  DATA aItems
  METHOD New()
  METHOD Add(a)
  METHOD ItemsCount()
  METHOD Item(n)
ENDCLASS

METHOD New() CLASS TSearchMenu
  ::aItems := {}
RETURN Self

METHOD Add(a) CLASS TSearchMenu
  AAdd(::aItems, a)
RETURN Len(::aItems)

METHOD ItemsCount() CLASS TSearchMenu
RETURN Len(::aItems)

METHOD Item(n) CLASS TSearchMenu
RETURN ::aItems[n]

// A value chosen from another reference book: its list opens by the table's name and gives
// back the chosen record's code.
CLASS TSearchRefer
  DATA ReferType
  DATA ColumnTune
  DATA TableName
  DATA ClassName
  DATA BOClassName
  DATA OutFields
  DATA ReferCaption
  DATA TypeFindFieldName
  DATA FindFieldName
  DATA ReferHeight
  DATA ReferWidth
  METHOD New(cTable, cCaption)
ENDCLASS

METHOD New(cTable, cCaption) CLASS TSearchRefer
  ::ReferType := 0
  ::ColumnTune := ""
  ::TableName := cTable
  ::ClassName := ""
  ::BOClassName := ""
  ::OutFields := "CODE"
  ::ReferCaption := cCaption
  ::TypeFindFieldName := ""
  ::FindFieldName := "CODE"
  ::ReferHeight := 0
  ::ReferWidth := 0
RETURN Self

// Opens a table of the enterprise by its name into a list window's data set. Only a plain name
// of a table in the enterprise folder is taken. The tables of lists whose windows are gone are
// closed first.
FUNCTION CreateDBTableForKelvo(nDataSet, cTable)
  LOCAL cName := Lower(AllTrim(cTable)), oTable, aKeep := {}, i
  FOR i := 1 TO Len(s_aListTables)
    IF GETBOOLBYPTR(s_aListTables[i][1], "Active")
      AAdd(aKeep, s_aListTables[i])
    ELSE
      s_aListTables[i][2]:Close()
    ENDIF
  NEXT
  s_aListTables := aKeep
  IF Empty(cName) .OR. !PlainTableName(cName)
    WARNINGMSG("Недопустимое имя таблицы: " + AllTrim(cTable))
    RETURN .F.
  ENDIF
  IF !__LOADMODULE("dbftable")
    RETURN .F.
  ENDIF
  DO CASE
  CASE cName == "grpgoods"
    oTable := TDbfTable():New(s_cData + cName, NIL, {{"CODE", "Код"}, {"NAME", "Наименование"}}, "CODE")
  CASE cName == "tovar"
    oTable := TDbfTable():New(s_cData + cName, NIL, {{"CODE", "Код"}, {"NAME", "Наименование"}, {"GRP", "Группа"}, ;
                              {"PRICE", "Цена"}}, "NAME")
  CASE cName == "partners"
    oTable := TDbfTable():New(s_cData + cName, NIL, {{"CODE", "Код"}, {"NAME", "Наименование"}, {"CITY", "Город"}}, "NAME")
  OTHERWISE
    oTable := TDbfTable():New(s_cData + cName, NIL, NIL, NIL)
  ENDCASE
  IF !oTable:Opened()
    WARNINGMSG("Не удалось открыть таблицу " + cName)
    RETURN .F.
  ENDIF
  IF LINKCONTROL("DataSet", nDataSet, @oTable) == 0
    oTable:Close()
    RETURN .F.
  ENDIF
  AAdd(s_aListTables, {nDataSet, oTable})
RETURN .T.

STATIC FUNCTION PlainTableName(cName)
  LOCAL i
  FOR i := 1 TO Len(cName)
    IF !(SubStr(cName, i, 1) $ "abcdefghijklmnopqrstuvwxyz0123456789_")
      RETURN .F.
    ENDIF
  NEXT
RETURN .T.
