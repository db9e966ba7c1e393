// The code view: a read-only source text with line numbers, syntax colours, the current line,
// breakpoint marks and a find highlight, in a window of class dbgEditWindowClass.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/windefs.h"

namespace zorv {

using gdi::COLORREF;
using gdi::HBITMAP;
using gdi::HDC;
using gdi::HGDIOBJ;
using gdi::HWND;

struct dbgModule;

enum CodeToken : int {
  TOK_END = 0,
  TOK_STRING = 1,
  TOK_NUMBER = 2,
  TOK_OPERATOR = 3,
  TOK_KEYWORD = 4,  // also logical literals and operators
  TOK_FUNCTION = 5,
  TOK_NAME = 6,     // also blanks
  TOK_COMMENT = 7,
  TOK_OPEN_STRING = 8,
  TOK_DIRECTIVE = 9,
};

struct dbgLine {
  int number = 0;  // 1-based
  int length = 0;  // characters, without a carriage return
  int breakpoint = 0;
  std::string own;             // the text of a line appended by message (owns text)
  const char* text = nullptr;  // into the file text, or own
};

struct dbgCodeView {
  HWND hwnd = 0;
  dbgModule* owner = nullptr;
  std::function<void(dbgCodeView&, int key)> beforeKey, afterKey;
  std::function<void(dbgCodeView&, int x, int y)> onClick, onGutter;
  std::function<void(dbgCodeView&)> onLineAdded;
  std::function<void(dbgCodeView&)> onFocus;  // the view got the keyboard focus
  int hOffset = 0;
  int charWidth = 8, lineHeight = 16;
  int gutterShown = 1, gutterWidth = 0, colouring = 1;
  int currentLine = 0;  // 0-based
  int firstVisible = 0;
  int visibleLines = 1;
  int width = 0, height = 0;
  int caretShown = 0, caretCol = 0, caretRow = 0;
  std::string fileText;
  int findLine = -1, findFirst = 0, findLast = 0;  // columns 1-based
  std::vector<dbgLine> lines;
  int64_t sourceTime = 0, breakpointTime = 0;
  HDC backDC = 0;
  HBITMAP backBitmap = 0;
  HGDIOBJ oldBitmap = 0;
};

// Keyword kind of a name (4 keyword, 5 built-in function), 0 for none; without regard to case.
int CodeViewKeywordKind(const char* text, int length);
// One token of a line from *pos (advanced by its length): its kind, TOK_END at the end.
// *blockComment carries an open "/*" from token to token and line to line.
int CodeViewScanToken(const char* line, int lineLength, int* pos, int* length, int* blockComment);
// Whether the first visible line begins inside a "/*" comment, scanning back from its end.
int CodeViewCommentStateAt(const dbgCodeView& v, int lineIndex);

// Takes a source text: one line record per line (a text without line feed is one line; an
// empty text none); tabs become blanks.
void CodeViewSetText(dbgCodeView& v, std::string text);
void ClearCodeView(dbgCodeView& v);
// Loads a source and remembers both files' times; false when the source cannot be read.
bool editLoadFile2(dbgCodeView& v, const std::string& source, const std::string& breakpoints);
// Marks the listed lines (all others cleared); the first one outside the text ends the list.
void CodeViewApplyBreakpoints(dbgCodeView& v, const std::vector<int>& lines);
// Appends a line of its own (message 0x8464).
void CodeViewAppendLine(dbgCodeView& v, const char* text, int length);
// Makes a 1-based line current and brings it into view (centred on request).
void SetLinePosition(dbgCodeView& v, int line, bool centre);
// Flips the mark of a line (0-based) and writes the breakpoint file; false when the file could
// not be written (the mark stays in the view).
bool dbgToggleBreakpoint(dbgCodeView& v, int lineIndex, const std::string& breakpointFile);
bool dbgWriteBreakpoints(const dbgCodeView& v, const std::string& breakpointFile);
// Finds a text from the caret in a direction; whole words and case as asked. The match becomes
// the find match and the caret goes after it (down) or to its start (up). False: no match.
bool CodeViewFind(dbgCodeView& v, const std::string& text, bool down, bool wholeWord, bool matchCase);
// Puts the caret on a 1-based line, scrolling as little as needed.
void CodeViewGoto(dbgCodeView& v, int line);
// Sets the view's size in pixels (visible lines follow).
void CodeViewSetSize(dbgCodeView& v, int width, int height);
// Last-write time of a file in milliseconds; 0 when missing.
int64_t dbgFileTime(const std::string& path);

}  // namespace zorv
