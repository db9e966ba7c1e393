/*
 * Passes drawing calls on to an inner canvas and writes one text line per call into a log that can
 * be shared and compared as text. Calls whose result belongs in the line run the inner canvas
 * first and log afterwards; the others log first and then forward. The helpers at the top turn
 * rectangles, flag words, raster operations and blit sources into text without handles or
 * addresses. Arguments go on unchanged, except that a canvas used as its own blit source is
 * replaced by the inner one.
 */
#include "platform/gdi/canvas.h"

#include "platform/base/codepage.h"

namespace zorv::gdi {
namespace {

std::string n(long v) { return std::to_string(v); }
// Edges are printed as given, so a 10 by 5 rectangle at the origin reads {0,0,10,5}.
std::string rect(const RECT& r) {
  return "{" + n(r.left) + "," + n(r.top) + "," + n(r.right) + "," + n(r.bottom) + "}";
}
// The text arrives in Windows-1251 and is logged as UTF-8.
std::string quoted(std::string_view text1251) { return "'" + base::cp1251ToUtf8(text1251) + "'"; }

// Names appear in table order, not bit order, joined by "|". Bits that the table does not list
// leave no trace, and "0" stands for no match at all. ETO_OPAQUE with ETO_CLIPPED gives
// "OPAQUE|CLIPPED".
std::string flags(UINT value, std::initializer_list<std::pair<UINT, const char*>> names) {
  std::string out;
  for (auto [bit, name] : names)
    if (value & bit) out += (out.empty() ? "" : "|") + std::string(name);
  return out.empty() ? "0" : out;
}

// A raster operation without a name here is logged as its decimal number, so two different codes
// still give different lines.
std::string ropName(DWORD rop) {
  switch (rop) {
    case SRCCOPY: return "SRCCOPY";
    case PATCOPY: return "PATCOPY";
    case PATINVERT: return "PATINVERT";
    case DSTINVERT: return "DSTINVERT";
    case BLACKNESS: return "BLACKNESS";
    case WHITENESS: return "WHITENESS";
    default: return n(long(rop));
  }
}

// Left alignment is the zero value and cannot be found by a bit test, so it is what remains when
// neither DT_CENTER nor DT_RIGHT is set. DT_CENTER with DT_VCENTER and DT_SINGLELINE gives
// "CENTER|VCENTER|SINGLELINE"; 0 gives "LEFT".
std::string drawTextFlags(UINT f) {
  std::string h = (f & DT_CENTER) ? "CENTER" : (f & DT_RIGHT) ? "RIGHT" : "LEFT";
  std::string rest = flags(f, {{DT_VCENTER, "VCENTER"}, {DT_BOTTOM, "BOTTOM"}, {DT_WORDBREAK, "WORDBREAK"},
                               {DT_SINGLELINE, "SINGLELINE"}, {DT_EXPANDTABS, "EXPANDTABS"},
                               {DT_NOCLIP, "NOCLIP"}, {DT_CALCRECT, "CALCRECT"},
                               {DT_NOPREFIX, "NOPREFIX"}, {DT_END_ELLIPSIS, "END_ELLIPSIS"}});
  // "0" means that no other flag was named; without this test a plain call would read "LEFT|0".
  return rest == "0" ? h : h + "|" + rest;
}

// Describes a source by the size of its bitmap, not by its pointer, which would differ from run to
// run. A 16 by 16 source reads "dc(16x16)"; one without a target bitmap reads just "dc".
std::string sourceName(Canvas* source, Canvas* self) {
  if (!source) return "none";
  if (source == self) return "self";
  Bitmap* b = source->target();
  return b ? "dc(" + n(b->image.width()) + "x" + n(b->image.height()) + ")" : "dc";
}

}  // namespace

// A null log is replaced by a new one, so log_ is set from the start. The inner canvas gets no
// such default and must not be null, as the methods below use it unchecked.
RecordingCanvas::RecordingCanvas(std::shared_ptr<Canvas> inner, std::shared_ptr<OpLog> log)
    : inner_(std::move(inner)), log_(log ? std::move(log) : std::make_shared<OpLog>()) {}

// Each line ends with a newline, the last one too; an empty log gives an empty string.
std::string logText(const OpLog& log) {
  std::string out;
  for (const auto& line : log) out += line + "\n";
  return out;
}

// The new object is described before the call and the replaced one after it, when its handle is
// known. That handle goes back to the caller, who needs it to restore the selection.
HGDIOBJ RecordingCanvas::selectObject(HGDIOBJ object) {
  std::string what = describeObject(object);
  HGDIOBJ previous = inner_->selectObject(object);
  add("SelectObject(" + what + ") -> " + describeObject(previous));
  return previous;
}

COLORREF RecordingCanvas::setTextColor(COLORREF color) {
  add("SetTextColor(" + colorText(color) + ")");
  return inner_->setTextColor(color);
}

COLORREF RecordingCanvas::setBkColor(COLORREF color) {
  add("SetBkColor(" + colorText(color) + ")");
  return inner_->setBkColor(color);
}

int RecordingCanvas::setBkMode(int mode) {
  // The temporary string behind c_str() lives until the end of the whole statement, so the pointer
  // is still valid while the line is put together.
  add(std::string("SetBkMode(") + (mode == TRANSPARENT ? "TRANSPARENT" : mode == OPAQUE ? "OPAQUE" : n(mode).c_str()) + ")");
  return inner_->setBkMode(mode);
}

POINT RecordingCanvas::moveTo(int x, int y) {
  add("MoveToEx(" + n(x) + "," + n(y) + ")");
  return inner_->moveTo(x, y);
}

bool RecordingCanvas::lineTo(int x, int y) {
  add("LineTo(" + n(x) + "," + n(y) + ")");
  return inner_->lineTo(x, y);
}

bool RecordingCanvas::rectangle(int left, int top, int right, int bottom) {
  add("Rectangle(" + rect({left, top, right, bottom}) + ")");
  return inner_->rectangle(left, top, right, bottom);
}

bool RecordingCanvas::roundRect(int left, int top, int right, int bottom, int width, int height) {
  add("RoundRect(" + rect({left, top, right, bottom}) + "," + n(width) + "," + n(height) + ")");
  return inner_->roundRect(left, top, right, bottom, width, height);
}

bool RecordingCanvas::fillRect(const RECT& r, HBRUSH brush) {
  add("FillRect(" + rect(r) + "," + describeObject(brush) + ")");
  return inner_->fillRect(r, brush);
}

bool RecordingCanvas::fillRgn(HRGN region, HBRUSH brush) {
  std::string parts;
  // QRect's right and bottom are the last pixels inside, while a RECT ends one past them, hence
  // the + 1: a QRect at the origin, 10 wide and 5 high, has right 9 and bottom 4 and is logged as
  // {0,0,10,5}. A handle that is no region logs no rectangles, but the call is still forwarded.
  if (auto r = objectOf<Region>(region))
    for (const QRect& q : r->region)
      parts += rect({q.left(), q.top(), q.right() + 1, q.bottom() + 1});
  add("FillRgn(" + parts + "," + describeObject(brush) + ")");
  return inner_->fillRgn(region, brush);
}

bool RecordingCanvas::polyBezier(const POINT* points, int count) {
  std::string list;
  // Null points or a count of zero give an empty list; two points read "1,2 3,4".
  for (int i = 0; points && i < count; ++i) list += (i ? " " : "") + n(points[i].x) + "," + n(points[i].y);
  add("PolyBezier(" + list + ")");
  return inner_->polyBezier(points, count);
}

COLORREF RecordingCanvas::setPixel(int x, int y, COLORREF color) {
  add("SetPixel(" + n(x) + "," + n(y) + "," + colorText(color) + ")");
  return inner_->setPixel(x, y, color);
}

COLORREF RecordingCanvas::getPixel(int x, int y) {
  COLORREF c = inner_->getPixel(x, y);
  // CLR_INVALID reports a failed read and is no colour, so it gets its own word.
  add("GetPixel(" + n(x) + "," + n(y) + ") -> " + (c == CLR_INVALID ? "invalid" : colorText(c)));
  return c;
}

bool RecordingCanvas::drawFrameControl(const RECT& r, UINT type, UINT state) {
  add("DrawFrameControl(" + rect(r) + "," + n(long(type)) + "," +
      flags(state, {{DFCS_BUTTONRADIO, "RADIO"}, {DFCS_BUTTON3STATE, "3STATE"}, {DFCS_BUTTONPUSH, "PUSH"},
                    {DFCS_CHECKED, "CHECKED"}, {DFCS_INACTIVE, "INACTIVE"}, {DFCS_PUSHED, "PUSHED"},
                    {DFCS_ADJUSTRECT, "ADJUSTRECT"}, {DFCS_FLAT, "FLAT"}, {DFCS_MONO, "MONO"}}) + ")");
  return inner_->drawFrameControl(r, type, state);
}

bool RecordingCanvas::drawFocusRect(const RECT& r) {
  add("DrawFocusRect(" + rect(r) + ")");
  return inner_->drawFocusRect(r);
}

bool RecordingCanvas::drawIcon(int x, int y, HICON icon, int width, int height) {
  add("DrawIconEx(" + n(x) + "," + n(y) + "," + n(width) + "x" + n(height) + ")");
  return inner_->drawIcon(x, y, icon, width, height);
}

bool RecordingCanvas::extTextOut(int x, int y, UINT options, const RECT* r, std::string_view text,
                                 const int* dx) {
  // A missing rectangle is logged as "null", which keeps it apart from an empty one. The dx array
  // is passed on but not logged.
  add("ExtTextOut(" + n(x) + "," + n(y) + "," + flags(options, {{ETO_OPAQUE, "OPAQUE"}, {ETO_CLIPPED, "CLIPPED"}}) +
      "," + (r ? rect(*r) : "null") + "," + quoted(text) + ")");
  return inner_->extTextOut(x, y, options, r, text, dx);
}

int RecordingCanvas::drawText(std::string_view text, RECT& r, UINT format) {
  // With DT_CALCRECT the call writes the measured size into r, so the incoming rectangle is put
  // into text first. The line then shows both: the old one among the arguments and the new one
  // after the height.
  std::string before = rect(r);
  int height = inner_->drawText(text, r, format);
  std::string line = "DrawText(" + quoted(text) + "," + before + "," + drawTextFlags(format) + ") -> " + n(height);
  if (format & DT_CALCRECT) line += " " + rect(r);
  add(line);
  return height;
}

SIZE RecordingCanvas::textExtent(std::string_view text) {
  SIZE s = inner_->textExtent(text);
  add("GetTextExtentPoint32(" + quoted(text) + ") -> " + n(s.cx) + "x" + n(s.cy));
  return s;
}

bool RecordingCanvas::bitBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, DWORD rop) {
  add("BitBlt(" + n(x) + "," + n(y) + "," + n(width) + "x" + n(height) + "," + sourceName(source, this) + "," +
      n(sx) + "," + n(sy) + "," + ropName(rop) + ")");
  // The inner canvas does not know its wrapper. Giving it its own pointer lets it see a copy
  // within one surface for what it is, while the log says "self".
  return inner_->bitBlt(x, y, width, height, source == this ? inner_.get() : source, sx, sy, rop);
}

bool RecordingCanvas::patBlt(int x, int y, int width, int height, DWORD rop) {
  add("PatBlt(" + n(x) + "," + n(y) + "," + n(width) + "x" + n(height) + "," + ropName(rop) + ")");
  return inner_->patBlt(x, y, width, height, rop);
}

bool RecordingCanvas::transparentBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy,
                                     int sw, int sh, COLORREF transparent) {
  add("TransparentBlt(" + n(x) + "," + n(y) + "," + n(width) + "x" + n(height) + "," +
      sourceName(source, this) + "," + n(sx) + "," + n(sy) + "," + n(sw) + "x" + n(sh) + "," +
      colorText(transparent) + ")");
  // The same replacement as in bitBlt.
  return inner_->transparentBlt(x, y, width, height, source == this ? inner_.get() : source, sx, sy, sw,
                                sh, transparent);
}

}  // namespace zorv::gdi
