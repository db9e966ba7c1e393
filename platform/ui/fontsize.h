// Font sizes as the component library counts them: points at 96 pixels per inch, whatever the
// screen's own resolution (form geometry is in pixels, so text that scales with it must too).
#pragma once

class QFont;

namespace zorv::ui {

int pointsFromPixels(int pixels);
int pixelsFromPoints(int points);
// A font's size in those points.
int pointsOf(const QFont& font);

}  // namespace zorv::ui
