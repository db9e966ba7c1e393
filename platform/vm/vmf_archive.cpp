// The archiver calls of libzorvvmf.so over the archive layer. An exception inside a call counts as
// the code of an archiver that is not there (2612).
#include <cstring>

#include "platform/archive/acecalls.h"
#include "platform/archive/archive.h"
#include "platform/vm/zorvvm.h"

namespace {

using namespace zorv::archive;

// A null pointer from the caller becomes an empty string, because building a std::string from null
// is undefined.
std::string argText(const char* s) { return s ? std::string(s) : std::string(); }

// Without a callback the result is an empty Progress; otherwise fn gets a fixed 0 between the two
// counts and its answer is passed back.
Progress progressOf(AceProgressFn fn) {
  if (!fn) return {};
  return [fn](int64_t processed, int64_t total) { return fn(processed, 0, total); };
}

// Keeps exceptions from crossing the C interface. Callers copy their arguments inside f, so a
// failed string allocation is caught here too.
template <typename F>
int32_t orNotAvailable(F&& f) {
  try {
    return f();
  } catch (...) {
    return NotAvailable;
  }
}

}  // namespace

// The unnamed parameters, the confirm callback among them, are accepted and ignored.
extern "C" ZORVVM_API int32_t CallACEAdd(int32_t, intptr_t, const char* archive, const char* password,
                                         const char* comment, const char* baseFolder, const char* files,
                                         int64_t volumeSize, int32_t, AceProgressFn progress, AceConfirmFn,
                                         int32_t) {
  return orNotAvailable([&] {
    return add({argText(archive), argText(password), argText(comment), argText(baseFolder), argText(files), volumeSize,
                progressOf(progress)});
  });
}

extern "C" ZORVVM_API int32_t CallACEExtract(int32_t, intptr_t, const char* archive, const char* password,
                                             const char* names, const char* exclude, const char* target,
                                             AceProgressFn progress, AceConfirmFn, int32_t) {
  return orNotAvailable([&] {
    return extract({argText(archive), argText(password), argText(names), argText(exclude), argText(target), progressOf(progress)});
  });
}

extern "C" ZORVVM_API int32_t CallACEReadComment(int32_t, intptr_t, const char* archive, char* buffer,
                                                 int32_t bufferSize, int32_t* passwordFlag, int32_t) {
  return orNotAvailable([&] {
    std::string comment;
    bool encrypted = false;
    // If this throws, the caller's buffer and flag stay untouched; if it returns, both are filled
    // whatever rc is.
    int rc = readComment(argText(archive), &comment, &encrypted);
    if (buffer && bufferSize > 0) {
      // Leaves room for the terminator: with bufferSize 10, a 20-byte comment is cut to 9 bytes
      // and the zero goes to buffer[9].
      size_t n = std::min(comment.size(), static_cast<size_t>(bufferSize - 1));
      std::memcpy(buffer, comment.data(), n);
      buffer[n] = '\0';
    }
    if (passwordFlag) *passwordFlag = encrypted ? 1 : 0;
    return rc;
  });
}
