// Server utilities: formatting, the server log, exception names, operating-system name and the
// file services the rest of the server stands on.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <string_view>

namespace zorv {

std::string strformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The server log: each entry is "dd.mm.yyyy hh:mm:ss " and the text as given (texts carry their
// own line ends). Entries of different threads never interleave.
class xlog {
public:
  explicit xlog(std::string path = {});
  void setPath(std::string path);
  std::string path() const;

  // True when the log file already existed; false for an empty text, when this write created the
  // file, or when it could not be opened.
  bool debug_print(std::string_view text);
  bool debug_print(int number);  // the string table's text of that number, when it has one

  void print_exception(const char* place, uint32_t code);       // "[EXCEPTION] %s : %s\r\n"
  void exception_line(const char* name, uint32_t code);         // "EXCEPTION in %s: %08X\r\n"
  void catch_line(const char* name);                            // "catch(...) in %s\r\n"
  void error_line(const char* cls, const char* func, int err, std::string_view text);

  // Local time of the entries; tests inject a fixed one.
  using Clock = std::function<std::tm()>;
  void setClock(Clock clock);

  // An entry that would take the file past `maxBytes` first moves it aside: "<log>.1" (the older
  // ones to ".2" ... up to `keep`, the oldest dropped). 0 bytes: the file grows without limit.
  void setRotation(uint64_t maxBytes, int keep);

  // The lock the log takes around every entry; re-entered by a thread that already holds it.
  std::recursive_mutex& mutex() { return mutex_; }

private:
  void rotate(const std::string& file);

  mutable std::recursive_mutex mutex_;
  std::string path_;
  Clock clock_;
  uint64_t maxBytes_ = 0;
  int keep_ = 3;
};

// The one log of the server process.
xlog& serverLog();

// Runs `f`; an exception is logged with `name` ("catch(...) in %s", or message 156 for a failed
// allocation) and `failure` is returned.
template <class R, class F>
R guarded(const char* name, R failure, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    serverLog().debug_print(156);
  } catch (...) {
    serverLog().catch_line(name);
  }
  return failure;
}

// The name of a structured-exception code ("GetExceptionCode=%u" for codes not in the table).
std::string exception_name(uint32_t code);

// The Windows version name of (major, minor, NT family); and the name of the running system
// (at most 20 characters), true for the NT-like family this platform counts as.
std::string os_name_for(unsigned major, unsigned minor, bool nt);
bool get_os_name(std::string& out);

// Files. Paths are in the system's form (backslashes, any letter case) or Linux form; an existing
// file is found without regard to letter case.
std::string resolve_path(std::string_view path);
// Two folders the same place (a closing separator or not); false when `b` is none.
bool sameFolder(std::string_view a, const std::optional<std::string>& b);
// 0 when a probe file can be created and removed in the folder (or the path is empty), 1 when the
// folder is missing, 2 when it is not writable, 10 when no GUID could be made.
int file_check_readonly_dir(std::string_view folder);
// True when the path exists; otherwise `error` is errno and messages 166/167 go to the log unless
// `quiet`.
bool file_check_exists(std::string_view path, int& error, bool quiet = false);
// The whole file; nullopt for a missing, empty or short-read file.
std::optional<std::string> file_read(std::string_view path);
bool file_remove(std::string_view path);
// Removes every regular file of `folder` whose extension is `ext` (without the dot, any case)
// and that `keep` (given the file name and its status) does not keep; answers the number removed.
int files_remove(std::string_view folder, std::string_view ext,
                 const std::function<bool(const std::string& name, const struct stat& st)>& keep = {});

}  // namespace zorv
