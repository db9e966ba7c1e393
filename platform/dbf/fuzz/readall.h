#pragma once
// Reads everything a table's files offer -- records, memos, every order forwards and backwards,
// seeks -- for the damaged-file test and the fuzz target, which care only that it ends in data or
// an Error, never in a crash or a read outside the data.
#include <string>

#include "dbf.h"

namespace zorv::dbf::test {

inline void readAll(const std::string& path, const OpenOptions& oo = {}) {
  auto t = Table::open(path, oo);
  for (int o = 0; o <= t->orderCount(); ++o) {
    t->setOrder(o);
    int guard = 0;
    for (t->goTop(); !t->eof() && guard < 5000; t->skip(), ++guard) {
      for (int f = 0; f < static_cast<int>(t->fields().size()); ++f) {
        try {
          if (t->field(f).type == 'M') t->getMemo(f);
          else t->getValue(f);
        } catch (const Error&) {
        }
      }
    }
    for (t->goBottom(); !t->bof() && !t->eof() && guard < 10000; t->skip(-1), ++guard) {
    }
    if (o > 0) {
      t->seek("K1", true);
      t->orderPos();
    }
  }
}

}  // namespace zorv::dbf::test
