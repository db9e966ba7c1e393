// The widget that shows a window: it draws the window's surface (and the caret over it) and turns
// Qt's input into the Win32 messages, queued for the UI thread as Windows queues input.
#include "platform/base/codepage.h"
#include "platform/gdi/windowstate.h"
#include "platform/ui/keys.h"
#include "platform/ui/windowids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace zorv::gdi {
namespace {

// The function keys have consecutive codes, so F1 + 9 is F10.
constexpr int VK_F10 = ui::vk::F1 + 9;

// Packs buttons and modifiers into the MK_ bits of a mouse message. Qt's buttons() already counts
// the button of a press and no longer counts that of a release, which is how Windows fills wParam
// too.
WPARAM mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM mk = 0;
  if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
  if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) mk |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) mk |= MK_CONTROL;
  return mk;
}

// The Windows-1251 character a key press types, 0 for none.
int characterOf(const QKeyEvent& e, int vk) {
  // Ctrl and Alt together are AltGr, which types ordinary characters on many layouts, so control
  // codes are made for Ctrl without Alt.
  bool ctrl = e.modifiers() & Qt::ControlModifier, alt = e.modifiers() & Qt::AltModifier;
  if (ctrl && !alt) return vk >= 'A' && vk <= 'Z' ? vk - 'A' + 1 : 0;  // Ctrl+C is 3
  // X gives Delete the text DEL; on Windows it types nothing (an edit would take it as a letter).
  if (vk == ui::vk::Delete) return 0;
  // Text that is not a single character, or has no Windows-1251 code, falls through to the fixed
  // codes below.
  QString text = e.text();
  if (text.size() == 1) {
    int c = base::unicodeToCp1251(text.at(0).unicode());
    if (c > 0) return c;
  }
  switch (vk) {
    case ui::vk::Return: return 13;
    case ui::vk::Back: return 8;
    case ui::vk::Tab: return 9;
    case ui::vk::Escape: return 27;
    case ui::vk::Space: return ' ';
    default: return 0;
  }
}

// Tells whether a widget shows one of this layer's windows; false for null, as when no widget has
// the focus.
bool isOurs(QWidget* widget) { return widget && windowOf(ui::windowIdOf(widget)); }

// Holds no state of its own: each event and paint finds the window anew by the widget's id, so a
// widget whose window is gone or being destroyed falls back to plain QWidget behaviour.
class HostWidget final : public QWidget {
public:
  HostWidget() {
    setMouseTracking(true);
    // paintEvent lays the surface over what it repaints, so Qt need not erase first, which would
    // flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);  // as on Windows, a window takes the focus when told to
  }

protected:
  bool event(QEvent* e) override {
    auto w = windowOf(ui::windowIdOf(this));
    if (!w || w->destroying) return QWidget::event(e);
    switch (e->type()) {
      // Accepting the override makes Qt send the key on as a KeyPress instead of running a
      // shortcut with it.
      case QEvent::ShortcutOverride: e->accept(); return true;  // every key is the window's
      case QEvent::KeyPress:
      case QEvent::KeyRelease: key(*w, static_cast<QKeyEvent&>(*e)); return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: mouse(*w, static_cast<QMouseEvent&>(*e)); return true;
      case QEvent::Wheel: wheel(*w, static_cast<QWheelEvent&>(*e)); return true;
      case QEvent::Leave: mouseLeft(*w); return true;
      case QEvent::FocusIn: focusChanged(w->id); return true;
      case QEvent::FocusOut:
        // When the focus moves to another of our widgets, its FocusIn reports the change with both
        // windows known. Reporting 0 here first would tell the receiving window that the focus
        // came from nowhere.
        if (GetFocus() == w->id && !isOurs(QApplication::focusWidget())) focusChanged(0);
        return true;
      case QEvent::Close:
        // Ignoring the event keeps the widget open; the window decides for itself when it takes
        // WM_CLOSE.
        e->ignore();
        postToUiQueue(MSG{w->id, WM_CLOSE, 0, 0, 0, {}});
        return true;
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress: {
        auto& m = static_cast<QMouseEvent&>(*e);
        // Other buttons on the title bar break out to Qt's own handling below.
        if (m.button() != Qt::LeftButton) break;
        QPoint g = m.globalPosition().toPoint();
        if (e->type() == QEvent::NonClientAreaMouseButtonDblClick)
          postToUiQueue(MSG{w->id, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(g.x(), g.y()), 0, {g.x(), g.y()}});
        else
          postToUiQueue(MSG{w->id, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(g.x(), g.y()), 0, {g.x(), g.y()}});
        return true;
      }
      default: break;
    }
    bool handled = QWidget::event(e);
    if (e->type() == QEvent::Resize) clientSizeChanged(*w);
    if (e->type() == QEvent::Move) positionChanged(*w);
    return handled;
  }

  // The caret is drawn over the widget and not into the surface, so taking it away needs no more
  // than a repaint of its rectangle.
  void paintEvent(QPaintEvent* e) override {
    auto w = windowOf(ui::windowIdOf(this));
    if (!w || !w->surface) return;
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(0, 0, w->surface->image);
    w->surface->clean();
    QRect caret = caretRect(w->id);
    if (!caret.isEmpty()) {
      // XOR with white inverts what lies below, so the caret shows on light and dark alike: white
      // (255,255,255) turns black, blue (0,0,255) turns yellow (255,255,0).
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(caret, Qt::white);
    }
  }

private:
  void key(Window& w, QKeyEvent& e) {
    int vk = ui::vkOf(e);
    bool press = e.type() == QEvent::KeyPress;
    // Must come before noteKey below: Qt may not count a modifier in the event of its own press,
    // and noteKey then sets that key right.
    noteModifiers(e.modifiers());
    if (!vk) {
      // A key without a virtual-key code ("№", "«", "—") still types its character, as a
      // character alone: a key code made up for it would reach the programs as a second key.
      int ch = press ? characterOf(e, 0) : 0;
      if (!ch) return;
      bool alt = e.modifiers() & Qt::AltModifier;
      // Bit 0 is a repeat count of 1, bit 29 says Alt is held and bit 30 that the key was down
      // before.
      uint32_t l = 1u | (alt ? 1u << 29 : 0u) | (e.isAutoRepeat() ? 1u << 30 : 0u);
      postToUiQueue(MSG{w.id, alt ? UINT(WM_SYSCHAR) : UINT(WM_CHAR), WPARAM(ch), LPARAM(int32_t(l)), 0, {},
                        inputStateOf(e.modifiers())});
      return;
    }
    noteKey(vk, press);
    // Windows sends the SYS messages for keys pressed with Alt, and for F10 even without it.
    bool sys = (e.modifiers() & Qt::AltModifier) || vk == VK_F10;
    UINT message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    int ch = press ? characterOf(e, vk) : 0;
    // Pressing A to type a capital gives 0x41 shifted by 16, plus 1: 0x00410001.
    uint32_t l = 1u | (uint32_t(ch) << 16);  // the scan-code byte carries the character
    if (e.modifiers() & Qt::AltModifier) l |= 1u << 29;
    // A release sets both bit 30 (was down) and bit 31 (goes up), so without Alt its lParam is
    // 0xC0000001.
    if (!press || e.isAutoRepeat()) l |= 1u << 30;
    if (!press) l |= 1u << 31;
    // The modifiers as this key leaves them: a modifier's own press or release counts.
    Qt::KeyboardModifiers after = e.modifiers();
    const Qt::KeyboardModifier own = vk == ui::vk::Shift     ? Qt::ShiftModifier
                                     : vk == ui::vk::Control ? Qt::ControlModifier
                                     : vk == ui::vk::Menu    ? Qt::AltModifier
                                                             : Qt::NoModifier;
    if (own != Qt::NoModifier) after.setFlag(own, press);
    postToUiQueue(MSG{w.id, message, WPARAM(vk), LPARAM(int32_t(l)), 0, {}, inputStateOf(after)});
  }

  // Sends the event to the capture window if there is one, whichever widget Qt gave it to. The
  // position is mapped to that window's client area, so it can be negative or beyond its size
  // during a drag.
  void mouse(Window& w, QMouseEvent& e) {
    QPoint global = e.globalPosition().toPoint();
    noteModifiers(e.modifiers());
    noteMouse(global, e.buttons());
    HWND target = captureWindow() ? captureWindow() : w.id;
    auto t = windowOf(target);
    if (!t || !t->widget) return;
    QPoint at = t->widget->mapFromGlobal(global);
    UINT message;
    if (e.type() == QEvent::MouseMove) {
      message = WM_MOUSEMOVE;
      mouseMovedIn(*t);
    } else {
      // A class without CS_DBLCLKS gets the second press of a double click as a plain button-down.
      bool dbl = e.type() == QEvent::MouseButtonDblClick && t->cls && (t->cls->style & CS_DBLCLKS);
      bool down = e.type() != QEvent::MouseButtonRelease;
      int base;
      switch (e.button()) {
        case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
        case Qt::RightButton: base = WM_RBUTTONDOWN; break;
        case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
        default: return;
      }
      // For each button the down, up and double-click messages are consecutive, so for the left
      // one the base 0x201 gives 0x202 for up and 0x203 for a double click.
      message = UINT(base + (down ? (dbl ? 2 : 0) : 1));
    }
    postToUiQueue(MSG{target, message, mouseKeys(e.buttons(), e.modifiers()), MAKELPARAM(at.x(), at.y()), 0,
                      {global.x(), global.y()}, inputStateOf(e.modifiers())});
  }

  // The wheel goes to the focus window, not the one under the pointer, which serves when nothing
  // has the focus. Unlike other mouse messages it carries screen coordinates, and a purely
  // horizontal turn sends nothing.
  void wheel(Window& w, QWheelEvent& e) {
    int delta = e.angleDelta().y();
    if (!delta) return;
    QPoint global = e.globalPosition().toPoint();
    HWND focus = GetFocus();
    HWND target = windowOf(focus) ? focus : w.id;
    postToUiQueue(MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(int(mouseKeys(e.buttons(), e.modifiers())), delta),
                      MAKELPARAM(global.x(), global.y()), 0, {global.x(), global.y()}, inputStateOf(e.modifiers())});
  }
};

}  // namespace

// The widget is made without a parent, so its owner is whoever calls this.
QWidget* makeHostWidget() { return new HostWidget; }

}  // namespace zorv::gdi
