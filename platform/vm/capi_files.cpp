// Files for native libraries and the shell: copying by mask, the user's script libraries, whole
// files read into memory, and writes to a handle.
#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/paths.h"
#include "platform/vm/capi.h"
#include "platform/vm/compilefile.h"
#include "platform/vm/code.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

// Gives C callers file work that ends in plain counts, pointers and codes. File and folder names
// from callers go through toLinuxPath and findExisting before the disk is touched. LoadFile hands
// its block over to the caller, who returns it through xAppFree. LoadUserLibs loads modules into
// the shared Vm, while vmCompileFile only compiles and drops the result. fsWrite passes its work
// to fsWriteLarge, which leaves the outcome in a per-thread code for fsError to read.
const char zorv::vm::capi::kFilesPart = 0;

extern "C" {

ZORVVM_API int CopyFiles(const char* sourceFolder, const char* targetFolder, const char* mask) {
  // The mask is matched against bare entry names, so one with a path separator is refused
  // outright.
  if (!sourceFolder || !targetFolder || !mask || std::strchr(mask, '/') || std::strchr(mask, '\\')) return 0;
  std::string src = base::toLinuxPath(sourceFolder), dst = base::toLinuxPath(targetFolder);
  auto srcDir = base::findExisting(src);
  auto dstDir = base::findExisting(dst);
  // Both folders must already exist: the target is not created, and the result is then 0, the same
  // as when nothing matches.
  if (!srcDir || !dstDir) return 0;
  DIR* d = opendir(srcDir->c_str());
  if (!d) return 0;
  int copied = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || fnmatch(mask, n.c_str(), FNM_CASEFOLD) != 0) continue;
    std::string from = base::joinPath(*srcDir, n);
    if (!base::fileExists(from)) continue;
    auto content = base::readFile(from);
    // Counts a file only when it was both read and written; a failure skips that file and the loop
    // goes on.
    if (content && base::writeFileAtomic(base::joinPath(*dstDir, n), *content)) ++copied;
  }
  closedir(d);
  return copied;
}

// Compiles the script libraries the shell copied into the user's cache ("userlibs"); their public
// functions are then found by every session. The installation's folders stay read-only.
ZORVVM_API int LoadUserLibs(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return 0;
  std::string cache = base::userFolder(base::UserFolder::Cache);
  if (cache.empty()) return 0;
  auto dir = base::findExisting(base::joinPath(cache, "userlibs"));
  if (!dir) return 0;
  auto path = Vm::instance().scriptPath();
  // The folder joins the search path once, however often the shell calls this.
  if (std::find(path.begin(), path.end(), *dir) == path.end()) {
    path.push_back(*dir);
    Vm::instance().setScriptPath(path);
  }
  DIR* d = opendir(dir->c_str());
  if (!d) return 0;
  int loaded = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (fnmatch("*.bdll", n.c_str(), FNM_CASEFOLD) != 0 && fnmatch("*.prg", n.c_str(), FNM_CASEFOLD) != 0) continue;
    // Each module is loaded under its own guard, so one that fails is left out of the count and
    // the rest still load.
    if (guarded(s, [&] { Vm::instance().loadModule(base::joinPath(*dir, n)); })) ++loaded;
  }
  closedir(d);
  return loaded;
}

// The whole file in one block of the process heap (free with xAppFree), NUL-terminated.
ZORVVM_API char* LoadFile(const char* name) {
  if (!name) return nullptr;
  auto path = base::findExisting(base::toLinuxPath(name));
  if (!path) return nullptr;
  auto text = base::readFile(*path);
  if (!text) return nullptr;
  // The extra byte holds the terminator, so an empty file gives a valid one-byte block and null
  // means failure.
  char* p = static_cast<char*>(std::malloc(text->size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, text->data(), text->size());
  p[text->size()] = 0;
  return p;
}

ZORVVM_API void xAppFree(void* p) { std::free(p); }

ZORVVM_API int vmCompileFile(const char* fileName, void (*log)(void* context, const char* message), void* context) {
  auto say = [&](const std::string& message) {
    if (log) log(context, message.c_str());
  };
  auto path = fileName ? base::findExisting(base::toLinuxPath(fileName)) : std::nullopt;
  auto text = path ? base::readFile(*path) : std::nullopt;
  if (!text) {
    say("Cannot read module: " + std::string(fileName ? fileName : ""));
    return -1;
  }
  // Without a slash, npos + 1 wraps to 0 and the whole path is taken. The name ends at the first
  // dot: "/lib/tools.old.prg" gives "tools".
  std::string stem = path->substr(path->find_last_of('/') + 1);
  stem = stem.substr(0, stem.find('.'));
  try {
    compileSource(stem, *path, *text);
    return 1;
  } catch (const XbError& e) {
    // compileSource has already put the file, line and column in front of this text.
    say(e.info().description);
  } catch (const std::exception& e) {
    say(e.what());
  }
  return 0;
}

static thread_local int fsLastError = 0;

ZORVVM_API long fsWrite(intptr_t handle, const void* data, unsigned len) {
  return fsWriteLarge(handle, data, len);
}

ZORVVM_API long fsWriteLarge(intptr_t handle, const void* data, size_t len) {
  // A null buffer is accepted only with a length of 0.
  if (handle < 0 || (!data && len)) {
    fsLastError = 6;
    return 0;
  }
  size_t done = 0;
  // write may take only part of the data: if 4 of 10 bytes go out, the next turn sends 6 from data
  // + 4.
  while (done < len) {
    ssize_t n = ::write(int(handle), static_cast<const char*>(data) + done, len - done);
    if (n <= 0) {
      fsLastError = errno;
      break;
    }
    done += size_t(n);
  }
  // Only a complete write clears the code; after a partial one the caller gets the bytes written
  // and fsError tells why it stopped.
  if (done == len) fsLastError = 0;
  return long(done);
}

ZORVVM_API int fsError(void) { return fsLastError; }
ZORVVM_API void fsSetError(int code) { fsLastError = code; }

}  // extern "C"
