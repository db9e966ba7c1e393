// Expressions end to end: text in, value out, shown through the literal writer so that the type
// (integer, decimals, string, date) is part of every expected result.
#include <gtest/gtest.h>

#include "fake_record.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/xbase/format.h"
#include "platform/xbase/lexer.h"
#include "platform/xbase/literal.h"
#include "platform/xbase/parser.h"

namespace zorv::xbase {
namespace {

using testing::FakeRecord;

// Turns a UTF-8 test literal into Windows-1251, where each Russian letter takes one byte. Widths
// and character codes in the tables depend on this: ASC('Я') must see the single byte 223. Tests
// with plain ASCII text pass it directly.
std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// The comparison is on literal text, so 2.5 and 2.50 are different results, as are 3 and 3.0. A
// row therefore checks the decimals and the type as well as the value.
struct Case {
  const char* expr;
  const char* expected;  // toLiteral of the result, UTF-8 (compared in Windows-1251)
};

// The fixed widths are part of the fixture. NAME and IDPARENT are padded to 10 bytes, ORDERBY has
// width 11 and SUM width 12 with 2 decimals, and STR without a width uses the stored one: STR(SUM)
// gives 6 blanks and "150.50".
void fillRecord(FakeRecord& r) {
  r.set("NAME", Value::string(cp("Иванов    ")));
  r.set("IDPARENT", Value::string("{A1}      "));
  r.set("ORDERBY", Value::integer(42, 11));
  r.set("DDATE", Value::date(base::julianFromYmd(2024, 3, 5)));
  r.set("FLAG", Value::logical(true));
  r.set("SUM", Value::number(150.5, 2, 12));
}

// The rows share one record, so variables and fields assigned in one row stay set for the next
// ones. An XbError is caught inside the loop and reported with its expression, so one failing row
// does not hide the results of the others.
void runTable(FakeRecord& r, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    try {
      Value v = r.eval(cp(c.expr));
      EXPECT_EQ(toLiteral(v), cp(c.expected));
    } catch (const XbError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The rows fix precedence where it may surprise. Unary minus binds tighter than power, so -2 ^ 2
// is (-2) ^ 2 = 4.00, while "!" binds looser than a comparison, so !1 = 2 is !(1 = 2) = .T. The
// sign of % follows the dividend: -7 % 3 is -1.
TEST(Expressions, OperatorsAndPrecedence) {
  FakeRecord r;
  // .AND. and .OR. stop at a deciding left side, which is why UNDEFINED_FN() and 1/0 are harmless
  // there; otherwise the right operand comes back unchecked, so .T. .AND. 1 is 1. String "-" moves
  // the trailing blanks of the left side to the end. An integer sum beyond 64 bits goes on as a
  // floating number instead of wrapping.
  runTable(r, {
      {"1 + 2", "3"}, {"7 - 10", "-3"}, {"6 * 7", "42"}, {"10 / 4", "2.50"}, {"STR(10 / 3)", "\"         3.33\""},
      {"1.5 + 1.25", "2.75"}, {"1.5 * 1.5", "2.25"}, {"7 % 3", "1"}, {"-7 % 3", "-1"}, {"2 ^ 10", "1024.00"},
      {"2 ** 3", "8.00"}, {"-2 ^ 2", "4.00"}, {"2 + 3 * 4", "14"}, {"(2 + 3) * 4", "20"}, {"2 * 3 ^ 2", "18.00"},
      {"9223372036854775807 + 1", "9223372036854775808"},
      {"'ab' + 'cd'", "\"abcd\""}, {"'ab  ' - 'cd'", "\"abcd  \""}, {"[x] + \"y\"", "\"xy\""},
      {"{^2024-01-31} + 1", "{^2024-02-01}"}, {"1 + {^2024-01-31}", "{^2024-02-01}"},
      {"{^2024-01-01} - 1", "{^2023-12-31}"}, {"{^2024-03-01} - {^2024-02-01}", "29"},
      {"'bc' $ 'abcd'", ".T."}, {"'x' $ 'abcd'", ".F."},
      {"1 < 2", ".T."}, {"2 <= 2", ".T."}, {"3 > 2", ".T."}, {"3 >= 4", ".F."}, {"1 # 2", ".T."},
      {"1 != 1", ".F."}, {"1 <> 2", ".T."}, {"1 = 1.0", ".T."}, {"{^2024-01-01} < {^2024-01-02}", ".T."},
      {".F. < .T.", ".T."}, {"NIL = NIL", ".T."}, {"NIL == 1", ".F."}, {"NIL != 'a'", ".T."},
      {".T. .AND. .F.", ".F."}, {".T. .OR. .F.", ".T."}, {".NOT. .T.", ".F."}, {"!.F.", ".T."},
      {"!1 = 2", ".T."}, {".F. .AND. .T. .OR. .T.", ".T."}, {"1 = 1 .AND. 2 = 2", ".T."},
      {".F. .AND. UNDEFINED_FN()", ".F."}, {".T. .OR. 1/0", ".T."}, {".y. .and. !.n.", ".T."},
      {".T. .AND. 1", "1"}, {".F. .OR. 'x'", "\"x\""},
      {"IIF(.T., 'y', 'n')", "\"y\""}, {"IIF(1 > 2, 'y', 'n')", "\"n\""}, {"IF(.F., 1, )", "NIL"},
      {"IIF(.T., 1, 1/0)", "1"},
      {"{1, 'a', {2, 3}}[3][2]", "3"}, {"{1, {2, 3}}[2, 1]", "2"}, {"{}", "{}"}, {"{1, , 3}", "{1,NIL,3}"},
      {"(1, 2, 3)", "3"}, {"0x1F", "31"}, {".5 + 1", "1.5"}, {"NIL", "NIL"}, {"{^}", "{^}"},
  });
}

// Postfix ++ yields the old value and prefix -- the new one: (A := 1, A++) is 1, (A := 5, --A) is
// 4. A macro works as a value, as an assignment target and as an alias; in "&A." the dot ends the
// macro name and is not part of the result.
TEST(Expressions, VariablesAssignmentsMacrosAliases) {
  FakeRecord r;
  fillRecord(r);
  r.memvars["A"] = Value::integer(1);
  // Rows that read A, B or ARR assign them first, since the variables carry over between rows. The
  // row that writes FIELD->ORDERBY stands last because the rows before it expect the field to be
  // 42; new rows that read ORDERBY belong above it.
  runTable(r, {
      {"(M->A := 5, A + 1)", "6"}, {"(A := 1, A += 2, A)", "3"}, {"(A := 3, A *= 4)", "12"}, {"(A := 3, A -= 4)", "-1"}, {"(A := 3, A /= 2)", "1.50"},
      {"(A := 7, A %= 4)", "3"}, {"(A := 2, A ^= 3)", "8.00"}, {"(A := 2, A **= 2)", "4.00"},
      {"(A := {^2024-01-01}, A--, A)", "{^2023-12-31}"}, {"(A := B := 4, A + B)", "8"},
      {"(A := 1, A++, A)", "2"}, {"(A := 1, A++)", "1"}, {"(A := 5, --A)", "4"}, {"(A := 'x', A += 'y')", "\"xy\""},
      {"(ARR := {1, 2}, ARR[2] := 9, ARR[2] += 1, ARR)", "{1,10}"},
      {"(ARR := {1, 2}, B := ARR, B[1] := 7, ARR[1])", "7"},  // arrays are shared references
      {"(A := 'B', B := 7, &A)", "7"}, {"&('1+' + '2')", "3"}, {"(A := 'B', &A := 9, B)", "9"},
      {"(A := 'NAME', &A.)", "\"Иванов    \""},
      {"CUST->ORDERBY", "42"}, {"FIELD->ORDERBY", "42"}, {"CUST->(ORDERBY + 1)", "43"},
      {"('CUST')->ORDERBY", "42"}, {"(A := 'CUST', &A->ORDERBY)", "42"}, {"(A := 'CUST', &A->(ORDERBY * 2))", "84"}, {"(FIELD->ORDERBY := 7, ORDERBY)", "7"},
  });
}

// Index keys must keep a constant length whatever the record holds, so the expected strings
// include all padding. Each expression is compiled once and evaluated against two states of the
// same record.
TEST(Expressions, IndexKeysOverARecord) {
  FakeRecord r;
  fillRecord(r);
  Expression key1 = r.compile("IDPARENT+STR(ORDERBY,11,0)");
  Expression key2 = r.compile("DTOS(DDATE)+UPPER(NAME)");
  Expression key3 = r.compile(cp("IIF(FLAG,\"1\",\"0\")"));
  Expression filter = r.compile(cp("UPPER(NAME)=\"ИВАН\" .AND. SUM>100"));
  // IDPARENT brings 6 trailing blanks and STR(42, 11, 0) brings 9 leading ones, hence 15 blanks
  // between the brace and 42.
  EXPECT_EQ(key1.eval(r).str(), "{A1}               42");
  EXPECT_EQ(key2.eval(r).str(), cp("20240305ИВАНОВ    "));
  EXPECT_EQ(key3.eval(r).str(), "1");
  // With SET EXACT off, "=" only needs the left side to begin with the right one, so the padded
  // "ИВАНОВ" matches "ИВАН"; 150.5 > 100 then makes the filter true.
  EXPECT_TRUE(filter.eval(r).logical());
  // The same compiled expressions on the next record: fields are read, never re-parsed.
  r.set("NAME", Value::string(cp("Петров    ")));
  r.set("ORDERBY", Value::integer(-7, 11));
  r.set("DDATE", Value::date(base::kEmptyDate));
  r.set("FLAG", Value::logical(false));
  // Zeroed after the setters so that the count below covers only the four evaluations that follow.
  r.fieldReads = 0;
  EXPECT_EQ(key1.eval(r).str(), "{A1}               -7");
  // An empty date becomes 8 blanks in DTOS, so the key keeps its 18 characters and the name stays
  // at the same offset.
  EXPECT_EQ(key2.eval(r).str(), cp("        ПЕТРОВ    "));
  EXPECT_EQ(key3.eval(r).str(), "0");
  EXPECT_FALSE(filter.eval(r).logical());
  // Two reads for key1, two for key2, one for key3 and one for the filter. The name no longer
  // matches "ИВАН", so .AND. stops before SUM is read; a seventh read would mean that the short
  // circuit is lost.
  EXPECT_EQ(r.fieldReads, 6);  // bound at compile time to field slots
}

// Out-of-range arguments give a plain result here, not an error: SUBSTR takes start 0 as 1, counts
// a negative start from the end and returns "" past the end, and CHR(321) wraps to 321 - 256 = 65,
// "A". PADL cuts a long text on the right, just as PADR would: PADL('abcdef', 3) is "abc".
TEST(Functions, StringsNumbersDatesTypes) {
  FakeRecord r;
  // NAME, ORDERBY, SUM and DDATE are used by the LIKE, STR and TYPE rows below. TYPE answers "U"
  // for an unknown name or a failing operation, "UE" for text that does not parse and "UI" for an
  // unknown function.
  fillRecord(r);
  // Rounding is decimal and away from zero: 1.005 is stored slightly below its written value and
  // still gives 1.01. The width is checked after rounding, so 99.995 fits 6 places as 100.00,
  // while 999.996 becomes 1000.00 and yields stars. MOD takes the sign of the divisor, MOD(-7, 3)
  // = 2, unlike the % operator.
  runTable(r, {
      {"UPPER('abcабвё')", "\"ABCАБВЁ\""}, {"LOWER('ABCАБВЁ')", "\"abcабвё\""},
      {"TRIM('  a  ')", "\"  a\""}, {"RTRIM('a  ')", "\"a\""}, {"LTRIM('  a ')", "\"a \""},
      {"ALLTRIM('  a b  ')", "\"a b\""},
      {"SUBSTR('abcdef', 2, 3)", "\"bcd\""}, {"SUBSTR('abcdef', -2)", "\"ef\""}, {"SUBSTR('abc', 5)", "\"\""},
      {"SUBSTR('abcdef', 0, 2)", "\"ab\""}, {"SUBSTR('abc', 2, -1)", "\"\""},
      {"LEFT('abcdef', 2)", "\"ab\""}, {"RIGHT('abcdef', 2)", "\"ef\""}, {"RIGHT('ab', 5)", "\"ab\""},
      {"LEN('abc')", "3"}, {"LEN({1, 2})", "2"}, {"LEN('')", "0"},
      {"LIKE('*b*', 'abc')", ".T."}, {"LIKE('a?c', 'abc')", ".T."}, {"LIKE('a*', 'xa')", ".F."},
      {"LIKE('*', '')", ".T."}, {"LIKE('abc', 'abc ')", ".F."}, {"LIKE('*c*c', 'acbcc')", ".T."},
      {"LIKE('*Ив*', NAME)", ".T."}, {"LIKE('*ив*', NAME)", ".F."},
      {"AT('c', 'abcabc')", "3"}, {"RAT('c', 'abcabc')", "6"}, {"AT('', 'abc')", "0"}, {"AT('x', 'abc')", "0"},
      {"STR(123)", "\"       123\""}, {"STR(-1.5, 5)", "\"   -2\""}, {"STR(2.5, 3)", "\"  3\""},
      {"STR(2.675, 6, 2)", "\"  2.68\""}, {"STR(1.005, 6, 2)", "\"  1.01\""}, {"STR(1234, 3)", "\"***\""},
      {"STR(3.14159, 8, 3)", "\"   3.142\""}, {"STR(10.0)", "\"        10.0\""}, {"STR(10.50)", "\"        10.50\""},
      {"STR(SUM)", "\"      150.50\""}, {"STR(ORDERBY)", "\"         42\""}, {"STR(-0.4, 3)", "\"  0\""},
      {"STR(999.996, 6, 2)", "\"******\""}, {"STR(99.995, 6, 2)", "\"100.00\""},
      {"STR(2.5, 10, 2)", "\"      2.50\""}, {"STR(12345678901234)", "\"      12345678901234\""}, {"STRZERO(-42, 6)", "\"-00042\""},
      {"VAL('12.34')", "12.34"}, {"VAL('  -7abc')", "-7"}, {"VAL('abc')", "0"}, {"VAL('1.5') * 2", "3.0"},
      {"PADL('ab', 5)", "\"   ab\""}, {"PADR('ab', 5, '*')", "\"ab***\""}, {"PADC('ab', 6)", "\"  ab  \""},
      {"PADL('abcdef', 3)", "\"abc\""}, {"PADL(42, 5)", "\"   42\""}, {"PADR({^2024-01-31}, 10)", "\"01/31/24  \""},
      {"SPACE(3)", "\"   \""}, {"SPACE(-1)", "\"\""}, {"REPLICATE('ab', 3)", "\"ababab\""},
      {"STRTRAN('a.b.c', '.', '-')", "\"a-b-c\""}, {"STRTRAN('a.b.c', '.')", "\"abc\""},
      {"STRTRAN('aaaa', 'a', 'b', 2, 2)", "\"abba\""}, {"STUFF('abcdef', 2, 3, 'XY')", "\"aXYef\""},
      {"STUFF('abc', 10, 1, 'Z')", "\"abcZ\""},
      {"CHR(65)", "\"A\""}, {"CHR(200)", "\"И\""}, {"CHR(321)", "\"A\""}, {"ASC('A')", "65"}, {"ASC('Я')", "223"},
      {"ASC('')", "0"},
      {"EMPTY('  ')", ".T."}, {"EMPTY(0)", ".T."}, {"EMPTY(0.0)", ".T."}, {"EMPTY({^})", ".T."},
      {"EMPTY({})", ".T."}, {"EMPTY(NIL)", ".T."}, {"EMPTY(.F.)", ".T."}, {"EMPTY('a')", ".F."}, {"EMPTY(1)", ".F."},
      {"DTOS({^2024-01-31})", "\"20240131\""}, {"DTOS({^})", "\"        \""}, {"DTOC({^2024-01-31})", "\"01/31/24\""},
      {"DTOC({^})", "\"  /  /  \""}, {"CTOD('01/31/24')", "{^1924-01-31}"}, {"CTOD('')", "{^}"},
      {"CTOD('02/30/24')", "{^}"}, {"STOD('20240131')", "{^2024-01-31}"}, {"STOD('')", "{^}"},
      {"STOD('2024')", "{^}"}, {"DATE()", "{^2023-02-24}"},
      {"YEAR({^2024-01-28})", "2024"}, {"MONTH({^2024-01-28})", "1"}, {"DAY({^2024-01-28})", "28"},
      {"DOW({^2024-01-28})", "1"}, {"DOW({^2024-02-03})", "7"}, {"DOW({^})", "0"}, {"YEAR({^})", "0"},
      {"CMONTH({^2024-03-05})", "\"March\""}, {"CDOW({^2024-01-28})", "\"Sunday\""},
      {"CMONTH({^1800-12-31})", "\"December\""}, {"CDOW({^1899-12-30})", "\"Saturday\""}, {"CMONTH({^})", "\"\""},
      {"CDOW({^})", "\"\""}, {"DOW({^1900-02-28})", "4"}, {"DTOS({^1800-01-01})", "\"18000101\""},
      {"INT(-3.7)", "-3"}, {"INT(3.7)", "3"}, {"INT(5)", "5"},
      {"ROUND(2.5, 0)", "3"}, {"ROUND(-2.5, 0)", "-3"}, {"ROUND(1.005, 2)", "1.01"}, {"ROUND(1234, -2)", "1200"},
      {"ROUND(-1.255, 2)", "-1.26"},
      {"ABS(-5)", "5"}, {"ABS(-2.5)", "2.5"}, {"MIN(3, 5)", "3"}, {"MAX(3, 5.5)", "5.5"},
      {"MAX({^2024-01-01}, {^2023-01-01})", "{^2024-01-01}"}, {"MIN(.T., .F.)", ".F."},
      {"MOD(-7, 3)", "2"}, {"MOD(7, -3)", "-2"}, {"MOD(7, 3)", "1"}, {"MOD(5.5, 2)", "1.5"}, {"MOD(-5.5, 2)", "0.5"},
      {"TRANSFORM(1234.5, '9,999.99')", "\"1,234.50\""}, {"TRANSFORM(1234.5, '@E 9,999.99')", "\"1.234,50\""},
      {"TRANSFORM(5, '9,999')", "\"    5\""}, {"TRANSFORM(-5, '999')", "\" -5\""},
      {"TRANSFORM(12345, '999')", "\"***\""}, {"TRANSFORM(0, '@Z 999')", "\"   \""},
      {"TRANSFORM(-12.5, '@( 999.9')", "\"(12.5)\""}, {"TRANSFORM(42, '@L 99999')", "\"00042\""},
      {"TRANSFORM(42, '@B 99999')", "\"42   \""}, {"TRANSFORM(42, '@S10 99999')", "\"   42\""}, {"TRANSFORM(42, '')", "\"        42\""},
      {"TRANSFORM('abc', '@!')", "\"ABC\""}, {"TRANSFORM('abcd', '!!')", "\"AB\""},
      {"TRANSFORM('1234567890', '@R (999) 999-9999')", "\"(123) 456-7890\""},
      {"TRANSFORM('abcdef', 'XX-XX')", "\"ab-de\""},
      {"TRANSFORM(.T., 'Y')", "\"Y\""}, {"TRANSFORM(.F., '')", "\"F\""},
      {"TRANSFORM({^2024-01-31}, '@E')", "\"31/01/24\""}, {"TRANSFORM({^2024-01-31}, '')", "\"01/31/24\""},
      {"VALTYPE(1)", "\"N\""}, {"VALTYPE('a')", "\"C\""}, {"VALTYPE(NIL)", "\"U\""}, {"VALTYPE({})", "\"A\""},
      {"VALTYPE({|| 1})", "\"B\""}, {"VALTYPE({^})", "\"D\""}, {"VALTYPE(.T.)", "\"L\""},
      {"TYPE('1 + 1')", "\"N\""}, {"TYPE('NAME')", "\"C\""}, {"TYPE('NOSUCH')", "\"U\""}, {"TYPE('1 +')", "\"UE\""},
      {"TYPE('FOO()')", "\"UI\""}, {"TYPE('LEN(\"ab\")')", "\"N\""}, {"TYPE('SQRT(4)')", "\"N\""}, {"TYPE('1 + \"a\"')", "\"U\""}, {"TYPE('DDATE')", "\"D\""},
  });
}

// The letter tests look at the first character; the Russian letters (Ё and ё too) are letters with
// a case, the unassigned byte 0x98 and the other signs are not.
TEST(Functions, LetterTestsKnowRussianLetters) {
  FakeRecord r;
  fillRecord(r);
  // A value that is not a string gives .F. here, as ISALPHA(5) and ISLOWER(NIL) show, whereas
  // UPPER(1) raises an argument error. CHR(152) is the byte 0x98, which has no character in
  // Windows-1251.
  runTable(r, {
      {"ISALPHA('ё')", ".T."}, {"ISALPHA('Ж1')", ".T."}, {"ISALPHA('a')", ".T."}, {"ISALPHA('1а')", ".F."},
      {"ISALPHA(CHR(152))", ".F."}, {"ISALPHA('№')", ".F."}, {"ISALPHA('')", ".F."}, {"ISALPHA(5)", ".F."},
      {"ISUPPER('Ё')", ".T."}, {"ISUPPER('Я')", ".T."}, {"ISUPPER('ё')", ".F."}, {"ISUPPER('я')", ".F."},
      {"ISUPPER('Z')", ".T."}, {"ISUPPER('1')", ".F."}, {"ISUPPER(NAME)", ".T."},
      {"ISLOWER('ё')", ".T."}, {"ISLOWER('а')", ".T."}, {"ISLOWER('Ё')", ".F."}, {"ISLOWER('z')", ".T."},
      {"ISLOWER(' ')", ".F."}, {"ISLOWER(NIL)", ".F."},
      {"ISDIGIT('7я')", ".T."}, {"ISDIGIT('я7')", ".F."}, {"ISDIGIT('')", ".F."},
  });
}

// Without a width, STR uses 10 places for the integer part, plus one for the point and the
// decimals if there are any: 15.0 takes 10 + 1 + 1 = 12 and 7 / 2 takes 13. An integer part of 11
// digits or more, as in 12345678901.5, gets 20 places in the same scheme, 22 in all.
TEST(Functions, StrHasTheFamilysWidthsAndEveryDigitOfTheDouble) {
  FakeRecord r;
  fillRecord(r);
  // VAL remembers the width of its text, so STR(VAL('10')) is just "10", but arithmetic, even a
  // unary minus, drops a stored width and returns to the default of 10. A width of 0 counts as not
  // given. 1.15 * 3 is held a little below 3.45 and must still round to 3.5.
  runTable(r, {
      {"STR(15.0)", "\"        15.0\""},      {"STR(4 / 2)", "\"         2\""},
      {"STR(-VAL('10'))", "\"       -10\""},   {"STR(VAL('10'))", "\"10\""},
      {"STR(7, 0)", "\"         7\""},       {"STR(-ORDERBY)", "\"       -42\""},
      {"STR(123456789012.3456, 20, 4)", "\"   123456789012.3456\""},
      {"STR(1.15 * 3, 5, 1)", "\"  3.5\""},  {"STR(2.675, 10, 2)", "\"      2.68\""},
      {"STR(12345678901.5)", "\"         12345678901.5\""},
      {"STR(VAL('9.5') + 100)", "\"       109.5\""},
      {"STR(123456, 5)", "\"*****\""},        {"STR(-1234, 4, 1)", "\"****\""},
      {"STR(7 / 2)", "\"         3.50\""},   {"STR(-7 / -7)", "\"         1\""},
      {"VAL(CHR(13) + CHR(10) + CHR(9) + ' 42')", "42"}, {"VAL(CHR(9) + '-1.25')", "-1.25"},
      {"ROUND(2.675, 2)", "2.68"},              {"ROUND(-2.5, 0)", "-3"},
  });
}

// With EXACT off, the comparison runs over the length of the right operand, so 'ABC' = 'AB' holds
// and 'AB' = 'ABC' does not. With it on, only trailing blanks are ignored. The ordering operators
// follow the same rule, so 'ABC' <= 'AB' is true only when off, and "==" is the same under both
// settings.
TEST(Expressions, SetExact) {
  struct ExactCase {
    const char* expr;
    bool off, on;
  } cases[] = {
      {"'ABC' = 'AB'", true, false},  {"'AB' = 'ABC'", false, false}, {"'ABC' = ''", true, false},
      {"'' = 'A'", false, false},     {"'AB  ' = 'AB'", true, true},  {"'AB' = 'AB  '", false, true},
      {"'ABC' == 'AB'", false, false}, {"'AB ' == 'AB'", false, false}, {"'AB' == 'AB'", true, true},
      {"'ABC' != 'AB'", false, true}, {"'ABC' <> 'AB'", false, true}, {"'ABC' < 'ABD'", true, true},
      {"'ABC' <= 'AB'", true, false}, {"'ABC' > 'AB'", false, true},  {"'AB' < 'ABC'", true, true},
      {"'a' > 'Z'", true, true},      {"'Б' > 'А'", true, true},      {"'я' > 'z'", true, true},
  };
  FakeRecord r;
  for (auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // Compiled once and evaluated under both settings: EXACT must be read while evaluating, not
    // fixed into the compiled expression.
    Expression e = r.compile(cp(c.expr));
    r.settings.exact = false;
    EXPECT_EQ(e.eval(r).logical(), c.off);
    r.settings.exact = true;
    EXPECT_EQ(e.eval(r).logical(), c.on);
  }
}

// A two-digit year falls into the hundred years that start at the epoch: with 1980, "80" is 1980
// and "79" is 2079. A four-digit year ignores the epoch. An impossible or incomplete date gives
// the empty date, which prints as blanks with the separators of the format kept.
TEST(Expressions, DatesUnderFormatCenturyAndEpoch) {
  struct DateCase {
    const char* format;
    int epoch;
    const char* text;  // CTOD input
    const char* date;  // expected, "" for the empty date
    const char* back;  // DTOC of it
  } cases[] = {
      {"dd.mm.yyyy", 1900, "05.03.2024", "2024-03-05", "05.03.2024"},
      {"dd.mm.yy", 1900, "05.03.24", "1924-03-05", "05.03.24"},
      {"dd.mm.yy", 1950, "05.03.24", "2024-03-05", "05.03.24"},
      {"dd.mm.yy", 1950, "05.03.51", "1951-03-05", "05.03.51"},
      {"dd.mm.yy", 1950, "05.03.49", "2049-03-05", "05.03.49"},
      {"dd.mm.yy", 1980, "31.12.79", "2079-12-31", "31.12.79"},
      {"dd.mm.yy", 1980, "01.01.80", "1980-01-01", "01.01.80"},
      {"dd/mm/yyyy", 1980, "31/12/2019", "2019-12-31", "31/12/2019"},
      {"dd/mm/yyyy", 1980, "1/2/2019", "2019-02-01", "01/02/2019"},
      {"mm/dd/yyyy", 1900, "02/29/2023", "", "  /  /    "},
      {"yyyy-mm-dd", 1900, "2000-02-29", "2000-02-29", "2000-02-29"},
      {"dd.mm.yyyy", 1900, "  .  .    ", "", "  .  .    "},
      {"dd.mm.yyyy", 1900, "1.2", "", "  .  .    "},
      // leap days by the Gregorian rule, and days before 1900
      {"dd.mm.yyyy", 1900, "29.02.1900", "", "  .  .    "},
      {"dd.mm.yyyy", 1900, "29.02.2000", "2000-02-29", "29.02.2000"},
      {"dd.mm.yyyy", 1900, "29.02.2024", "2024-02-29", "29.02.2024"},
      {"dd.mm.yyyy", 1900, "29.02.2023", "", "  .  .    "},
      {"dd.mm.yyyy", 1900, "30.12.1899", "1899-12-30", "30.12.1899"},
      {"dd.mm.yyyy", 1900, "01.01.1800", "1800-01-01", "01.01.1800"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.text);
    Settings s;
    s.setDateFormat(c.format);
    s.epoch = c.epoch;
    // The converters are called directly with a local Settings object, so each row depends on its
    // own format and epoch and on nothing left by an earlier row.
    int32_t d = textToDate(c.text, s);
    std::string expected = *c.date ? std::string("{^") + c.date + "}" : "{^}";
    EXPECT_EQ(toLiteral(Value::date(d)), expected);
    EXPECT_EQ(dateToText(d, s), c.back);
  }
  // SET CENTURY and SET DATE styles edit the format; the context's settings drive CTOD/DTOC.
  FakeRecord r;
  r.settings.setDateStyle("GERMAN");
  EXPECT_EQ(r.settings.dateFormat(), "dd.mm.yy");
  r.settings.setCentury(true);
  EXPECT_EQ(r.settings.dateFormat(), "dd.mm.yyyy");
  EXPECT_EQ(r.eval("DTOC({^1999-12-31})").str(), "31.12.1999");
  r.settings.setCentury(false);
  EXPECT_EQ(r.eval("DTOC({^1999-12-31})").str(), "31.12.99");
  // A new epoch applies to the next CTOD at once: "19" lies before 80, so it falls into 2019.
  r.settings.epoch = 1980;
  EXPECT_EQ(toLiteral(r.eval("CTOD('31.12.19')")), "{^2019-12-31}");
  // Style names are accepted in lower case too.
  EXPECT_TRUE(r.settings.setDateStyle("ansi"));
  // A refused name must leave the format as it was; the next line still prints in the ANSI order.
  EXPECT_FALSE(r.settings.setDateStyle("KLINGON"));
  EXPECT_EQ(r.eval("DTOC({^2024-01-31})").str(), "24.01.31");
  EXPECT_EQ(displayText(r.eval("{^2024-01-31}"), r.settings), "24.01.31");
  // 5 / 2 has 2 decimals and no stored width, so the display text is 10 + 1 + 2 = 13 characters
  // wide, as with STR.
  EXPECT_EQ(displayText(r.eval("{1, 5 / 2, .T., NIL}[2]"), r.settings), "         2.50");
}

// For errors in an operator or function, operation holds its name, and for an unknown variable or
// alias, that name. For syntax and complexity errors it holds the message text.
struct ErrorCase {
  const char* expr;
  int genCode, subCode;
  const char* operation;
};

// Every expression here must compile, including calls of unknown functions and unknown variables,
// since those are resolved into errors only on evaluation. A throw from compile is therefore
// reported as a failure of its own.
TEST(Errors, RunTimeErrorsComeBackAsErrorValues) {
  // Leaving out the width but giving decimals, as in STR(2.5, , 2), is an argument error, not a
  // request for the default width. In (A := '&A', &A) the macro text expands to itself without
  // end, so the nesting limit has to stop it.
  const ErrorCase cases[] = {
      {"1 + 'a'", EG_ARG, 1081, "+"},          {"'a' - 1", EG_ARG, 1082, "-"},
      {"'a' * 2", EG_ARG, 1083, "*"},          {"'a' / 2", EG_ARG, 1084, "/"},
      {"1 / 0", EG_ZERODIV, 1340, "/"},        {"1 % 0", EG_ZERODIV, 1341, "%"},
      {"MOD(1, 0)", EG_ZERODIV, 1341, "MOD"},  {"-'a'", EG_ARG, 1080, "-"},
      {"1 < 'a'", EG_ARG, 1073, "<"},          {"'a' = 1", EG_ARG, 1071, "="},
      {"'a' == 1", EG_ARG, 1070, "=="},        {"{} = {}", EG_ARG, 1071, "="},
      {"1 .AND. .T.", EG_ARG, 1078, ".AND."},  {"1 .OR. .T.", EG_ARG, 1079, ".OR."},
      {"STR(2.5, , 2)", EG_ARG, 1099, "STR"},  {"STR(1, 10, NIL)", EG_ARG, 1099, "STR"},
      {"TRANSFORM(NIL, NIL)", EG_ARG, 1122, "TRANSFORM"},
      {"!1", EG_ARG, 1077, ".NOT."},           {"IIF(1, 2, 3)", EG_ARG, 1066, "conditional"},
      {"{1}[5]", EG_BOUND, 1132, "array access"}, {"(1)[1]", EG_ARG, 1068, "array access"},
      {"UPPER(1)", EG_ARG, 1102, "UPPER"},     {"SUBSTR(1, 1)", EG_ARG, 1110, "SUBSTR"},
      {"DTOS('x')", EG_ARG, 1120, "DTOS"},     {"STR('x')", EG_ARG, 1099, "STR"},
      {"NOSUCH(1)", EG_NOFUNC, 1001, "NOSUCH"}, {"NOSUCHVAR + 1", EG_NOVAR, 1003, "NOSUCHVAR"},
      {"XX->(1)", EG_NOALIAS, 1002, "XX"},     {"10 ^ 400", EG_NUMOVERFLOW, 1088, "^"},
      {"REPLICATE('x', 1000000000)", EG_STROVERFLOW, 1209, "REPLICATE"},
      {"SPACE(2000000000)", EG_STROVERFLOW, 1209, "SPACE"},
      {"(A := '&A', &A)", EG_COMPLEXITY, kErrComplexity, "evaluation nested too deeply"},
      {"&(1)", EG_ARG, kErrMacroType, "&"},
      {"&('1 +')", EG_SYNTAX, kErrSyntax, "unexpected end of expression"},
      {"(A := 'a', ++A)", EG_ARG, 1086, "++"},
  };
  FakeRecord r;
  for (auto& c : cases) {
    SCOPED_TRACE(c.expr);
    Expression e;
    try {
      e = r.compile(c.expr);
    } catch (const XbError& x) {
      ADD_FAILURE() << "compile: " << x.what();
      continue;
    }
    // Fresh objects for every row, so the checks below cannot pass on a value or an error left by
    // the row before.
    Value v;
    ErrorInfo info;
    EXPECT_FALSE(e.tryEval(r, v, &info));
    EXPECT_EQ(info.genCode, c.genCode);
    EXPECT_EQ(info.subCode, c.subCode);
    EXPECT_EQ(info.subSystem, "BASE");
    EXPECT_EQ(info.operation, c.operation);
    EXPECT_FALSE(info.description.empty());
    EXPECT_TRUE(v.isNil());
  }
}

// The value returned by error() takes the place of the failed operation and the evaluation goes
// on: 1 / 0 + 5 becomes 0 + 5. The list of sub codes shows that the handler ran once for each
// failure, in order.
TEST(Errors, HandlerMaySubstituteAValue) {
  struct Forgiving : FakeRecord {
    std::vector<int> seen;
    Value error(ErrorInfo e) override {
      seen.push_back(e.subCode);
      return Value::integer(0);
    }
  } r;
  EXPECT_EQ(toLiteral(r.eval("1 / 0 + 5")), "5");
  EXPECT_EQ(toLiteral(r.eval("NOSUCH() + 1")), "1");
  EXPECT_EQ(r.seen, (std::vector<int>{1340, 1001}));
  // The error record is also a script object with the usual instance variables.
  Value obj = makeErrorObject(makeError(EG_ZERODIV, kErrZeroDiv, "/"));
  r.memvars["OERR"] = obj;
  EXPECT_EQ(toLiteral(r.eval("{OERR:SUBSYSTEM, OERR:SUBCODE, OERR:DESCRIPTION, OERR:OPERATION}")),
            "{\"BASE\",1340,\"Zero divisor\",\"/\"}");
  // The error object is writable from a script: CARGO is assigned and read back within one
  // expression.
  EXPECT_EQ(toLiteral(r.eval("(OERR:CARGO := 'x', OERR:CARGO)")), "\"x\"");
}

// Lines and columns count from 1 and point at the token that cannot be accepted. When the text
// ends too early, that is one past the last character, so "1 +" fails at column 4. Unterminated
// strings and comments are reported where they open, and a wrong argument count of IIF at its
// name.
TEST(Errors, SyntaxErrorsNameThePosition) {
  struct SyntaxCase {
    const char* text;
    int line, column;
  } cases[] = {
      {"1 +", 1, 4},        {"UPPER(NAME", 1, 11}, {"1 + * 2", 1, 5},   {"'abc", 1, 1},
      {"a\n + )", 2, 4},    {"{|x| x", 1, 7},      {"1 2", 1, 3},       {"a :=", 1, 5},
      {"1 := 2", 1, 3},     {"a[1", 1, 4},         {"x->", 1, 4},       {"{|x, x| 1}", 1, 6},
      {"o:", 1, 3},         {"f(1,,", 1, 6},       {"{^2024-02-30}", 1, 1}, {"1..2", 1, 2},
      {"12abc", 1, 3},      {"a ? b", 1, 3},       {"/* open", 1, 1},   {"IIF(1)", 1, 1},
  };
  FakeRecord r;
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      r.compile(c.text);
      ADD_FAILURE() << "compiled";
    } catch (const XbError& e) {
      EXPECT_EQ(e.info().genCode, EG_SYNTAX);
      EXPECT_EQ(e.info().line, c.line);
      EXPECT_EQ(e.info().column, c.column);
      EXPECT_NE(e.info().description.find("line " + std::to_string(c.line) + ", column " + std::to_string(c.column)),
                std::string::npos)
          << e.info().description;
    }
  }
}

TEST(Errors, DeepOrHugeExpressionsAreRefused) {
  FakeRecord r;
  // True only for a complexity error. A text that compiles gives false, and so does one refused
  // with a syntax error, so each check also proves which limit was hit.
  auto refused = [&](const std::string& text) {
    try {
      r.compile(text);
    } catch (const XbError& e) {
      return e.info().genCode == EG_COMPLEXITY;
    }
    return false;
  };
  const int n = 100000;
  EXPECT_TRUE(refused(std::string(n, '(') + "1" + std::string(n, ')')));
  EXPECT_TRUE(refused(std::string(n, '-') + "1"));
  EXPECT_TRUE(refused(std::string(n, '!') + ".T."));
  std::string chain = "1";
  for (int i = 0; i < n; ++i) chain += "+1";
  // This chain does not nest, as the loop at the end of the test shows for shorter ones; it is
  // refused for its sheer number of operators.
  EXPECT_TRUE(refused(chain));
  std::string nestedArrays;
  for (int i = 0; i < n; ++i) nestedArrays += "{";
  // The braces are never closed, so the depth limit must strike on the way in. Reading to the end
  // of the text first would give a syntax error and fail this check.
  EXPECT_TRUE(refused(nestedArrays));
  std::string calls;
  for (int i = 0; i < n; ++i) calls += "UPPER(";
  EXPECT_TRUE(refused(calls + "'a'" + std::string(n, ')')));
  // A single string literal of 2 MiB, with no depth and only one operand, so this checks a limit
  // on size alone.
  EXPECT_TRUE(refused("'" + std::string(2 << 20, 'x') + "'"));
  std::string wide = "{";
  for (int i = 0; i < 200000; ++i) wide += "1,";
  EXPECT_TRUE(refused(wide + "1}"));
  // Within the limits the same shapes are fine.
  EXPECT_EQ(toLiteral(r.eval(std::string(150, '(') + "1" + std::string(150, ')'))), "1");
  std::string sum = "0";
  for (int i = 0; i < 150; ++i) sum += "+1";
  EXPECT_EQ(toLiteral(r.eval(sum)), "150");
  // A flat chain does not nest: thousands of operators are taken and run in a loop.
  for (int n : {1000, 30000}) {
    std::string flat = "0", ands = ".T.";
    // Each pair of steps adds 3 and subtracts 1 * 2, a net gain of 1, so 1000 steps give 500.
    // Mixing in "*" makes sure that precedence still holds inside a long chain.
    for (int i = 0; i < n; ++i) flat += i % 2 ? "-1*2" : "+3", ands += " .AND. .T.";
    EXPECT_EQ(toLiteral(r.eval(flat)), std::to_string(n / 2)) << n;
    EXPECT_EQ(toLiteral(r.eval(ands + " .AND. 7")), "7") << n;
  }
}

TEST(Errors, ArbitraryTextNeverCrashes) {
  // Texts stitched from xBase fragments (fixed seed): each either compiles or gives a syntax or
  // complexity error, and what compiles evaluates to a value or an error value.
  const char* pieces[] = {"(", ")", "{", "}", "|", "[", "]", ",", ":", "::", "->", "@", "&", "&(", "+", "-", "*",
                          "/", "%", "^", "**", "$", "=", "==", "!=", "<", ">=", ".AND.", ".OR.", "!", ":=", "+=",
                          "++", "--", "'a'", "\"b\"", "[c]", "{^2024-01-31}", ".T.", "NIL", "1", "2.5", "0",
                          "NAME", "SUM", "A", "X", "UPPER(", "IIF(", "STR(", "SUBSTR(", "{|x|", "CUST->", " ", ";",
                          "'", "\"", "{^", "0x", ".", "\n", "\x80", "\xFF"};
  // One record serves all 10000 texts, and a text may assign variables, so a failure can depend on
  // the texts run before it. To reproduce one, run the whole loop.
  FakeRecord r;
  fillRecord(r);
  uint32_t seed = 12345;
  // The comma operator first advances the seed, then returns 15 of its upper bits, 0 to 32767; the
  // low bits of such a generator repeat after short periods. Unsigned overflow wraps by
  // definition, so the sequence is the same on every platform.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  int compiled = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string text;
    int n = 1 + int(next() % 12);
    // The index depends on the number of pieces, so adding or removing one changes nearly all
    // generated texts, and the share that compiles with them.
    for (int k = 0; k < n; ++k) text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    Expression e;
    try {
      e = r.compile(text);
    } catch (const XbError& x) {
      EXPECT_TRUE(x.info().genCode == EG_SYNTAX || x.info().genCode == EG_COMPLEXITY) << text;
      continue;
    }
    ++compiled;
    Value v;
    ErrorInfo info;
    if (!e.tryEval(r, v, &info)) {
      EXPECT_FALSE(info.description.empty()) << text;
    }
  }
  // Guards against an empty test: if almost nothing compiled, the evaluation part of the loop
  // would hardly have run.
  EXPECT_GT(compiled, 100);
}

TEST(Blocks, ParametersDetachedLocalsAndSourceText) {
  FakeRecord r;
  Value b = r.eval("{|a, b| a + b, a * b}");
  ASSERT_TRUE(b.isBlock());
  Value args[2] = {Value::integer(3), Value::integer(4)};
  // Both expressions of the body are evaluated and the last one gives the result: 3 * 4 = 12, not
  // the sum.
  EXPECT_EQ(toLiteral(b.blockObj()->call(r, Args(args, 2))), "12");
  EXPECT_EQ(b.blockObj()->paramCount(), 2);
  EXPECT_EQ(toLiteral(b), "{|a, b| a + b, a * b}");
  // The inner block keeps the outer parameter after the outer block and its expression are gone.
  Value inner;
  {
    // The inner block adds y and drops that sum; its result is the assignment to the captured x.
    // Since x belongs to the block and not to a call, the two calls below turn 10 into 100 and
    // then 100 into 1000.
    Expression maker = r.compile("{|x| {|y| x + y, x := x * 10}}");
    Value outer = maker.eval(r);
    Value ten = Value::integer(10);
    inner = outer.blockObj()->call(r, Args(&ten, 1));
  }
  Value five = Value::integer(5);
  EXPECT_EQ(toLiteral(inner.blockObj()->call(r, Args(&five, 1))), "100");
  EXPECT_EQ(toLiteral(inner.blockObj()->call(r, Args(&five, 1))), "1000");
  // Missing arguments are NIL; a block without a body gives NIL.
  EXPECT_EQ(toLiteral(r.eval("{|a, b| b}").blockObj()->call(r, Args())), "NIL");
  EXPECT_EQ(toLiteral(r.eval("{|| }").blockObj()->call(r, Args())), "NIL");
  // &c of a parameter reads the parameter's text
  Value text = Value::string("2 * 3");
  EXPECT_EQ(toLiteral(r.eval("{|c| &c}").blockObj()->call(r, Args(&text, 1))), "6");
  // The script library's block texts compile (calls left for the caller to resolve at run time).
  for (const char* text :
       {"{|| IF(TYPE('CURR_PROF')!='D',  __MVPUBLIC('CURR_PROF'),), Glob_Vars({'CURR_PROF'}, .F., 'INI/Global_V') }",
        "{|| IF(TYPE('CURR_PROF')='D'.AND.CURR_PROF=CTOD('31/12/2019'), "
        "Glob_Vars({{'CURR_PROF',CURR_PROF }}, .T., 'INI/Global_V'),)}",
        "{ || Zorv5_Main_Function(\"1\", \"a'b\") }", "{|o| o:Close(), ::Refresh(@nVar), Self}"}) {
    SCOPED_TRACE(text);
    // Only compilation is checked. Unknown functions such as Glob_Vars do not stop it, because
    // they are reported when the call is evaluated.
    EXPECT_NO_THROW(r.compile(text));
  }
}

TEST(Blocks, CallerEnvironmentTravelsWithTheBlock) {
  // A caller with function locals: blocks keep the locals of the call that made them.
  struct Locals final : HeapObj {
    Value slot[2];
  };
  struct Frames : FakeRecord {
    // A plain pointer that owns nothing: the test or a block must hold the object while it is
    // current.
    Locals* current = nullptr;
    std::vector<Locals*> saved;
    Binding resolveName(std::string_view alias, std::string_view name) override {
      if (alias.empty() && name == "NLOCAL") return {Binding::Local, 0, 0};
      return FakeRecord::resolveName(alias, name);
    }
    Value getName(const Node& n) override {
      if (n.bind.kind == Binding::Local) return current->slot[n.bind.index];
      return FakeRecord::getName(n);
    }
    void setName(const Node& n, const Value& v) override {
      if (n.bind.kind == Binding::Local) current->slot[n.bind.index] = v;
      else FakeRecord::setName(n, v);
    }
    // Runs when a block value is made. The retain gives the block a reference of its own, so the
    // locals outlive the one held by the test.
    HeapObj* captureForBlock(const Node&) override {
      current->retain();
      return current;
    }
    // Puts the captured locals in place for the run of the block. The caller's pointer goes on a
    // stack, not into a single variable, because one block may call another; every enter needs its
    // matching leaveBlock.
    void enterBlock(HeapObj* env) override {
      saved.push_back(current);
      current = static_cast<Locals*>(env);
    }
    void leaveBlock(HeapObj*) override {
      current = saved.back();
      saved.pop_back();
    }
  } r;
  auto* made = new Locals();
  made->slot[0] = Value::integer(5);
  r.current = made;
  Value counter = r.eval("{|x| NLOCAL := NLOCAL + x}");
  // Without the retain in captureForBlock this would drop the last reference, and the calls below
  // would work on a destroyed object.
  made->release();  // the making call has returned; the block keeps its locals
  Locals other;
  other.slot[0] = Value::integer(100);
  // Another call is now active with NLOCAL = 100. If the block used the caller's locals, the first
  // result would be 101 instead of 6. This object lives on the stack, which works because no block
  // is made while it is current.
  r.current = &other;
  Value one = Value::integer(1);
  EXPECT_EQ(toLiteral(counter.blockObj()->call(r, Args(&one, 1))), "6");
  // The second call starts from the 6 written by the first, so the block works on the locals
  // themselves and not on a copy taken when it was made.
  EXPECT_EQ(toLiteral(counter.blockObj()->call(r, Args(&one, 1))), "7");
  EXPECT_EQ(r.current, &other);
  EXPECT_EQ(toLiteral(other.slot[0]), "100");
}

TEST(Blocks, RunawayRecursionIsRefused) {
  FunctionRegistry reg;
  reg.addAll(FunctionRegistry::core());
  // Passes on at most four arguments after the block; further ones are dropped. The count is
  // clamped to 0..4 to match the array, so six arguments in all still pass four.
  reg.add("EVAL", [](Context& ctx, Args a) {
    Value rest[4];
    for (int i = 1; i < a.size() && i < 5; ++i) rest[i - 1] = a[i];
    return a[0].deref().blockObj()->call(ctx, Args(rest, std::max(0, std::min(a.size() - 1, 4))));
  });
  FakeRecord r(&reg);
  Value v;
  ErrorInfo e;
  // A block that calls itself without end, and the same with a small stack budget.
  Expression runaway = r.compile("(B := {|n| EVAL(B, n + 1)}, EVAL(B, 1))");
  EXPECT_FALSE(runaway.tryEval(r, v, &e));
  EXPECT_EQ(e.genCode, EG_COMPLEXITY);
  // The depth counter must be back at 0 after the refusal; otherwise every failed evaluation would
  // leave less room for the next one.
  EXPECT_EQ(r.depth, 0);
  // The depth limit is raised out of reach, so only the 64 KiB stack budget can stop the second
  // run.
  r.maxDepth = 1000000;
  r.stackBudget = 64 * 1024;
  EXPECT_FALSE(runaway.tryEval(r, v, &e));
  EXPECT_EQ(e.genCode, EG_COMPLEXITY);
  EXPECT_EQ(r.depth, 0);
  // Bounded recursion is fine.
  r.stackBudget = size_t(1) << 20;
  // IIF evaluates just the chosen branch, which is what ends the recursion at n <= 1; 10 levels
  // give 10! = 3628800.
  EXPECT_EQ(toLiteral(r.eval("(F := {|n| IIF(n <= 1, 1, n * EVAL(F, n - 1))}, EVAL(F, 10))")), "3628800");
}

TEST(Library, CallersAddFunctions) {
  FunctionRegistry reg;
  reg.addAll(FunctionRegistry::core());
  // The cast relies on this registry being used only with a FakeRecord, as it is in this test.
  // Names match without regard to case: "deleted" and "RecNo" are called below as DELETED, Deleted
  // and recno.
  reg.add("deleted", [](Context& ctx, Args) { return Value::logical(static_cast<FakeRecord&>(ctx).memvars.count("DEL") > 0); });
  reg.add("RecNo", [](Context&, Args) { return Value::integer(17); });
  FakeRecord r(&reg);
  EXPECT_EQ(toLiteral(r.eval("{DELETED(), recno(), UPPER('a')}")), "{.F.,17,\"A\"}");
  r.memvars["DEL"] = Value::logical(true);
  EXPECT_EQ(toLiteral(r.eval("!Deleted()")), ".F.");
  // A record without the extended registry still compiles DELETED(); the missing function shows up
  // only on evaluation.
  FakeRecord plain;
  Value v;
  ErrorInfo e;
  EXPECT_FALSE(plain.compile("DELETED()").tryEval(plain, v, &e));
  EXPECT_EQ(e.subCode, kErrNoFunction);
}

TEST(Parser, ContinuesAfterAnExpressionInALargerSource) {
  // A statement parser hands expressions to the parser and carries on with the same lexer.
  std::string src = "x := a + 1 // note\ny := {|n| n * 2} ;\n   + 1\n? 'done', 2";
  // With these arguments the lexer hands out line ends as tokens, and the checks for Newline below
  // depend on that. The comment after the first statement is skipped.
  Lexer lex(src, 0, true);
  FakeRecord r;
  Parser p(lex, r);
  NodePtr first = p.parseExpression();
  EXPECT_EQ(first->kind, NodeKind::Assign);
  // The parser has left the token that ended the expression unread, so the caller takes the line
  // end itself before it starts the next statement.
  EXPECT_EQ(lex.next().kind, Tok::Newline);
  NodePtr second = p.parseExpression();
  EXPECT_EQ(second->kind, NodeKind::Assign);
  EXPECT_EQ(second->kids[1]->kind, NodeKind::Binary);  // the ';' continued the line
  EXPECT_EQ(lex.next().kind, Tok::Newline);
  EXPECT_EQ(lex.peek().kind, Tok::Question);  // "?" is the statement parser's
  EXPECT_EQ(lex.peek().line, 4);
  lex.next();
  auto list = p.parseExpressionList();
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(lex.peek().kind, Tok::End);

  // "[" after a name is a subscript; after a statement keyword it starts a string.
  Lexer ret("RETURN [a]b]", 0, true);
  EXPECT_EQ(ret.next().text, "RETURN");
  EXPECT_EQ(ret.peek().kind, Tok::LBracket);
  // Must come after the keyword is taken and before the parser reads on. It also changes the
  // reading of a "[" that has already been peeked, as the line above has done here.
  ret.afterKeyword();
  Parser rp(ret, r);
  NodePtr s = rp.parseExpression();
  EXPECT_EQ(s->value.str(), "a");
  // The string ended at the first "]", so the rest is left for the caller. Names come out of the
  // lexer in upper case.
  EXPECT_EQ(ret.next().text, "B");
}

}  // namespace
}  // namespace zorv::xbase
