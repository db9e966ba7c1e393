// One-byte upper case, comparisons and blank trimming over Windows-1251 text.
#include "trimbo.h"

#include <climits>
#include <cstring>

namespace {

// A null text counts as an empty one.
const char* orEmpty(const char* s) { return s ? s : ""; }

int clampToInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

extern "C" {

unsigned char xsByteToUpper(unsigned char b) {
  // Latin and Russian small letters; small io (0xB8) is left alone on purpose.
  if ((b >= 0x61 && b <= 0x7A) || b >= 0xE0) return static_cast<unsigned char>(b - 0x20);
  return b;
}

int xsStrniCmp(const char* a, const char* b, int n) {
  a = orEmpty(a);
  b = orEmpty(b);
  if (!*a && !*b) return 0;
  if (!*a) return -1;
  if (!*b) return 1;
  for (int i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[i]);
    // One text ending first still compares equal: callers match a prefix within n.
    if (!ca || !cb) return 0;
    const int ua = xsByteToUpper(ca), ub = xsByteToUpper(cb);
    if (ua != ub) return ua - ub;
  }
  return 0;
}

int xsStriCmp(const char* a, const char* b, int n) { return xsStrniCmp(a, b, n); }

int xsStrCmp(const char* a, const char* b) {
  a = orEmpty(a);
  b = orEmpty(b);
  const size_t la = std::strlen(a), lb = std::strlen(b);
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca - cb;
  }
  return clampToInt(static_cast<long long>(la) - static_cast<long long>(lb));
}

char* xsRTrim(char* text) {
  if (!text || !*text) return text;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  text[len] = '\0';
  return text;
}

char* xsLTrim(char* text) {
  if (!text || !*text) return text;
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  if (lead) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  return text;
}

char* xsAllTrim(char* text) { return xsRTrim(xsLTrim(text)); }

}  // extern "C"
