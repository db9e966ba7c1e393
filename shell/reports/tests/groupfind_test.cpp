// Group processing of cells (scopes, @1 and @2, the checked renames, errors) and the search in a
// report's scripts.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "platform/report/names.h"
#include "platform/report/render.h"
#include "platform/ui/dialogs.h"
#include "shell/reportstore/tests/filedialog.h"
#include "shell/reports/ATFindForm.h"
#include "shell/reports/frAlgo.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "savequestion.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::QText;
using report::test::cp;

// Gives each test a page with three cells and two bases, and answers every message box through the
// hook. The texts land in boxes, and the reply is read from answer at the moment of the call, so a
// test can change it between runs.
class GroupTest : public testing::Test {
protected:
  // Each test its own settings: ctest runs the tests of this file at the same time.
  base::testing::TempDir dir_;
  void SetUp() override {
    base::setRegistryPath(base::Hive::CurrentUser, dir_ / "algo_user.reg");
    previous_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back(p.text);
      return answer;
    });
    page = report.AddPage();
    // The cells are placed from right to left: Cell1 at x 110, Cell2 at 60, Cell3 at 10. Reading
    // order therefore differs from the order of creation, and a list that merely kept the latter
    // would be noticed.
    for (int i = 0; i < 3; ++i) cells.push_back(page->AddMemo("Cell" + std::to_string(i + 1), 10 + 50 * (2 - i), 10, 40, 20, "c"));
    for (int i = 0; i < 2; ++i) bases.push_back(page->AddMemo("Base" + std::to_string(i + 1), 10 + 50 * i, 100, 40, 20, "b"));
  }
  // Both the hook and the name check outlive a test. A hook left in place would call into a
  // destroyed fixture, and a check left on would change how later tests may name objects.
  void TearDown() override {
    ui::setMessageBoxHook(previous_);
    report::NameCheckEnabled() = false;
  }
  // AddCells takes what is selected in the designer, so the old selection is cleared first and the
  // objects are added to it one by one.
  void Fill(report::TfrDesignerForm& designer, TfrmAlgo& algo, QListWidget* list, const std::vector<report::TfrMemoView*>& objects) {
    designer.ClearSelection();
    for (auto* o : objects) designer.Select(o, true);
    algo.AddCells(list, true);
  }
  // Looks through all the boxes, for runs where a question or a completion box may stand before or
  // after the wanted one.
  bool Said(const std::string& piece) const {
    for (const std::string& b : boxes)
      if (b.find(piece) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Items(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(report::FromQText(list->item(i)->text()));
    return out;
  }

  report::TfrReport report;
  report::TfrPage* page = nullptr;
  std::vector<report::TfrMemoView*> cells, bases;
  std::vector<std::string> boxes;
  int answer = ui::mrYes;

private:
  ui::MessageBoxHook previous_;
};

// With nothing selected AddCells only shows a message. In the ListOnly scope the script runs once
// per listed cell with @1 standing for it, asks no question, and ends with a single completion
// box. The bases are not in the list and stay visible.
TEST_F(GroupTest, ListedCellsInReadingOrderRunTheScript) {
  report::TfrDesignerForm designer(report);
  TfrmAlgo algo(designer);
  algo.AddCells(algo.lbHost, true);
  EXPECT_EQ(boxes, std::vector<std::string>{cp("Необходимо выбрать ячейки!")});
  Fill(designer, algo, algo.lbHost, cells);
  EXPECT_EQ(Items(algo.lbHost), (std::vector<std::string>{"Cell3", "Cell2", "Cell1"})) << "left to right";
  algo.cmbScope->setCurrentIndex(TfrmAlgo::ListOnly);
  algo.Script->setPlainText("begin @1.Visible := False end");
  boxes.clear();
  ASSERT_TRUE(algo.Run());
  for (auto* c : cells) EXPECT_FALSE(c->Visible) << c->Name;
  EXPECT_TRUE(bases[0]->Visible);
  EXPECT_EQ(boxes, std::vector<std::string>{cp("Выполнение скрипта завершено!")});
  EXPECT_FALSE(report::NameCheckEnabled()) << "the check is off again";

  boxes.clear();
  // ListOnly has no second object to put in place of @2, so the run is refused with a message that
  // names the macro.
  algo.Script->setPlainText("begin @1.Visible := @2.Visible end");
  EXPECT_FALSE(algo.Run());
  EXPECT_NE(boxes.front().find(cp("недопустимо использование макроподстановки @2")), std::string::npos);
}

// The pop-up menu of a list, as it shows: what each item offers at that moment.
TEST_F(GroupTest, AListsMenuOffersOnlyWhatCanBeDone) {
  report::TfrDesignerForm designer(report);
  TfrmAlgo algo(designer);
  // The menu blocks inside the signal until it closes, so a timer reads it from within and then
  // closes it. The result keeps two cases apart: "no menu" when none appeared, and an empty text
  // when one appeared with every item disabled.
  auto offered = [&](QListWidget* list) {
    std::string out = "no menu";
    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu && ++ticks < 300) return;
      poll.stop();
      if (!menu) return;
      out.clear();
      for (QAction* a : menu->actions())
        if (a->isEnabled()) out += (out.empty() ? "" : ",") + report::FromQText(a->text());
      menu->close();
    });
    poll.start(10);
    emit list->customContextMenuRequested(QPoint(5, 5));
    // Needed when the signal returns without having shown a menu: the timer must not go on to
    // catch a later one.
    poll.stop();
    return out;
  };
  EXPECT_EQ(offered(algo.lbHost), "") << "an empty list, nothing chosen on the page";
  Fill(designer, algo, algo.lbHost, cells);
  EXPECT_EQ(offered(algo.lbHost), cp("Очистить,Заполнить,Добавить"));
  // A current row is what enables the delete item. It stays current later, when the designer's
  // selection is cleared, so that item is still offered then.
  algo.lbHost->setCurrentRow(1);
  EXPECT_EQ(offered(algo.lbHost), cp("Удалить,Очистить,Заполнить,Добавить"));
  designer.ClearSelection();
  EXPECT_EQ(offered(algo.lbHost), cp("Удалить,Очистить")) << "nothing chosen: the list cannot be filled anew";
  EXPECT_EQ(offered(algo.lbBase), "");
  EXPECT_EQ(Items(algo.lbHost), (std::vector<std::string>{"Cell3", "Cell2", "Cell1"}));
}

// Three cells against two bases make uneven lists, so the run asks first. "No" runs nothing; "yes"
// pairs by position up to the shorter list, Cell3 with Base1 and Cell2 with Base2, and Cell1 is
// left out.
TEST_F(GroupTest, PairsRunOverTheShorterListAfterAskingAndRenamesAreChecked) {
  report::TfrDesignerForm designer(report);
  TfrmAlgo algo(designer);
  Fill(designer, algo, algo.lbHost, cells);
  Fill(designer, algo, algo.lbBase, bases);
  algo.cmbScope->setCurrentIndex(TfrmAlgo::WithBase);
  std::vector<std::string> ran;
  const auto interpreter = algo.RunInContext;  // the window's own, kept for the second half
  // Records the script instead of running it, which shows the text after @1 and @2 have been
  // replaced by the names of each pair.
  algo.RunInContext = [&](report::TfrView& object, const std::string& script) { ran.push_back(object.Name + ":" + script); };
  algo.Script->setPlainText("@1=@2");
  answer = ui::mrNo;
  EXPECT_FALSE(algo.Run());
  EXPECT_TRUE(ran.empty());
  EXPECT_NE(boxes.back().find(cp("Выполнить цикл по меньшему списку?")), std::string::npos);
  answer = ui::mrYes;
  ASSERT_TRUE(algo.Run());
  EXPECT_EQ(ran, (std::vector<std::string>{"Cell3:Cell3=Base1", "Cell2:Cell2=Base2"}));

  // The real interpreter: a good name is taken and shown; a blank or a taken name is refused.
  algo.RunInContext = interpreter;
  boxes.clear();
  // The first pair renames Cell3 to "N" + "Base1", the second Cell2 to "NBase2". The list must
  // show the new names, since the following runs find their objects through it.
  algo.Script->setPlainText("begin @1.Name := 'N' + @2.Name end");
  ASSERT_TRUE(algo.Run());
  EXPECT_EQ(Items(algo.lbHost), (std::vector<std::string>{"NBase1", "NBase2", "Cell1"}));
  boxes.clear();
  algo.Script->setPlainText("begin @1.Name := 'a b' end");
  algo.Run();
  // cells[2] is the object created as Cell3 and first in the list. It keeps the name from the run
  // before, so the refused name was not applied even in part.
  EXPECT_EQ(cells[2]->Name, "NBase1");
  EXPECT_TRUE(Said(cp("не может содержать символ \" \"")));
  boxes.clear();
  // The name is still held by the third cell, which no pair reaches, so it is taken when the first
  // object asks for it.
  algo.Script->setPlainText("begin @1.Name := 'Cell1' end");
  algo.Run();
  EXPECT_TRUE(Said(cp("Имя объекта должно быть уникально!")));
}

TEST_F(GroupTest, AllObjectsScopeAsksAndAnErrorStopsWithoutTheCompletionBox) {
  report::TfrDesignerForm designer(report);
  {
    TfrmAlgo algo(designer);
    algo.cmbScope->setCurrentIndex(TfrmAlgo::AllObjects);
    // The lists play no part when all objects are processed, so the panel around the list is
    // disabled.
    EXPECT_FALSE(algo.lbHost->parentWidget()->isEnabled());
    algo.Script->setPlainText("begin @1.NoSuchProperty := 1 end");
    ASSERT_FALSE(algo.Run());
    // The page holds five memos and none of them has the property, yet only one error comes: the
    // run stops at the first failure.
    ASSERT_EQ(boxes.size(), 2u) << "the question, then the error; no completion box";
    EXPECT_NE(boxes[1].find(cp("Выполнение скрипта прервано из-за ошибки.")), std::string::npos);
  }
  // The block above has destroyed the first window, so the new one can only know the scope from
  // the saved settings.
  TfrmAlgo again(designer);
  EXPECT_EQ(again.cmbScope->currentIndex(), TfrmAlgo::AllObjects) << "the scope is kept per user";
}

// The script is saved where the person says, with ".txt" when the name has no extension (a dot in a
// folder's name is none), and a save that fails says so instead of passing for done.
TEST_F(GroupTest, SavingTheScriptAddsTheExtensionAndReportsAFailure) {
  report::TfrDesignerForm designer(report);
  TfrmAlgo algo(designer);
  algo.Script->setPlainText(QText(cp("begin @1.Visible := False end { скрыть }")));
  // The action blocks in the save dialog, so a timer waits for it and types the name. After 500
  // ticks without a dialog the timer stops and the test fails.
  auto save = [&](const std::string& typed) {
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog && ++ticks < 500) return;
      poll.stop();
      ASSERT_NE(dialog, nullptr) << "no save dialog";
      test::ChooseInFileDialog(*dialog, typed);
    });
    poll.start(10);
    algo.findChild<QAction*>("sbSave")->trigger();
  };
  // Writes a plain file named note inside v1.2. It serves twice: the folder now exists for the
  // good save, and the file's own path, used as a folder, makes the second save fail.
  const std::string folder = dir_.write("v1.2/note", "a file, no folder");
  // The only dot is in the folder's name, so the file still counts as having no extension and is
  // saved as script.txt.
  save(dir_ / "v1.2/script");
  EXPECT_EQ(base::readFile(dir_ / "v1.2/script.txt"), cp("begin @1.Visible := False end { скрыть }"));
  EXPECT_TRUE(boxes.empty());
  save(folder + "/script.txt");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(cp("Не удалось сохранить файл ")), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(cp("script.txt\nПапка не найдена")), std::string::npos) << "the reason in Russian: " << boxes[0];

  // The extension is the dialog's own: a name whose ".txt" is there is asked about first, and "no"
  // keeps that file.
  ASSERT_TRUE(base::writeFileAtomic(dir_ / "v1.2/script.txt", "kept"));
  EXPECT_TRUE(test::AnswerSaveDialog([&] { algo.findChild<QAction*>("sbSave")->trigger(); }, dir_ / "v1.2/script",
                                     QMessageBox::No))
      << "script.txt was there";
  EXPECT_EQ(base::readFile(dir_ / "v1.2/script.txt"), "kept");
}

// One result comes per object, and its lines hold just the matching ones, unchanged and with their
// indent. "sum" finds "Sum(1)" in the page's script and "[SUM(x)]" in the memo, but not the memo's
// second line, which has the word in Cyrillic letters.
TEST(FindInScripts, LatinWithoutCaseCyrillicWithCaseAndPageScripts) {
  report::TfrReport report;
  report::TfrPage* page = report.AddPage(report::PageType::Dialog);
  page->Script = {"begin", "  Total := Sum(1);", "end"};
  page->AddMemo("Amount", 0, 0, 10, 10, cp("Итого: [SUM(x)]\r\nСумма прописью"));
  page->AddMemo("Other", 0, 0, 10, 10, "nothing");
  std::vector<FindResult> found = FindInReport(report, "sum");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].type, "TfrPage");
  EXPECT_EQ(found[0].object, cp("Стр.1"));
  EXPECT_EQ(found[0].lines, std::vector<std::string>{"  Total := Sum(1);"});
  EXPECT_EQ(found[1].object, "Amount");
  EXPECT_EQ(found[1].lines, std::vector<std::string>{cp("Итого: [SUM(x)]")});
  EXPECT_EQ(FindInReport(report, cp("сумма")).size(), 0u) << "Cyrillic keeps its case";
  EXPECT_EQ(FindInReport(report, cp("Сумма")).size(), 1u);

  TatFRFindForm form(report);
  form.edtSearchText->setText("TOTAL");
  form.btFind->click();
  ASSERT_EQ(form.lvResult->topLevelItemCount(), 1);
  EXPECT_EQ(form.lvResult->topLevelItem(0)->text(2), "TfrPage");
  // Making a row current is what fills the text box below the results, so the lines are read only
  // after this.
  form.lvResult->setCurrentItem(form.lvResult->topLevelItem(0));
  EXPECT_EQ(form.Memo1->toPlainText(), "  Total := Sum(1);");
}

// A data set's parameters take report expressions: where a dialog's value goes is found there too.
TEST(FindInScripts, ADataSetsParameterExpressionsAreSearched) {
  report::TfrReport report;
  report::TfrPage* page = report.AddPage(report::PageType::Dialog);
  auto* data = page->Add(std::make_unique<TzalFRZDADataSet>());
  data->Name = "Goods";
  // One parameter of the three holds the searched text, and the found line is built from its name
  // and its expression. The empty expression must do no harm and add no line.
  data->ParamExpressions = {{"grp", "[Dialog.GroupEdit.Text]"}, {"store", "1"}, {"none", ""}};
  std::vector<FindResult> found = FindInReport(report, "groupedit");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].object, "Goods");
  EXPECT_EQ(found[0].type, "TzalFRZDADataSet");
  EXPECT_EQ(found[0].lines, std::vector<std::string>{cp("Параметр \"grp\" = [Dialog.GroupEdit.Text]")});
  // Searched by name, the object gives its name as the found line, again without regard to the
  // case of Latin letters.
  found = FindInReport(report, "GOODS");
  ASSERT_EQ(found.size(), 1u) << "its name as for any object";
  EXPECT_EQ(found[0].lines, std::vector<std::string>{"Goods"});
}

}  // namespace
}  // namespace zorv
