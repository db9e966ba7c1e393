// The script window's own requests (message 0x4CF): panel buttons and their drop-down menus, the
// list view under its header, the editor memo with its fixed menu, the caret and visibility.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTreeWidget>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/keys.h"
#include "platform/ui/numbers.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/fHBWin.h"

namespace zorv {

namespace {

using base::fromQString;
using base::toQString;

constexpr int kEditorFlag = 1000000;
// ClickMenuItem passes codes from the first value up to ProcessMemoMenu and sends lower non-zero
// codes on as keys. The second value lies in that upper range and takes the same path, although
// kEditorMenu has no entry for it.
constexpr int kFirstEditorCommand = 1000001, kEnterpriseProperties = 1000100;

// The tag hangs on its button or menu item as a bare pointer in a dynamic property. Qt does not
// delete what it points to, so FreeTag must run before the owner goes. An object without the
// property yields null.
TButtonTag* TagOf(QObject* o) { return o ? static_cast<TButtonTag*>(o->property("zorvTag").value<void*>()) : nullptr; }
void SetTag(QObject* o, TButtonTag* tag) { o->setProperty("zorvTag", QVariant::fromValue(static_cast<void*>(tag))); }

// A text cut at a separator, each piece trimmed (the shell's one splitter).
std::vector<std::string> SplitTrimmed(const std::string& text, char separator) {
  std::vector<std::string> out;
  Split(std::string(1, separator), text, out, true, {}, true);
  return out;
}

// The short cut of a menu caption: the text after its first tab, "-" read as "+".
uint16_t CaptionShortCut(const std::string& caption) {
  // A caption made of "Print", a tab and "Ctrl-P" yields the code of Ctrl+P. Zero stands for no
  // short cut; RunMenuByKeyText turns back on a zero before it compares, so such items are not
  // matched.
  size_t tab = caption.find('\t');
  if (tab == std::string::npos) return 0;
  std::string text = caption.substr(tab + 1);
  for (char& c : text)
    if (c == '-') c = '+';
  return ui::textToShortCut(text);
}

struct EditorItem {
  int id;
  const char* caption;
  const char* shortCut;
};
constexpr EditorItem kEditorMenu[] = {
    {1000001, "Сохранить", "Ctrl+W"},    {1000002, "Сохранить как...", ""}, {0, "-", ""},
    {1000003, "Параметры страницы...", ""}, {1000004, "Печать...", "Ctrl+P"}, {0, "-", ""},
    {1000005, "Отменить", "Ctrl+Z"},    {0, "-", ""},                       {1000006, "Вырезать", "Ctrl+X"},
    {1000007, "Копировать", "Ctrl+C"},  {1000008, "Вставить", "Ctrl+V"},     {1000009, "Удалить", ""},
    {0, "-", ""},                       {1000010, "Найти", "Ctrl+F"},        {1000011, "Найти далее", "F3"},
    {1000012, "Заменить", "Ctrl+H"},    {1000013, "Перейти", "Ctrl+G"},      {0, "-", ""},
    {1000014, "Выделить всё", "Ctrl+A"}, {1000015, "Время и дата", "F5"},    {0, "-", ""},
    {1000016, "Перенос по словам", ""},
};

// The memo reports its keys and pointer to the window first.
class MemoFilter final : public QObject {
 public:
  using QObject::QObject;
  // True keeps the key from the watched widget, false lets it through. Both functions must be set
  // before the filter is installed, since eventFilter calls them unchecked and an empty
  // std::function throws.
  std::function<bool(QKeyEvent*)> key;
  std::function<void()> status;
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: return key(static_cast<QKeyEvent*>(e));
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove: status(); return false;
      default: return false;
    }
  }
};

// The console's font as Qt draws it, for the editor laid over the console's cells; none while the
// console has made no font.
std::optional<QFont> QtFontOf(gdi::HFONT font) {
  gdi::LOGFONT log{};
  if (!font || gdi::GetObject(font, int(sizeof log), &log) <= 0) return std::nullopt;
  return gdi::realiseFont(log)->font;
}

// The panel's caption, left-aligned on the panel (the memo's status line); an empty one shows nothing.
void ShowPanelCaption(QWidget* panel, const std::string& caption) {
  auto* label = panel->findChild<QLabel*>(QStringLiteral("caption"), Qt::FindDirectChildrenOnly);
  if (!label) {
    label = new QLabel(panel);
    label->setObjectName(QStringLiteral("caption"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  label->setText(toQString(caption));
  label->setGeometry(4, 0, label->sizeHint().width(), panel->height());
  label->setVisible(!caption.empty());
}

}  // namespace

// Kind 2 returns the new item's place in menuItems_ and kind 36 a byte count; the other kinds
// return 0. Kind 35 answers through the record itself, which is why r is not const. An unknown
// kind does nothing.
intptr_t TfrmHBWin::HandleRequest(TTHVar& r) {
  switch (r.Kind) {
    case 1: AddButton(r); return 0;
    case 2: {
      QAction* item = AddMenu(r);
      if (!item) return 0;
      // Places count from 1 and separators count too: after an item, a separator and an item, the
      // last gets 3. Zero is left to mean that no item was made.
      for (size_t i = 0; i < menuItems_.size(); ++i)
        if (menuItems_[i] == item) return intptr_t(i + 1);
      return 0;
    }
    case 3: FreeButtons(); return 0;
    case 13:
      for (QAction* item : menuItems_)
        if (TButtonTag* tag = TagOf(item); tag && tag->keyCode == int32_t(r.Obj)) {
          item->setEnabled(r.Int1 == 1);
          break;
        }
      return 0;
    case 14: EnableButton(int(r.Obj), r.Int1 == 1); return 0;
    case 22: RefreshCaret(); update(); return 0;
    case 23: CreateListView(int(r.Obj)); return 0;
    case 24:
      if (listView_ && header_) {
        header_->hide();
        HideKeepingTheKeys(listView_);
      }
      return 0;
    case 25: SetColumns(r.Str1); return 0;
    case 26: FillRows(r.Str1); return 0;
    case 27:
      if (listView_) listView_->setFocus();
      return 0;
    case 33: CreateMemo(r); return 0;
    case 34: CloseMemo(); return 0;
    case 35:
      // The text and caret come back in the record; the caller copies what its buffer holds.
      if (memo_) {
        // Qt parts lines with a single line feed; the record gets CR LF. Kind 36 makes the same
        // conversion, so its size is that of this text: two lines "a" and "b" count 4 bytes.
        r.Str1 = fromQString(memo_->toPlainText().replace('\n', "\r\n"));
        QTextCursor c = memo_->textCursor();
        r.Int1 = c.positionInBlock();
        r.Int2 = c.blockNumber();
      }
      return 0;
    case 36: return memo_ ? intptr_t(fromQString(memo_->toPlainText().replace('\n', "\r\n")).size()) : 0;
    case 37:
      if (memo_) memo_->insertPlainText(toQString(r.Str1));
      return 0;
    case 38: show(); return 0;
    default: return 0;
  }
}

// Buttons are laid from the right edge leftwards: the first is measured from the panel's width, a
// later one from the left edge of the button before it. EnableButton's positions therefore run
// from right to left on screen.
void TfrmHBWin::AddButton(const TTHVar& r) {
  const int x = buttons_.empty() ? panel_->width() : buttons_.back()->x();
  auto* b = new QPushButton(toQString(r.Str1), panel_);
  b->setEnabled(r.Int3 == 1);
  b->setGeometry(x - kButtonWidth - kButtonGap, 2, kButtonWidth, kButtonHeight);
  // A click must not take the keys from the memo or the console, so the button refuses the focus.
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolTip(toQString(r.Str2));
  auto* tag = new TButtonTag{r.Int1, reinterpret_cast<VMItem*>(r.Value64), 0};
  SetTag(b, tag);
  if (r.Obj != 0) b->setProperty("zorvDropDown", true);
  connect(b, &QPushButton::clicked, this, [this, b] { ClickButton(b); });
  b->show();
  buttons_.push_back(b);
}

// Gives the keys back to the visible memo or else to the console, then acts. A drop-down ends at
// its menu; otherwise a non-zero key code wins over a block, so a button with both sends the key.
void TfrmHBWin::ClickButton(QPushButton* b) {
  if (memo_ && memo_->isVisible())
    memo_->setFocus();
  else
    keySink_->setFocus();
  if (b->property("zorvDropDown").toBool()) {
    if (b->menu()) b->showMenu();
    return;
  }
  TButtonTag* tag = TagOf(b);
  if (!tag) return;
  if (tag->keyCode)
    Send(tag->keyCode);
  else if (tag->block)
    UseVM([&](DynVMSession* vm) { Links().RunBlock(vm, tag->block); });
}

// The item goes to the button added last, so a button must be added before its items; without one
// the result is null. The menu itself is made with its first item.
QAction* TfrmHBWin::AddMenu(const TTHVar& r) {
  QAction* item = nullptr;
  try {
    if (buttons_.empty()) return nullptr;
    QPushButton* owner = buttons_.back();
    QMenu* menu = owner->menu();
    if (!menu) {
      menu = new QMenu(owner);
      owner->setMenu(menu);
    }
    const std::string caption = r.Str1;
    if (caption == "-") {
      item = menu->addSeparator();
    } else {
      size_t tab = caption.find('\t');
      QString shown = toQString(caption.substr(0, tab));
      if (tab != std::string::npos) shown += "\t" + toQString(caption.substr(tab + 1));
      item = menu->addAction(shown);
    }
    menuItems_.push_back(item);
    item->setEnabled(r.Int2 != 0);
    SetTag(item, new TButtonTag{int32_t(r.Obj), reinterpret_cast<VMItem*>(r.Value64), CaptionShortCut(caption)});
    connect(item, &QAction::triggered, this, [this, item] { ClickMenuItem(item); });
  } catch (const std::exception& e) {
    LogError("TfrmHBWin.AddMenu: " + std::string(e.what()));
  }
  return item;
}

// The code in the tag decides the path: 1000014 goes to ProcessMemoMenu, 27 or a negative code to
// Send, and 0 to the script's block if there is one.
void TfrmHBWin::ClickMenuItem(QAction* item) {
  try {
    TButtonTag* tag = TagOf(item);
    if (!tag) return;
    if (tag->keyCode >= kFirstEditorCommand)
      ProcessMemoMenu(tag->keyCode);
    else if (tag->keyCode != 0)
      Send(tag->keyCode);
    else if (tag->block)
      UseVM([&](DynVMSession* vm) { Links().RunBlock(vm, tag->block); });
  } catch (const std::exception& e) {
    LogError("TfrmHBWin.FOnMenuClick: " + std::string(e.what()));
  }
}

// True tells the caller that the key is used up. Items are searched in the order they were added,
// across the buttons, so when two share a short cut the earlier one takes it.
bool TfrmHBWin::RunMenuByKeyText(const std::string& keyText) {
  uint16_t shortCut = ui::textToShortCut(keyText);
  if (!shortCut) return false;
  // The short cut of a greyed item is taken and does nothing, as its click in the menu would:
  // the script took that command away.
  for (QAction* item : menuItems_)
    if (TButtonTag* tag = TagOf(item); tag && tag->shortCut == shortCut) {
      if (item->isEnabled()) ClickMenuItem(item);
      return true;
    }
  return false;
}

void TfrmHBWin::FreeTag(TButtonTag* tag) {
  if (!tag) return;
  // The script's code block goes with its button or item, not only with the session.
  if (tag->block) UseVM([&](DynVMSession* vm) { Links().ReleaseBlock(vm, tag->block); });
  delete tag;
}

// The order matters: the menu is the button's child and dies with it, so the item tags are freed
// and the items struck from menuItems_ before the delete. Otherwise later searches there would
// follow dangling pointers.
void TfrmHBWin::FreeButton(QPushButton* b) {
  try {
    FreeTag(TagOf(b));
    if (QMenu* menu = b->menu()) {
      QList<QAction*> items = menu->actions();
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        FreeTag(TagOf(*it));
        std::erase(menuItems_, *it);
      }
    }
    std::erase(buttons_, b);
    delete b;
  } catch (const std::exception& e) {
    LogError("TfrmHBWin.FreeButton: " + std::string(e.what()));
  }
}

void TfrmHBWin::FreeButtons() {
  while (!buttons_.empty()) FreeButton(buttons_.back());
}

// Positions count from 1, so 1 means buttons_[0]; a position outside the list is ignored.
void TfrmHBWin::EnableButton(int position, bool enable) {
  if (position >= 1 && size_t(position) <= buttons_.size())
    if (QPushButton* b = buttons_[size_t(position - 1)]; TagOf(b)) b->setEnabled(enable);
}

// The widgets are made once and kept; a later request gives them a new row and shows them again.
// topRow is in console rows, which Layout multiplies by the cell height.
void TfrmHBWin::CreateListView(int topRow) {
  setUpdatesEnabled(false);
  if (!listView_) {
    listView_ = new QTreeWidget(this);
    listView_->setRootIsDecorated(false);
    listView_->setHeaderHidden(true);
    listView_->header()->setStretchLastSection(false);
    listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setFrameShape(QFrame::NoFrame);
    listView_->setColumnCount(0);
    headerModel_ = new QStandardItemModel(this);
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setModel(headerModel_);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    connect(header_, &QHeaderView::sectionResized, this,
            [this](int index, int, int size) { if (listView_) listView_->setColumnWidth(index, size); });
    // Tab goes back to the console, Esc is the script's.
    auto* filter = new MemoFilter(listView_);
    filter->key = [this](QKeyEvent* e) {
      if (e->key() == Qt::Key_Tab) {
        keySink_->setFocus();
        return true;
      }
      if (e->key() == Qt::Key_Escape) {
        Send(27);
        return true;
      }
      return false;
    };
    // The list has no status line to refresh, but eventFilter calls status unchecked, so it needs
    // a body.
    filter->status = [] {};
    listView_->installEventFilter(filter);
  }
  listTopRow_ = topRow;
  ApplyStyle();
  header_->show();
  listView_->show();
  setUpdatesEnabled(true);
}

// Takes pairs of caption and width: "Code;60;Name;200" makes two columns, and a last caption
// without a width is passed over. While the header model already has columns, a further call
// changes nothing.
void TfrmHBWin::SetColumns(const std::string& columns) {
  if (!listView_ || headerModel_->columnCount() > 0) return;
  std::vector<std::string> p = SplitTrimmed(columns, ';');
  QStringList captions;
  std::vector<int> widths;
  for (size_t i = 0; i + 1 < p.size(); i += 2) {
    std::optional<int64_t> width = ui::parseIntegerText(p[i + 1]);
    if (!width || *width < 0 || *width > 100000) break;  // a width that is not a number ends the columns
    captions << toQString(p[i]);
    widths.push_back(int(*width));
  }
  headerModel_->setColumnCount(int(captions.size()));
  headerModel_->setHorizontalHeaderLabels(captions);
  listView_->setColumnCount(int(captions.size()));
  listView_->setHeaderLabels(captions);
  for (size_t i = 0; i < widths.size(); ++i) {
    header_->resizeSection(int(i), widths[i]);
    listView_->setColumnWidth(int(i), widths[i]);
  }
  // Replaces the widths just set for the first five columns by shares of the window; from the
  // sixth on, columns keep the width given in the text.
  SetColumnWidths();
}

// Shares of the window's width in whole percent, cut to pixels: at 1000 pixels the five columns
// get 30, 140, 150, 140 and 520, together 980.
void TfrmHBWin::SetColumnWidths() {
  if (!listView_) return;
  static constexpr int kPercent[] = {3, 14, 15, 14, 52};
  for (int i = 0; i < 5 && i < listView_->columnCount(); ++i) {
    int w = width() * kPercent[i] / 100;
    listView_->setColumnWidth(i, w);
    if (i < header_->count()) header_->resizeSection(i, w);
  }
}

// The cells come as one flat run, as many to a row as there are columns. With 3 columns, 8 cells
// make rows from cells 0, 3 and 6, the last padded with one empty cell. With 7 cells there are two
// rows, because a row starts only where another piece follows its first.
void TfrmHBWin::FillRows(const std::string& rows) {
  if (!listView_) return;
  listView_->setUpdatesEnabled(false);
  listView_->clear();
  std::vector<std::string> cells = SplitTrimmed(rows, '\x01');
  const size_t n = size_t(std::max(1, listView_->columnCount()));
  for (size_t s = 0; s + 1 < cells.size(); s += n) {
    auto* item = new QTreeWidgetItem(listView_);
    item->setText(0, toQString(cells[s]));
    // A last row shorter than the columns is padded with empty cells.
    for (size_t k = 1; k < n; ++k) item->setText(int(k), s + k < cells.size() ? toQString(cells[s + k]) : QString());
  }
  if (listView_->hasFocus() && listView_->topLevelItemCount() > 0)
    listView_->setCurrentItem(listView_->topLevelItem(0));
  listView_->setUpdatesEnabled(true);
}

// Turns console cells into pixels. memoCells_ holds top, left, height and width in that order:
// with cells of 8 by 16, the values 2, 0, 20, 80 place the memo at x 0, y 32, 641 wide and 320
// high.
void TfrmHBWin::Layout() {
  const float w = cellWidth_, h = cellHeight_;
  if (memo_) {
    if (const std::optional<QFont> font = QtFontOf(consoleFont_)) memo_->setFont(*font);
    memo_->setGeometry(int(float(memoCells_[1]) * w), int(float(memoCells_[0]) * h),
                       int(float(memoCells_[3]) * w) + 1, int(float(memoCells_[2]) * h));
  }
  if (header_ && listView_) {
    const int top = int(float(listTopRow_) * h);
    header_->setGeometry(0, top, width(), int(h) + 2);
    // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1. The list then
    // reaches down to the panel, and the max keeps its height from going negative.
    const int listTop = header_->geometry().bottom() + 1;
    listView_->setGeometry(0, listTop, width(), std::max(0, panel_->y() - listTop));
  }
}

// Builds records like those of kinds 1 and 2 and passes them through AddButton and AddMenu, so the
// editor's items share menuItems_, the tags and the short-cut search with the script's own.
void TfrmHBWin::AddEditorButton() {
  TTHVar button;
  button.Str1 = base::utf8ToCp1251("Редактор");
  button.Obj = kEditorFlag;
  button.Str2 = base::utf8ToCp1251("Функции для работы с редактором");
  button.Int3 = 1;
  AddButton(button);
  for (const EditorItem& e : kEditorMenu) {
    TTHVar item;
    item.Str1 = base::utf8ToCp1251(e.caption);
    if (*e.shortCut) item.Str1 += "\t" + std::string(e.shortCut);
    item.Obj = e.id;
    item.Int2 = 1;
    AddMenu(item);
  }
}

void TfrmHBWin::CreateMemo(const TTHVar& r) {
  // One editor button however often the memo is opened.
  const QString editor = QString::fromUtf8("Редактор");
  if (std::none_of(buttons_.begin(), buttons_.end(), [&](QPushButton* b) { return b->text() == editor; }))
    AddEditorButton();
  if (!memo_) {
    memo_ = new QPlainTextEdit(this);
    memo_->setTabChangesFocus(false);
    auto* filter = new MemoFilter(memo_);
    filter->key = [this](QKeyEvent* e) { return MemoKey(e); };
    filter->status = [this] { UpdateStatusLine(); };
    memo_->installEventFilter(filter);
  }
  // The corners are inclusive console cells: rows 2 to 21 are 20 rows, hence the + 1 in height and
  // width.
  const int top = int(r.Obj), left = r.Int1, bottom = r.Int2, right = r.Int3;
  memoCells_[0] = top;
  memoCells_[1] = left;
  memoCells_[2] = bottom - top + 1;
  memoCells_[3] = right - left + 1;
  memo_->setPlainText(toQString(r.Str1));
  // The caret at its line and column, that line brought into view.
  const int line = r.Int5 - top;
  QTextBlock block = memo_->document()->findBlockByNumber(std::max(0, line));
  QTextCursor cursor(block);
  // block.length() counts the line's end mark, so the last caret place is length - 1: in "abc",
  // length 4, a column of 10 becomes 3.
  cursor.setPosition(block.position() + std::clamp(r.Int4, 0, std::max(0, block.length() - 1)));
  memo_->setTextCursor(cursor);
  memo_->ensureCursorVisible();
  ApplyStyle();
  memo_->show();
  memo_->setFocus();
  Layout();
  UpdateStatusLine();
}

// A control laid over the console hides; when it held the focus the keys go back to the console,
// for a hidden control holding the focus would swallow what is typed.
void TfrmHBWin::HideKeepingTheKeys(QWidget* control) {
  // Asked before hide(), which can itself move the focus. An inner widget of the control counts as
  // well.
  QWidget* focused = focusWidget();
  const bool hadFocus = focused && (focused == control || control->isAncestorOf(focused));
  control->hide();
  if (hadFocus) keySink_->setFocus();
}

// The memo is hidden, not deleted: kinds 35 and 36 can still read its text afterwards, and
// CreateMemo fills the same one again.
void TfrmHBWin::CloseMemo() {
  panelCaption_.clear();
  ShowPanelCaption(panel_, panelCaption_);
  panel_->setToolTip(QString());
  panel_->update();
  if (memo_) HideKeepingTheKeys(memo_);
  const QString editor = QString::fromUtf8("Редактор");
  for (QPushButton* b : buttons_)
    if (b->text() == editor) {
      // The loop must end here, as FreeButton erases from the list being walked.
      FreeButton(b);
      break;
    }
}

// The first number is the column in the line, the second the line. Both are shown from 1, while
// kind 35 reports them from 0.
void TfrmHBWin::UpdateStatusLine() {
  if (!memo_) return;
  QTextCursor c = memo_->textCursor();
  panelCaption_ = base::utf8ToCp1251("Ряд: ") + std::to_string(c.positionInBlock() + 1) +
                  base::utf8ToCp1251(" Строка: ") + std::to_string(c.blockNumber() + 1);
  panel_->setAccessibleName(toQString(panelCaption_));
  ShowPanelCaption(panel_, panelCaption_);
  panel_->update();
}

// Decides who gets a key pressed in the memo; true keeps it from the memo. Menu short cuts come
// first, then the Alt keys; keys without Ctrl or Alt go to KeyDown and, Tab excepted, to the memo
// too.
bool TfrmHBWin::MemoKey(QKeyEvent* e) {
  UpdateStatusLine();
  const auto mods = e->modifiers();
  const int vk = ui::vkOf(*e);
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
  // Stands ahead of the short-cut search, so a menu item cannot take Ctrl+End from the memo.
  if (ctrl && e->key() == Qt::Key_End) return false;
  if (RunMenuByKeyText(KeyText(vk, ctrl, shift, alt))) return true;
  if (alt) {
    if (e->key() == Qt::Key_F4) return true;
    if (e->key() == Qt::Key_F10) {
      Send(-39);
      return true;
    }
    return false;
  }
  if (!ctrl) {
    if (e->key() == Qt::Key_Tab) return true;  // a typed tab is dropped
    // The flag is cleared after KeyDown and false returned, so the memo handles the key whatever
    // KeyDown did with it.
    KeyDown(vk, false, shift, false);
    keyConsumed_ = false;
    return false;
  }
  if (e->key() == Qt::Key_F10) {
    Send(-29);
    return true;
  }
  return false;
}

void TfrmHBWin::ProcessMemoMenu(int command) {
  try {
    // Handled ahead of the memo_ check, because this command needs no editor.
    if (command == kEnterpriseProperties) {
      // Without a session the shell asks its own database instead.
      if (!UseVM([](DynVMSession* vm) { Links().EnterpriseProperties(vm); })) Links().EnterpriseProperties(nullptr);
      return;
    }
    if (!memo_) return;
    switch (command) {
      case 1000001:
      case 1000002: {
        QString name = ui::saveFileName(this, QString(), QString(), {});
        if (name.isEmpty()) return;
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(fromQString(file.errorString()));
        const QByteArray text = QByteArray::fromStdString(fromQString(memo_->toPlainText().replace('\n', "\r\n")));
        // A full disk shows only when the bytes leave the buffer: a text not written whole is a failure.
        if (file.write(text) != text.size() || !file.flush())
          throw std::runtime_error(fromQString(file.errorString()));
        return;
      }
      case 1000003:
      case 1000004: {
        // One printer per window: the page set-up holds for the prints that follow.
        if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (command == 1000003) {
          Links().PageSetup(*printer_, this);
          return;
        }
        if (!Links().PrintSetup(*printer_, this)) return;
        memo_->print(printer_.get());
        // print() returns nothing, so a failure is read from the printer's state.
        if (printer_->printerState() == QPrinter::Error)
          throw std::runtime_error(base::utf8ToCp1251("текст редактора не напечатан"));
        return;
      }
      case 1000005: memo_->undo(); return;
      case 1000006: memo_->cut(); return;
      case 1000007: memo_->copy(); return;
      case 1000008: memo_->paste(); return;
      case 1000009: memo_->textCursor().removeSelectedText(); return;
      case 1000010:
      case 1000011: {
        // One search text for all windows, kept while the program runs. Find asks for it anew,
        // Find next only while it is empty. find() goes forward from the caret and does not wrap
        // round to the start.
        static QString last;
        if (command == 1000010 || last.isEmpty()) last = QInputDialog::getText(this, QString::fromUtf8("Найти"), QString());
        if (!last.isEmpty()) memo_->find(last);
        return;
      }
      case 1000012: {
        QString what = QInputDialog::getText(this, QString::fromUtf8("Заменить"), QString());
        if (what.isEmpty()) return;
        QString with = QInputDialog::getText(this, QString::fromUtf8("Заменить"), what);
        memo_->setPlainText(memo_->toPlainText().replace(what, with));
        return;
      }
      case 1000013: {
        bool ok = false;
        // The user counts lines from 1 and the dialog keeps the number within 1 to blockCount();
        // blocks count from 0, hence the line - 1.
        int line = QInputDialog::getInt(this, QString::fromUtf8("Перейти"), QString(), 1, 1, memo_->blockCount(), 1, &ok);
        if (ok) memo_->setTextCursor(QTextCursor(memo_->document()->findBlockByNumber(line - 1)));
        return;
      }
      case 1000014: memo_->selectAll(); return;
      case 1000015: memo_->insertPlainText(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)); return;
      case 1000016:
        memo_->setLineWrapMode(memo_->lineWrapMode() == QPlainTextEdit::NoWrap ? QPlainTextEdit::WidgetWidth
                                                                               : QPlainTextEdit::NoWrap);
        return;
      default: return;
    }
  } catch (const std::exception& e) {
    LogError("TfrmHBWin.ProcessMemoMenu: " + std::string(e.what()));
  }
}

}  // namespace zorv
