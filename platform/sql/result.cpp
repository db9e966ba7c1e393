/*
 * Settles name clashes in column order: the earlier column keeps its name, the later gets a
 * suffix.
 */
#include "platform/sql/result.h"

#include <set>

#include "platform/base/text.h"
#include "platform/sql/lexer.h"

namespace zorv::sql {

std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> used;
  for (const auto& n0 : names) {
    std::string n = base::asciiUpper(n0).substr(0, 10);
    if (n.empty()) n = "EXP";
    std::string cand = n;
    for (int k = 1; used.count(cand); ++k) {
      std::string suffix = "_" + std::to_string(k);
      // The stem shrinks to fit: a second ABCDEFGHIJ becomes ABCDEFGH_1, an eleventh ABCDEFG_10.
      cand = n.substr(0, 10 - suffix.size()) + suffix;
    }
    used.insert(cand);
    out.push_back(cand);
  }
  return out;
}

}  // namespace zorv::sql
