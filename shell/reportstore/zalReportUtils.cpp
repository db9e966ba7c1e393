/*
 * Connects the report engine with the PRO template store: it prepares reports from templates,
 * serves the designer's open and save commands, handles the preview's extra buttons, opens
 * archived forms and keeps the values users enter in report dialogs. One shared TzalFRDesigner,
 * made by SetupReportEnvironment and dropped by TeardownReportEnvironment, owns reports, their
 * settings and previews, and remembers the designer's current template. PrepareReportFromTemplate
 * installs the callbacks through which later control returns here. Code that needs the PRO
 * database current holds a ProDatabaseCurrent for just that stretch, and user interaction goes
 * through StoreHost.
 */
#include "shell/reportstore/zalReportUtils.h"

#include "platform/ui/application.h"
#include "shell/database/texts.h"
#include "shell/reports/TableExcelExport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/report/designer.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/report/values.h"
#include "platform/sql/literal.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/reports/zalFRDesigner.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/zalCategoryDialog.h"
#include "shell/reportstore/zalDataSourceDialog.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/data/zdfdataset.h"
#include "shell/reportstore/zalArchiveSave.h"
#include "shell/reportstore/zalFRZDFDataSet.h"
#include "shell/reportstore/zalReportTemplateDialog.h"

namespace zorv {

using dataserver::Variant;
using report::TfrPage;
using report::TfrReport;

namespace {

// The holder is empty before SetupReportEnvironment and after TeardownReportEnvironment, so
// FRDesigner can return null, and code here that uses it tests for that.
std::unique_ptr<TzalFRDesigner>& TheDesigner() {
  static std::unique_ptr<TzalFRDesigner> designer;
  return designer;
}

std::string TrimRight(const std::string& s) { return std::string(base::trimRightBlanks(s)); }

// The template or archive bytes as the store gives them (bytes, or a memo's text).
std::string BytesOf(const Variant& v) { return v.isBytes() ? v.byteData() : v.asText(); }

// Also drops the character \x01 along with both line-break characters, so a memo of several lines
// becomes one run of text with nothing put between the lines.
std::string WithoutBreaks(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\x01' && c != '\n' && c != '\r') out += c;
  return out;
}

}  // namespace

// ---- TzalFRDesigner --------------------------------------------------------------------------

TzalFRDesigner::TzalFRDesigner()
    : component_(std::make_unique<report::TfrDesigner>()), tableExport_(std::make_unique<TTableExcelExport>()) {
  component_->Permissions = Permissions;
}

TzalFRDesigner::~TzalFRDesigner() {
  // Previews go before their reports.
  for (auto& [report, preview] : previews_) {
    // Without this the window's destroyed signal would call back into FreeReport and change
    // previews_ while this loop is walking it.
    QObject::disconnect(preview, nullptr, nullptr, nullptr);
    delete preview;
  }
  previews_.clear();
}

// The designer keeps ownership in reports_; the returned pointer is good until FreeReport is
// called for it, its preview is destroyed or the designer goes away.
TfrReport* TzalFRDesigner::CreateReport() {
  auto report = std::make_unique<TfrReport>();
  report->Permissions = Permissions;
  report->OwnerClassName = "TzalFRDesigner";
  report->AztecEnabled = ZDAEnvironment().AztecEnabled ? 1 : 0;
  reports_.push_back(std::move(report));
  return reports_.back().get();
}

// Frees in order: the preview that shows the report, then its settings, then the report itself.
// For a report without a preview, or one not in reports_, the missing steps do nothing.
void TzalFRDesigner::FreeReport(TfrReport* report) {
  if (auto it = previews_.find(report); it != previews_.end()) {
    QWidget* preview = it->second;
    // Taken out of the map and disconnected before the delete, so the handler set by
    // HookPreviewDestroy does not start a second release of the same report.
    previews_.erase(it);
    QObject::disconnect(preview, nullptr, nullptr, nullptr);
    delete preview;
  }
  settings_.erase(report);
  for (auto it = reports_.begin(); it != reports_.end(); ++it)
    if (it->get() == report) {
      reports_.erase(it);
      return;
    }
}

// Compares addresses only, so it may be asked about a pointer whose report has already been freed.
bool TzalFRDesigner::Owns(const TfrReport* report) const {
  for (const auto& r : reports_)
    if (r.get() == report) return true;
  return false;
}

// Ties a report's life to its preview window: when the window is destroyed, the report goes too. A
// null preview is ignored.
void TzalFRDesigner::HookPreviewDestroy(QWidget* preview, TfrReport* report) {
  if (!preview) return;
  previews_[report] = preview;
  // The map entry is erased first; otherwise FreeReport would find the window and delete it a
  // second time. The handler captures this without a context object, so the designer's destructor
  // has to disconnect it.
  QObject::connect(preview, &QObject::destroyed, [this, report] {
    // The window is gone already: only the report remains to be freed.
    previews_.erase(report);
    FreeReport(report);
  });
}

QWidget* TzalFRDesigner::PreviewOf(const TfrReport* report) const {
  auto it = previews_.find(report);
  return it == previews_.end() ? nullptr : it->second;
}

TzalFRDesigner* FRDesigner() { return TheDesigner().get(); }

void SetupReportEnvironment() {
  // The data set type is registered before the designer exists, so it is known by the time a
  // report can be created.
  RegisterZDFDataSetObject();
  TheDesigner() = std::make_unique<TzalFRDesigner>();
  // The shared pictures of the catalog dialogs live as long as the environment.
  if (!TzcoCommonImages::Instance() && qobject_cast<QApplication*>(QCoreApplication::instance()))
    TzcoCommonImages::Instance() = new TzcoCommonImages;
}

// The designer goes first, and with it the previews and reports. Setting the pictures pointer to
// null lets a later SetupReportEnvironment create them again.
void TeardownReportEnvironment() {
  TheDesigner().reset();
  delete TzcoCommonImages::Instance();
  TzcoCommonImages::Instance() = nullptr;
  ClearLastCategoryFolder();
}

// With TemplateId 0 the next save in SaveTemplateToStore has to ask for a name instead of updating
// a stored row.
void ResetDesignerTemplate() {
  if (TzalFRDesigner* d = FRDesigner()) {
    d->TemplateId = 0;
    d->TemplateBody.clear();
    d->SystemTemplate = false;
  }
}

// ---- Preparation from a template -------------------------------------------------------------

bool PrepareReportFromTemplate(TfrReport& report, const base::Guid* templateGuid, int mode) {
  TzalFRDesigner* designer = FRDesigner();
  TzalReportSettings settings;
  bool system = false;
  int32_t id = 0;
  std::string body;
  // Without a guid the report stays as the caller made it and only gets a default name. With one,
  // the template is fetched and loaded before any shared designer state changes, so a failure
  // leaves that state alone.
  if (templateGuid) {
    CheckZDAInitialized();
    Variant args = Variant::array(
        {Variant::guid(*templateGuid), Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null()});
    if (ZDFExecuteProc("pro.pro_reptempl_get", args) == 0) {
      StoreHost().Warning("", W("Указан несуществующий шаблон отчета!"));
      return false;
    }
    const auto& out = args.items();
    // The third value is the template's kind; only kind 1 can be loaded by this engine, and others
    // end in an exception, not in a false result.
    if (out[2].asInteger() != 1)
      throw std::runtime_error(W("В данном режиме возможно редактирование только шаблонов отчетов FastReport"));
    body = BytesOf(out[3]);
    report.LoadFromString(body);
    report.ReportData.TemplateGuid = *templateGuid;
    settings.TemplateName = TrimRight(out[1].asText());
    system = out[4].asBool();
    id = int32_t(out[0].asInteger());
  } else {
    settings.TemplateName = W("Новый отчет");
  }
  settings.Title = settings.TemplateName;
  // Running without design leaves the designer's current template alone, so printing one report
  // does not change what an open designer would save to.
  if (mode & kRunWithoutDesign) {
    settings.ModifyPrepared = true;
  } else if (designer) {
    designer->TemplateId = id;
    // The move is possible because the report was already loaded from body. The stored bytes are
    // kept for comparison in ChangedByOthers.
    designer->TemplateBody = std::move(body);
    designer->SystemTemplate = system;
  }
  settings.ModalPreview = false;
  settings.AppWindowPreview = true;
  report.OnPreviewAction = [](TfrReport& sender, int action, report::TfrPreparedPages& pages) {
    PreviewActionHandler(sender, action, pages);
  };
  if (SaveReportParamEnabled()) {
    // The handlers hold a reference to the report and are stored in that same report, so they do
    // not outlive it unless copied elsewhere.
    report.ReportData.OnDialogOk = [&report](TfrPage* page) { HandlerSaveUserFormEvent(report, page); };
    report.ReportData.OnDialogShow = [&report](TfrPage* page) { HandlerRestoreUserFormEvent(report, page); };
  } else {
    report.ReportData.OnDialogOk = nullptr;
    report.ReportData.OnDialogShow = nullptr;
  }
  // The designer starts with its open command only when no template was given and mode is exactly
  // 0; any mode bit turns this off.
  settings.DesignerOpensFile = !templateGuid && mode == 0;
  report.PassVMHandle();
  if (designer) {
    // Settings are stored before the hook is installed, because HookDesignerEvents reads
    // DesignerOpensFile from them.
    designer->Settings(&report) = settings;
    HookDesignerEvents(report);
  }
  SaveArchiveFromTemplate(report);
  return true;
}

// ---- The designer's template commands -----------------------------------------------------------

namespace {

// Returns a reference that callers also assign through. Without a designer it refers to one string
// shared by all reports, so such a name belongs to no particular report.
std::string& TemplateNameOf(TfrReport& report) {
  static std::string none;
  TzalFRDesigner* designer = FRDesigner();
  return designer ? designer->Settings(&report).TemplateName : none;
}

}  // namespace

ProDatabaseCurrent::ProDatabaseCurrent() {
  CheckZDAInitialized();
  // The call hands back the database that was current before, which the destructor needs to
  // restore it.
  ZDAEnvironment().Session->SetCurrentDatabase(ZDAEnvironment().ProFileName, previous_);
}

ProDatabaseCurrent::~ProDatabaseCurrent() {
  // With no earlier database there is nothing to go back to, and the session may have been closed
  // while this object lived.
  if (previous_.empty() || !ZDAEnvironment().Session) return;
  try {
    std::string ignored;
    ZDAEnvironment().Session->SetCurrentDatabase(previous_, ignored);
  } catch (const std::exception&) {
    // The enterprise database was closed meanwhile: PRO stays current.
  }
}

bool ChooseDataSourceName(std::string& identifier) {
  ProDatabaseCurrent pro;
  return SelectDataSource(identifier);
}

void SaveArchiveFromTemplate(TfrReport& report) {
  // Runs for RunMode 1 alone, so callers may call it unconditionally.
  if (report.ReportData.RunMode != 1) return;
  ArchiveOptions o;
  o.fromPages = false;
  o.consoleDatabase = ZDAEnvironment().ZorvDBType == "C" || ZDAEnvironment().ZorvDBType == "W";
  o.runMode = report.ReportData.RunMode;
  o.variant = report.ReportData.VariantGuid;
  o.decimal = '.';
  const std::string group = base::fromQString(QLocale().groupSeparator());
  // The option holds one char, so a locale separator that is empty or longer than one byte is
  // replaced by a blank. The decimal mark is fixed to a point here, unlike in
  // SaveArchiveFromPages.
  o.thousands = group.size() == 1 ? group[0] : ' ';
  // These are borrowed pointers, one list for each page; the report's pages own the objects and
  // must stay unchanged until SaveArchive returns.
  std::vector<std::vector<const report::TfrView*>> views;
  for (const auto& page : report.Pages) {
    views.emplace_back();
    for (const auto& v : page->Objects) views.back().push_back(v.get());
  }
  auto caller = ServerArchiveCaller();
  SaveArchive(views, o, *caller);
}

namespace {

// True when the designer's template is stored with other bytes than it read or wrote last;
// a template gone is left to the update, which says so.
bool ChangedByOthers(const TzalFRDesigner& designer) {
  Variant out;
  if (CatalogProc("pro.pro_reptempl_get", {Variant(int64_t(designer.TemplateId)), Variant::null(), Variant::null(),
                                           Variant::null(), Variant::null(), Variant::null()},
                  &out) == 0)
    return false;
  // Compares whole contents, not a time stamp: a template saved again by someone else with
  // identical bytes does not count as changed.
  return BytesOf(out.items()[3]) != designer.TemplateBody;
}

}  // namespace

bool SaveTemplateToStore(TfrReport& report, bool saveAs, bool firstInstance) {
  CheckZDAInitialized();
  TzalFRDesigner* designer = FRDesigner();
  // A direct update needs a known stored template and the main designer window; a second window
  // does not own the shared TemplateId, so it always asks where to save.
  bool ask = saveAs || !designer || designer->TemplateId == 0 || !firstInstance;
  // The report is turned into bytes once, before any question, so what is compared, stored and
  // remembered is the same content.
  const std::string bytes = report.SaveToString();
  SaveArchiveFromTemplate(report);
  ProDatabaseCurrent pro;
  if (!ask) {
    // The look at the stored bytes and the update are one turn; nobody waits while the user answers.
    std::unique_ptr<base::FileLock> turn;
    if (designer->SystemTemplate) {
      StoreHost().Warning("", W("Шаблон отчета является системным и не может быть изменен. Сохраните шаблон под другим именем."));
      ask = true;
    } else {
      turn = TemplateSaveTurn();
      if (ChangedByOthers(*designer)) {
        // The lock is released while the question is open and taken again only if the user agrees
        // to replace the other version.
        turn.reset();
        ask = !StoreHost().Confirm(W("Шаблон отчета \"") + TemplateNameOf(report) +
                                   W("\" изменен другим пользователем после того, как вы его открыли.\r\n"
                                     "Заменить его вашими изменениями? Отмена - сохранить под другим именем."));
        if (!ask) turn = TemplateSaveTurn();
      }
    }
    if (!ask) {
      const int32_t id = designer->TemplateId;
      const bool updated = InCatalogTransaction([&] {
        return CatalogProc("pro.pro_reptempl_update", {Variant(int64_t(id)), Variant(TemplateNameOf(report)),
                                                       Variant::bytes(bytes), Variant(ZDAEnvironment().UserCode),
                                                       Variant(int64_t(0))}) != 0;
      });
      if (updated) {  // saved in place: the designer clears its changed mark
        // The bytes just written become the new basis for ChangedByOthers; otherwise the user's
        // own save would look like someone else's change next time.
        designer->TemplateBody = bytes;
        return true;
      }
      // A failed update means the row is gone. The lock is given up before the message, and the
      // flow goes on to the save under a chosen name, so the work is not lost.
      turn.reset();
      StoreHost().Warning("", W("Указан несуществующий шаблон отчета!"));
      ask = true;
    }
  }
  DesignerTemplate t;
  t.name = TemplateNameOf(report);
  t.body = bytes;
  t.id = designer ? designer->TemplateId : 0;
  if (!StoreHost().SaveTemplate(t)) return false;
  // Only the main window's save moves the shared designer state to the new template. A second
  // window keeps its name in the report's settings and leaves the main window's target alone.
  if (designer && firstInstance) {
    designer->TemplateId = t.id;
    designer->TemplateBody = bytes;
    designer->SystemTemplate = false;
  }
  TemplateNameOf(report) = t.name;
  if (!t.guid.isNull()) report.ReportData.TemplateGuid = t.guid;
  return true;
}

// The present name and number go in as the starting choice. Nothing in the report or the designer
// changes until the dialog has returned true.
bool LoadTemplateFromStore(TfrReport& report) {
  TzalFRDesigner* designer = FRDesigner();
  DesignerTemplate t;
  t.name = TemplateNameOf(report);
  t.id = designer ? designer->TemplateId : 0;
  bool opened;
  {
    // The inner scope puts the earlier database back before the template is loaded, so the loading
    // runs with the caller's database current.
    ProDatabaseCurrent pro;
    opened = StoreHost().OpenTemplate(t);
  }
  if (!opened) return false;
  report.LoadFromString(t.body);
  report.ReportData.TemplateGuid = t.guid;
  TemplateNameOf(report) = t.name;
  if (designer) {
    // Number, bytes and system flag are set together, since SaveTemplateToStore relies on all
    // three describing the same template.
    designer->TemplateId = t.id;
    designer->TemplateBody = t.body;
    designer->SystemTemplate = t.system;
  }
  return true;
}

// Picks a template for printing, so only the report and its own settings change; the designer's
// TemplateId and TemplateBody stay as they were. The preview pointer may be null and is written
// only after a choice was made.
bool LoadTemplateByDialog(TfrReport& report, bool keepPreviews, bool* preview) {
  TemplateChoice choice;
  choice.keepPreviews = keepPreviews;
  choice.category = ZDAEnvironment().CategoryGUID;
  bool chosen;
  {
    ProDatabaseCurrent pro;
    chosen = StoreHost().ChoosePrintTemplate(choice);
  }
  if (!chosen) return false;
  report.LoadFromString(choice.body);
  report.ReportData.TemplateGuid = choice.templateGuid;
  if (TzalFRDesigner* designer = FRDesigner()) {
    designer->Settings(&report).TemplateName = choice.name;
    designer->Settings(&report).Title = choice.name;
  }
  if (preview) *preview = choice.preview;
  return true;
}

void HookDesignerEvents(TfrReport& report) {
  TzalFRDesigner* designer = FRDesigner();
  if (!designer) return;
  // The component is shared by all reports of the designer, so each call replaces the handlers of
  // the previous one. The save and load handlers therefore take the report from the form they are
  // given.
  report::TfrDesigner& component = designer->Component();
  component.OnSaveReport = [](report::TfrDesignerForm& form, bool saveAs) {
    const auto* window = dynamic_cast<const TzalFRDesignerForm*>(&form);
    // A form of another class has no MainInstance mark and is treated as the main window.
    return SaveTemplateToStore(form.Report(), saveAs, !window || window->MainInstance);
  };
  component.OnLoadReport = [](report::TfrDesignerForm& form) { return LoadTemplateFromStore(form.Report()); };
  component.OnNewReport = [](report::TfrDesignerForm&) { ResetDesignerTemplate(); };
  component.OnDesignReport = nullptr;
  if (designer->Settings(&report).DesignerOpensFile) {
    // A new report in mode 0 starts with the open command, once.
    auto pending = std::make_shared<bool>(true);
    component.OnDesignReport = [pending](report::TfrDesignerForm& form) {
      // The flag is cleared before processEvents and FileOpen, because either can bring control
      // back here while the first call is still running.
      if (!*pending) return;
      *pending = false;
      QCoreApplication::processEvents();
      form.FileOpen();
    };
  }
}

// ---- Preview actions ---------------------------------------------------------------------------

namespace {

// Returns the first column of the chosen row. No rows or a cancelled list give the fallback; a
// single row is taken without asking when automatic is set. The query must therefore put the code
// in its first column.
std::string PickCode(const std::string& sql, bool automatic, const PickList& list, std::string fallback) {
  // Variants and export algorithms are tables of the system database here.
  ProDatabaseCurrent pro;
  TzalZDFQuery rows;
  rows.SetSQL(sql);
  rows.Open();
  if (rows.IsEmpty()) return fallback;
  if (automatic && rows.RecordCount() == 1) return rows.Fields(0).AsString();
  if (!StoreHost().PickRow(rows, list)) return fallback;
  return rows.Fields(0).AsString();
}

}  // namespace

// The UNION adds a blank row that stands for no variant. One stored variant thus makes two rows,
// and even the automatic call then shows the list.
std::string ChooseVariant(bool automatic) {
  return PickCode(W("SELECT \"   \" as code, PADR(\"Без варианта\",20) as name FROM dual UNION SELECT Code, Name FROM variant"),
                  automatic, {W("Выбор варианта"), W("Код;Наименование"), "Code;Name"}, "   ");
}

std::string AlgorithmQuery(const std::string& formCode) {
  // The form code goes through foxString to become a quoted literal, so it is not pasted raw into
  // the query.
  return "SELECT FormId as Code, Name, FullName FROM taxi_expprg where formacode=" + sql::foxString(formCode);
}

// Without a choice the result is ten blanks. BarcodeFile trims that to an empty text, which
// BarcodeCodeBlock refuses with an exception, so the barcode run stops there with a message.
std::string ChooseAlgorithm(const std::string& formCode, bool automatic) {
  return PickCode(AlgorithmQuery(formCode), automatic,
                  {W("Выбор алгоритма"), W("Код;Наименование;Полное наименование"), "Code;Name;FullName"},
                  std::string(10, ' '));
}

std::string RunShellFunction(const std::string& codeBlock) { return StoreHost().RunShellFunction(codeBlock); }

std::string SaveArchiveFromPages(TfrReport& report, report::TfrPreparedPages& pages, const base::Guid& variant,
                                 bool quiet) {
  const TzalEnvironment& env = ZDAEnvironment();
  ArchiveOptions o;
  o.fromPages = true;
  o.consoleDatabase = env.ZorvDBType == "C" || env.ZorvDBType == "W";
  o.runMode = report.ReportData.RunMode;
  o.variant = variant;
  o.sourceFileName = report.SourceFileName;
  o.preparedBytes = pages.SaveToString();
  const QLocale locale;
  const std::string decimal = base::fromQString(locale.decimalPoint());
  const std::string group = base::fromQString(locale.groupSeparator());
  // As for the thousands mark, a separator that is not exactly one byte cannot be held in the
  // option; the decimal mark then becomes a point.
  o.decimal = decimal.size() == 1 ? decimal[0] : '.';
  o.thousands = group.size() == 1 ? group[0] : ' ';
  // In console databases no variant is asked for and the code keeps its default. A quiet save
  // still shows the list when there is more than one row to choose from.
  if (!o.consoleDatabase) o.variantCode = ChooseVariant(quiet);
  // Owns the objects read from the prepared pages. The lists in views hold bare pointers into it,
  // so it has to live until SaveArchive has returned.
  std::vector<std::vector<std::unique_ptr<report::TfrView>>> loaded;
  std::vector<std::vector<const report::TfrView*>> views;
  for (int i = 0; i < pages.Count(); ++i) {
    loaded.push_back(pages.LoadObjects(i));
    views.emplace_back();
    for (const auto& v : loaded.back()) views.back().push_back(v.get());
  }
  auto caller = ServerArchiveCaller();
  SaveArchive(views, o, *caller);
  if (!quiet) StoreHost().Information("", W("Сохранение в архив выполнено."));
  // The variant code goes back to the caller because BarcodeFile passes it on to the script.
  return o.variantCode;
}

namespace {

// Actions 4 (Aztec) and 5 (PDF417): the archive saved quietly, the form's code and period read
// from the archive, the script generates the code file, the pictures go onto the pages.
void BarcodeFile(TfrReport& report, int action, report::TfrPreparedPages& pages) {
  std::string result;
  try {
    const base::Guid variant = report.ReportData.VariantGuid;
    // The archive is saved first, because the query below looks up the form that belongs to it and
    // the script then works from its code and period.
    const std::string variantCode = SaveArchiveFromPages(report, pages, variant, true);
    Variant rows;
    {
      ProDatabaseCurrent pro;  // the computed forms are kept in the system database here
      ZDFQueryRows("zdfQueryDS",
                 {"lparameters b\r\nSELECT PADL(ALLTRIM(code),8) as Code,  ALLTRIM(STR(YEAR(set_date))) as Year,  "
                  "PADL(ALLTRIM(STR(MONTH(set_date))), 2) as Month  FROM forma WHERE uniqueguid = " +
                  sql::foxString(variant.text())},
                 rows);
    }
    if (rows.rows() == 0) throw std::runtime_error(W("Не найдена форма архива ") + variant.text());
    const std::string formCode = rows.at(0, 0).asText();
    // The query pads the month to two places, so March arrives as " 3"; atoi skips the leading
    // blank and gives 3.
    const int year = std::atoi(rows.at(0, 1).asText().c_str());
    const int month = std::atoi(rows.at(0, 2).asText().c_str());
    const std::string algorithm = ChooseAlgorithm(formCode, true);
    // Set after the algorithm has been chosen, so the list does not appear under a wait cursor.
    ui::WaitCursor wait;
    result = RunShellFunction(BarcodeCodeBlock(action, base::trimmed(algorithm), year, month, base::trimmed(variantCode)));
  } catch (const std::exception& e) {
    StoreHost().Warning(W("Ошибка"), e.what());
    return;
  }
  // An empty result means the script named no file, so there is nothing to announce or to place on
  // the pages.
  if (base::trimmed(result).empty()) return;
  StoreHost().Information("", W("Сгенерирован файл: ") + result);
  StoreHost().PlaceBarcodes(result, pages);
}

}  // namespace

// Entry point for the preview's extra buttons: it maps the action number to its work and ignores
// numbers it does not know.
void PreviewActionHandler(TfrReport& report, int action, report::TfrPreparedPages& pages) {
  // A button's failure is shown here: nothing may leave through the preview's event loop.
  try {
    switch (action) {
      case 1: SaveArchiveFromPages(report, pages, report.ReportData.VariantGuid, false); break;
      case 2: StoreHost().ExportProgram(report); break;
      case 3: StoreHost().ExportTextFile(report, pages); break;
      case 4:
      case 5: BarcodeFile(report, action, pages); break;
      default: break;
    }
  } catch (const std::exception& e) {
    StoreHost().Warning(W("Ошибка"), e.what());
  }
}

// ---- Archived forms ----------------------------------------------------------------------------

bool OpenArchivedForm(TfrReport& report, const std::string& archiveId) {
  CheckZDAInitialized();
  Variant args =
      Variant::array({Variant(archiveId), Variant::null(), Variant::null(), Variant::null(), Variant::null()});
  // The first argument is the archive's key and the others receive the record. A result other than
  // 1 ends here without a message, so the caller has to deal with a missing record.
  if (ZDFExecuteProc("pro.pro_formarc_get", args) != 1) return false;
  const auto& out = args.items();
  int64_t kind = out[2].asInteger();
  // Kind 2 keeps the prepared pages in the record itself, kind 1 keeps them in a file named by the
  // record. Other kinds are refused before the report is touched.
  if (kind != 1 && kind != 2) {
    StoreHost().Warning("", W("Формат, в котором сохранены данные, не поддерживается системой ЗОРВ-5.\r\n"
                              "Рассчитайте и сохраните форму снова."));
    return false;
  }
  // A text that does not parse as a guid leaves the report's VariantGuid as it was.
  if (auto g = base::Guid::parse(TrimRight(out[3].asText()))) report.ReportData.VariantGuid = *g;
  report.OnPreviewAction = [](TfrReport& sender, int action, report::TfrPreparedPages& pages) {
    PreviewActionHandler(sender, action, pages);
  };
  if (kind == 2) {
    report.PreparedPages.LoadFromString(BytesOf(out[1]));
    return true;
  }
  // The file lies below the enterprise database folder; a name that leads out of it is refused.
  const std::string name = TrimRight(out[4].asText());
  const std::string folder = base::toLinuxPath(ZDAEnvironment().DatabasePath);
  const std::string path = base::joinPath(folder, base::toLinuxPath(name));
  std::optional<std::string> found = base::findExisting(path);
  std::optional<std::string> bytes;
  // The check is made on the path that was found, before reading. A missing file, one outside the
  // folder and one that cannot be read all leave bytes empty and end in the same message.
  if (found && base::isInside(*found, folder)) bytes = base::readFile(*found);
  if (!bytes) {
    StoreHost().Warning("", W("Архив не возможно просмотреть из-за отсутствия файла отчета ") + name);
    return false;
  }
  report.PreparedPages.LoadFromString(*bytes);
  return true;
}

// ---- Small helpers -----------------------------------------------------------------------------

std::string ObjectTextOnPage(const report::TfrPreparedPages& pages, int pageIndex, const std::string& name,
                             int32_t top) {
  // A page index out of range gives an empty text, the same as when no object matches, so callers
  // cannot tell the two apart.
  if (pageIndex < 0 || pageIndex >= pages.Count()) return {};
  // The name alone does not settle the match: the vertical position must be equal too, and the
  // first object that fits wins. The list is loaded anew on each call.
  for (const auto& object : pages.LoadObjects(pageIndex))
    if (object->y == top && base::equalNoCase1251(object->Name, name))
      return WithoutBreaks(report::JoinLines(object->Memo));
  return {};
}

void RunReportScriptText(TfrReport& report, const std::string& objectName, const std::string& text) {
  if (text.empty()) return;
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at \n and drops a \r before it. "a\r\nb\n" gives "a", "b" and a last empty line, since
  // the loop also runs once with start equal to the text's size.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  report::TfrEngine engine(report);
  // A copy of the global state, because frCurrent returns a reference that the next lines
  // overwrite. It is put back on both ways out; otherwise the global would keep a pointer to the
  // local engine after it is gone.
  report::CurrentState saved = report::frCurrent();
  report::frCurrent().report = &report;
  report::frCurrent().engine = &engine;
  // The script runs with this object as the current view; a name that is not found leaves the view
  // null.
  report::frCurrent().view = report.FindObject(objectName);
  try {
    engine.RunObjectScript(lines, objectName);
  } catch (...) {
    report::frCurrent() = saved;
    throw;
  }
  report::frCurrent() = saved;
}

// The whole text must match: 1 to 10 Latin letters, digits or blanks. "AB 12" passes; an empty
// text, eleven characters or a quote do not.
bool IsSafeChoiceCode(const std::string& code) {
  static const std::regex pattern("[A-Za-z0-9 ]{1,10}");
  return std::regex_match(code, pattern);
}

std::string BarcodeCodeBlock(int action, const std::string& algorithm, int year, int month,
                             const std::string& variantCode) {
  // The codes become part of a code block: only the pick lists' plain codes are let through.
  if (!IsSafeChoiceCode(algorithm) || !(variantCode.empty() || IsSafeChoiceCode(variantCode)))
    throw std::runtime_error(W("Недопустимый код алгоритма или варианта"));
  // For action 4, algorithm A1, March 2021 and no variant the result is {|| crtrun('taxi',
  // 'from_fr', 'A1', '2021', '3', '', .t.)}; action 5 adds nil and .F. before the closing bracket.
  // Year and month need no check, as they come in as numbers.
  std::string head = "{|| crtrun('taxi', 'from_fr', '" + algorithm + "', '" + std::to_string(year) + "', '" +
                     std::to_string(month) + "', '" + variantCode + "', .t.";
  return head + (action == 5 ? ", nil, .F.)}" : ")}");
}

// ---- Dialog values -----------------------------------------------------------------------------

namespace {

// Groups control classes by how their value is read and written. DialogValueText and
// RestoreDialogValue both switch on it, so a new kind needs a branch in each, with one text format
// between them.
enum class ValueKind {
  None, Text, Date, Combo, Checked, Index, TextOrNull, AnalyticMask, Dimensions, CheckedKeys, CheckedIndexes
};

// Looks up the exact class name; a class not listed gives None, and its value is neither saved nor
// restored.
ValueKind KindOf(const std::string& className) {
  static const std::map<std::string, ValueKind> kinds = {
      {"TfrEditControl", ValueKind::Text},        {"TfrMemoControl", ValueKind::Text},
      {"TfrDateEditControl", ValueKind::Date},    {"TfrComboBoxControl", ValueKind::Combo},
      {"TfrCheckBoxControl", ValueKind::Checked}, {"TfrRadioButtonControl", ValueKind::Checked},
      {"TfrListBoxControl", ValueKind::Index},    {"TfrRadioGroupControl", ValueKind::Index},
      {"TfrNVDBList", ValueKind::TextOrNull},     {"TfrDBLookupControl", ValueKind::TextOrNull},
      {"TfrNVAnalytics", ValueKind::AnalyticMask}, {"TfrDimensions", ValueKind::Dimensions},
      {"TfrNVDBCheckListBox", ValueKind::CheckedKeys}, {"TfrCheckListBoxControl", ValueKind::CheckedIndexes}};
  auto it = kinds.find(className);
  return it == kinds.end() ? ValueKind::None : it->second;
}

// A control without the property counts as saved; only a property that is present and false takes
// it out.
bool SavesUserParam(report::TfrView& object) {
  auto flag = object.GetPropValue("SAVEUSERPARAM");
  return !flag || report::ToBool(*flag);
}

// A date as "dd.mm.yyyy" whatever the user's locale, so any reader gets it back.
std::string DateText(int32_t julian) {
  base::Ymd d = base::ymdFromJulian(julian);
  // Year 0 marks a day that cannot be shown as a date, and it becomes an empty text.
  if (d.year == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
  return text;
}

std::string GuidText(const base::Guid& g) { return g.text(); }

}  // namespace

std::optional<int32_t> DayMonthYearDate(const std::string& text) {
  // Any non-digit separates the parts, so dates stored with points, slashes or dashes read back.
  int parts[3] = {0, 0, 0};
  // Counts the numbers begun so far, while inNumber joins neighbouring digits. "05.03.2021" fills
  // parts with 5, 3 and 2021.
  int n = 0;
  bool inNumber = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (!inNumber && n < 3) inNumber = true, ++n;
      if (n <= 3) parts[n - 1] = parts[n - 1] * 10 + (c - '0');
    } else {
      inNumber = false;
    }
  }
  // The order is day, month, year. "05.03" has only two parts and "2021-03-05" would make 2021 the
  // day, so both give no date.
  if (n != 3 || !base::isValidYmd(parts[2], parts[1], parts[0])) return std::nullopt;
  return base::julianFromYmd(parts[2], parts[1], parts[0]);
}

bool SaveReportParamEnabled() { return report::ReadRegistryBool("Software\\Zorv\\Zorv5", "", "SaveReportParam", true); }

std::string DialogValueText(TfrPage& page, size_t objectIndex, bool* skip) {
  *skip = true;
  // An object index outside the page throws here through at(), with skip already true.
  report::TfrView& object = *page.Objects.at(objectIndex);
  const ValueKind kind = KindOf(object.ClassName());
  // An early return leaves skip true, which tells the caller to store nothing. An empty text with
  // skip false is a real value and is stored.
  if (kind == ValueKind::None || !SavesUserParam(object)) return {};
  auto prop = [&object](const char* name) { return object.GetPropValue(name).value_or(report::Value{}); };
  std::string text;
  switch (kind) {
    case ValueKind::Text: text = report::ToText(prop("TEXT")); break;
    case ValueKind::Date: {
      report::Value v = prop("DATE");
      // A DATE property that does not hold a date is kept as its plain text instead of being lost.
      if (const auto* d = std::get_if<data::Date>(&v)) text = DateText(d->julian);
      else text = report::ToText(v);
      break;
    }
    case ValueKind::Combo:
      // The combo box's own STOREINDEX decides between position and text; RestoreDialogValue reads
      // the same property, so it must not change between saving and restoring.
      text = report::ToBool(prop("STOREINDEX")) ? std::to_string(report::ToInt64(prop("ITEMINDEX")))
                                                 : report::ToText(prop("TEXT"));
      break;
    case ValueKind::Checked: text = report::ToBool(prop("CHECKED")) ? "-1" : "0"; break;
    case ValueKind::Index: text = std::to_string(report::ToInt64(prop("ITEMINDEX"))); break;
    case ValueKind::TextOrNull: {
      report::Value v = prop("TEXT");
      // Null means no choice was made, so nothing is stored, while an empty but non-null text is.
      if (data::IsNull(v)) return {};
      text = report::ToText(v);
      break;
    }
    case ValueKind::AnalyticMask: text = report::ToText(prop("MASKAFORFILTER")); break;
    case ValueKind::Dimensions: text = report::ToText(prop("SELECTDATA")); break;
    case ValueKind::CheckedKeys: text = report::ToText(prop("SELKEYSASSTRING")); break;
    case ValueKind::CheckedIndexes: {
      // Ticked positions are written one to a line: with items 0 and 2 ticked the text is "0\n2".
      const int64_t count = report::ToInt64(prop("ITEMS.COUNT"));
      for (int64_t i = 0; i < count; ++i) {
        if (!report::ToBool(object.GetIndexProperty("CHECKED", report::Value(i)).value_or(report::Value{}))) continue;
        if (!text.empty()) text += '\n';
        text += std::to_string(i);
      }
      break;
    }
    case ValueKind::None: return {};
  }
  *skip = false;
  return text;
}

void RestoreDialogValue(TfrPage& page, const std::string& controlName, const std::string& value) {
  report::TfrView* object = page.FindObject(controlName);
  // A control that is no longer on the page is passed over in silence.
  if (!object) return;
  switch (KindOf(object->ClassName())) {
    case ValueKind::Text:
    case ValueKind::TextOrNull: object->SetPropValue("TEXT", report::Value(value)); break;
    case ValueKind::Date:
      // A text that is not a full date leaves the control's present date alone.
      if (auto julian = DayMonthYearDate(value)) object->SetPropValue("DATE", report::Value(data::Date{*julian}));
      break;
    case ValueKind::Combo: {
      long index = -1;
      if (report::ToBool(object->GetPropValue("STOREINDEX").value_or(report::Value{}))) {
        char* end = nullptr;
        index = std::strtol(value.c_str(), &end, 10);
        // The whole text has to be a number: "3" gives 3, while "3a" and an empty text give -1,
        // which leaves the present choice as it is.
        if (end == value.c_str() || *end) index = -1;
      } else {
        // The item of that text; a text the list no longer has leaves the choice alone.
        const std::vector<std::string> items =
            report::SplitLines(report::ToText(object->GetPropValue("ITEMS").value_or(report::Value{})));
        auto it = std::find(items.begin(), items.end(), value);
        if (it != items.end()) index = long(it - items.begin());
      }
      if (index >= 0) object->SetPropValue("ITEMINDEX", report::Value(int64_t(index)));
      break;
    }
    // DialogValueText writes "-1" for ticked and "0" for not; any other text that is not empty is
    // also taken as ticked.
    case ValueKind::Checked: object->SetPropValue("CHECKED", report::Value(value != "0" && !value.empty())); break;
    case ValueKind::Index: object->SetPropValue("ITEMINDEX", report::Value(int64_t(std::atol(value.c_str())))); break;
    case ValueKind::AnalyticMask: object->SetPropValue("MASKAFORFILTER", report::Value(value)); break;
    case ValueKind::Dimensions: object->SetPropValue("SELECTDATA", report::Value(value)); break;
    case ValueKind::CheckedKeys: object->SetPropValue("SELKEYSASSTRING", report::Value(value)); break;
    case ValueKind::CheckedIndexes: {
      // The template may have fewer items than when the value was kept: those beyond are dropped.
      const int64_t count = report::ToInt64(object->GetPropValue("ITEMS.COUNT").value_or(report::Value{}));
      for (const std::string& line : report::SplitLines(value)) {
        char* end = nullptr;
        const long index = std::strtol(line.c_str(), &end, 10);
        // Each line must be a complete number inside the present list. With three items, "2" is
        // ticked, while "3", "x" and an empty line are skipped.
        if (end != line.c_str() && !*end && index >= 0 && index < count)
          object->SetIndexProperty("CHECKED", report::Value(int64_t(index)), report::Value(true));
      }
      break;
    }
    case ValueKind::None: break;
  }
}

void HandlerSaveUserFormEvent(TfrReport& report, TfrPage* page) {
  if (!page) throw std::logic_error(W("В HandlerSaveUserFormEvent параметром передан nil"));
  const TzalEnvironment& env = ZDAEnvironment();
  // These five values identify the user, template, dialog page, database and category.
  // HandlerRestoreUserFormEvent passes the same five in the same order, so a change here must be
  // made there too.
  const std::vector<data::Value> head = {env.UserCode, GuidText(report.ReportData.TemplateGuid), int64_t(page->PageId),
                                         env.DataBaseGUID, GuidText(env.CategoryGUID)};
  TzalZDFShortUpdate caller;
  caller.ProcedureName = "pro.SaveReportUserParam";
  try {
    // Prepared once and then executed for each control, with the control's position, name and
    // value added after the five common arguments.
    caller.Prepare(Variant::array({}));
    for (size_t i = 0; i < page->Objects.size(); ++i) {
      bool skip = true;
      std::string text = DialogValueText(*page, i, &skip);
      if (skip) continue;
      std::vector<Variant> row(head.begin(), head.end());
      row.push_back(Variant(int64_t(i)));
      row.push_back(Variant(page->Objects[i]->Name));
      row.push_back(Variant(text));
      Variant args = Variant::array(std::move(row));
      caller.Execute(args);
    }
  } catch (...) {
    // The statement is closed before the exception goes on, so a failed save leaves no open call
    // behind.
    caller.Close();
    throw;
  }
  caller.Close();
}

void HandlerRestoreUserFormEvent(TfrReport& report, TfrPage* page) {
  if (!page) throw std::logic_error(W("В HandlerRestoreUserFormEvent параметром передан nil"));
  const TzalEnvironment& env = ZDAEnvironment();
  Variant rows;
  // Declared outside the try block so that the message in the handler can name the control and
  // value being restored when the failure came.
  std::string name, value;
  try {
    ZDFQueryRows("pro.GetReportUserParam",
                 {env.UserCode, GuidText(report.ReportData.TemplateGuid), int64_t(page->PageId), env.DataBaseGUID,
                  GuidText(env.CategoryGUID)},
                 rows);
    for (size_t r = 0; r < rows.rows(); ++r) {
      name = TrimRight(rows.at(r, 0).asText());
      value = TrimRight(rows.at(r, 1).asText());
      // A third column, when the result has one and it is not blank, takes precedence over the
      // second.
      if (rows.cols() > 2 && !TrimRight(rows.at(r, 2).asText()).empty()) value = TrimRight(rows.at(r, 2).asText());
      report::TfrView* object = page->FindObject(name);
      if (!object || !SavesUserParam(*object)) continue;
      auto* control = dynamic_cast<report::TfrControl*>(object);
      // A disabled control keeps the value the template gave it. Objects that are not controls
      // pass this test, since they have no such flag to check.
      if (control && !control->Enabled) continue;
      RestoreDialogValue(*page, name, value);
      // The control's own script runs as after the user's change, so the page's handlers see the value.
      report::TfrEngine* engine = report::frCurrent().engine;
      // The script needs a live window control and a running engine. It comes after
      // RestoreDialogValue, so it already sees the restored value.
      if (control && control->Widget && engine && KindOf(control->ClassName()) != ValueKind::None)
        report::RunControlScript(*engine, *control, control->Script);
    }
  } catch (const std::exception& e) {
    // A failure stops the remaining rows but does not leave this function: values restored so far
    // stay, and the dialog can still be shown.
    StoreHost().Warning("FastReport", W("Ошибка восстановления параметров:\r\n") + e.what() + W("\r\n контрол <") +
                                          name + W("> значение <") + value + ">");
  }
}

}  // namespace zorv
