// The image control (a bitmap file shown unscaled) and image lists whose bitmaps load on first
// use, and again on a later use when the file was missing.
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

// An image keeps its file name beside the loaded bitmap, so a name given before the window exists
// is loaded again when the window is created. The picture is drawn in the background erase, and
// the paint slot adds nothing. An image list owns its picture records, each with a copied file
// name and a bitmap handle that stays null until a get asks for it. Pictures are numbered from 1,
// and the bitmaps handed out live only as long as their list.
constexpr const char* kImageClass = "WinXImageWndClass";

// Zeroing the handles keeps a later call from deleting them twice, and makes the erase fall back
// to gray.
void dropBitmap(xsImage* image) {
  if (image->bitmap) DeleteObject(image->bitmap);
  if (image->second) DeleteObject(image->second);
  image->bitmap = 0;
  image->second = 0;
  image->bitmapWidth = image->bitmapHeight = 0;
}

// Copies from the bitmap's top-left corner without scaling: a bitmap 200 pixels wide in a control
// 120 wide shows its left 120.
int imageErase(xsControl* c, HDC dc) {
  auto* image = as<xsImage>(c);
  if (!image->bitmap) {
    RECT all{0, 0, c->width, c->height};
    FillRect(dc, &all, HBRUSH(GetStockObject(GRAY_BRUSH)));
    return 1;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, image->bitmap);
  BitBlt(dc, 0, 0, c->width, c->height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return 1;
}

int imagePaint(xsControl*, HDC) { return 1; }

// Zero sizes without LR_DEFAULTSIZE keep the file's own dimensions. The caller owns the handle.
HBITMAP loadBitmap(const char* fileName, UINT flags) {
  return HBITMAP(LoadImage(0, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | flags));
}

}  // namespace

namespace zorv::kit {

bool imageStartup() {
  return registerKitClass(kImageClass, CS_DBLCLKS, controlWndProc, HBRUSH(GetStockObject(GRAY_BRUSH)),
                          LoadCursor(0, IDC_ARROW));
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsImageInit(xsControl* parent, const char* name) {
  // The record comes zero-filled, so bitmap, file name and window start out empty; the window is
  // made later through the create slot.
  auto* image = make<xsImage>();
  xsControl* c = &image->ctl;
  c->visible = 1;
  c->anchor = 3;
  c->ownerForm = parent;
  c->name = copyText(name);
  c->paint = imagePaint;
  c->eraseBackground = imageErase;
  c->create = xsImageCreate;
  c->destroy = xsImageDestroy;
  if (parent) ControlAddChild(parent, c, nullptr);
  return c;
}

// A window that still lives counts as success. So does a new window whose stored picture fails to
// load, because the load's answer is not passed on.
XSKIT_API int xsImageCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  if (!createControlWindow(c, WS_EX_TRANSPARENT, kImageClass, WS_VISIBLE | WS_DISABLED | WS_CLIPCHILDREN)) return 0;
  auto* image = as<xsImage>(c);
  if (image->fileName) {
    std::string name = image->fileName;  // the load replaces the stored name
    xsImageLoad(c, name.c_str());
  }
  return 1;
}

// The old bitmap goes before the name is looked at, so a null name empties the picture but keeps
// the stored name.
XSKIT_API int xsImageLoad(xsControl* c, const char* fileName) {
  if (!c) return 0;
  auto* image = as<xsImage>(c);
  dropBitmap(image);
  if (!fileName) return 1;
  // Copied before the old name is released, so the argument may be the stored name itself.
  char* copy = copyText(fileName);
  release(image->fileName);
  image->fileName = copy;
  image->fileNameLength = int32_t(std::strlen(copy));
  image->bitmap = loadBitmap(copy, 0);
  // On failure the new name stays stored, and the message box holds the caller until it is closed.
  if (!image->bitmap) {
    MessageBox(0, copy, cp1251("Не найдена картинка.").c_str(), MB_OK);
    return 0;
  }
  BITMAP description;
  GetObject(image->bitmap, sizeof description, &description);
  image->bitmapWidth = description.bmWidth;
  image->bitmapHeight = description.bmHeight;
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, TRUE);
  return 1;
}

// The caller's pointer becomes null, so a second call through the same address answers 0.
XSKIT_API int xsImageDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  auto* image = as<xsImage>(*address);
  dropBitmap(image);
  release(image->fileName);
  release(image);
  *address = nullptr;
  return 1;
}

XSKIT_API xsImageList* xsImageListCreate(int width, int height) {
  auto* list = make<xsImageList>();
  list->width = width;
  list->height = height;
  return list;
}

// The file is not opened here. The answer is the new picture's number, which the get functions
// take: the first add answers 1.
XSKIT_API int xsImageListAddImage(xsImageList* list, const char* fileName) {
  if (!list) return 0;
  auto* picture = make<xsPicture>();
  picture->fileName = copyText(fileName);
  size_t old = size_t(list->count) * sizeof(xsPicture*);
  list->pictures = static_cast<xsPicture**>(reallocate(list->pictures, old, old + sizeof(xsPicture*)));
  list->pictures[list->count++] = picture;
  return list->count;
}

// A picture whose file fails to load is still returned, with a null bitmap; null itself means a
// bad list or number.
XSKIT_API xsPicture* xsImageListGetPicture(xsImageList* list, int n) {
  if (!list || n < 1 || n > list->count) return nullptr;
  xsPicture* picture = list->pictures[n - 1];
  if (!picture->bitmap && picture->fileName) {
    // LR_LOADTRANSPARENT replaces the first pixel's colour with the window colour in bitmaps that
    // have a colour table.
    picture->bitmap = loadBitmap(picture->fileName, LR_LOADTRANSPARENT);
    if (picture->bitmap) GetObject(picture->bitmap, sizeof picture->description, &picture->description);
  }
  return picture;
}

// The list keeps ownership, so callers must not delete the handle. 0 covers both a bad number and
// a failed load.
XSKIT_API HBITMAP xsImageListGetBitmap(xsImageList* list, int n) {
  xsPicture* picture = xsImageListGetPicture(list, n);
  return picture ? picture->bitmap : 0;
}

// Frees from the inside out, since each record holds the pointers to what it owns.
XSKIT_API int xsImageListDestroy(xsImageList* list) {
  if (!list) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (list->pictures[i]->bitmap) DeleteObject(list->pictures[i]->bitmap);
    release(list->pictures[i]->fileName);
    release(list->pictures[i]);
  }
  release(list->pictures);
  release(list);
  return 0;
}
