// Connection strings of the report's database objects: the pairs of a string, the password hidden
// wherever a string is shown or kept, and where a string points: a data-link file
// ("FILE NAME=<path>", whose string is read) or a "Data Source" (a folder of tables or a container),
// or the string as a folder.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv {

// "key=value" pairs separated by ";"; a value in double or single quotes may hold ";" (two quotes
// stand for one). Keys and values trimmed; pairs without "=" are kept with an empty value.
std::vector<std::pair<std::string, std::string>> ParseConnectionString(std::string_view text);

// Keys that carry a password ("Password", "Pwd", any key ending in "Password"), by name alone.
bool IsPasswordKey(std::string_view key);
// The string with every password value written as the mask; the rest as it was.
std::string MaskConnectionPassword(std::string_view text);
// The string without its password pairs (what a template keeps).
std::string WithoutConnectionPassword(std::string_view text);
// An edited string that still shows the mask gets the original's password back.
std::string RestoreConnectionPassword(std::string_view edited, std::string_view original);
constexpr std::string_view kPasswordMask = "*****";

// The connection string a data-link file holds: its first line that is not empty, a section or a
// comment ("; ..."); the file may be UTF-16 (with its byte-order mark) or 8-bit. Raises when the
// file cannot be read or holds no string.
std::string ReadDataLinkFile(const std::string& path);

// Where the string's tables lie: the "Data Source" of the string (of the data-link file's string
// for "FILE NAME="), or the whole string when it has no "=". Raises for a string naming neither.
std::string ConnectionLocation(std::string_view connectionString);

}  // namespace zorv
