// ALL_INDEX: the shell's reindexing and recovery of a database. Around it the dictionary
// container of the data folder is closed and reopened, and a session with a console evaluates
// the blocks that keep the public CURR_PROF.
#include <string>

#include "bridge/console/Reindex.h"
#include "bridge/console/TextConsole.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"

using namespace zorv;
using namespace zorv::bridge;
using T = InternalFuncsTable;

namespace {

const char* const kBefore =
    "{|| IF(TYPE('CURR_PROF')!='D',  __MVPUBLIC('CURR_PROF'),), Glob_Vars({'CURR_PROF'}, .F., 'INI/Global_V') }";
const char* const kAfter =
    "{|| IF(TYPE('CURR_PROF')='D'.AND.CURR_PROF=CTOD('31/12/2019'), Glob_Vars({{'CURR_PROF',CURR_PROF }}, .T., "
    "'INI/Global_V'),)}";

// A parameter taken only when it is of its kind; otherwise the default.
const char* TextOrEmpty(DynVMSession* vm, int n) {
  const char* text = xsParC(vm, n);
  return text ? text : "";
}
int32_t Flag(DynVMSession* vm, int n, int32_t otherwise) {
  return xsParam(vm, n, VM_IT_LOGICAL) ? xsParL(vm, n) : otherwise;
}
int32_t NumberOr(DynVMSession* vm, int n, int32_t otherwise) {
  return xsParam(vm, n, kParamNumeric) ? xsParNI(vm, n) : otherwise;
}

// Compiles and runs a block text in the calling session; false when it does not compile.
bool EvalBlockText(DynVMSession* vm, const char* text) {
  VMItem* block = vmMakeCodeBlock(vm, text);
  if (!block || itemType(block) != VM_IT_BLOCK) {
    if (block) xItemRelease(vm, block);
    return false;
  }
  xvmEvalBlock(vm, block);
  xItemRelease(vm, block);
  return true;
}

// The data folder's dictionary container: Z6_DBF_PATH (ending in its separator) and ZORV5.DBC.
std::string DictionaryPath(DynVMSession* vm) {
  VMItem* value = vmMemvarGet(vm, xdynsymFindName(vm, "Z6_DBF_PATH"));
  if (!value || !(itemType(value) & VM_IT_STRING) || itemGetCLen(value) == 0) return {};
  return std::string(itemGetCPtr(value), itemGetCLen(value)) + "ZORV5.DBC";
}

}  // namespace

ZORV_BRIDGE_EXPORT void ALL_INDEX(DynVMSession* vm) {
  const char* text1 = TextOrEmpty(vm, 1);
  int32_t f1 = Flag(vm, 2, 0);
  int32_t k7 = NumberOr(vm, 3, 3);
  const char* text2 = TextOrEmpty(vm, 4);
  int32_t f2 = Flag(vm, 5, 0);
  int32_t f3 = Flag(vm, 7, 0);
  int32_t f4 = Flag(vm, 8, 1);
  int32_t showMessage = Flag(vm, 9, 1);
  const char* dbPath = TextOrEmpty(vm, 10);
  std::string dbKind = base::upper1251(TextOrEmpty(vm, 11));
  int32_t windowLimit = NumberOr(vm, 12, 0);
  int32_t keepDictionary = Flag(vm, 13, 0);
  int32_t state = 1;
  bool console = Console().HasConsole(vm);

  if (console && !EvalBlockText(vm, kBefore)) {
    errRaise(vm, 9999, "9999", base::utf8ToCp1251("Индексация-ошибка выполнения кодеблока.").c_str(), nullptr);
    itemPutNL(Result(vm), state);
    return;
  }
  std::string dictionary = dbKind == "PRO" ? std::string() : DictionaryPath(vm);
  if (!dictionary.empty()) Shell(vm, &T::ZDA_CloseDatabase, dictionary.c_str());
  Shell(vm, &T::DAll_Index, text1, text2, f1, f2, f3, f4, k7, &state, showMessage, dbPath, dbKind.c_str(), windowLimit,
        keepDictionary);
  if (!dictionary.empty()) Shell(vm, &T::ZDA_OpenDatabase, dictionary.c_str(), "");
  ReindexEnded(state);
  itemPutNL(Result(vm), state);
  if (console && !EvalBlockText(vm, kAfter)) {
    errRaise(vm, 9999, "9999", base::utf8ToCp1251("Индексация-ошибка выполнения кодеблока 2.").c_str(), nullptr);
    itemPutNL(Result(vm), state);
  }
}
