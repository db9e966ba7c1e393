// Compile once, evaluate many times: the entry point for index keys, filters, code-block texts
// and macros. Also the evaluator and the operators for callers that walk their own trees.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "ast.h"
#include "context.h"
#include "error.h"
#include "value.h"

namespace zorv::xbase {

// A parsed text and its tree; shared by the expression and by the blocks made from it.
struct Tree {
  std::string text;
  NodePtr root;
};

class Expression {
 public:
  Expression() = default;
  // Parses and resolves names through `resolver`. Throws XbError (syntax errors carry the
  // offset, line and column; too deep or too large texts are refused).
  static Expression compile(std::string_view text, Resolver& resolver);

  // Evaluates; a run-time error goes through ctx.error() and, unless it substitutes a value,
  // comes out as XbError.
  Value eval(Context& ctx) const;
  // Evaluates; an error comes back as `error` (when given) and false, never as an exception.
  bool tryEval(Context& ctx, Value& out, ErrorInfo* error = nullptr) const;

  bool valid() const { return tree_ != nullptr; }
  const Node* root() const { return tree_ ? tree_->root.get() : nullptr; }
  const std::string& text() const;
  const std::shared_ptr<const Tree>& tree() const { return tree_; }

 private:
  std::shared_ptr<const Tree> tree_;
};

// Evaluates a node of a tree. `owner` keeps the tree alive for code blocks made from it; when it
// is null the caller keeps the tree alive for as long as such blocks live.
Value evaluate(const Node& node, Context& ctx, const std::shared_ptr<const Tree>& owner = nullptr);

// The longest string an operator or a function may make (256 MB); longer is an error.
inline constexpr size_t kMaxString = size_t(256) << 20;

// Operators with xBase semantics. Errors go through ctx.error().
Value binaryOp(Context& ctx, Op op, const Value& a, const Value& b);
Value unaryOp(Context& ctx, Op op, const Value& a);  // Neg, Pos
Value notOp(Context& ctx, const Value& a);
// ++/-- of a number or date; `dec` true for "--".
Value stepOp(Context& ctx, const Value& a, bool dec);
// "=" on strings: SET EXACT off compares only as far as the right side reaches; on, trailing
// blanks are ignored. "==" compares whole strings. Result <0, 0, >0 by raw bytes.
int compareStrings(std::string_view a, std::string_view b, bool exact);
// Whether a value counts as true in a condition (logical .T.); otherwise an error 1066.
bool conditionTrue(Context& ctx, const Value& v);

}  // namespace zorv::xbase
