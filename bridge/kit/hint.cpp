// The hover hint: a small box drawn straight onto the screen's context (the overlay) and taken
// away by invalidating the screen area it covered.
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace zorv::kit {

// Start-up makes one brush, pen and font in the shared hint state, and each show reuses them until
// shut-down deletes them. A show measures its text, stores the rectangle it is about to cover and
// paints there. The next show or a hide invalidates that stored rectangle, so the windows beneath
// repaint themselves. The shown flag tells whether there is such a rectangle to take away.
bool hintStartup() {
  HintState& hint = resources().hint;
  hint.background = CreateSolidBrush(0xE1FFFF);
  hint.frame = CreatePen(PS_SOLID, 1, 0x000000);
  hint.font = CreateFont(12, 4, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  return true;
}

void hintShutdown() {
  HintState& hint = resources().hint;
  for (HGDIOBJ object : {hint.background, hint.frame, hint.font})
    if (object) DeleteObject(object);
  // Clearing the handles with the rest of the state leaves a repeated shut-down nothing to delete.
  hint = HintState{};
}

}  // namespace zorv::kit

XSKIT_API int xsHintShow(POINT at, const char* text) {
  HintState& hint = resources().hint;
  // This must come before covered is overwritten below, or the old box's area would be lost.
  if (hint.shown) InvalidateRect(0, &hint.covered, TRUE);
  if (!text) text = "";
  HDC screen = GetDC(0);
  HGDIOBJ oldFont = SelectObject(screen, hint.font);
  RECT measured{0, 0, 0, 0};
  DrawText(screen, text, -1, &measured, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
  // Text of 50 by 12 pixels at (100, 200) covers (100, 200) to (156, 216).
  hint.covered = RECT{at.x, at.y, at.x + measured.right + 6, at.y + measured.bottom + 4};
  HGDIOBJ oldPen = SelectObject(screen, hint.frame);
  HGDIOBJ oldBrush = SelectObject(screen, hint.background);
  Rectangle(screen, hint.covered.left, hint.covered.top, hint.covered.right, hint.covered.bottom);
  SetBkMode(screen, TRANSPARENT);
  SetTextColor(screen, 0x000000);
  RECT textArea{at.x + 2, at.y + 2, hint.covered.right, hint.covered.bottom};
  DrawText(screen, text, -1, &textArea, DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(screen, oldBrush);
  SelectObject(screen, oldPen);
  SelectObject(screen, oldFont);
  ReleaseDC(0, screen);
  hint.shown = 1;
  return 1;
}

XSKIT_API int xsHintHide(void) {
  HintState& hint = resources().hint;
  if (hint.shown) InvalidateRect(0, &hint.covered, TRUE);
  hint.shown = 0;
  return 0;
}
