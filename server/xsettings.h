// Server settings from the registry store, the folders derived from them, the start-up checks,
// the service-pack check, temporary table names and their clean-up.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zorv::base {
class RegistryHive;
}

namespace zorv {

class xsrvuser;

struct ServerSettings {
  uint32_t port = 0;
  int maxUsers = 0;
  int slotCount = 0;          // 2n + 1, at most 1000
  bool serviceMode = false;   // `services` begins with "1"
  uint32_t sps = 0;           // service-pack number of the server program
  std::string propath, netpropath;  // the registry texts as they are
  // Server-part folder and container as seen on the server and from workstations, and the two
  // temporary folders; in the system's form with a trailing separator.
  std::string localFolder, localContainer, netFolder, netContainer, localTemp, netTemp;
  std::string adminWindow;    // process mode only
  std::string computerName;   // at most 15 characters
  // Optional values: connections of one address that have not logged in yet
  // ("max_prelogin_per_address"), and the log's size before it is moved aside ("log_max_kb").
  int maxPreloginPerAddress = 16;
  uint64_t logMaxBytes = 10u << 20;
  // Limits of the statements run for clients; 0 keeps the query engine's default. Optional
  // DWORD values "sql_time_limit" (seconds), "sql_row_limit" (rows read or combined, in
  // millions) and "sql_result_limit" (MiB).
  uint32_t sqlTimeLimitSeconds = 0, sqlRowLimitMillions = 0, sqlResultLimitMiB = 0;
  // The result tables one connection keeps together ("temp_result_limit", MiB), and the free
  // space of the temporary folder's disk kept for everyone's writes ("temp_free_reserve", MiB):
  // a new result table past either is refused (past the reserve, a connection's first MiB of
  // tables still passes: session.cpp).
  uint64_t tempResultBytes = uint64_t(2048) << 20, tempReserveBytes = uint64_t(256) << 20;
  // How long a peer that vanished without closing its connection (a machine switched off, a
  // network gone) keeps its slot and locks: the system probes an idle connection and drops one
  // that neither answers nor takes what was sent within this time ("dead_peer_seconds").
  int deadPeerSeconds = 120;
  // The time a new connection has to log in ("login_time_limit", seconds); 0: the server's own.
  int loginTimeLimitSeconds = 0;
};

class xsettings {
public:
  static constexpr std::string_view kKey = "SOFTWARE\\ZORV\\Zorv5\\33";
  static constexpr int kMaxSlots = 1000;

  // Reads the key from the machine hive (else the user hive); every required value must be there
  // and non-empty. Failures go to the log and, for the key itself, to the start-up error text.
  bool load(const base::RegistryHive& machine, const base::RegistryHive& user);
  // The same from the process's machine and user hives.
  bool load();
  const ServerSettings& values() const { return s_; }
  ServerSettings& values() { return s_; }

  // The log before the settings are known: "ssrv.log" in the installation folder.
  static std::string defaultLogPath();
  // The log in the local temporary folder once the settings are known; in service mode with a
  // temporary folder in network form the log stays where it was.
  std::string logPath() const;

  // The server-part folder must exist and be writable, its container must exist; the local
  // temporary folder is created when missing.
  bool startup_folder_check();
  // "ver.ver" in the server-part folder must carry the program's service-pack number; a mismatch
  // adds message 207 to the start-up error text (the caller then writes the start-up error file).
  bool check_version_sps();
  // The digits right after the first "[SP" (any case) that starts before the last four
  // characters; 0 without a marker or without digits; nullopt when the number overflows 32 bits.
  static std::optional<uint32_t> getSPSverver(std::string_view text);

  // "<temporary folder>{GUID}.is_tmp": the local folder for a client on this machine, else the
  // network one.
  std::string make_net_temp_file_name(bool sameMachine) const;
  // A temporary table name that a client hands back: it must be one of ours (either folder form,
  // then exactly "{GUID}.is_tmp") and lie inside the local temporary folder. Answers the local name.
  std::optional<std::string> acceptTempName(std::string_view name) const;
  // Removes the .is_tmp, .cdx and .fpt files of the local temporary folder; answers the count.
  int temp_cleanup() const;
  // The same for files older than `age` whose name (up to its first dot, any case) is not in
  // `live` (upper case): what ended connections left.
  int temp_cleanup_leftovers(std::chrono::seconds age, const std::unordered_set<std::string>& live) const;
  // One temporary table by the exact file path it was made at (`tableFile`): the table, the memo
  // file and the index made beside it. Each file is removed by its own name, so the cost does not
  // grow with the folder.
  static void remove_temp_table(std::string_view tableFile);

  // The connection's four paths become the server part's own.
  void first_init_pathdbc(xsrvuser& user) const;
  // Request 2007: "% -255s% -255s% -255s% -255s" from the connection's paths.
  static std::string get_dbs_path(const xsrvuser& user);
  // A path a client names (2025, 2033) as the server reaches it, when it lies in the
  // installation's data folder (the folder holding the server part); the workstations' form of
  // that folder stands for the server's. nullopt for anything outside it.
  std::optional<std::string> dataPath(std::string_view path) const;
  // Request 2025: "Y" read and write, "R" exists, "N" otherwise or outside the data folder, ""
  // for an empty path.
  std::string checkpath(std::string_view path) const;
  // Request 2035: `propath` for the server's own computer name (first 15 characters, any case),
  // else `netpropath`; an empty payload follows `sameMachine`.
  std::string serverFolderFor(std::string_view payload, bool sameMachine) const;

  // The file holding the system key must be the server's alone: false with the start-up error
  // naming it when others (its group or anyone) may read it.
  bool check_key_file(const std::string& path);

  // "%s\n%s\n%s": which folder, what is wrong with it (result of file_check_readonly_dir), folder.
  std::string get_msgstring_notfoundpro(int result, bool network) const;

  void add_error_start_server(std::string_view text);
  const std::string& startupErrors() const { return startupErrors_; }
  // The program's path with its extension replaced by ".txt".
  static std::string startupErrorFile(std::string_view programPath);
  bool writeStartupErrors(std::string_view programPath) const;
  // At program start: the file of an earlier failed start goes.
  static void removeStartupErrors(std::string_view programPath);

private:
  std::optional<std::string> get(const base::RegistryHive& hive, std::string_view name, bool emptyAllowed);
  // A settings fault: to the log and to the start-up error text, which the refusal shows.
  void refuse(const std::string& text);
  ServerSettings s_;
  std::string startupErrors_;
};

}  // namespace zorv
