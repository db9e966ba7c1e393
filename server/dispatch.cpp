// The dispatcher: every request's admission is decided once its header has arrived, before its
// payload is read; then the request goes to its handler, and a request that owes a reply gets one.
#include <unistd.h>

#include "core.h"
#include "messages.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "peercred.h"
#include "xutil.h"

namespace zorv {

std::string xserver::Core::connectionLine(const xconnection& o) const {
  auto id = o.identity();
  return formatConnectionLine({static_cast<uint32_t>(o.socket()), static_cast<uint32_t>(o.handle), id.userName,
                               id.workstation, id.workstationGuid, registry.isAdministrator(o)});
}

bool xserver::Core::sendReply(xconnection& c, std::string_view data) {
  c.buffer().assign(data);
  return c.send_reply();
}

// A request the caller may not send: its payload is read past and dropped, and the caller hears why.
bool xserver::Core::refuse(xconnection& c, const CommandInfo& info, bool payloadRead) {
  if (!payloadRead && !c.skip_payload(info.maxPayload)) return false;
  c.buffer().Free();
  if (info.admission == Admission::LocalPeer) return sendReply(c, "N" + w1251("Отказано в доступе"));
  if (!c.loggedIn) {
    c.send_msg_to_user(push::Message, msg::kNeedLogin);
    c.send_empty_reply();
    return true;
  }
  // A user's administrator request: the code's own refusal, else an empty answer.
  logRefusal(c, "administrator request " + std::to_string(info.code));
  c.send_msg_to_user(push::Message, w1251("Отказано в доступе"));
  sendReply(c, info.reply == DefaultReply::Data ? info.defaultData : std::string_view());
  return true;
}

void xserver::Core::check_need_send(xconnection& c, const CommandInfo& info) {
  if (!c.replyDue) return;
  c.replyDue = false;
  switch (info.reply) {
    case DefaultReply::None:
      return;
    case DefaultReply::Data:
      sendReply(c, info.defaultData);
      return;
    case DefaultReply::RunAgain:
      c.replyDue = true;
      execute(c, info.code == cmd::Query ? 1 : 2);
      if (c.replyDue) c.send_reply();
      c.replyDue = false;
      return;
  }
}

bool xserver::Core::dispatch(const std::shared_ptr<xconnection>& cp, bool payloadRead) {
  xconnection& c = *cp;
  if (c.failed()) {
    serverLog().debug_print(msgText(177));
    c.close();
    return false;
  }
  c.resetStatus();
  c.replyDue = false;
  const int code = c.code();
  if (code == cmd::Logout) {
    // No reply: the connection's locks and databases go, then the connection.
    if (brokerReady()) {
      locks.del_all_user_lock(c.owner);
      parts.broker->connectionClosed(c.socket());
    }
    return false;
  }
  const bool admin = registry.isAdministrator(c);
  const CommandInfo info = commandInfo(code);
  if (!admin && registry.restoring()) {
    if (!payloadRead && !c.skip_payload(info.maxPayload)) return false;
    c.buffer().Free();
    if (code == cmd::Login) {
      sendReply(c, std::string("N") + msg::kRestoreRunning);
      return true;
    }
    c.send_msg_to_user(push::Message, msg::kRestoreRunning);
    c.send_empty_reply();
    return true;
  }
  if (info.admission == Admission::Disconnect) return false;
  if (!admits(info.admission, Caller{c.loggedIn, admin, c.localPeer})) return refuse(c, info, payloadRead);
  if (!payloadRead && !c.recv_payload(info.maxPayload)) return false;

  switch (code) {
    case cmd::Login:
      return login(cp);
    case cmd::AdminLogin:
      return login_as_admin(cp);
    case cmd::MenuTree:
      c.replyDue = true;
      get_treestct(c);
      break;
    case cmd::StoredProc:
      c.replyDue = true;
      executesp(c);
      break;
    case cmd::OpenDatabase:
      c.replyDue = true;
      opendbc(c);
      break;
    case cmd::SendTable:
      c.replyDue = true;
      update_batch(c);
      break;
    case cmd::SendRow:
      c.replyDue = true;
      update_batch_cur(c);
      break;
    case cmd::NoHandler:
      c.replyDue = true;
      break;
    case cmd::DatabaseCount:
      c.replyDue = true;
      get_count_db(c);
      break;
    case cmd::LabelNumber:
      c.replyDue = true;
      get_lbl_id(c);
      break;
    case cmd::MessageToAll:
      message_for_all(c.buffer().text(), &c);
      return true;
    case cmd::DbPaths:
      sendReply(c, xsettings::get_dbs_path(c));
      break;
    case cmd::Query:
    case cmd::StoredProcToTable:
      c.replyDue = true;
      execute(c, code == cmd::Query ? 1 : 2);
      break;
    case cmd::CloseDatabase:
      c.replyDue = true;
      settings.first_init_pathdbc(c);
      {
        std::lock_guard lock(c.identityMutex());
        c.databaseGuid.clear();
      }
      locks.del_all_user_lock(c.owner);
      break;
    case cmd::Workstations:
      get_user_list(c);
      break;
    case cmd::CheckPath:
      sendReply(c, settings.checkpath(c.buffer().view()));
      break;
    case cmd::BrokerMemory:
      c.replyDue = true;
      get_badusermemory(c);
      break;
    case cmd::CheckContainer:
      c.replyDue = true;
      checkvaliddatabase(c);
      break;
    case cmd::LockList:
      // By the registry's table, not by reading each connection's slot, which its own thread
      // clears when it logs out.
      sendReply(c, locks.get_lock_list([this](int slot) {
        auto o = registry.atSlot(slot);
        return o ? connectionLine(*o) : std::string();
      }));
      break;
    case cmd::Lock:
      if (auto r = decodeLockRequest(c.buffer().view()); r && !mayTakeLock(c, *r)) {
        sendReply(c, xlocker::refusal(r->mode));
        break;
      }
      sendReply(c, locks.setregimlock(c.buffer().view(), c.owner, c.slot, c.workstationGuid, isAdministrator(c)));
      break;
    case cmd::ServerFolder:
      sendReply(c, settings.serverFolderFor(c.buffer().text(), c.sameMachine));
      break;
    case cmd::CutOff:
      c.replyDue = true;
      kill_user(c);
      break;
    case cmd::MessageToOne:
      c.replyDue = true;
      sendmsg_for_user(c);
      break;
    case cmd::ScriptCall:
      c.replyDue = true;
      run_hbsp(c);
      break;
    case cmd::IndustrySettings:
      sendReply(c, parts.catalogue ? parts.catalogue->get_branchtune() : std::string());
      break;
    case cmd::Version:
      c.replyDue = true;
      sendReply(c, formatVersionReply(settings.values().sps));
      break;
    case cmd::ScriptProcedure:
      c.replyDue = true;
      svm_executesp(c);
      break;
    case cmd::PasswordChange:
      c.replyDue = true;
      change_password(c);
      break;
    default: {
      std::string text = unknownCommandText(code);
      serverLog().debug_print(text + "\r\n");
      sendReply(c, text);
      break;
    }
  }
  check_need_send(c, info);
  return !c.failed();
}

// A workstation names itself by its GUID, and every lock and message of the workstation goes by
// that name; so a GUID that another peer's live connection already uses is not taken over, and a
// malformed one is replaced by a fresh one.
bool xserver::Core::workstationAllowed(const xconnection& c, std::string& guid) {
  if (!base::isGuidText(guid)) {
    guid = base::Guid::create().text();
    return true;
  }
  for (const auto& o : registry.snapshot()) {
    if (o.get() == &c) continue;
    auto id = o->identity();
    if (id.loggedIn && base::equalNoCase1251(id.workstationGuid, guid) && o->peerAddress != c.peerAddress) return false;
  }
  return true;
}

bool xserver::Core::loginTurn(xconnection& c, std::string_view user) {
  for (;;) {
    auto due = throttle.begin(user, c.peerAddress, std::chrono::steady_clock::now());
    if (!due) return true;
    // In the lobby the request waits there; a logged-in connection's own thread waits itself.
    if (c.slot < 0) {
      c.resumeAt = due;
      return false;
    }
    pauseUntil(*due);
    if (state.load() != 1) return false;
  }
}

void xserver::Core::pauseUntil(std::chrono::steady_clock::time_point t) {
  std::unique_lock lock(liveMutex);
  liveChanged.wait_until(lock, t, [&] { return state.load() != 1; });
}

void xserver::Core::loginResult(xconnection& c, std::string_view user, std::optional<bool> ok) {
  if (auto line = throttle.finish(user, c.peerAddress, ok, std::chrono::steady_clock::now()))
    serverLog().debug_print(*line);
}

bool xserver::Core::login(const std::shared_ptr<xconnection>& cp) {
  xconnection& c = *cp;
  // The request stays as it came while the attempt waits for its turn.
  const std::string attempted = loginRequestUser(c.buffer().view());
  if (!loginTurn(c, attempted)) return true;
  LoginRequest r = decodeLoginRequest(c.buffer().view());
  // A log-in on a connection at work starts afresh, whoever logs in.
  if (c.loggedIn) dropWork(c);
  {
    std::lock_guard lock(c.identityMutex());
    c.loggedIn = false;
    c.userName = std::move(r.user);
    c.userGuid.clear();
    c.workstation = std::move(r.workstation);
  }
  c.password = std::move(r.password);
  c.buffer().Free();
  // Whether the client runs on this machine follows from its address, not from the name it gives.
  c.sameMachine = c.localPeer;
  if (!brokerReady()) {
    c.wipePassword();
    loginResult(c, attempted, std::nullopt);
    sendReply(c, std::string("N") + msgText(157));
    return !c.failed();
  }
  std::string guid = r.workstationGuid;
  if (!workstationAllowed(c, guid)) {
    c.wipePassword();
    loginResult(c, attempted, std::nullopt);
    sendReply(c, "N" + w1251("Отказано в доступе"));
    return !c.failed();
  }
  {
    std::lock_guard lock(c.identityMutex());
    c.workstationGuid = guid;
  }
  c.replyDue = true;
  LoginOutcome out;
  {
    // Each check holds tens of MiB for a moment; a burst of log-ins waits its turn.
    passwordChecks.acquire();
    out = guarded("login", LoginOutcome{}, [&] { return login_step(c, locks, *parts.users); });
    passwordChecks.release();
    c.wipePassword();
  }
  // Only a password check counts: a refusal by a lock or a missing name says nothing of guessing.
  loginResult(c, attempted, out.checked ? std::optional<bool>(c.loggedIn.load()) : std::nullopt);
  if (c.loggedIn && !takeSlot(cp)) {
    c.replyDue = false;
    return false;
  }
  if (!out.push.empty()) c.send_msg_to_user(push::Error, out.push);
  if (out.reply.empty() && out.push.empty()) out.reply = "N" + w1251("Отказано в доступе");
  if (!out.reply.empty()) sendReply(c, out.reply);
  else c.send_empty_reply();
  c.replyDue = false;
  return !c.failed();
}

// The administrator is the server's own operating-system user connecting from this machine, or
// whoever gives the administrator's password (checked as a log-in of that user is, with its
// back-off). False with `waiting` set when the attempt must wait for its turn in the lobby.
bool xserver::Core::provesAdministrator(xconnection& c, AdminLoginRequest& r, bool& waiting) {
  waiting = false;
  const uid_t own = parts.administratorUid.value_or(::geteuid());
  if (auto peer = loopbackPeerUid(c.socket()); peer && *peer == own) return true;
  if (r.password.empty() || !parts.users) return false;
  if (!loginTurn(c, kAdministratorName)) {
    waiting = c.resumeAt.has_value();
    return false;
  }
  std::string out;
  passwordChecks.acquire();
  bool ok = guarded("login_as_admin", false, [&] { return parts.users->checkuser(kAdministratorName, r.password, out); });
  passwordChecks.release();
  volatile char* p = r.password.data();
  for (std::size_t i = 0; i < r.password.size(); ++i) p[i] = 0;
  loginResult(c, kAdministratorName, ok);
  return ok;
}

bool xserver::Core::login_as_admin(const std::shared_ptr<xconnection>& cp) {
  xconnection& c = *cp;
  AdminLoginRequest r = decodeAdminLoginRequest(c.buffer().view());
  bool waiting = false;
  const bool proven = provesAdministrator(c, r, waiting);
  if (waiting) return true;  // the request stays as it came and runs again at its turn
  c.buffer().Free();
  if (!proven) {
    sendReply(c, "N" + w1251("Отказано в доступе"));
    return !c.failed();
  }
  std::string guid = r.workstationGuid;
  if (!workstationAllowed(c, guid)) {
    sendReply(c, "N" + w1251("Отказано в доступе"));
    return !c.failed();
  }
  c.sameMachine = c.localPeer;
  {
    std::lock_guard lock(c.identityMutex());
    c.loggedIn = true;
    c.workstation = r.workstation;
    c.workstationGuid = guid;
  }
  if (!takeSlot(cp)) return false;
  registry.set_administrator(cp);
  sendReply(c, brokerReady() ? std::string("Y") : std::string("N") + msgText(157));
  return !c.failed();
}

// The caller changes its own password: the server checks the old one and stores the new one's
// hash; no stored password ever leaves the server.
void xserver::Core::change_password(xconnection& c) {
  const std::string user = c.identity().userName;
  if (!loginTurn(c, user)) return;
  PasswordChangeRequest r = decodePasswordChange(c.buffer().view());
  c.buffer().Free();
  std::string out = "N";
  if (parts.users) {
    passwordChecks.acquire();
    guarded("change_password", false,
            [&] { return parts.users->changePassword(user, r.oldPassword, r.newPassword, out); });
    passwordChecks.release();
  }
  for (std::string* p : {&r.oldPassword, &r.newPassword}) {
    volatile char* b = p->data();
    for (std::size_t i = 0; i < p->size(); ++i) b[i] = 0;
  }
  loginResult(c, user, out == "Y");
  sendReply(c, out);
}

bool xserver::Core::takeSlot(const std::shared_ptr<xconnection>& cp) {
  if (cp->slot >= 0) return true;
  if (registry.createuser(cp) >= 0) {
    // The locks of the log-in were taken before the slot: the lock list finds them by it.
    locks.setSlot(cp->owner, cp->slot);
    return true;
  }
  xconnection& c = *cp;
  locks.del_all_user_lock(c.owner);
  {
    std::lock_guard lock(c.identityMutex());
    c.loggedIn = false;
  }
  const std::string text = w1251("Достигнуто максимальное число пользователей!!!");
  c.send_msg_to_user(push::Error, text);
  sendReply(c, "N" + text);
  return false;
}

void xserver::Core::message_for_all(std::string_view text, const xconnection* sender) {
  std::string t(text);
  // Pushes go out after the registry's lock is left: a peer that reads slowly holds up nobody else.
  for (const auto& o : registry.snapshot())
    if (o.get() != sender && o->isOpen()) o->post_msg_to_user(push::Message, t);
}

void xserver::Core::sendmsg_for_user(xconnection& c) {
  std::string_view p = c.buffer().view();
  if (p.size() <= kGuidTextSize) return;
  std::string guid(p.substr(0, kGuidTextSize));
  std::string text(textUpToNul(p.substr(kGuidTextSize)));
  for (const auto& o : registry.snapshot()) {
    auto id = o->identity();
    if (base::equalNoCase1251(id.workstationGuid, guid) && id.netFolder == settings.values().netFolder)
      o->push(push::Message, text);
  }
  c.send_empty_reply();
}

void xserver::Core::get_user_list(xconnection& c) {
  std::string out;
  std::vector<std::string> seen;
  for (const auto& o : registry.snapshot()) {
    std::string guid = o->identity().workstationGuid;
    if (std::find(seen.begin(), seen.end(), guid) != seen.end()) continue;
    seen.push_back(guid);
    out += connectionLine(*o);
  }
  sendReply(c, out);
}

void xserver::Core::kill_user(xconnection& c) {
  std::string guid(c.buffer().text());
  int n = 0;
  if (!guid.empty())
    for (const auto& o : registry.snapshot())
      if (base::equalNoCase1251(o->identity().workstationGuid, guid))
        n += (o->servedHere() ? o->send_command(0, push::CutOff) : o->post_command(0, push::CutOff)) ? 1 : 0;
  sendReply(c, n > 0 ? w1251("Прервана работа пользователя") : w1251("Не удалось прерывать работу пользователя"));
}

}  // namespace zorv
