#include "shell/reports/ReportModule.h"

#include <memory>
#include <string>

#include "platform/base/module.h"
#include "platform/report/filters.h"
#include "platform/report/hooks.h"
#include "shell/reports/frCheckControls.h"
#include "shell/reports/frDataControls.h"
#include "shell/reports/frADOObjects.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/frSetOrder.h"
#include "shell/reports/frNalogReport.h"
#include "shell/reports/zalAztecView.h"
#include "shell/reports/zalFRAddOns.h"

namespace zorv {

void InstallReportHostResolver() {
  // The shell's own module: the exports live beside this code, in the program or the library.
  auto module = std::make_shared<base::Module>(base::Module::ofAddress(reinterpret_cast<const void*>(&InstallReportHostResolver)));
  report::SetHostResolver([module](std::string_view name) -> void* {
    return module->loaded() ? module->symbol(name) : nullptr;
  });
}

void StartReportModule() {
  InstallReportHostResolver();
  InitReportAddOns();
  RegisterExternalViews();
  RegisterNalogReport();
  RegisterAztecView();
  RegisterCheckControls();
  RegisterDataControls();
  RegisterZDADataSetObjects();
  RegisterADOObjects();
  RegisterSetOrderTool();
  report::RegisterStandardExportFilters();
}

void EndReportModule() {
  report::UnRegisterStandardExportFilters();
  UnRegisterSetOrderTool();
  UnRegisterCheckControls();
  UnRegisterDataControls();
  UnRegisterZDADataSetObjects();
  UnRegisterADOObjects();
  UnRegisterAztecView();
  UnRegisterNalogReport();
  UnRegisterExternalViews();
  DoneReportAddOns();
  report::SetHostResolver(nullptr);
}

}  // namespace zorv
