// EXECUTESP's parameter block both ways, ALL_INDEX's defaults and dictionary handling, and the
// entry points that prepare the scripts' session at login and open module forms in it.
#include <cstring>
#include <filesystem>

#include "bridge/console/ShellEntries.h"
#include "bridgetest.h"
#include "platform/base/tests/tempdir.h"

namespace bridgetest {
namespace {

std::string Entry(char letter, const std::string& value, bool text = false) {
  std::string e(1, letter);
  uint32_t length = uint32_t(value.size());
  for (int i = 0; i < 4; ++i) e.push_back(char((length >> (8 * i)) & 0xFF));
  return e + value + (text ? std::string(1, '\0') : std::string());
}

std::string Number(double d) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &d, 8);
  return Entry('N', bytes);
}

class Procedures : public BridgeTest {};

TEST_F(Procedures, TheBlockGoesOutByteForByteAndComesBackIntoTheVariables) {
  fakeshell::Configure().answers["DExecuteSPSized"] = 1;
  fakeshell::Configure().procedureAnswer =
      Number(99.25) + Entry('D', "20250101") + Entry('L', std::string(1, '\0')) + Entry('C', Cp("новое"), true);
  EXPECT_EQ(Run("(nA := 12.5, cA := \"0123456789\", "
                "Trio(EXECUTESP(1, \"PROC\", @nA, @dA, @lA, @cA), nA, cA) + \" \" + Both(dA, lA))"),
            "C:L:.T. N:99.25 C:новое D:20250101 L:.F.");
  // 12.5, 5 January 2024, .T. and ten characters; room for 4 parameters of 270 bytes and one
  EXPECT_EQ(fakeshell::TakeCalls(),
            std::vector<std::string>{"DExecuteSPSized(1, \"PROC\", 4, \""
                                     "4E08000000" "0000000000002940"            // 'N' 8 12.5
                                     "4408000000" "3230323430313035"            // 'D' 8 "20240105"
                                     "4C01000000" "01"                          // 'L' 1 .T.
                                     "430A000000" "30313233343536373839" "00"  // 'C' 10 "0123456789" NUL
                                     "\", 1081)"});
}

TEST_F(Procedures, ValuesByValueStayAndTheBlockFitsWhatItCarries) {
  fakeshell::Setup& s = fakeshell::Configure();
  s.answers["DExecuteSPSized"] = 1;
  s.procedureAnswer = Number(7) + Entry('C', "x", true);
  EXPECT_EQ(Run("Trio(EXECUTESP(1, \"P\", nA, @cA), nA, cA)"), "C:L:.T. N:5 C:x");
  fakeshell::TakeCalls();

  // no parameters: a block of one byte
  s.procedureAnswer.clear();
  EXPECT_EQ(Run("EXECUTESP(2, \"P\")"), "L:.T.");
  EXPECT_EQ(fakeshell::TakeCalls(), std::vector<std::string>{"DExecuteSPSized(2, \"P\", 0, \"\", 1)"});
  s.answers["DExecuteSPSized"] = 0;

  EXPECT_EQ(Run("Both(EXECUTESP(1, \"P\", @cA), cA)"), "C:L:.F. C:abc") << "a failed procedure leaves the variables";
  fakeshell::TakeCalls();

  // an empty date goes as the eight characters the VM gives it
  EXPECT_EQ(Run("EXECUTESP(1, \"P\", CToD(\"\"))"), "L:.F.");
  EXPECT_EQ(fakeshell::TakeCalls(), std::vector<std::string>{"DExecuteSPSized(1, \"P\", 1, \"44080000002020202020202020\", 271)"});

  // ten kilobytes of text go out whole and come back whole
  s.answers["DExecuteSPSized"] = 1;
  s.procedureAnswer = Entry('C', std::string(10240, 'y'), true);
  EXPECT_EQ(Run("(cA := Replicate(\"x\", 10240), Both(EXECUTESP(1, \"P\", @cA), Len(cA) + At(\"x\", cA)))"),
            "C:L:.T. N:10240");
  auto calls = fakeshell::TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].substr(0, 35), "DExecuteSPSized(1, \"P\", 1, \"4300280");
  EXPECT_EQ(calls[0].substr(calls[0].size() - 9), "\", 10247)");

  // answers longer than the block come back whole from the shell's heap, which is given back;
  // a procedure that ran but whose answers were lost is no failure
  s.procedureAnswer = Entry('C', std::string(20000, 'z'), true) + Number(3);
  EXPECT_EQ(Run("(cA := \"x\", Trio(EXECUTESP(1, \"P\", @cA, @nA), Len(cA), nA))"), "C:L:.T. N:20000 N:3.00");
  calls = fakeshell::TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].substr(0, 17), "DFreeShellMemory(");
  // a block handed over all the same with "ran, answers lost" is given back as well
  s.answers["DExecuteSPSized"] = 2;
  EXPECT_EQ(Run("EXECUTESP(1, \"P\", @cA)"), "E:9100 BASE");
  calls = fakeshell::TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].substr(0, 17), "DFreeShellMemory(");
  EXPECT_EQ(Run("Described('EXECUTESP(1, \"P\", @cA)')"), "C:DExecuteSP: процедура выполнена, но её ответ потерян");
}

TEST_F(Procedures, WrongParametersAreRefusedBeforeTheShellIsCalled) {
  fakeshell::Configure().answers["DExecuteSPSized"] = 1;
  for (const char* call : {"EXECUTESP(1, \"P\", NIL)", "EXECUTESP(1, \"P\", 1, {1})", "EXECUTESP(\"ab\", \"P\")",
                           "EXECUTESP(1, 2)", "EXECUTESP()"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Run(call), "E:3012 BASE");
    EXPECT_TRUE(fakeshell::TakeCalls().empty());
  }
  EXPECT_EQ(Run("Described('EXECUTESP(1, \"P\", 1, NIL)')"), "C:EXECUTESP: ошибка аргумента, параметр 4");
  EXPECT_EQ(Run("EXECUTESP(\"А\", \"P\")"), "L:.T.") << "a one-character text is a number";
  fakeshell::TakeCalls();
}

TEST_F(Procedures, ABadAnswerIsAnErrorNotARead) {
  fakeshell::Setup& s = fakeshell::Configure();
  s.answers["DExecuteSPSized"] = 1;
  s.procedureAnswer = Entry('X', "1234");
  EXPECT_EQ(Run("EXECUTESP(1, \"P\", @nA)"), "E:3012 BASE");
  std::string huge = Entry('C', "abc", true);
  huge[4] = char(0x7F);  // a length far past the block
  s.procedureAnswer = huge;
  EXPECT_EQ(Run("Both(EXECUTESP(1, \"P\", @cA), cA)"), "E:3012 BASE");
}

TEST_F(Procedures, AllIndexDefaultsAndTheDictionaryAroundIt) {
  fakeshell::Configure().cells["DAll_Index"] = 0;
  EXPECT_EQ(Run("ALL_INDEX()"), "N:0");
  EXPECT_EQ(fakeshell::TakeCalls(),
            std::vector<std::string>{"DAll_Index(\"\", \"\", 0, 0, 0, 1, 3, &1, 1, \"\", \"\", 0, 0)"});

  fakeshell::Configure().cells["DAll_Index"] = 2;
  EXPECT_EQ(Run("(__MVPUBLIC(\"Z6_DBF_PATH\"), Z6_DBF_PATH := \"/data/\", "
                "ALL_INDEX(\"t1\", .T., 5, \"t2\", .T., NIL, .T., .F., .F., \"/db/\", \"bux\", -1, .T.))"),
            "N:2");
  EXPECT_EQ(fakeshell::TakeCalls(),
            (std::vector<std::string>{"ZDA_CloseDatabase(\"/data/ZORV5.DBC\")",
                                      "DAll_Index(\"t1\", \"t2\", 1, 1, 1, 0, 5, &1, 0, \"/db/\", \"BUX\", -1, 1)",
                                      "ZDA_OpenDatabase(\"/data/ZORV5.DBC\", \"\")"}));

  // a number where a logical belongs is the default; the system database keeps its dictionary
  EXPECT_EQ(Run("ALL_INDEX(\"t\", 1, \"xy\", 4, 5, 6, 7, 8, 9, 10, \"pro\", \"yz\")"), "N:2");
  EXPECT_EQ(fakeshell::TakeCalls(),
            std::vector<std::string>{"DAll_Index(\"t\", \"\", 0, 0, 0, 1, 3, &1, 1, \"\", \"PRO\", 0, 0)"});
}

TEST_F(Procedures, AllIndexWithAConsoleKeepsTheProfileDate) {
  console.present = true;
  int32_t area = 0;
  std::string call = "ALL_INDEX()";
  auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm, &area, nullptr, "AllIndexWithConsole", "%s",
                                                            reinterpret_cast<intptr_t>(call.c_str()), 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(area) << vmLastError(vm);
  EXPECT_STREQ(answer, "N:0 load CURR_PROF INI/Global_V;save CURR_PROF INI/Global_V;");
}

class EntryPoints : public BridgeTest {
 protected:
  void TearDown() override {
    Library::Get().Fn<decltype(&::CloseApplication)>("CloseApplication")();
    BridgeTest::TearDown();
  }
  DynVMSession* Gray() {
    DynVMSession** cell = nullptr;
    DynVMSession* session = nullptr;
    Library::Get().Fn<decltype(&::InitGraphicMode)>("InitGraphicMode")(&cell, &session, 0);
    return session;
  }
  int32_t InitDatabases(const std::string& guid, const std::string& name, int32_t mode,
                        const std::string& folder = "/srv/db/") {
    auto fn = Library::Get().Fn<decltype(&::InitDatabases)>("InitDatabases");
    std::string n = Cp(name);
    return fn("/srv/PRO/", guid.c_str(), "N", "/opt/", folder.c_str(), "/tmp/", "{U}", "{R}", n.c_str(), "BUX",
              "zorv5", "", 7, mode);
  }
  int32_t CheckReindex() { return Library::Get().Fn<decltype(&::forshellCheckReindex)>("forshellCheckReindex")(); }
};

TEST_F(EntryPoints, TheMainFunctionGetsTheValuesAsTheyAre) {
  DynVMSession* gray = Gray();
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(InitDatabases("{G}", "ООО \"Ромашка\" и 'Лютик'", 0), 0);
  EXPECT_EQ(Public(gray, "MAIN_SEEN"), "/srv/PRO/|{G}|N|ООО \"Ромашка\" и 'Лютик'|zorv5|");
  EXPECT_EQ(CheckReindex(), 0);

  EXPECT_EQ(InitDatabases("{REINDEX}", "x", 0), 256);
  EXPECT_EQ(CheckReindex(), 1) << "after a 256 the indexes need recovery";
  fakeshell::Configure().cells["DAll_Index"] = 3;
  Run("ALL_INDEX()");
  EXPECT_EQ(CheckReindex(), 1) << "a reindex that did not end in state 0";
  fakeshell::Configure().cells["DAll_Index"] = 0;
  Run("ALL_INDEX()");
  EXPECT_EQ(CheckReindex(), 0);
  EXPECT_EQ(InitDatabases("{REINDEX}", "x", 1), 256);
  EXPECT_EQ(CheckReindex(), 0) << "the system upgrade's session is no login";
}

TEST_F(EntryPoints, AModuleFormOpensWithTypedArguments) {
  DynVMSession* gray = Gray();
  ASSERT_NE(gray, nullptr);
  auto start = Library::Get().Fn<decltype(&::StartGrayForm)>("StartGrayForm");
  start("Main\\frmX", "\"a\", 1", 1, 7);
  EXPECT_EQ(Public(gray, "FORM_SEEN"), "Main\\frmX|L:.T.|A2|U|L:.T.|N:7");
  start("frm'Y\"", "{\"a\"}", 0, 0);
  EXPECT_EQ(Public(gray, "FORM_SEEN"), "frm'Y\"|L:.T.|A1|U|L:.F.|N:0");
  start("frmZ", "", 0, 0);
  EXPECT_EQ(Public(gray, "FORM_SEEN"), "frmZ|L:.T.|C|U|L:.F.|N:0");
  // parameters that are no single array are not run
  start("frmQ", "1}, FORM_SEEN := \"hijacked\", {2", 0, 0);
  EXPECT_EQ(Public(gray, "FORM_SEEN"), "frmZ|L:.T.|C|U|L:.F.|N:0");
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("ЗОРВ 5: Неверные параметры формы: ", 0), 0u) << boxes[0];
}

// This build has no script editor: asking for it says so once; stopping it is harmless.
TEST_F(EntryPoints, TheScriptEditorIsNotThere) {
  Library::Get().Fn<decltype(&::IdeStop)>("IdeStop")();
  Library::Get().Fn<decltype(&::InitCppIDE)>("InitCppIDE")("/opt/zorv/bin/zorv5", 7);
  Library::Get().Fn<decltype(&::IdeStop)>("IdeStop")();
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"ЗОРВ 5: Редактор сценариев в этой сборке отсутствует."});
  EXPECT_TRUE(fakeshell::TakeCalls().empty());
}

// The enterprise card prepares the new enterprise before the login hands the host's session over
// (the bridge makes a session of its own for it); the login then prepares it in the host's session,
// the one the shell calls the forms' objects in, where its tables open under their aliases.
TEST_F(EntryPoints, TheLoginAfterTheEnterpriseCardPreparesTheHostsSession) {
  zorv::base::testing::TempDir folders;
  auto enterprise = [&](const std::string& name, int partners) {
    std::string folder = folders / name + "/";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(Run("(DBCREATE('" + folder + "partners', {{'CODE', 'C', 6, 0}}), "
                  "DBUSEAREA(.T., NIL, '" + folder + "partners', 'MADE', .F., .F.), "
                  "AEval(Array(" + std::to_string(partners) + "), {|| DBAPPEND()}), DBCLOSEAREA(), .T.)"),
              "L:.T.");
    return folder;
  };
  const std::string before = enterprise("before", 2), made = enterprise("made", 3);
  DynVMSession* host = NewSession();
  RunBdllFunction(host, "bridge.prg Show");
  auto initGraphicMode = Library::Get().Fn<decltype(&::InitGraphicMode)>("InitGraphicMode");

  EXPECT_EQ(InitDatabases("A", "", 0, before), 0) << "the card's call, no session handed over yet";
  DynVMSession** cell = nullptr;
  DynVMSession* session = host;
  initGraphicMode(&cell, &session, 0);
  EXPECT_EQ(session, host);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(*cell, host);
  EXPECT_EQ(InitDatabases("{G}", "Новое", 0, made), 0);
  EXPECT_EQ(Public(host, "MAIN_SEEN"), "/srv/PRO/|{G}|N|Новое|zorv5|");
  EXPECT_EQ(Run(host, "PARTNERS->(LastRec())"), "N:3") << "the new enterprise's table, in the host's session";
  Library::Get().Fn<decltype(&::StartGrayForm)>("StartGrayForm")("frmList", "", 0, 0);
  EXPECT_EQ(Public(host, "FORM_SEEN"), "frmList|L:.T.|C|U|L:.F.|N:0");

  // Once the host's session is the gray one, it stays: another handed over does not replace it.
  DynVMSession* other = NewSession();
  session = other;
  initGraphicMode(&cell, &session, 0);
  EXPECT_EQ(session, host);
  EXPECT_EQ(InitDatabases("{G}", "Снова", 0, before), 0);
  EXPECT_EQ(Run(host, "PARTNERS->(LastRec())"), "N:2") << "a second login in one session: the other enterprise's";
  dynvmSessionDestroy(other);
  Library::Get().Fn<decltype(&::CloseApplication)>("CloseApplication")();
  dynvmSessionDestroy(host);
}

}  // namespace
}  // namespace bridgetest
