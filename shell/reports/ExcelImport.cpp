/*
 * Turns cells of an .xlsx workbook into memos on report pages and provides the dialog that drives
 * it. OpenWorkbook loads the book and SheetChosen fills the corner edits from the sheet's used
 * range; an import then checks the edits through Settings and hands a range to ImportRange, which
 * does the placing. ImportSheet adds to the designer's current page, while ImportWorkbook replaces
 * all pages. UpdateState derives what is enabled from the open book, the busy flag and the page
 * index, so it has to run after a change to any of them.
 */
#include "shell/reports/ExcelImport.h"

#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/report/registry.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"

namespace zorv {

using report::QText;
using report::W;

namespace {

// Serves both to register the tool and to remove it, so the two must stay equal, the trailing
// blank included.
const char* const kToolCaption = "Импорт из таблиц Excel ";

// Counts only names that are "Memo" in any case followed by digits alone: "MEMO12" gives 12, while
// "Memo" and "Memo12a" are passed over. More than nine digits are passed over too, since std::stoi
// would throw on a number beyond int. With no such name the answer is 0.
int HighestMemoNumber(const report::TfrReport& report) {
  int highest = 0;
  auto consider = [&](const std::string& name) {
    if (name.size() <= 4 || !base::equalNoCaseAscii(std::string_view(name).substr(0, 4), "MEMO")) return;
    const std::string_view digits = std::string_view(name).substr(4);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) return;
    highest = std::max(highest, std::stoi(std::string(digits)));
  };
  for (const auto& page : report.Pages) {
    consider(page->Name);
    for (const auto& o : page->Objects) consider(o->Name);
  }
  return highest;
}

// A result of 0 means no border at all; ImportRange relies on that to tell framed empty cells from
// plain ones.
uint8_t FrameOf(const XlsxCellStyle& style) {
  return uint8_t((style.borderLeft ? report::frLeft : 0) | (style.borderTop ? report::frTop : 0) |
                 (style.borderRight ? report::frRight : 0) | (style.borderBottom ? report::frBottom : 0));
}

// Joins one horizontal and one vertical choice in a single byte, which FitToText takes apart
// again. Horizontal values not named here, an empty one among them, stay left; unnamed vertical
// ones stay top.
uint8_t AlignmentOf(const XlsxCellStyle& style) {
  uint8_t across = report::alLeft;
  if (style.horizontal == "right") across = report::alRight;
  else if (style.horizontal == "center" || style.horizontal == "centerContinuous") across = report::alCenter;
  uint8_t down = report::alTop;
  if (style.vertical == "bottom" || style.vertical.empty()) down = report::alBottom;  // the sheet's default
  else if (style.vertical == "center" || style.vertical == "justify") down = report::alMiddle;
  return uint8_t(across | down);
}

bool Ask(const std::string& text) { return report::AskYesNo(W("Вопрос"), text); }

// A cell that does not wrap sizes itself to its text as the spreadsheet shows it: a text wider
// or taller than the cell grows the memo away from its alignment edge; a smaller one keeps the
// cell's size.
void FitToText(report::TfrMemoView& memo) {
  const report::TextMetrics& metrics = report::GetTextMetrics();
  int width = 0;
  for (const std::string& line : memo.Memo) width = std::max(width, metrics.TextWidth(memo, line));
  width += 4;  // the memo's inner margins
  // A memo without lines still counts as one line high.
  const int height = int(std::max<size_t>(1, memo.Memo.size())) * metrics.LineHeight(memo) + 4;
  // The low two bits hold the horizontal alignment and the next two the vertical one.
  const int across = memo.Alignment & 0x03, down = memo.Alignment & 0x0C;
  // The edge the text is aligned to stays put. With dx 50 and a text needing 80, a right-aligned
  // memo moves 30 to the left, a centred one 15, and a left-aligned one only grows to the right.
  if (width > memo.dx) {
    if (across == report::alRight) memo.x -= width - memo.dx;
    else if (across == report::alCenter) memo.x -= (width - memo.dx) / 2;
    memo.dx = width;
  }
  if (height > memo.dy) {
    if (down == report::alBottom) memo.y -= height - memo.dy;
    else if (down == report::alMiddle) memo.y -= (height - memo.dy) / 2;
    memo.dy = height;
  }
}

}  // namespace

std::string AddrCell(int column, int row) {
  std::string letters = ColumnLetters(column);
  // The shift is right for capital letters only, so it depends on ColumnLetters giving capitals.
  for (char& c : letters) c = char(c - 'A' + 'a');
  return letters + std::to_string(row);
}

int DecodeCol(std::string_view text) { return ColumnNumber(base::trimBlanks(text)); }

// Splits at each "$" and drops ":", with a "$" added at the end to flush the last piece.
// "$A$1:$F$20" yields an empty piece, then "A", "1", "F" and "20" for positions 0 to 4. Pieces 1
// and 2 set both corners, so "$B$3" alone gives B3 to B3. An address without "$", such as
// "A1:F20", falls wholly into position 0 and leaves the defaults, A1 to A1.
ImportArea FillRangeFromAddress(const std::string& address) {
  ImportArea area;
  std::string token;
  int position = 0;
  for (char c : address + "$") {
    if (c != '$' && c != ':') {
      token += c;
      continue;
    }
    if (c == ':') continue;
    switch (position++) {
      case 0: break;  // before the first "$"
      case 1: area.colTop = area.colBottom = token; break;
      case 2: area.rowTop = area.rowBottom = token; break;
      case 3: area.colBottom = token; break;
      case 4: area.rowBottom = token; break;
      default: break;
    }
    token.clear();
  }
  return area;
}

int ImportRange(const XlsxWorkbook& book, const XlsxSheet& sheet, int left, int top, int right, int bottom,
                const ImportSettings& settings, report::TfrPage& page, ImportNaming& naming) {
  const double factor = settings.factor;
  // Rounds a sheet position in points to a whole report unit. It is applied to edges measured from
  // the sheet's start, not to single widths.
  auto scaled = [factor](double points) { return int(std::lround(points * factor)); };
  // The range's corner lands on the page's margins.
  const int originX = scaled(sheet.ColumnLeft(left)) - page.MarginLeft;
  const int originY = scaled(sheet.RowTop(top)) - page.MarginTop;
  int made = 0;
  // Only a cell the sheet holds can make a memo (one it lacks has no text and no frame), so the
  // range is walked through the held cells, row by row: a damaged sheet's range may span the whole
  // sheet, billions of cells; visiting each held the desktop for minutes.
  for (auto held = sheet.cells.lower_bound({top, left}); held != sheet.cells.end() && held->first.first <= bottom;
       ++held) {
    // Cells are keyed by row and then column, so the walk starts at the first held cell from the
    // top left corner on and stops at the first row below the range. Columns outside it still turn
    // up in between and are skipped here. With the corners reversed nothing is imported.
    const auto [row, column] = held->first;
    if (column < left || column > right) continue;
    const XlsxArea* area = sheet.MergedAt(column, row);
    // Only the top left cell of a merged area stands for it. An area that starts above or to the
    // left of the range therefore gives no memo, even where it reaches into the range.
    if (area && (area->left != column || area->top != row)) continue;  // inside an area that starts elsewhere
    const XlsxCell& source = held->second;
    const XlsxCellStyle& style = book.StyleOf(source);
    const uint8_t frame = FrameOf(style);
    const std::string text = book.ShownText(source, settings.locale);
    // A text of blanks counts as empty: such a cell is kept only if it has a border and the
    // setting asks for empty cells.
    if (base::trimBlanks(text).empty() && !(frame && settings.emptyCells)) continue;

    auto memo = std::make_unique<report::TfrMemoView>();
    // The report is scanned only when the first memo is about to be made; later calls with the
    // same naming go on counting. If the highest name is "Memo12", the next is "Memo13". A page
    // not attached to a report starts from 1.
    if (naming.counter == 0) {
      naming.prefix = "Memo";
      naming.counter = page.Report ? HighestMemoNumber(*page.Report) : 0;
    }
    memo->Name = naming.prefix + std::to_string(++naming.counter);
    memo->Memo = report::SplitLines(text);
    memo->x = scaled(sheet.ColumnLeft(column));
    memo->y = scaled(sheet.RowTop(row));
    memo->FrameTyp = frame;
    memo->FrameWidth = 1;
    memo->Alignment = AlignmentOf(style);
    if (style.wrap) memo->Flags |= report::flWordWrap;
    // Stands when the style names no size; a positive size replaces it two lines on.
    memo->FontSize = 8;
    if (!style.fontName.empty()) memo->FontName = style.fontName;
    if (style.fontSize > 0) memo->FontSize = int(std::lround(style.fontSize));
    // Bit 1 is bold and bit 2 italic, so a bold italic cell gives 3.
    memo->FontStyle = uint8_t((style.bold ? 1 : 0) | (style.italic ? 2 : 0));
    const int nextColumn = area ? area->right + 1 : column + 1;
    const int nextRow = area ? area->bottom + 1 : row + 1;
    // The size is the difference of two rounded edges, so neighbours meet without gaps or
    // overlaps. With factor 1.45 and column edges at 0, 48 and 96 the scaled edges are 0, 70 and
    // 139, giving widths 70 and 69; rounding each width alone would give 70 twice and drift by
    // one. A merged area runs to the edge after its last column and row.
    memo->dx = scaled(sheet.ColumnLeft(nextColumn)) - memo->x;
    memo->dy = scaled(sheet.RowTop(nextRow)) - memo->y;
    // Must come after the font, alignment and cell size are set: the measuring and the direction
    // of growth depend on them.
    if (!style.wrap) FitToText(*memo);
    memo->x -= originX;
    memo->y -= originY;
    // The page takes over the memo here; the local pointer is empty afterwards.
    page.Add(std::move(memo));
    ++made;
  }
  return made;
}

// ---- TFrmImpMsExcel -------------------------------------------------------------------------

TFrmImpMsExcel::TFrmImpMsExcel(report::TfrDesignerForm& designer, QWidget* parent)
    : QDialog(parent), designer_(designer) {
  setObjectName("FrmImpMsExcel");
  setWindowTitle(QText(W("Импорт из Excel")));
  // Kept as a replaceable function, so a caller can supply a file name without the dialog. An
  // empty answer makes OpenWorkbook give up quietly.
  ChooseFile = [this] {
    return ui::openFileName(this, QString(), QString(), {"*.xlsx (*.xlsx)", "*.* (*)"}).toStdString();
  };
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  layout->setMenuBar(menu);
  QMenu* file = menu->addMenu(QText(W("Файл")));
  file->addAction(QText(W("Открыть файл Excel ...")), this, [this] { OpenWorkbook({}); })->setObjectName("miOpen");
  file->addAction(QText(W("Закрыть файл Excel")), this, [this] { CloseWorkbook(); })->setObjectName("miClose");
  file->addAction(QText(W("Выход")), this, [this] { reject(); })->setObjectName("miExit");
  QMenu* parameters = menu->addMenu(QText(W("Параметры импорта")));
  // The menu is hidden, yet its check item stays in step with the check box cbEmpty, which is what
  // Settings reads.
  parameters->menuAction()->setVisible(false);
  miEmptyCells = parameters->addAction(QText(W("Переносить пустые ячейки")));
  miEmptyCells->setObjectName("miEmptyCells");
  miEmptyCells->setCheckable(true);
  miEmptyCells->setChecked(true);

  auto* bar = new QHBoxLayout;
  QMenu* pages = menu->addMenu(QText(W("Страницы отчета")));
  pages->menuAction()->setObjectName("miReportPages");
  // A bar button shows its short Russian name (the hint says the rest); a page command also has
  // its menu item, which follows the button's state.
  auto button = [&](QToolButton*& b, const char* name, const char* hint, const char* text, auto slot,
                    const char* item = nullptr) {
    b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(QText(W(hint)));
    b->setText(QText(W(text)));
    connect(b, &QToolButton::clicked, this, slot);
    bar->addWidget(b);
    // Open and close have no item here because the file menu already holds theirs; UpdateState
    // finds those by object name instead of through pageItems_.
    if (!item) return;
    QAction* action = pages->addAction(QText(W(text)), this, slot);
    action->setObjectName(item);
    pageItems_.push_back({b, action});
  };
  // The slots take a copy of this lambda, since it is a local that is gone once the constructor
  // returns.
  auto go = [this](int index) {
    designer_.SetCurrentPage(index);
    UpdateState();
  };
  button(sbOpen, "sbOpen", "Открыть файл Excel", "Открыть", [this] { OpenWorkbook({}); });
  button(sbClose, "sbClose", "Закрыть файл Excel", "Закрыть", [this] { CloseWorkbook(); });
  button(sbFirstPage, "sbFirstPage", "Перейти на первую страницу отчета", "Первая",
         [this, go] {
           if (!designer_.Report().Pages.empty()) go(0);
         },
         "miFirstPage");
  button(sbPriorPage, "sbPriorPage", "Перейти на предыдущую страницу отчета", "Предыдущая",
         [this, go] {
           if (designer_.CurrentPageIndex() > 0) go(designer_.CurrentPageIndex() - 1);
         },
         "miPriorPage");
  button(sbNextPage, "sbNextPage", "Перейти на следующую страницу отчета", "Следующая",
         [this, go] {
           if (designer_.CurrentPageIndex() < int(designer_.Report().Pages.size()) - 1)
             go(designer_.CurrentPageIndex() + 1);
         },
         "miNextPage");
  button(sbLastPage, "sbLastPage", "Перейти на последнюю страницу отчета", "Последняя",
         [this, go] {
           if (designer_.CurrentPageIndex() < int(designer_.Report().Pages.size()) - 1)
             go(int(designer_.Report().Pages.size()) - 1);
         },
         "miLastPage");
  button(sbAddPage, "sbAddPage", "Добавить страницу отчета", "Добавить",
         [this] {
           designer_.AddPage(report::PageType::Report);
           UpdateState();
         },
         "miAddPage");
  button(sbDeletePage, "sbDeletePage", "Удалить текущую страницу отчета", "Удалить",
         [this] {
           // The last page is never removed, whatever the button's state.
           if (designer_.Report().Pages.size() < 2) return;
           designer_.RemoveCurrentPage();
           UpdateState();
         },
         "miDeletePage");
  bar->addStretch();
  layout->addLayout(bar);
  LblFileName = new QLabel(this);
  LblFileName->setObjectName("LblFileName");
  layout->addWidget(LblFileName);

  Pnl = new QWidget(this);
  Pnl->setObjectName("Pnl");
  auto* panel = new QVBoxLayout(Pnl);
  auto* sheetBox = new QGroupBox(QText(W(" Параметры листа ")), Pnl);
  sheetBox->setObjectName("gbNVSettingPage");
  auto* sheetForm = new QFormLayout(sheetBox);
  cbImpPage = new QComboBox(sheetBox);
  cbImpPage->setObjectName("cbImpPage");
  connect(cbImpPage, &QComboBox::activated, this, [this] { SheetChosen(); });
  sheetForm->addRow(QText(W("Импортируемый лист")), cbImpPage);
  auto edit = [&](QLineEdit*& e, const char* name, const char* text) {
    e = new QLineEdit(QString::fromLatin1(text), sheetBox);
    e->setObjectName(name);
  };
  edit(edColTop, "edColTop", "A");
  edit(edRowTop, "edRowTop", "1");
  edit(edColBottom, "edColBottom", "A");
  edit(edRowBottom, "edRowBottom", "1");
  auto pair = [&](QLineEdit* a, QLineEdit* b) {
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(b);
    return row;
  };
  sheetForm->addRow(QText(W("Левый верхний угол")), pair(edColTop, edRowTop));
  sheetForm->addRow(QText(W("Правый нижний угол")), pair(edColBottom, edRowBottom));
  btImport = new QPushButton(QText(W("Импорт листа")), sheetBox);
  btImport->setObjectName("btImport");
  connect(btImport, &QPushButton::clicked, this, [this] { ImportSheet(); });
  sheetForm->addRow(btImport);
  panel->addWidget(sheetBox);
  auto* exportBox = new QGroupBox(QText(W(" Параметры экспорта ")), Pnl);
  exportBox->setObjectName("gbNVSettingExport");
  auto* exportForm = new QFormLayout(exportBox);
  // Shown to a person: the factor in the desktop's own number form.
  edKoef = new QLineEdit(QLocale().toString(1.45), exportBox);
  edKoef->setObjectName("edKoef");
  exportForm->addRow(QText(W("Коэфф. увеличения")), edKoef);
  cbEmpty = new QCheckBox(QText(W("Переносить пустые ячейки")), exportBox);
  cbEmpty->setObjectName("cbEmpty");
  cbEmpty->setChecked(true);
  // The check box and the menu item drive each other. This does not loop, because toggled is sent
  // only when the state really changes.
  connect(cbEmpty, &QCheckBox::toggled, miEmptyCells, &QAction::setChecked);
  connect(miEmptyCells, &QAction::toggled, cbEmpty, &QCheckBox::setChecked);
  exportForm->addRow(cbEmpty);
  panel->addWidget(exportBox);
  btNVAllSheet = new QPushButton(QText(W("Импорт всей книги")), Pnl);
  btNVAllSheet->setObjectName("btNVAllSheet");
  connect(btNVAllSheet, &QPushButton::clicked, this, [this] { ImportWorkbook(); });
  panel->addWidget(btNVAllSheet);
  layout->addWidget(Pnl);
  // Has to stay last: it touches widgets from all the parts built above.
  UpdateState();
}

TFrmImpMsExcel::~TFrmImpMsExcel() = default;

// Open and close exclude each other: a second workbook can be opened from the dialog only after
// the first is closed. The import panel is usable only with a book.
void TFrmImpMsExcel::UpdateState() {
  const bool open = HasWorkbook();
  Pnl->setEnabled(open);
  sbClose->setEnabled(open);
  sbOpen->setEnabled(!open);
  for (QAction* a : findChildren<QAction*>()) {
    if (a->objectName() == "miClose") a->setEnabled(open);
    if (a->objectName() == "miOpen") a->setEnabled(!open);
  }
  LblFileName->setText(open ? QString::fromStdString(fileName_) : QText(W("Файл Excel не открыт")));
  btImport->setText(QText(busy_ ? W("Ждите ...") : W("Импорт")));
  // With three pages, index 1 leaves all four moves enabled, while index 2 turns off next and
  // last. Deleting needs at least two pages.
  const int page = designer_.CurrentPageIndex(), last = int(designer_.Report().Pages.size()) - 1;
  sbFirstPage->setEnabled(page != 0);
  sbPriorPage->setEnabled(page > 0);
  sbNextPage->setEnabled(page < last);
  sbLastPage->setEnabled(page < last);
  sbDeletePage->setEnabled(last > 0);
  // Copies the button states, so it must follow the lines that set them.
  for (const auto& [b, item] : pageItems_) item->setEnabled(b->isEnabled());
}

// The file is read into a local first, so a failed opening shows the error and leaves the book,
// name and sheet list as they were.
bool TFrmImpMsExcel::OpenWorkbook(const std::string& fileName) {
  const std::string name = fileName.empty() ? ChooseFile() : fileName;
  if (name.empty()) return false;
  std::string error;
  std::optional<XlsxWorkbook> book = XlsxWorkbook::Open(name, &error);
  if (!book) {
    report::ShowMessageBox(W("Ошибка"), W("Не удалось открыть файл ") + base::fromQString(QString::fromStdString(name)) + ": " + error,
        ui::MessageIcon::Error);
    return false;
  }
  book_ = std::move(book);
  fileName_ = name;
  cbImpPage->clear();
  for (const XlsxSheet& sheet : book_->sheets) cbImpPage->addItem(QText(sheet.name));
  cbImpPage->setCurrentIndex(book_->activeSheet);
  // Called by hand because the combo box sends activated only for a choice made by the user, not
  // for setCurrentIndex.
  SheetChosen();
  UpdateState();
  return true;
}

void TFrmImpMsExcel::CloseWorkbook() {
  book_.reset();
  fileName_.clear();
  cbImpPage->clear();
  UpdateState();
}

// Overwrites the four corner edits with the sheet's used range, so corners typed earlier are lost
// when a sheet is chosen. Without a book or a matching sheet they stay as they are.
void TFrmImpMsExcel::SheetChosen() {
  if (!book_) return;
  const XlsxSheet* sheet = book_->FindSheet(base::fromQString(cbImpPage->currentText()));
  if (!sheet) return;
  const ImportArea area = FillRangeFromAddress(sheet->UsedRangeAddress());
  edColTop->setText(QText(area.colTop));
  edRowTop->setText(QText(area.rowTop));
  edColBottom->setText(QText(area.colBottom));
  edRowBottom->setText(QText(area.rowBottom));
}

bool TFrmImpMsExcel::ValidateNumber(QLineEdit* edit, bool decimals) {
  const QString original = edit->text();
  const QChar point = QLocale().decimalPoint().at(0);
  QString text = original;
  text.remove(' ');
  bool pointSeen = false;
  // Goes from the right, so the last "." or "," becomes the decimal point. Where the desktop uses
  // a comma, "1 234.5" turns into "1234,5", but "1.234,5" is refused: its comma is taken first and
  // the dot is then no digit. A minus passes only as the first character.
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const QChar c = text[i];
    if (decimals && !pointSeen && (c == '.' || c == ',' || c == point)) {
      text[i] = point;
      pointSeen = true;
    } else if (!c.isDigit() && !(i == 0 && c == '-')) {
      report::ShowMessageBox(W("Ошибка"), W("Строка ") + base::fromQString(original) + W(" не является числом."), ui::MessageIcon::Error);
      edit->setFocus();
      return false;
    }
  }
  // The cleaned text goes back into the edit before the conversion, because the callers read the
  // number from there. An empty text or a lone "-" gets past the loop and is caught by the
  // conversion below.
  edit->setText(text);
  bool ok = false;
  // A row number must fit the row it is read into: a longer one was read as 0 and imported nothing.
  if (decimals) QLocale().toDouble(text, &ok);
  else text.toInt(&ok);
  if (!ok) {
    report::ShowMessageBox(W("Ошибка"), W("Невозможно преобразовать строку ") + base::fromQString(original) + W(" в число."),
        ui::MessageIcon::Error);
    edit->setFocus();
    return false;
  }
  return true;
}

// An empty result means that the user has already been shown an error box, so callers just return.
// Both imports come through here, so a bad row number also stops the import of a whole workbook,
// which does not use the rows.
std::optional<ImportSettings> TFrmImpMsExcel::Settings() {
  if (!ValidateNumber(edRowTop, false) || !ValidateNumber(edRowBottom, false) || !ValidateNumber(edKoef, true))
    return std::nullopt;
  ImportSettings settings;
  settings.factor = QLocale().toDouble(edKoef->text());
  settings.emptyCells = cbEmpty->isChecked();
  // Numbers appear as the desktop's spreadsheet shows them to this user.
  settings.locale.decimal = base::fromQString(QLocale().decimalPoint());
  settings.locale.grouping = base::fromQString(QLocale().groupSeparator());
  // The number check lets zero and negative factors through; they are refused here, as is anything
  // above 100.
  if (settings.factor <= 0 || settings.factor > 100) {
    report::ShowMessageBox(W("Ошибка"), W("Невозможно преобразовать строку ") + base::fromQString(edKoef->text()) + W(" в число."),
        ui::MessageIcon::Error);
    return std::nullopt;
  }
  return settings;
}

bool TFrmImpMsExcel::ImportSheet() {
  if (busy_ || !book_) return false;
  std::optional<ImportSettings> settings = Settings();
  if (!settings) return false;
  busy_ = true;
  UpdateState();
  // Clears the busy flag and refreshes the buttons on each later return, a refused question
  // included, and also on a throw.
  struct Done {
    TFrmImpMsExcel& form;
    ~Done() {
      form.busy_ = false;
      form.UpdateState();
    }
  } done{*this};
  const XlsxSheet* sheet = book_->FindSheet(base::fromQString(cbImpPage->currentText()));
  if (!sheet) {
    // Reached when the combo box text names no sheet of the book; on a yes the workbook's active
    // sheet is taken instead.
    if (!Ask(W("Указанная для импорта страница не найдена. Выполнить импорт текущей страницы ?"))) return false;
    if (book_->sheets.empty()) return false;
    sheet = &book_->sheets[size_t(book_->activeSheet)];
  }
  report::TfrPage* page = designer_.CurrentPage();
  if (!page) return false;
  // Created only when sheet and page are known, so the returns above leave without one.
  const report::DesignerChange step(designer_);
  ImportNaming naming;
  ImportRange(*book_, *sheet, DecodeCol(base::fromQString(edColTop->text())), edRowTop->text().toInt(),
              DecodeCol(base::fromQString(edColBottom->text())), edRowBottom->text().toInt(), *settings, *page, naming);
  designer_.Reload();
  // Goes back to the page that received the memos, found by its pointer after the reload.
  designer_.SetCurrentPage(designer_.Report().PageIndex(page));
  designer_.SetModified(true);
  return true;
}

// The settings are checked before the question, so nobody agrees to losing pages for an import
// that then cannot start. Each sheet brings its own used range; the corner edits play no part.
bool TFrmImpMsExcel::ImportWorkbook() {
  if (busy_ || !book_) return false;
  std::optional<ImportSettings> settings = Settings();
  if (!settings) return false;
  // The whole report is replaced: not without the author's word.
  if (!Ask(W("Все страницы отчета будут удалены и заменены листами книги. Продолжить?"))) return false;
  report::TfrReport& report = designer_.Report();
  const report::DesignerChange step(designer_);
  // The selection goes first, while the objects it may refer to still exist; the next line
  // destroys them.
  designer_.ClearSelection();
  report.Pages.clear();
  designer_.SetModified(true);
  // One naming shared by all sheets keeps the memo numbers running on from page to page, so names
  // do not repeat within the report.
  ImportNaming naming;
  for (const XlsxSheet& sheet : book_->sheets) {
    report::TfrPage* page = report.AddPage();
    const ImportArea area = FillRangeFromAddress(sheet.UsedRangeAddress());
    ImportRange(*book_, sheet, DecodeCol(area.colTop), std::atoi(area.rowTop.c_str()), DecodeCol(area.colBottom),
                std::atoi(area.rowBottom.c_str()), *settings, *page, naming);
  }
  // A workbook without sheets would leave a report with no page at all.
  if (report.Pages.empty()) report.AddPage();
  designer_.Reload();
  designer_.SetModified(true);
  UpdateState();
  return true;
}

// The designer is looked up each time the tool runs, not at registration, so the tool does nothing
// when no designer window of the expected type is there. The dialog lives on the stack for the
// length of the modal run, and its open workbook goes with it.
void RegisterExcelImport() {
  report::frRegisterTool({W(kToolCaption), "EXLIMP", [] {
                            auto* designer = dynamic_cast<report::TfrDesignerForm*>(report::GetDesignerWindow());
                            if (!designer) return;
                            TFrmImpMsExcel form(*designer, designer);
                            ui::runModal(form);
                          }});
}

void UnRegisterExcelImport() { report::frUnRegisterTool(W(kToolCaption)); }

}  // namespace zorv
