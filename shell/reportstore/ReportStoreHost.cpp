/*
 * Builds the default set of functions through which the report store reaches dialogs, the preview
 * and designer windows, the script session and message boxes. Defaults fills one ReportStoreHost,
 * StoreHost keeps it for the life of the program, and callers go through its members, so a
 * replaced member takes effect at the next call. ResetStoreHost assigns a fresh set into the same
 * object, which keeps references to it valid. Most entries only pass their arguments on; the
 * others add a guard, a fallback or a conversion of the answer.
 */
#include "shell/reportstore/ReportStoreHost.h"

#include <QApplication>
#include <QLocale>
#include <optional>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/report/hooks.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/frmList.h"
#include "shell/database/texts.h"
#include "shell/reports/ToolExportToSV.h"
#include "shell/reports/ToolWriteElectronic.h"
#include "shell/reports/zalAztecView.h"
#include "shell/reports/zalFRDesigner.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/reportstore/zalCategoryDialog.h"
#include "shell/reportstore/zalReportTemplateDialog.h"
#include "shell/reportstore/zalReportUtils.h"

namespace zorv {
namespace {

ReportStoreHost Defaults() {
  ReportStoreHost h;
  h.ShowPreview = [](report::TfrReport& report) -> QWidget* {
    auto* preview = new report::TfrPreviewForm(report);
    // No one owns the form after the return, so it deletes itself on closing; a caller must not
    // use the pointer beyond that.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setModal(false);
    preview->show();
    return preview;
  };
  h.Print = [](report::TfrReport& report) {
    report::TfrPreviewForm form(report);
    form.Print();
  };
  // The system's designer window over the designer component whose events the store filled.
  h.Design = [](report::TfrReport& report) {
    TzalFRDesigner* designer = FRDesigner();
    // The designer component is optional and goes in as null when there is none. The last argument
    // is worked out before this form is constructed, so it is true only when no other designer
    // form is current.
    TzalFRDesignerForm form(report, designer ? &designer->Component() : nullptr,
                            TzalFRDesignerForm::Current() == nullptr);
    ui::runModal(form);
  };
  h.ChoosePrintTemplate = [](TemplateChoice& choice) {
    choice.caption = W("Выберите шаблон для печати");
    return ShowReportTemplateDialog(choice);
  };
  // The engine tools switch the data session to the system database around their dialogs.
  h.SelectReportTemplate = [](TemplateChoice& choice) {
    // Must stay a named local: it holds the system database current until the dialog has returned,
    // while an unnamed temporary would end before the dialog opens. ChoosePrintTemplate opens the
    // same dialog without this switch.
    ProDatabaseCurrent pro;
    return ShowReportTemplateDialog(choice);
  };
  h.SelectCategory = [](CategoryChoice& choice) {
    ProDatabaseCurrent pro;
    return ShowSelectCategoryDialog(choice);
  };
  h.OpenTemplate = OpenTemplateForDesigner;
  h.SaveTemplate = SaveTemplateForDesigner;
  // The form lives on the stack and works on the caller's own data set, so the row picked is read
  // from that set afterwards. Any result but OK answers false.
  h.PickRow = [](data::DataSet& rows, const PickList& list) {
    TNVFormList form;
    form.SetDataSet(&rows);
    form.SetColumnCaptions(list.columnCaptions);
    form.SetColumnFields(list.columnFields);
    form.SetDefaultColumn(0);
    form.SetCaption(list.caption);
    return ui::runModal(form) == ui::mrOk;
  };
  h.ExportProgram = [](report::TfrReport& report) {
    TfrmToolWriteElectronic window(report);
    ui::runModal(window);
  };
  h.ExportTextFile = [](report::TfrReport& report, report::TfrPreparedPages& pages) {
    const std::string decimal = base::fromQString(QLocale().decimalPoint());
    // The tool takes a single char, so only a one-byte separator of the locale is used: "." gives
    // '.', while an empty or multi-byte one falls back to ','.
    TToolExportToSV tool(decimal.size() == 1 ? decimal[0] : ',');
    EnvironmentExportServices services;
    services.chooseVariant = [] { return std::optional<std::string>(ChooseVariant(false)); };
    tool.Execute(pages, report.ReportData.TemplateGuid, services);
  };
  h.RunShellFunction = [](const std::string& codeBlock) {
    auto run = ZORV_FIND_HOST_EXPORT(RunBlueFunction);
    // The shell function is looked up at each call, and its absence is reported as an exception
    // the caller has to expect.
    if (!run) throw std::runtime_error(W("Не удалось обнаружить функцию RunBlueFunction!"));
    std::string answer(4096, '\0');
    const int32_t length = run(codeBlock.c_str(), answer.data(), uint32_t(answer.size()));
    // The answer is cut to the length reported: 5 keeps five of the 4096 bytes, while zero or a
    // negative length gives an empty string. Without the cut the zero padding of the buffer would
    // come along.
    return length > 0 ? answer.substr(0, size_t(length)) : std::string();
  };
  h.PlaceBarcodes = [](const std::string& file, report::TfrPreparedPages& pages) {
    TZorvAztecViewManeger* manager = AztecManager();
    // Without a manager the pages stay as they are and no error is raised.
    if (!manager) return;
    manager->SetSourceFile(file);
    manager->EnsureBitmaps();
    manager->ApplyToPages(pages);
  };
  // The leading 0 means no script object, which makes this a plain function call; CallObjectMethod
  // passes its object in that place.
  h.CallScript = [](const std::string& name) { return xbsCall(0, name); };
  h.CallScriptWithNumber = [](const std::string& name, int64_t number) {
    return xbsCall(0, name, {XbsArg::Int(int32_t(number))});
  };
  h.CallObjectMethod = [](intptr_t object, const std::string& method) { xbsCall(int32_t(object), method); };
  h.CallScriptWithArgs = [](const std::string& name, const std::vector<XbsArg>& args) {
    return xbsCall(0, name, args);
  };
  h.Warning = [](const std::string& caption, const std::string& text) {
    ShowDialog({dbOk}, dbOk, diExclamation, caption, text);
  };
  h.Information = [](const std::string& caption, const std::string& text) {
    ShowDialog({dbOk}, dbOk, diInformation, caption, text);
  };
  h.Confirm = [](const std::string& text) {
    // Only the OK result counts as consent; cancelling answers false.
    return ShowDialog({dbOk, dbCancel}, dbOk, diQuestion, std::nullopt, text) == kResultOk;
  };
  h.ShowBusy = [](const std::string& text) { Neighbours().Scripts.ShowBusyPanel(0, text); };
  h.HideBusy = [] { Neighbours().Scripts.HideBusyPanel(0); };
  h.ModalPreviewShown = [] {
    // Previews opened by ShowPreview are visible but not modal, so they do not count here; all
    // three conditions must hold for the same top-level window.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->isModal() && dynamic_cast<report::TfrPreviewForm*>(w)) return true;
    return false;
  };
  return h;
}

}  // namespace

ReportStoreHost& StoreHost() {
  // Built at the first call. Replacements put in by tests stay until ResetStoreHost runs.
  static ReportStoreHost host = Defaults();
  return host;
}

void ResetStoreHost() { StoreHost() = Defaults(); }

}  // namespace zorv
