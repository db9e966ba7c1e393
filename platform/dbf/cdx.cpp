#include "cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "fileio.h"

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
  if (blk.n >= kMax) {
    Block right;
    uint32_t half = blk.n / 2;
    right.data.assign(blk.data.begin() + static_cast<ptrdiff_t>(half) * es_, blk.data.end());
    right.n = blk.n - half;
    blk.data.resize(static_cast<size_t>(half) * es_);
    blk.n = half;
    blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(b) + 1, std::move(right));
  }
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
  if (--blk.n == 0) blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(b));
  --size_;
  ++version_;
  prefixValid_ = false;
  return true;
}

void KeyList::assign(const std::vector<char>& sorted) {
  blocks_.clear();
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

// Writes a tree over `entries` (key bytes + record number big-endian) at the end of `out`;
// returns the root's offset.
uint32_t writeTree(std::vector<char>& out, const std::vector<const char*>& entries, int keyLen, char fill) {
  uint32_t maxRec = 0;
  for (auto e : entries) maxRec = std::max(maxRec, be32(e + keyLen));
  LeafFormat f = leafFormat(keyLen, maxRec);
  std::vector<NodeRef> level;
  auto newNode = [&]() {
    uint32_t off = static_cast<uint32_t>(out.size());
    out.resize(out.size() + kNode, 0);
    return off;
  };
  // Leaves.
  size_t i = 0;
  do {
    uint32_t off = newNode();
    char* node = out.data() + off;
    size_t used = 0, count = 0;
    size_t keyPos = kNode;
    const char* prev = nullptr;
    while (i < entries.size()) {
      const char* e = entries[i];
      int dup = 0;
      if (prev)
        while (dup < keyLen && prev[dup] == e[dup]) ++dup;
      int trail = 0;
      while (trail < keyLen - dup && e[keyLen - 1 - trail] == fill) ++trail;
      size_t stored = static_cast<size_t>(keyLen - dup - trail);
      if (used + f.n + stored > kLeafData) break;
      uint64_t info = be32(e + keyLen) | static_cast<uint64_t>(dup) << f.rnBits |
                      static_cast<uint64_t>(trail) << (f.rnBits + f.dupBits);
      for (int b = 0; b < f.n; ++b) node[24 + count * f.n + b] = static_cast<char>((info >> (8 * b)) & 0xFF);
      keyPos -= stored;
      std::memcpy(node + keyPos, e + dup, stored);
      used += f.n + stored;
      ++count;
      prev = e;
      ++i;
    }
    putLe16(node, 2);
    putLe16(node + 2, static_cast<uint16_t>(count));
    putLe32(node + 4, level.empty() ? 0xFFFFFFFFu : level.back().offset);
    putLe32(node + 8, 0xFFFFFFFFu);
    if (!level.empty()) putLe32(out.data() + level.back().offset + 8, off);
    putLe16(node + 12, static_cast<uint16_t>(kLeafData - used));
    uint32_t mask = f.rnBits >= 32 ? 0xFFFFFFFFu : ((1u << f.rnBits) - 1);
    putLe32(node + 14, mask);
    node[18] = static_cast<char>((1 << f.dupBits) - 1);
    node[19] = static_cast<char>((1 << f.trailBits) - 1);
    node[20] = static_cast<char>(f.rnBits);
    node[21] = static_cast<char>(f.dupBits);
    node[22] = static_cast<char>(f.trailBits);
    node[23] = static_cast<char>(f.n);
    level.push_back({off, prev ? std::string(prev, keyLen + 4) : std::string()});
  } while (i < entries.size());
  // Interior levels.
  const size_t per = kInteriorData / (keyLen + 8);
  while (level.size() > 1) {
    std::vector<NodeRef> up;
    for (size_t j = 0; j < level.size(); j += per) {
      uint32_t off = newNode();
      char* node = out.data() + off;
      size_t m = std::min(per, level.size() - j);
      putLe16(node, 0);
      putLe16(node + 2, static_cast<uint16_t>(m));
      putLe32(node + 4, up.empty() ? 0xFFFFFFFFu : up.back().offset);
      putLe32(node + 8, 0xFFFFFFFFu);
      if (!up.empty()) putLe32(out.data() + up.back().offset + 8, off);
      for (size_t k = 0; k < m; ++k) {
        char* slot = node + 12 + k * (keyLen + 8);
        std::memcpy(slot, level[j + k].lastEntry.data(), keyLen + 4);  // key + record number BE
        putBe32(slot + keyLen + 4, level[j + k].offset);
      }
      up.push_back({off, level[j + m - 1].lastEntry});
    }
    level = std::move(up);
  }
  char* root = out.data() + level[0].offset;
  putLe16(root, static_cast<uint16_t>(le16(root) | 1));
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
  putLe16(h + 506, static_cast<uint16_t>(forExpr.empty() ? 0 : forExpr.size() + 1));
  putLe16(h + 510, static_cast<uint16_t>(keyExpr.size() + 1));
  std::memcpy(h + 512, keyExpr.data(), keyExpr.size());
  if (!forExpr.empty()) std::memcpy(h + 512 + keyExpr.size() + 1, forExpr.data(), forExpr.size());
}

// Reads a tree; calls `leaf` for every entry in order.
class TreeReader {
public:
  TreeReader(const std::vector<char>& data, const std::string& file) : d_(data), file_(file) {}
  void read(uint32_t root, int keyLen, char fill, uint32_t maxRecno, std::vector<char>& entries) {
    keyLen_ = keyLen;
    fill_ = fill;
    maxRecno_ = maxRecno;
    out_ = &entries;
    visited_.clear();
    node(root, 0);
  }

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
    if (attr & 2) {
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
void sortEntries(std::vector<char>& entries, int keyLen, bool descending, const std::string& path, const std::string& name) {
  const size_t es = static_cast<size_t>(keyLen) + 4;
  bool ordered = true;
  for (size_t e = es; e < entries.size() && ordered; e += es)
    ordered = std::memcmp(entries.data() + e - es, entries.data() + e, es) < 0;
  if (ordered) return;
  if (!descending) throw Error(path, "keys of tag " + name + " are out of order");
  std::vector<std::string> v;
  for (size_t e = 0; e < entries.size(); e += es) v.emplace_back(entries.data() + e, es);
  std::sort(v.begin(), v.end());
  entries.clear();
  for (auto& x : v) entries.insert(entries.end(), x.begin(), x.end());
}

}  // namespace

std::vector<char> buildCdx(const std::vector<const Order*>& tags) {
  std::vector<char> out(kTagHeader, 0);
  std::vector<std::pair<std::string, uint32_t>> dir;
  for (const Order* t : tags) {
    uint32_t at = static_cast<uint32_t>(out.size());
    out.resize(out.size() + kTagHeader, 0);
    std::vector<const char*> entries;
    entries.reserve(t->keys.size());
    t->keys.forEach([&](const char* e) { entries.push_back(e); });
    uint32_t root = writeTree(out, entries, t->keyLen, t->fill());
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
  writeTagHeader(out, 0, root, 10, 0x60, false, "", "");
  return out;
}

// ---- IndexFile ------------------------------------------------------------------------------

IndexFile::~IndexFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<IndexFile> IndexFile::open(const std::string& path, bool readOnly, bool shared) {
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) throw Error(path, std::string("cannot open index: ") + std::strerror(errno));
  std::unique_ptr<IndexFile> f(new IndexFile);
  f->path = path;
  f->fd_ = fd;
  f->readOnly = readOnly;
  f->shared = shared;
  return f;
}

std::unique_ptr<IndexFile> IndexFile::create(const std::string& path, bool shared) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(path, std::string("cannot create index: ") + std::strerror(errno));
  std::unique_ptr<IndexFile> f(new IndexFile);
  f->path = path;
  f->fd_ = fd;
  f->shared = shared;
  f->dirty = true;
  return f;
}

void IndexFile::lock(bool write) {
  if (!shared) return;
  if (lockDepth_++ == 0 && !ofdLockWait(fd_, kLockBase, 1, write && !readOnly, 30000))
    throw Error(path, "index stays locked by another user");
}

void IndexFile::unlock() {
  if (!shared) return;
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

bool IndexFile::changedOnDisk() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  int64_t m = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return st.st_size != size_ || m != mtimeNs_;
}

void IndexFile::load(const Table& table, uint32_t maxRecno, bool repair) {
  uint64_t size = fileSize(fd_, path);
  if (size < kTagHeader) throw Error(path, "index file is truncated");
  if (size > (1ull << 32)) throw Error(path, "index file is too large");
  std::vector<char> d(size);
  readExact(fd_, path, 0, d.data(), d.size());
  if (le16(d.data() + 12) != 10) throw Error(path, "not a compound index (tag directory key length)");
  TreeReader reader(d, path);
  std::vector<char> dir;
  reader.read(le32(d.data()), 10, ' ', 0xFFFFFFFFu, dir);
  std::vector<std::unique_ptr<Order>> loaded;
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
    std::vector<char> entries;
    try {
      reader.read(le32(h), keyLen, order->fill(), maxRecno, entries);
      sortEntries(entries, keyLen, def.descending, path, name);
    } catch (const Error&) {
      if (!repair) throw;
      entries.clear();
      order->damaged = true;  // rebuilt from the table by the caller
    }
    order->keys.assign(entries);
    loaded.push_back(std::move(order));
  }
  tags = std::move(loaded);
  dirty = false;
  noteIdentity();
}

void IndexFile::save() {
  std::vector<const Order*> list;
  for (auto& t : tags) list.push_back(t.get());
  std::vector<char> bytes = buildCdx(list);
  writeExact(fd_, path, 0, bytes.data(), bytes.size());
  if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) throw Error(path, "cannot truncate index");
  dirty = false;
  noteIdentity();
}

}  // namespace zorv::dbf
