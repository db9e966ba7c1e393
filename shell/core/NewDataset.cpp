/*
 * Presents the records of a script object as a data set for forms and grids. The data set
 * framework calls the Internal and Do methods, and these turn into calls of the script object by
 * method name. Binding reads the object's field list, which fixes the layout of one record text;
 * each GetRecord answer is laid out in that text and then cut into buffer values. Changed fields
 * go to the object one by one, so a post only has to validate or save. The object has a single
 * cursor, shared by reading and writing, so it must be put on the active record before anything is
 * changed.
 */
#include "shell/core/NewDataset.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/ui/numbers.h"
#include "shell/core/BObject.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv {

using data::BookmarkFlag;
using data::DataSetState;
using data::FieldType;
using data::GetMode;
using data::GetResult;
using data::Value;

namespace {

// Parts the pieces of a GetRecord answer. The first piece is the deletion mark, so field i is
// found in piece i + 1.
constexpr char kPieceMark = '\x01';

// Removes blanks only; a text of nothing but blanks becomes empty.
std::string TrimRight(std::string s) {
  size_t e = s.find_last_not_of(' ');
  s.resize(e == std::string::npos ? 0 : e + 1);
  return s;
}

// A text that is no number gives 0, so a missing item of the field list counts as 0.
int32_t ToInt(const std::string& text) {
  auto n = data::ParseInteger(base::trimmed(text));
  return n ? int32_t(*n) : 0;
}

FieldType DefType(const ThbField& f) {
  switch (f.letter) {
    case 'C': return FieldType::String;
    case 'L': return FieldType::Boolean;
    case 'N':
    // Four digits reach 9999 and fit 16 bits, while five could reach 99999 and do not. So a number
    // of width 4 without decimals is a SmallInt, and one of width 5 is already a Float.
    case 'Z': return f.decimals > 0 || f.width > 4 ? FieldType::Float : FieldType::SmallInt;
    case 'D': return FieldType::Date;
    case 'M': return FieldType::Memo;
    default: return FieldType::Unknown;
  }
}

bool IsEditState(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }

// A memo not yet fetched keeps its record number in its value until someone reads it.
bool IsMemoMark(const Value& v) { return std::holds_alternative<int64_t>(v); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The published interface

const ui::ClassInfo& TStoredFieldDef::staticClassInfo() {
  // Made at the first call and kept for the life of the program, so pointers to the description
  // stay valid.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TFieldDef", nullptr);
    ui::ClassBuilder<TStoredFieldDef>(*ci)
        .item()
        .text("Name", &TStoredFieldDef::Name)
        .enumeration("DataType",
                     {"ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
                      "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
                      "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
                      "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint"},
                     &TStoredFieldDef::DataType)
        .integer("Size", &TStoredFieldDef::Size)
        .integer("Precision", &TStoredFieldDef::Precision);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& TApolloTable::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TApolloTable", &ui::Component::staticClassInfo());
    using T = TApolloTable;
    ui::ClassBuilder<T> b(*ci);
    b.integer("ChangeState", &T::ChangeState)
        .text("BOName", [](const T& t) { return t.BOName(); }, nullptr)
        .integer("xbsClassPointer", &T::xbsClassPointer)
        .integer("xbsContainerPointer", &T::xbsContainerPointer)
        .text("xbsClassName", &T::xbsClassName)
        .reference("BObject", &T::binder_)
        .boolean("Active", [](const T& t) { return t.Active() || t.streamedActive_; },
                 [](T& t, bool v) {
                   // A stored Active arrives before the rest of the form is read, so it is only
                   // remembered here; loaded() does the opening. The getter reports the remembered
                   // value meanwhile.
                   if (t.isLoading()) t.streamedActive_ = v;
                   else t.SetActive(v);
                 })
        .boolean("AutoCalcFields", &T::AutoCalcFields)
        .text("Filter", [](const T& t) { return t.Filter(); },
              [](T& t, std::string v) { t.SetFilterText(std::move(v)); })
        .boolean("Filtered", [](const T& t) { return t.Filtered(); }, [](T& t, bool v) { t.SetFiltered(v); })
        .enumeration("EOFAction", {"eaEOF", "eaMoveLast"}, &T::EOFAction)
        .boolean("ReadOnly", &T::ReadOnly)
        .integer("RecCount", [](const T& t) -> int64_t { return const_cast<T&>(t).RecCount(); }, nullptr)
        .text("ScopeBegin", [](const T& t) { return t.scopeBegin_; }, [](T& t, std::string v) { t.SetScopeBegin(v); })
        .text("ScopeEnd", [](const T& t) { return t.scopeEnd_; }, [](T& t, std::string v) { t.SetScopeEnd(v); })
        .boolean("Scoped", [](const T& t) { return t.scoped_; }, [](T& t, bool v) { t.scoped_ = v; })
        .boolean("Sequenced", [](const T& t) { return t.sequenced_; }, [](T& t, bool v) { t.SetSequenced(v); })
        .enumeration("SequencedCount", {"scAll", "scFilterOnly", "scRaw"}, &T::SequencedCount)
        .text("TableName", [](const T& t) { return t.tableName_; }, [](T& t, std::string v) { t.SetTableName(v); })
        .boolean("OEMTranslate", [](const T& t) { return t.oemTranslate_; }, [](T& t, bool v) { t.SetOEMTranslate(v); })
        .text("IndexName", [](const T& t) { return const_cast<T&>(t).IndexName(); },
              [](T& t, std::string v) { t.SetIndexName(std::move(v)); })
        // The definitions a stored form lists; the data set takes its own from its script object.
        .collection("FieldDefs", &T::StoredFieldDefs, TStoredFieldDef::staticClassInfo());
    // The BObject reference goes through its setter, which keeps the binder's list.
    for (const ui::PropertyInfo* p : ci->properties())
      if (p->name == "BObject")
        const_cast<ui::PropertyInfo*>(p)->setRef = [](ui::Persistent& o, ui::Component* c) {
          // Null is allowed and takes the data set off its binder; a component of another class is
          // an error.
          auto* binder = c ? dynamic_cast<TBObject*>(c) : nullptr;
          if (c && !binder) throw ui::PropertyError(ui::uiText("компонент ") + c->name() + ui::uiText(" не является объектом TBObject"));
          static_cast<T&>(o).SetBObject(binder);
        };
    static const char* const kEvents[evCount] = {
        "BeforeOpen",   "AfterOpen",    "BeforeClose",    "AfterClose",     "BeforeInsert",  "AfterInsert",
        "BeforeEdit",   "AfterEdit",    "BeforePost",     "AfterPost",      "BeforeCancel",  "AfterCancel",
        "BeforeDelete", "AfterDelete",  "BeforeScroll",   "AfterScroll",    "BeforeRefresh", "AfterRefresh",
        "OnCalcFields", "OnNewRecord",  "OnFilterRecord", "OnDeleteError",  "OnEditError",   "OnPostError",
        "OnUpdateError", "OnUpdateRecord"};
    // The name at index i publishes slot i, so the names must keep the order of EventSlot. A
    // swapped pair would hand a form's handler to the wrong event.
    for (int i = 0; i < evCount; ++i) {
      ui::PropertyInfo p;
      p.name = kEvents[i];
      p.kind = ui::PropKind::Event;
      // i is captured by value because the accessors run long after the loop has ended.
      p.getEvent = [i](const ui::Persistent& o) { return static_cast<const T&>(o).PublishedEvents[i]; };
      p.setEvent = [i](ui::Persistent& o, ui::EventHandler h) { static_cast<T&>(o).PublishedEvents[i] = std::move(h); };
      ci->addProperty(std::move(p));
    }
    b.creatable();
    return ci;
  }();
  return *info;
}

// Publishes nothing of its own; the properties and events come from the parent description.
const ui::ClassInfo& TZorvDataset::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TZorvDataset", &TApolloTable::staticClassInfo());
    ui::ClassBuilder<TZorvDataset>(*ci).creatable();
    return ci;
  }();
  return *info;
}

namespace {
// Form files name these classes.
const bool registeredDataSets = [] {
  // Runs during static initialisation, before main, so the classes are known when the first form
  // is read.
  ui::registerClass(TApolloTable::staticClassInfo());
  ui::registerClass(TZorvDataset::staticClassInfo());
  return true;
}();
}  // namespace

// The data set itself is the sender; a slot without a handler costs nothing.
void TApolloTable::Fire(EventSlot slot) {
  if (!PublishedEvents[slot].assigned()) return;
  ui::EventArgs args;
  args.sender = this;
  ui::fireEvent(PublishedEvents[slot], args);
}

// In these pairs the framework's own step runs first and the form's handler second, as the comma
// operator keeps that order. An exception from the first step therefore keeps the handler from
// running.
void TApolloTable::DoBeforeOpen() { DataSet::DoBeforeOpen(), Fire(evBeforeOpen); }
void TApolloTable::DoAfterOpen() { DataSet::DoAfterOpen(), Fire(evAfterOpen); }
void TApolloTable::DoBeforeClose() { DataSet::DoBeforeClose(), Fire(evBeforeClose); }
void TApolloTable::DoAfterClose() { DataSet::DoAfterClose(), Fire(evAfterClose); }
// Brings the script object into edit on the active record before the framework changes its state.
// Whatever fails here ends in an abort or an error, so the data set stays out of edit mode.
void TApolloTable::DoBeforeEdit() {
  DataSet::DoBeforeEdit();
  Fire(evBeforeEdit);
  if (!Bound()) return;
  // The script object edits the record it stands on: put it on the active one first.
  if (!StandOnActive()) {
    // The record shown is not the one the object can stand on, so the rows are read again and the
    // edit is given up.
    Refresh();
    data::Abort();
  }
  recNo_ = Call("RecNo");
  if (binder_) {
    // An object already in its own edit is left as it is. Otherwise it is asked to start one, and
    // a mode that is still 0 afterwards means that it refused.
    if (Call("EditMode") == 0) {
      Call("Edit");
      if (Call("EditMode") == 0) {
        Refresh();
        data::Abort();
      }
    }
    RefreshChilds();
  } else if (!CallBool("Lock", {XbsArg::Int(Call("RecNo"))})) {
    // Without a binder the record lock takes the place of the object's edit mode; Cancel and
    // InternalPost release it with Unlock.
    ApolloError("Record Lock Failure. May be locked by another user or task.");
  }
  // The old values of the edit hold the memo texts, not their marks.
  if (data::RecordBuffer* active = ActiveBuffer())
    for (int i = 0; i < FieldCount(); ++i)
      if (IsMemoMark(active->values[size_t(i)])) {
        // The value is thrown away: the call is made for its side effect, as GetFieldData replaces
        // the mark in the buffers by the text.
        Value v;
        GetFieldData(Fields(i), v);
      }
}
void TApolloTable::DoAfterEdit() { DataSet::DoAfterEdit(), Fire(evAfterEdit); }
void TApolloTable::DoBeforePost() { DataSet::DoBeforePost(), Fire(evBeforePost); }
void TApolloTable::DoAfterPost() { DataSet::DoAfterPost(), Fire(evAfterPost); }
void TApolloTable::DoBeforeCancel() { DataSet::DoBeforeCancel(), Fire(evBeforeCancel); }
void TApolloTable::DoAfterCancel() { DataSet::DoAfterCancel(), Fire(evAfterCancel); }
void TApolloTable::DoBeforeDelete() { DataSet::DoBeforeDelete(), Fire(evBeforeDelete); }
void TApolloTable::DoAfterDelete() { DataSet::DoAfterDelete(), Fire(evAfterDelete); }
void TApolloTable::DoBeforeScroll() { DataSet::DoBeforeScroll(), Fire(evBeforeScroll); }
void TApolloTable::DoAfterScroll() {
  // The object's cursor follows before the handlers run, so a handler that asks the script object
  // gets the record now shown.
  if (Bound()) UpdateCursorPos();
  DataSet::DoAfterScroll();
  Fire(evAfterScroll);
}
void TApolloTable::DoBeforeRefresh() { DataSet::DoBeforeRefresh(), Fire(evBeforeRefresh); }
void TApolloTable::DoAfterRefresh() { DataSet::DoAfterRefresh(), Fire(evAfterRefresh); }
void TApolloTable::DoOnCalcFields() { DataSet::DoOnCalcFields(), Fire(evOnCalcFields); }
void TApolloTable::DoOnNewRecord() { DataSet::DoOnNewRecord(), Fire(evOnNewRecord); }

// ---------------------------------------------------------------------------------------------
// Life

TApolloTable::TApolloTable(ui::Component* owner) : ui::Component(owner) {}

// Only this class's versions of the virtual methods run here, since a derived part is already
// destroyed. Errors are logged, because an exception leaving a destructor would end the program.
TApolloTable::~TApolloTable() {
  try {
    if (Active() || Bound()) Close();
  } catch (const std::exception& e) {
    LogError("TApolloTable.Destroy: " + std::string(e.what()));
  }
  // Takes this data set off the binder's list, which would otherwise keep a pointer to a destroyed
  // object.
  SetBObject(nullptr);
}

// Does not return, and callers rely on that. While a form loads it raises the abort error without
// the message and leaves lastError_ as it was.
void TApolloTable::ApolloError(const std::string& message) {
  if (isLoading()) throw data::AbortError();
  lastError_ = message;
  throw EApolloError(message);
}

// Goes to the bound object, or to xbsClassPointer when nothing is bound yet, so a refresh or a
// record count works on a closed data set too. The answer is cut to 32 bits.
int32_t TApolloTable::Call(const char* method, const std::vector<XbsArg>& args, const std::string& format) const {
  return int32_t(xbsCall(object_ > 0 ? object_ : xbsClassPointer, method, args, format));
}

void TApolloTable::loaded() {
  if (!streamedActive_) return;
  // Cleared before the opening, so that after a failure the Active property does not go on
  // reporting true.
  streamedActive_ = false;
  try {
    Open();
    First();
  } catch (const std::exception& e) {
    // An open that fails is only logged, so the form still finishes loading.
    LogError("TApolloTable.Loaded: " + std::string(e.what()));
  }
}

// Logs errors and lets none out, which the destructor needs as it calls this outside its try
// block.
void TApolloTable::SetBObject(TBObject* binder) {
  try {
    JoinBinder(binder);
  } catch (const std::exception& e) {
    LogError("TApolloTable.SetBObject: " + std::string(e.what()));
  }
}

// Leaves the old binder before it joins the new one, so the data set is never in two lists.
// Setting the same binder again does nothing and so adds no second entry. Leaving a binder for
// none keeps the last name in boName_.
void TApolloTable::JoinBinder(TBObject* binder) {
  if (binder == binder_) return;
  if (binder_) binder_->RemoveDataset(this);
  binder_ = binder;
  if (binder_) {
    binder_->AddDataset(this);
    boName_ = binder_->name();
  }
}

// ---------------------------------------------------------------------------------------------
// Binding, opening and closing

void TApolloTable::BindScriptObject() {
  // Takes the object from xbsClassPointer and reads its layout. During form loading, or without an
  // object, the data set stays unbound, and callers test Bound() afterwards.
  if (isLoading()) return;
  object_ = xbsClassPointer;
  if (object_ <= 0) {
    object_ = 0;
    return;
  }
  recSize_ = Call("RecSize");
  recordCount_ = Call("RecCount");
  ParseFieldList(xbsCallText(object_, "FieldList"));
  // An index chosen earlier is applied to the newly bound object. The stored name is emptied
  // first, so SetIndexName does not start from a name equal to its argument.
  if (!indexName_.empty()) {
    std::string name = indexName_;
    indexName_.clear();
    SetIndexName(name);
  }
  // The count above was taken before the index was set, so the next question for it asks the
  // object again.
  countStale_ = true;
}

// Each field takes six items: name, type code, width, decimals, one that is not read, and label.
// "NAME;1;20;0;;TITLE" gives a C field of width 20 at position 1, and the field after it starts at
// 21. ASCII letters are made capitals in the whole text, labels included.
void TApolloTable::ParseFieldList(const std::string& text) {
  std::vector<std::string> items;
  Split(";", base::asciiUpper(text), items, true);
  fields_.clear();
  // Byte 0 of the record text is the deletion mark, so the fields start at 1.
  int32_t position = 1;
  for (size_t i = 0; i < items.size(); i += 6) {
    if (i + 1 == items.size() && items[i].empty()) break;  // the text ended with ";"
    auto item = [&](size_t k) { return i + k < items.size() ? items[i + k] : std::string(); };
    ThbField f;
    f.name = item(0).substr(0, 50);
    f.typeCode = item(1).substr(0, 3);
    f.width = ToInt(item(2));
    f.decimals = ToInt(item(3));
    f.label = item(5).substr(0, 50);
    switch (ToInt(f.typeCode)) {
      case 1: f.letter = 'C'; break;
      case 5: f.letter = 'L'; break;
      case 6: f.letter = 'N'; break;
      case 9: f.letter = 'D'; break;
      case 16:
        f.letter = 'M';
        // The record text holds a four-byte reference for a memo whatever width the list names;
        // ReadVMRecord steps by the same 4.
        f.width = 4;
        break;
      case 100: f.letter = 'Z'; break;
      default: f.letter = ' '; break;  // no field for it; it keeps its place in the record text
    }
    // ReadVMRecord adds up the same widths while it fills the text; if the two sums differed,
    // TranslateRecord would cut fields at the wrong places.
    f.position = position;
    position += f.width;
    fields_.push_back(std::move(f));
  }
}

void TApolloTable::InternalInitFieldDefs() {
  if (!Bound()) BindScriptObject();
  if (!Bound()) return;
  // fieldInfo_, the field definitions and fields_ run in parallel: one index means the same field
  // in all three. DataFieldInfo and CreateFields depend on it, so a field of unknown type gets an
  // entry as well.
  fieldInfo_.clear();
  GetFieldDefs().Clear();
  for (const ThbField& f : fields_) {
    fieldInfo_.push_back({f.position, f.width, f.decimals});
    FieldType type = DefType(f);
    // Every entry takes a column number, so a field's number is its place in the field table.
    GetFieldDefs().Add(type == FieldType::Unknown ? "\x01" + f.name : f.name, type,
                       type == FieldType::String ? f.width : 0);
  }
  // When the data set is neither open nor opening, the object was needed only for the definitions
  // and is let go again.
  if (!cursorOpen_ && !opening_) object_ = 0;
}

void TApolloTable::CreateFields() {
  int i = 0;
  for (const data::FieldDef& d : GetFieldDefs()) {
    // The index moves on before the unknown types are skipped, otherwise every later field would
    // take its neighbour's label and width.
    const ThbField& f = fields_[size_t(i++)];
    if (d.type == FieldType::Unknown) continue;
    data::Field& field = AddField(d.type, d.name, d.size);
    field.DisplayLabel = f.label;
    int32_t width = f.width, decimals = f.decimals;
    switch (d.type) {
      case FieldType::SmallInt:
      case FieldType::Integer:
      // A width of 5 gives "####0". The max keeps a width of 0 from turning into a huge unsigned
      // length, here and in the formats below.
      case FieldType::LargeInt: field.DisplayFormat = std::string(size_t(std::max(0, width - 1)), '#') + "0"; break;
      case FieldType::Float:
      case FieldType::Currency: {
        // A Z field takes its decimals from ds_CURR_MAIN and gives up the width of those dropped.
        // With width 12, 4 decimals and a setting of 2 it gets width 10 and "######0.00". A
        // setting above the field's own decimals adds decimals but no width.
        if (f.letter == 'Z') {
          int32_t main = int32_t(xbsCall(0, "ds_CURR_MAIN"));
          if (main < decimals) width -= decimals - main;
          decimals = main;
          field.Precision = decimals;
        } else {
          field.Precision = width + 1;
        }
        // Two places are taken off for the point and the 0 before it: width 10 with 2 decimals
        // gives six "#", then "0.00", ten characters in all.
        field.DisplayFormat = decimals > 0 ? std::string(size_t(std::max(0, width - decimals - 2)), '#') + "0." +
                                                 std::string(size_t(decimals), '0')
                                           : std::string(size_t(std::max(0, width - 1)), '#') + "0";
        break;
      }
      case FieldType::Date:
      case FieldType::DateTime:
        field.DisplayFormat = "dd/mm/yyyy";
        field.EditMask = "!99/99/0000;1; ";
        break;
      default: break;
    }
  }
}

// Binds the object if needed and sets its cursor to the top without reading a record; reading is
// left to GetRecord.
void TApolloTable::InternalOpen() {
  // InternalInitFieldDefs lets the object go when the data set is not open, and cursorOpen_ is
  // still false at that point. This flag keeps the binding, and the guard clears it even when an
  // error is thrown.
  opening_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{opening_};
  if (!Bound()) {
    recordCount_ = 0;
    InternalInitFieldDefs();
  }
  if (!Bound()) ApolloError("Cannot perform this operation on a closed table");
  // An object that was bound before may still lack its field definitions.
  if (GetFieldDefs().Count() == 0) InternalInitFieldDefs();
  recNo_ = 0;
  // One byte more than the record size, for the deletion mark in front.
  recordText_.assign(size_t(std::max(recSize_, 0)) + 1, '\0');
  cursorOpen_ = true;
  Call("GoTop");
  recNo_ = 1;
  // Tells GetRecord that the first step forward is a GoTop and not a Skip, which would pass over
  // the first record.
  firstPending_ = true;
  lastPending_ = false;
}

// Returns to the unbound state. xbsClassPointer is left alone, so the data set can be opened again
// on the same object. The count of -1 makes the next reading ask for it.
void TApolloTable::InternalClose() {
  recordCount_ = -1;
  countStale_ = false;
  cursorOpen_ = false;
  recordText_.clear();
  fieldInfo_.clear();
  GetFieldDefs().Clear();
  object_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Record buffers, counts and positions

void TApolloTable::InternalInitRecord(data::RecordBuffer& buffer) {
  DataSet::InternalInitRecord(buffer);
  // Bookmark 0 names no record: ScriptRecordExists refuses it and StandOnActive passes over it.
  buffer.bookmark = data::IntBookmark(0);
}

void TApolloTable::ClearBuffers() {
  DataSet::ClearBuffers();
  if (Bound() && ActiveBuffer()) InternalInitRecord(*ActiveBuffer());
}

// Changes only what the active buffer says about its record, not its values; without an active
// buffer nothing happens.
void TApolloTable::SetBufferRecord(BookmarkFlag flag, int32_t recNo) {
  if (data::RecordBuffer* b = ActiveBuffer()) {
    b->flag = flag;
    b->bookmark = data::IntBookmark(recNo);
  }
}

void TApolloTable::UpdateRecordCount() const {
  recordCount_ = Call("RecCount");
  countStale_ = false;
}

// Answers from the cached count unless a change marked it stale or it was never read. An unbound
// data set has 0 records.
int TApolloTable::GetRecordCount() const {
  if (!Bound()) return 0;
  if (countStale_ || recordCount_ < 0) UpdateRecordCount();
  return recordCount_;
}

// Asks the object each time and works while the data set is closed, unlike GetRecordCount.
int32_t TApolloTable::RecCount() { return xbsClassPointer > 0 ? Call("RecCount") : 0; }

int32_t TApolloTable::SequenceNumber() const {
  // -2 means not worked out yet, which GetRecord sets for each record it reads. OrderPosGet gives
  // the place as a fraction of the order: 0.5 of 200 records is number 100. A place near the top
  // that rounds down to 0 counts as 1.
  if (seqNo_ == -2) {
    double position = xbsCallFloat(object_, "OrderPosGet");
    seqNo_ = int32_t(position * recordCount_);
    if (seqNo_ == 0 && recordCount_ > 0) seqNo_ = 1;
  }
  return seqNo_;
}

int TApolloTable::GetRecNo() const {
  if (!Bound() || !cursorOpen_) return 0;
  const_cast<TApolloTable*>(this)->UpdateCursorPos();
  // Without an active order the record number itself is the answer; with one it is the place in
  // that order.
  if (Call("OrdNumber") == 0) return recNo_;
  // The fraction is multiplied by recordCount_, so the count must be fresh first.
  if (countStale_ || recordCount_ < 0) UpdateRecordCount();
  return SequenceNumber();
}

void TApolloTable::InternalSetRecNo(int value) {
  if (!Bound()) return;
  Call("Goto", {XbsArg::Int(value)}, "%i");
  // The place is handed over as a fraction, the reverse of SequenceNumber: 50 of 200 records is
  // 0.25. The test avoids a division by zero.
  if (recordCount_ > 0) Call("OrderPosSet", {XbsArg::Double(double(value) / recordCount_)});
  // The object decides where it ended up, so its own record number is taken and not the value
  // asked for.
  SetBufferRecord(BookmarkFlag::Current, recNo_ = Call("RecNo"));
}

bool TApolloTable::AtEOF() {
  if (Bound()) return CallBool("EOF");
  return Eof();
}

void TApolloTable::BeginScroll() {
  CheckBrowseMode();
  // BeforeScroll is left out while the controls are disabled; EndScroll fires AfterScroll in
  // either case.
  if (!ControlsDisabled()) DoBeforeScroll();
}

void TApolloTable::EndScroll() { DoAfterScroll(); }

// The order counts: the object moves first, then the active buffer is made to name the record, and
// only then does Resync read the rows around it.
void TApolloTable::GotoRecNo(int32_t recNo) {
  if (!Bound()) return;
  BeginScroll();
  Call("Goto", {XbsArg::Int(recNo)}, "%i");
  recNo_ = recNo;
  SetBufferRecord(BookmarkFlag::Current, recNo);
  Resync();
  EndScroll();
}

// Moves the object's cursor only; the buffers still show the old record until the caller resyncs.
void TApolloTable::SkipBy(int32_t n) {
  Call("Skip", {XbsArg::Int(n)});
  recNo_ = Call("RecNo");
}

void TApolloTable::InternalFirst() {
  Call("GoTop");
  recNo_ = 1;
  // The next GetRecord forward goes to the top again and so delivers the first record itself.
  // InternalLast does the same for the bottom and a step back.
  firstPending_ = true;
  lastPending_ = false;
  recNo_ = Call("RecNo");
}

void TApolloTable::InternalLast() {
  if (Bound()) {
    Call("GoBottom");
    recNo_ = Call("RecNo");
  }
  lastPending_ = true;
  firstPending_ = false;
}

// Goes there without checking that the record still exists, unlike InternalGotoBookmark.
void TApolloTable::InternalSetToRecord(data::RecordBuffer& buffer) {
  Call("Goto", {XbsArg::Int(int32_t(data::BookmarkInt(buffer.bookmark)))}, "%i");
}

// A record the script object still has: it goes there and stands on it, not past the end and not
// on a record marked deleted; the cursor goes back where it was.
bool TApolloTable::ScriptRecordExists(int32_t recNo) const {
  if (!Bound() || recNo < 1) return false;
  int32_t here = Call("RecNo");
  Call("Goto", {XbsArg::Int(recNo)}, "%i");
  // The object may settle on another record than the one asked for, so its number is compared as
  // well.
  bool exists = !CallBool("EOF") && Call("RecNo") == recNo;
  if (exists) {
    std::string text = xbsCallText(object_, "GetRecord");
    exists = !text.empty() && text[0] != '*';
  }
  // The cursor goes back whatever the result, because callers still count on the old position.
  Call("Goto", {XbsArg::Int(here)}, "%i");
  return exists;
}

// A record that is gone raises ERecordGone with its number, and the cursor stays where it was.
void TApolloTable::InternalGotoBookmark(const data::Bookmark& bookmark) {
  int32_t recNo = int32_t(data::BookmarkInt(bookmark));
  if (!ScriptRecordExists(recNo)) {
    if (isLoading()) throw data::AbortError();
    lastError_ = "Invalid bookmark";
    throw ERecordGone(lastError_, recNo);
  }
  Call("Goto", {XbsArg::Int(recNo)}, "%i");
  recNo_ = recNo;
}

// Shows the record, or a neighbour when it is gone. Refreshing comes first so that the test for
// existence sees the current data. GotoNearest only moves the object; GotoRecNo then brings the
// buffers along.
void TApolloTable::StandNearRecord(int32_t recNo) {
  if (!Bound() || !Active()) return;
  CheckBrowseMode();
  InternalRefresh();
  ContentChanged();
  GotoRecNo(ScriptRecordExists(recNo) ? recNo : GotoNearest(recNo));
}

int32_t TApolloTable::GotoNearest(int32_t recNo) const {
  // A removed record keeps its place in the order until the skip past it; one cut off the end
  // leaves the cursor at the end.
  Call("Goto", {XbsArg::Int(recNo)}, "%i");
  // With 5, 7 and 9 in the order and 7 removed, this lands on 9; if 7 was the last, GoBottom gives
  // 5. It is for a record known to be gone, as one that still exists would be skipped too.
  if (!CallBool("EOF")) Call("Skip", {XbsArg::Int(1)});
  if (CallBool("EOF")) Call("GoBottom");
  return Call("RecNo");
}

int32_t TApolloTable::GotoShown(int32_t recNo) const {
  // A skip forth and back comes back only to a record the object shows.
  if (Call("RecNo") != recNo) Call("Goto", {XbsArg::Int(recNo)}, "%i");
  // With 3 and 9 shown and a hidden 5 between them, the skip forward reaches 9 and the skip back
  // reaches 3. A shown 5 would be found again by the way back.
  Call("Skip", {XbsArg::Int(1)});
  if (CallBool("EOF")) Call("GoBottom");
  else Call("Skip", {XbsArg::Int(-1)});
  return Call("RecNo");
}

// An empty bookmark is invalid; for others the object is moved to the record and back.
bool TApolloTable::BookmarkValid(const data::Bookmark& bookmark) const {
  return !bookmark.empty() && ScriptRecordExists(int32_t(data::BookmarkInt(bookmark)));
}

// Compares record numbers, not places in the active order. An empty bookmark sorts before any
// other, and two empty ones are equal.
int TApolloTable::CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
  int64_t x = data::BookmarkInt(a), y = data::BookmarkInt(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void TApolloTable::Resync(data::ResyncMode mode) {
  // The count is read before the rows, since GetRecNo works its answer out from it.
  if (Bound() && Active()) UpdateRecordCount();
  DataSet::Resync(mode);
}

// Makes the object read its data again and moves its cursor off a record that has vanished. That
// move is made only while browsing: in an edit it would take the object away from the record being
// changed.
void TApolloTable::InternalRefresh() {
  if (xbsClassPointer) Call("ds_Refresh");
  countStale_ = true;
  // A record removed meanwhile (by another user, a rollback) is not read again: the one now in
  // its place is.
  if (Bound() && cursorOpen_ && State() == DataSetState::Browse && !CallBool("EOF")) {
    XbsAnswer answer = xbsCallAnswer(object_, "GetRecord");
    // No text, an empty text and a text that starts with the deletion mark "*" all mean that the
    // record is gone.
    if (!answer.isText || answer.text.empty() || answer.text[0] == '*') GotoNearest(Call("RecNo"));
  }
}

// InternalRefresh settles the object's cursor before Resync reads the rows, and the AfterRefresh
// handlers run when both are done.
void TApolloTable::RefreshAtCursor() {
  CheckActive();
  DoBeforeRefresh();
  InternalRefresh();
  ContentChanged();
  Resync();
  DoAfterRefresh();
}

// ---------------------------------------------------------------------------------------------
// Reading records

GetResult TApolloTable::GetRecord(data::RecordBuffer& buffer, GetMode mode, bool) {
  // An object of EditType 1 in its own edit must not be moved. Only the current record is served
  // then, and a step either way reports the end of the data.
  if (mode != GetMode::Current && Call("EditType") == 1 && Call("EditMode") != 0)
    return mode == GetMode::Next ? GetResult::Eof : GetResult::Bof;
  bool accepted;
  GetResult result;
  do {
    accepted = true;
    // After a jump to the top or bottom there is no previous record. 0 equals no real number, so
    // the first record read is not taken for one that did not move.
    int32_t prev = firstPending_ || lastPending_ ? 0 : Call("RecNo");
    result = GetResult::OK;
    int32_t cur = 0;
    switch (mode) {
      case GetMode::Current:
        // Both ends at once mean that there is no record at all.
        if (CallBool("BOF") && CallBool("EOF")) {
          result = GetResult::Eof;
        } else if (CallBool("EOF") && EOFAction == TEOFAction::eaMoveLast) {
          Call("GoBottom");
          if (CallBool("EOF")) result = GetResult::Eof;
        }
        cur = Call("RecNo");
        break;
      case GetMode::Next:
        if (firstPending_) Call("GoTop");
        else Call("Skip", {XbsArg::Int(1)});
        // The end is reached when the object says so, or when the skip left it on the same record.
        // The cursor then goes back to the last record, so that it does not stay past the end.
        if (CallBool("EOF") || (cur = Call("RecNo")) == prev) {
          Call("GoBottom");
          result = GetResult::Eof;
          cur = Call("RecNo");
        }
        break;
      case GetMode::Prior:
        if (lastPending_) Call("GoBottom");
        else Call("Skip", {XbsArg::Int(-1)});
        // The same two tests as for a step forward, with the first record as the resting place.
        if (CallBool("BOF") || (cur = Call("RecNo")) == prev) {
          Call("GoTop");
          result = GetResult::Bof;
          cur = Call("RecNo");
        }
        break;
    }
    recNo_ = cur;
    // The place in the order belongs to the previous record; SequenceNumber works it out again
    // when asked.
    seqNo_ = -2;
    InternalInitRecord(buffer);
    // A rejected record moves on from where it is, not from the start or the end again.
    firstPending_ = lastPending_ = false;
    if (result == GetResult::OK) {
      // Fills recordText_, which TranslateRecord then cuts into the buffer's values.
      ReadVMRecord();
      TranslateRecord(buffer);
      buffer.bookmark = data::IntBookmark(cur);
      buffer.flag = BookmarkFlag::Current;
      if (!AcceptRecord(buffer)) {
        accepted = false;
        // A refused current record has no direction to search in, so it ends the loop. For a step,
        // the result stays OK and the loop goes on to the following record.
        if (mode == GetMode::Current) result = GetResult::Eof;
      }
    }
  } while (!accepted && result == GetResult::OK);
  return result;
}

// Turns the object's answer into a text of fixed places. With a C field of width 5 and an N field
// of width 4, the pieces " ", "ABC" and "12" give the mark, then "ABC" with two blanks, then "12"
// after two blanks.
bool TApolloTable::ReadVMRecord() {
  XbsAnswer answer = xbsCallAnswer(object_, "GetRecord");
  if (!answer.isText) return false;  // no record: the text stays as it was
  if (answer.text.empty()) {
    if (!recordText_.empty()) recordText_[0] = '\0';
    return true;
  }
  std::vector<std::string> pieces;
  Split(std::string(1, kPieceMark), answer.text, pieces, true);
  // Starts from blanks, so a field whose piece is missing is read as empty.
  recordText_.assign(size_t(std::max(recSize_, 0)) + 1, ' ');
  recordText_[0] = answer.text[0];
  size_t p = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const ThbField& f = fields_[i];
    size_t w = f.letter == 'M' ? 4 : size_t(std::max(f.width, 0));
    // The field list promises more than RecSize allows. The fields from here on stay blank instead
    // of being written past the end of the text.
    if (recordText_.size() < p + w) {
      WriteErrorLog(W("Фактическая длина записи больше выделенной памяти! \r\nПроверьте метод FieldList бизнесобъекта, "
                      "\r\nсоответствующего компоненту ") +
                        ui::Component::name() + W(" на форме ") + (owner() ? owner()->name() : std::string()),
                    false);
      break;
    }
    std::string piece = i + 1 < pieces.size() ? pieces[i + 1] : std::string();
    switch (f.letter) {
      case 'N':
      case 'Z':
        // Numbers are moved to the right end of their place; one that is too long loses its last
        // characters.
        if (piece.size() < w) piece.insert(0, w - piece.size(), ' ');
        recordText_.replace(p, w, piece, 0, w);
        break;
      case 'M': {
        int32_t ref = ToInt(piece);
        // The reference is stored as four raw bytes and not as digits; TranslateRecord copies them
        // back the same way.
        std::memcpy(recordText_.data() + p, &ref, 4);
        break;
      }
      default:
        // Texts are filled up with blanks on the right and cut to the width of the field.
        piece.resize(std::max(piece.size(), w), ' ');
        recordText_.replace(p, w, piece, 0, w);
        break;
    }
    p += w;
  }
  return true;
}

const TFieldInfo* TApolloTable::DataFieldInfo(const data::Field& field) const {
  int no = field.FieldNo();
  // Field numbers start at 1. A calculated field has no place in the record text and gets null, so
  // TranslateRecord leaves its value alone.
  if (field.IsCalculated() || no < 1 || size_t(no) > fieldInfo_.size()) return nullptr;
  return &fieldInfo_[size_t(no - 1)];
}

void TApolloTable::TranslateRecord(data::RecordBuffer& buffer) {
  for (int i = 0; i < FieldCount(); ++i) {
    data::Field& field = Fields(i);
    const TFieldInfo* place = DataFieldInfo(field);
    if (!place) continue;
    const TFieldInfo& info = *place;
    size_t at = size_t(info.position), w = size_t(std::max(info.width, 0));
    std::string text = at < recordText_.size() ? recordText_.substr(at, w) : std::string();
    Value& v = buffer.values[size_t(field.Index())];
    // Starts from an empty value, so blank numbers, logicals and dates come out as null and not as
    // 0 or false.
    v = Value{};
    switch (field.DataType()) {
      case FieldType::String:
      // Text ends at a zero byte if there is one. A blank field becomes an empty string, not null.
      case FieldType::FixedChar: v = TrimRight(text.substr(0, text.find('\0'))); break;
      case FieldType::SmallInt:
      case FieldType::Integer:
      case FieldType::LargeInt:
        if (!base::trimmed(text).empty()) v = int64_t(ToInt(text));
        break;
      case FieldType::Boolean:
        // T and Y are true; any other character that is not blank is false.
        if (!base::trimmed(text).empty()) v = base::trimmed(text)[0] == 'T' || base::trimmed(text)[0] == 'Y';
        break;
      case FieldType::Float:
        if (!base::trimmed(text).empty()) v = data::ParseFloat(text).value_or(0.0);
        break;
      case FieldType::Date:
        // Dates come as year, month and day in eight digits. One without a value in its second
        // place is null, but "20240000", with month and day zero, becomes Date{0}.
        if (text.size() >= 8 && text[1] != ' ' && text[1] != '\0') {
          if (text.substr(4, 2) == "00" || text.substr(6, 2) == "00") v = data::Date{0};
          else v = data::Date{base::stod(text.substr(0, 8)).value_or(0)};
        }
        break;
      case FieldType::Memo: {
        int32_t ref = 0;
        if (text.size() >= 4) std::memcpy(&ref, text.data(), 4);
        bool inserting = State() == DataSetState::Insert && AtEOF();
        // The reference only tells that there is a memo. The mark stored is the record number, by
        // which GetFieldData finds the text later. A record being inserted at the end gets no
        // mark.
        if (ref != 0 && !inserting) v = int64_t(recNo_);
        break;
      }
      default: break;
    }
  }
}

// Moves the object to the record that owns the memo and back again, so the caller's position is
// kept.
std::string TApolloTable::FetchMemo(int32_t recNo, const std::string& field) const {
  int32_t here = Call("RecNo");
  Call("Goto", {XbsArg::Int(recNo)}, "%i");
  Call("GetBlobLength", {XbsArg::Text(field)});
  std::string text = xbsCallText(object_, "GetMemo", {XbsArg::Text(field)});
  Call("Goto", {XbsArg::Int(here)}, "%i");
  return text;
}

// Memos are fetched at the first reading, so scrolling through rows does not load their texts. All
// other values come straight from the buffer.
bool TApolloTable::GetFieldData(const data::Field& field, Value& out) const {
  if (!cursorOpen_) return false;
  if (!DataSet::GetFieldData(field, out)) return false;
  if (field.DataType() != FieldType::Memo || !IsMemoMark(out)) return true;
  int64_t recNo = std::get<int64_t>(out);
  Value text = FetchMemo(int32_t(recNo), field.FieldName());
  // Every buffer of that record keeps the text, so it is fetched once.
  for (int i = 0; i <= BufferCount(); ++i) {
    Value& v = Buffer(i).values[size_t(field.Index())];
    // Marks of other records stay, as their texts have not been fetched.
    if (IsMemoMark(v) && std::get<int64_t>(v) == recNo) v = text;
  }
  out = std::move(text);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Writing fields

void TApolloTable::SetFieldData(data::Field& field, const Value& value) {
  DataSetState state = State();
  if (state == DataSetState::Inactive) ApolloError("Cannot perform this operation on a closed table");
  bool dataField = !field.IsCalculated();
  // Calculated fields may be set in any state but inactive; fields of the record need an edit or
  // an insert.
  if (dataField && !IsEditState(state) && state != DataSetState::SetKey)
    ApolloError("Data set must be in Edit or Insert mode to update");
  Value old;
  if (!GetFieldData(field, old)) old = Value{};
  DataSet::SetFieldData(field, value);
  // A value equal to the old one is not sent, so the object does not see a change where there is
  // none.
  if (!dataField || state == DataSetState::SetKey || old == value) return;
  // ds_PutValue gets a field name but no record number, so the object has to stand on the active
  // record first.
  StandOnActive();
  if (!xbsFieldSet(field, value)) DataSet::SetFieldData(field, old);  // the script kept its value: show it
}

// Sends the field name and the value to ds_PutValue; an answer of 0 is success. A null goes out as
// the empty value of its kind: an empty text, 0 or false.
bool TApolloTable::xbsFieldSet(data::Field& field, const Value& value) {
  std::vector<XbsArg> args{XbsArg::Text(field.FieldName())};
  std::string format;
  switch (field.DataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo: {
      const std::string* s = std::get_if<std::string>(&value);
      std::string text = s ? *s : std::string();
      args.push_back(XbsArg::Text(text.substr(0, text.find('\0'))));
      break;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
      const int64_t* n = std::get_if<int64_t>(&value);
      args.push_back(XbsArg::Int(n ? int32_t(*n) : 0));
      break;
    }
    case FieldType::Boolean: {
      const bool* b = std::get_if<bool>(&value);
      args.push_back(XbsArg::Bool(b && *b));
      break;
    }
    case FieldType::Float:
    case FieldType::Currency: {
      const double* d = std::get_if<double>(&value);
      const data::Currency* c = std::get_if<data::Currency>(&value);
      args.push_back(XbsArg::Double(d ? *d : c ? c->ToDouble() : 0.0));
      break;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
      // Dates travel as a Julian day number, with 0 for none. The time of a DateTime is not sent.
      int32_t julian = 0;
      if (auto* d = std::get_if<data::Date>(&value)) julian = d->julian;
      else if (auto* dt = std::get_if<data::DateTime>(&value)) julian = dt->julian;
      args.push_back(XbsArg::Int(julian));
      format = "%s%D";
      break;
    }
    // A kind of field that cannot be sent counts as accepted, so the value stays in the buffer
    // only.
    default: return true;
  }
  // This value cannot be mistaken for an answer such as 0, so a call that never ran is told apart
  // from a success.
  intptr_t answer = INTPTR_MIN;
  xbsCallMethod(object_ > 0 ? object_ : xbsClassPointer, "ds_PutValue", args, {}, format, answer);
  if (answer == INTPTR_MIN) return false;  // the call did not run: logged where it failed
  if (int32_t(answer) == 0) return true;
  ShowMessage(int32_t(answer) == 1021 ? W("Превышение максимально допустимого размера данных!")
                                      : W("Ошибка записи данных"),
              0);
  return false;
}

// ---------------------------------------------------------------------------------------------
// The edit cycle

void TApolloTable::DoBeforeInsert() {
  DataSet::DoBeforeInsert();
  Fire(evBeforeInsert);
  if (!Bound()) return;
  data::RecordBuffer* active = ActiveBuffer();
  // The record to return to if the insert is cancelled; 0 when there was none.
  insertRecNo_ = active && !IsEmpty() ? int32_t(data::BookmarkInt(active->bookmark)) : 0;
  appended_ = false;
}

// Appends a record in the script object, ties the active buffer to it and takes over the object's
// default values. The AfterInsert handlers run once the defaults are in place.
void TApolloTable::DoAfterInsert() {
  if (State() != DataSetState::Insert) return;
  if (Bound()) {
    int32_t recNo = 0;
    int32_t kind = binder_ ? Call("EditType") : 1;
    // Without a binder the kind counts as 1 and a record is always appended. An object of another
    // kind gets one only when it is in its own edit.
    if (kind == 1 || Call("EditMode") != 0) {
      recNo = Call("AppendRecord");
      // The object refused. appended_ is still false, so Cancel deletes nothing and goes back to
      // the earlier record.
      if (recNo < 0) {
        Cancel();
        return;
      }
      appended_ = true;
      countStale_ = true;
    }
    // The buffer names the record the object edits now, so that putting the cursor back on the
    // active buffer (the framework does it before every step) keeps the object on it.
    SetBufferRecord(BookmarkFlag::Inserted, appended_ ? recNo : insertRecNo_);
    // Setting a field puts the object on the record the active buffer names, so this must come
    // after the buffer is tied to the new record.
    ReadInsertDefaults();
  }
  DataSet::DoAfterInsert();
  Fire(evAfterInsert);
  // Defaults and handlers may have set fields. The changed flag is cleared after both, so it tells
  // only of what follows; InternalPost refuses an object of EditType 1 in its edit that reports no
  // change.
  if (Bound()) Call("_ds_Changed", {XbsArg::Bool(false)});
  SetModified(false);
}

void TApolloTable::ReadInsertDefaults() {
  XbsAnswer answer = xbsCallAnswer(object_, "GetRecord");
  if (!answer.isText || answer.text.empty()) return;
  std::vector<std::string> pieces;
  Split(std::string(1, kPieceMark), answer.text, pieces, true);
  for (size_t i = 0; i < fields_.size() && i + 1 < pieces.size(); ++i) {
    const ThbField& f = fields_[i];
    // Looked up by name. Fields of unknown type carry a changed name in the definitions and have
    // no field object, so they are passed over.
    data::Field* field = FindField(f.name);
    if (!field || field->IsCalculated()) continue;
    const std::string& piece = pieces[i + 1];
    Value v;
    switch (f.letter) {
      case 'C': v = TrimRight(piece); break;
      case 'D':
        if (!base::trimmed(piece).empty()) v = data::Date{base::stod(base::trimmed(piece)).value_or(0)};
        break;
      case 'L': v = base::trimmed(piece) == "T"; break;
      // The memo text is read at once and no mark is left, as the object stands on the new record
      // now.
      case 'M': v = base::trimmed(xbsCallText(object_, "GetMemo", {XbsArg::Text(f.name)})); break;
      case 'N':
      case 'Z':
        if (!base::trimmed(piece).empty()) v = data::ParseFloat(piece).value_or(0.0);
        break;
      default: continue;
    }
    try {
      field->SetAsVariant(v);
    } catch (const data::DataError& e) {
      // A default that the field does not accept is logged, and the remaining fields are still
      // filled.
      LogError("TApolloTable.ReadInsertDefaults: " + std::string(e.what()));
    }
  }
}

// The values reached the object when they were set, so this only validates, saves or unlocks, and
// then lines the data set up with the object's cursor.
void TApolloTable::InternalPost() {
  if (!Bound()) return;
  StandOnActive();
  if (binder_) {
    // A refused or broken save may leave the object's cursor anywhere: the next step puts it back.
    auto refused = [this] {
      // The position is declared unknown so that the framework moves the cursor again; the abort
      // then skips the rest of the post.
      CursorPosChanged();
      data::Abort();
    };
    // An object of EditType 1 saves itself, and only if it is still in its edit: no change or a
    // failed Save refuses the post. Any other kind is only asked to validate the record.
    if (Call("EditType") == 1) {
      if (Call("EditMode") != 0) {
        if (Call("_ds_Changed") == 0) refused();
        if (Call("Save") == 0) refused();
      }
    } else if (Call("ValidateRecordBeforeSave") == 0) {
      refused();
    }
  } else {
    Call("Unlock", {XbsArg::Int(Call("RecNo"))});
  }
  // A record saved outside the object's filter or scope is not shown: the cursor goes to a shown
  // one near it, so the grid and the data set stand on the same record. An object still in its
  // own edit keeps its cursor.
  if (!CallBool("EOF") && Call("EditMode") == 0) GotoShown(Call("RecNo"));
  bool eof = CallBool("EOF");
  recNo_ = Call("RecNo");
  // The object may have moved, so the active buffer takes the record on which it ended.
  SetBufferRecord(eof ? BookmarkFlag::Eof : BookmarkFlag::Current, recNo_);
  insertRecNo_ = 0;
  appended_ = false;
  countStale_ = true;
}

// Undoes the edit in the script object first, then in the buffers, and after an insert returns to
// the record shown before it.
void TApolloTable::Cancel() {
  DataSetState state = State();
  bool inserting = state == DataSetState::Insert;
  int32_t back = inserting ? insertRecNo_ : -1;
  if (Bound() && IsEditState(state)) {
    // Cancel, Delete and Unlock act on the object's current record, so it must be the active one.
    StandOnActive();
    if (binder_) {
      int32_t kind = Call("EditType");
      // An object of EditType 1 undoes its own edit; for other kinds a record appended by the
      // insert is deleted. A ChangeState other than 0 skips both calls once, as it is set back to
      // 0 right after.
      if (kind == 1 && ChangeState == 0) Call("Cancel");
      else if (inserting && ChangeState == 0 && appended_) Call("Delete");
      ChangeState = 0;
      RefreshChilds();
    } else {
      Call("Unlock", {XbsArg::Int(Call("RecNo"))});
      if (inserting && appended_) DeleteScriptRecord();
    }
    countStale_ = true;
  }
  ChangeState = 0;
  insertRecNo_ = 0;
  appended_ = false;
  DataSet::Cancel();
  // Comes after the base Cancel, because GotoRecNo needs the browse state. After a plain edit back
  // is -1 and the cursor stays.
  if (back > 0) GotoRecNo(back);
}

// Deletes the script object's current record and leaves its cursor on the next one (or the last).
void TApolloTable::DeleteScriptRecord() {
  // The neighbour is looked up before the deletion, while the record still has its place in the
  // order. With 4, 6 and 9, deleting 6 leads to 9; deleting 9 finds no next record and leads to
  // the bottom, 6.
  int32_t at = Call("RecNo");
  Call("Skip", {XbsArg::Int(1)});
  int32_t next = CallBool("EOF") ? -1 : Call("RecNo");
  Call("Goto", {XbsArg::Int(at)}, "%i");
  if (Call("Delete") == 0) {
    Call("Goto", {XbsArg::Int(at)}, "%i");
    data::Abort();  // refused: nothing was deleted, nothing moves
  }
  if (next < 0) Call("GoBottom");
  else Call("Goto", {XbsArg::Int(next)}, "%i");
  countStale_ = true;
}

// Puts the object on the record of the active buffer. It is also true when there is nothing to
// match: no open cursor, no rows, or an insert without a record of its own. False means that the
// object would not stay on the record.
bool TApolloTable::StandOnActive() {
  if (!Bound() || !cursorOpen_) return true;
  UpdateCursorPos();
  data::RecordBuffer* active = ActiveBuffer();
  if (!active || IsEmpty()) return true;
  // An insert names its record only once the object appended one.
  bool named = active->flag == BookmarkFlag::Current || (active->flag == BookmarkFlag::Inserted && appended_);
  int32_t recNo = named ? int32_t(data::BookmarkInt(active->bookmark)) : 0;
  if (recNo < 1 || Call("RecNo") == recNo) return true;
  // The framework takes its position to be right although the object has moved. Declaring it
  // unknown makes the second UpdateCursorPos really move the cursor.
  CursorPosChanged();
  UpdateCursorPos();
  return Call("RecNo") == recNo;
}

void TApolloTable::InternalDelete() {
  if (ReadOnly) ApolloError("Cannot modify a read-only data set");
  if (IsEmpty()) ApolloError("Cannot perform this operation on an empty table");
  if (!Bound()) return;
  if (!StandOnActive()) data::Abort();  // gone meanwhile: nothing of another record is deleted
  DeleteScriptRecord();
  bool eof = CallBool("EOF");
  recNo_ = Call("RecNo");
  // The buffer now names the record that took the place of the deleted one, so the rows are read
  // from there.
  SetBufferRecord(eof ? BookmarkFlag::Eof : BookmarkFlag::Current, recNo_);
}

// Refreshes the other data sets of the same owner and binder whose class name starts with this
// one's. With "ORDERS" here, "Orders.Lines" is refreshed and "CLIENTS" is not. An error is logged
// and ends the round.
void TApolloTable::RefreshChilds() {
  if (!binder_ || !owner()) return;
  try {
    // Works on a copy of the list, since handlers run by a refresh may add or remove components.
    for (ui::Component* c : std::vector<ui::Component*>(owner()->components())) {
      auto* other = dynamic_cast<TZorvDataset*>(c);
      if (!other || other == this || other->binder_ != binder_) continue;
      if (other->xbsClassName.size() < xbsClassName.size() ||
          !base::equalNoCase1251(other->xbsClassName.substr(0, xbsClassName.size()), xbsClassName))
        continue;
      if (other->Active()) other->Refresh();
    }
  } catch (const std::exception& e) {
    LogError("TApolloTable.RefreshChilds: " + std::string(e.what()));
  }
}

// ---------------------------------------------------------------------------------------------
// Properties

void TApolloTable::SetScopeBegin(std::string value) {
  // A scope text that arrives while the form loads is not taken over; the same holds for the end
  // of the scope.
  if (isLoading()) return;
  scopeBegin_ = std::move(value);
  ApplyScope();
}

void TApolloTable::SetScopeEnd(std::string value) {
  if (isLoading()) return;
  scopeEnd_ = std::move(value);
  ApplyScope();
}

// The texts stay with the dataset; a scoped object's cursor comes back inside its scope.
void TApolloTable::ApplyScope() {
  // Without Scoped the texts are only stored. With it the data set must be open, and the text has
  // already been stored when the error is raised.
  if (!scoped_) return;
  if (!Bound()) ApolloError("Cannot perform this operation on a closed table");
  CheckBrowseMode();
  RepositionAfterScope(Call("RecNo"));
}

void TApolloTable::SetSequenced(bool value) {
  if (value == sequenced_) return;
  sequenced_ = value;
  if (Active()) {
    // The object is put on the active record first, so that the rows are read again around it.
    UpdateCursorPos();
    Resync();
  }
}

void TApolloTable::SetTableName(std::string value) {
  if (value == tableName_) return;
  // Another name is refused while an object is bound; setting the same name is accepted at any
  // time.
  if (Active() || Bound()) ApolloError("Cannot perform this operation on an open table");
  tableName_ = std::move(value);
  if (!isLoading()) InternalInitFieldDefs();
}

void TApolloTable::SetOEMTranslate(bool value) {
  if (value == oemTranslate_) return;
  oemTranslate_ = value;
  if (Active()) Resync();
}

// Gives the Julian day number of a Gregorian date, -2 for year 0 and -1 for a date that does not
// exist or lies before the year 1000.
int32_t DateToJulianDay(int year, int month, int day) {
  if (year == 0) return -2;
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > base::daysInMonth(year, month)) return -1;
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int y = year - 1;
  // The leap day is added only from March on: 1 March 2024 is 59 + 1 + 1, day 61 of its year.
  int dayOfYear = kBefore[month - 1] + day + (month > 2 && base::isLeapYear(year) ? 1 : 0);
  // Counts the days of the full years before, with their leap days. For 1 January 2000, y is 1999:
  // 729635 + 499 - 19 + 4 + 1 + 1721425 is 2451545.
  return 365 * y + y / 4 - y / 100 + y / 400 + dayOfYear + 1721425;
}

}  // namespace zorv
