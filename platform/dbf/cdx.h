// Compound index files: a tag directory and one B-tree per tag in the compact node layout
// (512-byte nodes; leaves with prefix/trailing compression and bit-packed record numbers).
// The keys of each tag are held in memory in a blocked sorted list; the file is rewritten from it.
#pragma once
#include <sys/types.h>

#include <cstdint>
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
  void clear();
  uint64_t version() const { return version_; }
  template <class F>
  void forEach(F f) const {
    for (auto& b : blocks_)
      for (uint32_t i = 0; i < b.n; ++i) f(b.data.data() + static_cast<size_t>(i) * es_);
  }

private:
  struct Block {
    std::vector<char> data;
    uint32_t n = 0;
  };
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
  void load(const Table& table, uint32_t maxRecno, bool repair = false);
  void save();
  bool changedOnDisk() const;
  void lock(bool write);
  void unlock();

  std::string path;
  bool structural = false;
  bool readOnly = false;
  bool shared = false;
  bool dirty = false;
  std::vector<std::unique_ptr<Order>> tags;

private:
  IndexFile() = default;
  void noteIdentity();
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = -1;
  int64_t mtimeNs_ = 0;
  int lockDepth_ = 0;
};

// Builds the bytes of a compound index file with the given tags (exposed for tests).
std::vector<char> buildCdx(const std::vector<const Order*>& tags);

}  // namespace zorv::dbf
