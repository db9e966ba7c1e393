// Every command of the main window is an action of one list: the record commands go as DoCommand
// (tag, shortcut text) to the active shell window; the others open windows, arrange them, change
// the login, show help or start the report designer. The application-wide hook routes keys and
// mouse presses to the actions, the editors' value checks and the windows.
#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace zorv {

class TfrmMainConsole;

// The program's help file: <program folder>\..\Help\Zorv-5.chm, else the one the user last found
// (HKCU HelpFile); empty when neither exists.
std::string FindHelpFile();
// Where the help file belongs: <program folder>\..\Help\Zorv-5.chm as a Linux path.
std::string DefaultHelpFile();

struct TMainAction {
  std::string Name;
  std::string Caption;   // Windows-1251
  std::string Category;  // Windows-1251: "Cat1", "Правка", "Сервис" ...
  int Group = 0;         // -1: its own handler (actShowHideTree)
  int Tag = 0;
  uint16_t ShortCut = 0;
  uint16_t SecondShortCut = 0;
  bool Visible = true;
  bool Enabled = true;
  QAction* Action = nullptr;
};

class TMainActions : public QObject {
  Q_OBJECT

public:
  explicit TMainActions(TfrmMainConsole* owner);

  std::vector<TMainAction>& Items() { return items_; }
  TMainAction* Find(const std::string& name);
  // The action's QAction (made with the list).
  QAction* operator[](const std::string& name);

  // ActionsExec and ActionsUpdate.
  void Exec(TMainAction& action);
  void Update(TMainAction& action);
  // Update, then Exec when enabled: what a shortcut does. True when it ran.
  bool Execute(TMainAction& action);
  // actShowHideTree's own handlers.
  void ShowHideTree();

  void SetShortCut(TMainAction& action, uint16_t shortCut);
  void SetVisible(TMainAction& action, bool visible);
  void SetEnabled(TMainAction& action, bool enabled);

private:
  void Help(int tag);
  void Designer(int tag);
  TfrmMainConsole* owner_;
  std::vector<TMainAction> items_;
};

// The application's event hook: clock, mouse presses on the active form's editors, keys.
class TApplicationHooks : public QObject {
  Q_OBJECT

public:
  explicit TApplicationHooks(TfrmMainConsole* owner);
  ~TApplicationHooks() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool MouseDown(QWidget* clicked);
  bool KeyDown(QObject* watched, int key, uint16_t shortCut, int shift, bool system);
  bool MdiKey(uint16_t shortCut);
  bool IsShellsWindow(QWidget* top, QWidget* activeForm) const;
  TfrmMainConsole* owner_;
};

}  // namespace zorv
