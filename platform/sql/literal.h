// FoxPro literals for the places where the system builds FoxPro text from values. Every value
// becomes one self-contained literal: nothing in a text can end the string or start a command.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorv::sql {

// "..." with every double quote and every control character written as a Chr() piece:
// O"K -> "O"+Chr(34)+"K". Apostrophes and brackets cannot end a double-quoted string.
std::string foxString(std::string_view text);
// .T. / .F.
std::string foxLogical(bool v);
// {^yyyy-mm-dd}; the empty date (0) gives {}.
std::string foxDate(int32_t julian);
// {^yyyy-mm-dd,hh:nn:ss.zzz}; msOfDay is clamped to one day.
std::string foxDateTime(int32_t julian, int32_t msOfDay);
std::string foxInteger(int64_t v);
// The shortest text that reads back as the same double, "." as the decimal point; a value that
// is not finite gives 0.
std::string foxNumber(double v);
// Chr(0x0A)+Chr(0x41)...; an empty byte string gives "".
std::string foxBytes(std::string_view bytes);
// A GUID text as its 16 bytes in memory order (as foxBytes); a malformed GUID text gives "".
std::string foxGuid(std::string_view guidText);

}  // namespace zorv::sql
