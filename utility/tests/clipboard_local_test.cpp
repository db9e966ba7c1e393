// The clipboard in a process without a Qt application.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "trimbo.h"

namespace {

TEST(TrimboClipboardLocal, KeepsTextInsideTheProcess) {
  char buffer[32] = "untouched";
  // Nothing put yet: no text to give.
  EXPECT_EQ(ClipboardGetSize(), 0);
  EXPECT_EQ(ClipboardGetText(buffer, 10), 0);
  EXPECT_STREQ(buffer, "untouched");

  EXPECT_EQ(ClipboardSetText(nullptr), 0);
  EXPECT_EQ(ClipboardSetText(""), 0);
  ASSERT_EQ(ClipboardSetText("abcdef"), 1);
  EXPECT_EQ(ClipboardGetSize(), 7);
  const struct {
    int max;
    const char* stored;
  } reads[] = {{3, "abc"}, {0, ""}, {6, "abcdef"}, {31, "abcdef"}};
  for (const auto& r : reads) {
    ASSERT_EQ(ClipboardGetText(buffer, r.max), 1) << r.max;
    EXPECT_STREQ(buffer, r.stored) << r.max;
  }
  EXPECT_EQ(ClipboardGetText(nullptr, 3), 0);
  EXPECT_EQ(ClipboardGetText(buffer, -1), 0);

  // Russian text in 1251 comes back byte for byte, also when put from another thread.
  const char* russian = "\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xEB\xEA\xE0";
  std::thread([&] { EXPECT_EQ(ClipboardSetText(russian), 1); }).join();
  EXPECT_EQ(ClipboardGetSize(), static_cast<int>(std::string(russian).size()) + 1);
  ASSERT_EQ(ClipboardGetText(buffer, sizeof buffer - 1), 1);
  EXPECT_STREQ(buffer, russian);
}

}  // namespace
