#include "xusers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages.h"
#include "platform/base/codepage.h"
#include "server/protocol/protocol.h"
#include "xlocker.h"
#include "xsrvclient.h"
#include "xutil.h"

namespace zorv {

namespace {

// Leading blanks, then decimal digits; 0 when there are none.
int decimalValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The first user of the name (letter case ignored); null when none.
const user_entry* findUser(const std::vector<user_entry>& list, std::string_view name) {
  for (const auto& u : list)
    if (base::equalNoCase1251(u.name, name)) return &u;
  return nullptr;
}

}  // namespace

bool xusers::keyPresent(std::string& out) const {
  if (key_) return true;
  serverLog().debug_print(strformat(msg::kPasswordKeyMissing, std::string(password::kKeyValue).c_str()));
  out = msg::kUsersFileError;
  return false;
}

LocalNow xusers::systemNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {(tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday,
          tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, (tm.tm_wday + 6) % 7};
}

xusers::xusers(std::string path, std::optional<password::Key> key, Clock clock)
    : path_(std::move(path)), key_(key), clock_(std::move(clock)),
      list_(std::make_shared<const std::vector<user_entry>>()) {}

std::shared_ptr<const std::vector<user_entry>> xusers::users() const {
  std::lock_guard lock(swap_);
  return list_;
}

int xusers::get1time(std::string_view text, std::size_t& pos) {
  std::string digits;
  std::size_t i = pos;
  for (; i < text.size() && i < 8 && text[i] != ':'; ++i)
    if (static_cast<unsigned char>(text[i]) >= '!') digits += text[i];
  pos = i + 1;
  return decimalValue(digits);
}

int xusers::time_to_seconds(std::string_view text) {
  std::size_t pos = 0;
  int h = get1time(text, pos);
  int m = get1time(text, pos);
  int s = get1time(text, pos);
  return h * 3600 + m * 60 + s;
}

bool xusers::sinc_users(std::string& out) {
  out = msg::kUsersFileError;
  std::lock_guard lock(reload_);
  std::string file = resolve_path(path_);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  if (!later(st.st_mtim, loadedTime_)) {
    out.clear();
    return true;
  }
  auto data = file_read(file);
  if (!data || data->size() < kFileMin) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data->data());
  std::size_t headerLen = b[8] | (b[9] << 8);
  std::size_t recordLen = b[10] | (b[11] << 8);
  // Shorter records would make the fields run into the next record.
  if (recordLen < kRecordMin) return false;
  auto list = std::make_shared<std::vector<user_entry>>();
  std::string_view all(*data);
  // A last record that the file cuts short is not read.
  for (std::size_t at = headerLen; at + kRecordMin <= all.size(); at += recordLen) {
    std::string_view r = all.substr(at, kRecordMin);
    if (r[0] == '*') continue;
    user_entry e;
    e.guid = std::string(r.substr(1, 38));
    e.name = trimRight(r.substr(39, 16));
    e.passwordGuid = std::string(r.substr(55, 38));
    e.timeFrom = time_to_seconds(r.substr(103, 8));
    e.timeTo = time_to_seconds(r.substr(111, 8));
    e.dateFrom = decimalValue(r.substr(119, 8));
    e.dateTo = decimalValue(r.substr(127, 8));
    e.weekMask = static_cast<uint8_t>(decimalValue(r.substr(135, 3)));
    e.offset = at;
    list->push_back(std::move(e));
  }
  {
    std::lock_guard swap(swap_);
    list_ = std::move(list);
  }
  loadedTime_ = st.st_mtim;
  out.clear();
  return true;
}

xusers::Stored xusers::writeHashed(const user_entry& e, std::string_view password) {
  auto hashed = password::hash(password, e.guid, *key_);
  if (!hashed) return Stored::Failed;
  std::lock_guard lock(reload_);
  int fd = ::open(resolve_path(path_).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Stored::Failed;
  // Only the record that was checked: the field must still hold what was read.
  char current[38];
  off_t at = static_cast<off_t>(e.offset + 55);
  bool ok = ::pread(fd, current, sizeof current, at) == static_cast<ssize_t>(sizeof current);
  std::string_view now(current, sizeof current);
  // Another log-in of the same user may have rewritten it already; another change of the
  // password may have come first.
  const bool changed = ok && now != *hashed && now != e.passwordGuid;
  if (ok && now != *hashed && !changed)
    ok = ::pwrite(fd, hashed->data(), hashed->size(), at) == static_cast<ssize_t>(hashed->size());
  ok = ::close(fd) == 0 && ok;
  // The next check reads the file again even when its time did not advance (a file time ahead of
  // the clock, or a coarse one): a password stored here counts from the next log-in.
  loadedTime_ = {0, 0};
  return changed ? Stored::Changed : ok ? Stored::Written : Stored::Failed;
}

bool xusers::checkuser(std::string_view name, std::string_view pwd, std::string& out, std::string* spelled) {
  if (name.empty()) {
    out = msgText(192);
    return false;
  }
  if (!sinc_users(out)) return false;
  auto list = users();
  const user_entry* e = findUser(*list, name);
  if (!keyPresent(out)) return false;
  // An unknown name, or a record still in the old quick form, costs a slow hash all the same, so
  // that the time of the answer does not tell which names exist.
  constexpr std::string_view kNobody = "{00000000-0000-4000-8000-000000000000}";
  if (!e || !password::isHashed(e->passwordGuid)) {
    ++slowHashes_;
    password::hash(pwd.substr(0, password::kMaxPassword), kNobody, *key_);
  }
  if (!e) {
    out = msgText(193);
    return false;
  }
  std::string who(name);
  LocalNow now = clock_();
  if (password::isHashed(e->passwordGuid)) ++slowHashes_;
  auto match = password::verify(e->passwordGuid, pwd, e->guid, *key_);
  if (match == password::Match::No) {
    out = strformat(msgText(194), who.c_str());
    return false;
  }
  if ((e->dateFrom != 0 && now.date < e->dateFrom) || (e->dateTo != 0 && now.date > e->dateTo)) {
    out = strformat(msgText(195), who.c_str());
    return false;
  }
  if ((e->timeFrom != 0 && now.seconds < e->timeFrom) || (e->timeTo != 0 && now.seconds > e->timeTo)) {
    out = strformat(msgText(196), who.c_str());
    return false;
  }
  if (e->weekMask != 0 && !(e->weekMask & (1u << now.weekday))) {
    out = strformat(msgText(197), who.c_str());
    return false;
  }
  // A record changed meanwhile (its password changed by its user) is left as it is now.
  if (match == password::Match::YesLegacy && writeHashed(*e, pwd) == Stored::Failed)
    serverLog().debug_print(strformat(msg::kPasswordRewriteFailed, e->name.c_str()));
  out = "Y" + e->guid;
  if (spelled) *spelled = e->name;
  return true;
}

bool xusers::changePassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword,
                            std::string& out) {
  if (!sinc_users(out)) return false;
  if (!keyPresent(out)) return false;
  auto list = users();
  const user_entry* e = findUser(*list, name);
  ++slowHashes_;
  if (!e || password::verify(e->passwordGuid, oldPassword, e->guid, *key_) == password::Match::No) {
    out = msg::kOldPasswordWrong;
    return false;
  }
  if (newPassword.size() > password::kMaxPassword) {
    out = msg::kPasswordTooLong;
    return false;
  }
  ++slowHashes_;
  switch (writeHashed(*e, newPassword)) {
    case Stored::Written: break;
    case Stored::Changed:
      // Another change of the same user came first: the old password typed is no longer the
      // stored one.
      out = msg::kOldPasswordWrong;
      return false;
    case Stored::Failed:
      serverLog().debug_print(strformat(msg::kPasswordRewriteFailed, e->name.c_str()));
      out = msg::kPasswordNotStored;
      return false;
  }
  out = "Y";
  return true;
}

LoginOutcome login_step(xsrvuser& user, xlocker& locks, xusers& users) {
  LoginOutcome r;
  if (user.userName.empty()) {
    r.push = msg::kLoginParamsMissing;
    user.wipePassword();
    return r;
  }
  const std::string userLock = std::string(kUserLockPrefix) + base::upper1251(user.userName);
  // A refusal gives back only what this step took: another connection of the same workstation
  // may hold the same names.
  const bool hadFolder = locks.holds(user.netFolder, user.workstationGuid);
  const bool hadUser = locks.holds(userLock, user.workstationGuid);
  if (!locks.lock_string(user.netFolder, 1, static_cast<int>(LockKind::Database), user.owner, user.slot,
                         user.workstationGuid)) {
    r.reply = msgText(170);
  } else if (!locks.lock_string(userLock, 1, static_cast<int>(LockKind::None), user.owner, user.slot,
                                user.workstationGuid)) {
    r.reply = msgText(191);
  } else {
    r.checked = true;
    std::string spelled;
    users.checkuser(user.userName, user.password, r.reply, &spelled);
    if (r.reply.empty()) r.reply = "N";
    if (r.reply[0] == 'Y') {
      std::lock_guard lock(user.identityMutex());
      user.userName = spelled;
      user.userGuid = r.reply.substr(1, 38);
    }
  }
  user.wipePassword();
  {
    std::lock_guard lock(user.identityMutex());
    user.loggedIn = r.reply[0] == 'Y';
  }
  if (!user.loggedIn) {
    if (!hadFolder)
      locks.lock_string(user.netFolder, 0, static_cast<int>(LockKind::Database), user.owner,
                        user.slot, user.workstationGuid);
    if (!hadUser)
      locks.lock_string(userLock, 0, static_cast<int>(LockKind::None), user.owner, user.slot,
                        user.workstationGuid);
  }
  return r;
}

}  // namespace zorv
