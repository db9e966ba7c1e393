// Calls into scripts from outside: ExecuteMethod formats, by-reference write-back, code blocks,
// objects, native libraries and errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace {

using zorv::vm::testing::call0;
using zorv::vm::testing::ScriptFolder;

// The script behind these tests, written to disk as calls.prg. Letters answers with the ValType
// letter in front of each value, so a wrong conversion shows in the type as well as in the text; a
// missing aP shows as "U". UseNative packs two results into one number: the by-reference nOut
// counts hundred thousands, the plain answer the rest.
const char* kCalls = R"(
FUNCTION Letters(cS, lB, nI, nD, dD, aP)
RETURN ValType(cS) + cS + " " + ValType(lB) + IIF(lB, "T", "F") + " " + ValType(nI) + LTrim(Str(nI)) + ;
       " " + ValType(nD) + LTrim(Str(nD, 10, 2)) + " " + ValType(dD) + DToS(dD) + " " + ;
       IIF(aP == NIL, "U", ValType(aP) + LTrim(Str(Len(aP))))

FUNCTION Refs(n, c, l, d)
  n := n * 3
  c := c + "!"
  l := !l
  d := d + 0.25
RETURN "done"

CLASS Box
  DATA w INIT 2
  DATA h INIT 5
  METHOD Area() INLINE ::w * ::h
  METHOD Grow(n) INLINE ::w += n, ::w
ENDCLASS

FUNCTION MakeBox()
RETURN Box():New()

FUNCTION UseNative()
  LOCAL nOut := 0
  LOCAL r := NativeAdd(5, "abcd", .T., @nOut)
RETURN r + nOut * 100000

FUNCTION Echo()
RETURN NativeEcho(12) + NativeEcho("x")

FUNCTION Unknown()
RETURN NoSuchThing(1)

FUNCTION Hidden()
RETURN NativeHidden()

FUNCTION NativeError()
  LOCAL e
  BEGIN SEQUENCE
    NativeFail()
  RECOVER USING e
    RETURN e:SubSystem + "/" + LTrim(Str(e:SubCode)) + "/" + e:Description
  END SEQUENCE
RETURN "no error"

FUNCTION Say()
  ? "a", 1
  ?? "b"
  @ 1, 2 SAY "c"
RETURN NIL

FUNCTION SayPicture()
  @ 1, 3 SAY "ab" PICTURE "@!"
RETURN NIL

FUNCTION NativeErrorOut()
  NativeFail()
RETURN "after"
)";

// The script folder and the native library are set up once for the whole suite, while each test
// gets a session of its own. Variables, errors and output hooks of one test therefore do not reach
// the next through the session.
class VmCalls : public ::testing::Test {
 protected:
  // The file and the script path must be in place before SetUp runs its first call, since that
  // call looks for the module by name.
  static void SetUpTestSuite() {
    folder = new ScriptFolder();
    folder->write("calls.prg", kCalls);
    vmSetScriptPath(folder->path().c_str());
    ASSERT_EQ(vmAddNativeLibrary(VMTESTNATIVE), 1);
  }
  static void TearDownTestSuite() { delete folder; }
  // The command text is a module name and a function in it. Running it loads calls.prg, after
  // which the tests can name its functions alone.
  void SetUp() override {
    vm = dynvmCreate(0, 2);
    ASSERT_EQ(RunBdllFunction(vm, "calls MakeBox"), 0) << vmLastError(vm);
  }
  void TearDown() override { dynvmSessionDestroy(vm); }
  // Copies a text answer out of the address it comes as. A failed call answers 0, and "(null)"
  // turns that into a readable mismatch instead of a read from address zero.
  std::string text(intptr_t r) { return r ? reinterpret_cast<const char*>(r) : "(null)"; }
  static ScriptFolder* folder;
  DynVMSession* vm = nullptr;
};
ScriptFolder* VmCalls::folder = nullptr;

TEST_F(VmCalls, EachArgumentLetterArrivesWithItsType) {
  // Three elements, so that Letters shows the array as "A3". The array belongs to the test and
  // serves both calls, which is why it is released only after the second.
  VMItem* arr = itemArrayNew(vm, 3);
  double d = 3.5;
  // A double travels by its address and a date as a Julian day number: 2451545 is 1 January 2000.
  // These calls fill sixteen argument slots, and those the format does not name are zero.
  intptr_t r = ExecuteMethod(vm, nullptr, nullptr, "Letters", "%s%b%i%d%D%p", reinterpret_cast<intptr_t>("abc"), 1, 42,
                             reinterpret_cast<intptr_t>(&d), 2451545, reinterpret_cast<intptr_t>(arr), 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0);
  EXPECT_EQ(text(r), "Cabc LT N42 N3.50 D20000101 A3") << vmLastError(vm);
  // an empty text may come as a null address; a shorter format leaves the rest out
  r = ExecuteMethod(vm, nullptr, nullptr, "Letters", "%s%b%i%d%D%p", 0, 0, -7, reinterpret_cast<intptr_t>(&d), 0,
                    reinterpret_cast<intptr_t>(arr), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Day 0 is the empty date, which DToS writes as eight blanks; the ninth blank is the separator
  // Letters puts before "A3".
  EXPECT_EQ(text(r), "C LF N-7 N3.50 D         A3") << vmLastError(vm);
  xItemRelease(vm, arr);
}

// A module loads another of the script folders by name; its classes and functions then answer
// calls from the first. Names with a folder and missing modules are not loaded.
TEST_F(VmCalls, ModuleLoadsAnotherByNameAndCallsItsClass) {
  folder->write("loaderlib.prg", "CLASS TLent\n  METHOD Hello()\nENDCLASS\n"
                                 "METHOD Hello() CLASS TLent\nRETURN \"lent\"\n");
  // UseLent reaches TLent only after the load has succeeded. Refused gathers two answers that come
  // back as false without an error, whereas Missing expects an error and hands back its
  // description.
  folder->write("loader.prg",
                "FUNCTION UseLent()\n  IF !__LOADMODULE(\"loaderlib\")\n    RETURN \"not loaded\"\n  ENDIF\n"
                "RETURN TLent():New():Hello()\n"
                "FUNCTION Refused()\nRETURN IIF(__LOADMODULE(\"../loaderlib\"), \"T\", \"F\") + "
                "IIF(__LOADMODULE(\"\"), \"T\", \"F\")\n"
                "FUNCTION Missing()\n  LOCAL c := \"\"\n  BEGIN SEQUENCE\n    __LOADMODULE(\"nosuchmodule\")\n"
                "  RECOVER USING e\n    c := e:Description\n  END\nRETURN c\n");
  auto run = [&](const char* fn) {
    intptr_t r = ExecuteMethod(vm, nullptr, nullptr, fn, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return text(r);
  };
  // Running the library's SECONDS through the module name is just a way to load loader.prg; its
  // answer does not matter, only that it is not the -1 of a failure.
  ASSERT_NE(RunBdllFunction(vm, "loader SECONDS"), -1) << vmLastError(vm);
  EXPECT_EQ(run("UseLent"), "lent") << vmLastError(vm);
  EXPECT_EQ(run("Refused"), "FF");
  EXPECT_EQ(run("Missing"), "Module not found: nosuchmodule");
}

// A module whose file has a Russian name, as a Linux editor saves it (UTF-8), is found by its
// name in the system's text, and its errors name it in that text too.
TEST_F(VmCalls, AModuleWithARussianFileNameIsNamedInTheSystemsText) {
  // The expression on the second line of this script is left unfinished on purpose, so that
  // loading it gives an error with a file name and a place in it.
  folder->write("сбой.prg", "FUNCTION Broken()\n  LOCAL n := 1 +\nRETURN n\n");
  // The script text is converted so that the name inside __LOADMODULE reaches the machine in
  // Windows-1251, while the file on disk keeps its UTF-8 name. The loader has to bring the two
  // together.
  folder->write("loadbroken.prg", zorv::base::utf8ToCp1251(
                                      "FUNCTION LoadBroken()\n  LOCAL c := \"\"\n  BEGIN SEQUENCE\n"
                                      "    __LOADMODULE(\"сбой\")\n  RECOVER USING e\n    c := e:Description\n"
                                      "  END\nRETURN c\n"));
  ASSERT_NE(RunBdllFunction(vm, "loadbroken SECONDS"), -1) << vmLastError(vm);
  intptr_t r = ExecuteMethod(vm, nullptr, nullptr, "LoadBroken", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // In Windows-1251 each letter takes one byte, so ten bytes hold exactly the name, the bracket
  // and the 2 of the faulty line. With a UTF-8 name the four Russian letters alone would take
  // eight.
  EXPECT_EQ(text(r).substr(0, 10), zorv::base::utf8ToCp1251("сбой.prg(2")) << text(r);
}

TEST_F(VmCalls, ByReferenceCellsAreWrittenBack) {
  // The cells a call may write to. A logical uses a 32-bit integer, and the text cell holds an
  // address, so the call can point it at the new, longer text and leave the literal alone.
  int32_t n = 5, l = 0;
  const char* c = "hi";
  double d = 1.5;
  intptr_t r = ExecuteMethod(vm, nullptr, nullptr, "Refs", "%pi%ps%pb%pd", reinterpret_cast<intptr_t>(&n),
                             reinterpret_cast<intptr_t>(&c), reinterpret_cast<intptr_t>(&l),
                             reinterpret_cast<intptr_t>(&d), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(text(r), "done") << vmLastError(vm);
  // The script's changes arrive in the cells: 5 * 3 is 15, "hi" gains its mark, 0 is negated to 1,
  // and 1.5 + 0.25 is 1.75, which a double holds exactly.
  EXPECT_EQ(n, 15);
  EXPECT_STREQ(c, "hi!");
  EXPECT_EQ(l, 1);
  EXPECT_DOUBLE_EQ(d, 1.75);
}

TEST_F(VmCalls, CodeBlockAndObjectTargets) {
  VMItem* block = vmMakeCodeBlock(vm, "{|a, b| a * 10 + b}");
  ASSERT_NE(block, nullptr) << vmLastError(vm);
  EXPECT_EQ(itemType(block), VM_IT_BLOCK);
  // With a block as the target the method name stays empty. The block gives 4 * 10 + 2, and a
  // numeric answer comes back as the number itself, not as an address.
  EXPECT_EQ(ExecuteMethod(vm, nullptr, block, "", "%i%i", 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 42);
  VMItem* res = xvmEvalBlock(vm, block);  // missing arguments are NIL: NIL * 10 is an error
  EXPECT_EQ(res, nullptr);
  EXPECT_NE(std::string(vmLastError(vm)).find("BASE/"), std::string::npos);

  // An object answer is the address of an item, so it is cast back before use.
  VMItem* boxItem = reinterpret_cast<VMItem*>(call0(vm, "MakeBox"));
  ASSERT_NE(boxItem, nullptr);
  VMItem* box = gcGripGet(vm, boxItem);  // the answer item is reused by the next call
  EXPECT_EQ(itemType(box), VM_IT_ARRAY);
  EXPECT_EQ(ExecuteMethod(vm, nullptr, box, "Area", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 10);
  // Method names are found whatever their case. Grow adds 3 to the initial 2 and answers with the
  // last expression of its list; the next check reads w from the object to show that the change
  // stayed there.
  EXPECT_EQ(ExecuteMethod(vm, nullptr, box, "grow", "%i", 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 5);
  EXPECT_EQ(itemGetNI(GetObjectVarPtr(vm, box, "w")), 5);
  EXPECT_EQ(ExecuteMethod(vm, nullptr, nullptr, "__OBJHASMETHOD", "%p%s", reinterpret_cast<intptr_t>(box),
                          reinterpret_cast<intptr_t>("Area"), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
            1);
  // the object's method through the symbol protocol; a function through dynvmFindName
  EXPECT_EQ(dynvmFindName(vm, "NoSuchThing"), nullptr);
  // The order of pushes matters: first the symbol, then the object the call is for, or NIL for a
  // plain function, then any arguments. The number given to xvmDo or xvmSend counts the arguments
  // alone, here none.
  vmPushSymbol(vm, dynvmFindName(vm, "makebox"));
  vmPushNil(vm);
  EXPECT_EQ(itemType(xvmDo(vm, 0)), VM_IT_ARRAY);
  vmPushSymbol(vm, xdynsymFindName(vm, "area"));
  vmPush(vm, box);
  // Grow has already set w to 5, so the area is now 5 * 5 and no longer 10.
  EXPECT_EQ(itemGetNI(xvmSend(vm, 0)), 25);
  xItemRelease(vm, box);
  xItemRelease(vm, block);
}

TEST_F(VmCalls, NativeLibraryExportsAreScriptFunctions) {
  // The native function answered 1009 and wrote 10 through its by-reference argument; the
  // multiplier keeps the two apart in the sum 1001009.
  EXPECT_EQ(call0(vm, "UseNative"), 1009 + 10 * 100000) << vmLastError(vm);
  intptr_t r = call0(vm, "Echo");
  EXPECT_EQ(text(r), "<        12><x>") << vmLastError(vm);
}

TEST_F(VmCalls, UnknownNamesGiveTheUndefinedFunctionError) {
  // Pairs a script function with the name its error must carry. Names appear there in upper case,
  // and NativeHidden has to be reported just like a function that does not exist.
  struct Case {
    const char* fn;
    const char* name;
  } cases[] = {{"Unknown", "NOSUCHTHING"}, {"Hidden", "NATIVEHIDDEN"}};
  for (auto& c : cases) {
    EXPECT_EQ(call0(vm, c.fn), 0);
    EXPECT_EQ(vmLastErrorCode(vm), 1001) << c.fn;
    EXPECT_NE(std::string(vmLastError(vm)).find(std::string("Undefined function: ") + c.name), std::string::npos)
        << vmLastError(vm);
  }
}

// The output hook receives no pointer of the caller's, so the text is gathered in a global, which
// a test must clear before it starts.
std::string printed;
// The text comes with its length, so it is appended by length and needs no closing zero.
void capture(DynVMSession*, const char* text, size_t len) { printed.append(text, len); }

TEST_F(VmCalls, ConsoleOutputGoesToTheHostUnlessANativeLibraryHasTheFunction) {
  vmSetOutput(vm, capture);
  printed.clear();
  call0(vm, "Say");
  EXPECT_STREQ(vmLastError(vm), "");
  EXPECT_EQ(printed, "\r\na          1b");  // DEVPOS has no console here; DEVOUT is the library's
  int32_t type = 0;
  auto* said = static_cast<const char*>(SharedDataGet(0, "NATIVE_DEVOUT", &type));
  ASSERT_NE(said, nullptr);
  EXPECT_STREQ(said, "c");
  // a SAY through a picture goes out by the same DEVOUT
  call0(vm, "SayPicture");
  // Fetched again, because the second SAY replaces what the library stored under this key. The
  // picture "@!" turns "ab" into upper case before DEVOUT gets it.
  said = static_cast<const char*>(SharedDataGet(0, "NATIVE_DEVOUT", &type));
  ASSERT_NE(said, nullptr);
  EXPECT_STREQ(said, "AB");
  EXPECT_EQ(printed, "\r\na          1b");
}

TEST_F(VmCalls, ErrorRaisedInNativeCallIsAnXbaseError) {
  // Here the script catches the error and joins its parts with slashes itself. Below nobody
  // catches it: the script stops before RETURN "after", the call answers 0, and the session keeps
  // the code and the text.
  EXPECT_EQ(text(call0(vm, "NativeError")), "CTRL/9997/Native failure: detail");
  EXPECT_EQ(call0(vm, "NativeErrorOut"), 0);
  EXPECT_EQ(vmLastErrorCode(vm), 9997);
  EXPECT_STREQ(vmLastError(vm), "CTRL/9997 Native failure: detail");
}

std::string sentText;
intptr_t sentTo = 0;
// Stands in for the server's sender: it keeps the connection and a copy of the text, and its 1
// comes back to the script as the function's result.
int sendToClient(intptr_t connection, int, const char* text) {
  sentTo = connection;
  sentText = text;
  return 1;
}

TEST_F(VmCalls, ServerCallTextsAndEvaluation) {
  // The sender has to be registered before the script below calls Srv_SendMessageToClient.
  ASSERT_EQ(initserverfunctions(&sendToClient, nullptr), 1);
  EXPECT_STREQ(EvalString(vm, "Upper('ab') + Str(1 + 2, 2)"), "AB 3");
  // The command holds a quoted path and connection number, the module, the function, and then
  // pairs of a type letter and a value. Five pairs are given for six parameters, so aP stays NIL
  // and shows as "U".
  EXPECT_STREQ(ExecuteHBFunc(vm, "\"/srv/zorvsrv\" \"77\" calls Letters \"C\" \"q\" \"L\" \".T.\" \"N\" \"7\" "
                                 "\"N\" \"2.5\" \"D\" \"20240131\""),
               "Cq LT N7 N2.50 D20240131 U")
      << vmLastError(vm);
  // Starts at a value that is neither 0 nor 1, so the check below proves that the call wrote it.
  // The error text comes back as the answer, and the flag marks it as an error.
  int32_t flag = -1;
  EXPECT_STREQ(Server_Execute_Func(vm, 77, &flag, "calls Unknown"), "BASE/1001 Undefined function: NOSUCHTHING");
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Server_SetServerSettings(vm, 77, "a", "b", "c", "d"), 1);
  // The third of the four settings is the one that scripts read as SRV_NET_PRO.
  EXPECT_STREQ(EvalString(vm, "SRV_NET_PRO"), "c");
  EXPECT_STREQ(EvalString(vm, "Srv_SendMessageToClient('to the client')"), "         1");
  EXPECT_EQ(sentTo, 77);
  EXPECT_EQ(sentText, "to the client");
  // dynvmEval takes the address of the session pointer. It gets a copy, so that vm remains what
  // TearDown has to destroy.
  DynVMSession* cell = vm;
  EXPECT_EQ(dynvmEval(&cell, "{|| __MVPUBLIC('ZZ'), ZZ := 9 }"), 1);
  // The public variable outlives the block that declared it, and it is found by its name in lower
  // case.
  EXPECT_EQ(itemGetNI(vmMemvarGet(vm, xdynsymFindName(vm, "zz"))), 9);
}

}  // namespace
