#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include <atomic>
#include <thread>

#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "server/messages.h"
#include "server/xlocker.h"
#include "server/xsettings.h"
#include "server/xsrvclient.h"
#include "server/xthrottle.h"
#include "server/xusers.h"
#include "server/xutil.h"

using namespace zorv;
using zorv::base::testing::TempDir;

namespace {

const password::Key kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                            0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

struct UserRec {
  std::string guid, name, stored;
  std::string timeFrom, timeTo, dateFrom, dateTo, mask;
  bool deleted = false;
};

std::string fieldDescriptor(const char* name, char type, int len) {
  std::string d(32, '\0');
  d.replace(0, std::strlen(name), name);
  d[11] = type;
  d[16] = static_cast<char>(len);
  return d;
}

std::string pad(std::string_view v, std::size_t w) {
  std::string s(v.substr(0, w));
  s.resize(w, ' ');
  return s;
}

// users.dbf by its bytes: a FoxPro header with the fields of the users table, then the records.
std::string usersDbf(const std::vector<UserRec>& users) {
  const struct {
    const char* name;
    char type;
    int len;
  } fields[] = {{"ID", 'C', 38},    {"NAME", 'C', 16},  {"PASSWORD", 'C', 38}, {"LEVEL", 'N', 10},
                {"TBEG", 'C', 8},   {"TEND", 'C', 8},   {"DBEG", 'C', 8},      {"DEND", 'C', 8},
                {"WEEK", 'N', 3},   {"REM", 'C', 70},   {"KIND", 'N', 3}};
  std::string header(32, '\0');
  header[0] = 0x30;
  uint32_t count = static_cast<uint32_t>(users.size());
  std::memcpy(&header[4], &count, 4);
  uint16_t headerLen = static_cast<uint16_t>(32 + 32 * std::size(fields) + 1);
  uint16_t recordLen = 1;
  for (auto& f : fields) {
    header += fieldDescriptor(f.name, f.type, f.len);
    recordLen = static_cast<uint16_t>(recordLen + f.len);
  }
  header += '\r';
  std::memcpy(&header[8], &headerLen, 2);
  std::memcpy(&header[10], &recordLen, 2);
  std::string out = header;
  for (const auto& u : users) {
    std::string r = u.deleted ? "*" : " ";
    r += pad(u.guid, 38) + pad(u.name, 16) + pad(u.stored, 38) + pad("         1", 10);
    r += pad(u.timeFrom, 8) + pad(u.timeTo, 8) + pad(u.dateFrom, 8) + pad(u.dateTo, 8) + pad(u.mask, 3);
    r.append(70, ' ');
    r += "  0";
    out += r;
  }
  out += '\x1A';
  return out;
}

std::string guidOf(int n) {
  char b[64];
  std::snprintf(b, sizeof b, "{%08X-1111-2222-3333-444455556666}", n);
  return b;
}

UserRec hashedUser(int n, std::string name, std::string pwd) {
  UserRec u;
  u.guid = guidOf(n);
  u.name = std::move(name);
  u.stored = *password::hash(pwd, u.guid, kKey);
  return u;
}

// Sets the file's modification time `seconds` after the epoch-relative base, so tests decide
// whether it advanced.
void setMtime(const std::string& path, time_t seconds) {
  timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

std::string refusal(int number, const char* name) { return strformat(msgText(number), name); }

TEST(Passwords, HashedAndLegacyForms) {
  const std::string g = guidOf(1);
  auto h = password::hash("Secret", g, kKey);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->size(), 38u);
  EXPECT_TRUE(password::isHashed(*h));
  EXPECT_EQ(password::hash("Secret", g, kKey), h);  // the same salt gives the same text
  EXPECT_NE(password::hash("Secret", guidOf(2), kKey), h);
  password::Key other = kKey;
  other[0] ^= 1;
  EXPECT_NE(password::hash("Secret", g, other), h);  // the key is a pepper
  EXPECT_FALSE(password::hash(std::string(17, 'x'), g, kKey));
  EXPECT_FALSE(password::hash("x", "not a guid", kKey));

  // The old scheme: password padded with blanks, XOR user GUID, XOR key; upper-case text.
  auto old = password::legacyEncode("Secret", g, kKey);
  ASSERT_TRUE(old);
  EXPECT_FALSE(password::isHashed(*old));
  EXPECT_EQ(password::legacyDecode(*old, g, kKey), "Secret");

  struct Case {
    std::string stored, typed;
    password::Match match;
  } cases[] = {
      {*h, "Secret", password::Match::Yes},
      {*h, "secret", password::Match::No},
      {*h, "Secret ", password::Match::No},
      {*old, "Secret", password::Match::YesLegacy},
      {*old, "SECRET", password::Match::No},
      {*old, "Secret" + std::string(11, 'x'), password::Match::No},
      {"garbage", "Secret", password::Match::No},
  };
  for (const auto& c : cases)
    EXPECT_EQ(password::verify(c.stored, c.typed, g, kKey), c.match) << c.stored << " / " << c.typed;
}

TEST(Passwords, SystemKeyComesFromTheMachineSetting) {
  TempDir dir;
  base::RegistryHive hive(dir / "machine.reg");
  EXPECT_FALSE(password::systemKey(hive));
  ASSERT_TRUE(hive.setString(xsettings::kKey, "PwdKey", "{76543210-BA98-FEDC-0123-456789ABCDEF}"));
  EXPECT_EQ(password::systemKey(hive), kKey);
}

TEST(Users, TimeTextsReadAsSeconds) {
  struct {
    const char* text;
    int seconds;
  } cases[] = {{"09:30:15", 34215}, {"00:00:00", 0}, {"        ", 0}, {"18:00:00", 64800},
               {" 9: 5: 1", 32701}, {"23:59:59", 86399}, {"12", 43200}};
  for (auto& c : cases) EXPECT_EQ(xusers::time_to_seconds(c.text), c.seconds) << c.text;
}

TEST(Users, EveryRefusalAndWindowWithAnInjectedClock) {
  TempDir dir;
  UserRec ivanov = hashedUser(1, "Ivanov", "Secret");
  UserRec twin = hashedUser(2, "IVANOV", "Other");  // a later record of the same name is never tried
  UserRec petrov = hashedUser(3, "PETROV", "p");
  petrov.dateFrom = "20240101", petrov.dateTo = "20240131";
  UserRec sidorov = hashedUser(4, "SIDOROV", "s");
  sidorov.timeFrom = "09:00:00", sidorov.timeTo = "18:00:00";
  UserRec kozlov = hashedUser(5, "KOZLOV", "k");
  kozlov.mask = " 31";  // Monday to Friday
  UserRec open = hashedUser(6, "OPEN", "o");
  open.timeFrom = "00:00:00", open.dateFrom = "00000000", open.mask = "000";
  UserRec gone = hashedUser(7, "GONE", "g");
  gone.deleted = true;
  dir.write("users.dbf", usersDbf({ivanov, twin, petrov, sidorov, kozlov, open, gone}));

  LocalNow now{20240115, 12 * 3600, 0};
  xusers users(dir / "USERS.DBF", kKey, [&] { return now; });
  struct Case {
    const char* name;
    std::string pwd;
    LocalNow at;
    std::string out;
  } cases[] = {
      {"", "x", {20240115, 43200, 0}, msgText(192)},
      {"NOBODY", "x", {20240115, 43200, 0}, msgText(193)},
      {"GONE", "g", {20240115, 43200, 0}, msgText(193)},
      {"IVANOV", "Secret", {20240115, 43200, 0}, "Y" + ivanov.guid},
      {"ivanov", "Secret", {20240115, 43200, 0}, "Y" + ivanov.guid},
      {"IVANOV", "secret", {20240115, 43200, 0}, refusal(194, "IVANOV")},
      {"IVANOV", "Other", {20240115, 43200, 0}, refusal(194, "IVANOV")},
      {"IVANOV", "Secret" + std::string(11, ' ') + "x", {20240115, 43200, 0}, refusal(194, "IVANOV")},
      {"PETROV", "p", {20240101, 43200, 0}, "Y" + petrov.guid},
      {"PETROV", "p", {20240131, 43200, 2}, "Y" + petrov.guid},
      {"PETROV", "p", {20240201, 43200, 3}, refusal(195, "PETROV")},
      {"PETROV", "p", {20231231, 43200, 6}, refusal(195, "PETROV")},
      {"PETROV", "x", {20231231, 43200, 6}, refusal(194, "PETROV")},  // the password comes first
      {"SIDOROV", "s", {20240115, 18 * 3600, 0}, "Y" + sidorov.guid},
      {"SIDOROV", "s", {20240115, 18 * 3600 + 1, 0}, refusal(196, "SIDOROV")},
      {"SIDOROV", "s", {20240115, 9 * 3600 - 1, 0}, refusal(196, "SIDOROV")},
      {"KOZLOV", "k", {20240119, 43200, 4}, "Y" + kozlov.guid},
      {"KOZLOV", "k", {20240120, 43200, 5}, refusal(197, "KOZLOV")},
      {"KOZLOV", "k", {20240121, 43200, 6}, refusal(197, "KOZLOV")},
      {"OPEN", "o", {19991231, 1, 6}, "Y" + open.guid},
  };
  for (const auto& c : cases) {
    now = c.at;
    std::string out;
    EXPECT_EQ(users.checkuser(c.name, c.pwd, out), c.out[0] == 'Y') << c.name;
    EXPECT_EQ(out, c.out) << c.name << " at " << c.at.date << " " << c.at.seconds;
  }
}

// A refusal costs one slow hash whether the name exists or not, so its time tells nothing.
TEST(Users, EveryCheckOfANameCostsOneSlowHash) {
  TempDir dir;
  UserRec known = hashedUser(1, "KNOWN", "right");
  UserRec legacy;
  legacy.guid = guidOf(2);
  legacy.name = "OLDFORM";
  legacy.stored = *password::legacyEncode("old", legacy.guid, kKey);
  dir.write("users.dbf", usersDbf({known, legacy}));
  xusers users(dir / "users.dbf", kKey);
  struct Case {
    const char* name;
    const char* pwd;
  } cases[] = {{"NOBODY", "x"}, {"KNOWN", "wrong"}, {"KNOWN", "right"}, {"OLDFORM", "wrong"}};
  for (const auto& c : cases) {
    const uint64_t before = users.slowHashes();
    std::string out;
    users.checkuser(c.name, c.pwd, out);
    EXPECT_EQ(users.slowHashes() - before, 1u) << c.name << " " << c.pwd;
  }
}

TEST(Throttle, FailuresDelayThePairOfAddressAndNameAlone) {
  using namespace std::chrono;
  xthrottle t;
  const auto t0 = xthrottle::Clock::time_point() + hours(1);
  auto fail = [&](const char* user, const char* address, xthrottle::Clock::time_point at) {
    EXPECT_FALSE(t.begin(user, address, at)) << user << "@" << address << " should have run";
    return t.finish(user, address, false, at);
  };
  EXPECT_FALSE(t.begin("IVANOV", "10.0.0.1", t0)) << "no failure yet: no wait";
  ASSERT_TRUE(t.finish("IVANOV", "10.0.0.1", false, t0));  // the first failure of an address is logged
  // The pair waits; the same name from elsewhere and another name from the same address do not.
  EXPECT_EQ(t.begin("ivanov", "10.0.0.1", t0), t0 + milliseconds(250));
  EXPECT_FALSE(t.begin("IVANOV", "10.0.0.2", t0)) << "the right password from another address is never held up";
  t.finish("IVANOV", "10.0.0.2", true, t0);
  EXPECT_FALSE(t.begin("PETROV", "10.0.0.1", t0));
  t.finish("PETROV", "10.0.0.1", std::nullopt, t0);
  // Attempts that wait reserve nothing: asking again and again does not move the turn.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(t.begin("IVANOV", "10.0.0.1", t0 + milliseconds(i)), t0 + milliseconds(250));
  // The delay doubles with each failure of the pair up to the ceiling.
  for (auto [n, ms] : {std::pair{1, 250}, {2, 500}, {3, 1000}, {7, 16000}, {20, 16000}})
    EXPECT_EQ(t.delay(n), milliseconds(ms)) << n;
  auto at = t0 + milliseconds(250);
  fail("IVANOV", "10.0.0.1", at);
  EXPECT_EQ(t.begin("IVANOV", "10.0.0.1", at), at + milliseconds(500));
  // A success clears the pair.
  at += milliseconds(500);
  EXPECT_FALSE(t.begin("IVANOV", "10.0.0.1", at));
  t.finish("IVANOV", "10.0.0.1", true, at);
  EXPECT_FALSE(t.begin("IVANOV", "10.0.0.1", at));
  t.finish("IVANOV", "10.0.0.1", std::nullopt, at);
  // A quiet pair starts afresh.
  xthrottle q;
  for (int i = 0; i < 5; ++i) {
    auto when = t0 + seconds(40 * i);
    ASSERT_FALSE(q.begin("B", "h", when));
    q.finish("B", "h", false, when);
  }
  EXPECT_FALSE(q.begin("B", "h", t0 + minutes(30)));
}

// Parallel attempts of one pair, a name with no failure yet included: one runs, the others wait
// for its outcome; a wrong one makes them wait their delay, so eight connections guess no faster
// than one.
TEST(Throttle, ParallelAttemptsOfAPairRunOneAtATime) {
  using namespace std::chrono;
  xthrottle t;
  const auto t0 = xthrottle::Clock::time_point() + hours(1);
  EXPECT_FALSE(t.begin("FRESH", "10.0.0.7", t0));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t.begin("FRESH", "10.0.0.7", t0), t0 + milliseconds(50)) << "busy, asked again soon";
  EXPECT_FALSE(t.begin("FRESH", "10.0.0.8", t0)) << "another address is not held up by it";
  t.finish("FRESH", "10.0.0.8", std::nullopt, t0);
  t.finish("FRESH", "10.0.0.7", false, t0 + milliseconds(40));
  EXPECT_EQ(t.begin("FRESH", "10.0.0.7", t0 + milliseconds(50)), t0 + milliseconds(290));
  // An attempt that ended before its check ran counts nothing.
  EXPECT_FALSE(t.begin("OTHER", "10.0.0.7", t0));
  t.finish("OTHER", "10.0.0.7", std::nullopt, t0);
  EXPECT_FALSE(t.begin("OTHER", "10.0.0.7", t0));
  t.finish("OTHER", "10.0.0.7", std::nullopt, t0);
}

// Attempts of pairs and addresses that have failed take at most their share of the slow checks at
// once; a clean pair is never held up by them.
TEST(Throttle, GuessersShareAFewChecksAndACleanAttemptIsNeverHeldByThem) {
  using namespace std::chrono;
  xthrottle::Options o;
  o.suspectChecks = 2;
  xthrottle t(o);
  const auto t0 = xthrottle::Clock::time_point() + hours(1);
  for (int a = 0; a < 5; ++a) {
    const std::string address = "10.1.0." + std::to_string(a);
    ASSERT_FALSE(t.begin("ADMIN", address, t0));
    t.finish("ADMIN", address, false, t0);
  }
  const auto later = t0 + seconds(1);
  EXPECT_FALSE(t.begin("ADMIN", "10.1.0.0", later));
  EXPECT_FALSE(t.begin("ADMIN", "10.1.0.1", later));
  EXPECT_EQ(t.begin("ADMIN", "10.1.0.2", later), later + milliseconds(50)) << "two guessers' checks run already";
  EXPECT_FALSE(t.begin("ADMIN", "10.9.9.9", later)) << "a clean address goes ahead";
  t.finish("ADMIN", "10.9.9.9", true, later);
  t.finish("ADMIN", "10.1.0.0", false, later);
  EXPECT_FALSE(t.begin("ADMIN", "10.1.0.2", later)) << "a guesser's check ended: the next may run";
  t.finish("ADMIN", "10.1.0.1", false, later);
  t.finish("ADMIN", "10.1.0.2", false, later);
}

// An address that fails with many names is slowed as a whole once past its allowance; another
// address is not.
TEST(Throttle, AnAddressGuessingManyNamesIsSlowedPastItsAllowance) {
  using namespace std::chrono;
  xthrottle t;
  const auto t0 = xthrottle::Clock::time_point() + hours(1);
  for (int i = 0; i < 11; ++i) {
    std::string name = "N" + std::to_string(i);
    ASSERT_FALSE(t.begin(name, "10.0.0.9", t0)) << i;
    t.finish(name, "10.0.0.9", false, t0);
  }
  EXPECT_EQ(t.begin("FRESH", "10.0.0.9", t0), t0 + milliseconds(250));
  EXPECT_FALSE(t.begin("FRESH", "10.0.0.10", t0));
  t.finish("FRESH", "10.0.0.10", true, t0);
}

TEST(Throttle, FailuresOfAnAddressAreLoggedOnceAMinuteWithoutControlCharacters) {
  using namespace std::chrono;
  xthrottle t;
  const auto t0 = xthrottle::Clock::time_point() + hours(1);
  auto failed = [&](const char* user, const char* address, xthrottle::Clock::time_point at) {
    EXPECT_FALSE(t.begin(user, address, at));
    return t.finish(user, address, false, at);
  };
  auto first = failed("EVIL\r\nFORGED LINE", "10.0.0.1", t0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->find("\r\nFORGED"), std::string::npos) << *first;
  EXPECT_FALSE(failed("X", "10.0.0.1", t0 + seconds(10)));
  EXPECT_FALSE(failed("Y", "10.0.0.1", t0 + seconds(59)));
  EXPECT_TRUE(failed("Z", "10.0.0.2", t0 + seconds(59))) << "another address is reported on its own";
  auto later = failed("W", "10.0.0.1", t0 + seconds(61));
  ASSERT_TRUE(later);
  EXPECT_NE(later->find(": 3 attempt(s)"), std::string::npos) << *later;
}

TEST(Users, ChangedFileIsSeenAtTheNextCheckAndBadFilesKeepTheList) {
  TempDir dir;
  std::string path = dir.write("users.dbf", usersDbf({hashedUser(1, "A", "one")}));
  setMtime(path, 1000000);
  xusers users(path, kKey, [] { return LocalNow{20240115, 43200, 0}; });
  std::string out;
  EXPECT_TRUE(users.checkuser("A", "one", out));

  dir.write("users.dbf", usersDbf({hashedUser(1, "A", "two"), hashedUser(2, "B", "b")}));
  setMtime(path, 1000100);
  EXPECT_TRUE(users.checkuser("A", "two", out)) << out;
  EXPECT_TRUE(users.checkuser("B", "b", out)) << out;

  // A file whose time did not advance is not read again.
  dir.write("users.dbf", usersDbf({hashedUser(1, "A", "three")}));
  setMtime(path, 1000050);
  EXPECT_TRUE(users.checkuser("A", "two", out));
  EXPECT_FALSE(users.checkuser("A", "three", out));

  // Too short, then missing: refused, and the list stays for the next try.
  dir.write("users.dbf", std::string(299, ' '));
  setMtime(path, 1000200);
  EXPECT_FALSE(users.checkuser("A", "two", out));
  EXPECT_EQ(out, msg::kUsersFileError);
  ASSERT_EQ(users.users()->size(), 2u);
  ::unlink(path.c_str());
  EXPECT_FALSE(users.checkuser("A", "two", out));
  EXPECT_EQ(out, msg::kUsersFileError);

  // A last record cut short by the file is not read; the ones before it are.
  std::string cut = usersDbf({hashedUser(1, "A", "one"), hashedUser(2, "B", "b")});
  cut.resize(cut.size() - 50);
  dir.write("users.dbf", cut);
  setMtime(path, 1000300);
  EXPECT_TRUE(users.checkuser("A", "one", out));
  EXPECT_EQ(users.users()->size(), 1u);
}

TEST(Users, ReloadSwapsTheListWholeUnderConcurrentReaders) {
  TempDir dir;
  std::vector<UserRec> v1, v2;
  for (int i = 0; i < 40; ++i) {
    UserRec a, b;
    a.guid = b.guid = guidOf(i);
    a.stored = b.stored = guidOf(1000 + i);
    a.name = "OLD" + std::to_string(i);
    b.name = "NEW" + std::to_string(i);
    v1.push_back(a);
    v2.push_back(b);
  }
  const std::string f1 = usersDbf(v1), f2 = usersDbf(v2);
  std::string path = dir.write("users.dbf", f1);
  xusers users(path, kKey);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        std::string out;
        users.sinc_users(out);
        auto list = users.users();
        if (list->empty()) continue;
        std::string prefix = list->front().name.substr(0, 3);
        if (list->size() != 40) ++bad;
        for (const auto& u : *list)
          if (u.name.compare(0, 3, prefix) != 0) ++bad;
        if (users.checkuser("NOBODY", "x", out) || out != msgText(193)) ++bad;
      }
    });
  for (int i = 0; i < 200; ++i) {
    // Written aside and renamed, as an editor saves; the time always advances.
    std::string tmp = dir / "users.tmp";
    dir.write("users.tmp", i % 2 ? f1 : f2);
    setMtime(tmp, 2000000 + i);
    ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(Users, LegacyRecordLogsInOnceThenIsStoredHashed) {
  TempDir dir;
  serverLog().setPath(dir / "ssrv.log");
  UserRec u;
  u.guid = guidOf(9);
  u.name = "OLDTIMER";
  u.stored = *password::legacyEncode("Pa55word", u.guid, kKey);
  UserRec next = hashedUser(10, "NEXT", "n");
  std::string path = dir.write("users.dbf", usersDbf({u, next}));
  const std::string before = dir.read("users.dbf");
  setMtime(path, 1000000);

  xusers users(path, kKey);
  std::string out;
  ASSERT_TRUE(users.checkuser("OLDTIMER", "Pa55word", out));
  EXPECT_EQ(out, "Y" + u.guid);

  std::string after = dir.read("users.dbf");
  ASSERT_EQ(after.size(), before.size());
  std::size_t headerLen = static_cast<unsigned char>(before[8]) | static_cast<unsigned char>(before[9]) << 8;
  std::string stored = after.substr(headerLen + 55, 38);
  EXPECT_TRUE(password::isHashed(stored));
  EXPECT_EQ(password::hash("Pa55word", u.guid, kKey), stored);
  // Only that field changed.
  EXPECT_EQ(after.substr(0, headerLen + 55), before.substr(0, headerLen + 55));
  EXPECT_EQ(after.substr(headerLen + 93), before.substr(headerLen + 93));

  // The next checks read the hashed record.
  EXPECT_TRUE(users.checkuser("OLDTIMER", "Pa55word", out));
  EXPECT_EQ(users.users()->front().passwordGuid, stored);
  EXPECT_FALSE(users.checkuser("OLDTIMER", "pa55word", out));
  EXPECT_EQ(out, refusal(194, "OLDTIMER"));
  // The legacy text of the new field decodes to nothing the user typed.
  EXPECT_NE(password::verify(stored, *password::legacyDecode(stored, u.guid, kKey), u.guid, kKey),
            password::Match::YesLegacy);

  // Two log-ins of a legacy user at once both pass, and the record is rewritten once.
  UserRec twice;
  twice.guid = guidOf(11);
  twice.name = "TWICE";
  twice.stored = *password::legacyEncode("both", twice.guid, kKey);
  dir.write("users.dbf", usersDbf({u, next, twice}));
  setMtime(path, std::time(nullptr) + 100);  // later than the rewrite above
  std::atomic<int> accepted{0};
  std::vector<std::thread> logins;
  for (int i = 0; i < 2; ++i)
    logins.emplace_back([&] {
      std::string o;
      if (users.checkuser("TWICE", "both", o)) ++accepted;
    });
  for (auto& t : logins) t.join();
  EXPECT_EQ(accepted.load(), 2);
  EXPECT_EQ(dir.read("users.dbf").substr(headerLen + 2 * 211 + 55, 38), password::hash("both", twice.guid, kKey));

  // Without the system key nothing is accepted, and the log says why without any password.
  xusers keyless(path, std::nullopt);
  EXPECT_FALSE(keyless.checkuser("OLDTIMER", "Pa55word", out));
  EXPECT_EQ(out, msg::kUsersFileError);
  std::string log = dir.read("ssrv.log");
  EXPECT_NE(log.find("PwdKey"), std::string::npos);
  EXPECT_EQ(log.find("Pa55word"), std::string::npos);
  EXPECT_EQ(log.find("both"), std::string::npos);
  EXPECT_EQ(log.find(msg::kPasswordRewriteFailed, 0, 10), std::string::npos);
  serverLog().setPath({});
}

TEST(Users, LoginStepTakesLocksAndGivesThemBackOnRefusal) {
  TempDir dir;
  std::string path = dir.write("users.dbf", usersDbf({hashedUser(1, "IVANOV", "pw")}));
  xusers users(path, kKey, [] { return LocalNow{20240115, 43200, 0}; });
  xlocker locks;
  const std::string ws = "{AAAAAAAA-0000-0000-0000-000000000001}";
  auto connection = [&](uint64_t owner, std::string name, std::string pwd) {
    auto u = std::make_unique<xsrvuser>(-1);
    u->owner = owner;
    u->slot = static_cast<int>(owner);
    u->workstationGuid = ws;
    u->netFolder = "\\\\SRV\\ZORV\\PRO\\";
    u->userName = std::move(name);
    u->password = std::move(pwd);
    return u;
  };

  auto bad = connection(1, "IVANOV", "wrong");
  LoginOutcome r = login_step(*bad, locks, users);
  EXPECT_EQ(r.reply, refusal(194, "IVANOV"));
  EXPECT_FALSE(bad->loggedIn);
  EXPECT_TRUE(bad->password.empty());
  EXPECT_EQ(locks.holderRecords(), 0u);

  // A name typed in another case logs in; from then on the connection carries the name as the
  // users table spells it, and the user's GUID.
  auto good = connection(2, "ivanov", "pw");
  r = login_step(*good, locks, users);
  EXPECT_EQ(r.reply.substr(0, 1), "Y");
  EXPECT_TRUE(good->loggedIn);
  EXPECT_EQ(good->userName, "IVANOV");
  EXPECT_EQ(good->userGuid, r.reply.substr(1));
  EXPECT_EQ(locks.entry("USER:IVANOV")->mode, 1);
  EXPECT_EQ(locks.entry("\\\\srv\\zorv\\pro\\")->kind, static_cast<int>(LockKind::Database));

  // A refused second connection of the same workstation leaves the first one's locks alone.
  auto again = connection(3, "IVANOV", "wrong");
  login_step(*again, locks, users);
  EXPECT_EQ(locks.holderRecords(), 2u);

  // The administrator blocks the user by holding its name exclusively from another workstation.
  locks.del_all_user_lock(2);
  ASSERT_TRUE(locks.lock_string("USER:IVANOV", 2, 0, 99, 99, "{BBBBBBBB-0000-0000-0000-000000000002}"));
  auto blocked = connection(4, "ivanov", "pw");
  EXPECT_EQ(login_step(*blocked, locks, users).reply, msgText(191));
  EXPECT_FALSE(locks.holds(blocked->netFolder, ws));
  locks.del_all_user_lock(99);

  // An exclusive holder of the server part keeps everybody out.
  ASSERT_TRUE(locks.lock_string(good->netFolder, 2, 4, 99, 99, "{BBBBBBBB-0000-0000-0000-000000000002}"));
  EXPECT_EQ(login_step(*connection(5, "IVANOV", "pw"), locks, users).reply, msgText(170));
  locks.del_all_user_lock(99);

  LoginOutcome empty = login_step(*connection(6, "", "pw"), locks, users);
  EXPECT_EQ(empty.push, msg::kLoginParamsMissing);
  EXPECT_EQ(empty.reply, "");
  EXPECT_EQ(locks.holderRecords(), 0u);
}

}  // namespace

TEST(Users, PasswordChangeChecksTheOldOneAndStoresTheNewOneHashed) {
  TempDir dir;
  serverLog().setPath(dir / "ssrv.log");
  UserRec legacy;
  legacy.guid = guidOf(21);
  legacy.name = "LEGACY";
  legacy.stored = *password::legacyEncode("old", legacy.guid, kKey);
  std::string path = dir.write("users.dbf", usersDbf({hashedUser(20, "IVANOV", "secret"), legacy}));
  setMtime(path, 1000000);
  xusers users(path, kKey);

  struct Case {
    const char *name, *oldPassword, *newPassword, *reply;
  } cases[] = {
      {"IVANOV", "wrong", "next", msg::kOldPasswordWrong},
      {"NOBODY", "secret", "next", msg::kOldPasswordWrong},
      {"IVANOV", "secret", "seventeen chars!!", msg::kPasswordTooLong},
      {"ivanov", "secret", "sixteen chars!!!", "Y"},
      {"IVANOV", "secret", "again", msg::kOldPasswordWrong},  // the old one no longer counts
      {"IVANOV", "sixteen chars!!!", "", "Y"},
      {"LEGACY", "old", "new", "Y"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(users.changePassword(c.name, c.oldPassword, c.newPassword, out), std::string(c.reply) == "Y")
        << c.name << " " << c.oldPassword;
    EXPECT_EQ(out, c.reply) << c.name << " " << c.oldPassword;
  }
  std::string out;
  EXPECT_TRUE(users.checkuser("IVANOV", "", out));
  EXPECT_FALSE(users.checkuser("IVANOV", "secret", out));
  EXPECT_TRUE(users.checkuser("LEGACY", "new", out));
  EXPECT_TRUE(password::isHashed(users.users()->back().passwordGuid));
  const std::string log = dir.read("ssrv.log");
  for (const char* secret : {"secret", "sixteen", "wrong"}) EXPECT_EQ(log.find(secret), std::string::npos);
  serverLog().setPath({});
}

// A users file whose time is ahead of the clock (copied from a machine whose clock ran ahead):
// the server's own write gives it an earlier time, and still the changed password is the one that
// logs in from then on.
TEST(Users, AChangedPasswordCountsAtOnceWhateverTheFileTimeWas) {
  TempDir dir;
  std::string path = dir.write("users.dbf", usersDbf({hashedUser(30, "PETROV", "before")}));
  setMtime(path, std::time(nullptr) + 86400);
  xusers users(path, kKey);
  std::string out;
  ASSERT_TRUE(users.checkuser("PETROV", "before", out)) << out;
  ASSERT_TRUE(users.changePassword("PETROV", "before", "after", out)) << out;
  EXPECT_TRUE(users.checkuser("PETROV", "after", out)) << out;
  EXPECT_FALSE(users.checkuser("PETROV", "before", out));
  EXPECT_EQ(out, refusal(194, "PETROV"));
}

// Two desktops change one user's password from the same old one: one change is stored, the other
// is told that its old password is wrong (it no longer is the stored one), and nothing is logged
// as a failed write. First with the second change reading the record before the first one's
// write (its entry out of date), then with both at once.
TEST(Users, OfTwoChangesOfOnePasswordTheFirstWinsAndTheOtherIsToldItsOldOneIsWrong) {
  TempDir dir;
  serverLog().setPath(dir / "ssrv.log");
  std::string path = dir.write("users.dbf", usersDbf({hashedUser(40, "SIDOROV", "common")}));
  setMtime(path, 1000000);
  {
    xusers users(path, kKey);
    std::string out;
    ASSERT_TRUE(users.checkuser("SIDOROV", "common", out));  // the entry as the second desktop read it
    // The first desktop's change, through another server reading the same file; the file's time
    // is put back so that the entry above stays as it was read.
    xusers other(path, kKey);
    ASSERT_TRUE(other.changePassword("SIDOROV", "common", "first", out)) << out;
    setMtime(path, 1000000);
    EXPECT_FALSE(users.changePassword("SIDOROV", "common", "second", out));
    EXPECT_EQ(out, msg::kOldPasswordWrong);
    EXPECT_TRUE(users.checkuser("SIDOROV", "first", out)) << out;
    EXPECT_FALSE(users.checkuser("SIDOROV", "second", out));
  }

  dir.write("users.dbf", usersDbf({hashedUser(40, "SIDOROV", "common")}));
  setMtime(path, 1000000);
  xusers users(path, kKey);
  std::string replies[2];
  std::vector<std::thread> desktops;
  for (int i = 0; i < 2; ++i)
    desktops.emplace_back([&, i] { users.changePassword("SIDOROV", "common", i ? "two" : "one", replies[i]); });
  for (auto& t : desktops) t.join();
  ASSERT_EQ((replies[0] == "Y") + (replies[1] == "Y"), 1) << replies[0] << " / " << replies[1];
  const int winner = replies[0] == "Y" ? 0 : 1;
  EXPECT_EQ(replies[1 - winner], msg::kOldPasswordWrong);
  std::string out;
  EXPECT_TRUE(users.checkuser("SIDOROV", winner ? "two" : "one", out)) << out;
  EXPECT_FALSE(users.checkuser("SIDOROV", winner ? "one" : "two", out));
  EXPECT_FALSE(users.checkuser("SIDOROV", "common", out));
  EXPECT_EQ(dir.read("ssrv.log").find(msg::kPasswordRewriteFailed, 0, 10), std::string::npos);
  serverLog().setPath({});
}
