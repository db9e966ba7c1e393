// Start and stop of the shell: the start values when the shell loads, InitConsole (settings,
// bound libraries, the data module, the command line), the main window's start, the login and
// the message loop, and the orderly end. Both deliverables run these on their UI thread.
#pragma once
#include <string>

class QWidget;

namespace zorv {

// The record zero-filled, then the folders, the server's host and port, the version and the
// thread; the error log of the last run deleted.
void InitStartValues();

// Non-zero when the shell is ready to show its main window.
int InitConsole();
// The command line: arguments from `first` on (the program form also reads argument 0, its own
// path, which sets nothing). A "-P" value is wiped from the process's arguments once read.
void ParseCommandLine(int first, bool acceptHostWindow);
// The options' description that --help prints (UTF-8, for the terminal); true when an argument
// asks for it ("--help", "-h", "-?", "/?").
std::string CommandLineHelp(const std::string& program);
bool AsksForHelp(int argc, char** argv);
// The console settings ("ConsoleSettings"): read at start, written back at the end.
void ReLoadSettings();
void ReWriteSettings();
// At the end of the work: the console settings, only when they changed here since they were read
// or written (another desktop of the same user may have stored its own choice meanwhile).
void KeepChangedSettings();
// A local application server: started when the server's host is this computer and none answers
// on its control socket; stopped at the end when the user asked for it ("UnloadServer").
void StartServer();
void StopServer();
// The ODBC probe of the system: SQL is built in here, so there is nothing to report.
void CheckOdbcLibrary();

void StartMainForm();
// Login, then the message loop until the main window closes, then the settings written back.
void StartDBLogin();
void UnInitConsole();
// After a lost connection: every window of the session closed (CloseSessionWindows), the VM's
// threads and the shell's session ended.
void CloaeAllForms();

// The windows of the user's session: every window of the shell's list but the workplace tree, which
// the next login rebuilds, and the notepad and the calculator, which hold nothing of the session.
bool IsSessionWindow(const QWidget* w);
// Closes every window of the session: script windows and message dialogs are freed with their
// frames; a dialog in its modal loop is rejected, so that its loop returns and its owner frees it
// (a click still running in it ends by its own failure first); any other window is closed.
void CloseSessionWindows();
// A window CloseSessionWindows closed is still there: a modal loop of the session before has not
// returned yet, and no one may log in on top of it.
bool SessionWindowsClosing();
// A window of the session is shown.
bool SessionWindowsOpen();

// The library form's whole run on the calling thread.
void StartConsoleLibrary();

// A private folder (mode 0700) for the user's temporary files, with a trailing separator.
std::string PrivateTempFolder();

}  // namespace zorv
