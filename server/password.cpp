/*
 * Turns a user's password into the GUID-shaped text kept in the record, and checks a typed
 * password against such text. The letter case of the hex digits alone tells the two stored forms
 * apart: verify asks isHashed first, then either computes the hash again and compares, or undoes
 * the old XOR. The user's GUID and the system key go into both forms, so a record cannot be
 * checked once either has changed.
 */
#include "password.h"

#include <sodium.h>

#include "platform/base/guid.h"
#include "platform/base/registry.h"
#include "xsettings.h"

namespace zorv::password {

namespace {

std::optional<std::array<uint8_t, 16>> guidBytes(std::string_view text) {
  auto g = base::Guid::parse(text);
  if (!g) return std::nullopt;
  return g->bytes();
}

std::string lowerHex(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::optional<Key> systemKey(const base::RegistryHive& machine) {
  auto text = machine.getString(xsettings::kKey, kKeyValue);
  if (!text) return std::nullopt;
  return guidBytes(*text);
}

// One letter a to f decides; a text of digits alone, or an empty one, counts as the old form.
bool isHashed(std::string_view stored) {
  for (char c : stored)
    if (c >= 'a' && c <= 'f') return true;
  return false;
}

std::optional<std::string> hash(std::string_view password, std::string_view userGuid, const Key& key) {
  auto salt = guidBytes(userGuid);
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (!salt || password.size() > kMaxPassword || sodium_init() < 0) return std::nullopt;
  static_assert(crypto_pwhash_SALTBYTES == 16);
  // The pepper keys a fast hash of the password; the slow hash runs over that.
  unsigned char peppered[crypto_generichash_BYTES];
  crypto_generichash(peppered, sizeof peppered, reinterpret_cast<const unsigned char*>(password.data()),
                     password.size(), key.data(), key.size());
  uint8_t out[16];
  // The salt is fixed per user, so equal input gives equal output and verify can compare. Other
  // limits or another algorithm would make every stored hash fail.
  int rc = crypto_pwhash(out, sizeof out, reinterpret_cast<const char*>(peppered), sizeof peppered,
                         salt->data(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                         crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
  sodium_memzero(peppered, sizeof peppered);
  if (rc != 0) return std::nullopt;
  std::string text = lowerHex(base::Guid::fromBytes(out).text());
  // A hash whose hex text has no letter could not be told from the old scheme; such a password
  // (about one in three million) is refused, and the user chooses another.
  if (!isHashed(text)) return std::nullopt;
  return text;
}

std::optional<std::string> legacyDecode(std::string_view stored, std::string_view userGuid, const Key& key) {
  auto s = guidBytes(stored), u = guidBytes(userGuid);
  if (!s || !u) return std::nullopt;
  std::string p;
  for (int i = 0; i < 16; ++i) {
    // XOR undoes itself: 'A' (41) with GUID byte 0F and key byte F0 is stored as BE, and BE ^ 0F ^
    // F0 is 41 again.
    char c = static_cast<char>((*s)[i] ^ (*u)[i] ^ key[i]);
    if (c == '\0') break;
    p += c;
  }
  while (!p.empty() && p.back() == ' ') p.pop_back();
  return p;
}

std::optional<std::string> legacyEncode(std::string_view password, std::string_view userGuid, const Key& key) {
  auto u = guidBytes(userGuid);
  if (!u) return std::nullopt;
  uint8_t b[16];
  for (int i = 0; i < 16; ++i) {
    uint8_t p = i < static_cast<int>(password.size()) ? static_cast<uint8_t>(password[i]) : ' ';
    b[i] = p ^ (*u)[i] ^ key[i];
  }
  return base::Guid::fromBytes(b).text();
}

Match verify(std::string_view stored, std::string_view password, std::string_view userGuid, const Key& key) {
  if (password.size() > kMaxPassword) return Match::No;
  if (isHashed(stored)) {
    auto h = hash(password, userGuid, key);
    // The comparison below reads h->size() bytes from both texts, so the lengths must agree first.
    if (!h || h->size() != stored.size()) return Match::No;
    return sodium_memcmp(h->data(), stored.data(), h->size()) == 0 ? Match::Yes : Match::No;
  }
  auto plain = legacyDecode(stored, userGuid, key);
  return plain && *plain == password ? Match::YesLegacy : Match::No;
}

}  // namespace zorv::password
