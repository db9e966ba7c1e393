#include "platform/broker/handback.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "platform/sql/error.h"
#include "platform/sql/guard.h"
#include "platform/sql/lexer.h"

namespace zorv::broker {

namespace {

using sql::ErrorCode;
using sql::SqlError;

struct Row {
  uint32_t number = 0;  // in the change table, from 1
  int64_t recno = 0;    // of the server table; 0 for a new row
  bool deleted = false;
  bool untouched = false;  // the client's copy of the server's row, as the server wrote it
};

struct Undo {
  uint32_t recno = 0;
  std::string before;  // the record as it was; empty for a row this hand-back added
};

// Field kinds that carry the same value whatever their storage.
char kindOf(char type) {
  switch (type) {
    case 'C': case 'V': return 'C';
    case 'N': case 'F': case 'I': case 'B': case 'Y': return 'N';
    case 'D': case 'T': return 'D';
    case 'L': return 'L';
    case 'M': case 'G': return 'M';
    default: return 0;
  }
}

// One field of the change table's current row into the server table's current record.
void copyField(dbf::Table& from, int fi, dbf::Table& to, int ti) {
  const dbf::FieldInfo& a = from.field(fi);
  const dbf::FieldInfo& b = to.field(ti);
  const char kind = kindOf(a.type);
  if (!kind || kind != kindOf(b.type))
    throw SqlError(ErrorCode::Type, sql::sqlText("поле ") + b.name + sql::sqlText(": типы не совпадают"));
  if (a.nullable && from.isNull(fi)) {
    to.setNull(ti, true);
    return;
  }
  switch (kind) {
    case 'C': to.setString(ti, from.getString(fi)); break;
    case 'N': to.setNumber(ti, from.getNumber(fi)); break;
    case 'D':
      if (b.type == 'T') to.setDateTime(ti, from.getDate(fi), a.type == 'T' ? from.getTimeMs(fi) : 0);
      else to.setDate(ti, from.getDate(fi));
      break;
    case 'L': to.setLogical(ti, from.getLogical(fi)); break;
    default: to.putMemo(ti, from.getMemo(fi), a.type == 'G'); break;
  }
}

uint64_t printOf(const dbf::Table& t) {
  return std::hash<std::string_view>{}(std::string_view(t.record() + 1, size_t(t.recordSize() - 1)));
}

SqlError rowError(const Row& r, const std::string& what) {
  return SqlError(ErrorCode::Evaluation, sql::sqlText("строка ") + std::to_string(r.number) + ": " + what);
}

}  // namespace

std::optional<RowPrints> rowPrints(const std::string& tablePath) {
  auto t = dbf::Table::open(tablePath, {dbf::OpenMode::ReadOnly, false});
  if (t->fieldIndex("_RECNO_") < 0) return std::nullopt;
  RowPrints out;
  for (uint32_t r = 1, n = t->recCount(); r <= n; ++r) {
    t->goTo(r);
    out.push_back(printOf(*t));
  }
  return out;
}

void applyHandBack(const sql::Database& db, const std::string& table, const std::string& changePath,
                   const RowPrints* written) {
  const std::string targetPath = db.tablePath("", table);
  sql::checkChange(db, targetPath);
  auto change = dbf::Table::open(changePath);
  auto target = dbf::Table::open(targetPath);

  // The change table's columns that the server table has (by name, or by its long name).
  std::vector<std::pair<int, int>> columns;
  for (int i = 0; i < int(change->fields().size()); ++i) {
    const std::string name = base::asciiUpper(change->field(i).name);
    if (name == "_RECNO_" || name == "_STATE_") continue;
    int t = target->fieldIndex(name);
    if (t < 0) {
      std::string shortName = db.fieldName(table, name);
      if (!shortName.empty()) t = target->fieldIndex(shortName);
    }
    if (t >= 0) columns.emplace_back(i, t);
  }
  // A change table of another table would add blank records and write nothing else.
  if (columns.empty() && change->recCount() > 0)
    throw SqlError(ErrorCode::UnknownColumn, sql::sqlText("В таблице изменений нет ни одного поля таблицы ") + table);
  const int recField = change->fieldIndex("_RECNO_");
  std::vector<Row> rows;
  for (uint32_t r = 1, n = change->recCount(); r <= n; ++r) {
    change->goTo(r);
    const int64_t recno = recField >= 0 ? int64_t(change->getNumber(recField)) : 0;
    const bool untouched = written && recno > 0 && !change->deleted() && r <= written->size() &&
                           (*written)[r - 1] == printOf(*change);
    rows.push_back({r, recno, change->deleted(), untouched});
  }

  // Every row's record is checked and locked before anything is written.
  std::vector<uint32_t> locked;
  auto unlock = [&] {
    for (uint32_t r : locked) target->unlockRecord(r);
    locked.clear();
  };
  std::vector<Undo> undo;
  auto rollback = [&] {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      try {
        target->goTo(it->recno);
        if (it->before.empty()) target->setDeleted(true);
        else target->putRecord(it->before);
        target->commit();
      } catch (const std::exception&) {
        // What cannot be undone stays as the failure left it; the error is reported all the same.
      }
    }
  };
  try {
    const uint32_t count = target->recCount();
    for (const Row& r : rows) {
      if (r.recno < 0 || r.recno > int64_t(count))
        throw rowError(r, sql::sqlText("записи ") + std::to_string(r.recno) + sql::sqlText(" нет в таблице ") + table);
      if (r.recno == 0 || r.untouched) continue;
      if (!target->lockRecord(uint32_t(r.recno)))
        throw rowError(r, sql::sqlText("запись ") + std::to_string(r.recno) + sql::sqlText(" таблицы ") + table +
                                 sql::sqlText(" заблокирована другим пользователем"));
      locked.push_back(uint32_t(r.recno));
      // An edit of a row another user deleted meanwhile would go into a record nobody reads.
      target->goTo(uint32_t(r.recno));
      if (!r.deleted && target->deleted())
        throw rowError(r, sql::sqlText("запись ") + std::to_string(r.recno) + sql::sqlText(" таблицы ") + table +
                                 sql::sqlText(" удалена другим пользователем: изменения не сохранены"));
    }
    std::vector<std::pair<uint32_t, uint32_t>> added;  // change row -> new record
    for (const Row& r : rows) {
      if (r.untouched) continue;
      try {
        change->goTo(r.number);
        if (r.recno == 0) {
          if (r.deleted) continue;  // added and deleted again on the client
          target->appendBlank();
          const uint32_t n = target->recNo();
          undo.push_back({n, {}});
          if (target->lockRecord(n)) locked.push_back(n);
          for (auto [from, to] : columns) copyField(*change, from, *target, to);
          target->commit();
          added.emplace_back(r.number, n);
          continue;
        }
        target->goTo(uint32_t(r.recno));
        undo.push_back({uint32_t(r.recno), std::string(target->record(), size_t(target->recordSize()))});
        if (r.deleted) target->setDeleted(true);
        else
          for (auto [from, to] : columns) copyField(*change, from, *target, to);
        target->commit();
      } catch (const std::exception& e) {
        rollback();
        throw rowError(r, e.what());
      }
    }
    // The server's numbers of the added rows reach the client's table.
    if (recField >= 0 && !added.empty()) {
      try {
        for (auto [row, n] : added) {
          change->goTo(row);
          change->setNumber(recField, n);
        }
        change->commit();
      } catch (const std::exception& e) {
        rollback();
        throw SqlError(ErrorCode::Io,
                       sql::sqlText("номера новых записей не удалось вернуть в таблицу изменений: ") + e.what());
      }
    }
  } catch (...) {
    unlock();
    throw;
  }
  unlock();
}

}  // namespace zorv::broker
