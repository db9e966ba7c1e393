// The open/save dialog model over a small catalog in memory, and the template catalog over the
// demo's PRO database.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/base/qttext.h"
#include "shell/reportstore/tests/fixture.h"
#include "shell/reportstore/zalReportTemplateDialog.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"
#include "shell/reportstore/zalReportTemplateDialog.h"

namespace zorv::test {
namespace {

// Folders 0 "Docs" and 1 "Sub" (in Docs) .. n; items in folders.
struct MemoryDialog : TzcoOpenSaveDialog {
  // A folder is known by its position in `folders`, and `parent` is such a position too, with -1
  // for the virtual root. The tests fill it as {name, parent}, so the order of the members
  // matters.
  struct Folder {
    std::string name;
    int32_t parent;
    bool deleted = false;
  };
  // Likewise known by its position in `items`; `folder` is a position in `folders`, or -1 for an
  // item that lies in the root itself.
  struct Item {
    std::string name;
    int32_t folder;
    bool deleted = false;
  };
  std::vector<Folder> folders;
  std::vector<Item> items;
  std::vector<std::string> warnings;
  // Position of the item last given to AcceptItem. It starts at -2, which is neither an item's
  // position nor the -1 used for "none", so a dialog that accepted nothing can be told apart.
  int32_t accepted = -2;
  // Plays an item that vanished from the store after it was listed: while set, RenameItem reports
  // failure.
  bool itemGone = false;
  // The key from StoreLastFolder, given back by LoadLastFolder. Before anything is stored it holds
  // no key of a folder here, so FindFolderByKey answers -1, the root.
  data::Value last;

  MemoryDialog() {
    Warn = [this](const std::string& t) { warnings.push_back(t); };
  }
  int32_t GetFolderCount() const override { return int32_t(folders.size()); }
  // Keys are positions shifted by 100, so a key taken for a position by mistake shows at once.
  // Folder 0 has key 100, and the root, -1, has key 99.
  data::Value GetFolderKey(int32_t f) const override { return data::Value(int64_t(f + 100)); }
  // The reverse of GetFolderKey. A value that is not an int64_t, a key below 100 or one past the
  // last folder gives -1; the root's own key 99 thus comes back as -1, which is the root. With two
  // folders, 101 gives 1 and 102 gives -1.
  int32_t FindFolderByKey(const data::Value& k) const override {
    auto* n = std::get_if<int64_t>(&k);
    return n && *n >= 100 && *n - 100 < int64_t(folders.size()) ? int32_t(*n - 100) : -1;
  }
  std::string GetFolderName(int32_t f) const override { return f < 0 ? "root" : folders[size_t(f)].name; }
  void SetFolderName(int32_t f, const std::string& t) override { folders[size_t(f)].name = t; }
  // True for direct children only: with Docs > Sub > Deep, Deep is a sub-folder of Sub but not of
  // Docs. Passing -1 as `p` asks for the folders at the top.
  bool IsSubFolder(int32_t p, int32_t f) const override { return folders[size_t(f)].parent == p; }
  int32_t GetParentFolder(int32_t f) const override { return f < 0 ? -1 : folders[size_t(f)].parent; }
  // Takes a real folder only: unlike GetFolderName and GetParentFolder it has no answer for the
  // root, and -1 would index outside the vector.
  bool IsFolderDeleted(int32_t f) const override { return folders[size_t(f)].deleted; }
  void MarkFolderDeleted(int32_t f) override { folders[size_t(f)].deleted = true; }
  // Stands for the store's side of a rename and changes nothing here. The new name reaches
  // `folders` through SetFolderName, so a test that sees it there knows the dialog model called
  // that as well.
  bool RenameFolder(int32_t, const std::string&) override { return true; }
  data::Value CreateFolder(int32_t, const std::string&) override { return {}; }
  void DeleteFolder(int32_t) override {}
  int32_t GetRootFolder() const override { return -1; }
  void StoreLastFolder(const data::Value& k) override { last = k; }
  data::Value LoadLastFolder() const override { return last; }
  int32_t GetItemCount() const override { return int32_t(items.size()); }
  std::string GetItemName(int32_t i) const override { return items[size_t(i)].name; }
  void SetItemName(int32_t i, const std::string& t) override { items[size_t(i)].name = t; }
  bool IsItemInFolder(int32_t f, int32_t i) const override { return items[size_t(i)].folder == f; }
  bool IsItemDeleted(int32_t i) const override { return items[size_t(i)].deleted; }
  void MarkItemDeleted(int32_t i) override { items[size_t(i)].deleted = true; }
  // False means the store no longer has the item, which the model answers by striking it out; see
  // AnItemRemovedMeanwhileIsStruckOut.
  bool RenameItem(int32_t, const std::string&) override { return !itemGone; }
  void DeleteItem(int32_t) override {}
  bool CanOverwriteItem(int32_t) override { return true; }
  // Remembers which item was taken and agrees, so CloseQuery may let the dialog close.
  bool AcceptItem(int32_t i) override {
    accepted = i;
    return true;
  }
  bool SaveItem(int32_t, const std::string&) override { return true; }
  // Nothing to load: the vectors are the catalog, so a test fills them before it calls Setup.
  void LoadCatalog() override {}
  std::string GetNameExistsText(const std::string&) const override { return "exists"; }
  std::string GetItemDeletedText(int32_t) const override { return "gone"; }
  std::string GetDeleteItemQuestion(int32_t) const override { return "delete?"; }
};

TEST(OpenSaveDialog, OkStaysOffUntilTheNameMatchesAnItemOfTheFolder) {
  MemoryDialog d;
  d.items = {{"Report", -1}, {"Other", 0}};
  d.folders = {{"Docs", -1}};
  d.Setup(false, "", false);
  EXPECT_FALSE(d.OkEnabled);
  // Name is set past the edit here, so UpdateControls has to be called to work out OkEnabled
  // again.
  d.Name = "Othe";
  d.UpdateControls();
  EXPECT_FALSE(d.OkEnabled);
  d.Name = "other";
  d.UpdateControls();
  EXPECT_FALSE(d.OkEnabled) << "an item of another folder";
  d.Name = "REPORT";
  d.UpdateControls();
  EXPECT_TRUE(d.OkEnabled) << "any letter case";
  EXPECT_TRUE(d.CloseQuery());
  EXPECT_EQ(d.accepted, 0);
  // The dialog closed in the root, -1, whose key is -1 + 100 = 99.
  EXPECT_EQ(d.last, data::Value(int64_t(99))) << "the last folder is kept";
}

TEST(OpenSaveDialog, TypingCompletesToTheFirstListedAndBackspaceDoesNotCompleteAgain) {
  MemoryDialog d;
  d.items = {{"Receipt", -1}, {"Report", -1}};
  d.Setup(false, "", false);
  d.NameChanged("re");
  EXPECT_EQ(d.Name, "Receipt") << "listed first (sorted by caption)";
  // The two typed letters stay and the selection begins after them, so "ceipt" is what the next
  // letter typed would replace.
  EXPECT_EQ(d.SelectionStart, 2u);
  EXPECT_TRUE(d.OkEnabled);
  // The text got shorter, as after Backspace. Completing it again would put the deleted letter
  // straight back, so the name stays "r", which matches no item and turns OK off.
  d.NameChanged("r");
  EXPECT_EQ(d.Name, "r");
  EXPECT_FALSE(d.OkEnabled);
}

TEST(OpenSaveDialog, TheBackHistoryKeepsTheLast65) {
  MemoryDialog d;
  for (int i = 0; i < 70; ++i) d.folders.push_back({"F" + std::to_string(i), -1});
  d.Setup(false, "", false);
  // Each move records the folder it leaves: -1 for the first, then 0 to 68. That makes 70 entries
  // for 65 places, so the oldest fall out, and the last is 68 while the dialog stands in 69.
  for (int i = 0; i < 70; ++i) d.GoToFolder(i, true);
  EXPECT_EQ(d.History.size(), 65u);
  EXPECT_EQ(d.History.back(), 68);
  d.Back();
  EXPECT_EQ(d.CurrentFolder, 68);
  EXPECT_TRUE(d.BackEnabled);
}

TEST(OpenSaveDialog, AFolderEntryOnlyOpens) {
  MemoryDialog d;
  d.folders = {{"Docs", -1}};
  d.items = {{"Inside", 0}};
  d.Setup(false, "", false);
  ASSERT_TRUE(d.Entries.at(0).IsFolder());
  // False means that the dialog is not to close: a folder entry changes CurrentFolder and nothing
  // is accepted.
  EXPECT_FALSE(d.OpenEntry(0));
  EXPECT_EQ(d.CurrentFolder, 0);
  // Docs lies directly under the virtual root, and there UpEnabled is off, although Up() called
  // directly still leads to the root.
  EXPECT_TRUE(d.UpEnabled == false);
  d.Up();
  EXPECT_EQ(d.CurrentFolder, -1);
}

TEST(OpenSaveDialog, RenamingToASiblingThatDiffersOnlyInCaseIsRefused) {
  MemoryDialog d;
  d.folders = {{"Alpha", -1}, {"Beta", -1}};
  d.Setup(false, "", false);
  // Row 1 is "Beta". The sibling "Alpha" equals "ALPHA" without regard to case, so the user is
  // warned and neither the store nor the list gets the new name.
  EXPECT_FALSE(d.RenameEntry(1, "ALPHA"));
  EXPECT_EQ(d.warnings, std::vector<std::string>{W("Папка с таким именем уже существует.")});
  EXPECT_EQ(d.folders[1].name, "Beta");
  EXPECT_TRUE(d.RenameEntry(1, "Gamma"));
  EXPECT_EQ(d.folders[1].name, "Gamma");
}

TEST(OpenSaveDialog, AnItemRemovedMeanwhileIsStruckOut) {
  MemoryDialog d;
  d.items = {{"Report", -1}};
  d.itemGone = true;
  d.Setup(false, "", false);
  // RenameItem fails because of itemGone. The model then marks the row it shows and, through
  // MarkItemDeleted, the catalog's item, which the next two checks look at separately.
  EXPECT_FALSE(d.RenameEntry(0, "New"));
  EXPECT_TRUE(d.Entries[0].deleted);
  EXPECT_TRUE(d.items[0].deleted);
  EXPECT_FALSE(d.OpenEntry(0)) << "a struck-out entry cannot be opened";
  EXPECT_FALSE(d.RenameEntry(0, "Again"));
}

TEST(OpenSaveDialog, TheFolderComboShowsTheRootsFoldersAndThePathBelowTheCurrentOnesTop) {
  MemoryDialog d;
  // Docs > Sub > Deep, and Other beside Docs; parents numbered before their sub-folders.
  d.folders = {{"Docs", -1}, {"Sub", 0}, {"Deep", 1}, {"Other", -1}};
  d.Setup(false, "", false);
  using E = TzcoOpenSaveDialog::FolderComboEntry;
  // Writes each entry as indent, "o" for open or "c" for closed, and folder number: "2o1 " is
  // folder 1 (Sub), open, indented by 2.
  auto text = [](const std::vector<E>& entries) {
    std::string out;
    for (const E& e : entries) out += std::to_string(e.indent) + (e.open ? "o" : "c") + std::to_string(e.folder) + " ";
    return out;
  };
  struct Case {
    int32_t current;
    std::string entries;
    int selected;
  };
  // With Deep (2) current, its path Docs, Sub, Deep stands open at indents 1, 2 and 3 between the
  // root and the closed Other, and Deep is entry 3. With Other current, Docs stays closed and its
  // sub-folders are left out, so Other is entry 2.
  for (const Case& c : {Case{-1, "0o-1 1c0 1c3 ", 0}, Case{0, "0o-1 1o0 1c3 ", 1}, Case{2, "0o-1 1o0 2o1 3o2 1c3 ", 3},
                        Case{3, "0o-1 1c0 1o3 ", 2}}) {
    d.CurrentFolder = c.current;
    int selected = -1;
    EXPECT_EQ(text(d.FolderComboEntries(&selected)), c.entries) << c.current;
    EXPECT_EQ(selected, c.selected) << c.current;
  }
  // The pictures: the virtual root, an open and a closed folder.
  EXPECT_EQ(d.GetFolderImage(-1, true, true), 46);
  EXPECT_EQ(d.GetFolderImage(0, false, true), 48);
  EXPECT_EQ(d.GetFolderImage(0, false, false), 47);

  // The window: the path indented in the drop-down list, the current folder chosen.
  d.CurrentFolder = 2;
  // CurrentFolder was written directly, not reached with GoToFolder, so the view's data must be
  // brought up to date before the window is built from it.
  d.RefreshView();
  TzcoOpenSaveDialogView view(d, "Open|Save as");
  // The root, Docs, Sub, Deep and Other, in that order.
  ASSERT_EQ(view.cbFolders->count(), 5);
  EXPECT_EQ(view.cbFolders->currentText(), "Deep");
  // Row 3 is Deep, whose folder number is 2, so the 3 kept under this role is its indent.
  EXPECT_EQ(view.cbFolders->itemData(3, Qt::UserRole + 1).toInt(), 3);
  // Choosing "Other" goes there and remembers where the dialog was.
  emit view.cbFolders->activated(4);
  EXPECT_EQ(d.CurrentFolder, 3);
  EXPECT_EQ(view.cbFolders->currentText(), "Other");
  // The direct writes to CurrentFolder above recorded no history; the way back comes from choosing
  // "Other" in the list.
  EXPECT_TRUE(view.bBack->isEnabled());
}

TEST(OpenSaveDialogView, TypingCompletesAndOkClosesOnAMatch) {
  MemoryDialog d;
  d.folders = {{"Docs", -1}};
  d.items = {{"Receipt", -1}, {"Report", -1}, {"Inside", 0}};
  d.Setup(false, "", false);
  TzcoOpenSaveDialogView view(d, "Open|Save as");
  // Of the two titles joined by the bar, the first is used when Setup's first argument is false.
  EXPECT_EQ(view.windowTitle(), "Open");
  EXPECT_FALSE(view.bOK->isEnabled());
  view.eItemName->setFocus();
  // The letters arrive one by one: "r" completes to "Receipt" with "eceipt" selected, then "e"
  // replaces that selection and the text "re" is completed anew.
  QTest::keyClicks(view.eItemName, "re");
  EXPECT_EQ(view.eItemName->text(), "Receipt");
  EXPECT_EQ(view.eItemName->selectedText(), "ceipt");
  EXPECT_TRUE(view.bOK->isEnabled());
  QTest::mouseClick(view.bOK, Qt::LeftButton);
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(d.accepted, 0);
}

TEST(OpenSaveDialogView, AFolderOpensAndAStruckOutItemShowsSo) {
  MemoryDialog d;
  d.folders = {{"Docs", -1}};
  d.items = {{"Inside", 0}};
  d.items[0].deleted = true;
  d.Setup(false, "", false);
  TzcoOpenSaveDialogView view(d, "Open|Save as");
  // The root lists only Docs; "Inside" appears once the folder is opened.
  ASSERT_EQ(view.Count(), 1);
  emit view.lvItems->doubleClicked(view.items->index(0, 0));
  EXPECT_EQ(d.CurrentFolder, 0);
  // The deleted item stays in the list, struck out, rather than disappearing.
  ASSERT_EQ(view.Count(), 1);
  EXPECT_TRUE(view.Item(0)->font().strikeOut());
  EXPECT_TRUE(view.bBack->isEnabled());
  EXPECT_NE(view.result(), QDialog::Accepted);
}

// Opened from the list, a folder shows its first entry selected and the name edit follows it as
// after a click, so OK takes what is highlighted.
TEST(OpenSaveDialogView, AnOpenedFolderSelectsItsFirstEntryAndTheNameFollows) {
  MemoryDialog d;
  d.folders = {{"Docs", -1}};
  d.items = {{"Inside", 0}, {"Later", 0}};
  d.Setup(false, "", false);
  TzcoOpenSaveDialogView view(d, "Open|Save as");
  view.show();
  view.lvItems->setFocus();
  view.SetCurrentRow(0);
  // Return on the row of Docs opens the folder and must leave the window open. Row 0 is then
  // "Inside", which is item 0, the one accepted below.
  QTest::keyClick(view.lvItems, Qt::Key_Return);
  EXPECT_EQ(d.CurrentFolder, 0);
  EXPECT_EQ(view.CurrentRow(), 0);
  EXPECT_EQ(view.eItemName->text(), "Inside");
  EXPECT_TRUE(view.bOK->isEnabled());
  QTest::mouseClick(view.bOK, Qt::LeftButton);
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(d.accepted, 0);
}

// An in-place rename that ends without a new name (Escape, or Enter on the name as it was) leaves
// the list's keys working: F2 edits again and Delete asks.
TEST(OpenSaveDialogView, TheListsKeysWorkAgainAfterARenameEndsWithoutANewName) {
  for (const Qt::Key end : {Qt::Key_Escape, Qt::Key_Return}) {
    MemoryDialog d;
    d.items = {{"Report", -1}};
    std::vector<std::string> asked;
    d.Ask = [&](const std::string& q) {
      asked.push_back(q);
      // The answer No keeps the item, so there is still a row for the second F2 to edit.
      return false;
    };
    d.Setup(false, "", false);
    TzcoOpenSaveDialogView view(d, "Open|Save as");
    view.show();
    view.lvItems->setFocus();
    view.SetCurrentRow(0);
    QTest::keyClick(view.lvItems, Qt::Key_F2);
    // The list makes its in-place editor as a child QLineEdit when editing starts, so finding one
    // shows that F2 worked.
    auto* editor = view.lvItems->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << end;
    QTest::keyClick(editor, end);
    // Qt's item delegate queues the commit and close that Enter causes, so the events must run
    // before the outcome is looked at.
    QApplication::processEvents();
    EXPECT_EQ(d.items[0].name, "Report") << end;
    view.lvItems->setFocus();
    QTest::keyClick(view.lvItems, Qt::Key_Delete);
    EXPECT_EQ(asked, std::vector<std::string>{"delete?"}) << end;
    QTest::keyClick(view.lvItems, Qt::Key_F2);
    bool editing = false;
    // An editor that was closed may still be a hidden child waiting to be deleted, so finding a
    // QLineEdit is not enough: one must be visible.
    for (auto* again : view.lvItems->findChildren<QLineEdit*>()) editing = editing || again->isVisible();
    EXPECT_TRUE(editing) << end;
  }
}

// Ctrl+PageUp in the list goes one folder up wherever the highlight stands, and the typed name
// stays; Ctrl+Backspace goes back.
TEST(OpenSaveDialogView, CtrlPageUpInTheListGoesUpAndCtrlBackspaceBack) {
  MemoryDialog d;
  d.folders = {{"Docs", -1}, {"Sub", 0}};
  d.items = {{"First", 1}, {"Second", 1}};
  d.Setup(true, "Mine", false);
  // Records the root in the history and stands in Sub, which lies one level below Docs.
  d.GoToFolder(1, true);
  TzcoOpenSaveDialogView view(d, "Open|Save as");
  view.show();
  view.SetCurrentRow(1);
  // Choosing a row can write its name into the edit, so "Mine" is typed again after the highlight
  // is set and before the key under test.
  view.eItemName->setFocus();
  view.eItemName->selectAll();
  QTest::keyClicks(view.eItemName, "Mine");
  view.lvItems->setFocus();
  QTest::keyClick(view.lvItems, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(d.CurrentFolder, 0);
  EXPECT_EQ(view.eItemName->text(), "Mine");
  view.lvItems->setFocus();
  // Going up recorded Sub in the history, so one step back returns to folder 1.
  QTest::keyClick(view.lvItems, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(d.CurrentFolder, 1);
}

using TemplateCatalog = StoreFixture;

// Opens "Склад", then "Товары".
void GoToGoods(TzcoOpenSaveDialog& d) {
  for (const char* name : {"Склад", "Товары"}) {
    for (size_t i = 0; i < d.Entries.size(); ++i)
      if (d.Entries[i].caption == W(name)) {
        // Opening a folder fills Entries anew, so the scan must stop here: `i` belongs to the old
        // list. The next name is looked for in the new one. If a name is missing, the dialog stays
        // where it is.
        d.OpenEntry(int(i));
        break;
      }
  }
}

// The designer's open dialog starts in the template's category, below "Склад": up goes there.
TEST_F(TemplateCatalog, TheOpenDialogStartsInTheTemplatesCategoryAndGoesUpFromIt) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  std::string folder, upFolder;
  bool upEnabled = false;
  // OpenTemplateForDesigner does not return while its modal window is open, so the steps are
  // queued first and run inside that window's event loop. What they see is copied out, to be
  // checked once the window has gone.
  QTimer::singleShot(0, [&] {
    auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
    ASSERT_NE(view, nullptr);
    folder = view->cbFolders->currentText().toStdString();
    upEnabled = view->bUp->isEnabled();
    QTest::mouseClick(view->bUp, Qt::LeftButton);
    upFolder = view->cbFolders->currentText().toStdString();
    // Ends the modal loop without a choice, which is why OpenTemplateForDesigner returns false
    // below.
    view->reject();
  });
  DesignerTemplate t;
  t.mode = 1;
  t.id = 2;
  t.name = W("Товары (мой вариант)");
  EXPECT_FALSE(OpenTemplateForDesigner(t));
  EXPECT_EQ(folder, "Товары");
  EXPECT_TRUE(upEnabled);
  EXPECT_EQ(upFolder, "Склад");
}

TEST_F(TemplateCatalog, OpensTheDemoTemplateAndReportsItsCategory) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  d.Setup(false, "", false);
  EXPECT_EQ(d.CurrentFolder, -1) << "no current category: the virtual root";
  ASSERT_EQ(d.Entries.size(), 2u);
  EXPECT_EQ(d.Entries[1].caption, W("Склад")) << "sorted by caption";
  GoToGoods(d);
  ASSERT_EQ(d.Entries.size(), 2u);
  d.NameChanged(W("Ост"));
  EXPECT_EQ(d.Name, W("Остатки товаров по группам"));
  // CloseQuery finds the template by its name and fills the Template and Category fields checked
  // next.
  ASSERT_TRUE(d.CloseQuery());
  EXPECT_EQ(d.TemplateGuid, *base::Guid::parse(demo::kSystemTemplateGuid));
  EXPECT_TRUE(d.TemplateFlag);
  EXPECT_EQ(d.CategoryGuid, *base::Guid::parse(demo::kGoodsCategoryGuid));
  EXPECT_FALSE(d.TemplateBody.empty());
}

TEST_F(TemplateCatalog, SavingIsRefusedInTheRootAndOverASystemTemplate) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  std::vector<std::string> told;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.TemplateBody = "bytes";
  d.Setup(true, "New one", false);
  // Counted before the attempts, so the last check also shows that the two refused ones stored
  // nothing.
  const size_t before = d.Templates.size();
  EXPECT_FALSE(d.CloseQuery());
  EXPECT_EQ(told.back(), W("Необходимо выбрать папку для сохранения отчета."));
  GoToGoods(d);
  d.Name = W("Остатки товаров по группам");
  EXPECT_FALSE(d.CloseQuery()) << "the system template is kept";
  EXPECT_EQ(told.back(), W("Шаблон отчета является системным и не может быть изменен. Сохраните шаблон под другим именем."));
  d.Name = "New one";
  EXPECT_TRUE(d.CloseQuery());
  EXPECT_GT(d.TemplateId, 2);
  // Reads the catalog from the database again, so the count is of what was stored and not of what
  // the dialog remembers.
  d.Reload();
  EXPECT_EQ(d.Templates.size(), before + 1);
}

// Two users' save dialogs list the folder, then both save a new template under one name: the
// second is refused, not a second template of that name.
TEST_F(TemplateCatalog, ANameAnotherUserSavedMeanwhileIsNotInsertedTwice) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog first, second;
  std::vector<std::string> told;
  // Both dialogs list the folder before either saves, so the second one's list cannot know the
  // name; only a look into the database at the time of saving can refuse it.
  for (TzalOpenSaveReportTemplateDialog* d : {&first, &second}) {
    d->Warn = [&](const std::string& t) { told.push_back(t); };
    d->TemplateBody = "bytes";
    d->Setup(true, "", false);
    GoToGoods(*d);
    d->Name = W("Отчёт Иванова");
  }
  const size_t before = first.Templates.size();
  EXPECT_TRUE(first.CloseQuery());
  EXPECT_FALSE(second.CloseQuery());
  // Both dialogs warn into `told`, so a single text also shows that the first save went through
  // without a warning.
  EXPECT_EQ(told, std::vector<std::string>{W("Шаблон отчета с таким именем уже существует.")});
  second.Reload();
  EXPECT_EQ(second.Templates.size(), before + 1);
  second.Name = W("Отчёт Петрова");
  EXPECT_TRUE(second.CloseQuery()) << "another name is saved";
}

TEST_F(TemplateCatalog, ATemplateLostBetweenListingAndOkIsStruckOut) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  std::vector<std::string> told;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.Setup(false, "", false);
  GoToGoods(d);
  TzalOpenSaveReportTemplateDialog other;
  other.Setup(false, "", false);
  // Called on the model directly, so no question is asked; `d` still holds the list it read
  // before.
  other.DeleteItem(TemplateNamed(other, "Товары (мой вариант)"));  // removed by another user
  d.Name = W("Товары (мой вариант)");
  d.UpdateControls();
  // OK is on because the list is out of date; the loss comes to light only in CloseQuery.
  ASSERT_TRUE(d.OkEnabled);
  EXPECT_FALSE(d.CloseQuery());
  EXPECT_EQ(told, std::vector<std::string>{W("Указан несуществующий шаблон отчета!")});
  bool struck = false;
  for (const auto& e : d.Entries) struck |= e.deleted;
  EXPECT_TRUE(struck);
  EXPECT_FALSE(d.OkEnabled) << "the struck-out template cannot be chosen again";
}

// A name longer than the catalog's column was cut there unseen: saving the same typed name again
// missed the first template and filed a twin under the same stored name; a rename in place likewise.
TEST_F(TemplateCatalog, ATypedNameIsNeverLongerThanTheCatalogKeeps) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // Five characters over the limit: "Long " and kNameLength times "x". The edit should keep "Long
  // " and kNameLength - 5 of them.
  const std::string typed = "Long " + std::string(size_t(TzcoOpenSaveDialog::kNameLength), 'x');
  size_t before = 0;
  for (int save = 0; save < 2; ++save) {
    TzalOpenSaveReportTemplateDialog d;
    int asked = 0;
    // Counts the question and answers Yes, since the raised counter is above 0.
    d.Ask = [&](const std::string&) { return ++asked > 0; };
    d.TemplateBody = "bytes";
    d.Setup(true, "", false);
    // Taken on the first pass only, before anything is saved, so that both saves are measured
    // against it.
    if (save == 0) before = d.Templates.size();
    GoToGoods(d);
    TzcoOpenSaveDialogView view(d, "Open|Save as");
    view.eItemName->setFocus();
    QTest::keyClicks(view.eItemName, typed.c_str());
    QTest::mouseClick(view.bOK, Qt::LeftButton);
    ASSERT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(d.TemplateName, view.eItemName->text().toStdString()) << "what was shown is what is kept";
    EXPECT_EQ(asked, save) << "the second save finds the first and asks to overwrite it";
  }
  TzalOpenSaveReportTemplateDialog d;
  d.Setup(false, "", false);
  // One more and not two: the second save overwrote the first template.
  EXPECT_EQ(d.Templates.size(), before + 1);
  GoToGoods(d);
  TzcoOpenSaveDialogView view(d, "Open|Save as");
  int row = 0;
  while (row < view.Count() && !view.Item(row)->text().startsWith("Long ")) ++row;
  ASSERT_LT(row, view.Count());
  view.StartRename(row);
  auto* editor = view.lvItems->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, ("Renamed " + typed).c_str());
  QTest::keyClick(editor, Qt::Key_Return);
  // Lets the queued commit of the in-place editor run, so that the rename is done before the rows
  // are read.
  QApplication::processEvents();
  std::string shown;
  // The row is looked for again by its text, since a renamed entry may stand elsewhere in the
  // sorted list.
  for (row = 0; row < view.Count(); ++row)
    if (view.Item(row)->text().startsWith("Renamed ")) shown = base::fromQString(view.Item(row)->text());
  // After the reload the names come from the database, so the comparison is between the name the
  // list showed and the one stored.
  d.Reload();
  int kept = -1;
  for (size_t i = 0; i < d.Templates.size(); ++i)
    if (d.Templates[i].name.rfind("Renamed ", 0) == 0) kept = int(i);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(d.Templates[size_t(kept)].name, shown);
}

}  // namespace
}  // namespace zorv::test

namespace zorv::test {
namespace {

TEST_F(TemplateCatalog, TheTemplateDialogStartsOnTheGivenTemplateTickedAndHandsItBack) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TemplateChoice choice;
  // The guid goes in as the template to start on and comes out as the one chosen. No category is
  // given, yet the template's own is handed back.
  choice.templateGuid = *base::Guid::parse(demo::kSystemTemplateGuid);
  choice.checkBoxes = true;
  std::string shownName;
  QTimer::singleShot(0, [&] {
    auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
    ASSERT_NE(view, nullptr);
    shownName = view->eItemName->text().toStdString();
    QTest::mouseClick(view->bOK, Qt::LeftButton);
  });
  ASSERT_TRUE(ShowReportTemplateDialog(choice));
  EXPECT_EQ(shownName, "Остатки товаров по группам");
  EXPECT_TRUE(choice.makeDefault) << "the given template starts ticked";
  EXPECT_EQ(choice.templateGuid, *base::Guid::parse(demo::kSystemTemplateGuid));
  EXPECT_EQ(choice.category, *base::Guid::parse(demo::kGoodsCategoryGuid));
  EXPECT_FALSE(choice.body.empty());
}

// The print choice opens with its first template highlighted and no name: a click on it, Enter or a
// double click takes that template; only clicking elsewhere first used to.
TEST_F(TemplateCatalog, ThePrintChoiceTakesTheHighlightedTemplate) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  enum Gesture { kClickThenOk, kEnter, kDoubleClick };
  for (Gesture gesture : {kClickThenOk, kEnter, kDoubleClick}) {
    SCOPED_TRACE(int(gesture));
    QString highlighted, named, openedName;
    bool okBefore = false, okAfterClick = false;
    QTimer::singleShot(0, [&] {
      auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
      ASSERT_NE(view, nullptr);
      const int row = view->CurrentRow();
      ASSERT_GE(row, 0);
      highlighted = view->Item(row)->text();
      okBefore = view->bOK->isEnabled();
      openedName = view->eItemName->text();
      QWidget* port = view->lvItems->viewport();
      // visualRect is in the viewport's coordinates, and the viewport is what gets the list's
      // mouse events, so the clicks are sent there.
      const QPoint at = view->lvItems->visualRect(view->items->index(row, 0)).center();
      if (gesture == kClickThenOk) {
        QTest::mouseClick(port, Qt::LeftButton, {}, at);
        named = view->eItemName->text();
        okAfterClick = view->bOK->isEnabled();
        if (okAfterClick) QTest::mouseClick(view->bOK, Qt::LeftButton);
      } else if (gesture == kEnter) {
        QTest::keyClick(view->lvItems, Qt::Key_Return);
      } else {
        // As the window system delivers it: a press and release, then the double-click press.
        QTest::mouseClick(port, Qt::LeftButton, {}, at);
        QTest::mouseDClick(port, Qt::LeftButton, {}, at);
      }
      // A gesture that did not close the window would leave the modal loop running; rejecting it
      // makes ShowReportTemplateDialog return false, so the test fails instead of hanging.
      if (view->isVisible()) view->reject();
    });
    // As the print command sets it up: the goods category, the print choice's caption.
    SetZDACategory(*base::Guid::parse(demo::kGoodsCategoryGuid));
    TemplateChoice choice;
    choice.caption = W("Выберите шаблон для печати");
    EXPECT_TRUE(ShowReportTemplateDialog(choice));
    EXPECT_EQ(highlighted, "Остатки товаров по группам");
    EXPECT_TRUE(okBefore) << "the highlighted template is the one OK takes";
    EXPECT_EQ(openedName, highlighted);
    // The other two gestures leave `named` and `okAfterClick` unset, as they close the window
    // themselves.
    if (gesture == kClickThenOk) {
      EXPECT_EQ(named, highlighted);
      EXPECT_TRUE(okAfterClick);
    }
    EXPECT_EQ(choice.templateGuid, *base::Guid::parse(demo::kSystemTemplateGuid));
    EXPECT_FALSE(choice.body.empty());
  }
}

}  // namespace
}  // namespace zorv::test
