// Ini files in Windows-1251, read and written the way the Windows profile calls do:
// sections and keys without regard to letter case, every write saved at once (or a change set's
// writes together), other lines kept.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::base {

class IniFile {
public:
  explicit IniFile(std::string path);  // a missing file reads as empty
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  int readInteger(std::string_view section, std::string_view key, int def) const;
  bool readBool(std::string_view section, std::string_view key, bool def) const;
  bool writeString(std::string_view section, std::string_view key, std::string_view value);
  bool writeInteger(std::string_view section, std::string_view key, int value);
  bool deleteKey(std::string_view section, std::string_view key);
  bool eraseSection(std::string_view section);
  bool sectionExists(std::string_view section) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;
  const std::string& path() const;

  // A change set: the writes between beginChanges() and commitChanges() change the text in memory
  // (this object reads them back at once) and reach the disk together, in one rewrite of the file
  // made aside and renamed over it; until then the file is as it was, and other writers wait for
  // its lock. Sets nest: the outermost commit writes. commitChanges() is false when the file could
  // not be written (the file then stays as it was and this object reads it afresh).
  void beginChanges();
  bool commitChanges();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace zorv::base
