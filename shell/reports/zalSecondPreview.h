// The technical preview of a template: its objects without data, showing their names and formulas
// (optionally only those a filter expression lets through), or a check report that marks in red
// the names and tax codes that break the rules of electronic reporting.
#pragma once
#include <functional>
#include <string>

#include "platform/report/preview.h"
#include "platform/report/report.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QTabWidget;

namespace zorv {

struct TechnicalPreviewSettings {
  bool showName = true;
  bool showFormula = false;
  bool showFrame = false;
  std::string filter;  // Windows-1251; the "none" item or an expression over [@1.<property>]
  int activePage = 0;  // 0 structure, 1 check reports
  int protocol = 0;    // 0 names and tax codes, 1 overlapping objects
};

// The filter item that means no filter.
std::string NoFilterText();

// The template's design pages as prepared pages of its memo-like objects (no data).
void BuildStructurePreview(report::TfrReport& designed, const TechnicalPreviewSettings& settings,
                           report::TfrPreparedPages& out);
// The check report of names and tax codes.
void BuildCheckReport(const report::TfrReport& designed, report::TfrPreparedPages& out);

// Runs the chosen preview or check report and shows it (a modal preview by default); the designed
// report is the engine's current one again afterwards, also after a failure.
void RunTechnicalPreview(report::TfrReport& designed, const TechnicalPreviewSettings& settings,
                         const std::function<void(report::TfrReport&)>& show = {},
                         const std::function<void(const std::string&)>& inform = {});

class TfrmSecondPreViewForm : public report::TNVSavePosForm {
public:
  explicit TfrmSecondPreViewForm(QWidget* parent = nullptr);
  ~TfrmSecondPreViewForm() override;  // writes the settings

  TechnicalPreviewSettings Settings() const;

  QTabWidget* Pages = nullptr;
  QComboBox* cmbFilter = nullptr;
  QCheckBox* chkName = nullptr;
  QCheckBox* chkFormula = nullptr;
  QCheckBox* chkBorder = nullptr;
  QListWidget* lbProtokol = nullptr;
};

}  // namespace zorv
