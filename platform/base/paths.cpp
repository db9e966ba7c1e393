/*
 * Maps Windows-style paths onto a case-sensitive Linux disk, and replaces files so that readers
 * meet either the old content or the new. Path text is brought to single forward slashes, and
 * lookups walk it component by component, trying the exact name before a caseless Windows-1251
 * comparison. The writers share one pattern: a file made aside in the target's folder, flushed,
 * renamed over the target, and the folder synced. Failure messages are built from errno, so
 * cleanup steps save and restore it around their own system calls. Process-wide state is the aside
 * counter, the held-file hook and the cached program folder.
 */
#include "platform/base/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"

namespace zorv::base {
namespace fs = std::filesystem;

namespace {

// The parts are views into `path`, which must outlive them. Empty parts are dropped, so a leading
// or trailing slash adds nothing.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool isValidUtf8NonAscii(std::string_view s) {
  bool high = false;
  for (unsigned char c : s) high |= c >= 0x80;
  // Plain ASCII is the same in UTF-8 and Windows-1251, so it needs no conversion and counts as
  // false.
  if (!high) return false;
  // A name that converts without replacement both ways is taken as UTF-8 text.
  std::string back = cp1251ToUtf8(utf8ToCp1251(s, '\x98'));
  return back == s;
}

// The entry of `folder` that matches `name` without regard to case: the exact name when it exists,
// else the first match in byte order. Names stored on disk in UTF-8 also match their 1251 spelling.
std::optional<std::string> findEntry(const std::string& folder, std::string_view name) {
  std::string exact = folder.empty() ? std::string(name) : joinPath(folder, name);
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as an entry of the
  // folder.
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // The entry is compared both as its raw bytes and in its 1251 spelling, because a folder can
    // hold names in either encoding.
    bool match = equalNoCase1251(entry, name) || equalNoCase1251(diskNameTo1251(entry), name);
    // readdir gives entries in no fixed order; keeping the smallest makes the choice the same on
    // every run when several names differ only in case.
    if (match && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(dir);
  return best;
}

}  // namespace

std::string toLinuxPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    // Repeats are dropped at the start as well, so a path that begins with two backslashes begins
    // with one slash.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string joinPath(std::string_view base, std::string_view rel) {
  std::string r = toLinuxPath(rel);
  if (!r.empty() && r.front() == '/') return r;
  std::string b = toLinuxPath(base);
  if (b.empty()) return r;
  if (r.empty()) return b;
  if (b.back() != '/') b += '/';
  return b + r;
}

std::string fileName(std::string_view path) {
  std::string p = toLinuxPath(path);
  size_t slash = p.rfind('/');
  // A path that ends in a separator has an empty last component, so "a/b/" gives "".
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parentPath(std::string_view path) {
  std::string p = toLinuxPath(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  // The slash of the root is kept: the parent of "/x" is "/" and not an empty, relative path.
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string folderAbove(std::string_view path) {
  // parentPath alone would turn "/a/b/" into "/a/b", so the trailing separators go first.
  std::string p = toLinuxPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p == "/" ? p : parentPath(p);
}

std::string extension(std::string_view path) {
  std::string name = fileName(path);
  size_t dot = name.rfind('.');
  // A dot at the start marks a hidden name and no extension: ".profile" gives "".
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

std::string changeExtension(std::string_view path, std::string_view ext) {
  std::string p = toLinuxPath(path);
  std::string oldExt = extension(p);
  // The old extension is cut by length from the end of the same normalised text, so a dot in a
  // folder name, as in "a.b/c", is left alone.
  return p.substr(0, p.size() - oldExt.size()) + std::string(ext);
}

std::string withTrailingSeparator(std::string_view path) {
  std::string p = toLinuxPath(path);
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

std::optional<std::string> findExisting(std::string_view path) {
  std::string p = toLinuxPath(path);
  if (p.empty()) return std::nullopt;
  // A relative path stays relative: `found` starts empty, and findEntry then looks in the current
  // folder.
  std::string found = p.front() == '/' ? "/" : "";
  for (std::string_view comp : components(p)) {
    // These two name no entry to be matched by case and are passed through; the system resolves
    // them when the path is used.
    if (comp == "." || comp == "..") {
      found = found.empty() ? std::string(comp) : joinPath(found, comp);
      continue;
    }
    // One entry is settled on at each level and not reconsidered. With both "Data" and "data" on
    // disk, a path through "Data" is looked for in that folder alone.
    auto entry = findEntry(found, comp);
    if (!entry) return std::nullopt;
    found = found.empty() ? *entry : joinPath(found, *entry);
  }
  struct stat st;
  // stat follows links, so a link whose target is gone ends as not found although findEntry
  // accepted it.
  if (found.empty() || ::stat(found.c_str(), &st) != 0) return std::nullopt;
  return found;
}

std::string resolveForCreate(std::string_view path) {
  std::string p = toLinuxPath(path);
  std::string name = fileName(p);
  std::string folder;
  if (p.find('/') != std::string::npos) {
    // Missing parents are resolved by recursion up to the nearest folder that exists. With only
    // "docs" on disk, "Docs/New/a.txt" first resolves "Docs/New" to "docs/New" and then adds the
    // file name. The test for parent == p stops the recursion at "/", which is its own parent.
    std::string parent = parentPath(p);
    // Folders still to be made are named as the file is: a path typed in a card or a dialog names
    // them in Windows-1251.
    if (auto existing = findExisting(parent)) folder = *existing;
    else folder = parent == p ? parent : resolveForCreate(parent);
  }
  // The file already there under another case or spelling is the one meant; a new name goes on
  // the disk in UTF-8, as file managers and the file dialogs show names (findEntry reads it back).
  if (auto entry = findEntry(folder, name)) name = *entry;
  else if (!isValidUtf8NonAscii(name)) name = cp1251ToUtf8(name);
  return folder.empty() ? name : joinPath(folder, name);
}

std::string diskNameTo1251(std::string_view name) {
  return isValidUtf8NonAscii(name) ? utf8ToCp1251(name) : std::string(name);
}

bool fileExists(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isInside(std::string_view path, std::string_view folder) {
  std::error_code ec;
  auto normal = [&ec](std::string_view p) {
    fs::path abs = fs::absolute(fs::path(toLinuxPath(p)), ec);
    if (ec) return fs::path();
    // weakly_canonical resolves links in the part that exists and accepts a tail that does not, so
    // a file still to be created can be tested too.
    fs::path canon = fs::weakly_canonical(abs, ec);
    return ec ? fs::path() : canon.lexically_normal();
  };
  fs::path f = normal(folder), p = normal(path);
  // An empty path stands for a failed resolution, and the answer is then false.
  if (f.empty() || p.empty()) return false;
  std::string fs_ = f.string(), ps = p.string();
  while (fs_.size() > 1 && fs_.back() == '/') fs_.pop_back();
  while (ps.size() > 1 && ps.back() == '/') ps.pop_back();
  // The folder counts as inside itself.
  if (ps == fs_) return true;
  if (fs_ == "/") return true;
  // The character after the prefix must be a slash, or "/data2/x" would pass as lying inside
  // "/data".
  return ps.size() > fs_.size() && ps.compare(0, fs_.size(), fs_) == 0 && ps[fs_.size()] == '/';
}

std::string programFolder() {
  // Worked out once, at the first call; later calls copy the stored text.
  static const std::string folder = [] {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return std::string();
    // readlink writes no terminating zero, so its return value is the only mark of the length.
    buf.resize(static_cast<size_t>(n));
    return parentPath(buf);
  }();
  return folder;
}

std::string userFolder(UserFolder which) {
  static const struct {
    const char* variable;
    const char* underHome;
  } kFolders[] = {{"XDG_CONFIG_HOME", ".config"},
                  {"XDG_STATE_HOME", ".local/state"},
                  {"XDG_CACHE_HOME", ".cache"},
                  {"XDG_DATA_HOME", ".local/share"}};
  // The rows of kFolders must stay in the order of the UserFolder enumerators, which index them.
  const auto& f = kFolders[static_cast<int>(which)];
  if (const char* x = std::getenv(f.variable); x && x[0] == '/') return joinPath(x, "zorv5");
  if (const char* h = std::getenv("HOME"); h && *h) return joinPath(joinPath(h, f.underHome), "zorv5");
  return std::string();
}

std::string installationFolder() {
  if (const char* home = std::getenv("ZORV_HOME"); home && *home) {
    std::string h = toLinuxPath(home);
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
  }
  std::string prog = programFolder();
  // A program in "/opt/zorv/bin" gives "/opt/zorv".
  return prog.empty() ? std::string() : parentPath(prog);
}

std::optional<std::string> readFile(std::string_view path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came; a device could be endless.
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // The type is checked on the open descriptor and not on the path, so the file checked is the one
  // that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, so that the caller finds this reason and not one left by another call.
    errno = EINVAL;
    return std::nullopt;
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

namespace {
// A name beside `target` for a file written whole before it is renamed over `target`: unique in
// this process and among processes.
std::string asideName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls: in process 812 the first
  // aside of "a.txt" is "a.txt.~812-0". asideWriter parses this form, so the two must change
  // together.
  const std::string mark = ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // The name aside must itself be one the folder takes: a long name is cut to leave room for the
  // mark, at a whole UTF-8 character.
  const size_t slash = target.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t end = target.size();
  // NAME_MAX limits a single component, so the folder part is not counted. With its usual 255, a
  // mark of 7 bytes leaves 248 for the name.
  if (end - start + mark.size() > NAME_MAX) {
    end = start + (NAME_MAX - mark.size());
    while (end > start && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
  }
  return target.substr(0, end) + mark;
}
}  // namespace

uint32_t asideWriter(std::string_view name) {
  // The last mark is the one that counts, as the target's own name may contain ".~" too.
  const size_t mark = name.rfind(".~");
  if (mark == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(mark + 2);
  // "<pid>-<n>", both plain decimal numbers (from_chars takes no sign and no blank)
  auto number = [](std::string_view digits, uint32_t& value) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size();
  };
  const size_t dash = rest.find('-');
  uint32_t pid = 0, counter = 0;
  // Process ids are positive and fit a signed 32-bit integer, so a number outside that range was
  // not written by asideName.
  if (dash == std::string_view::npos || !number(rest.substr(0, dash), pid) || !number(rest.substr(dash + 1), counter) ||
      pid == 0 || pid > INT32_MAX)
    return 0;
  return pid;
}

bool writeFileAtomic(std::string_view path, std::string_view content, std::string* error) {
  std::string target(path);
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + target + ": " + systemErrorText(errno);
    return false;
  };
  std::string parent = parentPath(target);
  if (!parent.empty()) {
    std::error_code ec;
    // The result is not checked here: if the folder is still missing, the open below fails and
    // reports it.
    fs::create_directories(parent, ec);
  }
  // The aside file shares the target's folder because rename cannot move a file between file
  // systems.
  std::string temp = asideName(target);
  // O_EXCL makes the open fail if the name is already taken, so no existing file is truncated or
  // shared.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create a temporary file for");
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep the file's mode
  size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`.
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close and unlink may change errno, which fail() turns into the message.
      int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      return fail("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename; otherwise a crash could leave the target's name on
  // content that never reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot write");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot replace");
  }
  // The new content is already in place by now; a failure here means only that the rename is not
  // confirmed as durable.
  if (!syncFolder(parent.empty() ? std::string(".") : parent)) return fail("cannot sync the folder of");
  return true;
}

bool copyFileAtomic(std::string_view from, std::string_view to, std::string* error) {
  std::string source(from), target(to);
  auto fail = [&](const std::string& what, const std::string& file) {
    if (error) *error = what + " " + file + ": " + systemErrorText(errno);
    return false;
  };
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("cannot read", source);
  struct stat st {};
  ::fstat(in, &st);
  // Used only for the final sync: unlike writeFileAtomic, this function creates no folders, so a
  // missing one makes the open of the aside file fail.
  std::string parent = parentPath(target);
  std::string temp = asideName(target);
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    int saved = errno;
    ::close(in);
    errno = saved;
    return fail("cannot create a temporary file for", target);
  }
  ::fchmod(out, st.st_mode & 07777);
  // For failures while both descriptors are open. Once `in` is closed, the later steps do their
  // own cleanup.
  auto abandon = [&](const std::string& what, const std::string& file) {
    int saved = errno;
    ::close(in);
    ::close(out);
    ::unlink(temp.c_str());
    errno = saved;
    return fail(what, file);
  };
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("cannot read", source);
    if (n == 0) break;
    size_t done = 0;
    while (done < size_t(n)) {
      ssize_t w = ::write(out, buffer.data() + done, size_t(n) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return abandon("cannot write", target);
      done += size_t(w);
    }
  }
  ::close(in);
  if (::fsync(out) != 0 || ::close(out) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot write", target);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot replace", target);
  }
  if (!syncFolder(parent.empty() ? std::string(".") : parent)) return fail("cannot sync the folder of", target);
  return true;
}

bool writeFileAside(std::string_view path, const std::function<bool(const std::string& aside, std::string* error)>& write,
                    std::string* error) {
  const std::string target(path);
  const std::string temp = asideName(target);
  std::string why;
  // When the writer fails, its own text in `why` is passed on unchanged.
  bool ok = write(temp, &why);
  if (ok) {
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) ::chmod(temp.c_str(), old.st_mode & 07777);  // keep the file's mode
    // The writer had only a name to work with, so the file is opened again here to flush it. A
    // read-only descriptor is enough for fsync.
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    // Taken before the close can change errno; a failed rename then puts its own code in its
    // place.
    int saved = errno;
    if (fd >= 0) ::close(fd);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, saved = errno;
    if (!ok) why = "cannot write " + target + ": " + systemErrorText(saved);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error) *error = why;
    return false;
  }
  const std::string parent = parentPath(target);
  // The result is not used: once the rename is done, the call counts as successful.
  syncFolder(parent.empty() ? std::string(".") : parent);
  return true;
}

bool syncFolder(std::string_view folder) {
  std::string f(folder);
  int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  int saved = errno;
  ::close(fd);
  // Callers build their message from errno, so the code from fsync is put back after the close.
  errno = saved;
  return rc == 0;
}

namespace {
// Atomic, so the hook may be set on one thread while another calls it. Setting it again replaces
// the earlier one, and nullptr removes it.
std::atomic<HeldFileRelease> gHeldFileRelease{nullptr};
}  // namespace

void setHeldFileRelease(HeldFileRelease release) { gHeldFileRelease.store(release); }

bool releaseHeldFile(const std::string& path) {
  // Read once, so the pointer tested is the pointer called even if the hook changes in between.
  HeldFileRelease release = gHeldFileRelease.load();
  if (!release) return false;
  release(path);
  return true;
}

FileLock::FileLock(std::string_view path, bool create) {
  std::string p(path);
  std::string parent = parentPath(p);
  if (create && !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
  }
  // Each pass locks whatever file the path names at that moment. The limit stops an endless chase
  // after a file that keeps being replaced; after 100 passes the object stays unlocked.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat held, now;
    // The lock belongs to the opened file and not to its name. If a rename put another file there
    // during the wait, device and inode differ, and holding the old file would keep nobody out of
    // the new one.
    if (rc == 0 && ::fstat(fd, &held) == 0 && ::stat(p.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev) {
      fd_ = fd;
      return;
    }
    ::close(fd);  // replaced while we waited: lock the new file
    if (rc != 0) return;
  }
}

FileLock::~FileLock() {
  // Closing the descriptor releases the flock, so no separate unlock is needed.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zorv::base
