#include "shell/core/hbapi.h"

#include <string>

#include "shell/core/ScriptCall.h"

namespace zorv {
namespace {

// A script's array may hold itself (AAdd(a, a)), which the VM does not let us see: the nesting
// and the elements taken in one conversion are bounded, and what lies beyond stays empty.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxElements = size_t(1) << 16;

void Convert(DynVMSession* vm, VMItem* array, ScriptVariant& result, int depth, size_t& budget) {
  result = ScriptVariant{};
  size_t n = itemSize(array);
  if (n == 0) return;
  result.isArray = true;
  result.elements.resize(n);
  for (size_t k = 0; k < n && budget > 0; ++k) {
    --budget;
    VMItem* e = itemArrayGet(vm, array, k + 1);
    if (!e) continue;
    ScriptVariant& out = result.elements[k];
    const char* type = itemTypeStr(e);
    switch (type ? type[0] : 'U') {
      case 'A':
        if (depth < kMaxDepth) Convert(vm, e, out, depth + 1, budget);
        break;
      case 'B':
      case 'O': out.value = int64_t(xbsRegisterObject(e)); break;
      case 'C':
      case 'M':
      case 'Q':
      case 'W': {
        std::string text(itemSize(e), '\0');
        if (!text.empty()) text.resize(itemCopyC(e, text.data(), text.size()));
        out.value = std::move(text);
        break;
      }
      case 'D': out.value = data::Date{int32_t(itemGetDateLong(e))}; break;
      case 'F':
      case 'N':
      case 'Y': out.value = itemGetND(e); break;
      case 'I': out.value = int64_t(itemGetNI(e)); break;
      case 'L': out.value = itemGetL(e) != 0; break;
      default: break;
    }
  }
}

}  // namespace

void ItemArrayToVariant(DynVMSession* vm, VMItem* array, ScriptVariant& result) {
  result = ScriptVariant{};
  size_t budget = kMaxElements;
  InShellSession([&] { Convert(vm, array, result, 1, budget); });
}

}  // namespace zorv
