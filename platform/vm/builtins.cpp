// The VM's own library: arrays, EVAL, memory variables, errors, objects, console output and SET.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/base/dates.h"
#include "platform/vm/code.h"
#include "platform/vm/hostcatalogue.h"
#include "platform/vm/ops.h"
#include "platform/vm/serverexports.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/format.h"

namespace zorv::vm {

// Supplies the native functions that scripts call by name, with a few helpers that other code can
// call directly. registerBuiltins binds each name to a function; a call arrives as a Params
// object, whose arguments are counted from 1, and the function answers with a Value. Bad arguments
// usually go through argError to the session's error handling, and its answer becomes the
// function's result. Settings are held twice, in the session's sets and in its settings object,
// and setValue keeps the two in step. Console functions all end in emit, while message boxes and
// client messages go out to the host program.
void registerThreadBuiltins(Vm& vm);

namespace {

// Gathers all arguments of the failed call into the error, and hands back what the session's error
// handling answers, so a caller can simply return it.
Value argError(Params& p, const char* fn, int code = xbase::kErrFuncArg) {
  std::vector<Value> args;
  for (int i = 1; i <= p.count(); ++i) args.push_back(p.item(i));
  return p.session().error(xbase::argError(code, fn, std::move(args)));
}

xbase::ArrayObj* arrayParam(Params& p, int n) { return p.item(n).arrayObj(); }

// The value must hold a block, since blockObj() is used without a test; callers check isBlock()
// first. The vector lives until the call is over because Args is given only its address and
// length.
Value evalBlock(Session& s, const Value& b, std::vector<Value> args) {
  return b.blockObj()->call(s, Args(args.data(), int(args.size())));
}

// Answers the added value, not the array. A call without a second argument still adds an element.
Value fAadd(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a) return argError(p, "AADD", 1123);
  a->items.push_back(p.item(2));
  return p.item(2);
}

Value fAsize(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a || !p.isNumeric(2)) return argError(p, "ASIZE");
  int64_t n = p.nl(2);
  // The upper limit of 2^26 (67,108,864) elements stops a wrong number from asking for a huge
  // block of memory; ARRAY uses the same limit for each dimension.
  if (n < 0 || n > (1 << 26)) return argError(p, "ASIZE");
  a->items.resize(size_t(n));
  return p.item(1);
}

// The array keeps its length: deleting element 2 of {10, 20, 30} gives {10, 30, empty}. A position
// outside the array changes nothing and is no error, and without a position the first element
// goes.
Value fAdel(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a) return argError(p, "ADEL");
  int64_t i = p.nl(2, 1);
  if (i >= 1 && size_t(i) <= a->items.size()) {
    a->items.erase(a->items.begin() + (i - 1));
    a->items.emplace_back();
  }
  return p.item(1);
}

// The mirror of ADEL, also at constant length: inserting at 2 in {10, 20, 30} gives {10, empty,
// 20}, and the last element is lost.
Value fAins(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a) return argError(p, "AINS");
  int64_t i = p.nl(2, 1);
  if (i >= 1 && size_t(i) <= a->items.size()) {
    a->items.insert(a->items.begin() + (i - 1), Value());
    a->items.pop_back();
  }
  return p.item(1);
}

// Answers the 1-based position of the first match, or 0 when there is none or the first argument
// is no array. A block is asked about each element in turn; other values are compared with the Eq
// operator.
Value fAscan(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a) return Value::integer(0);
  Session& s = p.session();
  const Value& what = p.item(2);
  // A start below 1 is raised to 1, so that start - 1 cannot wrap around in the unsigned type.
  // Start 2 and count 2 visit indexes 1 and 2, which are elements 2 and 3.
  size_t start = size_t(std::max<int64_t>(1, p.nl(3, 1)));
  size_t count = p.isNumeric(4) ? size_t(std::max<int64_t>(0, p.nl(4))) : a->items.size();
  // The size is read again on every turn because the block runs script code that may shrink the
  // array.
  for (size_t i = start - 1; i < a->items.size() && i < start - 1 + count; ++i) {
    Value el = a->items[i];
    bool hit;
    if (what.isBlock()) {
      hit = ops::truth(s, evalBlock(s, what, {el}));
    } else if (el.type() == what.type() || (el.isNumeric() && what.isNumeric())) {
      Value r = xbase::binaryOp(s, xbase::Op::Eq, el, what);
      hit = r.isLogical() && r.logical();
    } else {
      hit = false;
    }
    if (hit) return Value::integer(int64_t(i + 1));
  }
  return Value::integer(0);
}

Value fAsort(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a) return p.item(1);
  Session& s = p.session();
  size_t start = size_t(std::max<int64_t>(1, p.nl(2, 1)));
  // Leaves early for an empty array or a start past the end; the subtraction below relies on this,
  // as it would otherwise wrap around.
  if (start > a->items.size()) return p.item(1);
  size_t count = p.isNumeric(3) ? size_t(std::max<int64_t>(0, p.nl(3))) : a->items.size() - (start - 1);
  // The end is exclusive and cut to the array: with 5 elements, start 2 and count 3 give end 4, so
  // elements 2 to 4 are sorted and the others stay in place.
  size_t end = std::min(a->items.size(), start - 1 + count);
  Value block = p.item(4);
  auto first = a->items.begin() + long(start - 1), last = a->items.begin() + long(end);
  if (block.isBlock()) {
    // The block answers whether its first argument belongs before its second; a result that is not
    // logical counts as no. The sort is stable, so elements the block does not separate keep their
    // order.
    std::stable_sort(first, last, [&](const Value& x, const Value& y) {
      Value r = evalBlock(s, block, {x, y});
      return r.isLogical() && r.logical();
    });
  } else {
    std::stable_sort(first, last, [&](const Value& x, const Value& y) {
      // Unlike types are grouped by the order of the type enumeration, but an integer and a double
      // are compared by value.
      if (x.type() != y.type() && !(x.isNumeric() && y.isNumeric())) return int(x.type()) < int(y.type());
      if (x.isNumeric()) return x.asDouble() < y.asDouble();
      if (x.isString()) return xbase::compareStrings(x.str(), y.str(), true) < 0;
      if (x.isDate()) return x.julian() < y.julian();
      // False sorts before true.
      if (x.isLogical()) return !x.logical() && y.logical();
      // Arrays, blocks, objects and empty values have no order among their own kind, so they count
      // as equal and the stable sort leaves them in sequence.
      return false;
    });
  }
  return p.item(1);
}

Value fAeval(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a || !p.item(2).isBlock()) return argError(p, "AEVAL");
  // Holds the array in a local value while script code runs, and serves as the result afterwards.
  Value keep = p.item(1);
  size_t start = size_t(std::max<int64_t>(1, p.nl(3, 1)));
  size_t count = p.isNumeric(4) ? size_t(std::max<int64_t>(0, p.nl(4))) : a->items.size();
  for (size_t i = start - 1; i < a->items.size() && i < start - 1 + count; ++i)
    evalBlock(p.session(), p.item(2), {a->items[i], Value::integer(int64_t(i + 1))});
  return keep;
}

// Copies nested arrays by recursion, up to 64 levels; an array at level 64 is put into the copy as
// it is, which also ends the descent into an array that contains itself. Objects, blocks and
// references are not copied, unlike in deepCopy.
Value cloneValue(const Value& v, int depth = 0) {
  if (auto* a = v.arrayObj(); a && depth < 64) {
    std::vector<Value> items;
    items.reserve(a->items.size());
    for (auto& x : a->items) items.push_back(cloneValue(x, depth + 1));
    return Value::array(std::move(items));
  }
  return v;
}

}  // namespace

namespace {
// An empty copy of a container, registered in `done`, whose slots are queued to be filled from
// the original's; any other value is itself.
Value copyShell(const Value& v, std::unordered_map<const void*, Value>& done,
                std::vector<std::pair<const Value*, Value*>>& todo) {
  // The address of the container identifies it in the map, so two values that lead to the same
  // container get the same copy.
  const void* key = nullptr;
  switch (v.type()) {
    case Value::Type::Array: key = v.arrayObj(); break;
    case Value::Type::Ref: key = v.refCell(); break;
    case Value::Type::Object: key = v.objectObj(); break;
    case Value::Type::Block: key = v.blockObj(); break;
    default: return v;
  }
  // A container met before answers its existing copy, even if that is still unfilled. This keeps
  // sharing intact: in {b, b} both slots of the copy lead to one new b.
  if (auto it = done.find(key); it != done.end()) return it->second;
  auto queue = [&](const std::vector<Value>& from, std::vector<Value>& to) {
    // The target must have its final size before addresses of its slots are queued; resizing it
    // later would leave the queued pointers dangling.
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) todo.emplace_back(&from[i], &to[i]);
  };
  Value copy;
  if (auto* a = v.arrayObj()) {
    copy = Value::array();
    // Entered in the map before its contents are handled, as in the other branches, so an array
    // that holds itself finds its own copy and the work ends.
    done[key] = copy;
    queue(a->items, copy.arrayObj()->items);
  } else if (auto* c = v.refCell()) {
    copy = Value::reference(Value());
    done[key] = copy;
    todo.emplace_back(&c->value, &copy.refCell()->value);
  } else if (auto* in = dynamic_cast<Instance*>(v.objectObj())) {
    auto* n = new Instance();
    n->cls = in->cls;
    copy = Value::object(n);
    done[key] = copy;
    queue(in->fields, n->fields);
  } else if (auto* e = dynamic_cast<xbase::ErrorObject*>(v.objectObj())) {
    // The new error starts from the original's info; its argument slots and cargo are then queued,
    // so that containers in them are replaced by copies.
    auto* n = new xbase::ErrorObject(e->info());
    copy = Value::object(n);
    done[key] = copy;
    queue(e->info().args, n->info().args);
    todo.emplace_back(&e->cargo, &n->cargo);
  } else if (auto* b = dynamic_cast<VmBlock*>(v.blockObj())) {
    // Prototype, module and code are taken over from the original block, while its captured cells
    // and its self value are queued for copying. The copy therefore runs the same code on
    // variables of its own.
    auto* n = new VmBlock();
    n->proto = b->proto;
    n->mod = b->mod;
    n->code = b->code;
    copy = Value::block(n);
    done[key] = copy;
    queue(b->cells, n->cells);
    todo.emplace_back(&b->self, &n->self);
  } else {
    return v;  // other kinds hold nothing a script changes
  }
  return copy;
}
}  // namespace

// Copies a value with everything reachable from it, keeping shared and circular links. Each
// pending entry pairs a source slot with the slot to fill; the order of filling does not matter
// because shells are registered before their contents. The source must not change meanwhile, as
// the queue points into it.
Value deepCopy(const Value& v) {
  std::unordered_map<const void*, Value> done;
  std::vector<std::pair<const Value*, Value*>> todo;  // a queue, not recursion: any depth copies
  Value out;
  todo.emplace_back(&v, &out);
  while (!todo.empty()) {
    // The pair is taken out by value before the removal, since copyShell appends to the same
    // vector and may move its storage.
    auto [from, to] = todo.back();
    todo.pop_back();
    *to = copyShell(*from, done, todo);
  }
  return out;
}

namespace {

Value fAclone(Params& p) { return p.item(1).isArray() ? cloneValue(p.item(1)) : Value(); }

// Builds dimension n and calls itself for the next one while arguments remain. ARRAY(2, 3) makes
// two elements, each set to a separate array of 3, because the inner call is made anew for every
// element.
Value makeArray(Params& p, int n) {
  int64_t len = p.nl(n);
  if (len < 0 || len > (1 << 26)) return argError(p, "ARRAY");
  std::vector<Value> items;
  items.resize(size_t(len));
  if (n < p.count())
    for (auto& x : items) x = makeArray(p, n + 1);
  return Value::array(std::move(items));
}
Value fArray(Params& p) { return p.count() < 1 ? Value() : makeArray(p, 1); }

Value fAtail(Params& p) {
  auto* a = arrayParam(p, 1);
  return a && !a->items.empty() ? a->items.back() : Value();
}

Value fAfill(Params& p) {
  auto* a = arrayParam(p, 1);
  if (!a) return p.item(1);
  size_t start = size_t(std::max<int64_t>(1, p.nl(3, 1)));
  size_t count = p.isNumeric(4) ? size_t(std::max<int64_t>(0, p.nl(4))) : a->items.size();
  for (size_t i = start - 1; i < a->items.size() && i < start - 1 + count; ++i) a->items[i] = p.item(2);
  return p.item(1);
}

Value fEval(Params& p) {
  if (!p.item(1).isBlock()) return argError(p, "EVAL");
  std::vector<Value> args;
  for (int i = 2; i <= p.count(); ++i) args.push_back(p.item(i));
  return evalBlock(p.session(), p.item(1), std::move(args));
}

// Answers the block in force before the call. Without a block as argument nothing changes, so the
// call works as a query.
Value fErrorBlock(Params& p) {
  Session& s = p.session();
  Value old = s.errorBlock;
  if (p.item(1).isBlock()) s.errorBlock = p.item(1);
  return old;
}

Value fErrorNew(Params&) {
  return xbase::makeErrorObject(ErrorInfo{});
}

// Level 0 is the newest frame and higher levels go back through the callers: with 3 frames, level
// 1 reads index 3 - 1 - 1 = 1. A level outside the stack gives an empty text instead of an error.
Value fProcName(Params& p) {
  Session& s = p.session();
  int level = p.ni(1);
  if (level < 0 || size_t(level) >= s.frames.size()) return Value::string("");
  const Frame* f = s.frames[s.frames.size() - 1 - size_t(level)];
  if (!f->fn) return Value::string("");
  // A method is named CLASS:METHOD and a plain function by its name alone; a frame that runs a
  // block gets the prefix (b).
  std::string name = f->fn->className.empty() ? f->fn->name : f->fn->className + ":" + f->fn->name;
  return Value::string(f->blk ? "(b)" + name : name);
}

// Counts levels as PROCNAME does, and answers 0 for a level outside the stack.
Value fProcLine(Params& p) {
  Session& s = p.session();
  int level = p.ni(1);
  if (level < 0 || size_t(level) >= s.frames.size()) return Value::integer(0);
  return Value::integer(s.frames[s.frames.size() - 1 - size_t(level)]->line);
}

// __MVPUBLIC / __MVPRIVATE take names or arrays of names.
void eachName(Params& p, const std::function<void(const std::string&)>& f) {
  // Goes only one level deep: texts directly in an array argument are used, while nested arrays
  // and values of other types are skipped without an error.
  for (int i = 1; i <= p.count(); ++i) {
    const Value& v = p.item(i);
    if (v.isString()) f(std::string(v.str()));
    else if (auto* a = v.arrayObj())
      for (auto& x : a->items)
        if (x.isString()) f(std::string(x.str()));
  }
}

// Changes only the ASCII letters a to z, whatever the locale; bytes of accented letters stay as
// they are. Names are passed through here before lookups, which makes those lookups independent of
// case.
std::string up(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

Value fMvPublic(Params& p) {
  eachName(p, [&](const std::string& n) { p.session().makePublic(Vm::instance().symbol(up(n))); });
  return Value();
}
Value fMvPrivate(Params& p) {
  // the private belongs to the caller of __MVPRIVATE: it is released when that function returns
  eachName(p, [&](const std::string& n) { p.session().makePrivate(Vm::instance().symbol(up(n))); });
  return Value();
}
// A missing variable raises an error that carries the name as the script wrote it. A variable that
// holds a reference answers the value behind it.
Value fMvGet(Params& p) {
  Memvar* m = p.session().memvar(up(p.c(1)));
  if (!m || !m->exists) {
    ErrorInfo e = xbase::makeError(xbase::EG_NOVAR, xbase::kErrNoVariable, std::string(p.c(1)));
    e.description = "Variable does not exist: " + std::string(p.c(1));
    return p.session().error(std::move(e));
  }
  return m->value.deref();
}
Value fMvPut(Params& p) {
  Session& s = p.session();
  int32_t sym = Vm::instance().symbol(up(p.c(1)));
  Memvar* m = s.memvar(sym);
  // Assigning to a name that does not exist creates a private variable; the lookup is then
  // repeated because the first one gave no usable entry.
  if (!m || !m->exists) {
    s.makePrivate(sym);
    m = s.memvar(sym);
  }
  // When the variable holds a reference, the assignment goes through to the referenced value, so
  // the link itself stays in place.
  if (m->value.isRef()) const_cast<Value&>(m->value.deref()) = p.item(2);
  else m->value = p.item(2);
  return p.item(2);
}
Value fMvExist(Params& p) {
  Memvar* m = p.session().memvar(up(p.c(1)));
  return Value::logical(m && m->exists);
}

Value fObjHasMethod(Params& p) {
  const Value& o = p.item(1);
  std::string m = up(p.c(2));
  if (auto* obj = o.objectObj()) {
    if (auto* in = dynamic_cast<Instance*>(obj)) {
      // The class is linked before its method table is consulted; an object that is no Instance is
      // asked through hasMessage instead.
      linkClass(in->cls);
      return Value::logical(in->cls->allMethods.count(m) != 0);
    }
    return Value::logical(obj->hasMessage(m));
  }
  return Value::logical(false);
}
Value fObjHasData(Params& p) {
  const Value& o = p.item(1);
  std::string m = up(p.c(2));
  if (auto* obj = o.objectObj()) {
    if (auto* in = dynamic_cast<Instance*>(obj)) {
      linkClass(in->cls);
      return Value::logical(in->cls->dataIndex.count(m) != 0);
    }
    return Value::logical(obj->hasMessage(m) && obj->hasMessage("_" + m));  // data can be read and set
  }
  return Value::logical(false);
}
// Arguments 1 and 2 are the receiver and the message, so the message's own arguments begin at 3.
Value fObjSendMsg(Params& p) {
  std::vector<Value> args;
  for (int i = 3; i <= p.count(); ++i) args.push_back(p.item(i));
  return sendTo(p.session(), p.item(1), up(p.c(2)), args.data(), int(args.size()));
}
Value fClassName(Params& p) { return Value::string(classNameOf(p.item(1))); }

void emit(Session& s, std::string_view text) {
  // An output function set on the session receives the text whatever SET CONSOLE says; the switch
  // matters only for standard output. The flush makes each piece visible at once.
  if (s.output) {
    s.output(text);
  } else if (s.sets.console) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

Value fQout(Params& p);
// Joins the arguments with single spaces and sends them as one piece, without a line break.
Value fQqout(Params& p) {
  Session& s = p.session();
  std::string line;
  for (int i = 1; i <= p.count(); ++i) {
    if (i > 1) line += ' ';
    line += valueText(s, p.item(i));
  }
  emit(s, line);
  return Value();
}
Value fQout(Params& p) {
  // The line break goes out before the text, so QOUT("a") writes the break, then a, and leaves the
  // cursor behind it.
  emit(p.session(), "\r\n");
  return fQqout(p);
}
Value fDevPos(Params&) {
  return Value();
}
Value fDevOut(Params& p) {
  emit(p.session(), valueText(p.session(), p.item(1)));
  return Value();
}
// DEVOUTPICT(x, cPicture [, cColour]): the formatted text goes out as DEVOUT does, to the console
// when a library provides one.
Value fDevOutPict(Params& p) {
  Session& s = p.session();
  std::vector<Value> args{Value::string(xbase::transform(p.item(1), p.c(2), s.settings))};
  if (p.count() >= 3) args.push_back(p.item(3));
  // Called by name rather than directly, so that a DEVOUT supplied by a console library is the one
  // that runs.
  return s.call("DEVOUT", std::move(args));
}
// SETCOLOR([cColours]): the colour setting before; an empty text restores the default.
Value fSetColor(Params& p) {
  VMSets& st = p.session().sets;
  Value old = Value::string(st.color);
  if (p.isString(1)) {
    const std::string colours = p.c(1).empty() ? std::string(kDefaultColours) : std::string(p.c(1));
    std::snprintf(st.color, sizeof st.color, "%s", colours.c_str());
  }
  return old;
}
Value fNothing(Params&) { return Value(); }
// @ row, col CLEAR [TO row2, col2]: SCROLL clears the region (to the screen's corner without TO),
// then the cursor goes to its top left, both through the console a library provides.
Value fAtClear(Params& p) {
  Session& s = p.session();
  std::vector<Value> region;
  for (int i = 1; i <= p.count(); ++i) region.push_back(p.item(i));
  s.call("SCROLL", region);
  return s.call("DEVPOS", {p.item(1), p.item(2)});
}

Value fQuit(Params& p) {
  Session& s = p.session();
  // The flag marks the session as stopping, and the exception then unwinds the calls in progress;
  // this function never returns to the script.
  __atomic_store_n(&s.c()->stopFlag, 1, __ATOMIC_RELAXED);
  throw StopSignal{};
}

// __LOADMODULE(cName): loads a module of the script folders (a bare name, no folder) so that its
// public functions and classes answer calls from other modules; .T. once it is loaded.
Value fLoadModule(Params& p) {
  if (!p.isString(1)) return Value::logical(false);
  std::string name(p.c(1));
  // Folder separators of both styles are refused, so the name cannot lead out of the script
  // folders. Nothing is caught around the load, so an exception from it reaches the caller instead
  // of turning into .F.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return Value::logical(false);
  Vm::instance().loadModule(name);
  return Value::logical(true);
}

// Seconds since local midnight with the milliseconds as fraction: 01:02:03.250 gives 3600 + 120 +
// 3 + 0.25 = 3723.25.
Value fSeconds(Params&) {
  auto now = std::chrono::system_clock::now();
  time_t t = std::chrono::system_clock::to_time_t(now);
  struct tm lt;
  localtime_r(&t, &lt);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return Value::number(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + double(ms) / 1000.0, 2);
}

Value fTime(Params&) {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  return Value::string(buf);
}

// A script's message box and error message go through the exports of the program that hosts the
// VM: the server's when it hosts it (it handed its call-backs over with initserverfunctions), else
// the desktop's; the two export the same names with different argument lists.
bool serverHosts() { return Vm::instance().serverSendMessage != nullptr; }

// Looks up an exported function of the host by name and casts it to Fn unchecked, so the caller
// must choose the type that fits the host. If it is absent, an error is raised; should that
// return, the result is null, which callers have to test.
template <class Fn>
Fn* hostExport(Params& p, const char* name, const char* function) {
  void* host = Vm::instance().hostModule;
  auto* f = reinterpret_cast<Fn*>(host ? dlsym(host, name) : nullptr);
  if (!f) {
    ErrorInfo e = xbase::makeError(xbase::EG_NOFUNC, xbase::kErrNoFunction, function);
    e.description = std::string("The host program offers no ") + name;
    p.session().error(std::move(e));
  }
  return f;
}

Value fDMBox(Params& p) {
  std::string text(p.c(1));
  if (serverHosts()) {
    // The lookup comes before the test for an empty text, so a missing export is reported even
    // when there is nothing to show.
    auto* f = hostExport<srvexport::D_MBox>(p, "D_MBox", "D_MBOX");
    return Value::integer(f && !text.empty() ? f(0, text.c_str()) : 0);
  }
  auto* f = hostExport<dsfunc::D_MBox>(p, "D_MBox", "D_MBOX");
  return Value::integer(f && !text.empty() ? f("", text.c_str(), 0) : 0);  // flags 0: the OK box
}

Value fSendMessage(Params& p) {
  std::string text(p.c(2));
  if (serverHosts()) {
    auto* f = hostExport<srvexport::Send_Message>(p, "Send_Message", "SEND_MESSAGE");
    // A numeric first argument selects the connection; otherwise the message goes to the session's
    // own.
    intptr_t conn = p.count() >= 1 && p.isNumeric(1) ? intptr_t(p.nl(1)) : p.session().connection;
    return Value::integer(f && !text.empty() ? f(conn, text.c_str()) : 0);
  }
  auto* f = hostExport<dsfunc::Send_Message>(p, "Send_Message", "SEND_MESSAGE");
  if (f && !text.empty()) f(0, text.c_str());
  // Under the desktop host the result is 0 whether or not a message was shown.
  return Value::integer(0);
}

// Uses the call-back kept in the VM instead of an exported name, and answers 0 when no server has
// supplied it or the text is empty.
Value fSendToClient(Params& p) {
  auto f = Vm::instance().serverSendMessage;
  std::string text(p.c(1));
  return Value::integer(f && !text.empty() ? f(p.session().connection, 0, text.c_str()) : 0);
}

Value fRestoreDatabase(Params& p) {
  auto f = Vm::instance().serverRestore;
  if (!f) return Value::integer(0);
  // Local strings give the call-back null-terminated texts that stay valid until it returns.
  std::string t1(p.c(1)), t2(p.c(4)), t3(p.c(5));
  return Value::integer(f(p.session().connection, t1.c_str(), p.ni(2), p.ni(3), t2.c_str(), t3.c_str()));
}

}  // namespace

// A reference is followed first, so the answer describes the value behind it. Objects name their
// own class, integers and doubles share NUMERIC, and types without a case give NIL.
std::string classNameOf(const Value& v0) {
  const Value& v = v0.deref();
  if (auto* obj = v.objectObj()) return obj->className();
  switch (v.type()) {
    case Value::Type::Array: return "ARRAY";
    case Value::Type::Block: return "BLOCK";
    case Value::Type::String: return "CHARACTER";
    case Value::Type::Integer:
    case Value::Type::Double: return "NUMERIC";
    case Value::Type::Date: return "DATE";
    case Value::Type::Logical: return "LOGICAL";
    default: return "NIL";
  }
}

// Arrays and blocks become fixed marks and are never walked, so even an array that contains itself
// gives a short text. Dates depend on the session's date settings.
std::string valueText(Session& s, const Value& v0) {
  const Value& v = v0.deref();
  switch (v.type()) {
    case Value::Type::Nil: return "NIL";
    case Value::Type::Integer:
    case Value::Type::Double: return xbase::strValue(v);
    case Value::Type::Date: return xbase::dateToText(v.julian(), s.settings);
    case Value::Type::Logical: return v.logical() ? ".T." : ".F.";
    case Value::Type::String: return std::string(v.str());
    case Value::Type::Array: return "{...}";
    case Value::Type::Block: return "{||...}";
    case Value::Type::Object: return v.objectObj()->className() + " Object";
    case Value::Type::Ref: return "@";
  }
  return {};
}

// SET <name> TO/ON/OFF and SET(n [, value]) act on the session's values.
Value setValue(Session& s, const std::string& name, const Value* v) {
  VMSets& st = s.sets;
  // Takes a logical value or a text, where ON in any case switches on and every other text
  // switches off.
  auto sw = [&](int32_t& field) -> Value {
    Value old = Value::logical(field != 0);
    if (v) {
      if (v->isLogical()) field = v->logical();
      else if (v->isString()) field = up(v->str()) == "ON";
    }
    return old;
  };
  auto num = [&](int32_t& field) -> Value {
    Value old = Value::integer(field);
    if (v && v->isNumeric()) field = int32_t(v->asInteger());
    return old;
  };
  auto text = [&](char* field, size_t size) -> Value {
    Value old = Value::string(field);
    // The length is passed along because the text need not end in a null; text too long for the
    // field is cut to fit.
    if (v && v->isString()) std::snprintf(field, size, "%.*s", int(v->str().size()), v->str().data());
    return old;
  };
  if (name == "EXACT") {
    Value old = sw(st.exact);
    // The switch is copied to the settings object after each change, so both hold the same value.
    s.settings.exact = st.exact;
    return old;
  }
  if (name == "CONSOLE") return sw(st.console);
  if (name == "ALTERNATE") return sw(st.alternate);
  if (name == "EXTRA") return sw(st.extra);
  if (name == "PRINTER" || name == "PRINT") return sw(st.printer);
  if (name == "DELETED") return sw(st.deleted);
  if (name == "CENTURY") {
    Value old = sw(st.century);
    s.settings.setCentury(st.century);
    // The century switch can alter the date format, so the resulting format is read back into the
    // session's own field.
    std::snprintf(st.dateFormat, sizeof st.dateFormat, "%s", s.settings.dateFormat().c_str());
    return old;
  }
  if (name == "EPOCH") {
    Value old = num(st.epoch);
    s.settings.epoch = st.epoch;
    return old;
  }
  if (name == "MARGIN") return num(st.margin);
  if (name == "TYPEAHEAD") return num(st.typeAhead);
  if (name == "EVENTMASK") return num(st.eventMask);
  if (name == "DEVICE") return text(st.device, sizeof st.device);
  if (name == "COLOR" || name == "COLOUR") {
    // through SETCOLOR, which a console library provides so that its colours change at once
    if (v && v->isString()) return s.call("SETCOLOR", {*v});
    return text(st.color, sizeof st.color);
  }
  if (name == "DATEFORMAT") {
    Value old = Value::string(s.settings.dateFormat());
    if (v && v->isString()) {
      s.settings.setDateFormat(v->str());
      std::snprintf(st.dateFormat, sizeof st.dateFormat, "%s", s.settings.dateFormat().c_str());
      // The reverse of the CENTURY case: a new format can change the number of year digits, so the
      // switch is taken from the settings object.
      st.century = s.settings.century();
    }
    return old;
  }
  if (name == "DATE") {
    Value old = Value::string(s.settings.dateFormat());
    if (v && v->isString()) {
      s.settings.setDateStyle(up(v->str()));
      std::snprintf(st.dateFormat, sizeof st.dateFormat, "%s", s.settings.dateFormat().c_str());
    }
    return old;
  }
  if (name == "DECIMALS") {
    Value old = Value::integer(s.settings.decimals);
    if (v && v->isNumeric()) s.settings.decimals = int(v->asInteger());
    return old;
  }
  return Value();
}

namespace {

Value fSetCommand(Params& p) {
  std::string name = up(p.c(1));
  // Only the name was given, so the null pointer turns the call into a query.
  if (p.count() < 2) return setValue(p.session(), name, nullptr);
  Value v = p.item(2);
  return setValue(p.session(), name, &v);
}

// SET(n [, value]) with the usual numbers of the settings.
Value fSet(Params& p) {
  static const std::unordered_map<int, const char*> names = {
      {1, "EXACT"},   {3, "DECIMALS"}, {4, "DATEFORMAT"}, {5, "EPOCH"},     {11, "DELETED"},
      {13, "COLOR"},  {17, "CONSOLE"}, {18, "ALTERNATE"}, {20, "DEVICE"},   {21, "EXTRA"},
      {23, "PRINTER"}, {25, "MARGIN"}, {30, "TYPEAHEAD"}, {39, "EVENTMASK"}};
  std::string name;
  if (p.isString(1)) {
    name = up(p.c(1));
  } else {
    auto it = names.find(p.ni(1));
    if (it == names.end()) return Value();
    name = it->second;
  }
  if (p.count() < 2) return setValue(p.session(), name, nullptr);
  Value v = p.item(2);
  return setValue(p.session(), name, &v);
}

}  // namespace

// A function defined above can be called from scripts only once it has a row in one of the two
// tables; names are written in capitals.
void registerBuiltins(Vm& vm) {
  struct Entry {
    const char* name;
    VmNative fn;
  };
  const Entry table[] = {
      {"AADD", fAadd},           {"ASIZE", fAsize},
      {"ADEL", fAdel},           {"AINS", fAins},
      {"ASCAN", fAscan},         {"ASORT", fAsort},
      {"AEVAL", fAeval},         {"ACLONE", fAclone},
      {"ARRAY", fArray},         {"ATAIL", fAtail},
      {"AFILL", fAfill},         {"EVAL", fEval},
      {"ERRORBLOCK", fErrorBlock}, {"ERRORNEW", fErrorNew},
      {"PROCNAME", fProcName},   {"PROCLINE", fProcLine},
      {"__MVPUBLIC", fMvPublic}, {"__MVPRIVATE", fMvPrivate},
      {"__MVGET", fMvGet},       {"__MVPUT", fMvPut},
      {"__MVEXIST", fMvExist},   {"__OBJHASMETHOD", fObjHasMethod},
      {"__OBJHASDATA", fObjHasData}, {"__OBJSENDMSG", fObjSendMsg},
      {"__CLASSNAME", fClassName}, {"__SETCOMMAND", fSetCommand},
      {"SET", fSet},             {"__QUIT", fQuit},
      {"SECONDS", fSeconds},     {"TIME", fTime},
      {"__LOADMODULE", fLoadModule},
      {"D_MBOX", fDMBox},        {"SEND_MESSAGE", fSendMessage},
      {"SRV_SENDMESSAGETOCLIENT", fSendToClient}, {"SRV_RESTOREFOXPRODATABASE", fRestoreDatabase},
  };
  for (auto& e : table) vm.addVmNative(e.name, e.fn);
  // console output that the bridge's console replaces when its library is registered
  const Entry console[] = {{"QOUT", fQout},       {"QQOUT", fQqout},           {"DEVPOS", fDevPos},
                                        {"DEVOUT", fDevOut},   {"DEVOUTPICT", fDevOutPict}, {"CLS", fNothing},
                                        {"SCROLL", fNothing},  {"__ATCLEAR", fAtClear},
                                        {"SETCOLOR", fSetColor}};
  for (auto& e : console) vm.addFallbackNative(e.name, e.fn);
  registerThreadBuiltins(vm);
}

}  // namespace zorv::vm
