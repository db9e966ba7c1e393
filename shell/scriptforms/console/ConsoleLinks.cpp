#include "shell/scriptforms/console/ConsoleLinks.h"

#include <QApplication>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include "platform/ui/dialogs.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/UserMenu.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fProperties.h"
#include "shell/core/fSettings.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

// The bridge's optional entry point by name, from the bridge the shell loaded.
template <class F>
F BridgeEntry(const char* name) {
  return ExtModules.Bridge.loaded() ? ExtModules.Bridge.function<F>(name) : nullptr;
}

// How long the window waits for the script's answer to a report request.
constexpr int kReportWaitMs = 10000;

ConsoleLinks Defaults() {
  ConsoleLinks l;
  l.ReadKey = [](DynVMSession* vm, int32_t key, const char* name) {
    if (auto fn = Ext.DReadKey) fn(vm, key, name);
  };
  l.Resize = [](DynVMSession* vm, int32_t kind, double w, double h) -> gdi::HFONT {
    auto fn = Ext.BlueResize;
    return fn ? fn(vm, kind, w, h) : 0;
  };
  l.Paint = [](DynVMSession* vm, gdi::HDC dc) {
    auto fn = Ext.BluePaint;
    return fn ? fn(vm, dc) : 0;
  };
  l.RunBlock = [](DynVMSession* vm, VMItem* block) {
    if (auto fn = BridgeEntry<decltype(&::DRunBlock)>("DRunBlock")) fn(vm, block);
  };
  l.ReleaseBlock = [](DynVMSession* vm, VMItem* grip) {
    if (auto fn = BridgeEntry<decltype(&::DReleaseBlock)>("DReleaseBlock")) fn(vm, grip);
  };
  l.SetClient = [](DynVMSession* vm, void* client) {
    if (Ext.vmSetClient) Ext.vmSetClient(vm, client);
  };
  l.ReportGuid = [](DynVMSession* vm) {
    std::string answer;
    if (!Ext.SharedDataLock || !Ext.SharedDataGet || !Ext.SharedDataUnLock) return answer;
    Ext.SharedDataLock();
    try {
      if (auto fn = Ext.DReadKey) fn(vm, -2015, "GetReportGuid");
      if (!Ext.SharedDataWaitForAllow || Ext.SharedDataWaitForAllow(kReportWaitMs)) {
        int32_t type = 0;
        void* value = Ext.SharedDataGet(0, "ReportGuidIDS", &type);
        if (value && type == 3) answer = static_cast<const char*>(value);
        if (value && Ext.xAppFree) Ext.xAppFree(value);
      }
      if (auto fn = Ext.DReadKey) fn(vm, 1, nullptr);
    } catch (...) {
      Ext.SharedDataUnLock();
      throw;
    }
    Ext.SharedDataUnLock();
    return answer;
  };
  l.MainWindowEnabled = [] {
    TfrmMainConsole* main = MainConsole();
    return !main || (main->isEnabled() && !QApplication::activeModalWidget());
  };
  l.WorkArea = [] {
    if (TfrmMainConsole* main = MainConsole()) {
      QWidget* area = main->MdiArea()->viewport();
      return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    }
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  };
  l.ChangeFont = [] { return StartChangeFont(); };
  l.RunAction = [](const std::string& name) {
    if (TfrmMainConsole* main = MainConsole())
      if (TMainAction* action = main->Actions().Find(name)) main->Actions().Exec(*action);
  };
  l.Report = [](int tag, const std::string& id, const std::string& second, const std::string& third) {
    ReportHooks& reports = Neighbours().Reports;
    if (tag == 62) {
      reports.SetInteractive(false);
      reports.RunDesigner(id, second, third, 0);
      reports.SetInteractive(true);
      for (const char* name : {"TaskParam", "AFAST_REESTR"})
        xbsCall(0, "SetVarNamePublicToNILForGrayVM", {XbsArg::Text(name)});
    } else {
      // Mode 0 asks the user; the export FR_SetTemplateDefault with a zero flag would send nothing.
      reports.SetTemplateDefault(id, 0);
    }
  };
  l.EnterpriseProperties = [](DynVMSession* vm) { ShowEntProperties(vm); };
  l.PeriodStart = [](const std::string& code) {
    const std::string begin = xbsCallText(0, "ds_CURR_BEG", {XbsArg::Text(code)});
    return begin.empty() ? begin : PeriodStartOfYmd(begin);
  };
  l.PageSetup = [](QPrinter& printer, QWidget* owner) {
    // The toolkit's page set-up dialog works on itself and its printer after its own loop, so it
    // may not go with a window that closes while it is up (its script ended): it is no child of
    // the window, sets up a printer of its own and is turned down when the window goes. The
    // window's printer takes the chosen page only while the window is still there.
    QPointer<QWidget> alive = owner;
    QPrinter chosen(QPrinter::HighResolution);
    chosen.setOutputFormat(printer.outputFormat());
    if (printer.outputFormat() == QPrinter::NativeFormat) chosen.setPrinterName(printer.printerName());
    chosen.setPageLayout(printer.pageLayout());
    QPageSetupDialog dialog(&chosen, nullptr);
    if (owner) {
      QObject::connect(owner, &QObject::destroyed, &dialog, &QDialog::reject);
      dialog.adjustSize();
      dialog.move(owner->window()->geometry().center() - dialog.rect().center());
      // Kept above its window by the window system all the same.
      dialog.winId();
      if (QWindow* above = owner->window()->windowHandle()) dialog.windowHandle()->setTransientParent(above);
    }
    if (ui::runModal(dialog) != QDialog::Accepted || !alive) return false;
    printer.setPageLayout(chosen.pageLayout());
    return true;
  };
  l.PrintSetup = [](QPrinter& printer, QWidget* owner) {
    // On the heap: a window closed while the dialog is up (its script ended, the connection was
    // lost) takes the dialog with it, and nothing is printed.
    return ui::runOwnedModal(new QPrintDialog(&printer, owner));
  };
  l.UserMenuCaption = [](const std::string& nodeId) {
    if (nodeId.empty()) return std::string();
    for (const std::string& entry : UserMenuCaptions())
      if (entry.compare(0, nodeId.size(), nodeId) == 0) return entry.substr(nodeId.size());
    return std::string();
  };
  l.TreeCaption = [](const std::string& subsystem, const std::string& node) {
    return hostcb::BuildTreeCaption(node, subsystem);
  };
  return l;
}

ConsoleLinks links = Defaults();

}  // namespace

ConsoleLinks& Links() { return links; }
void ResetConsoleLinks() { links = Defaults(); }

}  // namespace zorv
