/*
 * Checks how query results become DBF files: exact bytes, agreement with the DBF engine, memo
 * files, and refusals. Expected files are assembled by hand from le32 and descriptor, or produced
 * by the engine for the same rows. writeResult takes a flag that adds a _STATE_ column, and it
 * takes a different path when the target file already exists. The failure tests also check what
 * stays on disk afterwards, since an old table must survive and a partial new one must not.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/tests/tempdir.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"
#include "platform/sql/error.h"
#include "platform/sql/journal.h"
#include "platform/sql/result.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::sql {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Low byte first, as DBF headers store numbers: 456 gives C8 01 00 00.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}

// One 32-byte field entry: name from byte 0 padded with zeros, type at 11, offset in the record at
// 12, length at 16, decimals at 17. The name may have at most 10 characters, or it would run into
// the type byte.
std::string descriptor(const std::string& name, char type, uint32_t pos, int len, int dec) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d.replace(12, 4, le32(pos));
  d[16] = char(len);
  d[17] = char(dec);
  return d;
}

class ResultTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("zorv_sql_result_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

using xbase::Value;

TEST_F(ResultTables, TableWithStateColumnHasTheLayoutOfTheServersTemporaryTables) {
  fs::path p = dir_ / "r.is_tmp";
  {  // an older, longer file at the path must not leave bytes behind
    std::ofstream f(p, std::ios::binary);
    f << std::string(5000, 'x');
  }
  QueryResult r;
  r.columns = {{"name", 'C', 4, 0}, {"amount", 'N', 6, 2}, {"d", 'D', 8, 0}, {"ok", 'L', 1, 0}};
  // One ordinary row, one of nulls, and one whose text and number are too wide for their columns.
  r.rows = {{Value::string("ab"), Value::number(12.5, 2), Value::date(base::julianFromYmd(2008, 3, 5)), Value::logical(true)},
            {Value(), Value(), Value(), Value()},
            {Value::string("toolong"), Value::number(1234567, 2), Value::date(0), Value::logical(false)}};
  writeResult(r, p.string(), true);

  std::string head(32, '\0');
  // Bytes 1 to 3 are the year, month and day of last update, which are constant here so that files
  // can be compared.
  head[0] = 0x03, head[1] = 5, head[2] = 1, head[3] = 1;
  head.replace(4, 4, le32(3));
  // The header length is 32 bytes for each of the 4 columns plus 328: the 32-byte file header, 32
  // for _STATE_, 1 for the terminator and 263 zero bytes. That makes 456.
  head[8] = char((32 * 4 + 328) & 0xFF), head[9] = char((32 * 4 + 328) >> 8);
  // The leading 1 is the deletion flag and the last one is _STATE_, 21 bytes in total. The flag is
  // also why the first field starts at offset 1.
  head[10] = char(1 + 4 + 6 + 8 + 1 + 1), head[11] = 0;
  head[29] = char(0xC9);
  std::string expected = head + descriptor("NAME", 'C', 1, 4, 0) + descriptor("AMOUNT", 'N', 5, 6, 2) +
                         descriptor("D", 'D', 11, 8, 0) + descriptor("OK", 'L', 19, 1, 0) +
                         descriptor("_STATE_", 'N', 20, 1, 0) + "\x0D" + std::string(263, '\0');
  expected += std::string(" ab  ") + " 12.50" + "20080305" + "T" + "0";
  // Nulls are stored as blanks, but _STATE_ still gets its 0.
  expected += std::string(" ") + std::string(4 + 6 + 8 + 1, ' ') + "0";
  // Text is cut to the column width, while a number that does not fit becomes asterisks instead of
  // losing digits. Date 0 is blank.
  expected += std::string(" tool") + "******" + "        " + "F" + "0";
  EXPECT_EQ(test::fileBytes(p.string()), expected) << "the fixed date, and no end-of-file byte";
}

// A new result table is written straight as bytes; those bytes are what the DBF engine's own
// create and appends give for the same rows (an existing file goes through the engine).
TEST_F(ResultTables, ANewTableWrittenStraightIsWhatTheEngineWrites) {
  QueryResult r;
  r.columns = {{"name", 'C', 5, 0}, {"amount", 'N', 8, 2}, {"n", 'N', 3, 0}, {"d", 'D', 8, 0}, {"ok", 'L', 1, 0}};
  // The awkward values are those where two writers could drift apart: numbers too wide for their
  // column, and -0.004, which rounds to zero at two decimals and raises the question of the sign.
  r.rows = {{Value::string("abc"), Value::number(12.5, 2), Value::integer(7), Value::date(base::julianFromYmd(2024, 2, 29)),
             Value::logical(true)},
            {Value(), Value(), Value(), Value(), Value()},
            {Value::string("toolong"), Value::number(-1234567.891, 3), Value::integer(1000), Value::date(0), Value::logical(false)},
            {Value::string(""), Value::number(-0.004, 3), Value::integer(-12), Value(), Value::logical(false)}};
  // Zero rows is tried as well, because then the file is nothing but its header.
  for (size_t rows : {size_t(0), r.rows.size()}) {
    QueryResult part{r.columns, {r.rows.begin(), r.rows.begin() + long(rows)}};
    fs::path straight = dir_ / ("straight" + std::to_string(rows) + ".is_tmp");
    fs::path engine = dir_ / ("engine" + std::to_string(rows) + ".is_tmp");
    std::ofstream(engine).close();  // an existing file: the engine writes it
    writeResult(part, straight.string(), false);
    writeResult(part, engine.string(), false);
    EXPECT_EQ(test::fileBytes(straight.string()), test::fileBytes(engine.string())) << rows << " rows";
    auto t = dbf::Table::open(straight.string());
    EXPECT_EQ(t->recCount(), rows);
  }
}

TEST_F(ResultTables, EmptyResultHasHeaderAndNoRecords) {
  fs::path p = dir_ / "e.is_tmp";
  QueryResult r;
  r.columns = {{"id", 'C', 38, 0}};
  writeResult(r, p.string(), true);
  std::string bytes = test::fileBytes(p.string());
  // 360 bytes is the header alone, so no end-of-file byte follows it.
  ASSERT_EQ(bytes.size(), size_t(32 * 1 + 328));
  EXPECT_EQ(bytes.substr(4, 4), le32(0));
}

TEST_F(ResultTables, MemoColumnsGoToAnFptFileTheEngineReadsBack) {
  fs::path p = dir_ / "m.is_tmp";
  QueryResult r;
  r.columns = {{"note", 'M', 10, 0}};
  // The empty memo sits between two filled ones, so a wrongly stored reference would show up in
  // its neighbours.
  r.rows = {{Value::memo(std::string(100, 'z'))}, {Value::memo("")}, {Value::memo("hi")}};
  writeResult(r, p.string(), false);
  std::string bytes = test::fileBytes(p.string());
  EXPECT_EQ(uint8_t(bytes[0]), 0xF5);
  auto t = dbf::Table::open(p.string());
  std::vector<std::string> memos;
  for (t->goTop(); !t->eof(); t->skip()) memos.push_back(t->getMemo(0));
  EXPECT_EQ(memos, (std::vector<std::string>{std::string(100, 'z'), "", "hi"}));
}

TEST_F(ResultTables, ATableInUseOrAnUnwritableFolderIsRefused) {
  QueryResult r;
  r.columns = {{"a", 'C', 1, 0}};
  r.rows = {{Value::string("x")}};
  EXPECT_THROW(writeResult(r, (dir_ / "missing" / "x.is_tmp").string(), false), SqlError);
  fs::path p = dir_ / "busy.dbf";
  writeResult(r, p.string(), false);
  const std::string before = readAll(p);
  // The reader must stay alive until the end of the test, as its open handle is what makes the
  // table busy.
  auto reader = dbf::Table::open(p.string());  // another user has the table open
  try {
    writeResult(QueryResult{r.columns, {}}, p.string(), false);
    ADD_FAILURE() << "a table in use was written over";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Io);
    EXPECT_EQ(e.engineKind(), dbf::ErrorKind::InUse) << e.what();
    EXPECT_NE(std::string(e.what()).find(base::utf8ToCp1251("Таблица используется другим пользователем")), std::string::npos)
        << e.what();
  }
  // The refusal has to come before anything is truncated, so the old bytes and the reader's single
  // record are both still there.
  EXPECT_EQ(readAll(p), before);
  EXPECT_EQ(reader->recCount(), 1u);
}

// A full disk (here a file-size limit) stops a write: the user reads why in Russian, in the
// system's Windows-1251, with the file named as its folder shows it; no half-written table stays.
TEST(FullDisk, AWriteThatFailsSaysSoInRussianNamingTheFile) {
  test::TempDir dir;
  const std::string folder = dir / "Отчёты";
  fs::create_directories(folder);
  test::makeTable(folder + "/goods.dbf", {test::fd("NAME", 'C', 100)}, {{"a"}});
  auto db = Database::open(folder);
  // Each pass doubles the table, 1 to 64 rows. At 101 bytes a record that is 6464 bytes, and the
  // next doubling needs 12928, past the 8000 allowed below.
  for (int i = 0; i < 6; ++i) execute(*db, "insert into goods (name) select name from goods");  // 64 rows, near the limit
  // Past the limit already: a transaction cannot keep its copy of it.
  test::makeTable(folder + "/big.dbf", {test::fd("NAME", 'C', 100)}, std::vector<test::Row>(100, {"b"}));
  QueryResult wide;
  wide.columns = {{"name", 'C', 200, 0}};
  wide.rows.assign(100, {Value::string("x")});
  // The memo texts alone come to 30000 bytes, so it is the .fpt file that hits the limit and is
  // named in the message.
  QueryResult memo = wide;
  memo.columns[0].type = 'M';
  for (auto& row : memo.rows) row[0] = Value::memo(std::string(300, 'x'));
  struct Case {
    const char* what;
    std::string file;  // the file the message names
    std::function<void()> write;
  };
  const Case cases[] = {
      {"a result table written straight", folder + "/r1.dbf", [&] { writeResult(wide, folder + "/r1.dbf", false); }},
      {"a server's table written straight", folder + "/r2.dbf", [&] { writeResult(wide, folder + "/r2.dbf", true); }},
      {"a result table with a memo", folder + "/r3.fpt", [&] { writeResult(memo, folder + "/r3.dbf", false); }},
      {"rows added to a table", folder + "/goods.dbf", [&] { execute(*db, "insert into goods (name) select name from goods"); }},
      {"a table changed in a transaction", folder + "/big.dbf",
       [&] {
         // The journal lives inside the lambda, so the exception unwinds it and the transaction is
         // over before the checks on the folder and on big run.
         Journal journal;
         JournalScope scope(&journal);
         journal.begin();
         execute(*db, "update big set name = 'c'");
       }},
  };
  for (const Case& c : cases) {
    std::string said;
    {
      // The limit covers just this block and is lifted before the message is compared. The text is
      // copied into said because the exception does not outlive its handler.
      base::testing::FileSizeLimit full(8000);
      try {
        c.write();
        ADD_FAILURE() << c.what << ": written past the limit";
      } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io) << c.what;
        EXPECT_EQ(e.engineKind(), dbf::ErrorKind::DiskFull) << c.what;
        // EFBIG is what the system reports for a file grown past its size limit, and it must be
        // classed as a full disk.
        EXPECT_EQ(e.systemError(), EFBIG) << c.what;
        said = e.what();
      }
    }
    EXPECT_EQ(said, base::utf8ToCp1251("Не удалось сохранить файл " + c.file + ": недостаточно места на диске")) << c.what;
  }
  // r3.dbf has to go too, although its memo file was the one that failed, since a table without
  // its memos is only half written.
  for (const char* left : {"r1.dbf", "r2.dbf", "r3.dbf", "r3.fpt"}) EXPECT_FALSE(fs::exists(folder + "/" + left)) << left;
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".is_tmp"), std::string::npos) << "a transaction's copy left: " << e.path();
  // Not one row may have turned into "c": the update failed as a whole.
  EXPECT_EQ(test::rowsText(query(*db, "select distinct name from big")), std::vector<std::string>{"b"});
}

// Names are compared after upper-casing and cutting, and the first one keeps its form. The second
// long name also cuts to A_VERY_LON, so it is shortened to 8 characters to fit _1 within 10. An
// empty name becomes EXP.
TEST(ResultNames, CutToTenAndMadeUnique) {
  EXPECT_EQ(uniqueColumnNames({"grantmask", "a_very_long_name", "A_VERY_LONG_NAME_2", "id", "ID", ""}),
            (std::vector<std::string>{"GRANTMASK", "A_VERY_LON", "A_VERY_L_1", "ID", "ID_1", "EXP"}));
}

}  // namespace
}  // namespace zorv::sql
