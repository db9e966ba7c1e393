/*
 * Turns a connection string into key and value pairs and back, and resolves it to one location.
 * Masking, stripping and restoring a password share one path: parse, change the pairs by key, then
 * join them again, but a string with nothing to change is returned exactly as it came. Resolving a
 * location is recursive: a string that names a data-link file is replaced by the line read from
 * that file until a data source or a bare folder is left. Failures are raised as exceptions whose
 * text is in Windows-1251.
 */
#include "shell/reports/frADOConnection.h"

#include <filesystem>
#include <stdexcept>

#include <QString>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/report/props.h"
#include "platform/report/text.h"

namespace zorv {

using report::W;

namespace {

constexpr std::string_view kFileName = "FILE NAME=";
// A data-link file holds one connection string; anything larger is not one (or never ends).
constexpr size_t kMaxDataLinkBytes = 1 << 20;

bool StartsNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && base::equalNoCaseAscii(text.substr(0, start.size()), start);
}

// The pairs back into a string; a value with ";" or a leading quote goes in double quotes.
std::string Join(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    // A quote inside a value needs no quoting of its own, because the parser treats a quote as
    // special just at the value's start: a"b goes out bare, while a;b goes out as "a;b".
    if (value.find(';') != std::string::npos || (!value.empty() && (value[0] == '"' || value[0] == '\''))) {
      out += '"';
      // Inner double quotes are doubled so that ParseConnectionString reads the same value back:
      // a";b becomes "a"";b".
      for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    } else {
      out += value;
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseConnectionString(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t i = 0;
  while (i < text.size()) {
    // Whichever of "=" and ";" comes first decides the case. In "Server;Data Source=C:\T" the ";"
    // at 6 comes first, so Server is kept with an empty value and the scan goes on at 7, where "="
    // splits a real pair.
    const size_t eq = text.find_first_of("=;", i);
    if (eq == std::string_view::npos || text[eq] == ';') {
      const std::string key = base::trimmed(text.substr(i, eq == std::string_view::npos ? std::string_view::npos : eq - i));
      if (!key.empty()) pairs.emplace_back(key, std::string());
      if (eq == std::string_view::npos) break;
      i = eq + 1;
      continue;
    }
    std::string key = base::trimmed(text.substr(i, eq - i));
    size_t j = eq + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    std::string value;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j++];
      for (; j < text.size(); ++j) {
        if (text[j] != quote) {
          value += text[j];
        } else if (j + 1 < text.size() && text[j + 1] == quote) {
          value += quote;
          ++j;
        } else {
          ++j;
          break;
        }
      }
      // Text between the closing quote and the next ";" is dropped. A quote that is never closed
      // leaves j at the end, so the value runs to the end of the string and the loop stops.
      const size_t end = text.find(';', j);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      const size_t end = text.find(';', j);
      value = base::trimmed(text.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j));
      i = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (!key.empty()) pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

bool IsPasswordKey(std::string_view key) {
  const std::string upper = base::asciiUpper(base::trimBlanks(key));
  constexpr std::string_view kPassword = "PASSWORD";
  return upper == "PWD" ||
         (upper.size() >= kPassword.size() && upper.compare(upper.size() - kPassword.size(), kPassword.size(), kPassword) == 0);
}

std::string MaskConnectionPassword(std::string_view text) {
  auto pairs = ParseConnectionString(text);
  bool any = false;
  for (auto& [key, value] : pairs)
    if (IsPasswordKey(key) && !value.empty()) {
      value = std::string(kPasswordMask);
      any = true;
    }
  return any ? Join(pairs) : std::string(text);
}

std::string WithoutConnectionPassword(std::string_view text) {
  auto pairs = ParseConnectionString(text);
  const size_t before = pairs.size();
  std::erase_if(pairs, [](const auto& pair) { return IsPasswordKey(pair.first); });
  return pairs.size() == before ? std::string(text) : Join(pairs);
}

std::string RestoreConnectionPassword(std::string_view edited, std::string_view original) {
  auto pairs = ParseConnectionString(edited);
  const auto old = ParseConnectionString(original);
  bool any = false;
  for (auto& [key, value] : pairs) {
    // A value typed over the mask is left alone. The old password is found by the same key,
    // ignoring case, so a mask under Pwd is not filled from an old Password pair; if a key occurs
    // twice in the original, its last value wins.
    if (!IsPasswordKey(key) || value != kPasswordMask) continue;
    for (const auto& [oldKey, oldValue] : old)
      if (base::equalNoCaseAscii(base::trimBlanks(oldKey), base::trimBlanks(key))) value = oldValue;
    any = true;
  }
  return any ? Join(pairs) : std::string(edited);
}

std::string ReadDataLinkFile(const std::string& path) {
  const auto found = base::findExisting(path);
  // Only a regular file of a sensible size: a name such as /dev/zero would be read without end.
  std::error_code ec;
  // The type is tested before the size, and && stops at the first failure, so a missing path is
  // never dereferenced. A file of exactly 1048576 bytes still passes.
  const bool small = found && std::filesystem::is_regular_file(*found, ec) &&
                     std::filesystem::file_size(*found, ec) <= kMaxDataLinkBytes && !ec;
  const auto bytes = small ? base::readFile(*found) : std::nullopt;
  if (!bytes) throw std::runtime_error(W("Не удается прочитать файл Data Link ") + base::diskNameTo1251(path));
  std::string text;
  // FF FE marks little-endian UTF-16: the bytes 44 00 make 0x0044, "D". The loop starts past the
  // mark and ignores an odd last byte.
  if (bytes->size() >= 2 && uint8_t((*bytes)[0]) == 0xFF && uint8_t((*bytes)[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes->size(); i += 2)
      wide += char16_t(uint8_t((*bytes)[i]) | (uint8_t((*bytes)[i + 1]) << 8));
    text = base::fromQString(QString::fromStdU16String(wide));
  } else {
    text = *bytes;
  }
  for (const std::string& raw : report::SplitLines(text)) {
    const std::string line = base::trimmed(raw);
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    return line;
  }
  throw std::runtime_error(W("Файл Data Link не содержит строки соединения: ") + base::diskNameTo1251(path));
}

namespace {

// A data-link file may name another one; a file that names itself (or a ring of them) ends at
// this depth instead of in a stack overflow.
constexpr int kMaxDataLinkDepth = 8;

std::string Location(std::string_view connectionString, int depth) {
  const std::string text = base::trimmed(connectionString);
  if (StartsNoCase(text, kFileName)) {
    const std::string path = base::trimmed(text.substr(kFileName.size()));
    // Depths 0 to 7 each read a file, so a chain of eight files resolves and the ninth raises.
    if (depth == kMaxDataLinkDepth)
      throw std::runtime_error(W("Файлы Data Link ссылаются друг на друга глубже ") +
                               std::to_string(kMaxDataLinkDepth) + W(" уровней: ") + base::diskNameTo1251(path));
    return Location(ReadDataLinkFile(path), depth + 1);
  }
  // An empty string is kept out of the folder case; it yields no pairs below and ends in the
  // exception.
  if (text.find('=') == std::string::npos && !text.empty()) return text;
  for (const auto& [key, value] : ParseConnectionString(text))
    if (base::equalNoCaseAscii(key, "Data Source") && !value.empty()) return value;
  throw std::runtime_error(W("В строке соединения не указан источник данных (Data Source): ") +
                           MaskConnectionPassword(text));
}

}  // namespace

std::string ConnectionLocation(std::string_view connectionString) { return Location(connectionString, 0); }

}  // namespace zorv
