// A record of a dataset over a script object as the object's own fixed-width xBase text, and the
// field names an index expression keys on.
#include <algorithm>
#include <cstring>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "shell/core/NewDataset.h"

namespace zorv {

using data::FieldType;
using data::Value;

namespace {

// `text` right-aligned in `width`; a text that does not fit is refused.
std::string RightAligned(const std::string& text, size_t width, TApolloTable& ds) {
  // ApolloError has to leave by an exception: the subtraction below is unsigned and would wrap for
  // a text that is too long. A 12 in a width of 5 becomes three blanks and 12.
  if (text.size() > width) ds.ApolloError("Translate error. Value out of bounds");
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string TApolloTable::RecordToText() {
  // The layout is rebuilt only when the number of fields differs, so code that replaces fields_
  // with as many others has to clear fieldInfo_ itself.
  if (fieldInfo_.size() != fields_.size()) {
    fieldInfo_.clear();
    for (const ThbField& f : fields_) fieldInfo_.push_back({f.position, f.width, f.decimals});
  }
  size_t size = size_t(std::max(recSize_, 1));  // the buffer's extra byte ends the text
  // The text reaches at least to the end of the furthest field: with a record size of 11, a field
  // at position 8 of width 5 makes it 13. It has at least one byte, which the deletion mark below
  // needs.
  for (const TFieldInfo& info : fieldInfo_) size = std::max(size, size_t(info.position + std::max(info.width, 0)));
  std::string text(size, ' ');
  bool inserting = State() == data::DataSetState::Insert;
  // An xBase record starts with its deletion mark. A record being inserted is not in the object
  // yet, whose answer would concern another record.
  text[0] = !inserting && ScriptDeleted() ? '*' : ' ';
  for (int i = 0; i < FieldCount(); ++i) {
    data::Field& field = Fields(i);
    const TFieldInfo* info = DataFieldInfo(field);
    // A field without a place in the object's record is left out; the blanks stay.
    if (!info) continue;
    size_t at = size_t(info->position), width = size_t(std::max(info->width, 0));
    Value v;
    bool present = GetFieldData(field, v) && !data::IsNull(v);
    std::string piece;
    switch (field.DataType()) {
      case FieldType::String:
      case FieldType::FixedChar:
        piece = present ? data::ValueToText(v) : std::string();
        // A text that is too long is refused, not cut, so no data is lost silently; a shorter one
        // is padded on the right.
        if (piece.size() > width) ApolloError("Translate error. Value out of bounds");
        piece.resize(width, ' ');
        break;
      case FieldType::SmallInt:
      case FieldType::Integer:
      case FieldType::LargeInt:
        piece = present ? RightAligned(std::to_string(field.AsInteger()), width, *this) : std::string(width, ' ');
        break;
      case FieldType::Boolean: piece = present ? (field.AsBoolean() ? "T" : "F") : " "; break;
      case FieldType::Float:
      case FieldType::Currency:
        // With two decimals and a width of 8, 3.5 is written as 3.50 after four blanks.
        piece = present ? RightAligned(base::fixedText(field.AsFloat(), info->decimals), width, *this)
                        : std::string(width, ' ');
        break;
      case FieldType::Date:
      case FieldType::DateTime: {
        if (!present) {
          piece = "        ";
          break;
        }
        base::Ymd d = base::ymdFromJulian(field.AsDate().julian);
        int year = d.year;
        // A two-digit year is put into the hundred years that start at Epoch. Were Epoch 1950, 75
        // would give 1975, while 49 would first give 1949, which lies before it, and so become
        // 2049.
        if (year < 100) {
          year += Epoch / 100 * 100;
          if (year < Epoch) year += 100;
          else if (year > Epoch + 100) year -= 100;
        }
        piece = base::dtos(base::julianFromYmd(year, d.month, d.day));
        break;
      }
      // A new record has no reference yet, and a record text too short to hold the field has none
      // to copy; both give blanks.
      case FieldType::Memo:
      case FieldType::Blob:
        // The object's own reference to the memo, as the record text read last holds it.
        piece = inserting || at + width > recordText_.size() ? std::string(width, ' ') : recordText_.substr(at, width);
        break;
      // Leaves the switch and the copy below, so a field of another kind keeps its blanks.
      default: continue;
    }
    // Brings each piece to the exact width, so that replace never shifts the fields behind it.
    piece.resize(width, ' ');
    if (at + width <= text.size()) text.replace(at, width, piece);
  }
  return text;
}

// Collects the names between operators and brackets, parted by semicolons. UPPER(NAME)+DTOS(DT)
// gives NAME;DT, and STR(KOD,5) gives KOD.
std::string IndexKeyFields(std::string_view expression) {
  std::string result, token;
  int depth = 0;
  auto endToken = [&] {
    // Drops whole comparisons such as KOD=5 and anything that starts with a digit, such as the
    // length passed to STR.
    bool keep = !token.empty() && token.find_first_of("=<>$#") == std::string::npos &&
                !(token[0] >= '0' && token[0] <= '9');
    if (keep) result += token + ";";
    token.clear();
  };
  std::string text(expression);
  // A closing operator makes the loop finish the last token like the others.
  text += '+';
  for (char c : text) {
    switch (c) {
      case '(':
        token.clear();  // what stood before the bracket names a function
        ++depth;
        break;
      case ')':
        --depth;
        endToken();
        break;
      case '+':
      case '-': endToken(); break;
      case ',':
        if (depth > 0) endToken();
        else token += c;
        break;
      case ' ': break;
      default: token += c;
    }
  }
  if (!result.empty()) result.pop_back();
  return result;
}

}  // namespace zorv
