// A Windows key or character as the console's key code (INKEY numbering): what the kit's key
// bindings are matched against and what the console control puts into the type-ahead buffer.
#include "bridge/kit/kitcore.h"

namespace {

constexpr int kNone = 0x7FFFFFFF;

struct KeyCodes {
  int vk, plain, shift, ctrl, alt;
};

constexpr KeyCodes kKeys[] = {
    {8, kNone, kNone, 127, 270},   {9, kNone, 271, 404, 421},     {13, kNone, 434, 10, 284},
    {27, kNone, kNone, kNone, 257}, {33, 18, 432, 31, 409},       {34, 3, 433, 30, 417},
    {35, 6, 431, 23, 415},          {36, 1, 430, 29, 407},        {37, 19, 424, 26, 411},
    {38, 5, 425, 397, 408},         {39, 4, 426, 2, 413},         {40, 24, 427, 401, 416},
    {45, 22, 428, 402, 418},        {46, 7, 429, 403, 419},       {112, 28, -10, -20, -30},
    {113, -1, -11, -21, -31},       {114, -2, -12, -22, -32},     {115, -3, -13, -23, -33},
    {116, -4, -14, -24, -34},       {117, -5, -15, -25, -35},     {118, -6, -16, -26, -36},
    {119, -7, -17, -27, -37},       {120, -8, -18, -28, -38},     {121, -9, -19, -29, -39},
    {122, -40, -42, -44, -46},      {123, -41, -43, -45, -47},
};

// Alt with a letter: 256 plus the key's scan code, A to Z.
constexpr int kAltLetters[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                                 305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

const KeyCodes* find(int vk) {
  for (const auto& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

int ctrlLetter(int upper) { return upper == 'W' ? 23 : 501 + (upper - 'A'); }
bool isUpperLetter(int c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

XSKIT_API int xsBlueTranslateKey(int ctrl, int alt, int shift, int key, int isChar) {
  if (isChar) {
    int upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
    if (ctrl && isUpperLetter(upper)) return ctrlLetter(upper);
    if (!ctrl && alt && isUpperLetter(upper)) return kAltLetters[upper - 'A'];
    return key;
  }
  const KeyCodes* codes = find(key);
  if (ctrl && shift && key == 9) return 423;
  if (ctrl) {
    if (codes && codes->ctrl != kNone) return codes->ctrl;
    if (isUpperLetter(key)) return ctrlLetter(key);
  }
  if (alt) {
    if (codes && codes->alt != kNone) return codes->alt;
    if (isUpperLetter(key)) return kAltLetters[key - 'A'];
    if (key == 96) return 385;
    if (key >= 97 && key <= 105) return 376 + (key - 97);
  }
  if (shift && codes && codes->shift != kNone) return codes->shift;
  if (codes && codes->plain != kNone) return codes->plain;
  return 0;
}
