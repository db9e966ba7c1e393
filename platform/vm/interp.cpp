// Evaluation of compiled nodes: calls with locals on the session's value stack, blocks with
// captured cells, classes, assignment places, control statements, and the per-statement check
// of the stop flag and the debugger hooks.
#include <malloc.h>

#include <cmath>
#include <cstring>

#include "platform/vm/ops.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/literal.h"

namespace zorv::vm {

// Null means no debugger is attached. check reads the pointer relaxed as a cheap test, and
// lineEvent and enterEvent load it again with acquire before they call through it.
std::atomic<VMDebugHooks*> g_debugHooks{nullptr};
// Line marks and a session's "marks will do" answer count only while the number stored with them
// equals this one, so raising it makes all of them stale at once.
std::atomic<unsigned> g_debugGeneration{1};
std::atomic<int> g_debugAllLines{0};
std::atomic<void (*)(DynVMSession*)> g_debugRunError{nullptr};

namespace {
// Function calls and block calls share this limit through Session::depth. The value stack's own
// limit is not enough, because evaluation also recurses on the native stack and a function with no
// locals would hardly use any value slots.
constexpr int kMaxDepth = 1500;

// Each node carries the function that evaluates it, so running an expression is a walk of indirect
// calls with no switch on a node type.
inline Value ev(const Ex& e, Frame& fr) { return e.f(e, fr); }

// A variable's value: most hold it directly, a captured or referenced one through its cell.
inline const Value& val(const Value& v) { return __builtin_expect(v.isRef(), 0) ? v.deref() : v; }

// Whether the debugger needs to hear of a line: every line of a session until it answers that
// marks will do, every line while a step is pending, else the lines marked in the module. Most
// lines of a debugged script end here without a call.
inline bool lineWanted(const Session& s, const Frame& fr, int line, unsigned generation) {
  if (s.debugLinesGeneration != generation || g_debugAllLines.load(std::memory_order_relaxed)) return true;
  // When marks are missing or belong to another generation the line is reported, so the debugger
  // may hear of too many lines but does not miss one.
  const DebugLineMarks* marks = fr.mod ? fr.mod->debugMarks.load(std::memory_order_acquire) : nullptr;
  if (!marks || marks->generation != generation) return true;
  return line > 0 && size_t(line) < marks->lines.size() && marks->lines[size_t(line)];
}

// The slow half of check, kept out of line so that the test between statements stays small. It
// leaves by StopSignal when a stop is requested, which unwinds through the frame guards.
[[gnu::noinline]] void lineEvent(Frame& fr, int line) {
  Session& s = *fr.s;
  if (s.heap.due()) s.heap.collect();
  if (s.stopRequested()) throw StopSignal{};
  if (VMDebugHooks* h = g_debugHooks.load(std::memory_order_acquire))
    if ((h->onLineAt || h->onLine) && !s.debugQuiet) {
      // Read once, before the callback, and stored again only if the answer is 2. If the
      // generation changes while the debugger holds the thread, the older number is stored, no
      // longer matches, and the session goes on reporting its lines.
      const unsigned generation = g_debugGeneration.load(std::memory_order_acquire);
      if (lineWanted(s, fr, line, generation)) {
        size_t mark = s.cellMark();  // cells the debugger reads while it holds the thread
        int answer = h->onLineAt ? h->onLineAt(s.c(), line, int(s.frames.size()), fr.fn ? fr.fn->procName.c_str() : "")
                                 : h->onLine(s.c(), line);
        s.releaseCells(mark);
        if (answer == 2) s.debugLinesGeneration = generation;
      }
    }
  // The callback may hold the thread for a long time, so a stop requested meanwhile is obeyed
  // here, before the statement runs.
  if (s.stopRequested()) throw StopSignal{};
}

// Between statements: the stop flag, the debugger and the cycle collector.
inline void check(Frame& fr, int line) {
  // Relaxed reads are enough because this only decides whether to look closer. A flag seen late is
  // picked up at the next statement or loop head.
  if (__builtin_expect(__atomic_load_n(&fr.s->c()->stopFlag, __ATOMIC_RELAXED) != 0 ||
                           g_debugHooks.load(std::memory_order_relaxed) != nullptr || fr.s->heap.due(),
                       0))
    lineEvent(fr, line);
}

// A loop's head runs again after its body: the frame's line is the head's while it does, as the
// debugger and PROCLINE read it.
inline void loopHead(Frame& fr, int line) {
  fr.line = line;
  check(fr, line);
}

std::vector<Value>& staticsOf(Frame& fr) {
  // The session's statics for the module are looked up on first use and the pointer is kept in the
  // frame, so later reads in the same call cost one test.
  if (!fr.statics) fr.statics = &fr.s->statics(fr.mod);
  return *fr.statics;
}

// Writes through a by-reference cell held in a variable.
inline void store(Value& slot, Value v) {
  // A slot that holds a cell is shared with a block, a caller or another variable, so the new
  // value goes into the cell. Replacing the slot itself would cut that sharing.
  if (slot.isRef()) const_cast<Value&>(slot.deref()) = std::move(v);
  else slot = std::move(v);
}


// s += tail on a string variable: while the variable holds the only reference the text grows in
// place inside its block (room is taken from the allocator's usable size), so a loop of appends
// runs in linear time. A new block gets twice the room it needs.
void appendText(Value& slot, std::string_view tail) {
  // The string's header lies directly in front of its characters, so stepping back one StringObj
  // from the text gives the block.
  auto* s = reinterpret_cast<xbase::StringObj*>(const_cast<char*>(slot.cstr())) - 1;
  const size_t len = s->len, need = len + tail.size();
  // The length field has 32 bits, so a longer result is refused before anything is written.
  if (need > UINT32_MAX) throw XbError(xbase::makeError(xbase::EG_STROVERFLOW, xbase::kErrStrOverflow, "+"));
  // With a count of 1 no other value can see the text change. In s += s the right-hand value holds
  // a second reference, so that case goes on to the copy below.
  if (s->refs.load(std::memory_order_acquire) == 1) {
    // The usable size covers header, text and the closing NUL, so header and NUL are taken off
    // before comparing with the needed length.
    size_t room = malloc_usable_size(s) - sizeof(xbase::StringObj) - 1;
    if (need <= room) {
      std::memcpy(s->data() + len, tail.data(), tail.size());
      s->len = uint32_t(need);
      s->data()[need] = 0;
      return;
    }
  }
  // The capacity is the largest of the needed length, twice the old length and 16. Adding 1 byte
  // to 100 gives room for 200, and adding 4 to 3 gives 16. Doubling is what keeps the number of
  // copies small over many appends.
  size_t cap = std::min<size_t>(std::max<size_t>({need, len * 2, 16}), UINT32_MAX);
  xbase::StringObj* n = xbase::StringObj::make(cap);
  std::memcpy(n->data(), s->data(), len);
  std::memcpy(n->data() + len, tail.data(), tail.size());
  n->len = uint32_t(need);
  n->data()[need] = 0;
  // Assigning last matters, as it may release the old block, whose text is read up to this point.
  // Other holders of the old block keep their text unchanged.
  slot = Value::adopt(n);
}

// Arguments evaluated onto the value stack; released on unwinding. While a native function runs
// the stack pointer stays above its arguments, so blocks and calls it makes take the slots after
// them and the arguments stay alive and unchanged for the whole call.
struct ArgGuard {
  Session& s;
  size_t base;
  // Counts the arguments evaluated so far, so when the third one throws only the first two slots
  // are cleared.
  int n;
  // Set to false when callFunc takes over the slots. From then on its frame guard, or its own
  // failure path, clears them and resets the stack pointer.
  bool armed = true;
  ~ArgGuard() {
    if (!armed) return;
    // Slots above the stack pointer are expected to be empty: callFunc does not clear the slots of
    // missing arguments or plain locals, so a value left here would show up in a later call.
    for (int i = 0; i < n; ++i) s.valueStack[base + size_t(i)] = Value();
    s.sp = base;
  }
};

Value* evalArgs(const std::vector<ExPtr>& kids, size_t from, Frame& fr, ArgGuard& g) {
  Session& s = *fr.s;
  if (g.base + kids.size() + 1 >= s.valueStack.size())
    throwError(s, xbase::makeError(xbase::EG_LIMIT, 1, "stack overflow"));
  // A raw pointer into the value stack is kept across nested calls, here and in Frame::locals, so
  // the vector must not be resized while script code runs.
  Value* a = &s.valueStack[g.base];
  // The pointer moves past all argument slots before the first one is evaluated. For f(1, g(2))
  // with base 10 it becomes 12, so g's argument lands in slot 12 and leaves slots 10 and 11 alone.
  s.sp = g.base + (kids.size() - from);
  for (size_t i = from; i < kids.size(); ++i) {
    a[i - from] = ev(*kids[i], fr);
    g.n = int(i - from + 1);
  }
  return a;
}

// Null for values that are no object and also for objects implemented natively, which callers then
// reach through their own send.
const ClassDef* classOf(const Value& v) {
  if (auto* o = v.objectObj())
    if (auto* in = dynamic_cast<Instance*>(o)) return in->cls;
  return nullptr;
}

// Dispatches a message of a class instance to its parent class (the SUPER message).
class SuperRef final : public xbase::Object {
 public:
  Value self;
  // The class where the method search starts, not the class of self. It is null when there is no
  // parent, and send then raises the no-method error.
  const ClassDef* cls;
  std::string className() const override { return cls ? cls->name : ""; }
  Value send(xbase::Context& ctx, std::string_view msg, Args args) override;
  bool hasMessage(std::string_view msg) const override {
    return cls && cls->allMethods.count(std::string(msg));
  }
  void gcTraverse(xbase::GcVisitor& v) const override { v.visit(self); }
  // The value is moved out first, so self is already empty by the time the instance is released
  // and its destructors run.
  void gcClear() override { Value dropped = std::move(self); }
  size_t gcBytes() const override { return sizeof(SuperRef); }
};

}  // namespace

// ---- errors ----

void throwError(Session&, ErrorInfo e) {
  // Always leaves by exception. It serves the stack limits, where no substitute value could let
  // the expression go on.
  throw XbError(std::move(e));
}

// Unlike throwError this may return: the session's error handling can supply a value that stands
// in for the failed operation. Callers therefore need a sensible path after it, usually returning
// its result.
Value raiseError(Session& s, ErrorInfo e) { return s.error(std::move(e)); }

// ---- calls ----

namespace {
// Undoes what callFunc set up, on a normal return as well as when BREAK, a stop or an error
// unwinds the call.
struct FrameGuard {
  Session& s;
  Frame& fr;
  size_t base;
  size_t privMark;
  ~FrameGuard() {
    // The exit hook runs first, while the frame, its locals and the depth are still in place.
    if (VMDebugHooks* h = g_debugHooks.load(std::memory_order_relaxed))
      if (h->onFunctionExit && fr.fn && !s.debugQuiet) h->onFunctionExit(s.c(), fr.fn->procName.c_str(), s.depth);
    for (int i = 0; i < fr.nslots; ++i) fr.locals[i] = Value();
    s.sp = base;
    --s.depth;
    s.frames.pop_back();
    // Privates made during the call end with it. The mark was taken on entry, so variables made by
    // callers stay.
    if (s.privateMark() != privMark) s.releasePrivates(privMark);
  }
};

// Tells the debugger about a new call: first the function, then its local names numbered from 1,
// then its statics. The cells it asked for are given back at the end, also if a hook throws.
[[gnu::noinline]] void enterEvent(Session& s, Frame& fr) {
  VMDebugHooks* h = g_debugHooks.load(std::memory_order_acquire);
  if (!h || s.debugQuiet) return;
  struct Cells {
    Session& s;
    size_t mark;
    ~Cells() { s.releaseCells(mark); }
  } cells{s, s.cellMark()};
  if (h->onFunctionEnter) h->onFunctionEnter(s.c(), fr.fn->procName.c_str(), s.depth, 0, &fr);
  if (h->onLocalName)
    for (int i = 0; i < fr.fn->nlocals; ++i)
      h->onLocalName(s.c(), fr.fn->localNames[size_t(i)].c_str(), i + 1, s.depth);
  if (h->onStaticName)
    for (auto& [name, idx] : fr.fn->staticNames) h->onStaticName(s.c(), name.c_str(), 0, idx, s.depth);
}
}  // namespace

// Runs a script function. Its slots are the parameters, then the other locals, then surplus
// arguments. Arguments that already lie at the stack pointer are used in place, which is why
// callers lower sp to the first argument before calling.
Value callFunc(const FuncCode* fn, Session& s, const Value* args, int argc, const Value* self) {
  const int extra = argc > fn->nparams ? argc - fn->nparams : 0;
  const int nslots = fn->nlocals + extra;
  Value* loc = &s.valueStack[s.sp];
  if (s.sp + size_t(nslots) + 8 >= s.valueStack.size() || s.depth >= kMaxDepth) {
    // Arguments passed in place belong to this function, since the caller has disarmed its guard,
    // so they must be cleared here before the error leaves.
    if (args == loc)
      for (int i = 0; i < argc; ++i) loc[i] = Value();
    throwError(s, xbase::makeError(xbase::EG_LIMIT, 1, "stack overflow: " + fn->name));
  }
  if (args != loc) {
    for (int i = 0; i < argc; ++i) loc[i] = args[i];
  }
  // Surplus arguments move behind the locals, last one first so that none is overwritten. With 2
  // parameters, 3 locals and 4 arguments there are 5 slots: slot 3 moves to 4, then slot 2 moves
  // to 3.
  if (extra && fn->nlocals > fn->nparams)
    for (int i = argc - 1; i >= fn->nparams; --i) loc[fn->nlocals + (i - fn->nparams)] = std::move(loc[i]);
  Frame fr{&s, loc, fn, fn->mod};
  fr.nargs = argc;
  fr.nslots = nslots;
  if (self) fr.self = *self;
  // These slots must be cells before the body runs. An argument passed by reference is one already
  // and keeps its link to the caller's variable.
  for (int slot : fn->cellSlots)
    if (!loc[slot].isRef()) loc[slot] = Value::reference(std::move(loc[slot]));
  size_t base = s.sp;
  s.sp += size_t(nslots);
  ++s.depth;
  s.frames.push_back(&fr);
  // The guard comes after the stack pointer, depth and frame list have been changed, because its
  // destructor reverses exactly those steps. An exception from the entry hook is already covered.
  FrameGuard guard{s, fr, base, s.privateMark()};
  if (__builtin_expect(g_debugHooks.load(std::memory_order_relaxed) != nullptr, 0)) enterEvent(s, fr);
  // The flow answer is dropped: RETURN has put its value in fr.ret, and a body that ends without
  // RETURN leaves that value empty.
  ops::runBody(fn->body, fr);
  return std::move(fr.ret);
}

// Evaluates a code block in a frame of its own on the session's value stack. The block's captured
// cells are reached through fr.blk, and self is the one it was created with.
Value VmBlock::call(xbase::Context& ctx, Args args) {
  // A block can be called through a context that is no session, in which case the thread's current
  // session runs it. Without one there is no value stack to run on.
  Session* sp = dynamic_cast<Session*>(&ctx);
  if (!sp) sp = currentSession();
  if (!sp) throw XbError(xbase::makeError(xbase::EG_UNSUPPORTED, 1, "code block outside a session"));
  Session& s = *sp;
  if (s.heap.due()) s.heap.collect();  // a block may run a long time without a statement
  const int argc = args.size();
  // Missing parameters still get a slot and surplus arguments are kept: a block with 2 parameters
  // takes 2 slots for 1 argument and 3 slots for 3.
  const int nslots = std::max(proto->nparams, argc);
  if (s.sp + size_t(nslots) + 8 >= s.valueStack.size() || s.depth >= kMaxDepth)
    throwError(s, xbase::makeError(xbase::EG_LIMIT, 1, "stack overflow in a code block"));
  Value* loc = &s.valueStack[s.sp];
  for (int i = 0; i < argc; ++i) loc[i] = args[i];
  for (int slot : proto->cellSlots)
    if (!loc[slot].isRef()) loc[slot] = Value::reference(std::move(loc[slot]));
  Frame fr{&s, loc, proto->fn, mod};
  fr.blk = this;
  fr.self = self;
  fr.nargs = argc;
  fr.nslots = nslots;
  fr.line = proto->line;
  size_t base = s.sp;
  s.sp += size_t(nslots);
  ++s.depth;
  s.frames.push_back(&fr);  // a level of its own for PROCNAME, PROCLINE and the debugger
  // Unlike FrameGuard this releases no privates, so a private made inside a block lives until the
  // enclosing function call ends.
  struct Guard {
    Session& s;
    Frame& fr;
    size_t base;
    ~Guard() {
      for (int i = 0; i < fr.nslots; ++i) fr.locals[i] = Value();
      s.sp = base;
      --s.depth;
      s.frames.pop_back();
    }
  } guard{s, fr, base};
  // The value of the block is that of its last expression. An empty body gives an empty value.
  Value r;
  for (auto& e : proto->body) r = ev(*e, fr);
  return r;
}

namespace {

// Finds what a name calls. The calling module comes first, then the other modules, then the native
// tables, so a script function hides a native one of the same name. The answer is an untyped
// pointer that must be read according to kind.
const void* resolveTarget(Session&, const std::string& name, const Module* from, Target& kind) {
  if (from) {
    if (auto* f = from->find(name)) return kind = Target::Func, f;
    if (auto* c = from->findClass(name)) return kind = Target::Class, c;
  }
  for (auto& m : Vm::instance().modules()) {
    if (m.get() == from) continue;
    // Static functions are visible only inside their own module, where the search above has
    // already found them. Classes have no such filter.
    if (auto* f = m->find(name); f && !f->isStatic) return kind = Target::Func, f;
    if (auto* c = m->findClass(name)) return kind = Target::Class, c;
  }
  if (auto f = Vm::instance().findVmNative(name)) return kind = Target::VmNative, reinterpret_cast<const void*>(f);
  if (auto f = Vm::instance().functions().find(name)) return kind = Target::XbNative, reinterpret_cast<const void*>(f);
  if (auto f = Vm::instance().findNative(name)) return kind = Target::CNative, reinterpret_cast<const void*>(f);
  // Consulted last, so a fallback serves only names nothing else defines. It has the same
  // signature as a VM native and is called as one.
  if (auto f = Vm::instance().findFallbackNative(name)) return kind = Target::VmNative, reinterpret_cast<const void*>(f);
  kind = Target::None;
  return nullptr;
}

Value invoke(Session& s, Target kind, const void* t, Value* a, int argc) {
  switch (kind) {
    case Target::Func: return callFunc(static_cast<const FuncCode*>(t), s, a, argc, nullptr);
    // Calling a class by name only creates the object and ignores the arguments. A constructor
    // runs when NEW or INIT is sent to the result.
    case Target::Class: return newInstance(s, static_cast<const ClassDef*>(t));
    case Target::VmNative: {
      Params p(s, Args(a, argc));
      return reinterpret_cast<VmNative>(const_cast<void*>(t))(p);
    }
    case Target::XbNative: {
      // These functions take plain values, so by-reference arguments are replaced by what they
      // refer to. The copy is made only when there is at least one, and writes to it do not reach
      // the caller.
      bool anyRef = false;
      for (int i = 0; i < argc; ++i) anyRef |= a[i].isRef();
      auto fn = reinterpret_cast<xbase::NativeFn>(const_cast<void*>(t));
      if (!anyRef) return fn(s, Args(a, argc));
      std::vector<Value> plain(a, a + argc);
      for (auto& v : plain) v = Value(v.deref());
      return fn(s, Args(plain.data(), argc));
    }
    case Target::CNative: {
      Session::NativeFrame nf;
      nf.params.reserve(size_t(argc) + 1);
      // An empty entry takes index 0, so the native finds its arguments from index 1 to argc.
      nf.params.emplace_back();
      for (int i = 0; i < argc; ++i) nf.params.push_back(a[i]);
      s.nativeFrames.push_back(&nf);
      struct Pop {
        Session& s;
        size_t cells;
        ~Pop() {
          s.nativeFrames.pop_back();
          s.releaseCells(cells);  // the cells the native asked for
        }
      } pop{s, s.cellMark()};
      reinterpret_cast<VMNativeFunc>(const_cast<void*>(t))(s.c());
      // Such a native reports failure by leaving an error pending. It is raised once the call has
      // returned and takes the place of the native's result.
      ErrorInfo e;
      if (s.takePending(e)) return raiseError(s, std::move(e));
      return std::move(nf.ret);
    }
    case Target::None: break;
  }
  return Value();
}

}  // namespace

// With no calling module, static functions are not found, while a class name counts as callable.
// The name is compared as given, so it must already be in upper case.
bool isCallable(Session& s, std::string_view upperName) {
  Target kind;
  return resolveTarget(s, std::string(upperName), nullptr, kind) != nullptr;
}

Value callResolved(Session& s, std::string_view upperName, const Module* from, const Value* args, int argc) {
  std::string name(upperName);
  Target kind;
  const void* t = resolveTarget(s, name, from, kind);
  if (!t) {
    ErrorInfo e = xbase::makeError(xbase::EG_NOFUNC, xbase::kErrNoFunction, name);
    e.description = "Undefined function: " + name;
    return raiseError(s, std::move(e));
  }
  // arguments go to the value stack so that a script function takes them in place
  size_t base = s.sp;
  if (base + size_t(argc) + 8 >= s.valueStack.size())
    throwError(s, xbase::makeError(xbase::EG_LIMIT, 1, "stack overflow"));
  Value* a = &s.valueStack[base];
  for (int i = 0; i < argc; ++i) a[i] = args[i];
  ArgGuard g{s, base, argc};
  if (kind == Target::Func) {
    // callFunc expects the arguments at the stack pointer, which still equals base here, and
    // clears them itself. For other targets the pointer is first raised above them and the guard
    // stays in charge.
    g.armed = false;
    return callFunc(static_cast<const FuncCode*>(t), s, a, argc, nullptr);
  }
  s.sp = base + size_t(argc);
  return invoke(s, kind, t, a, argc);
}

// ---- classes ----

namespace {
// A class that inherits from itself through its parents would never finish linking.
void refuseInheritanceCycle(const ClassDef* cls) {
  std::vector<const ClassDef*> chain{cls};
  for (const ClassDef* c = cls; !c->parentName.empty();) {
    const ClassDef* p = findClassAnywhere(c->parentName, c->mod);
    // A parent that cannot be found ends the chain without an error. linkClass then builds the
    // class from its own members alone.
    if (!p) return;
    if (std::find(chain.begin(), chain.end(), p) != chain.end()) {
      ErrorInfo e = xbase::makeError(xbase::EG_ARG, kErrClassCycle, cls->name);
      e.subSystem = "VM";
      e.description = "Class inherits from itself: " + cls->name;
      throw XbError(std::move(e));
    }
    chain.push_back(p);
    c = p;
  }
}
}  // namespace

void linkClass(const ClassDef* cls) {
  // The fast path once a class is linked. The acquire pairs with the release store at the end, so
  // a thread that sees the flag also sees the finished tables.
  if (cls->ready.load(std::memory_order_acquire)) return;
  // This has to come before call_once: linking recurses into the parent, and a cycle would
  // re-enter a once_flag that is still running and hang.
  refuseInheritanceCycle(cls);
  std::call_once(cls->linked, [cls] {
    if (!cls->parentName.empty()) {
      const ClassDef* p = findClassAnywhere(cls->parentName, cls->mod);
      if (p) {
        // The parent is linked first because its complete tables are copied below and serve as the
        // start of this class's own.
        linkClass(p);
        cls->parent = p;
        cls->allDatas = p->allDatas;
        cls->allInits = p->allInits;
        cls->allMethods = p->allMethods;
      }
    }
    for (size_t i = 0; i < cls->datas.size(); ++i) {
      // Parent fields keep their positions. With parent fields A, B and own fields B, C the list
      // becomes A, B, C, where B stays at index 1 with the child's initial value. Inherited
      // methods and SUPER rely on indexes that hold in both classes.
      auto it = std::find(cls->allDatas.begin(), cls->allDatas.end(), cls->datas[i]);
      if (it == cls->allDatas.end()) {
        cls->allDatas.push_back(cls->datas[i]);
        cls->allInits.push_back(cls->inits[i].get());
      } else {
        cls->allInits[size_t(it - cls->allDatas.begin())] = cls->inits[i].get();
      }
    }
    for (size_t i = 0; i < cls->allDatas.size(); ++i) cls->dataIndex[cls->allDatas[i]] = int(i);
    // Own methods replace inherited ones of the same name. An entry without a function is skipped,
    // so the inherited method stays.
    for (auto& [n, f] : cls->methods)
      if (f) cls->allMethods[n] = f;
    cls->ready.store(true, std::memory_order_release);
  });
}

const ClassDef* findClassAnywhere(std::string_view upper, const Module* from) {
  if (from)
    if (auto* c = from->findClass(upper)) return c;
  for (auto& m : Vm::instance().modules())
    if (auto* c = m->findClass(upper)) return c;
  return nullptr;
}

Value newInstance(Session& s, const ClassDef* cls) {
  linkClass(cls);
  auto* in = new Instance();
  in->cls = cls;
  in->fields.resize(cls->allDatas.size());
  // From here on the value owns the instance, so an error raised below releases it.
  Value obj = Value::object(in);
  // a DATA INIT that makes an object of a class still being made would recurse without end
  auto& building = s.classesBeingBuilt;
  if (std::find(building.begin(), building.end(), cls) != building.end()) {
    ErrorInfo e = xbase::makeError(xbase::EG_ARG, kErrClassBuildsItself, cls->name);
    e.subSystem = "VM";
    e.description = "DATA INIT makes an object of its own class: " + cls->name;
    e.canSubstitute = false;
    raiseError(s, std::move(e));
  }
  building.push_back(cls);
  struct Done {
    std::vector<const ClassDef*>& b;
    ~Done() { b.pop_back(); }
  } done{building};
  // Initial values are evaluated in a frame without locals or function, which is why other code
  // tests fr.fn before using it. They can use self, and fields listed earlier are already filled.
  Frame fr{&s, nullptr, nullptr, cls->mod};
  fr.self = obj;
  // Parent fields come before the class's own, and a field without an initial value stays empty.
  for (size_t i = 0; i < cls->allInits.size(); ++i)
    if (cls->allInits[i]) in->fields[i] = ev(*cls->allInits[i], fr);
  return obj;
}

// :ClassH(): a number for the class, the same for every object of it in the process.
static Value classHandle(const std::string& className) { return Value::integer(Vm::instance().symbol(className)); }

static Value classSend(Session& s, const Value& self, const ClassDef* cls, std::string_view msg, const Value* args,
                       int argc) {
  // A message is tried in order as a method, a field read, a field write and a built-in name, so a
  // class may define its own CLASSNAME or NEW.
  linkClass(cls);
  std::string m(msg);
  if (auto it = cls->allMethods.find(m); it != cls->allMethods.end())
    return callFunc(it->second, s, args, argc, &self);
  // The plain cast holds because callers pass only an Instance as self: sendTo checks with
  // classOf, and SuperRef is created only around such objects.
  auto* in = static_cast<Instance*>(self.objectObj());
  if (auto it = cls->dataIndex.find(m); it != cls->dataIndex.end()) return in->fields[size_t(it->second)];
  if (!m.empty() && m[0] == '_')
    if (auto it = cls->dataIndex.find(m.substr(1)); it != cls->dataIndex.end()) {
      // The value is taken out of its cell, so the field does not stay tied to the caller's
      // variable. The message _TOTAL with 5 stores 5 in field TOTAL and answers 5.
      Value v = argc > 0 ? Value(args[0].deref()) : Value();
      in->fields[size_t(it->second)] = v;
      return v;
    }
  if (m == "CLASSNAME") return Value::string(cls->name);
  if (m == "CLASSH") return classHandle(cls->name);
  if (m == "SUPER" || m == "PARENT" || m == "__SUPER") {
    auto* sr = new SuperRef();
    sr->self = self;
    sr->cls = cls->parent;
    return Value::object(sr);
  }
  if (m == "NEW" || m == "INIT") return self;  // a class without a constructor of its own
  ErrorInfo e = xbase::makeError(xbase::EG_NOMETHOD, xbase::kErrNoMethod, m);
  e.description = "No exported method: " + m;
  return raiseError(s, std::move(e));
}

Value SuperRef::send(xbase::Context& ctx, std::string_view msg, Args args) {
  Session* s = dynamic_cast<Session*>(&ctx);
  if (!s || !cls) throw XbError(xbase::makeError(xbase::EG_NOMETHOD, xbase::kErrNoMethod, std::string(msg)));
  // The search starts at the ancestor but self is still the real object, so an inherited method
  // sees all of its fields and overridden methods.
  return classSend(*s, self, cls, msg, args.data(), args.size());
}

Value Instance::send(xbase::Context& ctx, std::string_view msg, Args args) {
  Session* s = dynamic_cast<Session*>(&ctx);
  if (!s) s = currentSession();
  if (!s) throw XbError(xbase::makeError(xbase::EG_NOMETHOD, xbase::kErrNoMethod, std::string(msg)));
  Value self = Value::object(this);
  // The temporary value gives up one reference when it ends, just as the value around a freshly
  // made object does in newInstance. This adds that reference so the object outlives the call.
  retain();
  return classSend(*s, self, cls, msg, args.data(), args.size());
}

bool Instance::hasMessage(std::string_view msg) const {
  linkClass(cls);
  std::string m(msg);
  return cls->allMethods.count(m) || cls->dataIndex.count(m) ||
         (!m.empty() && m[0] == '_' && cls->dataIndex.count(m.substr(1)));
}

// Sends a message to any kind of value: script objects first, then native objects, then code
// blocks, which understand EVAL, and finally the two class questions that every value answers.
Value sendTo(Session& s, const Value& target0, std::string_view msg, const Value* args, int argc) {
  const Value& target = target0.deref();
  if (const ClassDef* cls = classOf(target)) return classSend(s, target, cls, msg, args, argc);
  if (auto* o = target.objectObj()) {
    // A native object that defines this message itself gets to answer it. The built-in answer is
    // only for those that do not.
    if (msg == "CLASSNAME" && !o->hasMessage(msg)) return Value::string(o->className());
    if (msg == "CLASSH" && !o->hasMessage(msg)) return classHandle(o->className());
    std::vector<Value> copy(args, args + argc);
    return o->send(s, msg, Args(copy.data(), argc));
  }
  if (auto* b = target.blockObj()) {
    if (msg == "EVAL") {
      std::vector<Value> copy(args, args + argc);
      return b->call(s, Args(copy.data(), argc));
    }
  }
  if (msg == "CLASSNAME") return Value::string(classNameOf(target));
  if (msg == "CLASSH") return Value::integer(0);  // values that are no object have no class
  ErrorInfo e = xbase::makeError(xbase::EG_NOMETHOD, xbase::kErrNoMethod, std::string(msg), {target});
  e.description = "No exported method: " + std::string(msg);
  return raiseError(s, std::move(e));
}

// ---- places ----

namespace {

Value placeGet(const Ex& p, Frame& fr);
void placeSet(const Ex& p, Frame& fr, Value v);

Value memvarGet(Session& s, int32_t sym, const std::string& name, bool fieldsToo) {
  // A symbol may have an entry without a living variable, so exists is tested as well as the
  // pointer.
  if (Memvar* m = s.memvar(sym); m && m->exists) return m->value.deref();
  if (fieldsToo)
    if (auto* wa = s.workAreas()) {
      // Only after the memory variables is the name tried as a field of the current work area, so
      // a variable hides a field of the same name.
      Value out;
      if (wa->getField(s, "", name, out)) return out;
    }
  ErrorInfo e = xbase::makeError(xbase::EG_NOVAR, xbase::kErrNoVariable, name);
  e.description = "Variable does not exist: " + name;
  return raiseError(s, std::move(e));
}

void memvarSet(Frame& fr, int32_t sym, const std::string& name, Value v, bool fieldsToo) {
  Session& s = *fr.s;
  if (Memvar* m = s.memvar(sym); m && m->exists) {
    // The write goes through store, so assigning to a variable that is shared by reference changes
    // the shared cell.
    store(m->value, std::move(v));
    return;
  }
  if (fieldsToo)
    if (auto* wa = s.workAreas())
      if (wa->putField(s, "", name, v)) return;
  // an undeclared variable becomes a private of the running function
  s.makePrivate(sym);
  s.memvar(sym)->value = std::move(v);
}

Value fieldGet(Session& s, const std::string& alias, const std::string& name) {
  // These two aliases mean memory variables, so no work area is consulted, not even as a fallback.
  if (alias == "M" || alias == "MEMVAR") return memvarGet(s, Vm::instance().symbol(name), name, false);
  Value out;
  if (auto* wa = s.workAreas())
    if (wa->getField(s, alias, name, out)) return out;
  ErrorInfo e = alias.empty() ? xbase::makeError(xbase::EG_NOVAR, xbase::kErrNoVariable, name)
                              : xbase::makeError(xbase::EG_NOALIAS, xbase::kErrNoAlias, alias);
  e.description = alias.empty() ? "Variable does not exist: " + name : "Alias does not exist: " + alias;
  return raiseError(s, std::move(e));
}

void fieldSet(Session& s, const std::string& alias, const std::string& name, const Value& v) {
  if (auto* wa = s.workAreas())
    if (wa->putField(s, alias, name, v)) return;
  ErrorInfo e = alias.empty() ? xbase::makeError(xbase::EG_NOVAR, xbase::kErrNoVariable, name)
                              : xbase::makeError(xbase::EG_NOALIAS, xbase::kErrNoAlias, alias);
  e.description = alias.empty() ? "Field does not exist: " + name : "Alias does not exist: " + alias;
  raiseError(s, std::move(e));
}

// (alias)->name: a text names the area by its alias, a number by its number (1->NAME); any
// other value is argument error 1065.
Value aliasedFieldGet(Frame& fr, const Value& alias, const std::string& name) {
  const Value& a = alias.deref();
  if (a.isString()) return fieldGet(*fr.s, std::string(a.str()), name);
  return fr.s->inAreaOf(a, [&] { return fieldGet(*fr.s, "", name); });
}

std::string macroText(const Ex& e, Frame& fr) {
  // A node without children is the plain &name form and reads a variable or field. Otherwise the
  // child expression supplies the text.
  Value v = e.kids.empty() ? memvarGet(*fr.s, Vm::instance().symbol(e.name), e.name, true) : ev(*e.kids[0], fr);
  if (!v.deref().isString()) {
    raiseError(*fr.s, xbase::makeError(xbase::EG_ARG, xbase::kErrMacroType, "&"));
    return {};
  }
  return std::string(v.deref().str());
}

// A variable name given as text (PRIVATE &cName), blanks around it dropped; empty after an error.
std::string macroName(Frame& fr, const Value& v) {
  std::string_view t = v.deref().str();
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (!v.deref().isString() || !xbase::isIdentifier(t)) {
    raiseError(*fr.s, xbase::makeError(xbase::EG_SYNTAX, xbase::kErrSyntax, "&", {v.deref()}));
    return {};
  }
  return std::string(t);
}

// Finds an array element by its number counted from 1: for 3 elements, 1 to 3 are accepted and 0
// or 4 raise the bound error. It returns null if the error handling comes back. The pointer holds
// only until the array changes size.
Value* arraySlot(Frame& fr, const Value& arr, const Value& idx, bool forAssign) {
  const Value& a = arr.deref();
  const Value& i = idx.deref();
  if (auto* ao = a.arrayObj(); ao && i.isNumeric()) {
    int64_t n = i.asInteger();
    if (n >= 1 && size_t(n) <= ao->items.size()) return &ao->items[size_t(n - 1)];
    raiseError(*fr.s, xbase::makeError(xbase::EG_BOUND, forAssign ? xbase::kErrBoundAssign : xbase::kErrBound,
                                       "array access", {a, i}));
    return nullptr;
  }
  raiseError(*fr.s, xbase::makeError(xbase::EG_ARG, forAssign ? xbase::kErrArrayAssign : xbase::kErrArrayAccess,
                                     "array access", {a, i}));
  return nullptr;
}

Value placeGet(const Ex& p, Frame& fr) {
  switch (p.b) {
    case ops::PLocal: return val(fr.locals[p.a]);
    case ops::PUpval: return fr.blk->cells[size_t(p.a)].deref();
    case ops::PStatic: return staticsOf(fr)[size_t(p.a)].deref();
    case ops::PMemvar: return memvarGet(*fr.s, p.a, p.name, false);
    case ops::PVar: return memvarGet(*fr.s, p.a, p.name, true);
    case ops::PField: return fieldGet(*fr.s, p.alias, p.name);
    case ops::PIndex: {
      Value a = ev(*p.kids[0], fr);
      Value i = ev(*p.kids[1], fr);
      Value* slot = arraySlot(fr, a, i, false);
      return slot ? *slot : Value();
    }
    case ops::PSend: {
      Value o = ev(*p.kids[0], fr);
      return sendTo(*fr.s, o, p.name, nullptr, 0);
    }
    case ops::PMacro: {
      std::string t = macroText(p, fr);
      // Symbols are kept in upper case, so the text is converted first. Only a to z change, and
      // other bytes stay as they are.
      for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
      return memvarGet(*fr.s, Vm::instance().symbol(t), t, true);
    }
    case ops::PAliasField: return aliasedFieldGet(fr, ev(*p.kids[0], fr), p.name);
  }
  return Value();
}

void placeSet(const Ex& p, Frame& fr, Value v) {
  switch (p.b) {
    case ops::PLocal: store(fr.locals[p.a], std::move(v)); return;
    case ops::PUpval: store(fr.blk->cells[size_t(p.a)], std::move(v)); return;
    case ops::PStatic: store(staticsOf(fr)[size_t(p.a)], std::move(v)); return;
    case ops::PMemvar: memvarSet(fr, p.a, p.name, std::move(v), false); return;
    case ops::PVar: memvarSet(fr, p.a, p.name, std::move(v), true); return;
    case ops::PField: fieldSet(*fr.s, p.alias, p.name, v); return;
    case ops::PIndex: {
      Value a = ev(*p.kids[0], fr);
      Value i = ev(*p.kids[1], fr);
      if (Value* slot = arraySlot(fr, a, i, true)) *slot = std::move(v);
      return;
    }
    case ops::PSend: {
      Value o = ev(*p.kids[0], fr);
      // An assignment to obj:name is the message _NAME with one argument, the form classSend
      // recognises as a field write.
      sendTo(*fr.s, o, "_" + p.name, &v, 1);
      return;
    }
    case ops::PMacro: {
      std::string t = macroText(p, fr);
      std::string u;
      for (char c : t) u.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
      memvarSet(fr, Vm::instance().symbol(u), u, std::move(v), true);
      return;
    }
    case ops::PAliasField: {
      Value a = ev(*p.kids[0], fr);
      if (a.deref().isString()) {
        fieldSet(*fr.s, std::string(a.deref().str()), p.name, v);
        return;
      }
      fr.s->inAreaOf(a, [&] {
        fieldSet(*fr.s, "", p.name, v);
        return Value();
      });
      return;
    }
  }
}

inline Value addValues(Frame& fr, const Value& a, const Value& b) {
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    // On overflow nothing is returned here and the general operator computes the sum from the
    // original operands.
    if (!__builtin_add_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  return xbase::binaryOp(*fr.s, xbase::Op::Plus, a, b);
}

}  // namespace

// ---- expression nodes ----

namespace ops {

Value constant(const Ex& e, Frame&) { return e.k; }
Value local(const Ex& e, Frame& fr) { return val(fr.locals[e.a]); }
Value upval(const Ex& e, Frame& fr) { return fr.blk->cells[size_t(e.a)].deref(); }
Value staticVar(const Ex& e, Frame& fr) { return staticsOf(fr)[size_t(e.a)].deref(); }
Value memvar(const Ex& e, Frame& fr) { return memvarGet(*fr.s, e.a, e.name, false); }
Value var(const Ex& e, Frame& fr) { return memvarGet(*fr.s, e.a, e.name, true); }
Value field(const Ex& e, Frame& fr) { return fieldGet(*fr.s, e.alias, e.name); }
Value self(const Ex&, Frame& fr) { return fr.self; }

Value array(const Ex& e, Frame& fr) {
  std::vector<Value> items;
  items.reserve(e.kids.size());
  for (auto& k : e.kids) items.push_back(ev(*k, fr));
  return Value::array(std::move(items));
}

Value index(const Ex& e, Frame& fr) {
  Value a = ev(*e.kids[0], fr);
  Value i = ev(*e.kids[1], fr);
  Value* slot = arraySlot(fr, a, i, false);
  return slot ? *slot : Value();
}

Value call(const Ex& e, Frame& fr) {
  Session& s = *fr.s;
  ArgGuard g{s, s.sp, 0};
  Value* a = evalArgs(e.kids, 0, fr, g);
  const int argc = int(e.kids.size());
  // The resolved target is remembered in the node, which sessions on several threads may share. A
  // non-null pointer read with acquire guarantees that the kind stored before it is visible too.
  const void* t = e.target.load(std::memory_order_acquire);
  Target kind;
  if (t) {
    kind = Target(e.targetKind.load(std::memory_order_relaxed));
  } else {
    t = resolveTarget(s, e.name, e.mod, kind);
    // A failed search is not remembered, so the call succeeds later if a module defining the name
    // has been loaded by then. The arguments have already been evaluated at this point.
    if (!t) {
      ErrorInfo err = xbase::makeError(xbase::EG_NOFUNC, xbase::kErrNoFunction, e.name);
      err.description = "Undefined function: " + e.name;
      return raiseError(s, std::move(err));
    }
    e.targetKind.store(int(kind), std::memory_order_relaxed);
    // Stored after the kind and with release. The other way round, another thread could see the
    // target and read a kind not yet set.
    e.target.store(t, std::memory_order_release);
  }
  if (kind == Target::Func) {
    g.armed = false;
    s.sp = g.base;  // the function takes its arguments in place as its first locals
    return callFunc(static_cast<const FuncCode*>(t), s, a, argc, nullptr);
  }
  return invoke(s, kind, t, a, argc);
}

Value send(const Ex& e, Frame& fr) {
  Session& s = *fr.s;
  Value obj = ev(*e.kids[0], fr);
  ArgGuard g{s, s.sp, 0};
  Value* a = evalArgs(e.kids, 1, fr, g);
  const int argc = int(e.kids.size()) - 1;
  // Methods of script classes are called directly on the arguments lying on the stack, without the
  // copy other receivers need. Anything else, fields included, goes through sendTo.
  if (const ClassDef* cls = classOf(obj.deref())) {
    linkClass(cls);
    if (auto it = cls->allMethods.find(e.name); it != cls->allMethods.end()) {
      g.armed = false;
      s.sp = g.base;
      Value self = obj.deref();
      return callFunc(it->second, s, a, argc, &self);
    }
  }
  return sendTo(s, obj, e.name, a, argc);
}

Value superOf(const Ex& e, Frame& fr) {
  Value obj = ev(*e.kids[0], fr);
  const ClassDef* owner = fr.fn ? fr.fn->ownerClass : nullptr;
  const ClassDef* cls = classOf(obj.deref());
  if (cls) linkClass(cls);
  // The parent is taken from the class that owns the running method, not from the object's class.
  // With C from B from A, a method of B run on a C object reaches A. Starting from C would give B
  // again and the method would call itself without end.
  for (const ClassDef* c = cls; c && owner; c = c->parent)
    if (c == owner) {
      auto* sr = new SuperRef();
      sr->self = obj.deref();
      sr->cls = owner->parent;
      return Value::object(sr);
    }
  return sendTo(*fr.s, obj, "SUPER", nullptr, 0);
}

Value block(const Ex& e, Frame& fr) {
  auto* b = new VmBlock();
  b->proto = e.proto;
  b->mod = fr.mod;
  // Keeps the compiled code alive for as long as the block exists. A block made by a macro would
  // otherwise outlive the code object that macro holds only during its call.
  if (e.proto->unit) b->code = e.proto->unit->shared_from_this();
  b->self = fr.self;
  b->cells.reserve(e.proto->upvals.size());
  for (auto& u : e.proto->upvals) {
    if (u.fromLocal) {
      Value& slot = fr.locals[u.index];
      // The local itself is turned into a cell, so the function and the block share one variable
      // and each sees what the other stores.
      if (!slot.isRef()) slot = Value::reference(std::move(slot));
      b->cells.push_back(slot);
    } else {
      // A block inside a block takes over the outer block's cell, so all levels work on the same
      // variable.
      b->cells.push_back(fr.blk->cells[size_t(u.index)]);
    }
  }
  return Value::block(b);
}

Value neg(const Ex& e, Frame& fr) {
  Value a = ev(*e.kids[0], fr);
  // The smallest 64-bit integer has no positive counterpart, so it is left to the general
  // operator.
  if (a.isInteger() && a.asInteger() != INT64_MIN) return Value::integer(-a.asInteger());
  return xbase::unaryOp(*fr.s, xbase::Op::Neg, a);
}
Value pos(const Ex& e, Frame& fr) { return xbase::unaryOp(*fr.s, xbase::Op::Pos, ev(*e.kids[0], fr)); }

// An operand without a copy when it is a local or a constant.
[[gnu::always_inline]] inline const Value& opnd(const Ex& k, Frame& fr, Value& tmp) {
  // Gives a reference straight into the local's slot, so tmp is filled only for other kinds of
  // node and must live as long as the result is used.
  if (k.f == local) return val(fr.locals[k.a]);
  if (k.f == constant) return k.k;
  tmp = k.f(k, fr);
  return tmp;
}

Value add(const Ex& e, Frame& fr) {
  Value ta, tb;
  const Value& a = opnd(*e.kids[0], fr, ta);
  const Value& b = opnd(*e.kids[1], fr, tb);
  return addValues(fr, a, b);
}

Value sub(const Ex& e, Frame& fr) {
  Value ta, tb;
  const Value& a = opnd(*e.kids[0], fr, ta);
  const Value& b = opnd(*e.kids[1], fr, tb);
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_sub_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  return xbase::binaryOp(*fr.s, xbase::Op::Minus, a, b);
}

Value mul(const Ex& e, Frame& fr) {
  Value ta, tb;
  const Value& a = opnd(*e.kids[0], fr, ta);
  const Value& b = opnd(*e.kids[1], fr, tb);
  if (a.isInteger() && b.isInteger()) {
    int64_t r;
    if (!__builtin_mul_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  return xbase::binaryOp(*fr.s, xbase::Op::Mult, a, b);
}

Value binary(const Ex& e, Frame& fr) {
  Value a = ev(*e.kids[0], fr);
  Value b = ev(*e.kids[1], fr);
  return xbase::binaryOp(*fr.s, e.op, a, b);
}

// Two integers are compared as integers, since large ones lose digits as doubles. Mixed numbers
// are compared as doubles, and all other types go to the general operator.
#define ZORV_CMP(NAME, OP, XOP)                                                             \
  Value NAME(const Ex& e, Frame& fr) {                                                      \
    Value ta, tb;                                                                           \
    const Value& a = opnd(*e.kids[0], fr, ta);                                              \
    const Value& b = opnd(*e.kids[1], fr, tb);                                              \
    if (a.isInteger() && b.isInteger()) return Value::logical(a.asInteger() OP b.asInteger()); \
    if (a.isNumeric() && b.isNumeric()) return Value::logical(a.asDouble() OP b.asDouble()); \
    return xbase::binaryOp(*fr.s, xbase::Op::XOP, a, b);                                    \
  }
ZORV_CMP(less, <, Lt)
ZORV_CMP(lessEq, <=, Le)
ZORV_CMP(greater, >, Gt)
ZORV_CMP(greaterEq, >=, Ge)
#undef ZORV_CMP

Value equal(const Ex& e, Frame& fr) {
  Value ta, tb;
  const Value& a = opnd(*e.kids[0], fr, ta);
  const Value& b = opnd(*e.kids[1], fr, tb);
  if (a.isInteger() && b.isInteger()) {
    bool eq = a.asInteger() == b.asInteger();
    // One function serves the equality operators and inequality; for integers only the latter
    // needs the answer turned round.
    return Value::logical(e.op == xbase::Op::Ne ? !eq : eq);
  }
  return xbase::binaryOp(*fr.s, e.op, a, b);
}

bool truth(Session& s, const Value& v) {
  if (v.isLogical()) return v.logical();
  return xbase::conditionTrue(s, v);
}
bool truth(Frame& fr, const Value& v) { return truth(*fr.s, v); }

// .AND. and .OR. are short-circuit and give the operand that decides: .F. .AND. x is .F. without
// x, .T. .AND. 1 is 1. A left operand that is not logical is an argument error of the operator.
Value logicalLink(Frame& fr, bool isAnd, Value left, const Ex& right) {
  if (!left.deref().isLogical()) {
    Value l = left.deref();
    // If the error handling supplies a logical value it is used as the left operand. Any other
    // substitute becomes the result of the whole operator.
    left = raiseError(*fr.s, xbase::argError(isAnd ? xbase::kErrAnd : xbase::kErrOr, isAnd ? ".AND." : ".OR.", {l}));
    if (!left.deref().isLogical()) return left;
  }
  // One test covers both operators: .F. decides .AND. and .T. decides .OR., so the right side is
  // not evaluated. In the remaining cases the right operand is the result.
  if (left.deref().logical() != isAnd) return left.deref();
  return ev(right, fr).deref();
}

Value andOp(const Ex& e, Frame& fr) { return logicalLink(fr, true, ev(*e.kids[0], fr), *e.kids[1]); }
Value orOp(const Ex& e, Frame& fr) { return logicalLink(fr, false, ev(*e.kids[0], fr), *e.kids[1]); }

Value chain(const Ex& e, Frame& fr) {
  // A run of operators is folded from left to right in a loop, so a sum of many terms does not
  // nest one native call per term.
  Value acc = ev(*e.kids[0], fr);
  for (size_t i = 1; i < e.kids.size(); ++i) {
    const Ex& link = *e.kids[i];
    if (link.a != LinkOperator) {
      acc = logicalLink(fr, link.a == LinkAnd, std::move(acc), *link.kids[0]);
      continue;
    }
    Value b = ev(*link.kids[0], fr);
    acc = link.op == xbase::Op::Plus ? addValues(fr, acc.deref(), b.deref()) : xbase::binaryOp(*fr.s, link.op, acc, b);
  }
  return acc;
}
Value notOp(const Ex& e, Frame& fr) {
  Value v = ev(*e.kids[0], fr);
  if (v.isLogical()) return Value::logical(!v.logical());
  return xbase::notOp(*fr.s, v);
}
Value iif(const Ex& e, Frame& fr) {
  return truth(fr, ev(*e.kids[0], fr)) ? ev(*e.kids[1], fr) : ev(*e.kids[2], fr);
}
Value list(const Ex& e, Frame& fr) {
  Value r;
  for (auto& k : e.kids) r = ev(*k, fr);
  return r;
}

Value assign(const Ex& e, Frame& fr) {
  const Ex& p = *e.kids[0];
  if (e.op == xbase::Op::None) {
    Value v = ev(*e.kids[1], fr);
    if (p.b == PLocal) {
      store(fr.locals[p.a], v);
      return v;
    }
    placeSet(p, fr, v);
    return v;
  }
  if (e.op == xbase::Op::Plus && (p.b == PLocal || p.b == PUpval || p.b == PStatic)) {
    // s += text appends in place while the variable holds the only reference
    Value rhs = ev(*e.kids[1], fr);
    // The slot is looked up only after the right side has run, because that expression may have
    // turned the variable into a cell or given it a new value.
    Value& slot = const_cast<Value&>(p.b == PLocal   ? val(fr.locals[p.a])
                                     : p.b == PUpval ? val(fr.blk->cells[size_t(p.a)])
                                                     : val(staticsOf(fr)[size_t(p.a)]));
    if (slot.isString() && !slot.isMemo() && rhs.isString()) {
      appendText(slot, rhs.str());
      return slot;
    }
    Value v = addValues(fr, slot, rhs);
    placeSet(p, fr, v);
    return v;
  }
  Value cur = placeGet(p, fr);
  Value rhs = ev(*e.kids[1], fr);
  Value v = e.op == xbase::Op::Plus ? addValues(fr, cur, rhs) : xbase::binaryOp(*fr.s, e.op, cur, rhs);
  placeSet(p, fr, v);
  return v;
}

Value incdec(const Ex& e, Frame& fr) {
  const Ex& p = *e.kids[0];
  Value cur = placeGet(p, fr);
  Value next;
  if (cur.isInteger()) next = Value::integer(cur.asInteger() + (e.b ? -1 : 1));
  else next = xbase::stepOp(*fr.s, cur, e.b != 0);
  placeSet(p, fr, next);
  // e.a selects the prefix form and e.b the decrement. With n at 5, ++n gives 6 and n++ gives 5,
  // and both leave 6 in n.
  return e.a ? next : cur;
}

// Builds a by-reference argument. The variable itself becomes a cell and the same cell is passed
// on, so what the callee stores is seen by the caller.
Value ref(const Ex& e, Frame& fr) {
  const Ex& p = *e.kids[0];
  auto wrap = [](Value& slot) -> Value {
    if (!slot.isRef()) slot = Value::reference(std::move(slot));
    return slot;
  };
  switch (p.b) {
    case PLocal: return wrap(fr.locals[p.a]);
    case PUpval: return fr.blk->cells[size_t(p.a)];
    case PStatic: return wrap(staticsOf(fr)[size_t(p.a)]);
    case PMemvar:
    case PVar: {
      Memvar* m = fr.s->memvar(p.a);
      if (!m || !m->exists) {
        // Passing an undeclared variable by reference creates it as a private, so the callee has
        // somewhere to put its answer.
        fr.s->makePrivate(p.a);
        m = fr.s->memvar(p.a);
      }
      return wrap(m->value);
    }
    case PIndex: {
      Value a = ev(*p.kids[0], fr);
      Value i = ev(*p.kids[1], fr);
      if (Value* slot = arraySlot(fr, a, i, false)) return wrap(*slot);
      return Value();
    }
    // Fields, object members and other places have no slot to share. The callee gets a cell with a
    // copy, and what it writes there is not carried back.
    default: return Value::reference(placeGet(p, fr));
  }
}

Value macro(const Ex& e, Frame& fr) {
  std::string text = macroText(e, fr);
  Module& m = *const_cast<Module*>(fr.mod);
  auto code = compileExpression(m, text);
  // The text runs as a function of its own without arguments and receives only self from the
  // caller. The local variable code keeps the compiled form alive until the call is over.
  return callFunc(&code->fn, *fr.s, nullptr, 0, &fr.self);
}

Value aliasField(const Ex& e, Frame& fr) { return aliasedFieldGet(fr, ev(*e.kids[0], fr), e.name); }

Value aliasExpr(const Ex& e, Frame& fr) {
  // The second child, when present, computes the work area, and the first is evaluated with that
  // area selected.
  if (e.kids.size() > 1) return fr.s->inAreaOf(ev(*e.kids[1], fr), [&] { return ev(*e.kids[0], fr); });
  const std::string& alias = e.alias;
  if (alias == "M" || alias == "MEMVAR") return ev(*e.kids[0], fr);
  Value out;
  if (auto* wa = fr.s->workAreas())
    if (wa->inAlias(*fr.s, alias, [&] { return ev(*e.kids[0], fr); }, out)) return out;
  ErrorInfo err = xbase::makeError(xbase::EG_NOALIAS, xbase::kErrNoAlias, alias);
  err.description = "Alias does not exist: " + alias;
  return raiseError(*fr.s, std::move(err));
}

Value breakCall(const Ex& e, Frame& fr) {
  Value v = e.kids.empty() ? Value() : ev(*e.kids[0], fr);
  // Unwinds to the nearest SEQUENCE in any calling function, with the frame guards clearing each
  // level on the way.
  throw BreakSignal{std::move(v)};
}

Value pcount(const Ex&, Frame& fr) { return Value::integer(fr.nargs); }

// ---- statements ----

Flow runBody(const std::vector<StPtr>& body, Frame& fr) {
  for (const auto& st : body) {
    fr.line = st->line;
    check(fr, st->line);
    Flow f = st->f(*st, fr);
    // Exit, Loop and Return end the rest of this body and are passed upward until a loop or the
    // function call takes them.
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

Flow expr(const St& st, Frame& fr) {
  for (auto& e : st.ex) ev(*e, fr);
  return Flow::Normal;
}

Flow ret(const St& st, Frame& fr) {
  fr.ret = st.ex.empty() ? Value() : ev(*st.ex[0], fr);
  return Flow::Return;
}

Flow ifSt(const St& st, Frame& fr) {
  for (size_t i = 0; i < st.ex.size(); ++i)
    if (truth(fr, ev(*st.ex[i], fr))) return runBody(st.branches[i], fr);
  // Reached when no condition held. This is the ELSE body, and an empty one simply runs nothing.
  return runBody(st.body, fr);
}

Flow whileSt(const St& st, Frame& fr) {
  for (;;) {
    loopHead(fr, st.line);
    if (!truth(fr, ev(*st.ex[0], fr))) return Flow::Normal;
    // Loop and Normal both lead to the next test of the condition; only Exit and Return leave.
    Flow f = runBody(st.body, fr);
    if (f == Flow::Exit) return Flow::Normal;
    if (f == Flow::Return) return f;
  }
}

Flow forSt(const St& st, Frame& fr) {
  const Ex& p = *st.ex[0];
  placeSet(p, fr, ev(*st.ex[1], fr));
  static const Value one = Value::integer(1);
  for (;;) {
    loopHead(fr, st.line);
    Value tl, ts, tc;
    // Limit and step are evaluated anew on each pass, so a body that changes them affects the
    // loop. The sign of the step picks the comparison: 1 to 3 runs for 1, 2, 3 and leaves the
    // counter at 4.
    const Value& limit = opnd(*st.ex[2], fr, tl);
    const Value& step = st.ex.size() > 3 ? opnd(*st.ex[3], fr, ts) : one;
    // a local counter is read and stepped in its slot
    Value* slot = p.b == PLocal ? const_cast<Value*>(&val(fr.locals[p.a])) : nullptr;
    if (!slot) tc = placeGet(p, fr);
    const Value& cur = slot ? *slot : tc;
    bool done;
    if (cur.isInteger() && limit.isInteger() && step.isInteger())
      done = step.asInteger() >= 0 ? cur.asInteger() > limit.asInteger() : cur.asInteger() < limit.asInteger();
    else if (cur.isNumeric() && limit.isNumeric() && step.isNumeric())
      done = step.asDouble() >= 0 ? cur.asDouble() > limit.asDouble() : cur.asDouble() < limit.asDouble();
    else if (cur.isDate() && limit.isDate())
      done = step.asDouble() >= 0 ? cur.julian() > limit.julian() : cur.julian() < limit.julian();
    else
      done = !truth(fr, xbase::binaryOp(*fr.s, step.asDouble() >= 0 ? xbase::Op::Le : xbase::Op::Ge, cur, limit));
    if (done) return Flow::Normal;
    const Value& stepValue = step;  // ts lives to the end of this pass
    Flow f = runBody(st.body, fr);
    if (f == Flow::Exit) return Flow::Normal;
    if (f == Flow::Return) return f;
    // Fetched again because the body may have captured the counter in a block or passed it by
    // reference, which moves its value into a cell.
    slot = p.b == PLocal ? const_cast<Value*>(&val(fr.locals[p.a])) : nullptr;
    int64_t r;
    if (slot && slot->isInteger() && stepValue.isInteger() &&
        !__builtin_add_overflow(slot->asInteger(), stepValue.asInteger(), &r))
      *slot = Value::integer(r);
    else
      placeSet(p, fr, addValues(fr, placeGet(p, fr), stepValue));
  }
}

Flow forEach(const St& st, Frame& fr) {
  const Ex& p = *st.ex[0];
  Value coll = ev(*st.ex[1], fr);
  const Value& c = coll.deref();
  if (c.isString()) {
    // The loop walks over a copy one byte at a time, so assigning to the string variable in the
    // body does not disturb it.
    std::string text(c.str());
    for (char ch : text) {
      loopHead(fr, st.line);
      placeSet(p, fr, Value::string(std::string_view(&ch, 1)));
      Flow f = runBody(st.body, fr);
      if (f == Flow::Exit) break;
      if (f == Flow::Return) return f;
    }
    return Flow::Normal;
  }
  auto* ao = c.arrayObj();
  if (!ao) {
    raiseError(*fr.s, xbase::makeError(xbase::EG_ARG, 1068, "FOR EACH", {c}));
    return Flow::Normal;
  }
  // The size is read on every pass: elements the body appends are visited too, and a shrunken
  // array ends the loop early.
  for (size_t i = 0; i < ao->items.size(); ++i) {
    loopHead(fr, st.line);
    Value given = ao->items[i].deref();
    placeSet(p, fr, given);
    Flow f = runBody(st.body, fr);
    // the loop variable stands for the element: what the body stored in it goes to the element
    Value now = placeGet(p, fr);
    // Writing back happens before Exit and Return are looked at, so a change made just before
    // leaving is kept. The index is tested again because the body may have shortened the array.
    if (!now.identical(given) && i < ao->items.size()) ao->items[i] = std::move(now);
    if (f == Flow::Exit) break;
    if (f == Flow::Return) return f;
  }
  return Flow::Normal;
}

Flow exitSt(const St&, Frame&) { return Flow::Exit; }
Flow loopSt(const St&, Frame&) { return Flow::Loop; }

Flow sequence(const St& st, Frame& fr) {
  Value caught;
  Session& s = *fr.s;
  // BREAK can be thrown from inside the error handler, leaving its flag set. The value from entry
  // is put back after the catch so that later errors are handled normally.
  const bool inHandler = s.inErrorHandler;
  try {
    struct Recovering {
      Session& s;
      int on;
      // Lowers the count by what was added, on every way out of the protected body. Only a
      // SEQUENCE with RECOVER counts.
      ~Recovering() { s.recovering -= on; }
    } recovering{s, st.a ? 1 : 0};
    s.recovering += recovering.on;
    return runBody(st.body, fr);
  } catch (BreakSignal& b) {
    caught = std::move(b.value);
  } catch (XbError& e) {
    // Without RECOVER a runtime error passes through to the caller, while a BREAK just ends the
    // sequence quietly. StopSignal is caught in neither case.
    if (!st.a) throw;
    caught = xbase::makeErrorObject(e.info());
  }
  s.inErrorHandler = inHandler;
  if (!st.a) return Flow::Normal;
  if (!st.ex.empty()) placeSet(*st.ex[0], fr, std::move(caught));
  // The RECOVER body runs outside the try, so a BREAK or error in it goes to the next SEQUENCE
  // further out.
  return runBody(st.body2, fr);
}

Flow privateSt(const St& st, Frame& fr) {
  Session& s = *fr.s;
  for (auto& e : st.ex) {
    int32_t sym = e->a;
    size_t initAt = 0;
    if (e->b) {  // a name given by a macro
      std::string name = macroName(fr, ev(*e->kids[0], fr));
      if (name.empty()) continue;
      sym = Vm::instance().symbol(name);
      initAt = 1;
    }
    const bool hasInit = e->kids.size() > initAt;
    // The initial value is computed before the new variable hides an older one, so PRIVATE x := x
    // + 1 reads the caller's x.
    Value init = hasInit ? ev(*e->kids[initAt], fr) : Value();
    if (st.a) {
      Memvar* m = s.memvar(sym, true);
      // Declaring an existing variable PUBLIC again without a value keeps what it holds; only a
      // new one starts as .F.
      bool existed = m->exists;
      s.makePublic(sym);
      m = s.memvar(sym);
      if (hasInit) store(m->value, std::move(init));
      else if (!existed) m->value = Value::logical(false);
    } else {
      s.makePrivate(sym);
      if (hasInit) s.memvar(sym)->value = std::move(init);
    }
  }
  return Flow::Normal;
}

Flow parameters(const St& st, Frame& fr) {
  Session& s = *fr.s;
  // Arguments beyond the declared parameters lie behind the locals, where callFunc moved them.
  // With no declared parameters and 2 locals, the first argument is in slot 2.
  int first = fr.fn ? fr.fn->nlocals : 0;
  for (size_t i = 0; i < st.ex.size(); ++i) {
    int32_t sym = st.ex[i]->a;
    // Names without an argument become empty. An argument passed by reference is copied as its
    // cell, so assigning to the private still reaches the caller's variable.
    Value v = int(i) < fr.nargs ? fr.locals[first + int(i)] : Value();
    s.makePrivate(sym);
    s.memvar(sym)->value = std::move(v);
  }
  return Flow::Normal;
}

}  // namespace ops

// Only builds the error object; nothing is raised.
Value makeErrorValue(int gen, int sub, std::string_view subsystem, std::string_view description,
                     std::string_view operation) {
  ErrorInfo e = xbase::makeError(gen, sub, operation);
  e.subSystem = std::string(subsystem);
  e.description = std::string(description);
  return xbase::makeErrorObject(std::move(e));
}

}  // namespace zorv::vm
