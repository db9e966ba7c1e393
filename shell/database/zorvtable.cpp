// TZorvTable: a dataset over a table of the DBF engine. This file holds its life, properties,
// folder and alias, and opening and closing; reading, editing, orders, search, creation and the
// server's temporary tables are in the zorvtable_*.cpp files beside it.
#include "zorvtable_parts.h"

#include <algorithm>

#include "ZrvEnv.h"
#include "bexcept.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "sde.h"
#include "texts.h"
#include "tmptable.h"

namespace zorv {

using namespace zorvtable;

namespace {

std::mutex gTablesMutex;
// Pointers to the living tables, not owned: the constructor adds a table, the destructor takes it
// out, and both hold gTablesMutex.
std::vector<TZorvTable*> gTables;

}  // namespace

void RefreshOpenTables() {
  std::vector<TZorvTable*> tables;
  {
    // The list is copied so that the mutex is free again before Refresh runs; Refresh may take
    // other locks or create and destroy tables.
    std::lock_guard l(gTablesMutex);
    tables = gTables;
  }
  for (auto* t : tables)
    if (t->Active() && t->State() == data::DataSetState::Browse) t->Refresh();
}

TZorvTable::Engine TZorvTable::Sel() const {
  // The returned object holds the engine lock for as long as it lives: "auto e = Sel()" covers the
  // whole scope, "Sel()->..." one statement. The engine works on its currently selected area, so
  // lock and selection belong together. The mutex is recursive, which lets methods holding it call
  // others that take it again. With no area open, only the lock is taken.
  Engine e{std::unique_lock<std::recursive_mutex>(SdeLock()), &Sde()};
  if (area_ > 0) e->sx_Select(area_);
  return e;
}

TZorvTable::TZorvTable() : masterLink_(this) {
  masterLink_.OnMasterChange = [this] { MasterChanged(); };
  masterLink_.OnMasterDisable = [this] {
    // The scope is reset only if a master had set one, and an active dataset is then
    // resynchronised because more records may be visible.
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
    // Leaving the list comes first, so a later RefreshOpenTables no longer picks up a table that
    // is being torn down.
    std::lock_guard l(gTablesMutex);
    gTables.erase(std::remove(gTables.begin(), gTables.end(), this), gTables.end());
  }
  // An exception leaving a destructor would end the program, so a failing close is swallowed.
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
  // With no environment the answer is true; otherwise it is true only while ErrorFunc is -1.
  return !env || env->ErrorFunc() == -1;
}

void TZorvTable::CheckOpen(const char* operation) const {
  if (area_ <= 0) Fail(operation, 0x800480F3, W("Операция не может быть выполнена на закрытой таблице"));
}

void TZorvTable::CheckClosed(const char* operation) const {
  // Both tests are needed: while field definitions are being read, an engine area can be open
  // although the dataset is not active.
  if (Active() || area_ > 0) Fail(operation, 0x800480F2, W("Операция не может быть выполнена на открытой таблице"));
}

// ---- Properties ------------------------------------------------------------------------------------

void TZorvTable::SetZorvConnection(TZrvConnection* connection) {
  if (connection_) connection_->RemoveClient(this);
  connection_ = connection;
  if (connection_) connection_->AddClient(this);
}

void TZorvTable::ConnectionDestroyed(TZrvConnection&) {
  // Cleared before Close so that nothing later, the destructor included, calls RemoveClient on a
  // connection that is going away.
  connection_ = nullptr;
  try {
    Close();
  } catch (...) {
  }
}

void TZorvTable::SetDatabaseName(const std::string& name) {
  databaseName_ = name;
  // An open table survives the change if its file is also found under the new folder; FullFileName
  // already reads the name stored above.
  if (Active() && !tableName_.empty() && !base::findExisting(base::toLinuxPath(FullFileName()))) Close();
}

void TZorvTable::SetTableName(const std::string& name) {
  CheckClosed("SetTableName");
  tableName_ = name;
  // The definitions describe the previous table's columns.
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
  // An open area gets the password at once; for a closed table it waits in password_ until
  // OpenTable hands it over.
  if (area_ > 0 && !password_.empty()) Sel()->sx_SetPassword(password_.c_str());
}

std::string TZorvTable::Version() const {
  std::string engine = Sde().sx_Version();
  std::string date = GetShellDateFormat().shortFormat;
  // The date is fixed and only its layout follows the shell: "dd.mm.yyyy" becomes "06.12.2003".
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
  // The four-letter pattern is tested first, because "yy" is also found inside "yyyy" and would
  // leave two letters behind.
  if (Contains(date, "yyyy")) put("yyyy", y4); else put("yy", y2);
  put("mm", m);
  put("dd", dd);
  return engine + ", Zorv VCL 6.0.0.10, " + date;
}

// ---- Folder, file and alias ------------------------------------------------------------------------

std::string TZorvTable::TableFolder() const {
  // A DatabaseName with a path character is taken as a folder, otherwise as a registered database,
  // otherwise as a folder that must exist. A folder inside the table name overrides the result:
  // "data" with table "sub/label" gives "sub/". The result ends in a separator, so FullFileName
  // can append the file directly.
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
  // Reached with an empty DatabaseName or a database without a DataPath; both mean the current
  // folder.
  if (folder.empty()) folder = ".";
  std::string name = base::toLinuxPath(tableName_);
  std::string part = base::parentPath(name);
  if (tableName_.find_first_of("\\/") != std::string::npos && !part.empty()) folder = part;
  if (folder.back() != '\\' && folder.back() != '/') folder += '/';
  return folder;
}

std::string TZorvTable::FullFileName() const {
  std::string file = base::fileName(base::toLinuxPath(tableName_));
  // A name that brings its own extension, such as ".is_tmp", keeps it.
  if (base::extension(file).empty()) file += ".DBF";
  return TableFolder() + file;
}

std::string TZorvTable::MakeAlias() const {
  if (tableName_.empty()) return {};
  std::string name = base::upper1251(base::fileName(base::toLinuxPath(tableName_)));
  // The alias has at most eight characters, with anything outside A to Z turned into "_":
  // "invoice2024.dbf" gives "INVOICE2" and then "INVOICE_".
  name = name.substr(0, name.find('.')).substr(0, 8);
  for (char& c : name)
    if (c < 'A' || c > 'Z') c = '_';
  std::unique_lock lock(SdeLock());
  SdeApi& sx = Sde();
  std::string alias = name;
  // While the alias is taken, a number replaces the tail so that the length stays within eight:
  // "INVOICE_" is followed by "INVOICE1", and the tenth try is "INVOIC10".
  for (int n = 1; sx.sx_WorkArea(alias.c_str()) != 0; ++n) {
    std::string digits = std::to_string(n);
    alias = name.substr(0, 8 - std::min<std::size_t>(8, digits.size())) + digits;
  }
  return alias;
}

// ---- Opening and closing ---------------------------------------------------------------------------

void TZorvTable::OpenTable() {
  if (tableName_.empty()) Fail("OpenTable", 0x80048105, Name + " : " + W("Не определено наименование таблицы"));
  // Held to the end of the method, so no other thread using the lock can take the alias between
  // MakeAlias and sx_UseEx.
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
  // Exclusive wins when both exclusive_ and readOnly_ are set.
  int mode = exclusive_ ? sde::Exclusive : readOnly_ ? sde::ReadOnly : sde::Shared;
  int driver = tableType_ == TZorvTableType::ttSXNTX ? 1 : tableType_ == TZorvTableType::ttSXNSX ? 3
               : tableType_ == TZorvTableType::ttSXNSX_DBT ? 4 : 2;
  e->sx_ErrorLevel(0);
  int area = e->sx_UseEx(found->c_str(), alias_.c_str(), mode, driver, int(commitLevel_));
  if (area <= 0) {
    std::string why = e->sx_LastError();
    Fail("OpenTable", 0x80048106, W("Не удалось открыть таблицу.\rФайл: ") + full + (why.empty() ? "" : "\r" + why));
  }
  // Set only after success, so a refused open still counts as closed for CheckOpen and
  // CheckClosed.
  area_ = area;
  e->sx_Select(area_);
  e->sx_ErrorLevel(envApplies_ ? 0 : 1);
  e->sx_SetTurboRead(TurboRead ? 1 : 0);
  e->sx_SetTranslate(OEMTranslate ? 1 : 0);
  recSize_ = e->sx_RecSize();
  columns_.clear();
  int count = e->sx_FieldCount();
  // The engine numbers its fields from 1, not 0.
  for (int i = 1; i <= count; ++i) {
    TColumnInfo c;
    c.name = e->sx_FieldName(i);
    std::string type = e->sx_FieldType(c.name.c_str());
    // Only the first letter of the type counts, in upper case; an empty type is treated as
    // character.
    c.type = char(std::toupper((unsigned char)(type.empty() ? 'C' : type[0])));
    c.width = e->sx_FieldWidth(c.name.c_str());
    c.decimals = e->sx_FieldDecimals(c.name.c_str());
    c.offset = e->sx_FieldOffset(c.name.c_str());
    columns_.push_back(c);
  }
  if (!password_.empty()) e->sx_SetPassword(password_.c_str());
  // Indexes are activated before the order is chosen, since indexName_ may name an order from one
  // of them.
  if (!extraIndexes_.empty()) ActivateIndexes();
  if (!indexName_.empty()) ApplyOrder(OrderOfName(indexName_));
  indexDefsStale_ = true;
  MarkStale();
}

void TZorvTable::CloseArea() {
  if (area_ > 0) {
    auto e = Sel();
    // The area is closed only if it still carries this table's alias; otherwise it now belongs to
    // something else and the number is merely forgotten.
    if (std::string(e->sx_Alias(area_)) == alias_) e->sx_Close();
  }
  area_ = 0;
}

void TZorvTable::InternalInitFieldDefs() {
  bool opened = false;
  // A closed table is opened just to read its columns and closed again at the end, unless
  // InternalOpen is under way or the cursor is already open.
  if (area_ <= 0) {
    OpenTable();
    opened = true;
  }
  auto& defs = GetFieldDefs();
  defs.Clear();
  for (const TColumnInfo& c : columns_) {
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
    // Any failure resets the flag and releases the area before the exception goes on, so the table
    // can be opened again.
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
  // Filter and master scope are in place by now, so the first record is sought among the rows they
  // leave visible.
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
  // The area must be released before the temporary files are deleted below, while tableName_ still
  // holds their path.
  CloseArea();
  columns_.clear();
  if (IsTmpTable) {
    DeleteTableFiles(tableName_);
    IsTmpTable = false;
    // Without a name, a closed temporary table cannot be reopened by OpenTable, whose files are
    // gone.
    tableName_.clear();
    serverTableName_.clear();
  }
}

namespace zorvtable {

// The dataset field of a DBF column, or Unknown for a column the table does not show.
FieldType FieldTypeOf(const TColumnInfo& c) {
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
    // Four digits reach 9999 and fit a 16-bit integer, five may not: N(4,0) becomes SmallInt,
    // N(5,0) and N(4,1) become Float.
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
    // Comparisons and numbers are not fields: in STR(CODE,10,0) the tokens "10" and "0" are
    // dropped here.
    if (!token.empty() && token.find_first_of("=<>$#") == std::string::npos && !std::isdigit((unsigned char)token[0]))
      out.push_back(token);
    token.clear();
  };
  // The added "+" ends the last token, so a key that is just CODE still yields its field.
  for (char c : key + "+") {
    if (c == '(') {
      // What was collected before "(" is a function name such as UPPER, so it is thrown away
      // instead of listed.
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

}  // namespace zorvtable

}  // namespace zorv
