/*
 * Wraps a server data set as a report object and creates it lazily from two stored strings.
 * Changing either string goes through Rebuild, which discards the wrapped object, and the next
 * DataSet() call makes a new one and links it through source_ to the base class. Streaming, script
 * properties and the designer's editor all end in these same two steps.
 */
#include "shell/reportstore/zalFRZDFDataSet.h"

#include "platform/base/codepage.h"
#include "platform/report/registry.h"
#include "platform/report/stream.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {

using report::PropType;

TzalFRZDFDataSet::TzalFRZDFDataSet() = default;
// The base class outlives the members, so it must let go of source_ before source_ is destroyed.
TzalFRZDFDataSet::~TzalFRZDFDataSet() {
  SetDataSource(nullptr);
  source_.SetDataSet(nullptr);
}

// Only the two strings are copied; the copy starts without a wrapped data set and makes its own on
// first use.
TzalFRZDFDataSet::TzalFRZDFDataSet(const TzalFRZDFDataSet& other)
    : TfrDataSetControl(other), dsName_(other.dsName_), sql_(other.sql_) {
  SetDataSource(nullptr);
}

// A reference obtained earlier from DataSet() is no longer valid after this.
void TzalFRZDFDataSet::Rebuild() {
  // The server object is made again for the new class or text on the next use.
  SetDataSource(nullptr);
  // Unlinked before the reset, so source_ never points to a freed data set.
  source_.SetDataSet(nullptr);
  dataSet_.reset();
}

void TzalFRZDFDataSet::SetDSName(std::string value) {
  dsName_ = std::move(value);
  Rebuild();
}

void TzalFRZDFDataSet::SetSQL(std::string value) {
  sql_ = std::move(value);
  Rebuild();
}

TzalZDFDataSet& TzalFRZDFDataSet::DataSet() {
  if (!dataSet_) {
    // A non-empty query text wins: with both strings filled, dsName_ is ignored.
    if (!sql_.empty()) {
      auto query = std::make_unique<TzalZDFQuery>();
      query->SetSQL(sql_);
      dataSet_ = std::move(query);
    } else {
      dataSet_ = std::make_unique<TzalZDFDataSet>();
      dataSet_->SetDSClassName(dsName_);
    }
    source_.SetDataSet(dataSet_.get());
    SetDataSource(&source_);
  }
  dataSet_->Name = Name;  // named like the object, as its messages name it
  return *dataSet_;
}

void TzalFRZDFDataSet::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrDataSetControl::ReadFields(s, version, mode);
  dsName_ = s.String();
  sql_ = s.String();
  Rebuild();
  DataSet();
}

void TzalFRZDFDataSet::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrDataSetControl::WriteFields(s, mode);
  // Same order as ReadFields: base fields, then name, then query text.
  s.String(dsName_);
  s.String(sql_);
}

void TzalFRZDFDataSet::DefineProperties(report::PropList& list) const {
  TfrDataSetControl::DefineProperties(list);
  list.push_back(report::MakeProp("DSName", PropType::String, report::pfEditor));
  list.push_back(report::MakeProp("SQL", PropType::Text));
}

std::optional<report::Value> TzalFRZDFDataSet::GetPropValue(std::string_view name) {
  if (name == "DSNAME") return report::Value(dsName_);
  if (name == "SQL") return report::Value(sql_);
  // These are answered by the base class, so the wrapped data set has to be linked first.
  if (name == "ACTIVE" || name == "RECORDCOUNT" || name == "FIELDCOUNT") DataSet();
  return TfrDataSetControl::GetPropValue(name);
}

bool TzalFRZDFDataSet::SetPropValue(std::string_view name, const report::Value& value) {
  if (name == "DSNAME") {
    SetDSName(report::ToText(value));
    return true;
  }
  if (name == "SQL") {
    SetSQL(report::ToText(value));
    return true;
  }
  if (name == "ACTIVE") DataSet();
  return TfrDataSetControl::SetPropValue(name, value);
}

bool TzalFRZDFDataSet::EditProperty(std::string_view name) {
  if (name != "DSNAME" || !DataSourceCatalog()) return false;
  std::string chosen = dsName_;
  // With "Lib.Orders" stored, choosing "lib.orders" returns false and leaves the current data set
  // in place.
  if (!DataSourceCatalog()(chosen) || base::equalNoCase1251(chosen, dsName_)) return false;
  SetDSName(chosen);
  return true;
}

void RegisterZDFDataSetObject() {
  if (report::frFindObjectClass("TzalFRZDFDataSet")) return;
  report::frRegisterControl("TzalFRZDFDataSet", [] {
    auto object = std::make_unique<TzalFRZDFDataSet>();
    object->DataSet();
    return object;
  }, "FR_ZDFDATASET", base::utf8ToCp1251("Вставить компонент 'Источник данных сервера ЗОРВ'"));
}

void UnRegisterZDFDataSetObject() { report::frUnRegisterObject("TzalFRZDFDataSet"); }

}  // namespace zorv
