// Compiled form of a module: trees of nodes that carry their evaluation function, with locals
// resolved to frame slots and captured locals marked. Shared read-only by all sessions.
#pragma once
#include <atomic>
#include <list>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/vm/vm.h"
#include "platform/xbase/ast.h"

namespace zorv::vm {

// Numbers of the VM subsystem's own errors.
enum VmErrorCode : int {
  kErrClassCycle = 3,         // a class inherits from itself through its parents
  kErrClassBuildsItself = 4,  // a DATA INIT makes an object of a class still being made
};

struct Ex;
struct St;
struct BlockProto;
struct ClassDef;
using ExPtr = std::unique_ptr<Ex>;
using StPtr = std::unique_ptr<St>;
using EvalFn = Value (*)(const Ex&, Frame&);

enum class Flow : uint8_t { Normal, Return, Exit, Loop };
using ExecFn = Flow (*)(const St&, Frame&);

// What a call resolved to (cached in the call node after the first call).
enum class Target : int { None, Func, VmNative, XbNative, CNative, Class };

struct Ex {
  EvalFn f = nullptr;
  int32_t a = 0, b = 0;
  xbase::Op op = xbase::Op::None;
  Value k;
  std::string name, alias;
  std::vector<ExPtr> kids;
  const BlockProto* proto = nullptr;
  const Module* mod = nullptr;
  mutable std::atomic<const void*> target{nullptr};
  mutable std::atomic<int> targetKind{0};
  int line = 0;
};

struct St {
  ExecFn f = nullptr;
  int line = 0;
  int32_t a = 0;
  std::vector<ExPtr> ex;
  std::vector<StPtr> body, body2;
  std::vector<std::vector<StPtr>> branches;  // IF / CASE bodies, parallel to ex (conditions)
};

// Where a block's captured variable comes from: the enclosing scope's slot or its own capture.
struct Upval {
  bool fromLocal;
  int index;
};

struct FuncCode {
  std::string name;  // upper case
  Module* mod = nullptr;
  bool isStatic = false;
  int line = 0;
  int nparams = 0;
  int nlocals = 0;  // params included
  std::vector<std::string> localNames;
  std::vector<int> cellSlots;  // locals that blocks capture
  std::vector<StPtr> body;
  std::string className;  // methods
  const ClassDef* ownerClass = nullptr;  // methods: the class whose definition holds the method
  std::vector<std::pair<std::string, int>> staticNames;  // function statics: name, module index
  std::string procName;   // "module.prg:NAME"
  bool isInline = false;  // a class's INLINE method
};

struct DynamicCode;

struct BlockProto {
  const DynamicCode* unit = nullptr;  // the text compiled at run time that holds the block, if any
  int nparams = 0;
  std::vector<int> cellSlots;
  std::vector<Upval> upvals;
  std::vector<ExPtr> body;
  std::string text;
  const FuncCode* fn = nullptr;  // enclosing function
  int line = 0;                  // where the block is written
};

struct ClassDef {
  std::string name, parentName;
  Module* mod = nullptr;
  std::vector<std::string> datas;
  std::vector<std::shared_ptr<Ex>> inits;  // parallel to datas (may be null)
  std::unordered_map<std::string, const FuncCode*> methods;
  // Linked on first use: the full layout with inherited members.
  mutable std::once_flag linked;
  mutable std::atomic<bool> ready{false};
  mutable const ClassDef* parent = nullptr;
  mutable std::vector<std::string> allDatas;
  mutable std::vector<const Ex*> allInits;
  mutable std::unordered_map<std::string, int> dataIndex;
  mutable std::unordered_map<std::string, const FuncCode*> allMethods;
};

// A text compiled at run time (a macro, a block from text): the function that evaluates it and
// the blocks written in it. Held by the module's cache while it is among the most recently
// used, by each call running it and by each block made from it.
struct DynamicCode : std::enable_shared_from_this<DynamicCode> {
  FuncCode fn;
  std::vector<std::unique_ptr<BlockProto>> protos;
};

// The lines of a module the debugger asked to hear of (its breakpoints), for the hooks of one
// generation; replaced whole, never changed in place.
struct DebugLineMarks {
  unsigned generation = 0;
  std::vector<uint8_t> lines;  // by 1-based number
};

class Module {
 public:
  std::string name;  // upper case, without extension
  std::string path;
  std::string fileName;  // as the debugger shows it
  std::vector<std::unique_ptr<FuncCode>> funcs;
  std::unordered_map<std::string, const FuncCode*> fnMap;  // all, by upper name
  std::vector<std::unique_ptr<ClassDef>> classes;
  std::unordered_map<std::string, const ClassDef*> classMap;
  int nstatics = 0;
  std::vector<std::string> staticNames;  // module-level statics (names), by index
  std::vector<std::pair<int, ExPtr>> staticInits;
  std::vector<std::unique_ptr<BlockProto>> protos;
  // Texts compiled at run time in this module's scope, most recently used first, at most
  // kDynamicTexts of them.
  static constexpr size_t kDynamicTexts = 256;
  std::list<std::pair<std::string, std::shared_ptr<const DynamicCode>>> dynamicRecent;
  std::unordered_map<std::string_view, decltype(dynamicRecent)::iterator> dynamicByText;
  std::mutex dynMutex;
  // Read by running lines without a lock (dbgSetLineMarks).
  mutable std::atomic<const DebugLineMarks*> debugMarks{nullptr};
  const FuncCode* find(std::string_view upper) const;
  const ClassDef* findClass(std::string_view upper) const;
};

// A running function or block.
struct Frame {
  Frame(Session* s_, Value* locals_, const FuncCode* fn_, const Module* mod_)
      : s(s_), locals(locals_), fn(fn_), mod(mod_) {}
  Session* s;
  Value* locals;
  const FuncCode* fn;
  const Module* mod;
  class VmBlock* blk = nullptr;
  Value self;
  Value ret;
  int line = 0;
  int nargs = 0;
  int nslots = 0;
  std::vector<Value>* statics = nullptr;
};

// A code block made by running a block expression: its prototype and captured cells.
class VmBlock final : public xbase::Block {
 public:
  const BlockProto* proto;
  const Module* mod;
  std::shared_ptr<const void> code;  // the text compiled at run time that holds proto, if any
  std::vector<Value> cells;
  Value self;
  Value call(xbase::Context& ctx, Args args) override;
  int paramCount() const override { return proto->nparams; }
  std::string sourceText() const override { return proto->text; }
  void gcTraverse(xbase::GcVisitor& v) const override {
    for (const Value& c : cells) v.visit(c);
    v.visit(self);
  }
  void gcClear() override {
    std::vector<Value>().swap(cells);
    Value dropped = std::move(self);
  }
  size_t gcBytes() const override { return sizeof(VmBlock) + cells.capacity() * sizeof(Value); }
};

// An instance of a script class.
class Instance final : public xbase::Object {
 public:
  const ClassDef* cls;
  std::vector<Value> fields;
  std::string className() const override { return cls->name; }
  Value send(xbase::Context& ctx, std::string_view msg, Args args) override;
  bool hasMessage(std::string_view msg) const override;
  void gcTraverse(xbase::GcVisitor& v) const override {
    for (const Value& f : fields) v.visit(f);
  }
  void gcClear() override { std::vector<Value>().swap(fields); }
  size_t gcBytes() const override { return sizeof(Instance) + fields.capacity() * sizeof(Value); }
};

extern std::atomic<VMDebugHooks*> g_debugHooks;
// Bumped whenever hooks are set or the debugger's marks go stale: a session's lines and a
// module's marks of an older generation reach the line hook again.
extern std::atomic<unsigned> g_debugGeneration;
// Every line of every session reaches the line hook (a step is pending).
extern std::atomic<int> g_debugAllLines;
// The debugger's hook for run-time errors that leave a script unhandled (dbghooks.h).
extern std::atomic<void (*)(DynVMSession*)> g_debugRunError;

// Text of a value as console output shows it.
std::string valueText(Session& s, const Value& v);
// :ClassName() of any value: an object's class, else "NUMERIC", "CHARACTER", "ARRAY" ...
std::string classNameOf(const Value& v);
// A copy that shares nothing a script can change with the original (values that cross threads):
// arrays, objects, reference cells and the cells blocks captured are copied, keeping within the
// copy what the original shared and its cycles. Strings are immutable and shared.
Value deepCopy(const Value& v);
// The colours a session starts with and SET COLOR TO with no colours restores.
inline constexpr char kDefaultColours[] = "W/N,N/W,N,N,N/W";
// A SET value by name; `v` null reads it. Returns the previous value.
Value setValue(Session& s, const std::string& upperName, const Value* v);
void setCurrentSession(Session* s);
// The hosts' listeners told as a session ends (vmAddSessionEndListener).
void addSessionEndListener(VMSessionEndFunc fn, void* context);
void removeSessionEndListener(VMSessionEndFunc fn, void* context);

// Compiles a module; throws XbError with module, line and column on a syntax error.
std::shared_ptr<Module> compileSource(std::string_view name, std::string_view fileName, std::string_view source);
// Compiles an expression text into a function of the module (no parameters, returns the value),
// or finds it among the module's recent ones. Hold the result while running it.
std::shared_ptr<const DynamicCode> compileExpression(Module& m, std::string_view text);

// Runtime entry points.
Value callFunc(const FuncCode* fn, Session& s, const Value* args, int argc, const Value* self);
// Whether a call of the name would find a function (public module functions, library, natives).
bool isCallable(Session& s, std::string_view upperName);
Value callResolved(Session& s, std::string_view upperName, const Module* from, const Value* args, int argc);
Value sendTo(Session& s, const Value& target, std::string_view upperMsg, const Value* args, int argc);
Value newInstance(Session& s, const ClassDef* cls);
void linkClass(const ClassDef* cls);
const ClassDef* findClassAnywhere(std::string_view upper, const Module* from);
[[noreturn]] void throwError(Session& s, ErrorInfo e);
Value raiseError(Session& s, ErrorInfo e);
Value makeErrorValue(int gen, int sub, std::string_view subsystem, std::string_view description,
                     std::string_view operation);

}  // namespace zorv::vm
