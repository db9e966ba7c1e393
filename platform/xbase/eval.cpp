/*
 * Evaluates expression trees against a Context, and holds the operator functions that do the
 * arithmetic and comparisons. Expression::eval hands the root to an Evaluator, which walks the
 * nodes recursively, except that a chain of operators runs in a loop. Type errors go to the
 * context, whose error() may return a substitute that then serves as the result. Code blocks
 * become ExprBlock objects that keep the tree and their outer parameter frames alive, and each
 * call of a block runs a fresh Evaluator on a new frame.
 */
#include <cmath>
#include <cstring>
#include <new>

#include "expr.h"
#include "parser.h"

namespace zorv::xbase {

namespace {

// Longest string a concatenation may build, in bytes; a result of exactly this size is still
// accepted.
constexpr size_t kMaxString = size_t(256) << 20;

int subCodeOf(Op op) {
  switch (op) {
    case Op::Plus: return kErrPlus;
    case Op::Minus: return kErrMinus;
    case Op::Mult: return kErrMult;
    case Op::Div: return kErrDiv;
    case Op::Mod: return kErrMod;
    case Op::Power: return kErrPower;
    case Op::Neg: return kErrNegate;
    case Op::Pos: return kErrPlus;
    case Op::Eq: return kErrEqual;
    case Op::ExactEq: return kErrExactEqual;
    case Op::Ne: return kErrNotEqual;
    case Op::Lt: return kErrLess;
    case Op::Le: return kErrLessEq;
    case Op::Gt: return kErrGreater;
    case Op::Ge: return kErrGreaterEq;
    case Op::Dollar: return 1109;
    case Op::None: break;
  }
  return kErrFuncArg;
}

Value typeError(Context& ctx, Op op, const Value& a, const Value& b) {
  return ctx.error(argError(subCodeOf(op), opText(op), {a, b}));
}

// Infinity and NaN must not become values: pow(-1, 0.5) gives NaN and is reported as a numeric
// overflow, like a product too large for a double.
Value numericResult(Context& ctx, Op op, double r, int dec, const Value& a, const Value& b) {
  if (!std::isfinite(r)) return ctx.error(makeError(EG_NUMOVERFLOW, subCodeOf(op), opText(op), {a, b}));
  return Value::number(r, dec);
}

// Joins x and y, the texts of a and b, which are passed along only for the error record. The size
// is checked before the allocation. Both operators give a result as long as the two inputs
// together: "ab  " - "cd" keeps 2 bytes, appends "cd" and ends with the 2 blanks, giving "abcd  ".
Value concat(Context& ctx, Op op, std::string_view x, std::string_view y, const Value& a, const Value& b) {
  if (x.size() + y.size() > kMaxString)
    return ctx.error(makeError(EG_STROVERFLOW, kErrStrOverflow, opText(op), {a, b}));
  StringObj* s = StringObj::make(x.size() + y.size());
  if (op == Op::Minus) {
    // Trailing blanks of the left side move to the end of the result.
    size_t keep = x.size();
    while (keep > 0 && x[keep - 1] == ' ') --keep;
    std::memcpy(s->data(), x.data(), keep);
    std::memcpy(s->data() + keep, y.data(), y.size());
    std::memset(s->data() + keep + y.size(), ' ', x.size() - keep);
  } else {
    std::memcpy(s->data(), x.data(), x.size());
    std::memcpy(s->data() + x.size(), y.data(), y.size());
  }
  return Value::adopt(s);
}

// Expects operands already dereferenced. Two integers are tried in 64-bit arithmetic first; a case
// that cannot stay an integer leaves the inner switch and is done again in doubles below.
Value arith(Context& ctx, Op op, const Value& a, const Value& b) {
  if (a.isNumeric() && b.isNumeric()) {
    if (a.isInteger() && b.isInteger()) {
      int64_t x = a.asInteger(), y = b.asInteger(), r;
      switch (op) {
        case Op::Plus:
          // The builtin returns true on overflow, so the largest integer plus 1 falls through to
          // the double sum instead of wrapping.
          if (!__builtin_add_overflow(x, y, &r)) return Value::integer(r);
          break;
        case Op::Minus:
          if (!__builtin_sub_overflow(x, y, &r)) return Value::integer(r);
          break;
        case Op::Mult:
          if (!__builtin_mul_overflow(x, y, &r)) return Value::integer(r);
          break;
        case Op::Div:  // a division that comes out whole stays an integer: STR(4/2) has no decimals
          // Zero goes on to raise its error below, and -1 is left out because the lowest integer
          // divided by -1 does not fit in 64 bits. 7/2 leaves a remainder, so it is divided as
          // doubles.
          if (y != 0 && y != -1 && x % y == 0) return Value::integer(x / y);
          break;
        case Op::Mod:
          if (y == 0) return ctx.error(makeError(EG_ZERODIV, kErrZeroMod, "%", {a, b}));
          // The remainder is 0 for any x, and computing it with % would overflow for the lowest
          // integer.
          if (y == -1) return Value::integer(0);
          return Value::integer(x % y);
        default: break;
      }
    }
    double x = a.asDouble(), y = b.asDouble();
    int da = a.decimals(), db = b.decimals();
    switch (op) {
      // A sum keeps the longer fraction and a product adds the two lengths: 1.5 + 2.25 shows 2
      // decimals, 1.5 * 2.25 shows 3 (3.375).
      case Op::Plus: return numericResult(ctx, op, x + y, std::max(da, db), a, b);
      case Op::Minus: return numericResult(ctx, op, x - y, std::max(da, db), a, b);
      case Op::Mult: return numericResult(ctx, op, x * y, da + db, a, b);
      case Op::Div:
        if (y == 0) return ctx.error(makeError(EG_ZERODIV, kErrZeroDiv, "/", {a, b}));
        return numericResult(ctx, op, x / y, ctx.settings.decimals, a, b);
      case Op::Mod:  // as division: SET DECIMALS places (4 % 2.0 is 0.00)
        if (y == 0) return ctx.error(makeError(EG_ZERODIV, kErrZeroMod, "%", {a, b}));
        return numericResult(ctx, op, std::fmod(x, y), ctx.settings.decimals, a, b);
      case Op::Power: return numericResult(ctx, op, std::pow(x, y), ctx.settings.decimals, a, b);
      default: break;
    }
    return typeError(ctx, op, a, b);
  }
  if (a.isString() && b.isString() && (op == Op::Plus || op == Op::Minus))
    return concat(ctx, op, a.str(), b.str(), a, b);
  // Dates count in days. A number may stand on either side of a plus, but a number minus a date,
  // or a date plus a date, ends in the type error.
  if (a.isDate() && b.isNumeric() && (op == Op::Plus || op == Op::Minus)) {
    int64_t days = b.asInteger();
    return Value::date(int32_t(op == Op::Plus ? a.julian() + days : a.julian() - days));
  }
  if (a.isNumeric() && b.isDate() && op == Op::Plus) return Value::date(int32_t(b.julian() + a.asInteger()));
  if (a.isDate() && b.isDate() && op == Op::Minus) return Value::integer(int64_t(a.julian()) - b.julian());
  return typeError(ctx, op, a, b);
}

template <typename T>
int cmp3(T x, T y) {
  return x < y ? -1 : x > y ? 1 : 0;
}

// Reduces each pair of like types to a three-way result c, which the last switch turns into the
// operator's answer. Pairs that cannot be ordered return early: NIL supports only the equality
// operators, and arrays, blocks and objects only ==, by identity.
Value compare(Context& ctx, Op op, const Value& a, const Value& b) {
  int c;
  if (a.isString() && b.isString()) {
    // == ignores SET EXACT and the blank padding: "ab" == "ab " is .F.
    if (op == Op::ExactEq) return Value::logical(a.str() == b.str());
    c = compareStrings(a.str(), b.str(), ctx.settings.exact);
  } else if (a.isNumeric() && b.isNumeric()) {
    // Two integers are compared as such, because doubles cannot tell apart neighbours above 2^53.
    c = a.isInteger() && b.isInteger() ? cmp3(a.asInteger(), b.asInteger()) : cmp3(a.asDouble(), b.asDouble());
  } else if (a.isDate() && b.isDate()) {
    c = cmp3(a.julian(), b.julian());
  } else if (a.isLogical() && b.isLogical()) {
    c = cmp3(int(a.logical()), int(b.logical()));
  } else if ((a.isNil() || b.isNil()) && (op == Op::Eq || op == Op::ExactEq || op == Op::Ne)) {
    // NIL equals only NIL, so comparing it with a value of another type is an answer and not an
    // error.
    bool eq = a.isNil() && b.isNil();
    return Value::logical(op == Op::Ne ? !eq : eq);
  } else if (op == Op::ExactEq && a.type() == b.type() &&
             (a.isArray() || a.isBlock() || a.isObject())) {
    return Value::logical(a.sameObject(b));
  } else {
    return typeError(ctx, op, a, b);
  }
  switch (op) {
    case Op::Eq:
    case Op::ExactEq: return Value::logical(c == 0);
    case Op::Ne: return Value::logical(c != 0);
    case Op::Lt: return Value::logical(c < 0);
    case Op::Le: return Value::logical(c <= 0);
    case Op::Gt: return Value::logical(c > 0);
    case Op::Ge: return Value::logical(c >= 0);
    default: return typeError(ctx, op, a, b);
  }
}

}  // namespace

// Returns -1, 0 or 1 and is not symmetric unless exact is set. With exact, the longer side loses
// trailing blanks down to the length of the shorter, so "ab  " equals "ab". Without it the right
// side is a prefix to match: "abc" against "ab" gives 0, while "ab" against "abc" gives -1. An
// empty right side therefore matches any string.
int compareStrings(std::string_view a, std::string_view b, bool exact) {
  size_t la = a.size(), lb = b.size();
  if (exact) {
    while (la > lb && a[la - 1] == ' ') --la;
    while (lb > la && b[lb - 1] == ' ') --lb;
  }
  // Bytes are compared as unsigned values. When n is 0 the call is skipped and the lengths decide.
  size_t n = std::min(la, lb);
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (exact || lb > n) return cmp3(la, lb);
  return 0;  // the right side ended: equal as far as it reaches
}

// Both operands are dereferenced here, so arith and compare can test types directly and
// by-reference cells behave like plain values.
Value binaryOp(Context& ctx, Op op, const Value& a0, const Value& b0) {
  const Value& a = a0.deref();
  const Value& b = b0.deref();
  switch (op) {
    case Op::Plus:
    case Op::Minus:
    case Op::Mult:
    case Op::Div:
    case Op::Mod:
    case Op::Power: return arith(ctx, op, a, b);
    // An empty left side is never found, although find() would report it at position 0.
    case Op::Dollar:
      if (a.isString() && b.isString())
        return Value::logical(!a.str().empty() && b.str().find(a.str()) != std::string_view::npos);
      return typeError(ctx, op, a, b);
    default: return compare(ctx, op, a, b);
  }
}

Value unaryOp(Context& ctx, Op op, const Value& a0) {
  const Value& a = a0.deref();
  // A negated value has no width of its own: STR(-VAL("10")) is ten wide, not three.
  if (a.isInteger()) {
    if (op == Op::Pos) return a;
    // The lowest integer has no positive counterpart in 64 bits, so it is negated as a double.
    if (a.asInteger() != INT64_MIN) return Value::integer(-a.asInteger());
    return Value::number(-a.asDouble(), 0);
  }
  if (a.isDouble()) return op == Op::Pos ? a : Value::number(-a.asDouble(), a.decimals());
  return ctx.error(argError(op == Op::Neg ? kErrNegate : kErrPlus, opText(op), {a}));
}

Value notOp(Context& ctx, const Value& a0) {
  const Value& a = a0.deref();
  if (a.isLogical()) return Value::logical(!a.logical());
  return ctx.error(argError(kErrNot, ".NOT.", {a}));
}

// One step of ++ or --. Integers go through arith for its overflow handling, doubles keep their
// decimals and width, and dates move by one day.
Value stepOp(Context& ctx, const Value& a0, bool dec) {
  const Value& a = a0.deref();
  int d = dec ? -1 : 1;
  if (a.isInteger()) return arith(ctx, Op::Plus, a, Value::integer(d));
  if (a.isDouble()) return Value::number(a.asDouble() + d, a.decimals(), a.width());
  if (a.isDate()) return Value::date(a.julian() + d);
  return ctx.error(argError(dec ? kErrDec : kErrInc, dec ? "--" : "++", {a}));
}

// A value that is not logical is an error; if the context returns a substitute, that decides, and
// anything but .T. counts as false.
bool conditionTrue(Context& ctx, const Value& v0) {
  const Value& v = v0.deref();
  if (v.isLogical()) return v.logical();
  Value s = ctx.error(argError(kErrCondition, "conditional", {v}));
  return s.deref().isLogical() && s.deref().logical();
}

// ---- evaluator --------------------------------------------------------------------------------

namespace {

// Parameters of one running block; nested blocks keep their outer frames alive (detached).
struct Frame final : HeapObj {
  // An owned reference: whoever sets it must retain the parent first, as the destructor releases
  // it.
  Frame* parent = nullptr;
  std::vector<Value> vars;
  ~Frame() override {
    if (parent) parent->release();
  }
};

// Walks one tree for one activation: a whole expression, or one call of a block. It owns nothing,
// so the context, the tree's owner and the frame must outlive it.
class Evaluator {
 public:
  Evaluator(Context& ctx, const std::shared_ptr<const Tree>& owner, Frame* frame)
      : ctx_(ctx), owner_(owner), frame_(frame) {}
  Value eval(const Node& n);

 private:
  Value& paramSlot(const Node& n);
  Value chain(const Node& top);
  Value link(const Node& n, Value left);
  Value read(const Node& lv);
  Value assign(const Node& lv, const Node* rhs, Op op, int step, bool post);
  Value call(const Node& n);
  Value send(const Node& n);
  Value macro(const Node& n, const Value* assignValue);
  std::string macroText(const Node& n);
  Value makeRef(const Node& lv);

  Context& ctx_;
  const std::shared_ptr<const Tree>& owner_;
  // Null outside a block; otherwise the innermost parameter frame.
  Frame* frame_;
};

// A code block as a value. It points at a Block node inside the tree, so it shares ownership of
// the tree and can outlive the Expression that made it.
class ExprBlock final : public Block {
 public:
  // outer is borrowed and gets its own reference here. env arrives with a new reference from
  // captureForBlock, so it is stored without another retain. The destructor releases both.
  ExprBlock(std::shared_ptr<const Tree> owner, const Node* node, Frame* outer, HeapObj* env)
      : owner_(std::move(owner)), node_(node), outer_(outer), env_(env) {
    if (outer_) outer_->retain();
  }
  ~ExprBlock() override {
    if (outer_) outer_->release();
    if (env_) env_->release();
  }
  // The depth guard comes first, so a refused call never reaches enterBlock. The local objects
  // unwind in reverse, also on an exception: the frame is released, leaveBlock runs, then the
  // depth drops.
  Value call(Context& ctx, Args args) override {
    DepthGuard guard(ctx);
    struct Env {
      Context& ctx;
      HeapObj* env;
      Env(Context& c, HeapObj* e) : ctx(c), env(e) { ctx.enterBlock(env); }
      ~Env() { ctx.leaveBlock(env); }
    } envGuard(ctx, env_);
    auto* f = new Frame();
    f->parent = outer_;
    if (outer_) outer_->retain();
    f->vars.resize(node_->params.size());
    // Missing arguments stay NIL and surplus ones are dropped: {|a,b| ...} called with one value
    // has b as NIL.
    for (size_t i = 0; i < f->vars.size() && int(i) < args.size(); ++i) f->vars[i] = args[int(i)];
    struct Release {
      Frame* f;
      // Released and not deleted, because a block created during the call may still hold this
      // frame as its outer one.
      ~Release() { f->release(); }
    } release{f};
    Evaluator ev(ctx, owner_, f);
    Value result;
    // The value of the last expression is the result; an empty body gives NIL.
    for (auto& k : node_->kids) result = ev.eval(*k);
    return result;
  }
  int paramCount() const override { return int(node_->params.size()); }
  std::string sourceText() const override { return node_->text; }

 private:
  std::shared_ptr<const Tree> owner_;
  const Node* node_;
  Frame* outer_;
  HeapObj* env_;
};

// Arguments evaluated into a small buffer on the stack (a vector past eight); only the slots in
// use are constructed.
class ArgBuffer {
 public:
  explicit ArgBuffer(size_t n) : n_(n) {
    if (n > kLocal) {
      heap_.resize(n);
      data_ = heap_.data();
    } else {
      data_ = reinterpret_cast<Value*>(local_);
      // The local bytes are raw storage, so each slot must be constructed before it is assigned
      // to; the destructor destroys the same n slots.
      for (size_t i = 0; i < n; ++i) new (data_ + i) Value();
    }
  }
  ~ArgBuffer() {
    // Past eight arguments the vector owns the values and destroys them itself.
    if (n_ <= kLocal)
      for (size_t i = 0; i < n_; ++i) data_[i].~Value();
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  Value* data() { return data_; }

 private:
  static constexpr size_t kLocal = 8;
  size_t n_;
  Value* data_;
  alignas(Value) unsigned char local_[kLocal * sizeof(Value)];
  std::vector<Value> heap_;
};

// Walks out bind.extra frames, then indexes. In {|x| {|y| x+y}} the inner x has extra 1 and index
// 0. A missing slot throws directly, as a substitute value could not stand in for a reference to a
// slot.
Value& Evaluator::paramSlot(const Node& n) {
  Frame* f = frame_;
  for (int i = 0; f && i < n.bind.extra; ++i) f = f->parent;
  if (!f || n.bind.index < 0 || size_t(n.bind.index) >= f->vars.size())
    throw XbError(makeError(EG_NOVAR, kErrNoVariable, n.name));
  return f->vars[size_t(n.bind.index)];
}

Value Evaluator::eval(const Node& n) {
  switch (n.kind) {
    case NodeKind::Const: return n.value;
    case NodeKind::Name:
      // A parameter passed by reference reads as the value in its cell.
      if (n.bind.kind == Binding::Param) return paramSlot(n).deref();
      return ctx_.getName(n);
    case NodeKind::Self: return ctx_.self();
    case NodeKind::Binary:
    case NodeKind::And:
    case NodeKind::Or: return chain(n);
    case NodeKind::Not: return notOp(ctx_, eval(*n.kids[0]));
    case NodeKind::Unary: return unaryOp(ctx_, n.op, eval(*n.kids[0]));
    // Only the chosen branch is evaluated.
    case NodeKind::IIf: return eval(*n.kids[conditionTrue(ctx_, eval(*n.kids[0])) ? 1 : 2]);
    case NodeKind::Call: return call(n);
    case NodeKind::List: {
      Value r;
      for (auto& k : n.kids) r = eval(*k);
      return r;
    }
    case NodeKind::Array: {
      std::vector<Value> items;
      items.reserve(n.kids.size());
      for (auto& k : n.kids) items.push_back(eval(*k));
      return Value::array(std::move(items));
    }
    case NodeKind::Index: {
      Value base = eval(*n.kids[0]);
      Value idx = eval(*n.kids[1]);
      const Value& a = base.deref();
      const Value& i = idx.deref();
      if (!a.isArray() || !i.isNumeric()) return ctx_.error(argError(kErrArrayAccess, "array access", {a, i}));
      int64_t k = i.asInteger();
      auto& items = a.arrayObj()->items;
      // Indexes start at 1. The test for k < 1 has to precede the cast, which would turn a
      // negative index into a huge one.
      if (k < 1 || size_t(k) > items.size())
        return ctx_.error(makeError(EG_BOUND, kErrBound, "array access", {a, i}));
      return items[size_t(k - 1)];
    }
    case NodeKind::Send: return send(n);
    // The new block keeps the current frame, so it can read the enclosing block's parameters after
    // that call has returned.
    case NodeKind::Block: return Value::block(new ExprBlock(owner_, &n, frame_, ctx_.captureForBlock(n)));
    case NodeKind::Assign: return assign(*n.kids[0], n.kids[1].get(), n.op, 0, false);
    case NodeKind::PreInc: return assign(*n.kids[0], nullptr, Op::None, 1, false);
    case NodeKind::PreDec: return assign(*n.kids[0], nullptr, Op::None, -1, false);
    case NodeKind::PostInc: return assign(*n.kids[0], nullptr, Op::None, 1, true);
    case NodeKind::PostDec: return assign(*n.kids[0], nullptr, Op::None, -1, true);
    case NodeKind::AliasExpr: {
      Value aliasValue;
      // The alias expression is evaluated before inAlias selects the work area, so it sees the
      // area current until then.
      if (n.kids.size() > 1) aliasValue = eval(*n.kids[1]);
      return ctx_.inAlias(n.alias, n.kids.size() > 1 ? &aliasValue : nullptr,
                          [&] { return eval(*n.kids[0]); });
    }
    case NodeKind::AliasField: return read(n);
    case NodeKind::Macro: return macro(n, nullptr);
    case NodeKind::Ref: return makeRef(*n.kids[0]);
  }
  return {};
}

// A chain of operators (1+2+...+n parses as ((1+2)+...)+n) in a loop down its left operands and
// back up, so that its length costs no stack.
Value Evaluator::chain(const Node& top) {
  // The first 16 links need no allocation; longer chains continue in the vector.
  constexpr size_t kNear = 16;
  const Node* near[kNear];
  size_t nearCount = 0;
  std::vector<const Node*> far;
  const Node* n = &top;
  for (; n->isChainLink(); n = n->kids[0].get()) {
    if (nearCount < kNear) near[nearCount++] = n;
    else far.push_back(n);
  }
  Value acc = eval(*n);
  // far holds the inner links and must be applied before near. With 20 operators, near has the
  // outer 16 and far the inner 4, and far[3] is applied first.
  for (size_t i = far.size(); i-- > 0;) acc = link(*far[i], std::move(acc));
  for (size_t i = nearCount; i-- > 0;) acc = link(*near[i], std::move(acc));
  return acc;
}

// One operator of a chain applied to the value of everything left of it. .AND. and .OR. are
// short-circuit and give the operand that decides: .F. .AND. x is .F. without x, .T. .AND. 1 is 1.
Value Evaluator::link(const Node& n, Value left) {
  if (n.kind == NodeKind::Binary) {
    Value b = eval(*n.kids[1]);
    return binaryOp(ctx_, n.op, left, b);
  }
  bool isAnd = n.kind == NodeKind::And;
  const Value& a = left.deref();
  if (!a.isLogical()) return ctx_.error(argError(isAnd ? kErrAnd : kErrOr, isAnd ? ".AND." : ".OR.", {a}));
  // True when the left side decides: .F. under .AND. (false != true) or .T. under .OR. (true !=
  // false). The right side is then never evaluated.
  if (a.logical() != isAnd) return a;
  return eval(*n.kids[1]).deref();
}

// Arguments are evaluated left to right and passed without dereferencing, so a cell made by @x
// reaches the function as a reference. A function bound at compile time is called directly; others
// are looked up by the context.
Value Evaluator::call(const Node& n) {
  size_t argc = n.kids.size();
  ArgBuffer buf(argc);
  for (size_t i = 0; i < argc; ++i) buf.data()[i] = eval(*n.kids[i]);
  Args args(buf.data(), int(argc));
  if (n.fn.native) return n.fn.native(ctx_, args);
  return ctx_.callFunction(n, args);
}

Value Evaluator::send(const Node& n) {
  Value target = eval(*n.kids[0]);
  // The first child is the target, so the arguments begin at child 1.
  size_t argc = n.kids.size() - 1;
  ArgBuffer buf(argc);
  for (size_t i = 0; i < argc; ++i) buf.data()[i] = eval(*n.kids[i + 1]);
  return ctx_.send(target.deref(), n.name, Args(buf.data(), int(argc)));
}

std::string Evaluator::macroText(const Node& n) {
  // Without children the name is read through the context; otherwise the child is a bound variable
  // or the expression in parentheses.
  Value v = n.kids.empty() ? ctx_.getName(n) : eval(*n.kids[0]);
  const Value& t = v.deref();
  if (!t.isString()) {
    Value s = ctx_.error(argError(kErrMacroType, "&", {t}));
    return std::string(s.deref().str());
  }
  return std::string(t.str());
}

// Expands the macro text, then reads the result, or assigns to it when assignValue is given. The
// text runs without a frame, so it cannot reach the running block's parameters by slot.
Value Evaluator::macro(const Node& n, const Value* assignValue) {
  std::string text = macroText(n);
  // Stops a macro whose text expands to itself, which would otherwise recurse until the stack ran
  // out.
  DepthGuard guard(ctx_);
  Expression e;
  try {
    // e shares ownership of the tree, which keeps it alive even if evaluation clears the macro
    // cache.
    e = ctx_.compileMacro(text);
  } catch (const XbError& x) {
    return ctx_.error(x.info());  // a bad macro text is a run-time error of the running code
  }
  if (!assignValue) return evaluate(*e.root(), ctx_, e.tree());
  const Node& target = *e.root();
  if (!target.isLValue()) return ctx_.error(makeError(EG_SYNTAX, kErrSyntax, "&" + text));
  Evaluator inner(ctx_, e.tree(), nullptr);
  // Wraps the finished value in a constant node, because assign expects its right side as a tree.
  Node rhs;
  rhs.value = *assignValue;
  return inner.assign(target, &rhs, Op::None, 0, false);
}

Value Evaluator::read(const Node& lv) {
  switch (lv.kind) {
    case NodeKind::Name: return eval(lv);
    case NodeKind::AliasField: {
      Value aliasValue = eval(*lv.kids[0]);
      return ctx_.inAlias("", &aliasValue, [&] { return ctx_.getName(lv); });
    }
    default: return eval(lv);
  }
}

Value Evaluator::makeRef(const Node& lv) {
  if (lv.kind == NodeKind::Name) {
    if (lv.bind.kind == Binding::Param) {
      Value& slot = paramSlot(lv);
      // The first @x turns the slot into a cell holding the current value, and later ones return
      // the same cell, so the callee and the block share one variable.
      if (!slot.isRef()) slot = Value::reference(slot);
      return slot;
    }
    return ctx_.refName(lv);
  }
  return ctx_.error(argError(kErrFuncArg, "@", {}));
}

// Assignment, compound assignment (op) and ++/-- (step, post) on any assignable node.
Value Evaluator::assign(const Node& lv, const Node* rhs, Op op, int step, bool post) {
  // A plain := skips reading the old value, so it can create or set a variable whose read would
  // raise an error.
  bool needOld = rhs == nullptr || op != Op::None;
  // The old value is fetched before the right side runs: with x at 1, x += (x := 5) computes 1 + 5
  // and stores 6. A step never looks at rhs.
  auto compute = [&](const Value& old) -> Value {
    if (step) return stepOp(ctx_, old, step < 0);
    Value r = eval(*rhs);
    return op == Op::None ? r.deref() : binaryOp(ctx_, op, old, r);
  };
  // With x at 3, x++ stores 4 and yields 3, while ++x yields 4.
  auto result = [&](const Value& old, const Value& now) { return post ? old.deref() : now; };

  switch (lv.kind) {
    case NodeKind::Name: {
      if (lv.bind.kind == Binding::Param) {
        Value old = needOld ? paramSlot(lv).deref() : Value();
        Value now = compute(old);
        Value& slot = paramSlot(lv);
        // Tested after compute, because the right side may itself take @x and turn the slot into a
        // cell. Writing through the cell updates every holder of the reference.
        if (slot.isRef()) slot.refCell()->value = now;
        else slot = now;
        return result(old, now);
      }
      Value old = needOld ? ctx_.getName(lv) : Value();
      Value now = compute(old);
      ctx_.setName(lv, now);
      return result(old, now);
    }
    case NodeKind::AliasField: {
      Value aliasValue = eval(*lv.kids[0]);
      // The read and the write happen inside one inAlias call, so the alias expression is
      // evaluated once and both act on the same work area.
      return ctx_.inAlias("", &aliasValue, [&] {
        Value old = needOld ? ctx_.getName(lv) : Value();
        Value now = compute(old);
        ctx_.setName(lv, now);
        return result(old, now);
      });
    }
    case NodeKind::Index: {
      // base holds the array while the right side runs, even if that code drops the last other
      // reference to it.
      Value base = eval(*lv.kids[0]);
      Value idx = eval(*lv.kids[1]);
      const Value& a = base.deref();
      const Value& i = idx.deref();
      if (!a.isArray() || !i.isNumeric()) return ctx_.error(argError(kErrArrayAssign, "array assign", {a, i}));
      int64_t k = i.asInteger();
      auto* arr = a.arrayObj();
      if (k < 1 || size_t(k) > arr->items.size())
        return ctx_.error(makeError(EG_BOUND, kErrBoundAssign, "array assign", {a, i}));
      Value old = needOld ? arr->items[size_t(k - 1)] : Value();
      Value now = compute(old);
      if (size_t(k) > arr->items.size())  // the right side may have shrunk the array
        return ctx_.error(makeError(EG_BOUND, kErrBoundAssign, "array assign", {a, i}));
      arr->items[size_t(k - 1)] = now;
      return result(old, now);
    }
    case NodeKind::Send: {
      Value target = eval(*lv.kids[0]);
      const Value& t = target.deref();
      // A compound assignment first sends the plain name without arguments. For o:total += 2 the
      // messages are total, then _total with the sum.
      Value old = needOld ? ctx_.send(t, lv.name, Args()) : Value();
      Value now = compute(old);
      Value arg = now;
      ctx_.send(t, "_" + lv.name, Args(&arg, 1));
      return result(old, now);
    }
    case NodeKind::Macro: {
      if (!needOld) {
        Value now = compute(Value());
        return macro(lv, &now);
      }
      Value old = macro(lv, nullptr);
      Value now = compute(old);
      macro(lv, &now);
      return result(old, now);
    }
    default: break;
  }
  return ctx_.error(makeError(EG_SYNTAX, kErrSyntax, "assignment"));
}

}  // namespace

// Starts outside any block, with no frame. owner must be the tree that contains node, because
// blocks created on the way share it to keep their nodes alive.
Value evaluate(const Node& node, Context& ctx, const std::shared_ptr<const Tree>& owner) {
  Evaluator ev(ctx, owner, nullptr);
  return ev.eval(node);
}

// ---- Expression -------------------------------------------------------------------------------

Expression Expression::compile(std::string_view text, Resolver& resolver) {
  auto tree = std::make_shared<Tree>();
  tree->text = std::string(text);
  tree->root = parseText(tree->text, resolver);
  Expression e;
  e.tree_ = std::move(tree);
  return e;
}

const std::string& Expression::text() const {
  // Static, so the returned reference stays valid for an Expression that was never compiled.
  static const std::string kEmpty;
  return tree_ ? tree_->text : kEmpty;
}

Value Expression::eval(Context& ctx) const {
  // An Expression that was never compiled evaluates to NIL without touching the context.
  if (!tree_) return {};
  return evaluate(*tree_->root, ctx, tree_);
}

// Turns engine errors and failed allocations into a false result; other exceptions pass through.
// On failure out is reset to NIL, so no earlier value is left in it, and error may be null when
// the caller needs no details.
bool Expression::tryEval(Context& ctx, Value& out, ErrorInfo* error) const {
  try {
    out = eval(ctx);
    return true;
  } catch (const XbError& e) {
    if (error) *error = e.info();
  } catch (const std::bad_alloc&) {
    if (error) *error = makeError(EG_MEM, 0, "memory");
  }
  out = Value();
  return false;
}

}  // namespace zorv::xbase
