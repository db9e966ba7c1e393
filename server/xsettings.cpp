/*
 * Turns the server's registry values into one ServerSettings, derives the server-part folders from
 * them and checks these before the server starts. load fills a local copy and stores it in s_ at
 * its end; the folder checks and path methods build on s_, so load has to succeed first. Faults
 * found on the way gather in startupErrors_, which writeStartupErrors puts into a file beside the
 * program. For connections, the code hands out and takes back temporary table names and turns
 * paths as workstations write them into paths under the server's own folder.
 */
#include "xsettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "messages.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "server/protocol/protocol.h"
#include "xsrvclient.h"
#include "xutil.h"

namespace zorv {

namespace {

constexpr std::size_t kMaxValue = 255;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorMoreData = 234;

// Takes digits alone: from_chars accepts neither a sign nor leading blanks for an unsigned type,
// and the end check refuses a rest, so "8080 " and "" give nullopt, as does 4294967296, which
// exceeds 32 bits.
std::optional<uint32_t> decimal(std::string_view s) {
  uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The folder of `path` (cut after its last separator) with "PRO" and the same separator appended.
std::optional<std::string> serverPartFolder(std::string_view path) {
  // "C:\ZORV\a.exe" is cut at index 7 and becomes "C:\ZORV\PRO\"; a text without a separator names
  // no folder and gives nullopt.
  auto cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return std::nullopt;
  std::string f(path.substr(0, cut + 1));
  f += "PRO";
  f += path[cut];
  return f;
}

// printf's "% -255s": padded on the right, never cut.
std::string padNoCut(std::string_view t, std::size_t width) {
  std::string s(t);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && base::equalNoCase1251(text.substr(0, prefix.size()), prefix);
}

}  // namespace

void xsettings::refuse(const std::string& text) {
  serverLog().debug_print(text);
  add_error_start_server(text);
}

std::optional<std::string> xsettings::get(const base::RegistryHive& hive, std::string_view name, bool emptyAllowed) {
  std::string n(name);
  auto v = hive.getString(kKey, name);
  if (!v || v->size() > kMaxValue) {
    refuse(strformat(msg::kRegistryReadError, v ? kErrorMoreData : kErrorFileNotFound, n.c_str()));
    return std::nullopt;
  }
  if (v->empty() && !emptyAllowed) {
    refuse(strformat(msg::kRegistryEmptyValue, n.c_str()));
    return std::nullopt;
  }
  return v;
}

bool xsettings::load(const base::RegistryHive& machine, const base::RegistryHive& user) {
  // One hive serves the whole load, adminhwnd apart: once the key exists in the machine hive, a
  // value missing there is not looked up in the user hive.
  const base::RegistryHive* hive = machine.keyExists(kKey) ? &machine
                                   : user.keyExists(kKey)  ? &user
                                                           : nullptr;
  if (!hive) {
    std::string key(kKey);
    add_error_start_server(strformat(msgText(176), kErrorFileNotFound, key.c_str(), "Hostcfg.exe"));
    return false;
  }
  auto bad = [this](const char* name, const std::string& value) {
    refuse(strformat(msg::kRegistryBadValue, name, value.c_str()));
    return false;
  };
  // Filled aside, so a load that fails half-way leaves the earlier s_ as it was.
  ServerSettings s;
  auto port = get(*hive, "port", false);
  if (!port) return false;
  auto portNumber = decimal(*port);
  if (!portNumber || *portNumber == 0 || *portNumber > 65535) return bad("port", *port);
  s.port = *portNumber;

  auto users = get(*hive, "max_users_count", false);
  if (!users) return false;
  auto n = decimal(*users);
  if (!n) return bad("max_users_count", *users);
  // The cap is applied before the cast, so a huge number cannot turn negative. 100 users give 201
  // slots, while 500 would give 1001 and are held at 1000.
  s.maxUsers = static_cast<int>(std::min<uint32_t>(*n, kMaxSlots));
  s.slotCount = std::min(2 * s.maxUsers + 1, kMaxSlots);

  auto services = get(*hive, "services", false);
  if (!services) return false;
  s.serviceMode = (*services)[0] == '1';

  s.sqlTimeLimitSeconds = hive->getDword(kKey, "sql_time_limit").value_or(0);
  s.sqlRowLimitMillions = hive->getDword(kKey, "sql_row_limit").value_or(0);
  s.sqlResultLimitMiB = hive->getDword(kKey, "sql_result_limit").value_or(0);
  // The number may be stored as a DWORD or as text; a missing or malformed one counts as 0 and
  // does not stop the load. check_version_sps compares it later.
  if (auto d = hive->getDword(kKey, "SPS")) s.sps = *d;
  else if (auto t = hive->getString(kKey, "SPS"); t && !t->empty()) s.sps = decimal(*t).value_or(0);

  auto pro = get(*hive, "propath", false);
  if (!pro) return false;
  auto local = serverPartFolder(*pro);
  auto net = get(*hive, "netpropath", false);
  if (!net) return false;
  auto remote = serverPartFolder(*net);
  if (!local) return bad("propath", *pro);
  if (!remote) return bad("netpropath", *net);
  s.propath = *pro;
  s.netpropath = *net;
  s.localFolder = *local;
  s.localContainer = *local + "ZORV5PRO.DBC";
  s.netFolder = *remote;
  s.netContainer = *remote + "ZORV5PRO.DBC";
  s.localTemp = *local + "TMP" + local->back();
  s.netTemp = *remote + "TMP" + remote->back();

  char host[256] = {};
  // The zeroed array is offered one byte short, which keeps a closing NUL even when the system
  // cuts a long name without adding one.
  if (::gethostname(host, sizeof host - 1) == 0) s.computerName = std::string(host).substr(0, 15);

  // Optional limits do not stop the load: a value that is absent, unreadable or out of range
  // yields nullopt, and the default in ServerSettings stays. A DWORD out of range is not retried
  // as text.
  auto number = [&](std::string_view name, uint32_t low, uint32_t high) -> std::optional<uint32_t> {
    if (auto d = hive->getDword(kKey, name)) return *d >= low && *d <= high ? d : std::nullopt;
    auto t = hive->getString(kKey, name);
    auto v = t ? decimal(*t) : std::nullopt;
    return v && *v >= low && *v <= high ? v : std::nullopt;
  };
  if (auto n = number("max_prelogin_per_address", 1, 10000)) s.maxPreloginPerAddress = static_cast<int>(*n);
  if (auto n = number("log_max_kb", 1, 1u << 22)) s.logMaxBytes = uint64_t(*n) << 10;
  if (auto n = number("temp_result_limit", 1, 1u << 24)) s.tempResultBytes = uint64_t(*n) << 20;
  if (auto n = number("temp_free_reserve", 0, 1u << 24)) s.tempReserveBytes = uint64_t(*n) << 20;
  if (auto n = number("dead_peer_seconds", 2, 86400)) s.deadPeerSeconds = static_cast<int>(*n);
  if (auto n = number("login_time_limit", 2, 3600)) s.loginTimeLimitSeconds = static_cast<int>(*n);

  // Process mode: the local control socket stands in for the administration window, so a
  // missing window value is no error.
  if (!s.serviceMode) s.adminWindow = user.readString(kKey, "adminhwnd", "");
  s_ = std::move(s);
  return true;
}

bool xsettings::load() {
  return load(base::registry(base::Hive::LocalMachine), base::registry(base::Hive::CurrentUser));
}

std::string xsettings::defaultLogPath() {
  return base::joinPath(base::installationFolder(), "ssrv.log");
}

std::string xsettings::logPath() const {
  const std::string& t = s_.localTemp;
  // The first two characters tell the form: "\\srv\zorv\" has a backslash among them, "C:\zorv\"
  // has its first one third.
  if (s_.serviceMode && (t.substr(0, 2).find('\\') != std::string::npos)) return defaultLogPath();
  return t + "ssrv.log";
}

std::string xsettings::get_msgstring_notfoundpro(int result, bool network) const {
  int what = result == 1 ? 201 : result == 2 ? 202 : 203;
  const std::string& folder = network ? s_.netFolder : s_.localFolder;
  return strformat("%s\n%s\n%s", msgText(network ? 199 : 200), msgText(what), base::diskNameTo1251(folder).c_str());
}

bool xsettings::startup_folder_check() {
  int r = file_check_readonly_dir(s_.localFolder);
  std::string problem;
  if (r != 0) {
    problem = get_msgstring_notfoundpro(r, false);
  } else {
    int err = 0;
    if (!file_check_exists(s_.localContainer, err))
      problem = strformat(msgText(179), -1, err, base::diskNameTo1251(s_.localContainer).c_str());
  }
  if (!problem.empty()) {
    add_error_start_server(problem);
    serverLog().debug_print(problem);
    return false;
  }
  std::string temp = resolve_path(s_.localTemp);
  if (!base::folderExists(temp)) {
    // The settings name the folder in Windows-1251; the folders above it are on the disk as it
    // names them (UTF-8 for Russian letters), and the new folder is named as new files are.
    std::string bare = s_.localTemp;
    while (bare.size() > 1 && (bare.back() == '\\' || bare.back() == '/')) bare.pop_back();
    // mkdir's result is not read; the check that follows catches a folder that could not be made.
    // Mode 0700 keeps the result tables to the server's account.
    temp = base::resolveForCreate(bare);
    ::mkdir(temp.c_str(), 0700);
  }
  // The log and every result table go there: a folder that takes no file stops the start now,
  // not each log-in later.
  if (int r = file_check_readonly_dir(temp); r != 0) {
    refuse(strformat("%s\n%s\n%s", msgText(200), msgText(r == 1 ? 201 : r == 2 ? 202 : 203),
                     base::diskNameTo1251(temp).c_str()));
    return false;
  }
  return true;
}

bool xsettings::check_key_file(const std::string& path) {
  struct stat st {};
  // A path that stat cannot reach passes. Otherwise the read bits of group and others decide: 0640
  // is refused, 0600 passes.
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0) return true;
  std::string text = strformat(
      base::utf8ToCp1251("Файл %s с ключом паролей доступен для чтения другим пользователям. Оставьте его только "
            "пользователю сервера (chmod 600) и запустите сервер снова.\n").c_str(),
      base::diskNameTo1251(path).c_str());
  add_error_start_server(text);
  serverLog().debug_print(text);
  return false;
}

std::optional<uint32_t> xsettings::getSPSverver(std::string_view text) {
  // Four characters must follow the bracket, so "[SP12]" yields 12, while a text that is just
  // "[SP7" is passed over and yields 0. Setting bit 0x20 folds the ASCII letters to lower case.
  for (std::size_t i = 0; i + 4 < text.size(); ++i) {
    if (text[i] != '[' || (text[i + 1] | 0x20) != 's' || (text[i + 2] | 0x20) != 'p') continue;
    uint64_t v = 0;
    for (std::size_t j = i + 3; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
      v = v * 10 + static_cast<uint64_t>(text[j] - '0');
      // Tested after each digit, so the 64-bit value cannot wrap however many digits follow.
      if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
  }
  return 0u;
}

bool xsettings::check_version_sps() {
  auto text = file_read(s_.localFolder + "ver.ver");
  if (!text) return false;
  auto number = getSPSverver(textUpToNul(*text));
  if (number && *number == s_.sps) return true;
  uint32_t file = number.value_or(UINT32_MAX);
  add_error_start_server(strformat(msgText(207), static_cast<int>(s_.sps), static_cast<int>(file),
                                   static_cast<int>(std::max(s_.sps, file))));
  return false;
}

std::string xsettings::make_net_temp_file_name(bool sameMachine) const {
  return (sameMachine ? s_.localTemp : s_.netTemp) + base::Guid::create().text() + ".is_tmp";
}

std::optional<std::string> xsettings::acceptTempName(std::string_view name) const {
  std::string_view file;
  // Either form leads to the same file: the folder part is dropped here and the local folder put
  // in front below, so a name sent in network form comes back local.
  for (const std::string* folder : {&s_.localTemp, &s_.netTemp}) {
    if (!folder->empty() && startsWithNoCase(name, *folder)) {
      file = name.substr(folder->size());
      break;
    }
  }
  constexpr std::string_view kExt = ".is_tmp";
  // The length is tested first, since substr throws when its start lies past the end; this also
  // refuses a name under neither folder, for which `file` stayed empty. The exact length leaves no
  // room for a further folder or extension.
  if (file.size() != kGuidTextSize + kExt.size() ||
      !base::isGuidText(file.substr(0, kGuidTextSize)) ||
      !base::equalNoCase1251(file.substr(kGuidTextSize), kExt))
    return std::nullopt;
  std::string local = s_.localTemp + std::string(file);
  // The folder as the disk holds it (the settings name it in Windows-1251, the disk in UTF-8).
  const std::string temp = resolve_path(s_.localTemp);
  if (!base::isInside(base::joinPath(temp, file), temp)) return std::nullopt;
  return local;
}

int xsettings::temp_cleanup() const {
  int n = 0;
  for (const char* ext : {"is_tmp", "cdx", "fpt"}) n += files_remove(s_.localTemp, ext);
  return n;
}

int xsettings::temp_cleanup_leftovers(std::chrono::seconds age, const std::unordered_set<std::string>& live) const {
  const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
  int n = 0;
  for (const char* ext : {"is_tmp", "cdx", "fpt"})
    n += files_remove(s_.localTemp, ext, [&](const std::string& name, const struct stat& st) {
      // True spares the file. With an age of 3600 seconds a file written ten minutes ago stays, as
      // does an older one whose upper-cased name is in `live`.
      return st.st_mtime > before || live.count(base::upper1251(name.substr(0, name.find('.')))) > 0;
    });
  return n;
}

void xsettings::remove_temp_table(std::string_view tableFile) {
  const std::string stem(tableFile.substr(0, tableFile.rfind('.')));
  for (const char* ext : {".is_tmp", ".fpt", ".cdx"}) ::unlink((stem + ext).c_str());
}

void xsettings::first_init_pathdbc(xsrvuser& user) const {
  std::lock_guard lock(user.identityMutex());
  user.localFolder = s_.localFolder;
  user.localContainer = s_.localContainer;
  user.netFolder = s_.netFolder;
  user.netContainer = s_.netContainer;
}

std::string xsettings::get_dbs_path(const xsrvuser& u) {
  // A path longer than kFieldSize is not cut and shifts the fields after it, so a reader that
  // counts characters relies on paths within that size.
  return padNoCut(u.localFolder, kFieldSize) + padNoCut(u.localContainer, kFieldSize) +
         padNoCut(u.netFolder, kFieldSize) + padNoCut(u.netContainer, kFieldSize);
}

std::optional<std::string> xsettings::dataPath(std::string_view path) const {
  path = textUpToNul(path);
  // The data folder is the server-part folder's parent, in either form.
  auto parent = [](const std::string& folder) {
    // "C:\ZORV\PRO\" loses its closing separator, then everything after the one before "PRO",
    // leaving "C:\ZORV\"; a folder without a parent gives an empty text.
    std::string f = folder;
    while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    auto cut = f.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : f.substr(0, cut + 1);
  };
  const std::string local = parent(s_.localFolder), net = parent(s_.netFolder);
  if (path.empty() || local.empty()) return std::nullopt;
  std::string p(path);
  // An empty prefix would match any path, hence the test on `net`. With net "\\srv\zorv\" the path
  // "\\srv\zorv\BASE\a.dbf" becomes the local folder plus "BASE\a.dbf".
  if (!net.empty() && startsWithNoCase(p, net)) p = local + p.substr(net.size());
  std::string resolved = resolve_path(p);
  // Both sides are resolved before they are compared, so the answer rests on the path the server
  // would open and not on the client's spelling.
  if (!base::isInside(resolved, resolve_path(local))) return std::nullopt;
  // A folder named with its closing separator keeps one: scripts append file names to it.
  if ((p.back() == '\\' || p.back() == '/') && !resolved.empty() && resolved.back() != '/') resolved += '/';
  return resolved;
}

std::string xsettings::checkpath(std::string_view path) const {
  path = textUpToNul(path);
  if (path.empty()) return {};
  auto inside = dataPath(path);
  if (!inside) return "N";
  const std::string& p = *inside;
  // "Y" needs both rights at once; a file that may be read but not written falls to "R". A missing
  // file answers "N", just as an outside path does.
  if (::access(p.c_str(), R_OK | W_OK) == 0) return "Y";
  if (::access(p.c_str(), F_OK) == 0) return "R";
  return "N";
}

std::string xsettings::serverFolderFor(std::string_view payload, bool sameMachine) const {
  if (payload.empty()) return sameMachine ? s_.propath : s_.netpropath;
  std::string name = trimRight(payload.substr(0, kWorkstationNameSize));
  return base::equalNoCase1251(name, s_.computerName) ? s_.propath : s_.netpropath;
}

void xsettings::add_error_start_server(std::string_view text) {
  if (!text.empty()) startupErrors_ += text;
}

std::string xsettings::startupErrorFile(std::string_view programPath) {
  return base::changeExtension(programPath, ".txt");
}

void xsettings::removeStartupErrors(std::string_view programPath) {
  file_remove(startupErrorFile(programPath));
}

bool xsettings::writeStartupErrors(std::string_view programPath) const {
  // Nothing to report counts as success and leaves a file of that name untouched;
  // removeStartupErrors is what clears an older one.
  if (startupErrors_.empty()) return true;
  std::string path = startupErrorFile(programPath);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(startupErrors_.data(), 1, startupErrors_.size(), f) == startupErrors_.size();
  // fclose stands first so that the file is closed even after a short write. Buffered bytes may
  // fail to reach the disk as late as this call, so its result counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace zorv
