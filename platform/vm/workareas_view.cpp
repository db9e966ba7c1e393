// What a debugger reads of a session's work areas: the areas, the current record's fields, the
// orders and the properties of an area, as texts that stay valid until the next read.
#include "platform/vm/workareas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/dbf/dbf.h"

namespace zorv::vm {

const char kWorkAreaReadersPart = 0;

namespace {

// Reads the areas of a session for a debugger; -1 for no such session or no table areas.
template <class T, class F>
int readAreas(DynVMSession* vm, const T** out, F&& f) {
  if (!out) return -1;
  *out = nullptr;
  // a session of dynvmCreate is held while its areas are read; one made in C++ is its owner's
  auto held = pinSession(vm);
  Session* s = held ? held.get() : Session::from(vm);
  auto* w = s ? dynamic_cast<DbfWorkAreas*>(s->workAreas()) : nullptr;
  if (!w) return -1;
  try {
    return f(*w);
  } catch (const std::exception&) {
    *out = nullptr;
    return -1;
  }
}

}  // namespace

WorkArea* DbfWorkAreas::shown(int number) {
  texts_.clear();
  return number == 0 ? current() : area(number);
}

const char* DbfWorkAreas::text(std::string s) {
  texts_.push_back(std::move(s));
  return texts_.back().c_str();
}

int DbfWorkAreas::readRecord(int number, const VMFieldText** fields) {
  WorkArea* a = shown(number);
  if (!a) return -1;
  dbf::Table& t = *a->table;
  fieldTexts_.clear();
  for (int i = 0; i < static_cast<int>(t.fields().size()); ++i) {
    const dbf::FieldInfo& f = t.field(i);
    bool memo = f.type == 'M' || f.type == 'G';
    fieldTexts_.push_back({f.name.c_str(), f.type, text(memo ? std::string() : t.getString(i)), f.width, f.decimals});
  }
  *fields = fieldTexts_.data();
  return static_cast<int>(fieldTexts_.size());
}

int DbfWorkAreas::areaList(const VMAreaText** list) {
  texts_.clear();
  areaTexts_.clear();
  // The disk's names are UTF-8; the debugger shows the system's text.
  for (auto& [n, a] : areas_)
    areaTexts_.push_back({n, a.alias.c_str(), text(base::diskNameTo1251(a.table->path())), n == current_ ? 1 : 0});
  *list = areaTexts_.data();
  return static_cast<int>(areaTexts_.size());
}

namespace {
// A scope bound (key bytes) as text: numbers and dates are decoded.
std::string keyText(const std::string& key, char type) {
  if (key.empty() || (type != 'N' && type != 'D') || key.size() < 8) return key;
  double v = dbf::numberFromKey(std::string_view(key).substr(0, 8));
  return type == 'D' ? base::fixedText(v, 0) : base::generalText(v, 6);
}
}  // namespace

int DbfWorkAreas::orders(int number, const VMOrderText** list) {
  WorkArea* a = shown(number);
  if (!a) return -1;
  dbf::Table& t = *a->table;
  orderTexts_.clear();
  for (int n = 1; n <= t.orderCount(); ++n) {
    dbf::OrderInfo o = t.orderInfo(n);
    bool active = n == t.order();
    bool scoped = active && t.scoped();
    orderTexts_.push_back({text(o.tagName), text(t.callerText(o.keyExpr)), text(t.callerText(o.forExpr)),
                           text(scoped ? keyText(t.scopeLow(), o.keyType) : std::string()),
                           text(scoped ? keyText(t.scopeHigh(), o.keyType) : std::string()), active ? 1 : 0});
  }
  *list = orderTexts_.data();
  return static_cast<int>(orderTexts_.size());
}

int DbfWorkAreas::properties(int number, const VMPropText** list) {
  WorkArea* a = shown(number);
  if (!a) return -1;
  dbf::Table& t = *a->table;
  propTexts_.clear();
  auto add = [&](const char* name, std::string value, char type) { propTexts_.push_back({name, text(std::move(value)), type}); };
  auto flag = [&](const char* name, bool v) { add(name, v ? ".T." : ".F.", 'L'); };
  auto num = [&](const char* name, int64_t v) { add(name, std::to_string(v), 'N'); };
  const bool positioned = !a->eof() && t.recNo() > 0;
  flag("BOF", a->bof());
  flag("EOF", a->eof());
  num("RecCount", t.recCount());
  num("RecNo", t.recNo());
  flag("Deleted", positioned && t.deleted());
  flag("Found", a->found);
  // No LOCATE condition and no relation is kept by an area here: those rows never show.
  if (!a->filterText.empty() || !a->filter.isNil()) add("FilterText", a->filterText, 'C');
  flag("TRUE if top", a->atTop);
  flag("TRUE if bottom", a->atBottom);
  num("Number of parents for this area", 0);
  // The area's memory is the engine's own: no address is shown for it.
  num("heap", 0);
  num("heapSize", t.recordSize());
  num("rddID", 0);
  size_t longest = 0;
  for (const auto& f : t.fields()) longest = std::max(longest, f.name.size());
  num("MaxFieldNameLength", static_cast<int64_t>(longest));
  num("Size of header", t.headerSize());
  num("Size of record", t.recordSize());
  add("Name of memo file", t.hasMemo() ? base::diskNameTo1251(t.memoPath()) : std::string(), 'C');
  num("Size of memo block", t.hasMemo() ? t.memoBlockSize() : 0);
  num("MEMO type used in DBF memo fields", t.hasMemo() ? 2 : 0);  // 2: FPT memos
  flag("WorkArea with Memo fields", t.hasMemo());
  flag("WorkArea with MDX or CDX index", t.orderCount() > 0);
  flag("Data was written to DBF and not commited", t.recordChanged() || t.headerChanged());
  flag("Data was written to MEMO and not commited", false);  // memos are written as they are put
  num("DBF version ID byte", t.version());
  num("DBF codepage ID", t.codePage());
  flag("Shared file", t.mode() != dbf::OpenMode::Exclusive);
  flag("Read only file", t.mode() == dbf::OpenMode::ReadOnly);
  num("Pointer to field offset array", 0);
  flag("State of buffer", positioned);
  flag("Positioned record", positioned);
  flag("Record changed", t.recordChanged());
  flag("TRUE if new record is added", t.recordAppended());
  flag("Update header of file", t.headerChanged());
  flag("TRUE if file is locked", t.fileLocked());
  flag("TRUE if DBF header is locked", false);  // the header is locked only inside an append
  int year = 0, month = 0, day = 0;
  t.lastUpdate(year, month, day);
  char updated[32];
  std::snprintf(updated, sizeof updated, "%02d-%02d-%04d", day, month, year + 1900);
  add("Last update", updated, 'C');
  num("Type of locking shemes", 0);
  flag("Appended record changed", t.recordAppended() && t.recordChanged());
  std::vector<uint32_t> locks = t.lockedRecords();
  num("Number of records locked", static_cast<int64_t>(locks.size()));
  for (uint32_t r : locks) num("Locked RecNo", r);
  *list = propTexts_.data();
  return static_cast<int>(propTexts_.size());
}

}  // namespace zorv::vm

extern "C" ZORVVM_API int dbfReadRecord(DynVMSession* vm, int area, const VMFieldText** fields) {
  return zorv::vm::readAreas(vm, fields, [&](auto& w) { return w.readRecord(area, fields); });
}

extern "C" ZORVVM_API int dbfAreaList(DynVMSession* vm, const VMAreaText** areas) {
  return zorv::vm::readAreas(vm, areas, [&](auto& w) { return w.areaList(areas); });
}

extern "C" ZORVVM_API int dbfAreaOrders(DynVMSession* vm, int area, const VMOrderText** orders) {
  return zorv::vm::readAreas(vm, orders, [&](auto& w) { return w.orders(area, orders); });
}

extern "C" ZORVVM_API int dbfAreaProperties(DynVMSession* vm, int area, const VMPropText** props) {
  return zorv::vm::readAreas(vm, props, [&](auto& w) { return w.properties(area, props); });
}
