// Compound index files: a tag directory and one B-tree per tag in the compact node layout
// (512-byte nodes; leaves with prefix/trailing compression and bit-packed record numbers).
// The keys of each tag are held in memory in a blocked sorted list; the file is rewritten from it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.h"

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
  // The entries of `base` taken in the order of `order` (indexes of entries, already sorted).
  void assignGather(const char* base, const std::vector<uint32_t>& order);
  void clear();
  uint64_t version() const { return version_; }
  template <class F>
  void forEach(F f) const {
    for (auto& b : blocks_)
      for (uint32_t i = 0; i < b.n; ++i) f(b.data.data() + static_cast<size_t>(i) * es_);
  }

  // Blocks are the leaves of the index file: each remembers its page and whether it changed.
  // Splits and removals of blocks are kept as events (block index, +1 or -1) for the tree above.
  struct Block {
    std::vector<char> data;
    uint32_t n = 0;
    uint32_t page = 0;
    bool dirty = true;
  };
  struct Event {
    size_t block;
    int delta;
  };
  std::vector<Block>& blocks() { return blocks_; }
  std::vector<Event>& events() { return events_; }
  std::vector<uint32_t>& freedPages() { return freed_; }
  // Replaces the content by leaves read from a file: `counts[i]` entries on page `pages[i]`.
  void assignLeaves(const std::vector<const char*>& sorted, const std::vector<uint32_t>& counts, const std::vector<uint32_t>& pages);
  void blocksReshaped() { prefixValid_ = false; }
  // Splits block b into pieces of the given entry counts.
  void splitBlock(size_t b, const std::vector<uint32_t>& counts);

private:
  static constexpr uint32_t kMax = 512;
  const char* last(const Block& b) const { return b.data.data() + static_cast<size_t>(b.n - 1) * es_; }
  size_t blockFor(const char* probe, size_t len, bool upper) const;
  uint32_t searchBlock(const Block& blk, const char* probe, size_t len, bool upper) const;
  size_t bound(const char* probe, size_t len, bool upper) const;
  void reindexPrefix() const;
  int es_;
  size_t size_ = 0;
  uint64_t version_ = 0;
  std::vector<Block> blocks_;
  std::vector<Event> events_;
  std::vector<uint32_t> freed_;
  mutable std::vector<size_t> prefix_;
  mutable bool prefixValid_ = false;
};

class IndexFile;

class Order {
public:
  Order(IndexFile* file, TagDef def, int keyLen, char keyType)
      : file(file), def(std::move(def)), keyLen(keyLen), keyType(keyType), keys(keyLen + 4) {}
  IndexFile* file;
  TagDef def;
  int keyLen;
  char keyType;
  KeyList keys;
  std::unique_ptr<CompiledExpr> key, forCond;
  std::string compileError;  // non-empty: the tag can be read but not maintained
  bool damaged = false;      // its tree could not be read: rebuild it
  bool needsRebuild = false; // holds keys in another form than our expression makes
  // Where the tag lives in its file: header, interior levels above the leaves (levels[0] groups
  // leaves), the page of the empty root leaf of an empty tag.
  struct Node {
    uint32_t page = 0;
    uint32_t count = 0;
    bool dirty = true;
    std::string last;  // last entry below this node
  };
  uint32_t headerPage = 0, root = 0, emptyLeaf = 0;
  std::vector<std::vector<Node>> levels;
  char fill() const { return keyType == 'C' ? ' ' : '\0'; }
  // Key bytes of the current record; empty optional when the FOR condition excludes it.
  bool entryFor(const Table& table, uint32_t recno, std::string& entry) const;
};

class IndexFile {
public:
  ~IndexFile();
  static std::unique_ptr<IndexFile> open(const std::string& path, bool readOnly, bool shared);
  static std::unique_ptr<IndexFile> create(const std::string& path, bool shared);
  // Reads every tag; throws Error naming the file on any damage.
  void load(const Table& table, const std::function<uint32_t()>& recordCount, bool repair = false);
  void save();
  bool changedOnDisk();
  void sync();
  void lock(bool write);
  void unlock();
  // Marks the file as being saved: until the next save it is rebuilt when opened.
  void markSaving() { setSaving(true); }

  std::string path;
  bool structural = false;
  bool readOnly = false;
  bool shared = false;
  bool dirty = false;
  bool fullRewrite = true;  // tags added or removed, or a layout we cannot update page by page
  int lockTimeoutMs = 30000;
  bool durable = false;  // saves wait for the disk at each step that keeps the file readable
  // Byte of the directory header (reserved for internal use) set while a save is under way.
  static constexpr size_t kSavingMark = 16;
  int lockDepth() const { return lockDepth_; }
  std::vector<std::unique_ptr<Order>> tags;

private:
  // A new object over an open descriptor; open() and create() set what differs.
  static std::unique_ptr<IndexFile> adopt(const std::string& path, int fd, bool shared);
  IndexFile() = default;
  void noteIdentity();
  void saveTag(Order& o);
  void setSaving(bool on);
  void finishSave();
  void replaceWith(const std::vector<char>& bytes);
  uint32_t allocPage();
  void writeNode(uint32_t page, const char* bytes);
  std::vector<uint32_t> free_;
  uint64_t end_ = 0;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = -1;
  int64_t mtimeNs_ = 0;
  uint32_t counter_ = 0;
  int lockDepth_ = 0;
  const unsigned char* header_ = nullptr;  // the directory header, mapped
  std::chrono::steady_clock::time_point lastStat_{};
  void unmapHeader();
};

// Builds the bytes of a compound index file with the given tags; with `adopt` the tags take over
// the pages of their new trees.
std::vector<char> buildCdx(const std::vector<Order*>& tags, bool adopt, uint32_t base = 0);

}  // namespace zorv::dbf
