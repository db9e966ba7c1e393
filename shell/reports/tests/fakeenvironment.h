// A report data-access environment over the demo's reference tables, standing in for the data
// server: tables by name, the two queries the function library sends, and values by key.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/reports/reftables.h"
#include "shell/reports/ReportNeighbours.h"

namespace zorv::test {

class FakeEnvironment : public TzalReportEnvironment {
public:
  FakeEnvironment();
  ReadAllResult ReadAll(const std::string& dataServerClass, const std::vector<data::Value>& parameters) override;
  std::string Value(std::string_view key) const override;
  void AddAfterOpenRoutine(bool system, const void* owner, std::function<void()> routine) override;
  void RemoveAfterOpenRoutines(const void* owner) override;
  void RunProcedure(const std::string& name, std::vector<data::Value>& values) override;
  // Stored procedures by name; a missing one raises as the base does.
  std::map<std::string, std::function<void(std::vector<data::Value>&)>> procedures;

  std::map<std::string, std::string> values;       // by key
  std::map<std::string, demo::ReferenceTable> tables;  // by lower-case name, without "zorv5pro!"
  std::vector<std::string> reads;                  // table names and "query" as they were asked for
  struct Routine {
    bool system;
    const void* owner;
    std::function<void()> run;
  };
  std::vector<Routine> routines;
};

}  // namespace zorv::test
