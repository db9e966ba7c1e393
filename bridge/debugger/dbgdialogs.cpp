// The option, find and go-to dialogs, the file chooser and the help window.
#include "bridge/debugger/dbgdialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

#include "bridge/debugger/codewindow.h"
#include "bridge/debugger/dbgcore.h"
#include "bridge/kit/kitcore.h"
#include "bridge/kit/xskit.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/gdi/windows.h"
#include "platform/ui/keys.h"

namespace zorv {

namespace {

// Builds the debugger's modal dialogs in code and copies their answers into a dbgSettings record
// only after OK, so a cancelled dialog leaves the record as it was. The settings dialogs and the
// file chooser pass through run(), where an installed hook may answer in place of the user;
// message boxes and the help window bypass it. The state kept here, the hook and the count of open
// modal loops, has no lock and belongs to the GUI thread.
int (*g_hook)(QDialog*, int) = nullptr;
// A count rather than a flag, because the scopes can nest: with two open it is 2, and when the
// inner one ends it is 1, so dbgOwnModalOpen() still answers true.
int g_ownModal = 0;  // GUI thread

// For Qt widgets only; text for dbgMessageBox is converted with base::utf8ToCp1251 instead.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs a dialog: 1 for OK. Closed, it gives the keys back to the debugger window they were
// typed in, not to a script's modal window (a choice menu) that is up meanwhile and that Qt
// would activate instead.
int run(QDialog& d, int id) {
  // Taken before the dialog opens, since exec() moves the focus.
  const gdi::HWND keys = gdi::GetFocus();
  // A hook's answer of 0 or more is the result and the dialog is never shown; a negative one lets
  // it run as usual.
  int r = g_hook ? g_hook(&d, id) : -1;
  if (r < 0) {
    dbgOwnModal own;
    r = d.exec() == QDialog::Accepted ? 1 : 0;
  }
  // The window may have been destroyed while the dialog's event loop ran, so the handle is checked
  // again.
  if (keys && gdi::IsWindow(keys)) {
    gdi::SetForegroundWindow(keys);
    gdi::SetFocus(keys);
  }
  return r;
}

// The box must have been made with an Ok button, or the pointer used here is null. The object name
// lets a hook, which gets only the dialog and its id, find the button even where its text is
// changed, as in the find dialog.
QPushButton* okButton(QDialogButtonBox* box) {
  QPushButton* ok = box->button(QDialogButtonBox::Ok);
  ok->setObjectName("1");
  return ok;
}

}  // namespace

// Null takes the hook out, and run() shows the dialogs again.
void dbgSetDialogHook(int (*hook)(QDialog*, int)) { g_hook = hook; }

dbgOwnModal::dbgOwnModal() { ++g_ownModal; }
dbgOwnModal::~dbgOwnModal() { --g_ownModal; }
bool dbgOwnModalOpen() { return g_ownModal > 0; }

int dbgMessageBox(const std::string& text, const std::string& caption, int type) {
  dbgOwnModal own;
  return xsMessageBox(text.c_str(), caption.c_str(), type);
}

bool dbgOptionsDialog(dbgSettings& s) {
  QDialog d;
  d.setObjectName("118");
  d.setWindowTitle(q("Опции отладки"));
  auto* layout = new QVBoxLayout(&d);
  auto* group = new QButtonGroup(&d);
  const char* modes[] = {"первой строке", "точках останова", "игнорировать точки останова"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(q(modes[i]), &d);
    r->setObjectName(QString::number(1004 + i));
    // Stop modes count from 1 and the loop from 0: mode 2 checks the second button, named 1005,
    // whose group id is 2. A mode outside 1 to 3 leaves no button checked.
    r->setChecked(s.stopMode == i + 1);
    group->addButton(r, i + 1);
    layout->addWidget(r);
  }
  // Ties each box to the field it edits. The boxes are created in this order, and the loop after
  // OK relies on boxes[i] belonging to checks[i].
  struct Check {
    int id;
    const char* text;
    int32_t* field;
  } checks[] = {{1008, "Переключатся на экран вывода", &s.switchToOutput},
                {1009, "Выполнять методы INLINE", &s.runInline},
                {1010, "Расширенная информация", &s.extendedInfo},
                {1011, "Показывать функции класса", &s.showClassFunctions},
                {1012, "Показывать приватные свойства", &s.showPrivate},
                {1013, "Выполнять методы SETGET", &s.runSetGet},
                {1016, "Выполняемая строка по центру", &s.centreLine},
                {1017, "Обновлять данные рабочих областей", &s.refreshAreas},
                {1019, "Показывать время выполнения", &s.showTiming}};
  std::vector<QCheckBox*> boxes;
  for (auto& c : checks) {
    auto* b = new QCheckBox(q(c.text), &d);
    b->setObjectName(QString::number(c.id));
    b->setChecked(*c.field != 0);
    boxes.push_back(b);
    layout->addWidget(b);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QPushButton* ok = okButton(buttons);
  // OK waits for a click on some option. A box clicked twice is back at its old value, but OK
  // stays enabled.
  ok->setEnabled(false);
  QObject::connect(group, &QButtonGroup::idClicked, ok, [ok] { ok->setEnabled(true); });
  for (auto* b : boxes) QObject::connect(b, &QCheckBox::clicked, ok, [ok] { ok->setEnabled(true); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  if (run(d, 118) != 1) return false;
  // With no button checked the id is -1 and the mode is kept. This comes before the lock because
  // dbgSetStopMode is not declared as called under it, and a std::mutex must not be locked twice
  // by one thread.
  if (group->checkedId() >= 1) dbgSetStopMode(group->checkedId());
  std::lock_guard g(dbgState().lock);
  for (size_t i = 0; i < boxes.size(); ++i) *checks[i].field = boxes[i]->isChecked() ? 1 : 0;
  dbgSaveSettingsFile(dbgState().settingsPath, s);
  return true;
}

bool dbgFindDialog(dbgSettings& s) {
  QDialog d;
  d.setObjectName("121");
  d.setWindowTitle(q("Поиск"));
  auto* layout = new QVBoxLayout(&d);
  auto* text = new QLineEdit(base::toQString(s.findText), &d);
  text->setObjectName("1011");
  text->setMaxLength(255);
  text->selectAll();  // what is typed takes the place of the last search
  auto* word = new QCheckBox(q("Слово целиком"), &d);
  word->setObjectName("1012");
  word->setChecked(s.findWholeWord);
  auto* matchCase = new QCheckBox(q("С учетом регистра"), &d);
  matchCase->setObjectName("1013");
  matchCase->setChecked(s.findMatchCase);
  auto* up = new QRadioButton(q("Вверх"), &d);
  up->setObjectName("1014");
  auto* down = new QRadioButton(q("Вниз"), &d);
  down->setObjectName("1015");
  (s.findDown ? down : up)->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{text, word, matchCase, up, down}) layout->addWidget(w);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QPushButton* ok = okButton(buttons);
  ok->setText(q("Найти"));
  // The text was filled in before textChanged is connected, so the first state is set by hand; a
  // remembered search can be repeated at once.
  ok->setEnabled(!text->text().isEmpty());
  QObject::connect(text, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.isEmpty()); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  if (run(d, 121) != 1) return false;
  std::string t = base::fromQString(text->text());
  // Text longer than the array is cut, and the result is always terminated.
  std::snprintf(s.findText, sizeof s.findText, "%s", t.c_str());
  s.findWholeWord = word->isChecked();
  s.findMatchCase = matchCase->isChecked();
  s.findDown = down->isChecked();
  // A hook can answer 1 with the field empty although OK is disabled. The options are stored by
  // then, but the caller is told there is nothing to search for.
  return s.findText[0] != 0;
}

bool dbgGotoLineDialog(dbgSettings& s) {
  QDialog d;
  d.setObjectName("124");
  d.setWindowTitle(q("Перейти на номер строки"));
  auto* layout = new QVBoxLayout(&d);
  auto* line = new QLineEdit(s.gotoLine > 0 ? QString::number(s.gotoLine) : QString(), &d);
  line->setObjectName("1018");
  // Keeps typed numbers to seven digits, so toInt() below cannot overflow. A typed 0 is accepted
  // and stored, and the field then opens empty next time.
  line->setValidator(new QIntValidator(0, 9999999, line));
  line->selectAll();  // a number typed takes the place of the last one
  layout->addWidget(line);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QPushButton* ok = okButton(buttons);
  ok->setEnabled(!line->text().isEmpty());
  QObject::connect(line, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.isEmpty()); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  if (run(d, 124) != 1) return false;
  s.gotoLine = line->text().toInt();
  return true;
}

bool dbgFindInView(dbgCodeView& v, const dbgSettings& s) {
  if (CodeViewFind(v, s.findText, s.findDown != 0, s.findWholeWord != 0, s.findMatchCase != 0)) {
    DrawCodeView(v);
    return true;
  }
  // Redrawn before the message box, which blocks until it is closed.
  DrawCodeView(v);
  dbgMessageBox(base::utf8ToCp1251("Строка не найдена:\n") + s.findText, base::utf8ToCp1251("Поиск завершен"), 0x40);
  return false;
}

std::string dbgChooseSourceFile() {
  QFileDialog d(nullptr, q("Выбор файла для отладки."), QString(), q("prg-файлы (*.prg)"));
  d.setObjectName("open");
  d.setFileMode(QFileDialog::ExistingFile);
  // An empty string means no choice: the dialog was cancelled, or a hook answered 1 without
  // selecting a file.
  if (run(d, 0) != 1 || d.selectedFiles().isEmpty()) return {};
  return base::fromQString(d.selectedFiles().front());
}

namespace {

// Esc closes the help window, whether the page or its frame has the key.
int closeHelpOnEscape(xsControl* c, int key) {
  xsControl* form = c->isForm ? c : c->ownerForm;
  // Posted, not sent, so that the form closes after this key handler has returned and not while
  // one of its controls is still running it.
  if (key == ui::vk::Escape && form && form->hwnd) PostMessage(form->hwnd, WM_CLOSE, 1, 0);
  return 0;
}

}  // namespace

void dbgShowHelp() {
  // The help of the installation, shown in the kit's browser; a file it cannot show is told.
  std::string file = base::joinPath(base::installationFolder(), "help/debugger.html");
  // The path stays UTF-8 for the file check and is converted only where the message box or the kit
  // takes it.
  auto notFound = [&] {
    dbgMessageBox(base::utf8ToCp1251("Файл справки не найден:\n" + file), base::utf8ToCp1251("Справка"), 0x30);
  };
  if (!base::fileExists(file)) return notFound();
  xsControl* form = xsFormInit("dbgHelp");
  // The converted string is a temporary that ends with this statement, so the form needs its own
  // copy.
  kit::as<xsForm>(form)->caption = kit::copyText(base::utf8ToCp1251("Справка").c_str());
  form->x = 100, form->y = 100, form->width = 700, form->height = 500;
  form->visible = 1;
  xsControl* browser = xsBrowserInit(form, "browser");
  xsControlMove(browser, 0, 0, 700, 500, 0);
  browser->anchor = 15;
  form->keyDown = browser->keyDown = closeHelpOnEscape;
  if (xsFormCreate(form) != 1) return;
  // The kit takes names in the system's code page: a folder with Russian letters is found so, one
  // with letters outside it is not, and an empty window is not left standing then.
  if (xsBrowserNavigate(browser, base::utf8ToCp1251(file).c_str()) != 1) {
    // Closed first, so that the message does not appear over an empty help window.
    xsFormClose(form);
    notFound();
  }
}

}  // namespace zorv
