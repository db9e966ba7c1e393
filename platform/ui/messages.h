// Message numbers of the system's windows. They travel between threads and, for the
// host-window family, to other programs, so the numbers are fixed.
#pragma once
#include <cstdint>

namespace zorv::ui::msg {

// Window-message ranges as the system counts them.
constexpr uint32_t User = 0x0400;
constexpr uint32_t CopyData = 0x004A;
// A window command (wParam: the command, as below) and a menu command (wParam: its id).
constexpr uint32_t SysCommand = 0x0112;
constexpr uint32_t Command = 0x0111;
namespace sc {
constexpr uintptr_t Minimize = 0xF020, Maximize = 0xF030, NextWindow = 0xF040, PrevWindow = 0xF050,
                    Close = 0xF060, Restore = 0xF120;
}  // namespace sc

// A host callback's request record for the UI thread (wParam: record, lParam: sub-code).
constexpr uint32_t HostRequest = 0x4CF;        // 1231
// lParam of HostRequest telling that a window of a script task is up.
constexpr intptr_t TaskWindowUp = 2612;
// The bridge's notice that it made and showed a console form of its own (wParam: the window);
// it needs no answer. A number of its own, so HostRequest's wParam is always a request record.
constexpr uint32_t ConsoleFormShown = 0x4D9;    // 1241
// Create and close a console-mode script window.
constexpr uint32_t CreateScriptWindow = 0x4C8;  // 1224
constexpr uint32_t CloseScriptWindow = 0x4CA;   // 1226
// To a console-mode script window from the bridge.
constexpr uint32_t ConsoleRepaint = 0x4D1;      // 1233
constexpr uint32_t ConsoleShowModal = 0x4D5;    // 1237
// Code editor command (wParam: action tag).
constexpr uint32_t EditorCommand = 1240;

// End of a control-kit modal loop.
constexpr uint32_t KitModalEnd = 30001;

// To the host window that started the shell library.
constexpr uint32_t HostLogin = 2124;
constexpr uint32_t HostWindowStart = 2126;
constexpr uint32_t HostWindowEnd = 2127;
constexpr uint32_t HostChoiceItems = 2128;  // carried by CopyData
constexpr uint32_t HostChoiceDone = 2129;

// Between the application server, its settings utility and the shell.
constexpr uint32_t ServerFirst = 2748;
constexpr uint32_t ServerLast = 2757;

// The platform's showing-changed notification of a form.
constexpr uint32_t ShowingChanged = 0xB019;

}  // namespace zorv::ui::msg
