// Message boxes, the status bar's progress and text, hints, the busy panel, the long-operation
// mode, the changes-installing flag and closing the application.
#include "shell/scriptforms/callbacks/Messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/report/hostexports.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windowids.h"
#include "shell/core/DataModule.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv::hostcb {
namespace {

// ---- long operations ----
std::atomic<int64_t> longTimeStart{0};  // milliseconds since the epoch; 0 = off
// An empty function means the system clock; SetLongTimeClock puts another one in. It is a plain
// object read by NowMs without a lock, so replace it while no other thread can be asking for the
// time.
std::function<int64_t()> longTimeClock;

int64_t NowMs() {
  if (longTimeClock) return longTimeClock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- boxes ----
TTHVar BoxRequest(uint32_t kind, const char* text, int32_t defaultButton, int32_t buttonsBelow) {
  // Obj carries the default button, and any nonzero buttonsBelow sets Flag1, so the -1 that
  // Send_Message passes counts as true just as 1 does.
  TTHVar r;
  r.Kind = kind;
  r.Str1 = In(text);
  r.Obj = defaultButton;
  r.Flag1 = buttonsBelow != 0;
  return r;
}

// A box from a script thread is put off while a lost connection's message and the login after it
// are up (it would open over them), and sent again once they are done.
intptr_t SendBox(TTHVar& r) {
  // The UI thread sends its box straight away and stays out of the waiting loop, because sleeping
  // here would stop the event loop that the windows run on.
  if (ui::isUiThread()) return SendRequest(r);
  for (;;) {
    // kBoxLater means the box was not shown, so the same request is kept and sent again. Another
    // answer is the user's and ends the loop.
    intptr_t answer = SendRequest(r, kScriptThreadBox);
    if (answer != kBoxLater) return answer;
    while (LostConnectionRunning()) {
      // Closing ends the wait with 0, which the callers receive as the answer, so a script thread
      // does not hang here while the shell shuts down.
      if (GlobalClose().load()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

intptr_t Box(uint32_t kind, const char* text, int32_t defaultButton, int32_t buttonsBelow) {
  TTHVar r = BoxRequest(kind, text, defaultButton, buttonsBelow);
  return SendBox(r);
}

// True while the application is closing or before there is a main window; both values are read
// atomically because script threads ask as well.
bool StatusBlocked() { return GlobalClose().load() || !Shared(ActiveConfig.MainWnd).load(); }

// A status-bar request with its text; nothing while closing or without a main window.
int32_t StatusRequest(uint32_t kind, const char* text) {
  // A dropped request and a sent one both return 0, so the script cannot tell them apart.
  if (StatusBlocked()) return 0;
  TTHVar r;
  r.Kind = kind;
  r.Str1 = In(text);
  SendRequest(r);
  return 0;
}

// ---- MBox ----
// The answers of the Windows box; the shell's dialog shows only its own four buttons.
enum WinButton { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

ui::MessageButton WinButtonOf(int id) {
  switch (id) {
    case IDOK: return {"OK", IDOK};
    case IDCANCEL: return {W("Отмена"), IDCANCEL};
    case IDYES: return {W("Да"), IDYES};
    default: return {W("Нет"), IDNO};
  }
}

// The Windows button bits mapped onto the shell's buttons: both low bits Yes, No and Cancel; bit 4
// Yes and No; bit 1 OK and Cancel; anything else OK alone.
std::vector<int> WinButtonSet(int32_t flags) {
  // The order of the tests decides mixed flags: 5 has bits 4 and 1 and gives Yes and No, 7 gives
  // Yes, No and Cancel, and 2 alone falls through to OK.
  if ((flags & 3) == 3) return {IDYES, IDNO, IDCANCEL};
  if (flags & 4) return {IDYES, IDNO};
  if (flags & 1) return {IDOK, IDCANCEL};
  return {IDOK};
}

// 0x30 is the two bits 0x20 and 0x10 together, so it has to be tested before either of them: 0x34
// gives Warning here (and Yes and No in WinButtonSet), where a earlier test of 0x20 would give
// Question.
ui::MessageIcon WinIcon(int32_t flags) {
  if (flags & 0x40) return ui::MessageIcon::Information;
  if ((flags & 0x30) == 0x30) return ui::MessageIcon::Warning;
  if (flags & 0x20) return ui::MessageIcon::Question;
  if (flags & 0x10) return ui::MessageIcon::Error;
  return ui::MessageIcon::None;
}

// ---- busy panel ----
struct BusyState {
  // A QPointer turns null when its widget is destroyed, so a window closed during the busy time is
  // skipped when the state is restored.
  QPointer<QWidget> previousActive;
  std::vector<QPointer<QWidget>> disabled;
};

// The one window shown for form id 0, null when there is none. ActiveConfig.BusyWindow holds the
// same pointer and has to be set and cleared together with it.
QPointer<QWidget> busyWindow;
BusyState busyState;

// Undoes NewBusyWindow. The windows are enabled before the former one is activated, since a
// disabled window cannot take the input. The whole stack of override cursors is popped, including
// those pushed by other code.
void CloseBusyWindow() {
  for (auto& w : busyState.disabled)
    if (w) w->setEnabled(true);
  if (busyState.previousActive) busyState.previousActive->activateWindow();
  busyState = {};
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (busyWindow) delete busyWindow.data();
  busyWindow = nullptr;
  ActiveConfig.BusyWindow = nullptr;
}

QWidget* NewBusyWindow() {
  auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window->setObjectName("BusyWindow");
  // A widget holding the mouse grab would go on receiving mouse events while the busy window is
  // up.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // Taken before the loop below, because disabling windows can change which one is active.
  busyState.previousActive = QApplication::activeWindow();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Windows that are already disabled are left out of the list; otherwise CloseBusyWindow would
    // enable a window that something else, such as a modal dialog, had disabled.
    if (w == window || !w->isVisible() || !w->isEnabled()) continue;
    w->setEnabled(false);
    busyState.disabled.emplace_back(w);
  }
  busyWindow = window;
  ActiveConfig.BusyWindow = window;
  return window;
}

// A null form gives null, so the result of FindWidget can be passed in unchecked. The search stops
// at direct children, so a panel belonging to a nested form is not mistaken for this form's own.
QWidget* PanelOf(QWidget* form) {
  return form ? form->findChild<QWidget*>("BusyPanel", Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

// Shows a box described by Windows flags and returns the result of the shell's dialog, whose
// buttons carry the Windows ids. The icon and the button set are taken from separate bits of the
// same flags.
int32_t MBox(const std::string& caption, const std::string& text, int32_t flags) {
  try {
    ui::MessageBoxParams p;
    p.caption = caption;
    p.text = text;
    p.icon = WinIcon(flags);
    p.buttonsBelow = true;
    std::vector<int> set = WinButtonSet(flags);
    // The buttons keep the order of the set, so an index into the set is also an index into
    // p.buttons; the escape search below relies on it.
    for (int id : set) p.buttons.push_back(WinButtonOf(id));
    // The default is the OK button; a set without one starts on its first.
    p.defaultButton = 0;
    // Escape stands for Cancel or for a lone button. Flags 3 give Yes, No, Cancel and index 2;
    // flags 0 give OK alone and index 0; flags 4 give Yes and No, and the value stays -1.
    p.escapeButton = -1;
    for (size_t i = 0; i < set.size(); ++i)
      if (set[i] == IDCANCEL || set.size() == 1) p.escapeButton = int(i);
    return ui::messageBox(p);
  } catch (const std::exception& e) {
    LogError("MBox: " + std::string(e.what()) + "\r\nxCaption=" + caption + " xText=" + text +
             " xFlag=" + std::to_string(flags));
    // 0 is none of the button ids, so a caller can tell a failed box from an answer.
    return 0;
  }
}

// Puts a text panel in the middle of the given form, or, for id 0, in a window of its own with the
// other visible windows disabled. Runs on the UI thread; DShowBusyPanel brings other threads here
// by a request.
void ShowBusyPanel(dsfunc::ObjectId formId, const std::string& text) {
  try {
    // Removes the previous panel first, so that a form has one at a time and an old busy window is
    // taken down before its pointer is overwritten. It also processes events, which may close
    // forms, so the form is looked up after it.
    HideBusyPanel(formId);
    QWidget* form = formId ? FindWidget(formId) : nullptr;
    // An id that matches no widget ends here; falling through would block the whole application
    // for a form that is gone.
    if (formId && !form) return;
    if (!form) form = NewBusyWindow();
    form->update();
    auto* panel = new QLabel(base::toQString(text), form);
    panel->setObjectName("BusyPanel");
    panel->hide();
    QFont font("Tahoma");
    font.setPointSize(10);
    panel->setFont(font);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(panel->text()) + 20;
    int height = metrics.height() + 16;
    panel->resize(width, height);
    // The busy window shrinks to its panel and is centred on the primary screen. On 1920 by 1080
    // the centre is (959, 539), so a panel of 220 by 32 goes to (849, 523).
    if (busyWindow && form == busyWindow) {
      panel->move(0, 0);
      form->resize(width, height);
      if (QScreen* screen = QApplication::primaryScreen())
        form->move(screen->geometry().center() - QPoint(width / 2, height / 2));
      panel->show();
      form->show();
    } else {
      // In a form narrower than the panel the offset is negative: widths 100 and 220 give -60, and
      // the text is cut on both sides.
      panel->move((form->width() - width) / 2, (form->height() - height) / 2);
      panel->show();
    }
    // Paints the panel now, since the calling script may keep the UI thread busy for long after
    // this. Other pending events are handled here too.
    QApplication::processEvents();
  } catch (...) {
    ReportException("HideBusyPanel");
  }
}

void HideBusyPanel(dsfunc::ObjectId formId) {
  try {
    if (formId) {
      // Deleted at once rather than later, so that PanelOf no longer finds it when ShowBusyPanel
      // adds a new one.
      if (QWidget* panel = PanelOf(FindWidget(formId))) delete panel;
    } else if (busyWindow) {
      CloseBusyWindow();
    }
    QApplication::processEvents();
  } catch (...) {
    ReportException("HideBusyPanel");
  }
}

bool IsBusyPanel(dsfunc::ObjectId formId) {
  try {
    QWidget* panel = PanelOf(FindWidget(formId));
    // isVisible depends on the parents as well, so a panel in a hidden form counts as not shown.
    return panel && panel->isVisible();
  } catch (...) {
    ReportException("IsBusyPanel");
    return false;
  }
}

// Returns 0 when off, 1 when on and 2 once it has lasted long. Whole minutes are compared: 10 min
// 59 s is 10 and still gives 1, while 11 min gives 2.
uint8_t LongTimeModeState() {
  int64_t start = longTimeStart.load();
  if (start == 0) return 0;
  int64_t minutes = (NowMs() - start) / 60000;
  return minutes > 10 ? 2 : 1;
}

void LongTimeModeOff() { longTimeStart.store(0); }

void SetLongTimeClock(std::function<int64_t()> clock) { longTimeClock = std::move(clock); }

}  // namespace zorv::hostcb

using namespace zorv;
using namespace zorv::hostcb;

// ---- message boxes ----
ZORV_HOST_EXPORT int32_t YesNoCancelMsg2(const char* text, int32_t defaultButton, int32_t, int32_t buttonsBelow) {
  return int32_t(Box(1, text, defaultButton, buttonsBelow));
}
ZORV_HOST_EXPORT int32_t YesNoMsg2(const char* text, int32_t defaultButton, int32_t, int32_t buttonsBelow) {
  // Yes is returned as -1 and anything else as 0, including the 0 that SendBox gives when the
  // application closes during the wait.
  return Box(2, text, defaultButton, buttonsBelow) == ui::mrYes ? -1 : 0;
}
ZORV_HOST_EXPORT int32_t OkCancelMsg2(const char* text, int32_t defaultButton, int32_t, int32_t buttonsBelow) {
  return Box(3, text, defaultButton, buttonsBelow) == ui::mrOk ? -1 : 0;
}
ZORV_HOST_EXPORT uint8_t ConfirmMsg2(const char* text, int32_t defaultButton, int32_t, int32_t buttonsBelow) {
  // Unlike YesNoMsg2, Yes is 1 here, because the result is an unsigned byte.
  return Box(4, text, defaultButton, buttonsBelow) == ui::mrYes ? 1 : 0;
}
ZORV_HOST_EXPORT int32_t CustomMsg2(const char* caption, const char* text, const char* buttons, int32_t icon,
                                    int32_t buttonsBelow) {
  // The request is filled by hand because Obj holds the icon here, where BoxRequest puts the
  // default button.
  TTHVar r;
  r.Kind = 5;
  r.Str1 = In(caption);
  r.Str2 = In(text);
  r.Str3 = In(buttons);
  r.Obj = icon;
  r.Flag1 = buttonsBelow != 0;
  return int32_t(SendBox(r));
}
ZORV_HOST_EXPORT void ErrorMsg2(const char* text, int32_t, int32_t buttonsBelow) { Box(6, text, 0, buttonsBelow); }
ZORV_HOST_EXPORT void WarningMsg2(const char* text, int32_t, int32_t buttonsBelow) { Box(7, text, 0, buttonsBelow); }
ZORV_HOST_EXPORT void DebugErrorMsg(const char* text) { Box(40, text, 0, 1); }
ZORV_HOST_EXPORT void Send_Message(int32_t, const char* text) { ErrorMsg2(text, 0, -1); }
ZORV_HOST_EXPORT int32_t D_MBox(const char* caption, const char* text, int32_t flags) {
  TTHVar r;
  r.Kind = 41;
  r.Str1 = In(caption);
  r.Str2 = In(text);
  r.Obj = flags;
  return int32_t(SendBox(r));
}
ZORV_HOST_EXPORT void SetMsgFont2(const char* fontName, int32_t size) {
  TTHVar r;
  r.Kind = 13;
  r.Str1 = In(fontName);
  r.Obj = size;
  SendRequest(r);
}

// ---- progress and status ----
ZORV_HOST_EXPORT int32_t ProgressInit2(DynVMSession*, ObjectId, int32_t maxLow, int32_t maxHigh, const char* caption) {
  if (StatusBlocked()) return 0;
  TTHVar r;
  r.Kind = 8;
  r.Str1 = In(caption);
  // The script passes a 64-bit maximum as two halves. The low one is made unsigned before
  // widening, or its sign would fill the upper half: high 1 and low -1 give 8589934591.
  r.Value64 = int64_t((uint64_t(uint32_t(maxHigh)) << 32) | uint32_t(maxLow));
  SendRequest(r);
  return 0;
}

// Called often from long loops, so it first drops positions that would not move the bar visibly,
// then calls the main window directly on the UI thread or sends a request from another one.
ZORV_HOST_EXPORT int32_t ProgressUpdate2(DynVMSession*, ObjectId, int64_t position) {
  if (GlobalClose().load()) return 0;
  float scale = Shared(ActiveConfig.ProgressScale).load();
  // A scale of 0 switches the filter off, and each position is passed on.
  if (scale != 0) {
    double max = double(Shared(ActiveConfig.ProgressMax).load());
    if (max == 0) return 0;  // no bar to move (and no division by zero)
    double last = double(Shared(ActiveConfig.ProgressPos).load());
    // Old and new positions are compared as whole steps of 1/scale percent. With maximum 2000,
    // last position 1000 and scale 1, 1010 is 50.5 against 50 and is dropped, while 1030 is 51.5
    // and goes through.
    if (std::trunc(scale * (100 / max * last)) == std::trunc(100 / max * double(position) * scale)) return 0;
  }
  if (ui::isUiThread()) {
    if (TfrmMainConsole* w = MainConsole()) {
      w->ProgressUpdate(position);
      w->update();
    }
    return 0;
  }
  if (!Shared(ActiveConfig.MainWnd).load()) return 0;
  TTHVar r;
  r.Kind = 9;
  r.Value64 = position;
  SendRequest(r);
  return 0;
}

ZORV_HOST_EXPORT int32_t ProgressUpdateCaption2(DynVMSession*, ObjectId, const char* caption) {
  return StatusRequest(10, caption);
}
ZORV_HOST_EXPORT int32_t ProgressHide2() { return StatusRequest(11, nullptr); }
ZORV_HOST_EXPORT int32_t UpdateStatusText2(DynVMSession*, ObjectId, int32_t, const char* text) {
  return StatusRequest(12, text);
}

// ---- hints ----
ZORV_HOST_EXPORT void ShowHint(ObjectId control, int32_t x, int32_t y, const char* text) {
  TTHVar r;
  r.Kind = 21;
  r.Obj = control;
  r.Int1 = x;
  r.Int2 = y;
  r.Str1 = In(text);
  // Kind 21 serves both hint calls: the last argument is 1 to show and 0 to hide.
  SendRequest(r, 1);
}
ZORV_HOST_EXPORT void HideHint() {
  TTHVar r;
  r.Kind = 21;
  SendRequest(r, 0);
}

// ---- busy panel ----
ZORV_HOST_EXPORT void DShowBusyPanel(ObjectId form, const char* text) {
  // On the UI thread the panel is handled directly, without a request; the hide and query exports
  // below follow the same pattern.
  if (ui::isUiThread()) return ShowBusyPanel(form, In(text));
  TTHVar r;
  r.Kind = 38;
  r.Obj = form;
  r.Str1 = In(text);
  SendRequest(r);
}
ZORV_HOST_EXPORT void DHideBusyPanel(ObjectId form) {
  if (ui::isUiThread()) return HideBusyPanel(form);
  TTHVar r;
  r.Kind = 39;
  r.Obj = form;
  SendRequest(r);
}
ZORV_HOST_EXPORT int32_t DIsBusyPanel(ObjectId form) {
  if (ui::isUiThread()) return IsBusyPanel(form) ? 1 : 0;
  TTHVar r;
  r.Kind = 42;
  r.Obj = form;
  return SendRequest(r) ? 1 : 0;
}

// ---- long operations, installing, closing ----
ZORV_HOST_EXPORT void SetLongTimeModeOn() {
  int64_t now = NowMs();
  // 0 means off, so a clock reading of 0 is stored as 1. A second call while the mode is on
  // restarts the count.
  longTimeStart.store(now ? now : 1);
}
ZORV_HOST_EXPORT void SetLongTimeModeOff() { LongTimeModeOff(); }
ZORV_HOST_EXPORT uint8_t GetLongTimeModeState() { return LongTimeModeState(); }

ZORV_HOST_EXPORT uint8_t DEnableZorv5(int32_t enable) {
  // The flag is the reverse of the argument, and the result is the flag's new value: enable 0 sets
  // it and returns 1, a nonzero enable clears it and returns 0.
  ChangesInstalling().store(enable == 0);
  return enable == 0 ? 1 : 0;
}
ZORV_HOST_EXPORT void DCancelGlobalClose() { GlobalClose().store(false); }

ZORV_HOST_EXPORT void CloseApp() {
  OnUiThread([] {
    if (TfrmMainConsole* w = MainConsole()) {
      // Set before close(), which runs the window's close handling before it returns.
      QuitRequested = true;  // closes without asking
      w->close();
    }
  });
}

ZORV_DS_FUNC_CHECK(YesNoCancelMsg2);
ZORV_DS_FUNC_CHECK(YesNoMsg2);
ZORV_DS_FUNC_CHECK(OkCancelMsg2);
ZORV_DS_FUNC_CHECK(ConfirmMsg2);
ZORV_DS_FUNC_CHECK(CustomMsg2);
ZORV_DS_FUNC_CHECK(ErrorMsg2);
ZORV_DS_FUNC_CHECK(WarningMsg2);
ZORV_DS_FUNC_CHECK(DebugErrorMsg);
ZORV_DS_FUNC_CHECK(Send_Message);
ZORV_DS_FUNC_CHECK(D_MBox);
ZORV_DS_FUNC_CHECK(SetMsgFont2);
ZORV_DS_FUNC_CHECK(ProgressInit2);
ZORV_DS_FUNC_CHECK(ProgressUpdate2);
ZORV_DS_FUNC_CHECK(ProgressUpdateCaption2);
ZORV_DS_FUNC_CHECK(ProgressHide2);
// The report side calls the progress bar by name as well.
ZORV_REPORT_HOST_EXPORT_CHECK(ProgressInit2);
ZORV_REPORT_HOST_EXPORT_CHECK(ProgressUpdate2);
ZORV_REPORT_HOST_EXPORT_CHECK(ProgressHide2);
ZORV_DS_FUNC_CHECK(UpdateStatusText2);
ZORV_DS_FUNC_CHECK(ShowHint);
ZORV_DS_FUNC_CHECK(HideHint);
ZORV_DS_FUNC_CHECK(DShowBusyPanel);
ZORV_DS_FUNC_CHECK(DHideBusyPanel);
ZORV_DS_FUNC_CHECK(DIsBusyPanel);
ZORV_DS_FUNC_CHECK(SetLongTimeModeOn);
ZORV_DS_FUNC_CHECK(SetLongTimeModeOff);
ZORV_DS_FUNC_CHECK(GetLongTimeModeState);
ZORV_DS_FUNC_CHECK(DEnableZorv5);
ZORV_DS_FUNC_CHECK(DCancelGlobalClose);
ZORV_DS_FUNC_CHECK(CloseApp);
