#include "shell/reportstore/ReportStoreHost.h"

#include <QApplication>

#include "platform/base/codepage.h"
#include "platform/report/preview.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/reportstore/zalReportTemplateDialog.h"

namespace zorv {
namespace {

std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

ReportStoreHost Defaults() {
  ReportStoreHost h;
  h.ShowPreview = [](report::TfrReport& report) -> QWidget* {
    auto* preview = new report::TfrPreviewForm(report);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setModal(false);
    preview->show();
    return preview;
  };
  h.Print = [](report::TfrReport& report) {
    report::TfrPreviewForm form(report);
    form.Print();
  };
  // The designer is built elsewhere: until it is installed here the user is told.
  h.Design = [](report::TfrReport&) { ShowMessage(W("Дизайнер отчетов недоступен."), diInformation); };
  h.ChoosePrintTemplate = [](TemplateChoice& choice) {
    choice.caption = W("Выберите шаблон для печати");
    return ShowReportTemplateDialog(choice);
  };
  h.SelectReportTemplate = ShowReportTemplateDialog;
  h.SelectCategory = [](CategoryChoice&) { return false; };
  h.CallScript = [](const std::string& name) { return xbsCall(0, name); };
  h.CallScriptWithNumber = [](const std::string& name, int64_t number) {
    return xbsCall(0, name, {XbsArg::Int(int32_t(number))});
  };
  h.CallObjectMethod = [](intptr_t object, const std::string& method) { xbsCall(int32_t(object), method); };
  h.CallUpgrade = [](const std::string& name, const std::vector<std::string>& texts,
                     const std::vector<int64_t>& numbers) {
    std::vector<XbsArg> args;
    for (const auto& t : texts) args.push_back(XbsArg::Text(t));
    for (int64_t n : numbers) args.push_back(XbsArg::Int(int32_t(n)));
    return xbsCall(0, name, args);
  };
  h.Warning = [](const std::string& caption, const std::string& text) {
    ShowDialog({dbOk}, dbOk, diExclamation, caption, text);
  };
  h.Information = [](const std::string& caption, const std::string& text) {
    ShowDialog({dbOk}, dbOk, diInformation, caption, text);
  };
  h.Confirm = [](const std::string& text) {
    return ShowDialog({dbOk, dbCancel}, dbOk, diQuestion, std::nullopt, text) == kResultOk;
  };
  h.ShowBusy = [](const std::string& text) { Neighbours().Scripts.ShowBusyPanel(0, text); };
  h.HideBusy = [] { Neighbours().Scripts.HideBusyPanel(0); };
  h.ModalPreviewShown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->isModal() && dynamic_cast<report::TfrPreviewForm*>(w)) return true;
    return false;
  };
  return h;
}

}  // namespace

ReportStoreHost& StoreHost() {
  static ReportStoreHost host = Defaults();
  return host;
}

void ResetStoreHost() { StoreHost() = Defaults(); }

}  // namespace zorv
