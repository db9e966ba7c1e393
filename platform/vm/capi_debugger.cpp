// What the debugger reads and sets in a session: hooks, line marks, frames, variables, SETs,
// objects and code blocks, and evaluation in a held session.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/base/text.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"
#include "platform/vm/dbghooks.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

// Answers a debugger's questions about a session and takes its hooks and breakpoints. Hooks, the
// all-lines switch and the marks' generation are process-wide atomics, while frames, variables and
// settings are read from the session named. Depths and indexes count from 1, and an entry that
// does not exist gives 0, an empty text or a null item, with -1 for the depth of an unknown
// session. Values are handed out as copies. Calls that run script code raise debugQuiet meanwhile
// and put back the session's earlier error when they succeed.
const char zorv::vm::capi::kDebuggerPart = 0;

extern "C" {

ZORVVM_API void dbgSetRuntimeDebug(VMDebugHooks* hooks) {
  // A new debugger knows no session and no module yet: every line reaches it until it answers.
  g_debugGeneration.fetch_add(1, std::memory_order_acq_rel);
  g_debugAllLines.store(0, std::memory_order_relaxed);
  // The hooks are published last, with release order: a thread that loads the new pointer with
  // acquire also sees the new generation and the cleared all-lines switch.
  g_debugHooks.store(hooks, std::memory_order_release);
}

ZORVVM_API void dbgSetRunErrorHook(VMRunErrorHook hook) { g_debugRunError.store(hook, std::memory_order_release); }

ZORVVM_API void dbgSetAllLines(int on) { g_debugAllLines.store(on ? 1 : 0, std::memory_order_release); }

// Each set of marks carries the generation it was made under, so raising the number outdates the
// marks of all modules at once without visiting them.
ZORVVM_API void dbgResetLineMarks(void) { g_debugGeneration.fetch_add(1, std::memory_order_acq_rel); }

// The session running on the calling thread (a hook asking about its own script) is read
// directly: no look-up in the register on every line.
static const Frame* frameAt(DynVMSession* vm, int depth) {
  // Depth 1 is frames[0], so the number dbgCallDepth returns names the last frame.
  if (Session* own = currentSession(); own && own->c() == vm)
    return depth >= 1 && size_t(depth) <= own->frames.size() ? own->frames[size_t(depth - 1)] : nullptr;
  auto s = heldSession(vm);
  if (!s || depth < 1 || size_t(depth) > s->frames.size()) return nullptr;
  return s->frames[size_t(depth - 1)];
}

// The depth only serves to find a module: the marks belong to that module and apply to each
// function in it, replacing its earlier set. A count of 0 is valid and stores an empty set.
ZORVVM_API int dbgSetLineMarks(DynVMSession* vm, int depth, const int* lines, int count) {
  const Frame* f = frameAt(vm, depth);
  if (!f || !f->mod || count < 0 || (count > 0 && !lines)) return 0;
  auto marks = std::make_unique<DebugLineMarks>();
  marks->generation = g_debugGeneration.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    // Line numbers outside 1 to 16777216 are skipped, not refused. The upper limit bounds the
    // table, which needs a slot for each line up to the highest one marked.
    if (lines[i] < 1 || lines[i] > 1 << 24) continue;
    if (size_t(lines[i]) >= marks->lines.size()) marks->lines.resize(size_t(lines[i]) + 1);
    marks->lines[size_t(lines[i])] = 1;
  }
  // Lines read the marks they loaded without a lock, so marks replaced are kept, not freed: one
  // small record for each module and change of breakpoints.
  static std::mutex retiredMutex;
  static std::vector<std::unique_ptr<DebugLineMarks>> retired;
  // The lock covers the comparison, the exchange and the list, so two debugger threads setting
  // marks cannot interleave between them.
  std::lock_guard l(retiredMutex);
  const DebugLineMarks* old = f->mod->debugMarks.load(std::memory_order_acquire);
  // Sending the same lines again within one generation stores nothing, so the retired list grows
  // only when something changed.
  if (old && old->generation == marks->generation && old->lines == marks->lines) return 1;
  // The module holds a bare pointer and the retired list owns the record, the current one
  // included. Moving the unique_ptr into the list does not move the record, so the address stored
  // here stays right.
  f->mod->debugMarks.store(marks.get(), std::memory_order_release);
  retired.push_back(std::move(marks));
  return 1;
}

ZORVVM_API int dbgCallDepth(DynVMSession* vm) {
  if (Session* own = currentSession(); own && own->c() == vm) return int(own->frames.size());
  auto s = heldSession(vm);
  // -1 tells an unknown session apart from a known one with no script running, which gives 0.
  return s ? int(s->frames.size()) : -1;
}
ZORVVM_API const char* dbgProcName(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->fn ? f->fn->procName.c_str() : "";
}
ZORVVM_API int dbgProcLine(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f ? f->line : 0;
}
// A block's level has no named locals of its own (its frame's function is the one it is in).
ZORVVM_API int dbgLocalCount(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->fn && !f->blk ? f->fn->nlocals : 0;
}
ZORVVM_API const char* dbgLocalName(DynVMSession* vm, int depth, int index) {
  const Frame* f = frameAt(vm, depth);
  if (!f || !f->fn || f->blk || index < 1 || index > f->fn->nlocals) return "";
  return f->fn->localNames[size_t(index - 1)].c_str();
}
// Past the named locals come the arguments the function names no parameter for.
ZORVVM_API VMItem* dbgLocal(DynVMSession* vm, int depth, int index) {
  auto s = heldSession(vm);
  const Frame* f = frameAt(vm, depth);
  // With 2 named locals and 4 slots the indexes 1 to 4 are valid. For 3 and 4 dbgLocalName gives
  // an empty text, so a caller has to name them itself.
  if (!s || !f || !f->fn || f->blk || index < 1 || index > std::max(f->fn->nlocals, f->nslots)) return nullptr;
  return borrow(*s, f->locals[index - 1].deref());
}
ZORVVM_API int dbgStaticCount(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->mod ? f->mod->nstatics : 0;
}
ZORVVM_API const char* dbgStaticName(DynVMSession* vm, int depth, int index) {
  const Frame* f = frameAt(vm, depth);
  if (!f || !f->mod || index < 1 || index > f->mod->nstatics) return "";
  return f->mod->staticNames[size_t(index - 1)].c_str();
}
ZORVVM_API VMItem* dbgStatic(DynVMSession* vm, int depth, int index) {
  auto s = heldSession(vm);
  const Frame* f = frameAt(vm, depth);
  if (!s || !f || !f->mod || index < 1 || index > f->mod->nstatics) return nullptr;
  // The names and their count come from the module, but the values come from the session, so two
  // sessions running one module each show their own statics.
  auto& st = s->statics(f->mod);
  return borrow(*s, st[size_t(index - 1)].deref());
}
ZORVVM_API VMItem* dbgMemvar(DynVMSession* vm, const char* name, int* kind) {
  auto s = heldSession(vm);
  if (kind) *kind = 0;
  if (!s || !name) return nullptr;
  Memvar* m = s->memvar(base::asciiUpper(name));
  if (!m || !m->exists) return nullptr;
  // 1 means public and 2 any other existing variable; 0, set above, stands for none found.
  if (kind) *kind = m->isPublic ? 1 : 2;
  return borrow(*s, m->value.deref());
}
ZORVVM_API int dbgMemvarCount(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return 0;
  int n = 0;
  // Walks the VM's symbol ids from 1 up to the first one without a name. Symbols belong to the
  // whole VM, so many have no variable in this session and are passed over.
  for (int32_t i = 1;; ++i) {
    if (Vm::instance().symbolName(i).empty()) break;
    if (Memvar* m = s->memvar(i); m && m->exists) ++n;
  }
  return n;
}
ZORVVM_API const char* dbgMemvarName(DynVMSession* vm, int index, int* kind) {
  auto s = heldSession(vm);
  if (kind) *kind = 0;
  if (!s) return "";
  int n = 0;
  for (int32_t i = 1;; ++i) {
    std::string name = Vm::instance().symbolName(i);
    if (name.empty()) break;
    // The same walk and test as in dbgMemvarCount, so indexes 1 to that count match as long as no
    // variable comes or goes in between. Each call starts again from the first symbol, so listing
    // all names costs a full walk per name.
    if (Memvar* m = s->memvar(i); m && m->exists && ++n == index) {
      if (kind) *kind = m->isPublic ? 1 : 2;
      return scratchText(s, name);
    }
  }
  return "";
}

}  // extern "C"

ZORVVM_API int dbgParamCount(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  // Taken from the frame, not the function: it is the number of arguments this call received,
  // which may differ from one call to the next.
  return f && f->fn && !f->blk ? f->nargs : 0;
}

namespace {
// One line of the settings listing. The fallback is what a row without a key shows, and also what
// a row with a key shows when asking SET() fails.
struct SetRow {
  const char* name;  // as the listing shows it
  const char* key;   // the name SET() knows it by, null when the VM keeps no such setting
  char kind;         // I integer, L logical, C text
  const char* fallback;
};
// The listing's order; "CENRUTY" is the listing's own spelling of CENTURY.
constexpr SetRow kSetRows[60] = {
    {"ALTERNATE", "ALTERNATE", 'L', ""}, {"AUTOPEN", nullptr, 'L', "T"}, {"AUTORDER", nullptr, 'I', "0"},
    {"AUTOSHARE", nullptr, 'I', "0"}, {"BELL", nullptr, 'L', "F"}, {"CANCEL", nullptr, 'L', "T"},
    {"CENRUTY", "CENTURY", 'L', ""}, {"CONFIRM", nullptr, 'L', "F"}, {"CONSOLE", "CONSOLE", 'L', ""},
    {"COLOR", "COLOR", 'C', ""}, {"DATEFORMAT", "DATEFORMAT", 'C', ""}, {"DEBUG", nullptr, 'L', "F"},
    {"DECIMALS", "DECIMALS", 'I', ""}, {"DEFAULT", nullptr, 'C', ""}, {"DELETED", "DELETED", 'L', ""},
    {"DELIMCHARS", nullptr, 'C', "::"}, {"DELIMITERS", nullptr, 'L', "F"}, {"DEVICE", "DEVICE", 'C', ""},
    {"EPOCH", "EPOCH", 'I', ""}, {"ESCAPE", nullptr, 'L', "T"}, {"EVENTMASK", "EVENTMASK", 'I', ""},
    {"EXACT", "EXACT", 'L', ""}, {"EXCLUSIVE", "EXCLUSIVE", 'L', ""}, {"EXIT", nullptr, 'L', "F"},
    {"EXTRA", "EXTRA", 'L', ""}, {"FIXED", nullptr, 'L', "F"}, {"GTMODE", nullptr, 'I', "0"},
    {"IDLEREPEAT", nullptr, 'L', "T"}, {"INSERT", nullptr, 'L', "F"}, {"INTENSITY", nullptr, 'L', "T"},
    {"MARGIN", "MARGIN", 'I', ""}, {"MBLOCKSIZE", nullptr, 'I', "64"}, {"MCENTER", nullptr, 'L', "F"},
    {"MESSAGE", nullptr, 'I', "0"}, {"MFILEEXT", nullptr, 'C', ""}, {"PATH", nullptr, 'C', ""},
    {"PRINTER", "PRINTER", 'L', ""}, {"SCOREBOARD", nullptr, 'L', "T"}, {"SCROLLBREAK", nullptr, 'L', "T"},
    {"SOFTSEEK", "SOFTSEEK", 'L', ""}, {"OPTIMIZE", nullptr, 'L', "T"}, {"FORCEOPT", nullptr, 'L', "F"},
    {"STRICTREAD", nullptr, 'L', "F"}, {"HARDCOMMIT", nullptr, 'L', "T"}, {"TRACE", nullptr, 'L', "F"},
    {"TRACEFILE", nullptr, 'C', ""}, {"TRACESTACK", nullptr, 'I', "0"}, {"TYPEAHEAD", "TYPEAHEAD", 'I', ""},
    {"UNIQUE", nullptr, 'L', "F"}, {"VIDEOMODE", nullptr, 'I', "0"}, {"FILECASE", nullptr, 'I', "0"},
    {"DIRCASE", nullptr, 'I', "0"}, {"DIRSEPARATOR", nullptr, 'C', "\\"}, {"ERRORLOOP", nullptr, 'I', "8"},
    {"OUTPUTSAFETY", nullptr, 'L', "T"}, {"DBFLOCKSCHEME", nullptr, 'I', "0"},
    {"BACKGROUNDTASKS", nullptr, 'L', "F"}, {"TRIMFILENAME", nullptr, 'L', "F"}, {"WRAP", nullptr, 'L', "F"},
    {"WINPRINTER", nullptr, 'L', "F"}};

// A counter, not a flag, so evaluations may nest and the session becomes loud again only when the
// outermost scope ends. dbgHooksQuiet lets the hooks read it.
struct QuietScope {
  Session* s;
  explicit QuietScope(Session* session) : s(session) { ++s->debugQuiet; }
  ~QuietScope() { --s->debugQuiet; }
};
}  // namespace

ZORVVM_API int dbgSetInfo(DynVMSession* vm, int row, const char** name, const char** value, char* type) {
  auto s = heldSession(vm);
  if (!s || row < 1 || row > 60) return 0;
  // A row is a place in the table, so inserting an entry renumbers those after it, and the limit
  // of 60 above must follow the table's size. Row 7 is kSetRows[6]: it asks SET("CENTURY") and a
  // true answer becomes "T", then ".T.".
  const SetRow& r = kSetRows[row - 1];
  std::string text = r.fallback;
  if (r.key) {
    QuietScope quiet(s.get());
    Value v;
    const ErrorInfo* had = s->lastError();
    // guarded clears the last error, so a copy is taken and put back afterwards. Looking at the
    // settings must not wipe out the script error the user is studying.
    std::optional<ErrorInfo> saved = had ? std::optional<ErrorInfo>(*had) : std::nullopt;
    if (guarded(s, [&] { v = s->call("SET", {Value::string(r.key)}); })) {
      if (v.isLogical()) text = v.logical() ? "T" : "F";
      else if (v.isNumeric()) text = std::to_string(v.asInteger());
      else if (v.isString()) text = std::string(v.str());
    }
    if (saved) s->setError(*saved);
    else s->clearError();
  }
  if (r.kind == 'L') text = text == "T" ? ".T." : ".F.";
  // Both texts are in place before their addresses are taken. They last until the session's
  // scratchList is used again, for example by the next row, so a caller copies them first.
  s->scratchList.resize(2);
  s->scratchList[0] = r.name;
  s->scratchList[1] = text;
  if (name) *name = s->scratchList[0].c_str();
  if (value) *value = s->scratchList[1].c_str();
  // Integer rows are reported as N; L and C go out unchanged.
  if (type) *type = r.kind == 'I' ? 'N' : r.kind;
  return 1;
}

ZORVVM_API int dbgObjectMembers(DynVMSession* vm, VMItem* object, const VMMemberText** members) {
  auto s = heldSession(vm);
  if (members) *members = nullptr;
  if (!s || !object) return 0;
  const Instance* in = dynamic_cast<const Instance*>(itemValue(object).objectObj());
  if (!in || !in->cls) return 0;
  const ClassDef* cls = in->cls;
  s->scratchList.clear();
  struct Row {
    std::string name;
    int kind, index;
  };
  std::vector<Row> rows;
  for (const auto& d : cls->allDatas) {
    auto it = cls->dataIndex.find(d);
    // Kind 1 is a data member with its index counted from 1, so a dataIndex of 0 is reported as 1.
    // An index of 0 means the member has no place there.
    rows.push_back({d, 1, it == cls->dataIndex.end() ? 0 : it->second + 1});
  }
  std::vector<std::pair<std::string, const FuncCode*>> methods(cls->allMethods.begin(), cls->allMethods.end());
  // Sorted by name, so the listing does not depend on the order in which the class stores its
  // methods.
  std::sort(methods.begin(), methods.end(), [](auto& a, auto& b) { return a.first < b.first; });
  // Methods are kind 0, or 3 when inline, and have no index. The classes above follow as kind 5,
  // nearest parent first.
  for (auto& [n, fn] : methods) rows.push_back({n, fn && fn->isInline ? 3 : 0, 0});
  for (const ClassDef* p = cls->parent; p; p = p->parent) rows.push_back({p->name, 5, 0});  // the classes above
  // The array belongs to the calling thread and lasts until its next call here, but the names in
  // it live in the session's scratchList and may be replaced sooner.
  static thread_local std::vector<VMMemberText> out;
  s->scratchList.reserve(rows.size());
  out.clear();
  for (auto& r : rows) {
    s->scratchList.push_back(r.name);
    out.push_back({nullptr, r.kind, r.index});
  }
  // Names are filled in by a second pass, once scratchList has stopped growing and its strings no
  // longer move.
  for (size_t i = 0; i < out.size(); ++i) out[i].name = s->scratchList[i].c_str();
  if (members) *members = out.data();
  return int(out.size());
}

ZORVVM_API int dbgBlockSource(DynVMSession* vm, VMItem* block, const char** module, int* line) {
  auto s = heldSession(vm);
  if (!s || !block) return 0;
  const VmBlock* b = dynamic_cast<const VmBlock*>(itemValue(block).blockObj());
  if (!b || !b->proto || b->proto->unit || !b->mod) return 0;
  if (module) *module = scratchText(s, b->mod->fileName);
  if (line) *line = b->proto->line;
  return 1;
}

// Runs a block, or sends a message to any value when one is given, without leaving a trace in the
// session's result and error when it succeeds. The caller releases the item returned.
ZORVVM_API VMItem* dbgEvalBlock(DynVMSession* vm, VMItem* block, const char* message, int argc, VMItem** argv) {
  auto s = heldSession(vm);
  if (!s || !block) return nullptr;
  QuietScope quiet(s.get());
  std::vector<Value> args;
  for (int i = 0; i < argc && argv; ++i) args.push_back(argv[i] ? itemValue(argv[i]) : Value());
  // Target and arguments are copied before guarded runs, because guarded may let go of borrowed
  // cells and these items may be such cells.
  Value target = itemValue(block);
  // A script stopped in the debugger may still be using the session's result cell, so its value is
  // put back whether or not the evaluation succeeds.
  Value savedReturn = s->returnItem;
  const ErrorInfo* had = s->lastError();
  std::optional<ErrorInfo> savedError = had ? std::optional<ErrorInfo>(*had) : std::nullopt;
  ++s->probing;  // errors end the evaluation; the script's ERRORBLOCK is not run
  Value r;
  bool ok = guarded(s, [&] {
    r = message ? s->sendMessage(target, base::asciiUpper(message), std::move(args)) : s->evalBlock(target, std::move(args));
  });
  --s->probing;
  s->returnItem = savedReturn;
  VMItem* result = ok ? keep(s, std::move(r)) : nullptr;
  // Only success restores the earlier error. After a failure the new error stays, so the debugger
  // can read why it got a null item.
  if (ok) {
    if (savedError) s->setError(*savedError);
    else s->clearError();
  }
  return result;
}

ZORVVM_API int dbgHooksQuiet(void) {
  // Asks about the session current on the calling thread, so a hook needs no session pointer.
  // Above 0 means a debugger's own evaluation is running there; 0 also covers a thread without a
  // session.
  Session* s = currentSession();
  return s ? s->debugQuiet : 0;
}

ZORVVM_API const char* dbgModuleSource(const char* fileName) {
  if (!fileName) return nullptr;
  static thread_local std::string path;
  for (auto& m : Vm::instance().modules())
    if (m && !m->path.empty() && strcasecmp(m->fileName.c_str(), fileName) == 0) {
      // The first module whose file name matches, ignoring case, and whose path is known wins. The
      // path is copied into this thread's own string, so the pointer lasts until the thread's next
      // successful look-up.
      path = m->path;
      return path.c_str();
    }
  return nullptr;
}
