/*
 * The base window of the shell: it enters itself in the window registry and the forms list, passes
 * activation to the main window, answers system commands and scales its controls. A form shown by
 * ShowAsMdiChild sits in a QMdiSubWindow, and show, hide and close must then act on that frame.
 * Scaling takes two steps: CollectControls records the unscaled geometry, then ApplyScale computes
 * from the records. BandKind, ScaleBounds and NextWindowStep hold the arithmetic and touch no
 * widget. ActiveConfig, FormsList() and activeOwnWindow are shared by all forms.
 */
#include "shell/core/Z5Form.h"

#include <map>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "shell/core/QtText.h"
#include "platform/ui/components.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fontsize.h"
#include "platform/ui/messages.h"
#include "shell/core/FormsList.h"
#include "shell/core/HostChannel.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

struct KindName {
  TWindowKind kind;
  const char* name;
};
// Searched in both directions: WindowKindOf goes from name to kind, WindowKindClass from kind to
// name. A kind without a row here has the empty name.
constexpr KindName kKindNames[] = {
    {TWindowKind::Shell, "TZ5Form"},
    {TWindowKind::System, "TZ5CustomSysForm"},
    {TWindowKind::Tree, "TfrmTree"},
    {TWindowKind::Notepad, "TfrmNotepad"},
    {TWindowKind::ScriptForm, "TfrmUnit"},
    {TWindowKind::ConsoleScript, "TfrmHBWin"},
    {TWindowKind::Dialog, "TfrmDialog"},
    {TWindowKind::Calculator, "TfrmCalculator"},
    {TWindowKind::Cube, "TfrmDCube"},
    {TWindowKind::ReportPreview, "TfrPreviewForm"},
    {TWindowKind::KitWindow, "XSWIN_FORM_MDICHILD_WINDOW_CLASS"},
};

// The calculator's form: the form of the control it serves (property set by the calculator).
QWidget* CalculatorOwner(QWidget* calculator) {
  // Null when the property is missing or holds no widget; BringToFront accepts that.
  return calculator ? qobject_cast<QWidget*>(calculator->property("ownerForm").value<QObject*>()) : nullptr;
}

void BringToFront(QWidget* w) {
  if (!w) return;
  // The frame is shown first, because a child inside a hidden frame stays invisible even after its
  // own show().
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
    sub->show();
    sub->raise();
    if (auto* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  }
  w->show();
  w->raise();
}

// The window of its own (no MDI child) the main window last took as its active form.
QPointer<TZ5Form> activeOwnWindow;

bool IsClass(const std::string& cls, const char* name) { return base::equalNoCase1251(cls, name); }

// Labelled edits and combo boxes, their descendants too (the reference, button and calendar
// edits are labelled edits): their caption area widens with the text.
bool HasLabelWidth(const QWidget* control) {
  auto labelled = [](const std::string& cls) { return IsClass(cls, "xbLabelEdit") || IsClass(cls, "xbLabelCombo"); };
  auto* component = dynamic_cast<const ui::Component*>(control);
  if (!component) return labelled(WindowClassName(control));
  // Climbs the class chain, so a class derived from a labelled edit counts too. A plain widget has
  // no such chain and is judged by its own name.
  for (const ui::ClassInfo* c = &component->classInfo(); c; c = c->parent())
    if (labelled(c->name())) return true;
  return false;
}

// A form's control publishes its label width; a plain widget may carry it as a Qt property.
int LabelWidthOf(QWidget* control) {
  if (auto* component = dynamic_cast<ui::Component*>(control)) return int(ui::getPropertyOrdinal(*component, "LabelWidth"));
  return control->property("LabelWidth").toInt();
}
void SetLabelWidth(QWidget* control, int width) {
  if (auto* component = dynamic_cast<ui::Component*>(control))
    ui::setPropertyOrdinal(*component, "LabelWidth", width);
  else
    control->setProperty("LabelWidth", width);
}

}  // namespace

void DeleteWithFrame(QWidget* w) {
  // The frame is the window's Qt parent and deletes it along with itself; deleting the window
  // alone would leave an empty frame. Null is harmless, since delete ignores it.
  if (auto* frame = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr) delete frame;
  else delete w;
}

TWindowKind WindowKindOf(const QWidget* w) {
  if (!w) return TWindowKind::Other;
  // A shell form knows its kind, so names are compared for other widgets only.
  if (auto* f = qobject_cast<const TZ5Form*>(w)) return f->Kind();
  std::string cls = WindowClassName(w);
  for (const KindName& k : kKindNames)
    if (IsClass(cls, k.name)) return k.kind;
  return TWindowKind::Other;
}

const char* WindowKindClass(TWindowKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "";
}

// Rounds to the nearest whole number, halves away from zero, with the product in 64 bits. 25 * 13
// / 10: (325 + 5) / 10 = 33, and -25 gives -33. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t product = int64_t(a) * b;
  int64_t half = std::abs(int64_t(c)) / 2;
  bool negative = (product < 0) != (c < 0);
  int64_t q = (std::abs(product) + half) / std::abs(int64_t(c));
  return int(negative ? -q : q);
}

std::string PeriodStartOfYmd(const std::string& yyyymmdd) {
  // The test keeps substr from throwing on a short text: "YYYY" alone gives "//YYYY", and YYYYMMDD
  // gives DD/MM/YYYY.
  auto part = [&](size_t at, size_t n) { return at < yyyymmdd.size() ? yyyymmdd.substr(at, n) : std::string(); };
  return part(6, 2) + "/" + part(4, 2) + "/" + part(0, 4);
}

// Tells whether a button or panel lies in the band along the window's lower edge, and which rule
// ScaleBounds shall use: 1 for a panel not inside another panel, 2 for a button or panel inside a
// panel, 3 for a button elsewhere, 0 for everything else.
int BandKind(const TBandInput& in) {
  auto is = [](const std::string& cls, const char* name) { return IsClass(cls, name); };
  bool button = is(in.className, "xbButton") || is(in.className, "xbPopupButton");
  bool panel = is(in.className, "xbPanel");
  if (!button && !panel) return 0;
  int c = in.captionHeight;
  int kind, band, top;
  if (panel && !is(in.parentClassName, "xbPanel")) {
    kind = 1;
    band = c < 24 ? 70 : 2 * c + 32;
    top = in.top;
  } else if (is(in.parentClassName, "xbPanel")) {
    kind = 2;
    band = c < 24 ? 70 : 2 * c + 32;
    // What lies in a panel is judged by the panel's Top, so that it falls into the band together
    // with its panel.
    top = in.parentTop;
  } else {
    kind = 3;
    band = c < 24 ? 65 : 2 * c + 27;
    top = in.top;
  }
  // Distance from the control's top to the window's lower edge, both sides scaled. With a caption
  // height of 30 a panel's band is 92: at scale 10 in a window 500 high, Top 420 leaves 80 and is
  // inside, Top 400 leaves 100 and is not.
  if (!(in.windowHeight - MulDiv(top, in.scale, 10) < MulDiv(band, in.scale, 10))) return 0;
  // This form is exempt for its free buttons only; its panels and what they hold keep their kind.
  if (kind == 3 && base::upper1251(in.formName) == "FRMCONTEXTFILTER") return 0;
  return kind;
}

// Scales one record; factors are tenths, so 13 means 1.3. Kind 1 may change the record itself, and
// ApplyScale's lookup then gives children the reduced Top of their panel.
TScaledBounds ScaleBounds(TScaleRecord& r, int kind, int num, int screenWidth) {
  const int den = 10;
  TScaledBounds b;
  // The factor for controls in the band is capped: scale 16 gives 13, scale 12 stays 12. A screen
  // up to 800 wide takes 11 whatever the scale is. Kind 0 follows the full scale.
  int num2 = kind == 0 ? num : screenWidth <= 800 ? 11 : num < 14 ? num : 13;
  b.num2 = num2;
  switch (kind) {
    case 1:
      // Taller panels are trimmed only where the cap did not change the factor. Top and Height
      // shrink by the same amount.
      if (num == num2 && r.Height > 35) {
        if (num2 == 11) {
          r.Height -= 3;
          r.Top -= 3;
        } else if (num2 >= 12 && num2 <= 15) {
          r.Height -= 5;
          r.Top -= 5;
        }
      }
      // A panel of height 3 or less is not thickened: it keeps its height and follows the full
      // scale in place and width.
      if (r.Height > 3) {
        b.left = MulDiv(r.Left, num2, den);
        b.top = MulDiv(r.Top, num2, den);
        // Scales the edges and subtracts, so the rounding follows the edge and not the size. Top
        // 15, Height 25, factor 13: the top is 20, the lower edge 38 becomes 49, the height 29.
        // Scaling 23 directly would give 30 and end one pixel lower.
        b.height = MulDiv(r.Top + r.Height - 2, num2, den) - b.top;
        b.width = MulDiv(r.Left + r.Width, num2, den) - b.left;
      } else {
        b.left = MulDiv(r.Left, num, den);
        b.top = MulDiv(r.Top, num, den);
        b.height = r.Height;
        b.width = MulDiv(r.Left + r.Width, num, den) - b.left;
      }
      break;
    case 2:
      b.left = MulDiv(r.Left, num2, den);
      // Top takes the full scale here, while Left and both sizes take the capped one.
      b.top = MulDiv(r.Top, num, den);
      b.height = MulDiv(r.Top + r.Height - 2, num2, den) - MulDiv(r.Top, num2, den);
      b.width = MulDiv(r.Left + r.Width, num2, den) - b.left;
      break;
    case 3:
      b.top = MulDiv(r.Top, num, den);
      b.width = MulDiv(r.Left + r.Width, num2, den) - MulDiv(r.Left, num2, den);
      b.height = MulDiv(r.Top + r.Height - 2, num2, den) - MulDiv(r.Top, num2, den);
      // Keeps the right edge where the full scale puts it, though the width is capped. Left 300,
      // Width 80, scale 16, factor 13: the edge 380 goes to 608, the width is 494 - 390 = 104, so
      // left is 504.
      b.left = MulDiv(r.Left + r.Width, num, den) - MulDiv(r.Left + r.Width, num2, den) + MulDiv(r.Left, num2, den);
      break;
    default:
      b.left = MulDiv(r.Left, num, den);
      b.top = MulDiv(r.Top, num, den);
      b.width = MulDiv(r.Width, num, den);
      // One unit is taken off before scaling: height 21 at scale 10 gives 20.
      b.height = MulDiv(r.Height - 1, num, den);
      break;
  }
  return b;
}

// Picks out the steps that would land on a calculator; other steps come back empty. With windows
// {no, no, yes}, next from 1 gives CalculatorOnly 2, and previous from 0 wraps to Calculator 2.
TWindowStep NextWindowStep(const std::vector<bool>& isCalculator, int active, bool next) {
  const int count = int(isCalculator.size());
  const int last = count - 1;
  auto calc = [&](int i) { return i >= 0 && i < count && isCalculator[size_t(i)]; };
  // No active window counts as one past the end, which none of the tests below matches, so the
  // step stays empty.
  int i = active < 0 ? count : active;
  if (next) {
    if (i == 0 && count > 1 && calc(1)) return {TWindowStep::Calculator, 1};
    if (i == last && calc(0)) return {TWindowStep::Calculator, 0};
    if (i < last && calc(i + 1)) return {TWindowStep::CalculatorOnly, i + 1};
  } else {
    // Backwards, only the first and the last position are looked at.
    if (i == 0 && calc(last)) return {TWindowStep::Calculator, last};
    if (i == last && i > 0 && calc(i - 1)) return {TWindowStep::Calculator, i - 1};
  }
  return {};
}

TZ5Form::TZ5Form(QWidget* owner, TWindowKind kind) : QDialog(owner), kind_(kind) {
  // Override cursors stack up, so this one needs its restore below. A std::exception in between is
  // logged, not passed on, and the restore is still reached.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    setProperty("windowClass", WindowKindClass(kind));
    // The handler holds a plain pointer to this form, so it must not be called after the form is
    // gone.
    handle_ = ui::registerWindow(this, 0, [this](uint32_t m, uintptr_t w, intptr_t l) { return WindowProc(m, w, l); });
    FormsList().Add(this);
    // The form remembers the subsystem and node chosen in the tree at the moment it is created.
    // The tree window itself takes nothing.
    if (TfrmTree* tree = TreeWindow(); tree && kind != TWindowKind::Tree) {
      SubsystemCode = tree->GetCodeSubsystem();
      if (!SubsystemCode.empty()) SubsystemId = tree->GetIdSubSystem();
      NodeId = tree->GetIdSelectedNode();
    }
  } catch (const std::exception& e) {
    LogError("TZ5Form.Create: " + std::string(e.what()));
  }
  QApplication::restoreOverrideCursor();
}

TZ5Form::~TZ5Form() {
  try {
    // Must run while activeOwnWindow still points here; once the base class has cleared that
    // pointer, the activation could no longer be handed back.
    ReturnActivation();
    ScaleRecords.clear();
    // Done before the main window is told, so that its new count no longer includes this form.
    FormsList().Remove(this);
    if (auto* main = MainConsole()) main->FormsCountChanged();
    if (Shared(ActiveConfig.GlobalClose).load()) CloseAfterAll(true);
    if (ActiveConfig.HostWnd) SendHostMessage(ui::msg::HostWindowEnd, 0, 0);
  } catch (const std::exception& e) {
    LogError("TZ5Form.Destroy: " + std::string(e.what()));
  }
}

void TZ5Form::FormActivate() {
  if (Shared(ActiveConfig.GlobalClose).load()) return;
  if (auto* main = MainConsole()) {
    main->SetActive(this);
    // An MDI child clears the pointer, as ReturnActivation has work to do for separate windows
    // alone.
    activeOwnWindow = MdiWindow() ? nullptr : this;
    // The control may have been disabled since it lost the focus, so it is tested again before the
    // focus goes back.
    if (LastActiveControl && LastActiveControl->isEnabled() && LastActiveControl->focusPolicy() != Qt::NoFocus &&
        isVisible())
      LastActiveControl->setFocus();
    ActiveConfig.ActiveNodeId = NodeId;
  }
  IsHidden = false;
}

void TZ5Form::FormDeactivate() {
  // Cleared before ReturnActivation, which may set it again to the node of the child that takes
  // over.
  ActiveConfig.ActiveNodeId.clear();
  if (MainConsole()) {
    if (ActiveConfig.ModalActive) ActiveConfig.ModalForm = nullptr;
    QWidget* focus = QApplication::focusWidget();
    // The focus may already be in another window; only a control of this form is worth
    // remembering.
    if (focus && isAncestorOf(focus)) LastActiveControl = focus;
  }
  ReturnActivation();
}

void TZ5Form::ReturnActivation() {
  // The main window's own activation never comes back to a child that stayed current in the
  // client area: without this the tool bar kept the gone window's commands.
  if (activeOwnWindow != this) return;
  // Cleared first, so that hiding and then destroying the same form hands the activation back
  // once.
  activeOwnWindow = nullptr;
  auto* main = MainConsole();
  if (!main || main->Closing() || Shared(ActiveConfig.GlobalClose).load()) return;
  QWidget* child = main->ActiveMdiChild();
  // The child may be null, when the client area has no active window.
  main->SetActive(child);
  if (auto* form = qobject_cast<TZ5Form*>(child)) ActiveConfig.ActiveNodeId = form->NodeId;
}

void TZ5Form::AfterVisibility() {
  if (auto* main = MainConsole(); main && !modal_) main->FormsCountChanged();
}

void TZ5Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  IsHidden = false;
  AfterVisibility();
}

void TZ5Form::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Set before the calls below reach the main window, so whatever reads it there finds the new
  // state.
  IsHidden = true;
  ReturnActivation();
  AfterVisibility();
}

void TZ5Form::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowTitleChange) return;
  try {
    if (auto* main = MainConsole(); main && !ActiveConfig.ModalActive) main->TaskPanelUpdateCaptions();
  } catch (const std::exception& e) {
    LogError("TZ5Form.WMSETTEXT: " + std::string(e.what()));
  }
}

bool TZ5Form::event(QEvent* event) {
  // Windows of their own (not MDI children) activate through the platform.
  if (isWindow()) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    else if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
  }
  return QDialog::event(event);
}

intptr_t TZ5Form::WindowProc(uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == wm::ShowModal) return ShowModal();
  if (message == ui::msg::SysCommand) SysCommand(wParam);
  return 0;
}

QMdiSubWindow* TZ5Form::MdiWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void TZ5Form::keyPressEvent(QKeyEvent* event) {
  QMdiSubWindow* sub = MdiWindow();
  // QDialog would answer Escape with reject(), which hides the form and leaves its frame standing.
  // Closing the frame takes both. A modal form keeps the dialog's own behaviour.
  if (sub && !modal_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    sub->close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TZ5Form::ShowAsMdiChild() {
  auto* main = MainConsole();
  if (!main) {
    show();
    return;
  }
  QMdiSubWindow* sub = MdiWindow();
  // The frame is made once; a later call shows and activates the same one.
  if (!sub) {
    sub = main->MdiArea()->addSubWindow(this);
    // addSubWindow makes a frame that deletes itself on closing, and the form inside would go with
    // it. Turned off, so closing alone does not destroy the form.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // Minimising a shell window hides it: it comes back through the window list.
    sub->installEventFilter(this);
  }
  sub->show();
  show();
  main->MdiArea()->setActiveSubWindow(sub);
}

int TZ5Form::ShowModal() {
  if (QMdiSubWindow* sub = MdiWindow()) {
    // A modal form must be a window of its own. It leaves the frame before the frame is deleted,
    // since the frame would otherwise delete it as its child.
    setParent(nullptr, Qt::Dialog);
    setProperty(kFramePosition, QVariant());
    sub->deleteLater();
  }
  modal_ = true;
  // The form may be destroyed while the modal loop runs. The pointer then turns null and the
  // member is not touched; the result is a local value and stays good.
  QPointer<TZ5Form> self(this);
  int result = ui::runModal(*this);
  if (self) modal_ = false;
  return result;
}

bool TZ5Form::eventFilter(QObject* watched, QEvent* event) {
  // Kept for SetFormState, which may run while the frame is already being destroyed.
  if (watched == MdiWindow() && event->type() == QEvent::Move) setProperty(kFramePosition, MdiWindow()->pos());
  if (watched == MdiWindow() && event->type() == QEvent::WindowStateChange && MdiWindow()->isMinimized()) {
    // The minimised state is taken back at once, but the hiding waits until this event has been
    // handled. With the form as context, the timer call is dropped if the form is gone by then.
    MdiWindow()->setWindowState(MdiWindow()->windowState() & ~Qt::WindowMinimized);
    QTimer::singleShot(0, this, [this] { SysCommand(ui::msg::sc::Minimize); });
  }
  return QDialog::eventFilter(watched, event);
}

void TZ5Form::CloseIfHostAllows() {
  if (!ActiveConfig.HostWnd) return;
  // The close is posted, not sent: it comes back through WindowProc to SysCommand after the caller
  // has returned.
  if (SendHostMessage(ui::msg::HostWindowStart, 0, 0) == 1) ui::postMessage(handle_, ui::msg::SysCommand, ui::msg::sc::Close);
}

void TZ5Form::SetHiddenToolbarButtons(const std::string& names) {
  // Kept in upper case, so names looked up in it must be in upper case too.
  HiddenButtons = base::upper1251(names);
  if (auto* main = MainConsole()) main->UpdateActions();
}

void TZ5Form::SysCommand(uintptr_t command) {
  try {
    auto* main = MainConsole();
    switch (command) {
      case ui::msg::sc::Minimize: {
        if (MdiWindow()) MdiWindow()->hide();
        hide();
        // Set before the search below, which would otherwise be able to pick this very form as the
        // next one to show.
        IsHidden = true;
        TFormsList& list = FormsList();
        for (int i = 0; i < list.Count(); ++i) {
          QWidget* w = list.Item(i);
          auto* f = qobject_cast<TZ5Form*>(w);
          if (w && f && !f->IsHidden) {
            BringToFront(w);
            break;
          }
        }
        if (main) main->FormsCountChanged();
        return;
      }
      case ui::msg::sc::NextWindow:
      case ui::msg::sc::PrevWindow: {
        TFormsList& list = FormsList();
        std::vector<bool> calculators;
        // Built in list order, so that an index in the step is also an index in the list.
        for (int i = 0; i < list.Count(); ++i) calculators.push_back(WindowKindOf(list.Item(i)) == TWindowKind::Calculator);
        int active = main ? list.IndexOf(main->ActiveMdiChild()) : -1;
        bool next = command == ui::msg::sc::NextWindow;
        TWindowStep step = NextWindowStep(calculators, active, next);
        QWidget* target = list.Item(step.index);
        // Without a calculator in play the MDI area does the stepping; without a main window
        // nothing happens.
        if (step.action == TWindowStep::Standard || !target) {
          if (main) {
            if (next) main->MdiArea()->activateNextSubWindow();
            else main->MdiArea()->activatePreviousSubWindow();
          }
          return;
        }
        // The form the calculator serves comes up first and the calculator after it, so the
        // calculator ends on top. CalculatorOnly leaves that form where it is.
        if (step.action == TWindowStep::Calculator) BringToFront(CalculatorOwner(target));
        BringToFront(target);
        if (main) main->SetActive(target);
        return;
      }
      case ui::msg::sc::Close:
        if (MdiWindow()) MdiWindow()->close();
        else close();
        return;
      case ui::msg::sc::Restore:
        if (MdiWindow()) MdiWindow()->showNormal();
        else showNormal();
        return;
      case ui::msg::sc::Maximize:
        if (MdiWindow()) MdiWindow()->showMaximized();
        else showMaximized();
        return;
      default:
        return;
    }
  } catch (const std::exception& e) {
    LogError("TZ5Form.WMSYSCOMMAND: " + std::string(e.what()));
  }
}

void TZ5Form::AdjustSystemMenu(bool addItem) {
  QMdiSubWindow* sub = MdiWindow();
  QMenu* menu = sub ? sub->systemMenu() : nullptr;
  if (!menu) return;
  QList<QAction*> actions = menu->actions();
  int closeAt = -1;
  for (int i = 0; i < actions.size(); ++i)
    if (actions[i]->shortcut() == QKeySequence::Close || actions[i]->text().contains("Close", Qt::CaseInsensitive))
      closeAt = i;
  // A translated menu may have neither the shortcut nor the English word; its last entry is then
  // taken as the close command.
  if (closeAt < 0) closeAt = int(actions.size()) - 1;
  if (closeAt < 0) return;
  actions[closeAt]->setText(Q(W("Закрыть\tEsc")));
  // The list is a copy taken earlier, so removing from the menu does not shift the indexes.
  for (int i = closeAt + 1; i < actions.size(); ++i) menu->removeAction(actions[i]);
  if (!addItem) return;
  menu->addSeparator();
  QAction* font = menu->addAction(Q(W("Выбрать шрифт...")));
  font->setData(int(wm::ChooseFont));
  // Captures nothing and reads MainWnd when clicked, so it does not depend on this form.
  QObject::connect(font, &QAction::triggered, [] {
    ui::sendMessage(ActiveConfig.MainWnd, ui::msg::Command, wm::ChooseFont, 0);
  });
}

void TZ5Form::Record(QWidget* control) {
  TScaleRecord r;
  r.control = control;
  QFont f = control->font();
  f.setFamily("Tahoma");
  control->setFont(f);
  std::string cls = WindowClassName(control);
  r.grid = IsClass(cls, "xbGrid");
  if (r.grid) {
    control->setProperty("Font2Name", "Tahoma");
    // A negative size keeps its sign in ApplyScale: -11 at factor 13 gives -14, because MulDiv
    // rounds the amount and then puts the sign back.
    control->setProperty("Font2Size", -11);
    control->setProperty("Font3Size", -11);
    r.Font2Size = -11;
  }
  QRect g = control->geometry();
  r.Left = g.x();
  r.Top = g.y();
  r.Width = g.width();
  r.Height = g.height();
  r.FontSize = ui::pointsOf(f);
  // Other controls keep the record's initial value; ApplyScale sets a label width only where the
  // recorded one is not negative.
  if (HasLabelWidth(control)) r.LabelWidth = LabelWidthOf(control);
  ScaleRecords.push_back(r);
}

void TZ5Form::CollectControls(QWidget* component) {
  // Null starts at the form itself and notes its unscaled size; the recursion passes a control and
  // skips this.
  if (!component) {
    ScaleBaseWidth = width();
    ScaleBaseHeight = height();
    component = this;
  }
  for (QObject* child : component->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    // Child windows such as menus and dialogs are not laid out in the form, so neither they nor
    // their contents are recorded.
    if (!control || control->isWindow()) continue;
    // The parent is recorded before its children, the order ApplyScale relies on.
    Record(control);
    CollectControls(control);
  }
}

void TZ5Form::ApplyScale() {
  const int num = ActiveConfig.Scale, den = 10;
  // No repainting until all controls have their new places.
  setUpdatesEnabled(false);
  QSize minimum = minimumSize(), maximum = maximumSize();
  // Equal minimum and maximum mark a fixed side. Its maximum is lifted, as resize would be held to
  // it, and set again to the new size below.
  bool fixedWidth = minimum.width() == maximum.width(), fixedHeight = minimum.height() == maximum.height();
  if (fixedWidth) setMaximumWidth(QWIDGETSIZE_MAX);
  if (fixedHeight) setMaximumHeight(QWIDGETSIZE_MAX);
  resize(MulDiv(width(), num, den), MulDiv(height(), num, den));
  setMinimumSize(size());
  if (fixedWidth) setMaximumWidth(width());
  if (fixedHeight) setMaximumHeight(height());
  QWidget* outer = MdiWindow() ? static_cast<QWidget*>(MdiWindow()) : this;
  int captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  QScreen* screen = QApplication::primaryScreen();
  int screenWidth = screen ? screen->geometry().width() : 1024;
  // A parent is scaled before its children: a child inside a panel is placed by the panel's Top as
  // recorded, in the same units as its own, never by where the panel has just been moved.
  std::map<const QWidget*, const TScaleRecord*> recorded;
  // The map points into ScaleRecords, so the vector must not grow or shrink while the loop below
  // runs.
  for (const TScaleRecord& r : ScaleRecords)
    if (r.control) recorded.emplace(r.control.data(), &r);
  for (TScaleRecord& r : ScaleRecords) {
    QWidget* c = r.control;
    // The control may have been destroyed since it was recorded.
    if (!c) continue;
    TBandInput in;
    in.className = WindowClassName(c);
    QWidget* parent = c->parentWidget();
    // A control placed directly on the form gets an empty parent class, so BandKind does not take
    // it as lying in a panel.
    in.parentClassName = parent && parent != this ? WindowClassName(parent) : std::string();
    in.formName = objectName().toStdString();
    in.top = r.Top;
    auto parentRecord = recorded.find(parent);
    in.parentTop = parentRecord != recorded.end() ? parentRecord->second->Top : parent ? parent->y() : 0;
    // The height includes the frame's borders and title, which is why the band in BandKind depends
    // on the caption height.
    in.windowHeight = outer->frameGeometry().height();
    in.captionHeight = captionHeight;
    in.scale = num;
    TScaledBounds b = ScaleBounds(r, BandKind(in), num, screenWidth);
    c->setGeometry(b.left, b.top, b.width, b.height);
    // In pixels, as the bounds: a point size would follow the screen's resolution instead.
    QFont f = c->font();
    // Fonts follow the capped factor, so text in the band fits its capped control: 9 points at
    // factor 13 give 234 / 20, rounded to 12.
    int size = MulDiv(r.FontSize, 2 * b.num2, 2 * den);
    // setPixelSize needs a positive value; otherwise the font keeps its size.
    if (size > 0) f.setPixelSize(ui::pixelsFromPoints(size));
    c->setFont(f);
    if (r.LabelWidth >= 0) SetLabelWidth(c, MulDiv(r.LabelWidth, b.num2, den));
    if (r.grid) {
      int second = MulDiv(r.Font2Size, 2 * b.num2, 2 * den);
      c->setProperty("Font2Size", second);
      c->setProperty("Font3Size", second);
      c->setProperty("ColumnScale", b.num2);
    }
  }
  setUpdatesEnabled(true);
}

}  // namespace zorv
