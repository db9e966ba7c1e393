// The preview window as a widget tree: which of the system's buttons show for which report, the
// page box, the ruler and its setting, the window list, keys, find, and prepared reports on disk.
#include <filesystem>
#include <fstream>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWheelEvent>
#include <QWindow>
#include <QCoreApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "platform/report/engine.h"
#include "platform/report/export.h"
#include "platform/report/hooks.h"
#include "platform/report/preview.h"
#include "platform/report/registry.h"
#include "platform/ui/windowids.h"
#include "testutil.h"

namespace zorv::report {
namespace {

struct Host {
  bool hasRunBlue = true;
  std::string answer = "1";
  std::string params;
  std::vector<int> actions;
  std::vector<QWidget*> actionForms;
  TfrReport* report = nullptr;
  std::optional<bool> preparedInsideProbe;
};
Host* host = nullptr;

int32_t FakeRunBlue(const char* params, char* answer, uint32_t capacity) {
  host->params = params;
  if (host->report) host->preparedInsideProbe = host->report->RunPreparation();
  std::snprintf(answer, capacity, "%s", host->answer.c_str());
  return int32_t(host->answer.size());
}
// The shell's export takes window ids: the form must be found by its id.
void FakeDoAction(uint32_t form, int32_t action, uint32_t) {
  host->actions.push_back(action);
  host->actionForms.push_back(ui::findWindow(form));
}

class PreviewTest : public testing::Test {
protected:
  // Each test its own settings: ctest runs the tests of this file at the same time.
  base::testing::TempDir dir_;
  void SetUp() override {
    base::setRegistryPath(base::Hive::CurrentUser, dir_ / "preview_user.reg");
    base::registry(base::Hive::CurrentUser).deleteKey(kEngineRegistryKey);
    host = &fake;
    SetHostResolver([this](std::string_view name) -> void* {
      if (name == "RunBlueFunction" && fake.hasRunBlue) return HostExportAddress<hostexport::RunBlueFunction>(&FakeRunBlue);
      if (name == "DoActionOnFRForm") return HostExportAddress<hostexport::DoActionOnFRForm>(&FakeDoAction);
      return nullptr;
    });
  }
  void TearDown() override {
    SetHostResolver(nullptr);
    host = nullptr;
  }

  static void AddPages(TfrReport& report, int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<std::unique_ptr<TfrView>> objects;
      auto memo = std::make_unique<TfrMemoView>();
      memo->Name = "Text";
      memo->x = 20, memo->y = 20, memo->dx = 200, memo->dy = 20;
      memo->Memo = {test::cp("Страница ") + std::to_string(i + 1)};
      objects.push_back(std::move(memo));
      report.PreparedPages.AddPage(300, 400, 0, objects);
    }
  }

  // As laid out: the tool bar shows and hides its widgets when it lays itself out.
  static bool Shown(TfrPreviewForm& form, QWidget* w) {
    QCoreApplication::processEvents();
    return w->isVisibleTo(&form);
  }

  Host fake;
};

TEST_F(PreviewTest, TheSystemsButtonsFollowTheReport) {
  const base::Guid templ = *base::Guid::parse("{11111111-2222-3333-4444-555555555555}");
  const base::Guid other = *base::Guid::parse("{AAAAAAAA-2222-3333-4444-555555555555}");
  struct Case {
    const char* what;
    base::Guid variant;
    uint8_t barcodes, hasAztecViews;  // the report's AztecEnabled and the header's flag
    bool runBlue;
    const char* answer;
    bool exports, aztecShown, aztecEnabled, aztec2Enabled;
  };
  for (const Case& c : {
           Case{"no variant", {}, 1, 0, true, "1", false, true, false, true},
           Case{"variant equal to the template", templ, 1, 0, true, "1", false, true, false, true},
           Case{"variant, barcodes on the pages", other, 1, 1, true, "1", true, true, true, true},
           Case{"script answers 0", other, 1, 1, true, "0", true, true, true, false},
           Case{"no RunBlueFunction", other, 1, 1, false, "1", true, true, true, false},
           Case{"barcodes switched off", other, 0, 1, true, "1", true, false, false, false},
       }) {
    SCOPED_TRACE(c.what);
    fake.hasRunBlue = c.runBlue;
    fake.answer = c.answer;
    TfrReport report;
    report.AddPage();
    report.ReportData.TemplateGuid = templ;
    report.ReportData.VariantGuid = c.variant;
    report.AztecEnabled = c.barcodes;
    report.ReportData.HasAztecViews = c.hasAztecViews;
    AddPages(report, 1);
    TfrPreviewForm form(report);
    form.show();
    EXPECT_EQ(Shown(form, form.btnElectronic), c.exports);
    EXPECT_EQ(Shown(form, form.btnExportText), c.exports);
    EXPECT_EQ(Shown(form, form.btnExportToSV), c.exports);
    EXPECT_EQ(Shown(form, form.btnAztec), c.aztecShown);
    EXPECT_EQ(Shown(form, form.btnAztec2), c.aztecShown);
    if (c.aztecShown) {
      EXPECT_EQ(form.btnAztec->isEnabled(), c.aztecEnabled);
      EXPECT_EQ(form.btnAztec2->isEnabled(), c.aztec2Enabled);
    }
    if (c.runBlue && c.barcodes) {
      EXPECT_EQ(fake.params, "{|| crtrun('taxi', 'GetSchtrih', '" + c.variant.text() + "')}");
    }
    form.close();
  }
}

TEST_F(PreviewTest, ExportProgramButtonNeedsATemplatePage) {
  TfrReport report;
  report.ReportData.VariantGuid = *base::Guid::parse("{AAAAAAAA-2222-3333-4444-555555555555}");
  AddPages(report, 1);
  TfrPreviewForm form(report);
  form.show();
  EXPECT_TRUE(Shown(form, form.btnElectronic));
  EXPECT_FALSE(Shown(form, form.btnExportText));
  EXPECT_TRUE(Shown(form, form.btnExportToSV));
}

TEST_F(PreviewTest, ButtonsFireTheirActionsWithThePreparedPages) {
  TfrReport report;
  report.ReportData.VariantGuid = *base::Guid::parse("{AAAAAAAA-2222-3333-4444-555555555555}");
  report.AddPage();
  AddPages(report, 2);
  std::vector<std::pair<int, int>> fired;
  report.OnPreviewAction = [&](TfrReport&, int action, TfrPreparedPages& pages) {
    fired.emplace_back(action, pages.Count());
  };
  TfrPreviewForm form(report);
  form.show();
  for (QToolButton* b : {form.btnElectronic, form.btnExportText, form.btnExportToSV, form.btnAztec, form.btnAztec2})
    b->setEnabled(true), QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(fired, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
}

TEST_F(PreviewTest, AProbeThatPumpsEventsCannotStartAPreparation) {
  TfrReport report;
  report.AddPage();
  AddPages(report, 1);
  fake.report = &report;
  TfrPreviewForm form(report);
  form.show();
  ASSERT_TRUE(fake.preparedInsideProbe.has_value());
  EXPECT_FALSE(*fake.preparedInsideProbe);
  EXPECT_FALSE(frCurrent().preparing);
  EXPECT_EQ(report.PreparedPages.Count(), 1);
}

TEST_F(PreviewTest, PageBoxListsThePagesAndItsBlankItemDoesNothing) {
  TfrReport report;
  AddPages(report, 3);
  TfrPreviewForm form(report);
  form.show();
  ASSERT_EQ(form.cbPages->count(), 4);
  EXPECT_EQ(form.cbPages->itemText(0), " ");
  EXPECT_EQ(form.cbPages->itemText(3), "3");
  form.cbPages->activated(3);
  EXPECT_EQ(form.CurrentPage(), 2);
  form.cbPages->activated(0);
  EXPECT_EQ(form.CurrentPage(), 2);
  EXPECT_TRUE(Shown(form, form.Panel2));

  TfrReport empty;
  TfrPreviewForm none(empty);
  none.show();
  EXPECT_FALSE(Shown(none, none.Panel2));
}

// Seen in the running program: the page box kept the number chosen in it (or none) while keys and
// the tool bar's buttons turned the pages.
TEST_F(PreviewTest, PageBoxFollowsThePageShown) {
  TfrReport report;
  AddPages(report, 3);
  TfrPreviewForm form(report);
  form.show();
  EXPECT_EQ(form.cbPages->currentText(), "1");
  auto button = [&](const char* name) { return [&form, name] { form.findChild<QAction*>(name)->trigger(); }; };
  auto key = [&](Qt::Key k) { return [&form, k] { QTest::keyClick(&form, k); }; };
  const struct {
    std::function<void()> turn;
    const char* shown;
  } steps[] = {{key(Qt::Key_PageDown), "2"}, {key(Qt::Key_End), "3"},       {key(Qt::Key_PageUp), "2"},
               {key(Qt::Key_Home), "1"},     {button("actNext"), "2"},      {button("actLast"), "3"},
               {button("actPrior"), "2"},    {button("actFirst"), "1"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].turn();
    EXPECT_EQ(form.cbPages->currentText(), steps[i].shown) << "step " << i;
  }
  EXPECT_TRUE(form.Find(QString::fromUtf8("страница 3")));
  EXPECT_EQ(form.cbPages->currentText(), "3");
}

TEST_F(PreviewTest, RulerSettingKeysAndTheWindowList) {
  TfrReport report;
  AddPages(report, 3);
  {
    TfrPreviewForm form(report);
    form.show();
    EXPECT_FALSE(form.MIShowRuler->isChecked());
    EXPECT_EQ(form.MIShowRuler->text(), QString::fromUtf8("Линия курсора"));
    form.MIShowRuler->trigger();
    EXPECT_FALSE(form.Ruler()->Widget()->isHidden());
    // Ctrl+Down goes to the ruler first; PageDown to the pages.
    const int y = form.Ruler()->Widget()->y();
    QTest::keyClick(&form, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_GT(form.Ruler()->Widget()->y(), y);
    QTest::keyClick(&form, Qt::Key_PageDown);
    EXPECT_EQ(form.CurrentPage(), 1);
    form.close();
    EXPECT_EQ(fake.actions, (std::vector<int>{0, 1})) << "in the host's window list while it shows";
    EXPECT_EQ(fake.actionForms, (std::vector<QWidget*>{&form, &form})) << "the form travels as its window id";
  }
  EXPECT_EQ(base::registry(base::Hive::CurrentUser).readDword(std::string(kEngineRegistryKey) + "\\Form\\TfrPreviewForm", "RulerH", 0), 1u);
  TfrPreviewForm again(report);
  again.show();
  EXPECT_TRUE(again.MIShowRuler->isChecked());
  EXPECT_FALSE(again.Ruler()->Widget()->isHidden());
}

// Seen in the running program: Escape only hid the preview; its task bar tab stayed, dead, the login
// actions stayed off and the window was never freed.
TEST_F(PreviewTest, EscapeClosesThePreviewAsItsCloseButtonDoes) {
  TfrReport report;
  AddPages(report, 1);
  QPointer<TfrPreviewForm> form = new TfrPreviewForm(report);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  QTest::keyClick(form.data(), Qt::Key_Escape);
  EXPECT_EQ(fake.actions, (std::vector<int>{0, 1})) << "out of the host's window list";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull()) << "freed";
  // Shown modally, Escape still ends the run.
  TfrPreviewForm modal(report);
  QTimer::singleShot(0, &modal, [&] { QTest::keyClick(&modal, Qt::Key_Escape); });
  EXPECT_EQ(modal.exec(), int(QDialog::Rejected));
  EXPECT_FALSE(modal.isVisible());
}

// Seen in the running program: after a click on the page, PageDown only scrolled the page and
// Ctrl+Down never reached the ruler: the page view's scroll area took them.
TEST_F(PreviewTest, KeysPressedOnTheClickedPageTurnPagesAndMoveTheRuler) {
  TfrReport report;
  AddPages(report, 3);
  TfrPreviewForm form(report);
  form.show();
  form.MIShowRuler->trigger();
  QTest::mouseClick(form.PageView, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  QWidget* focused = form.focusWidget();
  ASSERT_EQ(focused, form.findChild<QScrollArea*>("ScrollBox"));
  const int y = form.Ruler()->Widget()->y();
  QTest::keyClick(focused, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_GT(form.Ruler()->Widget()->y(), y);
  const struct {
    Qt::Key key;
    int page;
  } steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 1}, {Qt::Key_Home, 0}, {Qt::Key_End, 2}};
  for (const auto& step : steps) {
    QTest::keyClick(focused, step.key);
    EXPECT_EQ(form.CurrentPage(), step.page) << step.key;
  }
}

// Seen in the running program: the preview opened with the focus in the page box, so Home chose
// its blank item and the arrows turned pages instead of scrolling; F3 found nothing further.
// Keys go to the window as the window system delivers them, to whatever has the focus.
TEST_F(PreviewTest, KeysFromTheWindowTurnPagesFindAndZoom) {
  TfrReport report;
  AddPages(report, 3);
  TfrPreviewForm form(report);
  form.setWindowState(Qt::WindowNoState);
  form.resize(600, 500);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QWindow* window = form.windowHandle();
  auto* area = form.findChild<QScrollArea*>("ScrollBox");
  EXPECT_EQ(QApplication::focusWidget(), area);
  const struct {
    Qt::Key key;
    int page;
  } steps[] = {{Qt::Key_End, 2}, {Qt::Key_Home, 0}, {Qt::Key_Down, 0}, {Qt::Key_PageDown, 1}};
  for (const auto& step : steps) {
    QTest::keyClick(window, step.key);
    EXPECT_EQ(form.CurrentPage(), step.page) << step.key;
  }
  // A page chosen in the page box hands the keys back to the pages.
  form.cbPages->setFocus();
  QTest::keyClick(window, Qt::Key_Down);
  EXPECT_EQ(form.CurrentPage(), 2);
  EXPECT_EQ(QApplication::focusWidget(), area);
  QTest::keyClick(window, Qt::Key_Home);
  EXPECT_EQ(form.CurrentPage(), 0);

  // Ctrl+F, a Cyrillic text and Enter find; F3 finds the next, wherever the focus is.
  QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form.FindEdit);
  for (QChar letter : QString::fromUtf8("СТРАНИЦА"))  // as an input method hands Cyrillic letters over
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(letter), Qt::NoModifier);
  EXPECT_EQ(form.FindEdit->text(), QString::fromUtf8("СТРАНИЦА"));
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(form.CurrentPage(), 0);
  area->setFocus();
  QTest::keyClick(window, Qt::Key_F3);
  EXPECT_EQ(form.CurrentPage(), 1);
  QTest::keyClick(window, Qt::Key_F3);
  EXPECT_EQ(form.CurrentPage(), 2);
  // A text found nowhere is said.
  form.FindEdit->setText(QString::fromUtf8("нигде"));
  QString said;
  QTimer::singleShot(0, &form, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      said = box->text();
      box->reject();
    }
  });
  QTest::keyClick(window, Qt::Key_F3);
  EXPECT_EQ(said, QString::fromUtf8("Текст не найден: нигде"));
  EXPECT_EQ(form.CurrentPage(), 2);
  form.activateWindow();  // back from the box
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  // The zoom menu: a scale, the whole page, the page's width; the button shows the scale.
  auto zoomTo = [&](const char* text) {
    for (QAction* a : form.ZoomMenu->actions())
      if (a->text() == QString::fromUtf8(text)) a->trigger();
    QApplication::processEvents();  // the scroll area lays its bars out
  };
  const QSize room = area->maximumViewportSize();
  zoomTo("200%");
  EXPECT_DOUBLE_EQ(form.Zoom(), 2.0);
  EXPECT_EQ(form.btnZoom->text(), "200%");
  zoomTo("Страница целиком");
  EXPECT_LE(form.PageView->width(), room.width());
  EXPECT_LE(form.PageView->height(), room.height());
  EXPECT_GE(form.PageView->height(), room.height() - 2) << "as large as it fits";
  zoomTo("По ширине страницы");
  EXPECT_LE(form.PageView->width(), area->viewport()->width());
  EXPECT_GE(form.PageView->width(), area->viewport()->width() - 2);
  EXPECT_EQ(form.focusWidget(), area);
  const double zoom = form.Zoom();
  QWheelEvent up(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                 Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &up);
  EXPECT_DOUBLE_EQ(form.Zoom(), zoom * 1.25);
  // A touchpad's small steps zoom once they add up to a notch.
  QWheelEvent small(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -60),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &small);
  EXPECT_DOUBLE_EQ(form.Zoom(), zoom * 1.25);
  QApplication::sendEvent(area->viewport(), &small);
  EXPECT_DOUBLE_EQ(form.Zoom(), zoom);
  QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(form.Zoom(), zoom * 1.25);
  QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(form.Zoom(), zoom);
  // Another page shows from its top, not where the last one was scrolled to.
  zoomTo("200%");
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  ASSERT_GT(area->verticalScrollBar()->value(), 0);
  QTest::keyClick(window, Qt::Key_PageUp);
  EXPECT_EQ(form.CurrentPage(), 1);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

// Printing through Qt's own dialog: a cancel prints nothing; "current page" prints the page shown.
TEST_F(PreviewTest, PrintDialogCancelsOrPrintsTheCurrentPage) {
  TfrReport report;
  AddPages(report, 3);
  TfrPreviewForm form(report);
  form.show();
  form.ShowPage(1);
  const std::string file = dir_ / "printed.pdf";
  auto answer = [&](bool print) {
    QTimer::singleShot(0, &form, [&, print] {
      auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (!print) return dialog->reject();
      auto* output = dialog->findChild<QLineEdit*>("filename");
      auto* current = dialog->findChild<QRadioButton*>("printCurrentPage");
      ASSERT_TRUE(output && current);
      output->setText(QString::fromStdString(file));
      ASSERT_TRUE(current->isEnabled());
      current->setChecked(true);
      dialog->accept();
    });
  };
  answer(false);
  form.Print();
  EXPECT_FALSE(std::filesystem::exists(file));
  answer(true);
  form.Print();
  const std::string pdf = test::ReadFile(file);
  size_t pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    pages += pdf.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_EQ(pages, 1u);

  // A printer that cannot start after the dialog (its folder went away) is said, not passed over.
  const std::string gone = dir_ / "gone";
  std::filesystem::create_directories(gone);
  QString said;
  QTimer::singleShot(0, &form, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("filename")->setText(QString::fromStdString(gone + "/x.pdf"));
    dialog->accept();
    std::filesystem::remove_all(gone);
    QTimer::singleShot(0, &form, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        said = box->text();
        box->accept();
      }
    });
  });
  form.Print();
  EXPECT_TRUE(said.startsWith(QString::fromUtf8("Не удалось напечатать отчёт"))) << said.toStdString();
}

// A preview closed from elsewhere while its print dialog is up takes the dialog along, once.
TEST_F(PreviewTest, APrintDialogGoesWithAPreviewClosedFromElsewhere) {
  TfrReport report;
  AddPages(report, 1);
  auto* form = new TfrPreviewForm(report);
  form->show();
  QPointer<TfrPreviewForm> alive = form;
  QTimer::singleShot(0, [form] {
    ASSERT_NE(qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()), nullptr);
    delete form;
  });
  form->Print();
  EXPECT_TRUE(alive.isNull());
}

// Seen in the running program: the export's file dialog opened in the program's current folder
// (the installation, read-only to the desktop). It opens in the home folder, then where the user
// saved last.
TEST_F(PreviewTest, ExportDialogOpensAtHomeThenWhereTheLastFileWent) {
  TfrReport report;
  AddPages(report, 2);
  TfrPreviewForm form(report);
  form.show();
  std::vector<QString> opened;
  auto exportPdf = [&](const std::string& file) {
    QTimer::singleShot(0, &form, [&, file] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      opened.push_back(QDir(dialog->directory()).canonicalPath());
      dialog->selectFile(QString::fromStdString(file));
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, as its button
    });
    emit form.ExportMenu->aboutToShow();
    form.ExportMenu->actions().first()->trigger();  // "Файл PDF (*.pdf)"
  };
  const std::string first = dir_ / "first.pdf";
  exportPdf(first);
  exportPdf(dir_ / "second.pdf");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QDir::home().canonicalPath());
  EXPECT_EQ(opened[1], QDir(QString::fromStdString(dir_.path())).canonicalPath());
  EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(PreviewTest, FindAndPreparedReportsOnDisk) {
  TfrReport report;
  AddPages(report, 3);
  TfrPreviewForm form(report);
  form.show();
  EXPECT_TRUE(form.Find(QString::fromUtf8("страница 3")));
  EXPECT_EQ(form.CurrentPage(), 2);
  EXPECT_FALSE(form.Find("nowhere"));
  const std::string file = testing::TempDir() + "preview.frp";
  ASSERT_TRUE(form.SavePreparedReport(file));
  TfrReport other;
  TfrPreviewForm second(other);
  second.show();
  ASSERT_TRUE(second.OpenPreparedReport(file));
  EXPECT_EQ(other.PreparedPages.Dump(), report.PreparedPages.Dump());
  EXPECT_EQ(second.cbPages->count(), 4);
  std::string error;
  EXPECT_FALSE(second.OpenPreparedReport(file + ".missing", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(other.PreparedPages.Count(), 3);
  // Seen in the running program: a damaged file was answered in the stream's English alone.
  std::ofstream(file + ".bad") << "garbage here";
  EXPECT_FALSE(second.OpenPreparedReport(file + ".bad", &error));
  EXPECT_EQ(error.rfind("Не удалось открыть файл " + file + ".bad\n", 0), 0u) << error;
  EXPECT_EQ(other.PreparedPages.Count(), 3);
  // Seen in the running program: the name of the damaged object came out as question marks.
  TfrReport named;
  AddPages(named, 1);
  std::string bytes = named.PreparedPages.SaveToString();
  const std::string name("\4\0Text\0", 7);  // length, text, terminator
  const size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  // Another name, then a record version we do not read.
  bytes.replace(at, name.size(), std::string("\5\0", 2) + test::cp("Титул") + '\0' + char(99));
  std::ofstream(file + ".named", std::ios::binary) << bytes;
  EXPECT_FALSE(second.OpenPreparedReport(file + ".named", &error));
  EXPECT_NE(error.find("объект Титул записан в версии 99"), std::string::npos) << error;
}

// Seen in the running program: a prepared report of no pages opened over a shown one left the old
// page on screen, and the frame of an earlier find stayed over the new report's page.
TEST_F(PreviewTest, AnOpenedReportShowsNothingOfThePreviousOne) {
  const std::string dir = testing::TempDir();
  TfrReport none, other;
  AddPages(other, 1);
  ASSERT_TRUE(TfrPreviewForm(none).SavePreparedReport(dir + "none.frp"));
  ASSERT_TRUE(TfrPreviewForm(other).SavePreparedReport(dir + "other.frp"));

  TfrReport report;
  AddPages(report, 2);
  TfrPreviewForm form(report);
  form.show();
  ASSERT_TRUE(form.Find(QString::fromUtf8("страница 1")));
  ASSERT_FALSE(form.FoundRect().isEmpty());
  ASSERT_TRUE(form.OpenPreparedReport(dir + "other.frp"));
  EXPECT_TRUE(form.FoundRect().isEmpty()) << "no frame left from the earlier find";

  // The view paints nothing without pages; what the screen keeps until it repaints is the old page.
  QCoreApplication::processEvents();
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override { paints += e->type() == QEvent::Paint; return false; }
  } count;
  form.PageView->installEventFilter(&count);
  ASSERT_TRUE(form.OpenPreparedReport(dir + "none.frp"));
  QCoreApplication::processEvents();
  EXPECT_GT(count.paints, 0) << "the old page was not painted over";
}

// The find goes from object to object, over the page and on to the next, and brings the one it
// found into view, framed.
TEST_F(PreviewTest, FindGoesThroughThePageAndShowsWhatItFound) {
  TfrReport report;
  for (int p = 0; p < 2; ++p) {
    std::vector<std::unique_ptr<TfrView>> objects;
    for (int i = 0; i < 60; ++i) {
      auto memo = std::make_unique<TfrMemoView>();
      memo->x = 20, memo->y = 20 + 40 * i, memo->dx = 200, memo->dy = 20;
      memo->Memo = {test::cp("Строка ") + std::to_string(i)};  // the same rows on both pages
      objects.push_back(std::move(memo));
    }
    report.PreparedPages.AddPage(300, 2500, 0, objects);
  }
  TfrPreviewForm form(report);
  form.setWindowState(Qt::WindowNoState);
  form.resize(500, 400);
  form.show();
  QApplication::processEvents();
  auto* area = form.findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  auto inView = [&] {
    const QRect found = form.FoundRect();
    const QPoint centre(int(found.center().x() * form.Zoom()) + 10, int(found.center().y() * form.Zoom()) + 10);
    return area->viewport()->rect().contains(form.PageView->mapTo(area->viewport(), centre));
  };
  ASSERT_TRUE(form.Find(QString::fromUtf8("строка 45")));
  EXPECT_EQ(form.CurrentPage(), 0);
  EXPECT_EQ(form.FoundRect(), QRect(20, 20 + 40 * 45, 200, 20));
  EXPECT_TRUE(inView()) << "scrolled to it";
  // "Строка 50" further down the same page, on to "Строка 59", then the next page's "Строка 5".
  std::vector<std::pair<int, int>> found;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(form.Find(QString::fromUtf8("строка 5")));
    found.emplace_back(form.CurrentPage(), (form.FoundRect().y() - 20) / 40);
    EXPECT_TRUE(inView()) << i;
  }
  EXPECT_EQ(found[0], std::make_pair(0, 50)) << "on from the last found";
  EXPECT_EQ(found[9], std::make_pair(0, 59));
  EXPECT_EQ(found[10], std::make_pair(1, 5)) << "then the next page";
  EXPECT_EQ(found[11], std::make_pair(1, 50));
  EXPECT_FALSE(form.Find("nowhere"));
}

// "Сохранить" writes the format the file's type names, and refuses a type it cannot write.
TEST_F(PreviewTest, SaveChoosesTheFormatByTheFileType) {
  struct Filter : TfrExportFilter {
    std::string written;
    void AfterExport(const std::string& fileName) override { written = fileName; }
  } xlsx;
  frRegisterExportFilter(&xlsx, "Excel", "*.xlsx");
  TfrReport report;
  AddPages(report, 1);
  TfrPreviewForm form(report);
  const std::string dir = dir_ / "";
  std::string error;
  ASSERT_TRUE(form.SaveByFileType(dir + "a.PDF", &error)) << error;
  EXPECT_EQ(test::ReadFile(dir + "a.PDF").substr(0, 5), "%PDF-");
  ASSERT_TRUE(form.SaveByFileType(dir + "a.frp", &error)) << error;
  EXPECT_EQ(test::ReadFile(dir + "a.frp"), report.PreparedPages.SaveToString());
  ASSERT_TRUE(form.SaveByFileType(dir + "a.xlsx", &error)) << error;
  EXPECT_EQ(xlsx.written, dir + "a.xlsx");
  for (const char* refused : {"a.docx", "a"}) {
    error.clear();
    EXPECT_FALSE(form.SaveByFileType(dir + refused, &error)) << refused;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + refused)) << refused;
  }
  frUnRegisterExportFilter(&xlsx);
}

// A filter says why it failed in the system's code page; the preview's message reads it so.
TEST_F(PreviewTest, AFiltersFailureKeepsItsLettersInTheMessage) {
  struct Failing : TfrExportFilter {
    void AfterExport(const std::string&) override {
      throw std::runtime_error(test::cp("Объект M не содержит числа: н/д"));
    }
  } xlsx;
  frRegisterExportFilter(&xlsx, "Excel", "*.xlsx");
  TfrReport report;
  AddPages(report, 1);
  TfrPreviewForm form(report);
  std::string error;
  EXPECT_FALSE(form.SaveByFileType(dir_ / "a.xlsx", &error));
  frUnRegisterExportFilter(&xlsx);
  EXPECT_EQ(error, "Объект M не содержит числа: н/д");
}

TEST_F(PreviewTest, MissingHelpFileIsAskedForAndOpened) {
  static std::vector<std::string> asked;
  static std::string chosen, offered;
  asked.clear();
  chosen = testing::TempDir() + "help.hlp";
  std::ofstream(chosen) << "help";
  SetHostResolver([](std::string_view name) -> void* {
    if (name == "FR_Z5ShowMessage")
      return HostExportAddress<hostexport::FR_Z5ShowMessage>(+[](const char*, const char* text) -> int32_t {
        asked.push_back(text);
        return 6;
      });
    // As the shell's export: the name it was given in the buffer, the chosen one written back.
    if (name == "ShowOpenDialog")
      return HostExportAddress<hostexport::ShowOpenDialog>(
          +[](char* file, uint32_t capacity, const char*, const char*, const char*) -> int32_t {
            offered = file;
            std::snprintf(file, capacity, "%s", chosen.c_str());
            return -1;
          });
    return nullptr;
  });
  TfrReport report;
  TfrPreviewForm form(report);
  std::vector<std::pair<std::string, int>> opened;
  form.OpenHelp = [&](const std::string& file, int context) { opened.emplace_back(file, context); };
  TfrPreviewForm::HelpFile() = "/nowhere/app.hlp";
  form.ShowHelp(17);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], test::cp("Не найден файл справки /nowhere/app.hlp.\r\nХотите найти его самостоятельно?"));
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{chosen, 17}}));
  EXPECT_EQ(TfrPreviewForm::HelpFile(), chosen);
  EXPECT_EQ(offered, "/nowhere/app.hlp") << "the dialog starts from the missing file's name";
}

}  // namespace
}  // namespace zorv::report
