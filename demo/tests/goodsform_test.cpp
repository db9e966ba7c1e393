// The demo's goods card from the user's side: the demo installation's server and workplace tree,
// its system library and the card's module in the shell's script session with the real bridge, the run-time form the
// module opens from the tree's "Товары", typing into it, saving, and the record read back through
// the application server.
#include <dlfcn.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include "platform/base/codepage.h"
#include "platform/ui/numbers.h"
#include "platform/vm/zorvvm.h"
#include "servertest.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/FormsList.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/RunFormLinks.h"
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

}  // namespace
}  // namespace zorv
