// A record and memory variables in memory: the caller's side of expressions in the tests.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/context.h"
#include "platform/xbase/expr.h"

namespace zorv::xbase::testing {

// Serves an expression in both phases: as Resolver it binds names at compile time, as Context it
// supplies their values at run time. A field binding is an index into fields, so removing or
// reordering entries would redirect expressions already compiled.
class FakeRecord : public Resolver, public Context {
 public:
  explicit FakeRecord(const FunctionRegistry* fns = nullptr) : Resolver(fns), Context(fns) {}

  std::vector<std::pair<std::string, Value>> fields;
  std::map<std::string, Value> memvars;
  std::string currentAlias = "CUST";
  // Counts reads through a field binding only; the by-name fallback in getName leaves it
  // unchanged.
  int fieldReads = 0;

  void set(const std::string& name, Value v) {
    for (auto& f : fields)
      if (f.first == name) {
        f.second = std::move(v);
        return;
      }
    // Replacing in place or appending keeps existing indexes valid for bound expressions.
    fields.emplace_back(name, std::move(v));
  }

  Binding resolveName(std::string_view alias, std::string_view name) override {
    if (alias.empty() || alias == "FIELD" || alias == currentAlias) {
      for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].first == name) return {Binding::Field, int32_t(i), 0};
    }
    if (alias == "M") return {Binding::Memvar, -1, 0};
    return {};
  }

  Value getName(const Node& n) override {
    if (n.bind.kind == Binding::Field) {
      ++fieldReads;
      return fields[size_t(n.bind.index)].second;
    }
    if (!n.alias.empty() && n.alias != "M" && n.alias != "FIELD" && n.alias != currentAlias)
      return error(makeError(EG_NOALIAS, kErrNoAlias, n.alias));
    // A name left unbound at compile time tries memvars first, so here a memvar hides a field of
    // the same name. The field search still finds fields added after compiling.
    auto it = memvars.find(n.name);
    if (it != memvars.end()) return it->second;
    for (auto& f : fields)
      if (f.first == n.name) return f.second;
    return Context::getName(n);
  }

  void setName(const Node& n, const Value& v) override {
    if (n.bind.kind == Binding::Field) {
      fields[size_t(n.bind.index)].second = v;
      return;
    }
    memvars[n.name] = v;
  }

  Value inAlias(std::string_view alias, const Value* aliasValue, const std::function<Value()>& body) override {
    std::string name(alias);
    // A string alias computed at run time takes precedence over the written one.
    if (aliasValue && aliasValue->deref().isString()) name = std::string(aliasValue->deref().str());
    if (name == currentAlias) return body();
    return Context::inAlias(alias, aliasValue, body);
  }

  Resolver& resolver() override { return *this; }
  // A fixed day keeps date-dependent results repeatable.
  int32_t today() override { return 2460000; }

  Expression compile(std::string_view text) { return Expression::compile(text, *this); }
  Value eval(std::string_view text) { return compile(text).eval(*this); }
};

}  // namespace zorv::xbase::testing
