/*
 * An edit button that keeps a list of dimensions in an in-memory data set, and the modal grid form
 * that edits it. Rows come from a server list for an account, from text (SetSelectData) or from
 * the user, and leave as text. The form works on the editor's own rows, not on a copy, so it takes
 * a snapshot when built and ShowByControl puts that back unless the result is OK. While it lives
 * it also hooks the rows' AfterPost to look up typed codes; autoLookup_ holds that back while the
 * form writes rows itself.
 */
#include "shell/controls/zco/zcoDimensions.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "shell/controls/zco/zcoText.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/controls.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoDataSets.h"
#include "shell/controls/zco/zcoUtils.h"

namespace zorv {

using zco::FromQ;
using zco::Q;
using zco::W;

namespace {

// Stands between the four items of a line of select data: dimension identifier, code or mask,
// output flag, detailed flag. A '\n' ends the line.
constexpr char kItemSeparator = '\x01';

// These are field indexes of the rows and grid columns at once, so their order must match the
// definitions in CreateRows. The form gives the first five a title and a width and hides the last
// two.
enum Column { kDimension, kCode, kName, kOutput, kDetailed, kDimensionID, kSegmentLength };

// The grid's "..." buttons: drawn at the right end of the cells of the given columns, a click on
// one runs `clicked` with the cell's row and column.
class TCellButtons : public QStyledItemDelegate {
public:
  TCellButtons(std::vector<int> columns, std::function<void(int row, int column)> clicked, QObject* parent)
      : QStyledItemDelegate(parent), columns_(std::move(columns)), clicked_(std::move(clicked)) {}

  // Painting and clicking both use this rectangle, so they cannot drift apart. A cell spanning x 0
  // to 99 with height 20 gives side 18 and a button from x 82 to 99; right() is the last pixel
  // inside, hence the + 1.
  static QRect ButtonRect(const QRect& cell) {
    const int side = std::min(cell.height(), 18);
    return QRect(cell.right() - side + 1, cell.top(), side, cell.height());
  }
  bool HasButton(int column) const { return std::find(columns_.begin(), columns_.end(), column) != columns_.end(); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!HasButton(index.column())) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem text = option;
    // The cell's own content ends one pixel before the button, so long text is cut there and does
    // not run under it.
    text.rect.setRight(ButtonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = "...";
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
  }
  // The buttons are painted, not widgets, so a click is recognised from where the left button is
  // released. Returning true uses the event up; anything else goes on to the base class.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() == QEvent::MouseButtonRelease && HasButton(index.column())) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
        clicked_(index.row(), index.column());
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

private:
  std::vector<int> columns_;
  std::function<void(int row, int column)> clicked_;
};

// Holds the form's lookup after posts off while the form writes the rows itself.
class AutoLookupOff {
public:
  // Puts back the value it found, not true, so guards can nest and a form that is not shown keeps
  // its lookup off.
  explicit AutoLookupOff(bool& flag) : flag_(flag), was_(flag) { flag_ = false; }
  ~AutoLookupOff() { flag_ = was_; }
  AutoLookupOff(const AutoLookupOff&) = delete;
  AutoLookupOff& operator=(const AutoLookupOff&) = delete;

private:
  bool& flag_;
  bool was_;
};

// What a row takes from the dimension list: identifier, name, code length.
void TakeDimension(data::DataSet& rows, data::DataSet& list) {
  // The caller has already put `rows` into append or edit and posts afterwards. A list at its end
  // clears the three fields, so no old dimension stays in the row.
  const bool any = !list.Eof();
  rows.Fields(kDimensionID).SetAsString(any ? list.Fields(0).AsString() : std::string());
  rows.Fields(kDimension).SetAsString(any ? list.Fields(1).AsString() : std::string());
  rows.Fields(kSegmentLength).SetAsInteger(any ? list.Fields(2).AsInteger() : 0);
}

}  // namespace

TzcoDimensions::TzcoDimensions(ui::Component* owner, QWidget* parent) : TNVEditButton(owner, parent) {
  CreateRows();
  OnButtonClick = [this](int) { ShowForm(); };
}

TzcoDimensions::~TzcoDimensions() = default;

void TzcoDimensions::CreateRows() {
  rows_ = std::make_unique<data::MemDataSet>();
  rows_->Name = "Dimensions";
  auto& defs = rows_->GetFieldDefs();
  defs.Add("Dimension", data::FieldType::String, 40);
  defs.Add("Code", data::FieldType::String, 20);
  defs.Add("Name", data::FieldType::String, 50);
  defs.Add("OutPut", data::FieldType::Boolean);
  defs.Add("Detailed", data::FieldType::Boolean);
  // The last two fields serve the code, not the user: the identifier goes to the server's code
  // lists, the length sizes the masks in GetSelectData.
  defs.Add("DimensionID", data::FieldType::String, 22);
  defs.Add("SegmentLength", data::FieldType::Integer);
  rows_->Open();
}

void TzcoDimensions::SetAccount(const std::string& account) {
  // Setting the same account again must not reload, because Rebuild throws away the codes and
  // flags already entered.
  if (account == account_) return;
  account_ = account;
  Rebuild();
}

void TzcoDimensions::SetDSName(const std::string& name) {
  if (name == dsName_) return;
  dsName_ = name;
  Rebuild();
}

void TzcoDimensions::Rebuild() {
  rows_->Close();
  rows_->EmptyDataSet();
  rows_->Open();
  // Both properties are needed for the list. Whichever is set first just leaves the rows empty,
  // and setting the second loads them.
  if (account_.empty() || dsName_.empty()) return;
  OpenedNamedDataSet list(dsName_, {data::Value(account_)});
  for (; !list->Eof(); list->Next()) {
    rows_->Append();
    TakeDimension(*rows_, *list);
    rows_->Fields(kOutput).SetAsBoolean(true);
    rows_->Fields(kDetailed).SetAsBoolean(true);
    rows_->Post();
  }
  rows_->First();
}

bool TzcoDimensions::AppendRow() {
  // Rebuild and RestoreRows do not apply this limit, so >= also covers a list that is already
  // longer.
  if (rows_->RecordCount() >= kMaxRows) return false;
  rows_->Append();
  rows_->Fields(kOutput).SetAsBoolean(true);
  rows_->Fields(kDetailed).SetAsBoolean(true);
  rows_->Post();
  return true;
}

std::string TzcoDimensions::GetSelectData() {
  std::string out;
  // The loop moves the current row, which a grid may be showing, so the position is kept and gone
  // back to.
  const data::Bookmark here = rows_->GetBookmark();
  for (rows_->First(); !rows_->Eof(); rows_->Next()) {
    const bool output = rows_->Fields(kOutput).AsBoolean();
    // A negative length is raised to 0 first; cast to size_t it would become a huge count for
    // assign.
    const size_t length = size_t(std::max<int64_t>(0, rows_->Fields(kSegmentLength).AsInteger()));
    const std::string code = rows_->Fields(kCode).AsString();
    std::string part;
    // With length 3, a row switched off gives "!!!" even if it has a code, a row without a code
    // gives "***", and otherwise the code goes out as it is. Identifier 5 without a code, with
    // both flags on, becomes the items 5, ***, 1, 1.
    if (!output) part.assign(length, '!');
    else if (TrimText(code).empty()) part.assign(length, '*');
    else part = code;
    out += rows_->Fields(kDimensionID).AsString() + kItemSeparator + part + kItemSeparator + (output ? "1" : "0") +
           kItemSeparator + (rows_->Fields(kDetailed).AsBoolean() ? "1" : "0") + '\n';
  }
  if (!here.empty()) rows_->GotoBookmark(here);
  return out;
}

void TzcoDimensions::SetSelectData(const std::string& text) {
  // The whole text is read and looked up before any row changes.
  std::vector<std::vector<data::Value>> staged;
  for (const std::string& line : SplitText(text, '\n')) {
    const auto items = SplitText(line, kItemSeparator);
    // Items past the fourth are ignored. A shorter line stops the whole call, and the rows stay as
    // they were because nothing has been written yet.
    if (items.size() < 4)
      throw data::DataError(W("Индекс списка вышел за границы (") + std::to_string(items.size()) + ")");
    std::vector<data::Value> row(7);
    // With the Output column hidden the user could not switch a row back on, so the flag in the
    // text is ignored then. Otherwise "0" alone means off.
    row[kOutput] = ShowOutput ? items[2] != "0" : true;
    row[kDetailed] = items[3] != "0";
    {
      OpenedNamedDataSet dim("zdf.analytics.choise_dim", {data::Value(std::string()), data::Value(items[0])});
      const bool any = !dim->Eof();
      row[kDimensionID] = any ? dim->Fields(0).AsString() : std::string();
      row[kDimension] = any ? dim->Fields(1).AsString() : std::string();
      row[kSegmentLength] = any ? dim->Fields(2).AsInteger() : int64_t(0);
    }
    {
      // The identifier is the one the first lookup returned, not the one in the text. Masks such
      // as "***" pass through here like codes; when no row comes back, code and name stay empty.
      OpenedNamedDataSet code("zdf.analytics.sprav", {row[kDimensionID], data::Value(false), data::Value(items[1])});
      const bool any = !code->Eof();
      row[kCode] = any ? code->Fields(0).AsString() : std::string();
      row[kName] = any ? code->Fields(1).DisplayText() : std::string();
    }
    staged.push_back(std::move(row));
  }
  RestoreRows(staged);
}

std::vector<std::vector<data::Value>> TzcoDimensions::SnapshotRows() {
  std::vector<std::vector<data::Value>> out;
  const data::Bookmark here = rows_->GetBookmark();
  for (rows_->First(); !rows_->Eof(); rows_->Next()) {
    std::vector<data::Value> row;
    // Values are stored in field order, so a row can be read by the Column numbers and handed back
    // to AppendRecord unchanged.
    for (int i = 0; i < rows_->FieldCount(); ++i) row.push_back(rows_->Fields(i).AsVariant());
    out.push_back(std::move(row));
  }
  if (!here.empty()) rows_->GotoBookmark(here);
  return out;
}

void TzcoDimensions::RestoreRows(const std::vector<std::vector<data::Value>>& rows) {
  // Settles a row still being edited before the rows are emptied under it.
  rows_->CheckBrowseMode();
  rows_->EmptyDataSet();
  for (const auto& row : rows) rows_->AppendRecord(row);
  rows_->First();
}

std::string TzcoDimensions::GetShowValuesAsString() {
  std::string out;
  const data::Bookmark here = rows_->GetBookmark();
  for (rows_->First(); !rows_->Eof(); rows_->Next()) {
    // Rows switched off are left out. Dimension "Dept", code "01" and name "Main" give "Dept: 01
    // Main; ", and the separator follows the last row too.
    if (!rows_->Fields(kOutput).AsBoolean()) continue;
    out += rows_->Fields(kDimension).AsString() + ": " + rows_->Fields(kCode).AsString() + " " +
           rows_->Fields(kName).AsString() + "; ";
  }
  if (!here.empty()) rows_->GotoBookmark(here);
  return out;
}

void TzcoDimensions::Click() {
  // The C++ handler runs before the published event. ShowForm calls this after OK, so handlers
  // already see the edited rows.
  if (OnClick) OnClick();
  ui::EventArgs args;
  args.sender = this;
  ui::fireEvent(OnClickEvent, args);
}

int TzcoDimensions::ShowForm() {
  TzcoDimensionForm form(*this, this);
  const int result = form.ShowByControl(this);
  if (result == ui::mrOk) Click();
  return result;
}

const ui::ClassInfo& TzcoDimensions::staticClassInfo() {
  // Built on the first call and kept for the life of the program, so pointers to it stay valid.
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TzcoDimensions", &TNVEditButton::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TzcoDimensions> b(i);
    b.creatable();
    b.text("Account", [](const TzcoDimensions& d) { return d.Account(); },
           [](TzcoDimensions& d, std::string v) { d.SetAccount(v); })
        .text("DSName", [](const TzcoDimensions& d) { return d.DSName(); },
              [](TzcoDimensions& d, std::string v) { d.SetDSName(v); })
        .boolean("ShowOutput", &TzcoDimensions::ShowOutput)
        .boolean("ShowDetailed", &TzcoDimensions::ShowDetailed)
        .event("OnClick", &TzcoDimensions::OnClickEvent);
    return ip;
  }();
  return *info;
}

// ---------------------------------------------------------------------------------------------

TzcoDimensionForm::TzcoDimensionForm(TzcoDimensions& editor, QWidget* parent)
    : TNVMControlForm(parent), editor_(editor) {
  setWindowTitle(Q("Виды измерений"));
  resize(422, 195);
  Grid = new QTableView(this);
  Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Grid->setSelectionMode(QAbstractItemView::NoSelection);
  btnDelDim = new QPushButton(Q("Удалить"), this);
  btnAddDim = new QPushButton(Q("Добавить"), this);
  btnOk = new QPushButton(Q("OK"), this);
  btnCancel = new QPushButton(Q("Отмена"), this);
  btnOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid, 1);
  AddButtonRow(*layout, {btnDelDim, btnAddDim, btnOk, btnCancel});

  static const char* titles[] = {"Измерение", "Код", "Наименование", "Выводить", "Детально"};
  static const int widths[] = {109, 48, 173, 23, 22};
  for (int c = 0; c < 5; ++c) {
    // The labels are set on the editor's fields, not on something of the form's, so they remain
    // after it closes.
    editor_.Rows().Fields(c).DisplayLabel = W(titles[c]);
  }
  source_ = std::make_unique<data::DataSource>(&editor_.Rows());
  model_ = new data::DataSetModel(source_.get(), this);
  Grid->setModel(model_);
  for (int c = 0; c < 5; ++c) Grid->setColumnWidth(c, widths[c]);
  Grid->setColumnHidden(kDimensionID, true);
  Grid->setColumnHidden(kSegmentLength, true);
  Grid->setColumnHidden(kOutput, !editor_.ShowOutput);
  Grid->setColumnHidden(kDetailed, !editor_.ShowDetailed);
  // With an account the set of dimensions comes from the server list, so the user cannot add,
  // delete or replace them here; codes and flags stay editable.
  const bool ownRows = editor_.Account().empty();
  btnAddDim->setVisible(ownRows);
  btnDelDim->setVisible(ownRows);

  // The Dimension column's button only where the rows are the user's own; the Name column's always.
  std::vector<int> buttons{kName};
  if (ownRows) buttons.push_back(kDimension);
  Grid->setItemDelegate(new TCellButtons(buttons, [this](int row, int column) { CellButton(row, column); }, Grid));
  Grid->installEventFilter(this);

  // An empty grid has no cell for the Dimension column's button: it stands where the first row's
  // cell would be.
  emptyGridButton_ = new QToolButton(Grid->viewport());
  emptyGridButton_->setText("...");
  // Row -1 is no real row. The button is visible while the rows are empty, and CellButton then
  // goes to AddDimension before it uses the row number.
  connect(emptyGridButton_, &QToolButton::clicked, this, [this] { CellButton(-1, kDimension); });
  // A cell entered: its row's code and name are what a lookup that finds nothing gives back.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
    if (!at.isValid()) return;
    enteredCode_ = FromQ(model_->index(at.row(), kCode).data(Qt::EditRole).toString());
    enteredName_ = FromQ(model_->index(at.row(), kName).data(Qt::EditRole).toString());
  });
  connect(Grid, &QTableView::clicked, this, [this](const QModelIndex& at) {
    if (at.isValid()) ToggleFlag(at.row(), at.column());
  });
  // The rows belong to the editor, so a handler already set there is kept for the destructor to
  // put back. Until then it is replaced, not chained.
  savedAfterPost_ = editor_.Rows().AfterPost;
  editor_.Rows().AfterPost = [this](data::DataSet&) { RowPosted(); };

  connect(btnAddDim, &QPushButton::clicked, this, &TzcoDimensionForm::AddDimension);
  connect(btnDelDim, &QPushButton::clicked, this, &TzcoDimensionForm::DeleteDimension);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Taken before the user can change anything; ShowByControl restores this state after Cancel.
  saved_ = editor_.SnapshotRows();
  UpdateButtons();
}

TzcoDimensionForm::~TzcoDimensionForm() {
  // The rows outlive the form, and a hook left on them would call into a destroyed object. The
  // model must let go as well: it is a child object, deleted after the member source_ is gone.
  editor_.Rows().AfterPost = savedAfterPost_;
  model_->setDataSource(nullptr);
}

void TzcoDimensionForm::showEvent(QShowEvent* event) {
  TNVMControlForm::showEvent(event);
  // Lookups start with the window, so posts made while the form is being built open no server
  // list.
  autoLookup_ = true;
  TakeEnteredValues();
  PlaceEmptyGridButton();
}

void TzcoDimensionForm::hideEvent(QHideEvent* event) {
  // Rows written once the window is hidden, as when a cancelled edit is rolled back, must not
  // start a lookup.
  autoLookup_ = false;
  TNVMControlForm::hideEvent(event);
}

void TzcoDimensionForm::RowPosted() {
  if (!autoLookup_) return;
  // AfterPost does not say which field was changed, so the grid's current column decides. A post
  // made from any other column looks nothing up.
  const int column = Grid->currentIndex().column();
  if (column != kCode && column != kName) return;
  LookupCode(column == kCode ? 0 : 1, editor_.Rows().Fields(column).AsString());
}

void TzcoDimensionForm::TakeEnteredValues() {
  data::MemDataSet& rows = editor_.Rows();
  // Called after the form has changed the row itself: the grid reports a cell as entered when the
  // current cell changes, not when its contents do.
  enteredCode_ = rows.IsEmpty() ? std::string() : rows.Fields(kCode).AsString();
  enteredName_ = rows.IsEmpty() ? std::string() : rows.Fields(kName).AsString();
}

void TzcoDimensionForm::PlaceEmptyGridButton() {
  const int side = std::min(Grid->verticalHeader()->defaultSectionSize(), 18);
  // With the column at 0, width 109 and row height 30, the side is 18 and the button covers x 91
  // to 108, like a button painted in a first row.
  const int right = Grid->columnViewportPosition(kDimension) + Grid->columnWidth(kDimension);
  emptyGridButton_->setGeometry(right - side, 0, side, Grid->verticalHeader()->defaultSectionSize());
  emptyGridButton_->setVisible(editor_.Account().empty() && editor_.Rows().IsEmpty());
}

void TzcoDimensionForm::UpdateButtons() {
  const int count = editor_.Rows().RecordCount();
  // At kMaxRows adding is switched off, matching the refusal in AppendRow; with no rows there is
  // nothing to delete.
  btnAddDim->setEnabled(count < TzcoDimensions::kMaxRows);
  btnDelDim->setEnabled(count > 0);
  PlaceEmptyGridButton();
}

void TzcoDimensionForm::AddDimension() {
  {
    AutoLookupOff off(autoLookup_);
    if (!editor_.AppendRow()) return;
  }
  // Also when the choice could not be offered: the buttons follow the rows.
  struct Buttons {
    TzcoDimensionForm& form;
    ~Buttons() { form.UpdateButtons(); }
  } buttons{*this};
  // AppendRow has left the new blank row current. Passing true lets ChooseDimension remove it
  // again if nothing is chosen.
  ChooseDimension(true);
}

void TzcoDimensionForm::DeleteDimension() {
  if (!editor_.Rows().IsEmpty()) editor_.Rows().Delete();
  UpdateButtons();
}

// Offers the dimension list for the current row. `newRow` says the row was appended just for this
// choice, so a cancelled or failed choice deletes it; an existing row is left as it was.
void TzcoDimensionForm::ChooseDimension(bool newRow) {
  AutoLookupOff off(autoLookup_);
  data::MemDataSet& rows = editor_.Rows();
  const data::Bookmark here = rows.GetBookmark();
  std::string chosen;
  // Collects the identifiers in use, the current row's own included, for the list's first
  // parameter. Rows with 3, none and 7 give "3,7"; skipping the blank one avoids an empty item.
  for (const auto& row : editor_.SnapshotRows()) {
    const std::string id = data::ValueToText(row[kDimensionID]);
    if (!id.empty()) chosen += (chosen.empty() ? "" : ",") + id;
  }
  std::unique_ptr<OpenedNamedDataSet> opened;
  try {
    opened = std::make_unique<OpenedNamedDataSet>("zdf.analytics.choise_dim",
                                                  std::vector<data::Value>{data::Value(chosen), data::Value(std::string())});
  } catch (...) {
    // No list to choose from: a row added for the choice does not stay behind without a dimension.
    if (newRow && !rows.IsEmpty()) rows.Delete();
    // The caller still gets the error; on the way out AddDimension's guard brings the buttons back
    // in line with the rows.
    throw;
  }
  OpenedNamedDataSet& list = *opened;
  int result;
  {
    TNVFormList form(this);
    form.SetDataSet(list.get());
    form.SetColumnCaptions(W("Измерение"));
    form.SetColumnFields("Dimension");
    result = ui::runModal(form);
  }
  // The modal list ran its own event loop, so the row is found again by bookmark: the edit or the
  // delete below must hit the row the choice was for.
  if (!here.empty()) rows.GotoBookmark(here);
  // The choice is the row the list stands on when its form closes. OK on an empty list counts as
  // no choice.
  if (result == ui::mrOk && !list->IsEmpty()) {
    rows.Edit();
    TakeDimension(rows, *list);
    rows.Post();
  } else if (newRow) {
    rows.Delete();
  }
  TakeEnteredValues();
}

void TzcoDimensionForm::ChooseCode() {
  AutoLookupOff off(autoLookup_);
  data::MemDataSet& rows = editor_.Rows();
  if (rows.IsEmpty()) return;
  // The list depends on the row's dimension identifier, so the codes offered belong to that
  // dimension.
  OpenedNamedDataSet list("zdf.analytics.sprav",
                          {data::Value(rows.Fields(kDimensionID).AsString()), data::Value(true), data::Value(std::string())});
  TNVFormList form(this);
  form.SetDataSet(list.get());
  form.SetupAnalyticColumns();
  form.SetDefaultColumn(1);
  // Code and name are taken from the same list row in one edit, so they stay a pair. Cancel leaves
  // the row alone.
  if (ui::runModal(form) == ui::mrOk && !list->IsEmpty()) {
    rows.Edit();
    rows.Fields(kCode).SetAsString(list->Fields(0).AsString());
    rows.Fields(kName).SetAsString(list->Fields(1).DisplayText());
    rows.Post();
  }
  TakeEnteredValues();
}

// Checks typed text against the code list without offering a choice: the list form is not run
// modally, it just does the search. `column` is the list column to search, 0 for the code and 1
// for the name.
void TzcoDimensionForm::LookupCode(int column, const std::string& text) {
  AutoLookupOff off(autoLookup_);
  data::MemDataSet& rows = editor_.Rows();
  if (rows.IsEmpty()) return;
  OpenedNamedDataSet list("zdf.analytics.sprav",
                          {data::Value(rows.Fields(kDimensionID).AsString()), data::Value(true), data::Value(std::string())});
  std::string code, name;
  {
    TNVFormList form(this);
    form.SetDataSet(list.get());
    form.SetupAnalyticColumns();
    form.SetDefaultColumn(column);
    form.SetSearchText(text);
    form.EnterSearch();
    // Only a row the search found is taken (a miss leaves the list on some other row).
    if (form.LastFound()) {
      // Copied out while the list stands on the found row; the write comes after the form is gone.
      code = list->Fields(0).AsString();
      name = list->Fields(1).AsString();
    }
  }
  rows.Edit();
  // Both fields are decided by the code, so they come from the same source. If the cell was
  // entered with "01" and "Main" and the typed "99" is not found, the row goes back to "01" and
  // "Main".
  rows.Fields(kCode).SetAsString(code.empty() ? enteredCode_ : code);
  rows.Fields(kName).SetAsString(code.empty() ? enteredName_ : name);
  // This post fires AfterPost again; without the guard above, RowPosted would start another lookup
  // from inside this one.
  rows.Post();
  // The result becomes what the next failed lookup falls back to.
  TakeEnteredValues();
}

void TzcoDimensionForm::CellButton(int row, int column) {
  if (column == kDimension && editor_.Rows().IsEmpty()) {
    AddDimension();
  } else {
    // The choosers work on the current row, so it has to be the clicked one before they run.
    model_->setCurrentRow(row);
    if (column == kName) ChooseCode();
    else if (column == kDimension) ChooseDimension(false);
  }
  Grid->viewport()->update();
}

void TzcoDimensionForm::ToggleFlag(int row, int column) {
  // The grid passes in every clicked cell, so clicks outside the two flag columns end here.
  if ((column != kOutput && column != kDetailed) || row < 0 || row >= model_->rowCount()) return;
  AutoLookupOff off(autoLookup_);
  model_->setCurrentRow(row);
  data::MemDataSet& rows = editor_.Rows();
  rows.Edit();
  rows.Fields(column).SetAsBoolean(!rows.Fields(column).AsBoolean());
  rows.Post();
  Grid->viewport()->update();
}

bool TzcoDimensionForm::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the grid itself, so it handles keys pressed while a cell is selected.
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex at = Grid->currentIndex();
    if (key->key() == Qt::Key_Space && at.isValid() && (at.column() == kOutput || at.column() == kDetailed)) {
      ToggleFlag(at.row(), at.column());
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && at.isValid() &&
        (at.column() == kCode || at.column() == kName)) {
      model_->setCurrentRow(at.row());
      LookupCode(at.column() == kCode ? 0 : 1, FromQ(at.data(Qt::DisplayRole).toString()));
      Grid->viewport()->update();
      // Using the key up matters: passed on, Enter could reach the dialog and press its default OK
      // button, closing the form in the middle of typing codes.
      return true;
    }
  }
  return TNVMControlForm::eventFilter(watched, event);
}

int TzcoDimensionForm::ShowByControl(QWidget* control) {
  const int result = TNVMControlForm::ShowByControl(control);
  // Cancel gives back what the editor held when the form opened.
  if (result != ui::mrOk) editor_.RestoreRows(saved_);
  return result;
}

}  // namespace zorv
