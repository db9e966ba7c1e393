// The session's tool that runs a function of the server's programs (method 23): a function of a
// folder library of the data-source folder (or, for the library "pro", a procedure of the system
// database) with the caller's values and number, and the caller's progress object within reach of
// the program through ZDFPROGRESS().
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/classes.h"
#include "platform/dataserver/convert.h"
#include "platform/dataserver/errors.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/state.h"
#include "platform/vm/vm.h"

namespace zorv::dataserver {

namespace {

thread_local IDispatchObject* tlsProgress = nullptr;

// ZDFPROGRESS(cName, xValue) -> .F. once the user asked to stop (the progress object's SetValue
// answered false); .T. without a progress object.
xbase::Value fnProgress(vm::Params& p) {
  if (!tlsProgress) return xbase::Value::logical(true);
  std::vector<Variant> args{Variant(std::string(p.c(1))), FromXbase(p.item(2), Variant())};
  const Variant answer = tlsProgress->Invoke("SetValue", args);
  return xbase::Value::logical(answer.isEmptyOrNull() || answer.asInteger() != 0);
}

class ProgressScope {
public:
  explicit ProgressScope(IDispatchObject* progress) : previous_(tlsProgress) {
    static std::once_flag once;
    std::call_once(once, [] { vm::Vm::instance().addVmNative("ZDFPROGRESS", fnProgress); });
    tlsProgress = progress;
  }
  ~ProgressScope() { tlsProgress = previous_; }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

private:
  IDispatchObject* previous_;
};

}  // namespace

void Izdfoledatasession::CallFunction(std::string_view library, std::string_view function, Variant& values,
                                      int32_t& number, IDispatchObject* progress) {
  TheCallLog().Record(Interface::Session, 23);
  // The function gets the values one by one and the number last, each by reference unless its
  // "_PARAMS" function says otherwise; what it leaves in them comes back.
  BoundClass c = BindClass(*state_, library, function);
  std::vector<Variant> items = values.isArray() ? values.items() : std::vector<Variant>{};
  const size_t count = items.size();
  items.push_back(Variant(int64_t(number)));
  Variant args = Variant::array(std::move(items));
  {
    ProgressScope scope(progress);
    RunClass(*state_, c, args, false);
  }
  std::vector<Variant>& back = args.items();
  if (back.size() > count) {
    const Variant& n = back[count];
    if (!n.isEmptyOrNull()) number = int32_t(n.asInteger());
    back.resize(count);
  }
  if (values.isArray()) values = std::move(args);
}

}  // namespace zorv::dataserver
