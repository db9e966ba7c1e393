// Drawing of report objects, checked as geometry (where each text run goes) and on pixels of a
// rendered fixture page, which is also written out as a PNG for the eye.
#include <filesystem>
#include <sstream>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include "platform/base/tests/tempdir.h"
#include "platform/report/pdf.h"
#include "platform/report/prepared.h"
#include "platform/report/render.h"
#include "platform/report/codec.h"
#include "testutil.h"

namespace zorv::report {
namespace {

// The lines go into the memo untouched, one string per text line, and only the rectangle and the
// text are set. Each test then sets just the alignment, rotation, flags or frame it is about and
// leaves the rest at its defaults.
TfrMemoView Memo(int x, int y, int w, int h, std::vector<std::string> lines) {
  TfrMemoView memo;
  memo.x = x, memo.y = y, memo.dx = w, memo.dy = h;
  memo.Memo = std::move(lines);
  return memo;
}

// TemplateFont wants a paint device as well as the memo. One pixel is enough, since nothing is
// drawn on it. Tests must measure with this font and pass the same one to LayoutMemo, or the
// expected positions would come from other metrics.
QFont FontFor(const TfrMemoView& memo) {
  QImage page(1, 1, QImage::Format_RGB32);
  return TemplateFont(memo, &page);
}

// Text turned by 270 runs down the page, so its first line lies against the right edge and later
// lines stack to the left. For this memo the first origin is x = 100 + 80 less the gap and y = 50
// plus the gap.
TEST(MemoLayout, Rotation270StartsAtTheRightEdgeReadingDownwards) {
  TfrMemoView memo = Memo(100, 50, 80, 200, {"first", "second"});
  memo.Rotation = 270;
  memo.Flags |= flVertical;
  memo.Alignment = alLeft;
  QFont font = FontFor(memo);
  auto runs = LayoutMemo(memo, font);
  ASSERT_EQ(runs.size(), 2u);
  // One line's step is the font's height plus the memo's own LineSpacing, so a layout that dropped
  // either part would fail the check on the second run.
  const double pitch = QFontMetricsF(font).height() + memo.LineSpacing;
  EXPECT_DOUBLE_EQ(runs[0].angle, 270);
  EXPECT_DOUBLE_EQ(runs[0].origin.x(), 100 + 80 - kTextGapX);
  EXPECT_DOUBLE_EQ(runs[0].origin.y(), 50 + kTextGapY);
  EXPECT_DOUBLE_EQ(runs[1].origin.x(), runs[0].origin.x() - pitch);
  EXPECT_DOUBLE_EQ(runs[1].origin.y(), runs[0].origin.y());
}

// For turned text the alignment acts along the object's height, and its sense depends on the
// direction of reading: alLeft means the top at 270 but the bottom at 90.
TEST(MemoLayout, AlongTheLineOfTurnedTextFollowsTheAlignment) {
  struct Case {
    int rotation;
    uint8_t alignment;
    const char* what;
  };
  // Ends of the text along the object's height: [top gap, bottom gap].
  for (const Case& c : {Case{270, alLeft, "starts at the top"}, Case{270, alRight, "ends at the bottom"},
                        Case{90, alLeft, "starts at the bottom"}, Case{90, alRight, "ends at the top"},
                        Case{270, alCenter, "centred"}}) {
    SCOPED_TRACE(c.what);
    TfrMemoView memo = Memo(0, 0, 40, 300, {"abc"});
    memo.Rotation = c.rotation;
    memo.Alignment = c.alignment;
    QFont font = FontFor(memo);
    auto runs = LayoutMemo(memo, font);
    ASSERT_EQ(runs.size(), 1u);
    const double len = QFontMetricsF(font).horizontalAdvance("abc");
    const double y = runs[0].origin.y();
    // The origin is where reading begins. At 270 the text extends down from it, covering y to y +
    // len; at 90 it extends up, covering y - len to y. Both are turned into a top and a bottom end
    // here, so the checks below need not care about direction.
    const double start = c.rotation == 270 ? y : y - len, end = c.rotation == 270 ? y + len : y;
    if (c.alignment == alLeft && c.rotation == 270) {
      EXPECT_DOUBLE_EQ(start, kTextGapY);
    } else if (c.alignment == alRight && c.rotation == 270) {
      EXPECT_DOUBLE_EQ(end, 300 - kTextGapY);
    } else if (c.alignment == alLeft && c.rotation == 90) {
      EXPECT_DOUBLE_EQ(end, 300 - kTextGapY);
    } else if (c.alignment == alRight && c.rotation == 90) {
      EXPECT_DOUBLE_EQ(start, kTextGapY);
    } else {
      // Centred turned text is expected one unit below the middle of the height: 300 / 2 + 1 =
      // 151. The right-to-left test expects exactly 150 for its centred case, which is not turned.
      EXPECT_NEAR((start + end) / 2, 150 + 1, 0.01);
    }
    // The whole text lies across inside the object.
    const double across = QFontMetricsF(font).height();
    // The thickness of the line lies to the left of the origin at 270 and to its right at 90, so
    // only the first case subtracts the font height to find the left edge.
    const double left = c.rotation == 270 ? runs[0].origin.x() - across : runs[0].origin.x();
    EXPECT_GE(left, 0);
    EXPECT_LE(left + across, 40);
  }
}

// The vertical flag alone gives an angle of 90. Once Rotation is set to 270 that angle wins,
// although the flag is still on.
TEST(MemoLayout, RotationTakesPrecedenceOverTheVerticalFlag) {
  TfrMemoView memo = Memo(0, 0, 40, 300, {"abc"});
  memo.Flags |= flVertical;
  EXPECT_DOUBLE_EQ(LayoutMemo(memo, FontFor(memo))[0].angle, 90);
  memo.Rotation = 270;
  EXPECT_DOUBLE_EQ(LayoutMemo(memo, FontFor(memo))[0].angle, 270);
}

// The expected positions depend on the measured text size, which is known only after the font is
// made. The table therefore holds functions of width or height, written as lambdas without
// captures so that they convert to plain function pointers.
TEST(MemoLayout, PlainTextAlignsAcrossAndDown) {
  struct Case {
    uint8_t alignment;
    double (*left)(double width);
    double (*top)(double height);
  };
  // The gaps count only on the side the text is pushed to; centring ignores them. A text 40 wide
  // centred in the memo at x 10 with width 200 starts at 10 + (200 - 40) / 2 = 90.
  const Case cases[] = {
      {alLeft | alTop, [](double) { return 10 + kTextGapX; }, [](double) { return 20 + kTextGapY; }},
      {alRight | alBottom, [](double w) { return 10 + 200 - kTextGapX - w; },
       [](double h) { return 20 + 100 - kTextGapY - h; }},
      {alCenter | alMiddle, [](double w) { return 10 + (200 - w) / 2; }, [](double h) { return 20 + (100 - h) / 2; }},
  };
  for (const Case& c : cases) {
    TfrMemoView memo = Memo(10, 20, 200, 100, {"Итого"});
    memo.Alignment = c.alignment;
    QFont font = FontFor(memo);
    auto runs = LayoutMemo(memo, font);
    ASSERT_EQ(runs.size(), 1u);
    QFontMetricsF fm(font);
    // The width is measured on the run's own text rather than on the literal, so the expected
    // position fits whatever characters the layout produced from the memo's bytes.
    EXPECT_DOUBLE_EQ(runs[0].origin.x(), c.left(fm.horizontalAdvance(runs[0].text)));
    EXPECT_DOUBLE_EQ(runs[0].origin.y(), c.top(fm.height()));
    EXPECT_EQ(runs[0].angle, 0);
  }
}

TEST(MemoLayout, WordWrapBreaksAtBlanksAndJustifySpreadsAllButTheLastLine) {
  TfrMemoView memo = Memo(0, 0, 120, 200, {"one two three four five six seven"});
  memo.Flags |= flWordWrap;
  QFont font = FontFor(memo);
  QFontMetricsF fm(font);
  // The usable width is the memo's less a gap on both sides. Wrapping separately with the same
  // font and width tells the test which words to expect on each line that LayoutMemo makes.
  auto wrapped = WrapText(QText(memo.Memo[0]), fm, 120 - 2 * kTextGapX);
  // At least two lines are needed, because a text that fits on one line would be its own last line
  // and nothing would be spread.
  ASSERT_GT(wrapped.size(), 1u);
  for (const auto& line : wrapped) EXPECT_LE(fm.horizontalAdvance(line), 120 - 2 * kTextGapX) << line.toStdString();
  EXPECT_EQ(wrapped.front().left(3), "one");

  memo.Alignment = alJustify;
  auto runs = LayoutMemo(memo, font);
  // The first line's last word ends at the right gap.
  QStringList firstWords = wrapped.front().split(' ');
  // A spread line yields one run per word, in reading order. If the first line is "one two three",
  // its last word is therefore run 3 - 1 = 2.
  const TextRun& lastOfFirst = runs[size_t(firstWords.size() - 1)];
  EXPECT_NEAR(lastOfFirst.origin.x() + fm.horizontalAdvance(lastOfFirst.text), 120 - kTextGapX, 0.01);
  // The last line is not spread: one run.
  EXPECT_EQ(runs.back().text, wrapped.back());
}

// Right-to-left reading mirrors the alignment along the line: alLeft puts the text at the far end
// and alRight at the near one, while centred text stays put. The words keep their own
// left-to-right extent, so an origin plus the advance still gives the right end.
TEST(MemoLayout, RightToLeftReadingStartsAtTheFarEnd) {
  struct Case {
    uint8_t alignment;
    int rotation;
    const char* what;
  };
  // Where the text's ends lie along the line: [start gap, end gap] of the line's length.
  for (const Case& c : {Case{alLeft, 0, "left: ends at the right"}, Case{alRight, 0, "right: starts at the left"},
                        Case{alCenter, 0, "centre: centred"}, Case{alLeft, 270, "turned left: ends at the bottom"},
                        Case{alRight, 90, "turned right: ends at the bottom"}}) {
    SCOPED_TRACE(c.what);
    // The object's long side is 300 in the direction of the text in both shapes, so the same
    // numbers serve turned and unturned cases.
    TfrMemoView memo = c.rotation ? Memo(0, 0, 40, 300, {"abc"}) : Memo(0, 0, 300, 40, {"abc"});
    memo.Alignment = c.alignment;
    memo.Rotation = c.rotation;
    memo.Flags |= flRTLReading;
    QFont font = FontFor(memo);
    auto runs = LayoutMemo(memo, font);
    ASSERT_EQ(runs.size(), 1u);
    const double len = QFontMetricsF(font).horizontalAdvance("abc");
    const double pos = c.rotation == 0 ? runs[0].origin.x() : runs[0].origin.y();
    // At 90 the origin is the lower end of the text, so the extent runs back from it; in the other
    // cases it runs forward.
    const double first = c.rotation == 90 ? pos - len : pos, second = c.rotation == 90 ? pos : pos + len;
    const double gap = c.rotation ? kTextGapY : kTextGapX;
    if (c.alignment == alCenter) {
      EXPECT_NEAR((first + second) / 2, 150, 0.01);
    }
    else if (c.alignment == alRight && c.rotation == 0) EXPECT_DOUBLE_EQ(first, gap);
    else EXPECT_DOUBLE_EQ(second, 300 - gap);
  }
  // Justified: the first word is the rightmost; the last line's one word ends at the right.
  TfrMemoView memo = Memo(0, 0, 200, 100, {"one two", "three"});
  memo.Alignment = alJustify;
  memo.Flags |= flRTLReading | flWordWrap;
  memo.Memo = {"one two three four five six seven eight nine ten"};
  QFont font = FontFor(memo);
  QFontMetricsF fm(font);
  auto runs = LayoutMemo(memo, font);
  // More than three runs show that the text was split into words, and make it valid to look at the
  // second run below.
  ASSERT_GT(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "one");
  EXPECT_NEAR(runs[0].origin.x() + fm.horizontalAdvance("one"), 200 - kTextGapX, 0.01);
  // Runs keep the reading order while their positions go from right to left, so the second word
  // has the smaller x.
  EXPECT_LT(runs[1].origin.x(), runs[0].origin.x());
  EXPECT_NEAR(runs.back().origin.x() + fm.horizontalAdvance(runs.back().text), 200 - kTextGapX, 0.01);
}

TEST(PageDrawing, FrameStylesDoubleAndDashed) {
  std::vector<std::unique_ptr<TfrView>> objects;
  auto twice = std::make_unique<TfrMemoView>(Memo(20, 20, 100, 40, {}));
  twice->FrameTyp = frLeft | frTop | frRight | frBottom;
  twice->FrameStyle = fsDouble;
  twice->FrameWidth = 2;
  // The colour is stored as 0x00BBGGRR, so 0x00FFFF has full green and red and no blue. Read as
  // RRGGBB it would be cyan.
  twice->FillColor = 0x00FFFF;  // yellow
  objects.push_back(std::move(twice));
  auto dashed = std::make_unique<TfrMemoView>(Memo(20, 100, 200, 40, {}));
  dashed->FrameTyp = frTop;
  dashed->FrameStyle = fsDash;
  objects.push_back(std::move(dashed));
  QImage image(300, 200, QImage::Format_RGB32);
  QPainter painter(&image);
  DrawPage(painter, 300, 200, objects, RenderOptions{});
  painter.end();
  // Across the left line at x 20: frame colour, the fill colour in the middle, frame colour.
  for (auto [x, colour] : {std::pair{17, QColor(Qt::black)}, {19, QColor(Qt::yellow)}, {20, QColor(Qt::yellow)},
                           {22, QColor(Qt::black)}})
    EXPECT_EQ(image.pixelColor(x, 40), colour) << x;
  // The top line is checked the same way, at an x well away from the corners where the side lines
  // would interfere: the outer stroke at y 17, the fill showing through at y 20.
  EXPECT_EQ(image.pixelColor(60, 17), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(60, 20), QColor(Qt::yellow));
  int ink = 0, gaps = 0;
  // The 190 samples stay five pixels clear of both ends of the line, and each counts as ink or as
  // a gap. A solid line would give 190 and 0, and a missing one 0 and 190, so both limits are
  // needed.
  for (int x = 25; x < 215; ++x) (image.pixelColor(x, 100) == QColor(Qt::black) ? ink : gaps)++;
  EXPECT_GT(ink, 40);
  EXPECT_GT(gaps, 20) << "dashes leave gaps";
}

TEST(TemplateFormat, FrameStyleRidesInTheFrameByteAndReadingOrderInTheFlags) {
  TfrMemoView memo = Memo(10, 10, 100, 20, {"abc"});
  memo.Name = "Memo1";
  memo.FrameTyp = frLeft | frBottom;
  ASSERT_TRUE(memo.SetProp("FrameStyle", int64_t(fsDouble)));
  ASSERT_TRUE(memo.SetProp("RTLReading", true));
  StreamWriter w;
  WriteObject(w, memo, StreamMode{});
  std::string bytes = w.Take();
  // Type, name "Memo1", two version bytes, the rectangle, then the flags and the frame byte.
  constexpr size_t kFlags = 1 + 2 + 5 + 1 + 2 + 16, kFrame = kFlags + 4;
  EXPECT_EQ(uint8_t(bytes[kFlags]), flRTLReading);
  EXPECT_EQ(uint8_t(bytes[kFrame]), 0x59);
  struct Case {
    uint8_t frameByte;
    uint8_t lines, style;
  };
  // The lines sit in the low four bits and the style in the high four: 0x59 splits into 9, the
  // left and bottom lines, and 5, fsDouble. The last case has 7 in the style bits, which reads
  // back as fsSolid with its lines kept.
  for (Case c : {Case{0x59, frLeft | frBottom, fsDouble}, Case{0x0F, 0x0F, fsSolid}, Case{0x12, frTop, fsDash},
                 Case{0x7F, 0x0F, fsSolid}}) {
    // Only this byte is patched, so the rest of the record stays as written and the reading order
    // must come back unchanged for every frame byte.
    bytes[kFrame] = char(c.frameByte);
    StreamReader r(bytes);
    auto read = ReadObject(r, StreamMode{});
    EXPECT_EQ(read->FrameTyp, c.lines) << int(c.frameByte);
    EXPECT_EQ(read->FrameStyle, c.style) << int(c.frameByte);
    EXPECT_EQ(read->GetProp("RTLReading"), Value(true));
  }
}

// The lookup ignores case, as the second name shows, and a family without a substitute comes back
// unchanged.
TEST(MemoLayout, TemplateFontsMapToInstalledFamilies) {
  EXPECT_EQ(MapFontFamily("Arial"), "Liberation Sans");
  EXPECT_EQ(MapFontFamily("times new roman"), "Liberation Serif");
  EXPECT_EQ(MapFontFamily("Courier New"), "Liberation Mono");
  EXPECT_EQ(MapFontFamily("Some Font"), "Some Font");
}

TEST(PageDrawing, FixturePageDrawsFramesFillAndText) {
  std::vector<std::unique_ptr<TfrView>> objects;
  auto framed = std::make_unique<TfrMemoView>(Memo(20, 20, 200, 40, {test::cp("Счёт-фактура № 15")}));
  framed->FrameTyp = frLeft | frTop | frRight | frBottom;
  framed->FontSize = 14;
  framed->Alignment = alCenter | alMiddle;
  objects.push_back(std::move(framed));
  auto filled = std::make_unique<TfrMemoView>(Memo(20, 80, 100, 30, {"1 234,50"}));
  filled->FillColor = 0x0000FF;  // red as the template stores it (0x00BBGGRR)
  filled->Alignment = alRight;
  objects.push_back(std::move(filled));
  auto turned = std::make_unique<TfrMemoView>(Memo(240, 20, 30, 150, {test::cp("Подпись")}));
  turned->Rotation = 270;
  turned->FrameTyp = frLeft | frRight;
  objects.push_back(std::move(turned));

  // QImage leaves its pixels uninitialised, so the white expected further down depends on DrawPage
  // painting the page background itself.
  QImage image(300, 200, QImage::Format_RGB32);
  QPainter painter(&image);
  DrawPage(painter, 300, 200, objects, RenderOptions{});
  painter.end();
  image.save(QStringLiteral("render_fixture_page.png"));  // beside the test program, for the eye

  EXPECT_EQ(image.pixelColor(20, 40), QColor(Qt::black));   // left frame line
  EXPECT_EQ(image.pixelColor(120, 20), QColor(Qt::black));  // top frame line
  // The text is aligned right, which leaves bare fill at the upper left corner of the memo.
  EXPECT_EQ(image.pixelColor(22, 82), QColor(Qt::red));     // fill
  EXPECT_EQ(image.pixelColor(150, 150), QColor(Qt::white)); // nothing drawn there
  // Text ink inside the framed memo, none outside the turned memo's rectangle on its right.
  int ink = 0;
  // The scan stays five pixels inside the memo's rectangle, 20 to 220 by 20 to 60, so that the
  // frame lines do not count as text. Lightness below 128 also takes in the darker smoothed edges
  // of letters.
  for (int x = 25; x < 215; ++x)
    for (int y = 25; y < 55; ++y) ink += image.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(ink, 50);
  int turnedInk = 0;
  for (int x = 242; x < 268; ++x)
    for (int y = 22; y < 168; ++y) turnedInk += image.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(turnedInk, 30);
  // The turned memo ends at x 270, and starting at 272 leaves room for its right frame line. The
  // assertion stops at the first stray pixel instead of reporting up to 5600 of them.
  for (int x = 272; x < 300; ++x)
    for (int y = 0; y < 200; ++y) ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

// The middle page is landscape, 1123 by 794 with orientation 1, and the others are portrait, so
// the order of pages can be read from a printed file by size alone.
TfrPreparedPages ThreePages() {
  TfrPreparedPages pages;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::unique_ptr<TfrView>> objects;
    objects.push_back(std::make_unique<TfrMemoView>(Memo(20, 20, 200, 20, {"page " + std::to_string(i + 1)})));
    pages.AddPage(i == 1 ? 1123 : 794, i == 1 ? 794 : 1123, i == 1 ? 1 : 0, objects);
  }
  return pages;
}

TEST(PaperAndPdf, PrintingGoesThroughTheSameDrawingAndReportsFailures) {
  TfrPreparedPages pages = ThreePages();
  const std::string printed = testing::TempDir() + "printed.pdf";
  {
    // The printer lives in its own block so that it is destroyed, and the file finished, before
    // the file is read.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed));
    ASSERT_TRUE(PrintPreparedPages(pages, printer, 2, 3));
  }
  EXPECT_EQ(test::ReadFile(printed).substr(0, 5), "%PDF-");

  std::string error;
  EXPECT_FALSE(ExportToPdf(pages, "/nonexistent-folder/x.pdf", &error));
  EXPECT_FALSE(error.empty());
  // A document without pages is refused as a failure rather than written as an empty file.
  EXPECT_FALSE(ExportToPdf(TfrPreparedPages{}, testing::TempDir() + "empty.pdf", &error));
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(testing::TempDir() + "none.pdf"));
  // A first page beyond the last is refused too; page numbers count from 1 and both ends are
  // included.
  EXPECT_FALSE(PrintPreparedPages(pages, printer, 3, 2));
}

// Copies and the reverse order asked in the print dialog: a printer that does not make copies
// itself (here a file) gets them from the program, collated or not. Page 2 of three lies
// landscape, so the page sizes in the file tell the order.
TEST(PaperAndPdf, PrintingMakesTheCopiesThePrinterDoesNot) {
  const TfrPreparedPages pages = ThreePages();
  const struct {
    bool collate, reverse;
    const char* order;  // L landscape (page 2), P portrait (page 3)
  } cases[] = {{true, false, "LPLP"}, {false, false, "LLPP"}, {true, true, "PLPL"}};
  // Pages 2 and 3 are printed twice. Collated copies give LP and LP again, uncollated ones repeat
  // each page before the next, and the reverse order turns each collated set into PL.
  for (const auto& c : cases) {
    const std::string printed = testing::TempDir() + "copies.pdf";
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(printed));
      printer.setCopyCount(2);
      printer.setCollateCopies(c.collate);
      printer.setPageOrder(c.reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
      // This is the premise of the test: if the printer made the copies itself, the page order
      // would not show the program's own copying.
      ASSERT_FALSE(printer.supportsMultipleCopies());
      ASSERT_TRUE(PrintPreparedPages(pages, printer, 2, 3));
    }
    const std::string pdf = test::ReadFile(printed);
    std::string order;
    // The search text is 11 characters long, so at + 11 is where the four numbers of the page box
    // begin.
    for (size_t at = pdf.find("/MediaBox ["); at != std::string::npos; at = pdf.find("/MediaBox [", at + 1)) {
      std::istringstream box(pdf.substr(at + 11, 40));
      double x0, y0, x1, y1;
      box >> x0 >> y0 >> x1 >> y1;
      // The box starts at 0 0, so its last two numbers are the width and height: 842 by 595 would
      // add an L.
      order += x1 > y1 ? 'L' : 'P';
    }
    EXPECT_EQ(order, c.order) << c.collate << c.reverse;
  }
}

// A disk that fills while the document is written (a file size limit stands in for it): the export
// fails and the document it was to replace is kept, with nothing else left beside it.
TEST(PaperAndPdf, AFailedWriteKeepsTheOldDocumentAndLeavesNoHalfFile) {
  base::testing::TempDir folder;
  const std::string file = folder.write("Мои отчёты/Остатки.pdf", "old document");
  std::string error;
  bool written;
  {
    // The limit holds only inside this block. The result is carried out of it, so the checks and
    // the second export run without the limit.
    base::testing::FileSizeLimit full(1000);
    written = ExportToPdf(ThreePages(), file, &error);
  }
  EXPECT_FALSE(written);
  EXPECT_NE(error.find(file), std::string::npos) << error;
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // message begins with the lack of disk space; the file's path may follow anywhere.
  EXPECT_EQ(error.rfind("Недостаточно места на диске", 0), 0u) << error;
  EXPECT_EQ(test::ReadFile(file), "old document");
  // One entry in the folder means the old document alone; a leftover partial file would make it
  // two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Мои отчёты"), {}), 1);
  // The same export to the same path now succeeds, so the earlier failure came from the limit and
  // left nothing that blocks a later replacement.
  ASSERT_TRUE(ExportToPdf(ThreePages(), file, &error)) << error;
  EXPECT_EQ(test::ReadFile(file).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace zorv::report
