// Shell services against a scripted application server on loopback: lock states and their
// messages, raw requests; and the small routines (paths, archiver messages, exclusive mode,
// identity buffers, calendar).
#include <QDialog>
#include <QWidget>
#include <cstring>

#include "fakemain.h"
#include "shell/core/DataModule.h"
#include "shell/core/FormsList.h"
#include "shell/core/tests/shelltest.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/tests/fakeserver.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

using test::FakeServer;
using test::Reply;
using testing::FakeMainWindow;
using testing::OnScriptThread;
using testing::ShellTest;

// Shell services are called in three settings: with a scripted FakeServer on loopback, with
// FakeMainWindow, and with neither. A test that needs the server calls Connect, queues a reply
// with Answer before the call that will consume it, and then checks the result, the output
// parameters and the recorded boxes or requests. DM and the window list are global, so the fixture
// clears both after each test.
class HostServices : public ShellTest {
protected:
  // Deleting DM also serves tests that never connected, since deleting null does nothing. Windows
  // added to the list are locals of the test body and are gone by now, so their entries must not
  // reach the next test.
  void TearDown() override {
    delete DM;
    DM = nullptr;
    FormsList().Clear();
    ShellTest::TearDown();
  }
  // The work connection logged in to the scripted server.
  void Connect(FakeServer& server) {
    DM = new TDM();
    DM->ZrvCnn.Port = server.Port();
    DM->ZrvCnn.SetUser("ivanov");
    DM->ZrvCnn.Password = "secret";
    DM->ZrvCnn.ShutdownWaitMs = 0;
    // The login replies are queued before SetActive, which carries out the login.
    server.ScriptLogin();
    DM->ZrvCnn.SetActive(true);
    ASSERT_TRUE(DM->ZrvCnn.Active()) << DM->ZrvCnn.ErrMessage();
  }
};

TEST_F(HostServices, LockStatesAndTheirMessages) {
  FakeServer server;
  Connect(server);
  FakeMainWindow main;
  QWidget form;
  uint32_t formId = ui::registerWindow(&form);
  struct Case {
    std::string reply;
    int32_t state;
    int32_t answer;
    const char* message;  // "" = no box
  } cases[] = {
      {Reply(cmd::Lock, "Y0"), 0, -1, ""},
      {Reply(cmd::Lock, "N1"), 1, 0, "Не удалось установить Exclusive т.к. кто-то работает."},
      {Reply(cmd::Lock, "N2"), 2, 0, "Заблокирована другим пользователем монопольно."},
      {test::ErrorReply(cmd::Lock, 0x80040001, 2, "bad"), 3, 0, "Ошибка при попытке изменить режим доступа к базе."},
  };
  for (const Case& c : cases) {
    // Boxes of the previous case are dropped, so an expected empty list really means that this
    // call showed none.
    boxes.clear();
    server.Answer(c.reply);
    // -7 is none of the expected states, so a match proves the call wrote the state.
    int32_t state = -7;
    int32_t answer = OnScriptThread([&] { return DSrvSetLock(formId, "ORDER", 1, 1, &state, 1); });
    EXPECT_EQ(answer, c.answer) << c.reply.substr(20);
    EXPECT_EQ(state, c.state);
    std::vector<std::string> texts;
    // Only error boxes count; a box with another icon does not fail the case.
    for (auto& b : boxes)
      if (b.icon == ui::MessageIcon::Error) texts.push_back(U(b.text));
    if (*c.message) {
      ASSERT_FALSE(texts.empty()) << c.state;
      EXPECT_EQ(texts.back(), c.message);
      EXPECT_EQ(U(boxes.back().caption), U(ActiveConfig.Title)) << "the application's title";
    } else {
      EXPECT_TRUE(texts.empty()) << texts.front();
    }
  }
  // The state follows the letter as a number: "Y002" gives -1 as the answer and 2 as the state.
  server.Answer(Reply(cmd::LockState, "Y002"));
  int32_t state = -1;
  EXPECT_EQ(OnScriptThread([&] { return DSrvIsLockedStr(formId, " order ", &state); }), -1);
  EXPECT_EQ(state, 2);
  auto requests = server.Requests();
  // The name is also put in upper case: " order " becomes ORDER behind the folder.
  EXPECT_EQ(requests.back().payload, "\\\\HOST\\SRVORDER") << "trimmed, with the network folder";
}

TEST_F(HostServices, LocksWithoutAMainWindowOrConnection) {
  int32_t state = 5;
  // Without a main window the output stays untouched at 5; with one but no connection, the second
  // call writes 3.
  EXPECT_EQ(DSrvSetLock(0, "X", 1, 0, &state, 0), 0);
  EXPECT_EQ(state, 5) << "nothing was asked";
  FakeMainWindow main;
  EXPECT_EQ(DSrvSetLock(0, "X", 1, 0, &state, 0), 0);
  EXPECT_EQ(state, 3) << "no connection: error";
  // A reindex without a connection fails and says so in Russian.
  EXPECT_FALSE(hostcb::Run_ReIndex("", "", false, false, false, true, 3, &state, false, "", "", -1, false));
  EXPECT_NE(ErrorLog().find("Run_ReIndex: " + W("Нет соединения с сервером базы данных")), std::string::npos);
}

TEST_F(HostServices, RawRequestWithAnEmptyReply) {
  FakeServer server;
  Connect(server);
  // A reply with no content is still a success: the answer is -1, the length 0, and the block an
  // allocated empty string that must be freed.
  server.Answer(buildBarePush(2011));
  char* block = reinterpret_cast<char*>(1);
  int32_t length = -1;
  EXPECT_EQ(OnScriptThread([&] { return DExecuteCmd("2011", "x", &block, &length); }), -1);
  EXPECT_EQ(length, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], '\0');
  // The block belongs to the caller and is freed before the pointer is used for the next call.
  DFreeShellMemory(block);

  server.Answer(Reply(2011, "abc"));
  EXPECT_EQ(DExecuteCmd("2011", "x", &block, &length), -1);
  // The data starts at offset 260, so "abc" gives length 263. The zero checked at offset 263 lies
  // past the counted length.
  ASSERT_EQ(length, 260 + 3) << "the status comes with the data";
  EXPECT_EQ(std::string(block + 260, 4), std::string("abc\0", 4));
  DFreeShellMemory(block);

  // Each thread keeps its own last reply until its next call.
  server.Answer(Reply(2011, "first"));
  // This pointer is read again only after another thread has made its own request, which must not
  // overwrite it.
  const char* mine = DSendBuffer("2011", "");
  server.Answer(Reply(2011, "second"));
  // The text is copied on the script thread, because the pointer refers to that thread's own last
  // reply.
  std::string theirs = OnScriptThread([] { return std::string(DSendBuffer("2011", "")); });
  EXPECT_STREQ(mine, "first");
  EXPECT_EQ(theirs, "second");

  // A code that is no request number is refused by the connection (its box shown): no reply at all.
  length = -1;
  // A refused request nulls the block but leaves the length alone, unlike the empty reply above,
  // which sets it to 0.
  EXPECT_EQ(DExecuteCmd("20x1", "x", &block, &length), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(length, -1);

  DM->ZrvCnn.SetActive(false);
  EXPECT_EQ(DExecuteCmd("2011", "x", &block, &length), 0) << "no connection is no empty reply";
  EXPECT_EQ(block, nullptr);
}

// Answer 0 accepts the path, 2 means a network path with a server but no share, and 1 covers the
// other refusals. "C:x" gets 1 because no separator follows the colon; outer blanks are ignored,
// so "  C:\\db  " passes.
TEST_F(HostServices, PathChecks) {
  struct Case {
    const char* path;
    int32_t answer;
  } cases[] = {{"C:\\x", 0}, {"\\\\srv\\share", 0}, {"\\\\srv", 2}, {"\\\\srv\\", 2}, {"x", 1},
               {"ab", 1},    {"C:x", 1},          {"", 1},        {"  C:\\db  ", 0}, {"/home/x", 0}};
  // The one path check of the shell, which the enterprise card uses too.
  for (const Case& c : cases) EXPECT_EQ(zorv::IsValidPath(c.path), c.answer) << c.path;
}

TEST_F(HostServices, ArchiverMessages) {
  // Code 0 is success and shows no box; 255 returns false and shows its text as an error.
  EXPECT_TRUE(hostcb::DecodeError(0));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(hostcb::DecodeError(255));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Операция отменена пользователем.");
  EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Error);
  EXPECT_EQ(U(hostcb::DecodeErrorText(9)), "Повреждён файл архива. Или он не является архивом базы ЗОРВ-5.");
  // A code without a text of its own, such as 77, falls back to the general message.
  EXPECT_EQ(U(hostcb::DecodeErrorText(77)), "При работе с архивом возникла неизвестная ошибка.");
}

TEST_F(HostServices, ExclusiveModeCountsWindows) {
  QWidget tree, other;
  // A window with this class name is not counted by IsNoForms; `other`, which has none, is.
  tree.setProperty("windowClass", "TfrmTree");
  FormsList().Add(&tree);
  EXPECT_TRUE(hostcb::IsNoForms());
  EXPECT_TRUE(hostcb::SetModal(true, 0));
  EXPECT_EQ(ActiveConfig.ExclusiveCount, 1);
  EXPECT_TRUE(hostcb::SetModal(false, 0));
  // A second release without a matching request still succeeds, but the count must stay at 0.
  EXPECT_TRUE(hostcb::SetModal(false, 0));
  EXPECT_EQ(ActiveConfig.ExclusiveCount, 0) << "never below 0";
  FormsList().Add(&other);
  EXPECT_FALSE(hostcb::IsNoForms());
  EXPECT_FALSE(hostcb::SetModal(true, 0));
  // With `other` still open, 0 as the second argument is refused and 1 goes through.
  EXPECT_TRUE(hostcb::SetModal(true, 1));
}

TEST_F(HostServices, IdentityIntoSizedBuffers) {
  ActiveConfig.SERVER_NAME = "server-one";
  // "server-one" needs 11 bytes with its terminator and fits in 16; the 38-character GUID does
  // not, and it is refused whole, not cut.
  char buffer[16];
  int32_t length = -1;
  GetServerNameSized(buffer, sizeof buffer, &length);
  EXPECT_EQ(length, 10);
  EXPECT_STREQ(buffer, "server-one");
  ActiveConfig.ROLE_GUID = "{11111111-2222-3333-4444-555555555555}";
  std::memset(buffer, 'x', sizeof buffer);
  GetRoleGuidSized(buffer, sizeof buffer, &length);
  EXPECT_EQ(length, 0) << "does not fit: refused";
  EXPECT_EQ(buffer[0], 'x') << "nothing written";
  GetRoleGuidSized(buffer, 0, &length);
  EXPECT_EQ(length, 0) << "no room: nothing";
  // The system's argument list: the catalogue's room, which a text longer than it does not pass.
  char large[dsfunc::kTextCapacity];
  GetRoleGuid(large, &length);
  EXPECT_EQ(length, 38);
  EXPECT_STREQ(large, ActiveConfig.ROLE_GUID.c_str());
  // A text as long as the whole capacity leaves no place for the terminator, so it counts as too
  // long.
  ActiveConfig.SERVER_NAME = std::string(dsfunc::kTextCapacity, 's');
  GetServerName(large, &length);
  EXPECT_EQ(length, 0);
  ActiveConfig.APP_PATH = "C:\\ZORV\\";
  char* path = DGetExePath();
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "C:\\ZORV\\");
  DFreeShellMemory(path);
  ActiveConfig.APP_PATH.clear();
  EXPECT_EQ(DGetExePath(), nullptr) << "empty: null";
  EXPECT_EQ(DFreeShellMemory(nullptr), 0);
}

TEST_F(HostServices, CalendarConfirmedUnchanged) {
  // The hook answers the dialog in place of a user. The earlier hook is kept and put back at the
  // end, since it is shared by later tests.
  auto previous = ui::setModalHook([](QDialog&) -> std::optional<int> { return QDialog::Accepted; });
  char* date = OnScriptThread([] { return DShowCalendar("20240105"); });
  ASSERT_NE(date, nullptr);
  EXPECT_STREQ(date, "20240105");
  DFreeShellMemory(date);
  ui::setModalHook([](QDialog&) -> std::optional<int> { return QDialog::Rejected; });
  EXPECT_EQ(DShowCalendar("20240105"), nullptr);
  ui::setModalHook(previous);
}

TEST_F(HostServices, ChoiceMenuWithoutAHostRunsTheShellsOwn) {
  FakeMainWindow main;
  hostcb::CallbackServices().ExecGraBoxMenu = [](const std::string& items, intptr_t, bool) {
    return items.substr(0, items.find('\x05'));
  };
  char* choice = OnScriptThread([] { return ShowGraBoxMenu("one\x05two", nullptr, 0); });
  ASSERT_NE(choice, nullptr);
  EXPECT_STREQ(choice, "one");
  DFreeShellMemory(choice);
  // The service table is global, so the replacement must be undone before another test runs.
  hostcb::ResetCallbackServices();
}

}  // namespace
}  // namespace zorv
