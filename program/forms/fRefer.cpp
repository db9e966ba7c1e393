/*
 * Shows a modal list of records, lets the user pick one and carries the pick back to the control
 * that asked. RunReferEdit and RunReferCallerGrid each build a TfrmRefer, fill it through
 * FillList, may move the list to a starting record, run the window and free it by a scope guard,
 * also when something throws. The reference edit gets its fields from PutReferFields and can
 * settle a typed text without showing the window; the reference caller only gets an event. After
 * FillList the list must be reached through ListDataSet, because the source may have been switched
 * to the opener's data set.
 */
#include "program/forms/fRefer.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windowids.h"
#include "shell/controls/GridSearch.h"
#include "shell/controls/PlainControls.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbReferCaller.h"
#include "program/forms/NewDatasetExe.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv {
namespace {

// The texts are windows-1251 bytes. Captions pass through QtText before they reach a widget, while
// the error texts go into exceptions as they are.
const char* const kCaption = "\xD1\xEF\xE8\xF1\xEE\xEA";                 // "Список"
const char* const kChoose = "\xC2\xFB\xE1\xF0\xE0\xF2\xFC";              // "Выбрать"
const char* const kCancel = "\xCE\xF2\xEC\xE5\xED\xE0";                  // "Отмена"
const char* const kFilter = "\xD4\xE8\xEB\xFC\xF2\xF0";                  // "Фильтр"
const char* const kSearch = "\xCF\xEE\xE8\xF1\xEA";                      // "Поиск"
const char* const kSearchContext = "\xCF\xEE\xE8\xF1\xEA \xEA\xEE\xED\xF2\xE5\xEA\xF1\xF2\xED\xFB\xE9";
const char* const kContextFilter =
    "\xCA\xEE\xED\xF2\xE5\xEA\xF1\xF2\xED\xFB\xE9 \xF4\xE8\xEB\xFC\xF2\xF0";  // "Контекстный фильтр"
const char* const kSort = "\xD1\xEE\xF0\xF2\xE8\xF0\xEE\xE2\xEA\xE0";    // "Сортировка"
const char* const kNoContainer =
    "\xCD\xE5\xF2 \xF3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xFF \xED\xE0 \xEA\xEE\xED\xF2\xE5\xE9\xED\xE5\xF0!";
// "В OutFieldsArray больше полей, чем в PutFieldsArray: поля не скопированы."
const char* const kMorePairs =
    "\xC2 OutFieldsArray \xE1\xEE\xEB\xFC\xF8\xE5 \xEF\xEE\xEB\xE5\xE9, \xF7\xE5\xEC \xE2 PutFieldsArray: "
    "\xEF\xEE\xEB\xFF \xED\xE5 \xF1\xEA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xFB.";
constexpr int kDefaultWidth = 500, kDefaultHeight = 400;

// Compares the published class name without regard to case, not the C++ type, so a subclass
// published under another name does not match. A null component gives false.
bool IsClass(const ui::Component* c, const char* name) {
  return c && base::upper1251(c->classInfo().name()) == base::upper1251(name);
}

// Gives 0 when there is no component or its class publishes no HBForm, so the property is never
// read where it does not exist.
int32_t ScriptObjectOf(ui::Component* c) {
  if (!c || !c->classInfo().findProperty("HBForm")) return 0;
  return int32_t(ui::getPropertyOrdinal(*c, "HBForm"));
}

std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  Split(";", list, names, true, {}, true);
  return names;
}

// The list window of each reference edit while it is open.
std::map<const xbLabelEditRefer*, QPointer<TfrmRefer>>& OpenLists() {
  // The key is only an address, so an entry must not outlive its edit's call; the guard in
  // RunReferEdit erases it. The QPointer turns null by itself when the window is deleted
  // elsewhere.
  static std::map<const xbLabelEditRefer*, QPointer<TfrmRefer>> lists;
  return lists;
}

// Passes the window's current size on, so the window must have its final size first; RunReferEdit
// resizes before it calls this.
void CentreOnScreen(QWidget& w) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect area = screen ? screen->geometry() : QRect();
  w.move(ReferToolPosition(std::nullopt, w.size(), area));
}

// Fills the window from a table the script opens into its data set, or from a list data set.
void FillList(TfrmRefer& window, const std::string& tableName, TApolloTable* listDataSet) {
  // A table name wins over a list data set. The script call prepares the window's own data set,
  // found by its object id, and only then can it be opened.
  if (!base::trimBlanks(tableName).empty()) {
    xbsCall(0, "CreateDBTableForKelvo",
            {XbsArg::Int(int32_t(hostcb::ObjectIdOf(window.DataSet()))), XbsArg::Text(std::string(base::trimBlanks(tableName)))});
    window.DataSet()->Open();
    return;
  }
  // Callers make sure listDataSet is not null when the table name is blank. A closed list is
  // opened through its script container rather than directly, so without a container there is no
  // way to open it and the call throws.
  if (!listDataSet->Active()) {
    if (!listDataSet->xbsContainerPointer) throw std::runtime_error(kNoContainer);
    xbsCall(listDataSet->xbsContainerPointer, "_Active", {XbsArg::Bool(true)});
  }
  // From here ListDataSet gives the opener's data set, while DataSet() is still the window's own,
  // unopened one. Cleanup closes only the latter, so the opener's list stays open.
  window.Source()->SetDataSet(listDataSet);
}

void Fire(ui::Component& sender, const ui::EventHandler& handler) {
  ui::EventArgs a;
  a.sender = &sender;
  ui::fireEvent(handler, a);
}

// After a choice: the edit's data set shows what was copied into it.
void RefreshBound(xbLabelEditRefer& edit) {
  // Without PutFieldsArray nothing was copied into the bound data set, so there is nothing to show
  // again.
  if (edit.PutFieldsArray.empty()) return;
  if (TDataSource* source = edit.GetDataSource())
    if (data::DataSet* bound = source->Source.GetDataSet(); bound && bound->Active()) bound->Refresh();
}

// The window's actions follow its list as the list changes (opened, filtered to nothing, refreshed),
// not only when the window is shown: "Выбрать" on a list without rows would report a choice.
class ListActionsLink : public data::DataLink {
public:
  explicit ListActionsLink(TfrmRefer& window) : window_(window) {}

protected:
  void ActiveChanged() override { window_.UpdateActions(); }
  void DataSetChanged() override { window_.UpdateActions(); }

private:
  TfrmRefer& window_;
};

// The fields are copied before OnSelect fires, so the handler already sees the chosen values. If
// the copying throws, neither the event nor the refresh happens.
void Chosen(xbLabelEditRefer& edit, data::DataSet& list, bool typed) {
  PutReferFields(edit, list);
  if (typed && edit.Edit()) edit.Edit()->selectAll();
  Fire(edit, edit.OnSelect);
  RefreshBound(edit);
}


}  // namespace

// ---- the window ------------------------------------------------------------------------------

TfrmRefer::TfrmRefer(QWidget* parent) : QDialog(parent), ui::Component(nullptr) {
  setName("frmRefer");
  setObjectName("frmRefer");
  setWindowTitle(QtText(kCaption));
  resize(kDefaultWidth, kDefaultHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* client = new QWidget(this);
  client->setObjectName("pnlClient");
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(client, 1);

  // The source starts on the window's own data set; FillList may point it at another one later.
  // The grid is tied to the source, so it follows that switch without being touched.
  source_ = new xbADSDataSource(this);
  source_->setName("DataSource");
  dataSet_ = new TZorvDatasetExe(this);
  dataSet_->setName("DataSet");
  dataSet_->SetScoped(false);
  dataSet_->SetOEMTranslate(false);
  source_->SetDataSet(dataSet_);

  grid_ = new xbGrid(this);
  grid_->setName("xbGrid1");
  grid_->setObjectName("xbGrid1");
  grid_->setParent(client);
  clientLayout->addWidget(grid_);
  grid_->AllowedOperations = 0;
  grid_->Options = xbGrid::dgIndicator | xbGrid::dgConfirmDelete;
  grid_->OptionsEh = xbGrid::dghFixed3D | xbGrid::dghIncSearch | xbGrid::dghPreferIncSearch;
  grid_->TitleFont.name = "MS Sans Serif";
  grid_->TitleFont.height = -11;
  grid_->TitleFont.color = ui::clWindowText;
  grid_->TitleFont.charset = 1;
  grid_->IdGrid = kGridId;
  grid_->SetDataSource(source_);
  grid_->loaded();
  // The filter menu is an extra: if it cannot be added, the error is logged and the list still
  // opens.
  try {
    AddGridFilterMenuOf(*grid_);
  } catch (const std::exception& e) {
    LogError("TfrmRefer.Create: " + std::string(e.what()));
  }
  // The lambda reads actUpdBtnOk at the moment of the click, so it may be connected before the
  // action is made. Going through the action also means a double click does nothing while the
  // action is disabled.
  QObject::connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { actUpdBtnOk->trigger(); });

  auto* panel = new QWidget(this);
  panel->setObjectName("pnlButtons");
  panel->setFixedHeight(41);
  auto* ok = new QPushButton(QtText(kChoose), panel);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QtText(kCancel), panel);
  cancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout(panel);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addWidget(panel);

  // Each action is added to the window itself, as a shortcut with window context works only for an
  // action that belongs to a widget of that window.
  auto action = [this](const char* name, const char* caption, QKeySequence key) {
    auto* a = new QAction(QtText(caption), this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
  };
  actUpdBtnOk = action("actUpdBtnOk", kChoose, {});
  actFilter = action("actFilter", kFilter, QKeySequence(Qt::Key_F6));
  actSearch = action("actSearch", kSearch, QKeySequence(Qt::Key_F7));
  actSearchContext = action("actSearchContext", kSearchContext, QKeySequence(Qt::ALT | Qt::Key_F7));
  actSortShow = action("actSortShow", kSort, QKeySequence(Qt::Key_F3));
  // Only ends the modal run with mrOk. Copying the record is left to the code that called
  // runModal, while the window and its list still exist.
  QObject::connect(actUpdBtnOk, &QAction::triggered, this, [this] { done(ui::mrOk); });
  QObject::connect(actFilter, &QAction::triggered, this, [this] {
    if (data::DataSet* ds = ListDataSet()) ds->Refresh();
  });
  // ScriptObject is read when the action runs, since the openers set it only after the constructor
  // has finished.
  QObject::connect(actSearch, &QAction::triggered, this, [this] { grid_->GridFind(0, ScriptObject); });
  QObject::connect(actSearchContext, &QAction::triggered, this, [this] { grid_->GridSearch(1); });
  QObject::connect(actSortShow, &QAction::triggered, this, [this] { grid_->ShowSort(); });
  QObject::connect(ok, &QPushButton::clicked, actUpdBtnOk, &QAction::trigger);
  // The button is the action's: it looks as the action is.
  QObject::connect(actUpdBtnOk, &QAction::enabledChanged, ok, &QPushButton::setEnabled);
  // Made after the actions, because its notifications lead to UpdateActions, which uses the action
  // pointers without checking them.
  listLink_ = std::make_unique<ListActionsLink>(*this);
  listLink_->SetDataSource(&source_->Source);
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
}

TfrmRefer::~TfrmRefer() {
  // The link goes first, so that restoring the filter and closing the data set below no longer
  // call back into a window that is being destroyed. Errors are logged because an exception must
  // not leave a destructor.
  listLink_.reset();
  try {
    RestoreList();
    if (dataSet_->Active()) dataSet_->Close();
  } catch (const std::exception& e) {
    LogError("TfrmRefer.Destroy: " + std::string(e.what()));
  }
  destroyComponents();
}

data::DataSet* TfrmRefer::ListDataSet() const { return source_->Source.GetDataSet(); }

void TfrmRefer::UpdateActions() {
  data::DataSet* ds = ListDataSet();
  // Bof and Eof together mean a list without rows; either one alone is just an end of a filled
  // list. Sorting is not in the loop below, so its action stays enabled on an empty list.
  bool on = ds && ds->Active() && !(ds->Bof() && ds->Eof());
  for (QAction* a : {actUpdBtnOk, actFilter, actSearch, actSearchContext}) a->setEnabled(on);
}

void TfrmRefer::GridFilterCommand(xbGrid& grid, int32_t command) {
  data::DataSet* ds = ListDataSet();
  data::Field* field = grid_->SelectedField();
  if (&grid != grid_ || !ds || !ds->Active()) return;
  try {
    // Handled before the field and row checks, because a filter that left no rows must still be
    // removable.
    if (command == 18) return RestoreList();
    if (!field || (ds->Bof() && ds->Eof())) return;
    const std::string name = field->FieldName();
    // The value is taken now, as text without trailing blanks, and the column is kept by name. The
    // filter later compares it with each record it is given, so moving to another row does not
    // change the condition. Case matters here, unlike in the fragment filter.
    if (command == 171) {
      const std::string value(base::trimRightBlanks(field->AsString()));
      return NarrowList([name, value](data::DataSet& d) {
        data::Field* f = d.FindField(name);
        return f && base::trimRightBlanks(f->AsString()) == value;
      });
    }
    if (command != 17) return;
    TfrmSearch ask(this);
    ask.setWindowTitle(QtText(kContextFilter));
    if (field->Size() > 0) ask.Edit()->setMaxLength(field->Size());
    const int answer = ui::runModal(ask);
    // The focus returns to the grid whatever the answer was. Cancel or an empty fragment then
    // leaves the filter as it is.
    grid_->setFocus();
    const std::string fragment = base::upper1251(base::fromQString(ask.Edit()->text()));
    if (answer != ui::mrOk || fragment.empty()) return;
    NarrowList([name, fragment](data::DataSet& d) {
      data::Field* f = d.FindField(name);
      return f && base::upper1251(f->DisplayText()).find(fragment) != std::string::npos;
    });
  } catch (const std::exception& e) {
    LogError("TfrmRefer.GridFilterCommand: " + std::string(e.what()));
  }
}

void TfrmRefer::NarrowList(std::function<bool(data::DataSet&)> keep) {
  data::DataSet* ds = ListDataSet();
  // Saved only at the first narrowing, so several in a row still return to the state before all of
  // them.
  if (!filterBefore_) filterBefore_ = FilterBefore{ds, ds->OnFilterRecord, ds->Filtered()};
  // An existing handler counts only if filtering was on; otherwise it was not shaping the visible
  // list. Narrowings chain: after a fragment filter and then a value filter, a record is tested by
  // the fragment first and reaches the value test only if it was accepted.
  auto before = ds->Filtered() ? ds->OnFilterRecord : nullptr;
  ds->OnFilterRecord = [before, keep = std::move(keep)](data::DataSet& d, bool& accept) {
    if (before) before(d, accept);
    if (accept) accept = keep(d);
  };
  // Read again through the narrower filter.
  if (ds->Filtered()) ds->SetFiltered(false);
  ds->SetFiltered(true);
}

void TfrmRefer::RestoreList() {
  if (!filterBefore_) return;
  // The saved state is moved out and cleared before the data set is touched, so if a step below
  // throws, the destructor's own call does not repeat it.
  FilterBefore before = std::move(*filterBefore_);
  filterBefore_.reset();
  data::DataSet* ds = before.list;
  // Filtering is off while the handler is exchanged, and comes back on only if it was on before
  // the first narrowing.
  ds->SetFiltered(false);
  ds->OnFilterRecord = before.onFilterRecord;
  if (before.filtered) ds->SetFiltered(true);
}

void TfrmRefer::showEvent(QShowEvent* e) {
  UpdateActions();
  QDialog::showEvent(e);
}

void TfrmRefer::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  // The flag is cleared before the list is moved, so a repaint caused by that movement does not
  // start it again.
  if (!std::exchange(firstPaint_, false)) return;
  // The grid shows the current record with the rows around it.
  data::DataSet* ds = ListDataSet();
  if (!ds || !ds->Active()) return;
  try {
    // Going to the last record and back makes the grid scroll; the bookmark returns the list to
    // the record it stood on.
    data::Bookmark here = ds->GetBookmark();
    ds->Last();
    if (!here.empty()) ds->GotoBookmark(here);
  } catch (const std::exception& ex) {
    LogError("TfrmRefer.FormPaint: " + std::string(ex.what()));
  }
}

// Holds an empty function until a layout routine is assigned, so callers test it before calling.
std::function<void(xbGrid&, const std::string&, const std::string&)>& ReferGridLayout() {
  static std::function<void(xbGrid&, const std::string&, const std::string&)> layout;
  return layout;
}

// ---- the reference edit ----------------------------------------------------------------------

bool LocateTypedText(xbLabelEditRefer& edit, data::DataSet& list) {
  std::string text = edit.GetText();
  if (edit.TypeFindFieldName.empty() || base::trimBlanks(text).empty() || !list.FindField(edit.TypeFindFieldName))
    return false;
  // Both searches use the same first option and differ in the second. Only a hit of the first
  // counts as found and lets RunReferEdit skip the window.
  if (list.Locate(edit.TypeFindFieldName, {data::Value(text)}, {true, false})) {
    list.Refresh();
    return true;
  }
  // A hit here only places the list near the typed text for the user to decide, so the result is
  // still false. With no hit the list starts at its first record.
  if (!list.Locate(edit.TypeFindFieldName, {data::Value(text)}, {true, true})) list.First();
  return false;
}

namespace {
// A field of the chosen record, or its record number for "RECNO".
data::Value ChosenValue(data::DataSet& list, const std::string& name) {
  // RECNO, in any case, is not looked up as a field. A TApolloTable gives its ActiveRecNo, other
  // data sets their RecNo.
  if (base::upper1251(name) != "RECNO") return list.FieldByName(name).AsVariant();
  auto* script = dynamic_cast<TApolloTable*>(&list);
  return int64_t(script ? script->ActiveRecNo() : list.RecNo());
}
}  // namespace

void PutReferFields(xbLabelEditRefer& edit, data::DataSet& list) {
  if (edit.OutFieldsArray.empty()) return;
  std::vector<std::string> outs = Names(edit.OutFieldsArray);
  TDataSource* source = edit.GetDataSource();
  data::DataSet* bound = source ? source->Source.GetDataSet() : nullptr;
  // Names are paired by position: "A;B" with "X;Y" copies A to X and B to Y. "A;B" with "X" alone
  // is 2 against 1 and throws, while surplus target names are ignored.
  if (!edit.PutFieldsArray.empty() && bound) {
    std::vector<std::string> puts = Names(edit.PutFieldsArray);
    // Unpaired names would copy a field nowhere: nothing is copied.
    if (outs.size() > puts.size()) throw std::runtime_error(kMorePairs);
    // All fields are looked up and all values read before the first write, so an unknown name
    // throws while the bound record is still untouched.
    std::vector<std::pair<data::Field*, data::Value>> values;
    for (size_t i = 0; i < outs.size(); ++i) {
      data::Field& target = bound->FieldByName(puts[i]);
      values.emplace_back(&target, ChosenValue(list, outs[i]));
    }
    // Only a browsing data set has to be switched to editing; one already in an edit or insert
    // goes on with it. Nothing is posted here.
    if (bound->State() == data::DataSetState::Browse) bound->Edit();
    for (auto& [field, value] : values) field->SetAsVariant(value);
    return;
  }
  // Without a bound data set the values become the edit's text, joined with no separator: "12 "
  // and "AB " give "12AB".
  if (!bound) {
    std::string text;
    for (const std::string& name : outs) text += std::string(base::trimRightBlanks(list.FieldByName(name).AsString()));
    edit.SetText(text);
  }
}

// Closes the list's data set and frees the window, when it still lives.
static void FreeListWindow(QPointer<TfrmRefer>& window, const char* routine) {
  // A failed close is logged under the caller's routine name and the window is deleted all the
  // same. The reference is to a QPointer, which becomes null with the deletion.
  if (!window) return;
  try {
    if (window->DataSet()->Active()) window->DataSet()->Close();
  } catch (const std::exception& e) {
    LogError(std::string(routine) + ": " + e.what());
  }
  delete window.data();
}

bool RunReferEdit(xbLabelEditRefer& edit, bool typed, bool& cancel) {
  ui::Component* owner = edit.owner();
  if (!IsClass(owner, "TfrmUnit") && !IsClass(owner, "TfrmGridSearch")) return false;
  QPointer<TfrmRefer>& open = OpenLists()[&edit];
  // The edit's list is still alive, so no second one is opened. True tells the edit that its
  // request was dealt with.
  if (open) {
    if (open->isVisible() && open->isEnabled()) open->activateWindow();
    else delete open.data();
    return true;
  }
  // Removes the null entry that the lookup above made or found, so the early return below leaves
  // nothing behind. The reference named open is invalid after this line.
  OpenLists().erase(&edit);
  if (base::trimBlanks(edit.TableName).empty() && !edit.ListDataSet) return false;
  // Stands as cancelled until Chosen has finished, so an exception or a closed window counts as no
  // choice.
  cancel = true;
  QPointer<TfrmRefer> window = new TfrmRefer(nullptr);
  OpenLists()[&edit] = window;
  // Declared after window, so it is destroyed first and still finds the pointer valid. It runs on
  // each return below and on exceptions.
  struct Release {
    const xbLabelEditRefer* edit;
    QPointer<TfrmRefer>& window;
    ~Release() {
      OpenLists().erase(edit);
      FreeListWindow(window, "xbLabelEditRefer.DoButtonClick");
    }
  } release{&edit, window};

  window->Grid()->SearchMenuNameVar = edit.SearchMenuNameVar;
  window->ScriptObject = ScriptObjectOf(owner);
  window->resize(edit.ReferWidth != kDefaultWidth ? edit.ReferWidth : kDefaultWidth,
                 edit.ReferHeight != kDefaultHeight ? edit.ReferHeight : kDefaultHeight);
  window->setWindowTitle(QtText(edit.ReferCaption));
  CentreOnScreen(*window);
  FillList(*window, edit.TableName, edit.ListDataSet);
  data::DataSet* list = window->ListDataSet();

  bool found = false;
  // A typed text is looked up before anything is shown. On an exact hit the record is taken at
  // once and the function returns without a window; otherwise the list opens where LocateTypedText
  // left it.
  if (typed && list) {
    found = LocateTypedText(edit, *list);
    if (found) {
      Chosen(edit, *list, true);
      cancel = false;
    }
  } else if (list && list->Active()) {
    list->First();
    // FindFieldValue has priority; the edit's own text replaces it only when it is blank and the
    // list has the search field.
    std::string text = edit.FindFieldValue;
    if (base::trimBlanks(text).empty() && list->FindField(edit.FindFieldName)) text = edit.GetText();
    // A blank text has nothing to find: the list stays on its first record.
    if (!edit.FindFieldName.empty() && !base::trimBlanks(text).empty()) {
      if (list->Locate(edit.FindFieldName, {data::Value(text)}, {false, false})) list->Refresh();
      else if (!list->Locate(edit.FindFieldName, {data::Value(text)}, {false, true})) list->First();
    }
  }
  if (found) return true;
  if (const auto& layout = ReferGridLayout()) layout(*window->Grid(), edit.ColumnsTune, edit.ReferSortParam);
  if (ui::runModal(*window) == ui::mrOk && list) {
    Chosen(edit, *list, typed);
    cancel = false;
  } else {
    // Only an edit with a typed look-up gets the cancelled mark, and it is set before OnCancel so
    // that the handler can already see it.
    if (!edit.TypeFindFieldName.empty()) edit.SetLookupCancelled(true);
    Fire(edit, edit.OnCancel);
  }
  if (edit.isEnabled() && edit.Edit() && edit.Edit()->focusPolicy() != Qt::NoFocus) edit.Edit()->setFocus();
  return true;
}

// ---- the reference caller --------------------------------------------------------------------

bool RunReferCallerGrid(xbReferCaller& caller) {
  if (!caller.ListDataSet) return false;
  // One window serves all callers. While it is open, a further call only brings it forward and
  // returns false without firing an event; once it is deleted the pointer is null and the next
  // call builds a new one.
  static QPointer<TfrmRefer> shared;
  if (shared) {
    shared->activateWindow();
    return false;
  }
  shared = new TfrmRefer(nullptr);
  QPointer<TfrmRefer> window = shared;
  struct Release {
    QPointer<TfrmRefer>& window;
    ~Release() { FreeListWindow(window, "xbReferCaller.Execute"); }
  } release{window};

  ui::Component* owner = caller.owner();
  window->Grid()->SearchMenuNameVar = caller.SearchMenuNameVar;
  // A caller that sits on another reference list takes over that list's script object, so searches
  // in nested lists work with the same object as the first one.
  if (IsClass(owner, "TfrmUnit")) window->ScriptObject = ScriptObjectOf(owner);
  else if (auto* list = dynamic_cast<TfrmRefer*>(owner)) window->ScriptObject = list->ScriptObject;
  window->resize(caller.ReferWidth != kDefaultWidth ? caller.ReferWidth : kDefaultWidth,
                 caller.ReferHeight != kDefaultHeight ? caller.ReferHeight : kDefaultHeight);
  window->setWindowTitle(QtText(caller.ReferCaption));
  FillList(*window, caller.TableName, caller.ListDataSet);
  data::DataSet* list = window->ListDataSet();
  if (list && list->Active() && !base::trimBlanks(caller.FindCondition).empty()) {
    if (!list->Locate(caller.FindCondition, {data::Value(std::string())}) && list->Eof()) list->First();
  }
  if (const auto& layout = ReferGridLayout()) layout(*window->Grid(), caller.ColumnsTune, caller.ReferSortParam);
  PlaceReferTool(*window, caller.ControlHandle);
  bool chosen = ui::runModal(*window) == ui::mrOk;
  // The event fires before the guard frees the window, so the handler can still read the current
  // record of the list. No fields are copied on this road.
  ui::EventArgs a;
  a.sender = &caller;
  ui::fireEvent(chosen ? caller.OnSelect : caller.OnCancel, a);
  return chosen;
}

const ui::ClassInfo& TfrmRefer::staticClassInfo() {
  // Built once, on first use, and kept for the whole run. Publishing ScriptObject as HBForm lets
  // it be read by property name, as ScriptObjectOf does.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TfrmRefer", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TfrmRefer>(*ci).integer("HBForm", &TfrmRefer::ScriptObject);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
