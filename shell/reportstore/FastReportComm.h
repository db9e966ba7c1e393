// The console side's road to reports: the report procedure table that the main window's request
// handler calls, and the TFastReportComm operations that prepare the report data-access
// environment from the session record and then call the table or the catalog dialogs. Every
// operation catches the errors of its work and hands them to the shell's report error handling
// under "TFastReportComm.<operation>". UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/guid.h"

namespace zorv {

struct TTHVar;

// Sub-kind 0 and the name look-up answer null, or an error text valid until the next call.
// The designer entries take the run mode as their fourth argument.
struct ReportProcedures {
  bool (*SetEnvironmentProc)(bool forCopy, const std::string& dbType, const std::string& tuneType) = nullptr;
  int32_t (*ShowArcReportProc)(const std::string& fileName, int32_t vm) = nullptr;
  int32_t (*PrintReportDialogProc)(const base::Guid* category, uint8_t keepPreviews, int32_t vm) = nullptr;
  int32_t (*PrintReportProc)(const base::Guid* templ, uint8_t preview, const base::Guid& variant, int32_t vm) = nullptr;
  int32_t (*DesignReportProc)(const base::Guid* templ, const base::Guid* variant, uint8_t runMode, int32_t vm) = nullptr;
  int32_t (*DesignNewReportProc)(const base::Guid* variant, uint8_t runMode, int32_t vm) = nullptr;
  // The engine tools of enterprise administration (installed with SetEngineToolHandlers).
  int32_t (*CallFunctionProc)(const std::string& a, const std::string& b, const std::string& array) = nullptr;
  int32_t (*ChangeFieldsProc)(const std::string& path, intptr_t owner) = nullptr;
  int32_t (*Szv4Proc)(const TTHVar& request) = nullptr;
  int32_t (*CopyTableProc)(const std::string& a, const std::string& b, intptr_t window, const std::string& c) = nullptr;
  int32_t (*CreateProProc)() = nullptr;
  int32_t (*OpenDatabaseProc)(const std::string& a, const std::string& b) = nullptr;
  int32_t (*CloseDatabaseProc)(const std::string& a) = nullptr;
  int32_t (*AddTableProc)(const std::string& a) = nullptr;
  bool (*GetNameByGUIDProc)(const base::Guid& item, uint8_t category, std::string& name) = nullptr;
  int32_t (*GetParentCategoryProc)(base::Guid& guid, int32_t& number, uint8_t byGuid) = nullptr;
};
ReportProcedures& ReportProcs();

// The engine-tool entries administration provides; kept and installed by InitReportCallbacks.
void SetEngineToolHandlers(const ReportProcedures& tools);

bool InitReportCallbacks();
void DoneReportCallbacks();

bool ResetReportEnvironment();
bool SetReportInteractive(bool flag);
int32_t ResolveReportCategory(std::string& guidText, int32_t& number, bool byGuid);
int32_t RunDataTransfer(const std::string& mode, const std::string& s1, const std::string& s2, const std::string& s3,
                        intptr_t object, const std::string& s4, const std::string& s5, const std::string& s6,
                        const std::string& s7, int32_t k1, int32_t k2, int32_t k3);
// The desktop program's data upgrade, run by the upgrade requests in place of RunDataTransfer;
// null in the library.
using DataUpgradeFn = int32_t (*)(const std::string& mode, const std::string& s1, const std::string& s2,
                                  const std::string& s3, intptr_t object, const std::string& s4, const std::string& s5,
                                  const std::string& s6, const std::string& s7, int32_t k1, int32_t k2, int32_t k3);
inline DataUpgradeFn DataUpgradeVariant = nullptr;

namespace TFastReportComm {

bool SetEnvironment();
bool SetEnvironmentForCopy(const std::string& dbType, const std::string& tuneType);
bool LoadReportDefault(const std::string& category, base::Guid& templateGuid, bool& preview);
void SetTemplateDefault(const std::string& category, int mode);
bool PrintReportDefault(const std::string& category, const std::string& variant, int mode);
bool SelectReportTemplate(const std::string& category, base::Guid& templateGuid, int kind, std::string& name,
                          bool& preview, bool& makeDefault, int mode, const std::string& caption, bool checkBoxes,
                          base::Guid& categoryOut, const std::string& itemFilter);
bool ZDA_SelectCategory(const std::string& startCategory, const std::string& caption, std::string& chosen,
                        std::string& name, bool checkBoxes);
int32_t RunReportDesigner(const std::string& category, const std::string& templ, const std::string& variant,
                          int32_t runMode);
int32_t PrintReportDialog(const std::string& category, const std::string& unused, bool keepPreviews);
// The one-print choice of SetTemplateDefault mode 2.
base::Guid& LastChosenTemplate();
bool& LastChosenPreview();

}  // namespace TFastReportComm

// The main window's kind-15 services by sub-kind, on the request's copy and the sender's record.
intptr_t ReportService(int sub, const TTHVar& request, TTHVar& caller);

// Installs the store into the shell's neighbour hooks and the environment's start and stop.
void InstallReportStore();

}  // namespace zorv
