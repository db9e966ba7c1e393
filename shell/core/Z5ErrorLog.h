// The shell's error log and its warnings. Every routine that can fail catches where it fails and
// hands its name and the message here: the entry goes to Errors.log in the user's log folder and
// the main window shows it in an error box. Advice for the user is a Z5ShowWarning, shown in a
// message box instead of being logged.
#pragma once
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

namespace zorv {

// A warning for the user; "``" in its text breaks a paragraph. An empty one stops an operation
// without a message.
class Z5ShowWarning : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// <user log folder>/Errors.log, written in UTF-8 (a file for people; the texts are Windows-1251 inside).
std::string ErrorLogPath();
// The start deletes the log, so it holds the entries of one run.
void DeleteErrorLog();

// Appends one entry: a line of 80 "-", "SHELL: VELTO.DLL: " with the date and time, the text, and
// with `withEnvironment` another dash line and, once per run (until re-armed), the session's
// environment values. Then the main window shows the entry in an error box (a caller on another
// thread waits until it is closed). Entries from several threads never mix. Never raises.
void WriteErrorLog(const std::string& text, bool withEnvironment);
void LogError(const std::string& text);
// A successful login writes the environment again with the next entry.
void RearmErrorLogEnvironment();

// A warning is shown (nothing for an empty one); anything else is logged as context + ": " +
// message. Call inside a catch block. Never raises.
void ReportException(const std::string& context);
void ReportException(const std::exception& e, const std::string& context);

// Tests fix the clock of the entries' headers.
void SetErrorLogClock(std::function<std::tm()> clock);

}  // namespace zorv
