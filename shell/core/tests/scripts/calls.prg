// Script side of the method-call tests.
FUNCTION Loaded()
RETURN 1

// Doubles an integer, flips a logical and sets a word cell beyond 16 bits; all by reference.
FUNCTION Bump(n, l, w, c)
  n := n * 2
  l := !l
  w := 74565
RETURN ValType(c) + c

FUNCTION Kinds(c, l, n, d, dt)
RETURN ValType(c) + ValType(l) + ValType(n) + ValType(d) + ValType(dt) + " " + DToS(dt) + " " + Str(d, 6, 2)

FUNCTION Kind(x)
RETURN ValType(x)

FUNCTION NewCounter()
RETURN TCounter():New()

FUNCTION Fails()
RETURN NoSuchFunction()

CLASS TCounter
  DATA n INIT 0
  METHOD Inc() INLINE ::n := ::n + 1
  METHOD Count() INLINE ::n
  METHOD Name(c) INLINE "counter " + c
  METHOD Half() INLINE ::n / 2
ENDCLASS

// Arrays for the variant conversion.
FUNCTION Triple(c)
RETURN {c, 1, .T.}

FUNCTION NestedArray()
RETURN {{1, 2}, "x"}

FUNCTION DateBlockEmpty()
RETURN {SToD("20000101"), {|| 7 }, {}, NIL, TCounter():New()}

FUNCTION EmptyArray()
RETURN {}

// An array that holds itself.
FUNCTION SelfHolding()
  LOCAL a := {1}
  AAdd(a, a)
RETURN a

FUNCTION SelfHoldingTwice()
  LOCAL a := {1}
  AAdd(a, a)
  AAdd(a, a)
RETURN a

FUNCTION ObjectBeforeSelf()
  LOCAL a := {TCounter():New()}
  AAdd(a, a)
RETURN a

// n numbers 1 to n
FUNCTION Wide(n)
  LOCAL a := Array(n), i
  FOR i := 1 TO n
    a[i] := i
  NEXT
RETURN a

// n elements, each the same array of n numbers: n * (n + 1) once copied out
FUNCTION SharedRows(n)
  LOCAL row := Array(n), a := Array(n)
  AFill(row, 1)
  AFill(a, row)
RETURN a
