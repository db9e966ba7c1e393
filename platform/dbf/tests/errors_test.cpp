// Failures carry their kind, and their text is Russian (Windows-1251) naming the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "dbf.h"
#include "platform/base/codepage.h"
#include "tempdir.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;
using zorv::base::utf8ToCp1251;

namespace {

std::unique_ptr<Table> smallTable(const std::string& path, bool memo = false) {
  std::vector<FieldDef> fields = {{"NAME", 'C', 10, 0}};
  if (memo) fields.push_back({"NOTE", 'M', 4, 0});
  auto t = Table::create(path, fields);
  t->createTag("", {"NAME", "NAME", "", false, false});
  t->appendBlank();
  t->setString(0, "one");
  t->commit();
  return t;
}

OpenOptions mode(OpenMode m) {
  OpenOptions o;
  o.mode = m;
  return o;
}

// The kind of what `f` throws, with its text kept for the messages of the test.
ErrorKind kindThrown(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (text) *text = e.what();
    return e.kind();
  }
  ADD_FAILURE() << "nothing was thrown";
  return ErrorKind::Other;
}

}  // namespace

// Every kind reads as its Russian sentence followed by the path, which the disk keeps in UTF-8 and
// the text carries in Windows-1251 like the rest of it.
TEST(DbfErrors, EachKindReadsRussianAndNamesTheFile) {
  const std::string path = "/tmp/Демо/data/goods.dbf";
  struct Case {
    ErrorKind kind;
    const char* sentence;
  } cases[] = {
      {ErrorKind::InUse, "Таблица используется другим пользователем"},
      {ErrorKind::OpenedExclusively, "Таблица открыта другим пользователем монопольно"},
      {ErrorKind::NotFound, "Файл не найден"},
      {ErrorKind::Damaged, "Файл повреждён"},
      {ErrorKind::IndexDamaged, "Индексный файл повреждён"},
      {ErrorKind::LockRefused, "Файл заблокирован другим пользователем"},
      {ErrorKind::DiskFull, "Недостаточно места на диске"},
      {ErrorKind::PermissionDenied, "Нет прав доступа к файлу"},
      {ErrorKind::ReadOnly, "Таблица открыта только для чтения"},
      {ErrorKind::NeedsExclusive, "Таблица должна быть открыта в монопольном режиме для выполнения этой операции"},
      {ErrorKind::Encrypted, "Зашифрованные таблицы не поддерживаются"},
      {ErrorKind::SystemError, "Ошибка ввода-вывода (код 5)"},
  };
  for (const Case& c : cases) {
    Error e(c.kind, path, "engine's own words", EIO);
    EXPECT_EQ(std::string(e.what()), utf8ToCp1251(std::string(c.sentence) + ": " + path)) << c.sentence;
    EXPECT_EQ(e.reason(), utf8ToCp1251(c.sentence)) << c.sentence;
    EXPECT_EQ(e.file(), path);
    EXPECT_EQ(e.detail(), "engine's own words");
  }
  // A path the system gave in Windows-1251 stays as it is; refusals of bad requests keep their words.
  const std::string path1251 = utf8ToCp1251(path);
  EXPECT_EQ(std::string(Error(ErrorKind::NotFound, path1251).what()), utf8ToCp1251("Файл не найден: " + path));
  EXPECT_EQ(std::string(Error(path, "no field QTY").what()), utf8ToCp1251(path) + ": no field QTY");
  EXPECT_EQ(Error(path, "no field QTY").kind(), ErrorKind::Other);
}

TEST(DbfErrors, FailedSystemCallsAreSortedByTheirNumber) {
  struct Case {
    int error;
    ErrorKind kind;
  } cases[] = {
      {ENOSPC, ErrorKind::DiskFull},         {EDQUOT, ErrorKind::DiskFull},   {EFBIG, ErrorKind::DiskFull},
      {EACCES, ErrorKind::PermissionDenied}, {EPERM, ErrorKind::PermissionDenied},
      {EROFS, ErrorKind::PermissionDenied},  {ENOENT, ErrorKind::NotFound},   {ENOTDIR, ErrorKind::NotFound},
      {EIO, ErrorKind::SystemError},         {EMFILE, ErrorKind::SystemError},
  };
  for (const Case& c : cases) {
    Error e = Error::system("/data/x.dbf", "cannot create", c.error);
    EXPECT_EQ(e.kind(), c.kind) << c.error;
    EXPECT_EQ(e.systemError(), c.error);
    EXPECT_EQ(e.detail().rfind("cannot create: ", 0), 0u) << e.detail();
    EXPECT_NE(std::string(e.what()).find("/data/x.dbf"), std::string::npos) << e.what();
  }
}

// The engine's real failures, each with its kind and a text that names the file concerned.
TEST(DbfErrors, RealFailuresCarryTheirKind) {
  TempDir dir;
  const std::string p = dir / "Товары.dbf";
  smallTable(p, true)->close();

  std::string text;
  EXPECT_EQ(kindThrown([&] { Table::open(dir / "nosuch.dbf"); }, &text), ErrorKind::NotFound);
  EXPECT_NE(text.find("nosuch.dbf"), std::string::npos) << text;

  {  // two handles: the one that holds the table decides what the other is told
    auto shared = Table::open(p);
    EXPECT_EQ(kindThrown([&] { Table::open(p, mode(OpenMode::Exclusive)); }, &text), ErrorKind::InUse);
    EXPECT_EQ(text, utf8ToCp1251("Таблица используется другим пользователем: " + p));
    EXPECT_EQ(kindThrown([&] { Table::create(p, {{"NAME", 'C', 10, 0}}); }), ErrorKind::InUse);
    EXPECT_EQ(kindThrown([&] { shared->pack(); }), ErrorKind::NeedsExclusive);
    EXPECT_EQ(kindThrown([&] { shared->zap(); }), ErrorKind::NeedsExclusive);
    EXPECT_EQ(kindThrown([&] { shared->createTag("", {"OTHER", "NAME", "", false, false}); }, &text),
              ErrorKind::NeedsExclusive);
    EXPECT_NE(text.find(utf8ToCp1251("Товары.cdx")), std::string::npos) << text;
  }
  {
    auto exclusive = Table::open(p, mode(OpenMode::Exclusive));
    EXPECT_EQ(kindThrown([&] { Table::open(p); }, &text), ErrorKind::OpenedExclusively);
    EXPECT_EQ(text, utf8ToCp1251("Таблица открыта другим пользователем монопольно: " + p));
    EXPECT_EQ(kindThrown([&] { Table::open(p, mode(OpenMode::ReadOnly)); }), ErrorKind::OpenedExclusively);
  }
  {
    auto readOnly = Table::open(p, mode(OpenMode::ReadOnly));
    EXPECT_EQ(kindThrown([&] { readOnly->appendBlank(); }), ErrorKind::ReadOnly);
  }

  // The memo file gone: named by the name it should have.
  std::filesystem::rename(dir / "Товары.fpt", dir / "aside.fpt");
  EXPECT_EQ(kindThrown([&] { Table::open(p); }, &text), ErrorKind::NotFound);
  EXPECT_NE(text.find(utf8ToCp1251("Товары.fpt")), std::string::npos) << text;
  std::filesystem::rename(dir / "aside.fpt", dir / "Товары.fpt");

  // A damaged index, read without repairing it; a damaged header; an encrypted table.
  const auto goodIndex = readFile(dir / "Товары.cdx");
  writeFile(dir / "Товары.cdx", std::vector<char>(goodIndex.begin(), goodIndex.begin() + 100));
  OpenOptions noRepair;
  noRepair.repairIndexes = false;
  EXPECT_EQ(kindThrown([&] { Table::open(p, noRepair); }, &text), ErrorKind::IndexDamaged);
  EXPECT_NE(text.find(utf8ToCp1251("Товары.cdx")), std::string::npos) << text;
  writeFile(dir / "Товары.cdx", goodIndex);

  const auto goodTable = readFile(p);
  auto damaged = goodTable;
  damaged[10] = damaged[11] = 0;  // record length 0
  writeFile(p, damaged);
  EXPECT_EQ(kindThrown([&] { Table::open(p); }), ErrorKind::Damaged);
  auto encrypted = goodTable;
  encrypted[15] = 1;
  writeFile(p, encrypted);
  EXPECT_EQ(kindThrown([&] { Table::open(p); }), ErrorKind::Encrypted);
  writeFile(p, goodTable);
  EXPECT_NO_THROW(Table::open(p));
}

// A table held exclusively by another process: a shared open here is told so.
TEST(DbfErrors, AnotherProcessHoldingTheTableExclusively) {
  TempDir dir;
  const std::string p = dir / "held.dbf";
  smallTable(p)->close();
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = forkWorker([&] {
    auto t = Table::open(p, mode(OpenMode::Exclusive));
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) throw std::runtime_error("pipe");
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(kindThrown([&] { Table::open(p); }), ErrorKind::OpenedExclusively);
  ASSERT_EQ(write(release[1], &c, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(exitedWell(status));
  EXPECT_NO_THROW(Table::open(p));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Writes stopped by the file size limit read as a full disk; missing rights as such.
TEST(DbfErrors, FullDiskAndMissingRights) {
  TempDir dir;
  const std::string p = dir / "big.dbf";
  smallTable(p)->close();
  pid_t child = forkWorker([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto t = Table::open(p, mode(OpenMode::Exclusive));
    try {
      for (int i = 0; i < 100000; ++i) {
        t->appendBlank();
        t->setString(0, std::to_string(i));
        if (i % 100 == 0) t->commit();
      }
    } catch (const Error& e) {
      if (e.kind() == ErrorKind::DiskFull && e.systemError() == EFBIG) _exit(0);
      std::fprintf(stderr, "child: %s (%s)\n", e.what(), e.detail().c_str());
      _exit(2);
    }
    _exit(3);
  });
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(exitedWell(status)) << WEXITSTATUS(status);

  if (geteuid() == 0) return;  // the superuser is never refused
  ::chmod(p.c_str(), 0400);
  EXPECT_EQ(kindThrown([&] { Table::open(p); }), ErrorKind::PermissionDenied);
}
