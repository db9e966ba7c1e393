/*
 * Wraps the system's data sets as report objects that can be placed on a dialog page, saved in a
 * template, edited in the inspector and used by scripts. The common base owns one data set and one
 * data source; derived classes choose the data set in RecreateDataSet and hand it to TakeDataSet,
 * which wires it up. Before every open the data set calls back into EvaluateParams, which fills
 * the parameters from ParamExpressions. Loading runs in two steps: ReadFields restores the record,
 * and AfterLoad links the master and opens the set once the page is complete. WriteFields must
 * mirror ReadFields value by value.
 */
#include "shell/reports/zalFRZDADataSet.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPushButton>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/data/params.h"
#include "platform/report/engine.h"
#include "platform/report/fieldseditor.h"
#include "platform/report/hooks.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/ReportNeighbours.h"
#include "shell/reports/frDataControls.h"
#include "shell/reports/zalFRZDAEditors.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdadataset.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {

using data::FieldType;
using report::MakeProp;
using report::PropType;
using report::Value;
using report::W;

namespace {

// The record's type table. BCD is read as currency and Word as integer: the nearest types here.
struct ParamTypeEntry {
  // The name shown for a type; rows may share a type but not a name.
  const char* name;
  FieldType type;
};
// A row's position is the number stored in templates, so rows must keep their order, and a new one
// would also move kOutsideTable.
constexpr ParamTypeEntry kParamTypes[] = {
    {"BCD", FieldType::Currency},   {"Boolean", FieldType::Boolean}, {"Currency", FieldType::Currency},
    {"Date", FieldType::Date},      {"DateTime", FieldType::DateTime}, {"Integer", FieldType::Integer},
    {"Float", FieldType::Float},    {"Smallint", FieldType::SmallInt}, {"String", FieldType::String},
    {"Time", FieldType::Time},      {"Word", FieldType::Integer},    {"Macro", FieldType::Unknown},
};
// The number of rows, used as the index for a type the table lacks. On reading, an index this high
// leaves the parameter the type its source gave.
constexpr int kOutsideTable = 12;

}  // namespace

// Built on the first call and kept for the life of the process, so the reference stays valid and
// the names stay in step with the table.
const std::vector<std::string>& ZDAParamTypeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& e : kParamTypes) out.emplace_back(e.name);
    return out;
  }();
  return names;
}

// An index outside the table gives Unknown, the same type as the Macro row.
FieldType ZDAParamTypeOf(int index) {
  return index >= 0 && index < int(std::size(kParamTypes)) ? kParamTypes[index].type : FieldType::Unknown;
}

int ZDAParamTypeIndex(FieldType type) {
  // Currency and Integer have two entries each: the first that is their own.
  if (type == FieldType::Currency) return 2;
  // Integer stands in rows 5 and 10, so a parameter read as Word (10) is written back as Integer
  // (5); in the same way BCD (0) comes back as Currency (2).
  if (type == FieldType::Integer) return 5;
  // The other types have one row each: Unknown gives 11, the Macro row, and a type with no row,
  // such as Blob, gives 12.
  for (int i = 0; i < int(std::size(kParamTypes)); ++i)
    if (kParamTypes[i].type == type) return i;
  return kOutsideTable;
}

namespace {

// Value markers of the binary property record.
constexpr char kListEnd = 0x00, kListBegin = 0x01, kString = 0x06, kIdent = 0x07, kLongString = 0x0C,
               kCollection = 0x0E;

// One length byte, then the text, cut at 255 bytes: a text of 300 bytes is written as the byte 255
// and its first 255 bytes.
void PutShort(std::string& out, std::string_view text) {
  out += char(uint8_t(std::min<size_t>(text.size(), 255)));
  out += text.substr(0, 255);
}

// Up to 255 bytes go as a short string. Longer text gets another marker and a four-byte length,
// lowest byte first: 300 is written as 2C 01 00 00.
void PutString(std::string& out, std::string_view text) {
  if (text.size() <= 255) {
    out += kString;
    PutShort(out, text);
    return;
  }
  out += kLongString;
  const auto n = uint32_t(text.size());
  for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
  out += text;
}

// Two types have their spelling fixed here; the others depend on FieldTypeName giving the rest of
// the identifier after ft.
std::string FieldTypeIdent(FieldType type) {
  switch (type) {
    case FieldType::SmallInt: return "ftSmallint";
    case FieldType::LargeInt: return "ftLargeint";
    default: return std::string("ft") + data::FieldTypeName(type);
  }
}

}  // namespace

// Writes the parameters as one collection: each item is opened by kListBegin and closed by
// kListEnd, and a last kListEnd closes the collection. The two lists are matched by position, not
// by name, so the caller must bring them into the same order; a missing expression is written as
// an empty string.
std::string ZDAParamsPropData(const std::vector<std::pair<std::string, FieldType>>& params,
                              const std::vector<std::pair<std::string, std::string>>& expressions) {
  std::string out;
  PutShort(out, "Params");
  out += kCollection;
  for (size_t i = 0; i < params.size(); ++i) {
    out += kListBegin;
    PutShort(out, "Name");
    PutString(out, params[i].first);
    PutShort(out, "DataType");
    out += kIdent;
    PutShort(out, FieldTypeIdent(params[i].second));
    PutShort(out, "Expression");
    PutString(out, i < expressions.size() ? expressions[i].second : std::string());
    out += kListEnd;
  }
  out += kListEnd;
  return out;
}

std::string ZDAParamsPropDataHex(const std::vector<std::pair<std::string, FieldType>>& params,
                                 const std::vector<std::pair<std::string, std::string>>& expressions) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string record = ZDAParamsPropData(params, expressions);
  std::string hex;
  hex.reserve(record.size() * 2);
  // The unsigned type matters: a byte above 7F, as in Cyrillic text, would otherwise give a
  // negative index into kDigits. The byte 0E becomes the two digits 0E.
  for (unsigned char c : record) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// A line matches as a prefix and regardless of case: the line ZDF.Card covers both ZDF.Card and
// zdf.CardList. The file is read at each call, so an edit counts from the next data set made.
// Without the folder or the file nothing is listed.
bool ListedForScripts(const std::string& dsName) {
  const std::string& folder = ZDAEnvironment().ProPath;
  if (folder.empty()) return false;
  const auto path = base::findExisting(base::joinPath(folder, "CallFromXHarbour.txt"));
  const auto text = path ? base::readFile(*path) : std::nullopt;
  if (!text) return false;
  for (const std::string& line : report::SplitLines(*text)) {
    // An empty line is a prefix of everything and would list every data set; a line longer than
    // the name cannot match.
    if (line.empty() || line.size() > dsName.size()) continue;
    if (base::equalNoCase1251(std::string_view(dsName).substr(0, line.size()), line)) return true;
  }
  return false;
}

// ---- TzalCustomFRZDADataSet --------------------------------------------------------------------

TzalCustomFRZDADataSet::TzalCustomFRZDADataSet() { SetDataSource(&source_); }

// A copy points the base at its own source_ and takes over the Active flag, but no data set: the
// derived copy constructors make one, and nothing is opened here.
TzalCustomFRZDADataSet::TzalCustomFRZDADataSet(const TzalCustomFRZDADataSet& other)
    : TfrDataSetControl(other), TfrParamsObject(other), Active(other.Active) {
  SetDataSource(&source_);
}

// The base lets go of source_, and source_ of the data set, before either member is destroyed.
TzalCustomFRZDADataSet::~TzalCustomFRZDADataSet() {
  SetDataSource(nullptr);
  source_.SetDataSet(nullptr);
}

TzalDataSet* TzalCustomFRZDADataSet::DataSet() const {
  // A page names a new object after it is made: the data set takes the name when it is asked for.
  if (dataSet_ && dataSet_->Name.empty()) dataSet_->Name = Name;
  return dataSet_.get();
}

// Takes ownership of a data set that must not be null and replaces the current one.
// RecreateDataSet of the derived classes ends here, so the wiring that each new set needs stands
// in one place.
void TzalCustomFRZDADataSet::TakeDataSet(std::unique_ptr<TzalDataSet> dataSet) {
  // Named like the object: the data set's boxes name it.
  dataSet->Name = dataSet_ && !dataSet_->Name.empty() ? dataSet_->Name : Name;
  // source_ must leave the old data set first, since the assignment below destroys it.
  if (dataSet_) source_.SetDataSet(nullptr);
  dataSet_ = std::move(dataSet);
  // Every open prepares the parameters first: an object named since then names its data set too.
  dataSet_->RequireParams = [this](TzalDataSet&) {
    DataSet();
    EvaluateParams();
  };
  // A new data set knows nothing of the script session, so the stored handle is applied to it
  // again.
  SetVMHandle(VMHandle);
  source_.SetDataSet(dataSet_.get());
  SetDataSource(&source_);
}

data::Params* TzalCustomFRZDADataSet::EditedParams() { return dataSet_ ? &dataSet_->GetParams() : nullptr; }

// Fills the parameters from their expressions in one of two ways. A parameter with a known type
// gets the evaluated value; one of type Unknown, the Macro row, gets text that becomes part of the
// SQL itself.
void TzalCustomFRZDADataSet::EvaluateParams() {
  if (!dataSet_) return;
  EvaluateParamExpressions(*this, dataSet_->GetParams(),
                           [this](report::TfrEngine& engine, data::Param& param, const std::string& expression) {
                             if (param.DataType != FieldType::Unknown) {
                               param.SetValue(engine.EvaluateText(expression));
                               return;
                             }
                             std::string text = expression;
                             // Only text with a bracket is expanded, and a temporary memo does it,
                             // given this object's page as its parent but never placed on it. Text
                             // without one, such as Acc_2024, is used as it stands.
                             if (text.find('[') != std::string::npos) {
                               report::TfrMemoView expander;
                               expander.Memo = {text};
                               expander.Parent = Parent;
                               text = report::JoinLines(engine.ExpandMemo(expander));
                             }
                             // The query puts it into SQL only as names and numbers (its own check).
                             param.NativeText = text;
                             // SetValue is not called on this path, so the mark is set by hand;
                             // WriteFields stores an expression only for a bound parameter.
                             param.Bound = true;
                           });
}

// Called after Name has changed, with the name from before. Bands refer to the object by text, so
// renaming Q1 to Q2 must turn DialogForm._Q1 into DialogForm._Q2 or the band would lose its data.
void TzalCustomFRZDADataSet::Rename(const std::string& oldName) {
  if (oldName == Name) return;
  if (dataSet_) dataSet_->Name = Name;
  if (report::TfrReport* owner = Report())
    for (std::string& entry : owner->Dictionary.BandDataSources)
      if (base::equalNoCase1251(entry, "DialogForm._" + oldName)) entry = "DialogForm._" + Name;
}

// Reads the values in exactly the order WriteFields puts them. Even a value that is not wanted has
// to be read, or the ones after it would be taken from the wrong place.
void TzalCustomFRZDADataSet::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrDataSetControl::ReadFields(s, version, mode);
  Memo.clear();
  ReadSourceData(s);
  // The source data comes first because it decides which data set is made. From here on dataSet_
  // is used without a check, so RecreateDataSet must leave one.
  RecreateDataSet();
  // The master may stand later on the page and not exist yet. The name is kept and the link is
  // tried again in AfterLoad.
  fixupMaster_ = s.String();
  SetPropValue("MASTERSOURCE", fixupMaster_);
  dataSet_->SetMasterFields(s.StringList());
  // Only remembered: opening now would run before the fields, the parameters and perhaps the
  // master are there.
  fixupActive_ = s.Bool();
  // Persistent fields: their definitions; the data set makes the fields when it opens.
  const uint16_t fieldCount = s.Word();
  for (uint16_t i = 0; i < fieldCount; ++i) {
    const uint8_t type = s.Byte();
    std::string name = s.String();
    const bool lookup = s.Bool();
    const uint16_t size = s.Word();
    if (lookup)
      for (int k = 0; k < 4; ++k) s.String();  // lookup fields are rebuilt by their editor
    // The byte is checked before it is cast to FieldType; an unknown one stops the load, since the
    // rest of the record cannot be relied on.
    if (type > uint8_t(FieldType::Blob)) throw report::ReportLoadError(report::UnreadableTemplate("поле ") + name + report::W(" неизвестного типа"));
    // The first definition of a name stays; a repeated one is skipped.
    if (!lookup && !dataSet_->GetFieldDefs().Find(name)) dataSet_->GetFieldDefs().Add(name, FieldType(type), size);
  }
  if (fieldCount) dataSet_->BuildFieldLists();
  ParamExpressions.clear();
  const uint16_t paramCount = s.Word();
  data::Params* params = nullptr;
  try {
    params = &dataSet_->GetParams();
  } catch (const std::exception&) {
    params = nullptr;  // the source is not reachable now: the stored parameters are read and dropped
  }
  for (uint16_t i = 0; i < paramCount; ++i) {
    const std::string name = s.String();
    const uint16_t typeIndex = s.Word();
    const bool hasExpression = s.Word() != 0;
    const std::string expression = s.String();
    // Stored parameters are matched by name, so one the source no longer has is dropped after its
    // values were read.
    data::Param* param = params ? params->FindParam(name) : nullptr;
    if (!param) continue;
    // Index 5 sets Integer, for example, while kOutsideTable keeps the type known to the source.
    if (typeIndex < kOutsideTable) param->DataType = kParamTypes[typeIndex].type;
    SetTakesExpression(*param, hasExpression);
    SetParamExpression(*param, expression);
  }
  // Records of version 1 end before this value, so it may be read only from later ones.
  if (version > 1) dataSet_->TrimRight = s.Bool();
}

void TzalCustomFRZDADataSet::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrDataSetControl::WriteFields(s, mode);
  WriteSourceData(s);
  // The link is held as a pointer and saved as a name: the page is searched for the object that
  // owns this source. If none is found, the name read from the template is written again.
  data::DataSource* master = dataSet_ ? dataSet_->GetDataSource() : nullptr;
  std::string masterName;
  if (master && Parent)
    for (const auto& o : Parent->Objects)
      if (auto* other = dynamic_cast<TzalCustomFRZDADataSet*>(o.get()); other && &other->Source() == master)
        masterName = other->Name;
  s.String(masterName.empty() ? fixupMaster_ : masterName);
  s.StringList(dataSet_ ? dataSet_->MasterFields() : std::vector<std::string>{});
  // The object's own flag, not the state of the data set: AfterLoad leaves it true when the source
  // could not be opened, so that saving keeps the wish.
  s.Bool(Active);
  // Fields are stored only when they were laid down in the object; default fields come from the
  // source at each open, and the count is then 0.
  const bool persistent = dataSet_ && !dataSet_->DefaultFields() && dataSet_->FieldCount() > 0;
  s.Word(uint16_t(persistent ? dataSet_->FieldCount() : 0));
  if (persistent)
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
      const data::Field& f = dataSet_->Fields(i);
      s.Byte(uint8_t(f.DataType()));
      s.String(f.FieldName());
      // Never marked as look-up, so the four extra strings that ReadFields expects after such a
      // mark are not written.
      s.Bool(false);
      s.Word(uint16_t(f.Size()));
    }
  struct Stored {
    std::string name;
    int typeIndex;
    bool bound;
  };
  // Gathered before anything is written, because the count comes first and an exception halfway
  // through the source's list must not leave half of it in the stream.
  std::vector<Stored> params;
  try {
    if (dataSet_)
      for (const auto& p : dataSet_->PSGetParams()) params.push_back({p->Name(), ZDAParamTypeIndex(p->DataType), p->Bound});
  } catch (const std::exception&) {
    // The source is not reachable now: the expressions are kept, their types left to the source.
    params.clear();
    // kOutsideTable makes the reader leave the type alone, and the bound mark is needed for the
    // expression to be written below.
    for (const auto& [name, expression] : ParamExpressions) params.push_back({name, kOutsideTable, true});
  }
  s.Word(uint16_t(params.size()));
  for (const Stored& p : params) {
    s.String(p.name);
    s.Word(uint16_t(p.typeIndex));
    s.Word(p.bound ? 1 : 0);
    std::string expression;
    // An unbound parameter gets an empty expression, but the string is written all the same to
    // keep the layout fixed.
    if (p.bound)
      for (const auto& [name, text] : ParamExpressions)
        if (base::equalNoCase1251(name, p.name)) expression = text;
    s.String(expression);
  }
  s.Bool(dataSet_ && dataSet_->TrimRight);
}

// Handle 0, or an environment without a resolver, leaves the data set without a session.
void TzalCustomFRZDADataSet::SetVMHandle(int32_t handle) {
  TfrDataSetControl::SetVMHandle(handle);
  if (!dataSet_) return;
  const VMSessionResolver& resolve = GetReportNeighbours().vmSession;
  dataSet_->VMHandle = handle && resolve ? resolve(handle) : nullptr;
}

void TzalCustomFRZDADataSet::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrDataSetControl::XmlAttributes(attributes);
  if (!dataSet_) return;
  std::vector<std::pair<std::string, FieldType>> params;
  try {
    for (const auto& p : dataSet_->PSGetParams()) params.emplace_back(p->Name(), p->DataType);
  } catch (const std::exception&) {
    // The source is not reachable now: the parameters with expressions, their types unknown.
    params.clear();
    for (const auto& [name, expression] : ParamExpressions) params.emplace_back(name, FieldType::Unknown);
  }
  // Without parameters the attribute is left out altogether.
  if (params.empty()) return;
  // ZDAParamsPropData matches by position, so the expressions are put into the order of params,
  // with an empty string where a parameter has none.
  std::vector<std::pair<std::string, std::string>> expressions;
  for (const auto& [name, type] : params) {
    std::string expression;
    for (const auto& [n, text] : ParamExpressions)
      if (base::equalNoCase1251(n, name)) expression = text;
    expressions.emplace_back(name, expression);
  }
  attributes.emplace_back("Propdata", ZDAParamsPropDataHex(params, expressions));
}

// By now the whole page is loaded, so a master placed after this object can be found. Session and
// master are set before opening, because the open evaluates the parameters and may depend on both.
void TzalCustomFRZDADataSet::AfterLoad() {
  SetVMHandle(VMHandle);
  SetPropValue("MASTERSOURCE", fixupMaster_);
  if (!fixupActive_) return;
  // The template keeps its Active even while its source is away: saved again, it opens once the
  // source is back.
  Active = true;
  try {
    // SetPropValue assigns Active only after the data set has opened, so an exception leaves the
    // true set above in place.
    SetPropValue("ACTIVE", true);
  } catch (const data::AbortError&) {
    // The server's refusal was shown where it happened.
  } catch (const std::exception& e) {
    // The load goes on: the error is reported with the object named.
    if (auto& handler = TzalDataSet::ApplicationExceptionHandler()) handler(std::runtime_error(Name + ": " + e.what()));
  }
}

void TzalCustomFRZDADataSet::DefineProperties(report::PropList& list) const {
  TfrDataSetControl::DefineProperties(list);
  list.push_back(MakeProp("Fields", PropType::String, report::pfEditor));
  list.push_back(MakeProp("BOF", PropType::Boolean, report::pfReadOnly));
  list.push_back(MakeProp("IsEmpty", PropType::Boolean, report::pfReadOnly));
  list.push_back(MakeProp("MasterFields", PropType::String, report::pfEditor));
  report::PropInfo master = MakeProp("MasterSource", PropType::String, report::pfChoices);
  // The names are collected when the list is asked for, so data sets added to the page later are
  // offered too.
  master.choices = [this] { return DialogDataSetNames(*this); };
  list.push_back(std::move(master));
  list.push_back(MakeProp("Params", PropType::String, report::pfEditor));
  list.push_back(MakeProp("TrimRight", PropType::Boolean));
}

// Names arrive in upper case. ACTIVE is answered before the base class, a null answer from the
// base counts as none, and the remaining properties need a data set.
std::optional<Value> TzalCustomFRZDADataSet::GetPropValue(std::string_view n) {
  if (n == "ACTIVE") return Active;
  if (auto v = TfrDataSetControl::GetPropValue(n); v && !data::IsNull(*v)) return v;
  if (!dataSet_) return std::nullopt;
  if (n == "BOF") return dataSet_->Bof();
  if (n == "ISEMPTY") return dataSet_->IsEmpty();
  if (n == "TRIMRIGHT") return dataSet_->TrimRight;
  if (n == "MASTERFIELDS") return report::JoinLines(dataSet_->MasterFields());
  if (n == "MASTERSOURCE") {
    data::DataSource* master = dataSet_->GetDataSource();
    if (master && Parent)
      for (const auto& o : Parent->Objects)
        if (auto* set = dynamic_cast<report::TfrDataSetControl*>(o.get()); set && set->GetDataSource() == master)
          return set->Name;
    return std::string();
  }
  return std::nullopt;
}

bool TzalCustomFRZDADataSet::SetPropValue(std::string_view n, const Value& v) {
  if (n == "NAME") {
    // The old name must be taken before the base class overwrites it, since Rename looks for the
    // references by it.
    const std::string old = Name;
    if (!TfrDataSetControl::SetPropValue(n, v)) return false;
    Rename(old);
    return true;
  }
  if (n == "ACTIVE") {
    // A data set that does not open leaves the flag as it was: the inspector and the saved
    // template show what the object is, not what was asked.
    const bool active = report::ToBool(v);
    // This may throw, and then the assignment of Active below is not reached.
    if (dataSet_) dataSet_->SetActive(active);
    Active = active;
    return true;
  }
  if (!dataSet_) return TfrDataSetControl::SetPropValue(n, v);
  if (n == "TRIMRIGHT") dataSet_->TrimRight = report::ToBool(v);
  else if (n == "MASTERFIELDS") dataSet_->SetMasterFields(report::SplitLines(report::ToText(v)));
  else if (n == "MASTERSOURCE") {
    const std::string name = report::ToText(v);
    auto* master = Parent ? dynamic_cast<report::TfrDataSetControl*>(Parent->FindObject(name)) : nullptr;
    // An empty or unknown name removes the link, and so does the object's own name, which would
    // make the set its own master.
    dataSet_->SetDataSource(master && master != this ? master->GetDataSource() : nullptr);
  } else {
    return TfrDataSetControl::SetPropValue(n, v);
  }
  return true;
}

// Gives scripts the Params property by name: the first argument is the property, the second the
// parameter and, when setting, the third the value. Other calls go to the base class.
std::optional<Value> TzalCustomFRZDADataSet::DoMethod(std::string_view n, const report::MethodArgs& args) {
  if (dataSet_ && (n == "SETINDEXPROPERTY" || n == "GETINDEXPROPERTY") &&
      base::asciiUpper(report::ToText(args.Eval(0))) == "PARAMS") {
    data::Param& param = ZalParamByName(dataSet_->GetParams(), report::ToText(args.Eval(1)));
    if (n == "GETINDEXPROPERTY") return param.GetValue();
    // The script's value is used from now on: the expression goes.
    auto it = std::find_if(ParamExpressions.begin(), ParamExpressions.end(),
                           [&](const auto& e) { return base::equalNoCase1251(e.first, param.Name()); });
    // If the expression stayed, EvaluateParams would overwrite the script's value at the next
    // open.
    if (it != ParamExpressions.end()) ParamExpressions.erase(it);
    param.SetValue(args.Eval(2));
    return Value{};
  }
  return TfrDataSetControl::DoMethod(n, args);
}

bool TzalCustomFRZDADataSet::EditProperty(std::string_view n) {
  // An empty property name opens the fields editor too, as the default editor of the object.
  if (dataSet_ && (n.empty() || n == "FIELDS")) return EditFields();
  if (!dataSet_ || (n != "PARAMS" && n != "MASTERFIELDS")) return TfrDataSetControl::EditProperty(n);
  QWidget* parent = QApplication::activeWindow();
  if (n == "MASTERFIELDS") {
    data::DataSource* master = dataSet_->GetDataSource();
    // Fields can be linked only to a master that has a data set of its own; otherwise there is
    // nothing to edit.
    if (!master || !master->GetDataSet()) return false;
    TzalFRZDAFieldsLinkForm form(*master->GetDataSet(), *dataSet_, parent);
    return ui::runModal(form) == QDialog::Accepted;
  }
  if (dataSet_->GetParams().Empty()) return false;
  // The form works on this object directly, so copies of the parameters and the expressions are
  // taken first and put back when it is cancelled.
  const data::Params params = dataSet_->GetParams();
  const auto expressions = ParamExpressions;
  TzalFRZDAParamsForm form(*this, parent);
  form.setWindowTitle(base::toQString(Name + W(" параметры")));
  if (ui::runModal(form) != QDialog::Accepted) {
    dataSet_->GetParams().Assign(params);
    ParamExpressions = expressions;
    return false;
  }
  // An expression that fails is shown to the user, but the edit stands and the method still
  // returns true.
  try {
    EvaluateParams();
  } catch (const std::exception& e) {
    report::ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
  }
  return true;
}

// Needs a data set, which EditProperty has checked. The set is opened to learn its fields, closed
// while the form runs and opened again only if it was open before.
bool TzalCustomFRZDADataSet::EditFields() {
  const bool wasOpen = dataSet_->Active();
  // The editor offers the fields the source gives: open it for a moment to learn them.
  if (!wasOpen) try {
      dataSet_->Open();
    } catch (const std::exception&) {
      // Nothing to offer but the fields the template keeps.
    }
  // The data set makes its fields anew at every open: look-up fields would not last, so the
  // editor offers the data fields only.
  report::TfrDBFieldsEditorForm form(*dataSet_, {}, QApplication::activeWindow());
  form.Fields = report::FieldSpecsOf(*dataSet_, {});
  // FieldNameList is searched for the name with a blank on each side, so ID is not found inside
  // ID_DOC.
  if (!dataSet_->FieldNameList().empty() && form.Fields.empty())
    for (const report::FieldSpec& f : form.Available)
      if (dataSet_->FieldNameList().find(" " + f.name + " ") != std::string::npos) form.Fields.push_back(f);
  form.Refresh();
  form.NewB->setEnabled(false);
  dataSet_->Close();
  const bool accepted = ui::runModal(form) == QDialog::Accepted;
  // The lists are rebuilt while the set is closed, so the open that follows already uses the new
  // choice.
  if (accepted) dataSet_->BuildFieldLists();
  if (wasOpen) dataSet_->Open();
  return accepted;
}

// ---- TzalFRZDADataSet --------------------------------------------------------------------------

TzalFRZDADataSet::TzalFRZDADataSet() { RecreateDataSet(); }

// The base copy brings no data set, so one is made here, after DSName has been copied, since the
// name decides its kind.
TzalFRZDADataSet::TzalFRZDADataSet(const TzalFRZDADataSet& other) : TzalCustomFRZDADataSet(other), DSName(other.DSName) {
  RecreateDataSet();
}

// Splits the name at the first dot and picks the kind by the prefix. ZDF.Card makes a
// TzalZDFDataSet of class Card, unless the name is listed for scripts, which gives a
// TzalZDADataSet of class Card; Card alone gives a TzalZDADataSet too. An empty name also makes a
// set, so the object has one from its construction on.
void TzalFRZDADataSet::RecreateDataSet() {
  const size_t dot = DSName.find('.');
  const std::string prefix = dot == std::string::npos ? std::string() : DSName.substr(0, dot);
  std::unique_ptr<TzalDataSet> fresh;
  if (base::equalNoCaseAscii(prefix, "ZDF") && !ListedForScripts(DSName)) {
    CheckZDAInitialized();
    fresh = std::make_unique<TzalZDFDataSet>();
  } else {
    fresh = std::make_unique<TzalZDADataSet>();
  }
  fresh->SetDSClassName(dot == std::string::npos ? DSName : DSName.substr(dot + 1));
  TakeDataSet(std::move(fresh));
}

void TzalFRZDADataSet::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TzalCustomFRZDADataSet::XmlAttributes(attributes);  // Propdata first
  attributes.emplace_back("DSName", DSName);
}

void TzalFRZDADataSet::DefineProperties(report::PropList& list) const {
  TzalCustomFRZDADataSet::DefineProperties(list);
  list.push_back(MakeProp("DSName", PropType::String, report::pfEditor));
}

std::optional<Value> TzalFRZDADataSet::GetPropValue(std::string_view n) {
  if (n == "DSNAME") return DSName;
  return TzalCustomFRZDADataSet::GetPropValue(n);
}

// Assigning the name replaces the data set even if the text is the same. Field definitions and the
// master link go with the old set, while ParamExpressions stays with the object.
bool TzalFRZDADataSet::SetPropValue(std::string_view n, const Value& v) {
  if (n != "DSNAME") return TzalCustomFRZDADataSet::SetPropValue(n, v);
  DSName = report::ToText(v);
  RecreateDataSet();
  return true;
}

bool TzalFRZDADataSet::EditProperty(std::string_view n) {
  if (n != "DSNAME") return TzalCustomFRZDADataSet::EditProperty(n);
  std::string chosen = DSName;
  // The catalog gets the current name and changes it in place. Cancelling, or choosing the same
  // name in another case, keeps the present data set with all its settings.
  if (!DataSourceCatalog() || !DataSourceCatalog()(chosen) || base::equalNoCase1251(chosen, DSName)) return false;
  SetPropValue(n, chosen);
  return true;
}

// ---- TzalFRZDAQuery ----------------------------------------------------------------------------

TzalFRZDAQuery::TzalFRZDAQuery() = default;

// A data set is made only if the original had one, so copying an empty query does not ask for the
// session.
TzalFRZDAQuery::TzalFRZDAQuery(const TzalFRZDAQuery& other) : TzalCustomFRZDADataSet(other), sqlLines_(other.sqlLines_) {
  if (other.dataSet_) SetSQL(sqlLines_);
}

std::vector<std::string> TzalFRZDAQuery::SQL() const { return sqlLines_; }

void TzalFRZDAQuery::SetSQL(const std::vector<std::string>& lines) {
  // Makes the query object if there is none yet; RecreateDataSet of this class creates nothing but
  // TzalZDFQuery, which the cast below relies on.
  RecreateDataSet();
  // An open query refuses a new text: the object keeps the text its rows come from.
  static_cast<TzalZDFQuery&>(*dataSet_).SetSQL(report::JoinLines(lines));
  sqlLines_ = lines;
}

// Unlike the named data set, an existing query is kept: a new text goes into the same object, so
// its master link and parameters need not be set again.
void TzalFRZDAQuery::RecreateDataSet() {
  if (dataSet_) return;
  CheckZDAInitialized();
  TakeDataSet(std::make_unique<TzalZDFQuery>());
}

void TzalFRZDAQuery::DefineProperties(report::PropList& list) const {
  TzalCustomFRZDADataSet::DefineProperties(list);
  list.push_back(MakeProp("SQL", PropType::Text, report::pfEditor));
}

std::optional<Value> TzalFRZDAQuery::GetPropValue(std::string_view n) {
  if (n == "SQL") return report::JoinLines(sqlLines_);
  return TzalCustomFRZDADataSet::GetPropValue(n);
}

bool TzalFRZDAQuery::SetPropValue(std::string_view n, const Value& v) {
  if (n != "SQL") return TzalCustomFRZDADataSet::SetPropValue(n, v);
  SetSQL(report::SplitLines(report::ToText(v)));
  return true;
}

// Draws a cylinder with the mark in the bottom 8 pixel rows. The half-pixel offsets put the
// one-pixel outlines on whole pixels.
QImage DataObjectBitmap(std::string_view mark) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x30, 0x50, 0x90), 1));
  painter.setBrush(QColor(0xA0, 0xC0, 0xF0));
  painter.drawRect(QRectF(3.5, 4.5, 17, 9));
  painter.drawEllipse(QRectF(3.5, 10.5, 17, 6));
  // The fill without a pen covers the lines inside the body, the upper arc of the bottom ellipse
  // among them; the top ellipse is drawn after it so that it stays whole.
  painter.setPen(Qt::NoPen);
  painter.drawRect(QRectF(4, 5, 16, 8));
  painter.setPen(QPen(QColor(0x30, 0x50, 0x90), 1));
  painter.drawEllipse(QRectF(3.5, 1.5, 17, 6));
  QFont font = painter.font();
  font.setPixelSize(7);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(0, 16, 24, 8), Qt::AlignCenter, base::toQString(std::string(mark)));
  return image;
}

// The names given here are the keys that UnRegisterZDADataSetObjects uses, so a change has to be
// made in both.
void RegisterZDADataSetObjects() {
  report::frRegisterBitmap("FR_ZDADATASOURCE", DataObjectBitmap("ZDA"));
  report::frRegisterBitmap("FR_ZDAQUERY", DataObjectBitmap("SQL"));
  report::frRegisterControl("TzalFRZDADataSet", [] { return std::make_unique<TzalFRZDADataSet>(); },
                            "FR_ZDADATASOURCECONTROL", W("Вставить компонент 'Источник данных ЗОРВ'"));
  // A query needs the server session: the object is made only once it is there.
  report::frRegisterControl("TzalFRZDAQuery", [] { return std::make_unique<TzalFRZDAQuery>(); }, "FR_ZDAQUERYCONTROL",
                            W("Вставить компонент 'Запрос к ЗОРВ'"));
}

void UnRegisterZDADataSetObjects() {
  report::frUnRegisterBitmap("FR_ZDADATASOURCE");
  report::frUnRegisterBitmap("FR_ZDAQUERY");
  report::frUnRegisterObject("TzalFRZDADataSet");
  report::frUnRegisterObject("TzalFRZDAQuery");
}

}  // namespace zorv
