// Value and type texts of VM items as the panes show them, and the immediate pane's evaluator.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "bridge/debugger/dbgcore.h"
#include "platform/vm/zorvvm.h"

namespace zorv {

// "Ошибка получения значения переменной." for a null item.
std::string dbgValueText(DynVMSession* vm, VMItem* item, bool extended);
// "<?}" for a null item.
std::string dbgTypeText(DynVMSession* vm, VMItem* item, bool extended);

// The item of a frame's variable (a local by slot, a static by module index); null when it
// cannot be read.
VMItem* dbgVarItem(DynVMSession* vm, int depth, const dbgVar& var);

// An expression rewritten into a block: names of the frame's variables become parameters
// "_dbg_param_%d" (each occurrence one), function calls, aliases, strings, macros and messages
// stay. `isVariable` answers the variable a (upper-case) name stands for, or -1.
struct dbgRewritten {
  std::string block;            // "{|_dbg_param_1,...| text}"
  std::vector<int> parameters;  // the variable of each parameter
};
dbgRewritten dbgRewriteExpression(const std::string& text, const std::function<int(const std::string&)>& isVariable);

// Evaluates a text in a held frame: the value and type texts ("value   (type)"), the error text
// of a failed run, "Ошибка в выражении." for a text that does not compile. False when nothing was
// evaluated.
bool DebugEvalExpression(DynVMSession* vm, dbgVmState& rec, int depth, const std::string& text, std::string& result);
// " Error : <description>", with " Function : <operation>" when the error names one (at most
// 4095 characters): the session's last error as the immediate pane shows it.
std::string dbgEvalErrorText(DynVMSession* vm);

}  // namespace zorv
