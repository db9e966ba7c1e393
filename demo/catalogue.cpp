/*
 * Builds the catalogue as one text, its three tables followed by the byte size and row count of
 * each and a zero byte, then compresses it and adds four zero bytes left uncompressed.
 */
#include "catalogue.h"

#include <cstdio>

#include "server/tests/lzw_encoder.h"

namespace zorv::demo {
namespace {

std::string hex8(std::size_t v) {
  char b[16];
  // Zero-padded to eight digits: 26 gives 0000001A.
  std::snprintf(b, sizeof b, "%08zX", v);
  return b;
}

std::string table(const CatalogueRows& rows) {
  std::string t;
  for (const auto& row : rows) {
    for (const auto& f : row) t += f + "\t";
    t += "\n";
  }
  return t;
}

}  // namespace

std::string catalogueFile(const CatalogueRows& subsystems, const CatalogueRows& branches, const CatalogueRows& functions) {
  std::string t1 = table(subsystems), t2 = table(branches), t3 = table(functions);
  std::string text = t1 + t2 + t3 + hex8(t1.size()) + hex8(subsystems.size()) + hex8(t2.size()) + hex8(branches.size()) +
                     hex8(t3.size()) + hex8(functions.size());
  text += '\0';
  return zorv::testing::LzwEncoder().encode(text) + std::string(4, '\0');
}

}  // namespace zorv::demo
