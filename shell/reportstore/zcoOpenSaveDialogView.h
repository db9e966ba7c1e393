// The window of the open and save dialog: the folder combo, back and up, the list of folders and
// items (struck out and grey when another user removed them), the name with its completion, OK
// and Cancel. Everything it shows and allows comes from the model.
#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace zorv {

class TzcoOpenSaveDialog;

class TzcoOpenSaveDialogView : public QDialog {
public:
  // The caption's parts are cut at "|": the first in open mode, the second in save mode.
  TzcoOpenSaveDialogView(TzcoOpenSaveDialog& model, const std::string& caption, QWidget* parent = nullptr);

  QComboBox* cbFolders = nullptr;
  QToolButton* bBack = nullptr;
  QToolButton* bUp = nullptr;
  QListWidget* lvItems = nullptr;
  QLineEdit* eItemName = nullptr;
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;

  // Shows the model's state again.
  void Refresh();

private:
  void Open(int row);
  void ShowControls();
  TzcoOpenSaveDialog& model_;
  bool filling_ = false;
};

}  // namespace zorv
