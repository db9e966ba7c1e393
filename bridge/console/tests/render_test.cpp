// The console renderer: the painters of both styles on a recording context, the repaint notice a
// console's window receives, and whole screens painted in both styles against golden images.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bridge/console/ShellEntries.h"
#include "bridgetest.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dispatcher.h"

namespace bridgetest {
namespace {

using namespace zorv;

// Loads the Scene script into the session for each test and gives the tests the library's entry
// points by name. Tests that attach a window of their own detach it again before that local widget
// goes out of scope.
class RenderTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    RunBdllFunction(vm, "console.prg Scene");
  }
  // The lookup goes by name alone, so the compiler can't check F: a signature written by hand in a
  // call must match the exported function exactly.
  template <class F>
  F Fn(const char* name) {
    return Library::Get().Fn<F>(name);
  }
  // One cell painted by the current style: the lines it drew.
  std::vector<std::string> Lines(int style, int ch, int kind, int bg = 1, int fg = 15) {
    Fn<decltype(&::SetStyle)>("SetStyle")(style);
    gdi::HDC dc = gdi::CreateRecordingDC(40, 40);
    // Drops whatever creating the context logged, so that the lines below come from the painter
    // alone.
    gdi::recordingLog(dc)->clear();
    Fn<int32_t (*)(gdi::HDC, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("DrawByStyle")(
        dc, 0, 0, 10, 16, bg, fg, ch, kind);
    std::vector<std::string> out;
    // Keeps only pen selections, moves, lines and curves. With the other entries gone, a move and
    // its line stand next to each other and a test can search for them as one run of text.
    for (const std::string& line : *gdi::recordingLog(dc))
      if (line.rfind("MoveToEx", 0) == 0 || line.rfind("LineTo", 0) == 0 || line.rfind("SelectObject(pen", 0) == 0 ||
          line.rfind("PolyBezier", 0) == 0)
        out.push_back(line);
    gdi::DeleteDC(dc);
    return out;
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

TEST_F(RenderTest, GlyphPaintersDrawTheirLines) {
  // Style 1, code 157 (┌) in a 10 x 16 cell: from the centre (5, 8) right and down.
  std::string one = Joined(Lines(1, 157, 1));
  // The line ends, 10 and 16, are the cell's right and bottom edges, one past its last pixels 9
  // and 15.
  EXPECT_NE(one.find("MoveToEx(5,8)\nLineTo(10,8)\nMoveToEx(5,8)\nLineTo(5,16)"), std::string::npos) << one;
  // Style 2, code 3 (═): kind 255 one line in the 2-pixel active pen, kind 1 an etched pair.
  std::string active = Joined(Lines(2, 3, 255));
  EXPECT_NE(active.find("SelectObject(pen(2,#000085))"), std::string::npos) << active;
  EXPECT_NE(active.find("MoveToEx(0,8)\nLineTo(10,8)"), std::string::npos) << active;
  // The etched pair's second colour must be absent here, which tells kind 255 from kind 1.
  EXPECT_EQ(active.find("#89AFD1"), std::string::npos) << active;
  std::string etched = Joined(Lines(2, 3, 1));
  EXPECT_NE(etched.find("#89AFD1"), std::string::npos) << etched;
  EXPECT_NE(etched.find("MoveToEx(0,8)\nLineTo(10,8)"), std::string::npos) << etched;
  // The pair's second line runs one pixel below the first, at y 9 instead of 8.
  EXPECT_NE(etched.find("MoveToEx(0,9)\nLineTo(10,9)"), std::string::npos) << etched;
}

TEST_F(RenderTest, ARepaintNoticeCarriesTheCursorPacked) {
  std::vector<std::pair<uintptr_t, intptr_t>> notices;
  QWidget window;
  window.resize(810, 425);
  gdi::HWND hwnd = gdi::adoptWidget(&window, 0, [&](gdi::UINT m, gdi::WPARAM w, gdi::LPARAM l) -> gdi::LRESULT {
    if (m == 0x4D1) notices.emplace_back(w, l);
    return 0;
  });
  Run("CONSOLE_INIT()");
  Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(vm, hwnd);
  ASSERT_NE(Fn<decltype(&::BlueResize)>("BlueResize")(vm, 0, 10, 16), gdi::HFONT(0));
  // Delivers the notices that attaching and resizing queued, so that clearing them leaves only
  // those of the refreshes below to be counted.
  zorv::ui::processRequests();
  notices.clear();
  Fn<void (*)(DynVMSession*, int32_t, int32_t, int32_t)>("gt_SetPos")(vm, 3, 7, 0);
  Fn<int32_t (*)(DynVMSession*, uint32_t)>("gtSetCursor")(vm, 2);
  // A burst of refreshes makes one notice.
  for (int i = 0; i < 5; ++i) Fn<int32_t (*)(DynVMSession*, int32_t)>("BlueRefresh")(vm, 0);
  zorv::ui::processRequests();
  ASSERT_EQ(notices.size(), 1u);
  // The position is packed as 3 << 16 | 7, which is 0x30007; the cursor set above, 2, travels in
  // the second parameter.
  EXPECT_EQ(notices[0].first, 0x30007u);
  EXPECT_EQ(notices[0].second, 2);
  Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(vm, 0);
  Run("CONSOLE_TERM()");
}

TEST_F(RenderTest, WholeScreensInBothStylesMatchTheirGoldenImages) {
  QWidget window;
  window.resize(800, 400);
  gdi::HWND hwnd = gdi::adoptWidget(&window, 0, [](gdi::UINT, gdi::WPARAM, gdi::LPARAM) { return gdi::LRESULT(0); });
  ASSERT_EQ(Run("Scene()"), "C:done");
  Run("DISPOUTAT(12, 40, Chr(24) + Chr(25) + Chr(29) + Chr(176) + Chr(158))");
  Run("GRIDDISPOUTAT(14, 40, 'grid', 'W+/B', 1)");
  Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(vm, hwnd);
  // Both passes paint the same screen contents; only the style and the font request change.
  for (int style : {1, 2}) {
    SCOPED_TRACE(style);
    Fn<decltype(&::SetStyle)>("SetStyle")(style);
    ASSERT_NE(Fn<decltype(&::BlueResize)>("BlueResize")(vm, style == 1 ? 1 : 0, 10, 16),
              gdi::HFONT(0));
    gdi::HDC dc = gdi::CreateRecordingDC(800, 400);
    ASSERT_EQ(Fn<decltype(&::BluePaint)>("BluePaint")(vm, dc), 1);
    QImage got(800, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 800; ++x) {
        // A COLORREF keeps red in its low byte and blue in the third, the reverse of qRgb's order:
        // pure red is 0x0000FF here and 0xFF0000 in the image.
        gdi::COLORREF c = gdi::GetPixel(dc, x, y);
        got.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      }
    gdi::DeleteDC(dc);
    const QString path = QString("%1/screen-style%2.png").arg(BRIDGE_GOLDEN).arg(style);
    // With the variable set, the fresh picture replaces the golden one and is then compared with
    // itself, so such a run proves nothing about the painting: look at the new images before
    // keeping them.
    if (std::getenv("ZORV_UPDATE_GOLDEN")) got.save(path);
    QImage want(path);
    ASSERT_FALSE(want.isNull()) << path.toStdString();
    // QImage's comparison also looks at the pixel format, and a loaded PNG may come in another
    // one, hence the conversion. There is no tolerance: one differing pixel fails.
    EXPECT_TRUE(want.convertToFormat(QImage::Format_RGB32) == got) << path.toStdString();
  }
  Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(vm, 0);
  Run("CONSOLE_TERM()");
}

}  // namespace
}  // namespace bridgetest

namespace bridgetest {
namespace {

TEST_F(RenderTest, TheClipboardAndTheAbsentCompiler) {
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(Run("GETCLIPBOARD()"), "C:");
  EXPECT_EQ(Run("SETCLIPBOARD('Да abc')"), "U");
  EXPECT_EQ(Run("GETCLIPBOARD()"), "C:Да abc");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Да abc");
  Run("SETCLIPBOARD('')");  // an empty text leaves the clipboard as it was
  EXPECT_EQ(Run("GETCLIPBOARD()"), "C:Да abc");
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(picture);
  // The picture replaced the text, and a clipboard without text reads as an empty string, not as
  // NIL.
  EXPECT_EQ(Run("GETCLIPBOARD()"), "C:");
  // The VM's compiler: no file, nothing comes back; a module that compiles, no messages; one that
  // does not, the compiler's message with the place.
  EXPECT_EQ(Run("COMPILE_PRG('x.prg')"), "U");
  EXPECT_EQ(Run("COMPILE_PRG('" BRIDGE_FIXTURES "/bridge.prg')"), "C:");
  const std::string broken = ::testing::TempDir() + "broken.prg";
  {
    std::ofstream out(broken);
    out << "FUNCTION Broken()\n  RETURN (1 +\n";
  }
  const std::string messages = Run("COMPILE_PRG('" + broken + "')");
  // The message names the file without its folder, followed by the place in brackets.
  EXPECT_EQ(messages.rfind("C:broken.prg(", 0), 0u) << messages;
  std::remove(broken.c_str());
}

}  // namespace
}  // namespace bridgetest

namespace bridgetest {
namespace {

TEST_F(RenderTest, TheBridgesOwnConsoleFormTakesKeysClicksAndItsCloseBox) {
  RunBdllFunction(vm, "console.prg Keys");
  std::string made = Run("CONSOLE_FORM_CREATE()");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  // Skips the "N:" type mark, leaving the window's number.
  const gdi::HWND form = gdi::HWND(std::stoul(made.substr(2)));
  const gdi::HWND control = Fn<gdi::HWND (*)(DynVMSession*)>("BridgeTestControlWindow")(vm);
  ASSERT_NE(control, 0u);
  gdi::SendMessage(control, gdi::WM_KEYDOWN, 113, 0);  // F2
  gdi::SendMessage(control, gdi::WM_CHAR, 'a', 0);
  gdi::SendMessage(control, gdi::WM_KEYUP, 'A', 0);  // a letter's release keeps the keys
  // F2 reads as -1 and 'a' as 97; the closing 0 means that no key is left.
  EXPECT_EQ(Run("Keys(3)"), "C:-1,97,0");
  gdi::SendMessage(control, gdi::WM_CHAR, 'b', 0);
  gdi::SendMessage(control, gdi::WM_KEYUP, 40, 0);  // Down's release empties the buffer
  // Without the emptying, the waiting 'b' would read as 98.
  EXPECT_EQ(Run("Keys(1)"), "C:0");
  gdi::SendMessage(control, gdi::WM_LBUTTONDOWN, 0, gdi::MAKELPARAM(100, 50));
  EXPECT_EQ(Run("Keys(1)"), "C:1002");
  // The close box keeps the form and reads as Esc.
  gdi::SendMessage(form, gdi::WM_CLOSE, 0, 0);
  EXPECT_TRUE(gdi::IsWindow(form));
  EXPECT_EQ(Run("Keys(1)"), "C:27");
  // WM_CLOSE left the form standing, so the test has to destroy it itself.
  gdi::DestroyWindow(form);
  Run("CONSOLE_TERM()");
}

}  // namespace
}  // namespace bridgetest
