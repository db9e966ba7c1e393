// The enterprise's table of print requests: the invoice each user last asked the print form for.
#pragma once
#include <string>

namespace zorv::demo {

// Writes the empty table (USERNAME, NUM; tag USERNAME on the upper-cased name) into `folder` (with
// trailing separator) and adds it to the container `dbc`. False with `error` set on a failure.
bool writePrintRequests(const std::string& folder, const std::string& dbc, std::string* error);

}  // namespace zorv::demo
