// The preview of a prepared report: pages at a zoom, page box, find, print, open and save of
// prepared reports, the export menu; and the system's additions: the five buttons of the
// electronic outputs, the ruler line, the settings under the engine's registry key, the window
// list of the main window, and the search for a missing help file.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "platform/report/report.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QAction;

namespace zorv::report {

// The engine's registry root (current user).
inline constexpr const char* kEngineRegistryKey = "Software\\FastReport\\Zorv5";

// A dialog that keeps its place and size under "Form\<class name>" of the engine's key.
class TNVSavePosForm : public QDialog {
public:
  TNVSavePosForm(std::string className, QWidget* parent = nullptr);
  ~TNVSavePosForm() override;

  const std::string& Section() const { return section_; }  // "Form\TfrPreviewForm"
  bool ReadBool(const std::string& name, bool def) const;
  int ReadInteger(const std::string& name, int def) const;
  std::string ReadString(const std::string& name, const std::string& def) const;
  void WriteBool(const std::string& name, bool value);
  void WriteInteger(const std::string& name, int value);
  void WriteString(const std::string& name, const std::string& value);

  void RestorePlacement();
  void SavePlacement();
  // Destruction writes the placement unless this is cleared (a form that saves it itself).
  bool SavePlacementOnDestroy = true;

private:
  std::string section_;
};

// Help on a control of the preview or the designer: a missing help file is asked for (the host's
// message and open-file services), then `open` shows the topic of the context in the file.
void ShowHelpTopic(int context, const std::function<void(const std::string& file, int context)>& open);
// The help topic of a control: its "helpContext" property, or, while that is 0, its parent's.
int HelpContextOf(const QWidget* widget);
// The help context of the control that has the focus in `window` (of the window itself when the
// focus is elsewhere).
int FocusedHelpContext(const QWidget* window);
// The desktop's viewer of the help file.
void OpenHelpInViewer(const std::string& file, int context);

// One boolean under any section of the engine's key (current user).
bool ReadRegistryBool(const std::string& key, const std::string& section, const std::string& name, bool def);

// The movable line over the page view (the controls' ruler); the shell installs the real one.
class PreviewRuler {
public:
  virtual ~PreviewRuler() = default;
  virtual QWidget* Widget() = 0;
  // Ctrl+Down and Ctrl+Up move the line and consume the key (key set to 0).
  virtual void MoveByKey(int& key, Qt::KeyboardModifiers modifiers) = 0;
};
using PreviewRulerFactory = std::function<std::unique_ptr<PreviewRuler>(QWidget* parent)>;
void SetPreviewRulerFactory(PreviewRulerFactory factory);

class TfrPreviewPage;

class TfrPreviewForm : public TNVSavePosForm {
public:
  explicit TfrPreviewForm(TfrReport& report, QWidget* parent = nullptr);
  ~TfrPreviewForm() override;

  TfrReport& Report() const { return report_; }
  int PageCount() const;
  int CurrentPage() const { return page_; }  // from 0
  void ShowPage(int index);
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // The zoom at which the current page's width, or the whole page, fits the page view.
  double PageWidthZoom() const;
  double WholePageZoom() const;
  // The next object (after the one found last, through the following pages and round) that
  // prints the text: its page is shown, scrolled to it and marked; false when none.
  bool Find(const QString& text);
  // The object Find found last on the current page, in page units; empty when none.
  QRect FoundRect() const { return foundPage_ == page_ ? foundRect_ : QRect(); }
  bool SavePreparedReport(const std::string& fileName, std::string* error = nullptr);
  bool OpenPreparedReport(const std::string& fileName, std::string* error = nullptr);
  bool ExportToPdf(const std::string& fileName, std::string* error = nullptr);
  // Writes the prepared pages in the format the file's type names: ".frp" the prepared report,
  // ".pdf" a PDF, else the registered export filter of that extension. A name of another type is
  // refused (false, `error` says why, in UTF-8 as the other errors here) and nothing is written.
  bool SaveByFileType(const std::string& fileName, std::string* error = nullptr);
  // Print dialog, then the job; ResetFpu after it.
  void Print();
  // Help on a control: asks for a missing help file, then opens it in the desktop's viewer.
  void ShowHelp(int context);
  // The application's help file (settings); tests replace the viewer.
  static std::string& HelpFile();
  std::function<void(const std::string& file, int context)> OpenHelp;

  PreviewRuler* Ruler() const { return ruler_.get(); }
  QAction* MIShowRuler = nullptr;
  QToolButton* btnElectronic = nullptr;
  QToolButton* btnExportText = nullptr;
  QToolButton* btnExportToSV = nullptr;
  QToolButton* btnAztec = nullptr;
  QToolButton* btnAztec2 = nullptr;
  QWidget* Panel2 = nullptr;
  QComboBox* cbPages = nullptr;
  QToolBar* ToolBar = nullptr;
  QLineEdit* FindEdit = nullptr;
  QToolButton* btnZoom = nullptr;  // shows the scale; its menu zooms
  QMenu* ZoomMenu = nullptr;
  QMenu* ExportMenu = nullptr;
  TfrPreviewPage* PageView = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  // Keys pressed in the page view's scroll area go to the ruler and the page keys first.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The ruler's keys, then PageUp, PageDown, Home and End; false for any other key.
  bool PreviewKey(QKeyEvent* event);
  void SetUpExtensions();
  void FillPageBox();
  void ProbeAztec2();
  void RunExport(int index);
  // The find box's text from the object found last on; a text found nowhere is said.
  void FindNext();

  TfrReport& report_;
  int page_ = 0;
  double zoom_ = 1.0;
  int wheelDelta_ = 0;  // Ctrl+wheel turned and not yet zoomed by
  int foundPage_ = -1, foundObject_ = -1;  // where Find stopped last
  QRect foundRect_;
  std::unique_ptr<PreviewRuler> ruler_;
  QScrollArea* scroll_ = nullptr;
  bool shownOnce_ = false;
  bool closing_ = false;
};

// The page view: the current page drawn at the preview's zoom.
class TfrPreviewPage : public QWidget {
public:
  explicit TfrPreviewPage(TfrPreviewForm& form, QWidget* parent);
  void Relayout();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TfrPreviewForm& form_;
};

}  // namespace zorv::report
