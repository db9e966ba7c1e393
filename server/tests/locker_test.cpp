/*
 * Checks xlocker, a table of named locks held by workstations in shared (1) or exclusive (2) mode.
 * Scenarios are data: each step sends a request and then compares the reply and the entry left
 * behind. The same scenarios run from several threads on one manager, with separate names and
 * owners, so that any disagreement points to interference. Further tests race for one exclusive
 * lock, try missing arguments and check the listing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/protocol/protocol.h"
#include "server/xlocker.h"

using namespace zorv;

namespace {

const std::string kWs[] = {"{AAAAAAAA-0000-0000-0000-000000000001}",
                           "{BBBBBBBB-0000-0000-0000-000000000002}"};

// One step of a scenario: a connection (its workstation is conn / 10: 0 = A, 1 = B) asks for a
// mode, or drops everything (mode -1). The expectations are the 2030 reply and the entry after it.
struct Step {
  // Also part of the owner number, so 0 and 1 are two owners on one workstation, while 10 is an
  // owner on the other.
  int conn;
  int mode;
  const char* reply;  // nullptr for a drop-everything step
  int modeAfter;      // -1: no entry
  // Counts workstations, not connections: a second connection of the same workstation leaves it at
  // 1.
  int holdersAfter;
};

struct Scenario {
  const char* what;
  std::vector<Step> steps;
};

// Refusals seen here: N1 when exclusive is asked against another holder, N2 when shared is asked
// against an exclusive one, N3 for an unknown mode or a drop of a name that is free or exclusively
// held elsewhere. In the second-connection scenario the holding belongs to connection 0: once that
// owner drops everything the entry is gone, and connection 1 gets N3.
const std::vector<Scenario> kScenarios = {
    {"shared by two, exclusive refused until the other drops",
     {{0, 1, "Y0", 1, 1}, {10, 1, "Y0", 1, 2}, {0, 2, "N1", 1, 2}, {10, 0, "Y0", 1, 1},
      {0, 2, "Y0", 2, 1}}},
    {"exclusive keeps others out; shared by the holder turns it shared",
     {{0, 2, "Y0", 2, 1}, {10, 1, "N2", 2, 1}, {10, 2, "N1", 2, 1}, {10, 0, "N3", 2, 1},
      {0, 1, "Y0", 1, 1}, {10, 1, "Y0", 1, 2}}},
    {"dropping an exclusive lock removes it",
     {{0, 2, "Y0", 2, 1}, {0, 2, "Y0", 2, 1}, {0, 0, "Y0", -1, 0}}},
    {"dropping a free name is refused; dropping one held by others changes nothing",
     {{0, 0, "N3", -1, 0}, {10, 1, "Y0", 1, 1}, {0, 0, "Y0", 1, 1}}},
    {"a second connection of one workstation shares its holding",
     {{0, 1, "Y0", 1, 1}, {1, 1, "Y0", 1, 1}, {0, -1, nullptr, -1, 0}, {1, 0, "N3", -1, 0}}},
    {"exclusive by one workstation, its second connection asks the same",
     {{0, 2, "Y0", 2, 1}, {1, 2, "Y0", 2, 1}, {1, 1, "Y0", 1, 1}}},
    {"modes other than 0, 1 and 2 are refused and create nothing",
     {{0, 3, "N3", -1, 0}, {0, 9, "N3", -1, 0}, {0, 1, "Y0", 1, 1}, {0, 7, "N3", 1, 1}}},
    {"drop-everything of the owner removes its holdings only",
     {{0, 1, "Y0", 1, 1}, {10, 1, "Y0", 1, 2}, {10, -1, nullptr, 1, 1}, {0, -1, nullptr, -1, 0}}},
};

// Runs every scenario on its own name (differing only in letter case between steps) on one
// shared manager; `tag` keeps concurrent runs apart.
void runScenarios(xlocker& locks, int tag) {
  for (std::size_t s = 0; s < kScenarios.size(); ++s) {
    const Scenario& sc = kScenarios[s];
    std::string name = "db:\\tag" + std::to_string(tag) + "\\case" + std::to_string(s);
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
      const Step& st = sc.steps[i];
      // The added 1 keeps the owner above 0, which the locker refuses. Connections stay below
      // 1000, so tags cannot collide: tag 0 uses 1, 2 and 11, tag 1 uses 1001, 1002 and 1011.
      uint64_t owner = static_cast<uint64_t>(tag) * 1000 + static_cast<uint64_t>(st.conn) + 1;
      const std::string& ws = kWs[st.conn / 10];
      // Even steps ask in upper case and odd ones in lower case, while entry() below is asked in
      // lower case, so all must meet in one entry.
      std::string asked = i % 2 ? name : "DB:\\TAG" + std::to_string(tag) + "\\CASE" + std::to_string(s);
      if (st.mode < 0) {
        EXPECT_TRUE(locks.del_all_user_lock(owner));
      } else {
        // The request is the mode digit directly followed by the name, as in "1DB:\TAG0\CASE0".
        EXPECT_EQ(locks.setregimlock(std::to_string(st.mode) + asked, owner, st.conn, ws), st.reply)
            << sc.what << ", step " << i;
      }
      auto e = locks.entry(name);
      EXPECT_EQ(e ? e->mode : -1, st.modeAfter) << sc.what << ", step " << i;
      EXPECT_EQ(e ? e->holders : 0, st.holdersAfter) << sc.what << ", step " << i;
    }
    // Everything goes with its owners.
    for (int conn : {0, 1, 10}) locks.del_all_user_lock(static_cast<uint64_t>(tag) * 1000 + conn + 1);
    EXPECT_FALSE(locks.entry(name)) << sc.what;
  }
}

TEST(Locker, TableOfCasesFromSeveralThreadsAtOnce) {
  xlocker locks;
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Tags run 0-19, 100-119 and so on up to 700-719, so no two runs share a name or an owner.
      for (int round = 0; round < 20; ++round) runScenarios(locks, t * 100 + round);
    });
  for (auto& th : threads) th.join();
  // Checked after all joins; a record left here would be a holder that outlived its entry or its
  // owner.
  EXPECT_EQ(locks.holderRecords(), 0u);
}

TEST(Locker, OneExclusiveWinnerAmongConcurrentWorkstations) {
  xlocker locks;
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    std::string name = "ROLE" + std::to_string(round);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Starting at 10 keeps the suffix at two digits, so each GUID has its full 38 characters
        // and differs per thread.
        std::string ws = "{00000000-0000-0000-0000-0000000000" + std::to_string(10 + t) + "}";
        if (locks.lock_string(name, 2, 3, static_cast<uint64_t>(t + 1), t, ws)) ++winners;
      });
    for (auto& th : threads) th.join();
    // Nobody releases before the joins, so a second winner would mean two exclusive holders at
    // once.
    EXPECT_EQ(winners.load(), 1);
    for (int t = 0; t < kThreads; ++t) locks.del_all_user_lock(static_cast<uint64_t>(t + 1));
    EXPECT_FALSE(locks.entry(name));
  }
}

TEST(Locker, RefusesMissingNameOrOwner) {
  xlocker locks;
  EXPECT_FALSE(locks.lock_string("", 1, 0, 1, 0, kWs[0]));
  EXPECT_FALSE(locks.lock_string("X", 1, 0, 0, 0, kWs[0]));
  EXPECT_EQ(locks.setregimlock("", 1, 0, kWs[0]), "N3");
  // The mode is read, but the empty name makes the request fail as a refused shared lock, unlike
  // the N3 for an empty request.
  EXPECT_EQ(locks.setregimlock("1", 1, 0, kWs[0]), "N2");  // a mode and no name
  EXPECT_EQ(locks.holderRecords(), 0u);
}

TEST(Locker, ListingShowsLiveHoldersWithNamesCutTo50) {
  xlocker locks;
  std::string longName(70, 'L');
  ASSERT_TRUE(locks.lock_string(longName, 1, 4, 1, 0, kWs[0]));
  ASSERT_TRUE(locks.lock_string("USER:IVANOV", 2, 0, 2, 1, kWs[1]));
  ASSERT_TRUE(locks.lock_string("ghost", 1, 1, 3, 2, kWs[1]));
  // Slot 2 stands for a connection that is gone: an empty line for its slot must leave the lock
  // "ghost" out of the listing.
  auto line = [](int slot) { return slot == 2 ? std::string() : "<conn" + std::to_string(slot) + ">"; };
  std::string list = locks.get_lock_list(line);
  // formatLockLine takes the lock type before the mode, the reverse of lock_string, hence (4, 1)
  // for the lock taken with 1, 4.
  EXPECT_EQ(list, "<conn0>" + formatLockLine(4, 1, std::string(50, 'L')) + "<conn1>" +
                      formatLockLine(0, 2, "USER:IVANOV"));
}

}  // namespace
