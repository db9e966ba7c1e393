// Expression trees of the xbase parser turned into nodes: locals, statics, memory variables,
// fields and upvalues resolved to their slots.
#include <algorithm>

#include "platform/vm/compiler.h"

namespace zorv::vm::compiler {

// Index of the captured variable (fromLevel, slot) as seen from block level `level`.
int Compiler::upvalFor(int level, int fromLevel, int slot) {
  // Levels count from 1 for the outermost open block, and 0 is the function itself, so `level`
  // must be at least 1 and greater than `fromLevel`. The reference stays valid through the
  // recursion below because only the Block case of cx() grows scopes_.
  BScope& sc = scopes_[size_t(level - 1)];
  auto key = std::make_pair(fromLevel, slot);
  // A block that uses the same outer variable several times keeps one entry for it, so all the
  // uses share one index.
  if (auto it = sc.upIndex.find(key); it != sc.upIndex.end()) return it->second;
  Upval u;
  if (fromLevel == level - 1) {
    if (fromLevel == 0) {
      // The flags grow on demand, since cells_ may still be shorter than the slot being captured.
      // The same holds for the block flags below.
      if (size_t(slot) >= cells_.size()) cells_.resize(size_t(slot) + 1);
      cells_[size_t(slot)] = true;
    } else {
      auto& c = scopes_[size_t(fromLevel - 1)].cells;
      if (size_t(slot) >= c.size()) c.resize(size_t(slot) + 1);
      c[size_t(slot)] = true;
    }
    // True means the index is a slot of the directly enclosing level; false, below, means it is an
    // index into the enclosing block's own upvals.
    u = {true, slot};
  } else {
    // Every block in between has to carry the variable too. For function slot 2 used at level 3,
    // with nothing captured before, level 1 gets {true, 2}, then levels 2 and 3 each get {false,
    // 0}; only level 1 marks the slot as a cell.
    u = {false, upvalFor(level - 1, fromLevel, slot)};
  }
  int idx = int(sc.proto->upvals.size());
  sc.proto->upvals.push_back(u);
  sc.upIndex[key] = idx;
  return idx;
}

// A variable of the innermost open scope is addressed by its slot, one from further out by its
// upvalue index. With asPlace the result is a target with no evaluation function, whose kind is in
// `b`.
ExPtr Compiler::localAccess(int level, int slot, bool asPlace) {
  int cur = int(scopes_.size());
  if (level == cur) {
    if (asPlace) return varPlace(ops::PLocal, slot);
    auto e = mk(ops::local);
    e->a = slot;
    return e;
  }
  int up = upvalFor(cur, level, slot);
  if (asPlace) return varPlace(ops::PUpval, up);
  auto e = mk(ops::upval);
  e->a = up;
  return e;
}

// Builds the target of an assignment, increment or reference. The order of the name tests matches
// the Name case of cx(); the two must stay in step, or a name would be read from one variable and
// written to another.
ExPtr Compiler::place(const Node& n) {
  switch (n.kind) {
    case NodeKind::Name: {
      if (n.bind.kind == Binding::Local) return localAccess(0, n.bind.index, true);
      // `extra` counts blocks outward from the innermost one: with two blocks open, 0 gives level
      // 2 and 1 gives level 1.
      if (n.bind.kind == Binding::Param) return localAccess(int(scopes_.size()) - n.bind.extra, n.bind.index, true);
      if (n.bind.kind == Binding::Static) return varPlace(ops::PStatic, n.bind.index);
      // An alias other than M makes the name a field even when the resolver did not bind it as
      // one. M falls through to the variables below, and FIELD is stored as an empty alias.
      if (n.bind.kind == Binding::Field || (!n.alias.empty() && n.alias != "M")) {
        auto p = varPlace(ops::PField, 0);
        p->alias = n.alias == "FIELD" ? "" : n.alias;
        p->name = n.name;
        return p;
      }
      auto p = varPlace(n.bind.kind == Binding::Memvar ? ops::PMemvar : ops::PVar, Vm::instance().symbol(n.name));
      p->name = n.name;
      return p;
    }
    case NodeKind::Index: {
      auto p = varPlace(ops::PIndex, 0);
      p->kids.push_back(cx(*n.kids[0]));
      p->kids.push_back(cx(*n.kids[1]));
      return p;
    }
    case NodeKind::Send: {
      auto p = varPlace(ops::PSend, 0);
      p->name = n.name;
      p->kids.push_back(cx(*n.kids[0]));
      return p;
    }
    case NodeKind::Macro: {
      auto p = varPlace(ops::PMacro, 0);
      p->name = n.name;
      if (!n.kids.empty()) p->kids.push_back(cx(*n.kids[0]));
      return p;
    }
    case NodeKind::AliasField: {
      auto p = varPlace(ops::PAliasField, 0);
      p->name = n.name;
      p->kids.push_back(cx(*n.kids[0]));
      return p;
    }
    default: {
      // The token carries only the position, which is what the error needs. fail() does not
      // return, so no path leaves this switch without a place.
      Token t;
      int line = 0, col = 0;
      lex_->position(n.offset, line, col);
      t.line = line, t.column = col, t.offset = n.offset;
      fail(t, "cannot assign to this expression");
    }
  }
}

ExPtr Compiler::cx(const Node& n) {
  int line = 0, col = 0;
  switch (n.kind) {
    case NodeKind::Const: return konst(n.value);
    case NodeKind::Name: {
      if (n.bind.kind == Binding::Local) return localAccess(0, n.bind.index, false);
      if (n.bind.kind == Binding::Param) return localAccess(int(scopes_.size()) - n.bind.extra, n.bind.index, false);
      if (n.bind.kind == Binding::Static) {
        auto e = mk(ops::staticVar);
        e->a = n.bind.index;
        return e;
      }
      // Only an unbound SELF without an alias means the object; a local, parameter or static of
      // that name has been taken by the tests above.
      if (n.alias.empty() && n.name == "SELF" && n.bind.kind == Binding::Unresolved) return mk(ops::self);
      if (n.bind.kind == Binding::Field || (!n.alias.empty() && n.alias != "M")) {
        auto e = mk(ops::field);
        e->alias = n.alias == "FIELD" ? "" : n.alias;
        e->name = n.name;
        return e;
      }
      auto e = mk(n.bind.kind == Binding::Memvar ? ops::memvar : ops::var);
      e->a = Vm::instance().symbol(n.name);
      e->name = n.name;
      return e;
    }
    case NodeKind::Self: return mk(ops::self);
    case NodeKind::Array: {
      auto e = mk(ops::array);
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::Index: {
      auto e = mk(ops::index);
      e->kids.push_back(cx(*n.kids[0]));
      e->kids.push_back(cx(*n.kids[1]));
      return e;
    }
    case NodeKind::Call: {
      if (n.name == "BREAK") {
        auto e = mk(ops::breakCall);
        for (auto& k : n.kids) e->kids.push_back(cx(*k));
        return e;
      }
      // With arguments it is compiled as an ordinary call by name.
      if (n.name == "PCOUNT" && n.kids.empty()) return mk(ops::pcount);
      auto e = mk(ops::call);
      e->name = n.name;
      lex_->position(n.offset, line, col);
      e->line = line;
      for (auto& k : n.kids) {
        // an argument written as @name is passed by reference
        e->kids.push_back(cx(*k));
      }
      return e;
    }
    case NodeKind::Send: {
      // Outside a method, or when arguments follow, SUPER is sent like any other message.
      if ((n.name == "SUPER" || n.name == "__SUPER") && n.kids.size() == 1 && fn_ && !fn_->className.empty()) {
        // the parent of the class whose method says it, not of the object's class
        auto e = mk(ops::superOf);
        e->kids.push_back(cx(*n.kids[0]));
        return e;
      }
      auto e = mk(ops::send);
      e->name = n.name;
      e->a = n.hasArgs;
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::Block: {
      auto proto = std::make_unique<BlockProto>();
      proto->nparams = int(n.params.size());
      proto->text = n.text;
      proto->fn = fn_;
      lex_->position(n.offset, line, col);
      proto->line = line;
      // The raw pointer stays good after the move into the list below, because only the ownership
      // moves, not the prototype.
      BlockProto* p = proto.get();
      p->unit = unit_;
      (unit_ ? unit_->protos : target_->protos).push_back(std::move(proto));
      // The scope has to be open before the body is compiled: parameter levels and captures are
      // worked out from the size of scopes_. The parameters take the first slots, none of them a
      // cell yet.
      scopes_.push_back(BScope{p, std::vector<bool>(n.params.size(), false), {}});
      for (auto& k : n.kids) p->body.push_back(cx(*k));
      // Taken only now, since blocks nested in the body push onto scopes_ and may move its
      // elements. The cell flags are also complete only at this point, because an inner block sets
      // them while it is compiled.
      auto& sc = scopes_.back();
      for (size_t i = 0; i < sc.cells.size(); ++i)
        if (sc.cells[i]) p->cellSlots.push_back(int(i));
      scopes_.pop_back();
      auto e = mk(ops::block);
      e->proto = p;
      return e;
    }
    case NodeKind::Unary: {
      auto e = mk(n.op == Op::Neg ? ops::neg : ops::pos);
      e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::Binary:
    case NodeKind::And:
    case NodeKind::Or: return chain(n);
    case NodeKind::Not: {
      auto e = mk(ops::notOp);
      e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::IIf: {
      auto e = mk(ops::iif);
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::List: {
      auto e = mk(ops::list);
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::Assign: {
      auto e = mk(ops::assign);
      e->op = n.op;
      // v := v + x is v += x, which appends to a string in place
      const Node& lhs = *n.kids[0];
      const Node& rhs = *n.kids[1];
      // Both names must be the same local or static. In v := v + a + b the left operand of the
      // last plus is itself an operator, so that form takes the general path below.
      if (n.op == Op::None && rhs.kind == NodeKind::Binary && rhs.op == Op::Plus && lhs.kind == NodeKind::Name &&
          rhs.kids[0]->kind == NodeKind::Name && lhs.alias.empty() && rhs.kids[0]->alias.empty() &&
          (lhs.bind.kind == Binding::Local || lhs.bind.kind == Binding::Static) &&
          rhs.kids[0]->bind.kind == lhs.bind.kind && rhs.kids[0]->bind.index == lhs.bind.index) {
        e->op = Op::Plus;
        // The variable is compiled once, as the target, and only the right operand of the plus
        // remains as the value.
        e->kids.push_back(place(lhs));
        e->kids.push_back(cx(*rhs.kids[1]));
        return e;
      }
      e->kids.push_back(place(*n.kids[0]));
      e->kids.push_back(cx(*n.kids[1]));
      return e;
    }
    case NodeKind::PreInc:
    case NodeKind::PreDec:
    case NodeKind::PostInc:
    case NodeKind::PostDec: {
      auto e = mk(ops::incdec);
      // `a` is set for the prefix forms and `b` for the decrements: ++x gives 1 and 0, x-- gives 0
      // and 1.
      e->a = n.kind == NodeKind::PreInc || n.kind == NodeKind::PreDec;
      e->b = n.kind == NodeKind::PreDec || n.kind == NodeKind::PostDec;
      e->kids.push_back(place(*n.kids[0]));
      return e;
    }
    case NodeKind::AliasExpr: {
      auto e = mk(ops::aliasExpr);
      e->alias = n.alias;
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::AliasField: {
      auto e = mk(ops::aliasField);
      e->name = n.name;
      e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::Macro: {
      auto e = mk(ops::macro);
      e->name = n.name;
      if (!n.kids.empty()) e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::Ref: {
      auto e = mk(ops::ref);
      // Compiled as a place, so the node refers to the variable rather than its value, and an
      // expression that cannot be assigned to is refused here.
      e->kids.push_back(place(*n.kids[0]));
      return e;
    }
  }
  return konst(Value());
}

// One operator over its compiled operands.
ExPtr Compiler::operatorEx(const Node& n, ExPtr left, ExPtr right) {
  // Operators without a function of their own stay with the general one.
  EvalFn f = ops::binary;
  if (n.kind == NodeKind::And) f = ops::andOp;
  else if (n.kind == NodeKind::Or) f = ops::orOp;
  else
    switch (n.op) {
      case Op::Plus: f = ops::add; break;
      case Op::Minus: f = ops::sub; break;
      case Op::Mult: f = ops::mul; break;
      case Op::Lt: f = ops::less; break;
      case Op::Le: f = ops::lessEq; break;
      case Op::Gt: f = ops::greater; break;
      case Op::Ge: f = ops::greaterEq; break;
      case Op::Eq:
      case Op::ExactEq:
      // The three comparisons share one function, so the `op` stored in the node below is what
      // tells them apart.
      case Op::Ne: f = ops::equal; break;
      default: break;
    }
  auto e = mk(f);
  e->op = n.op;
  e->kids.push_back(std::move(left));
  e->kids.push_back(std::move(right));
  return e;
}

// A chain of operators (1+2+...+n, left operands that are operators themselves) is compiled in a
// loop down its left operands. A short one becomes nested nodes; a long one a single node that
// runs its operators in turn, so neither compiling nor running it recurses per operator.
ExPtr Compiler::chain(const Node& top) {
  constexpr size_t kNestedLinks = 4;
  std::vector<const Node*> links;
  const Node* n = &top;
  // Collects the operators from the last to the first: 1+2+3 gives the outer plus, then 1+2, and
  // stops at 1. Each node that cx() passes here must itself be a chain link, otherwise cx(*n)
  // would come back with the same node without end.
  for (; n->isChainLink(); n = n->kids[0].get()) links.push_back(n);
  ExPtr acc = cx(*n);
  if (links.size() <= kNestedLinks) {
    // Walking the links backwards starts at the innermost operator, so 1+2 is built first and
    // becomes the left operand of the next plus.
    for (size_t i = links.size(); i-- > 0;) acc = operatorEx(*links[i], std::move(acc), cx(*links[i]->kids[1]));
    return acc;
  }
  // Five operators or more end up here. Kid 0 is the first operand and each further kid is one
  // step, so a+b+c+d+e+f gives six kids.
  auto e = mk(ops::chain);
  e->kids.reserve(links.size() + 1);
  e->kids.push_back(std::move(acc));
  for (size_t i = links.size(); i-- > 0;) {
    const Node& l = *links[i];
    // A step has no evaluation function: it only holds the operator, the kind of link in `a` and
    // the right operand as its single kid.
    auto step = mk(nullptr);
    step->op = l.op;
    step->a = l.kind == NodeKind::And ? ops::LinkAnd : l.kind == NodeKind::Or ? ops::LinkOr : ops::LinkOperator;
    step->kids.push_back(cx(*l.kids[1]));
    e->kids.push_back(std::move(step));
  }
  return e;
}

// Wraps one expression in a function body that returns its value. The code refers to `m` by plain
// pointer and does not keep it alive.
std::shared_ptr<DynamicCode> Compiler::compileExpr(Module& m) {
  auto unit = std::make_shared<DynamicCode>();
  target_ = &m;
  // Must be set before the expression is compiled, so that its blocks are stored in this unit and
  // not added to the module's list.
  unit_ = unit.get();
  FuncCode* f = &unit->fn;
  f->name = "__EVAL";
  f->mod = &m;
  f->procName = m.fileName + ":(macro)";
  fn_ = f;
  auto e = expression();
  // Only the end of the text or a line end may follow; unlike in endStatement(), a semicolon is
  // refused.
  if (peek().kind != Tok::End && peek().kind != Tok::Newline)
    fail(peek(), std::string("unexpected ") + xbase::tokName(peek().kind));
  auto r = stmt(ops::ret, 0);
  r->ex.push_back(std::move(e));
  f->body.push_back(std::move(r));
  // The flags are read after the whole expression, since any block in it may have captured a slot
  // of this function.
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i]) f->cellSlots.push_back(int(i));
  fn_ = nullptr;
  return unit;
}

}  // namespace zorv::vm::compiler
