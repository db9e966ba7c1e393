// The search form's expression: the values typed into its editors in xBase form, put into the
// variant's template in place of their field names.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

// A drop-down entry without a number: the entry stands for its text.
constexpr int32_t kNoNumberEntry = int32_t(0x80000001);

// The text, the character repeated in front of it up to `length`; a text as long stays.
std::string PadLeft(const std::string& text, int length, char fill);

// The values of the editors in xBase form (each an expression of its own).
// A text editor: "abc*" gives the prefix ABC unpadded; other texts are padded with blanks to
// `size` on the right; both upper-cased and quoted. A blank text gives an empty literal.
std::string TextValueLiteral(const std::string& text, int size);
// A number editor's text: thousand separators and blanks dropped, the decimal separator read as
// the point; a blank text gives 0. Raises for a text that is no number.
std::string NumberValueLiteral(const std::string& text);
// A date editor's text inside CTOD, its date separators turned into "/".
std::string DateValueLiteral(const std::string& text);
inline std::string BooleanValueLiteral(bool checked) { return checked ? ".T." : ".F."; }

// One replacement: a field's name and its value's xBase form; `exactCase` names match as written
// (drop-down lists), the others without regard to letter case.
struct FieldReplacement {
  std::string field;
  std::string value;
  bool exactCase = false;
};
// The template, upper-cased, with every whole name of a replaced field outside literals put in
// its place (the first replacement naming a field wins). Values are never searched again.
std::string BuildSearchExpression(const std::string& templ, const std::vector<FieldReplacement>& replacements);

}  // namespace zorv
