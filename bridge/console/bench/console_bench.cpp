// The text console's hot paths through the bridge library as a script reaches it: a full repaint
// of a busy screen in each style (planes into the back buffer, then into a window's context), and
// 100,000 QOUT lines that scroll the screen.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dispatcher.h"
#include "platform/vm/zorvvm.h"

namespace {

using namespace zorv;

// Measures console painting and scrolling through entry points looked up by name in the loaded
// bridge library. Bridge::Get sets up the libraries and a single session on first use, and both
// benchmarks share that session, so each ends its console with CONSOLE_TERM before another begins.
// Run hands a script call to the fixture and brings back its answer as text. main has to create
// the Qt application and bind the UI thread before the benchmarks run, since the repaint one makes
// a widget.
struct Bridge {
  void* library = nullptr;
  DynVMSession* vm = nullptr;
  template <class F>
  F Fn(const char* name) {
    // An unknown name gives null here, and nothing checks it before the call.
    return reinterpret_cast<F>(dlsym(library, name));
  }
  static Bridge& Get() {
    static Bridge* b = [] {
      auto* x = new Bridge;
      void* host = dlopen(FAKESHELL_LIBRARY, RTLD_NOW);
      x->library = dlopen(BRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
      vmAddNativeLibrary(BRIDGE_LIBRARY);
      vmSetScriptPath(BRIDGE_FIXTURES);
      dynvmAppInit(host, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
      x->vm = dynvmCreate(0, 2);
      RunBdllFunction(x->vm, "bridge.prg Show");
      RunBdllFunction(x->vm, "console.prg Scene");
      return x;
    }();
    return *b;
  }
  // The fixture's Run(call).
  std::string Run(const std::string& call) {
    int32_t area = 0;
    auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm, &area, nullptr, "Run", "%s",
                                                              reinterpret_cast<intptr_t>(call.c_str()), 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    // The answer is copied into the returned string. A zero area or a null answer becomes
    // "failed", which matches no expected result.
    return area && answer ? answer : "failed";
  }
};

void BM_ConsoleFullRepaint(benchmark::State& state) {
  Bridge& b = Bridge::Get();
  QWidget window;
  window.resize(810, 425);
  gdi::HWND hwnd = gdi::adoptWidget(&window, 0, [](gdi::UINT, gdi::WPARAM, gdi::LPARAM) { return gdi::LRESULT(0); });
  b.Run("Scene()");
  b.Run("GRIDDISPOUTAT(14, 40, 'grid', 'W+/B', 1)");
  b.Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(b.vm, hwnd);
  b.Fn<void (*)(int32_t)>("SetStyle")(int32_t(state.range(0)));
  // The cell size comes from the intended picture: 810 / 79.9 is about 10.14 wide and 400 / 24.9
  // about 16.06 high.
  b.Fn<gdi::HFONT (*)(DynVMSession*, int32_t, double, double)>("BlueResize")(b.vm, 0, 810 / 79.9, 400 / 24.9);
  auto paint = b.Fn<int32_t (*)(DynVMSession*, gdi::HDC)>("BluePaint");
  gdi::HDC dc = gdi::GetDC(hwnd);
  // Only the paint call is timed; the scene, style and font are set up before the loop.
  for (auto _ : state) benchmark::DoNotOptimize(paint(b.vm, dc));
  gdi::ReleaseDC(hwnd, dc);
  // The session outlives this function's widget, so the console must let go of the window before
  // the widget is destroyed.
  b.Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(b.vm, 0);
  b.Run("CONSOLE_TERM()");
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ConsoleFullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ScrollingQout100k(benchmark::State& state) {
  Bridge& b = Bridge::Get();
  for (auto _ : state) {
    if (b.Run("ManyLines(100000)") != "C:done") state.SkipWithError("the script failed");
    // Ending the console inside the loop counts towards the time.
    b.Run("CONSOLE_TERM()");
  }
}
BENCHMARK(BM_ScrollingQout100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Qt gets its own argument list, leaving the real one to the benchmark library's flags. It is
  // static because QApplication keeps referring to it.
  static int qtArgc = 1;
  static char name[] = "zorv_console_bench";
  static char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  ui::bindUiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ui::unbindUiThread();
  return 0;
}
