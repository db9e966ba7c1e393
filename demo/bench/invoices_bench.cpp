// Opening the invoice journal and an invoice over the demo data, as the windows open them: the
// script tables of the installation's own modules (dbftable, invoices) in the real VM, and the
// rows a grid reads for its first screen (the journal) or for every line (the document, whose
// lines look up each good's name). The windows themselves are not drawn here.
#include <benchmark/benchmark.h>

#include <string>

#include "demo/installation.h"
#include "platform/base/tests/tempdir.h"
#include "platform/vm/zorvvm.h"

namespace {

struct Demo {
  zorv::base::testing::TempDir dir;
  std::string data;
  DynVMSession* vm = nullptr;
  VMItem *journal = nullptr, *head = nullptr, *lines = nullptr, *row = nullptr, *close = nullptr;

  Demo() {
    zorv::demo::InstallOptions options;
    options.folder = dir.path() + "/inst";
    if (!zorv::demo::makeInstallation(options).ok) return;
    data = options.folder + "/data/DEMO/";
    vmSetScriptPath((options.folder + "/bin").c_str());
    vm = dynvmCreate(0, 2);
    VMItem* load = vmMakeCodeBlock(vm, "{|| __LOADMODULE(\"dbftable\") .AND. __LOADMODULE(\"invoices\")}");
    if (!load || !itemGetL(xvmEvalBlock(vm, load))) vm = nullptr;
    if (!vm) return;
    journal = vmMakeCodeBlock(vm, "{|c| Invoices_JournalTable(c)}");
    head = vmMakeCodeBlock(vm, "{|c, k, o| o := Invoice_HeadTable(c), o:Scope(k, k), o}");
    lines = vmMakeCodeBlock(vm, "{|c, k| Invoice_LinesTable(c, k)}");
    // One row as a grid reads it: the record's values, then the next record; .T. at the end.
    row = vmMakeCodeBlock(vm, "{|o| o:GetRecord(), o:Skip(1), o:EOF()}");
    close = vmMakeCodeBlock(vm, "{|o| o:Close()}");
  }
  // A table the block opened, held while it is read.
  VMItem* Open(VMItem* block, const std::string& key = {}) {
    VMItem* folder = itemPutC(itemNew(vm), data.c_str());
    VMItem* k = itemPutC(itemNew(vm), key.c_str());
    VMItem* table = itemNew(vm);
    itemCopy(table, vmEvalBlockV(vm, block, 2, folder, k));
    xItemRelease(vm, folder);
    xItemRelease(vm, k);
    return table;
  }
  int Read(VMItem* table, int most) {
    int n = 0;
    while (n < most && ++n && !itemGetL(vmEvalBlockV(vm, row, 1, table))) {
    }
    vmEvalBlockV(vm, close, 1, table);
    xItemRelease(vm, table);
    return n;
  }
};

Demo& TheDemo() {
  static Demo demo;
  return demo;
}

// The journal's table opened by date and the 25 rows of its first screen.
void BM_OpenInvoiceJournal(benchmark::State& state) {
  Demo& d = TheDemo();
  if (!d.vm) return state.SkipWithError("the demo installation or its modules did not load");
  for (auto _ : state) benchmark::DoNotOptimize(d.Read(d.Open(d.journal), 25));
}
BENCHMARK(BM_OpenInvoiceJournal)->Unit(benchmark::kMillisecond);

// Invoice 000031: its header by number, then every line with the good's name.
void BM_OpenInvoice(benchmark::State& state) {
  Demo& d = TheDemo();
  if (!d.vm) return state.SkipWithError("the demo installation or its modules did not load");
  const std::string key = std::string("000031").append(4, ' ');
  int count = 0;
  for (auto _ : state) {
    d.Read(d.Open(d.head, key), 1);
    count = d.Read(d.Open(d.lines, key), 1000);
  }
  state.counters["lines"] = count;
}
BENCHMARK(BM_OpenInvoice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
