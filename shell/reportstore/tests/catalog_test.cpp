// The designer's template commands over the PRO database, the category, binding, category-choice
// and data-source catalogs, the variant and algorithm pick lists, the barcode buttons, and what
// the report side reaches through the store (procedures, the VM session's handle, the wait window).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "demo/dbfwrite.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/report/registry.h"
#include "platform/report/designer.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"
#include "platform/sql/journal.h"
#include "shell/reports/zalFRDesigner.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reportstore/StoreReportEnvironment.h"
#include "shell/reportstore/TWaitFRForm.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/tests/fixture.h"
#include "shell/reportstore/zalCategoryDialog.h"
#include "shell/reportstore/zalDataSourceDialog.h"
#include "shell/reportstore/zalFRZDFDataSet.h"
#include "shell/reportstore/zalReportTemplateDialog.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"
#include "shell/controls/zco/zcoControls.h"

namespace zorv::test {
namespace {

using Catalog = StoreFixture;

// Turns one of the demo's GUID constants into a Guid. The text must be well formed, because the
// result of the parse is used without a check.
base::Guid G(const char* text) { return *base::Guid::parse(text); }

// Finds an entry by its caption in the folder the dialog shows now, not in the whole catalog, and
// gives its row. The result is -1 when there is none, which the tests use to prove that an entry
// is gone. Rows shift when the catalog is read anew or the folder changes, so the tests look the
// row up again each time.
int EntryNamed(const TzcoOpenSaveDialog& d, const char* utf8) {
  for (size_t i = 0; i < d.Entries.size(); ++i)
    if (d.Entries[i].caption == W(utf8)) return int(i);
  return -1;
}

// Enters the folder of that caption, which must be among the entries shown. Nested folders are
// reached by one call per level, e.g. "Склад" and then "Товары".
void Open(TzcoOpenSaveDialog& d, const char* utf8) { d.OpenEntry(EntryNamed(d, utf8)); }

// A report of the designer prepared from a template for designing (mode 0).
report::TfrReport* Designed(const char* guid) {
  // Preparing the report also tells the shared designer which template it holds: its TemplateId
  // and SystemTemplate are what a later SaveTemplateToStore goes by.
  report::TfrReport* report = FRDesigner()->CreateReport();
  const base::Guid g = G(guid);
  EXPECT_TRUE(PrepareReportFromTemplate(*report, &g, 0));
  return report;
}

// Reads a template's bytes straight from the store by its GUID, past the dialogs and the designer,
// so a test sees what was really written. The nulls are places the procedure fills, and the body
// comes back in the fourth. An unknown template gives an empty string.
std::string StoredBody(const char* guid) {
  dataserver::Variant args = dataserver::Variant::array(
      {dataserver::Variant::guid(G(guid)), dataserver::Variant::null(), dataserver::Variant::null(),
       dataserver::Variant::null(), dataserver::Variant::null(), dataserver::Variant::null()});
  if (ZDFExecuteProc("pro.pro_reptempl_get", args) == 0) return {};
  return args.items()[3].byteData();
}

// ---- The designer's template commands ----------------------------------------------------------

TEST_F(Catalog, ATemplateOpenedFromTheStoreSavesInPlaceAndOtherwiseAsks) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport* report = Designed(demo::kUserTemplateGuid);
  // The number came with the preparation of the report. A number other than 0 is what allows the
  // save in place that follows.
  EXPECT_EQ(FRDesigner()->TemplateId, 2);
  // The name of the added memo is the mark looked for in the stored bytes below.
  report->Pages.back()->AddMemo("Added", 40, 300, 100, 20, "x");
  EXPECT_TRUE(SaveTemplateToStore(*report, false, true));
  EXPECT_TRUE(saved.empty()) << "no dialog for a save in place";
  EXPECT_NE(StoredBody(demo::kUserTemplateGuid).find("Added"), std::string::npos);

  struct Case {
    bool saveAs, firstInstance;
    int32_t templateId;
  };
  // Each case breaks one condition of the save in place: an explicit save under a name, a designer
  // that is not the first instance, and a report without a template number. Each must lead to the
  // dialog.
  for (const Case& c : {Case{true, true, 2}, Case{false, false, 2}, Case{false, true, 0}}) {
    FRDesigner()->TemplateId = c.templateId;
    // The dialogs seen so far add up over the cases, so each case is measured against the count
    // before it.
    const size_t before = saved.size();
    EXPECT_FALSE(SaveTemplateToStore(*report, c.saveAs, c.firstInstance)) << "the dialog was cancelled";
    EXPECT_EQ(saved.size(), before + 1) << c.saveAs << c.firstInstance << c.templateId;
  }
}

// Another desktop saves the template this designer has open: a save in place asks before it
// overwrites; refused, the designer's save dialog comes instead. Its own saves do not ask again.
TEST_F(Catalog, ASaveInPlaceOverAnotherUsersChangeAsksFirst) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport* report = Designed(demo::kUserTemplateGuid);
  std::vector<std::string> asked;
  bool overwrite = false;
  // The comma expression records the question and then gives the answer. `overwrite` is captured
  // by reference, so setting it to true further down changes the answer without a new handler.
  StoreHost().Confirm = [&](const std::string& t) { return asked.push_back(t), overwrite; };
  EXPECT_TRUE(SaveTemplateToStore(*report, false, true));
  EXPECT_TRUE(asked.empty()) << "nobody else saved";
  // Saves over the same template as user OTHER through the store's procedure. The designer of this
  // process is not told, so it can learn of the change only by looking at the stored bytes.
  auto otherSaves = [](const char* memo) {
    const std::string bytes = demo::MakeGoodsTemplate(memo)->SaveToString();
    ASSERT_TRUE(InCatalogTransaction([&] {
      return CatalogProc("pro.pro_reptempl_update", {int64_t(2), W("Товары (мой вариант)"), dataserver::Variant::bytes(bytes),
                                                     std::string("OTHER"), int64_t(0)}) != 0;
    }));
  };
  otherSaves("TheirMemo");
  report->Pages.back()->AddMemo("MyMemo", 40, 300, 100, 20, "x");
  // Two refusals in a row make this false: the overwrite question is answered with no, and the
  // save dialog that follows is cancelled.
  EXPECT_FALSE(SaveTemplateToStore(*report, false, true)) << "refused, then the save dialog was cancelled";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], W("Шаблон отчета \"Товары (мой вариант)\" изменен другим пользователем после того, как вы его "
                        "открыли.\r\nЗаменить его вашими изменениями? Отмена - сохранить под другим именем."));
  EXPECT_EQ(saved.size(), 1u) << "the save dialog offers another name";
  EXPECT_NE(StoredBody(demo::kUserTemplateGuid).find("TheirMemo"), std::string::npos) << "the other user's change stays";
  {
    TzalOpenSaveReportTemplateDialog d;
    d.Setup(false, "", false);
    const int row = TemplateNamed(d, "Товары (мой вариант)");
    ASSERT_GE(row, 0);
    // The second detail of the row names who saved last. It must still be OTHER: the save that was
    // refused may compare the stored bytes but must not write to the row.
    EXPECT_EQ(d.Templates[size_t(row)].details.at(1), "OTHER") << "the look at the stored bytes left the row untouched";
  }

  overwrite = true;
  EXPECT_TRUE(SaveTemplateToStore(*report, false, true));
  // The second question is the one that was agreed to. The save after it must leave the count at
  // 2, because the designer now takes its own written bytes as the known state.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_NE(StoredBody(demo::kUserTemplateGuid).find("MyMemo"), std::string::npos) << "overwritten deliberately";
  EXPECT_TRUE(SaveTemplateToStore(*report, false, true));
  EXPECT_EQ(asked.size(), 2u) << "its own save is no change by others";
}

// Two desktops save the template at once: the other one holds the turn and writes its bytes a
// moment later. This save waits for it, so its look at the stored bytes sees them and asks, in
// place of overwriting them unseen.
TEST_F(Catalog, ASaveInPlaceTakesItsTurnAfterAnotherDesktopsSave) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport* report = Designed(demo::kUserTemplateGuid);
  std::vector<std::string> asked;
  // The answer is always no, so if the other save is noticed, this one must come to nothing and
  // their bytes must stay.
  StoreHost().Confirm = [&](const std::string& t) { return asked.push_back(t), false; };
  // The turn is taken before the thread starts. This way the save further down is certain to find
  // it held, whichever thread runs first.
  std::unique_ptr<base::FileLock> otherTurn = TemplateSaveTurn();
  ASSERT_TRUE(otherTurn && otherTurn->locked());
  const std::string theirs = demo::MakeGoodsTemplate("TheirMemo")->SaveToString();
  bool theySaved = false;
  std::thread otherDesktop([&] {
    // The pause gives the main thread time to arrive at the turn and wait there. With a write at
    // once, the test would pass even if the save did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    theySaved = InCatalogTransaction([&] {
      return CatalogProc("pro.pro_reptempl_update", {int64_t(2), W("Товары (мой вариант)"),
                                                     dataserver::Variant::bytes(theirs), std::string("OTHER"),
                                                     int64_t(0)}) != 0;
    });
    // The turn is given back only after the transaction has ended. Released earlier, it would let
    // the waiting save compare against the old bytes.
    otherTurn.reset();
  });
  report->Pages.back()->AddMemo("MyMemo", 40, 300, 100, 20, "x");
  // Blocks inside the call until the other thread lets go of the turn, and only then looks at the
  // stored bytes.
  const bool saved = SaveTemplateToStore(*report, false, true);
  // The join comes before `theySaved` is read: the flag is a plain bool written by the thread, and
  // the join makes its value visible here.
  otherDesktop.join();
  ASSERT_TRUE(theySaved);
  EXPECT_FALSE(saved) << "refused, then the save dialog was cancelled";
  EXPECT_EQ(asked.size(), 1u) << "the other save was seen";
  EXPECT_NE(StoredBody(demo::kUserTemplateGuid).find("TheirMemo"), std::string::npos);
}

// Two desktops save a template under one new name at once: the other one holds the turn and
// inserts a moment later. This save waits for it, sees the name taken and makes no twin.
TEST_F(Catalog, ANewNameSavedByTwoDesktopsAtOnceMakesOneTemplate) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // Both kinds of quotes and a double blank are in the name, so it also has to come through the
  // store's text literals unchanged for the comparison of names to find it.
  const std::string name = W("Сверка \"Касса 1\"  за 'день'");
  TzalOpenSaveReportTemplateDialog save;
  std::vector<std::string> told;
  save.Warn = [&](const std::string& t) { told.push_back(t); };
  save.TemplateBody = "mine";
  save.Setup(true, "", false);
  Open(save, "Отчеты пользователей");
  const int64_t folder = std::get<int64_t>(save.GetFolderKey(save.CurrentFolder));
  // A key other than 0 means a real category, not the catalog's top. The other desktop files its
  // template under the same number.
  ASSERT_NE(folder, 0);
  std::unique_ptr<base::FileLock> otherTurn = TemplateSaveTurn();
  ASSERT_TRUE(otherTurn && otherTurn->locked());
  bool theySaved = false;
  std::thread otherDesktop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    theySaved = InCatalogTransaction([&] {
      return CatalogProc("pro.pro_reptempl_insert",
                         {folder, name, int64_t(1), dataserver::Variant::bytes("theirs"), std::string("OTHER"),
                          int64_t(0), dataserver::Variant::null(), dataserver::Variant::null()}) != 0;
    });
    otherTurn.reset();
  });
  // At this moment the name is still free, so OK is enabled. The clash arises only while
  // CloseQuery waits for its turn.
  save.NameChanged(name);
  ASSERT_TRUE(save.OkEnabled);
  // Waits for the turn and then checks the name again in the store. The dialog's own list was read
  // before the other insert, so a check against that list alone would make the twin.
  const bool closed = save.CloseQuery();
  otherDesktop.join();
  ASSERT_TRUE(theySaved);
  EXPECT_FALSE(closed);
  EXPECT_EQ(told, std::vector<std::string>{W("Шаблон отчета с таким именем уже существует.")});
  // Reads the list anew from the store, so the count below covers what both desktops wrote.
  save.RefreshCatalog();
  int named = 0;
  for (const auto& t : save.Templates) named += t.name == name;
  EXPECT_EQ(named, 1);
}

// Another desktop is killed in the middle of its save, after its statement and before its commit;
// this desktop opened the store before that. The catalog it opens next shows none of that save: the
// template keeps its name and its bytes, the data source its identifier and its category.
TEST_F(Catalog, ASaveAnotherDesktopWasKilledInIsNoneInTheCatalogOpenedNext) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // Read before the kill, and not only for comparison: it makes this process open the store first,
  // which is the situation under test.
  const std::string before = StoredBody(demo::kUserTemplateGuid);
  ASSERT_FALSE(before.empty());
  const std::string pro = base::parentPath(base::toLinuxPath(ZDAEnvironment().ProFileName));
  const struct {
    const char* name;
    std::string statement;
    std::function<bool()> shown;  // whether the catalog shows the killed save
  } cases[] = {
      {"the template catalog", W("update reptempl set name = 'Прерванный', body = 'half' where id = 2"),
       [] {
         // A dialog made after the kill reads the catalog afresh. The lambda also checks that the
         // template is still there under its old name, so a lost row would not pass as an
         // unchanged one.
         TzalOpenSaveReportTemplateDialog d;
         d.Setup(false, "", false);
         EXPECT_GE(TemplateNamed(d, "Товары (мой вариант)"), 0);
         return TemplateNamed(d, "Прерванный") >= 0;
       }},
      {"the data-source catalog", "update datasrc set ident = 'half.one', categs = '0' where id = 2",
       [] {
         TzalOpenSaveDataSourceDialog d;
         d.Setup(false, "", false);
         return std::any_of(d.DataSources.begin(), d.DataSources.end(), [](const auto& s) { return s.ident == "half.one"; });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A real second process is needed, because the kill has to end it without any clean-up of its
    // own. The child has to open the database itself and must never get back into the test runner,
    // so each way out of its branch ends the process.
    pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      try {
        auto db = sql::Database::open(pro);
        sql::Journal j;
        sql::JournalScope scope(&j);
        // The statement runs inside a transaction that is never committed. SIGKILL cannot be
        // caught, so neither a rollback nor a destructor runs and the files stay as the statement
        // left them.
        j.begin();
        sql::execute(*db, c.statement);
        ::raise(SIGKILL);
      } catch (...) {
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // Proves that the child died by the signal. Had opening or executing thrown, it would have
    // left with exit code 1, and the test would have checked a save that never began.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(c.shown());
  }
  // Compared inside EXPECT_TRUE, so a failure prints no template bytes.
  EXPECT_TRUE(StoredBody(demo::kUserTemplateGuid) == before) << "the bytes it held before the save";
}

TEST_F(Catalog, ASystemTemplateWarnsThenAsksAndTheNewOneBecomesTheDesignersTemplate) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport* report = Designed(demo::kSystemTemplateGuid);
  EXPECT_TRUE(FRDesigner()->SystemTemplate);
  const std::string before = StoredBody(demo::kSystemTemplateGuid);
  templateDialogOk = true;
  templateAnswer.id = 7;
  templateAnswer.name = W("Копия");
  EXPECT_TRUE(SaveTemplateToStore(*report, false, true));
  EXPECT_EQ(warnings, std::vector<std::string>{W(
                          "Шаблон отчета является системным и не может быть изменен. Сохраните шаблон под другим именем.")});
  ASSERT_EQ(saved.size(), 1u);
  // The dialog is opened with the number, name and body of the system template, as a starting
  // point for the copy.
  EXPECT_EQ(saved[0].id, 1);
  EXPECT_EQ(saved[0].name, W("Остатки товаров по группам"));
  EXPECT_FALSE(saved[0].body.empty());
  // The designer now holds the answered template and no longer a system one, so the next plain
  // save could go in place.
  EXPECT_EQ(FRDesigner()->TemplateId, 7);
  EXPECT_FALSE(FRDesigner()->SystemTemplate);
  EXPECT_EQ(StoredBody(demo::kSystemTemplateGuid), before) << "the system template is kept";
}

TEST_F(Catalog, AnUpdateThatFindsNoTemplateWarnsAndAsks) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport* report = Designed(demo::kUserTemplateGuid);
  // The template disappears after the designer has opened it. Its number 2 is still set, so the
  // save tries to update in place and finds no row.
  ASSERT_TRUE(InCatalogTransaction([] { return CatalogProc("pro.pro_reptempl_delete", {int64_t(2)}) != 0; }));
  EXPECT_FALSE(SaveTemplateToStore(*report, false, true));
  EXPECT_EQ(warnings, std::vector<std::string>{W("Указан несуществующий шаблон отчета!")});
  EXPECT_EQ(saved.size(), 1u);
}

TEST_F(Catalog, TheDesignerWindowsFileCommandsGoThroughTheStoreAndLeaveTheDatabaseAsItWas) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // The store's catalog work may switch the session to another database. The name is kept here and
  // compared at the end of the test, since the enterprise's own queries rely on the current one.
  const std::string current = ZDAEnvironment().Session->CurrentDatabase();
  report::TfrReport* report = Designed(demo::kUserTemplateGuid);
  TzalFRDesignerForm form(*report, &FRDesigner()->Component(), true);
  int fileDialogs = 0;
  // Counts the calls of the ordinary file dialog and answers with no file. The count has to stay
  // at 0 even when the store's dialog is cancelled.
  form.ChooseFile = [&](bool, const std::string&, const std::string&) { return ++fileDialogs, std::string(); };
  form.SetModified(true);
  EXPECT_FALSE(form.FileSaveAs());
  EXPECT_TRUE(form.Modified()) << "a cancelled save keeps the changed mark";
  // No dialog is involved here: the report came from user template 2, so the save goes in place
  // and takes the changed mark away. The cancelled save before it had to leave the mark.
  EXPECT_TRUE(form.FileSave());
  EXPECT_FALSE(form.Modified());
  EXPECT_FALSE(form.FileOpen());
  EXPECT_EQ(fileDialogs, 0) << "the store's dialog decides; no file dialog instead";
  templateDialogOk = true;
  templateAnswer.body = demo::MakeGoodsTemplate("Chosen")->SaveToString();
  templateAnswer.guid = G(demo::kSystemTemplateGuid);
  templateAnswer.id = 1;
  templateAnswer.system = true;
  ASSERT_TRUE(form.FileOpen());
  // The report takes over the GUID along with the body, and the designer takes the number and the
  // system flag. A later save therefore aims at the opened template and not at the one shown
  // before.
  EXPECT_EQ(report->ReportData.TemplateGuid, G(demo::kSystemTemplateGuid));
  EXPECT_NE(report->FindObject("Title"), nullptr);
  EXPECT_EQ(FRDesigner()->TemplateId, 1);
  EXPECT_TRUE(FRDesigner()->SystemTemplate);
  EXPECT_EQ(ZDAEnvironment().Session->CurrentDatabase(), current);
}

TEST_F(Catalog, ThePrintChoiceLoadsTheChosenTemplateIntoTheReport) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  StoreHost().ChoosePrintTemplate = [](TemplateChoice& c) {
    c.body = demo::MakeGoodsTemplate("Chosen")->SaveToString();
    c.templateGuid = G(demo::kUserTemplateGuid);
    c.name = "Chosen";
    c.preview = false;
    return true;
  };
  report::TfrReport* report = FRDesigner()->CreateReport();
  // Starts as true, so the false expected below can only have come from the choice.
  bool preview = true;
  ASSERT_TRUE(LoadTemplateByDialog(*report, false, &preview));
  EXPECT_FALSE(preview);
  EXPECT_EQ(report->ReportData.TemplateGuid, G(demo::kUserTemplateGuid));
  // The name of the chosen template becomes the title kept in the designer's settings for this
  // report.
  EXPECT_EQ(FRDesigner()->Settings(report).Title, "Chosen");
  StoreHost().ChoosePrintTemplate = [](TemplateChoice&) { return false; };
  EXPECT_FALSE(LoadTemplateByDialog(*report, false, &preview));
}

// ---- Categories ----------------------------------------------------------------------------------

TEST_F(Catalog, ANewFolderGetsAGuidOfItsOwnAndIsNamedInPlace) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  d.Setup(false, "", false);
  // The folder is already in the store when its row is returned, under the default name; naming it
  // is a second step.
  const int row = d.NewFolder();
  ASSERT_GE(row, 0);
  EXPECT_EQ(d.Entries[size_t(row)].caption, W("Новая папка"));
  // An entry carries only an index into Categories, so the way to the record goes from the row to
  // the entry and from there to the category.
  const auto& created = d.Categories.at(size_t(d.Entries[size_t(row)].Folder()));
  ASSERT_EQ(created.guid.size(), 16u);
  const base::Guid guid = GuidOfBytes(dataserver::Variant::bytes(created.guid));
  EXPECT_FALSE(guid.isNull());
  for (const auto& other : d.Categories) {
    // The new folder is itself in the list and has to be passed over, or it would be compared with
    // its own GUID.
    if (other.id == created.id) continue;
    EXPECT_NE(other.guid, created.guid);
  }
  ASSERT_TRUE(d.RenameEntry(row, W("Мои отчеты")));
  // The list is read again, so the new caption is proved in the store and not just in the dialog's
  // memory.
  d.RefreshCatalog();
  EXPECT_GE(EntryNamed(d, "Мои отчеты"), 0);
}

// The store pads names with blanks: a name of blanks would be an empty one, and blanks at the end
// would pass a sibling's name by the duplicate check and store it twice.
TEST_F(Catalog, ANameOfBlanksIsNoNameAndBlanksAtTheEndMakeNoTwin) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  std::vector<std::string> told, asked;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.Setup(false, "", false);
  for (const char* blank : {"", "   "})
    EXPECT_FALSE(d.RenameEntry(EntryNamed(d, "Отчеты пользователей"), blank)) << '"' << blank << '"';
  EXPECT_TRUE(told.empty()) << "the old name simply stays";
  // "склад  " differs from the sibling "Склад" in letter case and in two blanks at the end. It
  // still counts as the same name, so the rename is refused with a message.
  EXPECT_FALSE(d.RenameEntry(EntryNamed(d, "Отчеты пользователей"), W("склад  ")));
  EXPECT_EQ(told, std::vector<std::string>{W("Папка с таким именем уже существует.")});
  d.RefreshCatalog();
  EXPECT_GE(EntryNamed(d, "Отчеты пользователей"), 0);
  // The demo's three categories are all there and none was added by the refused renames.
  EXPECT_EQ(d.Categories.size(), 3u);

  // In the window: the caption emptied in place comes back.
  TzcoOpenSaveDialogView view(d, W("Открыть|Сохранить"));
  view.show();
  const int row = EntryNamed(d, "Отчеты пользователей");
  view.StartRename(row);
  ASSERT_TRUE(view.Item(row)->isEditable());
  // Setting the item's text has the effect of ending the in-place editor with an empty line.
  view.Item(row)->setText(QString());
  // The events are worked off first, so the view gets the chance to put the old caption back
  // before it is looked at.
  QApplication::processEvents();
  EXPECT_EQ(view.Item(EntryNamed(d, "Отчеты пользователей"))->text(), QString::fromUtf8("Отчеты пользователей"));
  d.RefreshCatalog();
  EXPECT_GE(EntryNamed(d, "Отчеты пользователей"), 0) << "the store kept the name";

  // Saving: blanks are no name; a name with blanks at its end is the template of that name.
  TzalOpenSaveReportTemplateDialog save;
  save.Warn = d.Warn;
  save.Ask = [&](const std::string& t) { return asked.push_back(t), false; };
  save.TemplateBody = "body";
  // The dialog opens for saving with a suggested name of blanks, which must leave OK disabled just
  // as no name would.
  save.Setup(true, "   ", false);
  EXPECT_FALSE(save.OkEnabled);
  Open(save, "Отчеты пользователей");
  save.NameChanged(W("Товары (мой вариант)  "));
  ASSERT_TRUE(save.OkEnabled);
  // The blanks at the end are ignored in the search for the name, so the existing template is
  // found and the overwrite question comes. The answer no keeps the dialog open.
  EXPECT_FALSE(save.CloseQuery()) << "overwrite refused";
  EXPECT_EQ(asked, std::vector<std::string>{W("Шаблон отчета с таким именем уже существует. Переписать?")});
  save.Ask = [](const std::string&) { return true; };
  EXPECT_TRUE(save.CloseQuery());
  EXPECT_EQ(StoredBody(demo::kUserTemplateGuid), "body") << "overwritten with the dialog's bytes";
  save.RefreshCatalog();
  int named = 0;
  for (const auto& t : save.Templates) named += t.name == W("Товары (мой вариант)");
  // One row of that name: the second CloseQuery updated the template found, where an insert would
  // have left two.
  EXPECT_EQ(named, 1);
}

TEST_F(Catalog, SystemFoldersAreNotDeletedAndOthersOnlyWhenConfirmed) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  std::vector<std::string> told;
  bool confirm = false;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.Ask = [&](const std::string&) { return confirm; };
  d.Setup(false, "", false);
  // For a system folder the confirmation is not what decides: the warning comes and nothing is
  // deleted.
  EXPECT_FALSE(d.DeleteEntry(EntryNamed(d, "Склад")));
  EXPECT_EQ(told, std::vector<std::string>{W(
                      "Папка 'Склад' или вложенные в неё папки/отчеты являются системными. Удалять эту папку нельзя.")});
  EXPECT_FALSE(d.DeleteEntry(EntryNamed(d, "Отчеты пользователей")));
  EXPECT_GE(EntryNamed(d, "Отчеты пользователей"), 0) << "cancelled";
  // The handler reads `confirm` at each question, so the same deletion now goes through. Of the
  // three categories two remain.
  confirm = true;
  EXPECT_TRUE(d.DeleteEntry(EntryNamed(d, "Отчеты пользователей")));
  EXPECT_EQ(EntryNamed(d, "Отчеты пользователей"), -1);
  EXPECT_EQ(d.Categories.size(), 2u);
}

// A new category may get a deleted one's number: nothing filed under the deleted one may show up
// in it, and a save into a folder that another desktop deleted meanwhile does not pass for done.
TEST_F(Catalog, ADeletedFoldersNumberCarriesNothingIntoTheNextFolder) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  std::vector<std::string> told;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.Ask = [](const std::string&) { return true; };
  d.Setup(false, "", false);
  // The row returned by NewFolder goes straight into the rename, so the folder is found by its own
  // name below.
  ASSERT_TRUE(d.RenameEntry(d.NewFolder(), W("Мои отчёты")));
  Open(d, "Мои отчёты");
  d.TemplateBody = "body";
  // The index -1 stands for a template that does not exist yet; it is filed in the folder the
  // dialog is in.
  ASSERT_TRUE(d.SaveItem(-1, W("Только здесь")));
  const int64_t folder = d.Categories.at(size_t(d.CurrentFolder)).id;
  // The category is deleted past the dialog, which still stands in it and still has its number.
  ASSERT_TRUE(InCatalogTransaction([&] { return CatalogProc("pro.pro_category_delete", {folder}) != 0; }));
  // Without a look into the store, this save would be filed under a number that no category has
  // and would seem to have worked.
  EXPECT_FALSE(d.SaveItem(-1, W("Потерянный")));
  EXPECT_EQ(told, std::vector<std::string>{W("Категория отчетов была удалена другим пользователем.")});
  d.GoToFolder(-1, false);
  d.RefreshCatalog();
  ASSERT_TRUE(d.DeleteEntry(EntryNamed(d, "Отчеты пользователей")));
  // Two categories are gone by now, so two are made: whichever freed number is given out again,
  // its new folder must be empty.
  for (const char* name : {"Первая", "Вторая"}) {
    ASSERT_TRUE(d.RenameEntry(d.NewFolder(), W(name)));
    Open(d, name);
    EXPECT_TRUE(d.Entries.empty()) << name;
    d.GoToFolder(-1, false);
  }
  for (const char* gone : {"Только здесь", "Потерянный"}) EXPECT_EQ(TemplateNamed(d, gone), -1) << gone;
  const int kept = TemplateNamed(d, "Товары (мой вариант)");
  ASSERT_GE(kept, 0);
  // The template was filed in 2 and 3. Deleting category 3 takes away that binding only, and the
  // template lives on through the other one.
  EXPECT_EQ(d.Templates[size_t(kept)].categories, (BindingSet{2})) << "still filed in its other category";
}

// A folder or a data source made inside a folder that another desktop deleted meanwhile is refused:
// filed under the gone number, a folder was lost from the tree and became its own parent once the
// number was given anew, and a data source showed up in the next folder of that number.
TEST_F(Catalog, NothingIsMadeInsideAFolderAnotherDesktopDeleted) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // Slashes, dots and wildcard signs are ordinary characters in a folder's name, and the folder
  // has to be found by it again.
  const char* const folderName = "Отчёты/..\\:*?";
  {
    TzalOpenSaveReportTemplateDialog d;
    d.Setup(false, "", false);
    ASSERT_TRUE(d.RenameEntry(d.NewFolder(), W(folderName)));
  }
  // The folder and the data source are made by different dialogs and have different messages, but
  // the steps around them are the same. Each case brings its own dialog and its own way to make
  // the item.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TzalOpenSaveCategoryDialog>()> dialog;
    std::function<bool(TzalOpenSaveCategoryDialog&)> make;
    const char* told;
  };
  const Case cases[] = {
      {"folder", [] { return std::make_unique<TzalOpenSaveReportTemplateDialog>(); },
       [](TzalOpenSaveCategoryDialog& d) { return d.NewFolder() >= 0; }, "Папка была удалена другим пользователем."},
      {"data source",
       [] {
         auto d = std::make_unique<TzalOpenSaveDataSourceDialog>();
         // Answers the edit window with a name and an identifier, so NewDataSource gets as far as
         // the check of the category.
         d->EditDataSource = [](bool, std::string& n, std::string& i) { return n = W("Потерянный"), i = "ZDF.lost", true; };
         return d;
       },
       [](TzalOpenSaveCategoryDialog& d) { return static_cast<TzalOpenSaveDataSourceDialog&>(d).NewDataSource(); },
       "Категория отчетов была удалена другим пользователем."},
  };
  for (const Case& c : cases) {
    auto d = c.dialog();
    std::vector<std::string> told;
    d->Warn = [&](const std::string& t) { told.push_back(t); };
    d->Setup(false, "", false);
    Open(*d, folderName);
    // The folder must really have been entered; at the top the item would be made without any look
    // at a parent category.
    ASSERT_GE(d->CurrentFolder, 0) << c.what;
    const int64_t folder = d->Categories.at(size_t(d->CurrentFolder)).id;
    // The other desktop deletes the folder, and makes a new one that gets its number.
    ASSERT_TRUE(InCatalogTransaction([&] { return CatalogProc("pro.pro_category_delete", {folder}) != 0; }));
    EXPECT_FALSE(c.make(*d)) << c.what;
    EXPECT_EQ(told, std::vector<std::string>{W(c.told)}) << c.what;
    // The folder the dialog stood in is gone, so it goes back to the top, where the next item can
    // be filed.
    EXPECT_EQ(d->CurrentFolder, -1) << c.what << ": back at the top";
    dataserver::Variant made;
    ASSERT_TRUE(InCatalogTransaction(
        [&] { return CatalogProc("pro.pro_category_insert", {int64_t(0), W(folderName), {}}, &made) != 0; }));
    // The rest of the test makes sense only if the new folder got the freed number. It comes back
    // in the third argument of the insert.
    ASSERT_EQ(made.items().at(2).asInteger(), folder) << c.what;
    d->RefreshCatalog();
    // A folder filed under its own number would be its own parent, and no walk from the top would
    // reach it.
    for (const auto& cat : d->Categories) EXPECT_NE(cat.parent, cat.id) << c.what;
    Open(*d, folderName);
    EXPECT_TRUE(d->Entries.empty()) << c.what << ": nothing came into the new folder";
  }
}

TEST_F(Catalog, BindingRefilesATemplateAndNowhereRemovesIt) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  BindingSet next;
  std::vector<BindingSet> given;
  // Takes the place of the binding window. The set comes in with the item's present categories,
  // which are recorded, and goes out with the new choice in `next`.
  d.BindFolders = [&](const std::string&, BindingSet& set, int32_t) {
    given.push_back(set);
    set = next;
    return true;
  };
  d.Setup(false, "", false);
  Open(d, "Склад");
  Open(d, "Товары");
  d.SelectEntry(EntryNamed(d, "Товары (мой вариант)"));
  ASSERT_TRUE(d.BindEnabled);
  next = {3};
  d.BindSelectedItem();
  // The window was given both present categories, not just the one of the folder shown. With only
  // that one, a choice in the window would silently drop the other.
  EXPECT_EQ(given.back(), (BindingSet{2, 3}));
  EXPECT_EQ(EntryNamed(d, "Товары (мой вариант)"), -1) << "no longer filed here";
  d.RefreshCatalog();
  const size_t before = d.Templates.size();
  const int mine = TemplateNamed(d, "Товары (мой вариант)");
  ASSERT_GE(mine, 0);
  EXPECT_EQ(d.Templates[size_t(mine)].categories, (BindingSet{3}));
  // The template is now filed in category 3 alone, so the dialog has to go back to the top and
  // into that folder to select it again.
  d.GoToFolder(-1, false);
  Open(d, "Отчеты пользователей");
  d.SelectEntry(EntryNamed(d, "Товары (мой вариант)"));
  // An empty set leaves the template without any category, and one template fewer is then expected
  // in the list.
  next = {};
  d.BindSelectedItem();
  EXPECT_EQ(d.Templates.size(), before - 1) << "filed nowhere: removed by the store";
}

TEST_F(Catalog, ABindingToACategoryAnotherDesktopDeletedMeanwhileIsLeftOut) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  d.Setup(false, "", false);
  ASSERT_TRUE(d.RenameEntry(d.NewFolder(), W("Временная")));
  // The number is fetched while the folder is still there; below it is the one that goes stale.
  const int64_t gone = d.Categories.at(size_t(d.Entries.at(size_t(EntryNamed(d, "Временная"))).Folder())).id;
  std::vector<std::string> told;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  // The other desktop deletes the category while the tree is shown; the user keeps the template's
  // own category, or moves it to the gone one alone.
  for (const BindingSet& chosen : {BindingSet{2, int32_t(gone)}, BindingSet{int32_t(gone)}}) {
    d.BindFolders = [&](const std::string&, BindingSet& set, int32_t) {
      // Deleting inside the hook puts the deletion between the showing of the tree and the storing
      // of the choice. In the second round the category is already gone, so the result is not
      // checked.
      InCatalogTransaction([&] { return CatalogProc("pro.pro_category_delete", {gone}) != 0; });
      set = chosen;
      return true;
    };
    // The previous round left the dialog inside a folder, and the path below starts at the top.
    d.GoToFolder(-1, false);
    Open(d, "Склад");
    Open(d, "Товары");
    d.SelectEntry(EntryNamed(d, "Товары (мой вариант)"));
    d.BindSelectedItem();
    d.RefreshCatalog();
    const int mine = TemplateNamed(d, "Товары (мой вариант)");
    ASSERT_GE(mine, 0) << chosen.size();
    EXPECT_EQ(d.Templates[size_t(mine)].categories, (BindingSet{2})) << chosen.size();
  }
  // There is a single message over both rounds, so a gone category is not reported each time it
  // turns up in a choice.
  EXPECT_EQ(told, std::vector<std::string>{W("Категория отчетов была удалена другим пользователем.")});
}

TEST_F(Catalog, TheBindingTreeKeepsTheBindingsItDoesNotShow) {
  using Row = TzalOpenSaveCategoryDialog::Category;
  // The tree is built from given rows of number, parent, GUID and name: "Товары" lies under
  // "Склад". No store is read for it.
  const std::vector<Row> rows = {{1, 0, "", W("Склад")}, {2, 1, "", W("Товары")}};
  std::vector<std::string> asked;
  bool confirm = false;
  StoreHost().Confirm = [&](const std::string& t) { return asked.push_back(t), confirm; };
  // The tree starts at category 1. Of the bindings 2 and 3 only 2 has a row, so 3 is kept aside
  // and put back into the result, and OK cannot lose it unseen.
  TzalBindToFolderDialog shown("Item", rows, 1, {2, 3});
  EXPECT_EQ(shown.HiddenBindings, (BindingSet{3}));
  EXPECT_EQ(shown.Result(), (BindingSet{3, 2}));

  TzalBindToFolderDialog all("Item", rows, 0, {2});
  QTreeWidgetItem* goods =
      all.tvFolders->findItems(QString::fromUtf8("Товары"), Qt::MatchRecursive | Qt::MatchExactly).value(0);
  ASSERT_NE(goods, nullptr);
  EXPECT_EQ(goods->checkState(0), Qt::Checked);
  // This is the item's only binding. Taking it away asks through the store's Confirm, and the
  // answer no has to set the tick again.
  goods->setCheckState(0, Qt::Unchecked);
  ASSERT_EQ(asked.size(), 1u) << "the last binding asks first";
  EXPECT_EQ(goods->checkState(0), Qt::Checked) << "cancelled: ticked again";
  confirm = true;
  goods->setCheckState(0, Qt::Unchecked);
  // Once confirmed, the tick stays off, and with nothing hidden the result is an empty set.
  EXPECT_TRUE(all.Result().empty());
}

TEST_F(Catalog, TheCategoryChoiceOffersCategoriesWithoutSubCategoriesAsItems) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalSelectCategoryDialog d;
  std::vector<std::string> told;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.CheckBoxes = true;
  d.Setup(false, "", false);
  // Only the two categories at the top are shown. "Склад" has a sub-category and is a folder to
  // open; "Отчеты пользователей" has none and is an item to choose.
  ASSERT_EQ(d.Entries.size(), 2u);
  EXPECT_TRUE(d.Entries[size_t(EntryNamed(d, "Склад"))].IsFolder());
  EXPECT_FALSE(d.Entries[size_t(EntryNamed(d, "Отчеты пользователей"))].IsFolder());
  d.TickEntry(EntryNamed(d, "Склад"));
  EXPECT_EQ(told, std::vector<std::string>{W("Помечать можно только категории, не имеюшие вложенных категорий.")});
  // The refused tick must not remain: no entry counts as ticked.
  EXPECT_EQ(d.GetFirstCheckedEntry(), -1);
  Open(d, "Склад");
  // The entry gives an index of an item, since "Товары" has no sub-categories. Accepting it fills
  // the GUID and the name that the caller reads.
  ASSERT_TRUE(d.AcceptItem(d.Entries[size_t(EntryNamed(d, "Товары"))].Item()));
  EXPECT_EQ(d.CategoryGuid, G(demo::kGoodsCategoryGuid));
  EXPECT_EQ(d.CategoryName, W("Товары"));

  TzalSelectCategoryDialog folders;
  // In this mode folders themselves are the choice, so selecting one fills the name and enables OK
  // in place of only offering to open it.
  folders.FolderChoice = true;
  folders.Setup(false, "", false);
  folders.SelectEntry(EntryNamed(folders, "Склад"));
  EXPECT_EQ(folders.Name, W("Склад"));
  EXPECT_TRUE(folders.OkEnabled) << "a category with sub-categories may be chosen";
}

TEST_F(Catalog, TheCategoryDialogStartsOnTheGivenCategoryAndHandsTheChoiceBack) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  CategoryChoice choice;
  choice.category = G(demo::kGoodsCategoryGuid);
  std::string shown;
  // ShowSelectCategoryDialog does not return before its window closes. A timer of 0 ms set
  // beforehand fires inside the window's own event loop, which is where the test can look at the
  // window and press its buttons.
  QTimer::singleShot(0, [&] {
    auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
    ASSERT_NE(view, nullptr);
    // The text is read before the click, because the window is gone once the call has returned.
    shown = view->eItemName->text().toStdString();
    QTest::mouseClick(view->bOK, Qt::LeftButton);
  });
  ASSERT_TRUE(ShowSelectCategoryDialog(choice));
  EXPECT_EQ(shown, "Товары");
  // OK without any other action hands back the category that was passed in, now together with its
  // name.
  EXPECT_EQ(choice.category, G(demo::kGoodsCategoryGuid));
  EXPECT_EQ(choice.name, W("Товары"));
}

TEST_F(Catalog, TheWindowMakesAFolderToNameAndItsMenusFollowTheEntry) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog d;
  std::vector<std::string> told;
  d.Warn = [&](const std::string& t) { told.push_back(t); };
  d.Setup(false, "", false);
  TzcoOpenSaveDialogView view(d, W("Открыть|Сохранить"));
  view.show();
  QTest::mouseClick(view.bNewFolder, Qt::LeftButton);
  ASSERT_EQ(view.Item(view.CurrentRow())->text(), QString::fromUtf8("Новая папка"));
  EXPECT_TRUE(view.Item(view.CurrentRow())->isEditable()) << "named in place";
  // Setting the text ends the naming as the in-place editor would, and the view passes the new
  // caption on to the dialog.
  view.Item(view.CurrentRow())->setText(QString::fromUtf8("Архив"));
  EXPECT_GE(EntryNamed(d, "Архив"), 0) << "the new name reached the store";
  d.RefreshCatalog();
  EXPECT_GE(EntryNamed(d, "Архив"), 0);

  // The list was read anew in the dialog, so the view has to be filled again before its rows are
  // compared with the dialog's.
  view.Refresh();
  view.SetCurrentRow(EntryNamed(d, "Склад"));
  view.UpdateMenu();
  EXPECT_TRUE(view.miRename->isEnabled());
  // The menu item is enabled for the system folder as well; the refusal comes with a message only
  // when the rename starts.
  view.StartRename(EntryNamed(d, "Склад"));
  EXPECT_EQ(told, std::vector<std::string>{W("Папку 'Склад' является системной. Её изменять нельзя.")});
  // With no row selected the commands have nothing to work on, so both are switched off.
  view.SetCurrentRow(-1);
  view.UpdateMenu();
  EXPECT_FALSE(view.miRename->isEnabled());
  EXPECT_FALSE(view.miDelete->isEnabled());

  view.SetRestricted(true);
  EXPECT_TRUE(view.bNewFolder->isHidden());
  EXPECT_FALSE(view.miRename->isVisible());
  QTest::mouseClick(view.bNewFolder, Qt::LeftButton);
  // The four are the demo's three and the "Архив" made above, so the click on the hidden button
  // made nothing.
  EXPECT_EQ(d.Categories.size(), 4u) << "nothing made in the restricted layout";
}

TEST_F(Catalog, TheDesignerOpensTheSystemsWindowOverTheStoresComponent) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // Puts back the program's own handlers in place of those of the fixture, so the real designer
  // window opens.
  ResetStoreHost();
  report::TfrReport* report = Designed(demo::kUserTemplateGuid);
  report::TfrDesigner* shownWith = nullptr;
  bool main = false;
  // Design runs the window modally, so the checks are noted from a timer inside it and the window
  // is closed there. Without the close the call below would not return.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TzalFRDesignerForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    shownWith = form->Designer();
    main = form->MainInstance;
    form->close();
  });
  StoreHost().Design(*report);
  // The window works on the shared designer object and not on one of its own; the store's save
  // handler hangs on that object.
  EXPECT_EQ(shownWith, &FRDesigner()->Component());
  EXPECT_TRUE(main);
  EXPECT_TRUE(FRDesigner()->Component().OnSaveReport) << "the store's save is the designer's";
}

// ---- Data sources --------------------------------------------------------------------------------

TEST_F(Catalog, TheDataSourceCatalogStartsInTheCategoryOfTheIdentifier) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // The letter case differs from the catalog's on purpose: the identifier must still be found, and
  // its category opened.
  std::string identifier = "DEMO.Stock";
  std::string folder, label;
  bool okEnabled = false;
  QTimer::singleShot(0, [&] {
    auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
    ASSERT_NE(view, nullptr);
    folder = view->cbFolders->currentText().toStdString();
    label = view->lblItemName->text().toStdString();
    okEnabled = view->bOK->isEnabled();
    QTest::mouseClick(view->bOK, Qt::LeftButton);
  });
  ASSERT_TRUE(SelectDataSource(identifier));
  EXPECT_EQ(folder, "Склад");
  EXPECT_EQ(label, "&Источник данных:") << "the edit takes an identifier";
  EXPECT_TRUE(okEnabled);
  // After OK the caller has the identifier as the catalog writes it, not as it was passed in.
  EXPECT_EQ(identifier, "demo.stock") << "the catalog's spelling";
}

// The store files a new category or data source only under a category that exists (the dialogs
// check it as well, but another desktop may delete it in between), and its walks down the tree end
// on a cycle that a store damaged by an older version holds: categories 1 and 2 each other's
// parents, category 3 its own.
TEST_F(Catalog, TheStoreFilesUnderExistingCategoriesOnlyAndItsWalksEndOnACycle) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  using dataserver::Variant;
  const std::string pro = ActiveConfig.DB_PRO_PATH;
  // Counts the records of the table file itself, so a row filed under a category that does not
  // exist would be seen although no dialog would show it.
  auto count = [&](const char* table) { return dbf::Table::open(pro + table + ".dbf")->recCount(); };
  const struct {
    const char* procedure;
    int64_t category;
    const char* table;
    bool made;
  } inserts[] = {
      {"pro.pro_category_insert", 9999, "category", false},
      {"pro.pro_datasource_insert", 9999, "datasrc", false},
      {"pro.pro_category_insert", 0, "category", true},
      {"pro.pro_datasource_insert", 0, "datasrc", true},
  };
  // Category 9999 does not exist, so nothing may be written; 0 is the catalog's top and is
  // accepted without a record of its own.
  for (const auto& c : inserts) {
    const uint32_t before = count(c.table);
    std::vector<Variant> args = {Variant(c.category), Variant(W("Новая"))};
    // The data source's procedure takes the identifier between the name and the last argument, so
    // the list is put together by table.
    if (std::string_view(c.table) == "datasrc") args.push_back(Variant(std::string("demo.goods")));
    args.push_back(Variant::null());
    EXPECT_EQ(InCatalogTransaction([&] { return CatalogProc(c.procedure, args) != 0; }), c.made) << c.procedure;
    EXPECT_EQ(count(c.table), before + (c.made ? 1 : 0)) << c.procedure << " " << c.category;
  }

  {
    auto t = dbf::Table::open(pro + "category.dbf");
    const int id = t->fieldIndex("ID"), parent = t->fieldIndex("PARENT");
    for (t->goTop(); !t->eof(); t->skip(1)) {
      const int64_t n = int64_t(t->getNumber(id));
      // Categories 1 to 3 are the ones bent into cycles; later numbers keep their parents.
      if (n > 3) continue;
      // The record is locked for the change and released after the commit, because the session
      // opened above works on the same table.
      ASSERT_TRUE(t->lockRecord(t->recNo()));
      // Written directly into the table: 1 gets parent 2, 2 gets parent 1, and 3 gets itself.
      t->setNumber(parent, double(n == 1 ? 2 : n == 2 ? 1 : 3));
      t->commit();
      t->unlockRecord(t->recNo());
    }
  }
  // Collects the first column of the answer as a set, so the order of the rows plays no part in
  // the comparison.
  auto ids = [](const Variant& rows) {
    std::set<int64_t> out;
    for (size_t r = 0; r < rows.rows(); ++r) out.insert(rows.at(r, 0).asInteger());
    return out;
  };
  const struct {
    const char* procedure;
    int64_t from;
    std::set<int64_t> expected;
  } walks[] = {
      {"pro.pro_category_getwithchildren", 1, {1, 2}},
      {"pro.pro_category_getwithchildren", 3, {3}},
      {"pro.pro_category_getfordatasource", 1, {1, 2}},
      {"pro.pro_category_getfordatasource", 3, {3}},
      // The system category 1 and the system templates filed in 1 or 2.
      {"pro.pro_category_syssubfoldersoritems", 1, {1, 3, 4, 5}},
      {"pro.pro_category_syssubfoldersoritems", 3, {}},
  };
  // Each walk has to end and stay within its own cycle: from 1 it meets 2 and comes back to 1,
  // from 3 it finds only 3.
  for (const auto& w : walks) {
    Variant rows;
    std::vector<data::Value> args = {w.from, int64_t(1)};
    // The procedures take different arguments: the one for system contents gets the category and a
    // number, the others the category and three texts.
    if (std::string_view(w.procedure) != "pro.pro_category_syssubfoldersoritems")
      args = {w.from, std::string("N"), std::string(), std::string()};
    ZDFQueryRows(w.procedure, args, rows);
    EXPECT_EQ(ids(rows), w.expected) << w.procedure << " " << w.from;
  }
  // Deleting 1 takes its child 2 along. As 1 is in turn the child of 2, the deletion too has to
  // stop when it comes round.
  ASSERT_TRUE(InCatalogTransaction([&] { return CatalogProc("pro.pro_category_delete", {int64_t(1)}) != 0; }));
  Variant left;
  ZDFQueryRows("pro.pro_category_getwithchildren", {int64_t(0), std::string("N"), std::string(), std::string()}, left);
  EXPECT_EQ(ids(left).count(1) + ids(left).count(2), 0u) << "the cycle went as a whole";
  // Category 3 was not part of that cycle and must survive, even though it has no parent but
  // itself.
  EXPECT_EQ(ids(left).count(3), 1u);
}

TEST_F(Catalog, DataSourcesAreMadeInTheRootAndEditedThroughTheirDialog) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveDataSourceDialog d;
  std::string name = W("Новый источник"), ident = "ZDF.new.one";
  // Name and identifier are captured by reference, so the later change of `ident` is what
  // EditSelected gets from the same handler.
  d.EditDataSource = [&](bool, std::string& n, std::string& i) {
    n = name;
    i = ident;
    return true;
  };
  d.Setup(false, "", false);
  ASSERT_TRUE(d.NewDataSource());
  ASSERT_GE(d.Selected, 0);
  EXPECT_EQ(d.Name, "ZDF.new.one") << "the name edit works with identifiers";
  const auto& made = d.DataSources.at(size_t(d.Entries[size_t(d.Selected)].Item()));
  // No folder was open, so the data source is bound to 0, the number that stands for the catalog's
  // top.
  EXPECT_EQ(made.categories, (BindingSet{0})) << "made in the virtual root";
  ident = "ZDF.new.two";
  // Works on the entry that NewDataSource left selected.
  ASSERT_TRUE(d.EditSelected());
  d.RefreshCatalog();
  bool found = false;
  for (const auto& s : d.DataSources) found |= s.ident == "ZDF.new.two" && s.name == name;
  EXPECT_TRUE(found);

  TzalDataSourceDialog edit(false);
  EXPECT_FALSE(edit.bOK->isEnabled());
  // A name without an identifier is not enough for OK; both have to be filled.
  edit.SetValues("a", "");
  EXPECT_FALSE(edit.bOK->isEnabled());
  edit.SetValues(std::string(120, 'n'), std::string(90, 'i'));
  EXPECT_TRUE(edit.bOK->isEnabled());
  // The window cuts what is longer than the store takes: 120 characters of the name become 100,
  // and 90 of the identifier become 80.
  EXPECT_EQ(edit.Name().size(), 100u);
  EXPECT_EQ(edit.Ident().size(), 80u);
}

// A category deleted with its contents takes the data sources filed only there, except one that a
// remaining template uses (named in another letter case): that one stays, filed at the catalog's
// top where the data-source catalog shows it. A template that goes with the category uses nothing.
TEST_F(Catalog, ADeletedCategoryKeepsOnlyTheDataSourcesATemplateStillUses) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalOpenSaveReportTemplateDialog templates;
  templates.Ask = [](const std::string&) { return true; };
  templates.Setup(false, "", false);
  ASSERT_TRUE(templates.RenameEntry(templates.NewFolder(), W("Временная")));
  Open(templates, "Временная");
  // The number is taken while the folder is open; it serves below as the only binding of the three
  // data sources and as the category to delete.
  const int64_t folder = templates.Categories.at(size_t(templates.CurrentFolder)).id;
  // A template's body as the designer saves it: a data set over the data server naming `ident`.
  auto bodyUsing = [](const char* ident) {
    report::TfrReport report;
    report::TfrPage* page = report.AddPage(report::PageType::Dialog);
    page->Add(std::make_unique<TzalFRZDFDataSet>())->SetDSName(ident);
    return report.SaveToString();
  };
  // This template lies in the folder to be deleted and goes with it, so its use of the data source
  // must not count.
  templates.TemplateBody = bodyUsing("ZDF.temp.gone");
  ASSERT_TRUE(templates.SaveItem(-1, W("Только в удаляемой")));
  templates.GoToFolder(-1, false);
  Open(templates, "Отчеты пользователей");
  // This one lies in another folder and remains. Its spelling "zdf.TEMP.kept" must still be
  // recognised as ZDF.temp.kept.
  templates.TemplateBody = bodyUsing("zdf.TEMP.kept");
  ASSERT_TRUE(templates.SaveItem(-1, W("Остается")));

  TzalOpenSaveDataSourceDialog sources;
  std::string ident;
  sources.EditDataSource = [&](bool, std::string& n, std::string& i) {
    // The same text serves as name and identifier, so the entry can be looked up by its identifier
    // below.
    n = i = ident;
    return true;
  };
  sources.Setup(false, "", false);
  for (const char* made : {"ZDF.temp.gone", "ZDF.temp.kept", "ZDF.temp.alone"}) {
    ident = made;
    ASSERT_TRUE(sources.NewDataSource()) << made;
  }
  for (size_t i = 0; i < sources.DataSources.size(); ++i) {
    if (!sources.DataSources[i].ident.starts_with("ZDF.temp.")) continue;
    // Moves the data source from the top into the folder alone. Otherwise it would have a second
    // place and outlive the folder for that reason.
    ASSERT_TRUE(sources.StoreItemBindings(int32_t(i), BindingSet{int32_t(folder)}));
  }

  // The deletion is done by the store's procedure, without a dialog, so the rule about used data
  // sources is shown to hold in the store itself.
  ASSERT_TRUE(InCatalogTransaction([&] { return CatalogProc("pro.pro_category_delete", {folder}) != 0; }));
  sources.GoToFolder(-1, false);
  sources.RefreshCatalog();
  std::vector<std::string> left;
  for (const auto& d : sources.DataSources)
    if (d.ident.starts_with("ZDF.temp.")) {
      // Stored identifiers may carry blanks at the end, so they are cut before the comparison.
      left.push_back(base::trimmedRight(d.ident));
      // The survivor has lost its deleted category and is bound to the top, where it can still be
      // found. "gone" was used only by a template that went too, and "alone" by none.
      EXPECT_EQ(d.categories, (BindingSet{0})) << d.ident;
    }
  EXPECT_EQ(left, std::vector<std::string>{"ZDF.temp.kept"});
  EXPECT_GE(EntryNamed(sources, "ZDF.temp.kept"), 0) << "shown at the catalog's top";
  templates.RefreshCatalog();
  EXPECT_EQ(TemplateNamed(templates, "Только в удаляемой"), -1);
  EXPECT_GE(TemplateNamed(templates, "Остается"), 0);
}

TEST_F(Catalog, TheDataSourceTableShowsIdentifiersAndEditsAnEntryThroughItsDialog) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  std::string identifier = "demo.stock";
  QStringList headers;
  QString identShown, editCaption;
  bool tableShown = false, listRenamesInPlace = false;
  // The window is modal, so the whole session runs in this timer. The values are copied out,
  // because the window no longer exists when they are checked.
  QTimer::singleShot(0, [&] {
    auto* view = dynamic_cast<TzcoOpenSaveDataSourceView*>(QApplication::activeModalWidget());
    ASSERT_NE(view, nullptr);
    tableShown = view->GetViewStyle() == TzcoOpenSaveDialogView::vsReport && view->lvTable->isVisible();
    for (int c = 0; c < view->items->columnCount(); ++c) headers << view->items->headerData(c, Qt::Horizontal).toString();
    int row = -1;
    for (int r = 0; r < view->Count(); ++r)
      if (view->Item(r)->text() == "Остатки по складам") row = r;
    ASSERT_GE(row, 0);
    view->SetCurrentRow(row);
    identShown = view->items->item(row, 1)->text();
    // F2 in the table: the edit dialog with both values, not the in-place editor.
    QTimer::singleShot(0, [&] {
      auto* edit = dynamic_cast<TzalDataSourceDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(edit, nullptr);
      editCaption = edit->windowTitle();
      edit->SetValues(W("Остатки (склады)"), "ZDF.demo.stock2");
      QTest::mouseClick(edit->bOK, Qt::LeftButton);
    });
    QTest::keyClick(view->lvTable, Qt::Key_F2);
    // Here the edit window has closed again, and the row must already show the new identifier and
    // the new name.
    identShown += "|" + view->items->item(view->CurrentRow(), 1)->text() + "|" + view->Item(view->CurrentRow())->text();
    // In the list the base's in-place renaming applies.
    view->SetViewStyle(TzcoOpenSaveDialogView::vsList);
    QTest::keyClick(view->lvItems, Qt::Key_F2);
    // The active window is still the catalog itself, so no edit window came up: in the list style
    // F2 makes the caption editable.
    listRenamesInPlace = view->Item(view->CurrentRow())->isEditable() && QApplication::activeModalWidget() == view;
    QTest::mouseClick(view->bCancel, Qt::LeftButton);
  });
  // Cancel ends the choice of a data source, but the edit was stored when its own window was
  // confirmed, as the fresh dialog below shows.
  EXPECT_FALSE(SelectDataSource(identifier));
  EXPECT_TRUE(tableShown);
  EXPECT_EQ(headers, (QStringList{"Название", "Источник данных", "Наименование"}));
  EXPECT_EQ(identShown, "demo.stock|ZDF.demo.stock2|Остатки (склады)");
  EXPECT_EQ(editCaption, "Источник данных ЗОРВ (редактирование)");
  EXPECT_TRUE(listRenamesInPlace);
  TzalOpenSaveDataSourceDialog d;
  d.Setup(false, "", false);
  bool stored = false;
  for (const auto& s : d.DataSources) stored |= s.ident == "ZDF.demo.stock2" && s.name == W("Остатки (склады)");
  EXPECT_TRUE(stored) << "the store has the new name and identifier";
}

TEST_F(Catalog, EnterInTheCategoryChoiceOpensAFolderAndLeavesAnItemAloneWhileOkIsOff) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  CategoryChoice choice;
  // With tick boxes the ticked category is the choice, so a selected row alone leaves OK disabled.
  choice.checkBoxes = true;
  bool stayed = false, okOff = false;
  QString selected, afterFolder;
  QTimer::singleShot(0, [&] {
    auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
    ASSERT_NE(view, nullptr);
    int item = -1, folder = -1;
    for (int r = 0; r < view->Count(); ++r) {
      if (view->Item(r)->text() == "Отчеты пользователей") item = r;
      if (view->Item(r)->text() == "Склад") folder = r;
    }
    ASSERT_GE(item, 0);
    ASSERT_GE(folder, 0);
    view->SetCurrentRow(item);
    okOff = !view->bOK->isEnabled();
    view->lvItems->setFocus();
    // Return on an item would normally accept it. With OK disabled the key must do nothing: the
    // window stays and the selection does not move.
    QTest::keyClick(view->lvItems, Qt::Key_Return);
    stayed = view->isVisible() && view->result() != QDialog::Accepted;
    selected = view->Item(view->CurrentRow())->text();
    view->SetCurrentRow(folder);
    // Return on a folder opens it whether OK is enabled or not, and the folder box then shows its
    // name.
    QTest::keyClick(view->lvItems, Qt::Key_Return);
    afterFolder = view->cbFolders->currentText();
    QTest::mouseClick(view->bCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(ShowSelectCategoryDialog(choice));
  EXPECT_TRUE(okOff) << "nothing ticked";
  EXPECT_TRUE(stayed) << "Enter did not close the dialog";
  EXPECT_EQ(selected, "Отчеты пользователей") << "nor moved the selection";
  EXPECT_EQ(afterFolder, "Склад") << "a folder opens on Enter";
}

// The default-template dialog through its window: the ticked template is the choice, so OK with
// nothing ticked is taken only as taking away the tick the dialog opened with; with nothing to take
// away it says so and stays open.
TEST_F(Catalog, TheDefaultTemplateDialogClosesWithoutATickOnlyToClearTheStoredDefault) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  {
    // The program's own template dialog in place of the fixture's answer.
    ReportStoreHost fixtureHost = StoreHost();
    ResetStoreHost();
    auto realDialog = StoreHost().SelectReportTemplate;
    StoreHost() = fixtureHost;
    StoreHost().SelectReportTemplate = realDialog;
  }
  struct Case {
    const char* what;
    bool storedBefore;           // a default stored before: the dialog opens with it ticked
    std::vector<int> keys;       // pressed in the list after the dialog shows; Return is OK
    bool okButton;               // then OK by its button
    size_t warned;               // "must tick" warnings seen
    bool closes;
    const char* storedAfter;     // the default stored afterwards, if any
  } cases[] = {
      {"a row selected, none ticked: OK stays open", false, {Qt::Key_Down, Qt::Key_Return}, true, 2, false, nullptr},
      {"a row selected, then ticked: it is the one stored", false,
       {Qt::Key_Down, Qt::Key_Return, Qt::Key_Space, Qt::Key_Return}, false, 1, true, demo::kUserTemplateGuid},
      {"the stored tick taken away: the default goes", true, {Qt::Key_Space}, true, 0, true, nullptr},
  };
  const std::string mustTick = W("Необходимо пометить шаблон отчета.");
  for (const Case& c : cases) {
    // In the first case Return and the OK button warn once each, which makes 2, and the window
    // stays. In the second, Return warns, Space ticks the row, and the next Return accepts it. In
    // the third, Space removes the tick the window opened with, and OK accepts that without a
    // warning.
    SCOPED_TRACE(c.what);
    // The stored defaults are kept in one shared object, so each case has to start from an empty
    // one.
    FakeDefaultRep::Get() = FakeDefaultRep{};
    if (c.storedBefore)
      FakeDefaultRep::Get().rows.push_back({1, {DefaultRepUserCode(ActiveConfig.UserCode), demo::kUserTemplateGuid,
                                                ActiveConfig.DB_WORK_GUID, demo::kGoodsCategoryGuid, true}});
    warnings.clear();
    bool stillOpen = true;
    QString caption;
    QTimer::singleShot(0, [&] {
      auto* view = dynamic_cast<TzcoOpenSaveDialogView*>(QApplication::activeModalWidget());
      ASSERT_NE(view, nullptr);
      caption = view->windowTitle();
      QWidget* list = view->ActiveList();
      list->setFocus();
      for (int key : c.keys) QTest::keyClick(list, Qt::Key(key));
      if (c.okButton && view->isVisible()) QTest::mouseClick(view->bOK, Qt::LeftButton);
      // The state is noted before Cancel is pressed. Cancel is needed because a window left open
      // would keep SetTemplateDefault from returning.
      stillOpen = view->isVisible();
      if (stillOpen) QTest::mouseClick(view->bCancel, Qt::LeftButton);
    });
    TFastReportComm::SetTemplateDefault(demo::kGoodsCategoryGuid, 1);
    EXPECT_EQ(caption, "Укажите умалчиваемый шаблон");
    // Only the message about the missing tick is counted; any other warning would not disturb the
    // number.
    EXPECT_EQ(size_t(std::count(warnings.begin(), warnings.end(), mustTick)), c.warned);
    EXPECT_EQ(!stillOpen, c.closes);
    const auto& rows = FakeDefaultRep::Get().rows;
    if (!c.storedAfter) {
      // No default is left: either none was ever stored, or the removed tick deleted the one put
      // in at the start of the case.
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values.templateGuid, c.storedAfter) << "the row Down selected and Space ticked";
  }
}

TEST_F(Catalog, TheCatalogsShowTheSharedPicturesOnceTheEnvironmentMadeThem) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // The pictures are made by SetEnvironment, so the dialogs and views have to come after it to
  // have any.
  ASSERT_NE(TzcoCommonImages::Instance(), nullptr);
  TzalOpenSaveReportTemplateDialog d;
  d.Setup(false, "", false);
  TzcoOpenSaveDialogView view(d, W("Открыть|Сохранить"));
  for (QToolButton* b : {view.bBack, view.bUp, view.bNewFolder, view.bView}) EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
  ASSERT_GT(view.Count(), 0);
  EXPECT_FALSE(view.Item(0)->icon().isNull()) << "a folder's picture";
  EXPECT_FALSE(view.cbFolders->itemIcon(0).isNull()) << "the root's picture";
  // Frees the shared pictures while the view is still there; the check after it looks at the
  // shared object only.
  ResetReportEnvironment();
  EXPECT_EQ(TzcoCommonImages::Instance(), nullptr) << "freed with the environment";
}

// The demo's data-source entries name classes the data server serves: a data set given one in the
// designer opens when Active is ticked in the inspector. One that names no class says so, and the
// inspector shows Active as the data set is: closed.
TEST_F(Catalog, TheDemoDataSourcesOpenFromTheInspectorAndAFailedOpenShowsClosed) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  std::map<std::string, std::string> idents;  // by name
  {
    auto t = dbf::Table::open(ActiveConfig.DB_PRO_PATH + "datasrc.dbf");
    // Read from the table file, so the test uses the identifiers the demo really contains and not
    // a copy of them.
    for (t->goTop(); !t->eof(); t->skip(1)) idents[t->getTrim(t->fieldIndex("NAME"))] = t->getTrim(t->fieldIndex("IDENT"));
  }
  ASSERT_TRUE(idents.count(W("Остатки по складам")));
  std::vector<std::string> told;
  // Catches the message boxes and answers OK at once; a real box would wait for a user. The hook
  // is shared by the whole process, so the earlier one is kept and put back at the end.
  auto previous = ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    told.push_back(p.text);
    return ui::mrOk;
  });
  const struct {
    std::string dsName;
    bool opens;
  } cases[] = {{idents[W("Остатки по складам")], true}, {"ZDF.demo.stock", false}};
  for (const auto& c : cases) {
    told.clear();
    report::TfrReport report;
    report::TfrPage* page = report.AddPage(report::PageType::Dialog);
    auto made = report::frFindObjectClass("TzalFRZDFDataSet")->create();
    auto* object = static_cast<TzalFRZDFDataSet*>(made.get());
    object->Name = "Stock";
    object->SetDSName(c.dsName);
    page->Objects.push_back(std::move(made));
    report::TfrDesignerForm form(report, nullptr);
    form.show();
    form.Select(object);
    QTableWidgetItem* active = nullptr;
    // The inspector's rows are found by the property name in the first column, as their order is
    // not fixed here.
    for (int r = 0; r < form.Inspector->rowCount(); ++r)
      if (form.Inspector->item(r, 0)->text() == "Active") active = form.Inspector->item(r, 1);
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->checkState(), Qt::Unchecked);
    // Ticking the box sets the property, and this is the moment when the data set tries to open.
    active->setCheckState(Qt::Checked);
    // Compared with the data set and not with the click: after a failed open the box must have
    // gone back to unticked, or the inspector would claim an open data set.
    EXPECT_EQ(active->checkState(), c.opens ? Qt::Checked : Qt::Unchecked) << c.dsName;
    EXPECT_EQ(object->DataSet().Active(), c.opens) << c.dsName;
    if (c.opens) {
      EXPECT_TRUE(told.empty()) << c.dsName << ": " << (told.empty() ? "" : told[0]);
      EXPECT_GT(object->DataSet().RecordCount(), 0) << c.dsName;
    } else {
      ASSERT_EQ(told.size(), 1u) << c.dsName;
      EXPECT_NE(told[0].find(W("Указано не существующее имя источника")), std::string::npos) << told[0];
    }
  }
  ui::setMessageBoxHook(previous);
}

TEST(DSNameEditor, TheCatalogsChoiceReplacesTheNameUnlessOnlyItsCaseDiffers) {
  TzalFRZDFDataSet object;
  object.SetDSName("ZDF.demo.stock");
  std::string answer;
  bool ok = true;
  // The catalog is a replaceable function that all data-source editors share. It reads `answer`
  // and `ok` at each call, so the cases only have to set those two.
  DataSourceCatalog() = [&](std::string& id) {
    id = answer;
    return ok;
  };
  struct Case {
    const char* answer;
    bool ok, changed;
    const char* after;
  };
  // The cases are a choice that differs in letter case only, a cancelled one, and a real one. The
  // object is not rebuilt between them, so the first two must leave the old spelling for the next.
  for (const Case& c : {Case{"zdf.DEMO.STOCK", true, false, "ZDF.demo.stock"}, Case{"ZDF.other", false, false, "ZDF.demo.stock"},
                        Case{"ZDF.other", true, true, "ZDF.other"}}) {
    answer = c.answer;
    ok = c.ok;
    EXPECT_EQ(object.EditProperty("DSNAME"), c.changed) << c.answer;
    EXPECT_EQ(object.DSName(), c.after);
  }
  // Only the data-source name is edited through the catalog, so the SQL property reports no
  // change.
  EXPECT_FALSE(object.EditProperty("SQL"));

  // The data-source object of the dialog page takes the catalog's choice the same way (its
  // DSName editor did nothing).
  TzalFRZDADataSet source;
  source.SetProp("DSName", std::string("Orders"));
  for (const Case& c : {Case{"ORDERS", true, false, "Orders"}, Case{"Goods", false, false, "Orders"},
                        Case{"Goods", true, true, "Goods"}}) {
    answer = c.answer;
    ok = c.ok;
    EXPECT_EQ(source.EditProperty("DSNAME"), c.changed) << c.answer;
    EXPECT_EQ(source.DSName, c.after);
    // The name is also what the data set inside is made for. If it kept the old class name, the
    // object would show one source and read another.
    EXPECT_EQ(source.DataSet()->GetDSClassName(), c.after) << "the data set made anew for the name";
  }
  // The handler refers to variables of this test, so it must not stay behind when the test ends.
  // The empty function also serves the last check.
  DataSourceCatalog() = nullptr;
  EXPECT_FALSE(source.EditProperty("DSNAME")) << "no catalog: nothing to choose from";
}

// ---- Pick lists and barcodes ---------------------------------------------------------------------

TEST_F(Catalog, PickListsTakeASingleRowAutomaticallyAndFallBackWhenCancelled) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // The code comes back padded with blanks, hence the trimming. One row and the automatic mode
  // mean that no list is shown.
  EXPECT_EQ(base::trimmed(ChooseAlgorithm("00000001", true)), "ST01");
  EXPECT_TRUE(picks.empty());
  // Without the automatic mode even a single row is offered. Cancelling gives ten blanks, the
  // width of the code, so the caller gets a blank code and not an empty string.
  EXPECT_EQ(ChooseAlgorithm("00000001", false), std::string(10, ' '));
  EXPECT_EQ(picks, std::vector<std::string>{W("Выбор алгоритма")});
  EXPECT_EQ(ChooseAlgorithm("99999999", false), std::string(10, ' ')) << "no rows: nothing asked";
  EXPECT_EQ(picks.size(), 1u);
  pickRow = 1;
  // The automatic mode applies to a single row only; with two there is a real choice, and the list
  // appears.
  EXPECT_EQ(base::trimmed(ChooseVariant(true)), "001") << "two rows: asked even when automatic";
  EXPECT_EQ(picks.back(), W("Выбор варианта"));
  // The quotes in the value are written as Chr(34) pieces, so the text between them stays part of
  // the literal and does not become a condition of the query.
  EXPECT_EQ(AlgorithmQuery("0\") or (\"1"),
            "SELECT FormId as Code, Name, FullName FROM taxi_expprg where formacode=\"0\"+Chr(34)+\") or (\"+Chr(34)+\"1\"");
}

TEST_F(Catalog, TheBarcodeButtonsRunTheScriptForTheFormsPeriodAndPlaceItsFile) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport report;
  // The form code and the period in the expected calls belong to this archived variant, so the
  // report only has to name it.
  report.ReportData.VariantGuid = G(demo::kArchivedVariantGuid);
  report.PreparedPages.AddPage(794, 1123, 0, {});
  struct Case {
    int action;
    const char* block;
  };
  // Actions 4 and 5 run the same script for the same period; 5 only adds two further arguments at
  // the end.
  for (const Case& c : {Case{4, "{|| crtrun('taxi', 'from_fr', 'ST01', '2026', '3', '', .t.)}"},
                        Case{5, "{|| crtrun('taxi', 'from_fr', 'ST01', '2026', '3', '', .t., nil, .F.)}"}}) {
    shellAnswer = "codes.txt";
    shellCalls.clear();
    informations.clear();
    PreviewActionHandler(report, c.action, report.PreparedPages);
    EXPECT_EQ(shellCalls, std::vector<std::string>{c.block});
    EXPECT_EQ(informations, std::vector<std::string>{W("Сгенерирован файл: codes.txt")});
  }
  // Both actions gave the returned file on to be placed in the report.
  EXPECT_EQ(placedBarcodes, (std::vector<std::string>{"codes.txt", "codes.txt"}));
  shellAnswer = "  ";
  // The answer of blanks means that no file was made, so the number of placed files stays at 2.
  PreviewActionHandler(report, 4, report.PreparedPages);
  EXPECT_EQ(placedBarcodes.size(), 2u) << "a blank answer places nothing";

  // Stands for an export that fails. The exception must end in PreviewActionHandler as a warning,
  // because the preview that calls it expects none.
  StoreHost().ExportTextFile = [](report::TfrReport&, report::TfrPreparedPages&) {
    throw std::runtime_error("no room for the file");
  };
  PreviewActionHandler(report, 3, report.PreparedPages);
  EXPECT_EQ(warnings, std::vector<std::string>{"no room for the file"}) << "shown, not passed into the preview";
  warnings.clear();

  ResetStoreHost();  // the real shell call: the resolver has no RunBlueFunction
  // The reset also removed the fixture's message and list handlers. Both are set again, so that no
  // real window opens and the warning can be read.
  StoreHost().Warning = [this](const std::string&, const std::string& text) { warnings.push_back(text); };
  StoreHost().PickRow = [](data::DataSet&, const PickList&) { return false; };
  PreviewActionHandler(report, 4, report.PreparedPages);
  EXPECT_EQ(warnings, std::vector<std::string>{W("Не удалось обнаружить функцию RunBlueFunction!")});
}

// ---- What the report side reaches through the store ----------------------------------------------

TEST_F(Catalog, TheReportSideRunsTheStoresProceduresAndReadsItsQueries) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TzalReportEnvironment* env = GetReportNeighbours().environment;
  // The report side knows the store only through this interface, so the test first makes sure that
  // it is the store's own object.
  ASSERT_EQ(env, &TheStoreReportEnvironment());
  // Two runs with the same report and cell names but with the columns 3 and 4: the second must
  // replace the first, which leaves one row with 4.
  for (int64_t column : {3, 4}) {
    std::vector<data::Value> values{std::string(demo::kSystemTemplateGuid), std::string("N"), std::string("Total"),
                                    std::string("Row"), column, std::string(""), std::string("01001")};
    env->RunProcedure("pro.SaveReportToVarExp", values);
  }
  // The settings live in the system database; the enterprise's stays current through the read.
  const std::string current = ZDAEnvironment().Session->CurrentDatabase();
  // The check would prove nothing if the system database were already the current one.
  ASSERT_NE(current, ZDAEnvironment().Session->OpenDatabases().front());
  ReadAllResult rows = env->ReadAll("zdfQueryDS", {std::string("select name, col from zorv5pro!expsetting")});
  EXPECT_EQ(ZDAEnvironment().Session->CurrentDatabase(), current);
  ASSERT_EQ(rows.rows.size(), 1u) << "the same view's setting is replaced";
  EXPECT_EQ(report::ToInt64(rows.rows[0][rows.Column("COL")]), 4);
  // The GUID and the flag go in; the five empty values are places for the answer, which
  // RunProcedure writes back into the same vector.
  std::vector<data::Value> info{std::string(demo::kSystemTemplateGuid), false, {}, {}, {}, {}, {}};
  env->RunProcedure("pro.get_formainfo", info);
  EXPECT_TRUE(data::IsNull(info[2])) << "the demo template names no form";
  EXPECT_EQ(env->Value("ZorvDBType"), "N");
  EXPECT_EQ(env->Value("ProPath"), ZDAEnvironment().ProPath);
}

TEST(VMSessionHandle, OneIdPerSessionAndOnlyLiveIdsLeadBack) {
  // Only the addresses are used, as two distinct sessions. They are never followed, so any object
  // will do.
  int first = 0, second = 0;
  auto* a = reinterpret_cast<DynVMSession*>(&first);
  auto* b = reinterpret_cast<DynVMSession*>(&second);
  const int32_t ida = VMSessionHandle(a);
  EXPECT_NE(ida, 0);
  // Asking again for the same session gives the same number and does not make a new one.
  EXPECT_EQ(VMSessionHandle(a), ida);
  EXPECT_NE(VMSessionHandle(b), ida);
  EXPECT_EQ(VMSessionOf(ida), a);
  // A number that was not given out leads to null and not to a wrong session; in the other
  // direction a null session gets 0.
  EXPECT_EQ(VMSessionOf(ida + 1000), nullptr);
  EXPECT_EQ(VMSessionHandle(nullptr), 0);
}

TEST(WaitWindow, ASmallBoxWhoseAnimationStopsAtItsEighthFrame) {
  TWaitFRForm form;
  EXPECT_EQ(form.size(), QSize(211, 46));
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Формирование данных"));
  EXPECT_EQ(form.Panel->text(), QString::fromUtf8("Выполняется запрос данных"));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  // Waits in small steps for at most 5 seconds, so the test goes on as soon as the last frame is
  // reached and does not hang if it never is.
  for (int waited = 0; waited < 5000 && form.Frame() < TWaitFRForm::kLastFrame; waited += 50) QTest::qWait(50);
  // A further wait after the last frame: an animation that started over or ran on would show
  // another number in the check below.
  QTest::qWait(300);
  EXPECT_EQ(form.Frame(), TWaitFRForm::kLastFrame);
}

}  // namespace
}  // namespace zorv::test
