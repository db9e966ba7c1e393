/*
 * Supplies report tests with input data and with the comparison against stored files. MakeTable
 * and AddDataSet build what a report reads from; ExpectGolden either writes the expected file or
 * compares against it, depending on one environment variable. Texts pass through cp because the
 * engine works in Windows-1251.
 */
#include "testutil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace zorv::report::test {

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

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
  // A second data set for the same form joins the page made for the first.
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
  // ReadFile returns an empty string for a file it cannot open, so a missing file is told apart
  // from a differing one here.
  std::ifstream probe(path, std::ios::binary);
  ASSERT_TRUE(probe.good()) << "no golden file " << path << " (ZORV_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(ReadFile(path), actual) << "differs from " << path;
}

}  // namespace zorv::report::test
