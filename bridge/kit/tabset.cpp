// The tab set: a row of text tabs hanging from its top edge; a click selects a tab and tells
// the host.
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

constexpr const char* kTabSetClass = "WinXTTabSetClass";
constexpr int kTabHeight = 17;

xsTabSet* tabsOf(xsControl* c) { return as<xsTabSet>(c); }

// The answer is the new count, which is also the 1-based index of the tab just added. The text is
// copied and belongs to the set, while the value is stored as given. Nothing is drawn here, so a
// new tab has no place on screen until the next draw.
int addTab(xsControl* c, const char* text, intptr_t value) {
  if (!c) return 0;
  xsTabSet* t = tabsOf(c);
  auto* tab = make<xsTab>();
  tab->text = copyText(text);
  tab->value = value;
  // The array grows by one pointer per tab, and reallocate is told both sizes in bytes: with
  // 8-byte pointers the third tab takes it from 16 to 24.
  size_t old = size_t(t->count) * sizeof(xsTab*);
  t->tabs = static_cast<xsTab**>(reallocate(t->tabs, old, old + sizeof(xsTab*)));
  t->tabs[t->count++] = tab;
  return t->count;
}

// Draws into the given context or, without one, into the back buffer, and answers 0 when there is
// neither. Drawing is also the layout: it stores the rectangle of each tab, and tabClick tests
// against those, so any change to texts or order needs a redraw before clicks land correctly.
int drawTabs(xsControl* c, HDC dc) {
  if (!c) return 0;
  xsTabSet* t = tabsOf(c);
  HDC target = dc ? dc : c->backBuffer ? c->backBuffer->memoryDc : 0;
  if (!target) return 0;
  const TabLook& look = resources().tabs;
  RECT all{0, 0, c->width, c->height};
  FillRect(target, &all, look.background);
  // The first pen and font are kept and put back at the end, because the loop selects other fonts
  // in between and a GDI object must not be deleted while a context still holds it.
  HGDIOBJ oldPen = SelectObject(target, look.line);
  HGDIOBJ oldFont = SelectObject(target, look.font);
  MoveToEx(target, 0, 0, nullptr);
  LineTo(target, c->width, 0);
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, look.text);
  int left = 0;
  for (int i = 0; i < t->count; ++i) {
    xsTab* tab = t->tabs[i];
    const bool current = i + 1 == t->current;
    // The font has to be selected before measuring, since the extent depends on it and the bold
    // text of the current tab is usually wider.
    SelectObject(target, current ? look.boldFont : look.font);
    int textWidth = 10;
    if (tab->text && *tab->text) {
      SIZE extent;
      GetTextExtentPoint32(target, tab->text, int(std::strlen(tab->text)), &extent);
      textWidth = extent.cx;
    }
    // A text 37 pixels wide at left 0 gives {0, 0, 57, 17}, and the next tab starts at 57. A tab
    // without text counts as 10 wide and so takes 30.
    tab->rect = RECT{left, 0, left + textWidth + 20, kTabHeight};
    RECT& r = tab->rect;
    FillRect(target, &r, current ? look.current : look.tab);
    RECT text = r;
    DrawText(target, tab->text ? tab->text : "", -1, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // The current tab stays open towards the line along the top.
    MoveToEx(target, r.left, r.top, nullptr);
    LineTo(target, r.left, r.bottom - 1);
    // The right and bottom of a RECT lie just outside it, so the border runs one pixel inside to
    // stay clear of the next tab.
    LineTo(target, r.right - 1, r.bottom - 1);
    LineTo(target, r.right - 1, r.top);
    if (!current) LineTo(target, r.left, r.top);
    left = r.right;
  }
  SelectObject(target, oldFont);
  SelectObject(target, oldPen);
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
  return 1;
}

int tabsRedraw(xsControl* c) { return drawTabs(c, 0); }

int tabClick(xsControl* c, int x, int) {
  xsTabSet* t = tabsOf(c);
  for (int i = 0; i < t->count; ++i) {
    const RECT& r = t->tabs[i]->rect;
    if (r.left < x && x < r.right) {
      // The host hears the 1-based index while t->current still holds the previous tab; the new
      // one is stored and drawn after the callback returns.
      if (t->onTabClick) t->onTabClick(c, c->ownerObject, i + 1);
      t->current = i + 1;
      tabsRedraw(c);
      return 1;
    }
  }
  return 0;
}

int tabSize(xsControl* c) {
  followClientSize(c);
  tabsRedraw(c);
  return 1;
}

int tabSetDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsTabSet* t = tabsOf(*address);
  for (int i = 0; i < t->count; ++i) {
    release(t->tabs[i]->text);
    release(t->tabs[i]);
  }
  release(t->tabs);
  release(t->ops);
  release(t);
  *address = nullptr;
  return 1;
}

}  // namespace

namespace zorv::kit {

// Must run before the first tab set is made: xsTabSetInit copies tabOps, drawing reads the look,
// and windows need the class. Colours are in COLORREF order, blue first, so 0xD8E9EC is red EC,
// green E9, blue D8.
bool tabSetStartup() {
  TabLook& look = resources().tabs;
  look.line = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  look.background = CreateSolidBrush(0xD8E9EC);
  look.tab = CreateSolidBrush(0xF0F0F0);
  look.current = CreateSolidBrush(0xFFFFFF);
  look.text = 0x000000;
  look.font = CreateFont(14, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  look.boldFont = CreateFont(14, 5, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  resources().tabOps = xsTabSetOps{addTab, drawTabs, tabsRedraw};
  return registerKitClass(kTabSetClass, 0, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

void tabSetShutdown() {
  TabLook& look = resources().tabs;
  for (HGDIOBJ object : {look.line, look.background, look.tab, look.current, look.font, look.boldFont})
    if (object) DeleteObject(object);
  // Clearing the look drops the handles just deleted, so a second call finds nothing to delete.
  look = TabLook{};
  UnregisterClass(kTabSetClass, 0);
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsTabSetInit(xsControl* parent, const char* name) {
  auto* t = make<xsTabSet>();
  xsControl* c = &t->ctl;
  c->kind = XS_KIND_TAB_SET;
  c->visible = 1;
  c->enabled = 1;
  c->anchor = 3;
  c->name = copyText(name ? name : "TabSet1");
  t->ops = make<xsTabSetOps>();
  *t->ops = resources().tabOps;
  c->backBuffer = make<xsBackBuffer>();
  c->leftDown = tabClick;
  c->size = tabSize;
  c->destroy = tabSetDestroy;
  c->paint = xsBackBufferPaint;
  c->create = xsTabSetCreate;
  joinParent(c, parent);
  return c;
}

// May be called again: a living window answers 1 at once, and a handle whose window is gone leads
// to a new window.
XSKIT_API int xsTabSetCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  if (!createControlWindow(c, WS_EX_CONTROLPARENT, kTabSetClass, WS_CLIPCHILDREN | WS_TABSTOP)) return 0;
  // The buffer is made before the redraw, which passes no context and would have nowhere else to
  // draw.
  makeBackBuffer(c);
  tabsRedraw(c);
  return 1;
}

XSKIT_API xsControl* xsTabSetMake(xsControl* parent, int x, int y, int width, int height, int visible,
                                  const char* name) {
  xsControl* c = xsTabSetInit(parent, name);
  placeControl(c, x, y, width, height, visible);
  xsTabSetCreate(c);
  return c;
}
