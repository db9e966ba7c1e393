// The report module's front door: design a new report or a stored template, run a template with
// progress, let the user choose a template of a category and run it, show a prepared report from a
// file; the common end of every run; and the exports that convert stored prepared reports to the
// current page format. UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/guid.h"
#include "platform/base/handles.h"

struct DynVMSession;

namespace zorv {
namespace report {
class TfrReport;
}

// A VM session as the entry points and reports carry it: a 32-bit id of a handle table (the same
// session keeps its id), and the session back from an id (nullptr for an unknown one).
int32_t VMSessionHandle(DynVMSession* session);
DynVMSession* VMSessionOf(int32_t handle);

// Binds the four host services the engine's changed code calls (all or none); raises naming the
// first export that is missing.
void BindHostServices();
bool HostServicesBound();
void UnbindHostServices();

class TzalZDFDataSet;
// The data sets a run handed to the script side, by the ids the script received.
base::HandleTable<TzalZDFDataSet>& FoxDataSourceHandles();

// -1 while a report preview is shown modally, else 0.
int32_t CheckNoModalPreview();

int32_t DesignNewReport(const base::Guid* variantGuid, uint8_t runMode, int32_t vmHandle);
int32_t DesignTemplate(const base::Guid* templateGuid, const base::Guid* variantGuid, uint8_t runMode,
                       int32_t vmHandle);
int32_t RunTemplateWithProgress(const base::Guid* templateGuid, uint8_t preview, const base::Guid& variantGuid,
                                int32_t vmHandle);
// Prepares the template straight into a file, without a preview: PDF or XLSX by the name's
// extension (a full path, Windows-1251). Raises Z5ShowWarning saying why nothing was written.
int32_t RunTemplateToFile(const base::Guid* templateGuid, const std::string& fileName, const base::Guid& variantGuid,
                          int32_t vmHandle);
int32_t RunChosenTemplate(const base::Guid* categoryGuid, uint8_t keepPreviews, int32_t vmHandle);
int32_t ShowReportFile(const std::string& fileName, int32_t vmHandle);

// Prepares the report, then hands its data sets to the script side, previews or prints it. Takes
// the report over: `report` is null on return.
void FinishReportRun(report::TfrReport*& report, bool preview);

}  // namespace zorv

// A stored prepared report's page stream in the current page format: the address of a memory
// stream's bytes (the stream in `stream`, its size in `outSize`). A stream the loader does not
// accept comes back as an unchanged copy.
extern "C" __attribute__((visibility("default"))) void* FormArcUpgrade(const void* data, int32_t size, int32_t* outSize,
                                                                       void** stream);
// Empties the memory stream FormArcUpgrade answered, and frees it.
extern "C" __attribute__((visibility("default"))) int32_t MemoryStreamUpgradeClear(void* stream);
