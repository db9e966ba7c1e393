// The dataset framework's behaviour suite over TZorvDataset, whose rows live in a TRowTable
// script object of a real VM session: the object saves and cancels its own edits (a binder with
// EditType 1), and a detail follows its master through a scope on the detail's key.
#include <QApplication>
#include <cstdlib>

#include "platform/base/tests/tempdir.h"
#include "platform/data/tests/datasetsuite.h"
#include "platform/ui/dialogs.h"
#include "scriptrows.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv {
namespace {

using testing::ScriptColumn;

ScriptColumn ColumnOf(const data::suite::Column& c) {
  switch (c.type) {
    case data::FieldType::Integer: return {c.name, 'N', 4, 0, {}};
    case data::FieldType::Float: return {c.name, 'N', 12, 2, {}};
    case data::FieldType::Date: return {c.name, 'D', 8, 0, {}};
    case data::FieldType::Boolean: return {c.name, 'L', 1, 0, {}};
    default: return {c.name, 'C', c.size, 0, {}};
  }
}

// A session of its own with the TRowTable module, for the datasets of one test.
class ScriptObjectFactory {
public:
  static constexpr bool kCanModify = true;

  ScriptObjectFactory() {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ui::setMessageBoxHook([](const ui::MessageBoxParams& p) -> std::optional<int> {
      ADD_FAILURE() << "a message: " << p.text;
      return ui::mrOk;
    });
    vmSetScriptPath(ZORV_SHELL_SCRIPTS);
    vm_ = dynvmCreate(0, 2);
    ActiveConfig.RTVM = vm_;
    EXPECT_EQ(RunBdllFunction(vm_, "rowtable Loaded"), 1) << vmLastError(vm_);
  }
  ~ScriptObjectFactory() {
    links_.clear();
    for (auto& s : datasets_) s.ds.reset();
    datasets_.clear();
    for (int32_t obj : objects_) xbsReleaseObject(obj);
    ActiveConfig.RTVM = nullptr;
    dynvmSessionDestroy(vm_);
    ui::setMessageBoxHook(nullptr);
  }

  std::unique_ptr<data::DataSet> Open(const data::suite::Table& table) {
    std::vector<ScriptColumn> columns;
    for (const auto& c : table.columns) columns.push_back(ColumnOf(c));
    int32_t obj = testing::NewRowTable(columns, table.rows);
    objects_.push_back(obj);
    testing::ScriptDataset s = testing::OpenScriptDataset(obj, true);
    std::unique_ptr<data::DataSet> ds(s.ds.release());
    datasets_.push_back(std::move(s));  // keeps the binder
    return ds;
  }

  void LinkDetail(data::DataSet& detail, data::DataSource& master, const std::string& detailField,
                  const std::string& masterField) {
    auto* ds = static_cast<TZorvDataset*>(&detail);
    auto link = std::make_unique<data::MasterDataLink>(&detail);
    data::MasterDataLink* l = link.get();
    link->SetFieldNames(masterField);
    link->OnMasterChange = [ds, l, detailField] {
      data::Value key = l->Fields().empty() ? data::Value{} : l->Fields()[0]->AsVariant();
      DsScopeRange(ds, testing::ArgOf(key), testing::ArgOf(key), &detailField);
    };
    link->SetDataSource(&master);
    link->OnMasterChange();
    links_.push_back(std::move(link));
  }

private:
  base::testing::TempDir dir;
  DynVMSession* vm_ = nullptr;
  std::vector<int32_t> objects_;
  std::vector<testing::ScriptDataset> datasets_;
  std::vector<std::unique_ptr<data::MasterDataLink>> links_;
};

}  // namespace

namespace data::suite {
INSTANTIATE_TYPED_TEST_SUITE_P(ScriptObject, DataSetBehaviour, ::testing::Types<zorv::ScriptObjectFactory>);
}

}  // namespace zorv
