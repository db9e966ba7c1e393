/*
 * Formats text, keeps a log file, names exception codes and systems, and does small file jobs. Log
 * helpers build a line with strformat and hand it to debug_print(string_view), which stamps it,
 * rotates the file when it would grow too large and appends the entry, all under the log's own
 * mutex. The file functions pass their paths through resolve_path before the system call, and
 * report failure through return values, not exceptions of their own.
 */
#include "xutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "messages.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"

namespace zorv {

// Formats twice: the first vsnprintf only measures, the second writes. A va_list is used up by one
// pass, so the second pass needs the copy in ap2. A negative result (a format error) and a zero
// length both give an empty string.
std::string strformat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s;
  if (n > 0) {
    // One byte more than the text, because vsnprintf also writes a closing NUL; the second resize
    // takes it off again. "abc" measures 3, is written into 4 bytes and returned as 3.
    s.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize(static_cast<std::size_t>(n));
  }
  va_end(ap2);
  return s;
}

// ---- Log -----------------------------------------------------------------------------------------

xlog::xlog(std::string path) : path_(std::move(path)) {}

void xlog::setPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::string xlog::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void xlog::setClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

// Appends one stamped entry. The file is opened and closed for each entry, so a file renamed or
// deleted in between is simply created anew. With no path set the entry is dropped.
bool xlog::debug_print(std::string_view text) {
  if (text.empty()) return false;
  std::lock_guard lock(mutex_);
  if (path_.empty()) return false;
  std::tm t{};
  if (clock_) {
    // Called with the log's mutex held; the mutex is recursive, so a clock that logs on the same
    // thread does not deadlock.
    t = clock_();
  } else {
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &t);
  }
  char stamp[80];
  // The system's date form, as everything else people read from it shows dates.
  std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d ", t.tm_mday, t.tm_mon + 1,
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  std::string entry = stamp;
  entry += text;
  std::string file = base::resolveForCreate(path_);
  bool existed = true;
  struct stat st {};
  // The size is tested with the new entry included: with a limit of 1000, a 990-byte file and a
  // 20-byte entry rotate, while a sum of exactly 1000 stays. An empty file is left in place, so a
  // single entry longer than the limit is still written and does not push out the older files.
  if (maxBytes_ > 0 && ::stat(file.c_str(), &st) == 0 && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) + entry.size() > maxBytes_)
    rotate(file);
  // The first open goes without O_CREAT so that ENOENT tells a new file from an existing one; that
  // is what the return value reports. After a rotation the file is new again, so the answer is
  // false although the entry was written.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    existed = false;
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) return false;
  const char* p = entry.data();
  std::size_t left = entry.size();
  // write may take only part of the entry, so the loop goes on from where it stopped. A signal
  // repeats the call; any other error gives up on the rest, and the return value does not show it.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return existed;
}

void xlog::setRotation(uint64_t maxBytes, int keep) {
  std::lock_guard lock(mutex_);
  maxBytes_ = maxBytes;
  // At least one old file is kept, since rotate moves the current file to ".1" in any case.
  keep_ = std::max(1, keep);
}

// Called with the mutex held. The oldest goes first and the others move up from the highest number
// down, so no rename overwrites a file still to be moved. With keep_ 3: ".3" is deleted, ".2"
// becomes ".3", ".1" becomes ".2", the log becomes ".1". Missing files only make their rename
// fail, which is ignored.
void xlog::rotate(const std::string& file) {
  auto aside = [&](int n) { return file + "." + std::to_string(n); };
  ::unlink(aside(keep_).c_str());
  for (int n = keep_ - 1; n >= 1; --n) ::rename(aside(n).c_str(), aside(n + 1).c_str());
  ::rename(file.c_str(), aside(1).c_str());
}

// Logs at most the first 255 bytes of the numbered text; a number without a text gives false and
// writes nothing.
bool xlog::debug_print(int number) {
  const char* t = msgText(number);
  return t ? debug_print(std::string_view(t).substr(0, 255)) : false;
}

void xlog::print_exception(const char* place, uint32_t code) {
  std::string name = exception_name(code);
  debug_print(place ? strformat("[EXCEPTION] %s : %s\r\n", place, name.c_str())
                    : strformat("[EXCEPTION] %s\r\n", name.c_str()));
}

void xlog::exception_line(const char* name, uint32_t code) {
  debug_print(strformat("EXCEPTION in %s: %08X\r\n", name, code));
}

void xlog::catch_line(const char* name) { debug_print(strformat("catch(...) in %s\r\n", name)); }

void xlog::error_line(const char* cls, const char* func, int err, std::string_view text) {
  // "%s" needs a closing NUL, which a string_view does not promise, hence the copy. A NUL inside
  // the text ends the logged part there.
  std::string t(text);
  debug_print(strformat("[ERROR:%s:%s():%d] %s", cls, func, err, t.c_str()));
}

// Built on first use, which the language makes thread-safe. It starts with an empty path, so
// entries are dropped until setPath is called.
xlog& serverLog() {
  static xlog log;
  return log;
}

// ---- Names ---------------------------------------------------------------------------------------

std::string exception_name(uint32_t code) {
  static const struct {
    uint32_t code;
    const char* name;
  } names[] = {
      {0xC0, "WAIT_IO_COMPLETION : STATUS_USER_APC"},
      {0x102, "WAIT_TIMEOUT : STATUS_TIMEOUT"},
      {0x103, "STILL_ACTIVE : STATUS_PENDING"},
      {0x80000001, "EXCEPTION_GUARD_PAGE"},
      {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {0x80000003, "EXCEPTION_BREAKPOINT"},
      {0x80000004, "EXCEPTION_SINGLE_STEP"},
      {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
      {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
      {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
      {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
      {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
      {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
      {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
      {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
      {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
      {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
      {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
      {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
      {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
      {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
      {0xC000013A, "CONTROL_C_EXIT"},
  };
  for (const auto& n : names)
    if (n.code == code) return n.name;
  return strformat("GetExceptionCode=%u", code);
}

// Only version 4.0 needs `nt` to choose between two names. Versions not listed fall to the last
// line: (6, 1, true) gives "Windows NT Platform".
std::string os_name_for(unsigned major, unsigned minor, bool nt) {
  if (major == 4 && minor == 0) return nt ? "Windows NT 4.0" : "Windows 95";
  if (major == 4 && minor == 10) return "Windows 98";
  if (major == 4 && minor == 90) return "Windows Me";
  if (major == 3 && minor == 51) return "Windows NT 3.51";
  if (major == 5 && minor == 0) return "Windows 2000";
  if (major == 5 && minor == 1) return "Windows XP";
  if (major == 5 && minor == 2) return "Windows Server 2003";
  return nt ? "Windows NT Platform" : "Windows 98 Platform";
}

bool get_os_name(std::string& out) {
  utsname u{};
  if (::uname(&u) != 0) {
    out = "Linux";
    return true;
  }
  out = std::string(u.sysname) + " " + u.release;
  // The limit cuts long kernel releases: "Linux 5.15.0-100-generic" becomes "Linux
  // 5.15.0-100-gen".
  if (out.size() > 20) out.resize(20);
  return true;
}

// ---- Files ---------------------------------------------------------------------------------------

std::string resolve_path(std::string_view path) {
  if (auto found = base::findExisting(path)) return *found;
  return base::toLinuxPath(path);
}

// Compares text only, without touching the disk: "/a/" equals "/a", but a difference in letter
// case counts. The size test keeps a lone "/" from becoming empty.
bool sameFolder(std::string_view a, const std::optional<std::string>& b) {
  auto bare = [](std::string_view p) {
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    return p;
  };
  return b && bare(a) == bare(*b);
}

// Tests by really creating a file, which also catches read-only mounts that permission bits would
// not show. O_EXCL makes sure the probe is a new file, so the unlink cannot remove somebody
// else's.
int file_check_readonly_dir(std::string_view folder) {
  if (folder.empty()) return 0;
  std::string f(folder);
  while (f.size() > 1 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  std::string dir = resolve_path(f);
  if (!base::folderExists(dir)) return 1;
  std::string probe = base::joinPath(dir, base::Guid::create().text() + ".tmp");
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 2;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

bool file_check_exists(std::string_view path, int& error, bool quiet) {
  struct stat st {};
  if (!path.empty() && ::stat(resolve_path(path).c_str(), &st) == 0) {
    error = 0;
    return true;
  }
  // errno is saved before anything is logged, as the log's own system calls may change it. An
  // empty path makes no stat call and reports ENOENT itself.
  error = path.empty() ? ENOENT : errno;
  if (!quiet) {
    std::string p(path);
    if (error == EACCES || error == EPERM)
      serverLog().debug_print(strformat(msgText(166), p.c_str()));
    else
      serverLog().debug_print(strformat(msgText(167), p.c_str(), error));
  }
  return false;
}

// The size is taken once, from the open descriptor. A file that grows meanwhile is returned up to
// that size; one that shrinks ends the loop early and gives nullopt instead of a partial text.
std::optional<std::string> file_read(std::string_view path) {
  if (path.empty()) return std::nullopt;
  int fd = ::open(resolve_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
      ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == data.size()) out = std::move(data);
  }
  ::close(fd);
  return out;
}

bool file_remove(std::string_view path) {
  if (path.empty()) return false;
  return ::unlink(resolve_path(path).c_str()) == 0;
}

// Works in two passes: names are collected first and deleted after closedir, because whether
// readdir still shows entries changed during a scan is not defined.
int files_remove(std::string_view folder, std::string_view ext,
                 const std::function<bool(const std::string&, const struct stat&)>& keep) {
  std::string dir = resolve_path(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::string want = "." + std::string(ext);
  std::vector<std::string> victims;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    // The name must be longer than the extension with its dot, so for "tmp" a file called just
    // ".tmp" stays, while "a.TMP" matches.
    if (name.size() <= want.size() || strcasecmp(name.c_str() + name.size() - want.size(), want.c_str()) != 0)
      continue;
    std::string full = base::joinPath(dir, name);
    struct stat st {};
    // lstat does not follow links, so a symbolic link is not a regular file here and stays. `keep`
    // is asked only about regular files with the right extension.
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(keep && keep(name, st))) victims.push_back(full);
  }
  ::closedir(d);
  int removed = 0;
  for (const auto& v : victims)
    if (::unlink(v.c_str()) == 0) ++removed;
  return removed;
}

}  // namespace zorv
