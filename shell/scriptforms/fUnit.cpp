/*
 * Runs a window whose layout is read from a form text and whose events are answered by a script
 * object. The constructor sets up the built-in actions, loads the text, then asks the script
 * object HBForm which event methods it has and binds a published forwarder for each one found.
 * Keys reach the form by two ways, the event filter on its controls and its own key handlers, and
 * a shared record of the last previewed key keeps one key from being handled twice. Calls into the
 * script are counted, so a pending release of the form waits until the outermost call has
 * returned.
 */
#include "shell/scriptforms/fUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/ui/formreader.h"
#include "platform/ui/keys.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/Registration.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbReferCaller.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/RunFormHost.h"
#include "shell/scriptforms/fUnitMethods.h"

namespace zorv {

// While this is set, LoadFromFile also calls TuneForRefer on the form it is loading, after the
// events are bound.
bool ReferMode = false;
xbReferCaller* PendingReferCaller = nullptr;
bool PrintSaveActive = false;

namespace {

// The list is created on first use, so it does not depend on the order in which static objects of
// different units are initialised. It holds plain pointers and owns nothing: forms add and remove
// themselves.
std::vector<TfrmUnit*>& LiveForms() {
  static std::vector<TfrmUnit*> forms;
  return forms;
}

}  // namespace

// ---- actions ----------------------------------------------------------------------------------

const ui::ClassInfo& TRunAction::staticClassInfo() {
  // The class description is built once, on the first call, and is not freed, so references to it
  // stay valid until the program ends.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TAction", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TRunAction>(*ci)
        .integer("GroupIndex", &TRunAction::GroupIndex)
        .text("Category", &TRunAction::Category)
        .text("Caption", &TRunAction::Caption)
        .text("Hint", &TRunAction::Hint)
        .boolean("Visible", &TRunAction::Visible)
        .boolean("Enabled", &TRunAction::Enabled)
        .event("OnExecute", &TRunAction::OnExecute)
        .event("OnHint", &TRunAction::OnHint)
        .event("OnUpdate", &TRunAction::OnUpdate);
    return ci;
  }();
  return *info;
}

// OnUpdate runs first because it may change Enabled, which is tested only afterwards. False means
// that nothing was run, and FormKey then goes on to offer the key to its next steps. Visible is
// not consulted, so a hidden action can still run by its shortcut.
bool TRunAction::Execute() {
  ui::EventArgs a;
  a.sender = this;
  if (OnUpdate.assigned()) ui::fireEvent(OnUpdate, a);
  if (!Enabled || !OnExecute.assigned()) return false;
  ui::fireEvent(OnExecute, a);
  return true;
}

const ui::ClassInfo& TActionList::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TActionList", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TActionList>(*ci)
        .event("OnChange", &TActionList::OnChange)
        .event("OnExecute", &TActionList::OnExecute)
        .event("OnUpdate", &TActionList::OnUpdate);
    return ci;
  }();
  return *info;
}

// The first action in list order that carries the shortcut decides the answer, even when it
// refuses to run; a later action with the same shortcut is not tried. The order in which actions
// are appended is therefore their precedence.
bool TActionList::IsShortCut(uint16_t shortCut) {
  for (TRunAction* a : Actions)
    if (std::find(a->ShortCuts.begin(), a->ShortCuts.end(), shortCut) != a->ShortCuts.end()) return a->Execute();
  return false;
}

// ---- the form's class -------------------------------------------------------------------------

const ui::ClassInfo& TfrmUnit::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TfrmUnit", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TfrmUnit> b(*ci);
    // Each bounds setter changes one value and passes the other three as they are now, so Left,
    // Top, Width and Height read one after another place the form up to four times.
    b.text("Caption", [](const TfrmUnit& f) { return base::fromQString(f.windowTitle()); },
           [](TfrmUnit& f, std::string v) { f.setWindowTitle(Q(v)); })
        // Bounds set by a text or a script pass through the form's placement (centred).
        .integer("Left", [](const TfrmUnit& f) -> int64_t { return f.x(); },
                 [](TfrmUnit& f, int64_t v) { f.SetBoundsCentred(int(v), f.y(), f.width(), f.height()); })
        .integer("Top", [](const TfrmUnit& f) -> int64_t { return f.y(); },
                 [](TfrmUnit& f, int64_t v) { f.SetBoundsCentred(f.x(), int(v), f.width(), f.height()); })
        .integer("Width", [](const TfrmUnit& f) -> int64_t { return f.width(); },
                 [](TfrmUnit& f, int64_t v) { f.SetBoundsCentred(f.x(), f.y(), int(v), f.height()); })
        .integer("Height", [](const TfrmUnit& f) -> int64_t { return f.height(); },
                 [](TfrmUnit& f, int64_t v) { f.SetBoundsCentred(f.x(), f.y(), f.width(), int(v)); })
        .integer("ClientWidth", [](const TfrmUnit& f) -> int64_t { return f.width(); },
                 [](TfrmUnit& f, int64_t v) { f.resize(int(v), f.height()); })
        .integer("ClientHeight", [](const TfrmUnit& f) -> int64_t { return f.height(); },
                 [](TfrmUnit& f, int64_t v) {
                   // The height is remembered as well as applied, because LoadFromFile sets it
                   // once more after the whole text has been read.
                   f.DesignClientHeight = int32_t(v);
                   f.resize(f.width(), int(v));
                 })
        .integer("Color", &TfrmUnit::Color)
        .integer("PixelsPerInch", &TfrmUnit::PixelsPerInch)
        .integer("TextHeight", &TfrmUnit::TextHeight)
        .boolean("OldCreateOrder", &TfrmUnit::OldCreateOrder)
        .boolean("Scaled", &TfrmUnit::Scaled)
        .integer("HBForm", [](const TfrmUnit& f) -> int64_t { return f.HBForm; }, nullptr)
        .reference("CancelButton", &TfrmUnit::CancelButton)
        // Shown or hidden by a script as the shell shows a form (its frame with it); a stored form
        // is shown by its script, not by the text.
        .boolean("Visible", [](const TfrmUnit& f) { return f.isVisible(); },
                 [](TfrmUnit& f, bool v) {
                   // During loading the property is ignored in both directions, so a text that
                   // stores Visible neither shows nor hides the form.
                   if (f.isLoading()) return;
                   if (v) return f.SetModalVisible(false, true);
                   // Hiding: the next child becomes the active one first.
                   if (QMdiSubWindow* sub = f.MdiWindow(); sub && sub->mdiArea()) sub->mdiArea()->activateNextSubWindow();
                   f.FrameWidget()->hide();
                 })
        .notStored()
        .boolean("Enabled", [](const TfrmUnit& f) { return f.isEnabled(); }, [](TfrmUnit& f, bool v) { f.setEnabled(v); });
    // BindEvents finds the form's events by walking this class description, so an event member
    // missing from the table can't be bound to a script method.
    for (auto [name, field] : std::initializer_list<std::pair<const char*, ui::EventHandler TfrmUnit::*>>{
             {"OnActivate", &TfrmUnit::OnActivate}, {"OnCanResize", &TfrmUnit::OnCanResize},
             {"OnClick", &TfrmUnit::OnClick}, {"OnClose", &TfrmUnit::OnClose},
             {"OnCloseQuery", &TfrmUnit::OnCloseQuery}, {"OnConstrainedResize", &TfrmUnit::OnConstrainedResize},
             {"OnContextPopup", &TfrmUnit::OnContextPopup}, {"OnCreate", &TfrmUnit::OnCreate},
             {"OnDblClick", &TfrmUnit::OnDblClick}, {"OnDeactivate", &TfrmUnit::OnDeactivate},
             {"OnDestroy", &TfrmUnit::OnDestroy}, {"OnHide", &TfrmUnit::OnHide},
             {"OnKeyDown", &TfrmUnit::OnKeyDown}, {"OnKeyPress", &TfrmUnit::OnKeyPress},
             {"OnKeyUp", &TfrmUnit::OnKeyUp}, {"OnMouseDown", &TfrmUnit::OnMouseDown},
             {"OnMouseMove", &TfrmUnit::OnMouseMove}, {"OnMouseUp", &TfrmUnit::OnMouseUp},
             {"OnMouseWheel", &TfrmUnit::OnMouseWheel}, {"OnMouseWheelDown", &TfrmUnit::OnMouseWheelDown},
             {"OnMouseWheelUp", &TfrmUnit::OnMouseWheelUp}, {"OnPaint", &TfrmUnit::OnPaint},
             {"OnResize", &TfrmUnit::OnResize}, {"OnShortCut", &TfrmUnit::OnShortCut},
             {"OnShow", &TfrmUnit::OnShow}, {"OnInnerEvent", &TfrmUnit::OnInnerEvent}})
      b.event(name, field);
    // SetEventHandler accepts a handler only if findMethod knows its name, so the forwarders have
    // to be published here before any form binds its events.
    PublishForwarders(b);
    PublishCommandMethods(b);
    PublishFilterMethods(b);
    return ci;
  }();
  return *info;
}

const std::vector<TfrmUnit*>& TfrmUnit::Forms() { return LiveForms(); }

// ---- construction -----------------------------------------------------------------------------

TfrmUnit::TfrmUnit(const std::string& source, int32_t scriptObject)
    : TZ5Form(nullptr, TWindowKind::ScriptForm), ui::Component(nullptr) {
  RegisterClasses();
  // The designed form.
  setName("frmUnit");
  setGeometry(369, 243, 418, 219);
  setWindowTitle(QStringLiteral("frmUnit"));
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(223, 232, 255));
  setPalette(pal);
  // These three are bound before loading. BindEvents leaves Create and Close alone, so for those
  // two a script method of the same name does not replace the binding made here.
  OnClose = {this, "xbFormClose"};
  OnCloseQuery = {this, "xbFormCloseQuery"};
  OnCreate = {this, "FormCreate"};
  // The action list must exist before LoadFromFile, which appends the hot keys to it.
  CreateActions();
  // FormCreate.
  IgnoreClose = false;
  // Replaces the tag 65 that CreateActions gave this action.
  actInternalRDRun->setTag(63);
  ForwardMouseUp = true;
  // The form is listed before it is loaded, so code that runs during loading already finds it
  // through Forms(). That is why the failure branch below has to take it off the list again.
  LiveForms().push_back(this);
  try {
    LoadFromFile(source, scriptObject);
  } catch (...) {
    std::erase(LiveForms(), this);
    // No destructor runs for a form that was not made: its hourglass goes here.
    if (waitCursor_) QApplication::restoreOverrideCursor();
    destroyComponents();
    throw;
  }
}

// Everything that can lead others to this form, its list entry and the ModalForm pointer, is
// cleared first. The components are destroyed here in the body, while the form's own members still
// exist; those members go only after the body ends.
TfrmUnit::~TfrmUnit() {
  std::erase(LiveForms(), this);
  if (ActiveConfig.ModalForm == this) ActiveConfig.ModalForm = nullptr;
  if (waitCursor_) QApplication::restoreOverrideCursor();
  destroyComponents();
}

// Creates an action and appends it to the list that IsShortCut searches. Handlers are given by
// method name, not by pointer, so the compiler does not check the spelling; a null name leaves
// that event unassigned.
TRunAction* TfrmUnit::NewAction(const char* name, int32_t tag, int group, const char* category,
                                std::vector<uint16_t> shortCuts, bool visible, const std::string& caption,
                                const char* onExecute, const char* onUpdate) {
  auto* a = new TRunAction(this);
  a->setName(name);
  a->setTag(tag);
  a->GroupIndex = group;
  a->Category = category;
  a->ShortCuts = std::move(shortCuts);
  a->Visible = visible;
  a->Caption = caption;
  if (onExecute) a->OnExecute = {this, onExecute};
  if (onUpdate) a->OnUpdate = {this, onUpdate};
  ActionList->Actions.push_back(a);
  return a;
}

// Most record, search, filter and print actions share ActionsExec and ActionsUpdate and differ in
// their tag, while the others have an Execute method of their own. ActionList is created first
// because NewAction appends to it.
void TfrmUnit::CreateActions() {
  ActionList = new TActionList(this);
  ActionList->setName("ActionList");
  auto sc = [](const char* text) { return ui::textToShortCut(text); };
  const char* exec = "ActionsExec";
  const char* upd = "ActionsUpdate";
  actInternalRDRun = NewAction("actInternalRDRun", 65, 0, "", {sc("Alt+PgDn")}, true, "actInternalRDRun",
                               "Action_NewRecordExecute", nullptr);
  actInternalRDRun->Hint =
      W("Невидимая для пользователей возможность запуска дизайнера отчётов по всему приложению.");
  actEsc = NewAction("actEsc", 0, 0, "", {sc("Esc")}, true, W("Выход по ESC"), "actEscExecute", nullptr);
  actRunCalculator = NewAction("actRunCalculator", 0, 0, "", {sc("Alt+Z")}, true, W("Запуск калькулятора"),
                               "actRunCalculatorExecute", nullptr);
  actRunVCurs = NewAction("actRunVCurs", 0, 0, "", {sc("Alt+V")}, true, W("Вызов справочника курсов валют"),
                          "actRunVCursExecute", "actRunVCursUpdate");
  actSearch = NewAction("actSearch", 61, 1, "", {sc("F7")}, false, W("Поиск общий"), exec, upd);
  actRecordSort = NewAction("actRecordSort", 6, 1, "", {sc("F3")}, false, W("Сортировка"), exec, upd);
  actRecordNew = NewAction("actRecordNew", 1, 1, "", {sc("F4")}, false, W("Новая запись"), exec, upd);
  actRecordsSave = NewAction("actRecordsSave", 31, 1, "", {sc("F10")}, false, W("Сохранить"), exec, upd);
  actRecordsDelete = NewAction("actRecordsDelete", 5, 1, "", {sc("F8")}, false, W("Удалить"), exec, upd);
  actSearchContext =
      NewAction("actSearchContext", 103, 1, "", {sc("Alt+F7")}, true, W("Контекстный поиск"), exec, upd);
  // An action may have several shortcuts: Alt+Right and Ctrl+Tab both run this one.
  actRightPageMove = NewAction("actRightPageMove", 0, 0, "", {sc("Alt+Right"), sc("Ctrl+Tab")}, true,
                               "actRightPageMove", "actRightPageMoveExecute", nullptr);
  actLeftPageMove = NewAction("actLeftPageMove", 0, 0, "", {sc("Alt+Left"), sc("Shift+Ctrl+Tab")}, true,
                              "actLeftPageMove", "actLeftPageMoveExecute", nullptr);
  actFilterSet = NewAction("actFilterSet", 16, 1, "", {sc("F6")}, true, W("Общий фильтр"), exec, upd);
  actFilterContext =
      NewAction("actFilterContext", 17, 1, "", {sc("Alt+F6")}, true, W("Контекстный фильтр"), exec, upd);
  actFilterCancel = NewAction("actFilterCancel", 18, 1, "", {sc("Ctrl+F6")}, true, W("Отменить фильтр"), exec, upd);
  actRecordsPrintByTemplate = NewAction("actRecordsPrintByTemplate", 66, 1, "Cat1", {sc("Alt+F9")}, false,
                                        W("Печать с выбором шаблона..."), exec, upd);
  actFilePrint = NewAction("actFilePrint", 39, 1, "Cat1", {sc("F9")}, false, W("Печать..."), exec, upd);
  actFilterContextByValue = NewAction("actFilterContextByValue", 171, 1, "", {}, true,
                                      W("Фильтр по текущему значению"), exec, upd);
}

// ---- loading ----------------------------------------------------------------------------------

void TfrmUnit::ReadSource(const std::string& source) {
  // A name of an existing file is read from it; anything else is the form text itself.
  std::string text = source;
  // Only a single line shorter than 4096 bytes is tried as a file name. If no such file is found,
  // or it can't be read, the string itself goes to the reader as form text.
  if (!source.empty() && source.size() < 4096 && source.find('\n') == std::string::npos)
    if (auto path = base::findExisting(base::toLinuxPath(source)))
      if (auto content = base::readFile(*path)) text = std::move(*content);
  ui::ReaderHooks hooks;
  // A property that can't be read is handed to SkipUnreadableProperty, so the decision about it is
  // taken there and not in the reader.
  hooks.onError = SkipUnreadableProperty;
  hooks.onMissingMethod = [](ui::Component&, std::string_view) { return true; };
  ui::readComponent(*this, text, hooks);
}

// The order matters: the state is reset, the text is read, the name made unique and the size
// fixed, and only then are events bound, since binding needs the components and their final names.
// Loading stays true until the last line, which keeps FireFormEvent silent throughout. An
// exception leaves the form half loaded, and the constructor does the cleaning up.
void TfrmUnit::LoadFromFile(const std::string& source, int32_t scriptObject) {
  // Override cursors are stacked by Qt, so waitCursor_ makes sure that this form pushes only one
  // and that a single restore balances it. The hourglass is still up when this method returns.
  if (!waitCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
  waitCursor_ = true;
  FirstShow = true;
  Shown = false;
  EnterPending = false;
  CloseReason = 1;
  Loading = true;
  setEnabled(false);
  ActionTagCounter = 1000;
  // Must be set before BindEvents, because ScriptHasMethod puts its question to this object.
  HBForm = scriptObject;
  FormSource = source;
  FormGuid.clear();
  Closing = false;

  PeriodStart = PeriodStartOfYmd(xbsCallText(0, "ds_CURR_BEG", {XbsArg::Text(SubsystemCode)}));

  // Zero marks that the text has given no ClientHeight; the setter of that property overwrites it
  // while the text is read.
  DesignClientHeight = 0;
  ReadSource(source);
  // The root's name is unique among the application's run-time forms.
  auto taken = [this](const std::string& n) {
    for (TfrmUnit* f : LiveForms())
      if (f != this && base::upper1251(f->name()) == base::upper1251(n)) return true;
    return false;
  };
  // Names are compared without regard to case. With frmUnit already open, a second form of that
  // name becomes frmUnit_1 and a third frmUnit_2, the lowest free number being taken.
  if (taken(name())) {
    std::string base = name();
    for (int i = 1;; ++i)
      if (!taken(base + "_" + std::to_string(i))) {
        setName(base + "_" + std::to_string(i));
        break;
      }
  }
  // The client height from the text wins over any Height or other bounds that were read after it.
  if (DesignClientHeight != 0) resize(width(), DesignClientHeight);
  // Runs before the minimum size is taken, so a size changed by this hook becomes the minimum too.
  if (LoadedVariant) LoadedVariant(*this);
  // The loaded size becomes the lower limit: the window can be enlarged but not made smaller than
  // its design.
  setMinimumSize(width(), height());
  setVisible(false);

  ActionTagCounter = 9000;
  AddHotKey("Num +");
  AddHotKey("Num -");
  // The counter goes back to 9000 so that the second pair of keys is numbered from the same start
  // as the first: Shift+= is the counterpart of Num + and the plain minus that of Num -.
  ActionTagCounter = 9000;
  AddHotKey("Shift+=");
  AddHotKey("-");
  ActionTagCounter = 1000;

  // The events come before OtherSettings, which gives a default click handler only to buttons that
  // have none by then.
  BindEvents();
  OtherSettings();
  // The script hears moves over the form without a button held too.
  if (OnMouseMove.assigned()) setMouseTracking(true);
  if (ReferMode) TuneForRefer();

  // The filter is set on each component's own widget, not on widgets inside it, and this is what
  // lets the form preview the keys of its controls.
  for (ui::Component* c : components()) {
    if (QWidget* w = c->widget()) w->installEventFilter(this);
    if (auto* grid = dynamic_cast<xbGrid*>(c)) {
      // Only the named bits are forced on or off; the remaining options stay as the form text set
      // them.
      grid->Options = (grid->Options | xbGrid::dgAlwaysShowSelection | xbGrid::dgConfirmDelete) & ~xbGrid::dgIndicator;
      grid->OptionsEh = (grid->OptionsEh & ~(xbGrid::dghFixed3D | xbGrid::dghEnterAsTab)) | xbGrid::dghIncSearch |
                        xbGrid::dghPreferIncSearch;
      grid->Flat = true;
      grid->Ctl3D = false;
      grid->ParentCtl3D = false;
    } else if (auto* check = dynamic_cast<xbCheckBox*>(c); check && check->height() < 20) {
      // A check box lower than 20 pixels is raised to 20 and keeps its width: one of 97 by 17
      // becomes 97 by 20.
      check->resize(check->width(), 20);
    }
  }
  // The focus also goes to widgets inside the controls (a labelled edit's own edit), which the
  // filter does not watch: the control around them is then the active one.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // When the focus leaves for another window or for nothing, active_ keeps its value, so
    // ActiveControl still names the last control used in this form.
    if (now && isAncestorOf(now)) active_ = now;
  });
  // Inner widgets of the controls (a grid's viewport) pass their keys to the control itself.
  setEnabled(true);
  Loading = false;
}

// The action belongs to ActionList, and its tag comes from the running counter, so
// ActionTagCounter must be set before the call. The tag is returned so that the caller can tell
// which key it has added.
int32_t TfrmUnit::AddHotKey(const std::string& shortCutText) {
  auto* a = new TRunAction(ActionList);
  a->ShortCuts = {ui::textToShortCut(shortCutText)};
  a->OnExecute = {this, "Action_NewRecordExecute"};
  a->OnUpdate = {this, "Action_NewRecotdUpdate"};
  a->setTag(NextActionTag());
  ActionList->Actions.push_back(a);
  return int32_t(a->tag());
}

// ---- binding ----------------------------------------------------------------------------------

bool TfrmUnit::ScriptHasMethod(const std::string& name) {
  // The answer starts at zero, so a call that writes nothing back counts as "no such method".
  intptr_t answer = 0;
  xbsCallMethod(0, "__OBJHASMETHOD", {XbsArg::Int(HBForm), XbsArg::Text(name)}, {}, "%p%s", answer);
  return answer != 0;
}

// A form property always loses its first two characters, while a component's property loses them
// only if they are "On" in any case. Thus OnDblClick gives DblClick, and a component event named
// without the prefix keeps its whole name.
std::string EventNameOf(const std::string& propertyName, bool formProperty) {
  if (formProperty) return propertyName.size() > 2 ? propertyName.substr(2) : std::string();
  if (propertyName.size() >= 2 && base::upper1251(propertyName.substr(0, 2)) == "ON") return propertyName.substr(2);
  return propertyName;
}

// Binds a published method of the form to an event of a component. An event the class does not
// have raises an exception, but a handler that can't be used, because the form is null or the name
// is empty, longer than 255 bytes or not published, clears the event silently.
void SetEventHandler(ui::Component& component, const std::string& eventName, TfrmUnit* form,
                     const std::string& handlerName) {
  const ui::PropertyInfo* p = component.classInfo().findProperty(eventName);
  // Callers may pass the name with or without its prefix: KeyDown is not found as it stands and is
  // then looked up as OnKeyDown.
  if (!p || !p->isEvent()) p = component.classInfo().findProperty("On" + eventName);
  if (!p || !p->isEvent() || !p->setEvent) {
    std::string text = W("Событие %s не найдено в классе %s");
    // The first replacement uses up the first placeholder, so the second search lands on the one
    // for the class name.
    text.replace(text.find("%s"), 2, eventName);
    text.replace(text.find("%s"), 2, component.className());
    throw std::runtime_error(text);
  }
  ui::EventHandler handler;
  if (form && !handlerName.empty() && handlerName.size() <= 255 && form->classInfo().findMethod(handlerName))
    handler = {form, handlerName};
  p->setEvent(component, handler);
}

void TfrmUnit::BindEvents() {
  // The loop runs over a copy because each question goes to the script engine, and the component
  // list may change meanwhile. For a component Grid1 and its OnDblClick the script is asked for
  // Grid1_DblClick; if it is there, the event is bound to the forwarder xbDblClick. Without such a
  // method the handler from the form text stays.
  for (ui::Component* c : std::vector<ui::Component*>(components())) {
    for (const ui::PropertyInfo* p : c->classInfo().events()) {
      std::string event = EventNameOf(p->name, false);
      if (ScriptHasMethod(c->name() + "_" + event)) SetEventHandler(*c, event, this, "xb" + event);
    }
  }
  for (const ui::PropertyInfo* p : classInfo().events()) {
    std::string event = EventNameOf(p->name, true);
    std::string method = "Form_" + event;
    std::string upper = base::upper1251(method);
    // Create and Close keep the handlers that the constructor gave them.
    if (upper == "FORM_CREATE" || upper == "FORM_CLOSE") continue;
    // A script method Form_Resize binds OnResize to the forwarder xbFormResize.
    if (ScriptHasMethod(method)) SetEventHandler(*this, event, this, "xbForm" + event);
  }
}

void TfrmUnit::OtherSettings() {
  // An error is logged and the form still opens, but the components after the failing one are left
  // without these settings.
  try {
    for (ui::Component* c : components()) {
      if (auto* grid = dynamic_cast<xbGrid*>(c)) {
        for (int i = 0; i < 4; ++i) grid->FilterShortCuts[i] = RunFormHost().FilterShortCut(i);
        AddGridFilterMenuOf(*grid);
      } else if (auto* button = dynamic_cast<xbButton*>(c)) {
        std::string key = base::upper1251(button->name()) + ";";
        // The button needs all of these: a fitting name, no click handler from the text or the
        // script, and a ModalResult of 1 or 2. A handler bound earlier by BindEvents is therefore
        // kept.
        if (std::string("BTNOK;BTNCANCEL;").find(key) != std::string::npos && !button->OnClick.assigned() &&
            (button->ModalResult == 1 || button->ModalResult == 2))
          button->OnClick = {this, "xbClick"};
      }
    }
  } catch (const std::exception& e) {
    LogError("TfrmUnit.OtherSettings: " + std::string(e.what()));
  }
}

void TfrmUnit::BindFilterMenuOnGrider() {
  try {
    for (ui::Component* c : components())
      if (auto* grid = dynamic_cast<xbGrid*>(c)) AddGridFilterMenuOf(*grid);
  } catch (const std::exception& e) {
    LogError("TfrmUnit.BindFilterMenuOnGrider: " + std::string(e.what()));
  }
}

// Calls a method of the script object with HBForm put in front of the caller's arguments. While
// EventsOff is set nothing is called and `result` keeps the value the caller gave it.
void TfrmUnit::CallFormMethod(const std::string& method, const std::vector<XbsArg>& args,
                              const std::vector<void*>& refs, const std::string& format, intptr_t& result) {
  if (EventsOff) return;
  std::vector<XbsArg> all{XbsArg::Int(HBForm)};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<void*> allRefs{nullptr};
  allRefs.insert(allRefs.end(), refs.begin(), refs.end());
  // The references are padded with nulls to match the arguments one to one. For two arguments and
  // one reference, the lists become {HBForm, a, b} and {null, ref, null}, and the format gains a
  // leading %p.
  allRefs.resize(all.size(), nullptr);
  // The script may ask for the form to be released during the call; the hold postpones this until
  // the call is over.
  TCallHold hold(*this);
  xbsCallMethod(HBForm, method, all, allRefs, "%p" + format, result);
}

TfrmUnit::TCallHold::TCallHold(TfrmUnit& form) : form_(&form) { ++form.callDepth_; }

TfrmUnit::TCallHold::~TCallHold() {
  // Calls can nest, since a script method may cause another event. With two holds alive, the inner
  // one lowers the count to 1 and does nothing more; the outer one reaches 0 and carries out the
  // pending release.
  if (form_ && --form_->callDepth_ == 0 && form_->freePending_) form_->Free();
}

// ---- keys and focus ---------------------------------------------------------------------------

ui::Component* TfrmUnit::ActiveControl() const {
  // Climbs from the focused widget towards the form and returns the first component met, so an
  // edit inside a labelled edit yields the labelled edit. Null means that nothing is active or
  // that no component surrounds the widget.
  for (QWidget* w = active_; w && w != this; w = w->parentWidget())
    for (ui::Component* c : components())
      if (c->widget() == w) return c;
  return nullptr;
}

void TfrmUnit::SetActiveControl(ui::Component* control) {
  // A null control, or one without a widget, only clears the record; the keyboard focus then stays
  // where it is.
  active_ = control ? control->widget() : nullptr;
  if (active_) active_->setFocus();
}

// Offers a key to the form's steps in a fixed order: OnShortCut, the actions, OnKeyDown, the
// dialog keys, OnKeyPress. True means that a step took the key and the control must not get it;
// after false it goes on to the control.
bool TfrmUnit::FormKey(QKeyEvent* event) {
  // The form's short-cut step comes before its actions; its answer is not taken.
  FireFormEvent(OnShortCut);
  uint16_t shortCut = ui::shortCutOf(*event);
  if (shortCut && ActionList->IsShortCut(shortCut)) return true;
  int vk = ui::vkOf(*event);
  int shift = ui::shiftStateOf(event->modifiers());
  if (OnKeyDown.assigned()) {
    ui::EventArgs a;
    a.sender = this;
    a.key = vk;
    a.shift = shift;
    ui::fireEvent(OnKeyDown, a);
    // The script swallows a key by setting it to 0. Any other change is not passed on, because the
    // dialog keys below use the original value.
    if (a.key == 0) return true;
  }
  // Keys taken as dialog keys do not reach OnKeyPress.
  if (DialogKey(vk, shift)) return true;
  // The character of the key, in the scripts' code page; the script's answer is not taken back.
  if (OnKeyPress.assigned() && !event->text().isEmpty()) {
    ui::EventArgs a;
    a.sender = this;
    a.text = base::utf8ToCp1251(event->text().left(1).toStdString());
    ui::fireEvent(OnKeyPress, a);
  }
  return false;
}

void TfrmUnit::FormKeyUp(const QKeyEvent& event) {
  // A held key produces repeated releases in Qt; these are dropped, so the script hears one key-up
  // when the key is really let go.
  if (!OnKeyUp.assigned() || event.isAutoRepeat()) return;
  ui::EventArgs a;
  a.sender = this;
  a.key = ui::vkOf(event);
  a.shift = ui::shiftStateOf(event.modifiers());
  ui::fireEvent(OnKeyUp, a);
}

namespace {
// Compares with the components' own widgets only; a widget inside a control does not count, so
// callers climb the parents.
bool IsControlOf(const ui::Component& form, const QWidget* w) {
  for (ui::Component* c : form.components())
    if (c->widget() == w) return true;
  return false;
}
}  // namespace

// True when the focus is on or inside one of the form's controls. The event filter has then had
// the chance to preview the key, and the form's own key handlers must not process it again.
bool TfrmUnit::PreviewedByControl() const {
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
    if (IsControlOf(*this, w)) return true;
  return false;
}

// Tells whether another control lies between the focus and the given one. With an edit focused on
// a panel, the answer is true for the panel and false for the edit, so only the edit's filter call
// previews the key.
bool TfrmUnit::NearerControlAround(const QWidget* control) const {
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
    if (w == control) return false;
    if (IsControlOf(*this, w)) return true;
  }
  return false;
}

bool TfrmUnit::eventFilter(QObject* watched, QEvent* event) {
  // The MDI frame's events belong to the base window.
  if (watched == MdiWindow()) return TZ5Form::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) {
    if (auto* w = qobject_cast<QWidget*>(watched)) active_ = w;
  } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // A key the focused control let through passes the controls around it: previewed only once.
    auto* w = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // The second condition catches the same event on its way up: once previewed at an inner
    // control, it is not previewed again at a widget that contains that control.
    if (NearerControlAround(w) || (previewed_.Is(*key) && previewed_.by && w && w->isAncestorOf(previewed_.by)))
      return TZ5Form::eventFilter(watched, event);
    // Stored before the handlers run, together with the widget where the preview took place, which
    // the test above needs when the event climbs further.
    previewed_ = {key, int(key->type()), key->key(), key->timestamp(), w};
    if (event->type() == QEvent::KeyPress) {
      // A key the form took goes no further: nothing to remember.
      bool taken = FormKey(key);
      if (taken) previewed_ = {};
      return taken;
    }
    FormKeyUp(*key);
  }
  return TZ5Form::eventFilter(watched, event);
}

void TfrmUnit::keyPressEvent(QKeyEvent* event) {
  // The platform's Esc and Enter of a dialog belong to the actions and the dialog keys here. A key
  // a control let through after the form previewed it comes here again: the form hears it once.
  if (TakePreviewed(*event) || PreviewedByControl() || !FormKey(event)) event->ignore();
}

void TfrmUnit::keyReleaseEvent(QKeyEvent* event) {
  // TakePreviewed stands first so that it runs in every case and clears the record even when the
  // other test alone would have decided.
  if (!TakePreviewed(*event) && !PreviewedByControl()) FormKeyUp(*event);
  event->ignore();
}

bool TfrmUnit::TPreviewedKey::Is(const QKeyEvent& e) const {
  // The address alone is not enough, because a later event may be created at the same place in
  // memory; type, key and timestamp tell the two apart.
  return event == &e && type == int(e.type()) && key == e.key() && timestamp == e.timestamp();
}

// The record serves once: it is cleared whether or not it matched, so it can't suppress a later
// key.
bool TfrmUnit::TakePreviewed(const QKeyEvent& event) {
  bool seen = previewed_.Is(event);
  previewed_ = {};
  return seen;
}

// Qt's own closing is refused every time, and Close() alone decides what happens to the form.
void TfrmUnit::closeEvent(QCloseEvent* event) {
  event->ignore();
  Close();
}

void TfrmUnit::showEvent(QShowEvent* event) {
  TZ5Form::showEvent(event);
  if (!Loading && OnShow.assigned() && !EventsOff) {
    ui::EventArgs a;
    a.sender = this;
    ui::fireEvent(OnShow, a);
  }
}

void TfrmUnit::changeEvent(QEvent* event) {
  TZ5Form::changeEvent(event);
  // Only a change of activation matters here; other changes, such as font or palette, end with the
  // base class.
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) Activated();
  // An MDI child is active with its frame, not with the main window (WatchFrameActivation).
  if (!MdiWindow()) ActivationChanged(isActiveWindow());
}

void TfrmUnit::ActivationChanged(bool active) {
  // The same state may be reported more than once; activeTold_ lets only real changes through, so
  // OnActivate and OnDeactivate alternate.
  if (active == activeTold_) return;
  activeTold_ = active;
  FireFormEvent(active ? OnActivate : OnDeactivate);
}

void TfrmUnit::WatchFrameActivation() {
  QMdiSubWindow* sub = MdiWindow();
  // Does nothing while the form has no MDI frame, so it has to be called after the form is placed
  // in one. The flag prevents a second connection, and `state` in the handler is the new state,
  // not the old one.
  if (!sub || frameWatched_) return;
  frameWatched_ = true;
  connect(sub, &QMdiSubWindow::windowStateChanged, this,
          [this](Qt::WindowStates, Qt::WindowStates state) { ActivationChanged(state.testFlag(Qt::WindowActive)); });
}

// The common way to raise an event that carries only its sender. It is silent during loading, so
// resizes and moves caused by reading the text do not reach the script.
void TfrmUnit::FireFormEvent(const ui::EventHandler& handler) {
  if (Loading || !handler.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  ui::fireEvent(handler, a);
}

void TfrmUnit::resizeEvent(QResizeEvent* event) {
  TZ5Form::resizeEvent(event);
  // Anchored controls are moved before the events, so a script handler finds them at their new
  // places. The size is already in force when OnCanResize is raised; its answer is not used.
  FollowBottomAnchors();
  FireFormEvent(OnCanResize);
  FireFormEvent(OnConstrainedResize);
  FireFormEvent(OnResize);
}

void TfrmUnit::hideEvent(QHideEvent* event) {
  TZ5Form::hideEvent(event);
  // A hide that comes from the window system, such as minimising, is spontaneous and does not
  // count as the form being hidden.
  if (!event->spontaneous()) FireFormEvent(OnHide);
}

void TfrmUnit::paintEvent(QPaintEvent* event) {
  TZ5Form::paintEvent(event);
  FireFormEvent(OnPaint);
}

// Mouse events of the form itself: those on its empty area (a control takes its own). The
// script hears the event, not its values.
void TfrmUnit::mousePressEvent(QMouseEvent* event) {
  TZ5Form::mousePressEvent(event);
  // Remembers whether the latest press was the left button; a press of another button clears the
  // mark, and the release then makes no click.
  leftDown_ = event->button() == Qt::LeftButton;
  FireFormEvent(OnMouseDown);
}

void TfrmUnit::mouseReleaseEvent(QMouseEvent* event) {
  TZ5Form::mouseReleaseEvent(event);
  QPointer<TfrmUnit> alive(this);
  // A click needs both its press and its release with the left button on the form, the release
  // within its bounds. OnClick comes before OnMouseUp.
  if (leftDown_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    leftDown_ = false;
    FireFormEvent(OnClick);
  }
  leftDown_ = false;
  if (alive) FireFormEvent(OnMouseUp);
}

// The base handler is not called: QWidget's default passes a double click on to mousePressEvent,
// which would raise OnMouseDown a second time and set leftDown_, and the release would then make a
// click.
void TfrmUnit::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: the double click, then its press, and no click.
  leftDown_ = false;
  if (event->button() == Qt::LeftButton) FireFormEvent(OnDblClick);
  FireFormEvent(OnMouseDown);
}

void TfrmUnit::mouseMoveEvent(QMouseEvent* event) {
  TZ5Form::mouseMoveEvent(event);
  FireFormEvent(OnMouseMove);
}

void TfrmUnit::wheelEvent(QWheelEvent* event) {
  FireFormEvent(OnMouseWheel);
  // The general event comes first, then the one for the direction: an angle of -120 raises
  // OnMouseWheel and OnMouseWheelDown. A purely horizontal turn has 0 here and raises only the
  // general one.
  int delta = event->angleDelta().y();
  if (delta < 0) FireFormEvent(OnMouseWheelDown);
  else if (delta > 0) FireFormEvent(OnMouseWheelUp);
  // Ignored events go on to the parent widget, so the surroundings of the form can still scroll.
  event->ignore();
}

void TfrmUnit::contextMenuEvent(QContextMenuEvent* event) {
  FireFormEvent(OnContextPopup);
  event->ignore();
}

// Stores how far the control's top lies from the form's bottom edge at this moment, so the form
// must already have the height the layout was made for. With a height of 219 and a top of 180 the
// distance is 39.
void TfrmUnit::AnchorBottom(QWidget* control) { bottomAnchors_.push_back({control, height() - control->y()}); }

void TfrmUnit::FollowBottomAnchors() {
  // Only the vertical position follows: a distance of 39 puts the control at 261 when the form
  // grows to 300. Entries whose control is null are passed over.
  for (const TBottomAnchor& a : bottomAnchors_)
    if (a.control) a.control->move(a.control->x(), height() - a.distance);
}

}  // namespace zorv
