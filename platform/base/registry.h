// The registry store: machine-wide and per-user hives kept as text files.
// Keys ("SOFTWARE\\ZORV\\Zorv5\\33") and value names match without regard to letter case;
// values are byte strings (any bytes, control characters included) or 32-bit numbers.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::base {

enum class Hive { LocalMachine, CurrentUser };

class RegistryHive {
public:
  // Opens the hive file at `path`; a missing file is an empty hive, created on the first write.
  // A damaged file (a line this store never writes) gives the lines that can be read: it is kept as
  // "<path>.bad" and told once on stderr, and no write replaces it until that copy is made.
  explicit RegistryHive(std::string path);
  ~RegistryHive();
  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

  const std::string& path() const;
  // Points the hive at another file and reads it.
  void open(std::string path);

  std::optional<std::string> getString(std::string_view key, std::string_view name) const;
  std::optional<uint32_t> getDword(std::string_view key, std::string_view name) const;
  std::string readString(std::string_view key, std::string_view name, std::string_view def) const;
  uint32_t readDword(std::string_view key, std::string_view name, uint32_t def) const;

  // Writes go to the file at once (written aside and renamed, so a crash never leaves half a file).
  bool setString(std::string_view key, std::string_view name, std::string_view value);
  bool setDword(std::string_view key, std::string_view name, uint32_t value);
  bool deleteValue(std::string_view key, std::string_view name);
  bool deleteKey(std::string_view key);  // with its subkeys
  bool keyExists(std::string_view key) const;
  std::vector<std::string> valueNames(std::string_view key) const;
  std::vector<std::string> subKeys(std::string_view key) const;

  // Re-reads the file (another process may have written it).
  void reload();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The process's hives: <ZORV_HOME>/etc/machine.reg and $XDG_CONFIG_HOME/zorv5/user.reg,
// overridden by the environment variables ZORV_MACHINE_REG and ZORV_USER_REG.
RegistryHive& registry(Hive hive);
// Points a hive at another file (tests, and programs that take the path on their command line).
void setRegistryPath(Hive hive, std::string path);

}  // namespace zorv::base
