// fib(27) in the VM with the debugger's hooks registered and no breakpoints (every call and
// line goes through the debugger's decision), against the same run without a debugger.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/debugger/dbgcore.h"
#include "platform/vm/zorvvm.h"

namespace {

const char* kFib = R"(
FUNCTION Fib(n)
  IF n < 2
    RETURN n
  ENDIF
RETURN Fib(n - 1) + Fib(n - 2)
)";

DynVMSession* session() {
  static DynVMSession* vm = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvdbgbench-XXXXXX").string();
    std::string dir = mkdtemp(tmpl.data());
    std::ofstream(dir + "/fibbench.prg", std::ios::binary) << kFib;
    vmSetScriptPath(dir.c_str());
    vmIsPublicScriptFunction("fibbench", "Fib");
    return dynvmCreate(0, 0);
  }();
  return vm;
}

void fib(benchmark::State& state) {
  DynVMSession* vm = session();
  for (auto _ : state) {
    intptr_t r = ExecuteMethod(vm, nullptr, nullptr, "Fib", "%i", 27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (r != 196418) state.SkipWithError("wrong result");
  }
}

void BM_Fib27Plain(benchmark::State& state) { fib(state); }

void BM_Fib27DebuggerOpen(benchmark::State& state) {
  session();
  zorv::dbgRegisterHooks();
  fib(state);
  zorv::dbgShutdown();
}

BENCHMARK(BM_Fib27Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib27DebuggerOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
