// The code view's text: line records, the token scanner, breakpoints and their file, find and
// go-to. Its window and drawing are in codewindow.cpp.
#include "bridge/debugger/codeview.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/base/paths.h"
#include "platform/vm/zorvvm.h"
#include "utility/trimbo.h"

namespace zorv {

namespace {

// Turns a source text into line records, cuts a line into coloured tokens on demand, and keeps
// breakpoint marks, the find match and the scroll position in the same dbgCodeView. The records
// point into the view's one text buffer, so loading a text replaces them together with their
// marks, and breakpoints have to be applied after it. The scanner keeps no state: its caller
// carries position and comment flag, and CodeViewCommentStateAt supplies the flag for the first
// line drawn. Find, go-to and line positioning change fields and leave the redraw to the caller.
struct Keyword {
  const char* word;
  int kind;
};
// The kinds are the CodeToken values TOK_KEYWORD (4) and TOK_FUNCTION (5), so the scanner returns
// them as token kinds unchanged.
constexpr Keyword kKeywords[] = {
    {"for", 4},      {"next", 4},     {"while", 4},    {"to", 4},        {"public", 4},   {"local", 4},
    {"static", 4},   {"private", 4},  {"method", 4},   {"class", 4},     {"endclass", 4}, {"data", 4},
    {"protected", 4}, {"exported", 4}, {"self", 4},    {"function", 4},  {"procedure", 4}, {"return", 4},
    {"if", 4},       {"else", 4},     {"elseif", 4},   {"endif", 4},     {"end", 4},      {"endwhile", 4},
    {"enddo", 4},    {"endcase", 4},  {"memvar", 4},   {"use", 4},       {"default", 4},  {"set", 4},
    {"alias", 4},    {"shared", 4},   {"exclusive", 4}, {"break", 4},    {"sequence", 4}, {"begin", 4},
    {"recover", 4},  {"using", 4},    {"go", 4},       {"top", 4},       {"locate", 4},   {"new", 4},
    {"on", 4},       {"off", 4},      {"do", 4},       {"index", 4},     {"exit", 4},     {"nil", 4},
    {"field", 4},    {"alltrim", 5},  {"len", 5},      {"trim", 5},      {"upper", 5},    {"aadd", 5},
    {"eval", 5}};

// A dot is not in the list, so "a.b" is scanned as one name. The strchr call also matches a zero
// byte, which therefore ends a name too.
bool isDelimiter(unsigned char c) { return c == ' ' || std::strchr("~`!@#$%^&*()+|=-][}{\"':;?/,<>", c) != nullptr; }

// Bytes from 0x7F up start a name, which covers Russian letters in Windows-1251. The characters
// '`' and '~' can start a name although they end one already begun.
bool startsName(unsigned char c) {
  return std::isalpha(c) || c == '_' || c == '\\' || c == '`' || c == '~' || c < 0x20 || c >= 0x7F;
}

// The length test comes first, so the comparison never reads past the line, whose text is not
// terminated at its end.
bool at(const char* line, int len, int pos, const char* word) {
  int n = int(std::strlen(word));
  return pos + n <= len && strncasecmp(line + pos, word, size_t(n)) == 0;
}

// From pos to the end of a block comment on this line ("*/" included), or to the end.
int commentTo(const char* line, int len, int pos, int* blockComment) {
  for (int i = pos; i + 1 < len; ++i)
    if (line[i] == '*' && line[i + 1] == '/') {
      *blockComment = 0;
      return i + 2;
    }
  return len;
}

}  // namespace

int CodeViewKeywordKind(const char* text, int length) {
  if (!text || length <= 0) return 0;
  // Comparing lengths first keeps "end" from matching the beginning of "endif".
  for (const auto& k : kKeywords)
    if (int(std::strlen(k.word)) == length && strncasecmp(k.word, text, size_t(length)) == 0) return k.kind;
  return 0;
}

// Chooses by the byte at *pos and returns through done(), which moves *pos at least one byte, so a
// loop until TOK_END finishes. "IF n < 2" gives keyword, blank, name, blank, operator, blank,
// number.
int CodeViewScanToken(const char* line, int len, int* pos, int* length, int* blockComment) {
  int p = *pos;
  *length = 0;
  if (!line || p >= len) return TOK_END;
  auto done = [&](int end, int kind) {
    *length = end - p;
    *pos = end;
    return kind;
  };
  const unsigned char c = static_cast<unsigned char>(line[p]);
  if (*blockComment) return done(commentTo(line, len, p, blockComment), TOK_COMMENT);
  if (std::isdigit(c)) {
    int e = p;
    while (e < len && (std::isdigit(static_cast<unsigned char>(line[e])) || line[e] == '.')) ++e;
    return done(e, TOK_NUMBER);
  }
  if (c == ' ') {
    int e = p;
    while (e < len && line[e] == ' ') ++e;
    // Leading blanks join a '*' that follows them, making the whole line a comment. In "a * b" the
    // blank is not at column 0, so the '*' comes out as an operator.
    if (p == 0 && e < len && line[e] == '*') return done(len, TOK_COMMENT);
    if (p == 0 && e < len && line[e] == '#') {
      while (e < len && line[e] != ' ') ++e;
      return done(e, TOK_DIRECTIVE);
    }
    return done(e, TOK_NAME);
  }
  if (c == '"' || c == '\'') {
    // There is no escape character: the next quote of the same sort ends the string, and the other
    // sort is plain text inside it.
    for (int e = p + 1; e < len; ++e)
      if (line[e] == char(c)) return done(e + 1, TOK_STRING);
    return done(len, TOK_OPEN_STRING);
  }
  if (c == '#') {
    if (p != 0) return done(p + 1, TOK_OPERATOR);
    // Blanks between '#' and its word belong to the directive: "# define X" gives a token of 8
    // characters.
    int e = p + 1;
    while (e < len && line[e] == ' ') ++e;
    while (e < len && line[e] != ' ') ++e;
    return done(e, TOK_DIRECTIVE);
  }
  if (c == '&') return at(line, len, p, "&&") ? done(len, TOK_COMMENT) : done(p + 1, TOK_OPERATOR);
  if (c == '*') {
    if (at(line, len, p, "*/")) {
      *blockComment = 0;
      return done(p + 2, TOK_COMMENT);
    }
    return p == 0 ? done(len, TOK_COMMENT) : done(p + 1, TOK_OPERATOR);
  }
  if (c == '.') {
    for (const char* w : {".and.", ".not.", ".or.", ".f.", ".t."})
      if (at(line, len, p, w)) return done(p + int(std::strlen(w)), TOK_KEYWORD);
    if (p + 1 < len && std::isdigit(static_cast<unsigned char>(line[p + 1]))) {
      int e = p + 1;
      while (e < len && (std::isdigit(static_cast<unsigned char>(line[e])) || line[e] == '.')) ++e;
      return done(e, TOK_NUMBER);
    }
    return done(p + 1, TOK_OPERATOR);
  }
  if (c == '/') {
    if (at(line, len, p, "//")) return done(len, TOK_COMMENT);
    if (at(line, len, p, "/*")) {
      *blockComment = 1;
      return done(commentTo(line, len, p + 2, blockComment), TOK_COMMENT);
    }
    return done(p + 1, TOK_OPERATOR);
  }
  if (startsName(c)) {
    int e = p + 1;
    while (e < len && !isDelimiter(static_cast<unsigned char>(line[e]))) ++e;
    int kind = CodeViewKeywordKind(line + p, e - p);
    return done(e, kind ? kind : TOK_NAME);
  }
  return done(p + 1, TOK_OPERATOR);
}

// Walks upward to the nearest line with a comment mark outside quotes and takes that line's last
// mark; with none up to the top the answer is 0. A text without such marks is therefore searched
// back to its first line.
int CodeViewCommentStateAt(const dbgCodeView& v, int lineIndex) {
  if (lineIndex < 0 || lineIndex >= int(v.lines.size())) return 0;
  // A "/*" on the line itself is found by the scanner while drawing; the state is that of the
  // line's start, so the search begins at the end of the line above.
  for (int i = lineIndex - 1; i >= 0; --i) {
    const dbgLine& l = v.lines[size_t(i)];
    // the last "/*" or "*/" of the line outside quotes decides
    int state = -1;
    char quote = 0;
    for (int k = 0; k < l.length; ++k) {
      char ch = l.text[k];
      if (quote) {
        if (ch == quote) quote = 0;
        continue;
      }
      if (ch == '"' || ch == '\'') quote = ch;
      else if (ch == '/' && k + 1 < l.length && l.text[k + 1] == '*') state = 1, ++k;
      else if (ch == '*' && k + 1 < l.length && l.text[k + 1] == '/') state = 0, ++k;
      else if (ch == '/' && k + 1 < l.length && l.text[k + 1] == '/') break;
    }
    if (state >= 0) return state;
  }
  return 0;
}

void ClearCodeView(dbgCodeView& v) {
  v.lines.clear();
  v.fileText.clear();
  // The match columns belong to the old text. The scroll position and current line are kept so
  // that a reload can stay in place.
  v.findLine = -1;
}

// Splits the text without copying lines, so fileText must not change while its records are in use.
// "a\r\nb" gives two records of length 1; "a\n" gives "a" and an empty second line.
void CodeViewSetText(dbgCodeView& v, std::string text) {
  ClearCodeView(v);
  v.fileText = std::move(text);
  // One blank for each tab keeps columns equal to byte offsets, which drawing and find rely on.
  for (char& ch : v.fileText)
    if (ch == '\t') ch = ' ';
  if (v.fileText.empty()) return;
  const char* base = v.fileText.c_str();
  size_t pos = 0;
  int number = 0;
  for (;;) {
    size_t nl = v.fileText.find('\n', pos);
    size_t end = nl == std::string::npos ? v.fileText.size() : nl;
    const char* cr = static_cast<const char*>(std::memchr(base + pos, '\r', end - pos));
    dbgLine l;
    l.number = ++number;
    l.text = base + pos;
    l.length = int((cr ? size_t(cr - base) : end) - pos);
    v.lines.push_back(std::move(l));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  // A shorter text pulls both indexes back to its last line: with 10 lines, 40 becomes 9.
  v.firstVisible = std::min(v.firstVisible, std::max(0, int(v.lines.size()) - 1));
  v.currentLine = std::min(v.currentLine, std::max(0, int(v.lines.size()) - 1));
}

int64_t dbgFileTime(const std::string& path) {
  auto found = base::findExisting(base::toLinuxPath(path));
  struct stat st{};
  if (!found || ::stat(found->c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// An unreadable source still empties the view and updates both times. The breakpoint file's marks
// are not read here.
bool editLoadFile2(dbgCodeView& v, const std::string& source, const std::string& breakpoints) {
  char* text = LoadFile(source.c_str());
  v.sourceTime = dbgFileTime(source);
  v.breakpointTime = dbgFileTime(breakpoints);
  CodeViewSetText(v, text ? std::string(text) : std::string());
  if (text) xAppFree(text);
  return text != nullptr;
}

void CodeViewApplyBreakpoints(dbgCodeView& v, const std::vector<int>& lines) {
  for (auto& l : v.lines) l.breakpoint = 0;
  for (int n : lines) {
    if (n < 1 || n > int(v.lines.size())) break;
    v.lines[size_t(n - 1)].breakpoint = 1;
  }
}

void CodeViewAppendLine(dbgCodeView& v, const char* text, int length) {
  dbgLine l;
  l.number = int(v.lines.size()) + 1;
  l.own.assign(text ? text : "", text ? size_t(std::max(length, 0)) : 0);
  // the other lines point into the file text, this one into its own copy
  v.lines.push_back(std::move(l));
  for (auto& ln : v.lines)
    if (ln.number == int(v.lines.size())) ln.text = ln.own.c_str(), ln.length = int(ln.own.size());
  if (v.onLineAdded) v.onLineAdded(v);
}

void CodeViewSetSize(dbgCodeView& v, int width, int height) {
  v.width = width, v.height = height;
  v.visibleLines = std::max(1, height / std::max(1, v.lineHeight));
  // Room for the square mark, four digits and 5 pixels: 16 + 32 + 5 = 53 with an 8 by 16 cell.
  v.gutterWidth = v.lineHeight + 4 * v.charWidth + 5;
}

void SetLinePosition(dbgCodeView& v, int line, bool centre) {
  const int count = int(v.lines.size());
  int index = std::clamp(line - 1, 0, std::max(0, count - 1));
  if (centre) {
    v.firstVisible = std::max(0, index - v.visibleLines / 2);
  } else if (index < v.firstVisible) {
    v.firstVisible = std::max(0, index - 3);
  } else if (index >= v.firstVisible + v.visibleLines - 3) {
    v.firstVisible = std::max(0, index - v.visibleLines + 3);
  }
  v.currentLine = index;
  v.caretRow = index - v.firstVisible;
}

bool dbgWriteBreakpoints(const dbgCodeView& v, const std::string& breakpointFile) {
  if (breakpointFile.empty()) return false;
  // A new file's name goes on the disk in UTF-8, where the module's reader finds it.
  std::string path = base::resolveForCreate(breakpointFile);
  // A file someone made read-only stays so (also for a user who could write it anyway): the
  // marks then live in the view only.
  struct stat st{};
  // A missing file fails the stat call and so passes on to be created.
  if (::stat(path.c_str(), &st) == 0 && ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0))
    return false;
  // dbgReadBreakpoints skips the first line whatever it holds and ignores a last line without a
  // line feed, so both the header and the line ends are needed.
  std::string text = "[OPTIONS]\r\n";
  for (const auto& l : v.lines)
    if (l.breakpoint) text += std::to_string(l.number) + "=BREAKPNT\r\n";
  return base::writeFileAtomic(path, text);
}

bool dbgToggleBreakpoint(dbgCodeView& v, int lineIndex, const std::string& breakpointFile) {
  if (lineIndex < 0 || lineIndex >= int(v.lines.size())) return false;
  v.lines[size_t(lineIndex)].breakpoint ^= 1;
  bool written = dbgWriteBreakpoints(v, breakpointFile);
  // Read after the write, so the stored time is that of the file as this view left it.
  v.breakpointTime = dbgFileTime(breakpointFile);
  return written;
}

namespace {
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

bool matchAt(const dbgLine& l, int col, const std::string& text, bool wholeWord, bool matchCase) {
  const int n = int(text.size());
  if (col < 0 || col + n > l.length) return false;
  // Without case the Russian letters of the Windows-1251 text fold too.
  bool same = matchCase ? std::memcmp(l.text + col, text.data(), size_t(n)) == 0
                        : xsStrniCmp(l.text + col, text.c_str(), n) == 0;
  if (!same || !wholeWord) return same;
  // Only the neighbours of the match are tested, and a line's edge counts as a boundary: "cat" in
  // "concat" fails because of the 'n' before it.
  return (col == 0 || !wordChar(l.text[col - 1])) && (col + n == l.length || !wordChar(l.text[col + n]));
}
}  // namespace

// Searches from the caret to the end or start of the text without wrapping round.
bool CodeViewFind(dbgCodeView& v, const std::string& text, bool down, bool wholeWord, bool matchCase) {
  const int count = int(v.lines.size());
  if (text.empty() || count == 0) return false;
  int line = std::clamp(v.firstVisible + v.caretRow, 0, count - 1);
  // Down from the caret (which stands after a previous match), up from before it.
  int col = down ? v.caretCol : v.caretCol - 1;
  for (int i = line; down ? i < count : i >= 0; i += down ? 1 : -1) {
    const dbgLine& l = v.lines[size_t(i)];
    if (i != line) col = down ? 0 : l.length;
    if (down) {
      for (int c = std::max(col, 0); c + int(text.size()) <= l.length; ++c)
        if (matchAt(l, c, text, wholeWord, matchCase)) {
          // Columns are 1-based and inclusive: three characters found at offset 4 give 5 and 7.
          v.findLine = i, v.findFirst = c + 1, v.findLast = c + int(text.size());
          v.caretCol = c + int(text.size());
          goto found;
        }
    } else {
      for (int c = std::min(col, l.length - int(text.size())); c >= 0; --c)
        if (matchAt(l, c, text, wholeWord, matchCase)) {
          v.findLine = i, v.findFirst = c + 1, v.findLast = c + int(text.size());
          v.caretCol = c;
          goto found;
        }
    }
  }
  // A failed search removes the highlight but leaves caret and scroll position alone.
  v.findLine = -1;
  return false;
found:
  if (v.findLine < v.firstVisible) v.firstVisible = v.findLine;
  else if (v.findLine >= v.firstVisible + v.visibleLines) v.firstVisible = std::max(0, v.findLine - v.visibleLines / 2);
  v.caretRow = v.findLine - v.firstVisible;
  return true;
}

void CodeViewGoto(dbgCodeView& v, int n) {
  const int count = int(v.lines.size());
  v.caretCol = 0;
  v.hOffset = 0;
  if (n <= 1 || count == 0) {
    v.firstVisible = 0, v.caretRow = 0;
  } else if (n >= count) {
    v.firstVisible = std::max(0, count - v.visibleLines);
    v.caretRow = count - 1 - v.firstVisible;
  } else {
    int index = n - 1;
    if (index < v.firstVisible) v.firstVisible = index;
    else if (index >= v.firstVisible + v.visibleLines) v.firstVisible = index - v.visibleLines + 1;
    v.caretRow = index - v.firstVisible;
  }
}

}  // namespace zorv
