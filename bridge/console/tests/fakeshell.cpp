/*
 * Stands in for the shell's callbacks by exporting a C function for each: it turns the arguments
 * into text, appends one line to a shared list and returns a prepared answer. Data flows from the
 * exported function through Rec, which picks a Show overload per argument, to Int, Heap, CopyOut
 * or Cell, which look the answer up in the shared setup under the export's own name. A test calls
 * Reset, fills what Configure returns, runs its code and then reads the list with TakeCalls. The
 * list and the lookups are guarded by one mutex, and a name with nothing set up answers 0 or an
 * empty text.
 */
#include "fakeshell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/vm/hostcatalogue.h"

using zorv::dsfunc::ObjectId;
using zorv::dsfunc::WindowHandle;

namespace fakeshell {
namespace {

// Guards the list and the lookups in the setup. It is not recursive, so Rec, Int, TextOf and Cell
// each take it and let it go on their own, and none of them may call another while holding it.
std::mutex mutex;
// Lines in call order. Rec and Note append; Reset and TakeCalls empty it.
std::vector<std::string> calls;
// Holds the answers for the running test. It is a single object for the whole process, so answers
// left in it carry over to the next test until Reset is called.
Setup setup;

// The overload is chosen by the parameter's static type, so constness matters: a const text is
// input and is written out in quotes, while a writable pointer counts as output space. The
// conversion to UTF-8 lets expectations be written as ordinary literals in the test sources.
std::string Show(const char* text) { return text ? "\"" + zorv::base::cp1251ToUtf8(text) + "\"" : "null"; }
// Only says that a buffer came, because its contents may not be filled in yet and need not end in
// a zero.
std::string Show(char* buffer) { return buffer ? "buffer" : "null"; }
std::string Show(char** block) { return block ? "&block" : "null"; }
std::string Show(uint8_t* data) { return data ? "data" : "null"; }
std::string Show(DynVMSession* vm) { return vm ? "vm" : "null"; }
std::string Show(int32_t v) { return std::to_string(v); }
std::string Show(uint32_t v) { return std::to_string(v); }
std::string Show(int64_t v) { return std::to_string(v); }
// Written as a number, so a flag of 1 reads 1 and not as the character with that code.
std::string Show(uint8_t v) { return std::to_string(int(v)); }
// %g drops trailing zeros, so 5.0 reads 5 and 2.5 reads 2.5. It keeps six significant digits:
// 1234567 would read 1.23457e+06, too coarse to tell close large values apart.
std::string Show(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}
// Shows the value behind the pointer at the moment of recording. Exports record before they write
// their results, so a line holds what the caller passed in: a cell with 5 reads &5 even if the
// export then sets it to 0.
std::string Show(int32_t* cell) { return cell ? "&" + std::to_string(*cell) : "null"; }
std::string Show(double* cell) { return cell ? "&" + Show(*cell) : "null"; }
// A script value: its type letter and value.
std::string Show(VMItem* item) {
  // A null item is an argument that was not handed over, which must stay distinct from an item
  // holding an empty value.
  if (!item) return "null";
  // A by-reference item is followed to the variable behind it, so @nA with nA = 5 reads N:5, the
  // same as a plain 5.
  VMItem* v = itemType(item) == VM_IT_BYREF ? itemUnRef(item) : item;
  std::string letter = itemTypeStr(v);
  if (letter == "C") return "C:" + Show(itemGetCPtr(v));
  if (letter == "N") return "N:" + Show(itemGetND(v));
  if (letter == "L") return itemGetL(v) ? "L:.T." : "L:.F.";
  // The remaining types show only their letter: a code block reads B and an array reads A,
  // whatever is inside.
  return letter;
}

// Takes the arguments by value and builds a line such as DSkip(9, -1). An argument type without a
// matching Show overload does not compile, so a new kind of parameter needs its own Show first.
template <class... A>
const char* Rec(const char* name, A... args) {
  std::string line = std::string(name) + "(";
  // The fold below runs over the comma operator, which works strictly from left to right. That
  // keeps the arguments in their order and leaves out the separator only before the first one.
  bool first = true;
  ((line += (first ? "" : ", ") + Show(args), first = false), ...);
  line += ")";
  // The lock is taken only after the line is complete, so the conversions above run without it.
  std::lock_guard lock(mutex);
  calls.push_back(line);
  // Handing the name back lets an export nest the calls, as in Int(Rec(N, d)): the call is
  // recorded first, and the answer is then looked up under the same name.
  return name;
}

// Looks up without inserting, so asking for an unknown name leaves the map as it was. The caller
// narrows the 64-bit value to its own return type.
int64_t Int(const char* name) {
  std::lock_guard lock(mutex);
  auto it = setup.answers.find(name);
  return it == setup.answers.end() ? 0 : it->second;
}

// Returns a copy made under the lock, so the result stays valid if the setup changes afterwards.
std::string TextOf(const char* name) {
  std::lock_guard lock(mutex);
  auto it = setup.texts.find(name);
  return it == setup.texts.end() ? std::string() : it->second;
}

// Gives the value an export writes through a pointer. An unset name gives 0, so an export that
// writes its cell overwrites what the caller had there even when the test set nothing up.
int32_t Cell(const char* name) {
  std::lock_guard lock(mutex);
  auto it = setup.cells.find(name);
  return it == setup.cells.end() ? 0 : it->second;
}

// A shell-heap text: null for the empty text.
char* Heap(const char* name) {
  std::string text = TextOf(name);
  // An empty text and an unset one look the same here: both give null, and the caller has nothing
  // to release.
  if (text.empty()) return nullptr;
  // The extra zeroed byte ends the text, since the copy below leaves it untouched. The block comes
  // from calloc because DFreeShellMemory releases it with free; the two must stay a pair.
  char* block = static_cast<char*>(std::calloc(text.size() + 1, 1));
  std::memcpy(block, text.data(), text.size());
  return block;
}

// A text copied into the caller's buffer when it fits.
void CopyOut(const char* name, char* buffer, uint32_t capacity, int32_t* length) {
  // The length goes out through the pointer and does not count the closing zero: "01" gives 2 and
  // fills three bytes.
  std::string text = TextOf(name);
  if (!length) return;
  // The closing zero must fit too, so 255 characters fit a capacity of 256 and 256 do not. A text
  // that does not fit is not cut: the length becomes 0 and the buffer keeps its old contents.
  if (text.size() + 1 > capacity || !buffer) {
    *length = 0;
    return;
  }
  *length = int32_t(text.size());
  // Copies one byte past the text, which is the closing zero that c_str guarantees.
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

// Drops the recorded lines and puts back the default setup, including the two hooks, which become
// empty again.
void Reset() {
  std::lock_guard lock(mutex);
  calls.clear();
  setup = Setup();
}

// Gives out the live object, not a copy, and takes no lock, so a test should fill it before the
// calls that read it begin. The reference stays valid over a Reset, which assigns into the same
// object.
Setup& Configure() { return setup; }

// Puts the line in as it stands, with no quoting or conversion, so it must already be in the form
// the test expects. Sharing the list with Rec is what makes the order between both kinds of line
// checkable.
void Note(const std::string& line) {
  std::lock_guard lock(mutex);
  calls.push_back(line);
}

std::vector<std::string> TakeCalls() {
  std::lock_guard lock(mutex);
  std::vector<std::string> out;
  // The swap empties the list in the same locked step that takes its lines, so a line recorded
  // meanwhile by another thread is neither lost nor returned twice.
  out.swap(calls);
  return out;
}

}  // namespace fakeshell

using namespace fakeshell;

// C linkage keeps the exported name equal to the written one, and default visibility keeps it
// findable by that name even when the module is built with hidden symbols.
#define FAKE extern "C" __attribute__((visibility("default")))
// Expands to the name of the function it stands in. With C linkage that is the export name, so the
// recorded name and the key for the setup cannot drift apart when an export is renamed.
#define N __func__

FAKE void VM_TERM(DynVMSession* vm) { Rec(N, vm); }

// ---- message boxes ----
FAKE int32_t YesNoCancelMsg2(const char* t, int32_t d, int32_t u, int32_t b) { return int32_t(Int(Rec(N, t, d, u, b))); }
FAKE int32_t YesNoMsg2(const char* t, int32_t d, int32_t u, int32_t b) { return int32_t(Int(Rec(N, t, d, u, b))); }
FAKE int32_t OkCancelMsg2(const char* t, int32_t d, int32_t u, int32_t b) { return int32_t(Int(Rec(N, t, d, u, b))); }
// The answer is cut to one byte: 1 stays 1, but a prepared -1 comes back as 255.
FAKE uint8_t ConfirmMsg2(const char* t, int32_t d, int32_t u, int32_t b) { return uint8_t(Int(Rec(N, t, d, u, b))); }
FAKE int32_t CustomMsg2(const char* c, const char* t, const char* b, int32_t i, int32_t below) {
  return int32_t(Int(Rec(N, c, t, b, i, below)));
}
// Exports without a result stop after recording; an answer set up under their name has no effect.
FAKE void ErrorMsg2(const char* t, int32_t u, int32_t b) { Rec(N, t, u, b); }
FAKE void WarningMsg2(const char* t, int32_t u, int32_t b) { Rec(N, t, u, b); }
FAKE void DebugErrorMsg(const char* t) { Rec(N, t); }
FAKE void Send_Message(int32_t u, const char* t) { Rec(N, u, t); }
FAKE int32_t D_MBox(const char* c, const char* t, int32_t f) { return int32_t(Int(Rec(N, c, t, f))); }
FAKE void SetMsgFont2(const char* f, int32_t s) { Rec(N, f, s); }

// ---- progress, status, hints, busy panel ----
FAKE int32_t ProgressInit2(DynVMSession* vm, ObjectId w, int32_t lo, int32_t hi, const char* c) {
  return int32_t(Int(Rec(N, vm, w, lo, hi, c)));
}
FAKE int32_t ProgressUpdate2(DynVMSession* vm, ObjectId w, int64_t p) { return int32_t(Int(Rec(N, vm, w, p))); }
FAKE int32_t ProgressUpdateCaption2(DynVMSession* vm, ObjectId w, const char* c) { return int32_t(Int(Rec(N, vm, w, c))); }
FAKE int32_t ProgressHide2() { return int32_t(Int(Rec(N))); }
FAKE int32_t UpdateStatusText2(DynVMSession* vm, ObjectId w, int32_t u, const char* t) {
  return int32_t(Int(Rec(N, vm, w, u, t)));
}
FAKE void ShowHint(ObjectId c, int32_t x, int32_t y, const char* t) { Rec(N, c, x, y, t); }
FAKE void HideHint() { Rec(N); }
FAKE void DShowBusyPanel(ObjectId f, const char* t) { Rec(N, f, t); }
FAKE void DHideBusyPanel(ObjectId f) { Rec(N, f); }
#ifndef FAKESHELL_MISSING_THREE
// Left out, together with GetServerPort and dmousecol, when FAKESHELL_MISSING_THREE is defined.
// Such a build gives a module in which exactly these three names cannot be found.
FAKE int32_t DIsBusyPanel(ObjectId f) { return int32_t(Int(Rec(N, f))); }
#endif
FAKE void SetLongTimeModeOn() { Rec(N); }
FAKE void SetLongTimeModeOff() { Rec(N); }
FAKE uint8_t GetLongTimeModeState() { return uint8_t(Int(Rec(N))); }
FAKE uint8_t DEnableZorv5(int32_t e) { return uint8_t(Int(Rec(N, e))); }
FAKE void DCancelGlobalClose() { Rec(N); }
FAKE void CloseApp() { Rec(N); }

// ---- forms, controls, properties ----
FAKE ObjectId dloaddfmfile(const char* f, VMItem* o) { return ObjectId(Int(Rec(N, f, o))); }
FAKE int32_t DSetModalVisible(ObjectId f, int32_t m, int32_t v) { return int32_t(Int(Rec(N, f, m, v))); }
FAKE void DCloseForm(ObjectId f) { Rec(N, f); }
FAKE int32_t UpdateBeforeSave(ObjectId f) { return int32_t(Int(Rec(N, f))); }
FAKE ObjectId dlinkcontrol(const char* c, ObjectId f, VMItem* v) { return ObjectId(Int(Rec(N, c, f, v))); }
FAKE void dsetboolbyptr(ObjectId o, const char* p, int32_t v) { Rec(N, o, p, v); }
FAKE int32_t dgetboolbyptr(ObjectId o, const char* p) { return int32_t(Int(Rec(N, o, p))); }
FAKE void dsetintbyptr(ObjectId o, const char* p, int32_t v) { Rec(N, o, p, v); }
FAKE int32_t dgetintbyptr(ObjectId o, const char* p) { return int32_t(Int(Rec(N, o, p))); }
FAKE void dsetstrbyptr(ObjectId o, const char* p, const char* v) { Rec(N, o, p, v); }
// The text is a fresh heap block for each call, which the caller hands back through
// DFreeShellMemory. With no text set up the result is null.
FAKE char* dgetstrbyptr(ObjectId o, const char* p) { return Heap(Rec(N, o, p)); }
FAKE void DSetColumnBoolByPtr(ObjectId g, int32_t c, const char* p, int32_t v) { Rec(N, g, c, p, v); }
FAKE int32_t DGetColumnBoolByPtr(ObjectId g, int32_t c, const char* p) { return int32_t(Int(Rec(N, g, c, p))); }
FAKE void DSetColumnIntByPtr(ObjectId g, int32_t c, const char* p, int32_t v) { Rec(N, g, c, p, v); }
FAKE int32_t DGetColumnIntByPtr(ObjectId g, int32_t c, const char* p) { return int32_t(Int(Rec(N, g, c, p))); }
FAKE void DSetColumnStrByPtr(ObjectId g, int32_t c, const char* p, const char* v) { Rec(N, g, c, p, v); }
FAKE char* DGetColumnStrByPtr(ObjectId g, int32_t c, const char* p) { return Heap(Rec(N, g, c, p)); }
FAKE void dcomboadditem(ObjectId c, const char* t) { Rec(N, c, t); }
FAKE int32_t dcombodelitem(ObjectId c, int32_t i) { return int32_t(Int(Rec(N, c, i))); }
FAKE int32_t dcombosetstyle(ObjectId c, int32_t s) { return int32_t(Int(Rec(N, c, s))); }
FAKE ObjectId DAddMenuItem(ObjectId m, const char* c, VMItem* b, int32_t t) { return ObjectId(Int(Rec(N, m, c, b, t))); }
FAKE void dpopupmenupopup(ObjectId m, int32_t x, int32_t y) { Rec(N, m, x, y); }
FAKE void DSetFocusToControl(ObjectId c) { Rec(N, c); }
FAKE void DMoveOnNextControl(ObjectId c) { Rec(N, c); }
FAKE void DMoveOnPrevControl(ObjectId c) { Rec(N, c); }
FAKE void DSetActive(ObjectId c) { Rec(N, c); }
FAKE void DSetHotKey(ObjectId u, const char* s) { Rec(N, u, s); }
FAKE int32_t DAddHotKey(ObjectId f, const char* s) { return int32_t(Int(Rec(N, f, s))); }
FAKE void dsethiddentoolbarbuttons(ObjectId f, const char* n) { Rec(N, f, n); }
// The nested Rec runs before CopyOut writes anything, so the line shows the length cell as the
// caller left it, for example &0.
FAKE void GetCodeSubsystemActiveFormSized(char* b, uint32_t c, int32_t* l) { CopyOut(Rec(N, b, c, l), b, c, l); }
FAKE void GetIDSubsystemActiveFormSized(char* b, uint32_t c, int32_t* l) { CopyOut(Rec(N, b, c, l), b, c, l); }
FAKE void GetIDStartNodeActiveFormSized(char* b, uint32_t c, int32_t* l) { CopyOut(Rec(N, b, c, l), b, c, l); }
FAKE int32_t drefercallerexecute(ObjectId r) { return int32_t(Int(Rec(N, r))); }
FAKE int32_t DSetDataSetToRefer(ObjectId r, ObjectId d) { return int32_t(Int(Rec(N, r, d))); }
FAKE int32_t DOpenDialogExecute(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t dcontrolupdate() { return int32_t(Int(Rec(N))); }
FAKE int32_t dcontrolgethandle() { return int32_t(Int(Rec(N))); }

// ---- data sets ----
FAKE void DSetDataset(ObjectId d, ObjectId s) { Rec(N, d, s); }
FAKE void DCloseAllDatasets(ObjectId f) { Rec(N, f); }
FAKE int32_t DGetFieldIntProperty(ObjectId d, const char* f, const char* p) { return int32_t(Int(Rec(N, d, f, p))); }
FAKE char* DGetFieldStrProperty(ObjectId d, int32_t f, const char* p) { return Heap(Rec(N, d, f, p)); }
FAKE int32_t DSetFieldStrProperty(ObjectId d, int32_t f, const char* p, const char* v) {
  return int32_t(Int(Rec(N, d, f, p, v)));
}
FAKE void DSetFieldValue(ObjectId d, const char* f, const char* v) { Rec(N, d, f, v); }
// The three items are recorded by content. One that was not passed reads null, so a line tells a
// missing parameter from an empty one.
FAKE int32_t DDSSeek(ObjectId d, VMItem* a, VMItem* b, VMItem* c) { return int32_t(Int(Rec(N, d, a, b, c))); }
FAKE void DDatasetScope(ObjectId d, VMItem* a, VMItem* b, VMItem* c) { Rec(N, d, a, b, c); }
FAKE int32_t DRecNo(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t DRecCount(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t DEof(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t DBof(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t DGoTop(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t DGoBottom(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE int32_t DSkip(ObjectId d, int32_t n) { return int32_t(Int(Rec(N, d, n))); }
FAKE int32_t DGoTo(ObjectId d, int32_t r) { return int32_t(Int(Rec(N, d, r))); }
// The position is the one floating-point argument among the data set calls and goes through the %g
// form.
FAKE int32_t DGoPosition(ObjectId d, double p) { return int32_t(Int(Rec(N, d, p))); }
FAKE int32_t DReCall(ObjectId d) { return int32_t(Int(Rec(N, d))); }
FAKE void DAppend(ObjectId d) { Rec(N, d); }
FAKE int32_t Dx_isMark(ObjectId d, int32_t f) { return int32_t(Int(Rec(N, d, f))); }
FAKE int32_t DMarkAll(ObjectId d, int32_t f) { return int32_t(Int(Rec(N, d, f))); }
FAKE int32_t DLocate(ObjectId d, const char* e) { return int32_t(Int(Rec(N, d, e))); }
FAKE int32_t DFilter(ObjectId d, const char* e) { return int32_t(Int(Rec(N, d, e))); }
FAKE int32_t DMySetFilter(ObjectId d, const char* e, int32_t a, int32_t b, int32_t c, int32_t f, int32_t g) {
  return int32_t(Int(Rec(N, d, e, a, b, c, f, g)));
}
FAKE int32_t DMyCloseFilter(ObjectId d, int32_t a, int32_t b) { return int32_t(Int(Rec(N, d, a, b))); }
FAKE void dcallrefresh(ObjectId c) { Rec(N, c); }
FAKE void ddatasetrefresh(ObjectId c) { Rec(N, c); }
FAKE void dDatasetUC(ObjectId d) { Rec(N, d); }

// ---- reports ----
FAKE int32_t FR_PrintReport(const char* a, int32_t f, const char* b, int32_t n) { return int32_t(Int(Rec(N, a, f, b, n))); }
FAKE int32_t FR_PrintReportDialog(const char* a, int32_t f, const char* b, int32_t n) {
  return int32_t(Int(Rec(N, a, f, b, n)));
}
FAKE int32_t FR_PrintReportToFile(const char* a, const char* f, const char* b, int32_t n) {
  return int32_t(Int(Rec(N, a, f, b, n)));
}
// The writable texts are recorded as buffers and the two cells by value. None of them is written,
// so the caller finds its own contents there after the call.
FAKE int32_t ZDA_SelectCategory(const char* a, char* g, char* n, const char* d, int32_t* k1, int32_t* k2) {
  return int32_t(Int(Rec(N, a, g, n, d, k1, k2)));
}
FAKE int32_t FR_SelectReportTemplate(const char* c, char* g, int32_t* n, char* name, int32_t* f, const char* t6,
                                     char* o, int32_t* fl, const char* t9) {
  return int32_t(Int(Rec(N, c, g, n, name, f, t6, o, fl, t9)));
}
FAKE void FR_SetTemplateDefault(const char* c, uint8_t d) { Rec(N, c, d); }
FAKE int32_t ZDA_GetNameByGUID(const char* g, int32_t f, char* n) { return int32_t(Int(Rec(N, g, f, n))); }
FAKE int32_t ZDA_GetParentCategoryGUID(char* g, int32_t* n, int32_t f) { return int32_t(Int(Rec(N, g, n, f))); }
FAKE int32_t ZDA_Upgrade2(const char* a, const char* b, const char* c, int32_t o, const char* d, const char* e,
                          const char* f, const char* g, int32_t k1, int32_t k2, int32_t k3) {
  return int32_t(Int(Rec(N, a, b, c, o, d, e, f, g, k1, k2, k3)));
}
FAKE int32_t ZDA_Upgrade(const char* a, const char* b, const char* c, int32_t o, const char* d, const char* e,
                         const char* f, const char* g, int32_t k1, int32_t k2, int32_t k3) {
  return int32_t(Int(Rec(N, a, b, c, o, d, e, f, g, k1, k2, k3)));
}
// The folder set up goes into the caller's buffer when the answer is yes.
FAKE int32_t BrowseFolder(const char* s, const char* t, char* f, int32_t fl) {
  int32_t r = int32_t(Int(Rec(N, s, t, f, fl)));
  std::string folder = TextOf(N);
  // No capacity is passed in, so the caller's buffer must have room for kTextCapacity bytes. The
  // strict comparison leaves space for the closing zero. With a nonzero answer and no text set up,
  // only that zero is copied and the buffer becomes an empty text.
  if (r && f && folder.size() < zorv::dsfunc::kTextCapacity) std::memcpy(f, folder.c_str(), folder.size() + 1);
  return r;
}
FAKE int32_t ZDA_AddTable(const char* t) { return int32_t(Int(Rec(N, t))); }
FAKE int32_t ZDA_CloseDatabase(const char* p) { return int32_t(Int(Rec(N, p))); }
FAKE int32_t ZDA_OpenDatabase(const char* p, const char* t) { return int32_t(Int(Rec(N, p, t))); }
FAKE int32_t ZDA_CreatePro() { return int32_t(Int(Rec(N))); }
FAKE int32_t ZDA_CopyTable(const char* a, const char* b, int32_t o, const char* c) { return int32_t(Int(Rec(N, a, b, o, c))); }
FAKE int32_t ZDA_Szv4(int32_t o, const char* a, const char* b, const char* c, int32_t k1, int32_t k2, const char* d,
                      int32_t k3, int32_t k4, int32_t k5) {
  return int32_t(Int(Rec(N, o, a, b, c, k1, k2, d, k3, k4, k5)));
}
FAKE int32_t ZDA_Change_Fields(const char* t, int32_t o) { return int32_t(Int(Rec(N, t, o))); }
FAKE int32_t FR_ShowArcReport(int32_t u, const char* t) { return int32_t(Int(Rec(N, u, t))); }
FAKE void ZDA_Call_Function(const char* a, const char* b, uint8_t* d, int32_t* n, int32_t s) { Rec(N, a, b, d, n, s); }
FAKE void FR_PrintDefault(int32_t u, const char* c, const char* t, int32_t f) { Rec(N, u, c, t, f); }
FAKE int32_t FR_RunReportDesigner(const char* a, const char* b, const char* c, int32_t n) {
  return int32_t(Int(Rec(N, a, b, c, n)));
}
FAKE void SetFrPublic(const char* n, const char* v) { Rec(N, n, v); }
FAKE void SetFR_PathToDBWork(const char* p) { Rec(N, p); }

// ---- shell services ----
FAKE char* DPopFile(const char* a, const char* f, const char* m, const char* t, const char* filter) {
  return Heap(Rec(N, a, f, m, t, filter));
}
FAKE char* ShowGraBoxMenu(const char* i, DynVMSession* vm, int32_t f) { return Heap(Rec(N, i, vm, f)); }
FAKE int32_t DSrvSetLock(ObjectId f, const char* n, int32_t m, int32_t s, int32_t* st, int32_t k) {
  int32_t r = int32_t(Int(Rec(N, f, n, m, s, st, k)));
  // Written whatever the answer is, and after recording: a caller passing 5 is recorded as &5 and
  // finds 0 there unless a cell was set up.
  if (st) *st = Cell(N);
  return r;
}
// Unlike DSrvSetLock, this one records the state cell but leaves it unchanged.
FAKE int32_t DSrvIsLockedStr(ObjectId f, const char* n, int32_t* st) { return int32_t(Int(Rec(N, f, n, st))); }
FAKE int32_t DAll_Index(const char* a, const char* b, int32_t f1, int32_t f2, int32_t f3, int32_t f4, int32_t k7,
                        int32_t* st, int32_t show, const char* path, const char* kind, int32_t limit, int32_t keep) {
  int32_t r = int32_t(Int(Rec(N, a, b, f1, f2, f3, f4, k7, st, show, path, kind, limit, keep)));
  if (st) *st = Cell(N);
  return r;
}
FAKE int32_t DExecuteCmd(const char* c, const char* t, char** b, int32_t* l) { return int32_t(Int(Rec(N, c, t, b, l))); }
FAKE const char* DSendBuffer(const char* c, const char* t) {
  // Keeps the text alive after the return. The pointer holds until the next call replaces the
  // string, and it must not go to DFreeShellMemory. Unlike the heap texts, an empty reply is an
  // empty string and not null.
  static std::string reply;
  reply = TextOf(Rec(N, c, t));
  return reply.c_str();
}
FAKE char* DGetExePath() { return Heap(Rec(N)); }
FAKE void GetServerNameSized(char* b, uint32_t c, int32_t* l) { CopyOut(Rec(N, b, c, l), b, c, l); }
#ifndef FAKESHELL_MISSING_THREE
FAKE int32_t GetServerPort() { return int32_t(Int(Rec(N))); }
#endif
FAKE void GetRoleGuidSized(char* b, uint32_t c, int32_t* l) { CopyOut(Rec(N, b, c, l), b, c, l); }
FAKE void GetCurrentDataBaseTypeSized(char* b, uint32_t c, int32_t* l) { CopyOut(Rec(N, b, c, l), b, c, l); }
FAKE char* DShowCalendar(const char* d) { return Heap(Rec(N, d)); }
FAKE int32_t DShowCalculator(double* v) {
  int32_t r = int32_t(Int(Rec(N, v)));
  // The new value is stored even when the answer is 0, so a test can check that a caller ignores
  // it after a cancelled dialog.
  if (v) *v = setup.calculator;
  return r;
}
FAKE void dstartcube(const char* a, const char* b, const char* c) { Rec(N, a, b, c); }
FAKE void StartXLSSheet(const char* f) { Rec(N, f); }
FAKE int32_t DFreeShellMemory(void* block) {
  // The text is recorded before the release, while it can still be read, so the line shows which
  // block came back, as in DFreeShellMemory("NM"). The cast picks the quoted form of Show and
  // needs a block that ends in a zero. Null reads null, and free does nothing with it.
  Rec(N, static_cast<const char*>(block));
  std::free(block);
  return 0;
}
FAKE void InitVM(DynVMSession* vm) { Rec(N, vm); }

// ---- between sessions ----
FAKE WindowHandle DRunGrayFromBlue(int32_t m, const char* mod, const char* p, int32_t k2) {
  Rec(N, m, mod, p, k2);
  // A hook, if set, decides the result, and the prepared integer is only the fallback. Rec has
  // released the mutex by now, so the hook may itself call Note or other exports without locking
  // up.
  return setup.runGray ? setup.runGray(m, mod, p, k2) : WindowHandle(Int(N));
}
FAKE int32_t DCallGrayFunc(DynVMSession* vm) {
  Rec(N, vm);
  // Same choice as in DRunGrayFromBlue: the hook first, then the prepared integer. The hook
  // receives the session, so it can act on it as part of the call.
  return setup.callGray ? setup.callGray(vm) : int32_t(Int(N));
}
FAKE void DSetVarNamePublicArrayForGrayVM(const char* n, const char* v) { Rec(N, n, v); }
FAKE void DSetVarNamePublicToNILForGrayVM(const char* n) { Rec(N, n); }

// ---- label-info file ----
FAKE void DSaveLabelInfoDat(const char* u, const char* g) { Rec(N, u, g); }
FAKE void DWriteLabelInfoDat(const char* g) { Rec(N, g); }

// ---- the console-mode script window ----
FAKE WindowHandle dcreate_child_form(DynVMSession* vm, const char* n, const char* s, const char* d) {
  return WindowHandle(Int(Rec(N, vm, n, s, d)));
}
FAKE void dshow_child_form(DynVMSession* vm, ObjectId w) { Rec(N, vm, w); }
FAKE void ddestroy_child_form(DynVMSession* vm, ObjectId w) { Rec(N, vm, w); }
// The three cells are shown with the values they came with and stay as they are.
FAKE int32_t dBlueInit(ObjectId w, int32_t* f, double* cw, double* ch) { return int32_t(Int(Rec(N, w, f, cw, ch))); }
FAKE int32_t daddbutton(DynVMSession* vm, ObjectId w, const char* c, int32_t d, int32_t k, VMItem* b, const char* h,
                        int32_t e) {
  return int32_t(Int(Rec(N, vm, w, c, d, k, b, h, e)));
}
FAKE ObjectId daddmenu(DynVMSession* vm, ObjectId w, const char* c, int32_t i, VMItem* b, const char* h, int32_t e) {
  return ObjectId(Int(Rec(N, vm, w, c, i, b, h, e)));
}
FAKE void dhidebuttons(DynVMSession* vm, ObjectId w) { Rec(N, vm, w); }
FAKE void DEndAddButtons(ObjectId w) { Rec(N, w); }
FAKE int32_t denablemenu(ObjectId w, int32_t i, int32_t e) { return int32_t(Int(Rec(N, w, i, e))); }
FAKE int32_t denablebutton(ObjectId w, int32_t p, int32_t e) { return int32_t(Int(Rec(N, w, p, e))); }
FAKE void DispClear(DynVMSession* vm, ObjectId w) { Rec(N, vm, w); }
FAKE int32_t DCreateListView(ObjectId w, int32_t t) { return int32_t(Int(Rec(N, w, t))); }
FAKE int32_t DHideListView(ObjectId w) { return int32_t(Int(Rec(N, w))); }
FAKE int32_t DColsListView(ObjectId w, const char* c) { return int32_t(Int(Rec(N, w, c))); }
FAKE int32_t DFillListView(ObjectId w, const char* r) { return int32_t(Int(Rec(N, w, r))); }
FAKE int32_t DFocusListView(ObjectId w) { return int32_t(Int(Rec(N, w))); }
FAKE int32_t DVisibleListView(ObjectId w) { return int32_t(Int(Rec(N, w))); }
FAKE int32_t DCreateMemo(ObjectId w, int32_t t, int32_t l, int32_t b, int32_t r, int32_t cc, int32_t cr, const char* x) {
  return int32_t(Int(Rec(N, w, t, l, b, r, cc, cr, x)));
}
FAKE int32_t DHideMemo(ObjectId w) { return int32_t(Int(Rec(N, w))); }
// The memo's text as set up, at most `capacity` characters of it.
FAKE int32_t DGetMemoTextSized(ObjectId w, char* b, uint32_t c, int32_t* col, int32_t* line) {
  Rec(N, w, b, c, col, line);
  std::string text = TextOf(N);
  // Cuts the text to the room given and adds no closing zero: "hello" with a capacity of 3 writes
  // hel and returns 3. The caller has to go by the returned count.
  size_t n = std::min<size_t>(text.size(), c);
  if (b) std::memcpy(b, text.data(), n);
  // Two cells come from one export, so they are kept under the fixed keys "column" and "line" and
  // not under the export's name.
  if (col) *col = Cell("column");
  if (line) *line = Cell("line");
  return int32_t(n);
}
// Answers the prepared integer and does not measure the prepared text, so a test can make the two
// disagree, like a memo that changed between the calls.
FAKE int32_t DGetMemoTextLength(ObjectId w) { return int32_t(Int(Rec(N, w))); }
FAKE int32_t DInsertMemoText(ObjectId w, const char* t) { return int32_t(Int(Rec(N, w, t))); }
FAKE int32_t dmouserow(DynVMSession* vm, ObjectId w) { return int32_t(Int(Rec(N, vm, w))); }
#ifndef FAKESHELL_MISSING_THREE
FAKE int32_t dmousecol(DynVMSession* vm, ObjectId w) { return int32_t(Int(Rec(N, vm, w))); }
#endif
FAKE uint8_t ShowHideF10(DynVMSession* vm, ObjectId w, int32_t s) { return uint8_t(Int(Rec(N, vm, w, s))); }
FAKE void vmstop(ObjectId w) { Rec(N, w); }
FAKE void DStartFormState(int32_t s, ObjectId w) { Rec(N, s, w); }

// ---- the shell's other exports ----
FAKE void ShowNotepad(const char* f, const char* t, int32_t m, int32_t o) { Rec(N, f, t, m, o); }
FAKE int32_t StartViewRtf(const char* f) { return int32_t(Int(Rec(N, f))); }
FAKE void xbsDebugPrint(const char* t) { Rec(N, t); }
// Records the entries it was given (as hex), then writes the answer set up when it fits, else
// hands it back whole in the heap.
FAKE int32_t DExecuteSPSized(int32_t onSystem, const char* name, int32_t count, uint8_t* block, uint32_t capacity,
                             char** whole, uint32_t* wholeLength) {
  // Cleared before anything else, so a caller that finds null here knows that no separate block
  // was handed over.
  if (whole) *whole = nullptr;
  std::string hex;
  size_t pos = 0;
  // Walks the entries: one type byte, a four-byte length, then the data. The condition demands
  // that the five header bytes lie inside the block before they are read.
  for (int32_t i = 0; i < count && pos + 5 <= capacity; ++i) {
    uint32_t length;
    // The length sits at an odd offset from the entry's start, so it is copied out bytewise and
    // not read through a cast pointer.
    std::memcpy(&length, block + pos + 1, 4);
    // An entry of type C takes one byte more than its length says: with length 3 it covers 5 + 3 +
    // 1 = 9 bytes, while another type covers 8.
    size_t size = 5 + length + (block[pos] == 'C' ? 1 : 0);
    // Stops at the end of the block as well, so an entry that claims more than the capacity is
    // dumped only as far as the room goes.
    for (size_t k = 0; k < size && pos + k < capacity; ++k) {
      // Two hex digits and the closing zero; a byte of 10 becomes 0A.
      char two[3];
      std::snprintf(two, sizeof two, "%02X", block[pos + k]);
      hex += two;
    }
    pos += size;
  }
  // Must come before the answer is copied, because the answer overwrites the same block. The dump
  // is passed as a const text and so appears in quotes; the two output pointers are not part of
  // the line.
  Rec(N, onSystem, name, count, hex.c_str(), capacity);
  int32_t r = int32_t(Int(N));
  const std::string& answer = setup.procedureAnswer;
  // The answer is binary, so its size is compared without room for a closing zero. With an answer
  // of 0 the block keeps the entries it came with.
  if (r && answer.size() <= capacity) {
    std::memcpy(block, answer.data(), answer.size());
  } else if (r && whole && wholeLength) {
    *whole = static_cast<char*>(std::malloc(answer.size()));
    std::memcpy(*whole, answer.data(), answer.size());
    *wholeLength = uint32_t(answer.size());
  }
  return r;
}
FAKE int32_t dshowprovodkaeditorSized(int32_t e, int32_t j, char* t, uint32_t c) {
  // The cast selects the quoted form of Show, because this buffer carries the current text in as
  // well as the new one out. It is recorded before the copy below replaces it.
  Rec(N, e, j, t ? static_cast<const char*>(t) : nullptr, c);
  int32_t r = int32_t(Int(N));
  std::string text = TextOf(N);
  // Replaces the text only for a nonzero answer and only when it fits with its closing zero;
  // otherwise the caller keeps its own text.
  if (r && text.size() + 1 <= c) std::memcpy(t, text.c_str(), text.size() + 1);
  return r;
}

// The catalogue's argument lists of the sized exports, as the shell gives them: the catalogue's room.
FAKE void GetCodeSubsystemActiveForm(char* b, int32_t* l) { GetCodeSubsystemActiveFormSized(b, zorv::dsfunc::kTextCapacity, l); }
// These short forms record nothing themselves. The line and the setup key carry the name of the
// Sized export they call, so an answer stored under GetIDSubsystemActiveForm would not be found.
FAKE void GetIDSubsystemActiveForm(char* b, int32_t* l) { GetIDSubsystemActiveFormSized(b, zorv::dsfunc::kTextCapacity, l); }
FAKE void GetIDStartNodeActiveForm(char* b, int32_t* l) { GetIDStartNodeActiveFormSized(b, zorv::dsfunc::kTextCapacity, l); }
FAKE void GetServerName(char* b, int32_t* l) { GetServerNameSized(b, zorv::dsfunc::kTextCapacity, l); }
FAKE void GetRoleGuid(char* b, int32_t* l) { GetRoleGuidSized(b, zorv::dsfunc::kTextCapacity, l); }
FAKE void GetCurrentDataBaseType(char* b, int32_t* l) { GetCurrentDataBaseTypeSized(b, zorv::dsfunc::kTextCapacity, l); }
FAKE int32_t DGetMemoText(ObjectId w, char* b, int32_t* col, int32_t* line) {
  // This form is not told how large the buffer is, so it passes a room of 0: no character is
  // copied, and only the column and line cells are filled.
  DGetMemoTextSized(w, b, 0, col, line);
  return 0;
}
FAKE int32_t DExecuteSP(int32_t onSystem, const char* name, int32_t count, uint8_t* block) {
  // The room is worked out from the number of entries, so count must not be negative. No place for
  // a separate block is given, so an answer larger than the room leaves the block unchanged while
  // the prepared result is still returned.
  return DExecuteSPSized(onSystem, name, count, block, zorv::dsfunc::kStoredProcRoom * uint32_t(count) + 1, nullptr,
                         nullptr);
}
FAKE int32_t dshowprovodkaeditor(int32_t e, int32_t j, char* t) {
  return dshowprovodkaeditorSized(e, j, t, zorv::dsfunc::kProvodkaCapacity);
}

#ifndef FAKESHELL_MISSING_THREE
// The guard is the same as around DIsBusyPanel, GetServerPort and dmousecol, so the lists are gone
// through only when all three are defined above.
#define ZORV_FAKE_CHECK(name) ZORV_DS_FUNC_CHECK(name);
ZORV_DS_FUNC_CATALOGUE(ZORV_FAKE_CHECK)
ZORV_DS_FUNC_SIZED(ZORV_FAKE_CHECK)
#endif
