// INSERT, UPDATE and DELETE: every value checked and every record locked before the first write.
#include <algorithm>

#include "platform/dbf/xbexpr.h"
#include "platform/sql/guard.h"
#include "platform/sql/journal.h"
#include "platform/sql/query.h"

namespace zorv::sql::detail {

namespace {

// A value the target field refuses, before anything is written: `where` names the row.
void checkValues(dbf::Table& t, const std::vector<int>& fields, const std::vector<Value>& values,
                 const std::string& where) {
  for (size_t i = 0; i < values.size(); ++i) {
    dbf::StoreFault fault = dbf::checkValue(t, fields[i], values[i]);
    if (fault == dbf::StoreFault::None) continue;
    const std::string& column = t.field(fields[i]).name;
    if (fault == dbf::StoreFault::Type)
      throw SqlError(ErrorCode::Type, where + sqlText(": несоответствие типа данных для столбца ") + column, -1, column);
    std::string why = fault == dbf::StoreFault::Width ? sqlText("значение не помещается в столбец ") + column
                                                      : sqlText("столбец ") + column + sqlText(" не принимает NULL");
    throw SqlError(ErrorCode::Refused, where + ": " + why, -1, column);
  }
}

void storeValues(dbf::Table& t, const std::vector<int>& fields, const std::vector<Value>& values) {
  for (size_t i = 0; i < values.size(); ++i) dbf::storeValue(t, fields[i], values[i]);
}

int fieldFor(const Database& db, dbf::Table& t, const std::string& table, const std::string& column) {
  int f = t.fieldIndex(column);
  if (f < 0) {
    std::string s = db.fieldName(table, column);
    if (!s.empty()) f = t.fieldIndex(s);
  }
  if (f < 0) throw SqlError(ErrorCode::UnknownColumn, sqlText("Неизвестный столбец: ") + column, -1, column);
  return f;
}

// Records of the single table of a change statement that satisfy its condition.
std::vector<uint32_t> matching(Query& q) {
  std::vector<uint32_t> recs;
  if (passes(q, q.constant)) walk(q, 0, [&] { recs.push_back(q.src[0].cur); });
  return recs;
}

std::unique_ptr<Query> changeQuery(Compiler& c, const TableRef& t, const Expr* where) {
  auto q = std::make_unique<Query>();
  q->ex = &c.ex;
  q->src.push_back(c.openSource(t));
  checkChange(*q->src[0].db, q->src[0].path);
  if (where) {
    std::vector<BoundExprPtr> parts;
    Compiler::splitAnd(c.compile(*q, *where), parts);
    for (auto& p : parts) {
      if (Compiler::level(*p, 0, 1) < 0) q->constant.push_back(p.get());
      else q->src[0].where.push_back(p.get());
      q->conjuncts.push_back(std::move(p));
    }
  }
  c.planIndex(*q, 0);
  return q;
}

// Locks every record a change statement touches before it writes any, in record order (two
// statements never wait for each other in a circle); a refused lock releases those taken.
void lockAll(dbf::Table& t, std::vector<uint32_t>& recs, const std::string& name) {
  std::sort(recs.begin(), recs.end());
  for (uint32_t r : recs) {
    if (t.lockRecord(r)) continue;
    t.unlockRecord(0);
    throw SqlError(ErrorCode::Locked, sqlText("Запись ") + std::to_string(r) + sqlText(" таблицы ") + name + sqlText(" заблокирована другим пользователем"));
  }
}

}  // namespace

// Every value of every row is checked before the first row is added: a statement adds all its
// rows or none.
ExecResult runInsert(Compiler& c, const Insert& ins) {
  ExecResult res;
  std::vector<std::vector<Value>> rows;
  Source target = c.openSource(ins.table);
  checkChange(*target.db, target.path);
  journalBeforeWrite(target.path);
  dbf::Table& t = *target.t;
  if (ins.select) {
    auto q = c.compileSelect(*ins.select, nullptr);
    runSelect(*q, rows);
  } else {
    Query empty;
    empty.ex = &c.ex;
    std::vector<Value> row;
    for (auto& v : ins.values) row.push_back(eval(empty, *c.compile(empty, *v)));
    rows.push_back(std::move(row));
  }
  std::vector<int> fields;
  if (ins.columns.empty()) {
    for (int f = 0; f < int(t.fields().size()); ++f) fields.push_back(f);
  } else {
    for (const auto& col : ins.columns) fields.push_back(fieldFor(*target.db, t, ins.table.name, col));
  }
  for (size_t n = 0; n < rows.size(); ++n) {
    if (rows[n].size() > fields.size())
      throw SqlError(ErrorCode::Syntax, sqlText("Значений больше, чем столбцов, в INSERT INTO ") + ins.table.name);
    checkValues(t, fields, rows[n], sqlText("Строка ") + std::to_string(n + 1) + sqlText(" в INSERT INTO ") + ins.table.name);
  }
  for (auto& row : rows) {
    t.appendBlank();
    storeValues(t, fields, row);
    t.commit();
    res.lastRecNo = t.recNo();
    ++res.affected;
  }
  return res;
}

// Locks every matching record, then evaluates and checks every new value, then writes: a value
// a field refuses or a record another user holds changes no row at all.
ExecResult runUpdate(Compiler& c, const Update& u) {
  ExecResult res;
  auto q = changeQuery(c, u.table, u.where.get());
  Source& s = q->src[0];
  journalBeforeWrite(s.path);
  std::vector<int> fields;
  std::vector<BoundExprPtr> exprs;
  for (const auto& a : u.set) {
    fields.push_back(fieldFor(*s.db, *s.t, u.table.name, a.column));
    exprs.push_back(c.compile(*q, *a.value));
  }
  std::vector<uint32_t> recs = matching(*q);
  lockAll(*s.t, recs, u.table.name);
  std::vector<std::pair<uint32_t, std::vector<Value>>> changes;
  for (uint32_t r : recs) {
    s.t->goTo(r);  // read again under the lock: another writer may have changed it
    s.cur = r;
    if (s.t->deleted() || !passes(*q, s.where)) continue;
    std::vector<Value> values;
    for (auto& e : exprs) values.push_back(eval(*q, *e));
    checkValues(*s.t, fields, values, sqlText("Запись ") + std::to_string(r) + sqlText(" таблицы ") + u.table.name);
    changes.emplace_back(r, std::move(values));
  }
  for (auto& [r, values] : changes) {
    s.t->goTo(r);
    storeValues(*s.t, fields, values);
    s.t->commit();
    ++res.affected;
  }
  s.t->unlockRecord(0);
  return res;
}

ExecResult runDelete(Compiler& c, const Delete& d) {
  ExecResult res;
  auto q = changeQuery(c, d.table, d.where.get());
  Source& s = q->src[0];
  journalBeforeWrite(s.path);
  std::vector<uint32_t> recs = matching(*q);
  lockAll(*s.t, recs, d.table.name);
  std::vector<uint32_t> gone;
  for (uint32_t r : recs) {
    s.t->goTo(r);
    s.cur = r;
    if (!s.t->deleted() && passes(*q, s.where)) gone.push_back(r);
  }
  for (uint32_t r : gone) {
    s.t->goTo(r);
    s.t->setDeleted(true);
    s.t->commit();
    ++res.affected;
  }
  s.t->unlockRecord(0);
  return res;
}

}  // namespace zorv::sql::detail
