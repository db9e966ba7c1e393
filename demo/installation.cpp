#include "installation.h"

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "catalogue.h"
#include "dbfwrite.h"
#include "demo/reports/reftables.h"
#include "pricelabels.h"
#include "printrequests.h"
#include "procedures.h"
#include "reportcatalog.h"
#include "platform/archive/archive.h"
#include "tradedata.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/dbc.h"
#include "platform/xbase/literal.h"
#include "server/password.h"
#include "server/xsettings.h"
#include "shell/database/labelinfo.h"

namespace zorv::demo {

namespace fs = std::filesystem;

namespace {

const std::string kZero = "{00000000-0000-0000-0000-000000000000}";
const char* const kSubsystem = "{5D1A6C2E-0000-4000-8000-00000000B001}";
const char* const kNodes[] = {"{5D1A6C2E-0000-4000-8000-00000000C001}", "{5D1A6C2E-0000-4000-8000-00000000C002}",
                              "{5D1A6C2E-0000-4000-8000-00000000C003}", "{5D1A6C2E-0000-4000-8000-00000000C004}",
                              "{5D1A6C2E-0000-4000-8000-00000000C005}", "{5D1A6C2E-0000-4000-8000-00000000C006}",
                              "{5D1A6C2E-0000-4000-8000-00000000C007}", "{5D1A6C2E-0000-4000-8000-00000000C008}"};
const char* const kFunctions[] = {"{5D1A6C2E-0000-4000-8000-00000000F001}", "{5D1A6C2E-0000-4000-8000-00000000F002}",
                                  "{5D1A6C2E-0000-4000-8000-00000000F003}", "{5D1A6C2E-0000-4000-8000-00000000F004}",
                                  "{5D1A6C2E-0000-4000-8000-00000000F005}", "{5D1A6C2E-0000-4000-8000-00000000F006}",
                                  "{5D1A6C2E-0000-4000-8000-00000000F007}"};
const char* const kRights[] = {"{5D1A6C2E-0000-4000-8000-00000000D001}", "{5D1A6C2E-0000-4000-8000-00000000D002}",
                               "{5D1A6C2E-0000-4000-8000-00000000D003}", "{5D1A6C2E-0000-4000-8000-00000000D004}",
                               "{5D1A6C2E-0000-4000-8000-00000000D005}", "{5D1A6C2E-0000-4000-8000-00000000D006}",
                               "{5D1A6C2E-0000-4000-8000-00000000D007}", "{5D1A6C2E-0000-4000-8000-00000000D101}",
                               "{5D1A6C2E-0000-4000-8000-00000000D102}", "{5D1A6C2E-0000-4000-8000-00000000D103}",
                               "{5D1A6C2E-0000-4000-8000-00000000D008}", "{5D1A6C2E-0000-4000-8000-00000000D009}"};
const char* const kGroup = "{5D1A6C2E-0000-4000-8000-00000000A101}";
// The console-mode task: the goods' turnover listing, run by the main function on a script thread.
const char* const kTurnoverNode = "{5D1A6C2E-0000-4000-8000-00000000C101}";
const char* const kTurnoverFunction = "{5D1A6C2E-0000-4000-8000-00000000F101}";
const char* const kTurnoverRight = "{5D1A6C2E-0000-4000-8000-00000000D201}";
const char* const kIndustry = "{5D1A6C2E-0000-4000-8000-00000000E001}";
// The administrator role of a reference database, in its own roles table.
const char* const kReferenceAdminRole = "{5D1A6C2E-0000-4000-8000-00000000A0AD}";
// The administrator's folder of the tree and its tasks: the program's own windows by their commands.
const char* const kAdminFolder = "{5D1A6C2E-0000-4000-8000-00000000C010}";
struct AdminTask {
  const char* node;
  const char* function;
  const char* right;
  const char* command;
  const char* caption;
};
const AdminTask kAdminTasks[] = {
    {"{5D1A6C2E-0000-4000-8000-00000000C011}", "{5D1A6C2E-0000-4000-8000-00000000F011}",
     "{5D1A6C2E-0000-4000-8000-00000000D011}", "editenterprise", "Карточка предприятия"},
    {"{5D1A6C2E-0000-4000-8000-00000000C012}", "{5D1A6C2E-0000-4000-8000-00000000F012}",
     "{5D1A6C2E-0000-4000-8000-00000000D012}", "arcenterprise", "Архивирование предприятия"},
    {"{5D1A6C2E-0000-4000-8000-00000000C013}", "{5D1A6C2E-0000-4000-8000-00000000F013}",
     "{5D1A6C2E-0000-4000-8000-00000000D013}", "extractenterprise", "Восстановление из архива"},
    {"{5D1A6C2E-0000-4000-8000-00000000C014}", "{5D1A6C2E-0000-4000-8000-00000000F014}",
     "{5D1A6C2E-0000-4000-8000-00000000D014}", "reindex", "Переиндексация"},
    {"{5D1A6C2E-0000-4000-8000-00000000C015}", "{5D1A6C2E-0000-4000-8000-00000000F015}",
     "{5D1A6C2E-0000-4000-8000-00000000D015}", "pricelistprint", "Печать ценников"},
    {"{5D1A6C2E-0000-4000-8000-00000000C016}", "{5D1A6C2E-0000-4000-8000-00000000F016}",
     "{5D1A6C2E-0000-4000-8000-00000000D016}", "delenterprise", "Удаление предприятия"},
    {"{5D1A6C2E-0000-4000-8000-00000000C017}", "{5D1A6C2E-0000-4000-8000-00000000F017}",
     "{5D1A6C2E-0000-4000-8000-00000000D017}", "arcreporttables", "Архивирование базы отчётов"},
    {"{5D1A6C2E-0000-4000-8000-00000000C018}", "{5D1A6C2E-0000-4000-8000-00000000F018}",
     "{5D1A6C2E-0000-4000-8000-00000000D018}", "extractreporttables", "Восстановление базы отчётов"}};
// The goods reports before the folder, by their script modules: the template choice of the goods
// category, and the goods form whose preview saves its totals into the archive.
const AdminTask kReportTasks[] = {
    {"{5D1A6C2E-0000-4000-8000-00000000C201}", "{5D1A6C2E-0000-4000-8000-00000000F201}",
     "{5D1A6C2E-0000-4000-8000-00000000D301}", "goodsreports", "Отчёты по товарам"},
    {"{5D1A6C2E-0000-4000-8000-00000000C202}", "{5D1A6C2E-0000-4000-8000-00000000F202}",
     "{5D1A6C2E-0000-4000-8000-00000000D302}", "goodsform", "Форма остатков товаров"}};
const char* const kAdminFolderFunction = "{5D1A6C2E-0000-4000-8000-00000000F010}";
const char* const kAdminFolderRight = "{5D1A6C2E-0000-4000-8000-00000000D010}";

// The company's balances at the goods' prices, as its goods reports total them.
double stockValue(const TradeData& trade) {
  std::map<std::string, double> price;
  const std::vector<std::vector<std::string>>* stock = nullptr;
  for (const TradeTable& t : trade.tables) {
    if (t.name == "tovar")
      for (const auto& good : t.rows) price[good[0]] = base::parseNumber(good[4]).value_or(0);
    if (t.name == "stock") stock = &t.rows;
  }
  double value = 0;
  if (!stock) return value;
  for (const auto& balance : *stock) value += base::parseNumber(balance[2]).value_or(0) * price[balance[1]];
  return value;
}

// A failed installation: why, and no passwords.
InstallResult Failed(std::string error) { return {false, std::move(error), {}, {}}; }

// The version every database of this system carries in its "ver.ver", framed as its readers cut
// it: the archive window drops the file's first and last character, the About box reads from the
// third character, the report database's comment drops the line's first and last. Two blanks on
// either side and no line end leave "3.4 [SP0]" to each of them; the service pack follows "[SP".
const char* const kVerVer = "  3.4 [SP0]  ";

const std::vector<DbfField>& userFields() {
  static const std::vector<DbfField> f = {{"ID", 'C', 38},   {"NAME", 'C', 16}, {"PASSWORD", 'C', 38},
                                          {"LEVEL", 'N', 10}, {"TBEG", 'C', 8}, {"TEND", 'C', 8},
                                          {"DBEG", 'C', 8},  {"DEND", 'C', 8},  {"WEEK", 'N', 3},
                                          {"REM", 'C', 70},  {"KIND", 'N', 3},  {"HINT", 'C', 70}};
  return f;
}

const std::vector<DbfField>& userRoleFields() {
  static const std::vector<DbfField> f = {{"ID_USER", 'C', 38}, {"ID_ROLE", 'C', 38}};
  return f;
}

bool writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

// The reference tables of the report functions.
void writeReferenceTables(const std::string& folder, const std::vector<ReferenceTable>& tables) {
  for (const auto& t : tables) {
    std::vector<DbfField> fields;
    for (const auto& c : t.columns) fields.push_back({c.name, c.type, c.length, c.decimals});
    writeDbf(folder + t.name + ".dbf", fields, t.rows);
  }
}

// The catalogue: subsystems, industry settings and the menu functions, sorted by subsystem, then
// node. The subsystem's own node runs nothing (no function); the third task has no entry, so the
// menu tree drops it.
std::string catalogue() {
  std::vector<std::vector<std::string>> nodes = {
      {kSubsystem, kSubsystem, ""}, {kNodes[0], kSubsystem, kFunctions[0]}, {kNodes[1], kSubsystem, kFunctions[1]},
      {kNodes[3], kSubsystem, kFunctions[2]}, {kNodes[4], kSubsystem, kFunctions[3]}, {kNodes[5], kSubsystem, kFunctions[4]},
      {kNodes[6], kSubsystem, kFunctions[5]}, {kTurnoverNode, kSubsystem, kTurnoverFunction},
      {kNodes[7], kSubsystem, kFunctions[6]}, {kAdminFolder, kSubsystem, kAdminFolderFunction}};
  for (const AdminTask& t : kAdminTasks) nodes.push_back({t.node, kSubsystem, t.function});
  for (const AdminTask& t : kReportTasks) nodes.push_back({t.node, kSubsystem, t.function});
  // Industry settings: GUID, type letter, demonstration flag, name, reference archive, system (the
  // server adds the bought flag).
  return catalogueFile({{kSubsystem, "DEMO0000001", cp("Склад"), cp("Учёт товаров"), "01"}},
                       {{kIndustry, "1", "0", cp("Торговля"), cp("Оптовая и розничная"), "1"},
                        {kIndustry, "N", "0", cp("Торговля"), kWorkArchive, "0"},
                        {kIndustry, "N", "1", cp("Торговля"), kDemoArchive, "0"}},
                       nodes);
}

const std::vector<DbfField>& treeFields() {
  static const std::vector<DbfField> f = {
      {"ID", 'C', 38},      {"IDPARENT", 'C', 38},   {"SVRID", 'C', 38},   {"FUNCNAME", 'C', 38},
      {"PARAMS", 'C', 100}, {"MODULENAME", 'C', 60}, {"TYPERUN", 'N', 3},  {"MODALRUN", 'L', 1},
      {"CAPTION", 'C', 60}, {"ISTERMINAL", 'N', 1},  {"ALLOWED", 'N', 1},  {"ORDERBY", 'N', 11}};
  return f;
}

// The actions a role may take in a subsystem, by the role's right on the subsystem.
const std::vector<DbfField>& grantFields() {
  static const std::vector<DbfField> f = {{"IDTR", 'C', 38}, {"VKEY", 'C', 20}, {"ALLOWED", 'N', 1}, {"ACTION", 'C', 10}};
  return f;
}

const std::vector<DbfField>& rightsFields() {
  static const std::vector<DbfField> f = {
      {"ID", 'C', 38}, {"ID_ROLES", 'C', 38}, {"IDTREENODE", 'C', 38}, {"ALLOWED", 'N', 1}};
  return f;
}

// The workplace tree: the subsystem, its tasks and the administrator's folder.
std::vector<std::vector<std::string>> menuTree() {
  std::vector<std::vector<std::string>> tree = {
      {kSubsystem, "0", kSubsystem, "", "", "", "0", "F", cp("Склад"), "0", "1", "1"},
      {kNodes[0], kSubsystem, kSubsystem, "", "", "goods", "1", "F", cp("Товары"), "1", "1", "1"},
      {kNodes[1], kSubsystem, kSubsystem, "", "", "stock", "1", "F", cp("Остатки"), "1", "1", "2"},
      {kNodes[2], kSubsystem, kSubsystem, "", "", "old", "1", "F", cp("Устаревший пункт"), "1", "1", "3"},
      {kNodes[3], kSubsystem, kSubsystem, "", "", "partners", "1", "F", cp("Контрагенты"), "1", "1", "4"},
      {kNodes[4], kSubsystem, kSubsystem, "", "", "invoices", "1", "F", cp("Накладные"), "1", "1", "5"},
      {kNodes[5], kSubsystem, kSubsystem, "", "", "stockrep", "1", "F", cp("Отчёт об остатках"), "1", "1", "6"},
      {kNodes[6], kSubsystem, kSubsystem, "", "recalc", "", "3", "F", cp("Пересчёт остатков"), "1", "1", "7"},
      {kTurnoverNode, kSubsystem, kSubsystem, "", "turnover", "", "3", "F", cp("Оборотная ведомость"), "1", "1", "8"},
      {kNodes[7], kSubsystem, kSubsystem, "", "", "goodscard", "1", "F", cp("Карточка товара"), "1", "1", "9"},
      {kAdminFolder, kSubsystem, kSubsystem, "", "", "", "0", "F", cp("Администрирование"), "0", "1", "20"}};
  int order = 20;
  for (const AdminTask& t : kAdminTasks)
    tree.push_back({t.node, kAdminFolder, kSubsystem, "", "", t.command, "0", "F", cp(t.caption), "1", "1",
                    std::to_string(++order)});
  order = 9;
  for (const AdminTask& t : kReportTasks)
    tree.push_back({t.node, kSubsystem, kSubsystem, "", "", t.command, "1", "F", cp(t.caption), "1", "1",
                    std::to_string(++order)});
  return tree;
}

// The demo roles' rights. The storekeeper may use everything but the old balances window (the
// turnover listing too); the cashier only goods, invoices and the turnover listing.
std::vector<std::vector<std::string>> menuRights() {
  std::vector<std::vector<std::string>> rights = {
      {kRights[0], kDemoRoleGuid, kSubsystem, "1"}, {kRights[1], kDemoRoleGuid, kNodes[0], "1"},
      {kRights[2], kDemoRoleGuid, kNodes[1], "0"},  {kRights[3], kDemoRoleGuid, kNodes[3], "1"},
      {kRights[4], kDemoRoleGuid, kNodes[4], "1"},  {kRights[5], kDemoRoleGuid, kNodes[5], "1"},
      {kRights[6], kDemoRoleGuid, kNodes[6], "1"},  {kRights[7], kClerkRoleGuid, kSubsystem, "1"},
      {kRights[8], kClerkRoleGuid, kNodes[0], "1"}, {kRights[9], kClerkRoleGuid, kNodes[4], "1"},
      {kTurnoverRight, kDemoRoleGuid, kTurnoverNode, "1"}, {kRights[10], kDemoRoleGuid, kNodes[7], "1"},
      {kRights[11], kClerkRoleGuid, kTurnoverNode, "1"},
      {kAdminFolderRight, kDemoRoleGuid, kAdminFolder, "1"}};
  // The administration is the administrator's (his role's) alone.
  for (const AdminTask& t : kAdminTasks) rights.push_back({t.right, kDemoRoleGuid, t.node, "1"});
  for (const AdminTask& t : kReportTasks) rights.push_back({t.right, kDemoRoleGuid, t.node, "1"});
  return rights;
}

// An enterprise database's own roles: its administrator role "Admin", whose rights the enterprise
// card hands on to the role the system database gives the enterprise at its registration, and the
// (empty) links of users to them.
bool writeOwnRoles(const std::string& folder, const std::string& adminRole) {
  return writeDbf(folder + "roles.dbf", {{"ID", 'C', 38}, {"ROLENAME", 'C', 60}}, {{adminRole, "Admin"}}) &&
         writeDbf(folder + "RolesLink.DBF", {{"ID_RLINK", 'C', 38}, {"ID_ROLE", 'C', 38}, {"ID_USER", 'C', 38}}, {});
}

// The stored procedures beside a container; an enterprise's also get the company's own.
bool writeProcedures(const std::string& folder, bool enterprise) {
  std::error_code ec;
  fs::create_directories(folder + "procedures", ec);
  for (std::size_t i = 0; i < kProceduresCount; ++i)
    if (!writeFile(folder + "procedures/" + std::string(kProcedures[i].name), std::string(kProcedures[i].bytes)))
      return false;
  for (std::size_t i = 0; i < kEnterpriseProceduresCount && enterprise; ++i)
    if (!writeFile(folder + "procedures/" + std::string(kEnterpriseProcedures[i].name),
                   std::string(kEnterpriseProcedures[i].bytes)))
      return false;
  return true;
}

// A reference database as the enterprise card unpacks it: the container with the company's tables
// (empty in the working one), the workplace tree, its own administrator role "Admin" with the demo
// administrator's rights (the card hands them on to the role the system database gives the new
// enterprise), the procedures, the version and the label copy that gives its type and setting.
bool writeReferenceArchive(const std::string& serverPart, const std::string& name, bool withGoods) {
  const fs::path stage = fs::path(serverPart) / "TMP" / ("reference-" + name);
  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::create_directories(stage, ec);
  if (ec) return false;
  const std::string f = stage.string() + "/";
  std::vector<std::vector<std::string>> goods;
  if (withGoods) goods = {{"A-001", cp("Гвозди 100 мм"), "12.50", "1200"}, {"A-002", cp("Шурупы 4x40"), "3.20", "5000"}};
  std::vector<std::vector<std::string>> rights;
  for (const auto& r : menuRights())
    if (r[1] == kDemoRoleGuid) rights.push_back({base::Guid::create().text(), kReferenceAdminRole, r[2], r[3]});
  bool ok = writeDbf(f + "goods.dbf", {{"CODE", 'C', 10}, {"NAME", 'C', 40}, {"PRICE", 'N', 12, 2}, {"QTY", 'N', 10}},
                     goods) &&
            writeOwnRoles(f, kReferenceAdminRole) &&
            writeDbf(f + "treestct.dbf", treeFields(), menuTree()) &&
            writeDbf(f + "rolesright.dbf", rightsFields(), rights) &&
            writeDbf(f + "grantv.dbf", grantFields(), {}) && writeFile(f + "ver.ver", kVerVer) &&
            WriteLabelInfoDat(f + "LabelInfo.dat", {{"LBL_ID", "1"}, {"LBL_ETYPE", "1"}, {"LBL_TYPE", "N"},
                                                    {"LBL_TUNE", kIndustry}}) &&
            writeProcedures(f, true);
  std::string error;
  try {
    sql::Container::create(f + "zorv5.dbc");
    for (const char* t : {"goods", "roles", "rolesright", "treestct", "grantv"})
      sql::Container::addTable(f + "zorv5.dbc", t, std::string(t) + ".dbf");
  } catch (const std::exception&) {
    ok = false;
  }
  ok = ok && writeTradeData(f, f + "zorv5.dbc", makeTradeData(withGoods), &error) &&
       writePrintRequests(f, f + "zorv5.dbc", &error);
  archive::AddRequest add;
  add.archive = serverPart + name;
  add.comment = name;
  add.baseFolder = f;
  add.files = "*.*";
  ok = ok && archive::add(add) == archive::Ok;
  fs::remove_all(stage, ec);
  return ok;
}

// The reference containers beside the server part (Recovery\Dbf, Recovery\Pro): copies of the
// system's and of an enterprise's database container, from which a damaged database is repaired.
bool writeRecoveryFolders(const fs::path& dataFolder, const std::string& serverPart, const std::string& enterprise) {
  std::error_code ec;
  for (auto [folder, source, stem] : {std::tuple{"Recovery/Pro", serverPart, std::string("ZORV5PRO")},
                                      {"Recovery/Dbf", enterprise, std::string("zorv5")}}) {
    const fs::path target = dataFolder / folder;
    fs::create_directories(target, ec);
    if (ec) return false;
    for (const char* ext : {".dbc", ".dct", ".dcx", ".DBC", ".DCT", ".DCX"}) {
      const fs::path from = fs::path(source) / (stem + ext);
      if (fs::exists(from)) fs::copy_file(from, target / (base::lower1251(stem) + base::lower1251(ext)),
                                          fs::copy_options::overwrite_existing, ec);
      if (ec) return false;
    }
  }
  return true;
}

// The index rebuild's list of the enterprise's tables and their tags, as a script function of
// the table's file name (lower case): a damaged index is made anew from it, its own tags being
// unreadable. Taken from the indexes as the installation made them in `folder`.
std::string tableTagsFunction(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (base::lower1251(e.path().extension().string()) == ".dbf") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  auto logical = [](bool v) { return v ? ".T." : ".F."; };
  std::string text = "STATIC FUNCTION TableTags(cTable)\n";
  for (const std::string& name : names) {
    dbf::OpenOptions o;
    o.mode = dbf::OpenMode::ReadOnly;
    auto table = dbf::Table::open(folder + name, o);
    std::string tags;
    for (int i = 1; i <= table->orderCount(); ++i) {
      const dbf::OrderInfo tag = table->orderInfo(i);
      if (base::lower1251(base::extension(tag.indexFile)) != ".cdx" ||
          base::lower1251(base::fileName(base::changeExtension(tag.indexFile, ""))) !=
              base::lower1251(base::fileName(base::changeExtension(name, ""))))
        continue;
      tags += std::string(tags.empty() ? "" : ", ") + "{" + xbase::stringLiteral(tag.tagName) + ", " +
              xbase::stringLiteral(tag.keyExpr) + ", " + xbase::stringLiteral(tag.forExpr) + ", " +
              logical(tag.unique) + ", " + logical(tag.descending) + "}";
    }
    if (!tags.empty())
      text += "  IF cTable == " + xbase::stringLiteral(base::lower1251(name)) + "\n    RETURN {" + tags + "}\n  ENDIF\n";
  }
  return text + "RETURN NIL\n";
}

// Appends a row to a table of the server part (made with these fields when missing).
bool appendRow(const std::string& path, const std::vector<DbfField>& fields, std::vector<std::string> row) {
  DbfTable t;
  if (std::ifstream in(path, std::ios::binary); in) t = readDbf(std::string(std::istreambuf_iterator<char>(in), {}));
  t.rows.push_back(std::move(row));
  return writeDbf(path, fields, t.rows);
}

}  // namespace

std::string serverPartFolder(const std::string& installation) {
  return (fs::path(installation) / "data" / "PRO").string() + "/";
}

bool addUser(const std::string& installation, const std::string& name, const std::string& pwd,
             const std::string& guid, const std::string& role) {
  base::RegistryHive machine((fs::path(installation) / "etc" / "machine.reg").string());
  auto key = password::systemKey(machine);
  if (!key) return false;
  auto stored = password::hash(pwd, guid, *key);
  if (!stored) return false;
  const std::string folder = serverPartFolder(installation), path = folder + "users.dbf";
  if (!appendRow(path, userFields(), {guid, name, *stored, "1", "", "", "", "", "0", "", "0", ""})) return false;
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec) return false;
  return role.empty() || appendRow(folder + "userroles.dbf", userRoleFields(), {guid, role});
}

InstallResult makeInstallation(const InstallOptions& o) {
  InstallResult r;
  std::error_code ec;
  const fs::path top(o.folder);
  const fs::path pro = fs::path(serverPartFolder(o.folder));
  const fs::path demo = top / "data" / "DEMO";
  const fs::path fresh = top / "data" / "NEW";
  for (const fs::path& p : {top / "etc", top / "tmp", pro / "TMP", demo, fresh}) fs::create_directories(p, ec);
  if (ec) return Failed("cannot create " + o.folder + ": " + ec.message());

  // Settings: the server's key with its port, folders and the system key for stored passwords.
  // The settings and the register hold the system's text, Windows-1251: the folder's name as the disk
  // gives it (UTF-8) is converted once here.
  const std::string top1251 = base::diskNameTo1251(top.string());
  base::RegistryHive machine((top / "etc" / "machine.reg").string());
  const std::string k(xsettings::kKey);
  const std::string propath = top1251 + "/data/PRO";
  bool ok = machine.setString(k, "port", std::to_string(o.port)) && machine.setString(k, "address", o.address) &&
            machine.setString(k, "max_users_count", std::to_string(o.maxUsers)) &&
            machine.setString(k, "services", "0") && machine.setString(k, "propath", propath) &&
            machine.setString(k, "netpropath", propath) && machine.setDword(k, "SPS", 0) &&
            machine.setString(k, std::string(password::kKeyValue), base::Guid::create().text());
  // The desktop's values, under the program's key ("33") and the library's ("34").
  fs::create_directories(top / "forms", ec);
  for (const char* desktop : {"Software\\Zorv\\Zorv5\\33", "Software\\Zorv\\Zorv5\\34"})
    ok = ok && machine.setString(desktop, "uHost", o.address) && machine.setString(desktop, "uPort", std::to_string(o.port)) &&
         machine.setString(desktop, "INSTALLDIR", top1251 + "/") && machine.setString(desktop, "SP", "0") &&
         machine.setString(desktop, "PathToForms", top1251 + "/forms/");
  if (!ok) return Failed("cannot write " + machine.path());
  // The folders the help menu's "Readme", "Новости" and "Документация" choose from.
  for (const char* folder : {"Readme", "Client/News", "Client/Doc"}) fs::create_directories(top / folder, ec);
  if (ec || !writeFile(top / "Readme" / "demo.txt",
                       "Демонстрационная установка ЗОРВ-5: торговое предприятие \"Демо-Торг\" (товары, контрагенты,\n"
                       "накладные, остатки по складам) и пустое \"Новое предприятие\".\n\n"
                       "Пользователи: ADMIN (администратор) и \"Кассир\". Их первые пароли программа установки\n"
                       "печатает один раз; пароль меняется командой \"Сервис\" - \"Изменить пароль...\".\n\n"
                       "Папки новостей (Client/News) и документации (Client/Doc) в демонстрации пусты.\n"))
    return Failed("cannot write " + (top / "Readme").string());
  // The debugger's "Справка" - "Вызов справки".
  fs::create_directories(top / "help", ec);
  if (ec || !writeFile(top / "help" / "debugger.html",
                       "<html><head><meta charset=\"utf-8\"><title>Отладчик</title></head><body>\n"
                       "<h3>Отладчик сценариев ЗОРВ-5</h3>\n"
                       "<p>Отладчик открывается вместе с программой, запущенной с ключом -D, и сам, когда в сценарии\n"
                       "случается необработанная ошибка.</p>\n"
                       "<p>Точка останова: откройте модуль (\"Файл\" - \"Открыть\") и щёлкните номер строки или нажмите F9;\n"
                       "отметки хранятся в файле .OPT рядом с модулем.</p>\n"
                       "<table border=\"1\" cellpadding=\"3\">\n"
                       "<tr><td>F5</td><td>продолжить выполнение</td></tr>\n"
                       "<tr><td>F10</td><td>шаг с обходом</td></tr>\n"
                       "<tr><td>F11</td><td>шаг с заходом</td></tr>\n"
                       "<tr><td>Shift+F11</td><td>выйти из функции</td></tr>\n"
                       "<tr><td>Ctrl+G</td><td>перейти к строке</td></tr>\n"
                       "<tr><td>Shift+F2 ... Shift+F6</td><td>показать или скрыть панели</td></tr>\n"
                       "</table>\n"
                       "<p>Панель вычислений считает выражение, набранное в ней, в выбранном кадре стека.</p>\n"
                       "</body></html>\n"))
    return Failed("cannot write " + (top / "help").string());

  // System database.
  const std::string p = pro.string() + "/";
  writeDbf(p + "users.dbf", userFields(), {});
  // The administrator's first password: random, printed once by the caller, kept only as a hash.
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  if (sodium_init() < 0) return Failed("libsodium");
  for (int i = 0; i < 12; ++i) r.adminPassword += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  if (!addUser(o.folder, kAdminName, r.adminPassword, kAdminGuid)) return Failed("users.dbf");
  for (int i = 0; i < 12; ++i) r.clerkPassword += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  if (!addUser(o.folder, kClerkName(), r.clerkPassword, kClerkGuid)) return Failed("users.dbf");

  // The register, and in each enterprise's folder the copy of its row the enterprise card and the
  // restore read (LabelInfo.dat: field names upper-cased, a logical as "1" or "0").
  const std::vector<DbfField> labelFields = {
      {"LBL_GUID", 'C', 38}, {"PARENT_ID", 'C', 38}, {"LBL_CODE", 'C', 10},  {"LBL_ID", 'N', 10},
      {"LBL_PATH", 'C', 200}, {"LBL_SRVPTH", 'C', 200}, {"LBL_ACTIVE", 'L', 1}, {"LBL_ETYPE", 'C', 1},
      {"LBL_TYPE", 'C', 1},   {"CARD_ID", 'C', 38},     {"LBL_NAME", 'C', 100}, {"LBL_TUNE", 'C', 38},
      {"LBL_REM", 'C', 100}};
  const std::string demo1251 = top1251 + "/data/DEMO/", fresh1251 = top1251 + "/data/NEW/";
  const std::vector<std::vector<std::string>> labels = {
      {kDemoDatabaseGuid, kZero, "DEMO", "1", demo1251, demo1251, "T", "1", "N", kZero, cp("Демо-Торг"), kIndustry, ""},
      {kEmptyDatabaseGuid, kZero, "NEW", "2", fresh1251, fresh1251, "T", "1", "N", kZero, cp("Новое предприятие"),
       kIndustry, ""}};
  writeDbf(p + "label.dbf", labelFields, labels);
  for (const auto& [row, folder] : {std::pair{labels[0], demo}, std::pair{labels[1], fresh}}) {
    LabelInfoPairs pairs;
    for (size_t i = 0; i < labelFields.size(); ++i)
      pairs.emplace_back(labelFields[i].name, labelFields[i].type == 'L' ? (row[i] == "T" ? "1" : "0") : row[i]);
    std::string error;
    if (!WriteLabelInfoDat((folder / "LabelInfo.dat").string(), pairs, &error)) return {false, error, {}, {}};
  }
  writeDbf(p + "branchtune.dbf", {{"GUIDTUNE", 'C', 38}, {"NAMETUNE", 'C', 60}, {"TYPETUNE", 'C', 1}},
           {{kIndustry, cp("Торговля"), "1"}});
  // The enterprise types the card offers, each with the industry settings of its letter.
  writeDbf(p + "enttype.dbf", {{"ID", 'C', 10}, {"LBL_TYPE", 'C', 1}, {"NAME", 'C', 60}},
           {{"1", "N", cp("Торговое предприятие")}});
  writeDbf(p + "roles.dbf", {{"ID", 'C', 38}, {"ID_LABEL", 'C', 38}, {"NAME", 'C', 60}},
           {{kDemoRoleGuid, kDemoDatabaseGuid, cp("Кладовщик")}, {kClerkRoleGuid, kDemoDatabaseGuid, cp("Кассир")}});
  writeDbf(p + "userroles.dbf", userRoleFields(),
           {{kAdminGuid, kDemoRoleGuid}, {kClerkGuid, kClerkRoleGuid}});
  writeDbf(p + "subsystem.dbf",
           {{"ARM", 'C', 2}, {"FILE", 'C', 20}, {"PATH", 'C', 40}, {"NAME", 'C', 60}, {"GUID", 'C', 38}},
           {{"01", "goods.dbf", "", cp("Склад"), kSubsystem}});
  // The applications' report categories: the demo's one application keeps its reports uncategorised,
  // so the designer over the whole application starts from every category.
  writeDbf(p + "appidrepid.dbf", {{"IDAPP", 'C', 38}, {"IDREP", 'C', 38}}, {});
  // The left menu's groups: a root group and under it the subsystem (its tree node's ID).
  writeDbf(p + "svrgroups.dbf",
           {{"ID_GROUP", 'C', 38}, {"ID_PARENT", 'C', 38}, {"NAME_GROUP", 'C', 60}, {"ORDERBY", 'N', 11},
            {"ISGROUP", 'N', 1}},
           {{kGroup, kZero, cp("Торговля"), "1", "1"}, {kSubsystem, kGroup, cp("Склад"), "1", "0"}});
  // The workplace tree and the roles' rights: in the server part and in the enterprise (the menu
  // request reads the database the connection has open).
  const std::vector<std::vector<std::string>> tree = menuTree(), rights = menuRights();
  for (const std::string& folder : {p, demo.string() + "/", fresh.string() + "/"}) {
    writeDbf(folder + "treestct.dbf", treeFields(), tree);
    writeDbf(folder + "rolesright.dbf", rightsFields(), rights);
  }
  // The storekeeper is the enterprises' own administrator: a copy of either, registered again
  // through the card (a restored archive), gives its new role his rights.
  for (const fs::path& folder : {demo, fresh})
    if (!writeOwnRoles(folder.string() + "/", kDemoRoleGuid))
      return Failed("cannot write the roles into " + folder.string());
  writeReferenceTables(p, ReportSystemTables());
  const TradeData trade = makeTradeData(true);
  // The containers of the server part and of the enterprise.
  try {
    sql::Container::create(p + "ZORV5PRO.DBC");
    for (const char* t : {"users", "label", "branchtune", "roles", "userroles", "subsystem", "svrgroups", "treestct",
                          "rolesright", "enttype", "appidrepid"})
      sql::Container::addTable(p + "ZORV5PRO.DBC", t, std::string(t) + ".dbf");
    for (const auto& t : ReportSystemTables()) sql::Container::addTable(p + "ZORV5PRO.DBC", t.name, t.name + ".dbf");
    writeReportCatalog(p, stockValue(trade));
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  writeFile(p + "ver.ver", kVerVer);
  writeFile(p + "ZorvMsg.dat", catalogue());

  // The demo enterprise: goods and their stock.
  const std::string d = demo.string() + "/";
  writeDbf(d + "goods.dbf", {{"CODE", 'C', 10}, {"NAME", 'C', 40}, {"PRICE", 'N', 12, 2}, {"QTY", 'N', 10}},
           {{"A-001", cp("Гвозди 100 мм"), "12.50", "1200"},
            {"A-002", cp("Шурупы 4x40"), "3.20", "5000"},
            {"B-010", cp("Краска белая 2.5 л"), "640.00", "35"}});
  writeReferenceTables(d, ReportEnterpriseTables());
  // The administrator's role may use the report designer (the sixth character of its action on the
  // subsystem), the cashier's has no row.
  writeDbf(d + "grantv.dbf", grantFields(), {{kRights[0], "1101", "1", "000001"}});
  writeDbf(fresh.string() + "/grantv.dbf", grantFields(), {});
  try {
    sql::Container::create(d + "zorv5.dbc");
    for (const char* t : {"goods", "treestct", "rolesright", "grantv"})
      sql::Container::addTable(d + "zorv5.dbc", t, std::string(t) + ".dbf");
    for (const auto& t : ReportEnterpriseTables()) sql::Container::addTable(d + "zorv5.dbc", t.name, t.name + ".dbf");
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  writeFile(d + "ver.ver", kVerVer);
  // The trading company, and the same tables empty in the second enterprise.
  const std::string n = fresh.string() + "/";
  try {
    sql::Container::create(n + "zorv5.dbc");
    for (const char* t : {"treestct", "rolesright", "grantv"})
      sql::Container::addTable(n + "zorv5.dbc", t, std::string(t) + ".dbf");
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  std::string error;
  if (!writeTradeData(d, d + "zorv5.dbc", trade, &error) ||
      !writeTradeData(n, n + "zorv5.dbc", makeTradeData(false), &error) ||
      !writePrintRequests(d, d + "zorv5.dbc", &error) || !writePrintRequests(n, n + "zorv5.dbc", &error))
    return Failed(error);
  // The price labels over the company's goods: the tables they refresh from, and their own folder
  // refreshed once, so that they open with the goods.
  if (!writePriceExchange(d, trade, &error) || !writePriceFolder((top / kPriceFolder).string(), d, &error))
    return Failed(error);
  writeFile(n + "ver.ver", kVerVer);

  if (!writeReferenceArchive(p, kWorkArchive, false) || !writeReferenceArchive(p, kDemoArchive, true))
    return Failed("cannot write the reference archives into " + p);
  if (!writeRecoveryFolders(top / "data", p, d)) return Failed("cannot write the recovery folders");

  // The stored procedures, beside each container; the enterprises also get the company's own.
  for (const std::string& folder : {p, d, n})
    if (!writeProcedures(folder, folder != p)) return Failed("cannot write the procedures into " + folder);

  // The desktop's forms, and its script modules beside the programs.
  fs::create_directories(top / "bin", ec);
  for (std::size_t i = 0; i < kDesktopFilesCount; ++i) {
    const std::string name(kDesktopFiles[i].name);
    const fs::path folder = top / (fs::path(name).extension() == ".dfm" ? "forms" : "bin");
    if (!writeFile((folder / name).string(), std::string(kDesktopFiles[i].bytes)))
      return Failed("cannot write " + (folder / name).string());
  }

  // Server scripts, called by clients with 2040 and 3012.
  fs::create_directories(top / "scripts", ec);
  writeFile((top / "scripts" / "demo.prg").string(), R"(// Server functions of the demo installation.
FUNCTION Total(nPrice, nQty, cName, lVat)
  LOCAL nSum := nPrice * nQty
  IF lVat
    nSum := nSum * 1.2
  ENDIF
RETURN cName + ": " + LTrim(Str(nSum, 12, 2))

FUNCTION Greet(cWho)
  Srv_SendMessageToClient("Hello, " + cWho)
RETURN "greeted"

FUNCTION Trace(cText)
  ? "trace:", cText
RETURN "traced"

// A message box and an error message of a script reach its client.
FUNCTION Notice(cText)
  D_MBox(cText)
  Send_Message(NIL, "!" + cText)
RETURN "noticed"

// Called by the module's own functions only: no client reaches it.
STATIC FUNCTION Inner()
RETURN "inner"
)");
  // The index rebuild the reindex window runs: every table of the database folder, its progress
  // pushed to the client by sub-code, stopped by the word CANCEL in the folder's command file.
  std::string tableTags;
  try {
    tableTags = tableTagsFunction(d);
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  writeFile((top / "scripts" / "hbsp.prg").string(), cp(R"(// Maintenance procedures of the server part.
FUNCTION Srv_Reindex(cPath, cApp, lPartial, nMode, cApp2, lB, lA, l8, l9, lRecovery, lSystem, n12, nId, n14, c15, lSend)
  LOCAL aTables, i, cWhy, cFailed := "", cMended := ""
  Srv_SendMessageToClient("9000")
  Srv_SendMessageToClient("7000T")
  Srv_SendMessageToClient("1000" + cApp)
  aTables := Srv_TablesOf(cPath)
  FOR i := 1 TO Len(aTables)
    IF Upper(AllTrim(MemoRead(cPath + "x_x.x_x"))) == "CANCEL"
      Srv_SendMessageToClient("800001Индексация прервана пользователем.")
      RETURN .F.
    ENDIF
    Srv_SendMessageToClient("2000" + aTables[i])
    // A table that fails is named at the end; the tables after it are still rebuilt. A damaged
    // index is made anew from the table's known tags; with recovery a table cut short keeps its
    // whole records, and the report says so.
    cWhy := ""
    IF !Srv_ReindexTable(cPath + aTables[i], @cWhy, TableTags(Lower(aTables[i])), lRecovery)
      cFailed := cFailed + IIF(Empty(cFailed), "", "``") + "Не удалось перестроить индексы таблицы " + aTables[i] + ": " + cWhy
    ELSEIF !Empty(cWhy)
      cMended := cMended + "``" + cWhy
    ENDIF
    Srv_SendMessageToClient("4000" + LTrim(Str(Int(i * 100 / Len(aTables)))))
  NEXT
  IF !Empty(cFailed)
    Srv_SendMessageToClient("800002" + cFailed + cMended)
    RETURN .F.
  ENDIF
  Srv_SendMessageToClient("800000" + IIF(lRecovery, "Контейнер базы данных восстановлен из эталона. ", "") + ;
                          "Индексы перестроены, таблиц: " + LTrim(Str(Len(aTables))) + "." + cMended)
RETURN .T.

)") + tableTags);
  // The settings (with the system key) and the server part (with users.dbf) are the server's
  // user's alone.
  for (const fs::path& p : {top / "etc", fs::path(serverPartFolder(o.folder))}) {
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
    for (const auto& e : fs::recursive_directory_iterator(p, ec))
      fs::permissions(e.path(), e.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace, ec);
  }
  if (ec) return Failed("cannot restrict " + o.folder + ": " + ec.message());
  r.ok = true;
  return r;
}

}  // namespace zorv::demo
