// The session's text console in the real VM: a script's screen against a golden dump, the tables
// of the console's own rules (colour strings, saved regions, printer bytes, key codes, the glyph
// conversion), and the keyboard queue across threads and on a test clock.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/console/Keyboard.h"
#include "bridge/console/ShellEntries.h"
#include "bridgetest.h"

namespace bridgetest {
namespace {

constexpr int kCols = 80, kRows = 25, kCells = kCols * kRows;

// The planes are row by row: the cell at (row, col) is at row * kCols + col, so (2, 3) is at 163.
// The cursors are screen row and column, then logical row and column.
struct Screen {
  uint8_t chars[kCells], attrs[kCells], kinds[kCells];
  int32_t cursors[4];
};

class ConsoleTest : public BridgeTest {
 protected:
  // The base goes first, because it creates the session that the key functions' module is loaded
  // into.
  void SetUp() override {
    BridgeTest::SetUp();
    RunBdllFunction(vm, "console.prg Keys");
  }
  void TearDown() override {
    // A test's clock is a local of its body and is gone by now, so the library's pointer to it is
    // cleared before the session is destroyed.
    Library::Get().Fn<void (*)(zorv::bridge::InkeyClock*)>("BridgeTestInkeyClock")(nullptr);
    BridgeTest::TearDown();
  }
  bool Planes(Screen& s) {
    return Library::Get().Fn<int (*)(DynVMSession*, uint8_t*, uint8_t*, uint8_t*, int32_t*)>("BridgeTestPlanes")(
               vm, s.chars, s.attrs, s.kinds, s.cursors) != 0;
  }
  void GiveWindow(uint32_t window) {
    Library::Get().Fn<void (*)(DynVMSession*, uint32_t)>("BridgeTestConsoleWindow")(vm, window);
  }
  // A cell as "char/attr/kind" in hex for the attribute and kind.
  std::string Cell(int row, int col) {
    // The planes start uninitialised, so they may be read only after Planes has answered true.
    Screen s;
    if (!Planes(s)) return "no console";
    int i = row * kCols + col;
    char out[32];
    std::snprintf(out, sizeof out, "%c/%02X/%d", s.chars[i], s.attrs[i], s.kinds[i]);
    return out;
  }
};

// The planes as text: characters (control codes as "."), then attributes and kinds in hex.
std::string Dump(const Screen& s) {
  std::ostringstream out;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      uint8_t ch = s.chars[r * kCols + c];
      // Frame codes and Cyrillic bytes all become the same dot, so a change from one to another
      // does not show in this part of the dump.
      out << char(ch < 32 || ch > 126 ? '.' : ch);
    }
    out << '\n';
  }
  const char* hex = "0123456789ABCDEF";
  for (const uint8_t* plane : {s.attrs, s.kinds}) {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        uint8_t v = plane[r * kCols + c];
        // The high half of the byte comes first, so 0x1F is written as 1F.
        out << hex[v >> 4] << hex[v & 15];
      }
      out << '\n';
    }
  }
  out << "cursor " << s.cursors[0] << ' ' << s.cursors[1] << " logical " << s.cursors[2] << ' ' << s.cursors[3]
      << '\n';
  return out.str();
}

TEST_F(ConsoleTest, AScriptsScreenMatchesItsGoldenDump) {
  ASSERT_EQ(Run("Scene()"), "C:done");
  Screen s;
  ASSERT_TRUE(Planes(s));
  std::string got = Dump(s);
  const std::string path = std::string(BRIDGE_GOLDEN) + "/scene.txt";
  // With the variable set, the dump is written before the file is read back, so the comparison
  // below then passes by itself. The temporary stream closes at the end of this statement, which
  // puts the text on disk before the next one opens it.
  if (std::getenv("ZORV_UPDATE_GOLDEN")) std::ofstream(path) << got;
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream want;
  want << file.rdbuf();
  EXPECT_EQ(got, want.str());
  // The field's colour comes back with the restore, its kinds as plain cells.
  EXPECT_EQ(Cell(8, 7), "f/70/1");
  EXPECT_EQ(Cell(3, 10), "T/1F/1");
}

TEST_F(ConsoleTest, ARecordStartsBlankAndWithoutAConsoleEveryCallIsNeutral) {
  // Answers start with a letter for the type: N a number, C a text, L a logical, and U alone for
  // no value.
  EXPECT_EQ(Run("MAXROW()"), "N:0");
  EXPECT_EQ(Run("SAVESCREEN(0, 0, 0, 1)"), "U");
  EXPECT_EQ(Run("INKEY()"), "U");
  Run("CONSOLE_INIT()");
  // An untouched cell has attribute 0F, while text written without a colour gets 07. Later tests
  // use this to tell a cell that was cleared or written from one that was never reached.
  EXPECT_EQ(Cell(0, 0), " /0F/1");
  EXPECT_EQ(Cell(24, 79), " /0F/1");
  EXPECT_EQ(Run("MAXROW()"), "N:24");
  EXPECT_EQ(Run("MAXCOL()"), "N:79");
}

TEST_F(ConsoleTest, OutputAtTheCursorAndAtAPlace) {
  struct Case {
    const char* setup;
    const char* call;
    std::vector<std::pair<std::pair<int, int>, std::string>> cells;
    std::vector<int> cursors;  // screen row, column, logical row, column
  };
  // With a colour, DISPOUT moves both cursors to column 7; without one, the logical cursor stays
  // at 5. DISPOUTAT moves neither and cuts its text at the right edge: from column 78 only a and b
  // fit. The grid and getter calls give the first, middle and last character kinds of their own,
  // such as 2, 3, 4, and a single character takes the last of the three.
  const Case cases[] = {
      {"DEVPOS(3, 5)", "DISPOUT('ab', 'W+/B')", {{{3, 5}, "a/1F/1"}, {{3, 6}, "b/1F/1"}}, {3, 7, 3, 7}},
      {"DEVPOS(3, 5)", "DISPOUT('ab')", {{{3, 5}, "a/07/1"}, {{3, 6}, "b/07/1"}}, {3, 7, 3, 5}},
      {"DEVPOS(3, 5)", "DISPOUT('x', , 2, 3, 4)", {{{3, 5}, "x/07/4"}}, {3, 6, 3, 5}},
      {"DEVPOS(1, 1)", "DISPOUTAT(0, 78, 'abcd')", {{{0, 78}, "a/07/1"}, {{0, 79}, "b/07/1"}}, {1, 1, 1, 1}},
      {"", "GRIDDISPOUTAT(1, 1, 'abc', , 1)", {{{1, 1}, "a/07/8"}, {{1, 2}, "b/07/9"}, {{1, 3}, "c/07/10"}}, {}},
      {"", "GRIDDISPOUTAT(1, 1, 'abc')", {{{1, 1}, "a/07/5"}, {{1, 2}, "b/07/6"}, {{1, 3}, "c/07/7"}}, {}},
      {"", "GETERDISPOUTAT(2, 0, 'abc', 'N/W')", {{{2, 0}, "a/70/2"}, {{2, 1}, "b/70/3"}, {{2, 2}, "c/70/4"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run("CONSOLE_INIT()");
    if (*c.setup) Run(c.setup);
    Run(c.call);
    for (auto& [at, want] : c.cells) EXPECT_EQ(Cell(at.first, at.second), want) << at.first << "," << at.second;
    // An empty list means that the case does not check the cursors.
    if (!c.cursors.empty()) {
      Screen s;
      ASSERT_TRUE(Planes(s));
      EXPECT_EQ(std::vector<int>(s.cursors, s.cursors + 4), c.cursors);
    }
  }
}

TEST_F(ConsoleTest, TheTeletypeScrollsAtTheBottomRightCorner) {
  Run("CONSOLE_INIT()");
  Run("DEVPOS(24, 78)");
  Run("QQOUT('ab')");
  // The text fills columns 78 and 79 of row 24, and passing the corner scrolls the screen by one
  // row. So both letters end in row 23, row 24 is blank in 07, and the cursor is at its start.
  EXPECT_EQ(Cell(23, 78), "a/07/1");
  EXPECT_EQ(Cell(23, 79), "b/07/1");
  EXPECT_EQ(Cell(24, 78), " /07/1");
  Screen s;
  ASSERT_TRUE(Planes(s));
  EXPECT_EQ(s.cursors[0], 24);
  EXPECT_EQ(s.cursors[1], 0);
}

// The CLS and @ ... CLEAR statements and SCROLL reach the console: a cleared screen takes the current colour and
// plain kinds, and the cursor goes to the top left.
TEST_F(ConsoleTest, ClsAndScrollChangeTheScreen) {
  ASSERT_EQ(Run("ClearedScreen()"), "C:done");
  EXPECT_EQ(Cell(0, 0), "x/70/1");
  EXPECT_EQ(Cell(5, 5), " /70/1");
  EXPECT_EQ(Cell(24, 79), " /70/1");
  // SCROLL's fifth argument moves rows and its sixth moves columns: 1 brings the b of row 2 up to
  // row 1, -1 moves rows down. Cells left free become blanks in 07. With neither argument the
  // region is cleared, bounds beyond the screen are clipped, and a top below the bottom changes
  // nothing.
  struct Case {
    const char* call;
    std::vector<std::pair<std::pair<int, int>, std::string>> cells;
  };
  // rows 1 and 2 hold "ab" at columns 0 and 1 in 0x1F, row 0 "top" in 0x07
  const Case cases[] = {
      {"SCROLL(1, 0, 2, 79, 1)", {{{1, 0}, "b/1F/1"}, {{2, 0}, " /07/1"}, {{0, 0}, "t/07/1"}}},
      {"SCROLL(0, 0, 2, 79, -1)", {{{1, 0}, "t/07/1"}, {{2, 0}, "a/1F/1"}, {{0, 0}, " /07/1"}}},
      {"SCROLL(1, 0, 1, 79, 0, 1)", {{{1, 0}, " /0F/1"}, {{1, 79}, " /07/1"}, {{2, 0}, "b/1F/1"}}},
      {"SCROLL(1, 0, 1, 79, 0, -1)", {{{1, 0}, " /07/1"}, {{1, 1}, "a/1F/1"}}},
      {"SCROLL(1, 1, 2)", {{{1, 0}, "a/1F/1"}, {{1, 1}, " /07/1"}, {{2, 1}, " /07/1"}, {{0, 1}, "o/07/1"}}},
      {"SCROLL(2, 0, 1, 79)", {{{1, 0}, "a/1F/1"}, {{2, 0}, "b/1F/1"}}},
      {"SCROLL(-5, -5, 99, 99)", {{{0, 0}, " /07/1"}, {{24, 79}, " /07/1"}}},
      {"ClearRegion(.T.)", {{{1, 0}, "a/1F/1"}, {{1, 1}, " /07/1"}, {{2, 0}, "b/1F/1"}, {{2, 1}, " /0F/1"}}},
      {"ClearRegion(.F.), DISPOUT('z')",
       {{{1, 0}, "a/1F/1"}, {{1, 1}, "z/07/1"}, {{2, 0}, "b/1F/1"}, {{24, 79}, " /07/1"}}},
  };
  // A blank in 0F was not cleared but is an untouched cell: ClearRegion(.T.) leaves (2, 1) so,
  // because it clears in row 1 only, while ClearRegion(.F.) clears down to the last row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run("CONSOLE_INIT()");
    // Column 0 holds t, a and b in rows 0, 1 and 2; the rest of rows 1 and 2 stays untouched.
    Run("DISPOUTAT(0, 0, 'top'), DISPOUTAT(1, 0, 'a', 'W+/B'), DISPOUTAT(2, 0, 'b', 'W+/B')");
    Run(c.call);
    for (auto& [at, want] : c.cells) EXPECT_EQ(Cell(at.first, at.second), want) << at.first << "," << at.second;
  }
}

// Russian text keeps its Windows-1251 bytes through every writer and key path (a picture's SAY
// included), and scripts place and read the logical cursor with SETPOS, ROW and COL.
TEST_F(ConsoleTest, RussianTextKeysAndTheScriptsCursor) {
  struct Case {
    const char* calls;
    const char* answer;  // what the last call gives
    int row, col;        // where the text should stand
    const char* text;
    int attr = 0x07;  // of the text's first cell
  };
  // The cursor answers follow from the lengths: Щука from column 10 ends at 14, and QQOUT puts a
  // space between its two texts, so 3 + 1 + 2 gives 6. QOUT starts a new line first, hence row 1.
  // SETPOS(30, 5) shows that the logical cursor may lie below the screen. Keys come back as
  // unsigned bytes, so я is 255, and the semicolon becomes 13.
  const Case cases[] = {
      {"DISPOUTAT(2, 3, 'Ёжик ёЯ')", "U", 2, 3, "Ёжик ёЯ"},
      {"SETPOS(4, 10), DISPOUT('Щука'), Str(ROW(), 2) + Str(COL(), 3)", "C: 4 14", 4, 10, "Щука"},
      {"SETPOS(1, 0), QQOUT('Жук', 'ёж'), Str(ROW(), 2) + Str(COL(), 3)", "C: 1  6", 1, 0, "Жук ёж"},
      {"SETPOS(0, 0), QOUT('Съешь'), Str(ROW(), 2) + Str(COL(), 3)", "C: 1  5", 1, 0, "Съешь"},
      {"DEVPOS(6, 1), DEVOUT(Upper('абвгдеёжзийклмнопрстуфхцчшщъыьэюя'))", "U", 6, 1,
       "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"SETPOS(30, 5), Str(ROW(), 2) + Str(COL(), 3)", "C:30  5", 0, 0, ""},
      {"SayPicture(7, 2, 'ёлка', '@!')", "U", 7, 2, "ЁЛКА"},
      {"SayPicture(8, 2, 1234.5, '@Z 999 999.99')", "U", 8, 2, "  1 234.50"},
      {"SayColour(9, 2, 'Жук', 'W+/B')", "U", 9, 2, "Жук", 0x1F},
      {"SayBoth(10, 2, 'ёж', '@!', 'N/W')", "U", 10, 2, "ЁЖ", 0x70},
      // the colour setting changes the console's colours at once (and the next console opens in it)
      {"SETCOLOR('W+/B'), DISPOUTAT(11, 2, 'ё'), SETCOLOR()", "C:W+/B", 11, 2, "ё", 0x1F},
      {"SetColourTo('N/W'), DISPOUTAT(12, 2, 'Я'), SET(13)", "C:N/W", 12, 2, "Я", 0x70},
      {"SETCOLOR(''), DISPOUTAT(13, 2, 'ж'), SETCOLOR()", "C:W/N,N/W,N,N,N/W", 13, 2, "ж", 0x07},
      {"__KEYBOARD('ёЖя;'), Keys(5)", "C:184,198,255,13,0", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    Run("CONSOLE_INIT()");
    EXPECT_EQ(Run(c.calls), c.answer);
    Screen s;
    ASSERT_TRUE(Planes(s));
    // The source is in UTF-8, where a Russian letter takes two bytes, but a cell holds one, so the
    // text is converted before its length is used.
    const std::string want = Cp(c.text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.chars) + c.row * kCols + c.col, want.size()), want);
    if (!want.empty()) {
      EXPECT_EQ(s.attrs[c.row * kCols + c.col], c.attr);
    }
  }
}

TEST_F(ConsoleTest, ColourStrings) {
  auto toN = Library::Get().Fn<int32_t (*)(const char*)>("gtColorToN");
  auto set = Library::Get().Fn<int32_t (*)(DynVMSession*, const char*)>("gtSetColorStr");
  auto get = Library::Get().Fn<int32_t (*)(DynVMSession*, char*)>("gtGetColorStr");
  // The foreground is the low half and + adds 8 to it; the background is the high half and * adds
  // 8. So GR+/B* is 6 + 8 = E and 1 + 8 = 9, together 9E. Letters may be in either case.
  const std::pair<const char*, int> values[] = {{"W+/B", 0x1F}, {"GR+/B*", 0x9E}, {"w/rb", 0x57},
                                                 {"N/W", 0x70},  {"bg/n", 0x03},  {"", 0}};
  for (auto& [text, want] : values) EXPECT_EQ(toN(text), want) << text;
  Run("CONSOLE_INIT()");
  struct Case {
    const char* text;
    const char* table;
  };
  // Entries that are missing or left empty show the default of their place, as the second one does
  // in W/N,,R/B. Numbers are taken too: 15/1 reads back as W+/B.
  const Case tables[] = {
      {"", "W/N,N/W,N/N,N/N,N/W"},
      {"W+/B", "W+/B,N/W,N/N,N/N,N/W"},
      {"W/N,N/W", "W/N,N/W,N/N,N/N,N/W"},
      {"W/N,,R/B", "W/N,N/W,R/B,N/N,N/W"},
      {"15/1", "W+/B,N/W,N/N,N/N,N/W"},
      {"1b", "B/N,N/W,N/N,N/N,N/W"},
      {"GR+/N*", "GR+/N*,N/W,N/N,N/N,N/W"},
      {"U/N", "U/N,N/W,N/N,N/N,N/W"},
      // A sixth entry grows the table, which an empty text then keeps.
      {"W/N,N/W,N/N,N/N,N/W,GR/B", "W/N,N/W,N/N,N/N,N/W,GR/B"},
      {"", "W/N,N/W,N/N,N/N,N/W,GR/B"},
  };
  // The empty text first brings the defaults back, so rows do not inherit colours. It does not
  // shrink the table, though, so the row with six entries must stay after those that expect five.
  for (const Case& c : tables) {
    set(vm, "");
    set(vm, c.text);
    // The call is given no size, so the buffer must be large enough for the longest table text.
    char buffer[64] = {};
    get(vm, buffer);
    EXPECT_EQ(std::string(buffer), c.table) << c.text;
  }
}

// A bare SET COLOR TO in a script gives the console it then opens those colours.
TEST_F(ConsoleTest, AConsoleOpensInTheColoursABareSetColorGave) {
  EXPECT_EQ(Run("ColouredInit()"), "N:1");
  char buffer[64] = {};
  Library::Get().Fn<int32_t (*)(DynVMSession*, char*)>("gtGetColorStr")(vm, buffer);
  EXPECT_EQ(std::string(buffer), "W+/B,N/BG*,N/N,N/N,N/BG*");
}

TEST_F(ConsoleTest, SavedRegionsAreCharacterAndAttributePairs) {
  Run("CONSOLE_INIT()");
  Run("DISPOUTAT(2, 3, 'xyz', 'W+/B')");
  // Each cell gives its character and then its attribute. In the C++ literal an escape runs on
  // over hex digits, so a letter from a to f after \x1F would be swallowed; y and z end it.
  EXPECT_EQ(Run("SAVESCREEN(2, 3, 2, 5)"), "C:x\x1Fy\x1Fz\x1F");
  // Without arguments the whole screen is saved: 80 * 25 cells of two bytes make 4000. Rows -3 to
  // 30 below are clipped to the same size.
  EXPECT_EQ(Run("Len(SAVESCREEN())"), "N:4000");
  EXPECT_EQ(Run("SAVESCREEN(2, 5, 2, 3) == SAVESCREEN(2, 3, 2, 5)"), "L:.T.");
  EXPECT_EQ(Run("Len(SAVESCREEN(-3, 0, 30, 79))"), "N:4000");
  // A text of zero bytes changes nothing; a short text restores only what it holds.
  Run("RESTSCREEN(2, 3, 2, 5, Replicate(Chr(0), 6))");
  EXPECT_EQ(Cell(2, 3), "x/1F/1");
  Run("RESTSCREEN(2, 3, 2, 5, 'a' + Chr(7))");
  EXPECT_EQ(Cell(2, 3), "a/07/1");
  EXPECT_EQ(Cell(2, 4), "y/1F/1");
  // The extended form carries the frame kinds alone.
  Run("GETERDISPOUTAT(5, 0, 'abc')");
  // Writing zzz makes the kinds plain again; the restore then brings back 2 to 4 while the letters
  // stay z.
  Run("xA := SAVESCREENEXT(5, 0, 5, 2), DISPOUTAT(5, 0, 'zzz'), RESTSCREENEXT(5, 0, 5, 2, xA)");
  EXPECT_EQ(Cell(5, 0), "z/07/2");
  EXPECT_EQ(Cell(5, 2), "z/07/4");
}

TEST_F(ConsoleTest, BoxesAndTheActiveFrame) {
  Run("CONSOLE_INIT()");
  Run("DISPOUTAT(2, 5, 'inside')");
  Run("DISPBOX(1, 1, 3, 10)");
  std::string row1, row3;
  Screen s;
  ASSERT_TRUE(Planes(s));
  // The frame is stored as codes below 32: corners 1, 5, 6 and 2, top 4, bottom 3, left 8, right
  // 7. Without a box string the inside is kept; the empty string further down clears it.
  EXPECT_EQ(s.chars[1 * kCols + 1], 1);
  for (int c = 2; c <= 9; ++c) EXPECT_EQ(s.chars[1 * kCols + c], 4) << c;
  EXPECT_EQ(s.chars[1 * kCols + 10], 5);
  EXPECT_EQ(s.chars[2 * kCols + 1], 8);
  EXPECT_EQ(s.chars[2 * kCols + 10], 7);
  EXPECT_EQ(Cell(2, 5), "i/07/1");
  EXPECT_EQ(s.chars[3 * kCols + 1], 6);
  EXPECT_EQ(s.chars[3 * kCols + 5], 3);
  EXPECT_EQ(s.chars[3 * kCols + 10], 2);
  EXPECT_EQ(s.cursors[0], 2);
  EXPECT_EQ(s.cursors[1], 2);
  Run("DISPBOX(1, 1, 3, 10, '')");
  EXPECT_EQ(Cell(2, 5), " /07/1");

  Run("DRAWACTIVEFRAME(2, 2, 5, 20)");
  // There is one active frame at a time: drawing this one takes kind 255 away from the first. Only
  // the border is marked, so the inner cell (11, 11) stays plain.
  Run("DRAWACTIVEFRAME(10, 10, 12, 12)");
  ASSERT_TRUE(Planes(s));
  EXPECT_NE(s.kinds[2 * kCols + 2], 255);
  EXPECT_EQ(s.kinds[10 * kCols + 10], 255);
  EXPECT_EQ(s.kinds[11 * kCols + 11], 1);
  // Text written over the border changes character and colour but leaves kind 255 in place.
  Run("DISPOUTAT(10, 10, 'q', 'W+/B')");
  EXPECT_EQ(Cell(10, 10), "q/1F/255");
  Run("DRAWACTIVEFRAME(0, 0, 30, 100)");
  ASSERT_TRUE(Planes(s));
  EXPECT_EQ(s.kinds[24 * kCols + 79], 255);
  EXPECT_EQ(s.kinds[0], 255);
}

TEST_F(ConsoleTest, ThePrinterPosition) {
  Run("CONSOLE_INIT()");
  // A text of one character counts as its code, so A gives column 65; with two characters the call
  // leaves the position at 0, 0.
  EXPECT_EQ(Run("SETPRC(5, 'xy'), Str(PROW()) + Str(PCOL())"), "C:         0         0");
  EXPECT_EQ(Run("SETPRC(5, 'A'), Str(PROW()) + Str(PCOL())"), "C:         5        65");
  EXPECT_EQ(Run("__EJECT(), Str(PROW()) + Str(PCOL())"), "C:         0         0");
}

// The printer's bytes as DEVPOS, QOUT and __EJECT write them into the printer file.
TEST_F(ConsoleTest, PrinterBytes) {
  ASSERT_NE(vm->sets, nullptr);
  struct Case {
    int margin;
    const char* setup;
    const char* call;
    std::string bytes;
    const char* position;
  };
  // In the first case row 2 lies above the current row 4, so a form feed starts a new page, two
  // line ends lead to row 2, and 5 columns plus the margin of 3 make 8 spaces. In the second the
  // row is the same and only the column goes back, so a carriage return is enough.
  const Case cases[] = {
      {3, "SETPRC(4, 0)", "DEVPOS(2, 5)", "\f\r\n\r\n        ", "C:         2         8"},
      {0, "SETPRC(0, 7)", "DEVPOS(0, 0)", "\r", "C:         0         0"},
      {0, "SETPRC(0, 0)", "DEVPOS(1, 2)", "\r\n  ", "C:         1         2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run("CONSOLE_INIT()");
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // All settings are copied and put back before the file is closed, so the session does not keep
    // a handle that is no longer open.
    VMSets saved = *vm->sets;
    std::snprintf(vm->sets->device, sizeof vm->sets->device, "%s", "Printer");
    vm->sets->printerHandle = fileno(file);
    vm->sets->margin = c.margin;
    Run(c.setup);
    Run(c.call);
    EXPECT_EQ(Run("Str(PROW()) + Str(PCOL())"), c.position);
    *vm->sets = saved;
    std::fflush(file);
    // The printer writes through the same descriptor, which leaves the file's position at the end;
    // reading has to start from the beginning.
    std::rewind(file);
    std::string got;
    // The value stays an int until it is compared, so that a byte of 255 is not taken for the end
    // of the file.
    for (int ch; (ch = std::fgetc(file)) != EOF;) got += char(ch);
    std::fclose(file);
    EXPECT_EQ(got, c.bytes);
  }
}

TEST_F(ConsoleTest, TheGlyphConversionForFormTexts) {
  // Russian letters become their Unicode numbers, Д being 1044, and the space between them is
  // quoted. A text with nothing to convert comes back without quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"CONVERT2DFM('Да нет')", "C:#1044#1072' '#1085#1077#1090"},
      {"CONVERT2DFM('abc')", "C:abc"},
      {"CONVERT2DFM('і')", "C:і"},
  };
  for (auto& [call, want] : cases) EXPECT_EQ(Run(call), want) << call;
}

TEST_F(ConsoleTest, PushedTextsAndKeys) {
  Run("CONSOLE_INIT()");
  Run("__KEYBOARD('ab;')");
  EXPECT_EQ(Run("Keys(4)"), "C:97,98,13,0");
  // With .T. the second text joins the queue; without it, as in the next pair, it replaces what is
  // waiting, so only y is left.
  Run("__KEYBOARD('x'), __KEYBOARD('y', .T.)");
  EXPECT_EQ(Run("Keys(3)"), "C:120,121,0");
  Run("__KEYBOARD('x'), __KEYBOARD('y')");
  EXPECT_EQ(Run("Keys(2)"), "C:121,0");
  Run("__KEYBOARD(27)");
  EXPECT_EQ(Run("Keys(1)"), "C:27");
  Run("HB_KEYPUT(5)");
  // NEXTKEY looks at the key without taking it, so INKEY still gets the 5, and LASTKEY then
  // repeats it.
  EXPECT_EQ(Run("Str(NEXTKEY()) + Str(INKEY()) + Str(LASTKEY())"), "C:         5         5         5");
  auto put = Library::Get().Fn<void (*)(DynVMSession*, int32_t)>("inkeyPut");
  put(vm, 7);
  put(vm, 8);
  // Putting -2016 empties the queue: neither 7 nor 8 is read afterwards, nor the code itself.
  put(vm, -2016);
  EXPECT_EQ(Run("Keys(1)"), "C:0");
}

TEST_F(ConsoleTest, AMethodRequestRunsItsFunctionOnce) {
  Run("CONSOLE_INIT()");
  Run("MarkInit()");
  // The type comes from the declaration in the header, so a changed signature shows up at compile
  // time; the hand-written casts elsewhere have no such check.
  auto readKey = Library::Get().Fn<decltype(&::DReadKey)>("DReadKey");
  readKey(vm, -2015, "Mark");
  // The request reaches the script as one key with its code, and the reads after it find the queue
  // empty.
  EXPECT_EQ(Run("Keys(3)"), "C:-2015,0,0");
  EXPECT_EQ(Public(vm, "MARKER"), "x");
}

// A session that ends without CONSOLE_TERM takes its console with it, inkey block and all.
TEST_F(ConsoleTest, ASessionEndingWithoutConsoleTermTakesItsConsole) {
  auto watch = Library::Get().Fn<void* (*)(DynVMSession*)>("BridgeTestWatchConsole");
  auto lives = Library::Get().Fn<int (*)(void*)>("BridgeTestConsoleLives");
  DynVMSession* ending = NewSession();
  Run(ending, "CONSOLE_INIT()");
  Run(ending, "SETINKEYBEFOREBLOCK({|| NIL }), DISPOUTAT(1, 1, 'left behind')");
  // The watch has to be taken while the session exists; it can still be asked about the console
  // after the session is destroyed.
  void* ended = watch(ending);
  ASSERT_NE(ended, nullptr);
  dynvmSessionDestroy(ending);
  EXPECT_EQ(lives(ended), 0);

  // Another session's console is not touched.
  Run("CONSOLE_INIT()");
  void* kept = watch(vm);
  // This session never opens a console, so ending it must leave the watched one alive and still
  // answering keys.
  DynVMSession* plain = NewSession();
  dynvmSessionDestroy(plain);
  EXPECT_EQ(lives(kept), 1);
  EXPECT_EQ(Run("Keys(1)"), "C:0");
}

// The wait's clock: every sleep moves it on, so the wait ends on the clock, not on time.
class StepClock final : public zorv::bridge::InkeyClock {
 public:
  int64_t now = 1000;
  int sleeps = 0;
  int64_t NowMs() override { return now; }
  void SleepMs(int milliseconds) override {
    now += milliseconds;
    ++sleeps;
  }
};

TEST_F(ConsoleTest, AWaitEndsOnItsClockOrOnAKey) {
  StepClock clock;
  Library::Get().Fn<void (*)(zorv::bridge::InkeyClock*)>("BridgeTestInkeyClock")(&clock);
  Run("CONSOLE_INIT()");
  GiveWindow(0x10001);
  EXPECT_EQ(Run("INKEY(0.5)"), "N:0");
  // The clock starts at 1000 and half a second is 500, so the wait may not end before 1500. The
  // upper bound allows the last sleep to overshoot by less than 100.
  EXPECT_GE(clock.now, 1500);
  EXPECT_LT(clock.now, 1600);
  Run("HB_KEYPUT(65)");
  int sleeps = clock.sleeps;
  EXPECT_EQ(Run("INKEY(0)"), "N:65");
  // A key already in the queue is answered at once, without a single sleep.
  EXPECT_EQ(clock.sleeps, sleeps);
  // Without a window a waiting INKEY is refused with Esc, and the script is asked to stop.
  GiveWindow(0);
  EXPECT_EQ(Run("INKEY(0.5)"), "N:27");
  EXPECT_EQ(TakeBoxes().size(), 1u);
}

TEST_F(ConsoleTest, KeysFromTwoThreadsAreNoneLost) {
  Run("CONSOLE_INIT()");
  auto readKey = Library::Get().Fn<decltype(&::DReadKey)>("DReadKey");
  // The script reads in its own thread while two others add keys to the same session. The expected
  // answer is 20000 keys with the sum 10000 * 1 + 10000 * 2 = 30000, so a lost or doubled key
  // changes it.
  std::thread reader([&] { EXPECT_EQ(Run("CountUntil99()"), "C:20000 30000"); });
  std::thread a([&] {
    for (int i = 0; i < 10000; ++i) readKey(vm, 1, nullptr);
  });
  std::thread b([&] {
    for (int i = 0; i < 10000; ++i) readKey(vm, 2, nullptr);
  });
  a.join();
  b.join();
  // The end mark may be sent only after both writers have finished; sent earlier, it could
  // overtake their keys and stop the count too soon.
  readKey(vm, 99, nullptr);
  reader.join();
}

}  // namespace
}  // namespace bridgetest
