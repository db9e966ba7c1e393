/*
 * A check list filled from a data set, with a key object behind each item. The Qt items and
 * entries_ run in parallel by index, while selected_ points at the checked entries in the order
 * they were checked. State changes pass through SetState, which updates selected_ and the drawn
 * box without firing events; Toggle and ClickCheck add the events for user actions. The data link
 * reloads or clears the list as its source opens and closes, and the checked keys can be read and
 * set as one text.
 */
#include "shell/controls/zco/NVDBCheckLst.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/controls/zco/zcoText.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/zcoFrameEditButton.h"
#include "shell/controls/zco/zcoDataSource.h"
#include "shell/controls/zco/zcoUtils.h"

namespace zorv {

using zco::FromQ;
using zco::Q;
using zco::W;

namespace {
// Stands between the keys in the SelKeysAsString text. A text key must not contain it, or it would
// be split in two when the text is set.
constexpr char kKeySeparator = '\x01';
}  // namespace

void TNVDBCheckListBoxLink::ActiveChanged() {
  if (Active()) list_->LoadItems();
  else list_->ClearItems();
}

TNVDBCheckListBox::TNVDBCheckListBox(ui::Component* owner, QWidget* parent)
    : QListWidget(parent),
      ui::Component(owner),
      HeaderColor(ui::Color(0xFF000017u)),
      HeaderBackgroundColor(ui::clInfoBk),
      link_(this) {
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* all = new QAction(QString::fromUtf8("Отметить все"), this);
  auto* none = new QAction(QString::fromUtf8("Снять все"), this);
  // CheckAll and UncheckAll fire nothing themselves, so the menu reports the whole pass with one
  // ClickCheck.
  connect(all, &QAction::triggered, this, [this] {
    CheckAll();
    ClickCheck();
  });
  connect(none, &QAction::triggered, this, [this] {
    UncheckAll();
    ClickCheck();
  });
  addAction(all);
  addAction(none);
  ApplyColourScheme(*this);
}

// The link goes first, so that a change in the data source can no longer load or clear a list that
// is being destroyed.
TNVDBCheckListBox::~TNVDBCheckListBox() {
  link_.SetDataSource(nullptr);
  destroyComponents();
}

void TNVDBCheckListBox::SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }

// The range check for callers that need an existing entry: a bad index throws std::out_of_range.
// GetChecked and GetState answer without throwing instead.
TNVDBCheckListBox::Entry& TNVDBCheckListBox::EntryAt(int index) {
  if (index < 0 || index >= int(entries_.size()))
    throw std::out_of_range(W("Индекс списка вышел за границы (") + std::to_string(index) + ")");
  return *entries_[size_t(index)];
}

const TNVDBCheckListBox::Entry& TNVDBCheckListBox::EntryAt(int index) const {
  return const_cast<TNVDBCheckListBox*>(this)->EntryAt(index);
}

std::string TNVDBCheckListBox::ItemText(int index) const {
  // Called for its range check alone: item() returns null for a bad index, and the next line would
  // dereference it.
  EntryAt(index);
  return base::fromQString(item(index)->text());
}

std::vector<std::string> TNVDBCheckListBox::ItemTexts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < count(); ++i) texts.push_back(ItemText(i));
  return texts;
}

// Replaces the whole list, so the earlier items' keys and checks are lost.
void TNVDBCheckListBox::SetItemTexts(const std::vector<std::string>& texts) {
  ClearItems();
  for (const std::string& text : texts) AddItem(text);
}

// The item is appended by its constructor and the entry by push_back, which keeps both at the same
// index. A new item starts unchecked and so is not put into selected_. Returns its index.
int TNVDBCheckListBox::AddItem(const std::string& text, std::unique_ptr<TNVDataObject> key) {
  auto* it = new QListWidgetItem(Q(text), this);
  // The list toggles its items itself: a box the view toggled too would show the other state.
  it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
  it->setData(Qt::CheckStateRole, Qt::Unchecked);
  entries_.push_back(std::make_unique<Entry>(Entry{CheckState::Unchecked, std::move(key)}));
  return count() - 1;
}

// The entry must leave selected_ before it is freed, as selected_ holds plain pointers.
void TNVDBCheckListBox::DeleteItem(int index) {
  const Entry* e = &EntryAt(index);
  // The key object goes with its item, and so does its place among the checked ones.
  selected_.erase(std::remove(selected_.begin(), selected_.end(), e), selected_.end());
  entries_.erase(entries_.begin() + index);
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete takeItem(index);
}

// selected_ is emptied before the entries it points to are freed. The next find starts again from
// the top.
void TNVDBCheckListBox::ClearItems() {
  selected_.clear();
  clear();
  entries_.clear();
  findStart_ = 0;
}

// An index outside the list is simply not checked, and neither is a grayed item.
bool TNVDBCheckListBox::GetChecked(int index) const {
  return index >= 0 && index < int(entries_.size()) && entries_[size_t(index)]->state == CheckState::Checked;
}

CheckState TNVDBCheckListBox::GetState(int index) const {
  return index >= 0 && index < int(entries_.size()) ? entries_[size_t(index)]->state : CheckState::Unchecked;
}

// Compares checked with not checked, so passing false leaves a grayed item grayed; SetState is the
// way to clear it.
void TNVDBCheckListBox::SetChecked(int index, bool flag) {
  if (GetChecked(index) == flag) return;
  SetState(index, flag ? CheckState::Checked : CheckState::Unchecked);
}

// Setting the state an item already has does nothing, which keeps an entry from entering selected_
// twice.
void TNVDBCheckListBox::SetState(int index, CheckState state) {
  Entry& e = EntryAt(index);
  if (e.state == state) return;
  const CheckState old = e.state;
  e.state = state;
  StateChanged(index, old);
}

// Keeps selected_ in the order of checking: checking item 4 and then item 1 gives 4, 1. Going from
// checked to grayed takes the entry out, like unchecking.
void TNVDBCheckListBox::StateChanged(int index, CheckState old) {
  const Entry* e = entries_[size_t(index)].get();
  if (e->state == CheckState::Checked && old != CheckState::Checked) {
    selected_.push_back(e);
  } else if (e->state != CheckState::Checked && old == CheckState::Checked) {
    auto it = std::find(selected_.begin(), selected_.end(), e);
    if (it != selected_.end()) selected_.erase(it);
  }
  Repaint(index);
}

void TNVDBCheckListBox::Repaint(int index) {
  // Indexed by the number of the CheckState value, so the order here must follow that enum.
  static const Qt::CheckState look[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
  item(index)->setData(Qt::CheckStateRole, look[int(entries_[size_t(index)]->state)]);
}

// Painting is held back until the end so that a long list is not redrawn item by item. Items
// already checked keep their place in selected_; the others are added after them in list order.
void TNVDBCheckListBox::CheckAll() {
  setUpdatesEnabled(false);
  for (int i = 0; i < count(); ++i) SetChecked(i, true);
  setUpdatesEnabled(true);
}

void TNVDBCheckListBox::UncheckAll() {
  setUpdatesEnabled(false);
  for (int i = 0; i < count(); ++i) SetChecked(i, false);
  setUpdatesEnabled(true);
}

// Without AllowGrayed an item goes between unchecked and checked; with it, from unchecked to
// grayed, to checked and back to unchecked. An index outside the list, such as -1 when no item is
// current, is ignored.
void TNVDBCheckListBox::Toggle(int index) {
  if (index < 0 || index >= count()) return;
  switch (GetState(index)) {
    case CheckState::Unchecked: SetState(index, AllowGrayed ? CheckState::Grayed : CheckState::Checked); break;
    case CheckState::Checked: SetState(index, CheckState::Unchecked); break;
    case CheckState::Grayed: SetState(index, CheckState::Checked); break;
  }
  // A handler may delete the list, so the pointer is tested before this object is used again.
  QPointer<TNVDBCheckListBox> self(this);
  if (OnClickCheck) OnClickCheck();
  if (self) Fire(OnClickCheckEvent);
}

// Fires OnClick too, which Toggle leaves to the mouse handlers.
void TNVDBCheckListBox::ClickCheck() {
  QPointer<TNVDBCheckListBox> self(this);
  if (OnClickCheck) OnClickCheck();
  if (self) Fire(OnClickCheckEvent);
  if (self) Fire(OnClickEvent);
}

void TNVDBCheckListBox::Fire(const ui::EventHandler& event) {
  ui::EventArgs args;
  args.sender = this;
  ui::fireEvent(event, args);
}

// integerKeys_ holds for the whole list and says which member of the key object was filled. An
// item without a key gives an empty text.
std::string TNVDBCheckListBox::KeyText(const TNVDataObject* key) const {
  if (!key) return {};
  return integerKeys_ ? std::to_string(key->integer) : key->text;
}

data::Value TNVDBCheckListBox::GetKey(int index) const {
  const TNVDataObject* key = EntryAt(index).key.get();
  if (!key) return {};
  return integerKeys_ ? data::Value(key->integer) : data::Value(key->text);
}

// n counts the checked items in the order of checking, not list rows; a bad n makes at() throw.
data::Value TNVDBCheckListBox::GetSelectedKey(int n) const {
  const TNVDataObject* key = selected_.at(size_t(n))->key.get();
  if (!key) return {};
  return integerKeys_ ? data::Value(key->integer) : data::Value(key->text);
}

// selected_ keeps no row numbers, as deleting items would make them wrong, so the row is found by
// comparing entry pointers.
std::string TNVDBCheckListBox::SelectedText(int n) const {
  const Entry* e = selected_.at(size_t(n));
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == e) return ItemText(int(i));
  return {};
}

std::string TNVDBCheckListBox::GetSelKeysAsString() const {
  std::string out;
  // Puts the separator before every key and then drops the first character: keys 7 and 12 give
  // separator, 7, separator, 12, returned from the 7 on.
  for (const Entry* e : selected_) out += kKeySeparator + KeyText(e->key.get());
  return out.empty() ? out : out.substr(1);
}

// Checks the items whose keys are in the text and unchecks the checked ones that are not, without
// firing events. Keys are compared without regard to case, and a key that matches no item is
// ignored.
void TNVDBCheckListBox::SetSelKeysAsString(const std::string& text) {
  std::vector<std::string> keys = SplitText(text, kKeySeparator);
  setUpdatesEnabled(false);
  for (int i = 0; i < count(); ++i) {
    const std::string mine = KeyText(entries_[size_t(i)]->key.get());
    auto it = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return base::equalNoCase1251(k, mine); });
    if (it != keys.end()) {
      SetChecked(i, true);
      // A key is used up by the first item that matches it, so checking two items with the same
      // key takes that key twice in the text.
      keys.erase(it);
    } else {
      SetChecked(i, false);
    }
  }
  setUpdatesEnabled(true);
}

// Refills the list from the data set's rows. An empty or unknown ListField or KeyField throws
// DataError after the old items have been cleared and before the data set is moved.
void TNVDBCheckListBox::LoadItems() {
  findStart_ = 0;
  ClearItems();
  data::DataSet* ds = link_.GetDataSet();
  if (!ds) return;
  auto fail = [&](const char* form, const char* property) {
    std::string text = W(form);
    // Fills the first %s still left, so the three calls below must follow the order in the
    // message: data set, this list, property.
    auto put = [&](const std::string& arg) {
      const size_t at = text.find("%s");
      if (at != std::string::npos) text.replace(at, 2, arg);
    };
    put(ZcoDataSetName(*ds));
    put(name());
    put(property);
    throw data::DataError(text);
  };
  static const char* kNotSet = "Источник %s не может быть активирован. Так как в %s не установленно свойство %s";
  static const char* kMissing =
      "Источник %s не может быть активирован. Так как в %s свойство %s содержит не существующее поле";
  if (ListField.empty()) fail(kNotSet, "ListField");
  if (KeyField.empty()) fail(kNotSet, "KeyField");
  data::Field* list = ds->FindField(ListField);
  if (!list) fail(kMissing, "ListField");
  data::Field* key = ds->FindField(KeyField);
  if (!key) fail(kMissing, "KeyField");
  // The loop moves the data set's current record, so the position is kept here and restored after
  // success and failure alike.
  const data::Bookmark here = ds->GetBookmark();
  setUpdatesEnabled(false);
  try {
    // Decided once per load from the field's type; a key field of another type is kept as text.
    integerKeys_ = key->DataType() == data::FieldType::SmallInt || key->DataType() == data::FieldType::Integer;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      auto object = std::make_unique<TNVDataObject>();
      if (integerKeys_) object->integer = key->AsInteger();
      else object->text = key->AsString();
      AddItem(list->AsString(), std::move(object));
    }
  } catch (...) {
    // Restores the position and painting before passing the error on; otherwise the list would
    // stay frozen. Rows already added remain.
    if (!here.empty()) ds->GotoBookmark(here);
    setUpdatesEnabled(true);
    throw;
  }
  if (!here.empty()) ds->GotoBookmark(here);
  setUpdatesEnabled(true);
}

// Goes on from the item after the last hit and wraps round: with 10 items and findStart_ at 7 it
// tries 7 to 9, then 0 to 6. Both sides are put in upper case, so case does not matter. A match
// may be at the start of the item or, with contains, anywhere in it. A miss shows a message and
// leaves the current row alone.
bool TNVDBCheckListBox::FindText(const std::string& text, bool contains) {
  if (findStart_ >= count()) findStart_ = 0;
  const std::string wanted = base::upper1251(text);
  auto matches = [&](int i) {
    const std::string item = base::upper1251(ItemText(i));
    return contains ? item.find(wanted) != std::string::npos : item.compare(0, wanted.size(), wanted) == 0;
  };
  int found = -1;
  for (int i = findStart_; i < count() && found < 0; ++i)
    if (matches(i)) found = i;
  for (int i = 0; i < findStart_ && found < 0; ++i)
    if (matches(i)) found = i;
  if (found < 0) {
    ui::MessageBoxParams p;
    p.text = W("Запись не найдена!");
    p.icon = ui::MessageIcon::Information;
    p.buttons = {ui::okButton()};
    ui::messageBox(p);
    return false;
  }
  setCurrentRow(found);
  findStart_ = found + 1;
  return true;
}

// The dialog is made on first use and kept, so the last text is there next time. It is not modal,
// and the list stays usable beside it.
void TNVDBCheckListBox::ShowFind(bool contains) {
  // Kept in a member because the button's handler reads it at each press; a dialog already made
  // thus follows the latest kind of search.
  findContains_ = contains;
  if (!findDialog_) {
    findDialog_ = new QDialog(this);
    findDialog_->setWindowTitle(QString::fromUtf8("Поиск"));
    findEdit_ = new QLineEdit(findDialog_);
    findEdit_->installEventFilter(this);
    auto* next = new QPushButton(QString::fromUtf8("Найти далее"), findDialog_);
    next->setDefault(true);
    auto* layout = new QHBoxLayout(findDialog_);
    layout->addWidget(findEdit_);
    layout->addWidget(next);
    connect(next, &QPushButton::clicked, this,
            [this] { FindText(base::fromQString(findEdit_->text()), findContains_); });
  }
  findDialog_->move(mapToGlobal(QPoint(0, height())));
  findDialog_->show();
  // Typing goes to the find text at once, not on to the list's own type-ahead.
  findDialog_->raise();
  findDialog_->activateWindow();
  findEdit_->setFocus(Qt::OtherFocusReason);
  findEdit_->selectAll();
}

// The edit is the timer's context object, so the delayed call is dropped if the edit is destroyed
// first. The event itself goes on to the base class.
bool TNVDBCheckListBox::eventFilter(QObject* watched, QEvent* event) {
  // The last find text comes back selected, to be typed over (after the edit's own focus handling).
  if (watched == findEdit_ && event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, findEdit_, [edit = findEdit_] { edit->selectAll(); });
  return QListWidget::eventFilter(watched, event);
}

// Returns true when the press was in the box and has been dealt with. With a 13 pixel indicator
// the area is 13 + 2 + 4 = 19 pixels wide, measured from the item's left edge, or from its right
// edge in a right-to-left layout.
bool TNVDBCheckListBox::PressInCheckArea(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  QListWidgetItem* it = itemAt(pos);
  if (event->button() != Qt::LeftButton || !it) return false;
  QStyleOptionButton option;
  const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) + 2 + 4;
  const QRect r = visualItemRect(it);
  const bool inArea = layoutDirection() == Qt::RightToLeft ? pos.x() >= r.right() - box : pos.x() < r.left() + box;
  if (!inArea) return false;
  // The base class does not see a press in the box, so the current item has to be moved here.
  setCurrentItem(it);
  Toggle(row(it));
  return true;
}

// A left press on an item is the list's click, after the toggle of a press in its box.
void TNVDBCheckListBox::mousePressEvent(QMouseEvent* event) {
  QPointer<TNVDBCheckListBox> self(this);
  // Found before the toggle, because its handlers may change the items or delete the list.
  const bool onItem = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
  if (!PressInCheckArea(event) && self) QListWidget::mousePressEvent(event);
  if (onItem && self) Fire(OnClickEvent);
}

// The second press of a double click toggles again, as any press in the check area does.
void TNVDBCheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QPointer<TNVDBCheckListBox> self(this);
  const bool onItem = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
  if (!PressInCheckArea(event) && self) QListWidget::mouseDoubleClickEvent(event);
  if (onItem && self) Fire(OnDblClickEvent);
}

void TNVDBCheckListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // The key is not passed on, so the base class does not handle the space as well. This way
    // fires OnClickCheck but not OnClick.
    Toggle(currentRow());
    return;
  }
  // A key that moves the current item clicks the list, as a press on the item does.
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before) Fire(OnClickEvent);
}

void TNVDBCheckListBox::keyReleaseEvent(QKeyEvent* event) {
  // F7 finds by the beginning of the items, Alt+F7 anywhere in them. Releases made by key repeat
  // are passed over.
  if (event->key() == Qt::Key_F7 && !event->isAutoRepeat()) {
    ShowFind((event->modifiers() & Qt::AltModifier) != 0);
    return;
  }
  QListWidget::keyReleaseEvent(event);
}

// Built once, on the first call. ItemIndex and SelKeysAsString are marked not stored, being the
// state of a running list and not part of its design.
const ui::ClassInfo& TNVDBCheckListBox::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TNVDBCheckListBox", &ui::Component::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TNVDBCheckListBox> b(i);
    b.creatable();
    ui::publishControlProperties(b);
    PublishListDataSource<TNVDBCheckListBox>(i);
    b.text("KeyField", &TNVDBCheckListBox::KeyField)
        .text("ListField", &TNVDBCheckListBox::ListField)
        .boolean("Flat", &TNVDBCheckListBox::Flat)
        .boolean("AllowGrayed", &TNVDBCheckListBox::AllowGrayed)
        .colour("HeaderColor", &TNVDBCheckListBox::HeaderColor)
        .colour("HeaderBackgroundColor", &TNVDBCheckListBox::HeaderBackgroundColor)
        .event("OnClickCheck", &TNVDBCheckListBox::OnClickCheckEvent)
        .event("OnClick", &TNVDBCheckListBox::OnClickEvent)
        .event("OnDblClick", &TNVDBCheckListBox::OnDblClickEvent)
        .integer("ItemIndex", [](const TNVDBCheckListBox& l) -> int64_t { return l.currentRow(); },
                 [](TNVDBCheckListBox& l, int64_t v) { l.setCurrentRow(int(v)); })
        .notStored();
    // The checked items' keys in the text form the report parameters keep: what a script reads
    // and sets.
    b.text("SelKeysAsString", [](const TNVDBCheckListBox& l) { return l.GetSelKeysAsString(); },
           [](TNVDBCheckListBox& l, std::string v) { l.SetSelKeysAsString(v); })
        .notStored();
    // Items is described by hand, with its own list getter and setter. The casts go from the
    // component base to the list class and adjust the pointer, since QListWidget is the first
    // base.
    ui::PropertyInfo items;
    items.name = "Items";
    items.kind = ui::PropKind::StringList;
    items.getList = [](const ui::Persistent& o) { return static_cast<const TNVDBCheckListBox&>(o).ItemTexts(); };
    items.setList = [](ui::Persistent& o, std::vector<std::string> texts) {
      static_cast<TNVDBCheckListBox&>(o).SetItemTexts(texts);
    };
    i.addProperty(std::move(items));
    return ip;
  }();
  return *info;
}

}  // namespace zorv
