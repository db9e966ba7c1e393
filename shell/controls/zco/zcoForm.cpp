/*
 * Places a modal drop-down form next to its control. ShowByControl turns the control's corner into
 * screen coordinates, takes the work area of the control's screen, lets PlaceByControl compute the
 * rectangle and then runs the dialog, blocking until it closes. PlaceByControl touches no widget,
 * so its result depends on its arguments alone.
 */
#include "shell/controls/zco/zcoForm.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/ui/dialogs.h"

namespace zorv {

// With origin y 700, control height 18, a work area from 0 to 768 and a form 200 high, below is 50
// and above 700, so the form opens upwards at top 500.
QRect PlaceByControl(QPoint origin, QSize controlSize, int workTop, int workHeight, QSize formSize) {
  const int x = origin.x(), y = origin.y(), w = controlSize.width(), h = controlSize.height();
  const int f = formSize.height();
  const int above = y - workTop;
  const int below = workHeight - (y + h);
  int top, height;
  if (below >= f) {
    top = y + h;
    height = f;
  } else if (above >= f) {
    top = y - f;
    height = f;
  } else if (above < below) {
    top = y + h;
    height = below;
  } else {
    top = workTop;
    height = above;
  }
  return QRect(x + w - formSize.width(), top, formSize.width(), height);
}

TNVMControlForm::TNVMControlForm(QWidget* parent) : QDialog(parent) {}

void TNVMControlForm::AddButtonRow(QBoxLayout& layout, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  layout.addLayout(row);
}

int TNVMControlForm::ShowByControl(QWidget* control) {
  if (!control) throw std::invalid_argument(base::utf8ToCp1251("Задан некоректный аргумент при вызове ShowByControl"));
  const QPoint origin = control->mapToGlobal(QPoint(0, 0));
  QScreen* screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(PlaceByControl(origin, control->size(), work.top(), work.height(), size()));
  return ui::runModal(*this);
}

}  // namespace zorv
