// The data server stand-in: sessions over containers, data sources of every class with their
// cursor, procedures through the data-update object, transactions and the table tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/classes.h"
#include "platform/dataserver/datasource.h"
#include "platform/dataserver/dataupdate.h"
#include "platform/dataserver/errors.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "platform/dbf/dbf.h"

namespace zorv::dataserver {
namespace {

using test::fd;

// The literals here are UTF-8 while the server speaks code page 1251, so Russian texts are
// converted before they are stored or compared.
std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

// Members are destroyed in reverse order, so the session goes before the installation whose files
// it has open.
struct DataServer : ::testing::Test {
  test::Installation inst;
  std::unique_ptr<Izdfoledatasession> session;

  void SetUp() override {
    // The rows differ on purpose: B2 has a Cyrillic name and an empty date, C3 has the lowest
    // price, and the codes rise with the record order. The index on CODE gives the table its .cdx
    // file, which the rollback and copy tests look at.
    inst.Table(inst.ent, "goods", {fd("CODE", 'C', 8), fd("NAME", 'C', 20), fd("PRICE", 'N', 10, 2), fd("DDATE", 'D', 8)},
               {{"A1", "Alpha", "10", "20240305"},
                {"B2", W("Иванов"), "20.5", ""},
                {"C3", "Gamma", "7", "20230101"},
                {"D4", "Delta", "100", "20220630"}},
               {"CODE"});
    inst.Table(inst.pro, "category", {fd("ID", 'N', 6), fd("GUID", 'C', 16), fd("NAME", 'C', 30)},
               {{"1", "0123456789abcdef", "Reports"}, {"2", "fedcba9876543210", "Forms"}});
    session = std::make_unique<Izdfoledatasession>();
    // Both containers are open afterwards and the enterprise one is current, so tests can name
    // goods without a database.
    const auto [pro, ent] = inst.OpenIn(*session);
    ASSERT_EQ(pro, kOpened);
    ASSERT_EQ(ent, kOpened);
  }
  // The log is reached through a global function, so a test that started it must not leave it
  // recording into the next one.
  void TearDown() override { TheCallLog().Stop(); }

  // A data source bound to a class and opened with the arguments.
  std::unique_ptr<Izdfoledatasource> Open(std::string_view library, std::string_view name, Variant& args) {
    // The empty flag is dropped here; a failure to bind or open raises ServerError and so fails
    // the test.
    auto ds = std::make_unique<Izdfoledatasource>();
    ds->Bind(library, name);
    int16_t empty = 0;
    ds->Open(args, empty);
    return ds;
  }
  // The first column of every row the cursor steps through, from the start.
  static std::vector<std::string> Walk(Izdfoledatasource& ds) {
    std::vector<std::string> out;
    ds.First();
    for (;;) {
      Variant values, bookmark;
      ds.CurrentRecord(values, bookmark);
      // An empty bookmark means the cursor is on no row, as after First on an empty result. It is
      // checked before the values are read, because there would be no first item.
      if (bookmark.isEmpty()) break;
      out.push_back(values.items()[0].asText());
      int16_t eof = 0;
      // Next reports the end when it steps past the last row, so that row has already been
      // collected.
      ds.Next(eof);
      if (eof) break;
    }
    return out;
  }
};

// Works on a second session beside the fixture's, so that its container list starts empty.
TEST_F(DataServer, SessionOpensSwitchesAndCloses) {
  Izdfoledatasession s;
  TheCallLog().Start();
  int32_t outcome = -1;
  s.OpenDatabase(inst.ProFile(), "", outcome, "u", "r");
  EXPECT_EQ(outcome, kOpened);
  // A missing or damaged container is told through the outcome, not by an exception, and adds
  // nothing to the list of open containers.
  s.OpenDatabase(inst.dir / "none/zorv5.dbc", "", outcome, "u", "r");
  EXPECT_EQ(outcome, kContainerMissing);
  test::Installation::Write(inst.dir / "bad.dbc", "not a container");
  s.OpenDatabase(inst.dir / "bad.dbc", "", outcome, "u", "r");
  EXPECT_EQ(outcome, kContainerDamaged);
  // Windows form and another letter case name the same container.
  std::string winEnt = inst.ent + "\\ZORV5.DBC";
  // The name given here is the one the container keeps. Opening it again by its plain path leaves
  // two containers open, and the first one stays current.
  s.OpenDatabase(winEnt, "", outcome, "u", "r");
  EXPECT_EQ(outcome, kOpened);
  s.OpenDatabase(inst.EntFile(), "", outcome, "u", "r");
  EXPECT_EQ(s.OpenDatabases().size(), 2u);
  EXPECT_EQ(s.CurrentDatabase(), inst.ProFile());

  std::string previous;
  s.SetCurrentDatabase(inst.EntFile(), previous);
  EXPECT_EQ(previous, inst.ProFile());
  // The same string is the name to switch to and the place for the old name, so the server has to
  // be done with the first before it writes the second. What comes back is the Windows form, the
  // name used at opening, not the one used in the last switch.
  s.SetCurrentDatabase(previous, previous);
  EXPECT_EQ(previous, winEnt);
  // The damaged file never became an open container, so it cannot be made current.
  EXPECT_THROW(s.SetCurrentDatabase(inst.dir / "bad.dbc", previous), ServerError);

  s.SetCurrentDatabase(inst.EntFile(), previous);
  // The enterprise container is current at this point; closing it with the empty name has to move
  // the current position back to the first container.
  s.CloseDatabase("");
  EXPECT_EQ(s.OpenDatabases(), std::vector<std::string>{inst.ProFile()});
  EXPECT_EQ(s.CurrentDatabase(), inst.ProFile());
  EXPECT_THROW(s.CloseDatabase(inst.EntFile()), ServerError);
  // Each entry is S and the method's number: five opens, four switches, two closes. Calls that
  // raised are logged too, while CurrentDatabase and OpenDatabases leave no trace.
  EXPECT_EQ(TheCallLog().TakeText(), "S3 S3 S3 S3 S3 S5 S5 S5 S5 S4 S4");
}

TEST_F(DataServer, ToolsTheStandInLacksSayNotAvailable) {
  int32_t n = 0;
  Variant values = Variant::emptyArray();
  std::vector<std::function<void()>> calls = {
      [&] { session->CreatePro(nullptr, n); },
      [&] { session->ChangeFields("SP\\SP07", nullptr, nullptr, n); },
      [&] { session->Szv4(nullptr, "", "", "", 0, 0, 0, 0, "", 0, 0); },
  };
  for (auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "answered";
    } catch (const ServerError& e) {
      // Searching backwards from position 0 can match at the start alone, so this checks the
      // prefix and leaves the rest of the message free to differ by method.
      EXPECT_EQ(std::string(e.what()).rfind(W("Операция недоступна: "), 0), 0u) << e.what();
    }
  }
}

TEST_F(DataServer, QueryCursorMovesAndAnswersRecords) {
  // The class takes one argument, the whole program text, with its parameter line and the
  // statement separated by CR LF.
  Variant args = Variant::array({Variant("lparameters bQueryInfo\r\nselect code, name, price, ddate from goods order by code")});
  auto ds = std::make_unique<Izdfoledatasource>();
  ds->Bind("", "zdfQueryDS");
  Variant defs;
  ds->GetParamDefs(defs);
  ASSERT_EQ(defs.rows(), 1u);
  // The same variant is filled again: the one parameter row gives way to four column rows. A row
  // holds name, type, width and decimals, so PRICE N(10,2) has 2 in its last cell.
  ds->GetFieldDefs(args, defs);
  ASSERT_EQ(defs.rows(), 4u);
  EXPECT_EQ(defs.at(0, 0).asText(), "CODE");
  EXPECT_EQ(defs.at(0, 1).asText(), "C");
  EXPECT_EQ(defs.at(0, 2).asInteger(), 8);
  EXPECT_EQ(defs.at(2, 1).asText(), "N");
  EXPECT_EQ(defs.at(2, 3).asInteger(), 2);
  EXPECT_EQ(defs.at(3, 1).asText(), "D");

  int16_t flag = 0;
  ds->Open(args, flag);
  EXPECT_EQ(flag, kVariantFalse);
  int32_t count = 0;
  ds->RecordCount(count);
  EXPECT_EQ(count, 4);

  // Before the first row after open; next steps onto it.
  Variant values, bookmark;
  ds->CurrentRecord(values, bookmark);
  EXPECT_TRUE(bookmark.isEmpty());
  ds->Next(flag);
  EXPECT_EQ(flag, kVariantFalse);
  ds->CurrentRecord(values, bookmark);
  ASSERT_EQ(values.items().size(), 4u);
  // Character values keep the column's full width: A1 comes with six spaces to fill CODE's eight
  // places. Comparisons in these tests have to include the padding.
  EXPECT_EQ(values.items()[0].asText(), "A1      ");
  EXPECT_DOUBLE_EQ(values.items()[2].asDouble(), 10.0);
  EXPECT_EQ(std::get<data::Date>(values.items()[3].value()).julian, base::julianFromYmd(2024, 3, 5));
  // A bookmark is the row's 1-based number in the result.
  EXPECT_EQ(bookmark.asInteger(), 1);

  // The empty date is day 0, the value callers read as none.
  ds->Next(flag);
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(std::get<data::Date>(values.items()[3].value()).julian, 0);
  EXPECT_EQ(values.items()[1].asText().substr(0, 6), W("Иванов"));

  // Next from row 4 goes past the end and raises the flag. Prior from there returns to row 4, not
  // to row 3, so past the end is a position of its own.
  ds->Last();
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 4);
  ds->Next(flag);
  EXPECT_EQ(flag, kVariantTrue);
  ds->Prior(flag);
  EXPECT_EQ(flag, kVariantFalse);
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 4);
  // The flag that means the end for Next means the beginning for Prior.
  ds->First();
  ds->Prior(flag);
  EXPECT_EQ(flag, kVariantTrue);

  // Row 3 is C3 with price 7. The column list is given with stray spaces and in the wrong order;
  // the values still come as CODE, then PRICE.
  ds->GotoBookmark(Variant(int64_t(3)));
  ds->SetColumns(" PRICE , CODE ");  // the result's order, not the text's
  ds->CurrentRecord(values, bookmark);
  ASSERT_EQ(values.items().size(), 2u);
  EXPECT_EQ(values.items()[0].asText(), "C3      ");
  EXPECT_DOUBLE_EQ(values.items()[1].asDouble(), 7.0);
  // The result has four rows, so bookmark 9 names none.
  EXPECT_THROW(ds->GotoBookmark(Variant(int64_t(9))), ServerError);

  ds->Close();
  EXPECT_THROW(ds->Next(flag), ServerError);
}

TEST_F(DataServer, StructureOnlyRunsGetTheFlagAndNoRowsAreEmpty) {
  // The program sees .T. in its parameter only while the columns are asked for.
  Variant args = Variant::array({Variant("lparameters bQueryInfo\r\nselect code from goods where ?bQueryInfo = .F.")});
  auto ds = std::make_unique<Izdfoledatasource>();
  ds->Bind("", "zdfQueryDS");
  Variant defs, rows;
  // A normal run passes .F., which makes the condition true for all four rows. If the structure
  // flag leaked into it, no row would come back.
  ds->RunAndFetchAll(args, defs, rows);
  EXPECT_EQ(rows.rows(), 4u);
  // Started after the full run, so the log holds the GetFieldDefs call alone. That run selects no
  // rows, yet the column is still described.
  TheCallLog().Start();
  ds->GetFieldDefs(args, defs);
  EXPECT_EQ(defs.rows(), 1u);
  EXPECT_EQ(TheCallLog().TakeText(), "D1");

  Variant none = Variant::array({Variant("select code from goods where price < 0")});
  int16_t empty = 0;
  // The object is opened again with another program without a Close between. No price is below
  // zero, so the empty flag is set and the first Next is already at the end.
  ds->Open(none, empty);
  EXPECT_EQ(empty, kVariantTrue);
  int16_t eof = 0;
  ds->Next(eof);
  EXPECT_EQ(eof, kVariantTrue);
}

TEST_F(DataServer, FilterAndFindByCondition) {
  Variant args = Variant::array({Variant("select code, name, price from goods order by code")});
  auto ds = Open("", "zdfQueryDS", args);
  int16_t flag = 0;
  // The flag tells whether the filter leaves nothing. PRICE >= 10 hides C3 with its 7 and keeps
  // three rows, so it is false.
  ds->SetFilter("PRICE >= 10", flag);
  EXPECT_EQ(flag, kVariantFalse);
  EXPECT_EQ(Walk(*ds), (std::vector<std::string>{"A1      ", "B2      ", "D4      "}));
  int32_t count = 0;
  ds->RecordCount(count);
  EXPECT_EQ(count, 3);
  // A bookmark stays with its row; a row the filter hides cannot be reached.
  ds->GotoBookmark(Variant(int64_t(4)));
  EXPECT_THROW(ds->GotoBookmark(Variant(int64_t(3))), ServerError);

  // The cursor stands on row 4 and the match is row 2, so FindFirst must search from the start.
  // The condition also needs upper-casing that knows Cyrillic, and a comparison that ignores the
  // padding of NAME.
  ds->FindFirst(W("UPPER(NAME) = \"ИВАНОВ\""), flag);
  EXPECT_EQ(flag, kVariantTrue);
  Variant values, bookmark;
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 2);
  ds->FindFirst("LIKE(\"*a*\", NAME)", flag);  // Alpha, Delta (Gamma is filtered out)
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 1);
  // From row 1 the search lands on row 4: row 2 has a Cyrillic letter that looks like the Latin a
  // but is another character, and row 3 is filtered out.
  ds->FindNext(flag);
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 4);
  ds->FindNext(flag);
  EXPECT_EQ(flag, kVariantFalse);
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 4) << "a miss leaves the cursor";

  // A condition that does not parse raises. An empty one removes the filter, so the count is back
  // to four.
  EXPECT_THROW(ds->SetFilter("PRICE >", flag), ServerError);
  ds->SetFilter("", flag);
  ds->RecordCount(count);
  EXPECT_EQ(count, 4);
  ds->SetFilter("PRICE > 1000", flag);
  EXPECT_EQ(flag, kVariantTrue);
}

// A wrong query tells the user, in Russian, what is wrong and where: the position counts in the whole
// program text the user wrote, its "lparameters" line included, and the token near it is quoted.
TEST_F(DataServer, WrongQueriesAreToldInRussianWithThePosition) {
  // The parameter line takes 24 characters: 22 and CR LF. In the first query "from" is the 14th
  // character, so its position is 24 + 14 = 38. An error at the end points one past the last
  // character: 28 characters give 24 + 29 = 53. An unknown table, and wrong values met by +,
  // SUBSTR or /, are told without a position.
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"select code, from goods", "Синтаксическая ошибка в позиции 38 около \"from\": ожидается выражение"},
      {"select code from goods where", "Синтаксическая ошибка в позиции 53 около \"конец запроса\": ожидается выражение"},
      {"select code from goods where name = 'x", "Синтаксическая ошибка в позиции 61: строка не закрыта кавычкой"},
      {"select code from goods order code", "Синтаксическая ошибка в позиции 54 около \"code\": ожидается BY"},
      {"select code from nosuch", "Неизвестная таблица: nosuch"},
      {"select code, nosuch from goods", "Неизвестный столбец: NOSUCH (позиция 38)"},
      {"select nosuchfn(code) from goods", "Неизвестная функция: NOSUCHFN (позиция 32)"},
      {"select iif(code) from goods", "IIF() принимает три аргумента (позиция 32)"},
      {"select sum(name) from goods", "SUM() требует числовых значений (позиция 32)"},
      {"select code from goods where name like 5", "LIKE требует символьных значений (позиция 59)"},
      {"select code + 1 from goods", "Неверный тип или число аргументов: +"},
      {"select substr(code) from goods", "Неверный тип или число аргументов: SUBSTR"},
      {"select code from goods where price = 1 / 0", "Деление на ноль: /"},
      {"select g.code from goods a", "Неизвестный столбец: G.CODE (позиция 32)"},
  };
  for (const auto& c : cases) {
    // Names the query in a failure, as all cases share the same lines below.
    SCOPED_TRACE(c.sql);
    Variant args = Variant::array({Variant(std::string("lparameters bQueryInfo\r\n") + c.sql)});
    auto ds = std::make_unique<Izdfoledatasource>();
    ds->Bind("", "zdfQueryDS");
    int16_t flag = 0;
    try {
      ds->Open(args, flag);
      ADD_FAILURE() << "the query opened";
    } catch (const ServerError& e) {
      // The whole message is compared, so an addition before or after it would fail the test as
      // well.
      EXPECT_EQ(std::string(e.what()), W(c.message));
    }
  }
}

// The filter leaves rows 1, 2 and 4, and the cursor is put on row 2. After the requery the count
// must still be 3; with the filter lost it would be 4.
TEST_F(DataServer, RequeryKeepsTheRowAndTheFilter) {
  Variant args = Variant::array({Variant("select code, price from goods order by code")});
  auto ds = Open("", "zdfQueryDS", args);
  int16_t flag = 0;
  ds->SetFilter("PRICE > 8", flag);
  ds->GotoBookmark(Variant(int64_t(2)));
  ds->Requery(args, flag);
  Variant values, bookmark;
  ds->CurrentRecord(values, bookmark);
  EXPECT_EQ(bookmark.asInteger(), 2);
  int32_t count = 0;
  ds->RecordCount(count);
  EXPECT_EQ(count, 3);
}

TEST_F(DataServer, ProgramsDropCommentLines) {
  // The semicolon that ends the first comment line does not draw the next line into the comment.
  // The line feed after a dropped comment stays, a semicolon continuing the statement is kept, and
  // a star in the middle of a line is no comment.
  EXPECT_EQ(EngineProgram("* top;\r\nselect a;\r\n from t where b = \"*x\"\r\n* tail"),
            "\nselect a;\r\n from t where b = \"*x\"\r\n");
  // A line that starts with a star inside an open string is part of the string, so the text comes
  // through unchanged.
  EXPECT_EQ(EngineProgram("select \"a\r\n*b\" from t"), "select \"a\r\n*b\" from t");
  // The comment lines end in semicolons and one stands in the middle of a continued statement; the
  // statement must still join up around it and return all four goods.
  Variant args = Variant::array({Variant("lparameters bQueryInfo as Boolean\r\n* the goods;\r\nselect code;\r\n* inside;\r\n from goods;\r\n")});
  auto ds = Open("", "zdfQueryDS", args);
  EXPECT_EQ(Walk(*ds).size(), 4u);
}

TEST_F(DataServer, TableClassReadsByKeyAndOrderAndRefusesOtherText) {
  // The four arguments are table, key field, key value and order; Null leaves one unused. Prices
  // 100, 20.5, 10 and 7 give D4, B2, A1, C3.
  Variant args = Variant::array({Variant("goods"), Variant::null(), Variant::null(), Variant("price desc")});
  auto ds = Open("", "zdfTableDS", args);
  EXPECT_EQ(Walk(*ds), (std::vector<std::string>{"D4      ", "B2      ", "A1      ", "C3      "}));
  Variant byKey = Variant::array({Variant("goods"), Variant("code"), Variant("C3"), Variant::null()});
  int16_t flag = 0;
  ds->Open(byKey, flag);
  EXPECT_EQ(Walk(*ds), (std::vector<std::string>{"C3      "}));

  // Each of these carries more than a table's name: a condition, a second statement, a path. Open
  // raises for them, and below for an order or a key field with extra text.
  for (const char* table : {"goods where 1=1", "goods;delete from goods", "../x"}) {
    Variant bad = Variant::array({Variant(table)});
    EXPECT_THROW(ds->Open(bad, flag), ServerError) << table;
  }
  Variant badOrder = Variant::array({Variant("goods"), Variant(), Variant(), Variant("code; delete")});
  EXPECT_THROW(ds->Open(badOrder, flag), ServerError);
  Variant badKey = Variant::array({Variant("goods"), Variant("1=1 or code")});
  EXPECT_THROW(ds->Open(badKey, flag), ServerError);
}

// A statement names a table of another open database as "name!table", as the server's programs
// do ("zorv5pro!number" from an enterprise's report): it is read there and the current database
// stays current.
TEST_F(DataServer, StatementsReadAnotherOpenDatabaseByName) {
  // The category table was made in the system database, while the enterprise one is current, so
  // the prefix is what leads to it. Both names are padded to the width of 30.
  Variant query = Variant::array({Variant("lparameters b\r\nselect name from zorv5pro!category order by id")});
  auto ds = Open("", "zdfQueryDS", query);
  EXPECT_EQ(Walk(*ds), (std::vector<std::string>{"Reports                       ", "Forms                         "}));
  // Joined with a table of the current database.
  Variant join = Variant::array({Variant(
      "select g.code, c.name from goods g join zorv5pro!category c on c.id = 2 where g.price > 50")});
  ds = Open("", "zdfQueryDS", join);
  Variant values, bookmark;
  ds->First();
  ds->CurrentRecord(values, bookmark);
  ASSERT_EQ(values.items().size(), 2u);
  EXPECT_EQ(values.items()[0].asText(), "D4      ");
  EXPECT_EQ(values.items()[1].asText(), "Forms                         ");
  // The table class accepts the database prefix as well. The key finds the first category, whose
  // numeric ID reads as "1" without padding.
  Variant table = Variant::array({Variant("zorv5pro!category"), Variant("guid"), Variant("0123456789abcdef"), Variant()});
  ds = Open("", "zdfTableDS", table);
  EXPECT_EQ(Walk(*ds), (std::vector<std::string>{"1"}));
  EXPECT_EQ(session->CurrentDatabase(), inst.EntFile());

  // The other way round, and a database that is not open.
  std::string previous;
  session->SetCurrentDatabase(inst.ProFile(), previous);
  // With the system database current, the prefix now leads back to the enterprise's goods and
  // their four rows.
  Variant goods = Variant::array({Variant("select count(*) from zorv5!goods")});
  ds = Open("", "zdfQueryDS", goods);
  EXPECT_EQ(Walk(*ds), (std::vector<std::string>{"4"}));
  EXPECT_EQ(session->CurrentDatabase(), inst.ProFile());
  int16_t flag = 0;
  Variant unknown = Variant::array({Variant("select * from nowhere!goods")});
  EXPECT_THROW(ds->Open(unknown, flag), ServerError);
}

TEST_F(DataServer, ProcedureAndFolderClassesTakeParametersAndGiveOutputs) {
  // The companion function with _PARAMS describes the parameters as name, direction and type,
  // where direction 2 marks an output. SQLRESULT makes the rows the data source steps through and
  // returns their number, which the procedure puts into nCount.
  inst.Procedure("categories",
                 "FUNCTION categories_PARAMS()\n"
                 "RETURN {{\"NMIN\", 1, \"N\"}, {\"NCOUNT\", 2, \"N\"}}\n"
                 "FUNCTION categories(nMin, nCount)\n"
                 "  nCount := SQLRESULT(\"select id, name from category where id >= ? order by id\", {nMin})\n"
                 "RETURN .T.\n");
  // Here the function returns the SQLRESULT value directly and has no output parameter.
  inst.Library("shop",
               "FUNCTION pricelist_PARAMS()\n"
               "RETURN {{\"CPREFIX\", 1, \"C\"}}\n"
               "FUNCTION pricelist(cPrefix)\n"
               "RETURN SQLRESULT(\"select code, price from goods where code >= ? order by code\", {cPrefix})\n"
               "STATIC FUNCTION helper()\nRETURN 1\n");
  auto pro = std::make_unique<Izdfoledatasource>();
  // The library "pro" runs the procedure over the system database although the enterprise one is
  // current; category is found without a prefix.
  pro->Bind("pro", "categories");
  Variant defs;
  pro->GetParamDefs(defs);
  ASSERT_EQ(defs.rows(), 2u);
  EXPECT_EQ(defs.at(1, 0).asText(), "NCOUNT");
  EXPECT_EQ(defs.at(1, 1).asInteger(), 2);
  // The output place is passed as Null. Both categories have an id of at least 1, so 2 comes back
  // in it.
  Variant args = Variant::array({Variant(int64_t(1)), Variant::null()});
  int16_t empty = 0;
  pro->Open(args, empty);
  EXPECT_EQ(args.items()[1].asInteger(), 2) << "the output parameter comes back";
  EXPECT_EQ(Walk(*pro), (std::vector<std::string>{"1", "2"}));

  auto folder = std::make_unique<Izdfoledatasource>();
  // Library and function name a folder class, which reads goods in the current database. Codes
  // from "C" upwards are C3 and D4.
  folder->Bind("shop", "pricelist");
  Variant prefix = Variant::array({Variant("C")});
  folder->Open(prefix, empty);
  EXPECT_EQ(Walk(*folder), (std::vector<std::string>{"C3      ", "D4      "}));

  // A data source looks its class up when it is bound, so an unknown function, library, procedure
  // or built-in class raises here and not at Open.
  for (auto [lib, name] : {std::pair{"shop", "helper_x"}, {"shop", "nothing"}, {"nolib", "pricelist"},
                           {"..", "pricelist"}, {"pro", "nothing"}, {"", "zdfNothing"}}) {
    auto ds = std::make_unique<Izdfoledatasource>();
    EXPECT_THROW(ds->Bind(lib, name), ServerError) << lib << "." << name;
  }
}

TEST_F(DataServer, UpdateRoundTripsValuesAndReportsFailures) {
  // Returns 0 and leaves its parameters alone when no category has the guid; otherwise it returns
  // 1, sets nId and overwrites the guid in capitals. The second effect shows that changed inputs
  // come back too.
  inst.Procedure("pro_category_getid",
                 "FUNCTION pro_category_getid(cGuid, nId)\n"
                 "  LOCAL a := SQLEXEC(\"select id from category where guid == ?\", {cGuid})\n"
                 "  IF Len(a) == 0\n    RETURN 0\n  ENDIF\n"
                 "  nId := a[1][1]\n  cGuid := Upper(cGuid)\n"
                 "RETURN 1\n");
  inst.Procedure("fails", "FUNCTION fails(x)\nRETURN x + \"a\"\n");
  Izdfoledataupdate u;
  u.Bind("pro", "pro_category_getid");
  // The program handles the guid as text and changes it. As the caller passed bytes, the changed
  // value must return as bytes, here in capitals.
  Variant args = Variant::array({Variant::bytes("fedcba9876543210"), Variant::null()});
  u.Prepare(args);
  int32_t result = -1;
  u.Execute(args, result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(args.items()[1].asInteger(), 2);
  ASSERT_TRUE(args.items()[0].isBytes()) << "bytes stay bytes";
  EXPECT_EQ(args.items()[0].byteData(), "FEDCBA9876543210");
  // No category matches, so the result is 0 and the Null passed for the id is still there.
  Variant missing = Variant::array({Variant::bytes("no such guid...."), Variant::null()});
  u.Execute(missing, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(missing.items()[1].isNull());
  // After Close the object refuses to run until it is bound again, which the next lines do with
  // another procedure.
  u.Close();
  EXPECT_THROW(u.Execute(args, result), ServerError);

  u.Bind("pro", "fails");
  // The procedure adds the text "a" to the number 1, so it fails while running; Bind and Prepare
  // succeed.
  u.Prepare(Variant::array({Variant(int64_t(1))}));
  Variant one = Variant::array({Variant(int64_t(1))});
  EXPECT_THROW(u.Execute(one, result), ServerError);
  // The form of the name is checked when binding.
  EXPECT_THROW(u.Bind("pro", "x; y"), ServerError);
}

TEST_F(DataServer, TransactionsUndoChangesToTheByte) {
  // Changes every existing row and also appends one, so a rollback has to restore old records,
  // shorten the table and take the new key out of the index.
  inst.Procedure("reprice", "FUNCTION reprice(nBy)\n"
                            "  SQLEXEC(\"update goods set price = price + ?\", {nBy})\n"
                            "  SQLEXEC(\"insert into goods (code, name) values ('E5', 'Epsilon')\")\n"
                            "RETURN 1\n");
  // An index's change number only counts up: the rollback gives the restored index a newer one.
  auto indexBytes = [&] {
    std::string bytes = *base::readFile(inst.ent + "/goods.cdx");
    // The four bytes at offset 8 hold that number, so they are blanked on both sides of the
    // comparison.
    return bytes.replace(8, 4, 4, '\0');
  };
  auto before = *base::readFile(inst.ent + "/goods.dbf");
  auto beforeIndex = indexBytes();
  // The empty library with the "sp\" prefix runs the procedure in the current database, so each
  // call changes the enterprise's goods.
  auto run = [&] {
    Izdfoledataupdate u;
    u.Bind("", "sp\\reprice");
    Variant args = Variant::array({Variant(int64_t(5))});
    u.Prepare(args);
    int32_t result = 0;
    u.Execute(args, result);
  };
  // The procedure lives in the system database's folder; the enterprise database runs it as well.
  std::filesystem::create_directories(inst.ent + "/procedures");
  std::filesystem::copy_file(inst.pro + "/procedures/reprice.prg", inst.ent + "/procedures/reprice.prg");

  // Another user keeps the table open across the rollback: it reads the rows as they were, and
  // what it writes afterwards is in the table.
  auto holder = dbf::Table::open(inst.ent + "/goods.dbf");
  auto codes = [&] {
    std::vector<std::string> out;
    for (holder->goTop(); !holder->eof(); holder->skip()) out.push_back(holder->getTrim(0));
    return out;
  };
  const std::vector<std::string> rows = codes();
  int16_t open = 0;
  session->BeginTransaction();
  session->InTransaction(open);
  EXPECT_EQ(open, kVariantTrue);
  // Transactions do not nest, and the refused call leaves the first one open: the changes made
  // next are still undone below.
  EXPECT_THROW(session->BeginTransaction(), ServerError);
  run();
  // The other handle sees the changes before the commit, because they go to the table's file at
  // once. Rollback therefore has to put the old bytes back; it cannot just drop a buffer.
  EXPECT_NE(codes(), rows);
  EXPECT_NE(*base::readFile(inst.ent + "/goods.dbf"), before);
  // Closing is refused while a transaction is open.
  EXPECT_THROW(session->CloseDatabase(""), ServerError);
  session->Rollback();
  session->InTransaction(open);
  EXPECT_EQ(open, kVariantFalse);
  EXPECT_EQ(*base::readFile(inst.ent + "/goods.dbf"), before);
  EXPECT_EQ(indexBytes(), beforeIndex);
  EXPECT_EQ(codes(), rows);
  // The other handle saw the longer table before the rollback. Its new row must follow the
  // restored four, and the server's query has to find it.
  holder->appendBlank();
  holder->setString(0, "H9");
  holder->commit();
  holder->unlockRecord(0);
  Variant held = Variant::array({Variant("select code from goods where code = 'H9'")});
  EXPECT_EQ(Walk(*Open("", "zdfQueryDS", held)).size(), 1u);
  // The record is locked before it is changed. Marking H9 deleted takes it out of the later count,
  // which is then the four goods and E5.
  ASSERT_TRUE(holder->lockRecord(holder->recNo()));
  holder->setDeleted(true);
  holder->commit();
  holder.reset();

  session->BeginTransaction();
  run();
  session->Commit();
  Variant args = Variant::array({Variant("select code from goods")});
  auto ds = Open("", "zdfQueryDS", args);
  EXPECT_EQ(Walk(*ds).size(), 5u);
  // The transaction has already ended, so a second Commit raises.
  EXPECT_THROW(session->Commit(), ServerError);
}

// A desktop killed in the middle of a save into the system database, between its statements and
// its commit: the session another desktop opens afterwards reads none of the save, also in a table
// the container keeps in a folder of its own, before any transaction of its own.
TEST_F(DataServer, ASaveAKilledDesktopLeftIsUndoneWhenTheNextSessionOpens) {
  std::filesystem::create_directories(inst.pro + "/data");
  // The memo field gives the table a second file, so undoing the save has to restore the memo text
  // as well as the record.
  sql::test::makeTable(inst.pro + "/data/bodies.dbf", {fd("ID", 'N', 6), fd("BODY", 'M', 10)}, {{"1", "old body"}});
  sql::Container::addTable(inst.ProFile(), "bodies", "data\\bodies.dbf");
  // Touches two tables in different folders, one by an insert and one by a memo update, so an undo
  // that covered one of them would show.
  inst.Procedure("save", "FUNCTION save()\n"
                         "  SQLEXEC(\"insert into category (id, name) values (3, 'Half')\")\n"
                         "  SQLEXEC(\"update bodies set body = 'new body' where id = 1\")\n"
                         "RETURN 1\n");
  auto openPro = [&](Izdfoledatasession& s) {
    int32_t outcome = -1;
    s.OpenDatabase(inst.ProFile(), "", outcome, "user", "role");
    return outcome;
  };
  auto firstColumn = [&](const char* sql) {
    Variant args = Variant::array({Variant(sql)});
    return Walk(*Open("", "zdfQueryDS", args));
  };
  // The save runs in a process of its own because it has to die by SIGKILL, which lets no
  // destructor roll the transaction back.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ends the child after a minute should it hang, so that the parent's waitpid returns.
    alarm(60);
    try {
      Izdfoledatasession killed;
      if (openPro(killed) == kOpened) {
        killed.BeginTransaction();
        Izdfoledataupdate u;
        u.Bind("", "sp\\save");
        Variant args = Variant::emptyArray();
        u.Prepare(args);
        int32_t result = 0;
        u.Execute(args, result);
        // Killed only once both statements are done and before any commit. Every other way through
        // the child ends in _exit(1), which the parent's WIFSIGNALED check rejects.
        if (result == 1) raise(SIGKILL);
      }
    } catch (...) {
    }
    // Leaves without returning into the test runner, which would otherwise go on running tests in
    // the child.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The fixture's session had the container open before the save; it goes first, so that the
  // session below does the opening.
  session.reset();

  Izdfoledatasession next;
  ASSERT_EQ(openPro(next), kOpened);
  // Read without a transaction of its own, so opening the container alone must have removed the
  // third category and restored the memo.
  EXPECT_EQ(firstColumn("select trim(name) from category order by id"), (std::vector<std::string>{"Reports", "Forms"}));
  EXPECT_EQ(firstColumn("select body from bodies"), std::vector<std::string>{"old body"});
}

TEST_F(DataServer, TablesAreAddedAndCopiedWithinTheFolders) {
  // The file lies in the enterprise's folder but is unknown to its container until AddTable. The
  // memo field gives it an .fpt file for the copy below.
  sql::test::makeTable(inst.ent + "/extra.dbf", {fd("X", 'C', 4), fd("NOTE", 'M', 10)}, {{"x1", "memo"}});
  session->AddTable("extra.dbf");
  Variant args = Variant::array({Variant("select x from extra")});
  EXPECT_EQ(Walk(*Open("", "zdfQueryDS", args)).size(), 1u);
  EXPECT_THROW(session->AddTable("extra.dbf"), ServerError) << "already there";
  EXPECT_THROW(session->AddTable(inst.dir / "outside.dbf"), ServerError);

  // A plain target name is taken in the current container's folder. The name given last makes the
  // copy a table of the container, so a query can read it.
  session->CopyTable("goods", "goods2.dbf", nullptr, "goods2");
  EXPECT_TRUE(base::fileExists(inst.ent + "/goods2.cdx"));
  Variant copy = Variant::array({Variant("select code from goods2")});
  EXPECT_EQ(Walk(*Open("", "zdfQueryDS", copy)).size(), 4u);
  // The target may lie in the folder of another open container. With an empty name the copy is
  // just files there, the memo file included.
  session->CopyTable("extra", inst.pro + "/extra_copy.dbf", nullptr, "");
  EXPECT_TRUE(base::fileExists(inst.pro + "/extra_copy.fpt"));
  // This target is inside no open container's folder, so the copy is refused. The next one is
  // refused because the file exists; it is not overwritten.
  EXPECT_THROW(session->CopyTable("goods", inst.dir / "elsewhere.dbf", nullptr, ""), ServerError);
  EXPECT_THROW(session->CopyTable("goods", "goods2.dbf", nullptr, ""), ServerError) << "exists";
  EXPECT_THROW(session->CopyTable("../../etc/passwd", "p.dbf", nullptr, ""), ServerError);
}

// The code at the end says that someone else holds the table, whoever holds it (another handle
// here, another process); any other failure of the engine is told without it. Either way the
// reason reads Russian and names the table's file.
TEST_F(DataServer, ATableInExclusiveUseEndsTheMessageWithItsCode) {
  const std::string goods = inst.ent + "/goods.dbf";
  // Gives back the error's text, or "opened", so that the cases below can compare plain strings.
  auto openTable = [&](const char* name) {
    Variant args = Variant::array({Variant(name)});
    auto ds = std::make_unique<Izdfoledatasource>();
    ds->Bind("", "zdfTableDS");
    int16_t empty = 0;
    try {
      ds->Open(args, empty);
    } catch (const ServerError& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };
  // A procedure whose statement meets the table ends the same way.
  std::filesystem::create_directories(inst.ent + "/procedures");
  inst.Write(inst.ent + "/procedures/countgoods.prg", "FUNCTION countgoods()\nRETURN Len(SQLEXEC(\"select code from goods\"))\n");
  // Returns the error's text or the procedure's result as text; with the table free that is the
  // number of goods, "4".
  auto runProcedure = [&] {
    Izdfoledataupdate u;
    u.Bind("", "sp\\countgoods");
    Variant args = Variant::emptyArray();
    u.Prepare(args);
    int32_t result = 0;
    try {
      u.Execute(args, result);
    } catch (const ServerError& e) {
      return std::string(e.what());
    }
    return std::to_string(result);
  };
  dbf::OpenOptions exclusive;
  exclusive.mode = dbf::OpenMode::Exclusive;
  // The expected ending: the reason, the table's path and the code. Only the end of a message is
  // compared, as the engine may put words of its own before it.
  const std::string held = W("Таблица открыта другим пользователем монопольно: ") + goods + " 1705";
  {
    // First case: the holder is another handle in this process. The inner block closes it before
    // the next case starts.
    auto holder = dbf::Table::open(goods, exclusive);
    for (const std::string& text : {openTable("goods"), runProcedure()})
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), held.size())), held) << text;
  }
  {
    // Second case: another process holds the table. One pipe tells the parent that the table is
    // held, the other tells the child to let go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
      alarm(60);
      auto holder = dbf::Table::open(goods, exclusive);
      char c = 1;
      // Reports the table as held, then blocks until the parent answers. The holder lives until
      // the process exits, and exit code 0 says that both steps worked.
      _exit(write(ready[1], &c, 1) == 1 && read(release[0], &c, 1) == 1 ? 0 : 1);
    }
    char c = 0;
    // Blocks until the child has the table open; without this wait the parent could open it first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::string text = openTable("goods");
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), held.size())), held) << text;
    ASSERT_EQ(write(release[1], &c, 1), 1);
    int status = 0;
    // Waits for the child to be gone, as the table must be free again for the checks after this
    // block.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  }
  EXPECT_EQ(openTable("goods"), "opened") << "free again";
  EXPECT_EQ(runProcedure(), "4");
  inst.Table(inst.ent, "broken", {fd("CODE", 'C', 8)}, {{"A1"}});
  {
    // Opened for reading and writing together, which keeps the existing contents; an output stream
    // alone would empty the file.
    std::fstream f(inst.ent + "/broken.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.write("\0\0", 2);  // record length 0
  }
  std::string text = openTable("broken");
  // A damaged table is no table in use: the message names the reason and the file but must not
  // carry the code.
  EXPECT_NE(text.find(W("Файл повреждён: ") + inst.ent + "/broken.dbf"), std::string::npos) << text;
  EXPECT_EQ(text.find("1705"), std::string::npos) << text;
}

// Answers from its arguments, so the test can see what reached it: bytes "abc" with the path {1,
// 2} give "abc:2", and "abcd" gives the count 4.
struct FakeLib : IExternalLib {
  void Zorv5ArrayGet(const Variant& data, const Variant& path, Variant& value) override {
    value = Variant(data.byteData() + ":" + std::to_string(path.items().size()));
  }
  int32_t Zorv5ArrayCount(const Variant& data, const Variant&) override { return int32_t(data.byteData().size()); }
};

TEST_F(DataServer, ProgramsReachTheExternalLibraryAndTheContext) {
  session->SetExternalLibrary(std::make_shared<FakeLib>());
  session->SetContext("node-7");
  // Takes one value from each native and hands it back through a parameter, as the arguments are
  // passed by reference.
  inst.Procedure("callback", "FUNCTION callback(cOut, nCount, cContext)\n"
                             "  cOut := ZORV5ARRAYGET(\"abc\", {1, 2})\n"
                             "  nCount := ZORV5ARRAYCOUNT(\"abcd\")\n"
                             "  cContext := ZDFCONTEXT()\n"
                             "RETURN 1\n");
  Izdfoledataupdate u;
  u.Bind("pro", "callback");
  // Three empty places for the program to fill; its results are read from the same array after
  // Execute.
  Variant args = Variant::array({Variant(), Variant(), Variant()});
  u.Prepare(args);
  int32_t result = 0;
  u.Execute(args, result);
  EXPECT_EQ(args.items()[0].asText(), "abc:2");
  EXPECT_EQ(args.items()[1].asInteger(), 4);
  EXPECT_EQ(args.items()[2].asText(), "node-7");
}

// Uses no fixture, so no session exists here. The data source already needs one to bind, while the
// update object binds and prepares without it and raises at Execute.
TEST(DataServerAlone, WithoutASessionEveryCallFails) {
  Izdfoledatasource ds;
  EXPECT_THROW(ds.Bind("", "zdfQueryDS"), ServerError);
  Izdfoledataupdate u;
  u.Bind("pro", "x");
  u.Prepare(Variant::emptyArray());
  Variant args = Variant::emptyArray();
  int32_t r = 0;
  EXPECT_THROW(u.Execute(args, r), ServerError);
}

}  // namespace
}  // namespace zorv::dataserver
