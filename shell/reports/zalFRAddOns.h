// The system's function library of report expressions ("ЗОРВ-5"): the enterprise card, the user,
// enterprise settings, numbers, sums and dates in words, dialog pages of the report, a folder
// choice and the chart of accounts. It keeps the reference data these need in memory and reloads
// it before every preparation (the engine's data-refresh hook) and when a database is opened.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/registry.h"
#include "shell/reports/ReportNeighbours.h"

namespace zorv {

class TzalFRAddOnsLibrary : public report::TfrFunctionLibrary {
public:
  TzalFRAddOnsLibrary();
  void DoFunction(int index, const report::MethodArgs& args, report::Value& result) override;

  void RestoreDefaultProps();
  // After an enterprise database is opened: settings, currencies and their words, the firm card.
  void EnterpriseReload();
  // After the system database is opened: number and month words, the firm card.
  void SystemReload();
  // The engine's data-refresh hook: both reloads as the environment has databases; an error is
  // shown and the preparation goes on with what was loaded.
  void DataRefresh();

  std::string EffectiveLanguage() const;
  std::string EffectiveCurrency() const;

  // The state, as the functions and the reloads leave it.
  report::Value Language, Currency;  // null: the base language and currency
  int32_t Accuracy = -1;             // -1: the currency's own
  std::string Base_Lang;
  std::string Base_Curr;
  int32_t Curr_Accur = 0;
  int32_t Acc_Len = 10;
  int32_t Date_Beg = 0;  // Julian day; 0 none
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::optional<std::map<std::string, report::Value, NoCaseLess>> FirmCard;
  std::optional<std::map<std::string, report::Value, NoCaseLess>> AuthorizationSettings;

private:
  ReadAllResult ReadTable(const std::string& name);
  ReadAllResult ReadQuery(const std::string& text);
  void LoadFirmCard();
  std::string FormatAccount(const std::string& argument);
  bool CodeListed(const std::string& table, const std::string& code);
  std::string LanguageError(const std::string& language, const std::string& message);

  std::vector<std::pair<std::string, std::string>> accountFormats_;
  bool accountFormatsLoaded_ = false;
};

// Module start: registers the library with the engine, its reloads with the environment's lists
// and its refresh as the engine's data-refresh hook. Module end undoes all of it and empties the
// caches and word tables.
void InitReportAddOns();
void DoneReportAddOns();
// The registered library; nullptr outside InitReportAddOns ... DoneReportAddOns.
TzalFRAddOnsLibrary* ReportAddOns();

}  // namespace zorv
