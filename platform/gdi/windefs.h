// The Win32 types, records and numbers that the console renderer and the control kit are written
// against. Handles are ids (checked on every use), never addresses: windows take platform/ui's
// window ids, so the shell's windows and these share one handle space.
#pragma once
#include <cstdint>

#include "platform/ui/windowids.h"

namespace zorv::gdi {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

using HWND = ui::WindowId;
using HANDLE = uint32_t;
using HGDIOBJ = HANDLE;
using HDC = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using HBITMAP = HANDLE;
using HRGN = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HMENU = HANDLE;
using HINSTANCE = uintptr_t;  // kept by callers, never read here

// BOOL is an int, so test it against zero: a nonzero result other than 1 is true and still differs
// from TRUE.
constexpr BOOL TRUE = 1, FALSE = 0;

// The defaulted comparison goes member by member, and a fresh value is the origin.
struct POINT {
  LONG x = 0, y = 0;
  bool operator==(const POINT&) const = default;
};
struct SIZE {
  LONG cx = 0, cy = 0;
  bool operator==(const SIZE&) const = default;
};
// By the Win32 convention right and bottom lie just outside the area, so the width is right - left
// with no + 1: {10, 5, 30, 15} is 20 by 10. Nothing here keeps left <= right; a default RECT is
// empty.
struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RECT&) const = default;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// A default MSG is WM_NULL for window 0, and its lPrivate lacks kInputStateKnown. That bit tells
// "no modifier was down" (0x80000000) from "state not recorded" (0).
struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
  // Input from the window layer carries the modifier keys as they were when it happened
  // (kInputState* bits); GetKeyState answers with them once the message is taken from the queue.
  DWORD lPrivate = 0;
};

// Bits of MSG::lPrivate.
constexpr DWORD kInputStateShift = 1, kInputStateControl = 2, kInputStateAlt = 4, kInputStateKnown = 0x80000000u;

// Both names are bare pointers: copying the record copies the addresses, not the characters, so
// the strings must outlive every use through it.
struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  // The + 1 keeps index 0, COLOR_SCROLLBAR, apart from 0 for no brush: COLOR_BTNFACE (15) is given
  // as 16.
  HBRUSH hbrBackground = 0;  // a brush, or a system colour index + 1
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

// Owns nothing it points to. lpCreateParams is untyped, so the creator and the reader must agree
// on what it addresses.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = 0;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  // Height comes before width and y before x, as in Win32; a positional initialiser must follow
  // this order or it swaps the axes without a compile error.
  int cy = 0, cx = 0, y = 0, x = 0;
  // Signed, so WS_POPUP makes it negative; masking with the DWORD constants converts it back to
  // unsigned and works. WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so compare the masked
  // value with WS_CAPTION: a border alone already gives nonzero.
  LONG style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// In Win32 the MDI children get ids counting up from idFirstChild, so that range has to stay clear
// of the menu's command ids.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu = 0;
  UINT idFirstChild = 0;
};

// Sizes travel as points, x for width and y for height. Members start at zero, so whoever sends
// this with WM_GETMINMAXINFO has to fill in defaults first: a handler may change only some of
// them.
struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// Shorter than the Win32 record, with no restore, update or reserved members, so its size and
// layout must not be taken for the system's.
struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

struct TRACKMOUSEEVENT {
  // The initialiser may use sizeof of its own type because member initialisers are compiled once
  // the class is complete.
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = 0;
  // Zero is not HOVER_DEFAULT (0xFFFFFFFF); a caller that wants the default hover time has to set
  // it.
  DWORD dwHoverTime = 0;
};

// By the Win32 convention a negative lfHeight asks for a character height, a positive one for a
// cell height that includes internal leading, and 0 for a default.
struct LOGFONT {
  LONG lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
  // The zero lfCharSet is ANSI_CHARSET, not DEFAULT_CHARSET (1); Cyrillic text needs
  // RUSSIAN_CHARSET set explicitly.
  BYTE lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
  BYTE lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  // Room for 31 one-byte characters and the NUL. The array starts zeroed, so copying at most 31
  // bytes into a fresh record leaves it terminated.
  char lfFaceName[32] = {};  // Windows-1251, NUL-terminated
};

// Step between rows by bmWidthBytes, not by the width times the pixel size: rows may carry
// padding. bmBits is not freed by this record.
struct BITMAP {
  LONG bmType = 0, bmWidth = 0, bmHeight = 0, bmWidthBytes = 0;
  WORD bmPlanes = 0, bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// Each channel is masked, not clamped: 256 becomes 0 and -1 becomes 255. RGB(255, 128, 0) is
// 0x000080FF. The top byte stays zero, so no result equals CLR_INVALID.
constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// The cast to BYTE keeps the low eight bits, so no mask is needed: 0x000080FF gives 255 here, then
// 128 for green and 0 for blue.
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }
// The result is unsigned: a coordinate of -5 reads as 65531. Use GET_X_LPARAM and GET_Y_LPARAM for
// positions that can be negative.
constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
// Masking lo stops its sign bits from overwriting the high half: MAKELPARAM(-5, 10) is 0x000AFFFB,
// from which GET_X_LPARAM gets -5 back. Going through uint32_t leaves the upper half of a 64-bit
// LPARAM zero.
constexpr LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(uint32_t((lo & 0xFFFF) | ((hi & 0xFFFF) << 16))); }
// Suits a wheel message, with key flags low and the signed delta high: MAKEWPARAM(8, -120) is
// 0xFF880008, read back as 8 by LOWORD and -120 by GET_WHEEL_DELTA_WPARAM.
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return WPARAM(uint32_t((lo & 0xFFFF) | ((hi & 0xFFFF) << 16))); }
// Signed halves of a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM l) { return int16_t(l & 0xFFFF); }
// The mask drops whatever the shift of a signed value brings in from above; int16_t then restores
// the sign of the half.
constexpr int GET_Y_LPARAM(LPARAM l) { return int16_t((l >> 16) & 0xFFFF); }
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return int16_t((w >> 16) & 0xFFFF); }

// Window messages.
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
               WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_GETMINMAXINFO = 0x0024,
               WM_SETICON = 0x0080, WM_CONTEXTMENU = 0x007B, WM_NCLBUTTONDBLCLK = 0x00A3,
               WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
               WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_COMMAND = 0x0111,
               WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200,
               WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
               WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
               WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
               WM_MOUSEWHEEL = 0x020A, WM_MDIDESTROY = 0x0221, WM_CAPTURECHANGED = 0x0215,
               WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3, WM_USER = 0x0400;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                WS_MAXIMIZE = 0x01000000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                WS_CAPTION = 0x00C00000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_TABSTOP = 0x00010000,
                WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
// These belong to the extended style word only. The numbers overlap the plain styles,
// WS_EX_CONTROLPARENT with WS_TABSTOP for one, so mixing the words sets the wrong trait.
// WS_EX_LEFT is 0 and cannot be tested as a bit.
constexpr DWORD WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020,
                WS_EX_NOPARENTNOTIFY = 0x00000004, WS_EX_TOOLWINDOW = 0x00000080,
                WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CONTROLPARENT = 0x00010000,
                WS_EX_APPWINDOW = 0x00040000, WS_EX_LEFT = 0;
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_OWNDC = 0x0020;

// The cast gives the lowest int, -2147483648. Compare with it before any arithmetic, since
// subtracting from it overflows.
constexpr int CW_USEDEFAULT = int(0x80000000);

// Window words.
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_ID = -12, GWL_USERDATA = -21,
              GWLP_USERDATA = -21, GCLP_HBRBACKGROUND = -10, GCLP_HCURSOR = -12;

// GetWindow.
constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4,
               GW_CHILD = 5;

// ShowWindow.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
              SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
              SW_SHOWNA = 8, SW_RESTORE = 9;
// The wParam of WM_SIZE, numbered apart from the SW_ commands: 2 is SIZE_MAXIMIZED here but
// SW_SHOWMINIMIZED there.
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

// System command and hit codes.
constexpr WPARAM SC_MOVE = 0xF010, SC_CLOSE = 0xF060, HTCAPTION = 2;

// WM_SETICON.
constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;

// Mouse-message key flags.
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;
// One wheel notch. Finer devices can send less, and 30 / 120 is 0 in integers, so sum the deltas
// and keep the remainder.
constexpr int WHEEL_DELTA = 120;

// TrackMouseEvent.
constexpr DWORD TME_HOVER = 0x00000001, TME_LEAVE = 0x00000002, TME_CANCEL = 0x80000000,
                HOVER_DEFAULT = 0xFFFFFFFF;

// GetSystemMetrics.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
              SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
              SM_CYDLGFRAME = 8, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13,
              SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17,
              SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXSMICON = 49, SM_CYSMICON = 50;

// Stock objects.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17;

// System colour indexes (GetSysColor).
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_WINDOWTEXT = 8,
              COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24;

// Pens.
constexpr int PS_SOLID = 0, PS_NULL = 5;

// Background modes.
constexpr int TRANSPARENT = 1, OPAQUE = 2;

// Fonts.
constexpr LONG FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700, FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, RUSSIAN_CHARSET = 204, OEM_CHARSET = 255;
// The defaults are all 0, so a zeroed LOGFONT asks for them. Pitch shares its byte with the font
// family; mask with 3 before comparing it.
constexpr BYTE OUT_DEFAULT_PRECIS = 0, OUT_CHARACTER_PRECIS = 2, CLIP_DEFAULT_PRECIS = 0,
               CLIP_CHARACTER_PRECIS = 1, DEFAULT_QUALITY = 0, NONANTIALIASED_QUALITY = 3,
               DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;

// ExtTextOut.
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;

// DrawText.
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
               DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
               DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040, DT_NOCLIP = 0x0100,
               DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000;

// DrawFrameControl.
constexpr UINT DFC_BUTTON = 4;
// DFCS_BUTTONCHECK is 0, so a check box is recognised by the absence of the other button kinds;
// DFCS_CHECKED alone (0x0400) means a ticked one.
constexpr UINT DFCS_BUTTONCHECK = 0x0000, DFCS_BUTTONRADIO = 0x0004, DFCS_BUTTON3STATE = 0x0008,
               DFCS_BUTTONPUSH = 0x0010, DFCS_INACTIVE = 0x0100, DFCS_PUSHED = 0x0200, DFCS_CHECKED = 0x0400,
               DFCS_ADJUSTRECT = 0x2000, DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;

// Regions.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
// An empty region is a success, NULLREGION (1); only 0 reports failure, so a nonzero result
// doesn't mean there is area.
constexpr int ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

// LoadImage.
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000, LR_LOADFROMFILE = 0x0010, LR_LOADTRANSPARENT = 0x0020,
               LR_DEFAULTSIZE = 0x0040;

// Cursors (LoadCursor with no instance).
constexpr int IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
              IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644,
              IDC_SIZENS = 32645, IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649;
// The same number as IDC_ARROW; only the kind of resource asked for tells the two apart.
constexpr int IDI_APPLICATION = 32512;

// Menus.
constexpr UINT MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_GRAYED = 0x0001,
               MF_DISABLED = 0x0002, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400,
               MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_RETURNCMD = 0x0100, TPM_NONOTIFY = 0x0080;

// Message boxes.
constexpr UINT MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_ABORTRETRYIGNORE = 0x0002,
               MB_YESNOCANCEL = 0x0003, MB_YESNO = 0x0004, MB_RETRYCANCEL = 0x0005,
               MB_ICONERROR = 0x0010, MB_ICONHAND = 0x0010, MB_ICONQUESTION = 0x0020,
               MB_ICONWARNING = 0x0030, MB_ICONEXCLAMATION = 0x0030,
               MB_ICONINFORMATION = 0x0040, MB_ICONASTERISK = 0x0040, MB_DEFBUTTON2 = 0x0100,
               MB_DEFBUTTON3 = 0x0200;
// Counting starts at 1, which leaves 0 free for the failure result that Win32 message boxes use.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// Last-error codes that this layer sets.
constexpr DWORD ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_NOT_ENOUGH_MEMORY = 8,
                ERROR_INVALID_PARAMETER = 87, ERROR_INVALID_WINDOW_HANDLE = 1400,
                ERROR_INVALID_MENU_HANDLE = 1401, ERROR_CANNOT_FIND_WND_CLASS = 1407,
                ERROR_WINDOW_OF_OTHER_THREAD = 1408, ERROR_CLASS_ALREADY_EXISTS = 1410,
                ERROR_CLASS_DOES_NOT_EXIST = 1411, ERROR_INVALID_THREAD_ID = 1444,
                ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Device-context queries and invalid results.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// Nonzero, so a test for a null handle misses it; compare with it by name.
constexpr HGDIOBJ HGDI_ERROR = 0xFFFFFFFF;

}  // namespace zorv::gdi
