/*
 * Lets the user pick a day in a modal month calendar. ShowCalendarDialog seeds the window, runs it
 * and copies the day back when it was accepted. An event filter on the calendar and its inner
 * table view catches the navigation keys and passes their release to KeyReleased, which moves the
 * date or closes the window. The constructor and destructor keep openCalendar, through which
 * Current finds the window.
 */
#include "shell/controls/fCalendar.h"

#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/ui/dialogs.h"
#include "shell/controls/xbControl.h"
#include "shell/controls/xbPageControl.h"

namespace zorv {
namespace {

TfrmCalendar* openCalendar = nullptr;

// "Календарь"
const char* const kCalendarCaption = "\xCA\xE0\xEB\xE5\xED\xE4\xE0\xF0\xFC";
constexpr int kMaxClientWidth = 780, kMaxClientHeight = 440;

// Must list the same keys as the switch in KeyReleased: a key added only there would be turned
// away by eventFilter and never reach it.
bool TableKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

}  // namespace

TfrmCalendar::TfrmCalendar(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QtText(kCalendarCaption));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  calendar_ = new xbCalendar(nullptr);
  calendar_->setParent(this);
  layout->addWidget(calendar_);
  calendar_->DayDoubleClicked = [this] { accept(); };
  // The keys are the window's: the calendar sees none of the table's keys itself.
  calendar_->installEventFilter(this);
  if (auto* view = calendar_->findChild<QTableView*>()) view->installEventFilter(this);
  resize(200, 182);
  setMaximumSize(kMaxClientWidth, kMaxClientHeight);
  calendar_->setFocus();
  openCalendar = this;
}

TfrmCalendar::~TfrmCalendar() {
  // A later window may have taken the pointer over, so a window clears it only while it is its
  // own.
  if (openCalendar == this) openCalendar = nullptr;
}

TfrmCalendar* TfrmCalendar::Current() { return openCalendar; }

QDate TfrmCalendar::Date() const { return calendar_->selectedDate(); }
void TfrmCalendar::SetDate(const QDate& date) { calendar_->setSelectedDate(date); }

bool TfrmCalendar::Execute() { return ui::runModal(*this) == QDialog::Accepted; }

bool TfrmCalendar::KeyReleased(int key, Qt::KeyboardModifiers modifiers) {
  bool ctrl = modifiers & Qt::ControlModifier;
  bool other = modifiers & (Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
  // A listed key with a modifier that has no meaning here still counts as taken: Ctrl+Left leaves
  // the date alone instead of moving it by a day.
  if (other || (ctrl && key != Qt::Key_PageUp && key != Qt::Key_PageDown)) return TableKey(key);
  QDate d = Date();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      accept();
      break;
    case Qt::Key_Escape:
      reject();
      break;
    case Qt::Key_PageUp:
      // QDate shortens the day where the target month lacks it: 31 March less a month is the last
      // day of February.
      SetDate(ctrl ? d.addYears(-1) : d.addMonths(-1));
      break;
    case Qt::Key_PageDown:
      SetDate(ctrl ? d.addYears(1) : d.addMonths(1));
      break;
    case Qt::Key_Left:
      SetDate(d.addDays(-1));
      break;
    case Qt::Key_Right:
      SetDate(d.addDays(1));
      break;
    case Qt::Key_Up:
      SetDate(d.addDays(-7));
      break;
    case Qt::Key_Down:
      SetDate(d.addDays(7));
      break;
    default:
      return false;
  }
  return true;
}

bool TfrmCalendar::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!TableKey(k->key())) return QDialog::eventFilter(watched, e);
    // The table acts once, on the release, as the keys of the platform's calendar did.
    if (e->type() == QEvent::KeyRelease && !k->isAutoRepeat()) KeyReleased(k->key(), k->modifiers());
    // Presses and auto-repeats are swallowed too, so a held key moves the date once.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// A window whose result is already Accepted is not rejected on losing activation.
void TfrmCalendar::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // Another window becoming active cancels the choice.
  if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && result() == 0) reject();
}

bool ShowCalendarDialog(QDate& date) {
  TfrmCalendar window;
  // An invalid date opens the calendar on today; the caller's value stays untouched unless the
  // window is accepted.
  window.SetDate(date.isValid() ? date : QDate::currentDate());
  if (!window.Execute()) return false;
  date = window.Date();
  return true;
}

}  // namespace zorv
