// Work areas of a session over the DBF engine: the areas, navigation under filters and deleted
// records, and field reads and writes. The table functions of the VM's library are in
// tablefunctions.cpp, what a debugger reads of the areas in workareas_view.cpp.
#include "platform/vm/workareas.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/xbexpr.h"
#include "platform/vm/tableerrors.h"

namespace zorv::vm {

namespace tables {

ErrorInfo tableError(int genCode, int subCode, std::string description, std::string operation,
                     std::string file) {
  ErrorInfo e = xbase::makeError(genCode, subCode, operation);
  e.subSystem = "DBFCDX";
  e.description = std::move(description);
  e.fileName = base::diskNameTo1251(file);  // scripts read it in Windows-1251
  return e;
}

ErrorInfo tableError(int genCode, int subCode, const dbf::Error& failure, std::string operation, std::string file) {
  ErrorInfo e = tableError(genCode, subCode, failure.what(), std::move(operation), file.empty() ? failure.file() : file);
  e.osCode = failure.systemError();
  return e;
}

[[noreturn]] void fail(Session& s, ErrorInfo e) {
  s.error(e);
  throw XbError(std::move(e));
}

}  // namespace tables

using namespace tables;

namespace {

// Links the debugger's readers with the areas (workareas.h); read by nothing.
[[gnu::used]] const char* const kWithReaders = &kWorkAreaReadersPart;

ErrorInfo noField(const WorkArea& a, std::string_view name) {
  ErrorInfo e = xbase::makeError(xbase::EG_NOVAR, xbase::kErrNoVariable, std::string(name));
  e.description = "Field does not exist: " + a.alias + "->" + base::asciiUpper(name);
  return e;
}

}  // namespace

// ---- the areas ----

DbfWorkAreas::~DbfWorkAreas() {
  for (auto& [n, a] : areas_) {
    try {
      a.table->close();
    } catch (...) {  // a failing write at session end has nobody to report to
    }
  }
}

WorkArea* DbfWorkAreas::area(int number) {
  auto it = areas_.find(number);
  return it == areas_.end() ? nullptr : &it->second;
}

WorkArea* DbfWorkAreas::byAlias(std::string_view alias) {
  std::string a = base::upper1251(alias);  // a table named in Russian gives a Russian alias
  for (auto& [n, w] : areas_)
    if (w.alias == a) return &w;
  return nullptr;
}

int DbfWorkAreas::numberOf(std::string_view alias) {
  if (WorkArea* a = byAlias(alias)) return a->number;
  std::string name = base::upper1251(alias);
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'L') return name[0] - 'A' + 1;
  return 0;
}

int DbfWorkAreas::nextFree() const {
  int n = 1;
  while (areas_.count(n)) ++n;
  return n;
}

void DbfWorkAreas::close(int number) {
  auto it = areas_.find(number);
  if (it == areas_.end()) return;
  std::unique_ptr<dbf::Table> t = std::move(it->second.table);
  areas_.erase(it);
  t->close();
}

void DbfWorkAreas::closeAll() {
  while (!areas_.empty()) close(areas_.begin()->first);
}

WorkArea& DbfWorkAreas::open(int number, std::unique_ptr<dbf::Table> table, std::string alias) {
  close(number);
  WorkArea& a = areas_[number];
  a.number = number;
  a.alias = base::upper1251(alias);
  a.table = std::move(table);
  // Scripts read and write a table stored in CP866 in Windows-1251 (other tables as they stand);
  // keys and the engine's expressions keep the stored bytes.
  a.table->setTranslate(true);
  a.table->setLockTimeout(0);  // RLOCK and FLOCK try once
  a.table->setHideDeleted(s_.sets.deleted != 0);
  return a;
}

// ---- navigation ----

void DbfWorkAreas::prepare(WorkArea& a) {
  a.table->setHideDeleted(s_.sets.deleted != 0);
  a.found = false;
  a.bofState = -1;
  a.atTop = a.atBottom = false;
}

bool DbfWorkAreas::passes(WorkArea& a) {
  if (a.filter.isNil() || a.table->eof()) return true;
  int saved = current_;
  current_ = a.number;
  struct Restore {
    int& cur;
    int saved;
    ~Restore() { cur = saved; }
  } restore{current_, saved};
  Value r = s_.evalBlock(a.filter, {});
  return !r.isLogical() || r.logical();
}

// First record that passes the filter, else end of file (with BOF too).
void DbfWorkAreas::filteredTop(WorkArea& a) {
  a.table->goTop();
  while (!a.table->eof() && !passes(a)) a.table->skip(1);
  a.bofState = a.table->eof() ? 1 : 0;
}

void DbfWorkAreas::goTop(WorkArea& a) {
  prepare(a);
  filteredTop(a);
  if (!a.table->eof()) a.bofState = -1;
  a.atTop = true;
}

void DbfWorkAreas::goBottom(WorkArea& a) {
  prepare(a);
  a.atBottom = true;
  dbf::Table& t = *a.table;
  t.goBottom();
  if (t.eof()) return;
  while (!passes(a)) {
    t.skip(-1);
    if (t.bof()) {  // stands on the first visible record
      if (passes(a)) {
        a.bofState = 0;
      } else {
        t.goTo(t.recCount() + 1);
        a.bofState = 1;
      }
      return;
    }
  }
}

void DbfWorkAreas::goTo(WorkArea& a, uint32_t recno) {
  prepare(a);
  a.table->goTo(recno);
}

void DbfWorkAreas::skip(WorkArea& a, int64_t n) {
  prepare(a);
  dbf::Table& t = *a.table;
  if (a.filter.isNil() || n == 0) {
    t.skip(n);
    return;
  }
  int dir = n > 0 ? 1 : -1;
  for (int64_t i = 0; i < (n > 0 ? n : -n); ++i) {
    if (dir > 0) {
      if (t.eof()) return;
      do t.skip(1);
      while (!t.eof() && !passes(a));
      if (t.eof()) return;
      continue;
    }
    bool fromEof = t.eof();
    for (;;) {
      t.skip(-1);
      if (t.bof() || t.eof()) {
        // before the first visible record: stand on the first one that passes
        bool atTop = !fromEof || !t.eof();
        if (atTop && passes(a)) {
          a.bofState = 1;
        } else {
          filteredTop(a);
          a.bofState = 1;
        }
        return;
      }
      if (passes(a)) break;
    }
  }
}

bool DbfWorkAreas::seek(WorkArea& a, const std::string& key, bool soft, bool last) {
  prepare(a);
  dbf::Table& t = *a.table;
  bool found = t.seek(key, soft, false, last);
  if (!t.eof() && !passes(a)) {
    do t.skip(1);
    while (!t.eof() && !passes(a));
    found = !t.eof() && t.currentKey().compare(0, key.size(), key) == 0;
    if (!found && !soft) t.goTo(t.recCount() + 1);
  }
  a.found = found;
  return found;
}

// ---- fields ----

Value DbfWorkAreas::readField(WorkArea& a, int i) {
  dbf::Table& t = *a.table;
  const dbf::FieldInfo& f = t.field(i);
  if (f.nullable && t.isNull(i)) return Value();
  // A CP866 table reads as Windows-1251, the text of the rest of the system.
  if (t.translating() && f.type == 'C') return Value::string(t.getString(i));
  if (t.translating() && f.type == 'M') return Value::memo(t.getMemo(i));
  return dbf::fieldValue(t, i);
}

void DbfWorkAreas::checkChange(WorkArea& a, std::string_view op) {
  dbf::Table& t = *a.table;
  if (t.mode() == dbf::OpenMode::ReadOnly)
    fail(s_, tableError(kEgReadOnly, 1025, "Table is read-only: " + base::diskNameTo1251(t.path()), std::string(op),
                        t.path()));
  if (t.eof()) return;  // changes of the phantom record are ignored
  if (t.mode() == dbf::OpenMode::Shared && !t.recordLocked(t.recNo()))
    fail(s_, tableError(kEgUnlocked, 1022, "Lock required: " + std::string(op), std::string(op), t.path()));
}

void DbfWorkAreas::writeField(WorkArea& a, int i, const Value& vIn) {
  dbf::Table& t = *a.table;
  const dbf::FieldInfo& f = t.field(i);
  const Value& v = vIn.deref();
  checkChange(a, f.name);
  if (t.eof()) return;
  try {
    dbf::storeValue(t, i, v);
  } catch (const dbf::StoreError& e) {
    bool width = e.fault() == dbf::StoreFault::Width;
    ErrorInfo err = width ? tableError(kEgDataWidth, 1021, "Data width error: " + f.name, f.name, t.path())
                          : tableError(xbase::EG_DATATYPE, 1020, "Data type error: " + f.name, f.name, t.path());
    err.args = {v};
    fail(s_, std::move(err));
  } catch (const dbf::Error& e) {
    fail(s_, tableError(kEgWrite, 1011, e, f.name, t.path()));
  }
}

bool DbfWorkAreas::getField(Session&, std::string_view alias, std::string_view name, Value& out) {
  WorkArea* a = alias.empty() ? current() : byAlias(alias);
  if (!a) return false;
  int i = a->table->fieldIndex(name);
  if (i < 0) {
    if (alias.empty()) return false;  // a variable after all
    out = s_.error(noField(*a, name));
    return true;
  }
  out = guarded(s_, a->table->field(i).name, kEgRead, [&] { return readField(*a, i); });
  return true;
}

bool DbfWorkAreas::putField(Session&, std::string_view alias, std::string_view name, const Value& v) {
  WorkArea* a = alias.empty() ? current() : byAlias(alias);
  if (!a) return false;
  int i = a->table->fieldIndex(name);
  if (i < 0) {
    if (alias.empty()) return false;
    s_.error(noField(*a, name));
    return true;
  }
  guarded(s_, a->table->field(i).name, kEgWrite, [&] { writeField(*a, i, v); });
  return true;
}

bool DbfWorkAreas::inAlias(Session& s, std::string_view alias, const std::function<Value()>& body, Value& out) {
  int number = numberOf(alias);
  return number != 0 && inArea(s, number, body, out);
}

bool DbfWorkAreas::inArea(Session&, int number, const std::function<Value()>& body, Value& out) {
  if (number < 1 || number > kMaxArea) return false;
  struct Restore {
    int& cur;
    int saved;
    ~Restore() { cur = saved; }
  } restore{current_, current_};
  current_ = number;
  out = body();
  return true;
}

}  // namespace zorv::vm
