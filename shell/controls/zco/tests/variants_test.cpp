// The pointer stream, byte arrays and the small text functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/codepage.h"
#include "shell/controls/zco/zcoUtils.h"
#include "shell/controls/zco/zcoVariants.h"

namespace zorv {
namespace {

// The size needed is rounded up to a multiple of a step that grows with the present capacity: 10
// becomes 12 by fours, 101 becomes 112 by sixteens and 1025 becomes 1280 by 256. It is not
// capacity plus step, or 100 would grow to 116. A block that is already large enough stays as it
// is.
TEST(PointerStream, GrowthStepComesFromTheCurrentCapacity) {
  struct Case {
    int32_t capacity, needed, expected;
  } cases[] = {{8, 10, 12}, {100, 101, 112}, {0, 1, 4}, {8, 8, 8}, {64, 65, 80}, {1024, 1025, 1280}, {65, 70, 80}};
  for (const Case& c : cases)
    EXPECT_EQ(CalcGrowth(c.capacity, c.needed), c.expected) << c.capacity << " -> " << c.needed;
}

TEST(PointerStream, ReadsTheCallersBufferAndCopiesItOnTheFirstWrite) {
  char caller[] = "abcdef";
  TPointerStream s(caller, 6);
  EXPECT_EQ(s.Memory(), reinterpret_cast<uint8_t*>(caller));
  char out[3] = {};
  EXPECT_EQ(s.Read(out, 3), 3);
  EXPECT_EQ(std::string(out, 3), "abc");
  // Reading has moved the position to 3, so the two bytes replace "de" and the size stays 6.
  EXPECT_EQ(s.Write("XY", 2), 2);
  EXPECT_STREQ(caller, "abcdef");  // the caller's bytes stay
  EXPECT_NE(s.Memory(), reinterpret_cast<uint8_t*>(caller));
  EXPECT_EQ(s.Bytes(), "abcXYf");
  EXPECT_TRUE(s.OwnsBlock());
}

TEST(PointerStream, AGapWrittenPastTheEndIsZeros) {
  TPointerStream s;
  s.Write("abc", 3);
  s.SetSize(1);  // the block keeps "bc" behind the end
  // With size 1 and position 5, bytes 1 to 4 form the gap. They must be cleared, or the old "bc"
  // would show up again.
  s.SetPosition(5);
  EXPECT_EQ(s.Write("Z", 1), 1);
  // The explicit length is needed because a string built from the literal alone would end at the
  // first zero.
  EXPECT_EQ(s.Bytes(), std::string("a\0\0\0\0Z", 6));
  EXPECT_EQ(s.Write("", -1), 0);
}

TEST(PointerStream, OwnedBlockIsTheStreamsOwnAndClearFreesIt) {
  // The stream takes this block over, so the test does not free it, and the block comes from
  // malloc as the stream has to grow and release it.
  void* block = std::malloc(4);
  std::memcpy(block, "wxyz", 4);
  TPointerStream s(block, 4, true);
  EXPECT_TRUE(s.OwnsBlock());
  s.SetPosition(4);
  s.Write("!", 1);
  EXPECT_EQ(s.Bytes(), "wxyz!");
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(VariantStream, NullReadsNothingAndEveryChangeIsRefused) {
  const std::string message = base::utf8ToCp1251("Ошибка записи потока");
  // The braces matter: with round brackets the line would declare a function.
  TzcoReadVariantStream empty{VarByteArray()};
  char c;
  EXPECT_EQ(empty.Read(&c, 1), 0);
  // The changes go through a reference to the base class, so the refusal has to hold for code that
  // knows only TPointerStream.
  for (auto change : std::vector<std::function<void(TPointerStream&)>>{
           [](TPointerStream& s) { s.Write("a", 1); }, [](TPointerStream& s) { s.SetSize(3); },
           [](TPointerStream& s) { s.Clear(); }}) {
    try {
      change(empty);
      ADD_FAILURE() << "a read-only stream changed";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  TzcoReadVariantStream full(VarByteArray::Of("data"));
  char out[8] = {};
  EXPECT_EQ(full.Size(), 4);
  // A request for 8 bytes returns the 4 that exist, and the zeroed buffer ends the text.
  EXPECT_EQ(full.Read(out, 8), 4);
  EXPECT_EQ(std::string(out), "data");
}

TEST(VarByteArray, BoundsAndCopiesNeverExceedTheArray) {
  VarByteArray a;
  EXPECT_TRUE(a.IsNull());
  // Zero bytes make an empty array, which is not null: its bounds are 0 and -1, so a loop over
  // them runs no times.
  BufferToVarArray("", 0, a);
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(a.LowBound(), 0);
  EXPECT_EQ(a.HighBound(), -1);
  BufferToVarArray("xyz", 3, a);
  char out[8] = "-------";
  // The copy takes the smaller of array size and buffer size and adds no terminator, so the dashes
  // behind "xyz" remain.
  EXPECT_EQ(VarArrayToBuffer(a, out, 8), 3);
  EXPECT_EQ(std::string(out), "xyz----");
  EXPECT_EQ(VarArrayToBuffer(a, out, 2), 2);
}

TEST(StringVariantList, ValuesAreCopiesAndUnassignedDetaches) {
  TzcoStringVariantList list;
  const int i = list.AddVariant("a", data::Value(int64_t(5)));
  const int j = list.Add("b");
  EXPECT_EQ(std::get<int64_t>(*list.GetVariant(i)), 5);
  EXPECT_FALSE(list.GetVariant(j).has_value());
  list.SetVariant(j, data::Value(std::string("x")));
  EXPECT_EQ(std::get<std::string>(*list.GetVariant(j)), "x");
  // Detaching removes the value only; the entry and its index stay valid.
  list.SetVariant(i, std::nullopt);
  EXPECT_FALSE(list.GetVariant(i).has_value());
  EXPECT_THROW(list.GetVariant(7), std::out_of_range);
}

TEST(TextFunctions, Table) {
  // Exactly one separator joins the two parts, whether neither or one of them brings it, and an
  // empty part adds none.
  struct Path {
    const char *folder, *name, *expected;
  } paths[] = {{"C:\\a", "b.txt", "C:\\a\\b.txt"}, {"C:\\a\\", "b", "C:\\a\\b"},
               {"C:\\a", "\\b", "C:\\a\\b"},     {"", "b", "b"},
               {"C:\\a", "", "C:\\a"}};
  for (const Path& p : paths) EXPECT_EQ(JoinPath(p.folder, p.name), p.expected);

  // Words and positions count from 1, and a run of delimiters separates only once: in "a;;b;c"
  // word 2 is "b" at position 4. A missing word gives an empty text and position 0.
  struct Word {
    int n;
    const char *text, *delimiters, *word;
    int position;
  } words[] = {{2, "a;;b;c", ";", "b", 4}, {4, "a;b", ";", "", 0},   {1, ";;x", ";", "x", 3},
               {3, "a b;c", " ;", "c", 5},   {1, "", ";", "", 0},     {2, "ab;cd;", ";", "cd", 4}};
  for (const Word& w : words) {
    EXPECT_EQ(ExtractWordN(w.n, w.text, w.delimiters), w.word) << w.text << " " << w.n;
    EXPECT_EQ(WordPosition(w.n, w.text, w.delimiters), w.position) << w.text << " " << w.n;
  }
  EXPECT_EQ(ReplaceCharsInSet("a\\b/c", "\\/", '_'), "a_b_c");
  // Unlike the word functions, splitting keeps an empty part in the middle; only the one after a
  // trailing separator is dropped.
  EXPECT_EQ(SplitText("a--b-", '-'), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitText("", '-').empty());
  EXPECT_TRUE(IsNullGUID(base::Guid{}));
  EXPECT_FALSE(IsNullGUID(*base::Guid::parse("{00000000-0000-0000-0000-000000000001}")));
}

}  // namespace
}  // namespace zorv
