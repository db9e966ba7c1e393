// The script-array string codec through its six exports: the worked examples byte for byte, a
// round-trip table, paths read straight from the string, element changes, every message in
// RETURN_ERROR_IN_RESULT mode, the error window and box, the log file, and eight threads at once.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <atomic>
#include <thread>

#include "platform/base/dates.h"
#include "shell/core/zalArraysFuncs.h"
#include "shell/core/zalStrToArrErr.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;

// Checks the codec from two sides: Codec drives the exports with handles and index paths, while
// WriteArrayString and ReadArrayString are called directly on ListArray trees that Make builds and
// Flatten unrolls. A string becomes a handle in Parse, is read and changed by path, and Write
// turns it back into a string and releases the handle. The fixture resets the array functions
// around each test, so handles start at 1 again. Errors open a window or a box unless ReturnErrors
// was called first, which makes them come back as text.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// Positions count from 1. After "#52A" come the element count 2 as two bytes, low byte first, then
// "|", one two-byte offset per element and "@". The offsets 0x0D and 0x13 are 13 and 19, the
// positions where the two records start. A record is the index, the type letter, "|", the value
// and "@".
const std::string kExample1 = Bytes({0x23, 0x35, 0x32, 0x41, 0x02, 0x00, 0x7C, 0x0D, 0x00, 0x13, 0x00, 0x40, 0x01, 0x43,
                                     0x7C, 0x61, 0x62, 0x40, 0x02, 0x4E, 0x7C, 0x35, 0x40});
// A nested array writes its own count and offset table after its letter "A". Its offset 0x13 is
// again a position in the whole string, 19, and the record there starts with the full path 01 01,
// not just the inner index.
const std::string kExample2 = Bytes({0x23, 0x35, 0x32, 0x41, 0x01, 0x00, 0x7C, 0x0B, 0x00, 0x40, 0x01, 0x41,
                                     0x01, 0x00, 0x7C, 0x13, 0x00, 0x40, 0x01, 0x01, 0x43, 0x7C, 0x78, 0x40});
// A count of 0 leaves no offsets between "|" and "@". The tests that build an array through Set
// start from this string.
const std::string kEmpty = Bytes({0x23, 0x35, 0x32, 0x41, 0x00, 0x00, 0x7C, 0x40});

// The exports as a caller uses them.
struct Codec {
  // One result serves all calls of a Codec, so Text() describes the latest call that wrote to it.
  // Read it before making the next call.
  TZorv5Variant result{};

  int32_t Parse(const std::string& s) {
    TZorv5StrToListArrayParams p{s.data(), s.size(), &result};
    DoZorv5StrToListArray(&p);
    // Handles start at 1, so 0 can stand for a failed parse, where the result holds no integer.
    return result.VType == zvInteger ? int32_t(result.Integer) : 0;
  }
  std::string Write(int32_t handle) {
    TZorv5ListArrayToStrParams p{handle, &result, nullptr, 0};
    DoZorv5ListArrayToStr(&p);
    // The length is passed explicitly because array strings contain zero bytes, which would end a
    // plain C string early.
    return std::string(p.ArrayStr, p.ArrayStrLength);
  }
  // Type letter and value text.
  std::pair<std::string, std::string> Get(int32_t handle, std::vector<int32_t> path) {
    // The type letter comes back through p in place of the "?", while the value lands in result.
    // An error text lands in result too, so it is read with Text().
    TZorv5GetListArrayElementParams p{handle, path.data(), int32_t(path.size()), "?", &result};
    DoZorv5GetListArrayElement(&p);
    return {p.TypeLetter, Text()};
  }
  std::pair<std::string, std::string> Set(int32_t handle, std::vector<int32_t> path, const std::string& type,
                                          const std::string& value) {
    // Letter and value go in and come out through the same fields: the call replaces them with
    // what was stored, or with "E" and the error line. No result is passed, so Text() says nothing
    // about this call.
    TZorv5SetListArrayElementParams p{handle, path.data(), int32_t(path.size()), type.c_str(), value.data(),
                                      value.size()};
    DoZorv5SetListArrayElement(&p);
    return {p.TypeLetter, std::string(p.Value, p.ValueLength)};
  }
  TZorv5Variant ValueOrCount(const std::string& s, std::vector<int32_t> path, bool want) {
    // The flag chooses between the element's value (true) and a count of elements (false). This
    // works on the string itself and needs no handle.
    TZorv5GetArrayValueOrCountParams p{s.data(), s.size(), path.data(), int32_t(path.size()), uint8_t(want), &result};
    DoZorv5GetArrayValueOrCount(&p);
    return result;
  }
  TZorv5Variant Option(const char* name, const char* value) {
    TZorv5ArrayFuncsOptionParams p{name, value, &result};
    DoZorv5ArrayFuncsParams(&p);
    return result;
  }
  // Results of another type give an empty string, so an empty answer alone does not tell an empty
  // text from a missing one.
  std::string Text() const { return result.VType == zvText ? std::string(result.Text, result.TextLength) : ""; }
};

class ArrayCodec : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Drops handles and options left by an earlier test. Expected handle numbers and the "от 1 до
    // N" messages depend on starting with an empty table.
    ResetArrayFuncs();
    ui::setModalHook([this](QDialog& d) -> std::optional<int> {
      auto* w = dynamic_cast<TfmStrToArrErr*>(&d);
      // Other dialogs are passed on with nullopt, so this hook answers for the error window alone.
      if (!w) return std::nullopt;
      QTextCursor c = w->mmStr->textCursor();
      // The texts are copied while the dialog still exists; the test looks at them after the call
      // has returned. The selection shows which character the window marks as wrong.
      windows.push_back({w->windowTitle().toStdString(), w->lbMsg->text().toStdString(),
                         w->lbPos->text().toStdString(), w->lbStr->text().toStdString(),
                         w->mmStr->toPlainText().toStdString(), c.selectedText().toStdString()});
      return QDialog::Accepted;
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture is destroyed.
    ui::setModalHook(nullptr);
    ResetArrayFuncs();
    ShellTest::TearDown();
  }
  // Setting an option answers its previous value, here a boolean, which confirms that the name was
  // recognised.
  void ReturnErrors() { ASSERT_EQ(codec.Option("RETURN_ERROR_IN_RESULT", "T").VType, zvBoolean); }

  struct Window {
    std::string title, message, position, label, text, selected;
  };
  std::vector<Window> windows;
  Codec codec;
};

TEST_F(ArrayCodec, WorkedExamplesByteForByte) {
  int32_t h = codec.Parse(kEmpty);
  ASSERT_EQ(h, 1);
  // A path of {0} addresses the array itself, and type "A" with value "2" sets its size to two
  // elements.
  EXPECT_EQ(codec.Set(h, {0}, "A", "2"), (std::pair<std::string, std::string>{"A", "2"}));
  codec.Set(h, {1}, "C", "ab");
  codec.Set(h, {2}, "N", "5");
  EXPECT_EQ(codec.Write(h), kExample1);
  EXPECT_EQ(codec.Text(), kExample1) << "the result holds the string too";

  h = codec.Parse(kEmpty);
  EXPECT_EQ(h, 1) << "the released slot is used again";
  codec.Set(h, {0}, "A", "1");
  codec.Set(h, {1}, "A", "1");
  // The path {1, 1} goes through element 1, made an array of one by the line before, to its first
  // element.
  codec.Set(h, {1, 1}, "C", "x");
  EXPECT_EQ(codec.Write(h), kExample2);

  h = codec.Parse(kExample1);
  EXPECT_EQ(codec.Get(h, {1}), (std::pair<std::string, std::string>{"C", "ab"}));
  EXPECT_EQ(codec.Get(h, {2}), (std::pair<std::string, std::string>{"N", "5"}));
  int32_t h2 = codec.Parse(kExample2);
  // The first handle has not been written yet, so its slot is still taken and the second array
  // gets 2.
  EXPECT_EQ(h2, 2);
  EXPECT_EQ(codec.Get(h2, {1}), (std::pair<std::string, std::string>{"A", "1"}));
  EXPECT_EQ(codec.Get(h2, {1, 1}), (std::pair<std::string, std::string>{"C", "x"}));
  EXPECT_EQ(codec.Write(h2), kExample2);
  EXPECT_EQ(codec.Write(h), kExample1);
}

// A list array from element texts; nested arrays as "A" followed by their elements in braces.
std::unique_ptr<ListArray> Make(const std::vector<std::string>& texts, size_t& at) {
  auto list = std::make_unique<ListArray>();
  // The position is shared through the reference, so a nested call moves its caller forward too.
  // It stops on "}" without taking it, and the caller steps over it. For {"A", "{", "N1", "}",
  // "Ly"} the inner call takes "N1" and the outer one goes on at "Ly".
  while (at < texts.size() && texts[at] != "}") {
    ListElement e;
    e.text = texts[at++];
    if (e.text == "A") {
      ++at;  // "{"
      e.nested = Make(texts, at);
      ++at;  // "}"
    }
    list->items.push_back(std::move(e));
  }
  return list;
}
std::unique_ptr<ListArray> Make(const std::vector<std::string>& texts) {
  size_t at = 0;
  return Make(texts, at);
}
// Gives back the notation Make reads, so a tree that survived the round trip compares equal to the
// list it was built from. An empty nested array still yields "{" and "}".
void Flatten(const ListArray& list, std::vector<std::string>& out) {
  for (const ListElement& e : list.items) {
    out.push_back(e.text);
    if (e.nested) {
      out.push_back("{");
      Flatten(*e.nested, out);
      out.push_back("}");
    }
  }
}

TEST_F(ArrayCodec, RoundTripTable) {
  struct Case {
    const char* name;
    std::vector<std::string> elements;
    std::string record;  // what the first element's record holds after its index, when given
  };
  // Texts that end in a repeated character keep one of the run and the full length: "abc" with
  // seven blanks is 10 long and becomes "C10|abc @". A text containing "@" can't be ended by
  // searching for "@", so it has its length followed by "@" instead of "|", as in "C5@a@b@c@", and
  // its run is not shortened. W and V blocks lose their braces and bars, which the reader puts
  // back.
  const std::vector<Case> cases = {
      {"a trailing run", {"Cabc       "}, "C10|abc @"},
      {"a run of one letter", {"Caaaa"}, "C4|a@"},
      {"an @ in the text", {"Ca@b@c"}, "C5@a@b@c@"},
      {"an @ with a run stays whole", {"C@xxx"}, "C4@@xxx@"},
      {"a W block", {"W{|| a + 1 }"}, "W|a + 1@"},
      {"a V block", {"V{||x}"}, "V|x@"},
      {"an S text keeps its letter", {"Sxyzzz"}, "S5|xyz@"},
      {"an empty text", {"C"}, "C|@"},
      {"a date and an empty date", {"D20240131", "D        "}, "D|20240131@"},
      {"logicals", {"LT", "LF"}, "L|T@"},
      {"numbers", {"N1,5", "N-2", "R0,001", "N1E20"}, "N|1,5@"},
      {"values that carry none", {"U", "B", "O", "M", "F"}, "U|@"},
      {"nested arrays", {"A", "{", "Cx", "A", "{", "N1", "A", "{", "}", "}", "}", "Ly"}, ""},
  };
  for (const Case& c : cases) {
    auto list = Make(c.elements);
    std::string s = WriteArrayString(*list);
    if (!c.record.empty()) {
      // Counts from 0 to the first record's index byte: "#52", the letter, two count bytes, "|",
      // two offset bytes per element and "@". With one element that is 10, and the comparison
      // starts one byte later, at the type letter.
      size_t first = 3 + 1 + 2 + 1 + 2 * list->items.size() + 1;
      EXPECT_EQ(s.substr(first + 1, c.record.size()), c.record) << c.name;
    }
    std::vector<std::string> back;
    Flatten(*ReadArrayString(s), back);
    EXPECT_EQ(back, c.elements) << c.name;
    int32_t h = codec.Parse(s);
    EXPECT_EQ(codec.Write(h), s) << c.name << ": parsed and written again, the same bytes";
  }

  // Index 255 takes one byte, 256 two; the offset table finds both.
  ListArray wide;
  // 300 elements cross the point where an index no longer fits one byte.
  for (int i = 1; i <= 300; ++i) wide.items.push_back({"N" + std::to_string(i), nullptr});
  std::string s = WriteArrayString(wide);
  EXPECT_EQ(codec.ValueOrCount(s, {255}, true).Double, 255);
  EXPECT_EQ(codec.ValueOrCount(s, {256}, true).Double, 256);
  // The record for 255 starts with the single byte FF; the one for 256 starts with 00 01, low byte
  // first.
  EXPECT_NE(s.find(Bytes({0xFF, 'N', '|', '2', '5', '5', '@'})), std::string::npos);
  EXPECT_NE(s.find(Bytes({0x00, 0x01, 'N', '|', '2', '5', '6', '@'})), std::string::npos);
  std::vector<std::string> back;
  Flatten(*ReadArrayString(s), back);
  EXPECT_EQ(back.size(), 300u);
  EXPECT_EQ(back[299], "N300");

  // A parsed "#54A" string reads with two-byte counts; numbers come back with ",".
  std::string four = kExample1;
  // Changes the third character alone, so the two-byte count and offsets of the example stay as
  // they were and must still be understood.
  four[2] = '4';
  back.clear();
  Flatten(*ReadArrayString(four), back);
  EXPECT_EQ(back, (std::vector<std::string>{"Cab", "N5"}));
  // The value "1.50" has a point and a trailing zero, and comes back in the stored form "1,5".
  std::string dotted = Bytes({'#', '5', '2', 'A', 1, 0, '|', 12, 0, '@', 1, 'N', '|', '1', '.', '5', '0', '@'});
  back.clear();
  Flatten(*ReadArrayString(dotted), back);
  EXPECT_EQ(back, (std::vector<std::string>{"N1,5"}));
}

TEST_F(ArrayCodec, ValuesAndCountsStraightFromTheString) {
  EXPECT_EQ(codec.ValueOrCount(kExample1, {1}, false).Integer, 2);
  TZorv5Variant v = codec.ValueOrCount(kExample1, {2}, true);
  EXPECT_EQ(v.VType, zvDouble);
  EXPECT_EQ(v.Double, 5);
  EXPECT_EQ(codec.ValueOrCount(kExample1, {1}, true).VType, zvText);
  EXPECT_EQ(codec.Text(), "ab");
  EXPECT_EQ(codec.ValueOrCount(kExample2, {1, 0}, false).Integer, 1) << "the count of the array at element 1";
  codec.ValueOrCount(kExample2, {1, 1}, true);
  EXPECT_EQ(codec.Text(), "x");

  // One element of each kind of value, followed by a nested array at index 6, so that the result
  // types can be checked against one string.
  std::string s = WriteArrayString(*Make({"Cabc       ", "D20240131", "D        ", "LT", "V{||x}", "A", "{", "U", "}"}));
  codec.ValueOrCount(s, {1}, true);
  // The seven trailing blanks were cut to one in the string and are restored from the length 10.
  EXPECT_EQ(codec.Text(), "abc       ");
  v = codec.ValueOrCount(s, {2}, true);
  EXPECT_EQ(v.VType, zvDate);
  // A date arrives as a day number in Integer; the empty date below is 0.
  EXPECT_EQ(v.Integer, base::julianFromYmd(2024, 1, 31));
  v = codec.ValueOrCount(s, {3}, true);
  EXPECT_EQ(v.VType, zvDate) << "eight blanks read as the empty date";
  EXPECT_EQ(v.Integer, 0);
  v = codec.ValueOrCount(s, {4}, true);
  EXPECT_EQ(v.VType, zvBoolean);
  EXPECT_EQ(v.Integer, 1);
  codec.ValueOrCount(s, {5}, true);
  EXPECT_EQ(codec.Text(), "{||x}");
  // When counting, the last index does not select an element: {6, 0} counts the array at element 6
  // and gives 1, not the 6 elements of the outer array.
  EXPECT_EQ(codec.ValueOrCount(s, {6, 0}, false).Integer, 1);
  EXPECT_EQ(codec.ValueOrCount(s, {6, 1}, true).VType, zvNull);

  ReturnErrors();
  // The array has two elements, so index 3 is one past the end, and the message names the limit 2.
  codec.ValueOrCount(kExample1, {3}, true);
  EXPECT_NE(codec.Text().find(W("Индекс списка вышел за границы (2)")), std::string::npos) << codec.Text();
  codec.ValueOrCount(kExample1, {2, 1}, true);
  EXPECT_NE(codec.Text().find(W("Индекс списка вышел за границы")), std::string::npos) << "a number has no elements";
}

TEST_F(ArrayCodec, SettingElements) {
  int32_t h = codec.Parse(WriteArrayString(*Make({"N1", "N2"})));
  // The index is one past the two existing elements: the array grows to take it. The letter is
  // stored in upper case.
  EXPECT_EQ(codec.Set(h, {2}, "a", "3"), (std::pair<std::string, std::string>{"A", "3"}));
  EXPECT_EQ(codec.Get(h, {2}), (std::pair<std::string, std::string>{"A", "3"}));
  // Elements created by setting a size start as "U" with no value.
  EXPECT_EQ(codec.Get(h, {2, 3}), (std::pair<std::string, std::string>{"U", ""}));

  struct Case {
    std::string type, value, storedType, storedValue;
  };
  // Values are brought to a stored form: "1.50" becomes "1,5", a date keeps its first eight
  // characters, and type "B" drops its value. For logicals "true" gives "T", while "yes" and "Да"
  // both give "F".
  const std::vector<Case> cases = {
      {"L", "true", "L", "T"},        {"L", "yes", "L", "F"},   {"L", W("Да"), "L", "F"},
      {"n", "1.50", "N", "1,5"},      {"D", "20240131xx", "D", "20240131"},
      {"D", "        ", "D", "        "}, {"B", "ignored", "B", ""}, {"c", "text", "C", "text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codec.Set(h, {1}, c.type, c.value), (std::pair<std::string, std::string>{c.storedType, c.storedValue}))
        << c.type << " " << c.value;
    EXPECT_EQ(codec.Get(h, {1}), (std::pair<std::string, std::string>{c.storedType, c.storedValue}));
  }
  // A value over an array releases it; a path through a value makes an array of it.
  codec.Set(h, {2}, "N", "7");
  EXPECT_EQ(codec.Get(h, {2}), (std::pair<std::string, std::string>{"N", "7"}));
  // Element 2 is a number at this point. The path {2, 0} turns it into an array of two, the same
  // way {0} sizes the outer array.
  codec.Set(h, {2, 0}, "A", "2");
  codec.Set(h, {2, 2}, "C", "deep");
  EXPECT_EQ(codec.Get(h, {2}), (std::pair<std::string, std::string>{"A", "2"}));
  // Shrinking to one element drops element 2 with the array inside it, which is why the final list
  // holds just the text left by the last case above.
  codec.Set(h, {0}, "A", "1");
  EXPECT_EQ(codec.Get(h, {0}).second, "") << "an empty path is no element";
  std::vector<std::string> back;
  Flatten(*ReadArrayString(codec.Write(h)), back);
  EXPECT_EQ(back, (std::vector<std::string>{"Ctext"}));
}

TEST_F(ArrayCodec, EveryMessageInTheResult) {
  ReturnErrors();
  int32_t h = codec.Parse(kExample1);
  // Each case provokes one error and answers the error line it got back.
  auto parse = [this](std::string s) {
    // The string is captured by value because the call runs later, in the loop, after the table
    // has been built.
    return [this, s] {
      codec.Parse(s);
      return codec.Text();
    };
  };
  auto set = [this, h](std::string type, std::string value) {
    return [this, h, type, value] {
      // A failed Set answers "E" in place of the type letter and the error line in place of the
      // value.
      auto [letter, line] = codec.Set(h, {1}, type, value);
      EXPECT_EQ(letter, "E");
      return line;
    };
  };
  // Ten bytes for an array of one element whose offset is 11, so the record a case appends begins
  // at position 11. Its type letter is then at 12 and a length or separator at 13, which is how
  // the expected positions below are found.
  auto head = [](int count) { return Bytes({'#', '5', '2', 'A', count, 0, '|', 11, 0, '@'}); };
  struct Case {
    int number;
    std::string routine, message;
    int position;
    std::function<std::string()> provoke;
  };
  // The cases run in order on one table. The many failed parses before message 11 leave no slot
  // behind, so it still names the range 1 to 1, the handle taken above. Positions come from
  // counting: with "2@a" after the letter, the text of length 2 would fill 15 and 16 and its
  // closing "@" would be at 17, beyond the 15 bytes given. Errors from Set and from a bad handle
  // have no place in a string and carry position 0.
  const std::vector<Case> cases = {
      {1, "IntFromStr", "После позиции 13 строки не найден обязательный символ \"|@\".", 13,
       parse(head(1) + Bytes({1, 'C'}) + std::string(40, '9'))},
      {2, "IntFromStr",
       "Ошибка получения числа из строки с позиции 13 до символа \"|@\". Преобразуемая подстрока: \"x\".", 13,
       parse(head(1) + Bytes({1, 'C', 'x', '|', 'a', '@'}))},
      {2, "IntFromStr",
       "Ошибка получения числа из строки с позиции 13 до символа \"|@\". Преобразуемая подстрока: "
       "\"9223372036854775807\".",
       13, parse(head(1) + Bytes({1, 'N'}) + "9223372036854775807|x@")},
      {2, "IntFromStr",
       "Ошибка получения числа из строки с позиции 13 до символа \"|@\". Преобразуемая подстрока: \"2147483648\".", 13,
       [this, head] {
         // 2147483648 is one more than a signed 32-bit integer holds, so the length is refused
         // although its digits are well formed.
         codec.ValueOrCount(head(1) + Bytes({1, 'D'}) + "2147483648|20240131@", {1}, true);
         return codec.Text();
       }},
      {3, "BinFromStr", "Количество симолов для двоичного числа (2) с позиции 5 превышает длину строки (5).", 5,
       parse(Bytes({'#', '5', '2', 'A', 1}))},
      {4, "NeedNumElement", "В позиции 19 строки требуется подстрока \"" + Bytes({1}) + "\".", 19,
       parse(head(1) + Bytes({1, 'A', 1, 0, '|', 19, 0, '@', 2, 1, 'C', '|', 'x', '@'}))},
      {5, "NeedNumElement", "В позиции 11 строки требуется индекс 1.", 11, parse(head(1) + Bytes({2, 'C', '|', '@'}))},
      {6, "GetElemType", "В позиции 7 строки не найден обязательный символ \"|\".", 7,
       parse(Bytes({'#', '5', '2', 'A', 1, 0, 'X', '@'}))},
      {6, "GetElemType", "Длина текстового элемента 9999999 в позиции 20 строки больше предельной (65535).", 20,
       parse(head(1) + Bytes({1, 'C'}) + "9999999|a@")},
      {7, "GetElemValue", "Попытка обращения к несуществующему символу строки. Длина строки: 15. Позиция символа: 17.",
       17, parse(head(1) + Bytes({1, 'C', '2', '@', 'a'}))},
      {8, "GetElemValue", "В позиции 17 строки не найден обязательный символ \"@\".", 17,
       parse(head(1) + Bytes({1, 'C', '2', '@', 'a', 'b', 'X'}))},
      {9, "GetElemValue", "После позиции 14 строки не найден обязательный символ \"@\".", 14,
       parse(head(1) + Bytes({1, 'N', '|', '5'}))},
      {10, "StrToFloat2Sep", "Ошибка преобразования строки \"1x\" в число.", 17,
       parse(head(1) + Bytes({1, 'N', '|', '1', 'x', '@'}))},
      {10, "StrToFloat2Sep", "Ошибка преобразования строки \"x\" в число.", 0, set("N", "x")},
      {11, "DoZorv5ListArrayToStr", "Некорректный индекс массива: 0. Допустимые значения - от 1 до 1.", 0,
       [this] {
         codec.Write(0);
         return codec.Text();
       }},
      {12, "DoZorv5StrToListArray", "Неверный формат строки.", 1, parse("#53A")},
      {12, "DoZorv5GetArrayValueOrCount", "Неверный формат строки.", 1,
       [this] {
         codec.ValueOrCount("#5x", {1}, true);
         return codec.Text();
       }},
      {13, "DoZorv5GetArrayValueOrCount", "Тип данных для первого элемента в строке должен быть массивом.", 4,
       [this] {
         codec.ValueOrCount("#52C|x@", {1}, true);
         return codec.Text();
       }},
      {14, "DoZorv5SetListArrayElement",
       "Некорректное значение даты в формате \"YYYYMMDD\": \"20241350\". Его не удается преобразовать в формат даты.",
       0, set("D", "20241350")},
      {15, "DoZorv5SetListArrayElement", "Недопустимое значение типа переменной: \"Q\".", 0, set("q", "1")},
      {16, "DoZorv5SetListArrayElement",
       "Некорректное значение для установки размера массива: \"abc\". Его невозможно преобразовать в число.", 0,
       set("A", "abc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message " + std::to_string(c.number) + " " + c.routine);
    std::string line = c.provoke();
    // The prefix is compared up to the array string, which may hold unprintable bytes; the end of
    // the line is checked separately.
    std::string expected = "ARRAY FUNCTIONS ERROR: Функция " + c.routine + " | Сообщение " + c.message +
                           " | Позиция " + std::to_string(c.position) + " | Строка массива ";
    // The cut is measured on W(expected) because the line is in W's form, where the length differs
    // from the literal's. U then turns it back for the comparison.
    EXPECT_EQ(U(line.substr(0, W(expected).size())), expected);
    EXPECT_TRUE(line.ends_with(" |"));
  }
  // A released handle is refused like one that never was.
  int32_t h2 = codec.Parse(kExample1);
  // Writing releases handle 2, but the table keeps its length. The message therefore gives the
  // range 1 to 2 and still refuses 2: being in range is not enough, the slot must be in use.
  codec.Write(h2);
  codec.Get(h2, {1});
  EXPECT_NE(U(codec.Text()).find("Некорректный индекс массива: 2. Допустимые значения - от 1 до 2."), std::string::npos);
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ArrayCodec, ErrorsShownAndLogged) {
  // The option name is given in small letters here and in capitals below; both reach the same
  // setting.
  TZorv5Variant previous = codec.Option("log_file", "C:\\logs\\..\\arrays.log");
  EXPECT_EQ(previous.VType, zvText);
  EXPECT_EQ(codec.Text(), "");
  EXPECT_EQ(codec.Option("LOG_FILE", "C:\\logs\\arrays.log").VType, zvText);
  EXPECT_EQ(codec.Text(), "C:\\logs\\..\\arrays.log") << "the previous value";

  // The declared length 2 covers "a" and "b", so the closing "@" is due at position 17, where "X"
  // stands. The window must name that position and select that character.
  std::string bad = Bytes({'#', '5', '2', 'A', 1, 0, '|', 11, 0, '@', 1, 'C', '2', '@', 'a', 'b', 'X'});
  EXPECT_EQ(codec.Parse(bad), 0);
  EXPECT_EQ(codec.result.VType, zvNull);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].title, "Ошибка (GetElemValue)");
  EXPECT_EQ(windows[0].message, "В позиции 17 строки не найден обязательный символ \"@\".");
  EXPECT_EQ(windows[0].position, "Позиция: 17");
  EXPECT_EQ(windows[0].label, "Ошибочная строка:");
  EXPECT_EQ(windows[0].text.substr(0, 7), "#52A\x01#|") << "NUL bytes shown as #";
  EXPECT_EQ(windows[0].selected, "X");

  // No array is held, as the failed parse took no slot, so the range in the message is the empty
  // "от 1 до 0".
  codec.Write(7);
  ASSERT_EQ(boxes.size(), 1u) << "no position: a plain box";
  EXPECT_EQ(U(boxes[0].caption), "Ошибка");
  EXPECT_EQ(U(boxes[0].text), "Некорректный индекс массива: 7. Допустимые значения - от 1 до 0.");
  EXPECT_EQ(windows.size(), 1u);

  // The file is found in the state folder under its bare name, not under the folders of the path
  // that was set.
  std::string log = dir.read("state/zorv5/arrays.log");
  // Each entry begins with a line break instead of ending with one. The second has no array
  // string, which leaves two blanks before the last bar.
  EXPECT_EQ(U(log), "\r\nARRAY FUNCTIONS ERROR: Функция GetElemValue | Сообщение В позиции 17 строки не найден "
                    "обязательный символ \"@\". | Позиция 17 | Строка массива " +
                        U(bad) +
                        " |\r\nARRAY FUNCTIONS ERROR: Функция DoZorv5ListArrayToStr | Сообщение Некорректный индекс "
                        "массива: 7. Допустимые значения - от 1 до 0. | Позиция 0 | Строка массива  |");

  // Each call answers the value before it, so a setting is confirmed by the call after it. The
  // flag starts at 0, and "Да" counts as true here, unlike for a logical element.
  TZorv5Variant flag = codec.Option("RETURN_ERROR_IN_RESULT", W("Да").c_str());
  EXPECT_EQ(flag.VType, zvBoolean);
  EXPECT_EQ(flag.Integer, 0);
  flag = codec.Option("RETURN_ERROR_IN_RESULT", "yes");
  EXPECT_EQ(flag.Integer, 1) << "Да turned it on";
  EXPECT_EQ(codec.Option("RETURN_ERROR_IN_RESULT", "").Integer, 0) << "yes turned it off";
  EXPECT_EQ(codec.Option("OTHER", "1").VType, zvEmpty);
}

TEST_F(ArrayCodec, WritingTooMuchIsAnErrorNotACutString) {
  ReturnErrors();
  int32_t h = codec.Parse(kEmpty);
  codec.Set(h, {0}, "A", "3");
  // The closing "y" prevents the run from being shortened, so the text is written in full. Each
  // text is below 65535 on its own, but together they are 70002 characters, and the third record
  // would start beyond what a two-byte offset can express.
  codec.Set(h, {1}, "C", std::string(40000, 'x') + "y");
  codec.Set(h, {2}, "C", std::string(30000, 'z') + "y");
  codec.Set(h, {3}, "N", "1");
  std::string s = codec.Write(h);
  EXPECT_EQ(s, "");
  EXPECT_NE(U(codec.Text()).find("WriteListArray"), std::string::npos) << U(codec.Text());

  // A long trailing run shortens to a few bytes, but its full length is more than a reader takes
  // back: refused when written, not a string that can no longer be read.
  h = codec.Parse(kEmpty);
  codec.Set(h, {0}, "A", "1");
  // The string itself would be short, but the length 70002 is above the limit of 65535.
  codec.Set(h, {1}, "C", "ab" + std::string(70000, ' '));
  EXPECT_EQ(codec.Write(h), "");
  EXPECT_NE(U(codec.Text()).find("WriteListArray"), std::string::npos) << U(codec.Text());
  // The longest text a reader takes back is written.
  h = codec.Parse(kEmpty);
  codec.Set(h, {0}, "A", "1");
  // 2 and 65533 make exactly 65535, the largest length allowed.
  codec.Set(h, {1}, "C", "ab" + std::string(65533, ' '));
  s = codec.Write(h);
  ASSERT_NE(s, "") << U(codec.Text());
  // Parsing the written string again proves that the limits for writing and reading agree.
  EXPECT_EQ(codec.Get(codec.Parse(s), {1}).second.size(), 65535u);
}

TEST_F(ArrayCodec, EightThreadsAtOnce) {
  // Set once for all the threads, before they start. Without it the errors provoked below would
  // try to open windows from threads that must not touch the interface.
  ReturnErrors();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own Codec and so its own result; the handle table behind the exports
      // is what they share.
      Codec c;
      for (int i = 0; i < 200; ++i) {
        int32_t h = c.Parse(kExample1);
        std::string value = "t" + std::to_string(t) + "-" + std::to_string(i);
        // The value names the thread and the round, so an element that came from another thread's
        // array would be noticed.
        c.Set(h, {1}, "C", value);
        if (c.Get(h, {1}).second != value) ++failures;
        std::string s = c.Write(h);
        c.ValueOrCount(s, {1}, true);
        if (c.Text() != value) ++failures;
        // Handle 0 is refused each time, which runs the error path at the same moment as other
        // threads' successful calls. The text must begin with the error mark, not merely contain
        // it.
        c.Write(0);
        if (c.Text().find("ARRAY FUNCTIONS ERROR") != 0) ++failures;
      }
    });
  // All threads must finish before the counters are read and before the captured locals go out of
  // scope.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // A thread holds one handle at a time and releases it in Write, so eight slots are enough for
  // the 1600 arrays parsed.
  EXPECT_LE(ListArrayTableCount(), 8u) << "released slots are used again";
}

}  // namespace
}  // namespace zorv
