// Text that is never lost, as a person reads the PDF: a value with line breaks prints line by line,
// and a note longer than two pages goes on over the pages, every word once and in order, none over
// a page footer. The text of each page as poppler's pdftotext reads it is kept in golden files.
#include <cctype>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/data/memdataset.h"
#include "platform/report/engine.h"
#include "platform/report/pdf.h"
#include "platform/report/render.h"
#include "testutil.h"

namespace zorv::demo {
namespace {

using report::BandType;
using report::test::cp;

std::string PageText(const std::string& pdf, int page) {
  std::string output;
  const std::string number = std::to_string(page);
  EXPECT_EQ(base::runProcess({ZORV_PDFTOTEXT, "-f", number, "-l", number, "-enc", "UTF-8", pdf, "-"}, &output), 0);
  return output;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Rows of notes printed by a stretched band between a page header and a page footer, on A4 with
// the fonts the PDF embeds (stretching measured by them, as the program does).
class Notes : public ::testing::Test {
protected:
  void SetUp() override { report::SetTextMetrics(std::make_shared<report::QtTextMetrics>()); }
  void TearDown() override { report::SetTextMetrics(nullptr); }

  void Build(const std::vector<std::string>& notes) {
    std::vector<std::vector<data::Value>> rows;
    for (const std::string& note : notes) rows.push_back({note});
    table = report::test::MakeTable({{"NOTE", data::FieldType::Memo}}, rows);
    source.SetDataSet(table.get());
    report::test::AddDataSet(report, "Data", "Notes", &source);
    report::TfrPage* page = report.AddPage();
    page->AddBand(BandType::PageHeader, "Header", 38, 30);
    page->AddMemo("HeaderText", 38, 38, 400, 24, cp("Примечания к договорам"));
    report::TfrBandView* band = page->AddBand(BandType::MasterData, "MasterData1", 80, 24, "DialogForm._Notes");
    band->BandFlags |= report::bfStretched;
    report::TfrMemoView* note = page->AddMemo("Note", 38, 80, 600, 24, "[Notes.NOTE]");
    note->Flags |= report::flStretched | report::flWordWrap;
    report::TfrBandView* footer = page->AddBand(BandType::PageFooter, "Footer", 1040, 40);
    footer->BandFlags |= report::bfPrintOnFirstPage | report::bfPrintOnLastPage;
    page->AddMemo("FooterText", 38, 1050, 400, 24, cp("Конец страницы [Page#]"));
  }

  // The PDF's pages as pdftotext reads them, each checked against the prepared page: the note's
  // objects end above the footer, which is the page's last text.
  std::vector<std::string> PdfPages() {
    if (!std::filesystem::exists(ZORV_PDFTOTEXT)) return {};
    // One file per test: ctest runs the fixture's tests side by side in their own processes.
    const std::string pdf =
        testing::TempDir() + "notes-" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf";
    std::string error;
    EXPECT_TRUE(report::ExportToPdf(report.PreparedPages, pdf, &error)) << error;
    std::vector<std::string> pages;
    for (int p = 0; p < report.PreparedPages.Count(); ++p) {
      int footerTop = 0, noteBottom = 0;
      for (const auto& o : report.PreparedPages.LoadObjects(p)) {
        if (o->Name == "FooterText") footerTop = o->y;
        if (o->Name == "Note") noteBottom = std::max(noteBottom, o->y + o->dy);
      }
      EXPECT_GT(footerTop, 0) << "page " << p + 1 << " has its footer";
      EXPECT_LE(noteBottom, footerTop) << "page " << p + 1;
      pages.push_back(PageText(pdf, p + 1));
      // Read top to bottom, the footer is the page's last line: nothing prints over or below it.
      std::string text = pages.back();
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
      EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Конец страницы " + std::to_string(p + 1)) << text;
    }
    return pages;
  }

  std::unique_ptr<data::MemDataSet> table;
  data::DataSource source;
  report::TfrReport report;
};

TEST_F(Notes, AValueWithLineBreaksPrintsLineByLine) {
  Build({cp("Поставка: ООО Ромашка\r\nАдрес: Москва, ул. Садовая, 1\r\nСрок: 10 дней"),
         cp("Оплата по счету\nв течение 5 дней")});
  ASSERT_TRUE(report.RunPreparation());
  const std::vector<std::string> pages = PdfPages();
  if (pages.empty()) GTEST_SKIP() << "pdftotext is not installed (tools/setup installs it)";
  ASSERT_EQ(pages.size(), 1u);
  for (const char* line : {"Поставка: ООО Ромашка\n", "Адрес: Москва, ул. Садовая, 1\n", "Срок: 10 дней\n",
                           "Оплата по счету\n", "в течение 5 дней\n"})
    EXPECT_NE(pages[0].find(line), std::string::npos) << line << "\n" << pages[0];
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/tests/golden/linebreaks.txt", pages[0]);
}

TEST_F(Notes, ANoteLongerThanTwoPagesGoesOnOverThePagesWordForWord) {
  std::string note;
  for (int i = 1; i <= 1500; ++i) note += "слово" + std::to_string(i) + (i % 120 == 0 ? "\n" : " ");
  Build({cp(note.c_str())});
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_TRUE(report.MessageList.empty());
  ASSERT_GT(report.PreparedPages.Count(), 2);
  const std::vector<std::string> pages = PdfPages();
  if (pages.empty()) GTEST_SKIP() << "pdftotext is not installed (tools/setup installs it)";
  std::vector<std::string> words;
  std::string all;
  for (const std::string& page : pages) {
    all += page;
    for (const std::string& w : Words(page))
      if (w.rfind("слово", 0) == 0) words.push_back(w);
  }
  ASSERT_EQ(words.size(), 1500u);
  for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], "слово" + std::to_string(i + 1)) << i;
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/tests/golden/longnote.txt", all);
}

}  // namespace
}  // namespace zorv::demo
