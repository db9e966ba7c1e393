// Numbers, sums and dates in words over the demo's reference tables (loaded by the function
// library's reloads from a fake data server).
#include <gtest/gtest.h>

#include "fakeenvironment.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/data/format.h"
#include "shell/reports/zalFRAddOns.h"
#include "shell/reports/zcoInWords.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::test::cp;

// Works on the shared tables that InWordsTables() returns, not on a copy. The library object lives
// only inside SetUp, yet the words it loaded stay in those tables, so a test can use them without
// the library and TearDown has to empty them.
class InWords : public ::testing::Test {
protected:
  // The environment is set before the reloads because they read the reference tables through it.
  void SetUp() override {
    GetReportNeighbours().environment = &env;
    TzalFRAddOnsLibrary library;
    library.SystemReload();
    library.EnterpriseReload();
  }
  // The environment pointer is dropped because env dies with the fixture. The tables outlive it,
  // and since the first of duplicate entries is the one found, rows left here would win over those
  // the next test loads.
  void TearDown() override {
    GetReportNeighbours().environment = nullptr;
    words.ClearNumberWords();
    words.ClearCurrencyWords();
    words.ClearDateWords();
  }
  test::FakeEnvironment env;
  TInWordsTables& words = InWordsTables();
};

TEST(PluralForms, ByTheLastDigits) {
  // Form 0 goes with one, form 1 with two to four, form 2 with the rest. The last two digits are
  // looked at before the last one: 111 ends in 11 and takes form 2, while 21 and 101 end in a
  // plain 1 and take form 0. Zero and the negative -1 take form 2.
  const std::pair<int64_t, int> cases[] = {{11, 2}, {12, 2},  {13, 2},   {14, 2}, {111, 2}, {21, 0}, {101, 0},
                                           {1001, 0}, {22, 1}, {1004, 1}, {0, 2},  {5, 2},   {1, 0}, {-1, 2}};
  for (auto [n, form] : cases) EXPECT_EQ(PluralForm(n), form) << n;
}

TEST_F(InWords, Numbers) {
  // Gender 0 is male, 1 female and 2 neuter, as the three words for 1 below show. It changes the
  // last group of digits, not the words before a scale.
  struct Case {
    int64_t n;
    uint8_t gender;
    const char* words;
  };
  const Case cases[] = {
      {0, 0, "ноль"},
      {1, 0, "один"},
      {1, 1, "одна"},
      {1, 2, "одно"},
      {2, 1, "две"},
      {3, 1, "три"},  // a word given only in the male form serves every gender
      {21, 1, "двадцать одна"},
      {111, 0, "сто одиннадцать"},
      {1000, 0, "одна тысяча"},  // thousands are female in any gender
      {1000, 2, "одна тысяча"},
      {2000, 0, "две тысячи"},
      {5000, 0, "пять тысяч"},
      {1000000, 1, "один миллион"},  // millions are male in any gender
      {2000005, 0, "два миллиона пять"},
      {11, 1, "одиннадцать"},
      {12, 1, "двенадцать"},
      {15, 0, "пятнадцать"},
      {19, 2, "девятнадцать"},
      {101, 1, "сто одна"},
      {2000, 1, "две тысячи"},
      {12000, 0, "двенадцать тысяч"},
      {21000, 0, "двадцать одна тысяча"},
      {1000001, 1, "один миллион одна"},
      {2002002002, 1, "два миллиарда два миллиона две тысячи две"},
      {5000000000000, 0, "пять триллионов"},
      {-5, 0, ""},
      {999999999999999, 0,
       "девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто девять "
       "миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять"},
  };
  for (const Case& c : cases) EXPECT_EQ(words.NumberInWords("000", c.gender, c.n), cp(c.words)) << c.n;
  EXPECT_EQ(words.NumberInWords("001", 0, 42), "forty two");
  // Fifteen digits make five groups of three, the highest being trillions. 10^15 needs a sixth
  // group, so it is the first number refused, right after the largest case above.
  try {
    words.NumberInWords("000", 0, 1000000000000000);
    ADD_FAILURE();
  } catch (const ExceptionConvert&) {
    ADD_FAILURE() << "the size error is not a missing table";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), cp("Число 1000000000000000 слишком велико для преобразования в число прописью. Максимально "
                           "возможное число - 999999999999999"));
  }
  // Language 002 has no number words, and that is reported by a type of its own, unlike the size
  // error.
  EXPECT_THROW(words.NumberInWords("002", 0, 1), ExceptionConvert);
}

TEST_F(InWords, EachLanguageStartsFromItsOwnWords) {
  // English has no word of zero and none of the hundreds: nothing of the Russian table shows.
  EXPECT_EQ(words.NumberInWords("001", 0, 0), "");
  // The only digit of 300 that is not zero is in the hundreds, so without a word for it nothing is
  // left to print.
  EXPECT_EQ(words.NumberInWords("001", 0, 300), "");
  EXPECT_EQ(words.NumberInWords("001", 0, 2000), "two thousand");
}

TEST_F(InWords, Sums) {
  // Mode 0 drops the fraction, 1 prints it in digits and 2 in words. Accuracy is the number of
  // decimal places; with -1 the rouble still splits off two, as 21.01 shows.
  struct Case {
    double amount;
    uint8_t mode;
    int accuracy;
    const char* words;
  };
  // The amount becomes a whole count of the smallest unit and is then split. 3.5 at accuracy 3 is
  // 3500, giving 3 and 500; 0.999 at accuracy 2 is 100, giving 1 and 00. Digits are padded to the
  // accuracy, so one kopeck prints as 01, and the first letter of the result is a capital.
  const Case cases[] = {
      {1.5, 1, 2, "Один рубль 50 копеек"},
      {1.5, 0, 2, "Один рубль"},
      {1.5, 2, 2, "Один рубль пятьдесят копеек"},
      {0, 1, 2, "Ноль рублей 00 копеек"},
      {21.01, 1, -1, "Двадцать один рубль 01 копейка"},
      {2.675, 1, 2, "Два рубля 68 копеек"},  // halves to even on the decimal value
      {2.665, 1, 2, "Два рубля 66 копеек"},
      {0.999, 1, 2, "Один рубль 00 копеек"},  // rounded before it is split: never 100 kopecks
      {1234567.5, 2, 2, "Один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь рублей пятьдесят копеек"},
      {3.5, 1, 3, "Три рубля 500 копеек"},
      {0.01, 2, 2, "Ноль рублей одна копейка"},
      {0.02, 2, 2, "Ноль рублей две копейки"},
      {0.05, 2, 2, "Ноль рублей пять копеек"},
      {0.11, 2, 2, "Ноль рублей одиннадцать копеек"},
      {0.21, 2, 2, "Ноль рублей двадцать одна копейка"},
      {0.005, 1, 2, "Ноль рублей 00 копеек"},
      {-1e-13, 1, 2, "Ноль рублей 00 копеек"},  // negative residues that round to no kopeck
      {-0.004, 2, 2, "Ноль рублей ноль копеек"},
      {-0.005, 1, 2, "Ноль рублей 00 копеек"},
      {0.015, 1, 2, "Ноль рублей 02 копейки"},
      {1000, 1, 2, "Одна тысяча рублей 00 копеек"},  // thousands stay female under a male unit
      {2000, 1, 2, "Две тысячи рублей 00 копеек"},
      {1000001.11, 1, 2, "Один миллион один рубль 11 копеек"},
      {999999999999999, 0, 2,
       "Девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто девять "
       "миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять рублей"},
  };
  // The currency code is in small letters here and in capitals below: the lookup ignores case.
  for (const Case& c : cases)
    EXPECT_EQ(words.CurrencyInWords("000", cp("руб"), c.mode, c.accuracy, c.amount), cp(c.words)) << c.amount;
  // English has no word for zero, but mode 1 prints the fraction in digits and so does not need
  // one.
  EXPECT_EQ(words.CurrencyInWords("001", cp("РУБ"), 1, -1, 2), "Two roubles 00 kopecks");
  // A male fractional unit.
  EXPECT_EQ(words.CurrencyInWords("000", "USD", 2, -1, 1.01), cp("Один доллар один цент"));
  // Whole and fractional parts choose their plural form separately, each by its own number: 22 and
  // 2 both take form 1 here, 5 and 5 in the next line form 2.
  EXPECT_EQ(words.CurrencyInWords("000", "usd", 2, -1, 22.02), cp("Двадцать два доллара два цента"));
  EXPECT_EQ(words.CurrencyInWords("000", "USD", 2, -1, 5.05), cp("Пять долларов пять центов"));
  EXPECT_EQ(words.CurrencyInWords("001", "EUR", 1, -1, 1.5), "One euro 50 cents");
  // The sign is judged after rounding: -0.004 and -0.005 pass above as zero, while -1 stays
  // negative and is refused.
  EXPECT_THROW(words.CurrencyInWords("000", cp("РУБ"), 1, 2, -1), std::runtime_error);
  EXPECT_THROW(words.CurrencyInWords("000", cp("РУБ"), 1, 2, -0.006), std::runtime_error);  // minus one kopeck
  // EUR has words in language 001, as used above, but none in 000. Words are looked up by currency
  // and language together.
  EXPECT_THROW(words.CurrencyInWords("000", "EUR", 1, 2, 1), ExceptionConvert);
  // Every whole part past the largest number with words gets the one error that names it.
  for (auto [amount, number] : {std::pair{1e15, "1000000000000000"}, std::pair{1e16, "10000000000000000"},
                                std::pair{5e17 + 0.5, "500000000000000000"}}) {
    try {
      // 5e17 in kopecks is 5e19, more than a signed 64-bit count can hold (about 9.2e18), yet the
      // size error with the whole part is still expected, not an overflow error. The added 0.5 is
      // lost, as doubles of this size lie 64 apart.
      words.CurrencyInWords("000", cp("РУБ"), 1, 2, amount);
      ADD_FAILURE() << number;
    } catch (const ExceptionConvert&) {
      ADD_FAILURE() << "the size error is not a missing table";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), cp("Число ") + number +
                              cp(" слишком велико для преобразования в число прописью. Максимально возможное число - "
                                 "999999999999999"));
    }
  }
}

TEST_F(InWords, DatesTakeMonthNamesInTheirCase) {
  data::DateTime march8{base::julianFromYmd(2026, 3, 8), 0};
  // Taken before the first DateInWords call, so that the last check can show that the platform's
  // own month texts were left as they were.
  const std::string platformMonth = data::FormatDateTime("mmmm", march8);
  // Case 1 is the genitive and case 0 the nominative. The case reaches the month name alone; day
  // and year print the same in both.
  EXPECT_EQ(words.DateInWords("000", "d mmmm yyyy", 1, march8), cp("8 марта 2026"));
  EXPECT_EQ(words.DateInWords("000", "d mmmm yyyy", 0, march8), cp("8 март 2026"));
  EXPECT_EQ(words.DateInWords("000", "dd mmm", 1, march8), cp("08 мар"));
  EXPECT_EQ(words.DateInWords("001", "d mmmm", 1, march8), "8 March");  // no genitive: the nominative
  const char* genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                            "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  const char* nominative[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                              "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  // The 15th exists in all twelve months, so the same day serves the whole loop. Months count from
  // 1 and the arrays from 0, hence m - 1.
  for (int m = 1; m <= 12; ++m) {
    data::DateTime d{base::julianFromYmd(2025, m, 15), 0};
    EXPECT_EQ(words.DateInWords("000", "mmmm", 0, d), cp(nominative[m - 1])) << m;
    EXPECT_EQ(words.DateInWords("000", "mmmm", 1, d), cp(genitive[m - 1])) << m;
    EXPECT_EQ(words.DateInWords("000", "mmmm", 4, d), cp(nominative[m - 1])) << m;  // no row: the nominative
  }
  data::DateTime leapDay{base::julianFromYmd(2024, 2, 29), 0};
  // Text in double quotes within the format is copied as it stands, without the quotes, so its
  // letters are not read as format codes.
  EXPECT_EQ(words.DateInWords("000", cp("dd mmmm yyyy \"г.\""), 1, leapDay), cp("29 февраля 2024 г."));
  // A default DateTime holds no date and gives an empty text, not an error.
  EXPECT_EQ(words.DateInWords("000", "d mmmm", 1, {}), "");
  EXPECT_EQ(words.DateInWords("999", "d mmmm", 1, {}), "");  // no table is looked up for no date
  // With a real date the same unknown language does throw: the empty date is what ended the call
  // above early.
  EXPECT_THROW(words.DateInWords("999", "d mmmm", 1, march8), ExceptionConvert);
  // Later formatting keeps its own month texts.
  EXPECT_EQ(data::FormatDateTime("mmmm", march8), platformMonth);
}

TEST(InWordsTables, AddingFillsGendersAndCases) {
  // A separate table object keeps these invented words out of the shared tables, so no fixture is
  // needed to clear them.
  TInWordsTables tables;
  TNumberWords n;
  n.Language = "XX";
  // The slots are male, female and neuter. The empty female slot is filled from the male word when
  // the entry is added, while the neuter word given here is kept.
  n.Units[1] = {"un", "", "neu"};
  n.Scales[0] = {"k", "", ""};
  tables.AddNumberWords(n);
  // The entry was added as XX and is found as xx: language codes are compared without regard to
  // case.
  const TNumberWords* added = tables.FindNumberWords("xx");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Units[1][1], "un");
  EXPECT_EQ(added->Units[1][2], "neu");
  EXPECT_EQ(added->Scales[0][1], "");  // scale words are copied as they are
  TDateWords d;
  d.Language = "XX";
  // The first index is the month from 0, the second the grammatical case. Case 0 fills the cases
  // left empty, so case 5 becomes "jan" while case 3 keeps its own word.
  d.Months[0][0] = "jan";
  d.Months[0][3] = "janacc";
  tables.AddDateWords(d);
  EXPECT_EQ(tables.FindDateWords("XX")->Months[0][5], "jan");
  EXPECT_EQ(tables.FindDateWords("XX")->Months[0][3], "janacc");
  // The first of duplicates is the one found.
  n.Units[1] = {"second", "", ""};
  // Adding under a known language does not replace the earlier entry: the number 1 still reads
  // "un".
  tables.AddNumberWords(n);
  EXPECT_EQ(tables.NumberInWords("XX", 0, 1), "un");
}

TEST(RoundToUnits, HalvesToEvenOnTheDecimalValue) {
  // 2.675 is stored in binary slightly below its decimal value, so plain rounding would give 267.
  // Taken as the decimal 267.5 it is a true half and goes to the even 268; 266.5 goes down to 266
  // by the same rule.
  const std::tuple<double, int, int64_t> cases[] = {{2.675, 2, 268}, {2.665, 2, 266}, {0.999, 2, 100}, {0.125, 2, 12},
                                                    {0.135, 2, 14},  {1e-9, 2, 0},    {12345.5, 0, 12346},
                                                    {12344.5, 0, 12344}, {-2.675, 2, -268}, {100, 4, 1000000}};
  for (auto [amount, accuracy, units] : cases) EXPECT_EQ(RoundToUnits(amount, accuracy), units) << amount;
  // The count does not fit in 64 bits, so the call throws instead of returning a wrapped number.
  EXPECT_THROW(RoundToUnits(1e300, 2), std::runtime_error);
}

}  // namespace
}  // namespace zorv
