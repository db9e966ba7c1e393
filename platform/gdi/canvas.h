// A device context: its state (selected objects, text and back colours, background mode, current
// position) and the drawing calls, by GDI's rules. Two back ends:
//   QtCanvas       draws into an image (a bitmap, a window's surface, the screen overlay) with a
//                  QPainter and direct pixel writes, no antialiasing;
//   RecordingCanvas logs every call with its arguments and answer, then hands it to another
//                  canvas; tests compare the log with a golden one.
// An HDC names one canvas (dc.h); the calls there check the id and forward here.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QRect>

#include "platform/gdi/objects.h"

namespace zorv::gdi {

class Canvas {
public:
  virtual ~Canvas() = default;

  // State, kept between calls (the console's painters rely on what the previous cell left).
  virtual HGDIOBJ selectObject(HGDIOBJ object) = 0;  // the previous object of that kind; 0 on failure
  virtual HGDIOBJ currentObject(ObjectKind kind) const = 0;
  virtual COLORREF setTextColor(COLORREF color) = 0;  // the previous colour
  virtual COLORREF setBkColor(COLORREF color) = 0;
  virtual int setBkMode(int mode) = 0;  // the previous mode; 0 for an unknown one
  virtual COLORREF textColor() const = 0;
  virtual COLORREF bkColor() const = 0;
  virtual int bkMode() const = 0;
  virtual POINT moveTo(int x, int y) = 0;  // the previous position
  virtual POINT position() const = 0;

  // Lines leave out their end point; figures leave out their right and bottom edges.
  virtual bool lineTo(int x, int y) = 0;
  virtual bool rectangle(int left, int top, int right, int bottom) = 0;
  virtual bool roundRect(int left, int top, int right, int bottom, int width, int height) = 0;
  virtual bool fillRect(const RECT& rect, HBRUSH brush) = 0;
  virtual bool fillRgn(HRGN region, HBRUSH brush) = 0;
  virtual bool polyBezier(const POINT* points, int count) = 0;
  virtual COLORREF setPixel(int x, int y, COLORREF color) = 0;
  virtual COLORREF getPixel(int x, int y) = 0;
  // Push buttons are drawn by the application's style; check and radio boxes by our own marks.
  virtual bool drawFrameControl(const RECT& rect, UINT type, UINT state) = 0;
  // A dotted frame that inverts the pixels it covers: drawn twice, it is gone.
  virtual bool drawFocusRect(const RECT& rect) = 0;
  virtual bool drawIcon(int x, int y, HICON icon, int width, int height) = 0;

  // Text is Windows-1251 (CP866 in the OEM face).
  virtual bool extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text,
                          const int* dx) = 0;
  virtual int drawText(std::string_view text, RECT& rect, UINT format) = 0;  // the text's height
  virtual SIZE textExtent(std::string_view text) = 0;

  // Block transfers. The source is any canvas (itself too: overlapping areas copy as if through
  // a buffer).
  virtual bool bitBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, DWORD rop) = 0;
  virtual bool patBlt(int x, int y, int width, int height, DWORD rop) = 0;
  virtual bool transparentBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy,
                              int sw, int sh, COLORREF transparent) = 0;

  // Limits drawing to a rectangle (a paint's update area); nothing lifts the limit.
  virtual void setClip(std::optional<QRect> clip) = 0;
  // The pixels drawn into (null for a memory context without a bitmap of its own).
  virtual Bitmap* target() = 0;
};

class QtCanvas final : public Canvas {
public:
  // A context drawing into `target`; `memory` contexts take the bitmaps selected into them.
  QtCanvas(std::shared_ptr<Bitmap> target, bool memory);
  ~QtCanvas() override;

  HGDIOBJ selectObject(HGDIOBJ object) override;
  HGDIOBJ currentObject(ObjectKind kind) const override;
  COLORREF setTextColor(COLORREF color) override;
  COLORREF setBkColor(COLORREF color) override;
  int setBkMode(int mode) override;
  COLORREF textColor() const override { return textColor_; }
  COLORREF bkColor() const override { return bkColor_; }
  int bkMode() const override { return bkMode_; }
  POINT moveTo(int x, int y) override;
  POINT position() const override { return position_; }

  bool lineTo(int x, int y) override;
  bool rectangle(int left, int top, int right, int bottom) override;
  bool roundRect(int left, int top, int right, int bottom, int width, int height) override;
  bool fillRect(const RECT& rect, HBRUSH brush) override;
  bool fillRgn(HRGN region, HBRUSH brush) override;
  bool polyBezier(const POINT* points, int count) override;
  COLORREF setPixel(int x, int y, COLORREF color) override;
  COLORREF getPixel(int x, int y) override;
  bool drawFrameControl(const RECT& rect, UINT type, UINT state) override;
  bool drawFocusRect(const RECT& rect) override;
  bool drawIcon(int x, int y, HICON icon, int width, int height) override;
  bool extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text,
                  const int* dx) override;
  int drawText(std::string_view text, RECT& rect, UINT format) override;
  SIZE textExtent(std::string_view text) override;
  bool bitBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, DWORD rop) override;
  bool patBlt(int x, int y, int width, int height, DWORD rop) override;
  bool transparentBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, int sw,
                      int sh, COLORREF transparent) override;
  void setClip(std::optional<QRect> clip) override { clip_ = clip; }
  Bitmap* target() override { return target_.get(); }

private:
  struct Selected {
    HGDIOBJ handle = 0;
    std::shared_ptr<GdiObject> object;  // kept alive while selected, even when deleted
  };
  const Pen& pen() const;
  const Brush& brush() const;
  const FontFace& face() const;
  QRect bounds() const;  // clip and image bounds
  QPainter& painter();   // with this context's clip
  void fillSolid(const QRect& r, COLORREF color);
  void fillWithBrush(const QRect& r, const Brush& brush);
  void solidLine(int x0, int y0, int x1, int y1, COLORREF color);
  void wideLine(int x0, int y0, int x1, int y1);
  void drawGlyphs(int x, int y, std::string_view text, const int* dx, const QRect& clip);
  void changed();

  std::shared_ptr<Bitmap> target_;
  bool memory_;
  Selected pen_, brush_, font_, bitmap_;
  COLORREF textColor_ = 0, bkColor_ = RGB(255, 255, 255);
  int bkMode_ = OPAQUE;
  POINT position_;
  std::optional<QRect> clip_;
};

// The calls drawn, one line each ("LineTo(10,0)", "SelectObject(pen(1,#000000)) -> pen(2,#000085)").
// Contexts made compatible with a recording one, and every context of a recorded window, add
// to the same log.
using OpLog = std::vector<std::string>;
std::string logText(const OpLog& log);

class RecordingCanvas final : public Canvas {
public:
  RecordingCanvas(std::shared_ptr<Canvas> inner, std::shared_ptr<OpLog> log);

  const std::shared_ptr<OpLog>& log() const { return log_; }
  Canvas& inner() { return *inner_; }

  HGDIOBJ selectObject(HGDIOBJ object) override;
  HGDIOBJ currentObject(ObjectKind kind) const override { return inner_->currentObject(kind); }
  COLORREF setTextColor(COLORREF color) override;
  COLORREF setBkColor(COLORREF color) override;
  int setBkMode(int mode) override;
  COLORREF textColor() const override { return inner_->textColor(); }
  COLORREF bkColor() const override { return inner_->bkColor(); }
  int bkMode() const override { return inner_->bkMode(); }
  POINT moveTo(int x, int y) override;
  POINT position() const override { return inner_->position(); }
  bool lineTo(int x, int y) override;
  bool rectangle(int left, int top, int right, int bottom) override;
  bool roundRect(int left, int top, int right, int bottom, int width, int height) override;
  bool fillRect(const RECT& rect, HBRUSH brush) override;
  bool fillRgn(HRGN region, HBRUSH brush) override;
  bool polyBezier(const POINT* points, int count) override;
  COLORREF setPixel(int x, int y, COLORREF color) override;
  COLORREF getPixel(int x, int y) override;
  bool drawFrameControl(const RECT& rect, UINT type, UINT state) override;
  bool drawFocusRect(const RECT& rect) override;
  bool drawIcon(int x, int y, HICON icon, int width, int height) override;
  bool extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text,
                  const int* dx) override;
  int drawText(std::string_view text, RECT& rect, UINT format) override;
  SIZE textExtent(std::string_view text) override;
  bool bitBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, DWORD rop) override;
  bool patBlt(int x, int y, int width, int height, DWORD rop) override;
  bool transparentBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, int sw,
                      int sh, COLORREF transparent) override;
  void setClip(std::optional<QRect> clip) override { inner_->setClip(clip); }
  Bitmap* target() override { return inner_->target(); }

private:
  void add(std::string line) { log_->push_back(std::move(line)); }
  std::shared_ptr<Canvas> inner_;
  std::shared_ptr<OpLog> log_;
};

// The lines that DrawText lays out for a text in a rectangle (also what DT_CALCRECT measures).
struct TextLine {
  std::string text;
  int width = 0;
  int underline = -1;  // index of the character a prefix "&" underlines
};
std::vector<TextLine> layoutText(const FontFace& face, std::string_view text, int width, UINT format);

}  // namespace zorv::gdi
