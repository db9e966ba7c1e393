// Round trips of the server connection on loopback, and walks and appends of a DBF table
// through the dataset framework and through the engine alone (speed mode).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "shell/database/ZrvConn.h"
#include "shell/database/sde.h"
#include "shell/database/tests/fakeserver.h"
#include "shell/database/zorvtable.h"

namespace {

using namespace zorv;

// Measures one request and its reply over a connection that is opened once, outside the timed
// loop. The login is scripted before SetActive connects. The server is declared first, so it
// outlives the client on the way out.
void BM_RequestRoundTrip(benchmark::State& state) {
  test::FakeServer server;
  server.ScriptLogin();
  server.SetResponder([](const test::Request& r) { return test::Reply(r.code, r.payload); });
  TZrvConnection cnn;
  cnn.Port = server.Port();
  cnn.SetActive(true);
  std::string payload(std::size_t(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(cnn.ClientXmit(cmd::CheckPath, payload, true));
  // The responder echoes the payload, so each iteration counts it twice: 16 bytes give 32.
  // Protocol overhead is not included.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_RequestRoundTrip)->Arg(16)->Arg(64 * 1024);

// A DBF file in its own temporary directory, which the destructor removes with everything in it.
// Declare it before the dataset that opens it, so that the dataset is destroyed first.
struct Table {
  std::string dir, file;
  explicit Table(int rows) {
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/zorv_benchXXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir + "/rows.dbf";
    // The sx_ calls below name no table and rely on the one selected, so the lock is held until
    // the table is closed.
    std::lock_guard lock(SdeLock());
    SdeApi& sx = Sde();
    sx.sx_Select(sx.sx_CreateNew(file.c_str(), "ZBENCH", 2, 3));
    sx.sx_CreateField("ID", "I", 4, 0);
    sx.sx_CreateField("NAME", "C", 30, 0);
    sx.sx_CreateField("SUM", "N", 12, 2);
    sx.sx_CreateExec();
    for (int i = 0; i < rows; ++i) {
      sx.sx_AppendBlank();
      int32_t id = i;
      double sum = i * 1.5;
      sx.sx_Replace("ID", 16, &id);
      sx.sx_Replace("NAME", 1024, "Name of the row");
      sx.sx_Replace("SUM", 8, &sum);
    }
    sx.sx_Commit();
    sx.sx_Close();
  }
  ~Table() { std::filesystem::remove_all(dir); }
};

// The second argument switches speed mode. With it on, the loop only moves through the records and
// sum stays 0; with it off, each row also costs a field lookup and a conversion.
void BM_DatasetWalk(benchmark::State& state) {
  Table data(int(state.range(0)));
  TZorvTable t;
  t.SetTableName(data.file);
  t.Open();
  t.SetSpeedMode(state.range(1) != 0);
  for (auto _ : state) {
    double sum = 0;
    for (t.First(); !t.Eof(); t.Next())
      if (!t.SpeedMode()) sum += t.FieldByName("SUM").AsFloat();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DatasetWalk)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

void BM_AppendPost(benchmark::State& state) {
  Table data(0);
  TZorvTable t;
  t.SetTableName(data.file);
  t.Open();
  // Keeps counting across iterations, so every posted row gets a new ID from 1 up, and the table
  // grows throughout the run.
  int64_t n = 0;
  for (auto _ : state) {
    t.Append();
    t.FieldByName("ID").SetAsInteger(++n);
    t.FieldByName("NAME").SetAsString("appended");
    t.FieldByName("SUM").SetAsFloat(double(n));
    t.Post();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AppendPost);

}  // namespace

BENCHMARK_MAIN();
