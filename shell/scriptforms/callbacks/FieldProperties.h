// The properties of a data set's field by name, as scripts read and write them: the field's
// published properties (names in any letter case). An unknown name raises ui::PropertyError.
#pragma once
#include <cstdint>
#include <string>

namespace zorv::data {
class Field;
}

namespace zorv::hostcb {

int64_t GetFieldInt(const data::Field& field, const std::string& property);
std::string GetFieldText(const data::Field& field, const std::string& property);
// "EditMask" sets the edit mask; the other text, integer and logical properties take the text.
void SetFieldText(data::Field& field, const std::string& property, const std::string& value);

}  // namespace zorv::hostcb
