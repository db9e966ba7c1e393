// The technical preview: the structure of a template with names and formulas (filtered or not),
// the check report of names and tax codes, and the window's settings.
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/base/registry.h"
#include "platform/report/engine.h"
#include "platform/report/text.h"
#include "shell/reports/zalSecondPreview.h"
#include "taxfixture.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::W;

// Covers the technical preview: the structure page, the check report, the choice between showing a
// report and a message, and the window that keeps the settings. Apart from the window's test, each
// test builds this template, whose objects differ in their names and in having a tax code or none,
// and passes it to a builder or to the run. The unnamed parameter makes a caller have its
// TaxObjects ready first. The engine's current report is global, so two tests also check that it
// is cleared afterwards.
std::unique_ptr<report::TfrReport> Template(const test::TaxObjects&) {
  auto report = std::make_unique<report::TfrReport>();
  auto* page = report->AddPage();
  page->AddMemo("Memo5", 10, 10, 100, 20, "[Sum]");
  page->AddMemo("^Total", 10, 40, 100, 20, "[Total]")->NalogName = "AB0010";
  test::AddExternal(*page, "ExternalView3", 10, 70, "x", "AB0020");
  test::AddExternal(*page, "Total", 10, 100, "y", "");
  test::AddExternal(*page, "Good", 10, 130, "z", "AB0030");
  auto cells = std::make_unique<TfrCellsView>();
  cells->Name = "CellsView1";
  page->Add(std::move(cells));
  return report;
}

TEST(TechnicalPreview, StructureShowsNamesAndFormulas) {
  test::TaxObjects registered;
  auto report = Template(registered);
  TechnicalPreviewSettings s;
  s.filter = NoFilterText();
  s.showFormula = true;
  s.showFrame = true;
  report::TfrPreparedPages pages;
  BuildStructurePreview(*report, s, pages);
  ASSERT_EQ(pages.Count(), 1);
  std::string dump = pages.Dump();
  // A dump line holds the name, the position, the size and then the text, which is the name
  // followed by the formula when both are switched on.
  EXPECT_NE(dump.find("Memo5 10,10 100x20 Memo5 [Sum]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("ExternalView3 10,70 80x18 ExternalView3 x"), std::string::npos) << dump;
  for (const auto& o : pages.LoadObjects(0)) EXPECT_EQ(o->FrameTyp, 15) << o->Name;

  s.showName = false;
  s.showFormula = false;
  // Builds into the same pages object: page 0 has to be replaced, or it would still hold the texts
  // of the first build.
  BuildStructurePreview(*report, s, pages);
  for (const auto& o : pages.LoadObjects(0)) EXPECT_TRUE(o->Memo.empty()) << o->Name;
}

TEST(TechnicalPreview, TheFilterRunsInEachObjectsContext) {
  test::TaxObjects registered;
  auto report = Template(registered);
  TechnicalPreviewSettings s;
  // The name is that of the object being tested: the first character of ^Total is ^, that of Total
  // is T, so one object stays.
  s.filter = "LeftCopy([@1.Name],1) = '^'";
  report::TfrPreparedPages pages;
  BuildStructurePreview(*report, s, pages);
  auto objects = pages.LoadObjects(0);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->Name, "^Total");
  EXPECT_EQ(report::frCurrent().report, nullptr);
}

TEST(TechnicalPreview, CheckReportMarksBrokenNamesAndCodesInRed) {
  test::TaxObjects registered;
  auto report = Template(registered);
  report::TfrPreparedPages pages;
  BuildCheckReport(*report, pages);
  ASSERT_EQ(pages.Count(), 1);
  auto objects = pages.LoadObjects(0);
  // Title, four header cells, then four cells per row.
  ASSERT_EQ((objects.size() - 5) % 4, 0u);
  std::map<std::string, std::pair<bool, bool>> rows;  // name -> (name red, code red)
  // Cells 0 to 4 are the title and the header, so rows start at 5: cell 5 is a name, 6 its code, 7
  // the page and 8 the class.
  for (size_t i = 5; i < objects.size(); i += 4)
    rows[report::JoinLines(objects[i]->Memo)] = {objects[i]->FillColor == 0x0000FF, objects[i + 1]->FillColor == 0x0000FF};
  // Memo5 and CellsView1 get no row. ExternalView3 has a code but a red name, Total has no code
  // and is red there, and Good passes on both.
  EXPECT_EQ(rows, (std::map<std::string, std::pair<bool, bool>>{{"^Total", {false, true}},
                                                               {"ExternalView3", {true, false}},
                                                               {"Total", {false, true}},
                                                               {"Good", {false, false}}}));
  EXPECT_EQ(objects[1]->FillColor, 0xC0C0C0u);
  EXPECT_EQ(report::JoinLines(objects[7]->Memo), W("Лист 1"));
  EXPECT_EQ(report::JoinLines(objects[8]->Memo), "TfrMemoView");
}

TEST(TechnicalPreview, RunShowsTheGeneratedReportOrTheInformationBox) {
  test::TaxObjects registered;
  auto report = Template(registered);
  TechnicalPreviewSettings s;
  s.activePage = 1;
  int shown = 0;
  std::vector<std::string> informed;
  // The generated report is the engine's current one while it is being shown; after the call the
  // test wants null again.
  RunTechnicalPreview(*report, s, [&](report::TfrReport& generated) {
    ++shown;
    EXPECT_EQ(report::frCurrent().report, &generated);
    EXPECT_EQ(generated.PreparedPages.Count(), 1);
  }, [&](const std::string& text) { informed.push_back(text); });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(report::frCurrent().report, nullptr);
  s.protocol = 1;
  RunTechnicalPreview(*report, s, [&](report::TfrReport&) { ++shown; }, [&](const std::string& t) { informed.push_back(t); });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(informed, std::vector<std::string>{W("Находится в разработке")});
}

TEST(TechnicalPreview, TheWindowKeepsItsSettings) {
  base::setRegistryPath(base::Hive::CurrentUser, testing::TempDir() + "secondpreview_user.reg");
  // Settings left by an earlier run would hide the defaults checked first.
  base::registry(base::Hive::CurrentUser).deleteKey(report::kEngineRegistryKey);
  {
    // Nothing is saved explicitly: the form is destroyed at the end of this block, and the next
    // one has to come up with the same settings.
    TfrmSecondPreViewForm form;
    EXPECT_TRUE(form.chkName->isChecked());
    EXPECT_FALSE(form.chkFormula->isChecked());
    EXPECT_EQ(form.Settings().filter, NoFilterText());
    form.chkFormula->setChecked(true);
    form.chkName->setChecked(false);
    form.cmbFilter->setCurrentIndex(1);
    form.Pages->setCurrentIndex(1);
  }
  TfrmSecondPreViewForm again;
  TechnicalPreviewSettings s = again.Settings();
  EXPECT_FALSE(s.showName);
  EXPECT_TRUE(s.showFormula);
  EXPECT_EQ(s.filter, "LeftCopy([@1.Name],1) = '^'");
  EXPECT_EQ(s.activePage, 1);
}

}  // namespace
}  // namespace zorv
