// How the editors reach the named data sets of the data server: a factory makes a data set for a
// class name ("analytics.refer_analit"), the editors fill its parameters by index and use the
// server's find-next. The factory makes a TzalZDFDataSet unless a test installs its own.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/params.h"

namespace zorv {

// What a named data set offers beyond the dataset framework.
class ZcoNamedDataSet {
public:
  virtual ~ZcoNamedDataSet() = default;
  // The parameters by index (the class's definitions).
  virtual data::Params& NamedParams() = 0;
  // The next record matching the last Locate; false on a miss (the position stays).
  virtual bool FindNext() = 0;
};

using ZcoDataSetFactory = std::function<std::unique_ptr<data::DataSet>(const std::string& className)>;
// The factory in use; unset, it makes TzalZDFDataSet objects.
ZcoDataSetFactory& ZcoDataSetFactoryHook();

// A closed data set of the named server class (the name passed through ExtractDSClassName).
std::unique_ptr<data::DataSet> CreateNamedDataSet(std::string_view name);
// Parameter `index` of a named data set; raises data::DataError when it has none.
data::Param& NamedParam(data::DataSet& dataSet, int index);
// The server's find-next for data sets that have one; false for any other.
bool DataSetFindNext(data::DataSet& dataSet);

// A named data set opened with its parameters (booleans as booleans, the rest as text) and on
// its first row; closed when it goes.
class OpenedNamedDataSet {
public:
  OpenedNamedDataSet(std::string_view name, const std::vector<data::Value>& params);
  ~OpenedNamedDataSet();
  OpenedNamedDataSet(const OpenedNamedDataSet&) = delete;
  OpenedNamedDataSet& operator=(const OpenedNamedDataSet&) = delete;
  data::DataSet& operator*() const { return *ds_; }
  data::DataSet* operator->() const { return ds_.get(); }
  data::DataSet* get() const { return ds_.get(); }

private:
  std::unique_ptr<data::DataSet> ds_;
};

}  // namespace zorv
