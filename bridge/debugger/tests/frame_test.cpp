// The frame offscreen: a stop shows the source window at the current line with its breakpoint
// mark, the call stack and the variables; F10 in the code view advances one line and a value
// that changed is marked; the whole frame is saved as a picture and its parts found in it.
#include <gtest/gtest.h>

#include <map>

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QWidget>

#include "bridge/debugger/codewindow.h"
#include "bridge/debugger/dbgdialogs.h"
#include "bridge/debugger/dbgframe.h"
#include "bridge/debugger/debugger.h"
#include "bridge/debugger/tests/dbgtest.h"
#include "bridge/kit/tests/kittest.h"
#include "platform/base/codepage.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/windows.h"

namespace zorv {
namespace {

using namespace zorv::gdi;

const char* kFrameScript = R"(
FUNCTION FrameMain()
  LOCAL nCount := 1
  nCount := nCount + 1
  nCount := nCount * 10
RETURN Helper(nCount)

FUNCTION Helper(n)
RETURN n + 1
)";

const char* kClassScript = R"(
CLASS Box
  DATA nW INIT 3
  DATA nH INIT 4
  METHOD Area() INLINE ::nW * ::nH
  METHOD Broken() INLINE ::nW + "x"
  METHOD Total()
  METHOD _Total(v)
ENDCLASS

METHOD Total() CLASS Box
RETURN ::nW + ::nH

METHOD _Total(v) CLASS Box
  ::nW := v
RETURN v

FUNCTION BoxMain()
  LOCAL oBox := Box():New()
  oBox:nW := 5
RETURN oBox:nW
)";

QRgb rgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

xsTreeNode* node(const char* name) {
  xsTree* tree = kit::as<xsTreeView>(dbgFrameWindow()->trvVars)->tree;
  for (xsTreeNode* n = tree ? tree->firstRoot : nullptr; n; n = n->next)
    if (n->texts && std::string(n->texts[0]) == name) return n;
  return nullptr;
}

class Frame : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scripts_ = new dbgtest::ScriptFolder;
    scripts_->write("framemod.prg", kFrameScript);
    scripts_->write("framemod.OPT", "[OPTIONS]\r\n4=BREAKPNT\r\n");
    scripts_->write("framecls.prg", kClassScript);
    scripts_->write("framecls.OPT", "[OPTIONS]\r\n20=BREAKPNT\r\n");
  }
  static void TearDownTestSuite() { delete scripts_; }
  void SetUp() override {
    vmSetScriptPath(scripts_->path().c_str());
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    dbgState().settingsPath.clear();
    // the panes where the picture shows them: stack and variables at the bottom, side by side
    dbgSettings s;
    const int32_t work[4] = {0, 0, 1000, 740};
    dbgDefaultSettings(s, work);
    s.panes[PANE_STACK] = {0, 0, 300, 160, 1, 4, 1, 1, 300, 160};
    s.panes[PANE_VARS] = {0, 0, 300, 160, 1, 4, 1, 2, 300, 160};
    std::filesystem::create_directories(dir_.path() + "/zorv5");
    ASSERT_TRUE(dbgSaveSettingsFile(dir_.path() + "/zorv5/xsDebug.ini", s));
  }
  void TearDown() override {
    debugStop();
    kit::test::drain();
  }
  static dbgtest::ScriptFolder* scripts_;
  dbgtest::ScriptFolder dir_;
};
dbgtest::ScriptFolder* Frame::scripts_ = nullptr;

TEST_F(Frame, AStopShowsTheSourceStackAndValuesAndF10AdvancesOneLine) {
  ASSERT_EQ(debugRun(), 1);
  EXPECT_EQ(debugRun(), 0);  // a second start only shows the frame
  ASSERT_NE(dbgFrameWindow(), nullptr);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 4);
  kit::test::drain();

  dbgModule* module;
  {
    std::lock_guard g(dbgState().lock);
    module = dbgState().current->frames[h.depth].module;
  }
  dbgSourceWindow* w = dbgSourceOf(module);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->view, nullptr);
  EXPECT_EQ(w->view->currentLine, 3);
  EXPECT_EQ(w->view->lines[3].breakpoint, 1);
  arsSet* stack = dbgFrameWindow()->grStack->set;
  ASSERT_EQ(arsRecCount(stack), 1);
  EXPECT_STREQ(arsGetDataPtr(stack, 1, 1), "FRAMEMAIN");
  ASSERT_NE(node("NCOUNT"), nullptr);
  EXPECT_STREQ(node("NCOUNT")->texts[1], "1");

  // F10 in the code view: one line on, the changed value marked
  SendMessage(w->view->hwnd, WM_KEYDOWN, 0x79, 0);
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 5);
  kit::test::drain();
  EXPECT_EQ(w->view->currentLine, 4);
  ASSERT_NE(node("NCOUNT"), nullptr);
  EXPECT_STREQ(node("NCOUNT")->texts[1], "2");
  EXPECT_EQ(node("NCOUNT")->style, 2);
  EXPECT_EQ(arsRecCount(dbgFrameWindow()->grSets->set), 60);

  const QImage picture = widgetOf(dbgFrameWindow()->main->hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const std::string file = std::string(ZORV_DEBUGGER_OUTPUT_DIR) + "/debugger_stop.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG")) << file;
  auto pixel = [&](HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    ScreenToClient(dbgFrameWindow()->main->hwnd, &p);
    return picture.pixel(p.x, p.y);
  };
  const dbgCodeView& v = *w->view;
  const int currentRow = v.currentLine - v.firstVisible, markRow = 3 - v.firstVisible;
  EXPECT_EQ(pixel(v.hwnd, v.width - 5, currentRow * v.lineHeight + 2), rgbOf(0xF0F0));  // the current line
  EXPECT_EQ(pixel(v.hwnd, v.lineHeight / 2, markRow * v.lineHeight + v.lineHeight / 2), rgbOf(200));  // the mark
  EXPECT_EQ(pixel(v.hwnd, v.width - 5, (currentRow + 1) * v.lineHeight + 2), qRgb(255, 255, 255));
  EXPECT_TRUE(IsWindowVisible(dbgFrameWindow()->panes[PANE_STACK]->hwnd));

  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
}

TEST_F(Frame, ClosingReleasesAHeldScriptAndDockedPanesComeBack) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  auto* stack = kit::as<xsToolWnd>(dbgFrameWindow()->panes[PANE_STACK]);
  EXPECT_EQ(stack->side, 4);
  // hidden and shown again, the pane goes back to its place at the bottom
  EXPECT_EQ(ToolStackShowHide(dbgFrameWindow()->panes[PANE_STACK]), 0);
  EXPECT_EQ(ToolStackShowHide(dbgFrameWindow()->panes[PANE_STACK]), 1);
  EXPECT_EQ(stack->side, 4);
  // the system's Close does nothing
  SendMessage(dbgFrameWindow()->main->hwnd, WM_CLOSE, 0, 0);
  ASSERT_NE(dbgFrameWindow(), nullptr);
  debugStop();
  EXPECT_EQ(dbgFrameWindow(), nullptr);
  script.join();
  EXPECT_EQ(script.result(), 21);
  // the placements went back into the file: the call stack at the bottom, row 1, place 1
  dbgSettings back;
  const int32_t work[4] = {0, 0, 1000, 740};
  dbgLoadSettings(dir_.path() + "/zorv5/xsDebug.ini", back, work);
  EXPECT_EQ(back.panes[PANE_STACK].side, 4);
  EXPECT_EQ(back.panes[PANE_STACK].row, 1);
  EXPECT_EQ(back.panes[PANE_VARS].side, 4);
  EXPECT_EQ(back.panes[PANE_VARS].position, 2);
  EXPECT_EQ(back.panes[PANE_VARS].visible, 1);
}

TEST_F(Frame, MenuCommandsShowTheirBoxesAndPanes) {
  ASSERT_EQ(debugRun(), 1);
  kit::test::shownBoxes().clear();
  EXPECT_EQ(dbgMenuCommand(40029), 1);
  EXPECT_EQ(dbgMenuCommand(40008), 1);
  ASSERT_EQ(kit::test::shownBoxes().size(), 2u);
  EXPECT_EQ(kit::test::shownBoxes()[0].text, base::utf8ToCp1251("Отладчик системы ЗОРВ 5."));
  EXPECT_EQ(kit::test::shownBoxes()[0].caption, base::utf8ToCp1251("О программе..."));
  EXPECT_EQ(kit::test::shownBoxes()[1].text, base::utf8ToCp1251("Данная функция ещё не реализована."));
  HWND sets = dbgFrameWindow()->panes[PANE_SETS]->hwnd;
  EXPECT_FALSE(IsWindowVisible(sets));
  EXPECT_EQ(dbgMenuCommand(40026), 1);
  EXPECT_TRUE(IsWindowVisible(sets));
  EXPECT_EQ(dbgMenuCommand(12345), 0);
  EXPECT_EQ(dbgFrameWindow()->strip->count, 13);  // no timing item while the option is off
}

TEST_F(Frame, MenuBarEntriesOpenTheirItemsAndRunTheChosenOne) {
  ASSERT_EQ(debugRun(), 1);
  xsTabStrip* menu = dbgFrameWindow()->menu;
  ASSERT_NE(menu, nullptr);
  const char* captions[] = {"Файл", "Вид", "Настройки", "Отладка", "Окна", "Справка"};
  ASSERT_EQ(menu->count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(menu->items[i]->text, base::utf8ToCp1251(captions[i]).c_str());
  std::vector<MenuItem> shown;
  UINT answer = 0;
  auto previous = setPopupMenuHook([&](const std::vector<MenuItem>& items) -> std::optional<UINT> {
    shown = items;
    return answer;
  });
  auto click = [&](int entry) {
    int x = 2 + menu->items[entry]->width / 2;  // the middle of its caption
    for (int i = 0; i < entry; ++i) x += menu->items[i]->width + menu->items[i]->gap;
    SendMessage(menu->ctl.hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(x, 5));
    SendMessage(menu->ctl.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
  };
  struct Case {
    int entry;
    std::vector<UINT> ids;
    const char* first;
  } cases[] = {
      {0, {40002, 0, 40009, 0, 40001}, "Открыть"},
      {1, {40023, 40024, 40025, 40026, 40027}, "Стек вызовов\tShift+F2"},
      {2, {40021}, "Опции отладки"},
      {3, {40007, 40004, 40005, 40006, 0, 40022, 40008}, "Продолжить выполнение программы\tF5"},
      {4, {}, nullptr},  // no source window open
      {5, {40028, 0, 40029}, "Вызов справки"},
  };
  for (const auto& c : cases) {
    shown.clear();
    click(c.entry);
    std::vector<UINT> ids;
    for (const auto& item : shown) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids) << c.entry;
    if (c.first && !shown.empty()) {
      EXPECT_EQ(shown[0].text, base::utf8ToCp1251(c.first));
    }
  }
  // the chosen item runs its command: "Переменные окружения" shows the SETs pane
  HWND sets = dbgFrameWindow()->panes[PANE_SETS]->hwnd;
  EXPECT_FALSE(IsWindowVisible(sets));
  answer = 40026;
  click(1);
  EXPECT_TRUE(IsWindowVisible(sets));
  setPopupMenuHook(previous);
}

TEST_F(Frame, TimingOptionAddsAndRemovesTheTimingItem) {
  ASSERT_EQ(debugRun(), 1);
  static bool showTiming;
  dbgSetDialogHook([](QDialog* d, int id) {
    if (id != 118) return 0;
    auto* box = d->findChild<QCheckBox*>("1019");
    if (!box) return 0;
    box->setChecked(showTiming);
    return 1;
  });
  xsTabStrip* strip = dbgFrameWindow()->strip;
  EXPECT_EQ(strip->count, 13);
  showTiming = true;
  dbgMenuCommand(40021);
  ASSERT_EQ(strip->count, 14);
  EXPECT_STREQ(strip->items[13]->text, base::utf8ToCp1251("Время выполнения: 0.00 c").c_str());
  dbgTimingReport(false);
  const std::string hint = strip->items[13]->hint ? strip->items[13]->hint : "";
  EXPECT_NE(hint.find(base::utf8ToCp1251("... последнего:\t\t 0.00 с")), std::string::npos) << hint;
  showTiming = false;
  dbgMenuCommand(40021);
  EXPECT_EQ(strip->count, 13);
  dbgSetDialogHook(nullptr);
}

TEST_F(Frame, ObjectMembersShowPropertiesAndInlineMethodsByTheOptions) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framecls", "BoxMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 20);
  kit::test::drain();
  xsControl* view = dbgFrameWindow()->trvVars;
  auto members = [&]() {
    dbgShowFrameVars(h.depth);
    xsTreeNode* box = node("OBOX");
    std::map<std::string, std::string> out;
    if (!box) return out;
    xsTreeViewSetSelectedItem(view, box);
    SendMessage(view->hwnd, WM_KEYDOWN, 0x27, 0);  // Right opens it
    for (xsTreeNode* n = box->firstChild; n; n = n->next) out[n->texts[0]] = n->texts[1] ? n->texts[1] : "";
    return out;
  };
  struct Case {
    int runSetGet, runInline, classFunctions;
    std::map<std::string, std::string> expected;  // members looked for
    std::vector<std::string> absent;
  } cases[] = {
      {1, 1, 1, {{"NW", "3"}, {"NH", "4"}, {"TOTAL", "7"}, {"AREA", "12"}, {"BROKEN", ""}}, {"_TOTAL()"}},
      {0, 0, 1, {{"NW", "3"}, {"TOTAL (не вычислялось)", ""}, {"::AREA () inline", ""}}, {"TOTAL", "AREA"}},
      {0, 0, 0, {{"NW", "3"}, {"NH", "4"}}, {"TOTAL (не вычислялось)", "::AREA () inline", "AREA", "TOTAL"}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard g(dbgState().lock);
      dbgState().settings.runSetGet = c.runSetGet;
      dbgState().settings.runInline = c.runInline;
      dbgState().settings.showClassFunctions = c.classFunctions;
      dbgState().settings.showPrivate = 0;
    }
    auto shown = members();
    for (const auto& [name, value] : c.expected) {
      auto it = shown.find(base::utf8ToCp1251(name));
      ASSERT_NE(it, shown.end()) << name << " (case " << c.runSetGet << c.runInline << c.classFunctions << ")";
      EXPECT_EQ(it->second, value) << name;
    }
    for (const auto& name : c.absent) EXPECT_EQ(shown.count(base::utf8ToCp1251(name)), 0u) << name;
  }
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 5);  // evaluating the members changed nothing of the script's
}

}  // namespace
}  // namespace zorv
