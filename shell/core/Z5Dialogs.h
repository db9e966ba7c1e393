// The shell's message dialog as its callers use it (ShowDialog, ShowDialogEx), on the platform's
// message box until the controls bring their own dialog window. Every box goes through ui's
// message box, so tests answer it with ui's hook.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zorv {

// Button codes of ShowDialog and the results callers test.
enum DialogButton { dbYes = 1, dbNo = 2, dbOk = 3, dbCancel = 4, dbApply = 5, dbAbort = 6, dbRetry = 7,
                    dbIgnore = 8, dbClose = 9, dbContinue = 10, dbHelp = 11 };
constexpr int kResultYes = 6, kResultNo = 7, kResultOk = 1, kResultCancel = 2;
// Icon kinds: 1 information, 2 question, 3 exclamation, 4 stop, other none.
enum DialogIcon { diInformation = 1, diQuestion = 2, diExclamation = 3, diStop = 4 };

// The modal result of the button pressed. No caption: the session's Title. "``" breaks a line.
// While a host window is set (-H) nothing is shown and the answer is 0.
int ShowDialog(const std::vector<int>& buttons, int defaultButton, int icon, const std::optional<std::string>& caption,
               const std::string& text, bool buttonsInRow = true, bool countDown = false, int countDownSeconds = 0);
// Buttons from a list text such as "'Выполнить' 0 'Отмена' 1" (keywords DEFAULT, CANCEL and
// Width=n after a button); the tag of the button pressed, 0 when the dialog fails. Shown also
// while a host window is set.
int ShowDialogEx(const std::optional<std::string>& caption, const std::string& text, const std::string& buttons,
                 int icon, bool buttonsBelow = true);

// One "OK" button, the default caption.
void ShowMessage(const std::string& text, int icon);
// A warning's text: information icon, one "OK".
void ShowWarningBox(const std::string& text);

// A file the user asked for could not be written: the box says `what` (a Russian lead such as
// "Не удалось сохранить файл X") and why in Russian from the errno value `error`; the system's own
// words (UTF-8, as the file layer gives them) go to the log as context + ": " + them, without a box.
void ShowWriteFailure(const std::string& context, const std::string& what, int error, const std::string& systemText);

}  // namespace zorv
