#include "shell/controls/xbReferCaller.h"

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
      ui::Component* form = owner();
      int32_t formObject = form && form->classInfo().findProperty("HBForm")
                               ? int32_t(ui::getPropertyOrdinal(*form, "HBForm"))
                               : 0;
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
    case trCalendar:
    case trCalculator:
      LogError("xbReferCaller.Execute: " + name() + ": the calendar and calculator windows are not part of the shell yet");
      return false;
    default:
      return false;
  }
}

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
