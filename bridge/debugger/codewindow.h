// The code view's window (dbgEditWindowClass): drawing into its back buffer, keys, clicks and
// the wheel. The frame hands the debugger's commands in through the before-key callback.
#pragma once
#include "bridge/debugger/codeview.h"

namespace zorv {

enum : unsigned { DBGM_ADDLINE = 0x8464 };

// dbgEditWindowClass, registered at the kit's start-up with the debugger's other classes.
bool dbgRegisterCodeViewClass();
void dbgUnregisterCodeViewClass();
dbgCodeView* CreateCodeView(HWND parent, int x, int y, int width, int height, bool visible);
void DestroyCodeView(dbgCodeView* v);
void ResizeCodeView(dbgCodeView& v, int x, int y, int width, int height);
// Draws the visible lines into the back buffer and repaints the window.
void DrawCodeView(dbgCodeView& v);
void PaintCodeView(dbgCodeView& v, HDC dc);
// The back buffer's width in pixels: the gutter and 256 characters.
int CodeViewBufferWidth(const dbgCodeView& v);
dbgCodeView* CodeViewOf(HWND hwnd);
// The modifier bits the debugger's windows add to a Win32 virtual key.
inline constexpr int kShift = 0x2000, kCtrl = 0x4000, kAlt = 0x8000;
// The view's keys: a virtual key with the modifier bits. Answers 1 when handled.
int CodeViewKey(dbgCodeView& v, int key);

// Token colours (COLORREF, 0x00BBGGRR) by kind.
COLORREF CodeViewTokenColour(int kind);

}  // namespace zorv
