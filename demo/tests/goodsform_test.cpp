// The demo's goods card from the user's side: the demo installation's server and workplace tree,
// its system library and the card's module in the shell's script session with the real bridge, the run-time form the
// module opens from the tree's "Товары", typing into it, saving, and the record read back through
// the application server.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include "demo/tradedata.h"
#include "platform/base/codepage.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/numbers.h"
#include "platform/vm/zorvvm.h"
#include "servertest.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/RunFormLinks.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"
#include "shell/scriptforms/console/fHBWin.h"
#include "shell/scriptforms/fUnit.h"

namespace zorv {
namespace {

const char* const kGoodsNode = "{5D1A6C2E-0000-4000-8000-00000000C001}";

// The bridge names in a box every host callback this test program lacks; answered quietly.
int QuietBox(const char*, const char*, int) { return 1; }
VMDebugHooks quietHooks = [] {
  VMDebugHooks h{};
  h.msgBox = QuietBox;
  return h;
}();

void* Bridge() {
  static void* library = [] {
    void* l = dlopen(FENSTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    vmAddNativeLibrary(FENSTRA_LIBRARY);
    dbgSetRuntimeDebug(&quietHooks);
    // The program is the host module: the bridge binds the host callbacks in it.
    dynvmAppInit(dlopen(nullptr, RTLD_NOW), nullptr, nullptr);
    return l;
  }();
  return library;
}

class GoodsCard : public testing::ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(nullptr); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_NE(Bridge(), nullptr) << dlerror();
    form_ = CurrentShellForm();
    SetShellForm(ShellForm::Program);
    InstallRunFormLinks();
    // The installation's own script modules, as the desktop finds them there.
    vmSetScriptPath((inst->dir.path() + "/bin").c_str());
    vm = dynvmCreate(0, 2);
    ASSERT_NE(vm, nullptr);
    ActiveConfig.RTVM = vm;
    LogInToDemo();
    ActiveConfig.DB_PRO_PATH = inst->dir.path() + "/data/PRO/";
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

  // "Торговля" / "Склад" / "Товары" chosen in the tree and started by Enter; the card it opened.
  TfrmUnit* OpenFromTree() {
    TfrmTree* tree = TreeWindow();
    QTreeWidgetItem* group = tree->Subsystems()->topLevelItem(0);
    if (!group || group->childCount() == 0) return nullptr;
    group->setExpanded(true);
    tree->Subsystems()->setCurrentItem(group->child(0));
    auto found = tree->Detail()->findItems(Q(W("Товары")), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return nullptr;
    tree->Detail()->setCurrentItem(found.front());
    tree->Detail()->setFocus();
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
  // The goods records that meet `where` (all for none), "CODE|NAME|PRICE|QTY", read through the
  // application server.
  std::vector<std::string> Goods(const std::string& where = {}) {
    TZorvTable& t = DM->BT;
    t.Close();
    t.SetZorvConnection(&DM->ZrvCnn);
    std::vector<std::string> rows;
    if (!t.OpenTmpTable("goods", where.empty() ? where : "where " + where)) return {"not opened"};
    auto text = [&](const char* field) { return std::string(ui::trimBlanks(t.FieldByName(field).AsString())); };
    for (t.First(); !t.Eof(); t.Next())
      rows.push_back(text("CODE") + "|" + U(text("NAME")) + "|" + text("PRICE") + "|" + text("QTY"));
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

  QWidget* code = Control(*card, "edCode");
  QWidget* name = Control(*card, "edName");
  QWidget* price = Control(*card, "edPrice");
  QWidget* qty = Control(*card, "edQty");
  QWidget* save = Control(*card, "btnSave");
  ASSERT_TRUE(code && name && price && qty && save);
  Type(code, "C-100");
  Type(name, QString::fromUtf8("Гайки М8"));
  Type(price, "4.75");
  Type(qty, "250");
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(Gone(card)) << "the card closes once the record is saved";
  EXPECT_EQ(Goods("CODE = \"C-100\""), (std::vector<std::string>{"C-100|Гайки М8|4.75|250"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GoodsCard, WithoutACodeItWarnsStaysOpenAndSavesNothing) {
  size_t goods = Goods().size();
  TfrmUnit* opened = OpenFromTree();
  ASSERT_NE(opened, nullptr) << vmLastError(vm);
  QPointer<TfrmUnit> card(opened);
  Type(Control(*card, "edName"), "nameless");
  QTest::mouseClick(Control(*card, "btnSave"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Укажите код товара");
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->isVisible());

  // Closing it from its own button leaves the goods as they were.
  QTest::mouseClick(Control(*card, "btnClose"), Qt::LeftButton);
  EXPECT_TRUE(Gone(card));
  EXPECT_EQ(Goods().size(), goods);
  EXPECT_TRUE(Goods("NAME = \"nameless\"").empty());
}

// The demo's console-mode task: "Оборотная ведомость" started from the tree runs the system
// library's main function on a script thread of its own, as the program binds it; its choice menu
// orders the listing, its window shows it, Enter asks again and Esc ends the task and the window.
class TurnoverTask : public GoodsCard {
protected:
  void SetUp() override {
    GoodsCard::SetUp();
    InstallScriptConsoleHooks();
    // What the program binds from the VM library and the bridge.
    Ext.dynvmRunThread = &dynvmRunThread;
    Ext.vmSetClient = &vmSetClient;
    Ext.DReadKey = reinterpret_cast<decltype(Ext.DReadKey)>(dlsym(Bridge(), "DReadKey"));
    Ext.BlueResize = dlsym(Bridge(), "BlueResize");
    Ext.BluePaint = dlsym(Bridge(), "BluePaint");
    ui::bindUiThread();
  }
  void TearDown() override {
    ui::unbindUiThread();
    Ext.dynvmRunThread = nullptr;
    Ext.vmSetClient = nullptr;
    Ext.DReadKey = nullptr;
    Ext.BlueResize = Ext.BluePaint = nullptr;
    GoodsCard::TearDown();
  }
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
    TfrmTree* tree = TreeWindow();
    QTreeWidgetItem* group = tree->Subsystems()->topLevelItem(0);
    if (!group) return nullptr;
    group->setExpanded(true);
    tree->Subsystems()->setCurrentItem(group->child(0));
    auto found = tree->Detail()->findItems(Q(W(caption)), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return nullptr;
    tree->Detail()->setCurrentItem(found.front());
    tree->Detail()->setFocus();
    QTest::keyClick(tree->Detail(), Qt::Key_Return);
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
struct GroupTurnover {
  std::string code, name;
  int64_t balance = 0, sold = 0, kopecks = 0;
};

std::vector<GroupTurnover> ExpectedTurnover() {
  demo::TradeData company = demo::makeTradeData(true);
  auto rows = [&](const char* name) -> const std::vector<std::vector<std::string>>& {
    for (const auto& t : company.tables)
      if (t.name == name) return t.rows;
    throw std::runtime_error(name);
  };
  std::vector<GroupTurnover> groups;
  for (const auto& g : rows("grpgoods")) groups.push_back({g[0], base::cp1251ToUtf8(g[1])});
  std::map<std::string, size_t> groupOf;
  for (const auto& good : rows("tovar"))
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].code == good[2]) groupOf[good[0]] = i;
  for (const auto& s : rows("stock")) groups[groupOf.at(s[1])].balance += std::stoll(s[2]);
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
  AnswerMenus({0, 2});
  QPointer<TfrmHBWin> window = StartTask("Оборотная ведомость");
  ASSERT_FALSE(window.isNull()) << "the task's window; menus left to answer: " << answers_.size() << "; "
                                << U(ErrorLog());
  EXPECT_TRUE(Until([&] { return ConsoleRow(*window, 4).rfind(expected[0].code, 0) == 0; }))
      << ConsoleRow(*window, 1) << "|" << ConsoleRow(*window, 4) << "|" << answers_.size();
  ASSERT_NE(window->MdiWindow(), nullptr);
  EXPECT_EQ(window->MdiWindow()->mdiArea(), main->MdiArea());
  EXPECT_EQ(ConsoleRow(*window, 1), "Оборотная ведомость по группам товаров");
  // By code: every group on its row with its balance, sales and sum from the trading data.
  int64_t total = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const GroupTurnover& g = expected[i];
    const std::string row = ConsoleRow(*window, int(4 + i));
    EXPECT_EQ(row.rfind(g.code, 0), 0u) << row;
    EXPECT_NE(row.find(g.name), std::string::npos) << row;
    EXPECT_NE(row.find(" " + std::to_string(g.balance) + " "), std::string::npos) << row << " balance " << g.balance;
    EXPECT_NE(row.find(" " + std::to_string(g.sold) + " "), std::string::npos) << row << " sold " << g.sold;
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
}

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

}  // namespace
}  // namespace zorv
