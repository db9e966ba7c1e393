// The database commands: each request's payload becomes broker arguments, the broker's error goes
// into the reply status, and the connection's paths and database lock follow the open database.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core.h"
#include "messages.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "xutil.h"

namespace zorv {

namespace {

constexpr std::string_view kNullRole = "{00000000-0000-0000-0000-000000000000}";

// With the disk's reserve reached, a connection's result tables may still take this much of it
// together while the disk holds them: the log-in's role list, a list or a form's rows fit, a
// report does not, and no connection eats more of the reserve than this.
constexpr uint64_t kReserveGrace = uint64_t(1) << 20;

std::string brokerTemp(const std::string& folder, const std::string& guid) {
  return folder + "TMP" + folder.back() + guid + ".is_tmp";
}

// Removing an enterprise from the register while another desktop works in it takes that user's
// roles away under him, and what he saves afterwards goes to a database the register no longer
// names. Such a removal is answered as the procedure answers its own refusals: the error flag and
// the text in its second and third values. The caller's own connections do not count.
std::optional<std::string> removalOfEnterpriseInUse(const xcrsec& registry, xconnection& c,
                                                    std::string_view procedure) {
  if (base::procedureCallName(procedure) != "DELETEENT") return std::nullopt;
  auto request = decodeProcRequest(c.buffer().view());
  if (!request || request->params.size() < 3) return std::nullopt;
  const std::string guid = trimRight(request->params[0].value.text);
  if (guid.empty()) return std::nullopt;
  for (const auto& other : registry.snapshot()) {
    if (other.get() == &c) continue;
    const auto id = other->identity();
    if (base::equalNoCase1251(id.workstationGuid, c.workstationGuid)) continue;
    if (!base::equalNoCase1251(trimRight(id.databaseGuid), guid)) continue;
    ProcResult result{0, "", request->params};
    result.params[1].value = WireValue::integer(1, request->params[1].value.direction);
    result.params[2].value =
        WireValue::string(w1251("С предприятием сейчас работает пользователь ") + id.userName +
                              w1251(". Удалить предприятие из картотеки можно, когда с ним никто не работает."),
                          request->params[2].value.direction);
    return encodeProcResult(result);
  }
  return std::nullopt;
}

}  // namespace

void logRefusal(xconnection& c, const std::string& what) {
  serverLog().debug_print(
      strformat("refused to %s (%s): %s\r\n", c.identity().userName.c_str(), c.peerAddress.c_str(), what.c_str()));
}

bool xserver::Core::isAdministrator(const xconnection& c) const {
  if (registry.isAdministrator(c)) return true;
  auto id = c.identity();
  return id.loggedIn && !c.userGuid.empty() && base::equalNoCase1251(id.userName, kAdministratorName);
}

bool xserver::Core::admitted(xconnection& c, const AdminRule& rule) {
  if (isAdministrator(c)) return true;
  if (rule.designer)
    return !c.userGuid.empty() && parts.broker &&
           parts.broker->designerAllowed(settings.values().localContainer, c.userGuid);
  if (rule.tasks.empty() || c.userGuid.empty() || !parts.broker) return false;
  const auto tasks = parts.broker->administrationTasks(settings.values().localContainer, c.userGuid);
  return allows(rule, tasks);
}

std::optional<std::string> xserver::Core::refused(xconnection& c, const std::optional<AdminRule>& rule,
                                                  std::string_view road) {
  if (!rule || admitted(c, *rule)) return std::nullopt;
  std::string text = refusalText(*rule, road);
  logRefusal(c, std::string(road));
  return text;
}

// A table whose rows are each user's own is written by a user only in his own rows; the
// administrator writes any.
std::optional<RowOwner> xserver::Core::rowOwner(const xconnection& c, std::string_view table) const {
  const std::string_view field = rowOwnerField(table);
  if (field.empty() || isAdministrator(c)) return std::nullopt;
  return RowOwner{std::string(field), c.userGuid};
}

std::string xserver::Core::requestedProcedure(std::string_view payload) {
  return payload.size() > kFieldSize ? trimRight(textUpToNul(payload.substr(kFieldSize, kFieldSize))) : std::string();
}

// sp\getuserroles lists the enterprises and roles of the user its first value names: a user's own
// list, anyone's for the administrator. The report dialog values a user keeps are his own alone:
// no caller reads or writes them for another user, so the administrator gets only his own too.
std::optional<std::string> xserver::Core::procedureRefused(xconnection& c, std::string_view procedure) {
  if (auto why = refused(c, procedureRule(procedure), procedure)) return why;
  const std::string name = base::procedureCallName(procedure);
  const bool dialogValues = name == "GETREPORTUSERPARAM" || name == "SAVEREPORTUSERPARAM";
  if (!dialogValues && (name != "GETUSERROLES" || isAdministrator(c))) return std::nullopt;
  auto request = decodeProcRequest(c.buffer().view());
  if (request && !request->params.empty() && request->params[0].value.kind == WireKind::String &&
      !c.userGuid.empty() && base::equalNoCase1251(trimRight(request->params[0].value.text), c.userGuid))
    return std::nullopt;
  if (!dialogValues) return refused(c, AdminRule{procedure, {}}, procedure);
  logRefusal(c, std::string(procedure) + " for another user");
  return strformat(w1251("Отказано в доступе: %s работает только со значениями своего пользователя").c_str(),
                   std::string(procedure).c_str());
}

void xserver::Core::keepResultTable(xconnection& c, std::string_view localName) {
  std::string file = base::joinPath(tempFolder, base::fileName(base::toLinuxPath(localName)));
  remover->remove(c.addResultTable(std::move(file), limits.resultTablesPerConnection));
}

uint64_t xserver::Core::resultRoom(xconnection& c, std::string& full) {
  const ServerSettings& s = settings.values();
  const uint64_t used = c.resultTableBytes();
  const uint64_t kept = used < s.tempResultBytes ? s.tempResultBytes - used : 0;
  struct statvfs disk {};
  uint64_t spare = UINT64_MAX;
  if (::statvfs(tempFolder.c_str(), &disk) == 0) {
    const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
    spare = free > s.tempReserveBytes ? free - s.tempReserveBytes : 0;
    if (used < kReserveGrace) spare = std::max(spare, std::min(free, kReserveGrace - used));
  }
  const uint64_t room = std::min(kept, spare);
  full = kept <= spare
             ? strformat(w1251("Временные таблицы результатов соединения заняли бы больше %llu МБ: таблица "
                               "результата не создана. Закройте ненужные списки и отчёты").c_str(),
                         static_cast<unsigned long long>(s.tempResultBytes >> 20))
             : strformat(w1251("На диске сервера осталось бы меньше %llu МБ свободного места: таблица результата не "
                               "создана").c_str(),
                         static_cast<unsigned long long>(s.tempReserveBytes >> 20));
  parts.broker->limitResults(c.socket(), room, full);
  return room;
}

void xserver::Core::reply_error(xconnection& c, std::string_view text) {
  c.send_msg_to_user(push::Error, text);
  c.send_empty_reply();
}

// The broker's error into the status and the log; a failed call makes the broker recover.
void xserver::Core::report(xconnection& c, const BrokerCall& r, const char* name) {
  std::string log;
  if (r.error.number != 0) {
    std::string text = r.error.text.empty() ? w1251("Текста ошибки нет") : r.error.text;
    c.setStatus({r.error.text.empty() ? 5u : r.error.number, r.error.level, text});
    log = strformat(w1251("Ошибка %d %s").c_str(), static_cast<int>(r.error.number), text.c_str());
  }
  if (!r.ok) {
    if (!log.empty()) log += "\r\n";
    log += strformat(w1251("Ошибка %d Функция:%s %s").c_str(), -1, name, "broker call failed");
    if (!parts.broker->recover()) brokerFailed = true;
  }
  if (!log.empty()) serverLog().debug_print(log + "\r\n");
}

void xserver::Core::report_result(xconnection& c, const BrokerCall& r, std::string_view fallback, const char* name) {
  report(c, r, name);
  sendReply(c, r.result ? std::string_view(*r.result) : fallback);
}

void xserver::Core::opendbc(xconnection& c) {
  if (!brokerReady()) return;
  std::string_view p = c.buffer().view();
  if (p.empty()) return reply_error(c, w1251("В функцию xsession::opendbc не передан алиас базы данных!"));
  if (p.size() <= kGuidTextSize) {
    sendReply(c, "N" + w1251("Не верные параметры открытия базы"));
    return;
  }
  const bool sameMachine = p[0] == 'Y' || p[0] == 'y';
  std::string guid(p.substr(1, kGuidTextSize));
  // A user works only in the enterprises his roles are in; the administrator in any.
  if (!isAdministrator(c) &&
      !holdsRoleIn(c, [&](const IBroker::Enterprise& e) { return base::equalNoCase1251(e.guid, guid); })) {
    logRefusal(c, "database of enterprise " + guid);
    sendReply(c, "N" + w1251("Отказано в доступе"));
    return;
  }
  DatabasePaths paths;
  BrokerCall r = parts.broker->openDatabase(c.socket(), settings.values().localContainer, guid,
                                            sameMachine && c.sameMachine, paths);
  report(c, r, "xsession::com_open");
  const std::string result = r.result.value_or("");
  if (result.empty() || result[0] != 'Y') {
    sendReply(c, result);
    return;
  }
  // The shared lock is on the folder the broker opened, never on a name the client sends after
  // the GUID: any other name would walk past an exclusive holder of that folder.
  const int db = static_cast<int>(LockKind::Database);
  const std::string& folder = paths.netFolder;
  if (!base::equalNoCase1251(c.netFolder, folder)) {
    if (!mayTakeLock(c, LockRequest{1, folder}) ||
        !locks.lock_string(folder, 1, db, c.owner, c.slot, c.workstationGuid)) {
      {
        std::lock_guard lock(c.identityMutex());
        c.databaseGuid.clear();
      }
      sendReply(c, w1251("NНе удалось открыть базу для совместного доступа"));
      return;
    }
    locks.lock_string(c.netFolder, 0, db, c.owner, c.slot, c.workstationGuid);
  }
  {
    std::lock_guard lock(c.identityMutex());
    c.localFolder = paths.localFolder;
    c.netFolder = paths.netFolder;
    c.localContainer = paths.localContainer;
    c.netContainer = paths.netContainer;
    c.databaseGuid = guid;
  }
  sendReply(c, result);
}

void xserver::Core::executesp(xconnection& c) {
  if (!brokerReady()) return;
  if (c.buffer().empty()) return reply_error(c, w1251("xsession::executesp() Передано пустое имя процедуры"));
  const std::string procedure = requestedProcedure(c.buffer().view());
  if (auto why = procedureRefused(c, procedure)) {
    sendReply(c, encodeProcResult({kProcRefused, *why, {}}));
    return;
  }
  if (auto busy = removalOfEnterpriseInUse(registry, c, procedure)) {
    sendReply(c, *busy);
    return;
  }
  // A procedure that writes no result table runs whatever the room (it may be the write the
  // room is kept for); one that writes a table past it fails, in the room's words.
  std::string full;
  resultRoom(c, full);
  const ServerSettings& s = settings.values();
  std::string guid = base::Guid::create().text();
  std::string local = brokerTemp(s.localFolder, guid), net = brokerTemp(s.netFolder, guid);
  BrokerCall r = parts.broker->runProcedure(c.socket(), c.localContainer, c.localFolder, c.buffer().view(),
                                            c.sameMachine ? local : net);
  // Tables a procedure made for the client in the temporary folder are the connection's. A name
  // the request itself carried comes back from any procedure that leaves its value alone: that
  // is somebody's table, not one made here.
  if (r.result)
    if (auto out = decodeProcResult(*r.result)) {
      std::unordered_set<std::string> sent;
      if (auto in = decodeProcRequest(c.buffer().view()))
        for (const auto& p : in->params)
          if (p.value.kind == WireKind::String)
            if (auto name = settings.acceptTempName(trimRight(p.value.text))) sent.insert(base::upper1251(*name));
      for (const auto& p : out->params) {
        if (p.value.kind != WireKind::String) continue;
        auto name = settings.acceptTempName(trimRight(p.value.text));
        if (name && !sent.contains(base::upper1251(*name))) keepResultTable(c, *name);
      }
    }
  report_result(c, r, serverRunFailedText(), "xsession::com_sp_execute");
}

void xserver::Core::execute(xconnection& c, int kind) {
  if (!brokerReady()) return;
  if (c.buffer().empty()) return reply_error(c, w1251("В функцию xsession::execute не переданы переметры!"));
  if (kind == 2) {
    const std::string procedure = requestedProcedure(c.buffer().view());
    if (auto why = procedureRefused(c, procedure)) {
      c.setStatus({kProcRefused, 9, *why});
      sendReply(c, "");
      return;
    }
  } else if (auto why = refused(c, queryReadRule(c.buffer().view()), "dlgvalue")) {
    c.setStatus({kProcRefused, 9, *why});
    sendReply(c, "");
    return;
  }
  std::string full;
  const uint64_t room = resultRoom(c, full);
  if (room == 0) {
    logRefusal(c, "a result table: no room");
    c.setStatus({kProcRefused, 9, full});
    sendReply(c, "");
    return;
  }
  const ServerSettings& s = settings.values();
  std::string guid = base::Guid::create().text();
  std::string local = brokerTemp(s.localFolder, guid), net = brokerTemp(s.netFolder, guid);
  std::string request(c.buffer().text());
  keepResultTable(c, local);
  BrokerCall r = kind == 1
                     ? parts.broker->queryToTable(c.socket(), c.localContainer, request, local)
                     : parts.broker->procedureToTable(c.socket(), c.localContainer, c.localFolder, request, local);
  report(c, r, "xsession::execute");
  // The path goes back whatever the broker said; the status tells a failure.
  sendReply(c, c.sameMachine ? local : net);
}

void xserver::Core::update_batch(xconnection& c) {
  if (!brokerReady()) return;
  std::string_view p = c.buffer().view();
  if (p.empty()) return reply_error(c, w1251("В функцию xsession::update_batch не переданы пераметры!"));
  auto field = [&](std::size_t at) { return at < p.size() ? trimRight(textUpToNul(p.substr(at, 253))) : std::string(); };
  std::string table = field(0), file = field(255);
  // The change table must be one of the server's own temporary tables.
  auto local = settings.acceptTempName(settings.values().localTemp + file);
  if (!local) return reply_error(c, w1251("В функцию xsession::update_batch не переданы пераметры!"));
  if (auto why = refused(c, tableChangeRule(table), table)) {
    c.setStatus({kProcRefused, 9, *why});
    sendReply(c, "");
    return;
  }
  // Only a table the server wrote for this connection comes back through it: another
  // connection's result table is that user's rows, not a change of this one.
  std::unordered_set<std::string> mine;
  c.resultTableNames(mine);
  const std::string name = base::fileName(*local);
  if (!mine.contains(base::upper1251(name.substr(0, name.find('.'))))) {
    logRefusal(c, "hand-back of " + name + " into " + table);
    c.setStatus({kProcRefused, 9,
                 strformat(w1251("Отказано в доступе: таблица изменений %s выдана сервером не этому "
                                 "соединению, изменения таблицы %s не сохранены").c_str(),
                           name.c_str(), table.c_str())});
    sendReply(c, "");
    return;
  }
  const std::optional<RowOwner> owner = rowOwner(c, table);
  BrokerCall r = parts.broker->updateBatch(c.socket(), c.localContainer, table, *local, owner ? &*owner : nullptr);
  report_result(c, r, "", "xsession::com_update_batch");
}

void xserver::Core::update_batch_cur(xconnection& c) {
  if (!brokerReady()) return;
  if (c.buffer().empty()) return reply_error(c, w1251("В функцию xsession::update_batch_cur не переданы пераметры!"));
  const std::string table = trimRight(textUpToNul(c.buffer().view().substr(0, kFieldSize)));
  if (auto why = refused(c, tableChangeRule(table), table)) {
    c.setStatus({kProcRefused, 9, *why});
    sendReply(c, "00000000");
    return;
  }
  const std::optional<RowOwner> owner = rowOwner(c, table);
  BrokerCall r = parts.broker->updateRow(c.socket(), c.localContainer, c.buffer().view(), owner ? &*owner : nullptr);
  report_result(c, r, "00000000", "xsession::com_update_batch_cur");
}

void xserver::Core::get_count_db(xconnection& c) {
  if (!brokerReady()) return;
  if (c.buffer().view().substr(0, kDatabaseCountPayload.size()) != kDatabaseCountPayload) return;
  BrokerCall r = parts.broker->countDatabases(c.socket(), settings.values().localContainer);
  report_result(c, r, "-1", "xsession::get_count_db");
}

void xserver::Core::get_badusermemory(xconnection& c) {
  if (!brokerReady()) return;
  BrokerCall r = parts.broker->memoryReport(settings.values().localContainer);
  report_result(c, r, "N", "xsession::get_badusermemory");
}

void xserver::Core::checkvaliddatabase(xconnection& c) {
  if (!brokerReady()) return;
  std::string container = settings.values().localContainer;
  if (!registry.isAdministrator(c)) {
    // Only databases of the installation's data folder are looked at.
    auto inside = settings.dataPath(c.buffer().text());
    if (!inside) {
      sendReply(c, "N");
      return;
    }
    container = *inside;
  }
  BrokerCall r = parts.broker->checkContainer(container);
  if (!c.loggedIn) {
    // Before log-in the answer is only whether the database exists and is valid.
    report(c, r, "xsession::checkvaliddatabase");
    c.resetStatus();
    sendReply(c, r.result && !r.result->empty() && (*r.result)[0] == 'Y' ? "Y" : "N");
    return;
  }
  report_result(c, r, "N", "xsession::checkvaliddatabase");
}

// A registered enterprise is asked for by its GUID or by one of its folders (the reindexing of a
// database asks by folder) and gets its own number; the server part, not in the register, has
// none (0). Any other text takes a new number of the register, which only who may register
// enterprises does.
void xserver::Core::get_lbl_id(xconnection& c) {
  if (!brokerReady() || c.buffer().empty()) return;
  const std::string& pro = settings.values().localContainer;
  const std::string asked = base::trimmed(c.buffer().text());
  const auto folder = settings.dataPath(asked);
  if (folder && sameFolder(*folder, settings.dataPath(settings.values().localFolder))) {
    sendReply(c, "0");
    return;
  }
  for (const auto& e : parts.broker->enterprises(pro))
    if (base::equalNoCase1251(e.guid, asked) ||
        (folder && (sameFolder(*folder, settings.dataPath(e.serverFolder)) ||
                    sameFolder(*folder, settings.dataPath(e.networkFolder))))) {
      BrokerCall r = parts.broker->labelNumber(pro, e.guid);
      return report_result(c, r, "0", "xsession::get_lbl_id");
    }
  if (auto why = refused(c, tableChangeRule("label"), "a new label number")) {
    c.setStatus({kProcRefused, 9, *why});
    sendReply(c, "0");
    return;
  }
  BrokerCall r = parts.broker->labelNumber(pro, asked);
  report_result(c, r, "0", "xsession::get_lbl_id");
}

// ---- Menu tree -----------------------------------------------------------------------------------

namespace {

struct FieldPos {
  std::size_t offset = 0, length = 0;
};

// The positions of the named fields of a DBF file by its header; false when a name is missing.
bool fieldPositions(std::string_view file, std::size_t& headerLen, std::size_t& recordLen,
                    std::initializer_list<std::pair<std::string_view, FieldPos*>> wanted) {
  if (file.size() < 64) return false;
  auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
  headerLen = u8(8) | (u8(9) << 8);
  recordLen = u8(10) | (u8(11) << 8);
  std::size_t found = 0, offset = 1;
  for (std::size_t at = 32; at + 32 <= std::min(file.size(), headerLen) && file[at] != '\r'; at += 32) {
    std::string_view d = file.substr(at, 32);
    std::string name(d.substr(0, 11).substr(0, d.substr(0, 11).find('\0')));
    std::size_t len = static_cast<unsigned char>(d[16]);
    for (auto& [n, pos] : wanted)
      if (name == n) {
        *pos = {offset, len};
        ++found;
      }
    offset += len;
  }
  return found == wanted.size() && offset <= recordLen;
}

}  // namespace

bool xserver::Core::mayReadRoleTree(xconnection& c, std::string_view role) {
  if (isAdministrator(c)) return true;
  if (role == kNullRole || c.userGuid.empty() || !brokerReady()) return false;
  const auto roles = parts.broker->userRoles(settings.values().localContainer, c.userGuid);
  return std::any_of(roles.begin(), roles.end(), [&](const std::string& r) { return base::equalNoCase1251(r, role); });
}

bool xserver::Core::mayTakeLock(xconnection& c, const LockRequest& r) {
  if (r.mode == 0 || isAdministrator(c)) return true;
  if (base::upper1251(r.name.substr(0, kUserLockPrefix.size())) == kUserLockPrefix) {
    logRefusal(c, "lock " + std::to_string(r.mode) + " of " + r.name);
    return false;  // the administrator's block of a user
  }
  if (!base::isGuidText(r.name)) return r.mode != 2 || mayLockFolder(c, r.name);
  if (r.mode == 1 && mayReadRoleTree(c, r.name)) return true;
  logRefusal(c, "lock " + std::to_string(r.mode) + " of role " + r.name);
  return false;
}

// Everybody at work holds his database's folder, and every log-in the server part's, shared; an
// exclusive holder keeps all others out. So a user takes one only on a database of an enterprise
// he holds a role in (its recovery locks it); another database, or the server part, needs the
// administration tasks that lock them.
bool xserver::Core::mayLockFolder(xconnection& c, std::string_view name) {
  auto folder = settings.dataPath(name);
  if (!folder) return true;  // not a place of the installation: a name like any other
  const bool serverPart = sameFolder(*folder, settings.dataPath(settings.values().localFolder));
  if (!serverPart && (!base::findExisting(base::joinPath(*folder, "zorv5.dbc")) || holdsRoleIn(c, *folder))) return true;
  if (admitted(c, serverPart ? reindexRule() : folderLockRule())) return true;
  logRefusal(c, "exclusive lock of database folder " + std::string(name));
  return false;
}

bool xserver::Core::holdsRoleIn(const xconnection& c, std::string_view folder) {
  return holdsRoleIn(c, [&](const IBroker::Enterprise& e) {
    return sameFolder(folder, settings.dataPath(e.serverFolder)) || sameFolder(folder, settings.dataPath(e.networkFolder));
  });
}

bool xserver::Core::holdsRoleIn(const xconnection& c, const std::function<bool(const IBroker::Enterprise&)>& which) {
  if (c.userGuid.empty() || !brokerReady()) return false;
  const auto mine = parts.broker->userEnterprises(settings.values().localContainer, c.userGuid);
  return std::any_of(mine.begin(), mine.end(), which);
}

void xserver::Core::get_treestct(xconnection& c) {
  std::string role(c.buffer().view().substr(0, kGuidTextSize));
  if (role.size() != kGuidTextSize || !base::isGuidText(role)) return;  // default "N"
  // A user reads only the trees of his own roles; the null role's full tree is the administrator's.
  if (!mayReadRoleTree(c, role)) {
    logRefusal(c, "menu tree of role " + role);
    return;  // default "N"
  }
  if (role != kNullRole &&
      !locks.lock_string(role, 1, static_cast<int>(LockKind::None), c.owner, c.slot, c.workstationGuid)) {
    c.send_msg_to_user(push::Message, w1251("Работа с данной ролью заблокированна администратором"));
    sendReply(c, "N");
    return;
  }
  if (!brokerReady() || !parts.catalogue) return;
  const std::string name = base::Guid::create().text() + ".is_tmp";
  const std::string local = settings.values().localTemp + name, path = settings.values().netTemp + name;
  std::string sql =
      role == kNullRole
          ? "select *,'" + std::string(kNullRole) + "' as idtr,'1111111' as grantmask from treestct "
          : "select B.*,A.id as idtr,'0000000' as grantmask from rolesright as A,treestct as B Where "
            "A.idTreenode==B.id AND A.Allowed<>0 AND A.id_roles=='" + role + "'";
  auto fail = [&](const char* what) {
    serverLog().debug_print(what);
    file_remove(local);
  };
  keepResultTable(c, local);
  if (parts.broker->selectToTable(c.localContainer, sql, local) != 0) return fail("ERROR get_tree(...)\r\n");
  std::string file = resolve_path(local);
  auto data = file_read(file);
  if (!data) return fail("ERROR open file 1\r\n");
  std::size_t headerLen = 0, recordLen = 0;
  FieldPos id, svr, func;
  if (!fieldPositions(*data, headerLen, recordLen, {{"ID", &id}, {"SVRID", &svr}, {"FUNCNAME", &func}}) ||
      id.length != kGuidTextSize || svr.length != kGuidTextSize || func.length != kGuidTextSize)
    return fail("ERROR open file 2\r\n");
  std::string& d = *data;
  for (std::size_t at = headerLen; recordLen > 0 && at + recordLen <= d.size(); at += recordLen) {
    if (d[at] != ' ') continue;
    const MenuFunctionRow* f = parts.catalogue->findFunction(std::string_view(d).substr(at + svr.offset, svr.length),
                                                             std::string_view(d).substr(at + id.offset, id.length));
    if (!f) d[at] = '*';
    else if (f->functionGuid.size() == kGuidTextSize) d.replace(at + func.offset, kGuidTextSize, f->functionGuid);
  }
  std::string error;
  if (!base::writeFileAtomic(file, d, &error)) return fail("ERROR open file 3\r\n");
  sendReply(c, c.sameMachine ? local : path);
}

}  // namespace zorv
