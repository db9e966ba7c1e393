/*
 * Puts finished temporary files in place of a table's files so that a swap cut short can be
 * completed later. The SwapJournal constructor publishes the list of renames under a lock, apply()
 * carries them out in order and finish() removes the list. recoverSwap waits on the same lock
 * byte, then replays a list left behind. Temporary files must be complete and flushed before the
 * constructor runs, because a published journal will be carried out.
 */
#include "swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbf.h"
#include "fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace zorv::dbf {

void (*swapStepHook)(int step) = nullptr;

namespace {

// The slash is kept so that "/t.dbf" gives "/" and not an empty path; a bare "t.dbf" gives ".".
std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void syncFolderOf(const std::string& path) {
  if (!base::syncFolder(folderOf(path))) throw Error::system(path, "cannot sync its folder", errno);
}

void renameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw Error::system(to, "cannot replace", errno);
}

// Pairs are lines "temporary<TAB>target"; a journal is written whole or not at all.
std::vector<std::pair<std::string, std::string>> parse(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without its newline is dropped, not taken as a pair.
    if (end == std::string::npos) break;
    std::string line = text.substr(at, end - at);
    size_t tab = line.find('\t');
    if (tab != std::string::npos) pairs.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    at = end + 1;
  }
  return pairs;
}

}  // namespace

std::string swapJournalPath(const std::string& tablePath) { return tablePath + ".~swap"; }
std::string swapTempPath(const std::string& target) { return target + ".~new"; }

SwapJournal::SwapJournal(const std::string& tablePath, std::vector<std::pair<std::string, std::string>> pairs)
    : path_(swapJournalPath(tablePath)), pairs_(std::move(pairs)) {
  std::string text;
  for (auto& [from, to] : pairs_) text += from + "\t" + to + "\n";
  // Written aside and renamed into place while locked: an open that finds the journal waits for
  // this swap to end instead of carrying it out beside us.
  std::string temp = path_ + ".~new";
  fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw Error::system(temp, "cannot create", errno);
  try {
    if (!ofdLock(fd_, 0, 1, true)) throw Error(ErrorKind::LockRefused, temp, "cannot lock");
    writeExact(fd_, temp, 0, text.data(), text.size());
    // Flushed before the rename, so the final name cannot appear on disk ahead of the text.
    if (::fdatasync(fd_) != 0) throw Error::system(temp, "cannot write to the disk", errno);
    renameOver(temp, path_);
    syncFolderOf(path_);
  } catch (...) {
    ::close(fd_);
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    fd_ = -1;
    ::unlink(temp.c_str());
    throw;
  }
}

// Closing lets go of the lock but leaves the journal on disk; without finish() the next open
// replays it.
SwapJournal::~SwapJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void SwapJournal::apply() {
  int step = 0;
  for (auto& [from, to] : pairs_) {
    renameOver(from, to);
    swapStep(100 + step++);
  }
  // The renames must be durable before finish() removes the only record of them.
  syncFolderOf(path_);
}

void SwapJournal::finish() {
  if (::unlink(path_.c_str()) != 0) throw Error::system(path_, "cannot remove", errno);
  syncFolderOf(path_);
}

void recoverSwap(const std::string& tablePath) {
  std::string path = swapJournalPath(tablePath);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  try {
    if (!ofdLockWait(fd, 0, 1, true, 60000)) throw Error(ErrorKind::LockRefused, path, "a swap of the table's files does not end");
    struct stat st {};
    // The swap that wrote it finished while we waited.
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);
      return;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    readExact(fd, path, 0, text.data(), text.size());
    // With memo and table pairs, a stop after the first rename leaves only the table's temporary
    // file: the memo pair is skipped and the table renamed. Replaying twice therefore does no
    // harm.
    for (auto& [from, to] : parse(text)) {
      if (::access(from.c_str(), F_OK) == 0) renameOver(from, to);  // done already when missing
    }
    syncFolderOf(path);
    if (::unlink(path.c_str()) != 0) throw Error::system(path, "cannot remove", errno);
    syncFolderOf(path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace zorv::dbf
