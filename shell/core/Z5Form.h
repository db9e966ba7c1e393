// The base of every window of the shell (TZ5Form) and of its system windows (TZ5CustomSysForm):
// the window list kept in step, the tree node and subsystem a window was started from, the tool
// buttons it hides, minimise as hide, next and previous window with the calculator's rules, the
// host's say on closing, the system menu, and the scaling of a form's controls to the user's scale.
#pragma once
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/windowids.h"

class QMdiSubWindow;
class QMenu;

namespace zorv {

// The kinds of window the shell tells apart, whoever made them: its own windows, the script forms
// and console windows (script forms), the calculator and the analysis cube (controls), the report
// preview (reports) and the bridge kit's MDI children.
enum class TWindowKind {
  Other,
  Shell,          // a shell window of no special kind
  System,         // a system window (TZ5CustomSysForm)
  Tree,           // "Главное меню"
  Notepad,
  ScriptForm,     // a run-time script form (TfrmUnit)
  ConsoleScript,  // a console-mode script window (TfrmHBWin)
  Dialog,         // the message dialog window (TfrmDialog)
  Calculator,     // TfrmCalculator
  Cube,           // the analysis cube
  ReportPreview,  // TfrPreviewForm
  KitWindow,      // XSWIN_FORM_MDICHILD_WINDOW_CLASS
};

// The kind of a window: by the class name the system knows it by (WindowClassName).
TWindowKind WindowKindOf(const QWidget* w);
inline bool IsKind(const QWidget* w, TWindowKind kind) { return w && WindowKindOf(w) == kind; }
// The class name a kind is known by ("TfrmUnit" ...); empty for Other.
const char* WindowKindClass(TWindowKind kind);
// Frees a window now, a window of the main window with its MDI frame (which owns it): freed alone,
// it left the frame empty in the main window.
void DeleteWithFrame(QWidget* w);

// Message numbers of the shell's windows.
namespace wm {
constexpr uint32_t ShowModal = 0x401;   // show the window modally
constexpr uint32_t ClientSize = 0x405;  // main window: address of the client area's size
constexpr uint32_t CodeEditor = 0x4D7;  // main window: a code editor opens (wParam 1) or closes
constexpr uintptr_t ChooseFont = 1234;  // the system menu's "Выбрать шрифт..."
}  // namespace wm

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// One recorded control.
struct TScaleRecord {
  QPointer<QWidget> control;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int FontSize = 0;
  int Font2Size = 0;    // a grid's second (and third) font
  int LabelWidth = -1;  // labelled edits and combo boxes; -1 for others
  bool grid = false;
};

// Where a control lies: 0 anywhere, 1 a bottom panel, 2 inside a bottom panel, 3 another button
// or panel of the bottom band.
struct TBandInput {
  std::string className, parentClassName, formName;
  int top = 0, parentTop = 0;
  int windowHeight = 0, captionHeight = 0, scale = 10;
};
int BandKind(const TBandInput& in);

// The period start as a window keeps it (dd/mm/yyyy) from the scripts' yyyymmdd; the pieces a
// shorter text lacks stay empty.
std::string PeriodStartOfYmd(const std::string& yyyymmdd);

struct TScaledBounds {
  int left = 0, top = 0, width = 0, height = 0;
  int num2 = 0;  // the factor (tenths) of fonts and label widths
};
// The bounds of a recorded control at scale `num` (tenths) of its band kind; kind 1 may change
// the record (a bottom panel loses a few pixels once).
TScaledBounds ScaleBounds(TScaleRecord& record, int kind, int num, int screenWidth);

class TZ5Form : public QDialog {
  Q_OBJECT

public:
  explicit TZ5Form(QWidget* owner = nullptr, TWindowKind kind = TWindowKind::Shell);
  ~TZ5Form() override;

  TWindowKind Kind() const { return kind_; }
  ui::WindowId Handle() const { return handle_; }

  std::string SubsystemCode, SubsystemId, NodeId;
  std::string PeriodStart;  // date text with "/"; shown by the main window while the window is active
  std::string FormGuid;
  std::string HiddenButtons;  // upper-cased names of main-window actions this window hides
  bool IsHidden = false;
  QPointer<QWidget> LastActiveControl;
  int ScaleBaseWidth = 0, ScaleBaseHeight = 0;
  std::vector<TScaleRecord> ScaleRecords;

  virtual void ApplyStyle() {}
  // A record command of the main window: the action's tag and its shortcut's text ("F10").
  virtual void DoCommand(int32_t tag, const std::string& shortCutText) {
    (void)tag;
    (void)shortCutText;
  }

  // The user asked again to end the program while the window's script still runs: the script stops
  // at its next statement, and the window closes with its session.
  virtual void StopScript() {}

  // Activation as the main window sees it (MDI children) or the platform (other windows).
  virtual void FormActivate();
  virtual void FormDeactivate();

  // Posts SC_CLOSE to this window when the host window answers 1 to 2126.
  void CloseIfHostAllows();
  void SetHiddenToolbarButtons(const std::string& names);
  // Records the window's controls (component null: the window itself), then scales them.
  void CollectControls(QWidget* component = nullptr);
  void ApplyScale();
  // "Закрыть\tEsc" for the close item, the rest after it removed, and "Выбрать шрифт..." (1234).
  void AdjustSystemMenu(bool addItem);
  // The desktop program's own adjustment of a script console window's menu, run first without
  // and then with the close flag; null in the library.
  static inline void (*SystemMenuVariant)(TZ5Form& form, QMenu& menu, bool closeFlag) = nullptr;

  // Window commands: SC_MINIMIZE hides, next and previous with the calculator's rules; others
  // as the platform does them.
  void SysCommand(uintptr_t command);
  // Shows the window modally (0x401) through ui's modal run; its modal result.
  int ShowModal();
  bool Modal() const { return modal_; }
  // The MDI frame of the window; null when it is no MDI child.
  QMdiSubWindow* MdiWindow() const;
  // The window as an MDI child of the main window (shown).
  void ShowAsMdiChild();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  // Esc: an MDI child closes with its frame, which may refuse; the dialog's own Esc hid only the
  // window and left an empty frame. A modal or top-level window keeps the dialog's Esc.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
  // A window of its own that the main window took as active hides, is left or goes: the active
  // MDI child is the main window's active form again.
  void ReturnActivation();
  void Record(QWidget* control);
  void AfterVisibility();

  TWindowKind kind_;
  ui::WindowId handle_ = 0;
  bool modal_ = false;
};

// A system window of the shell: nothing of its own but its kind.
class TZ5CustomSysForm : public TZ5Form {
  Q_OBJECT

public:
  explicit TZ5CustomSysForm(QWidget* owner = nullptr) : TZ5Form(owner, TWindowKind::System) {}
};

// What next and previous window do with the window list: the standard MDI command, or bring a
// calculator forward (with its owner form first, or the calculator alone).
struct TWindowStep {
  enum Action { Standard, Calculator, CalculatorOnly } action = Standard;
  int index = -1;
};
TWindowStep NextWindowStep(const std::vector<bool>& isCalculator, int active, bool next);

}  // namespace zorv
