// Internal file helpers of the engine: whole-range reads and writes, byte order, locks, page cache.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorv::dbf {

inline uint16_t le16(const void* p) {
  auto b = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t le32(const void* p) {
  auto b = static_cast<const unsigned char*>(p);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}
inline uint32_t be32(const void* p) {
  auto b = static_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
inline uint16_t be16(const void* p) {
  auto b = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline void putLe16(void* p, uint16_t v) {
  auto b = static_cast<unsigned char*>(p);
  b[0] = v & 0xFF;
  b[1] = v >> 8;
}
inline void putLe32(void* p, uint32_t v) {
  auto b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 4; ++i) b[i] = (v >> (8 * i)) & 0xFF;
}
inline void putBe32(void* p, uint32_t v) {
  auto b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 4; ++i) b[i] = (v >> (24 - 8 * i)) & 0xFF;
}
inline void putBe16(void* p, uint16_t v) {
  auto b = static_cast<unsigned char*>(p);
  b[0] = v >> 8;
  b[1] = v & 0xFF;
}

// The value of a number as a numeric field or a typed seek holds it: blanks around, "." as the
// point ("," too: earlier versions wrote it under a Russian locale); 0 for a blank or malformed text.
double numberText(std::string_view text);

// Throw Error naming `file` when the call fails or transfers fewer bytes.
// The file next to `path` with its extension replaced by `ext` in lower or upper case; "" when
// there is none.
std::string existingVariant(const std::string& path, const std::string& ext);
// `path` with its extension replaced by `ext`, upper-cased when the old extension starts upper-case.
std::string withExtension(const std::string& path, const std::string& ext);

void readExact(int fd, const std::string& file, uint64_t off, void* dst, size_t len);
void writeExact(int fd, const std::string& file, uint64_t off, const void* src, size_t len);
uint64_t fileSize(int fd, const std::string& file);

// Open-file-description locks: private to one open of the file, so two opens in one process
// exclude each other like two processes do.
bool ofdLock(int fd, uint64_t off, uint64_t len, bool write);
void ofdUnlock(int fd, uint64_t off, uint64_t len);
// Retries a refused lock until `timeoutMs` has passed (0: one try; negative: forever).
bool ofdLockWait(int fd, uint64_t off, uint64_t len, bool write, int timeoutMs);

// The usual xBase lock area at the top of the 2 GB range.
constexpr uint64_t kLockBase = 0x7FFFFFFEull;
constexpr uint64_t kFileLockOff = 0x40000000ull;
constexpr uint64_t kFileLockLen = kLockBase - kFileLockOff + 1;
constexpr uint64_t kOpenLockOff = 0x7FFFFFFFull;

// A large scratch buffer (tens of megabytes: the keys of a tag being built), asked for in huge
// pages where the system offers them, since filling fresh memory costs a page fault per page.
class ScratchBuffer {
public:
  explicit ScratchBuffer(size_t bytes);
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  char* data() { return data_; }

private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// A read-only shared mapping of a file that others write: reads cost no system call and always
// see the file as it is now. The mapping reaches past the end of the file, which others make
// grow, and no byte past the size last seen is read. Only a transaction's rollback cuts a file
// short while shared opens have it: whoever learns the new size says so (shrunk), since a byte
// read from a page past the end would stop the process.
class FileMap {
public:
  FileMap() = default;
  ~FileMap();
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;
  // False when the range lies (partly) past the end of the file or the file cannot be mapped.
  bool read(int fd, uint64_t off, void* dst, size_t len);
  // The bytes in place, valid until a later call maps the file again (to reach past its end).
  const char* view(int fd, uint64_t off, size_t len);
  void reset();  // the descriptor now names another file
  void shrunk(uint64_t size) { known_ = std::min<uint64_t>(known_, size); }

private:
  const char* base_ = nullptr;
  size_t mapped_ = 0;  // bytes mapped: the file and room to grow into, so that growth costs no new mapping
  size_t known_ = 0;   // bytes known to lie in the file
};

// A write-back cache of fixed pages over one file: records are read and written through it so that
// a scan or a run of appends costs one system call per page, not per record.
class PageCache {
public:
  // Small pages suit shared opens, which read a page again after every invalidation.
  PageCache(int fd, std::string file, bool writeThrough, size_t pageSize = 16384, size_t maxPages = 2048);
  ~PageCache() = default;
  void read(uint64_t off, void* dst, size_t len);
  void write(uint64_t off, const void* src, size_t len);
  void flush();
  void invalidate();  // flush, then forget every page (others may have written)
  void setLogicalSize(uint64_t size) { logical_ = size; }
  uint64_t logicalSize() const { return logical_; }
  void setWriteThrough(bool on) { writeThrough_ = on; }

private:
  struct Page {
    std::vector<char> data;
    size_t valid = 0;
    bool dirty = false;
    size_t dirtyFrom = 0, dirtyTo = 0;
    uint64_t epoch = 0;  // invalidation count when it was read
    std::list<uint64_t>::iterator lru;
  };
  Page& page(uint64_t no, size_t need);
  void evict();
  void writePage(uint64_t no, Page& p);
  int fd_;
  std::string file_;
  bool writeThrough_;
  size_t pageSize_;
  size_t maxPages_;
  uint64_t logical_ = 0;
  uint64_t epoch_ = 0;
  std::unordered_map<uint64_t, Page> pages_;
  std::list<uint64_t> lru_;  // most recently used first
  std::vector<uint64_t> dirtyPages_;  // written since the last flush (some may be evicted since)
  uint64_t lastNo_ = UINT64_MAX;
  Page* last_ = nullptr;
};

}  // namespace zorv::dbf
