/*
 * Draws report objects with QPainter and measures memo text. DrawPage paints the page white and
 * hands its objects to DrawView, which chooses how to draw each by its type; memo text then goes
 * through TemplateFont, LayoutMemo and DrawMemoText. LayoutMemo only computes where each run's
 * top-left corner lies, and DrawMemoText turns that into a baseline and a rotation. Font, layout
 * and painting must use the same device, or the measured widths would not fit the drawn text.
 */
#include "platform/report/render.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/colors.h"

namespace zorv::report {

QString QText(std::string_view text1251) { return base::toQString(text1251); }
std::string FromQText(const QString& text) { return base::fromQString(text); }

namespace {

struct FontMapping {
  const char* templateFamily;
  const char* installed;
};
// Metric-compatible families first; the rest by look.
constexpr FontMapping kFontTable[] = {
    {"Arial", "Liberation Sans"},          {"Arial Cyr", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"}, {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "DejaVu Sans"},      {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},            {"Times New Roman", "Liberation Serif"},
    {"Times New Roman Cyr", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
    {"Courier New Cyr", "Liberation Mono"}, {"Courier", "Liberation Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
};

QColor Colour(uint32_t colorref) { return ui::toQColor(ui::Color(colorref)); }

double NormalisedAngle(int32_t rotation) {
  // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 below; 450 becomes
  // 90.
  double a = std::fmod(double(rotation), 360.0);
  return a < 0 ? a + 360 : a;
}

// Lines of a memo with word wrap applied.
std::vector<QString> MemoLines(const TfrMemoView& memo, const QFontMetricsF& fm, double length) {
  std::vector<QString> out;
  auto measure = [&](std::string_view text) { return fm.horizontalAdvance(QText(text)); };
  // Wrapped pieces and whole entries go into one flat list, so the layout no longer sees where an
  // entry of Memo ended.
  for (const auto& line : memo.Memo) {
    if (!(memo.Flags & flWordWrap)) {
      out.push_back(QText(line));
      continue;
    }
    for (const std::string& piece : WrapLine(line, length, measure)) out.push_back(QText(piece));
  }
  return out;
}

// Where a piece of a line of `length` starts along the line, measured from where reading starts:
// right-to-left text starts at the far end.
double AlongLine(double pos, double advance, double length, bool rtl) { return rtl ? length - pos - advance : pos; }

// A line spread over `length`: one run per word, the first word where reading starts. False (no
// runs) for a line of fewer than two words, which is placed as a whole.
bool Justify(const QString& line, const QFontMetricsF& fm, double length, const QPointF& start, const QPointF& along,
             double angle, bool rtl, std::vector<TextRun>& runs) {
  QStringList words = line.split(' ', Qt::SkipEmptyParts);
  if (words.size() < 2) return false;
  double used = 0;
  for (const auto& w : words) used += fm.horizontalAdvance(w);
  // The free space is shared equally between the words. Widths 20, 30 and 10 in a length of 100
  // leave 40, so the gap is 20 and the words start at 0, 40 and 90; right to left they start at
  // 80, 30 and 0.
  double gap = (length - used) / double(words.size() - 1);
  double pos = 0;
  for (const auto& w : words) {
    const double advance = fm.horizontalAdvance(w);
    runs.push_back({start + along * AlongLine(pos, advance, length, rtl), angle, w});
    pos += advance + gap;
  }
  return true;
}

// Where a line of `advance` starts along a line of `length` under the memo's alignment.
double AlignedOffset(int across, double advance, double length, bool rtl) {
  // Right-to-left reading mirrors left and right but not centre. With an advance of 30 in a length
  // of 100, left gives 0, or 70 when mirrored; right gives 70, or 0 when mirrored; centre gives 35
  // both ways.
  double offset = 0;
  if (across == alRight) offset = length - advance;
  else if (across == alCenter) offset = (length - advance) / 2;
  return across == alCenter ? offset : AlongLine(offset, advance, length, rtl);
}

// The bidirectional text algorithm takes the run as right-to-left text (embedding marks).
QString Reading(const QString& text, bool rtl) { return rtl ? QChar(0x202B) + text + QChar(0x202C) : text; }

}  // namespace

QString MapFontFamily(std::string_view templateFamily) {
  for (const auto& m : kFontTable)
    if (base::equalNoCase1251(templateFamily, m.templateFamily)) return QString::fromLatin1(m.installed);
  return QText(templateFamily);
}

QFont TemplateFont(const TfrMemoView& memo, const QPaintDevice* device) {
  QFont font(MapFontFamily(memo.FontName));
  // The painter draws in report units (96 per inch): a size of p points is p * 96 / 72 units.
  double dpi = device ? device->logicalDpiY() : 96.0;
  // Dividing by the device's resolution cancels it out: size 10 is 10 points at 96 dpi and 1.6
  // points at 600 dpi, and both come to 13.33 units. The lower bound of 1 is there because Qt
  // needs a size above zero.
  font.setPointSizeF(std::max(1, memo.FontSize) * 96.0 / dpi);
  font.setBold(memo.FontStyle & 1);
  font.setItalic(memo.FontStyle & 2);
  font.setUnderline(memo.FontStyle & 4);
  font.setStrikeOut(memo.FontStyle & 8);
  if (memo.CharSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, memo.CharSpacing);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

std::vector<QString> WrapText(const QString& line, const QFontMetricsF& metrics, double width) {
  std::vector<QString> out;
  for (const std::string& piece : WrapLine(FromQText(line), width, [&](std::string_view text) {
         return metrics.horizontalAdvance(QText(text));
       }))
    out.push_back(QText(piece));
  return out;
}

// Returns runs in page coordinates without painting. Turned text wraps along the memo's height and
// stacks its lines from the right edge to the left; level text wraps along the width and stacks
// downwards.
std::vector<TextRun> LayoutMemo(const TfrMemoView& memo, const QFont& font, const QPaintDevice* device) {
  const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
  const double x = memo.x, y = memo.y, w = memo.dx, h = memo.dy;
  const double pitch = fm.height() + memo.LineSpacing;
  const int across = memo.Alignment & 3;
  const int down = memo.Alignment & 0x0C;
  std::vector<TextRun> runs;

  const bool rtl = memo.Flags & flRTLReading;
  const bool turned = memo.Rotation != 0 || (memo.Flags & flVertical);
  if (turned) {
    const double angle = memo.Rotation != 0 ? NormalisedAngle(memo.Rotation) : 90.0;
    const bool downwards = std::sin(angle * M_PI / 180.0) < 0;  // 270: reads from the top down
    const double length = h - 2 * kTextGapY;
    std::vector<QString> lines = MemoLines(memo, fm, length);
    // For turned text, top, middle and bottom mean right, centre and left. In a memo 100 wide, two
    // lines of pitch 15 set to the middle end up between 35 and 65 from its left side, because the
    // gaps in extent cancel the one already taken from right.
    const double extent = double(lines.size()) * pitch + 2 * kTextGapX;
    double right = x + w - kTextGapX;
    if (down == alMiddle) right -= (w - extent) / 2;
    else if (down == alBottom) right -= w - extent;
    const QPointF along = downwards ? QPointF(0, 1) : QPointF(0, -1);
    for (size_t i = 0; i < lines.size(); ++i) {
      const QString& line = lines[i];
      // Either way the cell is one font height wide and ends at this edge: with height 12 and
      // spacing 3, a slot ending at 65 has its cell from 53 to 65.
      const double slotRight = right - double(i) * pitch;
      // The cell's top-left corner: text reading downwards has its top at the slot's right side,
      // text reading upwards at its left side.
      const double cellX = downwards ? slotRight : slotRight - pitch + memo.LineSpacing;
      const double startEdge = downwards ? y + kTextGapY : y + h - kTextGapY;
      const QPointF lineStart(cellX, startEdge);
      const double advance = fm.horizontalAdvance(line);
      const double offset = AlignedOffset(across, advance, length, rtl) + (across == alCenter ? 1 : 0);
      // Counted over all lines of the memo, so only its very last line keeps its natural word
      // spacing.
      const bool lastOfParagraph = i + 1 == lines.size();
      if (across == alJustify && !lastOfParagraph && Justify(line, fm, length, lineStart, along, angle, rtl, runs))
        continue;
      runs.push_back({lineStart + along * offset, angle, Reading(line, rtl)});
    }
    return runs;
  }

  const double length = w - 2 * kTextGapX;
  std::vector<QString> lines = MemoLines(memo, fm, length);
  // There is no spacing after the last line: three lines of height 12 with spacing 3 take 42, and
  // in a height of 100 the middle setting starts them at 29.
  const double total = double(lines.size()) * pitch - memo.LineSpacing;
  double top = y + kTextGapY;
  if (down == alMiddle) top = y + (h - total) / 2;
  else if (down == alBottom) top = y + h - kTextGapY - total;
  for (size_t i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QPointF lineStart(x + kTextGapX, top + double(i) * pitch);
    const double advance = fm.horizontalAdvance(line);
    if (across == alJustify && i + 1 < lines.size() && Justify(line, fm, length, lineStart, QPointF(1, 0), 0, rtl, runs))
      continue;
    runs.push_back({lineStart + QPointF(AlignedOffset(across, advance, length, rtl), 0), 0, Reading(line, rtl)});
  }
  return runs;
}

void DrawMemoText(QPainter& painter, const TfrMemoView& memo) {
  QFont font = TemplateFont(memo, painter.device());
  painter.save();
  painter.setFont(font);
  painter.setPen(Colour(memo.FontColor));
  // Intersecting keeps a clip the caller has already set. Lines that do not fit the memo are cut
  // at its edges.
  painter.setClipRect(QRectF(memo.x, memo.y, memo.dx, memo.dy), Qt::IntersectClip);
  // drawText takes the baseline, while the runs give the top of the text, so each one is drawn an
  // ascent lower.
  const double ascent = QFontMetricsF(font, painter.device()).ascent();
  for (const TextRun& run : LayoutMemo(memo, font, painter.device())) {
    painter.save();
    painter.translate(run.origin);
    // QPainter turns clockwise for positive angles and the memo's angle counts the other way, so
    // 90 makes the text climb, as LayoutMemo assumes.
    if (run.angle != 0) painter.rotate(-run.angle);
    painter.drawText(QPointF(0, ascent), run.text);
    painter.restore();
  }
  painter.restore();
}

void DrawFrame(QPainter& painter, const TfrView& view) {
  if (!view.FrameTyp) return;
  const double width = std::max(1, view.FrameWidth);
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                             Qt::DashDotDotLine, Qt::SolidLine};
  QPen pen(Colour(view.FrameColor));
  // The table is indexed by FrameStyle, so its order must follow the style values. A value above
  // fsDouble is drawn with the entry of fsDouble.
  pen.setStyle(kStyles[std::min<int>(view.FrameStyle, fsDouble)]);
  pen.setCapStyle(Qt::SquareCap);
  // Double: a line of the fill colour with a line of the frame colour and width on each side.
  const bool twice = view.FrameStyle == fsDouble;
  // With width 2 the outer pen is 6 wide and the inner one paints the middle 2 over it, leaving
  // two lines of 2 with a gap of 2.
  pen.setWidthF(twice ? 3 * width : width);
  QPen inner(view.FillColor == clNone ? QColor(Qt::white) : Colour(view.FillColor), width);
  inner.setCapStyle(Qt::FlatCap);
  painter.save();
  const double l = view.x, t = view.y, r = view.x + view.dx, b = view.y + view.dy;
  const std::pair<uint8_t, QLineF> lines[] = {{frRight, QLineF(r, t, r, b)},
                                              {frLeft, QLineF(l, t, l, b)},
                                              {frBottom, QLineF(l, b, r, b)},
                                              {frTop, QLineF(l, t, r, t)}};
  // All sides are drawn with the outer pen before any with the inner one; going side by side, a
  // later outer line would cover the gap of an earlier one at the corners.
  for (const QPen& p : twice ? std::vector<QPen>{pen, inner} : std::vector<QPen>{pen}) {
    painter.setPen(p);
    for (const auto& [bit, line] : lines)
      if (view.FrameTyp & bit) painter.drawLine(line);
  }
  painter.restore();
}

void DrawView(QPainter& painter, const TfrView& view, const RenderOptions& options) {
  if (!view.Visible || view.IsNonVisual()) return;
  const QRectF rect(view.x, view.y, view.dx, view.dy);
  // Tested before the fill and the frame, so such an object has to paint these itself if it wants
  // them.
  if (auto* self = dynamic_cast<const SelfDrawingView*>(&view)) {
    self->Draw(painter, options);
    return;
  }
  if (view.Typ == gtBand) {
    if (!options.designer) return;
    painter.save();
    QPen pen(Qt::gray);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect);
    painter.drawText(rect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromLatin1(BandTypeName(static_cast<const TfrBandView&>(view).Type)));
    painter.restore();
    return;
  }
  // The fill goes first and the frame last, so that the picture and text cover the fill and the
  // frame stays on top.
  if (view.FillColor != clNone) painter.fillRect(rect, Colour(view.FillColor));
  if (view.Typ == gtLine) {
    QPen pen(Colour(view.FrameColor));
    pen.setWidthF(std::max(1, view.FrameWidth));
    painter.save();
    painter.setPen(pen);
    painter.drawLine(QPointF(view.x, view.y), QPointF(view.x + view.dx, view.y + view.dy));
    painter.restore();
    return;
  }
  if (auto* picture = dynamic_cast<const TfrPictureView*>(&view); picture && !picture->Picture.isNull()) {
    QSizeF size = picture->Picture.size();
    // A stretched picture of 200 by 100 in a 50 by 50 object becomes 50 by 25 when the aspect is
    // kept, else 50 by 50. Unstretched, one pixel takes one unit and the clip cuts the excess.
    if (picture->PictureFlags & pfStretch)
      size.scale(rect.size(), (picture->PictureFlags & pfKeepAspect) ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
    QRectF target(rect.topLeft(), size);
    if (picture->PictureFlags & pfCenter) target.moveCenter(rect.center());
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawImage(target, picture->Picture);
    painter.restore();
  }
  if (auto* memo = dynamic_cast<const TfrMemoView*>(&view)) DrawMemoText(painter, *memo);
  DrawFrame(painter, view);
}

void DrawPage(QPainter& painter, int32_t width, int32_t height, const std::vector<std::unique_ptr<TfrView>>& objects,
              const RenderOptions& options) {
  painter.fillRect(QRectF(0, 0, width, height), Qt::white);
  // Objects are painted in list order, so a later one covers an earlier one where they overlap.
  for (const auto& o : objects) DrawView(painter, *o, options);
}

namespace {

QFontMetricsF MetricsOf(const TfrMemoView& memo) {
  // Measured as on a 96-dpi page, as the painter of every output sees it.
  static const QImage page(1, 1, QImage::Format_Mono);
  return QFontMetricsF(TemplateFont(memo, &page), &page);
}

}  // namespace

// Rounded up before the spacing is added: height 14.2 with spacing 2 gives 17, while LayoutMemo
// steps by the exact 16.2. Space reserved by this number is therefore enough for the drawn lines.
int QtTextMetrics::LineHeight(const TfrMemoView& memo) const {
  return int(std::ceil(MetricsOf(memo).height())) + memo.LineSpacing;
}

int QtTextMetrics::TextWidth(const TfrMemoView& memo, std::string_view text) const {
  return int(std::ceil(MetricsOf(memo).horizontalAdvance(QText(text))));
}

}  // namespace zorv::report
