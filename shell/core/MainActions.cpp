/*
 * Holds the shell's table of commands, decides when each may run, runs it, and watches the whole
 * application's keys and clicks. The table becomes items_, one record with one QAction per row. A
 * triggered QAction goes through Execute, while a key reaches KeyDown by way of eventFilter; both
 * refresh the action with Update before Exec runs it, since Exec itself does not look at Enabled.
 * The tree toggle takes its own way, ShowHideTree. The hooks also check the value of the edit
 * being left by a click or Tab, and swallow the event when the check fails. The active window,
 * ActiveConfig and Neighbours() are the state both classes read.
 */
#include "shell/core/MainActions.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QWindow>
#include <filesystem>
#include <QToolBar>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "shell/core/QtText.h"
#include "platform/base/paths.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/GControls.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/ShellModule.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fAbout.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fSettings.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// One row of the table below. secondShortCut stands last with a default, so a row without a second
// key simply leaves it out.
struct ActionRow {
  const char* name;
  const char* caption;   // UTF-8
  const char* category;  // UTF-8
  // group picks the rule in Update and the case in Exec; tag is the command within the group,
  // passed on as it stands to forms and the code editor. Changing a number here means changing
  // those places too.
  int group, tag;
  const char* shortCut;
  bool visible;
  const char* secondShortCut = "";
};

// Categories are more than menu text: while a script form is active, KeyDown runs a key's action
// only if its category is Cat1, kServiceCat or kDesignerCat. Moving a row to another category can
// therefore switch its key off there.
const char* const kCat1 = "Cat1";
const char* const kEditCat = "Правка";
const char* const kServiceCat = "Сервис";
const char* const kDesignerCat = "Дизайнер отчётов";

// Row order counts, because Find and KeyDown walk the actions in this order and the first fitting
// one wins. Names are looked up as exact text by Find and by a form's HiddenButtons, so renaming
// one breaks those links without a compile error.
const ActionRow kActions[] = {
    {"actRecordsNewRecord", "Новая запись", kCat1, 1, 1, "F4", false},
    {"actRecordsEdit", "Редактировать", kCat1, 1, 4, "", false},
    {"actRecordsDelete", "Удалить", kCat1, 1, 5, "F8", false},
    {"actRecordsSort", "Сортировка", kCat1, 1, 6, "F3", false},
    {"actGoFirst", "Первая запись", kCat1, 1, 11, "Ctrl+Home", false},
    {"actGoPrev", "Предыдущая запись", kCat1, 1, 12, "Ctrl+Left", false},
    {"actGoNext", "Следующая запись", kCat1, 1, 13, "Ctrl+Right", false},
    {"actGoLast", "Последняя запись", kCat1, 1, 14, "Ctrl+End", false},
    {"actFilterSet", "Общий фильтр", kCat1, 1, 16, "F6", false},
    {"actFilterContext", "Контекстный фильтр", kCat1, 1, 17, "Alt+F6", false, "Alt+F12"},
    {"actFilterCancel", "Отменить фильтр", kCat1, 1, 18, "Ctrl+F6", false},
    {"actFilterSetting", "Настройка общего фильтра", kCat1, 1, 19, "", false},
    {"actEditUndo", "Отменить", kEditCat, 1, 21, "", true},
    {"actEditCut", "Вырезать", kEditCat, 1, 22, "", true},
    {"actEditCopy", "Копировать", kEditCat, 1, 23, "", true},
    {"actEditPaste", "Вставить", kEditCat, 1, 24, "", true},
    {"actRecordsSave", "Сохранить", kCat1, 1, 31, "F10", false},
    {"actFilePrint", "Печать...", kCat1, 1, 39, "F9", false},
    {"actSearch", "Поиск общий", kCat1, 1, 61, "F7", false},
    {"actReportsCurrent", "По текущему разделу", kDesignerCat, 1, 62, "", true},
    {"actReportsDefaultTempl", "Выбрать шаблон по умолчанию", kServiceCat, 1, 64, "", true},
    {"actRecordsPrintByTemplate", "Печать с выбором шаблона...", kCat1, 1, 66, "Alt+F9", false},
    {"actSearchContext", "Контекстный поиск", kCat1, 1, 103, "Alt+F7", false},
    {"actFilterContextValue", "Фильтр по текущему значению", kCat1, 1, 171, "", false},
    {"actFilterContextValuePODVAL", "", kCat1, 1, 172, "", false},
    {"actFilterContextContinue", "", kCat1, 1, 173, "", true},
    {"actShowHideTree", "Главное меню", "Файл", -1, 0, "", true},
    {"actServiceHotKeys", "Сочетания клавиш...", kServiceCat, 2, 0, "", true},
    {"actHelpHelp", "Справка...", "Справка", 3, 1, "", true},
    {"actHelpWhatIsIt", "Что это такое ?", "Справка", 3, 2, "", true},
    {"actHelpAbout", "О программе...", "Справка", 3, 3, "", true},
    {"actHelpNews", "Новости", "Справка", 3, 4, "", true},
    {"actHelpDocs", "Документация", "Справка", 3, 5, "", true},
    {"actHelpReadme", "Readme", "Справка", 3, 6, "", true},
    {"actWindowCascade", "Выстроить каскадом", "Окно", 4, 1, "", true},
    {"actWindowHorizontal", "Выстроить по горизонтали", "Окно", 4, 2, "", true},
    {"actWindowVertical", "Выстроить по вертикали", "Окно", 4, 3, "", true},
    {"actSelectDataBase", "Сменить пользователя...", "Файл", 7, 1, "", true},
    {"actSelectEnterprise", "Выбрать предприятие...", "Файл", 7, 2, "", true},
    {"actFileExit", "Выход", "Файл", 7, 3, "", true},
    {"actReportDesignerOnAllSystem", "Дизайнер по всей системе", kDesignerCat, 8, -1, "Alt+PgDn", true},
    {"actReportsAllApp", "По всему приложению", kDesignerCat, 8, 63, "", true},
    {"actSerchEditCompile", "Поиск", "Правка", 9, 200, "", false},
    {"actSerchReplaceEditCompile", "Поиск и замена", "Правка", 9, 201, "", false},
    {"actGoToLineEditCompile", "Перейти на строку", "Правка", 9, 202, "", false},
    {"actServiceConsoleSett", "Настройка вида...", kServiceCat, 99, 0, "", true},
    {"actServiceFontsSett", "Настройка шрифтов", kServiceCat, 99, 1, "", true},
    {"actServiceChangePass", "Изменить пароль...", kServiceCat, 100, 0, "", true},
    {"actNextWindow", "Следующее окно", "Окно", 101, 0, "Ctrl+Alt+Tab", true},
    {"actPrevWindow", "Предыдущее окно", "Окно", 102, 0, "Shift+Ctrl+Alt+Tab", true},
    {"actRunXBA", "Запустить редактор XBA", kServiceCat, 103, 0, "", true},
    {"actRecordsCopyRecord", "Копия записи", kCat1, 0, 0, "", true},
    {"actRecordsClear", "Очистить", kCat1, 0, 0, "", true},
    {"actRecordsUndo", "Отменить изменения", kCat1, 0, 0, "", true},
    {"actRecordsRezhim", "Режим", kCat1, 0, 0, "", true},
    {"actFileSelectTemplate", "Настройка печати...", "Файл", 0, 0, "", true},
    {"actFilePreview", "Предварительный просмотр...", "Файл", 0, 0, "", true},
};

// These are the windows that take the record commands: Update enables group 1 from this answer,
// then narrows or widens it for single tags.
bool IsScriptWindow(const QWidget* w) {
  TWindowKind k = WindowKindOf(w);
  return k == TWindowKind::ConsoleScript || k == TWindowKind::ScriptForm || k == TWindowKind::Cube;
}

// Whether `names` (a list of action names, upper case) holds `name` as a whole name.
bool ListHolds(const std::string& names, const std::string& name) {
  // The list is in upper case, so the name is raised with the same code page before the search.
  std::string n = base::upper1251(name);
  // A rejected hit moves the search on by one character, because the whole name may still follow
  // later in the list.
  for (size_t at = names.find(n); at != std::string::npos; at = names.find(n, at + 1)) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Whole words matter because some names begin with others. Looking for ACTFILTERCONTEXT in
    // "ACTFILTERCONTEXTVALUE,ACTFILTERCONTEXT", the hit at 0 is followed by V and is rejected; the
    // hit at 22 ends the list and is accepted.
    bool before = at == 0 || !word(names[at - 1]);
    bool after = at + n.size() >= names.size() || !word(names[at + n.size()]);
    if (before && after) return true;
  }
  return false;
}

// The role's rights allow the report designer: the sixth character of its action text is "1".
bool DesignerAllowed() {
  // Without a tree window the rights are asked for an empty subsystem code.
  std::string code = TreeWindow() ? TreeWindow()->GetCodeSubsystem() : std::string();
  std::string action;
  try {
    action = GetRoleAction(code);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.ActionsExec: " + std::string(e.what()));
  }
  // The length is tested first, so a short text refuses: "000001" allows, "00001" does not. A
  // failed GetRoleAction leaves the text empty and ends in the same refusal, shown to the user.
  if (action.size() >= 6 && action[5] == '1') return true;
  ShowDialog({dbOk}, dbOk, diInformation, W("Подтверждение"), W("Работа с дизайнером запрещена администратором."));
  return false;
}

// "По горизонтали": the windows one above another, each the client's full width; "по вертикали":
// side by side, each its full height. Minimised windows keep their place.
void TileSubWindows(QMdiArea* area, bool oneAboveAnother) {
  // The windows are gathered before any is moved, since the share of each depends on their number.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : area->subWindowList())
    if (w->isVisible() && !w->isMinimized()) windows << w;
  const QRect client = area->viewport()->rect();
  const int n = int(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    // A maximised window is brought back to normal first, so that the rectangle is set on a normal
    // window.
    if (w->isMaximized()) w->showNormal();
    const int length = oneAboveAnother ? client.height() : client.width();
    // Both edges come from the running product, not from a rounded share, so the strips meet and
    // the last one ends at the client's edge. With height 100 and three windows the edges are 0,
    // 33, 66 and 100. With no windows the loop does not run, so nothing is divided by zero.
    const int from = length * i / n, to = length * (i + 1) / n;
    w->setGeometry(oneAboveAnother ? QRect(0, from, client.width(), to - from) : QRect(from, 0, to - from, client.height()));
  }
}

// An inactive connection is not asked about its container, and an exception is logged and counts
// as "not valid". Exec then leaves without running the command.
bool DatabaseValid(TZrvConnection& connection, const std::string& container) {
  try {
    return connection.Active() && connection.CheckValidDatabase(container);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.ActionsExec: " + std::string(e.what()));
    return false;
  }
}

}  // namespace

// Works in two passes: the first fills items_, the second connects the signals. The handlers
// capture an index and not an address, so they do not depend on where the elements lay while the
// list was growing.
TMainActions::TMainActions(TfrmMainConsole* owner) : QObject(owner), owner_(owner) {
  for (const ActionRow& row : kActions) {
    TMainAction a;
    a.Name = row.name;
    a.Caption = W(row.caption);
    a.Category = W(row.category);
    a.Group = row.group;
    a.Tag = row.tag;
    a.ShortCut = ui::textToShortCut(row.shortCut);
    a.SecondShortCut = ui::textToShortCut(row.secondShortCut);
    a.Visible = row.visible;
    // Rows with an empty caption, such as actFilterContextContinue, show their name instead;
    // SetShortCut follows the same rule when it rebuilds the text.
    a.Action = new QAction(Q(a.Caption.empty() ? a.Name : a.Caption), this);
    a.Action->setObjectName(QString::fromStdString(a.Name));
    a.Action->setVisible(a.Visible);
    items_.push_back(a);
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    QObject::connect(items_[i].Action, &QAction::triggered, this, [this, i] {
      TMainAction& a = items_[i];
      // The tree toggle goes past Execute and Exec, so Exec's refusal during an installation of
      // changes does not apply to it.
      if (a.Group == -1) ShowHideTree();
      else Execute(a);
    });
    SetShortCut(items_[i], items_[i].ShortCut);
  }
}

// Exact, case-sensitive search; null for an unknown name. The pointer leads into items_, so
// changes made through it are changes to the action itself.
TMainAction* TMainActions::Find(const std::string& name) {
  for (TMainAction& a : items_)
    if (a.Name == name) return &a;
  return nullptr;
}

// Null for an unknown name, so a caller must test the result before using it.
QAction* TMainActions::operator[](const std::string& name) {
  TMainAction* a = Find(name);
  return a ? a->Action : nullptr;
}

void TMainActions::SetShortCut(TMainAction& action, uint16_t shortCut) {
  action.ShortCut = shortCut;
  // Shown in the menus; the keys themselves reach the actions through the application hook.
  std::string text = action.Caption.empty() ? action.Name : action.Caption;
  // Qt menus put the text after a tab in the shortcut column. The text is built anew from the
  // caption each time, so a shortcut of 0 also removes the key shown before. The second shortcut
  // is not shown.
  if (shortCut) text += "\t" + ui::shortCutToText(shortCut);
  action.Action->setText(Q(text));
}

// The record and its QAction are changed together; setting one alone would let the menu and the
// record disagree.
void TMainActions::SetVisible(TMainAction& action, bool visible) {
  action.Visible = visible;
  action.Action->setVisible(visible);
}

// Execute and KeyDown decide by the record's Enabled, the menu by the QAction, so both must be set
// here.
void TMainActions::SetEnabled(TMainAction& action, bool enabled) {
  action.Enabled = enabled;
  action.Action->setEnabled(enabled);
}

// Toggles by existence, not visibility: an open tree is destroyed and the next call builds a new
// one, which is why the font size is applied again after creation. The tick is refreshed last,
// when the new state is known.
void TMainActions::ShowHideTree() {
  try {
    if (TreeWindow()) {
      DestroyTreeWindow();
    } else {
      CreateTreeWindow();
      owner_->SetTreeFontSize();
    }
    if (TMainAction* a = Find("actShowHideTree")) Update(*a);
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.actShowHideTreeExecute: " + std::string(e.what()));
  }
}

// Update runs first because Enabled may date from another active window. True means that Exec was
// called, not that the command succeeded: Exec reports its errors itself.
bool TMainActions::Execute(TMainAction& action) {
  Update(action);
  if (!action.Enabled) return false;
  Exec(action);
  return true;
}

void TMainActions::Update(TMainAction& action) {
  const TActiveConfig& c = ActiveConfig;
  // During exclusive work the state is left as it was, so Enabled keeps its last value and Execute
  // goes by that.
  if (c.ExclusiveCount > 0) return;
  try {
    // Ticked while the tree window exists, however it came (the login makes it too).
    if (action.Group == -1) {
      action.Action->setCheckable(true);
      action.Action->setChecked(TreeWindow() != nullptr);
    } else if (action.Group == 1) {
      QWidget* w = owner_->ActiveMdiChild();
      bool s = IsScriptWindow(w);
      // For a console script the save command is shown or hidden by the script's own flag, and
      // Enabled stays untouched.
      if (action.Tag == 31 && IsKind(w, TWindowKind::ConsoleScript)) {
        SetVisible(action, Neighbours().Scripts.SaveFlag(w));
        return;
      }
      bool enabled = s;
      // Printing also depends on the task bar: with no page selected (-1) or an index past the end
      // it is disabled, even over a script window. With a valid page, a notepad in front or a
      // report preview on that page enables it too.
      if (action.Tag == 39) {
        TPages* tasks = owner_->TaskBar();
        int page = tasks ? tasks->Selected() : -1;
        if (page < 0 || page >= tasks->Count()) {
          enabled = false;
        } else {
          QWidget* pageWindow = tasks->Item(page).Window;
          enabled = s || IsKind(w, TWindowKind::Notepad) || IsKind(pageWindow, TWindowKind::ReportPreview);
        }
      }
      // A script form can switch off single commands by listing their names. This comes after the
      // other rules and so overrides them.
      if (auto* form = qobject_cast<TZ5Form*>(w); form && form->Kind() == TWindowKind::ScriptForm &&
                                                     !form->HiddenButtons.empty() &&
                                                     ListHolds(form->HiddenButtons, action.Name))
        enabled = false;
      SetEnabled(action, enabled);
    } else if (action.Group == 7 && (action.Tag == 1 || action.Tag == 2)) {
      TFormsList& list = FormsList();
      // User and enterprise may be changed only when no form is open, or when the single open one
      // is the tree. The exit command, tag 3 of the same group, is not restricted here.
      bool onlyTree = list.Count() == 0 || (list.Count() == 1 && IsKind(list.Item(0), TWindowKind::Tree));
      SetEnabled(action, onlyTree);
    }
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.ActionsUpdate: " + std::string(e.what()));
  }
}

// Runs the command without testing Enabled, so callers must call Update first. Exceptions end in
// the handler at the bottom and do not travel on into Qt's signal or event code.
void TMainActions::Exec(TMainAction& action) {
  TActiveConfig& c = ActiveConfig;
  try {
    // While changes are being installed, every command that comes here is refused. The warning is
    // thrown inside this try, so the handler below reports it and the switch is not reached.
    if (Shared(c.ChangesInstalling).load()) {
      std::string text = W("Функции %s временно недоступны. Идёт установка пакета изменений.");
      text.replace(text.find("%s"), 2, c.Title);
      throw Z5ShowWarning(text);
    }
    // A change of login needs the system database and the designer needs the enterprise's one. If
    // the needed database is not valid the command ends here with no message.
    if (action.Group == 7 && (action.Tag == 1 || action.Tag == 2)) {
      if (!DM || !DatabaseValid(DM->ZrvCnnPro, c.DB_PRO_PATH + "ZORV5PRO.DBC")) return;
    } else if (action.Group == 8) {
      if (!DM || !DatabaseValid(DM->ZrvCnn, c.DbFolder + "zorv5.dbc")) return;
    }
    // This is the text of the first shortcut, whichever key was pressed: actFilterContext started
    // by Alt+F12 still passes on the text of Alt+F6.
    const std::string shortCutText = ui::shortCutToText(action.ShortCut);
    switch (action.Group) {
      case 1: {
        QWidget* form = owner_->ActiveForm();
        if (auto* shell = qobject_cast<TZ5Form*>(form)) {
          // An open code editor takes the command as a message carrying the tag, and the form's
          // own DoCommand is then not called.
          if (owner_->CodeEditorWnd) {
            ui::sendMessage(owner_->CodeEditorWnd, ui::msg::EditorCommand, uintptr_t(action.Tag), 0);
          } else {
            // The attribute must be set before show, so that showing the form does not take the
            // activation from the current window.
            shell->setAttribute(Qt::WA_ShowWithoutActivating);
            shell->show();
            shell->DoCommand(action.Tag, shortCutText);
          }
        } else if (TPages* tasks = owner_->TaskBar(); tasks && tasks->Selected() >= 0 && tasks->Selected() < tasks->Count()) {
          // A report preview is not a TZ5Form and has no DoCommand, so printing reaches it as a
          // typed F9, press and release. sendEvent returns after delivery, so the two events may
          // live on the stack.
          QWidget* page = tasks->Item(tasks->Selected()).Window;
          if (IsKind(page, TWindowKind::ReportPreview) && action.Name == "actFilePrint") {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier), up(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
            QApplication::sendEvent(page, &down);
            QApplication::sendEvent(page, &up);
          }
        }
        return;
      }
      case 2:
        StartSettings();
        return;
      case 3:
        Help(action.Tag);
        return;
      case 4:
        if (action.Tag == 1) owner_->MdiArea()->cascadeSubWindows();
        else if (action.Tag == 2 || action.Tag == 3) TileSubWindows(owner_->MdiArea(), action.Tag == 2);
        else owner_->MdiArea()->tileSubWindows();
        return;
      case 7:
        // Exit asks the main window to close, so that window's close handling still applies. The
        // other two open the login: tag 1 passes mode 1 (user and password), tag 2 passes mode 0
        // (enterprise and role).
        if (action.Tag == 3) owner_->close();
        else ShowdbSelect(false, action.Tag == 1 ? 1 : 0);
        return;
      case 8:
        Designer(action.Tag);
        return;
      case 9:
        if (owner_->CodeEditorWnd) ui::sendMessage(owner_->CodeEditorWnd, ui::msg::EditorCommand, uintptr_t(action.Tag), 0);
        return;
      case 99:
        if (action.Tag == 0) {
          StartViewSettings();
        } else if (StartChangeFont()) {
          TFormsList& list = FormsList();
          for (int i = 0; i < list.Count(); ++i)
            if (IsKind(list.Item(i), TWindowKind::ConsoleScript)) Neighbours().Scripts.Refit(list.Item(i));
        }
        return;
      case 100:
        Neighbours().Admin.ChangePassword();
        return;
      case 101:
        owner_->MdiArea()->activateNextSubWindow();
        return;
      case 102:
        owner_->MdiArea()->activatePreviousSubWindow();
        return;
      case 103:
        // The program form binds no script editor: it says so rather than doing nothing.
        if (Ext.InitCppIDE) Ext.InitCppIDE(HostProgramPath().c_str(), c.MainWnd);
        else ShowMessage(W("Редактор сценариев в этой сборке отсутствует."), diInformation);
        return;
      default:
        ShowMessage(W("Не реализовано"), diInformation);
        return;
    }
  } catch (...) {
    ReportException("TfrmMainConsole.ActionsExec");
  }
}

std::string DefaultHelpFile() {
  // lexically_normal removes the ".." by text alone, without asking the disk: /opt/app/bin/../Help
  // becomes /opt/app/Help. Symbolic links are therefore not followed at this step.
  const std::string path = base::toLinuxPath(base::joinPath(ActiveConfig.APP_PATH, "..\\Help\\Zorv-5.chm"));
  return std::filesystem::path(path).lexically_normal().string();
}

// The installed help file wins over the remembered one. A remembered path counts only while the
// file still exists; an empty answer makes Help ask the user.
std::string FindHelpFile() {
  if (auto path = base::findExisting(DefaultHelpFile())) return *path;
  std::string stored = ReadRegValue("HelpFile", kRootUser, kKeyShell, "");
  if (!stored.empty() && base::findExisting(stored)) return stored;
  return {};
}

namespace {
// The file as the disk names it: a chosen or kept name is the system's text, which the desktop's
// opener would not find in a folder named in Russian letters.
bool OpenOnDisk(const std::string& file) { return OpenWithDesktop(base::findExisting(file).value_or(file)); }
}  // namespace

void TMainActions::Help(int tag) {
  const TActiveConfig& c = ActiveConfig;
  if (tag == 1) {
    std::string file = FindHelpFile();
    if (file.empty()) {
      int answer = ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt,
                              W("Не найден файл справки. ``Хотите найти его самостоятельно?"));
      if (answer != kResultYes) return;
      std::string chosen;
      if (!ShowOpenDialog(chosen, W("Файл справки|*.chm").c_str(), W("Укажите путь к файлу справки").c_str(), nullptr) ||
          chosen.empty())
        return;
      file = chosen;
    }
    // The path is stored whether it was found or chosen, and before the file is opened, so
    // FindHelpFile can fall back on it next time.
    WriteRegValue("HelpFile", file, kRootUser, kKeyShell);
    OpenOnDisk(file);
  } else if (tag == 3) {
    ShowAbout();
  } else if (tag >= 4 && tag <= 6) {
    // Tags 4, 5 and 6 share one open dialog and differ just in the folder it starts in. A
    // cancelled dialog opens nothing.
    const std::string& folder = tag == 4 ? c.NewsPath : tag == 5 ? c.DocPath : c.README_PATH;
    std::string chosen;
    if (ShowOpenDialog(chosen, W("Все файлы|*.*").c_str(), W("Информация о программе").c_str(), folder.c_str()) &&
        !chosen.empty())
      OpenOnDisk(chosen);
  }
}

// The report environment is set up first, then the role is asked, then the tag decides. A refusal
// at either step ends the call before a designer is started.
void TMainActions::Designer(int tag) {
  ShellNeighbours& n = Neighbours();
  if (!n.SetReportEnvironment()) return;
  // Both designer actions ask the role first; no answer is no permission.
  if (!DesignerAllowed()) return;
  if (tag == -1) {
    // The system-wide designer starts with null identifiers, that is with no template chosen, and
    // not while a report preview is the active form.
    if (!IsKind(owner_->ActiveForm(), TWindowKind::ReportPreview)) n.Reports.RunDesigner(base::kNullGuid, base::kNullGuid, "", 0);
    return;
  }
  // The tree is required here because the report category is read from it below.
  if (tag != 63 || !TreeWindow()) return;
  xbsCall(0, "Set_Kadry_doc_id", {XbsArg::Text("")});
  xbsCall(0, "Clear_Kadry_ForReport");
  std::string category = TreeWindow()->GetAppReportId();
  // A section without a report category is passed on as the null identifier, not as empty text.
  if (category.empty()) category = base::kNullGuid;
  std::string templateGuid, categoryGuid;
  // A cancelled choice returns before SetInteractive is touched. Otherwise the designer gets the
  // category that came back from the choice, which need not be the one passed in.
  if (!n.Reports.SelectTemplate(category, "RA", &templateGuid, &categoryGuid)) return;
  n.Reports.SetInteractive(false);
  n.Reports.RunDesigner(categoryGuid, templateGuid, "", 0);
  n.Reports.SetInteractive(true);
}

// ---- the application's hook -------------------------------------------------------------------

TApplicationHooks::TApplicationHooks(TfrmMainConsole* owner) : QObject(owner), owner_(owner) {
  // A filter on the application object sees events before the objects they are meant for, so
  // returning true from eventFilter keeps an event from its target.
  qApp->installEventFilter(this);
}

TApplicationHooks::~TApplicationHooks() {
  // qApp is null once the application object is gone, which can happen before this object is
  // destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

namespace {

// The widget of a top-level window under a screen point (the window itself where no child is).
QWidget* WidgetAt(QWindow* window, const QPoint& global) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // A press arrives at a QWindow, not at a widget, so the top-level widget is found by its
    // window handle. Null means that the window belongs to no top-level widget.
    if (top->windowHandle() != window) continue;
    QWidget* child = top->childAt(top->mapFromGlobal(global));
    return child ? child : top;
  }
  return nullptr;
}

}  // namespace

// Runs the check of the edit about to lose the focus. True swallows the press, so the focus stays
// where it is; false lets the click go on.
bool TApplicationHooks::MouseDown(QWidget* clicked) {
  EditorHooks& e = Neighbours().Editors;
  QWidget* form = owner_->ActiveForm();
  if (!form || !clicked || !form->isAncestorOf(clicked)) return false;
  QWidget* edit = QApplication::focusWidget();
  // There is something to check only if the focus is in a shell edit of the same form and the
  // click is elsewhere; a click into the edit itself passes through.
  if (!edit || edit == clicked || !form->isAncestorOf(edit) || !e.IsShellEdit(edit)) return false;
  QWidget* button = e.EditorButton(edit);
  // The edit's own button does not count as leaving the edit: it is clicked from here and the
  // value is not checked. The press is swallowed because it has already been acted on.
  if (button && clicked == button && button->parentWidget() == edit->parentWidget()) {
    if (auto* b = qobject_cast<QAbstractButton*>(button)) b->click();
    else if (e.ClickButton) e.ClickButton(button);
    return true;
  }
  if (QWidget* lookup = e.LookupEditor(edit)) {
    // The controls' own screen rectangles: the window system knows where they are, frames and
    // tool bars included, on any desktop.
    QRect cancel, previous;
    // Without a cancel button or previous control the rectangle stays null. SetExitRects must come
    // before CheckValue below, so that the lookup has the rectangles when its value is checked.
    if (QWidget* c = e.CancelButton(form)) cancel = QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
    if (QWidget* p = e.PrevControl(lookup)) {
      int lw = e.LabelWidth(p);
      // The label on the left is cut off the control's rectangle: a control 200 wide at x 100 with
      // a label of 60 gives x 160 and width 140.
      previous = QRect(p->mapToGlobal(QPoint(lw, 0)), QSize(p->width() - lw, p->height()));
    }
    e.SetExitRects(lookup, cancel, previous);
  }
  return !e.CheckValue(edit);
}

// True means the key is used up; false passes it on to MdiKey and then to its target. The order is
// Ctrl+Tab, Alt alone, the actions' shortcuts, and last the check on Tab.
bool TApplicationHooks::KeyDown(QObject*, int key, uint16_t shortCut, int shift, bool) {
  ShellNeighbours& n = Neighbours();
  QWidget* w = owner_->ActiveMdiChild();
  QWidget* f = owner_->ActiveForm();
  bool fModal = f && f->isModal();
  uint16_t bare = shortCut & ~ui::scModifiers;
  // Alt is excluded so that Ctrl+Alt+Tab can still reach actNextWindow in the table.
  bool ctrlTab = bare == ui::vk::Tab && (shortCut & ui::scCtrl) && !(shortCut & ui::scAlt);
  if (ctrlTab) {
    if (!fModal) {
      bool back = shortCut & ui::scShift;
      if (IsKind(w, TWindowKind::ScriptForm)) n.Scripts.RunAction(w, back ? "actLeftPageMove" : "actRightPageMove");
      else if (IsKind(w, TWindowKind::ConsoleScript)) n.Scripts.Key(w, key, shift);
    }
    // Ctrl+Tab is used up even when nothing was done with it, as under a modal form.
    return true;
  }
  if (key == ui::vk::Menu) return true;  // Alt alone
  TMainActions& actions = owner_->Actions();
  if (shortCut) {
    auto matches = [shortCut](const TMainAction& a) { return a.ShortCut == shortCut || a.SecondShortCut == shortCut; };
    if (IsKind(f, TWindowKind::ScriptForm)) {
      for (TMainAction& a : actions.Items()) {
        if (!matches(a)) continue;
        if (a.Category != "Cat1" && a.Category != W(kServiceCat) && a.Category != W(kDesignerCat)) continue;
        actions.Update(a);
        // On a script form a disabled action does not end the search: a later action with the same
        // key may still run. For other windows, below, the first match decides.
        if (!a.Enabled) continue;
        actions.Exec(a);
        return true;
      }
      return false;
    }
    if (w) {
      for (TMainAction& a : actions.Items()) {
        if (!matches(a)) continue;
        // No action while a modal window runs, the tree's own included: the key is the window's.
        if (fModal) return false;
        // The toggle must be caught here, because Exec has no case for group -1.
        if (a.Group == -1) {
          actions.ShowHideTree();
          return true;
        }
        actions.Update(a);
        if (!a.Enabled) return false;
        actions.Exec(a);
        return true;
      }
    }
  }
  // Tab and Shift+Tab leave the edit, so its value is checked first; a failed check uses up the
  // key and the focus stays.
  if (w && (bare == ui::vk::Tab) && !(shortCut & (ui::scCtrl | ui::scAlt))) {
    QWidget* edit = QApplication::focusWidget();
    if (edit && w->isAncestorOf(edit) && n.Editors.IsShellEdit(edit)) return !n.Editors.CheckValue(edit);
  }
  return false;
}

// What the window system's MDI makes of a key no command took: Ctrl+F6 and Shift+Ctrl+F6 activate
// the next and the previous window, told to the active window as its system command with the key,
// as Ctrl+F4 closes it (a console script takes the command for itself).
bool TApplicationHooks::MdiKey(uint16_t shortCut) {
  constexpr uint16_t kVkF6 = 0x75;
  // Shift alone is masked out, so Ctrl+Alt+F6 does not pass. Ctrl+F6 is also the key of
  // actFilterCancel, and KeyDown runs first: this line sees it when that action did not take it,
  // for example because the active window is not a script window.
  if ((shortCut & ~ui::scShift) != (ui::scCtrl | kVkF6)) return false;
  QWidget* w = owner_->ActiveMdiChild();
  QWidget* f = owner_->ActiveForm();
  if (!w || (f && f->isModal())) return false;
  const bool back = shortCut & ui::scShift;
  if (auto* form = qobject_cast<TZ5Form*>(w))
    ui::sendMessage(form->Handle(), ui::msg::SysCommand, back ? ui::msg::sc::PrevWindow : ui::msg::sc::NextWindow, kVkF6);
  else if (back)
    owner_->MdiArea()->activatePreviousSubWindow();
  else
    owner_->MdiArea()->activateNextSubWindow();
  return true;
}

// The top-level window a key was typed in.
static QWidget* KeyWindow(QObject* watched) {
  // Key events also arrive at objects that are not widgets, such as a QWindow; the active window
  // stands in for those.
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window();
  return QApplication::activeWindow();
}

// Keys typed in another top-level window of the process (the debugger's frame and what it owns) are
// that window's own: the shell's actions act on the main window's forms only. A parentless modal
// dialog is the shell's (the login, a message box).
bool TApplicationHooks::IsShellsWindow(QWidget* top, QWidget* activeForm) const {
  // An unknown window counts as the shell's own, so its keys are still handled.
  if (!top || top == activeForm) return true;
  // The walk up the parents accepts dialogs owned by the main window at any depth.
  for (QWidget* p = top; p; p = p->parentWidget())
    if (p == owner_) return true;
  return top->isModal() && !top->parentWidget();
}

// The single entry for application events. Modal windows are counted on show and hide, presses go
// to MouseDown, keys to KeyDown and then MdiKey. No exception leaves this method, since Qt's event
// dispatch is not made to carry one.
bool TApplicationHooks::eventFilter(QObject* watched, QEvent* event) {
  try {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
      auto* w = qobject_cast<QWidget*>(watched);
      // ModalBegin and ModalEnd are called from the show and hide of the same kind of window. The
      // main window itself is left out, and the event always goes on to its target.
      if (w && w->isWindow() && w->isModal() && w != owner_) {
        if (type == QEvent::Show) owner_->ModalBegin();
        else owner_->ModalEnd();
      }
      return false;
    }
    if (type == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton && m->button() != Qt::RightButton) return false;
      // Qt gives the clicked widget the focus before the widgets' filters see the press, and the
      // edit's check must run while it still has it: the press is taken where its window gets
      // it. A press sent to a widget directly is taken there; either way once.
      static const QEvent* lastPress = nullptr;
      static quint64 lastPressStamp = 0;
      static bool lastAtWindow = false;
      if (auto* window = qobject_cast<QWindow*>(watched)) {
        QWidget* clicked = WidgetAt(window, m->globalPosition().toPoint());
        if (!clicked) return false;
        lastPress = event;
        lastPressStamp = m->timestamp();
        lastAtWindow = true;
        return MouseDown(clicked);
      }
      // The widget's press is another event object with the window's timestamp: one stamped 5000
      // and taken at the window is let through here when the widget gets it, with no second check.
      // For a press sent directly, the same event seen again at a parent is skipped in the same
      // way.
      if (m->timestamp() == lastPressStamp && (lastAtWindow || event == lastPress)) return false;
      lastPress = event;
      lastPressStamp = m->timestamp();
      lastAtWindow = false;
      return MouseDown(qobject_cast<QWidget*>(watched));
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    // A key travels up from the focus widget to its parents: act on its first delivery only.
    static const QEvent* lastEvent = nullptr;
    static quint64 lastStamp = 0;
    static int lastKey = 0;
    // The address alone would not do, because a later event can be built in the same place;
    // timestamp and key must match as well.
    if (event == lastEvent && k->timestamp() == lastStamp && k->key() == lastKey) return false;
    lastEvent = event;
    lastStamp = k->timestamp();
    lastKey = k->key();

    int key = ui::vkOf(*k);
    uint16_t shortCut = ui::shortCutOf(*k);
    int shift = ui::shiftStateOf(k->modifiers());
    bool tab = key == ui::vk::Tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // In modal mode Tab gets just the value check and never reaches KeyDown. Without a ModalForm
    // in the configuration, Qt's active modal widget is taken.
    if (ActiveConfig.ModalActive && tab) {
      if (type == QEvent::KeyPress) {
        QWidget* edit = QApplication::focusWidget();
        QWidget* modal = ActiveConfig.ModalForm ? ActiveConfig.ModalForm : QApplication::activeModalWidget();
        if (edit && modal && modal->isAncestorOf(edit) && Neighbours().Editors.IsShellEdit(edit))
          return !Neighbours().Editors.CheckValue(edit);
      }
      return false;
    }
    QWidget* w = owner_->ActiveMdiChild();
    QWidget* f = owner_->ActiveForm();
    if (!IsShellsWindow(KeyWindow(watched), f)) return false;
    if (type == QEvent::KeyRelease) {
      // Releases matter to console scripts alone; they are passed on without being used up, and
      // not while a modal form is active.
      if (IsKind(w, TWindowKind::ConsoleScript) && !(f && f->isModal())) Neighbours().Scripts.KeyUp(w, key, shift);
      return false;
    }
    // A report preview gets its keys itself, so the shell's shortcuts do not run while it is the
    // active window.
    if (IsKind(QApplication::activeWindow(), TWindowKind::ReportPreview)) return false;
    return KeyDown(watched, key, shortCut, shift, k->modifiers() & Qt::AltModifier) || MdiKey(shortCut);
  } catch (const Z5ShowWarning&) {
    return true;  // a silent abort
  } catch (const std::exception& e) {
    LogError("TfrmMainConsole.ApplicationEventsMessage: " + std::string(e.what()));
    // After a failure the event goes on to its target, so an error here does not cost the user the
    // key or click.
    return false;
  }
}

}  // namespace zorv
