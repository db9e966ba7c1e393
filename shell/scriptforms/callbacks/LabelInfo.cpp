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
#include "shell/database/labelinfo.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv::hostcb {
namespace {

// A logical as "1" or "0": the enterprise card and the restore read it so.
std::string ValueText(const data::Field& f) {
  if (f.IsNull()) return {};
  if (f.DataType() == data::FieldType::Boolean) return f.AsBoolean() ? "1" : "0";
  return f.AsString();
}

}  // namespace

std::string LabelInfoPath(const std::string& folder) {
  if (auto existing = base::findExisting(base::joinPath(folder, "LabelInfo.dat"))) return *existing;
  return base::joinPath(folder, "LabelInfo.dat");
}

bool WriteLabelInfoDat(const std::string& fileName, data::DataSet& table, std::string* error) {
  try {
    LabelFields fields;
    for (int i = 0; i < table.FieldCount(); ++i) {
      const data::Field& f = table.Fields(i);
      // The server's own columns ("_RECNO_") are not the label row's.
      if (f.FieldName().empty() || f.FieldName()[0] == '_') continue;
      fields.emplace_back(f.DisplayName(), ValueText(f));
    }
    // The folder named in Windows-1251 is found on the disk (or made) under its real name.
    std::string why;
    if (zorv::WriteLabelInfoDat(fileName, fields, &why)) return true;
    LogError("WriteLabelInfoDat: " + why);
  } catch (const std::exception& e) {
    LogError("WriteLabelInfoDat: " + std::string(e.what()));
  }
  // The user reads why in Russian; the log keeps the system's own reason.
  if (error) *error = W("Не удалось записать файл ") + base::diskNameTo1251(base::toLinuxPath(fileName));
  return false;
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
