// A test helper preloaded into the real programs (LD_PRELOAD): when the Qt application starts it
// watches for a modal message box, prints the box's text, the main window's caption and its
// status-bar texts on standard output, and presses the box's default button, as a person would.
// Once a login has brought up the workplace tree it prints the tree's items and closes the main
// window.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

void Print(const char* tag, const QString& text) {
  std::printf("%s%s\n", tag, text.toUtf8().constData());
  std::fflush(stdout);
}

// The main window's caption and status-bar texts.
void PrintMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* main = qobject_cast<QMainWindow*>(w);
    if (!main || !main->isVisible()) continue;
    Print("CAPTION:", main->windowTitle());
    if (QWidget* bar = main->findChild<QWidget*>("StBar"))
      for (const QString& text : bar->property("texts").toStringList()) Print("STATUS:", text);
  }
}

void PrintItems(QTreeWidgetItem* item, const QString& prefix) {
  for (int i = 0; i < item->childCount(); ++i) {
    Print("TREE:", prefix + item->child(i)->text(0));
    PrintItems(item->child(i), prefix + "  ");
  }
}

// The tree window with its subsystems filled: the login is done.
bool LeaveFromTree() {
  static bool left = false;
  if (left) return false;
  QTreeWidget* subsystems = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "tvSubsystems" && w->isVisible()) subsystems = qobject_cast<QTreeWidget*>(w);
  if (!subsystems || subsystems->topLevelItemCount() == 0) return false;
  left = true;
  PrintMainWindow();
  PrintItems(subsystems->invisibleRootItem(), "");
  if (auto* detail = subsystems->window()->findChild<QTreeWidget*>("tvDetail")) PrintItems(detail->invisibleRootItem(), "> ");
  // Queued: the exit question it asks must find this watch free to answer it.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
      QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
  return true;
}

void Watch() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal && LeaveFromTree()) return;
  // The shell's own message dialog: its text label, answered with its default button's result.
  if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->objectName() == "frmDialog") {
    PrintMainWindow();
    auto* text = dialog->findChild<QLabel*>("laText");
    Print("BOX:", text ? text->text() : QString());
    dialog->done(dialog->property("defaultResult").toInt());
    return;
  }
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (!box) return;
  PrintMainWindow();
  Print("BOX:", box->text());
  if (QAbstractButton* b = box->defaultButton()) b->click();
  else box->accept();
}

void Install() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, &Watch);
  timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
