#include "shell/scriptforms/callbacks/FieldProperties.h"

#include "platform/base/codepage.h"
#include "platform/data/field.h"
#include "platform/ui/components.h"
#include "platform/ui/numbers.h"
#include "shell/database/texts.h"

namespace zorv::hostcb {
namespace {

std::string Upper(const std::string& s) { return base::upper1251(ui::trimBlanks(s)); }

[[noreturn]] void Unknown(const std::string& property) {
  throw ui::PropertyError(W("у поля нет свойства \"") + property + "\"");
}

bool* BoolProperty(data::Field& f, const std::string& name) {
  if (name == "VISIBLE") return &f.Visible;
  if (name == "READONLY") return &f.ReadOnly;
  if (name == "REQUIRED") return &f.Required;
  return nullptr;
}

int* IntProperty(data::Field& f, const std::string& name) {
  if (name == "DISPLAYWIDTH") return &f.DisplayWidth;
  if (name == "PRECISION") return &f.Precision;
  return nullptr;
}

std::string* TextProperty(data::Field& f, const std::string& name) {
  if (name == "DISPLAYLABEL") return &f.DisplayLabel;
  if (name == "DISPLAYFORMAT") return &f.DisplayFormat;
  if (name == "EDITFORMAT") return &f.EditFormat;
  if (name == "EDITMASK") return &f.EditMask;
  if (name == "DISPLAYVALUES") return &f.DisplayValues;
  return nullptr;
}

}  // namespace

int64_t GetFieldInt(const data::Field& field, const std::string& property) {
  auto& f = const_cast<data::Field&>(field);
  std::string name = Upper(property);
  if (int* p = IntProperty(f, name)) return *p;
  if (bool* p = BoolProperty(f, name)) return *p ? 1 : 0;
  if (name == "SIZE") return f.Size();
  if (name == "FIELDNO") return f.FieldNo();
  if (name == "INDEX") return f.Index();
  if (name == "DATATYPE") return int64_t(f.DataType());
  if (name == "DATASIZE") return f.DataSize();
  if (name == "ALIGNMENT") return int64_t(f.GetAlignment());
  Unknown(property);
}

std::string GetFieldText(const data::Field& field, const std::string& property) {
  auto& f = const_cast<data::Field&>(field);
  std::string name = Upper(property);
  if (std::string* p = TextProperty(f, name)) return *p;
  if (name == "FIELDNAME") return f.FieldName();
  if (name == "DISPLAYNAME") return f.DisplayName();
  if (name == "TEXT") return f.Text();
  if (name == "DISPLAYTEXT") return f.DisplayText();
  if (name == "ASSTRING" || name == "VALUE") return f.AsString();
  if (int* p = IntProperty(f, name)) return std::to_string(*p);
  if (bool* p = BoolProperty(f, name)) return *p ? "True" : "False";
  return std::to_string(GetFieldInt(f, property));
}

void SetFieldText(data::Field& f, const std::string& property, const std::string& value) {
  std::string name = Upper(property);
  if (std::string* p = TextProperty(f, name)) {
    *p = value;
    return;
  }
  if (int* p = IntProperty(f, name)) {
    auto n = ui::parseIntegerText(value);
    if (!n) throw ui::PropertyError(W("значение \"") + value + W("\" не является целым числом"));
    *p = int(*n);
    return;
  }
  if (bool* p = BoolProperty(f, name)) {
    std::string v = Upper(value);
    if (v != "TRUE" && v != "FALSE")
      throw ui::PropertyError(W("значение \"") + value + W("\" не является логическим (True или False)"));
    *p = v == "TRUE";
    return;
  }
  Unknown(property);
}

}  // namespace zorv::hostcb
