// A stand-in for the server's named data sets: an in-memory data set with parameters, a count of
// opens, the server's find-next after Locate and a filter that reads the conditions the pick list
// builds. Tests install a factory that makes one per class name.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/data/params.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/zcoDataSets.h"

namespace zorv::test {

std::string W(const char* utf8);

struct Column {
  std::string name;
  data::FieldType type = data::FieldType::String;
  int size = 40;
};

class FakeNamedDataSet : public data::MemDataSet, public ZcoNamedDataSet {
public:
  FakeNamedDataSet(std::string className, std::vector<Column> columns, int paramCount);
  data::Params& NamedParams() override { return params_; }
  bool FindNext() override;
  bool Locate(std::string_view keyFields, const std::vector<data::Value>& keyValues,
              data::LocateOptions options = {}) override;

  // The rows for the parameters of this open (all rows when unset).
  std::function<std::vector<std::vector<data::Value>>(const data::Params&)> RowsFor;
  std::string ClassName;
  int Opens = 0;
  std::shared_ptr<int> OpenCounter;  // shared with the factory, outlives the data set

protected:
  void DoAfterOpen() override;

private:
  data::Params params_;
  std::string lastFields_;
  std::vector<data::Value> lastValues_;
  data::LocateOptions lastOptions_;
};

// Installs a factory for the test's life: class name -> a fresh fake; remembers every one made.
class FakeServer {
public:
  FakeServer();
  ~FakeServer();
  using Maker = std::function<std::unique_ptr<FakeNamedDataSet>()>;
  void Define(const std::string& className, Maker maker) { makers_[className] = std::move(maker); }
  // Opens of data sets of a class so far.
  int Opens(const std::string& className) const;
  std::vector<FakeNamedDataSet*> made;

private:
  std::map<std::string, Maker> makers_;
  std::map<std::string, std::shared_ptr<int>> opens_;
};

// Message boxes and modal runs answered in place of the user, recorded for the test's life.
class Answers {
public:
  Answers();
  ~Answers();
  std::vector<ui::MessageBoxParams> boxes;
  // Answers every modal dialog (nothing: the dialog's own result, mrCancel).
  std::function<int(QDialog&)> modal;

private:
  ui::MessageBoxHook oldBox_;
  ui::ModalHook oldModal_;
};

}  // namespace zorv::test
