// xsDebug.ini: the debugger's 700-byte settings record, read and written whole.
#pragma once
#include <stdint.h>

#include <string>

namespace zorv {

#pragma pack(push, 1)
struct dbgPanePlacement {
  int32_t left, top, right, bottom;  // floating rectangle
  int32_t visible;
  int32_t side;  // 0 floating, 1 left, 3 right, 4 bottom
  int32_t row, position;
  int32_t width, height;
};

struct dbgSettings {
  int32_t placement[11];  // length, flags, show command, min x y, max x y, normal l t r b
  int32_t stopMode;       // 1 first line, 2 breakpoints, 3 never
  int32_t switchToOutput;
  int32_t extendedInfo;
  int32_t centreLine;
  int32_t showClassFunctions;
  int32_t showPrivate;
  int32_t showTiming;
  int32_t runSetGet;
  int32_t runInline;
  int32_t refreshAreas;
  dbgPanePlacement panes[5];  // variables, call stack, work areas, SETs, immediate
  int32_t widths[7][5];       // variables tree, stack, SETs, area list, fields, indexes, properties
  char findText[256];
  int32_t findWholeWord;
  int32_t findMatchCase;
  int32_t findDown;
  int32_t sourceMaximised;
  int32_t gotoLine;
};
#pragma pack(pop)
static_assert(sizeof(dbgSettings) == 700, "the file is the record");

enum dbgPane { PANE_VARS, PANE_STACK, PANE_WA, PANE_SETS, PANE_IMMEDIATE };

// Defaults; `work` is the desktop's work area (left, top, right, bottom).
void dbgDefaultSettings(dbgSettings& s, const int32_t work[4]);
// The per-user file: $XDG_CONFIG_HOME/zorv5/xsDebug.ini.
std::string dbgSettingsPath();
// Reads the file (any size but 700: replaced by the defaults and written again; unreadable:
// defaults, not written). Terminates the find text and clamps what the windows take; the frame
// and the floating panes are moved into `reach` (the screens; `work` when null).
void dbgLoadSettings(const std::string& path, dbgSettings& s, const int32_t work[4], const int32_t* reach = nullptr);
// Writes the record whole and crash-safe; false when it could not be written.
bool dbgSaveSettingsFile(const std::string& path, const dbgSettings& s);

}  // namespace zorv
