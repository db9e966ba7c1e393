/*
 * Holds the default behaviour of both sides of an expression: lookup of names and functions at
 * compile time, then reads, calls and errors at run time. The name, call, send and alias defaults
 * end in error() when they have no answer, and error() throws unless a derived context overrides
 * it. Macro texts are compiled through resolver() and cached, and DepthGuard bounds how deep
 * evaluation may nest.
 */
#include "context.h"

#include "expr.h"
#include "platform/base/dates.h"

namespace zorv::xbase {

Resolver::Resolver(const FunctionRegistry* functions)
    : functions_(functions ? functions : &FunctionRegistry::core()) {}
Resolver::~Resolver() = default;

void Resolver::setFunctions(const FunctionRegistry* functions) {
  functions_ = functions ? functions : &FunctionRegistry::core();
}

Binding Resolver::resolveName(std::string_view, std::string_view) { return {}; }

FunctionBinding Resolver::resolveFunction(std::string_view name) {
  FunctionBinding b;
  b.native = functions_->find(name);
  return b;
}

Context::Context(const FunctionRegistry* functions)
    : functions_(functions ? functions : &FunctionRegistry::core()) {}
Context::~Context() = default;

Value Context::getName(const Node& name) {
  return error(makeError(EG_NOVAR, kErrNoVariable, name.name));
}

void Context::setName(const Node& name, const Value&) {
  error(makeError(EG_NOVAR, kErrNoVariable, name.name));
}

Value Context::refName(const Node& name) { return error(argError(kErrFuncArg, "@" + name.name)); }

Value Context::callFunction(const Node& call, Args args) {
  if (NativeFn fn = functions_->find(call.name)) return fn(*this, args);
  return error(makeError(EG_NOFUNC, kErrNoFunction, call.name));
}

Value Context::send(const Value& target, std::string_view msg, Args args) {
  const Value& t = target.deref();
  if (Object* o = t.objectObj()) return o->send(*this, msg, args);
  return error(makeError(EG_NOMETHOD, kErrNoMethod, msg, {t}));
}

Value Context::self() { return {}; }

// The body is not run, since no alias is known here. A string alias value replaces the alias text
// in the message.
Value Context::inAlias(std::string_view alias, const Value* aliasValue, const std::function<Value()>&) {
  std::string name(alias);
  if (aliasValue && aliasValue->deref().isString()) name = std::string(aliasValue->deref().str());
  return error(makeError(EG_NOALIAS, kErrNoAlias, name));
}

bool Context::isLibraryFunction(std::string_view name) const { return functions_->find(name) != nullptr; }

HeapObj* Context::captureForBlock(const Node&) { return nullptr; }
void Context::enterBlock(HeapObj*) {}
void Context::leaveBlock(HeapObj*) {}

Resolver& Context::resolver() {
  if (!defaultResolver_) defaultResolver_ = std::make_unique<Resolver>(functions_);
  return *defaultResolver_;
}

Value Context::error(ErrorInfo e) { throw XbError(std::move(e)); }

int32_t Context::today() { return base::today(); }

Expression Context::compileMacro(std::string_view text) {
  std::string key(text);
  auto it = macros_.find(key);
  // The caller gets a copy that shares the tree, so a nested macro may empty the cache while this
  // one is still running.
  if (it != macros_.end()) return *it->second;
  if (macros_.size() >= 256) macros_.clear();
  // Compiled before it is stored, so a text that fails to parse throws and leaves no entry.
  auto e = std::make_unique<Expression>(Expression::compile(text, resolver()));
  return *macros_.emplace(std::move(key), std::move(e)).first->second;
}

void Context::clearMacroCache() { macros_.clear(); }

DepthGuard::DepthGuard(Context& ctx) : ctx_(ctx) {
  char here;
  // The outermost guard sets the anchor; inner ones measure their distance from it, on a stack
  // that grows towards lower addresses.
  if (ctx_.depth == 0) ctx_.stackAnchor = &here;
  size_t used = ctx_.stackAnchor > &here ? size_t(ctx_.stackAnchor - &here) : 0;
  // Throwing before the increment keeps depth balanced, because the destructor does not run for a
  // guard whose constructor threw. With maxDepth 400 the 401st level is refused.
  if (ctx_.depth + 1 > ctx_.maxDepth || used > ctx_.stackBudget)
    throw XbError(makeError(EG_COMPLEXITY, kErrComplexity, "evaluation nested too deeply"));
  ++ctx_.depth;
}

}  // namespace zorv::xbase
