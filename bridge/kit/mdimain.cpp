// The MDI main window: a top-level frame whose record is a form, with an MDI client for the MDI
// child forms, three dock sites and optionally a tool bar and a status bar, laid out on every
// size change.
#include <algorithm>
#include <string>

#include "bridge/kit/dockcore.h"

using namespace zorv::kit;
using namespace zorv::kit::dock;

namespace {

// Carries the main window from record to laid-out frame. xsMdiMainInit builds the form record, and
// xsMdiMainCreate turns it into a window, which needs the class from mdiMainStartup. The MDI
// client is born in WM_CREATE, before the record is attached to the window, so it travels through
// the file-wide currentMdiClient. From then on mainProc sends size changes to xsMdiMainResize,
// which places client, sites and bars, and passes what it does not finish itself to DefFrameProc.
constexpr const char* kMainClass = "xsMdiMain_Window_Class";

// Holds the client made last until a record has taken it over; mainProc also uses it for messages
// that come while no record is attached.
HWND currentMdiClient = 0;
HBRUSH mdiBackground = 0;

xsForm* formOf(xsControl* c) { return as<xsForm>(c); }

int cleanUp(xsControl* c) {
  xsForm* f = formOf(c);
  // The timer needs the window handle to be stopped, so this must run while c->hwnd is still set.
  if (c->hwnd && f->timer) KillTimer(c->hwnd, f->timer);
  release(f->bars);
  // xsMdiMainResize tests bars for null, so a late layout skips the tool bar and status bar.
  f->bars = nullptr;
  return 1;
}

void moveControl(xsControl* c, int x, int y, int width, int height) {
  if (!c) return;
  xsControlMove(c, x, y, width, height, 1);
}

// A site learns its new size from its size message, which shares the change among its panes.
void moveSite(xsControl* site, int x, int y, int width, int height) {
  if (!site) return;
  // Only the position is stored here, because a size message does not carry it.
  site->x = x;
  site->y = y;
  MoveWindow(site->hwnd, x, y, width, height, TRUE);
}

// A missing or hidden site counts as zero, which gives its strip to the MDI client. The cast
// relies on the control being the first member of the site.
int thicknessOf(const xsControl* site) {
  if (!site || !site->visible) return 0;
  return reinterpret_cast<const xsDockSite*>(site)->thickness;
}

LRESULT mainProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  xsControl* c = recordOf(hwnd);
  if (c && !formOf(c)->mdiClient) formOf(c)->mdiClient = currentMdiClient;
  HWND client = c ? formOf(c)->mdiClient : currentMdiClient;
  switch (m) {
    case WM_CREATE: {
      CLIENTCREATESTRUCT ccs;
      ccs.hWindowMenu = 0;
      ccs.idFirstChild = 1;
      auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
      currentMdiClient = CreateWindowEx(0, "MDICLIENT", "", WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                        100, 100, hwnd, 0, cs ? cs->hInstance : 0, &ccs);
      // Answering -1 makes CreateWindowEx fail, so xsMdiMainCreate gets no handle and shows its
      // error. The client's 100 by 100 size lasts until the first layout.
      if (!currentMdiClient) return -1;
      if (!mdiBackground) mdiBackground = CreateSolidBrush(0xD68452);
      // The brush goes into the window class, not into this one window. Its colour is in COLORREF
      // order: blue D6, green 84, red 52.
      SetClassLongPtr(currentMdiClient, GCLP_HBRBACKGROUND, LONG_PTR(mdiBackground));
      ShowWindow(currentMdiClient, SW_SHOW);
      return 0;
    }
    case WM_DESTROY:
      // The sites and panes outlive the record by a moment (children die after their parent):
      // they forget it first.
      if (c) forgetFrame(c);
      if (mdiBackground) DeleteObject(mdiBackground);
      mdiBackground = 0;
      // Another frame may have put its own client here since; that one must stay.
      if (currentMdiClient == client) currentMdiClient = 0;
      if (c) controlWndProc(hwnd, m, w, l);  // the form's end: its tree goes, a main form quits
      return DefWindowProc(hwnd, m, w, l);
    case WM_SIZE:
      // Returning here keeps the message from DefFrameProc, which would stretch the client over
      // the whole frame and cover the sites and bars.
      if (c && xsMdiMainResize(c)) return 1;
      break;
    case WM_SETFOCUS:
      if (c && c->onGotFocus) c->onGotFocus(c);
      break;
    case WM_CLOSE:
      if (c && c->onCloseQuery) {
        int cancel = 0;
        c->onCloseQuery(c, 0, &cancel);
        // Any nonzero cancel keeps the window open; otherwise the default handling destroys it.
        if (cancel) return 0;
      }
      break;
    case WM_COMMAND:
      // The message still goes on to DefFrameProc, which handles the commands that belong to the
      // MDI children.
      if (c && c->onMenuCommand) c->onMenuCommand(c, LOWORD(w));
      break;
    default: break;
  }
  return DefFrameProc(hwnd, client, m, w, l);
}

}  // namespace

namespace zorv::kit {

bool mdiMainStartup() {
  return registerKitClass(kMainClass, CS_OWNDC, mainProc, HBRUSH(COLOR_APPWORKSPACE), LoadCursor(0, IDC_ARROW),
                          LoadIcon(0, IDI_APPLICATION));
}

void mdiMainShutdown() {
  UnregisterClass(kMainClass, 0);
  currentMdiClient = 0;
}

}  // namespace zorv::kit

// Makes the record without a window. The caller sets position, size, caption and callbacks before
// xsMdiMainCreate reads them.
XSKIT_API xsControl* xsMdiMainInit(void) {
  auto* f = make<xsForm>();
  xsControl* c = &f->ctl;
  c->isForm = 1;
  c->anchor = 3;
  c->enabled = 1;
  f->bars = make<xsFormBars>();
  f->application = currentApplication();
  c->onDestroyed = cleanUp;
  c->destroy = FormDestroy;
  return c;
}

XSKIT_API xsControl* xsMdiMainCreate(HINSTANCE instance, xsControl* c) {
  if (!c) return nullptr;
  xsForm* f = formOf(c);
  HWND hwnd = CreateWindowEx(WS_EX_APPWINDOW, kMainClass, f->caption,
                             WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, c->x, c->y, c->width, c->height,
                             0, 0, instance, nullptr);
  if (!hwnd) {
    xsShowLastError();
    xsMessageBox(cp1251("Ошибка создания главного окна").c_str(), "Error", MB_OK);
    return nullptr;
  }
  c->hwnd = hwnd;
  c->isForm = 1;
  // WM_CREATE has already run inside CreateWindowEx, so the hand-over variable holds this frame's
  // client.
  f->mdiClient = currentMdiClient;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(c));
  if (f->application) xsListPush(reinterpret_cast<void**>(&f->application->forms), c);
  if (HICON icon = loadProgramIcon()) {
    f->icon = icon;
    SendMessage(hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon));
    SendMessage(hwnd, WM_SETICON, ICON_BIG, LPARAM(icon));
  }
  RECT client;
  GetClientRect(hwnd, &client);
  xsDockSite* sites[3] = {
      xsDockSiteCreate(hwnd, 0, 0, 0, client.bottom, XS_DOCK_LEFT),
      xsDockSiteCreate(hwnd, client.right, 0, 0, client.bottom, XS_DOCK_RIGHT),
      xsDockSiteCreate(hwnd, 0, client.bottom, client.right, 0, XS_DOCK_BOTTOM),
  };
  // Same order as sites: left, right, bottom.
  xsControl** places[3] = {&f->dockLeft, &f->dockRight, &f->dockBottom};
  for (int i = 0; i < 3; ++i) {
    if (!sites[i]) continue;
    sites[i]->ctl.ownerForm = c;
    xsDockSetStyle(sites[i], 1);
    // The right and bottom sites start hidden, so thicknessOf gives 0 for them in the first
    // layout.
    if (i > 0) {
      ShowWindow(sites[i]->ctl.hwnd, SW_HIDE);
      sites[i]->ctl.visible = 0;
    }
    *places[i] = &sites[i]->ctl;
  }
  xsControlCreateTree(c);
  // Creating the children can run code that closes the form, so c must not be touched before this
  // check. The same holds after onCreated.
  if (!stillAlive(hwnd, c)) return nullptr;
  xsMdiMainResize(c);
  if (c->onCreated) c->onCreated(c);
  return stillAlive(hwnd, c) ? c : nullptr;
}

XSKIT_API int xsMdiMainSetTimer(xsControl* c, unsigned id, unsigned milliseconds, TIMERPROC proc) {
  if (!c || !c->hwnd) return 0;
  // The id is kept so that cleanUp can stop the timer.
  formOf(c)->timer = id;
  SetTimer(c->hwnd, id, milliseconds, proc);
  return 1;
}

// Answers 0 while there is no record, client or window; WM_SIZE then falls through to
// DefFrameProc.
XSKIT_API int xsMdiMainResize(xsControl* c) {
  if (!c || !formOf(c)->mdiClient || !c->hwnd) return 0;
  xsForm* f = formOf(c);
  RECT client;
  GetClientRect(c->hwnd, &client);
  const int cw = client.right, ch = client.bottom;
  // For a client area 600 high with topHeight 28, heightChange -50 and a bottom site of 100,
  // middle is 600 - 50 - 100 = 450. The bottom site then spans 478 to 578, leaving 22 for a status
  // bar.
  const int top = f->bars ? f->bars->topHeight : 0, change = f->bars ? f->bars->heightChange : 0;
  const int lw = thicknessOf(f->dockLeft), rw = thicknessOf(f->dockRight), bh = thicknessOf(f->dockBottom);
  // Between the bars, the side sites run down to the bottom site; the MDI client takes the rest.
  const int middle = std::max(ch + change - bh, 0);
  MoveWindow(f->mdiClient, lw, top, std::max(cw - lw - rw, 0), middle, TRUE);
  if (f->bars) {
    if (xsControl* bar = f->bars->toolBar) moveControl(bar, bar->x, bar->y, cw, bar->height);
    if (xsControl* bar = f->bars->statusBar) moveControl(bar, bar->x, ch - bar->height, cw, bar->height);
  }
  moveSite(f->dockLeft, 0, top, lw, middle);
  moveSite(f->dockRight, cw - rw, top, rw, middle);
  moveSite(f->dockBottom, 0, top + middle, cw, bh);
  return 1;
}
