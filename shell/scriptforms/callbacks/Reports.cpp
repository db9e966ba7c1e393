// Report and data-access callbacks: each packs its arguments into a request for the main window's
// handler (kind 15 by sub-code, 14, 16, 18), whose report services run them on the UI thread.
//
// Binary GUIDs travel in the record as 16-byte texts, never as addresses:
//   15/0  FR_PrintReport           Obj n, Str6 template GUID, Str7 second GUID, Flag1 flag
//   15/3  FR_SelectReportTemplate  Str1 category, Str2 name (250 blanks in, the name out), Str3
//                                  text6, Str4 text9, Str6 template GUID (in/out, empty: none),
//                                  Str7 out GUID (out), Int1 *n, Int6 1, Flag1 *flag (in/out),
//                                  Opt1 low bit of *flags, Opt2 0
//   15/19 FR_PrintReportToFile     Str1 file name, Str6 template GUID, Str7 second GUID, Obj n
// Every other request carries its texts in Str1.. in order, its object in Obj and its integers in
// Int1.. as the catalogue lists them.
#include <chrono>

#include "platform/base/guid.h"
#include "platform/ui/numbers.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Conventions.h"

using namespace zorv;
using namespace zorv::hostcb;

namespace {

// The room the catalogue gives an export's buffer parameter (a missing row does not compile).
consteval uint32_t Room(std::string_view name, int param) { return dsfunc::FindBuffer(name, param)->capacity; }

// A GUID text as its 16 bytes; null or blank text: the null GUID.
std::string GuidBytes(const char* text) {
  // Blanks around the GUID are dropped first, so a field padded with spaces parses like the bare
  // text.
  std::string t(ui::trimBlanks(In(text)));
  base::Guid g;
  if (!t.empty()) {
    auto parsed = base::Guid::parse(t);
    // Ends the export before a request is sent, so the handler never gets a GUID that did not
    // parse.
    if (!parsed) throw std::runtime_error(W("неверный GUID: \"") + t + "\"");
    g = *parsed;
  }
  // The length is passed along because the 16 bytes may contain zeros, where a plain C string
  // would stop.
  auto bytes = g.bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The way back from GuidBytes. A length other than 16 means no GUID and gives an empty text, so
// fromBytes never reads past the end.
std::string GuidText(const std::string& bytes) {
  if (bytes.size() != 16) return {};
  return base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(bytes.data())).text();
}

// Sends r as a kind 15 request with the given sub-code and returns the handler's answer. The
// record goes by reference: the exports read their out values from the same r afterwards, so it
// must stay alive and unshared until this returns.
intptr_t Service(int sub, TTHVar& r) {
  r.Kind = 15;
  return SendRequest(r, sub);
}

// Runs an export's body under the error log with 0 as the failure result. The context is the
// export's name followed by a line break.
template <class F>
int32_t LoggedReport(const char* name, F&& fn) {
  // Character by character: GCC 12 takes a literal appended to a moved string for a read past it.
  std::string context = name;
  context += '\r';
  context += '\n';
  return Logged(context, std::forward<F>(fn), int32_t(0));
}

// The other wrapper of the exports: an exception of any type is reported under the context and
// becomes 0, so it does not cross into the calling script code. The body's result is otherwise
// passed through as it is.
template <class F>
int32_t Reported(const char* context, F&& fn) {
  try {
    return fn();
  } catch (...) {
    ReportException(context);
    return 0;
  }
}

}  // namespace

// The handler's answer is returned unchanged, unlike the exports that turn it into -1 or 0. An
// unreadable GUID in either text stops the call before the request.
ZORV_HOST_EXPORT int32_t FR_PrintReport(const char* templateGuid, int32_t flag, const char* secondGuid, int32_t n) {
  return LoggedReport("FR_PrintReport", [&] {
    TTHVar r;
    r.Obj = n;
    r.Str6 = GuidBytes(templateGuid);
    r.Str7 = GuidBytes(secondGuid);
    r.Flag1 = flag != 0;
    return int32_t(Service(0, r));
  });
}

// Str1 the file's name; the template and second GUID as FR_PrintReport sends them.
ZORV_HOST_EXPORT int32_t FR_PrintReportToFile(const char* templateGuid, const char* fileName, const char* secondGuid,
                                              int32_t n) {
  return LoggedReport("FR_PrintReportToFile", [&] {
    TTHVar r;
    r.Obj = n;
    r.Str1 = In(fileName);
    r.Str6 = GuidBytes(templateGuid);
    r.Str7 = GuidBytes(secondGuid);
    // Just the answer 1 counts as success here: 1 gives -1, while 0 or 2 gives 0. The other -1/0
    // exports take any nonzero answer.
    return Service(19, r) == 1 ? int32_t(-1) : int32_t(0);
  });
}

ZORV_HOST_EXPORT int32_t FR_PrintReportDialog(const char* text1, int32_t flag, const char* text2, int32_t n) {
  return Reported("ZDA_Upgrade2", [&] {
    TTHVar r;
    r.Str1 = In(text1);
    r.Str2 = In(text2);
    r.Obj = n;
    r.Flag1 = flag != 0;
    return int32_t(Service(1, r));
  });
}

// guid and name go both ways: their present texts are sent as the starting choice and are
// overwritten when the answer is nonzero, so a refusal leaves the caller's buffers as they were.
// k1 and k2 are read but not written back; null counts as 0.
ZORV_HOST_EXPORT int32_t ZDA_SelectCategory(const char* text1, char* guid, char* name, const char* text4, int32_t* k1,
                                            int32_t* k2) {
  return Reported("ZDA_SelectCategory", [&] {
    TTHVar r;
    r.Str1 = In(text1);
    r.Str2 = In(guid);
    r.Str3 = In(name);
    r.Str4 = In(text4);
    r.Obj = k1 ? *k1 : 0;
    r.Int1 = k2 ? *k2 : 0;
    if (!Service(2, r)) return 0;
    // The number given to Room is the parameter's position counted from 0, so guid is 1 and name
    // is 2. Moving a parameter of the export means changing these numbers too.
    CopyToCallerText(guid, Room("ZDA_SelectCategory", 1), r.Str2);
    CopyToCallerText(name, Room("ZDA_SelectCategory", 2), r.Str3);
    return -1;
  });
}

ZORV_HOST_EXPORT int32_t FR_SelectReportTemplate(const char* category, char* templateGuid, int32_t* n, char* name,
                                                 int32_t* flag, const char* text6, char* outGuid, int32_t* flags,
                                                 const char* text9) {
  return LoggedReport("FR_SelectReportTemplate", [&] {
    TTHVar r;
    r.Str1 = In(category);
    r.Str2 = std::string(250, ' ');
    r.Str3 = In(text6);
    r.Str4 = In(text9);
    std::string given(ui::trimBlanks(In(templateGuid)));
    // GuidBytes would turn a blank text into a 16-byte null GUID; leaving Str6 empty keeps "none
    // given" apart from that.
    if (!given.empty()) r.Str6 = GuidBytes(templateGuid);
    r.Str7 = GuidBytes(nullptr);
    r.Int1 = n ? *n : 0;
    r.Int6 = 1;
    r.Flag1 = flag && *flag != 0;
    // The whole low byte is tested: 0x02 sets Opt1, 0x100 does not.
    r.Opt1 = flags && (*flags & 0xFF) != 0;
    r.Opt2 = false;
    if (!Service(3, r)) return 0;
    // A template GUID that did not come back as 16 bytes leaves the caller's text alone. The out
    // GUID below differs: GuidText gives an empty text for it, and that is copied.
    if (templateGuid && r.Str6.size() == 16) CopyToCallerText(templateGuid, Room("FR_SelectReportTemplate", 1), GuidText(r.Str6));
    // Str2 went out as 250 blanks, so what is left of the padding is cut before the name is
    // copied.
    if (name) CopyToCallerText(name, Room("FR_SelectReportTemplate", 3), std::string(ui::trimBlanks(r.Str2)));
    // Scripts get -1 for true, as in the return value.
    if (flag) *flag = r.Flag1 ? -1 : 0;
    if (outGuid) CopyToCallerText(outGuid, Room("FR_SelectReportTemplate", 6), GuidText(r.Str7));
    return -1;
  });
}

ZORV_HOST_EXPORT void FR_SetTemplateDefault(const char* category, uint8_t doIt) {
  Reported("FR_SetTemplateDefault", [&] {
    // A zero doIt sends nothing; the call is then a no-op.
    if (!doIt) return 0;
    TTHVar r;
    r.Str1 = In(category);
    Service(4, r);
    return 0;
  });
}

// The caller's name text travels in Str2 and is replaced on a nonzero answer. On 0 the buffer
// keeps what it held.
ZORV_HOST_EXPORT int32_t ZDA_GetNameByGUID(const char* guid, int32_t flag, char* name) {
  return LoggedReport("ZDA_GetNameByGUID", [&] {
    TTHVar r;
    r.Str1 = In(guid);
    r.Str2 = In(name);
    r.Flag1 = flag != 0;
    if (!Service(5, r)) return 0;
    CopyToCallerText(name, Room("ZDA_GetNameByGUID", 2), r.Str2);
    return -1;
  });
}

// guid and n are in/out: the category goes in through Str1 and Obj, and the parent comes back
// through the same two fields. With the answer 0 neither is touched; a null n is sent as 0 and
// skipped on the way back.
ZORV_HOST_EXPORT int32_t ZDA_GetParentCategoryGUID(char* guid, int32_t* n, int32_t flag) {
  return LoggedReport("ZDA_GetParentCategoryGUID", [&] {
    TTHVar r;
    r.Str1 = In(guid);
    r.Obj = n ? *n : 0;
    r.Flag1 = flag != 0;
    intptr_t answer = Service(6, r);
    if (answer) {
      CopyToCallerText(guid, Room("ZDA_GetParentCategoryGUID", 0), r.Str1);
      if (n) *n = int32_t(r.Obj);
    }
    return int32_t(answer);
  });
}

namespace {
// Common body of ZDA_Upgrade2 (sub-code 7) and ZDA_Upgrade (sub-code 8), which pass their
// arguments in the same order. Str6 and Str7 are ordinary texts here, not the 16-byte GUIDs the
// report exports put there, so a handler must tell them apart by sub-code.
int32_t Upgrade(int sub, const char* s1, const char* s2, const char* s3, int32_t object, const char* s4,
                const char* s5, const char* s6, const char* s7, int32_t k1, int32_t k2, int32_t k3) {
  TTHVar r;
  r.Str1 = In(s1), r.Str2 = In(s2), r.Str3 = In(s3), r.Str4 = In(s4);
  r.Str5 = In(s5), r.Str6 = In(s6), r.Str7 = In(s7);
  r.Obj = object;
  r.Int1 = k1, r.Int2 = k2, r.Int3 = k3;
  return int32_t(Service(sub, r));
}
}  // namespace

ZORV_HOST_EXPORT int32_t ZDA_Upgrade2(const char* s1, const char* s2, const char* s3, int32_t object, const char* s4,
                                      const char* s5, const char* s6, const char* s7, int32_t k1, int32_t k2,
                                      int32_t k3) {
  return LoggedReport("ZDA_Upgrade2", [&] { return Upgrade(7, s1, s2, s3, object, s4, s5, s6, s7, k1, k2, k3); });
}
ZORV_HOST_EXPORT int32_t ZDA_Upgrade(const char* s1, const char* s2, const char* s3, int32_t object, const char* s4,
                                     const char* s5, const char* s6, const char* s7, int32_t k1, int32_t k2,
                                     int32_t k3) {
  return LoggedReport("ZDA_Upgrade", [&] { return Upgrade(8, s1, s2, s3, object, s4, s5, s6, s7, k1, k2, k3); });
}

// folder holds the starting text on the way in and the chosen folder on the way out.
ZORV_HOST_EXPORT int32_t BrowseFolder(const char* startFolder, const char* text2, char* folder, int32_t flags) {
  return LoggedReport("BrowseFolder", [&] {
    TTHVar r;
    r.Str1 = In(startFolder);
    r.Str2 = In(text2);
    r.Str3 = In(folder);
    r.Obj = flags;
    if (!Service(9, r)) return 0;
    // Two things must succeed for -1: the service's answer and the copy into the caller's buffer.
    // A failed copy gives 0 even though the service answered.
    return CopyToCallerText(folder, Room("BrowseFolder", 2), r.Str3) ? -1 : 0;
  });
}

// Any nonzero answer becomes -1, so callers learn success or failure but not the handler's own
// number.
ZORV_HOST_EXPORT int32_t ZDA_AddTable(const char* text) {
  return LoggedReport("ZDA_AddTable", [&] {
    TTHVar r;
    r.Str1 = In(text);
    return Service(10, r) ? -1 : 0;
  });
}
ZORV_HOST_EXPORT int32_t ZDA_CloseDatabase(const char* path) {
  return Reported("ZDA_CloseDatabase", [&] {
    TTHVar r;
    r.Str1 = In(path);
    return Service(11, r) ? -1 : 0;
  });
}
// Returns the handler's number itself, whereas ZDA_CloseDatabase reduces it to -1 or 0.
ZORV_HOST_EXPORT int32_t ZDA_OpenDatabase(const char* path, const char* text2) {
  return Reported("ZDA_OpenDatabase", [&] {
    TTHVar r;
    r.Str1 = In(path);
    r.Str2 = In(text2);
    return int32_t(Service(12, r));
  });
}
ZORV_HOST_EXPORT int32_t ZDA_CreatePro() {
  return LoggedReport("ZDA_CreatePro", [&] {
    TTHVar r;
    return int32_t(Service(13, r));
  });
}
ZORV_HOST_EXPORT int32_t ZDA_CopyTable(const char* text1, const char* text2, int32_t object, const char* text3) {
  return LoggedReport("ZDA_CopyTable", [&] {
    TTHVar r;
    r.Str1 = In(text1), r.Str2 = In(text2), r.Str3 = In(text3);
    r.Obj = object;
    return Service(14, r) ? -1 : 0;
  });
}
// The five integers go to Int1 to Int5 and the four texts to Str1 to Str4, in the order of the
// parameter list although the two groups are interleaved there.
ZORV_HOST_EXPORT int32_t ZDA_Szv4(int32_t object, const char* s1, const char* s2, const char* s3, int32_t k1,
                                  int32_t k2, const char* s4, int32_t k3, int32_t k4, int32_t k5) {
  return LoggedReport("ZDA_Szv4", [&] {
    TTHVar r;
    r.Obj = object;
    r.Str1 = In(s1), r.Str2 = In(s2), r.Str3 = In(s3), r.Str4 = In(s4);
    r.Int1 = k1, r.Int2 = k2, r.Int3 = k3, r.Int4 = k4, r.Int5 = k5;
    return int32_t(Service(15, r));
  });
}
ZORV_HOST_EXPORT int32_t ZDA_Change_Fields(const char* text, int32_t object) {
  return LoggedReport("ZDA_Change_Fields", [&] {
    TTHVar r;
    r.Str1 = In(text);
    r.Obj = object;
    return int32_t(Service(16, r));
  });
}
// The first argument is accepted to fit the call's signature and ignored.
ZORV_HOST_EXPORT int32_t FR_ShowArcReport(int32_t, const char* text) {
  return Reported("FR_ShowArcReport", [&] {
    TTHVar r;
    r.Str1 = In(text);
    return int32_t(Service(17, r));
  });
}
// n goes in through Obj and receives the service's answer, even when that is 0. data is input:
// nothing is copied back into it.
ZORV_HOST_EXPORT void ZDA_Call_Function(const char* text1, const char* text2, uint8_t* data, int32_t* n,
                                        int32_t size) {
  LoggedReport("ZDA_Call_Function", [&] {
    TTHVar r;
    r.Str1 = In(text1);
    r.Str2 = In(text2);
    // Copied by length, so zero bytes inside the block survive. A null block or a size of 0 or
    // less leaves Str3 empty.
    if (data && size > 0) r.Str3.assign(reinterpret_cast<const char*>(data), size_t(size));
    r.Obj = n ? *n : 0;
    intptr_t answer = Service(18, r);
    if (n) *n = int32_t(answer);
    return 0;
  });
}

ZORV_HOST_EXPORT void FR_PrintDefault(int32_t, const char* category, const char* text2, int32_t flag) {
  LoggedReport("FR_PrintDefault", [&] {
    TTHVar r;
    r.Kind = 16;
    r.Str1 = In(category);
    r.Str2 = In(text2);
    // The flag travels as a number, not in Flag1: nonzero sends 2, zero sends 1.
    r.Int6 = flag ? 2 : 1;
    SendRequest(r);
    return 0;
  });
}

// Posted, so the designer's modal loop does not hold the caller's send: the caller waits for the
// request's completion, which cannot be missed however early the handler finishes. On the UI
// thread the request runs at once.
ZORV_HOST_EXPORT int32_t FR_RunReportDesigner(const char* text1, const char* text2, const char* text3, int32_t n) {
  // The result comes from r.ResultInt, which the handler fills, and not from the value SendRequest
  // returns.
  return LoggedReport("FR_RunReportDesigner", [&] {
    TTHVar r;
    r.Kind = 18;
    r.Str1 = In(text1), r.Str2 = In(text2), r.Str3 = In(text3);
    r.Int1 = n;
    // Posting and then waiting on the UI thread would block the very thread that has to run the
    // request.
    if (ui::isUiThread()) {
      SendRequest(r);
      return r.ResultInt;
    }
    // Without a main window there is no handler to wait for, so the call gives 0 at once.
    if (!Shared(ActiveConfig.MainWnd).load()) return 0;
    // The posted request refers to r on this stack, so the function may not return before the
    // request is done or cancelled. The hour below is no limit: when it runs out, the loop checks
    // and waits again.
    auto completion = ui::post([&r] { SendRequest(r); });
    while (!completion->done() && !completion->cancelled()) completion->wait(std::chrono::hours(1));
    // A cancelled request never filled the result, so it counts as 0.
    return completion->done() ? r.ResultInt : 0;
  });
}

// Kind 14 has no sub-code and its answer is dropped; the caller learns nothing about the outcome.
ZORV_HOST_EXPORT void SetFrPublic(const char* name, const char* value) {
  TTHVar r;
  r.Kind = 14;
  r.Str1 = In(name);
  r.Str2 = In(value);
  SendRequest(r);
}

ZORV_HOST_EXPORT void SetFR_PathToDBWork(const char* path) {
  // The text is copied before the switch to the UI thread, so the task there uses the shell's own
  // string and not the script's pointer.
  std::string folder = In(path);
  OnUiThread([&] { ActiveConfig.DbFolder = folder; });
}

// Every export above appears here once; keep the list in step when one is added, renamed or
// removed.
ZORV_DS_FUNC_CHECK(FR_PrintReport);
ZORV_DS_FUNC_CHECK(FR_PrintReportDialog);
ZORV_DS_FUNC_CHECK(FR_PrintReportToFile);
ZORV_DS_FUNC_CHECK(ZDA_SelectCategory);
ZORV_DS_FUNC_CHECK(FR_SelectReportTemplate);
ZORV_DS_FUNC_CHECK(FR_SetTemplateDefault);
ZORV_DS_FUNC_CHECK(ZDA_GetNameByGUID);
ZORV_DS_FUNC_CHECK(ZDA_GetParentCategoryGUID);
ZORV_DS_FUNC_CHECK(ZDA_Upgrade2);
ZORV_DS_FUNC_CHECK(ZDA_Upgrade);
ZORV_DS_FUNC_CHECK(BrowseFolder);
ZORV_DS_FUNC_CHECK(ZDA_AddTable);
ZORV_DS_FUNC_CHECK(ZDA_CloseDatabase);
ZORV_DS_FUNC_CHECK(ZDA_OpenDatabase);
ZORV_DS_FUNC_CHECK(ZDA_CreatePro);
ZORV_DS_FUNC_CHECK(ZDA_CopyTable);
ZORV_DS_FUNC_CHECK(ZDA_Szv4);
ZORV_DS_FUNC_CHECK(ZDA_Change_Fields);
ZORV_DS_FUNC_CHECK(FR_ShowArcReport);
ZORV_DS_FUNC_CHECK(ZDA_Call_Function);
ZORV_DS_FUNC_CHECK(FR_PrintDefault);
ZORV_DS_FUNC_CHECK(FR_RunReportDesigner);
ZORV_DS_FUNC_CHECK(SetFrPublic);
ZORV_DS_FUNC_CHECK(SetFR_PathToDBWork);
