// The folder picker: a cancelled dialog gives back the initial text as it was.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTemporaryDir>

#include "platform/ui/dialogs.h"
#include "shell/reports/zcoFolderDialog.h"

namespace zorv {
namespace {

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
  QDir(dir.path()).mkdir("chosen");
  EXPECT_EQ(PickFolder(initial, "Choose", nullptr), dir.path().toStdString() + "/chosen");
  ui::setModalHook(previous);

  TzcoFolderDialog dialog;
  dialog.SetInitialPath("C:\\Temp\\");
  EXPECT_EQ(dialog.InitialPath(), "C:\\Temp");
}

}  // namespace
}  // namespace zorv
