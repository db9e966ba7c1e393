/*
 * Runs SQL text through the engine against small tables built in temporary folders and compares
 * rows, column types, errors and file bytes with fixed expectations. Several tests run one
 * statement along two paths, such as index against scan or key map against nested loop, and demand
 * equal answers. Fixtures differ in lifetime: the read-only tables are built once for their suite,
 * while tables that tests change, and the larger ones, are built anew for each test. The table
 * pool is shared by the whole process, so tests that count or expire its handles first bring it to
 * a known state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/sql/engine.h"
#include "platform/sql/error.h"
#include "platform/sql/procedure.h"
#include "platform/sql/tablepool.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::sql {
namespace {

using test::fd;
using test::rowsText;
using xbase::Value;

// Runs `statement`, which must fail with `code` and a message that holds `text`.
template <class F>
void expectSqlError(F&& statement, ErrorCode code, const std::string& text, const std::string& what) {
  // A missing error is recorded without throwing, so the caller's loop goes on to its next case.
  // An exception of another type is not caught here and ends the calling test.
  try {
    statement();
    ADD_FAILURE() << what << ": no error";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.code(), code) << what << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << what << ": " << e.what();
  }
}

// The two tables are made once and shared by the tests of this suite, which is sound as long as
// those tests only read them. A test that changes rows belongs in a fixture that builds its tables
// in SetUp, as SqlChanges does.
class SqlEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    // The gaps in the data carry the cases: Dee has no department, Cid no hire date, Eve no salary
    // and a department that Dept.DBF lacks. Record 5, Gone, is marked deleted by the last
    // argument, so it must not show up in any answer, although its salary of 999 would be the
    // highest.
    test::makeTable(*dir_ / "emp.dbf",
                    {fd("ID", 'N', 4), fd("NAME", 'C', 10), fd("DEPT", 'C', 4), fd("SAL", 'N', 8, 2),
                     fd("HIRED", 'D', 8), fd("ACTIVE", 'L', 1), fd("NOTE", 'M', 10)},
                    {{"1", "Ann", "D1", "100.50", "20080305", "T", "first"},
                     {"2", "Bob", "D1", "200", "20090101", "F", ""},
                     {"3", "Cid", "D2", "300", "", "T", ""},
                     {"4", "Dee", "", "50", "20100101", "T", ""},
                     {"5", "Gone", "D2", "999", "", "T", ""},
                     {"6", "Eve", "D3", "", "", "F", ""}},
                    {"ID", "DEPT"}, {5});
    // The file name mixes upper and lower case while the statements write dept, so opening it also
    // checks that the case of a name does not matter. D9 has no employees, which gives the outer
    // joins and NOT EXISTS a row without a partner.
    test::makeTable(*dir_ / "Dept.DBF", {fd("CODE", 'C', 4), fd("TITLE", 'C', 12)},
                    {{"D1", "Sales"}, {"D2", "Stock"}, {"D9", "Empty"}}, {"CODE"});
    db_ = Database::open(dir_->path);
  }
  static void TearDownTestSuite() {
    // The database is let go before the folder object it was opened on is deleted.
    db_.reset();
    delete dir_;
  }
  static test::TempDir* dir_;
  static std::shared_ptr<const Database> db_;
};
test::TempDir* SqlEngine::dir_ = nullptr;
std::shared_ptr<const Database> SqlEngine::db_;

// A row is written as rowsText gives it: columns joined by a bar, trailing blanks gone, NULL as
// the word NULL. An empty date gives an empty text, so the two can be told apart.
struct Case {
  const char* sql;
  std::vector<std::string> rows;
};

TEST_F(SqlEngine, StatementsGiveTheirExactRows) {
  // Some results need working out. The sum for D1 is 100.50 + 200 = 300.50, and D3 gives 0.00
  // because Eve's blank salary reads as zero, not as NULL. The smallest hire date over the whole
  // table is the blank one, hence the row that ends after the bar, while MIN and AVG over no rows
  // at all give NULL beside a count of 0.
  const Case cases[] = {
      {"select name from emp where id = 2", {"Bob"}},
      {"select id, name from emp where id >= 3 order by id desc", {"6|Eve", "4|Dee", "3|Cid"}},
      {"select id from emp where id between 2 and 3", {"2", "3"}},
      {"select *,RecNo() as _RecNo_ from dept ", {"D1|Sales|1", "D2|Stock|2", "D9|Empty|3"}},
      {"select name, RecNo() as _RecNo_ from emp where dept == 'D2'", {"Cid|3"}},
      {"select e.name, d.title from emp e inner join dept d on e.dept = d.code order by 1",
       {"Ann|Sales", "Bob|Sales", "Cid|Stock"}},
      {"select e.name, d.title from emp e left join dept d on e.dept == d.code order by e.id",
       {"Ann|Sales", "Bob|Sales", "Cid|Stock", "Dee|NULL", "Eve|NULL"}},
      {"select d.code, e.name from dept d left join emp e on e.dept = d.code where e.name is null", {"D9|NULL"}},
      {"select B.name, A.title from dept as A, emp as B where B.dept == A.code and A.title = 'Stock'", {"Cid|Stock"}},
      {"select dept, count(*) as n, sum(sal) as total, max(name) as last from emp group by dept order by dept",
       {"|1|50.00|Dee", "D1|2|300.50|Bob", "D2|1|300.00|Cid", "D3|1|0.00|Eve"}},
      {"select dept, count(*) from emp group by dept having count(*) > 1", {"D1|2"}},
      {"select count(*), min(hired), avg(sal) from emp where id > 100", {"0|NULL|NULL"}},
      {"select count(*), min(hired) from emp", {"5|"}},
      {"select min(hired), max(hired) from emp where !empty(hired)", {"20080305|20100101"}},
      {"select code from dept union select dept from emp order by 1", {"", "D1", "D2", "D3", "D9"}},
      {"select code from dept where code = 'D1' union all select dept from emp where dept = 'D1'", {"D1", "D1", "D1"}},
      {"select distinct dept from emp where dept <> ' ' order by dept desc", {"D3", "D2", "D1"}},
      {"select top 2 name from emp order by sal desc", {"Cid", "Bob"}},
      {"select name from emp where dept in (select code from dept) order by 1", {"Ann", "Bob", "Cid"}},
      {"select name from emp where dept not in (select code from dept) order by 1", {"Dee", "Eve"}},
      {"select title from dept d where exists (select * from emp e where e.dept = d.code) order by 1",
       {"Sales", "Stock"}},
      {"select title from dept d where not exists (select * from emp e where e.dept = d.code)", {"Empty"}},
      {"select name from emp where empty(dept) or empty(hired) order by id", {"Cid", "Dee", "Eve"}},
      {"select upper(trim(name)) + '!' as shout, iif(active, 'y', 'n') as a from emp where id < 3",
       {"ANN!|y", "BOB!|n"}},
      {"select name from emp where !active .and. trim(dept) $ 'D1D3'", {"Bob", "Eve"}},
      {"select name from emp where name like 'B%' or hired = {^2008-03-05} order by 1", {"Ann", "Bob"}},
      {"select name, note from emp where id = 1", {"Ann|first"}},
      {"select name, (select count(*) from dept) as n from emp where id = 1", {"Ann|3"}},
      {"select 1 + 2 as three, 'x' as ex", {"3|x"}},
      {"select name from emp having sal > 150 order by name", {"Bob", "Cid"}},
      {"select count(*) from emp where .f.", {"0"}},
      {"select name from emp where 1 = 1 and id = 1", {"Ann"}},
      {"select name, sal from emp where id < 3 having (1=0)", {}},
      // LEFT( and RIGHT( are the functions wherever an expression stands, beside LEFT JOIN.
      {"select left(name, 2) as l, right(trim(name), 1) as r from emp where id = 1", {"An|n"}},
      {"select name from emp where left(dept, 1) = 'D' and right(trim(dept), 1) = '2'", {"Cid"}},
      {"select e.name, left(d.title, 3) from emp e left join dept d on left(e.dept, 2) == d.code where e.id < 3 order by e.id",
       {"Ann|Sal", "Bob|Sal"}},
  };
  for (const auto& c : cases) {
    // The trace adds the statement to any failure below, and the catch turns an unexpected
    // SqlError into a failure of this case alone, so that one bad statement does not hide the ones
    // after it.
    SCOPED_TRACE(c.sql);
    try {
      EXPECT_EQ(rowsText(query(*db_, c.sql)), c.rows);
    } catch (const SqlError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST_F(SqlEngine, ProgramsOfTheDataServerRun) {
  // A semicolon at the end of a line continues the statement on the next, so these lines hold one
  // SELECT after the parameter line. Its HAVING is false for each row, yet the answer must still
  // describe its column, which is how a caller can ask for the structure alone.
  ExecResult r = executeProgram(*db_, "lparameters bQueryInfo as Boolean\r\nselect name;\r\n from emp;\r\n"
                                      " where id = 1 having (1=0);\r\n");
  EXPECT_TRUE(r.result.rows.empty());
  ASSERT_EQ(r.result.columns.size(), 1u);
  EXPECT_EQ(r.result.columns[0].name, "NAME");
  // Of two statements the program's result is that of the last one, so Stock comes back and not
  // Ann. The second also writes its text in double quotes.
  r = executeProgram(*db_, "select name from emp where id = 1\r\nselect title from dept where code = \"D2\";\r\n");
  EXPECT_EQ(rowsText(r.result), std::vector<std::string>{"Stock"});
}

// Each column is spelled as name, type letter, length and decimals, so SAL:N8.2 is a number of
// width 8 with 2 decimals. Plain columns keep the definition of their field, while RecNo() and
// COUNT(*) come out as N10.0 and the literal 'ab' as C2.0.
TEST_F(SqlEngine, ResultColumnsTakeTheirTypes) {
  QueryResult r = query(*db_, "select name, sal, hired, active, note, RecNo() as _RecNo_, 'ab' as k, count(*) as n "
                              "from emp group by 1");
  std::vector<std::string> got;
  for (auto& c : r.columns)
    got.push_back(c.name + ":" + c.type + std::to_string(c.length) + "." + std::to_string(c.decimals));
  EXPECT_EQ(got, (std::vector<std::string>{"NAME:C10.0", "SAL:N8.2", "HIRED:D8.0", "ACTIVE:L1.0", "NOTE:M10.0",
                                           "_RECNO_:N10.0", "K:C2.0", "N:N10.0"}));
}

// A parameter is compared as one value and never read as SQL. The first value contains quotes and
// an OR that is true for every row; were it pasted into the text, rows would come back, but as a
// value it equals no name, so the answer is empty.
TEST_F(SqlEngine, ParametersAreBoundAsValues) {
  Params p;
  p.named["WHO"] = xbase::Value::string("Ann' or 1=1 or name='");
  EXPECT_TRUE(query(*db_, "select name from emp where name = ?who", p).rows.empty());
  p.named["WHO"] = xbase::Value::string("Ann");
  // Named and positional parameters may stand in one statement: ?who finds the key WHO whatever
  // its case, and the bare question mark takes the first positional value. A name that was not
  // supplied is an error, not a NULL.
  p.positional.push_back(xbase::Value::integer(1));
  EXPECT_EQ(rowsText(query(*db_, "select name from emp where name = ?who and id = ?", p)),
            std::vector<std::string>{"Ann"});
  EXPECT_THROW(query(*db_, "select name from emp where id = ?missing"), SqlError);
}

// An empty token means that the case leaves the error's token unchecked; the others expect it in
// upper case, as in X.Y for x.y.
struct BadCase {
  const char* sql;
  ErrorCode code;
  const char* token;
};

// The codes separate failures that look alike. An unquoted path breaks the grammar and gives
// Syntax, while the same kind of path in quotes parses as a name and gives UnknownTable. Adding 1
// to a text fails as Evaluation, but comparing a number with a text fails as Type.
TEST_F(SqlEngine, BadInputNamesWhatIsWrong) {
  const BadCase cases[] = {
      {"select name from nosuch", ErrorCode::UnknownTable, ""},
      {"select nosuch from emp", ErrorCode::UnknownColumn, "NOSUCH"},
      {"select e.nosuch from emp e", ErrorCode::UnknownColumn, "NOSUCH"},
      {"select name from emp, dept d where code = id and x.y = 1", ErrorCode::UnknownColumn, "X.Y"},
      {"select nofunc(name) from emp", ErrorCode::Unsupported, "NOFUNC"},
      {"select name from emp where count(*) > 1", ErrorCode::Syntax, "COUNT"},
      {"select name from ..\\..\\etc\\passwd", ErrorCode::Syntax, ""},
      {"select name from \"../outside\"", ErrorCode::UnknownTable, ""},
      {"select name from emp where name + 1 = 2", ErrorCode::Evaluation, ""},
      {"select name from emp where id = 'x'", ErrorCode::Type, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      query(*db_, c.sql);
      ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
      if (*c.token) {
        EXPECT_EQ(e.token(), c.token) << e.what();
      }
    }
  }
}

TEST_F(SqlEngine, ResultsCannotBeWrittenOutsideTheAllowedFolders) {
  // Both targets climb with two dots, one in the middle of an absolute path and one at the start
  // of a relative name, through the two ways of writing a result table.
  EXPECT_THROW(queryToTable(*db_, "select * from dept", "/tmp/../etc/zorv_out.dbf"), SqlError);
  EXPECT_THROW(execute(*db_, "select * from dept into table ../escape"), SqlError);
}

// A table large enough for the choice between index and scan to matter, with a tag on each of its
// columns. It is built for each test because one of them deletes tags.
class SqlPlans : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values follow from the record number i: FLAG is 2 for every tenth record, so 300 of
    // 3000, N is i modulo 97, D is 1 January for odd i and 15 June for even i, and C is b for
    // multiples of three. The expected counts in these tests rest on these formulas.
    std::vector<test::Row> rows;
    for (int i = 1; i <= 3000; ++i)
      rows.push_back({std::to_string(i), std::to_string(i % 10 == 0 ? 2 : 1), std::to_string(i % 97),
                      "2020" + std::string(i % 2 ? "0101" : "0615"), i % 3 ? "a" : "b"});
    // Records 7 and 2000 are deleted but their keys were given to the tags too, so a plan that
    // trusts the index without looking at deletion would count them.
    test::makeTable(dir_ / "t.dbf", {fd("ID", 'N', 6), fd("FLAG", 'N', 1), fd("N", 'N', 4), fd("D", 'D', 8), fd("C", 'C', 4)},
                    rows, {"ID", "FLAG", "N", "D", "C"}, {7, 2000});
    db_ = Database::open(dir_.path);
  }
  // The rows of a statement as a sorted list, whichever plan made them.
  std::vector<std::string> rows(const std::string& sql, double indexShare) {
    EngineOptions o;
    o.indexShare = indexShare;
    auto r = test::rowsText(query(*db_, sql, {}, o));
    // Index and scan deliver rows in different orders, so both lists are sorted as text before
    // they are compared.
    std::sort(r.begin(), r.end());
    return r;
  }
  test::TempDir dir_;
  std::shared_ptr<const Database> db_;
};

TEST_F(SqlPlans, ReadingThroughTheIndexOrTheWholeTableGivesTheSameRows) {
  const char* statements[] = {
      "select id from t where flag = 1",  // nine rows in ten: the whole table is read
      "select id from t where flag = 2",
      "select id from t where n between 3 and 90",
      "select id from t where n > 95 and c = 'b'",
      "select id from t where d = {^2020-06-15}",
      "select id from t where c = 'a'",
      "select count(*) from t where id >= 10",
  };
  for (const char* sql : statements) {
    // The share is pushed to its two ends, 1.0 for the index and 0.0 for the scan. The check for
    // an empty list keeps the comparison from passing merely because both plans found nothing.
    auto byIndex = rows(sql, 1.0), byScan = rows(sql, 0.0);
    EXPECT_EQ(byIndex, byScan) << sql;
    EXPECT_FALSE(byIndex.empty()) << sql;
    // nothing deleted comes back
    EXPECT_EQ(std::count(byIndex.begin(), byIndex.end(), "7"), 0) << sql;
  }
  // With the default share, 3000 records less the 300 with FLAG 2 less the deleted record 7 leave
  // 2699. Record 2000 is not subtracted, since its FLAG is 2.
  EXPECT_EQ(rows("select count(*) from t where flag = 1", EngineOptions().indexShare), std::vector<std::string>{"2699"});
}

// A COUNT(*) whose conditions the index answers alone (ranges on number and date keys, strict or
// not, one side or both) is counted from the index: the same counts as reading the table, deleted
// records left out.
TEST_F(SqlPlans, CountsFromTheIndexAgreeWithAReadOfTheTable) {
  // Both statements of a pair must mean the same, and the second hides the column inside an
  // expression, such as id + 0 or dtos(d). The last two pairs cover ranges that hold nothing: one
  // past the highest key and one whose lower bound lies above its upper bound.
  struct Case {
    const char* byIndex;
    const char* byScan;  // the same condition in a form no index answers
  } cases[] = {
      {"select count(*) from t where id > 1000", "select count(*) from t where id + 0 > 1000"},
      {"select count(*) from t where id >= 1000", "select count(*) from t where id + 0 >= 1000"},
      {"select count(*) from t where id < 2001", "select count(*) from t where id + 0 < 2001"},
      {"select count(*) from t where id <= 2000", "select count(*) from t where id + 0 <= 2000"},
      {"select count(*) from t where id > 5 and id < 2001", "select count(*) from t where id + 0 > 5 and id + 0 < 2001"},
      {"select count(*) from t where 1500 <= id and id <= 2999", "select count(*) from t where id + 0 between 1500 and 2999"},
      {"select count(*) from t where id between 1 and 3000", "select count(*) from t where id + 0 between 1 and 3000"},
      {"select count(*), count(*) as n from t where n = 7", "select count(*), count(*) as n from t where n + 0 = 7"},
      {"select count(*) from t where d > {^2020-01-01}", "select count(*) from t where dtos(d) > '20200101'"},
      {"select count(*) from t where id > 3000", "select count(*) from t where id + 0 > 3000"},
      {"select count(*) from t where id > 20 and id < 10", "select count(*) from t where .f."},
  };
  for (const Case& c : cases) {
    for (double share : {1.0, 0.0}) EXPECT_EQ(rows(c.byIndex, share), rows(c.byScan, share)) << c.byIndex;
  }
  // The two deleted records are asked for by ranges that hold nothing else: 7 with both bounds
  // included, and 2000 as the single whole number between 1999 and 2001. A count of keys alone
  // would give 1.
  EXPECT_EQ(rows("select count(*) from t where id >= 7 and id <= 7", 1.0), std::vector<std::string>{"0"}) << "deleted";
  EXPECT_EQ(rows("select count(*) from t where id > 1999 and id < 2001", 1.0), std::vector<std::string>{"0"}) << "deleted";
}

TEST_F(SqlPlans, APlanFollowsTheTagsAnotherUserChanged) {
  // N is 5 for records 5, 102, 199 and so on up to 2915, which makes 31, none of them deleted.
  // This first run also lets the engine use the tags as they stand before they change.
  ASSERT_EQ(rows("select count(*) from t where n = 5", EngineOptions().indexShare), std::vector<std::string>{"31"});
  // another user removes tags (which needs the table to himself: the pool's idle handle is closed
  // first): orders are renumbered, and the tag a plan chose may be gone
  auto removeTags = [&](std::initializer_list<const char*> tags) {
    TablePool::instance().release(dir_ / "t.dbf");
    dbf::OpenOptions o;
    o.mode = dbf::OpenMode::Exclusive;
    auto other = dbf::Table::open(dir_ / "t.dbf", o);
    for (const char* tag : tags) other->deleteTag(tag);
  };
  // With ID and FLAG gone, the tag N has another number. A plan that remembered the old number
  // would read through a different tag or none, and the count of 31 would show it.
  removeTags({"ID", "FLAG"});
  EXPECT_EQ(rows("select count(*) from t where n = 5", EngineOptions().indexShare), std::vector<std::string>{"31"});
  // Now the tag that served this condition is itself gone, and the same 31 must be found without
  // it.
  removeTags({"N"});
  EXPECT_EQ(rows("select count(*) from t where n = 5", EngineOptions().indexShare), std::vector<std::string>{"31"});
  // A tag that is left still has to answer: 1500 records have an odd number and so the January
  // date, and deleted record 7 is one of them, which leaves 1499.
  EXPECT_EQ(rows("select count(*) from t where d = {^2020-01-01}", EngineOptions().indexShare), std::vector<std::string>{"1499"});
}

TEST(SqlOrder, OrderByAgreesWithAPlainStableSortOfTheRows) {
  test::TempDir dir;
  std::vector<test::Row> rows;
  // The common start of the names is exactly 16 characters, the length of the prefix that sortRows
  // compares first, so names tie there and the full text has to decide. Amounts repeat every 44
  // records, so sorting by amount alone leaves many ties, and every fifth date is blank.
  for (int i = 1; i <= 600; ++i) {
    // names share their first sixteen bytes and differ after; amounts repeat and go negative
    std::string name = "same first bytes" + std::string(i % 3 ? "x" : "") + std::to_string(i % 7);
    rows.push_back({std::to_string(i), name, std::to_string((i * 37 % 11) - 5) + "." + std::to_string(i % 4),
                    i % 5 ? "2021" + std::string(i % 2 ? "0301" : "1130") : ""});
  }
  test::makeTable(dir / "s.dbf", {fd("ID", 'N', 4), fd("NAME", 'C', 24), fd("AMT", 'N', 6, 1), fd("D", 'D', 8)}, rows);
  auto db = Database::open(dir.path);
  // Read without ORDER BY, the rows give the starting order that ties must keep.
  QueryResult plain = query(*db, "select id, name, amt, d from s");
  struct Case {
    const char* orderBy;
    std::function<bool(const std::vector<Value>&, const std::vector<Value>&)> less;
  };
  // Trailing blanks are cut before comparing, as the sort under test does with its texts.
  auto text = [](const Value& v) {
    std::string t(v.str());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  Case cases[] = {
      {"name, amt desc", [&](auto& a, auto& b) {
         return text(a[1]) != text(b[1]) ? text(a[1]) < text(b[1]) : a[2].asDouble() > b[2].asDouble();
       }},
      {"amt", [](auto& a, auto& b) { return a[2].asDouble() < b[2].asDouble(); }},
      {"d desc, id", [](auto& a, auto& b) {
         return a[3].julian() != b[3].julian() ? a[3].julian() > b[3].julian() : a[0].asInteger() < b[0].asInteger();
       }},
  };
  for (const Case& c : cases) {
    auto expected = plain.rows;
    // A stable sort leaves equal rows in the order they were read. Sorting by amt alone has no
    // second key, so this is the case that shows whether the engine keeps that order as well.
    std::stable_sort(expected.begin(), expected.end(), c.less);
    QueryResult sorted = query(*db, std::string("select id, name, amt, d from s order by ") + c.orderBy);
    // The lengths must agree before the loop reads both lists by the same index. Comparing the id
    // is enough, since it differs in each row.
    ASSERT_EQ(sorted.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(sorted.rows[i][0].asInteger(), expected[i][0].asInteger()) << c.orderBy << " row " << i;
  }
}

// Inner levels of a join with an equality on a column no tag serves are read once into a key map
// and looked up per outer row: the rows, their order and the errors must be those of reading the
// level again for every outer row.
class SqlKeyMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    // No tags are made for either table, so no index can serve the joins. The codes include a
    // start of another code, as A, AB and ABC, and an empty one; the numbers are stored with other
    // decimals than in b, so 2.50 here must meet 2.500 there.
    test::makeTable(dir_ / "a.dbf", {fd("ID", 'N', 4), fd("CODE", 'C', 6), fd("NUM", 'N', 6, 2), fd("D", 'D', 8)},
                    {{"1", "AB", "1", "20200101"},
                     {"2", "ABC", "2.5", "20200102"},
                     {"3", "", "0", ""},
                     {"4", "A", "1.00", "20200101"},
                     {"5", "ZZ", "7", "20211231"},
                     {"6", "AB", "2.50", "20200102"},
                     {"7", "X", "3", ""}},
                    {}, {7});
    // The deleted record 8 would join with the deleted record 7 of a on number, code and amount,
    // so a join that reads deleted rows gives itself away by b8 in its answer.
    test::makeTable(dir_ / "b.dbf", {fd("REF", 'N', 4), fd("CODE", 'C', 8), fd("NUM", 'N', 8, 3), fd("D", 'D', 8), fd("TXT", 'C', 10)},
                    {{"1", "AB", "1", "20200101", "b1"},
                     {"2", "ABCD", "2.5", "20200102", "b2"},
                     {"1", "A", "1", "", "b3"},
                     {"9", "", "0", "", "b4"},
                     {"4", "AB", "7", "20211231", "b5"},
                     {"2", "ABC", "2.500", "20200102", "b6"},
                     {"3", "ZZ", "", "20200101", "b7"},
                     {"7", "X", "3", "", "b8"}},
                    {}, {8});
    db_ = Database::open(dir_.path);
  }
  // The rows of a statement in the order they came, or its error as "error <code>: <text>".
  std::vector<std::string> run(const std::string& sql, bool keyMaps) {
    EngineOptions o;
    o.joinKeyMaps = keyMaps;
    try {
      return test::rowsText(query(*db_, sql, {}, o));
    } catch (const SqlError& e) {
      // An error becomes an ordinary row with its code and text. Comparing two runs then also
      // compares how they fail, and a run that fails never looks like one that found nothing.
      return {"error " + std::to_string(int(e.code())) + ": " + e.what()};
    }
  }
  test::TempDir dir_;
  std::shared_ptr<const Database> db_;
};

TEST_F(SqlKeyMaps, JoinsThroughAKeyMapGiveTheRowsOfANestedLoop) {
  // Each statement runs with key maps on and off, and the lists are compared unsorted, so the
  // order of rows counts as well. The groups cover outer joins, both ways round of each text
  // comparison, mixed conditions on one level, nested levels and errors.
  const char* statements[] = {
      "select a.id, b.txt from a, b where b.ref = a.id",
      "select a.id, b.txt from a inner join b on a.id = b.ref",
      "select a.id, b.txt from a left join b on b.ref = a.id",
      "select a.id, b.txt from a left join b on b.ref = a.id where b.txt is null",
      "select a.id, b.txt from a left join b on b.ref = a.id and b.txt > 'b2'",
      // texts: "=" without EXACT either way round, "==" with trailing blanks, empty texts
      "select a.id, b.txt from a, b where b.code = a.code",
      "select a.id, b.txt from a left join b on a.code = b.code",
      "select a.id, b.txt from a, b where b.code == a.code",
      "select a.id, b.txt from a, b where a.code == b.code",
      "select a.id, b.txt from a, b where b.code = trim(a.code)",
      "select a.id, b.txt from a, b where trim(a.code) = b.code",
      "select a.id, b.txt from a, b where b.code = trim(a.code) + ' '",
      "select a.id, b.txt from a, b where trim(a.code) + ' ' = b.code",
      "select a.id, b.txt from a, b where b.code == trim(a.code) + '  '",
      "select a.id, b.txt from a, b where b.code = ''",
      "select a.id, b.txt from a, b where '' = b.code",
      "select a.id, b.txt from a, b where b.code = 'AB'",
      // numbers of other decimals, dates, several equalities, an expression, a level mixing others
      "select a.id, b.txt from a, b where b.num = a.num",
      "select a.id, b.txt from a, b where b.num == a.num + 0",
      "select a.id, b.txt from a, b where b.d = a.d",
      "select a.id, b.txt from a, b where b.code = a.code and b.ref = a.id",
      "select a.id, b.txt from a, b where b.code == 'AB' and b.ref = a.id",
      "select a.id, b.txt from a, b where b.ref = a.id or b.ref = 9",
      "select a.id, b.txt, c.txt from a, b, b c where b.ref = a.id and c.num = a.num + b.num - b.num",
      "select a.id, b.txt, c.txt from a left join b on b.code == a.code left join b c on c.ref = b.ref",
      "select a.id, b.txt from a, b where b.ref = iif(a.id > 2, a.id, null)",
      "select a.id, count(*) from a, b where b.ref = a.id group by a.id",
      "select a.id from a where exists (select 1 from b, b c where c.code == b.code and b.ref = a.id)",
      "select a.id as x from a, b where b.ref == a.id union all select b.ref from b, a where a.id == b.ref order by 1",
      // type mismatches stay errors; a NULL or empty side matches nothing
      "select a.id from a, b where b.code = a.id",
      "select a.id from a, b where a.num = b.code",
      "select a.id from a, b where b.d = a.code",
      "select a.id from a where a.id > 100 and exists (select 1 from b where b.code = a.id)",
  };
  for (const char* sql : statements) {
    auto mapped = run(sql, true), looped = run(sql, false);
    EXPECT_EQ(mapped, looped) << sql;
  }
  // the texts compare as the nested loop does: a start of the value without EXACT, deleted rows left out
  EXPECT_EQ(run("select a.id, b.txt from a, b where b.code = trim(a.code)", true),
            (std::vector<std::string>{"1|b1", "1|b2", "1|b5", "1|b6", "2|b2", "2|b6", "3|b1", "3|b2", "3|b3", "3|b4", "3|b5",
                                      "3|b6", "3|b7", "4|b1", "4|b2", "4|b3", "4|b5", "4|b6", "5|b7", "6|b1", "6|b2", "6|b5",
                                      "6|b6"}));
  // With == the whole text counts apart from trailing blanks, so AB no longer meets ABC or ABCD,
  // and the empty code of record 3 meets nothing but the empty code of b4.
  EXPECT_EQ(run("select a.id, b.txt from a, b where b.code == a.code", true),
            (std::vector<std::string>{"1|b1", "1|b5", "2|b6", "3|b4", "4|b3", "5|b7", "6|b1", "6|b5"}));
  // The loop above would also pass if both ways returned rows for a text compared with a number;
  // this line demands that the result is an error.
  EXPECT_EQ(run("select a.id from a, b where b.code = a.id", true)[0].substr(0, 6), "error ");
}

// Holds a plain table of 1000 customers with a tag on ID and none on NAME, so a join on the name
// finds no index and a lookup by id does.
class SqlLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<test::Row> rows;
    for (int i = 1; i <= 1000; ++i) rows.push_back({std::to_string(i), "customer " + std::to_string(i)});
    test::makeTable(dir_ / "customers.dbf", {fd("ID", 'N', 6), fd("NAME", 'C', 20)}, rows, {"ID"});
    db_ = Database::open(dir_.path);
  }
  // Four copies of 1000 rows joined without a condition make 1000 to the fourth power, a million
  // million combinations, so this statement ends in practice because something stops it.
  static constexpr const char* kRunaway = "select count(*) from customers a, customers b, customers c, customers d";
  test::TempDir dir_;
  std::shared_ptr<const Database> db_;
};

TEST_F(SqlLimits, ARunawayStatementEndsWithTheErrorOfTheLimitItReached) {
  // The limits are filled in the order time, rows, result bytes. Each case lowers one of them and
  // leaves the others at their defaults, so the message shows which limit was reached. The
  // messages are in Windows-1251, hence the conversion of the expected text.
  struct Case {
    const char* sql;
    StatementLimits limits;
    std::string text;
  } cases[] = {
      {kRunaway, {std::chrono::milliseconds(200), StatementLimits().rows, StatementLimits().resultBytes},
       base::utf8ToCp1251("Время выполнения запроса превысило предел: 200 мс")},
      {kRunaway, {StatementLimits().time, 1000000, StatementLimits().resultBytes}, base::utf8ToCp1251("больше 1000000 строк")},
      {"select a.name, b.name from customers a, customers b order by 1",
       {StatementLimits().time, StatementLimits().rows, 100000}, base::utf8ToCp1251("предел в 100000 байт")},
      {"select a.id from customers a, customers b order by a.name desc", {StatementLimits().time, 20000, StatementLimits().resultBytes},
       base::utf8ToCp1251("больше 20000 строк")},
  };
  for (const Case& c : cases) {
    EngineOptions o;
    o.control.limits = c.limits;
    expectSqlError([&] { query(*db_, c.sql, {}, o); }, ErrorCode::Limit, c.text, c.sql);
  }
  // the limits hold for a result written as a table, and nothing is left of it
  EngineOptions o;
  // The join gives 1000 times 1000 rows, so a limit of 5000 is passed well before its end, at a
  // moment when a result file could already have been started.
  o.control.limits.rows = 5000;
  EXPECT_THROW(queryToTable(*db_, "select a.id from customers a, customers b", dir_ / "out.dbf", {}, false, o), SqlError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.dbf"));
}

// A key map reads the inner table once, so a join that a nested loop could not finish under a row
// limit ends within it; the limit still stops a map that grows past it.
TEST_F(SqlLimits, AJoinThroughAKeyMapCountsItsRowsAgainstTheLimit) {
  // Each name occurs once, so 1000 pairs match. A nested loop would read a million rows of b for
  // that, far beyond 10000, while a map needs b a single time; the pair of runs below therefore
  // tells the two ways apart by the limit alone.
  const char* sql = "select count(*) from customers a, customers b where b.name == a.name";
  EngineOptions o;
  o.control.limits.rows = 10000;
  EXPECT_EQ(test::rowsText(query(*db_, sql, {}, o)), std::vector<std::string>{"1000"});
  o.joinKeyMaps = false;
  expectSqlError([&] { query(*db_, sql, {}, o); }, ErrorCode::Limit, base::utf8ToCp1251("больше 10000 строк"), "nested loop");
  o.joinKeyMaps = true;
  // The two tables hold 2000 rows together, so 1500 is too low even when each is read just once.
  o.control.limits.rows = 1500;
  expectSqlError([&] { query(*db_, sql, {}, o); }, ErrorCode::Limit, base::utf8ToCp1251("больше 1500 строк"), "key map");
}

TEST_F(SqlLimits, AStatementCancelledFromAnotherThreadEndsWhileOthersRun) {
  // Both variables are shared with the other thread and therefore atomic. code stays 0 if the
  // statement ends without an error, which the comparison after the join reports as a failure.
  std::atomic<bool> cancel{false};
  std::atomic<int> code{0};
  std::thread runaway([&] {
    EngineOptions o;
    o.control.cancel = &cancel;
    try {
      query(*db_, kRunaway, {}, o);
    } catch (const SqlError& e) {
      code = int(e.code());
    }
  });
  // other statements are answered meanwhile
  for (int i = 0; i < 20; ++i) EXPECT_EQ(query(*db_, "select name from customers where id = 7").rows.size(), 1u);
  cancel = true;
  // The thread holds references to cancel and code, so it has to finish before code is read and
  // before either goes out of scope.
  runaway.join();
  EXPECT_EQ(code.load(), int(ErrorCode::Cancelled));
  // a client that went away stops its statement the same way
  EngineOptions gone;
  // The callback says from the start that the client is gone. The error code is the same as for a
  // cancelled statement, and the text is what tells the two apart.
  gone.control.abandoned = [] { return true; };
  expectSqlError([&] { query(*db_, kRunaway, {}, gone); }, ErrorCode::Cancelled, base::utf8ToCp1251("клиент отключился"), "client gone");
}

class SqlChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    // The balances 0, 0 and 5 add up to 5, the starting sum on which the concurrent test builds.
    // The memo column gives the table an .fpt file, so that an unwanted memo write can be noticed.
    test::makeTable(dir_ / "acct.dbf", {fd("ID", 'N', 6), fd("NAME", 'C', 10), fd("BAL", 'N', 10), fd("NOTE", 'M', 10)},
                    {{"1", "a", "0", "note a"}, {"2", "b", "0", "note b"}, {"3", "c", "5", "note c"}}, {"ID"});
    db_ = Database::open(dir_.path);
  }
  // The bytes of the table, its memo file and its index.
  std::string files() const {
    // Joining the bytes of all three files lets one comparison notice a change in any of them,
    // even a memo block or an index key that no query would show. The bar marks where one file
    // ends.
    std::string all;
    for (const char* name : {"acct.dbf", "acct.fpt", "acct.cdx"}) {
      std::ifstream in(dir_ / name, std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {}) + "|";
    }
    return all;
  }
  test::TempDir dir_;
  std::shared_ptr<const Database> db_;
};

TEST_F(SqlChanges, InsertUpdateDeleteChangeTheTable) {
  ExecResult ins = execute(*db_, "insert into acct (id, name, bal) values (4, 'd', 7)");
  EXPECT_EQ(ins.affected, 1);
  EXPECT_EQ(ins.lastRecNo, 4u);
  // Records 3 and 4 match, so their balances become 5 + 10 = 15 and 7 + 10 = 17 and their names
  // turn to upper case.
  EXPECT_EQ(execute(*db_, "update acct set bal = bal + 10, name = upper(name) where id >= 3").affected, 2);
  EXPECT_EQ(execute(*db_, "delete from acct where id = 1").affected, 1);
  // Deleting record 1 does not renumber the others: RecNo() still gives 2, 3 and 4.
  EXPECT_EQ(rowsText(query(*db_, "select id, name, bal, RecNo() as r from acct order by id")),
            (std::vector<std::string>{"2|b|0|2", "3|C|15|3", "4|D|17|4"}));
  EXPECT_THROW(execute(*db_, "insert into acct (id, nosuch) values (1, 2)"), SqlError);
}

TEST_F(SqlChanges, AStatementThatFailsChangesNoRowAndNamesTheRowThatRefused) {
  // The numbers sit at the edge of BAL, which is 10 characters wide. In the second case record 1
  // gets 5000000000, which fits, record 2 gets 0, and record 3 gets -5000000000, which needs 11.
  // In the last case 5000000000 times 2 is 10000000000, again 11 characters, so row 2 is refused
  // after row 1 was accepted.
  struct Case {
    const char* sql;
    ErrorCode code;
    const char* text;
  } cases[] = {
      // the memo of the first column is not rewritten when a later column refuses its value
      {"update acct set note = 'changed', name = 'zz', bal = 12345678901 where id = 2", ErrorCode::Refused,
       "Запись 2 таблицы acct: значение не помещается в столбец BAL"},
      // records 1 and 2 take their values, record 3 does not: none is written
      {"update acct set bal = 10000000000 - id * 5000000000", ErrorCode::Refused, "Запись 3 таблицы acct"},
      {"update acct set name = 5", ErrorCode::Type, "Запись 1 таблицы acct: несоответствие типа данных для столбца NAME"},
      {"update acct set name = null", ErrorCode::Refused, "столбец NAME не принимает NULL"},
      {"insert into acct (id, bal) values (9, 'x')", ErrorCode::Type, "Строка 1 в INSERT INTO acct"},
      {"insert into acct (id, bal) select id, 5000000000 * id from acct", ErrorCode::Refused, "Строка 2 в INSERT INTO acct"},
  };
  // The bytes are read once before the loop: as no case may change anything, each one must leave
  // the files as they were at the start, not merely as the case before left them.
  const std::string before = files();
  for (const Case& c : cases) {
    expectSqlError([&] { execute(*db_, c.sql); }, c.code, base::utf8ToCp1251(c.text), c.sql);
    EXPECT_EQ(files(), before) << c.sql << ": the table changed";
  }
}

TEST_F(SqlChanges, ARecordLockedByAnotherUserStopsTheWholeStatementBeforeAnyWrite) {
  auto other = dbf::Table::open(dir_ / "acct.dbf");
  // Record 3 is locked through a second handle, and both statements below meet other records
  // before it: the update begins with 1, the delete with 2. Had those been written first, the
  // bytes would differ.
  ASSERT_TRUE(other->lockRecord(3));
  const std::string before = files();
  EngineOptions once;
  // With no time to wait, a locked record is reported at once.
  once.lockTimeoutMs = 0;
  for (const char* sql : {"update acct set bal = bal + 1", "delete from acct where id > 1"}) {
    expectSqlError([&] { execute(*db_, sql, {}, once); }, ErrorCode::Locked, base::utf8ToCp1251("Запись 3 таблицы acct"), sql);
    EXPECT_EQ(files(), before) << sql << ": rows before the locked one were written";
  }
  // Record number 0 releases what this handle has locked, after which the same update must reach
  // all three records.
  other->unlockRecord(0);
  // the statement left no lock of its own behind
  EXPECT_EQ(execute(*db_, "update acct set bal = bal + 1", {}, once).affected, 3);
  // Another handle can lock a record only if the statement has released it, so this checks that
  // the update gave up its own locks.
  ASSERT_TRUE(other->lockRecord(1));
}

TEST_F(SqlChanges, IdleHandlesGiveWayToAnExclusiveOpenAndCloseByThemselves) {
  TablePool& pool = TablePool::instance();
  // The pool belongs to the process and may hold handles from other tests, so it is emptied before
  // handles are counted.
  pool.releaseAll();
  ASSERT_EQ(query(*db_, "select count(*) from acct").rows[0][0].asInteger(), 3);
  ASSERT_EQ(query(*db_, "select count(*) from acct where id > 1").rows[0][0].asInteger(), 2);
  EXPECT_EQ(pool.idleCount(), 1u) << "the second statement did not reuse the handle";
  {  // PACK in this process right after a statement: the idle handle steps aside
    // The inner braces matter: the exclusive handle closes at their end, and the statements that
    // follow could not open the table while it was held.
    dbf::OpenOptions o;
    o.mode = dbf::OpenMode::Exclusive;
    auto t = dbf::Table::open(dir_ / "acct.dbf", o);
    t->goTo(1);
    t->setDeleted(true);
    // Packing removes the record marked above, which leaves 2 of the 3 records, the count that the
    // later checks expect.
    t->pack();
  }
  EXPECT_EQ(pool.idleCount(), 0u);
  // a result table over a table an earlier statement read; not over one this statement reads
  execute(*db_, "select id from acct into table copy");
  ASSERT_EQ(query(*db_, "select count(*) from copy").rows[0][0].asInteger(), 2);
  // The count just made left an idle handle on copy, and creating the table again has to close
  // that handle first. The new contents of one row show that the table was really replaced.
  EXPECT_NO_THROW(execute(*db_, "select id from acct where id = 3 into table copy"));
  EXPECT_EQ(query(*db_, "select count(*) from copy").rows[0][0].asInteger(), 1);
  // Here the target is the table being read, so the statement is refused, and the next line checks
  // that the source still has its 2 rows.
  EXPECT_THROW(execute(*db_, "select id from acct into table acct"), SqlError);
  EXPECT_EQ(query(*db_, "select count(*) from acct").rows[0][0].asInteger(), 2);
  // unused, a handle closes by itself after the idle time (counted before the time is shortened:
  // on a busy machine the handle may have been idle that long already)
  ASSERT_GT(pool.idleCount(), 0u);
  pool.setIdleTimeout(std::chrono::milliseconds(20));
  // The wait is a loop of up to 500 steps of 10 ms, five seconds at most, because the moment at
  // which the closing thread runs is not fixed. It ends as soon as the pool is empty.
  for (int i = 0; i < 500 && pool.idleCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.idleCount(), 0u);
  // The timeout holds for the whole process, so the default of five seconds is put back for the
  // tests that follow.
  pool.setIdleTimeout(std::chrono::seconds(5));
}

TEST_F(SqlChanges, ConcurrentQueriesAndUpdatesLoseNothing) {
  // Eight threads of 150 rounds make 1200 updates, and each adds 1 to one balance.
  constexpr int kThreads = 8, kRounds = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        try {
          Params p;
          // The id alternates between 1 and 2, and threads with odd and even numbers start on
          // different ones. Eight threads thus compete for two records, which makes collisions
          // frequent.
          p.positional.push_back(xbase::Value::integer(1 + (i + t) % 2));
          execute(*db_, "update acct set bal = bal + 1 where id = ?", p);
          // every reader sees whole rows: the three balances of a snapshot add up to a count
          // of finished updates plus the initial 5
          QueryResult r = query(*db_, "select sum(bal) from acct");
          // Balances only grow from a sum of 5, so a smaller sum means that a reader saw something
          // that was never stored. Failures are counted in an atomic and checked after the threads
          // have ended.
          if (r.rows.size() != 1 || r.rows[0][0].asDouble() < 5) ++failures;
        } catch (const std::exception& e) {
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // The sum must be 5 + 1200 = 1205. An update that read a balance before another thread wrote it
  // would lose that thread's 1 and leave the sum lower.
  EXPECT_EQ(rowsText(query(*db_, "select sum(bal) from acct")), std::vector<std::string>{std::to_string(5 + kThreads * kRounds)});
}

}  // namespace
// A table whose index a crashed save left half-written (or damaged) is repaired when a query
// opens it: the answer comes through the rebuilt index, and the file is whole again.
TEST(SqlEngineRepair, DamagedIndexIsRebuiltWhenAQueryOpensTheTable) {
  // Two places in the index are damaged in turn, each in a fresh folder, so the second case does
  // not start from a file the first has already changed.
  for (size_t at : {size_t{16}, size_t{1024}}) {
    SCOPED_TRACE(at);
    test::TempDir dir;
    test::makeTable(dir / "dept.dbf", {fd("CODE", 'C', 4), fd("TITLE", 'C', 12)},
                    {{"D1", "Sales"}, {"D2", "Stock"}, {"D9", "Empty"}}, {"CODE"});
    std::string cdx = dir / "dept.cdx";
    {
      // Opened for update and not for writing anew, so two bytes are replaced in place and the
      // rest of the index stays as it was. The file is closed before the query opens the table.
      FILE* f = std::fopen(cdx.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      std::fseek(f, static_cast<long>(at), SEEK_SET);
      std::fputc(at == 16 ? 1 : 0x7F, f);  // the saving mark, or a root pointer past the end
      std::fputc(at == 16 ? 0 : 0x7F, f);
      std::fclose(f);
    }
    auto db = Database::open(dir.path);
    EXPECT_EQ(rowsText(query(*db, "select title from dept where code = 'D2'")), std::vector<std::string>{"Stock"});
    // With repair turned off, opening must succeed on what is stored. A query that had rebuilt the
    // index in memory alone would give the right answer above and still fail here.
    dbf::OpenOptions strict;
    strict.repairIndexes = false;
    EXPECT_NO_THROW(dbf::Table::open(dir / "dept.dbf", strict)) << "the file was repaired";
  }
}

// A statement's failure that ends a procedure tells the caller what the plain statement tells: its
// text and the DBF engine's kind (here a table another handle holds exclusively). Inside the
// script it is an error of subsystem "SQL" whose OSCODE is the errno of a failed system call
// (opening a folder that has a table's name: EISDIR). Any other error that ends the call, a bare
// BREAK among them, carries no kind of the engine's.
TEST(SqlProcedures, AFailureEndingAProcedureKeepsWhatTheEngineSaid) {
  test::TempDir dir;
  test::makeTable(dir / "goods.dbf", {fd("CODE", 'C', 8)}, {{"A1"}});
  // A folder that bears a table's name passes as a table by its name, and opening it then fails in
  // the system with EISDIR, a failure that carries an errno.
  std::filesystem::create_directory(dir / "folder.dbf");
  const std::string module = dir / "lib.prg";
  // The stream is a temporary that closes at the end of this statement, so the module is complete
  // on disk before a procedure runs. The functions differ in what happens to the failure: passed
  // on, caught, sent through an error block, followed by another error, or never raised.
  std::ofstream(module) << "FUNCTION Plain(cSql)\n"
                           "RETURN SQLEXEC(cSql)\n"
                           "\n"
                           "FUNCTION Caught(cSql)\n"
                           "  LOCAL oErr\n"
                           "  BEGIN SEQUENCE\n"
                           "    SQLEXEC(cSql)\n"
                           "  RECOVER USING oErr\n"
                           "    RETURN oErr:SubSystem + \"/\" + LTrim(Str(oErr:SubCode)) + \"/\" + LTrim(Str(oErr:OsCode))\n"
                           "  END SEQUENCE\n"
                           "RETURN \"none\"\n"
                           "\n"
                           "FUNCTION ByErrorBlock(cSql)\n"
                           "  ErrorBlock({|e| Break(e)})\n"
                           "RETURN SQLEXEC(cSql)\n"
                           "\n"
                           "FUNCTION AnotherAfter(cSql)\n"
                           "  BEGIN SEQUENCE\n"
                           "    SQLEXEC(cSql)\n"
                           "  RECOVER\n"
                           "  END SEQUENCE\n"
                           "RETURN 1 + \"a\"\n"
                           "\n"
                           "FUNCTION BareBreak(cSql)\n"
                           "  Break(cSql)\n"
                           "RETURN NIL\n";
  auto db = Database::open(dir.path);
  const std::string heldSql = "select code from goods", folderSql = "select * from folder";
  // Runs the statement outside any procedure and keeps its error as the model for the message a
  // procedure must report. If the statement does not fail, the substitute error has neither the
  // kind nor the errno that the checks below require.
  auto plainFailure = [&](const std::string& sql) {
    try {
      query(*db, sql);
    } catch (const SqlError& e) {
      return e;
    }
    return SqlError(ErrorCode::Io, "no failure");
  };
  dbf::OpenOptions exclusive;
  exclusive.mode = dbf::OpenMode::Exclusive;
  // While this handle lives, no statement can open goods, so each run of that SELECT fails alike,
  // plain or inside a procedure.
  auto holder = dbf::Table::open(dir / "goods.dbf", exclusive);
  const SqlError held = plainFailure(heldSql), folder = plainFailure(folderSql);
  ASSERT_EQ(held.engineKind(), dbf::ErrorKind::OpenedExclusively) << held.what();
  ASSERT_EQ(folder.systemError(), EISDIR) << folder.what();
  // Where error is 0 the function returned normally and said is its text, with the two failures
  // differing in the last number, the OSCODE. ANOTHERAFTER checks that a recovered SQL failure
  // leaves no trace: the call ends with the later Argument error, and its kind is Other.
  struct Case {
    const char* function;
    std::string sql;
    int error;
    std::string said;  // the message, or what the function returned
    dbf::ErrorKind kind;
  } cases[] = {
      {"PLAIN", heldSql, 0x30, held.what(), dbf::ErrorKind::OpenedExclusively},
      {"PLAIN", folderSql, 0x30, folder.what(), dbf::ErrorKind::SystemError},
      {"BYERRORBLOCK", heldSql, 0x30, held.what(), dbf::ErrorKind::OpenedExclusively},
      {"CAUGHT", heldSql, 0, "SQL/107/0", dbf::ErrorKind::Other},
      {"CAUGHT", folderSql, 0, "SQL/107/" + std::to_string(EISDIR), dbf::ErrorKind::Other},
      {"ANOTHERAFTER", heldSql, 0x30, "Argument error", dbf::ErrorKind::Other},
      {"BAREBREAK", "x", 0x30, "BREAK outside BEGIN SEQUENCE", dbf::ErrorKind::Other},
  };
  for (const Case& c : cases) {
    ProcOutcome out = runModuleProcedure(*db, module, c.function, {{"CSQL", kDirIn, 2, Value::string(c.sql)}});
    EXPECT_EQ(out.error, c.error) << c.function << " " << c.sql << ": " << out.message;
    // The expected text is compared with the message if the call ended in an error and with the
    // returned value if it did not.
    EXPECT_EQ(out.error ? out.message : std::string(out.result.str()), c.said) << c.function << " " << c.sql;
    EXPECT_EQ(out.engineKind, c.kind) << c.function << " " << c.sql;
  }
  // Once the exclusive handle is closed the same function returns none, which shows that the
  // failures above came from that handle and not from the module or the statement.
  holder.reset();
  EXPECT_EQ(runModuleProcedure(*db, module, "CAUGHT", {{"CSQL", kDirIn, 2, Value::string(heldSql)}}).result.str(), "none");
}

}  // namespace zorv::sql
