// The main window "ЗОРВ-5" as far as the start needs it: the window the VM and the bridge are told
// of, its caption with the version, its placement, the status bar with the server, the user and
// the enterprise and its progress panel, the error box of the error log, and its close.
#pragma once
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/windowids.h"

class QLabel;
class QMdiArea;

namespace zorv {

struct TTHVar;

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

  ui::WindowId MdiClientId() const { return mdiId_; }
  QMdiArea* MdiArea() const { return mdi_; }
  bool Closing() const { return closing_; }
  // The text of a status-bar panel (0 .. 3), Windows-1251.
  std::string PanelText(int panel) const;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void HostRequest(const TTHVar& request);
  bool CloseQuery();
  void FormClose();
  void SetPanel(int panel, const std::string& text);

  QMdiArea* mdi_ = nullptr;
  ui::WindowId mdiId_ = 0;
  std::array<QLabel*, 4> panels_{};
  bool closing_ = false;
};

// The main window while it exists; null before it is made and after it is freed.
TfrmMainConsole* MainConsole();

}  // namespace zorv
