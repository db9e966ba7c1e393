// Modal dialogs and the message box. Every modal run goes through one hook, so logic that
// opens dialogs can be tested without a person: the hook answers in place of the user.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;

namespace zorv::ui {

// Modal results as the system counts them.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

enum class MessageIcon : int { None = 0, Information = 1, Question = 2, Warning = 3, Error = 4 };

struct MessageButton {
  std::string caption;  // Windows-1251
  int result = mrOk;
};

struct MessageBoxParams {
  std::string caption;  // Windows-1251
  std::string text;     // Windows-1251
  std::vector<MessageButton> buttons;
  int defaultButton = 0;  // index into buttons
  int escapeButton = -1;  // index answered by Esc and the close box; -1: the last button
  MessageIcon icon = MessageIcon::None;
  bool buttonsBelow = true;
};

// Answers a message box in place of the user: a result, or nothing to show the box.
using MessageBoxHook = std::function<std::optional<int>(const MessageBoxParams&)>;
// Answers a modal dialog in place of the user: a result, or nothing to run the dialog.
using ModalHook = std::function<std::optional<int>(QDialog&)>;

// Set the hooks (returns the previous one). Not thread-safe: set them at start-up or in tests.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);
// What the message box hook answers for a box of these parameters: nothing when no hook is set or
// it lets the box show. For the system's own message windows, so one hook answers every box.
std::optional<int> answerByHook(const MessageBoxParams& params);
ModalHook setModalHook(ModalHook hook);

// Runs the dialog modally on the UI thread (requests of other threads are served meanwhile)
// and returns its result.
int runModal(QDialog& dialog);
// Runs a dialog made on the heap over its owner, as runModal does, and deletes it. An owner deleted
// while the dialog is up (closed from elsewhere: a lost connection, a script's end) takes the
// dialog along: then it counts as cancelled and is not freed a second time. `onAccept` reads what
// was chosen while the dialog still exists. True when it was accepted.
bool runOwnedModal(QDialog* dialog, const std::function<void()>& onAccept = {});
// Shows the message box on the UI thread and returns the result of the button chosen; Esc
// gives the escape button's result. From another thread the request goes to the UI thread.
// 0 when there is no UI thread.
int messageBox(const MessageBoxParams& params);

// The usual buttons: "OK", "Отмена", "Да", "Нет" with their results.
MessageButton okButton();
MessageButton cancelButton();
MessageButton yesButton();
MessageButton noButton();

}  // namespace zorv::ui
