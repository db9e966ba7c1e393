// TZorvTable over the DBF engine loaded by name: the framework's behaviour suite, the column
// mapping, posts that write everything or nothing, locks, memos, orders and search, damaged
// files, and the server's temporary tables against a scripted server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fakeserver.h"
#include "platform/base/dates.h"
#include "platform/data/tests/datasetsuite.h"
#include "shell/database/ZrvEnv.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/sde.h"
#include "shell/database/texts.h"
#include "shell/database/tmptable.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
namespace fs = std::filesystem;

struct TempDir {
  std::string path;
  TempDir() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/zorv_tableXXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    // With the error code a failed removal is ignored; the other overload would throw out of a
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A column in the engine's terms: the type is the DBF letter, such as C for text or N for a number
// held as digits.
struct Column {
  std::string name;
  char type;
  int width, decimals;
};

// Creates a DBF file through the engine's own calls.
void CreateDbf(const std::string& file, const std::vector<Column>& columns) {
  // The engine works on one selected area at a time, so calls that build on each other stay under
  // one lock. Another thread that selected its own area in between would redirect the calls that
  // follow.
  std::lock_guard lock(SdeLock());
  SdeApi& sx = Sde();
  int area = sx.sx_CreateNew(file.c_str(), "ZCREATE", 2, int(columns.size()));
  ASSERT_GT(area, 0) << sx.sx_LastError();
  for (const Column& c : columns) sx.sx_CreateField(c.name.c_str(), std::string(1, c.type).c_str(), c.width, c.decimals);
  // An ASSERT in a helper returns from the helper alone; the calling test carries on and fails
  // later when it opens the table.
  ASSERT_EQ(sx.sx_CreateExec(), 1) << sx.sx_LastError();
  sx.sx_Select(area);
  // Closed here so that the file is free for whoever opens it next, including the callers that
  // need it exclusively.
  sx.sx_Close();
}

// A table marked with code page 866, its rows (a name, a number in `numberField`) written through
// the engine's translation, so the file holds CP866 bytes.
void CreateCp866Dbf(const std::string& file, const std::string& numberField,
                    const std::vector<std::pair<std::string, double>>& rows) {
  CreateDbf(file, {{"NAME", 'C', 10, 0}, {numberField, 'N', 4, 0}});
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 29 of the DBF header names the code page. It is changed while the engine has the file
    // closed, so that the open below already finds the mark.
    f.seekp(29);
    f.put(char(0x65));  // code page mark: CP866
  }
  std::lock_guard lock(SdeLock());
  SdeApi& sx = Sde();
  // The translation setting belongs to the engine and not to this table, so the earlier value is
  // kept and put back at the end; otherwise later opens would inherit it.
  int previous = sx.sx_SetTranslate(1);
  ASSERT_GT(sx.sx_UseEx(file.c_str(), "ZDOS", 2, 2, 1), 0) << sx.sx_LastError();
  for (const auto& [name, number] : rows) {
    sx.sx_AppendBlank();
    sx.sx_Replace("NAME", 1024, W(name.c_str()).c_str());
    double d = number;
    sx.sx_Replace(numberField.c_str(), 8, &d);
  }
  sx.sx_Commit();
  sx.sx_Close();
  sx.sx_SetTranslate(previous);
}

// Gives a column of the shared suite its DBF form. Types without a case of their own are stored as
// text of the suite's size.
Column ColumnOf(const data::suite::Column& c) {
  switch (c.type) {
    case FieldType::Integer: return {c.name, 'I', 4, 0};
    case FieldType::Float: return {c.name, 'B', 8, 2};
    case FieldType::Date: return {c.name, 'D', 8, 0};
    default: return {c.name, 'C', c.size, 0};
  }
}

// Supplies the shared dataset suite with real files. Each Open makes a new one, t1.dbf, t2.dbf and
// so on, so a test can have master and detail open together. The folder is declared before the
// environment and outlives it.
struct ZorvTableFactory {
  static constexpr bool kCanModify = true;
  TempDir dir;
  TZrvEnv env;
  int made = 0;
  ZorvTableFactory() { env.SetDeleted(true); }

  std::unique_ptr<data::DataSet> Open(const data::suite::Table& table) {
    std::string file = dir.path + "/t" + std::to_string(++made) + ".dbf";
    std::vector<Column> cols;
    for (const auto& c : table.columns) cols.push_back(ColumnOf(c));
    CreateDbf(file, cols);
    auto t = std::make_unique<TZorvTable>();
    t->SetTableName(file);
    t->SequencedCount = TSequencedCount::scAll;
    t->Open();
    // Rows go in through the table itself, so filling it also exercises its append. The cursor
    // then stands on the last row, hence the First that follows.
    for (const auto& row : table.rows) t->AppendRecord(row);
    t->First();
    return t;
  }
  void LinkDetail(data::DataSet& detail, data::DataSource& master, const std::string& detailField,
                  const std::string& masterField) {
    // The order over the linking field comes first: setting a master on a detail without an order
    // raises 0x800480F4. The reference cast throws if the suite passes a dataset of another class.
    auto& t = dynamic_cast<TZorvTable&>(detail);
    t.IndexTag("", "BYMASTER", detailField, false, false);
    t.SetMasterSource(&master);
    t.SetMasterFields(masterField);
  }
};

}  // namespace
}  // namespace zorv

namespace zorv::data::suite {
// The instantiation has to stand in the namespace where the suite is defined, which is why the
// surrounding namespace is closed and reopened around it.
INSTANTIATE_TYPED_TEST_SUITE_P(ZorvTable, DataSetBehaviour, ::testing::Types<zorv::ZorvTableFactory>);
}

namespace zorv {
namespace {

// Gives each test its own folder and an environment that hides rows marked as deleted.
class TableTest : public ::testing::Test {
protected:
  TempDir dir;
  TZrvEnv env;
  void SetUp() override { env.SetDeleted(true); }
  std::string File(const std::string& name) { return dir.path + "/" + name; }
};

TEST_F(TableTest, DatabaseAliasesAndDetailsWithoutAnOrder) {
  CreateDbf(File("items.dbf"), {{"ID", 'I', 4, 0}});
  TZorvDatabase db;
  db.DataPath = dir.path;
  // The alias stands in for the folder wherever a table names its database, and its case does not
  // matter: the table below asks for work. The table name may likewise come in another case and
  // without its extension.
  db.DataPathAlias = "WORK";
  TZorvTable t;
  t.SetDatabaseName("work");
  t.SetTableName("ITEMS");
  t.Open();
  EXPECT_TRUE(t.Active());
  t.AppendRecord({int64_t(1)});

  TZorvTable detail;
  detail.SetDatabaseName("work");
  detail.SetTableName("items");
  detail.Open();
  data::DataSource master(&t);
  // Both setters are inside the try because the link is complete only when source and field are
  // known; the test does not depend on which of them raises the error.
  try {
    detail.SetMasterSource(&master);
    detail.SetMasterFields("ID");
    ADD_FAILURE() << "a detail without an order followed its master";
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, 0x800480F4u);
  }
  TZorvTable lost;
  lost.SetDatabaseName("NOSUCHALIAS");
  lost.SetTableName("items");
  try {
    lost.Open();
    ADD_FAILURE();
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, 0x80048103u);
  }
}

TEST_F(TableTest, AliasesAreNumberedWhileTaken) {
  CreateDbf(File("clients.dbf"), {{"A", 'C', 5, 0}});
  CreateDbf(File("2024data.dbf"), {{"A", 'C', 5, 0}});
  // The tables stay open in this list, which keeps their aliases taken. If each were closed at the
  // end of its pass, the second and third would get CLIENTS again.
  std::vector<std::unique_ptr<TZorvTable>> open;
  std::vector<std::string> aliases;
  // Three spellings of one file give the same base, CLIENTS, numbered from the second on. Digits
  // at the start are replaced one by one, so 2024data becomes ____DATA.
  for (const char* name : {"clients.dbf", "CLIENTS", "clients", "2024data.dbf"}) {
    auto t = std::make_unique<TZorvTable>();
    t->SetDatabaseName(dir.path);
    t->SetTableName(name);
    aliases.push_back(t->MakeAlias());
    t->Open();
    open.push_back(std::move(t));
  }
  EXPECT_EQ(aliases, (std::vector<std::string>{"CLIENTS", "CLIENTS1", "CLIENTS2", "____DATA"}));
}

TEST_F(TableTest, ColumnsMapToFieldsAndRawValuesRead) {
  CreateDbf(File("types.dbf"), {{"NAME", 'C', 6, 0},
                                {"SMALL", 'N', 4, 0},
                                {"WIDE", 'N', 5, 0},
                                {"DEC", 'N', 3, 1},
                                {"CNT", 'I', 4, 0},
                                {"RATE", 'B', 8, 2},
                                {"PRICE", 'Y', 8, 4},
                                {"STAMP", 'T', 8, 0},
                                {"OK", 'L', 1, 0},
                                {"DAY", 'D', 8, 0},
                                {"NOTE", 'M', 10, 0}});
  TZorvTable t;
  t.SetTableName(File("types.dbf"));
  t.Open();
  struct Mapping {
    const char* field;
    FieldType type;
  };
  // The width decides the type of an N column without decimals: four digits reach 9999 and fit a
  // 16-bit integer, while five can reach 99999, beyond its 32767, and map to Float. One decimal
  // also makes a column Float, however narrow it is.
  for (Mapping m : {Mapping{"NAME", FieldType::String}, Mapping{"SMALL", FieldType::SmallInt},
                    Mapping{"WIDE", FieldType::Float}, Mapping{"DEC", FieldType::Float}, Mapping{"CNT", FieldType::Integer},
                    Mapping{"RATE", FieldType::Float}, Mapping{"PRICE", FieldType::Currency},
                    Mapping{"STAMP", FieldType::DateTime}, Mapping{"OK", FieldType::Boolean},
                    Mapping{"DAY", FieldType::Date}, Mapping{"NOTE", FieldType::Memo}})
    EXPECT_EQ(t.FieldByName(m.field).DataType(), m.type) << m.field;

  // Raw column texts as other programs leave them, read through the table.
  struct Case {
    const char* field;
    std::string raw;
    Value expected;
  };
  // Blank columns read as null. A number ends at the first character that does not belong to it,
  // so 1,5 gives 1. Only capital Y and T among these count as true. A date with month and day 00
  // is the zero date and not null, whereas an incomplete one is null. Each raw text fills its
  // column's whole width, so nothing of the case before remains.
  const std::vector<Case> cases = {
      {"NAME", "ab    ", std::string("ab")},
      {"SMALL", "  12", int64_t(12)},
      {"SMALL", "    ", Value()},
      {"WIDE", "1,5  ", 1.0},
      {"OK", "y", false},
      {"OK", "Y", true},
      {"OK", "T", true},
      {"OK", " ", Value()},
      {"DAY", "20240229", Value(data::Date{base::julianFromYmd(2024, 2, 29)})},
      {"DAY", "20240000", Value(data::Date{0})},
      {"DAY", "2       ", Value()},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(SdeLock());
      SdeApi& sx = Sde();
      // The table made its alias from the file name, so the engine's area for types.dbf is found
      // as TYPES.
      sx.sx_Select(sx.sx_WorkArea("TYPES"));
      // The first case creates the single record; the later ones overwrite it.
      if (sx.sx_RecCount() == 0) sx.sx_AppendBlank();
      sx.sx_Go(1);
      std::string raw(std::size_t(sx.sx_RecSize()), ' ');
      // The whole record is fetched, one column replaced at its offset, and the record put back,
      // so the bytes reach the file without any conversion.
      sx.sx_GetRecord(raw.data());
      int offset = sx.sx_FieldOffset(c.field);
      raw.replace(std::size_t(offset), c.raw.size(), c.raw);
      sx.sx_PutRecord(raw.data());
      sx.sx_Commit();
    }
    // The record was changed behind the table's back, so its buffered copy has to be dropped
    // before the field is read.
    t.Refresh();
    t.First();
    EXPECT_EQ(t.FieldByName(c.field).AsVariant(), c.expected) << c.field << " '" << c.raw << "'";
  }
}

TEST_F(TableTest, PostWritesTheWholeRecordOrNothing) {
  CreateDbf(File("post.dbf"), {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"AMT", 'N', 6, 2}, {"DAY", 'D', 8, 0},
                               {"NOTE", 'M', 10, 0}});
  TZorvTable t;
  t.SetTableName(File("post.dbf"));
  t.Open();
  t.AppendRecord({std::string("first"), 5.0, 1.5, Value(data::Date{base::julianFromYmd(2023, 1, 2)}), std::string("memo")});
  struct Case {
    const char* field;
    Value value;
  };
  // 123456 needs six places where QTY has five, and 12345.5 needs eight with its two decimals
  // where AMT has six. The name and the memo are changed as well, to show that a refused number
  // keeps the other columns from being written too.
  for (Case c : {Case{"QTY", 123456.0}, Case{"AMT", 12345.5}}) {
    t.Edit();
    t.FieldByName("NAME").SetAsString("changed");
    t.FieldByName("NOTE").SetAsString("changed memo");
    t.FieldByName(c.field).SetAsVariant(c.value);
    try {
      t.Post();
      ADD_FAILURE() << c.field;
    } catch (const BExcept& e) {
      EXPECT_EQ(e.Code, 0x800480F7u);
      EXPECT_EQ(e.Message, W("Значение выходит за допустимые размеры"));
    }
    // A refused post leaves the edit open, so the user can correct the value; Cancel is what gives
    // it up.
    EXPECT_EQ(t.State(), data::DataSetState::Edit);
    t.Cancel();
  }
  // Opened after both refusals, so it reads the file and not the buffers of the first table.
  TZorvTable other;  // what another reader of the file sees
  other.SetTableName(File("post.dbf"));
  other.Open();
  EXPECT_EQ(other.FieldByName("NAME").AsString(), "first");
  EXPECT_EQ(other.FieldByName("QTY").AsFloat(), 5.0);
  EXPECT_EQ(other.FieldByName("NOTE").AsString(), "memo");
  EXPECT_EQ(other.RecCount(), 1);

  // A year of two digits is widened by the epoch.
  t.Edit();
  // The date is given with the year 23 and comes back with 2023.
  t.FieldByName("DAY").SetAsDate({base::julianFromYmd(23, 5, 1)});
  t.Post();
  other.Refresh();
  EXPECT_EQ(other.FieldByName("DAY").AsDate().julian, base::julianFromYmd(2023, 5, 1));
}

TEST_F(TableTest, EditLocksTheRecordAndStartsFromStoredValues) {
  CreateDbf(File("lock.dbf"), {{"NAME", 'C', 10, 0}});
  env.SetLockTimeOut(0);  // a refused lock answers at once
  TZorvTable a, b;
  // Two tables over one file stand for two users: each has its own buffer and takes its own record
  // locks.
  for (TZorvTable* t : {&a, &b}) t->SetTableName(File("lock.dbf"));
  a.Open();
  a.AppendRecord({std::string("one")});
  b.Open();
  b.First();
  a.First();
  a.Edit();
  a.FieldByName("NAME").SetAsString("two");
  a.Post();
  b.Edit();  // b buffered "one"; the edit starts from what a stored
  EXPECT_EQ(b.FieldByName("NAME").AsString(), "two");
  try {
    // The lock is held by b from its Edit until its Cancel. A refused Edit must leave the table in
    // Browse, as if it had not been called.
    a.Edit();
    ADD_FAILURE() << "a second editor got the lock";
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, 0x800480EAu);
  }
  EXPECT_EQ(a.State(), data::DataSetState::Browse);
  b.Cancel();  // releases the lock
  a.Edit();
  EXPECT_EQ(a.State(), data::DataSetState::Edit);
  a.Cancel();
}

TEST_F(TableTest, DamagedTableOpensWithTheEngineTextAndStaysClosed) {
  // The text is given its length of 11: four header bytes and the word. A DBF header takes 32, so
  // the engine has to refuse the file.
  std::ofstream(File("bad.dbf"), std::ios::binary) << std::string("\x03\x7c\x01\x01garbage", 11);
  TZorvTable t;
  t.SetTableName(File("bad.dbf"));
  try {
    t.Open();
    ADD_FAILURE() << "a damaged table opened";
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, 0x80048106u);
    // Searching backwards from position 0 can match at the start only, so this tests the beginning
    // of the message.
    EXPECT_EQ(e.Message.rfind(W("Не удалось открыть таблицу.\rФайл: "), 0), 0u) << e.Message;
    EXPECT_GT(e.Message.find('\r', 30), 0u) << "the engine's reason follows";
  }
  EXPECT_FALSE(t.Active());
  // The same table object is used again after the failure, and a file that does not exist has a
  // code of its own, different from the one for a damaged file.
  t.SetTableName(File("missing.dbf"));
  try {
    t.Open();
    ADD_FAILURE();
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, 0x800480F1u);
  }
  EXPECT_FALSE(t.Active());
  // Properties that need a closed table.
  CreateDbf(File("ok.dbf"), {{"A", 'C', 2, 0}});
  t.SetTableName(File("ok.dbf"));
  t.Open();
  // These settings take effect at opening, so each setter must raise the same error while the
  // table is open.
  for (auto set : std::vector<std::function<void()>>{[&] { t.SetTableName("x"); }, [&] { t.SetExclusive(true); },
                                                      [&] { t.SetReadOnly(true); }, [&] { t.SetFetchCount(3); }}) {
    try {
      set();
      ADD_FAILURE();
    } catch (const BExcept& e) {
      EXPECT_EQ(e.Code, 0x800480F2u);
    }
  }
  t.Close();
  // A fetch count below one is raised to one.
  t.SetFetchCount(0);
  EXPECT_EQ(t.FetchCount(), 1);
}

TEST_F(TableTest, MemoStreamsOfAnyLength) {
  CreateDbf(File("memo.dbf"), {{"ID", 'I', 4, 0}, {"NOTE", 'M', 10, 0}});
  TZorvTable t;
  t.SetTableName(File("memo.dbf"));
  t.Open();
  std::string big(100000, 'x');
  // Every 97th byte gets a letter that depends on its position, so a piece that was lost or
  // shifted on the way shows in the comparison.
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = char('a' + i % 26);
  t.Append();
  t.FieldByName("ID").SetAsInteger(1);
  {
    auto s = t.CreateBlobStream(t.FieldByName("NOTE"), data::BlobMode::Write);
    s->Write(big.data(), big.size());
    s->Close();
  }
  TZorvTable other;
  other.SetTableName(File("memo.dbf"));
  other.Open();
  // The append and the finished stream exist only in the first table's buffer, so a second reader
  // still counts no records.
  EXPECT_EQ(other.RecCount(), 0) << "nothing reaches the table before the post";
  t.Post();
  other.Refresh();
  other.First();
  auto r = other.CreateBlobStream(other.FieldByName("NOTE"), data::BlobMode::Read);
  EXPECT_EQ(r->ReadAll(), big);
}

// The blob stream over the engine through the dataset framework, with a 10 MB memo: written,
// read back, extended in read-write mode, and replaced by a stream opened only to write (which
// does not read the old value). Nothing reaches the table before the post.
TEST_F(TableTest, BlobStreamsReadWriteAndReadWriteA10MbMemo) {
  CreateDbf(File("big.dbf"), {{"ID", 'I', 4, 0}, {"NOTE", 'M', 10, 0}});
  std::string big(10u << 20, '\0');
  // 7919 leaves 15 when divided by 26, so the letters run a, p, e and on through the whole
  // alphabet. Each of the ten pieces of 1 MB starts on a different letter, the first on a and the
  // second on s, so exchanged pieces would be noticed.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919) % 26);
  TZorvTable t;
  t.SetTableName(File("big.dbf"));
  t.Open();
  t.Append();
  t.FieldByName("ID").SetAsInteger(1);
  {
    auto s = t.CreateBlobStream(t.FieldByName("NOTE"), data::BlobMode::Write);
    auto* z = dynamic_cast<TZrvBlobStream*>(s.get());
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(&z->Table(), &t);
    EXPECT_EQ(z->Mode(), data::BlobMode::Write);
    // The pieces follow one another, as each write continues where the last one ended. The stream
    // has no Close here: leaving the block ends it, and that must happen before the Post below.
    for (std::size_t at = 0; at < big.size(); at += 1u << 20) s->Write(big.data() + at, 1u << 20);
  }
  t.Post();
  TZorvTable other;
  other.SetTableName(File("big.dbf"));
  other.Open();
  // Every read-back also checks that a stream opened for reading refuses a write, and that the
  // refused byte leaves the content as it was.
  auto readAll = [](TZorvTable& table) {
    auto r = table.CreateBlobStream(table.FieldByName("NOTE"), data::BlobMode::Read);
    EXPECT_THROW(r->Write("x", 1), data::DataError) << "a reading stream takes no bytes";
    return r->ReadAll();
  };
  EXPECT_EQ(readAll(other), big);

  // Read-write: the stored value, then more at its end.
  t.Edit();
  {
    auto rw = t.CreateBlobStream(t.FieldByName("NOTE"), data::BlobMode::ReadWrite);
    EXPECT_EQ(rw->Size(), big.size());
    // Without the move to the end the four bytes would land at the stream's current position
    // instead of after the stored value.
    rw->Seek(rw->Size());
    rw->Write("tail", 4);
  }
  other.Refresh();
  EXPECT_EQ(readAll(other), big) << "before the post the table holds the old value";
  t.Post();
  other.Refresh();
  EXPECT_EQ(readAll(other), big + "tail");

  // Write: starts empty, whatever the field held.
  t.Edit();
  {
    auto w = t.CreateBlobStream(t.FieldByName("NOTE"), data::BlobMode::Write);
    EXPECT_EQ(w->Size(), 0u);
    w->Write("short", 5);
  }
  t.Post();
  other.Refresh();
  EXPECT_EQ(readAll(other), "short");
  // This table was never put into the edit state.
  EXPECT_THROW(other.CreateBlobStream(other.FieldByName("NOTE"), data::BlobMode::Write), data::DataError)
      << "writing needs the edit state";
}

// Bytes this process has read from files (the kernel's count of read and pread).
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  // The stream splits at blanks, so the key keeps its colon. The result is 0 when the file cannot
  // be read. The count covers the whole process and includes reads answered from the system's
  // cache.
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A walk over 10,000 records that each hold a 1 MB memo reads the records, not the memos; a
// memo is read when its field is asked for.
TEST_F(TableTest, AWalkReadsNoMemoUntilAsked) {
  const std::string file = File("memos.dbf");
  CreateDbf(file, {{"ID", 'I', 4, 0}, {"NOTE", 'M', 10, 0}});
  const std::string memo(1u << 20, 'm');
  {
    // One memo block that every record points to: 10,000 records of 1 MB memos in 1 MB of file.
    std::lock_guard lock(SdeLock());
    SdeApi& sx = Sde();
    int area = sx.sx_UseEx(file.c_str(), "MEMOS", sde::Exclusive, 2, 1);
    ASSERT_GT(area, 0) << sx.sx_LastError();
    sx.sx_Select(area);
    ASSERT_TRUE(sx.sx_AppendBlank());
    // The engine stores the memo in the memo file and leaves its block number in the record.
    ASSERT_EQ(sx.sx_PutBlob("NOTE", memo.data(), int(memo.size())), int(memo.size()));
    sx.sx_Commit();
    // Larger than the record, which takes 15 bytes: the deletion mark, 4 for ID and 10 for the
    // memo's reference. Copying the record copies that reference, so the later records share the
    // one memo.
    std::string raw(4096, '\0');
    sx.sx_GetRecord(raw.data());
    for (int i = 2; i <= 10000; ++i) {
      ASSERT_TRUE(sx.sx_AppendBlank());
      sx.sx_PutRecord(raw.data());
      sx.sx_Commit();
    }
    sx.sx_Close();
  }
  TZorvTable t;
  t.SetTableName(file);
  t.Open();
  const uint64_t before = BytesRead();
  int rows = 0;
  // Reading ID makes the walk use the fields of every record. No record was given a number, so the
  // test is on zero or more, and the sum is the number of rows.
  for (t.First(); !t.Eof(); t.Next()) rows += t.FieldByName("ID").AsInteger() >= 0 ? 1 : 0;
  const uint64_t walked = BytesRead() - before;
  EXPECT_EQ(rows, 10000);
  // The records come to about 150,000 bytes, while the limit equals 16 memos. A walk that loaded a
  // memo for each row would read about 10,000 MB.
  EXPECT_LT(walked, 16u << 20) << "the walk read " << walked << " bytes";
  t.Last();
  EXPECT_EQ(t.FieldByName("NOTE").AsString(), memo);
  // Counted from the end of the walk, so only the move to the last row and its memo are in the
  // difference.
  EXPECT_GE(BytesRead() - before - walked, memo.size()) << "asked for, the memo is read";
}

TEST_F(TableTest, OrdersScopesFiltersAndSearch) {
  CreateDbf(File("goods.dbf"), {{"NAME", 'C', 10, 0}, {"GRP", 'I', 4, 0}, {"PRICE", 'N', 8, 2}});
  TZorvTable t;
  t.SetTableName(File("goods.dbf"));
  t.SequencedCount = TSequencedCount::scAll;
  t.SetExclusive(true);  // tags are added only on an exclusive open
  t.Open();
  const char* names[] = {"pear", "Apple", "plum", "apricot", "Banana"};
  // Gives pear 0/0.5, Apple 1/1.5, plum 0/2.5, apricot 1/3.5 and Banana 0/4.5 as group and price;
  // the expected lists below follow from these.
  for (int i = 0; i < 5; ++i) t.AppendRecord({std::string(names[i]), int64_t(i % 2), double(i) + 0.5});
  auto column = [&] { return data::suite::Column_(t, "NAME"); };

  // A new index becomes the current order at once. Without regard to case the key is the
  // upper-case name, which puts apricot between Apple and Banana; by plain bytes the capitals
  // would come first.
  t.AddIndex("UNAME", "NAME", {false, false, true});
  EXPECT_EQ(t.IndexKey(), "Upper(NAME)");
  EXPECT_EQ(column(), (std::vector<std::string>{"Apple", "apricot", "Banana", "pear", "plum"}));
  // Several fields are joined into one text key. STR sets numbers to the right in a fixed width,
  // so group 0 sorts before group 1 as text too, and the price decides within a group.
  t.AddIndex("GRPPRICE", "GRP;PRICE");
  EXPECT_EQ(t.IndexKey(), "STR(GRP,4,0)+STR(PRICE,8,0)");
  EXPECT_EQ(column(), (std::vector<std::string>{"pear", "plum", "Banana", "Apple", "apricot"}));

  std::vector<std::string> defs;
  for (const auto& d : t.IndexDefs()) defs.push_back(d.name + ":" + d.expression + ":" + d.fields + (d.options.caseInsensitive ? ":ci" : ""));
  // The parts are name, expression and fields. The engine gives the expression in capitals, unlike
  // IndexKey above, and the fields are empty for both; the mark for ignored case appears only on
  // the UPPER key.
  EXPECT_EQ(defs, (std::vector<std::string>{"UNAME:UPPER(NAME)::ci", "GRPPRICE:STR(GRP,4,0)+STR(PRICE,8,0):"}));

  t.SetIndexName("UNAME");
  // The limits are compared with the start of the key, so AP at both ends keeps APPLE and APRICOT.
  // They have no effect until SetScoped switches them on.
  t.SetScopeBegin("AP");
  t.SetScopeEnd("AP");
  t.SetScoped(true);
  EXPECT_TRUE(t.Scoped());
  EXPECT_EQ(column(), (std::vector<std::string>{"Apple", "apricot"}));
  t.SetScoped(false);
  EXPECT_EQ(column().size(), 5u);

  t.SetFilterText("PRICE > 1");
  t.SetFiltered(true);
  // The filter drops pear at 0.5, and the other rows keep the sequence of the current order.
  EXPECT_EQ(column(), (std::vector<std::string>{"Apple", "apricot", "Banana", "plum"}));
  EXPECT_THROW(t.Query("PRICE +"), BExcept);
  t.SetFiltered(false);

  struct Case {
    const char* key;
    data::LocateOptions options;
    const char* found;  // nullptr: not found
  };
  // The first option ignores case, the second accepts the beginning of a value. So pl finds plum
  // only with the second, and BAN finds Banana only with both.
  for (Case c : {Case{"plum", {}, "plum"}, Case{"PLUM", {true, false}, "plum"}, Case{"pl", {false, true}, "plum"},
                 Case{"pl", {}, nullptr}, Case{"BAN", {true, true}, "Banana"}, Case{"kiwi", {}, nullptr},
                 Case{"\" .or. .T. .or. \"", {false, true}, nullptr}}) {  // quotes stay in the value
    // Each search starts from Apple, the first row in this order, so a failed Locate can be seen
    // to leave the cursor where it was.
    t.First();
    bool found = t.Locate("NAME", {std::string(c.key)}, c.options);
    EXPECT_EQ(found, c.found != nullptr) << c.key;
    EXPECT_EQ(t.FieldByName("NAME").AsString(), c.found ? c.found : "Apple") << c.key;
  }
  t.Last();
  auto v = t.Lookup("NAME", {std::string("pear")}, "PRICE");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], Value(0.5));
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "plum") << "Lookup does not move";
}

// A table stored in CP866 opened with the OEM translation: rows read and post Windows-1251 text,
// and the user's values find their rows through the engine's seeks and queries (Locate, Lookup,
// the filter), with and without an order over the field.
TEST_F(TableTest, Cp866TableSearchedWithTranslation) {
  const std::string file = File("dos.dbf");
  CreateCp866Dbf(file, "ID", {{"Петров", 1}, {"ёжик", 2}, {"Сидоров", 3}});
  TZorvTable t;
  // Set before the open, like the other settings here, so that the first rows read are already
  // translated.
  t.OEMTranslate = true;
  t.SetTableName(file);
  t.SequencedCount = TSequencedCount::scAll;
  t.SetExclusive(true);
  t.Open();
  EXPECT_EQ(data::suite::Column_(t, "NAME"), (std::vector<std::string>{W("Петров"), W("ёжик"), W("Сидоров")}));
  struct Case {
    // The keys come in pairs that differ in case or length, so a search that ignored its options
    // would find a row where 0 is expected.
    const char* key;
    data::LocateOptions options;
    int id;  // 0: not found
  } cases[] = {{"ПЕТРОВ", {true, false}, 1}, {"ёжик", {}, 2}, {"Ёжик", {}, 0},
               {"ЁЖ", {true, true}, 2},      {"Сид", {false, true}, 3}, {"Сид", {}, 0}};
  // The first pass has no index and the second adds one over the upper-case name. The same results
  // are expected from both, so an exact search through that order must still tell ёжик from Ёжик.
  for (bool ordered : {false, true}) {
    SCOPED_TRACE(ordered ? "order UPPER(NAME)" : "natural order");
    if (ordered) t.AddIndex("UNAME", "NAME", {false, false, true});
    for (const Case& c : cases) {
      t.First();
      EXPECT_EQ(t.Locate("NAME", {W(c.key)}, c.options), c.id != 0) << c.key;
      if (c.id) {
        EXPECT_EQ(t.FieldByName("ID").AsInteger(), c.id) << c.key;
      }
    }
    auto v = t.Lookup("NAME", {W("сидоров")}, "ID", {true, false});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], Value(int64_t(3)));
    // The first half finds ёжик through its upper-case form. The second finds Петров, because the
    // engine's = compares only as far as the shorter text on the right. Сидоров meets neither.
    t.SetFilterText(W("\"ЁЖ\" $ UPPER(NAME) .OR. NAME = \"Петр\""));
    t.SetFiltered(true);
    EXPECT_EQ(data::suite::Column_(t, "ID"), (std::vector<std::string>{"1", "2"}));
    // Reads the rows again with the filter still on, which must be kept and translated as before.
    t.Refresh();
    EXPECT_EQ(data::suite::Column_(t, "ID"), (std::vector<std::string>{"1", "2"}));
    t.SetFiltered(false);
  }
  // A posted name is stored in CP866: the engine's order and query find it.
  t.First();
  t.Edit();
  t.FieldByName("NAME").SetAsString(W("Петрова"));
  t.Post();
  EXPECT_TRUE(t.Locate("NAME", {W("ПЕТРОВА")}, {true, false}));
  EXPECT_EQ(t.FieldByName("NAME").AsString(), W("Петрова"));
  // Back to the natural order, so this search has no index to use and goes through a query.
  t.SetIndexName("");
  EXPECT_TRUE(t.Locate("NAME", {W("Петрова")}, {}));
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);
}

// Bookmarks compare as the order runs: numbers by value (as texts "10" would come before "9"),
// the texts of a translated CP866 table by their stored bytes (Ё comes after the other letters
// there, before them in Windows-1251).
TEST_F(TableTest, BookmarksCompareInTheOrdersOwnSequence) {
  const std::string file = File("marks.dbf");
  CreateCp866Dbf(file, "QTY", {{"Ёлка", 10}, {"Петров", 9}});
  TZorvTable t;
  t.OEMTranslate = true;
  t.SetTableName(file);
  t.SetExclusive(true);
  t.Open();
  t.First();
  // Both marks are taken before any index exists and stay usable when the order changes; the
  // comparison uses the order current at that moment.
  const data::Bookmark first = t.GetBookmark();  // Ёлка, 10
  t.Next();
  const data::Bookmark second = t.GetBookmark();  // Петров, 9
  t.AddIndex("BYQTY", "QTY", {});
  EXPECT_EQ(t.CompareBookmarks(first, second), 1) << "9 comes before 10";
  t.AddIndex("BYNAME", "NAME", {});
  // Ё is 0xF0 and П is 0x8F in CP866, so Ёлка sorts last. In Windows-1251 they are 0xA8 and 0xCF,
  // and a comparison of the translated texts would give the opposite answer.
  EXPECT_EQ(t.CompareBookmarks(first, second), 1) << "Ё comes after П in CP866";
  EXPECT_EQ(t.CompareBookmarks(second, first), -1);
  EXPECT_EQ(t.CompareBookmarks(first, first), 0);
}

TEST_F(TableTest, SpeedModeWalksTheEngineOnly) {
  CreateDbf(File("speed.dbf"), {{"ID", 'I', 4, 0}});
  TZorvTable t;
  t.SetTableName(File("speed.dbf"));
  t.Open();
  // In this mode moving the cursor moves the engine without filling the dataset's buffers or
  // raising its scroll events, as the counter below confirms.
  t.SetSpeedMode(true);
  for (int i = 1; i <= 5; ++i) {
    t.AppendBlank();
    int32_t v = i;
    // The value goes straight to the record AppendBlank has just added, in the area the engine has
    // selected. The lock ends with each pass, before the table's next call.
    std::lock_guard lock(SdeLock());
    Sde().sx_Replace("ID", 16, &v);
  }
  t.Commit();
  std::vector<int> seen;
  int scrolls = 0;
  t.AfterScroll = [&](data::DataSet&) { ++scrolls; };
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.RecNo());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(scrolls, 0);
  t.SetRecNo(3);
  // Leaving the mode brings the dataset's buffer to the engine's record, so ID can be read as a
  // field again.
  t.SetSpeedMode(false);  // the dataset shows where the engine stands
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 3);
}

TEST_F(TableTest, SingleOrderFilesOpenAgainAsExtraIndexes) {
  // The inner block closes the table and its index file, so the second table has to find the index
  // by name.
  CreateDbf(File("codes.dbf"), {{"CODE", 'C', 4, 0}});
  {
    TZorvTable t;
    t.SetTableName(File("codes.dbf"));
    t.Open();
    for (const char* c : {"b", "c", "a"}) t.AppendRecord({std::string(c)});
    t.AddIndex("BYCODE", "CODE", {false, true, false, true});  // descending, a file of its own
    EXPECT_EQ(data::suite::Column_(t, "CODE"), (std::vector<std::string>{"c", "b", "a"}));
  }
  TZorvTable t;
  t.SetTableName(File("codes.dbf"));
  // The name is given without folder or extension. On opening, the extra index also becomes the
  // current order.
  t.SetExtraIndexes({"BYCODE"});
  t.Open();
  EXPECT_EQ(t.IndexName(), "BYCODE");
  EXPECT_EQ(data::suite::Column_(t, "CODE"), (std::vector<std::string>{"c", "b", "a"}));
  t.SetIndexName("");
  EXPECT_EQ(data::suite::Column_(t, "CODE"), (std::vector<std::string>{"b", "c", "a"}));
  // On an open table an unknown index fails at once. On a closed one the name is accepted and the
  // error comes from Open, which must leave the table closed.
  EXPECT_THROW(t.SetExtraIndexes({"NOSUCH"}), BExcept);
  TZorvTable missing;
  missing.SetTableName(File("codes.dbf"));
  missing.SetExtraIndexes({"NOSUCH"});
  try {
    missing.Open();
    ADD_FAILURE();
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, 0x80048102u);
  }
  EXPECT_FALSE(missing.Active());
}

TEST_F(TableTest, DeletingTheLastRowMovesToTheNewLast) {
  CreateDbf(File("del.dbf"), {{"ID", 'I', 4, 0}});
  TZorvTable t;
  t.SetTableName(File("del.dbf"));
  t.Open();
  for (int i = 1; i <= 3; ++i) t.AppendRecord({int64_t(i)});
  t.Last();
  // After a deletion the cursor goes to the next visible row, or to the one before when there is
  // none: deleting 3 shows 2, and deleting 1 shows 2 as well.
  t.Delete();
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
  t.First();
  t.Delete();
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(t.RecCount(), 3) << "rows are marked, not removed";
}

// ---- Temporary tables of the server ----------------------------------------------------------------

class TmpTableServerTest : public TableTest {
protected:
  test::FakeServer server;
  TZrvConnection cnn;
  std::vector<std::string> boxes;
  const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

  void SetUp() override {
    TableTest::SetUp();
    cnn.Port = server.Port();
    server.ScriptLogin();
    cnn.SetActive(true);
    ASSERT_TRUE(cnn.LoggedIn());
    savedBox = ConnectionMessageBox();
    ConnectionMessageBox() = [this](const std::string& text) { boxes.push_back(text); };
  }
  void TearDown() override { ConnectionMessageBox() = savedBox; }
  std::function<void(const std::string&)> savedBox;
  // The server's result table, written byte by byte as its writer does: NAME C(10) and
  // _RECNO_ N(10,0), rows a/17 and b/18.
  std::string MakeResult() {
    std::string path = File(guid + ".is_tmp");
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 124; h[2] = 12; h[3] = 13;
    h[4] = 2;                              // records
    // 32 bytes of header, 32 for each of two columns and the closing mark make 97. The size is
    // stored low byte first, and the byte after it stays 0.
    h[8] = char(32 + 2 * 32 + 1);          // header size
    // One byte for the deletion mark and ten for each column, 21 in all.
    h[10] = 1 + 10 + 10;                   // record size
    h[29] = char(0xC9);                    // Windows-1251
    // A column's description takes 32 bytes: the name at the start, padded with zeros, the type
    // letter at 11 and the width at 16.
    auto field = [](const char* name, char type, int width) {
      std::string f(32, '\0');
      std::memcpy(f.data(), name, std::strlen(name));
      f[11] = type;
      f[16] = char(width);
      return f;
    };
    // Each row is 21 characters: a blank for a row not deleted, the name filled up to ten, and the
    // number set to the right in ten.
    std::string file = h + field("NAME", 'C', 10) + field("_RECNO_", 'N', 10) + "\r" +
                       " a                 17" + " b                 18" + "\x1a";
    std::ofstream(path, std::ios::binary) << file;
    return path;
  }
};

TEST_F(TmpTableServerTest, OpenEditHandBackAndClose) {
  std::string path = MakeResult();
  TZorvTable t;
  t.SetZorvConnection(&cnn);
  // The answer to the query is the path of the result file, here in quotes, which have to be taken
  // off before the file is opened.
  server.Answer(test::Reply(cmd::Query, "\"" + path + "\""));
  ASSERT_TRUE(t.OpenTmpTable("enttype", ""));
  EXPECT_EQ(server.Requests().back().payload, "select *,RecNo() as _RecNo_ from enttype ");
  EXPECT_TRUE(t.IsTmpTable);
  EXPECT_TRUE(t.Exclusive());

  // The whole table back: closed while the server reads it, open again on the same row after.
  t.Last();
  t.Edit();
  t.FieldByName("NAME").SetAsString("bb");
  t.Post();
  // Queued before the hand-back starts, since the call waits for the server's answer before it
  // opens the table again.
  server.Answer(test::Reply(cmd::SendTable));
  EXPECT_TRUE(t.UpdateBatchTmpTable());
  EXPECT_EQ(server.Requests().back().code, cmd::SendTable);
  EXPECT_EQ(server.Requests().back().payload, WholeTableStream("enttype", path));
  EXPECT_TRUE(t.Active());
  EXPECT_TRUE(t.IsTmpTable);
  // The row stood on before the hand-back, the last of two.
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_TRUE(fs::exists(path));

  // Row by row: a new row gets the server's number, a deletion sends the negated one.
  t.UpdateBatchMode = TUpdateBatchMode::bsCurrentRecord;
  // The server's number comes as eight hexadecimal digits: 2A is 42, the value read from the field
  // after the refresh.
  server.Answer(test::Reply(cmd::SendRow, "0000002A"));
  t.Append();
  t.FieldByName("NAME").SetAsString("new");
  t.FieldByName("_RecNo_").SetAsInteger(0);
  t.Post();
  auto row = server.Requests().back();
  EXPECT_EQ(row.code, cmd::SendRow);
  EXPECT_EQ(row.payload.substr(0, 259), padRight("enttype", 255) + "0002");
  // A column travels like a procedure parameter: name, kind 02 for text, direction 02, length 3,
  // then the value.
  EXPECT_NE(row.payload.find(padRight("NAME", 20) + "020200000003new"), std::string::npos);
  t.Refresh();
  EXPECT_EQ(t.FieldByName("_RecNo_").AsInteger(), 42);

  // The first row has the number 17, so its deletion goes out as -17, three characters long.
  t.First();
  server.Answer(test::Reply(cmd::SendRow, "00000000"));
  t.Delete();
  EXPECT_NE(server.Requests().back().payload.find(padRight("_RECNO_", 20) + "030200000003-17"), std::string::npos);
  EXPECT_TRUE(boxes.empty());

  // A refused hand-back is shown, not swallowed.
  server.Answer(test::ErrorReply(cmd::SendTable, 0x30, 9, "refused"));
  cnn.OnError = [](TZrvConnection&, TDataBaseType, uint32_t, const std::string&, const std::string&) {};
  // No box had been shown up to here, so the one counted below belongs to this refusal. The table
  // is open again although the server took nothing.
  EXPECT_FALSE(t.UpdateBatchTmpTable());
  EXPECT_FALSE(t.HandBackError().empty());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(t.Active());

  // Closing ends the temporary table for good: the file goes, and the object forgets the name, so
  // it can be given another table.
  t.Close();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(t.IsTmpTable);
  EXPECT_TRUE(t.TableName().empty());
}

TEST_F(TmpTableServerTest, ProcedureIntoATable) {
  std::string path = MakeResult();
  TZorvServerDLL proc;
  proc.SetZorvConnection(&cnn);
  proc.SetProcName("pro_list");
  TZorvTable* table = nullptr;
  server.Answer(test::Reply(cmd::StoredProcToTable, path));
  // The pointer goes in as null, and the call creates the table and hands it over; the caller then
  // owns it, which is why it goes into a unique_ptr.
  ASSERT_TRUE(proc.ExecuteSPR(table));
  std::unique_ptr<TZorvTable> owned(table);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(server.Requests().back().code, cmd::StoredProcToTable);
  EXPECT_TRUE(table->IsTmpTable);
  EXPECT_EQ(table->FieldByName("NAME").AsString(), "a");
  // This call gets the same table object again. The earlier result is closed before the empty path
  // is found, so the error leaves the table closed.
  server.Answer(test::Reply(cmd::StoredProcToTable, ""));
  try {
    proc.ExecuteSPR(table);
    ADD_FAILURE();
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Code, errc::NoTmpTable);
  }
  EXPECT_FALSE(table->Active());
  EXPECT_FALSE(fs::exists(path)) << "closing the earlier result removed its files";
}

TEST_F(TmpTableServerTest, MissingConnectionOrTable) {
  TZorvTable t;
  struct Case {
    TZrvConnection* connection;
    uint32_t code;
  };
  TZrvConnection closed;
  for (Case c : {Case{nullptr, 0x8004810E}, Case{&closed, 0x8004810F}, Case{&cnn, 0x80048110}}) {
    t.SetZorvConnection(c.connection);
    // The same empty answer is queued in each pass, so one left over from a pass that sent nothing
    // cannot change what the next one gets.
    server.Answer(test::Reply(cmd::Query, ""));
    try {
      t.OpenTmpTable("label", "");
      ADD_FAILURE();
    } catch (const BExcept& e) {
      EXPECT_EQ(e.Code, c.code);
    }
  }
  // A missing file is answered with false, not with an exception.
  EXPECT_FALSE(t.SaveAndOpenTmpFile(File("none.is_tmp"), "label"));
}

}  // namespace
}  // namespace zorv
