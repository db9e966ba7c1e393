/*
 * Shows a modal choice menu built from one text and returns the chosen rows as numbers from 1,
 * each closed by the byte 0x05 that also parts the text. ExecGraBoxMenu makes the dialog, ShowMenu
 * splits the text, BuildMenuItems fills a list box (mode 'M') or a table, and Choose reads the
 * selection when the user accepts. The list box steps its cursor off rows that may not be chosen,
 * by a string of Y and N flags kept beside it; the table can be sorted and searched. An empty
 * answer covers cancel, failure and nothing chosen alike.
 */
#include "shell/scriptforms/console/fHBGraBoxMenu.h"

#include <QApplication>
#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/numbers.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/fMainConsole.h"
#include "shell/scriptforms/console/ConsoleLinks.h"

namespace zorv {

namespace {

constexpr char kAnswerMark = '\x05';
constexpr int kRowRole = Qt::UserRole + 1;  // a list-view row's number as the script gave it

using base::fromQString;
using base::toQString;

std::string TrimmedUpper(const std::string& text) { return base::upper1251(ui::trimBlanks(text)); }

constexpr char kBar = '\xA6';  // the tree's vertical line
constexpr int kMargin = 9;      // the selected row's marker
constexpr int kPanelHeight = 30;  // the buttons' panel

// Reading past the end as a blank lets rows of different lengths be compared column by column. A
// missing neighbour row is an empty string and so reads as blanks throughout.
char At(const std::string& text, size_t column) { return column < text.size() ? text[column] : ' '; }

// The list box's rows: the selected one marked in the left margin; in tree mode the text without
// its line characters, then the lines.
class MenuRowDelegate final : public QStyledItemDelegate {
 public:
  MenuRowDelegate(QObject* parent, bool tree) : QStyledItemDelegate(parent), tree_(tree) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QAbstractItemModel* model = index.model();
    auto text = [&](int row) {
      QModelIndex i = model->index(row, 0);
      return i.isValid() ? fromQString(i.data().toString()) : std::string();
    };
    const std::string line = text(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setFont(option.font);
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    if (selected) painter->drawText(QRect(option.rect.left(), option.rect.top(), kMargin, option.rect.height()),
                                    Qt::AlignCenter, QString(QChar(0x25BA)));
    const QRect textRect = option.rect.adjusted(kMargin, 0, 0, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      toQString(tree_ ? TreeLineText(line) : line));
    if (tree_) {
      // One width for every column holds only in a fixed-width font, which BuildMenuItems sets in
      // tree mode.
      const int cell = QFontMetrics(option.font).horizontalAdvance('A');
      for (const QLine& l : TreeLineSegments(text(index.row() - 1), line, text(index.row() + 1), textRect.left(),
                                             cell, option.rect))
        painter->drawLine(l);
    }
    // The cursor's line, dotted as the system marks it: with several choices it need not be chosen.
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(painter->pen().color(), 1, Qt::DotLine));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  bool tree_;
};

}  // namespace

// Each line character becomes one blank, so the text after it keeps its column and the drawn lines
// fall into the gaps.
std::string TreeLineText(const std::string& line) {
  std::string shown = line;
  for (char& c : shown)
    if (c == '-' || c == kBar) c = ' ';
  return shown;
}

// Works through one row column by column and looks at the same column in the rows above and below
// to join the lines. With left 9 and cells 8 wide, column 2 starts at x 25 and its centre is 29.
std::vector<QLine> TreeLineSegments(const std::string& previous, const std::string& line, const std::string& next,
                                    int left, int cellWidth, const QRect& row) {
  std::vector<QLine> out;
  const int middle = row.top() + row.height() / 2, half = row.height() / 2;
  for (size_t c = 0; c < line.size(); ++c) {
    const int x = left + int(c) * cellWidth, centre = x + cellWidth / 2;
    if (line[c] == '-') {
      // A dash beside another dash is part of a tree line. One standing alone is a hyphen of the
      // text; TreeLineText blanked it too, so it is drawn here as a short stroke.
      const bool run = (c > 0 && line[c - 1] == '-') || At(line, c + 1) == '-';
      if (!run) {
        out.emplace_back(x + 2, middle, x + cellWidth - 2, middle);
        continue;
      }
      out.emplace_back(centre, middle, centre + cellWidth + 1, middle);
      if (At(next, c) == kBar) out.emplace_back(centre, middle, centre, row.bottom());
      if (At(previous, c) == kBar) out.emplace_back(centre, row.top(), centre, middle);
    } else if (line[c] == kBar) {
      // Above a dash the bar runs on half a row, towards the middle of the next row where that
      // dash is drawn.
      out.emplace_back(centre, row.top(), centre, At(next, c) == '-' ? row.bottom() + half : row.bottom());
    }
  }
  return out;
}

std::function<int(QWidget*, const std::string&, const std::vector<std::string>&)> TfrmGraBoxMenu::ChooseColumn =
    [](QWidget* owner, const std::string& caption, const std::vector<std::string>& columns) {
      QStringList items;
      for (auto& c : columns) items << toQString(c);
      bool ok = false;
      QString chosen = QInputDialog::getItem(owner, toQString(caption), QString(), items, 0, false, &ok);
      return ok ? int(items.indexOf(chosen)) : -1;
    };
std::function<std::string(QWidget*)> TfrmGraBoxMenu::AskSearchText = [](QWidget* owner) {
  bool ok = false;
  QString text = QInputDialog::getText(owner, QString::fromUtf8("Поиск"), QString(), QLineEdit::Normal, QString(), &ok);
  return ok ? fromQString(text) : std::string();
};

TfrmGraBoxMenu::TfrmGraBoxMenu(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8("Меню"));
  resize(274, 191);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  listBox_ = new QListWidget(this);
  listBox_->setFrameShape(QFrame::NoFrame);
  listView_ = new QTreeWidget(this);
  listView_->setRootIsDecorated(false);
  listView_->setHeaderHidden(true);
  listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView_->setSortingEnabled(false);
  listBox_->hide();
  listView_->hide();
  layout->addWidget(listBox_);
  layout->addWidget(listView_);
  auto* panel = new QWidget(this);
  panel->setFixedHeight(kPanelHeight);
  auto* buttons = new QHBoxLayout(panel);
  buttons->addStretch();
  auto* ok = new QPushButton("OK", panel);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), panel);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addWidget(panel);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Read before accept(), since ShowMenu returns answer_ once the modal run is over.
    answer_ = Choose();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(listBox_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListBoxClicked(listBox_->row(item)); });
  // A single choice steps over a line that may not be chosen however the cursor came onto it: by
  // the arrows, Home, End, the page keys or a first letter, not only by a click.
  connect(listBox_, &QListWidget::itemSelectionChanged, this, [this] {
    if (multiSelect_) return;
    const QList<QListWidgetItem*> selected = listBox_->selectedItems();
    if (selected.size() == 1) ListBoxClicked(listBox_->row(selected.front()));
  });
  listBox_->installEventFilter(this);
  connect(listBox_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    int row = listBox_->row(item);
    if (row >= 0 && size_t(row) < selectable_.size() && selectable_[size_t(row)] == 'Y') {
      answer_ = Choose();
      accept();
    }
  });
  connect(listView_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (listView_->currentItem()) {
      answer_ = Choose();
      accept();
    }
  });
}

// ExecGraBoxMenu holds the dialog on its stack, so this runs and clears the Busy flag after a
// cancel, a failed build or an exception too.
TfrmGraBoxMenu::~TfrmGraBoxMenu() { Shared(ActiveConfig.Busy).store(false); }

// Parts 1 and 2 are the mode letter and the title. For 'M', part 3 allows several choices, and
// from part 4 on come triples: text, may be chosen, starts chosen. Otherwise part 0 is the row to
// start on, parts 3 and 4 are the numbers of rows and columns, then follow the captions and the
// cells. A text that does not fit is logged and gives false.
bool TfrmGraBoxMenu::BuildMenuItems(const std::vector<std::string>& L) {
  try {
    if (L.size() < 4) throw std::runtime_error(base::utf8ToCp1251("в тексте меню недостаточно частей"));
    mode_ = L[1].empty() ? ' ' : L[1][0];
    setWindowTitle(toQString(L[2]));
    if (mode_ == 'M') {
      multiSelect_ = L[3] == "Y";
      listBox_->setSelectionMode(multiSelect_ ? QAbstractItemView::MultiSelection
                                              : QAbstractItemView::SingleSelection);
      if (treeLines_) {
        QFont font("Lucida Console");
        font.setStyleHint(QFont::TypeWriter);
        listBox_->setFont(font);
      }
      listBox_->setItemDelegate(new MenuRowDelegate(listBox_, treeLines_));
      // An incomplete last triple is dropped: 10 parts give two rows, from parts 4 and 7.
      for (size_t i = 4; i + 2 < L.size(); i += 3) {
        auto* item = new QListWidgetItem(toQString(L[i]), listBox_);
        // One letter per row, at the row's index. It must be added before setSelected below, whose
        // signal can reach ListBoxClicked, which looks the row up here.
        selectable_ += L[i + 1] == "Y" ? 'Y' : 'N';
        if (L[i + 2] == "Y") {
          item->setSelected(true);
          if (!listBox_->currentItem()) listBox_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        }
      }
      listBox_->show();
      FitListBox();
      return true;
    }
    if (L.size() < 5) throw std::runtime_error(base::utf8ToCp1251("в тексте меню недостаточно частей"));
    const auto rows = ui::parseIntegerText(ui::trimBlanks(L[3]));
    const auto columns = ui::parseIntegerText(ui::trimBlanks(L[4]));
    if (!rows || !columns || *rows < 0 || *columns < 1 || *columns > 1000)
      throw std::runtime_error(base::utf8ToCp1251("число строк или столбцов меню задано неверно"));
    const size_t n = size_t(*columns);
    QStringList captions;
    for (size_t k = 0; k < n; ++k) captions << (5 + k < L.size() ? toQString(L[5 + k]) : QString());
    listView_->setColumnCount(int(n));
    listView_->setHeaderLabels(captions);
    listView_->setHeaderHidden(false);
    for (int64_t i = 1; i <= *rows; ++i) {
      // The captions fill the grid's row 0. With 3 columns they are parts 5 to 7, row 1 starts at
      // part 8 and row 2 at part 11. A text with fewer rows than announced ends the loop.
      const size_t start = n * size_t(i) + 5;
      if (start >= L.size()) break;
      auto* item = new QTreeWidgetItem(listView_);
      item->setText(0, toQString(L[start]));
      item->setData(0, kRowRole, int(i));
      for (size_t k = 1; k < n && start + k < L.size(); ++k) item->setText(int(k), toQString(L[start + k]));
    }
    listView_->show();
    FitListView();
    const auto initial = ui::parseIntegerText(ui::trimBlanks(L[0]));
    const int count = listView_->topLevelItemCount();
    // Part 0 counts from 1: "3" selects index 2. An unreadable number or one out of range falls
    // back to the first row.
    SelectRow(initial && *initial >= 1 && *initial <= count ? int(*initial - 1) : 0);
    return true;
  } catch (const std::exception& e) {
    LogError("TfrmGraBoxMenu.BuildMenuItems: " + std::string(e.what()));
    return false;
  }
}

// The window takes the size of its lines: up to 20 rows under each other, as wide as the widest
// line (a line of more than 80 characters: that many widths of "W") when that is over 280 pixels.
void TfrmGraBoxMenu::FitListBox() {
  const int lines = listBox_->count();
  if (lines == 0) return;
  const QFontMetrics metrics(listBox_->font());
  int widest = 0;
  qsizetype longest = 0;
  for (int i = 0; i < lines; ++i) {
    const QString text = listBox_->item(i)->text();
    widest = std::max(widest, metrics.horizontalAdvance(text));
    longest = std::max(longest, text.size());
  }
  const int shown = std::min(lines, 20);
  // For 12 lines with the widest at 300 pixels this is 300 + 15 + 9 = 324; for 25 lines it is 20
  // more, 344. The limit of 700 holds for this branch alone.
  int width = longest > 80 ? int(longest) * metrics.horizontalAdvance(QLatin1Char('W')) + 10
                           : std::min(700, widest + 15 + kMargin + (lines > 20 ? 20 : 0));
  if (width <= 280) width = this->width();
  const int rows = shown * listBox_->sizeHintForRow(0) + 2 * listBox_->frameWidth();
  listBox_->setMinimumHeight(rows);  // a short list makes a low window
  resize(width, rows + std::max(layout()->spacing(), 0) + kPanelHeight);
}

// The table takes the size of its columns: column 0 as wide as its widest caption + 15, each cell
// column at least what the menu's width leaves beside column 0 and as wide as its widest text + 15
// (headings too); the window as wide as the columns when 8 + their sum is over 280 pixels, and as
// high as the header and every row, up to the main window's height less 5 (the screen's without
// one). Beyond the screen's width or that height the table scrolls.
void TfrmGraBoxMenu::FitListView() {
  const int columns = listView_->columnCount(), rows = listView_->topLevelItemCount();
  const QFontMetrics metrics(listView_->font()), headings(listView_->header()->font());
  auto widest = [&](int column) {
    int width = headings.horizontalAdvance(listView_->headerItem()->text(column));
    for (int i = 0; i < rows; ++i) width = std::max(width, metrics.horizontalAdvance(listView_->topLevelItem(i)->text(column)));
    return width + 15;
  };
  const int first = widest(0);
  int total = first;
  listView_->setColumnWidth(0, first);
  for (int k = 1; k < columns; ++k) {
    const int width = std::max(this->width() - first, widest(k));
    listView_->setColumnWidth(k, width);
    total += width;
  }
  const QRect screen = this->screen()->availableGeometry();
  const int most = MainConsole() ? MainConsole()->height() - 5 : screen.height();
  const int frame = 2 * listView_->frameWidth(), bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int spacing = std::max(layout()->spacing(), 0), chrome = frameGeometry().height() - height();
  // Room for the vertical bar is kept: a view one bar too narrow shows both bars and stays so.
  int width = total + frame + bar;
  if (8 + total <= 280) width = this->width();
  width = std::min(width, screen.width());
  const int rowHeight = rows > 0 ? listView_->sizeHintForRow(0) : metrics.height();
  // When the columns do not fit the width, the horizontal bar needs height of its own, or it would
  // take it from the rows.
  int height = listView_->header()->sizeHint().height() + rows * rowHeight + frame + (width < total + frame ? bar : 0);
  height = std::min(height, std::max(0, most - chrome - spacing - kPanelHeight));
  resize(width, height + spacing + kPanelHeight);
}

// An index outside the rows, -1 included, finds no item and changes nothing.
void TfrmGraBoxMenu::SelectRow(int index) {
  if (QTreeWidgetItem* item = listView_->topLevelItem(index)) {
    listView_->setCurrentItem(item);
    listView_->scrollToItem(item);
  }
}

// With rows 2 and 5 chosen in the list box the answer is 2, mark, 5, mark; a single choice stops
// at the first. Nothing chosen gives an empty string.
std::string TfrmGraBoxMenu::Choose() {
  std::string answer;
  if (mode_ == 'M') {
    for (int i = 0; i < listBox_->count(); ++i)
      if (listBox_->item(i)->isSelected()) {
        answer += std::to_string(i + 1) + kAnswerMark;
        if (!multiSelect_) break;
      }
    return answer;
  }
  // The row's number as the script gave it, whatever order the user sorted the list into.
  if (QTreeWidgetItem* item = listView_->currentItem())
    answer = std::to_string(item->data(0, kRowRole).toInt()) + kAnswerMark;
  return answer;
}

// Notes whether the key pressed in the list box is Up (38) and passes the event on; ListBoxClicked
// reads the note when the selection signal follows.
bool TfrmGraBoxMenu::eventFilter(QObject* watched, QEvent* event) {
  // The step's direction is the key that moved the cursor, known before the cursor moves.
  if (watched == listBox_ && event->type() == QEvent::KeyPress)
    lastKey_ = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up ? 38 : 0;
  return QDialog::eventFilter(watched, event);
}

// Moves the cursor off a row that may not be chosen. With three rows flagged Y, N, Y, reaching the
// middle one by Down goes on to the last, by Up back to the first.
void TfrmGraBoxMenu::ListBoxClicked(int row) {
  if (stepping_ || row < 0 || size_t(row) >= selectable_.size() || selectable_[size_t(row)] == 'Y') return;
  // The calls below raise the selection signal that leads back here. The flag makes that inner
  // call return at once, and the rollback clears it on every way out.
  QScopedValueRollback<bool> once(stepping_, true);
  const int last = listBox_->count() - 1;
  int to = row + 1;
  // From the last row the step goes up and from row 0 down, whatever key was pressed.
  if (row > 0 && (lastKey_ == 38 || row == last)) to = row - 1;
  if (to < 0 || to > last) return;
  listBox_->item(row)->setSelected(false);
  listBox_->setCurrentRow(to);
  listBox_->item(to)->setSelected(true);
}

// Takes the items out, sorts them as text, so "10" comes before "9", and puts them back. The sort
// is stable: rows equal in this column keep the order of an earlier sort. A column out of range
// leaves the order as it was.
void TfrmGraBoxMenu::SortBy(int column) {
  sortColumn_ = column;
  searchedOrSorted_ = true;
  QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  // The row the user stands on stays chosen in its new place.
  QTreeWidgetItem* current = listView_->currentItem();
  QList<QTreeWidgetItem*> items;
  while (listView_->topLevelItemCount()) items << listView_->takeTopLevelItem(0);
  if (column >= 0 && column < listView_->columnCount())
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return collator.compare(a->text(column), b->text(column)) < 0;
    });
  listView_->addTopLevelItems(items);
  if (current) SelectRow(listView_->indexOfTopLevelItem(current));
}

// Selects the first row whose cell begins with the text, letter case and outer blanks aside; one
// trailing '*' is dropped, so "ив*" finds "Иванов". The search starts from the top each time, and
// without a match the selection stays.
void TfrmGraBoxMenu::SearchBy(int column, const std::string& text) {
  std::string wanted = TrimmedUpper(text);
  if (!wanted.empty() && wanted.back() == '*') wanted.pop_back();
  if (wanted.empty() || column < 0 || column >= listView_->columnCount()) return;
  for (int i = 0; i < listView_->topLevelItemCount(); ++i) {
    std::string cell = TrimmedUpper(fromQString(listView_->topLevelItem(i)->text(column)));
    if (cell.rfind(wanted, 0) == 0) {
      SelectRow(i);
      searchedOrSorted_ = true;
      return;
    }
  }
}

// The function keys act on release: F3 sorts and F7 searches in the table, F9 leaves the list box.
// With a single column the question which one to use is skipped.
void TfrmGraBoxMenu::keyReleaseEvent(QKeyEvent* event) {
  const bool listView = mode_ != 'M';
  std::vector<std::string> captions;
  if (listView)
    for (int k = 0; k < listView_->columnCount(); ++k) captions.push_back(fromQString(listView_->headerItem()->text(k)));
  auto column = [&](const char* caption) {
    if (captions.size() == 1) return 0;
    return ChooseColumn(this, base::utf8ToCp1251(caption), captions);
  };
  switch (event->key()) {
    case Qt::Key_F3:
      if (listView)
        if (int c = column("Сортировать по"); c >= 0) SortBy(c);
      break;
    case Qt::Key_F7:
      if (listView)
        if (int c = column("Искать по"); c >= 0) SearchBy(c, AskSearchText(this));
      break;
    case Qt::Key_F9:
      if (!listView) {
        // ShowMenu looks at this flag after the rejected run.
        leftWithF9_ = true;
        reject();
      }
      break;
    case Qt::Key_Up: lastKey_ = 38; break;
    // Forgets an earlier Up, so a later mouse click on a row that may not be chosen steps down,
    // unless it is the last.
    default: lastKey_ = 0; break;
  }
  QDialog::keyReleaseEvent(event);
}

std::string TfrmGraBoxMenu::ShowMenu(const std::string& items, DynVMSession* session, bool treeLines) {
  answer_.clear();
  if (ActiveConfig.GlobalClose) return {};
  // Set before BuildMenuItems, which picks the font and the row delegate by it.
  treeLines_ = treeLines;
  std::vector<std::string> parts;
  Split(std::string(1, kAnswerMark), items, parts, true);
  if (BuildMenuItems(parts) && ui::runModal(*this) == QDialog::Accepted) return answer_;
  // Reached after a cancel or a failed build. Leaving with F9 passes key code -8 to the session,
  // if there is one; the answer is empty either way.
  if (leftWithF9_ && session) Links().ReadKey(session, -8, nullptr);
  return {};
}

// The dialog lives for this one call. An exception of any type ends in an empty answer and does
// not pass to the caller.
std::string ExecGraBoxMenu(const std::string& items, DynVMSession* session, bool treeLines) {
  try {
    QWidget* owner = MainConsole() ? static_cast<QWidget*>(MainConsole()) : QApplication::activeWindow();
    TfrmGraBoxMenu menu(owner);
    return menu.ShowMenu(items, session, treeLines);
  } catch (...) {
    return {};
  }
}

}  // namespace zorv
