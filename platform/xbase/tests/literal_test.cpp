// The literal writer: every value it accepts reads back as the same value, whatever bytes a
// string holds, so texts built from values cannot change the code around them.
#include <gtest/gtest.h>

#include "fake_record.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/xbase/literal.h"

namespace zorv::xbase {
namespace {

using testing::FakeRecord;

Value FakeRecordBlock() {
  FakeRecord r;
  return r.eval("{|| 1}");
}

std::string allBytes(int from, int to) {
  std::string s;
  // The counter is an int because a byte-sized one would wrap after 255, and the 0 to 255 range
  // would never end.
  for (int c = from; c <= to; ++c) s.push_back(char(c));
  return s;
}

// Evaluates each literal alone, as a function argument and as a block body. The samples mix
// delimiters, control bytes and text that looks like code, so a literal that ended early would
// show.
TEST(Literal, StringsRoundTrip) {
  const std::string strings[] = {
      "", "abc", "it's", "say \"hi\"", "a]b", "[x]", "'\"]", "x'y\"z]w[", "\"'", "''\"\"]]",
      base::utf8ToCp1251("Иванов \"Ромашка\" [ООО] 'Ё'"), allBytes(0x80, 0xFF), allBytes(0, 255),
      "line\r\nnext\ttab", std::string("nul\0inside", 10), "' + ALERT('x') + '", "\") .OR. .T. .OR. (\"",
      "]; QUIT; [", "&MACRO", "//not a comment", "/* nor this */",
  };
  FakeRecord r;
  for (const std::string& s : strings) {
    std::string lit = stringLiteral(s);
    SCOPED_TRACE(lit);
    Value back = r.eval(lit);
    // str() is empty for a non-string, so without this check a wrong type could pass for the empty
    // sample.
    ASSERT_TRUE(back.isString());
    EXPECT_EQ(back.str(), s);
    // Inside a larger expression it is still one operand.
    EXPECT_EQ(r.eval("LEN(" + lit + ") + 0").asInteger(), int64_t(s.size()));
    EXPECT_EQ(r.eval("{|| " + lit + "}").blockObj()->call(r, Args()).str(), s);
  }
  // Plain strings stay readable: one quote kind, no concatenation.
  EXPECT_EQ(stringLiteral("abc"), "\"abc\"");
  EXPECT_EQ(stringLiteral("it's"), "\"it's\"");
  EXPECT_EQ(stringLiteral("say \"hi\""), "'say \"hi\"'");
  EXPECT_EQ(stringLiteral("'\"x"), "['\"x]");
}

TEST(Literal, ValuesRoundTrip) {
  FakeRecord r;
  // INT64_MIN + 1 is the lowest integer whose magnitude still fits int64_t. One third is declared
  // with 2 decimals but must come back as the same double, so 0.33 would not do as its text.
  const Value values[] = {
      Value(), Value::integer(0), Value::integer(-42), Value::integer(INT64_MAX), Value::integer(INT64_MIN + 1),
      Value::number(1.5, 1), Value::number(0.1, 1), Value::number(-0.000123, 6), Value::number(1e20, 0),
      Value::number(1.0 / 3, 2), Value::number(123.456, 3), Value::logical(true), Value::logical(false),
      Value::date(base::julianFromYmd(2024, 1, 31)), Value::date(base::julianFromYmd(1, 1, 1)),
      Value::date(base::kEmptyDate), Value::string(base::utf8ToCp1251("Ёж")),
      Value::array({Value::integer(1), Value::string("a'\"]"), Value::array({Value(), Value::logical(true)})}),
      Value::array(),
  };
  for (const Value& v : values) {
    std::string lit = toLiteral(v);
    SCOPED_TRACE(lit);
    Value back = r.eval(lit);
    // Comparing texts also covers array elements and dates, which get no value check of their own
    // here.
    EXPECT_EQ(toLiteral(back), lit);
    EXPECT_EQ(back.type(), v.type());
    if (v.isNumeric()) {
      EXPECT_EQ(back.asDouble(), v.asDouble());
    }
  }
  EXPECT_EQ(toLiteral(Value::number(1.5, 2)), "1.50");
  EXPECT_EQ(toLiteral(Value::date(base::julianFromYmd(2024, 1, 31))), "{^2024-01-31}");
}

TEST(Literal, RefusesWhatHasNoSourceText) {
  FakeRecord r;
  Value self = Value::array(1);
  self.arrayObj()->items[0] = self;  // an array that holds itself
  for (const Value& v : {makeErrorObject(makeError(EG_ARG, 1, "x")), self,
                         Value::number(std::numeric_limits<double>::infinity(), 0)}) {
    try {
      toLiteral(v);
      // Reached only if toLiteral returned. The failure is non-fatal, so the other values are
      // still tried and the cycle is still cleared.
      ADD_FAILURE() << "written";
    } catch (const XbError& e) {
      EXPECT_EQ(e.info().subCode, kErrNotWritable);
    }
  }
  // The element holds a reference to its own array, so the count would stay at 1 after self is
  // gone.
  self.arrayObj()->items.clear();  // break the cycle
}

TEST(Literal, IdentifierCheck) {
  for (const char* ok : {"NAME", "_x1", "a"}) EXPECT_TRUE(isIdentifier(ok)) << ok;
  for (const char* bad : {"", "1a", "a b", "a-b", "a;", "ИМЯ", "a.b"}) EXPECT_FALSE(isIdentifier(bad)) << bad;
  // Every character is valid here, so the refusal is about length alone.
  EXPECT_FALSE(isIdentifier(std::string(64, 'a')));
}

}  // namespace
}  // namespace zorv::xbase

namespace zorv::xbase {
namespace {

// typeWord describes the item itself while valtypeLetter looks through a reference, hence 0x2000
// with 'N' for the cell. An error object shares 0x8000 with arrays and differs by its letter.
TEST(Values, TypeWordsAndSharing) {
  struct WordCase {
    Value v;
    uint32_t word;
    char letter;
  } cases[] = {
      {Value(), 0x0000, 'U'},
      {Value::integer(7), 0x0002, 'N'},
      {Value::integer(int64_t(1) << 40), 0x0008, 'N'},
      {Value::number(1.5, 1), 0x0010, 'N'},
      {Value::date(2451545), 0x0020, 'D'},
      {Value::logical(true), 0x0080, 'L'},
      {Value::string("a"), 0x0400, 'C'},
      {Value::memo("a"), 0x0C00, 'M'},
      {FakeRecordBlock(), 0x1000, 'B'},
      {Value::reference(Value::integer(1)), 0x2000, 'N'},
      {Value::array(2), 0x8000, 'A'},
      {makeErrorObject(ErrorInfo{}), 0x8000, 'O'},
  };
  for (auto& c : cases) {
    EXPECT_EQ(typeWord(c.v), c.word) << c.letter;
    EXPECT_EQ(valtypeLetter(c.v), c.letter) << c.word;
  }
  // Copies share arrays and cells; a by-reference cell reads through to its value.
  Value a = Value::array(1);
  Value b = a;
  b.arrayObj()->items[0] = Value::integer(5);
  EXPECT_EQ(a.arrayObj()->items[0].asInteger(), 5);
  Value cell = Value::reference(Value::string("x"));
  Value alias = cell;
  alias.refCell()->value = Value::string("y");
  EXPECT_EQ(cell.deref().str(), "y");
  static_assert(sizeof(Value) == 16);
}

// The first append leaves the shared block for one with room for 16 bytes. The loop then doubles
// the room at lengths 17, 33 and so on, up to 1024 for the final 1004 bytes.
TEST(Values, AppendingToAStringVariable) {
  Value s = Value::string("ab");
  Value shared = s;  // a second holder sees no change
  appendString(s, "cd");
  EXPECT_EQ(s.str(), "abcd");
  EXPECT_EQ(shared.str(), "ab");
  const StringObj* grown = s.stringObj();
  for (int i = 0; i < 1000; ++i) appendString(s, "x");
  EXPECT_EQ(s.str().size(), 1004u);
  EXPECT_EQ(s.str().substr(0, 5), "abcdx");
  EXPECT_EQ(s.cstr()[1004], '\0');
  Value before = s;  // shared again: the next append copies, the old holder keeps its text
  // 1005 bytes would fit the room of 1024, so the second reference alone forces this copy.
  appendString(s, "!");
  EXPECT_EQ(before.str().size(), 1004u);
  EXPECT_EQ(s.str().back(), '!');
  EXPECT_NE(s.stringObj(), grown);
  Value nil;
  appendString(nil, "z");
  EXPECT_EQ(nil.str(), "z");
}

}  // namespace
}  // namespace zorv::xbase
