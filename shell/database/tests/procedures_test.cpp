// The stored-procedure caller with typed values both ways, against a scripted server.
#include <gtest/gtest.h>

#include "fakeserver.h"
#include "platform/base/dates.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::FakeServer;
using test::Reply;

// A logged-in connection with a caller bound to it. The server is declared first and so destroyed
// last, after the caller and the connection that use it. Each test starts with the log-in's three
// requests already in the server's list.
class ProceduresTest : public ::testing::Test {
protected:
  FakeServer server;
  TZrvConnection cnn;
  TZorvServerDLL proc;

  void SetUp() override {
    cnn.Port = server.Port();
    server.ScriptLogin();
    cnn.SetActive(true);
    ASSERT_TRUE(cnn.LoggedIn());
    proc.SetZorvConnection(&cnn);
    proc.DatabaseName = "DATA";
  }
  static std::string Result(const ProcResult& r) { return Reply(cmd::StoredProc, encodeProcResult(r)); }
  ProcRequest LastRequest() {
    auto req = server.Requests().back();
    EXPECT_EQ(req.code, cmd::StoredProc);
    auto decoded = decodeProcRequest(req.payload);
    EXPECT_TRUE(decoded.has_value());
    // An undecodable payload is reported above and replaced by an empty request, so the test goes
    // on to its own checks instead of reading an empty optional.
    return decoded.value_or(ProcRequest{});
  }
};

Value D(int y, int m, int d) { return data::Date{base::julianFromYmd(y, m, d)}; }

// One call checks both directions: the request must hold each case's wire value, and the scripted
// reply sends the same wire values back, which must turn into the received value and type.
TEST_F(ProceduresTest, TypedValuesRoundTrip) {
  struct Case {
    const char* name;
    FieldType type;
    Value sent;
    WireValue wire;   // what travels
    Value received;   // what the caller gets back when the server echoes the wire value
    FieldType receivedType;
  };
  const auto io = WireDirection::InOut;
  // Not each value returns as it left. A null integer travels as 0 and comes back as 0, a null
  // logical as N and comes back false, while a null date travels as eight blanks and stays null. A
  // memo shares the wire kind of a string and returns as String.
  const std::vector<Case> cases = {
      {"big", FieldType::LargeInt, int64_t(3000000000), {WireKind::Integer, io, "3000000000"}, int64_t(3000000000), FieldType::LargeInt},
      {"neg", FieldType::Integer, int64_t(-5), {WireKind::Integer, io, "-5"}, int64_t(-5), FieldType::Integer},
      {"nullint", FieldType::Integer, Value(), {WireKind::Integer, io, "0"}, int64_t(0), FieldType::Integer},
      {"text", FieldType::String, W("Привет"), {WireKind::String, io, W("Привет")}, W("Привет"), FieldType::String},
      {"memo", FieldType::Memo, std::string("line1\r\nline2"), {WireKind::String, io, "line1\r\nline2"}, std::string("line1\r\nline2"), FieldType::String},
      {"num", FieldType::Float, 12.5, {WireKind::Float, io, "12.5"}, 12.5, FieldType::Float},
      {"day", FieldType::Date, D(2008, 3, 5), {WireKind::Date, io, "20080305"}, D(2008, 3, 5), FieldType::Date},
      {"noday", FieldType::Date, Value(), {WireKind::Date, io, "        "}, Value(), FieldType::Date},
      {"yes", FieldType::Boolean, true, {WireKind::Logical, io, "Y"}, true, FieldType::Boolean},
      {"no", FieldType::Boolean, Value(), {WireKind::Logical, io, "N"}, false, FieldType::Boolean},
  };
  proc.SetProcName("pro_all_types");
  ProcResult echo;
  for (const Case& c : cases) {
    proc.ProcParams.push_back({c.name, TParamType::ptInputOutput, c.type, c.sent});
    echo.params.push_back({c.name, c.wire});
  }
  // The reply has to be queued before ExecuteSP, which waits for it on this same thread.
  server.Answer(Result(echo));
  ASSERT_TRUE(proc.ExecuteSP());

  ProcRequest req = LastRequest();
  EXPECT_EQ(req.database, "DATA");
  EXPECT_EQ(req.procedure, "pro_all_types");
  ASSERT_EQ(req.params.size(), cases.size());
  ASSERT_EQ(proc.ProcParams.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(req.params[i].name, c.name);
    EXPECT_EQ(req.params[i].value, c.wire) << c.name;
    EXPECT_EQ(proc.ProcParams[i].Name, c.name);
    EXPECT_EQ(proc.ProcParams[i].ParamType, TParamType::ptInputOutput);
    EXPECT_EQ(proc.ProcParams[i].Value, c.received) << c.name;
    EXPECT_EQ(proc.ProcParams[i].DataType, c.receivedType) << c.name;
  }
}

TEST_F(ProceduresTest, RequestStreamLayout) {
  proc.SetProcName("p");
  // Two fields of 255 characters, then eight digits for the number of parameters, which therefore
  // start at 510 + 8 = 518.
  EXPECT_EQ(proc.ProcRequestStream().size(), 255u + 255u + 8u);
  EXPECT_EQ(proc.ProcRequestStream().substr(510), "00000000");
  proc.ProcParams.push_back({"a", TParamType::ptInput, FieldType::Integer, int64_t(7)});
  proc.ProcParams.push_back({"b", TParamType::ptInput, FieldType::String, std::string("xy")});
  std::string s = proc.ProcRequestStream();
  // After its name of 20 characters a parameter has two digits for the kind, two for the
  // direction, eight for the length, then the value: 01 01 00000001 7 is the integer 7, and 02 01
  // 00000002 xy is a text of two characters.
  EXPECT_EQ(s.substr(510), "00000002" + padRight("a", 20) + "0101000000017" + padRight("b", 20) + "020100000002xy");
  EXPECT_EQ(TZorvServerDLL::EncodeWireValue(TParamType::ptInput, FieldType::Date, D(2008, 3, 5)),
            "040100000008" "20080305");
  // Parameters belong to one procedure, so they must be added after the name is set; set earlier,
  // they would be lost.
  proc.SetProcName("other");
  EXPECT_TRUE(proc.ProcParams.empty()) << "a new name clears the parameters";
}

TEST_F(ProceduresTest, FailedAndMalformedResults) {
  proc.SetProcName("p");
  std::string head = padRight("", 0);
  struct Case {
    std::string data;
    uint32_t code;
    std::string message;
  };
  // The start of a successful result: error number 0 in four digits and an empty message of 255
  // characters. The parameter count comes next.
  std::string okHead = "0000" + std::string(255, ' ');
  // In turn: a failure the server reports, its number 0x12 shown as 18 in the text; a parameter of
  // kind 07, which does not exist; a value that announces 9 characters and has 3; a count cut to
  // four of its eight digits.
  const std::vector<Case> cases = {
      {encodeProcResult({0x12, W("Нет остатка"), {}}), errc::ProcFailed,
       W("Ошибка, при выполнении хранимой процедуры на сервере\r\n№ 18\r\n") + W("Нет остатка")},
      {okHead + "00000001" + padRight("r", 20) + "070300000001X", errc::BadResultKind,
       W("Необрабатываемый тип результата хранимой процедуры: 7")},
      {okHead + "00000001" + padRight("r", 20) + "020300000009abc", errc::ShortResult,
       W("Ошибка чтения данных. Сервер вернул результат меньше ожидаемого")},
      {okHead + "0000", errc::ShortResult, W("Ошибка чтения данных. Сервер вернул результат меньше ожидаемого")},
  };
  for (const Case& c : cases) {
    server.Answer(Reply(cmd::StoredProc, c.data));
    try {
      proc.ExecuteSP();
      ADD_FAILURE() << "no exception for " << c.data.substr(0, 40);
    } catch (const BExcept& e) {
      EXPECT_EQ(e.Code, c.code);
      EXPECT_EQ(e.Message, c.message);
      // The source tells the stages apart: reading a result reports zs_GetParams, while the checks
      // of connection and name report ExecuteSP.
      EXPECT_EQ(e.Source, "zs_GetParams");
    }
  }
  // With OnError the failure goes to the event and the call still answers false.
  std::vector<std::pair<std::string, int>> seen;
  // The handler gets the server's bare text and number, without the heading that the exception's
  // message puts in front of them.
  proc.OnError = [&](TZorvServerDLL&, const std::string& m, int n) { seen.push_back({m, n}); };
  server.Answer(Reply(cmd::StoredProc, encodeProcResult({0x12, "bad", {}})));
  EXPECT_FALSE(proc.ExecuteSP());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"bad", 0x12}}));
}

TEST_F(ProceduresTest, PositionalCallsAndCheckedArguments) {
  std::vector<Value> values = {int64_t(5), std::string("ab")};
  int errNo = -1;
  std::string errText;
  EXPECT_FALSE(proc.ExecServerProc("  ", values, errNo, errText));
  EXPECT_EQ(uint32_t(errNo), errc::NoProcName);
  // The three requests are the log-in's own.
  EXPECT_EQ(server.Requests().size(), 3u) << "nothing is sent without a name";

  ProcResult back;
  // Values passed by position get the names x0, x1 and so on. They travel as InOut, and the reply
  // overwrites them in place: 5 becomes 6 and ab becomes cd.
  back.params = {{"x0", WireValue::integer(6, WireDirection::InOut)}, {"x1", WireValue::string("cd", WireDirection::InOut)}};
  server.Answer(Reply(cmd::StoredProc, encodeProcResult(back)));
  EXPECT_TRUE(proc.ExecServerProc("pro_inc", values, errNo, errText));
  EXPECT_EQ(errNo, 0);
  EXPECT_EQ(values, (std::vector<Value>{int64_t(6), std::string("cd")}));
  ProcRequest req = LastRequest();
  ASSERT_EQ(req.params.size(), 2u);
  EXPECT_EQ(req.params[0].name, "x0");
  EXPECT_EQ(req.params[0].value.direction, WireDirection::InOut);

  server.Answer(Reply(cmd::StoredProc, encodeProcResult({0x30, "fail", {}})));
  EXPECT_FALSE(proc.ExecServerProc("pro_inc", values, errNo, errText));
  EXPECT_EQ(errNo, 0x30);
  EXPECT_EQ(values[0], Value(int64_t(6))) << "values stay when the call fails";

  // Each argument becomes a quoted type letter and a quoted value.
  EXPECT_EQ(TZorvServerDLL::HBSPCallText("lib", "fn", {int64_t(5), std::string("ab")}),
            "lib fn  \"N\" \"5\" \"C\" \"ab\"");
  // A null has no form of its own here: it is written like false, as the last pair shows.
  EXPECT_EQ(TZorvServerDLL::HBSPCallText("lib", "fn", {D(2008, 3, 5), false, 2.5, Value()}),
            "lib fn  \"D\" \"20080305\" \"L\" \".F.\" \"N\" \"2.5\" \"L\" \".F.\"");
  // A quote inside a text would end its argument early and turn the rest into a further pair, so
  // such a text is refused.
  EXPECT_THROW(TZorvServerDLL::HBSPCallText("lib", "fn", {std::string("a\" \"N\" \"1")}), BExcept);

  std::string answer;
  server.Answer(Reply(cmd::ScriptCall, "42"));
  EXPECT_TRUE(proc.ExecuteHBSP(true, "lib", "fn", {int64_t(1)}, errNo, errText, &answer));
  EXPECT_EQ(answer, "42");
  EXPECT_EQ(server.Requests().back().payload, "Tlib fn  \"N\" \"1\"");
}

TEST_F(ProceduresTest, MissingConnectionOrNameRaise) {
  struct Case {
    bool connection;
    bool active;
    std::string name;
    uint32_t code;
  };
  // Each row breaks one condition and keeps the others, so the code expected can come from that
  // condition alone.
  const std::vector<Case> cases = {
      {false, true, "p", errc::NoServerComponent},
      {true, false, "p", errc::NoConnection},
      {true, true, "", errc::NoProcName},
  };
  for (const Case& c : cases) {
    TZrvConnection closed;
    proc.SetZorvConnection(c.connection ? (c.active ? &cnn : &closed) : nullptr);
    proc.SetProcName(c.name);
    try {
      proc.ExecuteSP();
      ADD_FAILURE() << "no exception";
    } catch (const BExcept& e) {
      EXPECT_EQ(e.Code, c.code);
      EXPECT_EQ(e.Source, "ExecuteSP");
    }
    proc.SetZorvConnection(nullptr);
  }
  // A connection that goes away unbinds itself.
  auto gone = std::make_unique<TZrvConnection>();
  // The caller keeps a plain pointer to the connection, so the connection's end has to reset it;
  // otherwise the next call would use a destroyed object.
  proc.SetZorvConnection(gone.get());
  gone.reset();
  EXPECT_EQ(proc.ZorvConnection(), nullptr);
}

}  // namespace
}  // namespace zorv
