// The caller's side of an expression: a resolver answers names at compile time, a context reads
// and writes them at run time and carries the settings. The DBF engine, the VM and the SQL
// engine each derive their own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ast.h"
#include "error.h"
#include "functions.h"
#include "settings.h"
#include "value.h"

namespace zorv::xbase {

class Expression;

// Bounds on what the parser accepts: deeper nesting, more nodes or a longer text is refused
// with an "Operation too complex" error instead of exhausting the stack or memory.
struct Limits {
  int maxDepth = 200;
  size_t maxNodes = 100000;
  size_t maxLength = 1 << 20;
};

class Resolver {
 public:
  explicit Resolver(const FunctionRegistry* functions = nullptr);
  virtual ~Resolver();
  // A name, with its alias when written as alias->name ("" otherwise; "M" and "MEMVAR" mean a
  // memory variable, "FIELD" a field). Default: unresolved, looked up by name at run time.
  virtual Binding resolveName(std::string_view alias, std::string_view name);
  // A function name. Default: the registry, else unresolved (looked up at run time).
  virtual FunctionBinding resolveFunction(std::string_view name);

  const FunctionRegistry& functions() const { return *functions_; }
  void setFunctions(const FunctionRegistry* functions);
  Limits limits;

 private:
  const FunctionRegistry* functions_;
};

class Context {
 public:
  explicit Context(const FunctionRegistry* functions = nullptr);
  virtual ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Settings settings;

  // Read or write a name. The node is a Name (alias, name, binding); an AliasField, whose alias
  // the evaluator has already selected through inAlias(); or a Macro "&name", to read the
  // variable that holds the macro text. Defaults raise "Variable does not exist" (1003).
  virtual Value getName(const Node& name);
  virtual void setName(const Node& name, const Value& v);
  // @name: a by-reference cell bound to the variable. Default: an argument error.
  virtual Value refName(const Node& name);
  // A call the resolver left to run time (fn.native unset). Default: the registry by name,
  // else "Undefined function" (1001).
  virtual Value callFunction(const Node& call, Args args);
  // target:msg(args). Default: Object::send, else "No exported method" (1004).
  virtual Value send(const Value& target, std::string_view msg, Args args);
  virtual Value self();
  // alias->(expr): evaluate `body` with the alias's work area selected. Default: error 1002.
  // `alias` is the alias text, or the value of an alias expression when `aliasValue` is set.
  virtual Value inAlias(std::string_view alias, const Value* aliasValue, const std::function<Value()>& body);
  // Code blocks made by the evaluator may carry the caller's environment (e.g. the locals of
  // the function that made them, detached): captureForBlock() gives a new reference the block
  // keeps (nullptr: none); around each call of the block enterBlock()/leaveBlock() hand it back.
  virtual HeapObj* captureForBlock(const Node& block);
  virtual void enterBlock(HeapObj* captured);
  virtual void leaveBlock(HeapObj* captured);
  // Whether a call of the name reaches a library function (TYPE() evaluates those; a call of
  // anything else answers "UI"). Default: the function registry.
  virtual bool isLibraryFunction(std::string_view name) const;
  // Resolver for macros and TYPE(). Default: one that resolves nothing at compile time.
  virtual Resolver& resolver();
  // Every run-time error passes here; the result is the substitute value. Default: throws.
  virtual Value error(ErrorInfo e);
  virtual int32_t today();

  const FunctionRegistry& functions() const { return *functions_; }

  // Macro texts compiled with resolver(), kept by text. Clear after the resolver's answers change.
  Expression compileMacro(std::string_view text);
  void clearMacroCache();

  // Set while TYPE() evaluates its text: a context that hands errors to a script's error
  // handler should throw instead, so probing a type has no side effects.
  int probing = 0;

  // Nesting of block and macro evaluation; deeper, or more stack than stackBudget bytes used
  // since the outermost nested evaluation began, is refused with an error.
  int depth = 0;
  int maxDepth = 400;
  size_t stackBudget = size_t(1) << 20;
  const char* stackAnchor = nullptr;

 private:
  const FunctionRegistry* functions_;
  std::unique_ptr<Resolver> defaultResolver_;
  std::unordered_map<std::string, std::unique_ptr<Expression>> macros_;
};

// Guards one level of nesting on a context.
class DepthGuard {
 public:
  explicit DepthGuard(Context& ctx);
  ~DepthGuard() { --ctx_.depth; }

 private:
  Context& ctx_;
};

}  // namespace zorv::xbase
