/*
 * Shows a table file as a cross-tab in an MDI window, lets the user move its fields about, and
 * prints it. StartDCube loads the description into fields_; Rebuild pivots the table by those
 * fields and Fill copies the resulting texts into model_, which the view displays. A move from the
 * context menu changes one orientation and runs Rebuild again, so the table file has to last as
 * long as the window is open. Closing or destroying the window deletes both files. PrintCrossTab
 * works from any item model and knows nothing of the pivot.
 */
#include "shell/controls/fDCube.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/components.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/xbControl.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"

namespace zorv {
namespace {

const char* const kCubeCaption = "\xC0\xED\xE0\xEB\xE8\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xE5 \xE4\xE0\xED\xED\xFB\xE5";  // "Аналитические данные"
const char* const kClose = "\xC7\xE0\xEA\xF0\xFB\xF2\xFC";  // "Закрыть"
const char* const kNoDescription =
    "\xCD\xE5 \xED\xE0\xE9\xE4\xE5\xED \xF4\xE0\xE9\xEB \xE8\xED\xE8\xF6\xE8\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xE8:``";
// "файл вне временной папки сеанса, не удалён"
const char* const kKeptOutside =
    "\xF4\xE0\xE9\xEB \xE2\xED\xE5 \xE2\xF0\xE5\xEC\xE5\xED\xED\xEE\xE9 \xEF\xE0\xEF\xEA\xE8 \xF1\xE5\xE0\xED\xF1\xE0, \xED\xE5 \xF3\xE4\xE0\xEB\xB8\xED";
const QSize kCubeSize(640, 480);
const char* const kTotalCaption = "\xC8\xF2\xEE\xE3\xEE";  // "Итого"
// Where a field may stand, as the field menu names the places: "Строки", "Столбцы", "Данные", "Скрыто".
const std::pair<CubeOrientation, const char*> kPlaces[] = {
    {coRow, "\xD1\xF2\xF0\xEE\xEA\xE8"},
    {coColumn, "\xD1\xF2\xEE\xEB\xE1\xF6\xFB"},
    {coData, "\xC4\xE0\xED\xED\xFB\xE5"},
    {coHidden, "\xD1\xEA\xF0\xFB\xF2\xEE"},
};

// The header text of a key: its values joined.
QString KeyText(const CubePivot::Key& key) {
  // The parts "2020" and "May" give "2020 / May". No separator is written while the text is still
  // empty, so an empty first part leaves no leading slash.
  std::string text;
  for (const std::string& part : key) text += (text.empty() ? "" : " / ") + part;
  return QtText(text);
}

void PrintView(QTableView& view, const std::string& header) {
  QPrinter printer;
  QPrintDialog dialog(&printer, &view);
  if (ui::runModal(dialog) != QDialog::Accepted || !view.model()) return;
  PrintCrossTab(printer, *view.model(), header);
}

// Consecutive runs of sizes that fit into `room` each (a size larger than the room alone).
std::vector<std::pair<int, int>> Bands(const std::vector<int>& sizes, int room) {
  // Each band is a half-open range of indices. Sizes 40, 50, 30 in a room of 100 give {0, 2} and
  // {2, 3}, since 90 fits and 120 does not. The test i > first keeps an oversized item from
  // producing an empty band before it.
  std::vector<std::pair<int, int>> bands;
  int first = 0, used = 0;
  for (int i = 0; i < int(sizes.size()); ++i) {
    if (i > first && used + sizes[size_t(i)] > room) {
      bands.push_back({first, i});
      first = i;
      used = 0;
    }
    used += sizes[size_t(i)];
  }
  if (first < int(sizes.size())) bands.push_back({first, int(sizes.size())});
  return bands;
}

}  // namespace

TfrmDCube::TfrmDCube(QWidget* owner) : TZ5Form(owner, TWindowKind::Cube) {
  setWindowTitle(QtText(kCubeCaption));
  resize(kCubeSize);
  setMinimumSize(500, 375);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  view_ = new QTableView(this);
  view_->setObjectName("DC");
  view_->setModel(&model_);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(view_, 1);
  auto* panel = new QWidget(this);
  auto* buttons = new QHBoxLayout(panel);
  buttons->addStretch();
  auto* close = new QPushButton(QtText(kClose), panel);
  close->setObjectName("btnClose");
  buttons->addWidget(close);
  layout->addWidget(panel);
  QObject::connect(close, &QPushButton::clicked, this, [this] { CloseWindow(); });
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  esc->setObjectName("actEsc");
  QObject::connect(esc, &QShortcut::activated, this, [this] { CloseWindow(); });
  // The fields are moved between rows, columns and data by the context menu of the table and
  // of its headers.
  for (QWidget* w : {static_cast<QWidget*>(view_), static_cast<QWidget*>(view_->horizontalHeader()),
                     static_cast<QWidget*>(view_->verticalHeader())}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, this,
                     [this, w](const QPoint& at) { ShowFieldMenu(w->mapToGlobal(at)); });
  }
  // The default action of the print command; DoCommand calls whatever function stands here and
  // does nothing when it is empty.
  Print = PrintView;
  ActiveConfig.CubeWnd = Handle();
}

// Covers a window destroyed without a close event; after a normal close filesDeleted_ makes
// DeleteFiles return at once. The session's handle is cleared only if it still names this window,
// as a newer cube may have replaced it.
TfrmDCube::~TfrmDCube() {
  DeleteFiles();
  if (ActiveConfig.CubeWnd == Handle()) ActiveConfig.CubeWnd = 0;
}

// Failures fall into two stages. A missing or unreadable description is shown to the user and ends
// the start; an error while building the cross-tab is only logged, by which time the caption and
// perhaps the fields are already set.
void TfrmDCube::StartDCube(const std::string& descriptionFile, const std::string& tableFile, const std::string&) {
  try {
    descriptionFile_ = descriptionFile;
    tableFile_ = tableFile;
    // A quoted name loses its first and last characters, so "cube.txt" in quotes becomes the bare
    // file name.
    if (tableFile_.size() >= 2 && tableFile_.front() == '"') tableFile_ = tableFile_.substr(1, tableFile_.size() - 2);
    try {
      if (!base::findExisting(descriptionFile_)) {
        ShowMessage(kNoDescription + descriptionFile_, diExclamation);
        return;
      }
      manager_.SetTableFile(tableFile_);
      manager_.Load(descriptionFile_);
    } catch (const std::exception& e) {
      ReportException(e, "ExecuteCube");
      return;
    }
    try {
      setWindowTitle(QtText(manager_.FormCaption()));
      fields_.clear();
      // The manager counts fields from 1 and fields_ from 0: field 1 lands in fields_[0].
      // MoveField relies on this same shift.
      for (int i = 1; i <= manager_.FieldsCount(); ++i) {
        TDCField f;
        manager_.GetField(i, f);
        fields_.push_back(std::move(f));
      }
      Rebuild();
    } catch (const std::exception& e) {
      LogError(std::string("TfrmDCube.MeDCRefresh\r\n") + e.what());
    }
  } catch (const std::exception& e) {
    LogError(std::string("TfrmDCube.StartDCube: ") + e.what());
  }
}

void TfrmDCube::CloseWindow() {
  // As an MDI child the frame closes with it, or an empty frame would stay behind.
  QMdiSubWindow* sub = MdiWindow();
  if (!sub) {
    close();
    return;
  }
  // close() answers false when the frame refuses, and then it must stay. Deletion is deferred
  // because this runs inside a signal of the window's own button or shortcut.
  if (sub->close()) sub->deleteLater();
}

// The pivot lives only for this call. Fill comes last, so when loading throws, model_ still holds
// the previous cross-tab, which matches the orientation MoveField restores.
void TfrmDCube::Rebuild() {
  CubePivot pivot(fields_);
  std::optional<std::string> table = base::findExisting(tableFile_);
  // A name not found on disk is passed on as given, leaving the failure to LoadTable.
  CubePivot::LoadTable(pivot, table ? *table : tableFile_);
  Fill(pivot);
}

void TfrmDCube::MoveField(int number, int orientation) {
  if (number < 1 || number > int(fields_.size())) return;
  TDCField& field = fields_[size_t(number - 1)];
  // Choosing the place a field already has would only read the whole table again.
  if (field.Orientation == orientation) return;
  int before = field.Orientation;
  field.Orientation = orientation;
  try {
    Rebuild();
  } catch (const std::exception& e) {
    // The table could not be read again: the field goes back where it stood.
    field.Orientation = before;
    LogError(std::string("TfrmDCube.MoveField: ") + e.what());
  }
}

void TfrmDCube::ShowFieldMenu(const QPoint& globalPos) {
  if (fields_.empty()) return;
  QMenu menu(this);
  for (int i = 0; i < int(fields_.size()); ++i) {
    QMenu* place = menu.addMenu(QtText(fields_[size_t(i)].Caption));
    for (const auto& [orientation, caption] : kPlaces) {
      QAction* a = place->addAction(QtText(caption));
      a->setCheckable(true);
      a->setChecked(fields_[size_t(i)].Orientation == orientation);
      // The captures are copies, since the loop variables are gone by the time an action fires. i
      // + 1 turns the index into the number MoveField expects.
      QObject::connect(a, &QAction::triggered, this, [this, i, orientation = orientation] { MoveField(i + 1, orientation); });
    }
  }
  menu.exec(globalPos);
}

// Replaces the whole model. Clearing comes first, so a layout without data fields ends up as an
// empty table rather than keeping the old one.
void TfrmDCube::Fill(const CubePivot& pivot) {
  model_.clear();
  const std::vector<CubePivot::Key>& rows = pivot.RowKeys();
  const std::vector<CubePivot::Key>& columns = pivot.ColumnKeys();
  int dataCount = int(pivot.DataFields().size());
  if (dataCount == 0) return;
  // Columns: every column key times every data field, then the totals of the data fields that
  // show them; rows likewise with a total row.
  struct Place {
    int column, data;
  };
  std::vector<Place> places;
  // Data fields vary fastest. Two column keys and two data fields, of which only the second has a
  // footer, give (0,0), (0,1), (1,0), (1,1) and (kTotal,1): five columns.
  for (int c = 0; c < int(columns.size()); ++c)
    for (int d = 0; d < dataCount; ++d) places.push_back({c, d});
  bool anyTotal = false;
  for (int d = 0; d < dataCount; ++d)
    if (pivot.Field(pivot.DataFields()[size_t(d)]).GroupFooterType != cfNone) {
      places.push_back({CubePivot::kTotal, d});
      anyTotal = true;
    }
  model_.setColumnCount(int(places.size()));
  for (int s = 0; s < int(places.size()); ++s) {
    const TDCField& data = pivot.Field(pivot.DataFields()[size_t(places[size_t(s)].data)]);
    QString head = places[size_t(s)].column == CubePivot::kTotal ? QtText(data.GroupFooterCaption)
                                                                : KeyText(columns[size_t(places[size_t(s)].column)]);
    // With a single data field the column key says enough. With several, or in a total column, the
    // data caption goes on a second line, which PrintCrossTab allows for when it measures
    // headings.
    if (dataCount > 1 || places[size_t(s)].column == CubePivot::kTotal) head += "\n" + QtText(data.Caption);
    model_.setHorizontalHeaderItem(s, new QStandardItem(head));
  }
  // The row is an index into the row keys or kTotal. Each item follows the order of places, which
  // is also the order of the column headings set above.
  auto addRow = [&](int row, const QString& caption) {
    QList<QStandardItem*> items;
    for (const Place& place : places) {
      auto* item = new QStandardItem(QtText(pivot.Text(row, place.column, place.data)));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      items.push_back(item);
    }
    model_.appendRow(items);
    model_.setVerticalHeaderItem(model_.rowCount() - 1, new QStandardItem(caption));
  };
  for (int r = 0; r < int(rows.size()); ++r) addRow(r, KeyText(rows[size_t(r)]));
  // The total row needs a data field with a footer and at least one row field. It then has a cell
  // for every column, including those whose data field shows no footer.
  if (anyTotal && !pivot.RowFields().empty()) addRow(CubePivot::kTotal, QtText(kTotalCaption));
}

// Printing can throw, for instance when the painter cannot start; the error is logged here and
// does not leave the command handler.
void TfrmDCube::DoCommand(int32_t tag, const std::string&) {
  if (tag != kPrintCommand || !Print) return;
  try {
    Print(*view_, TextOf(windowTitle()));
  } catch (const std::exception& e) {
    LogError(std::string("TfrmDCube.Print: ") + e.what());
  }
}

void TfrmDCube::DeleteFiles() {
  if (filesDeleted_) return;
  // Set before the work, so a file that could not be deleted is not tried again from the
  // destructor.
  filesDeleted_ = true;
  // Only regular files inside the session's temporary folder go: the names come from a script.
  for (const std::string& name : {descriptionFile_, tableFile_}) {
    if (name.empty()) continue;
    std::optional<std::string> path = base::findExisting(name);
    if (!path || !base::fileExists(*path)) continue;
    const std::string temp = TempFolderOnDisk();
    // Without a known temporary folder nothing is deleted; a file kept for either reason is logged
    // by the name the caller gave.
    if (temp.empty() || !base::isInside(*path, temp)) {
      LogError("TfrmDCube.FormClose\r\n" + name + ": " + kKeptOutside);
      continue;
    }
    if (!DeleteFileEx(*path, true)) LogError("TfrmDCube.FormClose\r\n" + name + ": " + base::systemErrorText(errno));
  }
}

void TfrmDCube::closeEvent(QCloseEvent* e) {
  // Cleared on closing and not left to the destructor, because a closed window may live on for a
  // while.
  if (ActiveConfig.CubeWnd == Handle()) ActiveConfig.CubeWnd = 0;
  DeleteFiles();
  TZ5Form::closeEvent(e);
}

// Works in three passes: measures every text, splits rows and columns into bands that fit a page,
// then draws one page for each pair of bands. Throws when printing cannot begin or a new page
// cannot be opened.
void PrintCrossTab(QPagedPaintDevice& device, const QAbstractItemModel& model, const std::string& caption) {
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error(ui::uiText("не удалось начать печать"));
  // Taken from the active painter, so that sizes are in the device's own units and not the
  // screen's.
  const QFontMetrics metrics = painter.fontMetrics();
  const int pad = std::max(2, metrics.height() / 4), line = metrics.height();
  const QRect page(0, 0, device.width(), device.height());
  auto extent = [&](const QString& text) {
    const QStringList lines = text.split('\n');
    int width = 0;
    for (const QString& l : lines) width = std::max(width, metrics.horizontalAdvance(l));
    return QSize(width + 2 * pad, int(lines.size()) * line + 2 * pad);
  };
  const int rows = model.rowCount(), columns = model.columnCount();
  auto text = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
  auto columnHead = [&](int column) { return model.headerData(column, Qt::Horizontal).toString(); };
  auto rowHead = [&](int row) { return model.headerData(row, Qt::Vertical).toString(); };

  int headWidth = 0, headHeight = 0;
  for (int r = 0; r < rows; ++r) headWidth = std::max(headWidth, extent(rowHead(r)).width());
  // Row headings get at most half the page width, so at least the other half remains for columns
  // on every page.
  headWidth = std::min(headWidth, page.width() / 2);
  std::vector<int> widths(static_cast<size_t>(columns)), heights(static_cast<size_t>(rows));
  for (int c = 0; c < columns; ++c) {
    QSize head = extent(columnHead(c));
    headHeight = std::max(headHeight, head.height());
    int width = head.width();
    for (int r = 0; r < rows; ++r) width = std::max(width, extent(text(r, c)).width());
    // A column wider than the space beside the row headings is cut to that space; otherwise its
    // band would run off the page.
    widths[size_t(c)] = std::min(width, page.width() - headWidth);
  }
  for (int r = 0; r < rows; ++r) {
    int height = extent(rowHead(r)).height();
    for (int c = 0; c < columns; ++c) height = std::max(height, extent(text(r, c)).height());
    heights[size_t(r)] = height;
  }
  const int captionHeight = 2 * line;
  // Rows share what the caption and column headings leave: a page of 1000 with a line of 20 and
  // headings of 50 leaves 910. The lower limit of one line keeps the room positive when the
  // headings fill the page.
  auto rowBands = Bands(heights, std::max(line, page.height() - captionHeight - headHeight));
  // An empty band makes the loops below run once, so a model without rows or columns still prints
  // a page with its caption.
  if (rowBands.empty()) rowBands.push_back({0, 0});
  auto columnBands = Bands(widths, std::max(line, page.width() - headWidth));
  if (columnBands.empty()) columnBands.push_back({0, 0});

  auto cell = [&](const QRect& box, const QString& content, int alignment) {
    painter.drawRect(box);
    painter.drawText(box.adjusted(pad, pad, -pad, -pad), alignment, content);
  };
  // A pen of width 0 is cosmetic in Qt: one device pixel wide whatever the resolution.
  painter.setPen(QPen(Qt::black, 0));
  bool firstPage = true;
  // All rows of the first column band are printed before the next columns begin; two column bands
  // and three row bands make six pages.
  for (const auto& [firstColumn, endColumn] : columnBands) {
    for (const auto& [firstRow, endRow] : rowBands) {
      // Beginning the painter has already opened the first page; asking for another here would
      // leave a blank sheet.
      if (!firstPage && !device.newPage()) throw std::runtime_error(ui::uiText("не удалось начать новую страницу"));
      firstPage = false;
      painter.drawText(QRect(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, QtText(caption));
      int y = captionHeight;
      if (endColumn > firstColumn) {
        painter.drawRect(QRect(0, y, headWidth, headHeight));
        int x = headWidth;
        for (int c = firstColumn; c < endColumn; ++c) {
          cell(QRect(x, y, widths[size_t(c)], headHeight), columnHead(c), Qt::AlignCenter);
          x += widths[size_t(c)];
        }
        y += headHeight;
      }
      for (int r = firstRow; r < endRow; ++r) {
        const int height = heights[size_t(r)];
        cell(QRect(0, y, headWidth, height), rowHead(r), Qt::AlignLeft | Qt::AlignVCenter);
        int x = headWidth;
        for (int c = firstColumn; c < endColumn; ++c) {
          // Keeps the alignment stored in the model, such as the right alignment Fill gives its
          // cells; cells without one are set to the left.
          const QVariant align = model.data(model.index(r, c), Qt::TextAlignmentRole);
          cell(QRect(x, y, widths[size_t(c)], height), text(r, c),
               align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter));
          x += widths[size_t(c)];
        }
        y += height;
      }
    }
  }
}

// Nobody keeps the pointer: the window deletes itself on close. It is shown before the files are
// read, so a failed start leaves an open window.
void ShowCubeWindow(const std::string& descriptionFile, const std::string& tableFile, const std::string& identifier) {
  auto* window = new TfrmDCube(nullptr);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->ShowAsMdiChild();
  // The MDI area would put the frame in its next free corner at the least size it allows.
  if (QMdiSubWindow* frame = window->MdiWindow(); frame && frame->parentWidget()) {
    const QSize area = frame->parentWidget()->size();
    frame->resize(kCubeSize);
    // Centres the frame: in an area of 1000 by 700 a frame of 640 by 480 goes to (180, 110). In a
    // smaller area the position stops at 0, so the title bar stays within reach.
    frame->move(std::max(0, (area.width() - frame->width()) / 2), std::max(0, (area.height() - frame->height()) / 2));
  }
  window->StartDCube(descriptionFile, tableFile, identifier);
}

}  // namespace zorv
