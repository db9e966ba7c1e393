// Forms and their loops with a real script VM: a form built from what a .prg module gives, its
// key bindings run as script code blocks, the modal loop and its end, the application loop and
// the main form, the engine's stop, and what the shared window procedure does with messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "bridge/kit/tests/kittest.h"
#include "platform/base/paths.h"
#include "platform/ui/tests/watchdog.h"

namespace zorv::kit {
namespace {

using namespace std::chrono_literals;
using test::cp;
using test::newForm;
using test::shownBoxes;

// Runs forms, their message loops and the shared window procedures, partly with a script VM that
// loads the module below. Tests send or post messages, while slots such as onCreated, onCloseQuery
// and paint note what reaches them in globals or in the script's log, which the test then
// compares. The current application, the engine record, the message queue and the list of shown
// boxes outlive a single test. Counters are therefore cleared before use, and a quit or an
// application left behind would disturb the loop of a later test.
constexpr int VK_F2 = 0x71;

// The form of these tests comes from a script module: its caption, its button, its key bindings
// and its answer to a close.
const char* kModule = R"(
STATIC cLog := ""
STATIC nAsked := 0

FUNCTION KitLoad()
RETURN 0

FUNCTION FormSpec()
RETURN { "Заказ покупателя", "ok", "Записать" }

FUNCTION KitBlocks()
RETURN { {|o| Note("button"), 0}, {|o| Note("form"), 1}, {|o| Note("button again"), 5} }

FUNCTION Note(c)
  cLog := cLog + c + ";"
RETURN .T.

FUNCTION TakeLog()
  LOCAL c := cLog
  cLog := ""
RETURN c

FUNCTION MayClose()
  nAsked := nAsked + 1
RETURN nAsked > 1

FUNCTION Asked()
RETURN nAsked
)";

// The module file is written once for the suite, but each test loads it into a VM of its own,
// which TearDown destroys.
class ScriptForms : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvkit-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why it gets the string's writable buffer.
    folder = mkdtemp(pattern.data());
    // The script is written in code page 1251, in binary mode so no byte is altered. The stream is
    // a temporary, so the file is flushed and closed by the end of this statement, before a VM
    // reads it.
    std::ofstream(folder + "/kitform.prg", std::ios::binary) << base::utf8ToCp1251(kModule);
    vmSetScriptPath(folder.c_str());
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code doesn't throw, so a failed clean-up can't fail the suite.
    std::filesystem::remove_all(folder, ignored);
  }
  void SetUp() override {
    vm = dynvmCreate(0, 2);
    ASSERT_EQ(RunBdllFunction(vm, "kitform KitLoad"), 0) << vmLastError(vm);
  }
  void TearDown() override { dynvmSessionDestroy(vm); }

  // The result is a bare machine word whose meaning depends on the script function: a number, a
  // logical, a string pointer or an item pointer. The caller must cast it to match.
  intptr_t call(const char* function) {
    return ExecuteMethod(vm, nullptr, nullptr, function, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  // Holds the returned item beyond the call; pair each keep() with an xItemRelease while the VM
  // still lives.
  VMItem* keep(const char* function) { return gcGripGet(vm, reinterpret_cast<VMItem*>(call(function))); }
  // Copies the string at once. TakeLog also empties the log, so each check sees only what was
  // noted since the previous one.
  std::string takeLog() { return reinterpret_cast<const char*>(call("TakeLog")); }
  // Indexes count from 1: text(spec, 1) is the caption.
  std::string text(VMItem* array, size_t index) { return arrayGetCPtr(array, index); }

  static std::string folder;
  DynVMSession* vm = nullptr;
};
std::string ScriptForms::folder;

TEST_F(ScriptForms, AButtonBindingAnsweringZeroRunsTheFormsBindingToo) {
  VMItem* spec = keep("FormSpec");
  // Each element is a code block with two expressions: it runs Note and then answers its last
  // value, so the three answer 0, 1 and 5.
  VMItem* blocks = keep("KitBlocks");
  ASSERT_EQ(itemType(blocks), VM_IT_ARRAY);
  xsControl* form = newForm("Order", 300, 120);
  // text() returns a temporary, so the caption needs its own copy.
  as<xsForm>(form)->caption = copyText(text(spec, 1).c_str());
  form->vm = vm;
  xsControl* button = xsButtonInit(form, text(spec, 2).c_str(), text(spec, 3).c_str());
  xsControlMove(button, 10, 10, 100, 24, 0);
  button->vm = vm;
  // The binding names the key by the script's code, -1, while the message sent later carries the
  // virtual key 0x71. A null result means nothing was bound before.
  EXPECT_EQ(xsControlSetKey(button, -1, itemArrayGet(vm, blocks, 1)), nullptr);  // F2
  EXPECT_EQ(xsControlSetKey(form, -1, itemArrayGet(vm, blocks, 2)), nullptr);
  ASSERT_EQ(xsFormCreate(form), 1);
  char caption[64];
  GetWindowText(form->hwnd, caption, sizeof caption);
  EXPECT_EQ(base::cp1251ToUtf8(caption), "Заказ покупателя");
  EXPECT_EQ(base::cp1251ToUtf8(as<xsButton>(button)->caption), "Записать");

  SetFocus(button->hwnd);
  SendMessage(button->hwnd, WM_KEYDOWN, VK_F2, 0);
  // The button's block answered 0, so the key went on to the form's binding, in that order.
  EXPECT_EQ(takeLog(), "button;form;");
  // A character before the key leaves F2 a key (not the character 'q' it would be as one).
  SendMessage(button->hwnd, WM_CHAR, 'a', 0);
  SendMessage(button->hwnd, WM_KEYDOWN, VK_F2, 0);
  EXPECT_EQ(takeLog(), "button;form;");
  // Bound again to a block that answers 5: the form's binding stays quiet.
  VMItem* old = xsControlSetKey(button, -1, itemArrayGet(vm, blocks, 3));
  ASSERT_NE(old, nullptr);
  // Rebinding hands the former block back, and the caller has to release it.
  xItemRelease(vm, old);
  SendMessage(button->hwnd, WM_KEYDOWN, VK_F2, 0);
  EXPECT_EQ(takeLog(), "button again;");
  // The form's own key runs only its own binding.
  SendMessage(form->hwnd, WM_KEYDOWN, VK_F2, 0);
  EXPECT_EQ(takeLog(), "form;");
  DestroyWindow(form->hwnd);
  // Both arrays came from keep() and must be released before TearDown destroys the VM.
  xItemRelease(vm, spec);
  xItemRelease(vm, blocks);
}

// The close query asks the script; the first answer is no.
int askScript(xsControl* form, int, int* cancel) {
  // MayClose counts its calls and answers nAsked > 1: false for the first, true from the second
  // on.
  intptr_t may = ExecuteMethod(form->vm, nullptr, nullptr, "MayClose", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0);
  // The refusal travels through cancel; the return value is 1 either way.
  if (!may) *cancel = 1;
  return 1;
}

// A timer callback receives no pointer of ours, so the window reaches it through this global.
HWND modalWindow = 0;
void CALLBACK_closeThrice(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer repeats until it is killed; without this, three more closes would be posted at every
  // tick.
  KillTimer(0, id);
  // All three are queued before the first is handled. The first is refused, the second ends the
  // run, and the third is allowed as well but must not post a second end.
  for (int i = 0; i < 3; ++i) PostMessage(modalWindow, WM_CLOSE, 0, 0);
}

int startClosing(xsControl* form) {
  modalWindow = form->hwnd;
  // A quit arrives while the modal loop runs; then, later, three closes.
  PostQuitMessage(3);
  // The callback runs only when a loop dispatches the timer message, so the closes are posted from
  // inside the modal loop.
  SetTimer(0, 0, 1, CALLBACK_closeThrice);
  return 1;
}

TEST_F(ScriptForms, AModalCloseEndsTheLoopOnceAndACancelIsHonoured) {
  // The modal run blocks until its loop ends, hence the limit of 60 seconds.
  ui::test::Watchdog watchdog(60s);
  xsApplication* app = ApplicationCreate(1);
  ASSERT_NE(app, nullptr);
  xsAppZorv(app);
  xsControl* form = newForm("Modal", 200, 100);
  form->kind = XS_KIND_MODAL_FORM;
  form->vm = vm;
  form->onCloseQuery = askScript;
  form->onCreated = startClosing;
  // There is no xsFormCreate before this: the run makes the window itself, which calls
  // startClosing, and then loops until a close is allowed.
  EXPECT_EQ(ApplicationRunModal(app, form), 1);
  // Refused once, allowed twice: the end of the run was posted once only.
  EXPECT_EQ(call("Asked"), 3);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, XS_MODAL_END, XS_MODAL_END, PM_REMOVE));
  // The end of a modal run leaves the window and the record to the caller, who can still read the
  // form before closing it.
  ASSERT_TRUE(IsWindow(form->hwnd));
  EXPECT_EQ(as<xsForm>(form)->modal, 0);
  EXPECT_EQ(app->modalDepth, 0);
  // The quit that the modal loop took is there again for the loop outside.
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The exit code given to PostQuitMessage survives being taken and posted again.
  EXPECT_EQ(msg.wParam, 3u);
  // The host closes the form; no query now.
  HWND hwnd = form->hwnd;
  // The record goes with the window, so the handle was copied beforehand and form must not be used
  // after this.
  xsFormClose(form);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(call("Asked"), 3);
  EXPECT_EQ(app->forms, nullptr);
  xsAppZorv(nullptr);
  ApplicationFree(&app);
}

int idleCalls = 0;
void countIdle(xsApplication*, int* zero) {
  EXPECT_EQ(*zero, 0);
  ++idleCalls;
}

TEST(Applications, TheMainFormsEndEndsTheApplicationLoop) {
  ui::test::Watchdog watchdog(60s);
  xsApplication* app = ApplicationCreate(0);
  // Made current before the forms are created, so that they join this application's list.
  xsAppZorv(app);
  xsControl* other = newForm("Other", 100, 50);
  xsControl* main = newForm("Main", 200, 100);
  app->mainForm = main;
  app->onFirstIdle = countIdle;
  idleCalls = 0;
  ASSERT_EQ(xsFormCreate(other), 1);
  ASSERT_EQ(xsFormCreate(main), 1);
  EXPECT_EQ(app->forms, main);  // newest first
  EXPECT_EQ(main->next, other);
  // Another form's end posts no quit.
  xsFormClose(other);
  MSG msg;
  // Only looks for a quit and leaves the queue as it is.
  EXPECT_FALSE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  HWND mainWindow = main->hwnd;
  // Posted before the loop starts; it waits in the queue until ApplicationRun takes it.
  PostMessage(mainWindow, WM_CLOSE, 0, 0);
  // The run sets the pointer it is given to null. With this copy passed, app keeps its old value
  // and must not be followed afterwards.
  xsApplication* running = app;
  EXPECT_EQ(ApplicationRun(&running), 0);
  EXPECT_EQ(running, nullptr);  // freed by the loop's end
  EXPECT_FALSE(IsWindow(mainWindow));
  EXPECT_EQ(idleCalls, 1);
  EXPECT_EQ(EngineGet()->applications, nullptr);
  EXPECT_EQ(xsAppZorv(nullptr), 1);
}

int stops = 0;
void countStop(DynVMSession*) { ++stops; }
int queried = 0;
int refuse(xsControl*, int, int* cancel) {
  ++queried;
  *cancel = 1;
  return 1;
}

TEST(Applications, EngineStopFreesEveryApplicationAndClosesItsFormsWithoutAsking) {
  shownBoxes().clear();
  EXPECT_EQ(ApplicationCreate(2), nullptr);
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].text, cp("Тип приложения SDI не реализован!"));
  xsApplication* first = ApplicationCreate(0);
  xsApplication* second = ApplicationCreate(0);
  // Starting the engine is refused while an application exists, and the refusal shows a box, the
  // second one counted.
  EXPECT_EQ(EngineInit(0), 0);  // applications exist
  ASSERT_EQ(shownBoxes().size(), 2u);
  EXPECT_EQ(shownBoxes()[1].text, std::string(28, 'A'));
  stops = queried = 0;
  first->onStop = second->onStop = countStop;
  // The form made next belongs to the second application; the first has none, and both must still
  // be stopped.
  xsAppZorv(second);
  xsControl* form = newForm("Stopped", 100, 50);
  form->onCloseQuery = refuse;
  ASSERT_EQ(xsFormCreate(form), 1);
  HWND hwnd = form->hwnd;
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  test::drain();
  EXPECT_TRUE(IsWindow(hwnd));  // refused
  // Shows that the slot really refuses an ordinary close, so the unchanged count after EngineStop
  // means the query was skipped.
  EXPECT_EQ(queried, 1);
  EXPECT_EQ(EngineStop(), 1);  // and the test goes on: no process ends
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(queried, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(EngineGet()->applications, nullptr);
  // With no application left the engine can be started again.
  EXPECT_EQ(EngineInit(0), 1);
}

TEST(Loops, DoEventsLeavesAQuitForTheLoopThatWaitsForIt) {
  xsControl* form = newForm("Events", 100, 50);
  ASSERT_EQ(xsFormCreate(form), 1);
  int closes = 0;
  form->onCloseQuery = [](xsControl* f, int, int* cancel) {
    // The lambda has no capture, so the form's ownerObject carries the address of the test's local
    // counter.
    ++*static_cast<int*>(f->ownerObject);
    *cancel = 1;
    return 1;
  };
  form->ownerObject = &closes;
  // The quit is already pending when the close is posted: DoEvents has to handle the close without
  // consuming the quit.
  PostQuitMessage(9);
  PostMessage(form->hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(DoEvents(), 0);
  EXPECT_EQ(closes, 1);
  MSG msg;
  // GetMessage returns 0 for a quit and removes it, so none is left for the next test.
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.wParam, 9u);
  form->onCloseQuery = nullptr;
  xsFormClose(form);
}

TEST(Forms, AResizeMovesAndStretchesChildrenByTheirAnchors) {
  xsControl* form = newForm("Anchored", 300, 200);
  xsControl* corner = xsButtonInit(form, "corner", "c");
  xsControl* stretch = xsButtonInit(form, "stretch", "s");
  xsControlMove(corner, 200, 150, 50, 20, 0);
  xsControlMove(stretch, 10, 10, 100, 50, 0);
  // With 12 a child keeps its size and follows the right and bottom edges: 200 + 40 = 240 and 150
  // + 20 = 170. With 15, below, it stays in place and stretches: 100 + 40 = 140 and 50 + 20 = 70.
  corner->anchor = 12;
  stretch->anchor = 15;
  ASSERT_EQ(xsFormCreate(form), 1);
  RECT window, client;
  GetWindowRect(form->hwnd, &window);
  GetClientRect(form->hwnd, &client);
  // MoveWindow takes the outer size, yet the sums start from the client size. The growth is
  // exactly 40 by 20 only because the form's client area fills its window, as lastClientWidth
  // confirms: 300 + 40 = 340.
  MoveWindow(form->hwnd, window.left, window.top, client.right + 40, client.bottom + 20, TRUE);
  EXPECT_EQ(corner->x, 240);
  EXPECT_EQ(corner->y, 170);
  EXPECT_EQ(stretch->width, 140);
  EXPECT_EQ(stretch->height, 70);
  RECT r;
  // The window itself must have the new size, not only the record.
  GetClientRect(stretch->hwnd, &r);
  EXPECT_EQ(r, (RECT{0, 0, 140, 70}));
  EXPECT_EQ(as<xsForm>(form)->lastClientWidth, 340);
  DestroyWindow(form->hwnd);
}

std::vector<std::pair<UINT, LPARAM>> hostHeard;
LRESULT hostWindow(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  // Notes this one message and passes every message on to the default procedure.
  if (m == 1231) hostHeard.push_back({m, l});
  return DefWindowProc(hwnd, m, w, l);
}

TEST(Forms, AFormOfAnApplicationTellsTheHostsMainWindow) {
  // Static, so the class is registered once even if the test is repeated in the same process.
  static bool registered = registerKitClass("KitTestHost", 0, hostWindow, 0, 0);
  ASSERT_TRUE(registered);
  HWND host = CreateWindowEx(0, "KitTestHost", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EngineGet()->mainWindow = host;
  xsApplication* app = ApplicationCreate(0);
  xsAppZorv(app);
  xsControl* form = newForm("Told", 100, 50);
  hostHeard.clear();
  ASSERT_EQ(xsFormCreate(form), 1);
  EXPECT_EQ(hostHeard, (std::vector<std::pair<UINT, LPARAM>>{{1231, 2612}}));
  // Disabling the application disables its forms' windows.
  EXPECT_EQ(ApplicationDisable(app), form);
  EXPECT_FALSE(IsWindowEnabled(form->hwnd));
  xsAppZorv(nullptr);
  const HWND formWindow = form->hwnd;
  ApplicationFree(&app);  // closes the form: the record is gone
  EXPECT_FALSE(IsWindow(formWindow));
  // Cleared before the host is destroyed, so that forms of later tests don't address a dead
  // window.
  EngineGet()->mainWindow = 0;
  DestroyWindow(host);
}

TEST(Forms, IconsAndTheGreyPaint) {
  QTemporaryDir dir;
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(dir.filePath("form.ico")));
  xsControl* form = newForm("Iconic", 120, 60);
  ASSERT_EQ(xsFormCreate(form), 1);
  EXPECT_EQ(xsFormSetIcon(form, dir.filePath("form.ico").toStdString().c_str()), 1);
  EXPECT_NE(as<xsForm>(form)->icon, 0u);
  EXPECT_FALSE(widgetOf(form->hwnd)->windowIcon().isNull());
  // A recording context keeps the drawing calls as text, so the paint can be checked without
  // reading pixels.
  HDC dc = CreateRecordingDC(200, 100);
  EXPECT_EQ(xsFromPaint(form, dc), 1);
  RECT window;
  GetWindowRect(form->hwnd, &window);
  // The fill starts at 0,0 and takes the window's width and height, not its place on the screen.
  const std::string fill = "FillRect({0,0," + std::to_string(window.right - window.left) + "," +
                           std::to_string(window.bottom - window.top) + "},brush(#646464))";
  EXPECT_NE(logText(*recordingLog(dc)).find(fill), std::string::npos) << logText(*recordingLog(dc));
  DeleteDC(dc);
  DestroyWindow(form->hwnd);
}

// The build draws the icon beside the programs: a form and the MDI main window show it.
TEST(Forms, FormsShowTheProgramsIconThatTheBuildDraws) {
  // Checked first, so a missing icon file is told apart from a form that fails to load it.
  ASSERT_TRUE(base::findExisting(base::joinPath(base::programFolder(), "Imgs/zorv.ico")));
  xsControl* form = newForm("Iconic", 120, 60);
  ASSERT_EQ(xsFormCreate(form), 1);
  EXPECT_NE(as<xsForm>(form)->icon, 0u);
  EXPECT_FALSE(widgetOf(form->hwnd)->windowIcon().isNull());
  DestroyWindow(form->hwnd);
  xsControl* main = xsMdiMainInit();
  main->width = 300, main->height = 200;
  ASSERT_EQ(xsMdiMainCreate(0, main), main);
  EXPECT_NE(as<xsForm>(main)->icon, 0u);
  DestroyWindow(main->hwnd);
}

TEST(Forms, StylesAndSetupRefusals) {
  EXPECT_EQ(xsFormInit(""), nullptr);
  EXPECT_EQ(xsFormInit(nullptr), nullptr);
  xsControl* form = newForm("Styled", 100, 50);
  EXPECT_EQ(xsFormSetStyle(form, 2), 1);
  EXPECT_EQ(*as<xsForm>(form)->styleBrush, resources().formBrushes[2]);
  // An unknown style is refused and the brush chosen before stays.
  EXPECT_EQ(xsFormSetStyle(form, 3), 0);
  EXPECT_EQ(*as<xsForm>(form)->styleBrush, resources().formBrushes[2]);
  EXPECT_EQ(xsFormSetIcon(form, "/no/such/icon.ico"), 0);
  EXPECT_EQ(xsFormCreate(nullptr), 0);
  // This form never had a window whose end would free it, so the record is freed directly.
  xsControlFree(form);
}

// Records what a control's slots receive.
std::vector<std::string>& heard() {
  static std::vector<std::string> h;
  return h;
}
int noteWheel(xsControl* c, int key) {
  heard().push_back("wheel " + std::to_string(key) + " ctrl " + std::to_string(c->ctrlDown));
  return 1;
}
// Notes the call and still draws the label, because the test also looks for its text in the
// window's log.
int noteLabelPaint(xsControl* c, HDC dc) {
  heard().push_back("label");
  return xsLabelDraw(c, dc);
}
// Runs as onCreated, so recording starts before the first paint.
int recordForm(xsControl* form) {
  recordWindow(form->hwnd);
  return 1;
}

TEST(WindowProcedures, AWheelTurnIsKey38Or40InBothProcedures) {
  heard().clear();
  HWND frame = CreateWindowEx(0, "xsMDIControlWindowClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0, nullptr);
  HWND client = CreateWindowEx(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, 0, 0, nullptr);
  xsControl* child = newForm("MdiChild", 200, 100);
  child->kind = XS_KIND_MDI_CHILD_FORM;
  // The kind and the parent window must be set before xsFormCreate, which makes the child inside
  // the MDI client.
  child->parentHwnd = client;
  child->wheel = noteWheel;
  ASSERT_EQ(xsFormCreate(child), 1);
  EXPECT_EQ(GetParent(child->hwnd), client);
  xsControl* top = newForm("TopWheel", 200, 100);
  top->wheel = noteWheel;
  ASSERT_EQ(xsFormCreate(top), 1);
  for (HWND hwnd : {child->hwnd, top->hwnd}) {
    // The high word holds the turn: a positive delta gives key 38, a negative one key 40. Only
    // this first message carries the Ctrl flag, so only it could give ctrl 1.
    SendMessage(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
    SendMessage(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  }
  // The MDI variant leaves the modifier flags alone.
  EXPECT_EQ(heard(), (std::vector<std::string>{"wheel 38 ctrl 0", "wheel 40 ctrl 0", "wheel 38 ctrl 1",
                                                "wheel 40 ctrl 0"}));
  const HWND childWindow = child->hwnd;
  DestroyWindow(top->hwnd);
  // Destroying the frame takes the client and the child form with it, so the child's handle was
  // read earlier.
  DestroyWindow(frame);
  EXPECT_FALSE(IsWindow(childWindow));
}

TEST(WindowProcedures, AWindowlessLabelIsPaintedAfterTheFormsOwnPaint) {
  heard().clear();
  xsControl* form = newForm("Painted", 200, 80);
  form->onCreated = recordForm;
  form->paint = [](xsControl*, HDC) {
    heard().push_back("form");
    return 1;
  };
  xsControl* label = xsLabelInit(form, "caption", "Text");
  xsControlMove(label, 10, 10, 100, 20, 0);
  label->paint = noteLabelPaint;
  xsControl* hidden = xsLabelInit(form, "hidden", "Hidden");
  // It shares the visible label's paint slot, so painting it would add a second "label" to the
  // list.
  hidden->visible = 0;
  hidden->paint = noteLabelPaint;
  ASSERT_EQ(xsFormCreate(form), 1);
  test::drain();
  EXPECT_EQ(heard(), (std::vector<std::string>{"form", "label"}));
  // The label has no window of its own and is drawn on the form's: 10 + 100 = 110 and 10 + 20 =
  // 30.
  EXPECT_NE(windowLog(form->hwnd).find("DrawText('Text',{10,10,110,30}"), std::string::npos) << windowLog(form->hwnd);
  DestroyWindow(form->hwnd);
}

TEST(WindowProcedures, AControlDestroyedOnItsOwnLeavesItsParent) {
  xsControl* form = newForm("Parent", 200, 80);
  xsControl* panel = xsPanelInit(form, nullptr);
  xsControlMove(panel, 0, 0, 100, 40, 0);
  // A null name is replaced by a made one.
  EXPECT_STREQ(panel->name, "Panel1");
  ASSERT_EQ(xsFormCreate(form), 1);
  ASSERT_EQ(form->childCount, 1);
  DestroyWindow(panel->hwnd);
  EXPECT_EQ(form->childCount, 0);
  DestroyWindow(form->hwnd);  // frees the form alone, no second free of the panel
}

}  // namespace
}  // namespace zorv::kit
