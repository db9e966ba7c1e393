// A form of 60 of the shell's controls read from its form text into live widgets and shown
// (offscreen): panels, edits over a table, check boxes and buttons.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <string>

#include "platform/data/memdataset.h"
#include "platform/ui/formreader.h"
#include "shell/controls/ControlsModule.h"
#include "shell/controls/CubePivot.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/tests/formroot.h"

namespace {

using namespace zorv;
using zorv::testing::FormRoot;

// 4 panels each with 10 edits and 3 check boxes, 6 buttons, 1 data source: 60 controls.
std::string SixtyControls() {
  std::string t = "object frmBench: TFormRoot\n";
  for (int p = 0; p < 4; ++p) {
    std::string pn = std::to_string(p);
    t += "  object pa" + pn + ": xbPanel\n    Left = " + std::to_string(p * 160) + "\n    Width = 150\n    Height = 400\n";
    for (int i = 0; i < 10; ++i)
      t += "    object ed" + pn + "_" + std::to_string(i) + ": xbEdit\n      Left = 4\n      Top = " +
           std::to_string(4 + i * 24) + "\n      DataSource = dsMain\n      DataField = '" + (i % 2 ? "SUMMA" : "NAME") +
           "'\n    end\n";
    for (int i = 0; i < 3; ++i)
      t += "    object cb" + pn + "_" + std::to_string(i) + ": xbCheckBox\n      Left = 4\n      Top = " +
           std::to_string(250 + i * 20) + "\n      Caption = 'Flag'\n      ValueChecked = 'Y'\n    end\n";
    t += "  end\n";
  }
  for (int i = 0; i < 6; ++i)
    t += "  object btn" + std::to_string(i) + ": xbButton\n    Left = " + std::to_string(8 + i * 80) +
         "\n    Top = 420\n    Caption = 'OK'\n    ModalResult = 1\n  end\n";
  t += "  object dsMain: TDataSource\n  end\nend\n";
  return t;
}

// A script form's usual make-up: 4 panels each with 8 labelled edits (every other one with a
// button), 3 labelled combos and 2 date edits, a page control of 2 pages, 4 buttons, 1 data
// source: 60 controls.
std::string SixtyFieldControls() {
  std::string t = "object frmBench: TFormRoot\n";
  for (int p = 0; p < 4; ++p) {
    std::string pn = std::to_string(p);
    t += "  object pa" + pn + ": xbPanel\n    Left = " + std::to_string(p * 220) + "\n    Width = 215\n    Height = 400\n";
    for (int i = 0; i < 8; ++i)
      t += "    object ed" + pn + "_" + std::to_string(i) + (i % 2 ? ": xbLabelEditButton\n" : ": xbLabelEdit\n") +
           "      Left = 2\n      Top = " + std::to_string(4 + i * 24) + "\n      Caption = 'Field'\n      LabelWidth = 90\n" +
           "      DataSource = dsMain\n      DataField = '" + (i % 4 < 2 ? "NAME" : "SUMMA") + "'\n    end\n";
    for (int i = 0; i < 3; ++i)
      t += "    object cb" + pn + "_" + std::to_string(i) + ": xbLabelCombo\n      Left = 2\n      Top = " +
           std::to_string(200 + i * 24) + "\n      Caption = 'Kind'\n      LabelWidth = 90\n    end\n";
    for (int i = 0; i < 2; ++i)
      t += "    object dt" + pn + "_" + std::to_string(i) + ": xbLabelEditCalend\n      Left = 2\n      Top = " +
           std::to_string(280 + i * 24) + "\n      Caption = 'Date'\n      LabelWidth = 90\n    end\n";
    t += "  end\n";
  }
  t += "  object Pages: xbPageControl\n    Top = 410\n    Width = 400\n    Height = 100\n"
       "    object Tab1: TTabSheet\n      Caption = 'One'\n    end\n"
       "    object Tab2: TTabSheet\n      Caption = 'Two'\n    end\n  end\n";
  for (int i = 0; i < 4; ++i)
    t += "  object btn" + std::to_string(i) + ": xbButton\n    Left = " + std::to_string(420 + i * 80) +
         "\n    Top = 420\n    Caption = 'OK'\n  end\n";
  t += "  object dsMain: TDataSource\n  end\nend\n";
  return t;
}

void ReadAndShow(benchmark::State& state, const std::string& text) {
  data::MemDataSet table;
  table.GetFieldDefs().Add("NAME", data::FieldType::String, 20);
  table.GetFieldDefs().Add("SUMMA", data::FieldType::Float);
  table.Open();
  table.AppendRecord({std::string("abc"), 12.5});
  for (auto _ : state) {
    FormRoot form;
    ui::readComponent(form, text);
    static_cast<TDataSource*>(form.findComponent("dsMain"))->SetDataSet(&table);
    form.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(form.components().size());
  }
}
void BM_FormFromText(benchmark::State& state) { ReadAndShow(state, SixtyControls()); }
BENCHMARK(BM_FormFromText)->Unit(benchmark::kMillisecond);

void BM_FieldFormFromText(benchmark::State& state) { ReadAndShow(state, SixtyFieldControls()); }
BENCHMARK(BM_FieldFormFromText)->Unit(benchmark::kMillisecond);

// The analysis cube's cells as its window reads them, one by one by row and column number: a
// table of state.range(0) goods by 12 months.
void BM_CubeCellsOfManyRows(benchmark::State& state) {
  auto field = [](const char* name, int orientation) {
    TDCField f;
    f.Name = f.Caption = f.GroupFooterCaption = name;
    f.NumberFormat = "#,##0.00";
    f.Orientation = orientation;
    return f;
  };
  CubePivot pivot({field("GOOD", coRow), field("MONTH", coColumn), field("SUMMA", coData)});
  const int goods = int(state.range(0));
  for (int g = 0; g < goods; ++g)
    for (int m = 1; m <= 12; ++m) pivot.Add({"good " + std::to_string(g), std::to_string(m), ""}, {0, 0, 1.5});
  for (auto _ : state)
    for (int r = 0; r < goods; ++r)
      for (int c = CubePivot::kTotal; c < 12; ++c) benchmark::DoNotOptimize(pivot.Text(r, c, 0));
}
BENCHMARK(BM_CubeCellsOfManyRows)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The grid following its data set to the last of state.range(0) records (Ctrl+End in a list):
// every row up to it is read into the grid's model, each time from a grid that has read only its
// first page.
void BM_GridFollowsToTheLastRecord(benchmark::State& state) {
  data::MemDataSet table;
  table.GetFieldDefs().Add("CODE", data::FieldType::String, 10);
  table.GetFieldDefs().Add("NAME", data::FieldType::String, 40);
  table.GetFieldDefs().Add("PRICE", data::FieldType::Float);
  table.Open();
  const int rows = int(state.range(0));
  for (int i = 0; i < rows; ++i)
    table.AppendRecord({"T" + std::to_string(100000 + i), "Good " + std::to_string(i), 12.5 + i});
  FormRoot form;
  form.resize(600, 400);
  auto* source = new TDataSource(&form);
  auto* grid = new xbGrid(&form);
  grid->setParent(&form);
  grid->setGeometry(0, 0, 580, 380);
  form.show();
  for (auto _ : state) {
    state.PauseTiming();
    table.First();
    source->SetDataSet(nullptr);
    source->SetDataSet(&table);
    grid->SetDataSource(source);
    QApplication::processEvents();
    state.ResumeTiming();
    table.Last();
    QApplication::processEvents();
    if (grid->Model()->rowCount() != rows || grid->currentIndex().row() != rows - 1)
      state.SkipWithError("the grid did not reach the last record");
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_GridFollowsToTheLastRecord)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitControls();
  ui::registerClass(FormRoot::staticClassInfo());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
