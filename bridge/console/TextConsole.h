// What the forwarders use of the session's text console: the console record (its refresh, its
// window's caption, whether the script window was shown) and the window check. Tests install a
// fake in place of the session's own.
#pragma once
#include <string>
#include <string_view>

#include "platform/vm/hostcatalogue.h"

namespace zorv::bridge {

class TextConsole {
 public:
  virtual ~TextConsole() = default;
  // DynVMSession.console is set.
  virtual bool HasConsole(DynVMSession* vm) = 0;
  // CONSOLEREFRESH: repaints the console window from the screen planes.
  virtual void Refresh(DynVMSession* vm) = 0;
  // BlueConsole.formShown: true once the script window was shown; MarkFormShown sets it.
  virtual bool FormShown(DynVMSession* vm) = 0;
  virtual void MarkFormShown(DynVMSession* vm) = 0;
  // The console window's text (at most 511 characters); "" without a window.
  virtual std::string WindowText(DynVMSession* vm) = 0;
  // BlueConsole.caption := caption (at most 254 characters); the window's text too when it has one.
  virtual void SetCaption(DynVMSession* vm, std::string_view caption) = 0;
  // A window of the shell with this handle exists.
  virtual bool IsWindow(dsfunc::WindowHandle window) = 0;
};

TextConsole& Console();
// Installs a text console (null: the session's own again).
void SetConsole(TextConsole* console);

// The console window's text (at most 511 characters, "" without a window) and a window's new
// text, on the UI thread whichever thread asks.
std::string ConsoleWindowText(DynVMSession* vm);
void SetConsoleWindowText(uint32_t window, const std::string& text);

}  // namespace zorv::bridge
