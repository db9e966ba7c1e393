// The rules of the enterprise card and its registration that need no window: unique names, free
// small numbers and card codes of the register, path forms, the base version of a folder.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// Makes `name` unique among `names`: when some name equals it and some name is it with a " (k)"
// suffix (or bare), it gets " (k)" with the smallest k from 1 to 255 not in use. True when changed.
bool GenerateName(std::string& name, const std::vector<std::string>& names);

// An id from 0 to 255 that is in `used` becomes the smallest one not in use (true); any other id
// stays (false).
bool FindFreeId(int& id, const std::set<int>& used);

// The largest numeric card code of the register (codes that are no number count 0).
int LargestLabelCode(const std::vector<std::string>& codes);
// The next card code: largest + 1 in at least six digits.
std::string NextLabelCode(int largest);

// Of the trimmed path: 0 a full path (a drive path "X:\...", a network path "\\server\share...",
// an absolute Linux path); 2 a network path without its share; 1 anything else (relative, empty,
// too short).
int IsValidPath(std::string_view path);
// True when the text holds a Cyrillic letter (a byte of 192 or more).
bool IsRus(std::string_view text);
// True when the text holds both a double and a single quote: the program hands the enterprise's
// name to its script session between quotes of one kind, so such a name could never be entered.
bool HasBothQuotes(std::string_view text);
// The version a "ver.ver" first line names: blanks removed, three characters from the first digit.
std::string BaseVersionOf(std::string_view firstLine);

// The name under which the application server holds an enterprise's database folder while desktops
// work in it: the register's network path (its local path when that is empty), trimmed, ending in a
// separator. A window that wants the folder to itself locks this name, so that it meets them.
std::string EnterpriseLockName(std::string_view network, std::string_view local);

}  // namespace zorv
