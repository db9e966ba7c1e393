// Exceptions of the database layer and the socket layer's texts.
#include <gtest/gtest.h>

#include <new>
#include <system_error>

#include "shell/database/ZrvConn.h"
#include "shell/database/Zrvwin.h"
#include "shell/database/sde.h"
#include "shell/database/bexcept.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// Each wrap adds only its own place to Trace, on a new line. Code, Message, Source and Origin stay
// those of the first exception, so Source still names where the error arose.
TEST(BExceptTest, WrappingKeepsCodeAndGrowsTrace) {
  BExcept e = BExcept::CreateCode("First", 0x80047533, "msg");
  BExcept a = BExcept::CreateFrom("A", e);
  BExcept b = BExcept::CreateFrom("B", a);
  EXPECT_EQ(b.Code, 0x80047533u);
  EXPECT_EQ(b.Message, "msg");
  EXPECT_EQ(b.Source, "First");
  EXPECT_EQ(b.Origin, "NVERR");
  EXPECT_EQ(b.Trace, "First\r\nA\r\nB");
}

// A type the conversion has no case for, to reach its fallback. That fallback puts the bare class
// name before the text, without the namespaces around it.
class CustomFault : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

TEST(BExceptTest, ConversionOfOtherExceptions) {
  struct Case {
    std::function<BExcept()> make;
    uint32_t code;
    std::string message;
  };
  // File and system errors keep their own number as the code, while the other types get a fixed
  // one. The text passed in is replaced, except in the fallback, where it is all that describes
  // the error.
  const std::vector<Case> cases = {
      {[] { return BExcept::CreateFrom("S", InOutError(32, "x")); }, 32, "Sharing violation"},
      {[] { return BExcept::CreateFrom("S", InOutError(6, "x")); }, 6, W("Неизвестная файловая ошибка")},
      {[] { return BExcept::CreateFrom("S", std::bad_alloc()); }, 0x80040001, W("Ошибка работы с динамической памятью")},
      {[] { return BExcept::CreateFrom("S", std::invalid_argument("abc")); }, 0x80040005, W("Ошибка преобразования типаов")},
      {[] { return BExcept::CreateFrom("S", std::system_error(13, std::generic_category())); }, 13,
       W("Ошибка операционной системы")},
      {[] { return BExcept::CreateFrom("S", CustomFault("M")); }, 0x80040010, "CustomFault M"},
  };
  for (const Case& c : cases) {
    BExcept e = c.make();
    EXPECT_EQ(e.Code, c.code) << c.message;
    EXPECT_EQ(e.Message, c.message);
    EXPECT_EQ(e.Origin, "Shell");
    EXPECT_EQ(e.Source, "S");
  }
}

TEST(SocketLayerTest, ErrorTexts) {
  EXPECT_EQ(SocketErrorMessage(11001), W("Ошибка соединения №11001\r\nКомпьютер указаный как сервер не найден в сети."));
  EXPECT_EQ(SocketErrorMessage(10054), W("Ошибка соединения №10054\r\nСоединение прервано сервером"));
  // An unknown number still gets the heading and line break, with nothing after them.
  EXPECT_EQ(SocketErrorMessage(12345), W("Ошибка соединения №12345\r\n"));
  // The system's errno values are turned into Winsock numbers, the same numbering the texts above
  // are looked up by.
  EXPECT_EQ(WsaNumberOfErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(WsaNumberOfErrno(ECONNRESET), 10054);
}

TEST(SocketLayerTest, HostsWithoutLookup) {
  struct Case {
    const char* host;
    const char* resolved;
  };
  // The host name is matched without regard to letter case. A part of a numeric address above 255
  // is not refused but keeps its low byte: 266 - 256 = 10.
  for (Case c : {Case{"localhost", "127.0.0.1"}, Case{"LocalHost", "127.0.0.1"}, Case{"10.0.0.1", "10.0.0.1"},
                 Case{"266.1.2.3", "10.1.2.3"}}) {
    TZrvSDEClient client;
    client.ResolveHost(c.host);
    EXPECT_EQ(client.ResolvedAddress(), c.resolved) << c.host;
  }
}

// Writing before any connection throws its own exception type, apart from the one for a failed
// connect. ADD_FAILURE catches the case where no exception comes at all.
TEST(SocketLayerTest, ClosedSocketRefusesToWrite) {
  TZrvSDEClient client;
  try {
    client.SendText("abc");
    ADD_FAILURE();
  } catch (const EZrvSDEClosedSocket& e) {
    EXPECT_STREQ(e.what(), "Socket is closed, cannot write");
  }
  client.Port = 1;  // nothing listens there
  client.Host = "127.0.0.1";
  try {
    client.Connect();
    ADD_FAILURE();
  } catch (const EZrvSDESocketError& e) {
    // The refusal is reported by its Winsock number, not the errno value, and the client stays
    // inactive afterwards.
    EXPECT_EQ(e.Number(), 10061);
  }
  EXPECT_FALSE(client.Active());
}

TEST(EngineBindingTest, MissingLibraryIsReportedAndNothingIsBound) {
  std::vector<std::string> shown;
  auto saved = ConnectionMessageBox();
  // The message box handler is shared by the process, so it is swapped for one that records the
  // text. The failure must be both shown once and thrown, with the same words.
  ConnectionMessageBox() = [&](const std::string& t) { shown.push_back(t); };
  SetSdeFolder("/nonexistent-folder");
  try {
    Sde();
    ADD_FAILURE() << "bound an engine that is not there";
  } catch (const BExcept& e) {
    EXPECT_EQ(e.Message, "Unable to load required Zorv DLL: SDE61.DLL");
  }
  EXPECT_FALSE(SdeLoaded());
  EXPECT_EQ(shown, std::vector<std::string>{"Unable to load required Zorv DLL: SDE61.DLL"});
  SetSdeFolder("");
  // The recording handler refers to the local list, so it must not stay installed once the test
  // returns.
  ConnectionMessageBox() = saved;
}

}  // namespace
}  // namespace zorv
