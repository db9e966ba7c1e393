// Shell services for scripts: file and choice dialogs, named locks and exclusive access on the
// application server, reindexing, raw server requests, paths and server identity, calendar,
// calculator, cube and spreadsheet; and the routines around exclusive work.
#include "shell/scriptforms/callbacks/Services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/sql/literal.h"
#include "platform/ui/messages.h"
#include "platform/ui/numbers.h"
#include "shell/core/DataModule.h"
#include "shell/core/FormsList.h"
#include "shell/core/HostChannel.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv::hostcb {
namespace {

std::string Trim(std::string_view s) { return std::string(ui::trimBlanks(s)); }

// A nonzero form selects ZrvCnn, 0 selects ZrvCnnPro. Null while there is no data module, so
// callers test the result before Active().
TZrvConnection* ConnectionFor(intptr_t form) {
  if (!DM) return nullptr;
  return form ? &DM->ZrvCnn : &DM->ZrvCnnPro;
}

// Tells whether InitVM has stored a session; SetExclusiveMode asks before it calls into scripts.
bool VmPresent() { return ActiveConfig.RTVM != nullptr; }

}  // namespace

// Counts entries into exclusive work. Entering checks the open windows first and raises the count
// when they are few enough; leaving lowers it, stops at 0 and always answers true. Each successful
// entry needs one matching leave, because ExclusiveCount is also what SetExclusiveMode and
// Run_ReIndex look at to see whether exclusive work is already under way.
bool SetModal(bool enter, int32_t allowed) {
  if (enter) {
    try {
      TFormsList& list = FormsList();
      // A cap on the whole list, whatever the windows are: with three entries the answer is false
      // even if allowed is 5.
      if (list.Count() > 2) return false;
      int others = 0;
      for (int i = 0; i < list.Count(); ++i) {
        QWidget* w = list.Item(i);
        if (!w) continue;
        std::string cls = base::upper1251(ui::trimBlanks(WindowClassName(w)));
        // These two classes are free. With the tree and one other window open, others is 1:
        // allowed 1 lets the caller in, allowed 0 does not. Names are compared in upper case, so
        // the constants must be upper case too.
        if (cls != "TFRMTREE" && cls != "TFRMEXTRACTENTERPRISE") ++others;
      }
      if (others > allowed) return false;
    } catch (const std::exception& e) {
      LogError("SetModal: " + std::string(e.what()));
      // If the windows cannot be examined, entry is refused and the count stays unchanged.
      return false;
    }
    ++ActiveConfig.ExclusiveCount;
  } else if (ActiveConfig.ExclusiveCount > 0) {
    --ActiveConfig.ExclusiveCount;
  }
  return true;
}

// True for an empty list or one that holds nothing but TfrmTree windows; null entries are skipped.
// A failure counts as "forms are open", the answer that holds the caller back.
bool IsNoForms() {
  try {
    TFormsList& list = FormsList();
    for (int i = 0; i < list.Count(); ++i) {
      QWidget* w = list.Item(i);
      if (w && WindowClassName(w) != "TfrmTree") return false;
    }
    return true;
  } catch (const std::exception& e) {
    LogError("IsNoForms: " + std::string(e.what()));
    return false;
  }
}

// Returns a reference to a text that outlives the call. Codes 1 to 11 index the table as code - 1,
// so 10 reads texts[9]; 255 and 2612 have texts of their own, 0 gives an empty one, and anything
// else, such as 12 or -1, gives the unknown-error text. A new table entry also needs the upper
// bound 11 raised.
const std::string& DecodeErrorText(int32_t code) {
  static const std::string none;
  static const std::string texts[] = {
      W("Недостаточно памяти для выполнения операции при работе с архивом."),
      W("В архиве не найдено файлов."),
      W("Не найден архив для выбранного типа предприятия."),
      W("Недостаточно места на диске для извлечения файлов из архива."),
      W("Ошибка записи извлечённых файлов. \r\nВозможно неверно указан путь к папке расположения базы.\r\n"
        "Или запись по указанному пути запрещена."),
      W("Ошибка чтения из файла. Возможно он повреждён или не существует."),
      W("Ошибка записи извлечённых файлов. Проверьте права доступа к папке расположения базы."),
      W("Ошибка в строке команды."),
      std::string(),  // 9: names the product, built below
      W("При извлечении файлов из архива возникли ошибки."),
      W("Файл уже существует."),
  };
  static const std::string cancelled = W("Операция отменена пользователем.");
  static const std::string init = W("Ошибка при инициализации архиватора.");
  static const std::string unknown = W("При работе с архивом возникла неизвестная ошибка.");
  // Built anew for each code 9 because the title can change. Being per thread, the text stays
  // readable until the same thread asks for code 9 again.
  thread_local std::string damaged;
  if (code == 0) return none;
  if (code == 9) {
    damaged = W("Повреждён файл архива. Или он не является архивом базы ") + ActiveConfig.Title + ".";
    return damaged;
  }
  if (code >= 1 && code <= 11) return texts[code - 1];
  if (code == 255) return cancelled;
  if (code == 2612) return init;
  return unknown;
}

// Shows the text of a failure and answers whether the code meant success. Code 0 has an empty
// text, so it passes without a dialog.
bool DecodeError(int32_t code) {
  try {
    const std::string& text = DecodeErrorText(code);
    if (!text.empty()) ShowMessage(text, diStop);
    return code == 0;
  } catch (const std::exception& e) {
    LogError("TfrmArcEnterprise.DecodeError: " + std::string(e.what()));
    return false;
  }
}

// Gives up the working database before exclusive work; reopen_databases is the counterpart. The
// database is closed on the connection first, then the scripts are told for the work path and the
// pro path. With keepDictionary the script dictionary stays open, and the same value must go to
// reopen_databases or the two calls no longer balance.
bool relese_databases(bool, bool keepDictionary) {
  try {
    if (DM && DM->ZrvCnn.Active()) {
      DM->ZrvCnn.zs_CloseDatabase();
      xbsCall(0, "CGlobalVars", {XbsArg::Bool(true)});
      xbsCall(0, "ZorvActive_Stax", {XbsArg::Text("3"), XbsArg::Text(ActiveConfig.DB_WORK_PATH)});
      xbsCall(0, "ZorvActive_Stax", {XbsArg::Text("3"), XbsArg::Text(ActiveConfig.DB_PRO_PATH)});
      if (!keepDictionary) xbsCall(0, "CloseDictionary");
    }
    // Runs even when no connection was active, so report data is reset in either case.
    Neighbours().ResetReportEnvironment();
    return true;
  } catch (const std::exception& e) {
    LogError("relese_databases: " + std::string(e.what()));
    return false;
  }
}

// Mirrors relese_databases: the database is opened on the connection first, then the scripts hear
// of both paths with "1" where the release passed "3", and the dictionary is opened last. Does
// nothing, and still answers true, when the connection is not active.
bool reopen_databases(bool, bool keepDictionary) {
  try {
    if (DM && DM->ZrvCnn.Active()) {
      DM->ZrvCnn.zs_OpenDataBase(ActiveConfig.DB_WORK_GUID, ActiveConfig.DB_WORK_PATH);
      xbsCall(0, "ZorvActive_Stax", {XbsArg::Text("1"), XbsArg::Text(ActiveConfig.DB_WORK_PATH)});
      xbsCall(0, "ZorvActive_Stax", {XbsArg::Text("1"), XbsArg::Text(ActiveConfig.DB_PRO_PATH)});
      if (!keepDictionary) xbsCall(0, "OpenDictionary");
    }
    return true;
  } catch (const std::exception& e) {
    LogError("reopen_databases: " + std::string(e.what()));
    return false;
  }
}

// Changes the lock called name on the server. A blank name stands for the database as a whole and
// also involves the shell's windows and dictionary. state receives 0 for success, 1 when others
// are working, 2 when another user holds it exclusively, 3 for an error; it starts at 3, so an
// early exit or an exception reads as an error. The result is true just for state 0.
bool SetExclusiveMode(intptr_t form, const std::string& name, int32_t mode, bool show, int32_t* state, bool keep) {
  int32_t local = 3;
  if (!state) state = &local;
  *state = 3;
  try {
    TZrvConnection* cnn = ConnectionFor(form);
    if (!cnn || !cnn->Active()) return false;
    std::string trimmed = Trim(name);
    // Mode 0 without a name is sent as mode 1.
    if (mode == 0 && trimmed.empty()) mode = 1;
    // Exclusive mode without a name needs the shell's own windows out of the way, so this is
    // settled before the server is asked. If exclusive work is already counted, no second entry is
    // made.
    if (mode == 2 && trimmed.empty() && ActiveConfig.ExclusiveCount == 0 && !SetModal(true, 1)) {
      *state = 3;
      // Thrown to the handler at the end of this function, which reports it and returns false; the
      // server has not been asked at that point.
      throw Z5ShowWarning(W("Данный режим требует монопольной работы") + "``" + W("Закройте лишние окна."));
    }
    int reason = 3;
    bool done = cnn->SrvSetLock(name, mode, true, reason);
    *state = reason;
    // A refusal that came without a reason must not read as success.
    if (!done && *state == 0) *state = 3;
    std::string message;
    if (*state == 3) message = W("Ошибка при попытке изменить режим доступа к базе.");
    else if (*state == 1) message = W("Не удалось установить Exclusive т.к. кто-то работает.");
    else if (*state == 2) message = W("Заблокирована другим пользователем монопольно.");
    // Leaving exclusive work: with a count of 1, a form, and a nameless mode other than 2, the
    // dictionary is opened again unless keep is set, and the entry made by SetModal is given back.
    if (ActiveConfig.ExclusiveCount == 1 && form && mode != 2 && VmPresent() && trimmed.empty()) {
      if (!keep) xbsCall(0, "OpenDictionary");
      SetModal(false, 1);
    }
    // Once the nameless exclusive lock is held, the script windows are told to close. An empty
    // message keeps this from happening after states 1 to 3.
    if (message.empty() && form && mode == 2 && ActiveConfig.ExclusiveCount > 0 && VmPresent() && trimmed.empty())
      xbsCall(0, "CloseAllWinForms");
    if (!message.empty() && show) ShowDialog({dbOk}, dbOk, diStop, ActiveConfig.Title, message);
    return *state == 0;
  } catch (...) {
    ReportException("SetExclusiveMode");
    return false;
  }
}

// Asks the server about a lock without changing it, on the connection ConnectionFor picks. The
// result is the server's yes or no and state its reason. False alone does not prove the lock is
// free: it is also the answer without a connection or after an exception, and state is then 3.
bool IsLockedStr(intptr_t form, const std::string& name, int32_t* state) {
  int32_t local = 3;
  if (!state) state = &local;
  *state = 3;
  try {
    TZrvConnection* cnn = ConnectionFor(form);
    if (!cnn || !cnn->Active()) return false;
    int s = 3;
    bool answer = cnn->SrvIsLocked(Trim(name), true, s);
    *state = s;
    return answer;
  } catch (const std::exception& e) {
    LogError("IsLockedStr: " + std::string(e.what()));
    return false;
  }
}

// Reindexes the database at dbPath, or the working database when dbPath is blank. The first part
// enters exclusive work, releases the databases and hands over to the recovery window; the second
// part unlocks, reopens and leaves. They are separate try blocks so that a failed run still gets
// its clean-up.
bool Run_ReIndex(const std::string& text1, const std::string& text2, bool f1, bool f2, bool f3, bool f4, int32_t k7,
                 int32_t* state, bool showMessage, const std::string& dbPath, const std::string& dbKind,
                 int32_t windowLimit, bool keepDictionary) {
  int32_t local = 3;
  if (!state) state = &local;
  bool entered = false;
  bool result = false;
  std::string message;
  std::string serverPath;
  // Chooses the target and later whether to reopen: the working database is opened again at the
  // end, a foreign one is not.
  bool useWork = Trim(dbPath).empty();
  try {
    ui::processRequests();
    // A negative windowLimit skips the window check and the entry, as does exclusive work already
    // under way.
    if (ActiveConfig.ExclusiveCount == 0 && windowLimit >= 0) {
      entered = SetModal(true, windowLimit);
      // A refused entry stops the run just when the services ask for the check. Otherwise the run
      // goes on with entered false, so the end does not give back an entry that was never made.
      if (!entered && CallbackServices().ReindexWindowCheck()) {
        ShowDialogEx(W("ВНИМАНИЕ"), W("Данный режим требует монопольной работы\r\nЗакройте лишние окна."),
                     W("'Ок' 0"), diInformation, true);
        // Returning here is possible without clean-up because no database has been released and no
        // entry counted yet.
        return false;
      }
    }
    if (!DM) throw std::runtime_error(W("Нет соединения с сервером базы данных"));
    ReindexRun run;
    run.serverPartFolder = DM->ZrvCnnPro.SrvPartNetFolder();
    if (!useWork) {
      // A foreign database has no separate name or server path, so dbPath serves as all three and
      // the label is looked up from it.
      run.serverPath = run.path = run.name = dbPath;
      run.labelId = DM->ZrvCnnPro.GetLblId(dbPath);
      relese_databases(false, keepDictionary);
    } else {
      run.serverPath = ActiveConfig.DB_WORK_SRVPTH;
      run.path = ActiveConfig.DB_WORK_PATH;
      run.name = ActiveConfig.DB_WORK_NAME;
      run.labelId = ActiveConfig.DB_WORK_ID;
      relese_databases(true, keepDictionary);
    }
    // Also the sign for the clean-up: while it is empty no target was settled and no lock needs
    // releasing.
    serverPath = run.serverPath;
    run.f1 = f1, run.f2 = f2, run.f3 = f3, run.f4 = f4;
    run.text1 = text1, run.text2 = text2, run.k7 = k7;
    // The kind is compared without regard to case, so "pro" counts as PRO. kindGiven keeps a
    // missing kind apart from one that is merely different.
    run.system = base::upper1251(dbKind) == "PRO";
    run.kindGiven = !dbKind.empty();
    result = CallbackServices().RecoveryWindow(run, state, &message);
  } catch (const std::exception& e) {
    LogError("Run_ReIndex: " + std::string(e.what()));
    result = false;
  }
  try {
    if (DM && !serverPath.empty()) {
      int reason = 3;
      // Mode 0 on the target's server path, sent whether the run succeeded or failed. The reason
      // is not looked at, and result stays what the recovery window gave.
      DM->ZrvCnnPro.SrvSetLock(serverPath, 0, true, reason);
    }
    if (useWork) reopen_databases(true, keepDictionary);
    if (showMessage && !message.empty()) ShowDialogEx(W("ВНИМАНИЕ"), message, W("'Ок' 0"), diInformation, true);
    if (entered) SetModal(false, windowLimit);
  } catch (const std::exception& e) {
    LogError("Run_ReIndex: " + std::string(e.what()));
  }
  return result;
}

// Offers the choice to the host window first and falls back to the shell's own menu. Items are
// separated by the byte 5. The answer is a number counted from 1, written to caller.Str1 as text;
// -1 means nothing was chosen and gives an empty text.
void ChoiceMenuRequest(const TTHVar& request, TTHVar& caller) {
  intptr_t answer = ActiveConfig.HostWnd ? SendToHostWindow(request.Str1, int32_t(ui::msg::HostChoiceItems)) : 0;
  // Separators plus one: "a", 5, "b" has one separator and two items. A trailing separator opens
  // no further item, so "a", 5, "b", 5 is first counted as three and corrected to two below.
  size_t items = request.Str1.empty() ? 0 : size_t(std::count(request.Str1.begin(), request.Str1.end(), '\x05')) + 1;
  if (!request.Str1.empty() && request.Str1.back() == '\x05') --items;
  // With two items, the answers 1 and 2 are taken; 0 or 3 leads to ExecGraBoxMenu, and so does a
  // missing host window, which leaves the answer at 0.
  if (answer == -1) caller.Str1.clear();
  else if (answer > 0 && size_t(answer) <= items) caller.Str1 = std::to_string(answer);
  else caller.Str1 = CallbackServices().ExecGraBoxMenu(request.Str1, request.Obj, request.Flag1);
  // Sent whichever way the choice was made, after the result is stored.
  if (ActiveConfig.HostWnd) SendHostMessage(ui::msg::HostChoiceDone, 0, 0);
}

// Makes "subsystem-node" from the captions of two tree rows. If the node is not found or has no
// caption, the subsystem's caption stands alone; without the subsystem's the result is empty.
std::string BuildTreeCaption(const std::string& nodeId, const std::string& subsystemId) {
  try {
    // Both ids go into the query's condition, so anything that is not a GUID text is turned away
    // before the query is built.
    if (!base::isGuidText(subsystemId) || !base::isGuidText(nodeId) || !DM) return {};
    TZorvTable table;
    table.SetZorvConnection(&DM->ZrvCnnPro);
    if (!table.OpenTmpTable("treestct", "where id == " + sql::foxString(subsystemId) + " or id == " +
                                            sql::foxString(nodeId)))
      return {};
    std::string subsystem, node;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string id = Trim(table.FieldByName("id").AsString());
      std::string caption = Trim(table.FieldByName("Caption").AsString());
      // Rows may come in either order, so each is matched by its id, ignoring case. If both ids
      // are equal, the first branch takes the row and the caption has no node part.
      if (base::upper1251(id) == base::upper1251(subsystemId)) subsystem = caption;
      else if (base::upper1251(id) == base::upper1251(nodeId)) node = caption;
    }
    if (subsystem.empty()) return {};
    return node.empty() ? subsystem : subsystem + "-" + node;
  } catch (...) {
    ReportException("GetTableFieldValue");
    return {};
  }
}

}  // namespace zorv::hostcb

using namespace zorv;
using namespace zorv::hostcb;

namespace {

// Loads the handle through Shared, since exports can ask from threads other than the UI thread.
ui::WindowId MainWindow() { return Shared(ActiveConfig.MainWnd).load(); }

// The last reply of DSendBuffer on each thread, readable until that thread's next call.
thread_local std::string lastSendBufferReply;

}  // namespace

// ---- dialogs ----
ZORV_HOST_EXPORT char* DPopFile(const char* s1, const char* initialFolder, const char* s3, const char* title,
                                const char* filter) {
  try {
    TTHVar r;
    r.Kind = 19;
    r.Str1 = In(s1);
    r.Str2 = In(initialFolder);
    r.Str3 = In(s3);
    r.Str4 = In(title);
    r.Str5 = In(filter);
    r.Str1.clear();  // the answer comes back here
    SendRequest(r);
    return StrToShellMemory(r.Str1);
  } catch (...) {
    return nullptr;
  }
}

ZORV_HOST_EXPORT char* ShowGraBoxMenu(const char* items, DynVMSession* session, int32_t flag) {
  try {
    TTHVar r;
    r.Kind = 20;
    r.Str1 = In(items);
    r.Obj = reinterpret_cast<intptr_t>(session);
    r.Flag1 = flag != 0;
    // Without a main window there is nobody to show the menu, so null is returned before a request
    // is sent.
    if (!MainWindow()) return nullptr;
    SendRequest(r);
    return StrToShellMemory(r.Str1);
  } catch (...) {
    return nullptr;
  }
}

ZORV_HOST_EXPORT char* DShowCalendar(const char* yyyymmdd) {
  try {
    std::string text = In(yyyymmdd);
    int year = 0, month = 0, day = 0;
    // The first eight characters must be digits and the rest is ignored: "20240315" gives 2024, 3,
    // 15. Shorter or other text leaves three zeros for the dialog to start with.
    if (text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) {
      year = std::stoi(text.substr(0, 4));
      month = std::stoi(text.substr(4, 2));
      day = std::stoi(text.substr(6, 2));
    }
    bool confirmed = OnUiThreadFor<bool>([&] { return CallbackServices().ShowCalendarDialog(year, month, day); }, false);
    // The dialog writes its choice back into the three variables. The ranges also guarantee
    // exactly eight digits below, for example 20240305 with its padded zeros.
    if (!confirmed || year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return nullptr;
    char out[16];
    std::snprintf(out, sizeof out, "%04d%02d%02d", year, month, day);
    return StrToShellMemory(out);
  } catch (...) {
    ReportException("DShowCalendar");
    return nullptr;
  }
}

// Starts the calculator with *value, or 0 for null. Cancelling gives 0 and leaves *value as it
// was; confirming gives -1 and stores the result if there is somewhere to put it.
ZORV_HOST_EXPORT int32_t DShowCalculator(double* value) {
  try {
    double v = value ? *value : 0;
    bool confirmed = OnUiThreadFor<bool>([&] { return CallbackServices().ShowCalculatorDialog(v); }, false);
    if (!confirmed) return 0;
    if (value) *value = v;
    return -1;
  } catch (...) {
    ReportException("DShowCalculator");
    return 0;
  }
}

ZORV_HOST_EXPORT void dstartcube(const char* s1, const char* s2, const char* s3) {
  try {
    // The argument texts are converted inside the task, so the caller's pointers must stay valid
    // until it has run.
    OnUiThread([&] { CallbackServices().ShowCubeWindow(In(s1), In(s2), In(s3)); });
  } catch (...) {
    ReportException("dstartcube");
  }
}

ZORV_HOST_EXPORT void StartXLSSheet(const char* fileName) {
  try {
    OnUiThread([&] { CallbackServices().OpenSpreadsheet(In(fileName)); });
  } catch (...) {
    ReportException("StartXLSSheet");
  }
}

// ---- server locks and reindexing ----
ZORV_HOST_EXPORT int32_t DSrvSetLock(ObjectId form, const char* name, int32_t mode, int32_t show, int32_t* state,
                                     int32_t keep) {
  if (!MainWindow()) return 0;
  TTHVar r;
  r.Kind = 101;
  r.Obj = form;
  r.Str1 = In(name);
  r.Int1 = mode;
  r.Int2 = state ? *state : 3;
  r.Flag1 = show != 0;
  r.Opt1 = keep != 0;
  intptr_t answer = SendRequest(r);
  if (state) *state = r.Int2;
  return answer ? -1 : 0;
}

// Uses the same fields as DSrvSetLock for form, name and state, so both read the state back from
// Int2. The answer is reduced to -1 or 0.
ZORV_HOST_EXPORT int32_t DSrvIsLockedStr(ObjectId form, const char* name, int32_t* state) {
  if (!MainWindow()) return 0;
  TTHVar r;
  r.Kind = 102;
  r.Obj = form;
  r.Int1 = 0;
  r.Int2 = state ? *state : 3;
  r.Str1 = In(name);
  intptr_t answer = SendRequest(r);
  if (state) *state = r.Int2;
  return answer ? -1 : 0;
}

ZORV_HOST_EXPORT int32_t DAll_Index(const char* text1, const char* text2, int32_t f1, int32_t f2, int32_t f3,
                                    int32_t f4, int32_t k7, int32_t* state, int32_t showMessage, const char* dbPath,
                                    const char* dbKind, int32_t windowLimit, int32_t keepDictionary) {
  try {
    // Set before anything can fail, so an exception leaves the caller with 3, not with an old
    // value.
    if (state) *state = 3;
    TTHVar r;
    r.Kind = 50;
    r.Str1 = std::string(ui::trimBlanks(In(text1)));
    r.Str2 = std::string(ui::trimBlanks(In(text2)));
    r.Str3 = std::string(ui::trimBlanks(In(dbPath)));
    r.Str4 = std::string(ui::trimBlanks(In(dbKind)));
    r.Obj = k7;
    // The state returns in Int1 here, because Int2 is taken by windowLimit.
    r.Int1 = 3;
    r.Int2 = windowLimit;
    // The switches are spread out: f1 is in Flag1, f2 to f4 in Opt1 to Opt3, keepDictionary in
    // Flag2 and showMessage in Opt4. The handler has to unpack them in the same way.
    r.Flag1 = f1 != 0;
    r.Flag2 = keepDictionary != 0;
    r.Opt1 = f2 != 0;
    r.Opt2 = f3 != 0;
    r.Opt3 = f4 != 0;
    r.Opt4 = showMessage != 0;
    intptr_t answer = SendRequest(r);
    if (state) *state = r.Int1;
    return int32_t(answer);
  } catch (const std::exception& e) {
    LogError("DAll_Index: " + std::string(e.what()));
    return 0;
  }
}

// ---- raw server requests ----
ZORV_HOST_EXPORT int32_t DExecuteCmd(const char* command, const char* text, char** block, int32_t* length) {
  // Cleared first, so a failed call never leaves a stale pointer in the caller's variable. *length
  // is written on success alone.
  if (block) *block = nullptr;
  try {
    // A request that never reached the server is no empty reply.
    if (!DM || !DM->ZrvCnn.Active()) return 0;
    // The counter is compared before and after: 4 before and 5 after means this request failed,
    // even if the connection is still active and the reply merely looks empty.
    const uint64_t failuresBefore = DM->ZrvCnn.ErrorsReported();
    std::string reply = DM->ZrvCnn.ClientXmit(std::string_view(In(command)), In(text), true);
    // A failure the connection reported (a malformed code, a lost reply) is no empty reply either.
    if (!DM->ZrvCnn.Active() || DM->ZrvCnn.ErrorsReported() != failuresBefore) return 0;
    // The length is what delimits the block, since a reply may hold zero bytes. An empty reply is
    // still a success with length 0.
    if (length) *length = int32_t(reply.size());
    if (block) *block = BytesToShellMemory(reply);
    return -1;
  } catch (...) {
    ReportException("DExecuteCmd");
    return 0;
  }
}

ZORV_HOST_EXPORT const char* DSendBuffer(const char* command, const char* text) {
  try {
    // Clearing first ends the life of the previous reply, so the pointer from an earlier call on
    // this thread must not be used once a new call begins, even one that fails.
    lastSendBufferReply.clear();
    if (!DM || !DM->ZrvCnn.Active()) return nullptr;
    std::string reply = DM->ZrvCnn.ClientXmit(std::string_view(In(command)), In(text), true);
    // An empty reply and one for which CheckReplyStatus answers true both give null; callers
    // cannot tell them apart here, whereas DExecuteCmd accepts an empty reply.
    if (reply.empty() || DM->ZrvCnn.CheckReplyStatus(reply)) return nullptr;
    lastSendBufferReply = std::move(reply);
    return lastSendBufferReply.c_str();
  } catch (...) {
    ReportException("DSendBuffer");
    return nullptr;
  }
}

// ---- identity ----
ZORV_HOST_EXPORT char* DGetExePath() {
  try {
    return StrToShellMemory(ActiveConfig.APP_PATH);
  } catch (...) {
    return nullptr;
  }
}
ZORV_HOST_EXPORT void GetServerNameSized(char* buffer, uint32_t capacity, int32_t* length) {
  CopyToBuffer(buffer, capacity, length, ActiveConfig.SERVER_NAME);
}
// Has no capacity argument, so it assumes kTextCapacity: the caller's buffer must be at least that
// large. The same holds for GetRoleGuid and GetCurrentDataBaseType; a smaller buffer needs the
// Sized variant.
ZORV_HOST_EXPORT void GetServerName(char* buffer, int32_t* length) {
  GetServerNameSized(buffer, dsfunc::kTextCapacity, length);
}
ZORV_HOST_EXPORT int32_t GetServerPort() { return ActiveConfig.SERVER_PORT; }
ZORV_HOST_EXPORT void GetRoleGuidSized(char* buffer, uint32_t capacity, int32_t* length) {
  CopyToBuffer(buffer, capacity, length, ActiveConfig.ROLE_GUID);
}
ZORV_HOST_EXPORT void GetRoleGuid(char* buffer, int32_t* length) { GetRoleGuidSized(buffer, dsfunc::kTextCapacity, length); }
ZORV_HOST_EXPORT void GetCurrentDataBaseTypeSized(char* buffer, uint32_t capacity, int32_t* length) {
  CopyToBuffer(buffer, capacity, length, ActiveConfig.DB_WORK_TYPE);
}
ZORV_HOST_EXPORT void GetCurrentDataBaseType(char* buffer, int32_t* length) {
  GetCurrentDataBaseTypeSized(buffer, dsfunc::kTextCapacity, length);
}
// Stores the pointer without taking ownership, so the session has to outlive its use or be
// replaced by another call; null makes VmPresent false again.
ZORV_HOST_EXPORT void InitVM(DynVMSession* vm) { ActiveConfig.RTVM = vm; }

// Every export above is listed once, the Sized variants included; a change to the set of exports
// belongs here too.
ZORV_DS_FUNC_CHECK(DPopFile);
ZORV_DS_FUNC_CHECK(ShowGraBoxMenu);
ZORV_DS_FUNC_CHECK(DSrvSetLock);
ZORV_DS_FUNC_CHECK(DSrvIsLockedStr);
ZORV_DS_FUNC_CHECK(DAll_Index);
ZORV_DS_FUNC_CHECK(DExecuteCmd);
ZORV_DS_FUNC_CHECK(DSendBuffer);
ZORV_DS_FUNC_CHECK(DGetExePath);
ZORV_DS_FUNC_CHECK(GetServerName);
ZORV_DS_FUNC_CHECK(GetServerPort);
ZORV_DS_FUNC_CHECK(GetRoleGuid);
ZORV_DS_FUNC_CHECK(GetCurrentDataBaseType);
ZORV_DS_FUNC_CHECK(GetServerNameSized);
ZORV_DS_FUNC_CHECK(GetRoleGuidSized);
ZORV_DS_FUNC_CHECK(GetCurrentDataBaseTypeSized);
ZORV_DS_FUNC_CHECK(DShowCalendar);
ZORV_DS_FUNC_CHECK(DShowCalculator);
ZORV_DS_FUNC_CHECK(dstartcube);
ZORV_DS_FUNC_CHECK(StartXLSSheet);
ZORV_DS_FUNC_CHECK(InitVM);
