#include "shell/core/hbapi.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/ScriptCall.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// A script's array may hold itself (AAdd(a, a)), which the VM does not let us see, and arrays
// shared at many places grow without bound once copied out: past either bound the conversion
// fails with a message instead of handing on a cut array.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxElements = size_t(1) << 22;

void Convert(DynVMSession* vm, VMItem* array, ScriptVariant& result, int depth, size_t& budget,
             std::vector<int32_t>& grips) {
  result = ScriptVariant{};
  size_t n = itemSize(array);
  if (n == 0) return;
  if (depth > kMaxDepth)
    throw std::runtime_error(W("Массив сценария вложен глубже ") + std::to_string(kMaxDepth) +
                             W(" уровней (возможно, он содержит сам себя)"));
  if (n > budget)
    throw std::runtime_error(W("В массиве сценария вместе с вложенными больше ") + std::to_string(kMaxElements) +
                             W(" элементов"));
  budget -= n;
  result.isArray = true;
  result.elements.resize(n);
  for (size_t k = 0; k < n; ++k) {
    VMItem* e = itemArrayGet(vm, array, k + 1);
    if (!e) continue;
    ScriptVariant& out = result.elements[k];
    const char* type = itemTypeStr(e);
    switch (type ? type[0] : 'U') {
      case 'A': Convert(vm, e, out, depth + 1, budget, grips); break;
      case 'B':
      case 'O':
        grips.push_back(xbsRegisterObject(e));
        out.value = int64_t(grips.back());
        break;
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
  std::vector<int32_t> grips;
  try {
    InShellSession([&] { Convert(vm, array, result, 1, budget, grips); });
  } catch (...) {
    // the grips taken so far would have no owner: the caller never sees the result
    for (int32_t g : grips) xbsReleaseObject(g);
    result = ScriptVariant{};
    throw;
  }
}

}  // namespace zorv
