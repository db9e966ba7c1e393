// The users of the system: the records of users.dbf read by their raw layout, reloaded when the
// file's modification time advances, and the log-in check with its date, time and weekday windows.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "password.h"

namespace zorv {

class xlocker;

// The system's administrator: the user whose password also proves an administrator log-in (2020).
constexpr const char* kAdministratorName = "ADMIN";
class xsrvuser;

struct user_entry {
  std::string guid;          // 38 characters
  std::string name;          // trailing blanks cut
  std::string passwordGuid;  // 38 characters
  int timeFrom = 0, timeTo = 0;  // seconds since midnight, 0 = no limit
  int dateFrom = 0, dateTo = 0;  // yyyymmdd, 0 = no limit
  uint8_t weekMask = 0;          // bit 0 Monday ... bit 6 Sunday, 0 = every day
  std::size_t offset = 0;        // of the record in the file
};

struct LocalNow {
  int date = 0;     // yyyymmdd
  int seconds = 0;  // since midnight
  int weekday = 0;  // Monday = 0 ... Sunday = 6
};

class xusers {
public:
  using Clock = std::function<LocalNow()>;
  static LocalNow systemNow();

  // `path` names users.dbf (system or Linux form). Without a key no password can be checked.
  xusers(std::string path, std::optional<password::Key> key, Clock clock = systemNow);

  // Brings the list up to date; false with "NОшибка обращения к users.dbf" in `out` when the file
  // cannot be read (the previous list stays).
  bool sinc_users(std::string& out);
  // True with "Y" + the user's GUID; false with "N" + the reason (texts 192 to 197). `spelled`,
  // when given, receives the name as the users table spells it (names compare without regard to
  // case; everything after the log-in uses the table's spelling).
  bool checkuser(std::string_view name, std::string_view password, std::string& out, std::string* spelled = nullptr);

  // The user's own password change: the old password must match the stored one; the new one (at
  // most 16 characters) is stored hashed. "Y", or "N" and the reason, in `out`.
  bool changePassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword,
                      std::string& out);

  // Slow password hashes computed by checks so far (every check of a name costs one, known or not).
  uint64_t slowHashes() const { return slowHashes_.load(); }

  // The list as last loaded; searches keep their snapshot while a reload swaps in a new one.
  std::shared_ptr<const std::vector<user_entry>> users() const;

  // "hh:mm:ss" readers: one number up to ":" or position 8, characters below "!" skipped.
  static int get1time(std::string_view text, std::size_t& pos);
  static int time_to_seconds(std::string_view text);

  // Record positions the server reads.
  static constexpr std::size_t kRecordMin = 211;
  static constexpr std::size_t kFileMin = 300;

private:
  // Without the system key nothing is checked: logged, with the refusal in `out`.
  bool keyPresent(std::string& out) const;
  // Stores the hash of `password` in the record, only while its field still holds what was read
  // (Changed: another change came first, the entry read is out of date).
  enum class Stored { Written, Changed, Failed };
  Stored writeHashed(const user_entry& e, std::string_view password);

  std::string path_;
  std::optional<password::Key> key_;
  Clock clock_;
  std::mutex reload_;  // one reload or rewrite at a time
  mutable std::mutex swap_;
  std::shared_ptr<const std::vector<user_entry>> list_;
  timespec loadedTime_{0, 0};
  std::atomic<uint64_t> slowHashes_{0};
};

// The log-in step of request 0464 for a connection whose user name and password are stored:
// shared locks on the server part's network folder and on "USER:<NAME>", then the user check.
// Answers the push text (2014, when not empty) and the reply data; sets the connection's
// logged-in flag, its user GUID and its user name as the users table spells it; a refusal leaves
// no locks behind.
struct LoginOutcome {
  std::string push;
  std::string reply;
  bool checked = false;  // the user check ran (the back-off counts its outcome)
};
LoginOutcome login_step(xsrvuser& user, xlocker& locks, xusers& users);

}  // namespace zorv
