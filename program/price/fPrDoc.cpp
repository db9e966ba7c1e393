/*
 * Runs two dialogs over the tables of a TPriceDocUpdate: the first picks a kind of movement and a
 * warehouse, the second lists documents with the lines of the current one. Fill loads a grid and
 * selects the table's current record, and Follow moves the table when the grid's row changes. The
 * choice is handed on as the position of the tables, from which the second dialog takes its
 * labels, so they must still stand on it when that dialog is built.
 */
#include "program/price/fPrDoc.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/base/dates.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "program/price/PriceText.h"

namespace zorv::price {

using base::toQString;

namespace {
QTableView* NewGrid(QWidget* parent, const char* name, TPriceGridModel* model) {
  auto* v = new QTableView(parent);
  v->setObjectName(name);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setModel(model);
  return v;
}

void Fill(TPriceGridModel* model, QTableView* view) {
  // The rows are fetched to the end before the table's record is looked up, so that a record far
  // down the list also has a row to select.
  model->Reload();
  while (model->canFetchMore({})) model->fetchMore({});
  // Each column list here starts with an entry without field or caption. It is hidden, so the
  // current index is set in column 1.
  view->setColumnHidden(0, true);
  if (TApTable* t = model->Table(); t && t->Active() && !t->IsEmpty()) {
    int row = model->RowOfRecNo(uint32_t(data::BookmarkInt(t->GetBookmark())));
    if (row >= 0) view->setCurrentIndex(model->index(row, 1));
  }
}

// The grid's current row becomes the table's current record.
void Follow(QTableView* view, TPriceGridModel* model, std::function<void()> after) {
  // The selection model comes with setModel, which NewGrid has already called. Setting another
  // model on the view later would bring a new selection model without this connection.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                   [model, after](const QModelIndex& current) {
                     uint32_t r = model->RecNoOfRow(current.row());
                     if (!r) return;
                     model->Table()->GotoBookmark(data::IntBookmark(r));
                     // The engine has to stand on the same record as the dataset, because
                     // SkipHeading and OkClick read the engine's position.
                     model->Table()->EngineToCurrentRow();
                     if (after) after();
                   });
}
}  // namespace

TfrmSELECT_MOVES::TfrmSELECT_MOVES(TPriceDocUpdate& update, QWidget* parent) : QDialog(parent), update_(update) {
  setObjectName("frmSELECT_MOVES");
  setWindowTitle(toQString(W("Выберите вид движения и склад")));
  moves_ = new TPriceGridModel(this);
  moves_->Columns() = {{"", "", 0, false}, {"NAME", W("Наименование"), 250, true}};
  sclads_ = new TPriceGridModel(this);
  sclads_->Columns() = {{"", "", 0, false}, {"CODE", W("Код"), 60, true}, {"SHORTNAME", W("Наименование склада"), 200, true}};
  moves_->SetTable(&update.B_MOVES);
  sclads_->SetTable(&update.B_MSCLAD);
  dbg_Moves = NewGrid(this, "dbg_Moves", moves_);
  dbg_Sclad = NewGrid(this, "dbg_Sclad", sclads_);
  btOk = new QPushButton(toQString(W("ОК")), this);
  btCancel = new QPushButton(toQString(W("Отмена")), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(toQString(W("Вид движения")), this));
  layout->addWidget(dbg_Moves);
  layout->addWidget(new QLabel(toQString(W("Склад")), this));
  layout->addWidget(dbg_Sclad);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  update.ShowMoves();
  // Past the first row, which heads the list.
  update.B_MOVES.Engine().goTop();
  update.B_MOVES.Engine().skip(1);
  // With a single row the skip runs off the end, so the table goes back to that row; OkClick
  // refuses it if its TYPE is blank.
  if (update.B_MOVES.Engine().eof()) update.B_MOVES.Engine().goTop();
  // The moves above were made on the engine. The dataset has to take them over, since Fill selects
  // the row by the dataset's bookmark.
  update.B_MOVES.AfterEngineMove();
  update.B_MSCLAD.Engine().goTop();
  update.B_MSCLAD.AfterEngineMove();
  // Followed before filled: the row shown at opening is the table's record that "ОК" takes, not
  // wherever the fill left the table.
  Follow(dbg_Moves, moves_, [this] { SkipHeading(); });
  dbg_Moves->installEventFilter(this);
  Follow(dbg_Sclad, sclads_, nullptr);
  Fill(moves_, dbg_Moves);
  Fill(sclads_, dbg_Sclad);
  connect(btOk, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// A blank TYPE marks a heading, which cannot be chosen, so the selection steps over it in the
// direction of travel. With headings in rows 1 and 4, Down from 3 lands on 4 and goes on to 5, Up
// from 5 goes on to 3, and Up from 2 meets the top and returns to 2.
void TfrmSELECT_MOVES::SkipHeading() {
  dbf::Table& t = update_.B_MOVES.Engine();
  if (t.eof() || !base::trimmed(update_.B_MOVES.Text("TYPE")).empty()) return;
  const uint32_t heading = t.recNo();
  t.skip(movingUp_ ? -1 : 1);
  if (t.bof()) {  // a heading at the top: the row below it
    t.goTo(heading);
    t.skip(1);
  }
  // A heading with nothing below it keeps the selection, and OkClick then refuses it.
  if (t.eof()) return;
  int row = moves_->RowOfRecNo(t.recNo());
  if (row < 0) return;
  // This sets off the connection made by Follow once more: the dataset moves to the new row, and a
  // second heading straight after the first is skipped by the nested call.
  dbg_Moves->setCurrentIndex(moves_->index(row, 1));
  // The view selects the row it was moved to after telling of it: afterwards the row taken is
  // the one shown selected.
  QTimer::singleShot(0, dbg_Moves, [view = dbg_Moves] { view->selectRow(view->currentIndex().row()); });
}

bool TfrmSELECT_MOVES::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dbg_Moves) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Only the direction is noted and the key goes on to the grid, whose move then calls
      // SkipHeading. Another key sets it back to down even if the release was not seen.
      movingUp_ = key == Qt::Key_Up || key == Qt::Key_PageUp || key == Qt::Key_Home;
    } else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress) {
      movingUp_ = false;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmSELECT_MOVES::OkClick() {
  dbf::Table& t = update_.B_MOVES.Engine();
  // Covers the rows SkipHeading could not leave, so the dialog is not accepted on a heading or
  // past the end.
  if (t.eof() || base::trimmed(update_.B_MOVES.Text("TYPE")).empty()) return;
  accept();
}

TfrmMDOC::TfrmMDOC(TPriceDocUpdate& update, QWidget* parent) : QDialog(parent), update_(update) {
  setObjectName("frmMDOC");
  setWindowTitle(toQString(W("Выбор документа")));
  edt_Date = new QDateEdit(this);
  edt_Date->setObjectName("edt_Date");
  edt_Date->setToolTip(toQString(W("ВВедите дату документов для фильтра")));
  edt_Date->setDisplayFormat("dd.MM.yyyy");
  // QDateEdit has no empty value, so its minimum, 01.01.1900, stands for no date and is shown as
  // this text. It is a blank because an empty special text turns the feature off.
  edt_Date->setSpecialValueText(" ");
  edt_Date->setMinimumDate(QDate(1900, 1, 1));
  edt_Date->setDate(edt_Date->minimumDate());
  edt_Date->installEventFilter(this);
  edt_Agent = new QLineEdit(this);
  edt_Agent->setObjectName("edt_Agent");
  edt_Agent->setToolTip(toQString(W("Введите часть имени поставщика для фильтра")));
  bt_Filter = new QPushButton(toQString(W("Установить фильтр")), this);
  bt_ClearFilter = new QPushButton(toQString(W("Сбросить фильтр")), this);
  lbl_Vid = new QLabel(toQString(update.B_MOVES.Text("NAME")), this);
  lbl_Sclad = new QLabel(toQString(base::trimmed(update.B_MSCLAD.Text("CODE")) + "  " + update.B_MSCLAD.Text("SHORTNAME")), this);
  docs_ = new TPriceGridModel(this);
  docs_->Columns() = {{"", "", 0, false},          {"DATE", W("Дата"), 80, true},          {"CODEDOC", W("Вид"), 40, true},
                      {"NUMDOC", W("№"), 80, true},   {"AGENTNAME", W("Поставщик"), 200, true}, {"KOLPOS", W("Поз."), 50, true},
                      {"SUMOUTR", W("Сумма пост."), 90, true}, {"SUMMA", W("Сумма факт."), 90, true}};
  lines_ = new TPriceGridModel(this);
  lines_->Columns() = {{"", "", 0, false}, {"GRUP", W("Группа"), 60, true}, {"NNUM", W("н/н"), 100, true},
                       {"PARTIA", W("Партия"), 60, true}, {"KOL", W("Кол."), 70, true}};
  docs_->SetTable(&update.B_MDOC);
  lines_->SetTable(&update.B_MDOCM);
  DBGrid_MDOC = NewGrid(this, "DBGrid_MDOC", docs_);
  DBGrid_MDOCM = NewGrid(this, "DBGrid_MDOCM", lines_);
  btUpdate = new QPushButton(toQString(W("Обновить инф-ию о номенклатуре из накладной")), this);
  btClose = new QPushButton(toQString(W("Закрыть")), this);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{edt_Date, edt_Agent, bt_Filter, bt_ClearFilter}) tools->addWidget(w);
  layout->addLayout(tools);
  auto* labels = new QHBoxLayout;
  labels->addWidget(new QLabel(toQString(W("Вид движения")), this));
  labels->addWidget(lbl_Vid);
  labels->addWidget(new QLabel(toQString(W("Склад")), this));
  labels->addWidget(lbl_Sclad);
  layout->addLayout(labels);
  layout->addWidget(DBGrid_MDOC);
  layout->addWidget(DBGrid_MDOCM);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btUpdate);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);
  // Filled before Follow is connected, so the first fill does not run the callback as well; Reload
  // scopes and fills the lines itself.
  Reload();
  Follow(DBGrid_MDOC, docs_, [this] {
    // Follow has moved the documents' table by now, so the lines are scoped to the newly selected
    // document.
    update_.ScopeLines();
    Fill(lines_, DBGrid_MDOCM);
  });
  connect(bt_Filter, &QPushButton::clicked, this, [this] {
    QDate d = edt_Date->date();
    // A date left at the minimum goes to the filter as 0, not as a day in 1900.
    int32_t julian = d == edt_Date->minimumDate() ? 0 : base::julianFromYmd(d.year(), d.month(), d.day());
    update_.SetDocumentFilter(base::fromQString(edt_Agent->text()), julian);
    Reload();
  });
  connect(bt_ClearFilter, &QPushButton::clicked, this, [this] {
    update_.ResetDocumentFilter();
    edt_Agent->clear();
    Reload();
  });
  connect(btUpdate, &QPushButton::clicked, this, [this] { update_.ReadDocumentItems(); });
  connect(btClose, &QPushButton::clicked, this, [this] { accept(); });
}

bool TfrmMDOC::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edt_Date && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool blank = edt_Date->date() == edt_Date->minimumDate();
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      // Clears the whole date at once; returning true keeps the key from the editor's own
      // handling.
      edt_Date->setDate(edt_Date->minimumDate());
      return true;
    }
    // A full day or month moves on to the next field by itself: the separator typed after it
    // would skip that field too.
    if (key->text() == "." || key->text() == "/" || key->text() == ",") {
      auto* line = edt_Date->findChild<QLineEdit*>();
      const int at = line ? line->cursorPosition() : 0;
      // In "05.03.2024" a cursor at 3 has a dot before it: the day is complete and the typed
      // separator is dropped. At 1 the character before is a digit, so the separator goes through
      // and ends the day.
      if (blank || (at > 0 && line->text().at(at - 1) == '.')) return true;
    }
    // Typed into the blank text the digits find no fields of the date and the date is dropped.
    if (blank && key->text().size() == 1 && key->text()[0].isDigit()) {
      // Today's date gives the digit a day field to go into. The event is not consumed, so the
      // digit then replaces the selected day.
      edt_Date->setDate(QDate::currentDate());
      edt_Date->setCurrentSection(QDateTimeEdit::DaySection);
      edt_Date->setSelectedSection(QDateTimeEdit::DaySection);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmMDOC::Reload() {
  // The documents come first because the lines depend on the record their table stands on. The
  // lines are refilled explicitly, since Follow reacts to a change of row and an empty list brings
  // none.
  Fill(docs_, DBGrid_MDOC);
  update_.ScopeLines();
  Fill(lines_, DBGrid_MDOCM);
}

}  // namespace zorv::price
