// The rules of the archive windows that need no window: the archiver's result codes as messages,
// the archive file a typed name stands for, and the volume size typed in megabytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zorv {

// The message for an archiver result code (empty for 0); `productTitle` names the system.
std::string ArchiveErrorText(int code, const std::string& productTitle);

// The archive file for a typed name: a name that is not a full path ("\\server\...", "X:\...", or
// an absolute Linux path) lies in the folder above the server folder `proPath`; ".ace" is added
// unless the name ends with it (any letter case).
std::string ArchivePathFor(const std::string& name, const std::string& proPath);

// Bytes per volume for a size typed in decimal megabytes ("1.5" -> 1500000); nothing when the
// text is no number or not above zero.
std::optional<int64_t> VolumeSizeOf(const std::string& megabytes);

}  // namespace zorv
