// The system's designer window and its tools: the file items past the template store, the event
// once the window is on screen, merging cells, converting cells into external views and saving the
// text-export settings of a variant.
#include <QAction>
#include <QWidget>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include "fakeenvironment.h"
#include "platform/base/paths.h"
#include "platform/report/registry.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/zalFRDesigner.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::test::cp;

// Message boxes never open here: the hook stores the text of a box in boxes and returns answer as
// the button pressed. A test sets answer before the step that asks and clears boxes when it wants
// to count from zero.
class DesignerToolsTest : public testing::Test {
protected:
  void SetUp() override {
    RegisterExternalViews();
    // The hook captures this, so it must not outlive the fixture. The previous hook is kept and
    // put back in TearDown.
    previousBox_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back(p.text);
      return answer;
    });
  }
  void TearDown() override {
    ui::setMessageBoxHook(previousBox_);
    UnRegisterExternalViews();
  }
  // Captions come back in menu order and go through FromQText, so they can be compared with the
  // cp() strings the tests write.
  std::vector<std::string> ToolCaptions(TzalFRDesignerForm& form) {
    std::vector<std::string> out;
    for (QAction* a : form.ToolsMenu->actions()) out.push_back(report::FromQText(a->text()));
    return out;
  }

  std::vector<std::string> boxes;
  int answer = ui::mrOk;

private:
  ui::MessageBoxHook previousBox_;
};

TEST_F(DesignerToolsTest, MinimisingTakesTheApplicationDownAndARestoreBringsItBack) {
  QWidget main;  // the application's window, disabled while the designer runs
  main.show();
  // Disabled beforehand, so that putting the window back as it was can be told from simply
  // enabling it.
  main.setEnabled(false);
  report::TfrReport report;
  report.AddPage();
  report::TfrDesigner designer;
  {
    TzalFRDesignerForm form(report, &designer, true);
    form.show();
    // Qt delivers the state change to the widget inside setWindowState, which is why the checks
    // follow at once with no event loop between.
    form.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(form.MinimisedWithApplication());
    EXPECT_TRUE(main.isMinimized());
    EXPECT_TRUE(main.isEnabled()) << "usable from the task bar meanwhile";
    EXPECT_TRUE(form.isVisible()) << "minimised, not hidden: its modal run goes on";

    form.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(form.MinimisedWithApplication());
    EXPECT_FALSE(main.isMinimized());
    EXPECT_FALSE(main.isEnabled()) << "disabled again, as it was";

    // The application's window restored from the task bar brings the designer back.
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(main.isMinimized());
    // This time the change starts at the application's window, and the designer has to follow it.
    // The checks are on the form, which the test did not touch.
    main.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(form.MinimisedWithApplication());
    EXPECT_FALSE(main.isEnabled());

    // Closed while minimised: the application's window comes back as it was.
    form.setWindowState(Qt::WindowMinimized);
    // Shows that the form has changed the window's state just before the scope ends. Without it
    // the two checks after the block could pass without the form's destructor restoring anything.
    ASSERT_TRUE(main.isEnabled());
  }
  EXPECT_FALSE(main.isMinimized());
  EXPECT_FALSE(main.isEnabled());
}

TEST_F(DesignerToolsTest, MergingFourCellsInTwoRowsKeepsTheReadingOrder) {
  report::TfrReport report;
  report::TfrPage* page = report.AddPage();
  // Added out of order: the merge orders rows by top and cells by left.
  auto* br = page->AddMemo("BR", 100, 40, 80, 20, "BR");
  auto* tl = page->AddMemo("TL", 10, 20, 90, 20, "TL");
  auto* bl = page->AddMemo("BL", 10, 40, 90, 20, "BL");
  auto* tr = page->AddMemo("TR", 100, 20, 80, 20, "TR");
  page->AddMemo("Other", 300, 300, 10, 10, "stays");
  report::TfrDesigner designer;
  TzalFRDesignerForm form(report, &designer, true);
  // With true a view is added to those already selected. The order here, BR, TL, BL, TR, is not
  // the reading order either, so neither insertion nor selection order could give the expected
  // text.
  for (report::TfrView* v : {br, tl, bl, tr}) form.Select(v, true);
  ASSERT_TRUE(TTools::MergeCells(form));
  // Five memos went in. Four become one, which leaves "Other" and the merged cell, the latter at
  // the end of the list.
  ASSERT_EQ(page->Objects.size(), 2u);
  const report::TfrView& merged = *page->Objects.back();
  EXPECT_EQ(merged.Memo, (std::vector<std::string>{"TL", "TR", "BL", "BR"}));
  // The result covers the four cells: left 10 and top 20 come from TL, the right edge is 100 + 80
  // = 180 and the bottom 40 + 20 = 60, so the size is 170 by 40.
  EXPECT_EQ(QRect(merged.x, merged.y, merged.dx, merged.dy), QRect(10, 20, 170, 40));
  EXPECT_TRUE(form.Modified());
  EXPECT_EQ(form.Selection(), std::vector<report::TfrView*>{page->Objects.back().get()});

  // Not on a dialog page.
  form.AddPage(report::PageType::Dialog);
  EXPECT_FALSE(TTools::MergeCells(form));
}

TEST_F(DesignerToolsTest, ToolsForTheMainWindowAndTheVariantOnly) {
  report::TfrDesigner designer;
  report::TfrReport plain;
  plain.AddPage();
  {
    // The form lives in its own scope because the check after it needs the main window gone: the
    // list from frTools() is global and has to be emptied with it.
    TzalFRDesignerForm form(plain, &designer, true);
    EXPECT_EQ(ToolCaptions(form), (std::vector<std::string>{cp("Групповая обработка"), cp("Поиск в скриптах"),
                                                             cp("Технический предпросмотр"), cp("Объединить ячейки"),
                                                             cp("Импорт из таблиц Excel ")}));
  }
  EXPECT_TRUE(report::frTools().empty()) << "the tools go with the main window";
  report::TfrReport variant;
  variant.AddPage();
  // Both the template and the variant GUID are filled in, and that brings two tools more than the
  // plain report had. The five common ones come first, so index 5 is the first addition.
  variant.ReportData.TemplateGuid = *base::Guid::parse("{11111111-2222-3333-4444-555555555555}");
  variant.ReportData.VariantGuid = *base::Guid::parse("{AAAAAAAA-2222-3333-4444-555555555555}");
  TzalFRDesignerForm form(variant, &designer, true);
  EXPECT_EQ(ToolCaptions(form).size(), 7u);
  EXPECT_EQ(ToolCaptions(form)[5], cp("Преобразование выделенных ячеек в ExternalView"));
  // Built with false while the first form is alive. It must not take over Current(), which still
  // has to give the main window.
  TzalFRDesignerForm extra(variant, &designer, false);
  EXPECT_EQ(TzalFRDesignerForm::Current(), &form);
}

TEST_F(DesignerToolsTest, FileItemsGoPastTheTemplateStore) {
  const std::string file = testing::TempDir() + "tools_designer.frf";
  report::TfrDesigner designer;
  int storeLoads = 0, storeSaves = 0, designed = 0;
  // The comma expression counts the call and then returns true, so the store always reports
  // success and the counters show whether it was used at all.
  designer.OnLoadReport = [&](report::TfrDesignerForm&) { return ++storeLoads, true; };
  designer.OnSaveReport = [&](report::TfrDesignerForm&, bool) { return ++storeSaves, true; };
  designer.OnDesignReport = [&](report::TfrDesignerForm&) { ++designed; };
  {
    report::TfrReport source;
    source.AddPage()->AddMemo("FromFile", 0, 0, 10, 10, "x");
    ASSERT_TRUE(base::writeFileAtomic(file, source.SaveToString()));
  }
  report::TfrReport report;
  report.AddPage();
  // Without dpSave the menu item is disabled, and SaveIntoFile also refuses when it is called
  // directly, so the permission does not rest on the menu alone.
  designer.Permissions = report::dpPrint;
  {
    TzalFRDesignerForm form(report, &designer, true);
    form.show();
    EXPECT_FALSE(form.Savetofile1->isEnabled());
    EXPECT_FALSE(form.SaveIntoFile());
  }
  designer.Permissions = report::dpSave | report::dpPrint;
  TzalFRDesignerForm form(report, &designer, true);
  // Takes the place of the file dialog, for opening and for saving. It is assigned again further
  // down to offer another file.
  form.ChooseFile = [&](bool, const std::string&, const std::string&) { return file; };
  form.show();
  EXPECT_EQ(designed, 0) << "the event waits until the window is on screen";
  // The design event needs a turn of the event loop after show(). At least one call is required,
  // not exactly one.
  QCoreApplication::processEvents();
  EXPECT_GE(designed, 1);
  EXPECT_TRUE(form.Savetofile1->isEnabled());

  ASSERT_TRUE(form.OpenFromFile());
  // The report came from the file, so the store's load counter must not move.
  EXPECT_EQ(storeLoads, 0);
  EXPECT_NE(report.FindObject("FromFile"), nullptr);
  EXPECT_TRUE(form.Modified()) << "a file read counts as a change of the template";
  // An empty handler here would mean that the file command had cut the designer off from the store
  // for later loads.
  ASSERT_TRUE(designer.OnLoadReport) << "the store's handler is back";

  // A name that differs from the file's, to show that saving into a file does not rename the
  // document.
  form.DocumentName = cp("Шаблон из хранилища");
  ASSERT_TRUE(form.SaveIntoFile());
  EXPECT_EQ(storeSaves, 0);
  EXPECT_TRUE(form.Modified()) << "a file is no save of the template";
  EXPECT_EQ(form.DocumentName, cp("Шаблон из хранилища"));
  ASSERT_TRUE(designer.OnSaveReport);
  // The store's save still takes the plain command.
  EXPECT_TRUE(form.FileSave());
  EXPECT_EQ(storeSaves, 1);

  // A file that is no report: the template being designed stays, with its changes and its undo.
  const std::string notAReport = testing::TempDir() + "tools_designer.xlsx";
  // The length 15 takes the text without its closing zero. The space after \x04 ends the hex
  // escape; a letter a directly behind it would be read as another hex digit.
  ASSERT_TRUE(base::writeFileAtomic(notAReport, std::string("PK\x03\x04 a workbook", 15)));
  form.ChooseFile = [&](bool, const std::string&, const std::string&) { return notAReport; };
  answer = ui::mrNo;  // the changed template is not saved before the file is tried
  // Both states are tried because a failed open must leave the flag as it found it, whether set or
  // clear.
  for (const bool modified : {true, false}) {
    form.SetModified(modified);
    boxes.clear();
    EXPECT_FALSE(form.OpenFromFile());
    // A changed template gives two boxes, the question about saving and the message about the
    // file. An unchanged one gives just the message.
    EXPECT_EQ(boxes.size(), modified ? 2u : 1u);
    EXPECT_NE(report.FindObject("FromFile"), nullptr) << "the report was wiped by a file that is no report";
    EXPECT_EQ(form.Modified(), modified);
  }
  form.ChooseFile = [&](bool, const std::string&, const std::string&) { return file; };

  // A report read from a file is offered to the store when the window closes.
  ASSERT_TRUE(form.OpenFromFile());
  // The loop left the form unmodified, so reading the file again had nothing to ask about. The box
  // counted next comes from closing, and yes takes storeSaves from 1 to 2.
  answer = ui::mrYes;
  boxes.clear();
  EXPECT_TRUE(form.close());
  EXPECT_EQ(boxes, std::vector<std::string>{cp("Сохранить изменения?")});
  EXPECT_EQ(storeSaves, 2);
}

TEST_F(DesignerToolsTest, CellsBecomeExternalViewsWithTheirLegacyNames) {
  report::TfrReport report;
  report::TfrPage* page = report.AddPage();
  // An old cell with its settings packed into its names. From "^05^^Base" and "X#07" the
  // conversion has to give the name Base, array 05, type 1, order 7 and the code X.
  auto* legacy = page->AddMemo("^05^^Base", 10, 20, 30, 40, "abc");
  legacy->NalogName = "X#07";
  auto* chosen = page->AddMemo("Chosen", 50, 20, 30, 40, "def");
  page->AddMemo("Untouched", 90, 20, 30, 40, "ghi");
  report::TfrDesigner designer;
  TzalFRDesignerForm form(report, &designer, true);
  form.Select(chosen);
  // Two are converted: "Chosen" because it is selected, and the coded cell although it is not.
  // "Untouched" is neither and stays a memo.
  EXPECT_EQ(TTools::ConvertToExternalViews(form), 2);
  EXPECT_EQ(boxes.back(), cp("Преобразование выполнено."));
  // A memo cannot change its class in place, so a new object stands where it was. Look it up by
  // name after the conversion and do not use the old pointers legacy and chosen.
  auto* base = dynamic_cast<TfrExternalView*>(report.FindObject("Base"));
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(base->SaveInArxiv);
  EXPECT_EQ(base->ArrayNum, "05");
  EXPECT_EQ(base->ArrayType, 1);
  EXPECT_EQ(base->ArrayOrder, 7);
  EXPECT_EQ(base->NalogName, "X");
  EXPECT_EQ(base->Memo, std::vector<std::string>{"abc"});
  EXPECT_EQ(QRect(base->x, base->y, base->dx, base->dy), QRect(10, 20, 30, 40));
  EXPECT_NE(dynamic_cast<TfrExternalView*>(report.FindObject("Chosen")), nullptr);
  EXPECT_EQ(dynamic_cast<TfrExternalView*>(report.FindObject("Untouched")), nullptr);
  EXPECT_EQ(page->Objects.back()->Parent, page);
}

TEST_F(DesignerToolsTest, TextExportSettingsGoToTheProcedurePerView) {
  test::FakeEnvironment environment;
  environment.values["ZorvDBType"] = "J";
  std::vector<std::vector<data::Value>> calls;
  environment.procedures["pro.SaveReportToVarExp"] = [&](std::vector<data::Value>& v) { calls.push_back(v); };
  // The global keeps the address of a local variable, so it is set back to null once the settings
  // are saved.
  GetReportNeighbours().environment = &environment;

  report::TfrReport report;
  report.ReportData.TemplateGuid = *base::Guid::parse("{11111111-2222-3333-4444-555555555555}");
  report::TfrPage* page = report.AddPage();
  // The spaces and the line break are there on purpose: the procedure must receive the bare "010".
  page->AddMemo("RowCode", 0, 0, 10, 10, " 010 \r\n");
  auto add = [&](const char* name, const char* row, int col, const char* array) {
    auto v = std::make_unique<TfrExternalView>();
    v->Name = name;
    v->ExportTxtRow = row;
    v->ExportTxtCol = col;
    v->ArrayNum = array;
    v->NalogName = "A12345678";
    page->Add(std::move(v));
  };
  add("ByRow", "RowCode", 3, "");
  // Of the four views the first two reach the procedure. "NoColumn" is passed over for its column
  // 0 and "MissingRow" because no object has the name "Nowhere".
  add("InArray", "RowCode", 2, "07");
  add("NoColumn", "RowCode", 0, "");
  add("MissingRow", "Nowhere", 1, "");
  TTools::SaveTextExportSettings(report);
  GetReportNeighbours().environment = nullptr;

  ASSERT_EQ(calls.size(), 2u);
  const std::string guid = "{11111111-2222-3333-4444-555555555555}";
  // The arguments start with the template's GUID, the database type, the view's name, the row text
  // and the column. The last, "12", equals the second and third characters of the code
  // "A12345678".
  EXPECT_EQ(calls[0], (std::vector<data::Value>{guid, std::string("J"), std::string("ByRow"), std::string("010"),
                                                 int64_t(3), std::string(), std::string("12")}));
  EXPECT_EQ(calls[1][2], data::Value(std::string("InArray")));
  EXPECT_EQ(calls[1][3], data::Value(std::string())) << "an array cell has no row text";
  EXPECT_EQ(boxes.back(), cp("Сохранение настройки для экспорта в текстовый формат выполнено."));
}

}  // namespace
}  // namespace zorv
