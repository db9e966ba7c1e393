#include "platform/vm/scriptfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/vm/vm.h"

namespace zorv::vm {

struct ScriptFiles::File {
  int fd = -1;
  explicit File(int d) : fd(d) {}
  ~File() {
    if (fd >= 0) ::close(fd);
  }
};

ScriptFiles::ScriptFiles() = default;
ScriptFiles::~ScriptFiles() = default;

namespace {

// FERROR() codes of the family for what the system said.
int familyError(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST: return 80;
    default: return 5;  // access denied: EACCES, EPERM, EROFS, EISDIR, ENOTEMPTY and the rest
  }
}

ScriptFiles& filesOf(Params& p) { return p.session().files(); }

// Records the outcome of a file function for FERROR().
void setError(Params& p, int err) { filesOf(p).lastError = familyError(err); }

std::shared_ptr<ScriptFiles::File> fileParam(Params& p) {
  if (!p.isNumeric(1) || p.nl(1) <= 0 || p.nl(1) > UINT32_MAX) return nullptr;
  return filesOf(p).open.get(static_cast<uint32_t>(p.nl(1)));
}

// A name that may be written: no NUL inside (the system's calls would cut it short).
bool usableName(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

// The existing file or folder parameter n names, found as the VM finds every file.
std::optional<std::string> existingParam(Params& p, int n) {
  if (!p.isString(n) || !usableName(p.c(n))) return std::nullopt;
  return base::findExisting(base::toLinuxPath(p.c(n)));
}

// A failure: FERROR() tells `err`, the function answers `result`.
Value failed(Params& p, int err, Value result) {
  setError(p, err);
  return result;
}

Value opened(Params& p, int fd) {
  if (fd < 0) return failed(p, errno, Value::integer(-1));
  setError(p, 0);
  return Value::integer(filesOf(p).open.add(std::make_shared<ScriptFiles::File>(fd)));
}

// FOPEN(cFile [, nMode]): 0 read, 1 write, 2 both (sharing bits above ignored); -1 and FERROR().
Value fFOpen(Params& p) {
  auto path = existingParam(p, 1);
  if (!path) return failed(p, ENOENT, Value::integer(-1));
  int mode = static_cast<int>(p.nl(2)) & 3;
  int flags = mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY;
  return opened(p, ::open(path->c_str(), flags | O_CLOEXEC));
}

// FCREATE(cFile [, nAttribute]): a new empty file (an existing one is emptied), open for writing
// and reading.
Value fFCreate(Params& p) {
  if (!p.isString(1) || !usableName(p.c(1))) return failed(p, ENOENT, Value::integer(-1));
  std::string path = base::resolveForCreate(base::toLinuxPath(p.c(1)));
  return opened(p, ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

Value fFClose(Params& p) {
  auto f = fileParam(p);
  if (!f) return failed(p, EBADF, Value::logical(false));
  filesOf(p).open.remove(static_cast<uint32_t>(p.nl(1)));
  int fd = f->fd;
  f->fd = -1;
  bool ok = ::close(fd) == 0;
  setError(p, ok ? 0 : errno);
  return Value::logical(ok);
}

// Reads up to `n` bytes; -1 on a failure.
int64_t readUpTo(int fd, char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

// FREAD(nHandle, @cBuffer, nBytes): the bytes read replace the start of the buffer, which keeps
// its length (no more than it holds is read).
Value fFRead(Params& p) {
  auto f = fileParam(p);
  if (!f || !p.isString(2) || !p.byRef(2)) return failed(p, EBADF, Value::integer(0));
  std::string buffer(p.c(2));
  size_t want = static_cast<size_t>(std::clamp<int64_t>(p.nl(3), 0, static_cast<int64_t>(buffer.size())));
  int64_t got = readUpTo(f->fd, buffer.data(), want);
  if (got < 0) return failed(p, errno, Value::integer(0));
  setError(p, 0);
  p.store(2, Value::string(buffer));
  return Value::integer(got);
}

// FREADSTR(nHandle, nBytes): up to nBytes, ending before the first NUL byte.
Value fFReadStr(Params& p) {
  auto f = fileParam(p);
  if (!f) return failed(p, EBADF, Value::string(""));
  std::string buffer(static_cast<size_t>(std::clamp<int64_t>(p.nl(2), 0, 65535)), '\0');
  int64_t got = readUpTo(f->fd, buffer.data(), buffer.size());
  if (got < 0) return failed(p, errno, Value::string(""));
  setError(p, 0);
  buffer.resize(static_cast<size_t>(got));
  return Value::string(buffer.substr(0, buffer.find('\0')));
}

// FWRITE(nHandle, cBuffer [, nBytes]): the bytes written.
Value fFWrite(Params& p) {
  auto f = fileParam(p);
  if (!f || !p.isString(2)) return failed(p, EBADF, Value::integer(0));
  std::string_view data = p.c(2);
  if (p.isNumeric(3)) data = data.substr(0, static_cast<size_t>(std::clamp<int64_t>(p.nl(3), 0, static_cast<int64_t>(data.size()))));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(f->fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  setError(p, done == data.size() ? 0 : errno);
  return Value::integer(static_cast<int64_t>(done));
}

// FSEEK(nHandle, nOffset [, nOrigin]): 0 from the start, 1 from here, 2 from the end; the new
// position.
Value fFSeek(Params& p) {
  auto f = fileParam(p);
  if (!f) return failed(p, EBADF, Value::integer(0));
  int origin = static_cast<int>(p.nl(3));
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = ::lseek(f->fd, static_cast<off_t>(p.nl(2)), whence);
  if (at < 0) {
    int err = errno;
    at = ::lseek(f->fd, 0, SEEK_CUR);
    return failed(p, err, Value::integer(at < 0 ? 0 : at));
  }
  setError(p, 0);
  return Value::integer(at);
}

Value fFError(Params& p) { return Value::integer(filesOf(p).lastError); }

// The entries of a folder that match a DOS mask ("*.dbf", "A?C.TXT", "*.*" also takes names
// without an extension), letters of either case.
bool maskMatches(std::string_view name, std::string_view mask) {
  if (base::wildcardMatch(name, mask, '*', '?', true)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
         base::wildcardMatch(name, mask.substr(0, mask.size() - 2), '*', '?', true);
}

struct Entry {
  std::string name;
  struct stat st;
};

// The entries a file pattern names: a folder part (found without regard to case) and a
// last part that may hold wildcards.
std::vector<Entry> entriesOf(std::string_view spec, bool folders, bool hidden) {
  std::vector<Entry> out;
  std::string path = base::toLinuxPath(spec);
  if (path.empty() || path.back() == '/') path += "*";
  std::string folderPart = base::parentPath(path), mask = base::fileName(path);
  if (mask.find_first_of("*?") == std::string::npos) {
    auto found = base::findExisting(path);
    struct stat st {};
    if (found && ::stat(found->c_str(), &st) == 0 && (S_ISREG(st.st_mode) || (folders && S_ISDIR(st.st_mode))))
      out.push_back({base::diskNameTo1251(base::fileName(*found)), st});
    return out;
  }
  auto folder = folderPart.empty() ? std::optional<std::string>(".") : base::findExisting(folderPart);
  if (!folder) return out;
  DIR* d = ::opendir(folder->c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    // names go to scripts (and meet their masks) in Windows-1251, as they are on the disk in UTF-8
    std::string n = base::diskNameTo1251(e->d_name);
    if (n == "." || n == ".." || (n[0] == '.' && !hidden) || !maskMatches(n, mask)) continue;
    struct stat st {};
    if (::stat(base::joinPath(*folder, e->d_name).c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || (folders && S_ISDIR(st.st_mode))) out.push_back({n, st});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// FILE(cSpec): whether a file matches (wildcards allowed).
Value fFile(Params& p) {
  if (!p.isString(1) || !usableName(p.c(1))) return Value::logical(false);
  return Value::logical(!entriesOf(p.c(1), false, false).empty());
}

// DIRECTORY(cSpec [, cAttributes]): {name, size, date, "hh:mm:ss", attributes} per entry;
// "D" in the attributes adds folders, "H" names that start with a dot.
Value fDirectory(Params& p) {
  std::string attrs = p.isString(2) ? base::asciiUpper(p.c(2)) : "";
  std::string spec = p.isString(1) && !p.c(1).empty() ? std::string(p.c(1)) : "*.*";
  std::vector<Value> rows;
  if (usableName(spec)) {
    for (const Entry& e : entriesOf(spec, attrs.find('D') != std::string::npos, attrs.find('H') != std::string::npos)) {
      std::tm tm {};
      localtime_r(&e.st.st_mtime, &tm);
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
      bool folder = S_ISDIR(e.st.st_mode);
      std::string attr = folder ? "D" : "A";
      if (e.name[0] == '.') attr += "H";
      if (!(e.st.st_mode & S_IWUSR)) attr += "R";
      rows.push_back(Value::array({Value::string(e.name), Value::integer(folder ? 0 : e.st.st_size),
                                   Value::date(base::julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)),
                                   Value::string(time), Value::string(attr)}));
    }
  }
  return Value::array(std::move(rows));
}

// FERASE(cFile): 0, or -1 with FERROR().
Value fFErase(Params& p) {
  auto path = existingParam(p, 1);
  struct stat st {};
  if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return failed(p, path ? EACCES : ENOENT, Value::integer(-1));
  bool ok = ::unlink(path->c_str()) == 0;
  setError(p, ok ? 0 : errno);
  return Value::integer(ok ? 0 : -1);
}

// FRENAME(cOld, cNew): 0, or -1 with FERROR(); a new name that exists is refused, as the family's
// rename does (nothing is overwritten).
Value fFRename(Params& p) {
  auto from = existingParam(p, 1);
  if (!from || !p.isString(2) || !usableName(p.c(2))) return failed(p, ENOENT, Value::integer(-1));
  std::string to = base::resolveForCreate(base::toLinuxPath(p.c(2)));
  auto existing = base::findExisting(to);
  // another file by that name (a change of letter case is fine)
  if (existing && *existing != *from) return failed(p, EEXIST, Value::integer(-1));
  // A new link, then the old name goes: a file made under the new name meanwhile is never
  // replaced. Where the folder's file system has no links, a plain rename.
  bool linked = ::link(from->c_str(), to.c_str()) == 0;
  bool ok = linked ? ::unlink(from->c_str()) == 0
                   : (errno == EXDEV || errno == EPERM || errno == EOPNOTSUPP) && ::rename(from->c_str(), to.c_str()) == 0;
  setError(p, ok ? 0 : errno);
  return Value::integer(ok ? 0 : -1);
}

// MAKEDIR(cFolder) / DIRMAKE: 0, or the FERROR() code.
Value fMakeDir(Params& p) {
  int err = ENOENT;
  if (p.isString(1) && usableName(p.c(1)))
    err = ::mkdir(base::resolveForCreate(base::toLinuxPath(p.c(1))).c_str(), 0777) == 0 ? 0 : errno;
  setError(p, err);
  return Value::integer(filesOf(p).lastError);
}

// DIRREMOVE(cFolder): an empty folder; 0, or the FERROR() code.
Value fDirRemove(Params& p) {
  auto path = existingParam(p, 1);
  setError(p, !path ? ENOENT : ::rmdir(path->c_str()) == 0 ? 0 : errno);
  return Value::integer(filesOf(p).lastError);
}

}  // namespace

void registerFileFunctions(Vm& vm) {
  struct Entry {
    const char* name;
    VmNative fn;
  };
  static const Entry entries[] = {
      {"FOPEN", fFOpen},     {"FCREATE", fFCreate},   {"FCLOSE", fFClose},       {"FREAD", fFRead},
      {"FREADSTR", fFReadStr}, {"FWRITE", fFWrite},   {"FSEEK", fFSeek},         {"FERROR", fFError},
      {"FILE", fFile},       {"DIRECTORY", fDirectory}, {"FERASE", fFErase},     {"FRENAME", fFRename},
      {"MAKEDIR", fMakeDir}, {"DIRMAKE", fMakeDir},   {"DIRREMOVE", fDirRemove},
  };
  for (const Entry& e : entries) vm.addVmNative(e.name, e.fn);
}

}  // namespace zorv::vm
