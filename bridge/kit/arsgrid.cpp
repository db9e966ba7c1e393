// The ars grid: one new array record set bound to one new grid through the grid's data-source
// slots, so a host only adds columns and records and asks the grid to refresh.
#include <unordered_map>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

arsGridOps* sharedGridOps = nullptr;

// The handle of each ars grid by its set: the handle goes when its grid frees the set, however the
// grid ends (arsGridDestroy or its form's end).
std::unordered_map<arsSet*, arsGrid*>& handles() {
  static std::unordered_map<arsSet*, arsGrid*> byset;
  return byset;
}

// The grid's slots work on its owner object, the set, through the set's operations.
arsSet* setOf(void* object) { return static_cast<arsSet*>(object); }
int cellText(xsControl*, void* object, int record, int column, char* buffer, int size) {
  return setOf(object)->ops->GetData(setOf(object), record, column, buffer, size);
}
int setSkip(xsControl*, void* object, int n) { return setOf(object)->ops->Skip(setOf(object), n); }
int setGoTop(xsControl*, void* object) { return setOf(object)->ops->GoTop(setOf(object)); }
int setGoBottom(xsControl*, void* object) { return setOf(object)->ops->GoBottom(setOf(object)); }
int setGoTo(xsControl*, void* object, int n) { return setOf(object)->ops->GoTo(setOf(object), n); }
int setRecNo(xsControl*, void* object) { return setOf(object)->current; }
int eof(xsControl*, void* object) { return setOf(object)->eof; }
int bof(xsControl*, void* object) { return setOf(object)->bof; }
int setRecCount(xsControl*, void* object) { return setOf(object)->ops->RecCount(setOf(object)); }
int destroy(void* object) {
  arsSet* set = setOf(object);
  if (auto it = handles().find(set); it != handles().end()) {
    release(it->second);
    handles().erase(it);
  }
  set->ops->Destroy(set);
  return 1;
}

}  // namespace

XSKIT_API arsGrid* arsGridCreate(xsControl* parent, const int32_t* rect, const char* name, int scroll) {
  if (!sharedGridOps) {
    sharedGridOps = make<arsGridOps>();
    *sharedGridOps = arsGridOps{arsGridReset, arsGridAddColumn};
  }
  auto* handle = make<arsGrid>();
  handle->ops = sharedGridOps;
  handle->set = arsCreate();
  const int32_t none[4] = {0, 0, 0, 0};
  if (!rect) rect = none;
  xsControl* c = xsGridMake(parent, rect[0], rect[1], rect[2], rect[3], 0, name, scroll);
  handle->grid = c;
  if (!c) return handle;
  handles()[handle->set] = handle;
  c->ownerObject = handle->set;
  auto* g = as<xsGrid>(c);
  g->CellText = cellText;
  g->Skip = setSkip;
  g->GoTop = setGoTop;
  g->GoBottom = setGoBottom;
  g->GoTo = setGoTo;
  g->RecNo = setRecNo;
  g->Eof = eof;
  g->Bof = bof;
  g->RecCount = setRecCount;
  g->Destroy = destroy;
  return handle;
}

XSKIT_API int arsGridFreeOps(void) {
  release(sharedGridOps);
  sharedGridOps = nullptr;
  return 1;
}

XSKIT_API int arsGridAddColumn(arsGrid* handle, int kind, int width, int pixelWidth, const char* title1,
                               const char* title2, const char* title3) {
  if (!handle || !handle->grid) return 0;
  handle->set->ops->AddField(handle->set, width);
  xsGridAddColumn(handle->grid, kind, width, pixelWidth, title1, title2, title3);
  return 1;
}

XSKIT_API int arsGridReset(arsGrid* handle) {
  if (!handle || !handle->grid) return 0;
  handle->set->current = 1;
  handle->set->notify = 0;
  xsGridSetActive(handle->grid, 0);
  xsGridSetActive(handle->grid, 1);
  return 1;
}

XSKIT_API int arsGridShow(arsGrid* handle) {
  if (!handle || !handle->grid) return 0;
  xsControl* c = handle->grid;
  c->visible = 1;
  if (c->hwnd) ShowWindow(c->hwnd, SW_SHOW);
  xsGridDraw(c);
  return 1;
}

XSKIT_API int arsGridDestroy(arsGrid* handle) {
  if (!handle) return 0;
  xsControl* c = handle->grid;
  if (!c) {
    arsDestroy(handle->set);
    release(handle);
    return 1;
  }
  // The grid frees its set, and the handle with it.
  if (c->hwnd && IsWindow(c->hwnd)) {
    // The window goes too: a dead window would keep showing the grid's last picture.
    DestroyWindow(c->hwnd);
  } else {
    ControlRemoveChild(c->parent, c);
    xsControlFree(c);
  }
  return 1;
}
