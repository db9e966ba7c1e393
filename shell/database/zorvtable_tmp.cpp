// TZorvTable: the server's temporary tables: opened from a query, saved back in batches.
#include "zorvtable_parts.h"

#include <algorithm>

#include "platform/base/text.h"
#include "sde.h"
#include "texts.h"
#include "tmptable.h"

namespace zorv {

using namespace zorvtable;

// ---- Temporary tables of the server ----------------------------------------------------------------

bool TZorvTable::OpenTmpTable(const std::string& table, const std::string& condition) {
  if (!connection_) Fail("OpenTmpTable", 0x8004810E, W("Не задан ZorvConnection"));
  if (!connection_->Active()) Fail("OpenTmpTable", 0x8004810F, W("Нет соединения с сервером."));
  // SaveAndOpenTmpFile returns false on a table that is still open, so the old one has to be
  // closed before the new path is passed on.
  if (Active()) Close();
  std::string path = connection_->zs_GetSQLTMP(TmpQueryText(table, condition));
  if (base::trimmed(path).empty()) Fail("OpenTmpTable", 0x80048110, W("Не создана таблица на сервере!"));
  return SaveAndOpenTmpFile(path, table);
}

// Takes a path the server has already produced, so a caller with its own query can skip
// OpenTmpTable. An open table and an exception while opening both give plain false, with no reason
// kept.
bool TZorvTable::SaveAndOpenTmpFile(const std::string& path, const std::string& serverTable) {
  try {
    if (Active()) return false;
    SetTableName(CleanServerText(path));
    serverTableName_ = CleanServerText(serverTable);
    tableType_ = TZorvTableType::ttSXFOX;
    exclusive_ = true;
    Open();
    // Set only once Open has succeeded; both batch methods refuse a table without this flag.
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
  // Copied before Close because both names are put back afterwards, and the reopening below relies
  // on them.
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
  // Runs after a failed upload too, so the caller gets the table back on its old row. If building
  // the stream threw, the table was never closed and only the flag is restored. A failed reopening
  // makes the result false even when the server took the data, but an earlier error text is kept.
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
      // Only an empty or zero number is filled in: with 57 in the reply, a row holding 0 becomes
      // 57, while one holding 12 stays 12.
      if (recField && number && (recField->IsNull() || recField->AsInteger() == 0)) {
        auto e = Sel();
        int recno = RecNo();
        if (e->sx_Rlock(recno)) {
          double n = double(*number);
          e->sx_Go(recno);
          const TColumnInfo* c = Column(kRecNoField.data());
          // The engine gets a bare pointer, so the variable's C type must agree with the type code
          // passed beside it.
          if (c && c->type == 'I') {
            int32_t i = int32_t(*number);
            e->sx_Replace(c->name.c_str(), 16, &i);
          } else if (c) {
            e->sx_Replace(c->name.c_str(), 8, &n);
          }
          e->sx_Commit();
          e->sx_Unlock(recno);
          // The engine call bypasses the row buffer, so the buffer is given the same number here.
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

// The condition in the name is the guard at the top of UpdateBatchCurRecord: a table not opened as
// temporary sends nothing.
void TZorvTable::SendRowIfBatch(int64_t value) { UpdateBatchCurRecord(value); }

}  // namespace zorv
