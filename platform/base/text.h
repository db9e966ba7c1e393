// Small text helpers every layer shares: ASCII case, blanks, hex words and identifiers.
// Case folding of Russian letters lives with the code page (codepage.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::base {

// Latin letters only, whatever the process locale says; every other byte is kept.
inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
std::string asciiUpper(std::string_view text);
bool equalNoCaseAscii(std::string_view a, std::string_view b);

// Blanks are spaces and tabs.
std::string_view trimBlanks(std::string_view text);
std::string_view trimLeftBlanks(std::string_view text);
std::string_view trimRightBlanks(std::string_view text);
// trimBlanks and trimRightBlanks as strings of their own, for callers that keep the result.
std::string trimmed(std::string_view text);
std::string trimmedRight(std::string_view text);
// The pieces between the separators, empty ones kept: "a||b" gives a, "", b; "" gives one "".
std::vector<std::string> splitAt(std::string_view text, char separator);

// Eight upper-case hex digits, as the system writes 32-bit words in texts.
std::string hex8(uint32_t value);
// One to eight hex digits of either case; nothing for any other text.
std::optional<uint32_t> parseHex32(std::string_view text);

// A name a script, a table or a request may use: a letter or "_" first, then letters, digits or
// "_". With `russianLetters`, Windows-1251 letters count as letters (aliases, table names).
bool isIdentifier(std::string_view text, std::size_t maxLength, bool russianLetters = false);

// The procedure a call names: "sp\\GetUserRoles", "SP\\crnewent", "pro.pro_category_get" or a bare
// name -> "GETUSERROLES" ...; empty when the text names no procedure (the name is letters, digits
// and "_", at most 64 of them). The engine runs by this name and the server admits by it.
std::string procedureCallName(std::string_view call);

// Whether `text` matches `pattern`, where `anyRun` stands for any run of bytes and `one` for one
// byte; every other byte must match exactly, or as the same Windows-1251 letter with
// `foldCase`. Greedy with one point to back up to: never more than pattern length times text
// length steps.
bool wildcardMatch(std::string_view text, std::string_view pattern, char anyRun, char one, bool foldCase = false);

// What a system error number means, in the C library's own English words whatever the locale: the
// text goes into messages held in Windows-1251, where a translated UTF-8 text would come out garbled.
std::string systemErrorText(int error);

}  // namespace zorv::base
