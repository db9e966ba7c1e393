// The system's function library in report expressions, over the demo's reference tables behind a
// fake data server, with a fake script call for GLOBAL.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include "fakeenvironment.h"
#include "platform/base/codepage.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/zalFRAddOns.h"
#include "shell/reports/zcoInWords.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::test::cp;

// Evaluates expressions the way a user meets them: each text becomes a memo on a one-band report,
// the report is prepared and the printed text is read back. The environment, the script callback
// and the add-ons are set up once per test, while the report keeps its memos between calls of
// Print.
class Library : public ::testing::Test {
protected:
  // The neighbours are set before InitReportAddOns, which leaves its reload routines with the
  // environment.
  void SetUp() override {
    GetReportNeighbours().environment = &env;
    // Stands in for the script engine: it notes the name asked for and answers one set text, so a
    // test can tell which GLOBAL names reach a script.
    GetReportNeighbours().callScriptFunction = [this](const std::string& name) {
      calls.push_back(name);
      return std::string("01.01.2025");
    };
    InitReportAddOns();
    page = report.AddPage();
    // Print places its memos with the same 10 and 20, so they lie on this band and print with it.
    page->AddBand(report::BandType::ReportTitle, "Title", 10, 20);
  }
  // The add-ons go first, while the environment that holds their routines is still attached. Then
  // the neighbours are reset, because the callback captured this and the pointer leads to env, and
  // both end with the fixture.
  void TearDown() override {
    DoneReportAddOns();
    GetReportNeighbours() = {};
  }

  // Prepares the report with one memo per text and answers what they printed.
  std::vector<std::string> Print(const std::vector<std::string>& texts) {
    // Memos of earlier calls stay on the page, so they are hidden to keep them out of the new
    // result. Bands stay visible, since the new memos need one to print on.
    for (auto& o : page->Objects)
      if (o->Typ != report::gtBand) o->Visible = false;
    int x = 0;
    // Each memo is one unit wide and stands one unit right of the last, so they do not overlap and
    // the results come back in the order of the texts.
    for (const auto& text : texts) page->AddMemo("", x++, 10, 1, 20, text);
    EXPECT_TRUE(report.RunPreparation());
    std::vector<std::string> out;
    for (const auto& o : report.PreparedPages.LoadObjects(0)) out.push_back(report::JoinLines(o->Memo));
    return out;
  }
  // at() throws if nothing was printed, where an index would read past the end.
  std::string One(const std::string& expression) { return Print({"[" + expression + "]"}).at(0); }
  // Each expression printed alone, against the text it should print.
  void ExpectPrinted(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [expression, expected] : cases) EXPECT_EQ(One(expression), expected) << expression;
  }

  test::FakeEnvironment env;
  std::vector<std::string> calls;
  report::TfrReport report;
  report::TfrPage* page = nullptr;
};

TEST_F(Library, FunctionsOverTheReferenceTables) {
  // Function names, constants and field names are matched without regard to case. A wrong USER
  // field prints its message as the result, while an unknown FIRM or GLOBAL name prints nothing.
  ExpectPrinted({
      {"NUMBERINWORDS(1000, Female)", cp("одна тысяча")},
      {"numberinwords(21, female)", cp("двадцать одна")},
      {"NUMBERINWORDS(2.5, Male)", cp("два")},  // a fraction rounds to the nearest, halves to even
      {"NUMBERINWORDS(3.5, Male)", cp("четыре")},
      {"CURRENCYSUMINWORDS(1.5, scInNumbers)", cp("Один рубль 50 копеек")},
      {"CURRENCYSUMINWORDS(1.5, scHide)", cp("Один рубль")},
      {"CURRENCYSUMINWORDS(1.5, scInWords)", cp("Один рубль пятьдесят копеек")},
      // A total that comes out a hair below zero (-2.8e-17) is a zero sum, not a negative one.
      {"CURRENCYSUMINWORDS(0.3 - 0.1 - 0.2, scInNumbers)", cp("Ноль рублей 00 копеек")},
      {"DATETIMEINWORDS(StrToDate('08/03/2026'), 'd mmmm yyyy', Genitive)", cp("8 марта 2026")},
      {"DATETIMEINWORDS(Default, 'd mmmm yyyy', Genitive)", ""},
      {"DATETIMEINWORDS(0, 'd mmmm yyyy', Genitive)", ""},
      {"FIRM('LBL_NAME')", cp("Демонстрационное предприятие")},
      {"FIRM('lbl_id')", "7"},
      {"FIRM('nothing')", ""},
      {"USER('code')", "ADMIN"},
      {"USER('Name')", cp("Администратор")},
      {"USER('id')", cp("Не верно указан параметр FieldName")},
      {"GLOBAL('base_curr')", cp("РУБ")},
      {"GLOBAL('Base_Lang')", "000"},
      {"GLOBAL('Curr_Accur')", "2"},
      {"GLOBAL('ACC_LEN')", "8"},
      {"GLOBAL('Date_Beg')", "01/01/2024"},
      {"GLOBAL('USN_BEG')", "01.01.2025"},
      {"GLOBAL('Other')", ""},
      {"ISAUTHORIZATION", "False"},
      {"FORMATACCOUNT('6201 comment')", "6201 comment"},  // not a "J" database: unchanged
  });
  // Of the GLOBAL names above, USN_BEG alone is passed to a script, under a prefixed name. Its
  // answer prints as given, with dots, while Date_Beg prints with slashes.
  EXPECT_EQ(calls, std::vector<std::string>{"Get_GlobVar_USN_BEG"});
}

// Dates as invoices print them; a number is a day counted from 30 December 1899, the same number a
// date gives in arithmetic and FormatDateTime reads.
TEST_F(Library, DatesInWordsCountTheEnginesDays) {
  // The number 0 means no date and prints nothing, though the real date 30/12/1899, which has that
  // same count, does print. Negative counts are real days too, as 1800 shows, and a fraction is
  // the time of day: 0.5 is 12:00.
  ExpectPrinted({
      {"INT(StrToDate('08/03/2026'))", "46089"},
      {"DATETIMEINWORDS(46089, 'd mmmm yyyy', Genitive)", cp("8 марта 2026")},
      {"FormatDateTime('dd.mm.yyyy', 46089)", "08.03.2026"},
      {"DATETIMEINWORDS(0, 'd mmmm yyyy', Genitive)", ""},
      {"DATETIMEINWORDS(INT(StrToDate('08/03/2026')), 'd mmmm yyyy', Genitive)", cp("8 марта 2026")},
      {"DATETIMEINWORDS(INT(StrToDate('29/02/2024')) + 0.5, 'd mmmm yyyy hh:nn', Genitive)",
       cp("29 февраля 2024 12:00")},
      {"DATETIMEINWORDS(StrToDate('31/12/2026') + 1, 'd mmmm yyyy', Nominative)", cp("1 январь 2027")},
      {"DATETIMEINWORDS(StrToDate('08/03/2026'), 'mmmm', Dative)", cp("март")},  // no dative words: the nominative
      {"DATETIMEINWORDS(StrToDate('08/03/2026'), 'dd mmm yyyy', Genitive)", cp("08 мар 2026")},
      {"DATETIMEINWORDS(StrToDate('08/03/2026'), 'dddd, d mmmm', Genitive)", cp("воскресенье, 8 марта")},
      {"DATETIMEINWORDS(StrToDate('30/12/1899'), 'd mmmm yyyy', Genitive)", cp("30 декабря 1899")},
      {"DATETIMEINWORDS(StrToDate('01/01/1800'), 'd mmmm yyyy', Genitive)", cp("1 января 1800")},
      {"DATETIMEINWORDS(INT(StrToDate('01/01/1800')), 'd mmmm yyyy', Genitive)", cp("1 января 1800")},
      {"DATETIMEINWORDS('', 'd mmmm yyyy', Genitive)", ""},
  });
  // A time of day alone is no day count: its hours print, as FormatDateTime prints them.
  report::frSetGlobalVariable("Noon", data::Time{12 * 3600000});
  // The time is held in milliseconds: 12 * 3600000 is noon.
  EXPECT_EQ(One("DATETIMEINWORDS([Noon], 'hh:nn', Genitive)"), "12:00");
  // A global variable belongs to no single report, so it is removed here to keep it from later
  // tests.
  report::frRemoveGlobalVariable("Noon");
  // The first and last days of the calendar range. The day number and the date itself must lead to
  // the same text at both ends.
  for (const char* day : {"'01/01/0001'", "'31/12/9999'"})
    EXPECT_EQ(One(std::string("DATETIMEINWORDS(INT(StrToDate(") + day + ")), 'dd.mm.yyyy', Genitive)"),
              One(std::string("FormatDateTime('dd.mm.yyyy', StrToDate(") + day + "))"));
  // One day before the first valid date stops the expression rather than wrapping round or
  // printing a blank.
  EXPECT_THROW(One("DATETIMEINWORDS(INT(StrToDate('01/01/0001')) - 1, 'mmmm', Genitive)"), std::exception);
}

TEST_F(Library, LanguageAndCurrencyTexts) {
  // The setup and the expression go into two memos of one run, so the property set by the first is
  // in force when the second is printed.
  struct Case {
    std::string setup, expression, expected;
  };
  // 002 is a known language without number words and 999 an unknown one, and they give different
  // texts; EUR and XYZ differ in the same way for currencies. Default or blanks bring back the
  // usual language, and an unknown property name changes nothing.
  const Case cases[] = {
      {"SETPROP('Language', '001')", "NUMBERINWORDS(5, Male)", "five"},
      {"SETPROP('Language', Default)", "NUMBERINWORDS(5, Male)", cp("пять")},
      {"SETPROP('Language', '   ')", "NUMBERINWORDS(5, Male)", cp("пять")},
      {"SETPROP('language', '002')", "NUMBERINWORDS(5, Male)", cp("Наименования чисел для языка '002' не найдены")},
      {"SETPROP('Language', '999')", "NUMBERINWORDS(5, Male)", cp("Язык с кодом '999' не определен в справочнике языков.")},
      {"SETPROP('Language', '999')", "DATETIMEINWORDS(StrToDate('08/03/2026'), 'mmmm', 0)",
       cp("Язык с кодом '999' не определен в справочнике языков.")},
      {"SETPROP('Currency', 'EUR')", "CURRENCYSUMINWORDS(1, 1)",
       cp("Наименования валютных единиц валюты 'EUR' для языка '000' не найдены")},
      {"SETPROP('Currency', 'XYZ')", "CURRENCYSUMINWORDS(1, 1)", cp("Валюта 'XYZ' не определена в справочнике валют.")},
      {"SETPROP('Currency', 'USD')", "CURRENCYSUMINWORDS(2, 0)", cp("Два доллара")},
      {"SETPROP('Accuracy', 3)", "CURRENCYSUMINWORDS(1.5, 1)", cp("Один рубль 500 копеек")},
      {"SETPROP('Accuracy', Default)", "CURRENCYSUMINWORDS(1.5, 1)", cp("Один рубль 50 копеек")},
      {"SETPROP('Nothing', 1)", "CURRENCYSUMINWORDS(1, 0)", cp("Один рубль")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> printed = Print({"[" + c.setup + "]", "[" + c.expression + "]"});
    // SETPROP prints nothing, even for a code that does not exist. The error appears where the
    // code is used, in the text of the second memo.
    EXPECT_EQ(printed.at(0), "") << c.setup;
    EXPECT_EQ(printed.at(1), c.expected) << c.setup << " " << c.expression;
  }
}

TEST_F(Library, PropertiesLastOneRun) {
  EXPECT_EQ(Print({"[SETPROP('Currency', 'USD')][CURRENCYSUMINWORDS(2, 0)]"}).at(0), cp("Два доллара"));
  // Print would only hide this memo. Removing it makes sure that no USD setting is left on the
  // page when the next run is expected to be back in roubles.
  page->Remove(page->Objects.back().get());
  EXPECT_EQ(One("CURRENCYSUMINWORDS(2, 0)"), cp("Два рубля"));
  EXPECT_EQ(One("SETPROP('Language', '001')") + One("NUMBERINWORDS(1, 0)"), cp("один"));
}

TEST_F(Library, NumbersFromTenToTheFifteenthStopTheExpression) {
  // The memo is added directly because Print expects the preparation to succeed. Missing words
  // print as text, but a number that is too large ends the run with an ExprError.
  page->AddMemo("Big", 0, 10, 1, 20, "[NUMBERINWORDS(1000000000000000, Male)]");
  try {
    report.RunPreparation();
    ADD_FAILURE();
  } catch (const report::ExprError& e) {
    // The limit is searched for within the message, so text the engine puts around it does not
    // matter.
    EXPECT_NE(std::string(e.what()).find("999999999999999"), std::string::npos) << e.what();
  }
}

TEST_F(Library, WordFunctionsRefuseArgumentsOfAnotherKindNamingTheFunction) {
  struct Case {
    std::string expression, error;
  };
  // The message starts with the function's name, so the reader can tell which call was refused.
  // Numbers in text form are accepted, so the failing texts here are ones that hold something
  // other than a number or a date.
  const Case cases[] = {
      {"NUMBERINWORDS('abc', Female)", "NUMBERINWORDS: " + cp("Значение 'abc' не является числом")},
      {"NUMBERINWORDS(1, 'мужской')", "NUMBERINWORDS: " + cp("Значение 'мужской' не является числом")},
      {"CURRENCYSUMINWORDS('12 руб', scInWords)", "CURRENCYSUMINWORDS: " + cp("Значение '12 руб' не является числом")},
      {"DATETIMEINWORDS('вчера', 'mmmm', Genitive)", "DATETIMEINWORDS: " + cp("Значение 'вчера' не является датой")},
      {"DATETIMEINWORDS(1000000000000 * 1000000000000, 'mmmm', Genitive)",
       "DATETIMEINWORDS: " + cp("Дата вне допустимого диапазона")},
      {"DATETIMEINWORDS(-1000000000000, 'mmmm', Genitive)", "DATETIMEINWORDS: " + cp("Дата вне допустимого диапазона")},
      {"SETPROP('Accuracy', 'два')", "SETPROP: " + cp("Значение 'два' не является числом")},
      {"SHOWFORM('первая', 'Форма')", "SHOWFORM: " + cp("Значение 'первая' не является числом")},
      // From a report script, whose error shows only the script's line.
      {"x := CURRENCYSUMINWORDS(-5, scInNumbers)", "CURRENCYSUMINWORDS: " + cp("Отрицательная сумма")},
  };
  for (const Case& c : cases) {
    // Each case has its own report, so a failing memo does not stay on the fixture's page, where
    // the calls of One after the loop still have to succeed.
    report::TfrReport failing;
    report::TfrPage* p = failing.AddPage();
    p->AddBand(report::BandType::ReportTitle, "Title", 10, 20);
    report::TfrMemoView* memo = p->AddMemo("Sum", 0, 10, 1, 20, "[" + cp(c.expression.c_str()) + "]");
    // An assignment cannot stand in a memo's text, so it becomes the memo's script and the memo
    // prints the variable it sets.
    if (c.expression.starts_with("x :=")) {
      memo->Memo = {"x"};
      memo->Script = {cp(c.expression.c_str())};
    }
    try {
      failing.RunPreparation();
      ADD_FAILURE() << c.expression;
    } catch (const std::exception& e) {
      // The exact exception type is left open; what counts is that the function's name and the
      // reason are in the text.
      EXPECT_NE(std::string(e.what()).find(cp("Функция ") + c.error), std::string::npos) << e.what();
    }
  }
  // Blank texts and numbers written as texts are no wrong kind.
  EXPECT_EQ(One("NUMBERINWORDS(' 12 ', '1')"), cp("двенадцать"));
  EXPECT_EQ(One("DATETIMEINWORDS('  ', 'mmmm', Genitive)"), "");
  EXPECT_EQ(One("DATETIMEINWORDS(StrToDate('29/02/2024'), 'd mmmm yyyy', Genitive)"), cp("29 февраля 2024"));
}

TEST_F(Library, FormatAccountInAJDatabase) {
  env.values["ZorvDBType"] = "J";
  // The account ends at the first space. That part is exchanged for its printed form and the
  // comment after it is kept.
  EXPECT_EQ(One("FORMATACCOUNT('6201 comment')"), cp("62П01 comment"));
  EXPECT_EQ(One("FORMATACCOUNT('6202')"), cp("62П02"));
  EXPECT_EQ(One("FORMATACCOUNT('5101 x')"), "5101 x");
  EXPECT_EQ(One("FORMATACCOUNT('9999 unknown')"), "9999 unknown");  // no printed form: as given
  // The chart is read once per enterprise reload.
  env.reads.clear();
  ReportAddOns()->EnterpriseReload();
  // Two accounts in one expression share a single read of the chart; a read per call would raise
  // the count to three.
  EXPECT_EQ(One("FORMATACCOUNT('01') + FORMATACCOUNT('6201')"), cp("0162П01"));
  EXPECT_EQ(std::count(env.reads.begin(), env.reads.end(), "query"), 2);  // the chart and the number words
}

TEST_F(Library, OtherFunctions) {
  QTemporaryDir folder;
  // Report expressions hold their text in code page 1251 while Qt gives UTF-8, so the path is
  // converted before it goes into one.
  std::string path = base::utf8ToCp1251(folder.path().toStdString());
  EXPECT_EQ(One("DIRECTORYEXISTS('" + path + "')"), "True");
  EXPECT_EQ(One("DIRECTORYEXISTS('" + path + "/none')"), "False");
  // The text starts with a line break, and names without a value are still listed with nothing
  // after the equals sign.
  EXPECT_EQ(One("ZALINFO"), "\r\nProPath=/zorv/data/PRO/\r\nProFileName=ZORV5PRO.DBC\r\nDatabasePath=/zorv/data/DEMO/"
                            "\r\nDatabaseFileName=zorv5.dbc\r\nUserCode=ADMIN\r\nCategory=\r\nCategoryGUID="
                            "\r\nReservedProPath=\r\nReservedDBPath=\r\nZorvDBType=N\r\nDataBaseGUID="
                            "{5d1a6c2e-0000-4000-8000-0000000000db}");
  // The capture begins before the expression runs, because ODS writes to the error stream while it
  // is evaluated and itself prints as an empty text.
  testing::internal::CaptureStderr();
  EXPECT_EQ(One("ODS('to the log')"), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the log\n");
  // The hook answers Cancel in place of a user, so no window waits for input. A cancelled choice
  // returns the starting folder unchanged, with its final backslash.
  auto previous = ui::setModalHook([](QDialog&) -> std::optional<int> { return ui::mrCancel; });
  EXPECT_EQ(One("CHOICEFOLDERPATH('C:\\Temp\\', 'Pick')"), "C:\\Temp\\");
  ui::setModalHook(previous);
}

// A report names folders in its own text; the disk keeps Russian names in UTF-8. The picker starts
// in the folder the report names and gives back the choice in the report's text.
TEST_F(Library, ChoiceFolderPathWithRussianLetters) {
  QTemporaryDir folder;
  const QString reports = folder.path() + QString::fromUtf8("/Отчёты");
  // Both folders must exist on disk before the picker can start in one and select the other, so
  // the test stops here if they cannot be made.
  ASSERT_TRUE(QDir().mkpath(reports + QString::fromUtf8("/Квартал")));
  // The final backslash belongs to the report's way of writing folders. It must be gone when the
  // picker opens, since the start folder is compared with the plain path.
  const std::string initial = base::utf8ToCp1251(reports.toStdString()) + "\\";
  QString startedIn;
  auto previous = ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    // A cast to a reference throws if another kind of dialog is opened, so a wrong window cannot
    // pass unnoticed.
    auto& files = dynamic_cast<QFileDialog&>(d);
    // Read before selectFile, so that the selection cannot influence the folder recorded as the
    // start.
    startedIn = files.directory().absolutePath();
    files.selectFile(reports + QString::fromUtf8("/Квартал"));
    return QDialog::Accepted;
  });
  EXPECT_EQ(One("CHOICEFOLDERPATH('" + initial + "', '" + cp("Папка") + "')"),
            base::utf8ToCp1251((reports + QString::fromUtf8("/Квартал")).toStdString()));
  EXPECT_EQ(startedIn, reports);
  ui::setModalHook(previous);
}

TEST_F(Library, DialogPagesFromExpressions) {
  std::vector<std::string> events;
  // The page can be null, when a name matches no page, and is then noted as "none".
  report.ReportData.OnDialogShow = [&](report::TfrPage* p) { events.push_back("show " + (p ? p->Name : "none")); };
  report.ReportData.OnDialogOk = [&](report::TfrPage* p) { events.push_back("ok " + p->Name); };
  // The second page of the report: SHOWFORM counts from 0 and knows it as 1, while
  // RestoreUserParam calls it Page2, whatever its Name says.
  report::TfrPage* dialog = report.AddPage(report::PageType::Dialog);
  dialog->Name = "Ask";
  dialog->Caption = "~";
  dialog->Script = {"activated := activated + 1"};
  // The script adds to this variable, so it needs a starting value. It is set in capitals and read
  // in small letters, which works because names ignore case.
  report.Variables["ACTIVATED"] = int64_t(0);
  std::vector<std::string> captions;
  auto previous = ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    captions.push_back(d.windowTitle().toStdString());
    return ui::mrOk;
  });
  std::vector<std::string> printed = Print({"[SHOWFORM(0, 'x')]", "[SHOWFORM(1, 'Again')]", "[RestoreUserParam('Page2')]",
                                            "[RestoreUserParam('Page9')]", "[activated]"});
  // Page 0 is the ordinary report page, so SHOWFORM(0) opens nothing and answers 2; SHOWFORM(1)
  // opens the dialog, and the hook's OK comes back as 1. RestoreUserParam answers True even for
  // Page9, which does not exist.
  EXPECT_EQ(printed, (std::vector<std::string>{"2", "1", "True", "True", "2"}));
  // A single window was opened, and its title is the one passed to SHOWFORM, not the page's own
  // caption.
  EXPECT_EQ(captions, std::vector<std::string>{"Again"});
  EXPECT_EQ(events, (std::vector<std::string>{"show Ask", "ok Ask", "show Ask", "show none"}));
  // Reuses the last memo for an index past the last page, which is an error rather than an answer
  // of 2. The other memos run again, so the modal hook has to stay in place until after this run.
  page->Objects.back()->Memo = {"[SHOWFORM(5, 'x')]"};
  EXPECT_THROW(report.RunPreparation(), report::ExprError);
  ui::setModalHook(previous);
}

TEST_F(Library, RegistrationDescriptionsAndUnloading) {
  EXPECT_EQ(env.routines.size(), 2u);
  EXPECT_TRUE(report::HasDataRefreshHook());
  std::vector<report::FunctionDescription> descriptions = report::frFunctionDescriptions();
  // An assertion that stops the test, because the entries at 0, 1 and 7 are read below.
  ASSERT_EQ(descriptions.size(), 9u);
  for (const auto& d : descriptions) EXPECT_EQ(d.category, cp("ЗОРВ-5"));
  EXPECT_EQ(descriptions[0].name, "FIRM");
  const std::string& firm = descriptions[0].description;
  // rfind with position 0 can match only at the very start, so a result of 0 means the description
  // begins with this text. The part before the slash is the call, the part after it the
  // explanation.
  EXPECT_EQ(firm.rfind(cp("FIRM(<ИмяПоля>)/Выводит данные из картотеки предприятий для текущего предприятия.\r\n"
                         "'lbl_path' - путь к базе данных;\r\n"),
                      0),
            0u);
  EXPECT_TRUE(firm.ends_with(cp(";\r\n'lbl_ffoms' - Код регистрации в ФФОМС.\r\n")));
  EXPECT_TRUE(descriptions[7].description.ends_with(cp("'Prn_User' - вывод составителя;\r\n'Prn_date' - вывод даты.")));
  EXPECT_EQ(descriptions[1].description,
            cp("USER(<ТипИнформации>)/Возвращает запрошенную в параметре <ТипИнформации> информацию о пользователе.\r\n"
               "Параметр <ТипИнформации> может принимать следующие значения:\r\n'CODE' - код пользователя\r\n"
               "'NAME' - имя пользователя"));
  // The reload routines of the environment fill the tables.
  for (auto& routine : env.routines) routine.run();
  EXPECT_NE(InWordsTables().FindNumberWords("000"), nullptr);
  // TearDown calls this again after the test, so a second call with nothing left to unload has to
  // be harmless.
  DoneReportAddOns();
  EXPECT_TRUE(env.routines.empty());
  EXPECT_FALSE(report::HasDataRefreshHook());
  // Unloading also empties the shared word tables and removes constants such as FEMALE, and the
  // function's name becomes unknown to the engine.
  EXPECT_EQ(InWordsTables().FindNumberWords("000"), nullptr);
  EXPECT_EQ(report::frFindGlobalVariable("FEMALE"), nullptr);
  EXPECT_THROW(report::TfrEngine(report).EvaluateText("NUMBERINWORDS(1, 0)"), report::ExprError);
}

TEST_F(Library, AFailedReloadIsShownAndThePreparationGoesOn) {
  // Month 13 and the dash keep this value from being a date of eight digits, so the reload that
  // the preparation starts will fail on it.
  env.tables["ini_global_v"].rows.push_back({"CURR_BEG", "2026-13"});
  std::vector<std::string> shown;
  // Records the text and answers OK, so the message box does not wait for a user.
  auto previous = ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    shown.push_back(p.text);
    return ui::mrOk;
  });
  // The failure does not empty the result: another global value from the same table still prints.
  EXPECT_EQ(One("GLOBAL('Acc_Len')"), "8");
  ui::setMessageBoxHook(previous);
  EXPECT_EQ(shown, std::vector<std::string>{cp("Значение CURR_BEG '2026-13' не является датой ГГГГММДД")});
  // A missing column names itself.
  env.tables["ini_global_v"].rows.pop_back();
  env.tables["valuta"].columns[1].name = "ACCUR";
  // Called directly, the reload throws to its caller; the message box belongs to the path through
  // the preparation.
  EXPECT_THROW(ReportAddOns()->EnterpriseReload(), std::runtime_error);
  try {
    // EXPECT_THROW does not hand over the exception, so the reload runs once more to read its
    // text. The check above already covers a reload that does not throw.
    ReportAddOns()->EnterpriseReload();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), cp("Поле 'accuracy' не найдено"));
  }
}

}  // namespace
}  // namespace zorv
