#include "platform/broker/handback.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "platform/sql/error.h"
#include "platform/sql/guard.h"
#include "platform/sql/journal.h"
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

bool ownedBy(std::string_view text, const RowOwner& owner) {
  return !owner.value.empty() && base::equalNoCase1251(base::trimBlanks(text), base::trimBlanks(owner.value));
}

void applyHandBack(const sql::Database& db, const std::string& table, const std::string& changePath,
                   const RowPrints* written, const RowOwner* owner) {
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
  // The owner's field in the server table, and the change table's column that writes it (-1: none).
  int ownerField = -1, ownerColumn = -1;
  if (owner) {
    ownerField = target->fieldIndex(owner->field);
    if (ownerField < 0)
      throw SqlError(ErrorCode::Confinement, sql::sqlText("В таблице ") + table + sql::sqlText(" нет поля ") + owner->field);
    for (auto [from, to] : columns)
      if (to == ownerField) ownerColumn = from;
  }
  const int recField = change->fieldIndex("_RECNO_");
  std::vector<Row> rows;
  for (uint32_t r = 1, n = change->recCount(); r <= n; ++r) {
    change->goTo(r);
    const int64_t recno = recField >= 0 ? int64_t(change->getNumber(recField)) : 0;
    const bool untouched = written && recno > 0 && !change->deleted() && r <= written->size() &&
                           (*written)[r - 1] == printOf(*change);
    rows.push_back({r, recno, change->deleted(), untouched});
  }
  // A row written must stay the owner's: a new one must say so, a changed one may not say otherwise.
  auto checkOwnValue = [&](const Row& r) {
    if (!owner || r.deleted || (r.recno != 0 && ownerColumn < 0)) return;
    change->goTo(r.number);
    if (ownerColumn < 0 || !ownedBy(change->getString(ownerColumn), *owner))
      throw rowError(r, sql::sqlText("строку таблицы ") + table + sql::sqlText(" можно записать только со своим ") +
                            owner->field + sql::sqlText(": изменения не сохранены"));
  };

  // Every row's record is checked and locked before anything is written.
  std::vector<uint32_t> locked;
  auto unlock = [&] {
    for (uint32_t r : locked) target->unlockRecord(r);
    locked.clear();
  };
  auto lockRows = [&] {
    const uint32_t count = target->recCount();
    for (const Row& r : rows) {
      if (r.recno < 0 || r.recno > int64_t(count))
        throw rowError(r, sql::sqlText("записи ") + std::to_string(r.recno) + sql::sqlText(" нет в таблице ") + table);
      if (r.untouched) continue;
      if (r.recno == 0) {
        checkOwnValue(r);
        continue;
      }
      if (!target->lockRecord(uint32_t(r.recno)))
        throw rowError(r, sql::sqlText("запись ") + std::to_string(r.recno) + sql::sqlText(" таблицы ") + table +
                                 sql::sqlText(" заблокирована другим пользователем"));
      locked.push_back(uint32_t(r.recno));
      // An edit of a row another user deleted meanwhile would go into a record nobody reads.
      target->goTo(uint32_t(r.recno));
      if (!r.deleted && target->deleted())
        throw rowError(r, sql::sqlText("запись ") + std::to_string(r.recno) + sql::sqlText(" таблицы ") + table +
                                 sql::sqlText(" удалена другим пользователем: изменения не сохранены"));
      if (owner && !ownedBy(target->getString(ownerField), *owner))
        throw rowError(r, sql::sqlText("запись ") + std::to_string(r.recno) + sql::sqlText(" таблицы ") + table +
                                 sql::sqlText(" принадлежит другому пользователю: изменения не сохранены"));
      checkOwnValue(r);
    }
  };
  // The journal copies the table's files under a lock of the whole file, which this handle's
  // record locks would hold off: the rows are checked first, then locked again once it has them.
  sql::Journal journal;
  try {
    lockRows();
    unlock();
    journal.begin();
    journal.beforeWrite(targetPath);
    lockRows();
    std::vector<std::pair<uint32_t, uint32_t>> added;  // change row -> new record
    for (const Row& r : rows) {
      if (r.untouched) continue;
      try {
        change->goTo(r.number);
        if (r.recno == 0) {
          if (r.deleted) continue;  // added and deleted again on the client
          target->appendBlank();
          const uint32_t n = target->recNo();
          if (target->lockRecord(n)) locked.push_back(n);
          for (auto [from, to] : columns) copyField(*change, from, *target, to);
          target->commit();
          added.emplace_back(r.number, n);
          continue;
        }
        target->goTo(uint32_t(r.recno));
        if (r.deleted) target->setDeleted(true);
        else
          for (auto [from, to] : columns) copyField(*change, from, *target, to);
        target->commit();
      } catch (const std::exception& e) {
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
        throw SqlError(ErrorCode::Io,
                       sql::sqlText("номера новых записей не удалось вернуть в таблицу изменений: ") + e.what());
      }
    }
    unlock();
    journal.commit();
  } catch (...) {
    // The journal puts the files back under a lock of the whole file: this handle lets go first.
    unlock();
    target.reset();
    std::string notUndone;
    if (journal.active()) {
      try {
        journal.rollback();
      } catch (const std::exception& e) {
        // Its copies stay listed: the next journal of the folder, or whoever opens it next, puts
        // them back. Till then the rows written stand, and the caller hears so.
        notUndone = e.what();
      }
    }
    if (notUndone.empty()) throw;
    std::string why;
    try {
      throw;
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    throw SqlError(ErrorCode::Io, why + "; " + notUndone);
  }
}

}  // namespace zorv::broker
