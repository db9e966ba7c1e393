// The report designer: the designer component with its events and permissions, and its window:
// page tabs, a canvas per page (bands and objects drawn as in the preview, selection, moving and
// sizing on a grid, a rubber band), undo and redo, the clipboard, the palette of object kinds from
// the registries, the inspector over the selected object's property list, the File menu, the
// "Сервис" menu and the modified mark.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "platform/report/preview.h"
#include "platform/report/report.h"

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTableWidget;
class QToolBar;

namespace zorv::report {

class TfrDesignerForm;

// The display-format editor: a category (text, number, date, time, logical), its type (the
// engine's five; every category but the first adds "Переменная", the format of a variable's text)
// and the format text or variable name.
class TfrFormatEditor : public QDialog {
public:
  explicit TfrFormatEditor(const TfrView& view, QWidget* parent = nullptr);
  // The chosen format into the object (after OK).
  void Apply(TfrView& view) const;

  class QListWidget* Categories = nullptr;
  class QListWidget* Types = nullptr;
  class QLineEdit* VariableName = nullptr;  // beside "Имя переменной :"; only for "Переменная"
  class QLineEdit* FormatText = nullptr;    // the own format of type 4

private:
  void FillTypes();
  int32_t base_;  // decimals and separator of the object's format
};

// Permission bits of the designer (set process-wide by the report environment).
enum DesignerPermission : uint32_t { dpSave = 1, dpPrint = 2 };

// The designer component: one per module, the first made is FirstInstance.
class TfrDesigner {
public:
  TfrDesigner();
  ~TfrDesigner();
  TfrDesigner(const TfrDesigner&) = delete;
  TfrDesigner& operator=(const TfrDesigner&) = delete;
  static TfrDesigner* FirstInstance();

  // The window is on screen.
  std::function<void(TfrDesignerForm& form)> OnDesignReport;
  // A new report was made in the window.
  std::function<void(TfrDesignerForm& form)> OnNewReport;
  // Open and save in place of the file dialogs (the template store): when set, they alone decide;
  // true when the report was opened or saved.
  std::function<bool(TfrDesignerForm& form)> OnLoadReport;
  std::function<bool(TfrDesignerForm& form, bool saveAs)> OnSaveReport;
  uint32_t Permissions = dpSave | dpPrint;

  // Opens the designer window over the report, modally; true when the report was changed.
  // `fileName`: the file the report was loaded from, which Save writes back (empty: Save asks).
  bool DesignReport(TfrReport& report, const std::string& fileName = {});
};

// The canvas of one page, at 1:1 in report units.
class TfrDesignPage : public QWidget {
public:
  TfrDesignPage(TfrDesignerForm& form, TfrPage& page, QWidget* parent);
  TfrPage& Page() const { return page_; }
  QSize sizeHint() const override;

  static constexpr int kGrid = 4;
  static constexpr int kHandle = 6;  // the sizing handle at the bottom-right corner

  // The object under a point: objects before bands, the last drawn first; nullptr when none.
  TfrView* ObjectAt(QPoint at) const;
  // The rubber band being drawn (empty when none).
  QRect RubberBand() const { return drag_ == Drag::Band ? QRect(start_, band_).normalized() : QRect(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The designer's keys act here too: the scroll area around the canvas would take the arrows.
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Band: a press on empty paper or on an unselected band draws a selection rectangle; a click
  // without a drag selects what was under it.
  enum class Drag { None, Move, Size, Band };
  TfrDesignerForm& form_;
  TfrPage& page_;
  Drag drag_ = Drag::None;
  QPoint start_;
  QPoint band_;                      // the rubber band's moving corner
  TfrView* pressed_ = nullptr;       // what the press of a rubber band hit
  bool addToSelection_ = false;
};

class TfrDesignerForm : public TNVSavePosForm {
public:
  TfrDesignerForm(TfrReport& report, TfrDesigner* designer = nullptr, QWidget* parent = nullptr);
  ~TfrDesignerForm() override;

  TfrReport& Report() const { return report_; }
  TfrDesigner* Designer() const { return designer_; }
  uint32_t Permissions() const;

  // The modified mark (shown as "*" in the caption).
  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  // The current document's file name as the file system spells it (empty for a new report).
  std::string DocumentName;

  // Pages.
  int CurrentPageIndex() const;
  TfrPage* CurrentPage() const;
  void SetCurrentPage(int index);
  TfrPage* AddPage(PageType type);
  void RemoveCurrentPage();
  // Rebuilds tabs, canvases and inspector from the report (after load or new).
  void Reload();

  // Selection.
  const std::vector<TfrView*>& Selection() const { return selection_; }
  void Select(TfrView* view, bool add = false);
  void ClearSelection();
  void DeleteSelection();
  // Inserts an object of the class (a built-in kind name "Memo", "Band", "Picture", "Line" or a
  // registered class) on the current page at a grid point; nullptr when the class is unknown. A band
  // asks for its kind first (nullptr when that is cancelled).
  TfrView* InsertObject(const std::string& className, QPoint at);
  // The band kind list ("frBandTypeForm"); nothing when cancelled.
  std::optional<BandType> ChooseBandType();
  // The palette's class for the next click on the canvas; empty: select.
  std::string PendingClass;
  // Moves or sizes every selected object by a grid-snapped amount.
  void MoveSelection(int dx, int dy);
  void SizeSelection(int dx, int dy);
  // Selects the objects of the current page that the rectangle meets; bands only when it holds
  // them whole (a band lies under everything).
  void SelectInRect(const QRect& rect, bool add);

  // The selected objects on the clipboard (as object records, so another designer window reads
  // them too); Cut removes them after.
  static const char* ClipboardFormat() { return "application/x-zorv-report-objects"; }
  void CopySelection();
  void CutSelection();
  // The clipboard's objects onto the current page, selected; an object of a kind the page does not
  // take (a band on a dialog page, a dialog control on a report page) is left out, a name in use
  // gives way to a new one. False when nothing was pasted.
  bool Paste();

  // Undo and redo over whole-report snapshots: every change marks the report modified, which
  // records one step; a new or loaded report starts the history again.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();
  // The changes between BeginChange and EndChange (a mouse drag) are one step.
  void BeginChange();
  void EndChange();
  static constexpr size_t kUndoDepth = 100;

  // File commands. The dialogs ask through ChooseFile (tests replace it): the chosen file name,
  // empty when cancelled.
  std::function<std::string(bool save, const std::string& suggested, const std::string& filter)> ChooseFile;
  // New and Open replace the report: a changed one is offered for saving first (false: kept).
  bool FileNew();
  // Reads a template file; false (and a message) when it cannot be read.
  bool FileOpen();
  bool OpenFile(const std::string& fileName);
  bool FileSave();
  // Only with the save permission.
  bool FileSaveAs();
  bool SaveToFile(const std::string& fileName);
  // Prepares the report, shows collected messages, then the preview (PreviewShown replaces the
  // window in tests).
  void Preview();
  std::function<void(TfrReport&)> PreviewShown;

  // Help (F1) on the focused control: its "helpContext" property is the topic (as the preview's).
  void ShowHelp();
  std::function<void(const std::string& file, int context)> OpenHelp = OpenHelpInViewer;

  // Memo text editor; asks "Сохранить изменения?" when cancelled after a change.
  bool EditMemo(TfrView& view);
  // The display-format editor over the view; true after OK.
  bool EditDisplayFormat(TfrView& view);
  // The same editor for any text property (the string-list editor of "Items", "Script" ...).
  bool EditText(TfrObject& object, const std::string& property);

  // Widgets.
  QMenuBar* MenuBar = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* ToolsMenu = nullptr;  // "Сервис"
  QAction* SaveAsAction = nullptr;
  QAction* UndoAction = nullptr;
  QAction* RedoAction = nullptr;
  QAction* CutAction = nullptr;
  QAction* CopyAction = nullptr;
  QAction* PasteAction = nullptr;
  QToolBar* MainToolBar = nullptr;
  QToolBar* Palette = nullptr;
  QTabWidget* Tabs = nullptr;
  QTableWidget* Inspector = nullptr;

  // Adds the registered designer tools to "Сервис" and the tool bar (22 x 22 buttons);
  // called on creation, again after tools were registered.
  void AddTools();
  // The inspector over the first selected object (or the page when none).
  void RefreshInspector();
  void RefreshInspectorValues();  // the shown values again, rows and editors kept
  void RefreshCanvas();
  void FillPalette();

protected:
  // A changed report asks whether to save it first (when saving is allowed).
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // "Сохранить изменения?" over a changed report: true when it may be replaced or closed.
  bool MayDropChanges();
  friend class TfrDesignPage;
  // Delete, Escape and the arrows on the selection; false for any other key.
  bool DesignKey(QKeyEvent* event);
  void UpdateCaption();
  void UpdateEditActions();
  TfrObject* InspectedObject() const;
  void InspectorEdited(int row);
  std::string Snapshot();
  void ResetHistory();
  void RecordChange();
  void RestoreSnapshot(const std::string& snapshot);

  TfrReport& report_;
  TfrDesigner* designer_;
  bool modified_ = false;
  bool filling_ = false;  // the inspector is being filled: no edits
  std::vector<TfrView*> selection_;
  std::vector<QAction*> toolActions_;
  std::string snapshot_;  // the report as it stands after the last recorded step
  std::vector<std::string> undo_, redo_;
  int changeDepth_ = 0;
  bool changedInside_ = false;
  bool restoring_ = false;
};

// What happens while one lives is one step of the designer's undo.
class DesignerChange {
public:
  explicit DesignerChange(TfrDesignerForm& form) : form_(form) { form_.BeginChange(); }
  ~DesignerChange() { form_.EndChange(); }
  DesignerChange(const DesignerChange&) = delete;
  DesignerChange& operator=(const DesignerChange&) = delete;

private:
  TfrDesignerForm& form_;
};

// The file filter of Save As: report, XML report, template and dictionary files.
const char* DesignerFileFilter();

}  // namespace zorv::report
