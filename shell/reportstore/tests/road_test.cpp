// The road of a report request over the demo installation: the environment from the session
// record, the template loaded by GUID from the PRO database, prepared over the demo goods and
// previewed; the report freed when its preview goes. Default templates, the designer entries and
// the refusals of the console's commands.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

#include <QLocale>
#include <QWidget>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "shell/core/Neighbours.h"
#include "demo/dbfwrite.h"
#include "shell/reports/frExternalView.h"
#include "shell/reportstore/zalArchiveSave.h"
#include "shell/reportstore/data/zdfdataset.h"
#include "shell/reportstore/tests/fixture.h"

namespace zorv::test {
namespace {

// The record the print tests start from. Str6 takes the template's GUID through GuidBytes and Str7
// is sixteen bytes long in the same way, so the goods form test can put a variant's GUID there.
// Flag1 asks for a preview; a test that wants printing clears it before the request.
TTHVar PrintRequest(const char* templateGuid) {
  TTHVar r;
  r.Kind = 15;
  r.Str6 = GuidBytes(templateGuid);
  r.Str7 = std::string(16, '\0');
  r.Flag1 = true;
  return r;
}

// As the main window's handler runs kind 15: the environment first, then the service.
intptr_t Request(int sub, const TTHVar& r, TTHVar& caller) {
  // A set-up that fails answers 0 here, the same value as a report that ran. Tests expecting 0
  // therefore also look at previewed, printed or the script calls to know that the request did its
  // work.
  if (!Neighbours().SetReportEnvironment()) return 0;
  return Neighbours().Reports.Service(sub, r, caller);
}

// A nonzero answer is the address of a NUL-ended text in cp1251, copied here into a string.
// Callers convert it with cp1251ToUtf8 before they print it in a failure message.
std::string ErrorText(intptr_t answer) { return answer ? reinterpret_cast<const char*>(answer) : ""; }

using Road = StoreFixture;

TEST_F(Road, PrintByGuidPreparesTheDemoTemplateOverTheGoodsAndClosingFreesIt) {
  TTHVar r = PrintRequest(demo::kSystemTemplateGuid), caller;
  const intptr_t answer = Request(0, r, caller);
  ASSERT_EQ(answer, 0) << "null: the report ran; " << base::cp1251ToUtf8(ErrorText(answer));
  // The flag is cleared only by a set-up that went through; after a failing one it is still true,
  // as ErrorsAreLoggedUnderTheOperation checks.
  EXPECT_FALSE(ActiveConfig.ReportEnvDirty);
  EXPECT_EQ(ZDAEnvironment().ProPath, ActiveConfig.DB_PRO_PATH);
  ASSERT_EQ(previewed.size(), 1u);
  report::TfrReport* report = previewed[0];
  EXPECT_EQ(report->ReportData.TemplateGuid, *base::Guid::parse(demo::kSystemTemplateGuid));
  EXPECT_GT(report->PreparedPages.Count(), 1) << "the company's goods take pages";
  const std::string pages = report->PreparedPages.Dump();
  // The expected figures are counted from the demo's data folder at run time instead of being
  // written here as constants, so changed demo goods do not need new numbers in this test.
  const GoodsFigures figures = CountGoods(dir / "inst/data/DEMO/");
  // Names come from the tables in cp1251 while the page dump is searched as UTF-8, so each name is
  // converted first. Every group must show both its heading and its own amount.
  for (const auto& [code, name] : figures.groupNames) {
    EXPECT_NE(pages.find("Группа " + code + " " + base::cp1251ToUtf8(name)), std::string::npos) << code;
    EXPECT_NE(pages.find(PrintedMoney(figures.groupAmounts.at(code))), std::string::npos) << code;
  }
  for (const auto& [code, good] : figures.goods) EXPECT_NE(pages.find(base::cp1251ToUtf8(good.name)), std::string::npos) << code;
  EXPECT_NE(pages.find(PrintedMoney(figures.amount)), std::string::npos) << PrintedMoney(figures.amount);
  EXPECT_EQ(FRDesigner()->ReportCount(), 1u);
  // The report asks the script once whether it wants the data exported. With no answer set in
  // scriptAnswers the run goes on to the preview; ScriptExportHandsEachDataSetOnceAsACheckedId
  // sets the answer 1 and gets no preview.
  EXPECT_EQ(scriptCalls, std::vector<std::string>{"SetFoxReportExport"});

  QWidget* preview = FRDesigner()->PreviewOf(report);
  ASSERT_NE(preview, nullptr);
  // Destroying the preview widget frees the report too, so the report pointer must not be used
  // after this line; only the designer's count is read.
  delete preview;
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u) << "closing the preview frees the report";
}

TEST_F(Road, AnUnknownTemplateWarnsAndAnswersAnErrorText) {
  // The GUID is well formed, so the request gets past parsing and fails at the lookup of the
  // template. The user sees a warning and the caller gets a text, and no report stays behind in
  // the designer.
  TTHVar r = PrintRequest("{5D1A6C2E-0000-4000-8000-0000000BAD00}"), caller;
  intptr_t answer = Request(0, r, caller);
  ASSERT_NE(answer, 0);
  EXPECT_FALSE(std::string(reinterpret_cast<const char*>(answer)).empty());
  EXPECT_EQ(warnings, std::vector<std::string>{W("Указан несуществующий шаблон отчета!")});
  EXPECT_TRUE(previewed.empty());
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u);
}

// A data source that cannot open shows its box and ends the opening with the silent abort: the run
// answers an error text, and nothing more is shown or logged.
TEST_F(Road, ASourceThatCannotOpenShowsItsBoxOnceAndTheRunAnswersAnError) {
  std::vector<std::string> boxes;
  // The hook is global and its lambda holds a reference to the local vector. It is reset straight
  // after the request, ahead of the ASSERT that could leave the test early, so that it can't
  // outlive boxes.
  ZDFErrorBoxHook() = [&](const std::string&, const std::string& text) { boxes.push_back(text); };
  // Only the goods table is taken away. The template still loads from the PRO database, so the
  // failure comes from opening the data source and not from finding the template.
  std::filesystem::rename(dir / "inst/data/DEMO/tovar.dbf", dir / "inst/data/DEMO/tovar.hidden");
  TTHVar r = PrintRequest(demo::kSystemTemplateGuid), caller;
  const intptr_t answer = Request(0, r, caller);
  ZDFErrorBoxHook() = nullptr;
  EXPECT_EQ(ErrorText(answer), W("Отчет не сформирован"));
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What follows the prefix is the error's own wording and is left open.
  EXPECT_EQ(boxes[0].rfind(W("При открытии Goods возникла ошибка:"), 0), 0u) << base::cp1251ToUtf8(boxes[0]);
  // A log that was never created and one that is empty both pass, since a missing file reads as an
  // empty text.
  EXPECT_EQ(base::readFile(dir / "state/zorv5/Errors.log").value_or(""), "");
  EXPECT_TRUE(previewed.empty());
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u);
}

// A script's report into a file takes any name the folder takes, up to the longest, and leaves
// nothing else beside it.
TEST_F(Road, AReportIntoAFileOfTheLongestNameIsWrittenWhole) {
  // File names are limited to 255 bytes, and the letter takes one byte in cp1251 but two in UTF-8.
  // The loop stops at 125 letters, 250 bytes, as 250 + 2 + 4 passes 255. With ".pdf" the name is
  // 254 bytes; for ".xlsx" one letter is dropped, which gives 248 + 5 = 253.
  std::string name;
  while (base::cp1251ToUtf8(name).size() + 2 + 4 <= 255) name += W("о");
  const std::string folder = dir / "out";
  std::filesystem::create_directories(folder);
  for (const char* kind : {".pdf", ".xlsx"}) {
    const std::string file = name.substr(0, name.size() - (std::string(kind) == ".xlsx" ? 1 : 0)) + kind;
    ASSERT_TRUE(Neighbours().SetReportEnvironment());
    const base::Guid templ = *base::Guid::parse(demo::kSystemTemplateGuid);
    // An exception becomes a failure naming the kind, with its cp1251 text made readable, and the
    // loop still goes on to the other kind.
    try {
      // The path is passed in cp1251, while the file system calls around it use UTF-8. That is why
      // the folder is converted one way here and the file name the other way in the check below.
      EXPECT_EQ(RunTemplateToFile(&templ, base::utf8ToCp1251(folder) + "/" + file, base::Guid(), 0), 0);
    } catch (const std::exception& e) {
      ADD_FAILURE() << kind << ": " << base::cp1251ToUtf8(e.what());
    }
    EXPECT_TRUE(base::fileExists(folder + "/" + base::cp1251ToUtf8(file))) << kind;
  }
  // Two entries are the two reports themselves; a temporary file left beside them would raise the
  // count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST_F(Road, WithoutPreviewTheReportIsPrintedAndFreed) {
  TTHVar r = PrintRequest(demo::kUserTemplateGuid), caller;
  // Without the preview flag the report goes to the printer and no window is left to own it, so
  // the designer holds no report as soon as the request returns.
  r.Flag1 = false;
  EXPECT_EQ(Request(0, r, caller), 0);
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u);
}

TEST_F(Road, ScriptExportHandsEachDataSetOnceAsACheckedId) {
  // The answer 1 makes the script take the data, so the request still answers 0 but shows no
  // preview.
  scriptAnswers["SetFoxReportExport"] = 1;
  TTHVar r = PrintRequest(demo::kSystemTemplateGuid), caller;
  EXPECT_EQ(Request(0, r, caller), 0);
  EXPECT_TRUE(previewed.empty());
  // Calls that carry a number are recorded apart in numberCalls. This list therefore shows the
  // order of the plain calls only, and does not tell where AddArrayForFoxDataSource falls among
  // them.
  EXPECT_EQ(scriptCalls, (std::vector<std::string>{"SetFoxReportExport", "ClearArrayForFoxDataSource", "TestOle"}));
  ASSERT_EQ(numberCalls.size(), 1u);
  EXPECT_EQ(numberCalls[0].first, "AddArrayForFoxDataSource");
  // The script receives a number, not an address. It has to be looked up in the handle table, and
  // the next number, which was never handed out, finds nothing instead of being taken for a data
  // set.
  auto ds = FoxDataSourceHandles().get(uint32_t(numberCalls[0].second));
  ASSERT_NE(ds, nullptr) << "the id names a live data set";
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(FoxDataSourceHandles().get(uint32_t(numberCalls[0].second) + 1), nullptr);
}

TEST_F(Road, DesignAndRunEntriesAnswerMinusOneUnderAModalPreview) {
  // The environment is set up first so that the -1 answers below can come only from the modal
  // preview. Each entry has to refuse before it creates a report or opens the designer, which the
  // last two checks confirm.
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  modalPreview = true;
  base::Guid templ = *base::Guid::parse(demo::kSystemTemplateGuid), none;
  EXPECT_EQ(RunTemplateWithProgress(&templ, 1, none, 0), -1);
  EXPECT_EQ(DesignTemplate(&templ, &none, 0, 0), -1);
  EXPECT_EQ(DesignNewReport(&none, 0, 0), -1);
  EXPECT_EQ(RunChosenTemplate(nullptr, 0, 0), -1);
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u);
  EXPECT_TRUE(designed.empty());
}

TEST_F(Road, TheDesignerOpensOnTheStoredTemplateAndForgetsItAfterwards) {
  EXPECT_EQ(TFastReportComm::RunReportDesigner(demo::kGoodsCategoryGuid, demo::kSystemTemplateGuid, "", 0), 0);
  ASSERT_EQ(designed.size(), 1u);
  EXPECT_EQ(FRDesigner()->TemplateId, 0) << "reset after the run";
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u);
  EXPECT_EQ(ZDAEnvironment().Category, 2);
  // A null or short template text designs a new report.
  for (const char* text : {"{00000000-0000-0000-0000-000000000000}", "", "{5D1A6C2E}"}) {
    // Each of the three texts opens the designer once more and answers 0, so with the stored
    // template's run before them the count below comes to 1 + 3 = 4.
    EXPECT_EQ(TFastReportComm::RunReportDesigner(demo::kGoodsCategoryGuid, text, "", 0), 0) << text;
  }
  EXPECT_EQ(designed.size(), 4u);
}

// The main window's designer command and the copy export choose through the shell's neighbour
// hooks: the store's template dialog over the category, entries filtered by "RA", a folder may be
// chosen, no check boxes, no empty choice; the designer then opens on what was chosen.
TEST_F(Road, TheShellsTemplateChoiceForTheDesignerIsTheStoresDialog) {
  const std::string none = "{00000000-0000-0000-0000-000000000000}";
  struct Case {
    bool ok;
    bool copy;  // the copy export's hook, else the designer command's
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  // Both hooks run once with the dialog accepted and once with it cancelled. The recorded lists
  // are emptied each time so that the counts belong to one case alone.
  for (const Case& c : cases) {
    templateDialogs.clear();
    designed.clear();
    dialogOk = c.ok;
    dialogTemplate = demo::kSystemTemplateGuid;
    std::string templ, category, name;
    // The copy hook is given neither a category nor a filter, so the "RA" checked below has to
    // come from the hook itself. The designer's hook gets both from its caller.
    bool chosen = c.copy ? Neighbours().SelectTemplateForCopy(&templ, &category, &name)
                         : Neighbours().Reports.SelectTemplate(demo::kGoodsCategoryGuid, "RA", &templ, &category);
    EXPECT_EQ(chosen, c.ok) << c.copy;
    ASSERT_EQ(templateDialogs.size(), 1u) << c.copy;
    const TemplateChoice& d = templateDialogs[0];
    EXPECT_EQ(d.itemFilter, "RA");
    EXPECT_TRUE(d.folderChoice);
    EXPECT_FALSE(d.checkBoxes);
    EXPECT_FALSE(d.allowNone);
    EXPECT_EQ(d.category.text(), c.copy ? none : std::string(demo::kGoodsCategoryGuid));
    // After a cancelled dialog only the false answer and the dialog's settings count; the output
    // texts are not looked at and the designer is not started.
    if (!c.ok) continue;
    EXPECT_EQ(templ, demo::kSystemTemplateGuid);
    EXPECT_EQ(category, d.category.text());
    EXPECT_EQ(Neighbours().Reports.RunDesigner(category, templ, "", 0), 0);
    EXPECT_EQ(designed.size(), 1u);
  }
}

TEST_F(Road, ANonGuidCategoryReachesNoQuery) {
  base::Guid templ, out;
  std::string name;
  bool preview = true, makeDefault = false;
  // These entries refuse a text that is no GUID before they touch the environment. ReportEnvDirty
  // still being true at the end shows it, as a set-up that succeeds would have cleared the flag.
  EXPECT_EQ(TFastReportComm::RunReportDesigner("x' or 1=1", "", "", 0), -1);
  EXPECT_EQ(TFastReportComm::PrintReportDialog("not a guid", "", false), -1);
  EXPECT_FALSE(TFastReportComm::SelectReportTemplate("{bad", templ, 1, name, preview, makeDefault, 1, "", false, out, ""));
  // The word and the 7 are markers: a category that does not resolve answers 0 and must leave both
  // in-out arguments as they were.
  std::string text = "category";
  int32_t number = 7;
  EXPECT_EQ(ResolveReportCategory(text, number, true), 0);
  EXPECT_EQ(text, "category");
  EXPECT_EQ(number, 7);
  EXPECT_TRUE(ActiveConfig.ReportEnvDirty) << "nothing was even set up";
  EXPECT_TRUE(templateDialogs.empty());
}

TEST_F(Road, PrintDefaultModeOneAsksOnceThenPrintsWithoutAsking) {
  // Mode 1 looks for a stored default first. None exists yet, so the dialog opens, the choice is
  // written as a row for this user, category and database, and the report is shown. The second
  // call below finds that row and skips the dialog.
  EXPECT_TRUE(TFastReportComm::PrintReportDefault(demo::kGoodsCategoryGuid, "", 1));
  ASSERT_EQ(templateDialogs.size(), 1u);
  EXPECT_EQ(templateDialogs[0].caption, W("Укажите умалчиваемый шаблон"));
  ASSERT_EQ(FakeDefaultRep::Get().rows.size(), 1u);
  const DefaultRepValues& row = FakeDefaultRep::Get().rows[0].values;
  EXPECT_EQ(row.userCode, "ADMIN_LONG_CODE") << "the whole code, upper-cased";
  EXPECT_EQ(row.templateGuid, demo::kUserTemplateGuid);
  EXPECT_EQ(row.databaseGuid, demo::kDemoDatabaseGuid);
  EXPECT_EQ(previewed.size(), 1u);

  EXPECT_TRUE(TFastReportComm::PrintReportDefault(demo::kGoodsCategoryGuid, "", 1));
  EXPECT_EQ(templateDialogs.size(), 1u) << "the stored default prints without asking";
  EXPECT_EQ(previewed.size(), 2u);
  EXPECT_EQ(previewed[1]->ReportData.TemplateGuid, *base::Guid::parse(demo::kUserTemplateGuid));
}

TEST_F(Road, PrintDefaultModeTwoWritesNothingAndTakesTheDialogsPreviewBox) {
  dialogPreview = false;
  EXPECT_TRUE(TFastReportComm::PrintReportDefault(demo::kGoodsCategoryGuid, "", 2));
  EXPECT_TRUE(FakeDefaultRep::Get().rows.empty());
  EXPECT_EQ(templateDialogs.at(0).caption, W("Выберите шаблон для печати"));
  EXPECT_FALSE(templateDialogs.at(0).checkBoxes) << "mode 2 has no check boxes";
  EXPECT_TRUE(previewed.empty());
  EXPECT_EQ(printed.size(), 1u) << "the preview box was cleared: printed";
  EXPECT_TRUE(TFastReportComm::PrintReportDefault(demo::kGoodsCategoryGuid, "", 2));
  EXPECT_EQ(templateDialogs.size(), 2u) << "asks again";
}

TEST_F(Road, TheFirstDefaultUseAppendsTheDatabasesRow) {
  // This row names no database. The lookup falls back to it and appends a copy bound to the
  // current database, keeping its template and its preview setting. preview starts as true below,
  // so the false that comes back can only be the row's.
  FakeDefaultRep::Get().rows.push_back(
      {100, {"ADMIN_LONG_CODE", demo::kSystemTemplateGuid, "", demo::kGoodsCategoryGuid, false}});
  base::Guid templ;
  bool preview = true;
  EXPECT_TRUE(TFastReportComm::LoadReportDefault(demo::kGoodsCategoryGuid, templ, preview));
  EXPECT_EQ(templ, *base::Guid::parse(demo::kSystemTemplateGuid));
  EXPECT_FALSE(preview);
  ASSERT_EQ(FakeDefaultRep::Get().rows.size(), 2u);
  const DefaultRepValues& added = FakeDefaultRep::Get().rows[1].values;
  EXPECT_EQ(added.databaseGuid, demo::kDemoDatabaseGuid);
  EXPECT_EQ(added.templateGuid, demo::kSystemTemplateGuid);
  EXPECT_FALSE(added.preview);
  // Users whose codes share their first six characters keep their own defaults.
  ActiveConfig.UserCode = "admin_other";
  EXPECT_FALSE(TFastReportComm::LoadReportDefault(demo::kGoodsCategoryGuid, templ, preview));
}

TEST_F(Road, WithoutTheTableNoDefaultIsFound) {
  // A missing table is an ordinary case and answers false, the same as a table without a fitting
  // row.
  FakeDefaultRep::Get().exists = false;
  base::Guid templ;
  bool preview = true;
  EXPECT_FALSE(TFastReportComm::LoadReportDefault(demo::kGoodsCategoryGuid, templ, preview));
}

TEST(DefaultRepCondition, ValuesAreLiteralsAndTheCodeIsUpperCased) {
  // A double quote would end the literal, so the text is split around it and joined by Chr(34):
  // ab"c becomes "AB"+Chr(34)+"C". The letters are upper-cased to match Upper(USERCODE), and an
  // empty database is compared with an empty text.
  EXPECT_EQ(DefaultRepCondition("ab\"c", "{X}", ""),
            "where Upper(USERCODE)==\"AB\"+Chr(34)+\"C\" AND GUID_CATEG==\"{X}\" AND AllTrim(GUID_DB)==\"\"");
}

TEST_F(Road, ErrorsAreLoggedUnderTheOperation) {
  ActiveConfig.DB_PRO_PATH = dir / "missing/";
  EXPECT_FALSE(TFastReportComm::SetEnvironment());
  EXPECT_TRUE(ActiveConfig.ReportEnvDirty) << "tried again next time";
  auto log = base::readFile(dir / "state/zorv5/Errors.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("TFastReportComm.SetEnvironment"), std::string::npos) << *log;
}

TEST_F(Road, AnArchivedFormLoadsItsPages) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  // An archived form brings its finished pages with it, so PreparedPages is filled without
  // preparing the report over data. An id that is not in the archive answers false.
  report::TfrReport report;
  EXPECT_TRUE(OpenArchivedForm(report, demo::kArchivedFormId));
  EXPECT_EQ(report.PreparedPages.Count(), 1);
  EXPECT_FALSE(OpenArchivedForm(report, "{no such archive}"));
}

TEST(FormArcUpgrade, GarbageComesBackAsASameSizeCopyAndTheStreamEmpties) {
  const std::string garbage = "not a prepared report at all";
  int32_t size = 0;
  void* stream = nullptr;
  // The bytes come back through the returned pointer and their count through size, while stream is
  // the handle that is cleared afterwards. The result is compared before that call, because it
  // must not be read once the stream is emptied.
  void* data = FormArcUpgrade(garbage.data(), int32_t(garbage.size()), &size, &stream);
  ASSERT_EQ(size, int32_t(garbage.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), garbage);
  MemoryStreamUpgradeClear(stream);
}

TEST(ChoiceCodes, OnlyPlainCodesReachTheCodeBlock) {
  // Each value goes between single quotes in a code block, so a code that could end its quotes is
  // refused by an exception, as are an empty code, one of eleven characters and one with a line
  // break. Kinds 4 and 5 differ in the tail: 5 adds nil and .F.
  EXPECT_EQ(BarcodeCodeBlock(4, "ST01", 2026, 3, "001"), "{|| crtrun('taxi', 'from_fr', 'ST01', '2026', '3', '001', .t.)}");
  EXPECT_EQ(BarcodeCodeBlock(5, "ST01", 2026, 3, ""),
            "{|| crtrun('taxi', 'from_fr', 'ST01', '2026', '3', '', .t., nil, .F.)}");
  for (const char* bad : {"", "ST01')}", "12345678901", "a\nb"}) EXPECT_THROW(BarcodeCodeBlock(4, bad, 1, 1, ""), std::runtime_error) << bad;
}

}  // namespace
}  // namespace zorv::test

namespace zorv::test {
namespace {

// The demo's goods form, printed for its variant as its tree task prints it: the preview offers the
// archive, and the archive keeps the form's two totals as computed over the demo goods.
TEST_F(Road, TheDemoGoodsFormArchivesItsTotalsForItsVariant) {
  RegisterExternalViews();
  TTHVar r = PrintRequest(demo::kArchiveFormGuid), caller;
  // The variant in Str7 is what makes this run archivable; it reaches the report as its variant,
  // which HasVariant reports below.
  r.Str7 = GuidBytes(demo::kArchivedVariantGuid);
  ASSERT_EQ(Request(0, r, caller), 0);
  ASSERT_EQ(previewed.size(), 1u);
  report::TfrReport& report = *previewed[0];
  EXPECT_TRUE(report.ReportData.HasVariant()) << "the preview shows its archive button";
  pickRow = 1;  // the variant "001"
  // The archive reads the printed numbers with the desktop's separators; the demo's are Russian.
  const QLocale before;
  // The default locale is shared by the whole process. The copy taken above is put back right
  // after the save so that later tests format numbers as before.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  PreviewActionHandler(report, 1, report.PreparedPages);
  QLocale::setDefault(before);
  EXPECT_EQ(informations, std::vector<std::string>{W("Сохранение в архив выполнено.")});
  auto values = dbf::Table::open(dir / "inst/data/PRO/arcvalue.dbf");
  std::map<std::string, std::string> stored;
  for (values->goTop(); !values->eof(); values->skip(1)) {
    EXPECT_EQ(base::trimmed(values->getString(0)), demo::kArchivedVariantGuid);
    stored[base::trimmed(values->getString(1))] = values->getString(2) + ":" + values->getMemo(3);
  }
  const GoodsFigures figures = CountGoods(dir / "inst/data/DEMO/");
  // Builds the stored form of a number: type, whole part, then six decimals. The part is padded on
  // the left to its own digits and the rest filled with zeros, so 12 and 5 with 3 digits give
  // "N:12.005000", and with 2 digits "N:12.050000". Quantities are counted in thousandths and
  // amounts in hundredths.
  auto number = [](int64_t whole, int64_t part, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "N:%lld.%0*lld", static_cast<long long>(whole), digits, static_cast<long long>(part));
    return std::string(text) + std::string(size_t(6 - digits), '0');
  };
  EXPECT_EQ(stored, (std::map<std::string, std::string>{{"TotalQty", number(figures.milli / 1000, figures.milli % 1000, 3)},
                                                         {"Total", number(figures.amount / 100, figures.amount % 100, 2)}}));
  // The local report is a reference into what the preview owns, so the preview is deleted last.
  delete FRDesigner()->PreviewOf(&report);
}

TEST_F(Road, ThePreviewsArchiveButtonStoresTheValuesOfTheVariant) {
  RegisterExternalViews();
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  report::TfrReport report;
  report.ReportData.VariantGuid = *base::Guid::parse("{00000000-0000-0000-0000-0000000000A1}");
  std::vector<std::unique_ptr<report::TfrView>> objects;
  auto total = std::make_unique<TfrExternalView>();
  total->Name = "Total";
  total->Format = report::MakeFormat(report::fcNumber, 0);
  total->Memo = {"(15)"};
  objects.push_back(std::move(total));
  // The page is put together by hand, so the archive button is tested without a template or data
  // behind it.
  report.PreparedPages.AddPage(794, 1123, 0, objects);
  PreviewActionHandler(report, 1, report.PreparedPages);
  EXPECT_EQ(informations, std::vector<std::string>{W("Сохранение в архив выполнено.")});
  auto bytes = base::readFile(dir / "inst/data/PRO/arcvalue.dbf");
  ASSERT_TRUE(bytes.has_value());
  demo::DbfTable table = demo::readDbf(*bytes);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0][0], "{00000000-0000-0000-0000-0000000000A1}");
  EXPECT_EQ(table.rows[0][1], "Total");
  EXPECT_EQ(table.rows[0][2], "N");
}

// Both routines through the store's procedure: each value lands under its own name and type, the
// template's (a run in archive mode) as well as the prepared pages'.
TEST_F(Road, BothArchiveRoutinesStoreEachValueUnderItsName) {
  RegisterExternalViews();
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  const std::string arcvalue = dir / "inst/data/PRO/arcvalue.dbf";
  // Every call makes a new pair of views, because the views have a single owner and the first case
  // moves its pair into the report's pages.
  auto objects = [] {
    std::vector<std::unique_ptr<report::TfrView>> out;
    auto total = std::make_unique<TfrExternalView>();
    total->Name = "Total";
    total->Format = report::MakeFormat(report::fcNumber, 0);
    total->Memo = {"15"};
    auto note = std::make_unique<TfrExternalView>();
    note->Name = "Note";
    note->Memo = {W("Касса \"1\"")};
    // The printed text ends in a line break, while the value expected in the archive has none.
    note->PrintedText = W("Касса \"1\"") + "\r\n";
    out.push_back(std::move(total));
    out.push_back(std::move(note));
    return out;
  };
  const struct {
    const char* name;
    const char* variant;
    std::function<void(report::TfrReport&)> save;
  } cases[] = {
      {"from the template", "{00000000-0000-0000-0000-0000000000B1}",
       [&](report::TfrReport& r) {
         r.ReportData.RunMode = 1;
         // Each view gets a page of its own, so the routine has to go through all the template's
         // pages to find both.
         for (auto& o : objects()) r.AddPage()->Objects.push_back(std::move(o));
         SaveArchiveFromTemplate(r);
       }},
      {"from the prepared pages", "{00000000-0000-0000-0000-0000000000B2}",
       [&](report::TfrReport& r) {
         auto o = objects();
         r.PreparedPages.AddPage(794, 1123, 0, o);
         PreviewActionHandler(r, 1, r.PreparedPages);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report::TfrReport report;
    report.ReportData.VariantGuid = *base::Guid::parse(c.variant);
    EXPECT_NO_THROW(c.save(report));
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);
    warnings.clear();
    auto values = dbf::Table::open(arcvalue);
    std::map<std::string, std::string> stored;
    // Both cases write to the same table, and the second finds the first one's rows there. Only
    // rows of the case's own variant are collected.
    for (values->goTop(); !values->eof(); values->skip(1))
      if (base::trimmed(values->getString(0)) == report.ReportData.VariantGuid.text())
        stored[base::trimmed(values->getString(1))] = values->getString(2) + ":" + base::trimmed(values->getMemo(3));
    // Texts are stored in cp866, not in the cp1251 of the views, and the number 15 gets six
    // decimals.
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"Total", "N:15.000000"},
                                                          {"Note", "C:" + base::cp1251ToCp866(W("Касса \"1\""))}}));
  }
}

// Texts typed into a template's external and cells views reach the archive as the template keeps
// them: saved from the designer in archive mode, and again when another desktop opens the stored
// template for its own variant. Views holding expressions keep the values archived before.
TEST_F(Road, TextsOfATemplatesViewsReachTheArchiveFromTheStore) {
  RegisterExternalViews();
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  const std::string arcvalue = dir / "inst/data/PRO/arcvalue.dbf";
  // The table is opened anew on each call, so the result is what has been written to it by then.
  auto storedFor = [&](const char* variant) {
    std::map<std::string, std::string> stored;
    auto values = dbf::Table::open(arcvalue);
    for (values->goTop(); !values->eof(); values->skip(1))
      if (base::trimmed(values->getString(0)) == variant)
        stored[base::trimmed(values->getString(1))] = values->getString(2) + ":" + base::trimmed(values->getMemo(3));
    return stored;
  };
  const std::map<std::string, std::string> expected{{"Note", "C:" + base::cp1251ToCp866(W("Касса \"1\"\r\nг. Москва"))},
                                                    {"Inn", "C:7701"}};
  const base::Guid templ = *base::Guid::parse(demo::kUserTemplateGuid);
  const char* designedVariant = "{00000000-0000-0000-0000-0000000000C1}";
  // A total computed and archived before; the template's view of it holds only its expression.
  {
    // One archive save by hand: Prepare names the variant, Execute hands over one value at a time
    // and Commit makes them last. AnArchiveSaveStoppedInTheMiddleLeavesNothingOfIt shows that
    // values without a Commit are gone at the next opening.
    auto caller = ServerArchiveCaller();
    caller->Prepare({dataserver::Variant(std::string(designedVariant)), dataserver::Variant(), dataserver::Variant("N"),
                     dataserver::Variant(int64_t(-1)), dataserver::Variant(std::string()),
                     dataserver::Variant(std::string())});
    caller->Execute({dataserver::Variant("Total"), dataserver::Variant(15.0), dataserver::Variant("N")});
    caller->Execute({dataserver::Variant("Who"), dataserver::Variant(W("Иванов")), dataserver::Variant("C")});
    caller->Commit();
  }
  auto designedExpected = expected;
  designedExpected["Total"] = "N:15.000000";
  // This text was handed to the procedure directly and stays in cp1251; the views' texts in
  // expected are converted to cp866 on their way.
  designedExpected["Who"] = "C:" + W("Иванов");
  report::TfrReport* designed = FRDesigner()->CreateReport();
  designed->ReportData.RunMode = 1;
  designed->ReportData.VariantGuid = *base::Guid::parse(designedVariant);
  ASSERT_TRUE(PrepareReportFromTemplate(*designed, &templ, 0));
  // Adds a view to the last page of the loaded template and returns it, so that the caller can
  // still set the format of the view the page now owns.
  auto add = [&](std::unique_ptr<TfrExternalView> view, const char* name, std::vector<std::string> memo) {
    view->Name = name;
    view->Memo = std::move(memo);
    return designed->Pages.back()->Add(std::move(view));
  };
  add(std::make_unique<TfrExternalView>(), "Note", {W("Касса \"1\""), W("г. Москва")});
  add(std::make_unique<TfrCellsView>(), "Inn", {"7701"});
  add(std::make_unique<TfrExternalView>(), "Total", {"[SUM([Data.Goods.AMOUNT], MasterData1)]"})->Format =
      report::MakeFormat(report::fcNumber, 0);
  add(std::make_unique<TfrExternalView>(), "Who", {"[Data.Goods.NAME]"});
  // The save does two things the test needs: it archives the plain texts for this variant and it
  // writes the added views into the stored template, from which the second report loads them
  // below.
  ASSERT_TRUE(SaveTemplateToStore(*designed, false, true));
  EXPECT_EQ(storedFor(designedVariant), designedExpected) << "saved from the designer";
  FRDesigner()->FreeReport(designed);

  const char* otherVariant = "{00000000-0000-0000-0000-0000000000C2}";
  report::TfrReport* opened = FRDesigner()->CreateReport();
  opened->ReportData.RunMode = 1;
  opened->ReportData.VariantGuid = *base::Guid::parse(otherVariant);
  // Here the opening alone, with 2 as its last argument, writes the texts for the variant; no save
  // follows. This variant had no values before, so Total and Who, whose views hold expressions,
  // must be missing.
  ASSERT_TRUE(PrepareReportFromTemplate(*opened, &templ, 2));
  EXPECT_EQ(storedFor(otherVariant), expected) << "opened from the store";
  FRDesigner()->FreeReport(opened);
  EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);
}

// A save stopped in the middle leaves nothing of it, also to a desktop opening the store next: a
// later object that is no number, or the other desktop killed after its first value went out.
TEST_F(Road, AnArchiveSaveStoppedInTheMiddleLeavesNothingOfIt) {
  RegisterExternalViews();
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  const std::string pro = dir / "inst/data/PRO";
  auto stored = [&] {  // as the next desktop opening the store sees the archive
    // The database is opened before the file is read, since the opening is part of what the next
    // desktop does and the unfinished values must be gone after it. A missing file counts as an
    // empty archive.
    sql::Database::open(pro);
    auto bytes = base::readFile(pro + "/arcvalue.dbf");
    std::vector<std::string> names;
    if (bytes)
      for (const auto& row : demo::readDbf(*bytes).rows) names.push_back(row[1]);
    return names;
  };
  const base::Guid variant = *base::Guid::parse("{00000000-0000-0000-0000-0000000000A2}");
  auto view = [](const char* name, const std::string& memo) {
    auto v = std::make_unique<TfrExternalView>();
    v->Name = name;
    v->Format = report::MakeFormat(report::fcNumber, 0);
    v->Memo = {memo};
    return v;
  };

  report::TfrReport report;
  report.ReportData.VariantGuid = variant;
  std::vector<std::unique_ptr<report::TfrView>> objects;
  // The order matters: the good value comes first, so it has already been handed over when the
  // second view, a number format over a word, stops the save.
  objects.push_back(view("Total", "15"));
  objects.push_back(view("Broken", W("пятнадцать")));
  report.PreparedPages.AddPage(794, 1123, 0, objects);
  PreviewActionHandler(report, 1, report.PreparedPages);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Broken"), std::string::npos);
  EXPECT_TRUE(informations.empty());
  EXPECT_EQ(stored(), std::vector<std::string>{}) << "the failed save's first value";

  // The child process plays the other desktop. It kills itself after one Execute and before any
  // Commit, and SIGKILL lets no destructor or handler tidy up. Should it get past that, _exit ends
  // it without running the rest of the tests a second time.
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    try {
      auto caller = ServerArchiveCaller();
      caller->Prepare({dataserver::Variant(variant.text()), dataserver::Variant(), dataserver::Variant("N"),
                       dataserver::Variant(int64_t(-1)), dataserver::Variant(std::string()),
                       dataserver::Variant(std::string())});
      caller->Execute({dataserver::Variant("Total"), dataserver::Variant(15.0), dataserver::Variant("N")});
      ::raise(SIGKILL);
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  // The archive is read only after the child has ended. An end by signal proves that it got as far
  // as the kill; an exception in it would show as the exit code 1 instead.
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the other desktop got through its save";
  EXPECT_EQ(stored(), std::vector<std::string>{}) << "the killed desktop's first value";

  // Saved whole, it is there for the next desktop.
  warnings.clear();
  report::TfrReport whole;
  whole.ReportData.VariantGuid = variant;
  std::vector<std::unique_ptr<report::TfrView>> good;
  good.push_back(view("Total", "15"));
  whole.PreparedPages.AddPage(794, 1123, 0, good);
  PreviewActionHandler(whole, 1, whole.PreparedPages);
  EXPECT_TRUE(warnings.empty());
  // One name means that the variant takes a full save after two broken ones, and that neither left
  // a second "Total" behind.
  EXPECT_EQ(stored(), std::vector<std::string>{"Total"});
}

}  // namespace
}  // namespace zorv::test
