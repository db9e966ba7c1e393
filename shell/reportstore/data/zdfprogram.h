// What the report side writes for the data server: FoxPro literals of values, the program of a query
// data set, and the search condition of one field.
#pragma once
#include <string>
#include <string_view>

#include "platform/data/dataset.h"
#include "platform/data/params.h"

namespace zorv {

// A value as a literal of the field type's kind: text in double quotes (a double quote or a control
// character as a Chr() piece), .T./.F., {^yyyy-mm-dd}, {^yyyy-mm-dd,hh:nn:ss.zzz} (a time on
// 30 December 1899), bytes as Chr(0x0A)+... pieces, numbers with "." and no exponent where it can be
// avoided. A value that does not fit the type raises data::FieldError.
std::string FormatZDFLiteral(const data::Value& value, data::FieldType type);
// A GUID text ("{...}") as its 16 bytes in the Windows layout, written as bytes.
std::string FormatZDFGuidLiteral(std::string_view guidText);
// A parameter's value as a literal of its type. A parameter of unknown type gives its native text as
// it stands, which must be a name, a number or a comma-separated list of them; anything else raises
// data::DataError naming the parameter (its text would become part of the program).
std::string FormatZDFParamLiteral(const data::Param& param);

// The program of a query data set from its SQL text. Parse mode (`parseOnly`) only collects the
// ":name" parameters into `params` (values of parameters of the same name are kept); build mode
// writes "lparameters bQueryInfo as Boolean", then the statements with every ":name" replaced by
// its literal, lines of one statement continued with ";", statements ended by line ends and the
// program by ";\r\n". `structureOnly` adds " having (1=0)" to every top-level SELECT, so the
// program answers columns without rows.
void BuildZDFProgram(const std::string& sql, data::Params& params, bool parseOnly, std::string& program,
                     bool structureOnly);

// The server condition that finds `value` in `field`: name = literal; for text fields with
// caseInsensitive both sides in UPPER(), with partialKey LIKE("*"+literal+"*",name) (anywhere in the
// text).
std::string BuildZDFFieldCondition(const data::Field& field, const data::Value& value, data::LocateOptions options);

}  // namespace zorv
