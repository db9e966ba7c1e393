// LabelInfo.dat: an enterprise folder's copy of its row of the system database's label table, a
// flat sequence of tagged values ("*DCA.1.01*", "A", field count, then per field "A" 2, "C" name,
// "C" value; integers 32-bit little-endian).
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorv::data {
class DataSet;
}

namespace zorv::hostcb {

using LabelFields = std::vector<std::pair<std::string, std::string>>;  // display name, value text

// The file's bytes: the header counts the fields and every field has its record.
std::string BuildLabelInfo(const LabelFields& fields);
// The name/value pairs of the file's bytes; nothing when it is no label-info file. Lengths are
// read whole (32-bit) and bounded by the bytes there; an old file (version digit "0") holds DOS
// texts, given back in Windows-1251.
std::optional<LabelFields> ParseLabelInfo(const std::string& bytes);

// The name of the file in `folder` (a Linux path): an existing one in any letter case, else
// "LabelInfo.dat".
std::string LabelInfoPath(const std::string& folder);
// Writes the current row of the table (every field) into the file under a temporary name, then
// renames it over the old one; false and `error` on any failure (the old file is then whole).
bool WriteLabelInfoDat(const std::string& fileName, data::DataSet& table, std::string* error = nullptr);
// Reads the file of the folder (any letter case); nothing when it is missing or not one.
std::optional<LabelFields> ReadLabelInfoDat(const std::string& folder);

}  // namespace zorv::hostcb
