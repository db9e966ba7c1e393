// A full console repaint through the canvas, as the console renderer does it in its console look:
// 2000 cells of 8 x 16 pixels into a back buffer, right to left and bottom to top, text cells as
// one character each with opaque background, frame cells as a fill and double lines, then one
// block transfer to the window.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/tests/consolepalette.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dispatcher.h"

namespace {

using namespace zorv::gdi;

constexpr int kColumns = 80, kRows = 25, kCellWidth = 8, kCellHeight = 16;

constexpr const COLORREF* kPalette = test::kConsolePalette;

LRESULT plainProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(hwnd, m, w, l); }

struct Screen {
  unsigned char chars[kRows * kColumns];
  unsigned char attrs[kRows * kColumns];
};

// A framed window of text: a double frame around rows 2..22, Cyrillic text inside.
Screen makeScreen() {
  Screen s;
  std::string text = zorv::base::utf8ToCp1251("Остатки товаров на складе: приход, расход, сальдо 12345.67 ");
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      int i = r * kColumns + c;
      // The high half of an attribute indexes the background colour and the low half the text's:
      // 0x1F paints with palette entry 15 on entry 1, 0x70 with entry 0 on entry 7.
      s.attrs[i] = r == 0 || r == kRows - 1 ? 0x70 : 0x1F;
      s.chars[i] = static_cast<unsigned char>(text[size_t(i) % text.size()]);
      bool top = r == 2, bottom = r == 22, left = c == 4, right = c == 75;
      bool inside = r >= 2 && r <= 22 && c >= 4 && c <= 75;
      if (!inside) continue;
      // Codes 1 to 7 mark frame cells, and the painter tells them from text by ch < 8 alone.
      // Corners are tested before edges, since a corner cell also satisfies the edge tests.
      if (top && left) s.chars[i] = 1;
      else if (top && right) s.chars[i] = 5;
      else if (bottom && left) s.chars[i] = 6;
      else if (bottom && right) s.chars[i] = 2;
      else if (top || bottom) s.chars[i] = 3;
      else if (left || right) s.chars[i] = 7;
    }
  return s;
}

void BM_ConsoleRepaint(benchmark::State& state) {
  WNDCLASS wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "BenchConsole";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "BenchConsole", "", WS_POPUP | WS_VISIBLE, 0, 0, kColumns * kCellWidth,
                               kRows * kCellHeight, 0, 0, 0, nullptr);
  HDC windowDc = GetDC(window);
  HDC back = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDc, kColumns * kCellWidth, kRows * kCellHeight);
  DeleteObject(SelectObject(back, bitmap));
  HFONT font = CreateFont(kCellHeight, kCellWidth, 0, 0, 0, 0, 0, 0, RUSSIAN_CHARSET, OUT_CHARACTER_PRECIS,
                          CLIP_CHARACTER_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH, "Courier New");
  SelectObject(back, font);
  HBRUSH brushes[16];
  HPEN pens[16];
  // One brush and one pen per palette entry, made before the timed loop so that creating objects
  // is not part of the measured repaint.
  for (int i = 0; i < 16; ++i) brushes[i] = CreateSolidBrush(kPalette[i]), pens[i] = CreatePen(PS_SOLID, 1, kPalette[i]);
  Screen s = makeScreen();

  for (auto _ : state) {
    for (int r = kRows - 1; r >= 0; --r) {
      int top = r * kCellHeight, bottom = top + kCellHeight;
      for (int c = kColumns - 1; c >= 0; --c) {
        int left = c * kCellWidth, right = left + kCellWidth;
        int i = r * kColumns + c;
        unsigned char ch = s.chars[i], a = s.attrs[i];
        RECT cell{left, top, right, bottom};
        if (ch < 8) {
          // A double line through the cell, across or down.
          FillRect(back, &cell, brushes[a >> 4]);
          SelectObject(back, pens[a & 0x0F]);
          int cx = left + kCellWidth / 2, cy = top + kCellHeight / 2;
          if (ch == 3 || ch == 1 || ch == 5 || ch == 2 || ch == 6) {
            // LineTo leaves out its end point, so a line from left to right covers exactly the
            // cell's 8 pixels. In the top row of the frame, r = 2, cy is 40 and the lines lie at y
            // = 38 and 42.
            MoveToEx(back, left, cy - 2, nullptr), LineTo(back, right, cy - 2);
            MoveToEx(back, left, cy + 2, nullptr), LineTo(back, right, cy + 2);
          } else {
            MoveToEx(back, cx - 2, top, nullptr), LineTo(back, cx - 2, bottom);
            MoveToEx(back, cx + 2, top, nullptr), LineTo(back, cx + 2, bottom);
          }
        } else {
          SetTextColor(back, kPalette[a & 0x0F]);
          SetBkColor(back, kPalette[a >> 4]);
          char c1 = char(ch);
          // ETO_OPAQUE fills the cell with the background colour and ETO_CLIPPED keeps the glyph
          // inside it, so a text cell needs no FillRect first.
          ExtTextOut(back, left, top, ETO_OPAQUE | ETO_CLIPPED, &cell, &c1, 1, nullptr);
        }
      }
    }
    BitBlt(windowDc, 0, 0, kColumns * kCellWidth, kRows * kCellHeight, back, 0, 0, SRCCOPY);
  }
  // Counts cells, 2000 to an iteration, so the reported rate is cells per second.
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);

  for (int i = 0; i < 16; ++i) DeleteObject(brushes[i]), DeleteObject(pens[i]);
  DeleteDC(back);
  DeleteObject(bitmap);
  DeleteObject(font);
  ReleaseDC(window, windowDc);
  DestroyWindow(window);
}
BENCHMARK(BM_ConsoleRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform name when the application object is constructed, so it must be set
  // before that. A value already in the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // Qt sees only the program name; the benchmark flags stay in argc and argv for
  // benchmark::Initialize. QApplication keeps a reference to this count, so it has to live as long
  // as `app`.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  zorv::ui::bindUiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zorv::ui::unbindUiThread();
  return 0;
}
