// Navigation, orders, seeks, scopes and filters of a Table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "cdx.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "dbf.h"
#include "fileio.h"

namespace zorv::dbf {

using base::julianFromYmd;
using base::ymdFromJulian;
using base::Ymd;

namespace {

std::string upperName(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return r;
}

struct Range {
  size_t lo, hi;
};

}  // namespace

// ---- Visibility and stepping ---------------------------------------------------------------

bool Table::visible() {
  if (hideDeleted_ && buf_[0] == '*') return false;
  if (recordSetOn_ && (recno_ == 0 || recno_ > recordSet_.size() || !recordSet_[recno_ - 1])) return false;
  if (filter_ && !filter_->eval(*this).logical) return false;
  return true;
}

void Table::refreshOrders() {
  if (mode_ == OpenMode::Exclusive) return;
  for (auto& f : indexes_) {
    if (!f->changedOnDisk()) continue;
    try {
      // Readers do not wait for writers: the lock only when the nodes could not be read without it.
      if (!f->refresh([this] { return freshCount(); }, false)) lockedRead(*f);
    } catch (...) {
      collectOrders();
      throw;
    }
    ++orderVersion_;
    collectOrders();
  }
}

// Reads an index file under a shared lock, so that readers do not wait for each other: the nodes
// that other users changed, or the whole file; only a file that must be repaired is read again
// under the write lock.
void Table::lockedRead(IndexFile& f) {
  const bool writable = repairIndexes_ && mode_ != OpenMode::ReadOnly;
  f.lock(false);
  try {
    if (!f.refresh([this] { return freshCount(); })) f.load(*this, [this] { return freshCount(); }, false);
    f.unlock();
    return;
  } catch (const Error&) {
    f.unlock();
    if (!repairIndexes_) throw;
  } catch (...) {
    f.unlock();
    throw;
  }
  // A repair writes the file: in a row write's turn, after what a killed writer left is put back.
  if (writable) takeTurn();
  try {
    f.lock(writable);
  } catch (...) {
    if (writable) leaveTurn(false);
    throw;
  }
  try {
    readIndex(f);
  } catch (...) {
    f.unlock();
    if (writable) leaveTurn(false);
    throw;
  }
  f.unlock();
  if (writable) leaveTurn(true);
}

// Reads an index file (its lock held), rebuilding from the table the tags that are damaged or
// were left half-written by an interrupted save. True when a tag was rebuilt.
bool Table::readIndex(IndexFile& f) {
  if (f.refresh([this] { return freshCount(); })) return false;
  f.load(*this, [this] { return freshCount(); }, repairIndexes_);
  bool rebuilt = false;
  for (auto& t : f.tags)
    if (t->damaged) {
      buildOrder(*t);
      t->damaged = false;
      rebuilt = true;
    }
  if (rebuilt && mode_ != OpenMode::ReadOnly) f.save();
  return rebuilt;
}

// The active order is followed by its file and tag name: another user may have added or removed
// tags before it, and a number would now name another tag.
void Table::collectOrders() {
  orders_.clear();
  for (auto& f : indexes_)
    for (auto& t : f->tags) orders_.push_back(t.get());
  order_ = 0;
  for (size_t i = 0; i < orders_.size() && !orderTag_.empty(); ++i)
    if (orders_[i]->def.name == orderTag_ && orders_[i]->file->path == orderFile_) order_ = static_cast<int>(i) + 1;
  if (order_ == 0) orderTag_.clear();
  orderPos_ = -1;
}

void Table::noteOrder(int n) {
  order_ = n;
  orderTag_ = n > 0 ? orders_[static_cast<size_t>(n - 1)]->def.name : std::string();
  orderFile_ = n > 0 ? orders_[static_cast<size_t>(n - 1)]->file->path : std::string();
}

static Range scopeRange(const Order& o, bool scoped, const std::string& low, const std::string& high) {
  Range r{0, o.keys.size()};
  if (!scoped) return r;
  std::string lo = low.substr(0, static_cast<size_t>(o.keyLen));
  std::string hi = high.substr(0, static_cast<size_t>(o.keyLen));
  if (lo > hi) std::swap(lo, hi);
  r.lo = o.keys.lowerBound(lo.data(), lo.size());
  r.hi = o.keys.upperBound(hi.data(), hi.size());
  if (r.hi < r.lo) r.hi = r.lo;
  return r;
}

void Table::syncOrderPos() {
  Order* o = orders_[static_cast<size_t>(order_ - 1)];
  if (orderPos_ >= 0 && orderVersion_ == o->keys.version()) {
    if (static_cast<size_t>(orderPos_) < o->keys.size() && be32(o->keys.at(static_cast<size_t>(orderPos_)) + o->keyLen) == recno_) return;
  }
  orderPos_ = -1;
  if (eof_) return;
  std::string e;
  if (!o->key) return;
  if (!o->entryFor(*this, recno_, e)) {
    // Not in this order (FOR condition): stand before the first key above its key.
    e = keyBytes(o->key->eval(*this), o->keyLen);
    char r[4];
    putBe32(r, recno_);
    e.append(r, 4);
  }
  size_t i = o->keys.lowerBound(e.data(), e.size());
  orderPos_ = static_cast<int64_t>(i);
  orderVersion_ = o->keys.version();
  // Between two keys when the record itself is not there.
  if (i >= o->keys.size() || std::memcmp(o->keys.at(i), e.data(), e.size()) != 0) orderPos_ = -2 - static_cast<int64_t>(i);
}

// Moves to the next visible record in direction `dir` (1 or -1) of the active order, starting
// from its first (fromStart) or from the current record. False when there is none.
static bool stepOrder(Order& o, int dir, bool fromStart, int64_t& pos, Range r,
                      uint32_t count, const std::function<bool(uint32_t)>& tryRecord) {
  int pdir = o.def.descending ? -dir : dir;
  int64_t i;
  if (fromStart) {
    i = pdir > 0 ? static_cast<int64_t>(r.lo) : static_cast<int64_t>(r.hi) - 1;
  } else if (pos >= 0) {
    i = pos + pdir;
  } else {
    int64_t gap = -2 - pos;  // index of the key after the current record
    i = pdir > 0 ? gap : gap - 1;
  }
  for (; i >= static_cast<int64_t>(r.lo) && i < static_cast<int64_t>(r.hi); i += pdir) {
    uint32_t rec = be32(o.keys.at(static_cast<size_t>(i)) + o.keyLen);
    if (rec < 1 || rec > count) continue;
    if (tryRecord(rec)) {
      pos = i;
      return true;
    }
  }
  return false;
}

bool Table::naturalStep(int dir, bool fromStart) {
  int64_t r = fromStart ? (dir > 0 ? 1 : static_cast<int64_t>(count_)) : (eof_ && dir < 0 ? static_cast<int64_t>(count_) : static_cast<int64_t>(recno_) + dir);
  for (; r >= 1 && r <= static_cast<int64_t>(count_); r += dir) {
    loadRecord(static_cast<uint32_t>(r));
    if (visible()) return true;
  }
  return false;
}

void Table::goTop() { goEdge(1); }
void Table::goBottom() { goEdge(-1); }

void Table::goEdge(int dir) {
  flushRecord();
  if (mode_ != OpenMode::Exclusive) {
    cache_->invalidate();
    takeCount(readCountFromFile());
    refreshOrders();
  }
  found_ = false;
  bool ok;
  if (order_ > 0) {
    Order& o = *orders_[static_cast<size_t>(order_ - 1)];
    Range r = scopeRange(o, scoped_, scopeLow_, scopeHigh_);
    ok = stepOrder(o, dir, true, orderPos_, r, count_, [&](uint32_t rec) {
      loadRecord(rec);
      return visible();
    });
    orderVersion_ = o.keys.version();
  } else {
    ok = naturalStep(dir, true);
  }
  if (!ok) {
    setEofPosition();
    bof_ = true;
  } else {
    eof_ = bof_ = false;
  }
}

void Table::goTo(uint32_t recno) {
  flushRecord();
  if (mode_ != OpenMode::Exclusive) {
    cache_->invalidate();
    if (recno > count_) takeCount(readCountFromFile());
    else followFileCount();
  }
  found_ = false;
  bof_ = false;
  orderPos_ = -1;
  if (recno >= 1 && recno <= count_) {
    loadRecord(recno);
    eof_ = false;
  } else {
    setEofPosition();
  }
}

void Table::skip(int64_t n) {
  flushRecord();
  followFileCount();
  found_ = false;
  if (n == 0) {
    if (!eof_) loadRecord(recno_);
    return;
  }
  int dir = n > 0 ? 1 : -1;
  uint64_t steps = static_cast<uint64_t>(n > 0 ? n : -n);
  if (dir > 0 && eof_) return;
  Order* o = order_ > 0 ? orders_[static_cast<size_t>(order_ - 1)] : nullptr;
  Range r{0, 0};
  if (o) r = scopeRange(*o, scoped_, scopeLow_, scopeHigh_);
  bool wasEof = eof_;
  bof_ = false;
  for (uint64_t s = 0; s < steps; ++s) {
    bool ok;
    if (o) {
      if (eof_) {
        ok = stepOrder(*o, dir, true, orderPos_, r, count_, [&](uint32_t rec) {
          loadRecord(rec);
          return visible();
        });
      } else {
        syncOrderPos();
        uint32_t here = recno_;
        int64_t herePos = orderPos_;
        ok = stepOrder(*o, dir, false, orderPos_, r, count_, [&](uint32_t rec) {
          loadRecord(rec);
          return visible();
        });
        if (!ok) {
          loadRecord(here);
          orderPos_ = herePos;
        }
      }
      orderVersion_ = o->keys.version();
    } else {
      uint32_t here = recno_;
      ok = naturalStep(dir, eof_ && dir < 0 ? true : false);
      if (!ok && !eof_) loadRecord(here);
    }
    if (ok) {
      eof_ = false;
      continue;
    }
    if (dir > 0) {
      setEofPosition();
    } else {
      // Before the first record: stay on the first visible one.
      if (wasEof && s == 0) {
        setEofPosition();
        bof_ = true;
        return;
      }
      goTop();
      bof_ = true;
    }
    break;
  }
}

// ---- Orders ---------------------------------------------------------------------------------

void Table::openIndex(const std::string& path) {
  for (auto& f : indexes_)
    if (f->path == path) return;
  flushRecord();
  auto file = IndexFile::open(path, mode_ == OpenMode::ReadOnly, mode_ != OpenMode::Exclusive);
  attachIndex(*file);
  lockedRead(*file);
  indexes_.push_back(std::move(file));
  collectOrders();
  if (mode_ == OpenMode::Exclusive && repairIndexes_) completeIndex(*indexes_.back());
}

void Table::attachIndex(IndexFile& file) {
  file.lockTimeoutMs = indexLockTimeoutMs_;
  file.durable = flushToDisk_;
  if (mode_ == OpenMode::Exclusive) file.recordsIndexed = [this] { return recordsWithKeys(); };
}

// Records up to this one have their keys in the tags: a new record gets its keys when it is
// first written.
uint32_t Table::recordsWithKeys() const { return dirty_ && isNew_ ? count_ - 1 : count_; }

void Table::completeIndex(IndexFile& file) {
  const uint32_t after = file.indexedThrough > count_ ? 0 : file.indexedThrough;
  if (after == count_) return;
  bool changed = false;
  if (count_ - after > count_ / 4) {
    // Most of the table is in question: the tags are built again.
    for (auto& t : file.tags)
      if (t->key) buildOrder(*t), changed = true;
  } else {
    for (auto& t : file.tags)
      if (t->key) changed |= completeTag(*t, after);
  }
  if (changed) {
    file.dirty = true;
    file.lock(true);
    try {
      file.save();
    } catch (...) {
      file.unlock();
      throw;
    }
    file.unlock();
    ++orderVersion_;
    collectOrders();
  } else {
    file.noteIndexedThrough(recordsWithKeys());
  }
}

// Makes the tag hold exactly the entries of records after `after` that the records give (an
// append that stopped between its record and its keys left a record without them, or keys of
// values its record never got). True when the tag changed.
bool Table::completeTag(Order& o, uint32_t after) {
  const size_t kl = static_cast<size_t>(o.keyLen), es = kl + 4;
  std::vector<char> held, want;
  o.keys.forEach([&](const char* e) {
    if (be32(e + kl) > after) held.insert(held.end(), e, e + es);
  });
  const std::vector<char> keepBuf = buf_;
  const uint32_t keepRecno = recno_;
  std::string e;
  for (uint32_t r = after + 1; r <= count_; ++r) {
    cache_->read(recordOffset(r), buf_.data(), buf_.size());
    recno_ = r;
    if (o.entryFor(*this, r, e)) want.insert(want.end(), e.begin(), e.end());
  }
  buf_ = keepBuf;
  recno_ = keepRecno;
  sortEntries(held.data(), held.size() / es, es);
  sortEntries(want.data(), want.size() / es, es);
  bool changed = false;
  size_t i = 0, j = 0;
  while (i < held.size() || j < want.size()) {
    const int c = i == held.size() ? 1 : j == want.size() ? -1 : std::memcmp(held.data() + i, want.data() + j, es);
    if (c < 0) {
      changed |= o.keys.erase(held.data() + i);
      i += es;
    } else if (c > 0) {
      const char* w = want.data() + j;
      size_t at = o.keys.lowerBound(w, kl);
      if (!(o.def.unique && at < o.keys.size() && std::memcmp(o.keys.at(at), w, kl) == 0)) changed |= o.keys.insert(w);
      j += es;
    } else {
      i += es;
      j += es;
    }
  }
  return changed;
}

void Table::closeIndexes() {
  commit();
  auto keep = std::remove_if(indexes_.begin(), indexes_.end(), [](auto& f) { return !f->structural; });
  indexes_.erase(keep, indexes_.end());
  noteOrder(0);
  scoped_ = false;
  collectOrders();
}

Table::IndexReads Table::indexReads() const {
  IndexReads r;
  for (auto& f : indexes_) {
    r.whole += f->wholeReads;
    r.partial += f->partialReads;
  }
  return r;
}

std::vector<std::string> Table::indexFiles() const {
  std::vector<std::string> r;
  for (auto& f : indexes_) r.push_back(f->path);
  return r;
}

int Table::orderByTag(std::string_view tagName) const {
  std::string want = upperName(tagName);
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i]->def.name == want) return static_cast<int>(i) + 1;
  return 0;
}

OrderInfo Table::orderInfo(int n) const {
  if (n < 1 || n > orderCount()) throw Error(path_, "no order number " + std::to_string(n));
  const Order& o = *orders_[static_cast<size_t>(n - 1)];
  OrderInfo i;
  i.tagName = o.def.name;
  i.keyExpr = o.def.keyExpr;
  i.forExpr = o.def.forExpr;
  i.indexFile = o.file->path;
  i.unique = o.def.unique;
  i.descending = o.def.descending;
  i.keyType = o.keyType;
  i.keyLength = o.keyLen;
  i.needsRebuild = o.needsRebuild;
  return i;
}

void Table::setOrder(int n) {
  if (n < 0 || n > orderCount()) throw Error(path_, "no order number " + std::to_string(n));
  flushRecord();
  noteOrder(n);
  orderPos_ = -1;
  scoped_ = false;
  scopeLow_.clear();
  scopeHigh_.clear();
}

// Builds a tag from the table: records are read in large blocks straight from the file, the keys
// of a bare character or date field are made from them without evaluating anything, the entries
// are sorted by their bytes, and then taken in order into blocks cut as the leaves of the file will
// be, so that the save writes them as they are.
void Table::buildOrder(Order& o) {
  if (!o.key) throw Error(o.file->path, "tag " + o.def.name + " cannot be built: " + o.compileError);
  cache_->flush();  // the file now holds every record written
  // The current record buffer (perhaps with changes not yet written) comes back unchanged.
  const std::vector<char> keepBuf = buf_;
  const uint32_t keepRecno = recno_;
  const size_t kl = static_cast<size_t>(o.keyLen), es = kl + 4;
  int direct = -1;
  if (!o.forCond) {
    int f = fieldIndex(upperName(o.def.keyExpr));
    const FieldInfo* fi = f >= 0 ? &fields_[static_cast<size_t>(f)] : nullptr;
    if (fi && o.keyType == 'C' && fi->type == 'C' && static_cast<size_t>(fi->width) == kl) direct = f;
    if (fi && o.keyType == 'D' && fi->type == 'D' && !fi->nullable && kl == 8) direct = f;
  }
  const bool directDate = direct >= 0 && o.keyType == 'D';
  // The entries are read, sorted and kept in one buffer: the tag's blocks read them in place.
  auto storage = std::make_shared<ScratchBuffer>(static_cast<size_t>(count_) * es);
  char* const entries = storage->data();
  size_t n = 0;
  uint32_t highest = 0;
  const size_t blockRecords = std::max<size_t>(1, (size_t{1} << 20) / static_cast<size_t>(recordLen_));
  std::vector<char> block(blockRecords * static_cast<size_t>(recordLen_));
  std::string e;
  for (uint32_t first = 1; first <= count_;) {
    size_t m = std::min<size_t>(blockRecords, count_ - first + 1);
    readExact(fd_, path_, recordOffset(first), block.data(), m * static_cast<size_t>(recordLen_));
    for (size_t i = 0; i < m; ++i) {
      const char* rec = block.data() + i * static_cast<size_t>(recordLen_);
      uint32_t r = first + static_cast<uint32_t>(i);
      char* out = entries + n * es;
      if (directDate) {
        std::memcpy(buf_.data(), rec, buf_.size());
        putNumberKey(static_cast<double>(getDate(direct)), out);
      } else if (direct >= 0) {
        std::memcpy(out, rec + fields_[static_cast<size_t>(direct)].offset, kl);
      } else {
        std::memcpy(buf_.data(), rec, buf_.size());
        recno_ = r;
        if (!o.entryFor(*this, r, e)) continue;
        std::memcpy(out, e.data(), kl);
      }
      putBe32(out + kl, r);
      highest = r;
      ++n;
    }
    first += static_cast<uint32_t>(m);
    if (tagProgress_) tagProgress_(first - 1, count_);
  }
  sortEntries(entries, n, es);
  if (o.def.unique) {  // the first record of each key stays
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      const char* p = entries + i * es;
      if (kept > 0 && std::memcmp(entries + (kept - 1) * es, p, kl) == 0) continue;
      if (kept != i) std::memcpy(entries + kept * es, p, es);
      ++kept;
    }
    n = kept;
  }
  // Blocks cut as the leaves will be, reading their entries where they lie.
  LeafPacker packer(o.keyLen, o.fill(), highest);
  std::vector<std::unique_ptr<KeyList::Block>> blocks;
  blocks.reserve(n / 8 + 1);
  size_t start = 0;
  auto closeLeaf = [&](size_t end) {
    auto b = std::make_unique<KeyList::Block>();
    b->shared = entries + start * es;
    b->n = static_cast<uint32_t>(end - start);
    blocks.push_back(std::move(b));
    start = end;
  };
  for (size_t i = 0; i < n; ++i) {
    if (packer.add(entries + i * es)) continue;
    closeLeaf(i);
    packer.startLeaf();
    packer.add(entries + i * es);
  }
  if (n > start) closeLeaf(n);
  o.keys.adoptBlocks(std::move(blocks), std::move(storage));
  o.needsRebuild = false;
  o.file->dirty = true;
  o.file->fullRewrite = true;
  buf_ = keepBuf;
  recno_ = keepRecno;
}

std::string Table::createIndex(const std::string& indexPath, const TagDef& tag) {
  for (auto it = indexes_.begin(); it != indexes_.end(); ++it)
    if ((*it)->path == indexPath && !(*it)->structural) {
      indexes_.erase(it);
      break;
    }
  ::unlink(indexPath.c_str());
  return createTag(indexPath, tag);
}

std::string Table::createTag(const std::string& indexPathIn, const TagDef& tagIn) {
  checkWritable();
  flushRecord();
  TagDef tag = tagIn;
  tag.name = upperName(tag.name);
  if (tag.name.empty() || tag.name.size() > 10) throw Error(path_, "bad tag name \"" + tagIn.name + "\"");
  for (char c : tag.name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') throw Error(path_, "bad tag name \"" + tagIn.name + "\"");
  if (tag.keyExpr.empty()) throw Error(path_, "empty key expression");
  if (tag.keyExpr.size() + tag.forExpr.size() > 500) throw Error(path_, "key and FOR expressions are too long");
  std::unique_ptr<CompiledExpr> key, cond;
  try {
    key = compileExpr(tag.keyExpr, *this);
    if (!tag.forExpr.empty()) cond = compileExpr(tag.forExpr, *this);
  } catch (const std::exception& e) {
    throw Error(path_, std::string("bad index expression: ") + e.what());
  }
  if (cond && cond->type() != 'L') throw Error(path_, "FOR condition is not logical");
  int keyLen = key->type() == 'C' ? key->width() : key->type() == 'L' ? 1 : 8;
  if (key->type() == 'C' && upperName(tag.keyExpr).find("TRIM(") != std::string::npos) {
    // Trimmed texts vary in length: the key is as long as the longest of them.
    uint32_t saved = eof_ ? 0 : recno_;
    for (uint32_t r = 1; r <= count_; ++r) {
      loadRecord(r);
      keyLen = std::max(keyLen, static_cast<int>(key->eval(*this).text.size()));
    }
    if (saved) loadRecord(saved);
    else setEofPosition();
    keyLen = std::min(keyLen, 240);
  }
  if (keyLen < 1 || keyLen > 240) throw Error(path_, "key length must be 1 to 240");
  bool structural = indexPathIn.empty();
  std::string indexPath = structural ? structuralIndexPath() : indexPathIn;
  // Others map their orders onto an index file's tags: only a file nobody else can have open,
  // or a new one, may gain a tag.
  struct stat existing {};
  if (mode_ != OpenMode::Exclusive && !indexPath.empty() && ::stat(indexPath.c_str(), &existing) == 0)
    throw Error(ErrorKind::NeedsExclusive, indexPath, "tags can be added only when the table is opened exclusively");
  IndexFile* file = nullptr;
  if (structural) {
    for (auto& f : indexes_)
      if (f->structural) file = f.get();
    if (!file) {
      if (indexPath.empty()) indexPath = withExtension(path_, structuralIndexExtension(path_));
      auto f = IndexFile::create(indexPath, mode_ != OpenMode::Exclusive);
      attachIndex(*f);
      f->structural = true;
      file = f.get();
      indexes_.insert(indexes_.begin(), std::move(f));
      tableFlags_ |= 0x01;
      unsigned char flag = tableFlags_;
      cache_->write(28, &flag, 1);
    }
  } else {
    for (auto& f : indexes_)
      if (f->path == indexPath) file = f.get();
    if (!file) {
      struct stat st {};
      if (::stat(indexPath.c_str(), &st) == 0) {
        openIndex(indexPath);
        file = indexes_.back().get();
      } else {
        indexes_.push_back(IndexFile::create(indexPath, mode_ != OpenMode::Exclusive));
        file = indexes_.back().get();
        attachIndex(*file);
      }
    }
  }
  file->lock(true);
  try {
    auto order = std::make_unique<Order>(file, tag, keyLen, key->type());
    order->key = std::move(key);
    order->forCond = std::move(cond);
    buildOrder(*order);
    auto same = std::find_if(file->tags.begin(), file->tags.end(), [&](auto& t) { return t->def.name == tag.name; });
    if (same != file->tags.end())
      *same = std::move(order);
    else
      file->tags.push_back(std::move(order));
    file->save();
  } catch (...) {
    file->unlock();
    collectOrders();
    throw;
  }
  file->unlock();
  collectOrders();
  for (int n = 1; n <= orderCount(); ++n)
    if (orders_[static_cast<size_t>(n - 1)]->file == file && orders_[static_cast<size_t>(n - 1)]->def.name == tag.name) noteOrder(n);
  goTop();
  return tag.name;
}

void Table::deleteTag(const std::string& tagName) {
  int n = orderByTag(tagName);
  if (n == 0) throw Error(path_, "no tag " + tagName);
  IndexFile* file = orders_[static_cast<size_t>(n - 1)]->file;
  if (mode_ != OpenMode::Exclusive)
    throw Error(ErrorKind::NeedsExclusive, file->path, "tags can be removed only when the table is opened exclusively");
  flushRecord();
  std::string name = orders_[static_cast<size_t>(n - 1)]->def.name;
  file->tags.erase(std::remove_if(file->tags.begin(), file->tags.end(), [&](auto& t) { return t->def.name == name; }),
                   file->tags.end());
  file->fullRewrite = true;
  try {
    file->save();
  } catch (...) {
    collectOrders();
    throw;
  }
  collectOrders();
}

void Table::reindex() {
  flushRecord();
  takeTurn();
  for (auto& f : indexes_) {
    f->lock(true);
    try {
      for (auto& t : f->tags) buildOrder(*t);
      f->save();
    } catch (...) {
      f->unlock();
      leaveTurn(false);
      throw;
    }
    f->unlock();
  }
  leaveTurn(true);
  ++orderVersion_;
  orderPos_ = -1;
}

// ---- Seeks and scopes -----------------------------------------------------------------------

std::string Table::keyFromText(std::string_view text) const {
  if (order_ == 0) throw Error(path_, "no active order");
  const Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  switch (o.keyType) {
    case 'N': return numberKey(numberText(text));
    case 'D': {
      int y = 0, m = 0, d = 0;
      bool digits = text.size() >= 8;
      for (size_t i = 0; i < 8 && digits; ++i) digits = text[i] >= '0' && text[i] <= '9';
      if (digits) {
        y = std::stoi(std::string(text.substr(0, 4)));
        m = std::stoi(std::string(text.substr(4, 2)));
        d = std::stoi(std::string(text.substr(6, 2)));
      }
      return numberKey(static_cast<double>(digits ? julianFromYmd(y, m, d) : 0));
    }
    case 'L': {
      if (!text.empty() && text[0] == '.') text.remove_prefix(1);  // ".T." as well as "T"
      return (!text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y')) ? "T" : "F";
    }
    default: {
      // A translating caller types Windows-1251; the keys hold the stored CP866 bytes.
      std::string key(text.substr(0, static_cast<size_t>(o.keyLen)));
      return translating() ? base::cp1251ToCp866(key) : key;
    }
  }
}

bool Table::seekText(std::string_view text, bool soft, bool exact) { return seek(keyFromText(text), soft, exact); }

bool Table::seek(std::string_view keyIn, bool soft, bool exact, bool last) {
  if (order_ == 0) throw Error(path_, "seek needs an active order");
  flushRecord();
  if (mode_ != OpenMode::Exclusive) {
    // Records are read afresh; the count only when a key points past the one we know (others
    // append records before their keys).
    cache_->invalidate();
    refreshOrders();
    followFileCount();
  }
  Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  std::string key(keyIn.substr(0, static_cast<size_t>(o.keyLen)));
  if (exact) key.resize(static_cast<size_t>(o.keyLen), o.fill());
  Range r = scopeRange(o, scoped_, scopeLow_, scopeHigh_);
  bool desc = o.def.descending != last;
  // In display order: the first key that is >= the sought one (<= for descending).
  int64_t start = desc ? static_cast<int64_t>(o.keys.upperBound(key.data(), key.size())) - 1
                       : static_cast<int64_t>(o.keys.lowerBound(key.data(), key.size()));
  int pdir = desc ? -1 : 1;
  found_ = false;
  for (int64_t i = start; i >= static_cast<int64_t>(r.lo) && i < static_cast<int64_t>(r.hi); i += pdir) {
    const char* e = o.keys.at(static_cast<size_t>(i));
    uint32_t rec = be32(e + o.keyLen);
    if (rec > count_ && mode_ != OpenMode::Exclusive) takeCount(readCountFromFile());
    if (rec < 1 || rec > count_) continue;
    loadRecord(rec);
    if (!visible()) continue;
    bool match = std::memcmp(e, key.data(), key.size()) == 0;
    if (match || soft) {
      orderPos_ = i;
      orderVersion_ = o.keys.version();
      eof_ = bof_ = false;
      found_ = match;
      if (!match && last) break;
      return found_;
    }
    break;
  }
  setEofPosition();
  bof_ = false;
  found_ = false;
  return false;
}

std::string Table::currentKey() const {
  if (order_ == 0 || eof_) return "";
  const Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  if (!o.key) return "";
  return keyBytes(o.key->eval(*this), o.keyLen);
}

void Table::setScope(std::string_view low, std::string_view high) {
  if (order_ == 0) throw Error(path_, "scope needs an active order");
  flushRecord();
  scoped_ = true;
  scopeLow_ = std::string(low);
  scopeHigh_ = std::string(high);
  orderPos_ = -1;
}

void Table::clearScope() {
  scoped_ = false;
  scopeLow_.clear();
  scopeHigh_.clear();
  orderPos_ = -1;
}

uint32_t Table::keyCount() {
  if (order_ == 0) return recCount();
  Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  Range r = scopeRange(o, scoped_, scopeLow_, scopeHigh_);
  return static_cast<uint32_t>(r.hi - r.lo);
}

std::vector<uint32_t> Table::scopeRecords() {
  if (order_ == 0) throw Error(path_, "the records of a scope need an active order");
  flushRecord();
  if (mode_ != OpenMode::Exclusive) {
    cache_->invalidate();
    takeCount(readCountFromFile());
    refreshOrders();
  }
  std::vector<uint32_t> out;
  if (order_ == 0) return out;  // the refresh removed the order
  Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  Range r = scopeRange(o, scoped_, scopeLow_, scopeHigh_);
  out.reserve(r.hi - r.lo);
  for (size_t i = r.lo; i < r.hi; ++i) {
    uint32_t rec = be32(o.keys.at(i) + o.keyLen);
    if (rec >= 1 && rec <= count_) out.push_back(rec);
  }
  return out;
}

void Table::visitRecords(const std::vector<uint32_t>& recnos, const std::function<void(uint32_t)>& visit) {
  flushRecord();
  followFileCount();
  cache_->flush();  // the file holds every change of this handle: records are read from it directly
  found_ = false;
  bof_ = false;
  // Records close to each other are read in one span; far apart, each alone: a range of a few
  // percent of a large table reads a few bytes per record, not a page.
  constexpr uint64_t kGap = 4096, kSpan = 256 * 1024;
  const uint64_t len = static_cast<uint64_t>(recordLen_);
  std::vector<char> span;
  for (size_t i = 0; i < recnos.size();) {
    if (recnos[i] < 1 || recnos[i] > count_) {
      ++i;
      continue;
    }
    uint64_t from = recordOffset(recnos[i]), to = from + len;
    size_t j = i + 1;
    for (; j < recnos.size() && recnos[j] >= 1 && recnos[j] <= count_; ++j) {
      uint64_t at = recordOffset(recnos[j]);
      if (at < from || at > to + kGap || at + len - from > kSpan) break;
      to = std::max(to, at + len);
    }
    span.resize(static_cast<size_t>(to - from));
    readExact(fd_, path_, from, span.data(), span.size());
    for (; i < j; ++i) {
      std::memcpy(buf_.data(), span.data() + (recordOffset(recnos[i]) - from), buf_.size());
      orig_ = buf_;
      recno_ = recnos[i];
      isNew_ = dirty_ = false;
      eof_ = false;
      orderPos_ = -1;
      if (visible()) visit(recno_);
    }
  }
  setEofPosition();
}

double Table::orderPos() {
  if (order_ == 0) {
    uint32_t n = recCount();
    if (n == 0) return 0;
    return eof_ ? 1.0 : static_cast<double>(recno_) / n;
  }
  Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  Range r = scopeRange(o, scoped_, scopeLow_, scopeHigh_);
  size_t n = r.hi - r.lo;
  if (n == 0) return 0;
  if (eof_) return 1.0;
  syncOrderPos();
  int64_t p = orderPos_ >= 0 ? orderPos_ : -2 - orderPos_;
  double idx = static_cast<double>(std::clamp<int64_t>(p - static_cast<int64_t>(r.lo), 0, static_cast<int64_t>(n) - 1));
  if (o.def.descending) idx = static_cast<double>(n - 1) - idx;
  return (idx + 1) / static_cast<double>(n);
}

void Table::setOrderPos(double fraction) {
  flushRecord();
  followFileCount();
  if (order_ == 0) {
    uint32_t n = recCount();
    if (n == 0) {
      setEofPosition();
      return;
    }
    int64_t r = static_cast<int64_t>(std::ceil(std::clamp(fraction, 0.0, 1.0) * n));
    goTo(static_cast<uint32_t>(std::clamp<int64_t>(r, 1, n)));
    return;
  }
  Order& o = *orders_[static_cast<size_t>(order_ - 1)];
  Range r = scopeRange(o, scoped_, scopeLow_, scopeHigh_);
  size_t n = r.hi - r.lo;
  if (n == 0) {
    setEofPosition();
    return;
  }
  int64_t idx = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(n))) - 1, 0,
                                    static_cast<int64_t>(n) - 1);
  if (o.def.descending) idx = static_cast<int64_t>(n) - 1 - idx;
  size_t i = r.lo + static_cast<size_t>(idx);
  uint32_t rec = be32(o.keys.at(i) + o.keyLen);
  if (rec < 1 || rec > count_) {
    setEofPosition();
    return;
  }
  loadRecord(rec);
  orderPos_ = static_cast<int64_t>(i);
  orderVersion_ = o.keys.version();
  eof_ = bof_ = false;
  if (!visible()) skip(1);
}

// ---- Filters and expressions ----------------------------------------------------------------

void Table::setFilter(std::string_view expr) {
  std::string text(expr);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) {
    filter_.reset();
    filterText_.clear();
    return;
  }
  std::unique_ptr<CompiledExpr> f;
  try {
    f = compileExpr(text, *this);
  } catch (const std::exception& e) {
    throw Error(path_, std::string("bad filter: ") + e.what());
  }
  if (f->type() != 'L') throw Error(path_, "filter is not a logical expression");
  filter_ = std::move(f);
  filterText_ = text;
}

void Table::setRecordSet(const std::vector<uint32_t>& recnos) {
  flushRecord();
  recordSet_.assign(count_, false);
  for (uint32_t r : recnos)
    if (r >= 1 && r <= count_) recordSet_[r - 1] = true;
  recordSetOn_ = true;
}

void Table::clearRecordSet() {
  recordSet_.clear();
  recordSetOn_ = false;
}

uint32_t Table::count() {
  flushRecord();
  if (!filter_ && !hideDeleted_ && !recordSetOn_) return keyCount();
  uint32_t saved = eof_ ? 0 : recno_;
  bool savedBof = bof_;
  uint32_t n = 0;
  for (goTop(); !eof_; skip(1)) ++n;
  if (saved) goTo(saved);
  else setEofPosition();
  bof_ = savedBof;
  return n;
}

Value Table::evaluate(std::string_view expr) { return compileExpr(expr, *this)->eval(*this); }

}  // namespace zorv::dbf
