// The demo's orders report: the kept template is what the code builds, and it prepares into the
// pages of the golden dump (page, object, rectangle, text).
#include <gtest/gtest.h>

#include "demo/reports/orders.h"
#include "platform/base/dates.h"
#include "testutil.h"

namespace zorv::demo {
namespace {

TEST(OrdersReport, KeptTemplateIsTheOneTheCodeBuilds) {
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/orders.frf", MakeOrdersTemplate()->SaveToString());
}

TEST(OrdersReport, PreparesIntoTheGoldenPages) {
  report::TfrReport report;
  report.LoadFromString(report::test::ReadFile(ZORV_DEMO_REPORTS "/orders.frf"));
  OrdersData data;
  BindOrders(report, data);
  report.Clock = [] { return data::DateTime{base::julianFromYmd(2026, 4, 1), 0}; };
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_TRUE(report.MessageList.empty());
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/orders.pages.txt", report.PreparedPages.Dump());
}

}  // namespace
}  // namespace zorv::demo
