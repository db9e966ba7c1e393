/*
 * Edits the object order of a dialog page in place: a move changes page.Objects and the visible
 * list together, and done() puts the first order back unless the dialog is accepted. The arrow
 * buttons and the mouse drag both end in Move(), which finds objects by the names shown in the
 * list. Labels and other objects that take no focus are left out of the list but stay in
 * page.Objects, so list rows and object indexes differ. The tool registered with the designer
 * opens the form through Run().
 */
#include "shell/reports/frSetOrder.h"

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/report/hooks.h"
#include "platform/report/registry.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv {

using report::QText;
using report::W;

namespace {

const char* const kOrderCaption = "Порядок перехода фокуса";

// The label test comes first, since a label could otherwise pass as a visual object. A non-visual
// object still counts when it is a TfrControl.
bool TakesFocus(const report::TfrView& v) {
  if (dynamic_cast<const report::TfrLabelControl*>(&v)) return false;
  return !v.IsNonVisual() || dynamic_cast<const report::TfrControl*>(&v);
}

// Puts the page's objects into the order given (the same objects).
void Reorder(report::TfrPage& page, const std::vector<report::TfrView*>& order) {
  std::vector<std::unique_ptr<report::TfrView>> sorted;
  // A slot already moved from holds null and matches nothing more. The order must name every
  // object of the page, because one left out is destroyed when page.Objects is replaced. The raw
  // pointers stay valid, as only the ownership moves.
  for (report::TfrView* v : order)
    for (auto& o : page.Objects)
      if (o.get() == v) sorted.push_back(std::move(o));
  page.Objects = std::move(sorted);
}

}  // namespace

bool TSetOrderForm::Run(report::TfrDesignerForm& designer) {
  report::TfrPage* page = designer.CurrentPage();
  // No current page at all gets the same warning as a page of the wrong kind.
  if (!page || !page->IsDialog()) {
    report::ShowMessageBox({}, W("Мастер 'Порядок перехода фокуса' может работать только \n в режиме диалоговой формы (ptDialog)."),
                           ui::MessageIcon::Warning);
    return false;
  }
  // The moves and a cancel are one step of the designer's undo.
  TSetOrderForm form(designer, *page);
  return ui::runModal(form) == QDialog::Accepted;
}

TSetOrderForm::TSetOrderForm(report::TfrDesignerForm& designer, report::TfrPage& page)
    : QDialog(&designer), designer_(designer), step_(designer), page_(page), wasModified_(designer.Modified()) {
  setObjectName("SetOrderForm");
  setWindowTitle(QText(W("Редактировать порядок перехода фокуса")));
  resize(304, 304);
  // Takes all objects, not just the listed ones, because Reorder() would drop those missing from
  // it.
  for (const auto& o : page.Objects) original_.push_back(o.get());
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QText(W("&Объекты показаны в порядке перехода фокуса :")), this);
  layout->addWidget(label);
  auto* row = new QHBoxLayout;
  List = new QListWidget(this);
  List->setObjectName("List");
  label->setBuddy(List);
  for (const auto& o : page.Objects)
    if (TakesFocus(*o)) List->addItem(QText(o->Name));
  row->addWidget(List, 1);
  auto* moves = new QVBoxLayout;
  UpButton = new QToolButton(this);
  UpButton->setObjectName("UpButton");
  UpButton->setArrowType(Qt::UpArrow);
  UpButton->setToolTip(QText(W("Переместить компонент вверх на одну позицию")));
  connect(UpButton, &QToolButton::clicked, this, [this] { MoveUp(); });
  DownButton = new QToolButton(this);
  DownButton->setObjectName("DownButton");
  DownButton->setArrowType(Qt::DownArrow);
  DownButton->setToolTip(QText(W("Переместить компонент вниз на одну позицию")));
  connect(DownButton, &QToolButton::clicked, this, [this] { MoveDown(); });
  moves->addWidget(UpButton);
  moves->addWidget(DownButton);
  moves->addStretch();
  row->addLayout(moves);
  layout->addLayout(row, 1);
  // The placeholder line is no object's name. The disabled buttons keep it from being moved:
  // MoveUp(), MoveDown() and Movable() all read that state.
  if (List->count() == 0) {
    List->addItem("(None)");
    UpButton->setEnabled(false);
    DownButton->setEnabled(false);
  }
  // Mouse events of an item view arrive at its viewport, not at the list widget itself.
  List->viewport()->installEventFilter(this);
  List->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton(QText(W("Отмена")), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TSetOrderForm::MoveUp() {
  const int row = List->currentRow();
  if (UpButton->isEnabled() && row > 0) Move(row, row - 1);
}

void TSetOrderForm::MoveDown() {
  const int row = List->currentRow();
  if (DownButton->isEnabled() && row >= 0 && row < List->count() - 1) Move(row, row + 1);
}

// Moves the object to the index its target had before the removal, so it lands before the target
// going up and after it going down. With Label1, Edit1, Label2, Button1 the list shows Edit1,
// Button1; Move(0, 1) takes index 1 to index 3 and gives Label1, Label2, Button1, Edit1.
void TSetOrderForm::Move(int from, int to) {
  report::TfrView* moving = page_.FindObject(report::FromQText(List->item(from)->text()));
  report::TfrView* target = page_.FindObject(report::FromQText(List->item(to)->text()));
  // Leaves both the list and the page untouched, so they cannot drift apart.
  if (!moving || !target) return;
  auto& objects = page_.Objects;
  auto at = [&](report::TfrView* v) {
    return std::find_if(objects.begin(), objects.end(), [v](const auto& o) { return o.get() == v; }) - objects.begin();
  };
  const auto source = at(moving), destination = at(target);
  // Ownership is taken out first; erasing a slot that still owned the view would delete it.
  std::unique_ptr<report::TfrView> taken = std::move(objects[size_t(source)]);
  objects.erase(objects.begin() + source);
  objects.insert(objects.begin() + destination, std::move(taken));
  // takeItem() hands the item to the caller, and insertItem() gives it back to the list.
  QListWidgetItem* item = List->takeItem(from);
  List->insertItem(to, item);
  List->setCurrentRow(to);
  moved_ = true;
  designer_.SetModified(true);
}

bool TSetOrderForm::Movable() const { return UpButton->isEnabled() && List->count() > 1; }

void TSetOrderForm::DropLine(int from, int to) {
  if (!Movable() || from < 0 || from >= List->count()) return;
  // With three lines, a drop on no line (-1) becomes row 2. A line dropped on its own place is
  // then no move and does not mark the report modified.
  if (to < 0 || to >= List->count()) to = List->count() - 1;
  if (from != to) Move(from, to);
}

bool TSetOrderForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != List->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      dragging_ = false;
      // A press outside the lines gives an invalid index, whose row is -1, so no drag can start
      // from it.
      dragFrom_ = mouse->button() == Qt::LeftButton && Movable() ? List->indexAt(mouse->position().toPoint()).row() : -1;
      pressAt_ = mouse->position().toPoint();
      break;  // the list still selects the line
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (dragFrom_ < 0 || !(mouse->buttons() & Qt::LeftButton)) break;
      // Small shakes of the hand below the platform's drag distance remain a plain click.
      if (!dragging_ && (mouse->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        List->viewport()->setCursor(Qt::DragMoveCursor);
      }
      if (dragging_) return true;  // no rubber selection in the list meanwhile
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The drag state is cleared before anything else, so each way out of this case leaves no
      // drag behind.
      const int from = std::exchange(dragFrom_, -1);
      if (!std::exchange(dragging_, false)) break;
      List->viewport()->unsetCursor();
      // Dropped below the last line: the last place.
      DropLine(from, List->indexAt(mouse->position().toPoint()).row());
      return true;
    }
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void TSetOrderForm::done(int result) {
  // Accept, reject and closing the window all come through here. Without a move there is nothing
  // to restore, and the modified flag is left alone.
  if (result != QDialog::Accepted && moved_) {
    Reorder(page_, original_);
    designer_.SetModified(wasModified_);
  }
  QDialog::done(result);
}

void RegisterSetOrderTool() {
  report::frRegisterTool({W(kOrderCaption), "RS_SETORDER", [] {
                            // Does nothing when the designer window is absent or of another type.
                            if (auto* designer = dynamic_cast<report::TfrDesignerForm*>(report::GetDesignerWindow()))
                              TSetOrderForm::Run(*designer);
                          }});
}

// The caption is the key of the removal, so it must be the same text as at registration.
void UnRegisterSetOrderTool() { report::frUnRegisterTool(W(kOrderCaption)); }

}  // namespace zorv
