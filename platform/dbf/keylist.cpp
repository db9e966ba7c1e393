#include "keylist.h"

#include <algorithm>
#include <cstring>

namespace zorv::dbf {

void KeyList::buildSums() const {
  const size_t n = blocks_.size();
  sums_.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    sums_[i + 1] += blocks_[i].n;
    size_t j = (i + 1) + ((i + 1) & (~(i + 1) + 1));
    if (j <= n) sums_[j] += sums_[i + 1];
  }
  sumsValid_ = true;
}

void KeyList::reshaped() { sumsValid_ = false; }

void KeyList::countChanged(size_t b, int delta) {
  if (!sumsValid_) return;
  for (size_t i = b + 1; i < sums_.size(); i += i & (~i + 1))
    sums_[i] = static_cast<size_t>(static_cast<std::ptrdiff_t>(sums_[i]) + delta);
}

size_t KeyList::blockStart(size_t b) const {
  if (!sumsValid_) buildSums();
  size_t s = 0;
  for (size_t i = b; i > 0; i -= i & (~i + 1)) s += sums_[i];
  return s;
}

const char* KeyList::at(size_t i) const {
  if (!sumsValid_) buildSums();
  // The last block whose start is <= i: blocks are never empty.
  size_t pos = 0, rest = i, step = 1;
  while (step * 2 < sums_.size()) step *= 2;
  for (; step; step /= 2)
    if (pos + step < sums_.size() && sums_[pos + step] <= rest) {
      pos += step;
      rest -= sums_[pos];
    }
  return blocks_[pos].data.data() + rest * es_;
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
  return blockStart(b) + searchBlock(blocks_[b], probe, len, upper);
}

size_t KeyList::lowerBound(const char* probe, size_t len) const { return bound(probe, len, false); }
size_t KeyList::upperBound(const char* probe, size_t len) const { return bound(probe, len, true); }

void KeyList::markDirty(size_t b) {
  if (blocks_[b].dirty) return;
  blocks_[b].dirty = true;
  dirty_.push_back(b);
}

void KeyList::markClean() {
  for (size_t b : dirty_) blocks_[b].dirty = false;
  dirty_.clear();
}

std::vector<size_t> KeyList::dirtyBlocks() const {
  std::vector<size_t> d = dirty_;
  std::sort(d.begin(), d.end());
  return d;
}

// Blocks after `after` moved by `by` places; a removed block leaves the list first.
void KeyList::shiftDirty(size_t after, std::ptrdiff_t by) {
  for (auto& d : dirty_)
    if (d > after) d = static_cast<size_t>(static_cast<std::ptrdiff_t>(d) + by);
}

bool KeyList::insert(const char* entry) {
  size_t b = blockFor(entry, es_, false);
  if (blocks_.empty()) {
    blocks_.push_back(Block{});
    dirty_.push_back(0);
    reshaped();
    b = 0;
  } else if (b == blocks_.size()) {
    b = blocks_.size() - 1;
  }
  Block& blk = blocks_[b];
  uint32_t lo = searchBlock(blk, entry, static_cast<size_t>(es_), false);
  if (lo < blk.n && std::memcmp(blk.data.data() + static_cast<size_t>(lo) * es_, entry, es_) == 0) return false;
  blk.data.insert(blk.data.begin() + static_cast<ptrdiff_t>(lo) * es_, entry, entry + es_);
  ++blk.n;
  markDirty(b);
  countChanged(b, +1);
  if (blk.n >= kMax) splitBlock(b, {blk.n / 2, blk.n - blk.n / 2});
  ++size_;
  ++version_;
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
  markDirty(b);
  countChanged(b, -1);
  if (--blk.n == 0) {
    if (blk.page) freed_.push_back(blk.page);
    dirty_.erase(std::find(dirty_.begin(), dirty_.end(), b));
    blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(b));
    shiftDirty(b, -1);
    reshaped();
    if (!blocks_.empty()) events_.push_back({b, -1});
    // Neighbours change their sibling pointers.
    if (b > 0) markDirty(b - 1);
    if (b < blocks_.size()) markDirty(b);
  }
  --size_;
  ++version_;
  return true;
}

void KeyList::splitBlock(size_t b, const std::vector<uint32_t>& counts) {
  Block whole = std::move(blocks_[b]);
  std::vector<Block> parts(counts.size());
  uint32_t at = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    Block& p = parts[i];
    p.data.assign(whole.data.begin() + static_cast<ptrdiff_t>(at) * es_, whole.data.begin() + static_cast<ptrdiff_t>(at + counts[i]) * es_);
    p.n = counts[i];
    p.dirty = true;
    at += counts[i];
  }
  parts[0].page = whole.page;  // the first piece keeps the page
  const bool wasDirty = whole.dirty;
  blocks_[b] = std::move(parts[0]);
  blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(b + 1), std::make_move_iterator(parts.begin() + 1),
                 std::make_move_iterator(parts.end()));
  shiftDirty(b, static_cast<std::ptrdiff_t>(counts.size() - 1));
  if (!wasDirty) dirty_.push_back(b);
  for (size_t i = 1; i < counts.size(); ++i) {
    dirty_.push_back(b + i);
    events_.push_back({b + i - 1, +1});
  }
  if (b > 0) markDirty(b - 1);
  if (b + counts.size() < blocks_.size()) markDirty(b + counts.size());
  reshaped();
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
  dirty_.clear();
  size_ = at;
  ++version_;
  reshaped();
}

void KeyList::replaceBlocks(size_t from, size_t to, std::vector<Block> fresh) {
  for (size_t b = from; b < to; ++b) size_ -= blocks_[b].n;
  for (auto& b : fresh) {
    size_ += b.n;
    b.dirty = false;
  }
  if (fresh.size() == to - from) {
    for (size_t i = 0; i < fresh.size(); ++i) {
      countChanged(from + i, static_cast<int>(fresh[i].n) - static_cast<int>(blocks_[from + i].n));
      blocks_[from + i] = std::move(fresh[i]);
    }
  } else {
    blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(from), blocks_.begin() + static_cast<ptrdiff_t>(to));
    blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(from), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    reshaped();
  }
  ++version_;
}

void KeyList::assign(const std::vector<char>& sorted) {
  blocks_.clear();
  events_.clear();
  freed_.clear();
  dirty_.clear();
  size_t n = sorted.size() / es_;
  const uint32_t per = kMax / 2;
  for (size_t i = 0; i < n; i += per) {
    Block b;
    size_t m = std::min<size_t>(per, n - i);
    b.data.assign(sorted.begin() + static_cast<ptrdiff_t>(i * es_), sorted.begin() + static_cast<ptrdiff_t>((i + m) * es_));
    b.n = static_cast<uint32_t>(m);
    dirty_.push_back(blocks_.size());
    blocks_.push_back(std::move(b));
  }
  size_ = n;
  ++version_;
  reshaped();
}

void KeyList::assignGather(const char* base, const std::vector<uint32_t>& order) {
  blocks_.clear();
  events_.clear();
  freed_.clear();
  dirty_.clear();
  const size_t n = order.size(), es = static_cast<size_t>(es_);
  const uint32_t per = kMax / 2;
  blocks_.reserve(n / per + 1);
  for (size_t i = 0; i < n; i += per) {
    Block b;
    size_t m = std::min<size_t>(per, n - i);
    b.data.resize(m * es);
    for (size_t k = 0; k < m; ++k) std::memcpy(b.data.data() + k * es, base + static_cast<size_t>(order[i + k]) * es, es);
    b.n = static_cast<uint32_t>(m);
    dirty_.push_back(blocks_.size());
    blocks_.push_back(std::move(b));
  }
  size_ = n;
  ++version_;
  reshaped();
}

void KeyList::clear() {
  blocks_.clear();
  dirty_.clear();
  size_ = 0;
  ++version_;
  reshaped();
}

}  // namespace zorv::dbf
