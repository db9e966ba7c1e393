// The report store's side of the engine: the designer component that owns the reports of the
// entry points and their previews, the preparation of a report from a template kept in the PRO
// database, the preview's action buttons, archived forms, and the values a user entered in a
// report's dialog pages. UI thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/guid.h"

class QWidget;

namespace zorv {
namespace report {
class TfrDesigner;
class TfrReport;
class TfrPage;
class TfrPreparedPages;
}  // namespace report

// The engine's global permission byte the store sets: bit 0 save and the designer's file
// commands, bit 1 print.
inline constexpr uint8_t kStorePermissions = 3;

// What the store keeps of a report besides the engine's own fields.
struct TzalReportSettings {
  std::string TemplateName = "";
  std::string Title;
  bool ModifyPrepared = false;
  bool ModalPreview = false;
  bool AppWindowPreview = true;
  bool DesignerOpensFile = false;  // a new report in mode 0: the designer starts with its open command
};

// The shell's designer component: one instance between set-up and tear-down. It owns the reports
// the entry points make and frees each when its preview window goes.
class TTableExcelExport;

// Owns the reports the entry points make and the export filters the preview offers besides the
// engine's own (the spreadsheet table export).
class TzalFRDesigner {
public:
  TzalFRDesigner();
  int32_t TemplateId = 0;
  // The template's bytes as the store held them when this designer last read or wrote them: a
  // save in place that finds others asks before it overwrites another user's changes.
  std::string TemplateBody;
  bool SystemTemplate = false;
  bool FirstInstance = true;
  uint8_t Permissions = kStorePermissions;

  ~TzalFRDesigner();
  // A new report owned by the designer (permissions and the environment's Aztec flag set).
  report::TfrReport* CreateReport();
  // Frees a report the designer owns (its previews first); nothing for another one.
  void FreeReport(report::TfrReport* report);
  bool Owns(const report::TfrReport* report) const;
  size_t ReportCount() const { return reports_.size(); }
  TzalReportSettings& Settings(const report::TfrReport* report) { return settings_[report]; }
  // The preview window of a report; the report is freed when the window is destroyed.
  void HookPreviewDestroy(QWidget* preview, report::TfrReport* report);
  QWidget* PreviewOf(const report::TfrReport* report) const;
  // The engine's designer component whose events the store fills.
  report::TfrDesigner& Component() { return *component_; }

  TTableExcelExport& TableExport() { return *tableExport_; }

private:
  std::unique_ptr<report::TfrDesigner> component_;
  std::unique_ptr<TTableExcelExport> tableExport_;
  std::vector<std::unique_ptr<report::TfrReport>> reports_;
  std::map<const report::TfrReport*, TzalReportSettings> settings_;
  std::map<const report::TfrReport*, QWidget*> previews_;
};

// The designer component, nullptr outside set-up and tear-down.
TzalFRDesigner* FRDesigner();
// Run by the data-access environment's start and stop.
void SetupReportEnvironment();
void TeardownReportEnvironment();
void ResetDesignerTemplate();

// Mode bit 2: run without designing.
inline constexpr int kRunWithoutDesign = 2;
// Loads the template by its GUID (none: a new report "Новый отчет") into the report and sets the
// report's options and events. False (after the warning) when the store has no such template;
// a template of another kind raises.
bool PrepareReportFromTemplate(report::TfrReport& report, const base::Guid* templateGuid, int mode);

// The pick lists of variant and algorithm codes: a query's rows, the first field of the chosen one.
// Automatic: a single row is taken without asking. Cancelled or without rows: the default (three
// blanks for a variant, ten for an algorithm).
std::string ChooseVariant(bool automatic);
std::string ChooseAlgorithm(const std::string& formCode, bool automatic);
// The query text of the algorithm list, the form code as a FoxPro literal.
std::string AlgorithmQuery(const std::string& formCode);

// Runs a code block through the shell's export "RunBlueFunction" and answers the text the script
// left; raises when the shell has no such export.
std::string RunShellFunction(const std::string& codeBlock);

// The designer's template commands over the PRO database: save (in place, or through the save
// dialog), load through the open dialog; the database switched to PRO is switched back in every
// case. True when saved or loaded.
bool SaveTemplateToStore(report::TfrReport& report, bool saveAs, bool firstInstance);
bool LoadTemplateFromStore(report::TfrReport& report);
// The print choice of a template of the environment's category: on a choice the report takes the
// template's name, title, GUID and bytes, and `preview` the dialog's preview box.
bool LoadTemplateByDialog(report::TfrReport& report, bool keepPreviews, bool* preview);
// The data-source catalog over the PRO database (the DSName editor); true on a choice.
bool ChooseDataSourceName(std::string& identifier);

// The PRO database current for a catalog read or write; the one current before comes back in
// every case.
class ProDatabaseCurrent {
public:
  ProDatabaseCurrent();
  ~ProDatabaseCurrent();
  ProDatabaseCurrent(const ProDatabaseCurrent&) = delete;
  ProDatabaseCurrent& operator=(const ProDatabaseCurrent&) = delete;

private:
  std::string previous_;
};

// The designer component's events for a report prepared from a template (save, load, new report,
// and the open command once for a new report in mode 0).
void HookDesignerEvents(report::TfrReport& report);
// The archive of a prepared report's pages; the message unless quiet. Answers the variant code.
std::string SaveArchiveFromPages(report::TfrReport& report, report::TfrPreparedPages& pages,
                                 const base::Guid& variant, bool quiet);
// The archive of a template's pages after a run in archive mode (RunMode 1); nothing otherwise.
void SaveArchiveFromTemplate(report::TfrReport& report);

// The preview's five action buttons.
void PreviewActionHandler(report::TfrReport& report, int action, report::TfrPreparedPages& pages);

// Loads an archived computed form into the report's prepared pages. False when the store has no
// such archive, its storage kind is unknown, or its file is gone (after the warning).
bool OpenArchivedForm(report::TfrReport& report, const std::string& archiveId);

// The memo text of the object named `name` (without regard to case) at `top` on a prepared page,
// without the characters 1, 10 and 13; empty when there is none.
std::string ObjectTextOnPage(const report::TfrPreparedPages& pages, int pageIndex, const std::string& name,
                             int32_t top);

// Runs script lines with the object as the engine's current object; an empty text does nothing.
void RunReportScriptText(report::TfrReport& report, const std::string& objectName, const std::string& text);

// A variant or algorithm code as the pick lists give it: letters, digits and blanks, 1 to 10.
bool IsSafeChoiceCode(const std::string& code);
// The barcode code block of an action (4 Aztec, 5 PDF417) with the codes checked first; raises
// for a code that is not safe.
std::string BarcodeCodeBlock(int action, const std::string& algorithm, int year, int month,
                             const std::string& variantCode);

// The dialog values of a page: saved after OK, given back before the page shows. The text each
// control class keeps and the way back.
std::string DialogValueText(report::TfrPage& page, size_t objectIndex, bool* skip);
void RestoreDialogValue(report::TfrPage& page, const std::string& controlName, const std::string& value);
void HandlerSaveUserFormEvent(report::TfrReport& report, report::TfrPage* page);
void HandlerRestoreUserFormEvent(report::TfrReport& report, report::TfrPage* page);
// A date written day, month, year with any non-digits between them ("01.03.2026", "1/3/2026");
// nothing when it is no date.
std::optional<int32_t> DayMonthYearDate(const std::string& text);
// The user setting "SaveReportParam" (default on).
bool SaveReportParamEnabled();

}  // namespace zorv
