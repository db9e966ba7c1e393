// Small builders for report tests: texts in Windows-1251, in-memory tables, data-set objects, and
// golden files (ZORV_UPDATE_GOLDEN=1 rewrites them instead of comparing).
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/report/report.h"

namespace zorv::report::test {

std::string cp(const char* utf8);

struct Column {
  std::string name;
  data::FieldType type;
  int size = 0;
};
// An open in-memory table with the rows appended.
std::unique_ptr<data::MemDataSet> MakeTable(const std::vector<Column>& columns,
                                            const std::vector<std::vector<data::Value>>& rows);

// A data-set object on the report's dialog page `form` (made when missing, caption "~") over `source`.
TfrDataSetControl* AddDataSet(TfrReport& report, const std::string& form, const std::string& name,
                              data::DataSource* source);

// Compares `actual` with the golden file, or writes it when ZORV_UPDATE_GOLDEN is set.
void ExpectGolden(const std::string& path, const std::string& actual);
std::string ReadFile(const std::string& path);

}  // namespace zorv::report::test
