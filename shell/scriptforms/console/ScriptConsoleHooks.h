// The console-mode script window as the main window reaches it: made for 0x4C8, closed by its
// script (0x4CA), detached from its VM (request 108), its F10 flag (109), refitted after the
// console font changes, its cells as client points, and the record commands and short cuts the
// main window hands it while it is the active child. Each takes the window as the main window
// holds it; a widget that is not a script window is left alone.
#pragma once
#include <QPoint>
#include <string>

class QWidget;
struct DynVMSession;

namespace zorv {

QWidget* CreateConsoleWindow(DynVMSession* vm, const std::string& nodeId, const std::string& subsystemId,
                             const std::string& dateText);
void ConsoleClosedByScript(QWidget* window);
void ConsoleForgetVM(QWidget* window);
void ConsoleSetSaveFlag(QWidget* window, bool save);
bool ConsoleSaveFlag(QWidget* window);
void ConsoleRefit(QWidget* window);
QPoint ConsoleCellToClient(QWidget* window, int column, int row);
bool ConsoleShortCut(QWidget* window, uint16_t shortCut);
void ConsoleDoCommand(QWidget* window, int tag, const std::string& shortCutText);

// Puts the hooks above, and the choice menu, where the main window and the host callbacks look for
// them. Each deliverable calls it once at start, on the UI thread.
void InstallScriptConsoleHooks();

}  // namespace zorv
