#include "testutil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace zorv::report::test {

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

TfrBandView* AddBand(TfrPage& page, BandType type, const std::string& name, int y, int height,
                     const std::string& dataSet) {
  auto band = std::make_unique<TfrBandView>();
  band->Name = name;
  band->Type = type;
  band->x = 0;
  band->y = y;
  band->dx = page.Width;
  band->dy = height;
  band->DataSet = dataSet;
  return page.Add(std::move(band));
}

TfrMemoView* AddMemo(TfrPage& page, const std::string& name, int x, int y, int width, int height,
                     const std::string& text) {
  auto memo = std::make_unique<TfrMemoView>();
  memo->Name = name;
  memo->x = x;
  memo->y = y;
  memo->dx = width;
  memo->dy = height;
  memo->Memo = SplitLines(text);
  return page.Add(std::move(memo));
}

std::unique_ptr<data::MemDataSet> MakeTable(const std::vector<Column>& columns,
                                            const std::vector<std::vector<data::Value>>& rows) {
  auto table = std::make_unique<data::MemDataSet>();
  for (const auto& c : columns) table->GetFieldDefs().Add(c.name, c.type, c.size);
  table->Open();
  for (const auto& row : rows) table->AppendRecord(row);
  table->First();
  return table;
}

TfrDataSetControl* AddDataSet(TfrReport& report, const std::string& form, const std::string& name,
                              data::DataSource* source) {
  TfrPage* page = report.FindPage(form);
  if (!page) {
    page = report.AddPage(PageType::Dialog);
    page->Name = form;
    page->Caption = "~";
  }
  auto control = std::make_unique<TfrDataSetControl>();
  control->Name = name;
  control->SetDataSource(source);
  return page->Add(std::move(control));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void ExpectGolden(const std::string& path, const std::string& actual) {
  if (std::getenv("ZORV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream probe(path, std::ios::binary);
  ASSERT_TRUE(probe.good()) << "no golden file " << path << " (ZORV_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(ReadFile(path), actual) << "differs from " << path;
}

}  // namespace zorv::report::test
