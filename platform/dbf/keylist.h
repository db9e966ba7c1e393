// The keys of one index tag in memory: sorted entries in blocks that are the leaves of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zorv::dbf {

// Sorted entries of a fixed size: the key bytes followed by the record number big-endian, so that
// plain byte comparison orders by key, then by record number.
class KeyList {
public:
  explicit KeyList(int entrySize) : es_(entrySize) {}
  int entrySize() const { return es_; }
  size_t size() const { return size_; }
  const char* at(size_t i) const;
  // First entry whose first `len` bytes compare >= (lower) or > (upper) than `probe`.
  size_t lowerBound(const char* probe, size_t len) const;
  size_t upperBound(const char* probe, size_t len) const;
  bool insert(const char* entry);
  bool erase(const char* entry);
  void assign(const std::vector<char>& sorted);  // entries already in order

  void clear();
  uint64_t version() const { return version_; }
  template <class F>
  void forEach(F f) const {
    for (size_t c = 0; c < blocks_.chunks(); ++c)
      for (auto& b : blocks_.chunk(c))
        for (uint32_t i = 0; i < b->n; ++i) f(b->bytes() + static_cast<size_t>(i) * es_);
  }

  // Blocks are the leaves of the index file: each remembers its page and whether it changed.
  // Splits and removals of blocks are kept as events (block index, +1 or -1) for the tree above.
  // A block of a tag just built reads its entries in place in the list's storage (`shared`)
  // until it first changes; then it holds them in `data` like any other.
  struct Block {
    std::vector<char> data;
    const char* shared = nullptr;
    uint32_t n = 0;
    uint32_t page = 0;
    bool dirty = true;
    const char* bytes() const { return shared ? shared : data.data(); }
    const char* entry(uint32_t i, int es) const { return bytes() + static_cast<size_t>(i) * es; }
  };
  struct Event {
    size_t block;
    int delta;
  };
  size_t blockCount() const { return blocks_.size(); }
  // Replaces the content by blocks of entries in order (a tag just built, cut as its leaves are);
  // blocks may read their entries in `storage`, which the list keeps.
  void adoptBlocks(std::vector<std::unique_ptr<Block>> blocks, std::shared_ptr<void> storage = nullptr);
  const Block& block(size_t b) const { return *blocks_[b]; }
  void setPage(size_t b, uint32_t page) { blocks_[b]->page = page; }
  std::vector<Event>& events() { return events_; }
  std::vector<uint32_t>& freedPages() { return freed_; }
  // Position of the first entry of block b.
  size_t blockStart(size_t b) const;
  // Changed blocks in ascending order; a save visits only these.
  std::vector<size_t> dirtyBlocks() const;
  bool anyDirty() const { return !dirty_.empty(); }
  void markDirty(size_t b);
  void markClean();
  // Replaces the content by leaves read from a file: `counts[i]` entries on page `pages[i]`.
  void assignLeaves(std::span<const char* const> sorted, const std::vector<uint32_t>& counts, const std::vector<uint32_t>& pages);
  // Blocks already cut to these entry counts take these pages and count as saved; false otherwise.
  bool placeBlocks(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& pages);
  // Replaces blocks [from, to) by `fresh` (leaves another user changed), unchanged on disk.
  void replaceBlocks(size_t from, size_t to, std::vector<std::unique_ptr<Block>> fresh);
  // Splits block b into pieces of the given entry counts.
  void splitBlock(size_t b, const std::vector<uint32_t>& counts);

private:
  // The blocks in order, in chunks of a few hundred: a split or a removal moves the pointers of one
  // chunk, and positions are sums over the chunks and within one.
  class Blocks {
  public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::unique_ptr<Block>& operator[](size_t b);
    const std::unique_ptr<Block>& operator[](size_t b) const;
    void insert(size_t at, std::vector<std::unique_ptr<Block>>& items);  // items are moved
    void erase(size_t from, size_t to);
    void push_back(std::unique_ptr<Block> b);
    void clear();
    void countsChanged(size_t b, int delta);  // the entry count of block b changed by delta
    size_t entriesBefore(size_t b) const;
    size_t blockOfEntry(size_t i, size_t& offset) const;
    // The chunks, for searches: the number of chunks, the first block of chunk c.
    size_t chunks() const { return chunks_.size(); }
    const std::vector<std::unique_ptr<Block>>& chunk(size_t c) const { return chunks_[c].items; }
    size_t firstOf(size_t c) const;

  private:
    static constexpr size_t kChunk = 512;
    struct Chunk {
      std::vector<std::unique_ptr<Block>> items;
      mutable std::vector<size_t> starts;  // entries before each block within the chunk
      mutable bool startsValid = false;
    };
    std::pair<size_t, size_t> locate(size_t b) const;
    void sums() const;
    void chunkStarts(const Chunk& c) const;
    std::vector<Chunk> chunks_;
    size_t count_ = 0;
    mutable std::vector<size_t> firstBlock_, firstEntry_;  // per chunk, and one past the last
    mutable bool blockSums_ = false, entrySums_ = false;
  };

  static constexpr uint32_t kMax = 512;
  const char* last(const Block& b) const { return b.bytes() + static_cast<size_t>(b.n - 1) * es_; }
  // A block about to change takes its entries out of the shared storage.
  void own(Block& b) const;
  size_t blockFor(const char* probe, size_t len, bool upper) const;
  uint32_t searchBlock(const Block& blk, const char* probe, size_t len, bool upper) const;
  size_t bound(const char* probe, size_t len, bool upper) const;
  void shiftDirty(size_t after, std::ptrdiff_t by);
  int es_;
  size_t size_ = 0;
  uint64_t version_ = 0;
  Blocks blocks_;
  std::vector<Event> events_;
  std::vector<uint32_t> freed_;
  std::vector<size_t> dirty_;  // indexes of the blocks whose flag is set
  std::shared_ptr<void> storage_;  // where blocks of a tag just built read their entries
};

// Puts `n` entries of `size` bytes each (at most 256) at `entries` in byte order, in place.
void sortEntries(char* entries, size_t n, size_t size);

}  // namespace zorv::dbf
