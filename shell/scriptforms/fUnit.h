// The run-time form: a window of the business logic built from form text, whose component events
// reach methods of one script object. Loading and event binding live in fUnit.cpp, the event
// forwarders in fUnitEvents.cpp, commands, showing and closing in fUnitCommands.cpp, filters,
// choice mode and the small tools in fUnitFilters.cpp.
#pragma once
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/components.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Form.h"
#include "shell/scriptforms/GridFilterWindow.h"

namespace zorv {

class TBObject;
class TfrmUnit;
class xbButton;
class xbEdit;
class xbGrid;
class xbReferCaller;

// An action of the form's action list: a command with short-cuts, run through published methods
// of the form.
class TRunAction : public ui::Component {
  ZORV_UI_PUBLISHED(TRunAction)
public:
  using ui::Component::Component;
  int32_t GroupIndex = 0;
  std::string Category, Caption, Hint;
  std::vector<uint16_t> ShortCuts;  // the first is ShortCut, the rest the secondary ones
  bool Visible = true, Enabled = true;
  ui::EventHandler OnExecute, OnUpdate, OnHint;
  // OnUpdate, then OnExecute when still enabled; false when disabled or without OnExecute.
  bool Execute();
};

// The action list: its designed actions are components of the form; hot keys added later are its own.
class TActionList : public ui::Component {
  ZORV_UI_PUBLISHED(TActionList)
public:
  using ui::Component::Component;
  std::vector<TRunAction*> Actions;
  ui::EventHandler OnChange, OnExecute, OnUpdate;
  // Runs the first action with this short-cut; false when none or it was disabled.
  bool IsShortCut(uint16_t shortCut);
};

class TfrmUnit : public TZ5Form, public ui::Component, public TGridFilterWindow {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TfrmUnit)

public:
  // Builds the form from a file name or an inline text (TfrmUnit.Create): a shell window without
  // owner, hidden, enabled. Throws what the form reader throws for text it cannot build.
  TfrmUnit(const std::string& source, int32_t scriptObject);
  ~TfrmUnit() override;
  QWidget* widget() override { return this; }

  // ---- fields ----
  TActionList* ActionList = nullptr;
  TRunAction *actInternalRDRun = nullptr, *actEsc = nullptr, *actRunCalculator = nullptr, *actRunVCurs = nullptr,
             *actSearch = nullptr, *actRecordSort = nullptr, *actRecordNew = nullptr, *actRecordsSave = nullptr,
             *actRecordsDelete = nullptr, *actSearchContext = nullptr, *actRightPageMove = nullptr,
             *actLeftPageMove = nullptr, *actFilterSet = nullptr, *actFilterContext = nullptr,
             *actFilterCancel = nullptr, *actRecordsPrintByTemplate = nullptr, *actFilePrint = nullptr,
             *actFilterContextByValue = nullptr;
  ui::EventHandler OnInnerEvent;
  bool FirstShow = false, Shown = false, Loading = false, ClickPending = false, ForwardMouseUp = true;
  int32_t ActionTagCounter = 1000;
  xbButton* CancelButton = nullptr;
  bool EnterPending = false, UseInterfaces = false;
  int32_t EditObjectIndex = -1;
  std::string FormSource;
  int32_t CloseReason = 1;
  int32_t HBForm = 0;
  bool IgnoreClose = false, Closing = false, CloseAllowed = false, EventsOff = false;
  xbReferCaller* ReferCaller = nullptr;  // null again when the caller's form goes first

  // Published events of the form.
  ui::EventHandler OnActivate, OnClick, OnDblClick, OnDeactivate, OnHide, OnPaint, OnResize, OnShow, OnKeyDown,
      OnKeyUp, OnKeyPress, OnMouseDown, OnMouseUp, OnMouseMove, OnMouseWheel, OnMouseWheelDown, OnMouseWheelUp,
      OnContextPopup, OnConstrainedResize, OnCanResize, OnShortCut, OnDestroy, OnCreate, OnClose, OnCloseQuery;
  int32_t Color = 16771295;
  int32_t DesignClientHeight = 0;
  // What the designer wrote about the screen it drew on: kept, the form is laid out in pixels.
  int32_t PixelsPerInch = 96, TextHeight = 13;
  bool OldCreateOrder = false, Scaled = true;

  // ---- loading and binding (fUnit.cpp) ----
  void LoadFromFile(const std::string& source, int32_t scriptObject);
  int32_t AddHotKey(const std::string& shortCutText);
  int32_t NextActionTag() { return ActionTagCounter++; }
  void BindEvents();
  void OtherSettings();
  void BindFilterMenuOnGrider();
  // The script call of every forwarder: nothing while EventsOff (result untouched).
  void CallFormMethod(const std::string& method, const std::vector<XbsArg>& args, const std::vector<void*>& refs,
                      const std::string& format, intptr_t& result);
  bool ScriptHasMethod(const std::string& name);

  // ---- commands, showing, closing (fUnitCommands.cpp) ----
  void DoCommand(int32_t tag, const std::string& shortCutText) override;
  int32_t FormType();
  bool RunInnerEvent(int32_t& command);
  bool xbFormInnerEvent(int32_t& command);
  bool UpdateBeforeClose();
  bool IsFormEdit();
  void ReturnFormEdit();
  void AddNewRecord(xbGrid* grid);
  bool GridCanEdit(xbGrid* grid, bool editingOnly);
  void SetModalVisible(bool modal, bool visible);
  void SetBoundsCentred(int left, int top, int width, int height);
  // The grid that makes this form a list (a grid of the form anchored to all four sides), or null.
  xbGrid* ListGrid();
  // The MDI frame made to fit the main window's area: no larger than the area (but not below the
  // form's least size) and moved inside it. Nothing for a maximised, minimised or modal window.
  void FitFrameIntoArea();
  // The window menu's close (61536) remembers why the form closes, then the base window's handling.
  void SysCommand(uintptr_t command);
  void Activated();
  // Closes the form as the platform does: the close query, then the close handler.
  void Close();
  // Keeps the form while one of its script calls runs: a close meanwhile (from a modal window the
  // script opened, whose own loop would free the form at once) frees it after the call.
  class TCallHold {
  public:
    explicit TCallHold(TfrmUnit& form);
    ~TCallHold();
    TCallHold(const TCallHold&) = delete;
    TCallHold& operator=(const TCallHold&) = delete;

  private:
    QPointer<TfrmUnit> form_;  // a form deleted outright meanwhile (its main window gone) is left alone
  };
  void CloseQuery(bool& canClose);
  // The script allows the close (DCloseForm): closes the form unless a print's save or the
  // script's own close is running.
  void AllowClose();
  // The control with the focus, as the form keeps it (null when none).
  ui::Component* ActiveControl() const;
  void SetActiveControl(ui::Component* control);
  // The dialog-key step of a key: true when it was handled here.
  bool DialogKey(int vk, int shift);

  // ---- filters, choice mode, tools (fUnitFilters.cpp) ----
  void FilterCommand(int32_t tag);
  // The same on the grid whose pop-up menu was used (17, 171, 18).
  void GridFilterCommand(xbGrid& grid, int32_t command) override;
  std::string GetUserFilters();
  void OnUserFilterClick(const std::string& filterKey);
  void TuneForRefer();
  void OnSelectButtonClick();
  void OnCancelButtonClick();
  void MovePage(bool forward);
  void RunVCurs();
  bool VCursEnabled() const;

  // Every live run-time form, oldest first.
  static const std::vector<TfrmUnit*>& Forms();

  // The desktop program's own ways, null in the library: the new-record command, and what
  // follows reading the form file.
  static inline void (*NewRecordVariant)(TfrmUnit& form) = nullptr;
  static inline void (*LoadedVariant)(TfrmUnit& form) = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
  void CreateActions();
  TRunAction* NewAction(const char* name, int32_t tag, int group, const char* category,
                        std::vector<uint16_t> shortCuts, bool visible, const std::string& caption,
                        const char* onExecute, const char* onUpdate);
  void ReadSource(const std::string& source);
  void PrintSave();
  void Built(int32_t tag);
  bool FormKey(QKeyEvent* event);
  void FormKeyUp(const QKeyEvent& event);
  // A key whose focus widget is (inside) a control of the form: the form previewed it there.
  bool PreviewedByControl() const;
  // The focus widget lies inside a control nearer to it than `control`: a key passed on from there
  // was previewed already.
  bool NearerControlAround(const QWidget* control) const;
  // The key a control's preview took last, so that the form does not hear it again when the
  // control lets it through (the focus may have moved meanwhile: a box the script showed).
  struct TPreviewedKey {
    const QKeyEvent* event = nullptr;
    int type = 0, key = 0;
    quint64 timestamp = 0;
    QPointer<QWidget> by;  // the control whose preview it was
    bool Is(const QKeyEvent& e) const;
  } previewed_;
  // Whether the form heard this key already; forgets it, the key having reached the form.
  bool TakePreviewed(const QKeyEvent& event);

  // Controls kept at their distance from the bottom edge when the form is resized.
  void AnchorBottom(QWidget* control);
  // The widget that is placed: the MDI frame of a child, else the form.
  QWidget* FrameWidget();
  void MoveFrame(int left, int top);
  void FollowBottomAnchors();

  // The form's own event with the form as sender: nothing while loading.
  void FireFormEvent(const ui::EventHandler& handler);
  // The form became the active window (its MDI frame the active child) or stopped being it.
  void ActivationChanged(bool active);
  // Follows the activation of the MDI frame once the form is shown in one.
  void WatchFrameActivation();

  // Frees the form (with its MDI frame) once no script call of it runs.
  void Free();

  bool waitCursor_ = false;  // the hourglass of loading, until the form is shown
  int callDepth_ = 0;        // script calls of the form running (TCallHold)
  bool freePending_ = false;
  bool activeTold_ = false;     // the last activation told to the script
  bool leftDown_ = false;       // a left press on the form itself waits for its release: a click
  bool frameWatched_ = false;
  QPointer<QWidget> active_;
  struct TBottomAnchor {
    QPointer<QWidget> control;
    int distance = 0;  // the form's height less the control's top
  };
  std::vector<TBottomAnchor> bottomAnchors_;
};

// Process-wide state of choice mode and of print commands.
extern bool ReferMode;
extern xbReferCaller* PendingReferCaller;
extern bool PrintSaveActive;

// Answers of EventArgs-based methods: a forwarder's name for a component event ("xb" + event) and
// for a form event ("xbForm" + event).
std::string EventNameOf(const std::string& propertyName, bool formProperty);

// Sets a component's event property (EventName, else "On" + EventName) to the form's published
// method HandlerName, or clears it when the form has no such method. Throws std::runtime_error
// "Событие %s не найдено в классе %s" when the component has neither property.
void SetEventHandler(ui::Component& component, const std::string& eventName, TfrmUnit* form,
                     const std::string& handlerName);

}  // namespace zorv
