/*
 * Reads rows from a script object through functions bound at run time and presents them as a
 * read-only data set that scrolls both ways. CreateDSObject makes the object and collects its
 * parameter definitions; OpenRefresh passes the parameter values as a script array and opens or
 * refreshes the cursor, after which an open asks the object for its columns. GetRecord steps the
 * script's cursor and converts one record at a time into a buffer. The positioning methods and
 * GetRecord share justPositioned_, which tells whether the cursor already stands on the record to
 * be read.
 */
#include "shell/reportstore/data/zdadataset.h"

#include <cmath>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/module.h"
#include "platform/vm/zorvvm.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {

namespace {

// Message literals are UTF-8 in the source but leave in Windows-1251, so they are converted before
// anything is appended.
std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }


using ParamCallback = int (*)(void*, const char*, int, const char*);
using FieldCallback = int (*)(void*, const char*, const char*, int, int);
using RecordCallback = int (*)(void*, VMItem*);

// One table serves the whole process. The pointers may be called only after LoadZDALibrary has
// returned; bound turns true once the last of them is found.
struct ZDALibrary {
  base::Module vmf, vmmt;
  int32_t (*CreateObject)(DynVMSession*, const char*) = nullptr;
  int (*OpenRefresh)(DynVMSession*, int32_t, int, VMItem*, uint8_t*) = nullptr;
  int (*GetParamDefs)(DynVMSession*, int32_t, void*, ParamCallback) = nullptr;
  int (*GetFieldDefs)(DynVMSession*, int32_t, void*, FieldCallback, VMItem*) = nullptr;
  int (*Move)(DynVMSession*, int32_t, int, int32_t, uint8_t*) = nullptr;
  void (*FreeContainer)(DynVMSession*, int32_t) = nullptr;
  int (*GetRecord)(DynVMSession*, int32_t, void*, RecordCallback) = nullptr;
  int (*Close)(DynVMSession*, int32_t) = nullptr;
  int (*CallMethod)(DynVMSession*, int32_t, const char*) = nullptr;
  bool bound = false;
};

ZDALibrary& Library() {
  static ZDALibrary lib;
  return lib;
}

// Maps the script's one-letter type to a field type; width and decimals matter only for 'N'.
data::FieldType ZDAFieldType(char letter, int width, int decimals) {
  using data::FieldType;
  switch (letter) {
    case 'A':
    case 'B':
    case 'O':
    case 'V':
    case 'X': return FieldType::Blob;
    case 'C':
    case 'W': return FieldType::String;
    case 'D':
    case 'T': return FieldType::DateTime;
    case 'I': return FieldType::Integer;
    case 'L': return FieldType::Boolean;
    case 'M':
    case 'Q': return FieldType::Memo;
    case 'N':
      // A number without decimals becomes whole: width 9 gives Integer, as nine digits fit 32
      // bits, and width 10 gives LargeInt. Width 0 with 0 decimals means no size was given and
      // falls through to Float, as does width 12 with 2 decimals.
      if (decimals < 1 && (width != 0 || decimals != 0)) return width < 10 ? FieldType::Integer : FieldType::LargeInt;
      return FieldType::Float;
    case 'F': return FieldType::Float;
    case 'Y': return FieldType::Currency;
    default: return FieldType::Unknown;
  }
}

// Only the first character counts; a null or empty type gives a blank, which maps to Unknown.
char Letter(const char* type) { return type && *type ? *type : ' '; }

// Called by the library for a parameter definition; returning 0 reports failure. The script's kind
// number is cast as it is, so it must match the values of ParamKind. Width and decimals are passed
// as 0, so an 'N' parameter is always Float. An unknown type is accepted here, but ParamsToArray
// refuses it once it has a value to send.
int OnParam(void* list, const char* name, int kind, const char* type) {
  if (!list) return 0;
  static_cast<data::Params*>(list)->CreateParam(ZDAFieldType(Letter(type), 0, 0), name ? name : "",
                                                data::ParamKind(kind));
  return 1;
}

// Unlike a parameter, a column of unknown type is refused at once, with its name in the message.
int OnField(void* list, const char* name, const char* type, int width, int decimals) {
  if (!list) return 0;
  std::string fieldName = name ? name : "";
  data::FieldType t = ZDAFieldType(Letter(type), width, decimals);
  if (t == data::FieldType::Unknown) throw data::DataError(ZalFormat("Тип поля '%s' неизвестен", fieldName));
  data::FieldDef& d = static_cast<data::FieldDefs*>(list)->Add(fieldName, t, t == data::FieldType::String ? width : 0);
  if (t == data::FieldType::Float || t == data::FieldType::Currency) d.precision = decimals;
  return 1;
}

bool IsUndefined(VMItem* item) { return !item || std::string_view(itemTypeStr(item)) == "U"; }

// The length is taken from the item rather than from a terminating zero, so binary values with
// zero bytes are copied whole.
std::string ItemText(VMItem* item) {
  const char* p = itemGetCPtr(item);
  return p ? std::string(p, itemGetCLen(item)) : std::string();
}

// A field's value from a script item.
data::Value FieldValue(VMItem* item, const data::Field& f) {
  using data::FieldType;
  if (IsUndefined(item)) return {};
  switch (f.DataType()) {
    case FieldType::String: {
      std::string s = ItemText(item);
      // Text longer than the field is cut to the field's size; a size of 0 means no limit.
      if (f.Size() > 0 && s.size() > size_t(f.Size())) s.resize(size_t(f.Size()));
      return s;
    }
    case FieldType::Integer: return int64_t(itemGetNI(item));
    case FieldType::Boolean: return itemGetL(item) != 0;
    case FieldType::Float: return itemGetND(item);
    case FieldType::Currency: return data::Currency::FromDouble(itemGetND(item));
    // The script's number arrives as floating point; rounding keeps 2.9999999 from being truncated
    // to 2.
    case FieldType::LargeInt: return int64_t(std::llround(itemGetND(item)));
    case FieldType::DateTime: {
      long julian = itemGetDateLong(item);
      auto ymd = base::ymdFromJulian(int32_t(julian));
      // A day number that is not a real date, such as the 0 of an empty date, becomes null instead
      // of a false date.
      if (julian <= 0 || ymd.year == 0) return {};
      return data::DateTime{int32_t(julian), 0};
    }
    case FieldType::Blob:
    case FieldType::Memo: return ItemText(item);
    default: throw data::DataError(ZalFormat("Тип поля '%s' неизвестен", f.FieldName()));
  }
}

// What the record callback needs, handed over as its context pointer: the callback must be a plain
// function pointer, so it cannot capture anything.
struct RecordTarget {
  DynVMSession* vm;
  const data::DataSet* dataSet;
  data::RecordBuffer* buffer;
};

}  // namespace

// The lock lets one thread bind while others wait. If a step fails, bound stays false and the next
// call tries again, skipping modules that are already loaded.
void LoadZDALibrary() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  ZDALibrary& lib = Library();
  if (lib.bound) return;
  for (auto [module, name] : {std::pair{&lib.vmf, "zorvvmf.dll"}, {&lib.vmmt, "zorvvmMT.dll"}}) {
    if (module->loaded()) continue;
    *module = base::Module::load(name);
    if (!module->loaded()) throw data::DataError(W("Ошибка при загрузке ") + name);
  }
  // The slot's own type decides the function type asked for, so the signatures in ZDALibrary must
  // agree exactly with the library's.
  auto bind = [&lib](auto& slot, const char* name) {
    slot = lib.vmf.function<std::remove_reference_t<decltype(slot)>>(name);
    if (!slot) throw data::DataError(W("Ошибка при определении наличия ") + name);
  };
  bind(lib.CreateObject, "frZDACreateObject");
  bind(lib.OpenRefresh, "frZDAOpenRefresh");
  bind(lib.GetParamDefs, "frZDAGetParamDefs");
  bind(lib.GetFieldDefs, "frZDAGetFieldDefs");
  bind(lib.Move, "frZDAMove");
  bind(lib.FreeContainer, "frZDAFreeContainer");
  bind(lib.GetRecord, "frZDAGetRecord");
  bind(lib.Close, "frZDAClose");
  bind(lib.CallMethod, "frZDACallMethod");
  lib.bound = true;
}

// "sales" gives "ZDASALES", while "lib.sales" gives "SALES": the prefix is added only to a name
// without a point.
std::string ZDAClassName(std::string_view dsClassName) {
  size_t dot = dsClassName.find('.');
  std::string name = dot == std::string_view::npos ? "ZDA" + std::string(dsClassName)
                                                   : std::string(dsClassName.substr(dot + 1));
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

TzalZDADataSet::TzalZDADataSet() = default;

// Nothing may escape a destructor, so a failing close is swallowed. The object is freed here
// because the base destructor can no longer reach this class's FreeDSObject.
TzalZDADataSet::~TzalZDADataSet() {
  try {
    Close();
  } catch (...) {
  }
  FreeDSObject();
}

// Builds "call: reason" from the session's last error, with a general text when the session has
// none.
void TzalZDADataSet::ScriptFailed(const char* call) {
  const char* why = VMHandle ? vmLastError(VMHandle) : nullptr;
  throw data::DataError(std::string(call) + ": " + (why && *why ? why : W("ошибка сценария")));
}

// Does nothing when the object exists. Any failure, from loading the library to reading the
// parameters, undoes the partial work and ends in the base's one message, so callers see either a
// complete object or none.
void TzalZDADataSet::CreateDSObject() {
  if (object_) return;
  try {
    LoadZDALibrary();
    std::string cls = ZDAClassName(GetDSClassName());
    object_ = VMHandle ? Library().CreateObject(VMHandle, cls.c_str()) : 0;
    if (!object_) throw data::DataError(W("Не удалось создать объект ") + cls);
    // OnParam appends to this list, so definitions from an earlier object must go first.
    params_.Clear();
    hasOutputParams_ = false;
    if (!Library().GetParamDefs(VMHandle, object_, &params_, OnParam)) ScriptFailed("frZDAGetParamDefs");
    for (const auto& p : params_)
      if (p->Kind != data::ParamKind::Input) hasOutputParams_ = true;
  } catch (...) {
    FreeDSObject();
    params_.Clear();
    hasOutputParams_ = false;
    RaiseSourceInitError();
  }
}

void TzalZDADataSet::CallObjectMethod(const std::string& method) {
  CreateDSObject();
  if (!Library().CallMethod(VMHandle, object_, method.c_str())) ScriptFailed(method.c_str());
}

// Freeing needs the same session that made the object, so VMHandle must not change while object_
// is set.
void TzalZDADataSet::FreeDSObject() {
  if (VMHandle && object_ && Library().bound) Library().FreeContainer(VMHandle, object_);
  object_ = 0;
}

// Parameters travel by position: the one at index 2 goes to element 3, as script arrays count from
// 1. The caller owns the returned array and must release it.
VMItem* TzalZDADataSet::ParamsToArray() {
  VMItem* array = itemArrayNew(VMHandle, size_t(params_.Count()));
  if (!array) ScriptFailed("itemArrayNew");
  for (int i = 0; i < params_.Count(); ++i) {
    const data::Param& p = params_[i];
    VMItem* item = itemNew(VMHandle);
    bool ok = true;
    // Output and null parameters still take their place as cleared items, or those after them
    // would shift.
    if (p.Kind == data::ParamKind::Output || p.IsNull()) {
      itemClear(item);
    } else {
      switch (p.DataType) {
        case data::FieldType::String:
        case data::FieldType::FixedChar:
        case data::FieldType::Memo:
        case data::FieldType::Blob: {
          std::string s = p.AsString();
          itemPutCL(item, s.data(), s.size());
          break;
        }
        case data::FieldType::SmallInt:
        case data::FieldType::Integer: itemPutNL(item, long(p.AsInteger())); break;
        case data::FieldType::Boolean: itemPutL(item, p.AsBoolean() ? -1 : 0); break;
        case data::FieldType::Float:
        case data::FieldType::Currency:
        case data::FieldType::LargeInt: itemPutND(item, p.AsFloat()); break;
        case data::FieldType::Date:
        case data::FieldType::DateTime: itemPutDL(item, long(p.AsDateTime().julian)); break;
        default: ok = false;
      }
    }
    if (!ok || !itemArrayPut(array, size_t(i) + 1, item)) {
      xItemRelease(VMHandle, item);
      xItemRelease(VMHandle, array);
      throw data::DataError("procedure PutParamValueToContainer.");
    }
    xItemRelease(VMHandle, item);
  }
  return array;
}

// Copies back output and input-output values from the same array that was sent, using the same
// positions.
void TzalZDADataSet::ParamValuesToParams(VMItem* args) {
  for (int i = 0; i < params_.Count(); ++i) {
    data::Param& p = params_[i];
    if (p.Kind != data::ParamKind::Output && p.Kind != data::ParamKind::InputOutput) continue;
    VMItem* item = itemArrayGet(VMHandle, args, size_t(i) + 1);
    if (!item) throw data::DataError(W("procedure ZDAParamValuesToParams: Ошибка при получении элемента масива!"));
    // Bound is put back after the assignment, because a parameter marked as bound no longer takes
    // its value from the master.
    bool bound = p.Bound;
    if (IsUndefined(item)) {
      p.Clear();
    } else {
      switch (p.DataType) {
        case data::FieldType::String: {
          std::string s = ItemText(item);
          while (!s.empty() && s.back() == ' ') s.pop_back();
          p.SetAsString(s);
          break;
        }
        case data::FieldType::Integer: p.SetAsInteger(itemGetNL(item)); break;
        case data::FieldType::Boolean: p.SetAsBoolean(itemGetL(item) != 0); break;
        case data::FieldType::Float:
        case data::FieldType::Currency:
        case data::FieldType::LargeInt: p.SetAsFloat(itemGetND(item)); break;
        case data::FieldType::DateTime: p.SetAsDateTime(data::DateTime{int32_t(itemGetDateLong(item)), 0}); break;
        case data::FieldType::Blob: p.SetAsBytes(ItemText(item)); break;
        default: throw data::DataError(W("procedure GetParamValueFromContainer неизвестный тип параметра"));
      }
    }
    p.Bound = bound;
  }
}


void TzalZDADataSet::OpenRefresh() {
  PrepareParams();
  VMItem* args = ParamsToArray();
  try {
    uint8_t empty = 1;
    // The third argument is 1 for a first open and 0 for a refresh of an open cursor.
    int open = Library().OpenRefresh(VMHandle, object_, cursorOpen_ ? 0 : 1, args, &empty);
    if (!open) ScriptFailed("frZDAOpenRefresh");
    // Set before the output values are read, so that if reading them fails InternalClose still
    // closes the script's cursor.
    cursorOpen_ = true;
    empty_ = empty != 0;
    if (hasOutputParams_) ParamValuesToParams(args);
  } catch (...) {
    xItemRelease(VMHandle, args);
    throw;
  }
  xItemRelease(VMHandle, args);
}

// The cursor is opened first, then the columns are read afresh, so they describe the object as
// just opened.
void TzalZDADataSet::InternalOpen() {
  OpenRefresh();
  GetFieldDefs().Clear();
  InternalInitFieldDefs();
}

void TzalZDADataSet::InternalInitFieldDefs() {
  PrepareParams();
  LoadZDALibrary();
  data::FieldDefs& defs = GetFieldDefs();
  defs.Clear();
  VMItem* args = ParamsToArray();
  try {
    if (!Library().GetFieldDefs(VMHandle, object_, &defs, OnField, args)) ScriptFailed("frZDAGetFieldDefs");
  } catch (...) {
    xItemRelease(VMHandle, args);
    throw;
  }
  xItemRelease(VMHandle, args);
}


// Closes the cursor but keeps object_, so a later open can use the same object and parameters.
void TzalZDADataSet::InternalClose() {
  if (object_ && cursorOpen_) {
    try {
      // The flags change before the call, so a failing close still leaves the data set closed.
      empty_ = true;
      cursorOpen_ = false;
      Library().Close(VMHandle, object_);
    } catch (...) {
      InternalHandleException();
    }
  }
  cursorOpen_ = false;
  empty_ = true;
  justPositioned_ = false;
}

// A failed refresh closes the data set rather than leaving rows of uncertain state, then passes
// the error on.
void TzalZDADataSet::InternalRefresh() {
  try {
    OpenRefresh();
  } catch (...) {
    Close();
    throw;
  }
}

// Steps are 0 for first, 2 for last and 3 for the record number in recNo. The end flag is dropped;
// GetRecord calls the library itself because it needs that flag.
void TzalZDADataSet::Move(int step, int32_t recNo) {
  uint8_t flag = 0;
  if (!Library().Move(VMHandle, object_, step, recNo, &flag)) ScriptFailed("frZDAMove");
}

// The cursor now stands on a record not yet read, so the next fetch must read it without moving.
void TzalZDADataSet::InternalFirst() {
  Move(0);
  justPositioned_ = true;
}

// The script's cursor goes to its last record (the step for "last" is this library's own).
void TzalZDADataSet::InternalLast() {
  Move(2);
  justPositioned_ = true;
}

void TzalZDADataSet::InternalSetToRecord(data::RecordBuffer& buffer) { InternalGotoBookmark(buffer.bookmark); }

// The bookmarked record counts as already read: Current reads it again, and Next goes to the one
// after it.
void TzalZDADataSet::InternalGotoBookmark(const data::Bookmark& bookmark) {
  Move(3, int32_t(data::BookmarkInt(bookmark)));
  justPositioned_ = false;
}


data::GetResult TzalZDADataSet::GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) {
  using data::GetMode;
  using data::GetResult;
  GetResult result = GetResult::OK;
  if (empty_) {
    result = mode == GetMode::Current ? GetResult::Error : mode == GetMode::Next ? GetResult::Eof : GetResult::Bof;
  } else {
    for (;;) {
      result = GetResult::OK;
      uint8_t past = 0;
      // After First or Last the move is skipped once; without this the first or last record would
      // be lost.
      if (mode != GetMode::Current && State() != data::DataSetState::Inactive && !justPositioned_) {
        if (!Library().Move(VMHandle, object_, mode == GetMode::Next ? 1 : -1, 0, &past)) ScriptFailed("frZDAMove");
        if (past) result = mode == GetMode::Next ? GetResult::Eof : GetResult::Bof;
      }
      justPositioned_ = false;
      if (result != GetResult::OK) break;
      RecordTarget target{VMHandle, this, &buffer};
      auto fill = [](void* context, VMItem* record) -> int {
        auto* t = static_cast<RecordTarget*>(context);
        const data::DataSet& ds = *t->dataSet;
        data::RecordBuffer& b = *t->buffer;
        b.values.assign(size_t(ds.FieldCount()), data::Value{});
        size_t n = itemSize(record);
        for (int i = 0; i < ds.FieldCount(); ++i) {
          const data::Field& f = ds.Fields(i);
          // The last element is the record number, not a column: with n = 4, columns are 1 to 3
          // and element 4 becomes the bookmark. A field numbered outside that range stays null.
          if (f.FieldNo() <= 0 || size_t(f.FieldNo()) >= n) continue;
          b.values[size_t(i)] = FieldValue(itemArrayGet(t->vm, record, size_t(f.FieldNo())), f);
        }
        b.bookmark = data::IntBookmark(n ? arrayGetNL(record, n) : 0);
        b.flag = data::BookmarkFlag::Current;
        return 1;
      };
      if (!Library().GetRecord(VMHandle, object_, &target, fill)) ScriptFailed("frZDAGetRecord");
      if (AcceptRecord(buffer)) break;
      // A rejected record makes Next and Prior go on in their direction, but Current has nowhere
      // to go and reports the end.
      if (mode == GetMode::Current) {
        result = GetResult::Eof;
        break;
      }
    }
  }
  return CheckedResult(result, doCheck);
}

std::unique_ptr<data::BlobStream> TzalZDADataSet::CreateBlobStream(data::Field& field, data::BlobMode mode) {
  return ReadOnlyBlobStream(field, mode, !empty_);
}

}  // namespace zorv
