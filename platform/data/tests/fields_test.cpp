/*
 * Checks how numbers, dates, masks and field values turn into text and back. Most tests walk a
 * table of cases, and each failure message names the format, mask, type or text at fault. The
 * Format tests call the free functions and EditMask directly, while the Field tests use fields
 * that belong to no dataset, which is enough for converting and formatting. Library text is in
 * Windows-1251, so results with Cyrillic letters are converted to UTF-8 before they are compared
 * with readable literals.
 */
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/data/field.h"
#include "platform/data/format.h"

namespace zorv::data {
namespace {

TEST(Format, FloatFormats) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // Rounding must work on the decimal text a person would expect, not on the exact binary value:
  // 1.15 * 3 is stored as about 3.4499999999999997, yet has to round as 3.45 and give 3.5.
  // Sections split by semicolons serve positive, negative and zero values in turn, and a negative
  // section supplies its own sign or brackets, so -3.5 prints as (3.50) with no minus.
  const Case cases[] = {
      {"#,##0.00", 1234567.891, "1 234 567.89"},
      {"0.00", -0.004, "0.00"},  // rounds to zero: no sign
      {"0.00", 1.005, "1.01"},   // the decimal value, then half away from zero
      {"0.00", 2.675, "2.68"},
      {"0.0", 1.15 * 3, "3.5"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"#", 0, ""},
      {"0.##", 2.5, "2.5"},
      {"00000", 42, "00042"},
      {"0.00;(0.00)", -3.5, "(3.50)"},
      {"0.00;-0.00;\"nil\"", 0, "nil"},
      {"0.0E+00", 12345, "1.2E+04"},
      {"'N' 0", 5, "N 5"},
      {"########0.00", 99999999.999, "100000000.00"},
      {"", 0.1, "0.1"},
      {"", 1e20, "1e+20"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
  // Currency counts ten-thousandths: 1.00005 is 10000.5 units, which rounds up to 10001.
  EXPECT_EQ(Currency::FromDouble(1.00005).units, 10001);
  EXPECT_EQ(ParseFloat(" 12.50 "), 12.5);
  // ParseFloat refuses a decimal comma; ParseTypedFloat, tested below, accepts one.
  EXPECT_EQ(ParseFloat("12,50"), std::nullopt);
  // A number too large for a double is refused, not returned as infinity.
  EXPECT_EQ(ParseFloat("1e999"), std::nullopt);
}

// A comma counts as the decimal sign only when it is the sole separator. In "1,234.5" it could
// mean thousands, so the text is refused instead of being read as some other number.
TEST(Format, ANumberAPersonTypedTakesADecimalComma) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"2,5", 2.5}, {" 123,45 ", 123.45}, {"-0,5", -0.5}, {"12.50", 12.5}, {"7", 7.0},
               {"1,234.5", std::nullopt}, {"1,2,3", std::nullopt}, {"2,5x", std::nullopt}, {",", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseTypedFloat(c.text), c.value) << c.text;
}

TEST(Format, DatesAndTimes) {
  // 13:05:09 as milliseconds since midnight: 47109 seconds, so 47109000.
  DateTime leap{base::julianFromYmd(2024, 2, 29), ((13 * 60 + 5) * 60 + 9) * 1000};
  struct Case {
    const char* format;
    DateTime value;
    const char* text;
  };
  // An empty format prints the date alone when the time is midnight, and date and time otherwise.
  const Case cases[] = {
      {"dd/mm/yyyy", leap, "29/02/2024"},
      {"d.m.yy", leap, "29.2.24"},
      {"yyyymmdd", leap, "20240229"},
      {"hh:nn:ss", leap, "13:05:09"},
      {"h:mm", leap, "13:05"},  // m after h is minutes
      {"", {leap.julian, 0}, "29/02/2024"},
      {"", leap, "29/02/2024 13:05:09"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.text) << c.format;
  // The system's month names (Russian): the genitive after a day number, the nominative alone.
  const DateTime march8{base::julianFromYmd(2026, 3, 8), 0};
  const struct {
    const char* format;
    const char* text;
  } months[] = {
      {"d mmmm yyyy", "8 марта 2026"},
      {"dddd, d mmmm", "воскресенье, 8 марта"},
      {"mmmm yyyy", "Март 2026"},
      {"dddd mmmm", "воскресенье Март"},
      {"dd mmm yy", "08 мар 26"},
      {"mmm", "мар"},
      {"dd.mm.yyyy", "08.03.2026"},
  };
  for (const auto& m : months) EXPECT_EQ(base::cp1251ToUtf8(FormatDateTime(m.format, march8)), m.text) << m.format;
  EXPECT_EQ(base::cp1251ToUtf8(FormatDateTime("mmmm", {base::julianFromYmd(2026, 12, 1), 0})), "Декабрь");
  EXPECT_EQ(base::cp1251ToUtf8(FormatDateTime("d mmmm", {base::julianFromYmd(2026, 1, 31), 0})), "31 января");
  // Month names from the caller are printed as given.
  MonthNames names;
  // The month arrays count from zero, so index 1 is February.
  names.longNames[1] = "February";
  names.shortNames[1] = "Feb";
  EXPECT_EQ(FormatDateTime("d mmmm yyyy, d mmm", leap, names), "29 February 2024, 29 Feb");
  EXPECT_EQ(FormatDateTime("hh:mm", leap, names), "13:05");
  // Day names are the system's own (Russian); 29 February 2024 was a Thursday.
  EXPECT_EQ(base::cp1251ToUtf8(FormatDateTime("dddd d mmmm, ddd", leap, names)), "четверг 29 February, Чт");
  EXPECT_EQ(base::cp1251ToUtf8(FormatDateTime("ddd", {base::julianFromYmd(2026, 12, 13), 0})), "Вс");

  struct Parse {
    const char* text;
    int32_t julian;  // 0 = refused
  };
  // Text is read as day, month, year. Two-digit years fall into different centuries: 24 becomes
  // 2024 and 99 becomes 1999. A day the month lacks, an unfilled date mask, trailing characters
  // and a missing part are all refused.
  const Parse parses[] = {
      {"29/02/2024", base::julianFromYmd(2024, 2, 29)}, {"1/2/24", base::julianFromYmd(2024, 2, 1)},
      {"1/2/99", base::julianFromYmd(1999, 2, 1)},      {"31/02/2024", 0},
      {"  /  /    ", 0},                                {"29-02-2024x", 0},
      {"12/2024", 0},
  };
  for (const Parse& p : parses) {
    auto d = ParseDate(p.text);
    // Zero can stand for a refusal because no accepted date in the table has day number 0.
    EXPECT_EQ(d ? d->julian : 0, p.julian) << p.text;
  }
  EXPECT_EQ(ParseTime("13:05")->ms, (13 * 60 + 5) * 60000);
  // The hour stops at 23; 24:00 is not taken as the end of the day.
  EXPECT_FALSE(ParseTime("24:00"));
  EXPECT_EQ(ParseDateTime("29/02/2024 13:05:09")->ms, leap.ms);
}

TEST(Format, EditMasks) {
  struct Case {
    const char* mask;
    const char* value;
    const char* shown;
    const char* back;
    bool complete;
  };
  // The second part of a mask decides whether literals stay in the value: with 1 the slashes of
  // the date come back, with 0 the phone number returns as bare digits. The third part is the
  // character shown in unfilled places. An empty date shows only its slashes and blanks, yet must
  // come back as an empty string, not as those slashes.
  const Case cases[] = {
      {"!99/99/0000;1; ", "01/02/2024", "01/02/2024", "01/02/2024", true},
      {"!99/99/0000;1; ", "", "  /  /    ", "", false},
      {"(000) 000-00-00;0;_", "4951234567", "(495) 123-45-67", "4951234567", true},
      {"(000) 000-00-00;0;_", "495", "(495) ___-__-__", "495", false},
      {">LL;0;_", "ab", "AB", "AB", true},
      {"\\A-00;1;_", "A-12", "A-12", "A-12", true},
  };
  // Each value makes a round trip: Format fills the mask, then Value and IsComplete read the shown
  // text, not the original value.
  for (const Case& c : cases) {
    EditMask m(c.mask);
    std::string shown = m.Format(c.value);
    EXPECT_EQ(shown, c.shown) << c.mask;
    EXPECT_EQ(m.Value(shown), c.back) << c.mask;
    EXPECT_EQ(m.IsComplete(shown), c.complete) << c.mask;
  }
  EditMask phone("(000) 000-00-00;0;_");
  // Positions count from zero over the shown text, so 0 is the opening bracket and 1 the first
  // digit place. A literal's place accepts that literal.
  EXPECT_TRUE(phone.Accepts(1, '7'));
  EXPECT_FALSE(phone.Accepts(1, 'x'));
  EXPECT_TRUE(phone.Accepts(0, '('));
}

TEST(Field, ConversionsOfEveryKind) {
  struct Case {
    FieldType type;
    int size;
    Value in;
    Value out;  // monostate with `fails` = refused
    bool fails;
  };
  // The cases sit at the edges of each type. Fractions round to the nearest integer (41.6 gives
  // 42), while numbers out of range are refused, not wrapped. An integer is no date even if it
  // would be a valid day number, and a boolean is no number. The blob's length is passed
  // explicitly because its first byte is zero, which would otherwise end the literal.
  const Case cases[] = {
      {FieldType::Integer, 0, std::string(" 42 "), int64_t(42), false},
      {FieldType::Integer, 0, 41.6, int64_t(42), false},
      {FieldType::Integer, 0, std::string("4x"), {}, true},
      {FieldType::Integer, 0, int64_t(1) << 40, {}, true},
      {FieldType::SmallInt, 0, int64_t(40000), {}, true},
      {FieldType::SmallInt, 0, int64_t(-32768), int64_t(-32768), false},
      {FieldType::LargeInt, 0, std::string("-9223372036854775808"), INT64_MIN, false},
      {FieldType::LargeInt, 0, std::string("9223372036854775808"), {}, true},
      {FieldType::Float, 0, std::string("1.5e3"), 1500.0, false},
      {FieldType::Float, 0, int64_t(3), 3.0, false},
      {FieldType::Float, 0, true, {}, true},
      {FieldType::Currency, 0, std::string("12.3456"), Currency{123456}, false},
      {FieldType::Currency, 0, int64_t(2), Currency{20000}, false},
      {FieldType::Boolean, 0, std::string("y"), true, false},
      {FieldType::Boolean, 0, std::string("False"), false, false},
      {FieldType::Boolean, 0, std::string("maybe"), {}, true},
      {FieldType::Date, 0, std::string("29/02/2024"), Date{base::julianFromYmd(2024, 2, 29)}, false},
      {FieldType::Date, 0, DateTime{2451545, 5000}, Date{2451545}, false},
      {FieldType::Date, 0, int64_t(2451545), {}, true},
      {FieldType::Time, 0, std::string("10:30"), Time{(10 * 60 + 30) * 60000}, false},
      {FieldType::DateTime, 0, Date{2451545}, DateTime{2451545, 0}, false},
      {FieldType::String, 5, std::string("abc  "), std::string("abc  "), false},
      {FieldType::String, 3, std::string("abc  "), std::string("abc"), false},  // only blanks are cut
      {FieldType::String, 3, std::string("abcd"), {}, true},
      {FieldType::String, 10, int64_t(12), std::string("12"), false},
      {FieldType::FixedChar, 5, std::string("ab"), std::string("ab   "), false},
      {FieldType::Memo, 0, std::string(100000, 'm'), std::string(100000, 'm'), false},
      {FieldType::Blob, 0, std::string("\0\1", 2), std::string("\0\1", 2), false},
      {FieldType::Blob, 0, 1.0, {}, true},
      {FieldType::Integer, 0, Value{}, Value{}, false},
  };
  for (const Case& c : cases) {
    Field f(c.type, "F", c.size);
    if (c.fails) {
      EXPECT_THROW(f.Convert(c.in), FieldError) << FieldTypeName(c.type) << " " << ValueToText(c.in);
    } else {
      // Comparing variants checks the held type as well as the value, so integer 3 converted for a
      // Float field must come back as a double.
      EXPECT_EQ(f.Convert(c.in), c.out) << FieldTypeName(c.type) << " " << ValueToText(c.in);
    }
  }
  // What a user reads when a value is refused (the grid shows it after "Значение не записано: ").
  struct Refused {
    FieldType type;
    int size;
    Value in;
    const char* text;
  } refused[] = {
      {FieldType::String, 3, std::string("abcd"), "Поле 'NAME': значение длиннее 3 символов"},
      {FieldType::SmallInt, 0, int64_t(40000), "Поле 'NAME': 40000 вне допустимого диапазона"},
      {FieldType::Boolean, 0, std::string("maybe"), "Поле 'NAME': недопустимое значение 'maybe' (ожидается: логическое значение)"},
  };
  for (const Refused& r : refused) {
    try {
      Field(r.type, "NAME", r.size).Convert(r.in);
      ADD_FAILURE() << r.text;
    } catch (const FieldError& e) {
      // The whole message is compared, so a change of wording in the field code has to be repeated
      // in this table.
      EXPECT_EQ(base::cp1251ToUtf8(e.what()), r.text);
    }
  }
  Field yes(FieldType::Boolean, "B");
  // The text for true comes first and the text for false second, so the lower-case form of the
  // second must convert to false.
  yes.DisplayValues = "\xC4\xE0;\xCD\xE5\xF2";  // "Да;Нет" in 1251
  EXPECT_EQ(yes.Convert(std::string("\xED\xE5\xF2")), Value(false)) << "the display values, without case";
}

TEST(Field, DisplayAndEditTexts) {
  struct Case {
    FieldType type;
    const char* displayFormat;
    const char* editMask;
    Value value;
    const char* display;
    const char* edit;
  };
  // The display format shapes only the display text: the date is edited as 05/01/2024 although it
  // shows as 2024-01-05. Currency{12345000} is 1234.5 in ten-thousandths, and Time{3723000} is
  // 3723 seconds, or 01:02:03. Memos and blobs show a placeholder instead of their content, and
  // its letter case tells a filled memo from a null one.
  const Case cases[] = {
      {FieldType::Float, "#,##0.00", "", 1234.5, "1 234.50", "1234.5"},
      {FieldType::Float, "", "", 0.1 + 0.2, "0.3", "0.3"},
      {FieldType::Integer, "000", "", int64_t(7), "007", "7"},
      {FieldType::Currency, "", "", Currency{12345000}, "1 234.50", "1234.5"},
      {FieldType::Boolean, "", "", false, "False", "False"},
      {FieldType::Date, "yyyy-mm-dd", "", Date{base::julianFromYmd(2024, 1, 5)}, "2024-01-05", "05/01/2024"},
      {FieldType::Time, "", "", Time{3723000}, "01:02:03", "01:02:03"},
      {FieldType::String, "", "000-000;0;_", std::string("123456"), "123-456", "123456"},
      {FieldType::Memo, "", "", std::string("text"), "(MEMO)", "text"},
      {FieldType::Memo, "", "", Value{}, "(memo)", ""},
      {FieldType::Blob, "", "", std::string("x"), "(BLOB)", "x"},
      {FieldType::Integer, "", "", Value{}, "", ""},
  };
  for (const Case& c : cases) {
    Field f(c.type, "F", 10);
    f.DisplayFormat = c.displayFormat;
    f.EditMask = c.editMask;
    // The second argument selects the display text when true and the edit text when false.
    EXPECT_EQ(f.FormatValue(c.value, true), c.display) << FieldTypeName(c.type);
    EXPECT_EQ(f.FormatValue(c.value, false), c.edit) << FieldTypeName(c.type);
  }
  Field name(FieldType::String, "NAME", 10);
  // Without a label the field's own name is shown.
  EXPECT_EQ(name.DisplayName(), "NAME");
  name.DisplayLabel = "\xC8\xEC\xFF";  // "Имя"
  EXPECT_EQ(name.DisplayName(), "\xC8\xEC\xFF");
  Field qty(FieldType::Integer, "QTY");
  EXPECT_TRUE(qty.IsValidChar('5'));
  EXPECT_FALSE(qty.IsValidChar('a'));
  EXPECT_EQ(qty.GetAlignment(), Alignment::Right);
  // Convert and FormatValue work on a lone field, but writing a value needs a dataset's record to
  // hold it.
  EXPECT_THROW(qty.SetAsInteger(1), DataError) << "a field outside a dataset holds no value";
}

}  // namespace
}  // namespace zorv::data
