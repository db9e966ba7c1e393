#include "zorvtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ZrvEnv.h"
#include "ZrvServerDLL.h"
#include "bexcept.h"
#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/literal.h"
#include "sde.h"
#include "texts.h"
#include "tmptable.h"

namespace zorv {

using data::Bookmark;
using data::BookmarkFlag;
using data::FieldType;
using data::GetMode;
using data::GetResult;
using data::RecordBuffer;
using data::Value;

namespace {

std::mutex gTablesMutex;
std::vector<TZorvTable*> gTables;

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The file name of a path without folder and extension.
std::string BaseNameOf(const std::string& path) {
  std::string f = base::fileName(base::toLinuxPath(path));
  return f.substr(0, f.rfind('.'));
}

template <class T>
T ReadLE(const std::string& raw, int at) {
  T v{};
  if (at >= 0 && std::size_t(at) + sizeof(T) <= raw.size()) std::memcpy(&v, raw.data() + at, sizeof(T));
  return v;
}

template <class T>
void WriteLE(std::string& raw, int at, T v) {
  if (at >= 0 && std::size_t(at) + sizeof(T) <= raw.size()) std::memcpy(raw.data() + at, &v, sizeof(T));
}

bool IsMemoType(char t) { return t == 'M' || t == 'G' || t == 'P' || t == 'W'; }

// The dataset field of a DBF column, or Unknown for a column the table does not show.
FieldType FieldTypeOf(const TFieldInfo& c) {
  switch (c.type) {
    case 'C': return FieldType::String;
    case 'D': return FieldType::Date;
    case 'L': return FieldType::Boolean;
    case 'M': return FieldType::Memo;
    case 'G':
    case 'P':
    case 'W': return FieldType::Blob;
    case 'I': return FieldType::Integer;
    case 'B': return FieldType::Float;  // FoxPro: an 8-byte double
    case 'Y': return FieldType::Currency;
    case 'T': return FieldType::DateTime;
    case 'N':
    case 'F': return c.decimals > 0 || c.width > 4 ? FieldType::Float : FieldType::SmallInt;
    default: return FieldType::Unknown;
  }
}

// Fields of an index key: UPPER(NAME)+DTOS(DOCDATE) gives NAME;DOCDATE, STR(CODE,10,0) gives CODE.
std::vector<std::string> KeyFields(const std::string& key) {
  std::vector<std::string> out;
  std::string token;
  bool paren = false;
  auto end = [&] {
    if (!token.empty() && token.find_first_of("=<>$#") == std::string::npos && !std::isdigit((unsigned char)token[0]))
      out.push_back(token);
    token.clear();
  };
  for (char c : key + "+") {
    if (c == '(') {
      token.clear();
      paren = true;
    } else if (c == ')') {
      end();
      paren = false;
    } else if (c == '+' || c == '-') {
      end();
    } else if (c == ',' && paren) {
      end();
    } else if (c != ' ') {
      token += c;
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : sep) + p;
  return s;
}

std::string NumberText(double d) {
  return base::generalText(d, 15);
}

// An xBase text literal: a value never leaves its quotes.
std::string XbaseLiteral(const std::string& s) { return xbase::stringLiteral(s); }

}  // namespace

void RefreshOpenTables() {
  std::vector<TZorvTable*> tables;
  {
    std::lock_guard l(gTablesMutex);
    tables = gTables;
  }
  for (auto* t : tables)
    if (t->Active() && t->State() == data::DataSetState::Browse) t->Refresh();
}

struct TZorvTable::Engine {
  std::unique_lock<std::recursive_mutex> lock;
  SdeApi* sx;
  SdeApi* operator->() const { return sx; }
};

TZorvTable::Engine TZorvTable::Sel() const {
  Engine e{std::unique_lock<std::recursive_mutex>(SdeLock()), &Sde()};
  if (area_ > 0) e->sx_Select(area_);
  return e;
}

TZorvTable::TZorvTable() : masterLink_(this) {
  masterLink_.OnMasterChange = [this] { MasterChanged(); };
  masterLink_.OnMasterDisable = [this] {
    if (area_ > 0 && masterApplied_) {
      Sel()->sx_SetScope("", "");
      masterApplied_ = false;
      lastMasterKey_.clear();
      if (Active()) Resync();
    }
  };
  std::lock_guard l(gTablesMutex);
  gTables.push_back(this);
}

TZorvTable::~TZorvTable() {
  {
    std::lock_guard l(gTablesMutex);
    gTables.erase(std::remove(gTables.begin(), gTables.end(), this), gTables.end());
  }
  try {
    Close();
  } catch (...) {
  }
  if (connection_) connection_->RemoveClient(this);
}

void TZorvTable::Fail(const std::string& operation, uint32_t code, const std::string& message) const {
  throw BExcept::CreateCode("TZorvTable." + operation, code, message);
}

bool TZorvTable::ErrorsReported() const {
  TZrvEnv* env = TZrvEnv::First();
  return !env || env->ErrorFunc() == -1;
}

void TZorvTable::CheckOpen(const char* operation) const {
  if (area_ <= 0) Fail(operation, 0x800480F3, W("Операция не может быть выполнена на закрытой таблице"));
}

void TZorvTable::CheckClosed(const char* operation) const {
  if (Active() || area_ > 0) Fail(operation, 0x800480F2, W("Операция не может быть выполнена на открытой таблице"));
}

// ---- Properties ------------------------------------------------------------------------------------

void TZorvTable::SetZorvConnection(TZrvConnection* connection) {
  if (connection_) connection_->RemoveClient(this);
  connection_ = connection;
  if (connection_) connection_->AddClient(this);
}

void TZorvTable::ConnectionDestroyed(TZrvConnection&) {
  connection_ = nullptr;
  try {
    Close();
  } catch (...) {
  }
}

void TZorvTable::SetDatabaseName(const std::string& name) {
  databaseName_ = name;
  if (Active() && !tableName_.empty() && !base::findExisting(base::toLinuxPath(FullFileName()))) Close();
}

void TZorvTable::SetTableName(const std::string& name) {
  CheckClosed("SetTableName");
  tableName_ = name;
  GetFieldDefs().Clear();
}

void TZorvTable::SetTableType(TZorvTableType type) {
  tableType_ = type;
  GetFieldDefs().Clear();
}

void TZorvTable::SetExclusive(bool value) {
  CheckClosed("SetExclusive");
  exclusive_ = value;
}

void TZorvTable::SetReadOnly(bool value) {
  CheckClosed("SetReadOnly");
  readOnly_ = value;
}

void TZorvTable::SetFetchCount(int value) {
  CheckClosed("SetFetchCount");
  fetchCount_ = value <= 0 ? 1 : value;
}

void TZorvTable::SetCommitLevel(TZorvCommitLevel level) {
  if (Active()) Fail("SetCommitLevel", 0x800480F9, W("Нельзя изменить уровень на открытой таблице"));
  commitLevel_ = level;
}

void TZorvTable::SetPassword(const std::string& password) {
  password_ = password;
  if (area_ > 0 && !password_.empty()) Sel()->sx_SetPassword(password_.c_str());
}

std::string TZorvTable::Version() const {
  std::string engine = Sde().sx_Version();
  std::string date = GetShellDateFormat().shortFormat;
  base::Ymd d{2003, 12, 6};
  auto put = [&](const char* pat, const std::string& v) {
    auto p = date.find(pat);
    if (p != std::string::npos) date.replace(p, std::strlen(pat), v);
  };
  char y4[8], y2[4], m[4], dd[4];
  std::snprintf(y4, sizeof y4, "%04d", d.year);
  std::snprintf(y2, sizeof y2, "%02d", d.year % 100);
  std::snprintf(m, sizeof m, "%02d", d.month);
  std::snprintf(dd, sizeof dd, "%02d", d.day);
  if (Contains(date, "yyyy")) put("yyyy", y4); else put("yy", y2);
  put("mm", m);
  put("dd", dd);
  return engine + ", Zorv VCL 6.0.0.10, " + date;
}

// ---- Folder, file and alias ------------------------------------------------------------------------

std::string TZorvTable::TableFolder() const {
  std::string folder;
  if (databaseName_.find_first_of("\\:./") != std::string::npos) {
    folder = databaseName_;
  } else if (TZorvDatabase* db = TZorvDatabase::Find(databaseName_)) {
    folder = db->DataPath;
  } else if (!databaseName_.empty()) {
    std::string d = databaseName_;
    if (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    if (!base::findExisting(base::toLinuxPath(d)))
      Fail("GetDatabase", 0x80048103, W("Неверное значение DatabaseName : ") + databaseName_);
    folder = d;
  }
  if (folder.empty()) folder = ".";
  std::string name = base::toLinuxPath(tableName_);
  std::string part = base::parentPath(name);
  if (tableName_.find_first_of("\\/") != std::string::npos && !part.empty()) folder = part;
  if (folder.back() != '\\' && folder.back() != '/') folder += '/';
  return folder;
}

std::string TZorvTable::FullFileName() const {
  std::string file = base::fileName(base::toLinuxPath(tableName_));
  if (base::extension(file).empty()) file += ".DBF";
  return TableFolder() + file;
}

std::string TZorvTable::MakeAlias() const {
  if (tableName_.empty()) return {};
  std::string name = base::upper1251(base::fileName(base::toLinuxPath(tableName_)));
  name = name.substr(0, name.find('.')).substr(0, 8);
  for (char& c : name)
    if (c < 'A' || c > 'Z') c = '_';
  std::unique_lock lock(SdeLock());
  SdeApi& sx = Sde();
  std::string alias = name;
  for (int n = 1; sx.sx_WorkArea(alias.c_str()) != 0; ++n) {
    std::string digits = std::to_string(n);
    alias = name.substr(0, 8 - std::min<std::size_t>(8, digits.size())) + digits;
  }
  return alias;
}

// ---- Opening and closing ---------------------------------------------------------------------------

void TZorvTable::OpenTable() {
  if (tableName_.empty()) Fail("OpenTable", 0x80048105, Name + " : " + W("Не определено наименование таблицы"));
  auto e = Sel();
  alias_ = MakeAlias();
  TZrvEnv* env = TZrvEnv::First();
  envApplies_ = env && env->ApplyLocal;
  std::string full = FullFileName();
  auto found = base::findExisting(base::toLinuxPath(full));
  if (!found)
    Fail("OpenTable", 0x800480F1,
         W("Таблица не доступна.\rФайл или директория не доступны.\rФайл: ") + full);
  if (envApplies_) env->ApplyToEngine();
  int mode = exclusive_ ? sde::Exclusive : readOnly_ ? sde::ReadOnly : sde::Shared;
  int driver = tableType_ == TZorvTableType::ttSXNTX ? 1 : tableType_ == TZorvTableType::ttSXNSX ? 3
               : tableType_ == TZorvTableType::ttSXNSX_DBT ? 4 : 2;
  e->sx_ErrorLevel(0);
  int area = e->sx_UseEx(found->c_str(), alias_.c_str(), mode, driver, int(commitLevel_));
  if (area <= 0) {
    std::string why = e->sx_LastError();
    Fail("OpenTable", 0x80048106, W("Не удалось открыть таблицу.\rФайл: ") + full + (why.empty() ? "" : "\r" + why));
  }
  area_ = area;
  e->sx_Select(area_);
  e->sx_ErrorLevel(envApplies_ ? 0 : 1);
  e->sx_SetTurboRead(TurboRead ? 1 : 0);
  e->sx_SetTranslate(OEMTranslate ? 1 : 0);
  recSize_ = e->sx_RecSize();
  columns_.clear();
  int count = e->sx_FieldCount();
  for (int i = 1; i <= count; ++i) {
    TFieldInfo c;
    c.name = e->sx_FieldName(i);
    std::string type = e->sx_FieldType(c.name.c_str());
    c.type = char(std::toupper((unsigned char)(type.empty() ? 'C' : type[0])));
    c.width = e->sx_FieldWidth(c.name.c_str());
    c.decimals = e->sx_FieldDecimals(c.name.c_str());
    c.offset = e->sx_FieldOffset(c.name.c_str());
    columns_.push_back(c);
  }
  if (!password_.empty()) e->sx_SetPassword(password_.c_str());
  if (!extraIndexes_.empty()) ActivateIndexes();
  if (!indexName_.empty()) ApplyOrder(OrderOfName(indexName_));
  indexDefsStale_ = true;
  MarkStale();
}

void TZorvTable::CloseArea() {
  if (area_ > 0) {
    auto e = Sel();
    if (std::string(e->sx_Alias(area_)) == alias_) e->sx_Close();
  }
  area_ = 0;
}

void TZorvTable::InternalInitFieldDefs() {
  bool opened = false;
  if (area_ <= 0) {
    OpenTable();
    opened = true;
  }
  auto& defs = GetFieldDefs();
  defs.Clear();
  for (const TFieldInfo& c : columns_) {
    FieldType t = FieldTypeOf(c);
    if (t == FieldType::Unknown) continue;  // shown by no field; its bytes stay as stored
    auto& d = defs.Add(c.name, t, t == FieldType::String ? c.width : 0);
    if (t == FieldType::Float) d.precision = c.width + 1;
  }
  if (opened && !cursorOpen_ && !opening_) CloseArea();
}

void TZorvTable::InternalOpen() {
  opening_ = true;
  try {
    if (area_ <= 0) OpenTable();
    InternalInitFieldDefs();
  } catch (...) {
    opening_ = false;
    CloseArea();
    throw;
  }
  opening_ = false;
  cursorOpen_ = true;
  auto e = Sel();
  if (Filtered()) ApplyFilter();
  if (masterLink_.Active() && !masterLink_.Fields().empty()) {
    lastMasterKey_.clear();
    MasterChanged();
  }
  e->sx_GoTop();
  top_ = true;
  bottom_ = false;
}

void TZorvTable::InternalClose() {
  countsStale_ = true;
  recordCount_ = -1;
  cursorOpen_ = false;
  masterApplied_ = false;
  lastMasterKey_.clear();
  CloseArea();
  columns_.clear();
  if (IsTmpTable) {
    DeleteTableFiles(tableName_);
    IsTmpTable = false;
    tableName_.clear();
    serverTableName_.clear();
  }
}

// ---- Reading ---------------------------------------------------------------------------------------

struct ZorvRecordBuffer : RecordBuffer {
  std::vector<bool> blobModified;  // by field index
  std::vector<bool> blobUnread;    // a memo the record refers to, not read from the engine yet
};

std::unique_ptr<RecordBuffer> TZorvTable::AllocRecordBuffer() { return std::make_unique<ZorvRecordBuffer>(); }

const TFieldInfo* TZorvTable::Column(const std::string& name) const {
  for (const auto& c : columns_)
    if (base::equalNoCase1251(c.name, name)) return &c;
  return nullptr;
}

// The engine's current record into the buffer.
void TZorvTable::ReadRecord(RecordBuffer& buffer, int recno) {
  auto e = Sel();
  std::string raw(std::size_t(std::max(recSize_, 1)), ' ');
  e->sx_GetRecord(raw.data());
  buffer.values.assign(std::size_t(FieldIndexCount()), Value());
  auto* zb = dynamic_cast<ZorvRecordBuffer*>(&buffer);
  if (zb) {
    zb->blobModified.assign(buffer.values.size(), false);
    zb->blobUnread.assign(buffer.values.size(), false);
  }
  for (int i = 0; i < FieldIndexCount(); ++i) {
    data::Field& f = Fields(i);
    if (f.IsCalculated()) continue;
    const TFieldInfo* c = Column(f.FieldName());
    if (!c) continue;
    std::string text = c->offset + c->width <= int(raw.size()) ? raw.substr(std::size_t(c->offset), std::size_t(c->width)) : std::string();
    Value v;
    switch (c->type) {
      case 'C': {
        auto end = text.find_last_not_of(' ');
        v = end == std::string::npos ? std::string() : text.substr(0, end + 1);
        break;
      }
      case 'N':
      case 'F': {
        std::string t = base::trimmed(text);
        if (t.empty()) break;
        // a "," ends the number, whatever the process locale says
        t = base::trimmed(t.substr(0, t.find(',')));
        double d = base::parseNumber(t).value_or(0);
        if (FieldTypeOf(*c) == FieldType::Float) v = d; else v = int64_t(d);
        break;
      }
      case 'L': {
        std::string t = base::trimmed(text);
        if (!t.empty()) v = t[0] == 'T' || t[0] == 'Y';
        break;
      }
      case 'D': {
        if (text.size() < 8 || text[1] == ' ') break;
        auto j = base::stod(std::string_view(text).substr(0, 8));
        v = data::Date{j.value_or(0)};
        break;
      }
      case 'I': v = int64_t(ReadLE<int32_t>(raw, c->offset)); break;
      case 'B': v = ReadLE<double>(raw, c->offset); break;
      case 'Y': v = data::Currency{ReadLE<int64_t>(raw, c->offset)}; break;
      case 'T': {
        int32_t j = ReadLE<int32_t>(raw, c->offset), ms = ReadLE<int32_t>(raw, c->offset + 4);
        if (j != 0) v = data::DateTime{j, ms};
        break;
      }
      default:
        if (IsMemoType(c->type)) {
          // Only noted: the value is read when the field asks for it.
          bool empty = text.find_first_not_of(std::string(" \0", 2)) == std::string::npos;
          if (!empty && buffer.flag != BookmarkFlag::Eof && zb) zb->blobUnread[std::size_t(i)] = true;
        }
        break;
    }
    buffer.values[std::size_t(i)] = std::move(v);
  }
  buffer.bookmark = data::IntBookmark(recno);
  buffer.flag = BookmarkFlag::Current;
}

// A memo of the buffer's record, read from the engine now; the engine returns to where it was.
void TZorvTable::LoadBlob(RecordBuffer& buffer, const data::Field& field) const {
  auto* zb = dynamic_cast<ZorvRecordBuffer*>(&buffer);
  const std::size_t i = std::size_t(field.Index());
  if (!zb || i >= zb->blobUnread.size() || !zb->blobUnread[i]) return;
  zb->blobUnread[i] = false;
  const TFieldInfo* c = Column(field.FieldName());
  if (!c || area_ <= 0) return;
  auto e = Sel();
  const int recno = int(data::BookmarkInt(buffer.bookmark)), back = e->sx_RecNo();
  if (recno <= 0) return;
  if (recno != back) e->sx_Go(recno);
  // Bounded reads: the memo may grow between asking its length and reading it.
  std::string content(std::size_t(std::max(e->sx_GetBlobLength(c->name.c_str()), 0)), '\0');
  for (int got = 0;; content.resize(std::size_t(got))) {
    got = std::max(e->sx_GetBlobEx(c->name.c_str(), content.data(), static_cast<int>(content.size())), 0);
    if (std::size_t(got) <= content.size()) {
      content.resize(std::size_t(got));
      break;
    }
  }
  if (recno != back) e->sx_Go(back);
  buffer.values[i] = std::move(content);
}

bool TZorvTable::GetFieldData(const data::Field& field, Value& out) const {
  if (!field.IsCalculated() && data::IsBlobType(field.DataType()))
    if (RecordBuffer* b = ReadBuffer()) LoadBlob(*b, field);
  return DataSet::GetFieldData(field, out);
}

std::unique_ptr<data::BlobStream> TZorvTable::CreateBlobStream(data::Field& field, data::BlobMode mode) {
  CheckBlobStream(field, mode);
  // A stream opened only to write starts empty: the stored value is not read for it.
  std::string content;
  if (mode != data::BlobMode::Write) {
    Value v = field.AsVariant();
    if (auto* text = std::get_if<std::string>(&v)) content = std::move(*text);
  }
  return std::make_unique<TZrvBlobStream>(*this, field, mode, std::move(content));
}

GetResult TZorvTable::GetRecord(RecordBuffer& buffer, GetMode mode, bool) {
  auto e = Sel();
  for (;;) {
    int before = top_ || bottom_ ? 0 : e->sx_RecNo();
    GetResult r = GetResult::OK;
    switch (mode) {
      case GetMode::Current:
        if (e->sx_RecCount() == 0 || (e->sx_Bof() && e->sx_Eof())) {
          r = GetResult::Eof;
        } else if (e->sx_Eof()) {
          if (EOFAction == TEOFAction::eaMoveLast) e->sx_GoBottom();
          if (e->sx_Eof()) r = GetResult::Eof;
        }
        break;
      case GetMode::Next:
        if (top_) e->sx_GoTop(); else e->sx_Skip(1);
        if (e->sx_Eof() || e->sx_RecNo() == before) {
          e->sx_GoBottom();
          if (!e->sx_Eof()) e->sx_Skip(1);  // stand after the last record
          r = GetResult::Eof;
        }
        break;
      case GetMode::Prior:
        if (bottom_) e->sx_GoBottom(); else e->sx_Skip(-1);
        if (e->sx_Bof() || e->sx_Eof() || e->sx_RecNo() == before) {
          e->sx_GoTop();
          r = GetResult::Bof;
        }
        break;
    }
    top_ = bottom_ = false;
    if (r != GetResult::OK) return r;
    ReadRecord(buffer, e->sx_RecNo());
    if (AcceptRecord(buffer)) return GetResult::OK;
    e = Sel();  // a filter handler may have moved to another work area
    if (mode == GetMode::Current) return GetResult::Eof;
  }
}

void TZorvTable::InternalFirst() {
  Sel()->sx_GoTop();
  top_ = true;
  bottom_ = false;
}

void TZorvTable::InternalLast() {
  Sel()->sx_GoBottom();
  bottom_ = true;
  top_ = false;
}

bool TZorvTable::BookmarkValid(const Bookmark& bookmark) const {
  int n = int(data::BookmarkInt(bookmark));
  if (n <= 0 || area_ <= 0) return false;
  auto e = Sel();
  if (n > e->sx_RecCount()) return false;
  int here = e->sx_RecNo();
  bool hereEof = e->sx_Eof();
  e->sx_Go(n);
  bool ok = !(e->sx_Deleted() && e->sx_SysProp(sde::DeletedHidden, 0));
  if (hereEof) {
    e->sx_GoBottom();
    e->sx_Skip(1);
  } else {
    e->sx_Go(here);
  }
  return ok;
}

void TZorvTable::InternalGotoBookmark(const Bookmark& bookmark) {
  if (!BookmarkValid(bookmark)) Fail("InternalGotoBookmark", 0x80048108, W("Плохая закладка"));
  Sel()->sx_Go(int(data::BookmarkInt(bookmark)));
  top_ = bottom_ = false;
}

int TZorvTable::CompareBookmarks(const Bookmark& a, const Bookmark& b) const {
  if (a.empty() || b.empty()) return 2;
  int64_t x = data::BookmarkInt(a), y = data::BookmarkInt(b);
  if (!indexName_.empty() && area_ > 0) {
    auto e = Sel();
    int here = e->sx_RecNo();
    std::string key = e->sx_IndexKey();
    e->sx_Go(int(x));
    std::string ka = e->sx_EvalString(key.c_str());
    e->sx_Go(int(y));
    std::string kb = e->sx_EvalString(key.c_str());
    e->sx_Go(here);
    if (ka != kb) {
      int c = ka < kb ? -1 : 1;
      return e->sx_SysProp(sde::OrderDescending, 0) ? -c : c;
    }
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---- Counts and positions --------------------------------------------------------------------------

void TZorvTable::RefreshCounts() const {
  if (!countsStale_ && recordCount_ >= 0) return;
  auto e = Sel();
  rawCount_ = e->sx_RecCount();
  switch (SequencedCount) {
    case TSequencedCount::scAll: recordCount_ = e->sx_Count(); break;
    case TSequencedCount::scFilterOnly: recordCount_ = e->sx_QueryRecCount(); break;
    case TSequencedCount::scRaw: recordCount_ = rawCount_; break;
  }
  countsStale_ = false;
}

int TZorvTable::GetRecordCount() const {
  if (area_ <= 0) return 0;
  RefreshCounts();
  return recordCount_;
}

int TZorvTable::RecCount() {
  if (area_ <= 0) return 0;
  countsStale_ = true;
  RefreshCounts();
  return rawCount_;
}

int TZorvTable::CountRecords() { return area_ > 0 ? Sel()->sx_Count() : 0; }

int TZorvTable::GetRecNo() const {
  if (area_ <= 0 || !cursorOpen_) return 0;
  const RecordBuffer* b = ActiveBuffer();
  int physical = b ? int(data::BookmarkInt(b->bookmark)) : 0;
  if (indexName_.empty() || tableType_ == TZorvTableType::ttSXNTX) return physical;
  auto e = Sel();
  int here = e->sx_RecNo();
  e->sx_Go(physical);
  double pos = e->sx_OrderPosGet();
  e->sx_Go(here);
  RefreshCounts();
  return int(pos * recordCount_);
}

void TZorvTable::InternalSetRecNo(int value) {
  auto e = Sel();
  e->sx_Go(value);
}

int TZorvTable::RecNo() {
  if (area_ <= 0) return 0;
  if (speedMode_) return Sel()->sx_RecNo();
  const RecordBuffer* b = ActiveBuffer();
  return b && BufferedRecordCount() > 0 ? int(data::BookmarkInt(b->bookmark)) : 0;
}

void TZorvTable::SetRecNo(int recno) {
  if (area_ <= 0) return;
  if (speedMode_) {
    Sel()->sx_Go(recno);
    return;
  }
  CheckBrowseMode();
  DoBeforeScroll();
  Sel()->sx_Go(recno);
  top_ = bottom_ = false;
  Resync({false, true});
  DoAfterScroll();
}

void TZorvTable::SetSpeedMode(bool value) {
  if (value == speedMode_) return;
  if (value && Active() && BufferedRecordCount() > 0) UpdateCursorPos();
  speedMode_ = value;
  if (!value && Active()) AfterEngineMove();
}

// The dataset shows where the engine stands.
void TZorvTable::AfterEngineMove() {
  top_ = bottom_ = false;
  CursorPosChanged();
  ContentChanged();
  Resync({false, true});
}

// ---- Navigation honouring the speed mode ------------------------------------------------------------

void TZorvTable::First() {
  if (speedMode_ && area_ > 0) {
    Sel()->sx_GoTop();
    return;
  }
  DataSet::First();
}

void TZorvTable::Next() { MoveBy(1); }
void TZorvTable::Prior() { MoveBy(-1); }

int TZorvTable::MoveBy(int distance) {
  if (speedMode_ && area_ > 0) {
    Sel()->sx_Skip(distance);
    return distance;
  }
  return DataSet::MoveBy(distance);
}

bool TZorvTable::Eof() {
  if (area_ > 0 && speedMode_) return Sel()->sx_Eof() != 0;
  return DataSet::Eof();
}

// ---- Editing ---------------------------------------------------------------------------------------

void TZorvTable::InternalEdit() {
  auto e = Sel();
  RecordBuffer& b = *ActiveBuffer();
  int recno = speedMode_ ? e->sx_RecNo() : int(data::BookmarkInt(b.bookmark));
  if (!e->sx_Rlock(recno)) {
    if (ErrorsReported())
      Fail("DoBeforeEdit", 0x800480EA,
           W("Не удалось заблокировать запись. Возможно занята другим пользователем или задачей."));
    data::Abort();
  }
  // Editing starts from the stored values, not from what was buffered.
  e->sx_Go(recno);
  ReadRecord(b, recno);
  GetCalcFields(b);
}

void TZorvTable::InternalInsert() { insertFrom_ = RecNo(); }

void TZorvTable::InternalInitRecord(RecordBuffer& buffer) {
  DataSet::InternalInitRecord(buffer);
  if (auto* zb = dynamic_cast<ZorvRecordBuffer*>(&buffer)) {
    zb->blobModified.assign(zb->values.size(), false);
    zb->blobUnread.assign(zb->values.size(), false);
  }
}

void TZorvTable::InternalCancel() {
  if (area_ > 0) Sel()->sx_Unlock(0);
  if (State() == data::DataSetState::Insert && insertFrom_ > 0) {
    Sel()->sx_Go(insertFrom_);
    top_ = bottom_ = false;
    if (RecordBuffer* b = ActiveBuffer()) {
      b->bookmark = data::IntBookmark(insertFrom_);
      b->flag = BookmarkFlag::Current;
    }
  }
  insertFrom_ = 0;
}

void TZorvTable::Cancel() {
  DataSet::Cancel();
  if (area_ > 0) Sel()->sx_Unlock(0);
}

void TZorvTable::SetFieldData(data::Field& field, const Value& value) {
  if (!field.IsCalculated() && State() != data::DataSetState::Edit && State() != data::DataSetState::Insert &&
      State() != data::DataSetState::SetKey && State() != data::DataSetState::CalcFields &&
      State() != data::DataSetState::Filter)
    Fail("SetFieldData", 0x800480F6, W("Операция возможна в режиме Изменения или Создания новой записи"));
  DataSet::SetFieldData(field, value);
  if (data::IsBlobType(field.DataType()))
    if (auto* zb = dynamic_cast<ZorvRecordBuffer*>(ActiveBuffer()))
      if (std::size_t(field.Index()) < zb->blobModified.size()) {
        zb->blobModified[std::size_t(field.Index())] = true;
        zb->blobUnread[std::size_t(field.Index())] = false;
      }
}

// The record buffer as a raw DBF record, over `current` (the stored record); raises before
// anything is written when a value does not fit its column.
std::string TZorvTable::WriteNativeToSDE(const RecordBuffer& buffer, const std::string& current) const {
  std::string raw = current;
  raw.resize(std::size_t(recSize_), ' ');
  TZrvEnv* env = TZrvEnv::First();
  int epoch = env ? env->Epoch() : 1980;
  for (int i = 0; i < FieldIndexCount(); ++i) {
    const data::Field& f = Fields(i);
    if (f.IsCalculated()) continue;
    const TFieldInfo* c = Column(f.FieldName());
    if (!c || std::size_t(f.Index()) >= buffer.values.size()) continue;
    const Value& v = buffer.values[std::size_t(f.Index())];
    bool null = data::IsNull(v);
    auto put = [&](const std::string& text) {
      if (int(text.size()) > c->width)
        Fail("WriteNativeToSDE", 0x800480F7, W("Значение выходит за допустимые размеры"));
      std::string cell = text;
      if (c->type == 'C') cell.resize(std::size_t(c->width), ' ');
      else cell.insert(0, std::size_t(c->width) - cell.size(), ' ');
      raw.replace(std::size_t(c->offset), std::size_t(c->width), cell);
    };
    switch (c->type) {
      case 'C': put(null ? std::string() : data::ValueToText(v)); break;
      case 'N':
      case 'F': {
        if (null) { put(""); break; }
        double d = 0;
        if (auto* x = std::get_if<double>(&v)) d = *x;
        else if (auto* n = std::get_if<int64_t>(&v)) d = double(*n);
        else if (auto* cur = std::get_if<data::Currency>(&v)) d = cur->ToDouble();
        put(base::fixedText(d, c->decimals));
        break;
      }
      case 'L': put(null ? std::string() : std::get_if<bool>(&v) && std::get<bool>(v) ? "T" : "F"); break;
      case 'D': {
        if (null) { put(""); break; }
        int32_t j = std::get_if<data::Date>(&v) ? std::get<data::Date>(v).julian
                    : std::get_if<data::DateTime>(&v) ? std::get<data::DateTime>(v).julian : 0;
        if (j == 0) { put(""); break; }
        base::Ymd d = base::ymdFromJulian(j);
        if (d.year < 100) {
          // Two-digit years are widened by the epoch.
          int y = d.year + epoch / 100 * 100;
          if (y < epoch) y += 100;
          else if (y > epoch + 100) y -= 100;
          d.year = y;
        }
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
        put(b);
        break;
      }
      case 'I': {
        int64_t n = null ? 0 : std::get_if<int64_t>(&v) ? std::get<int64_t>(v) : int64_t(std::llround(std::get_if<double>(&v) ? std::get<double>(v) : 0));
        if (n > INT32_MAX || n < INT32_MIN) Fail("WriteNativeToSDE", 0x800480F7, W("Значение выходит за допустимые размеры"));
        WriteLE<int32_t>(raw, c->offset, int32_t(n));
        break;
      }
      case 'B': WriteLE<double>(raw, c->offset, null ? 0.0 : std::get_if<double>(&v) ? std::get<double>(v) : std::get_if<int64_t>(&v) ? double(std::get<int64_t>(v)) : 0.0); break;
      case 'Y': WriteLE<int64_t>(raw, c->offset, null ? 0 : std::get_if<data::Currency>(&v) ? std::get<data::Currency>(v).units : data::Currency::FromDouble(std::get_if<double>(&v) ? std::get<double>(v) : 0).units); break;
      case 'T': {
        auto* dt = std::get_if<data::DateTime>(&v);
        WriteLE<int32_t>(raw, c->offset, dt ? dt->julian : 0);
        WriteLE<int32_t>(raw, c->offset + 4, dt ? dt->ms : 0);
        break;
      }
      default: break;  // memo references stay; the values go after the record
    }
  }
  return raw;
}

void TZorvTable::WriteBlobs(const RecordBuffer& buffer) {
  auto* zb = dynamic_cast<const ZorvRecordBuffer*>(&buffer);
  auto e = Sel();
  for (int i = 0; i < FieldIndexCount(); ++i) {
    const data::Field& f = Fields(i);
    if (f.IsCalculated() || !data::IsBlobType(f.DataType())) continue;
    if (zb && std::size_t(i) < zb->blobModified.size() && !zb->blobModified[std::size_t(i)]) continue;
    const Value& v = buffer.values[std::size_t(f.Index())];
    std::string content = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
    int written = e->sx_PutBlob(f.FieldName().c_str(), content.data(), int(content.size()));
    if (written != int(content.size())) Fail("InternalPost", 0x80048109, W("Ошибка записи Blob"));
  }
}

void TZorvTable::InternalPost() {
  auto e = Sel();
  RecordBuffer& b = *ActiveBuffer();
  bool inserting = State() == data::DataSetState::Insert;
  int recno = inserting ? 0 : int(data::BookmarkInt(b.bookmark));
  std::string stored(std::size_t(recSize_), ' ');
  if (!inserting) {
    e->sx_Go(recno);
    e->sx_GetRecord(stored.data());
  }
  // Every value is converted before anything is written: a value that does not fit leaves the
  // table untouched.
  std::string raw = WriteNativeToSDE(b, stored);
  if (inserting) {
    raw[0] = ' ';
    MarkStale();
    if (!appendPending_ && !e->sx_AppendBlank()) Fail("InternalPost", errc::OtherException, e->sx_LastError());
    recno = e->sx_RecNo();
    e->sx_GetRecord(stored.data());
    // The new record keeps its own blank memo references.
    for (const auto& c : columns_)
      if (IsMemoType(c.type)) raw.replace(std::size_t(c.offset), std::size_t(c.width), stored, std::size_t(c.offset), std::size_t(c.width));
  }
  try {
    if (!e->sx_PutRecord(raw.data())) Fail("InternalPost", errc::OtherException, e->sx_LastError());
    WriteBlobs(b);
    if (!e->sx_Commit()) Fail("InternalPost", errc::OtherException, e->sx_LastError());
  } catch (...) {
    // Nothing half-written stays: an edit returns to the stored record, an insert goes away.
    e->sx_PutRecord(stored.data());
    if (inserting) e->sx_Delete();
    e->sx_Commit();
    e->sx_Unlock(0);
    throw;
  }
  e->sx_Unlock(0);
  b.bookmark = data::IntBookmark(e->sx_RecNo());
  b.flag = BookmarkFlag::Current;
  top_ = bottom_ = false;
  insertFrom_ = 0;
  appendPending_ = false;
  MarkStale();
  if (IsTmpTable && UpdateBatchMode == TUpdateBatchMode::bsCurrentRecord) SendRowIfBatch(1);
}

void TZorvTable::InternalDelete() {
  if (readOnly_ && ErrorsReported())
    Fail("InternalDelete", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
  auto e = Sel();
  RecordBuffer& b = *ActiveBuffer();
  int r = speedMode_ ? e->sx_RecNo() : int(data::BookmarkInt(b.bookmark));
  int64_t serverRecNo = 0;
  if (IsTmpTable && UpdateBatchMode == TUpdateBatchMode::bsCurrentRecord)
    if (data::Field* f = FindField(kRecNoField)) serverRecNo = f->AsInteger();
  std::string condition = base::upper1251(e->sx_IndexCondition());
  if (Contains(condition, "DELETED()") || e->sx_SysProp(sde::DeletedHidden, 0)) {
    // The deleted row disappears: move to the next one, or to the last when there is none.
    e->sx_Go(r);
    e->sx_Skip(1);
    int n = e->sx_Eof() ? 0 : e->sx_RecNo();
    e->sx_Go(r);
    if (!e->sx_Delete() || !e->sx_Commit()) Fail("InternalDelete", errc::OtherException, e->sx_LastError());
    if (n) e->sx_Go(n); else e->sx_GoBottom();
  } else {
    e->sx_Go(r);
    if (!e->sx_Delete() || !e->sx_Commit()) Fail("InternalDelete", errc::OtherException, e->sx_LastError());
  }
  top_ = bottom_ = false;
  MarkStale();
  if (serverRecNo > 0) SendRowIfBatch(-serverRecNo);
}

void TZorvTable::Append() {
  if (speedMode_) {
    if (readOnly_ && ErrorsReported())
      Fail("Append", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
    if (area_ > 0) {
      Sel()->sx_AppendBlank();
      appendPending_ = true;
    }
    MarkStale();
    return;
  }
  MarkStale();
  DataSet::Append();
}

void TZorvTable::AppendBlank() { Append(); }

void TZorvTable::Commit() {
  if (speedMode_) {
    if (readOnly_ && ErrorsReported())
      Fail("Commit", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
    if (area_ > 0) Sel()->sx_Commit();
    appendPending_ = false;
    return;
  }
  if (State() == data::DataSetState::Edit || State() == data::DataSetState::Insert) Post();
}

void TZorvTable::DeleteRecord() { Delete(); }

// ---- Orders ----------------------------------------------------------------------------------------

std::string TZorvTable::IndexFilePath(const std::string& name, bool single) const {
  std::string file = name;
  if (file.find_first_of("\\/") == std::string::npos) file = TableFolder() + file;
  if (base::extension(file).empty()) {
    if (tableType_ == TZorvTableType::ttSXNTX) file += ".NTX";
    else if (tableType_ == TZorvTableType::ttSXNSX || tableType_ == TZorvTableType::ttSXNSX_DBT) file += ".NSX";
    else if (tableType_ != TZorvTableType::ttSXNONE) file += single ? ".IDX" : ".CDX";
  }
  return file;
}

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
  if (!found) return 0;
  int order = e->sx_IndexOpen(found->c_str());
  indexDefsStale_ = true;
  return order;
}

void TZorvTable::ApplyOrder(int order) {
  Sel()->sx_SetOrder(order);
  MarkStale();
}

void TZorvTable::SetIndexName(const std::string& name) {
  if (name == indexName_) return;
  if (tableType_ == TZorvTableType::ttSXNTX && base::equalNoCase1251(BaseNameOf(name), BaseNameOf(indexName_))) return;
  indexName_ = name;
  if (area_ <= 0) return;
  if (Active()) CheckBrowseMode();
  int order = OrderOfName(name);
  if (!name.empty() && order <= 0 && Active() && ErrorsReported())
    Fail("SetIndexName", 0x80048102, W("Неверное значение IndexName : ") + name);
  ApplyOrder(order);
  if (Active()) {
    if (masterLink_.Active() && !masterLink_.Fields().empty()) {
      lastMasterKey_.clear();
      MasterChanged();
    }
    AfterEngineMove();
  }
}

void TZorvTable::SetExtraIndexes(const std::vector<std::string>& files) {
  if (files == extraIndexes_) return;
  indexName_.clear();
  extraIndexes_ = files;
  indexDefsStale_ = true;
  if (area_ > 0) ActivateIndexes();
}

void TZorvTable::ActivateIndexes() {
  if (extraIndexes_.empty()) return;
  auto e = Sel();
  int noted = e->sx_IndexOrd();
  e->sx_CloseIndexes();
  if (tableType_ != TZorvTableType::ttSXNTX) {
    std::string structural = base::changeExtension(base::toLinuxPath(FullFileName()), ".CDX");
    if (auto found = base::findExisting(structural)) e->sx_IndexOpen(found->c_str());
  }
  e->sx_SetOrder(0);
  int first = 0;
  for (const std::string& entry : extraIndexes_) {
    if (base::trimmed(entry).empty()) continue;
    auto found = base::findExisting(base::toLinuxPath(IndexFilePath(base::trimmed(entry), true)));
    if (!found) {
      if (ErrorsReported()) Fail("ActivateIndexes", 0x80048102, W("Неверное значение IndexName : ") + entry);
      continue;
    }
    int order = e->sx_IndexOpen(found->c_str());
    if (!first) first = order;
  }
  if (!noted && first && indexName_.empty()) {
    indexName_ = extraIndexes_.front();
    noted = first;
  }
  e->sx_SetOrder(noted);
  indexDefsStale_ = true;
  MarkStale();
  if (cursorOpen_ && Active()) AfterEngineMove();
}

const std::vector<TZorvIndexDef>& TZorvTable::IndexDefs() {
  if (area_ > 0 && indexDefsStale_) RebuildIndexDefs();
  return indexDefs_;
}

void TZorvTable::RebuildIndexDefs() {
  auto e = Sel();
  int count = int(e->sx_SysProp(sde::OrderCount, 0));
  int noted = e->sx_IndexOrd();
  indexDefs_.clear();
  for (int i = 1; i <= count; ++i) {
    if (tableType_ == TZorvTableType::ttSXNTX && std::string(e->sx_IndexName(i)).empty()) continue;
    e->sx_SetOrder(i);
    TZorvIndexDef d;
    d.expression = base::upper1251(e->sx_IndexKey());
    d.name = tableType_ == TZorvTableType::ttSXNTX ? std::string(e->sx_IndexName(i)) : std::string(e->sx_TagName(i));
    if (d.name.empty() || d.expression.empty()) {
      e->sx_SetOrder(noted);
      Fail("UpdateIndexDefs", 0x80048107, W("Ошибочный индексный файл или тег"));
    }
    int type = e->sx_IndexType();
    d.options.unique = type == sde::IndexUnique || type == sde::IndexConditionalUnique;
    d.options.caseInsensitive = Contains(d.expression, "UPPER(");
    d.options.descending = e->sx_SysProp(sde::OrderDescending, 0) != 0;
    d.options.nonMaintained = tableType_ == TZorvTableType::ttSXNTX;
    bool expression = d.expression.find_first_of("+(-") != std::string::npos;
    d.fields = expression ? std::string() : std::string(e->sx_IndexKeyField());
    d.source = e->sx_IndexName(i);
    indexDefs_.push_back(d);
  }
  e->sx_SetOrder(noted);
  indexDefsStale_ = false;
}

int TZorvTable::Index(const std::string& file, const std::string& key, bool unique, bool descending,
                      const std::string& condition) {
  CheckOpen("Index");
  if (base::trimmed(file).empty()) Fail("Index", 0x800480FA, W("Пустой параметр наименование индексного файла"));
  if (base::trimmed(key).empty()) Fail("Index", 0x800480FB, W("Пустой параметр индексного выражения"));
  auto e = Sel();
  if (e->sx_EvalTest(key.c_str()) == 0) Fail("Index", 0x800480FC, W("Ошибка в индексном выражении [") + key + "]");
  std::string path = base::resolveForCreate(base::toLinuxPath(IndexFilePath(file, true)));
  int r = e->sx_Index(path.c_str(), key.c_str(), unique, descending, condition.empty() ? nullptr : condition.c_str());
  if (!creatingTable_) {
    indexName_ = file;
    indexDefsStale_ = true;
    MarkStale();
    if (Active()) AfterEngineMove();
  }
  return r;
}

int TZorvTable::IndexTag(const std::string& file, const std::string& tag, const std::string& key, bool unique,
                         bool descending, const std::string& condition) {
  CheckOpen("IndexTag");
  if (base::trimmed(tag).empty() && ErrorsReported())
    Fail("IndexTag", 0x800480FF, W("Неопределен параметр в методе IndexTag:наименование тега"));
  if (base::trimmed(key).empty() && ErrorsReported()) Fail("IndexTag", 0x800480FB, W("Пустой параметр индексного выражения"));
  auto e = Sel();
  if (e->sx_EvalTest(key.c_str()) == 0) Fail("IndexTag", 0x800480FC, W("Ошибка в индексном выражении [") + key + "]");
  std::string path = file.empty() ? std::string() : base::resolveForCreate(base::toLinuxPath(IndexFilePath(file, false)));
  int r = e->sx_IndexTag(path.empty() ? nullptr : path.c_str(), base::trimmed(tag).c_str(), key.c_str(), unique, descending,
                         condition.empty() ? nullptr : condition.c_str());
  if (!creatingTable_) {
    indexName_ = tag;
    ApplyOrder(e->sx_TagArea(base::trimmed(tag).c_str()));
    indexDefsStale_ = true;
    if (Active()) AfterEngineMove();
  }
  return r;
}

void TZorvTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options) {
  CheckOpen("AddIndex");
  std::string key = fields;
  if (fields.find(';') != std::string::npos) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= fields.size()) {
      auto semi = fields.find(';', start);
      std::string f = base::trimmed(fields.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
      start = semi == std::string::npos ? fields.size() + 1 : semi + 1;
      if (f.empty()) continue;
      const TFieldInfo* c = Column(f);
      FieldType t = c ? FieldTypeOf(*c) : FieldType::Unknown;
      std::string width = std::to_string(c ? c->width : 10);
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
  if (options.caseInsensitive) key = "Upper(" + key + ")";
  if (options.nonMaintained)
    Index(name, key, options.unique, options.descending);
  else
    IndexTag("", name, key, options.unique, options.descending);
}

std::string TZorvTable::IndexKey() {
  if (area_ <= 0) return {};
  if (indexName_.empty()) Fail("IndexKey", 0x800480F4, W("Операция требует активный индекс"));
  return Sel()->sx_IndexKey();
}

int TZorvTable::IndexOrd() {
  CheckOpen("IndexOrd");
  return Sel()->sx_IndexOrd();
}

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
  scoped_ = !std::string(e->sx_GetScope(0)).empty();
  MarkStale();
  if (Active()) AfterEngineMove();
  return r;
}

void TZorvTable::SetScopeBegin(const std::string& value) {
  scopeBegin_ = value;
  if (scoped_) SetScoped(true);
}

void TZorvTable::SetScopeEnd(const std::string& value) {
  scopeEnd_ = value;
  if (scoped_) SetScoped(true);
}

void TZorvTable::SetScoped(bool value) {
  if (area_ <= 0) {
    scoped_ = value;
    return;
  }
  if (value) SetScope(scopeBegin_, scopeEnd_);
  else SetScope("", "");
}

void TZorvTable::SetMasterSource(data::DataSource* source) {
  if (source && source->GetDataSet() == this)
    Fail("SetMasterSource", 0x8004810B, W("Циклическая ссылка Datasource не допускается"));
  if (source && source->GetDataSet() && source->GetDataSet()->GetDataSource() &&
      source->GetDataSet()->GetDataSource()->GetDataSet() == this)
    Fail("SetMasterSource", 0x8004810B, W("Циклическая ссылка Datasource не допускается"));
  masterLink_.SetDataSource(source);
  if (source && !masterLink_.FieldNames().empty()) MasterChanged();
}

void TZorvTable::SetMasterFields(const std::string& fields) {
  masterLink_.SetFieldNames(fields);
  if (masterLink_.GetDataSource() && !fields.empty()) MasterChanged();
}

// The master's values as a key of this table's active order.
std::string TZorvTable::MasterKey() const {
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
        if (int(s.size()) < f.Size()) s.resize(std::size_t(f.Size()), ' ');
        key += s;
        break;
      }
      case FieldType::SmallInt:
      case FieldType::Integer:
      case FieldType::LargeInt:
      case FieldType::Float:
      case FieldType::Currency: {
        std::string s = data::IsNull(v) ? std::string("0") : NumberText(f.AsFloat());
        int width = 0;
        if (auto* master = dynamic_cast<const TZorvTable*>(f.GetDataSet()))
          if (const TFieldInfo* c = master->Column(f.FieldName())) width = c->width;
        std::string detailField = i < keyFields.size() ? keyFields[i] : std::string();
        bool str = Contains(activeKey, "STR(" + base::upper1251(detailField));
        if (width == 0) width = int(s.size());
        if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), str ? ' ' : '0');
        key += s;
        break;
      }
      case FieldType::Boolean: key += f.AsBoolean() ? "T" : "F"; break;
      case FieldType::Date:
      case FieldType::DateTime: key += data::IsNull(v) ? std::string(8, ' ') : base::dtos(f.AsDate().julian); break;
      default: key += data::ValueToText(v); break;
    }
  }
  return key;
}

void TZorvTable::MasterChanged() {
  if (Active()) CheckBrowseMode();
  if (area_ <= 0 || masterLink_.Fields().empty()) return;
  std::string key = MasterKey();
  if (masterApplied_ && key == lastMasterKey_ && indexName_ == lastMasterIndex_) return;
  lastMasterKey_ = key;
  lastMasterIndex_ = indexName_;
  if (indexName_.empty()) Fail("MasterChanged", 0x800480F4, W("Операция требует активный индекс"));
  auto e = Sel();
  if (!e->sx_SetScope(key.c_str(), key.c_str())) Fail("MasterChanged", 0x8004810A, W("Ошибка при установке Scope"));
  masterApplied_ = true;
  MarkStale();
  e->sx_GoTop();
  if (Active() && cursorOpen_) {
    top_ = bottom_ = false;
    ContentChanged();
    DataSet::First();
  }
}

void TZorvTable::DoOnNewRecord() {
  if (masterLink_.Active() && !masterLink_.Fields().empty()) {
    std::vector<std::string> detail = KeyFields(IndexKey());
    const auto& master = masterLink_.Fields();
    for (std::size_t i = 0; i < master.size() && i < detail.size(); ++i)
      if (data::Field* f = FindField(detail[i])) f->SetAsVariant(master[i]->AsVariant());
  }
  DataSet::DoOnNewRecord();
}

// ---- Filters and search ----------------------------------------------------------------------------

int TZorvTable::EngineQuery(const std::string& expression) {
  auto e = Sel();
  int r = e->sx_Query(expression.c_str());
  MarkStale();
  return r;
}

void TZorvTable::ApplyFilter() {
  if (area_ <= 0) return;
  EngineQuery(Filtered() ? Filter() : std::string());
}

void TZorvTable::SetFilterText(std::string text) {
  DataSet::SetFilterText(text);
  if (area_ > 0 && cursorOpen_ && Filtered()) Query(text);
}

void TZorvTable::SetFiltered(bool value) {
  DataSet::SetFiltered(value);
  if (area_ > 0 && cursorOpen_) Query(value ? Filter() : std::string());
}

int TZorvTable::Query(const std::string& expression) {
  if (area_ <= 0) return 0;
  if (speedMode_) return EngineQuery(expression);
  if (!expression.empty() && Sel()->sx_EvalTest(expression.c_str()) != sde::EvalLogical)
    Fail("Query", 0x80048101, W("Ошибка в выражении запроса"));
  if (Active()) DoBeforeScroll();
  int r = EngineQuery(expression);
  if (Active()) {
    AfterEngineMove();
    DoAfterScroll();
  }
  return r;
}

void TZorvTable::InternalRefresh() {
  auto e = Sel();
  // Going to the record again reads it afresh from the file (others may have changed it).
  if (!e->sx_Eof()) e->sx_Go(e->sx_RecNo());
  std::string filter = e->sx_DBFilter();
  if (!filter.empty() && e->sx_QueryTest(filter.c_str()) > 0) {
    int here = e->sx_RecNo();
    e->sx_Query(filter.c_str());
    e->sx_Go(here);
  }
  MarkStale();
}

void TZorvTable::Pack() {
  if (readOnly_ && ErrorsReported()) Fail("Pack", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
  if (!exclusive_ && ErrorsReported())
    Fail("Pack", 0x80048100, W("Таблица должна быть открыта в монопольном режиме для выполнения этой операции"));
  CheckOpen("Pack");
  Sel()->sx_Pack();
  MarkStale();
  if (Active()) AfterEngineMove();
}

bool TZorvTable::IsEncrypted(int area) {
  CheckOpen("IsEncrypted");
  return Sel()->sx_IsEncrypted(area ? area : area_) != 0;
}

// The key text of a value for a seek.
std::string TZorvTable::ValueKeyText(const data::Field& /*field*/, const Value& value, bool upper) const {
  if (auto* s = std::get_if<std::string>(&value)) return upper ? base::upper1251(*s) : *s;
  if (auto* b = std::get_if<bool>(&value)) return *b ? ".T." : ".F.";
  if (auto* d = std::get_if<data::Date>(&value)) return base::dtos(d->julian);
  if (auto* dt = std::get_if<data::DateTime>(&value)) return base::dtos(dt->julian);
  return data::ValueToText(value);
}

bool TZorvTable::Locate(std::string_view keyFields, const std::vector<Value>& keyValues, data::LocateOptions options) {
  if (area_ <= 0) return false;
  // Rows the dataset's own filter handler hides are not the engine's to know: the framework searches.
  if (Filtered() && OnFilterRecord) return DataSet::Locate(keyFields, keyValues, options);
  CheckBrowseMode();
  DoBeforeScroll();
  auto fields = GetFieldList(keyFields);
  if (fields.size() != keyValues.size()) return false;
  auto e = Sel();
  int startRec = RecNo();
  int startOrder = e->sx_IndexOrd();
  int orderCount = int(e->sx_SysProp(sde::OrderCount, 0));
  bool found = false;

  // A single key field with an order over it: seek.
  if (fields.size() == 1 && orderCount > 0 && !data::IsNull(keyValues[0])) {
    std::string name = base::upper1251(fields[0]->FieldName());
    auto fits = [&](int order) {
      e->sx_SetOrder(order);
      std::string keyField = base::upper1251(e->sx_IndexKeyField());
      std::string key = base::upper1251(e->sx_IndexKey());
      bool upperKey = Contains(key, "UPPER(");
      return keyField == name && key.find_first_of("+-") == std::string::npos && upperKey == options.caseInsensitive &&
             !Contains(key, "STR(") && !Contains(key, "DTOS(") && e->sx_IndexCondition()[0] == 0;
    };
    int use = 0;
    if (startOrder && fits(startOrder)) use = startOrder;
    for (int i = 1; !use && i <= orderCount; ++i)
      if (fits(i)) use = i;
    if (use && (fields[0]->DataType() == FieldType::String || fields[0]->DataType() == FieldType::FixedChar)) {
      e->sx_SetOrder(use);
      std::string keyText = ValueKeyText(*fields[0], keyValues[0], options.caseInsensitive);
      if (!options.partialKey && int(keyText.size()) < fields[0]->Size())
        keyText.resize(std::size_t(fields[0]->Size()), ' ');
      long match = e->sx_SysProp(sde::SeekMatchGet, 0);
      e->sx_SysProp(sde::SeekMatchSet, options.partialKey ? 0 : 1);
      int seek = e->sx_Seek(keyText.c_str());
      found = options.partialKey ? seek != 0 : seek != 0 && e->sx_Found();
      e->sx_SysProp(sde::SeekMatchSet, match);
    }
    e->sx_SetOrder(startOrder);
  }

  if (!found) {
    // Then a filter condition through the engine's query.
    int at = FindByQuery(SearchCondition(fields, keyValues, options));
    found = at > 0;
    if (found) e->sx_Go(at);
  }

  if (found) {
    if (!speedMode_) AfterEngineMove();
    DoAfterScroll();
  } else if (startRec > 0) {
    e->sx_Go(startRec);
  }
  return found;
}

std::vector<Value> TZorvTable::Lookup(std::string_view keyFields, const std::vector<Value>& keyValues,
                                      std::string_view resultFields, data::LocateOptions options) {
  if (area_ <= 0) return {};
  if (Filtered() && OnFilterRecord) return DataSet::Lookup(keyFields, keyValues, resultFields, options);
  CheckBrowseMode();
  auto keys = GetFieldList(keyFields);
  auto results = GetFieldList(resultFields);
  if (keys.size() != keyValues.size() ||
      std::any_of(keyValues.begin(), keyValues.end(), [](const Value& v) { return data::IsNull(v); }))
    return {};
  auto e = Sel();
  int here = e->sx_RecNo();
  bool hereEof = e->sx_Eof();
  std::vector<Value> out;
  // The matching record is read into a buffer of its own: the dataset does not move.
  int at = FindByQuery(SearchCondition(keys, keyValues, options));
  if (at > 0) {
    e->sx_Go(at);
    ZorvRecordBuffer temp;
    ReadRecord(temp, at);
    for (data::Field* f : results)
      out.push_back(f->Index() >= 0 && std::size_t(f->Index()) < temp.values.size() ? temp.values[std::size_t(f->Index())]
                                                                                    : Value());
  }
  if (hereEof) {
    e->sx_GoBottom();
    e->sx_Skip(1);
  } else {
    e->sx_Go(here);
  }
  return out;
}

// An xBase condition that holds for the records whose fields equal the values.
std::string TZorvTable::SearchCondition(const std::vector<data::Field*>& fields, const std::vector<Value>& values,
                                        data::LocateOptions options) const {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const data::Field& f = *fields[i];
    const Value& v = values[i];
    const std::string& name = f.FieldName();
    switch (f.DataType()) {
      case FieldType::String:
      case FieldType::FixedChar:
      case FieldType::Memo: {
        std::string s = data::IsNull(v) ? std::string() : data::ValueToText(v);
        if (options.caseInsensitive) s = base::upper1251(s);
        if (!options.partialKey && int(s.size()) < f.Size()) s.resize(std::size_t(f.Size()), ' ');
        std::string lhs = options.caseInsensitive ? "UPPER(" + name + ")" : name;
        // A partial key compares the start of the field; a whole key the padded field.
        parts.push_back(options.partialKey ? "LEFT(" + lhs + "," + std::to_string(s.size()) + ") == " + XbaseLiteral(s)
                                           : lhs + " == " + XbaseLiteral(s));
        break;
      }
      case FieldType::Boolean:
        parts.push_back(name + (std::get_if<bool>(&v) && std::get<bool>(v) ? " = .T." : " = .F."));
        break;
      case FieldType::Date:
      case FieldType::DateTime:
        parts.push_back("DTOS(" + name + ") = " + XbaseLiteral(data::IsNull(v) ? std::string(8, ' ') : ValueKeyText(f, v, false)));
        break;
      default: {
        double d = 0;
        if (auto* x = std::get_if<double>(&v)) d = *x;
        else if (auto* n = std::get_if<int64_t>(&v)) d = double(*n);
        else if (auto* c = std::get_if<data::Currency>(&v)) d = c->ToDouble();
        else if (auto* s = std::get_if<std::string>(&v)) d = base::parseNumber(base::trimmed(*s)).value_or(0);
        parts.push_back(name + " = " + NumberText(d));
        break;
      }
    }
  }
  return Join(parts, " .and. ");
}

// The first record (in the active order) that satisfies the condition and the table's filter;
// 0 when none. The table's own filter is in force again afterwards.
int TZorvTable::FindByQuery(const std::string& condition) {
  auto e = Sel();
  std::string filter = e->sx_DBFilter();
  std::string query = filter.empty() ? condition : "(" + condition + ") .and. (" + filter + ")";
  int r = e->sx_Query(query.c_str());
  int at = r && !e->sx_Eof() ? e->sx_RecNo() : 0;
  e->sx_Query(filter.c_str());
  MarkStale();
  return at;
}

// ---- Creating a table ------------------------------------------------------------------------------

void TZorvTable::CreateTable() {
  if (Active()) Close();
  const auto& defs = GetFieldDefs();
  if (defs.Count() == 0 && FieldCount() == 0) Fail("CreateTable", 0x8004810C, W("Не задано описание полей"));
  struct Col {
    std::string name;
    std::string type;
    int width, decimals;
  };
  std::vector<Col> cols;
  auto add = [&](const std::string& name, FieldType type, int size) {
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
      Fail("CreateTable", 0x800480EE, W("Неправильное наименование поля: пустое или должно начинатся с буквы"));
    if (name.size() > 10)
      Fail("CreateTable", 0x800480EE, W("Неправильное наименование поля: длиннее 10 символов"));
    switch (type) {
      case FieldType::String:
      case FieldType::FixedChar: cols.push_back({name, "C", size, 0}); break;
      case FieldType::SmallInt: cols.push_back({name, "N", 6, 0}); break;
      case FieldType::Integer:
      case FieldType::LargeInt: cols.push_back({name, "N", 11, 0}); break;
      case FieldType::Boolean: cols.push_back({name, "L", 1, 0}); break;
      case FieldType::Float: cols.push_back({name, "N", 20, 4}); break;
      case FieldType::Currency: cols.push_back({name, "N", 20, 2}); break;
      case FieldType::Date:
      case FieldType::Time:
      case FieldType::DateTime: cols.push_back({name, "D", 8, 0}); break;
      case FieldType::Memo:
      case FieldType::Blob: cols.push_back({name, "M", 10, 0}); break;
      default:
        Fail("CreateTable", 0x800480EF, W("Неправильный тип поля [") + std::to_string(int(type)) + "]");
    }
  };
  if (FieldCount() > 0) {
    for (int i = 0; i < FieldCount(); ++i)
      if (!Fields(i).IsCalculated()) add(Fields(i).FieldName(), Fields(i).DataType(), Fields(i).Size());
  } else {
    for (const auto& d : defs) add(d.name, d.type, d.size);
  }
  std::string file = base::fileName(base::toLinuxPath(tableName_));
  if (base::extension(file).empty()) file += ".DBF";
  std::string path = base::resolveForCreate(base::toLinuxPath(TableFolder() + file));
  std::unique_lock lock(SdeLock());
  SdeApi& sx = Sde();
  std::string alias = MakeAlias();
  int area = sx.sx_CreateNew(path.c_str(), alias.c_str(), int(tableType_), int(cols.size()));
  if (area < 0) Fail("CreateTable", 0x8004810D, W("Не удалось создать таблицу.\rФайл: ") + TableFolder() + file);
  for (const Col& c : cols) sx.sx_CreateField(c.name.c_str(), c.type.c_str(), c.width, c.decimals);
  if (!sx.sx_CreateExec()) {
    std::string why = sx.sx_LastError();
    Fail("CreateTable", 0x8004810D, W("Не удалось создать таблицу.\rФайл: ") + TableFolder() + file + "\r" + why);
  }
  int created = sx.sx_WorkArea(alias.c_str());
  if (created > 0) {
    sx.sx_Select(created);
    sx.sx_Close();
  }
}

// ---- Temporary tables of the server ----------------------------------------------------------------

bool TZorvTable::OpenTmpTable(const std::string& table, const std::string& condition) {
  if (!connection_) Fail("OpenTmpTable", 0x8004810E, W("Не задан ZorvConnection"));
  if (!connection_->Active()) Fail("OpenTmpTable", 0x8004810F, W("Нет соединения с сервером."));
  if (Active()) Close();
  std::string path = connection_->zs_GetSQLTMP(TmpQueryText(table, condition));
  if (base::trimmed(path).empty()) Fail("OpenTmpTable", 0x80048110, W("Не создана таблица на сервере!"));
  return SaveAndOpenTmpFile(path, table);
}

bool TZorvTable::SaveAndOpenTmpFile(const std::string& path, const std::string& serverTable) {
  try {
    if (Active()) return false;
    SetTableName(CleanServerText(path));
    serverTableName_ = CleanServerText(serverTable);
    tableType_ = TZorvTableType::ttSXFOX;
    exclusive_ = true;
    Open();
    IsTmpTable = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool TZorvTable::UpdateBatchTmpTable() {
  if (!Active() || !IsTmpTable || serverTableName_.empty()) return false;
  if (!connection_) Fail("UpdateBatchTmpTable", 0x8004810E, W("Не задан ZorvConnection"));
  if (!connection_->Active()) Fail("UpdateBatchTmpTable", 0x8004810F, W("Нет соединения с сервером."));
  handBackError_.clear();
  int recno = RecNo();
  std::string path = tableName_, server = serverTableName_;
  bool ok = false;
  try {
    std::string stream = WholeTableStream(server, path);
    // Closed while the server reads the file: the engine lets it go and closing deletes nothing.
    IsTmpTable = false;
    Close();
    tableName_ = path;
    serverTableName_ = server;
    ok = connection_->zs_UpdateBathTmpTable(stream, true).has_value();
    if (!ok) handBackError_ = W("Сервер не принял таблицу ") + server;
  } catch (const std::exception& e) {
    handBackError_ = e.what();
  }
  try {
    IsTmpTable = false;
    if (!Active()) Open();
    IsTmpTable = true;
    if (recno > 0) SetRecNo(recno);
  } catch (const std::exception& e) {
    if (handBackError_.empty()) handBackError_ = e.what();
    ok = false;
  }
  if (!handBackError_.empty()) ConnectionMessageBox()(handBackError_);
  return ok;
}

bool TZorvTable::UpdateBatchCurRecord(int64_t value) {
  if (!Active() || !IsTmpTable || serverTableName_.empty()) return false;
  if (!connection_) Fail("UpdateBatchCurRecord", 0x8004810E, W("Не задан ZorvConnection"));
  if (!connection_->Active()) Fail("UpdateBatchCurRecord", 0x8004810F, W("Нет соединения с сервером."));
  handBackError_.clear();
  try {
    auto reply = connection_->zs_UpdateBathTmpTable(RowUpdateStream(serverTableName_, *this, value), false);
    if (!reply) {
      handBackError_ = W("Сервер не принял изменения строки таблицы ") + serverTableName_;
    } else if (value >= 0) {
      data::Field* recField = FindField(kRecNoField);
      auto number = NewRowNumber(*reply);
      if (recField && number && (recField->IsNull() || recField->AsInteger() == 0)) {
        auto e = Sel();
        int recno = RecNo();
        if (e->sx_Rlock(recno)) {
          double n = double(*number);
          e->sx_Go(recno);
          const TFieldInfo* c = Column(kRecNoField.data());
          if (c && c->type == 'I') {
            int32_t i = int32_t(*number);
            e->sx_Replace(c->name.c_str(), 16, &i);
          } else if (c) {
            e->sx_Replace(c->name.c_str(), 8, &n);
          }
          e->sx_Commit();
          e->sx_Unlock(recno);
          if (RecordBuffer* b = ActiveBuffer()) b->values[std::size_t(recField->Index())] = *number;
        }
      }
    }
  } catch (const std::exception& e) {
    handBackError_ = e.what();
  }
  if (!handBackError_.empty()) ConnectionMessageBox()(handBackError_);
  return handBackError_.empty();
}

void TZorvTable::SendRowIfBatch(int64_t value) { UpdateBatchCurRecord(value); }

}  // namespace zorv
