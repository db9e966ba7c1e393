// Aztec barcodes: blocks made from a data file by the encoder, spread over the barcode objects of a
// prepared report, composed into each object's picture; the temporary folder's life.
#include <filesystem>
#include <fstream>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/report/codec.h"
#include "platform/report/engine.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/zalAztecView.h"
#include "taxfixture.h"

namespace zorv {
namespace {

using report::W;

class AztecTest : public testing::Test {
protected:
  void SetUp() override { RegisterAztecView(); }
  void TearDown() override { UnRegisterAztecView(); }

  // An encoder that writes `heights.size()` blocks of 10 pixels' width and the given heights.
  void FakeBlocks(std::vector<int> heights) {
    AztecManager()->Encoder = [heights](const std::string&, const std::string& folder, int) {
      for (size_t i = 0; i < heights.size(); ++i) {
        QImage block(10, heights[i], QImage::Format_Mono);
        block.fill(1);
        block.save(QString::fromStdString(folder + "b" + std::to_string(i + 1) + ".bmp"), "BMP");
      }
      return 1;
    };
    AztecManager()->ShowMessage = [this](const std::string& m) { messages.push_back(m); };
  }

  // A prepared report with `count` barcode objects (stacked blocks) over two pages.
  report::TfrPreparedPages Pages(int count) {
    report::TfrPreparedPages pages;
    std::vector<std::unique_ptr<report::TfrView>> page1, page2;
    for (int i = 0; i < count; ++i) {
      auto v = std::make_unique<TZorvAztecView>();
      v->Name = "Aztec" + std::to_string(i + 1);
      (i % 2 ? page2 : page1).push_back(std::move(v));
    }
    pages.AddPage(794, 1123, 0, page1);
    pages.AddPage(794, 1123, 0, page2);
    return pages;
  }

  std::vector<QImage> Pictures(const report::TfrPreparedPages& pages) {
    std::vector<QImage> out;
    for (int p = 0; p < pages.Count(); ++p)
      for (const auto& o : pages.LoadObjects(p)) out.push_back(static_cast<TZorvAztecView&>(*o).Picture);
    return out;
  }

  std::vector<std::string> messages;
};

TEST_F(AztecTest, TheHeaderFlagFollowsTheBarcodeObjectsAlive) {
  report::TfrReport report;
  report::CurrentState& current = report::frCurrent();
  report::TfrReport* was = current.report;
  current.report = &report;
  {
    auto first = std::make_unique<TZorvAztecView>();
    EXPECT_EQ(report.ReportData.HasAztecViews, 1);
    std::unique_ptr<report::TfrView> copy = first->Clone();
    first.reset();
    EXPECT_EQ(report.ReportData.HasAztecViews, 1) << "a copy is still there";
    copy.reset();
    EXPECT_EQ(report.ReportData.HasAztecViews, 0) << "the last barcode went";
  }
  current.report = was;
}

TEST_F(AztecTest, FilesAreDealtToTheObjectsInTurn) {
  FakeBlocks({10, 20, 30, 40, 50});
  AztecManager()->SetSourceFile("data.txt");
  report::TfrPreparedPages pages = Pages(2);  // Aztec1 on page 1, Aztec2 on page 2
  AztecManager()->ApplyToPages(pages);
  std::vector<QImage> pictures = Pictures(pages);
  ASSERT_EQ(pictures.size(), 2u);
  // Stacked with 20 between: files 1, 3, 5 and files 2, 4.
  EXPECT_EQ(pictures[0].height(), (10 + 20) + (30 + 20) + (50 + 20));
  EXPECT_EQ(pictures[1].height(), (20 + 20) + (40 + 20));
  EXPECT_EQ(pictures[0].depth(), 1);
  EXPECT_TRUE(messages.empty());

  // A report whose barcode object names no data file gets none of the earlier file's blocks.
  const std::string folder = AztecManager()->Folder;
  AztecManager()->SetSourceFile("");
  report::TfrPreparedPages next = Pages(2);
  AztecManager()->ApplyToPages(next);
  EXPECT_TRUE(AztecManager()->Files.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
  for (const QImage& picture : Pictures(next)) EXPECT_TRUE(picture.isNull());
}

TEST_F(AztecTest, MoreThanThreeBlocksOnOneObjectWarnAndObjectsWithoutFilesAreCleared) {
  FakeBlocks({10, 10, 10, 10});
  AztecManager()->SetSourceFile("data.txt");
  report::TfrPreparedPages one = Pages(1);
  AztecManager()->ApplyToPages(one);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, 36), W("Не правильно сформирован Aztec код.\r\n").substr(0, 36));
  EXPECT_EQ(Pictures(one)[0].height(), 4 * 30);  // kept

  // Three objects and two files: the third had a picture and loses it.
  report::TfrPreparedPages three = Pages(3);  // page 1: Aztec1, Aztec3; page 2: Aztec2
  auto objects = three.LoadObjects(1);
  static_cast<TZorvAztecView&>(*objects[0]).Picture = QImage(5, 5, QImage::Format_Mono);
  three.SaveObjects(1, objects);
  FakeBlocks({10, 20});
  AztecManager()->SetSourceFile("data2.txt");
  AztecManager()->ApplyToPages(three);
  std::vector<QImage> pictures = Pictures(three);
  EXPECT_EQ(pictures[0].height(), 30);
  EXPECT_EQ(pictures[1].height(), 40);
  EXPECT_TRUE(pictures[2].isNull());
}

TEST_F(AztecTest, TurnedBlocksGoSideBySideFromTheRightAndStayInsideThePicture) {
  TZorvAztecView view;
  view.Orientation = 0;
  view.dx = 100;
  view.dy = 30;
  view.StartComposite();
  QImage block(40, 30, QImage::Format_RGB32);  // 40 wide: turned, 40 tall: cut at 30
  block.fill(Qt::black);
  view.AddBlock(block);
  view.AddBlock(block);
  EXPECT_TRUE(view.FinishComposite());
  ASSERT_EQ(view.Picture.size(), QSize(100, 30));
  // First block: columns 70..99; the second: 30 to the left of it after the gap of 20.
  EXPECT_EQ(QColor(view.Picture.pixel(99, 0)), QColor(Qt::black));
  EXPECT_EQ(QColor(view.Picture.pixel(70, 29)), QColor(Qt::black));
  EXPECT_EQ(QColor(view.Picture.pixel(60, 10)), QColor(Qt::white));
  EXPECT_EQ(QColor(view.Picture.pixel(20, 10)), QColor(Qt::black));
  EXPECT_EQ(QColor(view.Picture.pixel(19, 10)), QColor(Qt::white));
}

// An empty data file through the real encoder: the user sees why no barcode came, in a message box.
TEST_F(AztecTest, AnEmptyDataFileIsShownInAMessageBox) {
  const std::string source = testing::TempDir() + "aztec_empty.txt";
  std::ofstream(source, std::ios::binary).flush();
  std::vector<std::string> boxes;
  auto previous = ui::setMessageBoxHook([&](const ui::MessageBoxParams& box) -> std::optional<int> {
    boxes.push_back(box.text);
    return ui::mrOk;
  });
  AztecManager()->SetSourceFile(source);
  report::TfrPreparedPages pages = Pages(1);
  AztecManager()->ApplyToPages(pages);
  ui::setMessageBoxHook(previous);
  EXPECT_EQ(boxes, std::vector<std::string>{W("Ошибочное завершение функции CreateAztecBarCodeFiles из библиотеки "
                                              "VAztecBarCode.dll")});
  EXPECT_TRUE(Pictures(pages)[0].isNull());
}

TEST_F(AztecTest, EncoderFailuresAreShownAndTriedAgainNextTime) {
  struct Case {
    int result;
    const char* message;
  };
  for (const Case& c : {Case{0, "Ошибочное завершение функции CreateAztecBarCodeFiles из библиотеки VAztecBarCode.dll"},
                        Case{2, "Не найдена функция CreateAztecBarCodeFiles в библиотеке VAztecBarCode.dll"},
                        Case{3, "Не найдена библиотека VAztecBarCode.dll"}}) {
    messages.clear();
    AztecManager()->ShowMessage = [this](const std::string& m) { messages.push_back(m); };
    AztecManager()->Encoder = [&](const std::string&, const std::string& folder, int) {
      std::ofstream(folder + "half.bmp") << "x";
      return c.result;
    };
    AztecManager()->SetSourceFile("data.txt");
    report::TfrPreparedPages pages = Pages(1);
    AztecManager()->ApplyToPages(pages);
    EXPECT_EQ(messages, std::vector<std::string>{W(c.message)});
    EXPECT_TRUE(AztecManager()->Files.empty());
    EXPECT_TRUE(AztecManager()->Folder.empty());
    EXPECT_TRUE(AztecManager()->OutOfDate);
    EXPECT_TRUE(Pictures(pages)[0].isNull());
  }
}

TEST_F(AztecTest, LibzintBlocksInAPrivateFolderThatGoesWithTheManager) {
  const std::string source = testing::TempDir() + "aztec_source.txt";
  std::ofstream(source, std::ios::binary) << std::string(2 * kAztecBlockBytes + 100, 'Z');
  AztecManager()->SetSourceFile(source);
  AztecManager()->EnsureBitmaps();
  ASSERT_EQ(AztecManager()->Files.size(), 3u);
  const std::string folder = AztecManager()->Folder;
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  QImage first(QString::fromStdString(AztecManager()->Files[0]));
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.depth(), 1);
  EXPECT_GT(first.width(), 20);
  // A new source makes new bitmaps in a new folder; the old one goes.
  AztecManager()->SetSourceFile(source);
  AztecManager()->EnsureBitmaps();
  EXPECT_FALSE(std::filesystem::exists(folder));
  const std::string second = AztecManager()->Folder;
  UnRegisterAztecView();
  EXPECT_FALSE(std::filesystem::exists(second));
  RegisterAztecView();

  EXPECT_EQ(CreateAztecBarCodeFiles(source + ".missing", testing::TempDir(), 1), 0);

  // A script names its Cyrillic data file in the system's 8-bit text; the disk holds it in UTF-8.
  const std::string cyrillic = testing::TempDir() + "Данные_штрихкода.txt";
  std::filesystem::copy_file(source, cyrillic, std::filesystem::copy_options::overwrite_existing);
  const std::string blocks = testing::TempDir() + "aztec_cyrillic_blocks";
  std::filesystem::create_directories(blocks);
  EXPECT_EQ(CreateAztecBarCodeFiles(W(cyrillic), blocks, 1), 1);
  EXPECT_TRUE(std::filesystem::exists(blocks + "/block0001.bmp"));
}

TEST_F(AztecTest, TheObjectKeepsItsPictureAndOrientationInTheStream) {
  TZorvAztecView view;
  view.Name = "Code";
  view.Orientation = 0;
  view.Picture = QImage(8, 4, QImage::Format_Mono);
  view.Picture.fill(1);
  AztecManager()->SetSourceFile("form.txt");
  report::StreamWriter w;
  report::WriteObject(w, view, report::StreamMode{true});
  w.Byte(0x5A);  // what follows the record stays in place
  std::string bytes = w.Take();
  AztecManager()->SetSourceFile("");
  report::StreamReader r(bytes);
  auto back = report::ReadObject(r, report::StreamMode{true});
  auto& v = dynamic_cast<TZorvAztecView&>(*back);
  EXPECT_EQ(v.Orientation, 0);
  EXPECT_EQ(v.Picture.size(), QSize(8, 4));
  EXPECT_EQ(AztecManager()->SourceFile, "form.txt");
  EXPECT_EQ(r.Byte(), 0x5A);
}

}  // namespace
}  // namespace zorv
