// The main window "ЗОРВ-5": the MDI frame of every task window, with the menu strip and the tool
// bar at the top, the task bar and the status bar at the bottom, the window list, the clock and
// the period of the active script window, the close query of the whole application, and the
// handler of the UI requests that script threads send it (UIRequests.cpp). Its actions, menus and
// the application's key and mouse hooks are in MainActions.h.
#pragma once
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/windowids.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QTimer;

namespace zorv {

struct TTHVar;
class TMainActions;
class TPages;
class TStBar;

class TfrmMainConsole : public QMainWindow {
  Q_OBJECT

public:
  TfrmMainConsole();
  ~TfrmMainConsole() override;

  // Settings and placement before the window is shown.
  void Start();
  // Caption "ЗОРВ-5 /3.4/" (with the service pack when there is one) and the database version.
  void SetVer();
  // Server, user, and enterprise with its folder.
  void UpdateStatusBar();
  void ProgressInit(const std::string& caption, int64_t max);
  void ProgressUpdate(int64_t position);
  void ProgressUpdateCaption(const std::string& text);
  void ProgressHide();

  // A shell window became active: the period, the record commands, the task bar and window menu.
  void SetActive(QWidget* window);
  // The task bar and the window menu rebuilt from the window list.
  void FormsCountChanged();
  void TaskPanelUpdateCaptions();
  // Both trees of the tree window take the scale (at most 13).
  void SetTreeFontSize();
  int CenterLeft(int width) const;
  int CenterTop(int height) const;
  // Every action's update handler.
  void UpdateActions();
  // Shortcuts from the section "HotKeys" of Zorv5.ini.
  void LoadHotKeys();
  // The clock and the period on the menu strip's last page.
  void UpdateClock();
  // Task bar and status bar shown or hidden, and PanelsVisible written.
  void SetPanelsVisible(bool taskBar, bool statusBar);
  bool TaskBarVisible() const;
  bool StatusBarVisible() const;
  bool LargeButtons() const { return largeButtons_; }
  void SetLargeButtons(bool large);
  // The script editor's tool button, shown for a role whose tree asks for it.
  void SetEditorButtonVisible(bool visible);
  bool EditorButtonVisible() const { return editorButton_; }
  // The menu strip with other menus (the notepad's) while a window is active; null restores the
  // main window's own.
  void SetMenuStrip(const std::vector<std::pair<std::string, QMenu*>>* menus);

  // The UI request of a script thread (message 0x4CF) and its answer; `caller` is the sender's
  // record for the fields a request writes back. A routine plugged in for the request's kind
  // (RegisterUIRequest) answers in place of the window's own handling.
  intptr_t HostRequest(const TTHVar& request, TTHVar& caller, intptr_t lParam);
  // The application's exception hook: a lost connection logs in again; anything else is logged.
  void ApplicationException(const std::string& message);
  // Modal windows begin and end.
  void ModalBegin();
  void ModalEnd();

  ui::WindowId MdiClientId() const { return mdiId_; }
  QMdiArea* MdiArea() const { return mdi_; }
  bool Closing() const { return closing_; }
  // The active MDI child's window (the widget inside its frame); null when none.
  QWidget* ActiveMdiChild() const;
  // The active form: a modal window, else the active MDI child, else the active window.
  QWidget* ActiveForm() const;
  // The text of a status-bar panel (0 .. 3), Windows-1251.
  std::string PanelText(int panel) const;

  TMainActions& Actions() { return *actions_; }
  TPages* TaskBar() const { return taskBar_; }
  TPages* MenuBar() const { return menuBar_; }
  TStBar* StatusBar() const { return statusBar_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QMenu* WindowMenu() const { return popWindow_; }
  // The pop-up menus of the menu strip and the hidden command menu (the hot-key window lists it).
  const std::vector<std::pair<std::string, QMenu*>>& Menus() const { return menus_; }
  const std::vector<QMenu*>& CommandMenu() const { return commandMenu_; }
  QMenu* ToolBarMenu() const { return pm_; }
  QMenu* FiltersMenu() const { return mnuFilters_; }

  ui::WindowId CodeEditorWnd = 0;
  bool ShowClock = false;
  std::string PeriodText, ClockText;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TMainActions;
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t CreateScriptWindow(uintptr_t vm, const TTHVar& request);
  void ShowHint(const TTHVar& request);
  bool CloseQuery();
  void FormClose();
  void BuildMenus();
  void BuildToolBar();
  void RebuildMenuStrip();
  void SubWindowActivated(QMdiSubWindow* sub);
  void PopupFilters();

  QMdiArea* mdi_ = nullptr;
  ui::WindowId mdiId_ = 0;
  std::unique_ptr<TMainActions> actions_;
  TPages* menuBar_ = nullptr;
  TPages* taskBar_ = nullptr;
  TStBar* statusBar_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* popWindow_ = nullptr;
  QMenu* pm_ = nullptr;
  QMenu* mnuFilters_ = nullptr;
  QTimer* clock_ = nullptr;
  std::vector<std::pair<std::string, QMenu*>> menus_;
  const std::vector<std::pair<std::string, QMenu*>>* strip_ = nullptr;
  std::vector<QMenu*> commandMenu_;
  QPointer<QWidget> lastActive_;
  QPointer<QWidget> listedActive_;  // the window whose window-menu item is checked
  void CheckActiveWindowItem();
  QPointer<QWidget> hint_;
  QSize clientSize_;  // answered to 0x405: it outlives the handler
  bool closing_ = false;
  bool largeButtons_ = false;
  bool editorButton_ = false;
  int modalDepth_ = 0;
};

// The main window while it exists; null before it is made and after it is freed.
TfrmMainConsole* MainConsole();

// The window class of the bridge kit's MDI child forms.
inline constexpr const char* kKitMdiChildClass = "XSWIN_FORM_MDICHILD_WINDOW_CLASS";
// The close query's end of the kit's MDI children: each is brought forward and asked to close
// (SC_CLOSE, so its own close query may refuse); false when one stays.
bool CloseKitWindows();

}  // namespace zorv
