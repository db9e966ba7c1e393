// The transaction journal: rollback leaves the tables byte for byte as they were, commit keeps the
// changes, and nobody else changes a held table meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/sql/error.h"
#include "platform/sql/journal.h"
#include "platform/sql/literal.h"
#include "platform/sql/procedure.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::sql {
namespace {

using test::fd;
using test::makeTable;
using test::TempDir;

// Every file of the folder with its bytes.
std::map<std::string, std::string> folderBytes(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    out[e.path().filename().string()] = *base::readFile(e.path().string());
  return out;
}

// The names of the files that differ between two looks at a folder ("" when none).
std::string changedFiles(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) out += name + " ";
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += name + " ";
  return out;
}

struct JournalTest : ::testing::Test {
  TempDir dir;
  std::shared_ptr<const Database> db;
  void SetUp() override {
    makeTable(dir / "goods.dbf", {fd("CODE", 'C', 8), fd("PRICE", 'N', 10, 2), fd("NOTE", 'M', 10)},
              {{"A1", "10", "first note"}, {"B2", "20.5", ""}, {"C3", "7", "third"}}, {"CODE"});
    db = Database::open(dir.path);
  }
  void changeEverything() {
    execute(*db, "insert into goods (code, price, note) values ('D4', 1, 'a memo that grows the memo file')");
    execute(*db, "update goods set price = price * 2, note = 'changed' where code = 'A1'");
    execute(*db, "delete from goods where code = 'B2'");
  }
};

TEST_F(JournalTest, RollbackLeavesTheTablesByteEqual) {
  auto before = folderBytes(dir.path);
  ASSERT_TRUE(before.count("goods.cdx") && before.count("goods.fpt"));
  Journal j;
  {
    JournalScope scope(&j);
    j.begin();
    changeEverything();
    EXPECT_EQ(j.tables().size(), 1u);
    EXPECT_EQ(query(*db, "select code from goods").rows.size(), 3u);
    EXPECT_NE(changedFiles(folderBytes(dir.path), before), "");
  }
  j.rollback();
  EXPECT_FALSE(j.active());
  EXPECT_EQ(changedFiles(folderBytes(dir.path), before), "");
  // The handles the engine keeps see the restored files, not the changed ones.
  EXPECT_EQ(test::rowsText(query(*db, "select code, price from goods order by code")),
            (std::vector<std::string>{"A1|10.00", "B2|20.50", "C3|7.00"}));
}

TEST_F(JournalTest, CommitKeepsTheChangesAndNoCopies) {
  Journal j;
  JournalScope scope(&j);
  j.begin();
  changeEverything();
  j.commit();
  EXPECT_EQ(test::rowsText(query(*db, "select code, price from goods order by code")),
            (std::vector<std::string>{"A1|20.00", "C3|7.00", "D4|1.00"}));
  for (const auto& [name, bytes] : folderBytes(dir.path)) EXPECT_EQ(name.find(".is_tmp"), std::string::npos) << name;
  // A journal that is not open journals nothing: later changes stay.
  execute(*db, "delete from goods where code = 'C3'");
  EXPECT_EQ(query(*db, "select code from goods").rows.size(), 2u);
}

TEST_F(JournalTest, AHeldTableRefusesOtherWritersUntilTheEnd) {
  Journal j;
  JournalScope scope(&j);
  j.begin();
  execute(*db, "update goods set price = 1 where code = 'A1'");
  auto fromAnotherThread = [&](const char* sql) {
    std::string error;
    std::thread t([&] {
      try {
        execute(*db, sql);
      } catch (const SqlError& e) {
        error = std::to_string(int(e.code())) + " " + e.what();
      }
    });
    t.join();
    return error;
  };
  EXPECT_EQ(fromAnotherThread("update goods set price = 2 where code = 'B2'").rfind("11 ", 0), 0u);
  // Another session's journal on this thread is refused too.
  {
    Journal other;
    JournalScope inner(&other);
    other.begin();
    EXPECT_THROW(execute(*db, "delete from goods"), SqlError);
    other.rollback();
  }
  // Reading is free.
  EXPECT_EQ(query(*db, "select code from goods").rows.size(), 3u);
  j.rollback();
  EXPECT_EQ(fromAnotherThread("update goods set price = 2 where code = 'B2'"), "");
}

TEST_F(JournalTest, AJournalLeftOpenRollsBackAndTransactionsDoNotNest) {
  auto before = folderBytes(dir.path);
  {
    Journal j;
    JournalScope scope(&j);
    j.begin();
    EXPECT_THROW(j.begin(), SqlError);
    changeEverything();
  }
  EXPECT_EQ(changedFiles(folderBytes(dir.path), before), "");
}

TEST_F(JournalTest, ProcedureStatementsAreJournaledAndModuleFunctionsAnswer) {
  std::string module = dir / "lib.prg";
  std::ofstream(module) << "FUNCTION Bump(nBy, nCount)\n"
                           "  SQLEXEC(\"update goods set price = price + ?\", {nBy})\n"
                           "  nCount := SQLRESULT(\"select code, price from goods order by code\")\n"
                           "RETURN \"done\"\n";
  auto before = folderBytes(dir.path);
  Journal j;
  JournalScope scope(&j);
  j.begin();
  ProcOutcome out = runModuleProcedure(*db, module, "BUMP",
                                       {{"NBY", kDirIn, 3, xbase::Value::integer(5)}, {"NCOUNT", kDirInOut, 3, {}}});
  ASSERT_EQ(out.error, 0) << out.message;
  EXPECT_EQ(out.result.str(), "done");
  EXPECT_EQ(out.params[1].value.asInteger(), 3);
  ASSERT_TRUE(out.table);
  EXPECT_EQ(test::rowsText(*out.table), (std::vector<std::string>{"A1|15.00", "B2|25.50", "C3|12.00"}));
  j.rollback();
  EXPECT_EQ(changedFiles(folderBytes(dir.path), before), "");

  ProcOutcome missing = runModuleProcedure(*db, dir / "none.prg", "X", {});
  EXPECT_EQ(missing.error, 0x33);
}

// A procedure reads its database's folder as the system's text, also when the folder's name
// has Russian letters (the reindex window lists the server part by it).
TEST(SqlProcedures, TheFolderIsTheSystemsText) {
  TempDir dir;
  const std::string folder = dir / "Серверная";
  std::filesystem::create_directory(folder);
  makeTable(folder + "/t.dbf", {fd("A", 'C', 10)}, {{"x"}});
  auto db = Database::open(folder);
  std::ofstream(folder + "/where.prg") << "FUNCTION Where()\nRETURN SQLFOLDER()\n";
  ProcOutcome out = runModuleProcedure(*db, folder + "/where.prg", "WHERE", {});
  ASSERT_EQ(out.error, 0) << out.message;
  EXPECT_EQ(out.result.str(), base::diskNameTo1251(db->folder()));
  EXPECT_NE(out.result.str().find(base::utf8ToCp1251("Серверная")), std::string::npos);
}

TEST(SqlLexer, HexNumbersReadAsTheBytesLiteralsWrite) {
  TempDir dir;
  makeTable(dir / "t.dbf", {fd("A", 'C', 10)}, {{std::string("x\ny")}, {"plain"}});
  auto db = Database::open(dir.path);
  EXPECT_EQ(query(*db, "select a from t where a = \"x\"+Chr(0x0A)+\"y\"").rows.size(), 1u);
  EXPECT_EQ(query(*db, "select a from t where a = " + foxString("x\ny")).rows.size(), 1u);
  EXPECT_EQ(query(*db, "select a from t where a = 'x'+" + foxBytes("\n") + "+'y'").rows.size(), 1u);
  EXPECT_EQ(query(*db, "select 0xff as n from t").rows[0][0].asInteger(), 255);
  EXPECT_THROW(query(*db, "select 0x1g from t"), SqlError);
}

}  // namespace
}  // namespace zorv::sql
