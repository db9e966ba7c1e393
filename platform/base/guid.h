// GUIDs: the 38-character text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and the 16-byte Windows layout
// (first group 32-bit little-endian, next two 16-bit little-endian, last 8 bytes in text order).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorv::base {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  static Guid create();  // random (version 4)
  // Accepts the braced 38-character form only (hex digits of either case); nullopt otherwise.
  static std::optional<Guid> parse(std::string_view text);
  static Guid fromBytes(const uint8_t bytes[16]);

  std::string text() const;  // upper-case hex, with braces
  std::array<uint8_t, 16> bytes() const;
  bool isNull() const;
  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;
};

// True when `text` is a well-formed braced GUID.
bool isGuidText(std::string_view text);

// The null GUID's text: the stored tables' "none" and the parent of top-level rows.
inline constexpr const char* kNullGuid = "{00000000-0000-0000-0000-000000000000}";

}  // namespace zorv::base
