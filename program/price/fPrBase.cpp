/*
 * Builds a dialog with one page per table, a read-only grid above edit boxes, and takes the table
 * through browsing, editing and storing. Add and Edit put the table into an editing state; from
 * then on the typed text lives in the boxes until PostClick copies it into the fields. ShowRecord
 * and UpdateButtons must follow each change of state, because it decides which boxes are
 * overwritten and which controls are enabled. Bind attaches the grids to the tables, at the start
 * and again after a reindex.
 */
#include "program/price/fPrBase.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/data/datasetmodel.h"
#include "program/price/PriceText.h"

namespace zorv::price {

using base::toQString;

namespace {
// One entry makes both a grid column and an edit box, so the two keep the same order. The box of a
// page's first entry gets the focus when editing starts.
struct BoxSpec {
  const char* field;
  const char* caption;
};
const BoxSpec kNomenclatureBoxes[] = {{"GRUP", "Группа"},  {"NNUM", "Ном. номер"}, {"NAME", "Наименование"},
                                      {"ED", "Ед. изм."},   {"OCENA1", "Цена 1"},    {"OCENA2", "Цена 2"},
                                      {"OCENA3", "Цена 3"}, {"OCENA4", "Цена 4"}};
const BoxSpec kGroupBoxes[] = {{"CODE", "Код"}, {"NAME", "Наименование"}, {"PRIM", "Примечание"}};

bool Editing(const data::DataSet& t) {
  return t.State() == data::DataSetState::Edit || t.State() == data::DataSetState::Insert;
}
}  // namespace

TfrmBaseEdit::TfrmBaseEdit(TPriceData& dm, std::function<void()> reindex, QWidget* parent)
    : QDialog(parent), dm_(dm), reindex_(std::move(reindex)) {
  setObjectName("frmBaseEdit");
  setWindowTitle(toQString(W("Редактор баз данных")));
  auto* root = new QVBoxLayout(this);
  pages = new QTabWidget(this);
  pages->setObjectName("pages");
  root->addWidget(pages, 1);
  struct PageSpec {
    const char* caption;
    TApTable* table;
    data::DataSource* source;
    const BoxSpec* boxes;
    size_t count;
    // KeyTaken joins these fields in this order into the search key, so the order has to match the
    // key of the tag MAIN.
    std::vector<std::string> key;
  } specs[] = {{"Номенклатурный справочник", &dm.BASES, &dm.DS_BASES, kNomenclatureBoxes, std::size(kNomenclatureBoxes), {"GRUP", "NNUM"}},
               {"Справочник групп", &dm.GRUP, &dm.DS_Grup, kGroupBoxes, std::size(kGroupBoxes), {"CODE"}}};
  for (const PageSpec& spec : specs) {
    Page page;
    page.table = spec.table;
    page.source = spec.source;
    page.key = spec.key;
    auto* widget = new QWidget(pages);
    auto* layout = new QVBoxLayout(widget);
    page.grid = new QTableView(widget);
    page.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    page.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.model = new data::DataSetModel(nullptr, this);
    page.model->setReadOnly(true);
    std::vector<data::DataSetModel::ColumnSpec> columns;
    auto* form = new QFormLayout;
    for (size_t i = 0; i < spec.count; ++i) {
      columns.push_back({spec.boxes[i].field, W(spec.boxes[i].caption)});
      auto* box = new QLineEdit(widget);
      box->setObjectName(QString("edt_") + spec.boxes[i].field);
      form->addRow(toQString(W(spec.boxes[i].caption)), box);
      page.edits.emplace_back(spec.boxes[i].field, box);
    }
    page.model->setColumns(std::move(columns));
    page.grid->setModel(page.model);
    layout->addWidget(page.grid, 1);
    layout->addLayout(form);
    pages->addTab(widget, toQString(W(spec.caption)));
    pages_.push_back(std::move(page));
  }
  for (size_t i = 0; i < pages_.size(); ++i) {
    // The connections below keep this address, so pages_ must be complete before the loop and must
    // not grow later: a reallocation would leave them pointing at freed memory.
    Page* page = &pages_[i];
    connect(page->grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, page](const QModelIndex& current) {
      // The boxes belong to the record being edited, so a move in the grid is ignored until that
      // record is posted or cancelled.
      if (Editing(*page->table)) return;
      page->model->setCurrentRow(current.row());
      ShowRecord(*page);
    });
    connect(page->model, &data::DataSetModel::currentRecordChanged, this, [this, page] { ShowRecord(*page); });
  }

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, void (TfrmBaseEdit::*click)()) {
    auto* b = new QPushButton(toQString(W(caption)), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    return b;
  };
  bt_Add = button("bt_Add", "Добавить", &TfrmBaseEdit::AddClick);
  bt_Edit = button("bt_Edit", "Изменить", &TfrmBaseEdit::EditClick);
  // Made by hand because PostClick returns bool, while the helper takes a pointer to a void
  // method.
  bt_Post = new QPushButton(toQString(W("Сохранить")), this);
  bt_Post->setObjectName("bt_Post");
  buttons->addWidget(bt_Post);
  connect(bt_Post, &QPushButton::clicked, this, [this] { PostClick(); });
  bt_Cancel = button("bt_Cancel", "Отменить", &TfrmBaseEdit::CancelClick);
  bt_ReIndex = button("bt_ReIndex", "Индексация", &TfrmBaseEdit::ReIndexClick);
  buttons->addStretch(1);
  bt_Close = new QPushButton(toQString(W("Закрыть")), this);
  bt_Close->setObjectName("bt_Close");
  buttons->addWidget(bt_Close);
  connect(bt_Close, &QPushButton::clicked, this, [this] { reject(); });
  root->addLayout(buttons);
  // Connected after the buttons are made: adding the first tab already changes the current page,
  // and UpdateButtons would then use pointers not yet set.
  connect(pages, &QTabWidget::currentChanged, this, [this] {
    ShowRecord(CurrentPage());
    UpdateButtons();
  });
  resize(760, 520);
  Bind();
}

TfrmBaseEdit::~TfrmBaseEdit() {
  // The tables and sources belong to the data module passed in, not to the dialog. An unfinished
  // edit is cancelled so that it does not stay open there, and the models let go of the sources.
  for (Page& page : pages_) {
    if (Editing(*page.table)) page.table->Cancel();
    page.model->setDataSource(nullptr);
  }
}

// QTabWidget answers -1 when it has no current page; that is taken as the first page.
int TfrmBaseEdit::CurrentIndex() const { return std::max(0, pages->currentIndex()); }

// The editor sees every record: a filter or a marked set of the price window would hide records
// whose keys a new one must not repeat. The window resets its filter afterwards.
void TfrmBaseEdit::Bind() {
  for (Page& page : pages_) {
    if (page.table->IsOpen()) {
      page.table->Engine().clearRecordSet();
      page.table->SetQuery("");
    }
    // An inactive table gets no source, and ShowRecord then empties its boxes.
    page.model->setDataSource(page.table->Active() ? page.source : nullptr);
    ShowRecord(page);
  }
  UpdateButtons();
}

void TfrmBaseEdit::ShowRecord(Page& page) {
  TApTable& t = *page.table;
  const bool editing = Editing(t);
  for (auto& [field, box] : page.edits) {
    data::Field* f = t.Active() && !t.IsEmpty() ? t.FindField(field) : nullptr;
    // During an edit the boxes hold text that is not in the fields yet, so it must not be
    // overwritten. After Edit() they keep the trimmed text shown while browsing, and only the
    // read-only flag changes.
    if (!editing) box->setText(f ? toQString(base::trimmed(f->AsString())) : QString());
    box->setReadOnly(!editing);
  }
}

void TfrmBaseEdit::UpdateButtons() {
  TApTable& t = *CurrentPage().table;
  const bool open = t.Active(), editing = open && Editing(t);
  bool anyEditing = false;
  // An edit on either page locks the tabs and the reindex, since ReIndexClick detaches both pages.
  for (Page& page : pages_) anyEditing = anyEditing || Editing(*page.table);
  bt_Add->setEnabled(open && !editing);
  bt_Edit->setEnabled(open && !editing && !t.IsEmpty());
  bt_Post->setEnabled(editing);
  bt_Cancel->setEnabled(editing);
  bt_ReIndex->setEnabled(!anyEditing);
  pages->tabBar()->setEnabled(!anyEditing);
  for (Page& page : pages_) page.grid->setEnabled(!Editing(*page.table));
}

void TfrmBaseEdit::AddClick() {
  Page& page = CurrentPage();
  if (!page.table->Active()) return;
  page.table->Append();
  // ShowRecord leaves the boxes alone in an editing state. Without this the text of the record
  // shown before would be posted as the new one's.
  for (auto& [field, box] : page.edits) box->clear();
  ShowRecord(page);
  UpdateButtons();
  page.edits.front().second->setFocus();
}

void TfrmBaseEdit::EditClick() {
  Page& page = CurrentPage();
  if (!page.table->Active() || page.table->IsEmpty()) return;
  page.table->Edit();
  ShowRecord(page);
  UpdateButtons();
  page.edits.front().second->setFocus();
}

bool TfrmBaseEdit::KeyTaken(Page& page) {
  TApTable& t = *page.table;
  std::string key;
  // Read from the fields and not from the boxes, so PostClick has to copy the boxes first. The
  // texts are joined as AsString gives them, neither trimmed nor separated.
  for (const std::string& field : page.key) key += t.FieldByName(field).AsString();
  // The search may find the edited record itself, which is no duplicate. A new record gets 0,
  // which excludes nothing because dbf record numbers start at 1.
  const uint32_t own = t.State() == data::DataSetState::Edit ? uint32_t(data::BookmarkInt(t.GetBookmark())) : 0;
  dbf::Table& engine = t.Engine();
  const int order = engine.order();
  if (!t.SelectTag("MAIN")) return false;  // no key to keep unique
  const bool found = t.Seek(key) && engine.recNo() != own;
  engine.setOrder(order);
  return found;
}

bool TfrmBaseEdit::PostClick() {
  Page& page = CurrentPage();
  TApTable& t = *page.table;
  if (!Editing(t)) return true;
  // A refused value, an empty key field or a taken key leaves the table in its editing state and
  // the typed text in the boxes, so the user can correct it and store again.
  try {
    for (auto& [field, box] : page.edits) t.FieldByName(field).SetText(base::fromQString(box->text()));
    for (const std::string& field : page.key)
      if (base::trimmed(t.FieldByName(field).AsString()).empty()) {
        ErrorBox(W("Не заполнено поле ") + field);
        return false;
      }
    if (KeyTaken(page)) {
      ErrorBox(W("Запись с таким кодом уже есть в справочнике"));
      return false;
    }
    t.Post();
  } catch (const data::FieldError& e) {
    // The exception names the field that refused, which lets the box say so; a name the table does
    // not know gets the general text.
    if (const data::Field* field = t.FindField(e.FieldName())) ErrorBox(RefusedValueText(*field, e));
    else ErrorBox(W("Запись не сохранена:\n") + RefusalReason(e, nullptr));
    return false;
  } catch (const std::exception& e) {
    ErrorBox(W("Запись не сохранена:\n") + RefusalReason(e, nullptr));
    return false;
  }
  // The table has left its editing state, so this replaces the typed text with what the fields now
  // hold.
  ShowRecord(page);
  UpdateButtons();
  return true;
}

void TfrmBaseEdit::CancelClick() {
  Page& page = CurrentPage();
  if (Editing(*page.table)) page.table->Cancel();
  ShowRecord(page);
  UpdateButtons();
}

void TfrmBaseEdit::ReIndexClick() {
  // UpdateButtons disables the button during an edit, but the method is public and can be called
  // without it.
  for (Page& page : pages_)
    if (Editing(*page.table)) return;
  // Packing a dbf table renumbers its records, so the models must not hold the old ones while it
  // runs. Bind attaches them again.
  for (Page& page : pages_) page.model->setDataSource(nullptr);
  if (reindex_) reindex_();
  Bind();
}

void TfrmBaseEdit::reject() {
  // The button, Escape and closing the window all come through here. Any answer but OK keeps both
  // the dialog and the edit open.
  for (Page& page : pages_)
    if (Editing(*page.table)) {
      if (!OkCancelBox(W("Изменения не сохранены. Закрыть без сохранения?"))) return;
      page.table->Cancel();
    }
  QDialog::reject();
}

}  // namespace zorv::price
