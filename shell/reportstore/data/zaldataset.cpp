/*
 * Gives read-only data sets their shared behaviour over a source object that a derived class
 * creates: parameters, the master link, searching and refusal of changes. The class name selects
 * the source object, so it has to be set before the parameters are asked for. When the master
 * moves, the link refreshes the detail, and master fields fill the parameters that were not bound
 * by hand. Searches move the real cursor and reuse the active record buffer, so each of them must
 * restore both when it fails. The free functions split class names and build messages.
 */
#include "shell/reportstore/data/zaldataset.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/report/text.h"
#include "platform/ui/numbers.h"

namespace zorv {

namespace {
using report::W;
// Master field lines may carry blanks around their names.
std::string TrimmedName(std::string_view s) { return std::string(ui::trimBlanks(s)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TzalDataLink

void TzalDataLink::ActiveChanged() {
  // Called when the master opens and also when it closes; RefreshFromMaster checks the master's
  // state itself and does nothing for a closed one.
  if (detail_->Active()) detail_->RefreshFromMaster();
}

void TzalDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TzalDataLink::RecordChanged(data::Field* field) {
  // A field given here means that one value changed within the same record, which needs no new
  // detail rows. Null means that the record as a whole changed, as on a scroll.
  if (field == nullptr && detail_->Active()) detail_->RefreshFromMaster();
}

// ---------------------------------------------------------------------------------------------
// TzalDataSet

TzalDataSet::TzalDataSet() : masterLink_(this) {}

// A derived data set frees its source object in its own destructor; nothing of it is left here.
TzalDataSet::~TzalDataSet() = default;

// One handler for the whole process, kept in a local static so that it exists whenever the first
// caller asks for it.
std::function<void(const std::exception&)>& TzalDataSet::ApplicationExceptionHandler() {
  static std::function<void(const std::exception&)> handler;
  return handler;
}

void TzalDataSet::SetDSClassName(const std::string& value) {
  // While properties are being loaded the name is only stored: no check, no freeing of a source
  // object and no notice to listeners.
  if (Loading) {
    dsClassName_ = value;
    return;
  }
  if (value == dsClassName_) return;
  // The order matters. An open data set throws here before anything has changed; the old source
  // object goes before the new name is set; and the field definitions, which describe the old
  // class, are cleared before listeners are told.
  CheckInactive();
  FreeDSObject();
  dsClassName_ = value;
  GetFieldDefs().Clear();
  SendDataEvent(data::DataEvent::LayoutChange);
}

// Asking for the parameters creates the source object, so this call can throw for an unknown or
// blank class name.
data::Params& TzalDataSet::GetParams() {
  CreateDSObject();
  return params_;
}

void TzalDataSet::SetParams(const data::Params& values) { GetParams().AssignValues(values); }

void TzalDataSet::SetDataSource(data::DataSource* source) {
  if (source && IsLinkedTo(source)) DatabaseError(W("Циклические связи данных не разрешены"));
  masterLink_.SetDataSource(source);
}

void TzalDataSet::CheckMasterFields() {
  if (masterFields_.empty()) return;
  data::DataSource* source = GetDataSource();
  data::DataSet* master = source ? source->GetDataSet() : nullptr;
  for (const std::string& line : masterFields_) {
    // For "KEYVALUE=ID" the parameter is KEYVALUE and the field is ID. Without an equals sign the
    // whole line is the parameter name and the field name stays empty.
    size_t eq = line.find('=');
    std::string param = TrimmedName(line.substr(0, eq));
    // The result is not used; the call is here because it throws when the parameter does not
    // exist.
    ZalParamByName(GetParams(), param);
    std::string fieldName = eq == std::string::npos ? std::string() : TrimmedName(line.substr(eq + 1));
    if (!master || !master->FindField(fieldName)) {
      // The master's fields, in the message's terms, are looked up by name only.
      DatabaseError(ZalFormat("Поле '%s' не найдено", fieldName));
    }
  }
}

void TzalDataSet::BuildFieldLists() {
  fieldNameList_.clear();
  dataFieldNameList_.clear();
  for (int i = 0; i < FieldCount(); ++i) {
    const data::Field& f = Fields(i);
    std::string item = " " + f.FieldName() + " ";
    fieldNameList_ += (fieldNameList_.empty() ? "" : ",") + item;
    // Lookup fields take their values from another data set, so they appear only in the full list.
    if (!f.IsLookup()) dataFieldNameList_ += (dataFieldNameList_.empty() ? "" : ",") + item;
  }
}

void TzalDataSet::PrepareParams() {
  // The source object comes first because it brings the parameters. The handler runs next, and a
  // value it binds is then left alone by the master assignment.
  CreateDSObject();
  DoRequireParams();
  if (GetDataSource()) AssignMasterParams();
}

void TzalDataSet::DoRequireParams() {
  if (RequireParams) RequireParams(*this);
}

void TzalDataSet::AssignMasterParams() {
  data::DataSource* source = GetDataSource();
  data::DataSet* master = source ? source->GetDataSet() : nullptr;
  // Without an open master the parameters keep their last values. In SetKey state the master's
  // buffer holds a search key, not a record, so its fields must not be copied.
  if (!master || !master->Active() || master->State() == data::DataSetState::SetKey) return;
  for (const std::string& line : masterFields_) {
    size_t eq = line.find('=');
    data::Param& p = ZalParamByName(params_, TrimmedName(line.substr(0, eq)));
    if (p.Bound) continue;  // bound by hand: the caller's value wins
    std::string fieldName = eq == std::string::npos ? std::string() : TrimmedName(line.substr(eq + 1));
    data::Field& f = master->FieldByName(fieldName);
    // The flag is cleared right after the assignment; if it stayed set, the check above would skip
    // this parameter from then on and the detail would keep the first master's rows.
    p.AssignFieldValue(f, f.AsVariant());
    p.Bound = false;  // the next refresh assigns it anew
  }
}

void TzalDataSet::RefreshFromMaster() {
  // The controls are enabled exactly once on either path, since a missing call would leave them
  // frozen after a failed refresh.
  DisableControls();
  try {
    data::DataSource* source = GetDataSource();
    data::DataSet* master = source ? source->GetDataSet() : nullptr;
    if (master && master->Active() && master->State() != data::DataSetState::SetKey) Refresh();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// To be called only from within a catch block: the bare throw needs a current exception and would
// end the program without one. It is thrown again to get hold of the object. Without a handler it
// goes on to the caller, as does anything not derived from std::exception.
void TzalDataSet::InternalHandleException() {
  auto& handler = ApplicationExceptionHandler();
  if (!handler) throw;
  try {
    throw;
  } catch (const std::exception& e) {
    handler(e);
  }
}

void TzalDataSet::Resync(data::ResyncMode mode) {
  // A closed data set has no records to line up with the cursor, so the request is dropped.
  if (!Active()) return;
  data::DataSet::Resync(mode);
}

bool TzalDataSet::GetFieldData(const data::Field& field, data::Value& out) const {
  return data::DataSet::GetFieldData(field, out);
}

bool TzalDataSet::MatchRecord(const std::vector<data::Field*>& fields, const std::vector<data::Value>& keyValues,
                              data::LocateOptions options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const data::Field& f = *fields[i];
    // A key list shorter than the field list is filled up with nulls, and a null key matches only
    // a null field.
    const data::Value key = i < keyValues.size() ? keyValues[i] : data::Value{};
    try {
      data::Value v = f.AsVariant();
      if (data::IsNull(key)) {
        if (!data::IsNull(v)) return false;
        continue;
      }
      if (data::IsNull(v)) return false;
      // Text fields compare as text, with the key turned into text if needed. Other fields convert
      // the key to their own type first.
      if (data::IsTextType(f.DataType())) {
        std::string keyText = std::holds_alternative<std::string>(key) ? std::get<std::string>(key) : data::ValueToText(key);
        std::string text = f.AsString();
        // A partial key matches at the start only: for the key Eps the text Epsilon is cut to Eps
        // before the comparison.
        if (options.partialKey && text.size() > keyText.size()) text.resize(keyText.size());
        if (!(options.caseInsensitive ? base::equalNoCase1251(text, keyText) : text == keyText)) return false;
      } else if (f.Convert(key) != v) {
        return false;
      }
    } catch (const std::exception&) {
      return false;  // a key that does not convert matches nothing
    }
  }
  return true;
}

// Tries the current record, then goes forward, then backward from the starting point. On success
// bookmark holds the starting record if the cursor had to move; it is empty when the current
// record matched and on a miss.
bool TzalDataSet::LocateRecord(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                               data::LocateOptions options, data::Bookmark& bookmark) {
  bookmark.clear();
  CheckBrowseMode();
  // The source's cursor may be away from the active record, and GetRecord steps from that cursor,
  // so the two are aligned first.
  UpdateCursorPos();
  auto fields = GetFieldList(keyFields);
  data::RecordBuffer* active = ActiveBuffer();
  if (!active || IsEmpty()) return false;
  // Rows are read into the active buffer because MatchRecord reads through the fields. The false
  // argument makes the end of the data or an error simply stop the loop.
  auto scan = [&](data::GetMode mode) {
    CursorPosChanged();
    while (GetRecord(*active, mode, false) == data::GetResult::OK)
      if (MatchRecord(fields, keyValues, options)) return true;
    return false;
  };
  // Restores both halves: the source's cursor by bookmark, and the active buffer by reading that
  // record again.
  auto goBack = [&] {
    InternalGotoBookmark(bookmark);
    GetRecord(*active, data::GetMode::Current, false);
    CursorPosChanged();
  };
  bool found = false;
  if (!Eof()) {
    found = MatchRecord(fields, keyValues, options);
    if (!found) {
      // Has to be taken before the scan, which overwrites the active buffer.
      bookmark = GetBookmarkData(*active);
      found = scan(data::GetMode::Next);
      if (!found && !bookmark.empty()) goBack();
    }
  }
  if (!found && !Bof()) {
    // A bookmark kept from the forward scan still names the starting record, so it is not taken
    // again.
    if (bookmark.empty()) bookmark = GetBookmarkData(*active);
    found = scan(data::GetMode::Prior);
    if (!found && !bookmark.empty()) {
      goBack();
      bookmark.clear();
    }
  }
  if (!found) bookmark.clear();
  return found;
}

bool TzalDataSet::Locate(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                         data::LocateOptions options) {
  CheckBrowseMode();
  // Fires before the search and so also when nothing is found; DoAfterScroll comes only after a
  // hit.
  DoBeforeScroll();
  data::Bookmark start;
  bool found = LocateRecord(keyFields, keyValues, options, start);
  if (found) {
    // The search moved only the source's cursor and one buffer; this rebuilds the other records
    // around the found one. After a miss LocateRecord has already gone back.
    Resync({true, true});
    DoAfterScroll();
  }
  return found;
}

std::vector<data::Value> TzalDataSet::Lookup(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                                             std::string_view resultFields, data::LocateOptions options) {
  CheckBrowseMode();
  // Resolved before the cursor moves, so a wrong result field does not disturb the position.
  auto results = GetFieldList(resultFields);
  std::vector<data::Value> out;
  data::Bookmark start = GetBookmark();
  auto goBack = [&] {
    // An empty bookmark means there was no record to return to.
    if (start.empty()) return;
    InternalGotoBookmark(start);
    if (data::RecordBuffer* active = ActiveBuffer()) GetRecord(*active, data::GetMode::Current, false);
    CursorPosChanged();
  };
  bool found;
  try {
    data::Bookmark ignored;
    found = LocateRecord(keyFields, keyValues, options, ignored);
    if (found) {
      // The source's cursor stands on the found record (a server search reads none): read it into
      // the active buffer and the results from there.
      GetRecord(*ActiveBuffer(), data::GetMode::Current, false);
      // The values are copied out here because goBack reads the starting record into the same
      // buffer. When nothing is found the list stays empty.
      for (data::Field* f : results) out.push_back(f->AsVariant());
    }
  } catch (...) {
    goBack();
    throw;
  }
  goBack();
  return out;
}

void TzalDataSet::RaiseSourceInitError() const {
  // True for an empty name and for one of blanks only; either gets the message that asks for a
  // name, any other the one about an unknown source.
  bool blank = GetDSClassName().find_first_not_of(' ') == std::string::npos;
  throw data::DataError(ZalFormat(blank ? "Невозможно инициализировать источник данных '%s'. \r\nВведите имя "
                                          "источника в свойстве DSNname."
                                        : "Невозможно инициализировать источник данных '%s'. \r\nУказано не "
                                          "существующее имя источника.",
                                  Name));
}

std::unique_ptr<data::BlobStream> TzalDataSet::ReadOnlyBlobStream(data::Field& field, data::BlobMode mode,
                                                                   bool hasRecord) {
  if (mode != data::BlobMode::Read) throw data::DataError(ZalFormat("Поле '%s' не может быть изменено", field.DisplayName()));
  std::string content;
  data::Value v;
  // The content stays empty without a record, outside browse state, for a null and for a value
  // that is not text; the caller still gets a stream.
  if (State() == data::DataSetState::Browse && hasRecord && GetFieldData(field, v))
    if (auto s = std::get_if<std::string>(&v)) content = *s;
  return std::make_unique<data::BlobStream>(field, mode, std::move(content));
}

void TzalDataSet::DoBeforeOpen() {
  data::DataSet::DoBeforeOpen();
  // A filled list means that BuildFieldLists recorded fields made beforehand. They are dropped so
  // that the open can make them from the source's definitions.
  if (!FieldNameList().empty()) ClearFields();
}

void TzalDataSet::CreateFields() {
  data::DataSet::CreateFields();
  // Set after the base class has made the fields, as there is nothing to mark before.
  for (int i = 0; i < FieldCount(); ++i) Fields(i).ReadOnly = true;
}

void TzalDataSet::InternalPost() { DatabaseError(W("Набор данных только для чтения")); }
void TzalDataSet::InternalDelete() { DatabaseError(W("Набор данных только для чтения")); }

data::GetResult TzalDataSet::CheckedResult(data::GetResult result, bool doCheck) const {
  // Searches pass false for doCheck and receive the error as a result; other callers get the
  // message.
  if (result == data::GetResult::Error && doCheck)
    DatabaseError(W("Не могу выполнить эту операцию для пустого набора данных (dataset)"));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Class names

std::string ZalFormat(const char* utf8, const std::string& arg) {
  // Only the template is converted by W. The argument goes in as it is, so it must already be in
  // that code page, and only the first %s is replaced.
  std::string f = W(utf8);
  size_t at = f.find("%s");
  return at == std::string::npos ? f : f.substr(0, at) + arg + f.substr(at + 2);
}

// Never returns without a parameter: an unknown name throws. The returned parameter can be changed
// although the list is passed as const.
data::Param& ZalParamByName(const data::Params& params, std::string_view name) {
  if (data::Param* p = params.FindParam(name)) return *p;
  throw data::DataError(ZalFormat("Параметр '%s' не найден", std::string(name)));
}

std::string ZDFClassPart(std::string_view name) {
  // The split is at the first dot: lib_t1.rows gives rows, a name without a dot is returned whole,
  // and a.b.c gives b.c.
  size_t dot = name.find('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::string ZDFLibraryPart(std::string_view name) {
  // The part before the first dot, so pro.counted gives pro; a name without a dot has no library
  // and gives an empty text.
  size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string ExtractDSClassName(std::string_view name) { return ZDFClassPart(name); }

std::function<bool(std::string&)>& DataSourceCatalog() {
  // Empty until someone sets it, so a caller has to test it first: calling an empty std::function
  // throws.
  static std::function<bool(std::string&)> catalog;
  return catalog;
}

}  // namespace zorv
