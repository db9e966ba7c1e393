/*
 * Implements the shared text helpers on raw bytes, without asking the process locale. Letters
 * beyond ASCII are judged by the Windows-1251 functions of codepage.h, and only where the caller
 * turns that on. The trimming functions that return views point into the caller's bytes, so that
 * text must outlive them. Refused input gives an empty optional, an empty string or false, not an
 * exception.
 */
#include "platform/base/text.h"

#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"

namespace zorv::base {

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

bool equalNoCaseAscii(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string_view trimLeftBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trimRightBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trimBlanks(std::string_view text) { return trimRightBlanks(trimLeftBlanks(text)); }

std::string trimmed(std::string_view text) { return std::string(trimBlanks(text)); }
std::string trimmedRight(std::string_view text) { return std::string(trimRightBlanks(text)); }

std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    // For "a|" the first pass adds "a" and sets start to 2, the text's length; substr accepts that
    // position and gives the empty last piece.
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string hex8(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", value);
  return buffer;
}

std::optional<uint32_t> parseHex32(std::string_view text) {
  // Eight digits of four bits fill 32 bits exactly, so the sum below cannot overflow. "2A" goes 2,
  // then 2 * 16 + 10 = 42.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

bool isIdentifier(std::string_view text, std::size_t maxLength, bool russianLetters) {
  if (text.empty() || text.size() > maxLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                  (russianLetters && c >= 0x80 && isAlpha1251(c));
    bool digit = c >= '0' && c <= '9';
    // A digit counts only after the first position: "_1" passes, "1a" does not.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

std::string procedureCallName(std::string_view call) {
  call = trimBlanks(call);
  // The last separator decides, so "a.sp\x" has the prefix "A.SP" and is refused.
  size_t cut = call.find_last_of("\\.");
  std::string_view prefix = cut == std::string_view::npos ? std::string_view() : call.substr(0, cut);
  std::string_view name = cut == std::string_view::npos ? call : call.substr(cut + 1);
  std::string p = asciiUpper(prefix);
  if (!(p == "SP" || p == "PRO" || p.empty())) return {};
  if (name.empty() || name.size() > 64) return {};
  for (unsigned char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return {};
  return asciiUpper(name);
}

bool wildcardMatch(std::string_view text, std::string_view pattern, char anyRun, char one, bool foldCase) {
  auto same = [foldCase](char a, char b) {
    return a == b || (foldCase && upper1251(static_cast<unsigned char>(a)) == upper1251(static_cast<unsigned char>(b)));
  };
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == one || same(pattern[p], text[t]))) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == anyRun) {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // Back up to the last run sign: it takes in one more byte of the text, and the pattern goes
      // on from just behind it.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == anyRun) ++p;
  // Whatever is left of the pattern here would need more text.
  return p == pattern.size();
}

std::string systemErrorText(int error) {
  // strerrordesc_np gives the untranslated description, and null for a number it does not know.
  if (const char* text = ::strerrordesc_np(error)) return text;
  return "error " + std::to_string(error);
}

}  // namespace zorv::base
