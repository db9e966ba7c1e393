#include "shell/core/hbapi.h"

#include <string>

#include "shell/core/ScriptCall.h"

namespace zorv {
namespace {

void Convert(DynVMSession* vm, VMItem* array, ScriptVariant& result) {
  result = ScriptVariant{};
  size_t n = itemSize(array);
  if (n == 0) return;
  result.isArray = true;
  result.elements.resize(n);
  for (size_t k = 0; k < n; ++k) {
    VMItem* e = itemArrayGet(vm, array, k + 1);
    if (!e) continue;
    ScriptVariant& out = result.elements[k];
    const char* type = itemTypeStr(e);
    switch (type ? type[0] : 'U') {
      case 'A': Convert(vm, e, out); break;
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
  InShellSession([&] { Convert(vm, array, result); });
}

}  // namespace zorv
