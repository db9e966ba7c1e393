// The price-label module's data module: the twelve working tables in the module's DB folder, their
// calculated fields, how a table is opened, and the refresh from the earlier generation's tables
// (copied through a staging folder), the clean-up passes and the pack and reindex.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/price/ApTable.h"
#include "program/price/PriceProgress.h"
#include "program/price/PriceSettings.h"

namespace zorv::price {

// Sentinels of a missing card: the calculated stock, and the stock the clean-up passes test.
inline constexpr double kNoCardStock = -7777777;
inline constexpr double kNoCardPassStock = -777777;
inline constexpr int kPassBatch = 500;  // records between gauge steps and message handling

struct TagSpec {
  std::string name, expression;
  bool unique = false;
  std::string caption;  // UTF-8 in the table below, Windows-1251 when used
};

enum class CleanupKind { ClosedCards, BatchesWithoutStock, Nomenclature, PriceWithoutStock, BatchHeaders };

class TPriceData {
public:
  TPriceData(TPriceSettings& settings, TPriceProgress& progress);
  ~TPriceData();

  TApTable BASES, GRUP, KART, SCLAD, M_PRICE, MAG, SPR_PART, MBARCODE, RPRICE, RPRICE_M, MKIT, MKITM;
  data::DataSource DS_BASES, DS_Grup, DS_KART, DS_SCLAD, DS_M_PRICE, DS_MAG, DS_SPR_PART, DS_MBARCODE,
      DS_RPRICE, DS_RPRICE_M, DS_MKIT, DS_MKITM;
  bool CalcFieldsOn = false;

  TPriceSettings& Settings() const { return settings_; }
  std::vector<TApTable*> WorkTables();
  bool IsWorkTable(const data::DataSet* table) const;
  std::string WorkPath(const TApTable& table) const;  // DB/<file>
  void SetSpeedModeAll(bool on);
  // Closes every working table; false when one's last changes could not be written (the others
  // are closed all the same).
  bool CloseAll();
  // Opens a working table on the tag ("" natural order); shows the system's box and returns false
  // when it cannot be opened (the table then stays closed).
  bool OpenWorkTable(const std::string& tag, TApTable& table, bool exclusive);
  bool OpenWorkTable(const std::string& tag, TApTable& table, const std::string& path, bool exclusive);
  // Every working file the window needs exists.
  bool WorkFilesExist() const;
  // A working table has no index file (a reindex was cut short: the program stopped in it), or
  // the CP866 tables' indexes were built before their keys folded CP866 letters.
  bool IndexesMissing() const;
  // A refresh began and did not get through its copies and clean-up passes (the program stopped
  // in it, or it failed): its mark in the DB folder stays until a refresh does.
  bool RefreshCutShort() const;

  // The refresh (the price window collapses its grid around it), the clean-up passes, the reindex.
  // Refresh ends with the reindex; both answer false after an error was shown.
  bool Refresh();
  void CleanupPass(TApTable& table, CleanupKind kind, const std::string& caption);
  bool Reindex();
  // The file name of a working table another workstation has open; empty when none is.
  std::string TableInUse() const;
  // Closes the working tables; false, after saying which one, when another workstation has one open.
  bool CloseAllUnlessInUseElsewhere();
  // Says in a box why the working tables are not open here: the one another workstation holds, or
  // the folder their files are missing from.
  void TellTablesUnavailable() const;
  // The module's folder is shared by workplaces: a refresh, a reindex and the opening of the tables
  // each hold its work lock (DB/.lock), so none begins while another workplace is in one. False,
  // after saying so, when another workplace holds it; taken again by this data module it only counts.
  bool LockWork();
  void UnlockWork();
  // Builds one tag with the splash as its progress.
  void BuildTag(TApTable& table, const TagSpec& tag);
  static const std::vector<std::pair<std::string, TagSpec>>& ReindexTags();  // component, tag

  // The main warehouse's stock of the current engine row of a goods table (GRUP, NNUM), by its
  // card in KART: the card's KOLTEK, or `missing`.
  double MainStock(const TApTable& row, double missing);

private:
  void InstallCalcHandlers();
  void GroupName(TApTable& t);
  void CopyRefresh();
  std::string CardKey(const TApTable& row) const;
  std::string StockKey(const TApTable& row) const;  // KART's key text for an engine row
  std::string RefreshMarkPath() const;
  std::string Cp866KeysMarkPath() const;  // written by a reindex: CP866 keys fold their letters
  bool AnyCp866Table() const;  // a working table's header is marked CP866

  TPriceSettings& settings_;
  TPriceProgress& progress_;
  int workLock_ = -1, workLockDepth_ = 0;
};

// The work lock of a data module while the object lives (held() says whether it was had).
class TWorkLock {
public:
  explicit TWorkLock(TPriceData& dm) : dm_(dm), held_(dm.LockWork()) {}
  ~TWorkLock() {
    if (held_) dm_.UnlockWork();
  }
  TWorkLock(const TWorkLock&) = delete;
  TWorkLock& operator=(const TWorkLock&) = delete;
  bool held() const { return held_; }

private:
  TPriceData& dm_;
  bool held_;
};

}  // namespace zorv::price
