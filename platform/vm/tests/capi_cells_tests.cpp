// Items handed to C callers: cells that stay valid while scripts grow the containers they came
// from, grips released one by one, library calls with no script running, message boxes nobody
// can answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vm/vm.h"
#include "platform/vm/zorvvm.h"
#include "scriptcase.h"

namespace {

// MakeArray's third element is itself an array, so a test can take a cell out of a cell. Grow adds
// 5000 elements to the three and then overwrites the first. ManyPublics does the same to the
// memory variables with 3000 new names.
const char* kCells = R"(
FUNCTION MakeArray()
RETURN {"first", 2, {3}}

FUNCTION Grow(a)
  LOCAL i
  FOR i := 1 TO 5000
    AAdd(a, Replicate("x", 40))
  NEXT
  a[1] := "changed"
RETURN Len(a)

FUNCTION MakeObject()
RETURN Holder():New()

FUNCTION SetPrivate()
  PUBLIC pFirst := "kept"
RETURN NIL

FUNCTION ManyPublics()
  LOCAL i
  FOR i := 1 TO 3000
    __MvPublic("PMANY" + LTrim(Str(i)))
  NEXT
RETURN NIL

CLASS Holder
  DATA list INIT {"x"}
ENDCLASS
)";

class VmCells : public zorv::vm::testing::ScriptCases {
 protected:
  // SetPrivate runs before each test here, since pFirst must exist before its cell is asked for.
  // It declares the variable PUBLIC, so the value outlives the function's return.
  void SetUp() override {
    load("cells", kCells);
    // The field vm hides the base's method of that name, hence the qualified call.
    vm = ScriptCases::vm();
    ASSERT_EQ(RunBdllFunction(vm, "cells SetPrivate"), 0) << vmLastError(vm);
  }
  // A function's result held by a grip (the call's own result item is reused by the next call).
  VMItem* held(const char* fn, VMItem* arg = nullptr) {
    int32_t ok = 0;
    // The format states how many of the padded arguments count: one item for "%p", none for "".
    // The returned integer is the result item's address.
    intptr_t r = ExecuteMethod(vm, &ok, nullptr, fn, arg ? "%p" : "", reinterpret_cast<intptr_t>(arg), 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(ok, 1) << fn << ": " << vmLastError(vm);
    // The caller owns the grip and gives it back with xItemRelease; a failed call yields nullptr.
    return ok ? gcGripGet(vm, reinterpret_cast<VMItem*>(r)) : nullptr;
  }
  DynVMSession* vm = nullptr;
};

TEST_F(VmCells, ElementAndVariableItemsNeverPointIntoContainersScriptsGrow) {
  VMItem* array = held("MakeArray");
  VMItem* object = held("MakeObject");
  ASSERT_TRUE(array && object);
  VMItem* first = itemArrayGet(vm, array, 1);
  VMItem* nested = itemArrayGet(vm, array, 3);
  VMItem* inner = itemArrayGet(vm, nested, 1);
  VMItem* memvar = vmMemvarGet(vm, xdynsymFindName(vm, "pFirst"));
  VMItem* field = GetObjectVarPtr(vm, object, "list");
  ASSERT_TRUE(first && nested && inner && memvar && field);
  EXPECT_STREQ(itemGetCPtr(first), "first");
  EXPECT_EQ(itemSize(nested), 1u);
  EXPECT_EQ(itemGetNI(inner), 3);
  EXPECT_STREQ(itemGetCPtr(memvar), "kept");
  EXPECT_STREQ(itemTypeStr(field), "A");

  // scripts grow the array and the table of memory variables
  int32_t ok = 0;
  ExecuteMethod(vm, &ok, nullptr, "Grow", "%p", reinterpret_cast<intptr_t>(array), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0);
  ASSERT_EQ(ok, 1) << vmLastError(vm);
  ASSERT_EQ(RunBdllFunction(vm, "cells ManyPublics"), 0) << vmLastError(vm);
  // 3 elements from MakeArray plus 5000 from Grow.
  EXPECT_EQ(itemSize(array), 5003u);
  EXPECT_STREQ(arrayGetCPtr(array, 1), "changed");  // reading an element reads the array now
  // cells asked for before those calls are over: they read NIL, never freed memory
  for (VMItem* stale : {first, nested, inner, memvar, field}) EXPECT_STREQ(itemTypeStr(stale), "U");
  // Asking again after the calls gives a fresh cell with the present value.
  EXPECT_STREQ(itemGetCPtr(itemArrayGet(vm, array, 1)), "changed");
  EXPECT_STREQ(itemGetCPtr(vmMemvarGet(vm, xdynsymFindName(vm, "pFirst"))), "kept");
  // An index past the end gives nullptr, not an item holding NIL.
  EXPECT_EQ(itemArrayGet(vm, array, 6000), nullptr);
  xItemRelease(vm, array);
  xItemRelease(vm, object);
}

TEST_F(VmCells, ACellANativeAskedForStaysReadableWhileItCallsScripts) {
  // The library must be added before the expression can name NativeFirsts.
  ASSERT_EQ(vmAddNativeLibrary(VMTESTNATIVE), 1);
  EXPECT_STREQ(EvalString(vm, "NativeFirsts(MakeArray(), {|a| Grow(a)})"), "first/first/changed") << vmLastError(vm);
}

TEST_F(VmCells, GripsAreReleasedOneByOneInAnyOrder) {
  auto* s = zorv::vm::Session::from(vm);
  const size_t before = s->items.size();
  std::vector<VMItem*> grips;
  for (int i = 0; i < 20000; ++i) grips.push_back(itemPutNI(itemNew(vm), i));
  EXPECT_EQ(s->items.size(), before + 20000);
  for (size_t i = 0; i < grips.size(); i += 2) xItemRelease(vm, grips[i]);
  // Odd indexes, from 19999 down to 1. The next step wraps below zero to a huge size_t, which
  // fails the test and ends the loop. The count must be even, or this pass would release the even
  // ones again.
  for (size_t i = grips.size() - 1; i < grips.size(); i -= 2) xItemRelease(vm, grips[i]);
  EXPECT_EQ(s->items.size(), before);
  int local = 0;
  xItemRelease(vm, reinterpret_cast<VMItem*>(&local));  // not one of the session's: ignored
  EXPECT_EQ(s->items.size(), before);
}

TEST_F(VmCells, LibraryFunctionsThatEvaluateBlocksRunWithNoScriptFrame) {
  VMItem* array = held("MakeArray");
  VMItem* block = vmMakeCodeBlock(vm, "{|x| ValType(x) == 'A' }");
  ASSERT_TRUE(array && block);
  int32_t ok = 0;
  intptr_t r = ExecuteMethod(vm, &ok, nullptr, "ASCAN", "%p%p", reinterpret_cast<intptr_t>(array),
                             reinterpret_cast<intptr_t>(block), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(ok, 1) << vmLastError(vm);
  // Only the third element, {3}, has type "A". ASCAN's result is a number, so it arrives as the
  // value itself, not as an item's address.
  EXPECT_EQ(r, 3);
  xItemRelease(vm, block);
  xItemRelease(vm, array);
}

TEST(VmMessageBox, WithoutAHandlerTheBoxDeclinesAndSaysSoInTheLog) {
  // The answer is the button that refuses most: Cancel where the box has one, otherwise No or
  // Abort, and OK when it stands alone. The icon bits don't matter: 0x24 is 0x20 + 4, so it
  // answers like type 4.
  struct Case {
    int type;
    int answer;
    const char* word;
  } cases[] = {
      {0, 1, "OK"}, {1, 2, "Cancel"}, {2, 3, "Abort"}, {3, 2, "Cancel"}, {4, 7, "No"}, {5, 2, "Cancel"},
      {0x24, 7, "No"},  // Yes/No with a question icon
  };
  // Capturing anew for each case keeps an earlier case's log from satisfying the search.
  for (auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MsgBox("Delete the document?", "Question", c.type), c.answer) << c.type;
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(std::string("answered ") + c.word), std::string::npos) << log;
    EXPECT_NE(log.find("Delete the document?"), std::string::npos) << log;
  }
}

}  // namespace
