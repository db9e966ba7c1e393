/*
 * Converts field values between the native variant a field type stores, the texts shown and
 * edited, and the plain C++ types callers ask for. Writing goes through Convert, which yields the
 * native form or throws, then Set, which validates and hands the value to the dataset. Reading
 * goes through Get and then a typed accessor or FormatValue. A field keeps no value of its own:
 * the dataset holds it, so a field without a dataset reads as null and refuses writes. Texts are
 * Windows-1251, which is why the UTF-8 literals in messages are converted before use.
 */
#include "field.h"

#include <cmath>
#include <cstdio>

#include "dataset.h"
#include "format.h"
#include "platform/base/codepage.h"
#include "platform/base/numbers.h"

namespace zorv::data {

namespace {

// UTF-8: the message it goes into is turned into Windows-1251 whole.
std::string_view TypeWord(FieldType t) {
  // The views returned point at string literals, so they stay valid after the call. The default
  // also serves Memo, Blob and Unknown.
  switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: return "целое число";
    case FieldType::Float: return "число";
    case FieldType::Currency: return "денежная сумма";
    case FieldType::Boolean: return "логическое значение";
    case FieldType::Date: return "дата";
    case FieldType::Time: return "время";
    case FieldType::DateTime: return "дата и время";
    default: return "текст";
  }
}

// Splits at the first semicolon into the word for true and the word for false: "Yes;No" gives
// "Yes" and "No", while "Yes" alone leaves the false word empty. A further semicolon stays in the
// second part.
std::pair<std::string, std::string> SplitDisplayValues(const std::string& dv) {
  auto semi = dv.find(';');
  if (semi == std::string::npos) return {dv, ""};
  return {dv.substr(0, semi), dv.substr(semi + 1)};
}

std::string CurrencyText(Currency c) {
  // Up to four decimals, trailing zeros dropped.
  int64_t u = c.units;
  bool neg = u < 0;
  // Negating in unsigned arithmetic also handles the lowest int64_t, whose magnitude has no signed
  // counterpart.
  uint64_t a = neg ? uint64_t(0) - uint64_t(u) : uint64_t(u);
  std::string s = std::to_string(a / Currency::kScale);
  uint64_t frac = a % Currency::kScale;
  if (frac) {
    char buf[8];
    // The padding keeps leading zeros of the fraction: 10500 units leave 500, written "0500" and
    // trimmed to "05", so the text is 1.05 and not 1.5. As the fraction is not zero here, the
    // trimming stops at a nonzero digit.
    std::snprintf(buf, sizeof buf, "%04u", unsigned(frac));
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    s += DefaultFormatSettings().decimalSeparator + f;
  }
  return neg ? "-" + s : s;
}

}  // namespace

const char* FieldTypeName(FieldType type) {
  // Indexed by the enumerator's number, so the order must match FieldType, and a new type needs
  // its name at the same position.
  static const char* names[] = {"Unknown", "String", "FixedChar", "SmallInt", "Integer", "LargeInt", "Float",
                                "Currency", "Boolean", "Date", "Time", "DateTime", "Memo", "Blob"};
  return names[int(type)];
}
// Memo belongs to both the text and the blob group, so code that tests for blobs has to except it
// where its text is wanted.
bool IsTextType(FieldType t) { return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::Memo; }
bool IsBlobType(FieldType t) { return t == FieldType::Memo || t == FieldType::Blob; }
bool IsIntegerType(FieldType t) {
  return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt;
}

// Rounds to four decimals first; llround then removes the binary residue the multiplication can
// leave, so the units are whole. Convert checks the magnitude before calling this, since the units
// must fit int64_t.
Currency Currency::FromDouble(double v) { return Currency{int64_t(std::llround(base::roundHalfAway(v, 4) * kScale))}; }

// Stops an operation without a message: DataSetModel catches AbortError apart from DataError and
// clears its error text instead of reporting one.
void Abort() { throw AbortError(); }

// Gives the text of a value without a field's formats, by the alternative held. The last branch
// returns the alternative itself, so a new kind of value that is not a string needs its own branch
// before it.
std::string ValueToText(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "";
        else if constexpr (std::is_same_v<T, bool>) return x ? "True" : "False";
        else if constexpr (std::is_same_v<T, int64_t>) return std::to_string(x);
        else if constexpr (std::is_same_v<T, double>) return FormatFloat("", x);
        else if constexpr (std::is_same_v<T, Currency>) return CurrencyText(x);
        else if constexpr (std::is_same_v<T, Date>) return FormatDateTime(DefaultFormatSettings().shortDateFormat, {x.julian, 0});
        else if constexpr (std::is_same_v<T, Time>) return FormatDateTime(DefaultFormatSettings().longTimeFormat, {0, x.ms});
        else if constexpr (std::is_same_v<T, DateTime>) return FormatDateTime("", x);
        else return x;
      },
      v);
}

// ---------------------------------------------------------------------------------------------

FieldDef& FieldDefs::Add(std::string name, FieldType type, int size, bool required) {
  FieldDef d;
  d.name = std::move(name);
  d.type = type;
  d.size = size;
  d.required = required;
  // Numbers start at 1 and are taken before the push, so the first definition gets 1 and the
  // second 2.
  d.fieldNo = int(defs_.size()) + 1;
  defs_.push_back(std::move(d));
  return defs_.back();
}

const FieldDef* FieldDefs::Find(std::string_view name) const {
  // The comparison ignores case under Windows-1251, Cyrillic letters included; of two equal names
  // the one added first is found.
  for (const auto& d : defs_)
    if (base::equalNoCase1251(d.name, name)) return &d;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

Field::Field(FieldType type, std::string name, int size, FieldKind kind)
    : type_(type), name_(std::move(name)), size_(size), kind_(kind) {
  // Text without a positive size gets 20 characters, blobs and memos keep the size given, and
  // other types drop it: an Integer declared with 10 ends with 0.
  if (type == FieldType::String || type == FieldType::FixedChar) {
    if (size_ <= 0) size_ = 20;
  } else if (!IsBlobType(type)) {
    size_ = 0;
  }
}

Field::~Field() = default;

// DataSetModel uses this for a column whose layout sets no alignment of its own.
Alignment Field::GetAlignment() const {
  switch (type_) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency: return Alignment::Right;
    case FieldType::Boolean: return Alignment::Center;
    default: return Alignment::Left;
  }
}

int Field::DataSize() const {
  switch (type_) {
    case FieldType::String:
    // One byte more than the declared length, so a String of 20 takes 21.
    case FieldType::FixedChar: return size_ + 1;
    case FieldType::SmallInt:
    case FieldType::Boolean: return 2;
    case FieldType::Integer:
    case FieldType::Date:
    case FieldType::Time: return 4;
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::DateTime: return 8;
    default: return 0;
  }
}

// Does not return: callers end with it in place of a return statement. The field's name and the
// value are already Windows-1251, so only the literals around them are converted; converting the
// whole message would garble them.
void Field::ConversionFailed(const Value& v, FieldType wanted) const {
  std::string shown = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : ValueToText(v);
  throw FieldError(name_, base::utf8ToCp1251("Поле '") + name_ + base::utf8ToCp1251("': недопустимое значение '") + shown +
                              base::utf8ToCp1251("' (ожидается: " + std::string(TypeWord(wanted)) + ")"));
}

// Turns a value into the alternative that type_ stores, which FormatValue and the accessors rely
// on. Null passes unchanged for every type. A case that cannot take the value breaks out of the
// switch and ends in ConversionFailed; length and range errors throw their own messages.
Value Field::Convert(const Value& v) const {
  if (data::IsNull(v)) return v;
  auto asText = [&]() -> std::string {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : ValueToText(v);
  };
  switch (type_) {
    case FieldType::String:
    case FieldType::FixedChar: {
      if (std::holds_alternative<bool>(v) || std::holds_alternative<Currency>(v) || std::holds_alternative<double>(v) ||
          std::holds_alternative<int64_t>(v) || std::holds_alternative<std::string>(v) ||
          std::holds_alternative<Date>(v) || std::holds_alternative<Time>(v) || std::holds_alternative<DateTime>(v)) {
        std::string s = asText();
        if (int(s.size()) > size_) {
          // Trailing blanks may go; other characters would be lost.
          size_t keep = s.find_last_not_of(' ');
          // A string of blanks alone has nothing to keep, so it fits any size.
          keep = keep == std::string::npos ? 0 : keep + 1;
          if (int(keep) > size_)
            throw FieldError(name_, base::utf8ToCp1251("Поле '") + name_ +
                                        base::utf8ToCp1251("': значение длиннее " + std::to_string(size_) + " символов"));
          // Cuts to the field's size, not to the last nonblank: with size 5, "abc" and three
          // blanks becomes "abc" and two blanks.
          s.resize(size_t(size_));
        }
        // Fixed text is padded to its full length, so "ab" in a field of 5 is stored with three
        // blanks.
        if (type_ == FieldType::FixedChar) s.resize(size_t(size_), ' ');
        return s;
      }
      break;
    }
    case FieldType::Memo: return asText();
    case FieldType::Blob:
      if (std::holds_alternative<std::string>(v)) return v;
      break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
      std::optional<int64_t> n;
      if (auto p = std::get_if<int64_t>(&v)) n = *p;
      else if (auto d = std::get_if<double>(&v)) {
        // Infinities, NaN and values beyond int64_t leave n empty and fail below, as llround has
        // no defined result for them. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) n = std::llround(*d);
      } else if (auto c = std::get_if<Currency>(&v)) n = std::llround(c->ToDouble());
      else if (auto s = std::get_if<std::string>(&v)) n = ParseInteger(*s);
      // Empty for text that is no integer and for alternatives not tried above, such as bool or a
      // date.
      if (!n) break;
      int64_t lo = type_ == FieldType::SmallInt ? -32768 : type_ == FieldType::Integer ? INT32_MIN : INT64_MIN;
      int64_t hi = type_ == FieldType::SmallInt ? 32767 : type_ == FieldType::Integer ? INT32_MAX : INT64_MAX;
      // A number that was understood but does not fit gets its own message: 40000 is refused by
      // SmallInt and accepted by Integer.
      if (*n < lo || *n > hi)
        throw FieldError(name_, base::utf8ToCp1251("Поле '") + name_ + "': " + std::to_string(*n) +
                                    base::utf8ToCp1251(" вне допустимого диапазона"));
      return *n;
    }
    case FieldType::Float: {
      if (auto p = std::get_if<double>(&v)) return *p;
      if (auto p = std::get_if<int64_t>(&v)) return double(*p);
      if (auto p = std::get_if<Currency>(&v)) return p->ToDouble();
      if (auto s = std::get_if<std::string>(&v))
        if (auto d = ParseFloat(*s)) return *d;
      break;
    }
    case FieldType::Currency: {
      if (auto p = std::get_if<Currency>(&v)) return *p;
      if (auto p = std::get_if<int64_t>(&v)) return Currency{*p * Currency::kScale};
      // The bound keeps the scaled units inside int64_t: 9.2e14 times 10000 is 9.2e18, just under
      // its maximum.
      if (auto p = std::get_if<double>(&v))
        if (std::isfinite(*p) && std::fabs(*p) < 9.2e14) return Currency::FromDouble(*p);
      if (auto s = std::get_if<std::string>(&v))
        if (auto d = ParseFloat(*s); d && std::fabs(*d) < 9.2e14) return Currency::FromDouble(*d);
      break;
    }
    case FieldType::Boolean: {
      if (auto p = std::get_if<bool>(&v)) return *p;
      // Integers other than 0 and 1 are refused here, although AsBoolean reads a stored nonzero
      // integer as true.
      if (auto p = std::get_if<int64_t>(&v))
        if (*p == 0 || *p == 1) return *p == 1;
      if (auto s = std::get_if<std::string>(&v)) {
        // The field's own words are tried before the fixed ones and so win over them: with "0;1"
        // as DisplayValues, the text "0" means true.
        auto [t, f] = SplitDisplayValues(DisplayValues);
        if (!t.empty() && base::equalNoCase1251(*s, t)) return true;
        if (!f.empty() && base::equalNoCase1251(*s, f)) return false;
        std::string u = base::upper1251(*s);
        if (u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == "1") return true;
        if (u == "F" || u == "FALSE" || u == "N" || u == "NO" || u == "0") return false;
      }
      break;
    }
    case FieldType::Date: {
      if (auto p = std::get_if<Date>(&v)) return *p;
      // The time of day is dropped.
      if (auto p = std::get_if<DateTime>(&v)) return Date{p->julian};
      if (auto s = std::get_if<std::string>(&v))
        if (auto d = ParseDate(*s)) return *d;
      break;
    }
    case FieldType::Time: {
      if (auto p = std::get_if<Time>(&v)) return *p;
      if (auto p = std::get_if<DateTime>(&v)) return Time{p->ms};
      if (auto s = std::get_if<std::string>(&v))
        if (auto t = ParseTime(*s)) return *t;
      break;
    }
    case FieldType::DateTime: {
      if (auto p = std::get_if<DateTime>(&v)) return *p;
      // A bare date becomes midnight of that day. A bare Time is refused, as it names no day.
      if (auto p = std::get_if<Date>(&v)) return DateTime{p->julian, 0};
      if (auto s = std::get_if<std::string>(&v))
        if (auto t = ParseDateTime(*s)) return *t;
      break;
    }
    case FieldType::Unknown: return v;
  }
  ConversionFailed(v, type_);
}

// Builds the text for showing (display true) or for editing. The value must hold the native
// alternative of type_, as Convert returns it; std::get throws on another one.
std::string Field::FormatValue(const Value& v, bool display) const {
  if (data::IsNull(v)) {
    // Lower case marks an empty memo or blob; a filled one shows the same word in capitals.
    if (display && type_ == FieldType::Memo) return "(memo)";
    if (display && type_ == FieldType::Blob) return "(blob)";
    return "";
  }
  const std::string& numFormat = display ? DisplayFormat : EditFormat;
  switch (type_) {
    case FieldType::String:
    case FieldType::FixedChar: {
      const std::string& s = std::get<std::string>(v);
      // The mask shapes only the shown text; editing gets the stored characters. The data::
      // qualifier is needed because the field's EditMask member hides the class of that name.
      if (display && !EditMask.empty()) return data::EditMask(EditMask).Format(s);
      return s;
    }
    case FieldType::Memo: return display ? "(MEMO)" : std::get<std::string>(v);
    case FieldType::Blob: return display ? "(BLOB)" : std::get<std::string>(v);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
      int64_t n = std::get<int64_t>(v);
      return numFormat.empty() ? std::to_string(n) : FormatFloat(numFormat, double(n));
    }
    case FieldType::Float: {
      double d = std::get<double>(v);
      if (!numFormat.empty()) return FormatFloat(numFormat, d);
      // A Precision outside 1 to 17 falls back to 15 significant digits.
      std::string s = base::generalText(d, Precision > 0 && Precision <= 17 ? Precision : 15);
      for (char& c : s)
        if (c == '.') c = DefaultFormatSettings().decimalSeparator;
      return s;
    }
    case FieldType::Currency: {
      Currency c = std::get<Currency>(v);
      if (!numFormat.empty()) return FormatFloat(numFormat, c.ToDouble());
      // Shown with two decimals, edited with up to four, so 12.3456 can be edited without losing
      // its last digits.
      return display ? FormatFloat("#,##0.00", c.ToDouble()) : CurrencyText(c);
    }
    case FieldType::Boolean: {
      auto [t, f] = SplitDisplayValues(DisplayValues);
      return std::get<bool>(v) ? t : f;
    }
    case FieldType::Date:
      // EditFormat plays no part for dates and times: the edit text follows the default settings
      // even when DisplayFormat is set.
      return FormatDateTime(display && !DisplayFormat.empty() ? DisplayFormat : DefaultFormatSettings().shortDateFormat,
                            {std::get<Date>(v).julian, 0});
    case FieldType::Time:
      return FormatDateTime(display && !DisplayFormat.empty() ? DisplayFormat : DefaultFormatSettings().longTimeFormat,
                            {0, std::get<Time>(v).ms});
    case FieldType::DateTime: return FormatDateTime(display ? DisplayFormat : "", std::get<DateTime>(v));
    case FieldType::Unknown: break;
  }
  return ValueToText(v);
}

// A dataset that reports no data for the field gives null, just as a missing dataset does.
Value Field::Get() const {
  Value v;
  if (!dataSet_ || !dataSet_->GetFieldData(*this, v)) return {};
  return v;
}

void Field::Set(const Value& native) {
  if (!dataSet_) throw DataError(base::utf8ToCp1251("Поле '") + name_ + base::utf8ToCp1251("' не связано с набором данных"));
  // Runs before the dataset sees the value, so a handler that throws leaves the stored one
  // untouched. It receives the converted value, or null when the field is cleared.
  if (OnValidate) OnValidate(*this, native);
  dataSet_->SetFieldData(*this, native);
}

bool Field::IsNull() const { return data::IsNull(Get()); }
Value Field::AsVariant() const { return Get(); }
void Field::SetAsVariant(const Value& v) { Set(Convert(v)); }
Value Field::OldValue() const { return dataSet_ ? dataSet_->GetOldFieldValue(*this) : Value{}; }
void Field::Clear() { Set(Value{}); }

// The plain text for code, not for the screen: it bypasses OnGetText, and a Boolean gives True or
// False whatever DisplayValues says.
std::string Field::AsString() const {
  Value v = Get();
  if (IsTextType(type_) || type_ == FieldType::Blob) return data::IsNull(v) ? "" : std::get<std::string>(v);
  if (type_ == FieldType::Boolean && !data::IsNull(v)) return std::get<bool>(v) ? "True" : "False";
  return FormatValue(v, false);
}
void Field::SetAsString(std::string_view s) {
  // Empty text clears a number, date or Boolean, but a text or blob field stores it as an empty
  // string, which differs from null.
  if (s.empty() && !IsTextType(type_) && type_ != FieldType::Blob) return Set(Value{});
  Set(Convert(std::string(s)));
}

// Null reads as 0, fractions round half away from zero and a Boolean gives 0 or 1. Text that is no
// integer throws.
int64_t Field::AsInteger() const {
  Value v = Get();
  if (data::IsNull(v)) return 0;
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return std::llround(*p);
  if (auto p = std::get_if<Currency>(&v)) return std::llround(p->ToDouble());
  if (auto p = std::get_if<bool>(&v)) return *p;
  if (auto p = std::get_if<std::string>(&v))
    if (auto n = ParseInteger(*p)) return *n;
  ConversionFailed(v, FieldType::Integer);
}
void Field::SetAsInteger(int64_t v) { SetAsVariant(v); }

double Field::AsFloat() const {
  Value v = Get();
  if (data::IsNull(v)) return 0;
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return double(*p);
  if (auto p = std::get_if<Currency>(&v)) return p->ToDouble();
  if (auto p = std::get_if<std::string>(&v))
    if (auto d = ParseFloat(*p)) return *d;
  ConversionFailed(v, FieldType::Float);
}
void Field::SetAsFloat(double v) { SetAsVariant(v); }

Currency Field::AsCurrency() const {
  Value v = Get();
  // An amount held as Currency is returned exactly, without a trip through double; other values,
  // null included, go by way of AsFloat.
  if (auto p = std::get_if<Currency>(&v)) return *p;
  return Currency::FromDouble(AsFloat());
}
void Field::SetAsCurrency(Currency v) { SetAsVariant(v); }

bool Field::AsBoolean() const {
  Value v = Get();
  if (data::IsNull(v)) return false;
  if (auto p = std::get_if<bool>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
  if (auto p = std::get_if<std::string>(&v)) {
    std::string u = base::upper1251(*p);
    // This list is shorter than the one in Convert: a stored "YES" or "1" raises a conversion
    // error here. Empty text counts as false, like null.
    if (u == "T" || u == "TRUE" || u == "Y") return true;
    if (u == "F" || u == "FALSE" || u == "N" || u.empty()) return false;
  }
  ConversionFailed(v, FieldType::Boolean);
}
void Field::SetAsBoolean(bool v) { SetAsVariant(v); }

DateTime Field::AsDateTime() const {
  Value v = Get();
  if (data::IsNull(v)) return {};
  if (auto p = std::get_if<DateTime>(&v)) return *p;
  if (auto p = std::get_if<Date>(&v)) return {p->julian, 0};
  // A bare time gets day 0, so only its ms part is meaningful.
  if (auto p = std::get_if<Time>(&v)) return {0, p->ms};
  if (auto p = std::get_if<std::string>(&v))
    if (auto d = ParseDateTime(*p)) return *d;
  ConversionFailed(v, FieldType::DateTime);
}
void Field::SetAsDateTime(const DateTime& v) { SetAsVariant(v); }
Date Field::AsDate() const { return Date{AsDateTime().julian}; }
void Field::SetAsDate(Date v) { SetAsVariant(v); }

std::string Field::DisplayText() const {
  // The handler replaces the formatting entirely; its flag tells display text (true) from edit
  // text (false, passed by Text).
  if (OnGetText) return OnGetText(*this, true);
  return FormatValue(Get(), true);
}

std::string Field::Text() const {
  if (OnGetText) return OnGetText(*this, false);
  return FormatValue(Get(), false);
}

void Field::SetText(std::string_view text) {
  // A handler takes over the whole write: nothing is parsed or stored here after it.
  if (OnSetText) return OnSetText(*this, text);
  // What a person types: a decimal comma is a decimal point here.
  if ((type_ == FieldType::Float || type_ == FieldType::Currency) && !ParseFloat(text))
    if (auto v = ParseTypedFloat(text)) return SetAsFloat(*v);
  // Number text that neither parser took also arrives here, so that Convert throws an error
  // quoting it as typed; empty text clears the field.
  SetAsString(text);
}

// Judges one typed character without its neighbours, so "1-2" passes digit by digit; the text as a
// whole is judged when it is converted.
bool Field::IsValidChar(unsigned char c) const {
  auto digit = c >= '0' && c <= '9';
  switch (type_) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: return digit || c == '+' || c == '-';
    case FieldType::Float:
    case FieldType::Currency:
      // Point and comma are both let through whatever the separator setting, since SetText also
      // accepts a typed decimal comma. The cast matters where char is signed: a separator above
      // 127 would otherwise never equal c.
      return digit || c == '+' || c == '-' || c == 'E' || c == 'e' || c == '.' || c == ',' ||
             c == static_cast<unsigned char>(DefaultFormatSettings().decimalSeparator);
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
      return digit || c == ' ' || c == '/' || c == '.' || c == ':' || c == '-' ||
             c == static_cast<unsigned char>(DefaultFormatSettings().dateSeparator);
    default: return c >= 32 || c == '\t' || c == '\r' || c == '\n';
  }
}

bool Field::CanModify() const {
  // The dataset is asked last, after the pointer check, so a field without one is simply not
  // modifiable. DataSetModel::flags relies on this to decide whether a cell can be edited.
  return !ReadOnly && kind_ == FieldKind::Data && dataSet_ && dataSet_->CanModify();
}

void Field::FocusControl() {
  // The field's address travels as an integer, so a receiver must cast it back to Field* to learn
  // which field is meant.
  if (dataSet_) dataSet_->SendDataEvent(DataEvent::FocusControl, reinterpret_cast<intptr_t>(this));
}

}  // namespace zorv::data
