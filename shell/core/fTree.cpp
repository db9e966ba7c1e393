/*
 * Runs the main menu window: subsystems in the left tree, and in the right one the tasks of the
 * subsystem chosen there. Levels are read from the data module's tables when a node is first
 * expanded, and the record behind each node is kept in records_ under the item's address. Choosing
 * on the left rebuilds the right tree; Enter or a double click on a caption there goes through
 * PreStart to StartForm. While trees are filled or torn down, changing_ silences the selection
 * handlers. The last choices are kept in the registry and restored when the window is first shown.
 */
#include "shell/core/fTree.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/numbers.h"
#include "platform/sql/literal.h"
#include "platform/xbase/literal.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/FormsList.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/UserMenu.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {

// Set to 1 once the tree window's constructor has got through its setup and back to 0 by the
// destructor. It is atomic, so another thread may read it.
std::atomic<int> ReindexWindowCheck{0};

namespace {

// Set at the top of the constructor and not by CreateTreeWindow, so code that runs while the
// window is still being shown already finds it.
TfrmTree* treeWindow = nullptr;

// Ids from different columns are compared with one another, so each is trimmed and held to 38
// characters; padding or a wider field then makes no difference.
std::string Cut38(std::string_view s) { return std::string(ui::trimBlanks(s)).substr(0, 38); }

// A column the table does not have reads as empty text, and as 0 in FieldInt below, so a missing
// column does not stop the loading.
std::string FieldText(TZorvTable& t, const char* name) {
  data::Field* f = t.FindField(name);
  return f ? std::string(ui::trimBlanks(f->AsString())) : std::string();
}

int64_t FieldInt(TZorvTable& t, const char* name) {
  data::Field* f = t.FindField(name);
  return f ? f->AsInteger() : 0;
}

void SetupTree(QTreeWidget* tree, const char* name) {
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(true);
  tree->setIndentation(19);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The double-click handlers in the constructor do the toggling, and only on a caption. With the
  // tree's own toggling left on, a folder would open and close in one double click.
  tree->setExpandsOnDoubleClick(false);
  QPalette p = tree->palette();
  p.setColor(QPalette::Base, QColor(0xE8, 0xEE, 0xE6));  // 15134184 as a Windows colour
  tree->setPalette(p);
  QFont f("Console");
  f.setPointSize(13);
  tree->setFont(f);
}

void ExpandAll(QTreeWidget* tree, bool expand) {
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    // Expanding comes before the children are counted. The itemExpanded signal runs Expanding,
    // which adds a level not read yet, and the loop then goes down into it. ExpandAll with true
    // therefore reads the whole tree from the tables, not just what is already there.
    item->setExpanded(expand);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
}

// A branch that has not been read has no child items, only the forced arrow, and counts as having
// children. Once Expanding finds its level empty it takes the arrow away, and the same node
// becomes a leaf.
bool HasChildren(const QTreeWidgetItem* item) {
  return item && (item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

// A child (or top-level item when parent is null) of that caption, without regard to case.
QTreeWidgetItem* ChildByText(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& text) {
  int count = parent ? parent->childCount() : tree->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
    if (base::equalNoCase1251(FromQ(item->text(0)), text)) return item;
  }
  return nullptr;
}

}  // namespace

TfrmTree* TreeWindow() { return treeWindow; }

// The stored placement (position in the client area, the window's own size) given to the frame,
// cut to the client area as it is once the main window has laid out: the tree is made right after
// the main window is shown, before its layout has run, when the client area is not its size yet.
void PlaceInClient(TfrmTree* tree, QRect placement) {
  auto* main = MainConsole();
  QMdiSubWindow* sub = tree->MdiWindow();
  if (!main || !sub) return;
  if (QLayout* layout = main->layout()) layout->activate();
  QSize client = main->MdiArea()->viewport()->size();
  // With a client area 800 wide, a placement 900 wide is moved to x = 0 and made 795 wide. Height
  // is treated the same way, and a placement that fits keeps its position as it is.
  if (placement.width() > client.width()) placement = QRect(0, placement.y(), client.width() - 5, placement.height());
  if (placement.height() > client.height()) placement = QRect(placement.x(), 0, placement.width(), client.height() - 5);
  // The placement gives the inner window's size, but setGeometry works on the frame, so the
  // difference between the two is added. A frame 8 wider than its content turns a width of 600
  // into 608.
  QSize frame = sub->size() - tree->size();
  sub->setGeometry(QRect(placement.topLeft(), placement.size() + frame));
}

void CreateTreeWindow() {
  if (treeWindow) return;
  auto* tree = new TfrmTree(nullptr);
  // Read before the window goes into its frame: afterwards geometry() would be relative to the
  // frame and no longer the stored position in the client area.
  QRect placement = tree->geometry();
  tree->ShowAsMdiChild();
  PlaceInClient(tree, placement);
  // It ends with the main window: no close entry in its system menu.
  if (QMdiSubWindow* sub = tree->MdiWindow()) {
    QList<QAction*> items = sub->systemMenu() ? sub->systemMenu()->actions() : QList<QAction*>();
    // Entries from the sixth on are taken out. `items` is a copy of the list, so removing one does
    // not shift the indexes of the rest.
    for (int i = 5; i < items.size(); ++i) sub->systemMenu()->removeAction(items[i]);
  }
}

void FitTreeIntoClient() {
  // Hands over the frame's position with the inner window's size, the pair PlaceInClient expects;
  // with the frame's size the window would grow by its border at each call.
  if (treeWindow && treeWindow->MdiWindow())
    PlaceInClient(treeWindow, QRect(treeWindow->MdiWindow()->pos(), treeWindow->size()));
}

void DestroyTreeWindow() {
  DeleteWithFrame(treeWindow);
}

void RunNodeByPath(const std::string& path) {
  if (treeWindow) treeWindow->RunNodeByPath(path);
}

TfrmTree::TfrmTree(QWidget* owner) : TZ5Form(owner, TWindowKind::Tree) {
  treeWindow = this;
  setObjectName("frmTree");
  setWindowTitle(Q(W("Главное меню")));
  try {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel2_ = new QWidget(this);
    Panel2_->setObjectName("Panel2");
    Panel2_->setMinimumHeight(50);
    Panel2_->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(Panel2_);
    imgSubSystem_ = new QLabel(Panel2_);
    imgSubSystem_->setObjectName("imgSubSystem");
    imgSubSystem_->setFixedSize(32, 32);
    header->setContentsMargins(6, 2, 6, 2);
    auto* captions = new QVBoxLayout;
    captions->setSpacing(0);
    lblGroup_ = new QLabel(Panel2_);
    lblGroup_->setObjectName("lblGroup");
    QFont g("Tahoma", 16, QFont::Bold);
    lblGroup_->setFont(g);
    lblSubsystem_ = new QLabel(Panel2_);
    lblSubsystem_->setObjectName("lblSubsystem");
    QFont s("Tahoma", 12, QFont::Bold);
    lblSubsystem_->setFont(s);
    captions->addWidget(lblGroup_);
    captions->addWidget(lblSubsystem_);
    header->addWidget(imgSubSystem_);
    header->addLayout(captions, 1);
    // The header picture is optional; without the data module or the image the panel keeps its
    // plain background.
    if (DM && DM->MainTreeHeaderBack) {
      QPalette p = Panel2_->palette();
      p.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(DM->MainTreeHeaderBack->scaled(800, 50))));
      Panel2_->setPalette(p);
    }
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("Splitter1");
    pnlLeft_ = new QWidget(splitter);
    pnlLeft_->setObjectName("pnlLeft");
    pnlRight_ = new QWidget(splitter);
    pnlRight_->setObjectName("pnlRight");
    auto* left = new QVBoxLayout(pnlLeft_);
    auto* right = new QVBoxLayout(pnlRight_);
    left->setContentsMargins(0, 0, 0, 0);
    right->setContentsMargins(0, 0, 0, 0);
    tvSubsystems_ = new QTreeWidget(pnlLeft_);
    tvDetail_ = new QTreeWidget(pnlRight_);
    SetupTree(tvSubsystems_, "tvSubsystems");
    SetupTree(tvDetail_, "tvDetail");
    left->addWidget(tvSubsystems_);
    right->addWidget(tvDetail_);
    pnlLeft_->setMinimumWidth(223);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(Panel2_);
    layout->addWidget(splitter, 1);
    tvDetail_->setMouseTracking(true);
    // Keys are delivered to the tree itself but mouse events to its viewport, so the filter has to
    // sit on both. eventFilter tells them apart by the watched object.
    for (QTreeWidget* t : {tvSubsystems_, tvDetail_}) t->installEventFilter(this);
    for (QTreeWidget* t : {tvSubsystems_, tvDetail_}) t->viewport()->installEventFilter(this);
    QObject::connect(tvSubsystems_, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* item) { SubsystemChanged(item); });
    QObject::connect(tvDetail_, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* item) { DetailChanged(item); });
    QObject::connect(tvSubsystems_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { Expanding(i, true); });
    QObject::connect(tvDetail_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { Expanding(i, false); });
    // A double click on a folder's caption toggles it, as the tree control itself does; on a task's
    // caption it starts the task.
    QObject::connect(tvSubsystems_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
      if (overSubsystemLabel_ && HasChildren(item)) item->setExpanded(!item->isExpanded());
    });
    QObject::connect(tvDetail_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
      if (!overLabel_) return;
      // PreStart gets false so that it does not toggle the branch straight back. It starts the
      // item only if that has no children, which includes a branch that this expanding has just
      // found empty.
      if (HasChildren(item)) item->setExpanded(!item->isExpanded());
      PreStart(false);
    });

    GetFormState(this, "10;10;600;500;0", true);  // cut to the client area when it is placed there
    // Both ids are read before anything is selected, because SubsystemChanged and DetailChanged
    // write each new choice over the same registry values.
    savedSvrid_ = ReadRegValue("SVRID", kRootUser, kKeyShell, "");
    savedDetid_ = ReadRegValue("DETID", kRootUser, kKeyShell, "");
    ReindexWindowCheck = 1;
  } catch (const std::exception& e) {
    LogError("TfrmTree.FormCreate: " + std::string(e.what()));
  }
}

TfrmTree::~TfrmTree() {
  try {
    // Bit 1 says the current item on the left is expanded, bit 2 the one on the right, so 3 means
    // both. They are gathered before the trees are emptied and stored under the database's GUID,
    // where FormShow looks for them.
    int bits = 0;
    if (QTreeWidgetItem* l = tvSubsystems_->currentItem(); l && l->isExpanded()) bits += 1;
    if (QTreeWidgetItem* r = tvDetail_->currentItem(); r && r->isExpanded()) bits += 2;
    // Clearing a tree moves its current item. Without this flag the handlers would run in the
    // middle of it and store a choice the user never made.
    changing_ = true;
    FreeNodeData(tvSubsystems_);
    FreeNodeData(tvDetail_);
    if (!ActiveConfig.DB_WORK_GUID.empty())
      WriteRegValue(ActiveConfig.DB_WORK_GUID, std::to_string(bits), kRootUser, kKeyShell);
    SetFormState(this);
  } catch (const std::exception& e) {
    LogError("TfrmTree.FormDestroy: " + std::string(e.what()));
  }
  // Outside the try block, so the flag and the window pointer are reset even when saving the state
  // has failed.
  ReindexWindowCheck = 0;
  if (treeWindow == this) treeWindow = nullptr;
}

std::string TfrmTree::GroupCaption() const { return FromQ(lblGroup_->text()); }
std::string TfrmTree::SubsystemCaption() const { return FromQ(lblSubsystem_->text()); }

// Null for an item without a record. The pointer leads into records_ and is good only until
// FreeNodeData empties that item's tree, so code that may cause a rebuild has to copy the record
// first, as PreStart does.
const TSubSystemData* TfrmTree::NodeOf(const QTreeWidgetItem* item) const {
  auto it = records_.find(item);
  return it == records_.end() ? nullptr : it->second.get();
}

QTreeWidgetItem* TfrmTree::AddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& caption,
                                   std::unique_ptr<TSubSystemData> record, bool hasChildren) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, Q(caption));
  // Forces the arrow on a node that has no child items yet; otherwise the user would have nothing
  // to click and its level would not get loaded.
  if (hasChildren) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  records_[item] = std::move(record);
  return item;
}

// Drops the records first and the items after. The records are keyed by item address, and an entry
// left behind could later be taken for that of a new item created at the same address.
void TfrmTree::FreeNodeData(QTreeWidget* tree) {
  std::function<void(QTreeWidgetItem*)> forget = [&](QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
    records_.erase(item);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) forget(tree->topLevelItem(i));
  tree->clear();
  // This pointer names an item that clear() has just deleted, so it must not outlive the tree's
  // contents.
  if (tree == tvDetail_) taskToSelect_ = nullptr;
  else subsystemToSelect_ = nullptr;
}

// Adds the groups whose ID_PARENT is `parentId`, as top-level items when `parent` is null. Only
// those get a bold caption and a forced arrow. The filter is taken off again at the end, since the
// same table also serves LoadUserMenu and must show all its rows there.
void TfrmTree::LoadSubsystemLevel(const std::string& parentId, QTreeWidgetItem* parent) {
  TZorvTable* t = DM ? DM->GettbLeftMenu2() : nullptr;
  if (!t || !t->Active()) return;
  t->SetFiltered(false);
  t->SetFilterText("ID_PARENT==" + xbase::stringLiteral(parentId));
  t->SetFiltered(true);
  for (t->First(); !t->Eof(); t->Next()) {
    auto record = std::make_unique<TSubSystemData>();
    record->Id = Cut38(FieldText(*t, "ID_GROUP"));
    record->IdParent = Cut38(FieldText(*t, "ID_PARENT"));
    std::string id = record->Id;
    QTreeWidgetItem* item = AddNode(tvSubsystems_, parent, FieldText(*t, "NAME_GROUP"), std::move(record), !parent);
    item->setData(0, Qt::UserRole, false);  // children not loaded yet
    if (!parent) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
    }
    if (base::equalNoCase1251(id, savedSvrid_)) subsystemToSelect_ = item;
  }
  t->SetFiltered(false);
  // Marked as read even if no row matched, so the level is not looked up again.
  if (parent) parent->setData(0, Qt::UserRole, true);
}

void TfrmTree::LoadNodeLevel(const std::string& parentId, QTreeWidgetItem* parent) {
  // Loading the top level replaces the right tree. The old nodes go even if the table then turns
  // out to be closed, so tasks of the previous subsystem are not left standing under the new one.
  if (!parent) FreeNodeData(tvDetail_);
  TZorvTable* t = DM ? DM->CreateDSStruct() : nullptr;
  if (!t || !t->Active()) return;
  // Both ends of the scope are the same value, which narrows the table to the rows of this one
  // parent. The rows are copied out and the scope dropped before the first node is added, so the
  // table is done with by the time the tree changes.
  t->SetScope(parentId, parentId);
  std::vector<std::pair<std::string, std::unique_ptr<TSubSystemData>>> rows;
  std::vector<bool> terminal;
  for (t->First(); !t->Eof(); t->Next()) {
    auto r = std::make_unique<TSubSystemData>();
    r->Id = Cut38(FieldText(*t, "ID"));
    r->IdParent = Cut38(FieldText(*t, "IDPARENT"));
    r->svrid = Cut38(FieldText(*t, "SVRID"));
    r->FuncName = FieldText(*t, "FUNCNAME");
    r->Params = FieldText(*t, "PARAMS");
    r->ModuleName = FieldText(*t, "MODULENAME");
    r->TypeRun = int32_t(FieldInt(*t, "TYPERUN"));
    data::Field* modal = t->FindField("MODALRUN");
    r->ModalRun = modal && modal->AsBoolean();
    terminal.push_back(FieldInt(*t, "ISTERMINAL") != 0);
    rows.emplace_back(FieldText(*t, "CAPTION"), std::move(r));
  }
  t->SetScoped(false);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Taken out before the record is moved into AddNode; after that rows[i].second is null and the
    // comparison below could not read the id from it.
    std::string id = rows[i].second->Id;
    QTreeWidgetItem* item = AddNode(tvDetail_, parent, rows[i].first, std::move(rows[i].second), !terminal[i]);
    item->setData(0, Qt::UserRole, false);
    if (id == savedDetid_) taskToSelect_ = item;
  }
  if (parent) parent->setData(0, Qt::UserRole, true);
}

void TfrmTree::Expanding(QTreeWidgetItem* item, bool left) {
  // Nothing is done for a level already read or already filled, so callers such as SaveTreeToFile
  // may call this on any node without doubling its children.
  if (!item || item->data(0, Qt::UserRole).toBool() || item->childCount() > 0) return;
  const TSubSystemData* r = NodeOf(item);
  if (!r) return;
  if (left) LoadSubsystemLevel(r->Id, item);
  else LoadNodeLevel(r->Id, item);
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TfrmTree::showEvent(QShowEvent* event) {
  TZ5Form::showEvent(event);
  // Showing the window again after it was hidden must not load the trees a second time, so
  // FormShow runs for the first show only.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TfrmTree::FormShow() {
  try {
    // Has a try block of its own so that a broken user menu does not keep the main tree from
    // loading. It comes first because it merges its entries into the tables that are read next.
    try {
      LoadUserMenu();
    } catch (const std::exception& e) {
      LogError("TfrmTree.FormShow: " + std::string(e.what()));
    }
    changing_ = true;
    LoadSubsystemLevel(kRootGroup, nullptr);
    CheckDatabaseSizes();
    bool ok = false;
    int bits = QString::fromStdString(ReadRegValue(ActiveConfig.DB_WORK_GUID, kRootUser, kKeyShell, "0")).toInt(&ok);
    if (!ok) bits = 0;
    // Opened and closed at once: the opening reads the levels below, so the saved subsystem can be
    // found wherever it lies, and the closing leaves the tree folded.
    ExpandAll(tvSubsystems_, true);
    ExpandAll(tvSubsystems_, false);
    changing_ = false;
    QTreeWidgetItem* left = subsystemToSelect_ ? subsystemToSelect_ : tvSubsystems_->topLevelItem(0);
    if (left) {
      tvSubsystems_->setCurrentItem(left);
      // Called directly as well, because setCurrentItem sends no signal for an item that had
      // already become current while changing_ was set, and the right tree would then stay empty.
      SubsystemChanged(left);
      left->setExpanded(bits & 1);
    }
    ExpandAll(tvDetail_, false);
    // Looked at only now, since SubsystemChanged has just filled the right tree and noted the
    // saved task if it came across it. It reads the tree to its full depth, so a task deep in a
    // branch is found too.
    QTreeWidgetItem* right = taskToSelect_ ? taskToSelect_ : tvDetail_->topLevelItem(0);
    if (right) {
      tvDetail_->setCurrentItem(right);
      right->setExpanded(bits & 2);
    }
    tvDetail_->setFocus();
  } catch (const std::exception& e) {
    LogError("TfrmTree.FormShow: " + std::string(e.what()));
  }
}

void TfrmTree::LoadUserMenu() {
  // Emptied before any of the checks, so captions from an earlier load do not survive when the
  // file is absent or a table is closed.
  UserMenuCaptions().clear();
  auto path = base::findExisting(base::joinPath(ActiveConfig.DB_WORK_PATH, "userbdll.txt"));
  if (!path || !DM) return;
  TZorvTable* groups = DM->GettbLeftMenu2();
  TZorvTable* tree = DM->CreateDSStruct();
  if (!groups || !tree || !groups->Active() || !tree->Active()) return;
  auto text = base::readFile(*path);
  if (!text) return;
  MergeUserMenu(*groups, *tree, ParseUserMenu(*text), &UserMenuCaptions());
}

// Rebuilds the right tree for the chosen subsystem. A group puts its own subsystems there as
// top-level nodes, while a subsystem without children gets its tasks. Painting is off meanwhile
// and has to be switched back on along both ways out, as does changing_, or the window would stop
// repainting or reacting.
void TfrmTree::SubsystemChanged(QTreeWidgetItem* item) {
  if (changing_ || !item) return;
  const TSubSystemData* r = NodeOf(item);
  if (!r) return;
  try {
    WriteRegValue("SVRID", r->Id, kRootUser, kKeyShell);
    setUpdatesEnabled(false);
    changing_ = true;
    std::string subsystemCaption;
    // A group not yet read counts as one because of its arrow. After reading, only real children
    // decide, so a group that proves empty is handled as a single subsystem.
    bool group = HasChildren(item);
    if (group && !item->data(0, Qt::UserRole).toBool()) Expanding(item, true);
    group = item->childCount() > 0;
    if (group) {
      FreeNodeData(tvDetail_);
      for (int i = 0; i < item->childCount(); ++i) {
        const TSubSystemData* child = NodeOf(item->child(i));
        if (!child) continue;
        auto record = std::make_unique<TSubSystemData>();
        record->Id = child->Id;
        record->IdParent = child->IdParent;
        // The node stands for the subsystem itself: without its GUID the rights checks made on
        // it (the report designer's) would read no subsystem code.
        record->svrid = child->Id;
        QTreeWidgetItem* top = AddNode(tvDetail_, nullptr, FromQ(item->child(i)->text(0)), std::move(record), true);
        top->setData(0, Qt::UserRole, false);
        if (child->Id == savedDetid_) taskToSelect_ = top;
      }
      lblGroup_->setText(item->text(0));
      subsystemCaption = item->childCount() ? FromQ(item->child(0)->text(0)) : std::string();
    } else {
      LoadNodeLevel(r->Id, nullptr);
      subsystemCaption = FromQ(item->text(0));
      lblGroup_->setText(item->parent() ? item->parent()->text(0) : QString());
    }
    // Lifted before the first node is selected, so that DetailChanged runs for it and DETID
    // follows the new subsystem. The opening and closing in between reads all levels of the right
    // tree.
    changing_ = false;
    ExpandAll(tvDetail_, true);
    ExpandAll(tvDetail_, false);
    if (QTreeWidgetItem* first = tvDetail_->topLevelItem(0)) tvDetail_->setCurrentItem(first);
    imgSubSystem_->clear();
    lblSubsystem_->setText(Q(subsystemCaption));
    // The icon is looked up by the caption of the subsystem shown, which for a group is its first
    // child. With no such file the label stays blank, as it was cleared above.
    if (auto icon = base::findExisting(base::joinPath(ActiveConfig.APP_PATH, "Imgs\\Subsystems\\" + subsystemCaption + ".ico")))
      imgSubSystem_->setPixmap(QPixmap(QString::fromStdString(*icon)).scaled(32, 32));
    setUpdatesEnabled(true);
  } catch (const std::exception& e) {
    changing_ = false;
    setUpdatesEnabled(true);
    LogError("TfrmTree.tvSubsystemsChang: " + std::string(e.what()));
  }
}

void TfrmTree::DetailChanged(QTreeWidgetItem* item) {
  if (changing_ || !item) return;
  try {
    if (const TSubSystemData* r = NodeOf(item)) WriteRegValue("DETID", r->Id, kRootUser, kKeyShell);
  } catch (const std::exception& e) {
    LogError("TfrmTree.tvDetailChange: " + std::string(e.what()));
  }
}

bool TfrmTree::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A double click starts a node only on its caption. Where the pointer is comes with the click
  // itself too: a pointer that rested there while the tree was rebuilt sent no move.
  const bool detailView = watched == tvDetail_->viewport();
  if ((detailView || watched == tvSubsystems_->viewport()) &&
      (type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick)) {
    QTreeWidget* tree = detailView ? tvDetail_ : tvSubsystems_;
    auto* m = static_cast<QMouseEvent*>(event);
    QPoint at = m->position().toPoint();
    QTreeWidgetItem* item = tree->itemAt(at);
    bool over = false;
    if (item) {
      QRect r = tree->visualItemRect(item);
      QFont font = tree->font();
      // Measured with the item's own weight, because a bold caption is wider and its right end
      // would otherwise not count as a hit.
      font.setBold(item->font(0).bold());
      int textWidth = QFontMetrics(font).horizontalAdvance(item->text(0));
      // If the row starts at x = 38 and the text is 100 wide, positions 42 to 142 count as the
      // caption. The arrow to the left and the empty space to the right do not.
      int indent = r.left() + 4;
      over = at.x() >= indent && at.x() <= indent + textWidth;
    }
    (detailView ? overLabel_ : overSubsystemLabel_) = over;
    return false;
  }
  bool left = watched == tvSubsystems_, right = watched == tvDetail_;
  if (!left && !right) return TZ5Form::eventFilter(watched, event);
  if (type == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // A held key repeats: the node toggles or starts once, as the key first went down.
    if (enter && k->isAutoRepeat()) return true;
    if (enter) {
      try {
        if (left) {
          QTreeWidgetItem* item = tvSubsystems_->currentItem();
          if (HasChildren(item)) item->setExpanded(!item->isExpanded());
        } else {
          // Enter only arms the start here, and the key's release carries it out. A release whose
          // press went to another window finds the mark unset and starts nothing.
          EnterMark = true;
        }
      } catch (const std::exception& e) {
        LogError("TfrmTree.tvSubsystemsKeyDown: " + std::string(e.what()));
      }
      return true;
    }
    // No incremental search: typed characters are swallowed.
    if (!k->text().isEmpty() && k->text().at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return true;
    return false;
  }
  if (type == QEvent::KeyRelease && right) {
    auto* k = static_cast<QKeyEvent*>(event);
    // A release that comes from key repeat is swallowed with the mark left on, so the task starts
    // when the key is really let go.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->isAutoRepeat()) return true;
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && EnterMark) {
      try {
        // Cleared before the start, so another release that arrives while the task is opening
        // cannot start it again.
        EnterMark = false;
        PreStart(true);
      } catch (const std::exception& e) {
        LogError("TfrmTree.tvDetailKeyUp: " + std::string(e.what()));
      }
      return true;
    }
  }
  return false;
}

// Refuses every request to close, so the tree stays until it is deleted.
void TfrmTree::closeEvent(QCloseEvent* event) { event->ignore(); }

// Acts on the right tree's current item: a leaf is started, a branch is opened or closed if
// `toggle` is set and left alone if not. With nothing selected it does nothing.
void TfrmTree::PreStart(bool toggle) {
  try {
    QTreeWidgetItem* item = tvDetail_->currentItem();
    if (!item) return;
    if (!HasChildren(item)) {
      const TSubSystemData* r = NodeOf(item);
      if (!r) throw std::runtime_error(W("Не найден узел!"));
      TSubSystemData node = *r;  // the start may rebuild the tree
      StartForm(&node);
    } else if (toggle) {
      item->setExpanded(!item->isExpanded());
    }
  } catch (const std::exception& e) {
    LogError("TfrmTree.PreStart: " + std::string(e.what()));
  }
}

std::string TfrmTree::GetIdSelectedNode() const {
  try {
    const TSubSystemData* r = NodeOf(tvDetail_->currentItem());
    return r ? r->Id : std::string();
  } catch (const std::exception& e) {
    LogError("GetIdSelectedNode: " + std::string(e.what()));
    return {};
  }
}

std::string TfrmTree::GetCodeSubsystem() const {
  try {
    const TSubSystemData* r = NodeOf(tvDetail_->currentItem());
    return r ? GetCodeARM_by_SubSystemGuid(r->svrid) : std::string();
  } catch (const std::exception& e) {
    LogError("GetCodeSubsystem: " + std::string(e.what()));
    return {};
  }
}

std::string TfrmTree::GetIdSubSystem() const {
  try {
    const TSubSystemData* r = NodeOf(tvDetail_->currentItem());
    // The id is given only when a code is found for it; a node whose svrid has no code yields
    // empty text, the same answer as for no selection.
    return r && !GetCodeARM_by_SubSystemGuid(r->svrid).empty() ? r->svrid : std::string();
  } catch (const std::exception& e) {
    LogError("GetIdSubSystem: " + std::string(e.what()));
    return {};
  }
}

std::string TfrmTree::GetAppReportId() const {
  try {
    QTreeWidgetItem* item = tvSubsystems_->currentItem();
    if (!item) return {};
    // A group stands for its first child, the same one whose caption SubsystemChanged shows in the
    // header.
    if (item->childCount() > 0) item = item->child(0);
    const TSubSystemData* r = NodeOf(item);
    if (!r) return {};
    return GetTableFieldValue("AppIdRepId", "IdRep", true, "IdApp==" + sql::foxString(r->Id));
  } catch (...) {
    ReportException("TfrmTree.GetAppReportId");
    return {};
  }
}

// For "A;B;C", A is sought among the top-level subsystems, B at the top of the right tree and C
// below B. A caption that is not found ends the search with nothing started, though the nodes
// passed so far stay selected. A path of one part only selects the subsystem.
void TfrmTree::RunNodeByPath(const std::string& path) {
  std::vector<std::string> parts;
  Split(";", path, parts, true);
  if (parts.empty()) return;
  QTreeWidgetItem* subsystem = ChildByText(tvSubsystems_, nullptr, parts[0]);
  if (!subsystem) return;
  // This has to come before the search on the right: the change of selection runs SubsystemChanged
  // at once, and that fills the tree the next captions are looked for in.
  tvSubsystems_->setCurrentItem(subsystem);
  QTreeWidgetItem* found = nullptr;
  for (size_t i = 1; i < parts.size(); ++i) {
    // A branch not read yet has no child items to compare, so its level is loaded first.
    if (found && !found->data(0, Qt::UserRole).toBool() && HasChildren(found)) Expanding(found, false);
    QTreeWidgetItem* next = ChildByText(tvDetail_, found, parts[i]);
    if (!next) return;
    found = next;
    tvDetail_->setCurrentItem(found);
  }
  if (found) PreStart(false);
}

// Writes one line per leaf, in the form RunNodeByPath takes. The walk goes through the live trees,
// so each subsystem in turn becomes the current one and the last stays selected afterwards.
bool TfrmTree::SaveTreeToFile(const std::string& fileName) {
  std::string lines;
  // Every leaf below `item`, its path of captions after the subsystem's; branches not read yet are
  // read on the way.
  std::function<void(QTreeWidgetItem*, const std::string&, const std::string&)> walk =
      [&](QTreeWidgetItem* item, const std::string& root, const std::string& above) {
        if (HasChildren(item)) Expanding(item, false);
        std::string path = above + FromQ(item->text(0)) + ";";
        if (item->childCount() == 0) {
          // For leaf C below B in subsystem A, `path` is "B;C;"; the last semicolon is cut off and
          // the line reads "A;B;C".
          lines += root + ";" + path.substr(0, path.size() - 1) + "\r\n";
          return;
        }
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), root, path);
      };
  for (int i = 0; i < tvSubsystems_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tvSubsystems_->topLevelItem(i);
    tvSubsystems_->setCurrentItem(root);
    for (int j = 0; j < tvDetail_->topLevelItemCount(); ++j) walk(tvDetail_->topLevelItem(j), FromQ(root->text(0)), "");
  }
  // The name is the system's text: a folder or name in Russian letters is found or made as the
  // disk spells it.
  std::string error;
  if (base::writeFileAtomic(base::resolveForCreate(fileName), lines, &error)) return true;
  LogError("SaveTreeToFile: " + base::utf8ToCp1251(error));
  return false;
}

void TfrmTree::CheckDatabaseSizes() {
  const std::string& folder = ActiveConfig.DbFolder;
  const int64_t limit = 1700000000;
  auto over = [&](const char* file) { return FileSizeExceeds(base::joinPath(folder, file), limit); };
  auto warn = [](const std::string& text) { ShowMessage(text, diExclamation); };
  // One file over the limit is enough for the message, and the second is then not tested. The loop
  // below stops at its first hit for the same reason: the user sees one message per kind of data,
  // at most three in all.
  if (over("SCLAD\\mdocm.dbf") || over("ZAPAS\\mdocm.dbf"))
    warn(W("Размер базы данных с документами движения ТМЦ приближается к критическому.``Необходимо выполнить закрытие "
           "периода в приложении \"Товары. Продукция\" (Сырье.Материалы).``Рекомендуется предварительно закрыть периоды "
           "в приложениях \"Закупки.Поставщики\" и \"Продажи.Клиенты\"."));
  for (const char* file : {"ZAPAS\\MKART.dbf", "ZAPAS\\MLABEL.dbf", "ZAPAS\\SPRP_ART.dbf", "SCLAD\\MKART.dbf",
                           "SCLAD\\MLABEL.dbf", "SCLAD\\SPRP_ART.dbf"})
    if (over(file)) {
      warn(W("Размер базы данных со справочными данными (номенклатура, картотека, справочник партий)``в приложении "
             "\"Товары. Продукция\" (\"Сырье.Материалы\") приближается к критическому.``Необходимо закрыть неактульные "
             "позиции и удалить закрытые карточки``в режиме \"Специальные режимы\" - \"Закрытые карточки\"."));
      break;
    }
  if (over("main.dbf"))
    warn(W("Размер базы данных с книгой хозяственных операций приближается к критическому.``Необходимо выполнить "
           "закрытие периода в приложении \"Бухгалтерский учет\"."));
}

void TfrmTree::SetTreeFontSize(int size) {
  for (QTreeWidget* t : {tvSubsystems_, tvDetail_}) {
    // The caption test in eventFilter measures with the tree's font, so the area that reacts to a
    // double click follows the new size.
    QFont f = t->font();
    f.setPointSize(size);
    t->setFont(f);
  }
}

void TfrmTree::EnablePanels() {
  pnlLeft_->setEnabled(true);
  pnlRight_->setEnabled(true);
}

}  // namespace zorv
