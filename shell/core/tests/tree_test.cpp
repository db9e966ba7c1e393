// The workplace tree against the server program: a role's tree of its own (a group, two
// subsystems, a folder, leaves of a command, a script function and a script thread, and a node the
// role may not use) comes through the menu-tree request into the data module's tables the way the
// login fills them, and the tree window shows it, starts its leaves by key and by path, and keeps
// one script-thread task at a time.
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <tuple>

#include "demo/catalogue.h"
#include "demo/dbfwrite.h"
#include "demo/installation.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/sql/dbc.h"
#include "platform/ui/application.h"
#include "platform/ui/numbers.h"
#include "platform/ui/tests/scriptthread.h"
#include "platform/ui/messages.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/MainActions.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/zorvtable.h"
#include "scriptsession.h"
#include "servertest.h"

namespace zorv {
namespace {

const std::string kZero = "{00000000-0000-0000-0000-000000000000}";
const char* const kGroup = "{5D1A6C2E-0000-4000-8000-0000000AA001}";
const char* const kStore = "{5D1A6C2E-0000-4000-8000-0000000BB001}";
const char* const kCash = "{5D1A6C2E-0000-4000-8000-0000000BB002}";
const char* const kFolder = "{5D1A6C2E-0000-4000-8000-0000000CC001}";
const char* const kCommand = "{5D1A6C2E-0000-4000-8000-0000000CC002}";
const char* const kFunction = "{5D1A6C2E-0000-4000-8000-0000000CC003}";
const char* const kThread = "{5D1A6C2E-0000-4000-8000-0000000CC004}";
const char* const kDenied = "{5D1A6C2E-0000-4000-8000-0000000CC005}";
const char* const kCashLeaf = "{5D1A6C2E-0000-4000-8000-0000000CC006}";
const char* const kStoreReports = "{5D1A6C2E-0000-4000-8000-0000000EE001}";

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// The installation's tree, its groups, the role's rights and the catalogue that knows every node.
void WriteTree(const base::testing::TempDir& dir) {
  std::string pro = demo::serverPartFolder(dir.path());
  std::string work = dir.path() + "/data/DEMO/";
  struct Node {
    const char *id, *parent, *svrid, *params, *module;
    int typeRun;
    const char* caption;
    int terminal, order;
  } nodes[] = {
      {kStore, "0", kStore, "", "", 0, "Склад", 0, 1},
      {kCash, "0", kCash, "", "", 0, "Касса", 0, 2},
      {kFolder, kStore, kStore, "", "", 0, "Операции", 0, 1},
      {kCommand, kStore, kStore, "", "newenterprise", 0, "Новое предприятие", 1, 2},
      {kDenied, kStore, kStore, "", "delenterprise", 0, "Удаление", 1, 3},
      {kFunction, kFolder, kStore, "TreeHello", "", 100, "Привет", 1, 1},
      {kThread, kFolder, kStore, "p\"1", "", 3, "Расчёт", 1, 2},
      {kCashLeaf, kCash, kCash, "", "editenterprise", 0, "Карточка", 1, 1},
  };
  std::vector<std::vector<std::string>> rows, rights, functions;
  for (const Node& n : nodes) {
    rows.push_back({n.id, n.parent, n.svrid, "", n.params, n.module, std::to_string(n.typeRun), "F", cp(n.caption),
                    std::to_string(n.terminal), "1", std::to_string(n.order)});
    rights.push_back({base::Guid::create().text(), testing::kDemoRole, n.id, n.id == kDenied ? "0" : "1"});
    functions.push_back({n.id, n.svrid, "{5D1A6C2E-0000-4000-8000-0000000FF001}"});
  }
  std::sort(functions.begin(), functions.end(),
            [](const auto& a, const auto& b) { return std::tie(a[1], a[0]) < std::tie(b[1], b[0]); });
  // The tree and the rights in both databases: the menu request reads the one the connection has open.
  for (const std::string& folder : {pro, work})
    demo::writeDbf(folder + "treestct.dbf",
                   {{"ID", 'C', 38}, {"IDPARENT", 'C', 38}, {"SVRID", 'C', 38}, {"FUNCNAME", 'C', 38}, {"PARAMS", 'C', 100},
                    {"MODULENAME", 'C', 60}, {"TYPERUN", 'N', 3}, {"MODALRUN", 'L', 1}, {"CAPTION", 'C', 60},
                    {"ISTERMINAL", 'N', 1}, {"ALLOWED", 'N', 1}, {"ORDERBY", 'N', 11}},
                   rows);
  demo::writeDbf(pro + "svrgroups.dbf",
                 {{"ID_GROUP", 'C', 38}, {"ID_PARENT", 'C', 38}, {"NAME_GROUP", 'C', 60}, {"ORDERBY", 'N', 11},
                  {"ISGROUP", 'N', 1}},
                 {{kGroup, kZero, cp("Торговля"), "1", "1"},
                  {kStore, kGroup, cp("Склад"), "1", "0"},
                  {kCash, kGroup, cp("Касса"), "2", "0"},
                  {"{5D1A6C2E-0000-4000-8000-0000000AA002}", kZero, cp("Пустая группа"), "2", "1"}});
  demo::writeDbf(pro + "rolesright.dbf",
                 {{"ID", 'C', 38}, {"ID_ROLES", 'C', 38}, {"IDTREENODE", 'C', 38}, {"ALLOWED", 'N', 1}}, rights);
  std::string catalogue = demo::catalogueFile(
      {{kStore, "DEMO0000001", cp("Склад"), "", "01"}, {kCash, "DEMO0000002", cp("Касса"), "", "02"}},
      {{"{5D1A6C2E-0000-4000-8000-00000000E001}", "1", "0", cp("Торговля"), "", "1"}}, functions);
  dir.write("data/PRO/ZorvMsg.dat", catalogue);

  // The enterprise's rights of the role's actions by subsystem code: "01" may use the report
  // designer (sixth character "1"), "02" may not, "03" has no row, "04" a row too short.
  const char* const rightsRecord = "{5D1A6C2E-0000-4000-8000-0000000DD001}";
  rights.push_back({rightsRecord, testing::kDemoRole, kGroup, "1"});
  demo::writeDbf(work + "rolesright.dbf",
                 {{"ID", 'C', 38}, {"ID_ROLES", 'C', 38}, {"IDTREENODE", 'C', 38}, {"ALLOWED", 'N', 1}}, rights);
  demo::writeDbf(work + "grantv.dbf", {{"IDTR", 'C', 38}, {"VKEY", 'C', 20}, {"ALLOWED", 'N', 1}, {"ACTION", 'C', 10}},
                 {{rightsRecord, "1101", "1", "000001"}, {rightsRecord, "1102", "1", "111110"},
                  {rightsRecord, "1104", "1", "11111"}});
  sql::Container::addTable(work + "zorv5.dbc", "grantv", "grantv.dbf");

  // The report category of the store's applications, for the designer over the whole application.
  demo::writeDbf(pro + "appidrepid.dbf", {{"IDAPP", 'C', 38}, {"IDREP", 'C', 38}}, {{kStore, kStoreReports}});
  sql::Container::addTable(pro + "ZORV5PRO.DBC", "AppIdRepId", "appidrepid.dbf");
}

// dynvmRunThread counted, then run.
struct ThreadStarts {
  static inline std::atomic<int> count{0};
  static int32_t Run(const char* code, int32_t* id, void** handle) {
    ++count;
    return dynvmRunThread(code, id, handle);
  }
};

class ShellWorkplace : public testing::ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(WriteTree); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    vmSetScriptPath(ZORV_SHELL_SCRIPTS);
    vm = dynvmCreate(0, 2);
    ASSERT_NE(vm, nullptr);
    ActiveConfig.RTVM = vm;
    ASSERT_EQ(RunBdllFunction(vm, "shellwin Loaded"), 1) << vmLastError(vm);
    LogInToDemo();
    OpenWorkplace();
    ASSERT_NE(tree, nullptr);
  }
  // The main window as the login leaves it: shown, and the tree made at once, before it laid out.
  void OpenWorkplace() {
    main = new TfrmMainConsole();
    main->resize(1000, 700);
    main->show();
    CreateTreeWindow();
    QApplication::processEvents();
    tree = TreeWindow();
  }
  void TearDown() override {
    Ext.dynvmRunThread = nullptr;
    delete main;
    FormsList().Clear();
    QApplication::processEvents();
    ActiveConfig.RTVM = nullptr;
    dynvmSessionDestroy(vm);
    ServerTest::TearDown();
  }

  static std::string Shared(const char* name) { return testing::SharedText(name); }
  // Serves the UI thread until `name` holds a text (a script thread sets it), at most 30 s.
  std::string WaitShared(const char* name) {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      std::string value = Shared(name);
      if (!value.empty()) return value;
      QApplication::processEvents();
      QThread::msleep(5);
    }
    return {};
  }
  // The captions of a tree level, "caption" or "caption>" for a node with children.
  static std::vector<std::string> Level(QTreeWidget* t, QTreeWidgetItem* parent) {
    std::vector<std::string> out;
    int count = parent ? parent->childCount() : t->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* item = parent ? parent->child(i) : t->topLevelItem(i);
      bool more = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
      out.push_back(U(FromQ(item->text(0))) + (more ? ">" : ""));
    }
    return out;
  }
  QTreeWidgetItem* Select(const char* caption) {
    for (QTreeWidgetItem* item : tree->Detail()->findItems(Q(W(caption)), Qt::MatchExactly | Qt::MatchRecursive)) {
      tree->Detail()->setCurrentItem(item);
      return item;
    }
    return nullptr;
  }
  void Enter() {
    tree->Detail()->setFocus();
    QTest::keyClick(tree->Detail(), Qt::Key_Return);
  }

  DynVMSession* vm = nullptr;
  TfrmMainConsole* main = nullptr;
  TfrmTree* tree = nullptr;
};

TEST_F(ShellWorkplace, TheRolesTreeComesFromTheServerWithoutTheNodeTheRoleMayNotUse) {
  QTreeWidget* left = tree->Subsystems();
  EXPECT_EQ(Level(left, nullptr), (std::vector<std::string>{"Торговля>"})) << "the empty group is gone";
  QTreeWidgetItem* group = left->topLevelItem(0);
  group->setExpanded(true);
  EXPECT_EQ(Level(left, group), (std::vector<std::string>{"Склад", "Касса"}));
  left->setCurrentItem(group->child(0));
  QTreeWidget* right = tree->Detail();
  EXPECT_EQ(Level(right, nullptr), (std::vector<std::string>{"Операции>", "Новое предприятие"}));
  EXPECT_EQ(U(tree->SubsystemCaption()), "Склад");
  EXPECT_EQ(U(tree->GroupCaption()), "Торговля");
  QTreeWidgetItem* folder = right->topLevelItem(0);
  folder->setExpanded(true);
  EXPECT_EQ(Level(right, folder), (std::vector<std::string>{"Привет", "Расчёт"}));
  const TSubSystemData* thread = tree->NodeOf(folder->child(1));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->TypeRun, 3);
  EXPECT_EQ(thread->svrid, kStore);
  EXPECT_EQ(thread->Params, "p\"1");

  left->setCurrentItem(group->child(1));
  EXPECT_EQ(Level(right, nullptr), (std::vector<std::string>{"Карточка"}));
  // The choice is kept for the next start.
  EXPECT_EQ(ReadRegValue("SVRID", kRootUser, kKeyShell, ""), kCash);

  // A picture of the window with its tree, for a person to look at (kept where ZORV_SCREENSHOTS
  // names a folder): the tree's own background fills most of its right half.
  left->setCurrentItem(group->child(0));
  QImage shot = main->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* folder = std::getenv("ZORV_SCREENSHOTS")) shot.save(QString(folder) + "/workplace.png");
  QImage treeShot = tree->Detail()->viewport()->grab().toImage();
  int background = 0;
  for (int y = 0; y < treeShot.height(); y += 4)
    for (int x = 0; x < treeShot.width(); x += 4) background += treeShot.pixelColor(x, y) == QColor(0xE8, 0xEE, 0xE6);
  EXPECT_GT(background * 16, treeShot.width() * treeShot.height() / 2);
}

// The tree is made right after the main window is shown, before the main window has laid out: its
// stored placement still holds, cut only to the client area the main window really has.
TEST_F(ShellWorkplace, TheStoredPlacementHoldsWhenTheTreeIsMadeBeforeTheMainWindowLaysOut) {
  struct Case {
    const char* stored;
    bool wider;  // wider than the client area: moved to its left edge and cut to it
  };
  for (const Case& c : {Case{"20;30;500;400;0", false}, Case{"20;30;5000;400;0", true}}) {
    SCOPED_TRACE(c.stored);
    DestroyTreeWindow();
    delete main;
    FormsList().Clear();
    QApplication::processEvents();
    WriteRegValue("TfrmTree", c.stored, kRootUser, kKeyShell);
    OpenWorkplace();
    ASSERT_NE(tree, nullptr);
    QSize client = main->MdiArea()->viewport()->size();
    ASSERT_GT(client.width(), 500);
    ASSERT_GT(client.height(), 400);
    QMdiSubWindow* frame = tree->MdiWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pos(), c.wider ? QPoint(0, 30) : QPoint(20, 30));
    EXPECT_EQ(tree->size(), c.wider ? QSize(client.width() - 5, 400) : QSize(500, 400));
  }
  // What it keeps when it ends is what it was given.
  DestroyTreeWindow();
  QSize client = main->MdiArea()->viewport()->size();
  EXPECT_EQ(ReadRegValue("TfrmTree", kRootUser, kKeyShell, ""), "0;30;" + std::to_string(client.width() - 5) + ";400;0");
  CreateTreeWindow();
  QApplication::processEvents();
  tree = TreeWindow();
}

// The main window kept wider than the screen is fitted to it as the login starts it; the tree
// lays out inside the client area the fitted window has, whether it was made before or after.
TEST_F(ShellWorkplace, TheTreeStaysInTheClientAreaOfAMainWindowFittedToTheScreen) {
  const QRect work = ui::screenWorkArea();
  for (bool treeFirst : {false, true}) {
    SCOPED_TRACE(treeFirst ? "the tree made first" : "the main window fitted first");
    DestroyTreeWindow();
    delete main;
    FormsList().Clear();
    QApplication::processEvents();
    WriteRegValue("TfrmMainConsole", "0;0;" + std::to_string(work.width() + 600) + ";700;0", kRootUser, kKeyShell);
    WriteRegValue("TfrmTree", "20;30;5000;400;0", kRootUser, kKeyShell);
    main = new TfrmMainConsole();
    main->resize(work.width() + 200, 700);  // as it was shown before the fitting
    if (!treeFirst) main->Start();
    main->show();
    CreateTreeWindow();
    if (treeFirst) main->Start();
    QApplication::processEvents();
    tree = TreeWindow();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(main->width(), work.width());
    QSize client = main->MdiArea()->viewport()->size();
    ASSERT_LE(client.width(), work.width());
    QMdiSubWindow* frame = tree->MdiWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pos(), QPoint(0, 30));
    EXPECT_EQ(tree->size(), QSize(client.width() - 5, 400));
    const QRect shown(tree->mapTo(main->MdiArea()->viewport(), QPoint(0, 0)), tree->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), client).contains(shown))
        << shown.x() << "+" << shown.width() << " in a client area " << client.width() << " wide";
  }
}

TEST_F(ShellWorkplace, EnterStartsTheLeafByItsKind) {
  // A command: the enterprise card in create mode.
  std::vector<int> cards;
  Neighbours().Admin.StartEnt = [&](int mode) { cards.push_back(mode); };
  tree->Subsystems()->topLevelItem(0)->setExpanded(true);
  tree->Subsystems()->setCurrentItem(tree->Subsystems()->topLevelItem(0)->child(0));
  ASSERT_NE(Select("Новое предприятие"), nullptr);
  Enter();
  EXPECT_EQ(cards, (std::vector<int>{0}));

  // A folder opens and closes with Enter; a script function runs in the shell's session.
  QTreeWidgetItem* folder = Select("Операции");
  ASSERT_NE(folder, nullptr);
  Enter();
  EXPECT_TRUE(folder->isExpanded());
  ASSERT_NE(Select("Привет"), nullptr);
  Enter();
  EXPECT_EQ(Shared("TREEHELLO"), "ran");

  // A script thread: one at a time until its window is up (2612).
  Ext.dynvmRunThread = &ThreadStarts::Run;
  ThreadStarts::count = 0;
  ASSERT_NE(Select("Расчёт"), nullptr);
  Enter();
  EXPECT_EQ(WaitShared("ZORV5MAIN"), std::string("p\"1|") + kThread + "||Y") << "the parameters arrive as one literal";
  EXPECT_EQ(ThreadStarts::count, 1);
  EXPECT_TRUE(ActiveConfig.Busy);
  Enter();
  EXPECT_EQ(ThreadStarts::count, 1) << "refused while the first runs";
  ui::sendMessage(ActiveConfig.MainWnd, ui::msg::HostRequest, 0, ui::msg::TaskWindowUp);
  EXPECT_FALSE(ActiveConfig.Busy);
  SharedDataSet("ZORV5MAIN", "");
  Enter();
  EXPECT_EQ(ThreadStarts::count, 2);
  EXPECT_FALSE(WaitShared("ZORV5MAIN").empty());
}

// A held Enter repeats (a release and a press at each repeat): the folder toggles once, it does not
// flicker open and shut so that a click finds no child where one was shown.
TEST_F(ShellWorkplace, AHeldEnterTogglesAFolderOnce) {
  tree->Subsystems()->topLevelItem(0)->setExpanded(true);
  tree->Subsystems()->setCurrentItem(tree->Subsystems()->topLevelItem(0)->child(0));
  QTreeWidgetItem* folder = Select("Операции");
  ASSERT_NE(folder, nullptr);
  tree->Detail()->setFocus();
  auto key = [&](QEvent::Type type, bool repeat) {
    QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier, "\r", repeat);
    QApplication::sendEvent(tree->Detail(), &e);
  };
  for (bool expanded : {true, false}) {
    key(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) key(QEvent::KeyRelease, true), key(QEvent::KeyPress, true);
    key(QEvent::KeyRelease, false);
    EXPECT_EQ(folder->isExpanded(), expanded);
  }
}

// A double click starts a leaf on its caption only, also when the pointer came to rest there
// before (no move reached the tree), and not beside it; on a folder's caption, in either tree, it
// toggles the folder as the tree control does.
TEST_F(ShellWorkplace, ADoubleClickStartsTheLeafOrTogglesTheFolderOnItsCaption) {
  auto doubleClick = [](QTreeWidget* t, QTreeWidgetItem* item, int fromCaption) {
    const QRect r = t->visualItemRect(item);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(r.left() + fromCaption, r.center().y()));
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, QPoint(r.left() + fromCaption, r.center().y()));
  };
  QTreeWidgetItem* group = tree->Subsystems()->topLevelItem(0);
  group->setExpanded(false);
  doubleClick(tree->Subsystems(), group, 8);
  EXPECT_TRUE(group->isExpanded()) << "the group on the left opens";
  doubleClick(tree->Subsystems(), group, 8);
  EXPECT_FALSE(group->isExpanded());
  group->setExpanded(true);
  tree->Subsystems()->setCurrentItem(group->child(0));
  QTreeWidgetItem* folder = Select("Операции");
  ASSERT_NE(folder, nullptr);
  folder->setExpanded(false);
  doubleClick(tree->Detail(), folder, 300);
  EXPECT_FALSE(folder->isExpanded()) << "beside the folder's caption";
  doubleClick(tree->Detail(), folder, 8);
  EXPECT_TRUE(folder->isExpanded());
  QTreeWidgetItem* leaf = Select("Привет");
  ASSERT_NE(leaf, nullptr);
  QWidget* view = tree->Detail()->viewport();
  const QRect r = tree->Detail()->visualItemRect(leaf);
  const int caption = tree->Detail()->fontMetrics().horizontalAdvance(leaf->text(0));
  SharedDataSet("TREEHELLO", "");
  QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(r.left() + 4 + caption + 20, r.center().y()));
  EXPECT_EQ(Shared("TREEHELLO"), "") << "beside the caption";
  QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
  EXPECT_EQ(Shared("TREEHELLO"), "ran");
}

TEST_F(ShellWorkplace, APathStartsTheLeafItNamesLevelByLevel) {
  // The top level on the left is the group; its subsystems are the right tree's top level.
  SharedDataSet("TREEHELLO", "");
  RunNodeByPath(W("торговля;Склад;Операции;Привет"));
  EXPECT_EQ(Shared("TREEHELLO"), "ran");
  EXPECT_EQ(U(tree->GroupCaption()), "Торговля");
  SharedDataSet("TREEHELLO", "");
  RunNodeByPath(W("Торговля;Склад;Нет такого;Привет"));
  RunNodeByPath(W("Склад;Операции;Привет"));
  RunNodeByPath(W("Торговля;Склад;Операции"));
  EXPECT_EQ(Shared("TREEHELLO"), "") << "a path that leads nowhere starts nothing";
}

// A script thread's module form (RUNGRAYFROMBLUE, request 105) in the program, which binds no
// StartGrayForm: the program's own session opens it with RunForm, with the request's modal and k2.
TEST_F(ShellWorkplace, TheProgramOpensAScriptThreadsModuleFormInItsOwnSession) {
  SetShellForm(ShellForm::Program);
  ASSERT_EQ(Ext.StartGrayForm, nullptr);
  struct Case {
    const char* params;
    int32_t modal;
    const char* runForm;
  } cases[] = {
      {"\"a\", 1", 1, "Main\\frmGoods|A|U|T|3|2"},
      {"", 0, "Main\\frmGoods|C|U|F|3"},
  };
  for (const Case& c : cases) {
    SharedDataSet("RUNFORM", "");
    TTHVar r;
    r.Kind = 105;
    r.Str1 = "Main\\frmGoods.prg";
    r.Str2 = c.params;
    r.Int1 = c.modal;
    r.Int2 = 3;
    EXPECT_EQ(ui::test::OnScriptThread([&] { return SendUIRequest(r); }), 0) << "RunForm opened no window";
    EXPECT_EQ(Shared("RUNFORM"), c.runForm) << c.params;
  }
}

// A new enterprise's first start in the program, which binds no StartGrayForm: the first-start
// forms open in the program's own session before the node, modal, and no start fails.
TEST_F(ShellWorkplace, TheProgramOpensTheFirstStartFormsInItsOwnSession) {
  SetShellForm(ShellForm::Program);
  ASSERT_EQ(Ext.StartGrayForm, nullptr);
  TActiveConfig& c = ActiveConfig;
  const std::string type = c.DB_WORK_TYPE;
  c.DB_WORK_TYPE = "N";
  const char* const markers[] = {"New.New", "First.First", "Two.Two"};
  for (const char* m : markers) ASSERT_TRUE(base::writeFileAtomic(c.DbFolder + m, ""));
  SharedDataSet("RUNFORM", "");
  boxes.clear();
  TSubSystemData node;
  node.Id = kThread;
  node.svrid = kStore;
  node.TypeRun = 0;
  node.ModuleName = "nosuchcommand";
  tree->StartForm(&node);
  EXPECT_EQ(Shared("RUNFORM"), "Main\\frmAll_BUX|C|U|T|0");
  ASSERT_EQ(boxes.size(), 1u) << "the node's own message alone";
  EXPECT_NE(U(boxes[0].text).find("Неопределеный тип команды"), std::string::npos) << U(boxes[0].text);
  for (const char* m : markers) std::filesystem::remove(c.DbFolder + m);
  c.DB_WORK_TYPE = type;
}

TEST_F(ShellWorkplace, TheProgramsModuleFormStartsAfterASuccessfulReindexWithTypedArguments) {
  SetShellForm(ShellForm::Program);
  TSubSystemData node;
  node.Id = kThread;
  node.svrid = kStore;
  node.TypeRun = 1;
  node.ModuleName = "Main\\frmGoods.prg";
  node.Params = "\"a\", 1";
  struct Case {
    const char* need;     // CheckReindex's answer
    int answer;           // "'Выполнить' 0 'Отмена' 1"
    bool ran;             // the reindex run's result
    int32_t state;        // and its state cell
    const char* params;
    const char* runForm;  // what RunForm saw; empty: not called
  } cases[] = {
      {"0", 0, true, 0, "\"a\", 1", "Main\\frmGoods|A|U|F|0|2"},
      {"1", 1, true, 0, "\"a\", 1", ""},
      {"1", 0, true, 0, "{1}", "Main\\frmGoods|A|U|F|0|1"},
      {"1", 0, true, 2, "", "Main\\frmGoods|C|U|F|0"},
      {"1", 0, true, 5, "1", ""},
      {"1", 0, false, 0, "1", ""},
      {"0", 0, true, 0, "1}, Quit(), {2", ""},
  };
  for (const Case& c : cases) {
    SharedDataSet("NEEDREINDEX", c.need);
    SharedDataSet("RUNFORM", "");
    int reindexes = 0;
    Neighbours().RunReIndex = [&](ReindexRequest& r) {
      ++reindexes;
      r.state = c.state;
      return c.ran;
    };
    answerBox = [&](const ui::MessageBoxParams& p) {
      return p.buttons.size() == 2 ? c.answer : ui::mrOk;
    };
    node.Params = c.params;
    tree->StartForm(&node);
    EXPECT_EQ(Shared("RUNFORM"), c.runForm) << c.need << " " << c.answer << " " << c.state << " " << c.params;
    EXPECT_EQ(reindexes, std::string(c.need) == "1" && c.answer == 0 ? 1 : 0) << c.params;
  }
  EXPECT_NE(U(boxes.back().text).find("Неверные параметры формы"), std::string::npos);
  SharedDataSet("NEEDREINDEX", "0");
}

TEST_F(ShellWorkplace, BothDesignerActionsAskTheRolesRightsAndDenyWithoutAClearYes) {
  std::vector<std::string> designers;
  Neighbours().SetReportEnvironment = [] { return true; };
  Neighbours().Reports.RunDesigner = [&](const std::string& a, const std::string&, const std::string&, int32_t) {
    designers.push_back(a);
    return 0;
  };
  Neighbours().Reports.SelectTemplate = [](const std::string&, const std::string&, std::string* t, std::string* c) {
    *t = "T";
    *c = "C";
    return true;
  };
  tree->Subsystems()->topLevelItem(0)->setExpanded(true);
  tree->Subsystems()->setCurrentItem(tree->Subsystems()->topLevelItem(0)->child(0));
  ASSERT_NE(Select("Новое предприятие"), nullptr);
  struct Case {
    const char* code;
    bool allowed;
  } cases[] = {{"01", true}, {"02", false}, {"03", false}, {"04", false}};
  for (const Case& c : cases) {
    SetSubsystemTable({{c.code, kStore}});
    for (const char* action : {"actReportDesignerOnAllSystem", "actReportsAllApp"}) {
      designers.clear();
      boxes.clear();
      main->Actions()[action]->trigger();
      EXPECT_EQ(designers.size(), c.allowed ? 1u : 0u) << c.code << " " << action;
      if (!c.allowed) {
        ASSERT_EQ(boxes.size(), 1u) << c.code << " " << action;
        EXPECT_EQ(U(boxes[0].text), "Работа с дизайнером запрещена администратором.");
      }
    }
  }
  SetSubsystemTable({});
}

// "По всему приложению" opens the template choice on the report category the system database
// gives the selected application; an application without one starts from the empty category.
TEST_F(ShellWorkplace, TheDesignerOverTheWholeApplicationStartsFromItsReportCategory) {
  std::vector<std::string> categories;
  Neighbours().SetReportEnvironment = [] { return true; };
  Neighbours().Reports.SelectTemplate = [&](const std::string& category, const std::string&, std::string*, std::string*) {
    categories.push_back(category);
    return false;
  };
  SetSubsystemTable({{"01", kStore}, {"01", kCash}});
  tree->Subsystems()->topLevelItem(0)->setExpanded(true);
  for (int i : {0, 1}) {
    tree->Subsystems()->setCurrentItem(tree->Subsystems()->topLevelItem(0)->child(i));
    main->Actions()["actReportsAllApp"]->trigger();
  }
  EXPECT_EQ(categories, (std::vector<std::string>{kStoreReports, kZero}));
  SetSubsystemTable({});
}

// Every leaf of the workplace, as the test export writes it: the subsystem, then the captions down.
// The file's name is the system's text: a folder named in Russian letters is the one on the disk.
TEST_F(ShellWorkplace, TheTreeIsSavedLeafByLeaf) {
  std::filesystem::create_directories(dir / "Выгрузка");
  for (const std::string& name : {dir / "tree.txt", W(dir / "Выгрузка/Дерево.txt")}) {
    SCOPED_TRACE(U(name));
    ASSERT_TRUE(tree->SaveTreeToFile(name));
    EXPECT_EQ(U(base::readFile(base::resolveForCreate(name)).value_or("")),
              "Торговля;Склад;Операции;Привет\r\nТорговля;Склад;Операции;Расчёт\r\nТорговля;Склад;Новое предприятие\r\n"
              "Торговля;Касса;Карточка\r\n");
  }
  EXPECT_TRUE(base::fileExists(dir / "Выгрузка/Дерево.txt"));
}

}  // namespace
}  // namespace zorv
