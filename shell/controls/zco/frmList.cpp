/*
 * Runs a pick list in which the grid and the caller's data set share one current row: selecting a
 * cell moves the data set, and a move of the data set selects the grid row. The grid reads through
 * two models, one over the data set and one that picks and orders its columns. Find and filter
 * take their field from the column last selected, and `restart_` decides whether a find starts
 * from the top or goes on. Set the data set first, then the captions, then the fields, because
 * each step uses what the previous one stored.
 */
#include "shell/controls/zco/frmList.h"

#include <QApplication>
#include <QBitmap>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/ui/application.h"
#include "shell/controls/zco/zcoText.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/zcoDataSets.h"
#include "shell/controls/zco/zcoUtils.h"
#include "shell/reportstore/data/zdfprogram.h"

namespace zorv {

using zco::FromQ;
using zco::Q;
using zco::W;

namespace {

// Also the range of the numbers in the file names: FormList0.bmp to FormList6.bmp.
constexpr int kImageCount = 7;

// The pictures come with the main window's, from Imgs/ beside the program, on fuchsia for transparent.
std::vector<QIcon> LoadImageList() {
  // Sized in advance, so a picture that fails to load leaves an empty icon in its place and the
  // later ones keep their numbers.
  std::vector<QIcon> images(kImageCount);
  for (int i = 0; i < kImageCount; ++i) {
    const auto path = base::findExisting(
        base::joinPath(base::programFolder(), "Imgs/FormList" + std::to_string(i) + ".bmp"));
    QPixmap picture;
    if (!path || !picture.load(QString::fromStdString(*path))) continue;
    picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255)));
    images[size_t(i)] = QIcon(picture);
  }
  return images;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void PickColumnsModel::SetColumns(std::vector<int> sourceColumns, std::vector<QString> captions) {
  // The reset makes attached views drop their indexes, which would otherwise point at columns of
  // the old layout.
  beginResetModel();
  columns_ = std::move(sourceColumns);
  captions_ = std::move(captions);
  endResetModel();
}

int PickColumnsModel::columnCount(const QModelIndex& parent) const {
  // A valid parent has no columns, as the list is a flat table.
  return parent.isValid() ? 0 : int(columns_.size());
}

// The checks run against the picked columns, not the source's. The index carries no pointer, so
// row and column alone identify a cell.
QModelIndex PickColumnsModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column < 0 || column >= columnCount() || row < 0 || row >= rowCount()) return {};
  return createIndex(row, column);
}

// Rows keep their number and only the column is translated. With `columns_` = {2, 0}, grid column
// 0 reads source column 2 and grid column 1 reads source column 0.
QModelIndex PickColumnsModel::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || !sourceModel() || proxy.column() >= int(columns_.size())) return {};
  return sourceModel()->index(proxy.row(), columns_[size_t(proxy.column())]);
}

// The reverse search: with `columns_` = {2, 0}, source column 0 gives grid column 1, while source
// column 1 is not shown and gives an invalid index. If a source column is listed twice, the first
// place wins.
QModelIndex PickColumnsModel::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid()) return {};
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == source.column()) return createIndex(source.row(), int(i));
  return {};
}

// Horizontal captions come from the list given to SetColumns, since section numbers here differ
// from the source's. Only the display role is answered for them; row headers are passed on to the
// base class.
QVariant PickColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(captions_.size()))
    return captions_[size_t(section)];
  if (orientation == Qt::Vertical) return QIdentityProxyModel::headerData(section, orientation, role);
  return {};
}

// ---------------------------------------------------------------------------------------------

TNVFormList::TNVFormList(QWidget* parent) : TNVMControlForm(parent) {
  resize(385, 325);
  setWindowTitle(Q("Выбор значения"));
  ToolBar1 = new QToolBar(this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  grid = new QTableView(this);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  btnOk = new QPushButton(Q("Выбрать"), this);
  btnCancel = new QPushButton(Q("Отмена"), this);
  btnOk->setDefault(true);

  ImageList2 = LoadImageList();
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The shortcuts, hints and pictures given here are starting values: UpdateActions, called at the
  // end of the constructor, replaces them for the filters and sets the pictures of both finds. An
  // image of -1 means no picture.
  auto make = [this](const char* caption, const char* hint, const char* shortCut, int image, bool checkable) {
    auto* a = new QAction(Q(caption), this);
    a->setToolTip(Q(hint));
    if (*shortCut) a->setShortcut(QKeySequence(QString::fromLatin1(shortCut)));
    // Keys reach the actions through the form's own key handling only.
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setCheckable(checkable);
    SetImage(a, image);
    return a;
  };
  actFiltered = make("Filtered", "", "F6", 0, true);
  actFind = make("Поиск", "Поиск", "F7", 3, true);
  actFindAnyPart = make("Find Any Part", "Искать в части поля", "", -1, true);
  actMatchCase = make("Match Case", "Учитывать регистр символов при поиске и фильтрации", "", -1, true);
  actSelect = make("Выбрать", "", "", -1, false);
  actFindPart = make("Контекстный поиск", "Контекстный поиск", "Alt+F7", 3, true);
  actFilterPart = make("actFilterPart", "", "Alt+F6", 1, true);
  actFindAnyPart->setChecked(true);
  actMatchCase->setChecked(true);
  ToolBar1->addAction(actFiltered);
  ToolBar1->addAction(actFind);
  ToolBar1->addSeparator();
  ToolBar1->addAction(actFilterPart);
  ToolBar1->addAction(actFindPart);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(ToolBar1);
  layout->addWidget(ComboBox1);
  layout->addWidget(grid, 1);
  AddButtonRow(*layout, {btnOk, btnCancel});

  model_ = new data::DataSetModel(nullptr, this);
  model_->setReadOnly(true);
  columns_ = new PickColumnsModel(this);
  columns_->setSourceModel(model_);
  // Has to come before the connection to `selectionModel()` below, because setting a model gives
  // the view a new selection model.
  grid->setModel(columns_);

  connect(actFind, &QAction::triggered, this, [this] { DoFind(false); });
  connect(actFindPart, &QAction::triggered, this, [this] { DoFind(true); });
  connect(actFiltered, &QAction::triggered, this, [this] { DoFilter(false); });
  connect(actFilterPart, &QAction::triggered, this, [this] { DoFilter(true); });
  connect(actSelect, &QAction::triggered, this, &QDialog::accept);
  // Goes through the action rather than straight to accept, so a disabled `actSelect` also stops
  // the button.
  connect(btnOk, &QPushButton::clicked, actSelect, &QAction::trigger);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(grid, &QTableView::doubleClicked, this, &QDialog::accept);
  // Any edit of the text makes the next find a new search, and the filters become enabled or
  // disabled with it.
  connect(ComboBox1, &QComboBox::editTextChanged, this, [this] {
    restart_ = true;
    UpdateActions();
  });
  // The grid's half of keeping the rows in step. The comparison with the model's row ends the
  // loop, as ShowCurrentRow answers a data set move by setting the grid's current cell. A change
  // of column restarts the search because it changes the field searched.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            if (current.column() != previous.column()) {
              restart_ = true;
              column_ = std::max(0, current.column());
            }
            if (current.isValid() && current.row() != model_->currentRow()) model_->setCurrentRow(current.row());
          });
  connect(model_, &data::DataSetModel::currentRecordChanged, this, &TNVFormList::ShowCurrentRow);
  // The combo box and its inner line edit are separate widgets, and so are the grid and its
  // viewport, so each gets the filter.
  for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(grid)}) w->installEventFilter(this);
  grid->viewport()->installEventFilter(this);
  if (ComboBox1->lineEdit()) ComboBox1->lineEdit()->installEventFilter(this);
  UpdateActions();
}

TNVFormList::~TNVFormList() {
  // The caller gets its data set back unfiltered, still on the row chosen (switching a filter
  // off goes to the first row, and callers read the choice after the form is gone).
  if (dataSet_ && dataSet_->Filtered()) {
    // Detached before the filter goes, so that the grid does not follow the row jumps made below.
    model_->setDataSource(nullptr);
    try {
      const data::Bookmark chosen = dataSet_->IsEmpty() ? data::Bookmark() : dataSet_->GetBookmark();
      dataSet_->SetFiltered(false);
      if (!chosen.empty()) dataSet_->GotoBookmark(chosen);
    } catch (...) {
    }
  }
  // `source_` is destroyed with the members, before the base class deletes the child model, so the
  // model has to let go of it here.
  model_->setDataSource(nullptr);
}

// The button and the double click both end here through accept, so this one check covers them.
void TNVFormList::done(int result) {
  if (result == ui::mrOk && (!dataSet_ || !dataSet_->Active() || dataSet_->IsEmpty())) result = QDialog::Rejected;
  TNVMControlForm::done(result);
}

// The model loads rows in portions, and the current record may lie beyond those loaded. Portions
// are fetched until its row is known or nothing is left; in the latter case the selection stays as
// it is.
void TNVFormList::ShowCurrentRow() {
  int row = model_->currentRow();
  while (row < 0 && model_->canFetchMore({})) {
    model_->fetchMore({});
    row = model_->currentRow();
  }
  if (row >= 0) grid->setCurrentIndex(columns_->index(row, column_));
}

void TNVFormList::showEvent(QShowEvent* event) {
  TNVMControlForm::showEvent(event);
  // The row the data set stands on is the one "Выбрать" takes: it shows selected from the start.
  ShowCurrentRow();
}

void TNVFormList::SetImage(QAction* action, int index) {
  action->setData(index);
  action->setIcon(index >= 0 && index < int(ImageList2.size()) ? ImageList2[size_t(index)] : QIcon());
}

void TNVFormList::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void TNVFormList::SetDataSet(data::DataSet* dataSet) {
  dataSet_ = dataSet;
  source_ = std::make_unique<data::DataSource>(dataSet);
  model_->setDataSource(source_.get());
  // An empty list shows every column under the model's own captions, so a choice of fields made
  // before this call is lost.
  SetColumnFields({});
  UpdateActions();
}

// Only stored: the captions take effect at the next SetColumnFields that names fields.
void TNVFormList::SetColumnCaptions(const std::string& captions) { captions_ = captions; }

// Names are separated by semicolons or spaces and compared without regard to case. A name the data
// set lacks is skipped without an error.
void TNVFormList::SetColumnFields(const std::string& fields) {
  columnFields_.clear();
  for (const std::string& piece : SplitText(fields, ';'))
    for (const std::string& name : SplitText(piece, ' '))
      if (!name.empty()) columnFields_.push_back(name);
  std::vector<int> sourceColumns;
  std::vector<QString> captions;
  std::vector<std::string> shown;
  auto columnOf = [this](const std::string& name) {
    for (int c = 0; c < model_->columnCount(); ++c)
      if (data::Field* f = model_->columnField(c); f && base::equalNoCase1251(f->FieldName(), name)) return c;
    return -1;
  };
  if (columnFields_.empty()) {
    for (int c = 0; c < model_->columnCount(); ++c) {
      sourceColumns.push_back(c);
      captions.push_back(model_->headerData(c, Qt::Horizontal).toString());
      shown.push_back(model_->columnField(c)->FieldName());
    }
  } else {
    for (size_t i = 0; i < columnFields_.size(); ++i) {
      const int c = columnOf(columnFields_[i]);
      if (c < 0) continue;
      sourceColumns.push_back(c);
      // The caption goes by the place in the requested list, not among the columns shown. For
      // fields "A;B;C" with B absent, C still takes the third caption. An empty caption falls back
      // to the model's.
      const std::string caption = captions_.empty() ? std::string() : ExtractWordN(int(i) + 1, captions_, ";");
      captions.push_back(caption.empty() ? model_->headerData(c, Qt::Horizontal).toString() : Q(caption));
      shown.push_back(columnFields_[i]);
    }
  }
  // Now holds only the fields shown, in grid order, so that `column_` can index it directly in
  // SelectedFieldName.
  columnFields_ = std::move(shown);
  columns_->SetColumns(std::move(sourceColumns), std::move(captions));
  column_ = 0;
}

void TNVFormList::SelectColumn(int column) {
  column_ = std::max(0, column);
  const int row = std::max(0, model_->currentRow());
  grid->setCurrentIndex(columns_->index(row, column_));
  // Set again because the handler of the grid's current cell may have overwritten it: on an empty
  // grid the index is invalid, its column is -1, and the handler would store 0.
  column_ = std::max(0, column);
}

void TNVFormList::SetDefaultColumn(int index) { SelectColumn(index); }

// A column out of range falls back to the first field shown; without columns the name is empty.
std::string TNVFormList::SelectedFieldName() const {
  if (column_ >= 0 && column_ < int(columnFields_.size())) return columnFields_[size_t(column_)];
  return columnFields_.empty() ? std::string() : columnFields_.front();
}

// 0 makes Enter in the search box run the plain find, 1 the context find. The OK button gives up
// its default role, which is what eventFilter tests before it sends Enter to the search.
void TNVFormList::SetEnterAction(int action) {
  enterAction_ = action;
  actFind->setChecked(action == 0);
  actFindPart->setChecked(action == 1);
  btnOk->setDefault(false);
  btnOk->setAutoDefault(false);
}

// Captions and fields grow in parallel, because SetColumnFields pairs them by position. A third
// field CODE_INN gives the fields "CodeField;NameField;CODE_INN" and a third caption. Fields from
// the third on with other names are left out.
void TNVFormList::SetupAnalyticColumns() {
  std::string captions = base::utf8ToCp1251("Код;Значение"), fields = "CodeField;NameField";
  if (dataSet_) {
    for (int i = 2; i < dataSet_->FieldCount(); ++i) {
      const std::string& name = dataSet_->Fields(i).FieldName();
      const std::string lower = base::lower1251(name);
      if (lower == "code_inn") captions += base::utf8ToCp1251(";Код ИНН");
      else if (lower == "code_okpo") captions += base::utf8ToCp1251(";Код ОКПО");
      else continue;
      fields += ";" + name;
    }
  }
  SetColumnCaptions(captions);
  SetColumnFields(fields);
}

std::string TNVFormList::SearchText() const { return base::fromQString(ComboBox1->currentText()); }

void TNVFormList::SetSearchText(const std::string& text) { ComboBox1->setEditText(Q(text)); }

data::LocateOptions TNVFormList::MatchOptions() const {
  data::LocateOptions o;
  o.caseInsensitive = actMatchCase->isChecked();
  o.partialKey = actFindAnyPart->isChecked();
  return o;
}

// The combo box inserts nothing by itself, so its history grows only here: trimmed, without
// blanks, and each text once.
void TNVFormList::AddHistory() {
  const std::string text = TrimText(SearchText());
  if (text.empty()) return;
  if (ComboBox1->findText(Q(text), Qt::MatchExactly) < 0) ComboBox1->addItem(Q(text));
}

// Modes 1 and 2 are the finds, and DoFilter stores 3 or 4. A find after the other find or after a
// filter therefore starts from the top. With an empty search box nothing is searched; the call
// only chooses which find Enter will run.
void TNVFormList::DoFind(bool part) {
  const int mode = part ? 2 : 1;
  if (lastMode_ != mode) {
    restart_ = true;
    lastMode_ = mode;
  }
  if (!SearchText().empty()) {
    actFindAnyPart->setChecked(part);
    RunFind();
  } else {
    SetEnterAction(part ? 1 : 0);
  }
  UpdateActions();
}

void TNVFormList::RunFind() {
  if (!dataSet_ || !dataSet_->Active()) return;
  const std::string text = SearchText();
  AddHistory();
  bool found;
  // Cleared first, so an exception during the search does not leave the previous result standing.
  lastFound_ = false;
  {
    ui::WaitCursor wait;
    if (restart_) {
      // A new search runs from the top; on a miss the data set stays where it was.
      const data::Bookmark here = dataSet_->GetBookmark();
      dataSet_->First();
      found = dataSet_->Locate(SelectedFieldName(), {data::Value(text)}, MatchOptions());
      if (!found && !here.empty()) dataSet_->GotoBookmark(here);
    } else {
      found = DataSetFindNext(*dataSet_);
    }
  }
  if (!found) {
    ui::MessageBoxParams p;
    p.caption = base::utf8ToCp1251("Поиск");
    p.text = base::utf8ToCp1251(restart_ ? "Запись не найдена!" : "Записей, удовлетворяющих критерию поиска, больше нет!");
    p.icon = ui::MessageIcon::Information;
    p.buttons = {ui::okButton()};
    ui::messageBox(p);
  }
  // Set after the message, whose text depends on how this search began. A hit makes the next call
  // continue from it; a miss makes the next call start from the top again, so repeated finds go
  // round the data set.
  restart_ = !found;
  lastFound_ = found;
}

// The action has already toggled when this runs, so its checked state is the state wanted. The two
// filters exclude each other: the other one is switched off first, and `setChecked` does not emit
// `triggered`, so this method is not entered again.
void TNVFormList::DoFilter(bool part) {
  QAction* self = part ? actFilterPart : actFiltered;
  QAction* other = part ? actFiltered : actFilterPart;
  lastMode_ = part ? 4 : 3;
  if (other->isChecked()) {
    other->setChecked(false);
    ApplyFilter(false);
  }
  actFindAnyPart->setChecked(part);
  ApplyFilter(self->isChecked());
  UpdateActions();
}

void TNVFormList::ApplyFilter(bool on) {
  if (!dataSet_) return;
  if (on) {
    AddHistory();
    ui::WaitCursor wait;
    const data::Field& field = dataSet_->FieldByName(SelectedFieldName());
    dataSet_->FilterOptions = MatchOptions();
    dataSet_->SetFilterText(BuildZDFFieldCondition(field, data::Value(SearchText()), MatchOptions()));
    // Switched on last, when the options and the condition are both in place.
    dataSet_->SetFiltered(true);
  } else {
    dataSet_->SetFiltered(false);
  }
  // Read back from the data set rather than copied from `on`, so the flag shows the state it
  // really took.
  filtered_ = dataSet_->Filtered();
}

void TNVFormList::UpdateActions() {
  const bool hasText = !SearchText().empty();
  // A filter that is on trades its key for Ctrl+F6, its hint and its picture for those of
  // cancelling; once off it gets its own back.
  auto filterLook = [&](QAction* a, const char* shortCut, const char* hint, int image) {
    a->setEnabled(hasText);
    if (a->isChecked()) {
      a->setShortcut(QKeySequence(QStringLiteral("Ctrl+F6")));
      a->setToolTip(Q("Отменить фильтр"));
      SetImage(a, 2);
    } else {
      a->setShortcut(QKeySequence(QString::fromLatin1(shortCut)));
      a->setToolTip(Q(hint));
      SetImage(a, image);
    }
  };
  filterLook(actFiltered, "F6", "Фильтр", 0);
  filterLook(actFilterPart, "Alt+F6", "Контекстный фильтр", 1);
  // The "find next" picture shows only while another press would continue the same search.
  SetImage(actFind, lastMode_ == 1 && !restart_ ? 4 : 3);
  SetImage(actFindPart, lastMode_ == 2 && !restart_ ? 6 : 5);
  actSelect->setEnabled(dataSet_ && dataSet_->Active());
  btnOk->setEnabled(actSelect->isEnabled());
}

void TNVFormList::EnterSearch() {
  QAction* action = enterAction_ == 1 ? actFindPart : actFind;
  // Changes only the mark and starts nothing, as the finds listen to `triggered`. DoFind sets it
  // again if the box is empty.
  action->setChecked(false);
  DoFind(enterAction_ == 1);
  // After one search Enter goes to the OK button, so typing, Enter, Enter searches and then
  // chooses. SetEnterAction gives Enter back to the search.
  btnOk->setDefault(true);
}

bool TNVFormList::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  // Drops other flags, such as the keypad's, which would make the comparison with a shortcut fail.
  modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key)));
  // Run before the comparison because the filters' shortcuts depend on their state.
  UpdateActions();
  for (QAction* a : {actFiltered, actFilterPart, actFind, actFindPart}) {
    if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
      // The finds are called directly, since a trigger would toggle their mark. The filters need
      // that toggle, as DoFilter reads it. The key of a disabled filter is swallowed too.
      if (a == actFind || a == actFindPart) {
        a->setChecked(false);
        DoFind(a == actFindPart);
      } else if (a->isEnabled()) {
        a->trigger();
      }
      return true;
    }
  }
  return false;
}

// The last column gets what the others leave of the viewport, but at least 8 pixels, so it stays
// visible when they already fill it.
void TNVFormList::FitLastColumn() {
  const int last = columns_->columnCount() - 1;
  if (last < 0) return;
  int others = 0;
  for (int c = 0; c < last; ++c) others += grid->columnWidth(c);
  grid->setColumnWidth(last, std::max(8, grid->viewport()->width() - others));
}

bool TNVFormList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid->viewport() && event->type() == QEvent::Resize && fitColumns_) FitLastColumn();
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (HandleKey(key->key(), key->modifiers())) return true;
    const bool inSearch = watched == ComboBox1 || watched == ComboBox1->lineEdit();
    // While OK is the default button, Enter is not taken here and goes on to the dialog.
    if (inSearch && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !btnOk->isDefault()) {
      EnterSearch();
      return true;
    }
  }
  return TNVMControlForm::eventFilter(watched, event);
}

void TNVFormList::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event->key(), event->modifiers())) return;
  TNVMControlForm::keyPressEvent(event);
}

int TNVFormList::ShowByControl(QWidget* control) {
  if (!control) return TNVMControlForm::ShowByControl(control);
  const int count = dataSet_ && dataSet_->Active() ? dataSet_->RecordCount() : 0;
  // Takes off 18 pixels for each row short of nine: 5 records make the form 72 pixels lower. Nine
  // or more leave the height alone.
  if (count >= 0 && count < 9) resize(width(), height() - 18 * (9 - count));
  // The columns fill the grid exactly: either the form narrows to them or the last one widens.
  // The grid's client width from its geometry: a hidden form's viewport is not laid out yet.
  layout()->setGeometry(rect());
  grid->ensurePolished();
  grid->verticalHeader()->ensurePolished();
  const QHeaderView* rows = grid->verticalHeader();
  const int client = grid->contentsRect().width() - (rows->isHidden() ? 0 : rows->sizeHint().width());
  int sum = 0;
  for (int c = 0; c < columns_->columnCount(); ++c) sum += grid->columnWidth(c);
  const int last = columns_->columnCount() - 1;
  if (last >= 0 && sum < client) {
    // Say the form is 385 wide, the client 350 and the columns 250. For a control of 120, both 120
    // and 192 are below 250, so the form loses the spare 100 and becomes 285.
    if (control->width() < sum && width() / 2 < sum) {
      resize(width() - (client - sum), height());
    } else {
      // With columns of 100 and a control of 150 in the same form, the new width is max(150, 192)
      // = 192, the client shrinks to 157, and the last column grows by 57.
      const int newWidth = std::max(control->width(), width() / 2);
      const int newClient = client + (newWidth - width());
      resize(newWidth, height());
      grid->setColumnWidth(last, std::max(8, grid->columnWidth(last) + newClient - sum));
    }
    // From now on the last column follows the grid's client width, so the columns fill it.
    fitColumns_ = true;
  }
  return TNVMControlForm::ShowByControl(control);
}

}  // namespace zorv
