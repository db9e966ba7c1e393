// The read-only data set over a script object: the rows of an instance of the script class
// ZDA<NAME>, reached through the "frZDA" calls of the script function library (libzorvvmf.so,
// bound by name on first use) in the VM session of VMHandle. Bookmarks are the script's record
// numbers.
#pragma once
#include <string>

#include "shell/reportstore/data/zaldataset.h"

struct VMItem;

namespace zorv {

// Binds the script function library's calls once per process; raises "Ошибка при загрузке <library>"
// or "Ошибка при определении наличия <function>".
void LoadZDALibrary();

// The script class asked for: "ZDA" + the name in upper case, or the text after the first point.
std::string ZDAClassName(std::string_view dsClassName);

class TzalZDADataSet : public TzalDataSet {
public:
  TzalZDADataSet();
  ~TzalZDADataSet() override;
  std::string ClassName() const override { return "TzalZDADataSet"; }
  bool HasOutputParams() const { return hasOutputParams_; }
  // Calls a method of the script object without arguments (a method name in upper case); raises
  // the script's error when it fails. The object is made first when there is none yet.
  void CallObjectMethod(const std::string& method);

  std::unique_ptr<data::BlobStream> CreateBlobStream(data::Field& field, data::BlobMode mode) override;

protected:
  void CreateDSObject() override;
  void FreeDSObject() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  data::GetResult GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(data::RecordBuffer& buffer) override;
  void InternalGotoBookmark(const data::Bookmark& bookmark) override;
  void InternalRefresh() override;

private:
  VMItem* ParamsToArray();
  void ParamValuesToParams(VMItem* args);
  void OpenRefresh();
  void Move(int step, int32_t recNo = 0);
  [[noreturn]] void ScriptFailed(const char* call);

  int32_t object_ = 0;
  bool hasOutputParams_ = false;
  bool cursorOpen_ = false;
  bool justPositioned_ = false;
  bool empty_ = true;
};

}  // namespace zorv
