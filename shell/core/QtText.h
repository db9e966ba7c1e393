// The shell's texts (Windows-1251) at the Qt boundary, both ways.
#pragma once
#include <QString>
#include <string>

#include "platform/base/qttext.h"

namespace zorv {

// The shell's short spellings of the one crossing.
inline QString Q(const std::string& text1251) { return base::toQString(text1251); }
inline std::string FromQ(const QString& text) { return base::fromQString(text); }

}  // namespace zorv
