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

void BM_Fib27(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    Value r = s.call("Fib", {Value::integer(27)});
    if (r.asInteger() != 196418) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);

void BM_Aadd1M(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    Value r = s.call("Grow", {Value::integer(1000000)});
    if (r.asInteger() != 1000000) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_Aadd1M)->Unit(benchmark::kMillisecond);

// The same with the allocator's free memory handed back to the system before each pass, so the
// array's growth and its million items take fresh pages as in a new process.
void BM_Aadd1MColdAllocator(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
    Value r = s.call("Grow", {Value::integer(1000000)});
    if (r.asInteger() != 1000000) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_Aadd1MColdAllocator)->Unit(benchmark::kMillisecond);

// A million short-lived arrays: what tracking containers for the collector costs.
void BM_SmallArrays1M(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    Value r = s.call("Pairs", {Value::integer(1000000)});
    if (r.asInteger() != 1000000) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_SmallArrays1M)->Unit(benchmark::kMillisecond);

// 100,000 parents and children that refer to each other, built and dropped (freed only by the
// cycle collector; without one they stay).
void BM_Cycles100K(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    Value r = s.call("Cycles", {Value::integer(100000)});
    if (r.asInteger() != 100000) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_Cycles100K)->Unit(benchmark::kMillisecond);

void BM_Append1M(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) {
    Value r = s.call("Append", {Value::integer(1000000)});
    if (r.asInteger() != 1000000) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_Append1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
