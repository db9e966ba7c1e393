// The report's data-set objects of the system: a data source over a server class or a script data
// object, chosen by the source's name (TzalFRZDADataSet), and a query to the server
// (TzalFRZDAQuery). Each owns its data set, the data source "S"+name over it and the engine's data
// set "_"+name, and keeps the report expressions its parameters take their values from.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "platform/data/dataset.h"
#include "platform/report/objects.h"
#include "shell/reports/frParamsObject.h"
#include "shell/reportstore/data/zaldataset.h"  // DataSourceCatalog

namespace zorv::data {
class Param;
}

namespace zorv {

class TzalDataSet;

// Parameter types of the record, by their index; "Macro" (11) is a parameter of unknown type whose
// text the server query substitutes.
const std::vector<std::string>& ZDAParamTypeNames();
int ZDAParamTypeIndex(data::FieldType type);  // 12 for a type outside the table
data::FieldType ZDAParamTypeOf(int index);     // Unknown past the table

class TzalCustomFRZDADataSet : public report::TfrDataSetControl, public TfrParamsObject {
public:
  TzalCustomFRZDADataSet();
  ~TzalCustomFRZDADataSet() override;

  // The data set, named like the object.
  TzalDataSet* DataSet() const;
  // The data source over the data set: "S" + the object's name.
  data::DataSource& Source() { return source_; }
  std::string SourceName() const { return "S" + Name; }

  bool Active = false;

  virtual void RecreateDataSet() = 0;
  virtual void ReadSourceData(report::StreamReader& s) = 0;
  virtual void WriteSourceData(report::StreamWriter& s) const = 0;

  data::Params* EditedParams() override;
  report::TfrReport* ParamsReport() const override { return Report(); }
  // Evaluates the expressions into the parameters, on the object's page (the data set's
  // RequireParams).
  void EvaluateParams();

  uint8_t ObjectVersion() const override { return 2; }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void AfterLoad() override;
  // The report's session id; the data set gets the session it names (none for a dead id).
  void SetVMHandle(int32_t handle) override;
  // Propdata: the parameters (name, type, expression) as hexadecimal of their binary record.
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  std::optional<report::Value> DoMethod(std::string_view name, const report::MethodArgs& args) override;
  // Params and MasterFields open their editors; Fields (and the default editor, the empty name)
  // the fields editor.
  bool EditProperty(std::string_view name) override;
  bool EditFields();

protected:
  // A copy has its own data source and no data set until its kind makes one.
  TzalCustomFRZDADataSet(const TzalCustomFRZDADataSet& other);
  // Puts a new data set under the object (the old one's name kept, the old one freed).
  void TakeDataSet(std::unique_ptr<TzalDataSet> dataSet);
  void Rename(const std::string& name);
  std::unique_ptr<TzalDataSet> dataSet_;
  data::DataSource source_;
  // Kept while the report loads: the master's name and the stored Active.
  std::string fixupMaster_;
  bool fixupActive_ = false;
};

class TzalFRZDADataSet : public TzalCustomFRZDADataSet {
public:
  TzalFRZDADataSet();
  TzalFRZDADataSet(const TzalFRZDADataSet& other);
  std::string DSName;

  // Server data set for "ZDF." names not listed in "CallFromXHarbour.txt", else script data set.
  void RecreateDataSet() override;
  void ReadSourceData(report::StreamReader& s) override { DSName = s.String(); }
  void WriteSourceData(report::StreamWriter& s) const override { s.String(DSName); }

  std::string ClassName() const override { return "TzalFRZDADataSet"; }
  std::string DesignBitmap() const override { return "FR_ZDADATASOURCE"; }
  std::string TypeName() const override { return "DataSet"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TzalFRZDADataSet>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  // DSName: the data-source catalog's choice.
  bool EditProperty(std::string_view name) override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
};

class TzalFRZDAQuery : public TzalCustomFRZDADataSet {
public:
  TzalFRZDAQuery();
  TzalFRZDAQuery(const TzalFRZDAQuery& other);

  std::vector<std::string> SQL() const;
  void SetSQL(const std::vector<std::string>& lines);
  void RecreateDataSet() override;
  void ReadSourceData(report::StreamReader& s) override { SetSQL(s.StringList()); }
  void WriteSourceData(report::StreamWriter& s) const override { s.StringList(SQL()); }
  bool IsQuery() const override { return true; }

  std::string ClassName() const override { return "TzalFRZDAQuery"; }
  std::string DesignBitmap() const override { return "FR_ZDAQUERY"; }
  std::string TypeName() const override { return "Query"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TzalFRZDAQuery>(*this); }
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

private:
  std::vector<std::string> sqlLines_;
};

// The binary record of the parameters in Propdata: the property "Params" as a collection of
// (Name, DataType, Expression) items (docs/report-stream.md).
std::string ZDAParamsPropData(const std::vector<std::pair<std::string, data::FieldType>>& params,
                              const std::vector<std::pair<std::string, std::string>>& expressions);
// The same record as the XML attribute keeps it: hexadecimal digits.
std::string ZDAParamsPropDataHex(const std::vector<std::pair<std::string, data::FieldType>>& params,
                                 const std::vector<std::pair<std::string, std::string>>& expressions);

// Whether a data source name is served by a script though it names the server: its start is one
// of the lines of "CallFromXHarbour.txt" in the system database folder.
bool ListedForScripts(const std::string& dsName);

// The picture a data object shows on the designer's page: a database drum with a mark below it
// (transparent around).
QImage DataObjectBitmap(std::string_view mark);

void RegisterZDADataSetObjects();
void UnRegisterZDADataSetObjects();

}  // namespace zorv
