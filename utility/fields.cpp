// Typed message fields: a type letter, the payload length as "%8X", the payload.
// Numbers are written and read in the C locale whatever the process's locale is.
#include "trimbo.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr int kHeader = 9;
// Peers format and parse numbers in 128-byte buffers; longer number texts are not exchanged.
constexpr size_t kNumberText = 128;

// The payload of a field to write; nullopt for a letter with no defined payload or a number
// whose text does not fit.
std::optional<std::string_view> payloadOf(char type, const void* value, char (&number)[kNumberText]) {
  std::to_chars_result r{};
  switch (type) {
    case 'F': {
      const double d = value ? *static_cast<const double*>(value) : 0.0;
      r = std::to_chars(number, number + kNumberText - 1, d, std::chars_format::fixed, 6);
      break;
    }
    case 'I':
    case 'L': {
      const int32_t i = value ? *static_cast<const int32_t*>(value) : 0;
      r = std::to_chars(number, number + kNumberText - 1, i);
      break;
    }
    case 'S':
      return value ? std::string_view(static_cast<const char*>(value)) : std::string_view();
    default:
      return std::nullopt;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return std::string_view(number, static_cast<size_t>(r.ptr - number));
}

// size < 0: the caller states no size.
int put(char* buffer, long long size, int* position, char type, const void* value) {
  if (!buffer || !position || *position < 0) return 0;
  char number[kNumberText];
  const auto payload = payloadOf(type, value, number);
  if (!payload) return 0;
  const long long end = static_cast<long long>(*position) + kHeader + static_cast<long long>(payload->size());
  if (end > INT_MAX || (size >= 0 && end > size)) return 0;
  char header[kHeader + 1];
  std::snprintf(header, sizeof header, "%c%8X", type, static_cast<unsigned>(payload->size()));
  char* at = buffer + *position;
  std::memcpy(at, header, kHeader);
  if (!payload->empty()) std::memcpy(at + kHeader, payload->data(), payload->size());
  *position = static_cast<int>(end);
  return 1;
}

// The eight length characters: blanks, then at least one hexadecimal digit, nothing else.
std::optional<long long> fieldLength(const char* text) {
  int i = 0;
  while (i < 8 && text[i] == ' ') ++i;
  if (i == 8) return std::nullopt;
  unsigned long long v = 0;
  const auto r = std::from_chars(text + i, text + 8, v, 16);
  if (r.ec != std::errc() || r.ptr != text + 8) return std::nullopt;
  return static_cast<long long>(v);
}

template <typename T>
bool parseNumber(std::string_view text, void* out) {
  if (text.size() >= kNumberText) return false;
  T v{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  std::memcpy(out, &v, sizeof v);
  return true;
}

// size < 0: no size stated; the field then must hold no zero byte, and reading stops at one.
// outSize < 0: the S out buffer's size is not stated.
int get(const char* buffer, long long size, int* position, char type, void* out, long long outSize) {
  if (!buffer || !position || *position < 0) return 0;
  const long long pos = *position;
  if (size >= 0 && pos + kHeader > size) return 0;
  const char* at = buffer + pos;
  if (size < 0 && strnlen(at, kHeader) < static_cast<size_t>(kHeader)) return 0;
  if (at[0] != type) return 0;
  const auto length = fieldLength(at + 1);
  if (!length) return 0;
  const long long end = pos + kHeader + *length;
  if (end > INT_MAX || (size >= 0 && end > size)) return 0;
  if (size < 0 && strnlen(at + kHeader, static_cast<size_t>(*length)) < static_cast<size_t>(*length))
    return 0;
  const std::string_view payload(at + kHeader, static_cast<size_t>(*length));
  bool stored = true;
  switch (type) {
    case 'F': stored = out && parseNumber<double>(payload, out); break;
    case 'I':
    case 'L': stored = out && parseNumber<int32_t>(payload, out); break;
    case 'S':
      stored = out && (outSize < 0 || *length < outSize);
      if (stored) {
        std::memcpy(out, payload.data(), payload.size());
        static_cast<char*>(out)[payload.size()] = '\0';
      }
      break;
    default: break;  // a letter without a defined payload is skipped
  }
  if (!stored) return 0;
  *position = static_cast<int>(end);
  return 1;
}

}  // namespace

extern "C" {

int sockDataPut(char* buffer, int* position, char type, const void* value) {
  return put(buffer, -1, position, type, value);
}

int sockDataPutN(char* buffer, int size, int* position, char type, const void* value) {
  if (size < 0) return 0;
  return put(buffer, size, position, type, value);
}

int sockDataGet(const char* buffer, int* position, char type, void* out) {
  return get(buffer, -1, position, type, out, -1);
}

int sockDataGetN(const char* buffer, int size, int* position, char type, void* out, int outSize) {
  if (size < 0 || outSize < 0) return 0;
  return get(buffer, size, position, type, out, outSize);
}

}  // extern "C"
