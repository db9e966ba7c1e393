// The folder picker of the report function CHOICEFOLDERPATH: the platform's folder dialog with a
// title, a starting folder and an owner window.
#pragma once
#include <string>

class QWidget;

namespace zorv {

class TzcoFolderDialog {
public:
  std::string Title;         // the window's caption
  std::string SelectedPath;  // the result
  std::string Root;          // where the dialog starts when no initial folder is set
  QWidget* Owner = nullptr;

  const std::string& InitialPath() const { return initialPath_; }
  // The folder selected at start; a trailing path delimiter is removed.
  void SetInitialPath(std::string path);
  // True when the user chose a folder; SelectedPath then holds it.
  bool Execute();

private:
  std::string initialPath_;
};

// The chosen folder, or the initial folder text unchanged when the user cancels.
std::string PickFolder(const std::string& initialFolder, const std::string& title, QWidget* owner);

}  // namespace zorv
