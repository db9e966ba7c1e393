/*
 * Gives access to the default-template rows through a table interface whose implementation comes
 * from a replaceable factory. A caller builds a selection with DefaultRepCondition, gets a table
 * from OpenUserDefaultRep and opens it with that selection. It then walks the rows with Eof and
 * Next; the getters, Edit and Delete work on the current row, so they need a successful Open
 * first.
 */
#include "shell/reportstore/UserDefaultRep.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/sql/literal.h"
#include "shell/core/DataModule.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/database/tmptable.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

// The table on the data module's system-database connection.
class ServerDefaultRep : public UserDefaultRepTable {
public:
  bool Exists() override {
    return base::findExisting(base::joinPath(base::toLinuxPath(ActiveConfig.DB_PRO_PATH), "UserDefaultRep.dbf"))
        .has_value();
  }
  bool Open(const std::string& condition) override {
    if (!DM) return false;
    // Closing first lets one object be opened again with another condition.
    table_.Close();
    table_.SetZorvConnection(&DM->ZrvCnnPro);
    table_.UpdateBatchMode = TUpdateBatchMode::bsCurrentRecord;
    if (!table_.OpenTmpTable("UserDefaultRep", condition)) return false;
    // Standing on the first row lets callers start their loop with Eof, without a first Next.
    table_.First();
    return true;
  }
  bool Eof() override { return table_.Eof(); }
  void Next() override { table_.Next(); }
  int64_t RecNo() override { return table_.FieldByName(std::string(kRecNoField)).AsInteger(); }
  std::string TemplateGuid() override { return table_.FieldByName("Guid_Templ").AsString(); }
  bool Preview() override { return table_.FieldByName("IsPreView").AsBoolean(); }
  // The values are stored as given: upper-casing the user code is left to the caller, through
  // DefaultRepUserCode.
  void Append(const DefaultRepValues& row) override {
    table_.Append();
    table_.FieldByName("IdStation").SetAsInteger(0);
    table_.FieldByName("UserCode").SetAsString(row.userCode);
    table_.FieldByName("Guid_Templ").SetAsString(row.templateGuid);
    table_.FieldByName("Guid_DB").SetAsString(row.databaseGuid);
    table_.FieldByName("Guid_Categ").SetAsString(row.categoryGuid);
    table_.FieldByName("IsPreView").SetAsBoolean(row.preview);
    table_.FieldByName(std::string(kRecNoField)).SetAsInteger(0);
    table_.Post();
  }
  // The user, category and database columns stay untouched, so the row still satisfies the
  // condition that found it.
  void Edit(const std::string& templateGuid, bool preview) override {
    table_.Edit();
    table_.FieldByName("Guid_Templ").SetAsString(templateGuid);
    table_.FieldByName("IsPreView").SetAsBoolean(preview);
    table_.Post();
  }
  void Delete() override { table_.Delete(); }
  void Close() override { table_.Close(); }

private:
  TZorvTable table_;
};

std::unique_ptr<UserDefaultRepTable> ServerFactory() { return std::make_unique<ServerDefaultRep>(); }

UserDefaultRepFactory& Factory() {
  static UserDefaultRepFactory factory = ServerFactory;
  return factory;
}

}  // namespace

// A null factory puts the server one back, so OpenUserDefaultRep has a function to call.
void SetUserDefaultRepFactory(UserDefaultRepFactory factory) { Factory() = factory ? factory : ServerFactory; }
std::unique_ptr<UserDefaultRepTable> OpenUserDefaultRep() { return Factory()(); }

std::string DefaultRepUserCode(const std::string& userCode) { return base::upper1251(userCode); }

std::string DefaultRepCondition(const std::string& userCode, const std::string& categoryGuid,
                                const std::string& databaseGuid) {
  // For the user code "ivan" the first term compares Upper(USERCODE) with the literal of "IVAN".
  // GUID_DB is trimmed because a blank-padded column would otherwise differ from an unpadded value
  // under the exact "==".
  return "where Upper(USERCODE)==" + sql::foxString(DefaultRepUserCode(userCode)) +
         " AND GUID_CATEG==" + sql::foxString(categoryGuid) + " AND AllTrim(GUID_DB)==" + sql::foxString(databaseGuid);
}

}  // namespace zorv
