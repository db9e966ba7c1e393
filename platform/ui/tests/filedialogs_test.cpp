// The system's file filters in Qt's file dialogs: what a filter text becomes, what a dialog lists
// under it, and the extension a save dialog puts on a typed name.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/filedialogs.h"

namespace zorv::ui {
namespace {

std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

TEST(FileFilters, TheSystemsFiltersAsQtWritesThem) {
  struct Case {
    std::string filter;
    QStringList qt;
    std::vector<std::string> suffixes;
  } cases[] = {
      {W("Файл справки|*.chm"), {"Файл справки (*.chm)"}, {"chm"}},
      {W("Все файлы|*.*"), {"Все файлы (*)"}, {""}},
      {"Texts|*.txt|All|*.*", {"Texts (*.txt)", "All (*)"}, {"txt", ""}},
      {"Tables|*.dbf; *.cdx", {"Tables (*.dbf *.cdx)"}, {"dbf"}},
      {"Prepared|*.fr?;*.frp", {"Prepared (*.fr? *.frp)"}, {"frp"}},
      {"Any|*", {"Any (*)"}, {""}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qtNameFilters(c.filter), c.qt) << c.filter;
    std::vector<std::string> suffixes;
    for (const FileFilter& f : parseFileFilter(c.filter)) suffixes.push_back(defaultSuffix(f));
    EXPECT_EQ(suffixes, c.suffixes) << c.filter;
  }
  for (auto [given, plain] : {std::pair{"*.ace", "ace"}, {".txt", "txt"}, {"txt", "txt"}, {"*.*", ""}, {"", ""}})
    EXPECT_EQ(plainSuffix(given), plain) << given;
}

// The names the dialog's file view shows, once the folder is read.
QStringList Listed(QFileDialog& dialog) {
  auto* view = dialog.findChild<QAbstractItemView*>("listView");
  if (!view) return {};
  QStringList names;
  (void)QTest::qWaitFor([&] {
    names.clear();
    QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(view->rootIndex()); ++i)
      names << model->index(i, 0, view->rootIndex()).data().toString();
    return !names.isEmpty();
  }, 5000);
  QTest::qWait(200);  // the model may add the rest a little later
  names.clear();
  QAbstractItemModel* model = view->model();
  for (int i = 0; i < model->rowCount(view->rootIndex()); ++i)
    names << model->index(i, 0, view->rootIndex()).data().toString();
  names.sort();
  return names;
}

TEST(FileFilters, AnOpenDialogListsTheFilesItsFilterNames) {
  base::testing::TempDir dir;
  for (const char* name : {"a.chm", "B.CHM", "c.txt", "README"}) dir.write(name, "x");
  QFileDialog dialog(nullptr, QString(), QString::fromStdString(dir.path()));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  applyFileFilter(dialog, W("Файл справки|*.chm|Все файлы|*.*"));
  dialog.show();
  EXPECT_EQ(Listed(dialog), (QStringList{"B.CHM", "a.chm"})) << "names in any letter case, nothing else";
  dialog.selectNameFilter(qtNameFilters(W("Файл справки|*.chm|Все файлы|*.*"))[1]);
  EXPECT_EQ(Listed(dialog), (QStringList{"B.CHM", "README", "a.chm", "c.txt"})) << "every file, with a dot or not";
}

TEST(FileFilters, ASaveDialogPutsTheFiltersExtensionOnATypedName) {
  base::testing::TempDir dir;
  struct Case {
    std::string filter, defaultExt;
    int index;
    const char* typed;
    const char* saved;
  } cases[] = {
      {W("Файлы архивных баз ЗОРВ-5|*.ace"), "*.ace", 1, "x2", "x2.ace"},
      {W("Файлы архивных баз ЗОРВ-5|*.ace"), "", 1, "x2", "x2.ace"},
      {W("Текстовые документы|*.txt|Все файлы|*.*"), "", 2, "notes", "notes"},
      {W("Текстовые документы|*.txt|Все файлы|*.*"), "", 1, "notes", "notes.txt"},
      {W("Текстовые документы|*.txt"), "", 1, "notes.log", "notes.log"},
  };
  for (const Case& c : cases) {
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(dir.path()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    applyFileFilter(dialog, c.filter, c.index, c.defaultExt);
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(c.typed);
    static_cast<QDialog&>(dialog).accept();  // what the Save button does
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.typed;
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(dialog.selectedFiles().first(), QString::fromStdString(dir / c.saved)) << c.filter << " " << c.typed;
  }
}

// The save dialog as previews run it: modal, over its owner.
TEST(FileFilters, ASaveDialogRunsOverItsOwnerAndGoesWithIt) {
  base::testing::TempDir dir;
  auto* owner = new QWidget;
  owner->show();
  QTimer::singleShot(0, [] {
    auto* up = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(up, nullptr);
    up->findChild<QLineEdit*>("fileNameEdit")->setText("totals");
    static_cast<QDialog*>(up)->accept();
  });
  const QStringList filters{QString::fromUtf8("Файл CSV (*.csv)")};
  const QString folder = QString::fromStdString(dir.path());
  EXPECT_EQ(saveFileName(owner, "Save", folder, filters), folder + "/totals.csv");
  EXPECT_TRUE(owner->findChildren<QFileDialog*>().isEmpty()) << "the dialog is gone once answered";
  // The owner closed from elsewhere while the dialog is up takes the dialog along: nothing is chosen
  // and the dialog is not freed twice.
  QPointer<QWidget> alive = owner;
  QTimer::singleShot(0, [owner] { delete owner; });
  EXPECT_TRUE(saveFileName(owner, "Save", folder, filters).isEmpty());
  EXPECT_TRUE(alive.isNull());
}

// A typed name with double quotes, which Qt would read as a list of other names, is refused with a
// message and the dialog stays up for another name.
TEST(FileFilters, ASaveDialogRefusesANameWithQuotes) {
  base::testing::TempDir dir;
  std::vector<std::string> boxes;
  MessageBoxHook before = setMessageBoxHook([&boxes](const MessageBoxParams& p) -> std::optional<int> {
    boxes.push_back(p.text);
    return mrOk;
  });
  QTimer::singleShot(0, [] {
    auto* up = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(up, nullptr);
    auto* edit = up->findChild<QLineEdit*>("fileNameEdit");
    edit->setText(QString::fromUtf8("остатки \"1\""));
    static_cast<QDialog*>(up)->accept();
    EXPECT_TRUE(up->isVisible()) << "still up after the refused name";
    edit->setText(QString::fromUtf8("остатки 1"));
    static_cast<QDialog*>(up)->accept();
  });
  const QString folder = QString::fromStdString(dir.path());
  EXPECT_EQ(saveFileName(nullptr, "Save", folder, {QString::fromUtf8("Книга (*.xlsx)")}),
            folder + QString::fromUtf8("/остатки 1.xlsx"));
  setMessageBoxHook(before);
  EXPECT_EQ(boxes, std::vector<std::string>{W("Имя файла не может содержать кавычки (\").")});
}

// The open and folder dialogs run the same way: the name typed is what the caller gets, and an
// owner closed from elsewhere while the dialog is up leaves the caller with no name.
TEST(FileFilters, OpenAndFolderDialogsRunOverTheirOwnerAndGoWithIt) {
  base::testing::TempDir dir;
  dir.write("totals.csv", "1");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir / "archive")));
  const QString folder = QString::fromStdString(dir.path());
  struct Case {
    const char* what;
    const char* typed;
    std::function<QString(QWidget*)> run;
  } cases[] = {
      {"open", "totals.csv",
       [&](QWidget* owner) { return openFileName(owner, "Open", folder, {QString::fromUtf8("Файл CSV (*.csv)")}); }},
      {"folder", "archive", [&](QWidget* owner) { return folderName(owner, "Folder", folder); }},
  };
  for (const Case& c : cases) {
    auto* owner = new QWidget;
    owner->show();
    QTimer::singleShot(0, [&c] {
      auto* up = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(up, nullptr) << c.what;
      up->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
      static_cast<QDialog*>(up)->accept();
    });
    EXPECT_EQ(c.run(owner), folder + "/" + c.typed) << c.what;
    EXPECT_TRUE(owner->findChildren<QFileDialog*>().isEmpty()) << c.what;
    QPointer<QWidget> alive = owner;
    QTimer::singleShot(0, [owner] { delete owner; });
    EXPECT_TRUE(c.run(owner).isEmpty()) << c.what;
    EXPECT_TRUE(alive.isNull()) << c.what;
  }
}

}  // namespace
}  // namespace zorv::ui
