// The folder picker: a cancelled dialog gives back the initial text as it was; a folder typed
// into the real dialog comes back only when it is there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/ui/dialogs.h"
#include "shell/reports/zcoFolderDialog.h"
#include "testutil.h"

namespace zorv {
namespace {

// The modal hook stands in for a person: it receives the dialog and its return value becomes the
// dialog's result. The initial text ends in a backslash, yet the dialog opens in the folder
// without it, and cancelling returns the text with the backslash still there.
TEST(FolderPicker, CancelKeepsTheInitialTextAndOkGivesTheChoice) {
  QTemporaryDir dir;
  std::string initial = dir.path().toStdString() + "\\";
  QString startedIn, title;
  auto previous = ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto& files = dynamic_cast<QFileDialog&>(d);
    startedIn = files.directory().absolutePath();
    title = files.windowTitle();
    return QDialog::Rejected;
  });
  EXPECT_EQ(PickFolder(initial, "Choose", nullptr), initial);
  EXPECT_EQ(startedIn, dir.path());
  EXPECT_EQ(title, "Choose");

  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto& files = dynamic_cast<QFileDialog&>(d);
    files.selectFile(dir.path() + "/chosen");
    return QDialog::Accepted;
  });
  // The folder has to exist before PickFolder is called, because the hook above selects it during
  // that call.
  QDir(dir.path()).mkdir("chosen");
  EXPECT_EQ(PickFolder(initial, "Choose", nullptr), dir.path().toStdString() + "/chosen");
  // Puts back the hook saved from the first call, so later tests do not meet one that refers to
  // this test's locals.
  ui::setModalHook(previous);

  TzcoFolderDialog dialog;
  dialog.SetInitialPath("C:\\Temp\\");
  EXPECT_EQ(dialog.InitialPath(), "C:\\Temp");
}

// The dialog itself, typed into as a person does, in a folder with Russian letters and blanks.
TEST(FolderPicker, ATypedFolderThatIsNotThereIsRefusedAndOneThatIsComesBackInTheSystemsText) {
  QTemporaryDir dir;
  const QString root = dir.path() + QString::fromUtf8("/Отчёты 2026");
  ASSERT_TRUE(QDir().mkpath(root + QString::fromUtf8("/Папка с данными")));
  const std::string initial = report::test::cp((root.toStdString() + "/").c_str());
  std::vector<std::string> steps;
  const QStringList typed{root + QString::fromUtf8("/Нет такой папки"), root + QString::fromUtf8("/Папка с данными")};
  int next = 0, ticks = 0;
  QTimer poll;
  // PickFolder blocks in the dialog's own event loop, so the timer does the typing from inside it.
  // The missing folder goes first; once its refusal box is closed, the next tick finds the file
  // dialog on top again and types the existing one.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      steps.push_back("refused");
      box->accept();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal); files && next < typed.size()) {
      if (next == 0) steps.push_back("starts in " + files->directory().dirName().toStdString());
      files->findChild<QLineEdit*>("fileNameEdit")->setText(typed[next++]);
      // Queued, so that this slot returns before accept runs. Called directly, it would keep the
      // slot busy while the refusal box waits for the next tick to close it.
      QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    } else if (auto* open = qobject_cast<QDialog*>(modal); open && ++ticks > 500) {
      // After some 500 ticks of 10 ms with nothing left to type, the dialog is rejected, so a
      // failure ends the test instead of hanging it.
      open->reject();
    }
  });
  poll.start(10);
  const std::string chosen = PickFolder(initial, report::test::cp("Укажите папку"), nullptr);
  poll.stop();
  EXPECT_EQ(steps, (std::vector<std::string>{"starts in Отчёты 2026", "refused"}));
  EXPECT_EQ(chosen, report::test::cp((root.toStdString() + "/Папка с данными").c_str()));
}

}  // namespace
}  // namespace zorv
