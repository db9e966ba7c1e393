// The syntax tree of an expression. Parsing resolves names through the caller's resolver, so a
// field becomes a slot and evaluation per record is a direct lookup. The VM may walk this tree to
// build its own code.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value.h"

namespace zorv::xbase {

// What a name stands for, as the resolver answered at compile time. Kinds other than Param are
// the caller's to interpret (index and extra are its own numbers).
struct Binding {
  enum Kind : uint8_t { Unresolved, Field, Memvar, Local, Static, Param, Other };
  Kind kind = Unresolved;
  int32_t index = -1;  // slot; for Param the parameter number (0-based)
  int32_t extra = 0;   // caller's; for Param how many blocks out (0 = innermost)
};

struct FunctionBinding {
  NativeFn native = nullptr;  // library function
  int32_t index = -1;         // caller's own function number (e.g. a module function)
};

enum class NodeKind : uint8_t {
  Const,       // value
  Name,        // alias (may be empty), name, bind
  Self,        // Self / the target of "::"
  Array,       // {kids...}
  Index,       // kids[0][kids[1]]
  Call,        // name(kids...), fn
  Send,        // kids[0]:name(kids[1..]); hasArgs when written with parentheses
  Block,       // {|params| kids...}; text is the source of the block
  Unary,       // op (Neg, Plus) kids[0]
  Binary,      // op kids[0] kids[1]
  And, Or,     // kids[0] kids[1], short-circuit
  Not,         // kids[0]
  IIf,         // kids[0] ? kids[1] : kids[2]
  List,        // (kids..., value of the last)
  Assign,      // kids[0] := kids[1]; op None or the compound operator
  PreInc, PreDec, PostInc, PostDec,  // kids[0]
  AliasExpr,   // alias->(kids[0]); kids[1] when the alias is an expression
  AliasField,  // (kids[0])->name: alias given by an expression
  Macro,       // &name (name; kids[0] a variable node when the name is a local, parameter or static) or &(kids[0])
  Ref,         // @kids[0]
};

enum class Op : uint8_t {
  None, Plus, Minus, Mult, Div, Mod, Power, Neg, Pos,
  Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Dollar,
};

const char* opText(Op op);

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  NodeKind kind = NodeKind::Const;
  Op op = Op::None;
  bool hasArgs = false;
  uint32_t offset = 0;  // in the source text
  uint32_t height = 1;  // levels of nodes below and including this one
  Value value;
  std::string alias;  // Name, AliasExpr
  std::string name;   // Name, Call, Send, Macro
  Binding bind;
  FunctionBinding fn;
  std::vector<std::string> params;  // Block
  std::string text;                 // Block source
  std::vector<NodePtr> kids;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();
  bool isLValue() const;
  // Binary, And or Or: a link of an operator chain whose left operand may be another link.
  bool isChainLink() const;
};

}  // namespace zorv::xbase
