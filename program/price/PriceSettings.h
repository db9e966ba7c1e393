// The price-label module's settings: section MAIN of price_ini.ini in the module's folder, read
// and written through the system's ini files (a save of the settings is one change set). The accessors hold
// the rules the module's windows share: the price column by block, the quoted warehouse code.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/inifile.h"

namespace zorv::price {

inline constexpr int kMaxForms = 20;    // print forms and user filters each
inline constexpr int kMaxFilters = 20;
inline constexpr const char* kSettingsVersion = "3.53";

// The five tables the window can show.
enum Block : int { bkNomenclature = 0, bkBatches = 1, bkHallPrice = 2, bkExtraPrice = 3, bkKits = 4 };

class TPriceSettings {
public:
  // `folder`: the module's folder (price_ini.ini, DB/, FRF/); `enterpriseDb`: the enterprise's
  // database folder (the earlier generation's SCLAD, TZ, REAL), empty when none.
  TPriceSettings(std::string folder, std::string enterpriseDb);

  const std::string& Folder() const { return folder_; }
  const std::string& EnterpriseDb() const { return enterpriseDb_; }
  void SetEnterpriseDb(std::string path) { enterpriseDb_ = std::move(path); }
  std::string DbFolder() const;   // Folder()/DB
  std::string DbFolderText() const;  // DbFolder() as messages show it (the disk's UTF-8 name in Windows-1251)
  std::string FrfFolder() const;  // Folder()/FRF
  std::string FileText() const;   // price_ini.ini as it is on the disk now ("" without it)

  std::string ReadString(std::string_view key, std::string_view def = {}) const;
  bool ReadBool(std::string_view key) const;
  int ReadInt(std::string_view key, int def) const;
  // The block (0-4; anything else reads as 0) and CenaNumber of this workplace: read from the file
  // once and kept until this object writes them, so a save by another workplace sharing the file
  // changes neither what this one's window shows nor what it filters, copies and prints.
  int ReadBlock() const;
  std::string CenaNumber() const;
  // "OCENA1".."OCENA4" for blocks 0, 1, 4, "SUMOUTR" otherwise; writes CenaNumber back when it
  // does not fit the block.
  std::string PriceColumn();
  // The main warehouse's code without the quotes it is stored in (either kind), blanks kept.
  std::string Sclad() const;
  void WriteSclad(std::string_view code, char quote);
  void WriteMainString(std::string_view key, std::string_view value);
  void WriteMainBool(std::string_view key, bool value);
  // A change set: the writes from BeginChanges() to FlushSettings() reach the file together, in
  // one rewrite made aside and renamed over it (the file is whole whenever the program stops).
  // Writes outside a set are saved at once. FlushSettings() raises when the file cannot be
  // written; without a set it has nothing to write.
  void BeginChanges();
  void FlushSettings();
  bool HasDatabaseContainer() const;  // "zorv5.dbc" in the enterprise's folder
  bool HasRetailMarker() const;       // "roznica.txt" there

  // Print form n and user filter n (1-20).
  std::string FormName(int n) const;
  std::string FormFile(int n) const;  // surrounding double quotes removed
  int FilterBlock(int n) const;
  std::string FilterName(int n) const;
  std::string FilterText(int n) const;
  bool FilterAdd(int n) const;

private:
  std::string NotWrittenText() const;
  std::string folder_, enterpriseDb_;
  std::unique_ptr<base::IniFile> ini_;
  mutable std::optional<int> block_;
  mutable std::optional<std::string> cenaNumber_;
};

// A change set of the settings for one scope: begun here, written by Flush() or, when the scope
// is left without it (an exception on the way), by the destructor, which cannot raise and shows a
// failed write in an error box.
class TSettingsChanges {
public:
  explicit TSettingsChanges(TPriceSettings& settings) : settings_(&settings) { settings.BeginChanges(); }
  ~TSettingsChanges();
  TSettingsChanges(const TSettingsChanges&) = delete;
  TSettingsChanges& operator=(const TSettingsChanges&) = delete;
  void Flush();

private:
  TPriceSettings* settings_;
};

// The box text of settings that could not be written.
std::string NotSavedText(const std::exception& e);
// Runs `writes` as one change set; a file that cannot be written is told in a box (the settings
// then read as the file has them) and the answer is false.
bool SaveSettings(TPriceSettings& settings, const std::function<void()>& writes);

// Surrounding double quotes off a file name.
std::string StripDoubleQuotes(std::string_view text);

}  // namespace zorv::price
