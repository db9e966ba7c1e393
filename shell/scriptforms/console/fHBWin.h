// The console-mode script window: the script's 80 x 25 console, painted by the bridge, over a
// 25-pixel panel of script buttons; keys, clicks and the main window's commands become key codes
// in the script's queue; a list view and an editor memo can lie over rows of the console.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/windefs.h"
#include "shell/core/Z5Form.h"
#include "platform/vm/sessionwatch.h"

class QAction;
class QHeaderView;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStandardItemModel;
class QTreeWidget;
struct DynVMSession;
struct VMItem;

namespace zorv {

struct TTHVar;

// What a panel button or a menu item does when clicked.
struct TButtonTag {
  int32_t keyCode = 0;
  VMItem* block = nullptr;
  uint16_t shortCut = 0;
};

class TfrmHBWin : public TZ5Form {
 public:
  static constexpr int kPanelHeight = 25;
  static constexpr int kButtonWidth = 85, kButtonHeight = 21, kButtonGap = 5;
  static constexpr uint32_t kFontMenuItem = 1234;

  // Creation as the main window's 0x4C8 asks it; the caller then makes the window the VM's client.
  TfrmHBWin(DynVMSession* vm, const std::string& nodeId, const std::string& subsystemId,
            const std::string& dateText);
  ~TfrmHBWin() override;

  gdi::HWND handle() const { return handle_; }
  DynVMSession* vm() const { return vm_; }
  // vmstop: the window forgets its VM; it paints nothing new, sends nothing and may close.
  void ForgetVM();
  // The session ended (told by the VM, delivered on the UI thread): forgotten, and the window closes.
  void SessionEnded();
  // ddestroy_child_form: the script ends the window.
  void CloseByScript();
  bool closeAllowed() const { return closeAllowed_; }
  void StopScript() override;
  bool f10Shown() const { return f10Shown_; }
  void setF10Shown(bool shown) { f10Shown_ = shown; }
  const std::string& periodStart() const { return PeriodStart; }

  // The cell size the shell's settings ask for, then the window's place in the work area.
  void FitConsoleWindow();
  float cellWidth() const { return cellWidth_; }
  float cellHeight() const { return cellHeight_; }
  QPoint CellToPoint(int column, int row) const;
  int32_t MouseRow() const;
  int32_t MouseColumn() const;

  // The main window's record commands, short cuts and font command.
  void DoCommand(int32_t tag, const std::string& shortCutText) override;
  bool ProcessShortCut(uint16_t shortCut);
  void OnIdChangeFont();
  void ApplyStyle() override;

  // The window's own requests (message 0x4CF); the answer of kinds 2 and 36.
  intptr_t HandleRequest(TTHVar& request);

  // The key path of the key sink and the form (Qt's key press is key-down and character at once).
  void KeyDown(int vk, bool ctrl, bool shift, bool alt);
  void KeyPress(int character);
  void KeyUp(int vk);

  // What the tests and the shell read of the window's controls.
  QWidget* panel() const { return panel_; }
  QWidget* keySink() const { return keySink_; }
  QTreeWidget* listView() const { return listView_; }
  QHeaderView* header() const { return header_; }
  QPlainTextEdit* memo() const { return memo_; }
  const std::vector<QAction*>& menuItems() const { return menuItems_; }
  bool caretShown() const { return caretShown_; }
  QRect caretRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  friend class TDuck;
  void Send(int32_t key, const char* text = nullptr);
  // Runs fn(vm) while the window has a session that has not ended.
  template <class F>
  bool UseVM(F&& fn) {
    return vm_ && session_ && session_->Use(fn);
  }
  void ResizeStep();
  void Activated();
  void WatchFrame();
  void RefreshCaret();
  void Layout();
  void SetColumnWidths();
  void ReportRequest(int tag);
  // Menu items by key text, buttons and items by code.
  bool RunMenuByKeyText(const std::string& keyText);
  void ClickMenuItem(QAction* item);
  void ClickButton(QPushButton* button);
  void AddButton(const TTHVar& r);
  QAction* AddMenu(const TTHVar& r);
  void FreeButtons();
  void FreeButton(QPushButton* button);
  void FreeTag(TButtonTag* tag);
  void EnableButton(int position, bool enable);
  void CreateListView(int topRow);
  void SetColumns(const std::string& columns);
  void FillRows(const std::string& rows);
  void CreateMemo(const TTHVar& r);
  void AddEditorButton();
  void CloseMemo();
  void HideKeepingTheKeys(QWidget* control);
  void ProcessMemoMenu(int command);
  void UpdateStatusLine();
  bool MemoKey(QKeyEvent* event);

  DynVMSession* vm_ = nullptr;
  std::unique_ptr<vm::SessionWatch> session_;
  gdi::HWND handle_ = 0;
  std::string nodeId_, subsystemId_;
  QWidget* panel_ = nullptr;
  QWidget* keySink_ = nullptr;
  QTreeWidget* listView_ = nullptr;
  QHeaderView* header_ = nullptr;
  QStandardItemModel* headerModel_ = nullptr;
  int listTopRow_ = 0;
  QPlainTextEdit* memo_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  int memoCells_[4] = {};  // top row, left column, rows, columns
  std::vector<QPushButton*> buttons_;
  std::vector<QAction*> menuItems_;
  std::string panelCaption_;
  bool keyConsumed_ = false;
  bool activatedOnce_ = false;
  bool closeAllowed_ = false;
  bool f10Shown_ = false;
  bool resizing_ = false;  // this window's own resize guard
  gdi::HFONT consoleFont_ = 0;
  bool caretShown_ = false;
  int cursorColumn_ = 0, cursorRow_ = 0, cursorShape_ = 0;
  int caretX_ = 0, caretY_ = 0, caretWidth_ = 0, caretHeight_ = 0;
  float cellWidth_ = 0, cellHeight_ = 0;
  int clientWidth_ = 0, clientHeight_ = 0;
  int lastMouseX_ = 0, lastMouseY_ = 0;
};

// The script window of an id (the window's handle, which is the ObjectId the VM keeps); null when
// the id names no live script window. UI thread only.
TfrmHBWin* ScriptWindowOf(uint32_t id);

// The key-name table's code of a key text; -2612 when it is not a name of the table.
int32_t KeyNameCode(const std::string& keyText);
// The key text of a key-down: "CTRL+", "SHIFT+", "ALT+", then the key's short-cut name; "" when
// the key has no name.
std::string KeyText(int vk, bool ctrl, bool shift, bool alt);

}  // namespace zorv
