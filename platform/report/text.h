// The engine's own texts are written in UTF-8 in the sources and used in Windows-1251.
#pragma once
#include <string>
#include <string_view>

#include "platform/base/codepage.h"

namespace zorv::report {

inline std::string W(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

// Why a file the user named could not be written, by its errno, in the user's words (the
// system's own texts are English); 0 (or an unknown number) is a write error as such.
std::string WriteFailureText(int error);

}  // namespace zorv::report
