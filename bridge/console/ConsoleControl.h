// The console control (kit kind 24, window class "XS_BLUE_CLASS") and the events the console form
// builders give it.
#pragma once
#include <cstdint>

#include "bridge/console/Console.h"
#include "bridge/kit/xskit.h"

struct xsBlueCaretRecord {
  int32_t shown;
  int32_t positionSet;
  int32_t column, row;
  int32_t x, y, width, height;
  int32_t shape;
};

// The control's record: the kit's header, then its own fields.
struct xsBlue {
  xsControl ctl;
  xsBlueCaretRecord* caret;
  zorv::bridge::BlueConsole* console;  // set by the form builder; read only through its session
  xsControl* footer;                   // the footer list view, null until made
  xsControl* memo;                     // the memo, null until made
  int32_t memoCells[4];                // left, top, width, height in cells
  zorv::gdi::HFONT font;
  int32_t keyTookCharacter;            // the last key press gave a code: its character is not put again
};

ZORV_CONSOLE_EXPORT xsControl* xsBlueInit(xsControl* parent, const char* name);
ZORV_CONSOLE_EXPORT int32_t xsBlueCreate(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueDestroy(xsControl** control);
ZORV_CONSOLE_EXPORT int32_t xsBlueDraw(xsControl* control, zorv::gdi::HDC dc);
ZORV_CONSOLE_EXPORT int32_t xsBlueResize(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueRow(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueCol(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueCaretDo(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueCaret(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueSetFocus(xsControl* control);
ZORV_CONSOLE_EXPORT int32_t xsBlueKillFocus(xsControl* control);

namespace zorv::bridge {

// The events that put the control's keys, characters, releases, clicks and menu commands into its
// form session's type-ahead buffer.
int ConsoleKeyDownEvent(xsControl* control, int key);
int ConsoleCharacterEvent(xsControl* control, int character);
int ConsoleKeyUpEvent(xsControl* control, int key);
int ConsoleLeftDownEvent(xsControl* control, int x, int y);
int ConsoleMenuCommandEvent(xsControl* control, int command);
void SetConsoleEvents(xsControl* control);

}  // namespace zorv::bridge
