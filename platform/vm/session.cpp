// The process-wide VM (modules, native libraries, symbols) and sessions (memory variables,
// statics, SET values, errors).
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <shared_mutex>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/vm/code.h"
#include "platform/vm/ops.h"
#include "platform/vm/scriptfiles.h"
#include "platform/xbase/format.h"
#include "platform/xbase/functions.h"

namespace zorv::vm {

// Both run from the Vm constructor, while the static in Vm::instance() is still being initialised.
// They must use the reference they are given, since calling instance() there would enter that
// initialisation again.
void registerBuiltins(Vm& vm);
void registerWorkAreas(Vm& vm);

namespace {
thread_local Session* tlsSession = nullptr;

}  // namespace

Session* currentSession() { return tlsSession; }
// Changes only the session pointer. The heap stays as it was, so code about to run scripts takes a
// SessionScope, which switches both.
void setCurrentSession(Session* s) { tlsSession = s; }

// While a call runs, what its scripts make joins the session's heap. Outside calls no heap is
// current, so a thread never keeps a heap its session has ended with.
SessionScope::SessionScope(Session* s) : prevSession_(tlsSession), prevHeap_(xbase::Heap::current()) {
  tlsSession = s;
  xbase::Heap::setCurrent(s ? &s->heap : nullptr);
}

// Puts back what was current before, not null, so a call into one session made from within another
// leaves the outer one current. Scopes must therefore end in the reverse order of their start, on
// the thread that made them.
SessionScope::~SessionScope() {
  tlsSession = prevSession_;
  xbase::Heap::setCurrent(prevHeap_);
}

// The mutex guards everything here but `functions`, which is filled in the constructor and then
// handed out by reference without a lock. The mutex is not recursive: nothing that may call back
// into the Vm can run while it is held.
struct Vm::Impl {
  mutable std::shared_mutex mutex;
  std::vector<std::string> path;
  // Holds at most one module of a name: compileModule() takes the old one out first, and
  // loadModule() looks again before it adds.
  std::vector<std::shared_ptr<Module>> modules;       // loaded, newest last
  // Frames and the sessions' statics refer to modules by bare pointer. Keeping the old module also
  // keeps its address from being reused, so a new module cannot be taken for it.
  std::vector<std::shared_ptr<Module>> retired;       // replaced modules stay alive for running code
  std::vector<void*> libraries;
  // The inverse of symbolNames: the name at index i has the id i. Entries are only added, so an id
  // stays good for the life of the process.
  std::unordered_map<std::string, int32_t> symbols;
  std::vector<std::string> symbolNames;
  xbase::FunctionRegistry functions;
  // Keys are upper case. The add functions convert the name, the find functions do not, so a
  // lookup must pass it in upper case already.
  std::unordered_map<std::string, VmNative> natives, fallbacks;
  std::function<std::unique_ptr<WorkAreas>(Session&)> workAreaFactory;
};

Vm& Vm::instance() {
  static Vm* vm = new Vm();  // never destroyed: sessions on other threads may outlive static teardown
  return *vm;
}

Vm::Vm() : impl_(std::make_unique<Impl>()) {
  impl_->functions.addAll(xbase::FunctionRegistry::core());
  impl_->symbolNames.emplace_back();  // symbol 0 is unused
  if (const char* env = std::getenv("ZORV_SCRIPT_PATH")) {
    std::string s(env);
    size_t p = 0;
    // Splits at semicolons and drops empty parts. For "a;;b" p goes 0, 2, 3: it takes "a", skips
    // the empty part where e equals p, takes "b" up to the end, and p = 5 ends the loop.
    while (p <= s.size()) {
      size_t e = s.find(';', p);
      if (e == std::string::npos) e = s.size();
      if (e > p) impl_->path.push_back(s.substr(p, e - p));
      p = e + 1;
    }
  }
  registerBuiltins(*this);
  registerWorkAreas(*this);
  registerFileFunctions(*this);
}

void Vm::setScriptPath(std::vector<std::string> folders) {
  std::unique_lock l(impl_->mutex);
  impl_->path = std::move(folders);
}

std::vector<std::string> Vm::scriptPath() const {
  std::shared_lock l(impl_->mutex);
  return impl_->path;
}

std::vector<std::shared_ptr<Module>> Vm::modules() const {
  std::shared_lock l(impl_->mutex);
  return impl_->modules;
}

// Compiles a text handed in by the host and puts it in place of a loaded module of the same name.
// The name is cut at its first dot and upper-cased, so "foo.prg" becomes FOO; without a dot the
// file name gets ".prg".
std::shared_ptr<Module> Vm::compileModule(std::string_view name, std::string_view source) {
  std::string file(name);
  std::string base = base::fileName(file);
  auto dot = base.find('.');
  std::string modName = base::asciiUpper(dot == std::string::npos ? base : base.substr(0, dot));
  if (dot == std::string::npos) file += ".prg";
  // Compiled before the lock is taken: the compiler calls Vm::symbol(), which locks the same mutex
  // and would block for ever.
  auto m = compileSource(modName, file, source);
  std::unique_lock l(impl_->mutex);
  auto& mods = impl_->modules;
  for (auto it = mods.begin(); it != mods.end(); ++it)
    if ((*it)->name == m->name) {
      impl_->retired.push_back(*it);
      mods.erase(it);
      break;
    }
  mods.push_back(m);
  return m;
}

// A module already loaded under the same stem is returned whatever folder or extension is asked
// for; these matter only for the first load. The search and the compilation run without the lock,
// so two threads may do the same work, and the first to finish wins.
std::shared_ptr<Module> Vm::loadModule(std::string_view name) {
  std::string n(name);
  std::string base = base::fileName(base::toLinuxPath(n));
  std::string ext = base::asciiUpper(base::extension(base));
  std::string stem = base::asciiUpper(ext.empty() ? base : base.substr(0, base.size() - ext.size()));
  {
    std::shared_lock l(impl_->mutex);
    for (auto& m : impl_->modules)
      if (m->name == stem) return m;
  }
  std::optional<std::string> found;
  // A name with a folder in it is tried as given first. If that finds nothing, only its last part
  // is looked for in the script path.
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos) found = base::findExisting(base::toLinuxPath(n));
  // The order of folders outranks the kind of file: for a name without extension a .bdll in the
  // first folder is taken before a .prg in the second. scriptPath() returns a copy, so the path
  // may be set anew meanwhile.
  for (auto& folder : scriptPath()) {
    if (found) break;
    if (!ext.empty()) found = base::findExisting(base::joinPath(folder, base));
    if (!found) found = base::findExisting(base::joinPath(folder, stem + ".prg"));
    if (!found) found = base::findExisting(base::joinPath(folder, stem + ".bdll"));
  }
  if (!found) {
    ErrorInfo e = xbase::makeError(xbase::EG_NOFUNC, 1, n);
    e.subSystem = "VM";
    e.description = "Module not found: " + n;
    throw XbError(std::move(e));
  }
  auto text = base::readFile(*found);
  if (!text) {
    ErrorInfo e = xbase::makeError(xbase::EG_NOFUNC, 2, n);
    e.subSystem = "VM";
    e.description = "Cannot read module: " + *found;
    throw XbError(std::move(e));
  }
  auto m = compileSource(stem, *found, *text);
  std::unique_lock l(impl_->mutex);
  // The lock was free during the compilation, so the name is looked up again. Every session must
  // get the same Module object, because statics are kept by its address.
  for (auto& old : impl_->modules)
    if (old->name == stem) return old;  // another thread was quicker
  impl_->modules.push_back(m);
  return m;
}

// Only an absolute path is taken, since dlopen() would look for a bare name in the system's
// library folders. RTLD_NOW makes a library with unresolved functions fail here, with a message,
// and not in the middle of a script's call.
bool Vm::addNativeLibrary(const std::string& absolutePath, std::string* error) {
  if (absolutePath.empty() || absolutePath[0] != '/') {
    if (error) *error = "not an absolute path: " + absolutePath;
    return false;
  }
  void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (error) *error = dlerror();
    return false;
  }
  addNativeHandle(h);
  return true;
}

// Null and a handle already listed are ignored. The order of adding counts: findNative() asks the
// newest library first. The handles are kept open, as function pointers taken from them are handed
// out.
void Vm::addNativeHandle(void* h) {
  if (!h) return;
  std::unique_lock l(impl_->mutex);
  for (void* x : impl_->libraries)
    if (x == h) return;
  impl_->libraries.push_back(h);
}

namespace {
// Libraries of the installation that the process has loaded (the bridge the shell loaded by
// name, for one): those in the folder of this library. System libraries are never searched.
std::vector<std::string> installationLibraries() {
  Dl_info self{};
  std::string folder;
  // The address of this very function tells dladdr() which library the code is in. If that fails
  // the folder stays empty and the condition below matches nothing.
  if (dladdr(reinterpret_cast<void*>(&installationLibraries), &self) && self.dli_fname)
    folder = base::parentPath(self.dli_fname);
  std::pair<std::string, std::vector<std::string>> ctx{folder, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& c = *static_cast<std::pair<std::string, std::vector<std::string>>*>(data);
        if (info->dlpi_name && info->dlpi_name[0] == '/' && !c.first.empty() &&
            base::parentPath(info->dlpi_name) == c.first)
          c.second.emplace_back(info->dlpi_name);
        // Zero lets dl_iterate_phdr() go on to the next library; any other value would stop it.
        return 0;
      },
      &ctx);
  return ctx.second;
}
}  // namespace

// Libraries added by the host come first, newest to oldest, then those of the installation folder.
// Null means that none exports the name.
VMNativeFunc Vm::findNative(const std::string& upperName) const {
  // only names that are upper case are looked up: a C export with any lower-case letter is
  // not a script function
  for (char c : upperName)
    if (c >= 'a' && c <= 'z') return nullptr;
  {
    std::shared_lock l(impl_->mutex);
    for (auto it = impl_->libraries.rbegin(); it != impl_->libraries.rend(); ++it)
      if (void* p = dlsym(*it, upperName.c_str())) return reinterpret_cast<VMNativeFunc>(p);
  }
  for (auto& path : installationLibraries()) {
    // RTLD_NOLOAD gives a handle only for a library that is loaded already. One unloaded since the
    // list was made yields null and is passed over.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) continue;
    void* p = dlsym(h, upperName.c_str());
    dlclose(h);  // NOLOAD took a reference of its own; the library stays loaded
    if (p) return reinterpret_cast<VMNativeFunc>(p);
  }
  return nullptr;
}

const xbase::FunctionRegistry& Vm::functions() const { return impl_->functions; }

VmNative Vm::findVmNative(std::string_view upperName) const {
  std::shared_lock l(impl_->mutex);
  auto it = impl_->natives.find(std::string(upperName));
  return it == impl_->natives.end() ? nullptr : it->second;
}

void Vm::addVmNative(std::string_view name, VmNative fn) {
  std::unique_lock l(impl_->mutex);
  impl_->natives[base::asciiUpper(name)] = fn;
}

VmNative Vm::findFallbackNative(std::string_view upperName) const {
  std::shared_lock l(impl_->mutex);
  auto it = impl_->fallbacks.find(std::string(upperName));
  return it == impl_->fallbacks.end() ? nullptr : it->second;
}

void Vm::addFallbackNative(std::string_view name, VmNative fn) {
  std::unique_lock l(impl_->mutex);
  impl_->fallbacks[base::asciiUpper(name)] = fn;
}

// Gives the id of a name, making one at its first use. Most calls end under the shared lock;
// emplace() under the exclusive lock looks again, so two threads that both missed the name get the
// same id. As index 0 is taken by the empty entry, the first name gets 1.
int32_t Vm::symbol(std::string_view upperName) {
  std::string n = base::asciiUpper(upperName);
  {
    std::shared_lock l(impl_->mutex);
    auto it = impl_->symbols.find(n);
    if (it != impl_->symbols.end()) return it->second;
  }
  std::unique_lock l(impl_->mutex);
  auto [it, added] = impl_->symbols.emplace(n, int32_t(impl_->symbolNames.size()));
  if (added) impl_->symbolNames.push_back(n);
  return it->second;
}

// Zero, negative and unknown ids give an empty string. The name is returned as a copy because
// symbolNames may move its strings when another thread adds one.
std::string Vm::symbolName(int32_t id) const {
  std::shared_lock l(impl_->mutex);
  return id > 0 && size_t(id) < impl_->symbolNames.size() ? impl_->symbolNames[size_t(id)] : std::string();
}

void Vm::setWorkAreaFactory(std::function<std::unique_ptr<WorkAreas>(Session&)> f) {
  std::unique_lock l(impl_->mutex);
  impl_->workAreaFactory = std::move(f);
}

std::unique_ptr<WorkAreas> Vm::makeWorkAreas(Session& s) const {
  std::function<std::unique_ptr<WorkAreas>(Session&)> f;
  {
    std::shared_lock l(impl_->mutex);
    // The factory is copied out and called without the lock, so it may use the Vm itself. Without
    // a factory the session gets null, which is why its methods test workAreas_ before use.
    f = impl_->workAreaFactory;
  }
  return f ? f(s) : nullptr;
}

// ---- sessions ----

namespace {
class SessionResolver final : public xbase::Resolver {
 public:
  SessionResolver() : xbase::Resolver(&Vm::instance().functions()) {}
  xbase::FunctionBinding resolveFunction(std::string_view) override { return {}; }
};
}  // namespace

namespace {
// Turns an error object back into the exception XbError; any other argument raises an argument
// error. Session::error() recognises this block by identity and throws without calling it, so this
// code runs only when the block is evaluated directly.
class DefaultErrorHandler final : public xbase::Block {
 public:
  Value call(xbase::Context&, Args args) override {
    if (auto* e = dynamic_cast<xbase::ErrorObject*>(args[0].deref().objectObj())) throw XbError(e->info());
    throw XbError(xbase::makeError(xbase::EG_ARG, 0, "ERRORBLOCK", {args[0].deref()}));
  }
  int paramCount() const override { return 1; }
};
}  // namespace

const Value& defaultErrorBlock() {
  // One block for the whole process: Session::error() compares a session's errorBlock with it to
  // tell whether the script has set a handler of its own.
  static const Value* block = [] {
    xbase::Heap::Use none(nullptr);  // every session's, no session's heap
    return new Value(Value::block(new DefaultErrorHandler()));  // never released
  }();
  return *block;
}

Session::Session() : xbase::Context(&Vm::instance().functions()) {
  errorBlock = defaultErrorBlock();
  c_.impl = this;
  c_.sets = &sets;
  valueStack.resize(1 << 16);
  sets.console = 1;
  sets.alternateHandle = sets.extraHandle = sets.printerHandle = -1;
  std::strcpy(sets.device, "SCREEN");
  sets.typeAhead = 16;
  sets.eventMask = 128;  // INKEY waits for keys
  std::strcpy(sets.color, kDefaultColours);
  sets.epoch = settings.epoch;
  std::snprintf(sets.dateFormat, sizeof sets.dateFormat, "%s", settings.dateFormat().c_str());
  sets.century = settings.century();
  resolver_ = std::make_unique<SessionResolver>();
  // Comes last because the factory is given this session while it is still being built: the
  // settings and the value stack must be in place by then.
  workAreas_ = Vm::instance().makeWorkAreas(*this);
}

namespace {
// The hosts' session-end listeners: told under the shared lock, so a removal waits for a telling.
struct EndListeners {
  std::shared_mutex mutex;
  std::vector<std::pair<VMSessionEndFunc, void*>> list;
};
EndListeners& endListeners() {
  static auto* listeners = new EndListeners();  // never destroyed: sessions may end during teardown
  return *listeners;
}
}  // namespace

// A pair of function and context is listed once, so adding it again does not have it told twice. A
// listener must not add or remove listeners while it is being told: that needs the exclusive lock,
// and its own thread holds the shared one.
void addSessionEndListener(VMSessionEndFunc fn, void* context) {
  if (!fn) return;
  EndListeners& l = endListeners();
  std::unique_lock lock(l.mutex);
  for (auto& [f, c] : l.list)
    if (f == fn && c == context) return;
  l.list.emplace_back(fn, context);
}

// When this returns, no telling is running and none will start with this pair, so the caller may
// then free the context or unload the function's code.
void removeSessionEndListener(VMSessionEndFunc fn, void* context) {
  EndListeners& l = endListeners();
  std::unique_lock lock(l.mutex);
  std::erase(l.list, std::pair{fn, context});
}

ScriptFiles& Session::files() {
  if (!files_) files_ = std::make_unique<ScriptFiles>();
  return *files_;
}

Session::~Session() {
  {
    // Before anything of the session goes: a host may still be finishing a call with it.
    EndListeners& l = endListeners();
    // The lock is shared, so sessions may end on several threads at once. SessionWatch's listener
    // can wait here until another thread's Use() is done; the session must stay whole until the
    // loop ends.
    std::shared_lock lock(l.mutex);
    for (auto& [fn, context] : l.list) fn(&c_, context);
  }
  free(c_.methodName);
  c_.methodName = nullptr;
  // what the session held goes first, then the cycles among it; the rest is someone else's
  if (currentSession() == this) setCurrentSession(nullptr);
  // The members are emptied by hand, not left to their destructors, because heap.collect() can
  // free the cycles only once the session itself holds no reference into them.
  workAreas_.reset();
  files_.reset();
  valueStack.clear();
  statics_.clear();
  vars_.clear();
  privates_.clear();
  items.clear();
  cells_.clear();
  pushStack.clear();
  errorBlock = Value();
  returnItem = Value();
  heap.collect();
}

xbase::Resolver& Session::resolver() { return *resolver_; }

// Counts the expression library and the VM's own natives. Fallback natives are left out.
bool Session::isLibraryFunction(std::string_view name) const {
  std::string upper = base::asciiUpper(name);
  return Vm::instance().functions().find(upper) || Vm::instance().findVmNative(upper);
}

// Gives the slot of a symbol, or null for an id below 1 or, without `create`, for one past the
// end. A slot may stand for a variable that does not exist, so callers test `exists`. Growth
// leaves 16 spare: creating symbol 40 in an empty table makes 56 slots.
Memvar* Session::memvar(int32_t sym, bool create) {
  if (sym <= 0) return nullptr;
  if (size_t(sym) >= vars_.size()) {
    if (!create) return nullptr;
    vars_.resize(size_t(sym) + 16);
  }
  return &vars_[size_t(sym)];
}

Memvar* Session::memvar(std::string_view name, bool create) {
  return memvar(Vm::instance().symbol(name), create);
}

// Saves the whole slot, even one whose variable does not exist, so that releasePrivates() can also
// make the name vanish again.
void Session::makePrivate(int32_t sym) {
  Memvar* m = memvar(sym, true);
  privates_.push_back({sym, std::move(*m)});
  *m = Memvar{Value(), true, false};
}

void Session::makePublic(int32_t sym) {
  Memvar* m = memvar(sym, true);
  if (m->exists) return;
  *m = Memvar{Value::logical(false), true, true};
}

// makePublic() leaves an existing variable alone, but its value is overwritten here, also when it
// is a private that hides a public.
void Session::setPublic(std::string_view name, const Value& v) {
  int32_t sym = Vm::instance().symbol(name);
  makePublic(sym);
  memvar(sym)->value = v;
}

void Session::releasePrivates(size_t mark) {
  // Newest first, which matters when a name was made private twice. With x unset, then 1, then 2,
  // undoing gives 1 and then unset; the other way round x would stay 1.
  while (privates_.size() > mark) {
    PrivEntry& e = privates_.back();
    vars_[size_t(e.sym)] = std::move(e.saved);
    privates_.pop_back();
  }
}

// Lends a place for a value that code needs to point to. Take cellMark() before and call
// releaseCells() with it after, as error() does; the pointer is dead from then on, since the cell
// is emptied and lent again.
Value* Session::borrowCell(Value v) {
  if (cellsUsed_ == cells_.size()) cells_.emplace_back();
  Value* cell = &cells_[cellsUsed_++];
  *cell = std::move(v);
  return cell;
}

void Session::releaseCells(size_t mark) {
  while (cellsUsed_ > mark) cells_[--cellsUsed_] = Value();
}

// Hands out a pending error once; `out` is untouched when there is none.
bool Session::takePending(ErrorInfo& out) {
  if (!hasPending_) return false;
  out = std::move(pending_);
  hasPending_ = false;
  return true;
}

// Makes a module's statics at the session's first use of it, so each session has its own set.
std::vector<Value>& Session::statics(const Module* m) {
  auto it = statics_.find(m);
  if (it != statics_.end()) return it->second;
  // The entry exists before the initialisers run, so one that calls a function of the same module
  // finds it and does not start the initialising over.
  auto& v = statics_[m];
  v.resize(size_t(m ? m->nstatics : 0));
  if (!m) return v;
  VMDebugHooks* h = debugQuiet ? nullptr : g_debugHooks.load();
  if (h && h->onModuleStatics) {
    std::string block(8, '\0');
    block += '3';
    block += m->fileName;
    h->onModuleStatics(c(), block.c_str());
    if (h->onStaticName)
      for (int i = 0; i < m->nstatics; ++i) h->onStaticName(c(), m->staticNames[size_t(i)].c_str(), 0, i, depth);
    if (h->onModuleStaticsEnd) h->onModuleStaticsEnd(c());
  }
  Frame fr{this, nullptr, nullptr, m};
  fr.statics = &v;
  // Runs in the order of declaration, each storing its result before the next, so with STATIC a :=
  // 2, b := a + 1 the second finds 2 and stores 3.
  for (auto& [idx, e] : m->staticInits) v[size_t(idx)] = e->f(*e, fr);
  return v;
}

// ---- xbase::Context: names and calls of texts evaluated by the expression engine ----

Value Session::getName(const xbase::Node& n) {
  // A plain name is a memory variable first and a field second. M->x looks only at variables;
  // FIELD->x and any other alias look only at fields.
  if (n.alias.empty() || n.alias == "M") {
    if (Memvar* m = memvar(n.name); m && m->exists) return m->value.deref();
  }
  if (n.alias != "M")
    if (workAreas_) {
      Value out;
      if (workAreas_->getField(*this, n.alias == "FIELD" ? "" : n.alias, n.name, out)) return out;
    }
  ErrorInfo e = xbase::makeError(xbase::EG_NOVAR, xbase::kErrNoVariable, n.name);
  e.description = "Variable does not exist: " + n.name;
  return error(std::move(e));
}

void Session::setName(const xbase::Node& n, const Value& v) {
  if (Memvar* m = memvar(n.name); m && m->exists) {
    // A variable that holds a reference is written through, so the variable it refers to changes;
    // storing into the slot would cut the link.
    if (m->value.isRef()) const_cast<Value&>(m->value.deref()) = v;
    else m->value = v;
    return;
  }
  if (workAreas_ && workAreas_->putField(*this, n.alias == "FIELD" ? "" : n.alias, n.name, v)) return;
  // A name that is neither variable nor field becomes a private, which goes when releasePrivates()
  // unwinds past it.
  makePrivate(Vm::instance().symbol(n.name));
  memvar(n.name)->value = v;
}

Value Session::callFunction(const xbase::Node& call, Args args) {
  return callResolved(*this, call.name, frames.empty() ? nullptr : frames.back()->mod, args.data(), args.size());
}

Value Session::send(const Value& target, std::string_view msg, Args args) {
  return sendTo(*this, target, msg, args.data(), args.size());
}

Value Session::self() { return frames.empty() ? Value() : frames.back()->self; }

namespace {
ErrorInfo noAlias(std::string_view alias) {
  ErrorInfo e = xbase::makeError(xbase::EG_NOALIAS, xbase::kErrNoAlias, alias);
  e.description = "Alias does not exist: " + std::string(alias);
  return e;
}
}  // namespace

Value Session::inAlias(std::string_view alias, const Value* aliasValue, const std::function<Value()>& body) {
  if (aliasValue) return inAreaOf(*aliasValue, body);
  Value out;
  if (workAreas_ && workAreas_->inAlias(*this, alias, body, out)) return out;
  return error(noAlias(alias));
}

Value Session::inAreaOf(const Value& aliasValue, const std::function<Value()>& body) {
  const Value& a = aliasValue.deref();
  Value out;
  if (a.isNumeric()) {
    const int64_t n = a.asInteger();
    // Area 0 means a free area. Other numbers are clamped before the cast to int: 4294967297 would
    // wrap round to area 1, but becomes 1048576. The error below still names the number the script
    // gave.
    const int number = n == 0 && workAreas_ ? workAreas_->freeArea() : int(std::clamp<int64_t>(n, -1, 1 << 20));
    if (workAreas_ && workAreas_->inArea(*this, number, body, out)) return out;
    return error(noAlias(std::to_string(n)));
  }
  if (a.isString()) {
    std::string name = base::asciiUpper(base::trimBlanks(a.str()));
    if (name == "M" || name == "MEMVAR") return body();
    if (workAreas_) {
      if (workAreas_->inAlias(*this, name, body, out)) return out;
      // A name that is no alias in use does not fail at once: the body is run in a free area, and
      // the error follows only if that is refused too.
      if (workAreas_->inArea(*this, workAreas_->freeArea(), body, out)) return out;
    }
    return error(noAlias(name));
  }
  return error(xbase::argError(xbase::kErrMacroType, "&", {a}));
}

// Throws, unless the script's handler answers an error that allows a substitute: then its value is
// returned, and callers pass it on as the result. An error raised while the handler runs is thrown
// directly, so a failing handler cannot call itself without end.
Value Session::error(ErrorInfo e) {
  // TYPE() probes an expression: its errors never reach the script's handler
  if (probing) throw XbError(std::move(e));
  if (errorBlock.sameObject(defaultErrorBlock())) {
    // Nothing of the script's handles it: a debugger sees the stack before it unwinds.
    if (auto hook = g_debugRunError.load(std::memory_order_acquire); hook && !recovering && !debugQuiet) {
      // What the hook evaluates may borrow cells; they are given back so that the session is as it
      // was before the throw.
      size_t mark = cellMark();
      hook(c());
      releaseCells(mark);
    }
    throw XbError(std::move(e));
  }
  if (errorBlock.isBlock() && !inErrorHandler) {
    inErrorHandler = true;
    // Clears the flag on every way out, also when the handler leaves by an exception; otherwise
    // later errors would pass the handler by.
    struct Reset {
      bool& f;
      ~Reset() { f = false; }
    } reset{inErrorHandler};
    bool subst = e.canSubstitute;
    Value obj = xbase::makeErrorObject(e);
    Value r = errorBlock.blockObj()->call(*this, Args(&obj, 1));
    if (subst) return r;
  }
  throw XbError(std::move(e));
}

// ---- calls from outside ----

namespace {
using Current = SessionScope;
}  // namespace

Value Session::call(std::string_view name, std::vector<Value> args) {
  Current cur(this);
  const Module* from = frames.empty() ? nullptr : frames.back()->mod;
  return callResolved(*this, base::asciiUpper(name), from, args.data(), int(args.size()));
}

Value Session::sendMessage(const Value& target, std::string_view msg, std::vector<Value> args) {
  Current cur(this);
  return sendTo(*this, target, base::asciiUpper(msg), args.data(), int(args.size()));
}

Value Session::evalBlock(const Value& block, std::vector<Value> args) {
  Current cur(this);
  const Value& b = block.deref();
  if (!b.isBlock()) return error(xbase::makeError(xbase::EG_ARG, 1004, "EVAL", {b}));
  return b.blockObj()->call(*this, Args(args.data(), int(args.size())));
}

namespace {
// The module for texts evaluated while no script function runs: compileExpression() needs one, and
// no frame can supply it. It is shared by all sessions.
std::shared_ptr<Module> scratchModule() {
  static std::shared_ptr<Module> m = [] {
    auto x = std::make_shared<Module>();
    x->name = "(EVAL)";
    x->fileName = "(eval)";
    return x;
  }();
  return m;
}
}  // namespace

Value Session::evalText(std::string_view text) {
  Current cur(this);
  Module* m = frames.empty() ? scratchModule().get() : const_cast<Module*>(frames.back()->mod);
  // `code` owns the compiled function and must live until callFunc() returns, which gets only a
  // pointer into it.
  auto code = compileExpression(*m, text);
  return callFunc(&code->fn, *this, nullptr, 0, nullptr);
}

Value Session::runModuleFunction(std::string_view module, std::string_view function, std::vector<Value> args) {
  Current cur(this);
  // The shared pointer keeps the module alive during the call, to which only the bare pointer is
  // passed.
  auto m = Vm::instance().loadModule(module);
  return callResolved(*this, base::asciiUpper(function), m.get(), args.data(), int(args.size()));
}

// ---- Params ----

Params::Params(xbase::Context& ctx, Args args) : s_(static_cast<Session&>(ctx)), args_(args) {}

// Arguments count from 1, so item(1) is args_[0]. One passed by reference is followed to the
// caller's value.
const Value& Params::item(int n) const { return args_[n - 1].deref(); }
bool Params::byRef(int n) const { return args_[n - 1].isRef(); }

// NIL, an argument left out, gives the default; a type that does not fit gives 0. A string of one
// character gives its code as a signed byte: "A" is 65, the byte 0xFF is -1.
int32_t Params::ni(int n, int32_t def) const {
  const Value& v = item(n);
  if (v.isNumeric()) return int32_t(v.asInteger());
  if (v.isLogical()) return v.logical();
  if (v.isString() && v.str().size() == 1) return int32_t(static_cast<signed char>(v.str()[0]));
  return v.isNil() ? def : 0;
}
// Like ni() in 64 bits, but a date gives its day number.
int64_t Params::nl(int n, int64_t def) const {
  const Value& v = item(n);
  if (v.isDate()) return v.julian();
  if (v.isNumeric()) return v.asInteger();
  return v.isNil() ? def : ni(n, 0);
}
double Params::nd(int n, double def) const {
  const Value& v = item(n);
  if (v.isNumeric()) return v.asDouble();
  return v.isNil() ? def : 0;
}
std::string_view Params::c(int n) const { return item(n).str(); }
bool Params::l(int n, bool def) const {
  const Value& v = item(n);
  if (v.isLogical()) return v.logical();
  if (v.isNumeric()) return v.asDouble() != 0;
  return v.isNil() ? def : false;
}
int32_t Params::julian(int n) const { return item(n).isDate() ? item(n).julian() : 0; }

// Writes into the caller's variable, which works only for an argument passed by reference; for
// others nothing changes and the result is false.
bool Params::store(int n, const Value& v) const {
  if (!byRef(n)) return false;
  const_cast<Value&>(args_[n - 1].deref()) = v;
  return true;
}

void Params::raise(int code, std::string_view subsystem, std::string_view text, std::string_view extra) const {
  ErrorInfo e;
  e.genCode = xbase::EG_ARG;
  e.subCode = code;
  e.subSystem = std::string(subsystem);
  e.description = std::string(text) + std::string(extra);
  s_.error(e);
  // Reached when the script's handler returns a value: raise() must not come back to a function
  // whose arguments are wrong. error() got a copy, so `e` is still whole here.
  throw XbError(std::move(e));
}

}  // namespace zorv::vm
