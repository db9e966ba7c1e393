// The window of the open and save dialog: the folder combo, back, up, new folder and the view
// menu, the list of folders and items (struck out and grey when another user removed them; with
// check boxes where the caller asks), its pop-up menu (select, view, refresh, rename, delete), the
// name with its completion, OK and Cancel. Everything it shows and allows comes from the model.
#pragma once
#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QMenu;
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
  QToolButton* bNewFolder = nullptr;
  QToolButton* bView = nullptr;
  QListWidget* lvItems = nullptr;
  QLineEdit* eItemName = nullptr;
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;
  QMenu* pmItems = nullptr;
  QMenu* pmView = nullptr;
  QAction *miSelect = nullptr, *miViewIcons = nullptr, *miViewList = nullptr, *miViewDetail = nullptr,
          *miRefresh = nullptr, *miRename = nullptr, *miDelete = nullptr;

  // A tool button of a catalog (placed before bView); `enabled` is asked on every refresh.
  QToolButton* AddToolButton(const char* objectName, const char* hint, std::function<void()> click,
                             std::function<bool()> enabled = {});
  // The row under the list where a catalog puts its own controls (the preview check box).
  QHBoxLayout* ExtraRow() const { return extraRow_; }
  // The list is read-only: no new folders, no renaming, no deleting.
  void SetRestricted(bool restricted);

  // Shows the model's state again.
  void Refresh();
  // The pop-up menu's state for the selected entry (as when it pops up).
  void UpdateMenu();
  // In-place renaming of an entry's caption (F2, "Переименовать", a new folder).
  void StartRename(int row);
  void DeleteSelected();
  void NewFolder();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Open(int row);
  void ShowControls();
  TzcoOpenSaveDialog& model_;
  QHBoxLayout* tools_ = nullptr;
  QHBoxLayout* extraRow_ = nullptr;
  std::vector<std::pair<QToolButton*, std::function<bool()>>> extraButtons_;
  bool filling_ = false;
  bool restricted_ = false;
  int renaming_ = -1;
};

}  // namespace zorv
