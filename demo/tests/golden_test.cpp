// The golden comparison itself: the tolerance's two limits, the size, X window dumps read in both
// byte orders, and a check that never writes a golden.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <filesystem>

#include "golden.h"
#include "platform/base/tests/tempdir.h"

namespace zorv::demo::golden {
namespace {

// The fill is needed because a QImage made from a size alone starts with undefined pixels.
QImage Plain(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(Golden, ThresholdAndFractionDecideTogether) {
  const QImage golden = Plain(10, 10, qRgb(100, 100, 100));
  struct Case {
    const char* what;
    int changed;    // pixels changed, from the top-left
    int by;         // how much their green channel moves
    long differing;
    bool matches;
  };
  const Tolerance tolerance{40, 0.02};
  // The cases sit on both sides of each limit. With 100 pixels, a change of 40 is not above the
  // threshold and counts none, while 41 counts; two such pixels give 0.02, which still matches,
  // and three give 0.03, which does not.
  for (const Case& c : {Case{"the same", 0, 0, 0, true}, Case{"all within the threshold", 100, 40, 0, true},
                        Case{"two beyond it: the fraction allowed", 2, 41, 2, true},
                        Case{"three beyond it: over the fraction", 3, 41, 3, false},
                        Case{"everything far off", 100, 155, 100, false}}) {
    QImage shot = golden;
    // Walks along the rows of ten, so i = 10 would be the first pixel of the second row. The copy
    // shares its data with the golden until the first setPixel detaches it, so the golden keeps
    // its colour.
    for (int i = 0; i < c.changed; ++i) shot.setPixel(i % 10, i / 10, qRgb(100, 100 + c.by, 100));
    const Comparison r = Compare(shot, golden, tolerance);
    EXPECT_TRUE(r.sameSize) << c.what;
    EXPECT_EQ(r.differing, c.differing) << c.what;
    EXPECT_EQ(r.matches, c.matches) << c.what;
  }
  EXPECT_FALSE(Compare(Plain(10, 11, qRgb(100, 100, 100)), golden).matches) << "another size never matches";
  EXPECT_FALSE(Compare(QImage(), golden).matches);
}

// A 2x1 dump, 32 bits per pixel, red and blue, in the byte order given (0: least significant first).
QByteArray Xwd(uint32_t byteOrder) {
  QByteArray bytes;
  auto card = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.append(char((v >> s) & 0xFF));
  };
  const char name[] = "shot";
  // The size counts the name with its closing zero: 100 + 5 is 105, where the pixels start, as the
  // dump has no colour map entries.
  const uint32_t header = 100 + sizeof name;
  for (uint32_t v : {header, 7u, 2u, 24u, 2u, 1u, 0u, byteOrder, 32u, byteOrder, 32u, 32u, 8u, 4u, 0xFF0000u,
                     0xFF00u, 0xFFu, 8u, 0u, 0u, 2u, 1u, 0u, 0u, 0u})
    card(v);
  bytes.append(name, sizeof name);
  for (uint32_t pixel : {0xFF0000u, 0x0000FFu})
    for (int i = 0; i < 4; ++i) bytes.append(char(byteOrder == 0 ? pixel >> (8 * i) : pixel >> (8 * (3 - i))));
  return bytes;
}

TEST(Golden, WindowDumpsReadInEitherByteOrderAndDamagedOnesDoNot) {
  base::testing::TempDir dir;
  for (uint32_t order : {0u, 1u}) {
    const std::string file = dir / ("shot" + std::to_string(order) + ".xwd");
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Xwd(order));
    out.close();
    const QImage image = Load(file);
    ASSERT_EQ(image.size(), QSize(2, 1)) << order;
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0)) << order;
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255)) << order;
  }
  const std::string cut = dir / "cut.xwd";
  QFile out(QString::fromStdString(cut));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // The whole dump is 113 bytes: 105 of header and name, then two pixels of 4. Cutting it to 110
  // leaves the header complete, so it is the test of the pixel data's length that must refuse it.
  out.write(Xwd(1).left(110));
  out.close();
  EXPECT_TRUE(Load(cut).isNull()) << "pixels past the end of the file are not read";
}

TEST(Golden, AMissingGoldenFailsSaysHowToAcceptAndIsNotWritten) {
  base::testing::TempDir dir;
  const std::string shot = dir / "shot.png", golden = dir / "golden.png";
  ASSERT_TRUE(Plain(4, 4, qRgb(1, 2, 3)).save(QString::fromStdString(shot)));
  // With no golden on disk, Check returns before it compares anything, so this call writes no
  // difference picture either.
  Verdict v = Check(shot, golden);
  EXPECT_FALSE(v.matches);
  EXPECT_NE(v.message.find("zorv_demo_golden accept"), std::string::npos) << v.message;
  EXPECT_FALSE(std::filesystem::exists(golden));
  // Red is now 200 against the shot's 1, a distance of 199 in all 16 pixels, so the default
  // tolerance is exceeded and the check fails on content, not on size.
  ASSERT_TRUE(Plain(4, 4, qRgb(200, 2, 3)).save(QString::fromStdString(golden)));
  v = Check(shot, golden);
  EXPECT_FALSE(v.matches);
  EXPECT_TRUE(std::filesystem::exists(shot + ".diff.png")) << v.message;
  EXPECT_EQ(Load(golden).pixel(0, 0), qRgb(200, 2, 3)) << "a failed check leaves the golden as it was";
}

}  // namespace
}  // namespace zorv::demo::golden
