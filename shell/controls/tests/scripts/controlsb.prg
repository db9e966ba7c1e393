// The script behind the combined fixture form: its goods (grid, label, memo) and groups (data
// tree) as rows, and the form object that sorts, searches and runs the pop-up menu's commands.

STATIC s_cLog := ""

FUNCTION Loaded()
RETURN 1

FUNCTION TakeFormLog()
  LOCAL c := s_cLog
  s_cLog := ""
RETURN c

FUNCTION GoodsRowsNew()
  LOCAL o := TGridRows():New()
  o:AddField("CODE", "N", 6, 0)
  o:AddField("NAME", "C", 20, 0)
  o:AddField("NOTE", "M", 10, 0)
  o:AddRowOf(1, "Bolts", "steel")
  o:AddRowOf(2, "Nails", "short")
  o:AddRowOf(3, "Screws", "")
  o:SetSorts("CODE;By code;NAME;By name")
RETURN o

// id, parent, name, terminal: Goods (Food, Tools), Services; keys right-aligned in ten places.
FUNCTION GroupRowsNew()
  LOCAL o := TRowTable():New()
  LOCAL a, r, i
  o:AddField("ID", "N", 6, 0)
  o:AddField("PARENT", "N", 6, 0)
  o:AddField("NAME", "C", 20, 0)
  o:AddField("ISTERMINAL", "L", 1, 0)
  o:AddField("PKEY", "C", 10, 0)
  o:AddField("IKEY", "C", 10, 0)
  a := {{1, 0, "Goods", .F.}, {2, 0, "Services", .T.}, {12, 1, "Food", .T.}, {13, 1, "Tools", .T.}}
  FOR i := 1 TO Len(a)
    r := a[i]
    o:AddRowOf(r[1], r[2], r[3], r[4], PadL(LTrim(Str(r[2])), 10), PadL(LTrim(Str(r[1])), 10))
  NEXT
RETURN o

FUNCTION ControlsFormNew()
RETURN TControlsForm():New()

CLASS TControlsForm
  DATA oMenu
  METHOD New()
  METHOD StartfrmSort(oForm, cGrid, cDs, nIndex)
  METHOD StartF7FrmSearch(oForm, cGrid, cDs, nField)
  METHOD Exec(nTag)
ENDCLASS

METHOD New() CLASS TControlsForm
  ::oMenu := TSearchMenu():New(2)
RETURN Self

METHOD StartfrmSort(oForm, cGrid, cDs, nIndex) CLASS TControlsForm
  s_cLog := s_cLog + "Sort " + cGrid + " " + cDs + " " + LTrim(Str(nIndex)) + ";"
RETURN NIL

METHOD StartF7FrmSearch(oForm, cGrid, cDs, nField) CLASS TControlsForm
  s_cLog := s_cLog + "Search " + cGrid + " " + cDs + " " + LTrim(Str(nField)) + ";"
RETURN NIL

METHOD Exec(nTag) CLASS TControlsForm
  s_cLog := s_cLog + "Exec " + LTrim(Str(nTag)) + ";"
RETURN NIL
