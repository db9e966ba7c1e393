// The one road from the shell's code into scripts: xbsCallMethod turns typed arguments into the
// VM's ExecuteMethod call in the shell's session, and writes by-reference values back. Script
// objects are named by numbers from the shell's table of grips, never by addresses. Every call
// reaches the session from the UI thread (other threads are sent there), so the session has one
// user at a time. The same unit holds Split, the text splitter of the shell.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vm/zorvvm.h"

namespace zorv {

// Type codes of the arguments, as the platform's variants number them. xbsCallMethod takes
// integer, byte, word, boolean, double, date and text; every other code is refused.
enum XbsVarType : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varDate = 7,
  varOleStr = 8,
  varBoolean = 11,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varString = 256,
  varItem = 0x0F00,  // an item of the shell's session, passed as its address (letter p)
};

// One argument: its type code and its value.
struct XbsArg {
  uint16_t type = varEmpty;
  int64_t integer = 0;  // integer, byte, word, boolean (0/1), date (Julian day number)
  double number = 0;    // double
  std::string text;     // text (Windows-1251)

  static XbsArg Int(int32_t v) { return {varInteger, v, 0, {}}; }
  static XbsArg Byte(uint8_t v) { return {varByte, v, 0, {}}; }
  static XbsArg Word(uint16_t v) { return {varWord, v, 0, {}}; }
  static XbsArg Bool(bool v) { return {varBoolean, v ? 1 : 0, 0, {}}; }
  static XbsArg Double(double v) { return {varDouble, 0, v, {}}; }
  static XbsArg Date(int32_t julian) { return {varDate, julian, 0, {}}; }
  static XbsArg Text(std::string v) { return {varString, 0, 0, std::move(v)}; }
  // An item of the shell's session (null: NIL), for methods that take items ("%p%p%p").
  static XbsArg Item(VMItem* item) { return {varItem, reinterpret_cast<intptr_t>(item), 0, {}}; }
  // A value of another type code (refused by xbsCallMethod).
  static XbsArg Other(uint16_t type) { return {type, 0, 0, {}}; }
};

// Calls method `methodName` of the script object `obj` (a number of xbsRegisterObject; 0 calls
// the plain script function of that name) in the shell's session (ActiveConfig.RTVM).
// `refs[i]`, when given and not null, makes argument i by reference and receives its new value:
// int32_t* for integer and boolean, uint16_t* for word (low 16 bits), uint8_t* for byte, double*
// for double, int32_t* (Julian day) for date; a text is always passed by value. `format` is the
// caller's letter text ("%p%s"): its item k replaces the letters of argument k whole. An integer
// whose letter is "p" is the number of a script object and reaches the VM as that object.
// `result` receives the VM's answer (a number, a logical, or the address of a VM text, which the
// caller copies at once: xbsCallText does it safely); it keeps its value when there is no
// session, when an argument has a type code that is not taken (a message is shown and no call is
// made), when the object number is not live, and when the call fails (the failure is logged).
// Never raises.
void xbsCallMethod(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args,
                   const std::vector<void*>& refs, const std::string& format, intptr_t& result);

// Shorter forms for callers without references: the answer as a number (0 when nothing ran),
// and the answer read as a VM text, copied before any other call can reach the session (empty
// when the call did not run or answered no text).
intptr_t xbsCall(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args = {},
                 const std::string& format = {});
std::string xbsCallText(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args = {},
                        const std::string& format = {});
// The answer as the VM's item gave it: whether the call ran, and a text or a number.
struct XbsAnswer {
  bool ran = false;
  bool isText = false;
  std::string text;
  double number = 0;
};
XbsAnswer xbsCallAnswer(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args = {});
// The value of an xBase expression evaluated in the shell's session when it is a text (a logical
// as ".T." or ".F."); nothing when there is no session, the expression starts with a function the
// scripts do not define, fails or gives another type. Never raises and leaves no error behind.
std::optional<std::string> xbsEvalText(const std::string& expression);
// A method without arguments whose answer is a fractional number (ExecuteMethod answers whole
// numbers only); 0 when nothing ran.
double xbsCallFloat(int32_t obj, const std::string& methodName);

// The format ExecuteMethod receives for these arguments: the letters of each argument's type, the
// caller's items in their place. Nothing when an argument has a type code that is not taken
// (`badType` receives it).
std::optional<std::string> xbsBuildFormat(const std::vector<XbsArg>& args, const std::vector<void*>& refs,
                                          const std::string& format, uint16_t* badType = nullptr);

// The shell's table of script objects: a number for an item of the shell's session, holding a
// grip on it until released. 0 when there is no session or no item.
int32_t xbsRegisterObject(VMItem* item);
void xbsReleaseObject(int32_t obj);
// The grip of a live number (null otherwise). Valid until the number is released.
VMItem* xbsObjectItem(int32_t obj);

// Runs `fn` with the shell's session to itself: on the UI thread when there is one (other threads
// wait for it), else under the session's lock. False when the UI thread stopped before running
// it. Exceptions of `fn` reach the caller.
bool InShellSession(const std::function<void()>& fn);

// The VM's call, replaceable by tests that look at what the shell passes (null: the VM's own).
using ExecuteMethodFn = decltype(&::ExecuteMethod);
void SetExecuteMethodForTests(ExecuteMethodFn fn);

// Cuts `text` at every `delimiter` and appends the pieces (each with `prefix` in front, trimmed of
// blanks and control characters at both ends when `trimItems`) to `list`, cleared first when
// `clearFirst`. "a;b" gives a and b, "a;" gives a and "", ";a" gives "" and a; an empty text
// adds nothing.
void Split(const std::string& delimiter, const std::string& text, std::vector<std::string>& list, bool clearFirst,
           const std::string& prefix = {}, bool trimItems = false);

}  // namespace zorv
