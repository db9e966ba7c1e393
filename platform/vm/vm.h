// The script VM in C++: modules compiled from xBase source, sessions with their memory variables
// and SET values, and the API native functions are written against.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/vm/zorvvm.h"
#include "platform/xbase/context.h"
#include "platform/xbase/error.h"
#include "platform/xbase/heap.h"
#include "platform/xbase/value.h"

namespace zorv::vm {

using xbase::Args;
using xbase::ErrorInfo;
using xbase::Value;
using xbase::XbError;

class Session;
class ScriptFiles;
class Module;
struct ClassDef;
struct FuncCode;
struct Frame;

// Typed access to the arguments of a native call, and its errors.
class Params {
 public:
  Params(xbase::Context& ctx, Args args);
  Session& session() const { return s_; }
  int count() const { return args_.size(); }
  // Parameter n (1-based), a by-reference parameter followed to its variable; NIL when missing.
  const Value& item(int n) const;
  bool byRef(int n) const;
  bool isNumeric(int n) const { return item(n).isNumeric(); }
  bool isString(int n) const { return item(n).isString(); }
  bool isLogical(int n) const { return item(n).isLogical(); }
  int32_t ni(int n, int32_t def = 0) const;
  int64_t nl(int n, int64_t def = 0) const;
  double nd(int n, double def = 0) const;
  std::string_view c(int n) const;
  bool l(int n, bool def = false) const;
  int32_t julian(int n) const;
  // Writes a value into a by-reference parameter; false when it was passed by value.
  bool store(int n, const Value& v) const;
  // Raises an error in the session (number, subsystem, description [+ extra]).
  [[noreturn]] void raise(int code, std::string_view subsystem, std::string_view text,
                          std::string_view extra = {}) const;

 private:
  Session& s_;
  Args args_;
};

// Native function of the VM's library: receives raw arguments (by-reference cells unresolved).
using VmNative = Value (*)(Params& p);

// Work areas are added by the DBF engine: a name that is not a variable may be a field of the
// current work area, and alias->name / alias->(expr) select an area.
class WorkAreas {
 public:
  virtual ~WorkAreas() = default;
  // alias "" = the current area. True when the field exists.
  virtual bool getField(Session& s, std::string_view alias, std::string_view name, Value& out) = 0;
  virtual bool putField(Session& s, std::string_view alias, std::string_view name, const Value& v) = 0;
  // Evaluates `body` with the area of `alias` selected; false when there is no such alias.
  virtual bool inAlias(Session& s, std::string_view alias, const std::function<Value()>& body, Value& out) = 0;
  // Evaluates `body` with area `number` selected, used or not; false when there are no numbered
  // areas or no such number.
  virtual bool inArea(Session&, int /*number*/, const std::function<Value()>& /*body*/, Value& /*out*/) { return false; }
  // The lowest area without a table (0 when there are no numbered areas).
  virtual int freeArea() const { return 0; }
};

// A memory variable.
struct Memvar {
  Value value;
  bool exists = false;
  bool isPublic = false;
};

// Process-wide state: loaded modules, libraries, hooks.
class Vm {
 public:
  static Vm& instance();

  // Script folders searched for "<name>.prg" and "<name>.bdll".
  void setScriptPath(std::vector<std::string> folders);
  std::vector<std::string> scriptPath() const;
  // Loads (once) and returns a module by name or path; throws XbError on a missing file or a
  // syntax error (module, line and column in the description).
  std::shared_ptr<Module> loadModule(std::string_view name);
  // Compiles source text as a module of the given name (replacing one of that name).
  std::shared_ptr<Module> compileModule(std::string_view name, std::string_view source);
  std::vector<std::shared_ptr<Module>> modules() const;

  // Native libraries whose upper-case exports scripts may call.
  bool addNativeLibrary(const std::string& absolutePath, std::string* error = nullptr);
  void addNativeHandle(void* dlHandle);
  VMNativeFunc findNative(const std::string& upperName) const;

  // The VM's library: xbase functions plus the VM's own.
  const xbase::FunctionRegistry& functions() const;
  VmNative findVmNative(std::string_view upperName) const;
  void addVmNative(std::string_view name, VmNative fn);
  // Console functions a native library (the bridge's console) may provide instead: looked up
  // after the native libraries.
  VmNative findFallbackNative(std::string_view upperName) const;
  void addFallbackNative(std::string_view name, VmNative fn);

  // Interned memvar/symbol names.
  int32_t symbol(std::string_view upperName);
  std::string symbolName(int32_t id) const;

  void setWorkAreaFactory(std::function<std::unique_ptr<WorkAreas>(Session&)> f);
  std::unique_ptr<WorkAreas> makeWorkAreas(Session& s) const;

  std::recursive_mutex adminLock;
  void* hostModule = nullptr;
  void* appPointers[4] = {};
  ServerSendMessageFn serverSendMessage = nullptr;
  ServerRestoreFn serverRestore = nullptr;

 private:
  Vm();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Error thrown by BREAK; carries its value to RECOVER USING.
struct BreakSignal {
  Value value;
};
// Thrown when a session's stop flag is seen; never caught by scripts.
struct StopSignal {};

// One session: one script thread at a time.
class Session final : public xbase::Context {
 public:
  // The session's arrays, objects, blocks and cells; its collector runs between statements and
  // as blocks start once enough were made. First member: it outlives every value of the session.
  xbase::Heap heap;

  Session();
  ~Session() override;
  static Session* from(DynVMSession* c) { return c ? static_cast<Session*>(c->impl) : nullptr; }
  DynVMSession* c() { return &c_; }

  // Calls a function by name (module function, library, native library).
  Value call(std::string_view name, std::vector<Value> args);
  // Sends a message to an object.
  Value sendMessage(const Value& target, std::string_view msg, std::vector<Value> args);
  // Evaluates a code block.
  Value evalBlock(const Value& block, std::vector<Value> args);
  // Compiles an expression or block text and evaluates it.
  Value evalText(std::string_view text);
  // Runs a module function: "module" "function" args.
  Value runModuleFunction(std::string_view module, std::string_view function, std::vector<Value> args);

  // Memory variables.
  Memvar* memvar(int32_t sym, bool create = false);
  Memvar* memvar(std::string_view name, bool create = false);
  void setPublic(std::string_view name, const Value& v);
  void makePrivate(int32_t sym);
  void makePublic(int32_t sym);
  size_t privateMark() const { return privates_.size(); }
  void releasePrivates(size_t mark);

  // Last error seen at the top level of a call from outside (empty when none).
  const ErrorInfo* lastError() const { return hasError_ ? &lastError_ : nullptr; }
  void clearError() { hasError_ = false; }
  void setError(const ErrorInfo& e) { lastError_ = e, hasError_ = true; }

  // Error raised from a C native function (errRaise); checked when it returns.
  void raisePending(ErrorInfo e) { pending_ = std::move(e), hasPending_ = true; }
  bool takePending(ErrorInfo& out);

  // xbase::Context
  Value getName(const xbase::Node& name) override;
  void setName(const xbase::Node& name, const Value& v) override;
  Value callFunction(const xbase::Node& call, Args args) override;
  Value send(const Value& target, std::string_view msg, Args args) override;
  Value self() override;
  Value error(ErrorInfo e) override;
  xbase::Resolver& resolver() override;
  bool isLibraryFunction(std::string_view name) const override;
  Value inAlias(std::string_view alias, const Value* aliasValue, const std::function<Value()>& body) override;
  // `body` in the work area an alias given as a value names (alias->(...) where the alias is an
  // expression): a number is the area of that number, used or not; a text an alias, and a text
  // that names no area an unused area (EOF() there is .T.); "M" the memory variables; any other
  // value is argument error 1065.
  Value inAreaOf(const Value& alias, const std::function<Value()>& body);

  WorkAreas* workAreas() { return workAreas_.get(); }
  // The files the session's script opened (FOPEN), closed when it ends.
  ScriptFiles& files();
  void setWorkAreas(std::unique_ptr<WorkAreas> w) { workAreas_ = std::move(w); }

  bool stopRequested() const { return __atomic_load_n(&c_.stopFlag, __ATOMIC_RELAXED) != 0; }

  // Statics of a module in this session (created on first use).
  std::vector<Value>& statics(const Module* m);

  Value errorBlock;             // ERRORBLOCK(); starts as the default handler
  std::vector<Value> valueStack;  // locals of running functions
  size_t sp = 0;
  std::vector<Frame*> frames;   // call stack (debugger, PROCNAME)
  int depth = 0;
  VMSets sets{};
  std::string scratch;          // texts handed to C callers
  std::vector<std::string> scratchList;
  Value returnItem;             // return item of the running C native call / C API calls
  struct NativeFrame {
    std::vector<Value> params;  // [0] = self
    Value ret;
  };
  std::vector<NativeFrame*> nativeFrames;
  int callDepth = 0;  // nesting of calls from outside (C interface)
  // Set while the debugger evaluates inside the session it holds: no debugger hook runs for it
  // (its script thread is held, so only the debugger's thread uses the session meanwhile).
  int debugQuiet = 0;
  // The hook generation for which the debugger answered that it needs only the marked lines of
  // this session (the line hook's answer 2).
  unsigned debugLinesGeneration = 0;
  // BEGIN SEQUENCE blocks with a RECOVER now running: an error inside one is handled.
  int recovering = 0;

  // Cells with copies of values inside containers (array elements, object and memory variables,
  // a held call's locals) handed to C callers. A cell is in use until the native call or the
  // debugger hook that asked for it returns, or, asked at the top, until the next call from
  // outside; then it reads NIL and is reused. The memory stays the session's, so a cell kept too
  // long reads a later value, never freed memory.
  Value* borrowCell(Value v);
  size_t cellMark() const { return cellsUsed_; }
  void releaseCells(size_t mark);
  std::vector<Value> pushStack;  // xvmDo / xvmSend protocol
  intptr_t connection = 0;
  std::string serverPaths[4];
  // Console output of QOUT and the like; default: standard output while SET CONSOLE is on.
  std::function<void(std::string_view)> output;
  bool inErrorHandler = false;
  std::vector<const ClassDef*> classesBeingBuilt;  // classes whose DATA INIT values are running
  std::unordered_map<const Value*, std::unique_ptr<Value>> items;  // items and grips handed to C callers

 private:
  friend class Vm;
  DynVMSession c_{};
  std::vector<Memvar> vars_;
  struct PrivEntry {
    int32_t sym;
    Memvar saved;
  };
  std::vector<PrivEntry> privates_;
  std::unordered_map<const Module*, std::vector<Value>> statics_;
  std::unique_ptr<WorkAreas> workAreas_;
  std::unique_ptr<ScriptFiles> files_;
  std::unique_ptr<xbase::Resolver> resolver_;
  std::deque<Value> cells_;
  size_t cellsUsed_ = 0;
  ErrorInfo lastError_, pending_;
  bool hasError_ = false, hasPending_ = false;
};

// Session of the calling thread (the one running a script on it), or null.
Session* currentSession();
// Makes a session the thread's current one, with its heap, for the scope of a call.
class SessionScope {
 public:
  explicit SessionScope(Session* s);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  Session* prevSession_;
  xbase::Heap* prevHeap_;
};
// A session made by dynvmCreate and not yet destroyed, held while the pointer lives; null otherwise.
std::shared_ptr<Session> pinSession(DynVMSession* vm);

// The handler ERRORBLOCK() answers until a script sets its own: it ends the running call with
// the error (a BEGIN SEQUENCE with RECOVER takes it as an error object).
const Value& defaultErrorBlock();

}  // namespace zorv::vm
