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
};

// Script calls need a log-in; the administrator log-in is taken only from the server machine.
constexpr Row kTable[] = {
    {cmd::Login, A::BeforeLogin, R::Data, kAccessDenied},
    {cmd::Logout, A::BeforeLogin, R::None, {}},
    {cmd::MenuTree, A::LoggedIn, R::Data, "N"},
    {cmd::StoredProc, A::LoggedIn, R::Data, {}, true},
    {cmd::MessageToAll, A::LoggedIn, R::None, {}},
    {cmd::DbPaths, A::LoggedIn, R::None, {}},
    {cmd::Query, A::LoggedIn, R::RunAgain, {}},
    {cmd::OpenDatabase, A::LoggedIn, R::Data, "N"},
    {cmd::SendTable, A::LoggedIn, R::Data, ""},
    {cmd::SendRow, A::LoggedIn, R::Data, "00000000"},
    {cmd::StoredProcToTable, A::LoggedIn, R::RunAgain, {}},
    {cmd::NoHandler, A::LoggedIn, R::Data, {}, true},
    {cmd::CloseDatabase, A::LoggedIn, R::Data, ""},
    {cmd::AdminLogin, A::LocalPeer, R::None, {}},
    {cmd::Workstations, A::Administrator, R::None, {}},
    {cmd::DatabaseCount, A::LoggedIn, R::Data, "-1"},
    {cmd::CheckPath, A::LoggedIn, R::None, {}},
    {cmd::BrokerMemory, A::BeforeLogin, R::Data, "N"},
    {cmd::LockList, A::Administrator, R::None, {}},
    {cmd::Lock, A::LoggedIn, R::None, {}},
    {cmd::CheckContainer, A::BeforeLogin, R::Data, "N"},
    {cmd::LabelNumber, A::BeforeLogin, R::Data, "0"},
    {cmd::ServerFolder, A::BeforeLogin, R::None, {}},
    {cmd::CutOff, A::Administrator, R::Data, kCutOffFailed},
    {cmd::MessageToOne, A::LoggedIn, R::Data, ""},
    {cmd::ScriptCall, A::LoggedIn, R::Data, ""},
    {cmd::IndustrySettings, A::LoggedIn, R::None, {}},
    {cmd::Version, A::LoggedIn, R::Data, ""},
    {cmd::PasswordChange, A::LoggedIn, R::Data, "N"},
    {cmd::ScriptProcedure, A::LoggedIn, R::Data, "N"},
};

}  // namespace

const std::string& serverRunFailedText() {
  static const std::string s = padRight(kServerRunFailed, 259);
  return s;
}

CommandInfo commandInfo(int code) {
  for (const Row& r : kTable)
    if (r.code == code)
      return {code, true, r.admission, r.reply,
              r.runFailed ? std::string_view(serverRunFailedText()) : r.data};
  if (code > 3000) return {code, false, Admission::Disconnect, DefaultReply::None, {}};
  return {code, false, Admission::LoggedIn, DefaultReply::None, {}};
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
