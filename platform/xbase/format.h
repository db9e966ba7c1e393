// Text forms of values: STR, rounding half away from zero, dates under the date settings, and
// TRANSFORM pictures.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "settings.h"
#include "value.h"

namespace zorv::xbase {

// STR(n [, width [, decimals]]): right-aligned in `width`; asterisks when it does not fit.
// width < 1: the value's own width, else 10 places before the point (widened for a larger
// value); decimals < 0: the value's decimals when the width is also defaulted, else 0.
std::string strValue(const Value& n, int width = -1, int decimals = -1);

// Dates under the settings' format: DTOC and CTOD. A bad or blank text gives the empty date (0).
std::string dateToText(int32_t julian, const Settings& s);
int32_t textToDate(std::string_view text, const Settings& s);

// The text "?" shows for a value: numbers as STR, dates as DTOC, ".T."/".F.", "NIL", strings
// as they are, "{...}" for arrays, "{||...}" for blocks, "<ClassName>" for objects.
std::string displayText(const Value& v, const Settings& s);

// TRANSFORM(value, picture).
std::string transform(const Value& v, std::string_view picture, const Settings& s);

}  // namespace zorv::xbase
