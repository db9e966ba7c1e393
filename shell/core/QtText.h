// The shell's texts (Windows-1251) at the Qt boundary, both ways.
#pragma once
#include <QString>
#include <string>

#include "platform/base/codepage.h"

namespace zorv {

inline QString Q(const std::string& text1251) { return QString::fromStdString(base::cp1251ToUtf8(text1251)); }
inline std::string FromQ(const QString& text) { return base::utf8ToCp1251(text.toStdString()); }

}  // namespace zorv
