#include "fileio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "dbf.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"

namespace zorv::dbf {

double numberText(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);  // some writers pad with NULs
  if (text.find(',') == std::string_view::npos) return base::parseNumber(text).value_or(0);
  std::string s(text);
  for (char& c : s)
    if (c == ',') c = '.';
  return base::parseNumber(s).value_or(0);
}

void readExact(int fd, const std::string& file, uint64_t off, void* dst, size_t len) {
  auto p = static_cast<char*>(dst);
  while (len > 0) {
    ssize_t n = ::pread(fd, p, len, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error::system(file, "read failed", errno);
    if (n == 0) throw Error(ErrorKind::Damaged, file, "file is shorter than its header says");
    p += n;
    off += static_cast<uint64_t>(n);
    len -= static_cast<size_t>(n);
  }
}

void writeExact(int fd, const std::string& file, uint64_t off, const void* src, size_t len) {
  auto p = static_cast<const char*>(src);
  while (len > 0) {
    ssize_t n = ::pwrite(fd, p, len, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error::system(file, "write failed", n < 0 ? errno : EIO);
    p += n;
    off += static_cast<uint64_t>(n);
    len -= static_cast<size_t>(n);
  }
}

uint64_t fileSize(int fd, const std::string& file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error::system(file, "cannot examine", errno);
  return static_cast<uint64_t>(st.st_size);
}

bool ofdLock(int fd, uint64_t off, uint64_t len, bool write) {
  struct flock fl {};
  fl.l_type = write ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void ofdUnlock(int fd, uint64_t off, uint64_t len) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

bool ofdLockWait(int fd, uint64_t off, uint64_t len, bool write, int timeoutMs) {
  auto start = std::chrono::steady_clock::now();
  // Index saves hold their lock for tens of microseconds, and writers that take it in turn leave
  // it free only briefly: ask often at first, seldom once the wait is long.
  // A sleep lasts at least the timer slack (some 50 microseconds): the first waits only yield.
  auto pause = std::chrono::microseconds(10);
  for (int tries = 0;; ++tries) {
    if (ofdLock(fd, off, len, write)) return true;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start).count();
    if (timeoutMs >= 0 && waited >= timeoutMs) return false;
    if (tries < 8) {
      std::this_thread::yield();
      continue;
    }
    std::this_thread::sleep_for(pause);
    const auto most = waited < 100 ? std::chrono::microseconds(200) : std::chrono::microseconds(5000);
    pause = std::min(pause * 2, most);
  }
}

ScratchBuffer::ScratchBuffer(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  size_ = std::max<size_t>(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
  void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  ::madvise(m, size_, MADV_HUGEPAGE);  // a hint: without huge pages it is an ordinary buffer
  data_ = static_cast<char*>(m);
}

ScratchBuffer::~ScratchBuffer() {
  if (data_) ::munmap(data_, size_);
}

FileMap::~FileMap() { reset(); }

void FileMap::reset() {
  if (base_) ::munmap(const_cast<char*>(base_), mapped_);
  base_ = nullptr;
  mapped_ = known_ = 0;
}

const char* FileMap::view(int fd, uint64_t off, size_t len) {
  if (off + len > known_) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || off + len > static_cast<uint64_t>(st.st_size)) return nullptr;
    const size_t size = static_cast<size_t>(st.st_size);
    if (size > mapped_) {
      reset();
      const size_t page = 4096, room = (size + size / 2 + (size_t{1} << 20) + page - 1) / page * page;
      void* m = ::mmap(nullptr, room, PROT_READ, MAP_SHARED, fd, 0);
      if (m == MAP_FAILED) return nullptr;
      base_ = static_cast<const char*>(m);
      mapped_ = room;
    }
    known_ = size;
  }
  return base_ + off;
}

bool FileMap::read(int fd, uint64_t off, void* dst, size_t len) {
  const char* p = view(fd, off, len);
  if (!p) return false;
  std::memcpy(dst, p, len);
  return true;
}

PageCache::PageCache(int fd, std::string file, bool writeThrough, size_t pageSize, size_t maxPages)
    : fd_(fd), file_(std::move(file)), writeThrough_(writeThrough), pageSize_(pageSize), maxPages_(maxPages) {
  logical_ = fileSize(fd_, file_);
}

PageCache::Page& PageCache::page(uint64_t no, size_t need) {
  Page* hit = no == lastNo_ ? last_ : nullptr;
  if (!hit) {
    auto it = pages_.find(no);
    if (it == pages_.end()) {
      if (pages_.size() >= maxPages_) evict();
      it = pages_.emplace(no, Page{}).first;
      it->second.data.assign(pageSize_, 0);
      it->second.epoch = epoch_;
      lru_.push_front(no);
      it->second.lru = lru_.begin();
    } else {
      lru_.splice(lru_.begin(), lru_, it->second.lru);
    }
    hit = &it->second;
    if (hit->epoch != epoch_) {  // read before the last invalidation: read it again on need
      if (!hit->dirty) hit->valid = 0;
      hit->epoch = epoch_;
    }
    lastNo_ = no;
    last_ = hit;
  }
  Page& p = *hit;
  if (need > p.valid) {
    // Bring in the part of the page that lies in the file and was not read or written yet; a
    // short read means the file ends there.
    uint64_t base = no * pageSize_;
    size_t from = p.valid;
    // Bytes written in this page but not yet on disk must survive the read.
    std::vector<char> keep;
    if (p.dirty) keep.assign(p.data.begin(), p.data.end());
    while (from < pageSize_) {
      ssize_t got = ::pread(fd_, p.data.data() + from, pageSize_ - from, static_cast<off_t>(base + from));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      from += static_cast<size_t>(got);
      if (from < pageSize_) break;
    }
    if (p.dirty) std::memcpy(p.data.data() + p.dirtyFrom, keep.data() + p.dirtyFrom, p.dirtyTo - p.dirtyFrom);
    p.valid = std::max(p.valid, from);
  }
  return p;
}

void PageCache::read(uint64_t off, void* dst, size_t len) {
  auto out = static_cast<char*>(dst);
  while (len > 0) {
    uint64_t no = off / pageSize_;
    size_t in = static_cast<size_t>(off % pageSize_);
    size_t n = std::min(len, pageSize_ - in);
    Page& p = page(no, in + n);
    if (p.valid < in + n) throw Error(ErrorKind::Damaged, file_, "file is shorter than its header says");
    std::memcpy(out, p.data.data() + in, n);
    out += n;
    off += n;
    len -= n;
  }
}

void PageCache::write(uint64_t off, const void* src, size_t len) {
  if (writeThrough_) writeExact(fd_, file_, off, src, len);
  auto in8 = static_cast<const char*>(src);
  uint64_t end = off + len;
  while (len > 0) {
    uint64_t no = off / pageSize_;
    size_t in = static_cast<size_t>(off % pageSize_);
    size_t n = std::min(len, pageSize_ - in);
    // A page written from its start to the end of the data needs no read; otherwise fill it.
    Page& p = page(no, in == 0 ? 0 : in);
    std::memcpy(p.data.data() + in, in8, n);
    p.valid = std::max(p.valid, in + n);
    if (!writeThrough_) {
      if (!p.dirty) {
        dirtyPages_.push_back(no);
        p.dirty = true;
        p.dirtyFrom = in;
        p.dirtyTo = in + n;
      } else {
        p.dirtyFrom = std::min(p.dirtyFrom, in);
        p.dirtyTo = std::max(p.dirtyTo, in + n);
      }
    }
    in8 += n;
    off += n;
    len -= n;
  }
  logical_ = std::max(logical_, end);
}

void PageCache::writePage(uint64_t no, Page& p) {
  if (!p.dirty) return;
  writeExact(fd_, file_, no * pageSize_ + p.dirtyFrom, p.data.data() + p.dirtyFrom, p.dirtyTo - p.dirtyFrom);
  p.dirty = false;
}

void PageCache::evict() {
  uint64_t no = lru_.back();
  auto victim = pages_.find(no);
  writePage(victim->first, victim->second);
  lru_.pop_back();
  pages_.erase(victim);
  lastNo_ = UINT64_MAX;
  last_ = nullptr;
}

// Only the pages written since the last flush, in file order.
void PageCache::flush() {
  std::sort(dirtyPages_.begin(), dirtyPages_.end());
  for (uint64_t no : dirtyPages_) {
    auto it = pages_.find(no);
    if (it != pages_.end()) writePage(no, it->second);
  }
  dirtyPages_.clear();
}

// Pages are kept and re-read when next used: a seek on a shared table costs one read, not the
// rebuilding of the cache.
void PageCache::invalidate() {
  flush();
  ++epoch_;
  lastNo_ = UINT64_MAX;
  last_ = nullptr;
}

}  // namespace zorv::dbf
