// Commands of the run-time form (asked of the script, then their built-in part), showing,
// placement, closing and the dialog keys.
#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "platform/ui/numbers.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbRadioButton.h"
#include "shell/core/BObject.h"
#include "shell/core/NewDataset.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/RunFormHost.h"
#include "shell/scriptforms/fUnit.h"
#include "shell/scriptforms/fUnitMethods.h"

namespace zorv {
namespace {

// Keeps a list's frame inside the main window's area as the area is resized.
class TAreaFollower : public QObject {
public:
  explicit TAreaFollower(TfrmUnit* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) form_->FitFrameIntoArea();
    return false;
  }

private:
  TfrmUnit* form_;
};

// A call on the form's script object with exactly the arguments named (no form object first).
intptr_t CallObject(TfrmUnit& f, const std::string& method, const std::vector<XbsArg>& args = {}) {
  intptr_t result = 0;
  TfrmUnit::TCallHold hold(f);
  xbsCallMethod(f.HBForm, method, args, {}, {}, result);
  return result;
}

bool Editing(data::DataSet* ds) {
  return ds && (ds->State() == data::DataSetState::Edit || ds->State() == data::DataSetState::Insert);
}

// The edit of the active control whose completion list is shown: the control itself, or the edit
// inside it (a labelled edit and its button, calculator and calendar kinds hold one).
xbEdit* EditWithShownList(ui::Component* active) {
  QWidget* w = active ? active->widget() : nullptr;
  if (!w) return nullptr;
  if (auto* edit = dynamic_cast<xbEdit*>(active)) return edit->PopupListShown() ? edit : nullptr;
  for (QWidget* inner : w->findChildren<QWidget*>())
    if (auto* edit = dynamic_cast<xbEdit*>(inner); edit && edit->PopupListShown()) return edit;
  return nullptr;
}

std::vector<xbGrid*> Grids(TfrmUnit& f) {
  std::vector<xbGrid*> grids;
  for (ui::Component* c : f.components())
    if (auto* g = dynamic_cast<xbGrid*>(c)) grids.push_back(g);
  return grids;
}

// The grid showing a new record's row not yet posted.
xbGrid* GridInserting(TfrmUnit& f) {
  for (xbGrid* g : Grids(f))
    if (g->DataSource() && g->DataSet() && g->Model() && g->Model()->inserting()) return g;
  return nullptr;
}

bool CanFocus(QWidget* w) { return w && w->isEnabled() && w->focusPolicy() != Qt::NoFocus; }

// The grid a record command acts on: the form's only grid, or the active one among several.
xbGrid* CommandGrid(TfrmUnit& f) {
  auto grids = Grids(f);
  if (grids.size() == 1) return CanFocus(grids[0]) ? grids[0] : nullptr;
  auto* active = dynamic_cast<xbGrid*>(f.ActiveControl());
  return grids.size() > 1 && active && CanFocus(active) ? active : nullptr;
}

void SetEndEllipsis(TfrmUnit& f) {
  for (xbGrid* g : Grids(f))
    for (int i = 0; i < g->Columns.count(); ++i) static_cast<xbGridColumn&>(g->Columns.item(i)).EndEllipsis = true;
}

}  // namespace

// ---- commands ---------------------------------------------------------------------------------

void TfrmUnit::DoCommand(int32_t tag, const std::string& shortCutText) {
  (void)shortCutText;
  // A close while the command runs (its question box up) frees the form after the command.
  TCallHold hold(*this);
  intptr_t rights = 0;
  CallFormMethod("CheckRights", {XbsArg::Int(tag)}, {}, "%i", rights);
  if (rights == 0 || !Shown) return;
  auto* grid = dynamic_cast<xbGrid*>(ActiveControl());
  auto* edit = dynamic_cast<xbEdit*>(ActiveControl());
  // The inner edit of a labelled edit takes the focus without the form hearing of it: its text
  // must be stored by the save all the same.
  if (auto* focused = dynamic_cast<xbEdit*>(QApplication::focusWidget()); !edit && focused && isAncestorOf(focused))
    edit = focused;
  if (UseInterfaces) {
    if (tag == 1) {
      bool editable = grid ? GridCanEdit(grid, false) : true;
      if (!UpdateBeforeClose()) return;
      int32_t type = FormType();
      if (!grid || !(grid->AllowedOperations & xbGrid::alopAppendEh) || type == 0 || type == 2) {
        CallObject(*this, "ActionCreate");
        if (grid) grid->SelectFirstColumn();
      } else if (editable) {
        if (grid->SortRemembered) grid->DataSet()->SetIndexName(grid->SortIndexName);
        grid->DataSet()->Append();
      }
      return;
    }
    if (tag >= 11 && tag <= 14) {
      UpdateBeforeClose();
    } else if (tag == 31) {
      bool gridEditing = grid ? GridCanEdit(grid, true) : false;
      if (edit && edit->isModified()) edit->DoExit();
      if (!UpdateBeforeClose()) return;
      // The grid's pending row was just posted: that was the save.
      if (gridEditing && !PrintSaveActive) return;
      CallObject(*this, "ActionSave", {XbsArg::Bool(PrintSaveActive)});
      return;
    } else {
      int32_t command = tag;
      RunInnerEvent(command);
    }
  } else {
    if (tag >= 11 && tag <= 14) UpdateBeforeClose();
    if (tag == 31 && edit && edit->isModified()) edit->DoExit();
    int32_t command = tag;
    if (!RunInnerEvent(command)) return;
  }
  if (tag > 999) return;
  if ((tag == 39 || tag == 40 || tag == 66) && IsFormEdit()) {
    PrintSave();
    if (UseInterfaces) {
      if (CallObject(*this, "DocChanged") != 0) return;
    } else if (IsFormEdit()) {
      return;
    }
    ReturnFormEdit();
  }
  Built(tag);
}

// A print of a form in edit mode saves it first, with the close that a save may ask for held off.
void TfrmUnit::PrintSave() {
  struct Restore {
    TfrmUnit& f;
    ~Restore() {
      PrintSaveActive = false;
      f.IgnoreClose = false;
    }
  } restore{*this};
  IgnoreClose = true;
  // Only a script that keeps the flag hears of it: one without it would get two error boxes in the
  // middle of the save, whose event loops let the grid finish its edit while the save runs.
  const bool told = ScriptHasMethod("bIgnoreClose");
  if (told) CallObject(*this, "bIgnoreClose", {XbsArg::Bool(true)});
  PrintSaveActive = true;
  DoCommand(31, {});
  PrintSaveActive = false;
  if (told) CallObject(*this, "bIgnoreClose", {XbsArg::Bool(false)});
}

void TfrmUnit::Built(int32_t tag) {
  auto* grid = dynamic_cast<xbGrid*>(ActiveControl());
  data::DataSet* ds = grid && tag != 16 ? grid->DataSet() : nullptr;
  auto* edit = dynamic_cast<QLineEdit*>(ActiveControl() ? ActiveControl()->widget() : nullptr);
  TRunFormHost& host = RunFormHost();
  switch (tag) {
    case 1:
      if (NewRecordVariant) NewRecordVariant(*this);
      else if (xbGrid* g = CommandGrid(*this)) AddNewRecord(g);
      break;
    case 4:
      if (!ActiveControl() && IsFormEdit()) focusNextChild();
      break;
    case 6:
      if (xbGrid* g = CommandGrid(*this)) g->ShowSort();
      break;
    case 11:
      if (ds) ds->First();
      break;
    case 12:
      if (ds) ds->Prior();
      break;
    case 13:
      if (ds) ds->Next();
      break;
    case 14:
      if (ds) ds->Last();
      break;
    case 16: case 17: case 18: case 19: case 103: case 171: case 172: case 173:
      FilterCommand(tag);
      break;
    case 21: case 22: case 23: case 24: case 25:
      if (!edit) break;
      if (tag == 21) edit->undo();
      if (tag == 22) edit->cut();
      if (tag == 23) edit->copy();
      if (tag == 24) edit->paste();
      if (tag == 25) edit->selectAll();
      break;
    case 39:
      if (FormGuid.empty()) break;
      CallObject(*this, "RefreshForReport");
      host.PrintReportDefault(FormGuid, base::kNullGuid, 0);
      break;
    case 40: case 66:
      if (FormGuid.empty()) break;
      CallObject(*this, "RefreshForReport");
      host.PrintReportDialog(FormGuid, FormGuid, true);
      break;
    case 61:
      if (grid) grid->GridFind(0, HBForm);
      break;
    case 62:
      if (FormGuid.empty()) break;
      CallObject(*this, "RefreshForReport");
      host.SetReportInteractive(false);
      host.RunReportDesigner(FormGuid, base::kNullGuid, base::kNullGuid);
      host.SetReportInteractive(true);
      break;
    case 64:
      if (!FormGuid.empty()) host.SetTemplateDefault(FormGuid, 0);
      break;
    default: break;
  }
}

int32_t TfrmUnit::FormType() { return EventsOff ? 0 : int32_t(CallObject(*this, "FormType")); }

bool TfrmUnit::RunInnerEvent(int32_t& command) { return !OnInnerEvent.assigned() || xbFormInnerEvent(command); }

bool TfrmUnit::xbFormInnerEvent(int32_t& command) {
  if (!UseInterfaces && (command == 31 || command == 1) && !UpdateBeforeClose()) return false;
  if (UseInterfaces && command == 5) {
    ui::MessageBoxParams box;
    box.caption = W("ВОПРОС");
    box.text = W("Удалить запись ?");
    box.icon = ui::MessageIcon::Question;
    box.buttons = {ui::yesButton(), ui::noButton()};
    box.defaultButton = 0;
    box.buttonsBelow = false;
    if (ui::messageBox(box) != ui::mrYes) return false;
  }
  int32_t cell = command;
  intptr_t answer = 0;
  CallFormMethod("Form_InnerEvent", {XbsArg::Int(command)}, {&cell}, {}, answer);
  command = cell;
  return answer == 1;
}

bool TfrmUnit::UpdateBeforeClose() {
  bool result = true;
  TApolloTable* current = nullptr;
  try {
    for (ui::Component* c : components()) {
      if (c->className() != "TZorvDataset") continue;
      current = static_cast<TApolloTable*>(c);
      if (!current->Active()) continue;
      if (Editing(current)) current->Post();
      result = current->State() == data::DataSetState::Browse;
    }
  } catch (const data::AbortError&) {
    result = current && current->State() == data::DataSetState::Browse;
  } catch (const std::exception& e) {
    LogError("TfrmUnit.UpdateBeforeClose: " + std::string(e.what()));
    // A value the post refused (a date that is none) left the set editing: nothing was saved.
    result = current && current->State() == data::DataSetState::Browse;
  }
  return result;
}

bool TfrmUnit::IsFormEdit() {
  try {
    const auto& all = components();
    for (size_t i = 0; i < all.size(); ++i)
      if (auto* binder = dynamic_cast<TBObject*>(all[i]); binder && DsEditMode(binder) > 0) {
        EditObjectIndex = int32_t(i);
        return true;
      }
  } catch (const std::exception& e) {
    LogError("TfrmUnit.IsFormEdit: " + std::string(e.what()));
  }
  return false;
}

void TfrmUnit::ReturnFormEdit() {
  try {
    if (EditObjectIndex >= 0 && size_t(EditObjectIndex) < components().size())
      if (auto* binder = dynamic_cast<TBObject*>(components()[size_t(EditObjectIndex)]))
        xbsCall(binder->xbsClassPointer, "Edit");
  } catch (const std::exception& e) {
    LogError("TfrmUnit.ReturnFormEdit: " + std::string(e.what()));
  }
}

void TfrmUnit::AddNewRecord(xbGrid* grid) {
  TApolloTable* ds = grid ? grid->DataSet() : nullptr;
  if (!ds || ds->ReadOnly || !ds->BObject() || DsEditType(ds->BObject()) != 1 || !ds->Active() ||
      !(grid->AllowedOperations & xbGrid::alopAppendEh))
    return;
  ds->Append();
  grid->SelectFirstColumn();
}

bool TfrmUnit::GridCanEdit(xbGrid* grid, bool editingOnly) {
  TApolloTable* ds = grid ? grid->DataSet() : nullptr;
  return ds && !grid->ReadOnly && !ds->ReadOnly && (!editingOnly || Editing(ds));
}

// ---- showing and placement --------------------------------------------------------------------

void TfrmUnit::SetModalVisible(bool modal, bool visible) {
  UseInterfaces = int32_t(CallObject(*this, "UseInterfaces")) != -1;
  FormGuid = std::string(ui::trimBlanks(xbsCallText(HBForm, "FormGuid")));
  TRunFormHost& host = RunFormHost();
  CollectControls();
  if (ActiveConfig.Scale > 10 && ActiveConfig.Scale < 21) {
    bool eventsOff = EventsOff;
    EventsOff = true;
    ApplyScale();
    EventsOff = eventsOff;
    // The scaling resizes the form as any placement does: it is centred again at its new size,
    // else a modal form grows from the place centred for its designed size, off the screen's edge.
    SetBoundsCentred(x(), y(), width(), height());
  }
  // A list fits a window smaller than it was designed: no less than its other controls need
  // beside a few rows of its grid. Any other form keeps its designed size as its least.
  if (xbGrid* grid = ListGrid()) {
    const QFontMetrics metrics = grid->fontMetrics();
    setMinimumSize(LeastSizeForAnchors(*this, QSize(metrics.averageCharWidth() * 30, metrics.height() * 6)));
    // The anchored controls learn the size they were placed for before the MDI frame first sizes
    // the form (a hidden form's own resize comes only at its show, after the frame's).
    QResizeEvent placed(size(), size());
    QCoreApplication::sendEvent(this, &placed);
  }
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  if (modal) {
    if (visible) hide();
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    Shown = true;
    CloseIfHostAllows();
    // The reference that shows this form (its list) has run its course as far as the reference
    // edits are concerned: those on this form may open theirs.
    xbLabelEditRefer::ReferenceRunning() = false;
    SetEndEllipsis(*this);
    ShowModal();
    return;
  }
  if (visible) {
    EventsOff = true;
    QSize stored = size();
    ShowAsMdiChild();
    // A new MDI frame sizes itself, not to the form: on the first show the frame takes the size
    // the form text (and the scale) gave the form, and the frame's border around it.
    if (QMdiSubWindow* sub = MdiWindow(); sub && FirstShow) {
      int frame = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
      int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
      sub->resize(stored.width() + 2 * frame, stored.height() + title + frame);
      if (ListGrid()) {
        FitFrameIntoArea();
        sub->mdiArea()->viewport()->installEventFilter(new TAreaFollower(this));
      }
    }
    WatchFrameActivation();
    // The frame's activation while it was shown reached no script: told after Form_Show.
    activeTold_ = false;
    EventsOff = false;
    AdjustSystemMenu(false);
    if (OnShow.assigned()) {
      ui::EventArgs a;
      a.sender = this;
      ui::fireEvent(OnShow, a);
    }
    if (QMdiSubWindow* sub = MdiWindow(); sub && sub->windowState().testFlag(Qt::WindowActive)) ActivationChanged(true);
  }
  if (!isMaximized() && FirstShow && visible) {
    if (host.MainWindow()) MoveFrame(host.CenterLeft(FrameWidget()->width()), host.CenterTop(FrameWidget()->height()));
    FirstShow = false;
  }
  Shown = true;
  CloseIfHostAllows();
  SetEndEllipsis(*this);
}

xbGrid* TfrmUnit::ListGrid() {
  constexpr int64_t all = xbControl::akLeft | xbControl::akTop | xbControl::akRight | xbControl::akBottom;
  for (ui::Component* c : components())
    if (auto* grid = dynamic_cast<xbGrid*>(c); grid && grid->parentWidget() == this && (grid->Anchors & all) == all)
      return grid;
  return nullptr;
}

void TfrmUnit::FitFrameIntoArea() {
  QMdiSubWindow* sub = MdiWindow();
  QMdiArea* area = sub ? sub->mdiArea() : nullptr;
  if (!area || sub->isMaximized() || sub->isMinimized() || sub->isShaded()) return;
  const QSize room = area->viewport()->size();
  if (room.isEmpty()) return;
  QRect frame = sub->geometry();
  frame.setSize(frame.size().boundedTo(room).expandedTo(minimumSize() + (sub->size() - size())));
  if (frame.right() >= room.width()) frame.moveRight(room.width() - 1);
  if (frame.bottom() >= room.height()) frame.moveBottom(room.height() - 1);
  if (frame.left() < 0) frame.moveLeft(0);
  if (frame.top() < 0) frame.moveTop(0);
  if (frame != sub->geometry()) sub->setGeometry(frame);
}

QWidget* TfrmUnit::FrameWidget() {
  if (QMdiSubWindow* sub = MdiWindow()) return sub;
  return this;
}

void TfrmUnit::MoveFrame(int left, int top) { FrameWidget()->move(left, top); }

void TfrmUnit::SetBoundsCentred(int left, int top, int width, int height) {
  TRunFormHost& host = RunFormHost();
  QMdiSubWindow* sub = MdiWindow();
  // The frame of an MDI child is what is placed; it keeps its border around the new size.
  QSize border = sub ? sub->size() - size() : QSize(0, 0);
  if (host.MainWindow()) {
    left = host.CenterLeft(width + border.width());
    top = host.CenterTop(height + border.height());
  }
  if (sub) sub->setGeometry(left, top, width + border.width(), height + border.height());
  else setGeometry(left, top, width, height);
}

void TfrmUnit::Activated() {
  if (ActiveConfig.ModalActive && result() == 0) ActiveConfig.ModalForm = this;
}

// ---- closing ----------------------------------------------------------------------------------

void TfrmUnit::SysCommand(uintptr_t command) {
  if (command == ui::msg::sc::Close) CloseReason = 2;
  TZ5Form::SysCommand(command);
}

intptr_t TfrmUnit::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != ui::msg::SysCommand) return TZ5Form::WindowProc(message, wParam, lParam);
  SysCommand(wParam);
  return 0;
}

void TfrmUnit::Close() {
  ui::EventArgs query;
  query.sender = this;
  query.cancel = true;  // CanClose
  if (OnCloseQuery.assigned()) ui::fireEvent(OnCloseQuery, query);
  if (!query.cancel) return;
  enum { caNone, caHide, caFree };
  ui::EventArgs close;
  close.sender = this;
  close.index = caHide;
  if (OnClose.assigned()) ui::fireEvent(OnClose, close);
  if (close.index == caNone) return;
  if (Modal()) done(result());
  // An MDI child goes with its frame.
  QMdiSubWindow* sub = MdiWindow();
  if (sub) sub->hide();
  hide();
  if (close.index != caFree) return;
  Free();
}

void TfrmUnit::Free() {
  if (callDepth_ > 0) {
    freePending_ = true;
    return;
  }
  freePending_ = false;
  if (QMdiSubWindow* sub = MdiWindow()) sub->deleteLater();
  else deleteLater();
}

void TfrmUnit::CloseQuery(bool& canClose) {
  if (!Shown && !CloseAllowed) {
    canClose = false;
    return;
  }
  if (EventsOff) {
    canClose = true;
    return;
  }
  if (CloseAllowed) {
    EventsOff = true;
    canClose = true;
    return;
  }
  try {
    if (UseInterfaces) {
      CallObject(*this, CloseReason == 0 ? "ActionSave" : "ActionCancel");
    } else {
      UpdateBeforeClose();
      // Only a DCloseForm from inside "Close" belongs to this query: once the script has kept the
      // form open, its later DCloseForm (its own close button) closes it.
      struct EndClosing {
        bool& closing;
        ~EndClosing() { closing = false; }
      } endClosing{Closing};
      Closing = true;
      CallObject(*this, "Close", {XbsArg::Int(CloseReason)});
    }
    CloseReason = 1;
    canClose = CloseAllowed;
  } catch (const std::exception& e) {
    LogError("TfrmUnit.xbFormCloseQuery: " + std::string(e.what()));
  }
}

void TfrmUnit::AllowClose() {
  if (IgnoreClose) return;
  CloseAllowed = true;
  if (!Closing) Close();
}

// ---- dialog keys ------------------------------------------------------------------------------

bool TfrmUnit::DialogKey(int vk, int shift) {
  if (!isVisible()) return false;
  ui::Component* active = ActiveControl();
  if (dynamic_cast<xbButton*>(active)) return false;
  if (auto* grid = dynamic_cast<xbGrid*>(active)) {
    if (!grid->OnKeyDown.assigned() || vk != ui::vk::Tab || (shift & ui::ssAlt)) return false;
    int key = vk;
    bool passed = grid->KeyDown(key, shift);
    if (passed) focusNextPrevChild(!(shift & ui::ssShift));
    return true;
  }
  if (vk == ui::vk::Return && active) {
    if (Modal() && dynamic_cast<xbRadioButton*>(active)) return false;
    // A tree that keeps Enter opens and closes its nodes with it.
    if (auto* tree = dynamic_cast<TDBTreeView*>(active); tree && !tree->NextControlByEnter) return false;
    EnterPending = true;
    QCoreApplication::postEvent(active->widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    return true;
  }
  EnterPending = false;
  return false;
}

// ---- published handlers -----------------------------------------------------------------------

void PublishCommandMethods(ui::ClassBuilder<TfrmUnit>& b) {
  using Args = ui::EventArgs;
  auto actionOf = [](const Args& a) { return dynamic_cast<TRunAction*>(a.sender); };
  b.method("FormCreate", [](TfrmUnit& f, Args&) {
     f.IgnoreClose = false;
     f.actInternalRDRun->setTag(63);
     f.ForwardMouseUp = true;
   })
      .method("Action_NewRecordExecute",
              [actionOf](TfrmUnit& f, Args& a) {
                if (TRunAction* action = actionOf(a)) f.DoCommand(int32_t(action->tag()), {});
              })
      .method("Action_NewRecotdUpdate",
              [actionOf](TfrmUnit& f, Args& a) {
                TRunAction* action = actionOf(a);
                if (!action || (action->tag() != 9000 && action->tag() != 9001)) return;
                try {
                  auto* grid = dynamic_cast<xbGrid*>(f.ActiveControl());
                  TApolloTable* ds = grid ? grid->DataSet() : nullptr;
                  action->Enabled = grid && (grid->ReadOnly || (ds && ds->ReadOnly &&
                                                                ds->State() == data::DataSetState::Browse));
                } catch (const std::exception& e) {
                  LogError("TfrmUnit.Action_NewRecotdUpdate: " + std::string(e.what()));
                }
              })
      .method("ActionsExec",
              [actionOf](TfrmUnit& f, Args& a) {
                TRunAction* action = actionOf(a);
                if (!f.Modal() || !action || action->GroupIndex != 1) return;
                try {
                  f.DoCommand(int32_t(action->tag()),
                              ui::shortCutToText(action->ShortCuts.empty() ? 0 : action->ShortCuts[0]));
                } catch (const std::exception& e) {
                  LogError("TfrmUnit.ActionsExec: " + std::string(e.what()));
                }
              })
      .method("ActionsUpdate",
              [actionOf](TfrmUnit& f, Args& a) {
                TRunAction* action = actionOf(a);
                if (f.Modal() && action && action->GroupIndex != 1) action->Enabled = true;
              })
      .method("actEscExecute",
              [](TfrmUnit& f, Args&) {
                if (!f.Shown) return;
                try {
                  ui::Component* active = f.ActiveControl();
                  if (xbEdit* edit = EditWithShownList(active)) {
                    edit->HidePopupList();
                  } else if (auto* grid = dynamic_cast<xbGrid*>(active); grid && grid->DataSource()) {
                    if (Editing(grid->DataSet()))
                      grid->DataSet()->Cancel();
                    else
                      f.Close();
                  } else if (xbGrid* pending = GridInserting(f)) {
                    // A new record's row begun from another control (F4 from the filter) is dropped
                    // first: closing would lose it unseen.
                    pending->DataSet()->Cancel();
                    if (CanFocus(pending)) pending->setFocus();
                  } else {
                    f.Close();
                  }
                } catch (const std::exception& e) {
                  LogError("TfrmUnit.actEscExecute: " + std::string(e.what()));
                }
              })
      .method("actCloseExecute",
              [](TfrmUnit& f, Args&) {
                if (f.Shown) f.Close();
              })
      .method("xbFormCloseQuery",
              [](TfrmUnit& f, Args& a) {
                bool canClose = a.cancel;
                f.CloseQuery(canClose);
                a.cancel = canClose;
              })
      .method("xbFormClose", [](TfrmUnit& f, Args& a) {
        if (f.Modal()) {
          QScreen* screen = f.screen();
          f.move(screen ? screen->geometry().width() : 10000, f.y());
        } else {
          f.hide();
        }
        a.index = 2;  // caFree
      });
}

}  // namespace zorv
