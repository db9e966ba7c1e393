// Report and inter-VM requests: what each sends and takes back, and the designer's posted request
// whose completion cannot be missed.
#include <algorithm>
#include <cstring>

#include "fakemain.h"
#include "platform/base/guid.h"
#include "shell/core/tests/shelltest.h"
#include "shell/scriptforms/callbacks/Exports.h"

namespace zorv {
namespace {

using testing::FakeMainWindow;
using testing::OnScriptThread;
using testing::ShellTest;

using HostReports = ShellTest;

// Report and inter-VM exports are run against FakeMainWindow, whose handler gets the request
// record, the caller's own record to fill in, and a sub-code. The window keeps the requests it
// saw, so a test can compare what was sent with the number returned and the buffers filled. Calls
// come both from the UI thread and through OnScriptThread, and clearing ActiveConfig.MainWnd shows
// the answer given without a window.
TEST_F(HostReports, DesignerFinishingAtOnceNeverHangs) {
  FakeMainWindow main;
  main.handler = [](const TTHVar& r, TTHVar& caller, intptr_t) -> intptr_t {
    if (r.Kind != 18) return 0;
    caller.ResultInt = r.Int1 * 2;  // done before the sender waits
    return caller.ResultInt;
  };
  int32_t failures = OnScriptThread([] {
    int32_t wrong = 0;
    // A missed completion depends on thread timing, so the exchange is repeated; each i must come
    // back doubled, such as 999 as 1998.
    for (int32_t i = 0; i < 1000; ++i)
      if (FR_RunReportDesigner("a", "b", "c", i) != i * 2) ++wrong;
    return wrong;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(main.requests, 1000);
  EXPECT_EQ(FR_RunReportDesigner("a", "b", "c", 21), 42) << "on the UI thread it runs at once";
  ActiveConfig.MainWnd = 0;
  EXPECT_EQ(OnScriptThread([] { return FR_RunReportDesigner("a", "b", "c", 1); }), 0) << "no main window";
}

TEST_F(HostReports, WhatTheRequestsCarry) {
  FakeMainWindow main;
  main.handler = [](const TTHVar& r, TTHVar& caller, intptr_t sub) -> intptr_t {
    // Kind 15 is shared by several requests here, and the sub-code tells them apart.
    if (r.Kind == 15 && sub == 9) return 0;  // the folder dialog cancelled
    if (r.Kind == 15 && sub == 3) {
      caller.Str2 = "Sales";
      caller.Flag1 = true;
      // Sixteen raw bytes of 0x11 form the GUID that must come out below as text: 38 characters
      // and the terminator, exactly the 39 bytes of `out`.
      caller.Str7 = std::string(16, '\x11');
      return 1;
    }
    return 7;
  };
  const std::string nullGuid(16, '\0');
  // A null pointer and a blank text both travel as sixteen zero bytes.
  FR_PrintReport(nullptr, 0, " ", 0);
  ASSERT_EQ(main.seen.size(), 1u);
  EXPECT_EQ(main.subCodes[0], 0);
  EXPECT_EQ(main.seen[0].Str6, nullGuid);
  EXPECT_EQ(main.seen[0].Str7, nullGuid);
  auto guid = base::Guid::parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  FR_PrintReport("{00112233-4455-6677-8899-AABBCCDDEEFF}", 1, nullptr, 3);
  auto bytes = guid->bytes();
  // The GUID is sent as raw bytes and its first byte is zero, so the comparison gives the length
  // instead of stopping at a terminator.
  EXPECT_EQ(main.seen[1].Str6, std::string(reinterpret_cast<const char*>(bytes.data()), 16));
  EXPECT_TRUE(main.seen[1].Flag1);
  EXPECT_EQ(main.seen[1].Obj, 3);
  EXPECT_EQ(FR_PrintReport("not a guid", 0, nullptr, 0), 0) << "refused before anything is sent";
  EXPECT_NE(ErrorLog().find(W("неверный GUID: \"not a guid\"")), std::string::npos) << "in Russian";
  // Only the blank call and the well-formed one reached the window.
  EXPECT_EQ(std::count_if(main.seen.begin(), main.seen.end(), [](const TTHVar& r) { return r.Kind == 15; }), 2);

  uint8_t data[5] = {'a', 0, 'b', 0, 0};
  int32_t n = 4;
  ZDA_Call_Function("f", "g", data, &n, 5);
  EXPECT_EQ(main.seen.back().Str3, std::string("a\0b\0\0", 5)) << "exactly the bytes, zeros included";
  EXPECT_EQ(main.seen.back().Obj, 4);
  // The handler's answer comes back through the same `n` that was sent as 4.
  EXPECT_EQ(n, 7);
  ZDA_Call_Function("f", "g", data, &n, 0);
  EXPECT_EQ(main.seen.back().Str3, "");

  size_t before = main.seen.size();
  FR_SetTemplateDefault("{X}", 0);
  EXPECT_EQ(main.seen.size(), before) << "nothing sent";

  char folder[256] = "C:\\OLD\\";
  // Sub-code 9 is answered with 0, and a cancelled choice must leave the caller's folder as it
  // was.
  EXPECT_EQ(BrowseFolder("C:\\", nullptr, folder, 0), 0);
  EXPECT_STREQ(folder, "C:\\OLD\\");

  // Each output pointer may be null; the answer is still -1 for a confirmed choice.
  EXPECT_EQ(OnScriptThread([] { return FR_SelectReportTemplate("cat", nullptr, nullptr, nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr); }),
            -1);
  char name[256] = "", out[39] = "";
  int32_t flag = 0;
  EXPECT_EQ(FR_SelectReportTemplate("cat", nullptr, nullptr, name, &flag, nullptr, out, nullptr, nullptr), -1);
  EXPECT_STREQ(name, "Sales");
  EXPECT_EQ(flag, -1);
  EXPECT_STREQ(out, "{11111111-1111-1111-1111-111111111111}");
}

TEST_F(HostReports, InterVmRequests) {
  FakeMainWindow main;
  // Only kind 105 earns 4242, so that result proves which kind was sent.
  main.handler = [](const TTHVar& r, TTHVar&, intptr_t) -> intptr_t { return r.Kind == 105 ? 4242 : 1; };
  EXPECT_EQ(OnScriptThread([] { return DRunGrayFromBlue(0, "MODULE", "{1}", 9); }), 4242u);
  EXPECT_EQ(main.seen[0].Str1, "MODULE");
  EXPECT_EQ(main.seen[0].Int1, 0);
  EXPECT_EQ(main.seen[0].Int2, 9);
  DSetVarNamePublicToNILForGrayVM("gVar");
  EXPECT_EQ(main.seen[1].Kind, 17u);
  EXPECT_EQ(main.subCodes[1], 1);
  ActiveConfig.MainWnd = 0;
  EXPECT_EQ(DRunGrayFromBlue(1, "M", "", 0), 0u);
}

}  // namespace
}  // namespace zorv
