// A run-time form of 40 components built from form text and its events bound to a script object
// of a real VM session: over 800 "__OBJHASMETHOD" questions a form.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/dispatcher.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/scriptforms/fUnit.h"

namespace {

using namespace zorv;

// 1 page control, 2 pages, 20 edits, 10 buttons, 4 labels, a grid, its data source and data set.
std::string FortyComponents() {
  // Names must be unique in the form, and the text must hold exactly 40 components, since the
  // benchmark checks that number after its run.
  std::string t = "object frmBench: TForm\n  Width = 640\n  Height = 480\n";
  t += "  object Pages: xbPageControl\n    Width = 600\n    Height = 300\n";
  for (int page = 1; page <= 2; ++page) {
    t += "    object Tab" + std::to_string(page) + ": xbTabSheet\n      Caption = 'Page'\n";
    for (int i = 0; i < 10; ++i) {
      // Page 1 gives 100 to 109 and page 2 gives 200 to 209, so edits on different pages never
      // share a name or a field.
      std::string n = std::to_string(page * 100 + i);
      t += "      object ed" + n + ": xbEdit\n        Left = 8\n        Top = " + std::to_string(8 + i * 24) +
           "\n        Width = 120\n        Height = 21\n        DataSource = dsMain\n        DataField = 'F" + n +
           "'\n      end\n";
    }
    t += "    end\n";
  }
  t += "  end\n";
  for (int i = 0; i < 10; ++i)
    t += "  object btn" + std::to_string(i) + ": xbButton\n    Left = " + std::to_string(8 + i * 60) +
         "\n    Top = 420\n    Width = 55\n    Height = 25\n    Caption = 'B'\n  end\n";
  for (int i = 0; i < 4; ++i) t += "  object lbl" + std::to_string(i) + ": xbLabel\n    Caption = 'L'\n  end\n";
  t += "  object Grid1: xbGrid\n    Top = 310\n    Width = 600\n    Height = 100\n    DataSource = dsMain\n  end\n";
  // The data source and data set come last, after the edits and the grid that name them, so the
  // loader meets every one of these references before its target.
  t += "  object dsMain: TDataSource\n    DataSet = tbMain\n  end\n  object tbMain: TZorvDataset\n  end\nend\n";
  return t;
}

int64_t questions = 0;  // "__OBJHASMETHOD" calls seen

// Stands in front of the real ExecuteMethod with the same signature: it counts the question and
// passes every argument on unchanged, so the scripts behave as without it.
intptr_t CountingExecute(DynVMSession* vm, int32_t* area, VMItem* target, const char* method, const char* format,
                         intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                         intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12,
                         intptr_t a13, intptr_t a14, intptr_t a15) {
  if (std::string_view(method) == "__OBJHASMETHOD") ++questions;
  return ::ExecuteMethod(vm, area, target, method, format, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12,
                         a13, a14, a15);
}

// The order of the steps matters: the state folder and script path are set before the VM needs
// them, and the runforms module is loaded before FormScriptNew is called from it. There is no
// destructor, so the VM lasts until the process ends.
struct Session {
  Session() {
    std::string state = (std::filesystem::temp_directory_path() / "zorv-runform-bench").string();
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    vmSetScriptPath(ZORV_FORMS_SCRIPTS);
    vm = dynvmCreate(0, 2);
    ActiveConfig.RTVM = vm;
    RunBdllFunction(vm, "runforms Loaded");
    intptr_t item = 0;
    xbsCallMethod(0, "FormScriptNew", {}, {}, {}, item);
    obj = xbsRegisterObject(reinterpret_cast<VMItem*>(item));
    // Installed last, so that calls made while setting up do not pass through the counter.
    SetExecuteMethodForTests(&CountingExecute);
  }
  DynVMSession* vm = nullptr;
  int32_t obj = 0;
};

void BM_LoadAndBind40(benchmark::State& state) {
  // The library may call this function several times while it looks for a fitting iteration count;
  // the static keeps one VM and one script object for all of them.
  static Session s;
  const std::string text = FortyComponents();
  size_t components = 0;
  // Reset for each of those calls, or the average below would include questions of earlier ones.
  questions = 0;
  for (auto _ : state) {
    // The form is destroyed at the end of each pass, so the time measured covers building, binding
    // and tearing down.
    TfrmUnit form(text, s.obj);
    components = form.components().size();
    benchmark::DoNotOptimize(form.HBForm);
  }
  // The designed action list and its 18 actions come with every form.
  state.counters["text components"] = double(components - 19);
  // An average per form: 8000 questions over 10 iterations would show as 800.
  state.counters["questions"] = double(questions) / double(state.iterations());
  // Guards the measurement: a component class the loader did not create, or a change in the
  // designed actions, makes the total differ from 59 and the run is reported as an error.
  if (components - 19 != 40) state.SkipWithError("the form does not hold 40 components");
}
BENCHMARK(BM_LoadAndBind40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Bound after the application exists and before any form is built; released again while the
  // application is still alive.
  zorv::ui::bindUiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zorv::ui::unbindUiThread();
  return 0;
}
