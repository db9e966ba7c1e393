// The electronic outputs of one fixture form: the text data file, the export program and the
// section tree, each against a golden file, and the cases that must stop or change them.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/report/text.h"
#include "shell/reports/ToolExportToSV.h"
#include "shell/reports/ToolWriteElectronic.h"
#include "shell/reports/frNalogReport.h"
#include "fakeenvironment.h"
#include "savequestion.h"
#include "shell/reports/ReportNeighbours.h"
#include "shell/reports/zalFRAddOns.h"
#include "taxfixture.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::W;
const std::string kGolden = ZORV_SHELLREPORTS_GOLDEN;

// Answers the exporter from plain fields instead of a database and dialogs. An empty info means no
// form information, an empty chosen means no variant was picked, and an empty file means no file
// name was given.
class FakeServices : public ExportToSVServices {
public:
  std::optional<FormInfo> info = FormInfo{"0710001", base::julianFromYmd(2026, 1, 1), base::julianFromYmd(2026, 3, 31),
                                          "0710099", "01"};
  std::string dbType = "C";
  std::optional<std::string> chosen;
  std::optional<std::string> file;
  int chooseCalls = 0;
  std::optional<FormInfo> ReadFormInfo(const base::Guid&, bool) override { return info; }
  std::string DatabaseType() override { return dbType; }
  std::string EnterpriseCode() override { return "12345"; }
  std::optional<std::string> ChooseVariant() override {
    ++chooseCalls;
    return chosen;
  }
  std::optional<std::string> AskFileName(const std::string&) override { return file; }
};

// The exporter works on PreparedPages, so the report has to be prepared before BuildLines. Tests
// that change the services or a cell call this again and get the text built anew.
std::string BuildText(report::TfrReport& report, FakeServices& services) {
  test::PrepareAsPrinted(report);
  TToolExportToSV tool(',');
  return JoinCrLf(tool.BuildLines(report.PreparedPages, report.ReportData.TemplateGuid, services));
}

TEST(TextDataFile, FixtureFormGivesTheGoldenFile) {
  // Declared before the report and so destroyed after it: what it registers outlasts the objects
  // made with it.
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  FakeServices services;
  std::string text = BuildText(*report, services);
  // The third field is empty and still has its comma, so the values 7 and 8 keep their columns. In
  // the next line the date is written as year, month and day without dots.
  EXPECT_NE(text.find("010,5,,7,8\r\n"), std::string::npos);
  EXPECT_NE(text.find("020,-1234.5,ABC,20260315\r\n"), std::string::npos);
  EXPECT_NE(text.find("x&quot;y &amp; &lt;z&gt;"), std::string::npos);
  // With database type "C" the user is not asked for a variant. Type "S" in HeaderAndVariantChoice
  // is the case that asks.
  EXPECT_EQ(services.chooseCalls, 0);
  report::test::ExpectGolden(kGolden + "/taxform.txt", text);

  // Written where the user says, as it was built.
  std::string file = testing::TempDir() + "taxform_written.txt";
  services.file = file;
  TToolExportToSV tool(',');
  ASSERT_TRUE(tool.Execute(report->PreparedPages, report->ReportData.TemplateGuid, services));
  EXPECT_EQ(report::test::ReadFile(file), text);
  // No file name counts as a cancelled export: Execute returns false and does not throw.
  services.file.reset();
  EXPECT_FALSE(tool.Execute(report->PreparedPages, report->ReportData.TemplateGuid, services));
}

TEST(TextDataFile, AnUnwritableTargetIsToldInTheSystemsTextAndLeavesNoFile) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  test::PrepareAsPrinted(*report);
  // A folder that is a file: refused even to root.
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "export_refused";
  // Clears what an earlier run may have left, since the folder's exact content is checked at the
  // end.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string blocker = (folder / "Отчёты").string();
  { std::ofstream(blocker) << "x"; }
  FakeServices services;
  services.file = blocker + "/Форма.txt";
  TToolExportToSV tool(',');
  try {
    tool.Execute(report->PreparedPages, report->ReportData.TemplateGuid, services);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // rfind with position 0 tests that the message starts with this text. The message is in code
    // page 1251, hence W() around the file name as well.
    EXPECT_EQ(message.rfind(W("Не удалось сохранить файл ") + W(*services.file), 0), 0u) << message;
    EXPECT_EQ(message.find("Отчёты"), std::string::npos) << "a UTF-8 name in a 1251 message: " << message;
    // The reason stands on a line of its own, so what follows the first line break is compared
    // whole.
    EXPECT_EQ(message.substr(message.find('\n') + 1), W("Папка не найдена")) << "the reason in Russian: " << message;
  }
  std::vector<std::string> left;
  // The listing must show the blocking file alone; a temporary or half-written file would appear
  // as a second entry.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Отчёты"});
}

// The save dialog of the environment, answered as a person does: a file that is there is replaced
// only after the user says yes to the question.
TEST(TextDataFile, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  test::PrepareAsPrinted(*report);
  // AskFileName is not overridden, so the one inherited from EnvironmentExportServices puts up the
  // real save dialog. Without form information the file has no header, which does not matter here.
  struct Services : EnvironmentExportServices {
    std::optional<FormInfo> ReadFormInfo(const base::Guid&, bool) override { return std::nullopt; }
    std::string DatabaseType() override { return "C"; }
    std::string EnterpriseCode() override { return {}; }
  } services;
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "export_overwrite";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "Данные формы.txt").string();
  { std::ofstream(file) << "old"; }
  TToolExportToSV tool(',');
  // No comes first, because it needs the old content still in place; yes then replaces it.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
    bool written = false;
    // Execute blocks while its dialog is open, so it is handed over as a function and the helper
    // answers the dialog from within. The helper's result tells whether the question about
    // replacing came up.
    EXPECT_TRUE(test::AnswerSaveDialog(
        [&] { written = tool.Execute(report->PreparedPages, report->ReportData.TemplateGuid, services); }, file, answer))
        << "the file was there: the dialog asks before it is replaced";
    EXPECT_EQ(written, answer == QMessageBox::Yes);
    const std::string now = report::test::ReadFile(file);
    if (answer == QMessageBox::No) EXPECT_EQ(now, "old");
    else EXPECT_NE(now.find(W("* Конец данных")), std::string::npos) << now;
  }
}

TEST(TextDataFile, HeaderAndVariantChoice) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  FakeServices services;
  services.dbType = "S";
  services.chosen = "07 ";
  std::string text = BuildText(*report, services);
  EXPECT_EQ(services.chooseCalls, 1);
  // Header values are padded to twelve characters before their remark: "07" gets ten spaces,
  // "12345" seven and the date "01/01/26" four.
  EXPECT_NE(text.find("07" + std::string(10, ' ') + W("//Код варианта")), std::string::npos);
  EXPECT_NE(text.find("12345       " + W("//Код предприятия")), std::string::npos);
  EXPECT_NE(text.find("01/01/26    " + W("//Начало расчета")), std::string::npos);
  services.chosen.reset();
  // When no variant is picked the line is still written, with twelve spaces for the value. The
  // "01" from the form information is not used in its place.
  EXPECT_NE(BuildText(*report, services).find("\n" + std::string(12, ' ') + W("//Код варианта")), std::string::npos);
  // Without the form information the header is left out.
  services.info.reset();
  // The heading has 20 characters in the one-byte code page, and the 21st is the carriage return
  // that ends the line.
  EXPECT_EQ(BuildText(*report, services).substr(0, 21), W("* Дальше идут данные\r"));
}

// The cases are a separator inside a text, a word in a number cell, a cell moved to column 1 and a
// date that does not exist. The error must name the cell, so that the user can find it in the
// form.
TEST(TextDataFile, ValuesThatWouldBreakTheFileStopTheExportNamingTheCell) {
  struct Case {
    const char* object;
    std::string text;
    int column;  // 0: keep
    const char* named;
  };
  for (const Case& c : {Case{"V1", "5,5", 0, "V1"}, Case{"V3", "twelve", 0, "V3"}, Case{"V4", "8", 1, "V4"},
                        Case{"D1", "31.02.2026", 0, "D1"}}) {
    SCOPED_TRACE(c.object);
    test::TaxObjects registered;
    // A new report for each case, so that one broken cell cannot be the cause of the next error.
    auto report = test::MakeTaxReport(registered);
    auto* view = static_cast<TfrExternalView*>(report->FindObject(c.object));
    // As a number "5,5" would be valid, with the comma as its decimal sign. As text its comma
    // would split the value into two fields, which is the case wanted here.
    if (c.object == std::string("V1")) view->Format = report::MakeFormat(report::fcText, 0);
    view->Memo = {c.text};
    if (c.column) view->ExportTxtCol = c.column;
    FakeServices services;
    try {
      BuildText(*report, services);
      ADD_FAILURE() << "no error";
    } catch (const ExportToSVError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

// The character given to the tool decides how a number is read. With a comma "(1 234,50)" loses
// its space, the brackets become a minus and the result is -1234.5; with a point the comma of
// "1,234.50" merely groups digits. An empty boolean stays empty and does not turn into F, and a
// control character is dropped from text.
TEST(TextDataFile, FormatValueByClass) {
  struct Case {
    int cls;
    std::vector<std::string> memo;
    char separator;
    const char* type;
    const char* text;
  };
  for (const Case& c : {Case{report::fcNumber, {"(1 234,50)"}, ',', "N", "-1234.5"},
                        Case{report::fcNumber, {"1,234.50"}, '.', "N", "1234.5"},
                        Case{report::fcNumber, {}, ',', "N", ""},
                        Case{report::fcDate, {"01.02.2026"}, ',', "D", "20260201"},
                        Case{report::fcDate, {""}, ',', "D", ""},
                        Case{report::fcBoolean, {}, ',', "L", ""},
                        Case{report::fcBoolean, {"True"}, ',', "L", "T"},
                        Case{report::fcBoolean, {"0"}, ',', "L", "F"},
                        Case{report::fcText, {"a\x01", "b"}, ',', "C", "a\r\nb"}}) {
    TfrExternalView v;
    v.Format = report::MakeFormat(c.cls, 0);
    v.Memo = c.memo;
    TToolExportToSV tool(c.separator);
    // FormatValue also sets LastType, so it has to run before the type is read. The type is set
    // for empty values too.
    EXPECT_EQ(tool.FormatValue(v), c.text);
    EXPECT_EQ(tool.LastType, c.type);
  }
}

TEST(TextDataFile, AReportWithoutArrayCellsHasNoArraysBlock) {
  test::TaxObjects registered;
  report::TfrReport report;
  auto* page = report.AddPage();
  page->AddMemo("R1", 0, 10, 40, 18, "001");
  test::AddExternal(*page, "V", 50, 10, "x", "AA0001")->ExportTxtRow = "R1";
  FakeServices services;
  // Without form information there is no header, which leaves little more than the one data row in
  // the text.
  services.info.reset();
  std::string text = BuildText(report, services);
  EXPECT_EQ(text.find("<arrays>"), std::string::npos);
  // The column is left at its default, and the value then follows the row code directly: "001" and
  // "x" give "001x" with no comma.
  EXPECT_NE(text.find("\r\n001x\r\n"), std::string::npos);
}

TEST(TextDataFile, ServicesOverTheReportEnvironment) {
  test::FakeEnvironment env;
  GetReportNeighbours().environment = &env;
  InitReportAddOns();
  std::vector<data::Value> seen;
  // The procedure answers through its own argument list: items 0 and 1 are passed in, items 2 to 6
  // are filled. The copy in seen is taken first, so it shows what the caller sent.
  env.procedures["pro.get_formainfo"] = [&](std::vector<data::Value>& values) {
    seen = values;
    values[2] = std::string("0710001");
    values[3] = data::Date{base::julianFromYmd(2026, 1, 1)};
    values[4] = data::Date{base::julianFromYmd(2026, 3, 31)};
    values[5] = std::string("0710099");
    values[6] = std::string("02");
  };
  EnvironmentExportServices services;
  const base::Guid guid = *base::Guid::parse("{11111111-2222-3333-4444-555555555555}");
  std::optional<FormInfo> info = services.ReadFormInfo(guid, true);
  ASSERT_TRUE(info);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(std::get<std::string>(seen[0]), guid.text());
  EXPECT_EQ(std::get<bool>(seen[1]), true);
  EXPECT_EQ(info->formCode, "0710001");
  EXPECT_EQ(info->periodEnd, base::julianFromYmd(2026, 3, 31));
  EXPECT_EQ(info->variant, "02");
  // This value and the enterprise code are not set in this test; they are the defaults of
  // FakeEnvironment.
  EXPECT_EQ(services.DatabaseType(), "N");
  EXPECT_EQ(services.EnterpriseCode(), "7701234567");
  EXPECT_EQ(services.ChooseVariant(), std::nullopt);
  // With no procedure registered the call fails, and ReadFormInfo has to turn that into an empty
  // result.
  env.procedures.clear();
  EXPECT_EQ(services.ReadFormInfo(guid, false), std::nullopt);  // a failing procedure leaves the header out
  // The add-ons are shut down while the environment still exists. Then the global neighbours are
  // reset, since they point to a local variable.
  DoneReportAddOns();
  GetReportNeighbours() = {};
}

// ---- The export program ----

std::string ProgramText(const report::TfrReport& report) {
  std::string out;
  // A line end follows the last line too, so texts compared with this one must end in a line
  // break.
  for (const auto& l : GenerateExportProgram(report, {})) out += l + "\r\n";
  return out;
}

TEST(ExportProgram, FixtureFormGivesTheGoldenProgramInTheDosCodePage) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  std::string text = ProgramText(*report);
  // One value made of three cells is written by a single statement, with the parts in the order
  // M2, M3, M1.
  EXPECT_NE(text.find("WriteStr('AB0200:'+GetData('M2','N')+','+GetData('M3','N')+','+GetData('M1','N')," +
                      W("\"П\")")),
            std::string::npos);
  // The apostrophe in the name would end the program's string literal, so the literal is closed,
  // Chr(39) is added and a new literal is opened.
  EXPECT_NE(text.find(W("WriteStr('FIO:О'+Chr(39)+'Нил',\"О\")")), std::string::npos);
  // A horizontal array on two rows: two blocks; the vertical array: one.
  size_t blocks = 0;
  // Starting the next search at p + 1 steps past the match just found and counts every block once.
  for (size_t p = text.find("aArr := GetData("); p != std::string::npos; p = text.find("aArr := GetData(", p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 3u);
  std::string file = testing::TempDir() + "taxform.prg";
  std::string error;
  ASSERT_TRUE(WriteProgramFile(file, text, &error)) << error;
  // The golden comparison uses the bytes of the written file, which is in the DOS code page, not
  // the text in memory. Reading it back must give the text again, so the conversion loses nothing.
  report::test::ExpectGolden(kGolden + "/taxform.prg", report::test::ReadFile(file));
  EXPECT_EQ(ReadProgramFile(file), text);
}

TEST(ExportProgram, KindOfACodeAndAnEmptyReport) {
  test::TaxObjects registered;
  report::TfrReport report;
  auto* page = report.AddPage();
  // The two codes differ in their last character alone: a letter at the end gives the mark "О", a
  // digit gives "П".
  for (auto [name, code] : {std::pair{"A", "ABCDEF"}, {"B", "ABCDE1"}}) test::AddExternal(*page, name, 0, 0, "", code);
  std::string text = ProgramText(report);
  EXPECT_NE(text.find(W("WriteStr('ABCDEF:'+GetData('A','C'),\"О\")")), std::string::npos);
  EXPECT_NE(text.find(W("WriteStr('ABCDE1:'+GetData('B','C'),\"П\")")), std::string::npos);
  EXPECT_NE(text.find(W("// Конец раздела ABCDE1\r\n")), std::string::npos);

  report::TfrReport empty;
  empty.AddPage();
  // Without cells the frame of the program remains: declarations, settings and closing lines. The
  // section name is empty, so its remark ends in a space.
  EXPECT_EQ(ProgramText(empty), W("\r\nPRIVATE I\r\nPRIVATE ArrLen\r\nPRIVATE aArr\r\nPRIVATE cKolPokPosition\r\n"
                                  "SetKolPokto(\"П\",0)\r\nSetRound(2)\r\n// Конец раздела \r\n\r\n"
                                  "WriteStrEX(cKolPokPosition,GetKolPok())\r\nWriteSTR(\"@@@\",\"S\")\r\n"
                                  "WriteSTR(\"===\",\"S\")\r\n"));
}

TEST(ExportProgram, WithASectionTreeTheBodyFollowsTheTree) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  auto* dialog = report->AddPage(report::PageType::Dialog);
  auto* nalog = dialog->Add(std::make_unique<TfrNalogReport>());
  // A line without a tab opens a section, and a line with one names a cell in it. The cells are
  // listed in an order of their own, and several cells of the form are left out.
  nalog->TreeText = W("Общий\r\nSecond\r\n\tM3\r\n\tA2\r\n\tB1\r\n\tV1\r\n");
  std::string text = ProgramText(*report);
  size_t second = text.find(W("// Начало раздела Second"));
  ASSERT_NE(second, std::string::npos);
  // Cut between the opening and closing remarks of the section, so that the counts below do not
  // include other sections.
  std::string body = text.substr(second, text.find(W("// Конец раздела Second")) - second);
  // M3 writes the whole value (its members have no lines of their own); A2 the first row's block;
  // B1, of the array's second row, its own block; V1 one line.
  EXPECT_NE(body.find("GetData('M2','N')+','+GetData('M3','N')+','+GetData('M1','N')"), std::string::npos);
  size_t blocks = 0;
  for (size_t p = body.find("aArr := GetData(\"01\""); p != std::string::npos;
       p = body.find("aArr := GetData(\"01\"", p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 2u);
  EXPECT_NE(body.find("GetData('V1','N')"), std::string::npos);
  // V3 is not named in the tree, and a cell outside the tree gets no line in this section.
  EXPECT_EQ(body.find("GetData('V3'"), std::string::npos);
}

TEST(ExportProgramWindow, GeneratesSavesAndLoads) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  TfrmToolWriteElectronic window(*report);
  std::vector<std::string> messages;
  // Messages and file dialogs go through replaceable functions, so the buttons can be clicked
  // without a real dialog stopping the test.
  window.ShowMessage = [&](const std::string&, const std::string& text) { messages.push_back(text); };
  const std::string header = testing::TempDir() + "header.prg";
  std::string error;
  ASSERT_TRUE(WriteProgramFile(header, W("// Заголовок\r\n"), &error));
  window.AskOpenFile = [&](const QString&, const QString&) { return QString::fromStdString(header); };
  QTest::mouseClick(window.sbRun, Qt::LeftButton);
  QString shown = window.Memo1->toPlainText();
  // Of the three line breaks the first ends the header line, the second is an empty line after the
  // header and the third is the empty line the program itself starts with.
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8("// Заголовок\n\n\nPRIVATE I"))) << shown.left(40).toStdString();
  EXPECT_TRUE(messages.empty());
  {
    // Without a header the program still opens with its empty line (the window dropped it).
    TfrmToolWriteElectronic bare(*report);
    // An empty name stands for a cancelled dialog. The program is generated all the same, just
    // without a header.
    bare.AskOpenFile = [](const QString&, const QString&) { return QString(); };
    QTest::mouseClick(bare.sbRun, Qt::LeftButton);
    EXPECT_TRUE(bare.Memo1->toPlainText().startsWith("\nPRIVATE I\n")) << bare.Memo1->toPlainText().left(20).toStdString();
  }

  const std::string saved = testing::TempDir() + "saved.prg";
  window.AskSaveFile = [&](const QString&, const QString&) { return QString::fromStdString(saved); };
  QTest::mouseClick(window.sbSave, Qt::LeftButton);
  // Thirteen bytes are the two slashes, the space, the nine letters and the carriage return.
  // Comparing with code page 866 shows that the saved file is in the DOS encoding.
  EXPECT_EQ(report::test::ReadFile(saved).substr(0, 13), base::utf8ToCp866("// Заголовок\r\n").substr(0, 13));
  window.Memo1->clear();
  window.AskOpenFile = [&](const QString&, const QString&) { return QString::fromStdString(saved); };
  QTest::mouseClick(window.sbLoad, Qt::LeftButton);
  // The loaded text may carry carriage returns that the generated one did not show, so they are
  // removed before comparing.
  EXPECT_EQ(window.Memo1->toPlainText().remove('\r'), shown);

  window.AskOpenFile = [&](const QString&, const QString&) { return QString::fromStdString(saved + ".missing"); };
  QTest::mouseClick(window.sbLoad, Qt::LeftButton);
  // The first message of the whole test: the earlier steps passed without any, and the missing
  // file must be reported once.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], W("Указанный Вами файл \"") + saved + W(".missing\" не существует!"));

  // A save that fails names the file in the letters the window shows (under a file: no folder).
  window.AskSaveFile = [&](const QString&, const QString&) { return QString::fromStdString(saved + "/Программа.prg"); };
  QTest::mouseClick(window.sbSave, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find(W("saved.prg/Программа.prg")), std::string::npos) << base::cp1251ToUtf8(messages[1]);
  // ... and says why in Russian, as the other exports do, not in the system's English.
  EXPECT_EQ(messages[1], W("Не удалось сохранить файл ") + W((saved + "/Программа.prg").c_str()) + "\n" +
                             W("Папка не найдена"))
      << base::cp1251ToUtf8(messages[1]);
}

// ---- The section tree ----

// The window closed from elsewhere while it asks for the header file takes the dialog along, once,
// and writes nothing more to itself.
TEST(ExportProgramWindow, ClosedWhileAskingForTheHeaderFile) {
  test::TaxObjects registered;
  auto report = test::MakeTaxReport(registered);
  // Created with new because it is deleted while its own Generate is running; a local variable
  // would be destroyed a second time at the end of the test.
  auto* window = new TfrmToolWriteElectronic(*report);
  window->show();
  QPointer<TfrmToolWriteElectronic> alive = window;
  // A zero timer fires when an event loop next runs, and here that is the loop of the file dialog
  // opened by Generate. The window is thus deleted in the middle of the call, and Generate must
  // not touch its members once the dialog returns.
  QTimer::singleShot(0, [window] {
    ASSERT_NE(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), nullptr);
    delete window;
  });
  window->Generate();
  // The QPointer turns null when the object is destroyed, so it can be asked after the deletion,
  // unlike the plain pointer.
  EXPECT_TRUE(alive.isNull());
}

TEST(SectionTree, AutoFillGroupsByTheFirstSixCharactersInReadingOrder) {
  test::TaxObjects registered;
  report::TfrReport report;
  auto* page1 = report.AddPage();
  auto* page2 = report.AddPage();
  // Cells are added out of order and on the second page first. In reading order they are Top, then
  // Left before Right at the same height, and Late on the next page.
  test::AddExternal(*page2, "Late", 0, 0, "", "AA0001L1");
  test::AddExternal(*page1, "Right", 200, 50, "", "BB0002R");
  test::AddExternal(*page1, "Left", 10, 50, "", "AA0001L2");
  test::AddExternal(*page1, "Top", 300, 10, "", "BB0002T");
  test::AddExternal(*page1, "NoCode", 0, 0, "", "");
  SectionTree tree;
  tree.AutoFill(report);
  report::test::ExpectGolden(kGolden + "/sectiontree.txt", tree.Text());
  // The sections stand in the order their codes are first met: Top brings BB0002, then Left brings
  // AA0001. "AA0001L1" and "AA0001L2" share their first six characters and so their section; the
  // cell without a code is left out, and the first section is there though empty.
  EXPECT_EQ(tree.Text(), W("Общий\r\n") + "BB0002\r\n\tTop\r\n\tRight\r\nAA0001\r\n\tLeft\r\n\tLate\r\n");

  // Stored and loaded again; a node whose object lost its code is dropped.
  static_cast<TfrExternalView*>(report.FindObject("Right"))->NalogName.clear();
  SectionTree loaded;
  loaded.Load(tree.Text(), report);
  EXPECT_EQ(loaded.Text(), W("Общий\r\n") + "BB0002\r\n\tTop\r\nAA0001\r\n\tLeft\r\n\tLate\r\n");
  // Index 0 is the general section, so BB0002 is 1. Loading ties a name in the text to the object
  // of the report given, not just to its text.
  EXPECT_EQ(loaded.sections[1].children[0].view, report.FindObject("Top"));

  // Deleting a section does not lose its cells: Top moves into the general section. That section
  // itself, at index 0, cannot be deleted.
  ASSERT_TRUE(loaded.DeleteSection(1));
  EXPECT_EQ(loaded.Text(), W("Общий\r\n\tTop\r\n") + "AA0001\r\n\tLeft\r\n\tLate\r\n");
  EXPECT_FALSE(loaded.DeleteSection(0));

  SectionTree fresh;
  // Text with nothing but blanks counts as an empty tree, which still has its general section.
  fresh.Load("  \r\n", report);
  EXPECT_EQ(fresh.Text(), W("Общий\r\n"));
}

TEST(SectionTree, TheTreeTextTravelsWithTheObject) {
  test::TaxObjects registered;
  report::TfrReport report;
  report.AddPage();
  auto* dialog = report.AddPage(report::PageType::Dialog);
  // The section AA names no cell here; the text has to come back as it was stored, without being
  // checked against the report's objects.
  dialog->Add(std::make_unique<TfrNalogReport>())->TreeText = W("Общий\r\nAA\r\n");
  report::TfrReport back;
  back.LoadFromString(report.SaveToString());
  // The object is searched for in the loaded report, so the text and the flag checked next come
  // from the stored form and not from the original object.
  TfrNalogReport* nalog = FindNalogReport(back);
  ASSERT_NE(nalog, nullptr);
  EXPECT_EQ(nalog->TreeText, W("Общий\r\nAA\r\n"));
  EXPECT_TRUE(nalog->Flags & TfrNalogReport::kFlag);
}

}  // namespace
}  // namespace zorv
