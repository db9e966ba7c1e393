// The engine's texts at the Qt boundary: Windows-1251 texts and the sources' UTF-8 literals.
#pragma once
#include <QString>
#include <string>

#include "platform/base/qttext.h"
#include "platform/report/text.h"

namespace zorv::report {

inline QString Q(const std::string& text1251) { return base::toQString(text1251); }
// A literal of the sources (UTF-8) as the Qt text of its Windows-1251 form.
inline QString T(const char* utf8) { return base::toQString(W(utf8)); }

}  // namespace zorv::report
