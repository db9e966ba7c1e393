// The bytes of a small compound index we write, field by field against the published layout of
// compact and compound index files (header record, interior and exterior nodes).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbf.h"
#include "tempdir.h"
#include "testexpr.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;

namespace {

uint16_t u16(const std::vector<char>& d, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}
uint32_t u32(const std::vector<char>& d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}
std::string cstr(const std::vector<char>& d, size_t at) { return std::string(d.data() + at); }

// An exterior (leaf) node decoded by the published rules: entries of `bytes` bytes after the
// 24-byte node header hold record number, duplicate count and trailing count in that bit order;
// key bytes fill the node from its end.
struct Leaf {
  uint16_t attributes, keys, freeSpace;
  uint32_t left, right, recMask;
  uint8_t dupMask, trailMask, recBits, dupBits, trailBits, bytes;
  std::vector<std::pair<std::string, uint32_t>> entries;
};

Leaf leafAt(const std::vector<char>& d, uint32_t at, int keyLen, char fill) {
  Leaf l{};
  l.attributes = u16(d, at);
  l.keys = u16(d, at + 2);
  l.left = u32(d, at + 4);
  l.right = u32(d, at + 8);
  l.freeSpace = u16(d, at + 12);
  l.recMask = u32(d, at + 14);
  l.dupMask = static_cast<uint8_t>(d[at + 18]);
  l.trailMask = static_cast<uint8_t>(d[at + 19]);
  l.recBits = static_cast<uint8_t>(d[at + 20]);
  l.dupBits = static_cast<uint8_t>(d[at + 21]);
  l.trailBits = static_cast<uint8_t>(d[at + 22]);
  l.bytes = static_cast<uint8_t>(d[at + 23]);
  size_t keyEnd = at + 512;
  std::string prev;
  for (uint16_t i = 0; i < l.keys; ++i) {
    uint64_t info = 0;
    for (int b = 0; b < l.bytes; ++b)
      info |= static_cast<uint64_t>(static_cast<unsigned char>(d[at + 24 + i * l.bytes + static_cast<size_t>(b)])) << (8 * b);
    uint32_t rec = static_cast<uint32_t>(info) & l.recMask;
    uint32_t dup = static_cast<uint32_t>(info >> l.recBits) & l.dupMask;
    uint32_t trail = static_cast<uint32_t>(info >> (l.recBits + l.dupBits)) & l.trailMask;
    size_t stored = static_cast<size_t>(keyLen) - dup - trail;
    keyEnd -= stored;
    std::string key = prev.substr(0, dup) + std::string(d.data() + keyEnd, stored) + std::string(trail, fill);
    l.entries.emplace_back(key, rec);
    prev = key;
  }
  return l;
}

}  // namespace

TEST(CdxLayout, SmallIndexMatchesThePublishedLayoutFieldByField) {
  auto c = std::make_shared<MapCompiler>();
  c->known["QTY > 1"] = {'L', 1, [](const Table& t) { return logical(t.getNumber(t.fieldIndex("QTY")) > 1); }};
  setExprCompiler(c);
  TempDir dir;
  std::string p = dir / "gold.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 6, 0}, {"QTY", 'N', 4, 0}});
    const char* names[] = {"PEAR", "APPLE", "APRIC", "PEAR"};
    for (int i = 0; i < 4; ++i) {
      t->appendBlank();
      t->setString(0, names[i]);
      t->setNumber(1, i);
    }
    t->createTag("", tag("NAME", "NAME", "QTY > 1"));
    t->createTag("", tag("UNAME", "NAME", "", true));
  }
  setExprCompiler(nullptr);
  std::vector<char> d = readFile(dir / "gold.cdx");
  ASSERT_GE(d.size(), 3u * 1024);
  ASSERT_EQ(d.size() % 512, 0u);

  // Tag directory header: root, no free list, 10-byte tag names, compact + compound + structure.
  EXPECT_EQ(u32(d, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u16(d, 12), 10);
  EXPECT_EQ(static_cast<unsigned char>(d[14]), 0xE0);
  EXPECT_EQ(d[15], 1);
  EXPECT_EQ(u16(d, 502), 0);
  EXPECT_EQ(u16(d, 504), 1);  // where a FOR text would start: after the empty key text
  EXPECT_EQ(u16(d, 506), 0);
  EXPECT_EQ(u16(d, 510), 1);

  // The directory is one root leaf holding the tag names in order, each pointing at its header.
  Leaf dirLeaf = leafAt(d, u32(d, 0), 10, ' ');
  EXPECT_EQ(dirLeaf.attributes, 3);  // root + leaf
  ASSERT_EQ(dirLeaf.keys, 2);
  EXPECT_EQ(dirLeaf.left, 0xFFFFFFFFu);
  EXPECT_EQ(dirLeaf.right, 0xFFFFFFFFu);
  EXPECT_EQ(dirLeaf.entries[0].first, "NAME      ");
  EXPECT_EQ(dirLeaf.entries[1].first, "UNAME     ");
  EXPECT_EQ(dirLeaf.recBits + dirLeaf.dupBits + dirLeaf.trailBits <= 8 * dirLeaf.bytes, true);
  EXPECT_EQ(dirLeaf.recMask, (1u << dirLeaf.recBits) - 1);
  EXPECT_EQ(dirLeaf.dupMask, (1u << dirLeaf.dupBits) - 1);
  EXPECT_EQ(dirLeaf.trailMask, (1u << dirLeaf.trailBits) - 1);
  // "NAME" and "UNAME" are stored without their trailing blanks.
  size_t used = 2u * dirLeaf.bytes + 4 + 5;
  EXPECT_EQ(dirLeaf.freeSpace, 488 - used);

  struct Want {
    const char* name;
    uint8_t options;
    const char* forExpr;
    std::vector<std::pair<std::string, uint32_t>> entries;
  };
  const Want want[] = {
      {"NAME", 0x20 | 0x08, "QTY > 1", {{"APRIC ", 3}, {"PEAR  ", 4}}},
      {"UNAME", 0x20 | 0x01, "", {{"APPLE ", 2}, {"APRIC ", 3}, {"PEAR  ", 1}}},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(want[i].name);
    uint32_t h = dirLeaf.entries[i].second;
    ASSERT_EQ(h % 512, 0u);
    ASSERT_LE(h + 1024u, d.size());
    EXPECT_EQ(u32(d, h + 4), 0xFFFFFFFFu);
    EXPECT_EQ(u16(d, h + 12), 6);
    EXPECT_EQ(static_cast<unsigned char>(d[h + 14]), want[i].options);
    EXPECT_EQ(d[h + 15], 1);
    EXPECT_EQ(u16(d, h + 502), 0);
    std::string forText = want[i].forExpr;
    EXPECT_EQ(cstr(d, h + 512), "NAME");
    EXPECT_EQ(u16(d, h + 510), 5);                              // "NAME" and its zero
    EXPECT_EQ(u16(d, h + 504), 5);                              // the FOR text starts after it
    EXPECT_EQ(u16(d, h + 506), forText.empty() ? 0 : forText.size() + 1);
    EXPECT_EQ(cstr(d, h + 512 + u16(d, h + 504)), forText);
    Leaf l = leafAt(d, u32(d, h), 6, ' ');
    EXPECT_EQ(l.attributes, 3);
    EXPECT_EQ(l.left, 0xFFFFFFFFu);
    EXPECT_EQ(l.right, 0xFFFFFFFFu);
    EXPECT_EQ(l.bytes, 3);  // 6-byte keys: 3 bits each for the counts, the rest for record numbers
    EXPECT_EQ(l.dupBits, 3);
    EXPECT_EQ(l.trailBits, 3);
    EXPECT_EQ(l.recBits, 18);
    EXPECT_EQ(l.entries, want[i].entries);
  }
}
