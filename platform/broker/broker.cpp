/*
 * Answers the requests of client connections against the SQL engine: registering and opening
 * databases, running procedures and queries into result tables, and writing changed rows back. The
 * row, query and procedure requests clear the calling thread's error, put a RunningCall on the
 * stack, fetch the shared database through database(), run the engine and turn an exception into a
 * short answer plus setError(). Result tables are remembered as row prints, which batchUpdate
 * later gives to the hand-back. mutex_ guards the shared maps and folders; it is held briefly, and
 * database files are read and written without it.
 */
#include "platform/broker/broker.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <set>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/broker/handback.h"
#include "platform/broker/wire.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/error.h"
#include "platform/sql/journal.h"
#include "platform/sql/lexer.h"
#include "platform/sql/procedure.h"

namespace zorv::broker {

using xbase::Value;

namespace {

constexpr int kErrGeneral = 1;
constexpr int kErrNotFound = 2;
constexpr int kErrUnsupported = 3;
// The largest number of a registered enterprise: it is kept in one byte.
constexpr int64_t kLastLabel = 255;

// Either slash counts as an ending, and an empty path stays empty: adding a separator would turn
// it into a root.
std::string withSlash(std::string s, char sep) {
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += sep;
  return s;
}

}  // namespace

namespace {

// Whether the client at the other end of a connection's socket has hung up. Only a socket is
// asked: callers that give other numbers (tests, the server's own calls) are never "gone".
bool peerGone(int fd) {
  // The zero timeout makes this a question, not a wait. POLLRDHUP reports a peer that closed its
  // sending side and has to be asked for; POLLHUP and POLLERR are reported unasked.
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool isSocket(int64_t fd) {
  // The range is checked before the cast, since a 64-bit number cut down to int could name some
  // other descriptor.
  struct stat st {};
  return fd >= 0 && fd <= INT32_MAX && ::fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// The options of one call for a connection: the broker's limits, a cancel the connection's
// cancel() raises, and the question whether its client is still there.
class Broker::RunningCall {
 public:
  // Takes the limits as they are now, so a later setLimits() does not change a call already
  // running. Room set for this connection replaces the general table size and its message. The
  // entry goes into running_ under the same lock, and from then on cancel() can reach the call.
  RunningCall(Broker& b, int64_t socket) : broker_(b) {
    options.control.started = std::chrono::steady_clock::now();
    // The engine gets a bare pointer to the flag, so options must not be used after this object is
    // gone.
    options.control.cancel = cancel_.get();
    if (isSocket(socket)) options.control.abandoned = [fd = int(socket)] { return peerGone(fd); };
    std::lock_guard l(b.mutex_);
    options.control.limits = b.limits_;
    if (auto room = b.resultRoom_.find(socket); room != b.resultRoom_.end()) {
      options.control.limits.tableBytes = room->second.bytes;
      options.control.limits.tableFull = room->second.full;
    }
    entry_ = b.running_.emplace(socket, cancel_);
  }
  ~RunningCall() {
    std::lock_guard l(broker_.mutex_);
    // Erases by iterator, not by socket: a connection may have several calls running, and the
    // others must stay open to cancel().
    broker_.running_.erase(entry_);
  }
  RunningCall(const RunningCall&) = delete;
  RunningCall& operator=(const RunningCall&) = delete;
  sql::EngineOptions options;

 private:
  Broker& broker_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::multimap<int64_t, std::shared_ptr<std::atomic<bool>>>::iterator entry_;
};

void Broker::setLimits(const sql::StatementLimits& limits) {
  std::lock_guard l(mutex_);
  limits_ = limits;
}

void Broker::setResultRoom(int64_t socket, uint64_t bytes, std::string full) {
  std::lock_guard l(mutex_);
  resultRoom_[socket] = {bytes, std::move(full)};
}

sql::StatementLimits Broker::limits() const {
  std::lock_guard l(mutex_);
  return limits_;
}

// Raises the flag of every call registered for the connection at this moment and returns at once;
// it does not wait for them to end.
void Broker::cancel(int64_t socket) {
  std::lock_guard l(mutex_);
  auto [from, to] = running_.equal_range(socket);
  for (auto it = from; it != to; ++it) it->second->store(true);
}

// Errors are kept per thread, so lastError() must be asked on the thread that made the request.
// This function locks mutex_ itself, and callers must not hold it.
void Broker::setError(int number, std::string text, int level) const {
  std::lock_guard l(mutex_);
  errors_[std::this_thread::get_id()] = LastError{number, level, std::move(text)};
}

void Broker::clearError() const {
  std::lock_guard l(mutex_);
  errors_.erase(std::this_thread::get_id());
}

LastError Broker::lastError() const {
  std::lock_guard l(mutex_);
  auto it = errors_.find(std::this_thread::get_id());
  return it == errors_.end() ? LastError{} : it->second;
}

std::string Broker::tempFolder() const {
  std::lock_guard l(mutex_);
  return localFolder_.empty() ? std::string() : base::joinPath(base::toLinuxPath(localFolder_), "TMP");
}

// Gives one shared Database per container, keyed by its Linux path so that different spellings
// which convert to the same path meet. A failed open throws and leaves nothing in the map, so the
// next request tries again.
std::shared_ptr<const sql::Database> Broker::database(std::string_view container) {
  std::string key = base::toLinuxPath(container);
  // Fetched before the lock below, because tempFolder() takes mutex_ too.
  std::string temp = tempFolder();
  {
    std::lock_guard l(mutex_);
    auto it = databases_.find(key);
    if (it != databases_.end()) return it->second;
  }
  auto db = sql::Database::open(key, temp);  // opened outside the lock: it reads files
  // Procedure runs a killed server left half-done are undone before anything reads their tables.
  if (auto procedures = base::findExisting(db->folder() + "/procedures")) sql::rollBackProcedureRuns(*procedures);
  std::lock_guard l(mutex_);
  // Two threads may have opened the same container at once. try_emplace keeps the one stored
  // first, and both callers get that object.
  return databases_.try_emplace(key, db).first->second;
}

std::string Broker::setUp(std::string_view localFolder, std::string_view localContainer, std::string_view networkFolder,
                          std::string_view networkContainer) {
  clearError();
  {
    std::lock_guard l(mutex_);
    localFolder_ = localFolder;
    localContainer_ = localContainer;
    networkFolder_ = networkFolder;
    networkContainer_ = networkContainer;
    // Databases are opened with the temporary folder derived from localFolder_, so those opened
    // under the old folder must not be served any longer.
    databases_.clear();
  }
  try {
    // Opened only to prove that it can be; the result stays in the map for later requests. On
    // failure the answer is "N" followed by the reason.
    database(localContainer);
    return "Y";
  } catch (const std::exception& e) {
    setError(kErrNotFound, e.what());
    return std::string("N") + e.what();
  }
}

std::string Broker::checkContainer(std::string_view path) {
  clearError();
  try {
    // Opens the container directly, not through database(), so a path that is merely being checked
    // neither enters the map nor has procedure runs rolled back.
    auto db = sql::Database::open(path);
    return db->container().empty() ? "N" : "Y";
  } catch (const std::exception&) {
    return "N";
  }
}

// Gives the number already registered for the guid in `request`, or else reserves the lowest free
// one. An empty guid goes straight to the reservation. "0" means failure, with the reason in
// lastError().
std::string Broker::labelNumber(std::string_view serverContainer, std::string_view request) {
  clearError();
  try {
    auto db = database(serverContainer);
    std::string guid = base::trimmed(request);
    if (!guid.empty()) {
      sql::Params p;
      p.positional.push_back(Value::string(guid));
      auto r = sql::query(*db, "select lbl_id from label where lbl_guid == ?", p);
      if (!r.rows.empty()) return std::to_string(r.rows[0][0].asInteger());
    }
    // One number at a time, and never one handed out before: the caller adds its row later, so
    // the table alone cannot tell two registrations apart. A number handed out leaves the reserve
    // once the table holds it, so that an enterprise removed later frees its number again.
    // Numbers are 1..255: 0 is the server part's, and the answer of "none".
    std::lock_guard numbering(labelMutex_);
    auto r = sql::query(*db, "select lbl_id from label");
    std::set<int64_t>& handed = handedLabels_[base::toLinuxPath(serverContainer)];
    // Copied before the loop removes numbers from the reserve. With 1 and 2 in the table and 2 and
    // 3 handed out, `used` becomes 1, 2, 3, the reserve shrinks to 3, and 4 is given out next.
    std::set<int64_t> used = handed;
    for (const auto& row : r.rows) {
      if (row[0].isNil() || !row[0].isNumeric()) continue;
      used.insert(row[0].asInteger());
      handed.erase(row[0].asInteger());
    }
    for (int64_t n = 1; n <= kLastLabel; ++n)
      if (!used.count(n)) {
        handed.insert(n);
        return std::to_string(n);
      }
    setError(kErrGeneral, sql::sqlText("Свободных номеров предприятий нет: все номера от 1 до ") +
                              std::to_string(kLastLabel) + sql::sqlText(" заняты"));
    return "0";
  } catch (const std::exception& e) {
    setError(kErrGeneral, e.what());
    return "0";
  }
}

// Looks up the folders registered for the guid and checks that the container opens. A folder
// "D:\Base" gives "D:\Base\" and "D:\Base\zorv5.dbc". Without a network folder the local one
// serves for both.
std::string Broker::openDatabase(int64_t socket, std::string_view serverContainer, std::string_view guid, bool /*local*/,
                                 DatabasePaths& paths) {
  clearError();
  try {
    auto pro = database(serverContainer);
    sql::Params p;
    p.positional.push_back(Value::string(base::trimmed(guid)));
    auto r = sql::query(*pro, "select lbl_srvpth, lbl_path from label where lbl_guid == ?", p);
    if (r.rows.empty()) {
      setError(kErrNotFound, sql::sqlText("База данных не зарегистрирована: ") + base::trimmed(guid));
      return "N" + sql::sqlText("База данных не зарегистрирована");
    }
    std::string localFolder(base::trimBlanks(r.rows[0][0].str())), netFolder = base::trimmed(r.rows[0][1].str());
    DatabasePaths out;
    out.localFolder = withSlash(localFolder, '\\');
    out.networkFolder = withSlash(netFolder.empty() ? localFolder : netFolder, '\\');
    out.localContainer = out.localFolder + "zorv5.dbc";
    out.networkContainer = out.networkFolder + "zorv5.dbc";
    database(out.localContainer);  // must open
    // Set only after the container has opened, so on any failure the caller's paths stay as they
    // were.
    paths = out;
    std::lock_guard l(mutex_);
    open_[socket] = base::trimmed(guid);
    return "Y";
  } catch (const std::exception& e) {
    setError(kErrNotFound, e.what());
    return std::string("N") + e.what();
  }
}

void Broker::recover(std::string_view) {
  std::lock_guard l(mutex_);
  // Only the map's references are dropped. A call still running holds its own shared pointer and
  // finishes on the old object; the next request opens the container anew.
  databases_.clear();
}

void Broker::closeConnection(int64_t socket) {
  // Comes before the lock because cancel() takes mutex_ itself. The entries in running_ are left
  // alone: each RunningCall removes its own when it ends.
  cancel(socket);
  std::lock_guard l(mutex_);
  open_.erase(socket);
  resultRoom_.erase(socket);
  std::erase_if(written_, [&](const auto& w) { return w.second.socket == socket; });
}

// Keeps the prints of a result table's rows as they were handed to the client, so that batchUpdate
// can pass them to applyHandBack. Failing to get prints does not fail the request, whose table is
// already written.
void Broker::rememberWritten(int64_t socket, std::string_view resultPath) {
  auto found = base::findExisting(base::toLinuxPath(resultPath));
  if (!found) return;
  std::optional<RowPrints> rows;
  try {
    rows = rowPrints(*found);
  } catch (const std::exception&) {
    // then a hand-back of it writes every row
  }
  if (!rows) return;
  // The connection's tables the client has removed are forgotten (it keeps a few at a time).
  std::vector<std::string> gone;
  {
    std::lock_guard l(mutex_);
    for (const auto& [path, w] : written_)
      if (w.socket == socket) gone.push_back(path);
  }
  // Leaves in `gone` just the paths no longer on disk. The disk is asked between the two locks, so
  // slow storage does not hold up other connections.
  std::erase_if(gone, [](const std::string& path) { return base::fileExists(path); });
  std::lock_guard l(mutex_);
  for (const auto& path : gone) written_.erase(path);
  written_[*found] = {socket, std::move(*rows)};
}

// Runs the procedure a request names and returns the outcome as text. A bad request or an
// exception also becomes an outcome with an error number, so the client gets the same form of
// answer either way, and lastError() holds the same error.
std::string Broker::runProcedure(int64_t socket, std::string_view container, std::string_view, std::string_view request,
                                 std::string_view resultPath) {
  clearError();
  RunningCall call(*this, socket);
  sql::ProcOutcome out;
  std::string localTmp;
  ProcRequest req;
  std::string reason;
  if (!parseProcRequest(request, req, &reason)) {
    out.error = 0x31;
    out.message = sql::sqlText("Неверный запрос процедуры: ") + reason;
  } else {
    try {
      auto db = database(container);
      localTmp = db->tempFolder();
      out = sql::runProcedure(*db, req.procedure, std::move(req.params), call.options);
    } catch (const std::exception& e) {
      out.error = 0x30;
      out.message = e.what();
    }
  }
  if (out.error) setError(out.error, out.message);
  // Tables a procedure made in the temporary folder are named as the client reaches them: the
  // result path the server chose tells whether the client needs the network form.
  std::string netFolder;
  {
    std::lock_guard l(mutex_);
    netFolder = networkFolder_;
  }
  std::string given = base::toLinuxPath(resultPath);
  // A result path outside the local temporary folder shows that the client uses the network form.
  // After a failed parse or open localTmp is still empty, and nothing is rewritten.
  bool network = !given.empty() && !localTmp.empty() && !base::isInside(given, localTmp) && !netFolder.empty();
  if (network) {
    for (auto& p : out.params) {
      if (!p.value.isString()) continue;
      std::string v(p.value.str());
      // The slash is part of the comparison, so with localTmp "/srv/b/TMP" a value under
      // "/srv/b/TMP2" is left alone. "/srv/b/TMP/r1.dbf" becomes "N:\b\TMP\r1.dbf" when the
      // network folder is "N:\b".
      if (v.size() > localTmp.size() && v.compare(0, localTmp.size() + 1, localTmp + "/") == 0)
        p.value = Value::string(withSlash(netFolder, '\\') + "TMP\\" + v.substr(localTmp.size() + 1));
    }
  }
  return formatProcResult(out);
}

std::string Broker::procedureToTable(int64_t socket, std::string_view container, std::string_view, std::string_view request,
                                     std::string_view resultPath) {
  clearError();
  RunningCall call(*this, socket);
  ProcRequest req;
  std::string reason;
  if (!parseProcRequest(request, req, &reason)) {
    setError(0x31, sql::sqlText("Неверный запрос процедуры: ") + reason);
    return "N";
  }
  try {
    auto db = database(container);
    sql::ProcOutcome out = sql::runProcedure(*db, req.procedure, std::move(req.params), call.options);
    if (out.error) {
      setError(out.error, out.message);
      return "N";
    }
    // A procedure may succeed without a table; this request promises one, so that counts as an
    // error here.
    if (!out.table) {
      setError(kErrGeneral, sql::sqlText("Процедура не вернула таблицу результата: ") + req.procedure);
      return "N";
    }
    sql::writeResult(*out.table, db->outputPath(resultPath), false, call.options);
    rememberWritten(socket, resultPath);
    return "Y";
  } catch (const std::exception& e) {
    setError(kErrGeneral, e.what());
    return "N";
  }
}

std::string Broker::queryToTable(int64_t socket, std::string_view container, std::string_view sqlText,
                                 std::string_view resultPath) {
  clearError();
  RunningCall call(*this, socket);
  try {
    auto db = database(container);
    sql::queryToTable(*db, sqlText, std::string(resultPath), {}, false, call.options);
    rememberWritten(socket, resultPath);
    return "Y";
  } catch (const sql::SqlError& e) {
    // SQL errors are reported as 100 plus their code, which keeps them apart from the broker's own
    // small numbers.
    setError(100 + int(e.code()), e.what());
  } catch (const std::exception& e) {
    setError(kErrGeneral, e.what());
  }
  return "N";
}

namespace {

// A row change of an owner's table: the record it changes or deletes is the owner's, and the
// values it writes keep the row his (a new row must name him).
void checkOwnRow(const sql::Database& db, const std::string& table, const std::vector<const RowField*>& use,
                 int64_t recno, const sql::EngineOptions& opts, const RowOwner& owner) {
  // The name is joined into the statement below, where a parameter cannot stand for a field, so it
  // must be a plain identifier.
  if (!base::isIdentifier(owner.field, 128))
    throw sql::SqlError(sql::ErrorCode::Confinement, sql::sqlText("Неверное имя поля: ") + owner.field);
  if (recno != 0) {
    const int64_t n = recno < 0 ? -recno : recno;
    sql::Params p;
    p.positional.push_back(Value::integer(n));
    auto r = sql::query(db, "select " + owner.field + " from " + table + " where recno() = ?", p, opts);
    // An empty answer passes, since there is no row to belong to anyone; an update of a missing
    // record is reported later by applyRow. A value that is not a string counts as someone else's.
    if (!r.rows.empty() && !(r.rows[0][0].isString() && ownedBy(r.rows[0][0].str(), owner)))
      throw sql::SqlError(sql::ErrorCode::Confinement,
                          sql::sqlText("запись ") + std::to_string(n) + sql::sqlText(" таблицы ") + table +
                              sql::sqlText(" принадлежит другому пользователю: изменения не сохранены"));
  }
  // A deletion writes no values, so the second check does not concern it.
  if (recno < 0) return;
  const RowField* named = nullptr;
  for (const RowField* f : use)
    if (base::asciiUpper(f->name) == base::asciiUpper(owner.field)) named = f;
  // An update may leave the owner field out, as the row then keeps its owner. A new row must carry
  // it, and wherever it is given it must name this owner.
  if ((named || recno == 0) && !(named && named->value.isString() && ownedBy(named->value.str(), owner)))
    throw sql::SqlError(sql::ErrorCode::Confinement, sql::sqlText("строку таблицы ") + table +
                                                         sql::sqlText(" можно записать только со своим ") + owner.field +
                                                         sql::sqlText(": изменения не сохранены"));
}

// Writes one row back: a negative number deletes that row, 0 adds one, a positive number
// writes over that row. Only fields the table has are written. Returns the row's number.
uint32_t applyRow(const sql::Database& db, const std::string& table, const std::vector<RowField>& fields,
                  int64_t recno, const sql::EngineOptions& opts, const RowOwner* owner) {
  if (!base::isIdentifier(table, 128))
    throw sql::SqlError(sql::ErrorCode::UnknownTable, sql::sqlText("Неверное имя таблицы: ") + table);
  // The condition is false for every row, so this reads only the table's columns.
  auto shape = sql::query(db, "select * from " + table + " where .f.", {}, opts);
  // Points into `fields`, which must stay unchanged while the row is being written.
  std::vector<const RowField*> use;
  for (const auto& f : fields) {
    if (!f.hasValue || f.name == "_RECNO_" || f.name == "_STATE_") continue;
    for (const auto& c : shape.columns)
      if (c.name == f.name) use.push_back(&f);
  }
  // Stands before all three kinds of write, so a refused change leaves the table untouched.
  if (owner) checkOwnRow(db, table, use, recno, opts, *owner);
  sql::Params p;
  if (recno < 0) {
    p.positional.push_back(Value::integer(-recno));
    sql::execute(db, "delete from " + table + " where recno() = ?", p, opts);
    // A deletion returns 0, so updateRow answers "00000000" for it as for a failure; lastError()
    // tells the two apart.
    return 0;
  }
  if (recno == 0) {
    std::string cols, marks;
    // Names, marks and values grow in step, so the nth mark takes the nth value. Fields A and B
    // give "(A, B) values (?, ?)".
    for (const RowField* f : use) {
      cols += (cols.empty() ? "" : ", ") + f->name;
      marks += marks.empty() ? "?" : ", ?";
      p.positional.push_back(f->value);
    }
    if (use.empty())
      throw sql::SqlError(sql::ErrorCode::UnknownColumn, sql::sqlText("В строке нет ни одного поля таблицы ") + table);
    return sql::execute(db, "insert into " + table + " (" + cols + ") values (" + marks + ")", p, opts).lastRecNo;
  }
  // Nothing to change: the number goes back without a look at whether the record exists.
  if (use.empty()) return uint32_t(recno);
  std::string set;
  for (const RowField* f : use) {
    set += (set.empty() ? "" : ", ") + f->name + " = ?";
    p.positional.push_back(f->value);
  }
  // Added last because its mark follows those of the set list: for A, B and record 5 the values
  // are A's, B's, then 5.
  p.positional.push_back(Value::integer(recno));
  auto r = sql::execute(db, "update " + table + " set " + set + " where recno() = ?", p, opts);
  if (r.affected) return uint32_t(recno);
  // The edit reached no row: another user deleted it meanwhile, or it never was. The client must
  // hear that its change is lost, not a quiet "00000000".
  const bool beyond = int64_t(dbf::Table::open(db.tablePath("", table))->recCount()) < recno;
  throw sql::SqlError(sql::ErrorCode::Evaluation,
                      beyond ? sql::sqlText("записи ") + std::to_string(recno) + sql::sqlText(" нет в таблице ") + table
                             : sql::sqlText("запись ") + std::to_string(recno) + sql::sqlText(" таблицы ") + table +
                                   sql::sqlText(" удалена другим пользователем: изменения не сохранены"));
}

// Without a numeric "_RECNO_" value the answer is 0, which applyRow takes as a new row.
int64_t recnoOf(const std::vector<RowField>& fields) {
  for (const auto& f : fields)
    if (f.name == "_RECNO_" && f.hasValue) return f.value.isNumeric() ? f.value.asInteger() : 0;
  return 0;
}

}  // namespace

// Writes one row and answers with its number in hex, such as "0000002A" for record 42. A null
// `owner` means that ownership is not checked.
std::string Broker::updateRow(int64_t socket, std::string_view container, std::string_view row,
                              const RowOwner* owner) {
  clearError();
  RunningCall call(*this, socket);
  RowUpdate u;
  std::string reason;
  if (!parseRowUpdate(row, u, &reason)) {
    setError(kErrGeneral, sql::sqlText("Неверная строка: ") + reason);
    return "00000000";
  }
  try {
    return base::hex8(applyRow(*database(container), u.table, u.fields, recnoOf(u.fields), call.options, owner));
  } catch (const sql::SqlError& e) {
    setError(100 + int(e.code()), e.what());
    return "00000000";
  } catch (const std::exception& e) {
    setError(kErrGeneral, e.what());
    return "00000000";
  }
}

// Applies a change table the client filled to `table`. The prints kept by rememberWritten, if
// there are any, go along so that the hand-back need not write every row.
std::string Broker::batchUpdate(int64_t socket, std::string_view container, std::string_view table,
                                std::string_view changePath, const RowOwner* owner) {
  clearError();
  RunningCall call(*this, socket);
  try {
    auto db = database(container);
    std::string path = base::toLinuxPath(changePath);
    auto found = base::findExisting(path);
    // The path comes from the client, so the database must allow the file before anything is read
    // from it.
    if (!found || !db->allowed(*found))
      throw sql::SqlError(sql::ErrorCode::Confinement, sql::sqlText("Таблица изменений вне временной папки"));
    const std::string name = base::trimmed(table);
    if (!base::isIdentifier(name, 128))
      throw sql::SqlError(sql::ErrorCode::UnknownTable, sql::sqlText("Неверное имя таблицы: ") + name);
    // A copy, so that the lock is not held during the hand-back, when another request may change
    // or drop the entry in written_.
    std::optional<RowPrints> written;
    {
      std::lock_guard l(mutex_);
      if (auto w = written_.find(*found); w != written_.end()) written = w->second.rows;
    }
    applyHandBack(*db, name, *found, written ? &*written : nullptr, owner);
    // What the server now holds of the table is what it was handed.
    if (written) {
      std::optional<RowPrints> now;
      try {
        now = rowPrints(*found);  // the change table has "_RecNo_": it had prints
      } catch (const std::exception&) {
        // unknown now: the next hand-back of it writes every row
      }
      std::lock_guard l(mutex_);
      // Looked up again, because closeConnection may have removed the entry meanwhile; it is not
      // brought back. When applyHandBack throws, this step is skipped and the old prints stay.
      if (auto w = written_.find(*found); w != written_.end()) {
        if (now) w->second.rows = std::move(*now);
        else written_.erase(w);
      }
    }
    return "Y";
  } catch (const sql::SqlError& e) {
    setError(100 + int(e.code()), e.what());
    return "N";
  } catch (const std::exception& e) {
    setError(kErrGeneral, e.what());
    return "N";
  }
}

std::string Broker::countDatabases(int64_t, std::string_view serverContainer) {
  clearError();
  try {
    auto r = sql::query(*database(serverContainer), "select count(*) from label");
    return std::to_string(r.rows[0][0].asInteger());
  } catch (const std::exception& e) {
    setError(kErrGeneral, e.what());
    // Differs from "0", which is a true count of an empty table.
    return "-1";
  }
}

std::string Broker::memoryReport(std::string_view) {
  clearError();
  // No report is made here; the answer is the same for any argument, and no error is set.
  return "N";
}

// Refuses every request: 1 is returned and lastError() says that this broker does not restore.
int Broker::restore(std::string_view, int, int, std::string_view, std::string_view) {
  setError(kErrUnsupported, sql::sqlText("Восстановление этим брокером не выполняется"));
  return 1;
}

}  // namespace zorv::broker
