/*
 * Lets code draw straight on the screen by giving it a device context over an image the size of
 * the desktop, shown in a see-through window that takes no input. The first screenDC call makes
 * the image, its canvas and the handle, which then serve all callers. A change to the image leads
 * to refresh on the UI thread, which shows the window while any pixel is non-zero and hides it
 * otherwise. The other public functions may be called before that and then find nothing.
 */
#include "platform/gdi/screen.h"

#include "platform/gdi/dc.h"
#include "platform/ui/dispatcher.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <mutex>

namespace zorv::gdi {
namespace {

// Shows the overlay image over the application, taking no input. Inverted frames (pixels that
// are transparent but not empty) are shown half-transparent in their colour: nothing can be
// inverted through a window manager.
class OverlayWidget final : public QWidget {
public:
  // Shares ownership of the bitmap, so the pixels live at least as long as the widget that paints
  // them.
  explicit OverlayWidget(std::shared_ptr<Bitmap> pixels)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
        pixels_(std::move(pixels)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // Works on a copy: the alpha set below is for display only, and writing it back would spoil
    // what the drawing code reads. 0x00FFFFFF is shown as 0x80FFFFFF, while 0 stays empty.
    QImage shown = pixels_->image.copy();
    for (int y = 0; y < shown.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if ((row[x] >> 24) == 0 && row[x] != 0) row[x] = 0x80000000u | (row[x] & 0xFFFFFFu);
    }
    QPainter p(this);
    // Source mode replaces what is in the window, alpha included, instead of blending over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, shown.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }

private:
  std::shared_ptr<Bitmap> pixels_;
};

// pixels is null until make() has run. The widget pointer clears itself if Qt deletes the widget,
// and refresh then makes a new one.
struct Overlay {
  std::shared_ptr<Bitmap> pixels;
  HDC dc = 0;
  QPointer<OverlayWidget> widget;
  bool shown = false;
};

Overlay& overlay() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static auto* o = new Overlay;
  return *o;
}

// Tests the whole pixel and not just its alpha, so inverted frames with zero alpha count as
// content.
bool empty(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x]) return false;
  }
  return true;
}

// Shows, hides or repaints the overlay widget after a change (UI thread).
void refresh() {
  Overlay& o = overlay();
  o.pixels->clean();
  // Set before the check for an application, so screenOverlayShown also answers where no window
  // can exist.
  o.shown = !empty(o.pixels->image);
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (!o.widget) {
    o.widget = new OverlayWidget(o.pixels);
    o.widget->setGeometry(QRect(QPoint(0, 0), o.pixels->image.size()));
  }
  if (o.shown) {
    // Shaped to what it holds: without a compositor a translucent window's empty pixels show black.
    o.widget->setMask(QBitmap::fromImage(o.pixels->image.createMaskFromColor(0, Qt::MaskInColor)));
    o.widget->show();
    o.widget->update();
  } else {
    o.widget->hide();
  }
}

std::once_flag made;

void make() {
  std::call_once(made, [] {
    Overlay& o = overlay();
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
    // Sized by the far edges, not by width and height, so that image and desktop coordinates
    // agree: a desktop from x 100 to 1099 needs 1100 columns.
    QImage image(QSize(desktop.right() + 1, desktop.bottom() + 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    o.pixels = std::make_shared<Bitmap>(std::move(image));
    // Drawing may happen on any thread, but widgets belong to the UI thread, so refresh is posted
    // from elsewhere.
    o.pixels->onChange = [] {
      if (ui::isUiThread()) refresh();
      else ui::post(refresh);
    };
    o.dc = addDeviceContext(DeviceContext::Screen, std::make_shared<QtCanvas>(o.pixels, false));
  });
}

}  // namespace

HDC screenDC() {
  make();
  return overlay().dc;
}

HDC CreateDC(const char* driver, const char*, const char*, const void*) {
  if (!driver || std::strcmp(driver, "DISPLAY") != 0) return 0;
  return screenDC();
}

void clearScreenOverlay(const QRect& area) {
  Overlay& o = overlay();
  if (!o.pixels) return;
  // Clipping keeps the memset below inside the image's rows.
  QRect r = area.intersected(o.pixels->image.rect());
  if (r.isEmpty()) return;
  for (int y = r.top(); y <= r.bottom(); ++y)
    std::memset(reinterpret_cast<uint32_t*>(o.pixels->image.scanLine(y)) + r.left(), 0, size_t(r.width()) * 4);
  // The memset goes past the canvas, so the bitmap has to be told of the change.
  o.pixels->changed();
}

QImage screenOverlay() {
  Overlay& o = overlay();
  return o.pixels ? o.pixels->image.copy() : QImage();
}

// Tells the state at the last refresh; a change from another thread counts once its posted refresh
// has run.
bool screenOverlayShown() { return overlay().pixels && overlay().shown; }

}  // namespace zorv::gdi
