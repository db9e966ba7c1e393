// Forms: the kit's top-level windows and MDI child windows with a tree of controls inside; their
// classes, creation, background fill, resizing, icon, colour style and destruction.
#include "bridge/kit/kitcore.h"
#include "platform/base/paths.h"
#include "platform/ui/messages.h"

using namespace zorv;
using namespace zorv::kit;

namespace {

// A form comes up in two steps: xsFormInit fills a record with defaults and message slots, then
// xsFormCreate makes the window, its controls and its place in the application's list. Closing
// goes through WM_CLOSE, and the destroy slot FormDestroy takes the record off that list and frees
// it. The last client size kept in the record links creation with xsFormResize, which lays the
// children out by the difference. Colour styles are only pointers into the shared brushes, so a
// form never frees them.
constexpr const char* kFormClass = "XSWIN_FORM_WINDOW_CLASS";
constexpr const char* kMdiChildClass = "XSWIN_FORM_MDICHILD_WINDOW_CLASS";

// Fills the client area that no visible child window covers, so the form never paints under them.
int regionFill(xsControl* c, HDC dc) {
  auto* f = as<xsForm>(c);
  RECT client;
  if (!GetClientRect(c->hwnd, &client)) return 0;
  // The region starts as the whole client area and loses one rectangle per visible child.
  // GetWindowRect answers in screen coordinates, so both corners must be converted before they are
  // subtracted.
  HRGN region = CreateRectRgnIndirect(&client);
  for (int i = 0; i < c->childCount; ++i) {
    xsControl* child = c->children[i];
    if (!child || !child->hwnd || !child->visible) continue;
    RECT r;
    GetWindowRect(child->hwnd, &r);
    POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
    ScreenToClient(c->hwnd, &topLeft);
    ScreenToClient(c->hwnd, &bottomRight);
    HRGN covered = CreateRectRgn(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    CombineRgn(region, region, covered, RGN_DIFF);
    DeleteObject(covered);
  }
  // The control's own brush wins, then the brush of the form's style, then shared brush 1.
  HBRUSH brush = c->backgroundBrush ? c->backgroundBrush
                 : f->styleBrush   ? *f->styleBrush
                                   : resources().formBrushes[1];
  FillRgn(dc, region, brush);
  DeleteObject(region);
  return 1;
}

// Besides serving as the setFocus slot, this is called directly by xsFormCreate, so the host's
// focus event also fires once during creation.
int formGotFocus(xsControl* c) {
  if (c->onGotFocus) c->onGotFocus(c);
  return 1;
}

// The icon is loaded from a file without LR_SHARED, so whoever keeps the handle must destroy it.
HICON loadIcon(const char* fileName) {
  return HICON(LoadImage(0, fileName, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
}

// One handle serves both icon sizes. WM_SETICON does not hand over ownership: the record keeps the
// handle, and FormDestroy destroys it.
void useIcon(xsForm* f, HICON icon) {
  f->icon = icon;
  SendMessage(f->ctl.hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon));
  SendMessage(f->ctl.hwnd, WM_SETICON, ICON_BIG, LPARAM(icon));
}

// The MDI client a child form is made in: its own parent window, else its application's.
HWND mdiClientOf(xsForm* f) {
  if (f->ctl.parentHwnd) return f->ctl.parentHwnd;
  if (f->application && f->application->mainForm) return as<xsForm>(f->application->mainForm)->mdiClient;
  return 0;
}

}  // namespace

namespace zorv::kit {

bool formStartup() {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  // MDI children need a class of their own because their window procedure differs. If the first
  // registration fails, the second is not tried.
  return registerKitClass(kFormClass, CS_OWNDC, controlWndProc, HBRUSH(5), arrow) &&
         registerKitClass(kMdiChildClass, CS_OWNDC, mdiChildWndProc, HBRUSH(5), arrow);
}

// Windows refuses to unregister a class that still has windows, so the forms must be gone before
// this runs.
void formShutdown() {
  UnregisterClass(kFormClass, 0);
  UnregisterClass(kMdiChildClass, 0);
}

HICON loadProgramIcon() {
  // Imgs/, as the build writes the program's pictures (found in any letter case).
  return loadIcon(base::joinPath(base::programFolder(), "Imgs/zorv.ico").c_str());
}

}  // namespace zorv::kit

// Makes only the record; there is no window until xsFormCreate. A missing or empty name is
// refused.
XSKIT_API xsControl* xsFormInit(const char* name) {
  if (!name || !*name) return nullptr;
  auto* f = make<xsForm>();
  xsControl* c = &f->ctl;
  c->isForm = 1;
  c->name = copyText(name);
  c->anchor = 3;
  c->enabled = 1;
  // The application is taken at this moment, so xsAppZorv has to be called before the form is
  // initialised. A form made with no current application joins no list.
  f->application = currentApplication();
  // This points at the shared slot and does not copy the brush; xsFormSetStyle later just moves
  // the pointer.
  f->styleBrush = &resources().formBrushes[1];
  f->bars = make<xsFormBars>();
  f->maxWidth = GetSystemMetrics(SM_CXSCREEN);
  f->maxHeight = GetSystemMetrics(SM_CYSCREEN);
  c->destroy = FormDestroy;
  c->size = xsFormResize;
  c->eraseBackground = regionFill;
  c->setFocus = formGotFocus;
  return c;
}

XSKIT_API int xsFormCreate(xsControl* form) {
  if (!form) return 0;
  auto* f = as<xsForm>(form);
  // ApplicationRunModal calls this function first and then loops while `modal` is set, so both
  // flags must be reset here for each run.
  f->modal = form->kind == XS_KIND_MODAL_FORM ? 1 : 0;
  f->modalEndPosted = 0;
  HWND hwnd;
  if (form->kind == XS_KIND_MDI_CHILD_FORM) {
    hwnd = CreateMDIWindow(kMdiChildClass, f->caption, WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW | MDIS_ALLCHILDSTYLES,
                           form->x, form->y, form->width, form->height, mdiClientOf(f), 0, 0);
  } else {
    DWORD style = WS_CLIPCHILDREN | WS_SYSMENU;
    // A sizeable modal form gets the thick frame but no minimise or maximise box; a form that is
    // not sizeable gets none of them.
    if (form->sizeable) style |= WS_THICKFRAME;
    if (form->sizeable && !f->modal) style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (form->vm && form->vm->ownConsole) style |= WS_VISIBLE;
    // The form's own x and y are not used here, only for MDI children. With a full-screen area of
    // 1920 by 1040 and a form of 800 by 600, the window lands at 560, 220.
    int x = (GetSystemMetrics(SM_CXFULLSCREEN) - form->width) / 2;
    int y = (GetSystemMetrics(SM_CYFULLSCREEN) - form->height) / 2;
    hwnd = CreateWindowEx(0, kFormClass, f->caption, style, x, y, form->width, form->height, form->parentHwnd, 0, 0,
                          nullptr);
  }
  if (!hwnd) {
    xsShowLastError();
    return 0;
  }
  form->hwnd = hwnd;
  xsControlCreateTree(form);
  // CreateWindowEx was given no pointer to the record, so messages that arrive during that call
  // cannot find it through the user data.
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(form));
  // A missing icon file is no error; the form then opens without this icon.
  if (HICON icon = loadProgramIcon()) useIcon(f, icon);
  // The push puts the form at the head of the list, so the newest form is the first one that walks
  // over the list meet.
  if (f->application) xsListPush(reinterpret_cast<void**>(&f->application->forms), form);
  // The host's handler may close the form, and FormDestroy then frees the record. That is why the
  // local `hwnd` is used for the check below, and why nothing may touch `form` or `f` before it.
  if (form->onCreated) form->onCreated(form);
  if (!stillAlive(hwnd, form)) return 1;  // the created event closed it
  if (form->setFocus) form->setFocus(form);
  RECT client;
  // This size is the base for the first xsFormResize, which moves the children by the difference
  // from it.
  GetClientRect(hwnd, &client);
  f->lastClientWidth = client.right;
  f->lastClientHeight = client.bottom;
  if (form->visible) ShowWindow(hwnd, SW_SHOW);
  InvalidateRect(hwnd, nullptr, FALSE);
  // The invalidation above asks for no erase, so the background is filled here directly.
  if (form->eraseBackground) {
    HDC dc = GetDC(hwnd);
    form->eraseBackground(form, dc);
    ReleaseDC(hwnd, dc);
  }
  if (f->application) SendMessage(engine().mainWindow, ui::msg::HostRequest, 0, ui::msg::TaskWindowUp);
  return 1;
}

// SendMessage returns only after the message was handled, so the record may already be freed by
// then and the caller must not use `form` again. A form without a window is left alone and gives
// 0.
XSKIT_API int xsFormClose(xsControl* form) {
  if (!form || !form->hwnd) return 0;
  SendMessage(form->hwnd, WM_CLOSE, 1, 0);
  return 1;
}

XSKIT_API int xsFormDestroy(xsControl* form) { return xsFormClose(form); }

// The form leaves the application's list before its memory goes, since the loops over that list
// follow its links. The bars and caption are reached through the record and so are released before
// it. The caller's pointer ends up null.
XSKIT_API int FormDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  auto* f = as<xsForm>(*address);
  if (f->application) xsListRemove(reinterpret_cast<void**>(&f->application->forms), *address);
  if (f->icon) DestroyIcon(f->icon);
  release(f->bars);
  release(f->caption);
  release(f);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsFormResize(xsControl* form) {
  if (!form || !form->hwnd) return 0;
  auto* f = as<xsForm>(form);
  RECT client;
  GetClientRect(form->hwnd, &client);
  // If the client width was 800 and is now 860, the children are laid out for a change of 60. The
  // new size is stored only afterwards; otherwise the difference would be zero.
  if (form->childCount)
    xsControlLayout(form->children, form->childCount, client.right - f->lastClientWidth,
                    client.bottom - f->lastClientHeight);
  f->lastClientWidth = client.right;
  f->lastClientHeight = client.bottom;
  RECT window;
  GetWindowRect(form->hwnd, &window);
  // Width and height hold the outer size with the frame, the same measure xsFormCreate passes to
  // CreateWindowEx.
  form->width = window.right - window.left;
  form->height = window.bottom - window.top;
  return 1;
}

XSKIT_API int xsFormSetIcon(xsControl* form, const char* fileName) {
  if (!form || !fileName) return 0;
  // The new icon is loaded before the old one is destroyed, so a file that cannot be read leaves
  // the form's icon as it was.
  HICON icon = loadIcon(fileName);
  if (!icon) return 0;
  auto* f = as<xsForm>(form);
  if (f->icon) DestroyIcon(f->icon);
  if (form->hwnd) {
    useIcon(f, icon);
  } else {
    f->icon = icon;
  }
  return 1;
}

// Only styles 1 and 2 are accepted. Nothing is repainted here: the new brush shows at the next
// background fill, and only if the form has no backgroundBrush of its own.
XSKIT_API int xsFormSetStyle(xsControl* form, int style) {
  if (!form || (style != 1 && style != 2)) return 0;
  as<xsForm>(form)->styleBrush = &resources().formBrushes[style];
  return 1;
}

XSKIT_API int xsFromPaint(xsControl* form, HDC dc) {
  if (!form || !form->hwnd) return 0;
  RECT window;
  GetWindowRect(form->hwnd, &window);
  // The rectangle has the window's outer size but starts at 0, 0, so it is at least as large as
  // the client area.
  RECT all{0, 0, window.right - window.left, window.bottom - window.top};
  HBRUSH grey = CreateSolidBrush(0x646464);
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  return 1;
}
