// Texts of the controls: the system's Windows-1251 at the Qt boundary, and this file's own
// literals (UTF-8 in the source) as the system's text.
#pragma once
#include <QString>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"

namespace zorv::zco {

inline QString Q(const std::string& text1251) { return base::toQString(text1251); }
inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
inline std::string FromQ(const QString& text) { return base::fromQString(text); }
inline std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

}  // namespace zorv::zco
