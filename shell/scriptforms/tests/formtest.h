// A shell with a script session for each test (the shell core's fixture), the module
// scripts/runforms.prg loaded, a form script object, and every call the shell makes into the VM
// recorded on its way through.
#pragma once
#include <QApplication>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/tests/tempdir.h"
// The form scripts of scripts/ and the shell core's row table.
#define ZORV_SHELL_SCRIPTS ZORV_FORMS_TESTS "/scripts;" ZORV_CORE_TESTS "/scripts"
#include "scriptsession.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabelEditButton.h"
#include "shell/controls/xbPageControl.h"
#include "shell/controls/xbReferCaller.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/RunFormHost.h"
#include "shell/scriptforms/fUnit.h"

namespace zorv::testing {

// One call into the VM: method, format, and the texts of its "s" arguments ("" elsewhere).
struct VmCall {
  std::string method, format;
  std::vector<std::string> texts;
};
std::vector<VmCall>& VmCalls();
// Runs during each recorded call before the VM's own (tests look at the form meanwhile).
std::function<void(const VmCall&)>& DuringCall();

// The main window and the report layer as the form sees them, noting what it asked.
class FakeHost : public TRunFormHost {
public:
  QWidget* main = nullptr;
  QWidget* activeChild = nullptr;
  std::vector<std::string> reports;
  QWidget* MainWindow() override { return main; }
  int CenterLeft(int width) override { return (800 - width) / 2; }
  int CenterTop(int height) override { return (600 - height) / 2; }
  std::string FilterShortCut(int which) override { return "F" + std::to_string(which + 5); }
  QWidget* ActiveMdiChild() override { return activeChild; }
  bool PrintReportDefault(const std::string& c, const std::string& d, int mode) override {
    reports.push_back("PrintDefault " + c + " " + d + " " + std::to_string(mode));
    return true;
  }
  int PrintReportDialog(const std::string& c, const std::string& s, bool i) override {
    reports.push_back("PrintDialog " + c + " " + s + " " + std::to_string(i));
    return 0;
  }
};

class FormTest : public ScriptSessionTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // A form over the script object `obj` (the fixture's by default).
  std::unique_ptr<TfrmUnit> Open(const std::string& source, int32_t obj = 0);
  // The script object's notes since the last call, "a;b;".
  std::string TakeLog(int32_t obj = 0);
  void Set(const std::string& name, const XbsArg& value, int32_t obj = 0);
  // Calls of a method recorded since the last ClearCalls.
  std::vector<VmCall> CallsOf(const std::string& method) const;
  void ClearCalls() { VmCalls().clear(); }
  static std::string FixturePath(const std::string& name);
  static std::string ReadFixture(const std::string& name);

  int32_t script = 0;
  FakeHost host;
};

}  // namespace zorv::testing
