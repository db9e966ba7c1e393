/*
 * Gives an existing Qt widget a window record of its own, so that GDI-style code can send it
 * messages and draw on it. adoptWidget builds the record with a bitmap surface, and changes to
 * that bitmap schedule a widget update. AdoptedPaint, built around a paint of the widget, opens a
 * device context on the surface and, when destroyed, copies the finished image to the widget.
 */
#include "platform/gdi/adopt.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/windowstate.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/windowids.h"

#include <QEvent>
#include <QPainter>

namespace zorv::gdi {
namespace {

// Follows the adopted widget's size and its end.
class AdoptionWatcher final : public QObject {
public:
  explicit AdoptionWatcher(HWND hwnd) : hwnd_(hwnd) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize)
      if (auto w = windowOf(hwnd_)) clientSizeChanged(*w);
    // False lets the event go on to the widget itself.
    return false;
  }

private:
  HWND hwnd_;
};

}  // namespace

HWND adoptWidget(QWidget* widget, HWND parent, AdoptedHandler handler) {
  if (!widget || !ui::isUiThread()) return 0;
  HWND id = ui::windowIdOf(widget);
  // Adopting a widget twice returns the same id; the new parent and handler are then ignored.
  if (auto known = windowOf(id)) return id;
  bool registered = id != 0;
  if (!registered) id = ui::registerWindow(widget);
  auto w = std::make_shared<Window>();
  w->id = id;
  w->adopted = true;
  // The default handler answers 0 for an id registered just above: that id's messages are routed
  // to SendMessage below, so passing them back would go round in circles.
  w->adoptedProc = handler ? std::move(handler) : AdoptedHandler([id, registered](UINT m, WPARAM wp, LPARAM lp) {
    return registered ? ui::sendMessage(id, m, wp, lp) : LRESULT(0);
  });
  if (!registered)
    ui::setMessageProc(id, [id](uint32_t m, uintptr_t wp, intptr_t lp) { return SendMessage(id, m, wp, lp); });
  if (auto p = windowOf(parent); p && p->widget) {
    w->parent = parent;
    w->style = WS_CHILD | WS_VISIBLE;
    widget->setParent(p->widget);
    widget->show();
  }
  w->widget = widget;
  // A widget with no size yet still gets a 1 by 1 image to paint on.
  QImage image(widget->size().expandedTo(QSize(1, 1)), kSurfaceFormat);
  image.fill(Qt::white);
  w->surface = std::make_shared<Bitmap>(std::move(image));
  // The guarded pointer turns null when the widget dies, so a late queued update does nothing.
  QPointer<QWidget> shown = widget;
  w->surface->onChange = [shown] {
    if (ui::isUiThread()) {
      if (shown) shown->update();
    } else {
      QMetaObject::invokeMethod(shown, [shown] { if (shown) shown->update(); }, Qt::QueuedConnection);
    }
  };
  w->clientSize = widget->size();
  w->position = widget->pos();
  addWindow(w);
  auto* watcher = new AdoptionWatcher(id);
  watcher->setParent(widget);
  widget->installEventFilter(watcher);
  QObject::connect(widget, &QObject::destroyed, [id] {
    if (IsWindow(id)) DestroyWindow(id);
  });
  return id;
}

AdoptedPaint::AdoptedPaint(QWidget* widget) : widget_(widget), hwnd_(ui::windowIdOf(widget)) {
  if (auto w = windowOf(hwnd_)) {
    clientSizeChanged(*w);
    setUpdateRegion(*w, QRect(QPoint(0, 0), w->clientSize));
    // What this paint draws is shown when it ends; it must not ask for the next paint.
    w->surface->dirty = true;
    dc_ = GetDC(hwnd_);
  }
}

AdoptedPaint::~AdoptedPaint() {
  auto w = windowOf(hwnd_);
  if (!w || !dc_) return;
  // The context is released before the image is copied, and the surface is marked clean only after
  // that.
  setUpdateRegion(*w, {});
  ReleaseDC(hwnd_, dc_);
  QPainter p(widget_);
  p.drawImage(0, 0, w->surface->image);
  w->surface->clean();
}

}  // namespace zorv::gdi
