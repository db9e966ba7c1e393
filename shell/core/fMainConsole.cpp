#include "shell/core/fMainConsole.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messages.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/ShellModule.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

TfrmMainConsole* mainConsole = nullptr;

QString Q(const std::string& text1251) { return QString::fromStdString(base::cp1251ToUtf8(text1251)); }

}  // namespace

TfrmMainConsole* MainConsole() { return mainConsole; }

TfrmMainConsole::TfrmMainConsole() {
  mainConsole = this;
  setObjectName("frmMainConsole");
  setProperty("windowClass", "TfrmMainConsole");
  try {
    closing_ = false;
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    ActiveConfig.MainWnd =
        ui::registerWindow(this, 0, [this](uint32_t m, uintptr_t w, intptr_t l) { return WindowProc(m, w, l); });
    mdiId_ = ui::registerWindow(mdi_);
    if (Ext.dynvmAppInit)
      Ext.dynvmAppInit(ShellModuleHandle(), reinterpret_cast<void*>(uintptr_t(ActiveConfig.MainWnd)),
                       reinterpret_cast<void*>(uintptr_t(mdiId_)));
    if (Ext.GetDrawFunctions) Ext.GetDrawFunctions();
    const char* captions[] = {"Сервер", "Пользователь", "Роль", ""};
    for (int i = 0; i < 4; ++i) {
      panels_[size_t(i)] = new QLabel(Q(W(captions[i])), this);
      panels_[size_t(i)]->setObjectName(QString("StBarPanel%1").arg(i));
      statusBar()->addWidget(panels_[size_t(i)], i == 3 ? 1 : 0);
    }
    statusBar()->setObjectName("StBar");
    if (Ext.SetStyle) Ext.SetStyle(2);
    SetVer();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.FormCreate: " + std::string(e.what()));
  }
}

TfrmMainConsole::~TfrmMainConsole() {
  if (mainConsole == this) mainConsole = nullptr;
  if (ActiveConfig.MainWnd && ui::findWindow(ActiveConfig.MainWnd) == this) ActiveConfig.MainWnd = 0;
}

void TfrmMainConsole::Start() {
  try {
    TActiveConfig& c = ActiveConfig;
    c.ExclusiveCount = 0;
    c.ModalActive = false;
    c.CubeWnd = 0;
    QuitRequested = false;
    std::string panels = ReadRegValue("PanelsVisible", kRootUser, kKeyShell, "11");
    statusBar()->setVisible(panels.size() < 2 || panels[1] == '1');
    std::string setting = ReadRegValue("PanelsSetting", kRootUser, kKeyShell, "0001");
    int scale = setting.size() > 1 ? static_cast<unsigned char>(setting[1]) : 14;
    c.Scale = scale < 10 ? 10 : scale > 20 ? 14 : scale;
    if (Ext.SetScaleIDE) Ext.SetScaleIDE(double(c.Scale));
    c.ShortTaskNames = setting.size() > 3 && setting[3] == '1';
    GetFormState(this, "10;10;800;600;2");
    UpdateStatusBar();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.Start: " + std::string(e.what()));
  }
}

void TfrmMainConsole::SetVer() {
  try {
    std::string version = ActiveConfig.CurrentVersion.empty() ? "3.4" : ActiveConfig.CurrentVersion;
    std::string sp = ReadRegValue("SP", kRootMachine, kKeyMachine, "");
    if (!sp.empty() && sp != "0") version += " SP " + sp;
    std::string caption = ActiveConfig.Title + " /" + version + "/";
    setWindowTitle(Q(caption));
    QApplication::setApplicationDisplayName(QString());
    if (!ActiveConfig.DB_PRO_PATH.empty()) {
      if (auto path = base::findExisting(base::joinPath(base::toLinuxPath(ActiveConfig.DB_PRO_PATH), "ver.ver"))) {
        if (auto text = base::readFile(*path)) {
          std::string line = text->substr(0, text->find_first_of("\r\n"));
          ActiveConfig.VerVer = base::cp866ToCp1251(line);
        }
      }
    }
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.SetVer: " + std::string(e.what()));
  }
}

void TfrmMainConsole::SetPanel(int panel, const std::string& text) { panels_[size_t(panel)]->setText(Q(text)); }

std::string TfrmMainConsole::PanelText(int panel) const {
  return base::utf8ToCp1251(panels_[size_t(panel)]->text().toStdString());
}

void TfrmMainConsole::UpdateStatusBar() {
  const TActiveConfig& c = ActiveConfig;
  SetPanel(0, c.SERVER_NAME);
  SetPanel(1, c.SERVER_USER);
  SetPanel(2, c.DB_WORK_NAME.empty() && c.DbFolder.empty() ? std::string() : c.DB_WORK_NAME + "(" + c.DbFolder + ")");
}

void TfrmMainConsole::ProgressInit(const std::string& caption, int64_t max) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetPanel(3, caption);
  ActiveConfig.ProgressPos = 0;
  ActiveConfig.ProgressMax = max == -2612 ? 100 : max;  // -2612: a length nobody knows
}

void TfrmMainConsole::ProgressUpdate(int64_t position) { ActiveConfig.ProgressPos = position; }

void TfrmMainConsole::ProgressUpdateCaption(const std::string& text) { SetPanel(3, text); }

void TfrmMainConsole::ProgressHide() {
  SetPanel(3, "");
  ActiveConfig.ProgressPos = 0;
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

intptr_t TfrmMainConsole::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != ui::msg::HostRequest) return 0;
  if (lParam == ui::msg::TaskWindowUp) {
    ActiveConfig.Busy = false;
    return 0;
  }
  if (!wParam) return 0;
  TTHVar request = *reinterpret_cast<const TTHVar*>(wParam);  // the sender owns the record
  HostRequest(request);
  return 0;
}

void TfrmMainConsole::HostRequest(const TTHVar& request) {
  if (request.Kind == 6) {  // the error log's entry
    ui::MessageBoxParams p;
    p.caption = ActiveConfig.Title;
    p.text = request.Str1;
    p.icon = ui::MessageIcon::Error;
    p.buttons = {ui::okButton()};
    ui::messageBox(p);
  }
}

bool TfrmMainConsole::CloseQuery() {
  try {
    if (QuitRequested) return true;
    if (!ActiveConfig.GlobalClose) {
      int answer = ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt,
                              W("Завершить работу с системой ") + ActiveConfig.Title + "?");
      if (answer == kResultNo || answer == 0) return false;
      if (Ext.GT_SETAPPEXITFLAG) Ext.GT_SETAPPEXITFLAG(1);
    }
    ActiveConfig.GlobalClose = true;
    return CloseAfterAll(false);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.CloseQuery: " + std::string(e.what()));
    return false;
  }
}

void TfrmMainConsole::FormClose() {
  try {
    if (closing_) return;
    closing_ = true;
    ActiveConfig.GlobalClose = true;
    SetFormState(this);
    hide();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.FormClose: " + std::string(e.what()));
  }
}

void TfrmMainConsole::closeEvent(QCloseEvent* event) {
  if (!closing_ && !CloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  ui::quitApplication(0);
}

}  // namespace zorv
