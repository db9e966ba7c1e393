// The bridge's own console forms on the window control kit, offscreen: the builders' forms and
// their widget trees, the button row and its menu, the footer list and the memo that the bridge's
// own callbacks make, a script that drives its form through them, and the plain window a script
// library's host gets.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "bridge/console/ConsoleControl.h"
#include "bridge/console/ShellEntries.h"
#include "bridge/kit/xskit.h"
#include "bridgetest.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/tests/xserver.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"

namespace bridgetest {
namespace {

using namespace zorv;
using gdi::HWND;

constexpr uint32_t kPaintNotice = 0x4D1;

template <class F>
F LibraryFn(const char* name) {
  F fn = Library::Get().Fn<F>(name);
  if (!fn) ADD_FAILURE() << "the library lacks " << name;
  return fn;
}

xsControl* RecordOf(HWND hwnd) { return reinterpret_cast<xsControl*>(gdi::GetWindowLongPtr(hwnd, gdi::GWL_USERDATA)); }
std::string NameOf(const xsControl* c) { return c && c->name ? c->name : ""; }
std::string CaptionOf(const xsControl* button) { return Utf8(reinterpret_cast<const xsButton*>(button)->caption); }

// Runs what is queued for the UI thread, the window messages, then the paints that wait.
void Drain() {
  for (int round = 0; round < 2; ++round) {
    ui::processRequests();
    constexpr gdi::UINT kEnd = gdi::WM_USER + 0x77;
    gdi::PostThreadMessage(gdi::GetCurrentThreadId(), kEnd, 0, 0);
    gdi::MSG msg;
    while (gdi::GetMessage(&msg, 0, 0, 0)) {
      if (msg.message == kEnd && !msg.hwnd) break;
      gdi::TranslateMessage(&msg);
      gdi::DispatchMessage(&msg);
    }
    while (gdi::PeekMessage(&msg, 0, gdi::WM_PAINT, gdi::WM_PAINT, gdi::PM_REMOVE)) gdi::DispatchMessage(&msg);
  }
}

QImage Pixels(gdi::HDC dc, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      gdi::COLORREF c = gdi::GetPixel(dc, x, y);
      image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  return image;
}

// What a window shows: its surface over the client area.
QImage Surface(HWND hwnd) {
  gdi::RECT client;
  gdi::GetClientRect(hwnd, &client);
  gdi::HDC dc = gdi::GetDC(hwnd);
  QImage image = Pixels(dc, client.right, client.bottom);
  gdi::ReleaseDC(hwnd, dc);
  return image;
}

// The session's screen as the renderer paints it now.
QImage Rendered(DynVMSession* vm, int width, int height) {
  gdi::HDC dc = gdi::CreateRecordingDC(width, height);
  LibraryFn<decltype(&::BluePaint)>("BluePaint")(vm, dc);
  QImage image = Pixels(dc, width, height);
  gdi::DeleteDC(dc);
  return image;
}

// The share of pixels that differ (1 when the sizes differ).
double Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) differing += x.pixel(col, row) != y.pixel(col, row);
  return double(differing) / (double(x.width()) * x.height());
}

// Compares with a golden picture (ZORV_UPDATE_GOLDEN=1 rewrites it) within a share of pixels.
void ExpectGolden(const QImage& got, const char* name, double tolerance) {
  const QString path = QString("%1/%2").arg(BRIDGE_GOLDEN).arg(name);
  if (std::getenv("ZORV_UPDATE_GOLDEN")) got.save(path);
  QImage want(path);
  ASSERT_FALSE(want.isNull()) << path.toStdString();
  EXPECT_LE(Difference(want, got), tolerance) << path.toStdString();
}

struct Shown {
  std::string caption, text;  // UTF-8
};

class BlueForms : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    RunBdllFunction(vm, "console.prg MarkInit");
    RunBdllFunction(vm, "blueform.prg Loaded");
    // The session's own console record, so its caption and window are the real ones.
    LibraryFn<void (*)(zorv::bridge::TextConsole*)>("BridgeTestSetConsole")(nullptr);
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back({Utf8(p.caption), Utf8(p.text)});
      return ui::mrOk;
    });
    gdi::setPopupMenuHook([this](const std::vector<gdi::MenuItem>& items) -> std::optional<gdi::UINT> {
      menus.push_back(items);
      return choose;
    });
    ASSERT_EQ(LibraryFn<int (*)()>("KitStartup")(), 1);
    // The host's main window hears about the forms.
    host.resize(300, 200);
    hostWindow = gdi::adoptWidget(&host, 0, [this](gdi::UINT m, gdi::WPARAM w, gdi::LPARAM l) -> gdi::LRESULT {
      if (m == ui::msg::ConsoleFormShown) notices.emplace_back(w, l);
      return 0;
    });
    AppGetPointer()[2] = reinterpret_cast<void*>(uintptr_t(hostWindow));
    // An MDI frame with its client, and an application whose main form owns that client.
    frame = gdi::CreateWindowEx(0, "xsMDIControlWindowClass", "", gdi::WS_OVERLAPPEDWINDOW | gdi::WS_VISIBLE, 0, 0,
                                1100, 800, 0, 0, 0, nullptr);
    client = gdi::CreateWindowEx(0, "MDICLIENT", "", gdi::WS_CHILD | gdi::WS_VISIBLE, 0, 0, 1100, 800, frame, 0, 0,
                                 nullptr);
    app = LibraryFn<xsApplication* (*)(int)>("ApplicationCreate")(0);
    mainForm = {};
    mainForm.mdiClient = client;
    app->mainForm = &mainForm.ctl;
    LibraryFn<int (*)(xsApplication*)>("xsAppZorv")(app);
  }

  void TearDown() override {
    for (HWND form : made)
      if (gdi::IsWindow(form)) gdi::DestroyWindow(form);
    Drain();
    LibraryFn<int (*)(xsApplication*)>("xsAppZorv")(nullptr);
    app->mainForm = nullptr;
    LibraryFn<int (*)(xsApplication**)>("ApplicationFree")(&app);
    gdi::DestroyWindow(frame);
    gdi::setPopupMenuHook({});
    ui::setMessageBoxHook({});
    AppGetPointer()[2] = reinterpret_cast<void*>(uintptr_t(7));
    Run("CONSOLE_TERM()");
    BridgeTest::TearDown();
  }

  // Binds the table on a host that exports none of the names: the bridge's own callbacks answer.
  void BindOwnCallbacks() {
    Dl_info vmLibrary{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&dynvmCreate), &vmLibrary));
    vm->hostModule = dlopen(vmLibrary.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    LibraryFn<void (*)()>("BridgeTestUnbind")();
    LibraryFn<int32_t (*)(DynVMSession*)>("LoadInternalFuncs")(vm);
    TakeBoxes();
  }

  HWND Made(HWND form) {
    if (form) made.push_back(form);
    return form;
  }

  // A form of a builder on a fresh console.
  HWND Build(const char* builder) {
    Run("CONSOLE_INIT()");
    return Made(LibraryFn<HWND (*)(DynVMSession*)>(builder)(vm));
  }

  // The left button pressed and released inside a window.
  static void Click(HWND hwnd) {
    gdi::SendMessage(hwnd, gdi::WM_LBUTTONDOWN, gdi::MK_LBUTTON, gdi::MAKELPARAM(5, 5));
    gdi::SendMessage(hwnd, gdi::WM_LBUTTONUP, 0, gdi::MAKELPARAM(5, 5));
  }

  uint32_t ControlOf(HWND form) { return RecordOf(form)->children[0]->hwnd; }

  // daddbutton of the bridge, on the session or another one.
  int32_t addButton(DynVMSession* session, uint32_t control, const char* caption, int32_t id, int32_t key,
                    VMItem* action, const char* hint, int32_t enabled) {
    using AddButton = int32_t (*)(DynVMSession*, uint32_t, const char*, int32_t, int32_t, VMItem*, const char*, int32_t);
    return LibraryFn<AddButton>("daddbutton")(session, control, caption, id, key, action, hint, enabled);
  }

  QWidget host;
  HWND hostWindow = 0, frame = 0, client = 0;
  xsApplication* app = nullptr;
  xsForm mainForm{};
  std::vector<HWND> made;
  std::vector<std::pair<uintptr_t, intptr_t>> notices;
  std::vector<Shown> boxes;
  std::vector<std::vector<gdi::MenuItem>> menus;
  std::optional<gdi::UINT> choose = 0u;
};

TEST_F(BlueForms, TheChildFormStandsCentredWithItsPropertiesButtonAndMenu) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  xsControl* form = RecordOf(window);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(NameOf(form), "BLUE_FORM");
  EXPECT_EQ(form->kind, XS_KIND_MDI_CHILD_FORM);
  EXPECT_EQ(gdi::GetParent(window), client);
  EXPECT_EQ(form->x, (gdi::GetSystemMetrics(gdi::SM_CXFULLSCREEN) - 737) / 2);
  EXPECT_EQ(form->y, (gdi::GetSystemMetrics(gdi::SM_CYFULLSCREEN) - 404) / 2);
  gdi::RECT outer;
  gdi::GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 737);
  EXPECT_EQ(outer.bottom - outer.top, 404);

  // The console control over all but a 40-pixel strip, the session's host console; the form is
  // where its console shows, and the host's main window was told.
  ASSERT_EQ(form->childCount, 2);
  xsControl* control = form->children[0];
  gdi::RECT area;
  gdi::GetClientRect(window, &area);
  EXPECT_EQ(NameOf(control), "Console");
  EXPECT_EQ(control->kind, XS_KIND_CONSOLE);
  EXPECT_EQ(control->width, area.right);
  EXPECT_EQ(control->height, area.bottom - 40);
  EXPECT_EQ(uintptr_t(vm->hostConsole), control->hwnd);
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("BridgeTestConsoleWindowOf")(vm), window);
  EXPECT_EQ(notices, (std::vector<std::pair<uintptr_t, intptr_t>>{{window, 1}}));
  // The focus given to the form passes to the console.
  gdi::SetFocus(window);
  EXPECT_EQ(gdi::GetFocus(), control->hwnd);

  // "Свойства" below the console, moved to the right edge by the end of the row.
  xsControl* button = form->children[1];
  EXPECT_EQ(NameOf(button), "BUTTON1");
  EXPECT_EQ(CaptionOf(button), "Свойства");
  EXPECT_EQ(button->anchor, 12);
  EXPECT_EQ(button->y, control->height + 4);
  EXPECT_EQ(button->width, 88);
  EXPECT_EQ(button->height, 21);
  EXPECT_EQ(button->x, 0);
  LibraryFn<void (*)(uint32_t)>("DEndAddButtons")(control->hwnd);
  EXPECT_EQ(button->x, 737 - 93 - 10);
  EXPECT_TRUE(gdi::IsWindowVisible(button->hwnd));

  // Its menu: "Информация" enabled, "Экспорт в Excel" greyed.
  Click(button->hwnd);
  ASSERT_EQ(menus.size(), 1u);
  ASSERT_EQ(menus[0].size(), 2u);
  EXPECT_EQ(Utf8(menus[0][0].text), "Информация");
  EXPECT_EQ(menus[0][0].id, 1000100u);
  EXPECT_EQ(menus[0][0].flags & (gdi::MF_GRAYED | gdi::MF_DISABLED), 0u);
  EXPECT_EQ(Utf8(menus[0][1].text), "Экспорт в Excel\tAlt+X");
  EXPECT_EQ(menus[0][1].id, 301u);
  EXPECT_EQ(menus[0][1].flags & (gdi::MF_GRAYED | gdi::MF_DISABLED), gdi::MF_GRAYED | gdi::MF_DISABLED);
  Drain();
  ExpectGolden(gdi::widgetOf(window)->grab().toImage(), "blueform-child.png", 0.01);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BlueForms, ButtonsMenuItemsAndTheCloseBoxPutTheirKeys) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  ASSERT_EQ(addButton(vm, control, "Enter", 5, 13, nullptr, "Enter", 1), 1);
  ASSERT_EQ(addButton(vm, control, "Quiet", 6, 0, nullptr, "Quiet", 1), 1);
  xsControl* form = RecordOf(window);
  ASSERT_EQ(form->childCount, 4);
  EXPECT_EQ(NameOf(form->children[2]), "BUTTON2");
  EXPECT_EQ(NameOf(form->children[3]), "BUTTON3");
  struct Case {
    const char* what;
    int child;
    std::optional<gdi::UINT> chosen;
    std::string keys;
  } cases[] = {
      {"the menu's first item", 1, 1000100u, "1000100,0"},
      {"the menu closed without a choice", 1, 0u, "0"},
      {"a button with the key 13", 2, std::nullopt, "13,0"},
      {"a button without a key", 3, std::nullopt, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    choose = c.chosen.value_or(0);
    Click(form->children[c.child]->hwnd);
    Drain();
    const int n = int(std::count(c.keys.begin(), c.keys.end(), ',')) + 1;
    EXPECT_EQ(Run("Keys(" + std::to_string(n) + ")"), "C:" + c.keys);
  }
  // The close box keeps the window and asks the script to finish.
  gdi::SendMessage(window, gdi::WM_CLOSE, 0, 0);
  EXPECT_TRUE(gdi::IsWindow(window));
  EXPECT_EQ(Run("Keys(2)"), "C:27,0");
}

TEST_F(BlueForms, EachBuilderMakesItsOwnForm) {
  struct Case {
    const char* builder;
    const char* name;
    int kind;
    int width, height;
    int children;    // the console control and the buttons
    int widthLess;   // what the console control's width lacks of the client's
    int heightLess;  // and its height
    bool announced;
  } cases[] = {
      {"blueCreateForm", "BLUE_FORM", XS_KIND_MDI_CHILD_FORM, 737, 404, 2, 0, 40, true},
      {"blueCreateConsoleForm", "BLUE_FORM", 2, 737, 404, 1, 0, 0, true},
      {"blueCreateForm4SHELL", "BLUE1", XS_KIND_MDI_CHILD_FORM, 818, 470, 2, -1, 29, true},
      {"BlueFormInit", "BLUE_FORM", XS_KIND_MDI_CHILD_FORM, 737, 404, 2, 0, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builder);
    Run("CONSOLE_INIT()");
    Run("SETFORMCAPTION('Касса')");
    notices.clear();
    HWND window = 0;
    const std::string builder = c.builder;
    if (builder == "blueCreateForm4SHELL") {
      window = Made(LibraryFn<HWND (*)(DynVMSession*, HWND)>("blueCreateForm4SHELL")(vm, client));
    } else if (builder == "BlueFormInit") {
      xsControl* form = LibraryFn<xsControl* (*)(DynVMSession*)>("BlueFormInit")(vm);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->hwnd, 0u) << "made, not yet a window";
      ASSERT_EQ(LibraryFn<int32_t (*)(xsControl*)>("BlueFormCreate")(form), 1);
      window = Made(form->hwnd);
    } else {
      window = Made(LibraryFn<HWND (*)(DynVMSession*)>(c.builder)(vm));
    }
    ASSERT_NE(window, 0u);
    xsControl* form = RecordOf(window);
    EXPECT_EQ(NameOf(form), c.name);
    EXPECT_EQ(form->kind, c.kind);
    EXPECT_EQ(form->width, c.width);
    EXPECT_EQ(form->height, c.height);
    EXPECT_EQ(gdi::GetParent(window), c.kind == XS_KIND_MDI_CHILD_FORM ? client : 0u);
    ASSERT_EQ(form->childCount, c.children);
    gdi::RECT area;
    gdi::GetClientRect(window, &area);
    xsControl* control = form->children[0];
    EXPECT_EQ(control->width, area.right - c.widthLess);
    EXPECT_EQ(control->height, area.bottom - c.heightLess);
    EXPECT_EQ(uintptr_t(vm->hostConsole), control->hwnd);
    EXPECT_EQ(notices.size(), c.announced ? 1u : 0u);
    // The shell's variant takes no caption and passes no focus; the others do both.
    const char* caption = reinterpret_cast<xsForm*>(form)->caption;
    if (builder == "blueCreateForm4SHELL") {
      EXPECT_EQ(caption, nullptr);
      EXPECT_EQ(form->onGotFocus, nullptr);
    } else {
      EXPECT_EQ(Utf8(caption ? caption : ""), "Касса");
      EXPECT_NE(form->onGotFocus, nullptr);
    }
    gdi::DestroyWindow(window);
    Drain();
  }
}

TEST_F(BlueForms, BuildersRefuseWhatTheyCannotShow) {
  auto shellForm = LibraryFn<HWND (*)(DynVMSession*, HWND)>("blueCreateForm4SHELL");
  EXPECT_EQ(shellForm(nullptr, client), 0u);
  EXPECT_EQ(shellForm(vm, 0), 0u);
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("blueCreateForm")(nullptr), 0u);
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("blueCreateConsoleForm")(nullptr), 0u);
  EXPECT_EQ(LibraryFn<int32_t (*)(xsControl*)>("BlueFormCreate")(nullptr), 0);
  EXPECT_TRUE(notices.empty());
  // Without an MDI client to stand in, the child form is not made and nothing of it is left.
  mainForm.mdiClient = 0;
  Run("CONSOLE_INIT()");
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("blueCreateForm")(vm), 0u);
  EXPECT_EQ(vm->hostConsole, reinterpret_cast<void*>(uintptr_t(42)));
  EXPECT_EQ(boxes.size(), 1u) << "the system's error text";
}

TEST_F(BlueForms, TheFooterListTakesItsColumnsOnceAndTwoRecordsFromTheText) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  auto columns = LibraryFn<int32_t (*)(uint32_t, const char*)>("DColsListView");
  auto fill = LibraryFn<int32_t (*)(uint32_t, const char*)>("DFillListView");
  EXPECT_EQ(columns(control, "Name;120;Sum"), 0) << "no list yet";
  ASSERT_EQ(LibraryFn<int32_t (*)(uint32_t, int32_t)>("DCreateListView")(control, 0), 1);
  xsBlue* blue = reinterpret_cast<xsBlue*>(RecordOf(control));
  ASSERT_NE(blue, nullptr);
  xsControl* list = blue->footer;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(NameOf(list), "PODVAL");
  double cw = 0, ch = 0;
  LibraryFn<gdi::HFONT (*)(DynVMSession*, double*, double*)>("BridgeTestCellSize")(vm, &cw, &ch);
  EXPECT_EQ(list->height, int(4 * ch));
  EXPECT_EQ(list->y, blue->ctl.height - int(4 * ch));
  EXPECT_EQ(list->width, blue->ctl.width);
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t, int32_t)>("DCreateListView")(control, 0), 1);
  EXPECT_EQ(blue->ctl.childCount, 1) << "made once";

  EXPECT_EQ(columns(control, "Name;120;Sum"), 1);
  xsColumns* made = reinterpret_cast<xsGrid*>(list)->columns;
  ASSERT_EQ(made->count, 2);
  // The grid fits its columns to its width in the proportion they were given.
  EXPECT_DOUBLE_EQ(made->columns[0]->width / made->columns[1]->width, 120.0 / 100.0);
  EXPECT_EQ(Utf8(made->columns[0]->headers[0]), "Name");
  EXPECT_EQ(Utf8(made->columns[1]->headers[0]), "Sum");
  EXPECT_EQ(made->columns[0]->dataWidth, 36);
  columns(control, "Other;5;More;6;Third");
  EXPECT_EQ(made->count, 2) << "a second call changes nothing";

  arsSet* set = static_cast<arsSet*>(list->ownerObject);
  struct Case {
    std::string text;
    std::vector<std::string> fields;  // record 1, then record 2
  } cases[] = {
      {"A\x01" "B\x01" "C\x01" "D\x01", {"A", "B", "C", "D"}},
      {"A\x01" "B\x01" "C", {"A", "B", "", ""}},
      {"\x01" "B\x01" "\x01" "D\x01" "extra\x01", {"", "B", "", "D"}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string before = c.text;
    EXPECT_EQ(fill(control, c.text.c_str()), 1);
    EXPECT_EQ(c.text, before) << "the caller's text stays as it was";
    EXPECT_EQ(LibraryFn<int (*)(arsSet*)>("arsRecCount")(set), 2);
    std::vector<std::string> got;
    for (int record = 1; record <= 2; ++record)
      for (int field = 1; field <= 2; ++field) got.emplace_back(LibraryFn<char* (*)(arsSet*, int, int)>("arsGetDataPtr")(set, record, field));
    EXPECT_EQ(got, c.fields);
  }
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t)>("DHideListView")(control), 1);
  EXPECT_FALSE(gdi::IsWindowVisible(list->hwnd));
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t)>("DVisibleListView")(control), 1);
  EXPECT_TRUE(gdi::IsWindowVisible(list->hwnd));
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t)>("DFocusListView")(control), 1);
  EXPECT_EQ(gdi::GetFocus(), list->hwnd);
}

TEST_F(BlueForms, MenuItemsAndButtonsAreEnabledAndGreyedWithoutABox) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  auto enableMenu = LibraryFn<int32_t (*)(uint32_t, int32_t, int32_t)>("denablemenu");
  auto enableButton = LibraryFn<int32_t (*)(uint32_t, int32_t, int32_t)>("denablebutton");
  xsControl* button = RecordOf(window)->children[1];
  auto exportFlags = [&] {
    menus.clear();
    Click(button->hwnd);
    return menus.empty() ? ~0u : menus[0][1].flags & (gdi::MF_GRAYED | gdi::MF_DISABLED);
  };
  EXPECT_EQ(enableMenu(control, 301, 1), 1);
  EXPECT_EQ(exportFlags(), 0u);
  EXPECT_EQ(enableMenu(control, 301, 0), 1);
  EXPECT_EQ(exportFlags(), gdi::MF_GRAYED | gdi::MF_DISABLED);
  EXPECT_EQ(enableMenu(control, 4242, 1), 0) << "no menu has the item";

  EXPECT_EQ(enableButton(control, 2612, 0), 1);
  EXPECT_FALSE(gdi::IsWindowEnabled(button->hwnd));
  EXPECT_EQ(enableButton(control, 2612, 1), 1);
  EXPECT_TRUE(gdi::IsWindowEnabled(button->hwnd));
  EXPECT_EQ(enableButton(control, 4242, 1), 0);
  EXPECT_TRUE(boxes.empty());

  // An id that is no console control of a console form reaches nothing.
  for (uint32_t other : {0u, 42u, uint32_t(window), uint32_t(button->hwnd)}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(enableMenu(other, 301, 1), 0);
    EXPECT_EQ(enableButton(other, 2612, 1), 0);
    EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t, int32_t)>("DCreateListView")(other, 0), 0);
    EXPECT_EQ(LibraryFn<int32_t (*)(DynVMSession*, uint32_t, int32_t)>("dsetcursor")(vm, other, 1), 0);
  }
}

TEST_F(BlueForms, HidingButtonsKeepsTheFirstAndFreesTheRest) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  EXPECT_EQ(addButton(vm, control, "Two", 2, 0, nullptr, "", 1), 1);
  EXPECT_EQ(addButton(vm, control, "Three", 3, 0, nullptr, "", 1), 1);
  EXPECT_EQ(addButton(nullptr, control, "None", 4, 0, nullptr, "", 1), 0);
  EXPECT_EQ(addButton(vm, 0, "None", 4, 0, nullptr, "", 1), 0);
  xsControl* form = RecordOf(window);
  ASSERT_EQ(form->childCount, 4);
  const HWND second = form->children[2]->hwnd, third = form->children[3]->hwnd;
  LibraryFn<void (*)(uint32_t)>("DEndAddButtons")(control);
  EXPECT_EQ(form->children[1]->x, 737 - 93 - 10);
  EXPECT_EQ(form->children[2]->x, 737 - 2 * 93 - 10);
  EXPECT_EQ(form->children[3]->x, 737 - 3 * 93 - 10);
  LibraryFn<void (*)(DynVMSession*, uint32_t)>("dhidebuttons")(vm, control);
  Drain();
  ASSERT_EQ(form->childCount, 2);
  EXPECT_EQ(CaptionOf(form->children[1]), "Свойства");
  EXPECT_EQ(form->children[1]->x, 737 - 93);
  EXPECT_FALSE(gdi::IsWindow(second));
  EXPECT_FALSE(gdi::IsWindow(third));
}

TEST_F(BlueForms, TheMemoIsMadeOnceAndPlacedInCells) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  auto createMemo = LibraryFn<int32_t (*)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char*)>(
      "DCreateMemo");
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t)>("DHideMemo")(control), 0) << "no memo yet";
  ASSERT_EQ(createMemo(control, 2, 3, 10, 40, 0, 0, "first\r\nsecond"), 1);
  xsBlue* blue = reinterpret_cast<xsBlue*>(RecordOf(control));
  xsControl* memo = blue->memo;
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(NameOf(memo), "MEMO");
  double cw = 0, ch = 0;
  LibraryFn<gdi::HFONT (*)(DynVMSession*, double*, double*)>("BridgeTestCellSize")(vm, &cw, &ch);
  EXPECT_EQ(memo->x, int(3 * cw));
  EXPECT_EQ(memo->y, int(2 * ch));
  EXPECT_EQ(memo->width, int(cw * 40) + 1);
  EXPECT_EQ(memo->height, int(ch * 10));
  auto* m = reinterpret_cast<xsMemo*>(memo);
  ASSERT_EQ(m->lineCount, 2);
  EXPECT_STREQ(m->lines[1]->text, "second");
  EXPECT_TRUE(gdi::IsWindowVisible(memo->hwnd));

  ASSERT_EQ(createMemo(control, 1, 1, 5, 20, 0, 0, "again"), 1);
  EXPECT_EQ(blue->memo, memo) << "the control's memo is reused";
  EXPECT_EQ(blue->ctl.childCount, 1);
  EXPECT_EQ(m->lineCount, 1);
  EXPECT_EQ(memo->x, int(cw));
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t)>("DHideMemo")(control), 1);
  EXPECT_FALSE(gdi::IsWindowVisible(memo->hwnd));

  // The memo keeps its cells when the console's cells change.
  gdi::RECT outer;
  gdi::GetWindowRect(window, &outer);
  gdi::MoveWindow(window, 0, 0, 900, 500, gdi::TRUE);
  Drain();
  LibraryFn<gdi::HFONT (*)(DynVMSession*, double*, double*)>("BridgeTestCellSize")(vm, &cw, &ch);
  EXPECT_EQ(memo->x, int(1 * cw));
  EXPECT_EQ(memo->width, int(cw * 20) + 1);
  EXPECT_EQ(memo->height, int(ch * 5));
}

TEST_F(BlueForms, TheCaretAndTheMouseCellOfTheControl) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  double cw = 0, ch = 0;
  LibraryFn<gdi::HFONT (*)(DynVMSession*, double*, double*)>("BridgeTestCellSize")(vm, &cw, &ch);
  gdi::SendMessage(control, gdi::WM_LBUTTONDOWN, gdi::MK_LBUTTON, gdi::MAKELPARAM(100, 50));
  EXPECT_EQ(LibraryFn<int32_t (*)(DynVMSession*, uint32_t)>("dmouserow")(vm, control), int(50 / ch));
  EXPECT_EQ(LibraryFn<int32_t (*)(DynVMSession*, uint32_t)>("dmousecol")(vm, control), int(100 / cw));
  EXPECT_EQ(Run("Keys(2)"), "C:1002,0");

  xsBlueCaretRecord* caret = reinterpret_cast<xsBlue*>(RecordOf(control))->caret;
  EXPECT_EQ(LibraryFn<int32_t (*)(DynVMSession*, uint32_t, int32_t, int32_t)>("dsetpos")(vm, control, 3, 7), 1);
  EXPECT_EQ(caret->row, 3);
  EXPECT_EQ(caret->column, 7);
  EXPECT_EQ(caret->positionSet, 1);
  EXPECT_EQ(LibraryFn<int32_t (*)(DynVMSession*, uint32_t, int32_t)>("dsetcursor")(vm, control, 2), 1);
  EXPECT_EQ(caret->shape, 2);
  EXPECT_EQ(caret->shown, 1);
  EXPECT_EQ(caret->height, 2);
  EXPECT_EQ(caret->x, int(7 * cw));
  EXPECT_EQ(caret->y, int(4 * ch - 2) - 2);
  EXPECT_EQ(LibraryFn<int32_t (*)(DynVMSession*, uint32_t, int32_t)>("dsetcursor")(vm, control, 0), 1);
  EXPECT_EQ(caret->shown, 0);
}

TEST_F(BlueForms, TheFormGoesWithItsConsoleAndLeavesNothingBehind) {
  const HWND window = Build("blueCreateForm");
  ASSERT_NE(window, 0u);
  const uint32_t control = ControlOf(window);
  gdi::DestroyWindow(window);
  Drain();
  EXPECT_FALSE(gdi::IsWindow(control));
  EXPECT_EQ(vm->hostConsole, nullptr);
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("BridgeTestConsoleWindowOf")(vm), 0u);
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t, int32_t, int32_t)>("denablebutton")(control, 2612, 1), 0);
  LibraryFn<void (*)(uint32_t)>("DEndAddButtons")(control);
  EXPECT_EQ(LibraryFn<int32_t (*)(uint32_t, int32_t)>("DCreateListView")(control, 0), 0);
}

// The script's own steps through the forwarders, answered by the bridge's own callbacks: the
// console control shows the screen after each repaint.
TEST_F(BlueForms, AScriptDrivesItsConsoleFormThroughTheBridgesOwnCallbacks) {
  BindOwnCallbacks();
  const std::string made = Run("FormStart()");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  const HWND window = Made(HWND(std::stoul(made.substr(2))));
  ASSERT_TRUE(gdi::IsWindow(window));
  xsControl* form = RecordOf(window);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->childCount, 1) << "the console form has no buttons of its own";
  const HWND control = form->children[0]->hwnd;
  gdi::RECT area;
  gdi::GetClientRect(control, &area);
  Drain();
  EXPECT_TRUE(Surface(control) == Rendered(vm, area.right, area.bottom));
  ExpectGolden(Surface(control), "blueform-console-1.png", 0);

  EXPECT_EQ(Run("FormMore()"), "L:.T.");
  EXPECT_FALSE(Surface(control) == Rendered(vm, area.right, area.bottom)) << "not shown before the repaint";
  Drain();
  EXPECT_TRUE(Surface(control) == Rendered(vm, area.right, area.bottom));
  ExpectGolden(Surface(control), "blueform-console-2.png", 0);

  ASSERT_EQ(form->childCount, 2);
  EXPECT_EQ(CaptionOf(form->children[1]), "Готово");
  xsBlue* blue = reinterpret_cast<xsBlue*>(form->children[0]);
  ASSERT_NE(blue->footer, nullptr);
  arsSet* set = static_cast<arsSet*>(blue->footer->ownerObject);
  EXPECT_STREQ(LibraryFn<char* (*)(arsSet*, int, int)>("arsGetDataPtr")(set, 2, 2), "D");
  EXPECT_TRUE(fakeshell::TakeCalls().empty()) << "the shell was not asked";
  EXPECT_TRUE(TakeBoxes().empty());
  Click(form->children[1]->hwnd);
  EXPECT_EQ(Run("Keys(1)"), "C:13");
}

// CHILD_FORM_DESTROY on a console form closes the form with its buttons; the session keeps its
// console without a window.
TEST_F(BlueForms, AScriptThatEndsItsConsoleFormClosesItWithItsButtons) {
  BindOwnCallbacks();
  const std::string made = Run("FormEndedByScript()");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  const HWND window = Made(HWND(std::stoul(made.substr(2))));
  Drain();
  EXPECT_FALSE(gdi::IsWindow(window));
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("BridgeTestConsoleWindowOf")(vm), 0u);
  EXPECT_EQ(vm->hostConsole, nullptr);
}

// Runs a block on a script thread of its own, whose session ends when the block returns, serving
// the script's requests to the UI thread meanwhile (the queued close is not served: it waits for
// this thread's events). Answers the console form the host's main window last heard of.
HWND RunOnOwnThread(const char* block, const std::vector<std::pair<uintptr_t, intptr_t>>& notices) {
  static std::atomic<int> ends;
  ends = 0;
  auto counted = [](DynVMSession*, void*) { ++ends; };
  vmAddSessionEndListener(counted, nullptr);
  const size_t before = notices.size();
  EXPECT_EQ(dynvmRunThread(block, nullptr, nullptr), 1);
  for (int i = 0; i < 1000 && ends == 0; ++i) {
    ui::processRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  vmRemoveSessionEndListener(counted, nullptr);
  EXPECT_EQ(ends.load(), 1);
  EXPECT_EQ(notices.size(), before + 1);
  return notices.size() > before ? HWND(notices.back().first) : 0;
}

// Serves this thread's events until the window has gone, for up to 30 s: bounded by time, not by
// passes, which a busy machine runs through before the closing call has even been queued.
void WaitUntilClosed(HWND window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (gdi::IsWindow(window) && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A script on a thread of its own that returns without closing its console form: its session
// ends on that thread; a key, a click, a resize and a repaint reaching the form after that call
// nothing, and the form closes by a queued call on the UI thread.
TEST_F(BlueForms, AFormWhoseScriptEndedWithoutClosingItClosesItself) {
  BindOwnCallbacks();
  const HWND window = Made(RunOnOwnThread("{|| FormStart() }", notices));
  ASSERT_TRUE(gdi::IsWindow(window));
  xsControl* form = RecordOf(window);
  ASSERT_NE(form, nullptr);
  const HWND control = form->children[0]->hwnd;
  gdi::SendMessage(control, gdi::WM_KEYDOWN, 'A', 0);
  gdi::SendMessage(control, gdi::WM_CHAR, 'a', 0);
  Click(control);
  gdi::SendMessage(window, gdi::WM_CLOSE, 0, 0);  // the close box asks the script for Esc
  gdi::MoveWindow(window, 0, 0, 900, 500, gdi::TRUE);
  gdi::InvalidateRect(control, nullptr, gdi::TRUE);
  gdi::MSG msg;
  while (gdi::PeekMessage(&msg, 0, gdi::WM_PAINT, gdi::WM_PAINT, gdi::PM_REMOVE)) gdi::DispatchMessage(&msg);
  WaitUntilClosed(window);
  EXPECT_FALSE(gdi::IsWindow(window));
  EXPECT_FALSE(gdi::IsWindow(control));
}

// A key the script bound through the kit on its form and console control runs both blocks while
// the session lives; once the script's thread ended its session with the form open, the key runs
// nothing (the blocks went with the session) and the form still closes.
TEST_F(BlueForms, KeysBoundThroughTheKitStopWithTheFormsSession) {
  BindOwnCallbacks();
  auto keyRuns = LibraryFn<int (*)()>("BridgeTestKeyRuns");
  constexpr gdi::WPARAM kF2 = 0x71;
  keyRuns();
  const std::string made = Run("FormWithKey()");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  const HWND live = Made(HWND(std::stoul(made.substr(2))));
  ASSERT_TRUE(gdi::IsWindow(live));
  gdi::SendMessage(ControlOf(live), gdi::WM_KEYDOWN, kF2, 0);
  EXPECT_EQ(keyRuns(), 2) << "the control's binding, then the form's";
  gdi::DestroyWindow(live);
  Drain();

  const HWND window = Made(RunOnOwnThread("{|| FormWithKey() }", notices));
  ASSERT_TRUE(gdi::IsWindow(window));
  const HWND control = ControlOf(window);
  EXPECT_EQ(RecordOf(window)->keyCount, 1);
  EXPECT_EQ(RecordOf(control)->keyCount, 1);
  // New sessions, one of which may take the ended session's address, are not reached either.
  DynVMSession* ended = RecordOf(window)->vm;
  std::vector<DynVMSession*> fresh;
  for (int i = 0; i < 16 && (fresh.empty() || fresh.back() != ended); ++i) fresh.push_back(dynvmCreate(0, 2));
  gdi::SendMessage(control, gdi::WM_KEYDOWN, kF2, 0);
  gdi::SendMessage(window, gdi::WM_KEYDOWN, kF2, 0);
  EXPECT_EQ(keyRuns(), 0);
  WaitUntilClosed(window);
  EXPECT_FALSE(gdi::IsWindow(window));
  EXPECT_FALSE(gdi::IsWindow(control));
  EXPECT_EQ(keyRuns(), 0);
  for (DynVMSession* session : fresh) dynvmSessionDestroy(session);
}

// One press of a key with its modifiers, as the user types it: what the script's INKEY gets.
struct TypedKey {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* text;  // UTF-8, as the window system gives it
  const char* xKey;  // the same press for xdotool ("" when it cannot type it)
  std::string codes;
};

// Presses and releases a key in a widget through Qt's events, as the window system hands them over.
void Type(QWidget* widget, const TypedKey& k) {
  QKeyEvent press(QEvent::KeyPress, k.key, k.mods, QString::fromUtf8(k.text));
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, k.key, k.mods, QString::fromUtf8(k.text));
  QCoreApplication::sendEvent(widget, &release);
}

bool CanTypeOnX() {
  return QGuiApplication::platformName() == "xcb" && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Whether the X server's keyboard has the key's letter: xdotool types a letter the layout lacks on a
// borrowed key code, which the program may not have learnt of yet.
bool LayoutHasLetter(const std::string& xKey, bool russianLayout) {
  const std::string last = xKey.substr(xKey.rfind('+') == std::string::npos ? 0 : xKey.rfind('+') + 1);
  if (last.rfind("Cyrillic_", 0) == 0) return russianLayout;
  if (last.size() == 1 && std::isalpha(static_cast<unsigned char>(last[0]))) return !russianLayout;
  return true;
}

// Shift, Ctrl and Alt reach the script with the codes of their keys, once per press: function
// keys, cursor keys, Tab and Enter, letters in both layouts (the Russian letters on their keys), ё
// and the numeric keypad. The control's own modifiers count, not the form's; a wheel turn after
// Alt+X is still Down. Under X the same presses are typed by xdotool as real key events.
TEST_F(BlueForms, ModifierKeysOfTheConsoleFormGiveTheirCodesOnce) {
  const std::vector<TypedKey> keys = {
      {Qt::Key_F1, Qt::NoModifier, "", "F1", "28"},
      {Qt::Key_F1, Qt::ShiftModifier, "", "shift+F1", "-10"},
      {Qt::Key_F1, Qt::ControlModifier, "", "ctrl+F1", "-20"},
      {Qt::Key_F1, Qt::AltModifier, "", "alt+F1", "-30"},
      {Qt::Key_F12, Qt::ShiftModifier, "", "shift+F12", "-43"},
      {Qt::Key_F5, Qt::ControlModifier, "", "ctrl+F5", "-24"},
      {Qt::Key_Home, Qt::ControlModifier, "", "ctrl+Home", "29"},
      {Qt::Key_Left, Qt::ShiftModifier, "", "shift+Left", "424"},
      {Qt::Key_Delete, Qt::AltModifier, "", "alt+Delete", "419"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "\t", "shift+Tab", "271"},
      {Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, "", "ctrl+shift+Tab", "423"},
      {Qt::Key_Return, Qt::NoModifier, "\r", "Return", "13"},
      {Qt::Key_Return, Qt::ShiftModifier, "\r", "shift+Return", "434"},
      {Qt::Key_Return, Qt::ControlModifier, "\n", "ctrl+Return", "10"},
      {Qt::Key_Backspace, Qt::AltModifier, "\b", "alt+BackSpace", "270"},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Escape", "27"},
      {Qt::Key_A, Qt::NoModifier, "a", "a", "97"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "shift+a", "65"},
      {Qt::Key_A, Qt::ControlModifier, "\x01", "ctrl+a", "501"},
      {Qt::Key_W, Qt::ControlModifier, "\x17", "ctrl+w", "23"},
      {Qt::Key_X, Qt::AltModifier, "x", "alt+x", "301"},
      {Qt::Key(0x424), Qt::NoModifier, "ф", "Cyrillic_ef", "244"},
      {Qt::Key(0x424), Qt::ShiftModifier, "Ф", "Cyrillic_EF", "212"},
      {Qt::Key(0x424), Qt::ControlModifier, "\x01", "ctrl+Cyrillic_ef", "501"},
      {Qt::Key(0x427), Qt::AltModifier, "ч", "alt+Cyrillic_che", "301"},
      {Qt::Key(0x401), Qt::NoModifier, "ё", "Cyrillic_io", "184"},
      {Qt::Key(0x401), Qt::ShiftModifier, "Ё", "Cyrillic_IO", "168"},
      {Qt::Key_1, Qt::KeypadModifier, "1", "", "49"},
      {Qt::Key_1, Qt::KeypadModifier | Qt::AltModifier, "1", "", "376"},
      {Qt::Key_0, Qt::KeypadModifier | Qt::AltModifier, "0", "", "385"},
      {Qt::Key_End, Qt::KeypadModifier, "", "KP_End", "6"},
      {Qt::Key_Asterisk, Qt::KeypadModifier, "*", "KP_Multiply", "42"},
  };
  BindOwnCallbacks();
  const std::string made = Run("CONSOLE_FORM_CREATE()");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  const HWND form = Made(HWND(std::stoul(made.substr(2))));
  const HWND control = ControlOf(form);
  QWidget* widget = gdi::widgetOf(control);
  ASSERT_NE(widget, nullptr);
  Drain();
  for (const TypedKey& k : keys) {
    SCOPED_TRACE(k.xKey[0] ? k.xKey : k.text);
    Type(widget, k);
    Drain();
    EXPECT_EQ(Run("Keys(2)"), "C:" + k.codes + ",0");
  }
  Type(widget, keys[20]);  // Alt+X, then the wheel
  Drain();
  gdi::SendMessage(control, gdi::WM_MOUSEWHEEL, gdi::MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(Run("Keys(3)"), "C:301,24,0");

  if (!CanTypeOnX()) return;
  // The real keyboard of the X server, through the form's window. The Russian letters are typed
  // when the server's layout is Russian, the Latin ones when it is not.
  const bool russianLayout = std::system("setxkbmap -query 2>/dev/null | grep -q '^layout: *ru'") == 0;
  gdi::SetForegroundWindow(form);
  gdi::SetFocus(control);
  widget->window()->activateWindow();
  Drain();
  const std::string window = std::to_string(widget->window()->winId());
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " >/dev/null 2>&1").c_str()), 0);
  for (const TypedKey& k : keys) {
    if (!k.xKey[0] || !LayoutHasLetter(k.xKey, russianLayout)) continue;
    SCOPED_TRACE(std::string("xdotool ") + k.xKey);
    ASSERT_EQ(std::system(("xdotool key --delay 0 " + std::string(k.xKey)).c_str()), 0);
    // Served until the key's release has arrived: X delivers on its own time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string got;
    do {
      QCoreApplication::processEvents();
      Drain();
      got = Run("NEXTKEY()");
    } while (got == "N:0" && std::chrono::steady_clock::now() < until);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(), Drain();
    EXPECT_EQ(Run("Keys(2)"), "C:" + k.codes + ",0");
  }
  // Letters typed faster than the script reads all wait for it, in order.
  const std::string burst = russianLayout ? "Cyrillic_ef Cyrillic_yeru Cyrillic_ve Cyrillic_a Cyrillic_pe Cyrillic_er"
                                          : "a s d f g h";
  ASSERT_EQ(std::system(("xdotool key --delay 0 " + burst).c_str()), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 200 && std::chrono::steady_clock::now() < until; ++i) {
    QCoreApplication::processEvents();
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Run("Keys(7)"), russianLayout ? "C:244,251,226,224,239,240,0" : "C:97,115,100,102,103,104,0");
}

// The test above again in a child on an X server of its own, once with the US and once with the
// Russian layout, so that real key events of the X server reach the console form. Skipped, saying
// why, where Xvfb, xdotool or setxkbmap is missing or no X server can start.
TEST(BlueFormsOnX, ModifierKeysTypedOnTheKeyboardOfAnXServer) {
  if (QGuiApplication::platformName() == "xcb") GTEST_SKIP() << "this process is the child on the X server";
  for (const char* tool : {"Xvfb", "xdotool", "setxkbmap"})
    if (!zorv::testing::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  char folder[] = "/tmp/zorv-blueform-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  struct Remove {
    std::string folder;
    ~Remove() { std::filesystem::remove_all(folder); }
  } remove{folder};
  zorv::testing::XServer x;
  std::string error;
  if (!x.start("1280x1024x24", std::string(folder) + "/display", &error))
    GTEST_SKIP() << "no X server could start " << error;
  const std::string display = x.display();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  for (const char* layout : {"us", "ru"}) {
    SCOPED_TRACE(layout);
    ASSERT_EQ(base::runProcess({"env", "DISPLAY=" + display, "setxkbmap", "-layout", layout}), 0);
    std::string out;
    const int code = base::runProcess({"env", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", self,
                                       "--gtest_filter=BlueForms.ModifierKeysOfTheConsoleFormGiveTheirCodesOnce"},
                                      &out);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  }
}

// ---- the script library's console window ----

class RunBdllWindow : public BlueForms {
 protected:
  using Create = xsControl* (*)(gdi::HINSTANCE, DynVMSession*, int32_t, int32_t, int32_t, int32_t, const char*);
  xsControl* Open(int width, int height) {
    xsControl* record = LibraryFn<Create>("xsRunBdllCreateForm")(0, vm, 10, 20, width, height, Cp("Библиотека").c_str());
    if (record) made.push_back(record->hwnd);
    return record;
  }
};

TEST_F(RunBdllWindow, ItsCellsFollowItsClientAreaAndItsRepaintsDoNotErase) {
  Run("CONSOLE_INIT()");
  xsControl* record = Open(800, 500);
  ASSERT_NE(record, nullptr);
  const HWND window = record->hwnd;
  EXPECT_EQ(record->isForm, 1);
  EXPECT_EQ(record->vm, vm);
  EXPECT_EQ(RecordOf(window), record);
  EXPECT_TRUE(gdi::IsWindowVisible(window));
  EXPECT_EQ(gdi::GetParent(window), 0u);
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("BridgeTestConsoleWindowOf")(vm), window);
  char caption[64] = {};
  gdi::GetWindowText(window, caption, sizeof caption);
  EXPECT_EQ(Utf8(caption), "Библиотека");

  // A client area of 800 x 500, whatever the frame takes.
  gdi::RECT area, outer;
  for (int tries = 0; tries < 3; ++tries) {
    gdi::GetClientRect(window, &area);
    gdi::GetWindowRect(window, &outer);
    if (area.right == 800 && area.bottom == 500) break;
    gdi::MoveWindow(window, 10, 20, outer.right - outer.left + 800 - area.right,
                    outer.bottom - outer.top + 500 - area.bottom, gdi::TRUE);
    Drain();
  }
  ASSERT_EQ(area.right, 800);
  ASSERT_EQ(area.bottom, 500);
  double cw = 0, ch = 0;
  gdi::HFONT font = LibraryFn<gdi::HFONT (*)(DynVMSession*, double*, double*)>("BridgeTestCellSize")(vm, &cw, &ch);
  EXPECT_DOUBLE_EQ(cw, 800 * (1 / 79.9));
  EXPECT_DOUBLE_EQ(ch, 500 * (1 / 24.8));
  gdi::LOGFONT face{};
  ASSERT_NE(gdi::GetObject(font, sizeof face, &face), 0);
  EXPECT_EQ(face.lfWidth, 10);
  EXPECT_EQ(face.lfHeight, 20);
  EXPECT_EQ(face.lfWeight, gdi::FW_BOLD);

  // The repaint notice paints the console over what is there, without the background first.
  Run("DISPOUTAT(2, 2, 'text')");
  Drain();
  gdi::recordWindow(window);
  gdi::SendMessage(window, kPaintNotice, 0, 0);
  Drain();
  const std::string log = gdi::windowLog(window);
  EXPECT_NE(log.find("BitBlt"), std::string::npos) << log;
  EXPECT_EQ(log.find("FillRect"), std::string::npos) << log;
  EXPECT_TRUE(Surface(window) == Rendered(vm, 800, 500));

  // Gone: the session forgets it, and its refreshes go nowhere.
  gdi::DestroyWindow(window);
  Drain();
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("BridgeTestConsoleWindowOf")(vm), 0u);
  Run("DISPOUTAT(3, 3, 'more')");
  LibraryFn<int32_t (*)(DynVMSession*, int32_t)>("BlueRefresh")(vm, 0);
  Drain();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RunBdllWindow, AWindowThatCannotBeMadeIsReportedInTwoBoxes) {
  Run("CONSOLE_INIT()");
  ASSERT_TRUE(gdi::UnregisterClass("xsForRunBdllWindowClass", 0));
  EXPECT_EQ(Open(400, 300), nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(boxes[1].caption, "Error");
  EXPECT_EQ(boxes[1].text, "Ошибка создания главного окна");
  EXPECT_EQ(LibraryFn<HWND (*)(DynVMSession*)>("BridgeTestConsoleWindowOf")(vm), 0u);
  EXPECT_EQ(LibraryFn<int32_t (*)()>("xsForRunBdllWindowClass")(), 1);
  boxes.clear();
  // A session without a console has nothing to show: no window and no box.
  Run("CONSOLE_TERM()");
  EXPECT_EQ(Open(400, 300), nullptr);
  EXPECT_TRUE(boxes.empty());
  Run("CONSOLE_INIT()");
  EXPECT_NE(Open(400, 300), nullptr);
}

}  // namespace
}  // namespace bridgetest
