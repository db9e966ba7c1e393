#include "platform/ui/dialogs.h"

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/dispatcher.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace zorv::ui {
namespace {

MessageBoxHook& messageHook() {
  static MessageBoxHook hook;
  return hook;
}
ModalHook& modalHook() {
  static ModalHook hook;
  return hook;
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    default: return QMessageBox::NoIcon;
  }
}

// The box wraps its text only between words and keeps within the screen: a word longer than a line
// (a file's full name) would run past the box's edge. Such a word may break after a separator, or
// every few characters where it has none: a zero-width space there, which shows as nothing.
QString breakableText(const QString& text) {
  constexpr int kLongWord = 40, kPiece = 20;
  constexpr char16_t kBreak = 0x200B;
  QString out;
  out.reserve(text.size() + text.size() / kPiece);
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    if (end - start <= kLongWord) {
      out += QStringView(text).mid(start, end - start);
    } else {
      int sinceBreak = 0;
      for (qsizetype i = start; i < end; ++i) {
        out += text[i];
        if (++sinceBreak >= kPiece || QStringLiteral("/\\_-.,;:").contains(text[i])) {
          if (i + 1 < end) out += QChar(kBreak);
          sinceBreak = 0;
        }
      }
    }
    for (start = end; start < text.size() && text[start].isSpace(); ++start) out += text[start];
  }
  return out;
}

int showBox(const MessageBoxParams& params) {
  if (auto& hook = messageHook()) {
    if (auto answer = hook(params)) return *answer;
  }
  std::vector<MessageButton> buttons = params.buttons;
  if (buttons.empty()) buttons.push_back(okButton());
  QMessageBox box(qtIcon(params.icon), base::toQString(params.caption), breakableText(base::toQString(params.text)));
  std::vector<QPushButton*> made;
  for (const auto& b : buttons) made.push_back(box.addButton(base::toQString(b.caption), QMessageBox::ActionRole));
  int def = params.defaultButton >= 0 && params.defaultButton < int(made.size()) ? params.defaultButton : 0;
  int esc = params.escapeButton >= 0 && params.escapeButton < int(made.size()) ? params.escapeButton
                                                                           : int(made.size()) - 1;
  box.setDefaultButton(made[def]);
  box.setEscapeButton(made[esc]);
  int modal = runModal(box);
  // A hook may answer with a modal result directly.
  auto* clicked = box.clickedButton();
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return buttons[i].result;
  for (const auto& b : buttons)
    if (b.result == modal) return modal;
  return buttons[esc].result;
}

}  // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
  std::swap(messageHook(), hook);
  return hook;
}

std::optional<int> answerByHook(const MessageBoxParams& params) {
  if (auto& hook = messageHook()) return hook(params);
  return std::nullopt;
}

ModalHook setModalHook(ModalHook hook) {
  std::swap(modalHook(), hook);
  return hook;
}

int runModal(QDialog& dialog) {
  QPointer<QWidget> active = QApplication::activeWindow();
  int result;
  std::optional<int> answer;
  if (auto& hook = modalHook()) answer = hook(dialog);
  if (answer) {
    dialog.setResult(*answer);
    result = *answer;
  } else {
    result = dialog.exec();
  }
  // A window without an owner hands the activation back to no one: without a window manager no
  // window is active afterwards and a Tab moves the focus without the controls seeing it leave.
  QWidget* now = QApplication::activeWindow();  // still the closed window until the window system says
  if (active && active != &dialog && active->isVisible() && (!now || !now->isVisible())) active->activateWindow();
  return result;
}

bool runOwnedModal(QDialog* dialog, const std::function<void()>& onAccept) {
  QPointer<QDialog> alive = dialog;
  const bool accepted = runModal(*dialog) == QDialog::Accepted;
  if (!alive) return false;
  if (accepted && onAccept) onAccept();
  delete dialog;
  return accepted;
}

int messageBox(const MessageBoxParams& params) {
  return sendFor([&] { return showBox(params); }, 0);
}

MessageButton okButton() { return {"OK", mrOk}; }
// "Отмена", "Да", "Нет" in Windows-1251.
MessageButton cancelButton() { return {"\xCE\xF2\xEC\xE5\xED\xE0", mrCancel}; }
MessageButton yesButton() { return {"\xC4\xE0", mrYes}; }
MessageButton noButton() { return {"\xCD\xE5\xF2", mrNo}; }

}  // namespace zorv::ui
