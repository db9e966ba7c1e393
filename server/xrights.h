// Who may administer the installation. The roads that change the register (enterprises, roles,
// users, rights), archive, restore or rebuild indexes of the server part are open to the
// administrator (the administrator connection, or the user ADMIN) and to users whose roles are
// allowed the matching administration task of the workplace tree in the system database
// (`rolesright` on a `treestct` node of that command); every other caller is refused with a
// text naming what was refused. docs/protocol.md lists the roads and their tasks.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorv {

struct AdminRule {
  std::string_view road;                     // what the refusal names ("SP\deleteent" ...)
  std::span<const std::string_view> tasks;   // tasks that admit a user; empty: the administrator only
  bool designer = false;                     // admits instead a user whose role may use the report designer
};

// The rule of a stored procedure as the client named it ("SP\deleteent", "sp\GetLblReindex");
// nullopt for procedures any logged-in user may run.
std::optional<AdminRule> procedureRule(std::string_view call);
// The rule of changing rows of `table` (hand-backs 2012, row changes 2015); nullopt when any
// logged-in user may.
std::optional<AdminRule> tableChangeRule(std::string_view table);
// The field of `table` that names the user a row belongs to, where a user writes only his own rows
// (the per-user default templates: USERCODE holds the user's GUID); empty for any other table.
std::string_view rowOwnerField(std::string_view table);
// The rule of a client's own query (2009) that names a table whose rows are other users' own
// (`dlgvalue`: each user's report dialog values, read by users only through their procedure);
// nullopt for any other query.
std::optional<AdminRule> queryReadRule(std::string_view sql);
// The index rebuild and recovery Srv_Reindex of the server part (or of a database the caller has
// not open).
AdminRule reindexRule();
// An exclusive lock of the database folder of an enterprise the caller holds no role in (the
// reindex and the archive windows take one; while it is held nobody opens that database).
AdminRule folderLockRule();

// Whether a user allowed `allowed` (lower case) passes the rule.
bool allows(const AdminRule& rule, std::span<const std::string> allowed);

// "Отказано в доступе: <road> ..." naming the road and the tasks that admit it.
std::string refusalText(const AdminRule& rule, std::string_view road);

}  // namespace zorv
