// xBase source text of a value: the literal that reads back as the same value. Code-block texts
// and filters built from values go through here, so quotes inside a string cannot change the code.
#pragma once
#include <string>
#include <string_view>

#include "value.h"

namespace zorv::xbase {

// NIL, numbers, strings (any bytes), dates, logicals, arrays of those, and code blocks that
// carry their source text. Throws XbError (kErrNotWritable) for objects, references and
// blocks without text, and for non-finite numbers.
std::string toLiteral(const Value& v);
std::string stringLiteral(std::string_view s);

// Whether a text is a plain identifier (letter or "_", then letters, digits, "_"; at most 63).
bool isIdentifier(std::string_view s);

}  // namespace zorv::xbase
