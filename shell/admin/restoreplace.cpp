#include "shell/admin/restoreplace.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "shell/admin/registerfolder.h"
#include "shell/admin/fEnterprise.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalHead = "zorv restore moves 1\n";
constexpr std::string_view kJournalEnd = "end";
const char* const kJournal = "journal";
const char* const kFresh = "new";

// One move: the name in the staging folder's "new" folder and the place in the target, both
// relative; a folder's name ends in "/" and is only made.
using Move = std::pair<std::string, std::string>;

std::string JournalPath(const std::string& staging) { return base::joinPath(staging, kJournal); }

// The place in `target` that `name` ("/" separated) names: an existing file or folder is found
// without regard to letter case, so a restored table replaces the one there rather than landing
// beside it under another case.
std::string PlaceIn(const std::string& target, const std::string& name) {
  std::string path = target, relative;
  for (size_t i = 0; i < name.size();) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    const std::string next = base::joinPath(path, name.substr(i, j - i));
    path = base::findExisting(next).value_or(next);
    relative = base::joinPath(relative, base::fileName(path));
    i = j + 1;
  }
  return relative;
}

std::string JournalText(const std::vector<Move>& moves) {
  std::string text(kJournalHead);
  for (const auto& [from, to] : moves) text.append(from).append(1, '\0').append(to).append(1, '\0');
  return text.append(kJournalEnd);
}

// The moves of a journal; nullopt when there is none, an empty list with `damaged` set when it cannot
// be read whole.
std::optional<std::vector<Move>> ReadJournal(const std::string& staging, bool* damaged) {
  *damaged = false;
  struct stat st {};
  if (::lstat(JournalPath(staging).c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  std::vector<Move> moves;
  const auto text = base::readFile(JournalPath(staging));
  if (!text || text->compare(0, kJournalHead.size(), kJournalHead) != 0 || text->size() < kJournalHead.size() + kJournalEnd.size() ||
      text->compare(text->size() - kJournalEnd.size(), std::string::npos, kJournalEnd) != 0) {
    *damaged = true;
    return moves;
  }
  const std::string_view body(text->data() + kJournalHead.size(), text->size() - kJournalHead.size() - kJournalEnd.size());
  std::vector<std::string> parts;
  for (size_t i = 0; i < body.size();) {
    const size_t j = body.find('\0', i);
    if (j == std::string_view::npos) break;
    parts.emplace_back(body.substr(i, j - i));
    i = j + 1;
  }
  if (parts.size() % 2 != 0) {
    *damaged = true;
    return std::vector<Move>{};
  }
  for (size_t i = 0; i < parts.size(); i += 2) moves.emplace_back(parts[i], parts[i + 1]);
  return moves;
}

// Makes the moves not made yet: a name no longer in the staging folder was moved already. 0 or errno.
int MakeMoves(const std::string& staging, const std::vector<Move>& moves) {
  const std::string target = base::parentPath(staging), fresh = base::joinPath(staging, kFresh);
  std::vector<std::string> touched{target};
  for (const auto& [from, to] : moves) {
    const std::string place = base::joinPath(target, to);
    if (!base::isInside(place, target)) return EXDEV;  // a folder link inside the target
    std::error_code ec;
    if (!from.empty() && from.back() == '/') {
      fs::create_directories(place, ec);
      if (ec) return ec.value();
      continue;
    }
    const std::string source = base::joinPath(fresh, from);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    fs::create_directories(base::parentPath(place), ec);
    if (ec) return ec.value();
    if (::rename(source.c_str(), place.c_str()) != 0) return errno;
    touched.push_back(base::parentPath(place));
  }
  for (const std::string& folder : touched) base::syncFolder(folder);
  return 0;
}

// The journal's moves are all made: the staging folder goes.
void Done(const std::string& staging) {
  std::error_code ec;
  fs::remove(JournalPath(staging), ec);
  base::syncFolder(staging);
  fs::remove_all(staging, ec);
  base::syncFolder(base::parentPath(staging));
}

}  // namespace

RestoreStaging::RestoreStaging(const std::string& target)
    : target_(target),
      folder_(base::joinPath(target, base::Guid::create().text() + ".is_tmp")),
      fresh_(base::joinPath(folder_, kFresh)) {
  for (const std::string* f : {&folder_, &fresh_})
    if (error_ == 0 && ::mkdir(f->c_str(), 0700) != 0) error_ = errno;
}

RestoreStaging::~RestoreStaging() {
  if (journaled_) return;  // finished by the next turn at the folder
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

int RestoreStaging::Place() {
  if (error_ != 0) return error_;
  std::vector<Move> moves;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(fresh_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code kind;
    const auto status = it->symlink_status(kind);
    const std::string name = fs::relative(it->path(), fresh_, kind).generic_string();
    if (kind) return kind.value();
    if (fs::is_directory(status)) {
      moves.emplace_back(name + "/", PlaceIn(target_, name));
    } else if (fs::is_regular_file(status)) {
      const std::string to = PlaceIn(target_, name);
      // What would stop a move half way is refused before the first one.
      if (fs::is_directory(base::joinPath(target_, to), kind)) return EISDIR;
      moves.emplace_back(name, to);
    }
  }
  if (ec) return ec.value();
  std::string error;
  if (!base::writeFileAtomic(JournalPath(folder_), JournalText(moves), &error)) return errno ? errno : EIO;
  if (!base::syncFolder(folder_)) return errno ? errno : EIO;
  journaled_ = true;
  if (int rc = MakeMoves(folder_, moves); rc != 0) return rc;
  Done(folder_);
  return 0;
}

bool FinishPlacing(const std::string& staging) {
  bool damaged = false;
  const auto moves = ReadJournal(staging, &damaged);
  if (!moves) return true;
  if (damaged || MakeMoves(staging, *moves) != 0) return false;
  Done(staging);
  return true;
}

std::string FinishCutOffRestore(const std::string& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".is_tmp" && fs::exists(JournalPath(it->path().string())))
      left.push_back(it->path().string());
  if (left.empty()) return {};
  // Only in this desktop's turn: a journal of a restore under way is its own.
  RegistrationTurn turn(base::resolveForCreate(base::joinPath(folder, TfrmEnterprise::kUnfinishedMark)));
  if (turn.outcome() != RegistrationTurn::Outcome::Taken) return {};
  for (const std::string& staging : left)
    if (!FinishPlacing(staging)) return staging;
  RemoveStagingLeftovers(folder);
  return {};
}

}  // namespace zorv
