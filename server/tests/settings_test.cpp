/*
 * Checks how the server turns its stored settings into folders, limits and log names, and how it
 * checks those folders when it starts. The settings tests write key values into hives on disk,
 * call load() and compare values() and startupErrors(). The folder and path tests skip load():
 * they fill values() by hand to point at a real temporary tree, then call the checks against it.
 * The log tests give xlog a fixed clock so that the bytes of the file can be compared exactly.
 * Refusals are tested by their message as well as by the return value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "server/messages.h"
#include "server/xsettings.h"
#include "server/xsrvclient.h"
#include "server/xutil.h"

using namespace zorv;
using zorv::base::testing::TempDir;

namespace {

// The registry key that the settings tests read and write, taken from xsettings so that the tests
// and load() use the same one.
constexpr std::string_view K = xsettings::kKey;

// A set of settings that load() accepts, so a test can spoil or add one value and know that the
// outcome comes from it. `dir` is declared first because members are built in order and destroyed
// in reverse: the folder exists before the hives name files in it and outlasts them.
struct Hives {
  TempDir dir;
  base::RegistryHive machine{dir / "machine.reg"};
  base::RegistryHive user{dir / "user.reg"};
  Hives() {
    machine.setString(K, "port", "7700");
    machine.setString(K, "max_users_count", "10");
    machine.setString(K, "services", "1");
    machine.setString(K, "propath", "D:\\Srv\\Data");
    machine.setString(K, "netpropath", "\\\\SRV\\Zorv\\Data\\");
  }
};

TEST(Settings, LoadDerivesFoldersAndSlots) {
  // 256 characters in all. The leading backslash gives it a separator, so it is not refused for
  // lacking one, as "NoSeparator" is.
  static const std::string tooLong = "\\" + std::string(255, 'x');
  // The server part lies beside the last component of the data path: whatever follows the last
  // separator is replaced by PRO. "D:\Srv\Data" gives "D:\Srv\PRO\", while "D:\Srv\Data\" has
  // nothing after its last separator and gives "D:\Srv\Data\PRO\". The separator of the input is
  // kept, so "/srv/zorv/data" gives "/srv/zorv/PRO/TMP/".
  struct Case {
    const char* value;
    const char* text;
    bool ok;
    // Which derived string to compare with `expect`. Rows that expect a refusal leave it null, and
    // then only the result and the message are checked.
    std::string ServerSettings::*field = nullptr;
    const char* expect = nullptr;
  } cases[] = {
      {"propath", "D:\\Srv\\Data", true, &ServerSettings::localFolder, "D:\\Srv\\PRO\\"},
      {"propath", "D:\\Srv\\Data\\", true, &ServerSettings::localFolder, "D:\\Srv\\Data\\PRO\\"},
      {"propath", "D:\\Srv\\Data", true, &ServerSettings::localContainer, "D:\\Srv\\PRO\\ZORV5PRO.DBC"},
      {"propath", "D:\\Srv\\Data", true, &ServerSettings::localTemp, "D:\\Srv\\PRO\\TMP\\"},
      {"propath", "/srv/zorv/data", true, &ServerSettings::localTemp, "/srv/zorv/PRO/TMP/"},
      {"netpropath", "\\\\SRV\\Zorv\\Data\\", true, &ServerSettings::netContainer,
       "\\\\SRV\\Zorv\\Data\\PRO\\ZORV5PRO.DBC"},
      {"netpropath", "\\\\SRV\\Zorv\\Data\\", true, &ServerSettings::netTemp, "\\\\SRV\\Zorv\\Data\\PRO\\TMP\\"},
      {"propath", "NoSeparator", false},
      {"propath", "", false},
      {"port", "", false},
      {"port", "77x", false},
      {"port", "70000", false},
      {"services", "", false},
      {"max_users_count", "ten", false},
      {"netpropath", tooLong.c_str(), false},
  };
  for (const auto& c : cases) {
    // New hives for each row, so a value spoiled by one row cannot make the next one fail.
    Hives h;
    h.machine.setString(K, c.value, c.text);
    xsettings s;
    EXPECT_EQ(s.load(h.machine, h.user), c.ok) << c.value << "=" << c.text;
    // A refusal names the value at fault, where the person starting the server reads it.
    if (!c.ok) {
      EXPECT_NE(s.startupErrors().find(c.value), std::string::npos) << c.value << "=" << c.text;
    }
    if (c.ok && c.field) {
      EXPECT_EQ(s.values().*c.field, c.expect) << c.value << "=" << c.text;
    }
  }

  // The slot count is twice the users plus one, held at 1000: 10 gives 21, 0 still gives 1, 499
  // gives 999, and 500 would give 1001 but is cut to 1000.
  struct Slots {
    const char* users;
    int slotCount;
  } slotCases[] = {{"10", 21}, {"700", 1000}, {"0", 1}, {"499", 999}, {"500", 1000}};
  for (auto& c : slotCases) {
    Hives h;
    h.machine.setString(K, "max_users_count", c.users);
    xsettings s;
    ASSERT_TRUE(s.load(h.machine, h.user));
    EXPECT_EQ(s.values().slotCount, c.slotCount) << c.users;
  }
}

TEST(Settings, OptionalLimitsKeepTheirDefaultsUnlessSetSensibly) {
  // Unlike the required values above, a bad optional value does not stop the load: zero, negative,
  // out of range or not a number, it leaves the default. The defaults are 16 connections per
  // address, 10u << 20 = 10485760 log bytes and 120 seconds.
  struct Case {
    const char* value;
    const char* text;
    // Each row states all three limits, so it also shows that setting one leaves the other two
    // alone.
    int perAddress;
    uint64_t logBytes;
    int deadPeerSeconds = 120;
  } cases[] = {
      {nullptr, nullptr, 16, 10u << 20},
      {"max_prelogin_per_address", "4", 4, 10u << 20},
      {"max_prelogin_per_address", "0", 16, 10u << 20},
      {"max_prelogin_per_address", "many", 16, 10u << 20},
      {"log_max_kb", "64", 16, 64u << 10},
      {"log_max_kb", "-1", 16, 10u << 20},
      {"dead_peer_seconds", "30", 16, 10u << 20, 30},
      {"dead_peer_seconds", "1", 16, 10u << 20},  // too short to tell a slow network from none
      {"dead_peer_seconds", "86401", 16, 10u << 20},
  };
  for (const auto& c : cases) {
    Hives h;
    // The first row has no value name and loads the plain hives, which shows the defaults
    // themselves.
    if (c.value) h.machine.setString(K, c.value, c.text);
    xsettings s;
    ASSERT_TRUE(s.load(h.machine, h.user));
    // The first row's text is null, so an empty string is streamed in its place.
    EXPECT_EQ(s.values().maxPreloginPerAddress, c.perAddress) << (c.text ? c.text : "");
    EXPECT_EQ(s.values().logMaxBytes, c.logBytes) << (c.text ? c.text : "");
    EXPECT_EQ(s.values().deadPeerSeconds, c.deadPeerSeconds) << (c.text ? c.text : "");
  }
}

TEST(Settings, ServiceModeSpsAndTheMissingKey) {
  {
    Hives h;
    // These are stored as numbers (DWORD), whereas "port" and the other values in Hives are stored
    // as text.
    h.machine.setDword(K, "SPS", 4);
    h.machine.setDword(K, "sql_time_limit", 30);
    xsettings s;
    ASSERT_TRUE(s.load(h.machine, h.user));
    EXPECT_TRUE(s.values().serviceMode);
    EXPECT_EQ(s.values().sps, 4u);
    EXPECT_EQ(s.values().sqlTimeLimitSeconds, 30u);
    EXPECT_EQ(s.values().sqlRowLimitMillions, 0u);  // not given: the engine's default
    EXPECT_EQ(s.values().propath, "D:\\Srv\\Data");
    EXPECT_EQ(s.logPath(), "D:\\Srv\\PRO\\TMP\\ssrv.log");
    // A service whose temporary folder is a network path keeps its first log.
    h.machine.setString(K, "propath", "\\\\SRV\\Zorv\\Data");
    // The same object is loaded a second time, so load() has to replace what the first load
    // derived. The temporary folder now begins with two backslashes, and logPath() turns to the
    // default instead of using it.
    ASSERT_TRUE(s.load(h.machine, h.user));
    EXPECT_EQ(s.logPath(), xsettings::defaultLogPath());
  }
  // Service mode was on with "services" at "1"; "0" and "2" are both accepted and leave it off.
  for (const char* services : {"0", "2"}) {
    Hives h;
    h.machine.setString(K, "services", services);
    xsettings s;
    ASSERT_TRUE(s.load(h.machine, h.user)) << "the control socket stands in for the window";
    EXPECT_EQ(s.values().adminWindow, "");
    // The window handle is read from the user's hive, not the machine's. An absent one gives an
    // empty string and does not fail the load.
    h.user.setString(K, "adminhwnd", "1234");
    ASSERT_TRUE(s.load(h.machine, h.user));
    EXPECT_FALSE(s.values().serviceMode);
    EXPECT_EQ(s.values().adminWindow, "1234");
    EXPECT_EQ(s.values().sps, 0u);
  }
  TempDir dir;
  // Neither file exists, so the key itself is missing. The whole error text is compared below:
  // load() reports the missing key once and adds no complaint about each value.
  base::RegistryHive none(dir / "none.reg"), noneUser(dir / "none-user.reg");
  xsettings s;
  EXPECT_FALSE(s.load(none, noneUser));
  EXPECT_EQ(s.startupErrors(), strformat(msgText(176), 2, "SOFTWARE\\ZORV\\Zorv5\\33", "Hostcfg.exe"));
}

// The result has three outcomes: a number, 0 when there is no usable marker, and no value when the
// digits do not fit 32 bits. 4294967295 is the largest that fits; one more gives nullopt. Case is
// ignored, and the digits end at the first other character, so "[Sp12a" gives 12. In "[SP]7" no
// digit follows the marker directly, which gives 0.
TEST(Settings, ServicePackNumberIsTheDigitsRightAfterTheMarker) {
  struct {
    std::string text;
    std::optional<uint32_t> sps;
  } cases[] = {
      {"[sp3]\r\n", 3u},
      {"[SP1] build 22", 1u},
      {"Version 3.3 [Sp12a", 12u},
      {"no marker 45", 0u},
      {"[SP]7", 0u},
      {"x[SP5", 0u},  // the marker must start before the last four characters
      {"[S P5] [SP6]xx", 6u},
      {"[SP4294967295]", 4294967295u},
      {"[SP4294967296]", std::nullopt},
      {"", 0u},
  };
  // Both sides are optionals, so a 0 where nullopt is due, or the reverse, fails the row.
  for (const auto& c : cases) EXPECT_EQ(xsettings::getSPSverver(c.text), c.sps) << c.text;
}

// A server part on disk with settings that point at it, filled in without load(). Two things are
// left for the startup check to deal with: the container is written in lower case but named in
// upper case, and PRO/TMP is not created.
struct ServerPart {
  TempDir dir;
  xsettings s;
  explicit ServerPart(bool withContainer = true) {
    std::filesystem::create_directories(dir / "PRO");
    if (withContainer) dir.write("PRO/zorv5pro.dbc", "dbc");
    auto& v = s.values();
    v.localFolder = dir / "PRO/";
    v.localContainer = dir / "PRO/ZORV5PRO.DBC";
    v.localTemp = dir / "PRO/TMP/";
    // The network names stand for the same tree as workstations see it: \\SRV\Zorv corresponds to
    // `dir`. No such share exists, so a check passes only if the name is first translated to the
    // local form.
    v.netFolder = "\\\\SRV\\Zorv\\PRO\\";
    v.netTemp = "\\\\SRV\\Zorv\\PRO\\TMP\\";
    v.propath = dir / "data";
    v.netpropath = "\\\\SRV\\Zorv\\data";
    v.computerName = "SRVHOST";
  }
};

// Each block starts from its own ServerPart because startupErrors() is compared as a whole, and
// text left by an earlier failure would break the comparison.
TEST(Settings, StartupFolderAndVersionChecks) {
  {
    ServerPart p;
    EXPECT_TRUE(p.s.startup_folder_check());  // the container is found without regard to case
    // ServerPart did not make this folder; the check did.
    EXPECT_TRUE(std::filesystem::is_directory(p.dir / "PRO/TMP"));
    EXPECT_TRUE(p.s.startupErrors().empty());
    EXPECT_FALSE(p.s.check_version_sps());  // no ver.ver: fails without a message
    EXPECT_TRUE(p.s.startupErrors().empty());
    p.dir.write("PRO/ver.ver", "Zorv 3.3 [SP2]\r\n");
    // The file says 2, so an expected 2 passes and an expected 5 below fails, with both numbers in
    // the message.
    p.s.values().sps = 2;
    EXPECT_TRUE(p.s.check_version_sps());
    p.s.values().sps = 5;
    EXPECT_FALSE(p.s.check_version_sps());
    EXPECT_EQ(p.s.startupErrors(), strformat(msgText(207), 5, 2, 5));
  }
  {
    ServerPart p(false);
    EXPECT_FALSE(p.s.startup_folder_check());
    // The message gives the container's path as the settings spell it, in upper case, followed
    // from the system's "no such file" code.
    EXPECT_EQ(p.s.startupErrors(), strformat(msgText(179), -1, ENOENT, p.s.values().localContainer.c_str()));
  }
  {
    ServerPart p;
    // The container and the temporary folder still point at good places, so the failure can come
    // only from the folder itself.
    p.s.values().localFolder = p.dir / "MISSING/";
    EXPECT_FALSE(p.s.startup_folder_check());
    EXPECT_EQ(p.s.startupErrors(), strformat("%s\n%s\n%s", msgText(200), msgText(201),
                                             p.s.values().localFolder.c_str()));
  }
  {
    // An installation in a folder with Russian letters (UTF-8 on the disk, Windows-1251 in the
    // settings) whose temporary folder is gone: the start makes it in the folder that is there.
    ServerPart p;
    const std::string russian = "Демо";
    std::filesystem::create_directories(p.dir / (russian + "/PRO"));
    p.dir.write(russian + "/PRO/zorv5pro.dbc", "dbc");
    auto& v = p.s.values();
    // The four letters take eight bytes in UTF-8 and four in Windows-1251, so this path taken byte
    // for byte does not exist on the disk. The check has to convert it to find the container.
    const std::string folder = p.dir / (base::utf8ToCp1251("Демо") + "/PRO/");
    v.localFolder = folder;
    v.localContainer = folder + "ZORV5PRO.DBC";
    v.localTemp = folder + "TMP/";
    EXPECT_TRUE(p.s.startup_folder_check()) << p.s.startupErrors();
    EXPECT_TRUE(std::filesystem::is_directory(p.dir / (russian + "/PRO/TMP")));
    EXPECT_TRUE(p.s.startupErrors().empty());
  }
  {
    // The temporary folder (the log's and the result tables') is a file: the start stops, naming it.
    ServerPart p;
    p.dir.write("PRO/TMP", "not a folder");
    EXPECT_FALSE(p.s.startup_folder_check());
    // The folder is named without its closing separator, although localTemp ends with one.
    EXPECT_EQ(p.s.startupErrors(), strformat("%s\n%s\n%s", msgText(200), msgText(201), (p.dir / "PRO/TMP").c_str()));
  }
  // The error file lies beside the program: ".txt" is added to a name without an extension, and
  // takes the place of ".exe" in the last check of this test.
  EXPECT_EQ(xsettings::startupErrorFile("/opt/zorv/bin/zorvsrv"), "/opt/zorv/bin/zorvsrv.txt");
  {
    ServerPart p(false);
    EXPECT_FALSE(p.s.startup_folder_check());
    // No program file is made here; only its name is used, to work out where the text goes.
    std::string program = p.dir / "zorvsrv";
    ASSERT_TRUE(p.s.writeStartupErrors(program));
    EXPECT_EQ(p.dir.read("zorvsrv.txt"), p.s.startupErrors());
    xsettings::removeStartupErrors(program);
    EXPECT_FALSE(std::filesystem::exists(p.dir / "zorvsrv.txt"));
  }
  EXPECT_EQ(xsettings::startupErrorFile("/opt/zorv/bin/Zorvsrv.exe"), "/opt/zorv/bin/Zorvsrv.txt");
}

// A temporary name is a folder, a GUID in braces (38 characters) and ".is_tmp" (7), so the file
// name proper is 45 characters long. acceptTempName() takes such a name back in its local or
// network form and returns the local one, or nothing.
TEST(Settings, TemporaryNamesAreOursAndStayInTheTemporaryFolder) {
  ServerPart p;
  ASSERT_TRUE(p.s.startup_folder_check());
  const auto& v = p.s.values();
  std::string local = p.s.make_net_temp_file_name(true), net = p.s.make_net_temp_file_name(false);
  ASSERT_EQ(local.substr(0, v.localTemp.size()), v.localTemp);
  EXPECT_TRUE(base::isGuidText(local.substr(v.localTemp.size(), 38)));
  EXPECT_EQ(local.substr(v.localTemp.size() + 38), ".is_tmp");
  EXPECT_EQ(net.substr(0, v.netTemp.size()), v.netTemp);
  // Compares the parts after the folders: two calls must not give the same GUID.
  EXPECT_NE(local.substr(v.localTemp.size()), net.substr(v.netTemp.size()));

  const std::string g = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  // The name is well formed and in the right folder, so text checks alone would accept it; it is
  // refused only if the link on the disk is noticed.
  std::filesystem::create_symlink("/etc", p.dir / "PRO/TMP/{11111111-1111-1111-1111-111111111111}.is_tmp");
  struct {
    std::string name;
    bool ok;
  } cases[] = {
      {v.localTemp + g + ".is_tmp", true},
      {v.localTemp + g + ".IS_TMP", true},
      {"\\\\srv\\zorv\\pro\\tmp\\" + g + ".is_tmp", true},  // the network form, any case
      {v.localTemp + g + ".dbf", false},
      {v.localTemp + "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FX}.is_tmp", false},
      {v.localTemp + "..\\" + g + ".is_tmp", false},
      {v.localTemp + "../../" + g.substr(0, 33) + ".is_tmp", false},
      {v.localTemp + "sub/" + g + ".is_tmp", false},
      {v.localFolder + g + ".is_tmp", false},
      {"/tmp/" + g + ".is_tmp", false},
      {g + ".is_tmp", false},
      {v.localTemp + "{11111111-1111-1111-1111-111111111111}.is_tmp", false},  // a link out of the folder
      {"", false},
  };
  for (const auto& c : cases) {
    auto accepted = p.s.acceptTempName(c.name);
    EXPECT_EQ(accepted.has_value(), c.ok) << c.name;
    if (accepted) {
      // The last 45 characters are the file name, kept in the caller's case; the folder is always
      // localTemp, also when the network form was given.
      EXPECT_EQ(*accepted, v.localTemp + c.name.substr(c.name.size() - 45)) << c.name;
    }
  }

  // The settings name a folder with Russian letters in Windows-1251; the disk holds it in UTF-8.
  std::filesystem::create_directories(p.dir / "Склад/PRO/TMP");
  ServerPart cyrillic;
  cyrillic.s.values().localTemp = p.dir / (base::utf8ToCp1251("Склад") + "/PRO/TMP/");
  // A name made from the Windows-1251 folder must come back in the same bytes, not in the UTF-8
  // spelling found on the disk.
  const std::string ours = cyrillic.s.make_net_temp_file_name(true);
  EXPECT_EQ(cyrillic.s.acceptTempName(ours), ours);

  // Clean-up removes temporary tables with their index and memo files, nothing else.
  for (const char* f : {"a.is_tmp", "b.CDX", "c.fpt", "keep.dbf", "keep.txt"}) p.dir.write(std::string("PRO/TMP/") + f, "x");
  std::filesystem::create_directories(p.dir / "PRO/TMP/folder.is_tmp");
  // The three are a.is_tmp, b.CDX and c.fpt, so the extension is matched without regard to case.
  // The folder named like a temporary table is not counted, nor is the link made above.
  EXPECT_EQ(p.s.temp_cleanup(), 3);
  EXPECT_TRUE(std::filesystem::exists(p.dir / "PRO/TMP/keep.dbf"));
  EXPECT_TRUE(std::filesystem::exists(p.dir / "PRO/TMP/keep.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(p.dir / "PRO/TMP/folder.is_tmp"));
  // The link to /etc was in the folder during the clean-up, which must not reach through it.
  EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
}

// What decides is whether the group or others have access; the owner's own bits may vary, as 0600,
// 0400 and 0700 all pass. One read bit for either the group (0640) or others (0604) is enough for
// a refusal.
TEST(Settings, TheKeyFileMustBeTheServersAlone) {
  TempDir dir;
  const std::string file = dir.write("machine.reg", "key");
  xsettings s;
  for (mode_t m : {0600, 0400, 0700}) {
    ::chmod(file.c_str(), m);
    EXPECT_TRUE(s.check_key_file(file)) << std::oct << m;
  }
  for (mode_t m : {0644, 0640, 0604}) {
    ::chmod(file.c_str(), m);
    // A new object for each mode, so the file name found in the errors comes from this refusal and
    // not from an earlier one.
    xsettings t;
    EXPECT_FALSE(t.check_key_file(file)) << std::oct << m;
    EXPECT_NE(t.startupErrors().find(file), std::string::npos) << t.startupErrors();
  }
}

TEST(Settings, PathRequests) {
  ServerPart p;
  xsrvuser u(-1);
  // Copies the folders into the user's record, from which get_dbs_path() then builds its reply
  // without the settings object.
  p.s.first_init_pathdbc(u);
  std::string reply = xsettings::get_dbs_path(u);
  // Four fields of 255 characters, padded with blanks. The third begins at 2 * 255 = 510 and holds
  // the network folder.
  ASSERT_EQ(reply.size(), 1020u);
  EXPECT_EQ(reply.substr(510, 255), padRight("\\\\SRV\\Zorv\\PRO\\", 255));

  std::string file = p.dir.write("rw.txt", "x");
  // The answers are "Y" for a path that can be written, "R" for one that can only be read, "N" for
  // one that is missing or outside the data folder, and an empty string for an empty path.
  EXPECT_EQ(p.s.checkpath(file), "Y");
  EXPECT_EQ(p.s.checkpath(p.dir / "PRO"), "Y");
  EXPECT_EQ(p.s.checkpath(p.dir / "missing"), "N");
  EXPECT_EQ(p.s.checkpath(""), "");
  // Only the data folder (the server part's parent) is looked at; the workstations' form of it
  // stands for the server's.
  EXPECT_EQ(p.s.checkpath("\\\\SRV\\Zorv\\RW.TXT"), "Y");
  EXPECT_EQ(p.s.checkpath("/etc/passwd"), "N");
  // PRO/.. is the data folder and the second .. is its parent. That folder exists, so the "N"
  // comes from its lying outside.
  EXPECT_EQ(p.s.checkpath(p.dir / "PRO/../../"), "N");
  EXPECT_EQ(p.s.checkpath("\\\\SRV\\Zorv\\..\\..\\etc\\passwd"), "N");
  EXPECT_EQ(p.s.dataPath(p.dir / "PRO/users.dbf"), std::optional<std::string>(p.dir / "PRO/users.dbf"));
  // A folder keeps its closing separator in either form: a script appends file names to it.
  EXPECT_EQ(p.s.dataPath(p.dir / "PRO/"), std::optional<std::string>(p.dir / "PRO/"));
  EXPECT_EQ(p.s.dataPath("\\\\SRV\\Zorv\\PRO\\"), std::optional<std::string>(p.dir / "PRO/"));
  if (::geteuid() != 0) {  // the superuser may write anywhere
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(p.s.checkpath(file), "R");
    std::filesystem::create_directories(p.dir / "ro");
    ::chmod((p.dir / "ro").c_str(), 0555);
    // The codes are 0 for a folder that can be written, 1 for a missing one and 2 for one that
    // exists but refuses writing. An empty path gives 0.
    EXPECT_EQ(file_check_readonly_dir(p.dir / "ro/"), 2);
  }
  EXPECT_EQ(file_check_readonly_dir(p.dir / "nowhere/"), 1);
  EXPECT_EQ(file_check_readonly_dir(p.dir / "PRO/"), 0);
  EXPECT_EQ(file_check_readonly_dir(""), 0);

  // A given computer name decides alone, compared without its padding or case: the server's own
  // gets the local folder, another gets the network one. Both calls pass the flag that would give
  // the opposite answer. Only with an empty name does the flag choose, true for local.
  EXPECT_EQ(p.s.serverFolderFor(padRight("srvhost", 255), false), p.s.values().propath);
  EXPECT_EQ(p.s.serverFolderFor(padRight("OTHER", 255), true), p.s.values().netpropath);
  EXPECT_EQ(p.s.serverFolderFor("", true), p.s.values().propath);
  EXPECT_EQ(p.s.serverFolderFor("", false), p.s.values().netpropath);
}

TEST(Log, LineFormatsAndNames) {
  TempDir dir;
  xlog log(dir / "ssrv.log");
  // In std::tm years count from 1900 and months from 0, so 124 and 0 stand for January 2024.
  log.setClock([] {
    std::tm t{};
    t.tm_year = 124, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 3, t.tm_sec = 7;
    return t;
  });
  // Empty text writes nothing and does not even create the file.
  EXPECT_FALSE(log.debug_print(""));
  EXPECT_FALSE(std::filesystem::exists(dir / "ssrv.log"));
  // The result tells whether the file was there before the call, not whether the write succeeded,
  // hence false here and true on the next line.
  EXPECT_FALSE(log.debug_print("first\r\n"));  // this write created the file
  // A number writes the numbered message. The log adds no line end to it or to plain text, so the
  // text has to bring its own.
  EXPECT_TRUE(log.debug_print(177));
  log.exception_line("xlocker::lock_string", 0xC0000005);
  log.catch_line("xlocker::xlocker");
  log.error_line("xsrvclient", "recv_command", 10054, "reset\r\n");
  log.print_exception("parse", 0xC0000094);
  // Without a place the " : " part is left out, and a code with no known name is given in decimal.
  // exception_line() above writes its code in hexadecimal instead.
  log.print_exception(nullptr, 7);
  EXPECT_EQ(dir.read("ssrv.log"),
            "05.01.2024 09:03:07 first\r\n"
            "05.01.2024 09:03:07 " + std::string(msgText(177)) +
            "05.01.2024 09:03:07 EXCEPTION in xlocker::lock_string: C0000005\r\n"
            "05.01.2024 09:03:07 catch(...) in xlocker::xlocker\r\n"
            "05.01.2024 09:03:07 [ERROR:xsrvclient:recv_command():10054] reset\r\n"
            "05.01.2024 09:03:07 [EXCEPTION] parse : EXCEPTION_INT_DIVIDE_BY_ZERO\r\n"
            "05.01.2024 09:03:07 [EXCEPTION] GetExceptionCode=7\r\n");

  EXPECT_EQ(exception_name(0xC0), "WAIT_IO_COMPLETION : STATUS_USER_APC");
  EXPECT_EQ(exception_name(0xC000013A), "CONTROL_C_EXIT");
  EXPECT_EQ(exception_name(0xDEADBEEF), "GetExceptionCode=3735928559");
  // The NT flag matters for 4.0 and for versions without a name of their own: 4.10 is Windows 98
  // even with the flag set, while 6.1 falls back to one of two general names by the flag.
  struct {
    unsigned major, minor;
    bool nt;
    const char* name;
  } os[] = {{4, 0, true, "Windows NT 4.0"}, {4, 0, false, "Windows 95"}, {4, 10, true, "Windows 98"},
            {5, 1, true, "Windows XP"},     {6, 1, true, "Windows NT Platform"},
            {6, 1, false, "Windows 98 Platform"}};
  for (auto& o : os) EXPECT_EQ(os_name_for(o.major, o.minor, o.nt), o.name);
  std::string name;
  EXPECT_TRUE(get_os_name(name));
  EXPECT_LE(name.size(), 20u);
}

TEST(Log, AFullLogIsMovedAsideKeepingAFewOldFiles) {
  TempDir dir;
  xlog log(dir / "ssrv.log");
  // An all-zero time still prints as 20 characters, so each entry's number stands at offset 20,
  // where the checks below read it.
  log.setClock([] { return std::tm{}; });
  // At most 100 bytes in a file and two old files. An entry is 20 + 1 + 42 = 63 bytes and a second
  // would make 126, so each write after the first moves the files along.
  log.setRotation(100, 2);
  const std::string line = std::string(40, 'x') + "\r\n";  // 63 bytes with the time stamp
  for (int i = 0; i < 7; ++i) log.debug_print(std::to_string(i) + line);
  // Each file holds one entry (two would pass 100 bytes); the two newest old files are kept.
  EXPECT_EQ(dir.read("ssrv.log").substr(20, 1), "6");
  EXPECT_EQ(dir.read("ssrv.log.1").substr(20, 1), "5");
  EXPECT_EQ(dir.read("ssrv.log.2").substr(20, 1), "4");
  // Seven writes make six moves; entries 0 to 3 have dropped off the end, and no third old file is
  // left.
  EXPECT_FALSE(std::filesystem::exists(dir / "ssrv.log.3"));
  // The current file was created by a move, so this shows that a new file after rotation also
  // denies reading to others.
  EXPECT_EQ(std::filesystem::status(dir / "ssrv.log").permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

}  // namespace
