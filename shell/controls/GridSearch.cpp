/*
 * Runs the grid's sort and search commands together with the small windows they open. GridFind
 * looks for a search menu in a variable of the script form: with one, the script's own search
 * starts, without one GridSearch asks for a text and SearchScan moves the data set to a matching
 * record. fragment_ keeps the last contextual text between calls, and LastSearchField the last
 * menu line. ShowSort, GridFind and GridSearch log standard exceptions instead of passing them on,
 * while the helpers they call let them through.
 */
#include "shell/controls/GridSearch.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/SearchReferHooks.h"
#include "shell/controls/Styles.h"
#include "shell/controls/fGridSearch.h"
#include "shell/controls/xbGrid.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/hbapi.h"

namespace zorv {
namespace {

const char* const kSortCaption = "\xD1\xEE\xF0\xF2\xE8\xF0\xEE\xE2\xE0\xF2\xFC \xEF\xEE";
const char* const kSearchFieldCaption = "\xC8\xF1\xEA\xE0\xF2\xFC \xEF\xEE:";
const char* const kSearchCaption = "\xCF\xEE\xE8\xF1\xEA";
const char* const kContextSearchCaption = "\xCF\xEE\xE8\xF1\xEA \xEA\xEE\xED\xF2\xE5\xEA\xF1\xF2\xED\xFB\xE9";
const char* const kFragmentQuestion = "\xD4\xF0\xE0\xE3\xEC\xE5\xED\xF2\xED\xFB\xE9 \xEF\xEE\xE8\xF1\xEA.";
// GridSearch acts on these numbers: 0 and 2 start at the first record, 1 and 4 go on from the
// current one, 2 and 4 ask for a new text, and 3 ends the command.
const char* const kFragmentButtons =
    "'\xD1 \xED\xE0\xF7\xE0\xEB\xE0' 0 '\xCF\xF0\xEE\xE4\xEE\xEB\xE6\xE8\xF2\xFC' 1 DEFAULT "
    "'\xCD\xEE\xE2\xFB\xE9 \xF2\xE5\xEA\xF1\xF2' 4 '\xCD\xEE\xE2\xFB\xE9 \xF1 \xED\xE0\xF7\xE0\xEB\xE0' 2 "
    "'\xCE\xF2\xEC\xE5\xED\xE0' 3 CANCEL";
const char* const kNotFound = "\xD2\xE5\xEA\xF1\xF2 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED.";
constexpr int kItemHeight = 13, kTopLineHeight = 2;

// The scroll handlers of a data set, taken off for a scan and put back after it.
class DetachedScrollHandlers {
public:
  // Empties both the code handlers and the published ones; otherwise they would run for each
  // record the scan passes. The data set must outlive this object.
  explicit DetachedScrollHandlers(TApolloTable& ds) : ds_(ds) {
    before_ = std::exchange(ds.BeforeScroll, nullptr);
    after_ = std::exchange(ds.AfterScroll, nullptr);
    publishedBefore_ = std::exchange(ds.PublishedEvents[TApolloTable::evBeforeScroll], {});
    publishedAfter_ = std::exchange(ds.PublishedEvents[TApolloTable::evAfterScroll], {});
  }
  ~DetachedScrollHandlers() {
    ds_.BeforeScroll = std::move(before_);
    ds_.PublishedEvents[TApolloTable::evBeforeScroll] = publishedBefore_;
    // Copied, not moved, because publishedAfter_ is still fired below. All four handlers are back
    // before either AfterScroll runs.
    ds_.PublishedEvents[TApolloTable::evAfterScroll] = publishedAfter_;
    ds_.AfterScroll = std::move(after_);
    // What the scan skipped runs once for where it stopped.
    try {
      if (ds_.AfterScroll) ds_.AfterScroll(ds_);
      if (publishedAfter_.assigned()) {
        ui::EventArgs a;
        a.sender = &ds_;
        ui::fireEvent(publishedAfter_, a);
      }
    } catch (const std::exception& e) {
      LogError("xbGrid.SearchScan: " + std::string(e.what()));
    }
  }

private:
  TApolloTable& ds_;
  data::DataSet::Event before_, after_;
  ui::EventHandler publishedBefore_, publishedAfter_;
};

// The state condition of the search commands: on for an open data set, and for a closed one
// that reports no records.
bool Searchable(data::DataSet* ds) {
  if (!ds) return false;
  if (ds->Active()) return true;
  auto* script = dynamic_cast<TApolloTable*>(ds);
  // A closed data set of another class passes as well, since it has no record count to ask for.
  return !script || script->RecCount() == 0;
}

}  // namespace

// ---- windows ----------------------------------------------------------------------------------

TfrmSortList::TfrmSortList(QWidget* parent, const std::string& caption) : QDialog(parent) {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QtText(caption));
  setObjectName("frmSortList");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* line = new QFrame(this);
  line->setObjectName("bvlTopLine");
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(kTopLineHeight);
  layout->addWidget(line);
  list_ = new QListWidget(this);
  list_->setObjectName("lbSortList");
  list_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(list_);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::toQColor(ColorScheme().FormColor));
  pal.setColor(QPalette::Base, ui::toQColor(ColorScheme().FormColor));
  setPalette(pal);
  list_->setPalette(pal);
  QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  resize(133, 30);
}

// Call this for all entries before PlaceUnder, which sizes the window from the line count and the
// widest caption gathered here.
void TfrmSortList::AddEntry(const std::string& caption, const std::string& key) {
  auto* item = new QListWidgetItem(QtText(caption), list_);
  item->setData(Qt::UserRole, QtText(key));
  item->setSizeHint(QSize(0, kItemHeight));
  // Our list draws its item text inside the style's margins, which a plain list box does not have.
  const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
  clientWidth_ = std::max(clientWidth_, QFontMetrics(list_->font()).horizontalAdvance(item->text()) + 5 + margins);
  // Selects the first line, so that Enter has a choice without any arrow key.
  if (list_->count() == 1) list_->setCurrentRow(0);
}

// Three entries give a height of 3 * 13 + 2 = 41. The window's right edge stays left of the scroll
// bar's width, and its top lies 3 pixels below the first row, or below the header's height if row
// 0 has none.
void TfrmSortList::PlaceUnder(const xbGrid& grid) {
  int height = list_->count() * kItemHeight + kTopLineHeight;
  resize(clientWidth_, height);
  int firstRow = grid.rowHeight(0) > 0 ? grid.rowHeight(0) : grid.horizontalHeader()->height();
  QPoint topRight = grid.mapToGlobal(QPoint(grid.width(), 0));
  int scrollWidth = grid.verticalScrollBar()->sizeHint().width();
  move(topRight.x() - width() - (scrollWidth + 1), topRight.y() + firstRow + 3);
}

void TfrmSortList::keyPressEvent(QKeyEvent* e) {
  // The list has no buttons, so Enter is accepted here; other keys, Esc among them, go to QDialog.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return accept();
  QDialog::keyPressEvent(e);
}

TfrmSearch::TfrmSearch(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Tool);
  setWindowTitle(QtText(kSearchCaption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("edSearch");
  edit_->resize(182, 21);
  layout->addWidget(edit_);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("btnOK");
  ok_->setDefault(true);
  // Both buttons have no width and are not seen. OK is there to take Enter as the default button,
  // and it stays disabled while the edit is empty, so an empty text cannot be accepted.
  ok_->setFixedWidth(0);
  ok_->setEnabled(false);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  cancel->setFixedWidth(0);
  QObject::connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
}

SearchReferHooks& ProgramSearchReferHooks() {
  static SearchReferHooks hooks;
  return hooks;
}

// Holds the line number counted from 1, or 0 before the first choice; it lasts for the whole run
// and is shared by all grids.
int32_t& LastChosenSearchField() {
  static int32_t last = 0;
  return last;
}

// Gives the chosen line counted from 1. It is filled in even when the user cancels, so callers
// must look at the returned result first.
int ChooseSearchField(xbGrid& grid, int32_t menuObject, int32_t& chosen, QWidget* owner) {
  chosen = 0;
  // The whole count: a menu of 256 fields is no empty menu.
  intptr_t count = xbsCall(menuObject, "ItemsCount");
  if (count <= 0) return ui::mrCancel;
  TfrmSortList list(owner ? owner : &grid, kSearchFieldCaption);
  for (intptr_t i = 1; i <= count; ++i) {
    ScriptVariant entry;
    InShellSession([&] {
      intptr_t item = 0;
      // The script's item comes back as an integer that holds its address; 0 leaves the entry
      // empty.
      xbsCallMethod(menuObject, "Item", {XbsArg::Int(int32_t(i))}, {}, "%i", item);
      if (item) ItemArrayToVariant(ActiveConfig.RTVM, reinterpret_cast<VMItem*>(item), entry);
    });
    // An entry without a caption keeps its line, so that the line chosen is the entry's number.
    std::string caption;
    // A menu entry is an array with its caption as the first element.
    if (entry.isArray && !entry.elements.empty())
      if (auto* s = std::get_if<std::string>(&entry.elements[0].value)) caption = *s;
    list.AddEntry(caption, {});
  }
  if (list.List()->count() > 0)
    list.List()->setCurrentRow(std::clamp(int(grid.LastSearchField), 0, list.List()->count() - 1));
  list.PlaceUnder(grid);
  int result = ui::runModal(list);
  // With no current row, -1 + 1 gives 0.
  chosen = list.List()->currentRow() + 1;
  LastChosenSearchField() = chosen;
  return result;
}

// ---- the commands -----------------------------------------------------------------------------

void xbGrid::ShowSort() {
  if (auto variant = ControlVariants().ShowSort) return variant(*this);
  try {
    TApolloTable* ds = DataSet();
    if (!ds || !ds->Active()) return;
    std::vector<std::string> items = ParseSortList(ds->SortList());
    if (items.size() < 2) return;
    TfrmSortList list(this, kSortCaption);
    // The list holds pairs of key and caption, so the caption is the second of each pair. An odd
    // item at the end is left out.
    for (size_t i = 0; i + 1 < items.size(); i += 2) list.AddEntry(items[i + 1], items[i]);
    int chosen = 0;
    // With a single entry there is nothing to choose, and sorting starts with index 0 without
    // showing the window.
    if (list.List()->count() > 1) {
      list.PlaceUnder(*this);
      if (ui::runModal(list) != ui::mrOk) return;
      chosen = list.List()->currentRow();
      if (chosen < 0) return;
    }
    CallStartfrmSort(chosen);
  } catch (const std::exception& e) {
    LogError("xbGrid.ShowSort: " + std::string(e.what()));
  }
}

void xbGrid::GridFind(int mode, int32_t formObject) {
  try {
    if (!formObject || !Searchable(AnyDataSet())) return;
    int32_t menu = 0;
    if (!SearchMenuNameVar.empty())
      InShellSession([&] {
        VMItem* form = xbsObjectItem(formObject);
        if (!ActiveConfig.RTVM || !form) return;
        // The handle registered here is released once the script search has returned.
        if (VMItem* var = GetObjectVarPtr(ActiveConfig.RTVM, form, SearchMenuNameVar.c_str())) menu = xbsRegisterObject(var);
      });
    if (!menu) return GridSearch(mode);
    StartScriptGridSearch(formObject, menu);
    xbsReleaseObject(menu);
  } catch (const std::exception& e) {
    LogError("xbGrid.GridFind: " + std::string(e.what()));
  }
}

void xbGrid::StartScriptGridSearch(int32_t formObject, int32_t menuObject) {
  if (const auto& own = ProgramSearchReferHooks().scriptGridSearch) return own(*this, formObject, menuObject);
  // The value-input window serves this command only and goes with it.
  TfrmGridSearch search(this, formObject, menuObject, this);
  if (search.ChooseSearchField() != ui::mrOk) return;
  int32_t chosen = search.Chosen();
  LastSearchField = LastChosenSearchField() - 1;
  // Lets the closed window disappear and the grid repaint before the script takes over.
  QApplication::processEvents();
  data::DataSet* ds = AnyDataSet();
  auto* component = dynamic_cast<ui::Component*>(ds);
  xbsCall(formObject, "StartF7FrmSearch",
          {XbsArg::Int(formObject), XbsArg::Text(name()), XbsArg::Text(component ? component->name() : ""),
           XbsArg::Int(chosen)},
          "%p");
}

// Mode 1 looks for the text anywhere in the field and remembers it; another mode matches the
// beginning of the field and asks for a text each time.
void xbGrid::GridSearch(int mode) {
  try {
    if (!Searchable(AnyDataSet())) return;
    bool context = mode == 1;
    // 4 stands for a new text searched onward from the current record, which is also how a first
    // contextual search runs.
    int answer = 4;
    if (context && !fragment_.empty()) {
      answer = ShowDialogEx(ActiveConfig.Title, kFragmentQuestion, kFragmentButtons, diQuestion);
      if (answer != 0 && answer != 1 && answer != 2 && answer != 4) return;
    }
    std::string text = fragment_;
    if (!context || answer == 2 || answer == 4) {
      TfrmSearch search(this);
      if (context) search.setWindowTitle(QtText(kContextSearchCaption));
      int column = currentIndex().isValid() ? currentIndex().column() : SelectedIndex;
      search.Edit()->setFixedWidth(columnWidth(column) + 5);
      // The edit takes no more characters than the field can hold.
      if (data::Field* f = SelectedField(); f && f->Size() > 0) search.Edit()->setMaxLength(f->Size());
      int before = 0;
      for (int c = 0; c < column; ++c)
        if (!isColumnHidden(c)) before += columnWidth(c);
      // A column that starts beyond the grid's right edge puts the window at half the width: with
      // a width of 400, an offset of 450 becomes 200.
      if (before > width()) before = width() / 2;
      QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
      search.adjustSize();
      search.move(origin.x() + before + 5, mapToGlobal(QPoint(0, 0)).y() + height() / 2 - search.height() / 2);
      int result = ui::runModal(search);
      setFocus();  // the grid takes the keys again (the modal run gave its window the activation back)
      QApplication::processEvents();
      if (result != ui::mrOk) return;
      text = TextOf(search.Edit()->text());
      // Stored only after OK, so a cancelled window leaves the earlier fragment in place.
      if (context) fragment_ = text;
    }
    if (text.empty()) return;
    bool continueSearch = false;
    if (context && (answer == 0 || answer == 2)) {
      if (data::DataSet* ds = AnyDataSet()) ds->First();
    } else if (context) {
      continueSearch = true;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool found = SearchScan(text, context, continueSearch);
    QApplication::restoreOverrideCursor();
    if (!found) ShowMessage(kNotFound, diInformation);
  } catch (const std::exception& e) {
    // A scan that threw skipped the normal restore, and the wait cursor would otherwise stay on.
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    LogError("xbGrid.GridSearch: " + std::string(e.what()));
  }
}

// Without continueSearch the current record is tried first, and then the scan runs from the first
// record to the end. With it, the scan starts at the next record and does not wrap round.
bool xbGrid::SearchScan(const std::string& text, bool context, bool continueSearch) {
  TApolloTable* ds = DataSet();
  data::Field* field = SelectedField();
  if (!ds || !ds->Active() || !field) return false;
  std::string wanted = base::upper1251(text);
  auto matches = [&] {
    // Both sides are upper-cased and the displayed text is compared, so letter case is ignored and
    // formatted values match as the user sees them.
    std::string shown = base::upper1251(field->DisplayText());
    // Searching for "van" finds "Ivanov" in a contextual search only; "iva" also matches as a
    // beginning.
    return context ? shown.find(wanted) != std::string::npos : shown.compare(0, wanted.size(), wanted) == 0;
  };
  bool found = false;
  {
    DetachedScrollHandlers detached(*ds);
    if (!continueSearch && matches()) {
      found = true;
    } else {
      data::Bookmark saved = ds->GetBookmark();
      ds->DisableControls();
      try {
        // Stepping on first keeps a repeated search from stopping at the match it already stands
        // on.
        if (continueSearch) ds->Next();
        else ds->First();
        while (!ds->Eof()) {
          if (matches()) {
            found = true;
            break;
          }
          ds->Next();
        }
        // A search that finds nothing returns to the record where the user was.
        if (!found && !saved.empty()) ds->GotoBookmark(saved);
      } catch (...) {
        // DisableControls must be paired on this path too, or the attached controls would stay
        // frozen after an error.
        ds->EnableControls();
        throw;
      }
      ds->EnableControls();
    }
  }
  if (found) {
    FollowDataSet();
    viewport()->update();
  }
  return found;
}

}  // namespace zorv
