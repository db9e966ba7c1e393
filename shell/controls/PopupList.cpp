/*
 * Keeps completion candidates in source_ and rebuilds the visible rows from them each time a
 * prefix is given. A tool-tip style window shows them under the owner without activation, so
 * typing stays in the edit while Step moves the row and Chosen reads it.
 */
#include "shell/controls/PopupList.h"

#include "platform/base/text.h"
#include "shell/controls/xbControl.h"

namespace zorv {
namespace {

const std::string kTabBlanks = "     ";

}  // namespace

TPopupList::TPopupList(QWidget* owner) : QListWidget(nullptr), owner_(owner) {
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
}

void TPopupList::AddItem(const std::string& text) {
  std::string item;
  for (char c : text) item += c == '\t' ? kTabBlanks : std::string(1, c);
  source_.push_back(std::move(item));
}

void TPopupList::ClearItems() {
  source_.clear();
  HideList();
}

void TPopupList::ShowFiltered(const std::string& prefix) {
  prefix_ = base::asciiUpper(prefix);
  clear();
  int widest = 0;
  for (const std::string& item : source_) {
    // A candidate shorter than the prefix yields its whole text and fails; an empty prefix matches
    // everything, as ShowAll needs.
    if (base::asciiUpper(item.substr(0, prefix_.size())) != prefix_) continue;
    addItem(QtText(item));
    widest = std::max(widest, fontMetrics().horizontalAdvance(QtText(item)) + 8);
  }
  if (count() == 0) return HideList();
  int itemHeight = fontMetrics().height();
  QPoint at = owner_->mapToGlobal(QPoint(-3, owner_->height() + 3));
  setGeometry(at.x(), at.y(), std::max(owner_->width(), widest), count() * (itemHeight + 3));
  setCurrentRow(0);
  show();
  shown_ = true;
}

void TPopupList::HideList() {
  hide();
  shown_ = false;
}

void TPopupList::Step(int delta) {
  // With no rows the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (count() == 0) return;
  setCurrentRow(std::clamp(currentRow() + delta, 0, count() - 1));
}

std::string TPopupList::Chosen() const {
  QListWidgetItem* item = currentItem();
  if (!item) return {};
  // Up to the first run of five blanks, which stood for a tab.
  std::string text = TextOf(item->text());
  // "ab", a tab and "cd" give "ab"; without a blank run find returns npos and the whole text
  // stays.
  return text.substr(0, text.find(kTabBlanks));
}

}  // namespace zorv
