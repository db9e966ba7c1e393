// Stored passwords of users.dbf. The 38-character field holds a GUID text. New records hold a
// salted slow hash of the password (salt: the user's GUID; the system key as a pepper), written in
// lower-case hex; records of the old reversible scheme (upper-case hex: the password XOR the
// user's GUID XOR the system key) are still read, so that they can be accepted once and rewritten.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorv::base {
class RegistryHive;
}

namespace zorv::password {

using Key = std::array<uint8_t, 16>;

constexpr std::size_t kMaxPassword = 16;  // a stored password holds at most 16 characters
// The machine setting (under the server's key) that holds the system key as a GUID text.
constexpr std::string_view kKeyValue = "PwdKey";

std::optional<Key> systemKey(const base::RegistryHive& machine);

// The hashed form of `password` for the user; nullopt for a malformed user GUID, a password
// longer than 16 characters, or when hashing fails.
std::optional<std::string> hash(std::string_view password, std::string_view userGuid, const Key& key);
// True when the stored text is in the hashed form.
bool isHashed(std::string_view stored);

// The old scheme, both ways: decode gives the text up to its first NUL without trailing blanks.
std::optional<std::string> legacyDecode(std::string_view stored, std::string_view userGuid, const Key& key);
std::optional<std::string> legacyEncode(std::string_view password, std::string_view userGuid, const Key& key);

enum class Match { No, Yes, YesLegacy };
// Checks a typed password against the stored text in either form (exactly, with regard to case).
Match verify(std::string_view stored, std::string_view password, std::string_view userGuid, const Key& key);

}  // namespace zorv::password
