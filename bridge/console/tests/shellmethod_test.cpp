// EXECUTESHELLMETHOD: any export of the catalogue by name, the script's values converted to the
// export's own argument types, and every mismatch refused before anything is called. The recording
// shell stands in for the real one here because only it can show what each argument arrived as;
// the same road against the real shell library is seams_test.cpp.
#include "bridgetest.h"

namespace bridgetest {
namespace {

class ShellMethod : public BridgeTest {
 protected:
  void ExpectCalls(const std::vector<Row>& rows) {
    Expect(rows, [](fakeshell::Setup& s) { s.calculator = 12.5; });
  }
};

TEST_F(ShellMethod, AnswersAsTheScriptAsks) {
  ExpectCalls({
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, 9)", {"DRecNo(9)"}, "N:42", {{"DRecNo", 42}}},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 2, 9)", {"DRecNo(9)"}, "N:42.00", {{"DRecNo", 42}}},
      {"EXECUTESHELLMETHOD(\"DEof\", 4, 9)", {"DEof(9)"}, "L:.T.", {{"DEof", -1}}},
      {"EXECUTESHELLMETHOD(\"DEof\", 4, 9)", {"DEof(9)"}, "L:.F."},
      {"EXECUTESHELLMETHOD(\"DAppend\", 0, 9)", {"DAppend(9)"}, "U"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 0, 9)", {"DRecNo(9)"}, "U", {{"DRecNo", 42}}},
      {"EXECUTESHELLMETHOD(\"DGoPosition\", 1, 9, 0.25)", {"DGoPosition(9, 0.25)"}, "N:1", {{"DGoPosition", 1}}},
      {"EXECUTESHELLMETHOD(\"DLocate\", 4, 9, \"NAME = 'Иванов'\")", {"DLocate(9, \"NAME = 'Иванов'\")"}, "L:.T.",
       {{"DLocate", -1}}},
      {"EXECUTESHELLMETHOD(\"D_MBox\", 1, \"Заголовок\", NIL, 4)", {"D_MBox(\"Заголовок\", null, 4)"}, "N:6",
       {{"D_MBox", 6}}},
      // a shell-heap text is copied and given back; the reply buffer is not the script's to free
      {"EXECUTESHELLMETHOD(\"DGetExePath\", 3)", {"DGetExePath()", "DFreeShellMemory(\"/opt/\")"}, "C:/opt/", {},
       {{"DGetExePath", "/opt/"}}},
      {"EXECUTESHELLMETHOD(\"DShowCalendar\", 3, \"20240105\")", {"DShowCalendar(\"20240105\")"}, "U"},
      {"EXECUTESHELLMETHOD(\"DSendBuffer\", 3, \"cmd\", \"t\")", {"DSendBuffer(\"cmd\", \"t\")"}, "C:ответ", {},
       {{"DSendBuffer", "ответ"}}},
      // by reference: the export writes straight into the script's variable
      {"Both(EXECUTESHELLMETHOD(\"DSrvSetLock\", 4, 0, \"N\", 2, 1, @nA, 0), nA)", {"DSrvSetLock(0, \"N\", 2, 1, &5, 0)"},
       "C:L:.T. N:1", {{"DSrvSetLock", -1}}, {}, {{"DSrvSetLock", 1}}},
      {"Both(EXECUTESHELLMETHOD(\"DShowCalculator\", 4, @nA), nA)", {"DShowCalculator(&5)"}, "C:L:.T. N:12.50",
       {{"DShowCalculator", -1}}},
      {"Both(EXECUTESHELLMETHOD(\"DShowCalculator\", 4, @xA), xA)", {"DShowCalculator(&0)"}, "C:L:.F. N:12.50"},
      // a buffer of the catalogue's room, filled from the variable and written back into it
      {"Both(EXECUTESHELLMETHOD(\"BrowseFolder\", 4, \"a\", \"b\", @cA, 0), cA)", {"BrowseFolder(\"a\", \"b\", buffer, 0)"},
       "C:L:.T. C:/srv/base/", {{"BrowseFolder", -1}}, {{"BrowseFolder", "/srv/base/"}}},
      {"Both(EXECUTESHELLMETHOD(\"BrowseFolder\", 4, \"a\", \"b\", @cA, 0), cA)", {"BrowseFolder(\"a\", \"b\", buffer, 0)"},
       "C:L:.F. C:abc"},
      {"EXECUTESHELLMETHOD(\"ShowGraBoxMenu\", 3, \"a\", GETVIRTUALMASHINE(), 0)",
       {"ShowGraBoxMenu(\"a\", vm, 0)", "DFreeShellMemory(\"a\")"}, "C:a", {}, {{"ShowGraBoxMenu", "a"}}},
  });
}

TEST_F(ShellMethod, MismatchesCallNothing) {
  ExpectCalls({
      {"EXECUTESHELLMETHOD()", {}, "L:.F."},
      {"EXECUTESHELLMETHOD(5, 1)", {}, "L:.F."},
      {"EXECUTESHELLMETHOD(\"NoSuchExport\", 1)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"drecno\", 1, 9)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, 9, 10)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, \"9\")", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, 9.5)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, -1)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, dA)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 1, @nA)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DLocate\", 4, 9, 5)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DShowCalculator\", 4, nA)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DShowCalculator\", 4, @cA)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DRecNo\", 3, 9)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"DAppend\", 1, 9)", {}, "E:9997 CTRL"},
      {"EXECUTESHELLMETHOD(\"ShowGraBoxMenu\", 3, \"a\", 99999, 0)", {}, "E:9997 CTRL"},
      // a buffer the shell fills is the script's variable, passed by reference
      {"EXECUTESHELLMETHOD(\"BrowseFolder\", 4, \"a\", \"b\", cA, 0)", {}, "E:9997 CTRL"},
  });
}

}  // namespace
}  // namespace bridgetest
