/*
 * Checks the broker's wire texts in both directions, with no broker or socket involved. Values are
 * encoded and compared with their exact text, while procedure requests and row changes are put
 * together with pad() and encodeWire() and then parsed, whole and damaged. The field widths are
 * spelled out by hand, so a changed layout shows as a failed comparison or a refused request.
 */
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/broker/wire.h"
#include "platform/broker/tests/padded.h"

namespace zorv::broker {
namespace {

using test::pad;

TEST(Wire, ValuesTravelAsKindDirectionLengthText) {
  EXPECT_EQ(encodeWire(4, 1, "20080305"), "040100000008" "20080305");
  struct Case {
    xbase::Value v;
    int preferred;
    int kind;
    std::string text;
  };
  // A preferred kind of 0 states no preference. The double nearest 2.675 lies just below it and
  // "%.2f" would print 2.67, so the 2.68 pins decimal rounding. 1/3 is declared with no decimals,
  // yet as kind 3 it keeps 15 significant digits.
  const Case cases[] = {
      {xbase::Value::integer(-5), 0, 1, "-5"},
      {xbase::Value::integer(3000000000LL), 0, 1, "3000000000"},
      {xbase::Value::number(2.5, 2), 0, 3, "2.50"},
      {xbase::Value::number(7, 0), 1, 1, "7"},
      {xbase::Value::string("OK"), 0, 2, "OK"},
      {xbase::Value::date(base::julianFromYmd(2008, 3, 5)), 0, 4, "20080305"},
      {xbase::Value::date(0), 0, 4, "        "},
      {xbase::Value::logical(true), 0, 5, "Y"},
      {xbase::Value(), 5, 5, "N"},
      {xbase::Value::number(2.675, 2), 0, 3, "2.68"},
      {xbase::Value::number(2.5, 0), 1, 1, "3"},
      {xbase::Value::number(1.0 / 3, 0), 3, 3, "0.333333333333333"},
  };
  for (const auto& c : cases) {
    int kind = 0;
    EXPECT_EQ(wireText(c.v, kind, c.preferred), c.text);
    EXPECT_EQ(kind, c.kind) << c.text;
  }
}

TEST(Wire, ProcedureRequestIsReadWithinItsBounds) {
  // The header is 255 + 255 + 8 = 518 characters: the cut at 517 below loses the last digit of the
  // count, and the cut at size - 1 loses the "x" whose length still says 1.
  std::string req = pad("DATA", 255) + pad("sp\\getuserroles", 255) + "00000002" + pad("cUser", 20) +
                    encodeWire(2, 1, "{U}") + pad("cRetVal", 20) + encodeWire(2, 3, "x");
  ProcRequest r;
  ASSERT_TRUE(parseProcRequest(req, r));
  EXPECT_EQ(r.procedure, "sp\\getuserroles");
  ASSERT_EQ(r.params.size(), 2u);
  EXPECT_EQ(r.params[1].name, "cRetVal");
  EXPECT_EQ(r.params[1].direction, 3);
  EXPECT_EQ(r.params[1].value.str(), "x");
  // cut anywhere, or claiming more than it holds: refused, never read past the end
  for (size_t n : {size_t(0), size_t(300), size_t(517), req.size() - 1}) EXPECT_FALSE(parseProcRequest(req.substr(0, n), r));
  std::string lying = req;
  lying.replace(510, 8, "7FFFFFFF");
  EXPECT_FALSE(parseProcRequest(lying, r));
  // Inside a request kind 7 is refused, although wireValue() reads a kind outside 1 to 5 as a
  // string.
  std::string badKind = pad("D", 255) + pad("p", 255) + "00000001" + pad("a", 20) + encodeWire(7, 1, "z");
  EXPECT_FALSE(parseProcRequest(badKind, r));
}

TEST(Wire, NumbersReadWithAPointOnlyAndAMalformedOneIsRefused) {
  struct Case {
    int kind;
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {3, "12.50", 12.5}, {3, " -0.5 ", -0.5}, {3, "", 0.0},  {1, "42", 42.0}, {1, "  ", 0.0},
      {3, "12,50", {}},   {3, "1x", {}},       {1, "4.5", {}}, {1, "abc", {}},
  };
  for (const auto& c : cases) {
    auto v = wireValue(c.kind, c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(v->asDouble(), *c.value) << c.text;
    }
  }
  // The framing is intact here and only the number is bad, so the reason must name the parameter,
  // not a damaged request.
  std::string req = pad("D", 255) + pad("p", 255) + "00000001" + pad("nSum", 20) + encodeWire(3, 1, "12,50");
  ProcRequest r;
  std::string reason;
  EXPECT_FALSE(parseProcRequest(req, r, &reason));
  EXPECT_EQ(reason, base::utf8ToCp1251("параметр не является числом"));
}

TEST(Wire, ResultTextReadsBackAsTheClientReadsIt) {
  sql::ProcOutcome ok;
  sql::ProcParam p;
  p.name = "cRetVal";
  p.direction = 3;
  p.value = xbase::Value::string("OK");
  ok.params.push_back(p);
  EXPECT_EQ(formatProcResult(ok), "0000" + std::string(255, ' ') + "00000001" + pad("cRetVal", 20) + "020300000002OK");
  sql::ProcOutcome bad;
  bad.error = 0x30;
  bad.message = "failed";
  EXPECT_EQ(formatProcResult(bad), "0030" + pad("failed", 255));
}

TEST(Wire, RowUpdateSkipsMemoEntriesWithoutAKind) {
  // The NOTE entry has ten digits, direction 02 and a zero length, where a typed value has twelve.
  // Reading a kind there would shift _RecNo_ out of place.
  std::string row = pad("goods", 255) + "0003" + pad("NAME", 20) + encodeWire(2, 2, "nail") + pad("NOTE", 20) +
                    "0200000000" + pad("_RecNo_", 20) + encodeWire(1, 2, "-17");
  RowUpdate u;
  ASSERT_TRUE(parseRowUpdate(row, u));
  ASSERT_EQ(u.fields.size(), 3u);
  EXPECT_FALSE(u.fields[1].hasValue);
  EXPECT_EQ(u.fields[2].name, "_RECNO_");
  EXPECT_EQ(u.fields[2].value.asInteger(), -17);
  EXPECT_FALSE(parseRowUpdate(row.substr(0, row.size() - 1), u));
}

}  // namespace
}  // namespace zorv::broker
