/*
 * Walks one or more folders and reports the folders entered and the files matching the mask
 * through callbacks. Execute splits the list into lines and passes each non-empty one to Search,
 * which reports a folder's files before descending. Paths are held in Windows-1251 and become
 * UTF-8 only to read the disk.
 */
#include "shell/reports/ATFileSearch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace zorv {
namespace fs = std::filesystem;

namespace {

// Regular files and real folders of a folder, names in the system's text, sorted.
void ListFolder(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec), end;
  // An error ends the listing quietly; the names gathered so far are kept.
  for (; !ec && it != end; it.increment(ec)) {
    // Looks at the link itself, not its target: symbolic links enter neither list, so a link to a
    // parent cannot make Search recurse forever.
    fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    std::string name = base::utf8ToCp1251(it->path().filename().string());
    if (status.type() == fs::file_type::regular) files.push_back(name);
    else if (status.type() == fs::file_type::directory) folders.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) { return base::wildcardMatch(name, mask, '*', '?', true); }

void TATFileSearch::Execute() {
  std::string list = Folder;
  if (UsePathEnvironment) {
    const char* path = std::getenv("PATH");
    list = path ? path : "";
    // Both separators become line breaks: "/usr/bin:/bin" is searched as two folders.
    std::replace(list.begin(), list.end(), ':', '\n');
    std::replace(list.begin(), list.end(), ';', '\n');
  }
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find('\n', start);
    std::string line = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) Search(base::withTrailingSeparator(base::toLinuxPath(line)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The folder must end with a separator, as names are appended directly: "/a/" and "b" give
// "/a/b/".
void TATFileSearch::Search(const std::string& folder) {
  std::vector<std::string> files, folders;
  ListFolder(base::cp1251ToUtf8(folder), files, folders);
  if (OnDirChange) OnDirChange(*this, folder);
  for (const auto& name : files)
    if (MatchesMask(name, FileMask) && OnFileFind) OnFileFind(*this, folder + name);
  if (!SubFolder) return;
  for (const auto& name : folders) Search(folder + name + "/");
}

}  // namespace zorv
