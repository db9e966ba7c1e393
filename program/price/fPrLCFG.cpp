/*
 * Lets the user edit the price list settings, with their print forms and filters, and choose the
 * main warehouse. FormShow copies the settings into the controls and keeps the file's text. Form
 * and filter rows are then edited in two grids in memory, and sbt_CloseClick checks them, writes
 * everything through WriteAll in one save and refreshes the main window. The block buttons and the
 * open-tables button save at once, wrapped in OwnWrite so that the window's own writes are not
 * taken for another workplace's. The small warehouse dialog at the end saves its choice directly,
 * without this window.
 */
#include "program/price/fPrLCFG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/report/designer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"
#include "program/price/PriceText.h"
#include "program/price/fPrMain.h"

namespace zorv::price {

using base::fromQString;
using base::toQString;

namespace {
// Rows of each grid and also the count of numbered settings keys: grid row r holds the keys ending
// in r + 1. The limit messages in AddRow spell out 20 as text and must change with it.
constexpr int kRows = 20;
// A grid shrinks to its page's edit height while a row is being edited; see SetEditMode.
constexpr int kGridHeight = 343, kFormsEditHeight = 223, kFiltersEditHeight = 199;

// The object name matters for some buttons: SetEditMode looks up bt_Store and bt_Cancel by it.
QPushButton* PushButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(toQString(W(text)), parent);
  b->setObjectName(name);
  return b;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* text) {
  auto* c = new QCheckBox(toQString(W(text)), parent);
  c->setObjectName(name);
  return c;
}

// An edit's text as the edit shows it, on one line: a pasted line break is a blank there, and the
// settings file cannot keep one.
std::string OneLine(const QString& text) {
  std::string line = fromQString(text);
  // Each character is replaced by one blank, so a CR LF pair becomes two blanks and the length
  // stays the same.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

// The table whose rows the extra column shows in a block; none for the kits, which hide it.
TApTable* ExtraColumnTable(TPriceData& dm, int block) {
  switch (block) {
    case bkNomenclature: return &dm.BASES;
    case bkBatches: return &dm.SPR_PART;
    case bkHallPrice: return &dm.M_PRICE;
    case bkExtraPrice: return &dm.RPRICE_M;
    default: return nullptr;
  }
}

// Word forms of the two pages' items for the confirmation and error boxes, since the noun's ending
// changes with the sentence.
struct Noun {
  const char* full;    // "текущую форму ?"
  const char* before;  // "текущей формой"
  const char* short_;  // "формой"
};
// Indexed by Page, so forms must come first and filters second, as in that enumeration. The first
// text already ends with its question mark; InsertSeparator adds its own to the second.
const Noun kNouns[] = {{"текущую форму ?", "текущей формой", "формой"}, {"текущий фильтр ?", "текущим фильтром", "фильтром"}};
}  // namespace

// Builds and connects the controls without loading any setting into them; FormShow does that. The
// two SetEditMode calls must stay at the end, as they look up buttons that rowButtons creates.
TfrmPrLCFG::TfrmPrLCFG(TPR_MAIN& main) : QDialog(&main), main_(main) {
  setObjectName("frmPrLCFG");
  setWindowTitle(toQString(W("Конфигурация")));
  auto* root = new QVBoxLayout(this);
  pages = new QTabWidget(this);
  root->addWidget(pages);
  sbt_Close = PushButton(this, "sbt_Close", "Запомнить все изменения");
  root->addWidget(sbt_Close);
  connect(sbt_Close, &QPushButton::clicked, this, [this] { sbt_CloseClick(); });

  // Main page.
  tsh_Main = new QWidget;
  tsh_Main->setObjectName("tsh_Main");
  pages->addTab(tsh_Main, toQString(W("Основное")));
  auto* main1 = new QVBoxLayout(tsh_Main);
  cbx_Cena = new QComboBox(tsh_Main);
  cbx_Cena->setObjectName("cbx_Cena");
  for (int i = 1; i <= 4; ++i)
    cbx_Cena->addItem(toQString(W("Использовать отпускную цену ") + std::to_string(i) + W(" (поле OCENA") + std::to_string(i) + ")"));
  // Fifth item, index 4. The stored CenaNumber is the index plus one, so this choice is saved as
  // 5.
  cbx_Cena->addItem(toQString(W("Цена из прайс-листа блока ТЗ или Дополнительных прайс-листов")));
  main1->addWidget(cbx_Cena);
  auto* blocks = new QGroupBox(tsh_Main);
  blocks->setObjectName("rgr_Block");
  auto* blockLayout = new QVBoxLayout(blocks);
  rgr_Block = new QButtonGroup(this);
  const char* blockNames[] = {"Номеклатурного справочника", "Справочника партий", "Прайс-листа Торгового зала",
                              "Дополнительных прайс-листов", "Справочника комплектов"};
  // The button id is the number saved under Block and compared with the bk constants, so the
  // captions must keep the order of those constants.
  for (int i = 0; i < 5; ++i) {
    auto* r = new QRadioButton(toQString(W(blockNames[i])), blocks);
    rgr_Block->addButton(r, i);
    blockLayout->addWidget(r);
  }
  main1->addWidget(blocks);
  // The block is saved on the click, without waiting for the closing button. idClicked does not
  // come from setChecked, so FormShow can set the button without causing a write.
  connect(rgr_Block, &QButtonGroup::idClicked, this, [this](int id) {
    TPriceSettings& s = main_.Settings();
    OwnWrite([&] { SaveSettings(s, [&] { s.WriteMainString("Block", std::to_string(id)); }); });
    ApplyEnableRules();
  });
  cbx_Autonom = NewCheckBox(tsh_Main, "cbx_Autonom", "Автономная работа");
  edt_DopField = new QComboBox(tsh_Main);
  edt_DopField->setObjectName("edt_DopField");
  edt_DopField->setEditable(true);
  edt_DopName = new QLineEdit(tsh_Main);
  edt_DopName->setObjectName("edt_DopName");
  chk_PriceTZ = NewCheckBox(tsh_Main, "chk_PriceTZ", "Прайс-лист ТЗ по номенклатуре (без партий)");
  auto* openDb = PushButton(tsh_Main, "bt_OpenDB", "Открыть БД");
  connect(openDb, &QPushButton::clicked, this, [this] { OwnWrite([this] { OpenTables(); }); });
  // The two edits of the extra column say what they take.
  auto* dopFieldCaption = new QLabel(toQString(W("Дополнительное поле (имя поля таблицы)")), tsh_Main);
  auto* dopNameCaption = new QLabel(toQString(W("Заголовок его колонки")), tsh_Main);
  // The fixed vertical policy keeps the captions from taking up the page's spare height.
  for (auto [caption, edit] : {std::pair<QLabel*, QWidget*>{dopFieldCaption, edt_DopField}, {dopNameCaption, edt_DopName}}) {
    caption->setBuddy(edit);
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{cbx_Autonom, dopFieldCaption, edt_DopField, dopNameCaption, edt_DopName,
                                                    chk_PriceTZ, openDb})
    main1->addWidget(w);

  // Clean-up page.
  tsh_AutoFilter = new QWidget;
  tsh_AutoFilter->setObjectName("tsh_AutoFilter");
  pages->addTab(tsh_AutoFilter, toQString(W("Обработка БД")));
  auto* clean = new QVBoxLayout(tsh_AutoFilter);
  lcb_Sclad = new QComboBox(tsh_AutoFilter);
  lcb_Sclad->setObjectName("lcb_Sclad");
  lbl_ScladName = new QLabel(tsh_AutoFilter);
  lbl_ScladName->setObjectName("lbl_ScladName");
  // Each item carries the warehouse name as its data. activated comes from the user's choice and
  // not from setCurrentIndex, so FormShow sets the label itself.
  connect(lcb_Sclad, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    lbl_ScladName->setText(lcb_Sclad->itemData(index).toString());
  });
  cbx_NotPrintZero = NewCheckBox(tsh_AutoFilter, "cbx_NotPrintZero", "Удалять товары без остатка на основном складе");
  chb_DelCloseNom = NewCheckBox(tsh_AutoFilter, "chb_DelCloseNom", "Удалять закрытую номенклатуру");
  chb_DelCloseKart = NewCheckBox(tsh_AutoFilter, "chb_DelCloseKart", "Удалять закрытые карточки");
  cbx_DelNotPrice = NewCheckBox(tsh_AutoFilter, "cbx_DelNotPrice", "Удалять товары с отметкой \"не печатать ценник\"");
  chk_NotViewZeroPrice = NewCheckBox(tsh_AutoFilter, "chk_NotViewZeroPrice", "Не показывать товары с нулевой ценой");
  box_DelHeads = NewCheckBox(tsh_AutoFilter, "box_DelHeads", "Удалять заголовки партий");
  auto* scladCaption = new QLabel(toQString(W("Основной склад")), tsh_AutoFilter);
  scladCaption->setBuddy(lcb_Sclad);
  for (QWidget* w : std::initializer_list<QWidget*>{scladCaption, lcb_Sclad, lbl_ScladName, cbx_NotPrintZero, chb_DelCloseNom,
                                                    chb_DelCloseKart, cbx_DelNotPrice, chk_NotViewZeroPrice, box_DelHeads})
    clean->addWidget(w);
  clean->addStretch();  // the controls stay together at the top

  // Forms and filters pages: a grid of 20 rows, the edits and the row buttons.
  auto makeGrid = [](QWidget* page, const char* name, std::vector<const char*> headers) {
    auto* g = new QTableWidget(kRows, int(headers.size()), page);
    g->setObjectName(name);
    QStringList labels;
    for (const char* h : headers) labels << toQString(W(h));
    g->setHorizontalHeaderLabels(labels);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Text gets into the cells through the edits and StoreRow, which removes line breaks and adds
    // the block number; typing straight into a cell would bypass that.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setFixedHeight(kGridHeight);
    g->setCurrentCell(0, 0);
    return g;
  };
  // Makes the same set of row buttons for either page; the page is captured by value, because the
  // handlers run long after this call has ended.
  auto rowButtons = [this](QWidget* page, QVBoxLayout* layout, Page which) {
    auto* bar = new QHBoxLayout;
    bar->setObjectName("bar");
    std::pair<const char*, std::function<void()>> buttons[] = {
        {"Добавить", [this, which] { AddRow(which); }},
        {"Изменить", [this, which] { EditRow(which); }},
        {"Удалить", [this, which] { DeleteRow(which); }},
        {"Разделитель", [this, which] { InsertSeparator(which); }},
        {"Вверх", [this, which] { MoveRow(which, -1); }},
        {"Вниз", [this, which] { MoveRow(which, 1); }}};
    // The six row buttons sit in one named holder so that SetEditMode can disable them together.
    // The store and cancel buttons stay outside it, as they must work exactly when the others do
    // not.
    auto* holder = new QWidget(page);
    holder->setObjectName("toolbar");
    holder->setLayout(bar);
    for (auto& [text, run] : buttons) {
      auto* b = new QPushButton(toQString(W(text)), holder);
      // The connection keeps its own copy of the handler, so the local array may go out of scope.
      connect(b, &QPushButton::clicked, this, run);
      bar->addWidget(b);
    }
    layout->addWidget(holder);
    auto* store = PushButton(page, "bt_Store", "Запомнить сделанные изменения");
    auto* cancel = PushButton(page, "bt_Cancel", "Отменить");
    connect(store, &QPushButton::clicked, this, [this, which] { StoreRow(which); });
    connect(cancel, &QPushButton::clicked, this, [this, which] { CancelEdit(which); });
    layout->addWidget(store);
    layout->addWidget(cancel);
  };
  tsh_Forms = new QWidget;
  tsh_Forms->setObjectName("tsh_Forms");
  pages->addTab(tsh_Forms, toQString(W("Печатные формы")));
  auto* forms = new QVBoxLayout(tsh_Forms);
  sgr_Form = makeGrid(tsh_Forms, "sgr_Form", {"Наименование пункта меню", "Файл с формой"});
  forms->addWidget(sgr_Form);
  edt_FormName = new QLineEdit(tsh_Forms);
  edt_FormName->setObjectName("edt_FormName");
  edt_FormFile = new QLineEdit(tsh_Forms);
  edt_FormFile->setObjectName("edt_FormFile");
  auto* browse = PushButton(tsh_Forms, "bt_File", "...");
  connect(browse, &QPushButton::clicked, this, [this] {
    QString file = ui::openFileName(this, {}, toQString(base::diskNameTo1251(main_.Settings().FrfFolder())), {"*.frf *.FRF"});
    // Cancelling the dialog returns an empty name, and the edit then keeps its text.
    if (!file.isEmpty()) edt_FormFile->setText(file);
  });
  auto* newForm = PushButton(tsh_Forms, "bt_NewForm", "Новая форма");
  connect(newForm, &QPushButton::clicked, this, [this] { NewForm(); });
  auto* listButton = PushButton(tsh_Forms, "bt_FormList", "Список форм");
  listButton->setCheckable(true);
  connect(listButton, &QPushButton::toggled, this, [this](bool on) { ShowFormList(on); });
  lst_Forms = new QListWidget(tsh_Forms);
  lst_Forms->setObjectName("lst_Forms");
  // Fills the two edits from the list item, whose data holds the full path put there by
  // ShowFormList. The grid row changes only when StoreRow runs.
  connect(lst_Forms, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    edt_FormName->setText(item->text());
    edt_FormFile->setText(item->data(Qt::UserRole).toString());
    lst_Forms->hide();
  });
  for (QWidget* w : std::initializer_list<QWidget*>{edt_FormName, edt_FormFile, browse, newForm, listButton, lst_Forms}) forms->addWidget(w);
  rowButtons(tsh_Forms, forms, pgForms);

  tsh_Filter = new QWidget;
  tsh_Filter->setObjectName("tsh_Filter");
  pages->addTab(tsh_Filter, toQString(W("Фильтры")));
  auto* filters = new QVBoxLayout(tsh_Filter);
  sgr_Filter = makeGrid(tsh_Filter, "sgr_Filter", {"Б", "Наименование", "Фильтр", "Д"});
  filters->addWidget(sgr_Filter);
  edt_FilterName = new QLineEdit(tsh_Filter);
  edt_FilterName->setObjectName("edt_FilterName");
  edt_Filter = new QLineEdit(tsh_Filter);
  edt_Filter->setObjectName("edt_Filter");
  // textEdited is sent for the user's typing and not for setText, so the handler does not call
  // itself. setText moves the cursor to the end; without restoring it, a letter typed in the
  // middle would throw the cursor out of place.
  connect(edt_Filter, &QLineEdit::textEdited, this, [this](const QString& text) {
    int at = edt_Filter->cursorPosition();
    edt_Filter->setText(toQString(base::upper1251(fromQString(text))));
    edt_Filter->setCursorPosition(at);
  });
  chb_AddFilter = NewCheckBox(tsh_Filter, "chb_AddFilter", "Добавлять к установленному фильтру");
  auto* builder = PushButton(tsh_Filter, "bt_Builder", "Построитель фильтра");
  connect(builder, &QPushButton::clicked, this, [this] { BuildFilter(); });
  for (QWidget* w : std::initializer_list<QWidget*>{edt_FilterName, edt_Filter, chb_AddFilter, builder}) filters->addWidget(w);
  rowButtons(tsh_Filter, filters, pgFilters);

  // Connected after both grids and all the edits exist, because ShowCurrentRow writes to those
  // edits as soon as the current cell changes.
  for (Page p : {pgForms, pgFilters})
    connect(Grid(p), &QTableWidget::currentCellChanged, this, [this, p] { ShowCurrentRow(p); });
  connect(pages, &QTabWidget::currentChanged, this, [this] { ApplyEnableRules(); });
  SetEditMode(pgForms, false);
  SetEditMode(pgFilters, false);
}

// A cell without an item reads as an empty string, so callers need not tell a missing item from an
// empty one.
std::string TfrmPrLCFG::Cell(Page page, int row, int column) const {
  QTableWidgetItem* item = Grid(page)->item(row, column);
  return item ? fromQString(item->text()) : std::string();
}

// The table owns the new item and deletes the one it replaces, so a pointer to an earlier item
// must not be kept across this call.
void TfrmPrLCFG::SetCell(Page page, int row, int column, const std::string& text) {
  Grid(page)->setItem(row, column, new QTableWidgetItem(toQString(text)));
}

void TfrmPrLCFG::FormShow() {
  TPriceSettings& s = main_.Settings();
  // A row left in edit mode when the window was closed is not edited any more.
  SetEditMode(pgForms, false);
  SetEditMode(pgFilters, false);
  // Kept so that sbt_CloseClick can tell whether the price or the block changed and the tables
  // have to be opened again.
  openedCena_ = s.CenaNumber();
  openedBlock_ = s.ReadBlock();
  if (main_.DM().SCLAD.IsOpen()) main_.DM().SCLAD.AfterEngineMove();
  edt_DopField->clear();
  TApTable& current = main_.CurrentTable();
  if (current.IsOpen())
    for (const auto& f : current.Engine().fields()) edt_DopField->addItem(toQString(f.name));
  // Set after the list is filled: the first item added to an empty combo box becomes current and
  // would replace the text. The box is editable, so a stored name missing from the list still
  // shows.
  edt_DopField->setEditText(toQString(s.ReadString("DopField")));
  edt_DopName->setText(toQString(s.ReadString("DopName")));
  // Accepts just the single characters 1 to 5: "3" selects index 2, while an empty or longer value
  // gives -1 and no selection.
  const bool cenaKnown = openedCena_.size() == 1 && openedCena_[0] >= '1' && openedCena_[0] <= '5';
  cbx_Cena->setCurrentIndex(cenaKnown ? openedCena_[0] - '1' : -1);
  if (QAbstractButton* b = rgr_Block->button(openedBlock_)) b->setChecked(true);
  // Settings keys count from 1 and grid rows from 0, so File3 goes to row 2. The null items first
  // remove what an earlier opening left, since empty settings put nothing into the grid.
  for (int n = 1; n <= kRows; ++n) {
    for (int c = 0; c < 2; ++c) sgr_Form->setItem(n - 1, c, nullptr);
    for (int c = 0; c < 4; ++c) sgr_Filter->setItem(n - 1, c, nullptr);
    if (auto v = s.FormName(n); !v.empty()) SetCell(pgForms, n - 1, 0, v);
    if (auto v = s.ReadString("File" + std::to_string(n)); !v.empty()) SetCell(pgForms, n - 1, 1, v);
    const char* keys[] = {"FilterBlock", "FilterName", "Filter", "FilterAdd"};
    for (int c = 0; c < 4; ++c)
      if (auto v = s.ReadString(keys[c] + std::to_string(n)); !v.empty()) SetCell(pgFilters, n - 1, c, v);
  }
  // Called directly because refilling the cells does not move the current cell, so
  // currentCellChanged would not refresh the edits.
  ShowCurrentRow(pgForms);
  ShowCurrentRow(pgFilters);
  std::pair<QCheckBox*, const char*> boxes[] = {{cbx_NotPrintZero, "NotPrintZero"}, {chb_DelCloseNom, "DelCloseNom"},
                                                {chb_DelCloseKart, "DelCloseKart"}, {cbx_DelNotPrice, "DelNotPrice"},
                                                {chk_NotViewZeroPrice, "NotViewZeroPrice"}, {box_DelHeads, "DelHeads"},
                                                {cbx_Autonom, "Autonom"}, {chk_PriceTZ, "PriceTZfromNom"}};
  for (auto& [box, key] : boxes) box->setChecked(s.ReadBool(key));
  // The warehouses, and the main one's name.
  lcb_Sclad->clear();
  TApTable& sclads = main_.DM().SCLAD;
  // Compared below with CODE as the table gives it, untrimmed, so both must carry the same padding
  // to match.
  const std::string code = s.Sclad();
  lbl_ScladName->clear();
  if (sclads.IsOpen())
    for (sclads.Engine().goTop(); !sclads.Engine().eof(); sclads.Engine().skip(1)) {
      std::string c = sclads.Text("CODE"), name = base::trimmed(sclads.Text("SHORTNAME"));
      lcb_Sclad->addItem(toQString(c), toQString(name));
      if (c == code) {
        // The item just added is the last one, so its index is the count less one.
        lcb_Sclad->setCurrentIndex(lcb_Sclad->count() - 1);
        lbl_ScladName->setText(toQString(name));
      }
    }
  if (!sclads.IsOpen() && !code.empty()) {
    // Without the warehouses table (another workstation holds it) the look-up keeps the stored one.
    lcb_Sclad->addItem(toQString(code), toQString(s.ReadString("ScladName")));
    lcb_Sclad->setCurrentIndex(0);
    lbl_ScladName->setText(lcb_Sclad->itemData(0).toString());
  }
  // A combo box selects the first item added to it, so without a matching code some unrelated
  // warehouse would look chosen. An empty name label marks that case, and index -1 makes WriteAll
  // store an empty code.
  if (lbl_ScladName->text().isEmpty()) lcb_Sclad->setCurrentIndex(-1);
  lst_Forms->hide();
  ApplyEnableRules();
  // Reference text for the check in sbt_CloseClick: if the file differs from it at closing,
  // somebody else has saved meanwhile.
  seenFile_ = s.FileText();
}

// Runs a write made by this window and moves the reference text along, but only if the file still
// matched it beforehand. With reference A and file A, a write giving B makes B the reference. If
// another workplace had already saved C, the reference stays A and closing still asks before
// overwriting.
void TfrmPrLCFG::OwnWrite(const std::function<void()>& write) {
  const bool seen = main_.Settings().FileText() == seenFile_;
  write();
  if (seen) seenFile_ = main_.Settings().FileText();
}

void TfrmPrLCFG::ApplyEnableRules() {
  // checkedId is -1 while no block button is checked; the stored block is used then.
  const int block = rgr_Block->checkedId() < 0 ? main_.Settings().ReadBlock() : rgr_Block->checkedId();
  // Options that do not apply to the block are disabled but keep their check marks, and WriteAll
  // still saves them.
  chb_DelCloseNom->setEnabled(block == bkNomenclature);
  chk_NotViewZeroPrice->setEnabled(block != bkKits);
  chk_PriceTZ->setEnabled(block == bkHallPrice);
}

void TfrmPrLCFG::ShowCurrentRow(Page page) {
  // currentRow is -1 when the grid has no current cell; row 0 is used then, as in the other row
  // methods.
  int row = std::max(0, Grid(page)->currentRow());
  if (page == pgForms) {
    edt_FormName->setText(toQString(Cell(page, row, 0)));
    edt_FormFile->setText(toQString(Cell(page, row, 1)));
  } else {
    // Column 0, the filter's block number, has no edit here; StoreRow fills it in.
    edt_FilterName->setText(toQString(Cell(page, row, 1)));
    edt_Filter->setText(toQString(Cell(page, row, 2)));
    std::string flag = Cell(page, row, 3);
    if (flag == "0" || flag == "1") chb_AddFilter->setChecked(flag == "1");  // anything else is ignored
  }
}

// Switches a page between browsing and editing one row. While editing, the grid is locked so that
// the current row, which StoreRow writes to, cannot change, and the closing button is locked so
// that the settings are not saved with the edit still open.
void TfrmPrLCFG::SetEditMode(Page page, bool on) {
  QTableWidget* g = Grid(page);
  g->setEnabled(!on);
  if (auto* bar = (page == pgForms ? tsh_Forms : tsh_Filter)->findChild<QWidget*>("toolbar")) bar->setEnabled(!on);
  sbt_Close->setEnabled(!on);
  g->setFixedHeight(on ? (page == pgForms ? kFormsEditHeight : kFiltersEditHeight) : kGridHeight);
  // Both pages use the same button names, so the search starts from the page's own widget;
  // searching the whole window could find the other page's button.
  QWidget* pageWidget = page == pgForms ? tsh_Forms : tsh_Filter;
  for (const char* name : {"bt_Store", "bt_Cancel"})
    if (auto* b = pageWidget->findChild<QPushButton*>(name)) b->setEnabled(on);
}

// Takes the first free row and opens it for editing. Nothing is written to it yet, so cancelling
// leaves it free.
void TfrmPrLCFG::AddRow(Page page) {
  // A form row is free when its name is empty; a filter row must have neither a name nor a block
  // number.
  for (int row = 0; row < kRows; ++row)
    if (Cell(page, row, page == pgForms ? 0 : 1).empty() && Cell(page, row, 0).empty()) {
      Grid(page)->setCurrentCell(row, 0);
      // Needed when the free row is already the current one, because then no cell change is
      // signalled.
      ShowCurrentRow(page);
      SetEditMode(page, true);
      return;
    }
  // Reached only when no row is free; the grid and the mode stay as they were.
  ErrorBox(page == pgForms ? W("Программа поддерживает максимум 20 печатных форм.\n\nПопробуйте часть их объединить с помощью дизайнера форм.")
                           : W("Программа поддерживает максимум 20 фильтров."));
}

void TfrmPrLCFG::EditRow(Page page) {
  // Reloads the row first, so text typed into the edits outside edit mode is dropped.
  ShowCurrentRow(page);
  SetEditMode(page, true);
}

// Copies the edits into the current grid row and ends editing. The settings file is not touched
// until the window is closed with saving.
void TfrmPrLCFG::StoreRow(Page page) {
  int row = std::max(0, Grid(page)->currentRow());
  if (page == pgForms) {
    SetCell(page, row, 0, OneLine(edt_FormName->text()));
    // A path is often pasted in double quotes, so the file column drops them; the menu name keeps
    // its own.
    SetCell(page, row, 1, StripDoubleQuotes(OneLine(edt_FormFile->text())));
  } else {
    const int block = rgr_Block->checkedId() < 0 ? main_.Settings().ReadBlock() : rgr_Block->checkedId();
    // The filter is tied to the block selected now, even when an old one is edited: a row stored
    // with block 1 and stored again while block 2 is selected becomes a filter of block 2.
    SetCell(page, row, 0, std::to_string(block));
    SetCell(page, row, 1, OneLine(edt_FilterName->text()));
    // Converted again because the handler of typed text does not see text that ShowCurrentRow
    // loaded from the grid.
    SetCell(page, row, 2, base::upper1251(OneLine(edt_Filter->text())));
    SetCell(page, row, 3, chb_AddFilter->isChecked() ? "1" : "0");
  }
  SetEditMode(page, false);
}

void TfrmPrLCFG::CancelEdit(Page page) {
  SetEditMode(page, false);
  // The grid still holds the values from before the edit, so reloading the row undoes it.
  ShowCurrentRow(page);
}

void TfrmPrLCFG::DeleteRow(Page page) {
  QTableWidget* g = Grid(page);
  int row = std::max(0, g->currentRow());
  if (!OkCancelBox(W("Удалить ") + W(kNouns[page].full))) return;
  // Closes the gap by moving the later rows up, top to bottom, so each is read before it is
  // overwritten. Deleting row 17 gives row 17 the text of 18, row 18 that of 19, and row 19
  // becomes empty.
  for (int r = row; r < kRows; ++r)
    for (int c = 0; c < g->columnCount(); ++c) SetCell(page, r, c, r + 1 < kRows ? Cell(page, r + 1, c) : std::string());
  // The current row number has not changed but its text has, so the edits are refreshed by hand.
  ShowCurrentRow(page);
}

// Puts a separator at the current row and moves that row and those after it down by one. An empty
// row or an existing separator is refused as the place to insert before.
void TfrmPrLCFG::InsertSeparator(Page page) {
  QTableWidget* g = Grid(page);
  int row = std::max(0, g->currentRow());
  const bool filled = !(Cell(page, row, 0) + Cell(page, row, 1)).empty();
  const int nameColumn = page == pgForms ? 0 : 1;
  if (!filled || Cell(page, row, nameColumn) == "-") {
    ErrorBox(W("Разделитель можно вставить только ПЕРЕД ") + W(kNouns[page].short_) + W(" !!!"));
    return;
  }
  if (!OkCancelBox(W("Вставить разделитель ПЕРЕД ") + W(kNouns[page].before) + W(" ?"))) return;
  // Works from the bottom up so that each row is copied before it is overwritten. For a separator
  // at row 3, row 19 takes row 18 first and row 4 takes row 3 last.
  for (int r = kRows - 1; r > row; --r)
    for (int c = 0; c < g->columnCount(); ++c) SetCell(page, r, c, Cell(page, r - 1, c));
  // The current row still holds the text just copied down, so every column is emptied before the
  // mark is set.
  for (int c = 0; c < g->columnCount(); ++c) SetCell(page, row, c, std::string());
  // A single hyphen in the name column is what marks a separator; the check above recognises it by
  // the same text.
  SetCell(page, row, nameColumn, "-");
  // Filter rows carry their block in column 0, and the separator gets one as well.
  if (page == pgFilters) SetCell(page, row, 0, std::to_string(main_.Settings().ReadBlock()));
  ShowCurrentRow(page);
}

// Swaps the current row with its neighbour; by is -1 for up and 1 for down. At either end of the
// grid nothing happens.
void TfrmPrLCFG::MoveRow(Page page, int by) {
  QTableWidget* g = Grid(page);
  int row = std::max(0, g->currentRow()), other = row + by;
  if (other < 0 || other >= kRows) return;
  for (int c = 0; c < g->columnCount(); ++c) {
    // Both texts are copied before either cell is set, because the first SetCell replaces the item
    // it would still have to read.
    std::string a = Cell(page, row, c), b = Cell(page, other, c);
    SetCell(page, row, c, b);
    SetCell(page, other, c, a);
  }
  // The selection follows the moved row, so pressing the button again carries the same row
  // further; the cell change also refreshes the edits.
  g->setCurrentCell(other, 0);
}

void TfrmPrLCFG::BuildFilter() {
  // Starts the query from the text in the edit; the query returns its answer in the same variable,
  // and an empty answer leaves the edit alone.
  std::string condition = OneLine(edt_Filter->text());
  if (TPR_MAIN::InputQuery(W("Введите произвольный фильтр"), W("Фильтр"), condition) && !condition.empty())
    edt_Filter->setText(toQString(base::upper1251(condition)));
  // Puts the edits into the current row and ends edit mode, so the store button need not be
  // pressed afterwards.
  StoreRow(pgFilters);
}

// Rebuilds the list at every showing, so forms added to the folder since then appear. Subfolders
// are searched too, and a missing folder just gives an empty list.
void TfrmPrLCFG::ShowFormList(bool shown) {
  lst_Forms->clear();
  lst_Forms->setVisible(shown);
  if (!shown) return;
  std::error_code ec;
  const std::string folder = main_.Settings().FrfFolder();
  if (!std::filesystem::is_directory(folder, ec)) return;
  // The error code overloads are used so that a folder that cannot be read ends the search,
  // keeping the files found so far, instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    // The extension is compared in upper case, so .frf and .FRF both count.
    if (!it->is_regular_file(ec) || base::upper1251(it->path().extension().string()) != ".FRF") continue;
    auto* item = new QListWidgetItem(QString::fromStdString(it->path().stem().string()), lst_Forms);
    // The list shows the bare file name, while the full path goes into the item's data for the
    // double-click handler.
    item->setData(Qt::UserRole, QString::fromStdString(it->path().string()));
  }
  // Directory iteration has no defined order, so the names are sorted at the end.
  lst_Forms->sortItems();
}

// Loads the blank form from the installation's bin folder into the main window's own report object
// and opens the designer on that. A missing file, an unreadable one or a failed load shows a box,
// and the designer does not open.
void TfrmPrLCFG::NewForm() {
  auto clear = base::findExisting(base::joinPath(base::joinPath(base::installationFolder(), "bin"), "Clear.frf"));
  auto bytes = clear ? base::readFile(*clear) : std::nullopt;
  if (!bytes) {
    ErrorBox(W("Не найден файл Clear.frf"));
    return;
  }
  try {
    main_.frReport().LoadFromString(*bytes);
  } catch (const std::exception& e) {
    ErrorBox(W("Ошибка загрузки Clear.frf\n") + e.what());
    return;
  }
  report::TfrDesigner designer;
  designer.DesignReport(main_.frReport());
}

// A typed extra field that the chosen block's table lacks would show an empty column and find
// nothing: it is named in a box and nothing is stored. Unchecked while the tables are closed.
bool TfrmPrLCFG::DopFieldKnown() {
  const std::string field = base::trimmed(OneLine(edt_DopField->currentText()));
  const int block = rgr_Block->checkedId() < 0 ? main_.Settings().ReadBlock() : rgr_Block->checkedId();
  TApTable* table = ExtraColumnTable(main_.DM(), block);
  // An empty name passes, and so do the kits block, which has no table here, and a table that is
  // closed; otherwise the field must exist.
  if (field.empty() || !table || !table->IsOpen() || table->FindField(field)) return true;
  ErrorBox(W("Поле ") + field + W(" не найдено в таблице ") + table->FileName() + ".");
  // The check also runs from the closing button, which can be pressed on any page, so the page
  // with the field is shown before the focus is set.
  pages->setCurrentWidget(tsh_Main);
  edt_DopField->setFocus();
  return false;
}

// Saves the price choice and the extra column and opens the tables with them, leaving the window
// open. If the field check or the save fails, the open tables are left alone.
void TfrmPrLCFG::OpenTables() {
  if (!DopFieldKnown()) return;
  TPriceSettings& s = main_.Settings();
  const bool saved = SaveSettings(s, [&] {
    s.WriteMainString("CenaNumber", std::to_string(cbx_Cena->currentIndex() + 1));
    s.PriceColumn();
    // The key is read back after PriceColumn, so the box shows the number as it stands then. The
    // box's index is one less than the number.
    cbx_Cena->setCurrentIndex(s.ReadInt("CenaNumber", 1) - 1);
    s.WriteMainString("DopField", OneLine(edt_DopField->currentText()));
    s.WriteMainString("DopName", OneLine(edt_DopName->text()));
  });
  if (!saved) return;
  main_.OpenPriceTables();
  main_.SetupExtraColumn();
}

// Checks the window, saves it and then brings the main window up to date. Returns false, with the
// window still open, when a check fails, the user declines to overwrite or the save fails.
bool TfrmPrLCFG::sbt_CloseClick() {
  TPriceSettings& s = main_.Settings();
  ApplyEnableRules();
  // Removing goods without stock needs a main warehouse to look at; the empty name label means
  // that none is chosen.
  if (cbx_NotPrintZero->isChecked() && lbl_ScladName->text().isEmpty()) {
    ErrorBox(W("Необходимо указать основной склад"));
    return false;
  }
  if (!DopFieldKnown()) return false;
  // The save writes every key: forms and filters another workplace saved meanwhile would go
  // unseen, so the user is asked first.
  if (s.FileText() != seenFile_ &&
      !OkCancelBox(W("Пока было открыто это окно, настройки сохранила другая рабочая станция.\n"
                     "Записать поверх них настройки этого окна?")))
    return false;
  // Every key of the window in one rewrite of the file; the window stays open when it fails.
  if (!SaveSettings(s, [&] { WriteAll(); })) return false;
  accept();
  main_.BuildMenus();
  // Compared with the values taken in FormShow, so a block that was saved at once by its button
  // still counts as a change.
  if (s.CenaNumber() != openedCena_ || s.ReadBlock() != openedBlock_) main_.OpenPriceTables();
  main_.bt_ClearFilterClick();
  main_.ShowMainWarehouse();
  main_.UpdateButtons();
  main_.SetupExtraColumn();
  main_.ReloadGrid();  // the grid shows the extra column and the quantity as now set
  return true;
}

// Writes every setting of the window and has to run inside SaveSettings, which turns the calls
// into one rewrite of the file. Disabled check boxes are written too.
void TfrmPrLCFG::WriteAll() {
  TPriceSettings& s = main_.Settings();
  s.WriteMainString("Version", kSettingsVersion);
  // Without a selected warehouse an empty code is written, replacing the earlier one.
  s.WriteSclad(lcb_Sclad->currentIndex() < 0 ? std::string() : fromQString(lcb_Sclad->currentText()), '\'');
  std::pair<QCheckBox*, const char*> boxes[] = {{cbx_Autonom, "Autonom"}, {chb_DelCloseNom, "DelCloseNom"},
                                                {chb_DelCloseKart, "DelCloseKart"}, {cbx_DelNotPrice, "DelNotPrice"},
                                                {cbx_NotPrintZero, "NotPrintZero"}, {chk_NotViewZeroPrice, "NotViewZeroPrice"},
                                                {chk_PriceTZ, "PriceTZfromNom"}, {box_DelHeads, "DelHeads"}};
  for (auto& [box, key] : boxes) s.WriteMainBool(key, box->isChecked());
  s.WriteMainString("CenaNumber", std::to_string(cbx_Cena->currentIndex() + 1));
  // The block the window shows goes with its price: another workplace may have saved its own.
  if (rgr_Block->checkedId() >= 0) s.WriteMainString("Block", std::to_string(rgr_Block->checkedId()));
  s.WriteMainString("ScladName", fromQString(lbl_ScladName->text()));
  s.WriteMainString("DopField", OneLine(edt_DopField->currentText()));
  s.WriteMainString("DopName", OneLine(edt_DopName->text()));
  // Empty rows are written as well; skipping them would leave the old text of a deleted row in the
  // file, and it would come back at the next opening.
  for (int n = 1; n <= kRows; ++n) {
    s.WriteMainString("Name" + std::to_string(n), Cell(pgForms, n - 1, 0));
    s.WriteMainString("File" + std::to_string(n), Cell(pgForms, n - 1, 1));
  }
  // The position in this array is the grid column, in the same order as in FormShow, so both lists
  // must change together. Row 2, column 2 is written as Filter3.
  const char* keys[] = {"FilterBlock", "FilterName", "Filter", "FilterAdd"};
  for (int n = 1; n <= kRows; ++n)
    for (int c = 0; c < 4; ++c) s.WriteMainString(keys[c] + std::to_string(n), Cell(pgFilters, n - 1, c));
}

// ---- Warehouse choice -----------------------------------------------------------------------------

TfrmSELECT_SCLAD::TfrmSELECT_SCLAD(TPR_MAIN& main) : QDialog(&main), main_(main) {
  // The rows come from the main window's warehouse table, and the loop below fetches them all at
  // once rather than as the user scrolls.
  setObjectName("frmSELECT_SCLAD");
  setWindowTitle(toQString(W("Выбор склада")));
  model_ = new TPriceGridModel(this);
  // Column 0 has no field and is hidden further down; the visible code and name are columns 1 and
  // 2.
  model_->Columns() = {{"", "", 0, false}, {"CODE", W("Код"), 60, true}, {"SHORTNAME", W("Наименование"), 200, true}};
  model_->SetTable(&main.DM().SCLAD);
  grid = new QTableView(this);
  grid->setObjectName("grid");
  grid->setModel(model_);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setColumnHidden(0, true);
  while (model_->canFetchMore({})) model_->fetchMore({});
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton(toQString(W("Отмена")), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(grid, &QTableView::doubleClicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Stores the selected warehouse as the main one and closes the dialog. The dialog stays open if no
// record is selected, the table is closed or the save fails.
void TfrmSELECT_SCLAD::OkClick() {
  TApTable& sclads = main_.DM().SCLAD;
  uint32_t recno = model_->RecNoOfRow(grid->currentIndex().row());
  if (!recno || !sclads.IsOpen()) return;
  // Text reads from the table's current record, so the table must be moved to the chosen one
  // before the code and name are taken.
  sclads.Engine().goTo(recno);
  TPriceSettings& s = main_.Settings();
  const bool saved = SaveSettings(s, [&] {
    // The code is passed untrimmed, in the form in which FormShow lists and compares it; only the
    // name is trimmed.
    s.WriteSclad(sclads.Text("CODE"), '"');
    s.WriteMainString("ScladName", base::trimmed(sclads.Text("SHORTNAME")));
  });
  if (!saved) return;
  main_.ShowMainWarehouse();
  accept();
}

}  // namespace zorv::price
