/*
 * Runs the choice a script asks for and reports whether something was chosen. Execute goes by
 * TypeRefer: a grid is handed to an installed hook or to the script function RunReferFromShell,
 * while the calendar and the calculator are windows run here. Those two start from Value, are
 * placed beside the control behind ControlHandle, write the choice back to Value and then fire
 * OnSelect or OnCancel. In the grid case this code fires neither event itself; it tells the script
 * which of the two have handlers.
 */
#include "shell/controls/xbReferCaller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/ui/windowids.h"
#include "shell/controls/fCalculator.h"
#include "shell/controls/SearchReferHooks.h"
#include "shell/controls/fCalendar.h"
#include "shell/controls/xbEdit.h"

#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

xbReferCaller::xbReferCaller(ui::Component* owner) : ui::Component(owner) {
  ReferCaption = "\xD1\xEF\xE8\xF1\xEE\xEA";
}

bool xbReferCaller::Execute() {
  switch (TypeRefer) {
    case trGrid: {
      // An installed hook replaces the script call completely, and its answer becomes the result
      // of Execute.
      if (const auto& own = ProgramSearchReferHooks().referCallerGrid) return own(*this);
      ui::Component* form = owner();
      // The form's script object is looked up by property name, so an owner of any class will do;
      // with no owner, or one without HBForm, the script gets 0.
      int32_t formObject = form && form->classInfo().findProperty("HBForm")
                               ? int32_t(ui::getPropertyOrdinal(*form, "HBForm"))
                               : 0;
      // The order is the script function's parameter order, and the format string below must match
      // it: one %p for the form object, then nine %s. A handler that is not assigned is passed as
      // an empty name.
      std::vector<XbsArg> args{XbsArg::Int(formObject),
                               XbsArg::Text(name()),
                               XbsArg::Text(""),
                               XbsArg::Text(ListDataSet ? ListDataSet->BOName() : ""),
                               XbsArg::Text(ListDataSet ? ListDataSet->name() : ""),
                               XbsArg::Text(OnSelect.assigned() ? "_Select" : ""),
                               XbsArg::Text(OnCancel.assigned() ? "_Cancel" : ""),
                               XbsArg::Text("1"),
                               XbsArg::Text(""),
                               XbsArg::Text("1")};
      // The script's answer is the caller's: a row chosen is reported as chosen.
      return xbsCall(0, "RunReferFromShell", args, "%p%s%s%s%s%s%s%s%s%s") != 0;
    }
    case trCalendar: return ExecuteCalendar();
    case trCalculator: return ExecuteCalculator();
    default: return false;  // trForm: the shell opens no form by name
  }
}

// Example: an anchor at (300, 200) of 80 x 20 and a tool of 200 x 150 give x = 300 + 80 - 200 =
// 180 and y = 221. With the anchor at y = 700 on a screen 768 high, 720 + 150 passes the end, so
// the tool goes above at y = 700 - 150 = 550.
QPoint ReferToolPosition(const std::optional<QRect>& anchor, const QSize& tool, const QRect& screen) {
  if (!anchor)
    return {screen.x() + (screen.width() - tool.width()) / 2, screen.y() + (screen.height() - tool.height()) / 2};
  int bottom = anchor->y() + anchor->height();
  int top = screen.height() < bottom + tool.height() ? anchor->y() - tool.height() : bottom + 1;
  return {anchor->x() + anchor->width() - tool.width(), top};
}

// Reads the tool's current size, so the tool must have its final size before this call. The anchor
// is taken in global coordinates because a tool window is placed on the screen, not inside the
// control's parent.
void PlaceReferTool(QWidget& tool, int64_t controlHandle) {
  std::optional<QRect> anchor;
  QWidget* target = controlHandle ? ui::findWindow(ui::WindowId(controlHandle)) : nullptr;
  if (target) anchor = QRect(target->mapToGlobal(QPoint(0, 0)), target->size());
  QScreen* screen = target && target->screen() ? target->screen() : QGuiApplication::primaryScreen();
  tool.move(ReferToolPosition(anchor, tool.size(), screen ? screen->geometry() : QRect()));
}

// With a calendar already open, that window is brought forward and the call returns false without
// firing an event or touching Value.
bool xbReferCaller::ExecuteCalendar() {
  if (TfrmCalendar* open = TfrmCalendar::Current()) {
    open->activateWindow();
    open->raise();
    return false;
  }
  std::optional<data::Date> given = data::ParseDate(base::trimBlanks(Value));
  // A Value that does not parse as a date, an empty one included, opens the calendar on today's
  // date.
  int32_t julian = given ? given->julian : xbEdit::Today()();
  base::Ymd start = base::ymdFromJulian(julian);
  TfrmCalendar window(nullptr);
  window.SetDate(QDate(start.year, start.month, start.day));
  PlaceReferTool(window, ControlHandle);
  bool chosen = window.Execute();
  // Value is written before the event fires, so an OnSelect handler already reads the new date; on
  // cancel it keeps its old text.
  if (chosen) {
    QDate d = window.Date();
    Value = data::FormatDateTime(data::DefaultFormatSettings().shortDateFormat,
                                 data::DateTime{base::julianFromYmd(d.year(), d.month(), d.day()), 0});
  }
  ui::EventArgs a;
  a.sender = this;
  ui::fireEvent(chosen ? OnSelect : OnCancel, a);
  return chosen;
}

// Follows the same course as ExecuteCalendar, including the early return for an open window; a
// Value that is not a number starts the calculator at 0.
bool xbReferCaller::ExecuteCalculator() {
  if (TfrmCalculator* open = TfrmCalculator::Current()) {
    open->activateWindow();
    open->raise();
    return false;
  }
  std::optional<double> given = data::ParseFloat(base::trimBlanks(Value));
  TfrmCalculator window(nullptr);
  window.SetValue(given.value_or(0.0));
  PlaceReferTool(window, ControlHandle);
  bool chosen = window.ShowModal() == QDialog::Accepted;
  if (chosen) Value = base::generalText(window.Value());
  ui::EventArgs a;
  a.sender = this;
  ui::fireEvent(chosen ? OnSelect : OnCancel, a);
  return chosen;
}

// Built once, on the first call. The TypeRefer names stand in the order of TTypeRefer, since the
// property is kept as the enum's number.
const ui::ClassInfo& xbReferCaller::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbReferCaller", &ui::Component::staticClassInfo());
    ui::ClassBuilder<xbReferCaller> b(*ci);
    b.creatable()
        .enumeration("TypeRefer", {"trGrid", "trCalendar", "trCalculator", "trForm"}, &xbReferCaller::TypeRefer)
        .reference("ListDataSet", &xbReferCaller::ListDataSet)
        .integer("ControlHandle", &xbReferCaller::ControlHandle)
        .integer("ReferWidth", &xbReferCaller::ReferWidth)
        .integer("ReferHeight", &xbReferCaller::ReferHeight);
    for (auto [name, field] : std::initializer_list<std::pair<const char*, std::string xbReferCaller::*>>{
             {"Value", &xbReferCaller::Value},
             {"FormName", &xbReferCaller::FormName},
             {"ReferCaption", &xbReferCaller::ReferCaption},
             {"ReferSortParam", &xbReferCaller::ReferSortParam},
             {"SearchMenuNameVar", &xbReferCaller::SearchMenuNameVar},
             {"ColumnsTune", &xbReferCaller::ColumnsTune},
             {"FindCondition", &xbReferCaller::FindCondition},
             {"TableName", &xbReferCaller::TableName}})
      b.text(name, field);
    b.event("OnSelect", &xbReferCaller::OnSelect)
        .event("OnCancel", &xbReferCaller::OnCancel)
        .event("OnCallRefer", &xbReferCaller::OnCallRefer)
        .method("Execute", [](xbReferCaller& c, ui::EventArgs& a) { a.result = c.Execute() ? 1 : 0; });
    return ci;
  }();
  return *info;
}

}  // namespace zorv
