// The text data file of a prepared tax or statistical report: a commented header with the form's
// codes and period, one comma-separated line per row code, and the arrays as a small markup
// block. Every external or cells view that is archived contributes its printed value.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/report/values.h"

namespace zorv {

namespace report {
class TfrPreparedPages;
class TfrView;
}  // namespace report
class TfrExternalView;

// The form's codes and period as the system database gives them for a template.
struct FormInfo {
  std::string formCode;
  int32_t periodStart = 0, periodEnd = 0;  // Julian days
  std::string okud;
  std::string variant;
};

// What the export needs of its neighbours: the system database, the enterprise, the variant pick
// list of the report store, and a place to save.
class ExportToSVServices {
public:
  virtual ~ExportToSVServices() = default;
  // The form information of the template ("pro.get_formainfo"); nothing when it cannot be read.
  virtual std::optional<FormInfo> ReadFormInfo(const base::Guid& templateGuid, bool variantFromDatabase) = 0;
  // The environment's database type ("C", "W" ...).
  virtual std::string DatabaseType() = 0;
  // The enterprise's code, as [FIRM('lbl_code')] prints it.
  virtual std::string EnterpriseCode() = 0;
  // The user's variant choice (no automatic choice); nothing when cancelled.
  virtual std::optional<std::string> ChooseVariant() = 0;
  // The file to write, asked in a save dialog opened in `folder`; nothing when cancelled.
  virtual std::optional<std::string> AskFileName(const std::string& folder) = 0;
};

// The services over the report environment: the procedure through the data server, the database
// type and the enterprise code from the environment, the variant choice handed in (the report
// store's), the save dialog.
class EnvironmentExportServices : public ExportToSVServices {
public:
  std::function<std::optional<std::string>()> chooseVariant;  // nothing: the default variant
  std::optional<FormInfo> ReadFormInfo(const base::Guid& templateGuid, bool variantFromDatabase) override;
  std::string DatabaseType() override;
  std::string EnterpriseCode() override;
  std::optional<std::string> ChooseVariant() override;
  std::optional<std::string> AskFileName(const std::string& folder) override;
};

// A cell the file cannot hold as it is; the message names the cell.
class ExportToSVError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TToolExportToSV {
public:
  // The decimal separator the printed numbers use (the user's locale).
  explicit TToolExportToSV(char decimalSeparator = ',') : decimalSeparator_(decimalSeparator) {}

  std::string LastType;
  std::string LastText;
  report::Value LastValue;

  // The file's lines (Windows-1251). Raises ExportToSVError for a value that would break the file.
  std::vector<std::string> BuildLines(const report::TfrPreparedPages& pages, const base::Guid& templateGuid,
                                      ExportToSVServices& services);
  // Builds the file and writes it where the user says ("Export" under the user's data folder
  // first). False when cancelled; raises ExportToSVError and std::runtime_error for failures.
  bool Execute(const report::TfrPreparedPages& pages, const base::Guid& templateGuid, ExportToSVServices& services);
  // The text of a view's printed value by its display format; sets LastType, LastText, LastValue.
  std::string FormatValue(const report::TfrView& view);

private:
  char decimalSeparator_;
};

// Lines joined by CR LF, each ended by one.
std::string JoinCrLf(const std::vector<std::string>& lines);

}  // namespace zorv
