// Script side of the program's sort menu: rows that make a temporary order on request and a form
// that is told the order chosen.

STATIC s_cLog := ""

FUNCTION Loaded()
RETURN 1

FUNCTION SortRowsNew()
RETURN TSortRows():New()

FUNCTION SortFormNew()
RETURN TSortForm():New()

FUNCTION TakeSortLog()
  LOCAL c := s_cLog
  s_cLog := ""
RETURN c

CLASS TSortRows FROM TGridRows
  METHOD addTmpIndexForSearch(cKey)
ENDCLASS

METHOD addTmpIndexForSearch(cKey) CLASS TSortRows
  s_cLog := s_cLog + "addTmpIndexForSearch " + cKey + ";"
RETURN .T.

CLASS TSortForm
  METHOD New()
  METHOD SetScopeAfterSort(cKey)
ENDCLASS

METHOD New() CLASS TSortForm
RETURN Self

METHOD SetScopeAfterSort(cKey) CLASS TSortForm
  s_cLog := s_cLog + "SetScopeAfterSort " + cKey + ";"
RETURN NIL
