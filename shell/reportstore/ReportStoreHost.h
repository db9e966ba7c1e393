// What the report store reaches of its neighbours through replaceable functions: the engine's
// preview, print and designer (the designer's entry points are built elsewhere), the template and
// category choice dialogs, the script functions of the shell's VM session and the message boxes.
// The defaults are the real ones where they exist; tests put fakes here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "shell/core/ScriptCall.h"

class QWidget;

namespace zorv {
namespace data {
class DataSet;
}
namespace report {
class TfrReport;
class TfrPreparedPages;
}

// The result and the settings of a template choice (the template dialog's show routines).
struct TemplateChoice {
  int32_t mode = 1;
  base::Guid category;     // in/out
  base::Guid templateGuid; // in/out
  std::string name;        // in/out
  std::string itemFilter;
  bool folderChoice = false;
  bool allowNone = false;
  bool makeDefault = false;  // out
  bool preview = true;       // in/out
  bool checkBoxes = false;
  bool keepPreviews = false;
  std::string caption;
  std::string body;  // out: the template's bytes (the print choice)
};

// The category choice dialog.
struct CategoryChoice {
  int32_t mode = 1;
  base::Guid category;  // in/out
  std::string name;     // in/out
  bool folderChoice = false;
  bool checkBoxes = false;
  std::string caption;
};

// A template the designer opens or saves through the template dialog: name, bytes, GUID, system
// flag and number in and out.
struct DesignerTemplate {
  int32_t mode = 1;
  std::string name, body;
  base::Guid guid;
  bool system = false;
  int32_t id = 0;
};

// A pick list over a data set's rows: column captions and fields separated by ";".
struct PickList {
  std::string caption, columnCaptions, columnFields;
};

struct ReportStoreHost {
  // Shows the prepared report in the engine's preview, not modal; answers the window (which is
  // destroyed when it closes).
  std::function<QWidget*(report::TfrReport& report)> ShowPreview;
  // Prints the prepared report through the engine's print dialog.
  std::function<void(report::TfrReport& report)> Print;
  // The engine's designer with the system's designer window, modal, on the report.
  std::function<void(report::TfrReport& report)> Design;
  // The template dialog: the print choice (keep-previews flag, out preview) and the choice of
  // SelectReportTemplate (every field in/out). True when the dialog closed with OK.
  std::function<bool(TemplateChoice& choice)> ChoosePrintTemplate;
  std::function<bool(TemplateChoice& choice)> SelectReportTemplate;
  std::function<bool(CategoryChoice& choice)> SelectCategory;
  // The designer's open and save dialogs over the template catalog; true on OK.
  std::function<bool(DesignerTemplate& t)> OpenTemplate;
  std::function<bool(DesignerTemplate& t)> SaveTemplate;
  // The pick list over the data set's rows; true on OK (the data set on the chosen row).
  std::function<bool(data::DataSet& rows, const PickList& list)> PickRow;
  // The preview's electronic-export program window (modal) and the text data file export.
  std::function<void(report::TfrReport& report)> ExportProgram;
  std::function<void(report::TfrReport& report, report::TfrPreparedPages& pages)> ExportTextFile;
  // Runs a code block in the shell (its export "RunBlueFunction"); the text the script left.
  std::function<std::string(const std::string& codeBlock)> RunShellFunction;
  // The barcode manager: pictures from the generated file onto the prepared pages.
  std::function<void(const std::string& file, report::TfrPreparedPages& pages)> PlaceBarcodes;
  // A plain script function of the shell's VM session without arguments; its answer as an
  // integer (logical true: 1).
  std::function<intptr_t(const std::string& name)> CallScript;
  std::function<intptr_t(const std::string& name, int64_t number)> CallScriptWithNumber;
  // A method of the script object of a data set over script objects, without arguments.
  std::function<void(intptr_t object, const std::string& method)> CallObjectMethod;
  // A plain script function with arguments in their order (the data transfer's HBR_Upgrade).
  std::function<intptr_t(const std::string& name, const std::vector<XbsArg>& args)> CallScriptWithArgs;
  // Warning (one OK) and information boxes; the question box answers true for OK.
  std::function<void(const std::string& caption, const std::string& text)> Warning;
  std::function<void(const std::string& caption, const std::string& text)> Information;
  std::function<bool(const std::string& text)> Confirm;
  // The shell's busy panel without a form.
  std::function<void(const std::string& text)> ShowBusy;
  std::function<void()> HideBusy;
  // Whether a report preview is shown modally now.
  std::function<bool()> ModalPreviewShown;
};

ReportStoreHost& StoreHost();
// Puts every function back to its default.
void ResetStoreHost();

}  // namespace zorv
