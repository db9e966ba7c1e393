/*
 * Exercises a DBF table engine by writing tables, reopening them and comparing what comes back,
 * both through the Table interface and through the raw bytes on disk. Each test that touches the
 * disk works in its own TempDir, so table names can repeat between tests. allTypes and fillRow
 * supply a shared schema and rows computed from a row number, which lets a check work out the
 * expected value again instead of storing it. Locking is tested between forked processes and
 * between two opens in one process. Where the engine's own writer cannot produce a case, the test
 * patches or assembles the file bytes itself.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/base/dates.h"
#include "dbf.h"
#include "tempdir.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;
using zorv::base::julianFromYmd;
using zorv::base::ymdFromJulian;
using zorv::base::Ymd;

namespace {

// The order is a contract: fillRow and the tests address these fields by position, 0 for NAME to
// 11 for OPT. OPT must stay last, because IndependentReaderAgrees clears its nullable flag through
// fields.back().
std::vector<FieldDef> allTypes() {
  return {{"NAME", 'C', 20, 0},  {"QTY", 'N', 10, 2}, {"RATE", 'F', 12, 4}, {"DAY", 'D', 8, 0},
          {"OK", 'L', 1, 0},     {"NOTE", 'M', 4, 0}, {"PIC", 'G', 4, 0},  {"CNT", 'I', 4, 0},
          {"DBL", 'B', 8, 2},    {"MONEY", 'Y', 8, 4}, {"STAMP", 'T', 8, 0}, {"OPT", 'C', 5, 0, true}};
}

// Appends one row whose values depend on i, so a reader that knows the record number can compute
// what to expect. Several values sit near an edge: the day starts on a leap day, the timestamp on
// the last day of a year, and CNT close to the lower limit of a 32-bit integer.
void fillRow(Table& t, int i) {
  t.appendBlank();
  t.setString(0, "row " + std::to_string(i) + " \xC0\xC1\xC2");
  t.setNumber(1, 1234.5 + i);
  t.setNumber(2, -0.125 * i);
  t.setDate(3, julianFromYmd(2024, 2, 29) + i);
  t.setLogical(4, i % 2 == 0);
  t.putMemo(5, "memo text " + std::to_string(i));
  // The length is given explicitly because the literal begins with a NUL; without it the string
  // would be empty. The bytes test that memo content is neither cut at a NUL nor changed above
  // 0x7F.
  t.putMemo(6, std::string("\0\1\2\xFF", 4), true);
  t.setNumber(7, -2000000000 + i);
  t.setNumber(8, 3.25e100 * (i + 1));
  t.setNumber(9, 12345678.1234 + i);
  // 45296789 is milliseconds since midnight: 45296 seconds are 12:34:56, leaving 789 ms.
  t.setDateTime(10, julianFromYmd(2001, 12, 31) + i, 45296789);
  // Odd rows get a null only if the schema allows it, so the same function also fills a table
  // whose OPT is not nullable; there each row holds "abc".
  if (i % 2 && t.field(11).nullable) {
    t.setNull(11, true);
  } else {
    t.setString(11, "abc");
  }
}

}  // namespace

TEST(DbfTable, EveryFieldTypeReadsBackEqual) {
  TempDir dir;
  std::string p = dir / "types.dbf";
  {
    auto t = Table::create(p, allTypes());
    EXPECT_EQ(t->version(), 0x30);
    for (int i = 0; i < 3; ++i) fillRow(*t, i);
    t->close();
  }
  // The first handle has been closed, so from here the values come from the files and not from the
  // writer's buffers.
  auto t = Table::open(p);
  ASSERT_EQ(t->recCount(), 3u);
  // No CreateOptions were passed, so this is the default mark. The same value is expected later
  // for a table another program writes as cp1251.
  EXPECT_EQ(t->codePage(), 0xC9);
  // The container backlink sits between the field descriptors and the records.
  EXPECT_EQ(t->headerSize(), 32 + 32 * 13 + 1 + 263);
  for (int i = 0; i < 3; ++i) {
    // Record numbers start at 1, while the row number i starts at 0.
    t->goTo(static_cast<uint32_t>(i + 1));
    EXPECT_EQ(t->getTrim(0), "row " + std::to_string(i) + " \xC0\xC1\xC2");
    EXPECT_DOUBLE_EQ(t->getNumber(1), 1234.5 + i);
    EXPECT_DOUBLE_EQ(t->getNumber(2), -0.125 * i);
    EXPECT_EQ(t->getDate(3), julianFromYmd(2024, 2, 29) + i);
    EXPECT_EQ(t->getLogical(4), i % 2 == 0);
    EXPECT_EQ(t->getMemo(5), "memo text " + std::to_string(i));
    EXPECT_EQ(t->getMemo(6), std::string("\0\1\2\xFF", 4));
    EXPECT_DOUBLE_EQ(t->getNumber(7), -2000000000 + i);
    EXPECT_DOUBLE_EQ(t->getNumber(8), 3.25e100 * (i + 1));
    EXPECT_DOUBLE_EQ(t->getNumber(9), 12345678.1234 + i);
    EXPECT_EQ(t->getDate(10), julianFromYmd(2001, 12, 31) + i);
    EXPECT_EQ(t->getTimeMs(10), 45296789);
    EXPECT_EQ(t->isNull(11), i % 2 == 1);
    if (i % 2 == 0) {
      EXPECT_EQ(t->getTrim(11), "abc");
    }
  }
}

// Numbers are checked against the field's width as text, or against the integer range. 123456
// needs six characters in a width of 5, 1000.5 becomes "1000.50" with seven in a width of 6, and
// 3e9 is above 2147483647. The sign counts too, so -9999 fills five characters exactly.
TEST(DbfTable, ValuesThatDoNotFitAreRefused) {
  TempDir dir;
  auto t = Table::create(dir / "n.dbf", {{"N5", 'N', 5, 0}, {"N62", 'N', 6, 2}, {"I", 'I', 4, 0}});
  t->appendBlank();
  EXPECT_THROW(t->setNumber(0, 123456), Error);
  EXPECT_THROW(t->setNumber(1, 1000.5), Error);
  EXPECT_THROW(t->setNumber(2, 3e9), Error);
  t->setNumber(0, -9999);
  EXPECT_EQ(t->getString(0), "-9999");
}

TEST(DbfTable, MemosOfAnySizeAndBlockReuse) {
  TempDir dir;
  std::string p = dir / "memo.dbf";
  CreateOptions co;
  co.memoBlockSize = 64;
  auto t = Table::create(p, {{"ID", 'N', 5, 0}, {"BODY", 'M', 10, 0}}, co);
  std::string big(10 * 1024 * 1024, 'x');
  // Changing a byte at every 997th position makes the 10 MiB text uneven, so a block that is lost,
  // repeated or out of order shows up in the comparison. A single repeated letter would hide that.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>(i % 251);
  std::vector<std::string> memos = {"a", std::string(65536, 'q'), big};
  for (auto& m : memos) {
    t->appendBlank();
    t->putMemo(1, m);
  }
  t->close();
  // A shorter text rewritten into the 64 KB memo stays in its blocks: the file does not grow. A
  // shared open keeping an undo file writes it to new blocks (the old record must find its memo,
  // should the write be put back), and the same text again writes nothing.
  for (auto [mode, undo] : {std::pair{OpenMode::Shared, false}, {OpenMode::Exclusive, false}, {OpenMode::Shared, true}}) {
    SCOPED_TRACE(std::string(mode == OpenMode::Shared ? "shared" : "exclusive") + (undo ? ", undo file" : ""));
    OpenOptions o;
    o.mode = mode;
    o.undoFile = undo;
    // Each pass reopens the same files and first checks all three memos, so it also verifies what
    // the pass before left behind.
    t = Table::open(p, o);
    for (size_t i = 0; i < memos.size(); ++i) {
      t->goTo(static_cast<uint32_t>(i + 1));
      EXPECT_EQ(t->memoLength(1), memos[i].size());
      EXPECT_EQ(t->getMemo(1), memos[i]);
    }
    auto size = readFile(t->memoPath()).size();
    t->goTo(2);
    t->putMemo(1, std::string(1000, 'z'));
    t->commit();
    // 1000 bytes of text plus 8 bytes of block header make 1008, rounded up to whole 64-byte
    // blocks: 1071 / 64 = 16 blocks, or 1024 bytes.
    const size_t grown = undo ? (1000 + 8 + 63) / 64 * 64 : 0;
    EXPECT_EQ(readFile(t->memoPath()).size(), size + grown);
    t->putMemo(1, std::string(1000, 'z'));
    t->commit();
    EXPECT_EQ(readFile(t->memoPath()).size(), size + grown);
    EXPECT_EQ(t->getMemo(1), std::string(1000, 'z'));
    EXPECT_EQ(t->memoBlockSize(), 64);
    // Puts the 64 KB text back, since the next pass compares record 2 with memos[1] before it
    // rewrites it.
    t->putMemo(1, memos[1]);
    t->close();
  }
}

TEST(DbfTable, ConcurrentAppendsKeepTheCount) {
  TempDir dir;
  std::string p = dir / "app.dbf";
  // The table is created and closed before the fork, so both processes open a file that already
  // exists.
  Table::create(p, {{"WHO", 'N', 2, 0}, {"SEQ", 'N', 6, 0}})->close();
  const int kEach = 300;
  auto work = [&](Table& t, int who) {
    for (int i = 0; i < kEach; ++i) {
      t.appendBlank();
      t.setNumber(0, who);
      t.setNumber(1, i);
      // Record number 0 names no single record: it gives up the locks this open holds, so the
      // other process is not kept out of them.
      t.unlockRecord(0);
    }
  };
  // The child opens the table inside the lambda, and the parent only after the fork, so each
  // process has its own open and no handle is shared by inheritance.
  pid_t child = forkWorker([&] { work(*Table::open(p), 2); }, 30);
  auto t = Table::open(p);
  work(*t, 1);
  int status = 0;
  waitpid(child, &status, 0);
  // forkWorker turns an exception in the child into exit code 1, so a failed append there fails
  // the test here.
  ASSERT_TRUE(exitedWell(status));
  EXPECT_EQ(t->recCount(), 2u * kEach);
  int seen[3] = {0, 0, 0};
  for (t->goTop(); !t->eof(); t->skip()) {
    int who = static_cast<int>(t->getNumber(0));
    ASSERT_TRUE(who == 1 || who == 2);
    // The two writers may interleave in any way, but each one's SEQ must run 0, 1, 2 and so on in
    // record order. A lost, doubled or overwritten row breaks the run. Slot 0 of seen is unused,
    // as the writers are numbered 1 and 2.
    EXPECT_EQ(t->getNumber(1), seen[who]++);
  }
  EXPECT_EQ(seen[1], kEach);
  EXPECT_EQ(seen[2], kEach);
}

TEST(DbfTable, RecordLocksAndExclusiveOpenBetweenProcesses) {
  TempDir dir;
  std::string p = dir / "lock.dbf";
  {
    auto t = Table::create(p, {{"V", 'N', 5, 0}});
    for (int i = 0; i < 3; ++i) t->appendBlank();
  }
  // The pipes set the order of events between the processes: "L" says the child holds record 2,
  // "T" that the parent has tried its locks, "U" that the child has let go, and "E" that the child
  // may exit. Each side blocks in read until the other has reached its step.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  if (child == 0) {
    alarm(30);  // never outlive a failed parent
    char c;
    auto t = Table::open(p);
    t->lockRecord(2);
    (void)!write(toParent[1], "L", 1);    // holding record 2
    (void)!read(toChild[0], &c, 1);       // parent tried
    t->unlockRecord(2);
    (void)!write(toParent[1], "U", 1);
    (void)!read(toChild[0], &c, 1);
    // Leaves without running destructors. A normal return would destroy the child's copy of
    // TempDir and delete the directory while the parent still uses it.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  OpenOptions oo;
  // With no waiting time a refused lock returns at once. The child releases record 2 only after
  // the parent writes "T", so waiting for it here could not help.
  oo.lockTimeoutMs = 0;
  auto t = Table::open(p, oo);
  EXPECT_FALSE(t->lockRecord(2));
  EXPECT_TRUE(t->lockRecord(3));
  // A lock on the whole file conflicts with a single record held elsewhere, here record 2 in the
  // child.
  EXPECT_FALSE(t->lockFile());
  OpenOptions ex;
  ex.mode = OpenMode::Exclusive;
  EXPECT_THROW(Table::open(p, ex), Error);
  (void)!write(toChild[1], "T", 1);
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_TRUE(t->lockRecord(2));
  (void)!write(toChild[1], "E", 1);
  int status = 0;
  waitpid(child, &status, 0);
  // The parent's own shared open would also block the exclusive one below, so it has to go first,
  // after the child has been reaped.
  t->close();
  // With nobody else left the exclusive open succeeds, and shared opens are then refused.
  auto e = Table::open(p, ex);
  EXPECT_THROW(Table::open(p), Error);
}

TEST(DbfTable, DeletePackZapAndHiddenDeleted) {
  TempDir dir;
  auto t = Table::create(dir / "pk.dbf", {{"V", 'N', 5, 0}, {"M", 'M', 10, 0}});
  for (int i = 1; i <= 6; ++i) {
    t->appendBlank();
    t->setNumber(0, i);
    // Record i gets i * 10000 copies of the letter i places after 'a', so both length and content
    // tell which record a memo belongs to. Records 3 and 6 are then marked deleted.
    t->putMemo(1, std::string(static_cast<size_t>(i) * 10000, static_cast<char>('a' + i)));
    if (i % 3 == 0) t->setDeleted(true);
  }
  t->commit();
  auto memoSize = readFile(dir / "pk.fpt").size();
  // From here count and navigation pass over deleted records: four of six are visible, and
  // goBottom stops at 5 because 6 is hidden.
  t->setHideDeleted(true);
  EXPECT_EQ(t->count(), 4u);
  std::vector<int> seen;
  for (t->goTop(); !t->eof(); t->skip()) seen.push_back(static_cast<int>(t->getNumber(0)));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 5}));
  t->goBottom();
  EXPECT_EQ(t->getNumber(0), 5);
  // Moving back past the top sets bof but leaves the table on its first visible record rather than
  // before it.
  t->skip(-10);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recNo(), 1u);
  t->pack();
  EXPECT_EQ(t->recCount(), 4u);
  // The memos of the dropped records 3 and 6 leave the memo file too.
  EXPECT_LT(readFile(dir / "pk.fpt").size(), memoSize - 80000);
  t->goTo(3);
  // After packing, the old records 1, 2, 4 and 5 are numbered 1 to 4, so record 3 is the old 4
  // with 40000 times 'e'. This shows that memo pointers were carried over to the rewritten memo
  // file.
  EXPECT_EQ(t->getMemo(1), std::string(40000, 'e'));
  t->zap();
  EXPECT_EQ(t->recCount(), 0u);
  // An empty table is at its end and at its beginning at once, so loops in either direction stop
  // immediately.
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
}

TEST(DbfTable, DamagedFilesAreErrorsNamingTheFile) {
  TempDir dir;
  std::string p = dir / "good.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 10, 0}, {"BODY", 'M', 10, 0}});
    t->appendBlank();
    t->putMemo(1, "hello");
  }
  auto good = readFile(p);
  // Each case breaks one header or descriptor value of a good file, with numbers stored low byte
  // first. Bytes 8-9 become 32767 as header length, bytes 4-5 become 10000 records, and the width
  // at offset 16 of the first descriptor becomes 240 in a record of 21 bytes.
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
  } cases[] = {
      {"header length past the end", [](auto& d) { d[8] = '\xFF'; d[9] = '\x7F'; }},
      {"record count past the end", [](auto& d) { d[4] = '\x10'; d[5] = '\x27'; }},
      {"truncated", [](auto& d) { d.resize(20); }},
      {"field wider than the record", [](auto& d) { d[32 + 16] = '\xF0'; }},
      {"record length zero", [](auto& d) { d[10] = 0; d[11] = 0; }},
  };
  for (auto& c : cases) {
    auto d = good;
    c.damage(d);
    std::string bad = dir / "bad.dbf";
    writeFile(bad, d);
    // A try block is used instead of EXPECT_THROW because the message is checked too: it must name
    // the damaged file.
    try {
      Table::open(bad);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("bad.dbf"), std::string::npos) << c.what;
    }
  }
  // A memo pointer past the end of the memo file.
  auto t = Table::open(p);
  std::string raw(t->record(), static_cast<size_t>(t->recordSize()));
  // This memo field is 10 wide and holds its block number as right-aligned text, so the
  // replacement must be exactly 10 characters. The record is written back raw, since putMemo would
  // only store a pointer that exists.
  raw.replace(static_cast<size_t>(t->field(1).offset), 10, "   9999999");
  t->putRecord(raw);
  try {
    t->getMemo(1);
    ADD_FAILURE() << "memo pointer past the end was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(".fpt"), std::string::npos);
  }
}

// Rows of tables written here, as an independent reader sees them, and a table it wrote read here.
TEST(DbfTable, IndependentReaderAgrees) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed";
  TempDir dir;
  std::string p = dir / "types.dbf";
  {
    // Without the nullable field: that reader numbers null bits differently from the format.
    auto fields = allTypes();
    fields.back().nullable = false;
    auto t = Table::create(p, fields);
    for (int i = 0; i < 2; ++i) {
      fillRow(*t, i);
    }
  }
  std::string out;
  // The script is passed to the shell in single quotes, so it writes the quote character as \x27.
  // With 2>&1 a Python error lands in out and is printed when the assertion fails.
  ASSERT_TRUE(runCapture("/usr/bin/python3 -c '\n"
                         "import dbf,sys\n"
                         "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
                         "for r in t:\n"
                         "  print(\"|\".join(repr(r[i]).replace(\"\\x27\",\"\") for i in range(len(t.field_names))))\n"
                         "' " + p + " 2>&1", out)) << out;
  // The reader decodes the three bytes after "row 0 " as Windows-1251 letters, shown here in
  // UTF-8, and keeps the padding of character fields. Row 1 shows the dates carrying over: 29
  // February to 1 March, and 31 December 2001 to 1 January 2002.
  EXPECT_EQ(out,
            "row 0 \xD0\x90\xD0\x91\xD0\x92           |1234.5|0.0|datetime.date(2024, 2, 29)|True|memo text 0|b\\x00\\x01\\x02\\xff|"
            "-2000000000|3.25e+100|Decimal(12345678.1234)|datetime.datetime(2001, 12, 31, 12, 34, 56, 789000)|abc  \n"
            "row 1 \xD0\x90\xD0\x91\xD0\x92           |1235.5|-0.125|datetime.date(2024, 3, 1)|False|memo text 1|b\\x00\\x01\\x02\\xff|"
            "-1999999999|6.5e+100|Decimal(12345679.1234)|datetime.datetime(2002, 1, 1, 12, 34, 56, 789000)|abc  \n");

  std::string q = dir / "theirs.dbf";
  ASSERT_TRUE(runCapture("/usr/bin/python3 -c '\n"
                         "import dbf,sys,datetime\n"
                         "t=dbf.Table(sys.argv[1], \"NAME C(12); QTY N(8,2); DAY D; OK L; NOTE M\", dbf_type=\"fp\", codepage=\"cp1251\")\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append((\"\\u0416\\u0443\\u043a\", 12.5, datetime.date(1999,12,31), True, \"long \"*40))\n"
                         "t.append((\"two\", -3, None, False, \"\"))\n"
                         "t.close()\n"
                         "' " + q + " 2>&1", out)) << out;
  auto t = Table::open(q);
  EXPECT_EQ(t->codePage(), 0xC9);
  ASSERT_EQ(t->recCount(), 2u);
  t->goTop();
  EXPECT_EQ(t->getTrim(0), "\xC6\xF3\xEA");
  EXPECT_DOUBLE_EQ(t->getNumber(1), 12.5);
  EXPECT_EQ(t->getDate(2), julianFromYmd(1999, 12, 31));
  EXPECT_TRUE(t->getLogical(3));
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "long ";
  // Only the first 200 characters (40 times "long ") are compared, so anything the other writer
  // may store after the text does not matter.
  EXPECT_EQ(t->getMemo(4).substr(0, longText.size()), longText);
  t->skip();
  EXPECT_EQ(t->getTrim(0), "two");
  EXPECT_DOUBLE_EQ(t->getNumber(1), -3);
  // The other writer stored None here; an empty date reads as day number 0 and is not an error.
  EXPECT_EQ(t->getDate(2), 0);
  EXPECT_FALSE(t->getLogical(3));
}

// A table marked CP866 stores DOS text; with translation on, callers read and write Windows-1251.
TEST(DbfTable, Cp866TablesTranslateWhenAsked) {
  TempDir dir;
  CreateOptions co;
  co.codePage = 0x65;
  auto t = Table::create(dir / "dos.dbf", {{"NAME", 'C', 6, 0}, {"BODY", 'M', 10, 0}}, co);
  t->setTranslate(true);
  t->appendBlank();
  t->setString(0, "\xCF\xF0\xE8");  // "При" in Windows-1251
  t->putMemo(1, "\xDF");
  t->commit();
  // The field holds the CP866 bytes of the same three letters, padded with spaces to its width of
  // 6. rawField bypasses the translation that getTrim applies.
  EXPECT_EQ(std::string(t->rawField(0)), "\x8F\xE0\xA8   ");
  EXPECT_EQ(t->getTrim(0), "\xCF\xF0\xE8");
  EXPECT_EQ(t->getMemo(1), "\xDF");
  t->setTranslate(false);
  // Turning translation off exposes the stored byte: the letter is 0xDF in Windows-1251 and 0x9F
  // in CP866. The memo was therefore converted when written and not merely on reading.
  EXPECT_EQ(t->getMemo(1), "\x9F");
  EXPECT_EQ(t->codePage(), 0x65);
}

// A result table as the application server writes it: version 3, the 264-byte block after the
// descriptors, a "_STATE_" column, and no end-of-file byte.
TEST(DbfTable, ServerResultTableReads) {
  TempDir dir;
  std::vector<char> f(32, 0);
  f[0] = 0x03;
  // Bytes 1 to 3 are the last-update date as year, month and day, read back below as 20050101.
  f[1] = 5;
  f[2] = 1;
  f[3] = 1;
  f[4] = 2;  // two records
  auto le16 = [&](size_t at, int v) { f[at] = static_cast<char>(v & 0xFF); f[at + 1] = static_cast<char>(v >> 8); };
  // 32 * 2 + 328 = 392, which matches the bytes assembled below: 32 of header, three descriptors
  // of 32, the 0x0D terminator and 263 zeros.
  le16(8, 32 * 2 + 328);  // two result columns, then "_STATE_"
  // One byte for the deletion flag, then the widths 10, 8 and 1, giving 20. Each row literal below
  // must be exactly that long, because 20 bytes of it are copied.
  le16(10, 1 + 10 + 8 + 1);
  f[29] = static_cast<char>(0xC9);
  // Appends one 32-byte descriptor: name from offset 0, type at 11, position in the record at 12,
  // width at 16. Position 1 is the first field, as the deletion flag takes position 0.
  auto field = [&](const char* name, char type, int pos, int len) {
    std::vector<char> d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = type;
    d[12] = static_cast<char>(pos);
    d[16] = static_cast<char>(len);
    f.insert(f.end(), d.begin(), d.end());
  };
  field("NAME", 'C', 1, 10);
  field("DAY", 'D', 11, 8);
  field("_STATE_", 'N', 19, 1);
  f.push_back(0x0D);
  f.insert(f.end(), 263, 0);
  for (const char* r : {" \xC8\xE2\xE0\xED      20240229" "0", " Petrov            0"}) f.insert(f.end(), r, r + 20);
  writeFile(dir / "{A1}.is_tmp", f);
  auto t = Table::open(dir / "{A1}.is_tmp", {OpenMode::ReadOnly, false, 0, false});
  EXPECT_EQ(t->recCount(), 2u);
  EXPECT_EQ(t->headerSize(), 32 * 2 + 328);
  ASSERT_EQ(t->fields().size(), 3u);
  // Nothing has moved the table yet: opening it leaves it on record 1, and the skip below goes to
  // record 2.
  EXPECT_EQ(t->getTrim(0), "\xC8\xE2\xE0\xED");
  EXPECT_EQ(t->getDate(1), julianFromYmd(2024, 2, 29));
  EXPECT_EQ(t->getNumber(2), 0);
  int y, m, d;
  t->lastUpdate(y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20050101);
  t->skip();
  EXPECT_EQ(t->getTrim(0), "Petrov");
  EXPECT_EQ(t->getDate(1), 0);
  t->skip();
  EXPECT_TRUE(t->eof());
}

// The last-update year is stored as years since 1900 (another engine of the family shows 2026
// for 126); the older form, the year modulo 100, still reads as a year of this century.
TEST(DbfTable, LastUpdateYearIsYearsSince1900) {
  TempDir dir;
  std::string p = dir / "year.dbf";
  Table::create(p, {{"NAME", 'C', 4, 0}})->close();
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  // Reads the file afresh on each call, so it shows what is on disk after the latest close.
  auto header = [&] {
    std::ifstream in(p, std::ios::binary);
    char h[4] = {};
    in.read(h, 4);
    return std::vector<unsigned char>(h, h + 4);
  };
  // tm_year also counts from 1900, so it compares directly with the stored byte; 2026 is 126 in
  // both.
  EXPECT_EQ(header()[1], tm.tm_year);
  {
    auto t = Table::open(p, {OpenMode::Exclusive});
    t->appendBlank();
    t->close();
  }
  EXPECT_EQ(header()[1], tm.tm_year);
  struct Case {
    unsigned char stored;
    int year;
  } cases[] = {{126, 2026}, {100, 2000}, {99, 1999}, {80, 1980}, {26, 2026}, {5, 2005}};
  for (const Case& c : cases) {
    {
      // Opening for both reading and writing keeps the rest of the file; an output-only stream
      // would truncate it. Only the year byte at offset 1 is replaced.
      std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(1);
      f.put(static_cast<char>(c.stored));
    }
    auto t = Table::open(p, {OpenMode::ReadOnly});
    int y = 0, m = 0, d = 0;
    t->lastUpdate(y, m, d);
    EXPECT_EQ(y, c.year) << int(c.stored);
  }
}

// Two opens in one process lock like two processes do.
TEST(DbfTable, LocksBetweenOpensInOneProcess) {
  TempDir dir;
  std::string p = dir / "l.dbf";
  {
    auto t = Table::create(p, {{"V", 'N', 3, 0}});
    t->appendBlank();
    t->appendBlank();
  }
  OpenOptions oo;
  // Both opens live in one thread, so waiting for a lock could never succeed: the holder would
  // have no chance to release it.
  oo.lockTimeoutMs = 0;
  auto a = Table::open(p, oo), b = Table::open(p, oo);
  EXPECT_THROW(Table::create(p, {{"W", 'C', 1, 0}}), Error);  // never replaced under its users
  EXPECT_EQ(a->recCount(), 2u);
  EXPECT_TRUE(a->lockRecord(1));
  EXPECT_FALSE(b->lockRecord(1));
  EXPECT_TRUE(b->lockRecord(2));
  // Record 2, held by b, stands in the way. Once b lets go the file lock succeeds, although a
  // still has its own lock on record 1.
  EXPECT_FALSE(a->lockFile());
  b->unlockRecord(0);
  EXPECT_TRUE(a->lockFile());
  EXPECT_FALSE(b->lockRecord(2));
  // Number 0 gives up the file lock as well, which is why b can take record 2 afterwards.
  a->unlockRecord(0);
  EXPECT_TRUE(b->lockRecord(2));
}

// Auto-increment integer fields take the next value from their descriptor on every append.
TEST(DbfTable, AutoIncrementFieldsNumberAppends) {
  TempDir dir;
  std::string p = dir / "auto.dbf";
  Table::create(p, {{"ID", 'I', 4, 0}, {"NAME", 'C', 5, 0}})->close();
  auto bytes = readFile(p);
  // The first descriptor starts at byte 32; the flag byte is at its offset 18, the next value from
  // 19 and the step at 23. The file is patched because the table was created with a plain integer
  // field.
  bytes[32 + 18] = 0x0C;  // auto-increment
  bytes[32 + 19] = 100;   // next value
  bytes[32 + 23] = 5;     // step
  writeFile(p, bytes);
  for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
    OpenOptions oo;
    oo.mode = mode;
    auto t = Table::open(p, oo);
    EXPECT_TRUE(t->field(0).autoIncrement);
    t->appendBlank();
    t->appendBlank();
  }
  auto t = Table::open(p);
  std::vector<double> ids;
  for (t->goTop(); !t->eof(); t->skip()) ids.push_back(t->getNumber(0));
  // The shared pass takes 100 and 105, the exclusive one 110 and 115. The counter must therefore
  // survive closing and be continued in either mode.
  EXPECT_EQ(ids, (std::vector<double>{100, 105, 110, 115}));
  // After four appends the descriptor holds the value for the fifth: 100 + 4 * 5 = 120.
  EXPECT_EQ(static_cast<unsigned char>(readFile(p)[32 + 19]), 120);
}

TEST(DbfTable, FieldNames) {
  TempDir dir;
  // Accepted names start with a letter or underscore, go on with letters, digits or underscores,
  // have at most 10 characters and are stored in upper case. "_NULLFLAGS" fits that pattern and is
  // still refused, as the format uses the name for its hidden column of null bits.
  struct Case {
    const char* name;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"NAME", "NAME"},         {"a_1", "A_1"},          {"_STATE_", "_STATE_"}, {"_RecNo_", "_RECNO_"},
      {"_", "_"},               {"ABCDEFGHIJ", "ABCDEFGHIJ"}, {"ABCDEFGHIJK", nullptr}, {"_ABCDEFGHIJ", nullptr},
      {"", nullptr},            {"1A", nullptr},         {"A-B", nullptr},       {"A B", nullptr},
      {"$A", nullptr},          {"_A.B", nullptr},       {"_NULLFLAGS", nullptr}, {"\xC8\xCC\xDF", nullptr},
  };
  for (const auto& c : cases) {
    std::string p = dir / "names.dbf";
    if (!c.stored) {
      EXPECT_THROW(Table::create(p, {{c.name, 'C', 5, 0}}), Error) << c.name;
      continue;
    }
    Table::create(p, {{c.name, 'C', 5, 0}, {"N", 'N', 3, 0}})->close();
    auto t = Table::open(p);
    EXPECT_EQ(t->field(0).name, c.stored);
    // Looks the field up by the spelling given at creation, so "a_1" must find the stored "A_1".
    EXPECT_EQ(t->fieldIndex(c.name), 0) << c.name;
  }
}

// Database containers keep their memo in .dct and their structural index in .dcx.
TEST(DbfTable, ContainerCompanionFiles) {
  // The extension is matched without regard to case and only in the last path component: "x.dbc/a"
  // has its dot in the directory name and gets the ordinary companions.
  struct Ext {
    const char* table;
    const char* memo;
    const char* index;
  } exts[] = {{"a.dbc", ".dct", ".dcx"}, {"/x/A.DBC", ".dct", ".dcx"}, {"a.dbf", ".fpt", ".cdx"},
              {"a.tmp", ".fpt", ".cdx"}, {"x.dbc/a", ".fpt", ".cdx"}, {"a", ".fpt", ".cdx"}};
  for (const auto& e : exts) {
    EXPECT_EQ(memoExtension(e.table), e.memo) << e.table;
    EXPECT_EQ(structuralIndexExtension(e.table), e.index) << e.table;
  }

  TempDir dir;
  {
    auto t = Table::create(dir / "db.dbc", {{"NAME", 'C', 10, 0}, {"PROPERTY", 'M', 4, 0}});
    t->appendBlank();
    t->setString(0, "one");
    t->putMemo(1, "props");
    // An empty index file name puts the tag into the structural index, which the check below finds
    // in db.dcx.
    t->createTag("", {"NAME", "NAME", "", false, false});
    EXPECT_EQ(t->memoPath(), dir / "db.dct");
    EXPECT_EQ(t->orderInfo(1).indexFile, dir / "db.dcx");
  }
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::directory_iterator(dir.path)) files.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted before the comparison, which
  // also proves that no other file was left behind.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"db.dbc", "db.dct", "db.dcx"}));

  // As other tools write them: upper-case names, found on open.
  for (const char* ext : {".dbc", ".dct", ".dcx"}) {
    std::string upper = ext;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::filesystem::rename(dir / ("db" + std::string(ext)), dir / ("DB" + upper));
  }
  auto t = Table::open(dir / "DB.DBC");
  EXPECT_EQ(t->memoPath(), dir / "DB.DCT");
  EXPECT_EQ(t->getMemo(1), "props");
  // No index was named on opening, so the one order found here comes from the renamed structural
  // index; the seek then shows that it is usable.
  ASSERT_EQ(t->orderCount(), 1);
  t->setOrder(1);
  EXPECT_TRUE(t->seekText("one", false));
}

TEST(ExclusiveOpenCheck, AnswersWhetherAFileIsHeldOpen) {
  TempDir dir;
  const std::string p = dir / "held.dbf";
  Table::create(p, {{"NAME", 'C', 8, 0}}).reset();
  // The result is an errno value rather than an exception: 0 when the file could be opened
  // exclusively, ENOENT when it does not exist and EWOULDBLOCK while an open holds it, even a
  // shared one in the same process.
  EXPECT_EQ(exclusiveOpenCheck(p), 0);
  EXPECT_EQ(exclusiveOpenCheck(dir / "missing.dbf"), ENOENT);
  {
    auto shared = Table::open(p);
    EXPECT_EQ(exclusiveOpenCheck(p), EWOULDBLOCK);
  }
  EXPECT_EQ(exclusiveOpenCheck(p), 0);
}
