#include "platform/ui/dialogs.h"

#include "platform/base/codepage.h"
#include "platform/ui/dispatcher.h"

#include <QDialog>
#include <QMessageBox>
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

QString q(const std::string& text1251) {
  return QString::fromStdString(base::cp1251ToUtf8(text1251));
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

int showBox(const MessageBoxSpec& spec) {
  if (auto& hook = messageHook()) {
    if (auto answer = hook(spec)) return *answer;
  }
  std::vector<MessageButton> buttons = spec.buttons;
  if (buttons.empty()) buttons.push_back(okButton());
  QMessageBox box(qtIcon(spec.icon), q(spec.caption), q(spec.text));
  std::vector<QPushButton*> made;
  for (const auto& b : buttons) made.push_back(box.addButton(q(b.caption), QMessageBox::ActionRole));
  int def = spec.defaultButton >= 0 && spec.defaultButton < int(made.size()) ? spec.defaultButton : 0;
  int esc = spec.escapeButton >= 0 && spec.escapeButton < int(made.size()) ? spec.escapeButton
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

ModalHook setModalHook(ModalHook hook) {
  std::swap(modalHook(), hook);
  return hook;
}

int runModal(QDialog& dialog) {
  if (auto& hook = modalHook()) {
    if (auto answer = hook(dialog)) {
      dialog.setResult(*answer);
      return *answer;
    }
  }
  return dialog.exec();
}

int messageBox(const MessageBoxSpec& spec) {
  return sendFor([&] { return showBox(spec); }, 0);
}

MessageButton okButton() { return {"OK", mrOk}; }
// "Отмена", "Да", "Нет" in Windows-1251.
MessageButton cancelButton() { return {"\xCE\xF2\xEC\xE5\xED\xE0", mrCancel}; }
MessageButton yesButton() { return {"\xC4\xE0", mrYes}; }
MessageButton noButton() { return {"\xCD\xE5\xF2", mrNo}; }

}  // namespace zorv::ui
