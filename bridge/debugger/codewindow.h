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
dbgCodeView* CodeViewOf(HWND hwnd);
// The view's keys: Win32 virtual key with 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt. Answers 1 when
// handled.
int CodeViewKey(dbgCodeView& v, int key);

// Token colours (COLORREF, 0x00BBGGRR) by kind.
COLORREF CodeViewTokenColour(int kind);

}  // namespace zorv
