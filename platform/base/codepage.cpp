/*
 * Converts text between Windows-1251, CP866 and UTF-8, and folds letter case in Windows-1251. Two
 * tables give the Unicode value of each upper-half byte, while bytes below 0x80 are ASCII and pass
 * through. Reverse turns a table round for the way back, and Recode joins both directions into a
 * direct byte-to-byte map. These derived tables are built on first use by small accessor functions
 * and are only read afterwards. The public functions at the end pick the right table and hand over
 * to the shared helpers.
 */
#include "platform/base/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zorv::base {
namespace {

// Upper half (0x80..0xFF) of Windows-1251; the lower half is ASCII.
constexpr char16_t k1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 (0x98 undefined)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0 А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8 ..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0 а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8 ..я
};

// Upper half of CP866 (DOS Cyrillic).
constexpr char16_t k866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80 А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98 ..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0 а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8 ..п
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 shades, box drawing
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0 р..
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8 ..я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0 Ё ё Є є Ї ї Ў ў
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

// Byte 0xC0 of Windows-1251 reads high[0x40], which is U+0410.
char32_t tableToUnicode(const char16_t (&high)[128], unsigned char b) {
  return b < 0x80 ? char32_t(b) : char32_t(high[b - 0x80]);
}

// Reverse lookup for the Unicode -> byte direction without scanning the table per character.
struct Reverse {
  std::array<std::pair<char16_t, unsigned char>, 128> pairs{};
  // Sorting by Unicode value is what allows the binary search in find.
  explicit Reverse(const char16_t (&high)[128]) {
    for (int i = 0; i < 128; ++i) pairs[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(pairs.begin(), pairs.end());
  }
  // Returns the byte for a character, or -1 when the code page lacks it.
  int find(char32_t c) const {
    if (c < 0x80) return int(c);
    // U+FFFD fills the undefined slot 0x98 of Windows-1251 and also marks malformed UTF-8, so it
    // must not be found as a real character. Values above 0xFFFF are turned away before the cast,
    // which would cut U+10410 down to U+0410.
    if (c == 0xFFFD || c > 0xFFFF) return -1;
    // The byte 0 in the key sorts before any stored byte, so the search lands on the first pair
    // with this character: U+0410 gives 0xC0 in Windows-1251.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::pair<char16_t, unsigned char>(char16_t(c), 0));
    return it != pairs.end() && it->first == c ? it->second : -1;
  }
};

// Built on the first call, which also makes it ready whenever another table's construction asks
// for it.
const Reverse& reverse1251() {
  static const Reverse r(k1251High);
  return r;
}
const Reverse& reverse866() {
  static const Reverse r(k866High);
  return r;
}

// Byte-to-byte table between two code pages through Unicode; bytes the target lacks become '?'.
struct Recode {
  std::array<unsigned char, 256> map{};
  // CP866 byte 0x80 is U+0410 and becomes 0xC0 in Windows-1251; the shade 0xB0 is U+2591, which
  // Windows-1251 lacks, and becomes '?'.
  Recode(const char16_t (&from)[128], const Reverse& to) {
    for (int b = 0; b < 256; ++b) {
      int t = to.find(tableToUnicode(from, static_cast<unsigned char>(b)));
      map[b] = static_cast<unsigned char>(t < 0 ? '?' : t);
    }
  }
  // One byte in, one byte out, so the length stays the same. A character turned into '?' can't be
  // brought back.
  std::string apply(std::string_view text) const {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = char(map[static_cast<unsigned char>(text[i])]);
    return out;
  }
};

const Recode& from866() {
  static const Recode r(k866High, reverse1251());
  return r;
}
const Recode& to866() {
  static const Recode r(k1251High, reverse866());
  return r;
}


// U+0410 takes two bytes: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90. U+2116 takes three: E2 84
// 96.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `i`; returns U+FFFD and advances one byte on malformed input
// (overlong forms, surrogates and truncated sequences included).
char32_t nextUtf8(std::string_view s, size_t& i) {
  // The caller makes sure that i is inside the text; i moves forward on each call, so a loop over
  // the text ends.
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // Lead bytes C2..DF start two bytes, E0..EF three and F0..F4 four. The rest give 0: stray
  // continuation bytes, C0 and C1, which could only begin overlong forms, and F5 upward, which
  // lies beyond Unicode.
  int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? (b < 0xF0 ? 3 : 0) : b >= 0xC2 ? 2 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4. For
  // D0 90 this is 0x10, and the loop makes (0x10 << 6) | 0x10 = 0x410.
  char32_t c = b & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      // Skipping just the lead byte keeps what follows: D0 41 gives U+FFFD and then the letter A.
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (t & 0x3F);
  }
  // Two-byte forms need no check here, as a lead of C2 or more already gives at least U+0080.
  if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (len == 4 && (c < 0x10000 || c > 0x10FFFF))) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

std::string tableToUtf8(const char16_t (&high)[128], std::string_view text) {
  std::string out;
  // Cyrillic letters take two bytes each in UTF-8. Signs such as U+2116 take three, and the string
  // grows if needed.
  out.reserve(text.size() * 2);
  for (char ch : text) appendUtf8(out, tableToUnicode(high, static_cast<unsigned char>(ch)));
  return out;
}

// A valid character that the code page lacks gives one replacement, whatever its length in UTF-8.
// Malformed input gives one per skipped byte, so a cut-off E2 84 at the end gives two.
std::string utf8ToTable(const Reverse& rev, std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int b = rev.find(nextUtf8(text, i));
    out += b < 0 ? replacement : char(b);
  }
  return out;
}

struct CaseTables {
  std::array<unsigned char, 256> upper{}, lower{};
  CaseTables() {
    // Bytes start out mapped to themselves, so digits, signs and whatever is not paired below pass
    // through unchanged.
    for (int b = 0; b < 256; ++b) upper[b] = lower[b] = static_cast<unsigned char>(b);
    auto pair = [this](int up, int low) {
      upper[low] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(low);
    };
    for (int b = 'A'; b <= 'Z'; ++b) pair(b, b + 32);
    for (int b = 0xC0; b <= 0xDF; ++b) pair(b, b + 32);  // А..Я / а..я
    // These two lie 16 apart, not 32, and outside the run of the other letters, so they need a
    // pair of their own.
    pair(0xA8, 0xB8);                                  // Ё / ё
  }
};

const CaseTables& caseTables() {
  static const CaseTables t;
  return t;
}

}  // namespace

char32_t cp1251ToUnicode(unsigned char b) { return tableToUnicode(k1251High, b); }
// Gives -1 for a character outside Windows-1251, so the result has to be checked before it is used
// as a byte.
int unicodeToCp1251(char32_t c) { return reverse1251().find(c); }

std::string cp1251ToUtf8(std::string_view text) { return tableToUtf8(k1251High, text); }
std::string utf8ToCp1251(std::string_view text, char replacement) {
  return utf8ToTable(reverse1251(), text, replacement);
}

// Unlike the conversions from UTF-8, which let the caller choose the replacement, this pair puts
// '?' for what the target lacks.
std::string cp866ToCp1251(std::string_view text) { return from866().apply(text); }
std::string cp1251ToCp866(std::string_view text) { return to866().apply(text); }
std::string cp866ToUtf8(std::string_view text) { return tableToUtf8(k866High, text); }
std::string utf8ToCp866(std::string_view text, char replacement) {
  return utf8ToTable(reverse866(), text, replacement);
}

unsigned char upper1251(unsigned char b) { return caseTables().upper[b]; }
unsigned char lower1251(unsigned char b) { return caseTables().lower[b]; }

// The cast to unsigned char matters: where char is signed, a Cyrillic byte would otherwise be a
// negative index.
std::string upper1251(std::string_view text) {
  const auto& t = caseTables().upper;
  std::string out(text);
  for (char& c : out) c = char(t[static_cast<unsigned char>(c)]);
  return out;
}

std::string lower1251(std::string_view text) {
  const auto& t = caseTables().lower;
  std::string out(text);
  for (char& c : out) c = char(t[static_cast<unsigned char>(c)]);
  return out;
}

// Orders by upper-cased byte value, not by alphabet: Ё (0xA8) comes before А (0xC0). The sign of
// the result counts, not its size. If one text begins the other, the shorter goes first: "ab"
// against "ABC" gives -1.
int compareNoCase1251(std::string_view a, std::string_view b) {
  const auto& t = caseTables().upper;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = t[static_cast<unsigned char>(a[i])], y = t[static_cast<unsigned char>(b[i])];
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool equalNoCase1251(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareNoCase1251(a, b) == 0;
}

// A letter is a byte that has a case pair in CaseTables: Latin, А..я, Ё and ё.
bool isAlpha1251(unsigned char b) { return upper1251(b) != lower1251(b); }

}  // namespace zorv::base
