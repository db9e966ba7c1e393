// A report command in the running program: the store installed as the program installs it, the
// program's main window answering its script threads, and the real preview window. A script
// thread's print request (the record the report export sends) reaches the store through the main
// window and shows the demo template prepared over the goods; the print choice leaves previews
// usable when asked.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/report/preview.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/fMainConsole.h"
#include "shell/reportstore/tests/fixture.h"
#include "shell/reportstore/zalReportTemplateDialog.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

namespace zorv::test {
namespace {

class ProgramRoad : public StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The store's own neighbours: the real preview window.
    ResetStoreHost();
  }
};

report::TfrPreviewForm* ShownPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<report::TfrPreviewForm*>(w); p && p->isVisible()) return p;
  return nullptr;
}

TEST_F(ProgramRoad, AScriptThreadsPrintRequestPreviewsTheDemoTemplateThroughTheMainWindow) {
  TfrmMainConsole main;
  ASSERT_NE(ActiveConfig.MainWnd, ui::WindowId(0));
  std::atomic<bool> done{false};
  intptr_t answer = -1;
  std::thread script([&] {
    TTHVar r;
    r.Kind = 15;
    r.Str6 = GuidBytes(demo::kSystemTemplateGuid);
    r.Str7 = std::string(16, '\0');
    r.Flag1 = true;
    answer = ui::sendMessage(Shared(ActiveConfig.MainWnd).load(), ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&r), 0);
    done = true;
  });
  for (int i = 0; i < 3000 && !done; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  script.join();
  ASSERT_EQ(answer, 0) << "null: the report ran; " << (answer > 0 ? reinterpret_cast<const char*>(answer) : "");
  QPointer<report::TfrPreviewForm> preview = ShownPreview();
  ASSERT_NE(preview, nullptr) << "the preview window shows";
  EXPECT_EQ(preview->PageCount(), 1);
  ASSERT_EQ(FRDesigner()->ReportCount(), 1u);
  EXPECT_EQ(FRDesigner()->PreviewOf(&preview->Report()), preview.data());
  const std::string pages = preview->Report().PreparedPages.Dump();
  EXPECT_NE(pages.find("53 400,00"), std::string::npos) << "the goods' total";
  preview->close();
  for (int i = 0; i < 100 && preview; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(preview.isNull()) << "the preview goes when closed";
  EXPECT_EQ(FRDesigner()->ReportCount(), 0u) << "and frees its report";
}

TEST_F(ProgramRoad, ThePrintChoiceKeepsPreviewsUsableWhenAskedAndOnlyThen) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  TfrmMainConsole main;
  main.show();
  report::TfrReport shown;
  report::TfrPreviewForm preview(shown);
  preview.show();
  for (bool keep : {true, false}) {
    TemplateChoice choice;
    choice.keepPreviews = keep;
    bool mainEnabled = true, previewEnabled = false, blocksAll = true;
    QTimer::singleShot(0, [&] {
      TzcoOpenSaveDialogView* view = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = dynamic_cast<TzcoOpenSaveDialogView*>(w); v && v->isVisible()) view = v;
      ASSERT_NE(view, nullptr);
      mainEnabled = main.isEnabled();
      previewEnabled = preview.isEnabled();
      blocksAll = QGuiApplication::modalWindow() != nullptr;
      QTest::mouseClick(view->bCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(ShowReportTemplateDialog(choice));
    if (keep) {
      EXPECT_FALSE(mainEnabled) << "the program's other windows wait";
      EXPECT_TRUE(previewEnabled);
      EXPECT_FALSE(blocksAll) << "nothing blocks the preview";
    } else {
      EXPECT_TRUE(blocksAll) << "an ordinary choice is modal to everything";
    }
    EXPECT_TRUE(main.isEnabled()) << "enabled again afterwards";
  }
}

}  // namespace
}  // namespace zorv::test
