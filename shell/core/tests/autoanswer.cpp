// A test helper preloaded into the real programs (LD_PRELOAD): when the Qt application starts it
// watches for a modal message box, prints the box's text, the main window's caption and its
// status-bar texts on standard output, and presses the box's default button, as a person would.
// Once a login has brought up the workplace tree it prints the tree's items and closes the main
// window. Qt's own warnings are printed as they come ("QT:"), with the thread they came on. When the
// login dialog shows, the main window's texts and its frames are printed ("FRAME:", "(empty)" after
// the caption of a frame that holds no window). A message box still up beside the one answered is
// printed as "STACKED:".
//
// What the test wants answered otherwise comes in the environment:
// - ZORV_AUTOANSWER_PRESS: a button caption (UTF-8) pressed in place of the default wherever a box
//   has it;
// - ZORV_AUTOANSWER_LOGIN: what the login dialog gets each time it shows, in turn, separated by
//   commas: "ok" presses OK, "cancel" (also when the list has run out) presses Отмена,
//   "as:<user>:<password>" types them and presses OK, "pick:<caption>" chooses the item of that
//   caption in the list of enterprises and roles and presses OK; once a login answered either way
//   is done the workplace tree is printed again ("RELOGIN:" before it) and the main window closed;
// - ZORV_AUTOANSWER_LOGIN_WHEN: a file; the login dialog waits unanswered until it exists;
// - ZORV_AUTOANSWER_OPEN: a task's path of captions in the tree ("Торговля;Склад;Товары"); once a
//   login answered by "as:" or "pick:" is done, the task is chosen in the tree and started with the
//   Enter key ("OPEN:" before it) in place of closing the main window;
// - ZORV_AUTOANSWER_CARD: "<folder>|<name>" for the enterprise card: both paths get the folder, the
//   enterprise its name, and "Создать" is pressed ("CARD:" before it);
// - ZORV_AUTOANSWER_ACTION: a main-window action (its object name) triggered once the tree is up,
//   before the main window is closed; a file dialog it opens is read, printed ("FILES:", "FILTER:")
//   and cancelled;
// - ZORV_AUTOANSWER_STAY: when set, the main window is left open once the tree is up (the program
//   ends by what happens next);
// - ZORV_AUTOANSWER_CLOSE_WHEN: a file; once the tree is up the main window stays open until the
//   file exists, and is closed then;
// - ZORV_AUTOANSWER_OPEN_FIRST: a task's path of captions, chosen and started as ZORV_AUTOANSWER_OPEN
//   once the first login's tree is up (the main window stays open);
// - ZORV_AUTOANSWER_MODAL_MARK: a file written when a modal window the helper does not answer comes
//   up ("MODAL:" and its caption printed once a window). Such a window still up after a login
//   answered by "as:" or "pick:" is printed ("LEFT OPEN:") and closed with Cancel; after that login
//   the windows still open are printed too: the main window's frames and any other visible window
//   ("KEPT:").
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <cstdlib>

namespace {

void Print(const char* tag, const QString& text) {
  std::printf("%s%s\n", tag, text.toUtf8().constData());
  std::fflush(stdout);
}

QString Env(const char* name) { return QString::fromUtf8(std::getenv(name) ? std::getenv(name) : ""); }

void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  bool ui = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  Print("QT:", QString(ui ? "[ui] " : "[other thread] ") + text);
}

QMainWindow* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible()) return main;
  return nullptr;
}

// The main window's caption and status-bar texts.
void PrintMainWindow() {
  QMainWindow* main = MainWindow();
  if (!main) return;
  Print("CAPTION:", main->windowTitle());
  if (QWidget* bar = main->findChild<QWidget*>("StBar"))
    for (const QString& text : bar->property("texts").toStringList()) Print("STATUS:", text);
}

void PrintFrames() {
  QMainWindow* main = MainWindow();
  QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr;
  if (!area) return;
  for (QMdiSubWindow* sub : area->subWindowList())
    Print("FRAME:", sub->windowTitle() + (sub->widget() ? "" : " (empty)"));
}

void PrintItems(QTreeWidgetItem* item, const QString& prefix) {
  for (int i = 0; i < item->childCount(); ++i) {
    Print("TREE:", prefix + item->child(i)->text(0));
    PrintItems(item->child(i), prefix + "  ");
  }
}

void CloseMainWindow() {
  // Queued: the exit question it asks must find this watch free to answer it.
  if (QMainWindow* main = MainWindow()) QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
}

// The tree window's subsystems when they are filled (the login is done), else none.
QTreeWidget* FilledTree() {
  QTreeWidget* subsystems = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "tvSubsystems" && w->isVisible()) subsystems = qobject_cast<QTreeWidget*>(w);
  return subsystems && subsystems->topLevelItemCount() > 0 ? subsystems : nullptr;
}

void PrintTree(QTreeWidget* subsystems) {
  PrintMainWindow();
  PrintItems(subsystems->invisibleRootItem(), "");
  if (auto* detail = subsystems->window()->findChild<QTreeWidget*>("tvDetail")) PrintItems(detail->invisibleRootItem(), "> ");
}

// The item of that caption among `parent`'s children (the tree's top level when none).
QTreeWidgetItem* ChildByCaption(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& caption) {
  if (!parent) parent = tree->invisibleRootItem();
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == caption) return parent->child(i);
  return nullptr;
}

// The task of that path chosen in the tree window, its folders opened on the way, and started with
// the Enter key in the task list, as a person starts it.
void OpenFromTree(QTreeWidget* subsystems, const QString& path) {
  Print("OPEN:", path);
  const QStringList parts = path.split(';');
  auto* detail = subsystems->window()->findChild<QTreeWidget*>("tvDetail");
  QTreeWidgetItem* subsystem = ChildByCaption(subsystems, nullptr, parts[0]);
  if (!detail || !subsystem) return Print("OPEN MISSING:", parts[0]);
  subsystems->setCurrentItem(subsystem);
  QTreeWidgetItem* item = nullptr;
  for (int i = 1; i < parts.size(); ++i) {
    if (item) item->setExpanded(true);
    item = ChildByCaption(detail, item, parts[i]);
    if (!item) return Print("OPEN MISSING:", parts[i]);
  }
  detail->setFocus();
  detail->setCurrentItem(item);
  // Queued: the task's form must find this watch free to answer its boxes.
  QMetaObject::invokeMethod(detail, [detail] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(detail, &press);
    QApplication::sendEvent(detail, &release);
  }, Qt::QueuedConnection);
}

// A login answered by "as:" or "pick:" has ended.
bool relogged = false;

// The windows open beside the main window: its frames, then other visible top-level windows.
void PrintKept() {
  QMainWindow* main = MainWindow();
  if (QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr)
    for (QMdiSubWindow* sub : area->subWindowList()) Print("KEPT:", sub->windowTitle());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != main && w->isVisible() && w->isWindow() && !qobject_cast<QMdiSubWindow*>(w) && w->windowType() != Qt::ToolTip &&
        w->windowType() != Qt::Popup)
      Print("KEPT:", w->windowTitle());
}

bool LeaveAfterRelogin() {
  static bool left = false;
  QTreeWidget* subsystems = relogged && !left ? FilledTree() : nullptr;
  if (!subsystems) return false;
  left = true;
  Print("RELOGIN:", "");
  PrintTree(subsystems);
  PrintKept();
  if (const QString task = Env("ZORV_AUTOANSWER_OPEN"); !task.isEmpty()) OpenFromTree(subsystems, task);
  else CloseMainWindow();
  return true;
}

// The tree window with its subsystems filled: the login is done.
bool LeaveFromTree() {
  static bool left = false;
  if (left) return false;
  QTreeWidget* subsystems = FilledTree();
  if (!subsystems) return false;
  left = true;
  PrintTree(subsystems);
  if (const QString task = Env("ZORV_AUTOANSWER_OPEN_FIRST"); !task.isEmpty()) {
    OpenFromTree(subsystems, task);
    return true;
  }
  QString action = Env("ZORV_AUTOANSWER_ACTION");
  QMainWindow* main = MainWindow();
  if (!action.isEmpty() && main) {
    if (auto* a = main->findChild<QAction*>(action)) {
      Print("ACTION:", action);
      QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
      return true;  // the main window closes after the action's dialog
    }
    Print("ACTION MISSING:", action);
  }
  if (Env("ZORV_AUTOANSWER_STAY").isEmpty() && Env("ZORV_AUTOANSWER_CLOSE_WHEN").isEmpty()) CloseMainWindow();
  return true;
}

// The main window closed once the file ZORV_AUTOANSWER_CLOSE_WHEN names exists (after the tree).
bool CloseWhenTheFileExists() {
  static bool closed = false;
  const QString file = Env("ZORV_AUTOANSWER_CLOSE_WHEN");
  if (closed || file.isEmpty() || !MainWindow() || !QFile::exists(file)) return false;
  closed = true;
  Print("CLOSE:", file);
  CloseMainWindow();
  return true;
}

// The names a file dialog lists once its folder is read (the file system model reads it aside).
void ReadFileDialog(QFileDialog* dialog) {
  auto* view = dialog->findChild<QAbstractItemView*>("listView");
  static int waited = 0;
  QStringList names;
  if (view && view->model())
    for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
      names << view->model()->index(i, 0, view->rootIndex()).data().toString();
  if ((names.isEmpty() || waited < 10) && ++waited < 100) return;  // a second at least, ten at most
  waited = 0;
  names.sort();
  Print("DIALOG:", dialog->windowTitle());
  Print("FILTER:", dialog->selectedNameFilter());
  Print("FOLDER:", dialog->directory().absolutePath());
  Print("FILES:", names.join('|'));
  dialog->reject();
  CloseMainWindow();
}

// Presses the button of that caption ("&" marks aside) when the box has one: a Qt button by its
// text, one of the shell's own buttons by its name, with the mouse.
bool PressNamed(QWidget* box) {
  QString wanted = Env("ZORV_AUTOANSWER_PRESS");
  if (wanted.isEmpty()) return false;
  for (auto* b : box->findChildren<QAbstractButton*>())
    if (b->text().remove('&') == wanted) {
      b->click();
      return true;
    }
  for (auto* w : box->findChildren<QWidget*>())
    if (w->isVisible() && w->accessibleName() == wanted) {
      QPointF at(w->width() / 2.0, w->height() / 2.0);
      QPointF global = w->mapToGlobal(at);
      QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
      QApplication::sendEvent(w, &release);
      return true;
    }
  return false;
}

// Another message box still up beside the one being answered: two boxes at once ("STACKED:").
void PrintStacked(QWidget* answered) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != answered && w->isVisible() && (w->objectName() == "frmDialog" || qobject_cast<QMessageBox*>(w))) {
      auto* text = w->findChild<QLabel*>("laText");
      Print("STACKED:", text ? text->text() : w->windowTitle());
    }
}

void AnswerLogin(QDialog* login) {
  static int shown = 0;
  if (const QString gate = Env("ZORV_AUTOANSWER_LOGIN_WHEN"); !gate.isEmpty() && !QFile::exists(gate)) return;
  QStringList answers = Env("ZORV_AUTOANSWER_LOGIN").split(',', Qt::SkipEmptyParts);
  QString answer = shown < answers.size() ? answers[shown].trimmed() : QString("cancel");
  ++shown;
  auto* roles = login->findChild<QTreeWidget*>("tvRoles");
  Print("LOGIN:", QString("%1 %2").arg(shown).arg(roles && roles->isEnabled() ? "roles" : "user"));
  PrintStacked(login);
  PrintMainWindow();
  PrintFrames();
  if (answer.startsWith("pick:") && roles) {
    const QString caption = answer.mid(5);
    answer = "cancel";
    for (QTreeWidgetItemIterator it(roles); *it; ++it)
      if ((*it)->text(0) == caption) {
        roles->setCurrentItem(*it);
        answer = "ok";
        relogged = true;
      }
    if (answer != "ok") Print("PICK MISSING:", caption);
  }
  if (answer.startsWith("as:")) {
    const QStringList parts = answer.split(':');
    auto* user = login->findChild<QComboBox*>("cbUser");
    auto* password = login->findChild<QLineEdit*>("Edit3");
    if (parts.size() == 3 && user && password) {
      user->setEditText(parts[1]);
      password->setText(parts[2]);
      answer = "ok";
      relogged = true;
    }
  }
  // Queued: a window the login opens (the enterprise card) must find this watch free to answer it.
  auto* button = login->findChild<QPushButton*>(answer == "ok" ? "btnOk" : "btnCancel");
  if (button) QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// The line edit beside the caption in the card's grid of fields.
QLineEdit* FieldBeside(QWidget* card, const QString& caption) {
  for (auto* grid : card->findChildren<QGridLayout*>())
    for (int i = 0; i < grid->count(); ++i) {
      auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
      if (!label || label->text() != caption) continue;
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      QLayoutItem* field = grid->itemAtPosition(row, column + 1);
      return field ? qobject_cast<QLineEdit*>(field->widget()) : nullptr;
    }
  return nullptr;
}

void FillTheCard(QDialog* card) {
  static bool filled = false;
  const QStringList answer = Env("ZORV_AUTOANSWER_CARD").split('|');
  if (filled || answer.size() != 2) return;
  filled = true;
  Print("CARD:", answer.join('|'));
  QLineEdit* local = FieldBeside(card, "Локальный путь относительно сервера");
  QLineEdit* network = FieldBeside(card, "Сетевой путь");
  QLineEdit* name = FieldBeside(card, "Название предприятия");
  QPushButton* create = nullptr;
  for (auto* b : card->findChildren<QPushButton*>())
    if (b->text().remove('&') == "Создать") create = b;
  if (!local || !network || !name || !create) return Print("CARD MISSING:", "a field or the button");
  local->setText(answer[0]);
  network->setText(answer[0]);
  name->setText(answer[1]);
  // Queued: the card's boxes must find this watch free to answer them.
  QMetaObject::invokeMethod(create, &QAbstractButton::click, Qt::QueuedConnection);
}

// A modal window nobody answers: marked once; one left open after a new login is closed.
void WatchOtherModal(QDialog* dialog) {
  static QList<QPointer<QDialog>> seen;
  if (relogged && !FilledTree()) return;  // the new login is not done yet
  if (relogged) {
    Print("LEFT OPEN:", dialog->windowTitle());
    dialog->reject();
    return;
  }
  for (const auto& s : seen)
    if (s == dialog) return;
  seen.append(dialog);
  Print("MODAL:", dialog->windowTitle());
  if (const QString mark = Env("ZORV_AUTOANSWER_MODAL_MARK"); !mark.isEmpty()) {
    QFile file(mark);
    if (file.open(QIODevice::WriteOnly)) file.write("x");
  }
}

void Watch() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal && (LeaveFromTree() || LeaveAfterRelogin() || CloseWhenTheFileExists())) return;
  if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    ReadFileDialog(files);
    return;
  }
  auto* dialog = qobject_cast<QDialog*>(modal);
  if (dialog && dialog->objectName() == "frmEnterprise" && !Env("ZORV_AUTOANSWER_CARD").isEmpty()) {
    FillTheCard(dialog);
    return;
  }
  if (dialog && dialog->objectName() == "FormDBSelect") {
    AnswerLogin(dialog);
    return;
  }
  // The shell's own message dialog: its text label, answered with its default button's result.
  if (dialog && dialog->objectName() == "frmDialog") {
    PrintMainWindow();
    auto* text = dialog->findChild<QLabel*>("laText");
    Print("BOX:", text ? text->text() : QString());
    PrintStacked(dialog);
    if (!PressNamed(dialog)) dialog->done(dialog->property("defaultResult").toInt());
    return;
  }
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (!box) {
    if (dialog && !qobject_cast<QFileDialog*>(dialog)) WatchOtherModal(dialog);
    return;
  }
  PrintMainWindow();
  Print("BOX:", box->text());
  PrintStacked(box);
  if (PressNamed(box)) return;
  if (QAbstractButton* b = box->defaultButton()) b->click();
  else box->accept();
}

void Install() {
  qInstallMessageHandler(OnQtMessage);
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, &Watch);
  timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
