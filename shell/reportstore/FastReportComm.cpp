/*
 * Connects the shell's report commands with the report engine and the template store.
 * InstallReportStore fills the shell's hooks; InitReportCallbacks later fills the ReportProcs
 * table through which printing, designing and the engine tools are called. Most operations of
 * TFastReportComm parse their GUID texts, bring up the data environment with SetEnvironment, show
 * a dialog or call an entry of that table, and run inside Guarded. The environment is rebuilt only
 * while ActiveConfig.ReportEnvDirty is set. ReportService offers the same operations to the
 * request handler under numbers.
 */
#include "shell/reportstore/FastReportComm.h"

#include <QApplication>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/data/value.h"
#include "platform/report/preview.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/ScriptCall.h"
#include "shell/database/texts.h"
#include "shell/reports/ReportModule.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/reportstore/ReportEngineTools.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/StoreReportEnvironment.h"
#include "shell/reportstore/TWaitFRForm.h"
#include "shell/reportstore/UserDefaultRep.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/zalFRZDFDataSet.h"
#include "shell/reportstore/zalReportEntries.h"
#include "shell/reportstore/zalReportUtils.h"

namespace zorv {
namespace {

// RunReportDesigner takes this text as "no template given"; elsewhere it serves as a neutral
// filter or starting category.
const char* const kNullGuidText = "{00000000-0000-0000-0000-000000000000}";

// The shell's VM session as the entry points take it: its 32-bit handle.
int32_t ShellVM() { return VMSessionHandle(ActiveConfig.RTVM); }

// Kept apart from ReportProcs(), which DoneReportCallbacks empties, so the tool handlers are still
// there for the next InitReportCallbacks to copy.
ReportProcedures& Tools() {
  static ReportProcedures tools;
  return tools;
}

// Runs an operation; an error of its work goes to the shell's report error handling under the
// operation's context (a warning is shown, anything else logged) and gives `fallback`. The silent
// abort of a data source that has shown its own box adds nothing.
template <class T, class F>
T Guarded(const char* operation, T fallback, F&& work) {
  // The abort has its own handler ahead of the general one, so it never reaches ReportException.
  // Anything not derived from std::exception passes through to the caller.
  try {
    return work();
  } catch (const data::AbortError&) {
    return fallback;
  } catch (const std::exception& e) {
    ReportException(e, std::string("TFastReportComm.") + operation);
    return fallback;
  }
}

// A GUID text in any case and with blanks around it; nothing for anything else.
std::optional<base::Guid> GuidOf(const std::string& text) { return base::Guid::parse(base::trimBlanks(text)); }

// Tells the engine side which database, user and role to work with. A copy names its own database
// and tune type; otherwise those of the active configuration are used. Success means that both
// output codes, pro and db, are still or again zero after the call.
bool SetEnvironmentCall(bool forCopy, const std::string& dbType, const std::string& tuneType) {
  const TActiveConfig& c = ActiveConfig;
  const std::string recoveryPro = ZDAJoinPath(c.DB_PRO_PATH, "Recovery\\pro");
  const std::string recoveryDbf = ZDAJoinPath(c.DB_PRO_PATH, "Recovery\\dbf");
  int32_t pro = 0, db = 0;
  SetEnvironmentCallback(c.DB_PRO_PATH.c_str(), c.DbFolder.c_str(), c.UserCode.c_str(), c.SERVER_USER.c_str(),
                         c.UserHint.c_str(), (forCopy ? tuneType : c.DB_WORK_TYPETUNE).c_str(), recoveryPro.c_str(),
                         recoveryDbf.c_str(), (forCopy ? dbType : c.DB_WORK_TYPE).c_str(), &pro, &db,
                         c.DB_WORK_GUID.c_str(), c.ROLE_GUID.c_str());
  return pro == 0 && db == 0;
}

bool PrepareEnvironment(bool forCopy, const std::string& dbType, const std::string& tuneType) {
  // A clean environment is kept as it is and the arguments have no effect. A switch to another
  // database type therefore needs ResetReportEnvironment first.
  if (!ActiveConfig.ReportEnvDirty) return true;
  // The old environment is torn down before the new one is created. This also sets the dirty flag,
  // so an exception in one of the next steps leaves it set and the next call starts over.
  ResetReportEnvironment();
  InitZDAEnvironment();
  // Has to follow InitZDAEnvironment, which sets up the environment this flag belongs to, and
  // stands before the procedure that uses the copy's types.
  if (forCopy) ZDAEnvironment().CopySelection = true;
  bool ok = ReportProcs().SetEnvironmentProc && ReportProcs().SetEnvironmentProc(forCopy, dbType, tuneType);
  // Cleared only after success; a failed attempt is repeated by the next operation that needs the
  // environment.
  ActiveConfig.ReportEnvDirty = !ok;
  return ok;
}

}  // namespace

ReportProcedures& ReportProcs() {
  static ReportProcedures procs;
  return procs;
}

// Only stores the handlers. They take effect when InitReportCallbacks copies them, so this call
// has to come first.
void SetEngineToolHandlers(const ReportProcedures& tools) { Tools() = tools; }

bool InitReportCallbacks() {
  ReportProcedures& p = ReportProcs();
  p.SetEnvironmentProc = SetEnvironmentCall;
  p.ShowArcReportProc = ShowReportFile;
  p.PrintReportDialogProc = RunChosenTemplate;
  p.PrintReportProc = RunTemplateWithProgress;
  p.DesignReportProc = DesignTemplate;
  p.DesignNewReportProc = DesignNewReport;
  const ReportProcedures& t = Tools();
  p.CallFunctionProc = t.CallFunctionProc;
  p.ChangeFieldsProc = t.ChangeFieldsProc;
  p.Szv4Proc = t.Szv4Proc;
  p.CopyTableProc = t.CopyTableProc;
  p.CreateProProc = t.CreateProProc;
  p.OpenDatabaseProc = t.OpenDatabaseProc;
  p.CloseDatabaseProc = t.CloseDatabaseProc;
  p.AddTableProc = t.AddTableProc;
  p.GetNameByGUIDProc = t.GetNameByGUIDProc;
  p.GetParentCategoryProc = t.GetParentCategoryProc;
  return true;
}

// Leaves every entry empty. Callers therefore test an entry before they use it and give their
// failure answer when it is missing.
void DoneReportCallbacks() { ReportProcs() = ReportProcedures{}; }

// Nothing is rebuilt here: the dirty flag makes the next SetEnvironment do it.
bool ResetReportEnvironment() {
  DoneZDAEnvironment();
  ActiveConfig.ReportEnvDirty = true;
  return true;
}

// Returns the flag just given, not the earlier state, so the print operations switch back to true
// rather than to a remembered value.
bool SetReportInteractive(bool flag) {
  SetZDAAztecEnabled(flag);
  return flag;
}

int32_t ResolveReportCategory(std::string& guidText, int32_t& number, bool byGuid) {
  std::optional<base::Guid> guid = GuidOf(guidText);
  // Only a GUID reaches the catalog; any other text is left as it is.
  if (!guid || !ReportProcs().GetParentCategoryProc) return 0;
  int32_t result = ReportProcs().GetParentCategoryProc(*guid, number, byGuid ? 1 : 0);
  // The text is rewritten only for result 0 and then has the GUID's standard form. Text that is no
  // GUID also gives 0 but stays unchanged.
  if (result == 0) guidText = guid->text();
  return result;
}

int32_t RunDataTransfer(const std::string& mode, const std::string& s1, const std::string& s2, const std::string& s3,
                        intptr_t object, const std::string& s4, const std::string& s5, const std::string& s6,
                        const std::string& s7, int32_t k1, int32_t k2, int32_t k3) {
  (void)mode;
  (void)s2;
  (void)s3;
  ReportStoreHost& host = StoreHost();
  int32_t result = 0;
  host.ShowBusy(W("Выполняется перенос данных ..."));
  try {
    // The script function takes its arguments by position, so their order and the constant 0 in
    // fourth place belong to the call's contract. The object value is cut to 32 bits.
    result = int32_t(host.CallScriptWithArgs(
        "HBR_Upgrade", {XbsArg::Text(ActiveConfig.DbFolder), XbsArg::Text(s1), XbsArg::Text(ActiveConfig.APP_PATH),
                        XbsArg::Int(0), XbsArg::Int(int32_t(object)), XbsArg::Text(s4), XbsArg::Text(s5),
                        XbsArg::Text(s6), XbsArg::Text(s7), XbsArg::Int(k1), XbsArg::Int(k2), XbsArg::Int(k3)}));
  } catch (...) {
    // Failure and success both remove the busy window and bring the environment back, since
    // ReportService tears it down before a transfer. SetEnvironment handles ordinary errors of its
    // own, so the script's error is the one that travels on.
    host.HideBusy();
    TFastReportComm::SetEnvironment();
    throw;
  }
  host.HideBusy();
  TFastReportComm::SetEnvironment();
  return result;
}

namespace TFastReportComm {

// Carries the choice of a mode 2 dialog from SetTemplateDefault to PrintReportDefault, which reads
// it right after. A cancelled dialog stores a null GUID, so an older choice can't be printed by
// mistake.
base::Guid& LastChosenTemplate() {
  static base::Guid guid;
  return guid;
}

bool& LastChosenPreview() {
  static bool preview = true;
  return preview;
}

bool SetEnvironment() {
  return Guarded("SetEnvironment", false, [] {
    bool ok = PrepareEnvironment(false, {}, {});
    // Done on each successful call, even when the environment was already up, so the session
    // follows a change of the active node that did not set the dirty flag.
    if (ok && ZDAEnvironment().Session) SetZDASessionContext(ActiveConfig.ActiveNodeId);
    return ok;
  });
}

bool SetEnvironmentForCopy(const std::string& dbType, const std::string& tuneType) {
  return Guarded("SetEnvironment", false, [&] { return PrepareEnvironment(true, dbType, tuneType); });
}

// Looks for the user's row for this category and the current database, then for one with an empty
// database. False leaves both outputs as the caller set them, so callers initialise them first.
bool LoadReportDefault(const std::string& category, base::Guid& templateGuid, bool& preview) {
  return Guarded("LoadReportDefault", false, [&] {
    auto table = OpenUserDefaultRep();
    if (!table->Exists()) return false;
    const std::string user = ActiveConfig.UserCode, db = ActiveConfig.DB_WORK_GUID;
    bool found = false;
    try {
      if (!table->Open(DefaultRepCondition(user, category, db))) {
        table->Close();
        return false;
      }
      auto take = [&] {
        // A stored text that is no GUID leaves templateGuid unchanged while the row still counts
        // as found. PrintReportDefault therefore also tests the template for null.
        if (auto g = GuidOf(table->TemplateGuid())) templateGuid = *g;
        preview = table->Preview();
        found = true;
      };
      if (!table->Eof()) {
        take();
      } else if (table->Open(DefaultRepCondition(user, category, "")) && !table->Eof()) {
        // A default for every database: this database gets a row of its own with the same choice.
        take();
        table->Append({DefaultRepUserCode(user), templateGuid.text(), db, category, preview});
      }
    } catch (...) {
      // The table is closed before the error goes on to Guarded, which knows nothing of it.
      table->Close();
      throw;
    }
    table->Close();
    return found;
  });
}

// Mode 2 picks a template for one print and writes no choice to the table; the result goes to
// LastChosenTemplate and LastChosenPreview. In other modes a confirmed template is saved as the
// default or, when the user cleared the default mark, an existing row is removed.
void SetTemplateDefault(const std::string& category, int mode) {
  Guarded("SetTemplateDefault", 0, [&] {
    const std::string caption = mode == 2 ? W("Выберите шаблон для печати") : W("Укажите умалчиваемый шаблон");
    if (!SetEnvironment()) return 0;
    base::Guid templ;
    bool preview = true;
    // Lets the dialog start from the present default. If only a default for every database exists,
    // this call already adds a row for the current one, so the Eof test below then finds a row.
    LoadReportDefault(category, templ, preview);
    bool makeDefault = false;
    std::string name;
    base::Guid categoryOut;
    bool ok = SelectReportTemplate(category, templ, 1, name, preview, makeDefault, mode, caption, true, categoryOut,
                                   kNullGuidText);
    if (mode == 2) {
      LastChosenTemplate() = ok ? templ : base::Guid();
      LastChosenPreview() = preview;
      return 0;
    }
    // A cancelled dialog or a choice of no template leaves the stored default alone.
    if (!ok || templ.isNull()) return 0;
    auto table = OpenUserDefaultRep();
    const std::string user = ActiveConfig.UserCode, db = ActiveConfig.DB_WORK_GUID;
    try {
      if (!table->Open(DefaultRepCondition(user, category, db))) {
        table->Close();
        return 0;
      }
      // Without a row the choice is stored whatever makeDefault says. With a row, makeDefault
      // decides between updating and deleting it.
      if (table->Eof()) {
        table->Append({DefaultRepUserCode(user), templ.text(), db, category, preview});
      } else if (makeDefault) {
        table->Edit(templ.text(), preview);
        // The number of the updated row is remembered so that the loop stops if the cursor still
        // stands on it or comes back to it, instead of deleting the row just written.
        const int64_t kept = table->RecNo();
        table->Next();
        // One row per user, category and database: further matches go.
        while (!table->Eof() && table->RecNo() != kept) table->Delete();
      } else {
        table->Delete();
      }
    } catch (...) {
      table->Close();
      throw;
    }
    table->Close();
    return 0;
  });
}

// Prints the user's default template for a category and asks for one when none is stored. True
// means that a template was settled, either stored or chosen; the print procedure's own code is
// not part of the answer. A variant that is no GUID becomes a null GUID, whereas a bad category
// ends the call.
bool PrintReportDefault(const std::string& category, const std::string& variant, int mode) {
  return Guarded("PrintReportDefault", false, [&] {
    base::Guid templ;
    base::Guid variantGuid = GuidOf(variant).value_or(base::Guid());
    std::optional<base::Guid> categoryGuid = GuidOf(category);
    if (!categoryGuid) return false;
    if (!SetEnvironment()) return false;
    bool preview = true;
    bool result = LoadReportDefault(category, templ, preview);
    if (result) {
      // Needed on this branch only: without a default, the selection dialog's path has already set
      // the category.
      SetZDACategory(*categoryGuid);
    } else {
      SetTemplateDefault(category, mode);
      if (mode == 2) {
        // A print for this time only follows the dialog's preview box.
        templ = LastChosenTemplate();
        preview = LastChosenPreview();
        result = !templ.isNull();
      } else {
        // The dialog saved its choice in the table, so reading it again yields the template, or
        // false after a cancel.
        result = LoadReportDefault(category, templ, preview);
      }
    }
    if (result && !templ.isNull() && ReportProcs().PrintReportProc) {
      SetReportInteractive(false);
      try {
        ReportProcs().PrintReportProc(&templ, preview ? 1 : 0, variantGuid, ShellVM());
      } catch (...) {
        // The flag is shared state. Without this step a failed print would leave it off for later
        // reports.
        SetReportInteractive(true);
        throw;
      }
      SetReportInteractive(true);
    }
    return result;
  });
}

// One entry for two dialogs: kind 2 picks a category, other kinds a template, with folders offered
// too for kind 3. Modes 0 and 2 demand a choice, and mode 2 also hides the check boxes. An invalid
// category or a failed environment returns before any output is touched.
bool SelectReportTemplate(const std::string& category, base::Guid& templateGuid, int kind, std::string& name,
                          bool& preview, bool& makeDefault, int mode, const std::string& caption, bool checkBoxes,
                          base::Guid& categoryOut, const std::string& itemFilter) {
  return Guarded("SelectReportTemplate", false, [&] {
    const bool boxes = mode == 2 ? false : checkBoxes;
    const bool allowNone = mode != 0 && mode != 2;
    std::string title = caption;
    if (title.empty()) title = kind == 2 ? W("Выберите категорию для печати") : W("Выберите шаблон для печати");
    std::optional<base::Guid> categoryGuid = GuidOf(category);
    if (!categoryGuid || !SetEnvironment()) return false;
    if (kind == 2) {
      CategoryChoice choice;
      choice.category = *categoryGuid;
      choice.name = name;
      choice.checkBoxes = boxes;
      choice.caption = title;
      bool ok = StoreHost().SelectCategory(choice);
      // The category dialog changes the outputs only when confirmed, and never the template,
      // preview or makeDefault.
      if (ok) {
        categoryOut = choice.category;
        name = choice.name;
      }
      return ok;
    }
    SetZDACategory(*categoryGuid);
    TemplateChoice choice;
    choice.category = *categoryGuid;
    choice.templateGuid = templateGuid;
    choice.name = name;
    choice.itemFilter = itemFilter;
    choice.folderChoice = kind == 3;
    choice.allowNone = allowNone;
    choice.preview = preview;
    choice.checkBoxes = boxes;
    choice.caption = title;
    bool ok = StoreHost().SelectReportTemplate(choice);
    // The dialog hands back what it held, chosen or not.
    categoryOut = choice.category;
    templateGuid = choice.templateGuid;
    name = choice.name;
    preview = choice.preview;
    // Unlike the values above, this one counts only with a confirmed dialog, so a cancel can't ask
    // for a default to be stored.
    makeDefault = ok && choice.makeDefault;
    return ok;
  });
}

// startCategory sets the environment's category, while chosen is the entry the dialog starts with.
// If chosen holds no GUID, the dialog starts from a null one. Both outputs change only on success.
bool ZDA_SelectCategory(const std::string& startCategory, const std::string& caption, std::string& chosen,
                        std::string& name, bool checkBoxes) {
  return Guarded("ZDA_SelectCategory", false, [&] {
    std::optional<base::Guid> start = GuidOf(startCategory);
    if (!start || !SetEnvironment()) return false;
    SetZDACategory(*start);
    CategoryChoice choice;
    choice.category = GuidOf(chosen).value_or(base::Guid());
    choice.name = name;
    choice.folderChoice = true;
    choice.checkBoxes = checkBoxes;
    choice.caption = caption.empty() ? W("Выберите категорию для печати") : caption;
    if (!StoreHost().SelectCategory(choice)) return false;
    chosen = choice.category.text();
    name = choice.name;
    return true;
  });
}

int32_t RunReportDesigner(const std::string& category, const std::string& templ, const std::string& variant,
                          int32_t runMode) {
  return Guarded("RunReportDesigner", int32_t(-1), [&]() -> int32_t {
    base::Guid variantGuid = GuidOf(variant).value_or(base::Guid());
    std::optional<base::Guid> categoryGuid = GuidOf(category);
    if (!categoryGuid || !SetEnvironment()) return -1;
    SetZDACategory(*categoryGuid);
    // 38 is the length of a GUID text with braces: 32 hex digits, 4 hyphens and 2 braces. Such a
    // text opens an existing template, and gives -1 if it can't be parsed; a text of another
    // length, or the null GUID, starts a new report.
    if (templ.size() == 38 && templ != kNullGuidText) {
      std::optional<base::Guid> templateGuid = GuidOf(templ);
      if (!templateGuid || !ReportProcs().DesignReportProc) return -1;
      return ReportProcs().DesignReportProc(&*templateGuid, &variantGuid, uint8_t(runMode), ShellVM());
    }
    if (!ReportProcs().DesignNewReportProc) return -1;
    return ReportProcs().DesignNewReportProc(&variantGuid, uint8_t(runMode), ShellVM());
  });
}

int32_t PrintReportDialog(const std::string& category, const std::string& unused, bool keepPreviews) {
  (void)unused;
  return Guarded("PrintReportDialog", int32_t(-1), [&]() -> int32_t {
    std::optional<base::Guid> categoryGuid = GuidOf(category);
    if (!categoryGuid || !SetEnvironment() || !ReportProcs().PrintReportDialogProc) return -1;
    // Switched off only after all the checks, so the early return above has nothing to restore.
    SetReportInteractive(false);
    int32_t result;
    try {
      result = ReportProcs().PrintReportDialogProc(&*categoryGuid, keepPreviews ? 1 : 0, ShellVM());
    } catch (...) {
      SetReportInteractive(true);
      throw;
    }
    SetReportInteractive(true);
    return result;
  });
}

}  // namespace TFastReportComm

// ---- The request handler's services ---------------------------------------------------------------

namespace {

// Requests carry GUIDs as 16 raw bytes in a string. Any other length, an empty string included,
// means a null GUID.
base::Guid GuidFromBytes(const std::string& bytes) {
  if (bytes.size() != 16) return base::Guid();
  return base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string GuidBytes(const base::Guid& g) {
  auto b = g.bytes();
  // The explicit length matters: a GUID may contain zero bytes, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

// Input comes from r, which stays constant, and outputs go into caller, so the cases work on local
// copies and write them back. The meaning of the answer depends on the number: 0 is success for
// sub 0 but failure or nothing done for most tools.
intptr_t ReportService(int sub, const TTHVar& r, TTHVar& caller) {
  ReportProcedures& p = ReportProcs();
  switch (sub) {
    case 0: {
      // Null when the report ran, else an error text that stays valid until the next request.
      static std::string error;
      error.clear();
      base::Guid templ = GuidFromBytes(r.Str6);
      // Handles its errors here rather than through Guarded because the message itself is the
      // answer.
      try {
        if (!p.PrintReportProc) error = W("Отчеты недоступны");
        else if (p.PrintReportProc(&templ, r.Flag1 ? 1 : 0, GuidFromBytes(r.Str7), ShellVM()) != 0)
          error = W("Отчет не сформирован");
      } catch (const data::AbortError&) {
        error = W("Отчет не сформирован");  // its data source has shown why
      } catch (const std::exception& e) {
        error = e.what();
        ReportException(e, "TFastReportComm.PrintReport");
      }
      return error.empty() ? 0 : reinterpret_cast<intptr_t>(error.c_str());
    }
    case 1: return TFastReportComm::PrintReportDialog(r.Str1, r.Str2, r.Flag1);
    case 2: {
      std::string chosen = r.Str2, name = r.Str3;
      bool ok = TFastReportComm::ZDA_SelectCategory(r.Str1, r.Str4, chosen, name, r.Int1 != 0);
      // Written back after a cancel too; chosen and name then still hold the request's values.
      caller.Str2 = chosen;
      caller.Str3 = name;
      return ok ? 1 : 0;
    }
    case 3: {
      base::Guid templ = GuidFromBytes(r.Str6), categoryOut = GuidFromBytes(r.Str7);
      std::string name = r.Str2;
      bool preview = r.Flag1, makeDefault = false;
      bool ok = TFastReportComm::SelectReportTemplate(r.Str1, templ, r.Int1, name, preview, makeDefault, r.Int6,
                                                      r.Str3, r.Opt1, categoryOut, r.Str4);
      caller.Str2 = name;
      caller.Flag1 = preview;
      caller.Flag2 = makeDefault;
      caller.Str6 = GuidBytes(templ);
      caller.Str7 = GuidBytes(categoryOut);
      return ok ? 1 : 0;
    }
    // Mode 1 allows an empty choice and saves a confirmed template as the default.
    case 4: TFastReportComm::SetTemplateDefault(r.Str1, 1); return 0;
    case 5: {
      std::optional<base::Guid> g = GuidOf(r.Str1);
      std::string name = r.Str2;
      bool ok = g && p.GetNameByGUIDProc && p.GetNameByGUIDProc(*g, r.Flag1 ? 1 : 0, name);
      caller.Str2 = name;
      return ok ? 1 : 0;
    }
    case 6: {
      std::string text = r.Str1;
      int32_t number = int32_t(r.Obj);
      int32_t result = ResolveReportCategory(text, number, r.Flag1);
      caller.Str1 = text;
      caller.Obj = number;
      return result;
    }
    case 7:
    case 8:
      // The environment goes down before the transfer starts; RunDataTransfer sets it up again at
      // its end. DataUpgradeVariant, when set, runs in its place with the same arguments, and sub
      // 7 and 8 differ only in the mode text.
      ResetReportEnvironment();
      return (DataUpgradeVariant ? DataUpgradeVariant : RunDataTransfer)(sub == 7 ? "2" : "1", r.Str1, r.Str2, r.Str3, r.Obj, r.Str4, r.Str5, r.Str6, r.Str7,
                             r.Int1, r.Int2, r.Int3);
    // A tool the table lacks ran nothing: 0, never the success answer.
    case 10: return p.AddTableProc ? p.AddTableProc(r.Str1) : 0;
    case 11: return p.CloseDatabaseProc ? p.CloseDatabaseProc(r.Str1) : 0;
    case 12: return p.OpenDatabaseProc ? p.OpenDatabaseProc(r.Str1, r.Str2) : 0;
    case 13: return p.CreateProProc ? p.CreateProProc() : 0;
    case 14: return p.CopyTableProc ? p.CopyTableProc(r.Str1, r.Str2, r.Obj, r.Str3) : 0;
    case 15: return p.Szv4Proc ? p.Szv4Proc(r) : 0;
    case 16: return p.ChangeFieldsProc ? p.ChangeFieldsProc(r.Str1, r.Obj) : 0;
    case 17:
      if (!p.ShowArcReportProc) return 0;
      return Guarded("ShowArcReport", intptr_t(0), [&] { return intptr_t(p.ShowArcReportProc(r.Str1, ShellVM())); });
    case 18: return p.CallFunctionProc ? p.CallFunctionProc(r.Str1, r.Str2, r.Str3) : 0;
    case 19: {
      // A template straight into a file: 1 when written; the reason for a failure is shown.
      base::Guid templ = GuidFromBytes(r.Str6);
      return Guarded("PrintReportToFile", intptr_t(0), [&] {
        // RunTemplateToFile reports success as 0, which is turned round here so that 1 means
        // written.
        return intptr_t(RunTemplateToFile(&templ, r.Str1, GuidFromBytes(r.Str7), ShellVM()) == 0 ? 1 : 0);
      });
    }
    default: return 0;
  }
}

namespace {

// The template choice of the designer command and of the copy export: a template or a folder of
// the store from `category`, only entries that `filter` admits, no check boxes, a choice required.
bool ChooseTemplateForDesigner(const std::string& category, const std::string& filter, std::string* templateGuid,
                               std::string* categoryGuid, std::string* name) {
  base::Guid templ, categoryOut;
  std::string chosenName;
  bool preview = false, makeDefault = false;
  // Kind 3 offers folders as well as templates, and mode 0 rules out an empty choice. After a
  // cancel the caller's outputs are untouched; a null pointer marks an output the caller does not
  // want.
  if (!TFastReportComm::SelectReportTemplate(category, templ, 3, chosenName, preview, makeDefault, 0, "", false,
                                             categoryOut, filter))
    return false;
  if (templateGuid) *templateGuid = templ.text();
  if (categoryGuid) *categoryGuid = categoryOut.text();
  if (name) *name = chosenName;
  return true;
}

}  // namespace

// Meant to run once at start, before the console calls InitReportCallbacks, because the tool
// handlers and environment hooks must be in place by then.
void InstallReportStore() {
  SetZDAEnvironmentHooks(SetupReportEnvironment, TeardownReportEnvironment);
  SetEngineToolHandlers(EngineToolHandlers());
  ShellNeighbours& n = Neighbours();
  // The report module's objects, functions and export filters come and go with the console.
  n.InitReportCallbacks = [] {
    StartReportModule();
    // The report windows' help: the program's help file, or where it belongs (F1 asks for it).
    const std::string help = FindHelpFile();
    report::TfrPreviewForm::HelpFile() = help.empty() ? DefaultHelpFile() : help;
    return InitReportCallbacks();
  };
  n.DoneReportCallbacks = [] {
    // The table is emptied first, so no entry can be called through it while the report module
    // shuts down.
    DoneReportCallbacks();
    EndReportModule();
  };
  n.ResetReportEnvironment = [] { ResetReportEnvironment(); };
  n.SetReportEnvironment = TFastReportComm::SetEnvironment;
  n.SetEnvironmentForCopy = TFastReportComm::SetEnvironmentForCopy;
  ReportHooks& h = n.Reports;
  h.PrintReportDefault = [](const std::string& s1, const std::string& s2, int32_t mode) {
    return int32_t(TFastReportComm::PrintReportDefault(s1, s2, mode) ? 1 : 0);
  };
  h.RunDesigner = TFastReportComm::RunReportDesigner;
  h.SelectTemplate = [](const std::string& category, const std::string& filter, std::string* templ,
                        std::string* categoryOut) {
    return ChooseTemplateForDesigner(category, filter, templ, categoryOut, nullptr);
  };
  n.SelectTemplateForCopy = [](std::string* templ, std::string* category, std::string* name) {
    return ChooseTemplateForDesigner(kNullGuidText, "RA", templ, category, name);
  };
  h.PrintReportDialog = TFastReportComm::PrintReportDialog;
  h.SetInteractive = [](bool flag) { SetReportInteractive(flag); };
  h.SetTemplateDefault = TFastReportComm::SetTemplateDefault;
  h.RunTemplate = [](const std::string& guid, int32_t n, const std::string& guid2, DynVMSession*) {
    std::optional<base::Guid> templ = GuidOf(guid);
    // A bad GUID or an empty table ends the call silently. There is no Guarded here, so an error
    // while printing reaches the hook's caller.
    if (!templ || !ReportProcs().PrintReportProc) return;
    ReportProcs().PrintReportProc(&*templ, n != 0, GuidOf(guid2).value_or(base::Guid()), ShellVM());
  };
  h.Service = ReportService;
  h.CreateWaitForm = []() -> QDialog* {
    // The window active at the moment of the call, or null when the application has none.
    QWidget* main = QApplication::activeWindow();
    return new TWaitFRForm(main);
  };
  // The report side reaches the data-access environment through the store.
  GetReportNeighbours().environment = &TheStoreReportEnvironment();
  GetReportNeighbours().callScriptFunction = [](const std::string& name) { return xbsCallText(0, name); };
  GetReportNeighbours().vmSession = VMSessionOf;
  DataSourceCatalog() = ChooseDataSourceName;
}

}  // namespace zorv
