// The error log's quiet entry (written by Z5ErrorLog.cpp beside the other entries): for what the
// user cannot act on and must not be stopped by, such as a stored form naming a property its class
// lacks.
#pragma once
#include <string>

namespace zorv {

// Appends the entry as LogError does, without the environment dump and without the error box.
// Never raises.
void LogErrorQuietly(const std::string& text);

}  // namespace zorv
