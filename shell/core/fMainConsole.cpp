/*
 * Builds and runs the main window: menu strip, tool bar, MDI client area, task bar and status bar,
 * stacked in one layout. The constructor makes the parts and their callbacks; Start then applies
 * the user's saved settings. When a sub-window is activated, SubWindowActivated tells the forms,
 * while SetActive fits the menus, the period text and the task-bar selection to a window. Closing
 * runs from closeEvent through CloseQuery, which may refuse, to FormClose and the end of the
 * application. Much of the state is shared with the rest of the program through ActiveConfig,
 * notably the window handle, the modal flag and the closing flag.
 */
#include "shell/core/fMainConsole.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QMenu>
#include <QMouseEvent>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/inifile.h"
#include "platform/base/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/GControls.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fDebug.h"
#include "shell/core/fSettings.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// Set at the start of the constructor and cleared in the destructor, so MainConsole() gives null
// outside the window's life and a half-built window during construction.
TfrmMainConsole* mainConsole = nullptr;
// Owned by the main window, though kept outside it: made in the constructor and deleted first in
// the destructor.
TApplicationHooks* hooks = nullptr;

// The window inside an MDI frame; none while the frame is being destroyed (its forms leave
// from inside its destructor and ask which window is current, when it is a plain QWidget).
QWidget* Inner(QMdiSubWindow* sub) {
  // qobject_cast asks the object for its type at run time. A frame whose destructor has already
  // fallen back to QWidget fails the test and gives null, as does a null argument.
  auto* live = qobject_cast<QMdiSubWindow*>(static_cast<QObject*>(sub));
  return live ? live->widget() : nullptr;
}

// Lets a caller pass either the MDI frame or the window inside it; anything that is not a frame,
// null included, comes back unchanged.
QWidget* ContentOf(QWidget* w) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub->widget();
  return w;
}

// Tool-bar buttons and their image indexes (large, small).
struct ToolButton {
  // The name under which TMainActions finds the command; BuildToolBar looks it up, so it has to
  // match an action there.
  const char* action;
  int large, small;
};
// The order here is the order on the bar. The large index is for DM->toolImg, the small one for
// DM->imgList: actFilePrint takes picture 1 of the first or picture 45 of the second.
constexpr ToolButton kToolButtons[] = {
    {"actSelectEnterprise", 19, 29}, {"actShowHideTree", 15, 48},  {"actFilePrint", 1, 45},
    {"actRecordsPrintByTemplate", 2, 7}, {"actRecordsEdit", 4, 11}, {"actRecordsNewRecord", 3, 9},
    {"actRecordsSave", 0, 15},       {"actRecordsDelete", 5, 12},  {"actSearchContext", 18, 80},
    {"actSearch", 6, 42},            {"actFilterContext", 7, 27},  {"actFilterSet", 8, 26},
    {"actFilterCancel", 9, 28},      {"actRecordsSort", 10, 41},   {"actGoFirst", 11, 21},
    {"actGoPrev", 12, 22},           {"actGoNext", 13, 23},        {"actGoLast", 14, 24},
    {"actHelpHelp", 17, 31},         {"actRunXBA", 20, 83},
};

// The MDI client. Ctrl+Tab and Shift+Ctrl+Tab belong to the application's key hook (page moves of
// a form, keys of a script window): the area's own window cycling would take them first.
class TMdiClient : public QMdiArea {
public:
  using QMdiArea::QMdiArea;

protected:
  // Returning false without asking the base class keeps QMdiArea from seeing the key but lets it
  // travel on to its receiver. With Shift held, Qt reports Tab as Key_Backtab, so both codes are
  // tested.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(event);
      if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (k->modifiers() & Qt::ControlModifier))
        return false;
    }
    return QMdiArea::eventFilter(watched, event);
  }
};

// A click into the active task window brings it to the front: the window menu can show another
// window above it without activating that one, and the area raises only on activation.
class TRaiseOnClick : public QObject {
public:
  // The filter sits on the whole application because a click lands on some widget deep inside a
  // window, not on its frame. The area is the parent and deletes this object with itself.
  explicit TRaiseOnClick(QMdiArea* area) : QObject(area), area_(area) { qApp->installEventFilter(this); }

protected:
  // Climbs from the clicked widget to the nearest MDI frame and raises it only if it is the
  // current one of this area; another frame is raised by its own activation. The click is never
  // swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The isWidgetType test also makes the static_cast to QWidget below valid, since an
    // application-wide filter sees objects of other kinds too.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    for (QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        if (sub->mdiArea() == area_ && sub == area_->currentSubWindow()) sub->raise();
        break;
      }
    return false;
  }

private:
  QMdiArea* area_;
};

}  // namespace

TfrmMainConsole* MainConsole() { return mainConsole; }

// The order of the steps matters: the window handle and the actions come first, then the widgets,
// then the external libraries that receive the handles, and last the menus and tool bar, which
// look the actions up by name. An exception on the way is logged and not passed on.
TfrmMainConsole::TfrmMainConsole() {
  mainConsole = this;
  setObjectName("frmMainConsole");
  setProperty("windowClass", "TfrmMainConsole");
  try {
    closing_ = false;
    // Messages sent to this handle arrive in WindowProc. It has to be stored before
    // Ext.dynvmAppInit is called further down, which hands it to the library.
    Shared(ActiveConfig.MainWnd)
        .store(ui::registerWindow(this, 0, [this](uint32_t m, uintptr_t w, intptr_t l) { return WindowProc(m, w, l); }));
    actions_ = std::make_unique<TMainActions>(this);
    hooks = new TApplicationHooks(this);

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new TPages(client);
    menuBar_->setObjectName("MainMenu");
    menuBar_->SetMenuMode(true);
    menuBar_->SetFlat(true);
    // With no windows open the answer is no. Otherwise the first frame of the list, which Qt gives
    // in creation order, answers for the area.
    menuBar_->ChildMaximized = [this] {
      QList<QMdiSubWindow*> subs = mdi_->subWindowList();
      return !subs.isEmpty() && subs.first()->isMaximized();
    };
    // A TZ5Form handles the command itself; for other windows it is applied to the frame, where
    // whatever is neither Close nor Restore minimises.
    menuBar_->OnCaptionButton = [this](uintptr_t command) {
      if (auto* form = qobject_cast<TZ5Form*>(ActiveMdiChild())) form->SysCommand(command);
      else if (QMdiSubWindow* sub = mdi_->currentSubWindow()) {
        if (command == ui::msg::sc::Close) sub->close();
        else if (command == ui::msg::sc::Restore) sub->showNormal();
        else sub->showMinimized();
      }
    };
    toolBar_ = new QToolBar(client);
    toolBar_->setObjectName("tb1");
    toolBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    mdi_ = new TMdiClient(client);
    // A closed window hands the activation back to the one active before it, as the system's MDI
    // does, not to the first window made (the workplace tree).
    mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    mdi_->setObjectName("MDIClient");
    mdi_->setBackground(palette().brush(QPalette::Dark));
    // The MDI frame's own close key, as the system's MDI gives it: Ctrl+F4 closes the active window.
    // It reaches the window as its system command with the key, so a window may take it for itself
    // (a console script hears it as a key; it takes it before any shortcut). Ctrl+F6 is a command
    // of the main window's own (its actions).
    // Every window frame's own menu binds its close to Ctrl+F4 as well; with two windows open those
    // bindings cancel each other out (and this one), so the frames keep the item and lose the key.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
      // Done at each activation and not once, because a window opened later brings a system menu
      // with the key bound again.
      for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (QMenu* menu = sub->systemMenu())
          for (QAction* action : menu->actions())
            if (!action->shortcuts().isEmpty()) action->setShortcuts({});
    });
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, [this] {
      // Goes along as the message's last parameter, so the form can tell the key from other close
      // requests; CloseKitWindows, for one, sends 0 there.
      constexpr intptr_t kVkF4 = 0x73;
      if (auto* form = qobject_cast<TZ5Form*>(ActiveMdiChild()))
        ui::sendMessage(form->Handle(), ui::msg::SysCommand, ui::msg::sc::Close, kVkF4);
      else if (QMdiSubWindow* sub = mdi_->currentSubWindow())
        sub->close();
    });
    taskBar_ = new TPages(client);
    taskBar_->setObjectName("PGS");
    // Choosing a page brings its window forward. The range check covers "nothing selected" (-1),
    // and pages without a window are ignored. A window in an MDI frame needs the frame shown and
    // activated first; one without a frame is only shown and raised.
    taskBar_->OnChange = [](TPages& pages) {
      if (pages.Selected() < 0 || pages.Selected() >= pages.Count()) return;
      if (QWidget* w = pages.Item(pages.Selected()).Window) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
          sub->show();
          sub->mdiArea()->setActiveSubWindow(sub);
        }
        w->show();
        w->raise();
      }
    };
    statusBar_ = new TStBar(client);
    statusBar_->setObjectName("StBar");
    layout->addWidget(menuBar_);
    layout->addWidget(toolBar_);
    layout->addWidget(mdi_, 1);
    layout->addWidget(taskBar_);
    layout->addWidget(statusBar_);
    setCentralWidget(client);
    // The client area gets a handle of its own, which dynvmAppInit below needs beside the main
    // one.
    mdiId_ = ui::registerWindow(mdi_);
    // The client area's label: a double click opens the diagnostics window.
    mdi_->viewport()->installEventFilter(this);
    new TRaiseOnClick(mdi_);
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { SubWindowActivated(sub); });

    // The entries of Ext are tested before each call here, as a function may not be there.
    if (Ext.dynvmAppInit)
      Ext.dynvmAppInit(ShellModuleHandle(), reinterpret_cast<void*>(uintptr_t(ActiveConfig.MainWnd)),
                       reinterpret_cast<void*>(uintptr_t(mdiId_)));
    if (Ext.GetDrawFunctions) BridgeDrawFunctions() = static_cast<const uintptr_t*>(Ext.GetDrawFunctions());

    // The pictures are optional one by one. A MainFormBack picture replaces the dark brush given
    // to the client area above.
    if (DM) {
      if (DM->TaskBarBack) taskBar_->SetBackground(*DM->TaskBarBack);
      if (DM->ToolBarBack) menuBar_->SetBackground(*DM->ToolBarBack);
      if (DM->StatusBarBack) statusBar_->SetBackground(*DM->StatusBarBack);
      if (DM->MainFormBack) mdi_->setBackground(QPixmap::fromImage(*DM->MainFormBack));
      statusBar_->AssignImageList(std::vector<QImage>(DM->imgList.begin(), DM->imgList.end()));
    }
    statusBar_->SetImageIndexes({"49", "51", "52"});
    statusBar_->SetTexts({W("Сервер"), W("Пользователь"), W("Роль"), ""});

    // The menus have to come before the tool bar: BuildMenus makes mnuFilters_, which BuildToolBar
    // hangs on the actFilterSet button.
    BuildMenus();
    BuildToolBar();
    if (Ext.SetStyle) Ext.SetStyle(2);
    SetVer();
    TMainActions& a = *actions_;
    // Find's result is used without a test, so these three names must exist among the actions.
    // LoadHotKeys later leaves the second and third key alone, but replaces this first one when
    // the ini file has a HotKeys section.
    a.SetShortCut(*a.Find("actFilterContextValue"), ui::textToShortCut("Ctrl+6"));
    a.SetShortCut(*a.Find("actFilterContextValuePODVAL"), ui::textToShortCut("Alt+6"));
    a.SetShortCut(*a.Find("actFilterContextContinue"), ui::textToShortCut("Ctrl+F7"));

    clock_ = new QTimer(this);
    // The tick comes every second, yet the strip is rewritten only when the hour and minute differ
    // from the text last stored by UpdateClock.
    QObject::connect(clock_, &QTimer::timeout, this, [this] {
      if (QTime::currentTime().toString("hh:mm").toStdString() != ClockText) UpdateClock();
    });
    clock_->start(1000);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.FormCreate: " + std::string(e.what()));
  }
}

// Takes things down in dependency order: the hooks that point to this window, the tree and
// diagnostics windows, then the signals and callbacks, and only after that the MDI frames.
TfrmMainConsole::~TfrmMainConsole() {
  delete hooks;
  hooks = nullptr;
  DestroyTreeWindow();
  CloseDebugWindow();
  if (mainConsole == this) mainConsole = nullptr;
  // The task windows go while this window is still whole: the base destructor would free them
  // after our members, and the client area's signals would reach a half-destroyed window.
  QObject::disconnect(mdi_, nullptr, this, nullptr);
  // The strips and the client area are child widgets, freed only by the base destructor. Their
  // links back to this window are cut here so that deleting the frames below cannot call into it.
  mdi_->viewport()->removeEventFilter(this);
  menuBar_->ChildMaximized = nullptr;
  menuBar_->OnCaptionButton = nullptr;
  taskBar_->OnChange = nullptr;
  // subWindowList returns a list of its own, so frames may be deleted while it is walked.
  for (QMdiSubWindow* sub : mdi_->subWindowList()) delete sub;
  // The handle is zeroed only while it still belongs to this window; one that another main window
  // has stored meanwhile stays.
  if (ActiveConfig.MainWnd && ui::findWindow(ActiveConfig.MainWnd) == this) Shared(ActiveConfig.MainWnd).store(0);
}

// Runs the same code twice, first for the visible strip and then for the hidden command menu, and
// afterwards makes the tool bar's context menu and the filter list. Both sets hold the same
// QAction objects, so a change to an action shows in both.
void TfrmMainConsole::BuildMenus() {
  TMainActions& a = *actions_;
  // A "-" stands for a separator; any other entry is the name of an action.
  auto add = [&a](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (std::string(name) == "-") menu->addSeparator();
      else menu->addAction(a[name]);
    }
  };
  auto sub = [this](QMenu* parent, const char* caption, const char* name) {
    QMenu* m = parent->addMenu(Q(W(caption)));
    m->setObjectName(name);
    (void)this;
    return m;
  };
  // The menus of the strip, and the hidden command menu with the same items (the hot-key window
  // lists it): its "Поиск" holds only the general and the context search, its "Сервис" no editor.
  for (int hidden = 0; hidden < 2; ++hidden) {
    auto* file = new QMenu(Q(W("Файл")), this);
    auto* edit = new QMenu(Q(W("Правка")), this);
    auto* view = new QMenu(Q(W("Вид")), this);
    auto* service = new QMenu(Q(W("Сервис")), this);
    auto* window = new QMenu(Q(W("Окно")), this);
    auto* help = new QMenu(Q(W(hidden ? "&Справка" : "Справка")), this);
    add(file, {"actShowHideTree", "-", "actSelectDataBase", "actSelectEnterprise", "-", "actFilePrint",
               "actRecordsPrintByTemplate", "-", "actFileExit"});
    add(edit, {"actEditUndo", "-", "actEditCut", "actEditCopy", "actEditPaste", "-", "actRecordsNewRecord",
               "actRecordsEdit", "actRecordsDelete", "-", "actRecordsSave", "-"});
    // The object names differ between the two sets on purpose of lookup: SetActive finds the
    // hidden submenus by mnuSearch, mnuGoto and mnuFilter, so renaming one here stops it from
    // being enabled and disabled there.
    QMenu* search = sub(edit, "Поиск", hidden ? "mnuSearch" : "N_Search");
    if (hidden) add(search, {"actSearch", "actSearchContext"});
    else
      add(search, {"actSearch", "actSearchContext", "actSerchEditCompile", "actSerchReplaceEditCompile",
                   "actGoToLineEditCompile"});
    QMenu* go = sub(view, "Перейти", hidden ? "mnuGoto" : "N_Goto");
    add(go, {"actGoPrev", "actGoNext", "actGoFirst", "actGoLast"});
    view->addSeparator();
    QMenu* filter = sub(view, "Фильтр", hidden ? "mnuFilter" : "N_Filter");
    add(filter, {"actFilterSet", "actFilterContext", "actFilterContextValue", "actFilterCancel", "-", "actFilterSetting"});
    add(view, {"-", "actServiceConsoleSett"});
    QMenu* designer = sub(service, "Дизайнер отчётов", hidden ? "mnuDesigner" : "N_Designer");
    add(designer, {"actReportsCurrent", "actReportsAllApp"});
    add(service, {"actReportsDefaultTempl", "-", "actServiceChangePass", "-", "actServiceHotKeys", "actServiceFontsSett"});
    if (!hidden) add(service, {"actRunXBA"});
    add(window, {"actWindowCascade", "actWindowHorizontal", "actWindowVertical", "-", "actNextWindow", "actPrevWindow",
                 "-"});
    add(help, {"actHelpHelp", "-", "actHelpWhatIsIt"});
    help->addSeparator()->setVisible(false);
    add(help, {"actHelpNews", "actHelpDocs", "actHelpReadme", "-", "actHelpAbout"});
    std::vector<QMenu*> all = {file, edit, view, service, window, help};
    // Must stay in the same order as the vector above, since the two are paired by index. The file
    // menu becomes popFile in the strip and MainMenu1_popFile in the hidden set.
    const char* names[] = {"popFile", "popEdit", "popView", "popService", "popWindow", "popHelp"};
    for (size_t i = 0; i < all.size(); ++i) all[i]->setObjectName(QString(hidden ? "MainMenu1_" : "") + names[i]);
    // A menu shows its commands as the active window allows them now: a command chosen while no
    // window could take it is disabled by that choice, and nothing else would enable it again.
    for (QMenu* m : all) QObject::connect(m, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    if (hidden) {
      commandMenu_ = all;
    } else {
      // Only the visible window menu is kept here: FormsCountChanged appends the open windows to
      // it, after the separator that ends its fixed items.
      popWindow_ = window;
      const char* captions[] = {"Файл", "Правка", "Вид", "Сервис", "Окно", "Справка"};
      for (size_t i = 0; i < all.size(); ++i) menus_.push_back({W(captions[i]), all[i]});
    }
  }
  RebuildMenuStrip();

  pm_ = new QMenu(this);
  pm_->setObjectName("PM");
  QAction* status = pm_->addAction(Q(W("Строка состояния")));
  status->setData(1);
  status->setCheckable(true);
  QAction* tasks = pm_->addAction(Q(W("Панель задач")));
  tasks->setData(2);
  tasks->setCheckable(true);
  pm_->addSeparator();
  QAction* settings = pm_->addAction(Q(W("Настройка...")));
  // The check marks are read from the panels each time the menu opens, so they are right even if a
  // panel was shown or hidden by other means.
  QObject::connect(pm_, &QMenu::aboutToShow, this, [this, status, tasks] {
    status->setChecked(StatusBarVisible());
    tasks->setChecked(TaskBarVisible());
  });
  QObject::connect(status, &QAction::triggered, this, [this] {
    try {
      // The new state comes from the panel's own visibility, not from the item's check mark. The
      // other panel is passed as it is, because both are set and saved together.
      SetPanelsVisible(TaskBarVisible(), !StatusBarVisible());
    } catch (const std::exception& e) {
      LogError("TfrmMainConsole.N62Click: " + std::string(e.what()));
    }
  });
  QObject::connect(tasks, &QAction::triggered, this, [this] {
    try {
      SetPanelsVisible(!TaskBarVisible(), StatusBarVisible());
    } catch (const std::exception& e) {
      LogError("TfrmMainConsole.N62Click: " + std::string(e.what()));
    }
  });
  QObject::connect(settings, &QAction::triggered, this, [] { StartViewSettings(); });
  QObject::connect(toolBar_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { pm_->popup(toolBar_->mapToGlobal(at)); });

  mnuFilters_ = new QMenu(this);
  mnuFilters_->setObjectName("mnuFilters");
  // The list stays empty until it is opened; PopupFilters fills it afresh for the window active at
  // that moment.
  QObject::connect(mnuFilters_, &QMenu::aboutToShow, this, [this] { PopupFilters(); });
}

// Fills the strip from the replacement set by SetMenuStrip or, without one, from the window's own
// menus. The page without a menu must be added last, since UpdateClock writes to the last page
// whatever it is.
void TfrmMainConsole::RebuildMenuStrip() {
  const auto& menus = strip_ ? *strip_ : menus_;
  menuBar_->Clear();
  for (const auto& [caption, menu] : menus) menuBar_->AddPage(caption, menu);
  menuBar_->AddPage("", nullptr, 1);  // the clock and the period
  menuBar_->SetSelected(-1);
  UpdateClock();
}

// Only the pointer is kept, so the caller's vector and its menus must live until another strip is
// set. Null brings back the window's own menus.
void TfrmMainConsole::SetMenuStrip(const std::vector<std::pair<std::string, QMenu*>>* menus) {
  strip_ = menus;
  RebuildMenuStrip();
}

// May be called repeatedly: clear takes the actions off the bar with their buttons, and the loop
// adds them again in the size now chosen. Large means 32-pixel icons on 39 by 38 buttons, small
// means 16-pixel icons on 23 by 22.
void TfrmMainConsole::BuildToolBar() {
  toolBar_->clear();
  const QSize size = largeButtons_ ? QSize(39, 38) : QSize(23, 22);
  toolBar_->setIconSize(largeButtons_ ? QSize(32, 32) : QSize(16, 16));
  for (const ToolButton& b : kToolButtons) {
    QAction* action = (*actions_)[b.action];
    // Without the data module the buttons are still made, only without pictures.
    if (DM) {
      int index = largeButtons_ ? b.large : b.small;
      const QImage& image = largeButtons_ ? DM->toolImg[size_t(index)] : DM->imgList[size_t(index)];
      action->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    toolBar_->addAction(action);
    // The bar makes the button itself when the action is added, so it can be fetched and sized
    // only after addAction.
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action))) {
      button->setFixedSize(size);
      if (std::string(b.action) == "actFilterSet") {
        button->setMenu(mnuFilters_);
        // A click on the button runs the action, while the arrow beside it opens the filter list.
        button->setPopupMode(QToolButton::MenuButtonPopup);
      }
    }
  }
  // The script editor's button shows only when the role's tree asks for it.
  SetEditorButtonVisible(editorButton_);
}

void TfrmMainConsole::SetEditorButtonVisible(bool visible) {
  // Remembered because BuildToolBar makes new buttons and has to apply the choice to them again.
  editorButton_ = visible;
  if (QWidget* xba = toolBar_->widgetForAction((*actions_)["actRunXBA"])) xba->setVisible(visible);
}

void TfrmMainConsole::SetLargeButtons(bool large) {
  largeButtons_ = large;
  BuildToolBar();
}

// Applies what the user's settings hold, once the constructor has built the parts. Each value has
// a default, so a first run works without saved settings.
void TfrmMainConsole::Start() {
  try {
    TActiveConfig& c = ActiveConfig;
    c.ExclusiveCount = 0;
    c.ModalActive = false;
    c.CubeWnd = 0;
    QuitRequested = false;
    ShowClock = ReadRegValue("DateTimeVisible", kRootUser, kKeyShell, "0").substr(0, 1) == "1";
    // One character for each panel, task bar first: "10" shows the task bar and hides the status
    // bar. A text that is too short hides the panel it does not mention.
    std::string panels = ReadRegValue("PanelsVisible", kRootUser, kKeyShell, "11");
    taskBar_->setVisible(!panels.empty() && panels[0] == '1');
    statusBar_->setVisible(panels.size() > 1 && panels[1] == '1');
    // Read by position: the first character chooses large buttons when it is '0', the second
    // carries the scale, the fourth turns on short task names when it is '1'. The default "0001"
    // therefore gives large buttons and short names.
    std::string setting = ReadRegValue("PanelsSetting", kRootUser, kKeyShell, "0001");
    SetLargeButtons(!setting.empty() && setting[0] == '0');
    // The scale is the character's code, not its digit. Codes 10 to 20 are taken as they are,
    // lower ones become 10 and higher ones 14, not 20. In the default "0001" the character '0' has
    // code 48, which gives 14.
    int scale = setting.size() > 1 ? static_cast<unsigned char>(setting[1]) : 14;
    c.Scale = scale < 10 ? 10 : scale > 20 ? 14 : scale;
    if (Ext.SetScaleIDE) Ext.SetScaleIDE(double(c.Scale));
    c.ShortTaskNames = setting.size() > 3 && setting[3] == '1';
    GetFormState(this, "10;10;800;600;2");
    FitTreeIntoClient();  // a tree made before keeps to the client area the window now has
    LoadHotKeys();
    UpdateStatusBar();
    UpdateClock();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.Start: " + std::string(e.what()));
  }
}

// Replaces the built-in shortcuts with those of the ini file. Without a file name, a file or the
// section nothing changes; with the section, an action it does not name gets the shortcut of an
// empty text, not its built-in one.
void TfrmMainConsole::LoadHotKeys() {
  try {
    if (ActiveConfig.IniFile.empty() || !base::fileExists(ActiveConfig.IniFile)) return;
    base::IniFile ini(ActiveConfig.IniFile);
    // The file also keeps other lists (the log-in's user list among them) from the first session
    // on: without a section of its own the keys stay built in, else every command would lose them.
    if (!ini.sectionExists("HotKeys")) return;
    for (TMainAction& a : actions_->Items()) {
      // These actions keep whatever key the code gave them, even if the file names them.
      if (a.Name == "actReportDesignerOnAllSystem" || a.Name == "actFilterContextValuePODVAL" ||
          a.Name == "actFilterContextContinue")
        continue;
      actions_->SetShortCut(a, ui::textToShortCut(ini.readString("HotKeys", a.Name, "")));
    }
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.LoadHotKeys: " + std::string(e.what()));
  }
}

// Builds the title from the product title, the version and the service pack: with no current
// version and an SP value of "2" the end reads "/3.4 SP 2/". An SP that is empty or "0" is left
// out.
void TfrmMainConsole::SetVer() {
  try {
    std::string version = ActiveConfig.CurrentVersion.empty() ? "3.4" : ActiveConfig.CurrentVersion;
    std::string sp = ReadRegValue("SP", kRootMachine, kKeyMachine, "");
    if (!sp.empty() && sp != "0") version += " SP " + sp;
    std::string caption = ActiveConfig.Title + " /" + version + "/";
    setWindowTitle(Q(caption));
    // Qt can append the application's display name to window titles; an empty one leaves the
    // caption as built above.
    QApplication::setApplicationDisplayName(QString());
    if (!ActiveConfig.DB_PRO_PATH.empty()) {
      // Only the first line of the file counts, turned from code page 866 to 1251. If the file is
      // missing or cannot be read, VerVer keeps its value.
      if (auto path = base::findExisting(base::joinPath(base::toLinuxPath(ActiveConfig.DB_PRO_PATH), "ver.ver"))) {
        if (auto text = base::readFile(*path)) {
          std::string line = text->substr(0, text->find_first_of("\r\n"));
          ActiveConfig.VerVer = base::cp866ToCp1251(line);
        }
      }
    }
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.SetVer: " + std::string(e.what()));
  }
}

// A panel number outside the range gives an empty text instead of an error.
std::string TfrmMainConsole::PanelText(int panel) const {
  const auto& texts = statusBar_->Texts();
  return panel >= 0 && size_t(panel) < texts.size() ? texts[size_t(panel)] : std::string();
}

void TfrmMainConsole::UpdateStatusBar() {
  const TActiveConfig& c = ActiveConfig;
  statusBar_->SetText(0, c.SERVER_NAME);
  statusBar_->SetText(1, c.SERVER_USER);
  // Shown as name(folder), for example "work(db1)". The brackets are dropped only when both parts
  // are empty, so a folder alone reads "(db1)".
  statusBar_->SetText(2, c.DB_WORK_NAME.empty() && c.DbFolder.empty() ? std::string()
                                                                       : c.DB_WORK_NAME + "(" + c.DbFolder + ")");
}

// Puts one wait cursor on Qt's cursor stack, so each call needs its ProgressHide, which takes one
// off.
void TfrmMainConsole::ProgressInit(const std::string& caption, int64_t max) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  statusBar_->SetText(3, caption);
  statusBar_->SetProgress(0);
  bool unknown = max == -2612;  // a length nobody knows: the bar runs by itself
  statusBar_->SetProgressMax(unknown ? 100 : max);
  statusBar_->SetAnimate(unknown);
}

void TfrmMainConsole::ProgressUpdate(int64_t position) { statusBar_->SetProgress(position); }

void TfrmMainConsole::ProgressUpdateCaption(const std::string& text) { statusBar_->SetText(3, text); }

void TfrmMainConsole::ProgressHide() {
  statusBar_->SetText(3, "");
  statusBar_->SetAnimate(false);
  statusBar_->SetProgress(-1);
  Shared(ActiveConfig.ProgressPos).store(0);
  // The stack may already be empty, since ModalBegin removes all override cursors when a dialog
  // opens in the middle of an operation.
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

QWidget* TfrmMainConsole::ActiveMdiChild() const { return Inner(mdi_->currentSubWindow()); }

// Looks in order of precedence: a modal dialog, then the current MDI window, then another active
// top-level window. Null means that nothing but the main window itself is active.
QWidget* TfrmMainConsole::ActiveForm() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* child = ActiveMdiChild()) return child;
  QWidget* active = QApplication::activeWindow();
  return active && active != this ? active : nullptr;
}

// The form left behind hears FormDeactivate before the new one hears FormActivate. Qt passes null
// when no window stays active: the old form is then deactivated and nothing takes its place. A
// window that is not a TZ5Form goes straight to SetActive.
void TfrmMainConsole::SubWindowActivated(QMdiSubWindow* sub) {
  QWidget* w = Inner(sub);
  if (lastActive_ && lastActive_ != w)
    if (auto* f = qobject_cast<TZ5Form*>(lastActive_.data())) f->FormDeactivate();
  lastActive_ = w;
  if (auto* f = qobject_cast<TZ5Form*>(w)) f->FormActivate();
  else if (w) SetActive(w);
}

// Fits the commands to the window given, which may be an MDI frame or its content. While a modal
// dialog runs, menus, actions and the period text stay as they were; only the task-bar selection
// and the window menu's check follow.
void TfrmMainConsole::SetActive(QWidget* window) {
  try {
    window = ContentOf(window);
    if (!ActiveConfig.ModalActive) {
      TWindowKind kind = WindowKindOf(window);
      bool s = kind == TWindowKind::ConsoleScript || kind == TWindowKind::ScriptForm;
      auto* form = qobject_cast<TZ5Form*>(window);
      PeriodText = s && form ? W("Начало расчетного периода: ") + form->PeriodStart : std::string();
      // The data commands (Cat1 and the search, filter and go-to submenus) belong to script and
      // cube windows, and are withdrawn from these too while CodeEditorWnd is set.
      bool v = (s || kind == TWindowKind::Cube) && !CodeEditorWnd;
      for (QMenu* m : commandMenu_)
        for (QMenu* sub : m->findChildren<QMenu*>())
          if (sub->objectName() == "mnuSearch" || sub->objectName() == "mnuFilter" || sub->objectName() == "mnuGoto")
            sub->setEnabled(v);
      for (TMainAction& a : actions_->Items())
        if (a.Category == "Cat1") actions_->SetVisible(a, v);
      if (!v) {
        // Has to follow the loop so that its result stands: printing stays available for a
        // notepad, and for a cube whose other commands are hidden because of the code editor.
        TMainAction* print = actions_->Find("actFilePrint");
        actions_->SetVisible(*print, kind == TWindowKind::Cube || kind == TWindowKind::Notepad);
      }
      // The fifth button serves as a sample for the whole bar: if its size is not the one
      // BuildToolBar fixed, the bar is built again. More than four actions are required so that
      // index 4 exists.
      if (QToolBar* bar = toolBar_; bar && bar->actions().size() > 4) {
        QSize want = largeButtons_ ? QSize(39, 38) : QSize(23, 22);
        QWidget* fifth = bar->widgetForAction(bar->actions()[4]);
        if (fifth && fifth->size() != want) BuildToolBar();
      }
      UpdateClock();
    }
    // A window without a page on the task bar leaves the selection where it was.
    for (int i = 0; i < taskBar_->Count(); ++i)
      if (taskBar_->Item(i).Window == window) {
        taskBar_->SetSelected(i);
        break;
      }
    // Kept even when the window is not listed yet; FormsCountChanged reads it to check the right
    // item when it builds the list.
    listedActive_ = window;
    CheckActiveWindowItem();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.SetActive: " + std::string(e.what()));
  }
}

// The window items are told from the fixed ones by their name prefix, and each carries its window
// as data. The comparison is by pointer, so windows with equal titles are not confused.
void TfrmMainConsole::CheckActiveWindowItem() {
  for (QAction* item : popWindow_->actions())
    if (item->objectName().startsWith("xxxMenuItem"))
      item->setChecked(item->data().value<QObject*>() == listedActive_.data());
}

// Rebuilds the task bar and the window items of the window menu from the forms list, dropping the
// old entries first.
void TfrmMainConsole::FormsCountChanged() {
  try {
    taskBar_->Clear();
    for (QAction* item : popWindow_->actions())
      if (item->objectName().startsWith("xxxMenuItem")) {
        popWindow_->removeAction(item);
        // The item may be the very one whose signal led here, so its deletion waits for the event
        // loop.
        item->deleteLater();
      }
    TFormsList& list = FormsList();
    QWidget* top = ActiveMdiChild();
    // A modal dialog counts as the top window in place of the MDI child beneath it.
    if (QWidget* modal = QApplication::activeModalWidget()) top = modal;
    int selected = -1;
    for (int i = 0; i < list.Count(); ++i) {
      QWidget* w = list.Item(i);
      if (!w) continue;
      std::string caption = FromQ(w->windowTitle());
      taskBar_->AddPage(caption, nullptr, 0, w);
      auto* form = qobject_cast<TZ5Form*>(w);
      // Every listed window gets a page, but only a report preview or a form that is not hidden
      // may be the selected one.
      bool eligible = IsKind(w, TWindowKind::ReportPreview) || (form && !form->IsHidden);
      // The index is that of the page, not of the list, as empty entries are skipped: with A,
      // null, B in the list, B is entry 2 but page 1.
      if (selected < 0 && w == top && eligible) selected = taskBar_->Count() - 1;
      auto* item = new QAction(w->windowTitle(), popWindow_);
      item->setObjectName(QString("xxxMenuItem%1").arg(reinterpret_cast<quintptr>(w)));
      item->setData(QVariant::fromValue<QObject*>(w));
      item->setCheckable(true);
      // The list is built again after the activation that checked the active window's item.
      item->setChecked(w == listedActive_);
      // The window may be destroyed before its item is clicked; the guarded pointer then turns
      // null and the click does nothing more than restore the check marks.
      QPointer<QWidget> target(w);
      // Qt flips a checkable item's mark before this signal arrives, which is why the marks are
      // set right first of all.
      QObject::connect(item, &QAction::triggered, this, [this, target] {
        // The window comes to the front without activation: the check stays with the active one.
        CheckActiveWindowItem();
        if (!target) return;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(target->parentWidget())) {
          sub->setAttribute(Qt::WA_ShowWithoutActivating);
          sub->show();
          sub->raise();
        }
        target->setAttribute(Qt::WA_ShowWithoutActivating);
        target->show();
        target->raise();
      });
      popWindow_->addAction(item);
    }
    taskBar_->SetSelected(selected);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.FormsCountChanged: " + std::string(e.what()));
  }
}

void TfrmMainConsole::TaskPanelUpdateCaptions() {
  try {
    for (int i = 0; i < taskBar_->Count(); ++i) {
      QWidget* w = taskBar_->Item(i).Window;
      if (!w) continue;
      std::string caption = FromQ(w->windowTitle());
      // Only a caption that has changed is written, so a call with nothing new leaves the pages
      // untouched.
      if (caption != taskBar_->Item(i).Caption) taskBar_->SetCaption(i, caption);
    }
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.TaskPanelUpdateCaptions: " + std::string(e.what()));
  }
}

void TfrmMainConsole::SetTreeFontSize() {
  // The formula comes down to the scale itself, capped at 13: a scale of 10 gives 10, a scale of
  // 14 gives 13.
  if (TfrmTree* tree = TreeWindow()) tree->SetTreeFontSize(MulDiv(10, std::min(ActiveConfig.Scale, 13), 10));
}

// With 1000 pixels of client area a window 800 wide starts at 100. One wider than the area starts
// at 0, so its left edge stays in view; CenterTop does the same for the height.
int TfrmMainConsole::CenterLeft(int width) const { return std::max(0, (mdi_->viewport()->width() - width) / 2); }
int TfrmMainConsole::CenterTop(int height) const { return std::max(0, (mdi_->viewport()->height() - height) / 2); }

// Connected to the opening of each menu built in BuildMenus, so it runs often and goes through the
// whole action list.
void TfrmMainConsole::UpdateActions() {
  for (TMainAction& a : actions_->Items()) actions_->Update(a);
}

void TfrmMainConsole::UpdateClock() {
  // Before the strip has pages there is no last one to write to.
  if (!menuBar_ || menuBar_->Count() == 0) return;
  QDate today = QDate::currentDate();
  std::string date = QString("%1/%2/%3").arg(today.day(), 2, 10, QChar('0')).arg(today.month(), 2, 10, QChar('0'))
                         .arg(today.year()).toStdString();
  // Stored even when the clock is hidden; otherwise the timer would find a difference on every
  // tick and rewrite the strip each second.
  ClockText = QTime::currentTime().toString("hh:mm").toStdString();
  // Day and month are padded to two digits, so day 5 of month 3 starts with "05/03/". With the
  // clock off, the page shows the period text alone.
  std::string text = ShowClock ? "[ " + date + " " + ClockText + " ]       " + PeriodText : PeriodText;
  menuBar_->SetCaption(menuBar_->Count() - 1, text);
}

// isHidden reports the panel's own setting; isVisible would also say no whenever the main window
// itself is not on screen.
bool TfrmMainConsole::TaskBarVisible() const { return !taskBar_->isHidden(); }
bool TfrmMainConsole::StatusBarVisible() const { return !statusBar_->isHidden(); }

void TfrmMainConsole::SetPanelsVisible(bool taskBar, bool statusBar) {
  try {
    taskBar_->setVisible(taskBar);
    statusBar_->setVisible(statusBar);
    // Written in the order in which Start reads it, task bar first.
    WriteRegValue("PanelsVisible", std::string(taskBar ? "1" : "0") + (statusBar ? "1" : "0"), kRootUser, kKeyShell);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.SetPanelsVisible: " + std::string(e.what()));
  }
}

// Lists the user filters of an active script form; with any other window only the closing
// separator and the filter by value remain.
void TfrmMainConsole::PopupFilters() {
  try {
    mnuFilters_->clear();
    QWidget* w = ActiveMdiChild();
    if (IsKind(w, TWindowKind::ScriptForm)) {
      std::vector<std::string> parts;
      Split(";", Neighbours().Scripts.UserFilters(w), parts, true);
      // The text holds groups of three: tool tip, caption, and "1" for a filter that is on.
      // "a;First;1;b;Second;0" gives First, checked, and Second, unchecked. A single piece left at
      // the end is ignored, and a missing third piece means unchecked.
      for (size_t i = 0; i + 1 < parts.size(); i += 3) {
        QAction* item = mnuFilters_->addAction(Q(i + 1 < parts.size() ? parts[i + 1] : ""));
        item->setToolTip(Q(parts[i]));
        item->setCheckable(true);
        item->setChecked(i + 2 < parts.size() && parts[i + 2] == "1");
        QPointer<QWidget> form(w);
        // The script is told the number of the group, not the position in the split text: the
        // group that starts at piece 3 is filter 1.
        int index = int(i / 3);
        QObject::connect(item, &QAction::triggered, this, [form, index] {
          if (form) Neighbours().Scripts.ApplyUserFilter(form, index);
        });
      }
    }
    mnuFilters_->addSeparator();
    mnuFilters_->addAction((*actions_)["actFilterContextValue"]);
  } catch (...) {
    ReportException("TfrmMainConsole.mnuFiltersPopup");
  }
}

// Dialogs may nest, so they are counted: ModalActive stays on until the outermost one ends. All
// wait cursors are removed, whatever their number, so that the dialog gets a normal pointer.
void TfrmMainConsole::ModalBegin() {
  try {
    ++modalDepth_;
    ActiveConfig.ModalActive = true;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (TfrmTree* tree = TreeWindow()) tree->EnablePanels();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.ApplicationOnModalBegin: " + std::string(e.what()));
  }
}

void TfrmMainConsole::ModalEnd() {
  // An end without a beginning must not push the counter below zero, or a later dialog would end
  // up with the wrong depth.
  if (modalDepth_ > 0) --modalDepth_;
  if (modalDepth_ == 0) ActiveConfig.ModalActive = false;
}

// A message containing 10054 is treated as the loss of the server connection and handed to
// AfterLostConnection instead of being logged here; everything else goes to the log.
void TfrmMainConsole::ApplicationException(const std::string& message) {
  if (base::upper1251(message).find("10054") != std::string::npos) {
    AfterLostConnection(W("Нет соединения с сервером."), diStop, 0, "TfrmMainConsole.ApplicationExceptionMessage");
    return;
  }
  LogError("TfrmMainConsole.ApplicationExceptionMessage: " + message);
}

bool TfrmMainConsole::eventFilter(QObject* watched, QEvent* event) {
  // The double click is noticed but still passed on, and one inside a task window does not count
  // because only the client area's own viewport is compared.
  if (watched == mdi_->viewport() && event->type() == QEvent::MouseButtonDblClick) ShowDebugWindow();
  return QMainWindow::eventFilter(watched, event);
}

// Closes the windows of the kit class one by one and stops with false at the first that stays
// open, which cancels the exit in CloseQuery. Those already closed by then remain closed.
bool CloseKitWindows() {
  // Handles are collected instead of pointers: closing one window may destroy another, and looking
  // each handle up again shows whether it still exists.
  std::vector<ui::WindowId> kits;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String(kKitMdiChildClass))
      if (ui::WindowId id = ui::windowIdOf(w)) kits.push_back(id);
  std::sort(kits.begin(), kits.end());  // in the order they were made
  for (ui::WindowId id : kits) {
    QWidget* w = ui::findWindow(id);
    if (!w) continue;
    // The window is activated before it is asked to close, so one that refuses is the one the user
    // sees.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()); sub && sub->mdiArea())
      sub->mdiArea()->setActiveSubWindow(sub);
    ui::sendMessage(id, ui::msg::SysCommand, ui::msg::sc::Close, 0);
    if (ui::findWindow(id)) return false;
  }
  return true;
}

// Decides whether the window may close. The first request can be refused by a long operation, the
// user, the script code or a kit window; once GlobalClose is set, further requests skip those
// questions and only try again to end what is still open.
bool TfrmMainConsole::CloseQuery() {
  try {
    TActiveConfig& c = ActiveConfig;
    // A quit already requested closes without any question.
    if (QuitRequested) return true;
    const bool endingAlready = Shared(c.GlobalClose).load();
    if (!endingAlready) {
      ScriptWindowHooks& scripts = Neighbours().Scripts;
      // State 1 refuses the exit outright; state 2 puts a notice before the question and lets the
      // user decide; any other value asks the plain question.
      int32_t state = scripts.LongTimeModeState();
      if (state == 1) {
        ShowDialog({dbOk}, dbOk, diInformation, std::nullopt,
                   W("Происходит выполнение долгосрочной операции.``Подождите пожалуйста некоторое время!"), true, true,
                   21);
        return false;
      }
      std::string prefix =
          state == 2 ? W("С начала выполнения долгосрочной операции прошло более 10 минут.``Вы можете закрыть программу, "
                         "или всё-таки дождаться завершения долгосрочной операции.\r\n")
                     : std::string();
      int answer = ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt,
                              prefix + W("Завершить работу с системой ") + c.Title + "?");
      if (answer != kResultYes) return false;
      // The long-operation mode is lifted only after the user has agreed, so a "No" leaves it as
      // it was.
      if (state == 2) scripts.SetLongTimeModeOff();
      if (c.RTVM) {
        XbsAnswer a = xbsCallAnswer(0, "CloseFromAppExit");
        // Only a numeric 0 from a function that really ran keeps the program open; no such run, or
        // an answer in text, lets the exit go on.
        if (a.ran && !a.isText && a.number == 0) return false;
      }
      if (!CloseKitWindows()) return false;
      if (Ext.GT_SETAPPEXITFLAG) Ext.GT_SETAPPEXITFLAG(1);
    }
    // Set after the last point where the exit can be refused, so a cancelled exit leaves the flag
    // off and the next request asks everything again.
    Shared(c.GlobalClose).store(true);
    // True means that nothing is left to wait for. Otherwise this window stays for now with the
    // flag set, which sends the next request down the repeated path.
    if (CloseAfterAll(false)) return true;
    // Asked again while a console script has still not ended (a loop that reads no key, which the
    // first ending's Esc did not reach): the script is stopped at its next statement, and the last
    // window to close with its session closes this one. A script that ends on Esc is not cut short.
    if (endingAlready) {
      TFormsList& list = FormsList();
      // Runs backwards so that a form leaving the list when its script stops does not shift the
      // entries still to be visited.
      for (int i = list.Count() - 1; i >= 0; --i)
        if (auto* form = dynamic_cast<TZ5Form*>(list.Item(i))) form->StopScript();
    }
    return false;
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.CloseQuery: " + std::string(e.what()));
    // A failure counts as a refusal, so the window stays open.
    return false;
  }
}

// Does the final work once only: closing_ turns a second call into nothing and also lets
// closeEvent pass without asking again.
void TfrmMainConsole::FormClose() {
  try {
    if (closing_) return;
    closing_ = true;
    TActiveConfig& c = ActiveConfig;
    if (c.BusyWindow) {
      c.BusyWindow->close();
      delete c.BusyWindow;
      // The pointer is shared through ActiveConfig, so it is cleared as soon as the window is
      // deleted.
      c.BusyWindow = nullptr;
    }
    // Repeated here because CloseQuery returns before setting the flag when QuitRequested is on.
    Shared(c.GlobalClose).store(true);
    if (c.CubeWnd) {
      ui::sendMessage(c.CubeWnd, 0x0010, 0, 0);
      c.CubeWnd = 0;
    }
    // The destructor makes these two calls as well, for a window destroyed without passing here,
    // so both must stand being called twice.
    CloseDebugWindow();
    DestroyTreeWindow();
    // Saved before the window is hidden and while it still has its place; Start reads it back
    // through GetFormState.
    SetFormState(this);
    hide();
    // Lets Qt carry out the hiding now, so the window leaves the screen before the rest of the
    // shutdown.
    QApplication::processEvents();
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.FormClose: " + std::string(e.what()));
  }
}

// A refused close is ignored and the window lives on. An accepted one does its final work before
// the event is accepted, and then ends the whole application with code 0.
void TfrmMainConsole::closeEvent(QCloseEvent* event) {
  if (!closing_ && !CloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  ui::quitApplication(0);
}

}  // namespace zorv
