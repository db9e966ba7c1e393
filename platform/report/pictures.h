// The tool pictures of the report windows, drawn here in the style of the system's tool bars:
// 20 x 20 pixels on a transparent field, the sixteen classic colours, one-pixel outlines, no
// smoothing. The engine draws its own (the palette's objects and controls, the designer's file
// buttons, the preview's five action buttons) and registers them by name with frRegisterBitmap;
// the shell draws the pictures of its objects and tools with the same kit.
#pragma once
#include <functional>
#include <string_view>

#include <QColor>
#include <QImage>

class QPainter;

namespace zorv::report::pictures {

inline constexpr int kSize = 20;

inline const QColor kBlack{0, 0, 0}, kWhite{255, 255, 255}, kGrey{128, 128, 128}, kSilver{192, 192, 192},
    kNavy{0, 0, 128}, kBlue{0, 0, 255}, kTeal{0, 128, 128}, kCyan{0, 255, 255}, kMaroon{128, 0, 0},
    kRed{255, 0, 0}, kGreen{0, 128, 0}, kLime{0, 255, 0}, kOlive{128, 128, 0}, kYellow{255, 255, 0},
    kPurple{128, 0, 128};

// A picture painted by `paint` on a transparent 20 x 20 field (pixel coordinates, no smoothing).
QImage Draw(const std::function<void(QPainter&)>& paint);

// The kit's pieces; rectangles in pixels, outlines inside them.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& outline, const QColor& fill);
void HLine(QPainter& p, int x, int y, int length, const QColor& colour);
void VLine(QPainter& p, int x, int y, int length, const QColor& colour);
// A sheet of paper with its top-right corner folded.
void Sheet(QPainter& p, int x, int y, int w, int h);
// Lines of text on a sheet or in a frame, every other row.
void TextRows(QPainter& p, int x, int y, int w, int rows, const QColor& colour);
// A short caption in a small bold face (a letter or two), centred in the rectangle.
void Letters(QPainter& p, int x, int y, int w, int h, std::string_view text, const QColor& colour);
// A bent arrow pointing down (into something) or to the right.
void ArrowDown(QPainter& p, int x, int y, const QColor& colour);
void ArrowRight(QPainter& p, int x, int y, const QColor& colour);
// A grid of cells: `columns` x `rows` cells of `cell` pixels.
void Cells(QPainter& p, int x, int y, int columns, int rows, int cell, const QColor& line, const QColor& fill);
// A magnifying glass whose lens has its top-left corner at x, y.
void Magnifier(QPainter& p, int x, int y);
// A database drum.
void Drum(QPainter& p, int x, int y, int w, int h, const QColor& fill);

}  // namespace zorv::report::pictures

namespace zorv::report {

// The engine's pictures registered under their names (once per registry; again after they were
// unregistered). Names: "FR_MEMO", "FR_BAND", "FR_PICTURE", "FR_LINE", "FR_DATASETCONTROL",
// "FR_LABELCONTROL", "FR_EDITCONTROL", "FR_BUTTONCONTROL", "FR_MEMOCONTROL", "FR_CHECKBOXCONTROL",
// "FR_RADIOBUTTONCONTROL", "FR_LISTBOXCONTROL", "FR_COMBOBOXCONTROL", "FR_DATEEDITCONTROL",
// "FR_BARCODE", "FR_NEW", "FR_OPEN", "FR_SAVE",
// "FR_PREVIEW", and the preview's "FR_ARCHIVE", "FR_EXPORTPROGRAM", "FR_TEXTEXPORT", "FR_AZTEC",
// "FR_PDF417".
void RegisterEnginePictures();

}  // namespace zorv::report
