// A report command in the running program: the store installed as the program installs it, the
// program's main window answering its script threads, and the real preview window. A script
// thread's print request (the record the report export sends) reaches the store through the main
// window and shows the demo template prepared over the goods; the print choice leaves previews
// usable when asked.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/report/preview.h"
#include "platform/ui/messages.h"
#include "platform/ui/tests/scriptthread.h"
#include "platform/ui/windowids.h"
#include "shell/core/Neighbours.h"
#include "shell/core/fMainConsole.h"
#include "shell/reports/TableExcelExport.h"
#include "shell/reports/XlsxWorkbook.h"
#include "shell/reportstore/tests/filedialog.h"
#include "shell/reportstore/tests/fixture.h"
#include "shell/reportstore/zalReportTemplateDialog.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

namespace zorv::test {
namespace {

class ProgramRoad : public StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);  // the save dialog as a window of ours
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
  const intptr_t answer = ui::test::OnScriptThread([] {
    TTHVar r;
    r.Kind = 15;
    r.Str6 = GuidBytes(demo::kSystemTemplateGuid);
    r.Str7 = std::string(16, '\0');
    r.Flag1 = true;
    return ui::sendMessage(Shared(ActiveConfig.MainWnd).load(), ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&r), 0);
  });
  ASSERT_EQ(answer, 0) << "null: the report ran; " << (answer > 0 ? reinterpret_cast<const char*>(answer) : "");
  QPointer<report::TfrPreviewForm> preview = ShownPreview();
  ASSERT_NE(preview, nullptr) << "the preview window shows";
  EXPECT_EQ(preview->PageCount(), preview->Report().PreparedPages.Count());
  EXPECT_GT(preview->PageCount(), 1) << "the company's goods take pages";
  ASSERT_EQ(FRDesigner()->ReportCount(), 1u);
  EXPECT_EQ(FRDesigner()->PreviewOf(&preview->Report()), preview.data());
  const std::string pages = preview->Report().PreparedPages.Dump();
  const std::string total = PrintedMoney(CountGoods(dir / "inst/data/DEMO/").amount);
  EXPECT_NE(pages.find(total), std::string::npos) << "the goods' total " << total;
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
    QString nameLabel;
    QTimer::singleShot(0, [&] {
      TzcoOpenSaveDialogView* view = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = dynamic_cast<TzcoOpenSaveDialogView*>(w); v && v->isVisible()) view = v;
      ASSERT_NE(view, nullptr);
      nameLabel = view->lblItemName->text();
      mainEnabled = main.isEnabled();
      previewEnabled = preview.isEnabled();
      blocksAll = QGuiApplication::modalWindow() != nullptr;
      QTest::mouseClick(view->bCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(ShowReportTemplateDialog(choice));
    EXPECT_EQ(nameLabel, QString::fromUtf8("&Имя отчета:"));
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

// The preview a print request shows offers the spreadsheet table export the report set-up
// installed; its workbook holds the report's texts and numbers in cells.
TEST_F(ProgramRoad, ThePreviewsExportMenuOffersTheTableExportAndItsWorkbookHoldsTheValues) {
  TfrmMainConsole main;
  TTHVar r;
  r.Kind = 15;
  r.Str6 = GuidBytes(demo::kSystemTemplateGuid);
  r.Str7 = std::string(16, '\0');
  r.Flag1 = true;
  TTHVar caller;
  ASSERT_TRUE(Neighbours().SetReportEnvironment());
  ASSERT_EQ(Neighbours().Reports.Service(0, r, caller), 0);
  QPointer<report::TfrPreviewForm> preview = ShownPreview();
  ASSERT_NE(preview, nullptr);
  std::vector<std::string> opened;
  FRDesigner()->TableExport().Open = [&](const std::string& file) { opened.push_back(file); };

  emit preview->ExportMenu->aboutToShow();
  QAction* table = nullptr;
  for (QAction* a : preview->ExportMenu->actions())
    if (a->text().contains(QString::fromUtf8("табличный экспорт"))) table = a;
  ASSERT_NE(table, nullptr) << "the table export is offered";
  // The name is typed without its extension: the export's own is put on.
  const std::string typed = dir / "goods", file = typed + ".xlsx";
  // The save dialog gets the file's name once it shows; one that does not come, or does not take
  // the name, is closed after 5 s, so the test fails rather than hangs.
  QTimer poll;
  int ticks = 0;
  QPointer<QFileDialog> answered;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!modal && w->isVisible() && w->isModal()) modal = w;  // shown, not yet active
    if (++ticks > 250) {
      poll.stop();
      ADD_FAILURE() << (answered ? "the save dialog did not take the name" : "no save dialog");
      if (modal) QMetaObject::invokeMethod(modal, "reject");
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || dialog == answered) return;
    answered = dialog;
    ChooseInFileDialog(*dialog, typed);
  });
  poll.start(20);
  table->trigger();
  poll.stop();
  EXPECT_EQ(opened, std::vector<std::string>{file}) << "the written file is opened";

  std::string error;
  std::optional<XlsxWorkbook> book = XlsxWorkbook::Open(file, &error);
  ASSERT_TRUE(book) << error;
  ASSERT_FALSE(book->sheets.empty());
  std::vector<std::string> texts;
  std::vector<double> numbers;
  for (const auto& [at, cell] : book->sheets[0].cells) {
    if (cell.number) numbers.push_back(std::stod(cell.text));
    else texts.push_back(cell.text);
  }
  // Each good's name and amount (the data band's cells).
  for (const auto& [code, good] : CountGoods(dir / "inst/data/DEMO/").goods) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), good.name), texts.end()) << code;
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), double(good.amount) / 100), numbers.end()) << code;
  }
  preview->close();
}

}  // namespace
}  // namespace zorv::test
