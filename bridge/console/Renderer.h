// The console renderer: the drawing table and its two styles, the paint path from a console's
// planes through its back buffer into a window, and the repaint notice its window receives.
#pragma once
#include <cstdint>

#include "bridge/console/Console.h"
#include "bridge/console/DrawFunctions.h"
#include "bridge/console/ShellEntries.h"

// Message to the window that shows a console: wParam (row << 16) | column of the screen cursor,
// lParam the cursor shape. The window notes them and repaints.
constexpr uint32_t kConsoleRepaintMessage = 0x4D1;

ZORV_CONSOLE_EXPORT int32_t BlueRefresh(DynVMSession* vm, int32_t ignored);
ZORV_CONSOLE_EXPORT void BlueDrawLine(DynVMSession* vm, int32_t row);
ZORV_CONSOLE_EXPORT int32_t DrawByStyle(zorv::gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        int32_t background, int32_t foreground, int32_t character, int32_t frameKind);
ZORV_CONSOLE_EXPORT int32_t DrawFrames(zorv::gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t frameKind);
ZORV_CONSOLE_EXPORT int32_t DrawForm(zorv::gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     intptr_t a, intptr_t b);
ZORV_CONSOLE_EXPORT void DrawBuffer(zorv::gdi::HDC dc, const uint8_t* chars, const uint8_t* attrs,
                                    const uint8_t* kinds, float cellWidth, float cellHeight);
ZORV_CONSOLE_EXPORT void DrawLine_OLD(zorv::gdi::HDC dc, const uint8_t* chars, const uint8_t* attrs,
                                      const uint8_t* kinds, int32_t firstCol, int32_t row, int32_t extra,
                                      int32_t ignored, float cellWidth, float cellHeight);

namespace zorv::bridge {

// The console's back buffer, its bitmap and font given back (the console's last holder).
void ReleaseConsoleDrawing(BlueConsole& console);

// The cell rectangle of (column, row) for a cell size: edges truncated toward zero.
gdi::RECT CellRect(int column, int row, double cellWidth, double cellHeight);

// The drawing table's current style (0 before the first SetStyle).
int CurrentStyle();

}  // namespace zorv::bridge
