// The dialog window behind ShowDialog and ShowDialogEx (Z5Dialogs.h): the controls put theirs in
// when the shell module starts; until then, and in tests that answer ui's hook, the platform's
// message box stands in. An empty caption is the session's Title.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zorv {

struct MessageDialogWindow {
  std::function<int(const std::vector<int>& buttons, int defaultButton, int icon, const std::string& caption,
                    const std::string& text, bool buttonsBelow, bool countDown, int seconds)>
      Show;
  std::function<int(const std::string& caption, const std::string& text, const std::string& spec, int icon,
                    bool buttonsBelow)>
      ShowEx;
};
MessageDialogWindow& MessageDialogs();

}  // namespace zorv
