// The section tree editor: a new object, the commands, the drag rule and the object's properties.
#include <QAction>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/report/designer.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/z5NalogTreeForm.h"
#include "taxfixture.h"

namespace zorv {
namespace {

using report::W;

// Works the section tree editor with its own buttons, keys and mouse and checks the outcome as
// tree text. In that text a section is an unindented line, its objects follow on lines begun with
// a tab, and lines end in CR LF. Every test builds this report of three objects on one page; a
// form over it gets a tree from SetTreeText or auto fill, a node is chosen with Select or the
// keys, and GetTreeText shows the order a command left. Confirm, AskText and the modal hook give
// the answers a user would.
struct Fixture {
  Fixture() {
    auto* page = report.AddPage();
    test::AddExternal(*page, "A", 0, 0, "", "AA0001")->ArrayNum = "05";
    test::AddExternal(*page, "B", 0, 20, "", "AA0002");
    // The only object with this flag switched off: row 4 of its grid reads 0, where A's reads -1.
    test::AddExternal(*page, "C", 0, 40, "", "BB0001")->SaveInArxiv = false;
  }
  // Constructed before the report and destroyed after it, as members follow declaration order; the
  // constructor body adds the objects once both exist.
  test::TaxObjects registered;
  report::TfrReport report;
};

TEST(NalogTreeForm, ANewObjectShowsTheDefaultSectionOnly) {
  Fixture f;
  Tz5NalogTreeForm form(f.report);
  ASSERT_EQ(form.TreeView->topLevelItemCount(), 1);
  EXPECT_EQ(form.TreeView->topLevelItem(0)->text(0), QString::fromUtf8("Общий"));
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\n"));
}

TEST(NalogTreeForm, CommandsFollowTheirRules) {
  Fixture f;
  Tz5NalogTreeForm form(f.report);
  form.SetTreeText(W("Общий\r\nS1\r\n\tA\r\n\tB\r\n\tC\r\nS2\r\n"));
  // The section's index, then the object's index within it, so this is A under S1; Select(1) alone
  // means the section itself.
  form.Select(1, 0);
  EXPECT_FALSE(form.btnUp->isEnabled());
  EXPECT_TRUE(form.btnDown->isEnabled());
  EXPECT_FALSE(form.btnDelete->isEnabled());
  EXPECT_EQ(form.Grid->item(0, 1)->text(), "05");
  EXPECT_EQ(form.Grid->item(2, 1)->text(), "A");
  EXPECT_EQ(form.Grid->item(4, 1)->text(), "-1");
  QTest::mouseClick(form.btnDown, Qt::LeftButton);  // the first of three becomes the last
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\nS1\r\n\tB\r\n\tC\r\n\tA\r\nS2\r\n"));
  // The order is now B, C, A, so index 1 is C, and one move up puts it first.
  form.Select(1, 1);
  EXPECT_EQ(form.Grid->item(4, 1)->text(), "0");
  QTest::mouseClick(form.btnUp, Qt::LeftButton);
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\nS1\r\n\tC\r\n\tB\r\n\tA\r\nS2\r\n"));

  form.Select(0);
  EXPECT_FALSE(form.btnDelete->isEnabled());
  EXPECT_EQ(form.Grid->item(2, 1)->text(), "");
  std::vector<std::string> asked;
  form.Confirm = [&](const std::string& text) {
    asked.push_back(text);
    return true;
  };
  form.Select(1);
  ASSERT_TRUE(form.btnDelete->isEnabled());
  // Deleting a section keeps its objects: they go to the default section in the order they had,
  // here C, B, A.
  QTest::mouseClick(form.btnDelete, Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<std::string>{W("Все объекты находящиеся в разделе S1 будут перемещены в раздел Общий! Продолжить?")});
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\n\tC\r\n\tB\r\n\tA\r\nS2\r\n"));

  form.AskText = [](const std::string&, const std::string&) { return std::optional<std::string>("S3"); };
  QTest::mouseClick(form.btnCreate, Qt::LeftButton);
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\n\tC\r\n\tB\r\n\tA\r\nS2\r\nS3\r\n"));

  // The four numbers are source section, source object, target section and target object, with -1
  // for no object.
  EXPECT_FALSE(form.CanDrop(1, -1, 0, -1));  // a section is not dragged
  EXPECT_FALSE(form.CanDrop(0, 0, 1, 0));    // nor dropped on an object
  // Takes C, the first object of the default section, to section 2, which is S3.
  ASSERT_TRUE(form.Drop(0, 0, 2));
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\n\tB\r\n\tA\r\nS2\r\nS3\r\n\tC\r\n"));
}

TEST(NalogTreeForm, CommandsActOnTheNodeTheKeysMovedTo) {
  Fixture f;
  Tz5NalogTreeForm form(f.report);
  form.SetTreeText(W("Общий\r\nS1\r\n\tA\r\n\tB\r\nS2\r\n"));
  form.show();
  form.TreeView->setFocus();
  QTest::mouseClick(form.TreeView->viewport(), Qt::LeftButton, {},
                    form.TreeView->visualItemRect(form.TreeView->topLevelItem(1)).center());
  for (int i = 0; i < 3; ++i) QTest::keyClick(form.TreeView, Qt::Key_Down);  // A, B, then S2
  ASSERT_EQ(form.TreeView->currentItem()->text(0), "S2");
  ASSERT_TRUE(form.btnUp->isEnabled());
  // S2 passes S1 together with S1's objects and stays the current node, so the next Down reaches
  // S1.
  QTest::mouseClick(form.btnUp, Qt::LeftButton);
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\nS2\r\nS1\r\n\tA\r\n\tB\r\n"));

  QTest::keyClick(form.TreeView, Qt::Key_Down);  // S1
  QTest::keyClick(form.TreeView, Qt::Key_Down);  // its object A
  EXPECT_EQ(form.Grid->item(2, 1)->text(), "A");
  EXPECT_FALSE(form.btnDelete->isEnabled()) << "an object is no section to delete";
  QTest::keyClick(form.TreeView, Qt::Key_Up);
  std::vector<std::string> asked;
  form.Confirm = [&](const std::string& text) {
    asked.push_back(text);
    return true;
  };
  QTest::mouseClick(form.btnDelete, Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<std::string>{W("Все объекты находящиеся в разделе S1 будут перемещены в раздел Общий! Продолжить?")});
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\n\tA\r\n\tB\r\nS2\r\n"));
}

TEST(NalogTreeForm, ASectionNeedsAName) {
  Fixture f;
  Tz5NalogTreeForm form(f.report);
  form.SetTreeText(W("Общий\r\nS1\r\n\tA\r\nS2\r\n\tB\r\n"));
  for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("  \t")}) {
    form.AskText = [&](const std::string&, const std::string&) { return answer; };
    QTest::mouseClick(form.btnCreate, Qt::LeftButton);
  }
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\nS1\r\n\tA\r\nS2\r\n\tB\r\n"));
  // A tab or line break inside a name would read back as tree structure, so each such character
  // becomes one space: the leading tab gives one, CR and LF give two between the words.
  form.AskText = [](const std::string&, const std::string&) { return std::optional<std::string>(W("\tНалог\r\nНДС")); };
  QTest::mouseClick(form.btnCreate, Qt::LeftButton);
  // The stored text reads back the same tree.
  const std::string text = form.GetTreeText();
  EXPECT_EQ(text, W("Общий\r\nS1\r\n\tA\r\nS2\r\n\tB\r\n Налог  НДС\r\n"));
  form.SetTreeText(text);
  EXPECT_EQ(form.GetTreeText(), text);
}

// The object sits on a dialog page, and a double click on it in the designer opens its tree.
TEST(NalogTreeForm, TheDesignerPlacesTheObjectOnADialogPageAndOpensItsTree) {
  Fixture f;
  f.report.AddPage(report::PageType::Dialog);
  report::TfrDesignerForm designer(f.report);
  designer.show();
  // Reads the palette as it stands now; it follows the current page, so the answer changes with
  // the tab.
  auto paletteHas = [&](const char* className) {
    for (QAction* a : designer.Palette->actions())
      if (a->objectName() == className) return true;
    return false;
  };
  EXPECT_FALSE(paletteHas("TfrNalogReport")) << "not on a design page";
  designer.Tabs->setCurrentIndex(1);
  ASSERT_TRUE(paletteHas("TfrNalogReport"));
  auto* object = dynamic_cast<TfrNalogReport*>(designer.InsertObject("TfrNalogReport", QPoint(40, 40)));
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(FindNalogReport(f.report), object);

  int opened = 0;
  // Answers in place of the user: it fills the tree and accepts, while another kind of dialog is
  // rejected and leaves the counter at 0.
  ui::ModalHook previous = ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* tree = dynamic_cast<Tz5NalogTreeForm*>(&d);
    if (!tree) return QDialog::Rejected;
    ++opened;
    QTest::mouseClick(tree->btnAuto, Qt::LeftButton);
    return QDialog::Accepted;
  });
  auto* canvas = static_cast<QScrollArea*>(designer.Tabs->currentWidget())->widget();
  QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(object->x + 5, object->y + 5));
  // The hook refers to the local counter, so it must be gone before the test returns.
  ui::setModalHook(previous);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(object->TreeText, W("Общий\r\n") + "AA0001\r\n\tA\r\nAA0002\r\n\tB\r\nBB0001\r\n\tC\r\n");
  EXPECT_TRUE(designer.Modified());
}

TEST(NalogTreeForm, AutoFillAndEditingTheObject) {
  Fixture f;
  auto* dialog = f.report.AddPage(report::PageType::Dialog);
  auto* object = dialog->Add(std::make_unique<TfrNalogReport>());
  Tz5NalogTreeForm form(f.report);
  // Auto fill makes a section for each tax code, named by the code, with the object under it; the
  // default section stays first and empty.
  QTest::mouseClick(form.btnAuto, Qt::LeftButton);
  EXPECT_EQ(form.GetTreeText(), W("Общий\r\n") + "AA0001\r\n\tA\r\nAA0002\r\n\tB\r\nBB0001\r\n\tC\r\n");
  (void)object;
}

}  // namespace
}  // namespace zorv
