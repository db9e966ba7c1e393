/*
 * Keeps a sorted list of fixed-size entries cut into blocks, and offers a separate radix sort for
 * plain arrays of entries. A search narrows from chunk to block to entry by binary search; a
 * position is the count of entries before it, taken from sums cached per chunk and within a chunk.
 * insert() and erase() change one block, adjust those sums and note what a save needs: changed
 * blocks, splits and removals, pages set free. Changed blocks are noted by position, so when these
 * two add or remove a block, the noted positions are shifted in step.
 */
#include "keylist.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fileio.h"

namespace zorv::dbf {

// ---- Blocks ---------------------------------------------------------------------------------

void KeyList::Blocks::sums() const {
  // Const, yet it fills the mutable sums, so even two readers at once need a lock around the list.
  // Both arrays end with a grand total: chunks of 512 and 188 blocks give firstBlock_ {0, 512,
  // 700}.
  if (blockSums_ && entrySums_) return;
  firstBlock_.resize(chunks_.size() + 1);
  firstEntry_.resize(chunks_.size() + 1);
  size_t blocks = 0, entries = 0;
  for (size_t c = 0; c < chunks_.size(); ++c) {
    firstBlock_[c] = blocks;
    firstEntry_[c] = entries;
    blocks += chunks_[c].items.size();
    chunkStarts(chunks_[c]);
    entries += chunks_[c].starts.back();
  }
  firstBlock_.back() = blocks;
  firstEntry_.back() = entries;
  blockSums_ = entrySums_ = true;
}

// One number more than the chunk has blocks, the last being the chunk's total: blocks of 100 and
// 200 entries give {0, 100, 300}.
void KeyList::Blocks::chunkStarts(const Chunk& c) const {
  if (c.startsValid) return;
  c.starts.resize(c.items.size() + 1);
  size_t sum = 0;
  for (size_t i = 0; i < c.items.size(); ++i) {
    c.starts[i] = sum;
    sum += c.items[i]->n;
  }
  c.starts.back() = sum;
  c.startsValid = true;
}

// Finds the last chunk that starts at or before b. The closing total is kept out of the search, so
// b equal to the block count still lands in the last chunk, one past its end. With {0, 512, 700},
// block 600 is place 88 of chunk 1. The list must have a chunk.
std::pair<size_t, size_t> KeyList::Blocks::locate(size_t b) const {
  if (!blockSums_) sums();
  size_t c = static_cast<size_t>(std::upper_bound(firstBlock_.begin(), firstBlock_.end() - 1, b) - firstBlock_.begin()) - 1;
  return {c, b - firstBlock_[c]};
}

// The reference is to the owning pointer inside a chunk, which an insert or erase may move; the
// Block it owns stays at its address.
std::unique_ptr<KeyList::Block>& KeyList::Blocks::operator[](size_t b) {
  auto [c, o] = locate(b);
  return chunks_[c].items[o];
}

const std::unique_ptr<KeyList::Block>& KeyList::Blocks::operator[](size_t b) const {
  auto [c, o] = locate(b);
  return chunks_[c].items[o];
}

size_t KeyList::Blocks::firstOf(size_t c) const {
  if (!blockSums_) sums();
  return firstBlock_[c];
}

void KeyList::Blocks::insert(size_t at, std::vector<std::unique_ptr<Block>>& items) {
  if (items.empty()) return;
  if (chunks_.empty()) chunks_.emplace_back();
  size_t c, o;
  if (at == count_) {
    c = chunks_.size() - 1;
    o = chunks_[c].items.size();
  } else {
    std::tie(c, o) = locate(at);
  }
  Chunk& ch = chunks_[c];
  auto& v = ch.items;
  // Sums already made move by what comes in: no walk over the blocks of the chunk.
  const bool keep = blockSums_ && entrySums_ && ch.startsValid && v.size() + items.size() <= 2 * kChunk;
  // With starts {0, 100, 300}, blocks of 50 and 60 entries put in at place 1 make fresh {100, 150}
  // and added 110. The old numbers from place 1 on become 210 and 410, and the result is {0, 100,
  // 150, 210, 410}.
  if (keep) {
    std::vector<size_t> fresh(items.size());
    size_t sum = ch.starts[o];
    for (size_t i = 0; i < items.size(); ++i) {
      fresh[i] = sum;
      sum += items[i]->n;
    }
    const size_t added = sum - ch.starts[o];
    for (size_t i = o; i < ch.starts.size(); ++i) ch.starts[i] += added;
    ch.starts.insert(ch.starts.begin() + static_cast<ptrdiff_t>(o), fresh.begin(), fresh.end());
    for (size_t k = c + 1; k < firstBlock_.size(); ++k) {
      firstBlock_[k] += items.size();
      firstEntry_[k] += added;
    }
  }
  v.insert(v.begin() + static_cast<ptrdiff_t>(o), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  count_ += items.size();
  if (keep) return;
  ch.startsValid = false;
  // A chunk may grow to twice kChunk before it is halved: 1025 blocks become 512 and 513. The
  // insertion into chunks_ may move the chunks, so ch and v must not be used after it.
  if (v.size() > 2 * kChunk) {
    Chunk tail;
    tail.items.assign(std::make_move_iterator(v.begin() + static_cast<ptrdiff_t>(v.size() / 2)), std::make_move_iterator(v.end()));
    v.resize(v.size() / 2);
    chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(c + 1), std::move(tail));
  }
  blockSums_ = entrySums_ = false;
}

// Each pass clears what lies in one chunk, after which `from` already names the next block to go.
// Erasing [500, 520) from a first chunk of 512 takes 12 blocks, then 8 from the next. An emptied
// chunk is dropped because searches look at the last block of a chunk.
void KeyList::Blocks::erase(size_t from, size_t to) {
  while (to > from) {
    auto [c, o] = locate(from);
    auto& v = chunks_[c].items;
    const size_t n = std::min(to - from, v.size() - o);
    v.erase(v.begin() + static_cast<ptrdiff_t>(o), v.begin() + static_cast<ptrdiff_t>(o + n));
    chunks_[c].startsValid = false;
    if (v.empty()) chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(c));
    count_ -= n;
    to -= n;
    blockSums_ = entrySums_ = false;
  }
}

// Chunks filled from the end stop at kChunk blocks, which leaves them room for later inserts
// before they are halved.
void KeyList::Blocks::push_back(std::unique_ptr<Block> b) {
  if (chunks_.empty() || chunks_.back().items.size() >= kChunk) chunks_.emplace_back();
  chunks_.back().items.push_back(std::move(b));
  chunks_.back().startsValid = false;
  ++count_;
  blockSums_ = entrySums_ = false;
}

void KeyList::Blocks::clear() {
  chunks_.clear();
  count_ = 0;
  blockSums_ = entrySums_ = false;
}

// The sums after block b move by `delta`: no walk over the blocks of its chunk. Sums not yet
// made are made later from the counts as they are then.
void KeyList::Blocks::countsChanged(size_t b, int delta) {
  // The change starts at the place after b and so reaches the closing totals too: one more entry
  // in block 0 turns {0, 100, 300} into {0, 101, 301}.
  if (!blockSums_ || !entrySums_) return;
  auto [c, o] = locate(b);
  const Chunk& ch = chunks_[c];
  if (ch.startsValid)
    for (size_t i = o + 1; i < ch.starts.size(); ++i) ch.starts[i] = static_cast<size_t>(static_cast<std::ptrdiff_t>(ch.starts[i]) + delta);
  if (entrySums_)
    for (size_t k = c + 1; k < firstEntry_.size(); ++k)
      firstEntry_[k] = static_cast<size_t>(static_cast<std::ptrdiff_t>(firstEntry_[k]) + delta);
}

size_t KeyList::Blocks::entriesBefore(size_t b) const {
  if (!entrySums_) sums();
  auto [c, o] = locate(b);
  chunkStarts(chunks_[c]);
  return firstEntry_[c] + chunks_[c].starts[o];
}

// i must be below the number of entries. In a chunk with starts {0, 256, 512}, entry 300 falls in
// block 1 at offset 44.
size_t KeyList::Blocks::blockOfEntry(size_t i, size_t& offset) const {
  if (!entrySums_) sums();
  size_t c = static_cast<size_t>(std::upper_bound(firstEntry_.begin(), firstEntry_.end() - 1, i) - firstEntry_.begin()) - 1;
  // Chunks are never empty of entries: blocks are not.
  const Chunk& ch = chunks_[c];
  chunkStarts(ch);
  size_t rest = i - firstEntry_[c];
  size_t o = static_cast<size_t>(std::upper_bound(ch.starts.begin(), ch.starts.end() - 1, rest) - ch.starts.begin()) - 1;
  offset = rest - ch.starts[o];
  return firstBlock_[c] + o;
}

// ---- KeyList --------------------------------------------------------------------------------

size_t KeyList::blockStart(size_t b) const { return blocks_.entriesBefore(b); }

// No range check: i must be below size(). The pointer leads into the block's own bytes or the
// shared storage, so it must not be kept across a change of the list.
const char* KeyList::at(size_t i) const {
  size_t offset;
  size_t b = blocks_.blockOfEntry(i, offset);
  return blocks_[b]->bytes() + offset * es_;
}

// The first block whose last entry is >= (upper: >) the probe: the chunk first, then within it.
size_t KeyList::blockFor(const char* probe, size_t len, bool upper) const {
  // Only the first len bytes count, so a bare key matches its entries whatever their record
  // numbers. The last entry can stand for its block, and the last block for its chunk, because the
  // order runs through all of them.
  auto past = [&](const Block& b) {
    int c = std::memcmp(last(b), probe, len);
    return upper ? c > 0 : c >= 0;
  };
  size_t lo = 0, hi = blocks_.chunks();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (past(*blocks_.chunk(mid).back())) hi = mid;
    else lo = mid + 1;
  }
  // All entries lie before the probe: the block count is returned, which is no valid index, and
  // callers test for it.
  if (lo == blocks_.chunks()) return blocks_.size();
  const auto& items = blocks_.chunk(lo);
  size_t l = 0, h = items.size();
  while (l < h) {
    size_t mid = (l + h) / 2;
    if (past(*items[mid])) h = mid;
    else l = mid + 1;
  }
  return blocks_.firstOf(lo) + l;
}

// Gives the index of the first entry at or (upper) after the probe, or blk.n if there is none.
uint32_t KeyList::searchBlock(const Block& blk, const char* probe, size_t len, bool upper) const {
  uint32_t lo = 0, hi = blk.n;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int c = std::memcmp(blk.bytes() + static_cast<size_t>(mid) * es_, probe, len);
    if (upper ? c > 0 : c >= 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The block before b ends below the bound, so the first match is in b even where equal keys run
// over several blocks.
size_t KeyList::bound(const char* probe, size_t len, bool upper) const {
  size_t b = blockFor(probe, len, upper);
  if (b == blocks_.size()) return size_;
  return blockStart(b) + searchBlock(*blocks_[b], probe, len, upper);
}

// For one probe, upperBound() minus lowerBound() is the number of entries that begin with it.
size_t KeyList::lowerBound(const char* probe, size_t len) const { return bound(probe, len, false); }
size_t KeyList::upperBound(const char* probe, size_t len) const { return bound(probe, len, true); }

// The flag keeps an index from being listed twice; erase() relies on that when it removes just
// one.
void KeyList::markDirty(size_t b) {
  if (blocks_[b]->dirty) return;
  blocks_[b]->dirty = true;
  dirty_.push_back(b);
}

void KeyList::markClean() {
  for (size_t b : dirty_) blocks_[b]->dirty = false;
  dirty_.clear();
}

// The list itself is in the order of the changes, so a copy is sorted.
std::vector<size_t> KeyList::dirtyBlocks() const {
  std::vector<size_t> d = dirty_;
  std::sort(d.begin(), d.end());
  return d;
}

// Blocks after `after` moved by `by` places; a removed block leaves the list first.
void KeyList::shiftDirty(size_t after, std::ptrdiff_t by) {
  // The comparison is strict, so `after` itself stays. With 2, 5 and 9 listed and block 5 removed,
  // 5 is taken out first and the shift by -1 leaves 2 and 8.
  for (auto& d : dirty_)
    if (d > after) d = static_cast<size_t>(static_cast<std::ptrdiff_t>(d) + by);
}

// Returns false and changes nothing if the same entry, record number included, is already there.
// An entry beyond all others goes to the end of the last block.
bool KeyList::insert(const char* entry) {
  size_t b = blockFor(entry, es_, false);
  if (blocks_.empty()) {
    blocks_.push_back(std::make_unique<Block>());
    // A new Block starts with its flag set, so markDirty() would return without listing it.
    dirty_.push_back(0);
    b = 0;
  } else if (b == blocks_.size()) {
    b = blocks_.size() - 1;
  }
  Block& blk = *blocks_[b];
  uint32_t lo = searchBlock(blk, entry, static_cast<size_t>(es_), false);
  if (lo < blk.n && std::memcmp(blk.bytes() + static_cast<size_t>(lo) * es_, entry, es_) == 0) return false;
  // Only now that a change is certain are the entries copied out of the shared storage.
  own(blk);
  blk.data.insert(blk.data.begin() + static_cast<ptrdiff_t>(lo) * es_, entry, entry + es_);
  ++blk.n;
  markDirty(b);
  blocks_.countsChanged(b, +1);
  // Reaching 512 entries cuts the block into two of 256, so inserts leave no block at kMax or
  // above.
  if (blk.n >= kMax) splitBlock(b, {blk.n / 2, blk.n - blk.n / 2});
  ++size_;
  ++version_;
  return true;
}

bool KeyList::erase(const char* entry) {
  size_t b = blockFor(entry, es_, false);
  if (b == blocks_.size()) return false;
  Block& blk = *blocks_[b];
  uint32_t lo = searchBlock(blk, entry, static_cast<size_t>(es_), false);
  if (lo >= blk.n || std::memcmp(blk.bytes() + static_cast<size_t>(lo) * es_, entry, es_) != 0) return false;
  own(blk);
  blk.data.erase(blk.data.begin() + static_cast<ptrdiff_t>(lo) * es_,
                 blk.data.begin() + static_cast<ptrdiff_t>(lo + 1) * es_);
  markDirty(b);
  --blk.n;
  blocks_.countsChanged(b, -1);
  if (blk.n == 0) {
    // Page 0 means the block has no page in the file yet, so there is none to give back.
    if (blk.page) freed_.push_back(blk.page);
    // Must come before the shift and while b still names this block: markDirty() above made sure
    // it is listed. From blocks_.erase() on, blk is gone and b names the block that followed it.
    dirty_.erase(std::find(dirty_.begin(), dirty_.end(), b));
    blocks_.erase(b, b + 1);
    shiftDirty(b, -1);
    if (!blocks_.empty()) events_.push_back({b, -1});
    // Neighbours change their sibling pointers.
    if (b > 0) markDirty(b - 1);
    if (b < blocks_.size()) markDirty(b);
  }
  --size_;
  ++version_;
  return true;
}

// The counts must add up to the block's entries and none may be 0. size_ stays as it is, since no
// entry comes or goes.
void KeyList::splitBlock(size_t b, const std::vector<uint32_t>& counts) {
  Block& whole = *blocks_[b];
  own(whole);
  std::vector<std::unique_ptr<Block>> parts(counts.size() - 1);
  uint32_t at = counts[0];
  for (size_t i = 1; i < counts.size(); ++i) {
    parts[i - 1] = std::make_unique<Block>();
    Block& p = *parts[i - 1];
    p.data.assign(whole.data.begin() + static_cast<ptrdiff_t>(at) * es_, whole.data.begin() + static_cast<ptrdiff_t>(at + counts[i]) * es_);
    p.n = counts[i];
    at += counts[i];
  }
  // The first piece is the block itself and keeps its page.
  whole.data.resize(static_cast<size_t>(counts[0]) * es_);
  // The sums first lose what leaves the block, then blocks_.insert() adds the pieces back. For 512
  // cut in halves that is -256 and +256, so later positions end where they were.
  blocks_.countsChanged(b, static_cast<int>(counts[0]) - static_cast<int>(whole.n));
  whole.n = counts[0];
  const bool wasDirty = whole.dirty;
  whole.dirty = true;
  blocks_.insert(b + 1, parts);
  // Before the new pieces are listed, or their indexes would be shifted as well.
  shiftDirty(b, static_cast<std::ptrdiff_t>(counts.size() - 1));
  if (!wasDirty) dirty_.push_back(b);
  for (size_t i = 1; i < counts.size(); ++i) {
    // The pieces are born with the flag set and so are listed by hand. Block 4 cut in three gives
    // the events {4, +1} and {5, +1}, each naming the block after which one was added.
    dirty_.push_back(b + i);
    events_.push_back({b + i - 1, +1});
  }
  if (b > 0) markDirty(b - 1);
  if (b + counts.size() < blocks_.size()) markDirty(b + counts.size());
}

void KeyList::assignLeaves(std::span<const char* const> sorted, const std::vector<uint32_t>& counts,
                           const std::vector<uint32_t>& pages) {
  // The entries may live in the blocks being replaced: build the new blocks first.
  std::vector<std::unique_ptr<Block>> fresh;
  fresh.reserve(counts.size());
  size_t at = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    auto b = std::make_unique<Block>();
    b->data.reserve(static_cast<size_t>(counts[i]) * es_);
    // Entries that lie one after the other are copied as one run.
    for (uint32_t k = 0; k < counts[i];) {
      uint32_t run = 1;
      while (k + run < counts[i] && sorted[at + k + run] == sorted[at + k] + static_cast<size_t>(run) * es_) ++run;
      b->data.insert(b->data.end(), sorted[at + k], sorted[at + k] + static_cast<size_t>(run) * es_);
      k += run;
    }
    b->n = counts[i];
    b->page = pages[i];
    b->dirty = false;
    at += counts[i];
    fresh.push_back(std::move(b));
  }
  // From here on the pointers in `sorted` may dangle; nothing below reads through them.
  blocks_.clear();
  for (auto& b : fresh) blocks_.push_back(std::move(b));
  storage_.reset();
  events_.clear();
  freed_.clear();
  dirty_.clear();
  size_ = at;
  ++version_;
}

void KeyList::replaceBlocks(size_t from, size_t to, std::vector<std::unique_ptr<Block>> fresh) {
  // The old counts are taken off while the old blocks are still there.
  for (size_t b = from; b < to; ++b) size_ -= blocks_[b]->n;
  for (auto& b : fresh) {
    size_ += b->n;
    b->dirty = false;
  }
  // Blocks in place first; only the difference in number moves the ones after them.
  const size_t same = std::min(fresh.size(), to - from);
  for (size_t i = 0; i < same; ++i) {
    // Worked out before the move, which destroys the old block. Three blocks replaced by five are
    // swapped one for one, then two are inserted.
    const int delta = static_cast<int>(fresh[i]->n) - static_cast<int>(blocks_[from + i]->n);
    blocks_[from + i] = std::move(fresh[i]);
    blocks_.countsChanged(from + i, delta);
  }
  if (fresh.size() > same) {
    std::vector<std::unique_ptr<Block>> more(std::make_move_iterator(fresh.begin() + static_cast<ptrdiff_t>(same)),
                                             std::make_move_iterator(fresh.end()));
    blocks_.insert(from + same, more);
  } else if (to - from > same) {
    blocks_.erase(from + same, to);
  }
  ++version_;
}

// Blocks are filled to half of kMax, so each takes 255 more entries before a split: 600 entries
// make blocks of 256, 256 and 88. They have no page yet and are all listed as changed.
void KeyList::assign(const std::vector<char>& sorted) {
  blocks_.clear();
  storage_.reset();
  events_.clear();
  freed_.clear();
  dirty_.clear();
  size_t n = sorted.size() / es_;
  const uint32_t per = kMax / 2;
  for (size_t i = 0; i < n; i += per) {
    auto b = std::make_unique<Block>();
    size_t m = std::min<size_t>(per, n - i);
    b->data.assign(sorted.begin() + static_cast<ptrdiff_t>(i * es_), sorted.begin() + static_cast<ptrdiff_t>((i + m) * es_));
    b->n = static_cast<uint32_t>(m);
    dirty_.push_back(blocks_.size());
    blocks_.push_back(std::move(b));
  }
  size_ = n;
  ++version_;
}

// The old blocks go before the storage they may read from is released.
void KeyList::adoptBlocks(std::vector<std::unique_ptr<Block>> blocks, std::shared_ptr<void> storage) {
  blocks_.clear();
  storage_ = std::move(storage);
  events_.clear();
  freed_.clear();
  dirty_.clear();
  size_t total = 0;
  for (auto& b : blocks) {
    // Searches read the last entry of a block, so an empty one must not get in. For the same
    // reason the index listed is blocks_.size(), not the place in the input.
    if (b->n == 0) continue;
    total += b->n;
    b->dirty = true;
    dirty_.push_back(blocks_.size());
    blocks_.push_back(std::move(b));
  }
  size_ = total;
  ++version_;
}

// All counts are compared before any page is set, so a false return leaves the list untouched.
// Only the counts are checked, not the entries.
bool KeyList::placeBlocks(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& pages) {
  if (counts.size() != blocks_.size()) return false;
  size_t i = 0;
  for (size_t c = 0; c < blocks_.chunks(); ++c)
    for (auto& b : blocks_.chunk(c))
      if (b->n != counts[i++]) return false;
  i = 0;
  for (size_t c = 0; c < blocks_.chunks(); ++c)
    for (auto& b : blocks_.chunk(c)) {
      b->page = pages[i++];
      b->dirty = false;
    }
  events_.clear();
  freed_.clear();
  dirty_.clear();
  ++version_;
  return true;
}

// Copies b.n entries, so it must run before n or the bytes change. With `shared` null, bytes()
// reads from `data`.
void KeyList::own(Block& b) const {
  if (!b.shared) return;
  b.data.assign(b.shared, b.shared + static_cast<size_t>(b.n) * es_);
  b.shared = nullptr;
}

void KeyList::clear() {
  blocks_.clear();
  storage_.reset();
  dirty_.clear();
  size_ = 0;
  ++version_;
}

// ---- Sorting entries ------------------------------------------------------------------------

namespace {

// A most-significant-byte-first radix sort of the entries themselves: each range is spread by one
// byte into 256 buckets, and each bucket is then sorted by the next byte. A range that fits the
// scratch area (a few megabytes: every range below the first spread, as a rule) is spread through
// it, reading in order and writing along 256 streams; a larger one in place, each entry moved
// straight to the next free place of its bucket, so the whole array needs no second copy. Bytes
// that every entry of a range shares are skipped in one pass. Small ranges are finished by
// insertion. Entries that end in a record number all differ, so the order is total.
class EntrySort {
public:
  EntrySort(char* entries, size_t size, char* scratch, size_t scratchBytes)
      : entries_(entries), size_(size), scratch_(scratch), scratchBytes_(scratchBytes) {}

  // The last range listed is taken first, and spread() hands over its lowest bucket last, so the
  // work goes through the array from front to back.
  void sort(size_t n) {
    // Ranges still to sort, as a list rather than recursion: keys of up to 240 bytes may split
    // at every byte.
    struct Range {
      size_t from, n, depth;
    };
    std::vector<Range> todo{{0, n, 0}};
    while (!todo.empty()) {
      Range r = todo.back();
      todo.pop_back();
      spread(r.from, r.n, r.depth, [&](size_t from, size_t count, size_t depth) { todo.push_back({from, count, depth}); });
    }
  }

private:
  static constexpr size_t kSmall = 16;
  char* at(size_t i) const { return entries_ + i * size_; }

  // The bytes from `depth` on that all entries of the range share with its first.
  size_t sharedFrom(size_t from, size_t n, size_t depth) const {
    size_t shared = size_ - depth;
    const char* first = at(from) + depth;
    for (size_t i = 1; i < n && shared > 0; ++i) {
      const char* e = at(from + i) + depth;
      size_t k = 0;
      while (k + 8 <= shared) {
        uint64_t a, b;
        std::memcpy(&a, first + k, 8);
        std::memcpy(&b, e + k, 8);
        if (a != b) {
          // On a little-endian machine the lowest differing bit lies in the first differing byte:
          // a difference first in byte 3 sets a bit from 24 to 31, and division by 8 gives 3. The
          // byte loop below then stops at once.
          k += static_cast<size_t>(__builtin_ctzll(a ^ b) / 8);
          break;
        }
        k += 8;
      }
      while (k < shared && first[k] == e[k]) ++k;
      shared = k;
    }
    return shared;
  }

  template <class Later>
  void spread(size_t from, size_t n, size_t depth, Later&& later) {
    if (n <= kSmall) return insertion(from, n, depth);
    uint32_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[static_cast<unsigned char>(at(from + i)[depth])];
    // One bucket holds the whole range. The depth jumps to the first byte in which entries differ
    // and the counts are made anew there, so long common prefixes cost one pass instead of one per
    // byte.
    if (count[static_cast<unsigned char>(at(from)[depth])] == n) {
      depth += sharedFrom(from, n, depth);
      if (depth >= size_) return;  // all alike: they keep their order
      for (auto& c : count) c = 0;
      for (size_t i = 0; i < n; ++i) ++count[static_cast<unsigned char>(at(from + i)[depth])];
    }
    size_t head[256], end[256];
    size_t sum = from;
    // Each bucket gets the places [head, end). From 100 on, counts of 3 and 2 give [100, 103) and
    // [103, 105). Both ways of spreading move head up to end, so a bucket's start is found later
    // as end minus count.
    for (int b = 0; b < 256; ++b) head[b] = sum, sum += count[b], end[b] = sum;
    if (n * size_ <= scratchBytes_) {
      for (size_t i = 0; i < n; ++i) {
        const char* e = at(from + i);
        std::memcpy(scratch_ + (head[static_cast<unsigned char>(e[depth])]++ - from) * size_, e, size_);
      }
      std::memcpy(at(from), scratch_, n * size_);
    } else {
      placeInBuckets(depth, head, end);
    }
    // The last bucket is handed over first, so the first is sorted first.
    for (int b = 255; b >= 0; --b)
      if (count[b] > 1) later(end[b] - count[b], count[b], depth + 1);
  }

  // An entry out of place goes to the next free place of its bucket, and the one found there goes
  // on in its turn, until one belongs where the first was taken from.
  void placeInBuckets(size_t depth, size_t* head, const size_t* end) {
    // While a chain runs, head[b] stands still, so `home` stays the gap that the last carried
    // entry fills. The counts are exact, so some entry of bucket b must turn up. For bytes B, A: B
    // goes to place 1, A is picked up there and put in place 0.
    char bufA[256], bufB[256];
    for (int b = 0; b < 256; ++b) {
      while (head[b] < end[b]) {
        char* home = at(head[b]);
        unsigned d = static_cast<unsigned char>(home[depth]);
        if (d == static_cast<unsigned>(b)) {
          ++head[b];
          continue;
        }
        char *carried = bufA, *spare = bufB;
        std::memcpy(carried, home, size_);
        while (d != static_cast<unsigned>(b)) {
          char* slot = at(head[d]++);
          std::memcpy(spare, slot, size_);
          std::memcpy(slot, carried, size_);
          std::swap(carried, spare);
          d = static_cast<unsigned char>(carried[depth]);
        }
        std::memcpy(home, carried, size_);
        ++head[b];
      }
    }
  }

  // Bytes before depth are equal throughout the range and are not compared. Equal entries are
  // never moved past each other.
  void insertion(size_t from, size_t n, size_t depth) const {
    char tmp[256];
    const size_t rest = size_ - depth;
    for (size_t i = 1; i < n; ++i) {
      size_t j = i;
      if (std::memcmp(at(from + j - 1) + depth, at(from + j) + depth, rest) <= 0) continue;
      std::memcpy(tmp, at(from + i), size_);
      while (j > 0 && std::memcmp(at(from + j - 1) + depth, tmp + depth, rest) > 0) {
        std::memcpy(at(from + j), at(from + j - 1), size_);
        --j;
      }
      std::memcpy(at(from + j), tmp, size_);
    }
  }

  char* entries_;
  size_t size_;
  char* scratch_;
  size_t scratchBytes_;
};

}  // namespace

void sortEntries(char* entries, size_t n, size_t size) {
  if (n < 2) return;
  // The limit is the size of the stack buffers in placeInBuckets() and insertion(), which hold one
  // whole entry.
  if (size > 256) throw std::length_error("index entry too long to sort");
  // Up to 4 MiB the scratch holds the whole array and nothing is spread in place. With 14-byte
  // entries, ranges of more than 299593 are moved in place.
  const size_t scratchBytes = std::min(n * size, size_t{4} << 20);
  ScratchBuffer scratch(scratchBytes);
  EntrySort(entries, size, scratch.data(), scratchBytes).sort(n);
}

}  // namespace zorv::dbf
