// The report side's view of the data-access environment (the user, the databases, the data
// server's read-all operation and stored procedures, the routines run after a database opens),
// answered from the store's environment and its data session.
#pragma once
#include "shell/reports/ReportNeighbours.h"

namespace zorv {

class StoreReportEnvironment : public TzalReportEnvironment {
public:
  ReadAllResult ReadAll(const std::string& dataServerClass, const std::vector<data::Value>& parameters) override;
  std::string Value(std::string_view key) const override;
  void AddAfterOpenRoutine(bool system, const void* owner, std::function<void()> routine) override;
  void RemoveAfterOpenRoutines(const void* owner) override;
  void RunProcedure(const std::string& name, std::vector<data::Value>& values) override;
};

// The one environment the store installs for the report side.
StoreReportEnvironment& TheStoreReportEnvironment();

}  // namespace zorv
