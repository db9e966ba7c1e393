#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "dbf.h"
#include "tempdir.h"
#include "testexpr.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;
using zorv::base::dtos;
using zorv::base::julianFromYmd;
using zorv::base::ymdFromJulian;
using zorv::base::Ymd;

// Outside the anonymous namespace: the tests derive from it, and in a unity batch that would be a
// class with internal linkage in an included file.
class DbfIndex : public ::testing::Test {
protected:
  void SetUp() override {
    auto c = std::make_shared<MapCompiler>();
    c->known["NAME+DTOS(DAY)"] = {'C', 20, [](const Table& t) {
                                     return text(t.getString(t.fieldIndex("NAME")) + dtos(t.getDate(t.fieldIndex("DAY"))));
                                   }};
    c->known["QTY > 0"] = {'L', 1, [](const Table& t) { return logical(t.getNumber(t.fieldIndex("QTY")) > 0); }};
    c->known["NAME > \"B\""] = {'L', 1, [](const Table& t) { return logical(t.getString(t.fieldIndex("NAME")) > "B"); }};
    setExprCompiler(c);
  }
  void TearDown() override { setExprCompiler(nullptr); }
  TempDir dir;
};

namespace {

std::vector<uint32_t> walkBack(Table& t) {
  std::vector<uint32_t> r;
  for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) r.push_back(t.recNo());
  std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace

// Every order walks in the order of a plain sort of its keys, before and after reopening the
// index file, after random appends, changes and deletions.
TEST_F(DbfIndex, OrderEqualsSortOfKeysAfterRandomChanges) {
  std::string p = dir / "big.dbf";
  auto t = Table::create(p, {{"NAME", 'C', 12, 0}, {"QTY", 'N', 12, 2}, {"DAY", 'D', 8, 0}});
  std::mt19937 rng(7);
  auto randomName = [&] {
    std::string s;
    int n = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) s += static_cast<char>("ABCDE\xC0\xE0z "[rng() % 9]);
    return s;
  };
  struct Row {
    std::string name;
    double qty;
    int32_t day;
    bool deleted = false;
  };
  std::vector<Row> rows;
  auto write = [&](Row r) {
    t->setString(0, r.name);
    t->setNumber(1, r.qty);
    t->setDate(2, r.day);
    r.name.resize(12, ' ');
    return r;
  };
  auto randomRow = [&] {
    return Row{randomName(), (static_cast<int>(rng() % 200001) - 100000) / 100.0,
               rng() % 10 == 0 ? 0 : julianFromYmd(1990, 1, 1) + static_cast<int32_t>(rng() % 20000)};
  };
  const int kRows = 1000000;  // a million records, as customers' larger tables hold
  for (int i = 0; i < kRows / 2; ++i) {
    t->appendBlank();
    rows.push_back(write(randomRow()));
  }
  t->createTag("", tag("BYNAME", "NAME"));
  t->createTag("", tag("BYQTY", "QTY"));
  t->createTag("", tag("BYDAY", "DAY", "", false, true));
  t->createTag("", tag("BYBOTH", "NAME+DTOS(DAY)"));
  for (int i = kRows / 2; i < kRows; ++i) {
    t->appendBlank();
    rows.push_back(write(randomRow()));
  }
  for (int i = 0; i < kRows / 10; ++i) {
    uint32_t r = 1 + static_cast<uint32_t>(rng() % rows.size());
    t->goTo(r);
    rows[r - 1] = write(randomRow());
    rows[r - 1].deleted = rng() % 3 == 0;
    t->setDeleted(rows[r - 1].deleted);
  }
  t->setHideDeleted(true);

  auto expected = [&](int which) {
    std::vector<uint32_t> recs;
    for (uint32_t r = 1; r <= rows.size(); ++r)
      if (!rows[r - 1].deleted) recs.push_back(r);
    std::stable_sort(recs.begin(), recs.end(), [&](uint32_t a, uint32_t b) {
      const Row &x = rows[a - 1], &y = rows[b - 1];
      switch (which) {
        case 1: return std::memcmp(x.name.data(), y.name.data(), 12) < 0;
        case 2: return x.qty < y.qty;
        case 3: return x.day > y.day || (x.day == y.day && a > b);  // descending
        default: {
          std::string kx = x.name + dtos(x.day), ky = y.name + dtos(y.day);
          return std::memcmp(kx.data(), ky.data(), 20) < 0;
        }
      }
    });
    if (which == 3) {  // equal days: descending order walks record numbers downwards too
      std::stable_sort(recs.begin(), recs.end(), [&](uint32_t a, uint32_t b) {
        return rows[a - 1].day > rows[b - 1].day || (rows[a - 1].day == rows[b - 1].day && a > b);
      });
    }
    return recs;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int o = 1; o <= 4; ++o) {
      t->setOrder(o);
      auto want = expected(o);
      auto got = walk(*t);
      EXPECT_EQ(t->keyCount(), rows.size()) << "order " << o;
      ASSERT_EQ(got.size(), want.size()) << "order " << o << " pass " << pass;
      auto diff = std::mismatch(got.begin(), got.end(), want.begin());
      ASSERT_TRUE(diff.first == got.end()) << "order " << o << " pass " << pass << " at " << (diff.first - got.begin())
                                           << ": got " << *diff.first << " (" << rows[*diff.first - 1].name << ") want "
                                           << *diff.second << " (" << rows[*diff.second - 1].name << ")";
      if (o == 1) {
        EXPECT_EQ(walkBack(*t), want);
      }
    }
    t->close();
    t = Table::open(p);  // the structural index comes back from its file
    t->setHideDeleted(true);
    ASSERT_EQ(t->orderCount(), 4);
  }
}

TEST_F(DbfIndex, SeeksScopesAndPositions) {
  auto t = Table::create(dir / "names.dbf", {{"NAME", 'C', 8, 0}, {"QTY", 'N', 4, 0}});
  for (const char* n : {"DAVIS", "BAKER", "ADAMS", "BAKER", "CLARK"}) {
    t->appendBlank();
    t->setString(0, n);
    t->setNumber(1, 1);
  }
  t->createTag("", tag("NAME", "NAME"));
  struct Case {
    const char* key;
    bool soft, exact;
    bool found;
    uint32_t recno;  // 6 = end of file
  } cases[] = {
      {"BAKER", false, false, true, 2},  {"BA", false, false, true, 2},    {"BA", false, true, false, 6},
      {"BB", false, false, false, 6},    {"BB", true, false, false, 5},    {"ZZZ", true, false, false, 6},
      {"", false, false, true, 3},       {"CLARK", false, true, true, 5},  {"A", true, false, true, 3},
  };
  for (auto& c : cases) {
    EXPECT_EQ(t->seek(c.key, c.soft, c.exact), c.found) << c.key;
    EXPECT_EQ(t->recNo(), c.recno) << c.key;
    EXPECT_EQ(t->eof(), c.recno == 6) << c.key;
  }
  t->setScope("B", "C");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(t->keyCount(), 3u);
  EXPECT_FALSE(t->seek("ADAMS", false));
  EXPECT_TRUE(t->seek("CLARK", false));
  EXPECT_DOUBLE_EQ(t->orderPos(), 1.0);
  t->setOrderPos(0.5);
  EXPECT_EQ(t->recNo(), 4u);
  t->clearScope();
  t->goTop();
  EXPECT_DOUBLE_EQ(t->orderPos(), 0.2);

  t->createTag("", tag("UNAME", "NAME", "", true));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 2, 5, 1}));
  t->createTag("", tag("DNAME", "NAME", "", false, true));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 5, 4, 2, 3}));
  EXPECT_TRUE(t->seek("BAKER", false));
  EXPECT_EQ(t->recNo(), 4u);
  t->createTag("", tag("BPLUS", "NAME", "NAME > \"B\""));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 4, 5, 1}));
  // A changed record moves in or out of a FOR order on its next write.
  t->goTo(3);
  t->setString(0, "BROWN");
  t->commit();
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 4, 3, 5, 1}));
  t->deleteTag("BPLUS");
  EXPECT_EQ(t->orderCount(), 3);
  EXPECT_EQ(t->orderByTag("bplus"), 0);
}

TEST_F(DbfIndex, NumericAndDateSeeksTakeTextKeys) {
  auto t = Table::create(dir / "nd.dbf", {{"QTY", 'N', 8, 2}, {"DAY", 'D', 8, 0}});
  double q[] = {5, -2.5, 100, 0};
  for (int i = 0; i < 4; ++i) {
    t->appendBlank();
    t->setNumber(0, q[i]);
    t->setDate(1, julianFromYmd(2020, 1, 1 + i * 10));
  }
  t->createTag("", tag("QTY", "QTY"));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 4, 1, 3}));
  EXPECT_TRUE(t->seekText("-2.5", false));
  EXPECT_EQ(t->recNo(), 2u);
  EXPECT_FALSE(t->seekText("6", true));
  EXPECT_EQ(t->recNo(), 3u);
  t->createTag("", tag("DAY", "DAY"));
  EXPECT_TRUE(t->seekText("20200121", false));
  EXPECT_EQ(t->recNo(), 3u);
}

// A compound index laid out by hand from the published description: a tag directory and two tags,
// one UNIQUE and one with a FOR condition, in leaves that use 4-byte entries and compression.
TEST_F(DbfIndex, HandMadeIndexWithUniqueAndForTagsOpensAndSeeks) {
  std::string p = dir / "hand.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 8, 0}, {"QTY", 'N', 4, 0}});
    std::pair<const char*, int> rows[] = {{"BETA", 5}, {"ALPHA", -1}, {"BETA", 7}, {"GAMMA", 0}};
    for (auto& [n, q] : rows) {
      t->appendBlank();
      t->setString(0, n);
      t->setNumber(1, q);
    }
  }
  std::vector<char> f(4608, 0);
  auto le16 = [&](size_t at, unsigned v) { f[at] = static_cast<char>(v); f[at + 1] = static_cast<char>(v >> 8); };
  auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i)); };
  auto header = [&](size_t at, uint32_t root, unsigned keyLen, unsigned opts, const std::string& key, const std::string& cond) {
    le32(at, root);
    le32(at + 4, 0xFFFFFFFF);
    le16(at + 12, keyLen);
    f[at + 14] = static_cast<char>(opts);
    f[at + 15] = 1;
    le16(at + 506, cond.empty() ? 0 : static_cast<unsigned>(cond.size() + 1));
    le16(at + 510, static_cast<unsigned>(key.size() + 1));
    std::memcpy(&f[at + 512], key.data(), key.size());
    std::memcpy(&f[at + 512 + key.size() + 1], cond.data(), cond.size());
  };
  // Leaf with 4-byte entries: record number in 16 bits, duplicate and trailing counts 8 bits each.
  struct Key {
    std::string stored;
    uint32_t rec;
    unsigned dup, trail;
  };
  auto leaf = [&](size_t at, const std::vector<Key>& keys) {
    le16(at, 3);  // root and leaf
    le16(at + 2, static_cast<unsigned>(keys.size()));
    le32(at + 4, 0xFFFFFFFF);
    le32(at + 8, 0xFFFFFFFF);
    le32(at + 14, 0xFFFF);
    f[at + 18] = '\xFF';
    f[at + 19] = '\xFF';
    f[at + 20] = 16;
    f[at + 21] = 8;
    f[at + 22] = 8;
    f[at + 23] = 4;
    size_t pos = at + 512, used = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      uint32_t info = keys[i].rec | keys[i].dup << 16 | keys[i].trail << 24;
      le32(at + 24 + 4 * i, info);
      pos -= keys[i].stored.size();
      std::memcpy(&f[pos], keys[i].stored.data(), keys[i].stored.size());
      used += 4 + keys[i].stored.size();
    }
    le16(at + 12, static_cast<unsigned>(488 - used));
  };
  header(0, 1024, 10, 0x60, "", "");
  leaf(1024, {{"NAMEU", 1536, 0, 5}, {"POSITIVE", 3072, 0, 2}});
  header(1536, 2560, 8, 0x21, "NAME", "");
  leaf(2560, {{"ALPHA", 2, 0, 3}, {"BETA", 1, 0, 4}, {"GAMMA", 4, 0, 3}});
  header(3072, 4096, 8, 0x28, "NAME", "QTY > 0");
  leaf(4096, {{"BETA", 1, 0, 4}, {"", 3, 8, 0}});
  writeFile(dir / "hand.cdx", f);

  auto t = Table::open(p);
  ASSERT_EQ(t->orderCount(), 2);
  OrderInfo u = t->orderInfo(1), c = t->orderInfo(2);
  EXPECT_EQ(u.tagName, "NAMEU");
  EXPECT_TRUE(u.unique);
  EXPECT_EQ(c.tagName, "POSITIVE");
  EXPECT_EQ(c.forExpr, "QTY > 0");
  t->setOrder(1);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 1, 4}));
  EXPECT_TRUE(t->seek("BETA", false));
  EXPECT_EQ(t->recNo(), 1u);
  t->setOrder(2);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3}));
  EXPECT_FALSE(t->seek("GAMMA", false));
  t->goTo(4);
  t->setNumber(1, 9);
  t->commit();
  EXPECT_TRUE(t->seek("GAMMA", false));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3, 4}));
}

// Our index files as an independent reader of the published layout sees them.
TEST_F(DbfIndex, IndependentReaderSeesOurKeysInOrder) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::string p = dir / "x.dbf";
  auto t = Table::create(p, {{"NAME", 'C', 6, 0}});
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string n = "K" + std::to_string((i * 7919) % 3001);
    names.push_back(n);
    t->appendBlank();
    t->setString(0, n);
  }
  t->createTag("", tag("NAME", "NAME"));
  t->close();
  // Many small changes, each written to the file at once (shared open): nodes split, empty and
  // move between pages while the rest of the file stays in place.
  t = Table::open(p);
  std::mt19937 rng(3);
  for (int i = 0; i < 1500; ++i) {
    std::string n = "K" + std::to_string(rng() % 5000);
    if (rng() % 3 == 0) {
      t->appendBlank();
      names.push_back(n);
    } else {
      uint32_t r = 1 + static_cast<uint32_t>(rng() % names.size());
      t->goTo(r);
      names[r - 1] = n;
    }
    t->setString(0, n);
    t->unlockRecord(0);
  }
  t->close();
  std::string out;
  ASSERT_TRUE(runCapture("/usr/bin/python3 -c '\n"
                         "import struct,sys\n"
                         "d=open(sys.argv[1],\"rb\").read()\n"
                         "leaves=[]\n"
                         "def keys(root,klen):\n"
                         "  n=d[root:root+512]; attr,cnt=struct.unpack(\"<HH\",n[:4])\n"
                         "  if not attr&2:\n"
                         "    for i in range(cnt):\n"
                         "      e=n[12+i*(klen+8):12+(i+1)*(klen+8)]\n"
                         "      yield from keys(struct.unpack(\">I\",e[klen+4:])[0],klen)\n"
                         "    return\n"
                         "  leaves.append((root,)+struct.unpack(\"<ii\",n[4:12]))\n"
                         "  rb,db,tb,nb=n[20],n[21],n[22],n[23]; pos=512; prev=b\"\"\n"
                         "  for i in range(cnt):\n"
                         "    v=int.from_bytes(n[24+i*nb:24+(i+1)*nb],\"little\")\n"
                         "    rec=v&((1<<rb)-1); dup=(v>>rb)&((1<<db)-1); tr=(v>>(rb+db))&((1<<tb)-1)\n"
                         "    s=klen-dup-tr; pos-=s; k=prev[:dup]+n[pos:pos+s]+b\" \"*tr; prev=k\n"
                         "    yield k,rec\n"
                         "for name,at in keys(struct.unpack(\"<I\",d[:4])[0],10):\n"
                         "  h=d[at:at+1024]; klen=struct.unpack(\"<H\",h[12:14])[0]\n"
                         "  print(name.decode().strip(), h[512:h.index(0,512)].decode())\n"
                         "  leaves.clear()\n"
                         "  for k,rec in keys(struct.unpack(\"<I\",h[:4])[0],klen): print(k.decode().strip(),rec)\n"
                         "  ok=all(leaves[i][2]==(leaves[i+1][0] if i+1<len(leaves) else -1) and leaves[i][1]==(leaves[i-1][0] if i else -1) for i in range(len(leaves)))\n"
                         "  print(\"siblings\", ok, len(leaves)>20)\n"
                         "' " + dir / "x.cdx" + " 2>&1", out)) << out;
  std::vector<std::pair<std::string, uint32_t>> want;
  for (uint32_t r = 1; r <= names.size(); ++r) want.emplace_back(names[r - 1], r);
  std::sort(want.begin(), want.end(), [](auto& a, auto& b) {
    std::string x = a.first, y = b.first;
    x.resize(6, ' ');
    y.resize(6, ' ');
    return x < y || (x == y && a.second < b.second);
  });
  std::string expect = "NAME NAME\n";
  for (auto& [k, r] : want) expect += k + " " + std::to_string(r) + "\n";
  expect += "siblings True True\n";
  EXPECT_EQ(out, expect);
}

// A damaged index, or one a save left half-written, is an error naming the file when repairs are
// off; every other open (shared, exclusive, read-only) rebuilds it from the table.
TEST_F(DbfIndex, DamagedIndexIsReportedAndRebuiltFromTheTable) {
  struct Case {
    const char* what;
    const char* field;  // the tag's key
    size_t at;
    std::vector<char> bytes;
  };
  const Case cases[] = {
      {"root pointer past the end", "NAME", 1024, {'\x00', '\xF0', '\x7F'}},
      {"save cut short", "NAME", 16, {'\x01'}},
      {"number key of a length other than 8", "QTY", 1024 + 12, {'\x26', '\x00'}},
  };
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive, OpenMode::ReadOnly}) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(static_cast<int>(mode)));
      std::string p = dir / "dmg.dbf";
      {
        auto t = Table::create(p, {{"NAME", 'C', 8, 0}, {"QTY", 'N', 6, 0}});
        for (int i = 0; i < 500; ++i) {
          t->appendBlank();
          t->setString(0, "N" + std::to_string(i));
          t->setNumber(1, i);
        }
        t->createTag("", tag(c.field, c.field));
      }
      auto bytes = readFile(dir / "dmg.cdx");
      std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(c.at));
      writeFile(dir / "dmg.cdx", bytes);
      OpenOptions strict;
      strict.repairIndexes = false;
      try {
        Table::open(p, strict);
        ADD_FAILURE() << "damaged index accepted";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("dmg.cdx"), std::string::npos) << e.what();
      }
      OpenOptions oo;
      oo.mode = mode;
      auto t = Table::open(p, oo);
      t->setOrder(1);
      EXPECT_TRUE(t->seekText(std::string(c.field) == "NAME" ? "N42" : "42", false));
      EXPECT_EQ(t->recNo(), 43u);
      EXPECT_EQ(t->keyCount(), 500u);
      t->close();
      auto repaired = readFile(dir / "dmg.cdx");
      EXPECT_EQ(repaired == bytes, mode == OpenMode::ReadOnly) << "only writable opens repair the file";
      if (mode != OpenMode::ReadOnly) {  // the repaired file reads without repairs
        auto again = Table::open(p, strict);
        again->setOrder(1);
        EXPECT_TRUE(again->seekText(std::string(c.field) == "NAME" ? "N7" : "7", false));
        EXPECT_EQ(again->recNo(), 8u);
      }
    }
  }
}

TEST_F(DbfIndex, SharedOpensSeeEachOthersKeys) {
  std::string p = dir / "sh.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 8, 0}});
    t->createTag("", tag("NAME", "NAME"));
  }
  auto a = Table::open(p), b = Table::open(p);
  a->setOrder(1);
  b->setOrder(1);
  a->appendBlank();
  a->setString(0, "ZED");
  a->unlockRecord(0);
  EXPECT_TRUE(b->seek("ZED", false));
  EXPECT_EQ(b->recNo(), 1u);
  b->lockRecord(1);
  b->setString(0, "ABE");
  b->unlockRecord(0);
  EXPECT_FALSE(a->seek("ZED", false));
  EXPECT_TRUE(a->seek("ABE", false));
}

namespace {

uint32_t le32At(const std::vector<char>& d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}

// The leaves of the tree at `root`, left to right, gathered through the interior nodes.
void leavesOf(const std::vector<char>& d, uint32_t root, int keyLen, std::vector<uint32_t>& out) {
  const unsigned attr = static_cast<unsigned char>(d[root]);
  if (attr & 2) {
    out.push_back(root);
    return;
  }
  const unsigned count = le32At(d, root + 2) & 0xFFFF;
  for (unsigned i = 0; i < count; ++i) {
    size_t at = root + 12 + i * (static_cast<size_t>(keyLen) + 8) + static_cast<size_t>(keyLen) + 4;
    uint32_t child = 0;
    for (int b = 0; b < 4; ++b) child = child << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(b)]);
    leavesOf(d, child, keyLen, out);
  }
}

// Every leaf of the tag whose header is at `header` points at its neighbours, as readers that
// walk the leaves sideways expect.
bool leavesLinked(const std::vector<char>& d, uint32_t header) {
  std::vector<uint32_t> leaves;
  leavesOf(d, le32At(d, header), static_cast<int>(le32At(d, header + 12) & 0xFFFF), leaves);
  for (size_t i = 0; i < leaves.size(); ++i) {
    if (le32At(d, leaves[i] + 4) != (i ? leaves[i - 1] : 0xFFFFFFFFu)) return false;
    if (le32At(d, leaves[i] + 8) != (i + 1 < leaves.size() ? leaves[i + 1] : 0xFFFFFFFFu)) return false;
  }
  return true;
}

}  // namespace

// Two shared opens take turns changing a table with two tags, in batches that split, empty and
// move leaves and make the tree grow. Each follows the other's saves by reading only the nodes
// they changed, walks both orders as a sort of the keys, and saves its own changes on top; a
// fresh open reads the same file, whose leaves stay linked to their neighbours.
// A tag made on an empty table and filled in one exclusive session is first saved with thousands
// of leaves: the levels above them are split into nodes that fit (one node over all of them ran
// past the node's bytes).
TEST_F(DbfIndex, FirstSaveOfManyLeavesBuildsLevelsOfNodesThatFit) {
  std::string p = dir / "filled.dbf";
  const uint32_t kRows = 60000;
  auto key = [&](uint32_t i) {
    char b[21];
    std::snprintf(b, sizeof b, "K%019u", (i * 7919u) % kRows);  // every number once, out of order
    return std::string(b);
  };
  {
    auto t = Table::create(p, {{"NAME", 'C', 20, 0}});
    t->createTag("", tag("BYNAME", "NAME"));
    for (uint32_t i = 0; i < kRows; ++i) {
      t->appendBlank();
      t->setString(0, key(i));
    }
    t->close();
  }
  auto t = Table::open(p);
  t->setOrder(1);
  std::vector<uint32_t> expected(kRows);
  for (uint32_t r = 1; r <= kRows; ++r) expected[(static_cast<uint64_t>(r - 1) * 7919u) % kRows] = r;
  EXPECT_EQ(walk(*t), expected);
  EXPECT_EQ(walkBack(*t), expected);
  for (uint32_t i : {0u, 1u, kRows / 2, kRows - 1}) {
    ASSERT_TRUE(t->seek(key(i), false)) << key(i);
    EXPECT_EQ(t->recNo(), i + 1);
  }
}

TEST_F(DbfIndex, SharedOpensFollowEachOthersSavesNodeByNode) {
  std::string p = dir / "turns.dbf";
  std::vector<std::string> names;
  std::vector<int> qty;
  {
    auto t = Table::create(p, {{"NAME", 'C', 10, 0}, {"QTY", 'N', 8, 0}});
    for (int i = 0; i < 2000; ++i) {
      names.push_back("M" + std::to_string((i * 7919) % 2003));
      qty.push_back((i * 31) % 500);
      t->appendBlank();
      t->setString(0, names.back());
      t->setNumber(1, qty.back());
    }
    t->createTag("", tag("NAME", "NAME"));
    t->createTag("", tag("QTY", "QTY"));
  }
  auto expected = [&](bool byName) {
    std::vector<uint32_t> r(names.size());
    for (uint32_t i = 0; i < r.size(); ++i) r[i] = i + 1;
    std::stable_sort(r.begin(), r.end(), [&](uint32_t a, uint32_t b) {
      return byName ? names[a - 1] < names[b - 1] : qty[a - 1] < qty[b - 1];
    });
    return r;
  };
  std::unique_ptr<Table> opens[2] = {Table::open(p), Table::open(p)};
  std::mt19937 rng(11);
  int appended = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Table& w = *opens[round % 2];
    Table& r = *opens[1 - round % 2];
    const int phase = round / 10, ops = round % 5 == 4 ? 1 : 150;
    for (int i = 0; i < ops; ++i) {
      // Random keys; then keys moved from the middle of the order to its end (leaves empty);
      // then a run of appends below every key (the tree grows at its left edge).
      std::string n = phase == 1 ? "Z" + std::to_string(rng() % 100000)
                      : phase == 2 ? "A" + std::to_string(100000 + appended)
                                   : "M" + std::to_string(rng() % 3000);
      uint32_t rec;
      if (phase == 2 || rng() % 3 == 0) {
        w.appendBlank();
        names.push_back(n);
        qty.push_back(0);
        rec = static_cast<uint32_t>(names.size());
        ++appended;
      } else {
        rec = 1 + static_cast<uint32_t>(rng() % names.size());
        if (phase == 1)  // the middle of the order
          for (int tries = 0; tries < 20 && names[rec - 1].compare(0, 2, "M1") != 0; ++tries)
            rec = 1 + static_cast<uint32_t>(rng() % names.size());
        ASSERT_TRUE(w.lockRecord(rec));
        w.goTo(rec);
        names[rec - 1] = n;
      }
      qty[rec - 1] = static_cast<int>(rng() % 700);
      w.setString(0, n);
      w.setNumber(1, qty[rec - 1]);
      w.unlockRecord(0);
    }
    r.setOrder(r.orderByTag("NAME"));
    ASSERT_EQ(walk(r), expected(true));
    r.setOrder(r.orderByTag("QTY"));
    ASSERT_EQ(walk(r), expected(false));
  }
  for (auto& t : opens) {
    // Whole reads: the open, and a root that moved as the tree grew.
    EXPECT_LE(t->indexReads().whole, 1u);
    EXPECT_GE(t->indexReads().partial, 15u) << t->indexReads().whole;
    t->close();
  }
  OpenOptions exclusive;
  exclusive.mode = OpenMode::Exclusive;
  auto t = Table::open(p, exclusive);
  t->setOrder(t->orderByTag("NAME"));
  EXPECT_EQ(walk(*t), expected(true));
  t->setOrder(t->orderByTag("QTY"));
  EXPECT_EQ(walk(*t), expected(false));
  t->close();
  // The tag directory is one leaf; its record numbers are where the tag headers are.
  std::vector<char> d = readFile(dir / "turns.cdx");
  const uint32_t directory = le32At(d, 0);
  const unsigned tags = le32At(d, directory + 2) & 0xFFFF, bytes = static_cast<unsigned char>(d[directory + 23]);
  ASSERT_EQ(tags, 2u);
  for (unsigned i = 0; i < tags; ++i) {
    uint32_t header = 0;
    for (unsigned b = 0; b < bytes && b < 4; ++b) header |= static_cast<uint32_t>(static_cast<unsigned char>(d[directory + 24 + i * bytes + b])) << (8 * b);
    EXPECT_TRUE(leavesLinked(d, header & le32At(d, directory + 14)));
  }
}

// Keys moved away from a long run of the order empty whole branches of the tree: the saves drop
// the emptied interior nodes node by node (another open follows them without reading the file
// whole), and the order stays right.
TEST_F(DbfIndex, KeysMovedAwayEmptyWholeBranches) {
  std::string p = dir / "branch.dbf";
  std::vector<std::string> names;
  auto name = [](const char* prefix, int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%05d", prefix, n);
    return std::string(b);
  };
  {
    auto t = Table::create(p, {{"NAME", 'C', 10, 0}});
    for (int i = 0; i < 8000; ++i) {
      names.push_back(name("M", i));
      t->appendBlank();
      t->setString(0, names.back());
    }
    t->createTag("", tag("NAME", "NAME"));
  }
  auto reader = Table::open(p);
  reader->setOrder(1);
  auto w = Table::open(p);
  for (uint32_t rec = 1501; rec <= 6500; ++rec) {
    ASSERT_TRUE(w->lockRecord(rec));
    w->goTo(rec);
    names[rec - 1] = name("Z", static_cast<int>(9000 - rec));
    w->setString(0, names[rec - 1]);
    w->unlockRecord(0);
  }
  std::vector<uint32_t> expected(names.size());
  for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i + 1;
  std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return names[a - 1] < names[b - 1]; });
  EXPECT_EQ(walk(*reader), expected);
  EXPECT_EQ(reader->indexReads().whole, 1u);  // the open: every save kept the layout
  w->close();
  reader->close();
  auto again = Table::open(p);
  again->setOrder(1);
  EXPECT_EQ(walk(*again), expected);
  EXPECT_EQ(walkBack(*again), expected);
}

// Another program saves the index without stamping the nodes it writes (it leaves zeros in their
// free bytes) and without the header words that say since when saves were stamped: a shared open
// must read the file whole, not trust the stamps and miss the change.
TEST_F(DbfIndex, UnstampedSaveOfAnotherProgramIsReadWhole) {
  std::string p = dir / "other.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 8, 0}});
    for (int i = 0; i < 500; ++i) {
      t->appendBlank();
      t->setString(0, "N" + std::to_string(1000 + i));
    }
    t->createTag("", tag("NAME", "NAME"));
  }
  auto reader = Table::open(p);
  reader->setOrder(1);
  ASSERT_EQ(walk(*reader).front(), 1u);
  const std::vector<char> before = readFile(dir / "other.cdx");
  {
    auto writer = Table::open(p);
    ASSERT_TRUE(writer->lockRecord(1));
    writer->goTo(1);
    writer->setString(0, "ZZZ");
    writer->unlockRecord(0);
  }
  std::vector<char> after = readFile(dir / "other.cdx");
  for (size_t page = 1024; page + 512 <= after.size(); page += 512) {
    if (page + 512 <= before.size() && std::memcmp(before.data() + page, after.data() + page, 512) == 0) continue;
    char* n = after.data() + page;
    const unsigned count = le32At(after, page + 2) & 0xFFFF;
    size_t stamp = 508;
    if (n[0] & 2) stamp = 24 + count * static_cast<unsigned char>(n[23]);
    if (stamp + 4 <= 512) std::memset(n + stamp, 0, 4);
  }
  std::memset(after.data() + 20, 0, 8);
  {
    std::fstream out(dir / "other.cdx", std::ios::binary | std::ios::in | std::ios::out);
    out.write(after.data(), static_cast<std::streamsize>(after.size()));
  }
  std::vector<uint32_t> order = walk(*reader);
  ASSERT_EQ(order.size(), 500u);
  EXPECT_EQ(order.back(), 1u);
  EXPECT_EQ(reader->indexReads().whole, 2u);
}

// Keys, FOR conditions and filters written in xBase.
TEST(DbfExpressions, XbaseKeysConditionsAndFilters) {
  TempDir dir;
  auto t = Table::create(dir / "xb.dbf", {{"NAME", 'C', 8, 0}, {"QTY", 'N', 6, 2}, {"DAY", 'D', 8, 0}});
  struct Row {
    const char* name;
    double qty;
    int day;
  } rows[] = {{"bob", 5, 3}, {"Alice", -1, 1}, {"BOB", 2.5, 2}, {"carl", 10, 1}};
  for (auto& r : rows) {
    t->appendBlank();
    t->setString(0, r.name);
    t->setNumber(1, r.qty);
    t->setDate(2, julianFromYmd(2024, 5, r.day));
  }
  t->goTo(4);
  t->setDeleted(true);
  struct Case {
    TagDef def;
    std::vector<uint32_t> order;
    const char* seek;
    uint32_t found;
  } cases[] = {
      {tag("UNAME", "UPPER(NAME)"), {2, 1, 3, 4}, "BOB", 1},
      {tag("BOTH", "UPPER(NAME)+DTOS(DAY)"), {2, 3, 1, 4}, "BOB     20240503", 1},
      {tag("SQTY", "STR(QTY,8,2)"), {3, 1, 2, 4}, "    2.50", 3},
      {tag("LIVE", "NAME", ".NOT. DELETED()"), {2, 3, 1}, "carl", 0},
      {tag("DQTY", "QTY", "", false, true), {4, 1, 3, 2}, "", 0},
      {tag("UUP", "UPPER(NAME)", "", true), {2, 1, 4}, "CARL", 4},
      {tag("TRIMMED", "ALLTRIM(NAME)"), {2, 3, 1, 4}, "Alice", 2},
  };
  for (auto& c : cases) {
    t->createTag("", c.def);
    EXPECT_EQ(walk(*t), c.order) << c.def.keyExpr;
    if (*c.seek) {
      EXPECT_EQ(t->seek(c.seek, false), c.found != 0) << c.def.keyExpr;
      if (c.found) {
        EXPECT_EQ(t->recNo(), c.found) << c.def.keyExpr;
      }
    }
  }
  EXPECT_EQ(t->orderInfo(t->orderByTag("TRIMMED")).keyLength, 5);  // the longest trimmed name
  t->setOrder(t->orderByTag("UNAME"));
  t->setFilter("QTY > 0 .AND. UPPER(NAME) = \"B\"");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(t->count(), 2u);
  EXPECT_THROW(t->setFilter("QTY +"), Error);
  EXPECT_THROW(t->setFilter("QTY + 1"), Error);
  t->goTop();
  EXPECT_EQ(t->evaluate("LEN(TRIM(NAME)) * 2").number, 6);
}

// UPPER() over a table stored in CP866 folds exactly the letters: no two codes that differ in a
// Russian letter share a key in a unique tag, a seek in either case finds its code, and the seek
// key the table builds agrees with its tags.
TEST(DbfExpressions, Cp866KeysFoldRussianLetters) {
  using zorv::base::cp1251ToCp866;
  TempDir dir;
  CreateOptions co;
  co.codePage = kCp866;
  auto t = Table::create(dir / "dos.dbf", {{"CODE", 'C', 4, 0}}, co);
  t->setTranslate(true);
  // Windows-1251 text, stored as CP866.
  const std::vector<std::string> codes = {"\xDF" "2", "\xCF" "2", "\xFF" "2", "\xB8" "1", "\xA8" "1",
                                          "\xD0" "5", "\xC0" "5", "b7", "B7"};  // Я2 П2 я2 ё1 Ё1 Р5 А5
  for (const std::string& c : codes) {
    t->appendBlank();
    t->setString(0, c);
  }
  t->commit();
  t->createTag("", tag("UCODE", "UPPER(CODE)", "", true));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{8, 7, 2, 6, 1, 4}));  // B7 А5 П2 Р5 Я2 Ё1, by CP866 bytes
  struct Case {
    const char* seek;  // Windows-1251
    uint32_t found;
  } cases[] = {
      {"\xFF" "2", 1}, {"\xDF" "2", 1}, {"\xCF" "2", 2}, {"\xEF" "2", 2}, {"\xB8" "1", 4}, {"\xA8" "1", 4},
      {"\xF0" "5", 6}, {"\xE0" "5", 7}, {"b7", 8},     {"\xDF" "5", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t->seek(t->upperKey(cp1251ToCp866(c.seek)), false), c.found != 0) << c.seek;
    if (c.found) {
      EXPECT_EQ(t->recNo(), c.found) << c.seek;
    }
  }
  t->setOrder(0);
  t->setFilter(cp1251ToCp866("UPPER(CODE) = \"\xDF\" .OR. LOWER(CODE) = \"\xB8\""));  // Я, ё
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3, 4, 5}));
  // Every byte: letters fold to their capitals, anything else (pseudographics) stays.
  for (int b = 0; b < 256; ++b) {
    int want = b;
    if (b >= 'a' && b <= 'z') want = b - 32;
    else if (b >= 0xA0 && b <= 0xAF) want = b - 0x20;  // а..п
    else if (b >= 0xE0 && b <= 0xEF) want = b - 0x50;  // р..я
    else if (b == 0xF1) want = 0xF0;                   // ё
    EXPECT_EQ(uint8_t(t->upperKey(std::string(1, char(b)))[0]), want) << b;
  }
}

// Tables in Windows-1251 (or with no code page mark) keep their keys byte for byte.
TEST(DbfExpressions, Cp1251KeysUnchanged) {
  const std::vector<std::string> codes = {"\xFF" "2", "\x9F" "1", "\xB8\xA8", "\xE0\xC0", "ab", "\xB3\xBA"};
  for (uint8_t cp : {uint8_t(0xC9), uint8_t(0)}) {
    TempDir dir;
    CreateOptions co;
    co.codePage = cp;
    auto t = Table::create(dir / "win.dbf", {{"CODE", 'C', 4, 0}}, co);
    for (const std::string& c : codes) {
      t->appendBlank();
      t->setString(0, c);
    }
    t->commit();
    t->createTag("", tag("UCODE", "UPPER(CODE)"));
    for (t->goTop(); !t->eof(); t->skip(1)) {
      const std::string raw(t->rawField(0));
      EXPECT_EQ(t->currentKey(), zorv::base::upper1251(raw)) << int(cp) << " " << raw;
      EXPECT_EQ(t->upperKey(raw), zorv::base::upper1251(raw)) << int(cp) << " " << raw;
    }
  }
}

// Tags of a CP866 table whose UPPER() or LOWER() keys were folded by the Windows-1251 rules (made
// before the keys followed the CP866 letters, or by another program) are rebuilt when the index is
// read: in the file by a writer, in memory by a read-only open. Keys made by the CP866 rules are
// never rebuilt, whatever bytes the records hold.
TEST(DbfExpressions, Cp866TagsFoldedByOtherLettersAreRebuiltWhenRead) {
  using zorv::base::cp1251ToCp866;
  using zorv::base::utf8ToCp1251;
  TempDir dir;
  const std::vector<std::string> names = {"Иванов", "петров", "Ёжиков", "ёлкин", "Сидоров", "сыр"};
  const std::vector<TagDef> tags = {tag("UNAME", "UPPER(NAME)"), tag("LNAME", "lower( NAME )"),
                                    tag("UCODE", "UPPER(NAME) + STR(NUM, 3)"), tag("PLAIN", "NAME")};
  // The same stored bytes in a table marked Windows-1251: its UPPER() and LOWER() fold the CP866
  // bytes as the old keys did.
  const std::string old = dir / "old.dbf", good = dir / "good.dbf";
  for (const std::string& file : {old, good}) {
    CreateOptions co;
    co.codePage = file == good ? kCp866 : 0xC9;
    auto t = Table::create(file, {{"NAME", 'C', 12, 0}, {"NUM", 'N', 3, 0}}, co);
    for (size_t i = 0; i < names.size(); ++i) {
      t->appendBlank();
      t->setString(0, cp1251ToCp866(utf8ToCp1251(names[i])));
      t->setNumber(1, double(i));
    }
    for (int b = 0x80; b < 0x100; b += 12) {  // every byte in a key of the good table
      std::string all;
      for (int c = b; c < b + 12 && c < 0x100; ++c) all += char(c);
      t->appendBlank();
      t->setString(0, all);
    }
    t->commit();
    for (const TagDef& d : tags) t->createTag("", d);
    t->close();
  }
  {
    std::fstream f(old, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(29);
    f.put(char(kCp866));
  }
  const std::vector<char> oldIndex = readFile(dir / "old.cdx"), goodIndex = readFile(dir / "good.cdx");
  struct Seek {
    const char *tag, *key;  // UTF-8, as a user types it
    uint32_t found;
  } seeks[] = {{"UNAME", "ЁЖИКОВ", 3}, {"UNAME", "ПЕТРОВ", 2}, {"UNAME", "СЫР", 6}, {"LNAME", "ёлкин", 4},
               {"LNAME", "иванов", 1}, {"UCODE", "СИДОРОВ", 5}};
  for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::Shared, OpenMode::Exclusive}) {
    writeFile(dir / "old.cdx", oldIndex);
    for (int pass = 0; pass < 2; ++pass) {
      OpenOptions o;
      o.mode = mode;
      auto t = Table::open(old, o);
      t->setTranslate(true);
      for (const Seek& c : seeks) {
        t->setOrder(t->orderByTag(c.tag));
        EXPECT_TRUE(t->seekText(utf8ToCp1251(c.key), false)) << c.key << " " << int(mode) << " " << pass;
        EXPECT_EQ(t->recNo(), c.found) << c.key << " " << int(mode);
      }
      t->close();
      // A writer put the rebuilt tags in the file: the next open reads them as they are.
      EXPECT_EQ(readFile(dir / "old.cdx") == oldIndex, mode == OpenMode::ReadOnly) << int(mode) << " " << pass;
    }
    OpenOptions o;
    o.mode = mode;
    auto t = Table::open(good, o);
    t->setOrder(t->orderByTag("UNAME"));
    EXPECT_TRUE(t->seekText(cp1251ToCp866(utf8ToCp1251("ЁЛКИН")), false)) << int(mode);
    t->close();
    EXPECT_EQ(readFile(dir / "good.cdx"), goodIndex) << int(mode);
  }
}

// Expressions see a memo of a CP866 table as stored, as they see its character fields, whether
// the table is read with translation or not.
TEST(DbfExpressions, Cp866MemosInExpressionsAreStoredBytes) {
  using zorv::base::cp1251ToCp866;
  using zorv::base::utf8ToCp1251;
  TempDir dir;
  CreateOptions co;
  co.codePage = kCp866;
  auto t = Table::create(dir / "memo.dbf", {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}}, co);
  t->setTranslate(true);
  for (const char* note : {"Ёлка зелёная", "Ель", "ёлочка"}) {
    t->appendBlank();
    t->setString(0, utf8ToCp1251("Ёлка"));
    t->putMemo(1, utf8ToCp1251(note));
  }
  t->commit();
  const std::string filter = cp1251ToCp866(utf8ToCp1251(R"("ЁЛ" $ UPPER(NOTE) .AND. LEFT(NOTE, 1) = LEFT(NAME, 1))"));
  for (bool translate : {true, false}) {
    t->setTranslate(translate);
    t->setFilter(filter);
    EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1})) << translate;
    t->setFilter("");
    t->goTo(3);
    EXPECT_EQ(t->evaluate("UPPER(NOTE)").text, cp1251ToCp866(utf8ToCp1251("ЁЛОЧКА"))) << translate;
  }
}

// A hand-picked set of record numbers narrows the table together with the filter, in any order,
// and a tag build reports how far it got.
TEST(DbfExpressions, RecordSetAndTagProgress) {
  TempDir dir;
  auto t = Table::create(dir / "rs.dbf", {{"NAME", 'C', 8, 0}, {"QTY", 'N', 6, 0}});
  const char* names[] = {"e", "d", "c", "b", "a"};
  for (int i = 0; i < 5; ++i) {
    t->appendBlank();
    t->setString(0, names[i]);
    t->setNumber(1, i + 1);
  }
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  t->setTagProgress([&](uint32_t done, uint32_t total) { progress.push_back({done, total}); });
  t->createTag("", tag("NAME", "NAME"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(5u, 5u));
  t->setRecordSet({4, 1, 2, 99, 0});
  EXPECT_TRUE(t->hasRecordSet());
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{4, 2, 1}));  // in NAME order
  EXPECT_EQ(t->count(), 3u);
  t->setFilter("QTY > 1");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{4, 2}));
  t->setFilter("");
  t->setOrder(0);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 4}));
  t->clearRecordSet();
  EXPECT_EQ(t->count(), 5u);
}

// Two processes append to one indexed table at once; the index ends up holding every key in order.
TEST(DbfConcurrency, TwoProcessesKeepOneIndex) {
  TempDir dir;
  std::string p = dir / "two.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 8, 0}});
    t->createTag("", tag("NAME", "NAME"));
  }
  const int kEach = 300;
  auto work = [&](const char* prefix) {
    auto t = Table::open(p);
    for (int i = 0; i < kEach; ++i) {
      t->appendBlank();
      t->setString(0, prefix + std::to_string((i * 7) % kEach));
      t->unlockRecord(0);
    }
  };
  pid_t child = forkWorker([&] { work("B"); });
  work("A");
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(exitedWell(status));
  auto t = Table::open(p);
  t->setOrder(1);
  EXPECT_EQ(t->keyCount(), 2u * kEach);
  std::vector<std::string> keys;
  for (t->goTop(); !t->eof(); t->skip()) keys.push_back(t->getString(0));
  ASSERT_EQ(keys.size(), 2u * kEach);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_TRUE(t->seek("B299", false, true));
}

// A reader seeks while another process adds keys all over the tree, saving after each: the reader
// follows the saves node by node without waiting for the writer's lock, never takes a node that is
// being written, and ends up with every key.
TEST(DbfConcurrency, SeeksWhileAnotherProcessSaves) {
  TempDir dir;
  std::string p = dir / "busy.dbf";
  const int kOld = 3000, kNew = 3000;
  auto name = [](int n) {
    char b[16];
    std::snprintf(b, sizeof b, "K%05d", n);
    return std::string(b);
  };
  {
    auto t = Table::create(p, {{"NAME", 'C', 8, 0}});
    for (int i = 0; i < kOld; ++i) {
      t->appendBlank();
      t->setString(0, name(2 * ((i * 7919) % kOld)));
    }
    t->createTag("", tag("NAME", "NAME"));
  }
  auto reader = Table::open(p);
  reader->setOrder(1);
  pid_t child = forkWorker([&] {
    auto t = Table::open(p);
    for (int i = 0; i < kNew; ++i) {
      t->appendBlank();
      t->setString(0, name(2 * ((i * 997) % kOld) + 1));
      t->unlockRecord(0);
    }
  });
  std::mt19937 rng(5);
  int status = 0, seeks = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const std::string k = name(2 * static_cast<int>(rng() % kOld));
    ASSERT_TRUE(reader->seek(k, false, true)) << k << " after " << seeks << " seeks";
    ASSERT_EQ(reader->getString(0).substr(0, 6), k);
    ++seeks;
  }
  ASSERT_TRUE(exitedWell(status));
  for (int i = 0; i < kNew; ++i) {
    const std::string k = name(2 * ((i * 997) % kOld) + 1);
    ASSERT_TRUE(reader->seek(k, false, true)) << k;
  }
  EXPECT_EQ(reader->keyCount(), static_cast<uint32_t>(kOld + kNew));
  EXPECT_EQ(reader->indexReads().whole, 1u);  // the open
  EXPECT_GT(reader->indexReads().partial, 0u) << seeks << " seeks";
}

// Index files besides the structural one: made, closed, opened again, kept up to date, rebuilt.
TEST(DbfExpressions, ExtraIndexFilesAndReindex) {
  TempDir dir;
  std::string p = dir / "ex.dbf";
  auto t = Table::create(p, {{"NAME", 'C', 6, 0}, {"QTY", 'N', 4, 0}});
  for (const char* n : {"pear", "apple", "fig"}) {
    t->appendBlank();
    t->setString(0, n);
  }
  t->createTag("", tag("NAME", "NAME"));
  t->createIndex(dir / "byqty.cdx", tag("BYQTY", "QTY", "", false, true));
  EXPECT_EQ(t->orderCount(), 2);
  EXPECT_EQ(t->indexFiles().size(), 2u);
  t->closeIndexes();  // the structural index stays
  EXPECT_EQ(t->orderCount(), 1);
  t->goTo(2);
  t->setNumber(1, 7);  // not seen by the closed file
  t->commit();
  t->openIndex(dir / "byqty.cdx");
  t->setOrder(t->orderByTag("BYQTY"));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 2, 1}));  // stale: all keys still 0
  t->reindex();
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 3, 1}));
  t->close();
  t = Table::open(p);
  EXPECT_EQ(t->orderCount(), 1);  // only the structural index opens with the table
}
