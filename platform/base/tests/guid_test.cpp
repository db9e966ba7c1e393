/*
 * Pins down how a Guid moves between its fields, its braced text and its sixteen bytes, which
 * texts are refused, and what freshly created values look like.
 */
#include "platform/base/guid.h"

#include <gtest/gtest.h>

#include <set>

using namespace zorv::base;

TEST(Guid, TextAndWindowsByteLayout) {
  // The first three fields are stored low byte first, so 0x00112233 becomes 33 22 11 00; the last
  // eight bytes keep the order of the text.
  const std::array<uint8_t, 16> bytes = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  auto g = Guid::parse("{00112233-4455-6677-8899-aabbccddeeff}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->data1, 0x00112233u);
  EXPECT_EQ(g->data2, 0x4455u);
  EXPECT_EQ(g->data3, 0x6677u);
  EXPECT_EQ(g->bytes(), bytes);
  EXPECT_EQ(g->text(), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(Guid::fromBytes(bytes.data()), *g);
  EXPECT_FALSE(g->isNull());
  EXPECT_TRUE(Guid{}.isNull());
  EXPECT_EQ(Guid{}.text(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, MalformedTextsAreRefused) {
  const char* bad[] = {
      "",
      "00112233-4455-6677-8899-AABBCCDDEEFF",     // no braces
      "{00112233-4455-6677-8899-AABBCCDDEEF}",    // one digit short
      "{00112233-4455-6677-8899-AABBCCDDEEFF0}",  // one digit long
      "{00112233-4455-6677-8899-AABBCCDDEEFG}",   // not hex
      "{00112233-4455-6677-8899_AABBCCDDEEFF}",   // wrong separator
      "{0011223-34455-6677-8899-AABBCCDDEEFF}",   // separator misplaced
      "(00112233-4455-6677-8899-AABBCCDDEEFF)",
      "{00112233-4455-6677-8899-AABBCCDDEE F}",
      "{+0112233-4455-6677-8899-AABBCCDDEEFF}",
  };
  // Several of these have the right length of 38 characters, so a check of the length alone would
  // let them pass.
  for (const char* t : bad) {
    EXPECT_FALSE(Guid::parse(t)) << t;
    EXPECT_FALSE(isGuidText(t)) << t;
  }
  EXPECT_TRUE(isGuidText("{A0B1C2D3-E4F5-a6b7-C8D9-EaFb0c1d2e3f}"));
}

TEST(Guid, CreatedGuidsAreVersion4AndDistinct) {
  std::set<Guid> seen;
  for (int i = 0; i < 200; ++i) {
    Guid g = Guid::create();
    // The top four bits of data3 hold the version, and the top two bits of data4[0] must be binary
    // 10.
    EXPECT_EQ(g.data3 >> 12, 4);
    EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
    EXPECT_EQ(Guid::parse(g.text()), g);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 200u);
}
