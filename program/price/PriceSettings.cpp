#include "program/price/PriceSettings.h"

#include <stdexcept>
#include <utility>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "program/price/PriceText.h"

namespace zorv::price {

namespace {
constexpr const char* kSection = "MAIN";

std::string Numbered(std::string_view key, int n) { return std::string(key) + std::to_string(n); }
}  // namespace

std::string StripDoubleQuotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

TPriceSettings::TPriceSettings(std::string folder, std::string enterpriseDb)
    : folder_(std::move(folder)), enterpriseDb_(std::move(enterpriseDb)),
      ini_(std::make_unique<base::IniFile>(base::joinPath(folder_, "price_ini.ini"))) {}

std::string TPriceSettings::DbFolder() const { return base::joinPath(folder_, "DB"); }
std::string TPriceSettings::DbFolderText() const { return base::diskNameTo1251(DbFolder()); }
std::string TPriceSettings::FrfFolder() const { return base::joinPath(folder_, "FRF"); }

std::string TPriceSettings::ReadString(std::string_view key, std::string_view def) const {
  return ini_->readString(kSection, key, def);
}
bool TPriceSettings::ReadBool(std::string_view key) const { return ini_->readBool(kSection, key, false); }
int TPriceSettings::ReadInt(std::string_view key, int def) const { return ini_->readInteger(kSection, key, def); }

int TPriceSettings::ReadBlock() const {
  int block = ReadInt("Block", 0);
  return block >= bkNomenclature && block <= bkKits ? block : bkNomenclature;
}

std::string TPriceSettings::PriceColumn() {
  int block = ReadBlock();
  std::string number = ReadString("CenaNumber", "1");
  if (block == bkNomenclature || block == bkBatches || block == bkKits) {
    if (number.size() != 1 || number[0] < '1' || number[0] > '4') {
      number = "1";
      WriteMainString("CenaNumber", number);
    }
    return "OCENA" + number;
  }
  if (number != "5") WriteMainString("CenaNumber", "5");
  return "SUMOUTR";
}

// The ini reader takes either quote off a value, as the profile calls do.
std::string TPriceSettings::Sclad() const { return ReadString("Sclad"); }

void TPriceSettings::WriteSclad(std::string_view code, char quote) {
  WriteMainString("Sclad", std::string(1, quote) + std::string(code) + quote);
}

void TPriceSettings::WriteMainString(std::string_view key, std::string_view value) {
  if (!ini_->writeString(kSection, key, value))
    throw std::runtime_error("TPriceSettings.WriteMainString: " + ini_->path() + ": cannot write " + std::string(key));
}

void TPriceSettings::WriteMainBool(std::string_view key, bool value) { WriteMainString(key, value ? "1" : "0"); }

void TPriceSettings::BeginChanges() { ini_->beginChanges(); }

void TPriceSettings::FlushSettings() {
  if (!ini_->commitChanges())
    throw std::runtime_error("TPriceSettings.FlushSettings: " + ini_->path() + ": cannot write the settings");
}

void TSettingsChanges::Flush() {
  TPriceSettings* settings = std::exchange(settings_, nullptr);
  if (settings) settings->FlushSettings();
}

TSettingsChanges::~TSettingsChanges() {
  try {
    Flush();
  } catch (const std::exception& e) {
    ErrorBox(W("Настройки не сохранены:\n") + e.what());
  }
}

bool TPriceSettings::HasDatabaseContainer() const {
  return !enterpriseDb_.empty() && base::findExisting(base::joinPath(enterpriseDb_, "zorv5.dbc")).has_value();
}
bool TPriceSettings::HasRetailMarker() const {
  return !enterpriseDb_.empty() && base::findExisting(base::joinPath(enterpriseDb_, "roznica.txt")).has_value();
}

std::string TPriceSettings::FormName(int n) const { return ReadString(Numbered("Name", n)); }
std::string TPriceSettings::FormFile(int n) const { return StripDoubleQuotes(ReadString(Numbered("File", n))); }
int TPriceSettings::FilterBlock(int n) const { return ReadInt(Numbered("FilterBlock", n), 0); }
std::string TPriceSettings::FilterName(int n) const { return ReadString(Numbered("FilterName", n)); }
std::string TPriceSettings::FilterText(int n) const { return ReadString(Numbered("Filter", n)); }
bool TPriceSettings::FilterAdd(int n) const { return ReadString(Numbered("FilterAdd", n)) == "1"; }

}  // namespace zorv::price
