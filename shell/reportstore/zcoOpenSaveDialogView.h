// The window of the open and save dialog: the folder combo (the path indented), back, up, new
// folder and the view menu, the list of folders and items in three views (icons, list, table; one
// model, one selection), struck out and grey when another user removed them, with check boxes
// where the caller asks, its pop-up menu (select, view, refresh, rename, delete), the name with its
// completion, OK and Cancel. Everything it shows and allows comes from the model.
#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QIcon;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace zorv {

class TzcoOpenSaveDialog;

class TzcoOpenSaveDialogView : public QDialog {
public:
  enum ViewStyle { vsIcon = 0, vsList = 1, vsReport = 2 };

  // The caption's parts are cut at "|": the first in open mode, the second in save mode.
  TzcoOpenSaveDialogView(TzcoOpenSaveDialog& model, const std::string& caption, QWidget* parent = nullptr);
  ~TzcoOpenSaveDialogView() override;

  QComboBox* cbFolders = nullptr;
  QToolButton* bBack = nullptr;
  QToolButton* bUp = nullptr;
  QToolButton* bNewFolder = nullptr;
  QToolButton* bView = nullptr;
  QStandardItemModel* items = nullptr;  // the entries: caption, then the table's further columns
  QListView* lvItems = nullptr;         // icons and list
  QTreeView* lvTable = nullptr;         // the table
  QLabel* lblItemName = nullptr;  // "&Имя:" unless a catalog names its items
  QLineEdit* eItemName = nullptr;
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;
  QMenu* pmItems = nullptr;
  QMenu* pmView = nullptr;
  QAction *miSelect = nullptr, *miViewIcons = nullptr, *miViewList = nullptr, *miViewDetail = nullptr,
          *miRefresh = nullptr, *miRename = nullptr, *miDelete = nullptr;

  // A picture of the shared image list, empty before the report environment made the list.
  static QIcon SharedImage(int index);

  // A tool button of a catalog (placed before bView); `enabled` is asked on every refresh.
  QToolButton* AddToolButton(const char* objectName, const char* hint, std::function<void()> click,
                             std::function<bool()> enabled = {}, int image = -1);
  // The row under the list where a catalog puts its own controls (the preview check box).
  QHBoxLayout* ExtraRow() const { return extraRow_; }
  // The list is read-only: no new folders, no renaming, no deleting.
  void SetRestricted(bool restricted);
  // A catalog's own columns of the table (caption, width in pixels), before the base's
  // "Наименование".
  void SetColumns(const std::vector<std::pair<std::string, int>>& columns);
  void SetViewStyle(ViewStyle style);
  ViewStyle GetViewStyle() const { return style_; }
  // Renaming an item entry in the table view goes to this instead of the in-place editor (the
  // catalog's own edit dialog); true when the entry changed.
  void SetTableRename(std::function<bool(int row)> rename) { tableRename_ = std::move(rename); }

  // The entry selected in the list (-1 for none), the same in every view.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  int Count() const;
  QStandardItem* Item(int row) const;
  // The view shown now (the list or the table).
  QWidget* ActiveList() const;

  // Shows the model's state again.
  void Refresh();
  // The pop-up menu's state for the selected entry (as when it pops up).
  void UpdateMenu();
  // Renaming an entry (F2, "Переименовать", a new folder): in place, or by the catalog's dialog.
  void StartRename(int row);
  void DeleteSelected();
  void NewFolder();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void Open(int row);
  void EnterInList();
  void ShowControls();
  void FillFolders();
  TzcoOpenSaveDialog& model_;
  QStackedWidget* pages_ = nullptr;
  QHBoxLayout* tools_ = nullptr;
  QHBoxLayout* extraRow_ = nullptr;
  std::vector<std::pair<QToolButton*, std::function<bool()>>> extraButtons_;
  std::vector<std::pair<std::string, int>> columns_;
  std::function<bool(int)> tableRename_;
  ViewStyle style_ = vsList;
  bool filling_ = false;
  bool restricted_ = false;
  int renaming_ = -1;
};

}  // namespace zorv
