// Inside the kit: the allocator, the shared resources that start-up makes, the window procedures
// and the helpers that every kind uses.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "bridge/kit/xskit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/errors.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/windows.h"

namespace zorv::kit {

using namespace zorv::gdi;

// --- Memory: every block is zero-filled; exhaustion ends the process, so no caller sees null ---

void* allocate(size_t size);
// Grows or shrinks a block; the part beyond `oldSize` is zero-filled.
void* reallocate(void* block, size_t oldSize, size_t newSize);
void release(void* block);
char* copyText(const char* text);  // a heap copy; null for null

template <class T>
T* make() {
  return static_cast<T*>(allocate(sizeof(T)));
}

// A kind's record from its header (the header is the record's first member).
template <class T>
T* as(xsControl* control) {
  return reinterpret_cast<T*>(control);
}

// A Windows-1251 text from UTF-8 source text.
std::string cp1251(const char* utf8);

// --- Shared resources (KitStartup makes them, KitShutdown releases them) ---

struct PanelLook {
  COLORREF frame, fill;
  HPEN pen;
  HBRUSH brush;
};

struct ScrollLook {
  HBRUSH classBackground;
  HBRUSH arrow, pressedArrow, thumb, track;
  HPEN outline, trackPen, mark;
};

struct TabLook {
  HPEN line;
  HBRUSH background, tab, current;
  COLORREF text;
  HFONT font, boldFont;
};

struct HintState {
  int shown;
  RECT covered;
  HBRUSH background;
  HPEN frame;
  HFONT font;
};

struct Resources {
  TRACKMOUSEEVENT tracking;
  HFONT font, boldFont;
  HCURSOR sizeWE, sizeNS;
  HBRUSH formBrushes[3];  // index = style; 0 unused
  xsButtonStyle buttonStyles[3];
  xsCheckStyle checkStyles[3];
  int32_t labelColors[XS_LABEL_COLORS];
  PanelLook panel;
  xsGridScheme grid;
  ScrollLook scroll;
  TabLook tabs;
  xsTabSetOps tabOps;
  HintState hint;
};
Resources& resources();

// Kinds' shares of start-up and shut-down.
bool gridStartup();
void gridShutdown();
bool scrollStartup();
void scrollShutdown();
bool hintStartup();
void hintShutdown();
bool labelStartup();
bool tabSetStartup();
void tabSetShutdown();
bool panelStartup();
void panelShutdown();
bool buttonStartup();
void buttonShutdown();
bool checkStartup();
void checkShutdown();
bool imageStartup();
bool formStartup();
void formShutdown();
bool controlClassesStartup();  // xsMDIControlWindowClass, XS_BLUE_CLASS
// The later kinds: each makes its look and registers its class at its stage.
bool toolBarStartup();
void toolBarShutdown();
bool statusStripStartup();
void statusStripShutdown();
bool dockSiteStartup();
void dockSiteShutdown();
bool treeViewStartup();
void treeViewShutdown();
bool toolStripStartup();
void toolStripShutdown();
bool designFrameStartup();
void designFrameShutdown();
bool choicerStartup();
void choicerShutdown();
bool toolWindowStartup();
void toolWindowShutdown();
bool editBoxStartup();
void editBoxShutdown();
bool comboStartup();
void comboShutdown();
bool memoStartup();
void memoShutdown();
bool mdiMainStartup();
void mdiMainShutdown();
bool browserStartup();
void browserShutdown();

// --- Window procedures ---

// The shared procedure of forms and controls, and its MDI child variant.
LRESULT controlWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT mdiChildWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT scrollWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The character that the key-down now being handled brings after it (0: none, or no key-down).
int keyDownCharacter();

// Registers a class of the kit; false when it exists or cannot be made.
bool registerKitClass(const char* name, UINT style, WNDPROC proc, HBRUSH background, HCURSOR cursor,
                      HICON icon = 0);

// The window icon of forms and of the MDI main window: Imgs/zorv.ico beside the program (0: none).
HICON loadProgramIcon();

// --- Script sessions ---

// How a control's key bindings reach their session: the gate runs call(vm) while that session may
// be used and answers whether it ran. The console bridge installs one for its forms, whose
// sessions can end while the form still shows; without a gate a binding runs on the control's
// session as it is. UI thread.
using SessionGate = bool (*)(xsControl* control, const std::function<void(DynVMSession*)>& call);
void setSessionGate(SessionGate gate);

// --- Helpers ---

// The record in a window's user data (0 for none).
xsControl* recordOf(HWND hwnd);
// True while the window lives and still carries the record (a script or an event may close a
// form under the caller's feet).
bool stillAlive(HWND hwnd, const xsControl* control);
// The window a control's window is made in: its parent's, else its owner form's.
HWND hostWindowOf(const xsControl* control);
// Creates a control's window at its stored rectangle and puts the record in its user data;
// reports the system error and answers 0 when the window cannot be made.
HWND createControlWindow(xsControl* control, DWORD exStyle, const char* className, DWORD style);
// Links a control made by an init to its parent: parent field, owner form (the parent's, or the
// parent itself), and a place in the parent's children.
void joinParent(xsControl* control, xsControl* parent);
// The rectangle and visible flag that the Make operations give before creating.
void placeControl(xsControl* control, int x, int y, int width, int height, int visible);
// A size message: the stored size becomes the window's client size and the back buffer follows.
// Answers the change (dx, dy).
POINT followClientSize(xsControl* control);
// Sets up a control's back buffer over its window at its size.
void makeBackBuffer(xsControl* control);
// Gives back the window context a back buffer was made over (own contexts stay with their window).
void releaseBackBufferWindowDc(xsControl* control);
// Frees a control's back buffer and gives back its window context.
void freeBackBuffer(xsControl* control);
// A record freed by its host directly: its window (when it still carries the record) is
// destroyed and it leaves its parent's children, so nothing frees it a second time.
void detachControl(xsControl* control);
// Copies the control's back buffer to its window.
void copyBackBufferToWindow(xsControl* control);
// A WM_PAINT of a window drawn from its control's back buffer.
void paintFromBackBuffer(HWND hwnd, xsControl* control);
// The Win32 state of the control's buttons.
int buttonState(const xsControl* control);

// Dragging a column border in a header band (grids and tree views): the pointer over a border
// takes the capture with the resize cursor; a press starts an inverted line that follows the
// pointer between the column's neighbours; the release hands back where it ended.
struct ColumnDrag {
  xsControl* control;
  xsColumns* columns;
  xsCapture* capture;
  int32_t* resizing;
  int32_t* line;   // x, y, width, height
  int32_t* hover;  // the column whose right border is under the pointer, 1-based
  int headerHeight;
};
// Mouse move without a button: true while the pointer is over a border in the header band.
bool columnDragHover(const ColumnDrag& drag, int x, int y);
// Left button down: starts the drag when a border is hovered.
bool columnDragBegin(const ColumnDrag& drag, int y);
void columnDragMove(const ColumnDrag& drag, int x);
// Takes the line away and answers where it ended (the drag stays hovered until released).
int columnDragEnd(const ColumnDrag& drag);
// Releases the capture and forgets the hovered column.
void columnDragRelease(const ColumnDrag& drag);
// A proportional model after a drop: the border moves between two columns; the last border
// scales the columns to fit.
void columnsDropProportional(xsColumns* columns, int column, int at, int clientWidth);

// The tree model's display order: rebuilt from the roots and expanded nodes (the current row
// follows the current node), and a node's 1-based place in it (0 when not shown).
void treeRebuildOrder(xsTree* tree);
int treePositionOf(const xsTree* tree, const xsTreeNode* node);

// Moves a scroll container's position and redraws it only when its thumb moved on the screen.
void scrollMoveTo(xsScroll* scroll, int position);

// Popup menus and the engine's main window for the forms.
xsEngine& engine();
xsApplication*& currentApplication();

}  // namespace zorv::kit
