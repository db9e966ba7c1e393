/*
 * Shows an open or save dialog model in a Qt dialog and passes what the user does back to it. Each
 * action goes the same way: a handler calls the model, then Refresh rebuilds the list and the
 * folder combo from it, or ShowControls updates just the name edit and the buttons. A row number
 * in the list is also the index into the model's Entries, so the rows must keep that order. Two
 * flags tell program changes from the user's: filling_ silences the handlers while the view writes
 * to its own items, and renaming_ holds the row whose caption is being edited, or -1.
 */
#include "shell/reportstore/zcoOpenSaveDialogView.h"

#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/reportstore/zcoOpenSaveDialog.h"

namespace zorv {
namespace {

// For UTF-8 literals of this source only. Text shared with the model goes through base::toQString
// and base::fromQString instead, which is why the column heading below is converted to code page
// 1251 first.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Data kept with each folder combo entry: the folder's number, read when the user picks it, and
// its level, read by the delegate.
constexpr int kFolderRole = Qt::UserRole;
constexpr int kIndentRole = Qt::UserRole + 1;

// The folder combo's entries are indented by their level in the drop-down list only; the closed
// combo shows the chosen folder at the left edge.
class FolderComboDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves, 10 pixels a level: an entry at level 2 starts 20 pixels in and
    // still ends at the list's right edge.
    indented.rect.adjust(10 * index.data(kIndentRole).toInt(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
};

// The in-place editor of a caption takes no more than a catalog's name holds.
class NameEditDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // An editor that is not a line edit gives null here and is passed on without a limit.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(TzcoOpenSaveDialog::kNameLength);
    return editor;
  }
};

}  // namespace

// Gives an empty icon when there is no shared image list or the index is -1, so callers can pass
// an entry's image unchecked.
QIcon TzcoOpenSaveDialogView::SharedImage(int index) {
  const TzcoCommonImages* images = TzcoCommonImages::Instance();
  return images && index >= 0 ? QIcon(images->Images(index)) : QIcon();
}

// The model is used by reference and must outlive the dialog. Its SaveMode must be set before this
// runs, since the title is chosen here once.
TzcoOpenSaveDialogView::TzcoOpenSaveDialogView(TzcoOpenSaveDialog& model, const std::string& caption, QWidget* parent)
    : QDialog(parent), model_(model) {
  // The caption may hold two titles, open before the bar and save after it: "Open|Save" has its
  // bar at 4, so save mode takes the text from 5 and open mode the first 4 characters. Without a
  // bar both modes take the whole caption.
  const size_t bar = caption.find('|');
  const std::string part = model.SaveMode ? caption.substr(bar == std::string::npos ? 0 : bar + 1)
                                          : caption.substr(0, bar);
  setWindowTitle(base::toQString(part));
  setMinimumSize(520, 164);
  tools_ = new QHBoxLayout;
  // A label shows its "&" as a mnemonic only with a buddy.
  auto* folderLabel = new QLabel(Q("&Папка:"));
  tools_->addWidget(folderLabel);
  cbFolders = new QComboBox;
  folderLabel->setBuddy(cbFolders);
  cbFolders->setObjectName("cbFolders");
  cbFolders->setItemDelegate(new FolderComboDelegate(cbFolders));
  tools_->addWidget(cbFolders, 1);
  // The text shows only where the icon is empty, or where the button's style asks for both, as for
  // bView.
  auto tool = [this](const char* name, const char* hint, const char* text, int image) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(Q(hint));
    b->setText(Q(text));
    b->setIcon(SharedImage(image));
    b->setAutoRaise(true);
    tools_->addWidget(b);
    return b;
  };
  bBack = tool("bBack", "Переход к последней просмотренной папке", "<", 59);
  bUp = tool("bUp", "На один уровень вверх", "^", 57);
  bNewFolder = tool("bNewFolder", "Создание новой папки", "+", 53);
  bView = tool("bView", "Настройка вида папки", "Вид", 60);
  bView->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The button's arrow opens the view menu, while a click on its body switches straight to the
  // table.
  bView->setPopupMode(QToolButton::MenuButtonPopup);

  // One model and one selection under both views.
  items = new QStandardItemModel(this);
  lvItems = new QListView;
  lvItems->setObjectName("lvItems");
  lvItems->setModel(items);
  lvItems->setFlow(QListView::TopToBottom);
  lvItems->setWrapping(true);
  lvItems->setResizeMode(QListView::Adjust);
  lvTable = new QTreeView;
  lvTable->setObjectName("lvTable");
  lvTable->setModel(items);
  // Must follow setModel, which gives the view a selection model of its own. Sharing one lets
  // CurrentRow ask lvItems whichever view is showing.
  lvTable->setSelectionModel(lvItems->selectionModel());
  lvTable->setRootIsDecorated(false);
  lvTable->setItemsExpandable(false);
  lvTable->setUniformRowHeights(true);
  lvTable->header()->setSectionsClickable(false);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lvItems), static_cast<QAbstractItemView*>(lvTable)}) {
    // No key or click starts an edit by itself; only StartRename does, after the model's checks.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->installEventFilter(this);
    // A view does not own its delegate, so the view is made its parent.
    auto* names = new NameEditDelegate(view);
    view->setItemDelegate(names);
    // An edit closed without a new name (Escape, or the name left as it was) changes no item:
    // the rename ends here too, or the list's keys would stay off as while editing.
    connect(names, &QAbstractItemDelegate::closeEditor, this, [this] { renaming_ = -1; });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { Open(index.row()); });
    // A click on the entry that is already highlighted changes no current row, yet chooses it.
    connect(view, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
      if (filling_ || !index.isValid()) return;
      model_.SelectEntry(index.row());
      ShowControls();
    });
  }
  pages_ = new QStackedWidget;
  pages_->addWidget(lvItems);
  pages_->addWidget(lvTable);
  // There must always be at least one column: SetColumns takes the last one over.
  columns_ = {{base::utf8ToCp1251("Наименование"), 400}};

  extraRow_ = new QHBoxLayout;
  auto* nameRow = new QHBoxLayout;
  lblItemName = new QLabel(Q("&Имя:"));
  lblItemName->setObjectName("lblItemName");
  nameRow->addWidget(lblItemName);
  eItemName = new QLineEdit;
  lblItemName->setBuddy(eItemName);
  eItemName->setObjectName("eItemName");
  eItemName->setMaxLength(TzcoOpenSaveDialog::kNameLength);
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
  layout->addWidget(pages_, 1);
  layout->addLayout(nameRow);
  layout->addLayout(extraRow_);

  // The pop-up menu of the list and the view menu of bView.
  pmItems = new QMenu(this);
  pmItems->setObjectName("pmItems");
  miSelect = pmItems->addAction(Q("Выбрать"), this, [this] { Open(CurrentRow()); });
  miSelect->setObjectName("miSelect");
  QMenu* view = pmItems->addMenu(Q("Вид"));
  // The group keeps one style ticked, and both menus hold the same actions, so their ticks agree.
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
  connect(miViewIcons, &QAction::triggered, this, [this] { SetViewStyle(vsIcon); });
  connect(miViewList, &QAction::triggered, this, [this] { SetViewStyle(vsList); });
  connect(miViewDetail, &QAction::triggered, this, [this] { SetViewStyle(vsReport); });
  bView->setMenu(pmView);
  connect(bView, &QToolButton::clicked, miViewDetail, &QAction::trigger);
  pmItems->addSeparator();
  miRefresh = pmItems->addAction(Q("Обновить"), this, [this] {
    model_.RefreshCatalog();
    Refresh();
  });
  miRefresh->setObjectName("miRefresh");
  miRefresh->setShortcut(Qt::Key_F5);
  miRename = pmItems->addAction(Q("Переименовать"), this, [this] { StartRename(CurrentRow()); });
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
  // The signal activated comes only from a choice by the user, so FillFolders can set the current
  // entry without changing the folder.
  connect(cbFolders, &QComboBox::activated, this, [this](int index) {
    const QVariant folder = cbFolders->itemData(index, kFolderRole);
    if (!folder.isValid()) return;
    model_.GoToFolder(folder.toInt(), true);
    Refresh();
  });
  // Follows moves by keyboard and mouse, and calls to SetCurrentRow outside a refill. During a
  // refill the model's selection must stay as it is, for the view is being set from it.
  connect(lvItems->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (filling_) return;
            model_.SelectEntry(current.isValid() ? current.row() : -1);
            ShowControls();
          });
  // Both a finished rename and a click on a check box arrive here; renaming_ tells them apart. A
  // name the model refuses needs no undoing, as the queued Refresh writes the old caption back.
  connect(items, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    if (filling_ || item->column() != 0) return;
    const int row = item->row();
    if (row == renaming_) {
      renaming_ = -1;
      model_.RenameEntry(row, base::fromQString(item->text()));
    } else {
      // A tick: at most one entry ticked, as the model decides.
      const bool ticked = item->checkState() == Qt::Checked;
      // Only a tick that differs from the model's state counts, so other changes to an item do not
      // toggle it.
      if (row >= 0 && size_t(row) < model_.Entries.size() && model_.Entries[size_t(row)].checked != ticked)
        model_.TickEntry(row);
    }
    // The list is rebuilt after the item that changed has finished with its signal.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
  });
  // The signal textEdited is not sent for setText, so a completion written by ShowControls does
  // not come back as typing.
  connect(eItemName, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.NameChanged(base::fromQString(text));
    ShowControls();
  });
  connect(bOK, &QPushButton::clicked, this, [this] {
    // A folder selected in the focused list opens; anything else asks the model.
    const int row = CurrentRow();
    if (ActiveList()->hasFocus() && row >= 0 && model_.Entries.at(size_t(row)).IsFolder()) {
      Open(row);
      return;
    }
    if (model_.CloseQuery()) accept();
    else Refresh();
  });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it fills the widgets made above and sets the state of the buttons.
  Refresh();
}

// The views go with the dialog's base part: a name edit still open then closes, and its delegate
// would tell this part, already gone.
TzcoOpenSaveDialogView::~TzcoOpenSaveDialogView() {
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lvItems), static_cast<QAbstractItemView*>(lvTable)})
    view->itemDelegate()->disconnect(this);
}

// Adds a button just before bView, so several stand in the order they were added: the first takes
// place 5 and moves bView to 6, the next takes 6. The click may change the model, as Refresh
// follows it. ShowControls asks `enabled` again at each update; an empty function leaves the
// button's state alone.
QToolButton* TzcoOpenSaveDialogView::AddToolButton(const char* objectName, const char* hint,
                                                   std::function<void()> click, std::function<bool()> enabled,
                                                   int image) {
  auto* b = new QToolButton;
  b->setObjectName(objectName);
  b->setToolTip(Q(hint));
  b->setText(Q(hint).left(1));
  b->setIcon(SharedImage(image));
  b->setAutoRaise(true);
  tools_->insertWidget(tools_->indexOf(bView), b);
  connect(b, &QToolButton::clicked, this, [this, click = std::move(click)] {
    click();
    Refresh();
  });
  extraButtons_.emplace_back(b, std::move(enabled));
  ShowControls();
  return b;
}

// Hiding the commands is not enough, since F2 and Delete reach the list without the menu;
// NewFolder, StartRename and DeleteSelected therefore test restricted_ themselves.
void TzcoOpenSaveDialogView::SetRestricted(bool restricted) {
  restricted_ = restricted;
  bNewFolder->setVisible(!restricted);
  miRename->setVisible(!restricted);
  miDelete->setVisible(!restricted);
  UpdateMenu();
}

// The column that was last stays last, so repeated calls do not pile it up: {A, B} gives A, B and
// the old one, and {C} after that gives C and the old one. It is copied first because the
// assignment overwrites it. Captions fill the first column and subItems the rest.
void TzcoOpenSaveDialogView::SetColumns(const std::vector<std::pair<std::string, int>>& columns) {
  std::pair<std::string, int> base = columns_.back();
  columns_ = columns;
  columns_.push_back(std::move(base));
  Refresh();
}

void TzcoOpenSaveDialogView::SetViewStyle(ViewStyle style) {
  style_ = style;
  if (style == vsReport) {
    pages_->setCurrentWidget(lvTable);
  } else {
    lvItems->setViewMode(style == vsIcon ? QListView::IconMode : QListView::ListMode);
    lvItems->setWrapping(true);
    pages_->setCurrentWidget(lvItems);
  }
  // Indexed by the style, so the order here must match ViewStyle. Ticking an action by program
  // does not send triggered, so this does not call itself again.
  QAction* checked[] = {miViewIcons, miViewList, miViewDetail};
  checked[style]->setChecked(true);
  // The focus follows the switch only from a list or the dialog itself; someone typing in the name
  // edit is not interrupted.
  if (hasFocus() || pages_->isAncestorOf(focusWidget())) ActiveList()->setFocus();
}

int TzcoOpenSaveDialogView::CurrentRow() const {
  const QModelIndex current = lvItems->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// A row outside the list, such as 3 in a list of 3, clears the selection. The model is then told
// directly, because no signal comes when nothing was current before. For a valid row the model
// hears of it through currentRowChanged, which is not sent if that row is already current.
void TzcoOpenSaveDialogView::SetCurrentRow(int row) {
  if (row < 0 || row >= items->rowCount()) {
    lvItems->selectionModel()->clearCurrentIndex();
    lvItems->selectionModel()->clearSelection();
    if (!filling_) {
      model_.SelectEntry(-1);
      ShowControls();
    }
    return;
  }
  lvItems->selectionModel()->setCurrentIndex(items->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TzcoOpenSaveDialogView::Count() const { return items->rowCount(); }

// The item belongs to the list and is gone after the next Refresh, so do not keep the pointer.
QStandardItem* TzcoOpenSaveDialogView::Item(int row) const { return items->item(row, 0); }

QWidget* TzcoOpenSaveDialogView::ActiveList() const {
  return style_ == vsReport ? static_cast<QWidget*>(lvTable) : static_cast<QWidget*>(lvItems);
}

void TzcoOpenSaveDialogView::Open(int row) {
  if (row < 0 || size_t(row) >= model_.Entries.size()) return;
  // Read before OpenEntry, since opening a folder replaces the entries and `row` would then point
  // at another one.
  const bool folder = model_.Entries[size_t(row)].IsFolder();
  if (model_.OpenEntry(row)) {
    accept();
    return;
  }
  Refresh();
  // A folder shows its first entry selected, the name following it as after a click; an item that
  // could not be taken stays selected.
  const int current = folder ? (Count() > 0 ? 0 : -1) : row;
  SetCurrentRow(current);
  if (folder && current >= 0) {
    // Refresh may already have made row 0 current, and then SetCurrentRow sends no signal; the
    // model is told here in any case.
    model_.SelectEntry(current);
    ShowControls();
  }
}

void TzcoOpenSaveDialogView::EnterInList() {
  const int row = CurrentRow();
  // An item closes the dialog only the way OK would for it; a refused one stays selected.
  if (row >= 0) Open(row);
}

void TzcoOpenSaveDialogView::NewFolder() {
  if (restricted_) return;
  const int row = model_.NewFolder();
  // The list must show the new folder before StartRename can find its row.
  Refresh();
  if (row >= 0) StartRename(row);
}

void TzcoOpenSaveDialogView::StartRename(int row) {
  if (restricted_ || row < 0 || row >= Count()) return;
  const auto& e = model_.Entries.at(size_t(row));
  if (!model_.CanRenameEntry(row)) {
    // An entry removed by another user is refused without a message; its struck-out caption
    // already shows why.
    if (!e.deleted) model_.Warn(e.IsFolder() ? model_.GetCannotChangeFolderText(e.Folder())
                                             : model_.GetCannotChangeItemText(e.Item()));
    return;
  }
  // In the table view an item can be renamed by the tableRename_ callback instead of the in-place
  // editor; folders are still edited in place.
  if (style_ == vsReport && tableRename_ && !e.IsFolder()) {
    SetCurrentRow(row);
    tableRename_(row);
    const int keep = model_.Selected;
    Refresh();
    SetCurrentRow(keep);
    return;
  }
  QStandardItem* item = Item(row);
  // Changing the flag sends itemChanged. Without filling_ the handler would take it for a tick and
  // queue a Refresh, which would remove the item under its new editor.
  filling_ = true;
  item->setEditable(true);
  filling_ = false;
  // Set before the editor opens, so that the new caption is taken as a name and the list's command
  // keys are off meanwhile.
  renaming_ = row;
  SetCurrentRow(row);
  auto* view = static_cast<QAbstractItemView*>(ActiveList());
  view->edit(item->index());
}

void TzcoOpenSaveDialogView::DeleteSelected() {
  if (restricted_) return;
  model_.DeleteEntry(CurrentRow());
  // Redrawn whatever the answer was, so the list shows the entries as the model now has them.
  Refresh();
}

void TzcoOpenSaveDialogView::UpdateMenu() {
  const int row = CurrentRow();
  const bool entry = row >= 0 && size_t(row) < model_.Entries.size() && !model_.Entries[size_t(row)].deleted;
  // Rename and delete stay enabled for a refused entry so that the user is told why.
  miRename->setEnabled(entry && !restricted_);
  miDelete->setEnabled(entry && !restricted_);
  // Must come after Rename is set: in save mode Select follows it, so a restricted dialog turns
  // both off.
  miSelect->setEnabled(model_.SaveMode ? miRename->isEnabled() : entry);
}

// Only keys that the focused widget left unused arrive here. Both combinations are consumed even
// when their button is disabled.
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
  const bool list = watched == lvItems || watched == lvTable;
  if (list && event->type() == QEvent::ContextMenu) {
    UpdateMenu();
    pmItems->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  // While a caption is edited, keys the editor does not use can come up to the list; they must not
  // run commands such as Delete.
  if (list && event->type() == QEvent::KeyPress && renaming_ < 0) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The list would take Ctrl+PageUp for a move to its top row (and its name into the edit).
    if (key->key() == Qt::Key_PageUp && (key->modifiers() & Qt::ControlModifier)) {
      if (bUp->isEnabled()) bUp->click();
      return true;
    }
    switch (key->key()) {
      case Qt::Key_F2: StartRename(CurrentRow()); return true;
      case Qt::Key_Delete: DeleteSelected(); return true;
      case Qt::Key_F5: miRefresh->trigger(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter with a modifier is left to the usual handling.
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) break;
        EnterInList();
        // Consuming the key keeps it from also pressing OK, the dialog's default button.
        return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TzcoOpenSaveDialogView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ActiveList()->setFocus();
}

// Rebuilds the list from the model, so whatever is to survive must be in the model first. It
// deletes every item, and so must not run directly inside a signal from one of them.
void TzcoOpenSaveDialogView::Refresh() {
  filling_ = true;
  renaming_ = -1;
  items->clear();
  // The clear above dropped the columns too, so their count, headings and widths are set again
  // each time.
  items->setColumnCount(int(columns_.size()));
  for (size_t c = 0; c < columns_.size(); ++c) {
    items->setHeaderData(int(c), Qt::Horizontal, base::toQString(columns_[c].first));
    lvTable->setColumnWidth(int(c), columns_[c].second);
  }
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  for (const auto& e : model_.Entries) {
    QList<QStandardItem*> row;
    row.append(new QStandardItem(SharedImage(e.image), base::toQString(e.caption)));
    // Column c shows subItems[c - 1]. Missing ones become empty cells: with three columns and one
    // sub-item, the third cell is blank.
    for (size_t c = 1; c < columns_.size(); ++c)
      row.append(new QStandardItem(c - 1 < e.subItems.size() ? base::toQString(e.subItems[c - 1]) : QString()));
    for (QStandardItem* cell : row) {
      cell->setEditable(false);
      if (e.deleted) {
        // Removed by another user: kept, struck out and grey.
        QFont f = cell->font();
        f.setStrikeOut(true);
        cell->setFont(f);
        cell->setForeground(grey);
      }
    }
    if (model_.CheckBoxes) {
      row[0]->setCheckable(true);
      row[0]->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    }
    items->appendRow(row);
  }
  // Done while filling_ is still set, so restoring the selection does not select the entry anew in
  // the model and change its name text.
  SetCurrentRow(model_.Selected);
  FillFolders();
  filling_ = false;
  ShowControls();
}

void TzcoOpenSaveDialogView::FillFolders() {
  cbFolders->clear();
  int selected = 0;
  for (const auto& entry : model_.FolderComboEntries(&selected)) {
    // A folder below 0 stands for the virtual root and gets that image.
    cbFolders->addItem(SharedImage(model_.GetFolderImage(entry.folder, entry.folder < 0, entry.open)),
                       base::toQString(model_.GetFolderName(entry.folder)));
    const int at = cbFolders->count() - 1;
    cbFolders->setItemData(at, entry.folder, kFolderRole);
    cbFolders->setItemData(at, entry.indent, kIndentRole);
  }
  cbFolders->setCurrentIndex(selected);
}

void TzcoOpenSaveDialogView::ShowControls() {
  // Written only when it differs, because setText would move the cursor and drop the selection at
  // each key typed.
  if (base::fromQString(eItemName->text()) != model_.Name) {
    eItemName->setText(base::toQString(model_.Name));
    // SelectionStart counts places in the model's string, the edit counts its own characters, so
    // the part before it is converted and measured. It must not exceed the name's length, or
    // substr throws. With "Rep" typed, "Report" as the name and a start of 3, "ort" is selected
    // and the next key replaces it.
    const int start = int(base::toQString(model_.Name.substr(0, model_.SelectionStart)).size());
    eItemName->setSelection(start, eItemName->text().size() - start);
  }
  // With check boxes, nothing ticked can be a valid answer when AllowNone is set, so OK must stay
  // within reach.
  bOK->setEnabled(model_.OkEnabled || (model_.CheckBoxes && model_.AllowNone));
  bUp->setEnabled(model_.UpEnabled);
  bBack->setEnabled(model_.BackEnabled);
  for (auto& [button, enabled] : extraButtons_)
    if (enabled) button->setEnabled(enabled());
}

}  // namespace zorv
