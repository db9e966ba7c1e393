/*
 * Supplies fixed reference rows as text cells, built once on the first call and then shared by
 * reference. Word lists kept as UTF-8 literals are flattened into rows of one table, tagged with a
 * language code; the other tables are written out in place. Cells are positional, so a row has to
 * follow the order of its table's columns. Some tables refer to each other by value: language
 * codes recur in the number words, the language list and the currency names, and account kinds
 * link the accounts to their codes.
 */
#include "demo/reports/reftables.h"

#include "platform/base/codepage.h"

namespace zorv::demo {
namespace {

// Conversion also matters for column widths: the currency code "РУБ" takes three bytes in
// Windows-1251 and fills its three-character column, while in UTF-8 it would take six.
std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// The three texts change meaning with the number: genders for the plain numerals, count forms for
// the scales, cases for the months. An empty text means the form is not given.
struct Words {
  // A key, not the value, above 20. Tens from 20 to 90 are 18 plus the tens digit, hundreds 27
  // plus the hundreds digit, months 50 plus the month. So 345 is made of 30 (триста), 22 (сорок)
  // and 5 (пять), and March is 53.
  int number;
  const char* male;
  const char* female;
  const char* neuter;
};

// Russian ("000"): the words of one and two in three genders, the rest in the male form only (the
// report functions take it for the others); scales as forms for 1, 5 and 2; months nominative and
// genitive.
const Words kRussian[] = {
    {1, "один", "одна", "одно"},     {2, "два", "две", "два"},          {3, "три", "", ""},
    {4, "четыре", "", ""},           {5, "пять", "", ""},               {6, "шесть", "", ""},
    {7, "семь", "", ""},             {8, "восемь", "", ""},             {9, "девять", "", ""},
    {10, "десять", "", ""},          {11, "одиннадцать", "", ""},       {12, "двенадцать", "", ""},
    {13, "тринадцать", "", ""},      {14, "четырнадцать", "", ""},      {15, "пятнадцать", "", ""},
    {16, "шестнадцать", "", ""},     {17, "семнадцать", "", ""},        {18, "восемнадцать", "", ""},
    {19, "девятнадцать", "", ""},    {20, "двадцать", "", ""},          {21, "тридцать", "", ""},
    {22, "сорок", "", ""},           {23, "пятьдесят", "", ""},         {24, "шестьдесят", "", ""},
    {25, "семьдесят", "", ""},       {26, "восемьдесят", "", ""},       {27, "девяносто", "", ""},
    {28, "сто", "", ""},             {29, "двести", "", ""},            {30, "триста", "", ""},
    {31, "четыреста", "", ""},       {32, "пятьсот", "", ""},           {33, "шестьсот", "", ""},
    {34, "семьсот", "", ""},         {35, "восемьсот", "", ""},         {36, "девятьсот", "", ""},
    {37, "ноль", "", ""},            {38, "тысяча", "тысяч", "тысячи"}, {39, "миллион", "миллионов", "миллиона"},
    {40, "миллиард", "миллиардов", "миллиарда"},                        {41, "триллион", "триллионов", "триллиона"},
    {51, "январь", "января", ""},    {52, "февраль", "февраля", ""},    {53, "март", "марта", ""},
    {54, "апрель", "апреля", ""},    {55, "май", "мая", ""},            {56, "июнь", "июня", ""},
    {57, "июль", "июля", ""},        {58, "август", "августа", ""},     {59, "сентябрь", "сентября", ""},
    {60, "октябрь", "октября", ""},  {61, "ноябрь", "ноября", ""},      {62, "декабрь", "декабря", ""},
};

// English ("001"): no word for zero and no words of the hundreds; months in the nominative only.
const Words kEnglish[] = {
    {1, "one", "", ""},        {2, "two", "", ""},          {3, "three", "", ""},      {4, "four", "", ""},
    {5, "five", "", ""},       {6, "six", "", ""},          {7, "seven", "", ""},      {8, "eight", "", ""},
    {9, "nine", "", ""},       {10, "ten", "", ""},         {11, "eleven", "", ""},    {12, "twelve", "", ""},
    {13, "thirteen", "", ""},  {14, "fourteen", "", ""},    {15, "fifteen", "", ""},   {16, "sixteen", "", ""},
    {17, "seventeen", "", ""}, {18, "eighteen", "", ""},    {19, "nineteen", "", ""},  {20, "twenty", "", ""},
    {21, "thirty", "", ""},    {22, "forty", "", ""},       {23, "fifty", "", ""},     {24, "sixty", "", ""},
    {25, "seventy", "", ""},   {26, "eighty", "", ""},      {27, "ninety", "", ""},
    {38, "thousand", "thousand", "thousand"},               {39, "million", "million", "million"},
    {51, "January", "", ""},   {52, "February", "", ""},    {53, "March", "", ""},     {54, "April", "", ""},
    {55, "May", "", ""},       {56, "June", "", ""},        {57, "July", "", ""},      {58, "August", "", ""},
    {59, "September", "", ""}, {60, "October", "", ""},     {61, "November", "", ""},  {62, "December", "", ""},
};

// Appends to the rows already there, so several languages can share one table; N is deduced from
// the array, and a list can grow without a count to update.
template <size_t N>
void AddWords(std::vector<std::vector<std::string>>& rows, const char* language, const Words (&words)[N]) {
  // The cells follow CODE, NUMBER, ROD1, ROD2, ROD3. Russian thousand becomes "000", "38",
  // "тысяча", "тысяч", "тысячи".
  for (const Words& w : words)
    rows.push_back({language, std::to_string(w.number), cp(w.male), cp(w.female), cp(w.neuter)});
}

}  // namespace

const std::vector<ReferenceTable>& ReportSystemTables() {
  // The lambda runs on the first call only, and the static keeps the returned reference valid for
  // later callers.
  static const std::vector<ReferenceTable> tables = [] {
    ReferenceTable number{"number",
                          {{"CODE", 'C', 3}, {"NUMBER", 'N', 3}, {"ROD1", 'C', 30}, {"ROD2", 'C', 30}, {"ROD3", 'C', 30}},
                          {}};
    // CODE and NUMBER together identify a row, since both languages use the same numbers.
    AddWords(number.rows, "000", kRussian);
    AddWords(number.rows, "001", kEnglish);
    // The codes are those of the number words; "002" is listed as a language but has no words
    // there.
    ReferenceTable country{"country",
                           {{"CODE", 'C', 3}, {"NAME", 'C', 40}},
                           {{"000", cp("Русский")}, {"001", cp("Английский")}, {"002", cp("Казахский")}}};
    return std::vector<ReferenceTable>{number, country};
  }();
  return tables;
}

const std::vector<ReferenceTable>& ReportEnterpriseTables() {
  static const std::vector<ReferenceTable> tables = [] {
    // The period starts as the system library's ds_CURR_BEG says: with the trading data, in 2024.
    ReferenceTable settings{"ini_global_v",
                            {{"NAME", 'C', 10}, {"PARAM1", 'C', 40}},
                            {{"CURR_BEG", "20240101"},
                             {"FC_0007", cp("руб")},
                             {"FC_0013", "000"},
                             {"ACC_LEN", "8"},
                             {"FC_0100", cp("не используется")}}};
    // MM_LONG holds a brace list per language code, with main unit and subunit alternating in the
    // forms for 1, 5 and 2, the order the Russian scales use: 1 рубль, 5 рублей, 2 рубля. A
    // currency need not cover both languages: USD has just "000" and EUR just "001".
    ReferenceTable currencies{
        "valuta",
        {{"CODE", 'C', 3}, {"ACCURACY", 'N', 1}, {"MM_LONG", 'C', 200}, {"ROD_OSNOV", 'N', 1}, {"ROD_RAZMEN", 'N', 1}},
        {{cp("РУБ"), "2", cp("000:{рубль,копейка,рублей,копеек,рубля,копейки}001:{rouble,kopeck,roubles,kopecks,roubles,kopecks}"),
          "0", "1"},
         {"USD", "2", cp("000:{доллар,цент,долларов,центов,доллара,цента}"), "0", "0"},
         {"EUR", "2", "001:{euro,cent,euro,cents,euro,cents}", "0", "0"}}};
    // VID_SCHETA repeats a NAME of vid_sch and is empty for an account without a kind.
    ReferenceTable accounts{"plan_sch",
                            {{"SCHET", 'C', 20}, {"VID_SCHETA", 'C', 20}},
                            {{"01", ""}, {"5101", ""}, {"6201", cp("Покупатели")}, {"6202", cp("Покупатели")}}};
    // The name must match the accounts' text exactly: 6201 leads through "Покупатели" to the code
    // "62П".
    ReferenceTable kinds{"vid_sch", {{"NAME", 'C', 20}, {"CODE", 'C', 4}}, {{cp("Покупатели"), cp("62П")}}};
    return std::vector<ReferenceTable>{settings, currencies, accounts, kinds};
  }();
  return tables;
}

}  // namespace zorv::demo
