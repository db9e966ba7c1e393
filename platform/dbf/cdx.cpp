#include "cdx.h"
#include "undo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>

#include "fileio.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace zorv::dbf {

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
// Nodes we write carry the change number of their save in bytes the layout leaves free: a leaf
// right after its entry infos (it keeps 4 bytes free for it), an interior node in its last 4.
constexpr size_t kStamp = 4;
constexpr size_t kInteriorStampAt = kNode - kStamp;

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
  const char* last;  // key + record number of the node's last entry
};

// How `e` is stored after `prev` in a leaf (null: it is the leaf's first): the leading bytes it
// shares with `prev`, found a word at a time, and its trailing fill bytes that are not shared.
void entryShape(const char* prev, const char* e, int keyLen, char fill, uint8_t& dup, uint8_t& trail) {
  const uint64_t fillWord = 0x0101010101010101ull * static_cast<unsigned char>(fill);
  int t = 0, end = keyLen;
  for (;;) {
    if (end >= 8) {
      uint64_t w;
      std::memcpy(&w, e + end - 8, 8);
      if (uint64_t x = w ^ fillWord) {
        t += __builtin_clzll(x) / 8;
        break;
      }
      t += 8;
      end -= 8;
    } else {
      while (end > 0 && e[end - 1] == fill) ++t, --end;
      break;
    }
  }
  int d = 0;
  if (prev) {
    for (;;) {
      if (d + 8 <= keyLen) {
        uint64_t a, b;
        std::memcpy(&a, prev + d, 8);
        std::memcpy(&b, e + d, 8);
        if (uint64_t x = a ^ b) {
          d += __builtin_ctzll(x) / 8;
          break;
        }
        d += 8;
      } else {
        while (d < keyLen && prev[d] == e[d]) ++d;
        break;
      }
    }
  }
  dup = static_cast<uint8_t>(d);
  trail = static_cast<uint8_t>(std::min(t, keyLen - d));
}

// Writes one leaf node of `n` entries (which must fit) into `node` (512 bytes); `dups` and
// `trails` say how each is stored (worked out here when null).
void encodeLeaf(char* node, const char* const* e, size_t n, int keyLen, char fill, uint32_t left, uint32_t right, bool root,
                uint32_t stamp, const uint8_t* dups = nullptr, const uint8_t* trails = nullptr) {
  if (n > LeafPacker::kMaxEntries) throw std::logic_error("index leaf overfull");
  uint8_t ownDup[LeafPacker::kMaxEntries], ownTrail[LeafPacker::kMaxEntries];
  if (!dups) {
    for (size_t i = 0; i < n; ++i) entryShape(i ? e[i - 1] : nullptr, e[i], keyLen, fill, ownDup[i], ownTrail[i]);
    dups = ownDup;
    trails = ownTrail;
  }
  uint32_t maxRec = 0;
  for (size_t i = 0; i < n; ++i) maxRec = std::max(maxRec, be32(e[i] + keyLen));
  LeafFormat f = leafFormat(keyLen, maxRec);
  size_t used = 0, keyPos = kNode;
  for (size_t i = 0; i < n; ++i) {
    const int dup = dups[i], trail = trails[i];
    size_t stored = static_cast<size_t>(keyLen - dup - trail);
    uint64_t info = be32(e[i] + keyLen) | static_cast<uint64_t>(dup) << f.rnBits |
                    static_cast<uint64_t>(trail) << (f.rnBits + f.dupBits);
    for (int b = 0; b < f.n; ++b) node[24 + i * f.n + b] = static_cast<char>((info >> (8 * b)) & 0xFF);
    keyPos -= stored;
    std::memcpy(node + keyPos, e[i] + dup, stored);
    used += f.n + stored;
  }
  std::memset(node + 24 + n * f.n, 0, keyPos - (24 + n * f.n));  // the free bytes between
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
  if (used + kStamp <= kLeafData) putLe32(node + 24 + n * f.n, stamp);
}

// Writes one interior node: for each child its last entry (key + record number) and its page.
void encodeInterior(char* node, const std::vector<std::pair<const char*, uint32_t>>& kids, int keyLen, uint32_t left,
                    uint32_t right, bool root, uint32_t stamp) {
  std::memset(node, 0, kNode);
  putLe16(node, root ? 1 : 0);
  putLe16(node + 2, static_cast<uint16_t>(kids.size()));
  putLe32(node + 4, left);
  putLe32(node + 8, right);
  for (size_t k = 0; k < kids.size(); ++k) {
    char* slot = node + 12 + k * (keyLen + 8);
    std::memcpy(slot, kids[k].first, static_cast<size_t>(keyLen) + 4);
    putBe32(slot + keyLen + 4, kids[k].second);
  }
  putLe32(node + kInteriorStampAt, stamp);
}

size_t interiorCapacity(int keyLen) { return (kInteriorData - kStamp) / (static_cast<size_t>(keyLen) + 8); }

// True when a node was written by a save after the one numbered `since`; nodes without room for
// a stamp (other programs fill them) count as changed.
bool newerThan(const char* node, int keyLen, uint32_t since) {
  const uint16_t count = le16(node + 2);
  size_t at;
  if (le16(node) & 2) {
    const size_t infos = static_cast<size_t>(count) * static_cast<unsigned char>(node[23]);
    if (le16(node + 12) < kStamp || 24 + infos + kStamp > kNode) return true;
    at = 24 + infos;
  } else {
    if (12 + static_cast<size_t>(count) * (static_cast<size_t>(keyLen) + 8) > kInteriorStampAt) return true;
    at = kInteriorStampAt;
  }
  return static_cast<int32_t>(le32(node + at) - since) > 0;
}

// Pages written one after the other from `start` on, through a buffer of a megabyte: a tree is
// laid out in one pass without holding the whole file. A page already written can be patched.
class PageWriter {
public:
  PageWriter(int fd, const std::string& path, uint64_t start) : fd_(fd), path_(path), start_(start) { buf_.reserve(kChunk); }
  uint32_t offset() const {
    const uint64_t at = start_ + buf_.size();
    if (at > 0xFFFFFFFFull) throw Error(path_, "index file is full");
    return static_cast<uint32_t>(at);
  }
  // Room for `bytes` more (zeroed), valid until the next call.
  char* append(size_t bytes) {
    if (buf_.size() + bytes > kChunk) flush();
    const size_t at = buf_.size();
    buf_.resize(at + bytes);
    return buf_.data() + at;
  }
  void patch(uint64_t at, const char* data, size_t len) {
    if (at < start_) {
      const size_t before = static_cast<size_t>(std::min<uint64_t>(len, start_ - at));
      writeExact(fd_, path_, at, data, before);
      at += before, data += before, len -= before;
    }
    if (len) std::memcpy(buf_.data() + (at - start_), data, len);
  }
  void flush() {
    writeExact(fd_, path_, start_, buf_.data(), buf_.size());
    start_ += buf_.size();
    buf_.clear();
  }

private:
  static constexpr size_t kChunk = size_t{1} << 20;
  int fd_;
  const std::string& path_;
  uint64_t start_;
  std::vector<char> buf_;
};

// Writes a tree over `entries` (key bytes + record number big-endian, in order) through `out`:
// the leaves as the packing fills them, then each interior level; returns the root's offset.
// `layout` receives the nodes of each level from the root down: (page, entries or children).
uint32_t writeTree(PageWriter& out, std::span<const char* const> entries, int keyLen, char fill, uint32_t stamp,
                   std::vector<std::vector<std::pair<uint32_t, uint32_t>>>* layout = nullptr) {
  const uint32_t none = 0xFFFFFFFFu;
  uint32_t maxRec = 0;
  for (auto e : entries) maxRec = std::max(maxRec, be32(e + keyLen));
  LeafPacker packer(keyLen, fill, maxRec);
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> levels(1);  // bottom up
  std::vector<NodeRef> level;
  // Each leaf points right at the page after it; the last one is set right when it is known.
  auto leaf = [&](size_t from, size_t n) {
    const uint32_t off = out.offset();
    encodeLeaf(out.append(kNode), entries.data() + from, n, keyLen, fill, level.empty() ? none : off - kNode, off + kNode,
               false, stamp, packer.dups(), packer.trails());
    level.push_back({off, n ? entries[from + n - 1] : nullptr});
    levels[0].emplace_back(off, static_cast<uint32_t>(n));
  };
  size_t from = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (packer.add(entries[i])) continue;
    leaf(from, i - from);
    packer.startLeaf();
    from = i;
    if (!packer.add(entries[i])) throw std::logic_error("index entry larger than a leaf");
  }
  leaf(from, entries.size() - from);  // the last one (an empty root when there are no entries)
  char mark[4];
  putLe32(mark, none);
  out.patch(level.back().offset + 8, mark, 4);
  if (level.size() == 1) {
    putLe16(mark, 3);  // a root leaf
    out.patch(level.back().offset, mark, 2);
  }
  const size_t per = interiorCapacity(keyLen);
  std::vector<std::pair<const char*, uint32_t>> kids;
  while (level.size() > 1) {
    std::vector<NodeRef> up;
    levels.emplace_back();
    const size_t groups = (level.size() + per - 1) / per;
    for (size_t g = 0, j = 0; g < groups; ++g) {
      const uint32_t off = out.offset();
      const size_t m = std::min(per, level.size() - j);
      kids.clear();
      for (size_t k = 0; k < m; ++k) kids.emplace_back(level[j + k].last, level[j + k].offset);
      encodeInterior(out.append(kNode), kids, keyLen, g ? off - kNode : none, g + 1 < groups ? off + kNode : none, groups == 1, stamp);
      up.push_back({off, level[j + m - 1].last});
      levels.back().emplace_back(off, static_cast<uint32_t>(m));
      j += m;
    }
    level = std::move(up);
  }
  if (layout) layout->assign(levels.rbegin(), levels.rend());
  return level[0].offset;
}

// A tag header (1024 bytes at `h`, zeroed) for a tree rooted at `root`; `end` is where the file
// ends after the tree.
void writeTagHeader(char* h, uint32_t end, uint32_t root, int keyLen, uint8_t options, bool descending,
                    const std::string& keyExpr, const std::string& forExpr) {
  putLe32(h, root);
  putLe32(h + 4, 0xFFFFFFFFu);
  putLe32(h + 8, end);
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

// Appends the entries of a leaf node to `out` (key bytes and record number big-endian each) and
// raises `highest` to the highest record number among them; returns what is wrong with the node,
// or null.
const char* decodeLeaf(const char* n, int keyLen, char fill, std::vector<char>& out, uint32_t& highest) {
  const uint16_t count = le16(n + 2);
  const uint32_t rnMask = le32(n + 14);
  const int rnBits = static_cast<unsigned char>(n[20]);
  const int dupBits = static_cast<unsigned char>(n[21]);
  const int trailBits = static_cast<unsigned char>(n[22]);
  const int bytes = static_cast<unsigned char>(n[23]);
  if (bytes < 1 || bytes > 8 || rnBits + dupBits + trailBits > 8 * bytes || rnBits > 32 || dupBits > 16 || trailBits > 16)
    return "bad leaf layout";
  if (static_cast<size_t>(count) * bytes > kLeafData) return "too many keys";
  uint32_t dupMask = static_cast<unsigned char>(n[18]), trailMask = static_cast<unsigned char>(n[19]);
  if (dupBits < 8) dupMask &= (1u << dupBits) - 1;
  if (trailBits < 8) trailMask &= (1u << trailBits) - 1;
  const size_t es = static_cast<size_t>(keyLen) + 4, first = out.size();
  out.resize(first + count * es);
  char* e = out.data() + first;
  size_t keyPos = kNode;
  const size_t infoEnd = 24 + static_cast<size_t>(count) * bytes;
  for (uint16_t k = 0; k < count; ++k, e += es) {
    uint64_t info = 0;
    for (int b = 0; b < bytes; ++b) info |= static_cast<uint64_t>(static_cast<unsigned char>(n[24 + k * bytes + b])) << (8 * b);
    const uint32_t rec = static_cast<uint32_t>(info) & rnMask;
    const uint32_t dup = static_cast<uint32_t>(info >> rnBits) & dupMask;
    const uint32_t trail = static_cast<uint32_t>(info >> (rnBits + dupBits)) & trailMask;
    if (dup + trail > static_cast<uint32_t>(keyLen)) {
      out.resize(first);
      return "key counts exceed the key length";
    }
    const size_t stored = keyLen - dup - trail;
    if (keyPos < infoEnd + stored) {
      out.resize(first);
      return "key bytes overlap";
    }
    keyPos -= stored;
    // The shared leading bytes come from the previous key (blanks before the first).
    if (k) std::memcpy(e, e - es, dup);
    else std::memset(e, fill, dup);
    std::memcpy(e + dup, n + keyPos, stored);
    std::memset(e + dup + stored, fill, trail);
    if (rec == 0) {
      out.resize(first);
      return "record number 0";
    }
    highest = std::max(highest, rec);
    putBe32(e + keyLen, rec);
  }
  return nullptr;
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
    throw Error(ErrorKind::IndexDamaged, file_, "damaged index node at " + std::to_string(off) + ": " + why);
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
  void leaf(const char* n, uint32_t off, uint16_t) {
    uint32_t highest = 0;
    if (const char* why = decodeLeaf(n, keyLen_, fill_, *out_, highest)) bad(why, off);
    if (highest > maxRecno_) bad("record number " + std::to_string(highest) + " out of range", off);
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
bool sortIndexEntries(std::vector<char>& entries, int keyLen, bool descending, const std::string& path, const std::string& name) {
  const size_t es = static_cast<size_t>(keyLen) + 4;
  bool ordered = true;
  for (size_t e = es; e < entries.size() && ordered; e += es)
    ordered = std::memcmp(entries.data() + e - es, entries.data() + e, es) < 0;
  if (ordered) return false;
  if (!descending) throw Error(ErrorKind::IndexDamaged, path, "keys of tag " + name + " are out of order");
  std::vector<std::string> v;
  for (size_t e = 0; e < entries.size(); e += es) v.emplace_back(entries.data() + e, es);
  std::sort(v.begin(), v.end());
  entries.clear();
  for (auto& x : v) entries.insert(entries.end(), x.begin(), x.end());
  return true;
}

// The case fold a key expression applies to all of its text: 'U' when it is UPPER() of a whole,
// or UPPER() parts joined with digit parts (DTOS, STR), 'L' likewise for LOWER(), 0 otherwise.
char wholeKeyFold(std::string_view expr) {
  std::vector<std::string> parts(1);
  int depth = 0;
  char quote = 0;
  for (char c : expr) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '+' && depth == 0) {
      parts.emplace_back();
      continue;
    }
    if (c != ' ') parts.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  char fold = 0;
  for (const std::string& p : parts) {
    if (p.rfind("DTOS(", 0) == 0 || p.rfind("STR(", 0) == 0) continue;
    const char f = p.rfind("UPPER(", 0) == 0 ? 'U' : p.rfind("LOWER(", 0) == 0 ? 'L' : 0;
    if (!f || p.back() != ')' || (fold && fold != f)) return 0;
    fold = f;
  }
  return fold;
}

// Whether the bytes of a CP866 key hold a letter that the fold would still change: keys that
// UPPER() or LOWER() made by another case table (Windows-1251 rules over CP866 bytes).
bool foldedOtherwise(const std::vector<char>& entries, int keyLen, char fold) {
  static const auto changes = [](bool upper) {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const std::string w = base::cp866ToCp1251(std::string(1, static_cast<char>(b)));
      t[static_cast<size_t>(b)] = w.size() == 1 && (upper ? base::upper1251(w) : base::lower1251(w)) != w;
    }
    return t;
  };
  static const std::array<bool, 256> upper = changes(true), lower = changes(false);
  const std::array<bool, 256>& t = fold == 'U' ? upper : lower;
  const size_t es = static_cast<size_t>(keyLen) + 4;
  for (size_t e = 0; e < entries.size(); e += es)
    for (size_t i = 0; i < static_cast<size_t>(keyLen); ++i)
      if (t[static_cast<unsigned char>(entries[e + i])]) return true;
  return false;
}

// Takes over the pages of a tree that was read, so that later changes rewrite only their nodes.
// False when the tree cannot be updated in place (unbalanced, empty leaves among others).
bool adoptLayout(Order& o, const TreeReader::Layout& layout, std::span<const char* const> entries, uint32_t root) {
  o.levels.clear();
  o.root = root;
  o.emptyLeaf = 0;
  if (!layout.balanced || layout.leafDepth < 0) return false;
  const auto& leaves = layout.depths[static_cast<size_t>(layout.leafDepth)];
  std::vector<uint32_t> counts, pages;
  for (auto& [page, count] : leaves) {
    if (count == 0 && leaves.size() > 1) return false;
    if (count) {
      counts.push_back(count);
      pages.push_back(page);
    }
  }
  const size_t es = static_cast<size_t>(o.keyLen) + 4;
  // The levels first, while the entries are where they are: each node's last entry is the last
  // entry of its last leaf.
  std::vector<size_t> below;  // one past the last entry under each node of the level below
  size_t at = 0;
  for (uint32_t c : counts) below.push_back(at += c);
  std::vector<Order::Level> levels;
  for (int d = layout.leafDepth - 1; d >= 0; --d) {
    Order::Level level;
    std::vector<size_t> ends;
    size_t child = 0;
    for (auto& [page, count] : layout.depths[static_cast<size_t>(d)]) {
      if (count == 0 || child + count > below.size()) return false;
      child += count;
      level.nodes.push_back({page, count, false, std::string(entries[below[child - 1] - 1], es)});
      ends.push_back(below[child - 1]);
    }
    if (child != below.size()) return false;
    levels.push_back(std::move(level));
    below = std::move(ends);
  }
  // A tag just built holds its keys in blocks cut as the leaves are: they only learn their pages.
  if (!o.keys.placeBlocks(counts, pages)) o.keys.assignLeaves(entries, counts, pages);
  if (counts.empty()) o.emptyLeaf = leaves[0].first;
  o.levels = std::move(levels);
  return true;
}

}  // namespace

namespace {

// Writes the tags of a compound index file through `out` (which starts past the directory
// header); with `adopt` the tags take over the pages of their new trees. Returns the directory
// header, which goes at the start of the file last.
std::vector<char> writeCdx(PageWriter& out, const std::vector<Order*>& tags, bool adopt, uint32_t stamp, uint32_t indexedThrough) {
  std::vector<std::pair<std::string, uint32_t>> dir;
  std::vector<char> header(kTagHeader);
  for (Order* t : tags) {
    const uint32_t at = out.offset();
    out.append(kTagHeader);
    // The entries' places in a buffer of huge pages: a million of them fill eight megabytes.
    ScratchBuffer pointers(std::max<size_t>(t->keys.size(), 1) * sizeof(const char*));
    const char** places = reinterpret_cast<const char**>(pointers.data());
    size_t count = 0;
    t->keys.forEach([&](const char* e) { places[count++] = e; });
    std::span<const char* const> entries(places, count);
    TreeReader::Layout layout;
    uint32_t root = writeTree(out, entries, t->keyLen, t->fill(), stamp, &layout.depths);
    if (adopt) {
      layout.leafDepth = static_cast<int>(layout.depths.size()) - 1;
      adoptLayout(*t, layout, entries, root);
      t->headerPage = at;
    }
    uint8_t options = 0x20 | (t->def.unique ? 1 : 0) | (t->def.forExpr.empty() ? 0 : 8);
    std::fill(header.begin(), header.end(), '\0');
    writeTagHeader(header.data(), out.offset(), root, t->keyLen, options, t->def.descending, t->def.keyExpr, t->def.forExpr);
    out.patch(at, header.data(), kTagHeader);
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
  uint32_t root = writeTree(out, ptrs, 10, ' ', stamp);
  // Compact, compound header and the structure bit: without 0x80 readers of the family take the
  // directory for an ordinary tag with an empty key.
  std::fill(header.begin(), header.end(), '\0');
  writeTagHeader(header.data(), out.offset(), root, 10, 0xE0, false, "", "");
  // Every node carries the stamp, but a reader holding an older layout must read this one whole.
  putLe32(header.data() + 8, stamp);
  putLe32(header.data() + IndexFile::kStampedSave, stamp);
  putLe32(header.data() + IndexFile::kStampedSince, stamp);
  putLe32(header.data() + IndexFile::kIndexedThrough, indexedThrough);
  return header;
}

}  // namespace

LeafPacker::LeafPacker(int keyLen, char fill, uint32_t maxRecno)
    : keyLen_(keyLen), fill_(fill), infoBytes_(leafFormat(keyLen, maxRecno).n) {}

bool LeafPacker::add(const char* entry) {
  if (n_ == kMaxEntries) return false;
  uint8_t dup, trail;
  entryShape(prev_, entry, keyLen_, fill_, dup, trail);
  const size_t need = static_cast<size_t>(infoBytes_ + keyLen_ - dup - trail);
  if (n_ > 0 && used_ + need > kLeafData - kStamp) return false;
  dup_[n_] = dup;
  trail_[n_] = trail;
  used_ += need;
  ++n_;
  prev_ = entry;
  return true;
}

void LeafPacker::startLeaf() {
  n_ = 0;
  used_ = 0;
  prev_ = nullptr;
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
  if (fd < 0) throw Error::system(path, "cannot open index", errno);
  auto f = adopt(path, fd, shared);
  f->readOnly = readOnly;
  return f;
}

std::unique_ptr<IndexFile> IndexFile::create(const std::string& path, bool shared) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::system(path, "cannot create index", errno);
  auto f = adopt(path, fd, shared);
  f->dirty = true;
  return f;
}

void IndexFile::sync() {
  if (::fdatasync(fd_) != 0) throw Error::system(path, "cannot write to the disk", errno);
}

void IndexFile::lock(bool write) {
  if (!shared) return;
  // Counted only once taken: a time-out must leave the depth where it was.
  if (lockDepth_ == 0 && !ofdLockWait(fd_, kLockBase, 1, write && !readOnly, lockTimeoutMs))
    throw Error(ErrorKind::LockRefused, path, "index stays locked by another user");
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
bool IndexFile::changedOnDisk(bool thorough) {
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
  if (!thorough && now - lastStat_ < std::chrono::milliseconds(20)) return false;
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
  if (size < kTagHeader) throw Error(ErrorKind::IndexDamaged, path, "index file is truncated");
  if (size > (1ull << 32)) throw Error(ErrorKind::IndexDamaged, path, "index file is too large");
  std::vector<char> d(size);
  readExact(fd_, path, 0, d.data(), d.size());
  // Records are appended before their keys: counted after the read, none can be missing.
  const uint32_t maxRecno = recordCount();
  if (le16(d.data() + 12) != 10) throw Error(ErrorKind::IndexDamaged, path, "not a compound index (tag directory key length)");
  const bool interrupted = d[kSavingMark] != 0;
  if (interrupted && !repair) throw Error(ErrorKind::IndexDamaged, path, "index was left half-written by an interrupted save");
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
    if (at < kNode || static_cast<uint64_t>(at) + kTagHeader > size) throw Error(ErrorKind::IndexDamaged, path, "tag " + name + " points outside the file");
    const char* h = d.data() + at;
    int keyLen = le16(h + 12);
    if (keyLen < 1 || keyLen > 240) throw Error(ErrorKind::IndexDamaged, path, "tag " + name + " has a bad key length");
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
    // A number, date or logical key has one length; a header that says otherwise is damaged, and
    // the rebuild makes the keys at the expression's length.
    const int exprLen = keyType == 'L' ? 1 : keyType == 'N' || keyType == 'D' ? 8 : keyLen;
    auto order = std::make_unique<Order>(this, def, key ? exprLen : keyLen, keyType);
    order->key = std::move(key);
    order->forCond = std::move(forCond);
    order->compileError = err;
    order->headerPage = at;
    std::vector<char> entries;
    bool inPlace = false;
    try {
      if (interrupted) throw Error(ErrorKind::IndexDamaged, path, "index was left half-written by an interrupted save");
      if (key && exprLen != keyLen)
        throw Error(ErrorKind::IndexDamaged, path, "tag " + name + " has key length " + std::to_string(keyLen) + " where its expression makes " +
                              std::to_string(exprLen));
      reader.read(le32(h), keyLen, order->fill(), maxRecno, entries);
      // Tags of a CP866 table made before its UPPER() and LOWER() followed the CP866 letters.
      if (const char fold = order->key && table.codePage() == kCp866 ? wholeKeyFold(def.keyExpr) : 0;
          fold && foldedOtherwise(entries, keyLen, fold))
        throw Error(ErrorKind::IndexDamaged, path, "tag " + name + " holds keys folded by another code page's letters");
      if (!sortIndexEntries(entries, keyLen, def.descending, path, name)) {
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
  indexedThrough = le32(d.data() + kIndexedThrough);
  readStamps(d.data());
  free_.clear();
  end_ = (size + kNode - 1) / kNode * kNode;
  loaded_ = true;
  ++wholeReads;
  noteIdentity();
}

void IndexFile::readStamps(const char* header) {
  stampedSave_ = le32(header + kStampedSave);
  stampedSince_ = le32(header + kStampedSince);
  // The last save did not stamp its nodes (another program's): stamps say nothing of it.
  if (stampedSave_ != counter_ || stampedSave_ == 0) foreign_ = true;
}

// A save never leaves a file that cannot be read back. Page by page, the directory and the tag
// headers stay where they are and a mark in the directory header says that a save is under way:
// a file found with the mark is rebuilt from the table. A whole new layout goes to a new file that
// replaces the old one (exclusive opens), or, while others have the file open, behind the old
// content, which stays intact until the directory header points at the new one.
void IndexFile::save() {
  if (recordsIndexed) indexedThrough = recordsIndexed();
  if (!fullRewrite) {
    try {
      setSaving(true);
      const uint32_t stamp = nextCounter();
      for (auto& t : tags) saveTag(*t, stamp);
      finishSave();
      return;
    } catch (const std::logic_error&) {
      fullRewrite = true;  // the kept layout did not add up: lay the file out anew
    }
  }
  std::vector<Order*> list;
  for (auto& t : tags) list.push_back(t.get());
  const uint32_t stamp = nextCounter();
  if (!shared) {
    end_ = replaceWith([&](int fd, const std::string& temp) {
      PageWriter out(fd, temp, kTagHeader);
      std::vector<char> header = writeCdx(out, list, true, stamp, indexedThrough);
      const uint32_t end = out.offset();
      out.flush();
      writeExact(fd, temp, 0, header.data(), kTagHeader);
      return end;
    });
  } else {
    const uint64_t base = std::max<uint64_t>(kTagHeader, (fileSize(fd_, path) + kNode - 1) / kNode * kNode);
    if (base > 0xFFFF0000ull) throw Error(path, "index file is full");
    PageWriter out(fd_, path, base);
    std::vector<char> header = writeCdx(out, list, true, stamp, indexedThrough);
    end_ = out.offset();
    out.flush();
    if (durable) sync();
    put(0, header.data(), kTagHeader);
  }
  counter_ = stampedSave_ = stampedSince_ = stamp;
  foreign_ = false;
  free_.clear();
  fullRewrite = false;
  dirty = false;
  loaded_ = true;
  noteIdentity();
}

void IndexFile::noteIndexedThrough(uint32_t records) {
  char c[4];
  putLe32(c, records);
  put(kIndexedThrough, c, 4);
  if (durable) sync();
  indexedThrough = records;
}

void IndexFile::setSaving(bool on) {
  char mark = on ? 1 : 0;
  put(kSavingMark, &mark, 1);
  if (on && durable) sync();
}

// The change number goes up; the saving mark is cleared in the same write that records this save
// as stamped, and since when saves have been (from this one on when the one before was not).
void IndexFile::finishSave() {
  if (durable) sync();
  const uint32_t stamp = nextCounter();
  if (foreign_) stampedSince_ = counter_;
  char c[4];
  putLe32(c, stamp);
  put(8, c, 4);
  char tail[kIndexedThrough + 4 - kSavingMark] = {};
  putLe32(tail + (kStampedSave - kSavingMark), stamp);
  putLe32(tail + (kStampedSince - kSavingMark), stampedSince_);
  putLe32(tail + (kIndexedThrough - kSavingMark), indexedThrough);
  put(kSavingMark, tail, sizeof tail);
  counter_ = stampedSave_ = stamp;
  foreign_ = false;
  dirty = false;
  noteIdentity();
}

namespace {

// A whole new layout is written under the index's name, this mark and the writer's process id.
constexpr std::string_view kTempMark = ".~";

bool isTempName(std::string_view name, std::string_view indexName) {
  if (name.size() <= indexName.size() + kTempMark.size() || !name.starts_with(indexName)) return false;
  name.remove_prefix(indexName.size());
  if (!name.starts_with(kTempMark)) return false;
  name.remove_prefix(kTempMark.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void IndexFile::removeStaleTemps(const std::string& indexPath) {
  const size_t slash = indexPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : indexPath.substr(0, slash + 1);
  const std::string name = indexPath.substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir))
    if (isTempName(e->d_name, name)) stale.emplace_back(e->d_name);
  // Best effort: a file that stays only takes room, the index itself is whole.
  for (const std::string& s : stale) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), s.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), s.c_str(), 0);
  }
  ::closedir(dir);
}

// Writes a new file beside the old one through `write` (which answers its size), flushed, and
// renames it over the old one.
uint64_t IndexFile::replaceWith(const std::function<uint64_t(int fd, const std::string& temp)>& write) {
  // Only exclusive opens come here: no one else can be writing this table's index aside.
  if (structural) removeStaleTemps(path);
  std::string temp = path + std::string(kTempMark) + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::system(temp, "cannot create", errno);
  uint64_t size = 0;
  try {
    size = write(fd, temp);
    if (::fdatasync(fd) != 0) throw Error::system(temp, "cannot write to the disk", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw Error::system(path, "cannot replace", errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  unmapHeader();
  map_.reset();
  ::close(fd_);
  fd_ = fd;
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (!base::syncFolder(folder.empty() ? "." : folder))
    throw Error::system(path, "cannot sync its folder", errno);
  return size;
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

void (*nodeWrittenHook)() = nullptr;

void IndexFile::writeNode(uint32_t page, const char* bytes) {
  put(page, bytes, kNode);
  if (nodeWrittenHook) nodeWrittenHook();
}

void IndexFile::put(uint64_t off, const void* bytes, size_t len) {
  if (undo) undo->before(fd_, path, off, len, true);
  writeExact(fd_, path, off, bytes, len);
}

const std::vector<size_t>& Order::Level::childStarts() const {
  if (!startsValid) {
    starts.resize(nodes.size() + 1);
    size_t sum = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      starts[i] = sum;
      sum += nodes[i].count;
    }
    starts[nodes.size()] = sum;
    startsValid = true;
  }
  return starts;
}

namespace {

// The node of `level` whose children include child number c of the level below.
size_t parentOf(const Order::Level& level, size_t c) {
  const auto& s = level.childStarts();
  return static_cast<size_t>(std::upper_bound(s.begin(), s.end() - 1, c) - s.begin()) - 1;
}

// A level of one new node over `children` nodes: the tree grows a root.
Order::Level newRoot(size_t children) {
  Order::Level level;
  level.nodes.push_back(Order::Node{0, static_cast<uint32_t>(children), true, {}});
  return level;
}

// A new level over `children` nodes, in as few nodes of at most `cap` children as hold them, of
// even size: the tree grows by a level that one node alone could not hold.
Order::Level newLevel(size_t children, size_t cap) {
  Order::Level level;
  const size_t pieces = std::max<size_t>(1, (children + cap - 1) / cap);
  size_t left = children;
  for (size_t i = 0; i < pieces; ++i) {
    const size_t c = left / (pieces - i) + (left % (pieces - i) ? 1 : 0);
    left -= c;
    level.nodes.push_back(Order::Node{0, static_cast<uint32_t>(c), true, {}});
  }
  return level;
}

}  // namespace

// Writes the nodes of one tag that changed since the last save, splitting leaves and interior
// nodes that overflow and dropping emptied ones. Only the changed leaves and the nodes above them
// are visited, unless leaves were split or dropped: then the levels above are walked once.
void IndexFile::saveTag(Order& o, uint32_t stamp) {
  KeyList& keys = o.keys;
  const int keyLen = o.keyLen;
  const char fill = o.fill();
  const uint32_t none = 0xFFFFFFFFu;
  const bool freedAny = !keys.freedPages().empty();
  for (uint32_t p : keys.freedPages()) free_.push_back(p);
  keys.freedPages().clear();
  char node[kNode];
  auto setRoot = [&](uint32_t root) {
    if (root == o.root) return;
    o.root = root;
    char r[4];
    putLe32(r, root);
    put(o.headerPage, r, 4);
  };
  if (keys.blockCount() == 0) {
    if (o.emptyLeaf && o.root == o.emptyLeaf && o.levels.empty() && !freedAny) return;  // was empty already
    for (auto& level : o.levels)
      for (auto& n : level.nodes)
        if (n.page) free_.push_back(n.page);
    o.levels.clear();
    keys.events().clear();
    keys.markClean();
    if (!o.emptyLeaf) o.emptyLeaf = allocPage();
    encodeLeaf(node, nullptr, 0, keyLen, fill, none, none, true, stamp);
    writeNode(o.emptyLeaf, node);
    setRoot(o.emptyLeaf);
    return;
  }
  if (o.emptyLeaf) {
    if (keys.block(0).page == 0) keys.setPage(0, o.emptyLeaf);
    else free_.push_back(o.emptyLeaf);
    o.emptyLeaf = 0;
  }
  std::vector<const char*> ptrs;
  auto pointers = [&](size_t b) {
    const KeyList::Block& blk = keys.block(b);
    ptrs.resize(blk.n);
    for (uint32_t i = 0; i < blk.n; ++i) ptrs[i] = blk.entry(i, keyLen + 4);
  };
  // Changed leaves that outgrew one node are split into the entry counts that fit, from the last
  // so that the numbers of the others stay.
  {
    const std::vector<size_t> changed = keys.dirtyBlocks();
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
      pointers(*it);
      uint32_t maxRec = 0;
      for (auto e : ptrs) maxRec = std::max(maxRec, be32(e + keyLen));
      LeafPacker packer(keyLen, fill, maxRec);
      std::vector<uint32_t> counts{0};
      for (auto e : ptrs) {
        if (!packer.add(e)) {
          packer.startLeaf();
          packer.add(e);
          counts.push_back(0);
        }
        ++counts.back();
      }
      if (counts.size() > 1) keys.splitBlock(*it, counts);
    }
  }
  const std::vector<size_t> dirtyLeaves = keys.dirtyBlocks();
  // The interior levels follow the splits and removals below them.
  std::vector<KeyList::Event> events = std::move(keys.events());
  keys.events().clear();
  const size_t cap = interiorCapacity(keyLen);
  size_t firstNewLevel = o.levels.size();  // levels made by this save are written whole
  if (o.levels.empty() && keys.blockCount() > 1) {
    o.levels.push_back(newLevel(keys.blockCount(), cap));
    firstNewLevel = 0;
    events.clear();  // the new nodes count every leaf already
  }
  std::vector<size_t> below = dirtyLeaves;  // changed nodes of the level below, ascending
  std::vector<std::vector<size_t>> written;  // changed nodes of each interior level
  for (size_t levelNo = 0; levelNo < o.levels.size(); ++levelNo) {
    auto& level = o.levels[levelNo];
    auto& nodes = level.nodes;
    const size_t children = levelNo == 0 ? keys.blockCount() : o.levels[levelNo - 1].nodes.size();
    std::vector<KeyList::Event> up;
    std::vector<size_t> changed;
    if (events.empty()) {
      for (size_t c : below) {
        size_t p = parentOf(level, c);
        if (!changed.empty() && changed.back() == p) continue;
        nodes[p].dirty = true;
        changed.push_back(p);
      }
      if (levelNo >= firstNewLevel) {
        changed.resize(nodes.size());
        for (size_t p = 0; p < nodes.size(); ++p) changed[p] = p;
      } else if (changed.empty() && nodes.size() == 1 && nodes[0].dirty) {
        changed.push_back(0);  // a root marked by a refresh
      }
    } else {
      // Only the nodes the events reach change; the positions of the nodes after them move.
      std::vector<size_t> starts = level.childStarts(), touched;
      for (auto& ev : events) {
        const size_t p = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end() - 1, ev.block) - starts.begin()) - 1;
        if (ev.delta < 0 && nodes[p].count == 0) throw std::logic_error("index layout");
        nodes[p].count = static_cast<uint32_t>(static_cast<int64_t>(nodes[p].count) + ev.delta);
        for (size_t q = p + 1; q < starts.size(); ++q) starts[q] = static_cast<size_t>(static_cast<int64_t>(starts[q]) + ev.delta);
        touched.push_back(p);
      }
      std::sort(touched.begin(), touched.end());
      touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
      // From the last, so that the indexes of the ones before stay; those of the nodes to write
      // after a change move with it.
      auto shiftMarked = [&](size_t after, std::ptrdiff_t by) {
        for (auto& m : changed)
          if (m > after) m = static_cast<size_t>(static_cast<std::ptrdiff_t>(m) + by);
      };
      auto mark = [&](size_t p) {
        nodes[p].dirty = true;
        changed.push_back(p);
      };
      for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
        const size_t p = *it;
        if (nodes[p].count == 0) {
          if (nodes[p].page) free_.push_back(nodes[p].page);
          nodes.erase(nodes.begin() + static_cast<ptrdiff_t>(p));
          starts.erase(starts.begin() + static_cast<ptrdiff_t>(p));
          changed.erase(std::remove(changed.begin(), changed.end(), p), changed.end());
          shiftMarked(p, -1);
          up.push_back({p, -1});
          if (p > 0) mark(p - 1);
          if (p < nodes.size()) mark(p);
          continue;
        }
        if (nodes[p].count > cap) {
          uint32_t total = nodes[p].count;
          uint32_t pieces = static_cast<uint32_t>((total + cap - 1) / cap);
          nodes[p].count = total / pieces + (total % pieces ? 1 : 0);
          uint32_t left = total - nodes[p].count;
          size_t at = starts[p] + nodes[p].count;
          shiftMarked(p, pieces - 1);
          for (uint32_t i = 1; i < pieces; ++i) {
            uint32_t c = left / (pieces - i) + (left % (pieces - i) ? 1 : 0);
            left -= c;
            nodes.insert(nodes.begin() + static_cast<ptrdiff_t>(p + i), Order::Node{0, c, true, {}});
            starts.insert(starts.begin() + static_cast<ptrdiff_t>(p + i), at);
            at += c;
            up.push_back({p + i - 1, +1});
            changed.push_back(p + i);
          }
          if (p > 0) mark(p - 1);
          if (p + pieces < nodes.size()) mark(p + pieces);
        }
        mark(p);
      }
      level.starts = std::move(starts);
      level.startsValid = true;
      if (level.starts.back() != children) throw std::logic_error("index layout");
      for (size_t c : below) mark(parentOf(level, c));
      std::sort(changed.begin(), changed.end());
      changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    }
    events = std::move(up);
    below = changed;
    written.push_back(std::move(changed));
    if (levelNo + 1 == o.levels.size() && o.levels[levelNo].nodes.size() > 1) {
      o.levels.push_back(newLevel(o.levels[levelNo].nodes.size(), cap));
      firstNewLevel = std::min(firstNewLevel, levelNo + 1);
      events.clear();
    }
  }
  // Pages for new nodes, then the changed leaves and interior nodes.
  for (size_t b : dirtyLeaves)
    if (keys.block(b).page == 0) keys.setPage(b, allocPage());
  for (size_t levelNo = 0; levelNo < o.levels.size(); ++levelNo)
    for (size_t p : written[levelNo])
      if (o.levels[levelNo].nodes[p].page == 0) o.levels[levelNo].nodes[p].page = allocPage();
  for (size_t b : dirtyLeaves) {
    pointers(b);
    encodeLeaf(node, ptrs.data(), ptrs.size(), keyLen, fill, b ? keys.block(b - 1).page : none,
               b + 1 < keys.blockCount() ? keys.block(b + 1).page : none, o.levels.empty(), stamp);
    writeNode(keys.block(b).page, node);
  }
  std::vector<std::pair<const char*, uint32_t>> kids;
  for (size_t levelNo = 0; levelNo < o.levels.size(); ++levelNo) {
    auto& level = o.levels[levelNo];
    const auto& starts = level.childStarts();
    for (size_t p : written[levelNo]) {
      Order::Node& n = level.nodes[p];
      const size_t c = starts[p];
      kids.clear();
      for (uint32_t i = 0; i < n.count; ++i) {
        if (levelNo == 0) {
          const KeyList::Block& blk = keys.block(c + i);
          kids.emplace_back(blk.entry(blk.n - 1, keyLen + 4), blk.page);
        } else {
          kids.emplace_back(o.levels[levelNo - 1].nodes[c + i].last.data(), o.levels[levelNo - 1].nodes[c + i].page);
        }
      }
      n.last.assign(kids.back().first, static_cast<size_t>(keyLen) + 4);
      encodeInterior(node, kids, keyLen, p ? level.nodes[p - 1].page : none, p + 1 < level.nodes.size() ? level.nodes[p + 1].page : none,
                     levelNo + 1 == o.levels.size() && level.nodes.size() == 1, stamp);
      writeNode(n.page, node);
    }
  }
  keys.markClean();
  for (size_t levelNo = 0; levelNo < o.levels.size(); ++levelNo)
    for (size_t p : written[levelNo]) o.levels[levelNo].nodes[p].dirty = false;
  setRoot(o.levels.empty() ? keys.block(0).page : o.levels.back().nodes[0].page);
}

// What a refresh of one tag read: runs of interior nodes and of leaves that replace what we hold.
// It is taken only once the whole read is known to be sound.
struct IndexFile::TagRefresh {
  struct Span {
    size_t from, to;  // nodes [from, to) of a level as we hold it
    std::vector<uint32_t> pages;
  };
  struct LevelRuns {
    size_t level;
    std::vector<Span> spans;
    std::vector<std::vector<Order::Node>> fresh;  // per span
  };
  struct LeafRun {
    size_t from, to;
    std::vector<std::unique_ptr<KeyList::Block>> blocks;
  };
  uint32_t root = 0;
  size_t grown = 0;   // levels the tree grew on top of the root we hold
  bool read = false;  // the root changed
  std::vector<LevelRuns> levels;
  std::vector<LeafRun> leaves;
};

// Reads the nodes of one tag that other users' saves wrote since ours (their stamps are newer),
// from the root down: under a node that changed, the children that did not change keep what we
// hold of them, and only the runs between them are read. Nothing we hold changes here. False when
// the tag must be read whole (its root moved, or what the file holds does not fit what we hold).
bool IndexFile::planRefresh(const Order& o, uint64_t fileSize, uint32_t& highest, TagRefresh& plan, const std::function<bool()>& valid) {
  using Span = TagRefresh::Span;
  const KeyList& k = o.keys;
  const int kl = o.keyLen;
  const size_t es = static_cast<size_t>(kl) + 4;
  auto nodeAt = [&](uint32_t page) -> const char* {
    if (page < kNode || page % kNode != 0 || static_cast<uint64_t>(page) + kNode > fileSize) return nullptr;
    return map_.view(fd_, page, kNode);
  };
  const char* header = nodeAt(o.headerPage);
  if (!header) return false;
  const uint32_t root = le32(header);
  const uint32_t held = !o.levels.empty() ? o.levels.back().nodes[0].page : k.blockCount() ? k.block(0).page : o.emptyLeaf;
  const char* rootNode = nodeAt(root);
  if (!rootNode) return false;
  plan.root = root;
  // The tree grew: the root we hold is now the first node some levels down. Those levels start as
  // one node over it and are read below like any that changed.
  std::vector<Order::Level> extra;
  if (root != held) {
    if (k.blockCount() == 0) return false;
    size_t grown = 0;
    for (uint32_t page = root; page != held; ++grown) {
      const char* n = nodeAt(page);
      if (!n || (le16(n) & 2) || le16(n + 2) == 0 || grown > 64) return false;
      page = be32(n + 12 + es);
    }
    extra.assign(grown, newRoot(1));
    extra.back().nodes[0].page = root;
    plan.grown = grown;
  }
  if (!newerThan(rootNode, kl, counter_)) return true;
  plan.read = true;
  const size_t depth = o.levels.size() + extra.size();
  auto levelAt = [&](size_t L) -> const Order::Level& { return L < o.levels.size() ? o.levels[L] : extra[L - o.levels.size()]; };
  std::vector<Span> spans{{0, depth == 0 && k.blockCount() == 0 ? size_t{0} : size_t{1}, {root}}};
  std::vector<uint32_t> kidPages;
  std::vector<bool> kidNewer;
  for (size_t L = depth; L-- > 0;) {
    if (!valid()) return false;  // a save began: what is read now may be half-written
    const Order::Level& level = levelAt(L);
    const auto& starts = level.childStarts();
    auto heldBelow = [&](size_t i) { return L == 0 ? k.block(i).page : levelAt(L - 1).nodes[i].page; };
    std::vector<Span> next;
    std::vector<std::vector<Order::Node>> fresh(spans.size());
    for (size_t s = 0; s < spans.size(); ++s) {
      const Span& sp = spans[s];
      kidPages.clear();
      kidNewer.clear();
      for (uint32_t page : sp.pages) {
        const char* n = nodeAt(page);
        if (!n || (le16(n) & 2)) return false;
        const uint16_t count = le16(n + 2);
        if (count == 0 || static_cast<size_t>(count) * (es + 4) > kInteriorData) return false;
        for (uint16_t i = 0; i < count; ++i) {
          const uint32_t kid = be32(n + 12 + static_cast<size_t>(i) * (es + 4) + es);
          const char* kn = nodeAt(kid);
          if (!kn) return false;
          kidPages.push_back(kid);
          kidNewer.push_back(newerThan(kn, kl, counter_));
        }
        fresh[s].push_back(Order::Node{page, count, false, std::string(n + 12 + static_cast<size_t>(count - 1) * (es + 4), es)});
      }
      // Children we hold unchanged split the run below into the parts that changed.
      const size_t to = starts[sp.to];
      size_t from = starts[sp.from], j0 = 0;
      for (size_t j = 0; j <= kidPages.size(); ++j) {
        if (j < kidPages.size() && kidNewer[j]) continue;
        size_t pos = to;
        if (j < kidPages.size()) {
          pos = from;
          while (pos < to && heldBelow(pos) != kidPages[j]) ++pos;
          if (pos == to) return false;
        }
        if (pos > from || j > j0)
          next.push_back(Span{from, pos, std::vector<uint32_t>(kidPages.begin() + static_cast<ptrdiff_t>(j0), kidPages.begin() + static_cast<ptrdiff_t>(j))});
        from = pos + 1;
        j0 = j + 1;
      }
    }
    plan.levels.push_back(TagRefresh::LevelRuns{L, std::move(spans), std::move(fresh)});
    spans = std::move(next);
  }
  // The leaves, each run checked to keep the order with its neighbours (which stay as we hold them).
  if (!valid()) return false;
  for (const Span& sp : spans) {
    std::vector<std::unique_ptr<KeyList::Block>> blocks;
    for (uint32_t page : sp.pages) {
      const char* n = nodeAt(page);
      if (!n || !(le16(n) & 2)) return false;
      auto b = std::make_unique<KeyList::Block>();
      if (decodeLeaf(n, kl, o.fill(), b->data, highest)) return false;
      // What was decoded, not the count read again: a save may be rewriting the node meanwhile.
      b->n = static_cast<uint32_t>(b->data.size() / es);
      b->page = page;
      if (b->n == 0) {
        if (depth > 0) return false;  // only the root of an empty tag is an empty leaf
        continue;
      }
      blocks.push_back(std::move(b));
    }
    const char* prev = sp.from > 0 ? k.block(sp.from - 1).entry(k.block(sp.from - 1).n - 1, static_cast<int>(es)) : nullptr;
    for (auto& b : blocks)
      for (uint32_t i = 0; i < b->n; ++i) {
        const char* e = b->entry(i, static_cast<int>(es));
        if (prev && std::memcmp(prev, e, es) >= 0) return false;
        prev = e;
      }
    if (prev && sp.to < k.blockCount() && std::memcmp(prev, k.block(sp.to).entry(0, static_cast<int>(es)), es) >= 0) return false;
    plan.leaves.push_back(TagRefresh::LeafRun{sp.from, sp.to, std::move(blocks)});
  }
  return true;
}

void IndexFile::applyRefresh(Order& o, TagRefresh& plan) {
  if (plan.grown) {
    for (size_t i = 0; i < plan.grown; ++i) o.levels.push_back(newRoot(1));
    o.levels.back().nodes[0].page = plan.root;
    o.root = plan.root;
  }
  if (!plan.read) return;
  for (auto& runs : plan.levels) {
    auto& nodes = o.levels[runs.level].nodes;
    for (size_t s = runs.spans.size(); s-- > 0;) {
      // In place first; only a difference in number moves the nodes after them.
      auto& fresh = runs.fresh[s];
      const size_t from = runs.spans[s].from, held = runs.spans[s].to - from, same = std::min(held, fresh.size());
      std::move(fresh.begin(), fresh.begin() + static_cast<ptrdiff_t>(same), nodes.begin() + static_cast<ptrdiff_t>(from));
      if (fresh.size() > same)
        nodes.insert(nodes.begin() + static_cast<ptrdiff_t>(from + same), std::make_move_iterator(fresh.begin() + static_cast<ptrdiff_t>(same)),
                     std::make_move_iterator(fresh.end()));
      else if (held > same)
        nodes.erase(nodes.begin() + static_cast<ptrdiff_t>(from + same), nodes.begin() + static_cast<ptrdiff_t>(from + held));
    }
    o.levels[runs.level].reshaped();
  }
  for (size_t r = plan.leaves.size(); r-- > 0;) o.keys.replaceBlocks(plan.leaves[r].from, plan.leaves[r].to, std::move(plan.leaves[r].blocks));
  if (o.levels.empty()) o.emptyLeaf = o.keys.blockCount() == 0 ? plan.root : 0;
}

namespace {

uint32_t loadWord(const char* p) {
  uint32_t v = __atomic_load_n(reinterpret_cast<const uint32_t*>(p), __ATOMIC_ACQUIRE);
  return le32(reinterpret_cast<const char*>(&v));
}

bool loadMark(const char* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE) != 0; }

}  // namespace

// Without the lock the nodes are read as other users' saves leave them, and taken only when no
// save began or ended meanwhile: a save sets its mark before it writes a node and raises the change
// number before it clears the mark, so an unchanged number and a clear mark after the read mean
// that nothing read was being written. A save takes some tens of microseconds: a reader waits for
// it to end a few times rather than take the lock, which would hold the writers up too.
bool IndexFile::refresh(const std::function<uint32_t()>& recordCount, bool locked) {
  for (int attempt = 0;; ++attempt) {
    const Refresh r = refreshOnce(recordCount, locked);
    if (r != Refresh::Busy) return r == Refresh::Done;
    if (locked || attempt == 4) return false;
    const char* h = map_.view(fd_, 0, kNode);
    for (int i = 0; h && i < 64 && loadMark(h + kSavingMark); ++i) std::this_thread::yield();
  }
}

IndexFile::Refresh IndexFile::refreshOnce(const std::function<uint32_t()>& recordCount, bool locked) {
  if (!loaded_ || fullRewrite || dirty) return Refresh::Whole;
  for (auto& t : tags)
    if (t->keys.anyDirty() || !t->keys.events().empty()) return Refresh::Whole;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Refresh::Whole;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < kTagHeader || size > (1ull << 32)) return Refresh::Whole;
  const char* h = map_.view(fd_, 0, size);  // the whole file, mapped once
  if (!h) return Refresh::Whole;
  const uint32_t counter = loadWord(h + 8);
  const bool saving = loadMark(h + kSavingMark);
  if (counter == counter_) {
    // Without the lock, a save under way has changed nothing that a finished save left.
    if (!locked) return saving ? Refresh::Done : Refresh::Whole;
    foreign_ = true;  // changed without counting: not a save of ours
    return Refresh::Whole;
  }
  if (saving) return locked ? Refresh::Whole : Refresh::Busy;  // with the lock: an interrupted save
  const uint32_t saved = loadWord(h + kStampedSave), since = loadWord(h + kStampedSince);
  if (saved != counter || saved == 0 || static_cast<int32_t>(counter_ - since) < 0) return Refresh::Whole;
  uint32_t highest = 0;
  std::vector<TagRefresh> plans(tags.size());
  auto valid = [&] { return locked || stillSaved(h, counter); };
  for (size_t i = 0; i < tags.size(); ++i)
    if (!planRefresh(*tags[i], size, highest, plans[i], valid)) return valid() ? Refresh::Whole : Refresh::Busy;
  // Records are appended before their keys: counted after the nodes were read.
  if (highest > 0 && highest > recordCount()) return Refresh::Whole;
  if (!valid()) return Refresh::Busy;
  for (size_t i = 0; i < tags.size(); ++i) applyRefresh(*tags[i], plans[i]);
  counter_ = counter;
  stampedSave_ = saved;
  stampedSince_ = since;
  end_ = std::max<uint64_t>(end_, (size + kNode - 1) / kNode * kNode);
  ++partialReads;
  noteIdentity();
  return Refresh::Done;
}

// No save has begun or ended since the header said `counter` with no save under way.
// The fence keeps the node reads before the second look at the header. ThreadSanitizer cannot model
// fences (GCC warns, an error under -Werror); the nodes are a file mapping that saves write with
// system calls, which it does not see either.
bool IndexFile::stillSaved(const char* header, uint32_t counter) {
#if defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
  std::atomic_thread_fence(std::memory_order_acquire);
#if defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic pop
#endif
  return !loadMark(header + kSavingMark) && loadWord(header + 8) == counter;
}

}  // namespace zorv::dbf
