#include "shell/reportstore/zcoOpenSaveDialogView.h"

#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/reportstore/zcoOpenSaveDialog.h"

namespace zorv {
namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TzcoOpenSaveDialogView::TzcoOpenSaveDialogView(TzcoOpenSaveDialog& model, const std::string& caption, QWidget* parent)
    : QDialog(parent), model_(model) {
  const size_t bar = caption.find('|');
  const std::string part = model.SaveMode ? caption.substr(bar == std::string::npos ? 0 : bar + 1)
                                          : caption.substr(0, bar);
  setWindowTitle(base::toQString(part));
  setMinimumSize(520, 164);
  tools_ = new QHBoxLayout;
  tools_->addWidget(new QLabel(Q("&Папка:")));
  cbFolders = new QComboBox;
  cbFolders->setObjectName("cbFolders");
  tools_->addWidget(cbFolders, 1);
  auto tool = [this](const char* name, const char* hint, const char* text) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(Q(hint));
    b->setText(Q(text));
    tools_->addWidget(b);
    return b;
  };
  bBack = tool("bBack", "Переход к последней просмотренной папке", "<");
  bUp = tool("bUp", "На один уровень вверх", "^");
  bNewFolder = tool("bNewFolder", "Создание новой папки", "+");
  bView = tool("bView", "Настройка вида папки", "Вид");
  bView->setPopupMode(QToolButton::MenuButtonPopup);

  lvItems = new QListWidget;
  lvItems->setObjectName("lvItems");
  lvItems->setContextMenuPolicy(Qt::DefaultContextMenu);
  lvItems->installEventFilter(this);
  extraRow_ = new QHBoxLayout;
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(Q("&Имя:")));
  eItemName = new QLineEdit;
  eItemName->setObjectName("eItemName");
  nameRow->addWidget(eItemName, 1);
  bOK = new QPushButton(Q("ОК"));
  bOK->setObjectName("bOK");
  bOK->setDefault(true);
  bCancel = new QPushButton(Q("Отмена"));
  bCancel->setObjectName("bCancel");
  nameRow->addWidget(bOK);
  nameRow->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools_);
  layout->addWidget(lvItems, 1);
  layout->addLayout(nameRow);
  layout->addLayout(extraRow_);

  // The pop-up menu of the list and the view menu of bView.
  pmItems = new QMenu(this);
  pmItems->setObjectName("pmItems");
  miSelect = pmItems->addAction(Q("Выбрать"), this, [this] { Open(lvItems->currentRow()); });
  miSelect->setObjectName("miSelect");
  QMenu* view = pmItems->addMenu(Q("Вид"));
  auto* group = new QActionGroup(this);
  miViewIcons = view->addAction(Q("Значки"));
  miViewList = view->addAction(Q("Список"));
  miViewDetail = view->addAction(Q("Таблица"));
  pmView = new QMenu(this);
  pmView->setObjectName("pmView");
  for (QAction* a : {miViewIcons, miViewList, miViewDetail}) {
    a->setCheckable(true);
    group->addAction(a);
    pmView->addAction(a);
  }
  miViewList->setChecked(true);
  connect(miViewIcons, &QAction::triggered, this, [this] { lvItems->setViewMode(QListView::IconMode); });
  connect(miViewList, &QAction::triggered, this, [this] { lvItems->setViewMode(QListView::ListMode); });
  connect(miViewDetail, &QAction::triggered, this, [this] { lvItems->setViewMode(QListView::ListMode); });
  bView->setMenu(pmView);
  connect(bView, &QToolButton::clicked, miViewDetail, &QAction::trigger);
  pmItems->addSeparator();
  miRefresh = pmItems->addAction(Q("Обновить"), this, [this] {
    model_.RefreshCatalog();
    Refresh();
  });
  miRefresh->setObjectName("miRefresh");
  miRefresh->setShortcut(Qt::Key_F5);
  miRename = pmItems->addAction(Q("Переименовать"), this, [this] { StartRename(lvItems->currentRow()); });
  miRename->setObjectName("miRename");
  miRename->setShortcut(Qt::Key_F2);
  miDelete = pmItems->addAction(Q("Удалить"), this, [this] { DeleteSelected(); });
  miDelete->setObjectName("miDelete");
  miDelete->setShortcut(Qt::Key_Delete);
  connect(pmItems, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });

  connect(bBack, &QToolButton::clicked, this, [this] {
    model_.Back();
    Refresh();
  });
  connect(bUp, &QToolButton::clicked, this, [this] {
    model_.Up();
    Refresh();
  });
  connect(bNewFolder, &QToolButton::clicked, this, [this] { NewFolder(); });
  connect(cbFolders, &QComboBox::activated, this, [this](int index) {
    const QVariant folder = cbFolders->itemData(index);
    if (!folder.isValid()) return;
    model_.GoToFolder(folder.toInt(), true);
    Refresh();
  });
  connect(lvItems, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Open(lvItems->row(item)); });
  connect(lvItems, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    model_.SelectEntry(row);
    ShowControls();
  });
  connect(lvItems, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_) return;
    const int row = lvItems->row(item);
    if (row == renaming_) {
      renaming_ = -1;
      model_.RenameEntry(row, base::fromQString(item->text()));
    } else {
      // A tick: at most one entry ticked, as the model decides.
      const bool ticked = item->checkState() == Qt::Checked;
      if (row >= 0 && size_t(row) < model_.Entries.size() && model_.Entries[size_t(row)].checked != ticked)
        model_.TickEntry(row);
    }
    // The list is rebuilt after the item that changed has finished with its signal.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
  });
  connect(eItemName, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.NameChanged(base::fromQString(text));
    ShowControls();
  });
  connect(bOK, &QPushButton::clicked, this, [this] {
    // A folder selected in the focused list opens; anything else asks the model.
    if (lvItems->hasFocus() && lvItems->currentRow() >= 0 &&
        model_.Entries.at(size_t(lvItems->currentRow())).IsFolder()) {
      Open(lvItems->currentRow());
      return;
    }
    if (model_.CloseQuery()) accept();
    else Refresh();
  });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  Refresh();
}

QToolButton* TzcoOpenSaveDialogView::AddToolButton(const char* objectName, const char* hint,
                                                   std::function<void()> click, std::function<bool()> enabled) {
  auto* b = new QToolButton;
  b->setObjectName(objectName);
  b->setToolTip(Q(hint));
  b->setText(Q(hint).left(1));
  tools_->insertWidget(tools_->indexOf(bView), b);
  connect(b, &QToolButton::clicked, this, [this, click = std::move(click)] {
    click();
    Refresh();
  });
  extraButtons_.emplace_back(b, std::move(enabled));
  ShowControls();
  return b;
}

void TzcoOpenSaveDialogView::SetRestricted(bool restricted) {
  restricted_ = restricted;
  bNewFolder->setVisible(!restricted);
  miRename->setVisible(!restricted);
  miDelete->setVisible(!restricted);
  UpdateMenu();
}

void TzcoOpenSaveDialogView::Open(int row) {
  if (model_.OpenEntry(row)) {
    accept();
    return;
  }
  Refresh();
  if (lvItems->count() > 0 && row >= 0) lvItems->setCurrentRow(0);
}

void TzcoOpenSaveDialogView::NewFolder() {
  if (restricted_) return;
  const int row = model_.NewFolder();
  Refresh();
  if (row >= 0) StartRename(row);
}

void TzcoOpenSaveDialogView::StartRename(int row) {
  if (restricted_ || row < 0 || row >= lvItems->count()) return;
  if (!model_.CanRenameEntry(row)) {
    const auto& e = model_.Entries.at(size_t(row));
    if (!e.deleted) model_.Warn(e.IsFolder() ? model_.GetCannotChangeFolderText(e.Folder())
                                             : model_.GetCannotChangeItemText(e.Item()));
    return;
  }
  QListWidgetItem* item = lvItems->item(row);
  filling_ = true;
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  filling_ = false;
  renaming_ = row;
  lvItems->setCurrentRow(row);
  lvItems->editItem(item);
}

void TzcoOpenSaveDialogView::DeleteSelected() {
  if (restricted_) return;
  if (model_.DeleteEntry(lvItems->currentRow())) Refresh();
  else Refresh();
}

void TzcoOpenSaveDialogView::UpdateMenu() {
  const int row = lvItems->currentRow();
  const bool entry = row >= 0 && size_t(row) < model_.Entries.size() && !model_.Entries[size_t(row)].deleted;
  // Rename and delete stay enabled for a refused entry so that the user is told why.
  miRename->setEnabled(entry && !restricted_);
  miDelete->setEnabled(entry && !restricted_);
  miSelect->setEnabled(model_.SaveMode ? miRename->isEnabled() : entry);
}

void TzcoOpenSaveDialogView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier)) {
    if (bBack->isEnabled()) bBack->click();
    return;
  }
  if (event->key() == Qt::Key_PageUp && (event->modifiers() & Qt::ControlModifier)) {
    if (bUp->isEnabled()) bUp->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TzcoOpenSaveDialogView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvItems && event->type() == QEvent::ContextMenu) {
    UpdateMenu();
    pmItems->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == lvItems && event->type() == QEvent::KeyPress && renaming_ < 0) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_F2: StartRename(lvItems->currentRow()); return true;
      case Qt::Key_Delete: DeleteSelected(); return true;
      case Qt::Key_F5: miRefresh->trigger(); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TzcoOpenSaveDialogView::Refresh() {
  filling_ = true;
  renaming_ = -1;
  lvItems->clear();
  for (const auto& e : model_.Entries) {
    auto* item = new QListWidgetItem(base::toQString(e.caption), lvItems);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (model_.CheckBoxes) item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    if (e.deleted) {
      // Removed by another user: kept, struck out and grey.
      QFont f = item->font();
      f.setStrikeOut(true);
      item->setFont(f);
      item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
  }
  if (model_.Selected >= 0) lvItems->setCurrentRow(model_.Selected);
  // The root, then the folders down to the current one.
  cbFolders->clear();
  std::vector<int32_t> path;
  const int32_t root = model_.GetRootFolder();
  for (int32_t f = model_.CurrentFolder; f != root && f >= 0; f = model_.GetParentFolder(f)) path.insert(path.begin(), f);
  cbFolders->addItem(base::toQString(model_.GetFolderName(root)), root);
  for (int32_t f : path) cbFolders->addItem(base::toQString(model_.GetFolderName(f)), f);
  cbFolders->setCurrentIndex(cbFolders->count() - 1);
  filling_ = false;
  ShowControls();
}

void TzcoOpenSaveDialogView::ShowControls() {
  if (base::fromQString(eItemName->text()) != model_.Name) {
    eItemName->setText(base::toQString(model_.Name));
    const int start = int(base::toQString(model_.Name.substr(0, model_.SelectionStart)).size());
    eItemName->setSelection(start, eItemName->text().size() - start);
  }
  bOK->setEnabled(model_.OkEnabled || (model_.CheckBoxes && model_.AllowNone));
  bUp->setEnabled(model_.UpEnabled);
  bBack->setEnabled(model_.BackEnabled);
  for (auto& [button, enabled] : extraButtons_)
    if (enabled) button->setEnabled(enabled());
}

}  // namespace zorv
