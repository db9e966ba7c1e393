// The script console's key codes: every row of the Windows-key table, the letter and keypad codes,
// and the key-name table against the list the script windows are written for.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui/inkeys.h"

namespace zorv::ui::inkey {
namespace {

// Short form of kNone that keeps the rows aligned; it marks a key and modifier pair that has no
// code.
constexpr int N = kNone;

TEST(InkeyCodes, EveryKeyOfTheTableByModifier) {
  // A row is the virtual key, then its code plain and with Shift, Ctrl and Alt. Row {13, N, 434,
  // 10, 284} gives Enter 434 with Shift, which the name test below finds as "Shift+Enter".
  const KeyCodes table[] = {
      {8, N, N, 127, 270},      {9, N, 271, 404, 421},    {13, N, 434, 10, 284},   {27, N, N, N, 257},
      {33, 18, 432, 31, 409},   {34, 3, 433, 30, 417},    {35, 6, 431, 23, 415},   {36, 1, 430, 29, 407},
      {37, 19, 424, 26, 411},   {38, 5, 425, 397, 408},   {39, 4, 426, 2, 413},    {40, 24, 427, 401, 416},
      {45, 22, 428, 402, 418},  {46, 7, 429, 403, 419},   {112, 28, -10, -20, -30}, {113, -1, -11, -21, -31},
      {114, -2, -12, -22, -32}, {115, -3, -13, -23, -33}, {116, -4, -14, -24, -34}, {117, -5, -15, -25, -35},
      {118, -6, -16, -26, -36}, {119, -7, -17, -27, -37}, {120, -8, -18, -28, -38}, {121, -9, -19, -29, -39},
      {122, -40, -42, -44, -46}, {123, -41, -43, -45, -47},
  };
  for (const KeyCodes& want : table) {
    const KeyCodes* got = codesOfKey(want.vk);
    // A missing row ends the test here, before the lines below would read through a null pointer.
    ASSERT_NE(got, nullptr) << want.vk;
    EXPECT_EQ(got->plain, want.plain) << want.vk;
    EXPECT_EQ(got->shift, want.shift) << want.vk;
    EXPECT_EQ(got->ctrl, want.ctrl) << want.vk;
    EXPECT_EQ(got->alt, want.alt) << want.vk;
  }
  // Keys outside the table give a null pointer, not a row of kNone; 124 is the first code past the
  // last row, 123.
  for (int vk : {0, 16, 17, 18, 32, 48, 65, 90, 96, 124, 255}) EXPECT_EQ(codesOfKey(vk), nullptr) << vk;
}

TEST(InkeyCodes, LettersAndKeypadDigits) {
  const int alt[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                       305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};
  for (char c = 'A'; c <= 'Z'; ++c) {
    EXPECT_EQ(altLetter(c), alt[c - 'A']) << c;
    // 'A' gives 501 and 'Z' 526; 'W' leaves the run with 23, where the formula would give 523.
    EXPECT_EQ(ctrlLetter(c), c == 'W' ? 23 : 501 + (c - 'A')) << c;
  }
  EXPECT_EQ(altKeypadDigit(0), 385);
  // Zero follows nine: 1 to 9 give 376 to 384, and 0 gives 385.
  for (int d = 1; d <= 9; ++d) EXPECT_EQ(altKeypadDigit(d), 375 + d);
}

TEST(InkeyNames, TheTableInItsOrderAndItsLookUp) {
  std::ifstream file(ZORV_UI_GOLDEN_DIR "/inkey_names.txt");
  ASSERT_TRUE(file) << "golden list";
  std::vector<std::pair<std::string, int>> want;
  for (std::string line; std::getline(file, line);) {
    // Splits at the last '=', so a name may itself contain that sign.
    size_t eq = line.rfind('=');
    want.emplace_back(line.substr(0, eq), std::stoi(line.substr(eq + 1)));
  }
  ASSERT_EQ(want.size(), 182u);
  EXPECT_EQ(names(), want);
  for (auto& [name, code] : want) EXPECT_EQ(codeOfName(name), code) << name;
  EXPECT_EQ(codeOfName("ctrl+f5"), -24);
  EXPECT_EQ(codeOfName("Shift+Enter"), 434);
  // Case is ignored, as the two lines above show, but spaces are not: the trailing one in "ALT+F4
  // " makes the name unknown.
  for (const char* missing : {"A", "CTRL+SHIFT+TAB", "", "F13", "ALT+F4 "})
    EXPECT_EQ(codeOfName(missing), kUnknownName) << missing;
}

}  // namespace
}  // namespace zorv::ui::inkey
