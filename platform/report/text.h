// The engine's own texts are written in UTF-8 in the sources and used in Windows-1251.
#pragma once
#include <string>
#include <string_view>

#include "platform/base/codepage.h"

namespace zorv::report {

inline std::string W(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

}  // namespace zorv::report
