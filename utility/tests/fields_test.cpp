/*
 * Checks the text format of typed fields by writing them into plain character buffers and reading
 * them back. A field is a type letter, its length as eight blank-padded hexadecimal characters,
 * then that many bytes of text. The put and get calls share a position that moves past a field on
 * success and stays put on refusal, so fields are read in the order they were written. The forms
 * ending in N also take the buffer's size, and both forms are held to the same results wherever
 * they can be.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "trimbo.h"

namespace {

// Returns just the bytes that position says were written. The '#' filling makes a byte that was
// counted but not written show up in the comparison.
std::string putOne(char type, const void* value) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  int position = 0;
  EXPECT_EQ(sockDataPut(buffer, &position, type, value), 1) << type;
  return std::string(buffer, static_cast<size_t>(position));
}

TEST(TrimboFields, PutWritesExactBytes) {
  const int32_t i255 = 255, minus7 = -7;
  const double f = 1.5, negative = -0.25;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  // The length counts the text of the value, in hexadecimal: 26 letters give 1A, and 1.5 gives 8
  // because it is written as 1.500000. A null value is written as empty text or as the number 0.
  const struct {
    char type;
    const void* value;
    std::string bytes;
  } cases[] = {
      {'S', "abc", "S       3abc"},
      {'S', "", "S       0"},
      {'S', nullptr, "S       0"},
      {'S', alphabet.c_str(), "S      1A" + alphabet},
      {'I', &i255, "I       3255"},
      {'I', nullptr, "I       10"},
      {'L', &minus7, "L       2-7"},
      {'F', &f, "F       81.500000"},
      {'F', &negative, "F       9-0.250000"},
  };
  for (const auto& c : cases) EXPECT_EQ(putOne(c.type, c.value), c.bytes);
}

TEST(TrimboFields, PutOfTextAdvancesByTwelveAndOtherTypeIsRefused) {
  char buffer[32] = {};
  int position = 0;
  ASSERT_EQ(sockDataPut(buffer, &position, 'S', "abc"), 1);
  EXPECT_EQ(position, 12);
  EXPECT_EQ(std::string(buffer, 12), "S       3abc");
  position = 0;
  int32_t out = 99;
  // The field holds text, so asking for an integer must fail and change neither the position nor
  // the output.
  EXPECT_EQ(sockDataGet(buffer, &position, 'I', &out), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(out, 99);
}

TEST(TrimboFields, TypedFieldsRoundTrip) {
  // Six decimals are what the written text keeps, so this value survives the trip. The two
  // integers are the ends of the 32-bit range.
  const double f = -12345.678901;
  const int32_t i = INT32_MIN, l = INT32_MAX;
  const char* text = "\xD2\xE5\xEA\xF1\xF2 text";  // Russian word in 1251, then Latin
  char buffer[256] = {};
  int written = 0;
  ASSERT_EQ(sockDataPut(buffer, &written, 'F', &f), 1);
  ASSERT_EQ(sockDataPut(buffer, &written, 'I', &i), 1);
  ASSERT_EQ(sockDataPut(buffer, &written, 'L', &l), 1);
  ASSERT_EQ(sockDataPut(buffer, &written, 'S', text), 1);

  // The same bytes are read twice from the start, first by the plain form and then by the bounded
  // one.
  for (bool bounded : {false, true}) {
    double gotF = 0;
    int32_t gotI = 0, gotL = 0;
    char gotS[64] = {};
    int read = 0;
    // The out size matters for text only, so the numeric reads pass 0 and still succeed.
    auto get = [&](char type, void* out, int outSize) {
      return bounded ? sockDataGetN(buffer, written, &read, type, out, outSize)
                     : sockDataGet(buffer, &read, type, out);
    };
    ASSERT_EQ(get('F', &gotF, 0), 1);
    ASSERT_EQ(get('I', &gotI, 0), 1);
    ASSERT_EQ(get('L', &gotL, 0), 1);
    ASSERT_EQ(get('S', gotS, sizeof gotS), 1);
    EXPECT_EQ(read, written);
    EXPECT_DOUBLE_EQ(gotF, -12345.678901);
    EXPECT_EQ(gotI, i);
    EXPECT_EQ(gotL, l);
    EXPECT_STREQ(gotS, text);
  }
}

TEST(TrimboFields, MalformedOrOversizeFieldsAreRefused) {
  // Each entry breaks one rule. Five letters with an out size of 5 fail because the terminator
  // needs a sixth byte; A is 10, the digits of 4294967296, which is too big for 32 bits; and 80 is
  // 128 bytes of digits, refused although their value is just 1.
  const struct {
    const char* what;
    std::string bytes;
    char type;
    int outSize;
  } cases[] = {
      {"length not hexadecimal", "S   x   3abc", 'S', 16},
      {"length all blanks", "S        abc", 'S', 16},
      {"declares more than it carries", "S       5abc", 'S', 16},
      {"header cut short", "S     ", 'S', 16},
      {"text longer than the out buffer", "S       5abcde", 'S', 5},
      {"integer with junk", "I       21x", 'I', 0},
      {"integer out of range", "I       A4294967296", 'I', 0},
      {"double with junk", "F       31.x", 'F', 0},
      {"number text of 128 bytes", "I      80" + std::string(127, '0') + "1", 'I', 0},
  };
  for (const auto& c : cases) {
    char out[16] = "untouched";
    int position = 0;
    EXPECT_EQ(sockDataGetN(c.bytes.data(), static_cast<int>(c.bytes.size()), &position, c.type, out, c.outSize), 0)
        << c.what;
    EXPECT_EQ(position, 0) << c.what;
    EXPECT_STREQ(out, "untouched") << c.what;
    if (c.outSize == 5) continue;  // the plain form cannot know the out buffer's size
    // The plain form sees the same bytes followed by a terminator.
    EXPECT_EQ(sockDataGet(c.bytes.c_str(), &position, c.type, out), 0) << c.what;
    EXPECT_EQ(position, 0) << c.what;
  }
}

TEST(TrimboFields, UnknownLetterIsSkippedOnReadAndRefusedOnWrite) {
  // The unknown field takes 9 header bytes and 2 of text, so the next field starts at 11.
  const char frame[] = "X       2abS       1z";
  int position = 0;
  char out[4] = {};
  ASSERT_EQ(sockDataGet(frame, &position, 'X', out), 1);
  EXPECT_EQ(position, 11);
  ASSERT_EQ(sockDataGet(frame, &position, 'S', out), 1);
  EXPECT_STREQ(out, "z");

  char buffer[16] = {};
  position = 0;
  EXPECT_EQ(sockDataPut(buffer, &position, 'X', "ab"), 0);
  EXPECT_EQ(position, 0);
  const double huge = 1e300;  // its "%f" text is longer than peers can take
  EXPECT_EQ(sockDataPut(buffer, &position, 'F', &huge), 0);
  // The refused writes must not have touched even the first byte.
  EXPECT_EQ(buffer[0], 0);
}

TEST(TrimboFields, BoundedPutStopsAtTheEnd) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // The size passed is that of the whole buffer, not the room left after position, so 15 is one
  // byte short and 16 fits exactly.
  int position = 4;
  EXPECT_EQ(sockDataPutN(buffer, 15, &position, 'S', "abc"), 0);  // needs 4 + 12 bytes
  EXPECT_EQ(position, 4);
  EXPECT_EQ(std::string(buffer, 16), std::string(16, '#'));
  EXPECT_EQ(sockDataPutN(buffer, 16, &position, 'S', "abc"), 1);
  EXPECT_EQ(position, 16);
}

// A frame at the very end of a readable page, followed by a page that may not be read: a field
// declaring more bytes than it carries must be refused without touching the second page.
TEST(TrimboFields, ShortFrameIsRefusedWithoutReadingPastIt) {
  // Protection works on whole pages, so the page size is asked for at run time.
  const long page = sysconf(_SC_PAGESIZE);
  void* map = mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  ASSERT_EQ(mprotect(base + page, static_cast<size_t>(page), PROT_NONE), 0);

  // Declares FF, which is 255 bytes, but carries three.
  const std::string frame = "S      FFabc";
  // The frame's last byte is the last readable one, so reading one byte further would crash the
  // test.
  char* bounded = base + page - frame.size();
  std::memcpy(bounded, frame.data(), frame.size());
  // Large enough for the declared 255 bytes, so the refusal cannot come from the size of the
  // output.
  char out[300] = {};
  int position = 0;
  EXPECT_EQ(sockDataGetN(bounded, static_cast<int>(frame.size()), &position, 'S', out, sizeof out), 0);
  // The plain form relies on the zero byte that ends every block the library keeps.
  char* plain = base + page - frame.size() - 1;
  std::memcpy(plain, frame.data(), frame.size());
  plain[frame.size()] = '\0';
  EXPECT_EQ(sockDataGet(plain, &position, 'S', out), 0);
  EXPECT_EQ(position, 0);
  munmap(map, static_cast<size_t>(page) * 2);
}

}  // namespace
