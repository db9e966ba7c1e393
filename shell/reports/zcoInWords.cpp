/*
 * Spells numbers, sums and dates from word tables that the caller has to fill first; a lookup that
 * finds no language or currency raises ExceptionConvert. A sum is first rounded to whole
 * fractional units on its decimal digits, then split, and both parts can go through NumberInWords,
 * which works in groups of three digits. PluralForm picks the form of each scale and unit name.
 * Dates are left to the platform's formatter, which gets the month names in the requested case.
 */
#include "shell/reports/zcoInWords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/data/format.h"
#include "platform/report/text.h"

namespace zorv {
namespace {

using report::W;

// "%s" of a message replaced by the values in order.
std::string Fill(std::string text, std::initializer_list<std::string_view> values) {
  size_t at = 0;
  for (std::string_view v : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    // The search goes on behind the inserted value, so a "%s" inside a value is not taken for the
    // next placeholder.
    at += v.size();
  }
  return text;
}

size_t Gender(uint8_t g) { return g < 3 ? g : 0; }

constexpr int64_t kLargest = 999999999999999;  // 10^15 - 1, the largest number with words

std::runtime_error TooLarge(const std::string& number) {
  return std::runtime_error(Fill(W("Число %s слишком велико для преобразования в число прописью. Максимально "
                                   "возможное число - %s"),
                                 {number, std::to_string(kLargest)}));
}

// Words of 0 to 999 in a gender; empty for anything else.
std::string GroupWords(const TNumberWords& w, size_t gender, int64_t v) {
  if (v < 0 || v > 999) return {};
  if (v < 20) return w.Units[size_t(v)][gender];
  if (v < 100) {
    std::string s = w.Tens[size_t(v / 10 - 2)][gender];
    if (v % 10) s += " " + w.Units[size_t(v % 10)][gender];
    return s;
  }
  // 345 takes Hundreds[2], then the recursive call for 45 takes Tens[2] and Units[5]. A zero
  // remainder is skipped, otherwise 300 would end with the word for zero.
  std::string s = w.Hundreds[size_t(v / 100 - 1)][gender];
  if (v % 100) s += " " + GroupWords(w, gender, v % 100);
  return s;
}

void Append(std::string& out, const std::string& words) {
  if (words.empty()) return;
  if (!out.empty()) out += ' ';
  out += words;
}

}  // namespace

TInWordsTables& InWordsTables() {
  static TInWordsTables tables;
  return tables;
}

int PluralForm(int64_t n) {
  int64_t r = n % 100;
  // The teens are turned into 0 so their last digit can't select a form: 112 gives r = 12, then 0,
  // and form 2, while 122 gives d = 2 and form 1.
  if (r > 10 && r < 20) r = 0;
  int64_t d = r % 10;
  if (d == 1) return 0;
  if (d >= 2 && d <= 4) return 1;
  return 2;
}

int64_t RoundToUnits(double amount, int accuracy) {
  if (!std::isfinite(amount) || std::fabs(amount) >= 1e17)
    throw std::runtime_error(W("Сумма вне допустимого диапазона"));
  // The decimal value the user sees, so 2.675 is the 2.675 the user wrote.
  const base::Decimal decimal = base::decimalOf(amount);
  const std::string& digits = decimal.digits;
  // digits = d1 d2 d3 ... standing for 0.d1d2d3... * 10^point; the units are the first
  // point + accuracy digits.
  int whole = decimal.point + accuracy;
  // Eighteen digits fit into int64_t even after the rounding step adds one, so std::stoll below
  // can't overflow.
  if (whole > 18) throw std::runtime_error(W("Сумма вне допустимого диапазона"));
  std::string head = whole > 0 ? digits.substr(0, size_t(std::min<int>(whole, int(digits.size())))) : "";
  while (int(head.size()) < whole) head += '0';
  // With a negative whole the zeros between the last kept place and the first digit are put back.
  // For 0.0006 at two places, digits "6" and point -3 give whole = -1 and rest "06", which rounds
  // down; a bare "6" would round up.
  std::string rest = whole >= 0 ? (size_t(whole) < digits.size() ? digits.substr(size_t(whole)) : "")
                                : std::string(size_t(-whole), '0') + digits;
  int64_t units = head.empty() ? 0 : std::stoll(head);
  if (!rest.empty()) {
    // Above half goes up, exact half only from an odd count: 2.675 has head 267 and rest "5" and
    // gives 268, while 2.665 stays at 266.
    bool up = rest[0] > '5' || (rest[0] == '5' && (rest.find_first_not_of('0', 1) != std::string::npos || units % 2));
    if (up) ++units;
  }
  return decimal.negative ? -units : units;
}

void TInWordsTables::AddNumberWords(const TNumberWords& words) {
  numbers_.push_back(words);
  // The gaps are filled in the stored copy, so the caller's table stays as it was.
  TNumberWords& w = numbers_.back();
  auto fill = [](auto& table) {
    for (auto& byGender : table)
      for (size_t g = 1; g < 3; ++g)
        if (byGender[g].empty()) byGender[g] = byGender[0];
  };
  fill(w.Units);
  fill(w.Tens);
  fill(w.Hundreds);
}

void TInWordsTables::AddDateWords(const TDateWords& words) {
  dates_.push_back(words);
  for (auto& month : dates_.back().Months)
    for (size_t c = 1; c < 6; ++c)
      if (month[c].empty()) month[c] = month[0];
}

// The pointer leads into the vector: adding or clearing number words can invalidate it, so it
// should not be kept.
const TNumberWords* TInWordsTables::FindNumberWords(std::string_view language) const {
  for (const auto& w : numbers_)
    if (base::equalNoCase1251(w.Language, language)) return &w;
  return nullptr;
}

const TCurrencyWords* TInWordsTables::FindCurrencyWords(std::string_view language, std::string_view currency) const {
  for (const auto& w : currencies_)
    if (base::equalNoCase1251(w.Language, language) && base::equalNoCase1251(w.Currency, currency)) return &w;
  return nullptr;
}

const TDateWords* TInWordsTables::FindDateWords(std::string_view language) const {
  for (const auto& w : dates_)
    if (base::equalNoCase1251(w.Language, language)) return &w;
  return nullptr;
}

std::string TInWordsTables::NumberInWords(std::string_view language, uint8_t gender, int64_t n) const {
  const TNumberWords* w = FindNumberWords(language);
  if (!w) throw ExceptionConvert(Fill(W("Наименования чисел для языка '%s' не найдены"), {language}));
  std::string out;
  static const int64_t kDivisors[] = {1000000000000, 1000000000, 1000000, 1000};
  for (size_t scale = 0; scale < 4; ++scale) {
    int64_t divisor = kDivisors[scale];
    // A negative number is below every divisor and reaches GroupWords, which gives no words for
    // it.
    if (n < divisor) continue;
    int64_t q = n / divisor;
    // Can only happen at the first divisor, since later remainders are below 1000 of their scale.
    if (q > 999) throw TooLarge(std::to_string(n));
    std::string words = GroupWords(*w, scale == 3 ? 1 : 0, q);
    if (!words.empty()) Append(out, words + " " + w->Scales[3 - scale][size_t(PluralForm(q))]);
    n %= divisor;
    // A number that ends in whole groups stops here, so 5000 gets no word for zero. A plain 0
    // skips the loop's work and does get that word from Units[0].
    if (n == 0) return out;
  }
  Append(out, GroupWords(*w, Gender(gender), n));
  return out;
}

std::string TInWordsTables::CurrencyInWords(std::string_view language, std::string_view currency, uint8_t mode,
                                            int32_t accuracy, double amount) const {
  const TCurrencyWords* c = FindCurrencyWords(language, currency);
  if (!c)
    throw ExceptionConvert(Fill(W("Наименования валютных единиц валюты '%s' для языка '%s' не найдены"),
                                {currency, language}));
  if (accuracy < 0) accuracy = c->Accuracy;
  if (accuracy < 0 || accuracy > 9)
    throw std::runtime_error(Fill(W("Недопустимая точность разменной части: %s"), {std::to_string(accuracy)}));
  if (amount < 0) {
    // A negative residue of arithmetic (a total of -1e-13) that rounds to no unit at all is a zero sum.
    if (amount > -1 && RoundToUnits(amount, accuracy) == 0) amount = 0;
    else throw std::runtime_error(Fill(W("Отрицательная сумма %s не выводится прописью"), {data::FormatFloat("", amount)}));
  }
  // Any whole part past the largest number with words gets the same error, however many digits it has.
  if (std::isfinite(amount) && std::trunc(amount) > double(kLargest) && amount < 9e18)
    throw TooLarge(std::to_string(int64_t(std::trunc(amount))));
  // 1234.05 at accuracy 2 has scale 100 and units 123405, hence whole 1234 and fraction 5.
  // Rounding before the split lets 1.999 carry into the main unit and become 2 and 0.
  int64_t scale = 1;
  for (int i = 0; i < accuracy; ++i) scale *= 10;
  int64_t units = RoundToUnits(amount, accuracy);
  int64_t whole = units / scale, fraction = units % scale;
  std::string text = NumberInWords(language, c->MainGender, whole) + " " + c->MainNames[size_t(PluralForm(whole))];
  text[0] = char(base::upper1251(static_cast<unsigned char>(text[0])));
  if (mode == 0) return text;
  std::string part;
  if (mode == 1) {
    part = std::to_string(fraction);
    // Leading zeros restore the place value: a fraction of 5 at accuracy 2 is printed as "05".
    if (int(part.size()) < accuracy) part.insert(0, size_t(accuracy) - part.size(), '0');
  } else if (mode == 2) {
    part = NumberInWords(language, c->FractionGender, fraction);
  }
  return text + " " + part + " " + c->FractionNames[size_t(PluralForm(fraction))];
}

std::string TInWordsTables::DateInWords(std::string_view language, std::string_view format, uint8_t grammaticalCase,
                                        const data::DateTime& date) const {
  // Tested before the lookup, so an empty date needs no words for its language.
  if (date.julian == 0 && date.ms == 0) return {};
  const TDateWords* w = FindDateWords(language);
  if (!w) throw ExceptionConvert(Fill(W("Наименования дат для языка '%s' не найдены"), {language}));
  size_t c = grammaticalCase < 6 ? grammaticalCase : 0;
  data::MonthNames names;
  for (size_t m = 0; m < 12; ++m) {
    names.longNames[m] = w->Months[m][c];
    names.shortNames[m] = names.longNames[m].substr(0, 3);
  }
  return data::FormatDateTime(format, date, names);
}

}  // namespace zorv
