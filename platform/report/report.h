// The report component: pages (report and dialog pages), the data dictionary, the header object,
// the system's additions (VM handle, error lists, preview action), stream and XML saving, and the
// preparation into pages.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/errorlist.h"
#include "platform/report/objects.h"
#include "platform/report/prepared.h"
#include "platform/report/reportdata.h"

class QWidget;

namespace zorv::report {

class TfrDialogForm;
class TfrBarCodeView;
enum class BarcodeKind : uint8_t;
class TfrDataSet;

enum class PageType : uint8_t { Report = 0, Dialog = 1 };

class TfrPage : public TfrObject {
public:
  explicit TfrPage(PageType type = PageType::Report);
  ~TfrPage() override;

  std::string Name;
  PageType Type;
  int32_t Width = 794, Height = 1123;  // pixels at 96 per inch (A4 for report pages)
  int32_t MarginLeft = 38, MarginTop = 38, MarginRight = 38, MarginBottom = 38;
  uint8_t Orientation = 0;  // 0 portrait, 1 landscape
  std::string Caption;      // dialog pages: the window's caption; "~" runs the page without showing it
  std::vector<std::string> Script;  // dialog pages: the activation script
  uint16_t PageId = 0;
  TfrReport* Report = nullptr;
  // The objects in list order (the tab order of a dialog page).
  std::vector<std::unique_ptr<TfrView>> Objects;

  // A dialog page's window while the report is prepared; nullptr otherwise.
  TfrDialogForm* Form() const { return form_.get(); }
  void SetForm(std::unique_ptr<TfrDialogForm> form);
  bool Shown = false;  // the dialog was shown in this run

  bool IsDialog() const { return Type == PageType::Dialog; }
  TfrView* FindObject(std::string_view name) const;  // without regard to case
  // Appends an object (named TypeName + the first free number when it has no name).
  template <class T>
  T* Add(std::unique_ptr<T> object) {
    T* raw = object.get();
    Insert(std::move(object));
    return raw;
  }
  void Insert(std::unique_ptr<TfrView> object);
  // A band across the page's width, and a memo of one text (split into lines); an empty name
  // takes the next free one.
  TfrBandView* AddBand(BandType type, std::string name, int y, int height, std::string dataSet = {});
  TfrMemoView* AddMemo(std::string name, int x, int y, int width, int height, std::string_view text);
  // A barcode of the kind whose text (an expression, as a memo's) is its value.
  TfrBarCodeView* AddBarCode(std::string name, BarcodeKind kind, int x, int y, int width, int height,
                             std::string_view text);
  std::unique_ptr<TfrView> Remove(TfrView* object);

  std::string ClassName() const override { return "TfrPage"; }
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;

private:
  std::unique_ptr<TfrDialogForm> form_;
};

// Report variables of the designer (name -> expression) and the band data sources the designer
// offers ("DialogForm._Orders").
struct TfrDataDictionary {
  std::vector<std::pair<std::string, std::string>> Variables;
  std::vector<std::string> BandDataSources;

  const std::string* FindVariable(std::string_view name) const;  // the expression; without regard to case
  void SetVariable(std::string name, std::string expression);
  void RemoveBandDataSource(std::string_view name);
  void Clear() {
    Variables.clear();
    BandDataSources.clear();
  }
};

class TfrReport : public TfrObject {
public:
  TfrReport();
  ~TfrReport() override;
  TfrReport(const TfrReport&) = delete;
  TfrReport& operator=(const TfrReport&) = delete;

  // ---- The engine's part ----
  std::vector<std::unique_ptr<TfrPage>> Pages;
  TfrDataDictionary Dictionary;
  std::string PrinterName;
  bool DoublePass = false;  // prepare twice (TotalPages); also done whenever a text uses TotalPages
  bool StoreInXML = false;  // save in the engine's XML form
  bool ExportMode = false;  // the engine is exporting (objects draw for an export filter)
  bool PrintingStream = false;  // the objects are read from or written to prepared pages
  uint8_t Permissions = 0xFF;   // what the preview lets the user do with the prepared report
  // Variables that scripts assign (an unknown name assigned becomes one), by upper-cased name.
  std::map<std::string, Value> Variables;
  TfrPreparedPages PreparedPages;
  // The owner: the designer component when the report is being designed, and the form it sits
  // on; dialog windows are parented on that form.
  std::string OwnerClassName;
  QWidget* OwnerForm = nullptr;
  // Data sets of the window that holds the report, found by name after the report's own.
  std::function<TfrDataSet*(std::string_view name)> OwnerDataSets;
  // The date and time a preparation started ([Date], [Time]); a test may fix the clock.
  std::function<data::DateTime()> Clock;

  // ---- The system's additions ----
  TNVReportData ReportData;
  std::function<void(TfrReport& sender, int action, TfrPreparedPages& pages)> OnPreviewAction;
  int32_t VMHandle = 0;
  std::string SourceFileName;
  std::string CurrentLabel;
  int32_t LabelStatus = -1;
  std::string LabelMessage;
  uint8_t AztecEnabled = 1;
  TErrorWarningList ErrorList;
  std::vector<std::string> MessageList;

  // Empties the report: no pages, an empty dictionary, the header reset.
  void Clear();
  // A new page named "Page" + the first free number from 1, with the next page identifier.
  TfrPage* AddPage(PageType type = PageType::Report);
  TfrView* FindObject(std::string_view name) const;  // on any page, without regard to case
  TfrPage* FindPage(std::string_view name) const;
  int PageIndex(const TfrPage* page) const;
  // Hands VMHandle to every non-visual object.
  void PassVMHandle();

  // The report stream (the header block, then the engine's data); XML when StoreInXML is set.
  std::string SaveToString() const;
  // Clears the report, then reads it. Raises ReportLoadError for a stream it cannot read; the
  // report is then empty.
  void LoadFromString(std::string_view data);
  std::string SaveToXml() const;

  // Prepares the report into PreparedPages: the data-refresh step, the dialog pages, the design
  // pages. False when a dialog was cancelled or the preparation was refused (one runs already).
  // Errors of the preparation reach the caller after the wait window is closed.
  bool RunPreparation();

  std::string ClassName() const override { return "TfrReport"; }
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

// Calls OnPreviewAction with the report as the sender when it is assigned.
void FireReportPreviewAction(TfrReport& report, int action, TfrPreparedPages& pages);

}  // namespace zorv::report
