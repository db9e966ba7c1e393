// The system's designer window: two file items that go past the template store, the designer
// component's OnDesignReport once the window is on screen, and the system's extra tools (merge
// cells, text-export settings of a variant, cells into external views, the technical preview).
#pragma once
#include <utility>
#include <vector>

#include <QEvent>
#include <QPointer>

#include "platform/report/designer.h"

class QAction;

namespace zorv {

class TzalFRDesignerForm : public report::TfrDesignerForm {
public:
  // The message the window posts itself when shown: OnDesignReport runs once it is on screen.
  static constexpr int kDesignReportMessage = 0x1001;

  TzalFRDesignerForm(report::TfrReport& report, report::TfrDesigner* designer, bool mainInstance,
                     QWidget* parent = nullptr);
  ~TzalFRDesignerForm() override;

  const bool MainInstance;
  QAction* Openfromfile1 = nullptr;  // "Загрузить из файла..."
  QAction* Savetofile1 = nullptr;    // "Сохранить в файл..."

  // A template file read past the template store; the report counts as changed afterwards.
  bool OpenFromFile();
  // Saved into a file past the template store (save permission only); the changed mark and the
  // document name stay as they were.
  bool SaveIntoFile();

  // The group-processing window of this designer window, made on first use.
  class TfrmAlgo* GroupProcessing();

  // The main designer window while one is open; nullptr otherwise.
  static TzalFRDesignerForm* Current();

  // Minimised by the user: the application's windows go down with it (enabled meanwhile);
  // restored (this window or one of them): they come back as they were and this one is active.
  bool MinimisedWithApplication() const { return minimisedWithApplication_; }

protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void MinimiseApplication();
  void RestoreApplication();
  // The application's windows back as they were before the minimise.
  void ReturnApplicationWindows();

  class TfrmAlgo* algo_ = nullptr;  // a child window: goes with this one
  bool minimisedWithApplication_ = false;
  // The application's windows minimised with this one, and whether each was enabled before.
  std::vector<std::pair<QPointer<QWidget>, bool>> applicationWindows_;
};

// The tools of the designer window, on one process-wide object.
class TTools {
public:
  // Registers the tools for a main designer window (the two variant tools only when the report's
  // header reports a variant) and adds them to the window; UnRegister takes them away.
  static void Register(TzalFRDesignerForm& form);
  static void UnRegister();

  // The selected memos of a report page as one memo: texts row by row (rows by top, each by left),
  // the rectangle their union. False on a dialog page or with nothing selected.
  static bool MergeCells(report::TfrDesignerForm& form);
  // The external views that export into the text file, saved for the variant through
  // "pro.SaveReportToVarExp"; the information box at the end. Raises the procedure's error.
  static void SaveTextExportSettings(report::TfrReport& report);
  // Selected memos and memos named "^..." become external views; external views get their legacy
  // name converted. The number of objects converted.
  static int ConvertToExternalViews(report::TfrDesignerForm& form);
};

}  // namespace zorv
