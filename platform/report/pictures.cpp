/*
 * Draws small pictures in code with QPainter and registers them by name. The helpers in `pictures`
 * paint primitives (frames, sheets, arrows, grids) from pixel coordinates, and the functions after
 * them combine these into one picture each. `RegisterEnginePictures` pairs names with those
 * functions and passes the ones that need drawing through `Draw`, which supplies a new image and
 * painter, so pen, brush and font settings never carry over from one picture to the next. Within a
 * picture they do carry over, and later shapes cover earlier ones, so the order of calls is part
 * of the drawing.
 */
#include "platform/report/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>
#include <QString>
#include <utility>

#include "platform/report/registry.h"

namespace zorv::report::pictures {

// The image must be filled first because QImage leaves new pixels uninitialised; whatever `paint`
// does not touch stays transparent. Antialiasing is off so that edges fall on whole pixels in the
// exact colours asked for.
QImage Draw(const std::function<void(QPainter&)>& paint) {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  paint(p);
  return image;
}

// Fills the whole rectangle with the outline colour, then covers the inside with the fill, leaving
// a one-pixel frame. At a width or height of 2 or less there is no inside and the box is solid
// outline. The painter's pen and brush play no part.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& outline, const QColor& fill) {
  p.fillRect(x, y, w, h, outline);
  if (w > 2 && h > 2) p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

void HLine(QPainter& p, int x, int y, int length, const QColor& colour) { p.fillRect(x, y, length, 1, colour); }
void VLine(QPainter& p, int x, int y, int length, const QColor& colour) { p.fillRect(x, y, 1, length, colour); }

void Sheet(QPainter& p, int x, int y, int w, int h) {
  // `r` and `b` are the last column and row inside the sheet, since the pen paints the end points
  // too. `Sheet(p, 4, 1, 12, 18)` gives r = 15 and b = 18, with the fold's corners at (11, 1),
  // (11, 5) and (15, 5).
  const int fold = 4, r = x + w - 1, b = y + h - 1;
  p.setPen(kBlack);
  p.setBrush(kWhite);
  p.drawPolygon(QPolygon({QPoint(x, y), QPoint(r - fold, y), QPoint(r, y + fold), QPoint(r, b), QPoint(x, b)}));
  p.setPen(kGrey);
  p.setBrush(kSilver);
  p.drawPolygon(QPolygon({QPoint(r - fold, y), QPoint(r - fold, y + fold), QPoint(r, y + fold)}));
  p.setBrush(Qt::NoBrush);
}

// Rows lie two pixels apart, so they take 2 * rows - 1 pixels in height. The last is cut to two
// thirds, rounded up, like the end of a paragraph: w = 7 gives 5. A single row counts as the last
// and is cut too.
void TextRows(QPainter& p, int x, int y, int w, int rows, const QColor& colour) {
  for (int i = 0; i < rows; ++i) HLine(p, x, y + 2 * i, i + 1 == rows ? (w * 2 + 2) / 3 : w, colour);
}

// Boxes at least 12 high get 11-pixel letters, lower ones 8-pixel. The length is passed explicitly
// because a string_view need not end in a zero.
void Letters(QPainter& p, int x, int y, int w, int h, std::string_view text, const QColor& colour) {
  QFont font("DejaVu Sans");
  font.setPixelSize(h >= 12 ? 11 : 8);
  font.setBold(true);
  font.setStyleStrategy(QFont::NoAntialias);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(QRect(x, y, w, h), Qt::AlignCenter, QString::fromUtf8(text.data(), int(text.size())));
}

// Takes 7 by 8 pixels from (x, y): a shaft three wide, then head rows of 7, 5, 3 and 1, each
// starting one pixel further right to stay centred.
void ArrowDown(QPainter& p, int x, int y, const QColor& colour) {
  p.fillRect(x + 2, y, 3, 4, colour);
  for (int row = 0; row < 4; ++row) HLine(p, x + row, y + 4 + row, 7 - 2 * row, colour);
}

void ArrowRight(QPainter& p, int x, int y, const QColor& colour) {
  p.fillRect(x, y + 2, 4, 3, colour);
  for (int column = 0; column < 4; ++column) VLine(p, x + 4 + column, y + column, 7 - 2 * column, colour);
}

// `cell` is the step between lines, so the inside of a cell is cell - 1 pixels. The extra pixel in
// each size is the closing line: 4 columns by 2 rows of 3 take 13 by 7.
void Cells(QPainter& p, int x, int y, int columns, int rows, int cell, const QColor& line, const QColor& fill) {
  p.fillRect(x, y, columns * cell + 1, rows * cell + 1, fill);
  for (int i = 0; i <= columns; ++i) VLine(p, x + i * cell, y, rows * cell + 1, line);
  for (int j = 0; j <= rows; ++j) HLine(p, x, y + j * cell, columns * cell + 1, line);
}

void Magnifier(QPainter& p, int x, int y) {
  p.setPen(QPen(kBlack, 2));
  // The handle goes first so that the lens covers its inner end.
  p.drawLine(x + 6, y + 6, x + 9, y + 9);
  p.setPen(kBlack);
  p.setBrush(kCyan);
  p.drawEllipse(x, y, 6, 6);
  p.setBrush(Qt::NoBrush);
  p.setPen(kWhite);
  p.drawPoint(x + 2, y + 2);
}

// Painted from the bottom up: the body's fill hides the back arc of the lower ellipse, and the lid
// comes last over the body's top. Ellipses get w - 1 because the outline adds a pixel, which lines
// them up with the sides at x and x + w - 1.
void Drum(QPainter& p, int x, int y, int w, int h, const QColor& fill) {
  p.setPen(kBlack);
  p.setBrush(fill);
  p.drawEllipse(x, y + h - 5, w - 1, 4);
  p.fillRect(x + 1, y + 2, w - 2, h - 5, fill);
  VLine(p, x, y + 2, h - 4, kBlack);
  VLine(p, x + w - 1, y + 2, h - 4, kBlack);
  p.drawEllipse(x, y, w - 1, 4);
  p.setBrush(Qt::NoBrush);
}

}  // namespace zorv::report::pictures

namespace zorv::report {

namespace {

using namespace pictures;

void Memo(QPainter& p) {
  Box(p, 1, 2, 18, 16, kNavy, kWhite);
  Letters(p, 2, 3, 8, 13, "A", kNavy);
  TextRows(p, 10, 6, 7, 5, kBlack);
}

void Band(QPainter& p) {
  Box(p, 1, 1, 18, 4, kGrey, kSilver);
  Box(p, 1, 6, 18, 8, kNavy, kWhite);
  TextRows(p, 3, 8, 13, 3, kNavy);
  Box(p, 1, 15, 18, 4, kGrey, kSilver);
}

void Picture(QPainter& p) {
  Box(p, 1, 3, 18, 14, kBlack, kCyan);
  p.setPen(kOlive);
  p.setBrush(kYellow);
  p.drawEllipse(12, 5, 4, 4);
  p.setPen(kGreen);
  p.setBrush(kGreen);
  p.drawPolygon(QPolygon({QPoint(2, 15), QPoint(7, 8), QPoint(11, 13), QPoint(13, 11), QPoint(17, 15)}));
}

void Line(QPainter& p) {
  p.setPen(QPen(kBlack, 2));
  p.drawLine(3, 16, 16, 3);
  // The end squares are painted after the line to cover its ends.
  p.fillRect(1, 15, 3, 3, kNavy);
  p.fillRect(16, 2, 3, 3, kNavy);
}

void DataSetControl(QPainter& p) {
  Drum(p, 3, 1, 14, 14, kCyan);
  Cells(p, 6, 13, 3, 2, 3, kNavy, kWhite);
}

void LabelControl(QPainter& p) {
  Letters(p, 0, 1, 20, 16, "A", kNavy);
  HLine(p, 4, 17, 12, kBlack);
}

void EditControl(QPainter& p) {
  Box(p, 1, 5, 18, 10, kGrey, kWhite);
  HLine(p, 2, 6, 16, kBlack);
  VLine(p, 2, 6, 8, kBlack);
  Letters(p, 3, 7, 9, 7, "ab", kBlack);
  VLine(p, 13, 7, 6, kBlack);
}

void ButtonControl(QPainter& p) {
  Box(p, 1, 5, 18, 11, kBlack, kSilver);
  // White above and on the left, grey below and on the right make the button look raised. The
  // white lines stop one pixel short, so the grey ones own the shared corners.
  HLine(p, 2, 6, 15, kWhite);
  VLine(p, 2, 6, 8, kWhite);
  HLine(p, 2, 14, 16, kGrey);
  VLine(p, 17, 6, 9, kGrey);
  Letters(p, 3, 7, 14, 7, "OK", kBlack);
}

void BarCode(QPainter& p) {
  p.fillRect(1, 3, 18, 14, kWhite);
  int x = 2;
  for (int width : {1, 1, 2, 1, 1, 2, 1, 1, 1}) {
    VLine(p, x, 4, 10, kBlack);
    if (width == 2) VLine(p, x + 1, 4, 10, kBlack);
    x += width + 1;
  }
  HLine(p, 3, 15, 14, kGrey);
}

void MemoControl(QPainter& p) {
  Box(p, 1, 2, 18, 16, kGrey, kWhite);
  TextRows(p, 3, 5, 10, 5, kBlack);
  Box(p, 15, 3, 3, 14, kGrey, kSilver);
}

void CheckBoxControl(QPainter& p) {
  Box(p, 2, 5, 10, 10, kGrey, kWhite);
  p.setPen(QPen(kBlack, 2));
  p.drawLine(4, 9, 6, 12);
  p.drawLine(6, 12, 10, 6);
  HLine(p, 14, 10, 5, kBlack);
}

void RadioButtonControl(QPainter& p) {
  p.setPen(kGrey);
  p.setBrush(kWhite);
  p.drawEllipse(2, 5, 10, 10);
  p.fillRect(5, 8, 4, 4, kBlack);
  p.setBrush(Qt::NoBrush);
  HLine(p, 14, 10, 5, kBlack);
}

void ListBoxControl(QPainter& p) {
  Box(p, 1, 1, 18, 18, kGrey, kWhite);
  // The selection bar has to precede the white row at y = 8, which lies on it.
  p.fillRect(2, 7, 16, 4, kNavy);
  TextRows(p, 4, 3, 10, 1, kBlack);
  HLine(p, 4, 8, 10, kWhite);
  TextRows(p, 4, 13, 10, 3, kBlack);
}

void ComboBoxControl(QPainter& p) {
  Box(p, 1, 5, 18, 10, kGrey, kWhite);
  Letters(p, 2, 6, 9, 8, "ab", kBlack);
  Box(p, 12, 6, 6, 8, kGrey, kSilver);
  ArrowDown(p, 12, 7, kBlack);
}

void DateEditControl(QPainter& p) {
  Box(p, 1, 3, 18, 15, kGrey, kWhite);
  p.fillRect(2, 4, 16, 3, kMaroon);
  Cells(p, 3, 8, 4, 2, 3, kGrey, kWhite);
  // Fills exactly the inside of one day: the grid lines at x = 9 and 12 and y = 11 and 14 leave
  // columns 10 to 11 and rows 12 to 13.
  p.fillRect(10, 12, 2, 2, kRed);
}

// The drum ends at row 8 and the field starts at row 9. The field repeats `ComboBoxControl` four
// pixels lower, so a change to one probably belongs in both.
void DBLookupControl(QPainter& p) {
  Drum(p, 1, 0, 9, 9, kCyan);
  Box(p, 1, 9, 18, 10, kGrey, kWhite);
  Letters(p, 2, 10, 9, 8, "ab", kBlack);
  Box(p, 12, 10, 6, 8, kGrey, kSilver);
  ArrowDown(p, 12, 11, kBlack);
}

void New(QPainter& p) { Sheet(p, 4, 1, 12, 18); }

void Open(QPainter& p) {
  Box(p, 1, 4, 7, 3, kBlack, kYellow);
  Box(p, 1, 6, 16, 12, kBlack, kOlive);
  p.setPen(kBlack);
  p.setBrush(kYellow);
  p.drawPolygon(QPolygon({QPoint(4, 9), QPoint(19, 9), QPoint(16, 17), QPoint(1, 17)}));
  p.setBrush(Qt::NoBrush);
}

void Save(QPainter& p) {
  Box(p, 2, 2, 16, 16, kBlack, kNavy);
  Box(p, 5, 3, 10, 7, kBlack, kWhite);
  TextRows(p, 6, 5, 8, 2, kGrey);
  Box(p, 6, 12, 8, 6, kBlack, kSilver);
  VLine(p, 11, 13, 4, kNavy);
}

void PreviewPicture(QPainter& p) {
  Sheet(p, 2, 1, 12, 17);
  TextRows(p, 4, 7, 7, 4, kGrey);
  Magnifier(p, 9, 8);
}

// The preview's five actions: save into the archive, the export program, the text data file,
// the Aztec barcode file and the PDF417 form.
void Archive(QPainter& p) {
  // The lid, drawn second, covers the body's top two rows and overhangs it by a pixel on each
  // side; the arrow's tip touches the lid's top edge at row 7.
  Box(p, 2, 9, 16, 10, kBlack, kOlive);
  Box(p, 1, 7, 18, 4, kBlack, kYellow);
  HLine(p, 8, 13, 4, kBlack);
  ArrowDown(p, 6, 0, kGreen);
}

void ExportProgram(QPainter& p) {
  Sheet(p, 1, 1, 13, 18);
  HLine(p, 3, 6, 5, kMaroon);
  HLine(p, 5, 8, 6, kNavy);
  HLine(p, 5, 10, 4, kNavy);
  HLine(p, 3, 12, 5, kMaroon);
  ArrowRight(p, 12, 10, kGreen);
}

void TextExport(QPainter& p) {
  Sheet(p, 1, 1, 13, 18);
  TextRows(p, 3, 6, 8, 5, kBlack);
  ArrowRight(p, 12, 10, kBlue);
}

void Aztec(QPainter& p) {
  Box(p, 1, 1, 18, 18, kBlack, kWhite);
  Box(p, 5, 5, 10, 10, kBlack, kWhite);
  Box(p, 8, 8, 4, 4, kBlack, kBlack);
  // A few data modules around the bull's eye.
  for (auto [x, y] : {std::pair{3, 3}, {7, 3}, {12, 3}, {15, 4}, {3, 8}, {16, 9}, {3, 14}, {6, 16}, {11, 16}, {15, 15}})
    p.fillRect(x, y, 2, 1, kBlack);
}

void Pdf417(QPainter& p) {
  p.fillRect(1, 3, 18, 14, kWhite);
  // Each row alternates black and white widths, starting with black.
  const int bars[3][8] = {{1, 2, 1, 1, 3, 1, 2, 1}, {2, 1, 1, 3, 1, 2, 1, 1}, {1, 1, 3, 1, 2, 1, 1, 2}};
  for (int row = 0; row < 3; ++row) {
    int x = 2;
    for (int i = 0; i < 8 && x < 18; ++i) {
      if (i % 2 == 0) p.fillRect(x, 4 + row * 4, bars[row][i], 4, kBlack);
      // The extra pixel after a black bar widens the white gap that follows. The first row paints
      // bars at columns 2, 6, 9 to 11 and 14 to 15. Each row's widths add up to 12, plus four
      // extra pixels, so x ends at 18, where the right edge line stands.
      x += bars[row][i] + (i % 2 ? 0 : 1);
    }
  }
  VLine(p, 1, 3, 14, kBlack);
  VLine(p, 18, 3, 14, kBlack);
}

}  // namespace

// Call it once a QGuiApplication exists, as pictures with letters need fonts. A new picture needs
// its own row in this table.
void RegisterEnginePictures() {
  const std::pair<const char*, void (*)(QPainter&)> all[] = {
      {"FR_MEMO", Memo},
      {"FR_BAND", Band},
      {"FR_PICTURE", Picture},
      {"FR_LINE", Line},
      {"FR_DATASETCONTROL", DataSetControl},
      {"FR_LABELCONTROL", LabelControl},
      {"FR_EDITCONTROL", EditControl},
      {"FR_BUTTONCONTROL", ButtonControl},
      {"FR_MEMOCONTROL", MemoControl},
      {"FR_CHECKBOXCONTROL", CheckBoxControl},
      {"FR_RADIOBUTTONCONTROL", RadioButtonControl},
      {"FR_LISTBOXCONTROL", ListBoxControl},
      {"FR_COMBOBOXCONTROL", ComboBoxControl},
      {"FR_DATEEDITCONTROL", DateEditControl},
      {"FR_DBLOOKUPCONTROL", DBLookupControl},
      {"FR_BARCODE", BarCode},
      {"FR_NEW", New},
      {"FR_OPEN", Open},
      {"FR_SAVE", Save},
      {"FR_PREVIEW", PreviewPicture},
      {"FR_ARCHIVE", Archive},
      {"FR_EXPORTPROGRAM", ExportProgram},
      {"FR_TEXTEXPORT", TextExport},
      {"FR_AZTEC", Aztec},
      {"FR_PDF417", Pdf417},
  };
  // A name that already has a picture keeps it, so a replacement registered before this call wins,
  // and nothing is drawn for that name.
  for (const auto& [name, paint] : all)
    if (!frFindBitmap(name)) frRegisterBitmap(name, pictures::Draw(paint));
}

}  // namespace zorv::report
