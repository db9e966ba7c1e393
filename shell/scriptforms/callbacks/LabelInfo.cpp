// The label-info file of enterprise folders and the two exports that write it from the label
// table of the system database.
#include "shell/scriptforms/callbacks/LabelInfo.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/sql/literal.h"
#include "platform/ui/numbers.h"
#include "shell/core/DataModule.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv::hostcb {
namespace {

constexpr char kMagic[] = "*DCA.1.01*";
constexpr size_t kMagicSize = 10;

void PutInt(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
  out += 'C';
  PutInt(out, uint32_t(text.size()));
  out += text;
}

uint32_t GetInt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(bytes[at + size_t(i)])) << (8 * i);
  return v;
}

std::string ValueText(const data::Field& f) {
  if (f.IsNull()) return {};
  if (f.DataType() == data::FieldType::Boolean) return f.AsBoolean() ? "True" : "False";
  return f.AsString();
}

}  // namespace

std::string BuildLabelInfo(const LabelFields& fields) {
  std::string out(kMagic, kMagicSize);
  out += 'A';
  PutInt(out, uint32_t(fields.size()));
  for (const auto& [name, value] : fields) {
    out += 'A';
    PutInt(out, 2);
    PutText(out, name);
    PutText(out, value);
  }
  return out;
}

std::optional<LabelFields> ParseLabelInfo(const std::string& bytes) {
  if (bytes.size() < 15 || bytes.compare(0, 8, kMagic, 8) != 0) return std::nullopt;
  bool oem = bytes[8] == '0';
  LabelFields fields;
  std::optional<std::string> name;
  size_t at = 20;
  auto take = [&](std::string text) {
    if (oem) text = base::cp866ToCp1251(text);
    if (!name) {
      name = std::move(text);
    } else {
      fields.emplace_back(std::move(*name), std::move(text));
      name.reset();
    }
  };
  while (at < bytes.size()) {
    char tag = bytes[at];
    if (tag == 'A') {
      at += 5;
    } else if (tag == 'C') {
      if (bytes.size() - at < 5) break;
      uint32_t n = GetInt(bytes, at + 1);
      if (n > bytes.size() - at - 5) break;  // a length past the end of the file
      take(bytes.substr(at + 5, n));
      at += 5 + n;
    } else if (tag == 'N') {
      if (bytes.size() - at < 5) break;
      take(std::to_string(int32_t(GetInt(bytes, at + 1))));
      at += 5;
    } else if (tag == 'L') {
      at += 2;
    } else {
      at += 1;
    }
  }
  return fields;
}

std::string LabelInfoPath(const std::string& folder) {
  if (auto existing = base::findExisting(base::joinPath(folder, "LabelInfo.dat"))) return *existing;
  return base::joinPath(folder, "LabelInfo.dat");
}

bool WriteLabelInfoDat(const std::string& fileName, data::DataSet& table, std::string* error) {
  try {
    LabelFields fields;
    for (int i = 0; i < table.FieldCount(); ++i) {
      const data::Field& f = table.Fields(i);
      fields.emplace_back(f.DisplayName(), ValueText(f));
    }
    std::string why;
    if (base::writeFileAtomic(fileName, BuildLabelInfo(fields), &why)) return true;
    if (error) *error = why;
    LogError("WriteLabelInfoDat: " + why);
    return false;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    LogError("WriteLabelInfoDat: " + std::string(e.what()));
    return false;
  }
}

std::optional<LabelFields> ReadLabelInfoDat(const std::string& folder) {
  auto path = base::findExisting(base::joinPath(folder, "LabelInfo.dat"));
  if (!path) return std::nullopt;
  auto bytes = base::readFile(*path);
  if (!bytes) return std::nullopt;
  return ParseLabelInfo(*bytes);
}

}  // namespace zorv::hostcb

using namespace zorv;
using namespace zorv::hostcb;

namespace {

const std::string& WriteFailed() {
  static const std::string text = W("Ошибка записи файла LabelInfo.dat");
  return text;
}

// Opens the label row of the enterprise on the system connection; null when the GUID is no GUID
// (no where text is built from it) or the table does not open.
std::unique_ptr<TZorvTable> OpenLabelRow(TZrvConnection& connection, const std::string& guid) {
  auto table = std::make_unique<TZorvTable>();
  table->SetZorvConnection(&connection);
  if (!table->OpenTmpTable("label", "where lbl_guid == " + sql::foxString(guid))) return nullptr;
  return table;
}

}  // namespace

ZORV_HOST_EXPORT void DSaveLabelInfoDat(const char*, const char* enterpriseGuid) {
  std::string guid = In(enterpriseGuid);
  try {
    if (!DM) throw Z5ShowWarning(WriteFailed() + "``" + W("Не найдено предприятие: ") + guid);
    if (!base::isGuidText(guid)) throw Z5ShowWarning(WriteFailed() + "``" + W("Не найдено предприятие: ") + guid);
    TZrvConnection& pro = DM->ZrvCnnPro;
    bool activated = false;
    if (!pro.Active()) {
      pro.SetActive(true);
      activated = pro.Active();
    }
    struct Deactivate {
      TZrvConnection& c;
      bool on;
      ~Deactivate() {
        if (on) c.SetActive(false);
      }
    } deactivate{pro, activated};
    std::unique_ptr<TZorvTable> table;
    try {
      table = OpenLabelRow(pro, guid);
    } catch (const std::exception&) {
    }
    if (!table) throw Z5ShowWarning(WriteFailed() + "``" + W("Не удалось открыть таблицу label.pro"));
    if (table->IsEmpty()) throw Z5ShowWarning(WriteFailed() + "``" + W("Не найдено предприятие: ") + guid);
    std::string folder = std::string(ui::trimBlanks(table->FieldByName("lbl_path").AsString()));
    std::string error;
    if (!WriteLabelInfoDat(LabelInfoPath(base::toLinuxPath(folder)), *table, &error))
      throw Z5ShowWarning(WriteFailed() + "``" + error);
  } catch (...) {
    ReportException("DSaveLabelInfoDat");
  }
}

ZORV_HOST_EXPORT void DWriteLabelInfoDat(const char* enterpriseGuid) {
  try {
    std::string guid = In(enterpriseGuid);
    if (!DM || !base::isGuidText(guid)) return;
    if (base::upper1251(guid) != base::upper1251(ActiveConfig.DB_WORK_GUID)) return;
    std::unique_ptr<TZorvTable> table = OpenLabelRow(DM->ZrvCnnPro, guid);
    if (!table || table->IsEmpty()) return;
    WriteLabelInfoDat(LabelInfoPath(base::toLinuxPath(ActiveConfig.DbFolder)), *table);
  } catch (const std::exception& e) {
    LogError("xbsWriteLabelInfoDat: " + std::string(e.what()));
  }
}

ZORV_DS_FUNC_CHECK(DSaveLabelInfoDat);
ZORV_DS_FUNC_CHECK(DWriteLabelInfoDat);
