// Settings files as another program, another version or a damaged disk left them: the same bytes
// read as an ini file and as a registry hive, every section, key and value listed and read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "platform/base/inifile.h"
#include "platform/base/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv::base;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  {
    IniFile ini(zorv::fuzz::inputFile("zorv.ini", in));
    for (const std::string& section : ini.sections()) {
      (void)ini.sectionExists(section);
      for (const std::string& key : ini.keys(section)) {
        (void)ini.readString(section, key, "");
        (void)ini.readInteger(section, key, 0);
        (void)ini.readBool(section, key, false);
      }
    }
  }
  RegistryHive hive(zorv::fuzz::inputFile("machine.reg", in));
  // Keys are listed from the root down; the walk stops at a depth no real hive reaches.
  struct Walk {
    RegistryHive& hive;
    void key(const std::string& name, int depth) {
      for (const std::string& value : hive.valueNames(name)) {
        (void)hive.getString(name, value);
        (void)hive.getDword(name, value);
      }
      if (depth == 16) return;
      for (const std::string& sub : hive.subKeys(name)) key(name.empty() ? sub : name + "\\" + sub, depth + 1);
    }
  } walk{hive};
  walk.key("", 0);
  return 0;
}
