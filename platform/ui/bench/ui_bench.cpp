// Cross-thread request round trip and form-text reading.
#include <benchmark/benchmark.h>

#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/formreader.h"
#include "testclasses.h"

namespace {

using namespace zorv::ui;

// A script thread's synchronous request: queued, run by the UI thread, answered.
void BM_SendFromWorker(benchmark::State& state) {
  int counter = 0;
  for (auto _ : state) send([&] { ++counter; });
  benchmark::DoNotOptimize(counter);
}
// The request runs on the UI thread while this one waits, so wall-clock time is measured; this
// thread's CPU time would miss most of the trip.
BENCHMARK(BM_SendFromWorker)->UseRealTime();

void BM_PostAndWait(benchmark::State& state) {
  // Unlike the send above, the request is queued first and waited for separately, for ten seconds
  // at most.
  for (auto _ : state) post([] {})->wait(std::chrono::seconds(10));
}
BENCHMARK(BM_PostAndWait)->UseRealTime();

// A document form: panels with edits, memos and a grid of 20 columns.
std::string formText(int panels) {
  std::string t = "object frmDoc: TTestForm\n  Caption = 'Document'\n  Font.Name = 'Tahoma'\n";
  for (int p = 0; p < panels; ++p) {
    std::string n = std::to_string(p);
    t += "  object pnl" + n + ": TTestPanel\n    Align = alTop\n    Height = 40\n";
    for (int e = 0; e < 8; ++e) {
      std::string m = n + "_" + std::to_string(e);
      t += "    object ed" + m + ": TTestEdit\n      Left = " + std::to_string(e * 50) +
           "\n      Text = 'value '#1074#1074#1086#1076'" + m + "'\n"
           "      Anchors = [akLeft, akTop, akRight]\n      Font.Style = [fsBold]\n"
           "      OnClick = xbClick\n    end\n";
    }
    t += "    object mem" + n + ": TTestMemo\n      Lines.Strings = (\n        'a'\n        'b')\n    end\n";
    t += "  end\n";
  }
  t += "  object ds: TTestDataSource\n  end\n  object grd: TTestGrid\n    DataSource = ds\n    Columns = <";
  for (int c = 0; c < 20; ++c)
    t += "\n      item\n        FieldName = 'F" + std::to_string(c) + "'\n        Title.Caption = 'C'\n        Width = 80\n      end";
  t += ">\n  end\nend\n";
  return t;
}

void BM_ReadForm(benchmark::State& state) {
  std::string text = formText(int(state.range(0)));
  size_t components = 0;
  for (auto _ : state) {
    // A fresh form each time keeps components from piling up between readings; making and freeing
    // it is part of the measured time.
    zorv::ui::test::TestForm form;
    readComponent(form, text);
    components = form.components().size();
  }
  state.counters["components"] = double(components);
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
// Each panel brings itself, 8 edits and a memo, and the form adds a data source and a grid: 5
// panels describe 5 * 10 + 2 = 52 components, 50 describe 502.
BENCHMARK(BM_ReadForm)->Arg(5)->Arg(50);

}  // namespace

int main(int argc, char** argv) {
  // The form text names its classes, so they are registered before a benchmark reads it.
  zorv::ui::test::registerTestClasses();
  // The UI thread of the library form: a host thread that runs the application.
  std::thread host([] { runOnThisThread([] { return true; }); });
  while (!hasUiThread()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The exit is queued to the host thread's event loop, which ends runOnThisThread there. It has
  // to come before the join, which would otherwise wait for a loop that nobody ends.
  quitApplication(0);
  host.join();
  return 0;
}
