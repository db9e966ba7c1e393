// Object names: the checked rename scripts get while the group processing of cells runs, and the
// file name the designer suggests in Save As.
#pragma once
#include <string>
#include <string_view>

namespace zorv::report {

class TfrView;

// Process-wide; off at start, on only while the group processing runs its script (UI thread).
bool& NameCheckEnabled();
// Sets the object's name as the "Name" property does. An empty name shows "Свойство Name должно
// быть указано!" and keeps the old one. Under the name check line breaks go, a character outside
// ".", digits, Latin letters, "^", "_" and А..я is refused with its message, a change of letter
// case only is ignored and a name another object of the report has is refused with its message.
// True when the name was set.
bool RenameObject(TfrView& view, std::string name);
// Double quotes become apostrophes, "*" and "?" blanks, "/ : < > \ |" dashes.
std::string CleanFileName(std::string_view text);

}  // namespace zorv::report
