/*
 * Puts a table-style interface over a script object that owns the real cursor, order, scope and
 * filter. Calls go to that object by method name, after which the data set's own buffers are
 * brought back in line through stale counts, Resync or First. A master link drives the detail
 * range: a change of master or order builds a key from the master's fields and sets it as the
 * scope, unless key and index are the same as last time. Expressions are evaluated here, against
 * the active record, for filter checks and bookmark comparison. Lookup borrows the object's cursor
 * and puts it back afterwards.
 */
#include "program/forms/NewDatasetExe.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/xbase/context.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/functions.h"
#include "program/forms/SearchExpression.h"
#include "shell/core/BObject.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

using data::BookmarkFlag;
using data::FieldType;
using data::Value;

namespace {

// Pads but does not cut: "AB" to width 5 becomes "AB" and three blanks, while a longer text stays
// whole.
std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The names of an expression are the fields of the data set's active record; character fields
// keep their width, as the table holds them.
class RecordContext : public xbase::Resolver, public xbase::Context {
public:
  // Serves as both name resolver and evaluation context, and keeps a reference to the data set, so
  // it must not outlive it.
  explicit RecordContext(const TZorvDatasetExe& ds)
      : Resolver(&xbase::FunctionRegistry::core()), Context(&xbase::FunctionRegistry::core()), ds_(ds) {}

  xbase::Value getName(const xbase::Node& n) override {
    // A plain name or one with the FIELD alias is looked up in the record; other aliases and
    // unknown names go to the base context.
    data::Field* f = n.alias.empty() || n.alias == "FIELD" ? ds_.FindField(n.name) : nullptr;
    return f ? ValueOf(*f) : Context::getName(n);
  }
  xbase::Resolver& resolver() override { return *this; }

private:
  xbase::Value ValueOf(const data::Field& f) const {
    Value v = f.AsVariant();
    // A null field becomes the blank value of its own type (0, false, empty text, date 0), so an
    // expression keeps its type on records with nulls.
    bool null = data::IsNull(v);
    switch (f.DataType()) {
      case FieldType::String:
      case FieldType::FixedChar:
        return xbase::Value::string(PadRight(null ? std::string() : data::ValueToText(v),
                                             size_t(std::max(ds_.FieldWidth(f.FieldName()), 0))));
      case FieldType::SmallInt:
      case FieldType::Integer:
      case FieldType::LargeInt: return xbase::Value::integer(null ? 0 : f.AsInteger());
      case FieldType::Float:
      case FieldType::Currency: {
        int decimals = 0;
        // Decimals come from the field table, because the field object is not asked for them here;
        // a field not found there counts as having none.
        for (const ThbField& e : ds_.FieldTable())
          if (e.name == f.FieldName()) decimals = e.decimals;
        return xbase::Value::number(null ? 0.0 : f.AsFloat(), decimals);
      }
      case FieldType::Boolean: return xbase::Value::logical(!null && f.AsBoolean());
      case FieldType::Date:
      case FieldType::DateTime: return xbase::Value::date(null ? 0 : f.AsDate().julian);
      case FieldType::Memo: return xbase::Value::memo(null ? std::string() : f.AsString());
      default: return {};
    }
  }
  const TZorvDatasetExe& ds_;
};

// Keys of one expression at two records: raw Windows-1251 bytes for texts, values for numbers,
// dates and logicals (a number's text would put 10 before 9).
int CompareKeys(const xbase::Value& a, const xbase::Value& b) {
  // Needs nothing but "less than", and returns -1, 0 or 1.
  auto sign = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
  if (a.isString() && b.isString()) return sign(a.str(), b.str());
  if (a.isNumeric() && b.isNumeric()) return sign(a.asDouble(), b.asDouble());
  if (a.isDate() && b.isDate()) return sign(a.julian(), b.julian());
  if (a.isLogical() && b.isLogical()) return sign(int(a.logical()), int(b.logical()));
  // Keys of unlike types are ranked by type number, which keeps the answer consistent when the
  // operands are swapped.
  return sign(int(a.type()), int(b.type()));
}

std::string TypeLetter(const xbase::Value& v) {
  // Memo is tested before string, so a value that passes both tests is reported as "M".
  if (v.isMemo()) return "M";
  if (v.isString()) return "C";
  if (v.isNumeric()) return "N";
  if (v.isDate()) return "D";
  if (v.isLogical()) return "L";
  return "U";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The published interface

const ui::ClassInfo& TZorvDatasetExe::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    // Form files name it as the shell's class; the program registers it in that one's place.
    auto* ci = new ui::ClassInfo("TZorvDataset", &TZorvDataset::staticClassInfo());
    using T = TZorvDatasetExe;
    // ControlName has no setter, which makes it read-only to form files. FetchCount arrives as 64
    // bits and is clamped before narrowing, so 5000000000 becomes INT32_MAX instead of wrapping.
    ui::ClassBuilder<T> b(*ci);
    b.text("ControlName", [](const T& t) { return t.ControlName(); }, nullptr)
        .boolean("Exclusive", [](const T& t) { return t.exclusive_; }, [](T& t, bool v) { t.SetExclusive(v); })
        .strings("ExtraIndexes", &T::ExtraIndexes)
        .integer("FetchCount", [](const T& t) -> int64_t { return t.fetchCount_; },
                 [](T& t, int64_t v) { t.SetFetchCount(int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))); })
        .strings("IndexDefs", &T::IndexDefs)
        .boolean("SpeedMode", &T::SpeedMode)
        .text("MasterFields", [](const T& t) { return t.MasterFields(); },
              [](T& t, std::string v) { t.SetMasterFields(std::move(v)); });
    PublishDataSourceRef<T>(*ci, "MasterSource", &T::MasterSource, &T::SetMasterSource);
    b.creatable();
    return ci;
  }();
  return *info;
}

void TZorvDatasetExe::RegisterAsTZorvDataset() { ui::registerClass(staticClassInfo()); }

// The link's callbacks capture this object, so the destructor has to take them off again. Losing
// the master clears the scope only when this class set it as a master range; a scope set by other
// means stays.
TZorvDatasetExe::TZorvDatasetExe(ui::Component* owner) : TZorvDataset(owner) {
  masterLink_ = std::make_unique<data::MasterDataLink>(this);
  masterLink_->OnMasterChange = [this] { ApplyMasterRange(); };
  masterLink_->OnMasterDisable = [this] {
    if (Active() && rangeScoped_) ClearMasterRange();
  };
  cache_.entries.resize(size_t(fetchCount_));
}

TZorvDatasetExe::~TZorvDatasetExe() {
  // The callbacks go before the source is detached, so that detaching cannot start a range change
  // on an object being destroyed.
  masterLink_->OnMasterChange = nullptr;
  masterLink_->OnMasterDisable = nullptr;
  masterLink_->SetDataSource(nullptr);
  try {
    if (Active() || Bound()) Close();
  } catch (const std::exception& e) {
    // An exception leaving a destructor would end the program, so a failed close is logged
    // instead.
    LogError("TZorvDatasetExe.Destroy: " + std::string(e.what()));
  }
}

void TZorvDatasetExe::SetExclusive(bool value) {
  // Setting the present value again is accepted even on an open table; a real change is refused.
  if (value == exclusive_) return;
  if (Bound() || Active()) ApolloError("Cannot perform this operation on an open table");
  exclusive_ = value;
}

void TZorvDatasetExe::SetFetchCount(int32_t value) {
  // Unlike SetExclusive, the open check comes first, so an open table refuses even the value it
  // already has.
  if (Bound() || Active()) ApolloError("Cannot perform this operation on an open table");
  if (value == fetchCount_ && int(cache_.entries.size()) == fetchCount_) return;
  // Zero and negative counts become 1. The cache is then rebuilt with that many empty slots, and
  // whatever it held is lost.
  fetchCount_ = std::max(value, 1);
  ClearRecordCache();
  cache_.entries.resize(size_t(fetchCount_));
}

// Leaves the cache with no slots at all, so the callers size it to fetchCount_ again afterwards.
void TZorvDatasetExe::ClearRecordCache() {
  cache_.entries.clear();
  cache_.filled = 0;
  cache_.current = -1;
}

// ---------------------------------------------------------------------------------------------
// Master and detail

TDataSource* TZorvDatasetExe::MasterSource() const {
  // The link is asked first, because masterSource_ is a plain pointer that nothing resets when the
  // component goes away.
  return masterLink_->GetDataSource() ? masterSource_ : nullptr;
}

data::DataSource* TZorvDatasetExe::GetDataSource() const { return masterLink_->GetDataSource(); }

const std::string& TZorvDatasetExe::MasterFields() const { return masterLink_->FieldNames(); }

void TZorvDatasetExe::SetMasterSource(TDataSource* source) {
  // Checked before anything is changed, so a refused source leaves the old master in place.
  if (source && source->Source.IsLinkedTo(this)) ApolloError("Circular Datasource reference not allowed");
  masterSource_ = source;
  rangeApplied_ = false;  // a new master: the range is applied again
  masterLink_->SetDataSource(source ? &source->Source : nullptr);
}

void TZorvDatasetExe::SetMasterFields(std::string names) {
  // Cleared before the link gets the names, so that a range request raised by that call is not
  // skipped as already applied.
  rangeApplied_ = false;
  masterLink_->SetFieldNames(std::move(names));
}

bool TZorvDatasetExe::MasterLinked() const { return masterLink_->Active() && !masterLink_->Fields().empty(); }

void TZorvDatasetExe::ApplyMasterRange() {
  // Reached from the link's change callback and from OrderChanged. Without a linked master the
  // present scope is left alone.
  if (MasterLinked()) SetMasterRange();
}

// Joins the master's values into one text laid out like the detail order's key, pairing master
// fields with key fields by position. With the key CODE+STR(NUM,6), a five-character master code
// "AB" and the number 42, where NUM is 6 wide, the result is "AB", three blanks, four blanks and
// "42". Any mismatch in padding would make the scope miss the detail records.
std::string TZorvDatasetExe::BuildMasterKey() {
  std::string key;
  std::string expression = ActiveOrder() > 0 ? OrderKeyExpressionAt(0) : std::string();
  std::string upperExpression = base::upper1251(expression);
  std::vector<std::string> keyFields;
  Split(";", IndexKeyFields(expression), keyFields, true);
  const std::vector<data::Field*>& masters = masterLink_->Fields();
  for (size_t i = 0; i < masters.size(); ++i) {
    const data::Field& m = *masters[i];
    std::string detailField = i < keyFields.size() ? keyFields[i] : std::string();
    switch (m.DataType()) {
      case FieldType::String:
      case FieldType::FixedChar: key += PadRight(m.AsString(), size_t(std::max(m.Size(), 0))); break;
      case FieldType::SmallInt:
      case FieldType::Integer:
      case FieldType::LargeInt:
      case FieldType::Float:
      case FieldType::Currency: {
        std::string text = m.DataType() == FieldType::Float || m.DataType() == FieldType::Currency
                               ? base::generalText(m.AsFloat())
                               : std::to_string(m.AsInteger());
        // A number inside STR() is padded with blanks; otherwise with zeros, so 42 in a field 6
        // wide becomes "000042".
        bool inStr = upperExpression.find("STR(" + base::upper1251(detailField)) != std::string::npos;
        key += PadLeft(text, std::max(FieldWidth(detailField), 0), inStr ? ' ' : '0');
        break;
      }
      case FieldType::Boolean: key += m.AsBoolean() ? "T" : "F"; break;
      case FieldType::Date:
      case FieldType::DateTime: key += base::dtos(m.AsDate().julian); break;
      default: key += m.AsString();
    }
  }
  return key;
}

// Applies the master's key as the scope of the detail. A pending edit is settled before the key is
// built, and nothing is sent when key and index are those of the last range. Raises when there is
// no index or the scope does not take.
void TZorvDatasetExe::SetMasterRange() {
  if (Active()) CheckBrowseMode();
  std::string key = MasterLinked() ? BuildMasterKey() : std::string();
  if (!Bound()) return;
  std::string index = IndexName();
  if (rangeApplied_ && key == rangeKey_ && index == rangeIndex_) return;  // the detail stays where it is
  rangeKey_ = key;
  rangeIndex_ = index;
  rangeApplied_ = true;
  if (index.empty()) ApolloError("This operation requires an active index order");
  intptr_t answer = INTPTR_MIN;  // stays when the call did not run
  // Both ends of the scope get the same key, which limits the detail to that one master.
  xbsCallMethod(ScriptObject(), "Scope", {XbsArg::Text(key), XbsArg::Text(key)}, {}, {}, answer);
  // The scope counts as set only when the call ran and the object reports a non-empty lower or
  // upper bound back for item 0.
  bool scoped = answer != INTPTR_MIN && !xbsCallText(ScriptObject(), "ds_GetScope", {XbsArg::Int(0)}).empty();
  SetScoped(scoped);
  rangeScoped_ = scoped;
  if (!scoped) {
    // Withdrawn so that the next request tries again instead of taking the failed range for the
    // current one.
    rangeApplied_ = false;
    ApolloError("Scope Set failed");
  }
  MarkCountStale();
  ContentChanged();
  if (Active()) First();
}

void TZorvDatasetExe::ClearMasterRange() {
  // The flags are dropped even without a bound object, so a later SetMasterRange does not skip its
  // work.
  rangeApplied_ = false;
  rangeScoped_ = false;
  if (!Bound()) return;
  // Two null items stand for no bound at either end.
  Call("Scope", {XbsArg::Item(nullptr), XbsArg::Item(nullptr)});
  SetScoped(false);
  MarkCountStale();
  ContentChanged();
  // Resync rather than First: the record set widens, and there is no reason to jump to its start.
  if (Active()) Resync();
}

void TZorvDatasetExe::DoOnNewRecord() {
  // The key fields take the master's values once the script object holds the new record.
  pendingMasterValues_.clear();
  // The master's values are copied now and written in DoAfterInsert. Fields pair up by position
  // until the shorter list ends, and key parts that are not fields of this data set are passed
  // over.
  if (MasterLinked() && ActiveOrder() > 0) {
    std::vector<std::string> keyFields;
    Split(";", IndexKeyFields(OrderKeyExpressionAt(0)), keyFields, true);
    const std::vector<data::Field*>& masters = masterLink_->Fields();
    for (size_t i = 0; i < keyFields.size() && i < masters.size(); ++i)
      if (FindField(keyFields[i])) pendingMasterValues_.emplace_back(keyFields[i], masters[i]->AsVariant());
  }
  TZorvDataset::DoOnNewRecord();
}

void TZorvDatasetExe::DoAfterInsert() {
  TZorvDataset::DoAfterInsert();
  // The list is emptied before the state check, so values from an insert that did not last cannot
  // leak into a later one. The base step runs first, so the master's values win over what it put
  // into the same fields.
  std::vector<std::pair<std::string, Value>> values = std::move(pendingMasterValues_);
  pendingMasterValues_.clear();
  if (State() != data::DataSetState::Insert) return;
  for (auto& [name, value] : values) FieldByName(name).SetAsVariant(value);
}

// ---------------------------------------------------------------------------------------------
// Moving, appending, counting

bool TZorvDatasetExe::TableBof() {
  if (SpeedMode && Bound()) return CallBool("BOF");
  return Bof();
}

bool TZorvDatasetExe::TableEof() {
  if (Bound()) return CallBool("EOF");
  return Eof();
}

bool TZorvDatasetExe::TableAppend() {
  // The framework's append can be refused or undone by handlers, so the resulting state decides
  // the answer.
  if (!SpeedMode) {
    Append();
    return State() == data::DataSetState::Insert;
  }
  if (ReadOnly) ApolloError("Cannot modify a read-only data set");
  if (!Bound()) return false;
  // The object appends a blank record and stands on it; the data set's buffers do not follow.
  const int32_t recNo = Call("AppendRecord");
  // Marked before the answer is checked, so the count is read afresh even after a refusal.
  MarkCountStale();
  if (recNo < 0) return false;
  appendPending_ = true;
  return true;
}

std::string TZorvDatasetExe::ControlName() const { return BObject() ? BObject()->ControlName() : std::string(); }

void TZorvDatasetExe::InternalClose() {
  // Pending append, range flags and cached records belong to the open table, so they are reset
  // before the base closes it.
  appendPending_ = false;
  rangeApplied_ = rangeScoped_ = false;
  int32_t entries = fetchCount_;
  ClearRecordCache();
  cache_.entries.resize(size_t(entries));
  TZorvDataset::InternalClose();
}

// A filter a form set before the table was open reaches the object now.
void TZorvDatasetExe::DoAfterOpen() {
  // Sent before the base step, so that code run after opening already meets the filtered records.
  if (Filtered() && !base::trimmed(Filter()).empty()) SendFilter();
  TZorvDataset::DoAfterOpen();
}

int TZorvDatasetExe::GetRecordCount() const {
  if (!Bound()) return 0;
  // The setting picks the script object's method: "Count" for scAll, "RecCount" for scFilterOnly.
  // Other settings keep the base's way of counting.
  switch (SequencedCount) {
    case TSequencedCount::scAll: return Call("Count");
    case TSequencedCount::scFilterOnly: return Call("RecCount");
    default: return TZorvDataset::GetRecordCount();
  }
}

int32_t TZorvDatasetExe::FilteredCount() { return Bound() ? Call("RecCount") : 0; }

// ---------------------------------------------------------------------------------------------
// Filters

void TZorvDatasetExe::SetFilterText(std::string text) {
  // The base stores the new text first, because SendFilter reads Filter() and Filtered() back.
  TZorvDataset::SetFilterText(std::move(text));
  SendFilter();
}

void TZorvDatasetExe::SetFiltered(bool value) {
  TZorvDataset::SetFiltered(value);
  SendFilter();
}

// With filtering off an empty text is sent, while the data set keeps its own filter text for
// later.
void TZorvDatasetExe::SendFilter() { SetScriptFilter(Filtered() ? Filter() : std::string()); }

void TZorvDatasetExe::SetScriptFilter(const std::string& text) {
  if (!Bound()) return;
  // Speed mode hands the text over unchecked and leaves buffers and count as they are.
  if (SpeedMode) {
    Call("Filter", {XbsArg::Text(text)});
    return;
  }
  // The filter must give a logical value at the active record: AMOUNT > 10 passes, AMOUNT alone is
  // "N" and raises. Text that does not compile is "U" and raises too.
  if (!base::trimmed(text).empty() && ExpressionType(text) != "L") ApolloError("Invalid Query Expression");
  BeforeMove();
  Call("Filter", {XbsArg::Text(text)});
  // The object may stand on another record after filtering, so its end flag and record number are
  // read into the buffer before Resync relies on them.
  bool eof = CallBool("EOF");
  SetBufferRecord(eof ? BookmarkFlag::Eof : BookmarkFlag::Current, ReadRecNo());
  MarkCountStale();
  ContentChanged();
  if (Active()) Resync();
  AfterMove();
}

// ---------------------------------------------------------------------------------------------
// Expressions, fields and the table file

xbase::Value TZorvDatasetExe::EvaluateExpression(const std::string& expression) {
  // The context lives for this one call, and the expression is compiled anew each time.
  RecordContext context(*this);
  return xbase::Expression::compile(expression, context).eval(context);
}

std::string TZorvDatasetExe::ExpressionType(const std::string& expression) {
  try {
    return TypeLetter(EvaluateExpression(expression));
  } catch (const std::exception&) {
    // Compile and evaluation errors both end here, so callers can test the letter without catching
    // anything.
    return "U";
  }
}

char TZorvDatasetExe::FieldTypeLetter(const std::string& fieldName) const {
  for (const ThbField& f : FieldTable())
    if (base::equalNoCase1251(f.name, fieldName)) return f.letter;
  return ' ';
}

int32_t TZorvDatasetExe::FieldWidth(const std::string& fieldName) const {
  for (const ThbField& f : FieldTable())
    if (base::equalNoCase1251(f.name, fieldName)) return f.width;
  return 0;
}

// Builds the file name from the table name: "data/base/CLIENTS" gives "data/base\CLIENTS.DBF".
// Just the separator before the file name is turned into a backslash, and a dot anywhere in the
// file part keeps ".DBF" from being added.
std::string TZorvDatasetExe::TableFileName() const {
  const std::string& name = TableName();
  size_t cut = name.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
  if (!folder.empty() && folder.back() != '\\') folder.back() = '\\';
  if (!file.empty() && file.find('.') == std::string::npos) file += ".DBF";
  return folder + file;
}

bool TZorvDatasetExe::TableFileExists() const {
  return !TableName().empty() && base::findExisting(TableFileName()).has_value();
}

// ---------------------------------------------------------------------------------------------
// Lookup and bookmarks

std::vector<Value> TZorvDatasetExe::Lookup(std::string_view keyFields, const std::vector<Value>& keyValues,
                                           std::string_view resultFields, data::LocateOptions options) {
  // No key values, or nothing but nulls, gives an empty result without touching the cursor.
  if (keyValues.empty() || std::all_of(keyValues.begin(), keyValues.end(), data::IsNull)) return {};
  std::vector<data::Field*> keys = GetFieldList(keyFields);
  std::vector<data::Field*> results = GetFieldList(resultFields);
  // The object's cursor moves for the seek: only while nothing is being edited.
  bool bySeek = Bound() && State() == data::DataSetState::Browse && keyValues.size() == 1 && keys.size() == 1 && !keys[0]->IsCalculated() &&
                std::none_of(results.begin(), results.end(), [](data::Field* f) { return f->IsCalculated(); });
  // The seek needs an order named after the key field. Without one, or when the conditions above
  // fail, the base class does the lookup.
  int32_t order = bySeek ? Call("OrdNumber", {XbsArg::Text(keys[0]->FieldName())}) : 0;
  if (order <= 0) return TZorvDataset::Lookup(keyFields, keyValues, resultFields, options);

  // The key as the order holds it, by the key field's type letter.
  const data::Field& key = *keys[0];
  std::string name = key.FieldName();
  size_t width = size_t(std::max(FieldWidth(name), 0));
  // Converted to the key field's type first, so a number passed as text is still formatted as a
  // number below.
  Value typed = key.Convert(keyValues[0]);
  std::string text;
  switch (FieldTypeLetter(name)) {
    case 'N':
    case 'Z': {
      int32_t decimals = 0;
      for (const ThbField& e : FieldTable())
        if (e.name == name) decimals = e.decimals;
      double n = std::holds_alternative<int64_t>(typed) ? double(std::get<int64_t>(typed))
                 : std::holds_alternative<double>(typed) ? std::get<double>(typed)
                                                          : 0.0;
      // For a field 8 wide with 2 decimals, 12.5 becomes three blanks and "12.50".
      text = PadLeft(base::fixedText(n, decimals), int(width), ' ');
      break;
    }
    case 'D': {
      const data::Date* d = std::get_if<data::Date>(&typed);
      text = base::dtos(d ? d->julian : 0);
      break;
    }
    case 'L': {
      const bool* b = std::get_if<bool>(&typed);
      text = b && *b ? "T" : "F";
      break;
    }
    default: text = PadRight(data::ValueToText(typed), width);
  }

  // Order and record number are noted before the seek, because the data set's buffers still
  // describe the record the object stood on.
  int32_t previousOrder = ActiveOrder(), here = Call("RecNo");
  Call("SetOrder", {XbsArg::Int(order)});
  Call("Seek", {XbsArg::Text(text), XbsArg::Bool(false)});
  std::vector<Value> out;
  if (CallBool("Found")) {
    XbsAnswer record = xbsCallAnswer(ScriptObject(), "GetRecord");
    std::vector<std::string> pieces;
    // The first piece is not a field: the field at index 2 of the table is read from pieces[3].
    if (record.isText) Split("\x01", record.text, pieces, true);
    for (data::Field* r : results) {
      size_t at = 0;
      const ThbField* f = nullptr;
      // Sets the piece number one past the field's index, while f still points to the field
      // itself.
      for (size_t i = 0; i < FieldTable().size(); ++i)
        if (FieldTable()[i].name == r->FieldName()) f = &FieldTable()[(at = i + 1) - 1];
      std::string piece = f && at < pieces.size() ? pieces[at] : std::string();
      std::string trimmed = base::trimmed(piece);
      Value v;
      switch (f ? f->letter : ' ') {
        case 'N':
        case 'Z':
          // A blank number stays null instead of becoming 0.
          if (trimmed.empty()) break;
          // Fields with decimals or at least 5 wide give a double, narrower ones an integer: "12"
          // from a field 4 wide is the integer 12, from one 6 wide it is 12.0.
          if (f->decimals > 0 || f->width >= 5) v = base::parseNumber(trimmed).value_or(0.0);
          else v = int64_t(base::parseNumber(trimmed).value_or(0.0));
          break;
        case 'D':
          if (!piece.empty() && piece[0] != ' ') v = data::Date{base::stod(piece.substr(0, 8)).value_or(0)};
          break;
        case 'L':
          if (!trimmed.empty()) v = trimmed[0] == 'T' || trimmed[0] == 'Y';
          break;
        // Memo text is fetched by field name through GetMemo, not taken from the record's pieces.
        case 'M': v = xbsCallText(ScriptObject(), "GetMemo", {XbsArg::Text(r->FieldName())}); break;
        default: v = std::string(base::trimRightBlanks(piece));
      }
      out.push_back(std::move(v));
    }
  }
  // The order goes back first, then the record, so the cursor ends on the old record under the old
  // order.
  Call("SetOrder", {XbsArg::Int(previousOrder)});
  Call("Goto", {XbsArg::Int(here)}, "%i");
  return out;
}

int TZorvDatasetExe::CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const {
  // 2 marks bookmarks that cannot be compared, apart from the usual -1, 0 and 1.
  if (a.empty() || b.empty()) return 2;
  int64_t recA = data::BookmarkInt(a), recB = data::BookmarkInt(b);
  int byRecNo = recA < recB ? -1 : recA > recB ? 1 : 0;
  if (!Bound() || !Active() || ActiveOrder() == 0) return byRecNo;
  // Comparing by key means visiting both records, so this const method moves the cursor and must
  // bring it back on each way out.
  auto& self = const_cast<TZorvDatasetExe&>(*this);
  std::string expression = self.OrderKeyExpressionAt(0);
  if (base::trimmed(expression).empty()) return byRecNo;
  data::Bookmark here = GetBookmark();
  xbase::Value keyA, keyB;
  bool evaluated = false;
  // Attached controls are held still during the visits; both paths below pair this with
  // EnableControls.
  self.DisableControls();
  try {
    self.GotoBookmark(a);
    keyA = self.EvaluateExpression(expression);
    self.GotoBookmark(b);
    keyB = self.EvaluateExpression(expression);
    evaluated = true;
  } catch (const xbase::XbError&) {
    // A key this evaluator cannot compute: the records' own order.
  } catch (...) {
    // Other exceptions still pass to the caller, but not before position and controls are
    // restored.
    if (!here.empty()) self.GotoBookmark(here);
    self.EnableControls();
    throw;
  }
  if (!here.empty()) self.GotoBookmark(here);
  self.EnableControls();
  int c = evaluated ? CompareKeys(keyA, keyB) : 0;
  // Equal keys fall back to record numbers: records 7 and 3 with the same key give 1.
  return c != 0 ? c : byRecNo;
}

}  // namespace zorv
