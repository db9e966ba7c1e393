// Process-wide settings of the DBF engine (date format and century, epoch, exact comparison,
// soft seek, deleted rows, lock time-out, memo block size, optimistic buffering): a write passes
// the value to the engine at once and, for the date settings, also sets the shell's own date
// format. Tables read the first environment's values when they open.
#pragma once
#include <cstdint>
#include <string>

namespace zorv {

class TZrvConnection;

enum class TZorvDateFrmt { dfAmerican, dfAnsi, dfBritish, dfFrench, dfGerman, dfItalian, dfSpanish, dfWinDefault };

// The shell's short date format ("dd.mm.yyyy") and date separator.
struct ShellDateFormat {
  std::string shortFormat = "dd/mm/yyyy";
  char separator = '/';
};
ShellDateFormat GetShellDateFormat();
void SetShellDateFormat(const ShellDateFormat& format);

class TZrvEnv {
public:
  TZrvEnv();
  ~TZrvEnv();
  TZrvEnv(const TZrvEnv&) = delete;
  TZrvEnv& operator=(const TZrvEnv&) = delete;

  // The first environment of the application (tables take their settings from it); null when none.
  static TZrvEnv* First();

  TZrvConnection* ZorvConnection = nullptr;  // stored only
  bool ApplyLocal = true;   // ApplyTo contains atLocal
  bool ApplyServer = false; // ApplyTo contains atServer
  bool AutoRefresh = true;

  bool Century() const { return century_; }
  void SetCentury(bool value);
  TZorvDateFrmt DateFormat() const { return dateFormat_; }
  void SetDateFormat(TZorvDateFrmt value);
  bool Deleted() const { return deleted_; }
  void SetDeleted(bool value);
  int Epoch() const { return epoch_; }
  void SetEpoch(int value);
  bool Exact() const { return exact_; }
  void SetExact(bool value);
  int ErrorFunc() const { return -1; }
  bool CountNeedsRefresh() const { return false; }
  int LockTimeOut() const { return lockTimeOut_; }
  void SetLockTimeOut(int value);
  uint16_t MemoBlockSize() const { return memoBlockSize_; }
  void SetMemoBlockSize(uint16_t value);
  bool OptimisticBuffer() const { return ApplyLocal && optimistic_; }
  void SetOptimisticBuffer(bool value);
  bool SoftSeek() const { return softSeek_; }
  void SetSoftSeek(bool value);

  // After loading from a form: the engine is loaded when the environment applies locally only.
  void Loaded();

  // Hands every setting to the engine (a table does so when it opens under this environment).
  void ApplyToEngine() const;

private:
  bool Writes() const { return ApplyLocal || ApplyServer; }
  void RefreshTables();
  void ApplyShellDateFormat();
  void AdjustCentury();

  bool century_ = true;
  TZorvDateFrmt dateFormat_ = TZorvDateFrmt::dfWinDefault;
  bool deleted_ = false;
  int epoch_ = 1980;
  bool exact_ = false;
  int lockTimeOut_ = 1;
  uint16_t memoBlockSize_ = 64;
  bool optimistic_ = false;
  bool softSeek_ = false;
};

// A folder under an alias: tables name the alias as their DatabaseName.
class TZorvDatabase {
public:
  TZorvDatabase();
  ~TZorvDatabase();
  TZorvDatabase(const TZorvDatabase&) = delete;
  TZorvDatabase& operator=(const TZorvDatabase&) = delete;
  std::string DataPath;
  std::string DataPathAlias;
  // The first database whose alias equals `alias` without regard to case; null when none.
  static TZorvDatabase* Find(const std::string& alias);
};

}  // namespace zorv
