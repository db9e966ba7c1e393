// Paths as the system builds them (backslashes, any letter case) turned into Linux paths,
// and existing files found without regard to letter case of each component.
// Nothing here changes the process's current folder.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorv::base {

// Backslashes to slashes, repeated separators folded ("C:" drive prefixes are not interpreted).
std::string toLinuxPath(std::string_view path);
// Joins with one separator; an absolute `rel` is returned as it is.
std::string joinPath(std::string_view base, std::string_view rel);
std::string fileName(std::string_view path);       // last component
std::string parentPath(std::string_view path);     // without the last component
// The folder that holds the folder `path`, whether or not `path` ends in a separator ("/a/b/" and
// "/a/b" both give "/a"): "/" above a folder at the root, "" above a single relative name.
std::string folderAbove(std::string_view path);
std::string extension(std::string_view path);      // with the dot, "" when none
std::string changeExtension(std::string_view path, std::string_view ext);  // ext with the dot
std::string withTrailingSeparator(std::string_view path);

// The existing file or folder that `path` names when letter case is ignored in every component
// (the exact match is preferred); nullopt when there is none.
std::optional<std::string> findExisting(std::string_view path);
// For a file to be created: the existing folder (found without regard to case) joined with the name,
// which is the existing file's when one matches it, else the name in UTF-8.
std::string resolveForCreate(std::string_view path);
// A name or path as the disk gives it, in the system's text: UTF-8 (as resolveForCreate writes new
// names) becomes 1251, anything else stays as it is.
std::string diskNameTo1251(std::string_view name);

bool fileExists(std::string_view path);     // exact path, regular file
bool folderExists(std::string_view path);   // exact path, directory

// True when `path`, made absolute and normalised (".." resolved, symbolic links followed where they
// exist), lies inside `folder`.
bool isInside(std::string_view path, std::string_view folder);

// The whole content of a regular file; nullopt when it cannot be read or is no regular file.
std::optional<std::string> readFile(std::string_view path);
// Writes a file aside and renames it over `path` (creating missing folders), so readers never see
// half a file. On failure `error` says which file and why.
bool writeFileAtomic(std::string_view path, std::string_view content, std::string* error = nullptr);
// The id of the process that wrote a file under `name` (a path or an entry of a folder) as one aside
// (writeFileAtomic, copyFileAtomic, writeFileAside); 0 for any other name. A writer killed part way
// leaves such a file behind, and this tells whether its writer is gone.
uint32_t asideWriter(std::string_view name);
// Makes the folder's entries (a rename into it) durable; false with errno set when it fails.
bool syncFolder(std::string_view folder);
// Copies a file as writeFileAtomic writes one: aside in the target's folder, flushed, renamed over
// `to`, the folder synced. The copy keeps the source's mode. On failure `error` says which file and
// why, and `to` is as it was.
bool copyFileAtomic(std::string_view from, std::string_view to, std::string* error = nullptr);
// For writers that need a file name of their own (a library writing the file): `write` makes the file
// under a name aside in `path`'s folder, which is renamed over `path` only when `write` returns true.
// Otherwise, or when the rename fails, the aside file is removed and `path` is as it was; `error`
// holds the writer's text or says why the rename failed.
bool writeFileAside(std::string_view path, const std::function<bool(const std::string& aside, std::string* error)>& write,
                    std::string* error = nullptr);

// An exclusive advisory lock on a file for a read-modify-write across processes, held while the
// object lives. The file is created when missing if `create` (else a missing file is not locked);
// a file replaced by writeFileAtomic while we waited is locked afresh. Without write access to the
// file nothing is locked (the write fails anyway).
class FileLock {
public:
  explicit FileLock(std::string_view path, bool create = true);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// The process's one hook for a file that this process's own idle handles may hold: called when an
// exclusive open of `path` is refused, before one more try, so a cache of idle handles (the SQL
// engine's) closes those of that file. Kept here, in the one shared library every copy of the table
// engine links, so that a copy linked into another library (the script VM's) calls it as well.
using HeldFileRelease = void (*)(const std::string& path);
void setHeldFileRelease(HeldFileRelease release);
// Calls the hook; false when none is set.
bool releaseHeldFile(const std::string& path);

// The user's own folders of the system: settings, logs, copied libraries, working tables.
// $XDG_CONFIG_HOME/zorv5, $XDG_STATE_HOME/zorv5, $XDG_CACHE_HOME/zorv5, $XDG_DATA_HOME/zorv5 (a variable
// that is unset or not absolute gives ~/.config, ~/.local/state, ~/.cache, ~/.local/share); no trailing
// slash; "" when neither the variable nor HOME is set. Nothing is created.
enum class UserFolder { Config, State, Cache, Data };
std::string userFolder(UserFolder which);

// Folder of the running program (the folder that holds libraries and modules), with no trailing slash.
std::string programFolder();
// The installation folder: $ZORV_HOME, else the folder above the program's bin/.
std::string installationFolder();

}  // namespace zorv::base
