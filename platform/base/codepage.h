// Code pages of the system: Windows-1251 (all text inside the system) and CP866 (DOS text).
// Conversions to UTF-8 exist only for the Qt boundary and for files that ask for them.
#pragma once
#include <string>
#include <string_view>

namespace zorv::base {

// Unicode code point of a Windows-1251 byte (undefined position 0x98 maps to U+FFFD).
char32_t cp1251ToUnicode(unsigned char b);
// Windows-1251 byte of a code point, or -1 when the code page has none.
int unicodeToCp1251(char32_t c);

std::string cp1251ToUtf8(std::string_view text);
// Characters the code page lacks become `replacement`; malformed UTF-8 bytes too.
std::string utf8ToCp1251(std::string_view text, char replacement = '?');

std::string cp866ToCp1251(std::string_view text);
std::string cp1251ToCp866(std::string_view text);
std::string cp866ToUtf8(std::string_view text);
std::string utf8ToCp866(std::string_view text, char replacement = '?');

// Upper and lower case of Russian and Latin letters in Windows-1251 (Ё/ё = 0xA8/0xB8 included).
unsigned char upper1251(unsigned char b);
unsigned char lower1251(unsigned char b);
std::string upper1251(std::string_view text);
std::string lower1251(std::string_view text);
// Case-insensitive comparison in Windows-1251: <0, 0, >0.
int compareNoCase1251(std::string_view a, std::string_view b);
bool equalNoCase1251(std::string_view a, std::string_view b);
bool isAlpha1251(unsigned char b);

}  // namespace zorv::base
