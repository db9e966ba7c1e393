// What the rest of the shell asks of a dataset over a script object beyond browsing and editing:
// orders, Locate and seeks, scopes, the script object's filters and marks, its cursor driven
// directly, sort choices, the grid's incremental search and memo streams.
#include <optional>
#include <type_traits>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/data/format.h"
#include "platform/ui/dispatcher.h"
#include "platform/xbase/literal.h"
#include "shell/core/NewDataset.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

using data::BookmarkFlag;
using data::FieldType;
using data::Value;

namespace {

// Runs an operation on the UI thread: the dataset and its controls live there.
template <class F>
auto OnUi(F&& f) {
  using R = std::invoke_result_t<F>;
  // With no UI thread, or already on it, the call runs in place; a nested OnUi therefore does not
  // hop again. The callables passed here capture locals of their callers by reference, so they
  // depend on send returning only after the call has run.
  if (!ui::hasUiThread() || ui::isUiThread()) return f();
  if constexpr (std::is_void_v<R>) {
    ui::send(std::forward<F>(f));
  } else {
    // The result is built on the other thread and read here after send. If nothing was stored, the
    // caller gets a default R, such as 0 or false, so R has to be default constructible.
    std::optional<R> r;
    ui::send([&] { r.emplace(f()); });
    return r ? std::move(*r) : R{};
  }
}

bool IsStringKind(FieldType t) { return t == FieldType::String || t == FieldType::FixedChar; }

// A key value as an xBase literal of the field's kind.
std::string ValueLiteral(const data::Field& field, const Value& v, bool upper) {
  // The field's kind, not the value's, picks the form of the literal, since the script object
  // compares it with the field's content. Text is put in capitals when `upper` is set, to match
  // the UPPER() that Locate puts round the field name.
  switch (field.DataType()) {
    case FieldType::String:
    case FieldType::FixedChar: {
      std::string text = data::ValueToText(v);
      return xbase::stringLiteral(upper ? base::upper1251(text) : text);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Boolean:
    case FieldType::Float:
    case FieldType::Currency: {
      // Convert brings the value to the field's own kind first. A bool becomes .T. or .F. and an
      // integer 42 becomes 42; what is left after the three tests has to be a double, as std::get
      // throws on any other alternative.
      Value n = field.Convert(v);
      if (auto* b = std::get_if<bool>(&n)) return *b ? ".T." : ".F.";
      if (auto* i = std::get_if<int64_t>(&n)) return std::to_string(*i);
      if (auto* c = std::get_if<data::Currency>(&n)) return xbase::toLiteral(xbase::Value::number(c->ToDouble(), 0));
      return xbase::toLiteral(xbase::Value::number(std::get<double>(n), 0));
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
      // Today's date stays in place when the value is no date, no date-time and no text that
      // ParseDate accepts. A date-time gives only its day, so the comparison ignores the time.
      int32_t julian = base::today();
      if (auto* d = std::get_if<data::Date>(&v)) julian = d->julian;
      else if (auto* dt = std::get_if<data::DateTime>(&v)) julian = dt->julian;
      else if (auto* s = std::get_if<std::string>(&v))
        if (auto parsed = data::ParseDate(*s)) julian = parsed->julian;
      return "stod(\"" + base::dtos(julian) + "\")";
    }
    default: throw data::DataError("Field '" + field.FieldName() + "' is of an unsupported type");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Orders

void TApolloTable::SetIndexName(std::string name) {
  // The name is kept even when no script object is bound. When one is, the name is first resolved
  // to a number and the order is set by that number, which OrderNumber then reports. The record
  // count is marked stale before the views are told of the change.
  indexName_ = std::move(name);
  if (!Bound()) return;
  if (Active()) CheckBrowseMode();
  orderNumber_ = Call("OrdNumber", {XbsArg::Text(indexName_)});
  Call("SetOrder", {XbsArg::Int(orderNumber_)});
  countStale_ = true;
  ContentChanged();
  if (Active()) {
    UpdateCursorPos();
    Resync();
  }
  OrderChanged();
}

std::string TApolloTable::IndexName() {
  // The script object's own answer replaces the stored name, so an order changed by script code
  // shows up here. Without an object the name set last is returned.
  if (xbsClassPointer) indexName_ = xbsCallText(xbsClassPointer, "OrdName");
  return indexName_;
}

int32_t DsSetIndexName(TApolloTable* ds, const std::string& name) {
  return OnUi([&] {
    ds->SetIndexName(name);
    return ds->OrderNumber();
  });
}

int32_t DsOrdNumber(TApolloTable* ds) {
  return OnUi([&] { return ds->xbsClassPointer ? int32_t(xbsCall(ds->xbsClassPointer, "OrdNumber")) : 0; });
}

// ---------------------------------------------------------------------------------------------
// Searching

bool TApolloTable::Locate(std::string_view keyFields, const std::vector<Value>& keyValues,
                          data::LocateOptions options) {
  // Builds one xBase condition out of the key fields and values, lets the script object search
  // with it, and then either shows the record found or puts the cursor back.
  CheckBrowseMode();
  // The script object cannot see the dataset's own filter event: with one at work the framework
  // searches the records the event lets through.
  if (Filtered() && OnFilterRecord) return DataSet::Locate(keyFields, keyValues, options);
  if (!Bound()) ApolloError("Cannot perform this operation on a closed table");
  // Read before the search moves the script object's cursor; a miss returns to this record.
  int32_t saved = ActiveRecNo();
  std::string expr(keyFields);
  // Without values, or with a single null or empty text, keyFields is not a field list but a
  // finished condition and goes to the script object unchanged. The IS NULL test below is
  // therefore reached only with two or more values, or with more fields than values.
  bool asIs = keyValues.empty() ||
              (keyValues.size() == 1 && (data::IsNull(keyValues[0]) || keyValues[0] == Value(std::string())));
  if (!asIs) {
    expr.clear();
    std::vector<data::Field*> fields = GetFieldList(keyFields);
    for (size_t k = 0; k < fields.size(); ++k) {
      const data::Field& f = *fields[k];
      const Value v = k < keyValues.size() ? keyValues[k] : Value{};
      std::string literal = data::IsNull(v) ? std::string() : ValueLiteral(f, v, options.caseInsensitive);
      if (!expr.empty()) expr += " AND ";
      const std::string& name = f.FieldName();
      // In xBase a single = compares text only up to the length of the right side, which gives the
      // partial match, while == wants the whole. ALLTRIM takes off the blanks that pad fixed-width
      // fields. With NAME and KOD, values ab and 5, and both options set, the condition is
      // ALLTRIM(UPPER(NAME)) = the literal AB, AND KOD=5.
      if (data::IsNull(v)) expr += name + " IS NULL";
      else if (!IsStringKind(f.DataType())) expr += name + "=" + literal;
      else if (options.caseInsensitive && options.partialKey) expr += "ALLTRIM(UPPER(" + name + "))=" + literal;
      else if (options.caseInsensitive) expr += "ALLTRIM(UPPER(" + name + "))==" + literal;
      else if (options.partialKey) expr += "ALLTRIM(" + name + ")=" + literal;
      else expr += "ALLTRIM(" + name + ")==" + literal;
    }
  }
  DoBeforeScroll();
  bool found = Call("Locate", {XbsArg::Text(expr)}) != 0;
  if (found) {
    // The object's cursor already stands on the match. Its number has to be in the current buffer
    // before Resync, which rebuilds the rows from that position.
    recNo_ = Call("RecNo");
    SetBufferRecord(BookmarkFlag::Current, recNo_);
    Resync({true, true});
    EndScroll();
  } else {
    // The buffers were not touched on a miss, so it is enough to move the object's cursor back; no
    // Resync is needed.
    Call("Goto", {XbsArg::Int(saved)}, "%i");
  }
  return found;
}

int32_t TApolloTable::ActiveRecNo() const {
  // The record the user sees may differ from recNo_, so the active buffer's bookmark comes first;
  // recNo_ serves when there is no active buffer or the dataset is empty.
  const data::RecordBuffer* active = ActiveBuffer();
  return active && !IsEmpty() ? int32_t(data::BookmarkInt(active->bookmark)) : recNo_;
}

int32_t TApolloTable::ReadRecNo() { return recNo_ = Call("RecNo"); }

int32_t TApolloTable::ActiveOrder() const { return Call("OrdNumber"); }

// Seeks in the named order, or in the active one when indexName is null, and only then must an
// order already be active. The order is switched before Seek because the key is looked up in the
// active order. The answer is 1 for an exact hit, 0 for a miss and -1 for a soft seek that stopped
// before the end.
int16_t TApolloTable::SeekKey(const XbsArg& key, const std::string* indexName, bool soft) {
  if (!Bound()) ApolloError("Cannot perform this operation on a closed table");
  if (!indexName && ActiveOrder() < 1) ApolloError("This operation requires an active index order");
  BeginScroll();
  if (indexName) SetIndexName(*indexName);
  bool found = Call("Seek", {key, XbsArg::Bool(soft)}) != 0;
  int16_t answer = FinishSeek(found, soft);
  EndScroll();
  return answer;
}

// Brings the buffers in line with where a seek left the cursor, and has to run right after it. A
// soft seek ignores `found`: the landing place becomes the current record, and the answer only
// tells the end (0) from a record (-1).
int16_t TApolloTable::FinishSeek(bool found, bool soft) {
  ReadRecNo();
  int16_t answer;
  if (soft) {
    SetBufferRecord(BookmarkFlag::Current, recNo_);
    answer = AtEOF() ? 0 : -1;
  } else if (found) {
    SetBufferRecord(BookmarkFlag::Current, recNo_);
    answer = 1;
  } else {
    // An exact seek that misses shows the end of the data, not the place where the search stopped:
    // the cursor goes to the bottom and the buffer is flagged as Eof.
    Call("GoBottom");
    lastPending_ = true;
    SetBufferRecord(BookmarkFlag::Eof, recNo_);
    answer = 0;
  }
  Resync();
  return answer;
}

// Speed mode leaves out the scroll notifications. BeforeMove and AfterMove each test the mode
// anew, so it must not change between them, or BeginScroll and EndScroll no longer pair up.
void TApolloTable::BeforeMove() {
  if (!InSpeedMode()) BeginScroll();
}

void TApolloTable::AfterMove() {
  if (!InSpeedMode()) EndScroll();
}

int16_t TApolloTable::SeekWithExpression(const std::string& expression, const std::string& order, bool soft) {
  if (!Bound()) ApolloError("Cannot perform this operation on a closed table");
  if (order.empty() && ActiveOrder() == 0) ApolloError("This operation requires an active index order");
  BeforeMove();
  if (!order.empty()) SetIndexName(order);
  int32_t answer = Call("SeekWithEvalExpr", {XbsArg::Text(expression), XbsArg::Bool(soft)});
  int16_t result = FinishSeek(answer != 0, soft);
  AfterMove();
  // An exact seek passes on the script object's own number, not the 0 or 1 of FinishSeek: an
  // answer of 3 comes back as 3. A soft seek gives 0 or -1 as SeekKey does.
  return soft ? result : int16_t(answer);
}

// An unbound table gives an empty text, but a bound one without an active order is an error, even
// though the order asked for is named by the caller. The variant by number keeps the same rule.
std::string TApolloTable::OrderKeyExpression(const std::string& orderName) {
  if (!Bound()) return {};
  if (ActiveOrder() == 0) ApolloError("This operation requires an active index order");
  return xbsCallText(object_, "OrdKey", {XbsArg::Text(orderName)});
}

std::string TApolloTable::OrderKeyExpressionAt(int32_t order) {
  if (!Bound()) return {};
  if (ActiveOrder() == 0) ApolloError("This operation requires an active index order");
  return xbsCallText(object_, "OrdKey", {XbsArg::Int(order)});
}

// These ask the script object anew at each call, about the record its own cursor is on, and answer
// 0 or false when none is bound.
int32_t TApolloTable::ScriptCount() { return Bound() ? Call("Count") : 0; }
bool TApolloTable::ScriptDeleted() { return Bound() && CallBool("Deleted"); }
int32_t TApolloTable::ScriptFieldCount() { return Bound() ? Call("FieldCount") : 0; }
bool TApolloTable::ScriptFound() { return Bound() && CallBool("Found"); }

int16_t DsSeekKey(TApolloTable* ds, const XbsArg& key, const std::string* indexName, bool soft) {
  return OnUi([&] { return ds->SeekKey(key, indexName, soft); });
}

// The script's items are handed through as they came, so the object itself sorts out which
// arguments were given. The cursor has moved behind the dataset's back, hence the refresh at the
// cursor, hit or miss.
bool DsSeek(TApolloTable* ds, VMItem* a, VMItem* b, VMItem* c) {
  return OnUi([&] {
    bool found =
        xbsCall(ds->xbsClassPointer, "Seek", {XbsArg::Item(a), XbsArg::Item(b), XbsArg::Item(c)}, "%p%p%p") != 0;
    if (ds->Active()) ds->RefreshAtCursor();
    return found;
  });
}

bool DsObyFind(TApolloTable* ds, const std::string& fieldName, const std::string& text) {
  return OnUi([&] {
    ds->CheckBrowseMode();
    // Taken before obyFind moves the cursor, so that a miss can return to the record the user was
    // on. Only an answer of exactly 1 counts as found.
    int32_t here = ds->ActiveRecNo();
    bool found = xbsCall(ds->xbsClassPointer, "obyFind", {XbsArg::Text(fieldName), XbsArg::Text(text)}) == 1;
    if (!found) xbsCall(ds->xbsClassPointer, "Goto", {XbsArg::Int(here)}, "%i");
    ds->Resync();
    ds->EndScroll();
    return found;
  });
}

std::string TApolloTable::SortList() {
  if (!Active()) return {};
  // A failure in the script is logged and swallowed, so the caller cannot tell it from an inactive
  // dataset or an empty list.
  try {
    return xbsCallText(object_, "SortList");
  } catch (const std::exception& e) {
    LogError("TApolloTable.SortList: " + std::string(e.what()));
    return {};
  }
}

// ---------------------------------------------------------------------------------------------
// Scopes

void TApolloTable::RepositionAfterScope(int32_t recNo) {
  // Goto places the cursor by number whether or not the record lies in the scope; the step forward
  // and back lets the order settle it. If the step forward runs off the end, as it does from the
  // last record in scope, GoBottom takes the last one instead. When the object is at EOF right
  // after the scope is set, nothing is moved and the buffer is flagged Eof.
  if (!CallBool("EOF")) {
    Call("Goto", {XbsArg::Int(recNo)}, "%i");
    Call("Skip", {XbsArg::Int(1)});
    if (CallBool("EOF")) Call("GoBottom");
    else Call("Skip", {XbsArg::Int(-1)});
  }
  bool eof = CallBool("EOF");
  recNo_ = Call("RecNo");
  SetBufferRecord(eof ? BookmarkFlag::Eof : BookmarkFlag::Current, recNo_);
  countStale_ = true;
  ContentChanged();
  if (Active()) Resync();
  // The flag follows what the object reports, not the arguments passed, so a call that clears the
  // scope also clears the flag.
  scoped_ = !xbsCallText(xbsClassPointer, "ds_GetScope", {XbsArg::Int(0)}).empty();
}

void DsScopeRange(TApolloTable* ds, const XbsArg& top, const XbsArg& bottom, const std::string* indexName) {
  OnUi([&] {
    if (!ds->xbsClassPointer) ds->ApolloError("Cannot perform this operation on a closed table");
    if (ds->Active()) ds->CheckBrowseMode();
    // Read before Scope, which may move the cursor; RepositionAfterScope tries to come back to
    // this record.
    int32_t here = int32_t(xbsCall(ds->xbsClassPointer, "RecNo"));
    std::vector<XbsArg> args{top, bottom};
    // The order name is added only when given, so the script method sees two arguments or three.
    if (indexName) args.push_back(XbsArg::Text(*indexName));
    xbsCall(ds->xbsClassPointer, "Scope", args);
    ds->RepositionAfterScope(here);
  });
}

void DsScope(TApolloTable* ds, VMItem* a, VMItem* b, VMItem* c) {
  OnUi([&] {
    if (!ds->xbsClassPointer) ds->ApolloError("Cannot perform this operation on a closed table");
    if (ds->Active()) ds->CheckBrowseMode();
    int32_t here = int32_t(xbsCall(ds->xbsClassPointer, "RecNo"));
    xbsCall(ds->xbsClassPointer, "Scope", {XbsArg::Item(a), XbsArg::Item(b), XbsArg::Item(c)}, "%p%p%p");
    ds->RepositionAfterScope(here);
  });
}

// ---------------------------------------------------------------------------------------------
// Filters and marks: the script object's answer; the dataset shows the records anew. Without a
// script object the call goes to the plain script function of that name.

namespace {
// The common path of the calls below: any nonzero answer is true, and an active dataset is
// refreshed whatever the answer, even for a plain question such as DsIsMark.
bool FilterCall(TApolloTable* ds, const char* method, const std::vector<XbsArg>& args) {
  return OnUi([&] {
    bool answer = xbsCall(ds->xbsClassPointer, method, args) != 0;
    if (ds->Active()) ds->Refresh();
    return answer;
  });
}
}  // namespace

bool DsFilter(TApolloTable* ds, const std::string& text) { return FilterCall(ds, "Filter", {XbsArg::Text(text)}); }
// Unlike TApolloTable::Locate, this passes the condition as written and does not return to the old
// record on a miss.
bool DsLocate(TApolloTable* ds, const std::string& text) { return FilterCall(ds, "Locate", {XbsArg::Text(text)}); }
bool DsMarkAll(TApolloTable* ds, bool flag) { return FilterCall(ds, "MarkAll", {XbsArg::Bool(flag)}); }
bool DsIsMark(TApolloTable* ds, bool flag) { return FilterCall(ds, "x_isMark", {XbsArg::Bool(flag)}); }
bool DsMyCloseFilter(TApolloTable* ds, bool flag1, bool flag2) {
  // This call and DsMySetFilter answer false without a script object instead of going to a plain
  // script function.
  if (!ds->xbsClassPointer) return false;
  return FilterCall(ds, "MyCloseFilter", {XbsArg::Bool(flag1), XbsArg::Bool(flag2)});
}
bool DsMySetFilter(TApolloTable* ds, const std::string& text, bool f1, bool f2, bool f3, bool f4, bool f5) {
  if (!ds->xbsClassPointer) return false;
  return FilterCall(ds, "MySetFilter",
                    {XbsArg::Text(text), XbsArg::Bool(f1), XbsArg::Bool(f2), XbsArg::Bool(f3), XbsArg::Bool(f4),
                     XbsArg::Bool(f5)});
}
bool DsReCall(TApolloTable* ds) {
  FilterCall(ds, "ReCall", {});
  return true;
}

// ---------------------------------------------------------------------------------------------
// The script object's cursor driven directly; a move shows the records where the cursor went.

namespace {
// Does not change threads itself; callers have to be inside OnUi or MoveAndShow already.
int32_t CursorCall(TApolloTable* ds, const char* method, const std::vector<XbsArg>& args = {}) {
  return int32_t(xbsCall(ds->xbsClassPointer, method, args));
}
// CheckBrowseMode comes before the move, while the buffers still match the cursor, and the refresh
// after it makes them match again. On an inactive dataset only the script object's cursor moves.
int32_t MoveAndShow(TApolloTable* ds, const std::function<int32_t()>& move) {
  return OnUi([&] {
    if (ds->Active()) ds->CheckBrowseMode();
    int32_t answer = move();
    if (ds->Active()) ds->RefreshAtCursor();
    return answer;
  });
}
}  // namespace

bool DsEOF(TApolloTable* ds) { return OnUi([&] { return CursorCall(ds, "EOF") != 0; }); }
bool DsBOF(TApolloTable* ds) { return OnUi([&] { return CursorCall(ds, "BOF") != 0; }); }
int32_t DsRecNo(TApolloTable* ds) { return OnUi([&] { return CursorCall(ds, "RecNo"); }); }
int32_t DsRecCount(TApolloTable* ds) { return OnUi([&] { return CursorCall(ds, "RecCount"); }); }
int32_t DsGoTop(TApolloTable* ds) {
  return MoveAndShow(ds, [&] {
    // The object's own answer is dropped; the caller gets 1 in each case.
    CursorCall(ds, "GoTop");
    return 1;
  });
}
int32_t DsGoBottom(TApolloTable* ds) {
  return MoveAndShow(ds, [&] {
    // The answer is the number of the record reached, not what GoBottom returned.
    CursorCall(ds, "GoBottom");
    CursorCall(ds, "RecNo");
    return CursorCall(ds, "RecNo");
  });
}
int32_t DsGoTo(TApolloTable* ds, int32_t recNo) {
  return MoveAndShow(ds, [&] { return CursorCall(ds, "GoTo", {XbsArg::Int(recNo)}); });
}
int32_t DsGoPosition(TApolloTable* ds, double position) {
  return MoveAndShow(ds, [&] { return CursorCall(ds, "OrderPosSet", {XbsArg::Double(position)}); });
}
int32_t DsSkip(TApolloTable* ds, int32_t n) {
  return OnUi([&] {
    // Goes through the dataset's own SkipBy instead of the object's Skip, so it needs no
    // MoveAndShow around it.
    ds->SkipBy(n);
    return ds->CachedRecNo();
  });
}
void DsAppend(TApolloTable* ds) {
  OnUi([&] {
    ds->Append();
    // The count kept so far does not include the new record.
    ds->MarkCountStale();
  });
}

// ---------------------------------------------------------------------------------------------
// Memo streams

TApBlobStream::TApBlobStream(data::Field& field, data::BlobMode mode)
    : data::BlobStream(field, mode, mode == data::BlobMode::Write ? std::string() : field.AsString()) {}

// The text ends at the first zero byte: abc, a zero and def store just abc. Without one, find
// gives npos and substr keeps the whole content.
void TApBlobStream::WriteBack(const std::string& content) {
  GetField().SetAsVariant(content.substr(0, content.find('\0')));
}

std::unique_ptr<data::BlobStream> TApolloTable::CreateBlobStream(data::Field& field, data::BlobMode mode) {
  // Only memo fields get the stream of this class. It starts empty in Write mode and with the
  // field's text in the others. Reading is allowed in any state, but the other modes need Edit or
  // Insert, because WriteBack sets the field.
  if (field.DataType() != FieldType::Memo) return DataSet::CreateBlobStream(field, mode);
  if (mode != data::BlobMode::Read && State() != data::DataSetState::Edit && State() != data::DataSetState::Insert)
    ApolloError("Data set must be in Edit or Insert mode to update");
  return std::make_unique<TApBlobStream>(field, mode);
}

}  // namespace zorv
