// Numbers, sums and dates in words. The module has no words of its own: its caller fills the tables
// from the system's reference tables (the report function library). The grammar is that of Russian
// and its relatives: three genders for one and two, three plural forms, six cases of month names.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/value.h"

namespace zorv {

// Genders: 0 male, 1 female, 2 neuter. Cases: 0 nominative ... 5 prepositional. Values outside
// these ranges are read as 0.
struct TNumberWords {
  std::string Language;
  std::array<std::array<std::string, 3>, 20> Units;     // 0 to 19, by gender
  std::array<std::array<std::string, 3>, 8> Tens;       // 20, 30 ... 90, by gender
  std::array<std::array<std::string, 3>, 9> Hundreds;   // 100 ... 900, by gender
  std::array<std::array<std::string, 3>, 4> Scales;     // thousand, million, 10^9, 10^12, by plural form
};

struct TCurrencyWords {
  std::string Language;
  std::string Currency;
  int32_t Accuracy = 2;  // digits of the fractional unit
  uint8_t MainGender = 0;
  std::array<std::string, 3> MainNames;  // by plural form
  uint8_t FractionGender = 1;
  std::array<std::string, 3> FractionNames;
};

struct TDateWords {
  std::string Language;
  std::array<std::array<std::string, 6>, 12> Months;  // by month, then case
};

// No words for the language or currency asked for. The report functions turn it into a text.
class ExceptionConvert : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The tables of one process. Lookups compare codes without regard to case and take the first match.
class TInWordsTables {
public:
  // Appends a copy; empty female and neuter words of 0 to 999 take the male word.
  void AddNumberWords(const TNumberWords& words);
  void ClearNumberWords() { numbers_.clear(); }
  void AddCurrencyWords(const TCurrencyWords& words) { currencies_.push_back(words); }
  void ClearCurrencyWords() { currencies_.clear(); }
  // Appends a copy; an empty case of a month takes its nominative.
  void AddDateWords(const TDateWords& words);
  void ClearDateWords() { dates_.clear(); }

  // The number in words: the thousands group female, larger groups male, the units group in
  // `gender`. A negative number gives an empty text; 10^15 and more is an error.
  std::string NumberInWords(std::string_view language, uint8_t gender, int64_t n) const;
  // The amount in words with the main unit, then the fraction (mode 0 none, 1 digits, 2 words)
  // and the fractional unit. The amount is rounded to `accuracy` digits (negative: the currency's
  // own) before it is split. A negative amount is an error, unless it rounds to zero units.
  std::string CurrencyInWords(std::string_view language, std::string_view currency, uint8_t mode, int32_t accuracy,
                              double amount) const;
  // The date formatted with month names in the case asked for ("mmmm" long, "mmm" their first three
  // characters). The empty date gives an empty text.
  std::string DateInWords(std::string_view language, std::string_view format, uint8_t grammaticalCase,
                          const data::DateTime& date) const;

  const TNumberWords* FindNumberWords(std::string_view language) const;
  const TCurrencyWords* FindCurrencyWords(std::string_view language, std::string_view currency) const;
  const TDateWords* FindDateWords(std::string_view language) const;

private:
  std::vector<TNumberWords> numbers_;
  std::vector<TCurrencyWords> currencies_;
  std::vector<TDateWords> dates_;
};

// The process's tables (UI thread).
TInWordsTables& InWordsTables();

// Plural form of a count: 0 for 1, 21, 101 ...; 1 for 2-4, 22-24 ...; 2 for the rest (11-14 too).
int PluralForm(int64_t n);

// The amount in units of 10^-accuracy, rounded half to even on its decimal value (2.675 at two
// places is 268 hundredths). Raises for an amount out of range.
int64_t RoundToUnits(double amount, int accuracy);

}  // namespace zorv
