/*
 * Puts the record-buffer model of the base data set over one data-source object of the server.
 * Opening runs that object with arguments made from the parameters and then builds the field
 * definitions; after that GetRecord moves the server's cursor and ReadRow converts the row it
 * stands on. The object has a single cursor, so the open, empty and just-positioned flags and the
 * cached row count must be kept in step with whatever moves, filters or re-runs it. TzalZDFQuery
 * changes only how parameters are found and arguments made: its one argument is the program text.
 */
#include "shell/reportstore/data/zdfdataset.h"

#include <cmath>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/dataserver/errors.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reportstore/data/zdfprogram.h"

namespace zorv {

using dataserver::Variant;

namespace {

using report::W;


bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A date of the server: the empty date (day 0, the server's -2415019) is no value.
std::optional<data::DateTime> ServerDateTime(const data::Value& v) {
  if (auto d = std::get_if<data::Date>(&v)) {
    if (d->julian == 0) return std::nullopt;
    return data::DateTime{d->julian, 0};
  }
  if (auto dt = std::get_if<data::DateTime>(&v)) {
    if (dt->julian == 0) return std::nullopt;
    return *dt;
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Types and values

data::FieldType ZDFFieldType(char letter, int width, int decimals) {
  using data::FieldType;
  switch (letter) {
    case 'C': return FieldType::String;
    case 'D':
    case 'T': return FieldType::DateTime;
    case 'F':
    case 'N':
      // Without decimals the width picks the integer type: N(9,0) gives Integer, while N(10,0)
      // gives LargeInt because ten digits can pass the 32-bit range. Width 0 with decimals 0 means
      // the size is not known, as FetchParamDefs passes it, and gives Float.
      if (decimals < 1 && (width != 0 || decimals != 0)) return width < 10 ? FieldType::Integer : FieldType::LargeInt;
      return FieldType::Float;
    case 'B': return FieldType::Float;
    case 'G':
    case 'V':
    case 'X': return FieldType::Blob;
    case 'I': return FieldType::Integer;
    case 'L': return FieldType::Boolean;
    case 'M': return FieldType::Memo;
    case 'Y': return FieldType::Currency;
    default: return FieldType::Unknown;
  }
}

Variant ZDFArgument(const data::Value& value, data::FieldType type) {
  using data::FieldType;
  // Null goes out as the server's Null whatever the type, so the conversions below start from a
  // value that is present.
  if (data::IsNull(value)) return Variant::null();
  try {
    switch (type) {
      case FieldType::String:
      case FieldType::FixedChar:
      case FieldType::Memo: return Variant(data::ValueToText(value));
      case FieldType::SmallInt:
      case FieldType::Integer: return Variant(std::get<int64_t>(data::Field(type, "P").Convert(value)));
      case FieldType::Boolean: return Variant(std::get<bool>(data::Field(type, "P").Convert(value)));
      case FieldType::Float:
      // LargeInt travels as a double, like Float, and not as an integer.
      case FieldType::LargeInt: return Variant(std::get<double>(data::Field(FieldType::Float, "P").Convert(value)));
      case FieldType::Currency: return Variant(data::Field(type, "P").Convert(value));
      case FieldType::Date:
      case FieldType::DateTime: return Variant(data::Field(type, "P").Convert(value));
      case FieldType::Blob:
        if (auto s = std::get_if<std::string>(&value)) return Variant::bytes(*s);
        break;
      default: break;
    }
  } catch (const data::FieldError&) {
  }
  // Reached when the value does not convert to the declared type, when a blob is not held as a
  // string, and for types without a case. The value then goes to the server as it is.
  return Variant(value);
}

data::Value ZDFValue(const Variant& v, data::FieldType type, int size, bool trimRight) {
  using data::FieldType;
  if (v.isEmptyOrNull()) return {};
  const data::Value& value = v.value();
  switch (type) {
    case FieldType::String:
    case FieldType::FixedChar: {
      std::string s = v.asText();
      // The cut comes before the trim: with size 5, "abc  def" becomes "abc  " and then "abc".
      // Size 0 sets no limit, which is how SetOutputParams calls it.
      if (size > 0 && s.size() > size_t(size)) s.resize(size_t(size));
      if (trimRight)
        while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    }
    case FieldType::Memo:
    // Text is used only when the value is not marked as bytes and has none, so an empty binary
    // value stays empty bytes.
    case FieldType::Blob: return v.byteData().empty() && !v.isBytes() ? data::Value(v.asText()) : data::Value(v.byteData());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: return v.asInteger();
    case FieldType::Boolean: return v.asBool();
    case FieldType::Float: return v.asDouble();
    case FieldType::Currency:
      // A value that is already Currency is taken directly; going through a double could round its
      // last digits.
      if (auto c = std::get_if<data::Currency>(&value)) return *c;
      return data::Currency::FromDouble(v.asDouble());
    case FieldType::Date: {
      auto dt = ServerDateTime(value);
      return dt ? data::Value(data::Date{dt->julian}) : data::Value{};
    }
    case FieldType::DateTime: {
      auto dt = ServerDateTime(value);
      return dt ? data::Value(*dt) : data::Value{};
    }
    default:
      if (v.isBytes()) return v.byteData();
      return value;
  }
}

std::function<void(const std::string&, const std::string&)>& ZDFErrorBoxHook() {
  // The hook lives in a function-local static, made on first use, so it can be set from other
  // static initialisers. It is handed out by reference, and assigning to the result installs it.
  static std::function<void(const std::string&, const std::string&)> hook;
  return hook;
}

void ShowZDFErrorBox(const std::string& caption, const std::string& text) {
  if (auto& hook = ZDFErrorBoxHook()) {
    hook(caption, text);
    return;
  }
  ui::MessageBoxParams p;
  p.caption = caption;
  p.text = text;
  p.buttons = {ui::okButton()};
  p.icon = ui::MessageIcon::Error;
  ui::messageBox(p);
}

// ---------------------------------------------------------------------------------------------
// TzalZDFDataSet

TzalZDFDataSet::TzalZDFDataSet() = default;

TzalZDFDataSet::~TzalZDFDataSet() {
  // Close runs while the server object still exists, since InternalClose talks to it. An exception
  // may not leave a destructor, or the program would terminate, so it is dropped and the object is
  // released all the same.
  try {
    Close();
  } catch (...) {
  }
  FreeDSObject();
}

void TzalZDFDataSet::CreateDSObject() {
  // An existing object is kept, so repeated calls neither bind again nor fetch the parameters
  // again.
  if (dataSource_) return;
  const std::string name = GetDSClassName();
  try {
    auto ds = std::make_unique<dataserver::Izdfoledatasource>();
    ds->Bind(ZDFLibraryPart(name), ZDFClassPart(name));
    // The member must be set before FetchParamDefs, which reaches the server through it. If that
    // call fails, the handler takes everything back, so no half-initialised object or partial
    // parameter list remains.
    dataSource_ = std::move(ds);
    FetchParamDefs();
  } catch (...) {
    hasOutputParams_ = false;
    params_.Clear();
    dataSource_.reset();
    // At design time a failure is silent and dataSource_ stays null; at run time it is raised.
    if (DesignTime) return;
    RaiseSourceInitError();
  }
}

void TzalZDFDataSet::FreeDSObject() { dataSource_.reset(); }

void TzalZDFDataSet::FetchParamDefs() {
  Variant defs;
  dataSource_->GetParamDefs(defs);
  params_.Clear();
  hasOutputParams_ = false;
  // Each row holds name, kind and type letter. No width comes with them, so a parameter of letter
  // N becomes Float, and an empty letter becomes Unknown.
  for (size_t r = 0; r < defs.rows(); ++r) {
    std::string letter = defs.at(r, 2).asText();
    auto kind = data::ParamKind(defs.at(r, 1).asInteger());
    params_.CreateParam(ZDFFieldType(letter.empty() ? ' ' : letter[0], 0, 0), defs.at(r, 0).asText(), kind);
    if (kind != data::ParamKind::Input) hasOutputParams_ = true;
  }
}

void TzalZDFDataSet::GetDSArguments(bool structureOnly, Variant& args) {
  (void)structureOnly;
  std::vector<Variant> items;
  for (const auto& p : params_) {
    // Each parameter adds exactly one element, outputs and nulls included, because SetOutputParams
    // later finds results by the same index. Leaving one out would shift all the following
    // parameters.
    if (p->Kind == data::ParamKind::Output || p->IsNull()) items.push_back(Variant::null());
    else items.push_back(ZDFArgument(p->GetValue(), p->DataType));
  }
  args = Variant::array(std::move(items));
}

void TzalZDFDataSet::SetOutputParams(const Variant& args) {
  const auto& items = args.items();
  for (int i = 0; i < params_.Count(); ++i) {
    data::Param& p = params_[i];
    if (p.Kind != data::ParamKind::Output && p.Kind != data::ParamKind::InputOutput) continue;
    bool bound = p.Bound;
    // An array shorter than the parameter list is allowed: a parameter without an element is
    // cleared, as it is for Null.
    data::Value v = size_t(i) < items.size() ? ZDFValue(items[size_t(i)], p.DataType, 0, TrimRight) : data::Value{};
    if (data::IsNull(v)) p.Clear();
    else p.SetValue(v);
    // Bound returns to its earlier state, so storing a server result does not count as the caller
    // assigning a value.
    p.Bound = bound;
  }
}


void TzalZDFDataSet::ReportOpenFailure() {
  try {
    // Rethrows the exception being handled to sort it by type, so this method may be called only
    // from inside a catch block; elsewhere the bare throw would terminate the program.
    throw;
  } catch (const dataserver::ServerError& e) {
    if (EndsWith(e.what(), dataserver::kExclusiveUseCode))
      ShowZDFErrorBox(W("Ошибка"), W("Выполняются операции, требующие монопольной работы.\r\nПожалуйста, подождите и "
                                     "попробуйте выполнить отчет позже."));
    else
      ShowZDFErrorBox(W("Ошибка"), ZalFormat("При открытии %s возникла ошибка:\r\n", Name) + e.what());
    // The message has been shown, so a server error ends in an abort instead of travelling on as
    // itself. Other standard exceptions are shown and passed on unchanged.
    data::Abort();
  } catch (const std::exception& e) {
    ShowZDFErrorBox(W("Ошибка"), ZalFormat("При открытии %s возникла ошибка:\r\n", Name) + e.what());
    throw;
  }
}

void TzalZDFDataSet::RunCursor(bool requery) {
  PrepareParams();
  Variant args;
  GetDSArguments(false, args);
  int16_t empty = 0;
  if (requery) {
    // Errors of a requery are not shown here; they go up to InternalRefresh, which closes the data
    // set.
    dataSource_->Requery(args, empty);
  } else {
    try {
      dataSource_->Open(args, empty);
    } catch (...) {
      ReportOpenFailure();
    }
  }
  // The state changes only after the run succeeded. The old count belongs to the previous rows and
  // has to be dropped.
  empty_ = empty;
  countValid_ = false;
  dataSource_->SetColumns(DataFieldNameList());
  cursorOpen_ = true;
  // The server has written into the same array the run was given, so it is read back before it
  // goes out of scope.
  if (hasOutputParams_) SetOutputParams(args);
  if (Filtered() && !Filter().empty()) {
    // The filter is sent again after each run, and its own answer replaces empty_: a run with rows
    // may have none left under the filter.
    dataSource_->SetFilter(Filter(), empty);
    empty_ = empty;
  }
}

void TzalZDFDataSet::InternalOpen() {
  // Set before InternalInitFieldDefs, which skips the columns outside the list when this is true.
  restrictFields_ = !FieldNameList().empty();
  RunCursor(false);
  GetFieldDefs().Clear();
  InternalInitFieldDefs();
}

void TzalZDFDataSet::InternalInitFieldDefs() {
  PrepareParams();
  data::FieldDefs& defs = GetFieldDefs();
  defs.Clear();
  Variant args;
  // Asks for structure only. TzalZDFQuery answers with a program whose selects are made to give no
  // rows; the base class builds its usual arguments.
  GetDSArguments(true, args);
  Variant rows = Variant::emptyArray();
  try {
    dataSource_->GetFieldDefs(args, rows);
  } catch (const std::exception& e) {
    ShowZDFErrorBox(W("Ошибка"), EndsWith(e.what(), dataserver::kExclusiveUseCode)
                                     ? W("Выполняются операции, требующие монопольной работы.\r\nПожалуйста, "
                                         "подождите и попробуйте выполнить отчет позже.")
                                     : ZalFormat("При открытии %s возникла ошибка:\r\n", Name) + e.what());
    throw;
  }
  for (size_t r = 0; r < rows.rows(); ++r) {
    std::string name = rows.at(r, 0).asText();
    // Blanks around the name make it match whole entries: in " CODE NAME " the column NAME is
    // found and AME is not. The list therefore needs a blank at both ends, and the letter case
    // must agree.
    if (restrictFields_ && FieldNameList().find(" " + name + " ") == std::string::npos) continue;
    std::string letter = rows.at(r, 1).asText();
    int width = int(rows.at(r, 2).asInteger()), decimals = int(rows.at(r, 3).asInteger());
    data::FieldType type = ZDFFieldType(letter.empty() ? ' ' : letter[0], width, decimals);
    if (type == data::FieldType::Unknown) DatabaseError(ZalFormat("Тип поля '%s' неизвестен", name));
    // Only strings get a size, and ReadRow later cuts their values to it. For Float and Currency
    // the width is kept as precision instead.
    data::FieldDef& d = defs.Add(name, type, type == data::FieldType::String ? width : 0);
    if (type == data::FieldType::Float || type == data::FieldType::Currency) d.precision = width;
  }
}


void TzalZDFDataSet::InternalClose() {
  if (dataSource_ && cursorOpen_) {
    try {
      dataSource_->SetColumns("");
      // The flags change before the server's Close, so a failure there still leaves the cursor
      // marked closed. They are set again after the block for the case where SetColumns fails
      // first. The server object itself stays for the next open.
      empty_ = -1;
      cursorOpen_ = false;
      dataSource_->Close();
    } catch (...) {
      InternalHandleException();
    }
  }
  cursorOpen_ = false;
  empty_ = -1;
  justPositioned_ = false;
}

void TzalZDFDataSet::ReadRow(data::RecordBuffer& buffer) {
  Variant values, bookmark;
  dataSource_->CurrentRecord(values, bookmark);
  const auto& items = values.items();
  buffer.values.assign(size_t(FieldCount()), data::Value{});
  for (int i = 0; i < FieldCount(); ++i) {
    const data::Field& f = Fields(i);
    // Field numbers start at 1 and columns at 0. For a field without a column, number 0, the
    // subtraction wraps to a huge index, so the test below checks FieldNo too and the value stays
    // null.
    size_t column = size_t(f.FieldNo() - 1);
    if (f.FieldNo() > 0 && column < items.size())
      buffer.values[size_t(i)] = ZDFValue(items[column], f.DataType(), f.Size(), TrimRight);
  }
  // A row without a bookmark gets an empty one, which GetRecord takes as having no row under the
  // cursor.
  buffer.bookmark = bookmark.isEmptyOrNull() ? data::Bookmark() : data::IntBookmark(bookmark.asInteger());
  buffer.flag = data::BookmarkFlag::Current;
}

data::GetResult TzalZDFDataSet::GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) {
  using data::GetMode;
  using data::GetResult;
  GetResult result = GetResult::OK;
  // Covers both an empty result and the closed state, where empty_ is -1, without asking the
  // server.
  if (empty_ != 0) {
    result = mode == GetMode::Current ? GetResult::Error : mode == GetMode::Next ? GetResult::Eof : GetResult::Bof;
  } else {
    // Repeats until a row passes AcceptRecord or the rows run out in the direction of travel.
    for (;;) {
      result = GetResult::OK;
      int16_t end = 0;
      if (mode == GetMode::Next) {
        // After InternalFirst the cursor is already on row 1, so the first Next reads it without
        // moving and the second moves to row 2. Without the flag row 1 would be skipped.
        if (State() != data::DataSetState::Inactive && !justPositioned_) {
          dataSource_->Next(end);
          if (end) result = GetResult::Eof;
        }
      } else if (mode == GetMode::Prior) {
        if (!justPositioned_) {
          dataSource_->Prior(end);
          if (end) result = GetResult::Bof;
        }
      }
      // Cleared on each pass, so if the row just positioned on is rejected, the next pass really
      // moves.
      justPositioned_ = false;
      if (result != GetResult::OK) break;
      ReadRow(buffer);
      if (buffer.bookmark.empty()) {
        result = mode == GetMode::Next ? GetResult::Eof : mode == GetMode::Prior ? GetResult::Bof : GetResult::Error;
        break;
      }
      if (AcceptRecord(buffer)) break;
      // Current does not move the cursor, so trying again would read the same rejected row for
      // ever.
      if (mode == GetMode::Current) {
        result = GetResult::Eof;
        break;
      }
    }
  }
  return CheckedResult(result, doCheck);
}

void TzalZDFDataSet::InternalFirst() {
  dataSource_->First();
  justPositioned_ = true;
}

void TzalZDFDataSet::InternalLast() {
  dataSource_->Last();
  justPositioned_ = true;
}

void TzalZDFDataSet::InternalSetToRecord(data::RecordBuffer& buffer) { InternalGotoBookmark(buffer.bookmark); }

void TzalZDFDataSet::InternalGotoBookmark(const data::Bookmark& bookmark) {
  dataSource_->GotoBookmark(Variant(data::BookmarkInt(bookmark)));
  // The cursor is on a row that counts as read, so the following Next or Prior has to step away
  // from it.
  justPositioned_ = false;
}


void TzalZDFDataSet::InternalRefresh() {
  try {
    RunCursor(true);
  } catch (...) {
    // A failed requery leaves no cursor to rely on, so the data set is closed before the error
    // goes on.
    Close();
    throw;
  }
}

int TzalZDFDataSet::GetRecordCount() const {
  if (!cursorOpen_) return 0;
  // Counting costs a server call, so the result is kept until a run or a filter change clears
  // countValid_.
  if (!countValid_) {
    dataSource_->RecordCount(count_);
    countValid_ = true;
  }
  return count_;
}

int TzalZDFDataSet::GetRecNo() const {
  const data::RecordBuffer* active = ActiveBuffer();
  if (!active || BufferedRecordCount() == 0) return 0;
  // The bookmark is the row's ordinal and serves as the record number; InternalSetRecNo uses the
  // same identity the other way.
  return int(data::BookmarkInt(active->bookmark));
}

void TzalZDFDataSet::InternalSetRecNo(int value) {
  if (value == GetRecNo()) return;
  dataSource_->GotoBookmark(Variant(int64_t(value)));
  justPositioned_ = false;
}

void TzalZDFDataSet::SetFiltered(bool value) {
  if (value == Filtered()) return;
  countValid_ = false;
  // Without an open cursor only the property changes; RunCursor sends the filter at the next open.
  if (!Active() || !cursorOpen_) {
    TzalDataSet::SetFiltered(value);
    return;
  }
  int16_t empty = 0;
  if (value) {
    // The server must have the filter before the base class sets the property, because that step
    // already reads rows.
    dataSource_->SetFilter(Filter(), empty);
    empty_ = empty;
    CursorPosChanged();
    TzalDataSet::SetFiltered(true);  // reads from the first record
  } else {
    // Taken before the filter goes, so that the user's row can be found again among all the rows.
    // It is empty when there was no current row.
    data::Bookmark here = GetBookmark();
    dataSource_->SetFilter("", empty);
    empty_ = empty;
    CursorPosChanged();
    TzalDataSet::SetFiltered(false);
    if (!here.empty()) GotoBookmark(here);
  }
}

void TzalZDFDataSet::SetFilterText(std::string text) {
  if (text == Filter()) return;
  // When the filter is off or the set is closed, the text is only stored, and SetFiltered or
  // RunCursor sends it later.
  if (Active() && cursorOpen_ && Filtered()) {
    int16_t empty = 0;
    dataSource_->SetFilter(text, empty);
    empty_ = empty;
    countValid_ = false;
    CursorPosChanged();
  }
  TzalDataSet::SetFilterText(std::move(text));
}

bool TzalZDFDataSet::LocateRecord(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                                  data::LocateOptions options, data::Bookmark& bookmark) {
  // The bookmark stays empty on success too: the match is the row the server's cursor stands on.
  bookmark.clear();
  CheckBrowseMode();
  auto fields = GetFieldList(keyFields);
  std::string condition;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Key values missing at the end of the list count as null. Two fields give one condition of
    // the form "A = 1 .AND. B = 2".
    const data::Value key = i < keyValues.size() ? keyValues[i] : data::Value{};
    condition += (i ? " .AND. " : "") + BuildZDFFieldCondition(*fields[i], key, options);
  }
  if (IsEmpty()) return false;
  int16_t found = 0;
  dataSource_->FindFirst(condition, found);
  CursorPosChanged();  // the server's cursor moved
  if (found && Filtered() && OnFilterRecord) {
    // The server knows nothing of the filter event: skip the matches it rejects.
    auto scratch = AllocRecordBuffer();
    // Reads into a scratch buffer, so the data set's own buffers keep their rows. FindNext sets
    // found to 0 after the last match, and that becomes the result.
    for (;;) {
      ReadRow(*scratch);
      if (AcceptRecord(*scratch)) break;
      dataSource_->FindNext(found);
      if (!found) break;
    }
  }
  return found != 0;
}

std::unique_ptr<data::BlobStream> TzalZDFDataSet::CreateBlobStream(data::Field& field, data::BlobMode mode) {
  return ReadOnlyBlobStream(field, mode, empty_ == 0);
}

bool ZDFFindNext(TzalZDFDataSet& dataSet) {
  if (!dataSet.DataSourceObject() || !dataSet.cursorOpen_) return false;
  dataSet.CheckBrowseMode();
  int16_t found = 0;
  dataSet.dataSource_->FindNext(found);
  // Reported on a miss as well, since the search may have moved the cursor; the buffers are read
  // again only on a hit.
  dataSet.CursorPosChanged();
  if (found) dataSet.Resync({true, true});
  return found != 0;
}

// ---------------------------------------------------------------------------------------------
// TzalZDFQuery

void TzalZDFQuery::SetSQL(std::string text) {
  // During loading the text is only stored, with no check and no parameter scan.
  if (!Loading) CheckInactive();
  sql_ = std::move(text);
  if (Loading) return;
  // Without a server object the scan waits for CreateDSObject, which calls FetchParamDefs itself.
  if (DataSourceObject()) FetchParamDefs();
  GetFieldDefs().Clear();
  SendDataEvent(data::DataEvent::LayoutChange);
}

void TzalZDFQuery::FetchParamDefs() {
  std::string unused;
  BuildZDFProgram(sql_, params_, true, unused, false);
  // Values go into the program as literals and none come back. Were this true, RunCursor would
  // store the program text, element 0, in the first parameter.
  hasOutputParams_ = false;
}

void TzalZDFQuery::GetDSArguments(bool structureOnly, Variant& args) {
  std::string program;
  BuildZDFProgram(sql_, params_, false, program, structureOnly);
  args = Variant::array({Variant(program)});
}

// ---------------------------------------------------------------------------------------------
// Blob stream and short update

TzalZDFBlobStream::TzalZDFBlobStream(data::Field& field, data::BlobMode mode, std::string content)
    : data::BlobStream(field, mode, std::move(content)) {}

void TzalZDFShortUpdate::Prepare(const Variant& args) {
  update_ = std::make_unique<dataserver::Izdfoledataupdate>();
  update_->Bind(ZDFLibraryPart(ProcedureName), ZDFClassPart(ProcedureName));
  update_->Prepare(args);
}

int32_t TzalZDFShortUpdate::Execute(Variant& args) {
  // Raised before Prepare and also after Close, which empties update_.
  if (!update_) throw data::DataError(W("Процедура не подготовлена: ") + ProcedureName);
  int32_t result = 0;
  update_->Execute(args, result);
  return result;
}

void TzalZDFShortUpdate::Close() {
  // Ownership moves to a local first, so update_ is already null if the server's Close throws, and
  // a second Close does nothing.
  auto update = std::move(update_);
  if (update) update->Close();
}

// ---------------------------------------------------------------------------------------------
// Column definitions

int ZDFFindColumn(const Variant& defs, std::string_view name) {
  // Names are compared without case by the rules of code page 1251, so Cyrillic names match too.
  // The first match wins.
  for (size_t r = 0; r < defs.rows(); ++r)
    if (base::equalNoCase1251(defs.at(r, 0).asText(), name)) return int(r);
  return -1;
}

int ZDFColumnIndex(const Variant& defs, std::string_view name) {
  int i = ZDFFindColumn(defs, name);
  if (i < 0) throw data::DataError(ZalFormat("Поле '%s' не найдено", std::string(name)));
  return i;
}

}  // namespace zorv
