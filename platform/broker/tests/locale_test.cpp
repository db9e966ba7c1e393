// Numbers under a Russian desktop: a Qt application in ru_RU.UTF-8 makes "," the C library's
// decimal point. The engines must read and write "." all the same: the DBF engine, STR and VAL,
// scripts, SQL, the broker's wire and the dataset framework.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/broker/wire.h"
#include "platform/data/field.h"
#include "platform/data/format.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/engine.h"
#include "platform/sql/tests/fixtures.h"
#include "platform/vm/vm.h"
#include "platform/vm/zorvvm.h"
#include "platform/xbase/format.h"
#include "platform/xbase/literal.h"
#include "platform/xbase/context.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/functions.h"

namespace zorv {
namespace {

using sql::test::fd;
using xbase::Value;

TEST(RussianLocale, TheProcessReallyRunsUnderIt) {
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1,5");  // what every printf-based conversion would write
}

TEST(RussianLocale, DbfFieldsHoldAPoint) {
  sql::test::TempDir dir;
  auto t = dbf::Table::create(dir / "n.dbf", {fd("AMOUNT", 'N', 10, 2), fd("WHOLE", 'N', 5, 0), fd("RAW", 'C', 10)});
  t->appendBlank();
  t->setNumber(0, 12.5);
  t->setNumber(1, 2.5);
  EXPECT_EQ(t->rawField(0), "     12.50");
  EXPECT_EQ(t->rawField(1), "    3");
  EXPECT_EQ(t->getNumber(0), 12.5);
  t->setString(0, "  12.75");  // a stored text is read with its point
  EXPECT_EQ(t->getNumber(0), 12.75);
  t->commit();
  EXPECT_EQ(t->evaluate("AMOUNT * 2").number, 25.5);
}

TEST(RussianLocale, ExpressionsScriptsAndStr) {
  struct Case {
    const char* expr;
    const char* text;  // toLiteral of the result
  } cases[] = {
      {"10.5", "10.5"},
      {"VAL('12.34')", "12.34"},
      {"STR(10.5, 6, 2)", "\" 10.50\""},
      {"STR(2.675, 10, 2)", "\"      2.68\""},
      {"ROUND(2.675, 2)", "2.68"},
      {"TRANSFORM(1234.5, '9999.99')", "\"1234.50\""},
      {"1.5 + 1.25", "2.75"},
  };
  xbase::Resolver names(&xbase::FunctionRegistry::core());
  xbase::Context ctx(&xbase::FunctionRegistry::core());
  for (const Case& c : cases) EXPECT_EQ(xbase::toLiteral(xbase::Expression::compile(c.expr, names).eval(ctx)), c.text) << c.expr;
  ASSERT_NO_THROW(vm::Vm::instance().compileModule("ru.prg", "FUNCTION Half(x)\nRETURN Str(x / 2 + 0.25, 8, 3)\n"));
  vm::Session s;
  EXPECT_EQ(s.call("Half", {Value::number(10.5, 1)}).str(), "   5.500");
  // a typed number handed to a script through the C interface
  DynVMSession* vm = dynvmCreate(0, 2);
  EXPECT_STREQ(ExecuteHBFunc(vm, "\"p\" \"1\" ru Half \"N\" \"10.5\""), "   5.500");
  dynvmSessionDestroy(vm);
}

TEST(RussianLocale, SqlStatementsAndResultTables) {
  sql::test::TempDir dir;
  sql::test::makeTable(dir / "t.dbf", {fd("ID", 'N', 4), fd("AMOUNT", 'N', 10, 2)}, {{"1", "12.50"}, {"2", "0.25"}});
  auto db = sql::Database::open(dir.path);
  auto r = sql::query(*db, "select id, amount * 1.5 as x from t where amount > 12.25");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][1].asDouble(), 18.75);
  sql::execute(*db, "update t set amount = 2.675 where id = 2");
  sql::queryToTable(*db, "select amount from t order by id", dir / "out.dbf");
  auto out = dbf::Table::open(dir / "out.dbf");
  out->goTo(2);
  EXPECT_EQ(out->rawField(0), "      2.68");
  int kind = 0;
  EXPECT_EQ(broker::wireText(Value::number(2.5, 2), kind), "2.50");
  EXPECT_EQ(broker::wireValue(3, "12.50")->asDouble(), 12.5);
}

TEST(RussianLocale, DatasetFrameworkNumbers) {
  EXPECT_EQ(data::FormatFloat("0.00", 12.5), "12.50");
  EXPECT_EQ(data::FormatFloat("", 0.125), "0.125");
  EXPECT_EQ(data::ParseFloat("12.50"), 12.5);
  data::Field f(data::FieldType::Float, "X");
  EXPECT_EQ(f.FormatValue(data::Value(2.5), false), "2.5");
  EXPECT_EQ(std::get<double>(f.Convert(data::Value(std::string("3.75")))), 3.75);
}

}  // namespace
}  // namespace zorv

// The locale is built beside the test (localedef) unless the machine has it; Qt then sets it as
// a desktop session would, before any test runs.
int main(int argc, char** argv) {
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) ::setenv("LOCPATH", ZORV_TEST_LOCPATH, 1);
  std::setlocale(LC_ALL, "C");
  ::setenv("LANG", "ru_RU.UTF-8", 1);
  ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
