/*
 * Holds the engine settings in TZrvEnv objects and passes each accepted write on to the DBF
 * engine, keeping the shell's date format in step. Setters do nothing when the environment applies
 * neither locally nor to the server, and reach the engine under SdeLock() when it applies locally.
 * ApplyToEngine replays the stored values. Environments and databases register themselves on
 * construction, and gMutex guards both lists and the shared date format.
 */
#include "ZrvEnv.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "sde.h"
#include "zorvtable.h"

namespace zorv {

namespace {

std::mutex gMutex;
std::vector<TZrvEnv*> gEnvs;
std::vector<TZorvDatabase*> gDatabases;
ShellDateFormat gDateFormat;

}  // namespace

ShellDateFormat GetShellDateFormat() {
  std::lock_guard l(gMutex);
  return gDateFormat;
}

void SetShellDateFormat(const ShellDateFormat& format) {
  std::lock_guard l(gMutex);
  gDateFormat = format;
}

TZrvEnv::TZrvEnv() {
  std::lock_guard l(gMutex);
  gEnvs.push_back(this);
}

TZrvEnv::~TZrvEnv() {
  std::lock_guard l(gMutex);
  gEnvs.erase(std::remove(gEnvs.begin(), gEnvs.end(), this), gEnvs.end());
}

TZrvEnv* TZrvEnv::First() {
  std::lock_guard l(gMutex);
  // The list keeps creation order, so when the oldest environment is destroyed the next oldest
  // takes over.
  return gEnvs.empty() ? nullptr : gEnvs.front();
}

// Each engine call takes the value as a 16-bit number and loads the engine on first need.
#define ZORV_ENGINE(call)                         \
  do {                                            \
    if (ApplyLocal) {                             \
      std::lock_guard engine(SdeLock());          \
      Sde().call;                                 \
    }                                             \
  } while (0)

void TZrvEnv::SetLockTimeOut(int value) {
  if (!Writes() || value == lockTimeOut_) return;
  ZORV_ENGINE(sx_SetLockTimeout(int16_t(value)));
  // Stored after the engine call, so an exception there leaves the old value and the same write is
  // not skipped as unchanged next time.
  lockTimeOut_ = value;
}

void TZrvEnv::SetMemoBlockSize(uint16_t value) {
  if (!Writes() || value == memoBlockSize_) return;
  ZORV_ENGINE(sx_SetMemoBlockSize(int(value)));
  memoBlockSize_ = value;
}

void TZrvEnv::SetSoftSeek(bool value) {
  if (!Writes() || value == softSeek_) return;
  ZORV_ENGINE(sx_SetSoftSeek(value ? 1 : 0));
  softSeek_ = value;
}

void TZrvEnv::SetExact(bool value) {
  if (!Writes() || value == exact_) return;
  ZORV_ENGINE(sx_SetExact(value ? 1 : 0));
  exact_ = value;
}

void TZrvEnv::SetOptimisticBuffer(bool value) {
  if (!ApplyLocal) return;
  std::lock_guard engine(SdeLock());
  Sde().sx_SysProp(sde::OptimisticSet, value ? 1 : 0);
  // Read back instead of copying value, so the field holds the state the engine reports.
  optimistic_ = Sde().sx_SysProp(sde::OptimisticGet, 0) != 0;
}

void TZrvEnv::SetDeleted(bool value) {
  if (!Writes()) return;
  deleted_ = value;
  ZORV_ENGINE(sx_SetDeleted(value ? 1 : 0));
  RefreshTables();
}

void TZrvEnv::SetEpoch(int value) {
  if (!Writes()) return;
  // Zero selects 1900; other values are held within 100 to 2999, so 50 becomes 100 and 3500
  // becomes 2999.
  if (value == 0)
    value = 1900;
  else if (value < 100)
    value = 100;
  else if (value > 2999)
    value = 2999;
  epoch_ = value;
  ZORV_ENGINE(sx_SetEpoch(value));
}

void TZrvEnv::SetCentury(bool value) {
  if (!Writes()) return;
  ZORV_ENGINE(sx_SetCentury(value ? 1 : 0));
  century_ = value;
  AdjustCentury();
  RefreshTables();
}

void TZrvEnv::SetDateFormat(TZorvDateFrmt value) {
  if (!Writes()) return;
  // Apart from the default, the engine receives the enumerator's position (dfGerman is 4), so
  // reordering TZorvDateFrmt would change what it is told.
  ZORV_ENGINE(sx_SetDateFormat(value == TZorvDateFrmt::dfWinDefault ? 99 : int(value)));
  dateFormat_ = value;
  ApplyShellDateFormat();
  // ApplyShellDateFormat has just set a two-digit year. SetCentury(true) widens it again,
  // "dd.mm.yy" to "dd.mm.yyyy", and refreshes the tables itself, hence the else.
  if (century_)
    SetCentury(true);
  else
    RefreshTables();
}

#undef ZORV_ENGINE

void TZrvEnv::ApplyShellDateFormat() {
  ShellDateFormat f;
  switch (dateFormat_) {
    case TZorvDateFrmt::dfAmerican: f = {"mm/dd/yy", '/'}; break;
    case TZorvDateFrmt::dfAnsi: f = {"yy.mm.dd", '.'}; break;
    case TZorvDateFrmt::dfBritish:
    case TZorvDateFrmt::dfFrench: f = {"dd/mm/yy", '/'}; break;
    case TZorvDateFrmt::dfGerman: f = {"dd.mm.yy", '.'}; break;
    case TZorvDateFrmt::dfItalian:
    case TZorvDateFrmt::dfSpanish: f = {"dd-mm-yy", '-'}; break;
    case TZorvDateFrmt::dfWinDefault: f = {"m/d/yy", '/'}; break;  // the system default here
  }
  SetShellDateFormat(f);
}

void TZrvEnv::AdjustCentury() {
  ShellDateFormat f = GetShellDateFormat();
  // The long form is looked for first because "yy" is also found inside "yyyy"; a pattern with no
  // year is left as it is.
  auto four = f.shortFormat.find("yyyy");
  if (century_ && four == std::string::npos) {
    auto two = f.shortFormat.find("yy");
    if (two != std::string::npos) f.shortFormat.replace(two, 2, "yyyy");
  } else if (!century_ && four != std::string::npos) {
    f.shortFormat.replace(four, 4, "yy");
  }
  SetShellDateFormat(f);
}

void TZrvEnv::RefreshTables() {
  if (AutoRefresh) RefreshOpenTables();
}

void TZrvEnv::Loaded() {
  // Called only for its side effect of loading the engine.
  if (ApplyLocal && !ApplyServer) Sde();
}

void TZrvEnv::ApplyToEngine() const {
  // One lock spans all the calls, so another holder of SdeLock() cannot see half of the settings
  // applied.
  std::lock_guard engine(SdeLock());
  SdeApi& sx = Sde();
  sx.sx_SetEpoch(epoch_);
  sx.sx_SetDeleted(deleted_ ? 1 : 0);
  sx.sx_SetCentury(century_ ? 1 : 0);
  sx.sx_SetMemoBlockSize(memoBlockSize_);
  sx.sx_SetDateFormat(dateFormat_ == TZorvDateFrmt::dfWinDefault ? 99 : int(dateFormat_));
  sx.sx_SetSoftSeek(softSeek_ ? 1 : 0);
  sx.sx_SetExact(exact_ ? 1 : 0);
}

TZorvDatabase::TZorvDatabase() {
  std::lock_guard l(gMutex);
  gDatabases.push_back(this);
}

TZorvDatabase::~TZorvDatabase() {
  std::lock_guard l(gMutex);
  gDatabases.erase(std::remove(gDatabases.begin(), gDatabases.end(), this), gDatabases.end());
}

TZorvDatabase* TZorvDatabase::Find(const std::string& alias) {
  std::lock_guard l(gMutex);
  // Creation order decides between equal aliases. Sizes are compared first because std::equal
  // reads as many characters from DataPathAlias as alias has.
  for (auto* d : gDatabases)
    if (d->DataPathAlias.size() == alias.size() &&
        std::equal(alias.begin(), alias.end(), d->DataPathAlias.begin(),
                   [](char a, char b) { return std::toupper((unsigned char)a) == std::toupper((unsigned char)b); }))
      return d;
  return nullptr;
}

}  // namespace zorv
