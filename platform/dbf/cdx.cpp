#include "cdx.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "fileio.h"
#include "platform/base/paths.h"

namespace zorv::dbf {

// ---- KeyList --------------------------------------------------------------------------------

void KeyList::reindexPrefix() const {
  prefix_.resize(blocks_.size());
  size_t sum = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    prefix_[i] = sum;
    sum += blocks_[i].n;
  }
  prefixValid_ = true;
}

const char* KeyList::at(size_t i) const {
  if (!prefixValid_) reindexPrefix();
  size_t b = static_cast<size_t>(std::upper_bound(prefix_.begin(), prefix_.end(), i) - prefix_.begin()) - 1;
  return blocks_[b].data.data() + (i - prefix_[b]) * es_;
}

size_t KeyList::blockFor(const char* probe, size_t len, bool upper) const {
  size_t lo = 0, hi = blocks_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = std::memcmp(last(blocks_[mid]), probe, len);
    if (upper ? c > 0 : c >= 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

uint32_t KeyList::searchBlock(const Block& blk, const char* probe, size_t len, bool upper) const {
  uint32_t lo = 0, hi = blk.n;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int c = std::memcmp(blk.data.data() + static_cast<size_t>(mid) * es_, probe, len);
    if (upper ? c > 0 : c >= 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

size_t KeyList::bound(const char* probe, size_t len, bool upper) const {
  size_t b = blockFor(probe, len, upper);
  if (b == blocks_.size()) return size_;
  if (!prefixValid_) reindexPrefix();
  return prefix_[b] + searchBlock(blocks_[b], probe, len, upper);
}

size_t KeyList::lowerBound(const char* probe, size_t len) const { return bound(probe, len, false); }
size_t KeyList::upperBound(const char* probe, size_t len) const { return bound(probe, len, true); }

bool KeyList::insert(const char* entry) {
  size_t b = blockFor(entry, es_, false);
  if (blocks_.empty()) {
    blocks_.push_back(Block{});
    b = 0;
  } else if (b == blocks_.size()) {
    b = blocks_.size() - 1;
  }
  Block& blk = blocks_[b];
  uint32_t lo = searchBlock(blk, entry, static_cast<size_t>(es_), false);
  if (lo < blk.n && std::memcmp(blk.data.data() + static_cast<size_t>(lo) * es_, entry, es_) == 0) return false;
  blk.data.insert(blk.data.begin() + static_cast<ptrdiff_t>(lo) * es_, entry, entry + es_);
  ++blk.n;
  blk.dirty = true;
  if (blk.n >= kMax) splitBlock(b, {blk.n / 2, blk.n - blk.n / 2});
  ++size_;
  ++version_;
  prefixValid_ = false;
  return true;
}

bool KeyList::erase(const char* entry) {
  size_t b = blockFor(entry, es_, false);
  if (b == blocks_.size()) return false;
  Block& blk = blocks_[b];
  uint32_t lo = searchBlock(blk, entry, static_cast<size_t>(es_), false);
  if (lo >= blk.n || std::memcmp(blk.data.data() + static_cast<size_t>(lo) * es_, entry, es_) != 0) return false;
  blk.data.erase(blk.data.begin() + static_cast<ptrdiff_t>(lo) * es_,
                 blk.data.begin() + static_cast<ptrdiff_t>(lo + 1) * es_);
  blk.dirty = true;
  if (--blk.n == 0) {
    if (blk.page) freed_.push_back(blk.page);
    blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(b));
    if (!blocks_.empty()) events_.push_back({b, -1});
    // Neighbours change their sibling pointers.
    if (b > 0) blocks_[b - 1].dirty = true;
    if (b < blocks_.size()) blocks_[b].dirty = true;
  }
  --size_;
  ++version_;
  prefixValid_ = false;
  return true;
}

void KeyList::splitBlock(size_t b, const std::vector<uint32_t>& counts) {
  Block whole = std::move(blocks_[b]);
  std::vector<Block> parts;
  uint32_t at = 0;
  for (uint32_t c : counts) {
    Block p;
    p.data.assign(whole.data.begin() + static_cast<ptrdiff_t>(at) * es_, whole.data.begin() + static_cast<ptrdiff_t>(at + c) * es_);
    p.n = c;
    at += c;
    parts.push_back(std::move(p));
  }
  parts[0].page = whole.page;  // the first piece keeps the page
  blocks_[b] = std::move(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(b + i), std::move(parts[i]));
    events_.push_back({b + i - 1, +1});
  }
  if (b > 0) blocks_[b - 1].dirty = true;
  if (b + parts.size() < blocks_.size()) blocks_[b + parts.size()].dirty = true;
  prefixValid_ = false;
}

void KeyList::assignLeaves(const std::vector<const char*>& sorted, const std::vector<uint32_t>& counts,
                           const std::vector<uint32_t>& pages) {
  // The entries may live in the blocks being replaced: build the new blocks first.
  std::vector<Block> fresh;
  fresh.reserve(counts.size());
  size_t at = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    Block b;
    b.data.resize(static_cast<size_t>(counts[i]) * es_);
    for (uint32_t k = 0; k < counts[i]; ++k) std::memcpy(b.data.data() + static_cast<size_t>(k) * es_, sorted[at + k], es_);
    b.n = counts[i];
    b.page = pages[i];
    b.dirty = false;
    at += counts[i];
    fresh.push_back(std::move(b));
  }
  blocks_ = std::move(fresh);
  events_.clear();
  freed_.clear();
  size_ = at;
  ++version_;
  prefixValid_ = false;
}

void KeyList::assign(const std::vector<char>& sorted) {
  blocks_.clear();
  events_.clear();
  freed_.clear();
  size_t n = sorted.size() / es_;
  const uint32_t per = kMax / 2;
  for (size_t i = 0; i < n; i += per) {
    Block b;
    size_t m = std::min<size_t>(per, n - i);
    b.data.assign(sorted.begin() + static_cast<ptrdiff_t>(i * es_), sorted.begin() + static_cast<ptrdiff_t>((i + m) * es_));
    b.n = static_cast<uint32_t>(m);
    blocks_.push_back(std::move(b));
  }
  size_ = n;
  ++version_;
  prefixValid_ = false;
}

void KeyList::assignGather(const char* base, const std::vector<uint32_t>& order) {
  blocks_.clear();
  events_.clear();
  freed_.clear();
  const size_t n = order.size(), es = static_cast<size_t>(es_);
  const uint32_t per = kMax / 2;
  blocks_.reserve(n / per + 1);
  for (size_t i = 0; i < n; i += per) {
    Block b;
    size_t m = std::min<size_t>(per, n - i);
    b.data.resize(m * es);
    for (size_t k = 0; k < m; ++k) std::memcpy(b.data.data() + k * es, base + static_cast<size_t>(order[i + k]) * es, es);
    b.n = static_cast<uint32_t>(m);
    blocks_.push_back(std::move(b));
  }
  size_ = n;
  ++version_;
  prefixValid_ = false;
}

void KeyList::clear() {
  blocks_.clear();
  size_ = 0;
  ++version_;
  prefixValid_ = false;
}

// ---- Order ----------------------------------------------------------------------------------

bool Order::entryFor(const Table& table, uint32_t recno, std::string& entry) const {
  if (forCond && !forCond->eval(table).logical) return false;
  entry = keyBytes(key->eval(table), keyLen);
  char r[4];
  putBe32(r, recno);
  entry.append(r, 4);
  return true;
}

// ---- File layout ----------------------------------------------------------------------------

namespace {

constexpr size_t kNode = 512;
constexpr size_t kTagHeader = 1024;
constexpr size_t kLeafData = kNode - 24;  // 488 bytes of packed info and key bytes
constexpr size_t kInteriorData = kNode - 12;

int bitsFor(uint64_t v) {
  int b = 0;
  while (v) {
    ++b;
    v >>= 1;
  }
  return b;
}

struct LeafFormat {
  int n;            // bytes per entry info
  int rnBits, dupBits, trailBits;
};

LeafFormat leafFormat(int keyLen, uint32_t maxRecno) {
  LeafFormat f{};
  f.dupBits = f.trailBits = std::max(1, bitsFor(static_cast<uint64_t>(keyLen)));
  int need = std::max(bitsFor(maxRecno), 1) + f.dupBits + f.trailBits;
  f.n = std::max(3, (need + 7) / 8);
  f.rnBits = std::min(32, 8 * f.n - f.dupBits - f.trailBits);
  return f;
}

struct NodeRef {
  uint32_t offset;
  std::string lastEntry;  // key + record number of the node's last key
};

// Leading bytes shared with the previous key and trailing fill bytes of entry i of a leaf.
void compression(const char* const* e, size_t i, int keyLen, char fill, int& dup, int& trail) {
  dup = 0;
  if (i)
    while (dup < keyLen && e[i - 1][dup] == e[i][dup]) ++dup;
  trail = 0;
  while (trail < keyLen - dup && e[i][keyLen - 1 - trail] == fill) ++trail;
}

// How many of `n` entries fit one leaf with format `f`.
size_t leafFit(const char* const* e, size_t n, int keyLen, char fill, const LeafFormat& f) {
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    int dup, trail;
    compression(e, i, keyLen, fill, dup, trail);
    used += f.n + static_cast<size_t>(keyLen - dup - trail);
    if (used > kLeafData) return i;
  }
  return n;
}

// Writes one leaf node of `n` entries (which must fit) into `node` (512 bytes).
void encodeLeaf(char* node, const char* const* e, size_t n, int keyLen, char fill, uint32_t left, uint32_t right, bool root) {
  uint32_t maxRec = 0;
  for (size_t i = 0; i < n; ++i) maxRec = std::max(maxRec, be32(e[i] + keyLen));
  LeafFormat f = leafFormat(keyLen, maxRec);
  std::memset(node, 0, kNode);
  size_t used = 0, keyPos = kNode;
  for (size_t i = 0; i < n; ++i) {
    int dup, trail;
    compression(e, i, keyLen, fill, dup, trail);
    size_t stored = static_cast<size_t>(keyLen - dup - trail);
    uint64_t info = be32(e[i] + keyLen) | static_cast<uint64_t>(dup) << f.rnBits |
                    static_cast<uint64_t>(trail) << (f.rnBits + f.dupBits);
    for (int b = 0; b < f.n; ++b) node[24 + i * f.n + b] = static_cast<char>((info >> (8 * b)) & 0xFF);
    keyPos -= stored;
    std::memcpy(node + keyPos, e[i] + dup, stored);
    used += f.n + stored;
  }
  putLe16(node, root ? 3 : 2);
  putLe16(node + 2, static_cast<uint16_t>(n));
  putLe32(node + 4, left);
  putLe32(node + 8, right);
  putLe16(node + 12, static_cast<uint16_t>(kLeafData - used));
  putLe32(node + 14, f.rnBits >= 32 ? 0xFFFFFFFFu : ((1u << f.rnBits) - 1));
  node[18] = static_cast<char>((1 << f.dupBits) - 1);
  node[19] = static_cast<char>((1 << f.trailBits) - 1);
  node[20] = static_cast<char>(f.rnBits);
  node[21] = static_cast<char>(f.dupBits);
  node[22] = static_cast<char>(f.trailBits);
  node[23] = static_cast<char>(f.n);
}

// Writes one interior node: for each child its last entry (key + record number) and its page.
void encodeInterior(char* node, const std::vector<std::pair<const std::string*, uint32_t>>& kids, int keyLen,
                    uint32_t left, uint32_t right, bool root) {
  std::memset(node, 0, kNode);
  putLe16(node, root ? 1 : 0);
  putLe16(node + 2, static_cast<uint16_t>(kids.size()));
  putLe32(node + 4, left);
  putLe32(node + 8, right);
  for (size_t k = 0; k < kids.size(); ++k) {
    char* slot = node + 12 + k * (keyLen + 8);
    std::memcpy(slot, kids[k].first->data(), static_cast<size_t>(keyLen) + 4);
    putBe32(slot + keyLen + 4, kids[k].second);
  }
}

size_t interiorCapacity(int keyLen) { return kInteriorData / (static_cast<size_t>(keyLen) + 8); }

// Writes a tree over `entries` (key bytes + record number big-endian) at the end of `out`;
// returns the root's offset.
uint32_t writeTree(std::vector<char>& out, const std::vector<const char*>& entries, int keyLen, char fill,
                   std::vector<std::vector<std::pair<uint32_t, uint32_t>>>* layout = nullptr) {
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> levels;  // bottom up
  uint32_t maxRec = 0;
  for (auto e : entries) maxRec = std::max(maxRec, be32(e + keyLen));
  LeafFormat f = leafFormat(keyLen, maxRec);
  std::vector<NodeRef> level;
  auto newNode = [&]() {
    uint32_t off = static_cast<uint32_t>(out.size());
    out.resize(out.size() + kNode, 0);
    return off;
  };
  size_t i = 0;
  std::vector<std::pair<size_t, size_t>> runs;  // leaves: first entry, count
  do {
    size_t m = leafFit(entries.data() + i, entries.size() - i, keyLen, fill, f);
    runs.emplace_back(i, m);
    i += m;
  } while (i < entries.size());
  // Room for every node at once: the buffer must not grow (and copy itself) node by node.
  size_t nodes = runs.size(), perLevel = runs.size();
  while (perLevel > 1) {
    perLevel = (perLevel + interiorCapacity(keyLen) - 1) / interiorCapacity(keyLen);
    nodes += perLevel;
  }
  out.reserve(out.size() + nodes * kNode);
  uint32_t first = static_cast<uint32_t>(out.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    uint32_t off = newNode();
    uint32_t left = r ? off - kNode : 0xFFFFFFFFu, right = r + 1 < runs.size() ? off + kNode : 0xFFFFFFFFu;
    encodeLeaf(out.data() + off, entries.data() + runs[r].first, runs[r].second, keyLen, fill, left, right, runs.size() == 1);
    const char* lastE = runs[r].second ? entries[runs[r].first + runs[r].second - 1] : nullptr;
    level.push_back({off, lastE ? std::string(lastE, keyLen + 4) : std::string()});
  }
  (void)first;
  levels.emplace_back();
  for (size_t r = 0; r < runs.size(); ++r) levels.back().emplace_back(level[r].offset, static_cast<uint32_t>(runs[r].second));
  const size_t per = interiorCapacity(keyLen);
  while (level.size() > 1) {
    std::vector<NodeRef> up;
    levels.emplace_back();
    size_t groups = (level.size() + per - 1) / per;
    for (size_t g = 0, j = 0; g < groups; ++g) {
      uint32_t off = newNode();
      size_t m = std::min(per, level.size() - j);
      std::vector<std::pair<const std::string*, uint32_t>> kids;
      for (size_t k = 0; k < m; ++k) kids.emplace_back(&level[j + k].lastEntry, level[j + k].offset);
      uint32_t left = g ? off - kNode : 0xFFFFFFFFu, right = g + 1 < groups ? off + kNode : 0xFFFFFFFFu;
      encodeInterior(out.data() + off, kids, keyLen, left, right, groups == 1);
      up.push_back({off, level[j + m - 1].lastEntry});
      levels.back().emplace_back(off, static_cast<uint32_t>(m));
      j += m;
    }
    level = std::move(up);
  }
  if (layout) layout->assign(levels.rbegin(), levels.rend());
  return level[0].offset;
}

void writeTagHeader(std::vector<char>& out, uint32_t at, uint32_t root, int keyLen, uint8_t options,
                    bool descending, const std::string& keyExpr, const std::string& forExpr) {
  char* h = out.data() + at;
  putLe32(h, root);
  putLe32(h + 4, 0xFFFFFFFFu);
  putLe32(h + 8, static_cast<uint32_t>(out.size()));
  putLe16(h + 12, static_cast<uint16_t>(keyLen));
  h[14] = static_cast<char>(options);
  h[15] = 1;
  putLe16(h + 502, descending ? 1 : 0);
  const size_t forPool = forExpr.empty() ? 0 : forExpr.size() + 1;
  // Readers of the family take this word as where the FOR text starts in the expression pool.
  putLe16(h + 504, static_cast<uint16_t>(keyExpr.size() + 1));
  putLe16(h + 506, static_cast<uint16_t>(forPool));
  putLe16(h + 510, static_cast<uint16_t>(keyExpr.size() + 1));
  std::memcpy(h + 512, keyExpr.data(), keyExpr.size());
  if (!forExpr.empty()) std::memcpy(h + 512 + keyExpr.size() + 1, forExpr.data(), forExpr.size());
}

// Reads a tree; calls `leaf` for every entry in order.
class TreeReader {
public:
  // Nodes met on each depth, in key order: (page, keys or children).
  struct Layout {
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> depths;
    int leafDepth = -1;
    bool balanced = true;
  };
  TreeReader(const std::vector<char>& data, const std::string& file) : d_(data), file_(file) {}
  void read(uint32_t root, int keyLen, char fill, uint32_t maxRecno, std::vector<char>& entries) {
    keyLen_ = keyLen;
    fill_ = fill;
    maxRecno_ = maxRecno;
    out_ = &entries;
    visited_.clear();
    layout = Layout{};
    node(root, 0);
  }
  Layout layout;

private:
  [[noreturn]] void bad(const std::string& why, uint32_t off) const {
    throw Error(file_, "damaged index node at " + std::to_string(off) + ": " + why);
  }
  void node(uint32_t off, int depth) {
    if (depth > 64) bad("tree too deep", off);
    if (off < kNode || off % kNode != 0 || static_cast<uint64_t>(off) + kNode > d_.size()) bad("pointer outside the file", off);
    if (!visited_.insert(off).second) bad("node reached twice", off);
    const char* n = d_.data() + off;
    uint16_t attr = le16(n);
    uint16_t count = le16(n + 2);
    if (layout.depths.size() <= static_cast<size_t>(depth)) layout.depths.resize(static_cast<size_t>(depth) + 1);
    layout.depths[static_cast<size_t>(depth)].emplace_back(off, count);
    if (attr & 2) {
      if (layout.leafDepth < 0) layout.leafDepth = depth;
      if (layout.leafDepth != depth) layout.balanced = false;
      leaf(n, off, count);
      return;
    }
    if (static_cast<size_t>(count) * (keyLen_ + 8) > kInteriorData) bad("too many keys", off);
    for (uint16_t k = 0; k < count; ++k) node(be32(n + 12 + static_cast<size_t>(k) * (keyLen_ + 8) + keyLen_ + 4), depth + 1);
  }
  void leaf(const char* n, uint32_t off, uint16_t count) {
    uint32_t rnMask = le32(n + 14);
    int rnBits = static_cast<unsigned char>(n[20]);
    int dupBits = static_cast<unsigned char>(n[21]);
    int trailBits = static_cast<unsigned char>(n[22]);
    int bytes = static_cast<unsigned char>(n[23]);
    if (bytes < 1 || bytes > 8 || rnBits + dupBits + trailBits > 8 * bytes || rnBits > 32 || dupBits > 16 || trailBits > 16)
      bad("bad leaf layout", off);
    if (static_cast<size_t>(count) * bytes > kLeafData) bad("too many keys", off);
    uint32_t dupMask = static_cast<unsigned char>(n[18]), trailMask = static_cast<unsigned char>(n[19]);
    if (dupBits < 8) dupMask &= (1u << dupBits) - 1;
    if (trailBits < 8) trailMask &= (1u << trailBits) - 1;
    std::string prev(keyLen_, fill_);
    size_t keyPos = kNode;
    const size_t infoEnd = 24 + static_cast<size_t>(count) * bytes;
    for (uint16_t k = 0; k < count; ++k) {
      uint64_t info = 0;
      for (int b = 0; b < bytes; ++b) info |= static_cast<uint64_t>(static_cast<unsigned char>(n[24 + k * bytes + b])) << (8 * b);
      uint32_t rec = static_cast<uint32_t>(info) & rnMask;
      uint32_t dup = static_cast<uint32_t>(info >> rnBits) & dupMask;
      uint32_t trail = static_cast<uint32_t>(info >> (rnBits + dupBits)) & trailMask;
      if (dup + trail > static_cast<uint32_t>(keyLen_)) bad("key counts exceed the key length", off);
      size_t stored = keyLen_ - dup - trail;
      if (keyPos < infoEnd + stored) bad("key bytes overlap", off);
      keyPos -= stored;
      std::string key = prev.substr(0, dup);
      key.append(n + keyPos, stored);
      key.append(trail, fill_);
      if (rec == 0 || rec > maxRecno_) bad("record number " + std::to_string(rec) + " out of range", off);
      out_->insert(out_->end(), key.begin(), key.end());
      char r[4];
      putBe32(r, rec);
      out_->insert(out_->end(), r, r + 4);
      prev = std::move(key);
    }
  }
  const std::vector<char>& d_;
  const std::string& file_;
  int keyLen_ = 0;
  char fill_ = ' ';
  uint32_t maxRecno_ = 0;
  std::vector<char>* out_ = nullptr;
  std::set<uint32_t> visited_;
};

std::string cstrAt(const char* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::string(p, n);
}

// Keys must come in ascending order; descending tags may come stored high to low.
bool sortEntries(std::vector<char>& entries, int keyLen, bool descending, const std::string& path, const std::string& name) {
  const size_t es = static_cast<size_t>(keyLen) + 4;
  bool ordered = true;
  for (size_t e = es; e < entries.size() && ordered; e += es)
    ordered = std::memcmp(entries.data() + e - es, entries.data() + e, es) < 0;
  if (ordered) return false;
  if (!descending) throw Error(path, "keys of tag " + name + " are out of order");
  std::vector<std::string> v;
  for (size_t e = 0; e < entries.size(); e += es) v.emplace_back(entries.data() + e, es);
  std::sort(v.begin(), v.end());
  entries.clear();
  for (auto& x : v) entries.insert(entries.end(), x.begin(), x.end());
  return true;
}

// Takes over the pages of a tree that was read, so that later changes rewrite only their nodes.
// False when the tree cannot be updated in place (unbalanced, empty leaves among others).
bool adoptLayout(Order& o, const TreeReader::Layout& L, const std::vector<const char*>& entries, uint32_t root) {
  o.levels.clear();
  o.root = root;
  o.emptyLeaf = 0;
  if (!L.balanced || L.leafDepth < 0) return false;
  const auto& leaves = L.depths[static_cast<size_t>(L.leafDepth)];
  std::vector<uint32_t> counts, pages;
  for (auto& [page, count] : leaves) {
    if (count == 0 && leaves.size() > 1) return false;
    if (count) {
      counts.push_back(count);
      pages.push_back(page);
    }
  }
  const size_t es = static_cast<size_t>(o.keyLen) + 4;
  std::vector<std::string> below;  // last entries of the level below
  size_t at = 0;
  for (uint32_t c : counts) {
    at += c;
    below.emplace_back(entries[at - 1], es);
  }
  o.keys.assignLeaves(entries, counts, pages);
  if (counts.empty()) o.emptyLeaf = leaves[0].first;
  for (int d = L.leafDepth - 1; d >= 0; --d) {
    std::vector<Order::Node> level;
    std::vector<std::string> lasts;
    size_t child = 0;
    for (auto& [page, count] : L.depths[static_cast<size_t>(d)]) {
      if (count == 0 || child + count > below.size()) return false;
      child += count;
      level.push_back({page, count, false, below[child - 1]});
      lasts.push_back(below[child - 1]);
    }
    if (child != below.size()) return false;
    o.levels.push_back(std::move(level));
    below = std::move(lasts);
  }
  return true;
}

}  // namespace

std::vector<char> buildCdx(const std::vector<Order*>& tags, bool adopt, uint32_t base) {
  std::vector<char> out(std::max<size_t>(kTagHeader, base), 0);
  std::vector<std::pair<std::string, uint32_t>> dir;
  for (Order* t : tags) {
    uint32_t at = static_cast<uint32_t>(out.size());
    out.resize(out.size() + kTagHeader, 0);
    std::vector<const char*> entries;
    entries.reserve(t->keys.size());
    t->keys.forEach([&](const char* e) { entries.push_back(e); });
    TreeReader::Layout layout;
    uint32_t root = writeTree(out, entries, t->keyLen, t->fill(), &layout.depths);
    if (adopt) {
      layout.leafDepth = static_cast<int>(layout.depths.size()) - 1;
      adoptLayout(*t, layout, entries, root);
      t->headerPage = at;
    }
    uint8_t options = 0x20 | (t->def.unique ? 1 : 0) | (t->def.forExpr.empty() ? 0 : 8);
    writeTagHeader(out, at, root, t->keyLen, options, t->def.descending, t->def.keyExpr, t->def.forExpr);
    std::string name = t->def.name;
    name.resize(10, ' ');
    dir.emplace_back(name, at);
  }
  std::sort(dir.begin(), dir.end());
  std::vector<std::string> dirEntries;
  for (auto& [name, at] : dir) {
    char r[4];
    putBe32(r, at);
    dirEntries.push_back(name + std::string(r, 4));
  }
  std::vector<const char*> ptrs;
  for (auto& e : dirEntries) ptrs.push_back(e.data());
  uint32_t root = writeTree(out, ptrs, 10, ' ');
  // Compact, compound header and the structure bit: without 0x80 readers of the family take the
  // directory for an ordinary tag with an empty key.
  writeTagHeader(out, 0, root, 10, 0xE0, false, "", "");
  return out;
}

// ---- IndexFile ------------------------------------------------------------------------------

IndexFile::~IndexFile() {
  unmapHeader();
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<IndexFile> IndexFile::adopt(const std::string& path, int fd, bool shared) {
  std::unique_ptr<IndexFile> f(new IndexFile);
  f->path = path;
  f->fd_ = fd;
  f->shared = shared;
  return f;
}

std::unique_ptr<IndexFile> IndexFile::open(const std::string& path, bool readOnly, bool shared) {
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) throw Error(path, std::string("cannot open index: ") + std::strerror(errno));
  auto f = adopt(path, fd, shared);
  f->readOnly = readOnly;
  return f;
}

std::unique_ptr<IndexFile> IndexFile::create(const std::string& path, bool shared) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(path, std::string("cannot create index: ") + std::strerror(errno));
  auto f = adopt(path, fd, shared);
  f->dirty = true;
  return f;
}

void IndexFile::sync() {
  if (::fdatasync(fd_) != 0) throw Error(path, std::string("cannot write to the disk: ") + std::strerror(errno));
}

void IndexFile::lock(bool write) {
  if (!shared) return;
  // Counted only once taken: a time-out must leave the depth where it was.
  if (lockDepth_ == 0 && !ofdLockWait(fd_, kLockBase, 1, write && !readOnly, lockTimeoutMs))
    throw Error(path, "index stays locked by another user");
  ++lockDepth_;
}

void IndexFile::unlock() {
  if (!shared || lockDepth_ == 0) return;
  if (--lockDepth_ == 0) ofdUnlock(fd_, kLockBase, 1);
}

void IndexFile::noteIdentity() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  size_ = st.st_size;
  mtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Another open has saved the file since we read or wrote it. File times are too coarse for two
// saves in quick succession, so every save also counts up a number in the directory header.
// The save counter is read through a mapping of the directory header (no system call per
// check: shared seeks check before each one); the file's size and time, which other programs
// change without counting, at most every few milliseconds.
bool IndexFile::changedOnDisk() {
  if (!header_ && end_ >= kNode) {
    void* m = ::mmap(nullptr, kNode, PROT_READ, MAP_SHARED, fd_, 0);
    if (m != MAP_FAILED) header_ = static_cast<const unsigned char*>(m);
  }
  if (header_) {
    if (le32(header_ + 8) != counter_) return true;
  } else {
    unsigned char c[4];
    if (::pread(fd_, c, 4, 8) != 4) return true;
    if (le32(c) != counter_) return true;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - lastStat_ < std::chrono::milliseconds(20)) return false;
  lastStat_ = now;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  int64_t m = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return st.st_size != size_ || m != mtimeNs_;
}

void IndexFile::unmapHeader() {
  if (header_) ::munmap(const_cast<unsigned char*>(header_), kNode);
  header_ = nullptr;
}

void IndexFile::load(const Table& table, const std::function<uint32_t()>& recordCount, bool repair) {
  uint64_t size = fileSize(fd_, path);
  if (size < kTagHeader) throw Error(path, "index file is truncated");
  if (size > (1ull << 32)) throw Error(path, "index file is too large");
  std::vector<char> d(size);
  readExact(fd_, path, 0, d.data(), d.size());
  // Records are appended before their keys: counted after the read, none can be missing.
  const uint32_t maxRecno = recordCount();
  if (le16(d.data() + 12) != 10) throw Error(path, "not a compound index (tag directory key length)");
  const bool interrupted = d[kSavingMark] != 0;
  if (interrupted && !repair) throw Error(path, "index was left half-written by an interrupted save");
  TreeReader reader(d, path);
  std::vector<char> dir;
  reader.read(le32(d.data()), 10, ' ', 0xFFFFFFFFu, dir);
  std::vector<std::unique_ptr<Order>> loaded;
  bool needsRewrite = false;
  // Orders are numbered in creation order, which is the order of the tag headers in the file.
  std::vector<std::pair<uint32_t, std::string>> byOffset;
  for (size_t i = 0; i + 14 <= dir.size(); i += 14) byOffset.emplace_back(be32(dir.data() + i + 10), std::string(dir.data() + i, 10));
  std::sort(byOffset.begin(), byOffset.end());
  for (auto& [at, rawName] : byOffset) {
    std::string name = rawName;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    if (at < kNode || static_cast<uint64_t>(at) + kTagHeader > size) throw Error(path, "tag " + name + " points outside the file");
    const char* h = d.data() + at;
    int keyLen = le16(h + 12);
    if (keyLen < 1 || keyLen > 240) throw Error(path, "tag " + name + " has a bad key length");
    TagDef def;
    def.name = name;
    def.unique = (h[14] & 1) != 0;
    def.descending = le16(h + 502) != 0;
    def.keyExpr = cstrAt(h + 512, 512);
    if (def.keyExpr.size() < 511) def.forExpr = cstrAt(h + 512 + def.keyExpr.size() + 1, 511 - def.keyExpr.size());
    if (!(h[14] & 8)) def.forExpr.clear();
    char keyType = 'C';
    std::unique_ptr<CompiledExpr> key, forCond;
    std::string err;
    try {
      key = compileExpr(def.keyExpr, table);
      keyType = key->type();
      if (!def.forExpr.empty()) forCond = compileExpr(def.forExpr, table);
    } catch (const std::exception& e) {
      err = e.what();
      key.reset();
      forCond.reset();
    }
    auto order = std::make_unique<Order>(this, def, keyLen, keyType);
    order->key = std::move(key);
    order->forCond = std::move(forCond);
    order->compileError = err;
    order->headerPage = at;
    std::vector<char> entries;
    bool inPlace = false;
    try {
      if (interrupted) throw Error(path, "index was left half-written by an interrupted save");
      reader.read(le32(h), keyLen, order->fill(), maxRecno, entries);
      if (!sortEntries(entries, keyLen, def.descending, path, name)) {
        std::vector<const char*> ptrs(entries.size() / (static_cast<size_t>(keyLen) + 4));
        for (size_t e = 0; e < ptrs.size(); ++e) ptrs[e] = entries.data() + e * (static_cast<size_t>(keyLen) + 4);
        inPlace = adoptLayout(*order, reader.layout, ptrs, le32(h));
      }
    } catch (const Error&) {
      if (!repair) throw;
      entries.clear();
      order->damaged = true;  // rebuilt from the table by the caller
    }
    if (!inPlace) {
      order->keys.assign(entries);
      needsRewrite = true;
    }
    loaded.push_back(std::move(order));
  }
  tags = std::move(loaded);
  dirty = false;
  fullRewrite = needsRewrite;
  counter_ = le32(d.data() + 8);
  free_.clear();
  end_ = (size + kNode - 1) / kNode * kNode;
  noteIdentity();
}

// A save never leaves a file that cannot be read back. Page by page, the directory and the tag
// headers stay where they are and a mark in the directory header says that a save is under way:
// a file found with the mark is rebuilt from the table. A whole new layout goes to a new file that
// replaces the old one (exclusive opens), or, while others have the file open, behind the old
// content, which stays intact until the directory header points at the new one.
void IndexFile::save() {
  if (!fullRewrite) {
    try {
      setSaving(true);
      for (auto& t : tags) saveTag(*t);
      finishSave();
      return;
    } catch (const std::logic_error&) {
      fullRewrite = true;  // the kept layout did not add up: lay the file out anew
    }
  }
  std::vector<Order*> list;
  for (auto& t : tags) list.push_back(t.get());
  if (!shared) {
    std::vector<char> bytes = buildCdx(list, true);
    putLe32(bytes.data() + 8, ++counter_);
    replaceWith(bytes);
    end_ = bytes.size();
  } else {
    const uint64_t base = (fileSize(fd_, path) + kNode - 1) / kNode * kNode;
    if (base > 0xFFFF0000ull) throw Error(path, "index file is full");
    std::vector<char> bytes = buildCdx(list, true, static_cast<uint32_t>(base));
    putLe32(bytes.data() + 8, ++counter_);
    writeExact(fd_, path, base, bytes.data() + base, bytes.size() - base);
    if (durable) sync();
    writeExact(fd_, path, 0, bytes.data(), kTagHeader);
    end_ = bytes.size();
  }
  free_.clear();
  fullRewrite = false;
  dirty = false;
  noteIdentity();
}

void IndexFile::setSaving(bool on) {
  char mark = on ? 1 : 0;
  writeExact(fd_, path, kSavingMark, &mark, 1);
  if (on && durable) sync();
}

void IndexFile::finishSave() {
  if (durable) sync();
  char c[4];
  putLe32(c, ++counter_);
  writeExact(fd_, path, 8, c, 4);
  setSaving(false);
  dirty = false;
  noteIdentity();
}

// Writes `bytes` as a new file beside the old one, flushed, and renames it over the old one.
void IndexFile::replaceWith(const std::vector<char>& bytes) {
  std::string temp = path + ".~" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(temp, std::string("cannot create: ") + std::strerror(errno));
  try {
    writeExact(fd, temp, 0, bytes.data(), bytes.size());
    if (::fdatasync(fd) != 0) throw Error(temp, std::string("cannot write to the disk: ") + std::strerror(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) throw Error(path, std::string("cannot replace: ") + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  unmapHeader();
  ::close(fd_);
  fd_ = fd;
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (!base::syncFolder(folder.empty() ? "." : folder))
    throw Error(path, std::string("cannot sync its folder: ") + std::strerror(errno));
}

uint32_t IndexFile::allocPage() {
  if (!free_.empty()) {
    uint32_t p = free_.back();
    free_.pop_back();
    return p;
  }
  if (end_ + kNode > 0xFFFFFFFFull) throw Error(path, "index file is full");
  uint32_t p = static_cast<uint32_t>(end_);
  end_ += kNode;
  return p;
}

void IndexFile::writeNode(uint32_t page, const char* bytes) { writeExact(fd_, path, page, bytes, kNode); }

// Writes the nodes of one tag that changed since the last save, splitting leaves and interior
// nodes that overflow and dropping emptied ones.
void IndexFile::saveTag(Order& o) {
  KeyList& k = o.keys;
  auto& B = k.blocks();
  const int kl = o.keyLen;
  const char fill = o.fill();
  const uint32_t none = 0xFFFFFFFFu;
  for (uint32_t p : k.freedPages()) free_.push_back(p);
  k.freedPages().clear();
  char node[kNode];
  auto setRoot = [&](uint32_t root) {
    if (root == o.root) return;
    o.root = root;
    char r[4];
    putLe32(r, root);
    writeExact(fd_, path, o.headerPage, r, 4);
  };
  if (B.empty()) {
    for (auto& level : o.levels)
      for (auto& n : level)
        if (n.page) free_.push_back(n.page);
    o.levels.clear();
    k.events().clear();
    if (!o.emptyLeaf) o.emptyLeaf = allocPage();
    encodeLeaf(node, nullptr, 0, kl, fill, none, none, true);
    writeNode(o.emptyLeaf, node);
    setRoot(o.emptyLeaf);
    return;
  }
  if (o.emptyLeaf) {
    if (B[0].page == 0) B[0].page = o.emptyLeaf;
    else free_.push_back(o.emptyLeaf);
    o.emptyLeaf = 0;
  }
  // Leaves that outgrew one node are split.
  std::vector<const char*> ptrs;
  auto pointers = [&](size_t b) {
    ptrs.resize(B[b].n);
    for (uint32_t i = 0; i < B[b].n; ++i) ptrs[i] = B[b].data.data() + static_cast<size_t>(i) * (kl + 4);
  };
  // Leaves that outgrew one node are split: each into the entry counts that fit.
  auto pieceCounts = [&](size_t b) {
    std::vector<uint32_t> counts;
    pointers(b);
    uint32_t maxRec = 0;
    for (auto e : ptrs) maxRec = std::max(maxRec, be32(e + kl));
    LeafFormat f = leafFormat(kl, maxRec);
    if (leafFit(ptrs.data(), ptrs.size(), kl, fill, f) < ptrs.size())
      for (size_t i = 0; i < ptrs.size();) {
        size_t c = std::max<size_t>(1, leafFit(ptrs.data() + i, ptrs.size() - i, kl, fill, f));
        counts.push_back(static_cast<uint32_t>(c));
        i += c;
      }
    return counts;
  };
  // The changed leaves, found once: the passes below visit only them (a save after one change
  // must not cost a walk over every leaf of a large tag per pass).
  std::vector<size_t> dirtyLeaves;
  std::vector<std::pair<size_t, std::vector<uint32_t>>> splits;
  for (size_t b = 0; b < B.size(); ++b)
    if (B[b].dirty) {
      dirtyLeaves.push_back(b);
      if (auto counts = pieceCounts(b); !counts.empty()) splits.emplace_back(b, std::move(counts));
    }
  // Pieces go in place after their leaf; `shift` counts the pieces added before it.
  const size_t es = static_cast<size_t>(kl) + 4;
  size_t shift = 0;
  for (auto& [orig, counts] : splits) {
    const size_t b = orig + shift;
    std::vector<KeyList::Block> pieces(counts.size() - 1);
    uint32_t at = counts[0];
    for (size_t i = 1; i < counts.size(); ++i) {
      KeyList::Block& piece = pieces[i - 1];
      piece.data.assign(B[b].data.begin() + static_cast<ptrdiff_t>(at * es), B[b].data.begin() + static_cast<ptrdiff_t>((at + counts[i]) * es));
      piece.n = counts[i];
      at += counts[i];
    }
    B[b].data.resize(counts[0] * es);
    B[b].n = counts[0];
    B.insert(B.begin() + static_cast<ptrdiff_t>(b + 1), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    for (size_t i = 1; i < counts.size(); ++i) k.events().push_back({b + i - 1, +1});
    if (b > 0) B[b - 1].dirty = true;  // sibling pointers change
    if (b + counts.size() < B.size()) B[b + counts.size()].dirty = true;
    shift += counts.size() - 1;
  }
  if (!splits.empty()) {
    k.blocksReshaped();
    dirtyLeaves.clear();
    for (size_t b = 0; b < B.size(); ++b)
      if (B[b].dirty) dirtyLeaves.push_back(b);
  }
  // The interior levels follow the splits and removals below them.
  std::vector<KeyList::Event> events = std::move(k.events());
  k.events().clear();
  const size_t cap = interiorCapacity(kl);
  if (o.levels.empty() && B.size() > 1) {
    o.levels.push_back({Order::Node{0, static_cast<uint32_t>(B.size()), true, {}}});
    events.clear();  // the new node counts every leaf already
  }
  for (size_t L = 0; L < o.levels.size(); ++L) {
    auto& level = o.levels[L];
    const size_t children = L == 0 ? B.size() : o.levels[L - 1].size();
    auto childDirty = [&](size_t c) { return L == 0 ? B[c].dirty : o.levels[L - 1][c].dirty; };
    for (auto& ev : events) {
      size_t start = 0, p = 0;
      while (p + 1 < level.size() && start + level[p].count <= ev.block) start += level[p++].count;
      if (ev.delta < 0 && level[p].count == 0) throw std::logic_error("index layout");
      level[p].count = static_cast<uint32_t>(static_cast<int64_t>(level[p].count) + ev.delta);
      level[p].dirty = true;
    }
    std::vector<KeyList::Event> up;
    for (size_t p = 0; p < level.size();) {
      if (level[p].count == 0) {
        if (level[p].page) free_.push_back(level[p].page);
        level.erase(level.begin() + static_cast<ptrdiff_t>(p));
        up.push_back({p, -1});
        if (p > 0) level[p - 1].dirty = true;
        if (p < level.size()) level[p].dirty = true;
        continue;
      }
      if (level[p].count > cap) {
        uint32_t total = level[p].count;
        uint32_t pieces = static_cast<uint32_t>((total + cap - 1) / cap);
        level[p].count = total / pieces + (total % pieces ? 1 : 0);
        uint32_t left = total - level[p].count;
        for (uint32_t i = 1; i < pieces; ++i) {
          uint32_t c = left / (pieces - i) + (left % (pieces - i) ? 1 : 0);
          left -= c;
          level.insert(level.begin() + static_cast<ptrdiff_t>(p + i), Order::Node{0, c, true, {}});
          up.push_back({p + i - 1, +1});
        }
        if (p > 0) level[p - 1].dirty = true;
        if (p + pieces < level.size()) level[p + pieces].dirty = true;
        p += pieces;
        continue;
      }
      ++p;
    }
    size_t sum = 0;
    for (auto& n : level) sum += n.count;
    if (sum != children) throw std::logic_error("index layout");
    if (L == 0) {
      size_t p = 0, first = 0;  // level[p] holds leaves first .. first + count - 1
      for (size_t b : dirtyLeaves) {
        while (p + 1 < level.size() && b >= first + level[p].count) first += level[p++].count;
        level[p].dirty = true;
      }
    } else {
      for (size_t p = 0, c = 0; p < level.size(); ++p)
        for (uint32_t i = 0; i < level[p].count; ++i, ++c)
          if (childDirty(c)) level[p].dirty = true;
    }
    events = std::move(up);
    if (L + 1 == o.levels.size() && level.size() > 1) {
      o.levels.push_back({Order::Node{0, static_cast<uint32_t>(level.size()), true, {}}});
      events.clear();
    }
  }
  // Pages for new nodes, then the changed leaves and interior nodes.
  for (size_t b : dirtyLeaves)
    if (B[b].page == 0) B[b].page = allocPage();
  for (auto& level : o.levels)
    for (auto& n : level)
      if (n.dirty && n.page == 0) n.page = allocPage();
  for (size_t b : dirtyLeaves) {
    pointers(b);
    encodeLeaf(node, ptrs.data(), ptrs.size(), kl, fill, b ? B[b - 1].page : none, b + 1 < B.size() ? B[b + 1].page : none,
               o.levels.empty());
    writeNode(B[b].page, node);
  }
  for (size_t L = 0; L < o.levels.size(); ++L) {
    auto& level = o.levels[L];
    std::vector<std::pair<const std::string*, uint32_t>> kids;
    std::vector<std::string> leafLast;
    for (size_t p = 0, c = 0; p < level.size(); c += level[p].count, ++p) {
      if (!level[p].dirty) continue;
      kids.clear();
      leafLast.clear();
      leafLast.reserve(level[p].count);
      for (uint32_t i = 0; i < level[p].count; ++i) {
        if (L == 0) {
          const auto& blk = B[c + i];
          leafLast.emplace_back(blk.data.data() + static_cast<size_t>(blk.n - 1) * (kl + 4), static_cast<size_t>(kl) + 4);
        }
      }
      for (uint32_t i = 0; i < level[p].count; ++i) {
        if (L == 0) kids.emplace_back(&leafLast[i], B[c + i].page);
        else kids.emplace_back(&o.levels[L - 1][c + i].last, o.levels[L - 1][c + i].page);
      }
      level[p].last = *kids.back().first;
      encodeInterior(node, kids, kl, p ? level[p - 1].page : none, p + 1 < level.size() ? level[p + 1].page : none,
                     L + 1 == o.levels.size() && level.size() == 1);
      writeNode(level[p].page, node);
    }
  }
  for (size_t b : dirtyLeaves) B[b].dirty = false;
  for (auto& level : o.levels)
    for (auto& n : level) n.dirty = false;
  setRoot(o.levels.empty() ? B[0].page : o.levels.back()[0].page);
}

}  // namespace zorv::dbf
