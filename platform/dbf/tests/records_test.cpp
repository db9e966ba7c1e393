// Records named by an order's keys, and a pass over given records: what the SQL engine reads a
// range of an index with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbf.h"
#include "tempdir.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;

namespace {

class ScopeRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // 3000 records, N = (i * 7) % 100: every key value appears 30 times across the file.
    auto t = Table::create(dir_ / "r.dbf", {{"ID", 'N', 6, 0}, {"N", 'N', 4, 0}, {"PAD", 'C', 200, 0}});
    for (int i = 1; i <= 3000; ++i) {
      t->appendBlank();
      t->setNumber(0, i);
      t->setNumber(1, (i * 7) % 100);
      t->setString(2, std::string(size_t(i % 200), 'x'));
    }
    TagDef tag;
    tag.name = tag.keyExpr = "N";
    t->createTag("", tag);
    t->close();
  }
  TempDir dir_;
};

TEST_F(ScopeRecords, AScopeNamesItsRecordsInKeyOrderWithoutReadingThem) {
  auto t = Table::open(dir_ / "r.dbf");
  t->setOrder(t->orderByTag("N"));
  t->setScope(numberKey(10), numberKey(12));
  std::vector<uint32_t> recs = t->scopeRecords();
  ASSERT_EQ(recs.size(), 90u);
  for (size_t i = 1; i < recs.size(); ++i) {
    double a = double((recs[i - 1] * 7) % 100), b = double((recs[i] * 7) % 100);
    EXPECT_TRUE(a < b || (a == b && recs[i - 1] < recs[i])) << i;  // key order, then record order
    EXPECT_GE(b, 10);
    EXPECT_LE(b, 12);
  }
}

TEST_F(ScopeRecords, AVisitReadsEachGivenRecordAsTheFileHoldsItAndSkipsHiddenDeletions) {
  auto t = Table::open(dir_ / "r.dbf");
  // this handle's own change, not yet written, and another handle's, both seen
  t->goTo(5);
  t->setNumber(1, 999);
  auto other = Table::open(dir_ / "r.dbf");
  other->goTo(2000);
  ASSERT_TRUE(other->lockRecord(2000));
  other->setDeleted(true);
  other->commit();
  other->unlockRecord(2000);
  t->setHideDeleted(true);
  // close together (one read), far apart (one read each), at the very end
  std::vector<uint32_t> recs = {1, 2, 3, 5, 40, 1999, 2000, 2001, 2998, 2999, 3000, 3001};
  std::vector<std::string> seen;
  t->visitRecords(recs, [&](uint32_t r) {
    EXPECT_EQ(t->recNo(), r);
    seen.push_back(std::to_string(r) + ":" + std::to_string(int(t->getNumber(0))) + "/" +
                   std::to_string(int(t->getNumber(1))) + "/" + std::to_string(t->getTrim(2).size()));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1/7/1", "2:2/14/2", "3:3/21/3", "5:5/999/5", "40:40/80/40",
                                            "1999:1999/93/199", "2001:2001/7/1", "2998:2998/86/198",
                                            "2999:2999/93/199", "3000:3000/0/0"}));
  EXPECT_TRUE(t->eof());
}

}  // namespace
