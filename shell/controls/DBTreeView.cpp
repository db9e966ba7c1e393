/*
 * Shows records linked by identifier and parent identifier as a tree, and keeps the selected node
 * and the data set's current record together. RebuildTree reads the roots and the first root's
 * children; deeper levels are read by LoadChildren when a node is expanded. Each real node carries
 * its record's identifier, by which SeekTo and OnNodeRecord find the record again. Reading moves
 * the data set and changes the tree, so syncLock_, expansionLock_ and undoing_ keep the handlers
 * from answering changes the tree makes itself.
 */
#include "shell/controls/DBTreeView.h"

#include <QKeyEvent>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/PlainControls.h"
#include "shell/core/NewDataset.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

const char* const kRecordNotFound = "\xC7\xE0\xEF\xE8\xF1\xFC \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xE0.";  // "Запись не найдена."
const char* const kIncorrectType = ": Incorrect field type";
const char* const kSameField = ": IDField and ParendIDField cann't refer to the same field!";
const char* const kIdNotDefined = ": IDField not defined or of incorrect type";
const char* const kParentNotDefined = ": ParentIDField not defined or of incorrect type";
// ": IDField и ParendIDField не могут ссылаться на одно поле !"
const char* const kSameFieldRu =
    ": IDField \xE8 ParendIDField \xED\xE5 \xEC\xEE\xE3\xF3\xF2 \xF1\xF1\xFB\xEB\xE0\xF2\xFC\xF1\xFF \xED\xE0 "
    "\xEE\xE4\xED\xEE \xEF\xEE\xEB\xE5 !";

// Identifiers are read with AsInteger even from a Float field, so they have to be whole numbers.
bool IsIdType(data::FieldType t) {
  using data::FieldType;
  return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float;
}

// A node's data: the record's identifier.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

TDBTreeView::TDBTreeView(ui::Component* owner) : xbWidget<QTreeWidget>(owner) {
  setHeaderHidden(true);
  setColumnCount(1);
  // SetReadOnly(false) sets this same pair of triggers again; the two places have to agree.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  link_.OnDataChange = [this] { DataSetChanged(); };
  link_.OnActiveChange = [this] {
    if (link_.Active()) RebuildTree();
    else clear(), records_.clear();
  };
  QObject::connect(this, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* n) { Expanded(n); });
  QObject::connect(this, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* n) { Collapsed(n); });
  QObject::connect(this, &QTreeWidget::currentItemChanged,
                   [this](QTreeWidgetItem* n, QTreeWidgetItem* previous) { CurrentChanged(n, previous); });
  // Qt sends itemChanged for changes made by code as well as by the user, which is why code that
  // sets captions blocks signals or holds syncLock_.
  QObject::connect(this, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* n) { CaptionEdited(n); });
}

// The link is cut while the members its callbacks use still exist. An exception leaving a
// destructor would end the program, so it is logged instead.
TDBTreeView::~TDBTreeView() {
  try {
    link_.SetDataSource(nullptr);
  } catch (const std::exception& e) {
    LogError("TDBTreeView.Destroy: " + std::string(e.what()));
  }
}

// Pads the number with blanks on the left to ten places: 42 becomes eight blanks and "42". For
// identifiers from 0 up to ten digits, byte order is thus number order. The indexes named by
// TreeIndex and SeekIndex need keys of the same form for a lookup to match.
std::string TDBTreeView::KeyOf(int64_t id) {
  char key[32];
  std::snprintf(key, sizeof key, "%10lld", static_cast<long long>(id));
  return key;
}

// Gives 0 for no node and also for a placeholder, which carries no identifier.
int64_t TDBTreeView::NodeId(const QTreeWidgetItem* node) { return node ? node->data(0, kIdRole).toLongLong() : 0; }

TApolloTable* TDBTreeView::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

// dataSource_ is set before the link, because the link's callbacks reach the data set through it.
void TDBTreeView::SetDataSource(TDataSource* source) {
  dataSource_ = source;
  link_.SetDataSource(source ? &source->Source : nullptr);
  if (link_.Active()) RebuildTree();
}

void TDBTreeView::Warn(const std::string& text) const {
  ui::MessageBoxParams p;
  p.caption = ActiveConfig.Title;
  p.text = text;
  p.buttons = {ui::okButton()};
  p.icon = ui::MessageIcon::Warning;
  ui::messageBox(p);
}

// The result is false both for a missing field and for one of the wrong type; exists tells the two
// apart.
bool TDBTreeView::AllowedIdField(const std::string& name, bool* exists) const {
  TApolloTable* ds = DataSet();
  data::Field* f = ds ? ds->FindField(name) : nullptr;
  if (exists) *exists = f != nullptr;
  return f && IsIdType(f->DataType());
}

// Serves both identifier setters. Names are tested only while the data set is active, and even
// then a name the set lacks is accepted; CheckFields tests again before the tree is read. A
// refused name leaves the property and the tree as they were.
bool TDBTreeView::SetIdProperty(std::string& property, const std::string& other, std::string name) {
  TApolloTable* ds = DataSet();
  if (ds && ds->Active() && !name.empty()) {
    bool exists = false;
    if (!AllowedIdField(name, &exists) && exists) {
      Warn(this->name() + kIncorrectType);
      return false;
    }
    if (name == other) {
      Warn(this->name() + kSameField);
      return false;
    }
  }
  property = std::move(name);
  if (link_.Active()) RebuildTree();
  return true;
}

void TDBTreeView::SetIDField(std::string name) { SetIdProperty(idField_, parentIdField_, std::move(name)); }

void TDBTreeView::SetParentIDField(std::string name) { SetIdProperty(parentIdField_, idField_, std::move(name)); }

void TDBTreeView::SetRootID(int64_t id) {
  rootId_ = id;
  RebuildTree();
}

// Stands before each reading of the tree, since the setters may have taken names untested. An
// exception counts as a failed check, so RebuildTree returns before it has taken its locks.
bool TDBTreeView::CheckFields() {
  if (!link_.Active()) return false;
  try {
    if (!AllowedIdField(idField_, nullptr)) {
      Warn(name() + kIdNotDefined);
      return false;
    }
    if (!AllowedIdField(parentIdField_, nullptr)) {
      Warn(name() + kParentNotDefined);
      return false;
    }
    // Upper-casing makes names that differ only in letter case count as the same field.
    if (base::upper1251(idField_) == base::upper1251(parentIdField_)) {
      Warn(name() + kSameFieldRu);
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Goes to the first record when the identifier is not found. Where the position must survive a
// failed search, OnNodeRecord is used instead.
void TDBTreeView::SeekTo(int64_t id) {
  TApolloTable* ds = DataSet();
  if (!ds) return;
  if (DsSeekKey(ds, XbsArg::Text(KeyOf(id)), &SeekIndex, false) != 1) ds->First();
}

// Answers whether the data set now stands on the record with this identifier, moving it there if
// needed. CaptionEdited relies on this before it writes, so that a caption does not land in
// another record.
bool TDBTreeView::OnNodeRecord(int64_t id) {
  TApolloTable* ds = DataSet();
  data::Field& idField = ds->FieldByName(idField_);
  if (!ds->Eof() && idField.AsInteger() == id) return true;
  // The data set may stand elsewhere (another control on it moved it), or the record may be gone
  // (deleted from another desktop since the tree was read): then it stays where it was.
  data::Bookmark before = ds->GetBookmark();
  if (DsSeekKey(ds, XbsArg::Text(KeyOf(id)), &SeekIndex, false) == 1 && !ds->Eof() && idField.AsInteger() == id) return true;
  if (!before.empty()) ds->GotoBookmark(before);
  return false;
}

// Reads one level below parent, or the top level when parent is null. Callers hold syncLock_,
// block signals and disable the data set's controls, because the walk moves the record and each
// setText would otherwise reach CaptionEdited.
void TDBTreeView::LoadChildren(QTreeWidgetItem* parent, int64_t parentId) {
  TApolloTable* ds = DataSet();
  // The place to return to is kept as an identifier, read before new nodes are added; without a
  // selection it is the root's.
  int64_t back = currentItem() ? NodeId(currentItem()) : rootId_;
  std::string key = KeyOf(parentId);
  // Both ends of the range are the same key, which narrows the walk to the records of one parent.
  DsScopeRange(ds, XbsArg::Text(key), XbsArg::Text(key), &TreeIndex);
  data::Field& id = ds->FieldByName(idField_);
  data::Field& parentField = ds->FieldByName(parentIdField_);
  data::Field& terminal = ds->FieldByName("IsTerminal");
  for (ds->First(); !ds->Eof(); ds->Next()) {
    // The scope goes by the index key's text; the parent field itself has the last word.
    if (parentField.AsInteger() != parentId) continue;
    const std::string caption = RecordCaption();
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, QtText(caption));
    node->setData(0, kIdRole, qlonglong(id.AsInteger()));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    // Qt draws an expand button only for a node with children, so a record not marked terminal
    // gets a placeholder. Expanding the node replaces it with the real children, and if there are
    // none the button disappears.
    if (!terminal.AsBoolean()) new QTreeWidgetItem(node, QStringList(kPlaceholder));
    // An entry starts with the identifier as text, followed by the StoredFieldsList values in the
    // order of that list.
    std::vector<std::string> record{std::to_string(id.AsInteger())};
    for (const std::string& f : StoredFieldsList) record.push_back(ds->FieldByName(f).AsString());
    records_.push_back(std::move(record));
  }
  // The range is lifted before going back, as the record to return to may belong to another
  // parent.
  DsScopeRange(ds, XbsArg::Item(nullptr), XbsArg::Item(nullptr), nullptr);
  SeekTo(back);
}

// Joins the fields named in DisplayField, separated there by semicolons: values "12" and "Cash"
// with the delimiter " - " give "12 - Cash". Trailing blanks of fixed-width fields are cut before
// joining.
std::string TDBTreeView::RecordCaption() const {
  TApolloTable* ds = DataSet();
  std::vector<std::string> shown;
  Split(";", DisplayField, shown, true, {}, true);
  std::string caption;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i) caption += DisplayFieldDelimiter;
    caption += base::trimRightBlanks(ds->FieldByName(shown[i]).DisplayText());
  }
  return caption;
}

// Reads the tree anew from RootID and tries to keep the selection. Only the top level and the
// first node's children are loaded, so a selection deeper down or under another root falls back to
// the first node.
void TDBTreeView::RebuildTree() {
  TApolloTable* ds = DataSet();
  // Both index names are needed: TreeIndex for reading a level, SeekIndex for finding a record.
  if (expansionLock_ || !ds || base::trimBlanks(TreeIndex).empty() || base::trimBlanks(SeekIndex).empty()) return;
  if (!CheckFields() || ds->IsEmpty()) return;
  // The lock is taken after the early returns, which would leave it set. From here on a failure is
  // caught and logged so that EnableControls and the unlocking below are still reached.
  syncLock_ = true;
  const QSignalBlocker quiet(this);
  ds->DisableControls();
  try {
    // The node selected before is found again by its identifier, not by its position, which
    // moves when nodes come or go above it.
    int64_t selected = currentItem() ? NodeId(currentItem()) : rootId_;
    bool hadSelection = currentItem() != nullptr;
    // Where the data set stood: reading the levels moves it, and it goes back there when the
    // selection stays (a rebuild after someone else moved it does not pull it back).
    data::Bookmark before = ds->GetBookmark();
    clear();
    records_.clear();
    LoadChildren(nullptr, rootId_);
    if (topLevelItemCount() > 0) {
      QTreeWidgetItem* first = topLevelItem(0);
      // Signals are blocked, so setExpanded does not lead to Expanded; the placeholder is removed
      // and the children are read by hand.
      qDeleteAll(first->takeChildren());
      LoadChildren(first, NodeId(first));
      first->setExpanded(true);
      QTreeWidgetItem* again = nullptr;
      // A placeholder reads as identifier 0 and could pass for a selected record 0, hence the test
      // of its text.
      for (QTreeWidgetItemIterator it(this); *it && hadSelection; ++it)
        if (NodeId(*it) == selected && (*it)->text(0) != kPlaceholder) again = *it;
      setCurrentItem(again ? again : first);
      if (again && !before.empty()) ds->GotoBookmark(before);
      else SeekTo(NodeId(currentItem()));
    }
  } catch (const std::exception& e) {
    LogError("TDBTreeView.RebuildTree: " + std::string(e.what()));
  }
  // The controls are enabled while syncLock_ is still set, so a change notice sent at this point
  // does not start another rebuild.
  ds->EnableControls();
  syncLock_ = false;
  // Fires after the lock is released, and also when the reading failed and was logged.
  Fire(OnRebuildTree);
}

// Asks a handler for leave; without a handler the answer is yes. The cancel member works the other
// way round here: it starts as true, true means go on, and a handler refuses by setting it to
// false.
bool TDBTreeView::Allowed(const ui::EventHandler& h, QTreeWidgetItem* node) {
  if (!h.assigned()) return true;
  ui::EventArgs a;
  a.sender = this;
  a.index = int(NodeId(node));
  a.text = node ? TextOf(node->text(0)) : std::string();
  a.cancel = true;  // var Allow
  ui::fireEvent(h, a);
  return a.cancel;
}

void TDBTreeView::Notify(const ui::EventHandler& h, QTreeWidgetItem* node) {
  if (!h.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  a.index = int(NodeId(node));
  a.text = node ? TextOf(node->text(0)) : std::string();
  ui::fireEvent(h, a);
}

// Qt reports an expansion after it has happened, so a refusal has to fold the node again. undoing_
// keeps that from arriving in Collapsed, which would ask OnCollapsing and replace the children.
void TDBTreeView::Expanded(QTreeWidgetItem* node) {
  if (undoing_ || expansionLock_) return;
  if (!Allowed(OnExpanding, node)) {
    // Refused: the node folds back as it was, its children untouched.
    undoing_ = true;
    node->setExpanded(false);
    undoing_ = false;
    return;
  }
  ExpandedAllowed(node);
  Notify(OnExpanded, node);
}

// Reads the children at each expansion, so the level shows the records as they are now.
// expansionLock_ makes RebuildTree return at once; a rebuild in the middle would delete the node
// being filled.
void TDBTreeView::ExpandedAllowed(QTreeWidgetItem* node) {
  TApolloTable* ds = DataSet();
  if (!ds || !link_.Active()) return;
  expansionLock_ = syncLock_ = true;
  const QSignalBlocker quiet(this);
  ds->DisableControls();
  try {
    qDeleteAll(node->takeChildren());
    LoadChildren(node, NodeId(node));
  } catch (const std::exception& e) {
    LogError("TDBTreeView.Expand: " + std::string(e.what()));
  }
  ds->EnableControls();
  expansionLock_ = syncLock_ = false;
}

// Discards the children and puts a placeholder back, so that the next expansion reads them from
// the data set again.
void TDBTreeView::Collapsed(QTreeWidgetItem* node) {
  if (undoing_) return;
  if (!Allowed(OnCollapsing, node)) {
    undoing_ = true;
    node->setExpanded(true);
    undoing_ = false;
    return;
  }
  // A selected node below goes with the children: the selection, and the data set with it, move
  // up to the collapsed node (the removal itself changes the selection without a signal).
  bool selectionBelow = false;
  // The walk starts at the parent of the selected node, so a selection on the collapsed node
  // itself does not count as below it.
  for (QTreeWidgetItem* up = currentItem() ? currentItem()->parent() : nullptr; up && !selectionBelow; up = up->parent())
    selectionBelow = up == node;
  {
    const QSignalBlocker quiet(this);
    qDeleteAll(node->takeChildren());
    new QTreeWidgetItem(node, QStringList(kPlaceholder));
    if (selectionBelow) setCurrentItem(node);
  }
  // The selection moved with signals blocked, so Selected is called directly; OnChanging is not
  // asked for this move.
  if (selectionBelow && !syncLock_) Selected(node);
  Notify(OnCollapsed, node);
}

void TDBTreeView::CurrentChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
  // Qt passes a null node when no item is current any longer; there is no record to go to then.
  if (syncLock_ || undoing_ || !node) return;
  if (!Allowed(OnChanging, node)) {
    // Refused: the selection goes back to the node it left.
    undoing_ = true;
    setCurrentItem(previous);
    undoing_ = false;
    return;
  }
  Selected(node);
}

// syncLock_ covers the search, because moving the data set may come back through DataSetChanged
// and rebuild the tree. OnChange is told afterwards with the lock released, even if the search
// failed or the link is not active.
void TDBTreeView::Selected(QTreeWidgetItem* node) {
  if (link_.Active()) {
    syncLock_ = true;
    try {
      SeekTo(NodeId(node));
    } catch (const std::exception& e) {
      LogError("TDBTreeView.Change: " + std::string(e.what()));
    }
    syncLock_ = false;
  }
  Notify(OnChange, node);
}

bool TDBTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Only a step that would open the caption's editor asks the handlers (a click that merely
  // selects does not); a read-only tree opens none.
  const bool opens = state() != QAbstractItemView::EditingState && index.isValid() &&
                     (index.flags() & Qt::ItemIsEditable) &&
                     (trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger));
  if (opens) {
    // A data set that takes no changes gets no caption typed for it either.
    if (readOnly_ || (DataSet() && !DataSet()->CanModify())) return false;
    QTreeWidgetItem* node = itemFromIndex(index);
    // The two events are asked in turn, and a refusal by OnEditing spares OnEditingNode the
    // question. Returning false tells the view that no editor was opened.
    if (!Allowed(OnEditing, node) || !Allowed(OnEditingNode, node)) return false;
  }
  return xbWidget<QTreeWidget>::edit(index, trigger, event);
}

// Writes a typed caption into the node's record. The order matters: OnEdited may change the text
// first, then the record is found, edited and posted, and OnEditNode is told only after a
// successful post.
void TDBTreeView::CaptionEdited(QTreeWidgetItem* node) {
  TApolloTable* ds = DataSet();
  if (syncLock_ || !ds || !link_.Active() || !node) return;
  syncLock_ = true;
  // OnEdited may change the caption that is stored (var S).
  std::string caption = TextOf(node->text(0));
  if (OnEdited.assigned()) {
    ui::EventArgs a;
    a.sender = this;
    a.index = int(NodeId(node));
    a.text = caption;
    ui::fireEvent(OnEdited, a);
    if (a.text != caption) {
      caption = a.text;
      const QSignalBlocker quiet(this);
      node->setText(0, QtText(caption));
    }
  }
  bool stored = false;
  try {
    using S = data::DataSetState;
    // The record is looked up only in the Browse state. A data set already editing or inserting is
    // not moved, since that would end the edit; the caption goes into its open record.
    if (ds->State() == S::Browse && !OnNodeRecord(NodeId(node))) throw Z5ShowWarning(kRecordNotFound);
    if (ds->State() != S::Edit && ds->State() != S::Insert) ds->Edit();
    ds->FieldByName(DisplayField).SetAsString(caption);
    ds->Post();
    stored = true;
  } catch (const std::exception& e) {
    // Cancelling brings an open edit back to Browse, the state the look-up below depends on.
    if (ds->State() == data::DataSetState::Edit) ds->Cancel();
    ReportException(e, "TDBTreeView.Edit");
    // The node shows what its record holds, not the caption that was refused; a node whose record
    // is gone (deleted elsewhere) goes when the tree is read again, once the editor has closed.
    bool shown = false;
    // The user has already been told of the first failure, so a second one while restoring the
    // caption is just logged.
    try {
      if (ds->State() == data::DataSetState::Browse && OnNodeRecord(NodeId(node))) {
        const QSignalBlocker quiet(this);
        node->setText(0, QtText(RecordCaption()));
        shown = true;
      }
    } catch (const std::exception& again) {
      LogError("TDBTreeView.Edit: " + std::string(again.what()));
    }
    // Not over a record being edited or inserted elsewhere: reading the tree would end that edit.
    if (!shown && ds->State() == data::DataSetState::Browse)
      QMetaObject::invokeMethod(this, [this] { RebuildTree(); }, Qt::QueuedConnection);
  }
  syncLock_ = false;
  if (stored) Notify(OnEditNode, node);
}

void TDBTreeView::DataSetChanged() {
  // The locks filter out changes caused by the tree's own reading and seeking; a tree that is not
  // visible is not read again here.
  if (syncLock_ || expansionLock_ || !isVisible()) return;
  // A record being edited or inserted (by a field of the form, by the script) is left where it
  // is: reading the tree moves the data set, which would end that edit. The tree is read again
  // when the record is posted or cancelled.
  if (TApolloTable* ds = DataSet();
      ds && (ds->State() == data::DataSetState::Edit || ds->State() == data::DataSetState::Insert))
    return;
  RebuildTree();
}

// Enter folds or unfolds a node that has children. While a caption is being edited the key belongs
// to the editor, and in each case the base class still gets it.
void TDBTreeView::keyPressEvent(QKeyEvent* e) {
  bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (enter && state() != QAbstractItemView::EditingState)
    if (QTreeWidgetItem* node = currentItem(); node && node->childCount() > 0) node->setExpanded(!node->isExpanded());
  xbWidget<QTreeWidget>::keyPressEvent(e);
}

// The triggers stop editing by key or click, while edit() tests readOnly_ as well, because a call
// with AllEditTriggers opens an editor whatever the triggers are.
void TDBTreeView::SetReadOnly(bool value) {
  readOnly_ = value;
  setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Builds the published description on the first call and keeps it until the program ends, so the
// returned reference stays valid.
const ui::ClassInfo& TDBTreeView::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TDBTreeView", &xbControl::staticClassInfo());
    // Properties given with a setter, such as IDField or RootID, run its checks and rebuild the
    // tree; those given as a plain member, such as TreeIndex, are stored without a rebuild.
    // HideSelection reads as true and ignores what is written.
    ui::ClassBuilder<TDBTreeView>(*ci)
        .text("IDField", &TDBTreeView::IDField, &TDBTreeView::SetIDField)
        .text("ParentIDField", &TDBTreeView::ParentIDField, &TDBTreeView::SetParentIDField)
        .integer("RootID", &TDBTreeView::RootID, &TDBTreeView::SetRootID)
        .text("DisplayField", &TDBTreeView::DisplayField)
        .text("DisplayFieldDelimiter", &TDBTreeView::DisplayFieldDelimiter)
        .text("TreeIndex", &TDBTreeView::TreeIndex)
        .text("SeekIndex", &TDBTreeView::SeekIndex)
        .strings("StoredFieldsList", &TDBTreeView::StoredFieldsList)
        .boolean("NextControlByEnter", &TDBTreeView::NextControlByEnter)
        .event("OnRebuildTree", &TDBTreeView::OnRebuildTree)
        .event("OnEditingNode", &TDBTreeView::OnEditingNode)
        .event("OnInsertingNode", &TDBTreeView::OnInsertingNode)
        .event("OnDeletingNode", &TDBTreeView::OnDeletingNode)
        .event("OnEditNode", &TDBTreeView::OnEditNode)
        .boolean("ReadOnly", &TDBTreeView::ReadOnly, &TDBTreeView::SetReadOnly)
        .boolean("HideSelection", [](const TDBTreeView&) { return true; }, [](TDBTreeView&, bool) {})
        .boolean("HotTrack", [](const TDBTreeView& t) { return t.hasMouseTracking(); },
                 [](TDBTreeView& t, bool v) { t.setMouseTracking(v); })
        .integer("Indent", [](const TDBTreeView& t) -> int64_t { return t.indentation(); },
                 [](TDBTreeView& t, int64_t v) { t.setIndentation(int(v)); })
        .boolean("ShowButtons", [](const TDBTreeView& t) { return t.itemsExpandable(); },
                 [](TDBTreeView& t, bool v) { t.setItemsExpandable(v); })
        .boolean("ShowRoot", [](const TDBTreeView& t) { return t.rootIsDecorated(); },
                 [](TDBTreeView& t, bool v) { t.setRootIsDecorated(v); })
        .boolean("TabStop", [](const TDBTreeView& t) { return t.focusPolicy() != Qt::ClickFocus; },
                 [](TDBTreeView& t, bool v) { t.setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); });
    // The first pair fixes the element type of the list, so only event members of that same type
    // can be added to this loop.
    for (auto [name, slot] :
         {std::pair{"OnChange", &TDBTreeView::OnChange}, {"OnChanging", &TDBTreeView::OnChanging},
          {"OnCollapsed", &TDBTreeView::OnCollapsed}, {"OnCollapsing", &TDBTreeView::OnCollapsing},
          {"OnCompare", &TDBTreeView::OnCompare}, {"OnDeletion", &TDBTreeView::OnDeletion},
          {"OnEdited", &TDBTreeView::OnEdited}, {"OnEditing", &TDBTreeView::OnEditing},
          {"OnExpanded", &TDBTreeView::OnExpanded}, {"OnExpanding", &TDBTreeView::OnExpanding},
          {"OnGetImageIndex", &TDBTreeView::OnGetImageIndex}, {"OnCustomDrawItem", &TDBTreeView::OnCustomDrawItem}})
      ui::ClassBuilder<TDBTreeView>(*ci).event(name, slot);
    // The properties from here to StateImages are published by name and kind, without a member or
    // accessor of TDBTreeView.
    PublishKeptBevels(*ci);
    PublishKept(*ci, "BevelWidth", ui::PropKind::Integer, 1);
    PublishKept(*ci, "BorderStyle", ui::PropKind::Enumeration, 1, {"bsNone", "bsSingle"});
    PublishKept(*ci, "BorderWidth", ui::PropKind::Integer, 0);
    PublishKept(*ci, "Color", ui::PropKind::Colour, 0xFF000005);
    PublishKept(*ci, "ParentColor", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "Ctl3D", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "ParentCtl3D", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "ShowLines", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "SortType", ui::PropKind::Enumeration, 0, {"stNone", "stData", "stText", "stBoth"});
    PublishKeptRef(*ci, "Images", TImageList::staticClassInfo());
    PublishKeptRef(*ci, "StateImages", TImageList::staticClassInfo());
    PublishDataSource<TDBTreeView>(*ci);
    return ci;
  }();
  return *info;
}

// The form-file class.
class xbDBTreeView : public TDBTreeView {
  ZORV_UI_PUBLISHED(xbDBTreeView)
public:
  using TDBTreeView::TDBTreeView;
};

// Adds creatable() and nothing more; the properties and events come from the parent description.
const ui::ClassInfo& xbDBTreeView::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbDBTreeView", &TDBTreeView::staticClassInfo());
    ui::ClassBuilder<xbDBTreeView>(*ci).creatable();
    return ci;
  }();
  return *info;
}

// The platform's tree view under the shell's name; no behaviour of its own.
class xbTreeView : public xbWidget<QTreeWidget> {
  ZORV_UI_PUBLISHED(xbTreeView)
public:
  explicit xbTreeView(ui::Component* owner) : xbWidget<QTreeWidget>(owner) { setHeaderHidden(true); }
};

// Descends from xbControl, not from TDBTreeView, so the data properties above do not exist for it.
const ui::ClassInfo& xbTreeView::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbTreeView", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbTreeView>(*ci).creatable();
    return ci;
  }();
  return *info;
}

// TDBTreeView is not registered by itself; it takes part as the parent of xbDBTreeView.
void RegisterTreeClasses() {
  ui::registerClass(xbDBTreeView::staticClassInfo());
  ui::registerClass(xbTreeView::staticClassInfo());
}

}  // namespace zorv
