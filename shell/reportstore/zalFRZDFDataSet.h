// The report data-set object over the data server: a data-set object of a dialog page whose rows
// come from a data-server class (DSName, "<library>.<class>") or from a query program (SQL) run
// over the current database. The rows are read when a band first walks the data set.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/data/dataset.h"
#include "platform/report/objects.h"
#include "shell/reportstore/data/zaldataset.h"  // DataSourceCatalog

namespace zorv {

class TzalZDFDataSet;

class TzalFRZDFDataSet : public report::TfrDataSetControl {
public:
  TzalFRZDFDataSet();
  ~TzalFRZDFDataSet() override;
  TzalFRZDFDataSet(const TzalFRZDFDataSet& other);

  // Either names the class, or gives the query's text; changing one closes the rows.
  void SetDSName(std::string value);
  void SetSQL(std::string value);
  const std::string& DSName() const { return dsName_; }
  const std::string& SQL() const { return sql_; }
  // The data set the object wraps (created on first use).
  TzalZDFDataSet& DataSet();

  std::string ClassName() const override { return "TzalFRZDFDataSet"; }
  std::string TypeName() const override { return "ZDFDataSet"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TzalFRZDFDataSet>(*this); }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  // DSName: the data-source catalog; a name that differs (in more than letter case) is taken.
  bool EditProperty(std::string_view name) override;

private:
  void Rebuild();
  std::string dsName_, sql_;
  std::unique_ptr<TzalZDFDataSet> dataSet_;
  data::DataSource source_;
};

// Registers the object class with the report engine (once) and removes it.
void RegisterZDFDataSetObject();
void UnRegisterZDFDataSetObject();

}  // namespace zorv
