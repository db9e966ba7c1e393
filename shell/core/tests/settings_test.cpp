// The settings store: the shell's registry key per form, defaults, numbers as text, writes that
// cannot happen, the ini file's user list byte for byte, and lists rewritten in one piece.
#include <QDialog>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "shell/core/MainActions.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fSettings.h"
#include "mainwindow.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::MainWindowTest;
using testing::ShellTest;

class ShellSettings : public ShellTest {};

// How often a file was put in place whole since the watch began, counted by the names it was
// written under aside (each rewrite takes a name of its own, so no two events merge): a reader or a
// crash between two rewrites finds the file half way through a change.
class FileReplacements {
public:
  explicit FileReplacements(const std::string& path)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), aside_(std::filesystem::path(path).filename().string() + ".~") {
    ::inotify_add_watch(fd_, std::filesystem::path(path).parent_path().c_str(), IN_MOVED_FROM);
  }
  ~FileReplacements() { ::close(fd_); }
  int Count() {
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        if (e->len && std::string_view(e->name).starts_with(aside_)) ++count_;
        at += sizeof(inotify_event) + e->len;
      }
    return count_;
  }

private:
  int fd_;
  std::string aside_;
  int count_ = 0;
};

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

  FileReplacements replaced(ActiveConfig.IniFile);
  ASSERT_TRUE(SetIniValues("USERS", {"sidorov", "ivanov", "petrov"}));
  EXPECT_EQ(replaced.Count(), 1) << "the list is written in one piece";

  // A file that cannot be written (its folder is a file) is no success.
  dir.write("blocked", "");
  ActiveConfig.IniFile = dir / "blocked/Zorv5.ini";
  EXPECT_FALSE(SetIniValues("USERS", {"kozlov"}));
}

class ShellHotKeySettings : public MainWindowTest {
protected:
  void TearDown() override {
    ui::setModalHook(nullptr);
    MainWindowTest::TearDown();
  }
};

// "Применить" in the shortcut window writes the whole section at once, and the next start reads
// every command's key back.
TEST_F(ShellHotKeySettings, AppliedKeysReachTheFileInOnePieceAndComeBackWhole) {
  dir.write("config/zorv5/Zorv5.ini", "[USERS]\r\nKEY0=admin\r\n");
  std::map<std::string, uint16_t> before;
  for (const TMainAction& a : main->Actions().Items()) before[a.Name] = a.ShortCut;
  FileReplacements replaced(ActiveConfig.IniFile);
  ui::setModalHook([](QDialog& d) -> std::optional<int> { return d.objectName() == "frmSettings" ? ui::mrOk : ui::mrCancel; });
  StartSettings();
  EXPECT_EQ(replaced.Count(), 1);
  EXPECT_NE(dir.read("config/zorv5/Zorv5.ini").find("actRecordsSave=F10"), std::string::npos);
  for (TMainAction& a : main->Actions().Items()) main->Actions().SetShortCut(a, 0);
  main->LoadHotKeys();
  for (const TMainAction& a : main->Actions().Items()) {
    if (a.Name == "actReportDesignerOnAllSystem" || a.Name == "actFilterContextValuePODVAL" ||
        a.Name == "actFilterContextContinue")
      continue;
    EXPECT_EQ(a.ShortCut, before[a.Name]) << a.Name;
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace zorv
