// The main window's procedure: UI requests of script threads (0x4CF) by kind, the creation and end
// of console-mode script windows (0x4C8, 0x4CA), the code editor (0x4D7), the client size (0x405),
// the system menu's font command, and the hint window of kind 21.
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <map>
#include <mutex>

#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/GControls.h"
#include "shell/core/FormsList.h"
#include "shell/core/HostChannel.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/TreeStart.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fNotepad.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// The default button of a question by the request's Obj; a value outside the table takes the first.
int DefaultOf(const std::vector<int>& table, intptr_t index) {
  // The sign is tested before the cast, since a negative index turned into size_t would become a
  // huge number. With the table {dbYes, dbNo, dbCancel}, Obj 1 gives dbNo, while -1 or 7 gives
  // dbYes. The table must not be empty, because the fallback reads its first element.
  return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : table.front();
}

// The hint of kind 21: a click on it asks the main window to hide it.
class TxHintWindow : public QLabel {
public:
  // The owner is the Qt parent and deletes the hint along with itself. Qt::ToolTip still makes the
  // label a top-level window, so its geometry is in screen coordinates, not in the owner's.
  explicit TxHintWindow(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName("TxHintWindow");
    setAutoFillBackground(true);
    setPalette(QToolTipPalette());
    setWordWrap(true);
    setMargin(2);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // The record lives on this stack frame, which is enough because the message is sent, not
    // posted. Sub-code 0 selects the hiding branch of kind 21; 1 would show a hint.
    TTHVar hide;
    hide.Kind = 21;
    ui::sendMessage(ActiveConfig.MainWnd, ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&hide), 0);
  }

private:
  static QPalette QToolTipPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    return p;
  }
};

// The mutex guards the map, as routines may be registered and looked up from different threads.
// Hold it for each access to `routines`.
struct RoutineTable {
  std::mutex mutex;
  std::map<uint32_t, UIRequestRoutine> routines;
};

// A function-local static is built on first use, and C++ makes that initialisation thread-safe, so
// the table exists however early a routine is registered.
RoutineTable& Routines() {
  static RoutineTable table;
  return table;
}

}  // namespace

// The old entry is moved out and erased first, because emplace leaves an existing key unchanged.
// Registering A for a free kind answers empty, then B answers A, then an empty routine answers B
// and leaves no entry, so a caller can put the previous routine back later.
UIRequestRoutine RegisterUIRequest(uint32_t kind, UIRequestRoutine routine) {
  RoutineTable& t = Routines();
  std::lock_guard lock(t.mutex);
  UIRequestRoutine previous;
  auto it = t.routines.find(kind);
  if (it != t.routines.end()) {
    previous = std::move(it->second);
    t.routines.erase(it);
  }
  if (routine) t.routines.emplace(kind, std::move(routine));
  return previous;
}

// Answers a copy made under the lock. The caller runs it after the lock is released, so a routine
// may itself register or look up routines without deadlocking on this mutex.
UIRequestRoutine FindUIRequest(uint32_t kind) {
  RoutineTable& t = Routines();
  std::lock_guard lock(t.mutex);
  auto it = t.routines.find(kind);
  return it == t.routines.end() ? UIRequestRoutine() : it->second;
}

intptr_t SendUIRequest(TTHVar& request, intptr_t subCode) {
  return ui::sendMessage(Shared(ActiveConfig.MainWnd).load(), ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&request),
                         subCode);
}

// The closure holds the record's address, not a copy, so that the handler's writes reach the
// sender. The value SendUIRequest returns is dropped here, so a posted kind must leave its answer
// in the record, as kind 18 does with ResultInt.
std::shared_ptr<ui::Completion> PostUIRequest(TTHVar& request, intptr_t subCode) {
  TTHVar* record = &request;
  return ui::post([record, subCode] { SendUIRequest(*record, subCode); });
}

intptr_t TfrmMainConsole::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  try {
    switch (message) {
      case ui::msg::HostRequest: {
        if (lParam == ui::msg::TaskWindowUp) {  // a window of the script task is up; no record
          // Qt keeps override cursors on a stack, so the loop below restores until none is left; a
          // single restore would uncover the previous one. This branch stands before the test of
          // wParam because a zero there would otherwise end the message without clearing Busy.
          Shared(ActiveConfig.Busy).store(false);
          while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
          return 0;
        }
        if (!wParam) return 0;
        TTHVar& caller = *reinterpret_cast<TTHVar*>(wParam);
        TTHVar copy = caller;  // read only the copy; answers go to the sender's record
        return HostRequest(copy, caller, lParam);
      }
      case ui::msg::CreateScriptWindow:
        if (!lParam) return 0;
        return CreateScriptWindow(wParam, *reinterpret_cast<const TTHVar*>(lParam));
      case ui::msg::CloseScriptWindow:
        if (QWidget* w = ui::findWindow(ui::WindowId(wParam))) {
          // The script side is told before the window starts to close. A form held in an MDI
          // window is then closed through that window, any other widget directly.
          Neighbours().Scripts.ClosedByScript(w);
          if (auto* f = qobject_cast<TZ5Form*>(w); f && f->MdiWindow()) f->MdiWindow()->close();
          else w->close();
        }
        return 0;
      case ui::msg::ConsoleFormShown:
        return 0;
      case wm::CodeEditor: {
        bool open = wParam == 1;
        CodeEditorWnd = open ? ui::WindowId(lParam) : 0;
        const char* names[] = {"actSerchEditCompile", "actSerchReplaceEditCompile", "actGoToLineEditCompile"};
        const char* keys[] = {"Ctrl+F", "Ctrl+H", "Ctrl+G"};
        for (int i = 0; i < 3; ++i) {
          // Find's result is dereferenced untested, so the three names above must exist among the
          // actions. Closing the editor hides the actions and sets shortcut 0, which gives up the
          // key combinations.
          TMainAction& a = *actions_->Find(names[i]);
          actions_->SetVisible(a, open);
          actions_->SetShortCut(a, open ? ui::textToShortCut(keys[i]) : 0);
        }
        SetActive(ActiveMdiChild());
        return 0;
      }
      case wm::ClientSize:
        // The answer is the address of a member, so it stays valid as long as the main window, but
        // the next message of this kind overwrites the size. Copy it if it is needed longer.
        clientSize_ = mdi_->viewport()->size();
        return reinterpret_cast<intptr_t>(&clientSize_);
      case ui::msg::Command:
        // The inner try keeps a failed refit in the log; the outer handler would pass it to
        // ApplicationException instead.
        try {
          if (wParam == wm::ChooseFont) {
            QWidget* first = ActiveMdiChild();
            if (WindowKindOf(first) == TWindowKind::ConsoleScript) Neighbours().Scripts.Refit(first);
          }
        } catch (const std::exception& e) {
          LogError("TfrmMainConsole.WMCOMMAND: " + std::string(e.what()));
        }
        return 0;
      default:
        return 0;
    }
  } catch (const std::exception& e) {
    ApplicationException(e.what());
    return 0;
  }
}

intptr_t TfrmMainConsole::CreateScriptWindow(uintptr_t vm, const TTHVar& request) {
  try {
    TTHVar r = request;
    auto* session = reinterpret_cast<DynVMSession*>(vm);
    QWidget* window = Neighbours().Scripts.CreateConsoleWindow(session, r.Str1, r.Str2, r.Str3);
    // The throw goes to this method's own catch, so a missing window is logged and answered with
    // 0, like any other failure here.
    if (!window) throw std::runtime_error(W("окно не создано"));
    ui::WindowId id = ui::windowIdOf(window);
    if (!id) id = ui::registerWindow(window);
    // The window id travels in the pointer parameter as a plain number and is not an address to
    // dereference. It must be registered before this call, or the session would receive 0.
    if (Ext.vmSetClient) Ext.vmSetClient(session, reinterpret_cast<void*>(uintptr_t(id)));
    if (auto* form = qobject_cast<TZ5Form*>(window)) form->CloseIfHostAllows();
    return intptr_t(id);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.WMZ6CREATEFORM: " + std::string(e.what()));
    return 0;
  }
}

void TfrmMainConsole::ShowHint(const TTHVar& r) {
  // At most one hint is kept: the old one is scheduled for deletion before the new one is built.
  if (hint_) hint_->deleteLater();
  hint_ = nullptr;
  QWidget* owner = ui::findWindow(ui::WindowId(r.Obj));
  auto* hint = new TxHintWindow(owner ? owner : this);
  QString text = Q(r.Str1);
  // The text is wrapped at 255 pixels, with 10000 as a height bound, and the extra "Q" leaves some
  // room at the end. A measured 120 by 16 becomes a 126 by 22 window: the label's margin of 2 on
  // each side takes 4 of the 6 added pixels.
  QRect size = hint->fontMetrics().boundingRect(QRect(0, 0, 255, 10000), Qt::TextWordWrap, text + "Q");
  QPoint at(r.Int1, r.Int2);
  // For a console-mode script window Int1 and Int2 are a cell, converted to client pixels first.
  // For other owners they are client pixels already, and without an owner they are used as screen
  // coordinates.
  if (owner && WindowKindOf(owner) == TWindowKind::ConsoleScript) at = Neighbours().Scripts.CellToClient(owner, r.Int1, r.Int2);
  if (owner) at = owner->mapToGlobal(at);
  hint->setText(text);
  hint->setGeometry(QRect(at, size.size() + QSize(6, 6)));
  hint->show();
  hint_ = hint;
}

intptr_t TfrmMainConsole::HostRequest(const TTHVar& r, TTHVar& caller, intptr_t lParam) {
  // This test precedes the lookup of plugged-in routines, so a box sent with this sub-code is put
  // off whatever its kind, even if a routine would answer it.
  if (lParam == kScriptThreadBox && LostConnectionRunning()) return kBoxLater;
  if (UIRequestRoutine routine = FindUIRequest(r.Kind)) return routine(r, caller, lParam);
  ShellNeighbours& n = Neighbours();
  const bool below = r.Flag1;
  const std::vector<int> yesNo = {dbYes, dbNo, dbCancel}, okCancel = {dbOk, dbCancel};
  switch (r.Kind) {
    case 1:
      return ShowDialog({dbYes, dbNo, dbCancel}, DefaultOf(yesNo, r.Obj), diQuestion, W("ВОПРОС"), r.Str1, below);
    case 2:
      return ShowDialog({dbYes, dbNo}, DefaultOf(yesNo, r.Obj), diQuestion, W("ВОПРОС"), r.Str1, below);
    case 3:
      return ShowDialog({dbOk, dbCancel}, DefaultOf(okCancel, r.Obj), diQuestion, W("ПОДТВЕРЖДЕНИЕ"), r.Str1, below);
    case 4:
      return ShowDialog({dbYes, dbNo}, DefaultOf(yesNo, r.Obj), diQuestion, W("ПОДТВЕРЖДЕНИЕ"), r.Str1, below);
    case 5:
      try {
        // An Obj outside 0 to 5 becomes 0. The catch-all turns any exception into answer 0, so it
        // never reaches WindowProc's handler.
        return ShowDialogEx(r.Str1, r.Str2, r.Str3, r.Obj >= 0 && r.Obj <= 5 ? int(r.Obj) : 0, below);
      } catch (...) {
        return 0;
      }
    case 6:
      ShowDialog({dbOk}, dbOk, diStop, W("ОШИБКА"), r.Str1, below);
      return 0;
    case 7:
      ShowDialog({dbOk}, dbOk, diExclamation, W("ВНИМАНИЕ"), r.Str1, below);
      return 0;
    case 8:
      ProgressInit(r.Str1, r.Value64);
      return 0;
    case 9:
      ProgressUpdate(r.Value64);
      return 0;
    case 10:
      ProgressUpdateCaption(r.Str1);
      return 0;
    case 11:
      ProgressHide();
      return 0;
    case 12:
      statusBar_->SetText(3, r.Str1);
      return 0;
    case 13:
      n.Scripts.SetMessageFont(r.Str1, r.Obj > 0 ? int32_t(r.Obj) : 0);
      return 0;
    case 14:
      xbsCall(0, "SetFrPublic", {XbsArg::Text(r.Str1), XbsArg::Text(r.Str2)});
      return 0;
    case 15:
      if (!n.SetReportEnvironment()) return 0;
      // Sub-code 9 is answered here: the folder goes to the sender's Str3, and 0 means none was
      // chosen. The others from 0 to 19 go to Reports.Service.
      if (lParam == 9) {
        std::string folder = ShowBrowseFolder(r.Str1);
        caller.Str3 = folder;
        return folder.empty() ? 0 : 1;
      }
      if (lParam < 0 || lParam > 19) return 0;
      return n.Reports.Service(int(lParam), r, caller);
    case 16:
      return n.SetReportEnvironment() ? n.Reports.PrintReportDefault(r.Str1, r.Str2, r.Int6) : 0;
    case 17:
      if (lParam == 0) xbsCall(0, "SetVarNamePublicArrayForGrayVM", {XbsArg::Text(r.Str1), XbsArg::Text(r.Str2)});
      else if (lParam == 1) xbsCall(0, "SetVarNamePublicToNILForGrayVM", {XbsArg::Text(r.Str1)});
      return 0;
    case 18:
      // Posted: the sender's completion releases it once the answer is in its record.
      caller.ResultInt = n.Reports.RunDesigner(r.Str1, r.Str2, r.Str3, r.Int1);
      return caller.ResultInt;
    case 19: {
      std::string file;
      // The answer is 0 either way, so the sender learns of a cancelled dialog from an empty Str1.
      if (!ShowOpenDialog(file, r.Str5.c_str(), r.Str4.c_str(), r.Str2.c_str())) file.clear();
      caller.Str1 = file;
      return 0;
    }
    case 20: {
      intptr_t answer = ActiveConfig.HostWnd ? SendToHostWindow(r.Str1, int32_t(ui::msg::HostChoiceItems)) : 0;
      // From the host window, -1 empties the choice, 0 falls back to the shell's own menu, and
      // another number is the choice itself, so 3 becomes "3". With no host window the answer
      // starts at 0 and the own menu opens.
      if (answer == -1) caller.Str1.clear();
      else if (answer == 0) caller.Str1 = n.Scripts.ChoiceMenu(r.Str1, r.Obj, r.Flag1);
      else caller.Str1 = std::to_string(answer);
      if (ActiveConfig.HostWnd) SendHostMessage(ui::msg::HostChoiceDone, 0, 0);
      return 0;
    }
    case 21:
      if (lParam == 1) {
        ShowHint(r);
      } else if (hint_) {
        // Deletion is deferred because this request can come from the hint's own mousePressEvent,
        // which is still running on the object.
        hint_->deleteLater();
        hint_ = nullptr;
      }
      return 0;
    case 30:
      StartNotepad(r.Str1, r.Str2, r.Flag1, r.Opt1);
      return 0;
    case 38:
      n.Scripts.ShowBusyPanel(r.Obj, r.Str1);
      return 0;
    case 39:
      n.Scripts.HideBusyPanel(r.Obj);
      return 0;
    case 40:
      // Differs from kind 6 only in the last argument, which is always true here instead of
      // following Flag1.
      ShowDialog({dbOk}, dbOk, diStop, W("ОШИБКА"), r.Str1, true);
      return 0;
    case 41:
      return n.Scripts.MBox(r.Str1, r.Str2, r.Obj);
    case 42:
      return n.Scripts.IsBusyPanel(r.Obj) ? 1 : 0;
    case 50: {
      ReindexRequest q;
      q.text1 = r.Str1;
      q.text2 = r.Str2;
      q.flag1 = r.Flag1;
      q.flag2 = r.Opt1;
      q.flag3 = r.Opt2;
      q.flag4 = r.Opt3;
      q.mode = int32_t(r.Obj);  // DAll_Index's k7
      q.state = r.Int1;
      q.showMessage = r.Opt4;
      q.databasePath = r.Str3;
      q.databaseKind = r.Str4;
      q.windowLimit = r.Int2;
      q.keepDictionary = r.Flag2;
      bool ok = n.RunReIndex(q);
      // The state goes in through Int1 and comes back the same way, into the sender's record,
      // whether or not the run succeeded.
      caller.Int1 = q.state;
      return ok ? 1 : 0;
    }
    case 101: {
      int32_t state = r.Int2;
      intptr_t answer = n.DatabaseAccess(r.Obj, r.Str1, r.Int1, r.Flag1, &state, r.Opt1);
      // The handler's copy is const, so the state passes through a local and returns in the
      // sender's Int2. Kind 102 does the same.
      caller.Int2 = state;
      return answer;
    }
    case 102: {
      int32_t state = r.Int2;
      intptr_t answer = n.LockState(r.Obj, r.Str1, &state);
      caller.Int2 = state;
      return answer;
    }
    case 105: {
      TFormsList& list = FormsList();
      int before = list.Count();
      if (Ext.StartGrayForm) Ext.StartGrayForm(r.Str1.c_str(), r.Str2.c_str(), r.Int1, r.Int2);
      // The program binds no StartGrayForm: it opens the module in its own session, as its tree does.
      else if (CurrentShellForm() == ShellForm::Program) RunModuleForm(r.Str1, r.Str2, r.Int1 != 0, r.Int2);
      // A new form is recognised by the list growing: from 4 to 5 entries, it is Item(4). If the
      // list is no longer than before, as when the form has already closed, the answer is 0.
      if (list.Count() <= before) return 0;
      QWidget* form = list.Item(list.Count() - 1);
      if (!form) return 0;
      if (r.Int1 == 0) n.Scripts.SetModalVisible(form, true, true);
      return intptr_t(ui::windowIdOf(form));
    }
    case 106:
      if (Ext.DoGrayFunc) Ext.DoGrayFunc(ActiveConfig.RTVM, reinterpret_cast<DynVMSession*>(r.Obj));
      return 0;
    case 107:
      // A console-mode script window whose script did not start goes without asking its script.
      // Only a window of the shell's list of that kind: a number from a script names no other.
      if (QWidget* w = ui::findWindow(ui::WindowId(r.Obj));
          w && FormsList().IndexOf(w) >= 0 && WindowKindOf(w) == TWindowKind::ConsoleScript) {
        // The script link is dropped before the window is hidden and deleted. Deleting the MDI
        // window also deletes the widget, its child, so only one of the two is scheduled.
        n.Scripts.ForgetVM(w);
        w->hide();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->deleteLater();
        else w->deleteLater();
      }
      return 0;
    case 108:
      if (QWidget* w = ui::findWindow(ui::WindowId(r.Obj))) n.Scripts.ForgetVM(w);
      return 0;
    case 109:
      if (QWidget* w = ui::findWindow(ui::WindowId(r.Obj))) {
        // Only Int1 equal to 1 sets the flag, and the save action's visibility follows it. An
        // unknown window id changes neither.
        n.Scripts.SetSaveFlag(w, r.Int1 == 1);
        actions_->SetVisible(*actions_->Find("actRecordsSave"), r.Int1 == 1);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace zorv
