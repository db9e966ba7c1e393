// The server's catalogue file (ZorvMsg.dat): the subsystems, the industry settings and the menu
// functions of the workplace tree, compressed as the server reads it. For the demo installation
// and for test fixtures that bring a tree of their own.
#pragma once
#include <string>
#include <vector>

namespace zorv::demo {

using CatalogueRows = std::vector<std::vector<std::string>>;

// Subsystems: GUID, code, name, description, ARM code. Industry settings: GUID, type, parent,
// name, description, flag. Menu functions: node GUID, subsystem GUID, function GUID (sorted by
// subsystem, then node, as the server searches them).
std::string catalogueFile(const CatalogueRows& subsystems, const CatalogueRows& branches, const CatalogueRows& functions);

}  // namespace zorv::demo
