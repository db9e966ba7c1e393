// Tables in scripts: a scan that reads fields, a DBEVAL sum and keyed seeks over 100K records,
// appends, and a small table opened, searched and closed over and over.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/vm/vm.h"

namespace {

using zorv::vm::Session;
using zorv::vm::Value;
using zorv::vm::Vm;

constexpr int kRows = 100000;

const char* kBench = R"prg(
STATIC s_nOpened := 0

FUNCTION Scan()
  LOCAL n := 0
  GO TOP
  DO WHILE !EOF()
    IF Left(CODE, 1) == "K"
      n += QTY
    ENDIF
    SKIP
  ENDDO
RETURN n

FUNCTION Sum()
  LOCAL n := 0
  DBEVAL({|| n += QTY})
RETURN n

FUNCTION Appends(cFile, nCount)
  LOCAL i
  USE (cFile) ALIAS AP NEW EXCLUSIVE
  FOR i := 1 TO nCount
    DBAPPEND()
    AP->CODE := "K" + StrZero(i % 100000, 6)
    AP->QTY := i % 10
  NEXT
  DBCOMMIT()
  DBCLOSEAREA()
RETURN nCount

FUNCTION OpenClose(cFile, nCount)
  LOCAL i, nFound := 0
  FOR i := 1 TO nCount
    // an alias of its own each time, as the desktop's table objects name their areas
    USE (cFile) ALIAS ("DBT" + LTrim(Str(++s_nOpened))) NEW SHARED
    ORDSETFOCUS("CODE")
    IF DBSEEK("K" + StrZero(i % 1000, 6))
      nFound++
    ENDIF
    IF i % 2 == 0
      USE
    ELSE
      DBCLOSEAREA()
    ENDIF
  NEXT
RETURN nFound

FUNCTION Seeks(nCount)
  LOCAL i, nFound := 0
  FOR i := 1 TO nCount
    IF DBSEEK("K" + StrZero((i * 7919) % 100000, 6))
      nFound++
    ENDIF
  NEXT
RETURN nFound
)prg";

// A table of `rows` records K000000, K000001 ... (QTY the last digit) with a CODE tag.
void makeTable(const std::string& path, int rows) {
  auto t = zorv::dbf::Table::create(path, {{"CODE", 'C', 7}, {"QTY", 'N', 8, 0}});
  for (int i = 0; i < rows; ++i) {
    t->appendBlank();
    char code[16];
    std::snprintf(code, sizeof code, "K%06d", i);
    t->setString(0, code);
    t->setNumber(1, i % 10);
  }
  t->createTag("", {"CODE", "CODE", "", false, false});
  t->close();
}

struct Fixture {
  std::string dir;
  Session* s = nullptr;
  Fixture() {
    char tmpl[] = "/tmp/zorvwabenchXXXXXX";
    dir = mkdtemp(tmpl);
    makeTable(dir + "/items.dbf", kRows);
    makeTable(dir + "/small.dbf", 1000);
    Vm::instance().compileModule("wabench.prg", kBench);
    s = new Session();
    s->call("DBUSEAREA", {Value::logical(true), Value(), Value::string(dir + "/items"), Value(),
                          Value::logical(true), Value::logical(false)});
    s->call("ORDSETFOCUS", {Value::string("CODE")});
  }
  ~Fixture() {
    delete s;
    std::filesystem::remove_all(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

Session& session() { return *fixture().s; }
std::string smallTable() { return fixture().dir + "/small"; }

void BM_ScriptScan100K(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state)
    if (s.call("Scan", {}).asInteger() != int64_t(kRows / 10) * 45) state.SkipWithError("wrong result");
}
BENCHMARK(BM_ScriptScan100K)->Unit(benchmark::kMillisecond);

void BM_DbEvalSum100K(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state)
    if (s.call("Sum", {}).asInteger() != int64_t(kRows / 10) * 45) state.SkipWithError("wrong result");
}
BENCHMARK(BM_DbEvalSum100K)->Unit(benchmark::kMillisecond);

void BM_ScriptSeeks10K(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state)
    if (s.call("Seeks", {Value::integer(10000)}).asInteger() != 10000) state.SkipWithError("wrong result");
}
BENCHMARK(BM_ScriptSeeks10K)->Unit(benchmark::kMillisecond);

// DBAPPEND and two field assignments per record from a script, exclusive open; with the CODE
// tag kept up to date when the argument is 1.
void BM_ScriptAppends1M(benchmark::State& state) {
  Session& s = session();
  char tmpl[] = "/tmp/zorvwaappendXXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto t = zorv::dbf::Table::create(dir + "/app.dbf", {{"CODE", 'C', 7}, {"QTY", 'N', 8, 0}});
      if (state.range(0)) t->createTag("", {"CODE", "CODE", "", false, false});
    }
    state.ResumeTiming();
    if (s.call("Appends", {Value::string(dir + "/app"), Value::integer(1000000)}).asInteger() != 1000000)
      state.SkipWithError("wrong result");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScriptAppends1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A table opened shared, searched once and closed, 2,000 times: each repetition should cost the
// same as the first (nothing may pile up across opens and closes of a session).
void BM_ScriptOpenClose2K(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state)
    if (s.call("OpenClose", {Value::string(smallTable()), Value::integer(2000)}).asInteger() != 2000)
      state.SkipWithError("wrong result");
  // what a growth would show in: open files and resident memory after the run
  state.counters["fds"] = double(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  state.counters["rssMB"] = double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}
BENCHMARK(BM_ScriptOpenClose2K)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);

}  // namespace

BENCHMARK_MAIN();
