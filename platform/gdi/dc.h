// Device contexts by id, and the GDI drawing calls on them. A call with an id that names no live
// context fails (FALSE, 0 or CLR_INVALID) and draws nothing. Window contexts (GetDC, BeginPaint)
// are in windows.h; the screen context is the overlay of screen.h.
#pragma once
#include <memory>

#include "platform/gdi/canvas.h"

namespace zorv::gdi {

struct DeviceContext final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Dc;
  ObjectKind kind() const override { return kKind; }
  enum Type { Memory, Window, Screen } type = Memory;
  std::shared_ptr<Canvas> canvas;
  HWND window = 0;
  bool own = false;                // a window's own context (CS_OWNDC): ReleaseDC keeps it
  std::shared_ptr<OpLog> log;      // set when the context records
};

// A context over `canvas`; recorded into `log` when one is given.
HDC addDeviceContext(DeviceContext::Type type, std::shared_ptr<Canvas> canvas, HWND window = 0,
                     std::shared_ptr<OpLog> log = nullptr);
std::shared_ptr<DeviceContext> deviceContextOf(HDC dc);
// Drops a context's id.
void removeDeviceContext(HDC dc);

// A memory context with a bitmap of width x height of its own that logs every call: for tests.
HDC CreateRecordingDC(int width, int height);
// The log of a recording context (null for one that does not record).
std::shared_ptr<OpLog> recordingLog(HDC dc);

HDC CreateCompatibleDC(HDC reference);
HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height);
BOOL DeleteDC(HDC dc);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, ObjectKind kind);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
// DFCS_ADJUSTRECT on a push button leaves in `rect` the area inside its frame.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                UINT flags);

// Text in Windows-1251; `count` -1 for a NUL-terminated text (DrawText).
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx);
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL TransparentBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                    int sh, UINT transparent);

// Rectangles.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* to, const RECT* from);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);

}  // namespace zorv::gdi
