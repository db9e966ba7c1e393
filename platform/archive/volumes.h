// Volumes of a split archive: the named file holds the first part, "<stem>.c00", "<stem>.c01", ...
// the rest. The parts are plain cuts of one zip file, read back as one through a libzip source.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <zip.h>

namespace zorv::archive {

// The archive file followed by its continuation volumes that exist, in order.
std::vector<std::string> existingVolumes(const std::string& archive);

// A read-only, seekable libzip source over the concatenation of `files`; null (with `error` set)
// when one of them cannot be opened.
zip_source_t* joinedSource(const std::vector<std::string>& files, zip_error_t* error);

// Puts `whole` in place as `archive` cut into continuation volumes of `volumeSize` bytes (-1: one
// part), each written aside and renamed into place, the named file last; continuation volumes left
// from an older archive of the same name are removed. `whole` is removed. False with errno set when
// a step fails; nothing is left under the name then (one part: the old archive stays).
bool writeVolumes(const std::string& whole, const std::string& archive, int64_t volumeSize);

// Removes the continuation volumes from index `first` on (an older, longer archive's tail).
void removeVolumesFrom(const std::string& archive, int first);

}  // namespace zorv::archive
