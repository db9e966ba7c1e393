#include "shell/reportstore/zalReportEntries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/report/dataset.h"
#include "platform/report/engine.h"
#include "platform/report/objects.h"
#include "platform/report/export.h"
#include "platform/report/hooks.h"
#include "platform/report/pdf.h"
#include "platform/report/report.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/reports/TableExcelExport.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdadataset.h"
#include "shell/reportstore/data/zdfdataset.h"
#include "shell/reportstore/zalFRZDFDataSet.h"
#include "shell/reportstore/zalReportUtils.h"

namespace zorv {

using report::TfrReport;

namespace {

struct HostServices {
  report::hostexport::FR_Z5ShowMessage* showMessage = nullptr;
  report::hostexport::ShowOpenDialog* showOpenDialog = nullptr;
  report::hostexport::StartWaitFRForm* startWait = nullptr;
  report::hostexport::StopWaitFRForm* stopWait = nullptr;
};
HostServices& Services() {
  static HostServices services;
  return services;
}

std::vector<uint32_t>& IssuedIds() {
  static std::vector<uint32_t> ids;
  return ids;
}

bool LoadReportDataLibrary() {
  try {
    LoadZDALibrary();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The designer component owns the entry points' reports; without one (no environment) nothing
// can be made.
TfrReport* NewReport(int32_t vmHandle) {
  TzalFRDesigner* designer = FRDesigner();
  if (!designer) throw std::runtime_error(W("Подсистема ZDA не инициализирована"));
  TfrReport* report = designer->CreateReport();
  report->AztecEnabled = ZDAEnvironment().AztecEnabled ? 1 : 0;
  report->VMHandle = vmHandle;
  return report;
}

void Free(TfrReport*& report) {
  if (report && FRDesigner()) FRDesigner()->FreeReport(report);
  report = nullptr;
}

// The data set a report data-set object wraps; null for any other object (and for an object that
// has none yet).
TzalDataSet* WrappedDataSet(report::TfrView& object) {
  if (auto* zda = dynamic_cast<TzalCustomFRZDADataSet*>(&object)) return zda->DataSet();
  if (auto* zdf = dynamic_cast<TzalFRZDFDataSet*>(&object)) return &zdf->DataSet();
  return nullptr;
}

// The common start of the design and run entries: -1 when refused.
int32_t CommonStart() {
  BindHostServices();
  if (CheckNoModalPreview() == -1) return -1;
  if (!LoadReportDataLibrary()) return -1;
  return 0;
}

int32_t Design(const base::Guid* templateGuid, const base::Guid* variantGuid, uint8_t runMode, int32_t vmHandle) {
  if (CommonStart() == -1) return -1;
  TfrReport* report = NewReport(vmHandle);
  try {
    report->ReportData.VariantGuid = variantGuid ? *variantGuid : base::Guid();
    report->ReportData.RunMode = runMode;
    if (PrepareReportFromTemplate(*report, templateGuid, templateGuid ? 2 : 3)) {
      report->PassVMHandle();
      StoreHost().Design(*report);
    }
  } catch (...) {
    ResetDesignerTemplate();
    Free(report);
    throw;
  }
  ResetDesignerTemplate();
  Free(report);
  return 0;
}

}  // namespace

void BindHostServices() {
  HostServices& s = Services();
  if (s.showMessage) return;
  HostServices found;
  // Bound all or none: a half-bound set would look bound to the next call.
  auto bind = [](auto* function, const char* name) {
    if (!function) throw std::runtime_error(std::string("BindHostServices: ") + name + W(" не найдена"));
    return function;
  };
  found.showMessage = bind(ZORV_FIND_HOST_EXPORT(FR_Z5ShowMessage), "FR_Z5ShowMessage");
  found.showOpenDialog = bind(ZORV_FIND_HOST_EXPORT(ShowOpenDialog), "ShowOpenDialog");
  found.startWait = bind(ZORV_FIND_HOST_EXPORT(StartWaitFRForm), "StartWaitFRForm");
  found.stopWait = bind(ZORV_FIND_HOST_EXPORT(StopWaitFRForm), "StopWaitFRForm");
  s = found;
}

namespace {

base::HandleTable<DynVMSession>& VMSessions() {
  static base::HandleTable<DynVMSession> table;
  return table;
}

}  // namespace

int32_t VMSessionHandle(DynVMSession* session) {
  if (!session) return 0;
  static std::map<DynVMSession*, uint32_t> known;
  auto it = known.find(session);
  if (it != known.end() && VMSessions().get(it->second).get() == session) return int32_t(it->second);
  // The table does not own the session: the shell does.
  const uint32_t id = VMSessions().add(std::shared_ptr<DynVMSession>(session, [](DynVMSession*) {}));
  known[session] = id;
  return int32_t(id);
}

DynVMSession* VMSessionOf(int32_t handle) { return VMSessions().get(uint32_t(handle)).get(); }

bool HostServicesBound() { return Services().showMessage != nullptr; }
void UnbindHostServices() { Services() = HostServices{}; }

base::HandleTable<TzalZDFDataSet>& FoxDataSourceHandles() {
  static base::HandleTable<TzalZDFDataSet> table;
  return table;
}

int32_t CheckNoModalPreview() { return StoreHost().ModalPreviewShown() ? -1 : 0; }

int32_t DesignNewReport(const base::Guid* variantGuid, uint8_t runMode, int32_t vmHandle) {
  return Design(nullptr, variantGuid, runMode, vmHandle);
}

int32_t DesignTemplate(const base::Guid* templateGuid, const base::Guid* variantGuid, uint8_t runMode,
                       int32_t vmHandle) {
  return Design(templateGuid, variantGuid, runMode, vmHandle);
}

int32_t RunTemplateWithProgress(const base::Guid* templateGuid, uint8_t preview, const base::Guid& variantGuid,
                                int32_t vmHandle) {
  if (CommonStart() == -1) return -1;
  TfrReport* report = NewReport(vmHandle);
  auto init = ZORV_FIND_HOST_EXPORT(ProgressInit2);
  auto update = ZORV_FIND_HOST_EXPORT(ProgressUpdate2);
  auto hide = ZORV_FIND_HOST_EXPORT(ProgressHide2);
  bool progress = init && update && hide;
  try {
    report->ReportData.VariantGuid = variantGuid;
    if (progress) {
      init(nullptr, 0, 100, 0, W("Инициализация отчёта").c_str());
      update(nullptr, 0, 10);
    }
    bool loaded = PrepareReportFromTemplate(*report, templateGuid, kRunWithoutDesign);
    if (progress) {
      update(nullptr, 0, 100);
      hide();
    }
    if (!loaded) {
      Free(report);
      return -1;
    }
  } catch (...) {
    // The progress goes with the failure.
    if (progress) hide();
    Free(report);
    throw;
  }
  FinishReportRun(report, preview != 0);
  return 0;
}

namespace {

// Writes the prepared pages into `file` (Linux path) through `write`, aside first and then renamed
// over it, so a failed export never leaves half a file under the name the caller asked for.
// The name aside is the system's own: unique per writer, kept within the folder's name length. The
// writers say why in UTF-8 (file names of the file system).
template <class Write>
void WriteAside(const std::string& file, Write&& write) {
  std::string error;
  auto writer = [&](const std::string& aside, std::string* why) { return write(aside, *why); };
  if (!base::writeFileAside(file, writer, &error))
    throw Z5ShowWarning(W("Не удалось записать файл отчета ") + base::utf8ToCp1251(file) + ": " +
                        base::utf8ToCp1251(error));
}

// True when every data band of the printed pages has a data set and each of them came out empty:
// such a form is its frame without rows. A band counting records ("5") always prints.
bool FoundNoRows(const TfrReport& report) {
  bool any = false;
  for (const auto& page : report.Pages) {
    if (page->IsDialog()) continue;
    for (const auto& object : page->Objects) {
      const auto* band = dynamic_cast<const report::TfrBandView*>(object.get());
      if (!band || band->Type != report::BandType::MasterData) continue;
      const std::string name(base::trimBlanks(band->DataSet));
      if (name.empty() || name.find_first_not_of("0123456789") == std::string::npos) return false;
      const report::TfrDataSet* ds = report::FindNamedDataSet(report, name);
      if (!ds || !ds->IsEmpty()) return false;
      any = true;
    }
  }
  return any;
}

}  // namespace

int32_t RunTemplateToFile(const base::Guid* templateGuid, const std::string& fileName, const base::Guid& variantGuid,
                          int32_t vmHandle) {
  const std::string file = base::cp1251ToUtf8(base::toLinuxPath(fileName));
  const std::string kind = base::lower1251(base::extension(file));
  if (kind != ".pdf" && kind != ".xlsx")
    throw Z5ShowWarning(W("Отчет сохраняется только в файл PDF или XLSX: ") + fileName);
  // A relative name would land wherever the process happens to stand.
  if (file.empty() || file.front() != '/' || !base::folderExists(base::parentPath(file)))
    throw Z5ShowWarning(W("Нет папки для файла отчета: ") + fileName);
  BindHostServices();
  if (!LoadReportDataLibrary()) throw Z5ShowWarning(W("Отчеты недоступны"));
  TfrReport* report = NewReport(vmHandle);
  try {
    report->ReportData.VariantGuid = variantGuid;
    if (!PrepareReportFromTemplate(*report, templateGuid, kRunWithoutDesign) || !report->RunPreparation())
      throw Z5ShowWarning(W("Отчет не сформирован"));
    // An empty form saved would pass for the printed document.
    if (FoundNoRows(*report)) throw Z5ShowWarning(W("Нет данных для отчета: файл не записан."));
    if (kind == ".pdf") {
      WriteAside(file, [&](const std::string& aside, std::string& error) {
        return report::ExportToPdf(report->PreparedPages, aside, &error);
      });
    } else {
      WriteAside(file, [&](const std::string& aside, std::string& error) {
        TTableExcelExport workbook;
        workbook.Open = [](const std::string&) {};  // written, not shown
        try {
          report::ExportPreparedPages(*report, workbook, aside);
          return true;
        } catch (const std::exception& e) {
          error = base::cp1251ToUtf8(e.what());
          return false;
        }
      });
    }
  } catch (...) {
    Free(report);
    throw;
  }
  Free(report);
  return 0;
}

int32_t RunChosenTemplate(const base::Guid* categoryGuid, uint8_t keepPreviews, int32_t vmHandle) {
  BindHostServices();
  if (categoryGuid) SetZDACategory(*categoryGuid);
  if (CheckNoModalPreview() == -1) return -1;
  if (!LoadReportDataLibrary()) return -1;
  TfrReport* report = NewReport(vmHandle);
  try {
    PrepareReportFromTemplate(*report, nullptr, kRunWithoutDesign);
    bool preview = true;
    if (!LoadTemplateByDialog(*report, keepPreviews != 0, &preview)) {
      Free(report);
      return -1;
    }
    report->PassVMHandle();
    FinishReportRun(report, preview);
  } catch (...) {
    Free(report);
    throw;
  }
  return 0;
}

int32_t ShowReportFile(const std::string& fileName, int32_t vmHandle) {
  BindHostServices();
  if (!LoadReportDataLibrary()) return 0;
  TfrReport* report = NewReport(vmHandle);
  try {
    report->SourceFileName = fileName;
    FRDesigner()->Settings(report).ModifyPrepared = true;
    std::optional<std::string> bytes = base::readFile(base::toLinuxPath(fileName));
    if (!bytes) throw std::runtime_error(W("Не удалось открыть файл отчета ") + fileName);
    report->PreparedPages.LoadFromString(*bytes);
    QWidget* preview = StoreHost().ShowPreview(*report);
    // A file not shown is an error, not a finished run.
    if (!preview) throw std::runtime_error(W("Не удалось показать отчет ") + fileName);
    FRDesigner()->HookPreviewDestroy(preview, report);
  } catch (...) {
    Free(report);
    throw;
  }
  return -1;
}

void HandOverPreparedReport(TfrReport*& report, bool preview);

void FinishReportRun(TfrReport*& report, bool preview) {
  // A failure on the way (a data source that cannot open) frees the report as every other end does.
  try {
    HandOverPreparedReport(report, preview);
  } catch (...) {
    Free(report);
    throw;
  }
}

void HandOverPreparedReport(TfrReport*& report, bool preview) {
  BindHostServices();
  if (!report->RunPreparation()) {
    Free(report);
    return;
  }
  if (StoreHost().CallScript("SetFoxReportExport") != 0) {
    StoreHost().CallScript("ClearArrayForFoxDataSource");
    for (auto id : IssuedIds()) FoxDataSourceHandles().remove(id);
    IssuedIds().clear();
    for (auto& page : report->Pages) {
      if (!page->IsDialog()) continue;
      for (auto& object : page->Objects) {
        TzalDataSet* dataSet = WrappedDataSet(*object);
        if (!dataSet) continue;  // labels, edits, buttons: nothing to hand over
        if (auto* server = dynamic_cast<TzalZDFDataSet*>(dataSet)) {
          if (!server->Active()) server->Open();
          // The script gets a checked id of the data set, never its address.
          auto id = FoxDataSourceHandles().add(std::shared_ptr<TzalZDFDataSet>(server, [](TzalZDFDataSet*) {}));
          IssuedIds().push_back(id);
          StoreHost().CallScriptWithNumber("AddArrayForFoxDataSource", int64_t(id));
        } else if (auto* script = dynamic_cast<TzalZDADataSet*>(dataSet)) {
          if (!script->Active()) script->Open();
          script->CallObjectMethod("ADDARRAYFORFOXDATASOURCE");
        } else {
          StoreHost().Information("", dataSet->ClassName());
        }
      }
    }
    StoreHost().CallScript("TestOle");
    // The report stays with the designer component until the environment is torn down.
    report = nullptr;
    return;
  }
  if (preview) {
    QWidget* window = StoreHost().ShowPreview(*report);
    if (!window) {
      Free(report);
      throw std::runtime_error(W("Не удалось показать отчет"));
    }
    FRDesigner()->HookPreviewDestroy(window, report);
    report = nullptr;
    return;
  }
  StoreHost().Print(*report);
  Free(report);
}

}  // namespace zorv

// ---- Exports -------------------------------------------------------------------------------------

namespace {
struct UpgradeStream {
  std::string bytes;
};
}  // namespace

extern "C" void* FormArcUpgrade(const void* data, int32_t size, int32_t* outSize, void** stream) {
  auto* out = new UpgradeStream;
  const std::string input(static_cast<const char*>(data), data && size > 0 ? size_t(size) : 0);
  try {
    zorv::report::TfrReport report;
    report.AztecEnabled = zorv::ZDAEnvironment().AztecEnabled ? 1 : 0;
    report.PreparedPages.LoadFromString(input);
    // Reading and writing again brings every page to the current format.
    for (int i = 0; i < report.PreparedPages.Count(); ++i)
      report.PreparedPages.SaveObjects(i, report.PreparedPages.LoadObjects(i));
    out->bytes = report.PreparedPages.SaveToString();
  } catch (const std::exception&) {
    out->bytes = input;
  }
  if (outSize) *outSize = int32_t(out->bytes.size());
  if (stream) *stream = out;
  return out->bytes.data();
}

extern "C" int32_t MemoryStreamUpgradeClear(void* stream) {
  // The stream is emptied and, since no caller frees it, released here as well.
  auto* s = static_cast<UpgradeStream*>(stream);
  if (s) {
    s->bytes.clear();
    delete s;
  }
  return 0;
}
