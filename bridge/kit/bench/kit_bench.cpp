// The grid's hot paths on the Qt back end: moving down through a large array record set one key
// at a time (each key goes through the kit's window procedure, scrolls the back buffer and redraws
// the lines that changed), and a full paint of a page of 40 lines by 5 columns. The memo taking a
// long script output at once, and a tree view filled with many nodes (the debugger's variables).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <string>

#include "bridge/kit/kitcore.h"
#include "platform/ui/dispatcher.h"

namespace {

using namespace zorv::kit;

constexpr int kRowHeight = 20, kHeader = 20;

struct Bench {
  xsControl* form = nullptr;
  arsGrid* handle = nullptr;

  // A form with an ars grid of `records` records, `lines` full lines and `columns` columns.
  Bench(int records, int lines, int columns, int width) {
    form = xsFormInit("Bench");
    form->width = width + 20;
    form->height = kHeader + lines * kRowHeight + 40;
    form->visible = 1;
    xsFormCreate(form);
    const int32_t rect[4] = {0, 0, width, kHeader + lines * kRowHeight};
    handle = arsGridCreate(form, rect, "bench", 1);
    xsGridBeginUpdate(handle->grid);
    const char* titles[] = {"No", "Name", "Qty", "Price", "Sum"};
    for (int c = 0; c < columns; ++c) arsGridAddColumn(handle, c + 1, c == 1 ? 24 : 10, 100, titles[c % 5], nullptr, nullptr);
    xsGridEndUpdate(handle->grid);
    char text[32];
    for (int r = 1; r <= records; ++r) {
      int record = arsAddRecord(handle->set);
      for (int c = 1; c <= columns; ++c) {
        std::snprintf(text, sizeof text, c == 2 ? "Item number %d" : "%d.%02d", r, c);
        arsSetFieldValue(handle->set, record, c, text);
      }
    }
    arsGridReset(handle);
    arsGridShow(handle);
  }
  ~Bench() { DestroyWindow(form->hwnd); }
};

void BM_GridDownKeys(benchmark::State& state) {
  Bench bench(100000, 20, 2, 400);
  HWND grid = bench.handle->grid->hwnd;
  for (auto _ : state) {
    state.PauseTiming();
    arsGridReset(bench.handle);
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) SendMessage(grid, WM_KEYDOWN, 40, 0);
  }
  if (bench.handle->set->current != 10001) state.SkipWithError("the grid did not move 10,000 records");
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GridDownKeys)->Unit(benchmark::kMillisecond);

void BM_GridPaint40x5(benchmark::State& state) {
  Bench bench(1000, 40, 5, 600);
  xsControl* grid = bench.handle->grid;
  if (as<xsGrid>(grid)->filledLines < 40) state.SkipWithError("the page is not full");
  for (auto _ : state) xsGridDraw(grid);
  state.SetItemsProcessed(state.iterations() * 40 * 5);
}
BENCHMARK(BM_GridPaint40x5)->Unit(benchmark::kMicrosecond);

// A memo made in a form, 600 x 400.
struct MemoBench {
  xsControl* form = nullptr;
  xsControl* memo = nullptr;
  MemoBench() {
    form = xsFormInit("Memo");
    form->width = 620, form->height = 420, form->visible = 1;
    memo = xsMemoInit(form, "memo");
    xsControlMove(memo, 0, 0, 600, 400, 0);
    xsFormCreate(form);
  }
  ~MemoBench() { DestroyWindow(form->hwnd); }
};

void BM_MemoSetText50kLines(benchmark::State& state) {
  MemoBench bench;
  std::string text;
  for (int i = 1; i <= 50000; ++i) text += "Line " + std::to_string(i) + ": the script wrote this much text\r\n";
  for (auto _ : state) xsMemoSetText(bench.memo, text.c_str());
  if (as<xsMemo>(bench.memo)->lineCount != 50001) state.SkipWithError("not every line arrived");
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_MemoSetText50kLines)->Unit(benchmark::kMillisecond);

void BM_TreeView10kNodes(benchmark::State& state) {
  xsControl* form = xsFormInit("Tree");
  form->width = 420, form->height = 420, form->visible = 1;
  xsControl* view = xsTreeViewInit(form, "tree");
  xsControlMove(view, 0, 0, 400, 400, 0);
  xsFormCreate(form);
  char text[32];
  for (auto _ : state) {
    xsTree* model = xsTreeCreate();
    xsTreeViewSetTree(view, model, 1);
    xsTreeViewBeginUpdate(view);
    for (int p = 0; p < 100; ++p) {
      std::snprintf(text, sizeof text, "Array %d", p);
      xsTreeNode* parent = xsTreeViewAddNode(view, nullptr, 0, text, nullptr, 0);
      parent->expanded = 1;
      for (int i = 0; i < 99; ++i) {
        std::snprintf(text, sizeof text, "[%d]", i + 1);
        xsTreeViewAddNode(view, parent, 1, text, nullptr, 0);
      }
    }
    xsTreeViewEndUpdate(view);
    if (model->order->count != 10000) state.SkipWithError("not every node is shown");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  DestroyWindow(form->hwnd);
}
BENCHMARK(BM_TreeView10kNodes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  zorv::ui::bindUiThread();
  KitStartup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KitShutdown();
  zorv::ui::unbindUiThread();
  return 0;
}
