/*
 * Builds Win32-style windows, messages and painting on top of Qt widgets. A handle is looked up in
 * a mutex-guarded table and yields a shared Window record, which ties together the widget, the
 * window class, the procedure and an off-screen bitmap. Creation and destruction run on the UI
 * thread and call the procedure directly, without the table mutex held. Drawing goes into the
 * bitmap, whose change callback updates the widget. Invalidation gathers a region and wakes the UI
 * queue; nextWindowToPaint then finds a window to paint, and BeginPaint takes the region over.
 */
#include "platform/gdi/windows.h"

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/errors.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/windowstate.h"
#include "platform/ui/dispatcher.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <map>
#include <mutex>

namespace zorv::gdi {
namespace {

// Kind of the windows made here in platform/ui's id table.
constexpr int kGdiWindowKind = 0x474449;

// The mutex guards the three containers and is also taken around many accesses to Window fields
// such as children, style, update and clientSize. It is not recursive, so windowOf, findClass,
// addWindow or a window procedure must not be called while it is held.
struct Tables {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevels;  // in creation order
};

// The tables are allocated once and not freed, so they still exist while static objects are being
// destroyed at exit.
Tables& tables() {
  static auto* t = new Tables;
  return *t;
}

// Lower-casing makes class names case-insensitive: "Button" and "BUTTON" share one entry. A null
// name becomes the empty key, which RegisterClass refuses to create.
std::string classKey(const char* name) { return base::lower1251(name ? name : ""); }

// The shared pointer keeps a class alive for the windows that use it, even after UnregisterClass
// drops it from the table.
std::shared_ptr<WindowClass> findClass(const char* name) {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = t.classes.find(classKey(name));
  return it == t.classes.end() ? nullptr : it->second;
}

LRESULT mdiClientProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// RegisterClass and CreateWindowEx call this first, so MDICLIENT is present before a lookup, and
// an attempt to register that name again fails as a duplicate.
void registerBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto mdi = std::make_shared<WindowClass>();
    mdi->name = "MDICLIENT";
    mdi->proc = mdiClientProc;
    mdi->background = COLOR_APPWORKSPACE + 1;
    tables().classes[classKey("MDICLIENT")] = mdi;
  });
}

// Handles 1 to 31 stand for a system colour index plus one, so 6 gives GetSysColor(5). A larger or
// zero handle is looked up as a brush object, and white is the fallback when there is none.
COLORREF brushColor(HBRUSH brush) {
  if (brush > 0 && brush <= 31) return GetSysColor(int(brush) - 1);
  auto b = objectOf<Brush>(brush);
  return b ? b->solidColor() : RGB(255, 255, 255);
}

// A null result, for handle 0 or an unknown handle, leaves the widget without a Qt parent.
QWidget* parentWidget(HWND parent) {
  auto p = windowOf(parent);
  return p ? p->widget.data() : nullptr;
}

// Qt window flags of a top-level window from its styles.
Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle) {
  Qt::WindowFlags f = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
  // This hint turns off Qt's default frame decorations, so the title and buttons come from the
  // style bits tested below.
  f |= Qt::CustomizeWindowHint;
  // WS_CAPTION is made of two bits. Comparing against the whole mask keeps a window with just
  // WS_BORDER from getting a title bar.
  if ((style & WS_CAPTION) == WS_CAPTION) f |= Qt::WindowTitleHint;
  else if (style & WS_POPUP) f |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
  if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
  return f;
}

// Puts the widget under its parent (a child) or its owner (a top-level window) by its styles.
void placeWidget(Window& w) {
  // An MDI child is left where it is, because its frame belongs to the QMdiArea and must not be
  // reparented here.
  QWidget* widget = w.subWindow ? w.subWindow.data() : w.widget.data();
  if (!widget || w.subWindow) return;
  // QWidget::setParent hides the widget, so its visibility is remembered here and restored at the
  // end.
  bool visible = widget->isVisible();
  if (w.style & WS_CHILD) {
    widget->setParent(parentWidget(w.parent), Qt::Widget);
  } else {
    widget->setParent(parentWidget(w.owner), topLevelFlags(w.style, w.exStyle));
  }
  if (visible) widget->show();
}

// The caller must hold the table mutex for as long as it uses the returned reference. Parent 0 or
// an unknown parent selects the top-level list, which also holds owned windows.
std::vector<HWND>& siblingsOf(Tables& t, HWND parent) {
  if (parent) {
    auto it = t.windows.find(parent);
    if (it != t.windows.end()) return it->second->children;
  }
  return t.topLevels;
}

// Must run before w.parent is changed, since that field selects the list to remove from. The
// caller holds the mutex.
void unlink(Tables& t, Window& w) {
  auto& list = siblingsOf(t, w.parent);
  std::erase(list, w.id);
}

// The window and its descendants, parents before children.
void collect(HWND hwnd, std::vector<std::shared_ptr<Window>>& out) {
  auto w = windowOf(hwnd);
  if (!w) return;
  out.push_back(w);
  // The child list is copied under the lock and walked after it is released, because the recursive
  // call locks the same mutex through windowOf.
  std::vector<HWND> children;
  {
    std::lock_guard lock(tables().mutex);
    children = w->children;
  }
  for (HWND c : children) collect(c, out);
}

QRect clientRectOf(const Window& w) { return QRect(QPoint(0, 0), w.clientSize); }

// Guards functions that touch widgets, which Qt allows on the GUI thread alone. On another thread
// the last error is set and the caller gives up.
bool onUiThread() {
  if (ui::isUiThread()) return true;
  setLastError(ERROR_WINDOW_OF_OTHER_THREAD);
  return false;
}

// Copies the widget's current size, so createWindow calls this after the geometry has been set.
void initialiseSurface(Window& w) {
  QSize size = w.widget ? w.widget->size() : QSize();
  // A QImage of zero width or height is a null image that cannot be painted on, so the bitmap is
  // at least 1 by 1. clientSize below still records the real size.
  QImage image(size.expandedTo(QSize(1, 1)), kSurfaceFormat);
  image.fill(QColor(QRgb(pixelOf(w.cls ? brushColor(w.cls->background) : RGB(255, 255, 255)))));
  w.surface = std::make_shared<Bitmap>(std::move(image));
  // The bitmap can outlive the widget, for instance through a device context. QPointer turns null
  // when the widget is deleted, and the callback checks that before updating.
  QPointer<QWidget> widget = w.widget;
  w.surface->onChange = [widget] {
    if (ui::isUiThread()) {
      if (widget) widget->update();
    } else {
      // Drawing may happen on another thread, while a widget may be updated on the GUI thread
      // alone, so the update is queued there and the pointer is checked again when it runs.
      QMetaObject::invokeMethod(widget, [widget] { if (widget) widget->update(); }, Qt::QueuedConnection);
    }
  };
  w.clientSize = size;
}

}  // namespace

// --- Table ---

std::shared_ptr<Window> windowOf(HWND hwnd) {
  // The returned pointer keeps the record alive even if the window is destroyed meanwhile, but its
  // widget may then be null. Takes the table mutex.
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(hwnd);
  return it == t.windows.end() ? nullptr : it->second;
}

// The id and parent must already be set, as they choose the map key and the sibling list. The
// window goes to the end of that list.
void addWindow(const std::shared_ptr<Window>& window) {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  t.windows[window->id] = window;
  siblingsOf(t, window->parent).push_back(window->id);
}

// Works on a snapshot, so fn runs without the mutex and may look up, create or destroy windows. It
// can therefore still be handed a window that has just left the table.
void forEachWindow(const std::function<void(Window&)>& fn) {
  std::vector<std::shared_ptr<Window>> all;
  {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    for (auto& [id, w] : t.windows) all.push_back(w);
  }
  for (auto& w : all) fn(*w);
}

// Picks the lowest handle that has something to paint. The same handle comes back until its region
// is emptied, as BeginPaint and ValidateRect do. A hidden window keeps its region until it is
// shown.
HWND nextWindowToPaint() {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  for (auto& [id, w] : t.windows)
    if (!w->update.isEmpty() && !w->destroying && w->widget && w->widget->isVisible()) return id;
  return 0;
}

// Returns null off the UI thread even for a valid handle, so a widget pointer is not handed to
// another thread.
QWidget* widgetOf(HWND hwnd) {
  auto w = windowOf(hwnd);
  return w && ui::isUiThread() ? w->widget.data() : nullptr;
}

// The caller keeps the Window alive during the call, since the procedure may destroy it, and must
// not hold the table mutex, since the procedure calls back into these functions.
LRESULT callProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w.adopted) return w.adoptedProc ? w.adoptedProc(message, wParam, lParam) : 0;
  WNDPROC proc = w.proc;  // the procedure may replace itself
  return proc ? proc(w.id, message, wParam, lParam) : DefWindowProc(w.id, message, wParam, lParam);
}

// --- Classes ---

BOOL RegisterClass(const WNDCLASS* wc) {
  registerBuiltInClasses();
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->icon = wc->hIcon;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  // emplace leaves an existing entry untouched, so a second registration under the same name in
  // any letter case fails and the first class stays in force.
  if (!t.classes.emplace(classKey(wc->lpszClassName), cls).second) {
    setLastError(ERROR_CLASS_ALREADY_EXISTS);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out) {
  registerBuiltInClasses();
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = className ? t.classes.find(classKey(className)) : t.classes.end();
  if (it == t.classes.end()) {
    setLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A null out is accepted, which makes the call a plain test of whether the class exists.
  if (out) {
    *out = WNDCLASS{};
    out->style = it->second->style;
    out->lpfnWndProc = it->second->proc;
    out->hIcon = it->second->icon;
    out->hCursor = it->second->cursor;
    out->hbrBackground = it->second->background;
    // Points into the class's own string, so it is valid while the class stays registered or a
    // window still uses it.
    out->lpszClassName = it->second->name.c_str();
  }
  return TRUE;
}

// Existing windows keep working, because each holds its own shared pointer to the class.
BOOL UnregisterClass(const char* className, HINSTANCE) {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  if (t.classes.erase(classKey(className)) == 0) {
    setLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

// Changes the class shared by its windows, not just hwnd. A new background reaches host windows at
// their next erase, while MDI clients are updated at once because QMdiArea paints its own
// backdrop. Other indexes change nothing and return 0.
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto w = windowOf(hwnd);
  if (!w || !w->cls || !onUiThread()) return 0;
  LONG_PTR previous = 0;
  if (index == GCLP_HBRBACKGROUND) {
    previous = w->cls->background;
    w->cls->background = HBRUSH(value);
    forEachWindow([&](Window& other) {
      if (other.cls != w->cls || !other.mdiClient || !other.widget) return;
      COLORREF c = brushColor(HBRUSH(value));
      static_cast<QMdiArea*>(other.widget.data())->setBackground(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    });
  } else if (index == GCLP_HCURSOR) {
    // Existing widgets are not touched here; createWindow applies the class cursor to windows made
    // afterwards.
    previous = w->cls->cursor;
    w->cls->cursor = HCURSOR(value);
  }
  return previous;
}

// --- Creation and destruction ---

namespace {

// Shared by CreateWindowEx and CreateMDIWindow, where a non-zero mdiClient marks an MDI child. The
// record is filled and entered in the table before the first message, so the procedure can use its
// own handle during WM_CREATE. The messages then follow as WM_CREATE, WM_GETMINMAXINFO for
// non-children, WM_SIZE, WM_MOVE and, if shown, WM_SHOWWINDOW.
HWND createWindow(DWORD exStyle, const std::shared_ptr<WindowClass>& cls, const char* name, DWORD style,
                  int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                  void* param, HWND mdiClient) {
  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  w->text = name ? name : "";
  bool child = (style & WS_CHILD) || mdiClient;
  // A child stores the given window as its parent. For a top-level window the same argument
  // becomes the owner and the parent stays 0, which puts it in the top-level list.
  w->parent = child ? (mdiClient ? mdiClient : parent) : 0;
  w->owner = child ? 0 : parent;
  // For a child the menu argument carries the control id instead of a menu.
  if (style & WS_CHILD) w->controlId = LONG(menu);
  w->mdiClient = base::equalNoCase1251(cls->name, "MDICLIENT");
  // Checked before the widget is made, so a failure here leaves nothing to undo.
  if (child && !windowOf(w->parent)) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The default in the first value of a pair replaces both: with width CW_USEDEFAULT the size is
  // 640 by 480, whatever height was passed.
  if (width == CW_USEDEFAULT) width = 640, height = 480;
  if (x == CW_USEDEFAULT) x = 100, y = 100;

  QWidget* widget;
  if (w->mdiClient) {
    auto* area = new QMdiArea;
    COLORREF c = brushColor(cls->background);
    area->setBackground(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    widget = area;
  } else {
    widget = makeHostWidget();
  }
  HWND id = ui::registerWindow(widget, kGdiWindowKind);
  w->id = id;
  // The callback captures the handle and not the Window, so it does not keep the record alive, and
  // a late message is resolved by handle again.
  ui::setMessageProc(id, [id](uint32_t m, uintptr_t wp, intptr_t lp) { return SendMessage(id, m, wp, lp); });
  widget->setObjectName(base::toQString(cls->name));
  w->widget = widget;

  if (mdiClient) {
    auto client = windowOf(mdiClient);
    auto* area = static_cast<QMdiArea*>(client->widget.data());
    auto* sub = area->addSubWindow(widget);
    // Closing the MDI frame must not delete it, because DestroyWindow hides it and schedules its
    // deletion.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(base::toQString(w->text));
    sub->setGeometry(x, y, width, height);
    w->subWindow = sub;
  } else {
    // Placement comes before the geometry, since reparenting moves a widget back to the origin of
    // its new parent.
    placeWidget(*w);
    // For a top-level widget Qt's move places the outer frame while resize sets the area inside
    // it; setGeometry would apply x and y to the inside instead.
    if (child)
      widget->setGeometry(x, y, width, height);
    else {
      widget->move(x, y);
      widget->resize(width, height);
      widget->setWindowTitle(base::toQString(w->text));
    }
  }
  if (style & WS_DISABLED) widget->setEnabled(false);
  if (auto cursor = objectOf<Cursor>(cls->cursor)) widget->setCursor(cursor->shape);
  if (auto icon = objectOf<Icon>(cls->icon); icon && !child) widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
  initialiseSurface(*w);
  w->position = widget->pos();
  // The call above was needed for clientSize. An MDI client draws itself, and its missing surface
  // is what InvalidateRect, GetDC and BeginPaint test for.
  if (w->mdiClient) w->surface.reset();
  addWindow(w);

  // Lives on the stack, so the procedure must copy what it needs during WM_CREATE. hwndParent is
  // the argument as passed, also when it was stored as the owner.
  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
  cs.style = LONG(style);
  cs.lpszName = name;
  cs.lpszClass = cls->name.c_str();
  cs.dwExStyle = exStyle;
  if (callProc(*w, WM_CREATE, 0, LPARAM(&cs)) == -1) {
    DestroyWindow(id);
    return 0;
  }
  // The procedure may have destroyed its own window during WM_CREATE without returning -1.
  if (!IsWindow(id)) return 0;
  if (!child) {
    // Starts zeroed, so a procedure that ignores the message sets no limit. Of the answer, just
    // the minimum tracking size is used.
    MINMAXINFO info{};
    callProc(*w, WM_GETMINMAXINFO, 0, LPARAM(&info));
    if (info.ptMinTrackSize.x > 0 || info.ptMinTrackSize.y > 0)
      widget->setMinimumSize(info.ptMinTrackSize.x, info.ptMinTrackSize.y);
  }
  // Sent directly because the stored size and position already match the widget, so
  // clientSizeChanged and positionChanged would see no difference and stay silent.
  callProc(*w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientSize.width(), w->clientSize.height()));
  callProc(*w, WM_MOVE, 0, MAKELPARAM(w->position.x(), w->position.y()));
  // MDI children are shown even without WS_VISIBLE.
  if ((style & WS_VISIBLE) || mdiClient) {
    callProc(*w, WM_SHOWWINDOW, TRUE, 0);
    if (w->subWindow) w->subWindow->show();
    widget->show();
  } else {
    widget->hide();
  }
  InvalidateRect(id, nullptr, TRUE);
  return id;
}

}  // namespace

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
  registerBuiltInClasses();
  if (!onUiThread()) return 0;
  auto cls = findClass(className);
  if (!cls) {
    setLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  return createWindow(exStyle, cls, windowName, style, x, y, width, height, parent, menu, instance,
                      param, 0);
}

HWND CreateMDIWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND mdiClient, HINSTANCE instance, LPARAM param) {
  if (!onUiThread()) return 0;
  auto client = windowOf(mdiClient);
  if (!client || !client->mdiClient) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto cls = findClass(className);
  if (!cls) {
    setLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  // The client is passed twice, as the parent reported in CREATESTRUCT and as the area that will
  // frame the widget.
  return createWindow(0, cls, windowName, style | WS_CHILD, x, y, width, height, mdiClient, 0, instance,
                      reinterpret_cast<void*>(param), mdiClient);
}

// Messages go out while the handles still resolve, then the table entries go, then timers,
// registrations and own device contexts, and the widget last.
BOOL DestroyWindow(HWND hwnd) {
  auto w = windowOf(hwnd);
  // A second call from inside WM_DESTROY ends here instead of recursing.
  if (!w || w->destroying) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!onUiThread()) return FALSE;
  // Owned windows go first, then this one: WM_DESTROY to the window, then to its children.
  std::vector<HWND> owned;
  forEachWindow([&](Window& other) {
    if (other.owner == hwnd && !other.destroying) owned.push_back(other.id);
  });
  for (HWND o : owned) DestroyWindow(o);
  std::vector<std::shared_ptr<Window>> all;
  collect(hwnd, all);
  // The whole subtree is marked before any procedure runs, so none of these windows can be
  // destroyed again, picked for painting or sent size and move messages meanwhile.
  for (auto& each : all) each->destroying = true;
  for (auto& each : all) windowGone(each->id);
  for (auto& each : all) callProc(*each, WM_DESTROY, 0, 0);
  {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    // Just the root is unlinked, as the descendants' sibling lists sit inside records that are
    // going away too.
    unlink(t, *w);
    for (auto& each : all) t.windows.erase(each->id);
  }
  for (auto& each : all) {
    killWindowTimers(each->id);
    ui::unregisterWindow(each->id);
    if (each->ownDc) removeDeviceContext(each->ownDc);
  }
  // For an MDI child the frame is removed, and the inner widget goes with it. Descendant widgets
  // are likewise deleted by their Qt parent.
  QWidget* top = w->subWindow ? w->subWindow.data() : w->widget.data();
  if (top) {
    top->hide();
    top->deleteLater();  // not at once: we may be inside one of its own event handlers
  }
  return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = windowOf(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // Begin and end are called even though nothing is drawn: this erases the background if asked
    // and empties the update region. Otherwise nextWindowToPaint would return the window again and
    // again.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Returning 0 reports that the background was not erased, which BeginPaint passes on as
      // fErase.
      if (!w->cls || !w->cls->background) return 0;
      RECT all{0, 0, w->clientSize.width(), w->clientSize.height()};
      // Uses the same convention as brushColor: background 16 means the brush of system colour 15.
      HBRUSH brush = w->cls->background <= 31 ? GetSysColorBrush(int(w->cls->background) - 1) : w->cls->background;
      return FillRect(HDC(wParam), &all, brush);
    }
    case WM_SETTEXT: return SetWindowText(hwnd, reinterpret_cast<const char*>(lParam));
    case WM_SETICON: {
      int which = wParam == ICON_BIG ? 1 : 0;
      // Both icons are remembered separately, but the widget has one icon, so the last one set is
      // shown. A handle that names no icon leaves the widget's icon as it was.
      HICON previous = std::exchange(w->icons[which], HICON(lParam));
      if (auto icon = objectOf<Icon>(HICON(lParam)); icon && w->widget)
        (w->subWindow ? static_cast<QWidget*>(w->subWindow.data()) : w->widget.data())
            ->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
      return LRESULT(previous);
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved, so they are masked off: 0xF012 is
      // treated as 0xF010, SC_MOVE.
      if ((wParam & 0xFFF0) == SC_MOVE && w->widget && w->widget->windowHandle())
        w->widget->windowHandle()->startSystemMove();
      else if ((wParam & 0xFFF0) == SC_CLOSE)
        SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_RBUTTONUP: {
      // The mouse message carries client coordinates, while WM_CONTEXTMENU expects screen
      // coordinates.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, hwnd, MAKELPARAM(p.x, p.y));
      return 0;
    }
    // The climb ends at a top-level window or an MDI child, which answers 0 if its procedure did
    // not handle the message.
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // A child hands these on to its parent.
      if ((w->style & WS_CHILD) && w->parent && !w->subWindow) return SendMessage(w->parent, message, wParam, lParam);
      return 0;
    default: return 0;
  }
}

LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT DefFrameProc(HWND hwnd, HWND mdiClient, UINT message, WPARAM wParam, LPARAM lParam) {
  // The client is stretched over the frame's whole client area. A frame with bars of its own must
  // lay out the client itself and not forward WM_SIZE here.
  if (message == WM_SIZE && IsWindow(mdiClient)) {
    MoveWindow(mdiClient, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// --- Relations and words ---

BOOL IsWindow(HWND hwnd) { return windowOf(hwnd) != nullptr; }

// Qt counts a widget as visible when its ancestors are shown too. Off the UI thread the answer is
// FALSE, with no error set.
BOOL IsWindowVisible(HWND hwnd) {
  auto w = windowOf(hwnd);
  return w && ui::isUiThread() && w->widget && w->widget->isVisible();
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = windowOf(hwnd);
  return w && ui::isUiThread() && w->widget && w->widget->isEnabled();
}

HWND GetParent(HWND hwnd) {
  auto w = windowOf(hwnd);
  return w ? (w->parent ? w->parent : w->owner) : 0;
}

// Climbs the parents and ignores owners. With C inside B inside A, IsChild(A, C) compares B, then
// A, and returns TRUE. A window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  for (auto w = windowOf(hwnd); w && w->parent; w = windowOf(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

// The current style decides whether the new window becomes parent or owner, so docking sets
// WS_CHILD first and then calls this. The result is the former parent: 0 for a window that had
// none, as well as on failure.
HWND SetParent(HWND hwnd, HWND parent) {
  auto w = windowOf(hwnd);
  if (!w || (parent && !windowOf(parent)) || !onUiThread()) return 0;
  HWND previous = w->parent;
  {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    // Unlinking has to precede the change of parent, and linking has to follow it, because both
    // find their list through that field.
    unlink(t, *w);
    if (w->style & WS_CHILD) {
      w->parent = parent;
    } else {
      w->parent = 0;
      w->owner = parent;
    }
    siblingsOf(t, w->parent).push_back(hwnd);
  }
  // Runs after the lock is released, because placeWidget looks up the parent through windowOf.
  placeWidget(*w);
  return previous;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  auto w = windowOf(hwnd);
  if (!w) return 0;
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  // Sibling order is the order of linking: creation order, with a window moved by SetParent going
  // to the end. Raising a window does not change it.
  const auto& list = siblingsOf(t, w->parent);
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end()) return 0;
  switch (relation) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return it + 1 == list.end() ? 0 : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? 0 : *(it - 1);
    default: return 0;
  }
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  auto w = windowOf(hwnd);
  if (!w) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard lock(tables().mutex);
  switch (index) {
    case GWL_USERDATA: return w->userData;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWL_ID: return w->controlId;
    default: setLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto w = windowOf(hwnd);
  if (!w) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous;
  bool restyle = false;
  {
    std::lock_guard lock(tables().mutex);
    switch (index) {
      case GWL_USERDATA: previous = std::exchange(w->userData, value); break;
      case GWL_ID: previous = std::exchange(w->controlId, LONG(value)); break;
      case GWL_STYLE:
        previous = LONG_PTR(std::exchange(w->style, DWORD(value)));
        // XOR leaves the bits that differ. Adding WS_MAXIMIZEBOX asks for a new frame, while
        // toggling WS_VISIBLE alone changes just the stored word.
        restyle = (DWORD(previous) ^ DWORD(value)) & (WS_CHILD | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                                                      WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        break;
      case GWL_EXSTYLE:
        previous = LONG_PTR(std::exchange(w->exStyle, DWORD(value)));
        restyle = (DWORD(previous) ^ DWORD(value)) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        break;
      default: setLastError(ERROR_INVALID_PARAMETER); return 0;
    }
  }
  // A style change between child and top-level (docking) takes effect with SetParent; the frame
  // bits of a top-level window at once.
  if (restyle && ui::isUiThread() && !(w->style & WS_CHILD) && w->parent == 0) placeWidget(*w);
  return previous;
}

LONG GetWindowLong(HWND hwnd, int index) { return LONG(GetWindowLongPtr(hwnd, index)); }
// Styles pass through uint32_t so the top bit is not sign-extended: 0x80000000 stays that value
// instead of becoming 0xFFFFFFFF80000000. User data keeps its sign, so -1 stays -1.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  return LONG(SetWindowLongPtr(hwnd, index, index == GWL_USERDATA ? LONG_PTR(value) : LONG_PTR(uint32_t(value))));
}

// --- Geometry ---

void clientSizeChanged(Window& w) {
  // Compares the widget with the last recorded size, so repeated calls for one change send a
  // single WM_SIZE.
  if (!w.widget || w.destroying) return;
  QSize size = w.widget->size();
  if (size == w.clientSize) return;
  QSize old = w.clientSize;
  {
    std::lock_guard lock(tables().mutex);
    w.clientSize = size;
  }
  if (w.surface) {
    // The new bitmap starts with the class background and receives the old picture at its top
    // left, so existing drawing survives and a smaller size cuts it off.
    QImage image(size.expandedTo(QSize(1, 1)), kSurfaceFormat);
    image.fill(QColor(QRgb(pixelOf(w.cls ? brushColor(w.cls->background) : RGB(255, 255, 255)))));
    {
      // The inner scope ends the painter before the image it paints on is moved away.
      QPainter p(&image);
      p.drawImage(0, 0, w.surface->image);
    }
    // The Bitmap object stays the same and just its image is exchanged, so its callback and the
    // device contexts built on it remain attached.
    w.surface->replace(std::move(image));
    bool redraw = w.cls && (w.cls->style & (CS_HREDRAW | CS_VREDRAW));
    // Without the redraw styles just the gained area is invalid: growing from 100 by 80 to 150 by
    // 80 adds the strip from x 100 to 149.
    QRegion fresh = redraw ? QRegion(0, 0, size.width(), size.height())
                           : QRegion(0, 0, size.width(), size.height()).subtracted(QRegion(0, 0, old.width(), old.height()));
    w.update += fresh;
    w.erase = true;
    wakeUiQueue();
  }
  callProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.width(), size.height()));
}

void positionChanged(Window& w) {
  if (!w.widget || w.destroying) return;
  // An MDI child's position is that of its frame, since the inner widget does not move within it.
  QPoint p = w.subWindow ? w.subWindow->pos() : w.widget->pos();
  if (p == w.position) return;
  w.position = p;
  callProc(w, WM_MOVE, 0, MAKELPARAM(p.x(), p.y()));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  auto w = windowOf(hwnd);
  if (!w || !onUiThread() || !w->widget) return FALSE;
  width = std::max(width, 0), height = std::max(height, 0);
  if (w->subWindow)
    w->subWindow->setGeometry(x, y, width, height);
  else if (w->style & WS_CHILD)
    w->widget->setGeometry(x, y, width, height);
  else {
    w->widget->move(x, y);
    w->widget->resize(width, height);
  }
  // Called directly because Qt holds back move and resize events of a hidden widget. This way
  // WM_MOVE and WM_SIZE have been sent when the function returns, and a later event for the same
  // geometry finds no difference.
  positionChanged(*w);
  clientSizeChanged(*w);
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  auto w = windowOf(hwnd);
  if (!w || !onUiThread() || !w->widget) return FALSE;
  QWidget* widget = w->subWindow ? w->subWindow.data() : w->widget.data();
  bool was = widget->isVisible();
  bool show = command != SW_HIDE;
  // Sent before the widget changes, and just when visibility really flips. The return value is the
  // earlier visibility, not success.
  if (show != was) callProc(*w, WM_SHOWWINDOW, show, 0);
  switch (command) {
    case SW_HIDE: widget->hide(); break;
    case SW_MAXIMIZE: widget->showMaximized(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: widget->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: widget->showNormal(); break;
    default: widget->show(); break;
  }
  // Hiding acts on the MDI frame alone. The inner widget stays marked as shown, so it reappears
  // together with its frame.
  if (w->subWindow) w->widget->show();
  if (show && !was) InvalidateRect(hwnd, nullptr, TRUE);
  return was;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = windowOf(hwnd);
  if (!w || !onUiThread() || !w->widget) return FALSE;
  bool wasDisabled = !w->widget->isEnabled();
  {
    std::lock_guard lock(tables().mutex);
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  w->widget->setEnabled(enable);
  // Equality here means a change: disabled (true) and enable (true), or enabled (false) and
  // disable (false). Repeating the current state sends nothing.
  if (wasDisabled == bool(enable)) callProc(*w, WM_ENABLE, enable, 0);
  return wasDisabled;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  auto w = windowOf(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lock(tables().mutex);
  *rect = RECT{0, 0, w->clientSize.width(), w->clientSize.height()};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto w = windowOf(hwnd);
  if (!w || !rect || !onUiThread() || !w->widget) return FALSE;
  // The right and bottom edges are computed as left plus width and top plus height, because
  // QRect::right() is one less: left 10 and width 100 give 110, not 109.
  QRect r;
  if (w->subWindow)
    r = QRect(w->subWindow->mapToGlobal(QPoint(0, 0)), w->subWindow->size());
  else if (w->widget->isWindow())
    r = w->widget->frameGeometry();
  else
    r = QRect(w->widget->mapToGlobal(QPoint(0, 0)), w->widget->size());
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  auto w = windowOf(hwnd);
  if (!w || !point || !onUiThread() || !w->widget) return FALSE;
  QPoint p = w->widget->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  auto w = windowOf(hwnd);
  if (!w || !point || !onUiThread() || !w->widget) return FALSE;
  QPoint p = w->widget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
  auto w = windowOf(hwnd);
  if (!w || !onUiThread()) return FALSE;
  // No WM_SETTEXT is sent from here, as DefWindowProc answers that message by calling this
  // function. A plain child keeps the text just in its record, having no title to show.
  w->text = text ? text : "";
  if (w->subWindow) w->subWindow->setWindowTitle(base::toQString(w->text));
  else if (w->widget && w->widget->isWindow()) w->widget->setWindowTitle(base::toQString(w->text));
  return TRUE;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  auto w = windowOf(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  std::lock_guard lock(tables().mutex);
  // The buffer size includes the terminator: "Window" with size 4 is cut to "Win" and returns 3.
  int n = std::min(int(w->text.size()), size - 1);
  std::memcpy(buffer, w->text.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

int GetWindowTextLength(HWND hwnd) {
  auto w = windowOf(hwnd);
  if (!w) return 0;
  std::lock_guard lock(tables().mutex);
  return int(w->text.size());
}

// Screen sizes come from the primary screen, or 1024 by 768 when there is none. Bar, border and
// icon sizes are fixed numbers, independent of the desktop's real decorations.
int GetSystemMetrics(int index) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  QRect work = screen ? screen->availableGeometry() : full;
  switch (index) {
    case SM_CXSCREEN: return full.width();
    case SM_CYSCREEN: return full.height();
    case SM_CXFULLSCREEN: return work.width();
    case SM_CYFULLSCREEN: return work.height() - GetSystemMetrics(SM_CYCAPTION);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CYMENU: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

// --- Painting ---

void setUpdateRegion(Window& window, const QRegion& region) {
  // Replaces the region instead of adding to it, and neither touches the erase flag nor wakes the
  // queue.
  std::lock_guard lock(tables().mutex);
  window.update = region;
}

// Sends no WM_PAINT itself. The area joins what is already pending and the queue is woken, so
// several calls can end in one paint. Handle 0 means the whole screen and goes through the windows
// that have a surface.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == 0) {
    QRect area = rect ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top)
                      : QRect(0, 0, 1 << 20, 1 << 20);
    clearScreenOverlay(area);
    forEachWindow([&](Window& w) {
      if (!w.surface || !w.widget || !ui::isUiThread()) return;
      QRect global(w.widget->mapToGlobal(QPoint(0, 0)), w.clientSize);
      // Converts the overlap to client coordinates: for a window at (100, 50), an area starting at
      // (120, 60) starts at (20, 10) inside it.
      QRect part = global.intersected(area).translated(-global.topLeft());
      if (part.isEmpty()) return;
      w.update += part;
      w.erase = w.erase || erase;
    });
    wakeUiQueue();
    return TRUE;
  }
  auto w = windowOf(hwnd);
  if (!w) return FALSE;
  if (!w->surface || w->adopted) {  // the MDI client and adopted widgets paint themselves
    QPointer<QWidget> widget = w->widget;
    auto repaint = [widget] {
      if (widget) widget->update();
    };
    if (ui::isUiThread()) repaint();
    else QMetaObject::invokeMethod(widget, repaint, Qt::QueuedConnection);
    return TRUE;
  }
  {
    std::lock_guard lock(tables().mutex);
    QRect all = clientRectOf(*w);
    QRect area = rect ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top).intersected(all)
                      : all;
    if (area.isEmpty()) return TRUE;
    w->update += area;
    // The request to erase sticks: a later call without erase does not cancel it. BeginPaint
    // clears it, as does ValidateRect once nothing is left to paint.
    w->erase = w->erase || erase;
  }
  wakeUiQueue();
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = windowOf(hwnd);
  if (!w) return FALSE;
  std::lock_guard lock(tables().mutex);
  if (rect)
    w->update -= QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  else
    w->update = QRegion();
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = windowOf(hwnd);
  if (!w || !onUiThread()) return FALSE;
  // Paints at once, bypassing the queue, and does nothing when no area is pending.
  if (!w->update.isEmpty()) callProc(*w, WM_PAINT, 0, 0);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd == 0) return screenDC();
  auto w = windowOf(hwnd);
  if (!w || !w->surface) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->ownDc) return w->ownDc;
  // The context draws into the window's bitmap, not onto the widget. The log passed is null unless
  // recordWindow has run.
  HDC dc = addDeviceContext(DeviceContext::Window, std::make_shared<QtCanvas>(w->surface, false), hwnd, w->log);
  // A CS_OWNDC window keeps this one context until it is destroyed; the own mark stops ReleaseDC
  // from removing it.
  if (w->cls && (w->cls->style & CS_OWNDC)) {
    w->ownDc = dc;
    deviceContextOf(dc)->own = true;
  }
  return dc;
}

// Screen and own contexts report success but stay in place, while an ordinary one is removed. An
// unknown handle returns 0.
int ReleaseDC(HWND, HDC dc) {
  auto context = deviceContextOf(dc);
  if (!context) return 0;
  if (context->type == DeviceContext::Screen) return 1;
  if (!context->own) removeDeviceContext(dc);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  auto w = windowOf(hwnd);
  if (!w || !paint || !w->surface) return 0;
  HDC dc = GetDC(hwnd);
  QRect area;
  bool erase;
  {
    // The region is taken and cleared in one step before any drawing, so an invalidation made
    // while painting starts a new region and leads to another paint instead of being lost.
    std::lock_guard lock(tables().mutex);
    area = w->update.boundingRect();
    erase = w->erase;
    w->update = QRegion();
    w->erase = false;
  }
  // Clips to the bounding rectangle, which may exceed the invalid parts: 10 by 10 squares at (0,
  // 0) and (90, 90) give 0, 0, 100, 100. It is set before WM_ERASEBKGND so the erase stays inside
  // it.
  deviceContextOf(dc)->canvas->setClip(area);
  paint->hdc = dc;
  paint->rcPaint = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  paint->fErase = FALSE;
  // A result of 0 means the procedure did not erase, so fErase tells the painter to do it.
  if (erase) paint->fErase = callProc(*w, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  // The clip is lifted before the release because an own context lives on and would carry it into
  // later drawing.
  if (auto context = deviceContextOf(paint->hdc)) context->canvas->setClip(std::nullopt);
  ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

// Calling it again keeps the log already started.
void recordWindow(HWND hwnd) {
  auto w = windowOf(hwnd);
  if (w && !w->log) w->log = std::make_shared<OpLog>();
}

// An unknown window and one without recording both give an empty string.
std::string windowLog(HWND hwnd) {
  auto w = windowOf(hwnd);
  return w && w->log ? logText(*w->log) : std::string();
}

}  // namespace zorv::gdi
