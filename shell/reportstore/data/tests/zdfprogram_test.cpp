// What the report side writes for the data server: literals, query programs, search conditions.
#include <gtest/gtest.h>

#include "platform/base/dates.h"
#include "platform/base/guid.h"
#include "shell/reportstore/data/zdfprogram.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;

TEST(ZDFLiterals, EveryKindAsTheServerReadsIt) {
  const int32_t day = base::julianFromYmd(2024, 3, 5);
  struct Case {
    Value value;
    FieldType type;
    std::string literal;
  };
  // The time is 14 * 60 + 7 = 847 minutes, or 50829 seconds with the 9 added, so 50829250
  // milliseconds. A time alone is placed on 1899-12-30, day zero of OLE dates. The large integer
  // is 2^53 + 1, which a double cannot hold, so a detour through floating point would show.
  // Currency counts ten-thousandths: 12345 is 1.2345. Quotes and line breaks inside a text are cut
  // out and joined back with Chr.
  const std::vector<Case> cases = {
      {std::string("O\"K"), FieldType::String, "\"O\"+Chr(34)+\"K\""},
      {std::string("a\nb"), FieldType::Memo, "\"a\"+Chr(10)+\"b\""},
      {true, FieldType::Boolean, ".T."},
      {false, FieldType::Boolean, ".F."},
      {data::Date{day}, FieldType::Date, "{^2024-03-05}"},
      {data::DateTime{day, ((14 * 60 + 7) * 60 + 9) * 1000 + 250}, FieldType::DateTime, "{^2024-03-05,14:07:09.250}"},
      {data::Time{((14 * 60 + 7) * 60 + 9) * 1000 + 250}, FieldType::Time, "{^1899-12-30,14:07:09.250}"},
      {std::string("\x0A\xFF", 2), FieldType::Blob, "Chr(0x0A)+Chr(0xFF)"},
      {int64_t(-42), FieldType::Integer, "-42"},
      {int64_t(9007199254740993), FieldType::LargeInt, "9007199254740993"},
      {2.5, FieldType::Float, "2.5"},
      {data::Currency{12345}, FieldType::Currency, "1.2345"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatZDFLiteral(c.value, c.type), c.literal) << c.literal;

  // A GUID goes as its 16 bytes in the Windows layout.
  std::string guid = FormatZDFGuidLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // The first group is stored with its low byte first, so 00112233 becomes 33 22 11 00. Each piece
  // with its plus sign is ten characters, hence 40 for four.
  EXPECT_EQ(guid.substr(0, 40), "Chr(0x33)+Chr(0x22)+Chr(0x11)+Chr(0x00)+");
  EXPECT_EQ(guid.substr(guid.size() - 9), "Chr(0xFF)");
}

TEST(ZDFLiterals, ParametersOfUnknownTypeGoAsNativeTextOnlyWhenItIsHarmless) {
  data::Param p("P", data::ParamKind::Input, FieldType::Unknown);
  // Accepted are names, a dotted name, numbers with a sign or a decimal point, and comma lists of
  // them with blanks around the commas.
  for (const char* ok : {"cust_id", "12.5", "-3", "a, b ,c1", "t.code"}) {
    p.NativeText = ok;
    EXPECT_EQ(FormatZDFParamLiteral(p), ok);
  }
  // Refused are an empty text, a closing bracket with more SQL behind it, two words without a
  // comma, a quoted text, a number with two points, and a list with an empty item. The error has
  // to name the parameter.
  for (const char* bad : {"", "1); delete from t where (1", "a b", "\"x\"", "1.2.3", "a,,b"}) {
    p.NativeText = bad;
    try {
      FormatZDFParamLiteral(p);
      ADD_FAILURE() << "took " << bad;
    } catch (const data::DataError& e) {
      EXPECT_NE(std::string(e.what()).find("'P'"), std::string::npos) << e.what();
    }
  }
}

// Passes false for the third argument, so the parameters stay as the caller made them. With true
// the list is rebuilt from the text, as the parsing tests do.
std::string Build(const std::string& sql, data::Params& params, bool structureOnly) {
  std::string program;
  BuildZDFProgram(sql, params, false, program, structureOnly);
  return program;
}

TEST(ZDFProgram, GoldenPrograms) {
  data::Params params;
  std::string unused;
  BuildZDFProgram("select * from t where a = :p and b = ':q' and [c:d] = 1", params, true, unused, false);
  ASSERT_EQ(params.Count(), 1) << "a colon in quotes or brackets is no parameter";

  const std::string head = "lparameters bQueryInfo as Boolean\r\n";
  struct Case {
    std::string sql;
    bool structureOnly;
    std::string program;
  };
  // Each source line but the last ends in a semicolon, the continuation mark, which goes ahead of
  // a && note. A semicolon already in the text ends a statement. Structure only means no rows:
  // every outer SELECT, on each side of a UNION too, gets "having (1=0)", and an existing HAVING
  // is joined to it with "and". The bracketed subselect stays as it is. ": p" with a blank is no
  // parameter.
  const std::vector<Case> cases = {
      {"select * from t where a = :p", false, head + "select * from t where a = \"abc\";\r\n"},
      {"select * from t where a = :p", true, head + "select * from t where a = \"abc\" having (1=0);\r\n"},
      {"select a\r\nfrom t", false, head + "select a;\r\nfrom t;\r\n"},
      {"select a from t union select b from u having count(*) > 1", true,
       head + "select a from t  having (1=0) union select b from u having (1=0) and count(*) > 1;\r\n"},
      {"select (select max(x) from v) as m from t;\r\nselect 1 from u", true,
       head + "select (select max(x) from v) as m from t having (1=0)\r\nselect 1 from u having (1=0);\r\n"},
      {"select ':p', [a:p] from t", false, head + "select ':p', [a:p] from t;\r\n"},
      {"* heading\r\nselect a from t && note\r\nwhere a = :p\r\n", false,
       head + "* heading;\r\nselect a from t ;&& note\r\nwhere a = \"abc\";\r\n"},
      {"select 1 from t where x = : p", false, head + "select 1 from t where x = : p;\r\n"},
  };
  for (const Case& c : cases) {
    data::Params p;
    p.CreateParam(FieldType::String, "p", data::ParamKind::Input).SetAsString("abc");
    p.CreateParam(FieldType::String, "b", data::ParamKind::Input).SetAsString("abc");
    EXPECT_EQ(Build(c.sql, p, c.structureOnly), c.program) << c.sql;
  }
}

TEST(ZDFProgram, ParseKeepsValuesOfParametersOfTheSameName) {
  data::Params params;
  params.CreateParam(FieldType::Integer, "keep", data::ParamKind::Input).SetAsInteger(7);
  params.CreateParam(FieldType::Integer, "gone", data::ParamKind::Input).SetAsInteger(8);
  std::string unused;
  // Parsing matches by name: keep is found again and retains 7, gone is no longer in the text and
  // is dropped, and new is added without a value.
  BuildZDFProgram("select * from t where a = :keep or b = :new", params, true, unused, false);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].Name(), "keep");
  EXPECT_EQ(params[0].AsInteger(), 7);
  EXPECT_EQ(params[1].Name(), "new");
  EXPECT_TRUE(params[1].IsNull());
  // Nothing is parsed here, so :missing has no parameter to take a value from, and the build
  // throws.
  EXPECT_THROW(Build("select :missing from t", params, false), data::DataError);
}

}  // namespace
}  // namespace zorv
