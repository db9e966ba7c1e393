/*
 * Stores memos in a file of fixed-size blocks behind a 512-byte header that holds the next free
 * block and the block size. A memo is found by its first block number and starts with eight bytes,
 * its type and its length, both big-endian. length() checks a block number against the file before
 * read() or write() relies on it. write() reuses the old place or appends, and moves the free
 * pointer only after the data is written.
 */
#include "memo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dbf.h"
#include "fileio.h"
#include "platform/base/text.h"

namespace zorv::dbf {

namespace {
constexpr uint32_t kHeader = 512;

// Serialises allocation between the opens of one memo file.
struct HeaderLock {
  // With `on` false both ends do nothing. If the constructor throws, the destructor does not run,
  // so a lock that was not obtained is not released; otherwise it is given back even when write()
  // throws.
  HeaderLock(int fd, bool on, const std::string& file) : fd_(fd), on_(on) {
    if (on_ && !ofdLockWait(fd_, kLockBase, 1, true, 10000)) throw Error(ErrorKind::LockRefused, file, "memo file stays locked");
  }
  ~HeaderLock() {
    if (on_) ofdUnlock(fd_, kLockBase, 1);
  }
  int fd_;
  bool on_;
};
}  // namespace

MemoFile::~MemoFile() {
  if (fd_ >= 0) ::close(fd_);
}

MemoFile* MemoFile::create(const std::string& path, int blockSize) {
  // Checked before the open, whose O_TRUNC would already have emptied an existing file. The size
  // must fit the header's 16 bits. The caller owns the returned object.
  if (blockSize < 1 || blockSize > 65535) throw Error(path, "bad memo block size");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::system(path, "cannot create", errno);
  auto m = new MemoFile;
  m->path_ = path;
  m->fd_ = fd;
  m->blockSize_ = blockSize;
  // The first block wholly past the header, rounded up: 8 for blocks of 64 bytes, 1 for blocks of
  // 1000.
  m->next_ = (kHeader + blockSize - 1) / blockSize;
  std::vector<char> h(kHeader, 0);
  putBe32(h.data(), m->next_);
  putBe16(h.data() + 6, static_cast<uint16_t>(blockSize));
  try {
    writeExact(fd, path, 0, h.data(), h.size());
  } catch (...) {
    delete m;
    throw;
  }
  return m;
}

MemoFile* MemoFile::open(const std::string& path, bool readOnly, bool shared) {
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) throw Error::system(path, "cannot open memo file", errno);
  auto m = new MemoFile;
  m->path_ = path;
  // The object owns the descriptor from here, so the delete below also closes the file.
  m->fd_ = fd;
  m->shared_ = shared;
  try {
    m->readHeader();
  } catch (...) {
    delete m;
    throw;
  }
  return m;
}

void MemoFile::readHeader() {
  unsigned char h[8];
  if (fileSize(fd_, path_) < 8) throw Error(ErrorKind::Damaged, path_, "memo header is truncated");
  readExact(fd_, path_, 0, h, 8);
  next_ = be32(h);
  blockSize_ = be16(h + 6);
  // write() divides by the block size.
  if (blockSize_ == 0) throw Error(ErrorKind::Damaged, path_, "memo block size is 0");
}

// Each check makes the next one sound: once off + 8 fits in the file, size - off - 8 cannot wrap
// below zero. With 64-byte blocks, block 7 is refused as header and 8 is the first allowed.
uint32_t MemoFile::length(uint32_t block) {
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  uint64_t size = fileSize(fd_, path_);
  if (block == 0 || off < kHeader)
    throw Error(ErrorKind::Damaged, path_, "memo pointer " + std::to_string(block) + " lies in the header");
  if (off + 8 > size) throw Error(ErrorKind::Damaged, path_, "memo pointer " + std::to_string(block) + " lies past the end");
  unsigned char h[8];
  readExact(fd_, path_, off, h, 8);
  uint32_t len = be32(h + 4);
  if (len > size - off - 8) throw Error(ErrorKind::Damaged, path_, "memo at block " + std::to_string(block) + " runs past the end");
  return len;
}

std::string MemoFile::read(uint32_t block, uint32_t* type) {
  uint32_t len = length(block);
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  if (type) {
    unsigned char h[4];
    readExact(fd_, path_, off, h, 4);
    *type = be32(h);
  }
  // length() has held len to the file's size, so a damaged length cannot ask for a huge string.
  std::string out(len, '\0');
  if (len) readExact(fd_, path_, off + 8, out.data(), len);
  return out;
}

uint32_t MemoFile::write(uint32_t oldBlock, std::string_view data, uint32_t type) {
  if (data.size() > 0xFFFFFFF0u - 8) throw Error(path_, "memo too large");
  HeaderLock lock(fd_, shared_, path_);
  // Another open may have appended since, so the free pointer is read again under the lock.
  if (shared_) readHeader();
  // Counts the eight leading bytes and rounds up: with 64-byte blocks, 100 bytes take 2 blocks and
  // an empty memo takes 1.
  auto blocksFor = [&](uint64_t bytes) { return static_cast<uint32_t>((bytes + 8 + blockSize_ - 1) / blockSize_); };
  uint32_t need = blocksFor(data.size());
  uint32_t at = next_;
  if (oldBlock != 0) {
    uint32_t oldLen = 0;
    bool ok = true;
    try {
      oldLen = length(oldBlock);
    } catch (const Error&) {
      ok = false;  // a damaged old pointer is never reused
    }
    if (ok) {
      uint32_t have = blocksFor(oldLen);
      // The old place serves if the data fits, or if the memo is the last one and can grow: at
      // block 8 with 2 blocks and next_ 10, a need of 3 stays at 8 and next_ becomes 11. Otherwise
      // the memo moves, and the caller must keep the returned number.
      if (need <= have || oldBlock + have == next_) at = oldBlock;
    }
  }
  // Whole blocks are written, with zeros after the data.
  std::vector<char> buf(static_cast<size_t>(need) * blockSize_, 0);
  putBe32(buf.data(), type);
  putBe32(buf.data() + 4, static_cast<uint32_t>(data.size()));
  if (!data.empty()) std::memcpy(buf.data() + 8, data.data(), data.size());
  writeExact(fd_, path_, static_cast<uint64_t>(at) * blockSize_, buf.data(), buf.size());
  // Comes after the data, so a failed write leaves the free pointer where it was.
  if (at + need > next_) {
    next_ = at + need;
    unsigned char h[4];
    putBe32(h, next_);
    writeExact(fd_, path_, 0, h, 4);
  }
  return at;
}

void MemoFile::zap() {
  next_ = (kHeader + blockSize_ - 1) / blockSize_;
  if (::ftruncate(fd_, kHeader) != 0) throw Error::system(path_, "cannot truncate", errno);
  unsigned char h[4];
  // Only the first four bytes are rewritten; the block size at byte 6 survives the truncation.
  putBe32(h, next_);
  writeExact(fd_, path_, 0, h, 4);
}

void MemoFile::sync() {
  if (::fdatasync(fd_) != 0) throw Error::system(path_, "cannot write to the disk", errno);
}

}  // namespace zorv::dbf
