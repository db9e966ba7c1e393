// The shell's road into scripts: the formats xbsCallMethod builds (against a recording stand-in of
// the VM's call), by-reference write-back and texts through the real VM, the object table, calls
// from many threads, and Split.
#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/ui/dispatcher.h"
#include "scriptsession.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/hbapi.h"

namespace zorv {
namespace {

using testing::ScriptSessionTest;
using testing::ShellTest;

// What the stand-in of ExecuteMethod saw at its last call.
struct SeenCall {
  // Stays 0 when the shell refuses a call before it reaches the VM, which is how the tests tell a
  // refused call from one that was made.
  int calls = 0;
  // Null for a call with object number 0, and also for a number in the table below that is passed
  // as the call's object.
  VMItem* target = nullptr;
  std::string method, format;
  // The raw slot values. A slot is a number or an address depending on its letter in the format,
  // so read it together with format.
  intptr_t slot[16] = {};
  // Filled during the call, while the addresses in the slots are still good. A slot stays empty
  // when its letter is not s or its address is null.
  std::string texts[16];
  // A floating-point argument travels as the address of a double, so the number has to be fetched
  // during the call as well.
  double doubles[16] = {};
};
// Global because RecordingExecute is a plain function and has no object to keep its record in.
// SetUp resets it, so nothing carries over between tests.
SeenCall seen;
int32_t writeToSlot = -1;  // the slot whose cell the stand-in sets to 0x12345

// Stands in for the VM's call: it takes the sixteen slots, records them and runs no script. Its
// signature has to match what SetExecuteMethodForTests takes.
intptr_t RecordingExecute(DynVMSession*, int32_t*, VMItem* target, const char* method, const char* format,
                          intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                          intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12,
                          intptr_t a13, intptr_t a14, intptr_t a15) {
  const intptr_t s[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  ++seen.calls;
  seen.target = target;
  seen.method = method;
  seen.format = format;
  std::vector<std::string> letters;
  // Formats begin with a percent sign, so the first piece is empty: "%p%s" gives "", "p", "s". The
  // letter of slot i is therefore piece i + 1.
  Split("%", format, letters, true);
  for (int i = 0; i < 16; ++i) {
    seen.slot[i] = s[i];
    // Slots past the end of the format get an empty letter and are recorded as raw values without
    // being followed as addresses.
    std::string l = size_t(i + 1) < letters.size() ? letters[size_t(i + 1)] : "";
    // The null check matters: an empty text arrives as a null address. A by-reference slot has the
    // letters "pi" and so is not read as a text.
    if (l == "s" && s[i]) seen.texts[i] = reinterpret_cast<const char*>(s[i]);
    if (l == "d" && s[i]) seen.doubles[i] = *reinterpret_cast<const double*>(s[i]);
  }
  // Writes four bytes whatever the caller's variable is, so the slot must hold the address of a
  // 32-bit cell. If it held the address of a uint16_t, this would run over its neighbours.
  if (writeToSlot >= 0) *reinterpret_cast<int32_t*>(s[writeToSlot]) = 0x12345;
  // A fixed answer, so that a test can see the return value reach the caller's result.
  return 42;
}

// Puts the recording function in place of the VM's call, so these tests see what the shell builds
// without any script being run.
class CallFormats : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    seen = SeenCall{};
    writeToSlot = -1;
    SetExecuteMethodForTests(&RecordingExecute);
    ActiveConfig.RTVM = reinterpret_cast<DynVMSession*>(&fakeSession);
  }
  // The replaced call is global state. Taking it out again lets the tests that use the real VM run
  // in the same process.
  void TearDown() override {
    SetExecuteMethodForTests(nullptr);
    ShellTest::TearDown();
  }
  int fakeSession = 0;
};

// Checks how the format is put together. A given format is kept for the arguments it covers,
// extended from the argument kinds when it is too short and cut when it is too long.
TEST_F(CallFormats, BuiltFormatsAndSlots) {
  uint16_t word = 7;
  int32_t n1 = 1, n2 = 2;
  struct Case {
    const char* name;
    std::vector<XbsArg> args;
    // Matched to args by position and allowed to be shorter. A null or absent entry passes that
    // argument by value.
    std::vector<void*> refs;
    std::string format;
    std::string built;
  };
  // In the first row "%p" covers one of three arguments and grows to "%p%s%s"; "%s%s%s" for one
  // argument shrinks to "%s". A given "%D" turns a plain integer into a day number. Integers and
  // words with a reference become "%pi", while a text stays "%s". Rows 0 and 8 are used again by
  // index below, so keep their places.
  const std::vector<Case> cases = {
      {"handle and two texts", {XbsArg::Int(77), XbsArg::Text("a"), XbsArg::Text("b")}, {}, "%p", "%p%s%s"},
      {"word by reference", {XbsArg::Int(5), XbsArg::Word(13), XbsArg::Int(2)}, {nullptr, &word}, "", "%i%pi%i"},
      {"field and day number", {XbsArg::Text("NAME"), XbsArg::Int(2451545)}, {}, "%s%D", "%s%D"},
      {"one text", {XbsArg::Text("x")}, {}, "%s", "%s"},
      {"no arguments", {}, {}, "", ""},
      {"format longer than the arguments", {XbsArg::Text("x")}, {}, "%s%s%s", "%s"},
      {"two integers by reference", {XbsArg::Int(1), XbsArg::Int(2)}, {&n1, &n2}, "", "%pi%pi"},
      {"text with a reference", {XbsArg::Text("t")}, {&n1}, "", "%s"},
      {"every kind by value",
       {XbsArg::Byte(200), XbsArg::Bool(true), XbsArg::Double(3.5), XbsArg::Date(2451545), XbsArg::Text("")},
       {},
       "",
       "%i%b%d%D%s"},
  };
  for (const Case& c : cases) {
    seen = SeenCall{};
    intptr_t result = -1;
    xbsCallMethod(0, "M", c.args, c.refs, c.format, result);
    ASSERT_EQ(seen.calls, 1) << c.name;
    EXPECT_EQ(seen.format, c.built) << c.name;
    EXPECT_EQ(result, 42) << c.name;
    EXPECT_EQ(seen.target, nullptr) << c.name;
    // Slots behind the last argument must be zero, not leftovers. The row without arguments checks
    // all sixteen.
    for (size_t i = c.args.size(); i < 16; ++i) EXPECT_EQ(seen.slot[i], 0) << c.name << ": slot " << i;
  }
  // What the slot held in the last rows.
  intptr_t r = 0;
  xbsCallMethod(0, "M", cases[0].args, {}, "%p", r);
  EXPECT_EQ(seen.slot[0], 0) << "with the letter p a number names a script object: 77 names none";
  EXPECT_EQ(seen.texts[1], "a");
  EXPECT_EQ(seen.texts[2], "b");
  xbsCallMethod(0, "M", cases[8].args, {}, "", r);
  // A byte is passed unsigned: 200 stays 200 and does not turn into -56.
  EXPECT_EQ(seen.slot[0], 200);
  EXPECT_EQ(seen.slot[1], 1);
  EXPECT_EQ(seen.doubles[2], 3.5);
  EXPECT_EQ(seen.slot[3], 2451545);
  EXPECT_EQ(seen.slot[4], 0) << "an empty text is a null address";
}

// The shell must copy what the callee left in the cell back into the caller's variable, at that
// variable's own width.
TEST_F(CallFormats, ByReferenceCellsComeBackAndAWordKeepsItsLowBits) {
  uint16_t word = 13;
  int32_t n = 5;
  writeToSlot = 1;
  intptr_t result = 0;
  // The null first reference leaves slot 0 by value, so the word's cell is in slot 1, where
  // writeToSlot points.
  xbsCallMethod(0, "KeyDown", {XbsArg::Int(5), XbsArg::Word(13), XbsArg::Int(2)}, {nullptr, &word}, "", result);
  EXPECT_EQ(seen.format, "%i%pi%i");
  // 0x12345 does not fit in 16 bits; the low half, 0x2345, is kept.
  EXPECT_EQ(word, 0x2345);
  writeToSlot = 0;
  xbsCallMethod(0, "M", {XbsArg::Int(5)}, {&n}, "", result);
  EXPECT_EQ(n, 0x12345);
}

TEST_F(CallFormats, RefusedArgumentsAndNoSessionMakeNoCall) {
  intptr_t result = 9;
  // The first argument is fine and the second is not. The whole call is dropped instead of being
  // made with the arguments before the bad one, and result keeps its 9.
  xbsCallMethod(0, "M", {XbsArg::Text("a"), XbsArg::Other(varSmallint)}, {}, "", result);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(result, 9);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "function xbsCallMethod: Неверный тип входного параметра: 2");
  EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Warning);
  ASSERT_EQ(boxes[0].buttons.size(), 1u);
  EXPECT_EQ(boxes[0].buttons[0].caption, "OK");

  // The boxes are not cleared between the rounds, so back() is the one just shown. The message
  // must end in the number of the type that was refused.
  for (uint16_t type : {varEmpty, varNull, varSingle, varOleStr, varLongWord}) {
    xbsCallMethod(0, "M", {XbsArg::Other(type)}, {}, "", result);
    EXPECT_NE(U(boxes.back().text).find(": " + std::to_string(type)), std::string::npos);
  }
  EXPECT_EQ(seen.calls, 0);

  boxes.clear();
  ActiveConfig.RTVM = nullptr;
  // This argument would bring up a box if there were a session. No box here shows that the session
  // is checked before the arguments.
  xbsCallMethod(0, "M", {XbsArg::Other(varSmallint)}, {}, "", result);
  xbsCallMethod(0, "M", {XbsArg::Text("a")}, {}, "", result);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(result, 9);
  EXPECT_TRUE(boxes.empty()) << "no session: nothing is shown either";
}

class ScriptCalls : public ScriptSessionTest {};

TEST_F(ScriptCalls, ThroughTheRealVm) {
  Load("calls");
  int32_t n = 21, flag = 0;
  uint16_t word = 1;
  intptr_t result = 0;
  // The reference given for the text does nothing, since texts go by value. So n is written
  // through slot 0 alone and ends as 42, although its address is passed twice.
  xbsCallMethod(0, "Bump", {XbsArg::Int(21), XbsArg::Bool(false), XbsArg::Word(1), XbsArg::Text("x")},
                {&n, &flag, &word, &n}, "", result);
  // A text result comes back as an address inside the integer result, hence the cast.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result)), "Cx") << ErrorLog();
  EXPECT_EQ(n, 42);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(word, 0x2345) << "74565 is 0x12345: the word takes the low 16 bits";

  // One type letter for each argument in order, then the date and the fraction as the script saw
  // them: day number 2451545 is 1 January 2000.
  EXPECT_EQ(xbsCallText(0, "Kinds",
                        {XbsArg::Text("a"), XbsArg::Bool(true), XbsArg::Int(3), XbsArg::Double(2.25),
                         XbsArg::Date(2451545)}),
            "CLNND 20000101   2.25");

  // The shell hands out a number for a script object. Zero means there is none, and with zero the
  // calls below would go to plain functions.
  int32_t counter = NewObject("NewCounter");
  ASSERT_NE(counter, 0);
  EXPECT_EQ(xbsCall(counter, "Inc"), 1);
  // Method names are not case-sensitive: "inc" raises the same counter to 2.
  EXPECT_EQ(xbsCall(counter, "inc"), 2);
  EXPECT_EQ(xbsCallText(counter, "Name", {XbsArg::Text("a")}), "counter a");
  xbsCall(counter, "Inc");
  // Three increments make 3, and half of it is 1.5. An integer result could not carry that, so
  // this call has its own function.
  EXPECT_DOUBLE_EQ(xbsCallFloat(counter, "Half"), 1.5) << "the fraction survives";
  // Without a letter p the object's number is just a number to the script.
  EXPECT_EQ(xbsCallText(0, "Kind", {XbsArg::Int(counter)}), "N");
  intptr_t kind = 0;
  xbsCallMethod(0, "Kind", {XbsArg::Int(counter)}, {}, "%p", kind);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kind)), "O") << "a number with p reaches the script as its object";
  EXPECT_EQ(xbsCallText(counter, "Count"), "") << "a number is no text";
  EXPECT_TRUE(ErrorLog().empty()) << ErrorLog();
}

TEST_F(ScriptCalls, FailuresAreLoggedAndLeaveTheResult) {
  Load("calls");
  intptr_t result = 5;
  xbsCallMethod(0, "Fails", {}, {}, "", result);
  EXPECT_EQ(result, 5);
  EXPECT_NE(ErrorLog().find("xbsCallMethod(Fails): "), std::string::npos) << ErrorLog();

  int32_t counter = NewObject("NewCounter");
  // After the release the number leads nowhere: looking it up gives null, and the call below is
  // logged as a missing object without touching result.
  xbsReleaseObject(counter);
  EXPECT_EQ(xbsObjectItem(counter), nullptr);
  xbsCallMethod(counter, "Inc", {}, {}, "", result);
  EXPECT_EQ(result, 5);
  EXPECT_NE(U(ErrorLog()).find("xbsCallMethod(Inc): объект сценария " + std::to_string(counter) + " не найден"),
            std::string::npos);
  EXPECT_EQ(xbsCallText(0, "NoSuchFunction"), "");
  EXPECT_NE(ErrorLog().find("xbsCallMethod(NoSuchFunction): Undefined function"), std::string::npos);
}

TEST_F(ScriptCalls, CallsFromEightThreadsReachTheSessionOneAtATime) {
  Load("calls");
  int32_t counter = NewObject("NewCounter");
  ASSERT_NE(counter, 0);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) xbsCall(counter, "Inc");
      finished.fetch_add(1);
    });
  // The main thread keeps handling requests and events until the workers have finished. Joining
  // first would stop that while a worker may still be waiting to be served.
  while (finished.load() < 8) {
    ui::processRequests();
    QCoreApplication::processEvents();
  }
  for (auto& t : threads) t.join();
  // Eight threads with 50 increments each make 400; calls that overlapped could lose some.
  EXPECT_EQ(xbsCall(counter, "Count"), 400);
}

TEST_F(ScriptCalls, ScriptArraysAsVariants) {
  Load("calls");
  // An array result comes back as the address of a VM item. The lambda copies it into a variant,
  // so the checks below work on the shell's own copy.
  auto convert = [this](const std::string& function, std::vector<XbsArg> args = {}) {
    intptr_t item = 0;
    xbsCallMethod(0, function, args, {}, {}, item);
    ScriptVariant v;
    ItemArrayToVariant(vm, reinterpret_cast<VMItem*>(item), v);
    return v;
  };
  ScriptVariant v = convert("EmptyArray");
  EXPECT_TRUE(v.IsEmpty()) << "an empty array is no empty variant array";

  v = convert("Triple", {XbsArg::Text(W("Код"))});
  ASSERT_TRUE(v.isArray);
  ASSERT_EQ(v.elements.size(), 3u);
  EXPECT_EQ(v.elements[0].value, data::Value(W("Код")));
  EXPECT_EQ(v.elements[1].value, data::Value(1.0));
  EXPECT_EQ(v.elements[2].value, data::Value(true));

  v = convert("NestedArray");
  ASSERT_EQ(v.elements.size(), 2u);
  ASSERT_TRUE(v.elements[0].isArray);
  EXPECT_EQ(v.elements[0].elements[0].value, data::Value(1.0));
  EXPECT_EQ(v.elements[0].elements[1].value, data::Value(2.0));
  EXPECT_EQ(v.elements[1].value, data::Value(std::string("x")));

  v = convert("DateBlockEmpty");
  ASSERT_EQ(v.elements.size(), 5u);
  EXPECT_EQ(v.elements[0].value, data::Value(data::Date{2451545}));
  // A code block and an object come as numbers of the shell's table, usable in later calls.
  auto block = std::get<int64_t>(v.elements[1].value);
  auto object = std::get<int64_t>(v.elements[4].value);
  EXPECT_NE(block, 0);
  EXPECT_NE(object, block);
  // An empty method name on a code block's number evaluates the block.
  EXPECT_EQ(xbsCall(int32_t(block), ""), 7) << "the block runs";
  EXPECT_EQ(xbsCall(int32_t(object), "Inc"), 1);
  // Converting the array took these two numbers from the table, and whoever receives the variant
  // has to give them back.
  xbsReleaseObject(int32_t(block));
  xbsReleaseObject(int32_t(object));
  EXPECT_TRUE(v.elements[2].IsEmpty()) << "a nested empty array";
  EXPECT_TRUE(v.elements[3].IsEmpty());

  // Nothing is cut: an array of 100000 numbers arrives whole, past the 65536th element too.
  v = convert("Wide", {XbsArg::Int(100000)});
  ASSERT_EQ(v.elements.size(), 100000u);
  // The values count from 1 and the elements from 0, so element 65536 holds 65537. A 16-bit count
  // would have wrapped here.
  EXPECT_EQ(v.elements[65536].value, data::Value(65537.0));
  EXPECT_EQ(v.elements[99999].value, data::Value(100000.0));
  v = convert("SharedRows", {XbsArg::Int(300)});
  ASSERT_EQ(v.elements.size(), 300u);
  // 300 rows of 300 make 90000 elements, well below the bound tested next.
  EXPECT_EQ(v.elements[299].elements.size(), 300u);

  // What cannot be copied out whole fails with a message naming the bound instead of arriving
  // cut: an array that holds itself (once or twice, not doubling at each level) 64 levels down,
  // and a row shared so often that the copy would pass 4194304 elements.
  struct Refused {
    const char* function;
    // For the shared row the size is what matters: 2100 times 2100 is 4410000, above the bound of
    // 4194304. The self-holding arrays fail on depth instead.
    int32_t n;
    const char* message;
  } refused[] = {
      {"SelfHolding", 0, "вложен глубже 64 уровней"},
      {"SelfHoldingTwice", 0, "вложен глубже 64 уровней"},
      {"SharedRows", 2100, "больше 4194304 элементов"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.function);
    try {
      convert(c.function, {XbsArg::Int(c.n)});
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(W(c.message)), std::string::npos) << e.what();
    }
  }
  // the objects met before the failure hold no numbers nobody could release: one at each of
  // the 64 levels, numbered after the last one taken here
  v = convert("DateBlockEmpty");
  // The object is the last element, so its number is the latest one handed out. Both numbers are
  // released before the failing conversion, which leaves last + 1 as the first number that
  // conversion can take.
  const auto last = std::get<int64_t>(v.elements[4].value);
  xbsReleaseObject(int32_t(std::get<int64_t>(v.elements[1].value)));
  xbsReleaseObject(int32_t(last));
  EXPECT_THROW(convert("ObjectBeforeSelf"), std::runtime_error);
  // If last were 10, numbers 11 to 74 are looked up. One that still led to an object would be a
  // reference nobody can release.
  for (int64_t id = last + 1; id <= last + 64; ++id) EXPECT_EQ(xbsObjectItem(int32_t(id)), nullptr) << id;
}

TEST(Split, Pieces) {
  struct Case {
    std::string delimiter, text;
    bool trim;
    std::string prefix;
    std::vector<std::string> pieces;
  };
  // An empty text gives no pieces at all, whereas a delimiter at either end gives an empty piece
  // there. Trimming also drops tabs and control characters. "aa" is found in "aaa" at 0 and at 1,
  // which makes three empty pieces.
  const std::vector<Case> cases = {
      {";", "a;b", false, "", {"a", "b"}},
      {";", "a;", false, "", {"a", ""}},
      {";", ";a", false, "", {"", "a"}},
      {";", "", false, "", {}},
      {"%", "%p%s", false, "", {"", "p", "s"}},
      {";", " a ;\tb\x01", true, "", {"a", "b"}},
      {";", "a;b", false, "x-", {"x-a", "x-b"}},
      {"\\", "c:\\dir\\f", false, "", {"c:", "dir", "f"}},
      {"aa", "aaa", false, "", {"", "", ""}},  // a match inside the one just made counts too
  };
  for (const Case& c : cases) {
    // The old entry shows whether the list is emptied first: with true it must be gone, and with
    // false further down it stays in front.
    std::vector<std::string> list{"old"};
    Split(c.delimiter, c.text, list, true, c.prefix, c.trim);
    EXPECT_EQ(list, c.pieces) << c.text;
  }
  std::vector<std::string> kept{"old"};
  Split(";", "a", kept, false);
  EXPECT_EQ(kept, (std::vector<std::string>{"old", "a"}));
}

}  // namespace
}  // namespace zorv
