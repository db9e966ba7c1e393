// The connection-string editor: a data-link file shown by its name when it lies in the data-link
// folder and given back as "FILE NAME=" + its path, a free string, an empty file choice, and the
// help key.
#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "platform/base/tests/tempdir.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frADOConnection.h"
#include "shell/reports/zcoConnectionStringEditor.h"
#include "testutil.h"

namespace zorv {
namespace {

// Fixture that points the data-link folder at a temporary one holding two data-link files, then
// puts the real folder back. An editor fills its file list while it is constructed, so the folder
// must be set before an editor is made. The modal hook is cleared after every test, because a hook
// left behind would answer the dialogs of the next one.
class ConnectionStringTest : public testing::Test {
protected:
  base::testing::TempDir dir_;
  // DataLinkFolder() gives a reference to the setting. This copy is taken when the fixture is
  // constructed, before SetUp overwrites it.
  std::string saved_ = DataLinkFolder();
  void SetUp() override {
    DataLinkFolder() = dir_.path();
    // The files are made in reverse order of their names, so a sorted list cannot come from the
    // order of creation.
    for (const char* name : {"zeta.udl", "alpha.udl"}) std::ofstream(dir_ / name) << "[oledb]";
  }
  void TearDown() override {
    DataLinkFolder() = saved_;
    ui::setModalHook(nullptr);
  }
};

TEST_F(ConnectionStringTest, ShowsAndGivesBackTheStringBySource) {
  struct Case {
    std::string given;
    bool fileChosen;
    std::string shown;
    std::string back;
  };
  const std::string inFolder = dir_ / "zeta.udl";
  // The "FILE NAME=" prefix decides the source. A file in the data-link folder is shown as
  // "zeta.udl", one elsewhere by its whole path, and a string without the prefix goes into the
  // free text box. All three come back exactly as given.
  for (const Case& c : {Case{"FILE NAME=" + inFolder, true, "zeta.udl", "FILE NAME=" + inFolder},
                        Case{"FILE NAME=/srv/links/other.udl", true, "/srv/links/other.udl",
                             "FILE NAME=/srv/links/other.udl"},
                        Case{"Provider=X;Data Source=/data", false, "Provider=X;Data Source=/data",
                             "Provider=X;Data Source=/data"}}) {
    TzcoConnectionStringEditor editor;
    EXPECT_EQ(editor.DataLinkFile->count(), 2);
    EXPECT_EQ(editor.DataLinkFile->itemText(0), "alpha.udl");
    editor.SetConnectionString(c.given);
    EXPECT_EQ(editor.UseDataLinkFile->isChecked(), c.fileChosen) << c.given;
    EXPECT_EQ((c.fileChosen ? editor.DataLinkFile->currentText() : editor.ConnectionString->text()).toStdString(),
              c.shown);
    // The choice of source switches the inputs: the file box works only for a file, Build only for
    // a free string.
    EXPECT_EQ(editor.DataLinkFile->isEnabled(), c.fileChosen);
    EXPECT_EQ(editor.Build->isEnabled(), !c.fileChosen);
    std::string back;
    EXPECT_TRUE(editor.Result(back));
    EXPECT_EQ(back, c.back);
  }
}

TEST_F(ConnectionStringTest, AnEmptyFileChoiceIsNoAnswerAndBrowseFillsTheFile) {
  // The hook stands in for running the dialog: it works the controls as a user would and returns
  // the dialog's result. The cast holds because the connection-string editor is the dialog opened
  // here.
  ui::setModalHook([](QDialog& dialog) {
    auto& editor = static_cast<TzcoConnectionStringEditor&>(dialog);
    editor.UseDataLinkFile->click();
    editor.DataLinkFile->setEditText("");
    return std::optional<int>(QDialog::Accepted);
  });
  std::string text = "Provider=X";
  // The dialog was accepted, yet with no file named the answer is false and the caller's string
  // stays as it was.
  EXPECT_FALSE(EditConnectionString(text));
  EXPECT_EQ(text, "Provider=X");

  const std::string picked = dir_ / "alpha.udl";
  const auto previous = TzcoConnectionStringEditor::BrowseHook();
  // Takes the place of the file selection window and returns the path at once. It refers to the
  // local variable picked, so the earlier hook is put back before the test ends.
  TzcoConnectionStringEditor::BrowseHook() = [&](QWidget*, const std::string&) { return picked; };
  ui::setModalHook([](QDialog& dialog) {
    auto& editor = static_cast<TzcoConnectionStringEditor&>(dialog);
    editor.UseDataLinkFile->click();
    editor.Browse->click();
    return std::optional<int>(QDialog::Accepted);
  });
  // The string now gives way to the picked file, written with its whole path although the file
  // lies in the data-link folder.
  EXPECT_TRUE(EditConnectionString(text));
  EXPECT_EQ(text, "FILE NAME=" + picked);
  TzcoConnectionStringEditor::BrowseHook() = previous;
}

TEST_F(ConnectionStringTest, HelpKeyShowsTheWindowsTopic) {
  const std::string file = dir_ / "zorv5.hlp";
  std::ofstream(file) << "help";
  const std::string savedHelp = report::TfrPreviewForm::HelpFile();
  report::TfrPreviewForm::HelpFile() = file;
  TzcoConnectionStringEditor editor;
  std::vector<std::pair<std::string, int>> opened;
  // Records the file and topic number in place of opening a help viewer.
  editor.OpenHelp = [&](const std::string& f, int context) { opened.emplace_back(f, context); };
  editor.setProperty("helpContext", 310);
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  // F1 goes to the file box, not to the window: the key has to find its way up to the editor,
  // whose helpContext of 310 is the topic opened.
  QTest::keyClick(editor.DataLinkFile, Qt::Key_F1);
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{file, 310}}));
  report::TfrPreviewForm::HelpFile() = savedHelp;
}

// An installation under a Cyrillic folder, with a data-link file of a Cyrillic name: the disk
// names them in UTF-8, the window and the report's strings in the 8-bit code page. The list showed
// the names garbled, the chosen file's path mixed both, and a missing file's message garbled it.
TEST_F(ConnectionStringTest, CyrillicFolderAndFileNamesStayReadable) {
  const std::string folder = dir_ / "Демо/datalinks";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/База.udl") << "[oledb]\r\nProvider=X;Data Source=/data\r\n";
  // The folder changes before the editor is made. The two files from SetUp lie outside it, so the
  // list holds one name.
  DataLinkFolder() = folder;
  TzcoConnectionStringEditor editor;
  ASSERT_EQ(editor.DataLinkFile->count(), 1);
  EXPECT_EQ(editor.DataLinkFile->itemText(0), QString::fromUtf8("База.udl"));
  editor.UseDataLinkFile->click();
  editor.DataLinkFile->setEditText(QString::fromUtf8("База.udl"));
  std::string chosen;
  ASSERT_TRUE(editor.Result(chosen));
  // Folder and file name are both turned into the 8-bit code page, so the string has one encoding
  // from end to end.
  EXPECT_EQ(chosen, "FILE NAME=" + report::test::cp((folder + "/База.udl").c_str()));
  // "/data" stands in the file itself, so getting it means the code-page path was turned back into
  // the name on disk and the file was read.
  EXPECT_EQ(ConnectionLocation(chosen), "/data") << "the file is found by the string's path";
  TzcoConnectionStringEditor again;
  // The folder is recognised in the code-page string too; otherwise the box would show the whole
  // path.
  again.SetConnectionString(chosen);
  EXPECT_EQ(again.DataLinkFile->currentText(), QString::fromUtf8("База.udl")) << "its name alone";
  try {
    ReadDataLinkFile(folder + "/Нет.udl");
    // Reached only when no exception came; without it a silent return would pass.
    ADD_FAILURE() << "a missing file is read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), report::test::cp(("Не удается прочитать файл Data Link " + folder + "/Нет.udl").c_str()));
  }
}

}  // namespace
}  // namespace zorv
