#include "xrights.h"

#include <algorithm>
#include <cctype>

#include "appserver.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "xutil.h"

namespace zorv {

namespace {

using namespace std::string_view_literals;

// The workplace tree's administration commands.
constexpr std::string_view kEnterpriseCard[] = {"newenterprise"sv, "editenterprise"sv, "extractenterprise"sv};
constexpr std::string_view kRemoval[] = {"delenterprise"sv, "newenterprise"sv, "extractenterprise"sv};
constexpr std::string_view kArchive[] = {"arcenterprise"sv};
constexpr std::string_view kRestore[] = {"extractenterprise"sv};
constexpr std::string_view kReindex[] = {"reindex"sv};
constexpr std::string_view kFolderLock[] = {"reindex"sv, "arcenterprise"sv};

struct ProcedureRow {
  std::string_view name;  // upper case, without "SP\"
  std::span<const std::string_view> tasks;
};

// The report store's writes: the designer's save, rename, delete and filing of templates, and the
// catalogue they are filed in, its categories and data sources (a category's removal takes the
// templates filed nowhere else with it).
constexpr std::string_view kTemplateWrites[] = {
    "PRO_REPTEMPL_INSERT"sv,   "PRO_REPTEMPL_UPDATE"sv,   "PRO_REPTEMPL_DELETE"sv,   "PRO_REPTEMPL_UPDATECATEGORY"sv,
    "PRO_CATEGORY_INSERT"sv,   "PRO_CATEGORY_UPDATE"sv,   "PRO_CATEGORY_DELETE"sv,   "PRO_DATASOURCE_INSERT"sv,
    "PRO_DATASOURCE_UPDATE"sv, "PRO_DATASOURCE_DELETE"sv, "PRO_DATASOURCE_UPDATECATEGORY"sv};

// The registration writes the enterprise (a connected folder that fails is removed again, so the
// card may remove too); the archive drops links to users that are gone; the restore clears the
// branches of a restored enterprise; the reindex window reads the databases and applications.
constexpr ProcedureRow kProcedures[] = {
    {"CRNEWENT", kEnterpriseCard},    {"DELETEENT", kRemoval},          {"SYNCUSERS", kArchive},
    {"DELETEFROMTABLE", kRestore},    {"GETLBLREINDEX", kReindex},      {"GETSUBSYSTEMSREINDEX", kReindex},
};

// The register's own tables: the enterprise card writes `label`; the others only the administrator
// (users never: the server's own user administration writes it).
constexpr std::string_view kRegisterTables[] = {"ROLES"sv,     "USERROLES"sv, "ROLESRIGHT"sv, "TREESTCT"sv, "SUBSYSTEM"sv,
                                                "SVRGROUPS"sv, "BRANCHTUNE"sv, "ENTTYPE"sv,   "USERS"sv};

// The report store's tables that the desktop writes only through its procedures: templates (the
// designer's save), archived forms and their values, and each user's dialog values (his own alone).
// A hand-back or row change would pass by those procedures' limits.
constexpr std::string_view kReportStoreTables[] = {"REPTEMPL"sv, "FORMARC"sv, "ARCVALUE"sv, "DLGVALUE"sv};

// A table as a client names it ("  zorv5pro!UserDefaultRep"): upper case, without its database.
std::string plainTableName(std::string_view table) {
  std::string name = base::asciiUpper(base::trimBlanks(table));
  if (auto bang = name.find('!'); bang != std::string::npos) name = name.substr(bang + 1);
  return name;
}

}  // namespace

std::optional<AdminRule> procedureRule(std::string_view call) {
  const std::string name = base::procedureCallName(call);
  for (const ProcedureRow& p : kProcedures)
    if (p.name == name) return AdminRule{p.name, p.tasks};
  for (std::string_view t : kTemplateWrites)
    if (t == name) return AdminRule{t, {}, true};
  return std::nullopt;
}

std::optional<AdminRule> tableChangeRule(std::string_view table) {
  const std::string name = plainTableName(table);
  if (name == "LABEL") return AdminRule{"label", kEnterpriseCard};
  using Tables = std::span<const std::string_view>;
  for (Tables tables : {Tables(kRegisterTables), Tables(kReportStoreTables)})
    for (std::string_view t : tables)
      if (t == name) return AdminRule{t, {}};
  return std::nullopt;
}

std::string_view rowOwnerField(std::string_view table) {
  const std::string name = plainTableName(table);
  return name == "USERDEFAULTREP" ? "USERCODE"sv : std::string_view();
}

std::optional<AdminRule> queryReadRule(std::string_view sql) {
  // By word: a statement reaches a table only by its name (paths are refused before), so a name
  // in a literal is refused too, which costs nothing.
  const std::string text = base::asciiUpper(sql);
  auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  for (std::size_t at = text.find("DLGVALUE"); at != std::string::npos; at = text.find("DLGVALUE", at + 1))
    if ((at == 0 || !word(text[at - 1])) && (at + 8 >= text.size() || !word(text[at + 8])))
      return AdminRule{"dlgvalue", {}};
  return std::nullopt;
}

AdminRule reindexRule() { return AdminRule{"Srv_Reindex", kReindex}; }

AdminRule folderLockRule() { return AdminRule{"database lock", kFolderLock}; }

bool allows(const AdminRule& rule, std::span<const std::string> allowed) {
  for (std::string_view t : rule.tasks)
    if (std::find(allowed.begin(), allowed.end(), t) != allowed.end()) return true;
  return false;
}

std::string refusalText(const AdminRule& rule, std::string_view road) {
  if (rule.designer)
    return strformat(w1251("Отказано в доступе: %s. Работа с дизайнером запрещена администратором.").c_str(),
                     std::string(road).c_str());
  if (rule.tasks.empty())
    return strformat(w1251("Отказано в доступе: %s доступно только администратору").c_str(), std::string(road).c_str());
  std::string tasks;
  for (std::string_view t : rule.tasks) tasks += (tasks.empty() ? "" : ", ") + std::string(t);
  return strformat(w1251("Отказано в доступе: %s доступно только администратору и ролям с правом на задачу "
                         "администрирования (%s)")
                       .c_str(),
                   std::string(road).c_str(), tasks.c_str());
}

}  // namespace zorv
