// Index upkeep between opens: locks that time out, tags changed by others, keys written by
// another program's expression functions, the lock of a new record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dbf.h"
#include "fileio.h"
#include "tempdir.h"
#include "testexpr.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;

namespace {

std::unique_ptr<Table> tableWithNames(const std::string& p, const std::vector<std::string>& names) {
  auto t = Table::create(p, {{"NAME", 'C', 8, 0}});
  for (auto& n : names) {
    t->appendBlank();
    t->setString(0, n);
  }
  t->createTag("", tag("NAME", "NAME"));
  return t;
}

}  // namespace

// After one index lock time-out the open must still take the lock for its next write instead of
// believing it holds it.
TEST(DbfUpkeep, IndexLockTimeOutLeavesNoPhantomLock) {
  TempDir dir;
  std::string p = dir / "lk.dbf";
  tableWithNames(p, {"A", "B"})->close();
  OpenOptions oo;
  oo.indexLockTimeoutMs = 50;
  auto t = Table::open(p, oo);
  int holder = ::open((dir / "lk.cdx").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(ofdLock(holder, kLockBase, 1, true));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_THROW(t->reindex(), Error);  // the other user's save is still running
  }
  ofdUnlock(holder, kLockBase, 1);
  t->reindex();
  ASSERT_TRUE(t->lockRecord(1));
  t->goTo(1);
  t->setString(0, "C");
  t->commit();
  ::close(holder);
  t->setOrder(1);
  EXPECT_TRUE(t->seek("C", false));
}

// Tags change only on an exclusive open: others map their orders onto the file's tags.
TEST(DbfUpkeep, TagChangesNeedAnExclusiveOpen) {
  TempDir dir;
  std::string p = dir / "ex.dbf";
  tableWithNames(p, {"A", "B"})->close();
  auto a = Table::open(p);
  try {
    a->createTag("", tag("OTHER", "NAME"));
    FAIL() << "tag added on a shared open";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::NeedsExclusive) << e.what();
    EXPECT_NE(std::string(e.what()).find("ex.cdx"), std::string::npos) << e.what();
  }
  EXPECT_THROW(a->deleteTag("NAME"), Error);
  EXPECT_EQ(a->orderCount(), 1);
  // A new index file of its own is still fine.
  a->createIndex(dir / "own.cdx", tag("OWN", "NAME"));
  EXPECT_EQ(a->orderInfo(a->order()).tagName, "OWN");
}

// A shared open keeps its active order by name while another user's changes make it reload the
// index file before its own update.
TEST(DbfUpkeep, ActiveOrderSurvivesReloadsBeforeOwnUpdates) {
  TempDir dir;
  std::string p = dir / "ro.dbf";
  {
    auto t = tableWithNames(p, {"C", "A", "B"});
    t->createTag("", tag("ZNAME", "NAME", "", false, true));
  }
  auto a = Table::open(p), b = Table::open(p);
  a->setOrder(a->orderByTag("ZNAME"));
  for (int round = 0; round < 3; ++round) {
    b->lockRecord(2);
    b->goTo(2);
    b->setString(0, "A" + std::to_string(round));
    b->unlockRecord(0);
    a->lockRecord(3);
    a->goTo(3);
    a->setString(0, "B" + std::to_string(round));
    a->unlockRecord(0);
    EXPECT_EQ(a->orderInfo(a->order()).tagName, "ZNAME");
    EXPECT_EQ(walk(*a), (std::vector<uint32_t>{1, 3, 2}));
  }
}

// An index built by a program whose UPPER leaves some letters alone holds keys in another form:
// an update must remove the record's old entry anyway and say that the tag wants a rebuild.
TEST(DbfUpkeep, StaleKeyInAnotherFormIsRemovedByRecordNumber) {
  TempDir dir;
  std::string p = dir / "yo.dbf";
  const std::string yolka = "\xB8\xEB\xEA\xE0";  // "ёлка" in Windows-1251
  auto other = std::make_shared<MapCompiler>();
  other->known["UPPER(NAME)"] = {'C', 8, [](const Table& t) {
                                   std::string s = t.getString(0);
                                   for (auto& c : s)
                                     if (static_cast<unsigned char>(c) >= 0xE0) c = static_cast<char>(c - 32);  // not ё
                                   return text(s);
                                 }};
  setExprCompiler(other);
  {
    auto t = Table::create(p, {{"NAME", 'C', 8, 0}});
    for (auto n : {yolka, std::string("\xE5\xEB\xFC")}) {
      t->appendBlank();
      t->setString(0, n);
    }
    t->createTag("", tag("UNAME", "UPPER(NAME)"));
  }
  setExprCompiler(nullptr);  // our own expression engine: UPPER maps ё to Ё
  auto t = Table::open(p);
  t->setOrder(1);
  EXPECT_FALSE(t->orderInfo(1).needsRebuild);
  for (int i = 0; i < 3; ++i) {
    t->lockRecord(1);
    t->goTo(1);
    t->setString(0, "X" + std::to_string(i));
    t->unlockRecord(0);
  }
  EXPECT_EQ(t->keyCount(), 2u);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(t->seek("X2", false));
  EXPECT_TRUE(t->orderInfo(1).needsRebuild);
  t->close();
  OpenOptions ex;
  ex.mode = OpenMode::Exclusive;
  t = Table::open(p, ex);
  t->reindex();
  EXPECT_FALSE(t->orderInfo(1).needsRebuild);
}

// A shared append takes the new record's lock before it writes anything; a refused lock is an
// error and leaves the table as it was.
TEST(DbfUpkeep, AppendFailsCleanlyWhenTheNewRecordCannotBeLocked) {
  TempDir dir;
  std::string p = dir / "ap.dbf";
  tableWithNames(p, {"A"})->close();
  auto t = Table::open(p);
  int other = ::open(p.c_str(), O_RDWR);
  ASSERT_TRUE(ofdLock(other, kLockBase - 2, 1, true));  // someone holds the lock of record 2
  EXPECT_THROW(t->appendBlank(), Error);
  EXPECT_EQ(t->recCount(), 1u);
  ofdUnlock(other, kLockBase - 2, 1);
  ::close(other);
  t->appendBlank();
  EXPECT_TRUE(t->recordLocked(2));
  t->setString(0, "B");
  t->unlockRecord(0);
  t->goTo(2);
  EXPECT_FALSE(t->deleted());
  EXPECT_EQ(t->getTrim(0), "B");
}
