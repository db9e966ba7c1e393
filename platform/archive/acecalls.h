// The archiver calls as the shell binds them from the script function library (libzorvvmf.so):
// argument lists, result codes (archive.h) and the callback protocol. Texts are zero-terminated
// Windows-1251. The first, second and last arguments and the -1 before the callbacks are constants
// of the callers and are not read.
#pragma once
#include <cstdint>

namespace zorv::archive {

// Bytes processed, a value that is not used, total bytes; -1 stops the archiver.
using AceProgressFn = int32_t (*)(int64_t processed, int64_t unused, int64_t total);
// Accepted for the argument lists; the archiver never asks a question.
using AceConfirmFn = int32_t (*)(const char* name);

}  // namespace zorv::archive

// The exports themselves: one declaration for libzorvvmf.so, which defines them, and its callers.
// files: "*.*", a mask or paths relative to baseFolder, each ended by CR; volumeSize -1: one file.
extern "C" __attribute__((visibility("default"))) int32_t CallACEAdd(
    int32_t, intptr_t, const char* archive, const char* password, const char* comment, const char* baseFolder,
    const char* files, int64_t volumeSize, int32_t, zorv::archive::AceProgressFn progress,
    zorv::archive::AceConfirmFn confirm, int32_t);
// names: one name, "*.*" or "" (every file); exclude: "" or names separated by CR.
extern "C" __attribute__((visibility("default"))) int32_t CallACEExtract(
    int32_t, intptr_t owner, const char* archive, const char* password, const char* names, const char* exclude,
    const char* target, zorv::archive::AceProgressFn progress, zorv::archive::AceConfirmFn confirm, int32_t);
// Fills `buffer` (zero-terminated, cut to bufferSize) with the comment; *passwordFlag non-zero when
// the archive is password-protected.
extern "C" __attribute__((visibility("default"))) int32_t CallACEReadComment(
    int32_t, intptr_t owner, const char* archive, char* buffer, int32_t bufferSize, int32_t* passwordFlag, int32_t);

namespace zorv::archive {

using CallACEAddFn = decltype(&::CallACEAdd);
using CallACEExtractFn = decltype(&::CallACEExtract);
using CallACEReadCommentFn = decltype(&::CallACEReadComment);

}  // namespace zorv::archive
