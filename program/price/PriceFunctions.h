// What label forms read through the report engine: the window's seven data sets over the working
// tables (with the warning when a form's data set is not the table shown), and the 21 functions
// of the category "ЗОРВ-ПЕЧАТЬ" that look up related records for the row being printed.
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/report/dataset.h"
#include "platform/report/registry.h"
#include "program/price/PriceData.h"

namespace zorv::price {

// A report data set over a working table; warns once per print run when the shown block is not
// the one it was made for.
class TPriceReportDataSet : public report::TfrDBDataSet {
public:
  enum class WarnOn { None, Open, Next };
  TPriceReportDataSet(std::string name, data::DataSource& source, WarnOn warnOn, int block, std::string warningName,
                      std::function<int()> shownBlock, std::set<std::string>* warned);
  void Init() override;
  void Next() override;

private:
  void Check();
  WarnOn warnOn_;
  int block_;
  std::string warningName_;
  std::function<int()> shownBlock_;
  std::set<std::string>* warned_;
};

class TPriceFunctions : public report::TfrFunctionLibrary {
public:
  explicit TPriceFunctions(TPriceData& dm);
  void DoFunction(int index, const report::MethodArgs& args, report::Value& result) override;

  // "Error (<file>)" when the table is closed or has no tag; the field's text of the record with
  // the key, or "". The table keeps its order, scope and record.
  std::string LookupField(TApTable& table, const std::string& key, const std::string& field);
  std::string Batch(TApTable& row, const std::string& field, const report::MethodArgs& args);
  TApTable* TableOfDataSet(const std::string& name);

private:
  TPriceData& dm_;
};

// The window's data sets, by name ("BASE_MLABEL" ...); `warned` collects the ones that warned in
// this run (cleared before each print).
std::vector<std::unique_ptr<TPriceReportDataSet>> MakeReportDataSets(TPriceData& dm, std::function<int()> shownBlock,
                                                                     std::set<std::string>* warned);

}  // namespace zorv::price
