/*
 * Packs catalogue text with the test LzwEncoder and checks that lzw_expand and xmsgcatalog read it
 * back or refuse it. catalogText joins three tables and a tail of six counts, catalogFile
 * compresses that text and adds a trailer, and TempDir gives the loader a real file. One test
 * follows good rows into the tables and lookups, one fills the LZW dictionary, and one damages
 * first the code stream and then the counts, so that the decoder and the table parser are each
 * made to refuse.
 */
#include <gtest/gtest.h>

#include "platform/base/tests/tempdir.h"
#include "server/tests/lzw_encoder.h"
#include "server/zorvmsg.h"

using namespace zorv;
using zorv::testing::LzwEncoder;
using zorv::base::testing::TempDir;

namespace {

// The four trailer bytes follow the compressed stream and are not part of it; tests below append
// "TRLR" instead and still load.
std::string catalogFile(std::string_view text) {
  return LzwEncoder().encode(text) + std::string("\x12\x34\x56\x78", 4);
}

// A tab follows each field, the last one too, so {"a", "b"} becomes a, tab, b, tab, newline. An
// empty table gives an empty string, counted as length 0 and 0 rows.
std::string rows(const std::vector<std::vector<std::string>>& table) {
  std::string t;
  for (const auto& row : table) {
    for (const auto& f : row) t += f + "\t";
    t += "\n";  // the row end character
  }
  return t;
}

// The three tables and the six counts that close the text.
std::string catalogText(const std::vector<std::vector<std::string>>& t1,
                        const std::vector<std::vector<std::string>>& t2,
                        const std::vector<std::vector<std::string>>& t3) {
  std::string a = rows(t1), b = rows(t2), c = rows(t3);
  char tail[64];
  // Each table gives its byte length, then its row count, as eight hex digits: 6 x 8 = 48
  // characters, plus the terminator. The damage cases below rely on these offsets.
  std::snprintf(tail, sizeof tail, "%08X%08X%08X%08X%08X%08X", unsigned(a.size()), unsigned(t1.size()),
                unsigned(b.size()), unsigned(t2.size()), unsigned(c.size()), unsigned(t3.size()));
  return a + b + c + tail;
}

const std::string G1 = "{11111111-1111-1111-1111-111111111111}";
const std::string G2 = "{22222222-2222-2222-2222-222222222222}";
const std::string G3 = "{33333333-3333-3333-3333-333333333333}";

TEST(Catalog, FileMadeByTheEncoderDecodesToTheSameTables) {
  TempDir dir;
  std::string text = catalogText(
      {{G1, "SUB01", "\xD1\xEA\xEB\xE0\xE4", "Warehouse", "AB"}, {"{short}", "CODE-LONGER-THAN-11", "", "x", "ABC"}},
      {{G2, "1", "0", "\xD2\xEE\xF0\xE3\xEE\xE2\xEB\xFF", "Trade", "Y"}, {G3, "", "", "", "", ""}},
      {{G2, G3, G1}, {G1, G3, G2}, {G3, G1, G2}});
  dir.write("ZorvMsg.dat", catalogFile(text));
  xmsgcatalog cat;
  // The letter case differs from the name written above, so the loader must find the file
  // regardless of case.
  ASSERT_TRUE(cat.load_zorvmsg_dat(dir / "zorvmsg.DAT"));

  ASSERT_EQ(cat.subsystems().size(), 2u);
  EXPECT_EQ(cat.subsystems()[0], (SubsystemRow{G1, "SUB01      ", "\xD1\xEA\xEB\xE0\xE4", "Warehouse", "AB"}));
  // The GUID is padded to 38 characters (7 + 31), the code is padded or cut to 11 and the last
  // field is cut to 2, while the two texts keep their own length, even when empty.
  EXPECT_EQ(cat.subsystems()[1], (SubsystemRow{"{short}" + std::string(31, ' '), "CODE-LONGER", "", "x", "AB"}));
  ASSERT_EQ(cat.branches().size(), 2u);
  // Each row gains a closing "0" and CR LF. In the second row the empty one-character fields come
  // out as a blank, but the empty texts stay empty.
  EXPECT_EQ(cat.get_branchtune(),
            G2 + "\t1\t0\t\xD2\xEE\xF0\xE3\xEE\xE2\xEB\xFF\tTrade\tY\t0\r\n" + G3 + "\t \t \t\t\t \t0\r\n");
  // Kept in lookup order: subsystem GUID, then menu node GUID.
  ASSERT_EQ(cat.menuFunctions().size(), 3u);
  // The second column sorts first, then the first one: (G1,G3), (G3,G1), (G3,G2).
  EXPECT_EQ(cat.menuFunctions()[0], (MenuFunctionRow{G3, G1, G2}));
  EXPECT_EQ(cat.menuFunctions()[1], (MenuFunctionRow{G1, G3, G2}));
  EXPECT_EQ(cat.menuFunctions()[2], (MenuFunctionRow{G2, G3, G1}));
  ASSERT_TRUE(cat.findFunction(G3, G1));
  EXPECT_EQ(cat.findFunction(G3, G1)->functionGuid, G2);
  EXPECT_FALSE(cat.findFunction(G1, G1));

  // No industry settings: empty data.
  ASSERT_TRUE(cat.parse(catalogText({}, {}, {{G1, G2, G3}})));
  // The same object was loaded before, so this also shows that parse drops the earlier branch
  // rows.
  EXPECT_EQ(cat.get_branchtune(), "");
}

TEST(Catalog, StreamThatFillsTheDictionaryStillDecodes) {
  // Pseudo-random text over a small alphabet makes far more than 16127 new strings.
  std::string body;
  // A fixed seed gives the same text on every run; the unsigned arithmetic wraps at 32 bits by
  // definition.
  uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    // The blank after \xE2 ends the hex escape, which would otherwise swallow "abcd". The index
    // uses the higher bits because the low bits of such a generator repeat quickly.
    body += "\xE0\xE1\xE2 abcd"[(x >> 16) % 8];
  }
  body += std::string(5000, 'z');  // long runs: codes equal to the one being defined
  std::string text = catalogText({{G1, "S", body, "t", "C"}}, {{G2, "1", "2", "a", "b", "c"}}, {});
  LzwEncoder enc;
  std::string stream = enc.encode(text);
  // Guards the test itself: with a shorter text the full-dictionary path would not be reached.
  ASSERT_TRUE(enc.dictionaryFull);

  std::string out;
  uint64_t sum = 0;
  ASSERT_EQ(lzw_expand(stream, out, 1u << 20, &sum), LzwResult::Ok);
  EXPECT_EQ(out, text);
  uint64_t expect = 0;
  // Summed as unsigned char, since bytes such as 0xE0 would be negative where char is signed.
  for (unsigned char c : text) expect += c;
  EXPECT_EQ(sum, expect);

  TempDir dir;
  dir.write("ZorvMsg.dat", stream + "TRLR");
  xmsgcatalog cat;
  ASSERT_TRUE(cat.load_zorvmsg_dat(dir / "ZorvMsg.dat"));
  ASSERT_EQ(cat.subsystems().size(), 1u);
  EXPECT_EQ(cat.subsystems()[0].text1, body);
  EXPECT_EQ(cat.get_branchtune(), G2 + "\t1\t2\ta\tb\tc\t0\r\n");

  // The output limit holds: the same stream into less room is refused.
  EXPECT_EQ(lzw_expand(stream, out, text.size() - 1), LzwResult::Damaged);
}

// A 14-bit code stream written by hand.
std::string codes(std::initializer_list<int> list) {
  std::string out;
  std::size_t bits = 0;
  for (int code : list)
    for (int b = kLzwBits - 1; b >= 0; --b, ++bits) {
      // A new zero byte starts at every eighth bit, so the last byte is padded with zeros. 'a'
      // (97) as 14 bits is 00000001 100001: byte 0x01, then the top six bits of the next.
      if (bits % 8 == 0) out.push_back(0);
      if ((code >> b) & 1) out.back() = static_cast<char>(out.back() | (0x80 >> (bits % 8)));
    }
  return out;
}

TEST(Catalog, DamagedFilesAreRefused) {
  std::string out;
  // After 'b' code 256 is "ab", after 256 code 257 is "ba", and 258 is then "aba": a + b + ab +
  // aba.
  EXPECT_EQ(lzw_expand(codes({'a', 'b', 256, 258, kLzwEnd}), out, 100), LzwResult::Ok);
  EXPECT_EQ(out, "abababa");  // 258 is the code being defined: "ab" and its own first byte
  // In the third case only 256 exists after 'b' and 257 is the next free code, so 258 is out of
  // reach. The last case keeps 24 of 42 bits, one code and part of another.
  struct {
    const char* what;
    std::string stream;
  } bad[] = {
      {"empty stream", ""},
      {"first code not a byte", codes({300, kLzwEnd})},
      {"code beyond the next free one", codes({'a', 'b', 258, kLzwEnd})},
      {"no end code", codes({'a', 'b', 'c'})},
      {"cut inside a code", codes({'a', 'b', kLzwEnd}).substr(0, 3)},
  };
  for (const auto& b : bad) EXPECT_EQ(lzw_expand(b.stream, out, 1000), LzwResult::Damaged) << b.what;

  const std::string good = catalogText({{G1, "S", "t", "t", "C"}}, {{G2, "1", "2", "a", "b", "c"}}, {{G1, G2, G3}});
  std::string counts = good.substr(good.size() - 48);
  // Offsets from the end pick the count to change: 48 is the length of table 1, 40 its row count,
  // 8 the row count of table 3. Two lengths of FFFFFFFF add up to more than 32 bits can hold.
  struct {
    const char* what;
    std::string text;
  } damaged[] = {
      {"shorter than the counts", "0000000100000001"},
      {"non-hex count", good.substr(0, good.size() - 1) + "G"},
      {"table 1 promises more rows", good.substr(0, good.size() - 40) + "000000FF" + good.substr(good.size() - 32)},
      {"table 3 promises more rows", good.substr(0, good.size() - 8) + "00000009"},
      {"table 2 starts past the tables", good.substr(0, good.size() - 48) + "7FFFFFFF" + counts.substr(8)},
      {"length sum overflows", good.substr(0, good.size() - 48) + "FFFFFFFF00000001FFFFFFFF" + counts.substr(24)},
      {"row cut by the counts", good.substr(0, 10) + counts},
  };
  TempDir dir;
  for (const auto& d : damaged) {
    dir.write("ZorvMsg.dat", catalogFile(d.text));
    xmsgcatalog cat;
    EXPECT_FALSE(cat.load_zorvmsg_dat(dir / "ZorvMsg.dat")) << d.what;
    // A refused file must leave no rows behind from the tables that did parse.
    EXPECT_TRUE(cat.subsystems().empty() && cat.branches().empty() && cat.menuFunctions().empty()) << d.what;
  }
  // The undamaged text loads, so the refusals above come from the damage alone.
  xmsgcatalog cat;
  dir.write("ZorvMsg.dat", catalogFile(good));
  EXPECT_TRUE(cat.load_zorvmsg_dat(dir / "ZorvMsg.dat"));
  // Forty bytes end inside the stream, so the end code is lost although a trailer is present.
  dir.write("ZorvMsg.dat", catalogFile(good).substr(0, 40) + "TRLR");
  EXPECT_FALSE(cat.load_zorvmsg_dat(dir / "ZorvMsg.dat"));
  dir.write("ZorvMsg.dat", "TRLR");
  EXPECT_FALSE(cat.load_zorvmsg_dat(dir / "ZorvMsg.dat"));
  dir.write("ZorvMsg.dat", "");
  EXPECT_FALSE(cat.load_zorvmsg_dat(dir / "ZorvMsg.dat"));
  EXPECT_FALSE(cat.load_zorvmsg_dat(dir / "missing.dat"));
}

}  // namespace
