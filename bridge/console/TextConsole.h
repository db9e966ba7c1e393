// What the forwarders use of the session's text console: the console record (its refresh, its
// window's caption, whether the script window was shown) and the window check. The text console
// provides it; until it does, the stand-in answers as for a session without a console record.
#pragma once
#include <string>
#include <string_view>

#include "shell/scriptforms/DS_Func.h"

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
// Installs the text console (null: the stand-in again).
void SetConsole(TextConsole* console);

}  // namespace zorv::bridge
