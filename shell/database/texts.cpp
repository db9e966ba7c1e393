/*
 * Sends literals through the shared code-page converter and keeps no state.
 */
#include "texts.h"

#include "platform/base/codepage.h"

namespace zorv {

std::string W(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

}  // namespace zorv
