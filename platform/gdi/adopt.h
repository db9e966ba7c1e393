// Widgets made elsewhere in the handle space: the shell's console window, its panels and headers,
// the kit's browser view. An adopted widget's id takes SendMessage (its own handler answers),
// GetDC, GetClientRect, InvalidateRect, MoveWindow, ShowWindow and DestroyWindow; its paint gets
// a device context over the widget's surface.
#pragma once
#include <functional>

#include "platform/gdi/windefs.h"

class QWidget;

namespace zorv::gdi {

using AdoptedHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// Adopts the widget (UI thread). A widget that already has a platform/ui id keeps it, and a
// message without `handler` goes to the procedure registered there. With a parent window the
// widget becomes that window's child. Answers the id.
HWND adoptWidget(QWidget* widget, HWND parent = 0, AdoptedHandler handler = {});

// Inside an adopted widget's paintEvent: a device context over its surface, shown on the widget
// when the paint ends. Meanwhile the whole client area is what BeginPaint hands out, for
// painters that take the window and paint it themselves.
class AdoptedPaint {
public:
  explicit AdoptedPaint(QWidget* widget);
  ~AdoptedPaint();
  AdoptedPaint(const AdoptedPaint&) = delete;
  AdoptedPaint& operator=(const AdoptedPaint&) = delete;
  HDC dc() const { return dc_; }

private:
  QWidget* widget_;
  HWND hwnd_ = 0;
  HDC dc_ = 0;
};

}  // namespace zorv::gdi
