// The shell's settings: values under the shell's registry key (machine-wide and per-user hives of
// platform/base) and string lists in the ini file Zorv5.ini of the user's settings folder.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// Root numbers: 0 the user's values, 1 the machine's; any other number the user's.
constexpr int kRootUser = 0, kRootMachine = 1;
// Key sets 2, 3 and 4 all name the shell's key.
constexpr int kKeyShell = 4, kKeyMachine = 3;

// "Software\Zorv\Zorv5\34" in the library form, "...\33" in the program form.
std::string ShellRegistryKey();

// The value as text (a number as its decimal text); `def` when the key or the value is missing
// or the key set names no key of the shell.
std::string ReadRegValue(std::string_view name, int root, int keySet, std::string_view def);
// Writes a string value; writes nothing and reports nothing when the hive cannot be written
// (the machine's values of an installation the user may not change): false then, for the callers
// whose user should hear of it.
bool WriteRegValue(std::string_view name, std::string_view value, int root, int keySet);

// Erases the section and writes KEY0 = items[0] and KEY<i+1> = items[i] for every later item that
// differs from the first without regard to case. An empty list changes nothing, is logged and
// gives false.
bool SetIniValues(std::string_view section, const std::vector<std::string>& items);
// The values of the section in file order.
bool GetIniValue(std::string_view section, std::vector<std::string>* items);

}  // namespace zorv
