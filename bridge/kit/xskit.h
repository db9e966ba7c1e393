// The window control kit: its records and its exports, shared by the kit, the console bridge and
// the debugger inside libfenstra.so.
//
// Every control, form and kit window is one zero-filled heap record that starts with the common
// header `xsControl`; the kind's own fields follow it (`xsButton` = header + button fields). The
// fields are in the order the system keeps them: flags and numbers are 32-bit, addresses and
// handles take their own width. Window, context and GDI object handles are platform/gdi ids.
// Texts are Windows-1251. Everything runs on the thread that owns the kit's windows (the UI
// thread): nothing here is locked.
#pragma once
#include <cstdint>

#include "platform/gdi/windefs.h"
#include "platform/vm/zorvvm.h"

#define XSKIT_API extern "C" __attribute__((visibility("default")))

struct xsControl;
struct xsPopupMenu;
struct xsApplication;

// --- Kind codes of xsControl.kind ---
enum {
  XS_KIND_CONTROL = 0,  // a control, or a top-level form that is not modal
  XS_KIND_MODAL_FORM = 1,
  XS_KIND_MDI_CHILD_FORM = 3,
  XS_KIND_TOOL_WINDOW = 5,
  XS_KIND_GRID = 17,
  XS_KIND_TREE_VIEW = 18,
  XS_KIND_TAB_SET = 19,
  XS_KIND_EDIT_BOX = 20,
  XS_KIND_PANEL = 21,
  XS_KIND_BAR = 23,
  XS_KIND_CONSOLE = 24,
  XS_KIND_CHOICER = 25,
};

// Border sides (xsControl.borderSides, xsDrawBorder).
enum { XS_BORDER_TOP = 1, XS_BORDER_LEFT = 2, XS_BORDER_RIGHT = 4, XS_BORDER_BOTTOM = 8, XS_BORDER_ALL = 15 };

// The thread message that ends a kit modal loop.
enum { XS_MODAL_END = 30001 };

// --- Event slots: the owner of a control installs them; each receives the record first ---
typedef int (*xsKeyEvent)(xsControl* control, int key);
typedef int (*xsMouseEvent)(xsControl* control, int x, int y);
typedef int (*xsNotifyEvent)(xsControl* control);
typedef int (*xsPaintEvent)(xsControl* control, zorv::gdi::HDC dc);
typedef int (*xsValueEvent)(xsControl* control, int value);  // command id, character, enabled flag
typedef int (*xsCloseQueryEvent)(xsControl* form, int reserved, int* cancel);
typedef int (*xsClickEvent)(xsControl* control, void* ownerObject);

// --- Handler slots: the functions of the kind that the shared window procedure calls ---
typedef int (*xsKeyHandler)(xsControl* control, int key);
typedef int (*xsMouseHandler)(xsControl* control, int x, int y);
typedef int (*xsNotifyHandler)(xsControl* control);
typedef int (*xsDestroyHandler)(xsControl** control);  // frees the record, clears the variable
typedef int (*xsPaintHandler)(xsControl* control, zorv::gdi::HDC dc);
typedef int (*xsValueHandler)(xsControl* control, int value);

// A key bound to a script code block: the console key code and a VM grip holding a copy of it.
struct xsKeyBinding {
  int32_t key;
  VMItem* item;
};

// An off-screen image of a control: the owner fills the window context and size, then calls
// xsBackBufferCreate.
struct xsBackBuffer {
  zorv::gdi::HDC windowDc;
  int32_t width;
  int32_t height;
  int32_t bitmapWidth;
  int32_t bitmapHeight;
  int32_t shared;  // the memory context belongs to someone else: neither made nor deleted here
  zorv::gdi::HDC memoryDc;
  zorv::gdi::HBITMAP bitmap;
  zorv::gdi::HBITMAP previousBitmap;
};

// The common header of every kit record.
struct xsControl {
  xsControl* next;  // intrusive list links (the forms of an application)
  xsControl* prev;
  xsKeyBinding** keys;
  int32_t keyCount;
  int32_t x, y, width, height;  // in the parent's client coordinates
  int32_t kind;
  int32_t isForm;
  int32_t sizeable;
  char* name;
  zorv::gdi::HWND hwnd;        // 0 for windowless controls
  zorv::gdi::HWND parentHwnd;  // the window the control's window was made in
  xsBackBuffer* backBuffer;
  int32_t focused;
  int32_t enabled;
  int32_t visible;
  int32_t updateLock;
  int32_t mouseInside;
  int32_t appStopping;
  int32_t tabStop;
  int32_t lastKeyChar;
  int32_t altDown, shiftDown, ctrlDown;
  int32_t leftButton, middleButton, rightButton;  // held, from the last mouse move
  void* ownerObject;  // the script object (a VM item), or a grid's data source
  int32_t reserved31;
  uint8_t borderSides;
  uint8_t reserved33;
  uint16_t anchor;  // 0..15; 3 by default
  DynVMSession* vm;
  int32_t childCapacity;
  int32_t childCount;
  int32_t focusedChild;
  zorv::gdi::HBRUSH backgroundBrush;  // from a background picture
  xsControl* ownerForm;
  xsControl* parent;
  xsControl** children;

  // Event slots, 23.
  xsKeyEvent onKeyDown;
  xsKeyEvent onKeyUp;
  xsMouseEvent onLeftDown;
  xsMouseEvent onRightDown;
  xsMouseEvent onLeftUp;
  xsMouseEvent onRightUp;
  xsMouseEvent onLeftDoubleClick;
  xsMouseEvent onRightDoubleClick;
  xsNotifyEvent onGotFocus;
  xsNotifyEvent onLostFocus;
  xsNotifyEvent onResized;
  void* reservedEvent12;
  xsNotifyEvent onMouseEnter;
  xsNotifyEvent onMouseLeave;
  xsNotifyEvent onDestroyed;
  xsPaintEvent onPaint;
  void* reservedEvent17;
  xsValueEvent onMenuCommand;
  xsCloseQueryEvent onCloseQuery;
  xsNotifyEvent onCreated;
  xsClickEvent onClick;
  xsValueEvent onCharacter;
  xsValueEvent onEnabledChanged;

  // Handler slots, 27.
  xsKeyHandler keyDown;
  xsKeyHandler keyUp;
  xsMouseHandler leftDown;
  xsMouseHandler rightDown;
  xsMouseHandler middleDown;
  xsMouseHandler leftUp;
  xsMouseHandler rightUp;
  xsMouseHandler middleUp;
  xsMouseHandler leftDoubleClick;
  xsMouseHandler rightDoubleClick;
  xsNotifyHandler setFocus;
  xsNotifyHandler killFocus;
  xsNotifyHandler size;
  xsMouseHandler mouseMove;
  xsNotifyHandler hover;
  xsNotifyHandler leave;
  xsKeyHandler wheel;  // key 38 (turned away from the user) or 40 (towards)
  xsDestroyHandler destroy;
  xsPaintHandler paint;
  xsPaintHandler draw;
  xsPaintHandler eraseBackground;
  xsValueHandler command;
  void* reservedHandler23;
  xsNotifyHandler create;  // makes the window; 1 on success
  void* reservedHandler25;
  xsValueHandler character;
  xsValueHandler enable;

  xsPopupMenu* popupMenu;
  int32_t kindWord;
};

// --- Column model and cell styles (grids, tree views) ---

struct xsColumn {
  int32_t left, right;
  double width;  // the pixel width that proportional fitting scales
  int32_t dataOffset;
  int32_t dataWidth;
  int32_t value;
  char** headers;  // three texts, each a heap copy or null
};

struct xsColumns {
  int32_t headerVisible;
  int32_t headerLines;  // 1..3
  int32_t headerLineHeight;
  int32_t headerHeight;
  int32_t count;
  int32_t totalDataWidth;
  int32_t proportional;
  int32_t hoverColumn;
  xsColumn** columns;
};

struct xsCellStyle {
  zorv::gdi::COLORREF color1, color2, color3;
  zorv::gdi::HFONT font;
};

struct xsCellStyles {
  int32_t count;
  xsCellStyle** styles;
};

// A mouse capture with a changed cursor (panels' splitters, grid column borders).
struct xsCapture {
  int32_t reserved;
  int32_t active;
  int32_t frameShown;  // panels: the drag frame is on the screen
  zorv::gdi::HCURSOR savedCursor;
};

// --- Engine, applications (for hosts that build their program with the kit) ---

typedef void (*xsStopCallback)(DynVMSession* vm);
typedef void (*xsFirstIdleCallback)(xsApplication* application, int* reserved);

struct xsApplication {
  xsApplication* next;
  xsApplication* prev;
  int32_t modalDepth;
  int32_t stop;
  DynVMSession* vm;  // its quit request is set on a stop
  int32_t firstIdleDone;
  struct xsEngine* engine;
  xsControl* forms;  // newest first, linked through the records' first two words
  xsControl* mainForm;
  xsStopCallback onStop;
  xsFirstIdleCallback onFirstIdle;
};

struct xsEngine {
  int32_t stop;
  intptr_t startArgument;
  zorv::gdi::HWND mainWindow;
  zorv::gdi::HWND mdiClient;
  xsApplication* applications;
  zorv::gdi::HINSTANCE instance;
};

// --- Forms ---

// The block made with every form: its tool bar and status bar, and the room they take from the
// MDI client of an MDI main window.
struct xsFormBars {
  xsControl* toolBar;
  xsControl* statusBar;
  int32_t reserved1;
  int32_t topHeight;     // the tool bar's height, taken at the top
  int32_t reserved2;
  int32_t heightChange;  // minus the heights of both bars
};

struct xsForm {
  xsControl ctl;
  int32_t reserved1;
  int32_t modalEndPosted;  // the close of this modal run has posted its XS_MODAL_END
  int32_t modal;
  char* caption;
  int32_t destroyDeferred;
  int32_t destroyPending;
  zorv::gdi::HWND mdiClient;  // MDI main window only
  uint32_t timer;             // MDI main window only
  zorv::gdi::HICON icon;
  int32_t lastClientWidth, lastClientHeight;
  int32_t minTrackWidth, minTrackHeight;
  int32_t maxWidth, maxHeight;
  xsFormBars* bars;
  xsApplication* application;
  xsControl* dockLeft;
  xsControl* dockRight;
  xsControl* dockBottom;
  zorv::gdi::HBRUSH* styleBrush;  // the cell holding the brush of the form's colour style
};

// --- Buttons, check boxes, labels ---

enum { XS_STATE_DISABLED, XS_STATE_PRESSED, XS_STATE_HOT, XS_STATE_FOCUSED, XS_STATE_NORMAL, XS_STATES };

struct xsButtonStyle {
  zorv::gdi::COLORREF text[XS_STATES];
  zorv::gdi::HPEN pens[XS_STATES];
  zorv::gdi::HBRUSH brushes[XS_STATES];
};

struct xsCheckStyle {
  zorv::gdi::COLORREF text[XS_STATES];
  zorv::gdi::HPEN pens[XS_STATES];
};

// A button and a check box share one record.
struct xsButton {
  xsControl ctl;
  int32_t reserved;
  char* caption;
  int32_t pressed;
  union {
    int32_t menuArrow;  // buttons: a small arrow at the right end
    int32_t checked;    // check boxes
  };
  union {
    xsButtonStyle* buttonStyle;
    xsCheckStyle* checkStyle;
  };
};

enum { XS_LABEL_NORMAL, XS_LABEL_NORMAL_ALT, XS_LABEL_HOT, XS_LABEL_HOT_ALT, XS_LABEL_DISABLED, XS_LABEL_COLORS };

struct xsLabel {
  xsControl ctl;
  int32_t alternate;
  char* caption;
  int32_t captionLength;
  uint32_t format;  // DrawText flags with DT_WORDBREAK inverted
  int32_t colors[XS_LABEL_COLORS];  // -1: the default
};

// --- Panel ---

struct xsSplitter {
  int32_t horizontal;
  int32_t left, top, right, bottom;  // panel client coordinates
  int32_t reserved[3];
};

struct xsPanel {
  xsControl ctl;
  int32_t framed;
  int32_t splitterCount;
  xsSplitter** splitters;
  xsSplitter* current;
  xsCapture capture;
  int32_t dragX, dragY, dragWidth, dragHeight;  // screen coordinates
};

// --- Scroll container and tab set ---

typedef int (*xsScrollNotify)(struct xsScroll* scroll);

enum { XS_SCROLL_LINE_BACK = 1, XS_SCROLL_LINE_FORWARD, XS_SCROLL_THUMB, XS_SCROLL_PAGE_BACK, XS_SCROLL_PAGE_FORWARD };

struct xsScroll {
  xsControl ctl;
  int32_t busy;
  xsScrollNotify notify;
  int32_t backPressed;
  int32_t forwardPressed;
  int32_t thumbPressed;
  int32_t pageStep;
  uint32_t timer;
  int32_t arrowSize;
  int32_t trackLength;
  double scale;
  int32_t pressPointer;
  int32_t action;
  int32_t minimum, maximum, position;
  int32_t pressPosition;
  int32_t vertical;
  int32_t capture;
};

struct xsTab {
  char* text;
  zorv::gdi::RECT rect;
  intptr_t value;
};

typedef int (*xsTabClick)(xsControl* tabSet, void* ownerObject, int tab);

struct xsTabSetOps {
  int (*AddTab)(xsControl* tabSet, const char* text, intptr_t value);
  int (*Draw)(xsControl* tabSet, zorv::gdi::HDC dc);
  int (*Redraw)(xsControl* tabSet);
};

struct xsTabSet {
  xsControl ctl;
  int32_t current;  // 1-based, 0 none
  int32_t count;
  xsTab** tabs;
  xsTabSetOps* ops;
  xsTabClick onTabClick;
};

// --- Grid ---

typedef int (*xsGridCellText)(xsControl* grid, void* object, int record, int column, char* buffer, int size);
typedef int (*xsGridMove)(xsControl* grid, void* object, int n);  // Skip, GoTo
typedef int (*xsGridQuery)(xsControl* grid, void* object);        // GoTop, GoBottom, RecNo, Eof, Bof, RecCount
typedef int (*xsGridFreeData)(void* object);
typedef int (*xsGridCellStyleEvent)(xsControl* grid, void* object, int record, int column);
typedef int (*xsGridEnterEvent)(xsControl* grid, void* object, int record);
typedef int (*xsGridKeyEvent)(void* object, xsControl* grid, int record, int key);
typedef int (*xsGridRowChangeEvent)(void* object, xsControl* grid, int record);
typedef int (*xsGridHeaderClickEvent)(xsControl* grid, void* object, int column);

struct xsGridLine {
  int32_t top, bottom;
  int32_t record;  // 0: an empty line
  char* text;      // every column's text at its data offset
};

// The shared look of grids.
struct xsGridScheme {
  zorv::gdi::COLORREF frame, background, headerBackground, headerText, currentFocused, currentUnfocused,
      cellText, lines;
  zorv::gdi::HPEN framePen, linePen;
  zorv::gdi::HBRUSH backgroundBrush, headerBrush, currentFocusedBrush, currentUnfocusedBrush;
  zorv::gdi::HFONT font;
  uint32_t textFormat;
};

struct xsGrid {
  xsControl ctl;
  int32_t redrawToWindow;
  int32_t bound;
  int32_t scrollFlag;
  int32_t rowHeight;
  int32_t lineCount;     // full lines + 1
  int32_t currentLine;   // 1-based
  int32_t fullLines;
  int32_t filledLines;
  int32_t allocatedLines;
  xsGridLine* lines;
  xsCapture capture;
  int32_t resizing;
  int32_t dragLine[4];  // x, y, width, height
  xsColumns* columns;
  int32_t* sortMark;  // direction, column
  int32_t hoverColumn;
  int32_t currentColumn;
  xsScroll* scroll;
  // The data source, in this order.
  xsGridCellText CellText;
  xsGridMove Skip;
  xsGridQuery GoTop;
  xsGridQuery GoBottom;
  xsGridMove GoTo;
  xsGridQuery RecNo;
  xsGridQuery Eof;
  xsGridQuery Bof;
  xsGridQuery RecCount;
  xsGridFreeData Destroy;
  xsGridCellStyleEvent OnCellStyle;
  xsGridEnterEvent OnEnter;
  xsGridKeyEvent OnKey;
  xsGridRowChangeEvent OnRowChange;
  xsGridHeaderClickEvent OnHeaderClick;
  zorv::gdi::HFONT font;
  xsGridScheme* scheme;
  xsCellStyles* cellStyles;
};

// --- Array record set ---

struct arsField {
  int32_t offset;
  int32_t size;  // width + 1
};

struct arsFields {
  int32_t count;
  arsField* entries;
};

struct arsSet;
typedef void (*arsMoveCallback)(arsSet* set, int record);

struct arsOps {
  int (*AddRecord)(arsSet*);
  int (*DelRecord)(arsSet*);
  int (*SetFieldValue)(arsSet*, int record, int field, const char* text);
  int (*GetData)(arsSet*, int record, int field, char* buffer, int length);
  char* (*GetDataPtr)(arsSet*, int record, int field);
  int (*AddField)(arsSet*, int width);
  int (*RecCount)(arsSet*);
  int (*Skip)(arsSet*, int n);
  int (*GoTop)(arsSet*);
  int (*GoBottom)(arsSet*);
  int (*GoTo)(arsSet*, int n);
  int (*Clear)(arsSet*);
  int (*Destroy)(arsSet*);
};

struct arsSet {
  arsFields* fields;
  int32_t count;
  int32_t recordSize;
  int32_t current;
  int32_t capacity;
  int32_t eof;
  int32_t bof;
  int32_t notify;
  char** records;
  int32_t* sortState;  // direction, field
  arsOps* ops;
  arsMoveCallback* moveCallback;
};

struct arsGridOps {
  int (*Reset)(struct arsGrid*);
  int (*AddColumn)(struct arsGrid*, int kind, int width, int pixelWidth, const char* title1, const char* title2,
                   const char* title3);
};

struct arsGrid {
  xsControl* grid;
  arsSet* set;
  arsGridOps* ops;
};

// --- Image, image list, popup menu ---

struct xsImage {
  xsControl ctl;
  char* fileName;
  int32_t fileNameLength;
  zorv::gdi::HBITMAP bitmap;
  zorv::gdi::HGDIOBJ second;
  int32_t bitmapWidth, bitmapHeight;
};

struct xsPicture {
  char* fileName;
  zorv::gdi::HBITMAP bitmap;  // 0 until first use
  zorv::gdi::BITMAP description;
};

struct xsImageList {
  int32_t count;
  int32_t width, height;
  xsPicture** pictures;
};

struct xsMenuItem {
  uint32_t flags;  // MF_SEPARATOR for a text starting with "-"
  int32_t number;
  char* text;
  intptr_t value;
  int32_t reserved;
  int32_t subCount;
  xsMenuItem** subItems;
};

typedef int (*xsMenuEvent)(xsPopupMenu* menu, int number, xsMenuItem* item);

struct xsPopupMenu {
  zorv::gdi::HMENU menu;  // while shown
  char* name;
  int32_t destroyPending;  // destroyed while shown: the show frees it when the menu is down
  int32_t reserved;
  xsControl* owner;
  int32_t itemCount;
  xsMenuItem** items;
  xsMenuEvent OnCommand;
  xsMenuEvent OnRelease;
};

// --- Choicer and combo ---

struct xsChoicerItem {
  int32_t number;  // its 1-based position when added
  char* text;      // a heap copy, "" for none
  VMItem* value;   // a grip of the choicer's VM holding a copy of the value; null without a VM
};

struct xsChoicer {
  xsControl ctl;
  int32_t current;  // 1-based; -1 until the first item is added
  int32_t count;
  xsChoicerItem** items;
};

enum { XS_COMBO_TEXT = 256 };

struct xsCombo {
  xsControl ctl;
  int32_t reserved1[2];
  int32_t pressed;
  int32_t reserved2[2];
  int32_t measuredLength;  // never set by the kit
  int32_t capacity;        // XS_COMBO_TEXT
  int32_t reserved3[5];
  char text[XS_COMBO_TEXT];
};

// --- Memo and text buffer ---

struct xsMemoLine {
  char* text;  // zero-terminated
  int32_t capacity;
  int32_t length;
};

enum { XS_MEMO_PLAIN = 0, XS_MEMO_MARKED = 1 };

struct xsMemo {
  xsControl ctl;
  int32_t caretColumn, caretLine;  // 0-based
  int32_t selStartColumn, selStartLine;
  int32_t selEndColumn, selEndLine;  // start <= end; equal: no selection
  int32_t anchorColumn, anchorLine;  // where a mouse selection began
  int32_t insertMode;
  xsMemoLine** lines;
  int32_t lineCount;
  xsScroll* vScroll;
  xsScroll* hScroll;
  zorv::gdi::HFONT font;  // the owner's font, 0 for the memo font
  int32_t charWidth;      // 0: 8
  int32_t lineHeight;     // 0: 14
  int32_t readOnly;
  zorv::gdi::HMENU contextMenu;
  int32_t style;  // XS_MEMO_PLAIN or XS_MEMO_MARKED
};

// A growable text with line arithmetic (a CR and an LF each end a line).
struct xsText {
  char* text;  // capacity + 1 bytes, zero-terminated
  int32_t capacity;
  int32_t step;
  int32_t length;
};

// --- Design frame and font description ---

struct xsDesCont {
  xsControl ctl;
  xsControl* wrapped;  // the control being designed, set by the host
  int32_t zone;        // 1..9 as on a numeric keypad, 5 inside
  int32_t startX, startY, startWidth, startHeight;
  int32_t pressX, pressY;
};

struct xsFont {
  int32_t reserved;
  char face[72];
  int32_t size;
  int32_t extra[5];
};

// --- Tool bar and status bar ---

enum { XS_BAR_BUTTON = 1, XS_BAR_SEPARATOR = 2, XS_BAR_LABEL = 3, XS_BAR_PROGRESS = 4 };
enum { XS_BAR_PICTURE = 1, XS_BAR_TEXT = 2, XS_BAR_BOTH = 3 };
enum { XS_BAR_TOP = 0, XS_BAR_STATUS = 1 };  // xsControl.kindWord of a bar

struct xsToolBarElement {
  char* text;  // heap copy or null
  char* key;   // heap copy
  int32_t visible;
  int32_t enabled;
  int32_t type;
  int32_t flags;
  int32_t fixedWidth;  // 0: computed; a progress element's maximum
  int32_t value;       // picture number, icon of a label, a progress element's value
  zorv::gdi::RECT rect;  // as last drawn, for hit tests
};

typedef int (*xsToolBarClick)(xsControl* bar, const char* key);

struct xsToolBar {
  xsControl ctl;
  xsToolBarElement** elements;
  int32_t count;
  int32_t hot;  // -1: none
  int32_t elementWidth, elementHeight;
  xsToolBarClick onClick;
  xsImageList* imageList;
  int32_t reserved;
  zorv::gdi::HBRUSH background;  // pattern brush of a background picture, or 0
  int32_t framed;
  int32_t updateLock;
};

// --- Tool strips (light bars with their own window procedure) ---

enum { XS_STRIP_BUTTON = 0, XS_STRIP_SEPARATOR = 1 };
enum { XS_STRIP_TOOLS = 1, XS_STRIP_STATUS = 2 };

struct xsTabStripItem {
  zorv::gdi::HBITMAP bitmap;
  int32_t kind;
  int32_t width;
  int32_t textLength;
  int32_t hintLength;
  int32_t pictureLength;
  int32_t autoWidth;  // status strips: the width follows the text
  int32_t gap;        // after the item
  int32_t pressed;
  int32_t hot;
  int32_t reserved[2];
  int32_t bitmapWidth, bitmapHeight;
  int32_t index;
  char* picture;
  char* hint;
  char* text;
};

struct xsTabStrip;
typedef int (*xsTabStripPaintFn)(xsTabStrip* strip);
typedef int (*xsTabStripCommand)(xsTabStrip* strip, int index);

struct xsTabStrip {
  xsControl ctl;
  xsTabStripItem** items;
  int32_t reserved;
  xsTabStripPaintFn paint;
  xsTabStripCommand command;
  int32_t count;
  int32_t stripKind;
  int32_t hintShown;
  xsTabStripItem* hot;
  int32_t captured;
  int32_t hintTimer;
  zorv::gdi::POINT hintAt;  // screen coordinates
};

// --- Tree data ---

struct xsTreeNode {
  xsTreeNode* parent;
  xsTreeNode* prev;
  xsTreeNode* next;
  xsTreeNode* firstChild;
  int32_t childCount;
  int32_t level;  // 1: top
  int32_t leaf;   // no expand box; never expands
  void* userData;
  int32_t style;  // 0-based cell style of its texts
  int32_t expanded;
  char** texts;   // one heap string per column
};

struct xsTreeOrder {
  int32_t count;
  int32_t capacity;
  xsTreeNode** nodes;
};

struct xsTree;
typedef void (*xsTreeDeleteCallback)(xsTree* tree, void* userValue, xsTreeNode* node);

struct xsTreeOps {
  int (*ClearAllNodes)(xsTree* tree);
  xsTreeNode* (*AddNode)(xsTree* tree, xsTreeNode* parent, int leaf, const char* text, void* userData, int style);
  int (*DelNode)(xsTree* tree, xsTreeNode* node);
  int (*AddField)(xsTree* tree, int width);
  int (*SetColumnValue)(xsTree* tree, xsTreeNode* node, int column, const char* text);
  void* reserved;
};

enum { XS_TREE_UNSORTED = 0, XS_TREE_ASCENDING = 1, XS_TREE_DESCENDING = 2 };

struct xsTree {
  int32_t nodeCount;
  int32_t sort;
  xsTreeNode* firstRoot;
  xsTreeNode* savedNode;  // the current node when a view's update began
  xsTreeNode* current;
  int32_t currentRow;     // 1-based position in the display order
  int32_t topRow;
  int32_t bottomRow;
  xsTreeOrder* order;
  arsFields* columns;
  int32_t totalWidth;
  xsTreeDeleteCallback onDelete;
  xsTreeOps* ops;
  void* userValue;
};

// --- Tree view ---

struct xsTreeRow {
  zorv::gdi::RECT box;
  zorv::gdi::RECT text;
  xsTreeNode* node;
};

typedef int (*xsTreeViewEvent)(xsControl* view, void* ownerObject, xsTreeNode* node);
typedef int (*xsTreeViewKeyEvent)(xsControl* view, void* ownerObject, xsTreeNode* node, int key);

struct xsTreeViewOps {
  int (*ClearAllNodes)(xsControl* view);
  xsTreeNode* (*AddNode)(xsControl* view, xsTreeNode* parent, int leaf, const char* text, void* userData, int style);
  int (*DelNode)(xsControl* view, xsTreeNode* node);
  int (*AddColumn)(xsControl* view, int kind, int width, int pixelWidth, const char* title1, const char* title2,
                   const char* title3);
  int (*SetColumnValue)(xsControl* view, xsTreeNode* node, int column, const char* text);
  int (*BeginUpdate)(xsControl* view);
  int (*EndUpdate)(xsControl* view);
  int (*Refresh)(xsControl* view);
  int (*Draw)(xsControl* view, zorv::gdi::HDC dc, int invalidate);
  void* reserved;
};

struct xsTreeView {
  xsControl ctl;
  xsTree* tree;  // null until the host gives it a model
  int32_t rowHeight;
  int32_t resizing;
  int32_t dragLine[4];
  xsCapture capture;
  xsColumns* columns;
  int32_t rowCount;
  xsTreeRow* rows;
  xsScroll* scroll;
  xsTreeViewOps* ops;
  xsTreeViewEvent OnSelect;
  xsTreeViewEvent OnEnter;
  xsTreeViewEvent OnExpand;
  xsTreeViewEvent OnCollapse;
  xsTreeViewKeyEvent OnKey;
  xsImageList* imageList;
  int32_t expandedPicture, collapsedPicture, leafPicture;  // 1-based, 0 none
  int32_t lines;
  xsCellStyles* cellStyles;
  int32_t ownsTree;  // the view frees its model (xsTreeViewSetTree)
};

// --- Dock sites and tool windows ---

enum { XS_DOCK_LEFT = 1, XS_DOCK_RIGHT = 3, XS_DOCK_BOTTOM = 4 };

struct xsDockRow;
struct xsDockSite;

struct xsDockEntry {
  int32_t number;
  zorv::gdi::RECT rect;      // site coordinates
  zorv::gdi::RECT splitter;  // towards the next pane
  xsControl* toolWnd;
  xsDockEntry* next;
  xsDockEntry* prev;
  xsDockRow* row;
};

struct xsDockRow {
  int32_t number;  // 1-based, renewed after every change
  zorv::gdi::RECT rect;
  zorv::gdi::RECT splitter;  // along the row's inner side
  int32_t size;              // its thickness across the site
  int32_t paneCount;
  xsDockEntry* first;
  xsDockRow* next;
  xsDockRow* prev;
  xsDockSite* site;
};

struct xsDockScheme {
  zorv::gdi::COLORREF dark, light, background;
  zorv::gdi::HPEN darkPen, lightPen;
  zorv::gdi::HBRUSH brush;
};

enum { XS_SPLIT_NONE = 0, XS_SPLIT_ROW = 2, XS_SPLIT_PANE = 3 };

struct xsDockSite {
  xsControl ctl;  // ownerForm: the frame's record when it has one; parentHwnd: the frame window
  int32_t side;
  int32_t thickness;
  int32_t rowCount;
  xsDockRow* firstRow;
  xsCapture capture;
  xsDockEntry* grabbedEntry;
  xsDockRow* grabbedRow;
  zorv::gdi::RECT grabbedSplitter;
  int32_t grabbedKind;
  zorv::gdi::RECT bar;  // the drag bar on the screen
  int32_t barDrawn;
  xsDockScheme* scheme;
};

// The three sites of a frame window (the debugger keeps these in its frame state).
struct xsDockSites {
  zorv::gdi::HWND frame;
  xsDockSite* left;
  xsDockSite* right;
  xsDockSite* bottom;
};

enum { XS_DOCK_JOIN_ROW = 1, XS_DOCK_NEW_ROW = 2, XS_DOCK_RETURN = 3 };

struct xsToolWnd {
  xsControl ctl;  // kind 5; ownerForm: the owner frame (an MDI main window) or null
  int32_t docking;  // non-zero: made as a child; 1: docked at creation into the owner's left site
  char* caption;
  int32_t locked;
  int32_t style;
  int32_t closePressed;
  zorv::gdi::RECT closeBox;
  int32_t floatX, floatY, floatWidth, floatHeight;  // screen
  int32_t side;      // 0: floating
  int32_t lastSide;
  int32_t rowNumber;  // negative: the row it had alone, gone since (a return opens one there)
  xsDockEntry* entry;
  zorv::gdi::RECT lastDocked;  // site coordinates; empty before it was ever docked
};

// --- Edit box ---

typedef int (*xsEditBeforeSetText)(xsControl* edit, const char* text, int* veto);
typedef int (*xsEditAfterSetText)(xsControl* edit);
typedef int (*xsEditKeyHook)(xsControl* edit, int* key, int reserved);

enum { XS_EDIT_MAXIMUM = 5555 };

struct xsEditBox {
  xsControl ctl;
  xsEditBeforeSetText beforeSetText;
  xsEditAfterSetText afterSetText;
  xsEditKeyHook beforeKey;  // 0 refuses the key
  xsEditKeyHook keyUpHook;
  int32_t selecting;
  int32_t caret;
  int32_t maximum;
  int32_t insertMode;
  int32_t selStart, selEnd;
  int32_t anchor;
  int32_t hideSelection;
  zorv::gdi::POINT lastMouse;
  int32_t scrollOffset;  // pixels, <= 0
  zorv::gdi::HMENU contextMenu;
  xsText* text;
};

// --- Browser ---

struct xsBrowser {
  xsControl ctl;
  zorv::gdi::HWND view;  // the adopted text browser that fills the frame
  void* browser;         // its QTextBrowser, null when it could not be made
};

// ================================ Exports ================================
// 1 is success and 0 failure unless said; a null record answers 0.

// --- Start-up (once per process, on the UI thread) ---

// Where the console bridge, the debugger and the later kinds hook into the start-up, in the
// order their resources and classes are made. A start hook answers 1 on success.
enum KitStage {
  KIT_STAGE_BRIDGE_TABLES,      // the console bridge's host-callback table, the debugger's lock
  KIT_STAGE_DEBUGGER_STATE,     // the debugger's state and settings records
  KIT_STAGE_TOOL_BAR,           // XS_TOOLBAR_CLASS
  KIT_STAGE_DEBUGGER_FONT,      // the code font
  KIT_STAGE_STATUS_STRIP,       // the status strip's look and font
  KIT_STAGE_DOCK_SITE,          // WinXBDockClass
  KIT_STAGE_TREE_VIEW,          // WinXTreeClass and the tree model's operations
  KIT_STAGE_TOOL_STRIP,         // the tool strip's resources, xsTabWindowClass
  KIT_STAGE_DESIGN_FRAME,       // WND_DESCONT
  KIT_STAGE_CHOICER,            // WinXChoicerWndClass
  KIT_STAGE_DEBUGGER_CLASSES,   // dbgMDIMainWindowClass ...; a failure fails the start-up
  KIT_STAGE_TOOL_WINDOW,        // WinXToolWndClass
  KIT_STAGE_EDIT_BOX,           // XS_EDITBOX_CLASS
  KIT_STAGE_COMBO,              // XS_COMBO_CLASS
  KIT_STAGE_MEMO,               // XS_MEMO_CLASS
  KIT_STAGE_CONSOLE_CLASS,      // xsForRunBdllWindowClass; its result is not checked
  KIT_STAGE_MDI_MAIN,           // xsMdiMain_Window_Class; a failure fails the start-up
  KIT_STAGES
};
typedef int (*KitStartHook)(void);
typedef void (*KitStopHook)(void);

// Installs the hooks of a stage (before KitStartup); 0 for an unknown stage.
XSKIT_API int KitSetStageHooks(int stage, KitStartHook start, KitStopHook stop);
// Makes the shared fonts, brushes, pens and cursors and registers the classes, once; 1 when the
// kit is usable. KitShutdown releases them (again once).
XSKIT_API int KitStartup(void);
XSKIT_API int KitShutdown(void);
XSKIT_API int KitStarted(void);

// --- Control record and tree ---

XSKIT_API int ControlAddChild(xsControl* parent, xsControl* child, const int32_t* rect);
XSKIT_API int ControlRemoveChild(xsControl* parent, xsControl* child);
XSKIT_API int xsControlSetName(xsControl* control, const char* name);
XSKIT_API int xsControlIndex(xsControl* control);
XSKIT_API int xsFocusNext(xsControl* control);
XSKIT_API int xsFocusPrev(xsControl* control);
XSKIT_API int xsFocusCurrent(xsControl* control);
XSKIT_API int xsControlEnable(xsControl* control, int enable);
XSKIT_API int xsControlMove(xsControl* control, int x, int y, int width, int height, int move);
XSKIT_API int xsControlRefresh(xsControl* control);
XSKIT_API VMItem* xsControlSetKey(xsControl* control, int key, VMItem* block);
XSKIT_API VMItem* xsControlRemoveKey(xsControl* control, int key);
XSKIT_API int xsControlSetBkGndPicture(xsControl* control, const char* fileName);
XSKIT_API int xsControlSetPopupMenu(xsControl* control, xsPopupMenu* menu);
XSKIT_API int xsControlCreateTree(xsControl* control);
XSKIT_API int xsControlFree(xsControl* control);
XSKIT_API int xsControlInvalidate(xsControl* control);
XSKIT_API int xsControlLayout(xsControl** children, int count, int dx, int dy);

XSKIT_API int xsBackBufferCreate(xsBackBuffer* buffer);
XSKIT_API int xsBackBufferFree(xsBackBuffer* buffer);
XSKIT_API int xsBackBufferResize(xsBackBuffer* buffer);

XSKIT_API xsColumns* xsColumnsCreate(void);
XSKIT_API int xsColumnsAdd(xsColumns* columns, int value, int dataWidth, int pixelWidth, const char* header1,
                           const char* header2, const char* header3);
XSKIT_API int xsColumnsFit(xsColumns* columns, int clientWidth, int includeLast, int reservedWidth);
XSKIT_API int xsColumnsDrawHeader(xsColumns* columns, zorv::gdi::HDC dc, const zorv::gdi::RECT* rect,
                                  zorv::gdi::HBRUSH brush, zorv::gdi::COLORREF textColor, int sortColumn,
                                  int sortDirection, zorv::gdi::HPEN pen);
XSKIT_API int xsColumnsFree(xsColumns* columns);
XSKIT_API xsCellStyles* xsCellStylesCreate(void);
XSKIT_API int xsCellStylesAdd(xsCellStyles* styles, const char* face, int fontWidth, int fontHeight, int flags,
                              zorv::gdi::COLORREF color1, zorv::gdi::COLORREF color2, zorv::gdi::COLORREF color3);
XSKIT_API int xsCellStylesFree(xsCellStyles* styles);

XSKIT_API int xsAltDown(void);
XSKIT_API int xsCtrlDown(void);
XSKIT_API int xsShiftDown(void);
XSKIT_API int xsPointInRect(int x, int y, int left, int top, int right, int bottom);
XSKIT_API int xsPointInControl(int x, int y, xsControl* control);
XSKIT_API int xsControlClientRect(zorv::gdi::RECT* rect, xsControl* control);
XSKIT_API int xsControlBounds(zorv::gdi::RECT* rect, xsControl* control);  // (x, y, width, height)
XSKIT_API int xsDrawPicture(zorv::gdi::HDC dc, int x, int y, int width, int height, zorv::gdi::HBITMAP bitmap,
                            int bitmapWidth, int bitmapHeight, int mode, zorv::gdi::COLORREF transparent);
XSKIT_API int xsMessageBox(const char* text, const char* caption, unsigned type);
XSKIT_API zorv::gdi::SIZE xsTextExtent(zorv::gdi::HDC dc, const char* text, int count);
XSKIT_API int xsShowLastError(void);
// The window that owns the kit's message boxes (the debugger's frame), 0 for none.
XSKIT_API void xsSetMessageBoxOwner(zorv::gdi::HWND owner);

// --- Engine, applications, loops ---

XSKIT_API int EngineInit(intptr_t startArgument);
XSKIT_API int EngineSetMainApp(xsApplication* application);
XSKIT_API int EngineGetMainWindows(zorv::gdi::HWND* mainWindow, zorv::gdi::HWND* mdiClient);
XSKIT_API int EngineStop(void);
XSKIT_API xsEngine* EngineGet(void);
XSKIT_API xsApplication* ApplicationCreate(int type);
XSKIT_API int ApplicationRun(xsApplication** application);
XSKIT_API int ApplicationRunModal(xsApplication* application, xsControl* form);
XSKIT_API xsControl* ApplicationDisable(xsApplication* application);
XSKIT_API int ApplicationFree(xsApplication** application);
XSKIT_API int xsAppZorv(xsApplication* application);
XSKIT_API int DoEvents(void);
XSKIT_API int xsListPush(void** head, void* node);
XSKIT_API int xsListRemove(void** head, void* node);

// --- Forms ---

XSKIT_API xsControl* xsFormInit(const char* name);
XSKIT_API int xsFormCreate(xsControl* form);
XSKIT_API int xsFormClose(xsControl* form);
XSKIT_API int xsFormDestroy(xsControl* form);
XSKIT_API int FormDestroy(xsControl** form);
XSKIT_API int xsFormResize(xsControl* form);
XSKIT_API int xsFormSetIcon(xsControl* form, const char* fileName);
XSKIT_API int xsFormSetStyle(xsControl* form, int style);
XSKIT_API int xsFromPaint(xsControl* form, zorv::gdi::HDC dc);
// The console key code of a key (character flag 0) or a character (1); 0 for none.
XSKIT_API int xsBlueTranslateKey(int ctrl, int alt, int shift, int key, int isChar);

// --- Buttons, check boxes, labels ---

XSKIT_API xsControl* xsButtonInit(xsControl* parent, const char* name, const char* caption);
XSKIT_API int xsButtonCreate(xsControl* button);
XSKIT_API int xsButtonDestroy(xsControl** button);
XSKIT_API int xsButtonSetCaption(xsControl* button, const char* caption);
XSKIT_API int xsButtonEnable(xsControl* button, int enable);
XSKIT_API int xsButtonSetStyle(xsControl* button, int style);
XSKIT_API int xsButtonDraw(xsControl* button, zorv::gdi::HDC dc);
XSKIT_API xsControl* xsCheckInit(xsControl* parent, const char* name, const char* caption);
XSKIT_API int xsCheckCreate(xsControl* check);
XSKIT_API int xsCheckDestroy(xsControl** check);
XSKIT_API int xsCheckSetCaption(xsControl* check, const char* caption);
XSKIT_API int xsCheckEnable(xsControl* check, int enable);
XSKIT_API int xsCheckSetStyle(xsControl* check, int style);
XSKIT_API int xsCheckDraw(xsControl* check, zorv::gdi::HDC dc);
XSKIT_API int xsCheckRefresh(xsControl* check);
XSKIT_API xsControl* xsLabelInit(xsControl* parent, const char* name, const char* caption);
XSKIT_API int xsLabelDraw(xsControl* label, zorv::gdi::HDC dc);
XSKIT_API int xsLabelDestroy(xsControl** label);
XSKIT_API int xsLabelSetCaption(xsControl* label, const char* caption);
XSKIT_API int xsLabelSetColor(xsControl* label, int index, int color);
XSKIT_API int xsLabelDefaultColors(xsControl* label);
// rect: in (maximum width, maximum height, -, -); out (left, top, width, height).
XSKIT_API int xsLabelTextSize(xsControl* label, const char* text, zorv::gdi::RECT* rect);
XSKIT_API int xsLabelRefresh(xsControl* label);

// --- Panel ---

XSKIT_API xsControl* xsPanelInit(xsControl* parent, const char* name);
XSKIT_API int xsPanelCreate(xsControl* panel);
XSKIT_API int xsPanelDestroy(xsControl** panel);
XSKIT_API int xsPanelAddSplitter(xsControl* panel, int x, int y, int thickness, int horizontal);
XSKIT_API int xsPanelDraw(xsControl* panel, zorv::gdi::HDC dc);
XSKIT_API int xsBackBufferPaint(xsControl* control, zorv::gdi::HDC dc);

// --- Array record set ---

XSKIT_API arsSet* arsCreate(void);
XSKIT_API int arsAddField(arsSet* set, int width);
XSKIT_API int arsAddRecord(arsSet* set);
XSKIT_API int arsDelRecord(arsSet* set);
XSKIT_API int arsSetFieldValue(arsSet* set, int record, int field, const char* text);
XSKIT_API int arsGetData(arsSet* set, int record, int field, char* buffer, int length);
XSKIT_API char* arsGetDataPtr(arsSet* set, int record, int field);
XSKIT_API int arsRecCount(arsSet* set);
XSKIT_API int arsSkip(arsSet* set, int n);
XSKIT_API int arsGoTop(arsSet* set);
XSKIT_API int arsGoBottom(arsSet* set);
XSKIT_API int arsGoTo(arsSet* set, int n);
XSKIT_API int arsClear(arsSet* set);
XSKIT_API int arsOrderBy(arsSet* set, int field, int direction);
XSKIT_API int arsDestroy(arsSet* set);
XSKIT_API int arsFreeOps(void);
XSKIT_API arsGrid* arsGridCreate(xsControl* parent, const int32_t* rect, const char* name, int scroll);
XSKIT_API int arsGridAddColumn(arsGrid* handle, int kind, int width, int pixelWidth, const char* title1,
                               const char* title2, const char* title3);
XSKIT_API int arsGridReset(arsGrid* handle);
XSKIT_API int arsGridShow(arsGrid* handle);
XSKIT_API int arsGridDestroy(arsGrid* handle);
XSKIT_API int arsGridFreeOps(void);

// --- Grid ---

XSKIT_API xsControl* xsGridInit(xsControl* parent, const char* name, int scroll);
XSKIT_API int xsGridCreate(xsControl* grid);
XSKIT_API xsControl* xsGridMake(xsControl* parent, int x, int y, int width, int height, int visible, const char* name,
                                int scroll);
XSKIT_API int xsGridDestroy(xsControl** grid);
XSKIT_API int xsGridBeginUpdate(xsControl* grid);
XSKIT_API int xsGridEndUpdate(xsControl* grid);
XSKIT_API int xsGridAddColumn(xsControl* grid, int kind, int dataWidth, int pixelWidth, const char* title1,
                              const char* title2, const char* title3);
XSKIT_API int xsGridSetActive(xsControl* grid, int active);
XSKIT_API int xsGridRefresh(xsControl* grid);
XSKIT_API int xsGridSync(xsControl* grid);
XSKIT_API int xsGridSetObyInfo(xsControl* grid, int column, int direction);
XSKIT_API int xsGridAddCellStyle(xsControl* grid, int ignored, const char* face, int width, int height, int flags,
                                 zorv::gdi::COLORREF color1, zorv::gdi::COLORREF color2,
                                 zorv::gdi::COLORREF color3);
XSKIT_API int xsGridSetStyle(xsControl* grid, int style);
XSKIT_API int xsGridDraw(xsControl* grid);
XSKIT_API int gridSetObject(xsControl* grid, void* object);
XSKIT_API int gridSetEvents(xsControl* grid, xsGridQuery recNo, xsGridMove skip, xsGridCellText cellText,
                            xsGridQuery bof, xsGridQuery eof, xsGridQuery goBottom, xsGridMove goTo,
                            xsGridQuery goTop, xsGridQuery recCount, xsGridFreeData destroy);
XSKIT_API int gridClose(xsControl* grid);
// A counted string (a 32-bit byte count before the text) into a terminated C string.
XSKIT_API int xsVbString2CString(const char* source, char* target, int size);
XSKIT_API int xsDrawBorder(zorv::gdi::HDC dc, const zorv::gdi::RECT* rect, int sides);

// --- Scroll container, tab set ---

XSKIT_API int xsScrollCreate(xsScroll* scroll, xsControl* owner);
XSKIT_API int xsScrollDestroy(xsScroll* scroll);
XSKIT_API int xsScrollDraw(xsScroll* scroll);
XSKIT_API int xsScrollSetRange(xsScroll* scroll, int minimum, int maximum);
XSKIT_API int xsScrollSetPosition(xsScroll* scroll, int position);
XSKIT_API xsControl* xsTabSetInit(xsControl* parent, const char* name);
XSKIT_API int xsTabSetCreate(xsControl* tabSet);
XSKIT_API xsControl* xsTabSetMake(xsControl* parent, int x, int y, int width, int height, int visible,
                                  const char* name);

// --- Hint, image, image list, popup menu ---

XSKIT_API int xsHintShow(zorv::gdi::POINT at, const char* text);
XSKIT_API int xsHintHide(void);
XSKIT_API xsControl* xsImageInit(xsControl* parent, const char* name);
XSKIT_API int xsImageCreate(xsControl* image);
XSKIT_API int xsImageLoad(xsControl* image, const char* fileName);
XSKIT_API int xsImageDestroy(xsControl** image);
XSKIT_API xsImageList* xsImageListCreate(int width, int height);
XSKIT_API int xsImageListAddImage(xsImageList* list, const char* fileName);
XSKIT_API xsPicture* xsImageListGetPicture(xsImageList* list, int n);
XSKIT_API zorv::gdi::HBITMAP xsImageListGetBitmap(xsImageList* list, int n);
XSKIT_API int xsImageListDestroy(xsImageList* list);
XSKIT_API xsPopupMenu* xsPopupMenuInit(const char* name);
XSKIT_API xsPopupMenu* xsPopupMenuCreate(xsPopupMenu* menu, const char* name);
XSKIT_API xsMenuItem* xsPopupMenuAddItem(xsPopupMenu* menu, xsMenuItem* parentItem, const char* text, int ignored1,
                                         int ignored2, intptr_t value);
XSKIT_API int xsPopupMenuShow(xsPopupMenu* menu, xsControl* control, int x, int y);
XSKIT_API int xsPopupMenuDestroy(xsPopupMenu** menu);

// --- Choicer and combo ---

XSKIT_API xsControl* xsChoicerInit(xsControl* parent, const char* name);
XSKIT_API int xsChoicerCreate(xsControl* choicer);
// Appends an item holding a copy of the value (may be null); answers the new count.
XSKIT_API int xsChoicerAddItem(xsControl* choicer, const char* text, VMItem* value);
// n from 0 to the count becomes current and is drawn; the previous number, or -1 for a bad n.
XSKIT_API int xsChoicerSetIndexItem(xsControl* choicer, int n);
XSKIT_API int xsChoicerGetIndexItem(xsControl* choicer);
XSKIT_API int xsChoicerSetPrevItem(xsControl* choicer);  // wraps round; the new number
XSKIT_API int xsChoicerSetNextItem(xsControl* choicer);
XSKIT_API int xsChoicerSetItem(xsControl* choicer, int n);  // without drawing
XSKIT_API xsControl* xsComboInit(xsControl* parent, void* ignored, const char* text);
XSKIT_API int xsComboCreate(xsControl* combo);
XSKIT_API int xsComboDestroy(xsControl** combo);

// --- Memo and text buffer ---

XSKIT_API xsControl* xsMemoInit(xsControl* parent, const char* name);
XSKIT_API int xsMemoCreate(xsControl* memo);
XSKIT_API int xsMemoDestroy(xsControl** memo);
XSKIT_API int xsMemoSetText(xsControl* memo, const char* text);
XSKIT_API int xsMemoClear(xsControl* memo);
XSKIT_API int xsMemoGetTextLength(xsControl* memo);  // line breaks not counted; -1 for null
// The lines' characters one after another, at most capacity - 1 of them, then a zero.
XSKIT_API int xsMemoGetText(xsControl* memo, char* buffer, int capacity);
XSKIT_API int xsMemoInsText(xsControl* memo, const char* text);
XSKIT_API int xsMemoInsTextHome(xsControl* memo, const char* text);
XSKIT_API int xsMemoSetType(xsControl* memo, int style);
XSKIT_API int xsMemoSetReadOnly(xsControl* memo, int readOnly);

XSKIT_API xsText* xsTextCreate(int step);
XSKIT_API int xsTextDestroy(xsText** text);
XSKIT_API int xsTextSet(xsText* text, const char* string);
XSKIT_API int xsTextDel(xsText* text, int position, int count);
XSKIT_API int xsTextClear(xsText* text);
XSKIT_API int xsTextInsert(xsText* text, int position, const char* string, int overwrite);
XSKIT_API int xsTextAdd(xsText* text, const char* string);
XSKIT_API int xsTextTrim(xsText* text);
// A heap copy of a 0-based line with its line end (the caller frees it with free()).
XSKIT_API char* xsTextStringFromIndex(xsText* text, int line);
XSKIT_API int xsTextStringIndex(xsText* text, int offset, int* column);
XSKIT_API int xsTextAbsoluteIndex(xsText* text, int line, int column);
XSKIT_API int xsTextStringsCount(xsText* text);

// --- Design frame and font description ---

XSKIT_API xsControl* xsDesContInit(xsControl* parent);
XSKIT_API int xsDesContCreate(xsControl* frame);
XSKIT_API int xsDesContDestroy(xsControl** frame);
XSKIT_API int xsDesContPaint(xsControl* frame, zorv::gdi::HDC dc);
XSKIT_API xsFont* xsFontInit(int ignored1, int ignored2, int ignored3);
XSKIT_API int xsFontDestroy(xsFont** font);

// --- Tool bar and status bar ---

XSKIT_API xsControl* xsToolBarInit(xsControl* form, const char* name, int placement);
XSKIT_API int xsToolBarCreate(xsControl* bar);
XSKIT_API int xsToolBarDestroy(xsControl** bar);
XSKIT_API int xsToolBarElementAdd(xsControl* bar, const char* text, const char* key, int type, int value);
XSKIT_API int xsToolBarElementInsert(xsControl* bar, int index, const char* text, const char* key, int type,
                                     int value);
XSKIT_API int xsToolBarElementRemove(xsControl* bar, int index);
XSKIT_API int xsToolBarBeginUpdate(xsControl* bar);
XSKIT_API int xsToolBarEndUpdate(xsControl* bar);
XSKIT_API int xsToolBarClear(xsControl* bar);
XSKIT_API int xsToolBarGetIndexByKey(xsControl* bar, const char* key);
XSKIT_API int xsToolBarIsElement(xsControl* bar, int index);
XSKIT_API int xsToolBarElementVisible(xsControl* bar, int index, int visible);
XSKIT_API int xsToolBarLabelPicture(xsControl* bar, int index, const char* iconFile);
XSKIT_API int xsToolBarLabelText(xsControl* bar, int index, const char* text);
XSKIT_API int xsToolBarBackgroundImage(xsControl* bar, const char* bitmapFile);
XSKIT_API int xsToolBarSetImageList(xsControl* bar, xsImageList* list);
// Copies the control's back buffer to its window (the same operation as xsEditBoxDraw).
XSKIT_API int xsToolBarPaint(xsControl* control, zorv::gdi::HDC ignored);

// --- MDI main window and tool strips ---

XSKIT_API xsControl* xsMdiMainInit(void);
XSKIT_API xsControl* xsMdiMainCreate(zorv::gdi::HINSTANCE instance, xsControl* main);
XSKIT_API int xsMdiMainSetTimer(xsControl* main, unsigned id, unsigned milliseconds, zorv::gdi::TIMERPROC proc);
XSKIT_API int xsMdiMainResize(xsControl* main);

XSKIT_API xsTabStrip* xsToolStripCreate(zorv::gdi::HWND parent, int x, int y, int width, int height, int visible);
XSKIT_API xsTabStrip* xsStatusBarCreate(zorv::gdi::HWND parent, int x, int y, int width, int height, int visible);
XSKIT_API int xsTabStripAddItem(xsTabStrip* strip, int width, int kind, int gap, const char* picture, int autoWidth,
                                const char* text, const char* hint);
XSKIT_API int xsTabStripSetPicture(xsTabStrip* strip, int index, const char* picture);
XSKIT_API int xsTabStripRemoveItem(xsTabStrip* strip, int index);
XSKIT_API int xsTabStripRedraw(xsTabStrip* strip, int copy);
XSKIT_API int xsTabStripFree(xsTabStrip* strip);
XSKIT_API int xsToolStripPaint(xsTabStrip* strip);
XSKIT_API int xsStatusStripPaint(xsTabStrip* strip);

// --- Tree data and tree view ---

XSKIT_API xsTree* xsTreeCreate(void);
XSKIT_API int xsTreeDestroy(xsTree* tree);
XSKIT_API int xsTreeAddField(xsTree* tree, int width);
XSKIT_API xsTreeNode* xsTreeAddNode(xsTree* tree, xsTreeNode* parent, int leaf, const char* text, void* userData,
                                    int style);
XSKIT_API int xsTreeDelNode(xsTree* tree, xsTreeNode* node);
XSKIT_API int xsTreeClearAllNodes(xsTree* tree);
XSKIT_API int xsTreeSetColumnValue(xsTree* tree, xsTreeNode* node, int column, const char* text);
XSKIT_API int xsTreeGetColumnValue(xsTree* tree, xsTreeNode* node, int column, char* buffer, int size);
XSKIT_API int xsTreeSort(xsTree* tree, int ignored, int sort);

XSKIT_API xsControl* xsTreeViewInit(xsControl* parent, const char* name);
XSKIT_API xsControl* xsTreeViewCreate(xsControl* view);
XSKIT_API xsControl* xsTreeViewMake(xsControl* parent, int x, int y, int width, int height, int visible,
                                    const char* name);
// Gives the view a model (null detaches it); with `own` the view frees it with itself.
XSKIT_API int xsTreeViewSetTree(xsControl* view, xsTree* tree, int own);
XSKIT_API int xsTreeViewSetImageList(xsControl* view, xsImageList* list, int expanded, int collapsed, int leaf);
XSKIT_API int xsTreeViewBeginUpdate(xsControl* view);
XSKIT_API int xsTreeViewEndUpdate(xsControl* view);
XSKIT_API int xsTreeViewRefresh(xsControl* view);
XSKIT_API int xsTreeViewSort(xsControl* view, int ignored, int sort);
XSKIT_API xsTreeNode* xsTreeViewAddNode(xsControl* view, xsTreeNode* parent, int leaf, const char* text,
                                        void* userData, int style);
XSKIT_API int xsTreeViewDelNode(xsControl* view, xsTreeNode* node);
XSKIT_API int xsTreeViewClearAllNodes(xsControl* view);
XSKIT_API int xsTreeViewSetColumnValue(xsControl* view, xsTreeNode* node, int column, const char* text);
XSKIT_API int xsTreeViewAddColumn(xsControl* view, int kind, int width, int pixelWidth, const char* title1,
                                  const char* title2, const char* title3);
// Draws into dc (0: the back buffer); `invalidate` asks for the window to be repainted.
XSKIT_API int xsTreeViewDraw(xsControl* view, zorv::gdi::HDC dc, int invalidate);
XSKIT_API xsTreeNode* xsTreeViewSetSelectedItem(xsControl* view, xsTreeNode* node);
// Column -1 compares user data with `key`; 0 and up compare that column's text, ignoring case.
XSKIT_API xsTreeNode* xsTreeViewFindNode(xsControl* view, xsTreeNode* start, const void* key, int ignored,
                                         int column, int deep);
XSKIT_API xsTreeNode* xsTreeViewFindNodeFromChilds(xsControl* view, xsTreeNode* parent, const void* key,
                                                   int ignored, int column);
XSKIT_API int xsTreeViewAddCellStyle(xsControl* view, const char* face, int width, int height, int flags,
                                     zorv::gdi::COLORREF color1, zorv::gdi::COLORREF color2,
                                     zorv::gdi::COLORREF color3);

// --- Dock sites and tool windows ---

XSKIT_API int xsDockCreateSites(xsDockSites* sites);
XSKIT_API xsDockSite* xsDockSiteCreate(zorv::gdi::HWND frame, int x, int y, int width, int height, int side);
XSKIT_API int xsDockSetStyle(xsDockSite* site, int style);
// Docks a pane; `at` is a screen point or null; mode XS_DOCK_JOIN_ROW, _NEW_ROW or _RETURN.
XSKIT_API int xsDockInsertToolWnd(xsDockSite* site, xsControl* toolWnd, const zorv::gdi::POINT* at, int mode);
XSKIT_API int xsDockRemoveToolWnd(xsDockSite* site, xsControl* toolWnd, int show);
// A docked pane's length along its row, taken from (or given to) the pane after it, or before it
// when it is the last; as a drag of the splitter between them. 0 for a pane alone in its row.
XSKIT_API int xsDockSetPaneLength(xsControl* toolWnd, int length);
XSKIT_API xsControl* xsToolWndInit(zorv::gdi::HWND parent, int docking, const char* caption, xsControl* ownerFrame);
XSKIT_API int xsToolWndCreate(xsControl* toolWnd);
XSKIT_API int xsToolWndSetStyle(xsControl* toolWnd, int style);
// The part of a pane its children may take (its client area less the caption band), in the
// pane's coordinates.
XSKIT_API int xsToolWndClientRect(xsControl* toolWnd, zorv::gdi::RECT* rect);
// Hides a shown pane (out of its row) or docks a hidden one back where it was; 1 when shown after.
XSKIT_API int xsToolWndShowHide(xsControl* toolWnd);
// What a pane's close box runs (the debugger's ToolStackShowHide); null: xsToolWndShowHide.
XSKIT_API void xsToolWndSetCloseHook(int (*hook)(xsControl* toolWnd));

// --- Edit box ---

XSKIT_API xsControl* xsEditBoxInit(xsControl* parent, const char* name);
XSKIT_API int xsEditBoxCreate(xsControl* edit);
XSKIT_API int xsEditBoxDestroy(xsControl** edit);
XSKIT_API int xsEditBoxSetText(xsControl* edit, const char* text);
XSKIT_API int xsEditBoxPaint(xsControl* edit, zorv::gdi::HDC dc);
XSKIT_API int xsEditBoxDraw(xsControl* control, zorv::gdi::HDC ignored);

// --- Browser (local HTML only) ---

XSKIT_API xsControl* xsBrowserInit(xsControl* parent, const char* name);
XSKIT_API int xsBrowserCreate(xsControl* browser);
// Shows a local HTML file (a path or a file: URL); 0 for anything else.
XSKIT_API int xsBrowserNavigate(xsControl* browser, const char* url);
XSKIT_API int xsBrowserDestroy(xsControl** browser);
