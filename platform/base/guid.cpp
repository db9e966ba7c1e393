/*
 * Makes, reads and prints 16-byte identifiers in two byte orders: text order, and a memory order
 * with the first three groups little-endian. create fills a buffer with random bytes and hands it
 * to fromBytes, whose inverse is bytes. parse and text are the matching pair for the braced form,
 * and isGuidText accepts exactly what parse does.
 */
#include "platform/base/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace zorv::base {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from got until n bytes are filled.
void fillRandom(uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      // No kernel source: fall back to the library's non-deterministic device.
      std::random_device rd;
      for (; got < n; ++got) out[got] = static_cast<uint8_t>(rd());
      return;
    }
    got += static_cast<size_t>(r);
  }
}

}  // namespace

Guid Guid::create() {
  uint8_t b[16];
  fillRandom(b, sizeof b);
  // Byte 7 is the high byte of data3, which is stored low byte first; 0xAB becomes 0x4B, so the
  // third group of the text starts with 4.
  b[7] = static_cast<uint8_t>((b[7] & 0x0F) | 0x40);  // version 4 (high nibble of data3)
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return fromBytes(b);
}

std::optional<Guid> Guid::parse(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  uint8_t digits[16];
  int count = 0;
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    // Each group has an even number of digits, so a pair never spans a correctly placed dash, and
    // the 32 digits fill the 16 bytes exactly. A misplaced dash fails in hexValue.
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    digits[count++] = static_cast<uint8_t>(hi << 4 | lo);
    ++i;
  }
  // digits are in text order; the memory layout stores the first three groups little-endian.
  Guid g;
  g.data1 = uint32_t(digits[0]) << 24 | uint32_t(digits[1]) << 16 | uint32_t(digits[2]) << 8 | digits[3];
  g.data2 = static_cast<uint16_t>(digits[4] << 8 | digits[5]);
  g.data3 = static_cast<uint16_t>(digits[6] << 8 | digits[7]);
  std::memcpy(g.data4.data(), digits + 8, 8);
  return g;
}

Guid Guid::fromBytes(const uint8_t b[16]) {
  Guid g;
  g.data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  g.data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  g.data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  std::memcpy(g.data4.data(), b + 8, 8);
  return g;
}

std::string Guid::text() const {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return std::string(buf, 38);
}

std::array<uint8_t, 16> Guid::bytes() const {
  std::array<uint8_t, 16> b{};
  // Shifting puts the low byte first whatever the host's byte order: 0x00112233 is stored as 33 22
  // 11 00.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(data1 >> (8 * i));
  b[4] = static_cast<uint8_t>(data2);
  b[5] = static_cast<uint8_t>(data2 >> 8);
  b[6] = static_cast<uint8_t>(data3);
  b[7] = static_cast<uint8_t>(data3 >> 8);
  std::memcpy(b.data() + 8, data4.data(), 8);
  return b;
}

bool Guid::isNull() const { return *this == Guid{}; }

bool isGuidText(std::string_view text) { return Guid::parse(text).has_value(); }

}  // namespace zorv::base
