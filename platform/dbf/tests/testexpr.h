// Hand-written key and filter functions standing in for an expression engine in engine tests.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf.h"

namespace zorv::dbf::test {

struct FnExpr : CompiledExpr {
  char t;
  int w;
  std::function<Value(const Table&)> f;
  FnExpr(char t, int w, std::function<Value(const Table&)> f) : t(t), w(w), f(std::move(f)) {}
  char type() const override { return t; }
  int width() const override { return w; }
  Value eval(const Table& table) const override { return f(table); }
};

// Expressions known by their exact text; anything else is a bare field name or an error.
class MapCompiler : public ExprCompiler {
public:
  struct Def {
    char type;
    int width;
    std::function<Value(const Table&)> fn;
  };
  std::map<std::string, Def> known;
  std::unique_ptr<CompiledExpr> compile(std::string_view text, const Table& table) override {
    auto it = known.find(std::string(text));
    if (it != known.end()) return std::make_unique<FnExpr>(it->second.type, it->second.width, it->second.fn);
    int i = table.fieldIndex(text);
    if (i < 0) throw std::runtime_error("unknown expression " + std::string(text));
    const FieldInfo& f = table.field(i);
    char t = f.type == 'C' ? 'C' : f.type == 'D' || f.type == 'T' ? 'D' : f.type == 'L' ? 'L' : 'N';
    return std::make_unique<FnExpr>(t, t == 'C' ? f.width : t == 'L' ? 1 : 8, [i](const Table& tb) { return tb.getValue(i); });
  }
};

inline TagDef tag(std::string name, std::string key, std::string cond = "", bool unique = false, bool descending = false) {
  TagDef t;
  t.name = std::move(name);
  t.keyExpr = std::move(key);
  t.forExpr = std::move(cond);
  t.unique = unique;
  t.descending = descending;
  return t;
}

inline Value text(std::string s) {
  Value v;
  v.type = 'C';
  v.text = std::move(s);
  return v;
}
inline Value number(double d) {
  Value v;
  v.type = 'N';
  v.number = d;
  return v;
}
inline Value logical(bool b) {
  Value v;
  v.type = 'L';
  v.logical = b;
  return v;
}

// The record numbers in the table's order, top to bottom.
inline std::vector<uint32_t> walk(Table& t) {
  std::vector<uint32_t> r;
  for (t.goTop(); !t.eof(); t.skip()) r.push_back(t.recNo());
  return r;
}

}  // namespace zorv::dbf::test
