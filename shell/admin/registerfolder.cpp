#include "shell/admin/registerfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/restoreplace.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv {

namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat held {}, now {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
         held.st_dev == now.st_dev;
}

// The text of a mark that only holds a turn's lock. A kept mark is empty, as marks always were.
constexpr std::string_view kLockOnly = "lock only\n";

bool WriteLockOnly(int fd) {
  return ::pwrite(fd, kLockOnly.data(), kLockOnly.size(), 0) == ssize_t(kLockOnly.size());
}

bool SaysLockOnly(int fd) {
  char text[16];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  return n == ssize_t(kLockOnly.size()) && std::string_view(text, size_t(n)) == kLockOnly;
}

int LockNow(int fd) {
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return rc;
}

// A new mark that says it only holds the lock and is locked before anybody can open it: made
// unnamed, written and locked, then linked in under its name. -1 with errno EEXIST when a mark is
// there already; another errno when the file system cannot do it (or has no room for the text).
int MakeLockOnlyMark(const std::string& path) {
  const int fd = ::open(base::parentPath(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (!WriteLockOnly(fd) || LockNow(fd) != 0 ||
      ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

RegistrationTurn::RegistrationTurn(std::string markPath) : path_(std::move(markPath)) {
  // A holder that completes removes the mark while it still holds it: a mark found gone, or made
  // anew, after the lock was had is looked at again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool made = true;
    int fd = MakeLockOnlyMark(path_);
    // Where the mark cannot be made whole before its name shows, it is made empty and says it only
    // holds the lock once locked.
    if (fd < 0 && errno != EEXIST) fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) return;
    if (LockNow(fd) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      if (error == EWOULDBLOCK) outcome_ = Outcome::Busy;
      return;
    }
    if (!SameFile(fd, path_)) {
      ::close(fd);
      continue;
    }
    if (made) {
      // Without room for the text the mark stays empty, and a desktop killed now leaves it unfinished.
      if (!SaysLockOnly(fd)) WriteLockOnly(fd);
    } else if (SaysLockOnly(fd)) {
      made = true;  // a turn killed before it kept the mark: nothing was left unfinished, and it is ours to remove
    }
    fd_ = fd;
    made_ = made;
    marked_ = !made;
    outcome_ = Outcome::Taken;
    return;
  }
}

RegistrationTurn::~RegistrationTurn() {
  if (fd_ < 0) return;
  if (made_ && !kept_) UnlinkOurs();
  ::close(fd_);
}

bool RegistrationTurn::Keep() {
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, 0) != 0 || ::fsync(fd_) != 0 || !base::syncFolder(base::parentPath(path_))) return false;
  kept_ = marked_ = true;
  return true;
}

bool RegistrationTurn::Drop() {
  if (fd_ < 0) return false;
  if (!UnlinkOurs()) return false;
  kept_ = marked_ = false;
  made_ = false;
  base::syncFolder(base::parentPath(path_));
  return true;
}

bool RegistrationTurn::Holds(const std::string& markPath) const { return fd_ >= 0 && SameFile(fd_, markPath); }

bool RegistrationTurn::UnlinkOurs() {
  if (!SameFile(fd_, path_)) return true;  // gone already
  return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

bool MarkedUnfinished(const std::string& markPath) {
  const int fd = ::open(markPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;  // a mark that cannot be read is taken at its word
  const bool lockOnly = SaysLockOnly(fd);
  ::close(fd);
  return !lockOnly;
}

std::string RemoveStagingLeftovers(const std::string& folder) {
  namespace fs = std::filesystem;
  static const std::string suffix = ".is_tmp";
  std::error_code ec;
  bool removed = false;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != 38 + suffix.size() || name.compare(38, std::string::npos, suffix) != 0 ||
        !base::isGuidText(name.substr(0, 38)))
      continue;
    std::error_code kind;
    if (!fs::is_directory(it->symlink_status(kind)) || kind) continue;  // a staging folder is a folder, no link
    // A restore killed while it put its files in place is finished, not thrown away half done.
    if (!FinishPlacing(it->path().string())) return it->path().string();
    std::error_code gone;
    fs::remove_all(it->path(), gone);
    if (gone) return it->path().string();
    removed = true;
  }
  if (removed) base::syncFolder(folder);
  return {};
}

void RefuseBusyFolder(const TurnRefusal& texts) {
  throw Z5ShowWarning(texts.refused + "``" + texts.busy + W("``Повторите попытку позже."));
}

std::shared_ptr<RegistrationTurn> TakeFolderTurn(const std::string& markPath, const TurnRefusal& texts,
                                                 const std::shared_ptr<RegistrationTurn>& lent) {
  std::shared_ptr<RegistrationTurn> turn = lent && lent->Holds(markPath) ? lent : nullptr;
  if (!turn) {
    turn = std::make_shared<RegistrationTurn>(markPath);
    if (turn->outcome() == RegistrationTurn::Outcome::Busy) RefuseBusyFolder(texts);
    if (turn->outcome() != RegistrationTurn::Outcome::Taken)
      throw Z5ShowWarning(texts.refused + W("``Не удалось заблокировать файл ") +
                          Quoted(base::diskNameTo1251(markPath)) + ".");
  }
  // Only while the turn is ours: another desktop's unpacking would be under way in its own.
  if (const std::string left = RemoveStagingLeftovers(base::parentPath(markPath)); !left.empty())
    throw Z5ShowWarning(texts.refused + W("``Не удалось удалить папку ") + Quoted(base::diskNameTo1251(left)) +
                        W(", оставшуюся от прерванной распаковки базы.``Удалите её и повторите попытку."));
  return turn;
}

}  // namespace zorv
