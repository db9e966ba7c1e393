// Zip archives as the system's archiver calls use them: one archive (optionally split into numbered
// volumes) with a comment, AES-256 entries when a password is given, files relative to a base
// folder. Extraction checks every entry name before anything is written and writes into the target
// folder only after the whole selection was read back correctly, all or nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zorv::archive {

// The archiver's result codes (the callers show them through DecodeError).
enum Result : int {
  Ok = 0,
  NoMemory = 1,
  NoFiles = 2,
  NoDiskSpace = 4,
  WriteFailed = 5,
  ReadFailed = 6,
  AccessDenied = 7,
  BadArguments = 8,
  BadArchive = 9,
  ExtractFailed = 10,
  Stopped = 255,
  NotAvailable = 2612,
};

// Called with the bytes processed so far and the total; answers -1 to stop, 0 to go on.
using Progress = std::function<int(int64_t processed, int64_t total)>;

struct AddRequest {
  std::string archive;     // file to create (replaced when it exists)
  std::string password;    // empty: no encryption
  std::string comment;     // Windows-1251
  std::string baseFolder;  // entry names are relative to it
  // "*.*", a mask, or paths relative to the base folder (backslashes allowed), each ended by CR.
  std::string files;
  int64_t volumeSize = -1;  // bytes per volume; -1 (or anything below 1) for one file
  Progress progress;
};

struct ExtractRequest {
  std::string archive;
  std::string password;
  std::string names;    // one name, "*.*" or "" (every file)
  std::string exclude;  // "" or names separated by CR
  std::string target;   // existing folder
  Progress progress;
};

int add(const AddRequest& request);
int extract(const ExtractRequest& request);
// Moves every file under the folder `from` into the folder `to`, replacing files of the same name
// (found without regard to letter case): all or nothing, a failure puts back what was there.
int placeFolder(const std::string& from, const std::string& to);
// The archive comment (Windows-1251) and whether any entry is encrypted.
int readComment(const std::string& archive, std::string* comment, bool* encrypted);

// The names of the continuation volumes of `archive`: "x.ace" -> "x.c00", "x.c01", ...
std::string volumeName(const std::string& archive, int index);

// Whether an entry name may be written under a target folder: relative, no drive letter, no ".."
// component (with either separator), not empty. The name with "/" separators, or "" when refused.
std::string safeEntryName(const std::string& name);

}  // namespace zorv::archive
