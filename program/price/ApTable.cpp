/*
 * Puts a dataset of the framework on top of a DBF engine, with one cursor shared by both. OpenFile
 * opens the engine, builds the fields and the map from field to file column, and then opens the
 * dataset; from there the framework fetches rows through GetRecord and writes them back through
 * InternalPost. beforeFirst_ stands for the place in front of the first row, which the code tracks
 * beside the engine's own position. Whoever moves the engine directly has to call AfterEngineMove,
 * and speed mode holds that back until a long job is done.
 */
#include "program/price/ApTable.h"

#include "platform/base/codepage.h"

namespace zorv::price {

namespace {
// Letters not listed count as numbers. ReadValue and WriteValue have the same default, so a new
// type needs its case in all three.
data::FieldType TypeOf(const dbf::FieldInfo& f) {
  switch (f.type) {
    case 'C': return data::FieldType::FixedChar;
    case 'D': return data::FieldType::Date;
    case 'L': return data::FieldType::Boolean;
    case 'M': return data::FieldType::Memo;
    case 'G': return data::FieldType::Blob;
    default: return data::FieldType::Float;
  }
}
}  // namespace

TApTable::TApTable(std::string name, std::string fileName, std::vector<CalcFieldDef> calcFields)
    : fileName_(std::move(fileName)), calcFields_(std::move(calcFields)) {
  Name = std::move(name);
}

// Closed here because a virtual call from the base destructor would no longer reach this class's
// InternalClose.
TApTable::~TApTable() {
  try {
    CloseFile();
  } catch (const std::exception&) {  // the file is closed; a destructor has no one to tell
  }
}

dbf::Table& TApTable::Engine() const {
  if (!engine_) throw data::DataError(Name + ": table is closed");
  return *engine_;
}

bool TApTable::IsCalcField(const std::string& name) const {
  for (const auto& c : calcFields_)
    if (base::equalNoCase1251(c.name, name)) return true;
  return false;
}

void TApTable::OpenFile(const std::string& path, bool exclusive, bool translate, const std::string& tag,
                        bool withIndex) {
  // A write error of the old file leaves from here, before the new one is opened.
  CloseFile();
  dbf::OpenOptions options;
  options.mode = exclusive ? dbf::OpenMode::Exclusive : dbf::OpenMode::Shared;
  options.openStructuralIndex = withIndex;
  auto engine = dbf::Table::open(path, options);
  engine->setTranslate(translate);
  // Set before the fields are built, since SelectTag and InternalOpen work through it; the catch
  // below takes it away again.
  engine_ = std::move(engine);
  try {
    ClearFields();
    columnOfField_.clear();
    for (size_t i = 0; i < engine_->fields().size(); ++i) {
      const dbf::FieldInfo& f = engine_->fields()[i];
      // A calculated field wins over a file column of the same name. With file columns GRUP,
      // PRICE, NAME and PRICE calculated, the fields are GRUP, NAME, PRICE and the map is 0, 2,
      // -1.
      if (IsCalcField(f.name)) continue;
      AddField(TypeOf(f), f.name, f.type == 'C' ? f.width : 0);
      columnOfField_.push_back(int(i));
    }
    for (const auto& c : calcFields_) {
      AddCalcField(c.type, c.name, c.size);
      columnOfField_.push_back(-1);
    }
    // Chosen before Open, so that the first row is the first in this order. An empty tag cannot
    // fail.
    if (!SelectTag(tag) && !tag.empty()) throw dbf::Error(path, "no tag " + tag);
    Open();
  } catch (...) {
    engine_.reset();
    throw;
  }
}

void TApTable::CloseFile() {
  Close();
  query_.clear();
  // Moved out before it is closed, so the table counts as closed even when the close throws.
  if (auto engine = std::move(engine_)) engine->close();
}

// Order 0 is the natural order, so a 0 for a named tag means not found, and the current order then
// stays.
bool TApTable::SelectTag(const std::string& tag) {
  dbf::Table& t = Engine();
  int order = tag.empty() ? 0 : t.orderByTag(tag);
  if (!tag.empty() && order == 0) return false;
  t.setOrder(order);
  return true;
}

std::string TApTable::Stored(const std::string& text) const {
  return engine_ ? engine_->storedText(text) : text;
}

std::string TApTable::IndexKey(const std::string& text) const { return Engine().upperKey(Stored(text)); }

// Moves the engine's cursor only; the grid hears of it through AfterEngineMove.
bool TApTable::Seek(const std::string& key) {
  dbf::Table& t = Engine();
  return t.seek(IndexKey(key), false);
}

void TApTable::SetQuery(const std::string& condition) {
  dbf::Table& t = Engine();
  t.setFilter(Stored(condition));
  // Kept as the caller wrote it, while the engine gets the stored bytes; when setFilter throws,
  // the old query text stays.
  query_ = condition;
  t.goTop();
  AfterEngineMove();
}

int TApTable::QueryCount() { return engine_ ? int(engine_->count()) : 0; }

std::string TApTable::Text(const std::string& field) const {
  int i = Engine().fieldIndex(field);
  return i < 0 ? std::string() : engine_->getString(i);
}

std::string TApTable::RawText(const std::string& field) const {
  int i = Engine().fieldIndex(field);
  return i < 0 ? std::string() : std::string(engine_->rawField(i));
}

double TApTable::Number(const std::string& field) const {
  int i = Engine().fieldIndex(field);
  return i < 0 ? 0 : engine_->getNumber(i);
}

void TApTable::SetSpeedMode(bool on) {
  // A repeated call changes nothing, which keeps DisableControls and EnableControls in pairs.
  if (speedMode_ == on) return;
  speedMode_ = on;
  if (on) DisableControls();
  else {
    EnableControls();
    AfterEngineMove();
  }
}

void TApTable::AfterEngineMove() {
  if (!Active() || speedMode_) return;
  // The cursor is on a row the module chose; left true, the next fetch would jump to the top and
  // lose it.
  beforeFirst_ = false;
  Resync();
}

void TApTable::EngineToCurrentRow() {
  if (!Active() || speedMode_) return;
  data::Bookmark b = GetBookmark();
  // The bookmark is the record number, so this works in every order; without a current row the
  // cursor stays put.
  if (!b.empty()) engine_->goTo(uint32_t(data::BookmarkInt(b)));
}

void TApTable::SetCalcValue(const std::string& field, const data::Value& value) {
  if (data::Field* f = FindField(field)) f->SetAsVariant(value);
}

void TApTable::DoOnCalcFields() {
  if (CalcHandler) CalcHandler(*this);
  data::DataSet::DoOnCalcFields();
}

// ---- The framework's steps -------------------------------------------------------------------

void TApTable::InternalOpen() {
  GetFieldDefs().Clear();
  for (const auto& f : engine_->fields()) GetFieldDefs().Add(f.name, TypeOf(f), f.type == 'C' ? f.width : 0);
  cursorOpen_ = true;
  engine_->goTop();
  // Makes the first Next deliver the first row instead of stepping past it.
  beforeFirst_ = true;
}

// The engine stays open, so Reindex can close the dataset and still pack through Engine().
void TApTable::InternalClose() { cursorOpen_ = false; }

data::Value TApTable::ReadValue(int column) const {
  const dbf::FieldInfo& f = engine_->field(column);
  switch (f.type) {
    case 'C': return engine_->getString(column);
    case 'M': return engine_->getMemo(column);
    case 'D': {
      int32_t j = engine_->getDate(column);
      // A day number of 0 is an empty date and becomes null.
      return j ? data::Value(data::Date{j}) : data::Value{};
    }
    case 'L': return engine_->getLogical(column);
    case 'G': return data::Value{};
    default: return engine_->getNumber(column);
  }
}

void TApTable::WriteValue(int column, const data::Value& value) {
  const dbf::FieldInfo& f = engine_->field(column);
  if (data::IsNull(value)) {
    if (f.type == 'C') engine_->setString(column, "");
    else if (f.type == 'D') engine_->setDate(column, 0);
    return;
  }
  if (f.type == 'C') {
    if (auto* s = std::get_if<std::string>(&value)) engine_->setString(column, *s);
  } else if (f.type == 'M') {
    if (auto* s = std::get_if<std::string>(&value)) engine_->putMemo(column, *s);
  } else if (f.type == 'D') {
    if (auto* d = std::get_if<data::Date>(&value)) engine_->setDate(column, d->julian);
  } else if (f.type == 'L') {
    if (auto* b = std::get_if<bool>(&value)) engine_->setLogical(column, *b);
  } else if (auto* d = std::get_if<double>(&value)) {
    SetNumber(column, *d);
  } else if (auto* n = std::get_if<int64_t>(&value)) {
    SetNumber(column, double(*n));
  }
}

// The engine refuses a number wider than its field: a refusal of the field, as a dataset gives one.
void TApTable::SetNumber(int column, double value) {
  try {
    engine_->setNumber(column, value);
  } catch (const dbf::Error& e) {
    throw TValueDoesNotFit(engine_->field(column).name, e.what());
  }
}

// With records 5 and 8 in the order, the first Next gives 5, the second 8, the third Eof; Prior
// then gives 8, 5 and Bof.
data::GetResult TApTable::GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool) {
  dbf::Table& t = *engine_;
  if (mode == data::GetMode::Next) {
    if (beforeFirst_) {
      t.goTop();
      beforeFirst_ = false;
    } else if (!t.eof()) {
      t.skip(1);
    }
    if (t.eof()) return data::GetResult::Eof;
  } else if (mode == data::GetMode::Prior) {
    if (beforeFirst_) return data::GetResult::Bof;
    if (t.eof()) t.goBottom();
    else t.skip(-1);
    if (t.bof()) {
      // Remembered here, so that the next Next returns the first row and not the second.
      beforeFirst_ = true;
      return data::GetResult::Bof;
    }
  } else {
    if (beforeFirst_) return data::GetResult::Bof;
    if (t.eof()) return data::GetResult::Eof;
  }
  for (int i = 0; i < FieldCount(); ++i)
    if (columnOfField_[size_t(i)] >= 0) buffer.values[size_t(i)] = ReadValue(columnOfField_[size_t(i)]);
  buffer.bookmark = data::IntBookmark(t.recNo());
  buffer.flag = data::BookmarkFlag::Current;
  return AcceptRecord(buffer) ? data::GetResult::OK : data::GetResult::Eof;
}

void TApTable::InternalFirst() { beforeFirst_ = true; }

// Parks the cursor behind the last row, where Prior turns back to it. An empty table is at its end
// already and is not skipped.
void TApTable::InternalLast() {
  engine_->goBottom();
  if (!engine_->eof()) engine_->skip(1);
  beforeFirst_ = false;
}

void TApTable::InternalGotoBookmark(const data::Bookmark& bookmark) {
  engine_->goTo(uint32_t(data::BookmarkInt(bookmark)));
  beforeFirst_ = false;
}

void TApTable::InternalSetToRecord(data::RecordBuffer& buffer) { InternalGotoBookmark(buffer.bookmark); }

void TApTable::InternalPost() {
  data::RecordBuffer& b = *ActiveBuffer();
  const bool inserting = State() == data::DataSetState::Insert;
  // Either way the engine now stands on the record to write, and the copy taken below is of that
  // record.
  if (inserting) engine_->appendBlank();
  else engine_->goTo(uint32_t(data::BookmarkInt(b.bookmark)));
  // Only the values that changed are written: a field nobody touched keeps its stored bytes
  // (a blank number stays blank). A value the file cannot hold puts the record back as it was.
  const std::string before(engine_->record(), size_t(engine_->recordSize()));
  try {
    for (int i = 0; i < FieldCount(); ++i) {
      const int column = columnOfField_[size_t(i)];
      if (column >= 0 && (inserting || ReadValue(column) != b.values[size_t(i)])) WriteValue(column, b.values[size_t(i)]);
    }
    engine_->commit();
  } catch (const std::exception& e) {
    engine_->putRecord(before);
    if (inserting) {
      // The blank record is already in the file: hidden from the tags, packed away by a reindex.
      engine_->setDeleted(true);
      engine_->commit();
    }
    // A DataError goes on with its own class; other errors are wrapped into one.
    if (dynamic_cast<const data::DataError*>(&e)) throw;
    throw data::DataError(e.what());
  }
  beforeFirst_ = false;
}

void TApTable::InternalDelete() {
  engine_->setDeleted(true);
  engine_->commit();
  // The row after the deleted one becomes current, or the last row when there is none after it.
  engine_->skip(1);
  if (engine_->eof()) engine_->goBottom();
}

int TApTable::GetRecordCount() const { return engine_ ? int(engine_->count()) : 0; }

int TApTable::GetRecNo() const { return engine_ && !engine_->eof() ? int(engine_->recNo()) : -1; }

// Checked against the records in the file, so a row the query hides still has a valid bookmark.
bool TApTable::BookmarkValid(const data::Bookmark& bookmark) const {
  int64_t n = data::BookmarkInt(bookmark);
  return engine_ && n >= 1 && n <= int64_t(engine_->recCount());
}

// Compares record numbers, not places in the current tag.
int TApTable::CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const {
  int64_t x = data::BookmarkInt(a), y = data::BookmarkInt(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace zorv::price
