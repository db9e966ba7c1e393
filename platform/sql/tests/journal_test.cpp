// The transaction journal: rollback leaves the tables byte for byte as they were, commit keeps the
// changes, and nobody else changes a held table meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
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

// Every file of the folder with its bytes. An index's change number only counts up (a rollback
// gives the restored index a newer one, so that open readers read it again): it is left out.
std::map<std::string, std::string> folderBytes(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string bytes = *base::readFile(e.path().string());
    if (e.path().extension() == ".cdx" && bytes.size() >= 12) bytes.replace(8, 4, 4, '\0');
    out[e.path().filename().string()] = bytes;
  }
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

// A folder for a writer that dies: goods (table, memo, index) copied from `from`, stock with one row,
// and tally and mark with one number each.
void fillWriterFolder(const TempDir& from, const TempDir& folder) {
  for (const char* name : {"goods.dbf", "goods.fpt", "goods.cdx"}) std::filesystem::copy(from / name, folder / name);
  makeTable(folder / "stock.dbf", {fd("CODE", 'C', 8), fd("QTY", 'N', 6)}, {{"K1", "5"}}, {"CODE"});
  for (const char* name : {"tally.dbf", "mark.dbf"}) makeTable(folder / name, {fd("N", 'N', 6)}, {{"1"}}, {});
}

// A child process that opens `folder`, begins a transaction, runs `write` in it and then kills
// itself, unless `write` ended it or the caller kills it first; its id.
pid_t writerThatDies(const TempDir& folder, const std::function<void(Journal&, const Database&)>& write) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  try {
    auto session = Database::open(folder.path);
    Journal j;
    JournalScope scope(&j);
    j.begin();
    write(j, *session);
    ::raise(SIGKILL);
  } catch (...) {
  }
  ::_exit(1);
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

// Another user keeps the table open across the rollback (a desktop, another session): it reads the
// restored rows, memos and keys, and what it writes afterwards is in the table's file. The keys of
// an index of many pages too, whose nodes the rollback gives back older than those it has read.
TEST_F(JournalTest, AnOpenHandleReadsTheRestoredTableAndWritesOnIntoIt) {
  std::vector<test::Row> many;
  for (int i = 0; i < 2000; ++i) many.push_back({"K" + std::to_string(10000 + i)});
  makeTable(dir / "stock.dbf", {fd("CODE", 'C', 8)}, many, {"CODE"});
  auto stock = dbf::Table::open(dir / "stock.dbf");
  stock->setOrder(stock->orderByTag("CODE"));
  auto other = dbf::Table::open(dir / "goods.dbf");
  other->setOrder(other->orderByTag("CODE"));
  Journal j;
  {
    JournalScope scope(&j);
    j.begin();
    changeEverything();
    execute(*db, "update stock set code = 'X' + code where code = 'K10100' or code = 'K11500'");
  }
  for (const char* code : {"XK10100", "XK11500"}) EXPECT_TRUE(stock->seekText(code, false, true)) << code;
  // It has read the changed index and memo before the rollback.
  ASSERT_TRUE(other->seekText("D4", false));
  ASSERT_TRUE(other->seekText("B2", false));
  ASSERT_TRUE(other->deleted());
  other->goTo(1);
  ASSERT_EQ(other->getMemo(2), "changed");
  j.rollback();
  for (const auto& [name, bytes] : folderBytes(dir.path)) EXPECT_EQ(name.find(".is_tmp"), std::string::npos) << name;

  std::vector<std::string> seen;
  other->setOrder(0);
  for (other->goTop(); !other->eof(); other->skip()) seen.push_back(other->getTrim(0) + (other->deleted() ? "*" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "B2", "C3"}));
  other->setOrder(other->orderByTag("CODE"));
  EXPECT_FALSE(other->seekText("D4", false));
  ASSERT_TRUE(other->seekText("B2", false));
  EXPECT_FALSE(other->deleted());
  ASSERT_TRUE(other->seekText("A1", false));
  EXPECT_EQ(other->getNumber(1), 10);
  EXPECT_EQ(other->getMemo(2), "first note");
  for (const char* code : {"XK10100", "XK11500"}) EXPECT_FALSE(stock->seekText(code, false, true)) << code;
  for (const char* code : {"K10100", "K11500"}) EXPECT_TRUE(stock->seekText(code, false, true)) << code;

  other->appendBlank();
  other->setString(0, "E5");
  other->setNumber(1, 5);
  other->putMemo(2, "written after the rollback");
  other->commit();
  other->unlockRecord(0);
  EXPECT_EQ(test::rowsText(query(*db, "select code, price, note from goods order by code")),
            (std::vector<std::string>{"A1|10.00|first note", "B2|20.50|", "C3|7.00|third",
                                      "E5|5.00|written after the rollback"}));
  auto fresh = dbf::Table::open(dir / "goods.dbf");
  fresh->setOrder(fresh->orderByTag("CODE"));
  ASSERT_TRUE(fresh->seekText("E5", false));
  EXPECT_EQ(fresh->recNo(), 4u);
}

// Another process keeps the table open while a transaction appends records and rolls them back:
// its handle has counted them and stands on one of them. Afterwards the file's count holds: the
// handle lands at the end (as after a deletion), reads nothing that is gone (whole pages of the
// mapping lie past the shorter file), finds no key of them, and what it appends itself is kept.
TEST_F(JournalTest, AHandleInAnotherProcessFollowsARollbackThatRemovedRecords) {
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  auto say = [](int fd) { return ::write(fd, "x", 1) == 1; };
  auto hear = [](int fd) {
    char c;
    return ::read(fd, &c, 1) == 1;
  };
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 1;
    try {
      auto session = Database::open(dir.path);
      Journal j;
      JournalScope scope(&j);
      if (hear(toChild[0])) {
        j.begin();
        for (int i = 0; i < 400; ++i)
          execute(*session, "insert into goods (code, price) values ('Z" + std::to_string(1000 + i) + "', 1)");
        if (say(toParent[1]) && hear(toChild[0])) {
          j.rollback();
          code = say(toParent[1]) ? 0 : 1;
        }
      }
    } catch (...) {
    }
    ::_exit(code);
  }
  // A failed assertion below must not leave the child waiting for its turn.
  struct Child {
    pid_t pid;
    std::vector<int> fds;
    ~Child() {
      for (int fd : fds) ::close(fd);
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } child{pid, {toChild[0], toChild[1], toParent[0], toParent[1]}};
  // One handle for each way of moving, each standing on an appended record when the rollback comes.
  struct Move {
    const char* name;
    bool ordered;
    std::function<void(dbf::Table&)> move;
    uint32_t recno;  // 0: the end of the table
  };
  const Move moves[] = {
      {"counts", false, [](dbf::Table& t) { EXPECT_EQ(t.recCount(), 3u); }, 0},
      {"counts, then skips back", true,
       [](dbf::Table& t) {
         EXPECT_EQ(t.recCount(), 3u);
         t.skip(-1);
       },
       3},
      {"skips on", false, [](dbf::Table& t) { t.skip(1); }, 0},
      {"skips back", false, [](dbf::Table& t) { t.skip(-1); }, 3},
      {"skips back in key order", true, [](dbf::Table& t) { t.skip(-1); }, 3},
      {"rereads the record", false, [](dbf::Table& t) { t.skip(0); }, 0},
      {"goes to a removed record", false, [](dbf::Table& t) { t.goTo(350); }, 0},
      {"goes to a kept record", false, [](dbf::Table& t) { t.goTo(2); }, 2},
      {"seeks a removed key", true, [](dbf::Table& t) { EXPECT_FALSE(t.seekText("Z1200", false)); }, 0},
      {"seeks softly past the kept keys", true, [](dbf::Table& t) { EXPECT_FALSE(t.seekText("Z", true)); }, 0},
      {"goes to the bottom", false, [](dbf::Table& t) { t.goBottom(); }, 3},
      {"goes to the bottom in key order and on past it", true,
       [](dbf::Table& t) {
         t.goBottom();
         t.skip(1);
         EXPECT_TRUE(t.eof());
         t.skip(-1);
       },
       3},
      {"drops a change of a removed record, and says so", false,
       [](dbf::Table& t) {
         t.setString(0, "LOST");
         EXPECT_THROW(t.commit(), dbf::Error);
       },
       0},
      {"counts the visible records", true,
       [](dbf::Table& t) {
         t.setFilter("PRICE > 0");
         EXPECT_EQ(t.count(), 3u);
       },
       0},
  };
  std::vector<std::unique_ptr<dbf::Table>> handles;
  for (const auto& m : moves) {
    handles.push_back(dbf::Table::open(dir / "goods.dbf"));
    if (m.ordered) handles.back()->setOrder(handles.back()->orderByTag("CODE"));
  }
  ASSERT_TRUE(say(toChild[1]) && hear(toParent[0]));
  for (auto& t : handles) {
    ASSERT_EQ(t->recCount(), 403u);
    t->goTo(303);
    ASSERT_EQ(t->getTrim(0), "Z1299");
    if (t->order() > 0) {
      ASSERT_TRUE(t->seekText("Z1299", false));  // the keys of the new records are read
    }
  }
  ASSERT_TRUE(say(toChild[1]) && hear(toParent[0]));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  child.pid = 0;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (size_t i = 0; i < std::size(moves); ++i) {
    SCOPED_TRACE(moves[i].name);
    dbf::Table& t = *handles[i];
    moves[i].move(t);
    EXPECT_EQ(t.recCount(), 3u);
    if (moves[i].recno == 0) {
      EXPECT_TRUE(t.eof());
    } else {
      ASSERT_FALSE(t.eof());
      EXPECT_EQ(t.recNo(), moves[i].recno);
      EXPECT_EQ(t.getTrim(0), (std::vector<std::string>{"A1", "B2", "C3"}[moves[i].recno - 1]));
    }
  }
  // One of them appends: the record is the fourth, with its key, for anybody who opens the table.
  dbf::Table& writer = *handles[1];
  writer.appendBlank();
  writer.setString(0, "E5");
  writer.setNumber(1, 5);
  writer.commit();
  writer.unlockRecord(0);
  EXPECT_EQ(writer.recNo(), 4u);
  auto third = dbf::Table::open(dir / "goods.dbf");
  EXPECT_EQ(third->recCount(), 4u);
  third->setOrder(third->orderByTag("CODE"));
  ASSERT_TRUE(third->seekText("E5", false, true));
  EXPECT_EQ(third->recNo(), 4u);
  EXPECT_FALSE(third->seekText("Z", true));
  // Nothing was written past the end of the table.
  EXPECT_EQ(std::filesystem::file_size(dir / "goods.dbf"), uint64_t(third->headerSize()) + 4 * third->recordSize() + 1);
  EXPECT_EQ(test::rowsText(query(*db, "select code, price from goods order by code")),
            (std::vector<std::string>{"A1|10.00", "B2|20.50", "C3|7.00", "E5|5.00"}));
}

// A table another user keeps locked is not written over: the rollback names it and keeps its
// copies; the users read the messages in Russian.
TEST_F(JournalTest, TheUsersReadWhyInRussian) {
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const SqlError& e) {
      return std::to_string(int(e.code())) + " " + e.what();
    }
    return std::string("no error");
  };
  auto ru = [](const char* utf8) { return base::utf8ToCp1251(utf8); };
  Journal j;
  JournalScope scope(&j);
  j.begin();
  execute(*db, "update goods set price = 1 where code = 'A1'");
  std::string held, open, locked, rolledBack;
  std::thread([&] { held = message([&] { execute(*db, "delete from goods"); }); }).join();
  open = message([&] { j.begin(); });
  {
    Journal other;
    JournalScope inner(&other);
    other.begin();
    makeTable(dir / "more.dbf", {fd("A", 'C', 4)}, {{"x"}});
    auto user = dbf::Table::open(dir / "more.dbf");
    ASSERT_TRUE(user->lockRecord(1));
    locked = message([&] { execute(*db, "delete from more"); });
    user->unlockRecord(0);
    execute(*db, "delete from more");
    ASSERT_TRUE(user->lockRecord(1));
    rolledBack = message([&] { other.rollback(50); });
    EXPECT_FALSE(other.active());
    bool copiesKept = false;
    for (const auto& [name, bytes] : folderBytes(dir.path)) copiesKept = copiesKept || name.find(".is_tmp") != std::string::npos;
    EXPECT_TRUE(copiesKept);
  }
  const struct {
    const std::string& got;
    std::string expected;
  } cases[] = {
      {held, "11 " + ru("Таблица goods.dbf занята транзакцией другого сеанса")},
      {open, std::to_string(int(ErrorCode::Unsupported)) + " " + ru("Транзакция уже открыта")},
      {locked, "11 " + ru("Таблица more.dbf заблокирована другим пользователем")},
      {rolledBack, std::to_string(int(ErrorCode::Io)) + " " +
                       ru("Не удалось откатить транзакцию для таблиц: more.dbf (заблокирована другим пользователем)")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  j.rollback();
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

// A desktop killed in the middle of a save leaves its copies; the next journal to copy a table of
// that folder removes them, but not the copies a live journal (another desktop) still keeps.
TEST_F(JournalTest, CopiesAKilledProcessLeftGoAtTheNextJournalOfTheFolder) {
  makeTable(dir / "stock.dbf", {fd("CODE", 'C', 8)}, {{"K1"}}, {"CODE"});
  auto copies = [&] {
    std::set<std::string> out;
    for (const auto& [name, bytes] : folderBytes(dir.path))
      if (name.ends_with(".is_tmp")) out.insert(name);
    return out;
  };
  int toParent[2];
  ASSERT_EQ(::pipe(toParent), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      auto session = Database::open(dir.path);
      Journal j;
      JournalScope scope(&j);
      j.begin();
      execute(*session, "update goods set price = 99 where code = 'A1'");
      if (::write(toParent[1], "x", 1) == 1) ::raise(SIGKILL);
    } catch (...) {
    }
    ::_exit(1);
  }
  char c;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::set<std::string> left = copies();
  ASSERT_EQ(left.size(), 3u) << "the table, its memo and its index";

  auto begun = [&](Journal& j, const char* sql) {
    JournalScope scope(&j);
    j.begin();
    execute(*db, sql);
  };
  Journal live;
  begun(live, "update stock set code = 'K2'");
  std::set<std::string> held = copies();
  for (const auto& name : left) held.erase(name);
  ASSERT_EQ(held.size(), 2u) << "the live journal's copies of stock.dbf and its index";

  Journal next;
  begun(next, "update goods set price = 1 where code = 'B2'");
  std::set<std::string> now = copies();
  for (const auto& name : left) EXPECT_EQ(now.count(name), 0u) << name;
  for (const auto& name : held) EXPECT_EQ(now.count(name), 1u) << name;
  next.rollback();
  live.rollback();
  EXPECT_EQ(copies(), std::set<std::string>{});
  EXPECT_EQ(test::rowsText(query(*db, "select code from stock")), std::vector<std::string>{"K1"});

  // A result table changed in a transaction: the other sessions' result tables beside it stay.
  const std::string mine = "{11111111-2222-4333-8444-555555555555}.is_tmp";
  const std::string theirs = "{66666666-7777-4888-8999-AAAAAAAAAAAA}.is_tmp";
  for (const std::string& name : {mine, theirs}) makeTable(dir / name, {fd("CODE", 'C', 8)}, {{"R1"}}, {});
  Journal temp;
  temp.begin();
  temp.beforeWrite(dir / mine);
  EXPECT_TRUE(base::fileExists(dir / theirs));
  temp.rollback();
}

// A writer killed at each point of its transaction: whoever journals next in the folder finds the
// tables holding the whole transaction or none of it, and another session's live transaction stays.
TEST_F(JournalTest, AKilledTransactionIsWholeOrNoneForTheNextJournal) {
  const char* statements[] = {
      "insert into goods (code, price, note) values ('D4', 1, 'a memo that grows the memo file')",
      "update goods set price = 99, note = 'changed' where code = 'A1'",
      "delete from goods where code = 'B2'",
      "update stock set qty = qty - 2",
  };
  enum class Kill { AfterFirst, BeforeCommit, InCommit, AfterCommit };
  const struct {
    const char* name;
    Kill at;
    bool kept;
  } cases[] = {
      {"after the first statement", Kill::AfterFirst, false},
      {"after the last statement", Kill::BeforeCommit, false},
      // The commit's first step is done (its list of copies is gone), the copies are not.
      {"in the middle of the commit", Kill::InCommit, true},
      {"after the commit", Kill::AfterCommit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    fillWriterFolder(dir, folder);
    const auto before = folderBytes(folder.path);
    pid_t pid = writerThatDies(folder, [&](Journal& j, const Database& session) {
      for (const char* sql : statements) {
        execute(session, sql);
        if (c.at == Kill::AfterFirst) ::raise(SIGKILL);
      }
      if (c.at == Kill::InCommit)
        for (const auto& [name, bytes] : folderBytes(folder.path))
          if (name.ends_with(".is_jrn")) std::filesystem::remove(folder / name);
      if (c.at == Kill::AfterCommit) j.commit();
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto session = Database::open(folder.path);
    auto other = Database::open(folder.path);
    auto begun = [](Journal& j, const Database& on, const char* sql) {
      JournalScope scope(&j);
      j.begin();
      execute(on, sql);
    };
    Journal live, next;
    begun(live, *other, "update tally set n = 2");
    begun(next, *session, "update mark set n = 2");
    EXPECT_EQ(test::rowsText(query(*session, "select n from tally")), std::vector<std::string>{"2"}) << "the live change";
    next.rollback();
    live.rollback();
    if (c.kept) {
      EXPECT_EQ(test::rowsText(query(*session, "select code, price, note from goods order by code")),
                (std::vector<std::string>{"A1|99.00|changed", "C3|7.00|third", "D4|1.00|a memo that grows the memo file"}));
      EXPECT_EQ(test::rowsText(query(*session, "select qty from stock")), std::vector<std::string>{"3"});
      for (const auto& [name, bytes] : folderBytes(folder.path))
        EXPECT_FALSE(name.ends_with(".is_tmp") || name.ends_with(".is_jrn")) << name;
    } else {
      EXPECT_EQ(changedFiles(before, folderBytes(folder.path)), "");
    }
  }
}

// A writer killed at each point of its transaction, also in the middle of a stored procedure's run
// in it: whoever opens the folder next reads the tables holding the whole transaction or none of it,
// before any transaction of its own, and what it then writes outside a transaction stays. A
// transaction another live process holds in the folder stays as it is. The run's undo file holds
// bytes from inside the transaction: a journal that puts the transaction back undoes the run first,
// so that the procedure's next run brings none of it back.
TEST_F(JournalTest, AKilledTransactionIsWholeOrNoneForWhoeverOpensTheFolder) {
  const char* statements[] = {
      "update goods set price = 99, note = 'changed' where code = 'A1'",
      "insert into goods (code, price, note) values ('D4', 1, 'a memo that grows the memo file')",
      "delete from goods where code = 'B2'",
      "update stock set qty = qty - 2",
  };
  const std::vector<std::string> goodsBefore = {"A1|10.00|first note", "B2|20.50|", "C3|7.00|third"};
  const std::vector<std::string> goodsAfter = {"A1|99.00|changed", "C3|7.00|third", "D4|1.00|a memo that grows the memo file"};
  enum class Kill { AfterFirst, BeforeCommit, InRun, InCommit };
  enum class Next { Opens, Journals };  // the folder opened after the kill, or a journal of a session opened before
  const struct {
    const char* name;
    Kill at;
    Next next;
    bool kept;
  } cases[] = {
      {"after the first statement", Kill::AfterFirst, Next::Opens, false},
      {"after the last statement", Kill::BeforeCommit, Next::Opens, false},
      {"in a procedure's run", Kill::InRun, Next::Opens, false},
      {"in a procedure's run, then a journal", Kill::InRun, Next::Journals, false},
      // The commit's first step is done (its list of copies is gone), the copies are not.
      {"in the middle of the commit", Kill::InCommit, Next::Opens, true},
  };
  auto lower = [](const Database& on, int how) {
    return runProcedure(on, "sp\\lower", {{"NHOW", kDirIn, 1, xbase::Value::integer(how)}});
  };
  auto files = [](const TempDir& folder, std::string_view ext) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder.path))
      if (e.path().filename().string().ends_with(ext)) out.insert(e.path().filename().string());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    fillWriterFolder(dir, folder);
    std::filesystem::create_directory(folder / "procedures");
    // nHow 0 changes nothing; 2 waits to be killed after its changes.
    std::ofstream(folder / "procedures/lower.prg") << "FUNCTION Lower(nHow)\n"
                                                      "  IF nHow == 0\n"
                                                      "    RETURN .T.\n"
                                                      "  ENDIF\n"
                                                      "  SQLEXEC(\"update goods set price = price - 1 where code == 'A1'\")\n"
                                                      "  SQLEXEC(\"update mark set n = 2\")\n"
                                                      "  DO WHILE nHow == 2\n"
                                                      "  ENDDO\n"
                                                      "RETURN .T.\n";
    auto early = Database::open(folder.path);

    // Another desktop's transaction, live all along.
    int toLive[2], fromLive[2];
    ASSERT_EQ(::pipe(toLive), 0);
    ASSERT_EQ(::pipe(fromLive), 0);
    pid_t live = writerThatDies(folder, [&](Journal& j, const Database& session) {
      execute(session, "update tally set n = 2");
      char x;
      if (::write(fromLive[1], "x", 1) == 1 && ::read(toLive[0], &x, 1) == 1) {
        j.rollback();
        ::_exit(0);
      }
    });
    ASSERT_GE(live, 0);
    // A check that fails before the end leaves no writer holding ctest's output.
    struct KillLeft {
      pid_t& pid;
      ~KillLeft() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
      }
    } killLive{live};
    char x;
    ASSERT_EQ(::read(fromLive[0], &x, 1), 1);
    const std::set<std::string> liveLists = files(folder, ".is_jrn"), liveCopies = files(folder, ".is_tmp");
    ASSERT_EQ(liveLists.size(), 1u);

    pid_t pid = writerThatDies(folder, [&](Journal&, const Database& session) {
      for (const char* sql : statements) {
        execute(session, sql);
        if (c.at == Kill::AfterFirst) ::raise(SIGKILL);
      }
      if (c.at == Kill::InRun) lower(session, 2);
      if (c.at == Kill::InCommit)
        for (const auto& name : files(folder, ".is_jrn"))
          if (!liveLists.count(name)) std::filesystem::remove(folder / name);
    });
    ASSERT_GE(pid, 0);
    if (c.at == Kill::InRun) {
      bool reached = false;
      for (int i = 0; i < 1000 && !reached; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reached = test::rowsText(query(*early, "select n from mark")) == std::vector<std::string>{"2"};
      }
      ::kill(pid, SIGKILL);
      ASSERT_TRUE(reached) << "the run did not get to its end";
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_NE(test::rowsText(query(*early, "select code, price, note from goods order by code")), goodsBefore);

    std::shared_ptr<const Database> reader = early;
    if (c.next == Next::Opens) {
      reader = Database::open(folder.path);
    } else {
      Journal next;
      JournalScope scope(&next);
      next.begin();
      execute(*early, "update mark set n = 3");
      next.commit();
      ProcOutcome out = lower(*early, 0);
      ASSERT_EQ(out.error, 0) << out.message;
    }
    EXPECT_EQ(test::rowsText(query(*reader, "select code, price, note from goods order by code")), c.kept ? goodsAfter : goodsBefore);
    EXPECT_EQ(test::rowsText(query(*reader, "select qty from stock")), std::vector<std::string>{c.kept ? "3" : "5"});
    EXPECT_EQ(test::rowsText(query(*reader, "select n from tally")), std::vector<std::string>{"2"}) << "the live change";
    EXPECT_EQ(files(folder, ".is_jrn"), liveLists);
    EXPECT_EQ(files(folder, ".is_tmp"), liveCopies);
    EXPECT_FALSE(base::fileExists(folder / "procedures/lower.undo"));

    // Written outside a transaction after the open: no later journal takes it back.
    execute(*reader, "update stock set qty = 50");
    {
      Journal next;
      JournalScope scope(&next);
      next.begin();
      execute(*reader, "update mark set n = 4");
      next.rollback();
    }
    EXPECT_EQ(test::rowsText(query(*reader, "select qty from stock")), std::vector<std::string>{"50"});

    ASSERT_EQ(::write(toLive[1], "x", 1), 1);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    live = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::rowsText(query(*reader, "select n from tally")), std::vector<std::string>{"1"});
    for (int fdn : {toLive[0], toLive[1], fromLive[0], fromLive[1]}) ::close(fdn);
  }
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

// A stored procedure's run is kept whole or not at all. Its module moves two goods' prices, adds
// one and counts the run in a second table, then, by its argument, ends, fails with a script error
// or waits to be killed. A run killed with SIGKILL is undone by the next run of the procedure and
// by the broker's open of the database alike: the tables hold what they held before it, their
// index finds every record, and the undo file is gone. A record another user keeps locked holds
// back its table alone, until a later try.
// The end of the procedures below: nHow 1 fails with a script error, 2 runs until it is killed.
constexpr const char* kRunEnding =
    "  IF nHow == 1\n"
    "    x := 1 + \"a\"\n"
    "  ENDIF\n"
    "  DO WHILE nHow == 2\n"
    "  ENDDO\n"
    "RETURN .T.\n";

TEST(SqlProcedureRuns, ARunIsKeptWholeOrNotAtAll) {
  const std::vector<std::string> before = {"A1|10.00", "B2|20.50", "C3|7.00"};
  const std::vector<std::string> oneRun = {"A1|9.00", "B2|20.50", "C3|0.00", "N1|99.00"};
  auto prepare = [](TempDir& dir) {
    makeTable(dir / "goods.dbf", {fd("CODE", 'C', 8), fd("PRICE", 'N', 10, 2)}, {{"A1", "10"}, {"B2", "20.5"}, {"C3", "7"}}, {"CODE"});
    makeTable(dir / "runs.dbf", {fd("N", 'N', 5)}, {{"0"}});
    std::filesystem::create_directory(dir / "procedures");
    std::ofstream(dir / "procedures/move.prg") << "FUNCTION Move(nHow)\n"
                                                  "  LOCAL x\n"
                                                  "  SQLEXEC(\"update goods set price = price - 1 where code == 'A1'\")\n"
                                                  "  SQLEXEC(\"insert into goods (code, price) values ('N1', 99)\")\n"
                                                  "  SQLEXEC(\"update goods set price = 0 where code == 'C3'\")\n"
                                                  "  SQLEXEC(\"update runs set n = n + 1\")\n"
                                               << kRunEnding;
  };
  auto rows = [](const Database& db) { return test::rowsText(query(db, "select code, price from goods order by code")); };
  auto runs = [](const Database& db) { return query(db, "select n from runs").rows.at(0).at(0).asInteger(); };
  auto run = [](const Database& db, int how) {
    return runProcedure(db, "sp\\move", {{"NHOW", kDirIn, 1, xbase::Value::integer(how)}});
  };
  // Every live record is found by a seek of its own key.
  auto seekFindsEvery = [](const std::string& path) {
    auto t = dbf::Table::open(path);
    std::vector<std::pair<std::string, uint32_t>> live;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      if (!t->deleted()) live.emplace_back(t->getString(0), r);
    }
    t->setOrder(t->orderByTag("CODE"));
    for (const auto& [code, r] : live) {
      EXPECT_TRUE(t->seekText(code, false)) << code;
      bool same = false;
      for (; !t->eof() && t->getString(0) == code; t->skip()) same = same || t->recNo() == r;
      EXPECT_TRUE(same) << "record " << r << " of " << code;
    }
  };

  for (const char* recovery : {"next run", "broker's open", "a record held elsewhere"}) {
    SCOPED_TRACE(recovery);
    TempDir dir;
    prepare(dir);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto db = Database::open(dir.path);
      run(*db, 2);
      ::_exit(3);
    }
    auto db = Database::open(dir.path);
    std::vector<std::string> seen;
    for (int i = 0; i < 1000 && seen != oneRun; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      seen = rows(*db);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(seen, oneRun) << "the run did not get to its end";
    ASSERT_TRUE(base::fileExists(dir / "procedures/move.undo"));
    if (std::string(recovery) == "next run") {
      ProcOutcome out = run(*db, 0);
      ASSERT_EQ(out.error, 0) << out.message;
      EXPECT_EQ(rows(*db), oneRun);
      EXPECT_EQ(runs(*db), 1);
    } else {
      if (std::string(recovery) == "a record held elsewhere") {
        auto holder = dbf::Table::open(dir / "goods.dbf");
        ASSERT_TRUE(holder->lockRecord(1));
        EXPECT_THROW(rollBackProcedureRuns(dir / "procedures", 50), SqlError);
        EXPECT_EQ(runs(*db), 0) << "the other table is put back";
        ASSERT_TRUE(base::fileExists(dir / "procedures/move.undo"));
      }
      rollBackProcedureRuns(dir / "procedures");
      EXPECT_EQ(rows(*db), before);
      EXPECT_EQ(runs(*db), 0);
    }
    EXPECT_FALSE(base::fileExists(dir / "procedures/move.undo"));
    seekFindsEvery(dir / "goods.dbf");
  }

  // In one process: a script error puts everything back; a run that ends keeps it all.
  TempDir dir;
  prepare(dir);
  auto db = Database::open(dir.path);
  ProcOutcome failed = run(*db, 1);
  EXPECT_NE(failed.error, 0);
  EXPECT_EQ(rows(*db), before);
  ProcOutcome done = run(*db, 0);
  ASSERT_EQ(done.error, 0) << done.message;
  EXPECT_EQ(rows(*db), oneRun);
  EXPECT_EQ(runs(*db), 1);
  EXPECT_FALSE(base::fileExists(dir / "procedures/move.undo"));
  seekFindsEvery(dir / "goods.dbf");
}

// A run that changes memos and then fails, or is killed, leaves every memo as it was: also one
// rewritten shorter, which fits the blocks of the old one, and one changed twice.
TEST(SqlProcedureRuns, MemosReadAsBeforeWhenARunIsUndone) {
  const std::vector<std::string> before = {"A1|the first note, some forty letters long", "B2|second", "C3|"};
  const struct {
    const char* name;
    std::string statements;
  } cases[] = {
      {"shorter", "  SQLEXEC(\"update notes set note = 'short' where code == 'A1'\")\n"},
      {"longer", "  SQLEXEC(\"update notes set note = replicate('L', 300) where code == 'B2'\")\n"},
      {"twice and a new one",
       "  SQLEXEC(\"update notes set note = 'once' where code == 'A1'\")\n"
       "  SQLEXEC(\"update notes set note = 'twice' where code == 'A1'\")\n"
       "  SQLEXEC(\"update notes set note = 'new' where code == 'C3'\")\n"},
  };
  auto rows = [](const Database& db) {
    return test::rowsText(query(db, "select code, note from notes order by code"));
  };
  for (const auto& c : cases) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (killed ? ", killed" : ", failed"));
      TempDir dir;
      makeTable(dir / "notes.dbf", {fd("CODE", 'C', 8), fd("NOTE", 'M', 10)},
                {{"A1", "the first note, some forty letters long"}, {"B2", "second"}, {"C3", ""}}, {"CODE"});
      makeTable(dir / "marks.dbf", {fd("N", 'N', 5)}, {{"0"}});
      std::filesystem::create_directory(dir / "procedures");
      std::ofstream(dir / "procedures/memo.prg") << "FUNCTION Memo(nHow)\n  LOCAL x\n"
                                                 << c.statements << "  SQLEXEC(\"update marks set n = 1\")\n"
                                                 << kRunEnding;
      auto run = [](const Database& db, int how) {
        return runProcedure(db, "sp\\memo", {{"NHOW", kDirIn, 1, xbase::Value::integer(how)}});
      };
      auto db = Database::open(dir.path);
      ASSERT_EQ(rows(*db), before);
      if (!killed) {
        EXPECT_NE(run(*db, 1).error, 0);
      } else {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          run(*Database::open(dir.path), 2);
          ::_exit(3);
        }
        bool reached = false;
        for (int i = 0; i < 1000 && !reached; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          reached = query(*db, "select n from marks").rows.at(0).at(0).asInteger() == 1;
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ASSERT_TRUE(reached) << "the run did not get to its end";
        EXPECT_NE(rows(*db), before);
        rollBackProcedureRuns(dir / "procedures");
      }
      EXPECT_EQ(rows(*db), before);
    }
  }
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
  // So does the message that names a module the folder lacks.
  ProcOutcome missing = runModuleProcedure(*db, folder + "/none.prg", "X", {});
  EXPECT_EQ(missing.error, 0x33);
  EXPECT_EQ(missing.message, base::utf8ToCp1251("Неизвестный модуль процедур: " + folder + "/none.prg"));
}

// An output the wire cannot carry fails the call and undoes its work: handed back as an empty
// text, the caller took it for the answer. A NIL output keeps its kind's empty value.
TEST(SqlProcedures, AnOutputTheWireCannotCarryFailsTheCallAndUndoesIt) {
  TempDir dir;
  makeTable(dir / "stock.dbf", {fd("QTY", 'N', 6)}, {{"5"}}, {});
  std::filesystem::create_directory(dir / "procedures");
  std::ofstream(dir / "procedures/outs.prg") << "FUNCTION Outs(nHow, cOut)\n"
                                                "  SQLEXEC(\"update stock set qty = 7\")\n"
                                                "  cOut := IIF(nHow == 1, {1, \"two\"}, IIF(nHow == 2, {|| 1}, NIL))\n"
                                                "RETURN .T.\n";
  auto db = Database::open(dir.path);
  const struct {
    int how;
    bool fails;
  } cases[] = {{1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    execute(*db, "update stock set qty = 5");
    ProcOutcome out = runProcedure(*db, "sp\\outs", {{"NHOW", kDirIn, 1, xbase::Value::integer(c.how)},
                                                      {"COUT", kDirInOut, 2, xbase::Value::string("x")}});
    EXPECT_EQ(out.error != 0, c.fails) << out.message;
    if (c.fails) {
      EXPECT_NE(out.message.find("COUT"), std::string::npos) << out.message;
    }
    EXPECT_EQ(query(*db, "select qty from stock").rows[0][0].asInteger(), c.fails ? 5 : 7);
  }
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
