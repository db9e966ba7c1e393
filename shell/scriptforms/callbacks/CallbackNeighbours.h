// What the host callbacks use of windows and services built elsewhere: the controls' dialogs, the
// analysis cube, spreadsheet opening, the shell's choice menu, the recovery window, the tree's
// reindex check and the run-time forms. Each is a replaceable function with a stand-in that holds
// until its owner lands; tests put fakes here. Set them on the UI thread before scripts run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace zorv::ui {
class Component;
}

namespace zorv::hostcb {

// The recovery window's run ("Выполнение реиндексации") with its arguments in order.
struct ReindexRun {
  std::string serverPath;   // the database's path as the server sees it
  int32_t labelId = 0;
  bool f1 = false, f2 = false, f3 = false, f4 = false;
  std::string text1, text2;
  int32_t k7 = 0;
  bool system = false;      // dbKind "PRO"
  bool kindGiven = false;   // dbKind not empty
  std::string name, serverPartFolder, path;
};

// A run-time script form (a TfrmUnit) as the form callbacks reach it.
class ScriptForm {
public:
  virtual ~ScriptForm() = default;
  virtual QWidget* Widget() = 0;
  virtual void SetHBForm(int32_t scriptObject) = 0;
  virtual bool IgnoreClose() const = 0;
  virtual bool Closing() const = 0;
  virtual void SetCloseAllowed(bool value) = 0;
  virtual void SetEventsOff(bool value) = 0;
  virtual void SetModalVisible(bool modal, bool visible) = 0;
  virtual bool UpdateBeforeClose() = 0;
  virtual int32_t AddHotKey(const std::string& shortcut) = 0;
  virtual void SetIdentity(const std::string& code, const std::string& subsystemId, const std::string& nodeId) = 0;
  virtual std::string SubsystemCode() const = 0;
  virtual std::string SubsystemId() const = 0;
  virtual std::string NodeId() const = 0;
};

struct CallbackNeighbours {
  // Calendar on a date (yyyy, mm, dd in and out); true when confirmed.
  std::function<bool(int& year, int& month, int& day)> ShowCalendarDialog;
  // Calculator on a value; true when confirmed.
  std::function<bool(double& value)> ShowCalculatorDialog;
  std::function<void(const std::string& s1, const std::string& s2, const std::string& s3)> ShowCubeWindow;
  std::function<void(const std::string& fileName)> OpenSpreadsheet;
  // The shell's choice menu over the items (separated by the character 5); the chosen text.
  std::function<std::string(const std::string& items, intptr_t session, bool flag)> ExecGraBoxMenu;
  // The recovery window; its result byte, `message` for the user.
  std::function<bool(const ReindexRun& run, int32_t* state, std::string* message)> RecoveryWindow;
  // The tree's ReindexWindowCheck.
  std::function<bool()> ReindexWindowCheck;
  // Script forms: a form built from a form file or its text, bound to the script object's number;
  // the script form of a widget (null for any other widget).
  std::function<ui::Component*(const std::string& fileOrText, int32_t scriptObject)> LoadScriptForm;
  std::function<ScriptForm*(QWidget* widget)> AsScriptForm;
  // The active MDI child's identity when it is a script or console window; the tree's code.
  std::function<QWidget*()> ActiveChild;
  std::function<std::string()> TreeCodeSubsystem;
};

CallbackNeighbours& CallbackServices();
// Puts every one back to its stand-in.
void ResetCallbackServices();

}  // namespace zorv::hostcb
