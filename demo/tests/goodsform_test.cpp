// The demo's goods card from the user's side: the demo installation's server and workplace tree,
// its system library and the card's module in the shell's script session with the real bridge, the run-time form the
// module opens from the tree's "Карточка товара", typing into it, saving, and the record read back through
// the application server.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>

#include "demo/installation.h"
#include "demo/reportcatalog.h"
#include "demo/tests/scriptbridge.h"
#include "demo/pricelabels.h"
#include "demo/tradedata.h"
#include "platform/base/codepage.h"
#include "platform/dbf/dbf.h"
#include "platform/base/process.h"
#include "platform/report/designer.h"
#include "platform/report/engine.h"
#include "platform/report/preview.h"
#include "platform/report/render.h"
#include "platform/report/report.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/numbers.h"
#include "platform/vm/zorvvm.h"
#include "program/price/PriceHookup.h"
#include "program/price/fPrDoc.h"
#include "program/price/fPrLCFG.h"
#include "program/price/fPrMain.h"
#include "servertest.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/GControls.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ShellModules.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/RunFormLinks.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Services.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"
#include "shell/scriptforms/console/fHBWin.h"
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include "platform/data/dataset.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabel.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/scriptforms/fUnit.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"
#include "shell/reports/zalFRAddOns.h"
#include "program/forms/SearchReferHookup.h"
#include "program/forms/fGridSearchVariant.h"
#include "program/forms/fRefer.h"
#include "program/forms/GridSettings.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/SearchReferHooks.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditRefer.h"

namespace zorv {
namespace {

const char* const kGoodsNode = "{5D1A6C2E-0000-4000-8000-00000000C008}";

void* Bridge() { return testing::ScriptBridge(); }

class GoodsCard : public testing::ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(nullptr); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_NE(Bridge(), nullptr) << dlerror();
    form_ = CurrentShellForm();
    SetShellForm(ShellForm::Program);
    // The shell's modules wired as the program wires them at its start.
    InstallShellModules();
    // The installation's own script modules, as the desktop finds them there.
    vmSetScriptPath((inst->dir.path() + "/bin").c_str());
    vm = dynvmCreate(0, 2);
    ASSERT_NE(vm, nullptr);
    ActiveConfig.RTVM = vm;
    LogInToDemo();
    ActiveConfig.DB_PRO_PATH = inst->dir.path() + "/data/PRO/";
    // The enterprise's folder as its card names it: the administration reopens it by that path.
    ActiveConfig.DB_WORK_PATH = ActiveConfig.DbFolder;
    // The log-in's last step: the system library's main function with the session's values.
    ASSERT_EQ(RunBDLL(), 0) << vmLastError(vm);
    main = new TfrmMainConsole();
    main->resize(1000, 700);
    main->show();
    CreateTreeWindow();
    QApplication::processEvents();
    ASSERT_NE(TreeWindow(), nullptr);
  }
  void TearDown() override {
    delete main;
    FormsList().Clear();
    QApplication::processEvents();
    ActiveConfig.RTVM = nullptr;
    dynvmSessionDestroy(vm);
    SetShellForm(form_);
    ServerTest::TearDown();
  }

  // "Печать ценников" chosen in the tree with Enter, through the hook the program installs at its
  // start, over the installation's own folder of the labels; the window, or null.
  price::TPR_MAIN* OpenPriceLabels() {
    ::setenv("ZORV_PRICE_DIR", (inst->dir.path() + "/price").c_str(), 1);
    const ShellNeighbours before = Neighbours();
    price::InstallPriceLabels();
    QTreeWidgetItem* task = ChooseTask("Печать ценников");
    if (task) QTest::keyClick(TreeWindow()->Detail(), Qt::Key_Return);
    QApplication::processEvents();
    Neighbours() = before;
    ::unsetenv("ZORV_PRICE_DIR");
    for (QWidget* w : main->findChildren<QWidget*>())  // the window's class has no meta-object of its own
      if (auto* found = dynamic_cast<price::TPR_MAIN*>(w)) return found;
    return nullptr;
  }

  // The task `caption` of "Торговля" / "Склад", chosen in the tree with the focus there; null when
  // the tree has no such task.
  QTreeWidgetItem* ChooseTask(const char* caption) {
    TfrmTree* tree = TreeWindow();
    QTreeWidgetItem* group = tree->Subsystems()->topLevelItem(0);
    if (!group || group->childCount() == 0) return nullptr;
    group->setExpanded(true);
    tree->Subsystems()->setCurrentItem(group->child(0));
    auto found = tree->Detail()->findItems(Q(W(caption)), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.size() != 1) return nullptr;
    tree->Detail()->setCurrentItem(found.front());
    tree->Detail()->setFocus();
    return found.front();
  }
  // The task `caption` started by Enter; the window it opened.
  TfrmUnit* OpenFromTree(const char* caption = "Карточка товара") {
    TfrmTree* tree = TreeWindow();
    if (!ChooseTask(caption)) return nullptr;
    size_t before = TfrmUnit::Forms().size();
    QTest::keyClick(tree->Detail(), Qt::Key_Return);
    QApplication::processEvents();
    return TfrmUnit::Forms().size() > before ? TfrmUnit::Forms().back() : nullptr;
  }
  static QWidget* Control(TfrmUnit& card, const char* name) {
    ui::Component* c = card.findComponent(name);
    return c ? c->widget() : nullptr;
  }
  // Types `text` into the control key by key, letters of any alphabet included.
  static void Type(QWidget* control, const QString& text) {
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  // Serves the UI thread until the card has gone, at most 10 s.
  static bool Gone(const QPointer<TfrmUnit>& card) {
    QDeadlineTimer deadline(10000);
    while (card && !deadline.hasExpired()) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !card;
  }
  // The trading data's goods that meet `where` (all for none), "CODE|NAME|GRP|UNIT|PRICE", read
  // through the application server.
  std::vector<std::string> Goods(const std::string& where = {}) {
    TZorvTable& t = DM->BT;
    t.Close();
    t.SetZorvConnection(&DM->ZrvCnn);
    std::vector<std::string> rows;
    if (!t.OpenTmpTable("tovar", where.empty() ? where : "where " + where)) return {"not opened"};
    auto text = [&](const char* field) { return std::string(ui::trimBlanks(t.FieldByName(field).AsString())); };
    for (t.First(); !t.Eof(); t.Next())
      rows.push_back(text("CODE") + "|" + U(text("NAME")) + "|" + text("GRP") + "|" + text("UNIT") + "|" + text("PRICE"));
    t.Close();
    return rows;
  }

  DynVMSession* vm = nullptr;
  TfrmMainConsole* main = nullptr;
  ShellForm form_ = ShellForm::Program;
};

TEST_F(GoodsCard, OpensFromTheTreeTakesWhatIsTypedAndSavesItAsANewRecord) {
  TfrmUnit* opened = OpenFromTree();
  ASSERT_NE(opened, nullptr) << vmLastError(vm);
  QPointer<TfrmUnit> card(opened);
  // A shell window of the main window, built from the demo's form text, placed from the tree.
  EXPECT_TRUE(card->isVisible());
  ASSERT_NE(card->MdiWindow(), nullptr);
  EXPECT_EQ(card->MdiWindow()->mdiArea(), main->MdiArea());
  EXPECT_EQ(main->ActiveMdiChild(), card.data());
  EXPECT_GE(FormsList().IndexOf(card), 0);
  EXPECT_EQ(U(FromQ(card->windowTitle())), "Товар");
  EXPECT_EQ(card->PeriodStart, "01/01/2024");
  EXPECT_EQ(card->NodeId, kGoodsNode);
  EXPECT_TRUE(card->Shown);
  // The size its form text gives it, inside the frame.
  EXPECT_EQ(card->size(), QSize(420, 210));

  QWidget* code = Control(*card, "edCode");
  QWidget* name = Control(*card, "edName");
  QWidget* price = Control(*card, "edPrice");
  QWidget* group = Control(*card, "edGroup");
  QWidget* save = Control(*card, "btnSave");
  ASSERT_TRUE(code && name && price && group && save);
  Type(code, "C-100");
  Type(name, QString::fromUtf8("Гайки М8"));
  Type(group, "0001");
  Type(price, "4,75");
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(Gone(card)) << "the card closes once the record is saved";
  EXPECT_EQ(Goods("CODE = \"C-100\""), (std::vector<std::string>{"C-100|Гайки М8|0001|796|4.75"}));
  EXPECT_TRUE(boxes.empty());
}

// The administrator's role has a folder of the program's own administration windows.
TEST_F(GoodsCard, TheAdministratorsTreeHoldsTheAdministrationWindows) {
  TfrmTree* tree = TreeWindow();
  QTreeWidgetItem* folder = ChooseTask("Администрирование");
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> tasks;
  for (int i = 0; i < folder->childCount(); ++i) tasks.push_back(U(FromQ(folder->child(i)->text(0))));
  EXPECT_EQ(tasks, (std::vector<std::string>{"Карточка предприятия", "Архивирование предприятия", "Восстановление из архива",
                                             "Переиндексация", "Печать ценников", "Удаление предприятия",
                                             "Архивирование базы отчётов", "Восстановление базы отчётов"}));
  // Each starts the program's own window by its command.
  std::vector<std::string> started;
  Neighbours().Admin.StartEnt = [&](int mode) { started.push_back("card " + std::to_string(mode)); };
  Neighbours().Admin.PriceLabels = [&](QWidget*) { started.push_back("labels"); };
  Neighbours().Admin.StartDelEnt = [&] { started.push_back("removal"); };
  Neighbours().Admin.StartArcReportTables = [&](int mode) { started.push_back("reports " + std::to_string(mode)); };
  for (int i : {0, 4, 5, 6, 7}) {
    tree->Detail()->setCurrentItem(folder->child(i));
    tree->Detail()->setFocus();
    QTest::keyClick(tree->Detail(), Qt::Key_Return);
    QApplication::processEvents();
  }
  ResetNeighbours();
  EXPECT_EQ(started, (std::vector<std::string>{"card 1", "labels", "removal", "reports 0", "reports 1"})) << U(ErrorLog());
  EXPECT_EQ(boxes.size(), 0u);

  // The cashier's role has no right on them: its tree has no administration.
  DestroyTreeWindow();
  LoadWorkplace(demo::kClerkRoleGuid);
  CreateTreeWindow();
  QApplication::processEvents();
  ASSERT_NE(TreeWindow(), nullptr);
  ASSERT_NE(ChooseTask("Товары"), nullptr);
  for (const char* task : {"Администрирование", "Удаление предприятия", "Архивирование базы отчётов",
                           "Восстановление базы отчётов"})
    EXPECT_EQ(ChooseTask(task), nullptr) << task;
  LoadWorkplace(demo::kDemoRoleGuid);
}

// The administration lets go of the enterprise around an archive, a restore or a reindex and takes
// it again: every script function it calls on the way is the demo library's own, so no call fails.
TEST_F(GoodsCard, TheAdministrationFindsEveryFunctionItCallsInTheSystemLibrary) {
  ASSERT_TRUE(DM->ZrvCnn.Active());
  const auto before = Goods();
  EXPECT_TRUE(hostcb::relese_databases(true, false));
  EXPECT_TRUE(hostcb::reopen_databases(true, false));
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(Goods(), before) << "the enterprise is open again";
  // And the goods card still opens from the tree.
  TfrmUnit* opened = OpenFromTree();
  ASSERT_NE(opened, nullptr) << vmLastError(vm);
  opened->close();
}

// What a report asks with GLOBAL, through the report store as the program wires it: the settings
// the system library keeps come from its functions. The period start the reports read from the
// enterprise's settings is the one the system library gives the forms.
TEST_F(GoodsCard, AReportsGlobalSettingsComeFromTheSystemLibraryAndAgreeWithTheForms) {
  const bool started = ReportAddOns() == nullptr;
  InitReportAddOns();
  report::TfrReport report;
  report::TfrPage* page = report.AddPage();
  page->AddBand(report::BandType::ReportTitle, "Title", 10, 20);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"USN_BEG", "01.01.2024"}, {"USN_Date", "15.12.2023"}, {"USN_NOM", "2317"}, {"Prn_User", "1"}, {"Prn_date", "1"}};
  int x = 0;
  for (const auto& c : cases) page->AddMemo("", x++, 10, 1, 20, "[GLOBAL('" + c.first + "')]");
  EXPECT_TRUE(report.RunPreparation());
  std::vector<std::string> printed;
  for (const auto& o : report.PreparedPages.LoadObjects(0)) printed.push_back(report::JoinLines(o->Memo));
  ASSERT_EQ(printed.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(printed[i], cases[i].second) << cases[i].first;
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(ErrorLog(), "");
  if (started) DoneReportAddOns();

  auto settings = dbf::Table::open(inst->dir.path() + "/data/DEMO/ini_global_v.dbf");
  std::string periodStart;
  for (uint32_t r = 1, n = settings->recCount(); r <= n; ++r) {
    settings->goTo(r);
    if (ui::trimBlanks(settings->getString(settings->fieldIndex("NAME"))) == "CURR_BEG")
      periodStart = std::string(ui::trimBlanks(settings->getString(settings->fieldIndex("PARAM1"))));
  }
  EXPECT_EQ(periodStart, "20240101");
  EXPECT_EQ(xbsCallText(0, "ds_CURR_BEG", {XbsArg::Text("")}), periodStart);
}

// "Печать ценников" through the hook the program installs at its start: the price-label window
// shows as the main window's active child, wholly inside its area although its row of controls is
// wider than this main window.
TEST_F(GoodsCard, ThePriceLabelCommandShowsItsWindowInsideTheMainWindow) {
  // A main window narrower than the price window's least width.
  main->resize(600, 700);
  QApplication::processEvents();
  QPointer<price::TPR_MAIN> labels = OpenPriceLabels();
  ASSERT_NE(labels, nullptr) << U(ErrorLog());
  EXPECT_TRUE(labels->isVisible());
  auto* sub = qobject_cast<QMdiSubWindow*>(labels->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(main->MdiArea()->activeSubWindow(), sub);
  const QRect area = main->MdiArea()->viewport()->rect();
  EXPECT_GT(labels->minimumSizeHint().width(), area.width()) << "the case this shows";
  EXPECT_TRUE(area.contains(sub->geometry())) << "frame at " << sub->x() << "," << sub->y() << " size " << sub->width()
                                              << "x" << sub->height() << " in " << area.width() << "x" << area.height();
  // It has its tab in the task bar, the chosen one, as every task window.
  auto tabOf = [&](QWidget* w) {
    for (int i = 0; i < main->TaskBar()->Count(); ++i)
      if (main->TaskBar()->Item(i).Window == w) return i;
    return -1;
  };
  const int tab = tabOf(labels);
  ASSERT_GE(tab, 0);
  EXPECT_EQ(U(main->TaskBar()->Item(tab).Caption), "Печать ценников");
  EXPECT_EQ(main->TaskBar()->Selected(), tab);
  const int tabs = main->TaskBar()->Count();
  // Its own "Закрыть" takes the frame away with it.
  QPointer<QMdiSubWindow> frame(sub);
  QTest::mouseClick(labels->bt_Close, Qt::LeftButton);
  for (QDeadlineTimer deadline(10000); (labels || frame) && !deadline.hasExpired();) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(labels.isNull()) << "closing it frees it";
  EXPECT_TRUE(frame.isNull()) << "no empty frame stays behind";
  EXPECT_EQ(main->TaskBar()->Count(), tabs - 1) << "nor its tab";
}

// The demo's price labels as the program opens them from the tree: the company's goods with the
// main warehouse's balances, a price changed in the enterprise's exchange table and taken by the
// refresh button, three goods chosen by keys and shown alone (Shift+F6), and their labels printed
// from the print menu into a PDF whose text holds each chosen good's name, price and unit and no
// other good's. No box on the way.
TEST_F(GoodsCard, ThePriceLabelsPrintTheChosenDemoGoodsToPdf) {
  const std::string enterprise = inst->dir.path() + "/data/DEMO/";
  // The company as the installation wrote it: each good's name, retail price and unit, and the
  // main warehouse's balances.
  const demo::TradeData trade = demo::makeTradeData(true);
  std::map<std::string, std::vector<std::string>> goods;  // code -> tovar row
  std::map<std::string, std::string> units, mainStock;
  for (const demo::TradeTable& t : trade.tables) {
    for (const auto& row : t.rows) {
      if (t.name == "tovar") goods[row[0]] = row;
      if (t.name == "units") units[row[0]] = row[1];
      if (t.name == "stock" && row[0] == "001") mainStock[row[1]] = row[2];
    }
  }
  ASSERT_EQ(goods.size(), 320u);
  // The enterprise changes a price after the installation: the refresh is to take it.
  {
    auto mlabel = dbf::Table::open(enterprise + "SCLAD/MLABEL.DBF", {.mode = dbf::OpenMode::Exclusive});
    mlabel->goTo(2);
    ASSERT_EQ(std::string(ui::trimBlanks(mlabel->getString(mlabel->fieldIndex("NNUM")))), "T00002");
    mlabel->setNumber(mlabel->fieldIndex("OCENA1"), 777.7);
    mlabel->commit();
  }

  QPointer<price::TPR_MAIN> labels = OpenPriceLabels();
  ASSERT_NE(labels, nullptr) << U(ErrorLog());
  auto cell = [&](int row, int column) {
    return U(FromQ(labels->gridModel->data(labels->gridModel->index(row, column)).toString()));
  };
  // Opened with the goods the installation refreshed: the demo's folder, its main warehouse, every
  // good with its group's name and its balance there.
  EXPECT_EQ(labels->txt_RecInFilter->text().toInt(), 320);
  EXPECT_EQ(U(FromQ(labels->txt_Path->text())), enterprise);
  EXPECT_EQ(U(FromQ(labels->txt_Sclad->text())), "Основной склад");
  EXPECT_EQ(cell(0, 3), "Крепёж");
  EXPECT_EQ(cell(0, 6), U(goods["T00001"][1]));
  EXPECT_EQ(cell(0, 8), mainStock["T00001"] + ".000");

  QTest::mouseClick(labels->bt_ReRead, Qt::LeftButton);  // "Обновление данных из ЗОРВа ..."
  ASSERT_EQ(labels->txt_RecInFilter->text().toInt(), 320);
  EXPECT_EQ(cell(1, 7), "777.70") << "the refresh took the changed price";

  // Space marks a row and steps down; Shift+F6 shows the marked rows alone.
  QTableView* grid = labels->DBGrid;
  grid->setFocus();
  grid->setCurrentIndex(labels->gridModel->index(0, 1));
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}) QTest::keyClick(grid, key);
  ASSERT_EQ(labels->Marks().size(), 3u);
  QTest::keyClick(grid, Qt::Key_F6, Qt::ShiftModifier);
  ASSERT_EQ(labels->txt_RecInFilter->text().toInt(), 3);

  // A report run before, then a reindex letting the report environment go (as the administration's
  // release of the databases does): the labels' preparation sets it up again, no box on the way.
  ASSERT_TRUE(Neighbours().InitReportCallbacks());  // as the program's start does
  Neighbours().ResetReportEnvironment();
  ASSERT_TRUE(Neighbours().SetReportEnvironment());
  Neighbours().ResetReportEnvironment();

  // "Печать форм" -> "Ценник": the preview's labels saved as the preview saves a ".pdf" name.
  const std::string pdf = dir / "labels.pdf";
  std::string saveError, title;
  bool saved = false;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    if (auto* preview = dynamic_cast<report::TfrPreviewForm*>(&dialog)) {
      title = U(FromQ(preview->windowTitle()));
      saved = preview->SaveByFileType(pdf, &saveError);
    }
    return ui::mrOk;
  });
  ASSERT_TRUE(labels->bt_Print->isEnabled());
  ASSERT_FALSE(labels->pmn_Print->actions().isEmpty());
  EXPECT_EQ(U(FromQ(labels->pmn_Print->actions()[0]->text())), "Ценник");
  labels->pmn_Print->actions()[0]->trigger();
  ui::setModalHook(nullptr);
  EXPECT_EQ(title, "Ценник");
  ASSERT_TRUE(saved) << saveError;
  std::string text;
  ASSERT_EQ(base::runProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0) << text;
  struct Label {
    const char* code;
    std::string price;  // as the label prints it
  } chosen[] = {{"T00001", goods["T00001"][4]}, {"T00002", "777.70"}, {"T00005", goods["T00005"][4]}};
  for (Label& l : chosen) {
    std::replace(l.price.begin(), l.price.end(), '.', ',');
    EXPECT_NE(text.find(U(goods[l.code][1])), std::string::npos) << l.code << "\n" << text;
    EXPECT_NE(text.find(l.price), std::string::npos) << l.code << " " << l.price << "\n" << text;
    EXPECT_NE(text.find(std::string("Код ") + l.code), std::string::npos) << l.code << "\n" << text;
  }
  EXPECT_NE(text.find("руб. за " + U(units[goods["T00001"][3]])), std::string::npos) << text;
  EXPECT_EQ(text.find(U(goods["T00003"][1])), std::string::npos) << "a good not chosen\n" << text;

  QTest::mouseClick(labels->bt_Close, Qt::LeftButton);
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(ErrorLog(), "");
}

// "Из документа" in the demo's price labels: the movement the window opens on (a supplier's
// invoice) and the main warehouse taken by "ОК" at once, the newest such invoice offered, and its
// goods taken and marked by "Обновить инф-ию о номенклатуре из накладной". No box on the way.
TEST_F(GoodsCard, ThePriceLabelsTakeTheGoodsOfTheNewestSuppliersInvoice) {
  const demo::TradeData trade = demo::makeTradeData(true);
  std::string newest;
  std::map<std::string, std::set<std::string>> goodsOf;  // invoice -> its goods
  for (const demo::TradeTable& t : trade.tables)
    for (const auto& row : t.rows) {
      if (t.name == "invoice" && row[2] == "2" && row[4] == "001" && row[7] == "T") newest = std::max(newest, row[0]);
      if (t.name == "invline") goodsOf[row[0]].insert(row[2]);
    }
  ASSERT_FALSE(newest.empty());

  QPointer<price::TPR_MAIN> labels = OpenPriceLabels();
  ASSERT_NE(labels, nullptr) << U(ErrorLog());
  std::vector<std::string> seen;
  std::string movement, number;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    seen.push_back(dialog.objectName().toStdString());
    if (auto* moves = dynamic_cast<price::TfrmSELECT_MOVES*>(&dialog)) {
      moves->btOk->click();
      return dialog.result() == QDialog::Accepted ? ui::mrOk : ui::mrCancel;
    }
    if (auto* docs = dynamic_cast<price::TfrmMDOC*>(&dialog)) {
      movement = U(FromQ(docs->lbl_Vid->text().trimmed()));
      number = U(FromQ(docs->DBGrid_MDOC->currentIndex().siblingAtColumn(3).data().toString().trimmed()));
      docs->btUpdate->click();
    }
    return ui::mrOk;
  });
  labels->bt_ReadFromDoc->click();
  ui::setModalHook(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"frmSELECT_MOVES", "frmMDOC"}));
  EXPECT_EQ(movement, "Приход от поставщика");
  EXPECT_EQ(number, newest);
  EXPECT_EQ(labels->Marks().size(), goodsOf[newest].size());

  QTest::mouseClick(labels->bt_Close, Qt::LeftButton);
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(ErrorLog(), "");
}

// "Новая форма" in the configuration of the demo's price labels opens the designer on the
// installation's blank form: one empty page, whose bands are offered the window's data sets.
TEST_F(GoodsCard, ANewLabelFormOfTheDemoOpensInTheDesigner) {
  QPointer<price::TPR_MAIN> labels = OpenPriceLabels();
  ASSERT_NE(labels, nullptr) << U(ErrorLog());
  std::vector<std::string> seen;
  std::vector<std::string> sources;
  int objects = -1;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    seen.push_back(dialog.objectName().toStdString());
    if (auto* config = dynamic_cast<price::TfrmPrLCFG*>(&dialog)) {
      auto* newForm = config->findChild<QPushButton*>("bt_NewForm");
      if (newForm) QTest::mouseClick(newForm, Qt::LeftButton);
    } else if (auto* designer = dynamic_cast<report::TfrDesignerForm*>(&dialog)) {
      sources = designer->Report().Dictionary.BandDataSources;
      if (designer->Report().Pages.size() == 1) objects = int(designer->Report().Pages[0]->Objects.size());
    }
    return ui::mrCancel;
  });
  labels->bt_Setup->click();
  ui::setModalHook(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(objects, 0);
  EXPECT_NE(std::find(sources.begin(), sources.end(), "BASE_MLABEL"), sources.end());
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  QTest::mouseClick(labels->bt_Close, Qt::LeftButton);
}

// The demo's label form prints a goods name of the field's full fifty characters whole: wrapped
// into the name's box, every line within its width and all of them within its height (text starts
// below the top gap; the box clips), measured with the fonts the preview draws with.
TEST(PriceLabelForm, PrintsAFullLengthNameWhole) {
  std::unique_ptr<report::TfrReport> form = demo::MakePriceLabelForm();
  auto* name = dynamic_cast<report::TfrMemoView*>(form->FindObject("Name"));
  ASSERT_NE(name, nullptr);
  name->Memo = {W("Очень длинное наименование товара для проверки пер")};
  ASSERT_EQ(name->Memo[0].size(), 50u);
  const report::QtTextMetrics metrics;
  report::SetTextMetrics(std::make_shared<report::QtTextMetrics>());
  const std::vector<std::string> lines = report::WrappedMemoLines(*name);
  report::SetTextMetrics(nullptr);
  for (const std::string& line : lines) EXPECT_LE(metrics.TextWidth(*name, line), name->dx - 2 * report::kMemoTextGap) << line;
  EXPECT_LE(report::kMemoTextGap + int(lines.size()) * metrics.LineHeight(*name) - name->LineSpacing, name->dy);
}

// The report designer asks the role's rights on the subsystem of the tree's current node: read
// from the demo's own subsystem table and rights as the log-in loads them, whatever node the tree
// shows, including the subsystem node it selects as it opens under its group.
TEST_F(GoodsCard, TheDesignerAsksTheRightsOfTheTreesSubsystemWhateverNodeIsCurrent) {
  LoadSubsystemTable();
  std::vector<std::string> designers;
  Neighbours().SetReportEnvironment = [] { return true; };
  Neighbours().Reports.RunDesigner = [&](const std::string& category, const std::string& tmpl, const std::string&,
                                         int32_t) {
    designers.push_back(category + " " + tmpl);
    return 0;
  };
  Neighbours().Reports.SelectTemplate = [](const std::string&, const std::string&, std::string* t, std::string* c) {
    *t = "T";
    *c = "C";
    return true;
  };
  TfrmTree* tree = TreeWindow();
  ASSERT_NE(tree->Detail()->currentItem(), nullptr);
  ASSERT_EQ(U(FromQ(tree->Detail()->currentItem()->text(0))), "Склад") << "the tree opens on its subsystem";
  struct Case {
    const char* task;  // chosen in the tree; null: the node the tree opened on
    const char* role;
    bool allowed;
  } cases[] = {{nullptr, demo::kDemoRoleGuid, true},
               {"Товары", demo::kDemoRoleGuid, true},
               {"Администрирование", demo::kDemoRoleGuid, true},
               {"Товары", demo::kClerkRoleGuid, false}};  // the cashier's role has no rights row
  for (const Case& c : cases) {
    if (c.task) {
      ASSERT_NE(ChooseTask(c.task), nullptr) << c.task;
    }
    EXPECT_EQ(tree->GetCodeSubsystem(), "01") << (c.task ? c.task : "as opened");
    ActiveConfig.ROLE_GUID = c.role;
    for (const char* action : {"actReportDesignerOnAllSystem", "actReportsAllApp"}) {
      designers.clear();
      boxes.clear();
      main->Actions()[action]->trigger();
      QApplication::processEvents();
      const std::string none = "{00000000-0000-0000-0000-000000000000}";
      const std::string opened = std::string(action) == "actReportsAllApp" ? "C T" : none + " " + none;
      EXPECT_EQ(designers, c.allowed ? std::vector<std::string>{opened} : std::vector<std::string>{})
          << (c.task ? c.task : "as opened") << " " << action;
      EXPECT_EQ(boxes.size(), c.allowed ? 0u : 1u) << (c.task ? c.task : "as opened") << " " << action;
      if (!boxes.empty()) {
        EXPECT_EQ(U(boxes[0].text), "Работа с дизайнером запрещена администратором.");
      }
    }
  }
  ActiveConfig.ROLE_GUID = demo::kDemoRoleGuid;
  ResetNeighbours();
  SetSubsystemTable({});
}

// A card that cannot become a good says why, stays open with what was typed, and saves nothing.
TEST_F(GoodsCard, AWrongCardWarnsStaysOpenAndSavesNothing) {
  const size_t goods = Goods().size();
  struct Case {
    const char *code, *name, *group, *price, *says;
  } cases[] = {
      {"", "nameless", "0001", "1", "Укажите код товара"},
      {"C-200", "", "0001", "1", "Укажите наименование товара"},
      {"T00001", "again", "0001", "1", "Товар с кодом T00001 уже есть"},
      {"C-201", "groupless", "9999", "1", "Нет группы товаров 9999"},
      {"C-202", "priceless", "0001", "abc", "Цена - число не меньше нуля с двумя знаками после точки"},
      {"C-203", "dear", "0001", "1000000000", "Цена - число не меньше нуля с двумя знаками после точки"},
      {"C-204-TOO-LONG", "long", "0001", "1", "Код товара длиннее 10 знаков"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    TfrmUnit* opened = OpenFromTree();
    ASSERT_NE(opened, nullptr) << vmLastError(vm);
    QPointer<TfrmUnit> card(opened);
    Type(Control(*card, "edCode"), c.code);
    Type(Control(*card, "edName"), c.name);
    Type(Control(*card, "edGroup"), c.group);
    Type(Control(*card, "edPrice"), c.price);
    QTest::mouseClick(Control(*card, "btnSave"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u) << c.says;
    EXPECT_EQ(U(boxes[0].text), c.says);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    // Closing it from its own button leaves the goods as they were.
    QTest::mouseClick(Control(*card, "btnClose"), Qt::LeftButton);
    EXPECT_TRUE(Gone(card));
  }
  boxes.clear();
  EXPECT_EQ(Goods().size(), goods);
  EXPECT_TRUE(Goods("NAME = \"nameless\"").empty());
}

// The main window's save command (F10) on the card does what its "Сохранить" does: a wrong card is
// said and stays, a right one is written and the card closes.
TEST_F(GoodsCard, TheMainWindowsSaveCommandSavesTheCardAsItsButtonDoes) {
  struct Case {
    const char *code, *says;
  } cases[] = {{"", "Укажите код товара"}, {"C-300", nullptr}};
  for (const Case& c : cases) {
    boxes.clear();
    QPointer<TfrmUnit> card(OpenFromTree());
    ASSERT_NE(card, nullptr) << vmLastError(vm);
    Type(Control(*card, "edCode"), c.code);
    Type(Control(*card, "edName"), "by command");
    Type(Control(*card, "edGroup"), "0001");
    Type(Control(*card, "edPrice"), "5");
    main->MdiArea()->setActiveSubWindow(card->MdiWindow());
    EXPECT_TRUE(main->Actions().Execute(*main->Actions().Find("actRecordsSave")));
    QApplication::processEvents();
    EXPECT_EQ(Goods("NAME = \"by command\"").size(), c.says ? 0u : 1u) << c.code;
    if (c.says) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(U(boxes[0].text), c.says);
      QTest::mouseClick(Control(*card, "btnClose"), Qt::LeftButton);
    } else {
      EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
    }
    EXPECT_TRUE(Gone(card)) << c.code;
  }
}

// The reference books: lists with a data grid over the enterprise's tables through the demo's
// script table class, opened from the tree.
class RefList : public GoodsCard {
protected:
  static data::DataSet* Data(TfrmUnit& list) { return dynamic_cast<data::DataSet*>(list.findComponent("tbList")); }
  static std::string Text(data::DataSet& ds, const char* field) {
    return U(std::string(ui::trimBlanks(ds.FieldByName(field).AsString())));
  }
  // The goods book opened from the tree as the active window; null when it did not open.
  TfrmUnit* OpenGoodsActive() {
    TfrmUnit* list = OpenFromTree("Товары");
    if (list) main->MdiArea()->setActiveSubWindow(list->MdiWindow());
    return list;
  }
  // A field of the records meeting `where`, read through the application server.
  std::vector<std::string> Column(const std::string& table, const char* field, const std::string& where) {
    TZorvTable& t = DM->BT;
    t.Close();
    t.SetZorvConnection(&DM->ZrvCnn);
    std::vector<std::string> rows;
    if (!t.OpenTmpTable(table, "where " + where)) return {"not opened"};
    for (t.First(); !t.Eof(); t.Next()) rows.push_back(U(std::string(ui::trimBlanks(t.FieldByName(field).AsString()))));
    t.Close();
    return rows;
  }
};

TEST_F(RefList, GoodsListFindsByTypingFiltersAndSorts) {
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  data::DataSet* ds = Data(*list);
  ASSERT_TRUE(ds && ds->Active()) << U(ErrorLog());
  EXPECT_EQ(U(FromQ(list->windowTitle())), "Справочник товаров");
  EXPECT_EQ(ds->RecordCount(), 320);
  EXPECT_EQ(list->size(), QSize(760, 520));
  // By name: each record's name is not before the one above it.
  ds->First();
  std::string first = Text(*ds, "NAME");
  ds->Next();
  EXPECT_LE(Q(W(first)).toUpper(), Q(W(Text(*ds, "NAME"))).toUpper());

  // Typing in the grid's name column finds the first good starting with the letters typed.
  auto* grid = qobject_cast<QTableView*>(Control(*list, "grdList"));
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  // The keys of a Russian layout: М, О, Л.
  for (auto [key, letter] : {std::pair{Qt::Key_V, "М"}, {Qt::Key_J, "о"}, {Qt::Key_K, "л"}})
    QTest::sendKeyEvent(QTest::Click, grid, key, QString::fromUtf8(letter), Qt::NoModifier);
  QApplication::processEvents();
  EXPECT_EQ(Text(*ds, "NAME").rfind("Молоток", 0), 0u) << Text(*ds, "NAME");

  // The unit column shows the unit's name, not its code.
  const std::set<std::string> units = {"шт", "кг", "м", "л", "упак"};
  for (int row = 0; row < 5; ++row) {
    const std::string unit = grid->model()->index(row, 2).data().toString().trimmed().toStdString();
    EXPECT_TRUE(units.count(unit)) << unit;
  }

  // In the price column the digits typed find the first good whose price starts with them.
  ds->First();
  for (int i = 0; i < 9; ++i) ds->Next();
  const std::string digits = Text(*ds, "PRICE").substr(0, 2);
  ASSERT_EQ(digits.size(), 2u);
  ds->First();
  grid->setCurrentIndex(grid->model()->index(0, 3));
  for (char digit : digits)
    QTest::sendKeyEvent(QTest::Click, grid, Qt::Key(Qt::Key_0 + (digit - '0')), QString(QChar(digit)), Qt::NoModifier);
  QApplication::processEvents();
  EXPECT_EQ(Text(*ds, "PRICE").rfind(digits, 0), 0u) << Text(*ds, "PRICE") << " for " << digits;
  EXPECT_TRUE(ErrorLog().empty()) << U(ErrorLog());

  // The filter keeps the names holding the text in any case; an empty one shows all again.
  Type(Control(*list, "edFilter"), QString::fromUtf8("лак"));
  QTest::mouseClick(Control(*list, "btnFilter"), Qt::LeftButton);
  QApplication::processEvents();
  ds = Data(*list);
  ASSERT_TRUE(ds->Active());
  int shown = 0;
  for (ds->First(); !ds->Eof(); ds->Next(), ++shown)
    EXPECT_NE(Q(W(Text(*ds, "NAME"))).toUpper().indexOf(QString::fromUtf8("ЛАК")), -1) << Text(*ds, "NAME");
  EXPECT_EQ(shown, 8);
  EXPECT_EQ(ds->RecordCount(), 8);

  // By code, the filter taken away: the first good's code first.
  QTest::mouseClick(Control(*list, "btnByCode"), Qt::LeftButton);
  static_cast<QLineEdit*>(Control(*list, "edFilter"))->clear();
  QTest::mouseClick(Control(*list, "btnFilter"), Qt::LeftButton);
  QApplication::processEvents();
  Data(*list)->First();
  EXPECT_EQ(Text(*Data(*list), "CODE"), "T00001");

  EXPECT_EQ(Data(*list)->RecordCount(), 320);

  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// "Новая запись" (F4) on the goods book starts a new good without a message: the dataset hands the
// script's defaults back to it, the computed unit column's among them. A value typed into that
// column is still refused.
TEST_F(RefList, ANewGoodStartsWithoutAMessageAndItsUnitColumnTakesNothingTyped) {
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  data::DataSet* ds = Data(*list);
  ASSERT_TRUE(ds && ds->Active());
  main->MdiArea()->setActiveSubWindow(list->MdiWindow());
  EXPECT_TRUE(main->Actions().Execute(*main->Actions().Find("actRecordsNewRecord")));
  QApplication::processEvents();
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
  EXPECT_EQ(ds->State(), data::DataSetState::Insert);
  EXPECT_EQ(Text(*ds, "UNITNAME"), "");
  ds->FieldByName("UNITNAME").SetAsString("kg");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Ошибка записи данных");
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 320);
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// F4 in the goods book's grid, from the keyboard: the new good stands in a row of its own, current,
// after the last good (the list is longer than the rows a grid reads at once) and scrolled to, and
// what is typed goes into its cells (no search); Enter posts it to the table, Esc drops a second and
// the grid and the data set go back to the good they were on.
TEST_F(RefList, F4InTheGoodsGridGivesANewRowTypedIntoAndPostedByEnterOrDroppedByEsc) {
  TfrmUnit* opened = OpenGoodsActive();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  auto* grid = qobject_cast<QTableView*>(Control(*list, "grdList"));
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  QApplication::processEvents();
  const int before = Data(*list)->RecordCount();
  struct Case {
    Qt::Key end;
    bool posted;
  };
  ASSERT_LT(grid->model()->rowCount(), before) << "the grid has not read the whole list";
  for (const Case& c : {Case{Qt::Key_Escape, false}, Case{Qt::Key_Return, true}}) {
    SCOPED_TRACE(c.posted ? "Enter" : "Esc");
    data::DataSet* ds = Data(*list);
    grid->setCurrentIndex(grid->model()->index(3, 0));
    QApplication::processEvents();
    const std::string was = Text(*ds, "CODE");
    const int records = ds->RecordCount();
    QTest::keyClick(grid, Qt::Key_F4);
    QApplication::processEvents();
    ASSERT_EQ(ds->State(), data::DataSetState::Insert) << U(ErrorLog());
    ASSERT_EQ(grid->model()->rowCount(), records + 1);
    const int row = grid->currentIndex().row();
    EXPECT_EQ(row, records) << "the new row is the last";
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex()))) << "and shown";
    EXPECT_EQ(grid->model()->index(row, 0).data().toString().trimmed(), "");
    EXPECT_EQ(grid->currentIndex().column(), 0);
    const char* code = c.posted ? "X9001" : "X9002";
    QTest::keyClicks(grid, std::string(code, 1).c_str());  // the first key opens the cell's editor
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    QTest::keyClicks(editor, code + 1);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    editor = QApplication::focusWidget();
    QTest::keyClicks(editor, "Probe good");
    EXPECT_EQ(ds->State(), data::DataSetState::Insert);
    QTest::keyClick(editor, c.end);
    QApplication::processEvents();  // the editor's value is written
    QApplication::processEvents();  // then the record is posted
    EXPECT_TRUE(list) << "the keys stayed in the grid";
    ASSERT_TRUE(list);
    EXPECT_EQ(Data(*list)->State(), data::DataSetState::Browse);
    if (!c.posted) {
      EXPECT_EQ(Text(*Data(*list), "CODE"), was) << "the data set is back on its good";
      EXPECT_EQ(grid->currentIndex().row(), 3) << "and the grid on its row";
    }
    std::vector<std::string> names;  // of the goods with the code typed
    for (ds = Data(*list), ds->First(); !ds->Eof(); ds->Next())
      if (Text(*ds, "CODE") == code) names.push_back(Text(*ds, "NAME"));
    EXPECT_EQ(names, c.posted ? std::vector<std::string>{"Probe good"} : std::vector<std::string>{});
    EXPECT_EQ(Data(*list)->RecordCount(), records + (c.posted ? 1 : 0));
  }
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// Esc on the new row F4 gave, nothing typed and no cell editor open, drops the row and keeps the
// list (the grid and the data set back on their good); only a further Esc closes the window. The
// keys come either in the grid or in the filter's edit, which holds the focus as the list opens.
TEST_F(RefList, EscOnAnUntouchedNewRowDropsItAndOnlyTheNextEscClosesTheList) {
  for (const char* keysTo : {"grdList", "edFilter"}) {
    SCOPED_TRACE(keysTo);
    TfrmUnit* opened = OpenGoodsActive();
    ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
    QPointer<TfrmUnit> list(opened);
    auto* grid = qobject_cast<QTableView*>(Control(*list, "grdList"));
    ASSERT_NE(grid, nullptr);
    grid->setCurrentIndex(grid->model()->index(3, 0));
    QWidget* keys = Control(*list, keysTo);
    keys->setFocus();
    QApplication::processEvents();
    data::DataSet* ds = Data(*list);
    const std::string was = Text(*ds, "CODE");
    const int records = ds->RecordCount();
    QTest::keyClick(keys, Qt::Key_F4);
    QApplication::processEvents();
    ASSERT_EQ(ds->State(), data::DataSetState::Insert) << U(ErrorLog());
    ASSERT_EQ(QApplication::focusWidget(), keys) << "no cell editor is open";
    QTest::keyClick(keys, Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(list) << "the first Esc closed the list";
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(Data(*list)->State(), data::DataSetState::Browse);
    EXPECT_EQ(Data(*list)->RecordCount(), records);
    EXPECT_LE(grid->model()->rowCount(), records) << "the new row is gone";
    EXPECT_EQ(Text(*Data(*list), "CODE"), was);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(Gone(list)) << "the second Esc closes it";
  }
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// A good added by F4 while the list is filtered is posted to the table either way, but the list
// keeps showing what its filter lets through: a good the filter keeps stands in the list as its
// current row, one it hides leaves the list as it was, the grid and the data set on one shown
// good, and no row doubled or lost.
TEST_F(RefList, AGoodAddedUnderAFilterIsShownOnlyWhenTheFilterKeepsIt) {
  struct Case {
    const char* code;
    const char* name;
    bool kept;
  };
  for (const Case& c : {Case{"X9201", "Брус пробный", true}, Case{"X9202", "Гвозди пробные", false}}) {
    SCOPED_TRACE(c.name);
    TfrmUnit* opened = OpenFromTree("Товары");
    ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
    QPointer<TfrmUnit> list(opened);
    main->MdiArea()->setActiveSubWindow(list->MdiWindow());
    Type(Control(*list, "edFilter"), QString::fromUtf8("брус"));
    QTest::mouseClick(Control(*list, "btnFilter"), Qt::LeftButton);
    QApplication::processEvents();
    auto* grid = qobject_cast<QTableView*>(Control(*list, "grdList"));
    ASSERT_NE(grid, nullptr);
    const int before = grid->model()->rowCount();
    ASSERT_GE(before, 8);  // with the goods the cases before added
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_F4);
    QApplication::processEvents();
    ASSERT_EQ(Data(*list)->State(), data::DataSetState::Insert) << U(ErrorLog());
    QTest::keyClicks(grid, std::string(c.code, 1).c_str());
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    QTest::keyClicks(editor, c.code + 1);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    for (QChar letter : QString::fromUtf8(c.name))  // a Russian layout's keys give the letters
      QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_A, QString(letter), Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
    data::DataSet* ds = Data(*list);
    ASSERT_EQ(ds->State(), data::DataSetState::Browse) << U(ErrorLog());
    EXPECT_EQ(Column("tovar", "NAME", "CODE = \"" + std::string(c.code) + "\""), std::vector<std::string>{c.name});
    const int rows = grid->model()->rowCount();
    EXPECT_EQ(rows, before + (c.kept ? 1 : 0));
    EXPECT_EQ(ds->RecordCount(), rows);
    // The data set stands on the good the grid shows as current, one the filter keeps.
    const std::string current = Text(*ds, "NAME");
    EXPECT_NE(Q(W(current)).toUpper().indexOf(QString::fromUtf8("БРУС")), -1) << current;
    ASSERT_TRUE(grid->currentIndex().isValid());
    EXPECT_EQ(U(FromQ(grid->model()->index(grid->currentIndex().row(), 1).data().toString().trimmed())), current);
    if (c.kept) {
      EXPECT_EQ(current, c.name);
    }
    std::multiset<std::string> shown;
    for (int row = 0; row < rows; ++row)
      shown.insert(U(FromQ(grid->model()->index(row, 1).data().toString().trimmed())));
    EXPECT_EQ(shown.count(c.name), c.kept ? 1u : 0u);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size()) << "a row doubled";
    EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
    QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
    EXPECT_TRUE(Gone(list));
  }
}

// A main window smaller than a list was designed: the list opens inside the main window's area,
// its grid smaller and every control whole, and shrinks with the main window down to what its
// controls need beside a few rows. A form that is no list keeps its designed size as its least.
TEST_F(RefList, AListFitsAMainWindowSmallerThanItsDesignAndShrinksWithIt) {
  const QSize designed(760, 520);
  struct Case {
    QSize main;
    bool fits;  // the area holds the list at its least size
  };
  const Case cases[] = {{{1000, 700}, true}, {{720, 520}, true}, {{600, 420}, false}};
  QPointer<TfrmUnit> list;
  for (const Case& c : cases) {
    main->resize(c.main);
    QApplication::processEvents();
    if (!list) {
      list = OpenFromTree("Товары");
      ASSERT_NE(list, nullptr) << vmLastError(vm) << U(ErrorLog());
      QApplication::processEvents();
      EXPECT_LT(list->minimumWidth(), designed.width());
      EXPECT_LT(list->minimumHeight(), designed.height());
    }
    QMdiSubWindow* sub = list->MdiWindow();
    ASSERT_NE(sub, nullptr);
    const QSize area = main->MdiArea()->viewport()->size(), border = sub->size() - list->size();
    const QSize expected = (designed + border).boundedTo(area).expandedTo(list->minimumSize() + border);
    const std::string at = std::to_string(c.main.width()) + "x" + std::to_string(c.main.height());
    EXPECT_EQ(sub->size(), expected) << at;
    EXPECT_EQ(QRect(QPoint(), area).contains(sub->geometry()), c.fits) << at;
    EXPECT_GE(sub->x(), 0) << at;
    EXPECT_GE(sub->y(), 0) << at;
    for (const char* name : {"edFilter", "btnFilter", "btnByCode", "btnByName", "grdList", "btnChoose", "btnClose"})
      EXPECT_TRUE(QRect(QPoint(), list->size()).contains(Control(*list, name)->geometry())) << name << " at " << at;
    EXPECT_GE(Control(*list, "grdList")->height(), 4 * Control(*list, "grdList")->fontMetrics().height()) << at;
  }
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
  QPointer<TfrmUnit> card(OpenFromTree("Карточка товара"));
  ASSERT_NE(card, nullptr) << vmLastError(vm);
  EXPECT_EQ(card->minimumSize(), card->size());
  delete card.data();
}

TEST_F(RefList, APartnerEditedInTheGridIsWrittenOnPostAndNotOnCancel) {
  TfrmUnit* opened = OpenFromTree("Контрагенты");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  data::DataSet* ds = Data(*list);
  ASSERT_TRUE(ds && ds->Active());
  EXPECT_EQ(ds->RecordCount(), 40);
  // In code order a new name does not move the record.
  QTest::mouseClick(Control(*list, "btnByCode"), Qt::LeftButton);
  QApplication::processEvents();
  ds = Data(*list);
  ds->First();
  std::string code = Text(*ds, "CODE"), name = Text(*ds, "NAME");
  const std::string where = "CODE = \"" + code + "\"";

  ds->Edit();
  ds->FieldByName("NAME").SetAsString(W("Новое имя"));
  // Until the post, the table holds the old name.
  EXPECT_EQ(Column("partners", "NAME", where), std::vector<std::string>{name});
  ds->Post();
  EXPECT_EQ(Column("partners", "NAME", where), std::vector<std::string>{"Новое имя"});
  EXPECT_EQ(Text(*ds, "NAME"), "Новое имя");

  ds->Edit();
  ds->FieldByName("NAME").SetAsString(W("Отменённое"));
  ds->Cancel();
  EXPECT_EQ(Text(*ds, "NAME"), "Новое имя");
  EXPECT_EQ(Column("partners", "NAME", where), std::vector<std::string>{"Новое имя"});
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// F8 (the main window's delete command) in the partners book: a partner that invoices name is
// refused, any other is deleted after the question, through the list's script and the server.
TEST_F(RefList, F8DeletesAPartnerNoInvoiceNamesAfterTheQuestionAndRefusesAUsedOne) {
  TfrmUnit* opened = OpenFromTree("Контрагенты");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  main->MdiArea()->setActiveSubWindow(list->MdiWindow());
  QTest::mouseClick(Control(*list, "btnByCode"), Qt::LeftButton);
  QApplication::processEvents();
  data::DataSet* ds = Data(*list);
  ASSERT_TRUE(ds && ds->Active());
  const std::string used = Column("invoice", "PARTNER", "POSTED").at(0);
  ds->Append();
  ds->FieldByName("CODE").SetAsString("P9901");
  ds->FieldByName("NAME").SetAsString(W("Удаляемый"));
  ds->Post();
  auto grid = qobject_cast<QTableView*>(Control(*list, "grdList"));
  ASSERT_NE(grid, nullptr);
  auto f8On = [&](const std::string& code, int answer) {
    ds = Data(*list);
    int row = 0;
    for (ds->First(); !ds->Eof() && Text(*ds, "CODE") != code; ds->Next()) ++row;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, 0));
    QApplication::processEvents();
    boxes.clear();
    answerBox = [answer](const ui::MessageBoxParams&) -> std::optional<int> { return answer; };
    const bool done = main->Actions().Execute(*main->Actions().Find("actRecordsDelete"));
    answerBox = nullptr;
    std::vector<std::string> said;
    for (const auto& box : boxes) said.push_back(U(box.text));
    return done ? said : std::vector<std::string>{"not executed"};
  };
  EXPECT_EQ(f8On(used, ui::mrOk), std::vector<std::string>{"Запись " + used + " используется (накладные): удалить нельзя."});
  EXPECT_EQ(Column("partners", "CODE", "CODE = \"" + used + "\"").size(), 1u);
  EXPECT_EQ(f8On("P9901", ui::mrNo), std::vector<std::string>{"Удалить запись ?"});
  EXPECT_EQ(Column("partners", "CODE", "CODE = \"P9901\"").size(), 1u);
  EXPECT_EQ(f8On("P9901", ui::mrYes), std::vector<std::string>{"Удалить запись ?"});
  EXPECT_TRUE(Column("partners", "CODE", "CODE = \"P9901\"").empty());
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// "Выбрать шаблон по умолчанию" and the print (F9) on the goods book, through the main window's
// commands, the list's script, the bridge and the report store over the server: each user keeps his
// own default of the goods' category in the system database's table, and his prints take it
// without asking again; the first print of a user with none asks for one.
TEST_F(RefList, EachUserChoosesHisOwnDefaultTemplateOfTheGoodsAndPrintsWithItUnasked) {
  const std::string mine = W("Товары (мой вариант)"), grouped = W("Остатки товаров по группам");
  // The template dialogs that showed (their captions); each is answered with `tick` ticked and OK.
  std::vector<std::string> asked;
  std::string tick;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    TzcoOpenSaveDialogView* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = dynamic_cast<TzcoOpenSaveDialogView*>(w); v && v->isVisible()) view = v;
    if (!view) return;
    asked.push_back(FromQ(view->windowTitle()));
    const auto found = view->items->findItems(Q(tick));
    if (found.size() != 1) ADD_FAILURE() << "no entry " << U(tick);
    else if (found[0]->isCheckable()) found[0]->setCheckState(Qt::Checked);
    else view->lvItems->setCurrentIndex(found[0]->index());
    QApplication::processEvents();
    QTest::mouseClick(view->bOK, Qt::LeftButton);
  });
  answer.start(20);
  // The report procedure table, as the program fills it at its start.
  ASSERT_TRUE(Neighbours().InitReportCallbacks());
  struct Done {
    ~Done() { Neighbours().DoneReportCallbacks(); }
  } done;
  // The user logged in anew on both connections, as the log-in leaves the shell.
  auto logIn = [&](const char* name, const std::string& password, const char* guid) {
    for (TZrvConnection* c : {&DM->ZrvCnnPro, &DM->ZrvCnn}) {
      c->SetActive(false);
      c->SetUser(W(name));
      c->Password = password;
      c->SetActive(true);
      ASSERT_TRUE(c->LoggedIn()) << name << ": " << c->ErrMessage();
    }
    ASSERT_TRUE(DM->ZrvCnn.zs_OpenDataBase(testing::kDemoDatabase, inst->dir.path() + "/data/DEMO/"));
    ActiveConfig.UserCode = guid;
    ActiveConfig.SERVER_USER = W(name);
    // A new log-in makes the report environment anew.
    ActiveConfig.ReportEnvDirty = true;
  };
  QPointer<TfrmUnit> list(OpenFromTree("Товары"));
  ASSERT_NE(list, nullptr) << vmLastError(vm) << U(ErrorLog());
  // A command of the main window to the list; the template the preview it opened shows ("" for none).
  auto command = [&](const char* action) {
    main->MdiArea()->setActiveSubWindow(list->MdiWindow());
    EXPECT_TRUE(main->Actions().Execute(*main->Actions().Find(action))) << action;
    QApplication::processEvents();
    std::string shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<report::TfrPreviewForm*>(w); p && p->isVisible()) {
        shown = p->Report().ReportData.TemplateGuid.text();
        p->close();
      }
    QApplication::processEvents();
    return shown;
  };
  const char* const chooser = "Укажите умалчиваемый шаблон";
  struct Step {
    const char* user;  // "ADMIN" or the cashier
    const char* action;
    const char* ticks;     // the template ticked (or selected) when asked
    const char* asks;      // the caption of the template dialog that shows, null for none
    const char* printed;   // the template of the preview, null for no print
  } steps[] = {
      {"ADMIN", "actReportsDefaultTempl", "mine", chooser, nullptr},
      {"ADMIN", "actFilePrint", "", nullptr, demo::kUserTemplateGuid},
      {"Кассир", "actFilePrint", "grouped", chooser, demo::kSystemTemplateGuid},
      {"Кассир", "actFilePrint", "", nullptr, demo::kSystemTemplateGuid},
      {"ADMIN", "actFilePrint", "", nullptr, demo::kUserTemplateGuid},
      // The print with a choice asks whatever the default, and keeps the default.
      {"ADMIN", "actRecordsPrintByTemplate", "grouped", "Выберите шаблон для печати", demo::kSystemTemplateGuid},
      {"Кассир", "actReportsDefaultTempl", "mine", chooser, nullptr},
      {"Кассир", "actFilePrint", "", nullptr, demo::kUserTemplateGuid},
  };
  std::string user;
  for (const Step& s : steps) {
    if (user != s.user) {
      user = s.user;
      const bool admin = user == "ADMIN";
      logIn(s.user, admin ? inst->password : inst->clerkPassword, admin ? demo::kAdminGuid : demo::kClerkGuid);
    }
    asked.clear();
    tick = std::string(s.ticks) == "mine" ? mine : grouped;
    std::string shown = command(s.action);
    const std::string where = std::string(s.user) + " " + s.action;
    EXPECT_EQ(asked, s.asks ? std::vector<std::string>{W(s.asks)} : std::vector<std::string>{}) << where;
    EXPECT_EQ(shown, s.printed ? s.printed : "") << where << U(ErrorLog());
  }
  answer.stop();
  // One row a user, each naming his own choice.
  std::map<std::string, std::string> rows;
  auto table = dbf::Table::open(inst->dir.path() + "/data/PRO/UserDefaultRep.dbf");
  ASSERT_TRUE(table);
  for (uint32_t r = 1, n = table->recCount(); r <= n; ++r) {
    table->goTo(r);
    if (table->deleted()) continue;
    rows[std::string(ui::trimBlanks(table->getString(table->fieldIndex("USERCODE"))))] =
        std::string(ui::trimBlanks(table->getString(table->fieldIndex("GUID_TEMPL"))));
  }
  EXPECT_EQ(rows, (std::map<std::string, std::string>{{demo::kAdminGuid, demo::kUserTemplateGuid},
                                                      {demo::kClerkGuid, demo::kUserTemplateGuid}}));
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// The invoice document from the journal: a new invoice takes its partner and two goods from the
// reference books in choice mode, posts on the server after a question, and the stock balances
// move; a second window on the same invoice is refused while the first holds it.
class InvoiceDoc : public RefList {
protected:
  void TearDown() override {
    chooser_.stop();
    RefList::TearDown();
  }
  // Each choice list that comes up modally is answered in turn: the record `skip` places below
  // its first is chosen by the list's own button.
  void Choose(std::vector<int> skips) {
    skips_ = std::move(skips);
    chooser_.setInterval(30);
    QObject::connect(&chooser_, &QTimer::timeout, [this] {
      auto* list = dynamic_cast<TfrmUnit*>(QApplication::activeModalWidget());
      if (!list || skips_.empty() || !Data(*list) || !Data(*list)->Active()) return;
      data::DataSet* ds = Data(*list);
      ds->First();
      for (int i = 0; i < skips_.front(); ++i) ds->Next();
      chosen_.push_back(Text(*ds, "CODE"));
      skips_.erase(skips_.begin());
      QTest::mouseClick(Control(*list, "btnChoose"), Qt::LeftButton);
    });
    chooser_.start();
  }
  // The button at the end of a reference edit.
  static QWidget* Button(QWidget* edit) {
    if (edit)
      for (QWidget* w : edit->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<ui::Component*>(w); c && c->className() == "xbButton") return w;
    return nullptr;
  }
  double Stock(const std::string& good) {
    auto rows = Column("stock", "QTY", "STORE = \"001\" AND GOOD = \"" + good + "\"");
    return rows.size() == 1 ? std::stod(rows[0]) : -1;
  }
  TfrmUnit* NewInvoice() {
    journal_ = OpenFromTree("Накладные");
    if (!journal_) return nullptr;
    size_t before = TfrmUnit::Forms().size();
    if (!Control(*journal_, "btnNew")) return nullptr;
    QTest::mouseClick(Control(*journal_, "btnNew"), Qt::LeftButton);
    QApplication::processEvents();
    return TfrmUnit::Forms().size() > before ? TfrmUnit::Forms().back() : nullptr;
  }
  // Types `typed` into a cell of the grid as a user does: the first key opens the cell's editor,
  // Return writes. False when no editor opened.
  static bool TypeIntoCell(QTableView* grid, int row, int column, const char* typed) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    const QString text = QString::fromUtf8(typed);
    const Qt::Key first = text[0] == '-' ? Qt::Key_Minus : Qt::Key(Qt::Key_0 + text[0].digitValue());
    QTest::sendKeyEvent(QTest::Click, grid, first, text.left(1), Qt::NoModifier);
    QApplication::processEvents();
    QLineEdit* edit = nullptr;
    for (QLineEdit* candidate : grid->findChildren<QLineEdit*>())
      if (candidate->isVisible()) edit = candidate;
    if (!edit) return false;
    QTest::keyClicks(edit, text.mid(1));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    return true;
  }
  // Enter on the journal's current row; how many windows it opened (-1 without the grid).
  int EnterInJournal() {
    auto* grid = qobject_cast<QTableView*>(Control(*journal_, "grdList"));
    if (!grid) return -1;
    grid->setFocus();
    const size_t before = TfrmUnit::Forms().size();
    QTest::keyClick(grid, Qt::Key_Return);
    QApplication::processEvents();
    return int(TfrmUnit::Forms().size() - before);
  }
  // The demo's first unposted invoice opened for editing through the journal's module, its number
  // in `num`; null when it did not open.
  TfrmUnit* OpenUnposted(std::string& num) {
    auto unposted = Column("invoice", "NUM", "NOT POSTED AND NUM < \"W\"");
    if (unposted.empty()) return nullptr;
    num = unposted.front();
    journal_ = OpenFromTree("Накладные");
    if (!journal_ || !xbsCall(0, "Invoice_Open", {XbsArg::Text(ActiveConfig.DB_PRO_PATH + "../../forms/"),
                                                  XbsArg::Text(ActiveConfig.DbFolder), XbsArg::Text(num), XbsArg::Bool(false)}))
      return nullptr;
    return TfrmUnit::Forms().back();
  }
  QTimer chooser_;
  std::vector<int> skips_;
  std::vector<std::string> chosen_;
  QPointer<TfrmUnit> journal_;
};

TEST_F(InvoiceDoc, ANewInvoiceTakesItsPartnerAndGoodsByChoiceAndPostsOnTheServer) {
  TfrmUnit* opened = NewInvoice();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(opened);
  data::DataSet* head = dynamic_cast<data::DataSet*>(doc->findComponent("tbHead"));
  data::DataSet* lines = dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"));
  ASSERT_TRUE(head && head->Active() && lines && lines->Active());
  const std::string num = Text(*head, "NUM");
  EXPECT_EQ(num.substr(0, 1), "W");
  EXPECT_EQ(U(FromQ(doc->windowTitle())), "Накладная " + num);
  EXPECT_EQ(lines->RecordCount(), 0);

  Choose({2, 5, 7});
  ASSERT_NE(Button(Control(*doc, "edPartner")), nullptr);
  QTest::mouseClick(Button(Control(*doc, "edPartner")), Qt::LeftButton);
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  ASSERT_EQ(chosen_.size(), 3u) << U(ErrorLog());
  head = dynamic_cast<data::DataSet*>(doc->findComponent("tbHead"));
  lines = dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"));
  EXPECT_EQ(Text(*head, "PARTNER"), chosen_[0]);
  EXPECT_FALSE(U(FromQ(static_cast<QLabel*>(Control(*doc, "lbPartnerName"))->text())).empty());
  ASSERT_EQ(lines->RecordCount(), 2);
  lines->First();
  EXPECT_EQ(Text(*lines, "GOOD"), chosen_[1]);
  EXPECT_FALSE(Text(*lines, "NAME").empty());
  // Three of the second good: its sum follows.
  lines->Last();
  EXPECT_EQ(Text(*lines, "GOOD"), chosen_[2]);
  double price = lines->FieldByName("PRICE").AsFloat();
  // Typed into the grid's quantity cell with a decimal comma: typing starts the edit, Enter writes.
  auto* grid = qobject_cast<QTableView*>(Control(*doc, "grdLines"));
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(1, 3));
  // The cell's editor, once typing opened it.
  auto editor = [grid]() -> QLineEdit* {
    for (QLineEdit* e : grid->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  };
  QTest::sendKeyEvent(QTest::Click, grid, Qt::Key_3, QStringLiteral("3"), Qt::NoModifier);
  QApplication::processEvents();
  QLineEdit* edit = editor();
  ASSERT_NE(edit, nullptr) << "typing opened the cell's editor";
  EXPECT_EQ(edit->text(), "3");
  QTest::keyClicks(edit, QStringLiteral(",5"));
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  lines = dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"));
  lines->Last();
  EXPECT_DOUBLE_EQ(lines->FieldByName("QTY").AsFloat(), 3.5) << U(ErrorLog());
  EXPECT_NEAR(lines->FieldByName("SUMMA").AsFloat(), price * 3.5, 0.005);
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);

  // Something that is not a number is refused with a message; the quantity stays.
  grid->setCurrentIndex(grid->model()->index(1, 3));
  QTest::sendKeyEvent(QTest::Click, grid, Qt::Key_2, QStringLiteral("2"), Qt::NoModifier);
  QApplication::processEvents();
  edit = editor();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, QStringLiteral(",5,1"));
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(U(boxes[0].text).find("не число"), std::string::npos) << U(boxes[0].text);
  boxes.clear();
  lines->Last();
  EXPECT_DOUBLE_EQ(lines->FieldByName("QTY").AsFloat(), 3.5);

  double stock1 = Stock(chosen_[1]), stock2 = Stock(chosen_[2]);
  ASSERT_GE(stock2, 3.5) << "the sale must fit the balance";
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  QTest::mouseClick(Control(*doc, "btnPost"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(U(boxes[boxes.size() - 2].text).find("Провести накладную " + num), std::string::npos);
  EXPECT_EQ(U(boxes.back().text), "Накладная " + num + " проведена.") << U(ErrorLog());
  EXPECT_EQ(U(boxes.back().caption), "ИНФОРМАЦИЯ") << "a task done is no warning";
  // Seen through the server: the invoice posted, the balances less what was sold.
  EXPECT_EQ(Column("invoice", "POSTED", "NUM = \"" + num + "\""), std::vector<std::string>{"True"});
  EXPECT_DOUBLE_EQ(Stock(chosen_[1]), stock1 - 1);
  EXPECT_DOUBLE_EQ(Stock(chosen_[2]), stock2 - 3.5);
  EXPECT_EQ(U(FromQ(static_cast<QLabel*>(Control(*doc, "lbState"))->text())), "Проведена");
  // What would change a posted invoice is disabled; printing and closing stay.
  for (const char* name : {"btnSave", "btnPost", "btnAddGood"}) EXPECT_FALSE(Control(*doc, name)->isEnabled()) << name;
  for (const char* name : {"btnPrint", "btnToFile", "btnClose"}) EXPECT_TRUE(Control(*doc, name)->isEnabled()) << name;
  EXPECT_FALSE(grid->model()->flags(grid->model()->index(1, 3)) & Qt::ItemIsEditable);

  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
}

// "Итого" under the lines follows each quantity and price as it is typed into the grid, before the
// invoice is written.
TEST_F(InvoiceDoc, TheTotalFollowsEachQuantityAndPriceTypedIntoTheLines) {
  TfrmUnit* opened = NewInvoice();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(opened);
  Choose({3, 6});
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  ASSERT_EQ(chosen_.size(), 2u) << U(ErrorLog());
  data::DataSet* lines = dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"));
  ASSERT_EQ(lines->RecordCount(), 2);
  double qty[2] = {1, 1}, price[2] = {0, 0};
  lines->First();
  price[0] = lines->FieldByName("PRICE").AsFloat();
  lines->Next();
  price[1] = lines->FieldByName("PRICE").AsFloat();
  auto* grid = qobject_cast<QTableView*>(Control(*doc, "grdLines"));
  ASSERT_NE(grid, nullptr);
  auto* total = static_cast<QLabel*>(Control(*doc, "lbTotal"));
  auto shown = [&] {
    char text[64];
    std::snprintf(text, sizeof text, "Итого: %.2f", qty[0] * price[0] + qty[1] * price[1]);
    return std::string(text);
  };
  EXPECT_EQ(U(FromQ(total->text())), shown());
  struct Edit {
    int row, column;  // the grid's cell: 3 the quantity, 4 the price
    const char* typed;
    double value;
  };
  const Edit edits[] = {{1, 3, "4", 4}, {0, 4, "12,5", 12.5}, {0, 3, "1,5", 1.5}, {1, 4, "7", 7}};
  for (const Edit& e : edits) {
    ASSERT_TRUE(TypeIntoCell(grid, e.row, e.column, e.typed)) << e.typed;
    (e.column == 3 ? qty : price)[e.row] = e.value;
    EXPECT_EQ(U(FromQ(total->text())), shown()) << "after " << e.typed << " in row " << e.row;
  }
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
  // Written, the header keeps the same total.
  QTest::mouseClick(Control(*doc, "btnSave"), Qt::LeftButton);
  QApplication::processEvents();
  data::DataSet* head = dynamic_cast<data::DataSet*>(doc->findComponent("tbHead"));
  EXPECT_NEAR(head->FieldByName("TOTAL").AsFloat(), qty[0] * price[0] + qty[1] * price[1], 0.005);
  EXPECT_EQ(U(FromQ(total->text())), shown());
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
}

// A line the stock cannot take (a quantity of nothing or less, a price below nothing) or whose
// sum the file cannot hold is refused with a message, and the table keeps the line as it was:
// never a price written without its sum.
TEST_F(InvoiceDoc, ALineThatCannotBeStoredIsRefusedAndTheTableKeepsItWhole) {
  TfrmUnit* opened = NewInvoice();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(opened);
  Choose({4});
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  ASSERT_EQ(chosen_.size(), 1u) << U(ErrorLog());
  const std::string num = Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "NUM");
  auto stored = [&] {
    std::string line;
    for (const char* field : {"QTY", "PRICE", "SUMMA"}) {
      auto values = Column("invline", field, "NUM = \"" + num + "\"");
      line += (values.size() == 1 ? values[0] : "?") + "|";
    }
    return line;
  };
  auto* grid = qobject_cast<QTableView*>(Control(*doc, "grdLines"));
  ASSERT_NE(grid, nullptr);
  struct Edit {
    int column;  // 3 the quantity, 4 the price
    const char* typed;
    const char* refusal;  // the message's beginning; null: written
  };
  const Edit edits[] = {
      {3, "-5", "Количество должно быть больше нуля"},
      {3, "0", "Количество должно быть больше нуля"},
      {4, "-1", "Количество должно быть больше нуля"},
      {3, "999999", nullptr},
      {4, "999999999", "Сумма: превышение максимально допустимого размера данных!"},
  };
  for (const Edit& e : edits) {
    const std::string before = stored();
    boxes.clear();
    ASSERT_TRUE(TypeIntoCell(grid, 0, e.column, e.typed)) << e.typed;
    if (!e.refusal) {
      EXPECT_TRUE(boxes.empty()) << e.typed << ": " << U(boxes.front().text);
      EXPECT_NE(stored(), before) << e.typed;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << e.typed;
    EXPECT_EQ(U(boxes[0].text).rfind(e.refusal, 0), 0u) << e.typed << ": " << U(boxes[0].text);
    EXPECT_EQ(stored(), before) << e.typed;
    // The line is back as the table holds it.
    EXPECT_EQ(dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"))->State(), data::DataSetState::Browse);
  }
  boxes.clear();
  QTest::mouseClick(Control(*doc, "btnSave"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
  EXPECT_TRUE(ErrorLog().empty()) << U(ErrorLog());
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
}

TEST_F(InvoiceDoc, TheWarehouseComesFromItsListAndACancelledChoiceChangesNothing) {
  TfrmUnit* opened = NewInvoice();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(opened);
  EXPECT_EQ(Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "STORE"), "001");
  Choose({2});
  ASSERT_NE(Button(Control(*doc, "edStore")), nullptr);
  QTest::mouseClick(Button(Control(*doc, "edStore")), Qt::LeftButton);
  ASSERT_EQ(chosen_, std::vector<std::string>{"003"});
  EXPECT_EQ(Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "STORE"), "003");
  // A list closed without a choice leaves the partner empty.
  QTimer closer;
  closer.setInterval(30);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* list = dynamic_cast<TfrmUnit*>(QApplication::activeModalWidget()); list && Control(*list, "btnClose"))
      QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  });
  closer.start();
  QTest::mouseClick(Button(Control(*doc, "edPartner")), Qt::LeftButton);
  closer.stop();
  data::DataSet* head = dynamic_cast<data::DataSet*>(doc->findComponent("tbHead"));
  EXPECT_EQ(Text(*head, "PARTNER"), "");
  const std::string num = Text(*head, "NUM");
  // Closed without a partner and lines, the new invoice is not kept.
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
  EXPECT_TRUE(Column("invoice", "NUM", "NUM = \"" + num + "\"").empty());
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// The button at the end of a reference edit opens its list also while the edit has the focus, as
// after a first choice: the user's click on it is not lost.
TEST_F(InvoiceDoc, AnEditsButtonChoosesAlsoWhileItsEditHasTheFocus) {
  TfrmUnit* opened = NewInvoice();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(opened);
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  main->MdiArea()->setActiveSubWindow(doc->MdiWindow());
  QWidget* partner = Control(*doc, "edPartner");
  ASSERT_NE(Button(partner), nullptr);
  Choose({2, 5});
  for (size_t n = 1; n <= 2; ++n) {
    QLineEdit* edit = partner->findChild<QLineEdit*>();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QTest::mouseClick(Button(partner), Qt::LeftButton);
    ASSERT_EQ(chosen_.size(), n) << U(ErrorLog());
    EXPECT_EQ(Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "PARTNER"), chosen_.back());
  }
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// A choice list filtered down to nothing chooses nothing: Enter in its empty grid and its
// "Выбрать" leave the invoice as it was, though another record was current before the filter.
TEST_F(InvoiceDoc, AChoiceListFilteredToNothingChoosesNothing) {
  TfrmUnit* opened = NewInvoice();
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(opened);
  int emptied = 0;
  QTimer chooser;
  chooser.setInterval(30);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    QPointer<TfrmUnit> list(dynamic_cast<TfrmUnit*>(QApplication::activeModalWidget()));
    if (!list || !Data(*list) || !Data(*list)->Active()) return;
    Data(*list)->Next();
    Data(*list)->Next();
    Type(Control(*list, "edFilter"), QString::fromUtf8("ЖЖЖ"));
    QTest::mouseClick(Control(*list, "btnFilter"), Qt::LeftButton);
    QApplication::processEvents();
    if (Data(*list)->RecordCount() == 0) ++emptied;
    Control(*list, "grdList")->setFocus();
    QTest::keyClick(Control(*list, "grdList"), Qt::Key_Return);
    QApplication::processEvents();
    if (list) QTest::mouseClick(Control(*list, "btnChoose"), Qt::LeftButton);
    QApplication::processEvents();
    if (list) QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  });
  chooser.start();
  QTest::mouseClick(Button(Control(*doc, "edPartner")), Qt::LeftButton);
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  chooser.stop();
  EXPECT_EQ(emptied, 2);
  EXPECT_EQ(Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "PARTNER"), "");
  EXPECT_EQ(dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"))->RecordCount(), 0);
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// What of a window's text cannot be read whole: a label's text wider than the label or running
// into the control after it, a labelled edit's caption wider than its caption area, a button's
// caption wider than the button, a grid title wider than its column, a control outside its parent.
std::vector<std::string> CutTexts(QWidget& form) {
  std::vector<std::string> cut;
  auto name = [](QWidget* w) {
    auto* component = dynamic_cast<ui::Component*>(w);
    return component ? component->name() : w->objectName().toStdString();
  };
  auto report = [&](QWidget* w, const QString& text, int need, int room) {
    if (need > room)
      cut.push_back(name(w) + " \"" + text.toStdString() + "\": " + std::to_string(need) + " px in " + std::to_string(room));
  };
  for (QWidget* w : form.findChildren<QWidget*>()) {
    auto* component = dynamic_cast<ui::Component*>(w);
    if (!component || !w->isVisibleTo(&form)) continue;
    const QFontMetrics metrics(w->font());
    if (QWidget* parent = w->parentWidget(); parent && !QRect(QPoint(), parent->size()).contains(w->geometry()))
      cut.push_back(name(w) + ": outside its parent");
    if (auto* label = dynamic_cast<xbLabel*>(w); label && !label->text().isEmpty()) {
      const int text = metrics.horizontalAdvance(label->text());
      report(w, label->text(), text, label->contentsRect().width());
      // The text's own extent must stay clear of the controls beside it.
      const QRect extent(w->x(), w->y(), text, w->height());
      for (QWidget* other : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != w && other->isVisibleTo(&form) && dynamic_cast<ui::Component*>(other) && other->x() > w->x() &&
            other->geometry().intersects(extent))
          cut.push_back(name(w) + " runs under " + name(other));
    } else if (auto* edit = dynamic_cast<xbLabelEdit*>(w)) {
      const QString caption = Q(edit->Caption());
      report(w, caption, metrics.horizontalAdvance(caption), edit->LabelWidth());
    } else if (auto* button = dynamic_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
      report(w, button->text(), metrics.horizontalAdvance(button->text()) + 6, button->width());
    } else if (auto* grid = dynamic_cast<xbGrid*>(w)) {
      QHeaderView* header = grid->horizontalHeader();
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString title = grid->model()->headerData(i, Qt::Horizontal).toString();
        report(w, title, QFontMetrics(header->font()).horizontalAdvance(title) + margin, header->sectionSize(i));
      }
    }
  }
  return cut;
}

// At 100 % and at the desktop's default 140 %, every window of the demo reads whole: the lists,
// the journal, a new invoice, the warehouse list in choice mode and the goods card.
TEST_F(InvoiceDoc, EveryWindowReadsWholeAtEachScale) {
  const int32_t scale = ActiveConfig.Scale;
  for (int32_t s : {10, 14}) {
    ActiveConfig.Scale = s;
    auto check = [&](TfrmUnit* form, const char* what) {
      ASSERT_NE(form, nullptr) << what << ": " << vmLastError(vm) << U(ErrorLog());
      QApplication::processEvents();
      EXPECT_EQ(CutTexts(*form), std::vector<std::string>{}) << what << " at " << s * 10 << " %";
    };
    for (const char* task : {"Товары", "Контрагенты", "Карточка товара"}) {
      QPointer<TfrmUnit> form(OpenFromTree(task));
      check(form, task);
      if (form) delete form.data();
    }
    QPointer<TfrmUnit> doc(NewInvoice());
    check(journal_, "Накладные");
    check(doc, "Накладная");
    if (!doc) break;
    // The warehouse list opens modally in choice mode from the invoice; checked, then closed.
    bool listed = false;
    QTimer checker;
    checker.setInterval(30);
    QObject::connect(&checker, &QTimer::timeout, [&] {
      auto* list = dynamic_cast<TfrmUnit*>(QApplication::activeModalWidget());
      if (!list || !Control(*list, "btnClose")) return;
      check(list, "Склады");
      listed = true;
      QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
    });
    checker.start();
    QTest::mouseClick(Button(Control(*doc, "edStore")), Qt::LeftButton);
    checker.stop();
    EXPECT_TRUE(listed);
    QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
    EXPECT_TRUE(Gone(doc));
    delete journal_.data();
  }
  ActiveConfig.Scale = scale;
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

TEST_F(InvoiceDoc, ASecondWindowOnAnInvoiceOpenForEditingIsRefusedWithAMessage) {
  auto unposted = Column("invoice", "NUM", "NOT POSTED AND NUM < \"W\"");
  ASSERT_FALSE(unposted.empty()) << "the demo keeps its last invoices unposted";
  const std::string num = unposted.front();
  auto open = [&] {
    return xbsCall(0, "Invoice_Open", {XbsArg::Text(ActiveConfig.DB_PRO_PATH + "../../forms/"),
                                       XbsArg::Text(ActiveConfig.DbFolder), XbsArg::Text(num), XbsArg::Bool(false)});
  };
  journal_ = OpenFromTree("Накладные");  // the journal's module serves the calls below
  ASSERT_NE(journal_, nullptr) << vmLastError(vm);
  ASSERT_NE(open(), 0) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> doc(TfrmUnit::Forms().back());
  EXPECT_EQ(U(FromQ(doc->windowTitle())), "Накладная " + num);
  // The same invoice again, as another workstation would open it.
  size_t forms = TfrmUnit::Forms().size();
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(TfrmUnit::Forms().size(), forms);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(U(boxes.back().text), "Накладная " + num + " открыта на другой рабочей станции.");
  // Once the first window has closed, it opens.
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
  EXPECT_NE(open(), 0) << U(ErrorLog()) << U(boxes.back().text);
}

// The number ties the lines to their invoice: typed into, it stays as it was, and so do the
// header and its lines in the tables.
// Each line shows the name of its good as the goods book holds it, also a name another desktop
// changed while the invoice is open; closing the invoice closes the goods book it read them from.
TEST_F(InvoiceDoc, EachLineShowsItsGoodsNameAsTheBookHoldsItNow) {
  std::string num;
  QPointer<TfrmUnit> doc(OpenUnposted(num));
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  auto* lines = dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"));
  ASSERT_TRUE(lines && lines->Active());
  std::vector<std::pair<std::string, std::string>> shown;
  for (lines->First(); !lines->Eof(); lines->Next()) shown.emplace_back(Text(*lines, "GOOD"), Text(*lines, "NAME"));
  ASSERT_FALSE(shown.empty());
  for (const auto& [good, name] : shown)
    EXPECT_EQ(Column("tovar", "NAME", "CODE = \"" + good + "\""), std::vector<std::string>{name}) << good;

  const std::string folder = ActiveConfig.DbFolder;
  {
    auto goods = dbf::Table::open(folder + "tovar.dbf");
    const int code = goods->fieldIndex("CODE"), name = goods->fieldIndex("NAME");
    for (uint32_t r = 1; r <= goods->recCount(); ++r) {
      goods->goTo(r);
      if (std::string(ui::trimBlanks(goods->getString(code))) != shown[0].first) continue;
      ASSERT_TRUE(goods->lockRecord(r));
      goods->setString(name, base::utf8ToCp1251("Переименован другим"));
      goods->commit();
      goods->unlockRecord(r);
    }
  }
  lines->Refresh();
  lines->First();
  EXPECT_EQ(Text(*lines, "NAME"), "Переименован другим");

  // The work areas in use, counted by the script side itself.
  auto areas = [this] {
    VMItem* block = vmMakeCodeBlock(vm, "{|n| n := 0, AEVAL(ARRAY(250), {|x, i| IIF(Empty(ALIAS(i)), NIL, n++)}), n}");
    const long n = block ? itemGetNL(xvmEvalBlock(vm, block)) : -1;
    if (block) xItemRelease(vm, block);
    return n;
  };
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  ASSERT_TRUE(Gone(doc));
  const long afterFirst = areas();
  ASSERT_TRUE(xbsCall(0, "Invoice_Open", {XbsArg::Text(ActiveConfig.DB_PRO_PATH + "../../forms/"),
                                          XbsArg::Text(ActiveConfig.DbFolder), XbsArg::Text(num), XbsArg::Bool(false)}));
  doc = TfrmUnit::Forms().back();
  EXPECT_GT(areas(), afterFirst);
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  ASSERT_TRUE(Gone(doc));
  EXPECT_EQ(areas(), afterFirst) << "closing the invoice closes every table it opened";
}

TEST_F(InvoiceDoc, TheNumberCannotBeRetypedAndTheLinesStayWithTheInvoice) {
  std::string num;
  QPointer<TfrmUnit> doc(OpenUnposted(num));
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  const auto lines = Column("invline", "LINE", "NUM = \"" + num + "\"");
  ASSERT_FALSE(lines.empty());
  QLineEdit* edit = Control(*doc, "edNum")->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_9);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::mouseClick(Control(*doc, "btnSave"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(U(FromQ(edit->text())), num);
  EXPECT_EQ(Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "NUM"), num);
  EXPECT_EQ(Column("invoice", "NUM", "NUM = \"" + num + "\""), std::vector<std::string>{num});
  EXPECT_EQ(Column("invline", "LINE", "NUM = \"" + num + "\""), lines);
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(doc));
  EXPECT_EQ(Column("invoice", "NUM", "NUM = \"" + num + "\""), std::vector<std::string>{num});
}

// A date that is none, typed and then saved with the button: the save stops, the header stays on
// the invoice with what was typed for correcting, and the table keeps the old date.
TEST_F(InvoiceDoc, AnImpossibleDateStopsTheSaveAndTheHeaderStaysForCorrecting) {
  std::string num;
  QPointer<TfrmUnit> doc(OpenUnposted(num));
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  const auto dated = Column("invoice", "DDATE", "NUM = \"" + num + "\"");
  QLineEdit* date = Control(*doc, "edDate")->findChild<QLineEdit*>();
  ASSERT_NE(date, nullptr);
  date->setFocus();
  date->selectAll();
  QTest::keyClicks(date, QStringLiteral("31/02/2025"));
  QTest::mouseClick(Control(*doc, "btnSave"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(doc);
  EXPECT_EQ(Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "NUM"), num);
  EXPECT_EQ(FromQ(date->text()), "31/02/2025");
  EXPECT_EQ(Column("invoice", "DDATE", "NUM = \"" + num + "\""), dated);
  delete doc.data();
}

// A partner or a warehouse typed into its edit instead of chosen: a code its book holds is stored, one
// it does not hold stops the save with a message, stays typed for correcting, and the table keeps
// what it had; posting then refuses the same way.
TEST_F(InvoiceDoc, ATypedPartnerOrWarehouseMustBeInItsBook) {
  struct Case {
    const char* edit;
    const char* field;
    const char* typed;
    const char* refusal;  // null: stored
  };
  const Case cases[] = {
      {"edPartner", "PARTNER", "QQQ", "Контрагент QQQ не найден в справочнике."},
      {"edPartner", "PARTNER", "P00", "Контрагент P00 не найден в справочнике."},
      {"edStore", "STORE", "999", "Склад 999 не найден в справочнике."},
      {"edPartner", "PARTNER", "P0007", nullptr},
      {"edStore", "STORE", "002", nullptr},
  };
  std::string num;
  QPointer<TfrmUnit> doc(OpenUnposted(num));
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  for (const Case& c : cases) {
    const std::string where = "NUM = \"" + num + "\"";
    const auto before = Column("invoice", c.field, where);
    QLineEdit* edit = Control(*doc, c.edit)->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr) << c.edit;
    for (const char* button : {"btnSave", "btnPost"}) {
      if (!c.refusal && button[3] == 'P') continue;
      boxes.clear();
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromUtf8(c.typed));
      QTest::mouseClick(Control(*doc, button), Qt::LeftButton);
      QApplication::processEvents();
      ASSERT_TRUE(doc);
      std::vector<std::string> said;
      for (const auto& box : boxes) said.push_back(U(box.text));
      if (c.refusal) {
        EXPECT_EQ(said, std::vector<std::string>{c.refusal}) << c.typed << " by " << button;
        EXPECT_EQ(U(FromQ(edit->text())), c.typed) << button;
        EXPECT_EQ(Column("invoice", c.field, where), before) << c.typed << " by " << button;
      } else {
        EXPECT_EQ(said, std::vector<std::string>{}) << c.typed;
        EXPECT_EQ(Column("invoice", c.field, where), std::vector<std::string>{c.typed});
      }
    }
    EXPECT_EQ(Column("invoice", "POSTED", where), std::vector<std::string>{"False"}) << c.typed;
    // Back to what the table holds before the next case.
    dynamic_cast<data::DataSet*>(doc->findComponent("tbHead"))->Cancel();
  }
  delete doc.data();
}

// A partner's code typed by hand: the name beside the edit follows as the edit is left (before any
// save), exactly that code's, and nothing for a code the book does not hold or only begins.
TEST_F(InvoiceDoc, ThePartnersNameFollowsACodeTypedByHand) {
  std::string num;
  QPointer<TfrmUnit> doc(OpenUnposted(num));
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  const std::string where = "NUM = \"" + num + "\"";
  const auto stored = Column("invoice", "PARTNER", where);
  QLineEdit* partner = Control(*doc, "edPartner")->findChild<QLineEdit*>();
  QLineEdit* store = Control(*doc, "edStore")->findChild<QLineEdit*>();
  ASSERT_TRUE(partner && store);
  auto* name = static_cast<QLabel*>(Control(*doc, "lbPartnerName"));
  const std::string p0007 = Column("partners", "NAME", "CODE = \"P0007\"").at(0);
  for (const auto& [typed, shown] : std::vector<std::pair<std::string, std::string>>{
           {"P0007", p0007}, {"P00", ""}, {"QQQ", ""}, {"P0007", p0007}}) {
    partner->setFocus();
    partner->selectAll();
    QTest::keyClicks(partner, QString::fromStdString(typed));
    QTest::mouseClick(store, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(U(FromQ(name->text())), shown) << typed;
  }
  EXPECT_EQ(Column("invoice", "PARTNER", where), stored) << "leaving the edit saves nothing";
  dynamic_cast<data::DataSet*>(doc->findComponent("tbHead"))->Cancel();
  delete doc.data();
}

// The main window's save command (F10) on an open invoice does what the window's own "Записать"
// does with the same date typed: a good date is stored, an impossible one is refused and kept.
TEST_F(InvoiceDoc, TheMainWindowsSaveCommandSavesAsTheWindowsOwnButton) {
  struct Case {
    bool command;
    const char* typed;
  } cases[] = {{false, "31/02/2025"}, {true, "31/02/2025"}, {false, "01/03/2025"}, {true, "02/03/2025"}};
  std::map<std::string, std::vector<std::string>> saidByButton;
  for (const Case& c : cases) {
    boxes.clear();
    std::string num;
    QPointer<TfrmUnit> doc(OpenUnposted(num));
    ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
    const auto dated = Column("invoice", "DDATE", "NUM = \"" + num + "\"");
    // The user's window in front with the invoice active, as the main window's command finds it.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    main->MdiArea()->setActiveSubWindow(doc->MdiWindow());
    QLineEdit* date = Control(*doc, "edDate")->findChild<QLineEdit*>();
    ASSERT_NE(date, nullptr);
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QString::fromUtf8(c.typed));
    if (c.command) {
      EXPECT_TRUE(main->Actions().Execute(*main->Actions().Find("actRecordsSave")));
    } else {
      QTest::mouseClick(Control(*doc, "btnSave"), Qt::LeftButton);
    }
    QApplication::processEvents();
    ASSERT_TRUE(doc);
    const bool good = c.typed[0] != '3';
    const std::string at = std::string(c.command ? "command " : "button ") + c.typed;
    auto stored = Column("invoice", "DDATE", "NUM = \"" + num + "\"");
    EXPECT_EQ(stored != dated, good) << at;
    EXPECT_EQ(FromQ(date->text()), c.typed) << at;
    std::vector<std::string> said;
    for (const auto& box : boxes) said.push_back(U(box.text));
    if (!c.command) {
      saidByButton[c.typed] = said;
    } else if (!good) {
      EXPECT_EQ(said, saidByButton.at(c.typed)) << at;
    }
    if (good) {
      EXPECT_EQ(said, std::vector<std::string>{}) << at;
    }
    // Closed by its button, the invoice lets its header go for the next case (a refused date
    // dropped by "Нет" to the question).
    answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrNo; };
    QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
    EXPECT_TRUE(Gone(doc)) << at;
    answerBox = nullptr;
    delete journal_.data();
  }
}

// Closing an invoice whose typed value the save refuses (by its button, by Esc, by the frame's
// close box): the refusal is said once and "Сохранить изменения?" asked. "Да" and "Отмена" keep
// the window with the value for correcting, and corrected it saves and closes by its button; "Нет"
// drops the value and closes. The table never takes the refused value.
TEST_F(InvoiceDoc, ClosingWithARefusedValueAsksAndKeepsTheWindowForCorrecting) {
  enum Road { Button, Escape, CloseBox };
  struct Case {
    Road road;
    const char* edit;
    const char* field;
    const char* typed;
    const char* refusal;
    int answer;
    const char* corrected;  // typed after the window stayed; null: the window went
  };
  const Case cases[] = {
      {Button, "edPartner", "PARTNER", "QQQ", "Контрагент QQQ не найден в справочнике.", ui::mrCancel, "P0003"},
      {Escape, "edPartner", "PARTNER", "QQQ", "Контрагент QQQ не найден в справочнике.", ui::mrYes, "P0005"},
      {CloseBox, "edDate", "DDATE", "31/04/2024", nullptr, ui::mrCancel, "03/03/2025"},
      {Button, "edDate", "DDATE", "31/04/2024", nullptr, ui::mrNo, nullptr},
      {CloseBox, "edPartner", "PARTNER", "QQQ", "Контрагент QQQ не найден в справочнике.", ui::mrNo, nullptr},
  };
  const std::string question = "Сохранить изменения?";
  for (const Case& c : cases) {
    std::string num;
    QPointer<TfrmUnit> doc(OpenUnposted(num));
    ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
    const std::string where = "NUM = \"" + num + "\"", at = std::string(c.typed) + " by " + std::to_string(c.road);
    const auto before = Column("invoice", c.field, where);
    QLineEdit* edit = Control(*doc, c.edit)->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr) << c.edit;
    auto close = [&](Road road) {
      boxes.clear();
      if (road == Button) QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
      if (road == Escape) QTest::keyClick(edit, Qt::Key_Escape);
      if (road == CloseBox) doc->MdiWindow()->close();
      QApplication::processEvents();
    };
    auto type = [&](const char* text) {
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromUtf8(text));
    };
    type(c.typed);
    answerBox = [&](const ui::MessageBoxParams& p) -> std::optional<int> {
      return U(p.text) == question ? c.answer : ui::mrOk;
    };
    close(c.road);
    std::vector<std::string> said;
    for (const auto& box : boxes) said.push_back(U(box.text));
    // Each said once, the question last (a date that is none is said by the shell).
    ASSERT_FALSE(said.empty()) << at;
    EXPECT_EQ(said.back(), question) << at;
    EXPECT_EQ(std::count(said.begin(), said.end(), question), 1) << at;
    if (c.refusal) {
      EXPECT_EQ(said.front(), c.refusal) << at;
      EXPECT_EQ(std::count(said.begin(), said.end(), c.refusal), 1) << at;
    }
    EXPECT_EQ(Column("invoice", c.field, where), before) << at;
    if (!c.corrected) {
      EXPECT_TRUE(Gone(doc)) << at;
      // Let go: the invoice opens again for editing, and closes as it is.
      delete journal_.data();
      doc = OpenUnposted(num);
      ASSERT_NE(doc, nullptr) << at;
      QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
      EXPECT_TRUE(Gone(doc)) << at;
      delete journal_.data();
      continue;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(doc) << at;
    EXPECT_TRUE(doc->isVisible()) << at;
    EXPECT_EQ(U(FromQ(edit->text())), c.typed) << at;
    type(c.corrected);
    close(Button);
    EXPECT_TRUE(boxes.empty()) << at << ": " << U(boxes.front().text);
    EXPECT_TRUE(Gone(doc)) << at;
    EXPECT_NE(Column("invoice", c.field, where), before) << at;
    delete journal_.data();
  }
}

// Enter in the journal opens the invoice under the cursor, as a double click does; what the
// invoice saves, and what it leaves on closing, the journal shows at once.
TEST_F(InvoiceDoc, EnterInTheJournalOpensTheInvoiceAndTheJournalShowsWhatItSaves) {
  auto unposted = Column("invoice", "NUM", "NOT POSTED AND NUM < \"W\"");
  ASSERT_FALSE(unposted.empty());
  const std::string num = unposted.front();
  journal_ = OpenFromTree("Накладные");
  ASSERT_NE(journal_, nullptr) << vmLastError(vm) << U(ErrorLog());
  data::DataSet* list = Data(*journal_);
  ASSERT_TRUE(list && list->Active());
  for (list->First(); !list->Eof() && Text(*list, "NUM") != num; list->Next()) {
  }
  ASSERT_EQ(Text(*list, "NUM"), num);
  auto* grid = qobject_cast<QTableView*>(Control(*journal_, "grdList"));
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  const size_t before = TfrmUnit::Forms().size();
  QTest::keyClick(grid, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(TfrmUnit::Forms().size(), before + 1) << U(ErrorLog());
  QPointer<TfrmUnit> doc(TfrmUnit::Forms().back());
  EXPECT_EQ(U(FromQ(doc->windowTitle())), "Накладная " + num);

  // The total the journal shows on the invoice's row, as drawn.
  auto shownTotal = [&] {
    const QModelIndex at = grid->currentIndex();
    return std::stod(grid->model()->index(at.row(), 4).data().toString().trimmed().toStdString());
  };
  auto storedTotal = [&] { return std::stod(Column("invoice", "TOTAL", "NUM = \"" + num + "\"").at(0)); };
  const double was = storedTotal();
  EXPECT_DOUBLE_EQ(shownTotal(), was);
  auto* lines = qobject_cast<QTableView*>(Control(*doc, "grdLines"));
  ASSERT_NE(lines, nullptr);
  for (const char* qty : {"70", "90"}) {
    ASSERT_TRUE(TypeIntoCell(lines, 0, 3, qty));
    if (qty[0] == '7') QTest::mouseClick(Control(*doc, "btnSave"), Qt::LeftButton);
    else QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_NE(storedTotal(), was) << qty;
    EXPECT_DOUBLE_EQ(shownTotal(), storedTotal()) << qty;
  }
  EXPECT_TRUE(Gone(doc));
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// An invoice another workstation removed is said to be gone when the journal's Enter asks for it,
// and its row leaves the journal at once.
TEST_F(InvoiceDoc, AnInvoiceRemovedElsewhereLeavesTheJournalWhenItFailsToOpen) {
  journal_ = OpenFromTree("Накладные");
  ASSERT_NE(journal_, nullptr) << vmLastError(vm) << U(ErrorLog());
  data::DataSet* list = Data(*journal_);
  const int all = list->RecordCount();
  list->First();
  const std::string num = Text(*list, "NUM");
  auto table = dbf::Table::open(ActiveConfig.DbFolder + "invoice.dbf");
  // The record of `num` marked deleted or back, under its lock, as another workstation would.
  auto mark = [&](bool deleted) {
    for (table->goTop(); !table->eof(); table->skip())
      if (table->getTrim(table->fieldIndex("NUM")) == num && table->lockRecord(table->recNo())) {
        table->setDeleted(deleted);
        table->unlockRecord(table->recNo());
      }
  };
  mark(true);
  struct Back {
    std::function<void()> undo;
    ~Back() { undo(); }
  } back{[&] { mark(false); }};
  EXPECT_EQ(EnterInJournal(), 0) << "no invoice window";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Накладная " + num + " не найдена.");
  list = Data(*journal_);
  EXPECT_EQ(list->RecordCount(), all - 1);
  std::vector<std::string> nums;
  for (list->First(); !list->Eof(); list->Next()) nums.push_back(Text(*list, "NUM"));
  EXPECT_EQ(std::count(nums.begin(), nums.end(), num), 0) << "the removed row is gone";
}

// The grid's filter commands on the journal as the main window's keys give them: the context filter
// keeps the invoices holding the current cell's value, the filter by the current value narrows
// further, the cancel shows all again. The grid's pop-up menu and the same commands on an invoice's
// lines (which are not filtered: the total sums them) raise no error.
TEST_F(InvoiceDoc, TheJournalsContextFilterNarrowsAndItsCancelShowsAllAgain) {
  journal_ = OpenFromTree("Накладные");
  ASSERT_NE(journal_, nullptr) << vmLastError(vm) << U(ErrorLog());
  const int all = Data(*journal_)->RecordCount();
  auto* grid = qobject_cast<QTableView*>(Control(*journal_, "grdList"));
  ASSERT_NE(grid, nullptr);
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  main->MdiArea()->setActiveSubWindow(journal_->MdiWindow());
  auto command = [&](const char* action) { return main->Actions().Execute(*main->Actions().Find(action)); };
  auto shown = [&] {
    std::vector<std::string> nums;
    data::DataSet* list = Data(*journal_);
    for (list->First(); !list->Eof(); list->Next()) nums.push_back(Text(*list, "NUM"));
    std::sort(nums.begin(), nums.end());
    return nums;
  };
  auto stored = [&](const std::string& where) {
    auto nums = Column("invoice", "NUM", where);
    std::sort(nums.begin(), nums.end());
    return nums;
  };
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(4, 2));
  const std::string partner = Text(*Data(*journal_), "PARTNER");
  EXPECT_TRUE(command("actFilterContext"));
  const std::string byPartner = "PARTNER = \"" + partner + "\"";
  EXPECT_EQ(shown(), stored(byPartner));
  grid->setCurrentIndex(grid->model()->index(1, 3));
  const std::string store = Text(*Data(*journal_), "STORE");
  EXPECT_TRUE(command("actFilterContextValue"));
  const auto both = stored(byPartner + " AND STORE = \"" + store + "\"");
  EXPECT_EQ(shown(), both);
  EXPECT_LT(both.size(), stored(byPartner).size());
  EXPECT_TRUE(command("actFilterCancel"));
  EXPECT_EQ(Data(*journal_)->RecordCount(), all);
  // The grid's pop-up menu comes up with its filter commands.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), grid->viewport()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(grid->viewport(), &menu);
  QApplication::processEvents();
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  QApplication::activePopupWidget()->close();
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
  EXPECT_TRUE(ErrorLog().empty()) << U(ErrorLog());

  std::string num;
  QPointer<TfrmUnit> doc(OpenUnposted(num));
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  main->MdiArea()->setActiveSubWindow(doc->MdiWindow());
  auto* lines = qobject_cast<QTableView*>(Control(*doc, "grdLines"));
  lines->setFocus();
  lines->setCurrentIndex(lines->model()->index(0, 1));
  const int count = dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"))->RecordCount();
  for (const char* action : {"actFilterContext", "actFilterContextValue", "actFilterCancel", "actFilterSet"})
    EXPECT_TRUE(command(action)) << action;
  EXPECT_EQ(dynamic_cast<data::DataSet*>(doc->findComponent("tbLines"))->RecordCount(), count);
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
  EXPECT_TRUE(ErrorLog().empty()) << U(ErrorLog());
  delete doc.data();
}

// Seen in the running program: F8 in the invoice journal did nothing. The main window's delete
// command refuses a posted invoice, asks before any other and deletes it with its lines on the
// server, the grid then on the row before; an invoice open in a window stays.
TEST_F(InvoiceDoc, F8InTheJournalDeletesAnUnpostedInvoiceWithItsLinesAndRefusesAPostedOne) {
  QPointer<TfrmUnit> doc(NewInvoice());
  ASSERT_NE(doc, nullptr) << vmLastError(vm) << U(ErrorLog());
  const std::string num = Text(*dynamic_cast<data::DataSet*>(doc->findComponent("tbHead")), "NUM");
  Choose({2, 5});
  QTest::mouseClick(Button(Control(*doc, "edPartner")), Qt::LeftButton);
  QTest::mouseClick(Control(*doc, "btnAddGood"), Qt::LeftButton);
  ASSERT_EQ(chosen_.size(), 2u) << U(ErrorLog());
  QTest::mouseClick(Control(*doc, "btnClose"), Qt::LeftButton);
  ASSERT_TRUE(Gone(doc)) << U(ErrorLog());
  ASSERT_EQ(Column("invline", "NUM", "NUM = \"" + num + "\"").size(), 1u);

  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  main->MdiArea()->setActiveSubWindow(journal_->MdiWindow());
  auto* grid = qobject_cast<QTableView*>(Control(*journal_, "grdList"));
  ASSERT_NE(grid, nullptr);
  // The journal's numbers in the grid's order.
  auto rows = [&] {
    std::vector<std::string> nums;
    data::DataSet* list = Data(*journal_);
    for (list->First(); !list->Eof(); list->Next()) nums.push_back(Text(*list, "NUM"));
    return nums;
  };
  auto f8On = [&](const std::string& at) {
    const std::vector<std::string> nums = rows();
    const auto row = std::find(nums.begin(), nums.end(), at) - nums.begin();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(int(row), 0));
    boxes.clear();
    return main->Actions().Execute(*main->Actions().Find("actRecordsDelete"));
  };
  const std::vector<std::string> before = rows();
  const auto at = std::find(before.begin(), before.end(), num);
  ASSERT_NE(at, before.end());
  ASSERT_NE(at, before.begin());
  const std::string previous = *(at - 1);
  const std::string posted = Column("invoice", "NUM", "POSTED").at(0);

  struct Case {
    std::string on;
    int answer;
    bool open;  // the invoice's own window is open
    std::vector<std::string> said;
  } cases[] = {
      {posted, ui::mrOk, false, {"Накладная " + posted + " проведена: удалить нельзя."}},
      {num, ui::mrNo, false, {"Удалить накладную " + num + "?"}},
      {num, ui::mrYes, true, {"Удалить накладную " + num + "?", "Накладная " + num + " открыта на другой рабочей станции."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on + (c.open ? " open" : ""));
    QPointer<TfrmUnit> window;
    if (c.open) {
      ASSERT_TRUE(xbsCall(0, "Invoice_Open", {XbsArg::Text(ActiveConfig.DB_PRO_PATH + "../../forms/"),
                                              XbsArg::Text(ActiveConfig.DbFolder), XbsArg::Text(num), XbsArg::Bool(false)}));
      window = TfrmUnit::Forms().back();
      main->MdiArea()->setActiveSubWindow(journal_->MdiWindow());
    }
    const int answer = c.answer;
    answerBox = [answer](const ui::MessageBoxParams&) -> std::optional<int> { return answer; };
    EXPECT_TRUE(f8On(c.on));
    answerBox = nullptr;
    std::vector<std::string> said;
    for (const auto& box : boxes) said.push_back(U(box.text));
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(rows(), before) << "nothing deleted";
    EXPECT_EQ(Column("invoice", "NUM", "NUM = \"" + c.on + "\"").size(), 1u);
    if (window) {
      QTest::mouseClick(Control(*window, "btnClose"), Qt::LeftButton);
      ASSERT_TRUE(Gone(window));
      main->MdiArea()->setActiveSubWindow(journal_->MdiWindow());
    }
  }

  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  EXPECT_TRUE(f8On(num));
  answerBox = nullptr;
  std::vector<std::string> said;
  for (const auto& box : boxes) said.push_back(U(box.text));
  EXPECT_EQ(said, std::vector<std::string>{"Удалить накладную " + num + "?"});
  EXPECT_TRUE(Column("invoice", "NUM", "NUM = \"" + num + "\"").empty());
  EXPECT_TRUE(Column("invline", "NUM", "NUM = \"" + num + "\"").empty()) << "its lines went with it";
  std::vector<std::string> expected = before;
  expected.erase(std::find(expected.begin(), expected.end(), num));
  EXPECT_EQ(Text(*Data(*journal_), "NUM"), previous) << "the grid shows the row before";
  EXPECT_EQ(grid->currentIndex().row(), int(at - before.begin()) - 1);
  EXPECT_EQ(rows(), expected);
  EXPECT_TRUE(ErrorLog().empty()) << U(ErrorLog());
}

// Two desktops creating invoices at the same time, each in a script session of its own on a thread
// of its own: every new invoice gets a number of its own.
TEST_F(InvoiceDoc, TwoDesktopsCreatingInvoicesAtOnceNeverShareANumber) {
  journal_ = OpenFromTree("Накладные");  // the journal's modules, as the desktop loads them
  ASSERT_NE(journal_, nullptr) << vmLastError(vm);
  const std::string call = "desktop 0 invoices Invoice_Append C " + ActiveConfig.DbFolder;
  constexpr int kEach = 40;
  std::vector<std::string> made[2], failed[2];
  auto desktop = [&](int k) {
    DynVMSession* session = dynvmCreate(0, 2);
    for (int i = 0; i < kEach; ++i) {
      const char* num = ExecuteHBFunc(session, call.c_str());
      if (num && *num) made[k].push_back(num);
      else failed[k].push_back(vmLastError(session));
    }
    dynvmSessionDestroy(session);
  };
  std::thread a(desktop, 0), b(desktop, 1);
  a.join();
  b.join();
  for (const auto& list : failed)
    for (const auto& e : list) ADD_FAILURE() << e;
  auto table = dbf::Table::open(ActiveConfig.DbFolder + "invoice.dbf");
  std::map<std::string, int> records;
  for (table->goTop(); !table->eof(); table->skip())
    if (!table->deleted()) ++records[table->getTrim(table->fieldIndex("NUM"))];
  for (const auto& [num, count] : records) EXPECT_EQ(count, 1) << num;
  std::set<std::string> distinct;
  for (const auto& list : made)
    for (const std::string& num : list) {
      distinct.insert(num);
      EXPECT_EQ(records.count(num.substr(num.find(':') + 1)), 1u) << num;
    }
  EXPECT_EQ(distinct.size(), size_t(2 * kEach));
  // The blank invoices made here leave the journal as the demo had it.
  for (table->goTop(); !table->eof(); table->skip())
    if (table->getTrim(table->fieldIndex("NUM"))[0] == 'W' && table->getTrim(table->fieldIndex("PARTNER")).empty() &&
        table->lockRecord(table->recNo())) {
      table->setDeleted(true);
      table->unlockRecord(table->recNo());
    }
}

// The demo's console-mode task: "Оборотная ведомость" started from the tree runs the system
// library's main function on a script thread of its own, as the program binds it; its choice menu
// orders the listing, its window shows it, Enter asks again and Esc ends the task and the window.
class TurnoverTask : public GoodsCard {
protected:
  void SetUp() override {
    GoodsCard::SetUp();
    // Whatever is set here is put back afterwards: the tests after these run in the same process.
    scripts_ = Neighbours().Scripts;
    menu_ = hostcb::CallbackServices().ExecGraBoxMenu;
    ext_ = Ext;
    InstallScriptConsoleHooks();
    // What the program binds from the VM library and the bridge.
    Ext.dynvmRunThread = &dynvmRunThread;
    Ext.vmSetClient = &vmSetClient;
    Ext.DReadKey = reinterpret_cast<decltype(Ext.DReadKey)>(dlsym(Bridge(), "DReadKey"));
    Ext.BlueResize = reinterpret_cast<decltype(Ext.BlueResize)>(dlsym(Bridge(), "BlueResize"));
    Ext.BluePaint = reinterpret_cast<decltype(Ext.BluePaint)>(dlsym(Bridge(), "BluePaint"));
    // The test program's environment has bound this thread already; unbinding it here would leave
    // the later tests without a UI thread.
    bound_ = ui::hasUiThread();
    if (!bound_) ui::bindUiThread();
  }
  void TearDown() override {
    if (!bound_) ui::unbindUiThread();
    Ext = ext_;
    hostcb::CallbackServices().ExecGraBoxMenu = menu_;
    Neighbours().Scripts = scripts_;
    GoodsCard::TearDown();
  }
  bool bound_ = false;
  ScriptWindowHooks scripts_;
  decltype(hostcb::CallbackServices().ExecGraBoxMenu) menu_;
  decltype(Ext) ext_;
  // Serves the UI thread until `ready` holds, at most 10 s.
  static bool Until(const std::function<bool()>& ready) {
    QDeadlineTimer deadline(10000);
    while (!ready() && !deadline.hasExpired()) QTest::qWait(10);
    return ready();
  }
  // The choice menus the script opens, answered in turn with these lines (0-based): the menu runs
  // its own modal loop on this thread, so a timer answers it from inside that loop.
  void AnswerMenus(std::vector<int> rows) {
    answers_ = std::move(rows);
    menuTimer_.setInterval(20);
    QObject::connect(&menuTimer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* lines = modal ? modal->findChild<QListWidget*>() : nullptr;
      if (!lines || answers_.empty()) return;
      lines->setCurrentRow(answers_.front());
      answers_.erase(answers_.begin());
      QTest::keyClick(lines, Qt::Key_Return);
    });
    menuTimer_.start();
  }
  // Serves the UI thread until the menus given have been answered.
  bool MenusAnswered() {
    return Until([this] { return answers_.empty(); });
  }
  std::vector<int> answers_;
  QTimer menuTimer_;
  // A row of the task's console inside the listing's frame, as its script wrote it.
  static std::string ConsoleRow(TfrmHBWin& window, int row) {
    auto save = reinterpret_cast<int32_t (*)(DynVMSession*, uint32_t, uint32_t, uint32_t, uint32_t, char*)>(
        dlsym(Bridge(), "gtSave"));
    char cells[156] = {};
    save(window.vm(), uint32_t(row), 1, uint32_t(row), 78, cells);
    std::string text;
    for (int i = 0; i < 156; i += 2) text += cells[i];
    return U(std::string(ui::trimBlanks(text)));
  }
  // Starts the tree's task of that caption by Enter; the console window it opens.
  QPointer<TfrmHBWin> StartTask(const char* caption) {
    if (!ChooseTask(caption)) return nullptr;
    QTest::keyClick(TreeWindow()->Detail(), Qt::Key_Return);
    QPointer<TfrmHBWin> window;
    Until([&] {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* hb = dynamic_cast<TfrmHBWin*>(w)) window = hb;
      return !window.isNull();
    });
    return window;
  }
};

// What the listing shows of each goods group, counted here from the generated company: the balance
// over every warehouse, the quantity and the sum of the posted sales.
// The stock balance of a warehouse and a good in the enterprise's table; with `set`, written first.
double Balance(const std::string& folder, const char* store, const char* good, std::optional<double> set = {}) {
  auto table = dbf::Table::open(folder + "stock.dbf");
  const int storeField = table->fieldIndex("STORE"), goodField = table->fieldIndex("GOOD"), qty = table->fieldIndex("QTY");
  for (uint32_t r = 1, n = table->recCount(); r <= n; ++r) {
    table->goTo(r);
    if (std::string(ui::trimBlanks(table->getString(storeField))) != store ||
        std::string(ui::trimBlanks(table->getString(goodField))) != good)
      continue;
    if (set) {
      table->setNumber(qty, *set);
      table->commit();
    }
    return table->getNumber(qty);
  }
  return -1;
}

struct GroupTurnover {
  std::string code, name;
  int64_t balance = 0, sold = 0, kopecks = 0;
  std::string store, good;  // one balance of the group
};

// A quantity as the listing prints it: three decimals.
std::string Quantity(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::vector<GroupTurnover> ExpectedTurnover() {
  demo::TradeData company = demo::makeTradeData(true);
  auto rows = [&](const char* name) -> const std::vector<std::vector<std::string>>& {
    for (const auto& t : company.tables)
      if (t.name == name) return t.rows;
    throw std::runtime_error(name);
  };
  std::vector<GroupTurnover> groups;
  for (const auto& g : rows("grpgoods")) {
    GroupTurnover group;
    group.code = g[0];
    group.name = base::cp1251ToUtf8(g[1]);
    groups.push_back(group);
  }
  std::map<std::string, size_t> groupOf;
  for (const auto& good : rows("tovar"))
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].code == good[2]) groupOf[good[0]] = i;
  for (const auto& s : rows("stock")) {
    GroupTurnover& g = groups[groupOf.at(s[1])];
    g.balance += std::stoll(s[2]);
    g.store = s[0];
    g.good = s[1];
  }
  std::set<std::string> postedSales;
  for (const auto& inv : rows("invoice"))
    if (inv[2] == "1" && inv[7] == "T") postedSales.insert(inv[0]);
  for (const auto& line : rows("invline"))
    if (postedSales.count(line[0])) {
      GroupTurnover& g = groups[groupOf.at(line[2])];
      g.sold += std::stoll(line[3]);
      g.kopecks += std::llround(std::stod(line[5]) * 100);
    }
  return groups;
}

std::string Money(int64_t kopecks) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(kopecks / 100),
                static_cast<long long>(kopecks % 100));
  return text;
}

TEST_F(TurnoverTask, StartsFromTheTreeOrdersItsListingAndEndsWithEsc) {
  std::vector<GroupTurnover> expected = ExpectedTurnover();
  ASSERT_EQ(expected.size(), 8u);
  // Half a unit of one good sold by weight: the group's balance shows the half, not a rounded whole.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  const double before = Balance(folder, expected[0].store.c_str(), expected[0].good.c_str());
  ASSERT_GE(before, 1);
  Balance(folder, expected[0].store.c_str(), expected[0].good.c_str(), before - 0.5);
  AnswerMenus({0, 2});
  QPointer<TfrmHBWin> window = StartTask("Оборотная ведомость");
  ASSERT_FALSE(window.isNull()) << "the task's window; menus left to answer: " << answers_.size() << "; "
                                << U(ErrorLog());
  EXPECT_TRUE(Until([&] { return ConsoleRow(*window, 4).rfind(expected[0].code, 0) == 0; }))
      << ConsoleRow(*window, 1) << "|" << ConsoleRow(*window, 4) << "|" << answers_.size();
  ASSERT_NE(window->MdiWindow(), nullptr);
  EXPECT_EQ(window->MdiWindow()->mdiArea(), main->MdiArea());
  EXPECT_EQ(ConsoleRow(*window, 1), "Оборотная ведомость по группам товаров");
  // The script gives its window no date: the main window shows the period the scripts keep.
  EXPECT_EQ(main->ActiveMdiChild(), window.data());
  EXPECT_EQ(U(main->PeriodText), "Начало расчетного периода: 01/01/2024");
  // By code: every group on its row with its balance, sales and sum from the trading data.
  int64_t total = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const GroupTurnover& g = expected[i];
    const std::string row = ConsoleRow(*window, int(4 + i));
    EXPECT_EQ(row.rfind(g.code, 0), 0u) << row;
    EXPECT_NE(row.find(g.name), std::string::npos) << row;
    const std::string balance = Quantity(double(g.balance) - (i == 0 ? 0.5 : 0));
    EXPECT_NE(row.find(" " + balance + " "), std::string::npos) << row << " balance " << balance;
    EXPECT_NE(row.find(" " + Quantity(double(g.sold)) + " "), std::string::npos) << row << " sold " << g.sold;
    EXPECT_EQ(row.substr(row.size() - Money(g.kopecks).size()), Money(g.kopecks)) << row;
    total += g.kopecks;
  }
  EXPECT_NE(ConsoleRow(*window, 13).find(Money(total)), std::string::npos) << ConsoleRow(*window, 13);

  // Enter asks the order again: by sum, the best-selling group first.
  QTest::keyClick(window->keySink(), Qt::Key_Return);
  ASSERT_TRUE(MenusAnswered());
  const GroupTurnover& best = *std::max_element(expected.begin(), expected.end(),
                                                [](const auto& a, const auto& b) { return a.kopecks < b.kopecks; });
  EXPECT_TRUE(Until([&] { return ConsoleRow(*window, 4).rfind(best.code, 0) == 0; })) << ConsoleRow(*window, 4);

  QTest::keyClick(window->keySink(), Qt::Key_Escape);
  EXPECT_TRUE(Until([&] { return window.isNull(); })) << "the script ends its window";
  EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty() ||
              main->MdiArea()->subWindowList().front()->widget() == TreeWindow());
  EXPECT_FALSE(ActiveConfig.Busy);
  EXPECT_TRUE(boxes.empty());
  // The other tests of the suite count on the balances the postings left.
  Balance(folder, expected[0].store.c_str(), expected[0].good.c_str(), before);
}


// A task whose script fails before its window (the goods table is cut short) says why in the error
// box and the log; the one-task flag goes with its thread, so the next start, the table whole again,
// opens the listing.
TEST_F(TurnoverTask, ATaskThatFailsBeforeItsWindowSaysWhyAndTheNextStartRuns) {
  const std::string table = inst->dir.path() + "/data/DEMO/tovar.dbf";
  struct Restore {  // the table is whole again whatever happens
    std::string file, bytes;
    void write() const { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
    ~Restore() { write(); }
  } restore{table, inst->dir.read("data/DEMO/tovar.dbf")};
  ASSERT_GT(restore.bytes.size(), 10000u);
  std::filesystem::resize_file(table, 10000);

  ASSERT_NE(ChooseTask("Оборотная ведомость"), nullptr);
  QTest::keyClick(TreeWindow()->Detail(), Qt::Key_Return);
  ASSERT_TRUE(Until([&] { return !boxes.empty(); })) << "no word of the failure; " << U(ErrorLog());
  const std::string said = U(boxes.front().text);
  EXPECT_NE(said.find("Zorv5_Main_Function: DBFCDX/1001"), std::string::npos) << said;
  EXPECT_NE(said.find("tovar.dbf"), std::string::npos) << said;
  EXPECT_NE(U(ErrorLog()).find("Zorv5_Main_Function: DBFCDX/1001"), std::string::npos) << U(ErrorLog());
  EXPECT_TRUE(Until([] { return !ActiveConfig.Busy; }));
  for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(dynamic_cast<TfrmHBWin*>(w), nullptr) << "a window came up";

  restore.write();
  boxes.clear();
  AnswerMenus({0});
  QPointer<TfrmHBWin> window = StartTask("Оборотная ведомость");
  ASSERT_FALSE(window.isNull()) << "the second start opened nothing; " << U(ErrorLog());
  ASSERT_TRUE(MenusAnswered());
  QTest::keyClick(window->keySink(), Qt::Key_Escape);
  EXPECT_TRUE(Until([&] { return window.isNull(); }));
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text);
}

// The recalculation itself in the system library's session: a step block that answers .F. cancels
// it and nothing is written; one that lets it run writes back exactly the spoilt balance.
TEST_F(GoodsCard, ACancelledRecalculationLeavesTheBalancesAsTheyWere) {
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  const double right = Balance(folder, "003", "T00100");
  ASSERT_GE(right, 0);
  Balance(folder, "003", "T00100", right + 7);
  struct Case {
    const char* step;  // the step block
    bool done;
    long changed;
    double balance;
  };
  for (const Case& c : {Case{"{|n, nMax| n < 1000}", false, 0, right + 7}, Case{"{|n, nMax| .T.}", true, 1, right},
                        Case{"{|n, nMax| .T.}", true, 0, right}}) {
    const std::string call = "{|| RecalcStock(\"" + folder + "\", " + c.step + ") }";
    VMItem* block = vmMakeCodeBlock(vm, call.c_str());
    ASSERT_NE(block, nullptr) << vmLastError(vm);
    VMItem* answer = xvmEvalBlock(vm, block);
    ASSERT_NE(answer, nullptr) << vmLastError(vm);
    EXPECT_EQ(arrayGetL(answer, 1) != 0, c.done) << c.step;
    EXPECT_EQ(arrayGetNL(answer, 2), c.changed) << c.step;
    EXPECT_EQ(arrayGetNL(answer, 3), 0) << c.step;
    EXPECT_EQ(Balance(folder, "003", "T00100"), c.balance) << c.step;
    xItemRelease(vm, block);
  }
}

// The invoice of the enterprise's first line, made not posted (its balances as before it), and the
// block text that posts it as another workstation does: a second work area claims it and moves its
// balances, and, unless `underWay`, its postings are there; `finish` writes the postings of one
// under way. `moves` and `before` by stock record.
struct LatePosting {
  std::map<uint32_t, double> moves, before;
  std::string post, finish;
};
LatePosting PrepareLatePosting(const std::string& folder, bool underWay) {
  LatePosting late;
  auto lines = dbf::Table::open(folder + "invline.dbf");
  auto heads = dbf::Table::open(folder + "invoice.dbf");
  auto stock = dbf::Table::open(folder + "stock.dbf");
  auto text = [](dbf::Table& t, const char* field) { return std::string(ui::trimBlanks(t.getString(t.fieldIndex(field)))); };
  // The first line is counted at once, so a posting after that is missed by one count.
  lines->goTo(1);
  const std::string number = text(*lines, "NUM");
  uint32_t head = 0;
  for (uint32_t r = 1; r <= heads->recCount() && !head; ++r) {
    heads->goTo(r);
    if (text(*heads, "NUM") == number) head = r;
  }
  if (!head) return late;
  const std::string store = text(*heads, "STORE");
  const double sign = heads->getNumber(heads->fieldIndex("KIND")) == 2 ? 1 : -1;
  const bool wasPosted = heads->getLogical(heads->fieldIndex("POSTED"));
  for (uint32_t r = 1; r <= lines->recCount(); ++r) {
    lines->goTo(r);
    if (text(*lines, "NUM") != number) continue;
    for (uint32_t k = 1; k <= stock->recCount(); ++k) {
      stock->goTo(k);
      if (text(*stock, "STORE") == store && text(*stock, "GOOD") == text(*lines, "GOOD"))
        late.moves[k] += sign * lines->getNumber(lines->fieldIndex("QTY"));
    }
  }
  heads->goTo(head);
  heads->setLogical(heads->fieldIndex("POSTED"), false);
  heads->commit();
  for (const auto& [k, move] : late.moves) {
    stock->goTo(k);
    const double now = stock->getNumber(stock->fieldIndex("QTY"));
    late.before[k] = wasPosted ? now - move : now;
    stock->setNumber(stock->fieldIndex("QTY"), late.before[k]);
    stock->commit();
  }
  if (underWay) {
    // Its postings not written yet: they name another document for now.
    auto postings = dbf::Table::open(folder + "postings.dbf");
    for (uint32_t r = 1; r <= postings->recCount(); ++r) {
      postings->goTo(r);
      if (text(*postings, "DOC") != number) continue;
      postings->setString(postings->fieldIndex("DOC"), "UNDERWAY");
      postings->commit();
    }
  }
  late.post = "DBUSEAREA(.T., NIL, \"" + folder + "invoice\", \"OTHINV\", .T.), DBGOTO(" + std::to_string(head) +
              "), RLOCK(), FIELDPUT(FIELDPOS(\"POSTED\"), .T.), DBCOMMIT(), DBUNLOCK(), DBCLOSEAREA(), " +
              "DBUSEAREA(.T., NIL, \"" + folder + "stock\", \"OTHSTK\", .T.)";
  for (const auto& [k, move] : late.moves)
    late.post += ", DBGOTO(" + std::to_string(k) + "), RLOCK(), FIELDPUT(FIELDPOS(\"QTY\"), FIELDGET(FIELDPOS(\"QTY\")) + (" +
                 std::to_string(move) + ")), DBCOMMIT(), DBUNLOCK()";
  late.post += ", DBCLOSEAREA(), .T.";
  late.finish = "DBUSEAREA(.T., NIL, \"" + folder + "postings\", \"OTHPST\", .T.), ORDSETFOCUS(0), FLOCK(), " +
                "DBEVAL({|| FIELDPUT(FIELDPOS(\"DOC\"), \"" + number + "\")}, " +
                "{|| ALLTRIM(FIELDGET(FIELDPOS(\"DOC\"))) == \"UNDERWAY\"}), DBCOMMIT(), DBUNLOCK(), DBCLOSEAREA()";
  return late;
}

// Another workstation posts an invoice while the recalculation counts, after the count has passed
// the invoice's lines (a second work area on the tables, as a second session holds them): the
// posting's balance change is in what the recalculation writes, not overwritten by the older
// count. A posting still under way (claimed, its postings not there) is waited for: by the caller's
// wait where it gives one (a cancel there writes nothing), else on the clock; when it does not end,
// nothing is written and the result says the balances were held.
TEST_F(GoodsCard, ARecalculationKeepsWhatAnotherWorkstationPostedMeanwhile) {
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  enum class Wait { Clock, Cancel, PostingEnds };
  struct Case {
    bool underWay;
    Wait wait;
    bool done, held;
  } cases[] = {
      {false, Wait::Clock, true, false},
      {true, Wait::Clock, false, true},
      {true, Wait::Cancel, false, false},
      {true, Wait::PostingEnds, true, false},
  };
  for (const Case& c : cases) {
    LatePosting late = PrepareLatePosting(folder, c.underWay);
    ASSERT_FALSE(late.moves.empty());
    const std::string wait = c.wait == Wait::Clock    ? ""
                             : c.wait == Wait::Cancel ? ", {|nSeconds| .F.}"
                                                      : ", {|nSeconds| " + late.finish + ", .T.}";
    const std::string call =
        "{|| RecalcStock(\"" + folder + "\", {|n, nMax| IIF(n == 50, (" + late.post + "), .T.)}" + wait + ") }";
    VMItem* block = vmMakeCodeBlock(vm, call.c_str());
    ASSERT_NE(block, nullptr) << vmLastError(vm);
    VMItem* answer = xvmEvalBlock(vm, block);
    ASSERT_NE(answer, nullptr) << vmLastError(vm);
    EXPECT_EQ(arrayGetL(answer, 1) != 0, c.done) << int(c.wait);
    EXPECT_EQ(arrayGetNL(answer, 3) > 0, c.held) << int(c.wait);
    xItemRelease(vm, block);
    auto stock = dbf::Table::open(folder + "stock.dbf");
    for (const auto& [k, move] : late.moves) {
      stock->goTo(k);
      EXPECT_DOUBLE_EQ(stock->getNumber(stock->fieldIndex("QTY")), late.before[k] + move) << "stock record " << k;
    }
  }
}

// The print form's request: an unknown invoice is said so and asks nothing; a known one is named
// in the user's own row of the print requests, the same row again at the next print.
TEST_F(GoodsCard, PrintingAnInvoiceNamesItInTheUsersOwnRequest) {
  const std::string requests = inst->dir.path() + "/data/DEMO/prnreq.dbf";
  auto print = [&](const char* number) {
    VMItem* block = vmMakeCodeBlock(vm, (std::string("{|| PrintInvoice(") + number + ") }").c_str());
    EXPECT_NE(block, nullptr) << vmLastError(vm);
    if (!block) return;
    xvmEvalBlock(vm, block);
    xItemRelease(vm, block);
  };
  auto rows = [&] {
    std::vector<std::string> numbers;
    auto table = dbf::Table::open(requests);
    for (uint32_t r = 1, n = table->recCount(); r <= n; ++r) {
      table->goTo(r);
      numbers.push_back(std::string(ui::trimBlanks(table->getString(table->fieldIndex("NUM")))));
    }
    return numbers;
  };
  print("999999");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(U(boxes[0].text).find("Накладная № 999999 не найдена"), std::string::npos) << U(boxes[0].text);
  EXPECT_TRUE(rows().empty());
  print("31");
  EXPECT_EQ(rows(), std::vector<std::string>{"000031"});
  print("\"000040\"");
  EXPECT_EQ(rows(), std::vector<std::string>{"000040"}) << "the user's one row names the latest";
  EXPECT_EQ(boxes.size(), 1u);
}

// "Пересчёт остатков" from the tree on its own script thread: a balance spoilt beforehand is
// counted again from the posted invoices; the window says how many it changed and Esc closes it.
TEST_F(TurnoverTask, RecalculationFromTheTreeRestoresASpoiltBalance) {
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  const double right = Balance(folder, "002", "T00007");
  ASSERT_GE(right, 0);
  Balance(folder, "002", "T00007", right + 1000);
  QPointer<TfrmHBWin> window = StartTask("Пересчёт остатков");
  ASSERT_FALSE(window.isNull()) << U(ErrorLog());
  EXPECT_TRUE(Until([&] { return ConsoleRow(*window, 12).find("Пересчёт завершён") != std::string::npos; }))
      << ConsoleRow(*window, 10) << "|" << ConsoleRow(*window, 12) << "|" << U(ErrorLog());
  EXPECT_NE(ConsoleRow(*window, 12).find("Изменено остатков: 1"), std::string::npos) << ConsoleRow(*window, 12);
  EXPECT_EQ(Balance(folder, "002", "T00007"), right);
  QTest::keyClick(window->keySink(), Qt::Key_Escape);
  EXPECT_TRUE(Until([&] { return window.isNull(); })) << "Esc closes the finished task's window";
  EXPECT_FALSE(ActiveConfig.Busy);
}

// The program's own search and reference list over the reference books: F7 in a book's grid offers
// the book's script search menu, the "Поиск" window seeks what was typed, and its reference edit
// opens the program's "Список" over a table the script opens by its name.
class ProgramSearch : public RefList {
protected:
  void SetUp() override {
    RefList::SetUp();
    InstallSearchAndReferForms();
    forms::InstallGridSettings();
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    ProgramSearchReferHooks() = {};
    ControlVariants().ShowSort = nullptr;
    ReferGridLayout() = nullptr;
    RefList::TearDown();
  }
  // The modal windows answered: the variant list by `variant`, the search window by `fill` and
  // `result`, a reference list by `refer`.
  void Answer(int variant, std::function<void(TfrmGridSearchVariant&)> fill, int result = ui::mrOk,
              std::function<int(TfrmRefer&)> refer = nullptr) {
    ui::setModalHook([=](QDialog& d) -> std::optional<int> {
      if (auto* list = d.findChild<QListWidget*>("lbSortList")) {
        list->setCurrentRow(variant - 1);
        return ui::mrOk;
      }
      if (auto* search = dynamic_cast<TfrmGridSearchVariant*>(&d)) {
        if (fill) fill(*search);
        return result;
      }
      if (auto* list = dynamic_cast<TfrmRefer*>(&d); list && refer) return refer(*list);
      return ui::mrCancel;
    });
  }
  static xbLabelEdit* EditAt(TfrmGridSearchVariant& s, size_t i) {
    return dynamic_cast<xbLabelEdit*>(s.Editors().at(i).widget);
  }
  // Types into the first editor as a user does, then leaves it.
  static void TypeAndLeave(TfrmGridSearchVariant& s, const char* utf8) {
    const QString text = QString::fromUtf8(utf8);
    bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    // The test keyboard has Latin keys only: a Russian word is put in whole.
    if (ascii) QTest::keyClicks(EditAt(s, 0)->Edit(), text);
    else EditAt(s, 0)->SetText(W(utf8));
    bool cancel = false;
    EditAt(s, 0)->CheckExit(cancel);
  }
  // The search command (F7) in the list with its grid focused, as the main window hands it over.
  static void PressSearch(TfrmUnit& list) {
    QWidget* grid = Control(list, "grdList");
    grid->setFocus();
    list.SetActiveControl(list.findComponent("grdList"));
    list.DoCommand(61, "F7");
    QApplication::processEvents();
  }
};

TEST_F(ProgramSearch, TheGoodsBookSeeksByCodeNameAndZeroFilledGroupCode) {
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  data::DataSet* ds = Data(*list);
  ASSERT_TRUE(ds && ds->Active());
  struct Case {
    int variant;
    const char* typed;
    const char* shown;  // the editor's text after leaving it
    const char* code;   // the good the list stands on ("" : the name begins with `name`)
    const char* name;
  } cases[] = {
      {3, "3", "0003", "T00081", "Молоток малый"},  // the group's code filled with zeros: its first good
      {1, "T00012", "T00012", "T00012", ""},
      {1, "T0002*", "T0002*", "T00020", ""},       // a prefix, not padded
      {2, "Молоток", "Молоток", "", "Молоток"},    // the name in any case, the first one after it
      {2, "лак*", "лак*", "", "Лак"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string shown;
    Answer(c.variant, [&](TfrmGridSearchVariant& s) {
      ASSERT_EQ(s.Editors().size(), 1u);
      TypeAndLeave(s, c.typed);
      shown = U(EditAt(s, 0)->GetText());
    });
    PressSearch(*list);
    EXPECT_EQ(shown, c.shown);
    ds = Data(*list);
    if (*c.code) {
      EXPECT_EQ(Text(*ds, "CODE"), c.code);
    }
    EXPECT_EQ(Text(*ds, "NAME").rfind(c.name, 0), 0u) << Text(*ds, "NAME");
    EXPECT_TRUE(boxes.empty()) << U(boxes.front().text) << U(ErrorLog());
    boxes.clear();
  }

  // Nothing at or after the name: the message, and the list where it was.
  const std::string before = Text(*ds, "CODE");
  Answer(2, [&](TfrmGridSearchVariant& s) { TypeAndLeave(s, "Ящик"); });
  PressSearch(*list);
  ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(U(boxes[0].text), "Запись не найдена.");
  EXPECT_EQ(Text(*Data(*list), "CODE"), before);
  boxes.clear();

  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// A search seeks in its variant's order; the list's own sort buttons still sort afterwards.
TEST_F(ProgramSearch, TheSortButtonsSortAfterASearchInAnotherOrder) {
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  struct Case {
    int variant;
    const char* typed;
    const char* button;
    const char* first;  // the first good after the button
  } cases[] = {{1, "T00012", "btnByName", "T00025"}, {2, "Молоток", "btnByCode", "T00001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Answer(c.variant, [&](TfrmGridSearchVariant& s) { TypeAndLeave(s, c.typed); });
    PressSearch(*list);
    QTest::mouseClick(Control(*list, c.button), Qt::LeftButton);
    data::DataSet* ds = Data(*list);
    ds->First();
    EXPECT_EQ(Text(*ds, "CODE"), c.first);
  }
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text) << U(ErrorLog());
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

TEST_F(ProgramSearch, AGroupChosenFromItsListIsTheValueSought) {
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  std::string caption, firstCode, typedAfter;
  int rows = 0;
  bool searchable = false;
  Answer(
      4,
      [&](TfrmGridSearchVariant& s) {
        auto* refer = dynamic_cast<xbLabelEditRefer*>(s.Editors().at(0).widget);
        ASSERT_NE(refer, nullptr);
        ASSERT_TRUE(refer->Button() && refer->VisibleButton());
        QTest::mouseClick(refer->Button(), Qt::LeftButton);
        QApplication::processEvents();
        typedAfter = U(refer->GetText());
      },
      ui::mrOk,
      [&](TfrmRefer& window) {
        caption = U(FromQ(window.windowTitle()));
        data::DataSet* groups = window.ListDataSet();
        if (!groups || !groups->Active()) return int(ui::mrCancel);
        firstCode = Text(*groups, "CODE");
        rows = groups->RecordCount();
        window.UpdateActions();
        searchable = window.actSearch->isEnabled();
        // "Сантехника", as the user finds it going down the list.
        for (groups->First(); !groups->Eof() && Text(*groups, "NAME") != "Сантехника";) groups->Next();
        return int(ui::mrOk);
      });
  PressSearch(*list);
  EXPECT_EQ(caption, "Группы товаров");
  EXPECT_EQ(firstCode, "0001") << "a blank edit leaves the list on its first record";
  EXPECT_EQ(rows, 8);
  EXPECT_TRUE(searchable);
  EXPECT_EQ(typedAfter, "0005");
  EXPECT_EQ(Text(*Data(*list), "CODE"), "T00161") << "the group's first good";
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text) << U(ErrorLog());

  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

TEST_F(ProgramSearch, TheSortCommandOffersEachTagByItsColumnsCaption) {
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  std::vector<std::string> offered;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* items = d.findChild<QListWidget*>("lbSortList");
    if (!items) return ui::mrCancel;
    for (int i = 0; i < items->count(); ++i) offered.push_back(U(FromQ(items->item(i)->text())));
    items->setCurrentRow(1);
    return ui::mrOk;
  });
  QTest::mouseClick(Control(*list, "btnByCode"), Qt::LeftButton);
  QWidget* grid = Control(*list, "grdList");
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F3);
  QApplication::processEvents();
  EXPECT_EQ(offered, (std::vector<std::string>{"Код", "Наименование", "Группа"}));
  data::DataSet* ds = Data(*list);
  ds->First();
  EXPECT_EQ(Text(*ds, "NAME"), "Болты 3x30") << "by name again";
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// A later session: the first one left the user's settings file with the log-in's user list in it,
// and the main window reads its keys from that file at log-in. F7 in the goods book still opens
// the search, and F3 the sort.
TEST_F(ProgramSearch, AfterAFirstSessionsSettingsFileF7StillSearchesTheGoodsBook) {
  ASSERT_TRUE(SetIniValues("USERS", {"ADMIN", W("Кассир")}));
  main->LoadHotKeys();
  TfrmUnit* opened = OpenFromTree("Товары");
  ASSERT_NE(opened, nullptr) << vmLastError(vm) << U(ErrorLog());
  QPointer<TfrmUnit> list(opened);
  bool searched = false;
  Answer(1, [&](TfrmGridSearchVariant& s) {
    searched = true;
    TypeAndLeave(s, "T00012");
  });
  QWidget* grid = Control(*list, "grdList");
  grid->setFocus();
  list->SetActiveControl(list->findComponent("grdList"));
  QTest::keyClick(grid, Qt::Key_F7);
  QApplication::processEvents();
  EXPECT_TRUE(searched) << "F7 did not reach the search";
  EXPECT_EQ(Text(*Data(*list), "CODE"), "T00012");
  EXPECT_TRUE(boxes.empty()) << U(boxes.front().text) << U(ErrorLog());

  bool sorted = false;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    sorted = d.findChild<QListWidget*>("lbSortList") != nullptr;
    return ui::mrCancel;
  });
  QTest::keyClick(grid, Qt::Key_F3);
  QApplication::processEvents();
  EXPECT_TRUE(sorted) << "F3 did not reach the sort";
  QTest::mouseClick(Control(*list, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(list));
}

// A posting still under way on another workstation when the recalculation from the tree comes to
// write: its console waits for it (INKEY with a time-out) and, as it does not end, says the
// balances are held and writes nothing.
TEST_F(TurnoverTask, RecalculationFromTheTreeWaitsForAPostingUnderWayAndWritesNothing) {
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  LatePosting late = PrepareLatePosting(folder, true);
  ASSERT_FALSE(late.moves.empty());
  VMItem* post = vmMakeCodeBlock(vm, ("{|| " + late.post + " }").c_str());
  ASSERT_NE(post, nullptr) << vmLastError(vm);
  ASSERT_NE(xvmEvalBlock(vm, post), nullptr) << vmLastError(vm);
  xItemRelease(vm, post);
  const double spoilt = Balance(folder, "002", "T00007");
  Balance(folder, "002", "T00007", spoilt + 1000);
  QPointer<TfrmHBWin> window = StartTask("Пересчёт остатков");
  ASSERT_FALSE(window.isNull()) << U(ErrorLog());
  EXPECT_TRUE(Until([&] { return ConsoleRow(*window, 12).find("Остатки заняты") != std::string::npos; }))
      << ConsoleRow(*window, 10) << "|" << ConsoleRow(*window, 12) << "|" << U(ErrorLog());
  EXPECT_EQ(Balance(folder, "002", "T00007"), spoilt + 1000) << "nothing written";
  QTest::keyClick(window->keySink(), Qt::Key_Escape);
  EXPECT_TRUE(Until([&] { return window.isNull(); }));
}

}  // namespace
}  // namespace zorv
