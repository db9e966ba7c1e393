// Services of the base unit: the main function's command and code block byte for byte, values
// with quotes reaching the script unchanged through the real VM, path and GUID tests, the text
// helpers, the windows list, process start and the host channel.
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/ui/messages.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/HostChannel.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5Utils.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;

// Tests that need a logged-in session call Session() themselves; the others run with what
// ShellTest sets up.
class ShellServices : public ShellTest {
protected:
  // Fills ActiveConfig with fixed values that the expected texts repeat literally, so a change
  // here must be made there too. The data folder holds an apostrophe and the enterprise's name
  // holds double quotes, so one command has to cope with both kinds.
  void Session() {
    TActiveConfig& c = ActiveConfig;
    c.DB_PRO_PATH = "/srv/PRO/";
    c.DB_WORK_GUID = "{5D1A6C2E-0000-4000-8000-0000000000DB}";
    c.APP_PATH = "/opt/zorv/bin/";
    c.DbFolder = "/srv/o'neil/";
    c.TempPath = "/tmp/zorv5-0/";
    c.UserId = "{5D1A6C2E-0000-4000-8000-000000000001}";
    c.ROLE_GUID = "{5D1A6C2E-0000-4000-8000-00000000A001}";
    c.DB_WORK_NAME = W("ООО \"Ромашка\"");
    c.DB_WORK_TYPE = "N";
    c.DB_WORK_TYPETUNE = "";
    c.SERVER_USER = "ADMIN";
    c.MainWnd = 5;
  }
};

TEST_F(ShellServices, TheMainFunctionsCommandAndBlockByteForByte) {
  Session();
  // Each value is quoted with the kind of quote it doesn't contain: /srv/o'neil/ goes in double
  // quotes, the enterprise's name in single ones. An empty value still takes its place as "",
  // since the script receives its parameters by position.
  EXPECT_EQ(U(MainFunctionCommand().value()),
            "bsys.bdll gcMainFunction \"/srv/PRO/\" \"{5D1A6C2E-0000-4000-8000-0000000000DB}\" \"N\" \"/opt/zorv/bin/\" "
            "\"/srv/o'neil/\" \"/tmp/zorv5-0/\" \"{5D1A6C2E-0000-4000-8000-000000000001}\" "
            "\"{5D1A6C2E-0000-4000-8000-00000000A001}\" 'ООО \"Ромашка\"' \"N\" \"" +
                HostProgramName() + "\" \"\"");
  // The block is given only the subsystem's GUID; the "01" expected beside it has to come from
  // this table.
  SetSubsystemTable({{"01", "{5D1A6C2E-0000-4000-8000-00000000B001}"}});
  // The leading "5" is MainWnd as text. The parameter text holds both kinds of quote, so it stands
  // between square brackets, the third string delimiter of xBase.
  EXPECT_EQ(U(BuildMainFunctionBlock("{\"a\", 'b'}", "N1", "{5D1A6C2E-0000-4000-8000-00000000B001}")),
            "{ || Zorv5_Main_Function(\"5\", [{\"a\", 'b'}], \"/srv/PRO/\", \"{5D1A6C2E-0000-4000-8000-0000000000DB}\", "
            "\"N\", \"/opt/zorv/bin/\", \"/srv/o'neil/\", \"/tmp/zorv5-0/\", \"ADMIN\", \"gl_book\", "
            "\"{5D1A6C2E-0000-4000-8000-00000000A001}\", \"N1\", \"01\", \"{5D1A6C2E-0000-4000-8000-00000000B001}\", "
            "\"N1\", \"Y\") }");
  // Puts an empty table back so that the mapping doesn't outlast this check.
  SetSubsystemTable({});
  // With an apostrophe and double quotes in one path, neither kind of quote can enclose it, so no
  // command is built and RunBDLL answers -1 without a script's answer.
  ActiveConfig.DbFolder = "/srv/it's \"x\"/";
  EXPECT_FALSE(MainFunctionCommand()) << "both kinds of quote cannot be passed";
  EXPECT_EQ(RunBDLL(), -1) << "its own failure is no success";
  EXPECT_NE(ErrorLog().find("InitGrayMashine: "), std::string::npos);
}

TEST_F(ShellServices, ValuesWithQuotesReachTheScriptUnchanged) {
  Session();
  // Each check returns a number of its own, so a failure tells which parameter arrived changed: 9
  // for the name, 5 for the folder, 1 for the rest. 0 means that all the compared ones matched.
  // The source is stored in code page 1251, Russian literal included.
  dir.write("scripts/bsys.prg",
            base::utf8ToCp1251("FUNCTION gcMainFunction(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12)\n"
                               "  IF !(p9 == 'ООО \"Ромашка\"')\n    RETURN 9\n  ENDIF\n"
                               "  IF !(p5 == \"/srv/o'neil/\")\n    RETURN 5\n  ENDIF\n"
                               "  IF !(p3 == \"N\" .AND. p1 == \"/srv/PRO/\" .AND. p12 == \"\")\n    RETURN 1\n  ENDIF\n"
                               "RETURN 0\n"));
  vmSetScriptPath((dir / "scripts").c_str());
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_NE(vm, nullptr);
  // RunBDLL takes no session argument; it works in the one that ActiveConfig holds.
  ActiveConfig.RTVM = vm;
  EXPECT_EQ(RunBDLL(), 0) << vmLastError(vm);
  // Only the name differs now, and the script checks it first, hence 9.
  ActiveConfig.DB_WORK_NAME = "Other";
  EXPECT_EQ(RunBDLL(), 9) << "the script's own answer comes back";
  // Cleared before the session is destroyed, so that ActiveConfig never points at a dead one.
  ActiveConfig.RTVM = nullptr;
  dynvmSessionDestroy(vm);
}

// A lost connection closes the script windows; the tables their scripts opened in the shell's
// session, and the records they hold, go with them, though the session itself stays.
TEST_F(ShellServices, ALostConnectionClosesTheTablesOfTheShellsSession) {
  const std::string table = dir / "held.dbf";
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_NE(vm, nullptr);
  ActiveConfig.RTVM = vm;
  EvalString(vm, ("DBCREATE(\"" + table + "\", {{\"X\", \"C\", 1, 0}})").c_str());
  // Opened in a new work area under the alias HELD and in shared mode, where record locks matter.
  EvalString(vm, ("DBUSEAREA(.T., , \"" + table + "\", \"HELD\", .T.)").c_str());
  EvalString(vm, "DBAPPEND()");
  // The alias comes back only if RLOCK() succeeds, so one comparison shows both that the table is
  // open and that its record is held.
  ASSERT_STREQ(EvalString(vm, "IIF(RLOCK(), ALIAS(), '')"), "HELD") << vmLastError(vm);
  CloaeAllForms();
  // Evaluated in the same session, so it also shows that the session outlived the closing of its
  // table.
  EXPECT_STREQ(EvalString(vm, "ALIAS()"), "") << "the table is closed";
  ActiveConfig.RTVM = nullptr;
  dynvmSessionDestroy(vm);
}

TEST_F(ShellServices, PathAndGuidTests) {
  // `empty` is the answer expected of CheckValidPath, which is true for a path with nothing in it
  // but separators, dots and blanks; `absolute` is that of IsAbsolutePath. The two are
  // independent: the first path names nothing yet counts as absolute because of its leading double
  // backslash. A leading blank makes " C:\x" not absolute.
  struct PathCase {
    const char* path;
    bool empty, absolute;
  } paths[] = {
      {"\\\\..\\.", true, true}, {" / . ", true, false}, {"", true, false},       {"C:\\", false, true},
      {" C:\\x", false, false},  {"\\\\srv\\x", false, true}, {"/srv/x", false, true}, {"data", false, false},
  };
  for (const auto& p : paths) {
    EXPECT_EQ(CheckValidPath(p.path), p.empty) << p.path;
    EXPECT_EQ(IsAbsolutePath(p.path), p.absolute) << p.path;
  }
  const std::string g = "{5D1A6C2E-0000-4000-8000-0000000000DB}";
  // Braces around something else are passed over, and the search goes on to the real GUID.
  EXPECT_EQ(ExtractGuid("x {not a guid} then " + g + " end"), g);
  EXPECT_EQ(ExtractGuid("{" + g), g);
  EXPECT_EQ(ExtractGuid("none"), "");
  std::string normal;
  // Lower-case digits are accepted and come back in upper case; the braces are required, as the
  // last check shows.
  EXPECT_TRUE(StrToGuid("{5d1a6c2e-0000-4000-8000-0000000000db}", &normal));
  EXPECT_EQ(normal, g);
  EXPECT_FALSE(StrToGuid("5D1A6C2E-0000-4000-8000-0000000000DB"));
}

TEST_F(ShellServices, TextHelpers) {
  // Positions count from 1 and the search begins at the third argument: the separators of "a;b;c"
  // are at 2 and 4, so from 3 the answer is 4. Not found is 0.
  EXPECT_EQ(InStr(";", "a;b;c", 3), 4);
  EXPECT_EQ(InStr("b", "ABC", 1), 2);
  // Together with the line before: a lower-case needle matches upper-case text but not lower-case
  // text.
  EXPECT_EQ(InStr("bc", "abc", 1), 0);
  EXPECT_EQ(InStr("a", "ab", 5), 0);
  // Here the text comes first and the needle second, the reverse of InStr. A start of -1 searches
  // from the end, and not found is -1, not 0.
  EXPECT_EQ(InStrRev("a;b;c", ";", -1), 4);
  EXPECT_EQ(InStrRev("a;b;c", ";", 3), 2);
  EXPECT_EQ(InStrRev("abc", ";", -1), -1);
  EXPECT_EQ(PadRight("ab", 5, '*'), "ab***");
  // A text longer than the width is returned whole, not cut.
  EXPECT_EQ(PadRight("abcdef", 5, '*'), "abcdef");
  EXPECT_EQ(U(UpperCaseRus(W("привет, world ё"))), "ПРИВЕТ, WORLD ё");
  EXPECT_EQ(MakeString("ab", 3), "ababab");
  EXPECT_EQ(MakeString("ab", 0), "");
  EXPECT_EQ(ReverseString("abc"), "cba");
  // The three flags are passed together, so this fixes their union, 0xE000, and not which flag
  // gives which bit.
  EXPECT_EQ(ShiftFlagsToShortCut(1 | 2 | 4), 0x2000 | 0x8000 | 0x4000);
  EXPECT_EQ(U(ToAnsi("\x8F\xE0\xA8\xA2\xA5\xE2")), "Привет");
  EXPECT_TRUE(base::isGuidText(NewGuidString()));
  EXPECT_EQ(GetFullWinVer().rfind("Linux ", 0), 0u);
  // The quote inside the action closes the literal, is added as Chr(34), and a new literal opens:
  // ab"c becomes "11AB"+Chr(34)+"C", upper-cased and prefixed.
  EXPECT_EQ(RoleActionQuery("ab\"c", "{R}"),
            "SELECT G.Action FROM grantv G, RolesRight R WHERE G.VKey==\"11AB\"+Chr(34)+\"C\" AND G.ALLOWED=1 AND "
            "G.IDTR==R.ID AND R.ID_ROLES==\"{R}\" AND R.Allowed=1")
      << "values enter the query as literals";
}

TEST_F(ShellServices, FilesAndFolders) {
  dir.write("tree/a.txt", "1");
  dir.write("tree/sub/b.txt", "22");
  std::vector<std::string> list;
  ASSERT_TRUE(ListFiles(dir / "tree/", &list, true));
  // A folder follows its own contents and ends with a slash, so deleting in list order always
  // finds a folder already emptied.
  EXPECT_EQ(list, (std::vector<std::string>{dir / "tree/a.txt", dir / "tree/sub/b.txt", dir / "tree/sub/", dir / "tree/"}));
  // The file is found although its name is given in another case. It has 2 bytes: more than 1, but
  // not more than 2, so the limit itself is still allowed.
  EXPECT_TRUE(FileSizeExceeds(dir / "tree/sub/B.TXT", 1));
  EXPECT_FALSE(FileSizeExceeds(dir / "tree/sub/b.txt", 2));
  // A read-only file must not stop the deletion of the tree.
  std::filesystem::permissions(dir / "tree/a.txt", std::filesystem::perms::owner_read);
  EXPECT_TRUE(DeleteDirectory(dir / "tree/"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
  // The second argument decides whether a file that is already missing counts as deleted.
  EXPECT_TRUE(DeleteFileEx(dir / "missing", true));
  EXPECT_FALSE(DeleteFileEx(dir / "missing", false));
  std::string existing = dir.write("x.dbf", "");
  EXPECT_TRUE(ShowOpenDialog(existing, nullptr, nullptr, nullptr)) << "an existing file needs no dialog";
  EXPECT_EQ(existing, dir / "x.dbf");
}

TEST_F(ShellServices, WindowsListAndTheCloseOfAllWindows) {
  QWidget report, console, other;
  report.setProperty("windowClass", "TfrPreviewForm");
  console.setProperty("windowClass", "tfrmhbwin");
  TFormsList& list = FormsList();
  list.Clear();
  // Action 0 adds a window to the list, action 4 puts it after the window given third, and action
  // 1, used further down, takes it out.
  DoActionOnFRForm(&report, 0, nullptr);
  DoActionOnFRForm(&other, 4, &report);
  DoActionOnFRForm(&console, 4, nullptr);  // not after a listed window: nothing
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(1), &other);
  list.Add(&console);
  report.show();
  // The list is now report, other, console. The walk starts at the end and meets the console
  // first, so the report is never reached.
  EXPECT_FALSE(CloseAfterAll(false)) << "a console window is left";
  EXPECT_TRUE(report.isVisible()) << "the walk stops at the console window, from the end";
  DoActionOnFRForm(&console, 1, nullptr);
  EXPECT_TRUE(CloseAfterAll(false));
  EXPECT_FALSE(report.isVisible()) << "report previews are closed on the way";
  // The widgets are locals of this test, so the list must not keep pointers to them.
  list.Clear();
}

TEST_F(ShellServices, RunProcWaitsOrAnswersStillRunning) {
  EXPECT_EQ(RunProc({"/bin/sh", "-c", "exit 3"}, true, false), 3);
  // Without waiting, the answer is 259, the value Windows uses for a process still active.
  EXPECT_EQ(RunProc({"/bin/sleep", "5"}, false, false), 259);
  EXPECT_EQ(RunProc({dir / "no-such-program"}, true, false), -1002);
}

TEST_F(ShellServices, TheHostChannelCarriesTextsToTheSameUserOnly) {
  EXPECT_EQ(SendToHostWindow("x", 2128), 0) << "no host window";
  std::vector<std::pair<intptr_t, std::string>> heard;
  // Number 7 must equal the HostWnd set below, by which the sender finds this listener. What the
  // handler returns becomes the sender's result, here 123.
  HostChannelListener host(7, [&](uint32_t m, uintptr_t, intptr_t l, const std::string& data) {
    EXPECT_EQ(m, ui::msg::CopyData);
    heard.emplace_back(l, data);
    return intptr_t(123);
  });
  ASSERT_TRUE(host.listening()) << host.error();
  ActiveConfig.HostWnd = 7;
  EXPECT_EQ(SendToHostWindow(W("пункт"), 2128), 123);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, 2128);
  // The text travels with its terminating zero, which the receiver sees as part of the data.
  EXPECT_EQ(heard[0].second, W("пункт") + std::string(1, '\0'));
  // One byte above the limit is refused with 0.
  EXPECT_EQ(SendHostMessage(ui::msg::CopyData, 0, 1, std::string(kMaxHostData + 1, 'x')), 0) << "bounded";
  // Group read permission alone is enough for the sender to refuse the folder, though the listener
  // is still there.
  std::filesystem::permissions(HostChannelFolder(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  EXPECT_EQ(SendToHostWindow("x", 2128), 0) << "a folder others may read is not trusted";
  std::filesystem::permissions(HostChannelFolder(), std::filesystem::perms::owner_all);
}

// An entry no deliverable wired names itself in the log and answers failure; the list of such
// entries is what the programs' start checks.
TEST_F(ShellServices, AnUnwiredNeighbourSaysSoAndAnswersFailure) {
  std::vector<std::string> unwired = UnwiredNeighbours();
  for (const char* name : {"StartDBSelect", "SetModal", "Scripts.MBox", "Admin.PriceLabels", "Reports.CreateWaitForm"})
    EXPECT_NE(std::find(unwired.begin(), unwired.end(), name), unwired.end()) << name;
  // Wiring one entry must shorten the list by exactly that one name.
  Neighbours().Scripts.MBox = [](const std::string&, const std::string&, intptr_t) -> int32_t { return 6; };
  std::vector<std::string> after = UnwiredNeighbours();
  EXPECT_EQ(after.size() + 1, unwired.size());
  EXPECT_EQ(std::find(after.begin(), after.end(), "Scripts.MBox"), after.end());

  // An unwired entry can still be called: it answers false or null, according to its type, and
  // logs its name.
  EXPECT_FALSE(Neighbours().SetModal(true, 0)) << "no success from a stand-in";
  EXPECT_EQ(Neighbours().Reports.CreateWaitForm(), nullptr);
  EXPECT_NE(U(ErrorLog()).find("Neighbours: SetModal: не подключено в этой сборке программы"), std::string::npos)
      << U(ErrorLog());
  EXPECT_FALSE(CheckNeighboursWired());
  EXPECT_NE(U(ErrorLog()).find("CheckNeighboursWired: не подключены: StartDBSelect, "), std::string::npos);
}

// A host that takes a message and never answers holds the shell no longer than the time-out.
TEST_F(ShellServices, AHostThatNeverAnswersCostsNoMoreThanTheTimeOut) {
  // Atomic because the handler runs on another thread than the test, which is waiting in
  // SendHostMessage meanwhile. Declared before the listener, so it outlives it.
  std::atomic<bool> release{false};
  HostChannelListener host(8, [&](uint32_t, uintptr_t, intptr_t, const std::string&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return intptr_t(5);
  });
  ASSERT_TRUE(host.listening()) << host.error();
  ActiveConfig.HostWnd = 8;
  // The time-out is shared by the whole process, so it is saved here and put back at the end.
  const auto before = HostAnswerTimeout();
  SetHostAnswerTimeout(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendHostMessage(ui::msg::HostLogin, 1, 0), 0) << "no answer in time: none";
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the call really waited for its 300 ms, with some slack; the upper
  // one is far below the default of 15 s, so the shortened time-out was the one used.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
  // Lets the handler leave its loop before the listener is destroyed.
  release = true;
  SetHostAnswerTimeout(before);
  EXPECT_EQ(before, std::chrono::milliseconds(15000));
}

}  // namespace
}  // namespace zorv
