// The values a user entered in a report's dialog page, kept in the PRO database per user,
// template, page, database and category, and given back the next time the page shows.
#include "platform/base/registry.h"
#include "platform/report/objects.h"
#include "shell/reportstore/tests/fixture.h"

namespace zorv::test {
namespace {

using report::Value;

// A date edit as the dialog values see it: its date as a property.
class DateEdit : public report::TfrEditControl {
public:
  int32_t julian = 0;
  std::string ClassName() const override { return "TfrDateEditControl"; }
  std::optional<Value> GetPropValue(std::string_view n) override {
    if (n == "DATE") return Value(data::Date{julian});
    return TfrEditControl::GetPropValue(n);
  }
  bool SetPropValue(std::string_view n, const Value& v) override {
    if (n == "DATE") {
      julian = std::get<data::Date>(v).julian;
      return true;
    }
    return TfrEditControl::SetPropValue(n, v);
  }
};

struct DialogValues : StoreFixture {
  report::TfrReport report;
  report::TfrPage* page = nullptr;
  report::TfrEditControl* edit = nullptr;
  DateEdit* date = nullptr;
  report::TfrLabelControl* label = nullptr;

  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_TRUE(TFastReportComm::SetEnvironment());
    report.ReportData.TemplateGuid = *base::Guid::parse(demo::kUserTemplateGuid);
    page = report.AddPage(report::PageType::Dialog);
    label = page->Add(std::make_unique<report::TfrLabelControl>());
    label->Name = "Caption";
    edit = page->Add(std::make_unique<report::TfrEditControl>());
    edit->Name = "Customer";
    date = page->Add(std::make_unique<DateEdit>());
    date->Name = "OnDate";
  }
};

TEST_F(DialogValues, EditAndDateRoundTripThroughTheStore) {
  edit->SetPropValue("TEXT", Value(W("ООО Альфа")));
  date->julian = base::julianFromYmd(2026, 3, 1);
  HandlerSaveUserFormEvent(report, page);
  edit->SetPropValue("TEXT", Value(std::string()));
  date->julian = 0;
  HandlerRestoreUserFormEvent(report, page);
  EXPECT_EQ(report::ToText(*edit->GetPropValue("TEXT")), W("ООО Альфа"));
  EXPECT_EQ(date->julian, base::julianFromYmd(2026, 3, 1));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DialogValues, AStoredDateWithAnySeparatorsRestores) {
  for (const char* stored : {"01.03.2026", "01/03/2026", "1-3-2026"}) {
    date->julian = 0;
    RestoreDialogValue(*page, "OnDate", stored);
    EXPECT_EQ(date->julian, base::julianFromYmd(2026, 3, 1)) << stored;
  }
  date->julian = 5;
  RestoreDialogValue(*page, "OnDate", "31.02.2026");
  EXPECT_EQ(date->julian, 5) << "no such date: left alone";
}

TEST_F(DialogValues, DatesAreStoredDayMonthYearWhateverTheLocale) {
  date->julian = base::julianFromYmd(2026, 12, 9);
  bool skip = true;
  EXPECT_EQ(DialogValueText(*page, 2, &skip), "09.12.2026");
  EXPECT_FALSE(skip);
  DialogValueText(*page, 0, &skip);
  EXPECT_TRUE(skip) << "labels keep nothing";
}

TEST_F(DialogValues, AnotherUserOrTemplateDoesNotSeeTheValues) {
  edit->SetPropValue("TEXT", Value(std::string("mine")));
  HandlerSaveUserFormEvent(report, page);
  edit->SetPropValue("TEXT", Value(std::string()));
  report.ReportData.TemplateGuid = *base::Guid::parse(demo::kSystemTemplateGuid);
  HandlerRestoreUserFormEvent(report, page);
  EXPECT_EQ(report::ToText(*edit->GetPropValue("TEXT")), "");
}

TEST_F(DialogValues, WithSaveReportParamOffPagesNeitherStoreNorRestore) {
  base::registry(base::Hive::CurrentUser).setDword("Software\\Zorv\\Zorv5", "SaveReportParam", 0);
  report::TfrReport loaded;
  base::Guid templ = *base::Guid::parse(demo::kUserTemplateGuid);
  ASSERT_TRUE(PrepareReportFromTemplate(loaded, &templ, kRunWithoutDesign));
  EXPECT_FALSE(loaded.ReportData.OnDialogOk);
  EXPECT_FALSE(loaded.ReportData.OnDialogShow);
  base::registry(base::Hive::CurrentUser).setDword("Software\\Zorv\\Zorv5", "SaveReportParam", 1);
  ASSERT_TRUE(PrepareReportFromTemplate(loaded, &templ, kRunWithoutDesign));
  EXPECT_TRUE(loaded.ReportData.OnDialogOk);
}

TEST_F(DialogValues, ANilPageIsRefused) {
  EXPECT_THROW(HandlerSaveUserFormEvent(report, nullptr), std::logic_error);
  EXPECT_THROW(HandlerRestoreUserFormEvent(report, nullptr), std::logic_error);
}

}  // namespace
}  // namespace zorv::test
