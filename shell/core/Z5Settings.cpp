/*
 * Reads and writes the shell's persistent settings through two separate stores. Registry values go
 * through a hive chosen by the root number and the single key ShellRegistryKey builds, and a key
 * set outside the shell's range is turned away before a hive is touched. String lists live in one
 * ini section each, in the file named by ActiveConfig.IniFile, which must be set before the list
 * functions run. These catch standard exceptions, log them and answer false.
 */
#include "shell/core/Z5Settings.h"

#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/inifile.h"
#include "platform/base/registry.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

base::RegistryHive& Hive(int root) {
  return base::registry(root == kRootMachine ? base::Hive::LocalMachine : base::Hive::CurrentUser);
}

// The key set only admits or refuses a call: 2, 3 and 4 lead to the same key, and the root alone
// picks the hive.
bool NamesShellKey(int keySet) { return keySet >= 2 && keySet <= 4; }

}  // namespace

std::string ShellRegistryKey() {
  // Major and minor version in decimal without a point between them.
  return CurrentShellForm() == ShellForm::Program ? "Software\\Zorv\\Zorv5\\33" : "Software\\Zorv\\Zorv5\\34";
}

std::string ReadRegValue(std::string_view name, int root, int keySet, std::string_view def) {
  if (!NamesShellKey(keySet)) return std::string(def);
  base::RegistryHive& hive = Hive(root);
  const std::string key = ShellRegistryKey();
  hive.reload();  // other programs (the settings utility, a second shell) write the same files
  if (!hive.keyExists(key)) return std::string(def);
  if (auto text = hive.getString(key, name)) return *text;
  if (auto number = hive.getDword(key, name)) return std::to_string(*number);
  return std::string(def);
}

bool WriteRegValue(std::string_view name, std::string_view value, int root, int keySet) {
  if (!NamesShellKey(keySet)) return false;
  return Hive(root).setString(ShellRegistryKey(), name, value);
}

bool SetIniValues(std::string_view section, const std::vector<std::string>& items) {
  try {
    // Thrown before the ini file is opened, so the handler below logs it and the stored section
    // stays as it was.
    if (items.empty()) throw std::out_of_range(W("Индекс списка вышел за границы (0)"));
    // One rewrite of the file: the old list stays whole until the new one replaces it.
    base::IniFile ini(ActiveConfig.IniFile);
    ini.beginChanges();
    ini.eraseSection(section);
    ini.writeString(section, "KEY0", items[0]);
    // Numbers follow the position in the list, so KEY1 is never written and a skipped item leaves
    // a gap: A, B, a, C is stored as KEY0=A, KEY2=B, KEY4=C.
    for (size_t i = 1; i < items.size(); ++i)
      if (!base::equalNoCase1251(items[i], items[0])) ini.writeString(section, "KEY" + std::to_string(i + 1), items[i]);
    if (!ini.commitChanges()) throw std::runtime_error(W("не удалось записать файл ") + ActiveConfig.IniFile);
    return true;
  } catch (const std::exception& e) {
    LogError("SetIniValues: " + std::string(e.what()));
    return false;
  }
}

bool GetIniValue(std::string_view section, std::vector<std::string>* items) {
  if (!items) return false;
  try {
    base::IniFile ini(ActiveConfig.IniFile);
    items->clear();
    // Going by the keys present, not by counting up, copes with the gaps SetIniValues leaves.
    for (const std::string& key : ini.keys(section)) items->push_back(ini.readString(section, key, ""));
    return true;
  } catch (const std::exception& e) {
    LogError("GetIniValue: " + std::string(e.what()));
    return false;
  }
}

}  // namespace zorv
