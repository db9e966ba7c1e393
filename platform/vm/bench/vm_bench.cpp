// Script VM hot paths: recursive calls, array growth (with a warm and a cold allocator), string
// appends, short-lived arrays and cycles.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "platform/vm/vm.h"

namespace {

using zorv::vm::Session;
using zorv::vm::Value;
using zorv::vm::Vm;

const char* kBench = R"(
FUNCTION Fib(n)
  IF n < 2
    RETURN n
  ENDIF
RETURN Fib(n - 1) + Fib(n - 2)

FUNCTION Grow(n)
  LOCAL a := {}, i
  FOR i := 1 TO n
    AAdd(a, i)
  NEXT
RETURN Len(a)

FUNCTION Pairs(n)
  LOCAL a, i
  FOR i := 1 TO n
    a := {i, i}
  NEXT
RETURN n

FUNCTION Cycles(n)
  LOCAL p, c, i
  FOR i := 1 TO n
    p := {NIL, {}}
    c := {p, {}}
    AAdd(p[2], c)
  NEXT
RETURN n

FUNCTION Append(n)
  LOCAL s := "", i
  FOR i := 1 TO n
    s += "x"
  NEXT
RETURN Len(s)
)";

Session& session() {
  static Session* s = [] {
    Vm::instance().compileModule("bench.prg", kBench);
    return new Session();
  }();
  return *s;
}

// Passes of a script function with one argument, checked against its result. A cold allocator
// has its free memory handed back to the system before each pass (outside the timing), so what
// the pass allocates takes fresh pages as in a new process.
void passes(benchmark::State& state, const char* fn, int64_t arg, int64_t expect, bool coldAllocator = false) {
  Session& s = session();
  for (auto _ : state) {
    if (coldAllocator) {
      state.PauseTiming();
      malloc_trim(0);
      state.ResumeTiming();
    }
    Value r = s.call(fn, {Value::integer(arg)});
    if (r.asInteger() != expect) state.SkipWithError("wrong result");
  }
}

void BM_Fib27(benchmark::State& state) { passes(state, "Fib", 27, 196418); }
void BM_Aadd1M(benchmark::State& state) { passes(state, "Grow", 1000000, 1000000); }
void BM_Aadd1MColdAllocator(benchmark::State& state) { passes(state, "Grow", 1000000, 1000000, true); }
// a million short-lived arrays: what tracking containers for the collector costs
void BM_SmallArrays1M(benchmark::State& state) { passes(state, "Pairs", 1000000, 1000000); }
// 100,000 parents and children that refer to each other, built and dropped (freed only by the
// cycle collector; without one they stay)
void BM_Cycles100K(benchmark::State& state) { passes(state, "Cycles", 100000, 100000); }
void BM_Append1M(benchmark::State& state) { passes(state, "Append", 1000000, 1000000); }

BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aadd1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aadd1MColdAllocator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallArrays1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cycles100K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
