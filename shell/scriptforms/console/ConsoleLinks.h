// What the console-mode script window uses of its neighbours: the bridge's console calls (key
// codes into the script's queue, the console's font and paint), the VM's client and shared-data
// calls, and the main window's side (its state, the font dialog, its actions, the report designer).
// Each is a replaceable function; the defaults reach the loaded bridge and VM through the shell's
// bound entry points and the session record, and tests put fakes here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/windefs.h"

class QPrinter;
class QRect;
class QWidget;
struct DynVMSession;
struct VMItem;

namespace zorv {

struct ConsoleLinks {
  // The bridge (Fenstra.dll).
  std::function<void(DynVMSession* vm, int32_t key, const char* methodName)> ReadKey;  // DReadKey
  std::function<gdi::HFONT(DynVMSession* vm, int32_t fontKind, double cellWidth, double cellHeight)> Resize;
  std::function<int32_t(DynVMSession* vm, gdi::HDC dc)> Paint;
  // A code block of a button or menu item, run on the script's own thread at its next key poll.
  std::function<void(DynVMSession* vm, VMItem* block)> RunBlock;
  // Gives a code block's grip back on the session's thread (DReleaseBlock).
  std::function<void(DynVMSession* vm, VMItem* grip)> ReleaseBlock;
  // The VM.
  std::function<void(DynVMSession* vm, void* client)> SetClient;
  // The report request: the shared value "ReportGuidIDS" after the script's "GetReportGuid" ran;
  // "" when none came within the time-out.
  std::function<std::string(DynVMSession* vm)> ReportGuid;
  // The main window.
  std::function<bool()> MainWindowEnabled;
  std::function<QRect()> WorkArea;
  std::function<bool()> ChangeFont;                          // the console font dialog: true when changed
  std::function<void(const std::string& action)> RunAction;  // "actNextWindow", "actPrevWindow"
  std::function<void(int tag, const std::string& id, const std::string& second, const std::string& third)> Report;
  std::function<void(DynVMSession* vm)> EnterpriseProperties;
  // The period start (dd/mm/yyyy) the shell's scripts give for a subsystem code; "" when none.
  std::function<std::string(const std::string& subsystemCode)> PeriodStart;
  // The memo's page set-up and print dialogs over the window's printer; true when confirmed.
  std::function<bool(QPrinter& printer, QWidget* owner)> PageSetup;
  std::function<bool(QPrinter& printer, QWidget* owner)> PrintSetup;
  std::function<std::string(const std::string& nodeId)> UserMenuCaption;  // "" when none
  std::function<std::string(const std::string& subsystemId, const std::string& nodeId)> TreeCaption;
};

ConsoleLinks& Links();
// Every link back to its default.
void ResetConsoleLinks();

}  // namespace zorv
