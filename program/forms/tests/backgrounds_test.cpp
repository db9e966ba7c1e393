// The main window's backgrounds in the program: by the colour-scheme file, else the default names.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "program/forms/Backgrounds.h"
#include "shell/core/DataModule.h"
#include "shell/core/Z5Settings.h"
#include "shelltest.h"

namespace zorv::testing {
namespace {

void SaveImage(const std::string& path, QColor colour) {
  // One solid colour is enough, as the test reads a single pixel to tell which file was loaded.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
}

class ProgramBackgrounds : public ShellTest {};

TEST_F(ProgramBackgrounds, SchemeFileNamesThePicturesElseTheDefaultNames) {
  ActiveConfig.IMAGES_PATH = dir / "images/";
  ActiveConfig.APP_PATH = dir / "bin/";
  std::filesystem::create_directories(dir / "images");
  // Blue.bmp can be reached only through the scheme, MainFormBack.bmp only by its default name.
  // StatusBarBack.bmp exists but is no picture, and there is no file for the task bar.
  SaveImage(dir / "images/Blue.bmp", Qt::blue);
  SaveImage(dir / "images/MainFormBack.bmp", Qt::red);
  dir.write("images/StatusBarBack.bmp", "not a picture");
  dir.write("bin/scheme.ini", "[COLORS]\r\nToolBarBackFile=Blue.bmp\r\n");
  WriteRegValue("ColorSheme", "scheme.ini", kRootMachine, kKeyMachine);

  // Must come before the TDM is made, since the pictures are checked right after its construction.
  forms::InstallBackgrounds();
  DM = new TDM();
  // Cleared at once, so that a TDM made later does not pick up this static setting.
  TDM::LoadColorSchemeVariant = nullptr;
  ASSERT_TRUE(DM->ToolBarBack.has_value());
  EXPECT_EQ(DM->ToolBarBack->pixelColor(1, 1), QColor(Qt::blue));
  ASSERT_TRUE(DM->MainFormBack.has_value()) << "no key: the default name";
  EXPECT_EQ(DM->MainFormBack->pixelColor(1, 1), QColor(Qt::red));
  EXPECT_FALSE(DM->TaskBarBack.has_value()) << "missing file";
  EXPECT_FALSE(DM->StatusBarBack.has_value()) << "a file that does not load";
  EXPECT_NE(ErrorLog().find("LoadBack: " + W("Возникли ошибки при загрузке ")), std::string::npos) << U(ErrorLog());
  delete DM;

  // Without the setting: every default name; without the load flag: none.
  WriteRegValue("ColorSheme", "", kRootMachine, kKeyMachine);
  std::optional<QImage> cell;
  forms::LoadBack(cell, "MainFormBack.bmp", true);
  EXPECT_TRUE(cell.has_value());
  // The cell still holds the picture of the call before, so this shows that a false flag empties
  // it rather than leaving it alone.
  forms::LoadBack(cell, "MainFormBack.bmp", false);
  EXPECT_FALSE(cell.has_value());
}

}  // namespace
}  // namespace zorv::testing
