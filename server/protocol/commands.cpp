// The table of command codes: who may send each request and what the dispatcher answers when the
// handler sent nothing.
#include <cstdio>

#include "protocol.h"

namespace zorv {

namespace {

// "NОтказано в доступе"
constexpr std::string_view kAccessDenied = "N\316\362\352\340\347\340\355\356 \342 \344\356\361\362\363\357\345";
// "Не удалось прерывать работу пользователя"
constexpr std::string_view kCutOffFailed =
    "\315\345 \363\344\340\353\356\361\374 \357\360\345\360\373\342\340\362\374 \360\340\341\356"
    "\362\363 \357\356\353\374\347\356\342\340\362\345\353\377";
// "0030Ошибка выполнения на сервере"
constexpr std::string_view kServerRunFailed =
    "0030\316\370\350\341\352\340 \342\373\357\356\353\355\345\355\350\377 \355\340 \361\345\360"
    "\342\345\360\345";

using A = Admission;
using R = DefaultReply;

struct Row {
  int code;
  Admission admission;
  DefaultReply reply;
  std::string_view data;
  bool runFailed = false;  // the default data is the padded server failure text
  uint32_t maxPayload = kSmallPayload;
};

constexpr uint32_t S = kSmallPayload, T = kTextPayload, L = kLargePayload;

// Script calls need a log-in, and so do label numbers (a new one is a register's number taken);
// the administrator log-in is taken only from the server machine.
constexpr Row kTable[] = {
    {cmd::Login, A::BeforeLogin, R::Data, kAccessDenied, false, S},
    {cmd::Logout, A::BeforeLogin, R::None, {}, false, S},
    {cmd::MenuTree, A::LoggedIn, R::Data, "N", false, S},
    {cmd::StoredProc, A::LoggedIn, R::Data, {}, true, L},
    {cmd::MessageToAll, A::LoggedIn, R::None, {}, false, T},
    {cmd::DbPaths, A::LoggedIn, R::None, {}, false, S},
    {cmd::Query, A::LoggedIn, R::RunAgain, {}, false, T},
    {cmd::OpenDatabase, A::LoggedIn, R::Data, "N", false, S},
    {cmd::SendTable, A::LoggedIn, R::Data, "", false, S},
    {cmd::SendRow, A::LoggedIn, R::Data, "00000000", false, L},
    {cmd::StoredProcToTable, A::LoggedIn, R::RunAgain, {}, false, L},
    {cmd::NoHandler, A::LoggedIn, R::Data, {}, true, S},
    {cmd::CloseDatabase, A::LoggedIn, R::Data, "", false, S},
    {cmd::AdminLogin, A::LocalPeer, R::None, {}, false, S},
    {cmd::Workstations, A::Administrator, R::None, {}, false, S},
    {cmd::DatabaseCount, A::LoggedIn, R::Data, "-1", false, S},
    {cmd::CheckPath, A::LoggedIn, R::None, {}, false, S},
    {cmd::BrokerMemory, A::BeforeLogin, R::Data, "N", false, S},
    {cmd::LockList, A::Administrator, R::None, {}, false, S},
    {cmd::Lock, A::LoggedIn, R::None, {}, false, S},
    {cmd::CheckContainer, A::BeforeLogin, R::Data, "N", false, S},
    {cmd::LabelNumber, A::LoggedIn, R::Data, "0", false, S},
    {cmd::ServerFolder, A::BeforeLogin, R::None, {}, false, S},
    {cmd::CutOff, A::Administrator, R::Data, kCutOffFailed, false, S},
    {cmd::MessageToOne, A::LoggedIn, R::Data, "", false, T},
    {cmd::ScriptCall, A::LoggedIn, R::Data, "", false, T},
    {cmd::IndustrySettings, A::LoggedIn, R::None, {}, false, S},
    {cmd::Version, A::LoggedIn, R::Data, "", false, S},
    {cmd::PasswordChange, A::LoggedIn, R::Data, "N", false, S},
    {cmd::ScriptProcedure, A::LoggedIn, R::Data, "N", false, T},
};

}  // namespace

const std::string& serverRunFailedText() {
  static const std::string s = padRight(kServerRunFailed, 259);
  return s;
}

CommandInfo commandInfo(int code) {
  for (const Row& r : kTable)
    if (r.code == code)
      return {code, true, r.admission, r.reply, r.runFailed ? std::string_view(serverRunFailedText()) : r.data,
              r.maxPayload};
  if (code > 3000) return {code, false, Admission::Disconnect, DefaultReply::None, {}, kSmallPayload};
  return {code, false, Admission::LoggedIn, DefaultReply::None, {}, kSmallPayload};
}

bool admits(Admission admission, const Caller& c) {
  switch (admission) {
    case Admission::BeforeLogin: return true;
    case Admission::LocalPeer: return c.localPeer;
    case Admission::LoggedIn: return c.loggedIn;
    case Admission::Administrator: return c.loggedIn && c.administrator;
    case Admission::Disconnect: return false;
  }
  return false;
}

std::string unknownCommandText(int code) {
  char b[32];
  std::snprintf(b, sizeof b, "??? : icmd %04d", code);
  return b;
}

}  // namespace zorv
