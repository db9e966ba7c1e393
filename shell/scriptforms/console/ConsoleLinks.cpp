#include "shell/scriptforms/console/ConsoleLinks.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include "shell/core/ExternalDlls.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv {
namespace {

using ReadKeyFn = int32_t (*)(DynVMSession*, int32_t, const char*);
using ResizeFn = gdi::HFONT (*)(DynVMSession*, int32_t, double, double);
using PaintFn = int32_t (*)(DynVMSession*, gdi::HDC);
using RunBlockFn = int32_t (*)(DynVMSession*, VMItem*);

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
    if (auto fn = reinterpret_cast<ReadKeyFn>(Ext.DReadKey)) fn(vm, key, name);
  };
  l.Resize = [](DynVMSession* vm, int32_t kind, double w, double h) -> gdi::HFONT {
    auto fn = reinterpret_cast<ResizeFn>(Ext.BlueResize);
    return fn ? fn(vm, kind, w, h) : 0;
  };
  l.Paint = [](DynVMSession* vm, gdi::HDC dc) {
    auto fn = reinterpret_cast<PaintFn>(Ext.BluePaint);
    return fn ? fn(vm, dc) : 0;
  };
  l.RunBlock = [](DynVMSession* vm, VMItem* block) {
    if (auto fn = BridgeEntry<RunBlockFn>("DRunBlock")) fn(vm, block);
  };
  l.SetClient = [](DynVMSession* vm, void* client) {
    if (Ext.vmSetClient) Ext.vmSetClient(vm, client);
  };
  l.ReportGuid = [](DynVMSession* vm) {
    std::string answer;
    if (!Ext.SharedDataLock || !Ext.SharedDataGet || !Ext.SharedDataUnLock) return answer;
    Ext.SharedDataLock();
    try {
      if (auto fn = reinterpret_cast<ReadKeyFn>(Ext.DReadKey)) fn(vm, -2015, "GetReportGuid");
      if (!Ext.SharedDataWaitForAllow || Ext.SharedDataWaitForAllow(kReportWaitMs)) {
        int32_t type = 0;
        void* value = Ext.SharedDataGet(0, "ReportGuidIDS", &type);
        if (value && type == 3) answer = static_cast<const char*>(value);
        if (value && Ext.xAppFree) Ext.xAppFree(value);
      }
      if (auto fn = reinterpret_cast<ReadKeyFn>(Ext.DReadKey)) fn(vm, 1, nullptr);
    } catch (...) {
      Ext.SharedDataUnLock();
      throw;
    }
    Ext.SharedDataUnLock();
    return answer;
  };
  l.MainWindowEnabled = [] { return true; };
  l.WorkArea = [] {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  };
  l.ChangeFont = [] { return false; };
  l.RunAction = [](const std::string&) {};
  l.Report = [](int, const std::string&, const std::string&, const std::string&) {};
  l.EnterpriseProperties = [](DynVMSession*) {};
  l.ShowSaveAction = [](bool) {};
  l.UserMenuCaption = [](const std::string&) { return std::string(); };
  l.TreeCaption = [](const std::string& subsystem, const std::string& node) { return subsystem + "-" + node; };
  return l;
}

ConsoleLinks links = Defaults();

}  // namespace

ConsoleLinks& Links() { return links; }
void ResetConsoleLinks() { links = Defaults(); }

}  // namespace zorv
