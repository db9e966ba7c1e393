/*
 * Reads and writes the MAIN section of one ini file and turns its raw values into ones the windows
 * can use directly. Block and CenaNumber stay in memory after their first read; a write through
 * WriteMainString drops the kept value, so the next read goes back to the ini object. PriceColumn
 * builds on both and may write CenaNumber itself. Grouped writes go between BeginChanges and
 * FlushSettings, which TSettingsChanges and SaveSettings pair up so that the set is closed on an
 * exception too.
 */
#include "program/price/PriceSettings.h"

#include <stdexcept>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "program/price/PriceText.h"

namespace zorv::price {

namespace {
constexpr const char* kSection = "MAIN";

// The number follows the key without separator or padding: Name and 3 give Name3, FilterBlock and
// 12 give FilterBlock12.
std::string Numbered(std::string_view key, int n) { return std::string(key) + std::to_string(n); }
}  // namespace

std::string StripDoubleQuotes(std::string_view text) {
  // One pair is taken off, and only when both ends have it. The size check keeps a lone quote,
  // whose front and back are the same character; a quoted empty text becomes empty.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// ini_ is declared after folder_ and so is built from the filled member; the parameter has been
// moved from by then.
TPriceSettings::TPriceSettings(std::string folder, std::string enterpriseDb)
    : folder_(std::move(folder)), enterpriseDb_(std::move(enterpriseDb)),
      ini_(std::make_unique<base::IniFile>(base::joinPath(folder_, "price_ini.ini"))) {}

std::string TPriceSettings::DbFolder() const { return base::joinPath(folder_, "DB"); }
std::string TPriceSettings::DbFolderText() const { return base::diskNameTo1251(DbFolder()); }
std::string TPriceSettings::FrfFolder() const { return base::joinPath(folder_, "FRF"); }
std::string TPriceSettings::FileText() const { return base::readFile(ini_->path()).value_or(std::string()); }

std::string TPriceSettings::ReadString(std::string_view key, std::string_view def) const {
  return ini_->readString(kSection, key, def);
}
bool TPriceSettings::ReadBool(std::string_view key) const { return ini_->readBool(kSection, key, false); }
int TPriceSettings::ReadInt(std::string_view key, int def) const { return ini_->readInteger(kSection, key, def); }

int TPriceSettings::ReadBlock() const {
  if (!block_) {
    int block = ReadInt("Block", 0);
    // A number outside 0-4 counts as the nomenclature, so 7 or -1 gives 0. The file itself is not
    // corrected.
    block_ = block >= bkNomenclature && block <= bkKits ? block : bkNomenclature;
  }
  return *block_;
}

std::string TPriceSettings::CenaNumber() const {
  if (!cenaNumber_) cenaNumber_ = ReadString("CenaNumber", "1");
  return *cenaNumber_;
}

std::string TPriceSettings::PriceColumn() {
  int block = ReadBlock();
  std::string number = CenaNumber();
  // The value written back only tidies the file: the column is right without it.
  auto writeBack = [this](const char* value) {
    // The result is not checked, unlike in WriteMainString, so a file that cannot be written does
    // not stop the caller. The kept copy is set by hand to agree with the column returned.
    ini_->writeString(kSection, "CenaNumber", value);
    cenaNumber_ = value;
  };
  if (block == bkNomenclature || block == bkBatches || block == bkKits) {
    // Exactly one digit from 1 to 4 passes: "3" gives OCENA3, while "12" or an empty text gives
    // OCENA1. So does the "5" that blocks 2 and 3 leave behind when the user changes the block.
    if (number.size() != 1 || number[0] < '1' || number[0] > '4') {
      number = "1";
      writeBack("1");
    }
    return "OCENA" + number;
  }
  if (number != "5") writeBack("5");
  return "SUMOUTR";
}

// The ini reader takes either quote off a value, as the profile calls do.
std::string TPriceSettings::Sclad() const { return ReadString("Sclad"); }

void TPriceSettings::WriteSclad(std::string_view code, char quote) {
  WriteMainString("Sclad", std::string(1, quote) + std::string(code) + quote);
}

// Why a write failed, in the words the boxes show (the file named as the disk has it).
std::string TPriceSettings::NotWrittenText() const {
  return W("не удалось записать файл ") + base::diskNameTo1251(ini_->path());
}

void TPriceSettings::WriteMainString(std::string_view key, std::string_view value) {
  // This workplace's own choice of block or price: read back from what it wrote.
  if (base::equalNoCase1251(key, "Block")) block_.reset();
  if (base::equalNoCase1251(key, "CenaNumber")) cenaNumber_.reset();
  // The kept values are already dropped when this raises, so the next ReadBlock or CenaNumber asks
  // the ini object again.
  if (!ini_->writeString(kSection, key, value)) throw std::runtime_error(NotWrittenText());
}

void TPriceSettings::WriteMainBool(std::string_view key, bool value) { WriteMainString(key, value ? "1" : "0"); }

void TPriceSettings::BeginChanges() { ini_->beginChanges(); }

void TPriceSettings::FlushSettings() {
  if (!ini_->commitChanges()) throw std::runtime_error(NotWrittenText());
}

void TSettingsChanges::Flush() {
  // The pointer is cleared before the commit, so a set is committed at most once: after a failed
  // Flush the destructor finds null and shows no second box.
  TPriceSettings* settings = std::exchange(settings_, nullptr);
  if (settings) settings->FlushSettings();
}

TSettingsChanges::~TSettingsChanges() {
  try {
    Flush();
  } catch (const std::exception& e) {
    ErrorBox(NotSavedText(e));
  }
}

std::string NotSavedText(const std::exception& e) { return W("Настройки не сохранены:\n") + e.what(); }

bool SaveSettings(TPriceSettings& settings, const std::function<void()>& writes) {
  try {
    TSettingsChanges changes(settings);
    // If this raises, the destructor of `changes` commits the writes made so far before the
    // handler below runs.
    writes();
    // Called here because the destructor keeps a failure to itself, and the answer could not
    // become false.
    changes.Flush();
    return true;
  } catch (const std::exception& e) {
    ErrorBox(NotSavedText(e));
    return false;
  }
}

bool TPriceSettings::HasDatabaseContainer() const {
  // Without an enterprise folder the answer is false and the disk is not searched.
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
