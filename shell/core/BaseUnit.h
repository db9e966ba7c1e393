// Small services of the shell's base unit: the code block every tree task starts a script thread
// with, the system script library's main function, process start, path and GUID tests, the
// subsystem table, role rights, and the report wait window and template choice for copying.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

// A flag as the "Y" or "N" that the data base start and the main function block take.
inline const char* YesNo(bool b) { return b ? "Y" : "N"; }

// { || Zorv5_Main_Function("<main window>", <params>, <server folder>, ...) }: every value enters
// the block as an xBase literal, so no value can change the code.
std::string BuildMainFunctionBlock(const std::string& params, const std::string& nodeId, const std::string& svrid);

// The command "bsys.bdll gcMainFunction" with the session's twelve values, each in the quotes it
// does not contain; nothing when a value holds both kinds of quote.
std::optional<std::string> MainFunctionCommand();
// Runs the main function in the shell's script session; the VM's answer (0 success). Its own
// failures answer -1, never 0.
intptr_t RunBDLL();
// Runs "library function values..." in the shell's script session.
intptr_t RunBDLL(const std::string& command);

// The subsystem table: two-character code and GUID of every subsystem, read at login.
void LoadSubsystemTable();
void SetSubsystemTable(std::vector<std::pair<std::string, std::string>> codeAndGuid);
std::string GetCodeARM_by_SubSystemGuid(const std::string& guid);

// Starts a program from an argument vector. With `wait` the messages are handled until it ends.
// The exit code; 259 while it still runs; -1002 when it did not start.
int RunProc(const std::vector<std::string>& argv, bool wait, bool show);
// True when the path holds nothing but blanks, separators and dots (no path given).
bool CheckValidPath(const std::string& path);
bool IsAbsolutePath(const std::string& path);
// True when a file below the folder cannot be written by this user.
bool HasReadOnlyFiles(const std::string& folder, const std::vector<std::string>& masks, bool showProgress);

bool StrToGuid(const std::string& text, std::string* normalised = nullptr);
// The first braced GUID of the text; empty when none.
std::string ExtractGuid(const std::string& text);

// The action the role may take in the subsystem (grant table of the work database); empty when
// none. The query takes the values as literals; the server's temporary table is left to it.
std::string GetRoleAction(const std::string& subsystemCode);
std::string RoleActionQuery(const std::string& subsystemCode, const std::string& roleGuid);

// `field` of the first row of `table` on the system (or the work) connection that `whereClause`
// (an xBase condition, its values as literals) selects; empty when there is none.
std::string GetTableFieldValue(const std::string& table, const std::string& field, bool useProConnection,
                               const std::string& whereClause);

// The template choice for a copy: GUID texts and name into the caller's buffers of the given
// capacities (a value that does not fit fails the call and writes nothing). 1 when chosen.
uint8_t GetReportGuidForCopy(char* outTemplate, size_t templateCapacity, char* outCategory, size_t categoryCapacity,
                             char* outName, size_t nameCapacity, const char* s1, const char* s2);

// The report wait window "Формирование данных".
void StartWaitFRForm();
void StopWaitFRForm();
bool WaitFRFormShown();

}  // namespace zorv
