/*
 * Asks the user for the values to search a grid by. The constructor builds only the button panel;
 * each CreateValueEdit call then adds an edit and refits the window, and resizeEvent places the
 * panel and buttons from the window's current size. Both buttons end in done, which looks for a
 * gap among the edits before it lets an accepted window close.
 */
#include "shell/controls/fGridSearch.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include "platform/base/text.h"
#include "platform/data/format.h"
#include "shell/controls/GridSearch.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"

namespace zorv {
namespace {

const char* const kGridSearchCaption = "\xCF\xEE\xE8\xF1\xEA";  // "Поиск"
const char* const kCancel = "\xCE\xF2\xEC\xE5\xED\xE0";  // "Отмена"
const char* const kGapWarning =
    "\xCF\xEE\xEB\xE5 \xEE\xF1\xF2\xE0\xEB\xEE\xF1\xFC \xED\xE5\xE7\xE0\xEF\xEE\xEB\xED\xE5\xED\xFB\xEC. "
    "\xDD\xF2\xEE \xED\xE5\xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xEE!\r\n"
    "\xC7\xE0\xEF\xEE\xEB\xED\xE8\xF2\xE5 \xEF\xEE\xE6\xE0\xEB\xF3\xE9\xF1\xF2\xE0 \xEF\xEE\xEB\xE5 \xE8 "
    "\xEF\xEE\xEF\xF0\xEE\xE1\xF3\xE9\xF2\xE5 \xE5\xF9\xB8 \xF0\xE0\xE7.";

struct ValueEditKind {
  const char* caption;
  int maxLength, labelWidth;
};
const ValueEditKind kKinds[] = {{"\xCA\xEE\xE4", 6, 190},                                    // "Код"
                                {"\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5", 20, 100}};  // "Наименование"

constexpr int kMargin = 8;

// A date edit's separators are taken out before trimming: with "." as the separator, "  .  .    "
// leaves only blanks and is empty, while "01.  .    " leaves "01" and is filled. In other edits a
// lone "." counts as a value.
bool IsEmptyValue(const xbLabelEdit& edit) {
  std::string text = edit.GetText();
  if (dynamic_cast<const xbLabelEditCalend*>(&edit)) {
    char sep = data::DefaultFormatSettings().dateSeparator;
    std::erase(text, sep);
  }
  return base::trimBlanks(text).empty();
}

}  // namespace

TfrmGridSearch::TfrmGridSearch(xbGrid* grid, int32_t formObject, int32_t menuObject, QWidget* parent)
    : QDialog(parent), grid_(grid), formObject_(formObject), menuObject_(menuObject) {
  setObjectName("frmGridSearch");
  setWindowTitle(QtText(kGridSearchCaption));
  // The window is still hidden, so Qt holds the resize event back until it is shown; resizeEvent
  // uses panel_ and both buttons, which do not exist yet at this point.
  resize(333, 261);
  panel_ = new QWidget(this);
  panel_->setObjectName("pnlButtons");
  auto* line = new QFrame(panel_);
  line->setObjectName("Bevel1");
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(0, 0, width(), 2);
  ok_ = new QPushButton("OK", panel_);
  ok_->setObjectName("btnOk");
  ok_->setDefault(true);
  cancel_ = new QPushButton(QtText(kCancel), panel_);
  cancel_->setObjectName("btnCancel");
  QObject::connect(ok_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // Centred on the main window (the screen when there is none).
  QWidget* main = parent ? parent->window() : nullptr;
  QRect over = main ? main->frameGeometry()
                    : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect());
  // Works from the constructor's size, 333 by 261: a main window centred at (800, 450) puts the
  // corner at (634, 320). Later resizing keeps that corner.
  move(over.center() - QPoint(width() / 2, height() / 2));
}

// Without a grid nothing is asked and the result is Rejected. chosen_ is overwritten whatever the
// result, with 0 when there is no grid.
int TfrmGridSearch::ChooseSearchField() {
  int32_t chosen = 0;
  int result = grid_ ? zorv::ChooseSearchField(*grid_, menuObject_, chosen, this) : QDialog::Rejected;
  chosen_ = chosen;
  return result;
}

xbLabelEdit* TfrmGridSearch::CreateValueEdit(int kind) {
  // A kind other than vkName falls back to the code row.
  const ValueEditKind& k = kKinds[kind == vkName ? 1 : 0];
  auto* edit = new xbLabelEdit(nullptr);
  edit->setParent(this);
  edit->setObjectName(QString("edValue%1").arg(edits_.size() + 1));
  // Must precede setGeometry, which reads the width: the first call goes from 333 to 263, so its
  // edit becomes 247 wide.
  resize(width() - 70, height());
  edit->SetCaption(k.caption);
  if (edit->Edit()) edit->Edit()->SetMaxLength(k.maxLength);
  edit->SetLabelWidth(k.labelWidth);
  edit->setGeometry(kMargin, kMargin, width() - 2 * kMargin, edit->height());
  edit->Anchors |= 4;  // akRight: it follows the window's width
  edit->show();
  edits_.push_back(edit);
  if (edit->Edit()) edit->Edit()->setFocus();
  resize(width(), kPanelHeight + edit->height() + 2 * kMargin);
  return edit;
}

// Walks the window's direct children instead of edits_, so labelled edits added without
// CreateValueEdit count too.
std::vector<xbLabelEdit*> TfrmGridSearch::LabelledEdits() const {
  std::vector<xbLabelEdit*> all;
  for (QObject* child : children())
    if (auto* edit = dynamic_cast<xbLabelEdit*>(child)) all.push_back(edit);
  return all;
}

// Filled, empty, filled gives the second edit; filled, empty, empty gives null, and so do edits
// that are all empty.
xbLabelEdit* TfrmGridSearch::GapBeforeFilled() const {
  xbLabelEdit* firstEmpty = nullptr;
  for (xbLabelEdit* e : LabelledEdits()) {
    if (IsEmptyValue(*e)) {
      if (!firstEmpty) firstEmpty = e;
    } else if (firstEmpty) {
      return firstEmpty;
    }
  }
  return nullptr;
}

void TfrmGridSearch::done(int r) {
  if (r == QDialog::Accepted && LabelledEdits().size() > 1) {
    if (xbLabelEdit* gap = GapBeforeFilled()) {
      ShowMessage(kGapWarning, diExclamation);
      if (gap->Edit()) gap->Edit()->setFocus();
      // Skipping QDialog::done keeps the window open with the typed values. A rejected window is
      // not checked.
      return;
    }
  }
  QDialog::done(r);
}

void TfrmGridSearch::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  int w = width(), h = height();
  panel_->setGeometry(0, h - kPanelHeight, w, kPanelHeight);
  if (auto* line = panel_->findChild<QFrame*>("Bevel1")) line->setGeometry(0, 0, w, 2);
  cancel_->setGeometry(w - 8 - 75, 5, 75, 25);
  ok_->setGeometry(w - 8 - 75 - 6 - 75, 5, 75, 25);
  for (xbLabelEdit* edit : edits_)
    if (edit->Anchors & 4) edit->resize(w - 2 * kMargin, edit->height());
}

}  // namespace zorv
