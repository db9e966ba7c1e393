/*
 * Holds the one shared ReportNeighbours, the column lookup by name and the default stored
 * procedure call, which raises for every name.
 */
#include "shell/reports/ReportNeighbours.h"

#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/report/text.h"

namespace zorv {

ReportNeighbours& GetReportNeighbours() {
  static ReportNeighbours neighbours;
  return neighbours;
}

size_t ReadAllResult::Column(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    // Trailing blanks are cut from the column's name but not from the asked one: "CODE  " is found
    // by "code". The first match wins.
    std::string_view field = fields[i].first;
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (base::equalNoCase1251(field, name)) return i;
  }
  throw std::runtime_error(report::W("Поле '") + std::string(name) + report::W("' не найдено"));
}

void TzalReportEnvironment::RunProcedure(const std::string& name, std::vector<data::Value>&) {
  throw std::runtime_error(report::W("Хранимая процедура ") + name + report::W(" недоступна"));
}

}  // namespace zorv
