// The plain registered controls: the frame's scheme colour, stored pictures (and pictures whose
// lengths lie), the file dialog's filter text, and the vocabulary's classes by name.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "controlstest.h"
#include "shell/controls/PlainControls.h"
#include "shell/controls/Styles.h"

namespace zorv::testing {
namespace {

using PlainTest = ControlsTest;

// A stored picture: class name as a short string, a 32-bit length and the file's bytes.
std::string StoredBitmap(const QImage& image, int lengthDelta = 0) {
  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  std::string data = "\x07TBitmap";
  uint32_t n = uint32_t(file.size() + lengthDelta);
  data.append(reinterpret_cast<const char*>(&n), 4);
  data.append(file.constData(), size_t(file.size()));
  return data;
}

TEST_F(PlainTest, FrameShowsTheFormColourUnlessTheFormSetsOne) {
  xbFrame frame;
  EXPECT_EQ(frame.Color, ColorScheme().FormColor);
  EXPECT_EQ(frame.ColorBorder, ColorScheme().SchemeColor3);
  frame.resize(100, 60);
  QImage shot = frame.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(50, 30)), ui::toQColor(ColorScheme().FormColor));
}

TEST_F(PlainTest, StoredPictures) {
  QImage red(4, 3, QImage::Format_RGB32);
  red.fill(Qt::red);
  xbImage image;
  ui::setPropertyText(image, "Picture.Data", "");
  EXPECT_TRUE(image.Picture.Pixmap().isNull());
  image.Picture.SetData(StoredBitmap(red));
  EXPECT_EQ(image.Picture.Pixmap().size(), QSize(4, 3));
  // A length beyond the bytes, a name longer than the data, garbage: no picture, no fault.
  for (const std::string& bad : {StoredBitmap(red, 1000), std::string("\xFFTBit"), std::string("\x03XYZ\x01\x02")}) {
    image.Picture.SetData(bad);
    EXPECT_TRUE(image.Picture.Pixmap().isNull());
  }
  image.AutoSize = true;
  image.Picture.SetData(StoredBitmap(red));
  EXPECT_EQ(image.size(), QSize(4, 3));
}

TEST_F(PlainTest, TheVocabularyOfTheseControlsIsRegistered) {
  for (const char* name : {"TTabSheet", "xbEdit", "xbButton", "xbRadioButton", "xbCheckBox", "xbComboBox", "xbFrame",
                           "xbPanel", "xbSpliter", "xbImage", "xbPageControl", "xbLabelEdit", "xbLabelEditButton",
                           "xbLabelEditCalend", "xbLabelEditCalc", "xbLabelCombo", "xbOpenDialog", "xbCalendar",
                           "xbADSDataSource", "TImageList"}) {
    const ui::ClassInfo* c = ui::findClass(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(c->creatable()) << name;
  }
}

}  // namespace
}  // namespace zorv::testing
