#include "undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>

#include "cdx.h"
#include "dbferror.h"
#include "fileio.h"

namespace zorv::dbf {

namespace {

// Header: the generation of the write under way (0: none) and a mark. Entries follow, each the
// generation, the kind of file, its name (beside the table: the bare name), the range and its
// bytes, and a checksum of all that; an entry cut short or of an older write ends the list.
constexpr size_t kUndoHeader = 16;
constexpr char kUndoMagic[4] = {'Z', 'U', 'N', '1'};
// An index file at the full commit level is not copied page by page (a disk wait for each page):
// its entry only says that the write began, and putting it back leaves the file marked as being
// saved, so that the next reader rebuilds it from the records put back.
enum : uint8_t { kUndoTableFile = 0, kUndoIndexFile = 1, kUndoIndexRebuilt = 2 };

uint32_t undoChecksum(const char* p, size_t n, uint32_t h = 2166136261u) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  return h;
}

std::string undoFolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct UndoEntry {
  uint8_t kind = kUndoTableFile;
  std::string file;
  uint64_t off = 0;
  std::string bytes;
};

std::vector<UndoEntry> readUndoEntries(int fd, const std::string& path) {
  std::vector<UndoEntry> out;
  const uint64_t size = fileSize(fd, path);
  if (size < kUndoHeader) return out;
  std::string d(static_cast<size_t>(size), '\0');
  readExact(fd, path, 0, d.data(), d.size());
  const uint32_t gen = le32(d.data());
  if (gen == 0 || std::memcmp(d.data() + 4, kUndoMagic, 4) != 0) return out;
  size_t at = kUndoHeader;
  while (at + 7 <= d.size()) {
    const char* e = d.data() + at;
    if (le32(e) != gen) break;
    const size_t nameLen = le16(e + 5);
    const size_t fixed = 7 + nameLen + 12;
    if (at + fixed > d.size()) break;
    const uint64_t off = static_cast<uint64_t>(le32(e + 7 + nameLen)) | static_cast<uint64_t>(le32(e + 11 + nameLen)) << 32;
    const size_t len = le32(e + 15 + nameLen);
    if (len > d.size() || at + fixed + len + 4 > d.size()) break;
    if (undoChecksum(e, fixed + len) != le32(e + fixed + len)) break;
    UndoEntry x;
    x.kind = static_cast<uint8_t>(e[4]);
    x.file.assign(e + 7, nameLen);
    x.off = off;
    x.bytes.assign(e + fixed, len);
    out.push_back(std::move(x));
    at += fixed + len + 4;
  }
  return out;
}

// Puts the entries back, newest first. An index file is marked as being saved while its pages go
// back and gets a change number no open holds, so that no reader takes a mix and every one reads
// it whole again.
void putBackUndo(const std::vector<UndoEntry>& entries, const std::string& undoFile) {
  const std::string folder = undoFolderOf(undoFile);
  std::map<std::string, int> fds;
  auto fdOf = [&](const UndoEntry& e) {
    const std::string path = e.file.starts_with('/') ? e.file : folder + e.file;
    auto it = fds.find(path);
    if (it != fds.end()) return it->second;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw Error::system(path, "cannot put back a row write cut short", errno);
    fds[path] = fd;
    if (e.kind != kUndoTableFile) {
      if (!ofdLockWait(fd, kLockBase, 1, true, 30000)) throw Error(ErrorKind::LockRefused, path, "index stays locked by another user");
      const char mark = 1;
      writeExact(fd, path, IndexFile::kSavingMark, &mark, 1);
    }
    return fd;
  };
  try {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const int fd = fdOf(*it);
      const std::string path = it->file.starts_with('/') ? it->file : folder + it->file;
      if (it->kind == kUndoIndexRebuilt) continue;
      std::string bytes = it->bytes;
      if (it->kind == kUndoIndexFile && it->off <= IndexFile::kSavingMark && it->off + bytes.size() > IndexFile::kSavingMark)
        bytes[IndexFile::kSavingMark - it->off] = 1;  // cleared last, below
      writeExact(fd, path, it->off, bytes.data(), bytes.size());
    }
    for (const UndoEntry& e : entries) {
      if (e.kind == kUndoTableFile) continue;
      const std::string path = e.file.starts_with('/') ? e.file : folder + e.file;
      auto f = fds.find(path);
      if (f == fds.end() || f->second < 0) continue;
      unsigned char c[4];
      readExact(f->second, path, 8, c, 4);
      uint32_t n = le32(c) + 2;
      if (n == 0) n = 2;
      putLe32(c, n);
      writeExact(f->second, path, 8, c, 4);
      const char clear = 0;
      if (e.kind == kUndoIndexFile) writeExact(f->second, path, IndexFile::kSavingMark, &clear, 1);
      ofdUnlock(f->second, kLockBase, 1);
      ::close(f->second);
      f->second = -1;
    }
  } catch (...) {
    for (auto& [p, fd] : fds)
      if (fd >= 0) ::close(fd);
    throw;
  }
  for (auto& [p, fd] : fds)
    if (fd >= 0) ::close(fd);
}

void clearUndoHeader(int fd, const std::string& path) {
  const char zero[4] = {};
  writeExact(fd, path, 0, zero, 4);
}

}  // namespace

std::string undoPath(const std::string& tablePath) { return tablePath + ".~undo"; }

UndoFile::UndoFile(std::string tablePath) : tablePath_(std::move(tablePath)), path_(undoPath(tablePath_)) {
  generation_ = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                static_cast<uint32_t>(::getpid()) << 16;
}

UndoFile::~UndoFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool UndoFile::prepare() {
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw Error::system(path_, "cannot open the undo file", errno);
  }
  unsigned char h[4] = {};
  if (::pread(fd_, h, 4, 0) == 4 && le32(h) == 0) return false;  // emptied by the last writer
  std::vector<UndoEntry> left = readUndoEntries(fd_, path_);
  if (!left.empty()) putBackUndo(left, path_);
  clearUndoHeader(fd_, path_);
  return !left.empty();
}

void UndoFile::begin(bool durable) {
  if (++generation_ == 0) generation_ = 1;
  char h[kUndoHeader] = {};
  putLe32(h, generation_);
  std::memcpy(h + 4, kUndoMagic, 4);
  writeExact(fd_, path_, 0, h, kUndoHeader);
  end_ = kUndoHeader;
  active_ = true;
  durable_ = durable;
  rebuilt_.clear();
}

void UndoFile::noteIndex(const std::string& file) {
  if (!active_ || !durable_) return;
  durable_ = false;  // the next entry's wait covers this one
  try {
    before(-1, file, 0, 0, true);
  } catch (...) {
    durable_ = true;
    throw;
  }
  durable_ = true;
}

void UndoFile::before(int fd, const std::string& file, uint64_t off, size_t len, bool index) {
  if (!active_) return;
  std::string name = file;
  const std::string folder = undoFolderOf(tablePath_);
  if (undoFolderOf(file) == folder) name = file.substr(folder.size());
  const bool rebuilt = index && (durable_ || fd < 0);
  if (rebuilt) {
    if (std::find(rebuilt_.begin(), rebuilt_.end(), name) != rebuilt_.end()) return;
    rebuilt_.push_back(name);
    len = 0;
  }
  std::string e(7 + name.size() + 12 + len + 4, '\0');
  char* p = e.data();
  putLe32(p, generation_);
  p[4] = static_cast<char>(rebuilt ? kUndoIndexRebuilt : index ? kUndoIndexFile : kUndoTableFile);
  putLe16(p + 5, static_cast<uint16_t>(name.size()));
  std::memcpy(p + 7, name.data(), name.size());
  char* range = p + 7 + name.size();
  putLe32(range, static_cast<uint32_t>(off));
  putLe32(range + 4, static_cast<uint32_t>(off >> 32));
  // Only the part of the range that lies in the file: bytes past its end were never anyone's.
  size_t got = 0;
  while (got < len) {
    ssize_t n = ::pread(fd, range + 12 + got, len - got, static_cast<off_t>(off + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error::system(file, "read failed", errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0 && !rebuilt) return;
  putLe32(range + 8, static_cast<uint32_t>(got));
  const size_t body = 7 + name.size() + 12 + got;
  putLe32(p + body, undoChecksum(p, body));
  writeExact(fd_, path_, end_, p, body + 4);
  end_ += body + 4;
  // At the full commit level each entry is on the disk before its range changes (a power cut then
  // finds it); otherwise, as the table's own writes, it is in the system's cache, which a killed
  // process leaves behind whole.
  if (durable_ && ::fdatasync(fd_) != 0) throw Error::system(path_, "cannot write to the disk", errno);
}

void UndoFile::end() {
  if (!active_) return;
  active_ = false;
  clearUndoHeader(fd_, path_);
  if (durable_ && ::fdatasync(fd_) != 0) throw Error::system(path_, "cannot write to the disk", errno);
  close();
}

void UndoFile::undo() {
  if (!active_) return;
  active_ = false;
  putBackUndo(readUndoEntries(fd_, path_), path_);
  clearUndoHeader(fd_, path_);
  close();
}

// An emptied file goes: only a writer that was killed leaves one beside the table. It is made and
// removed only in the table's turn, so no one else holds it then.
void UndoFile::close() {
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

bool UndoFile::recover(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  try {
    std::vector<UndoEntry> left = readUndoEntries(fd, path);
    if (!left.empty()) {
      putBackUndo(left, path);
      clearUndoHeader(fd, path);
    }
    ::close(fd);
    ::unlink(path.c_str());
    return !left.empty();
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace zorv::dbf
