// The session's call of a server function (method 23): a folder library's function over the
// current database with the caller's values and number by reference, the caller's progress object
// within the program's reach, failures as the server's errors.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/errors.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "platform/dbf/dbf.h"

namespace zorv::dataserver {
namespace {

using test::fd;

// Records what the program reports and stops it at a given report.
class Progress : public IDispatchObject {
public:
  // Each report as "name=value", in the order the program made them, so a test can compare the
  // whole run at once.
  std::vector<std::string> calls;
  size_t stopAt = 0;  // 0: never
  Variant Invoke(std::string_view name, std::vector<Variant>& args) override {
    if (name != "SetValue") throw ServerError("unknown name");
    calls.push_back(args.at(0).asText() + "=" + args.at(1).asText());
    // From the report numbered stopAt onwards the answer is 0, which ZDFPROGRESS turns into .F.;
    // before it, or with stopAt at 0, the answer is 1 and the program goes on.
    return Variant(int64_t(stopAt && calls.size() >= stopAt ? 0 : 1));
  }
};

struct ServerFunction : ::testing::Test {
  test::Installation inst;
  Izdfoledatasession session;
  void SetUp() override {
    // Codes rise with the rows, so a "code >= ?" condition picks a tail of the table: "B2" takes
    // two rows, "A1" all three.
    inst.Table(inst.ent, "goods", {fd("CODE", 'C', 8), fd("PRICE", 'N', 10, 2)}, {{"A1", "10"}, {"B2", "20"}, {"C3", "30"}});
    inst.Library("acc", R"(
FUNCTION raise(cCode, nPercent, nDone)
  LOCAL nRows := 0
  IF !ZDFPROGRESS("ACTION", "raise " + cCode)
    RETURN .F.
  ENDIF
  nRows := SQLEXEC("update goods set price = price * (100 + ?) / 100 where code >= ?", {nPercent, cCode})
  ZDFPROGRESS("PROGRESS_ACTION", 100)
  cCode := "done"
  nDone := nRows
RETURN .T.

FUNCTION broken(nDone)
  nDone := 1 / "x"
RETURN .T.
)");
    inst.OpenIn(session, "u", "r");
  }
  // Reads the price from the file through a separate read-only open, so it shows what reached the
  // table and not what the session holds. A code that isn't there gives -1, which no row has.
  double Price(const std::string& code) {
    dbf::OpenOptions read;
    read.mode = dbf::OpenMode::ReadOnly;
    auto t = dbf::Table::open(inst.ent + "/goods.dbf", read);
    for (t->goTop(); !t->eof(); t->skip(1))
      if (t->getTrim(0) == code) return t->getNumber(1);
    return -1;
  }
};

// With "B2" and 10 the update touches B2 and C3: 20 * 110 / 100 = 22 and 30 * 110 / 100 = 33,
// while A1 stays at 10. The function then leaves its row count, 2, in the last parameter.
TEST_F(ServerFunction, RunsTheFunctionWithTheValuesAndTheNumberByReference) {
  Progress progress;
  Variant values = Variant::array({Variant(std::string("B2")), Variant(int64_t(10))});
  // A start value the function can't produce, so the 2 checked below must have come back from the
  // call.
  int32_t number = -7;
  TheCallLog().Start();
  session.CallFunction("acc", "raise", values, number, &progress);
  EXPECT_EQ(TheCallLog().TakeText(), "S23");
  TheCallLog().Stop();
  EXPECT_EQ(number, 2) << "the number the function left";
  // CallFunction passes the number as a third item after the two values and cuts it off again
  // before giving the array back.
  ASSERT_EQ(values.items().size(), 2u);
  EXPECT_EQ(values.items()[0].asText(), "done") << "the values the function left";
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"ACTION=raise B2", "PROGRESS_ACTION=100"}));
  EXPECT_DOUBLE_EQ(Price("A1"), 10);
  EXPECT_DOUBLE_EQ(Price("B2"), 22);
  EXPECT_DOUBLE_EQ(Price("C3"), 33);
}

// The first report is already answered with 0, so the function returns .F. before its SQLEXEC. The
// parameters keep what they came with: the number stays 0 and A1 isn't raised by half.
TEST_F(ServerFunction, AStopAskedThroughTheProgressEndsTheFunction) {
  Progress progress;
  progress.stopAt = 1;
  Variant values = Variant::array({Variant(std::string("A1")), Variant(int64_t(50))});
  int32_t number = 0;
  session.CallFunction("acc", "raise", values, number, &progress);
  EXPECT_EQ(number, 0);
  EXPECT_DOUBLE_EQ(Price("A1"), 10) << "nothing changed";
}

TEST_F(ServerFunction, UnknownFunctionsAndFailuresAreTheServersErrors) {
  Variant values = Variant::emptyArray();
  int32_t number = 0;
  // A missing function in a library that exists, a library with no file, and a function that fails
  // while running. The first pair names its type so that the braced ones can follow it.
  for (auto [library, function] : {std::pair{"acc", "missing"}, {"nolib", "raise"}, {"acc", "broken"}}) {
    try {
      session.CallFunction(library, function, values, number, nullptr);
      ADD_FAILURE() << library << "." << function << " answered";
    } catch (const ServerError& e) {
      // An exception of another type isn't caught here and fails the test, so this also checks
      // that errors are turned into ServerError.
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

}  // namespace
}  // namespace zorv::dataserver
