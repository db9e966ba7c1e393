/*
 * Gathers helpers that hand the session's settings to scripts, start programs, test paths and
 * GUIDs, look up rights and table fields, and drive the report wait window. Most of them read
 * ActiveConfig and the connections of DM, so they give useful answers only once those are filled.
 * LoadSubsystemTable has to run before BuildMainFunctionBlock, which otherwise puts an empty
 * subsystem code into the block. Failures are mostly logged and turned into an empty or negative
 * result, so callers test the return value instead of catching.
 */
#include "shell/core/BaseUnit.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <filesystem>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/ui/numbers.h"
#include "platform/base/process.h"
#include "platform/sql/literal.h"
#include "platform/ui/dispatcher.h"
#include "platform/xbase/literal.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ShellModule.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

// Guards the table below, which SetSubsystemTable replaces and GetCodeARM_by_SubSystemGuid
// searches.
std::mutex subsystemsMutex;
std::vector<std::pair<std::string, std::string>> subsystems;  // code, GUID

// The rows of a temporary table the server made for a query (the server removes the file).
std::vector<std::vector<std::string>> ReadServerTable(TZrvConnection& cnn, const std::string& sql,
                                                      const std::vector<std::string>& fields) {
  std::vector<std::vector<std::string>> rows;
  std::string file = base::trimmed(cnn.zs_GetSQLTMP(sql));
  // An empty name or a file that is not found gives no rows, which the caller cannot tell from a
  // query that matched nothing.
  if (file.empty() || !base::findExisting(base::toLinuxPath(file))) return rows;
  TZorvTable t;
  t.SetTableName(base::toLinuxPath(file));
  t.SetReadOnly(true);
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) {
    std::vector<std::string> row;
    for (const auto& f : fields) row.push_back(base::trimmed(t.FieldByName(f).AsString()));
    rows.push_back(std::move(row));
  }
  t.Close();
  return rows;
}

// The QPointer turns null by itself when the dialog is deleted, so testing it shows whether a wait
// window exists.
QPointer<QDialog>& WaitForm() {
  static QPointer<QDialog> form;
  return form;
}

}  // namespace

std::string BuildMainFunctionBlock(const std::string& params, const std::string& nodeId, const std::string& svrid) {
  const TActiveConfig& c = ActiveConfig;
  // The script function takes these sixteen values by position, so their order is part of the
  // call; nodeId is passed twice on purpose of that layout, as the twelfth and the fifteenth
  // value.
  const std::string values[] = {std::to_string(c.MainWnd),
                                params,
                                c.DB_PRO_PATH,
                                c.DB_WORK_GUID,
                                YesNo(c.LocalServer),
                                c.APP_PATH,
                                c.DbFolder,
                                c.TempPath,
                                c.SERVER_USER,
                                "gl_book",
                                c.ROLE_GUID,
                                nodeId,
                                GetCodeARM_by_SubSystemGuid(svrid),
                                svrid,
                                nodeId,
                                "Y"};
  std::string block = "{ || Zorv5_Main_Function(";
  for (size_t i = 0; i < std::size(values); ++i) block += (i ? ", " : "") + xbase::stringLiteral(values[i]);
  return block + ") }";
}

std::optional<std::string> MainFunctionCommand() {
  const TActiveConfig& c = ActiveConfig;
  const std::string values[] = {c.DB_PRO_PATH, c.DB_WORK_GUID, YesNo(c.LocalServer), c.APP_PATH,
                                c.DbFolder,    c.TempPath,     c.UserId,             c.ROLE_GUID,
                                c.DB_WORK_NAME, c.DB_WORK_TYPE, HostProgramName(),   c.DB_WORK_TYPETUNE};
  std::string command = "bsys.bdll gcMainFunction";
  for (const std::string& v : values) {
    // Double quotes are preferred, single quotes serve a value that holds a double one, and 0
    // marks a value with both. So a"b becomes 'a"b', while a"b'c makes the whole command nullopt.
    char quote = v.find('"') == std::string::npos ? '"' : v.find('\'') == std::string::npos ? '\'' : 0;
    if (!quote) return std::nullopt;
    command += ' ';
    command += quote;
    command += v;
    command += quote;
  }
  return command;
}

intptr_t RunBDLL(const std::string& command) {
  try {
    // Only the Program form sets the session up here. In another form RTVM must already exist, or
    // the throw below ends in the log and -1.
    if (CurrentShellForm() == ShellForm::Program) InitGrayMashine();
    if (!ActiveConfig.RTVM) throw std::runtime_error(W("нет сессии сценариев"));
    // A RunBdllFunction pointer set in Ext takes precedence over the function linked into the
    // program.
    auto run = Ext.RunBdllFunction ? Ext.RunBdllFunction : &::RunBdllFunction;
    return run(ActiveConfig.RTVM, command.c_str());
  } catch (const std::exception& e) {
    LogError("InitGrayMashine: " + std::string(e.what()));
    return -1;
  }
}

intptr_t RunBDLL() {
  auto command = MainFunctionCommand();
  if (!command) {
    LogError("InitGrayMashine: " + W("значение содержит оба вида кавычек"));
    return -1;
  }
  return RunBDLL(*command);
}

void SetSubsystemTable(std::vector<std::pair<std::string, std::string>> codeAndGuid) {
  std::lock_guard lock(subsystemsMutex);
  subsystems = std::move(codeAndGuid);
}

void LoadSubsystemTable() {
  try {
    if (!DM || !DM->ZrvCnnPro.Active()) return;
    std::vector<std::pair<std::string, std::string>> table;
    for (auto& row : ReadServerTable(DM->ZrvCnnPro, "select arm, guid from subsystem", {"ARM", "GUID"}))
      table.emplace_back(row[0], row[1]);
    // The rows are read before the mutex is taken, and an exception during the read leaves the
    // previous table in place.
    SetSubsystemTable(std::move(table));
  } catch (const std::exception& e) {
    LogError("LoadSubsystemTable: " + std::string(e.what()));
  }
}

std::string GetCodeARM_by_SubSystemGuid(const std::string& guid) {
  std::lock_guard lock(subsystemsMutex);
  // The GUID is compared as exact text, so another letter case does not match; an unknown GUID
  // gives an empty code.
  for (const auto& [code, id] : subsystems)
    if (id == guid) return code;
  return {};
}

int RunProc(const std::vector<std::string>& argv, bool wait, bool /*show*/) {
  try {
    std::string error;
    base::ChildProcess child = base::ChildProcess::start(argv, &error);
    if (!child.started()) {
      LogError("RunProc: " + error);
      return -1002;
    }
    if (wait) {
      // The loop keeps handling Qt events and dispatcher requests while it waits, so the windows
      // stay alive. Handlers can therefore run, and call back into the shell, before RunProc
      // returns.
      while (child.poll() == -1 && !child.ended()) {
        QApplication::processEvents();
        ui::processRequests();
        base::sleepMs(1);
      }
    } else {
      child.poll();
    }
    if (!child.ended()) return 259;
    // A negative code from a child that has ended is reported as -1002 too, the same answer as a
    // failed start.
    return child.poll() < 0 ? -1002 : child.poll();
  } catch (const std::exception& e) {
    LogError("RunProc: " + std::string(e.what()));
    return -1002;
  }
}

bool CheckValidPath(const std::string& path) {
  try {
    auto without = [](std::string s, char ch) {
      s.erase(std::remove(s.begin(), s.end(), ch), s.end());
      return s;
    };
    std::string s = base::trimmed(without(base::trimmed(without(base::trimmed(path), '\\')), '/'));
    return without(s, '.').empty();
  } catch (const std::exception& e) {
    LogError("MainUnit.CheckValidPath: " + std::string(e.what()));
    return false;
  }
}

bool IsAbsolutePath(const std::string& path) {
  if (base::trimmed(path).empty()) return false;
  // The blank test above used a trimmed copy, but these tests see the path as given. "C:\x" and
  // "/srv" pass; " C:\x" fails for its leading blank, and "C:/x" fails because the third character
  // must be a backslash.
  if (path.rfind("\\\\", 0) == 0 || path[0] == '/') return true;
  return path.size() >= 3 && path[1] == ':' && path[2] == '\\';
}

bool HasReadOnlyFiles(const std::string& folder, const std::vector<std::string>& /*masks*/, bool showProgress) {
  std::vector<std::string> files;
  auto* main = showProgress ? MainConsole() : nullptr;
  if (main) main->ProgressInit(W("Создание списка файлов для проверки"), 3000);
  ListFiles(folder, &files, false);
  if (main) main->ProgressInit(W("Проверка файлов предприятия"), int64_t(files.size()));
  bool found = false;
  for (size_t i = 0; i < files.size() && !found; ++i) {
    // Any failure of access counts, including a file that vanished after the listing. The first
    // hit ends the loop.
    found = ::access(files[i].c_str(), W_OK) != 0;
    if (main) main->ProgressUpdate(int64_t(i + 1));
  }
  if (main) main->ProgressHide();
  return found;
}

bool StrToGuid(const std::string& text, std::string* normalised) {
  auto g = base::Guid::parse(text);
  // On a text that does not parse, the caller's string is left as it was.
  if (g && normalised) *normalised = g->text();
  return g.has_value();
}

std::string ExtractGuid(const std::string& text) {
  for (size_t p = text.find('{'); p != std::string::npos; p = text.find('{', p + 1))
    if (p + 38 <= text.size() && base::isGuidText(text.substr(p, 38))) return text.substr(p, 38);
  return {};
}

std::string RoleActionQuery(const std::string& subsystemCode, const std::string& roleGuid) {
  // The key is "11" followed by the code in upper case, so code "ab" looks for "11AB".
  return "SELECT G.Action FROM grantv G, RolesRight R WHERE G.VKey==" + sql::foxString("11" + base::upper1251(subsystemCode)) +
         " AND G.ALLOWED=1 AND G.IDTR==R.ID AND R.ID_ROLES==" + sql::foxString(roleGuid) + " AND R.Allowed=1";
}

std::string GetRoleAction(const std::string& subsystemCode) {
  try {
    if (!DM || !DM->ZrvCnn.Active()) return {};
    auto rows = ReadServerTable(DM->ZrvCnn, RoleActionQuery(subsystemCode, ActiveConfig.ROLE_GUID), {"ACTION"});
    // Only the first row counts; its single element is the one requested field, ACTION.
    return rows.empty() ? std::string() : rows[0][0];
  } catch (const std::exception& e) {
    LogError("GetRoleAction: " + std::string(e.what()));
    return {};
  }
}

std::string GetTableFieldValue(const std::string& table, const std::string& field, bool useProConnection,
                               const std::string& whereClause) {
  try {
    if (!DM) return {};
    TZorvTable t;
    t.SetZorvConnection(useProConnection ? &DM->ZrvCnnPro : &DM->ZrvCnn);
    // The word "where" is added here, so the caller passes the bare condition; an empty one
    // selects from the whole table.
    if (!t.OpenTmpTable(table, whereClause.empty() ? std::string() : "where " + whereClause)) return {};
    t.First();
    std::string value = t.Eof() ? std::string() : base::trimmed(t.FieldByName(field).AsString());
    t.Close();
    return value;
  } catch (...) {
    ReportException("GetTableFieldValue");
    return {};
  }
}

uint8_t GetReportGuidForCopy(char* outTemplate, size_t templateCapacity, char* outCategory, size_t categoryCapacity,
                             char* outName, size_t nameCapacity, const char* s1, const char* s2) {
  ShellNeighbours& n = Neighbours();
  uint8_t result = 0;
  try {
    // The report environment is shared state. It is cleared before the choice and again at the
    // end, also after a logged exception, so nothing of this copy stays behind.
    n.ResetReportEnvironment();
    std::string tmpl, category, name;
    if (n.SetEnvironmentForCopy(s1 ? s1 : "", s2 ? s2 : "") && n.SelectTemplateForCopy(&tmpl, &category, &name)) {
      // The strict comparison leaves room for the closing zero: a 38-character GUID needs a
      // capacity of at least 39. All three values are tested before the first copy, so the buffers
      // are never filled in part.
      auto fits = [](const std::string& v, char* out, size_t cap) { return out && v.size() < cap; };
      if (fits(tmpl, outTemplate, templateCapacity) && fits(category, outCategory, categoryCapacity) &&
          fits(name, outName, nameCapacity)) {
        std::memcpy(outTemplate, tmpl.c_str(), tmpl.size() + 1);
        std::memcpy(outCategory, category.c_str(), category.size() + 1);
        std::memcpy(outName, name.c_str(), name.size() + 1);
        result = 1;
      }
    }
  } catch (const std::exception& e) {
    LogError("GetReportGuidForCopy: " + std::string(e.what()));
  }
  n.ResetReportEnvironment();
  return result;
}

void StartWaitFRForm() {
  ui::send([] {
    QApplication::processEvents();
    // Tested after the pending events, which may themselves have opened the window. Calls are not
    // counted: a second start does nothing, and one stop closes the window.
    if (WaitForm()) return;
    if (QDialog* form = Neighbours().Reports.CreateWaitForm()) {
      form->show();
      form->repaint();
      WaitForm() = form;
      return;
    }
    auto* form = new QDialog(nullptr, Qt::Dialog);
    form->setObjectName("WaitFRForm");
    form->setWindowTitle(base::toQString(W("Формирование данных")));
    auto* layout = new QVBoxLayout(form);
    layout->addWidget(new QLabel(base::toQString(W("Выполняется запрос данных")), form));
    auto* busy = new QProgressBar(form);
    busy->setRange(0, 0);  // runs without end
    layout->addWidget(busy);
    form->move(form->pos() + QPoint(0, 10));
    form->show();
    // Paints at once instead of waiting for the event loop, which the caller's work may keep from
    // running.
    form->repaint();
    WaitForm() = form;
  });
}

void StopWaitFRForm() {
  // Without a window this deletes a null pointer, which does nothing; afterwards the QPointer is
  // null and a new start can open another.
  ui::send([] { delete WaitForm().data(); });
}

bool WaitFRFormShown() {
  return ui::sendFor([] { return !WaitForm().isNull(); }, false);
}

}  // namespace zorv
