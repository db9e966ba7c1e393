// The settings store: the shell's registry key per form, defaults, numbers as text, writes that
// cannot happen, and the ini file's user list byte for byte.
#include "shell/core/Z5Settings.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;

class ShellSettings : public ShellTest {};

TEST_F(ShellSettings, ValuesComeFromTheKeyOfTheRunningFormWithDefaultsWhenMissing) {
  base::RegistryHive& user = base::registry(base::Hive::CurrentUser);
  EXPECT_EQ(ReadRegValue("PanelsVisible", kRootUser, kKeyShell, "11"), "11") << "no key at all";
  ASSERT_TRUE(user.setString("Software\\Zorv\\Zorv5\\34", "PanelsVisible", "01"));
  ASSERT_TRUE(user.setString("Software\\Zorv\\Zorv5\\33", "PanelsVisible", "10"));
  ASSERT_TRUE(user.setDword("Software\\Zorv\\Zorv5\\34", "Port", 2000));
  struct Case {
    ShellForm form;
    const char* name;
    int root, keySet;
    const char* expected;
  } cases[] = {
      {ShellForm::Library, "PanelsVisible", kRootUser, 4, "01"},
      {ShellForm::Library, "PanelsVisible", kRootUser, 2, "01"},
      {ShellForm::Library, "PanelsVisible", 7, 3, "01"},  // any other root reads the user's
      {ShellForm::Library, "Port", kRootUser, 4, "2000"},  // a number as its decimal text
      {ShellForm::Library, "Missing", kRootUser, 4, "dflt"},
      {ShellForm::Library, "PanelsVisible", kRootUser, 5, "dflt"},  // no key of the shell
      {ShellForm::Library, "PanelsVisible", kRootMachine, 3, "dflt"},
      {ShellForm::Program, "PanelsVisible", kRootUser, 4, "10"},
  };
  for (const Case& c : cases) {
    SetShellForm(c.form);
    EXPECT_EQ(ReadRegValue(c.name, c.root, c.keySet, "dflt"), c.expected) << c.name << " " << c.root << " " << c.keySet;
  }
}

TEST_F(ShellSettings, AMachineValueThatCannotBeWrittenIsLeftAloneSilently) {
  // The machine's hive where no file can be made (its folder is a file): writing fails.
  dir.write("blocked", "");
  base::setRegistryPath(base::Hive::LocalMachine, dir / "blocked/machine.reg");
  WriteRegValue("uHost", "other", kRootMachine, kKeyMachine);
  EXPECT_EQ(ReadRegValue("uHost", kRootMachine, kKeyMachine, "none"), "none");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ShellSettings, TheUserListKeepsOneEntryPerNameAfterTheFirstByteForByte) {
  ASSERT_TRUE(SetIniValues("USERS", {"admin", "ivanov", "ADMIN", "petrov"}));
  EXPECT_EQ(dir.read("config/zorv5/Zorv5.ini"), "[USERS]\r\nKEY0=admin\r\nKEY2=ivanov\r\nKEY4=petrov\r\n");
  std::vector<std::string> users;
  ASSERT_TRUE(GetIniValue("USERS", &users));
  EXPECT_EQ(users, (std::vector<std::string>{"admin", "ivanov", "petrov"}));

  // A new list replaces the old one whole.
  ASSERT_TRUE(SetIniValues("USERS", {"petrov", "admin"}));
  ASSERT_TRUE(GetIniValue("USERS", &users));
  EXPECT_EQ(users, (std::vector<std::string>{"petrov", "admin"}));

  // An empty list keeps the section, is logged and fails.
  EXPECT_FALSE(SetIniValues("USERS", {}));
  ASSERT_TRUE(GetIniValue("USERS", &users));
  EXPECT_EQ(users, (std::vector<std::string>{"petrov", "admin"}));
  EXPECT_NE(ErrorLog().find("SetIniValues: "), std::string::npos);
  EXPECT_FALSE(GetIniValue("USERS", nullptr));
}

}  // namespace
}  // namespace zorv
