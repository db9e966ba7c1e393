// TZorvTable: creating a table from its field and index definitions.
#include "zorvtable_parts.h"

#include <algorithm>

#include "sde.h"
#include "texts.h"

namespace zorv {

using namespace zorvtable;

// ---- Creating a table ------------------------------------------------------------------------------

void TZorvTable::CreateTable() {
  if (Active()) Close();
  const auto& defs = GetFieldDefs();
  if (defs.Count() == 0 && FieldCount() == 0) Fail("CreateTable", 0x8004810C, W("Не задано описание полей"));
  struct Col {
    std::string name;
    std::string type;
    int width, decimals;
  };
  std::vector<Col> cols;
  // Checks one column and turns its framework type into a DBF type, width and decimals. Fail does
  // not return, so a bad name or type ends the creation while cols is still being collected,
  // before the engine has been asked to make a file.
  auto add = [&](const std::string& name, FieldType type, int size) {
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
      Fail("CreateTable", 0x800480EE, W("Неправильное наименование поля: пустое или должно начинатся с буквы"));
    if (name.size() > 10)
      Fail("CreateTable", 0x800480EE, W("Неправильное наименование поля: длиннее 10 символов"));
    switch (type) {
      case FieldType::String:
      case FieldType::FixedChar: cols.push_back({name, "C", size, 0}); break;
      case FieldType::SmallInt: cols.push_back({name, "N", 6, 0}); break;
      // Eleven places hold the sign and ten digits of the smallest 32-bit integer, -2147483648.
      case FieldType::Integer:
      case FieldType::LargeInt: cols.push_back({name, "N", 11, 0}); break;
      case FieldType::Boolean: cols.push_back({name, "L", 1, 0}); break;
      // The width counts the point and the decimals, so 20 with 4 decimals leaves 15 places for
      // the sign and the whole part.
      case FieldType::Float: cols.push_back({name, "N", 20, 4}); break;
      case FieldType::Currency: cols.push_back({name, "N", 20, 2}); break;
      case FieldType::Date:
      case FieldType::Time:
      case FieldType::DateTime: cols.push_back({name, "D", 8, 0}); break;
      case FieldType::Memo:
      case FieldType::Blob: cols.push_back({name, "M", 10, 0}); break;
      default:
        Fail("CreateTable", 0x800480EF, W("Неправильный тип поля [") + std::to_string(int(type)) + "]");
    }
  };
  // Field objects take precedence over the field definitions. Calculated fields get no column,
  // since their values are not stored.
  if (FieldCount() > 0) {
    for (int i = 0; i < FieldCount(); ++i)
      if (!Fields(i).IsCalculated()) add(Fields(i).FieldName(), Fields(i).DataType(), Fields(i).Size());
  } else {
    for (const auto& d : defs) add(d.name, d.type, d.size);
  }
  std::string file = base::fileName(base::toLinuxPath(tableName_));
  if (base::extension(file).empty()) file += ".DBF";
  std::string path = base::resolveForCreate(base::toLinuxPath(TableFolder() + file));
  // The lock is held to the end: the alias must stay free between MakeAlias and its use, and
  // sx_CreateField names no table, so it relies on the creation begun by sx_CreateNew.
  std::unique_lock lock(SdeLock());
  SdeApi& sx = Sde();
  std::string alias = MakeAlias();
  int area = sx.sx_CreateNew(path.c_str(), alias.c_str(), int(tableType_), int(cols.size()));
  if (area < 0) Fail("CreateTable", 0x8004810D, W("Не удалось создать таблицу.\rФайл: ") + TableFolder() + file);
  for (const Col& c : cols) sx.sx_CreateField(c.name.c_str(), c.type.c_str(), c.width, c.decimals);
  if (!sx.sx_CreateExec()) {
    std::string why = sx.sx_LastError();
    Fail("CreateTable", 0x8004810D, W("Не удалось создать таблицу.\rФайл: ") + TableFolder() + file + "\r" + why);
  }
  // If the engine left the new table open under its alias, that area is selected and closed,
  // because sx_Close acts on the selected area. The method thus ends with the table closed.
  int created = sx.sx_WorkArea(alias.c_str());
  if (created > 0) {
    sx.sx_Select(created);
    sx.sx_Close();
  }
}

}  // namespace zorv
