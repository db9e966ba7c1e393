// The login loop over the login dialog, and the completion of a login that the dialog calls once
// the user has confirmed an enterprise and a role. A login that does not end ready restores the
// session record the dialog saved before it changed it, on every path, and says why.
#pragma once
#include <cstdint>
#include <string>

struct DynVMSession;

namespace zorv {

// Runs the login dialog until a login is done (true), the user quits or the login fails (false).
// mode 1 starts at the user and password, mode 0 at the enterprise and role when connected.
bool ShowdbSelect(bool closeOnQuit, int mode);

// The login's completion, which the login dialog runs in both forms once the enterprise is open:
// the library form hands the login values to the bridge (InitDatabases); the program form makes
// its own script session and runs the main script. 256 asks for the index recovery first. Answers
// the result it left in LoginInitResult: 0 ready; 11 choose again (the previous session record is
// back); 2612 failed (the previous record is back, ROLEGUID written, the reason logged).
int32_t CompleteLogin();

// The administration's reindex with recovery of the enterprise just chosen, under an exclusive
// server lock; its messages are shown. 0 when it ran and the procedure reported success.
int32_t RunIndexRecovery();

// The bridge's InitDatabases with the session's values: mode 0 the enterprise logged in, 1 the
// server part only. Raises when it is not bound.
int32_t InitDatabasesForLogin(int32_t mode);

// The program form's script session ("gray" VM), made once: the session's VM handle.
DynVMSession* InitGrayMashine();

// The program form's system upgrade: the system database closed, then the script SysUpgrade.
void RunSysUpgrade(const std::string& rootFolder);
// The user's script libraries of the enterprise and of the server part copied into the user's
// cache (regular files named <identifier>.bdll only).
void CopyUserLibs();
// The user's cache of script libraries: <user cache folder>/userlibs.
std::string UserLibsFolder();

// The -N value of the program form: a code block runs in a new VM thread, which the shell waits
// for (handling messages) and then leaves; anything else is a path of the tree.
void RunStartNode(const std::string& value);

}  // namespace zorv
