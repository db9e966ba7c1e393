#include "platform/archive/archive.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <zip.h>

#include "platform/archive/volumes.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace zorv::archive {
namespace fs = std::filesystem;

namespace {

// Entry names and the comment are stored as UTF-8 (flagged); text read back that is UTF-8 returns
// to Windows-1251, anything else (another archiver's code page) is kept as it is.
std::string fromStored(std::string_view raw) {
  bool high = false;
  for (unsigned char c : raw) high |= c >= 0x80;
  if (!high) return std::string(raw);
  std::string text = base::utf8ToCp1251(raw, '\x98');
  return base::cp1251ToUtf8(text) == raw ? text : std::string(raw);
}

std::vector<std::string> splitItems(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = list.size();
    std::string item = base::trimmed(list.substr(i, j - i));
    if (!item.empty()) out.push_back(item);
    i = j + 1;
  }
  return out;
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A Windows mask: "*.*" also takes names without a dot; letters without regard to case.
bool matchesMask(const std::string& name, std::string mask) {
  if (mask == "*.*") mask = "*";
  return fnmatch(base::lower1251(mask).c_str(), base::lower1251(name).c_str(), FNM_PATHNAME) == 0;
}

// Over a file-size limit (ulimit -f) a write fails with EFBIG, which is reported, but the signal it
// raises would end the program: it is held for this thread while the archiver writes, and one that
// came is taken back before the mask is restored.
class FileSizeSignalHeld {
public:
  FileSizeSignalHeld() { pthread_sigmask(SIG_BLOCK, &only(), &saved_); }
  ~FileSizeSignalHeld() {
    const struct timespec now = {0, 0};
    while (sigtimedwait(&only(), nullptr, &now) == SIGXFSZ) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
  static const sigset_t& only() {
    static const sigset_t set = [] {
      sigset_t s;
      sigemptyset(&s);
      sigaddset(&s, SIGXFSZ);
      return s;
    }();
    return set;
  }
  sigset_t saved_;
};

struct Progressor {
  const Progress& callback;
  int64_t total = 0;
  int64_t done = 0;
  bool stopped = false;

  // False once the caller asked to stop.
  bool report(int64_t processed) {
    done = processed;
    if (!stopped && callback && callback(processed, total) == -1) stopped = true;
    return !stopped;
  }
};

int fromZipError(int code, int system, int otherwise) {
  switch (code) {
    case ZIP_ER_MEMORY: return NoMemory;
    case ZIP_ER_CANCELLED: return Stopped;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return BadArchive;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return ExtractFailed;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_NOENT: return ReadFailed;
    case ZIP_ER_WRITE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE:
      if (system == ENOSPC || system == EDQUOT || system == EFBIG) return NoDiskSpace;
      if (system == EACCES || system == EPERM || system == EROFS) return AccessDenied;
      return WriteFailed;
    default: return otherwise;
  }
}

// A file-size limit is no room left, as the table engine takes it too.
int fromErrno(int e) {
  if (e == ENOSPC || e == EDQUOT || e == EFBIG) return NoDiskSpace;
  if (e == EACCES || e == EPERM || e == EROFS) return AccessDenied;
  return WriteFailed;
}

// "{GUID}.is_tmp", as this system names what it writes aside, with the random suffix libzip adds to
// an archive being written: such a file or folder (a restore that was killed) is not packed.
bool isTemporary(const std::string& name) {
  size_t at = name.find("}.is_tmp");
  return at != std::string::npos && at >= 37 && base::isGuidText(name.substr(at - 37, 38));
}

// What an archive run left beside its target: "<archive>.{GUID}.is_tmp", the same with the random
// suffix libzip gives the file it writes, and the run's claim "<archive>.{GUID}.is_tmp.run". Only
// plain files of exactly that form are taken; links, folders and other names stay. The GUID, or "".
std::string leftoverRunOf(const std::string& name, const std::string& archiveName) {
  const std::string_view kTail = ".is_tmp";
  if (name.size() < archiveName.size() + 1 + 38 + kTail.size() || name.compare(0, archiveName.size(), archiveName) != 0 ||
      name[archiveName.size()] != '.')
    return {};
  std::string_view rest = std::string_view(name).substr(archiveName.size() + 1);
  const std::string_view guid = rest.substr(0, 38);
  if (!base::isGuidText(guid) || rest.substr(38, kTail.size()) != kTail) return {};
  rest.remove_prefix(38 + kTail.size());
  if (rest.empty()) return std::string(guid);
  if (rest.front() != '.' || rest.size() < 2 || rest.size() > 17) return {};
  for (unsigned char c : rest.substr(1))
    if (!std::isalnum(c)) return {};
  return std::string(guid);
}

std::string runFileOf(const std::string& written) { return written + ".run"; }

// A run's claim on its name aside: the run file, created new and locked for as long as the run
// lives. Another run under the same archive name removes only what no live run claims, so two
// desktops writing one archive name at once both finish (the later one's archive stays).
class RunClaim {
 public:
  explicit RunClaim(const std::string& archive) {
    for (int tries = 0; tries < 8; ++tries) {
      const std::string written = archive + "." + base::Guid::create().text() + ".is_tmp";
      const std::string runFile = runFileOf(written);
      const int fd = ::open(runFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0) {
        error_ = errno;
        if (error_ == EEXIST) continue;
        return;
      }
      // A run cleaning up may have taken the fresh file for a dead run's before it was locked:
      // then its name no longer leads to this file, and another name is tried.
      struct stat mine, named;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 && ::stat(runFile.c_str(), &named) == 0 &&
          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
        fd_ = fd;
        written_ = written;
        error_ = 0;
        return;
      }
      ::close(fd);
      error_ = EAGAIN;
    }
  }
  ~RunClaim() {
    if (fd_ < 0) return;
    ::unlink(runFileOf(written_).c_str());
    ::close(fd_);
  }
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;

  const std::string& written() const { return written_; }  // empty when nothing could be claimed
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string written_;
};

void unlinkPlainFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

// Removes what killed runs under the archive's name left. A run's files go only while its claim
// is held here (or when it has none), so a run that is still writing keeps its file.
void removeLeftovers(const std::string& archive) {
  const std::string folder = base::parentPath(archive), archiveName = base::fileName(archive);
  std::map<std::string, std::vector<std::string>> byRun;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder.empty() ? "." : folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string guid = leftoverRunOf(it->path().filename().string(), archiveName);
    if (!guid.empty()) byRun[guid].push_back(it->path().string());
  }
  for (const auto& [guid, paths] : byRun) {
    const std::string runFile = runFileOf(base::joinPath(folder, archiveName + "." + guid + ".is_tmp"));
    const int fd = ::open(runFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno != ENOENT) continue;
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;  // a live run's
    }
    for (const std::string& path : paths)
      if (path != runFile) unlinkPlainFile(path);
    // The claim goes last and while held, so its run cannot take it back meanwhile.
    if (fd >= 0) {
      unlinkPlainFile(runFile);
      ::close(fd);
    }
  }
}

// Held while an archive is put in place under its name: volumes of two runs never mix.
class FolderTurn {
 public:
  explicit FolderTurn(const std::string& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

 private:
  int fd_;
};

struct FileToAdd {
  std::string path;   // on disk
  std::string entry;  // "/" separated, relative to the base folder
  int64_t size = 0;
};

// The files a list names; a missing named file is a read failure (nothing is silently left out).
int collectFiles(const AddRequest& r, std::vector<FileToAdd>* out) {
  std::error_code ec;
  for (const auto& item : splitItems(r.files)) {
    std::string rel = base::toLinuxPath(item);
    if (!hasWildcard(rel)) {
      std::string entry = safeEntryName(rel);
      if (entry.empty()) return BadArguments;
      auto found = base::findExisting(base::joinPath(r.baseFolder, entry));
      if (!found || !base::fileExists(*found)) return ReadFailed;
      out->push_back({*found, entry, static_cast<int64_t>(fs::file_size(*found, ec))});
      continue;
    }
    std::string folderPart = base::parentPath(rel), mask = base::fileName(rel);
    if (!folderPart.empty() && safeEntryName(folderPart).empty()) return BadArguments;
    auto folder = folderPart.empty() ? std::optional<std::string>(r.baseFolder)
                                     : base::findExisting(base::joinPath(r.baseFolder, folderPart));
    if (!folder || !base::folderExists(*folder)) continue;
    for (auto it = fs::recursive_directory_iterator(*folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (isTemporary(it->path().filename().string())) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(ec) || !matchesMask(it->path().filename().string(), mask)) continue;
      std::string entry = fs::relative(it->path(), r.baseFolder, ec).generic_string();
      out->push_back({it->path().string(), entry, static_cast<int64_t>(it->file_size(ec))});
    }
    if (ec) return ReadFailed;
  }
  return out->empty() ? NoFiles : Ok;
}

}  // namespace

std::string safeEntryName(const std::string& name) {
  std::string path = base::toLinuxPath(name);
  if (path.empty() || path.front() == '/') return {};
  if (path.size() >= 2 && path[1] == ':') return {};  // a drive letter
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string_view part(path.data() + i, j - i);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    i = j + 1;
  }
  return out;
}

int add(const AddRequest& request) {
  FileSizeSignalHeld held;
  // The base folder as the disk names it: callers name it in the system's text (Windows-1251).
  AddRequest r = request;
  if (auto found = base::findExisting(base::toLinuxPath(r.baseFolder))) r.baseFolder = *found;
  if (r.archive.empty() || !base::folderExists(r.baseFolder)) return BadArguments;
  std::vector<FileToAdd> files;
  if (int rc = collectFiles(r, &files); rc != Ok) return rc;

  // The archive is made whole aside first and then put in place (cut into volumes when asked), so
  // the name never holds a part-written archive nor the remains of an older one.
  // A Cyrillic name typed in a window goes on the disk as the file dialogs show it.
  const std::string archive = base::resolveForCreate(r.archive);
  RunClaim claim(archive);
  if (claim.written().empty()) return fromErrno(claim.error());
  removeLeftovers(archive);
  const std::string& written = claim.written();
  int err = 0;
  zip_t* za = zip_open(written.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return fromZipError(err, errno, WriteFailed);

  Progressor progress{r.progress};
  for (const auto& f : files) progress.total += f.size;

  auto fail = [&](int code) {
    zip_discard(za);
    return code;
  };
  for (const auto& f : files) {
    zip_source_t* src = zip_source_file(za, f.path.c_str(), 0, -1);
    if (!src) return fail(ReadFailed);
    zip_int64_t index = zip_file_add(za, base::cp1251ToUtf8(f.entry).c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(src);
      return fail(fromZipError(zip_error_code_zip(zip_get_error(za)), 0, BadArguments));
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 1) != 0) return fail(NoMemory);
    if (!r.password.empty() && zip_file_set_encryption(za, i, ZIP_EM_AES_256, r.password.c_str()) != 0)
      return fail(NotAvailable);
  }
  std::string comment = base::cp1251ToUtf8(r.comment);
  if (comment.size() > 0xFFFF) return fail(BadArguments);
  if (!comment.empty() && zip_set_archive_comment(za, comment.c_str(), static_cast<zip_uint16_t>(comment.size())) != 0)
    return fail(BadArguments);

  zip_register_progress_callback_with_state(
      za, 0.001,
      [](zip_t*, double fraction, void* state) {
        auto* p = static_cast<Progressor*>(state);
        p->report(std::llround(fraction * static_cast<double>(p->total)));
      },
      nullptr, &progress);
  zip_register_cancel_callback_with_state(
      za, [](zip_t*, void* state) { return static_cast<Progressor*>(state)->stopped ? 1 : 0; }, nullptr, &progress);

  errno = 0;
  if (zip_close(za) != 0) {
    // A short write may reach us as the output source's read error, its errno lost on the way:
    // the failed write's own errno still says when the disk (or a size limit) had no room.
    const int lastSystemError = errno;
    zip_error_t* e = zip_get_error(za);
    int code = progress.stopped ? Stopped : fromZipError(zip_error_code_zip(e), zip_error_code_system(e), WriteFailed);
    if (code != Stopped && fromErrno(lastSystemError) == NoDiskSpace) code = NoDiskSpace;
    zip_discard(za);
    return code;
  }
  FolderTurn turn(base::parentPath(archive));
  if (!writeVolumes(written, archive, r.volumeSize)) {
    int code = fromErrno(errno);
    ::unlink(written.c_str());
    return code;
  }
  return Ok;
}

namespace {

struct Archive {
  zip_t* za = nullptr;
  ~Archive() {
    if (za) zip_discard(za);
  }
};

int openArchive(const std::string& path, Archive* a) {
  auto found = base::findExisting(base::toLinuxPath(path));
  if (!found || !base::fileExists(*found)) return ReadFailed;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = joinedSource(existingVolumes(*found), &error);
  if (src) {
    a->za = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!a->za) zip_source_free(src);
  }
  int code = a->za ? Ok : fromZipError(zip_error_code_zip(&error), zip_error_code_system(&error), BadArchive);
  zip_error_fini(&error);
  return code;
}

struct Selected {
  zip_uint64_t index;
  std::string name;  // safe, "/" separated
  bool folder;
  int64_t size;
  time_t mtime;
};

// Checks every entry name of the archive and picks the requested ones; any refused name or link
// refuses the whole archive.
int selectEntries(zip_t* za, const ExtractRequest& r, std::vector<Selected>* out) {
  const bool all = base::trimmed(r.names).empty() || base::trimmed(r.names) == "*.*";
  std::string wanted = all ? std::string() : safeEntryName(base::trimmed(r.names));
  std::vector<std::string> excluded;
  for (const auto& item : splitItems(r.exclude)) excluded.push_back(safeEntryName(item));

  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw) return BadArchive;
    std::string stored = fromStored(raw);
    bool folder = !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
    std::string name = safeEntryName(stored);
    if (name.empty()) return BadArchive;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return BadArchive;
    if (opsys == ZIP_OPSYS_UNIX) {
      mode_t type = (attributes >> 16) & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR) return BadArchive;  // links, devices
    }
    zip_stat_t st;
    if (zip_stat_index(za, index, 0, &st) != 0) return BadArchive;

    bool take = all || base::equalNoCase1251(name, wanted) || (hasWildcard(wanted) && matchesMask(name, wanted));
    for (const auto& x : excluded) take = take && !base::equalNoCase1251(name, x);
    // A method this build cannot read refuses the archive before anything is written (libzip 1.7
    // also leaks the entry's sources when it refuses an unknown encryption itself).
    if (take && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
        !zip_encryption_method_supported(st.encryption_method, 0))
      return BadArchive;
    if (take && (st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
      return BadArchive;
    if (take)
      out->push_back({index, name, folder, static_cast<int64_t>((st.valid & ZIP_STAT_SIZE) ? st.size : 0),
                      (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0});
  }
  return out->empty() ? NoFiles : Ok;
}

int makeFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return ec ? fromErrno(ec.value()) : Ok;
}

// Reads one entry into `path`, flushed; its modification time kept.
int extractEntry(zip_t* za, const Selected& e, const std::string& path, Progressor* progress, char* buffer,
                 size_t bufferSize) {
  zip_file_t* zf = zip_fopen_index(za, e.index, 0);
  if (!zf) return fromZipError(zip_error_code_zip(zip_get_error(za)), 0, BadArchive);
  int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    zip_fclose(zf);
    return fromErrno(errno);
  }
  int code = Ok;
  for (;;) {
    zip_int64_t n = zip_fread(zf, buffer, bufferSize);
    if (n < 0) {
      code = fromZipError(zip_error_code_zip(zip_file_get_error(zf)), 0, BadArchive);
      break;
    }
    if (n == 0) break;
    for (zip_int64_t w = 0; code == Ok && w < n;) {
      ssize_t m = ::write(out, buffer + w, static_cast<size_t>(n - w));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) code = fromErrno(errno);
      else w += m;
    }
    if (code != Ok) break;
    if (!progress->report(progress->done + n)) {
      code = Stopped;
      break;
    }
  }
  zip_fclose(zf);
  if (code == Ok && ::fdatasync(out) != 0) code = fromErrno(errno);
  if (code == Ok && e.mtime > 0) {
    struct timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
    ::futimens(out, times);
  }
  ::close(out);
  return code;
}

// The folder `path` names (letters in any case), without a trailing separator.
std::optional<std::string> existingFolder(const std::string& path) {
  auto found = base::findExisting(base::toLinuxPath(path));
  if (!found || !base::folderExists(*found)) return std::nullopt;
  while (found->size() > 1 && found->back() == '/') found->pop_back();
  return found;
}

// A folder of ours beside the target's files (so that moves into the target are renames): `fresh`
// for what is to go in, `replaced` for what it replaces; removed with all it holds at the end.
struct Staging {
  std::string folder, fresh, replaced;
  int code = Ok;
  explicit Staging(const std::string& target)
      : folder(base::joinPath(target, base::Guid::create().text() + ".is_tmp")),
        fresh(base::joinPath(folder, "new")),
        replaced(base::joinPath(folder, "old")) {
    for (const std::string* f : {&folder, &fresh, &replaced})
      if (code == Ok && ::mkdir(f->c_str(), 0700) != 0) code = fromErrno(errno);
  }
  ~Staging() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
};

// The path in `target` that `name` ("/" separated) names: an existing file or folder is found
// without regard to letter case, so a restored table replaces the one there rather than landing
// beside it under another case.
std::string placeFor(const std::string& target, const std::string& name) {
  std::string path = target;
  size_t i = 0;
  while (i < name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string next = base::joinPath(path, name.substr(i, j - i));
    auto found = base::findExisting(next);
    path = found ? *found : next;
    i = j + 1;
  }
  return path;
}

// Moves the read-back entries from `fresh` into the target. A file already there is moved aside
// into `replaced` first; when any step fails, every move made is undone, so the target holds its
// old files or the archive's, never a mix of the two.
int moveIntoPlace(const std::vector<Selected>& entries, const std::string& fresh, const std::string& replaced,
                  const std::string& target) {
  struct Placed {
    std::string to, aside;  // aside empty: nothing was there
  };
  std::vector<Placed> placed;
  auto undo = [&placed](int code) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (it->aside.empty()) ::unlink(it->to.c_str());
      else ::rename(it->aside.c_str(), it->to.c_str());
    }
    return code;
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const Selected& e = entries[i];
    std::string to = placeFor(target, e.name);
    if (!base::isInside(to, target)) return undo(BadArchive);  // a folder link inside the target
    if (int rc = makeFolders(e.folder ? to : base::parentPath(to)); rc != Ok) return undo(rc);
    if (e.folder) continue;
    std::string from = base::joinPath(fresh, e.name);
    if (!base::fileExists(from)) continue;  // moved already (a name held twice)
    Placed p{to, {}};
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
      p.aside = base::joinPath(replaced, std::to_string(i));
      if (::rename(to.c_str(), p.aside.c_str()) != 0) return undo(fromErrno(errno));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
      int code = fromErrno(errno);
      if (!p.aside.empty()) ::rename(p.aside.c_str(), to.c_str());
      return undo(code);
    }
    placed.push_back(p);
  }
  return Ok;
}

}  // namespace

int extract(const ExtractRequest& r) {
  FileSizeSignalHeld held;
  if (r.archive.empty() || r.target.empty()) return BadArguments;
  Archive a;
  if (int rc = openArchive(r.archive, &a); rc != Ok) return rc;
  if (!r.password.empty()) zip_set_default_password(a.za, r.password.c_str());

  std::vector<Selected> entries;
  if (int rc = selectEntries(a.za, r, &entries); rc != Ok) return rc;
  auto found = existingFolder(r.target);
  if (!found) return WriteFailed;
  const std::string& target = *found;

  Progressor progress{r.progress};
  for (const auto& e : entries) progress.total += e.size;
  struct statvfs fsInfo;
  if (::statvfs(target.c_str(), &fsInfo) == 0 &&
      static_cast<unsigned long long>(fsInfo.f_bavail) * fsInfo.f_frsize < static_cast<unsigned long long>(progress.total))
    return NoDiskSpace;

  // Everything is read into a fresh folder beside the files first, so a wrong password, a damaged
  // entry or a stop leaves the target as it was.
  Staging staging(target);
  if (staging.code != Ok) return staging.code;
  const std::string &fresh = staging.fresh, &replaced = staging.replaced;

  constexpr size_t bufferSize = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[bufferSize]);
  if (!progress.report(0)) return Stopped;
  for (const auto& e : entries) {
    std::string path = base::joinPath(fresh, e.name);
    if (int rc = makeFolders(e.folder ? path : base::parentPath(path)); rc != Ok) return rc;
    if (e.folder) continue;
    ::unlink(path.c_str());  // an archive may hold one name twice: the later entry wins
    if (int rc = extractEntry(a.za, e, path, &progress, buffer.get(), bufferSize); rc != Ok) return rc;
  }
  if (int rc = moveIntoPlace(entries, fresh, replaced, target); rc != Ok) return rc;
  base::syncFolder(target);
  return Ok;
}

int placeFolder(const std::string& from, const std::string& to) {
  FileSizeSignalHeld held;
  auto found = existingFolder(to);
  if (!found || !base::folderExists(from)) return BadArguments;
  const std::string& target = *found;
  std::vector<Selected> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back({0, fs::relative(it->path(), from, ec).generic_string(), false, 0, 0});
  if (ec) return ReadFailed;

  // Gathered beside the target first (copied when `from` lies on another file system), so that
  // putting them in place is renames only.
  Staging staging(target);
  if (staging.code != Ok) return staging.code;
  const std::string &fresh = staging.fresh, &replaced = staging.replaced;
  for (const auto& f : files) {
    const std::string source = base::joinPath(from, f.name), copy = base::joinPath(fresh, f.name);
    if (int rc = makeFolders(base::parentPath(copy)); rc != Ok) return rc;
    if (::rename(source.c_str(), copy.c_str()) == 0) continue;
    if (errno != EXDEV) return fromErrno(errno);
    if (!base::copyFileAtomic(source, copy)) return fromErrno(errno ? errno : EIO);
  }
  if (int rc = moveIntoPlace(files, fresh, replaced, target); rc != Ok) return rc;
  base::syncFolder(target);
  return Ok;
}

int readComment(const std::string& archivePath, std::string* comment, bool* encrypted) {
  if (comment) comment->clear();
  if (encrypted) *encrypted = false;
  Archive a;
  if (int rc = openArchive(archivePath, &a); rc != Ok) return rc;
  int length = 0;
  const char* text = zip_get_archive_comment(a.za, &length, ZIP_FL_ENC_RAW);
  if (comment && text && length > 0) *comment = fromStored(std::string_view(text, static_cast<size_t>(length)));
  zip_int64_t count = zip_get_num_entries(a.za, 0);
  for (zip_int64_t i = 0; encrypted && i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(a.za, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        st.encryption_method != ZIP_EM_NONE)
      *encrypted = true;
  }
  return Ok;
}

}  // namespace zorv::archive
