// The main window of a test, shown offscreen, and a script window that records the record commands
// the main window gives it.
#pragma once
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "shell/core/FormsList.h"
#include "shell/core/Z5Form.h"
#include "shell/core/fMainConsole.h"
#include "shelltest.h"

namespace zorv::testing {

class FakeScriptWindow : public TZ5Form {
public:
  explicit FakeScriptWindow(TWindowKind kind = TWindowKind::ScriptForm) : TZ5Form(nullptr, kind) {
    auto* layout = new QVBoxLayout(this);
    edit = new QLineEdit(this);
    layout->addWidget(edit);
  }
  void DoCommand(int32_t tag, const std::string& shortCutText) override { commands.emplace_back(tag, shortCutText); }
  std::vector<std::pair<int32_t, std::string>> commands;
  QLineEdit* edit;
};

// Runs `check` with a main window made for the test, then frees it with every window in it.
class MainWindowTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    main = new TfrmMainConsole();
    main->resize(900, 650);
    main->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    ActiveConfig.GlobalClose = false;
    delete main;
    FormsList().Clear();
    QApplication::processEvents();
    ShellTest::TearDown();
  }
  // A script window of the main window, active, its edit focused.
  FakeScriptWindow* OpenScriptWindow(TWindowKind kind = TWindowKind::ScriptForm) {
    auto* w = new FakeScriptWindow(kind);
    w->setWindowTitle("script");
    w->ShowAsMdiChild();
    w->edit->setFocus();
    QApplication::processEvents();
    return w;
  }
  TfrmMainConsole* main = nullptr;
};

}  // namespace zorv::testing
