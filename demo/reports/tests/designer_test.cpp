// The demo's order report in the designer, as a template author opens it: its pages as tabs, the
// palette with hints, a memo in the inspector, an added memo that survives saving and reopening,
// and a picture of the window (ZORV_DESIGNER_SHOT names a file to keep it, e.g. under Xvfb).
#include <cstdlib>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include "platform/report/designer.h"
#include "platform/report/render.h"
#include "testutil.h"

namespace zorv {
namespace {

int Row(QTableWidget* inspector, const char* name) {
  for (int r = 0; r < inspector->rowCount(); ++r)
    if (inspector->item(r, 0)->text() == name) return r;
  return -1;
}

TEST(DemoDesigner, TheOrderReportOpensEditsAndSaves) {
  const std::string copy = testing::TempDir() + "orders_designed.frf";
  report::TfrReport report;
  report::TfrDesignerForm form(report);
  ASSERT_TRUE(form.OpenFile(ZORV_DEMO_REPORTS "/orders.frf"));
  form.resize(1100, 800);
  form.show();
  ASSERT_EQ(form.Tabs->count(), int(report.Pages.size()));
  for (int i = 0; i < form.Tabs->count(); ++i)
    EXPECT_EQ(report::FromQText(form.Tabs->tabText(i)), report.Pages[size_t(i)]->Name);
  ASSERT_GE(form.Palette->actions().size(), 4);
  for (QAction* a : form.Palette->actions()) EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();

  report::TfrView* memo = nullptr;
  for (const auto& page : report.Pages)
    for (const auto& o : page->Objects)
      if (!memo && o->Typ == report::gtMemo) memo = o.get();
  ASSERT_NE(memo, nullptr);
  form.SetCurrentPage(report.PageIndex(memo->Parent));
  form.Select(memo);
  EXPECT_GE(Row(form.Inspector, "NalogName"), 0);
  EXPECT_GE(Row(form.Inspector, "Rotation"), 0);

  report::TfrView* added = form.InsertObject("Memo", QPoint(400, 8));
  ASSERT_NE(added, nullptr);
  const std::string name = added->Name;
  added->SetProp("Memo", report::test::cp("Отпечатано: [Date]"));
  form.Inspector->item(Row(form.Inspector, "NalogName"), 1)->setText("A#01");
  EXPECT_TRUE(form.Modified());
  ASSERT_TRUE(form.SaveToFile(copy));

  QCoreApplication::processEvents();  // the palette lays out its new buttons
  if (const char* shot = std::getenv("ZORV_DESIGNER_SHOT")) form.grab().save(QString::fromLocal8Bit(shot));
  const QImage picture = form.grab().toImage();
  EXPECT_EQ(picture.size(), form.size());

  report::TfrReport reopened;
  report::TfrDesignerForm again(reopened);
  ASSERT_TRUE(again.OpenFile(copy));
  const report::TfrView* back = reopened.FindObject(name);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Memo, std::vector<std::string>{report::test::cp("Отпечатано: [Date]")});
  EXPECT_EQ(static_cast<const report::TfrMemoView*>(back)->NalogName, "A#01");
  EXPECT_EQ(QPoint(back->x, back->y), QPoint(400, 8));
}

}  // namespace
}  // namespace zorv
