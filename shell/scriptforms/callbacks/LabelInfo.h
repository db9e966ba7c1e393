// LabelInfo.dat of enterprise folders from the label table of the system database (the file's
// bytes are shell/database's BuildLabelInfo and ParseLabelInfo).
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/database/labelinfo.h"

namespace zorv::data {
class DataSet;
}

namespace zorv::hostcb {

using LabelFields = LabelInfoPairs;  // display name, value text

// The name of the file in `folder` (a Linux path): an existing one in any letter case, else
// "LabelInfo.dat".
std::string LabelInfoPath(const std::string& folder);
// Writes the current row of the table (every field but the server's own, logicals as "1" or "0")
// into the file under a temporary name, then renames it over the old one; false and `error` on any
// failure (the old file is then whole).
bool WriteLabelInfoDat(const std::string& fileName, data::DataSet& table, std::string* error = nullptr);
// Reads the file of the folder (any letter case); nothing when it is missing or not one.
std::optional<LabelFields> ReadLabelInfoDat(const std::string& folder);

}  // namespace zorv::hostcb
