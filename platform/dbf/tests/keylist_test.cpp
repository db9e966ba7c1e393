#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "keylist.h"

using zorv::dbf::KeyList;

namespace {

constexpr int kSize = 8;

std::string entry(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08u", v);
  return std::string(b, kSize);
}

// Every position answers what a plain sorted list of the same entries answers (a sample of the
// positions, and the first entry of every block).
void expectSame(const KeyList& k, const std::vector<uint32_t>& model) {
  ASSERT_EQ(k.size(), model.size());
  for (size_t i = 0; i < model.size(); i += 97) ASSERT_EQ(std::string(k.at(i), kSize), entry(model[i])) << i;
  size_t at = 0;
  for (size_t b = 0; b < k.blockCount(); ++b) {
    ASSERT_EQ(k.blockStart(b), at) << b;
    ASSERT_EQ(std::string(k.at(at), kSize), entry(model[at])) << b;
    at += k.block(b).n;
  }
  for (uint32_t probe : {0u, 5000u, 99999999u, model[model.size() / 3], model[model.size() - 1]}) {
    auto lo = std::lower_bound(model.begin(), model.end(), probe);
    ASSERT_EQ(k.lowerBound(entry(probe).data(), kSize), static_cast<size_t>(lo - model.begin())) << probe;
  }
}

}  // namespace

// Inserts, removals, block splits and blocks replaced by others' leaves keep every position right
// across the chunks the blocks are kept in: the sums of entries before each block are moved, not
// made again, and must stay true.
TEST(DbfKeyList, PositionsStayRightThroughEveryChange) {
  std::mt19937 rng(3);
  KeyList k(kSize);
  std::vector<uint32_t> model;
  for (uint32_t i = 0; i < 600000; ++i) model.push_back(i * 3);
  std::vector<char> flat;
  for (uint32_t v : model) {
    std::string e = entry(v);
    flat.insert(flat.end(), e.begin(), e.end());
  }
  k.assign(flat);
  k.markClean();
  expectSame(k, model);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < 300; ++i) {
      // Half the changes in one small range, so that its blocks split again and again.
      const uint32_t v = static_cast<uint32_t>(i % 2 ? rng() % 1900000 : 900000 + rng() % 3000);
      const std::string e = entry(v);
      auto it = std::lower_bound(model.begin(), model.end(), v);
      const bool has = it != model.end() && *it == v;
      if (rng() % 4 == 0) {
        EXPECT_EQ(k.erase(e.data()), has);
        if (has) model.erase(it);
      } else {
        EXPECT_EQ(k.insert(e.data()), !has);
        if (!has) model.insert(it, v);
      }
    }
    expectSame(k, model);
    // A run of blocks replaced by blocks cut otherwise, as when another user's leaves are read.
    const size_t from = rng() % (k.blockCount() - 3), to = from + 1 + rng() % 3;
    const size_t first = k.blockStart(from), end = k.blockStart(to);
    const size_t pieces = 1 + rng() % 5;
    std::vector<std::unique_ptr<KeyList::Block>> fresh;
    for (size_t p = 0; p < pieces; ++p) {
      const size_t a = first + (end - first) * p / pieces, b = first + (end - first) * (p + 1) / pieces;
      if (a == b) continue;
      auto blk = std::make_unique<KeyList::Block>();
      for (size_t i = a; i < b; ++i) {
        std::string e = entry(model[i]);
        blk->data.insert(blk->data.end(), e.begin(), e.end());
      }
      blk->n = static_cast<uint32_t>(b - a);
      fresh.push_back(std::move(blk));
    }
    k.markClean();
    k.events().clear();
    k.replaceBlocks(from, to, std::move(fresh));
    expectSame(k, model);
  }
}

// Entries sorted in place by their bytes come out as a plain sort of them, whatever their shape:
// random bytes, long shared prefixes, many equal keys told apart only by the record number at
// the end, and widths from a few bytes to the longest key.
TEST(DbfKeyList, EntrySortEqualsAPlainSort) {
  std::mt19937 rng(11);
  struct Shape {
    const char* name;
    size_t keyLen;
    int distinct;   // distinct keys (0: random bytes)
    size_t prefix;  // leading bytes every key shares
  } shapes[] = {
      {"random", 30, 0, 0},      {"shared prefix", 30, 5000, 22}, {"few keys", 8, 40, 0},
      {"one key", 12, 1, 0},     {"short", 1, 0, 0},              {"longest", 240, 300, 200},
      {"blank tails", 20, 1000, 0},
  };
  for (const Shape& s : shapes) {
    const size_t es = s.keyLen + 4, n = 20000 + rng() % 5000;
    std::vector<std::string> keys;
    for (int k = 0; k < std::max(s.distinct, 1); ++k) {
      std::string key(s.keyLen, ' ');
      for (size_t b = 0; b < s.keyLen; ++b) key[b] = b < s.prefix ? 'P' : static_cast<char>(rng() % 256);
      if (std::string(s.name) == "blank tails") key.replace(rng() % s.keyLen, std::string::npos, s.keyLen, ' '), key.resize(s.keyLen);
      keys.push_back(key);
    }
    std::vector<char> entries(n * es);
    for (size_t i = 0; i < n; ++i) {
      std::string key = keys[rng() % keys.size()];
      if (s.distinct == 0)
        for (char& c : key) c = static_cast<char>(rng() % 256);
      std::memcpy(entries.data() + i * es, key.data(), s.keyLen);
      const uint32_t r = static_cast<uint32_t>(i + 1);
      char* rn = entries.data() + i * es + s.keyLen;
      rn[0] = static_cast<char>(r >> 24), rn[1] = static_cast<char>(r >> 16), rn[2] = static_cast<char>(r >> 8), rn[3] = static_cast<char>(r);
    }
    std::vector<std::string> model;
    for (size_t i = 0; i < n; ++i) model.emplace_back(entries.data() + i * es, es);
    std::sort(model.begin(), model.end());
    zorv::dbf::sortEntries(entries.data(), n, es);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(std::string(entries.data() + i * es, es), model[i]) << s.name << " at " << i;
  }
}
