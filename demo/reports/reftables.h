// The reference tables the report functions read, as the demo installation writes them: number and
// month words and languages in the system database, enterprise settings, currencies and the chart
// of accounts in the demo enterprise. Values are texts as a DBF writer takes them.
#pragma once
#include <string>
#include <vector>

namespace zorv::demo {

struct ReferenceColumn {
  std::string name;
  char type = 'C';  // C, N, L, D
  int length = 10;
  int decimals = 0;
};

struct ReferenceTable {
  std::string name;  // as the container knows it ("number", "ini_global_v")
  std::vector<ReferenceColumn> columns;
  std::vector<std::vector<std::string>> rows;  // Windows-1251
};

// "number" (words of numbers and months by language) and "country" (the languages).
const std::vector<ReferenceTable>& ReportSystemTables();
// "ini_global_v", "valuta", "plan_sch", "vid_sch".
const std::vector<ReferenceTable>& ReportEnterpriseTables();

}  // namespace zorv::demo
