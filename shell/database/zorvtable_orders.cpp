// TZorvTable: index files and orders, scopes, and the master/detail link.
#include "zorvtable_parts.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "sde.h"
#include "texts.h"

namespace zorv {

using namespace zorvtable;

// ---- Orders ----------------------------------------------------------------------------------------

std::string TZorvTable::IndexFilePath(const std::string& name, bool single) const {
  // A bare name is looked for in the table's folder, while a name holding either kind of slash
  // keeps its own path.
  std::string file = name;
  if (file.find_first_of("\\/") == std::string::npos) file = TableFolder() + file;
  // An extension already given stays. Otherwise the table type decides: "DOC" becomes "DOC.NTX"
  // under ttSXNTX and "DOC.NSX" under both NSX types, and elsewhere `single` chooses between a
  // one-order .IDX file and a .CDX file of tags. ttSXNONE gets no extension.
  if (base::extension(file).empty()) {
    if (tableType_ == TZorvTableType::ttSXNTX) file += ".NTX";
    else if (tableType_ == TZorvTableType::ttSXNSX || tableType_ == TZorvTableType::ttSXNSX_DBT) file += ".NSX";
    else if (tableType_ != TZorvTableType::ttSXNONE) file += single ? ".IDX" : ".CDX";
  }
  return file;
}

// Turns an index name into an engine order number, with 0 for the natural order. A tag name goes
// straight to the engine. For NTX tables and names ending in .IDX the name means a file, sought
// first among extraIndexes_ and then on disk, so this lookup can open an index file as a side
// effect.
int TZorvTable::OrderOfName(const std::string& name) {
  if (name.empty()) return 0;
  auto e = Sel();
  std::string upper = base::upper1251(name);
  bool file = tableType_ == TZorvTableType::ttSXNTX || (upper.size() > 4 && upper.substr(upper.size() - 4) == ".IDX");
  if (!file) return e->sx_TagArea(name.c_str());
  for (std::size_t i = 0; i < extraIndexes_.size(); ++i)
    if (base::equalNoCase1251(extraIndexes_[i], name)) return int(i) + 1;
  std::string path = IndexFilePath(name, true);
  auto found = base::findExisting(base::toLinuxPath(path));
  // A file that does not exist yields 0, which SetIndexName takes for a wrong name unless the name
  // itself was empty.
  if (!found) return 0;
  int order = e->sx_IndexOpen(found->c_str());
  // The newly opened file adds an order, so the cached definitions no longer match what the engine
  // holds.
  indexDefsStale_ = true;
  return order;
}

// Changes the engine's order without touching the dataset: a caller with an open dataset must
// follow with AfterEngineMove, as SetIndexName and IndexTag do.
void TZorvTable::ApplyOrder(int order) {
  Sel()->sx_SetOrder(order);
  MarkStale();
}

// Selects an order by name. On a table without an area the name is just remembered. An empty name
// resolves to order 0 and so returns the table to its natural order.
void TZorvTable::SetIndexName(const std::string& name) {
  if (name == indexName_) return;
  // NTX names are compared without folder, extension or case, so "DOC.NTX" and "doc" are one index
  // and nothing is selected again.
  if (tableType_ == TZorvTableType::ttSXNTX && base::equalNoCase1251(BaseNameOf(name), BaseNameOf(indexName_))) return;
  indexName_ = name;
  if (area_ <= 0) return;
  if (Active()) CheckBrowseMode();
  int order = OrderOfName(name);
  // An unknown name fails for an open table that reports errors. Otherwise the number found is
  // applied as it came.
  if (!name.empty() && order <= 0 && Active() && ErrorsReported())
    Fail("SetIndexName", 0x80048102, W("Неверное значение IndexName : ") + name);
  ApplyOrder(order);
  if (Active()) {
    // The master's scope was spelled for the key of the former order and means nothing under the
    // new one. Forgetting the last key makes MasterChanged build and set it again before the
    // dataset is brought into line.
    if (masterLink_.Active() && !masterLink_.Fields().empty()) {
      lastMasterKey_.clear();
      MasterChanged();
    }
    AfterEngineMove();
  }
}

void TZorvTable::SetExtraIndexes(const std::vector<std::string>& files) {
  if (files == extraIndexes_) return;
  // The chosen name belonged to the former list. Clearing it lets ActivateIndexes name an index
  // from the new list when the engine has no order selected.
  indexName_.clear();
  extraIndexes_ = files;
  indexDefsStale_ = true;
  if (area_ > 0) ActivateIndexes();
}

// Closes the engine's indexes and opens the set again from extraIndexes_, then selects an order.
// The number selected beforehand is noted first, because closing the indexes loses the selection.
void TZorvTable::ActivateIndexes() {
  if (extraIndexes_.empty()) return;
  auto e = Sel();
  int noted = e->sx_IndexOrd();
  e->sx_CloseIndexes();
  // The index that shares the table's name and ends in .CDX is opened again ahead of the listed
  // files, if it exists. NTX tables skip this step.
  if (tableType_ != TZorvTableType::ttSXNTX) {
    std::string structural = base::changeExtension(base::toLinuxPath(FullFileName()), ".CDX");
    if (auto found = base::findExisting(structural)) e->sx_IndexOpen(found->c_str());
  }
  e->sx_SetOrder(0);
  int first = 0;
  for (const std::string& entry : extraIndexes_) {
    if (base::trimmed(entry).empty()) continue;
    auto found = base::findExisting(base::toLinuxPath(IndexFilePath(base::trimmed(entry), true)));
    // Without error reporting a missing file is passed over and the remaining entries are still
    // opened.
    if (!found) {
      if (ErrorsReported()) Fail("ActivateIndexes", 0x80048102, W("Неверное значение IndexName : ") + entry);
      continue;
    }
    int order = e->sx_IndexOpen(found->c_str());
    if (!first) first = order;
  }
  // If no order was selected and no name chosen, the first file that opened supplies the active
  // order. Otherwise the noted number is selected again, and 0 keeps the natural order.
  if (!noted && first && indexName_.empty()) {
    indexName_ = extraIndexes_.front();
    noted = first;
  }
  e->sx_SetOrder(noted);
  indexDefsStale_ = true;
  MarkStale();
  // Until the cursor is open there are no shown rows to bring into line with the engine.
  if (cursorOpen_ && Active()) AfterEngineMove();
}

// The definitions are rebuilt on demand, after something has marked them stale. The caller gets a
// reference to the cache itself, so a later rebuild changes what it sees; copy the list to keep
// it.
const std::vector<TZorvIndexDef>& TZorvTable::IndexDefs() {
  if (area_ > 0 && indexDefsStale_) RebuildIndexDefs();
  return indexDefs_;
}

// The engine describes the key, type and direction of the selected order, so the loop selects one
// order after another and finally puts the noted one back. Leaving that out would switch the table
// to its last order.
void TZorvTable::RebuildIndexDefs() {
  auto e = Sel();
  int count = int(e->sx_SysProp(sde::OrderCount, 0));
  int noted = e->sx_IndexOrd();
  indexDefs_.clear();
  for (int i = 1; i <= count; ++i) {
    // For NTX tables an order without a file name is passed over. For the other types a missing
    // tag name is an error below.
    if (tableType_ == TZorvTableType::ttSXNTX && std::string(e->sx_IndexName(i)).empty()) continue;
    e->sx_SetOrder(i);
    TZorvIndexDef d;
    // Upper case lets the text search below recognise "Upper(" in whatever case the key was
    // written.
    d.expression = base::upper1251(e->sx_IndexKey());
    d.name = tableType_ == TZorvTableType::ttSXNTX ? std::string(e->sx_IndexName(i)) : std::string(e->sx_TagName(i));
    if (d.name.empty() || d.expression.empty()) {
      // The noted order is restored before failing, so the error does not leave the table on the
      // order being examined. The stale mark stays set, and the next request tries again.
      e->sx_SetOrder(noted);
      Fail("UpdateIndexDefs", 0x80048107, W("Ошибочный индексный файл или тег"));
    }
    int type = e->sx_IndexType();
    d.options.unique = type == sde::IndexUnique || type == sde::IndexConditionalUnique;
    d.options.caseInsensitive = Contains(d.expression, "UPPER(");
    d.options.descending = e->sx_SysProp(sde::OrderDescending, 0) != 0;
    // AddIndex reads the same flag the other way round: a non-maintained index becomes a separate
    // file, the others become tags.
    d.options.nonMaintained = tableType_ == TZorvTableType::ttSXNTX;
    // A key with "+", "-" or "(" is an expression and gets no field list: "NAME" reports its
    // field, "UPPER(NAME)" reports none.
    bool expression = d.expression.find_first_of("+(-") != std::string::npos;
    d.fields = expression ? std::string() : std::string(e->sx_IndexKeyField());
    d.source = e->sx_IndexName(i);
    indexDefs_.push_back(d);
  }
  e->sx_SetOrder(noted);
  indexDefsStale_ = false;
}

// Builds an index in a file of its own and makes it the current one. An empty file name, an empty
// key or a key the engine cannot evaluate fails here whether or not errors are reported, before a
// file is created.
int TZorvTable::Index(const std::string& file, const std::string& key, bool unique, bool descending,
                      const std::string& condition) {
  CheckOpen("Index");
  if (base::trimmed(file).empty()) Fail("Index", 0x800480FA, W("Пустой параметр наименование индексного файла"));
  if (base::trimmed(key).empty()) Fail("Index", 0x800480FB, W("Пустой параметр индексного выражения"));
  auto e = Sel();
  if (e->sx_EvalTest(key.c_str()) == 0) Fail("Index", 0x800480FC, W("Ошибка в индексном выражении [") + key + "]");
  std::string path = base::resolveForCreate(base::toLinuxPath(IndexFilePath(file, true)));
  // An empty condition is passed as null, so the engine gets no condition instead of an empty
  // expression.
  int r = e->sx_Index(path.c_str(), key.c_str(), unique, descending, condition.empty() ? nullptr : condition.c_str());
  // While the table is still being created, the chosen index name and the dataset's position are
  // left alone.
  if (!creatingTable_) {
    indexName_ = file;
    indexDefsStale_ = true;
    MarkStale();
    if (Active()) AfterEngineMove();
  }
  return r;
}

// Builds a tag and makes it the current order. An empty file name is passed as null, which leaves
// the choice of file to the engine; AddIndex relies on this.
int TZorvTable::IndexTag(const std::string& file, const std::string& tag, const std::string& key, bool unique,
                         bool descending, const std::string& condition) {
  CheckOpen("IndexTag");
  if (base::trimmed(tag).empty() && ErrorsReported())
    Fail("IndexTag", 0x800480FF, W("Неопределен параметр в методе IndexTag:наименование тега"));
  // With error reporting off an empty key passes this check but still meets the expression test
  // below.
  if (base::trimmed(key).empty() && ErrorsReported()) Fail("IndexTag", 0x800480FB, W("Пустой параметр индексного выражения"));
  auto e = Sel();
  if (e->sx_EvalTest(key.c_str()) == 0) Fail("IndexTag", 0x800480FC, W("Ошибка в индексном выражении [") + key + "]");
  std::string path = file.empty() ? std::string() : base::resolveForCreate(base::toLinuxPath(IndexFilePath(file, false)));
  int r = e->sx_IndexTag(path.empty() ? nullptr : path.c_str(), base::trimmed(tag).c_str(), key.c_str(), unique, descending,
                         condition.empty() ? nullptr : condition.c_str());
  if (!creatingTable_) {
    indexName_ = tag;
    // The new tag's order number is asked for by name, since the result of the build is kept apart
    // and returned to the caller.
    ApplyOrder(e->sx_TagArea(base::trimmed(tag).c_str()));
    indexDefsStale_ = true;
    if (Active()) AfterEngineMove();
  }
  return r;
}

// Turns a field list into an xBase key and builds the index. Without a semicolon the text is used
// as the key unchanged, so a ready expression may be passed too. With a character NAME and a date
// DOCDATE, "NAME;DOCDATE" gives NAME+DTOS(DOCDATE).
void TZorvTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options) {
  CheckOpen("AddIndex");
  std::string key = fields;
  if (fields.find(';') != std::string::npos) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= fields.size()) {
      auto semi = fields.find(';', start);
      std::string f = base::trimmed(fields.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
      // After the last piece the start is put past the end, which stops the loop. Blank pieces, as
      // in "A;;B", are dropped.
      start = semi == std::string::npos ? fields.size() + 1 : semi + 1;
      if (f.empty()) continue;
      const TColumnInfo* c = Column(f);
      FieldType t = c ? FieldTypeOf(*c) : FieldType::Unknown;
      std::string width = std::to_string(c ? c->width : 10);
      // Parts joined with "+" must be texts that sort like their values. STR aligns numbers to the
      // right, so at width 3 "  9" comes before " 10", and DTOS writes year, month and day in that
      // order. A name without a column is joined as it stands.
      if (t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Float)
        parts.push_back("STR(" + f + "," + width + ",0)");
      else if (t == FieldType::Currency)
        parts.push_back("STR(" + f + "," + width + ",2)");
      else if (t == FieldType::Boolean)
        parts.push_back("IIF(" + f + ",\"1\",\"0\")");
      else if (t == FieldType::Date)
        parts.push_back("DTOS(" + f + ")");
      else
        parts.push_back(f);
    }
    key = Join(parts, "+");
  }
  // The whole joined key is wrapped, and RebuildIndexDefs later recognises the index as
  // case-insensitive by that call.
  if (options.caseInsensitive) key = "Upper(" + key + ")";
  if (options.nonMaintained)
    Index(name, key, options.unique, options.descending);
  else
    IndexTag("", name, key, options.unique, options.descending);
}

// A table without an area answers with an empty key, but one with an area and no chosen index
// fails.
std::string TZorvTable::IndexKey() {
  if (area_ <= 0) return {};
  if (indexName_.empty()) Fail("IndexKey", 0x800480F4, W("Операция требует активный индекс"));
  return Sel()->sx_IndexKey();
}

int TZorvTable::IndexOrd() {
  CheckOpen("IndexOrd");
  return Sel()->sx_IndexOrd();
}

// Selects by number and keeps indexName_ in step, because GetRecNo and CompareBookmarks tell from
// that name whether an order is in force. The engine's answer, taken as the former order, is
// returned so that a caller can put it back.
int TZorvTable::SetOrder(int order) {
  CheckOpen("SetOrder");
  if (Active()) CheckBrowseMode();
  auto e = Sel();
  int previous = e->sx_SetOrder(order);
  indexName_ = order == 0 ? std::string()
               : tableType_ == TZorvTableType::ttSXNTX ? std::string(e->sx_IndexName(order))
                                                        : std::string(e->sx_TagName(order));
  MarkStale();
  if (Active()) AfterEngineMove();
  return previous;
}

// ---- Scopes and master/detail ----------------------------------------------------------------------

int TZorvTable::SetScope(const std::string& low, const std::string& high) {
  CheckOpen("SetScope");
  if (Active()) CheckBrowseMode();
  auto e = Sel();
  int r = e->sx_SetScope(low.c_str(), high.c_str());
  // The flag is read back from the engine, so it follows the scope in force and not the arguments.
  scoped_ = !std::string(e->sx_GetScope(0)).empty();
  MarkStale();
  if (Active()) AfterEngineMove();
  return r;
}

// While a scope is in force a new bound acts at once. Changing both bounds therefore sets the
// scope twice, the first time with the new begin and the old end.
void TZorvTable::SetScopeBegin(const std::string& value) {
  scopeBegin_ = value;
  if (scoped_) SetScoped(true);
}

void TZorvTable::SetScopeEnd(const std::string& value) {
  scopeEnd_ = value;
  if (scoped_) SetScoped(true);
}

// Without an area the wish is merely noted. Otherwise SetScope does the work and sets scoped_
// itself, and two empty bounds lift the scope.
void TZorvTable::SetScoped(bool value) {
  if (area_ <= 0) {
    scoped_ = value;
    return;
  }
  if (value) SetScope(scopeBegin_, scopeEnd_);
  else SetScope("", "");
}

void TZorvTable::SetMasterSource(data::DataSource* source) {
  // Neither this table nor a dataset that has this table as its own master may be the master:
  // MasterChanged moves the detail, and in a circle that move would come back to its start.
  if (source && source->GetDataSet() == this)
    Fail("SetMasterSource", 0x8004810B, W("Циклическая ссылка Datasource не допускается"));
  if (source && source->GetDataSet() && source->GetDataSet()->GetDataSource() &&
      source->GetDataSet()->GetDataSource()->GetDataSet() == this)
    Fail("SetMasterSource", 0x8004810B, W("Циклическая ссылка Datasource не допускается"));
  masterLink_.SetDataSource(source);
  // The link needs both a source and field names. Whichever of SetMasterSource and SetMasterFields
  // comes second applies it, so they may be called in either order.
  if (source && !masterLink_.FieldNames().empty()) MasterChanged();
}

void TZorvTable::SetMasterFields(const std::string& fields) {
  masterLink_.SetFieldNames(fields);
  if (masterLink_.GetDataSource() && !fields.empty()) MasterChanged();
}

// The master's values as a key of this table's active order.
std::string TZorvTable::MasterKey() const {
  // The pieces are joined without separators, so each must be as wide as its part of the index
  // key, or what follows would shift and the scope would match nothing.
  std::string key;
  std::string activeKey = area_ > 0 ? base::upper1251(Sel()->sx_IndexKey()) : std::string();
  std::vector<std::string> keyFields = KeyFields(activeKey);
  const auto& fields = masterLink_.Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const data::Field& f = *fields[i];
    Value v = f.AsVariant();
    switch (f.DataType()) {
      case FieldType::String:
      case FieldType::FixedChar: {
        std::string s = data::IsNull(v) ? std::string() : data::ValueToText(v);
        // Texts are padded to the field size: "AB" in a field of 5 becomes "AB" and three blanks.
        if (int(s.size()) < f.Size()) s.resize(std::size_t(f.Size()), ' ');
        key += s;
        break;
      }
      case FieldType::SmallInt:
      case FieldType::Integer:
      case FieldType::LargeInt:
      case FieldType::Float:
      case FieldType::Currency: {
        // A null number is sought as 0.
        std::string s = data::IsNull(v) ? std::string("0") : base::generalText(f.AsFloat(), 15);
        int width = 0;
        // The width comes from the master's column when the master is a TZorvTable as well.
        // Otherwise the number keeps its own length and gets no padding.
        if (auto* master = dynamic_cast<const TZorvTable*>(f.GetDataSet()))
          if (const TColumnInfo* c = master->Column(f.FieldName())) width = c->width;
        std::string detailField = i < keyFields.size() ? keyFields[i] : std::string();
        // The padding must look like the index key. With width 5, 42 becomes "   42" if the key
        // holds STR( before the detail field, and "00042" if not.
        bool str = Contains(activeKey, "STR(" + base::upper1251(detailField));
        if (width == 0) width = int(s.size());
        if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), str ? ' ' : '0');
        key += s;
        break;
      }
      case FieldType::Boolean: key += f.AsBoolean() ? "T" : "F"; break;
      // Dates take the eight characters of DTOS, and a null date is eight blanks.
      case FieldType::Date:
      case FieldType::DateTime: key += data::IsNull(v) ? std::string(8, ' ') : base::dtos(f.AsDate().julian); break;
      default: key += data::ValueToText(v); break;
    }
  }
  return key;
}

// Limits this table to the rows that belong to the master's current row, by setting a scope on the
// active order. It runs when the link or the index changes.
void TZorvTable::MasterChanged() {
  if (Active()) CheckBrowseMode();
  if (area_ <= 0 || masterLink_.Fields().empty()) return;
  std::string key = MasterKey();
  // An unchanged key under the same index leaves the detail where it is, so a move between master
  // rows with equal keys does not throw it back to its first row.
  if (masterApplied_ && key == lastMasterKey_ && indexName_ == lastMasterIndex_) return;
  lastMasterKey_ = key;
  lastMasterIndex_ = indexName_;
  // A scope bounds the keys of an order, so the link cannot work in natural order.
  if (indexName_.empty()) Fail("MasterChanged", 0x800480F4, W("Операция требует активный индекс"));
  auto e = Sel();
  // The same key serves as lower and upper bound, which leaves just the rows that match it.
  if (!e->sx_SetScope(key.c_str(), key.c_str())) Fail("MasterChanged", 0x8004810A, W("Ошибка при установке Scope"));
  masterApplied_ = true;
  MarkStale();
  e->sx_GoTop();
  if (Active() && cursorOpen_) {
    top_ = bottom_ = false;
    ContentChanged();
    // The base method is called directly because this class's First moves nothing but the engine
    // in speed mode, and the dataset's rows would stay those of the former master.
    DataSet::First();
  }
}

// Gives a new detail row the master's values, so that it falls inside the scope. Fields are paired
// by position: the first master field goes to the first field of the index key, and surplus ones
// on either side are ignored. IndexKey fails if no index is chosen.
void TZorvTable::DoOnNewRecord() {
  if (masterLink_.Active() && !masterLink_.Fields().empty()) {
    std::vector<std::string> detail = KeyFields(IndexKey());
    const auto& master = masterLink_.Fields();
    for (std::size_t i = 0; i < master.size() && i < detail.size(); ++i)
      if (data::Field* f = FindField(detail[i])) f->SetAsVariant(master[i]->AsVariant());
  }
  // The base step runs last and so finds the link fields already filled.
  DataSet::DoOnNewRecord();
}

}  // namespace zorv
