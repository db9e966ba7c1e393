/*
 * Gives a masked date edit a calendar window. DoButtonClick runs the inherited events, opens the
 * calendar on StartDate and waits for its answer; an accepted day goes through TakeDate into the
 * field or the text, and any other end fires OnCancel. Days travel as Julian day numbers to the
 * data set and the formatter, and as QDate to and from the window.
 */
#include "shell/controls/xbLabelEditCalend.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/base/dates.h"
#include "platform/data/format.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/DateEntry.h"
#include "shell/controls/fCalendar.h"
#include "shell/controls/xbEdit.h"

namespace zorv {

xbLabelEditCalend::xbLabelEditCalend(ui::Component* owner) : xbLabelEditButton(owner) {
  if (edit_) edit_->SetEditMask(kDateMask);
}

QDate xbLabelEditCalend::StartDate() const {
  // Today() returns a callable, hence the second pair of parentheses. Completion and the fallback
  // below use the same source for the current day.
  DateCompletion d = CompleteDate(GetText(), xbEdit::Today()());
  if (d.outcome == DateCompletion::Completed) {
    base::Ymd ymd = base::ymdFromJulian(d.julian);
    return QDate(ymd.year, ymd.month, ymd.day);
  }
  base::Ymd now = base::ymdFromJulian(xbEdit::Today()());
  return QDate(now.year, now.month, now.day);
}

void xbLabelEditCalend::TakeDate(const QDate& date) {
  int32_t julian = base::julianFromYmd(date.year(), date.month(), date.day());
  TDataSource* source = GetDataSource();
  data::DataSet* ds = source ? source->Source.GetDataSet() : nullptr;
  // A bound field takes the date itself, with the set first moved out of Browse. Text is formatted
  // only when there is no data source; a source without a field gets nothing, though OnSelect
  // still fires.
  if (ds && edit_ && edit_->Field()) {
    if (ds->State() == data::DataSetState::Browse) ds->Edit();
    edit_->Field()->SetAsDate(data::Date{julian});
  } else if (!source) {
    SetText(data::FormatDateTime(data::DefaultFormatSettings().shortDateFormat, data::DateTime{julian, 0}));
  }
  Fire(OnSelect);
}

void xbLabelEditCalend::DoButtonClick(bool& cancel) {
  xbLabelEditButton::DoButtonClick(cancel);
  if (cancel) return;
  // A read-only field takes no date: the calendar would write past the read-only mark.
  if (edit_ && edit_->ReadOnly()) return;
  // An already open calendar is only brought forward; this press then fires neither OnSelect nor
  // OnCancel.
  if (TfrmCalendar* open = TfrmCalendar::Current()) {
    open->activateWindow();
    open->raise();
    return;
  }
  TfrmCalendar window(this);
  // Below the field, right edges together; above it when the screen ends first.
  QRect r(mapToGlobal(QPoint(0, 0)), size());
  int right = r.right() + 1, bottom = r.bottom() + 1;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  int screenHeight = screen ? screen->geometry().height() : 0;
  if (screenHeight < window.height() + bottom) bottom = bottom - height() - window.height() - 1;
  int left = right - window.width();
  // Too close to the left screen edge, the window starts one edit width left of the right edge:
  // with right 150, a window of 200 and an edit of 100 it starts at 50 instead of -50.
  if (left < 0) left = edit_ && right - edit_->width() > 0 ? right - edit_->width() : right;
  window.move(left, bottom + 1);
  window.SetDate(StartDate());
  if (window.Execute()) TakeDate(window.Date());
  else Fire(OnCancel);
  if (edit_ && edit_->isEnabled() && edit_->isVisible()) edit_->setFocus();
}

const ui::ClassInfo& xbLabelEditCalend::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEditCalend", &xbLabelEditButton::staticClassInfo());
    ui::ClassBuilder<xbLabelEditCalend>(*ci)
        .creatable()
        .event("OnSelect", &xbLabelEditCalend::OnSelect)
        .event("OnCancel", &xbLabelEditCalend::OnCancel);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
