// Drawing of report objects with QPainter: memo text (wrap, alignment, spacing, vertical and
// rotated text), frames, fill, pictures and lines, band outlines in the designer. Coordinates are
// report units (pixels at 96 per inch); the painter's transform maps them to the output. The
// screen, PDF and the printer all draw through here.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "platform/report/engine.h"
#include "platform/report/objects.h"

class QPainter;
class QPaintDevice;
class QFontMetricsF;

namespace zorv::report {

// Gaps between an object's edges and its text, in report units.
inline constexpr double kTextGapX = kMemoTextGap;
inline constexpr double kTextGapY = kMemoTextGap;

struct RenderOptions {
  bool designer = false;  // a template: band outlines, placeholders and marks
  bool printer = false;   // paper (pictures go as 1-bit where an object asks for it)
};

// Template font families (Windows names) to families installed here, by a fixed table; a family the
// table does not know is asked for as it is.
QString MapFontFamily(std::string_view templateFamily);
// The memo's font for a painter that draws in report units on `device`.
QFont TemplateFont(const TfrMemoView& memo, const QPaintDevice* device);

// One piece of text as it is drawn: `origin` is the top-left corner of the text's cell before it
// is turned by `angle` degrees counter-clockwise about it.
struct TextRun {
  QPointF origin;
  double angle = 0;
  QString text;
};
// Where the memo's printed lines go. A memo with a Rotation, or the vertical flag, lays its lines
// across the object from the right edge leftwards, one line pitch apart; along a line, left
// alignment starts where reading starts (the top for text reading downwards, the bottom for text
// reading upwards), right alignment ends at the opposite edge, centre centres it, and a justified
// line is spread over the length. Plain memos: lines from the top, across as aligned.
// Metrics are those of `device` (the one the font was made for); none: the screen's.
std::vector<TextRun> LayoutMemo(const TfrMemoView& memo, const QFont& font, const QPaintDevice* device = nullptr);
// The lines a text takes when wrapped to `width` (words first, characters for a longer word).
std::vector<QString> WrapText(const QString& line, const QFontMetricsF& metrics, double width);

// Objects that draw themselves (the system's add-in objects).
class SelfDrawingView {
public:
  virtual ~SelfDrawingView() = default;
  virtual void Draw(QPainter& painter, const RenderOptions& options) const = 0;
};

// Fill, content and frame of one object.
void DrawView(QPainter& painter, const TfrView& view, const RenderOptions& options);
void DrawFrame(QPainter& painter, const TfrView& view);
void DrawMemoText(QPainter& painter, const TfrMemoView& memo);
// The objects of a page in list order, on a white page of the given size.
void DrawPage(QPainter& painter, int32_t width, int32_t height, const std::vector<std::unique_ptr<TfrView>>& objects,
              const RenderOptions& options);

// Text metrics by real fonts for stretching at preparation; installed by whoever draws.
class QtTextMetrics : public TextMetrics {
public:
  int LineHeight(const TfrMemoView& memo) const override;
  int TextWidth(const TfrMemoView& memo, std::string_view text) const override;
};

// Report texts (Windows-1251) at the Qt boundary.
QString QText(std::string_view text1251);
std::string FromQText(const QString& text);

}  // namespace zorv::report
