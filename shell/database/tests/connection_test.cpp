// The server connection against a scripted server on loopback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

#include "fakeserver.h"
#include "platform/base/process.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

using test::ErrorReply;
using test::FakeServer;
using test::Reply;

// The arguments of one OnError call. The texts arrive by reference, so they are copied to outlive
// the call.
struct ErrorSeen {
  TDataBaseType type;
  uint32_t code;
  std::string source, msg;
};

// Gives each test its own scripted server and a connection pointed at it but not yet opened.
// Members are destroyed in reverse order, so with server declared before cnn the connection goes
// down while the server still exists.
class ConnectionTest : public ::testing::Test {
protected:
  FakeServer server;
  TZrvConnection cnn;
  std::vector<ErrorSeen> errors;

  void SetUp() override {
    cnn.Host = "127.0.0.1";
    cnn.Port = server.Port();
    // Lower case matters here: the login test expects IVANOV in the request, so it shows that the
    // name is upper-cased on the way.
    cnn.SetUser("ivanov");
    cnn.Password = "secret";
    cnn.ShutdownWaitMs = 0;
  }
  // Installing the handler changes how a failure comes out, not just whether it is recorded.
  // Without it an error status from zs_GetSQLTMP is thrown as a BExcept; with it the call returns
  // an empty result and the error lands in errors.
  void CatchErrors() {
    cnn.OnError = [this](TZrvConnection&, TDataBaseType t, uint32_t code, const std::string& src, const std::string& msg) {
      errors.push_back({t, code, src, msg});
    };
  }
  // A login makes three requests, for which ScriptLogin queues the replies. Tests that look at the
  // recorded requests therefore find their own from index 3 on.
  void LogIn() {
    server.ScriptLogin();
    cnn.SetActive(true);
    ASSERT_TRUE(cnn.Active()) << cnn.ErrMessage();
    ASSERT_TRUE(cnn.LoggedIn());
  }
};

TEST_F(ConnectionTest, LogInSendsTheCredentialsAndReadsPaths) {
  std::vector<std::string> logins;
  cnn.OnLogin = [&](TZrvConnection&, bool ok, const std::string& msg) { logins.push_back((ok ? "Y" : "N") + msg); };
  LogIn();
  auto req = server.Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[0].code, cmd::Login);
  ASSERT_EQ(req[0].payload.size(), 814u);
  LoginRequest login = decodeLoginRequest(req[0].payload);
  EXPECT_EQ(login.user, "IVANOV");
  EXPECT_EQ(login.password, "secret");
  EXPECT_EQ(login.workstationGuid, TZrvConnection::WorkstationGuid());
  // The login record is 814 bytes long, so the substring from 811 is its last three bytes.
  EXPECT_EQ(req[0].payload.substr(811), "\x05\x03\x04");
  EXPECT_EQ(req[1].code, cmd::DbPaths);
  EXPECT_EQ(req[1].payload, "xxx");
  EXPECT_EQ(req[2].code, cmd::ServerFolder);
  EXPECT_EQ(cnn.UserGuid, "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(cnn.SrvLocalPath(), "C:\\SRV");
  EXPECT_EQ(cnn.SrvNetPath(), "\\\\HOST\\SRV");  // not on the server machine
  // The static getter gives the same folder as SrvNetPath with a closing backslash added.
  EXPECT_EQ(TZrvConnection::GetServerPartPath(), "\\\\HOST\\SRV\\");
  EXPECT_EQ(logins, std::vector<std::string>{"Y"});

  cnn.SetActive(false);
  // Three login requests plus the logout make four. Waiting for the count ensures that the server
  // has recorded the logout before the list is read again.
  server.WaitRequests(4);
  req = server.Requests();
  EXPECT_EQ(req[3].code, cmd::Logout);
  // The user name is padded with spaces to ten characters: six letters and four spaces.
  EXPECT_EQ(req[3].payload.substr(0, 10), "IVANOV    ");
  EXPECT_FALSE(cnn.Active());
  EXPECT_TRUE(cnn.SrvLocalPath().empty());
}

// Covers a refusal with a reason and a bare N, for which the client supplies its own text. No
// error handler is installed, so the refusal must come back through ErrMessage and not as an
// exception. Both cases use the same connection, which must be able to try again after the first
// refusal.
TEST_F(ConnectionTest, RefusedLogInLeavesItClosedWithTheReason) {
  struct Case {
    std::string reply;
    std::string errMessage;
  };
  const std::vector<Case> cases = {
      {"N" + W("Отказано в доступе"), W("Отказано в доступе")},
      {"N", W("Login не принят сервером")},
  };
  for (const Case& c : cases) {
    server.Answer(Reply(cmd::Login, c.reply));
    cnn.SetActive(true);
    EXPECT_FALSE(cnn.Active());
    EXPECT_FALSE(cnn.LoggedIn());
    EXPECT_EQ(cnn.ErrMessage(), c.errMessage);
  }
}

TEST_F(ConnectionTest, PushesBeforeTheReplyAreHandledInOrder) {
  LogIn();
  std::vector<std::string> log;
  cnn.OnServerMessage = [&](TZrvConnection&, const std::string& m) { log.push_back("msg:" + m); };
  CatchErrors();
  cnn.OnSocketResetIDLE = [&](TZrvConnection&) { log.push_back("idle"); };
  cnn.ProgressStart = [&](const std::string& t, int64_t max) { log.push_back("start:" + t + ":" + std::to_string(max)); };
  cnn.ProgressPosition = [&](int64_t p) { log.push_back("pos:" + std::to_string(p)); };
  cnn.ProgressCaption = [&](const std::string& t) { log.push_back("caption:" + t); };
  cnn.ProgressEnd = [&] { log.push_back("end"); };
  cnn.OnServerProgress = [&](TZrvSDESocket&, TxProgressStatus, int64_t a, int64_t b, int64_t c) {
    log.push_back("progress:" + std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c));
  };
  // Nine pushes and the reply go out as one answer, so a single ExecCommand has to work through
  // the pushes before it returns. In Callback1 the first ten digits are the maximum and the rest
  // is the caption, giving 100 and Copying. Progress holds three numbers of eight digits each,
  // giving 1/2/3. The broker error goes to errors, which is why the log has eight entries.
  server.Answer(buildPush(push::Message, "one") + buildPush(push::Error, "broker") + buildBarePush(push::KeepAlive) +
                buildPush(push::Callback1, "0000000100Copying") + buildPush(push::Callback2, "0000000042") +
                buildPush(push::Callback3, "Step") + buildBarePush(push::Callback4) +
                buildPush(push::Progress, "000000010000000200000003") + buildPush(push::Message, "two") +
                Reply(cmd::Version, "030300"));
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "030300");
  EXPECT_EQ(log, (std::vector<std::string>{"msg:one", "idle", "start:Copying:100", "pos:42", "caption:Step", "end",
                                           "progress:1/2/3", "msg:two"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, errc::BrokerError);
  EXPECT_EQ(errors[0].source, W("Сообщение об ошибке от брокера базы"));
  EXPECT_EQ(errors[0].msg, "broker");
  EXPECT_TRUE(cnn.Active());
}

// Replies are matched to requests by more than their order of arrival. The first script call
// returns without reading its reply, so that reply is still owed when the second call goes out
// with the same code; the code alone could not tell the two apart.
TEST_F(ConnectionTest, StaleRepliesAreDropped) {
  LogIn();
  std::string result;
  // A script call sent without waiting: its empty reply comes before the next request's.
  server.Answer(Reply(cmd::ScriptCall));
  EXPECT_FALSE(cnn.RunHBSP(false, "lib fn ", result));
  server.WaitRequests(4);
  // The leading F is the form of a call that does not wait.
  EXPECT_EQ(server.Requests().back().payload, "Flib fn ");
  // Then a second call that waits: the owed reply must not pass for its answer.
  server.Answer(Reply(cmd::ScriptCall, "answer"));
  EXPECT_TRUE(cnn.RunHBSP(true, "lib fn ", result));
  EXPECT_EQ(result, "answer");
  // A reply carrying another request's code is not taken either.
  server.Answer(Reply(cmd::Query, "C:\\stray.is_tmp") + Reply(cmd::LabelNumber, "17"));
  EXPECT_EQ(cnn.GetLblId("X"), 17);
}

TEST_F(ConnectionTest, ErrorStatusBecomesTheMessage) {
  LogIn();
  std::string text = W("Ошибка выполнения на сервере");
  server.Answer(ErrorReply(cmd::Query, 0x30, 9, text));
  // No handler is installed yet, so the error status has to arrive as an exception. The code 0x30
  // appears in the message in decimal, as 48.
  try {
    cnn.zs_GetSQLTMP("select 1");
    ADD_FAILURE() << "no exception";
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Message, "48: " + text);
    EXPECT_EQ(e.Code, 0x30u);
  }
  CatchErrors();
  struct Case {
    int level;
    TDataBaseType type;
  };
  // Set to something other than dbtWork so that the level makes a visible difference: level 0 is
  // still reported as dbtWork, while levels 1 and 7 come out as dbtPro.
  cnn.DataBaseType = TDataBaseType::dbtPro;
  for (Case c : {Case{0, TDataBaseType::dbtWork}, Case{1, TDataBaseType::dbtPro}, Case{7, TDataBaseType::dbtPro}}) {
    errors.clear();
    server.Answer(ErrorReply(cmd::Query, 0x30, c.level, text));
    EXPECT_EQ(cnn.zs_GetSQLTMP("select 1"), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].type, c.type) << c.level;
    EXPECT_EQ(errors[0].code, 0x30u);
    EXPECT_EQ(errors[0].msg, text);
  }
  EXPECT_TRUE(cnn.Active());
  // A clear status with data: the data after the status.
  std::string reply = clearStatus() + "ABC";
  // The result true means a refusal. A clear status gives false and is cut from the front of the
  // string in place, leaving ABC; the two characters 00 alone give true.
  EXPECT_FALSE(cnn.CheckReplyStatus(reply));
  EXPECT_EQ(reply, "ABC");
  reply = "00";
  EXPECT_TRUE(cnn.CheckReplyStatus(reply));

  // A caller that reports the refusal itself hears it alone; a damaged table's status still takes the
  // error road, where the shell offers the recovery.
  for (uint32_t code : {51u, 9729u}) {
    errors.clear();
    ReplyStatus refused;
    server.Answer(ErrorReply(cmd::StoredProc, code, 0, text));
    EXPECT_FALSE(cnn.zs_ExecuteStorageProc("x", false, &refused).has_value());
    if (IsDamagedTableStatus(code)) {
      EXPECT_EQ(refused.code, 0u);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].code, code);
    } else {
      EXPECT_EQ(refused.code, code);
      EXPECT_EQ(refused.text, text);
      EXPECT_TRUE(errors.empty());
    }
  }
}

// The server is never contacted. An ordinary request reports the missing connection, with the
// request's number in the source text, whereas a lock request only returns false with reason 3, so
// the error count stays at 1.
TEST_F(ConnectionTest, RequestsOnAClosedConnectionReportNoConnection) {
  CatchErrors();
  EXPECT_EQ(cnn.ClientXmit(cmd::StoredProc, "x", true), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, errc::NoConnection);
  EXPECT_EQ(errors[0].source, "ClientXmit(2003)");
  EXPECT_EQ(errors[0].msg, W("Нет соединения с сервером базы данных"));
  int reason = 0;
  EXPECT_FALSE(cnn.SrvSetLock("ORDER", 2, false, reason));
  EXPECT_EQ(reason, 3);
  EXPECT_EQ(errors.size(), 1u) << "lock requests on a closed connection fail quietly";
}

// Each answer is queued just before the call that consumes it, and the payloads sent are compared
// together at the end. In the lock answers the first character is the verdict and the digits after
// it are the reason or state: N1 is refused with reason 1, and Y002 is locked with state 2.
TEST_F(ConnectionTest, RequestPayloadsAndAnswers) {
  LogIn();
  int reason = -1, state = -1;
  server.Answer(Reply(cmd::Lock, "N1"));
  EXPECT_FALSE(cnn.SrvSetLock("  order ", 2, false, reason));
  EXPECT_EQ(reason, 1);
  server.Answer(Reply(cmd::Lock, "Y0"));
  EXPECT_TRUE(cnn.SrvSetLock("doc", 1, true, reason));
  EXPECT_EQ(reason, 0);
  EXPECT_TRUE(cnn.SrvSetLock("", 0, false, reason)) << "dropping nothing sends nothing";
  server.Answer(Reply(cmd::LockState, "Y002"));
  EXPECT_TRUE(cnn.SrvIsLocked("doc", false, state));
  EXPECT_EQ(state, 2);
  server.Answer(Reply(cmd::DatabaseCount, "-1"));
  EXPECT_EQ(cnn.zs_GetCountDB(), -1);
  server.Answer(Reply(cmd::DatabaseCount, "3"));
  EXPECT_EQ(cnn.zs_GetCountDB(), 3);
  server.Answer(Reply(cmd::CheckPath, "R"));
  EXPECT_EQ(cnn.CheckPath("C:\\DATA"), 'R');
  server.Answer(Reply(cmd::CheckContainer, "Y"));
  EXPECT_TRUE(cnn.CheckValidDatabase("C:\\DATA\\PRO.DBC"));
  server.Answer(Reply(cmd::OpenDatabase, "N" + W("Не верные параметры открытия базы")));
  EXPECT_FALSE(cnn.zs_OpenDataBase("{00000000-0000-0000-0000-000000000001}", "c:\\data\\ent1"));
  EXPECT_EQ(cnn.ErrMessage(), W("Не верные параметры открытия базы"));

  auto req = server.Requests();
  std::vector<std::pair<int, std::string>> sent;
  for (std::size_t i = 3; i < req.size(); ++i) sent.push_back({req[i].code, req[i].payload});
  // Names are trimmed and upper-cased, so "  order " at level 2 goes out as 2ORDER. With the flag
  // true, the server's network path is put before the name with no separator: 1, then \\HOST\SRV,
  // then DOC. The empty lock name has no entry because nothing was sent for it.
  const std::vector<std::pair<int, std::string>> expected = {
      {cmd::Lock, "2ORDER"},
      {cmd::Lock, "1\\\\HOST\\SRVDOC"},
      {cmd::LockState, "DOC"},
      {cmd::DatabaseCount, "533"},
      {cmd::DatabaseCount, "533"},
      {cmd::CheckPath, "C:\\DATA"},
      {cmd::CheckContainer, "C:\\DATA\\PRO.DBC"},
      {cmd::OpenDatabase, "N{00000000-0000-0000-0000-000000000001}C:\\DATA\\ENT1"},
  };
  EXPECT_EQ(sent, expected);
}

TEST_F(ConnectionTest, VersionCheckFollowsTheSharedCodec) {
  LogIn();
  struct Case {
    std::string reply;
    bool matches;
  };
  // A matching reply carries service pack 7, which must be read back. The others fail on a
  // different version and on a reply of only four characters, and there the parsed fields are not
  // looked at.
  for (const Case& c : {Case{formatVersionReply(7), true}, Case{"030400", false}, Case{"0303", false}}) {
    server.Answer(Reply(cmd::Version, c.reply));
    VersionReply v;
    EXPECT_EQ(cnn.ServerVersionMatches(&v), c.matches) << c.reply;
    if (c.matches) {
      EXPECT_EQ(v.servicePack, 7u);
    }
  }
  EXPECT_EQ(server.Requests().back().payload, "");
}

// Only the folder answer is scripted, with no login, so the request must work without one and be
// the first the server sees. The path gains a closing backslash and stays readable through the
// static getter after the connection has closed again.
TEST_F(ConnectionTest, ServerPartFolderOnAClosedConnectionConnectsForTheRequestOnly) {
  server.Answer(Reply(cmd::ServerFolder, "D:\\ZORV\\SRV"));
  EXPECT_EQ(cnn.QueryServerPartPath(), "D:\\ZORV\\SRV\\");
  EXPECT_FALSE(cnn.Active());
  EXPECT_EQ(TZrvConnection::GetServerPartPath(), "D:\\ZORV\\SRV\\");
  EXPECT_EQ(server.Requests().at(0).payload.size(), 255u);
}

TEST_F(ConnectionTest, LostConnectionIsReportedOnceAndLogInWorksAgain) {
  LogIn();
  CatchErrors();
  server.Add({std::string(), true});  // the server goes away without answering
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "");
  EXPECT_FALSE(cnn.Active());
  EXPECT_FALSE(cnn.LoggedIn());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 10054u) << "as a connection the server reset: the login follows";
  EXPECT_EQ(errors[0].source, "TZrvConnection.FillReadStream");
  EXPECT_NE(errors[0].msg.find(W("Соединение прервано сервером")), std::string::npos) << errors[0].msg;
  cnn.Poll();  // the idle poll of a closed connection reports nothing
  EXPECT_EQ(errors.size(), 1u);

  server.ScriptLogin();
  cnn.SetActive(true);
  EXPECT_TRUE(cnn.Active());
  EXPECT_TRUE(cnn.LoggedIn());
  server.Answer(Reply(cmd::Version, "030300"));
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "030300");
  // One connection from the first login and one from the second: the client must open a new one
  // after the loss.
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(errors.size(), 1u);
}

// A server that owes a reply and sends nothing: the wait ends after the reply time limit with one
// error, the connection is closed, and a later request says there is no connection.
TEST_F(ConnectionTest, ASilentServerEndsTheWaitWithOneError) {
  LogIn();
  CatchErrors();
  // Shortened only after the login, so the login keeps its normal limit and the test does not wait
  // long. No answer is queued for the request, and 10060 is the Winsock code for a timeout.
  cnn.ReceiveTimeoutMs = 100;
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "");
  EXPECT_FALSE(cnn.Active());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 10060u);
  EXPECT_EQ(errors[0].source, "TZrvConnection.FillReadStream");
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].code, errc::NoConnection);
}

// The flag true makes the server close after sending the frames, so each case ends in a closed
// connection anyway; the message shows whether the header was rejected or the body ran short. In
// the last case the header promises 1000 bytes and only five follow.
TEST_F(ConnectionTest, MalformedFramesCloseTheConnection) {
  struct Case {
    std::string frames;
    std::string inMessage;
  };
  const std::vector<Case> cases = {
      {"XXXXXXXX000000002043", "Invalid frame header."},                          // a length that is no number
      {"0000000300000000ABCDxyz", "Invalid frame header."},                        // a code that is no number
      {formatHeader(1000, cmd::Version) + "short", W("Соединение прервано сервером")},  // a body cut off
  };
  for (const Case& c : cases) {
    LogIn();
    CatchErrors();
    errors.clear();
    server.Add({c.frames, true});
    EXPECT_EQ(cnn.ExecCommand(cmd::Version), "");
    EXPECT_FALSE(cnn.Active());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].msg.find(c.inMessage), std::string::npos) << errors[0].msg;
    // The next round logs in without a handler, as the first one did.
    cnn.OnError = nullptr;
  }
}

// The same push closes both kinds of connection, but only dbtPro reports it, with one error. The
// type is set before the login because the connection is reused for both cases.
TEST_F(ConnectionTest, CutOffClosesQuietlyOnlyTheWorkConnection) {
  struct Case {
    TDataBaseType type;
    std::size_t errors;
  };
  for (Case c : {Case{TDataBaseType::dbtWork, 0}, Case{TDataBaseType::dbtPro, 1}}) {
    errors.clear();
    cnn.DataBaseType = c.type;
    LogIn();
    CatchErrors();
    server.Answer(buildBarePush(push::CutOff));
    EXPECT_EQ(cnn.ExecCommand(cmd::Version), "");
    EXPECT_FALSE(cnn.Active());
    ASSERT_EQ(errors.size(), c.errors);
    if (c.errors) {
      EXPECT_EQ(errors[0].code, errc::CutOffByAdmin);
      EXPECT_EQ(errors[0].msg, W("Соединение прервано администратором на сервере"));
    }
    cnn.OnError = nullptr;
  }
}

// The push is sent without any text, so the words Server shutdown come from the client. They reach
// the user through OnServerMessage, not through OnError.
TEST_F(ConnectionTest, ShutdownPushClosesAndTellsTheUser) {
  LogIn();
  std::vector<std::string> messages;
  cnn.OnServerMessage = [&](TZrvConnection&, const std::string& m) { messages.push_back(m); };
  server.Answer(buildBarePush(push::Shutdown));
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "");
  EXPECT_FALSE(cnn.Active());
  EXPECT_EQ(messages, std::vector<std::string>{"Server shutdown"});
}

// Four threads share one connection and send 25 requests each. Payloads such as t2-7 are unique,
// so a reply handed to the wrong thread shows up as a mismatch. The counters are atomic because
// the worker threads change them, and they are checked only after the join. One push per request
// gives 100 notes.
TEST_F(ConnectionTest, RequestsFromSeveralThreadsGetTheirOwnReplies) {
  LogIn();
  server.SetResponder([](const test::Request& r) {
    // Each reply carries its request's payload, after a push that the waiting thread handles.
    return buildPush(push::Message, "note") + Reply(r.code, r.payload);
  });
  std::atomic<int> notes{0};
  cnn.OnServerMessage = [&](TZrvConnection&, const std::string&) { ++notes; };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::string payload = "t" + std::to_string(t) + "-" + std::to_string(i);
        std::string reply = cnn.ClientXmit(cmd::CheckPath, payload, true);
        // ClientXmit returns the reply with its status still in front, so the status is skipped
        // before the comparison.
        if (reply.size() < kStatusSize || reply.substr(kStatusSize) != payload) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(notes, 100);
}

// Pushes that queued up behind a quick answer (a procedure's progress and result messages) are
// all taken by the next poll, not one a second.
TEST_F(ConnectionTest, APollTakesEveryPushThatHasArrived) {
  LogIn();
  std::vector<std::string> messages;
  cnn.OnServerMessage = [&](TZrvConnection&, const std::string& m) { messages.push_back(m); };
  std::string burst;
  for (int i = 0; i < 50; ++i) burst += buildPush(push::Message, "m" + std::to_string(i));
  server.Answer(Reply(cmd::Version, "030300") + burst);
  EXPECT_EQ(cnn.ExecCommand(cmd::Version), "030300");
  // The request stops reading at its own reply, so the 50 pushes behind it are still waiting.
  EXPECT_TRUE(messages.empty());
  // The loop ends at the first poll that delivers something. If a poll took one push at a time,
  // only one message would be there afterwards, not 50.
  for (int i = 0; i < 2000 && messages.empty(); ++i) cnn.Poll();
  ASSERT_EQ(messages.size(), 50u);
  EXPECT_EQ(messages.back(), "m49");
  EXPECT_TRUE(cnn.Active());
}

TEST_F(ConnectionTest, IdlePollHandlesPushesBetweenRequests) {
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  // The application object must exist before the connection is made, so this test uses its own
  // server and connection instead of the fixture's, which were built earlier. QCoreApplication
  // keeps a reference to argc, so argc and argv have to outlive it.
  QCoreApplication app(argc, argv);
  FakeServer local;
  TZrvConnection polled;  // made with an event loop: it polls by itself
  polled.Host = "127.0.0.1";
  polled.Port = local.Port();
  local.ScriptLogin();
  local.Push(buildPush(push::Message, "hello"));
  std::vector<std::string> messages;
  QEventLoop loop;
  // Set before the connection opens so that the queued push cannot arrive unheard. Quitting the
  // loop from the handler ends the wait at once; if no push came, the timer would end it and the
  // comparison below would fail.
  polled.OnServerMessage = [&](TZrvConnection&, const std::string& m) {
    messages.push_back(m);
    loop.quit();
  };
  polled.SetActive(true);
  ASSERT_TRUE(polled.Active());
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a guard only: the poll comes within a second
  loop.exec();
  EXPECT_EQ(messages, std::vector<std::string>{"hello"});
  EXPECT_TRUE(polled.Active());
}

}  // namespace
}  // namespace zorv
