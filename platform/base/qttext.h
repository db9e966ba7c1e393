// The one crossing between the system's texts (Windows-1251) and Qt's, both ways. Header-only:
// platform/base itself does not link Qt; every layer that talks to Qt includes this.
#pragma once
#include <QString>
#include <string_view>

#include "platform/base/codepage.h"

namespace zorv::base {

inline QString toQString(std::string_view text1251) { return QString::fromStdString(cp1251ToUtf8(text1251)); }
// Characters the code page lacks become "?".
inline std::string fromQString(const QString& text) { return utf8ToCp1251(text.toStdString()); }

}  // namespace zorv::base
