/*
 * Builds a small fixed-size notice that stays on top, with a text panel and a turning glass drawn
 * from characters by a timer. The ticks arrive through the event loop, so the glass stands still
 * while the thread is blocked.
 */
#include "shell/reportstore/TWaitFRForm.h"

#include <QLabel>
#include <QTimer>

namespace zorv {

TWaitFRForm::TWaitFRForm(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("WaitFRForm");
  setWindowTitle(QString::fromUtf8("Формирование данных"));
  setFixedSize(211, 46);
  Panel = new QLabel(QString::fromUtf8("Выполняется запрос данных"), this);
  Panel->setObjectName("Panel1");
  Panel->setGeometry(0, 0, 211, 46);
  Panel->setAlignment(Qt::AlignCenter);
  Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel->setAutoFillBackground(true);
  QPalette colours = Panel->palette();
  colours.setColor(QPalette::Window, QColor(0xDF, 0xE7, 0xFF));  // 16771295 as COLORREF
  Panel->setPalette(colours);
  Animate = new QLabel(this);
  Animate->setObjectName("Animate1");
  Animate->setGeometry(11, 13, 16, 16);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] {
    static const char* const kGlass[] = {"|", "/", "-", "\\"};
    Animate->setText(kGlass[frame_ % 4]);
    // Ends the animation after a bounded number of ticks; the window itself stays open.
    if (++frame_ >= kLastFrame) timer_->stop();
  });
  timer_->start(100);
  // Subtracting the form's own centre gives its top-left corner: for 211 by 46 that is (105, 22),
  // so a main window centred at (500, 400) puts it at (395, 378).
  if (mainWindow) move(mainWindow->geometry().center() - rect().center());
}

}  // namespace zorv
