// The screen's device context ("DISPLAY"). Nothing is drawn on the real screen: the context draws
// into an overlay image of the screen's size, shown over the application while it holds anything.
// Drag frames are inverted in and out (PatBlt PATINVERT), so inverting a rectangle twice leaves
// the overlay empty; invalidating a screen area (InvalidateRect with no window) clears it there.
#pragma once
#include <QImage>
#include <QRect>

#include "platform/gdi/windefs.h"

namespace zorv::gdi {

// The screen context (one, shared); GetDC(0) and CreateDC("DISPLAY") answer it.
HDC screenDC();
HDC CreateDC(const char* driver, const char* device, const char* output, const void* mode);
void clearScreenOverlay(const QRect& area);
// What the overlay holds now (tests); a null image before the screen was ever drawn on.
QImage screenOverlay();
// True while anything is drawn on the overlay.
bool screenOverlayShown();

}  // namespace zorv::gdi
