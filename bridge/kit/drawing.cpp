// Drawing shared by the kinds: the off-screen back buffer, pictures with a transparent colour,
// text extents, border paths and the kit's message boxes.
#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {
HWND messageBoxOwner = 0;
}

// A shared buffer draws through a memoryDc that its user must set beforehand; only an unshared one
// gets a DC made here. previousBitmap keeps what the DC held, for xsBackBufferFree to put back.
XSKIT_API int xsBackBufferCreate(xsBackBuffer* buffer) {
  if (!buffer) return 0;
  if (!buffer->shared) buffer->memoryDc = CreateCompatibleDC(buffer->windowDc);
  // Made from windowDc, because a fresh memory DC holds a monochrome bitmap and one compatible
  // with it would be monochrome too.
  buffer->bitmap = CreateCompatibleBitmap(buffer->windowDc, buffer->width, buffer->height);
  buffer->bitmapWidth = buffer->width;
  buffer->bitmapHeight = buffer->height;
  buffer->previousBitmap = HBITMAP(SelectObject(buffer->memoryDc, buffer->bitmap));
  return 1;
}

XSKIT_API int xsBackBufferFree(xsBackBuffer* buffer) {
  if (!buffer) return 0;
  // GDI does not delete a bitmap while a DC has it selected, so the earlier one goes back in
  // first.
  if (buffer->memoryDc && buffer->previousBitmap) SelectObject(buffer->memoryDc, buffer->previousBitmap);
  if (buffer->bitmap) DeleteObject(buffer->bitmap);
  buffer->bitmap = 0;
  buffer->previousBitmap = 0;
  if (!buffer->shared && buffer->memoryDc) {
    DeleteDC(buffer->memoryDc);
    buffer->memoryDc = 0;
  }
  return 1;
}

XSKIT_API int xsBackBufferResize(xsBackBuffer* buffer) {
  if (!buffer) return 0;
  HBITMAP made = CreateCompatibleBitmap(buffer->windowDc, buffer->width, buffer->height);
  HGDIOBJ replaced = SelectObject(buffer->memoryDc, made);
  // The DC's first bitmap is not the buffer's to delete. previousBitmap stays unchanged here, so a
  // later free still restores the right one.
  if (replaced && replaced != HGDIOBJ(buffer->previousBitmap)) DeleteObject(replaced);
  buffer->bitmap = made;
  buffer->bitmapWidth = buffer->width;
  buffer->bitmapHeight = buffer->height;
  return 1;
}

XSKIT_API int xsDrawPicture(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int bitmapWidth,
                            int bitmapHeight, int mode, COLORREF transparent) {
  if (!dc || !bitmap) return 0;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (mode == 0) {
    BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
  } else {
    // The transparent modes never stretch: a 16-pixel picture in a 20-pixel space is drawn 16
    // wide. Mode 1 takes the top left pixel as the transparent colour, other non-zero modes the
    // caller's.
    int w = width < bitmapWidth ? width : bitmapWidth;
    int h = height < bitmapHeight ? height : bitmapHeight;
    COLORREF key = mode == 1 ? GetPixel(memory, 0, 0) : transparent;
    TransparentBlt(dc, x, y, w, h, memory, 0, 0, w, h, key);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  return 1;
}

XSKIT_API SIZE xsTextExtent(HDC dc, const char* text, int count) {
  SIZE size;
  if (text) GetTextExtentPoint32(dc, text, count, &size);
  return size;
}

XSKIT_API int xsDrawBorder(HDC dc, const RECT* rect, int sides) {
  if (!dc || !rect) return 0;
  // RECT excludes its right and bottom edges, so a rectangle from 0 to 10 has its border path at 0
  // and 9.
  const int left = rect->left, top = rect->top, right = rect->right - 1, bottom = rect->bottom - 1;
  // A side that is off still moves the pen, so the next one starts from its proper corner.
  auto edge = [&](bool on, int x, int y) {
    if (on) LineTo(dc, x, y);
    else MoveToEx(dc, x, y, nullptr);
  };
  MoveToEx(dc, left, top, nullptr);
  edge(sides & XS_BORDER_TOP, right, top);
  edge(sides & XS_BORDER_RIGHT, right, bottom);
  edge(sides & XS_BORDER_BOTTOM, left, bottom);
  edge(sides & XS_BORDER_LEFT, left, top);
  return 1;
}

XSKIT_API void xsSetMessageBoxOwner(HWND owner) { messageBoxOwner = owner; }

XSKIT_API int xsMessageBox(const char* text, const char* caption, unsigned type) {
  // An owner window destroyed since it was set is replaced by none.
  return MessageBox(IsWindow(messageBoxOwner) ? messageBoxOwner : 0, text ? text : "", caption ? caption : "", type);
}

XSKIT_API int xsShowLastError(void) {
  // The error code is read first, before another call can overwrite it.
  std::string text = errorText(GetLastError());
  MessageBox(0, text.c_str(), "Error", MB_OK | MB_ICONINFORMATION);
  return 1;
}
