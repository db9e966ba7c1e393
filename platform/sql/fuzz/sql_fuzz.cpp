// SQL texts as scripts, stored procedures and clients send them: the bytes parsed as a whole script
// and as one statement, every tree that reads written out in its canonical form. SqlError (with
// the position) is the fine way to refuse a text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sql/error.h"
#include "platform/sql/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv::sql;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const Statement& s : parseScript(text)) (void)dump(s);
  } catch (const SqlError&) {
  }
  try {
    (void)dump(parseStatement(text));
  } catch (const SqlError&) {
  }
  return 0;
}
