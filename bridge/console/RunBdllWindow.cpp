// The plain top-level window an outside host gets to show a session's console while a script
// library runs: no kit form around it, the console painted in style 1 over the whole client area,
// its cells a 79.9th of the width and a 24.8th of the height.
#include "bridge/console/BlueForms.h"
#include "bridge/console/Renderer.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"

using namespace zorv;
using namespace zorv::bridge;

namespace {

constexpr const char* kWindowClass = "xsForRunBdllWindowClass";
constexpr int kBdllFontKind = -1;  // bold
constexpr double kColumnsAcross = 79.9, kRowsDown = 24.8;

xsControl* WindowRecordOf(gdi::HWND hwnd) { return reinterpret_cast<xsControl*>(gdi::GetWindowLongPtr(hwnd, gdi::GWL_USERDATA)); }

void SizeConsole(xsControl* record) {
  gdi::RECT client;
  gdi::GetClientRect(record->hwnd, &client);
  BlueResize(record->vm, kBdllFontKind, client.right * (1 / kColumnsAcross), client.bottom * (1 / kRowsDown));
}

// Acts only while the window carries its record; every message then goes on to the default.
gdi::LRESULT WindowProcedure(gdi::HWND hwnd, gdi::UINT message, gdi::WPARAM wParam, gdi::LPARAM lParam) {
  if (xsControl* record = WindowRecordOf(hwnd)) {
    switch (message) {
      case gdi::WM_SIZE: SizeConsole(record); break;
      case gdi::WM_PAINT: {
        gdi::PAINTSTRUCT paint;
        gdi::HDC dc = gdi::BeginPaint(hwnd, &paint);
        BluePaint(record->vm, dc);
        gdi::EndPaint(hwnd, &paint);
        break;
      }
      case kConsoleRepaintMessage: gdi::InvalidateRect(hwnd, nullptr, gdi::FALSE); break;
      case gdi::WM_DESTROY:
        // The session forgets the window, so its refreshes go nowhere.
        gdi::SetWindowLongPtr(hwnd, gdi::GWL_USERDATA, 0);
        if (auto console = AcquireConsole(record->vm)) {
          gdi::HWND shown = hwnd;
          console->window.compare_exchange_strong(shown, 0);
        }
        kit::release(record);
        break;
      default: break;
    }
  }
  return gdi::DefWindowProc(hwnd, message, wParam, lParam);
}

int RegisterWindowClass() {
  gdi::WNDCLASS wc;
  wc.style = gdi::CS_HREDRAW | gdi::CS_VREDRAW;
  wc.lpfnWndProc = WindowProcedure;
  wc.hIcon = gdi::LoadIcon(0, gdi::IDI_APPLICATION);
  wc.hCursor = gdi::LoadCursor(0, gdi::IDC_ARROW);
  wc.hbrBackground = gdi::HBRUSH(gdi::COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  return gdi::RegisterClass(&wc) ? 1 : 0;
}

void UnregisterWindowClass() { gdi::UnregisterClass(kWindowClass, 0); }

xsControl* Create(gdi::HINSTANCE instance, DynVMSession* vm, int x, int y, int width, int height, const char* caption) {
  // The window shows the session's console: without one there is nothing to show.
  if (!AcquireConsole(vm) || !KitStartup()) return nullptr;
  auto* record = &kit::make<xsForm>()->ctl;
  record->vm = vm;
  gdi::HWND hwnd = gdi::CreateWindowEx(gdi::WS_EX_LEFT, kWindowClass, caption ? caption : "",
                                       gdi::WS_OVERLAPPEDWINDOW | gdi::WS_VISIBLE, x, y, width, height, 0, 0, instance,
                                       nullptr);
  if (!hwnd) {
    kit::release(record);
    xsShowLastError();
    xsMessageBox(base::utf8ToCp1251("Ошибка создания главного окна").c_str(), "Error", gdi::MB_OK);
    return nullptr;
  }
  record->isForm = 1;
  record->hwnd = hwnd;
  gdi::SetWindowLongPtr(hwnd, gdi::GWL_USERDATA, reinterpret_cast<gdi::LONG_PTR>(record));
  if (auto console = AcquireConsole(vm)) console->window = hwnd;
  SetStyle(1);
  SizeConsole(record);
  return record;
}

// The kit's start-up registers the class at its place among the kit's own.
[[maybe_unused]] const bool classHookInstalled =
    KitSetStageHooks(KIT_STAGE_CONSOLE_CLASS, RegisterWindowClass, UnregisterWindowClass) != 0;

}  // namespace

ZORV_CONSOLE_EXPORT int32_t xsForRunBdllWindowClass() { return RegisterWindowClass(); }

ZORV_CONSOLE_EXPORT xsControl* xsRunBdllCreateForm(gdi::HINSTANCE instance, DynVMSession* vm, int32_t x, int32_t y,
                                                   int32_t width, int32_t height, const char* caption) {
  if (!vm) return nullptr;
  return OnUiThread([&] { return Create(instance, vm, x, y, width, height, caption); },
                    static_cast<xsControl*>(nullptr));
}
