// Crash safety: a process stopped at each step of PACK and ZAP, and killed during inserts. The
// table must open whole afterwards (old or new), memos matching their records, tags equal to a
// rebuild.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cdx.h"
#include "dbf.h"
#include "swap.h"
#include "tempdir.h"
#include "undo.h"
#include "testexpr.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;

namespace {

std::string noteFor(const std::string& name) {
  std::string n;
  for (int i = 0; i < 1 + static_cast<int>(name.size()) % 5; ++i) n += "note of " + name + ";";
  return n;
}

void makeTable(const std::string& p, int rows) {
  auto t = Table::create(p, {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}});
  for (int i = 0; i < rows; ++i) {
    std::string name = "R" + std::to_string((i * 37) % rows);
    t->appendBlank();
    t->setString(0, name);
    t->putMemo(1, noteFor(name));
    if (i % 3 == 1) t->setDeleted(true);
  }
  t->createTag("", tag("NAME", "NAME"));
  t->createTag("", tag("LIVE", "NAME", ".NOT. DELETED()"));
}

// Every record's memo belongs to it, and each tag walks exactly as a fresh build of it does.
void expectWhole(const std::string& p, const std::set<uint32_t>& counts) {
  auto t = Table::open(p);
  uint32_t n = t->recCount();
  EXPECT_TRUE(counts.count(n)) << "record count " << n;
  std::vector<std::pair<std::string, uint32_t>> all, live;
  for (uint32_t r = 1; r <= n; ++r) {
    t->goTo(r);
    std::string name = t->getTrim(0);
    ASSERT_EQ(t->getMemo(1), noteFor(name)) << "record " << r;
    std::string key = t->getString(0);
    all.emplace_back(key, r);
    if (!t->deleted()) live.emplace_back(key, r);
  }
  std::sort(all.begin(), all.end());
  std::sort(live.begin(), live.end());
  for (auto [tagName, want] : {std::pair{"NAME", all}, std::pair{"LIVE", live}}) {
    t->setOrder(t->orderByTag(tagName));
    std::vector<std::pair<std::string, uint32_t>> got;
    for (t->goTop(); !t->eof(); t->skip()) got.emplace_back(t->getString(0), t->recNo());
    EXPECT_EQ(got, want) << "tag " << tagName;
  }
}

// Runs `work` in a child process; its wait status (exit code 2: `work` threw).
int statusOfChild(const std::function<void()>& work) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    try {
      work();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Runs `work` in a child process that stops dead (as if killed) at swap step `stopAt`.
void runStoppedAt(int stopAt, const std::function<void()>& work) {
  const int status = statusOfChild([&] {
    static int target;
    target = stopAt;
    swapStepHook = [](int step) {
      if (step == target) ::_exit(0);
    };
    work();
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed";
}

// Runs `work` in a child process that is to kill itself with SIGKILL on the way; true when it did.
bool killedDuring(const std::function<void()>& work) {
  const int status = statusOfChild(work);
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

TEST(DbfCrash, PackAndZapStoppedAtEachStepLeaveTheOldOrTheNewTable) {
  const int kSteps[] = {1, 2, 3, 4, 100, 101, 5, 6, -1};
  for (bool zap : {false, true}) {
    for (int step : kSteps) {
      SCOPED_TRACE(std::string(zap ? "zap" : "pack") + " stopped at step " + std::to_string(step));
      TempDir dir;
      std::string p = dir / "crash.dbf";
      makeTable(p, 300);
      runStoppedAt(step, [&] {
        OpenOptions ex;
        ex.mode = OpenMode::Exclusive;
        auto t = Table::open(p, ex);
        if (zap) t->zap();
        else t->pack();
      });
      expectWhole(p, zap ? std::set<uint32_t>{300, 0} : std::set<uint32_t>{300, 200});
      if (HasFatalFailure()) return;
      EXPECT_FALSE(std::filesystem::exists(swapJournalPath(p))) << "the open carried out the journal";
    }
  }
}

// A rewrite of the index killed before its rename leaves the new file aside, named after the index
// and the writer's process id. An exclusive open of that table, and its reindex, remove such files;
// names of other tables or other patterns stay, and a shared open removes nothing.
TEST(DbfCrash, ExclusiveOpenAndReindexRemoveIndexFilesAKilledRewriteLeft) {
  TempDir dir;
  const std::string p = dir / "partners.dbf";
  makeTable(p, 50);
  const std::vector<std::string> stale = {"partners.cdx.~14495", "partners.cdx.~1"};
  const std::vector<std::string> kept = {"partners.cdx.~new",   "partners.cdx.~swap", "partners.cdx.~",
                                         "partners.cdx.~14a95", "partners.cdx~14495", "partners.dbf.~14495",
                                         "partners.fpt.~14495", "goods.cdx.~14495",   "mypartners.cdx.~14495"};
  auto plant = [&] {
    for (const auto& list : {stale, kept})
      for (const std::string& name : list) writeFile(dir / name, {'x'});
  };
  auto expectPresent = [&](const std::vector<std::string>& names, bool present, const char* when) {
    for (const std::string& name : names) EXPECT_EQ(std::filesystem::exists(dir / name), present) << name << " " << when;
  };
  plant();
  {
    auto t = Table::open(p);
    t->reindex();
  }
  expectPresent(stale, true, "after a shared open and reindex");
  OpenOptions ex;
  ex.mode = OpenMode::Exclusive;
  {
    auto t = Table::open(p, ex);
    expectPresent(stale, false, "after an exclusive open");
    plant();
    t->reindex();
    expectPresent(stale, false, "after an exclusive reindex");
  }
  expectPresent(kept, true, "at the end");
  expectWhole(p, {50});
}

// A writer killed while inserting: every insert it reported done is there, no blank record is
// left live, and each tag holds what a rebuild holds for every record but the one the writer was
// making (written deleted and blank until its values and keys are in place).
TEST(DbfCrash, WriterKilledDuringInsertsLeavesNoHalfMadeRows) {
  TempDir dir;
  std::string p = dir / "ins.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
    t->createTag("", tag("NAME", "NAME"));
  }
  std::map<uint32_t, std::string> acknowledged;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      try {
        auto t = Table::open(p);
        for (int i = 0;; ++i) {
          std::string name = "W" + std::to_string(round) + "-" + std::to_string(i);
          t->appendBlank();
          t->setString(0, name);
          t->putMemo(1, noteFor(name));
          t->unlockRecord(0);
          uint32_t rec = t->recNo();
          if (::write(fds[1], &rec, sizeof rec) != sizeof rec) ::_exit(3);
        }
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(fds[1]);
    const int wanted = 40 + round * 57;
    int got = 0;
    uint32_t rec = 0;
    std::vector<uint32_t> recs;
    while (got < wanted && ::read(fds[0], &rec, sizeof rec) == sizeof rec) {
      recs.push_back(rec);
      ++got;
    }
    ::kill(pid, SIGKILL);
    while (::read(fds[0], &rec, sizeof rec) == sizeof rec) recs.push_back(rec);  // sent before the kill
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own";
    ASSERT_EQ(got, wanted);
    for (size_t i = 0; i < recs.size(); ++i) acknowledged[recs[i]] = "W" + std::to_string(round) + "-" + std::to_string(i);

    auto t = Table::open(p);
    uint32_t n = t->recCount();
    std::set<uint32_t> unfinished;
    std::vector<std::pair<std::string, uint32_t>> rebuilt;
    for (uint32_t r = 1; r <= n; ++r) {
      t->goTo(r);
      if (t->getTrim(0).empty()) {
        EXPECT_TRUE(t->deleted()) << "blank live record " << r;
        unfinished.insert(r);
        continue;
      }
      EXPECT_EQ(t->getMemo(1), noteFor(t->getTrim(0))) << "record " << r;
      rebuilt.emplace_back(t->getString(0), r);
    }
    EXPECT_LE(unfinished.size(), static_cast<size_t>(round + 1));
    for (auto& [r, name] : acknowledged) {
      ASSERT_LE(r, n) << "acknowledged record " << r << " lost";
      t->goTo(r);
      EXPECT_EQ(t->getTrim(0), name);
      EXPECT_FALSE(t->deleted());
    }
    std::sort(rebuilt.begin(), rebuilt.end());
    t->setOrder(1);
    std::vector<std::pair<std::string, uint32_t>> walked;
    for (t->goTop(); !t->eof(); t->skip())
      if (!unfinished.count(t->recNo())) walked.emplace_back(t->getString(0), t->recNo());
    EXPECT_EQ(walked, rebuilt);
  }
}

// Writers killed while inserting, round after round, then an exclusive open: every tag holds
// every record the table has (the ones a writer was making included, written deleted and blank),
// each exactly once and with the key its record gives, and nothing a writer reported done is
// lost. Some rounds the writer dies right after an append has raised the count, so such a
// record is sure to be there; in the others it is killed at a moment it does not choose.
TEST(DbfCrash, TagsHoldEveryRecordAfterWritersAreKilled) {
  TempDir dir;
  std::string p = dir / "kill.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 10, 0}, {"QTY", 'N', 8, 0}});
    for (int i = 0; i < 600; ++i) {
      t->appendBlank();
      t->setString(0, "p" + std::to_string(i));
      t->setNumber(1, i % 10);
    }
    t->createTag("", tag("NAME", "NAME"));
    t->createTag("", tag("UP", "UPPER(NAME)"));
    t->createTag("", tag("BIG", "NAME", "QTY > 5"));
  }
  auto expectTagsWhole = [&](Table& t) {
    const uint32_t n = t.recCount();
    std::vector<std::pair<std::string, uint32_t>> all, upper, big;
    for (uint32_t r = 1; r <= n; ++r) {
      t.goTo(r);
      std::string key = t.getString(0);
      all.emplace_back(key, r);
      std::string up = key;
      for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      upper.emplace_back(up, r);
      if (t.getNumber(1) > 5) big.emplace_back(key, r);
    }
    for (auto* v : {&all, &upper, &big}) std::sort(v->begin(), v->end());
    for (auto [tagName, want] : {std::pair{"NAME", all}, std::pair{"UP", upper}, std::pair{"BIG", big}}) {
      t.setOrder(t.orderByTag(tagName));
      std::vector<std::pair<std::string, uint32_t>> got;
      for (t.goTop(); !t.eof(); t.skip()) got.emplace_back(t.currentKey(), t.recNo());
      EXPECT_EQ(got, want) << "tag " << tagName;
    }
  };
  std::map<uint32_t, std::string> acknowledged;
  size_t placeholders = 0;
  const int kAcks[] = {25, 180, 7, 320, 60, 1, 140, 33, 250, 90, 12, 400};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const bool dieInTheGap = round % 2 == 1;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      try {
        auto t = Table::open(p);
        for (int i = 0;; ++i) {
          std::string name = "k" + std::to_string(round) + "-" + std::to_string(i);
          t->appendBlank();
          if (dieInTheGap && i == kAcks[round]) ::raise(SIGKILL);  // the count is up, the keys are not in
          t->setString(0, name);
          t->setNumber(1, i % 10);
          t->unlockRecord(0);
          uint32_t rec = t->recNo();
          if (::write(fds[1], &rec, sizeof rec) != sizeof rec) ::_exit(3);
        }
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(fds[1]);
    std::vector<uint32_t> recs;
    uint32_t rec = 0;
    while ((dieInTheGap || static_cast<int>(recs.size()) < kAcks[round]) && ::read(fds[0], &rec, sizeof rec) == sizeof rec)
      recs.push_back(rec);
    ::kill(pid, SIGKILL);
    while (::read(fds[0], &rec, sizeof rec) == sizeof rec) recs.push_back(rec);  // sent before the kill
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own";
    for (size_t i = 0; i < recs.size(); ++i) acknowledged[recs[i]] = "k" + std::to_string(round) + "-" + std::to_string(i);

    OpenOptions ex;
    ex.mode = OpenMode::Exclusive;
    auto t = Table::open(p, ex);
    const uint32_t n = t->recCount();
    for (auto& [r, name] : acknowledged) {
      ASSERT_LE(r, n) << "acknowledged record " << r << " lost";
      t->goTo(r);
      EXPECT_EQ(t->getTrim(0), name);
      EXPECT_FALSE(t->deleted());
    }
    placeholders = 0;
    for (uint32_t r = 1; r <= n; ++r) {
      t->goTo(r);
      if (t->getTrim(0).empty()) {
        EXPECT_TRUE(t->deleted()) << "blank live record " << r;
        ++placeholders;
      }
    }
    expectTagsWhole(*t);
    t->close();
    auto shared = Table::open(p);  // what the exclusive open repaired was saved
    expectTagsWhole(*shared);
    if (HasFailure()) return;
  }
  EXPECT_GE(placeholders, 6u) << "the writers that died in the gap left their records";
}

// A shared writer killed after writing a record and before saving its keys. With the undo file the
// next open puts the record back as it was; without it (another program's writer) it finds the
// index marked as being saved and rebuilds it. Either way every record is found by its own key.
TEST(DbfCrash, WriterKilledBetweenARecordAndItsKeysLeavesNoStrayKey) {
  for (auto [append, undo] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(append ? "append" : "update") + (undo ? ", undo file" : ""));
    TempDir dir;
    std::string p = dir / "keys.dbf";
    {
      auto t = Table::create(p, {{"NAME", 'C', 10, 0}});
      for (int i = 0; i < 50; ++i) {
        t->appendBlank();
        t->setString(0, "n" + std::to_string(i));
      }
      t->createTag("", tag("NAME", "NAME"));
    }
    const bool killed = killedDuring([&] {
      OpenOptions o;
      o.undoFile = undo;
      auto t = Table::open(p, o);
      keysPendingHook = [] { ::raise(SIGKILL); };
      if (append) {
        t->appendBlank();
      } else {
        t->goTo(7);
        if (!t->lockRecord(7)) return;
      }
      t->setString(0, "moved");
      t->unlockRecord(0);
    });
    ASSERT_TRUE(killed) << "the writer did not stop between the record and its keys";
    auto t = Table::open(p);
    std::vector<std::pair<std::string, uint32_t>> want, got;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      // An append put back is its deleted placeholder, whose keys come with its first write.
      if (!(undo && append && r == 51)) want.emplace_back(t->getString(0), r);
    }
    std::sort(want.begin(), want.end());
    t->setOrder(t->orderByTag("NAME"));
    for (t->goTop(); !t->eof(); t->skip()) got.emplace_back(t->getString(0), t->recNo());
    EXPECT_EQ(got, want);
    EXPECT_EQ(t->seekText("moved", false), !undo);
    if (!undo) {
      EXPECT_EQ(t->recNo(), append ? 51u : 7u);
    }
    t->goTo(append ? 51 : 7);
    EXPECT_EQ(t->getTrim(0), undo ? (append ? "" : "n6") : "moved");
    if (undo && append) {
      EXPECT_TRUE(t->deleted());
    }
  }
}

// A row write of a shared open killed at each of its stages: after its new memo, after its record,
// after some of its index pages; at the usual commit level (index pages put back) and at the full
// one (the index rebuilt from the records put back). The next open finds the record, its memo and
// every key as they were before the write began.
TEST(DbfCrash, RowWriteKilledAtAnyStageIsPutBackByTheNextOpen) {
  enum Stage { AfterMemo, AfterRecord, AfterOneNode, AfterTwoNodes };
  for (auto [stage, full] : {std::pair{AfterMemo, false}, {AfterRecord, false}, {AfterOneNode, false},
                             {AfterTwoNodes, false}, {AfterRecord, true}, {AfterTwoNodes, true}}) {
    SCOPED_TRACE("stage " + std::to_string(stage) + (full ? ", full commit level" : ""));
    TempDir dir;
    std::string p = dir / "rows.dbf";
    makeTable(p, 300);
    const bool killed = killedDuring([&, stage = stage, full = full] {
      OpenOptions o;
      o.flushToDisk = full;
      auto t = Table::open(p, o);
      static int nodesLeft;
      nodesLeft = stage == AfterOneNode ? 1 : 2;
      if (stage == AfterRecord) keysPendingHook = [] { ::raise(SIGKILL); };
      if (stage == AfterOneNode || stage == AfterTwoNodes)
        nodeWrittenHook = [] {
          if (--nodesLeft == 0) ::raise(SIGKILL);
        };
      t->goTo(3);
      if (!t->lockRecord(3)) return;
      // A new name moves its key far along the tag; the shorter memo would fit its old blocks.
      t->setString(0, "A0");
      t->putMemo(1, "m");
      if (stage == AfterMemo) ::raise(SIGKILL);
      t->unlockRecord(0);
    });
    ASSERT_TRUE(killed) << "the writer did not stop where it should";
    expectWhole(p, {300});
    auto t = Table::open(p);
    t->goTo(3);
    EXPECT_EQ(t->getTrim(0), "R74");
    for (const char* tagName : {"NAME", "LIVE"}) {
      t->setOrder(t->orderByTag(tagName));
      EXPECT_FALSE(t->seekText("A0", false)) << tagName;
      EXPECT_TRUE(t->seekText("R74", false)) << tagName;
      EXPECT_EQ(t->recNo(), 3u) << tagName;
    }
  }
}

// A row write that fails half-way (an index page refused: a full disk) is put back at once, and one
// whose undo file cannot be written (here the name is taken by a folder) writes nothing: either way
// the caller hears the engine's error and the table holds the row as it was.
TEST(DbfCrash, RowWriteThatFailsIsPutBackAtOnce) {
  for (bool undoRefused : {false, true}) {
    SCOPED_TRACE(undoRefused ? "undo file refused" : "index page refused");
    TempDir dir;
    std::string p = dir / "fail.dbf";
    makeTable(p, 300);
    if (undoRefused) {
      ASSERT_EQ(::mkdir(undoPath(p).c_str(), 0755), 0);
    }
    auto t = Table::open(p);
    t->goTo(3);
    ASSERT_TRUE(t->lockRecord(3));
    t->setString(0, "A0");
    if (!undoRefused) nodeWrittenHook = [] { throw Error(ErrorKind::DiskFull, "fail.cdx", "no space left on device"); };
    EXPECT_THROW(t->commit(), Error);
    nodeWrittenHook = nullptr;
    expectWhole(p, {300});
    auto other = Table::open(p);
    other->goTo(3);
    EXPECT_EQ(other->getTrim(0), "R74");
    other->setOrder(other->orderByTag("NAME"));
    EXPECT_FALSE(other->seekText("A0", false));
    EXPECT_TRUE(other->seekText("R74", false));
  }
}

// Writers of different rows of one table, in one process and in several, only take turns for the
// length of one write: a row another user holds locked and half-edited (its new memo written, the
// record not yet) keeps no one waiting, and no write is lost.
TEST(DbfCrash, WritersOfDifferentRowsTakeTurnsOnlyForOneWrite) {
  TempDir dir;
  std::string p = dir / "turns.dbf";
  makeTable(p, 300);
  auto holder = Table::open(p);
  holder->goTo(1);
  ASSERT_TRUE(holder->lockRecord(1));
  holder->setString(0, "HELD");
  holder->putMemo(1, noteFor("HELD"));
  constexpr int kWriters = 4, kRounds = 25;
  auto write = [&](int who) {
    OpenOptions o;
    o.indexLockTimeoutMs = 5000;  // far longer than any one write, far shorter than the held edit
    auto t = Table::open(p, o);
    for (int round = 0; round < kRounds; ++round) {
      const uint32_t r = static_cast<uint32_t>(10 + who * 3 + round % 3);
      t->goTo(r);
      if (!t->lockRecord(r)) throw std::runtime_error("record lock refused");
      std::string name = "W" + std::to_string(who) + "_" + std::to_string(round);
      t->setString(0, name);
      t->putMemo(1, noteFor(name));
      t->unlockRecord(0);
    }
  };
  pid_t child = forkWorker([&] { write(kWriters); }, 60);
  std::vector<std::thread> threads;
  std::vector<std::string> failures(kWriters);
  for (int who = 0; who < kWriters; ++who)
    threads.emplace_back([&, who] {
      try {
        write(who);
      } catch (const std::exception& e) {
        failures[static_cast<size_t>(who)] = e.what();
      }
    });
  for (auto& th : threads) th.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(exitedWell(status));
  for (auto& f : failures) EXPECT_EQ(f, "");
  holder->unlockRecord(0);
  holder.reset();
  expectWhole(p, {300});
  auto t = Table::open(p);
  for (int who = 0; who <= kWriters; ++who)
    for (int last = kRounds - 3; last < kRounds; ++last) {
      t->goTo(static_cast<uint32_t>(10 + who * 3 + last % 3));
      EXPECT_EQ(t->getTrim(0), "W" + std::to_string(who) + "_" + std::to_string(last));
    }
  t->goTo(1);
  EXPECT_EQ(t->getTrim(0), "HELD");
}

// A table made anew under the name of one whose writer was killed mid-write is not touched by the
// bytes that writer left for its own table.
TEST(DbfCrash, ATableMadeAnewIgnoresTheUndoFileOfTheOldOne) {
  TempDir dir;
  std::string p = dir / "again.dbf";
  makeTable(p, 300);
  ASSERT_TRUE(killedDuring([&] {
    auto t = Table::open(p);
    keysPendingHook = [] { ::raise(SIGKILL); };
    t->goTo(3);
    if (!t->lockRecord(3)) return;
    t->setString(0, "A0");
    t->unlockRecord(0);
  }));
  struct stat st {};
  ASSERT_EQ(::stat(undoPath(p).c_str(), &st), 0) << "the killed writer left its undo file";
  makeTable(p, 20);
  EXPECT_NE(::stat(undoPath(p).c_str(), &st), 0);
  expectWhole(p, {20});
}
