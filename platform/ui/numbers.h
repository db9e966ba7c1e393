// Number texts as properties and colours take them: blanks around, a sign, decimal digits
// or "$"/"0x" hex digits.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/text.h"

namespace zorv::ui {

using base::trimBlanks;
// The value, or nothing for any other text or one out of the 64-bit range.
std::optional<int64_t> parseIntegerText(std::string_view text);

}  // namespace zorv::ui
