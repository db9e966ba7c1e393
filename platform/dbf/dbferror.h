// Failures of the engine: what kind of failure, the file it concerns, and the text a user reads.
// Callers decide by the kind, never by the text: the text is for people and may change.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorv::dbf {

enum class ErrorKind {
  Other,              // a bad argument or a request the engine refuses; its text is the engine's own
  InUse,              // an exclusive open or a create refused: others have the table open
  OpenedExclusively,  // a shared open refused: another user holds the table exclusively
  NotFound,           // the file (or its folder) is not there
  Damaged,            // a table or memo file that lies about itself
  IndexDamaged,       // an index file that lies about itself
  LockRefused,        // a lock the engine needs stays held by another user
  DiskFull,           // no room left (disk, quota or file size limit)
  PermissionDenied,   // no rights to the file, or a read-only file system
  ReadOnly,           // a change through a read-only open
  NeedsExclusive,     // pack, zap or a change of tags on a shared open
  Encrypted,          // a table marked encrypted (no encryption here)
  SystemError,        // any other failure of a system call, with its number
};

// The text a user reads (Windows-1251): for every kind but Other a Russian sentence followed by
// the file's path; for Other the path, then the engine's own words. `systemError` is the errno
// of SystemError.
std::string errorText(ErrorKind kind, std::string_view file, std::string_view detail = {}, int systemError = 0);

// The kind of a failed system call by its errno.
ErrorKind kindOfSystemError(int error);

// Someone else holds the table: open (refusing an exclusive open) or exclusively (refusing any).
inline bool heldByAnotherUser(ErrorKind kind) { return kind == ErrorKind::InUse || kind == ErrorKind::OpenedExclusively; }

// Failure on a named file; what() is errorText.
class Error : public std::runtime_error {
public:
  // A failure in the engine's own words (ErrorKind::Other).
  Error(std::string file, const std::string& detail) : Error(ErrorKind::Other, std::move(file), detail) {}
  Error(ErrorKind kind, std::string file, std::string detail = {}, int systemError = 0);
  // A failed system call: the kind comes from `error` (an errno), the detail reads "<action>: <system's text>".
  static Error system(std::string file, std::string_view action, int error);

  const std::string& file() const { return file_; }
  ErrorKind kind() const { return kind_; }
  // The engine's own words about what went wrong (English, for logs and tests).
  const std::string& detail() const { return detail_; }
  int systemError() const { return systemError_; }
  // The user's text without the file, for a message that names the file itself.
  std::string reason() const { return errorText(kind_, {}, detail_, systemError_); }
  bool heldByAnotherUser() const { return dbf::heldByAnotherUser(kind_); }

private:
  std::string file_;
  ErrorKind kind_;
  std::string detail_;
  int systemError_;
};

}  // namespace zorv::dbf
