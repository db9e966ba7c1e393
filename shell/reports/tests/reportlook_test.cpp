// What the shell's report windows show once the report module's look is installed: the preview's
// ruler is the controls' ruler line, moved by Ctrl+Up and Ctrl+Down as the window gets them; the
// preview's five action buttons and every kind of the designer's palette and every tool carry a
// picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "platform/report/designer.h"
#include "platform/report/engine.h"
#include "platform/report/preview.h"
#include "platform/report/registry.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/reports/ReportModule.h"
#include "shell/reports/frCheckControls.h"
#include "shell/reports/frDataControls.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/frSetOrder.h"
#include "shell/reports/zalAztecView.h"
#include "shell/reports/zalFRDesigner.h"
#include "shell/reports/zalFRZDADataSet.h"

namespace zorv {
namespace {

// Checks what the preview and designer windows show once InstallReportLook has run. The look lives
// in settings outside the windows, so it is installed before each test, and the ruler factory and
// text metrics are cleared after it. The tests build real windows, send keys to the preview itself
// and look for missing pictures; the designer test also registers the object kinds and the tool
// that it needs for its palette and tool list.
class ReportLook : public ::testing::Test {
protected:
  void SetUp() override { InstallReportLook(); }
  // The windows are locals of the test body and are gone by now, so none is open while the
  // settings are cleared.
  void TearDown() override {
    report::SetPreviewRulerFactory(nullptr);
    report::SetTextMetrics(nullptr);
  }
};

TEST_F(ReportLook, ThePreviewsRulerIsTheControlsRulerMovedByTheKeys) {
  report::TfrReport report;
  report::TfrPreviewForm preview(report);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  // The cast shows that the installed look supplied the ruler: a widget of another class would
  // give null.
  auto* ruler = dynamic_cast<TzcoRuler*>(preview.Ruler()->Widget());
  ASSERT_NE(ruler, nullptr);
  EXPECT_TRUE(ruler->isHidden()) << "hidden until the menu item shows it";
  preview.MIShowRuler->setChecked(true);
  EXPECT_FALSE(ruler->isHidden());
  const int top = ruler->y();
  QTest::keyClick(&preview, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(ruler->y(), top + ruler->SmallChange());
  // One step down and then two up end one step above the start: top + s - 2s = top - s.
  QTest::keyClick(&preview, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(&preview, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(ruler->y(), top - ruler->SmallChange());
  QTest::keyClick(&preview, Qt::Key_Down);
  EXPECT_EQ(ruler->y(), top - ruler->SmallChange()) << "without Ctrl the key is the page view's";
}

TEST_F(ReportLook, ThePreviewsActionButtonsShowPictures) {
  report::TfrReport report;
  report::TfrPreviewForm preview(report);
  for (QToolButton* button : {preview.btnElectronic, preview.btnExportText, preview.btnExportToSV, preview.btnAztec,
                              preview.btnAztec2}) {
    EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    // The button shows no text, so the tool tip checked next is what names it.
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(button->toolTip().isEmpty());
  }
}

TEST_F(ReportLook, EveryKindOfThePaletteAndEveryToolHasAPicture) {
  RegisterExternalViews();
  RegisterAztecView();
  RegisterCheckControls();
  RegisterDataControls();
  RegisterZDADataSetObjects();
  RegisterSetOrderTool();
  {
    // This inner block ends before the kinds are unregistered, so the form and the report that use
    // them are destroyed first.
    report::TfrReport report;
    report.AddPage();
    report.AddPage(report::PageType::Dialog);
    // A variant: the designer offers every one of its tools.
    report.ReportData.VariantGuid = *base::Guid::parse("{5D1A6C2E-0000-4000-8000-000000000077}");
    TzalFRDesignerForm form(report, nullptr, true);
    // Page 0 is a design page and page 1 a dialog page, and each has to offer a palette of its
    // own.
    for (int page : {0, 1}) {
      form.Tabs->setCurrentIndex(page);
      ASSERT_FALSE(form.Palette->actions().isEmpty());
      for (QAction* a : form.Palette->actions())
        EXPECT_FALSE(a->icon().isNull()) << "page " << page << ": " << a->objectName().toStdString();
    }
    // Guards the loop below, which would pass on an empty list.
    EXPECT_GE(report::frTools().size(), 8u);
    for (const report::DesignerTool& tool : report::frTools())
      EXPECT_NE(report::frFindBitmap(tool.icon), nullptr) << tool.icon;
    for (const char* action : {"FileNew", "FileOpen", "FileSave", "FilePreview"})
      EXPECT_FALSE(form.findChild<QAction*>(action)->icon().isNull()) << action;
  }
  // Undone in the reverse order of registration.
  UnRegisterSetOrderTool();
  UnRegisterZDADataSetObjects();
  UnRegisterDataControls();
  UnRegisterCheckControls();
  UnRegisterAztecView();
  UnRegisterExternalViews();
}

}  // namespace
}  // namespace zorv
