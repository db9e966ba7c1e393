/*
 * Shows the shell's message boxes, with buttons given as codes or as a list text. ShowDialog and
 * ShowDialogEx first look for a function installed in MessageDialogs() and hand it the request
 * unchanged but for a missing caption; without one they fill ui::MessageBoxParams and use the
 * platform's box. ShowMessage, ShowWarningBox and ShowWriteFailure end in ShowDialog, so its host
 * window test holds for them too.
 */
#include "shell/core/Z5Dialogs.h"

#include <cerrno>
#include <cctype>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "shell/core/MessageDialogs.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLogQuiet.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

ui::MessageIcon IconOf(int icon) {
  switch (icon) {
    case diInformation: return ui::MessageIcon::Information;
    case diQuestion: return ui::MessageIcon::Question;
    case diExclamation: return ui::MessageIcon::Warning;
    case diStop: return ui::MessageIcon::Error;
    default: return ui::MessageIcon::None;
  }
}

// Works from left to right in pairs: a single backtick stays, and three in a row give a line break
// followed by one backtick.
std::string Paragraphs(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size() && text[i + 1] == '`') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Buttons without a modal result of their own return 100 plus their code, so dbApply gives 105. An
// unknown code becomes the help button with 111.
ui::MessageButton ButtonOf(int code) {
  switch (code) {
    case dbYes: return {W("Да"), kResultYes};
    case dbNo: return {W("Нет"), kResultNo};
    case dbOk: return {"OK", kResultOk};
    case dbCancel: return {W("Отмена"), kResultCancel};
    case dbApply: return {W("Применить"), 100 + dbApply};
    case dbAbort: return {W("Прервать"), ui::mrAbort};
    case dbRetry: return {W("Повторить"), ui::mrRetry};
    case dbIgnore: return {W("Игнорировать"), ui::mrIgnore};
    case dbClose: return {W("Закрыть"), 100 + dbClose};
    case dbContinue: return {W("Продолжить"), 100 + dbContinue};
    default: return {W("Справка"), 100 + dbHelp};
  }
}

}  // namespace

MessageDialogWindow& MessageDialogs() {
  static MessageDialogWindow window;
  return window;
}

int ShowDialog(const std::vector<int>& buttons, int defaultButton, int icon, const std::optional<std::string>& caption,
               const std::string& text, bool buttonsInRow, bool countDown, int countDownSeconds) {
  // Tested before the installed window is asked, so that one stays closed too.
  if (ActiveConfig.HostWnd) return 0;
  // A missing caption arrives there as an empty string; the session's Title is filled in for the
  // platform's box alone.
  if (auto& show = MessageDialogs().Show)
    return show(buttons, defaultButton, icon, caption.value_or(std::string()), text, buttonsInRow, countDown,
                countDownSeconds);
  ui::MessageBoxParams p;
  p.caption = caption ? *caption : ActiveConfig.Title;
  p.text = Paragraphs(text);
  p.icon = IconOf(icon);
  p.buttonsBelow = buttonsInRow;
  for (size_t i = 0; i < buttons.size(); ++i) {
    p.buttons.push_back(ButtonOf(buttons[i]));
    // If the default code occurs twice the last one wins; if it is not in the list, the parameter
    // keeps its initial value.
    if (buttons[i] == defaultButton) p.defaultButton = int(i);
  }
  if (p.buttons.empty()) p.buttons.push_back(ButtonOf(dbOk));
  return ui::messageBox(p);
}

int ShowDialogEx(const std::optional<std::string>& caption, const std::string& text, const std::string& spec, int icon,
                 bool buttonsBelow) {
  if (auto& show = MessageDialogs().ShowEx) return show(caption.value_or(std::string()), text, spec, icon, buttonsBelow);
  ui::MessageBoxParams p;
  p.caption = caption ? *caption : ActiveConfig.Title;
  p.text = Paragraphs(text);
  p.icon = IconOf(icon);
  p.buttonsBelow = buttonsBelow;
  int defaultIndex = -1;
  size_t i = 0;
  // Reads up to the next blank and moves the shared position i past the word; at the end of the
  // text it gives an empty string.
  auto word = [&] {
    size_t b = i;
    while (i < spec.size() && !std::isspace(static_cast<unsigned char>(spec[i]))) ++i;
    return spec.substr(b, i - b);
  };
  while (i < spec.size()) {
    if (std::isspace(static_cast<unsigned char>(spec[i]))) {
      ++i;
      continue;
    }
    // A quoted caption must be followed by its number. "'A' 6 DEFAULT 'B' 7 CANCEL" gives results
    // 6 and 7, default button 0 and escape button 1.
    if (spec[i] == '\'') {
      size_t end = spec.find('\'', i + 1);
      if (end == std::string::npos) return 0;
      ui::MessageButton b{spec.substr(i + 1, end - i - 1), 0};
      i = end + 1;
      while (i < spec.size() && std::isspace(static_cast<unsigned char>(spec[i]))) ++i;
      std::string tag = word();
      char* stop = nullptr;
      long value = std::strtol(tag.c_str(), &stop, 10);
      // The empty test is needed: for an empty tag strtol stops at the terminator, which looks
      // like a fully read number. A tag such as "5x" fails the whole dialog.
      if (tag.empty() || *stop) return 0;
      b.result = int(value);
      p.buttons.push_back(b);
      continue;
    }
    // The word is read before the test below, as this moves the position on; otherwise a keyword
    // ahead of the first button would loop for ever.
    std::string keyword = base::asciiUpper(word());
    if (p.buttons.empty()) continue;
    // A keyword belongs to the button added last. Other words are passed over.
    if (keyword == "DEFAULT") defaultIndex = int(p.buttons.size()) - 1;
    if (keyword == "CANCEL") p.escapeButton = int(p.buttons.size()) - 1;
  }
  if (p.buttons.empty()) return 0;
  // Without DEFAULT the first button is the default; a single button is it in either case.
  p.defaultButton = p.buttons.size() == 1 ? 0 : std::max(defaultIndex, 0);
  return ui::messageBox(p);
}

void ShowMessage(const std::string& text, int icon) { ShowDialog({dbOk}, dbOk, icon, std::nullopt, text); }

void ShowWarningBox(const std::string& text) { ShowMessage(text, diInformation); }

void ShowWriteFailure(const std::string& context, const std::string& what, int error, const std::string& systemText) {
  std::string why;
  switch (error) {
    case EACCES:
    case EPERM: why = W("нет прав на запись"); break;
    case ENOSPC:
    case EDQUOT: why = W("нет места на диске"); break;
    case EROFS: why = W("диск доступен только для чтения"); break;
    case ENOENT:
    case ENOTDIR: why = W("нет такой папки"); break;
    case EISDIR: why = W("на этом месте папка"); break;
    case ENAMETOOLONG: why = W("слишком длинное имя файла"); break;
    default: why = W("ошибка записи (код ") + std::to_string(error) + ")";
  }
  // Logged before the box opens, so the entry does not wait for the user's answer.
  LogErrorQuietly(context + ": " + base::utf8ToCp1251(systemText));
  ShowMessage(what + ": " + why + ".", diStop);
}

}  // namespace zorv
