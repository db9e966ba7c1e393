// The table functions of the VM's library (USE, SELECT, SKIP, SEEK, orders, locks, filters, fields,
// DBCREATE ...), over the session's work areas.
#include "platform/vm/workareas.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/dbf/xbexpr.h"
#include "platform/vm/tableerrors.h"

namespace zorv::vm {

using namespace tables;

namespace {

using xbase::makeError;

ErrorInfo notInUse(std::string_view op) {
  ErrorInfo e = makeError(kEgNoTable, 2001, op);
  e.subSystem = "DBCMD";
  e.description = "Workarea not in use";
  return e;
}

// The session's table areas; a session given other work areas has no tables.
DbfWorkAreas& areasOf(Session& s) {
  auto* w = dynamic_cast<DbfWorkAreas*>(s.workAreas());
  if (!w) fail(s, notInUse("work areas"));
  return *w;
}

// The current area, or "Workarea not in use".
WorkArea& used(Params& p, std::string_view op) {
  if (WorkArea* a = areasOf(p.session()).current()) return *a;
  fail(p.session(), notInUse(op));
}

// A file name as scripts give it: backslashes, any case, ".dbf"-like default extension.
std::optional<std::string> findFile(std::string_view name, std::string_view ext) {
  std::string path = base::toLinuxPath(name);
  if (auto f = base::findExisting(path)) return f;
  if (base::extension(path).empty())
    if (auto f = base::findExisting(path + std::string(ext))) return f;
  return std::nullopt;
}

std::string withExtension(std::string_view name, std::string_view ext) {
  std::string path = base::toLinuxPath(name);
  if (base::extension(path).empty()) path += ext;
  return path;
}

void openIndexFile(Session& s, dbf::Table& t, std::string_view name, std::string_view op) {
  auto f = findFile(name, ".cdx");
  if (!f) fail(s, tableError(kEgOpen, 1003, "Open error: " + std::string(name), std::string(op), std::string(name)));
  try {
    t.openIndex(*f);
    // with no active order the first tag of the file takes control
    for (int n = 1; t.order() == 0 && n <= t.orderCount(); ++n)
      if (t.orderInfo(n).indexFile == *f) t.setOrder(n);
  } catch (const dbf::Error& e) {
    fail(s, tableError(kEgOpen, 1003, e, std::string(op), *f));
  }
}

VmNative gPrevSetCommand = nullptr, gPrevSet = nullptr;

// SOFTSEEK and EXCLUSIVE belong to the work areas; other settings go to the VM's own handler.
bool tableSetting(Session& s, const std::string& name, const Value* v, Value& old) {
  DbfWorkAreas& w = areasOf(s);
  bool* field = name == "SOFTSEEK" ? &w.softSeek : name == "EXCLUSIVE" ? &w.exclusive : nullptr;
  if (!field) return false;
  old = Value::logical(*field);
  if (v && v->isLogical()) *field = v->logical();
  else if (v && v->isString()) *field = base::asciiUpper(v->str()) == "ON";
  return true;
}

Value fTableSetCommand(Params& p) {
  Value old;
  Value v = p.item(2);
  if (tableSetting(p.session(), base::asciiUpper(p.c(1)), p.count() >= 2 ? &v : nullptr, old)) return old;
  return gPrevSetCommand ? gPrevSetCommand(p) : Value();
}

Value fTableSet(Params& p) {
  std::string name = p.isString(1) ? base::asciiUpper(p.c(1)) : p.ni(1) == 9 ? "SOFTSEEK" : p.ni(1) == 8 ? "EXCLUSIVE" : "";
  Value old;
  Value v = p.item(2);
  if (tableSetting(p.session(), name, p.count() >= 2 ? &v : nullptr, old)) return old;
  return gPrevSet ? gPrevSet(p) : Value();
}

// DBUSEAREA(lNew, cDriver, cFile, cAlias, lShared, lReadOnly [, cIndex | aIndexes])
Value fUseArea(Params& p) {
  Session& s = p.session();
  DbfWorkAreas& w = areasOf(s);
  w.netErr = false;
  if (p.l(1)) w.select(w.nextFree());
  int number = w.currentNumber();
  w.close(number);
  std::string name(p.c(3));
  if (name.empty()) p.raise(1005, "DBCMD", "Argument error: ", "DBUSEAREA");
  auto path = findFile(name, ".dbf");
  if (!path) fail(s, tableError(kEgOpen, 1001, "Open error: " + name, "DBUSEAREA", name));
  // a name on the disk is UTF-8; scripts name areas in Windows-1251
  std::string alias =
      p.isString(4) && !p.c(4).empty() ? std::string(p.c(4)) : base::diskNameTo1251(base::fileName(*path));
  if (!p.isString(4) || p.c(4).empty()) {
    auto dot = alias.find('.');
    if (dot != std::string::npos) alias.resize(dot);
  }
  if (!base::isIdentifier(alias, 64, true)) {
    ErrorInfo e = tableError(kEgBadAlias, 1010, "Invalid alias: " + alias, "DBUSEAREA", *path);
    e.subSystem = "DBCMD";
    fail(s, std::move(e));
  }
  if (w.byAlias(alias)) {
    ErrorInfo e = tableError(kEgDupAlias, 1011, "Alias already in use: " + base::upper1251(alias), "DBUSEAREA", *path);
    e.subSystem = "DBCMD";
    fail(s, std::move(e));
  }
  bool shared = p.item(5).isLogical() ? p.l(5) : !w.exclusive;
  dbf::OpenOptions o;
  o.mode = p.l(6) ? dbf::OpenMode::ReadOnly : shared ? dbf::OpenMode::Shared : dbf::OpenMode::Exclusive;
  std::unique_ptr<dbf::Table> t;
  try {
    t = dbf::Table::open(*path, o);
  } catch (const dbf::Error& e) {
    // a table someone else holds is a network condition the script checks with NETERR()
    if (e.heldByAnotherUser()) {
      w.netErr = true;
      return Value();
    }
    fail(s, tableError(kEgOpen, 1001, e, "DBUSEAREA", *path));
  }
  const Value& idx = p.item(7);
  if (idx.isString() && !idx.str().empty()) openIndexFile(s, *t, idx.str(), "DBUSEAREA");
  if (idx.isArray())
    for (const Value& f : idx.arrayObj()->items)
      if (f.deref().isString()) openIndexFile(s, *t, f.deref().str(), "DBUSEAREA");
  WorkArea& a = w.open(number, std::move(t), alias);
  // the first record in the controlling order, past deleted and filtered ones
  return guarded(p.session(), "DBUSEAREA", kEgRead, [&] {
    w.goTop(a);
    return Value();
  });
}

// DBSELECTAREA(nArea | cAlias): 0 selects the lowest unused area.
Value fSelectArea(Params& p) {
  DbfWorkAreas& w = areasOf(p.session());
  const Value& v = p.item(1);
  if (v.isNumeric()) {
    int64_t n = v.asInteger();
    if (n < 0 || n > DbfWorkAreas::kMaxArea) p.raise(1009, "DBCMD", "Argument error: ", "DBSELECTAREA");
    w.select(n == 0 ? w.nextFree() : static_cast<int>(n));
    return Value();
  }
  if (v.isString()) {
    if (int n = w.numberOf(v.str())) {
      w.select(n);
      return Value();
    }
    std::string a = base::upper1251(v.str());
    ErrorInfo e = makeError(xbase::EG_NOALIAS, xbase::kErrNoAlias, a);
    e.description = "Alias does not exist: " + a;
    fail(p.session(), std::move(e));
  }
  return Value();
}

// SELECT([cAlias]): the number of the current area or of an alias (0 when none).
Value fSelect(Params& p) {
  DbfWorkAreas& w = areasOf(p.session());
  if (!p.isString(1)) return Value::integer(w.currentNumber());
  WorkArea* a = w.byAlias(p.c(1));
  return Value::integer(a ? a->number : 0);
}

Value fAlias(Params& p) {
  DbfWorkAreas& w = areasOf(p.session());
  WorkArea* a = p.isNumeric(1) && p.ni(1) > 0 ? w.area(p.ni(1)) : w.current();
  return Value::string(a ? a->alias : std::string());
}

Value fUsed(Params& p) { return Value::logical(areasOf(p.session()).current() != nullptr); }
Value fNetErr(Params& p) { return Value::logical(areasOf(p.session()).netErr); }

Value fCloseArea(Params& p) {
  DbfWorkAreas& w = areasOf(p.session());
  return guarded(p.session(), "DBCLOSEAREA", kEgWrite, [&] {
    w.close(w.currentNumber());
    return Value();
  });
}

Value fCloseAll(Params& p) {
  DbfWorkAreas& w = areasOf(p.session());
  return guarded(p.session(), "DBCLOSEALL", kEgWrite, [&] {
    w.closeAll();
    w.select(1);
    return Value();
  });
}

// Position and state of the current area; defaults when no table is open.
Value fRecNo(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::integer(a ? a->table->recNo() : 0, 7);
}
Value fRecCount(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  if (!a) return Value::integer(0, 7);
  return guarded(p.session(), "RECCOUNT", kEgRead, [&] { return Value::integer(a->table->recCount(), 7); });
}
Value fEof(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::logical(!a || a->eof());
}
Value fBof(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::logical(!a || a->bof());
}
Value fFound(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::logical(a && a->found);
}
Value fDeleted(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::logical(a && !a->eof() && a->table->deleted());
}

Value fSkip(Params& p) {
  WorkArea& a = used(p, "DBSKIP");
  return guarded(p.session(), "DBSKIP", kEgRead, [&] {
    areasOf(p.session()).skip(a, p.count() >= 1 && p.isNumeric(1) ? p.nl(1) : 1);
    return Value();
  });
}
Value fGoTo(Params& p) {
  WorkArea& a = used(p, "DBGOTO");
  return guarded(p.session(), "DBGOTO", kEgRead, [&] {
    int64_t n = p.nl(1);
    areasOf(p.session()).goTo(a, n < 0 || n > UINT32_MAX ? 0 : static_cast<uint32_t>(n));
    return Value();
  });
}
Value fGoTop(Params& p) {
  WorkArea& a = used(p, "DBGOTOP");
  return guarded(p.session(), "DBGOTOP", kEgRead, [&] {
    areasOf(p.session()).goTop(a);
    return Value();
  });
}
Value fGoBottom(Params& p) {
  WorkArea& a = used(p, "DBGOBOTTOM");
  return guarded(p.session(), "DBGOBOTTOM", kEgRead, [&] {
    areasOf(p.session()).goBottom(a);
    return Value();
  });
}

// The key bytes of a value for the active order of an area.
std::string seekKey(Params& p, dbf::Table& t, const Value& v) {
  if (t.order() == 0)
    fail(p.session(), tableError(kEgNoOrder, 1201, "Workarea not indexed", "DBSEEK", t.path()));
  dbf::OrderInfo o = t.orderInfo(t.order());
  auto typeError = [&] {
    ErrorInfo e = tableError(xbase::EG_DATATYPE, 1020, "Data type error: key of order " + o.tagName, "DBSEEK", t.path());
    e.args = {v};
    fail(p.session(), std::move(e));
  };
  switch (o.keyType) {
    case 'N':
      if (!v.isNumeric()) typeError();
      return dbf::numberKey(v.asDouble());
    case 'D':
      if (!v.isDate()) typeError();
      return dbf::numberKey(v.julian());
    case 'L':
      if (!v.isLogical()) typeError();
      return v.logical() ? "T" : "F";
    default:
      if (!v.isString()) typeError();
      return t.storedText(v.str().substr(0, static_cast<size_t>(o.keyLength)));
  }
}

// DBSEEK(xKey [, lSoft [, lLast]]): a shorter text matches as a prefix.
Value fSeek(Params& p) {
  WorkArea& a = used(p, "DBSEEK");
  DbfWorkAreas& w = areasOf(p.session());
  return guarded(p.session(), "DBSEEK", kEgRead, [&] {
    std::string key = seekKey(p, *a.table, p.item(1));
    bool soft = p.isLogical(2) ? p.l(2) : w.softSeek;
    return Value::logical(w.seek(a, key, soft, p.l(3)));
  });
}

// ORDSETFOCUS([cTag | nOrder]): the previous tag name; "" or 0 is the natural order.
Value fOrdSetFocus(Params& p) {
  WorkArea& a = used(p, "ORDSETFOCUS");
  dbf::Table& t = *a.table;
  std::string prev = t.order() > 0 ? t.orderInfo(t.order()).tagName : "";
  const Value& v = p.item(1);
  if (v.isNil()) return Value::string(prev);
  int n = v.isNumeric() ? static_cast<int>(v.asInteger()) : v.isString() && !v.str().empty() ? t.orderByTag(v.str()) : 0;
  if (n < 0 || n > t.orderCount() || (v.isString() && !v.str().empty() && n == 0)) {
    std::string what = v.isString() ? std::string(v.str()) : std::to_string(v.asInteger());
    fail(p.session(), tableError(kEgNoOrder, 1201, "Order does not exist: " + what, "ORDSETFOCUS", t.path()));
  }
  guarded(p.session(), "ORDSETFOCUS", kEgRead, [&] {
    t.setOrder(n);
    return Value();
  });
  return Value::string(prev);
}

Value fIndexOrd(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::integer(a ? a->table->order() : 0);
}

// ORDNAME([nOrder]) and ORDKEY([nOrder | cTag]) of the current area.
int orderArg(dbf::Table& t, const Value& v) {
  if (v.isNumeric()) return static_cast<int>(v.asInteger());
  if (v.isString()) return t.orderByTag(v.str());
  return t.order();
}
Value fOrdName(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  if (!a) return Value::string("");
  int n = orderArg(*a->table, p.item(1));
  return Value::string(n >= 1 && n <= a->table->orderCount() ? a->table->orderInfo(n).tagName : "");
}
Value fOrdKey(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  if (!a) return Value::string("");
  int n = orderArg(*a->table, p.item(1));
  return Value::string(n >= 1 && n <= a->table->orderCount() ? a->table->callerText(a->table->orderInfo(n).keyExpr) : "");
}

// ORDCONDSET(cFor): the FOR condition of the next ORDCREATE.
Value fOrdCondSet(Params& p) {
  areasOf(p.session()).pendingFor = p.isString(1) ? std::string(p.c(1)) : std::string();
  return Value::logical(true);
}

// ORDCREATE(cIndexFile, cTag, cKey [, bKey [, lUnique [, cFor]]]): "" or NIL file = the
// structural index; the new tag becomes the active order.
Value fOrdCreate(Params& p) {
  WorkArea& a = used(p, "ORDCREATE");
  DbfWorkAreas& w = areasOf(p.session());
  dbf::TagDef tag;
  std::string bag = p.isString(1) ? std::string(p.c(1)) : std::string();
  tag.name = p.isString(2) ? std::string(p.c(2)) : std::string();
  // A table in CP866 keeps the literals of its expressions in its own letters.
  tag.keyExpr = a.table->storedText(p.c(3));
  tag.unique = p.l(5);
  tag.forExpr = a.table->storedText(p.isString(6) ? p.c(6) : std::string_view(w.pendingFor));
  w.pendingFor.clear();
  std::string path;
  if (!bag.empty()) {
    path = base::resolveForCreate(withExtension(bag, ".cdx"));
    if (tag.name.empty()) {
      tag.name = base::diskNameTo1251(base::fileName(path));
      if (auto dot = tag.name.find('.'); dot != std::string::npos) tag.name.resize(dot);
    }
  }
  return guarded(p.session(), "ORDCREATE", kEgCreate, [&] {
    a.table->createTag(path, tag);
    w.goTop(a);
    return Value();
  });
}

// ORDLISTADD(cIndexFile): opens an index file in the current area.
Value fOrdListAdd(Params& p) {
  WorkArea& a = used(p, "ORDLISTADD");
  openIndexFile(p.session(), *a.table, p.c(1), "ORDLISTADD");
  return Value();
}

// DBAPPEND([lReleaseLocks]): a blank record, locked in a shared table; NETERR() when the table
// cannot be locked for it.
Value fAppend(Params& p) {
  WorkArea& a = used(p, "DBAPPEND");
  DbfWorkAreas& w = areasOf(p.session());
  dbf::Table& t = *a.table;
  w.netErr = false;
  if (t.mode() == dbf::OpenMode::ReadOnly)
    fail(p.session(),
         tableError(kEgReadOnly, 1025, "Table is read-only: " + base::diskNameTo1251(t.path()), "DBAPPEND", t.path()));
  return guarded(p.session(), "DBAPPEND", kEgWrite, [&] {
    // Releasing locks writes the held record out for others; with nothing locked (always so on
    // an exclusive open) the append itself does that, and the files are written on DBCOMMIT, a
    // move, an unlock or close.
    if ((!p.isLogical(1) || p.l(1)) && (t.fileLocked() || !t.lockedRecords().empty())) t.unlockRecord(0);
    try {
      t.appendBlank();
    } catch (const dbf::Error& e) {
      if (e.kind() != dbf::ErrorKind::LockRefused) throw;
      w.netErr = true;
      return Value();
    }
    a.found = false;
    a.bofState = -1;
    return Value();
  });
}

Value markDeleted(Params& p, const char* op, bool del) {
  WorkArea& a = used(p, op);
  DbfWorkAreas& w = areasOf(p.session());
  w.checkChange(a, op);
  if (a.eof()) return Value();
  return guarded(p.session(), op, kEgWrite, [&] {
    a.table->setDeleted(del);
    return Value();
  });
}
Value fDelete(Params& p) { return markDeleted(p, "DBDELETE", true); }
Value fRecall(Params& p) { return markDeleted(p, "DBRECALL", false); }

Value fCommit(Params& p) {
  WorkArea& a = used(p, "DBCOMMIT");
  return guarded(p.session(), "DBCOMMIT", kEgWrite, [&] {
    a.table->commit();
    return Value();
  });
}

// RLOCK() releases the other locks and locks the current record; DBRLOCK(n) adds a lock.
Value fRLock(Params& p) {
  WorkArea& a = used(p, "RLOCK");
  return guarded(p.session(), "RLOCK", kEgWrite, [&] {
    dbf::Table& t = *a.table;
    if (t.eof()) return Value::logical(false);
    uint32_t rec = t.recNo();
    if (!t.recordLocked(rec) || t.fileLocked()) t.unlockRecord(0);
    return Value::logical(t.lockRecord(rec));
  });
}
Value fDbRLock(Params& p) {
  WorkArea& a = used(p, "DBRLOCK");
  return guarded(p.session(), "DBRLOCK", kEgWrite, [&] {
    dbf::Table& t = *a.table;
    int64_t n = p.isNumeric(1) ? p.nl(1) : t.recNo();
    if (n < 1 || n > t.recCount()) return Value::logical(false);
    return Value::logical(t.lockRecord(static_cast<uint32_t>(n)));
  });
}
Value fFLock(Params& p) {
  WorkArea& a = used(p, "FLOCK");
  return guarded(p.session(), "FLOCK", kEgWrite, [&] {
    a.table->unlockRecord(0);
    return Value::logical(a.table->lockFile());
  });
}
Value fUnlock(Params& p) {
  WorkArea& a = used(p, "DBUNLOCK");
  return guarded(p.session(), "DBUNLOCK", kEgWrite, [&] {
    if (p.isNumeric(1)) a.table->unlockRecord(static_cast<uint32_t>(std::max<int64_t>(p.nl(1), 1)));
    else a.table->unlockRecord(0);
    return Value();
  });
}

// DBSETFILTER(bFilter [, cFilter]): a text alone is compiled into the block.
Value fSetFilter(Params& p) {
  WorkArea& a = used(p, "DBSETFILTER");
  Value block = p.item(1);
  std::string text = p.isString(2) ? std::string(p.c(2)) : std::string();
  if (!block.isBlock() && block.isString()) text = std::string(block.str()), block = Value();
  if (!block.isBlock()) {
    if (text.empty()) p.raise(1005, "DBCMD", "Argument error: ", "DBSETFILTER");
    block = p.session().evalText("{||" + text + "}");
  }
  a.filter = block;
  a.filterText = text;
  return Value();
}
Value fClearFilter(Params& p) {
  if (WorkArea* a = areasOf(p.session()).current()) {
    a->filter = Value();
    a->filterText.clear();
  }
  return Value();
}
Value fFilter(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::string(a ? a->filterText : std::string());
}

// DBEVAL(bBlock [, bFor [, bWhile [, nNext [, nRecord [, lRest]]]]])
Value fDbEval(Params& p) {
  WorkArea& a = used(p, "DBEVAL");
  DbfWorkAreas& w = areasOf(p.session());
  Session& s = p.session();
  Value block = p.item(1), cond = p.item(2), whileCond = p.item(3);
  if (!block.isBlock()) p.raise(2019, "DBCMD", "Argument error: ", "DBEVAL");
  auto truth = [&](const Value& b) {
    if (!b.isBlock()) return true;
    Value r = s.evalBlock(b, {});
    return !r.isLogical() || r.logical();
  };
  return guarded(p.session(), "DBEVAL", kEgRead, [&] {
    if (p.isNumeric(5)) {
      w.goTo(a, static_cast<uint32_t>(std::max<int64_t>(p.nl(5), 0)));
      if (!a.eof() && truth(cond)) s.evalBlock(block, {});
      return Value();
    }
    int64_t next = p.isNumeric(4) ? p.nl(4) : -1;
    if (!whileCond.isBlock() && next < 0 && !p.l(6)) w.goTop(a);
    for (int64_t n = 0; !a.eof() && (next < 0 || n < next); ++n) {
      if (!truth(whileCond)) break;
      if (truth(cond)) s.evalBlock(block, {});
      w.skip(a, 1);
    }
    return Value();
  });
}

// Fields by number.
int fieldArg(Params& p, WorkArea* a) {
  int n = p.ni(1);
  return a && n >= 1 && n <= static_cast<int>(a->table->fields().size()) ? n - 1 : -1;
}
Value fFieldGet(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  int i = fieldArg(p, a);
  if (i < 0) return Value();
  return guarded(p.session(), "FIELDGET", kEgRead, [&] { return areasOf(p.session()).readField(*a, i); });
}
Value fFieldPut(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  int i = fieldArg(p, a);
  if (i < 0) return Value();
  Value v = p.item(2);
  guarded(p.session(), "FIELDPUT", kEgWrite, [&] { areasOf(p.session()).writeField(*a, i, v); });
  return v;
}
Value fFieldName(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  int i = fieldArg(p, a);
  return Value::string(i < 0 ? std::string() : a->table->field(i).name);
}
Value fFCount(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::integer(a ? static_cast<int64_t>(a->table->fields().size()) : 0);
}
Value fFieldPos(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  return Value::integer(a && p.isString(1) ? a->table->fieldIndex(p.c(1)) + 1 : 0);
}

// DBSTRUCT(): {{name, type, len, dec}, ...}
Value fStruct(Params& p) {
  WorkArea* a = areasOf(p.session()).current();
  std::vector<Value> rows;
  if (a)
    for (const auto& f : a->table->fields())
      rows.push_back(Value::array({Value::string(f.name), Value::string(std::string(1, f.type)),
                                   Value::integer(f.width), Value::integer(f.decimals)}));
  return Value::array(std::move(rows));
}

// DBCREATE(cFile, aStruct): a new table with the given fields.
Value fCreate(Params& p) {
  std::string name(p.c(1));
  const Value& st = p.item(2);
  if (name.empty() || !st.isArray()) p.raise(1014, "DBCMD", "Argument error: ", "DBCREATE");
  std::vector<dbf::FieldDef> defs;
  for (const Value& r : st.arrayObj()->items) {
    const Value& row = r.deref();
    if (!row.isArray() || row.arrayObj()->items.size() < 2) p.raise(1014, "DBCMD", "Argument error: ", "DBCREATE");
    auto& it = row.arrayObj()->items;
    dbf::FieldDef f;
    f.name = base::asciiUpper(it[0].deref().str());
    std::string_view type = it[1].deref().str();
    f.type = type.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    f.width = it.size() > 2 ? static_cast<int>(it[2].deref().asInteger()) : 0;
    f.decimals = it.size() > 3 ? static_cast<int>(it[3].deref().asInteger()) : 0;
    defs.push_back(f);
  }
  std::string path = base::resolveForCreate(withExtension(name, ".dbf"));
  return guarded(p.session(), "DBCREATE", kEgCreate, [&] {
    dbf::Table::create(path, defs)->close();
    return Value::logical(true);
  });
}

// The server's maintenance scripts: the tables of a folder, the rebuild of a table's indexes, a
// small file's text (the command a window leaves for a running script).
Value fSrvTablesOf(Params& p) {
  std::vector<std::string> names;
  auto folder = base::findExisting(base::toLinuxPath(p.c(1)));
  std::error_code ec;
  if (folder)
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec))
      if (entry.is_regular_file() && base::equalNoCase1251(base::extension(entry.path().string()), ".dbf"))
        names.push_back(base::diskNameTo1251(entry.path().filename().string()));
  std::sort(names.begin(), names.end());
  std::vector<Value> items;
  for (const auto& n : names) items.push_back(Value::string(n));
  return Value::array(std::move(items));
}

// A table whose file was cut short (a copy or a write that stopped) keeps the records it still holds
// whole: the header's count becomes theirs and the broken tail goes. The count it claimed and the
// count kept, or nothing when the file holds all its records. Throws dbf::Error on a failed write.
std::optional<std::pair<uint32_t, uint32_t>> mendCutShortTable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  // A file this user may not write is left to the open that follows, which names its damage.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) return std::nullopt;
  if (fd < 0) throw dbf::Error::system(path, "open", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A table another user has open may be mid-append: only a table nobody holds is cut short.
  if (!dbf::lockForExclusiveUse(fd, path)) throw dbf::Error(dbf::ErrorKind::InUse, path, "table is in use by another user");
  const uint64_t size = dbf::fileSize(fd, path);
  if (size < 32) return std::nullopt;
  unsigned char h[12];
  dbf::readExact(fd, path, 0, h, sizeof h);
  const uint32_t count = dbf::le32(h + 4);
  const uint16_t headerLen = dbf::le16(h + 8), recordLen = dbf::le16(h + 10);
  if (headerLen < 33 || recordLen < 1 || headerLen > size) return std::nullopt;
  if (uint64_t(headerLen) + uint64_t(count) * recordLen <= size) return std::nullopt;
  const auto whole = static_cast<uint32_t>((size - headerLen) / recordLen);
  const uint64_t end = uint64_t(headerLen) + uint64_t(whole) * recordLen;
  unsigned char le[4] = {static_cast<unsigned char>(whole), static_cast<unsigned char>(whole >> 8),
                         static_cast<unsigned char>(whole >> 16), static_cast<unsigned char>(whole >> 24)};
  const char eofMark = 0x1A;
  if (::ftruncate(fd, static_cast<off_t>(end)) != 0) throw dbf::Error::system(path, "truncate", errno);
  dbf::writeExact(fd, path, end, &eofMark, 1);
  dbf::writeExact(fd, path, 4, le, sizeof le);
  if (::fsync(fd) != 0) throw dbf::Error::system(path, "fsync", errno);
  return std::pair{count, whole};
}

// The tags a caller names for a table whose index cannot be read: {{name, key [, for [, unique
// [, descending]]]}, ...}; empty when none are given or one is not of that form.
std::vector<dbf::TagDef> tagsFrom(const Value& list) {
  std::vector<dbf::TagDef> tags;
  if (!list.isArray()) return tags;
  for (const Value& r : list.arrayObj()->items) {
    const Value& row = r.deref();
    if (!row.isArray()) return {};
    const auto& it = row.arrayObj()->items;
    auto text = [&](size_t i) { return i < it.size() && it[i].deref().isString() ? std::string(it[i].deref().str()) : std::string(); };
    auto flag = [&](size_t i) { return i < it.size() && it[i].deref().isLogical() && it[i].deref().logical(); };
    dbf::TagDef tag{text(0), text(1), text(2), flag(3), flag(4)};
    if (tag.name.empty() || tag.keyExpr.empty()) return {};
    tags.push_back(std::move(tag));
  }
  return tags;
}

// The structural index made anew from `tags`, whatever is left of the old file.
void rebuildIndexFrom(const std::string& path, const std::vector<dbf::TagDef>& tags) {
  dbf::OpenOptions o;
  o.mode = dbf::OpenMode::Exclusive;
  o.lockTimeoutMs = 0;
  o.openStructuralIndex = false;
  auto table = dbf::Table::open(path, o);
  for (const char* ext : {".cdx", ".CDX"})
    if (::unlink(base::changeExtension(path, ext).c_str()) != 0 && errno != ENOENT)
      throw dbf::Error::system(base::changeExtension(path, ext), "unlink", errno);
  table->setTranslate(true);
  for (dbf::TagDef tag : tags) {
    tag.keyExpr = table->storedText(tag.keyExpr);
    tag.forExpr = table->storedText(tag.forExpr);
    table->createTag("", tag);
  }
  table->close();
}

// Srv_ReindexTable(cFile [, @cWhy [, aTags [, lRecover]]]): rebuilds the table's indexes. An index
// that cannot be read (or is gone) is made anew from aTags when given ({{name, key, for, unique,
// descending}, ...}), since its tags were kept only in it. With lRecover a table cut short keeps its
// whole records first and cWhy says so. On failure .F. and the reason in cWhy (by reference).
Value fSrvReindexTable(Params& p) {
  std::string note;
  auto fail = [&p, &note](const std::string& why) {
    p.store(2, Value::string(note.empty() ? why : note + " " + why));
    return Value::logical(false);
  };
  auto path = base::findExisting(base::toLinuxPath(p.c(1)));
  if (!path) return fail(dbf::errorText(dbf::ErrorKind::NotFound, p.c(1)));
  const std::vector<dbf::TagDef> tags = tagsFrom(p.item(3));
  try {
    if (p.l(4)) {
      if (auto cut = mendCutShortTable(*path))
        note = dbf::errorText(dbf::ErrorKind::Damaged, *path) + base::utf8ToCp1251(": в заголовке записей ") +
               std::to_string(cut->first) + base::utf8ToCp1251(", в файле целых записей ") +
               std::to_string(cut->second) + base::utf8ToCp1251("; число записей исправлено, целые записи сохранены.");
    }
    bool rebuilt = false;
    try {
      dbf::OpenOptions o;
      o.mode = dbf::OpenMode::Exclusive;
      o.lockTimeoutMs = 0;
      auto table = dbf::Table::open(*path, o);
      // A table opens without its structural index when that file is gone; its tags are known only
      // from that file (or the caller), so without them the table must not be reported rebuilt.
      if (table->structuralIndexMissing()) {
        if (tags.empty()) return fail(dbf::errorText(dbf::ErrorKind::NotFound, base::changeExtension(*path, ".cdx")));
      } else {
        table->reindex();
        rebuilt = true;
      }
    } catch (const dbf::Error& e) {
      if (e.kind() != dbf::ErrorKind::IndexDamaged || tags.empty()) throw;
    }
    if (!rebuilt) rebuildIndexFrom(*path, tags);
    p.store(2, Value::string(note));
    return Value::logical(true);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Value fMemoRead(Params& p) {
  auto path = base::findExisting(base::toLinuxPath(p.c(1)));
  auto text = path ? base::readFile(*path) : std::nullopt;
  return Value::string(text.value_or(std::string()));
}

}  // namespace

void registerWorkAreas(Vm& vm) {
  gPrevSetCommand = vm.findVmNative("__SETCOMMAND");
  gPrevSet = vm.findVmNative("SET");
  struct Entry {
    const char* name;
    VmNative fn;
  };
  static const Entry entries[] = {
      {"__SETCOMMAND", fTableSetCommand}, {"SET", fTableSet},
      {"DBUSEAREA", fUseArea},       {"DBSELECTAREA", fSelectArea}, {"SELECT", fSelect},
      {"ALIAS", fAlias},             {"USED", fUsed},               {"NETERR", fNetErr},
      {"DBCLOSEAREA", fCloseArea},   {"DBCLOSEALL", fCloseAll},     {"RECNO", fRecNo},
      {"RECCOUNT", fRecCount},       {"LASTREC", fRecCount},        {"EOF", fEof},
      {"BOF", fBof},                 {"FOUND", fFound},             {"DELETED", fDeleted},
      {"DBSKIP", fSkip},             {"DBGOTO", fGoTo},             {"DBGOTOP", fGoTop},
      {"DBGOBOTTOM", fGoBottom},     {"DBSEEK", fSeek},             {"ORDSETFOCUS", fOrdSetFocus},
      {"INDEXORD", fIndexOrd},       {"ORDNAME", fOrdName},         {"ORDKEY", fOrdKey},
      {"ORDCONDSET", fOrdCondSet},   {"ORDCREATE", fOrdCreate},     {"ORDLISTADD", fOrdListAdd},
      {"DBAPPEND", fAppend},         {"DBDELETE", fDelete},         {"DBRECALL", fRecall},
      {"DBCOMMIT", fCommit},         {"RLOCK", fRLock},             {"DBRLOCK", fDbRLock},
      {"FLOCK", fFLock},             {"DBUNLOCK", fUnlock},         {"DBSETFILTER", fSetFilter},
      {"DBCLEARFILTER", fClearFilter}, {"DBFILTER", fFilter},       {"DBEVAL", fDbEval},
      {"FIELDGET", fFieldGet},       {"FIELDPUT", fFieldPut},       {"FIELDNAME", fFieldName},
      {"FIELD", fFieldName},         {"FCOUNT", fFCount},           {"FIELDPOS", fFieldPos},
      {"DBSTRUCT", fStruct},         {"DBCREATE", fCreate},
      {"SRV_TABLESOF", fSrvTablesOf}, {"SRV_REINDEXTABLE", fSrvReindexTable}, {"MEMOREAD", fMemoRead},
  };
  for (const Entry& e : entries) vm.addVmNative(e.name, e.fn);
  vm.setWorkAreaFactory([](Session& s) -> std::unique_ptr<WorkAreas> { return std::make_unique<DbfWorkAreas>(s); });
}

}  // namespace zorv::vm
