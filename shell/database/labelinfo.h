// LabelInfo.dat: the copy of an enterprise's register row kept in its database folder. A 10-byte
// signature ("*DCA.1.01*"; "0" at offset 8 marks DOS-code-page texts), a header item, then per
// field a marker item and two texts, name and value. Items: "A" + 4 bytes, "L" + 1 byte,
// "N" + 4-byte little-endian integer, "C" + 4-byte little-endian length + the bytes.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

using LabelInfoPairs = std::vector<std::pair<std::string, std::string>>;

// The file's bytes: the header counts the fields and every field has its record.
std::string BuildLabelInfo(const LabelInfoPairs& fields);
// The pairs of the file's bytes; nothing when it is no label-info file. Lengths are bounded by the
// bytes there (reading stops at an item past the end); DOS texts come back in Windows-1251.
std::optional<LabelInfoPairs> ParseLabelInfo(const std::string& bytes);

// Writes the pairs (field name, value text) as a new file, aside and renamed over the old one. On
// failure `error` says why.
bool WriteLabelInfoDat(const std::string& path, const LabelInfoPairs& fields, std::string* error = nullptr);

// Every pair of the file in order, texts in Windows-1251; a missing file gives none. Reading stops
// at an item that runs past the end of the file.
LabelInfoPairs ReadLabelInfoPairs(const std::string& path);
// The value of the first pair named `name` (letter case ignored); empty when none.
std::string ReadLabelInfoDat(const std::string& name, const std::string& path);

}  // namespace zorv
