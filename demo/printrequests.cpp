/*
 * Writes the table file first and registers it in the container second. The first step fails by
 * returning false, the second by throwing; both reach the caller as false, with the text if
 * `error` is given.
 */
#include "printrequests.h"

#include "demo/reports/tradereports.h"
#include "dbfwrite.h"
#include "platform/sql/dbc.h"

namespace zorv::demo {

bool writePrintRequests(const std::string& folder, const std::string& dbc, std::string* error) {
  const std::string name = kPrintRequestTable;
  if (!writeDbf(folder + name + ".dbf", {{"USERNAME", 'C', 16}, {"NUM", 'C', 10}}, {},
                {{"USERNAME", "UPPER(USERNAME)"}})) {
    if (error) *error = "cannot write " + folder + name + ".dbf";
    return false;
  }
  try {
    sql::Container::addTable(dbc, name, name + ".dbf");
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

}  // namespace zorv::demo
