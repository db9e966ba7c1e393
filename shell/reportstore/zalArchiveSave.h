// The archive of a computed form variant: the values of the external views marked for the archive,
// single values by name and groups of cells (one ArrayNum) as serialised script arrays, stored
// with the procedure "pro.SaveReportToVar" (a head call, one call per value and per array).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/dataserver/variant.h"

namespace zorv {
namespace report {
class TfrView;
class TfrPreparedPages;
class TfrReport;
}  // namespace report
class TfrExternalView;

// The value of an external view: its type letter, its text and, for numbers, the number.
struct ArchiveValue {
  char letter = 'C';
  std::string text;
  std::optional<double> number;
};
// `decimal` and `thousands` are the separators in force; `oem` converts texts to CP866.
ArchiveValue GetViewValue(const TfrExternalView& view, bool oem, char decimal, char thousands);

// The store's procedure as the archive routines drive it; tests record the calls.
class ArchiveCaller {
public:
  virtual ~ArchiveCaller() = default;
  virtual void Prepare(const std::vector<dataserver::Variant>& head) = 0;
  virtual void Execute(const std::vector<dataserver::Variant>& row) = 0;
  // Called once every value went out; a Close without it drops what was sent.
  virtual void Commit() {}
  virtual void Close() = 0;
};
// "pro.SaveReportToVar" on the data server: each execute sends the head followed by the row. The
// whole save is one transaction of the report environment's session, taken in turn with the other
// desktops' archive saves: a failure or a kill in the middle leaves nothing of it, and a rollback
// never undoes another desktop's save.
std::unique_ptr<ArchiveCaller> ServerArchiveCaller();

struct ArchiveOptions {
  bool fromPages = true;      // the prepared pages' routine (else the template's)
  bool consoleDatabase = false;  // ZorvDBType "C" or "W"
  uint8_t runMode = 0;
  base::Guid variant;
  std::string variantCode;
  std::string sourceFileName;
  std::string preparedBytes;  // the prepared report (pages routine)
  char decimal = ',', thousands = ' ';
};

// Collects the archived objects of the pages (page index, objects in list order) and makes the
// calls. Raises "Массив <n> описан некорректно" for a horizontal array whose columns disagree;
// an unreadable number stops the save naming its object. The caller is closed in every case.
void SaveArchive(const std::vector<std::vector<const report::TfrView*>>& pages, const ArchiveOptions& options,
                 ArchiveCaller& caller);

}  // namespace zorv
