/*
 * Implements two dialog controls, a list of check boxes and a group of radio buttons, on a shared
 * base that keeps the item texts and the chosen index. The members hold the state whether or not a
 * window exists: CreateWidget builds a Qt widget from them, ReadWidget copies the user's changes
 * back, and the Show methods push script changes out. Showing the items rebuilds the rows or
 * buttons from the members, so code that changes an open control calls ReadWidget first; otherwise
 * the user's latest choice is lost. Property and method names arrive in upper case, and a name not
 * handled here goes on to the base class.
 */
#include "shell/reports/frCheckControls.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>

#include "platform/base/codepage.h"
#include "platform/base/inifile.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/report/registry.h"
#include "platform/report/text.h"

namespace zorv {

using report::PropType;
using report::Value;
using report::W;

namespace {

// Scripts count 0 unchecked, 1 checked, 2 grayed, while Qt's own values are 1 for partially
// checked and 2 for checked. A plain cast would swap the two, so the states are mapped by name; a
// number other than 1 or 2 shows as unchecked.
Qt::CheckState QtState(int state) { return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked; }
// The inverse of QtState for the three states, so a state written to a row and read back stays the
// same.
int StateOfQt(Qt::CheckState state) { return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0; }

}  // namespace

std::string CheckListSettingsFile(const std::string& name) {
  // With either slash refused, and "." and ".." as well, the joined path stays directly inside the
  // "reports" folder: "day.ini" passes, "old/day.ini" and an empty name raise.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..")
    throw std::runtime_error(W("Недопустимое имя файла настроек: ") + name);
  return base::joinPath(base::joinPath(base::userFolder(base::UserFolder::Config), "reports"), name);
}

// ---- TfrItemsControl ------------------------------------------------------------------------

void TfrItemsControl::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(report::MakeProp("Items", PropType::Text, report::pfEditor));
  list.push_back(report::MakeProp("ItemIndex", PropType::Integer));
}

std::optional<Value> TfrItemsControl::GetPropValue(std::string_view n) {
  // The user may have moved the choice since the last read, so the members are refreshed before
  // ITEMINDEX is answered. Without a window this leaves them as they are.
  ReadWidget();
  if (n == "ITEMS" || n == "ITEMS.TEXT") return report::JoinLines(Items);
  if (n == "ITEMS.COUNT") return int64_t(Items.size());
  if (n == "ITEMINDEX") return int64_t(ItemIndex);
  return TfrControl::GetPropValue(n);
}

bool TfrItemsControl::SetPropValue(std::string_view n, const Value& v) {
  // The new index replaces whatever the window shows, so nothing is read back first; -1 means no
  // item is chosen.
  if (n == "ITEMINDEX") {
    ItemIndex = int(report::ToInt64(v));
    ShowItemIndex();
  } else if (n == "ITEMS" || n == "ITEMS.TEXT") {
    // ShowItems is about to rebuild the window from the members, so the user's present choice and,
    // in a check list, the ticks are taken over before Items changes.
    ReadWidget();
    Items = report::SplitLines(report::ToText(v));
    // The choice is kept by position, not by text: with index 4 and three new lines it becomes -1,
    // while index 1 stays 1 whatever the second line now says.
    if (ItemIndex >= int(Items.size())) ItemIndex = -1;
    ShowItems();
  } else {
    return TfrControl::SetPropValue(n, v);
  }
  return true;
}

std::optional<Value> TfrItemsControl::DoMethod(std::string_view n, const report::MethodArgs& args) {
  if (n.substr(0, 6) != "ITEMS.") return TfrControl::DoMethod(n, args);
  // Items a dialog's script adds or removes while the window is open: the window kept the old ones.
  ReadWidget();
  // The base class carries out the string-list method on the vector that ItemsList returns, which
  // is Items itself.
  std::optional<Value> result = TfrControl::DoMethod(n, args);
  // Removing an item can leave the index past the end: with the last of five chosen (4) and one
  // removed, 4 >= 4 gives -1.
  if (ItemIndex >= int(Items.size())) ItemIndex = -1;
  ShowItems();
  return result;
}

namespace {

// One Tab stop for a radio group, on the chosen button (the first while none is): Tab lands on the
// choice and the arrow keys move it, rather than focus resting on an unchosen button.
void SetRadioTabStop(QButtonGroup* group) {
  const QList<QAbstractButton*> buttons = group->buttons();
  QAbstractButton* stop = group->checkedButton();
  if (!stop && !buttons.isEmpty()) stop = buttons.first();
  // ClickFocus takes the other buttons out of the Tab order but still lets the mouse focus them.
  // The stop has to follow the choice, so this runs after each rebuild and whenever a button is
  // switched on or the choice is cleared.
  for (QAbstractButton* b : buttons) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace

// ---- TfrCheckListBoxControl -----------------------------------------------------------------

TfrCheckListBoxControl::TfrCheckListBoxControl() {
  dx = 185;
  dy = 89;
  // Gives scripts names for the three numbers kept in States. Clone uses the copy constructor, so
  // a copy does not register them again.
  report::AddScriptConstant("cbUnchecked", int64_t(0));
  report::AddScriptConstant("cbChecked", int64_t(1));
  report::AddScriptConstant("cbGrayed", int64_t(2));
}

std::unique_ptr<report::TfrView> TfrCheckListBoxControl::Clone() const {
  auto copy = std::make_unique<TfrCheckListBoxControl>(*this);
  // The copy constructor also copies the window pointer. Left in place, the copy would read and
  // change the original's list; it gets a window of its own from CreateWidget.
  copy->Widget = nullptr;
  return copy;
}

void TfrCheckListBoxControl::SetState(size_t item, int state) {
  // A state outside 0 to 2 or an item past the end is ignored, so callers may pass numbers from a
  // script or a settings file unchecked.
  if (item >= Items.size() || state < 0 || state > 2) return;
  // States may be shorter than Items, a missing entry counting as 0. With three items and no
  // states yet, setting item 1 to 2 gives 0, 2, 0.
  if (States.size() < Items.size()) States.resize(Items.size(), 0);
  States[item] = state;
  // This writes the states of all rows to the window, not just the changed one, so States must
  // already hold the user's ticks. The callers in this file run ReadWidget before they set states.
  ShowStates();
}

void TfrCheckListBoxControl::ShowStates() {
  auto* list = qobject_cast<QListWidget*>(Widget);
  if (!list) return;
  // Both bounds are needed because Items can change before the window is rebuilt, leaving the two
  // with different lengths for a moment.
  for (int i = 0; i < list->count() && i < int(Items.size()); ++i) {
    list->item(i)->setCheckState(QtState(StateOf(size_t(i))));
    Qt::ItemFlags flags = list->item(i)->flags();
    // EnabledAt answers true past the end of Enabled, so an empty vector leaves every row enabled.
    list->item(i)->setFlags(EnabledAt(size_t(i)) ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled);
  }
}

void TfrCheckListBoxControl::ShowItems() {
  auto* list = qobject_cast<QListWidget*>(Widget);
  if (!list) return;
  // Clearing drops the ticks and the current row held by the window; they come back below from
  // States and ItemIndex, which must be up to date by now.
  list->clear();
  for (const std::string& item : Items) {
    auto* row = new QListWidgetItem(base::toQString(item), list);
    // Only the user's clicks depend on AllowGrayed: without the tristate flag a click moves
    // between unchecked and checked, yet a script can still set state 2.
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable | (AllowGrayed ? Qt::ItemIsUserTristate : Qt::NoItemFlags));
  }
  list->setCurrentRow(ItemIndex);
  // A row has no check box until its check state is set, so this must follow the creation of the
  // rows.
  ShowStates();
}

QWidget* TfrCheckListBoxControl::CreateWidget(QWidget* parent) {
  auto* list = new QListWidget(parent);
  // ShowItems finds the list through Widget, so the pointer is set before the call.
  Widget = list;
  ShowItems();
  list->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Shared by both menu actions. It captures the control itself, which must therefore outlive the
  // list, and it changes disabled items too, unlike APPLYSTATE with its second argument true.
  auto all = [this](int state) {
    ReadWidget();
    for (size_t i = 0; i < Items.size(); ++i) SetState(i, state);
  };
  auto* check = new QAction(base::toQString(W("Отметить все")), list);
  QObject::connect(check, &QAction::triggered, list, [all] { all(1); });
  auto* clear = new QAction(base::toQString(W("Снять все")), list);
  QObject::connect(clear, &QAction::triggered, list, [all] { all(0); });
  list->addActions({check, clear});
  return list;
}

void TfrCheckListBoxControl::ReadWidget() {
  auto* list = qobject_cast<QListWidget*>(Widget);
  if (!list) return;
  // Brings States to exactly one entry per item, adding 0 for new ones, so the indexing in the
  // loop below stays in range.
  States.resize(Items.size(), 0);
  for (int i = 0; i < list->count() && i < int(Items.size()); ++i) States[size_t(i)] = StateOfQt(list->item(i)->checkState());
  ItemIndex = list->currentRow();
}

void TfrCheckListBoxControl::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  // Fields come in the order WriteFields puts them: the base part, the items, then the flag. A
  // change to one method needs the same change in the other.
  Items = s.StringList();
  AllowGrayed = s.Bool();
}

void TfrCheckListBoxControl::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.StringList(Items);
  s.Bool(AllowGrayed);
}

void TfrCheckListBoxControl::ShowItemIndex() {
  if (auto* list = qobject_cast<QListWidget*>(Widget)) list->setCurrentRow(ItemIndex);
}

void TfrCheckListBoxControl::DefineProperties(report::PropList& list) const {
  TfrItemsControl::DefineProperties(list);
  // Checked, State and ItemEnabled belong to one item each and are answered by GetIndexProperty.
  // They are listed as read-only, yet SetIndexProperty accepts values for them.
  list.push_back(report::MakeProp("Checked", PropType::Boolean, report::pfReadOnly));
  list.push_back(report::MakeProp("Items.Count", PropType::Integer, report::pfReadOnly));
  list.push_back(report::MakeProp("State", PropType::Integer, report::pfReadOnly));
  list.push_back(report::MakeProp("ItemEnabled", PropType::Boolean, report::pfReadOnly));
  list.push_back(report::MakeProp("AllowGrayed", PropType::Boolean));
}

std::optional<Value> TfrCheckListBoxControl::GetPropValue(std::string_view n) {
  if (n == "ALLOWGRAYED") return AllowGrayed;
  return TfrItemsControl::GetPropValue(n);
}

bool TfrCheckListBoxControl::SetPropValue(std::string_view n, const Value& v) {
  if (n != "ALLOWGRAYED") return TfrItemsControl::SetPropValue(n, v);
  AllowGrayed = report::ToBool(v);
  return true;
}

std::optional<Value> TfrCheckListBoxControl::GetIndexProperty(std::string_view n, const Value& index) {
  ReadWidget();
  const int64_t i = report::ToInt64(index);
  if (i < 0 || i >= int64_t(Items.size())) return TfrControl::GetIndexProperty(n, index);
  // A grayed item (state 2) is not checked here; only STATE tells it from an unchecked one.
  if (n == "CHECKED") return StateOf(size_t(i)) == 1;
  if (n == "STATE") return int64_t(StateOf(size_t(i)));
  if (n == "ITEMENABLED") return EnabledAt(size_t(i));
  return TfrControl::GetIndexProperty(n, index);
}

bool TfrCheckListBoxControl::SetIndexProperty(std::string_view n, const Value& index, const Value& value) {
  ReadWidget();
  const int64_t i = report::ToInt64(index);
  if (i < 0 || i >= int64_t(Items.size())) return TfrControl::SetIndexProperty(n, index, value);
  // CHECKED can only give states 0 and 1, so writing false to a grayed item turns it to unchecked.
  if (n == "CHECKED") SetState(size_t(i), report::ToBool(value) ? 1 : 0);
  else if (n == "STATE") SetState(size_t(i), int(report::ToInt64(value)));
  else if (n == "ITEMENABLED") {
    // Items not mentioned so far become enabled: with three items and an empty vector, disabling
    // item 1 gives true, false, true.
    Enabled.resize(Items.size(), true);
    Enabled[size_t(i)] = report::ToBool(value);
    ShowStates();
  } else {
    return TfrControl::SetIndexProperty(n, index, value);
  }
  return true;
}

std::optional<Value> TfrCheckListBoxControl::DoMethod(std::string_view n, const report::MethodArgs& args) {
  if (n == "APPLYSTATE") {
    ReadWidget();
    const int64_t state = report::ToInt64(args.Eval(0));
    const bool onlyEnabled = report::ToBool(args.Eval(1));
    // The first argument is the state and the second limits the change to enabled items. A state
    // such as 5 changes nothing and raises no error.
    if (state >= 0 && state <= 2)
      for (size_t i = 0; i < Items.size(); ++i)
        if (!onlyEnabled || EnabledAt(i)) SetState(i, int(state));
    return Value{};
  }
  if (n == "SAVESTATES" || n == "RESTORESTATES") {
    ReadWidget();
    // The first argument is a bare file name, which CheckListSettingsFile checks, and the second
    // is the section, so one file can hold the states of several lists.
    base::IniFile ini(CheckListSettingsFile(report::ToText(args.Eval(0))));
    const std::string section = report::ToText(args.Eval(1));
    if (n == "SAVESTATES") {
      // One rewrite of the file: a failed save says so instead of leaving the states half written.
      ini.beginChanges();
      // Without this, saving three items over an earlier five would leave Item3 and Item4 behind
      // in the section.
      ini.eraseSection(section);
      ini.writeInteger(section, "Count", int(Items.size()));
      for (size_t i = 0; i < Items.size(); ++i) ini.writeInteger(section, "Item" + std::to_string(i), StateOf(i));
      if (!ini.commitChanges())
        throw std::runtime_error(W("Не удалось сохранить состояния списка в файл ") + base::utf8ToCp1251(ini.path()));
    } else {
      // A missing or negative count restores nothing.
      const size_t count = size_t(std::max(0, ini.readInteger(section, "Count", 0)));
      // States are matched by position. With five saved and three items now, three are restored;
      // with two saved, the third item keeps its state.
      for (size_t i = 0; i < std::min(count, Items.size()); ++i)
        SetState(i, ini.readInteger(section, "Item" + std::to_string(i), 0));
    }
    return Value{};
  }
  return TfrItemsControl::DoMethod(n, args);
}

// ---- TfrRadioGroupControl -------------------------------------------------------------------

TfrRadioGroupControl::TfrRadioGroupControl() {
  dx = 121;
  dy = 97;
}

std::unique_ptr<report::TfrView> TfrRadioGroupControl::Clone() const {
  auto copy = std::make_unique<TfrRadioGroupControl>(*this);
  copy->Widget = nullptr;
  return copy;
}

QWidget* TfrRadioGroupControl::CreateWidget(QWidget* parent) {
  auto* box = new QGroupBox(base::toQString(Caption), parent);
  new QGridLayout(box);
  // The group is a child of the box so that the other methods can find it with findChild; it draws
  // nothing itself.
  auto* group = new QButtonGroup(box);
  QObject::connect(group, &QButtonGroup::idToggled, box, [group](int, bool on) {
    // Moving the choice signals twice, once for the button switched off and once for the one
    // switched on. Only the second knows the new Tab stop.
    if (on) SetRadioTabStop(group);
  });
  Widget = box;
  ShowItems();
  return box;
}

void TfrRadioGroupControl::ShowItems() {
  auto* box = qobject_cast<QGroupBox*>(Widget);
  auto* group = box ? box->findChild<QButtonGroup*>() : nullptr;
  auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
  if (!group || !grid) return;
  // Later, not at once: the script that changed the items may run from one of these buttons.
  for (QAbstractButton* old : group->buttons()) {
    // Taken out of the group at once, so that an old button, still alive until deleteLater takes
    // effect, can't be found as the checked one or share an id with a new button.
    group->removeButton(old);
    grid->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  const int columns = std::max(1, int(Columns));
  // Rounds up and fills column by column: five items in two columns give (5 + 2 - 1) / 2 = 3 rows,
  // so items 0 to 2 stand in the first column and items 3 and 4 in the second.
  const int rows = (int(Items.size()) + columns - 1) / columns;
  for (int i = 0; i < int(Items.size()); ++i) {
    auto* button = new QRadioButton(base::toQString(Items[size_t(i)]), box);
    // The button's id is its item's index, which lets ReadWidget take checkedId as ItemIndex
    // directly.
    group->addButton(button, i);
    grid->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
    button->setChecked(i == ItemIndex);
    button->show();
  }
  SetRadioTabStop(group);
}

void TfrRadioGroupControl::ReadWidget() {
  if (!Widget) return;
  // checkedId is -1 when no button is on, the same value ItemIndex uses for no choice.
  if (auto* group = Widget->findChild<QButtonGroup*>()) ItemIndex = group->checkedId();
}

void TfrRadioGroupControl::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  Items = s.StringList();
  Columns = s.Int();
  Caption = s.String();
}

void TfrRadioGroupControl::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.StringList(Items);
  s.Int(Columns);
  s.String(Caption);
}

void TfrRadioGroupControl::ShowItemIndex() {
  auto* group = Widget ? Widget->findChild<QButtonGroup*>() : nullptr;
  if (!group) return;
  if (QAbstractButton* b = group->button(ItemIndex)) {
    // Switching a button on signals the handler made in CreateWidget, which moves the Tab stop.
    b->setChecked(true);
  } else if (QAbstractButton* chosen = group->checkedButton()) {
    // No item chosen (-1): the group lets its button go only while it is not exclusive; the old
    // choice stayed and was read back at once.
    group->setExclusive(false);
    chosen->setChecked(false);
    group->setExclusive(true);
    // The handler acts only on a button being switched on, so after clearing the choice the Tab
    // stop is set here.
    SetRadioTabStop(group);
  }
}

void TfrRadioGroupControl::DefineProperties(report::PropList& list) const {
  TfrItemsControl::DefineProperties(list);
  list.push_back(report::MakeProp("Items.Count", PropType::Integer, report::pfReadOnly));
  list.push_back(report::MakeProp("Caption", PropType::String));
  list.push_back(report::MakeProp("Columns", PropType::Integer));
}

std::optional<Value> TfrRadioGroupControl::GetPropValue(std::string_view n) {
  if (n == "CAPTION") return Caption;
  if (n == "COLUMNS") return int64_t(Columns);
  return TfrItemsControl::GetPropValue(n);
}

bool TfrRadioGroupControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "CAPTION") {
    Caption = report::ToText(v);
    if (auto* box = qobject_cast<QGroupBox*>(Widget)) box->setTitle(base::toQString(Caption));
  } else if (n == "COLUMNS") {
    // The buttons are made again from ItemIndex, so the user's choice is read first.
    ReadWidget();
    // Held to 1 to 100: 0 becomes 1 and 250 becomes 100.
    Columns = int32_t(std::clamp<int64_t>(report::ToInt64(v), 1, 100));
    ShowItems();
  } else {
    return TfrItemsControl::SetPropValue(n, v);
  }
  return true;
}

void RegisterCheckControls() {
  // The name given here is the one ClassName returns, and UnRegisterCheckControls must use the
  // same text.
  report::frRegisterControl("TfrCheckListBoxControl", [] { return std::make_unique<TfrCheckListBoxControl>(); },
                            "FR_CHECKLISTBOX2", W("Вставить элемент управления 'CheckListBox'"));
  report::frRegisterControl("TfrRadioGroupControl", [] { return std::make_unique<TfrRadioGroupControl>(); },
                            "FR_RADIOGROUP", W("Вставить элемент управления 'RadioGroup'"));
}

void UnRegisterCheckControls() {
  report::frUnRegisterObject("TfrCheckListBoxControl");
  report::frUnRegisterObject("TfrRadioGroupControl");
}

}  // namespace zorv
