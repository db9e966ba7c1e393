// What the tests over script data share: a shell session with the scripts of scripts/ and the
// shell core's row table loaded, the colour scheme and the registered classes.
#pragma once
#include "formroot.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
// The grid scripts of scripts/ and the shell core's row table.
#define ZORV_SHELL_SCRIPTS ZORV_CONTROLS_TESTS "/scripts;" ZORV_CORE_TESTS "/scripts"
#include "scriptsession.h"

namespace zorv::testing {

class ScriptControlsTest : public ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    InitColorScheme();
    RegisterClasses();
    Load("rowtable");
    Load("grid");
  }
  // What the scripts of grid.prg logged since the last call.
  std::string GridLog() { return xbsCallText(0, "TakeGridLog"); }
};

}  // namespace zorv::testing
