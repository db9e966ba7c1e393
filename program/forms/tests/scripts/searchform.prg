// The script side of the program's search and reference forms: rows that seek an expression,
// a search menu of fixed variants, the window's object, the global fill settings and reference
// descriptions. What the shell asked is kept in a log the tests take.

STATIC s_cLog := ""
STATIC s_cFillYes := "F"
STATIC s_cFillDoc := ""
STATIC s_oGlobals := NIL

FUNCTION Loaded()
RETURN 1

FUNCTION TakeSearchLog()
  LOCAL c := s_cLog
  s_cLog := ""
RETURN c

FUNCTION SearchNote(c)
  s_cLog += c + ";"
RETURN NIL

FUNCTION SearchRowsNew()
RETURN TSearchRows():New()

FUNCTION SearchFormNew()
RETURN TSearchFormObj():New()

FUNCTION SetFill(cYes, cDoc)
  s_cFillYes := cYes
  s_cFillDoc := cDoc
RETURN NIL

// PublicVars():GloalV() as the program's global settings answer it.
FUNCTION PublicVars()
  IF s_oGlobals == NIL
    s_oGlobals := TSearchGlobals():New()
  ENDIF
RETURN s_oGlobals

// Opens a table by name into the reference list's data set (only the table "CLIENTS" exists).
FUNCTION CreateDBTableForKelvo(nDataSet, cTable)
  SearchNote("Kelvo " + cTable)
RETURN .T.

FUNCTION CreateClassForSearchForm(cClass, nBinder)
  LOCAL o := SearchRowsNew()
  SearchNote("CreateClass " + cClass)
  o:AddField("CODE", "C", 6, 0)
  o:AddField("NAME", "C", 20, 0)
  o:AddRowOf("000001", "Ivanov")
RETURN o

CLASS TSearchGlobals
  DATA FILL_DOC
  METHOD New()
  METHOD GloalV()
  METHOD FILL_YES()
ENDCLASS

METHOD New() CLASS TSearchGlobals
RETURN Self

METHOD GloalV() CLASS TSearchGlobals
  ::FILL_DOC := s_cFillDoc
RETURN Self

METHOD FILL_YES() CLASS TSearchGlobals
RETURN s_cFillYes

// Rows whose orders are their fields, seeking the value of an xBase expression.
CLASS TSearchRows FROM TRowTable
  DATA cTemp
  METHOD OrdKey(xOrder)
  METHOD SeekWithEvalExpr(cExpr, lSoft)
  METHOD addTmpIndexForSearch(cTag)
  METHOD OrdNumber(cName)
ENDCLASS

METHOD OrdNumber(cName) CLASS TSearchRows
  IF cName != NIL .AND. ::cTemp != NIL .AND. Upper(cName) == ::cTemp
    RETURN ::FieldPos("CODE")
  ENDIF
  IF cName == NIL
    RETURN ::nOrder
  ENDIF
RETURN IIF(Empty(cName), 0, ::FieldPos(cName))

METHOD OrdKey(xOrder) CLASS TSearchRows
  SearchNote("OrdKey " + xOrder)
RETURN Upper(xOrder)

METHOD SeekWithEvalExpr(cExpr, lSoft) CLASS TSearchRows
  SearchNote("Seek " + cExpr)
RETURN ::Seek(&(cExpr), lSoft)

METHOD addTmpIndexForSearch(cTag) CLASS TSearchRows
  SearchNote("TmpIndex " + cTag)
  ::cTemp := Upper(cTag)
RETURN .T.

// The script window's object: its search menu and the two questions of the search.
CLASS TSearchFormObj
  DATA oSearch
  DATA lGo
  METHOD New()
  METHOD SetMenu(o)
  METHOD SetGo(l)
  METHOD StartFrmSearch(oForm, cText, nVariant)
  METHOD SetScopeAfterSort(cTag)
ENDCLASS

METHOD New() CLASS TSearchFormObj
  ::lGo := .T.
RETURN Self

METHOD SetMenu(o) CLASS TSearchFormObj
  ::oSearch := o
RETURN o

METHOD SetGo(l) CLASS TSearchFormObj
  ::lGo := l
RETURN l

METHOD StartFrmSearch(oForm, cText, nVariant) CLASS TSearchFormObj
  SearchNote("StartFrmSearch " + IIF(oForm == Self, "self", "other") + " " + cText + " " + LTrim(Str(nVariant)))
RETURN ::lGo

METHOD SetScopeAfterSort(cTag) CLASS TSearchFormObj
  SearchNote("Scope " + cTag)
RETURN NIL

// A search menu of the variants given.
CLASS TSearchVariants
  DATA aItems
  METHOD New()
  METHOD Add(a)
  METHOD ItemsCount()
  METHOD Item(n)
ENDCLASS

FUNCTION SearchVariantsNew()
RETURN TSearchVariants():New()

METHOD New() CLASS TSearchVariants
  ::aItems := {}
RETURN Self

METHOD Add(a) CLASS TSearchVariants
  AAdd(::aItems, a)
RETURN Len(::aItems)

METHOD ItemsCount() CLASS TSearchVariants
RETURN Len(::aItems)

METHOD Item(n) CLASS TSearchVariants
RETURN ::aItems[n]

// A reference description of a value editor.
CLASS TReferDesc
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
  METHOD New(nType, cTune)
ENDCLASS

METHOD New(nType, cTune) CLASS TReferDesc
  ::ReferType := nType
  ::ColumnTune := cTune
  ::TableName := ""
  ::ClassName := ""
  ::BOClassName := ""
  ::OutFields := ""
  ::ReferCaption := ""
  ::TypeFindFieldName := ""
  ::FindFieldName := ""
  ::ReferHeight := 0
  ::ReferWidth := 0
RETURN Self

// The variants of the tests (fields CODE C6, NAME C20, SUM N10.2, DAT D, FLAG L, KIND N3).
FUNCTION StandardMenu()
  LOCAL o := SearchVariantsNew()
  // 1: the code, left-padded, with the tag's own key expression
  o:Add({"By code", {"CODE"}, "CODE", NIL, "", {"Code"}, {.T.}, ""})
  // 2: code and name into a template; the window is asked first
  o:Add({"By code and name", {"CODE", "NAME"}, "CODE", NIL, "CODE+NAME", NIL, NIL, "ask"})
  // 3: a number, a date and a flag
  o:Add({"By sum", {"SUM", "DAT", "FLAG"}, "CODE", NIL, "STR(SUM)+DTOS(DAT)+IIF(FLAG,'T','F')", NIL, NIL, ""})
  // 4: a drop-down list of numbers with a leading-tab piece
  o:Add({"By kind", {"KIND"}, "CODE", {TReferDesc():New(1, "1" + Chr(9) + "Retail; 2" + Chr(9) + "Wholesale;" + Chr(9) + "None")}, "STR(KIND)", NIL, NIL, ""})
  // 5: faults
  o:Add("not an array")
  o:Add({"No fields", "CODE", "CODE"})
  o:Add({"No tag", {"CODE"}, "  "})
  o:Add({"No such field", {"NOPE"}, "CODE"})
  o:Add({"No class", {"NAME"}, "CODE", {TReferDesc():New(0, "")}})
  o:Add({"No fields at all", {}, "CODE"})
  // 11: a drop-down list of texts without tabs
  o:Add({"By name list", {"NAME"}, "NAME", {TReferDesc():New(1, "Ivanov;  Petrov")}, "NAME", NIL, NIL, ""})
  // 12: a tag that is no order of the rows yet
  o:Add({"Temporary", {"CODE"}, "TMPCODE", NIL, "CODE", NIL, NIL, ""})
RETURN o
