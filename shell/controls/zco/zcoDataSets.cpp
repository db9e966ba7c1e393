/*
 * Makes the server data sets the editors work with and hides which concrete class is behind them.
 * CreateNamedDataSet asks the installed factory or builds the server class, and the helper
 * functions find parameters and the find-next by dynamic_cast. OpenedNamedDataSet joins these
 * steps: create, fill the parameters, open, go to the first row, and close at the end of the
 * scope.
 */
#include "shell/controls/zco/zcoDataSets.h"

#include "platform/base/codepage.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {

namespace {

// The real server data set under the editors' interface.
class ZcoZDFDataSet : public TzalZDFDataSet, public ZcoNamedDataSet {
public:
  data::Params& NamedParams() override { return GetParams(); }
  bool FindNext() override { return ZDFFindNext(*this); }
};

}  // namespace

// Returned by reference, so assigning to the result installs a factory.
ZcoDataSetFactory& ZcoDataSetFactoryHook() {
  static ZcoDataSetFactory factory;
  return factory;
}

std::unique_ptr<data::DataSet> CreateNamedDataSet(std::string_view name) {
  const std::string className = ExtractDSClassName(name);
  std::unique_ptr<data::DataSet> ds;
  if (auto& hook = ZcoDataSetFactoryHook()) {
    ds = hook(className);
  } else {
    auto zdf = std::make_unique<ZcoZDFDataSet>();
    zdf->SetDSClassName(className);
    ds = std::move(zdf);
  }
  // The server's messages about the data set name it as the editors asked for it.
  if (ds && ds->Name.empty()) ds->Name = std::string(name);
  return ds;
}

data::Param& NamedParam(data::DataSet& dataSet, int index) {
  data::Params* params = nullptr;
  // The interface is tried first; a TzalDataSet without it still gives its own parameters.
  if (auto* named = dynamic_cast<ZcoNamedDataSet*>(&dataSet)) params = &named->NamedParams();
  else if (auto* zal = dynamic_cast<TzalDataSet*>(&dataSet)) params = &zal->GetParams();
  if (!params || index < 0 || index >= params->Count())
    throw data::DataError(base::utf8ToCp1251("Параметр " + std::to_string(index) + " не найден: ") + dataSet.Name);
  return (*params)[index];
}

bool DataSetFindNext(data::DataSet& dataSet) {
  if (auto* named = dynamic_cast<ZcoNamedDataSet*>(&dataSet)) return named->FindNext();
  if (auto* zdf = dynamic_cast<TzalZDFDataSet*>(&dataSet)) return ZDFFindNext(*zdf);
  return false;
}

OpenedNamedDataSet::OpenedNamedDataSet(std::string_view name, const std::vector<data::Value>& params)
    : ds_(CreateNamedDataSet(name)) {
  // Values go in by position, and more values than the data set has parameters raises DataError
  // before Open.
  for (size_t i = 0; i < params.size(); ++i) {
    data::Param& p = NamedParam(*ds_, int(i));
    if (auto b = std::get_if<bool>(&params[i])) p.SetAsBoolean(*b);
    else p.SetAsString(data::ValueToText(params[i]));
  }
  ds_->Open();
  ds_->First();
}

OpenedNamedDataSet::~OpenedNamedDataSet() {
  // An exception leaving a destructor would end the program.
  try {
    ds_->Close();
  } catch (...) {
    // A data set that cannot close is gone with its owner anyway.
  }
}

}  // namespace zorv
