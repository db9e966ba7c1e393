/*
 * Holds the naming, numbering and path checks for enterprises as functions over plain values,
 * without state of their own. GenerateName and FindFreeId change their argument in place and
 * return true only when they did so. The label functions work as a pair: the result of
 * LargestLabelCode is what NextLabelCode expects. Numbers inside names and codes are read by one
 * strict parser, so text that is not a whole number counts as 0.
 */
#include "shell/database/enterpriserules.h"

#include <cstdio>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/text.h"

namespace zorv {
namespace {

// A whole text of decimal digits (an optional sign) as an integer; nothing otherwise.
std::optional<long long> wholeNumber(std::string_view text) {
  text = base::trimBlanks(text);
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // Refuses an empty text or a lone sign, which also makes text[0] valid at the end. Eighteen
  // digits always fit in long long, so the loop cannot overflow.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  long long v = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
    v = v * 10 + (text[j] - '0');
  }
  return text[0] == '-' ? -v : v;
}

}  // namespace

// With name "Alpha" and names "Alpha" and "Alpha (1)", noted becomes {0, 1} and the result is
// "Alpha (2)". If all suffixes from 1 to 255 are taken, name stays as it is and the result is
// false.
bool GenerateName(std::string& name, const std::vector<std::string>& names) {
  bool same = false, family = false;
  std::set<int> noted;
  for (const auto& n : names) {
    same = same || base::equalNoCase1251(n, name);
    size_t open = n.rfind('(');
    std::string stem = open == std::string::npos ? n : base::trimmed(std::string_view(n).substr(0, open));
    if (!base::equalNoCase1251(stem, name)) continue;
    family = true;
    long long k = 0;
    if (open != std::string::npos) {
      size_t close = n.rfind(')');
      if (close != std::string::npos && close > open) k = wholeNumber(std::string_view(n).substr(open + 1, close - open - 1)).value_or(0);
    }
    // A bare name or an unreadable suffix is noted as 0, which the search from 1 never tries.
    // Numbers outside 0 to 255 cannot collide with a candidate.
    if (k >= 0 && k <= 255) noted.insert(static_cast<int>(k));
  }
  if (!same || !family) return false;
  for (int k = 1; k <= 255; ++k)
    if (!noted.count(k)) {
      name += " (" + std::to_string(k) + ")";
      return true;
    }
  return false;
}

// With used {0, 1, 3} and id 1, id becomes 2. When all 256 values are taken, id is left alone.
bool FindFreeId(int& id, const std::set<int>& used) {
  if (id < 0 || id > 255 || !used.count(id)) return false;
  for (int k = 0; k <= 255; ++k)
    if (!used.count(k)) {
      id = k;
      return true;
    }
  return false;
}

int LargestLabelCode(const std::vector<std::string>& codes) {
  long long largest = 0;
  for (const auto& c : codes) largest = std::max(largest, wholeNumber(c).value_or(0));
  // The cap leaves room for the + 1 in NextLabelCode without overflowing int.
  return static_cast<int>(std::min<long long>(largest, 999999999));
}

std::string NextLabelCode(int largest) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*d", 6, largest + 1);
  return text;
}

int IsValidPath(std::string_view text) {
  const std::string_view path = base::trimBlanks(text);
  // Also guarantees that path[2] exists for the drive test below.
  if (path.size() <= 2) return 1;
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (separator(path[0]) && separator(path[1])) {
    // "\\server\share...": text after the separator that follows the server name.
    size_t end = 2;
    while (end < path.size() && !separator(path[end])) ++end;
    // "\\srv" and "\\srv\" both give 2, since nothing follows the server name.
    if (end == 2 || end + 1 >= path.size()) return 2;
    return 0;
  }
  if (path[0] == '/') return 0;
  const char drive = static_cast<char>(path[0] | 0x20);
  if (drive >= 'a' && drive <= 'z' && path[1] == ':' && path[2] == '\\') return 0;
  return 1;
}

bool HasBothQuotes(std::string_view text) {
  return text.find('"') != std::string_view::npos && text.find('\'') != std::string_view::npos;
}

bool IsRus(std::string_view text) {
  // The bytes must be unsigned: where char is signed, no value would reach 192.
  for (unsigned char c : text)
    if (c >= 192) return true;
  return false;
}

std::string BaseVersionOf(std::string_view firstLine) {
  std::string packed;
  for (char c : firstLine)
    if (c != ' ') packed += c;
  size_t digit = packed.find_first_of("0123456789");
  // "ver 7. 35" is packed to "ver7.35" and gives "7.3"; a shorter remainder is returned whole.
  return digit == std::string::npos ? std::string() : packed.substr(digit, 3);
}

std::string EnterpriseLockName(std::string_view network, std::string_view local) {
  std::string name = base::trimmed(network);
  // Trimming comes before this test, so a network path of blanks also falls back to the local one.
  // If both are empty, the result is empty, with no separator added.
  if (name.empty()) name = base::trimmed(local);
  if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';
  return name;
}

}  // namespace zorv
