/*
 * Offers DBF tables, their indexes and memos to C callers as flat functions that work on a
 * numbered work area instead of an object. A call typically goes through guarded, which takes the
 * engine lock, finds the calling thread's selected table with current, forwards to Table and turns
 * an exception into a failure value plus a text for sx_LastError. Areas and settings are shared by
 * the whole process, while the selected area, the last error and the returned texts belong to each
 * thread. A table must be opened with sx_UseEx, or built with sx_CreateNew, sx_CreateField and
 * sx_CreateExec in that order, before record, order or expression calls can work on it.
 */
#include "sde61.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbf.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/format.h"
#include "xbexpr.h"

using namespace zorv::dbf;
namespace base = zorv::base;

namespace {

// An area is in one of two working states: being created, with createPath set and no table, or
// open, with a table and an empty createPath. The alias is reserved in both, so a table under
// construction already blocks its name.
struct Area {
  std::unique_ptr<Table> table;
  std::string alias;
  // Between sx_CreateNew and sx_CreateExec.
  std::string createPath;
  // Collected in call order by sx_CreateField and handed over as a whole by sx_CreateExec.
  std::vector<FieldDef> createFields;
};

// The current work area and the last error belong to the calling thread: two threads working in
// their own areas must not move each other's selection or read each other's failures.
thread_local int tCurrent = 0;
// Written only when a guarded call fails and not cleared by a later success, so it is meaningful
// only right after a call has returned its failure value.
thread_local std::string tLastError;

// One instance serves all threads, and its members are read and changed only while the mutex is
// held. The mutex is recursive, so a thread already inside guarded can enter it again without
// blocking itself.
struct Engine {
  std::recursive_mutex mutex;
  // A closed area leaves a null pointer behind instead of being erased; erasing it would renumber
  // the areas after it while other threads still hold those numbers.
  std::vector<std::unique_ptr<Area>> areas;  // area n is areas[n - 1]
  bool hideDeleted = false, softSeek = false, exact = false, translate = false, century = true;
  int epoch = 1900, memoBlockSize = 64, dateFormat = 0, lockTimeoutSec = 1, errorLevel = 1;
  int seekMatch = 0, stringType = 1;
};

// The function-local static is built on first use, and C++ makes that construction happen once
// even when several threads arrive together.
Engine& engine() {
  static Engine e;
  return e;
}

// Backing store for the texts returned as const char*. A pointer stays valid until the same thread
// asks for another text of the same slot, so two sx_FieldName results cannot be held side by side,
// while a field name and an alias can.
thread_local std::string tText[8];
enum Slot { kAlias, kField, kString, kIndex, kKey, kScope, kEval, kMisc };
const char* keep(Slot s, std::string text) {
  tText[s] = std::move(text);
  return tText[s].c_str();
}

// Null from a caller becomes an empty text, because constructing std::string from a null pointer
// is undefined.
std::string str(const char* s) { return s ? std::string(s) : std::string(); }

// Expression texts come from a translating caller in Windows-1251; a CP866 table's fields and
// index keys hold CP866 bytes, so the literals are turned into those bytes before compiling.
std::string stored(const Table& t, const char* s) { return t.storedText(str(s)); }

// Runs `f` under the engine lock; an exception becomes the last error and the result `fail`.
template <class R, class F>
R guarded(R fail, F f) {
  // The lock is held for the whole of f, including disk work and lock waits inside Table, so
  // guarded calls from different threads run one after another. R is taken from the type of the
  // fail argument, which also converts what f returns.
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  try {
    return f(e);
  } catch (const std::exception& ex) {
    tLastError = ex.what();
    return fail;
  }
}

// Gives null both for a number out of range and for a slot whose area was closed, so callers need
// a single check.
Area* area(Engine& e, int n) {
  if (n < 1 || n > static_cast<int>(e.areas.size()) || !e.areas[static_cast<size_t>(n - 1)]) return nullptr;
  return e.areas[static_cast<size_t>(n - 1)].get();
}

// Throws for an area still being created as well as for an empty one; calls that must work in
// those states use area instead.
Table& current(Engine& e) {
  Area* a = area(e, tCurrent);
  if (!a || !a->table) throw std::runtime_error("no table is open in work area " + std::to_string(tCurrent));
  return *a->table;
}

// Turns a missing field into an exception, so callers can use the index without checking it. The
// index is 0-based.
int fieldOf(Table& t, const char* name) {
  int i = t.fieldIndex(str(name));
  if (i < 0) throw Error(t.path(), "no field " + str(name));
  return i;
}

// Starts from the expression settings in force and overwrites just the parts the engine owns.
// Functions that compile, evaluate or format call this first so the result follows the engine's
// current values.
void applySettings(Engine& e) {
  zorv::xbase::Settings s = expressionSettings();
  s.exact = e.exact;
  s.epoch = e.epoch;
  static const char* styles[] = {"AMERICAN", "ANSI", "BRITISH", "FRENCH", "GERMAN", "ITALIAN", "ITALIAN"};
  // Formats 0 to 6 pick a named style, with 5 and 6 both ITALIAN; another number, such as 7 or -1,
  // falls back to dd.mm.yy.
  if (e.dateFormat >= 0 && e.dateFormat < 7) s.setDateStyle(styles[e.dateFormat]);
  else s.setDateFormat("dd.mm.yy");
  // Set after the style, so the engine's century switch has the last word on the year's width.
  s.setCentury(e.century);
  setExpressionSettings(s);
}

// An extension given by the caller is kept: "orders" becomes "orders.dbf", "orders.dat" stays as
// it is.
std::string withDefaultExtension(std::string path, const char* ext) {
  if (base::extension(path).empty()) path += ext;
  return path;
}

// The extension has to be added before the search, since the lookup is for the complete name. The
// path found is returned rather than the one asked for, so later comparisons and messages use the
// real file name.
std::string existingPath(const char* file, const char* ext) {
  std::string p = withDefaultExtension(base::toLinuxPath(str(file)), ext);
  auto found = base::findExisting(p);
  if (!found) throw Error(ErrorKind::NotFound, p, "file does not exist");
  return *found;
}

// Builds a default alias from the file name: upper case, cut at the first dot, cut to eight
// characters, then everything outside A to Z replaced by an underscore. For example
// "sales2024.dbf" gives SALES2024, then SALES202, then SALES___. Names differing only in digits
// therefore share a default alias, and opening both needs an explicit one.
std::string aliasFor(const std::string& path) {
  std::string name = base::asciiUpper(base::fileName(path));
  name = name.substr(0, name.find('.'));
  name = name.substr(0, 8);
  for (auto& c : name)
    if (c < 'A' || c > 'Z') c = '_';
  return name;
}

// Returns the lowest free area number and adds an empty slot when none is free. The slot stays
// null until the caller fills it, which has to happen under the same engine lock or another thread
// could be given the same number.
int freeSlot(Engine& e) {
  for (size_t i = 0; i < e.areas.size(); ++i)
    if (!e.areas[i]) return static_cast<int>(i) + 1;
  e.areas.emplace_back();
  return static_cast<int>(e.areas.size());
}

// Stored aliases are already upper case, so only the searched one is converted. Area numbers start
// at 1, which leaves 0 to mean not found.
int findAlias(Engine& e, const std::string& alias) {
  std::string want = base::asciiUpper(alias);
  for (size_t i = 0; i < e.areas.size(); ++i)
    if (e.areas[i] && e.areas[i]->alias == want) return static_cast<int>(i) + 1;
  return 0;
}

// Gives a newly opened or created table the engine-wide settings; tables already open get changes
// from the setters. The engine counts the timeout in seconds, the table in milliseconds.
void configure(Engine& e, Table& t) {
  t.setHideDeleted(e.hideDeleted);
  t.setLockTimeout(e.lockTimeoutSec * 1000);
  t.setTranslate(e.translate);
}

// Turns an index key back into text for the caller. A numeric key of 8 bytes is decoded to a
// number first, a character key is converted to the caller's code page, and other keys pass
// through as they are.
std::string keyText(Table& t, const std::string& key) {
  if (t.order() == 0) return key;
  char type = t.orderInfo(t.order()).keyType;
  if (type == 'N' && key.size() == 8) return base::generalText(numberFromKey(key), 10);
  return type == 'C' ? t.callerText(key) : key;
}

}  // namespace

// ---- Areas ------------------------------------------------------------------------------------

int sx_Select(int n) {
  // Needs no lock because the selection is thread-local. Zero or a negative number only asks for
  // the current area; a positive one is taken without checking that a table is open there, which
  // shows at the next call that needs one.
  int previous = tCurrent;
  if (n > 0) tCurrent = n;
  return previous;
}

// Tables always come with CDX indexes and FPT memos, whatever driver is asked for.
int sx_UseEx(const char* file, const char* alias, int openMode, int /*driver*/, int commitLevel) {
  // Nothing is registered until the table is open and positioned, so a failure leaves the areas
  // and the thread's selection as they were. Returns the new area number, or 0 on failure.
  return guarded(0, [&](Engine& e) {
    applySettings(e);
    std::string path = existingPath(file, ".dbf");
    std::string a = base::asciiUpper(str(alias));
    if (a.empty()) a = aliasFor(path);
    // Aliases are unique across the areas of all threads, so a name in use elsewhere in the
    // process is refused before the file is touched.
    if (findAlias(e, a)) throw Error(path, "alias " + a + " is in use");
    OpenOptions oo;
    // A mode other than exclusive or read-only means shared.
    oo.mode = openMode == SX_EXCLUSIVE ? OpenMode::Exclusive : openMode == SX_READONLY ? OpenMode::ReadOnly : OpenMode::Shared;
    oo.lockTimeoutMs = e.lockTimeoutSec * 1000;
    oo.flushToDisk = commitLevel == 0;
    auto t = Table::open(path, oo);
    // Settings go in before goTop, so the first position is chosen with the engine's
    // deleted-record setting already in effect.
    configure(e, *t);
    t->goTop();
    int n = freeSlot(e);
    auto ar = std::make_unique<Area>();
    ar->table = std::move(t);
    ar->alias = a;
    e.areas[static_cast<size_t>(n - 1)] = std::move(ar);
    tCurrent = n;
    return n;
  });
}

// Reserves an area and its alias and selects it; no file is written until sx_CreateExec. Failure
// is -1 here, unlike the 0 of sx_UseEx. The field count is checked for range but not stored, as
// the fields themselves arrive through sx_CreateField.
int sx_CreateNew(const char* file, const char* alias, int /*driver*/, int fieldCount) {
  return guarded(-1, [&](Engine& e) {
    std::string path = base::resolveForCreate(withDefaultExtension(base::toLinuxPath(str(file)), ".dbf"));
    std::string a = base::asciiUpper(str(alias));
    if (a.empty()) a = aliasFor(path);
    if (findAlias(e, a)) throw Error(path, "alias " + a + " is in use");
    if (fieldCount < 1 || fieldCount > 255) throw Error(path, "a table needs 1 to 255 fields");
    int n = freeSlot(e);
    auto ar = std::make_unique<Area>();
    ar->alias = a;
    ar->createPath = path;
    e.areas[static_cast<size_t>(n - 1)] = std::move(ar);
    tCurrent = n;
    return n;
  });
}

// Works only between sx_CreateNew and sx_CreateExec, on the thread's selected area. The definition
// is queued as given, without checks of its own.
int sx_CreateField(const char* name, const char* type, int width, int decimals) {
  return guarded(0, [&](Engine& e) {
    Area* a = area(e, tCurrent);
    if (!a || a->createPath.empty()) throw std::runtime_error("no table is being created");
    FieldDef f;
    f.name = str(name);
    // Only the first letter of the type counts, in either case, and a missing type means
    // character.
    f.type = type && *type ? base::asciiUpper(*type) : 'C';
    f.width = width;
    f.decimals = decimals;
    a->createFields.push_back(f);
    return 1;
  });
}

int sx_CreateExec(void) {
  return guarded(0, [&](Engine& e) {
    Area* a = area(e, tCurrent);
    if (!a || a->createPath.empty()) throw std::runtime_error("no table is being created");
    applySettings(e);
    CreateOptions co;
    co.memoBlockSize = e.memoBlockSize;
    std::string path = a->createPath;
    // Cleared before the create call, so the area leaves the creating state even if creation
    // throws; another attempt then starts with sx_CreateNew.
    a->createPath.clear();
    a->table = Table::create(path, a->createFields, co);
    a->createFields.clear();
    configure(e, *a->table);
    return 1;
  });
}

void sx_Close(void) {
  guarded(0, [&](Engine& e) {
    // Closing an empty area is no error. The selection keeps its number, so the next call needing
    // a table fails until another area is selected or opened.
    if (Area* a = area(e, tCurrent)) {
      auto& slot = e.areas[static_cast<size_t>(tCurrent - 1)];
      // Closed explicitly before the area is released, so a failing close reaches the last error;
      // the area then stays in its slot.
      if (a->table) a->table->close();
      slot.reset();
    }
    return 0;
  });
}

// Closes the areas of all threads but resets only the calling thread's selection, because the
// others' selections cannot be reached from here. The slots remain as empty entries for freeSlot
// to reuse.
void sx_CloseAll(void) {
  guarded(0, [&](Engine& e) {
    for (auto& a : e.areas) {
      if (a && a->table) a->table->close();
      a.reset();
    }
    tCurrent = 0;
    return 0;
  });
}

int sx_WorkArea(const char* alias) {
  return guarded(0, [&](Engine& e) { return findAlias(e, str(alias)); });
}

// Zero stands for the current area. An unused area gives an empty text rather than an error.
const char* sx_Alias(int n) {
  return guarded<const char*>("", [&](Engine& e) {
    Area* a = area(e, n ? n : tCurrent);
    return keep(kAlias, a ? a->alias : "");
  });
}

// Runs without the engine lock, since both the error and the text slot belong to the calling
// thread. The copy keeps the returned pointer valid when a later failure overwrites the error, but
// sx_DBFilter shares the slot and replaces it.
const char* sx_LastError(void) {
  return keep(kMisc, tLastError);
}

// ---- Structure --------------------------------------------------------------------------------

int sx_FieldCount(void) {
  return guarded(0, [&](Engine& e) { return static_cast<int>(current(e).fields().size()); });
}

int sx_RecSize(void) {
  return guarded(0, [&](Engine& e) { return current(e).recordSize(); });
}

// Callers count fields from 1 and the table from 0, hence n - 1.
const char* sx_FieldName(int n) {
  return guarded<const char*>("", [&](Engine& e) { return keep(kField, current(e).field(n - 1).name); });
}

const char* sx_FieldType(const char* field) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    return keep(kField, std::string(1, t.field(fieldOf(t, field)).type));
  });
}

int sx_FieldWidth(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.field(fieldOf(t, field)).width;
  });
}

int sx_FieldDecimals(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.field(fieldOf(t, field)).decimals;
  });
}

int sx_FieldOffset(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.field(fieldOf(t, field)).offset;
  });
}

// ---- Records ----------------------------------------------------------------------------------

namespace {

// A translating caller sees the text of C fields in Windows-1251 in whole records too. A field it
// hands back as it read it keeps its stored bytes: letters without a Windows-1251 form (box
// drawing) read as "?" and must not be written back as such.
std::string callerRecord(const Table& t) {
  std::string r(t.record(), static_cast<size_t>(t.recordSize()));
  if (!t.translating()) return r;
  for (const FieldInfo& f : t.fields())
    if (f.type == 'C' && !f.binary) {
      const auto at = static_cast<size_t>(f.offset), n = static_cast<size_t>(f.width);
      // Both code pages use one byte per letter, so the replacement has the field's width and the
      // offsets of later fields still hold. Binary character fields are passed over because their
      // bytes are not text.
      r.replace(at, n, t.callerText(std::string_view(r).substr(at, n)));
    }
  return r;
}

// Reverse of callerRecord, to be run while the record still holds its old bytes, since it compares
// against them.
std::string storedRecord(const Table& t, std::string_view given) {
  std::string r(given);
  if (!t.translating()) return r;
  const std::string_view now(t.record(), static_cast<size_t>(t.recordSize()));
  for (const FieldInfo& f : t.fields())
    if (f.type == 'C' && !f.binary) {
      const auto at = static_cast<size_t>(f.offset), n = static_cast<size_t>(f.width);
      const std::string_view field = given.substr(at, n), stored = now.substr(at, n);
      // If the stored field, seen through the caller's eyes, equals what was handed back, its
      // bytes are kept: a stored box-drawing byte reads as "?", the caller returns "?", they match
      // and the original byte survives. A field changed in any letter is converted as a whole.
      r.replace(at, n, t.callerText(stored) == field ? std::string(stored) : t.storedText(field));
    }
  return r;
}

}  // namespace

// The buffer must hold sx_RecSize bytes. Exactly that many are written, with no terminating zero.
int sx_GetRecord(char* buffer) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    if (!buffer) return 0;
    const std::string r = callerRecord(t);
    std::memcpy(buffer, r.data(), r.size());
    return t.recordSize();
  });
}

// Reads exactly sx_RecSize bytes, deletion flag and blanks included, so the buffer must be a full
// record and need not end in a zero.
int sx_PutRecord(const char* buffer) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    if (!buffer) return 0;
    t.putRecord(storedRecord(t, std::string_view(buffer, static_cast<size_t>(t.recordSize()))));
    return 1;
  });
}

int sx_AppendBlank(void) {
  return guarded(0, [&](Engine& e) {
    current(e).appendBlank();
    return 1;
  });
}

int sx_Commit(void) {
  return guarded(0, [&](Engine& e) {
    current(e).commit();
    return 1;
  });
}

int sx_Delete(void) {
  return guarded(0, [&](Engine& e) {
    current(e).setDeleted(true);
    return 1;
  });
}

int sx_Recall(void) {
  return guarded(0, [&](Engine& e) {
    current(e).setDeleted(false);
    return 1;
  });
}

int sx_Deleted(void) {
  return guarded(0, [&](Engine& e) { return current(e).deleted() ? 1 : 0; });
}

// Zero or a negative number means the current record. The result is 0 both when the lock is
// refused and when the call fails.
int sx_Rlock(int recno) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.lockRecord(recno > 0 ? static_cast<uint32_t>(recno) : t.recNo()) ? 1 : 0;
  });
}

int sx_Flock(void) {
  return guarded(0, [&](Engine& e) { return current(e).lockFile() ? 1 : 0; });
}

int sx_Locked(int recno) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.recordLocked(recno > 0 ? static_cast<uint32_t>(recno) : t.recNo()) ? 1 : 0;
  });
}

void sx_Unlock(int recno) {
  guarded(0, [&](Engine& e) {
    // Unlike sx_Rlock, zero is not turned into the current record's number but handed on as 0.
    current(e).unlockRecord(recno > 0 ? static_cast<uint32_t>(recno) : 0);
    return 0;
  });
}

namespace {

// A text handed to sx_Replace as the value of its field: text for character and memo fields, else
// read as the field's type (a number with "." as the point, a DTOS date, T/F/Y/N), so that it
// meets the same rules as every other write; a text that reads as nothing is a type mismatch.
zorv::xbase::Value textValue(const FieldInfo& f, std::string_view text) {
  using zorv::xbase::Value;
  // An empty text counts as blank too, which is why text[0] below is read only for a text that has
  // at least one character.
  bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'B': case 'Y': {
      // A blank counts as zero, so clearing a number field with spaces works; "12.50" gives 12.5
      // with the field's decimals. Unreadable text such as "abc" goes on as a string for
      // storeValue to judge.
      auto n = blank ? std::optional<double>(0) : base::parseNumber(text);
      return n ? Value::number(*n, f.decimals) : Value::string(text);
    }
    case 'D': case 'T': {
      // Only the first eight characters are read, as in "20240315", so a time following the date
      // is dropped.
      auto j = base::stod(text.substr(0, 8));
      return j ? Value::date(*j) : Value::string(text);
    }
    case 'L': {
      // Only the first character decides, in either case, and a blank means false: "yes" is true,
      // "no" is false, "1" is passed on as a string.
      char c = blank ? 'F' : base::asciiUpper(text[0]);
      if (c == 'T' || c == 'Y') return Value::logical(true);
      return c == 'F' || c == 'N' ? Value::logical(false) : Value::string(text);
    }
    default: return Value::string(text);
  }
}

}  // namespace

// The kind says what value points to, and the pointer is read as that type unchecked, so the two
// must agree. The three text kinds need a zero-terminated text and are interpreted by the field's
// type, not by the kind.
int sx_Replace(const char* field, int kind, const void* value) {
  return guarded(0, [&](Engine& e) {
    using zorv::xbase::Value;
    Table& t = current(e);
    int i = fieldOf(t, field);
    if (!value) throw Error(t.path(), "no value for field " + str(field));
    Value v;
    switch (kind) {
      case SX_R_INTEGER: v = Value::integer(*static_cast<const int*>(value)); break;
      case SX_R_LONG: v = Value::integer(*static_cast<const int32_t*>(value)); break;
      // The number carries the decimals of the target field, as textValue does for numbers given
      // as text.
      case SX_R_DOUBLE: v = Value::number(*static_cast<const double*>(value), t.field(i).decimals); break;
      case SX_R_JULIAN: v = Value::date(*static_cast<const int32_t*>(value)); break;
      case SX_R_LOGICAL: v = Value::logical(*static_cast<const int*>(value) != 0); break;
      case SX_R_DTOS: case SX_R_CHAR: case SX_R_MEMO: v = textValue(t.field(i), static_cast<const char*>(value)); break;
      default: throw Error(t.path(), "unknown value kind " + std::to_string(kind));
    }
    storeValue(t, i, v);
    return 1;
  });
}

// Returns a copy the caller owns and must release with sx_MemDealloc. An empty memo gives null as
// well, without setting the last error. Memos that can contain zero bytes are better read with
// sx_GetBlobEx, because this result carries no length.
char* sx_GetMemo(const char* field, int /*lineWidth*/) {
  return guarded<char*>(nullptr, [&](Engine& e) -> char* {
    Table& t = current(e);
    std::string m = t.getMemo(fieldOf(t, field));
    if (m.empty()) return nullptr;
    char* out = static_cast<char*>(std::malloc(m.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, m.data(), m.size());
    out[m.size()] = 0;
    return out;
  });
}

// Matches the malloc in sx_GetMemo, so that memory is released by the same C runtime that
// allocated it. Null is accepted, as std::free allows it.
void sx_MemDealloc(void* block) { std::free(block); }

int sx_GetBlobLength(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return static_cast<int>(t.memoLength(fieldOf(t, field)));
  });
}

// Unbounded: kept for callers outside the system; the memo may have grown since
// sx_GetBlobLength. Every caller here uses sx_GetBlobEx.
int sx_GetBlob(const char* field, void* buffer) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    std::string m = t.getMemo(fieldOf(t, field));
    if (buffer && !m.empty()) std::memcpy(buffer, m.data(), m.size());
    return static_cast<int>(m.size());
  });
}

// Copies at most size bytes but returns the full length, so the caller can see that the buffer was
// too small: a memo of 100 bytes with size 40 copies 40 and returns 100. Size 0 with a null buffer
// just asks for the length. Failure is -1, because 0 is a valid length.
int sx_GetBlobEx(const char* field, void* buffer, int size) {
  return guarded(-1, [&](Engine& e) {
    Table& t = current(e);
    if (size < 0 || (size > 0 && !buffer)) throw Error(t.path(), "bad blob buffer");
    std::string m = t.getMemo(fieldOf(t, field));
    // A larger length would not fit in the int result and could turn negative, which callers read
    // as failure.
    if (m.size() > 0x7FFFFFFFu) throw Error(t.path(), "blob too large");
    if (size > 0 && !m.empty()) std::memcpy(buffer, m.data(), std::min(m.size(), static_cast<size_t>(size)));
    return static_cast<int>(m.size());
  });
}

// Null data is accepted only with length 0, which stores an empty value. The length is explicit,
// so zero bytes inside the data are kept.
int sx_PutBlob(const char* field, const void* data, int length) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    if (length < 0 || (length > 0 && !data)) throw Error(t.path(), "bad blob");
    t.putMemo(fieldOf(t, field), std::string_view(static_cast<const char*>(data), static_cast<size_t>(length)), true);
    return length;
  });
}

const char* sx_GetString(const char* field) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    return keep(kString, t.getString(fieldOf(t, field)));
  });
}

const char* sx_GetTrimString(const char* field) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    return keep(kString, t.getTrim(fieldOf(t, field)));
  });
}

const char* sx_GetDateString(const char* field) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    // Applied just before formatting, so the text follows the engine's current date format and
    // century switch.
    applySettings(e);
    return keep(kString, zorv::xbase::dateToText(t.getDate(fieldOf(t, field)), expressionSettings()));
  });
}

int32_t sx_GetDateJulian(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.getDate(fieldOf(t, field));
  });
}

double sx_GetDouble(const char* field) {
  // The failure value must be 0.0 and not 0: it fixes the result type, and an int there would cut
  // off the fraction of each number returned.
  return guarded(0.0, [&](Engine& e) {
    Table& t = current(e);
    return t.getNumber(fieldOf(t, field));
  });
}

int sx_GetInteger(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    // The fraction is cut towards zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int>(t.getNumber(fieldOf(t, field)));
  });
}

int sx_GetLogical(const char* field) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    return t.getLogical(fieldOf(t, field)) ? 1 : 0;
  });
}

// ---- Position ---------------------------------------------------------------------------------

int sx_GoTop(void) {
  // The 1 says that the move ran without an error, not that it reached a record; an empty table
  // shows through sx_Eof. The same holds for sx_GoBottom, sx_Skip and sx_Go.
  return guarded(0, [&](Engine& e) {
    current(e).goTop();
    return 1;
  });
}

int sx_GoBottom(void) {
  return guarded(0, [&](Engine& e) {
    current(e).goBottom();
    return 1;
  });
}

int sx_Skip(int n) {
  return guarded(0, [&](Engine& e) {
    current(e).skip(n);
    return 1;
  });
}

int sx_Go(int recno) {
  return guarded(0, [&](Engine& e) {
    // Negative numbers become 0 first, since converting them to unsigned would give huge record
    // numbers.
    current(e).goTo(recno > 0 ? static_cast<uint32_t>(recno) : 0);
    return 1;
  });
}

int sx_RecNo(void) {
  return guarded(0, [&](Engine& e) { return static_cast<int>(current(e).recNo()); });
}

int sx_Bof(void) {
  // Failure is reported as 1 here and in sx_Eof, so a loop that runs until the end stops at once
  // when no table is open.
  return guarded(1, [&](Engine& e) { return current(e).bof() ? 1 : 0; });
}

int sx_Eof(void) {
  return guarded(1, [&](Engine& e) { return current(e).eof() ? 1 : 0; });
}

int sx_RecCount(void) {
  return guarded(0, [&](Engine& e) { return static_cast<int>(current(e).recCount()); });
}

int sx_Count(void) {
  return guarded(0, [&](Engine& e) { return static_cast<int>(current(e).count()); });
}

double sx_OrderPosGet(void) {
  return guarded(0.0, [&](Engine& e) { return current(e).orderPos(); });
}

int sx_OrderPosSet(double fraction) {
  return guarded(0, [&](Engine& e) {
    current(e).setOrderPos(fraction);
    return 1;
  });
}

// ---- Orders -----------------------------------------------------------------------------------

int sx_IndexOpen(const char* file) {
  // Returns the number of the file's first order. New orders follow those already open: with two
  // open before, the file's first one is 3.
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    std::string path = existingPath(file, ".cdx");
    int before = t.orderCount();
    t.openIndex(path);
    // An unchanged count means the file added nothing, so its first order is looked up by path; 0
    // means it has none.
    if (t.orderCount() == before) {  // already open: its first order
      for (int i = 1; i <= t.orderCount(); ++i)
        if (t.orderInfo(i).indexFile == path) return i;
      return 0;
    }
    return before + 1;
  });
}

int sx_CloseIndexes(void) {
  return guarded(0, [&](Engine& e) {
    current(e).closeIndexes();
    return 1;
  });
}

int sx_Index(const char* file, const char* expr, int unique, int descending, const char* condition) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    applySettings(e);
    std::string path = base::resolveForCreate(withDefaultExtension(base::toLinuxPath(str(file)), ".cdx"));
    TagDef d;
    // The index has a single tag named after its file, by the same rule as a default alias.
    d.name = aliasFor(path).substr(0, 10);
    d.keyExpr = stored(t, expr);
    d.forExpr = stored(t, condition);
    d.unique = unique != 0;
    d.descending = descending != 0;
    t.createIndex(path, d);
    // Reports the order active after the index has been built, which callers can pass to
    // sx_SetOrder later.
    return t.order();
  });
}

int sx_IndexTag(const char* file, const char* tag, const char* expr, int unique, int descending, const char* condition) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    applySettings(e);
    std::string path;
    // Without a file name the path stays empty, and createTag is called with no particular file
    // named.
    if (file && *file) path = base::resolveForCreate(withDefaultExtension(base::toLinuxPath(file), ".cdx"));
    TagDef d;
    d.name = str(tag);
    d.keyExpr = stored(t, expr);
    d.forExpr = stored(t, condition);
    d.unique = unique != 0;
    d.descending = descending != 0;
    t.createTag(path, d);
    return t.order();
  });
}

int sx_TagDelete(const char* tag) {
  return guarded(0, [&](Engine& e) {
    current(e).deleteTag(str(tag));
    return 1;
  });
}

int sx_Reindex(void) {
  return guarded(0, [&](Engine& e) {
    current(e).reindex();
    // Rebuilding can change the sequence of records, so the table is put at a defined position
    // afterwards.
    current(e).goTop();
    return 1;
  });
}

int sx_SetOrder(int order) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    // Read before the switch, so a caller can save the result and restore the old order later.
    // Order 0 means no active order.
    int previous = t.order();
    t.setOrder(order);
    return previous;
  });
}

int sx_IndexOrd(void) {
  return guarded(0, [&](Engine& e) { return current(e).order(); });
}

const char* sx_IndexName(int order) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    // Zero asks for the active order; if there is none either, the result is an empty text.
    // sx_TagName works the same way.
    int n = order ? order : t.order();
    return keep(kIndex, n ? base::fileName(t.orderInfo(n).indexFile) : "");
  });
}

const char* sx_TagName(int order) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    int n = order ? order : t.order();
    return keep(kIndex, n ? t.orderInfo(n).tagName : "");
  });
}

int sx_TagArea(const char* tag) {
  return guarded(0, [&](Engine& e) { return current(e).orderByTag(str(tag)); });
}

const char* sx_IndexKey(void) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    return keep(kKey, t.order() ? t.callerText(t.orderInfo(t.order()).keyExpr) : "");
  });
}

// The first field named in the key expression of the active order.
const char* sx_IndexKeyField(void) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    if (!t.order()) return keep(kKey, "");
    std::string k = t.orderInfo(t.order()).keyExpr;
    // Scans the key text word by word. In UPPER(NAME)+DTOS(DAY), UPPER is followed by a bracket
    // and skipped as a function call, then NAME is returned if the table has that field. Words
    // that are neither calls nor fields are stepped over.
    for (size_t i = 0; i < k.size();) {
      if (std::isalpha(static_cast<unsigned char>(k[i])) || k[i] == '_') {
        size_t j = i;
        while (j < k.size() && (std::isalnum(static_cast<unsigned char>(k[j])) || k[j] == '_')) ++j;
        std::string word = k.substr(i, j - i);
        // Spaces between a function name and its bracket are allowed, so "STR (QTY)" is still
        // recognised as a call.
        size_t after = k.find_first_not_of(' ', j);
        bool call = after != std::string::npos && k[after] == '(';
        if (!call && t.fieldIndex(word) >= 0) return keep(kKey, base::asciiUpper(word));
        i = j;
      } else if (k[i] == '"' || k[i] == '\'') {
        // A quoted literal is skipped whole, so a word inside it that happens to match a field
        // name is not taken. A quote without its partner ends the scan.
        size_t close = k.find(k[i], i + 1);
        i = close == std::string::npos ? k.size() : close + 1;
      } else {
        ++i;
      }
    }
    return keep(kKey, "");
  });
}

int sx_IndexType(void) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    // No active order gives 0; otherwise uniqueness and the presence of a condition together
    // select one of four kinds.
    if (!t.order()) return 0;
    OrderInfo i = t.orderInfo(t.order());
    bool cond = !i.forExpr.empty();
    return static_cast<int>(i.unique ? (cond ? SX_INDEX_CONDITIONAL_UNIQUE : SX_INDEX_UNIQUE) : (cond ? SX_INDEX_CONDITIONAL : SX_INDEX_STANDARD));
  });
}

const char* sx_IndexCondition(void) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    return keep(kKey, t.order() ? t.callerText(t.orderInfo(t.order()).forExpr) : "");
  });
}

int sx_Seek(const char* key) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    // Soft seek comes from sx_SetSoftSeek and the match mode from sx_SysProp. Both are
    // engine-wide, so a change by one thread affects the seeks of others.
    return t.seekText(str(key), e.softSeek, e.seekMatch == 1) ? 1 : 0;
  });
}

int sx_Found(void) {
  return guarded(0, [&](Engine& e) { return current(e).found() ? 1 : 0; });
}

// Limits the active order to a key range, both given as text. Two empty bounds remove the scope.
int sx_SetScope(const char* low, const char* high) {
  return guarded(0, [&](Engine& e) {
    Table& t = current(e);
    std::string lo = str(low), hi = str(high);
    if (lo.empty() && hi.empty()) {
      t.clearScope();
    } else {
      // A missing upper bound repeats the lower one, so low "A" alone selects the range from "A"
      // to "A".
      if (hi.empty()) hi = lo;
      t.setScope(t.keyFromText(lo), t.keyFromText(hi));
    }
    // The old position may lie outside the new range, so the table moves to its first record.
    t.goTop();
    return 1;
  });
}

const char* sx_GetScope(int which) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    if (!t.scoped()) return keep(kScope, "");
    // Zero gives the lower bound and another value the upper one. Bounds are stored as index keys
    // and have to be decoded before the caller can read them.
    return keep(kScope, keyText(t, which ? t.scopeHigh() : t.scopeLow()));
  });
}

int sx_KeyCount(void) {
  return guarded(0, [&](Engine& e) { return static_cast<int>(current(e).keyCount()); });
}

int sx_Pack(void) {
  return guarded(0, [&](Engine& e) {
    current(e).pack();
    return 1;
  });
}

int sx_Zap(void) {
  return guarded(0, [&](Engine& e) {
    current(e).zap();
    return 1;
  });
}

// ---- Expressions ------------------------------------------------------------------------------

int sx_EvalTest(const char* expr) {
  // Finds the type by really evaluating the expression on the current record, so it needs an open
  // table. An expression that throws yields the bad type, with the reason in sx_LastError.
  return guarded(static_cast<int>(SX_EVAL_BAD), [&](Engine& e) {
    applySettings(e);
    Table& t = current(e);
    switch (t.evaluate(stored(t, expr)).type) {
      case 'C': return static_cast<int>(SX_EVAL_CHAR);
      case 'N': return static_cast<int>(SX_EVAL_NUMBER);
      case 'L': return static_cast<int>(SX_EVAL_LOGICAL);
      case 'D': return static_cast<int>(SX_EVAL_DATE);
      default: return static_cast<int>(SX_EVAL_BAD);
    }
  });
}

const char* sx_EvalString(const char* expr) {
  return guarded<const char*>("", [&](Engine& e) {
    applySettings(e);
    Table& t = current(e);
    Value v = t.evaluate(stored(t, expr));
    // Numbers, dates and logical values are formatted here; only text needs converting back from
    // the table's code page.
    if (v.type == 'N') return keep(kEval, base::generalText(v.number, 10));
    if (v.type == 'D') return keep(kEval, zorv::xbase::dateToText(v.date, expressionSettings()));
    if (v.type == 'L') return keep(kEval, v.logical ? ".T." : ".F.");
    return keep(kEval, t.callerText(v.text));
  });
}

double sx_EvalNumeric(const char* expr) {
  return guarded(0.0, [&](Engine& e) {
    applySettings(e);
    Table& t = current(e);
    Value v = t.evaluate(stored(t, expr));
    // A date gives its day number, a logical value 1 or 0, and a text 0 without an error.
    return v.type == 'N' ? v.number : v.type == 'D' ? static_cast<double>(v.date) : v.type == 'L' ? (v.logical ? 1.0 : 0.0) : 0.0;
  });
}

int sx_EvalLogical(const char* expr) {
  return guarded(0, [&](Engine& e) {
    applySettings(e);
    Table& t = current(e);
    Value v = t.evaluate(stored(t, expr));
    // Only a logical value that is true gives 1; a number or text gives 0 rather than failing.
    return v.type == 'L' && v.logical ? 1 : 0;
  });
}

int sx_Query(const char* expr) {
  return guarded(0, [&](Engine& e) {
    applySettings(e);
    Table& t = current(e);
    // The filter stays in force after the call and governs later moves. Going to the top then
    // tells whether some record passes: 1 if the table is not at its end. An invalid expression
    // also gives 0, with the last error set.
    t.setFilter(stored(t, expr));
    t.goTop();
    return t.eof() ? 0 : 1;
  });
}

// Checks that an expression would serve as a filter by evaluating it on the current record; the
// filter in force is left alone.
int sx_QueryTest(const char* expr) {
  return guarded(0, [&](Engine& e) {
    applySettings(e);
    Table& t = current(e);
    return t.evaluate(stored(t, expr)).type == 'L' ? 1 : 0;
  });
}

int sx_QueryRecCount(void) {
  return guarded(0, [&](Engine& e) { return static_cast<int>(current(e).count()); });
}

const char* sx_DBFilter(void) {
  return guarded<const char*>("", [&](Engine& e) {
    Table& t = current(e);
    return keep(kMisc, t.callerText(t.filterText()));
  });
}

// ---- Settings ---------------------------------------------------------------------------------

namespace {
// Shared frame of the setters: f changes the engine and returns the old value, then the expression
// settings are refreshed. If f throws, that refresh is skipped and the result is 0.
template <class F>
int setting(F f) {
  return guarded(0, [&](Engine& e) {
    int previous = f(e);
    applySettings(e);
    return previous;
  });
}
}  // namespace

int sx_SetEpoch(int year) {
  return setting([&](Engine& e) { return std::exchange(e.epoch, year); });
}

int sx_SetDeleted(int hide) {
  return setting([&](Engine& e) {
    int previous = e.hideDeleted;
    e.hideDeleted = hide != 0;
    // Tables already open in any area, including those of other threads, must follow the switch;
    // tables opened later receive it from configure.
    for (auto& a : e.areas)
      if (a && a->table) a->table->setHideDeleted(e.hideDeleted);
    return previous;
  });
}

int sx_SetCentury(int on) {
  return setting([&](Engine& e) { return static_cast<int>(std::exchange(e.century, on != 0)); });
}

int sx_SetMemoBlockSize(int size) {
  return setting([&](Engine& e) {
    // Checked before the exchange, so a refused size leaves the old one in place. The value is
    // used by the next sx_CreateExec and does not alter tables already open.
    if (size < 1 || size > 65535) throw std::runtime_error("bad memo block size");
    return std::exchange(e.memoBlockSize, size);
  });
}

int sx_SetDateFormat(int format) {
  // Any number is stored as given; applySettings decides what one outside 0 to 6 means.
  return setting([&](Engine& e) { return std::exchange(e.dateFormat, format); });
}

int sx_SetSoftSeek(int on) {
  return setting([&](Engine& e) { return static_cast<int>(std::exchange(e.softSeek, on != 0)); });
}

int sx_SetExact(int on) {
  return setting([&](Engine& e) { return static_cast<int>(std::exchange(e.exact, on != 0)); });
}

int sx_SetLockTimeout(int seconds) {
  return setting([&](Engine& e) {
    int previous = e.lockTimeoutSec;
    // Negative times are taken as 0. The limit is then passed to the open tables too, since each
    // keeps its own copy in milliseconds.
    e.lockTimeoutSec = seconds < 0 ? 0 : seconds;
    for (auto& a : e.areas)
      if (a && a->table) a->table->setLockTimeout(e.lockTimeoutSec * 1000);
    return previous;
  });
}

int sx_ErrorLevel(int level) {
  return setting([&](Engine& e) { return std::exchange(e.errorLevel, level); });
}

// Reads are always buffered.
int sx_SetTurboRead(int /*on*/) {
  return 0;
}

int sx_SetTranslate(int on) {
  return setting([&](Engine& e) {
    int previous = e.translate;
    e.translate = on != 0;
    // Only the current area's table switches at once. Other open tables keep their mode, while
    // tables opened later start with the new value.
    if (Area* a = area(e, tCurrent); a && a->table) a->table->setTranslate(e.translate);
    return previous;
  });
}

int sx_SetStringType(int type) {
  return setting([&](Engine& e) { return std::exchange(e.stringType, type); });
}

// No table encryption is offered: asking for it fails rather than leaving the table in clear.
int sx_SetPassword(const char* password) {
  return guarded(0, [&](Engine& e) {
    if (!password || !*password) return 1;  // no password: nothing is asked
    Area* a = area(e, tCurrent);
    // The path is used only for the error text. An area still being created has no table, so its
    // createPath is named instead, and an empty area gives an empty name.
    std::string name = a && a->table ? a->table->path() : a ? a->createPath : std::string();
    throw Error(ErrorKind::Encrypted, name, "encrypted tables are not supported");
    return 0;
  });
}

int sx_IsEncrypted(int areaNo) {
  return guarded(0, [&](Engine& e) {
    Area* a = area(e, areaNo ? areaNo : tCurrent);
    if (!a || !a->table) throw std::runtime_error("no table is open in work area " + std::to_string(areaNo));
    // Reports the mark carried by the table itself, independent of sx_SetPassword.
    return a->table->markedEncrypted() ? 1 : 0;
  });
}

const char* sx_Version(void) { return "Zorv DBF engine 6.1"; }

long sx_SysProp(int code, long value) {
  // The explicit long result is needed because the branches return different integer types, which
  // a lambda cannot deduce by itself. The table is looked up only in the branches that use it, so
  // engine-wide properties can be read with no table open.
  return guarded(0L, [&](Engine& e) -> long {
    switch (code) {
      case SX_SP_GET_SEEK_MATCH: return e.seekMatch;
      // Stored as 0 or 1 whatever non-zero value is given, because sx_Seek compares it with 1. The
      // old value is returned.
      case SX_SP_SET_SEEK_MATCH: return std::exchange(e.seekMatch, value ? 1 : 0);
      case SX_SP_GET_DELETED: return e.hideDeleted ? 1 : 0;
      case SX_SP_GET_OPTIMISTIC: case SX_SP_SET_OPTIMISTIC: return 0;  // not offered: reported as off
      case SX_SP_ORDER_COUNT: return current(e).orderCount();
      case SX_SP_ORDER_DESCENDING: {
        Table& t = current(e);
        return t.order() && t.orderInfo(t.order()).descending ? 1 : 0;
      }
      default: return 0;
    }
  });
}
