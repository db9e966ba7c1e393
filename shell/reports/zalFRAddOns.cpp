/*
 * Gives report expressions a set of functions for enterprise data, user data, dialogs, folders,
 * and numbers, sums and dates in words. InitReportAddOns creates the single library object,
 * registers it with the report engine and hooks its reloads to the opening of databases and to the
 * engine's data refresh. The reloads read tables through the report environment and fill the
 * library's fields and the word tables behind InWordsTables. DoFunction then answers calls from
 * that loaded state, so a reload has to run before enterprise data or words can be expected.
 * DoneReportAddOns takes the registrations back before the object is released.
 */
#include "shell/reports/zalFRAddOns.h"

#include <cmath>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/data/format.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/zcoFolderDialog.h"
#include "shell/reports/zcoInWords.h"

namespace zorv {
namespace {

using report::MethodArgs;
using report::ToText;
using report::Value;
using report::W;

// The values are positions in kFunctions: the constructor adds the names to List in that order,
// and DoFunction casts the index it receives back to this enum. A new function therefore goes to
// the same place in both lists; a shift in one of them would run the wrong case.
enum Function {
  fnFirm,
  fnUser,
  fnSetProp,
  fnRestoreDefaultProps,
  fnNumberInWords,
  fnCurrencySumInWords,
  fnDateTimeInWords,
  fnGlobal,
  fnIsAuthorization,
  fnShowForm,
  fnOds,
  fnChoiceFolderPath,
  fnDirectoryExists,
  fnZalInfo,
  fnRestoreUserParam,
  fnFormatAccount,
};

// Names come first and descriptions separately: the constructor describes the first nine, up to
// ISAUTHORIZATION, while the other seven are callable without a help text.
const char* const kFunctions[] = {"FIRM",         "USER",      "SETPROP",          "RESTOREDEFAULTPROPS",
                                  "NUMBERINWORDS", "CURRENCYSUMINWORDS", "DATETIMEINWORDS", "GLOBAL",
                                  "ISAUTHORIZATION", "SHOWFORM", "ODS",              "CHOICEFOLDERPATH",
                                  "DIRECTORYEXISTS", "ZALINFO", "RESTOREUSERPARAM", "FORMATACCOUNT"};

const char* const kCategory = "ЗОРВ-5";

struct Line {
  const char* name;
  const char* text;
};

// Serves the help text alone. FIRM looks its argument up among the fields of the loaded card, so
// adding a line here makes no new field available.
const Line kFirmFields[] = {
    {"lbl_path", "путь к базе данных"},
    {"lbl_name", "название предприятия"},
    {"lbl_rem", "комментарий предприятия"},
    {"lbl_code", "код предприятия по таблице партнеров"},
    {"lbl_shef", "ФИО руководителя финансовой службы"},
    {"lbl_shef2", "должность руководителя финансовой служб"},
    {"lbl_boss", "ФИО руководителя предприятия"},
    {"lbl_boss2", "должность руководителя предприятия"},
    {"lbl_type", "тип базы данных по справочнику"},
    {"lbl_srvpth", "Путь к БД относит. сервера приложения"},
    {"lbl_locrem", "Тип соединения с БД (Локально/Удаленно)"},
    {"card_id", "ID карточки партнеров"},
    {"lbl_count", "Код страны регистрации"},
    {"lbl_dreg", "Дата регистрации"},
    {"lbl_business", "Вид деятельности"},
    {"lbl_okopf", "Код ОКОПФ"},
    {"lbl_okofc", "Код ОКОФС"},
    {"lbl_okogu", "Код ОКОГУ"},
    {"lbl_pfr", "Код регистрации в ПФР"},
    {"lbl_fcc", "Код регистрации в ФСС"},
    {"lbl_tfoms", "Код регистрации в ТФОМС"},
    {"lbl_ffoms", "Код регистрации в ФФОМС"},
};

// Help text for GLOBAL. The values come from the comparisons and the kScripted list in DoFunction,
// so a new setting needs an entry there as well as here.
const Line kGlobalSettings[] = {
    {"Base_Curr", "код основной валюты"},      {"Curr_Accur", "точность основной валюты"},
    {"Base_Lang", "код языка по умолчанию"},   {"Date_Beg", "начало финансового периода"},
    {"Acc_Len", "максимальная длина счета"},   {"USN_BEG", "начало учета по УСН"},
    {"USN_Date", "дата выдачи"},               {"USN_NOM", "номер уведомления"},
    {"Prn_User", "вывод составителя"},         {"Prn_date", "вывод даты"},
};

// "'name' - text;" lines, the last ending with a full stop.
template <size_t N>
std::string FieldLines(const Line (&lines)[N], bool finalBreak) {
  // The break stands before each line, so the list can be appended directly to a heading that has
  // no line end of its own.
  std::string out;
  for (size_t i = 0; i < N; ++i)
    out += "\r\n'" + std::string(lines[i].name) + "' - " + W(lines[i].text) + (i + 1 < N ? ";" : ".");
  if (finalBreak) out += "\r\n";
  return out;
}

std::string Joined(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += (out.empty() ? "" : "\r\n") + W(l);
  return out;
}

// Strips blanks and NUL characters from the end only; leading blanks stay, which matters where the
// position of characters counts.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Text of blanks alone gives an empty string, because TrimRight has already emptied it before the
// search for the first non-blank.
std::string Trim(std::string s) {
  s = TrimRight(std::move(s));
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Only the first "%s" is replaced, and the inserted value is not searched again, so a value that
// itself contains "%s" comes out unchanged. Text without the mark is returned as it is.
std::string FillOne(std::string text, std::string_view value) {
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

bool EqualAscii(std::string_view a, std::string_view b) { return base::equalNoCase1251(a, b); }

std::string Text(const Value& v) { return TrimRight(ToText(v)); }

// A cell of a row; null for a row shorter than its field list.
const Value& RowCell(const std::vector<Value>& row, size_t column) {
  // Static because the function returns a reference: a local value would be gone by the time the
  // caller reads it.
  static const Value none;
  return column < row.size() ? row[column] : none;
}

// True for the empty string as well, so callers need no separate test for it.
bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// A number argument; a text that reads as no number stops the expression instead of printing zero
// words on the form.
double NumberOf(const Value& v) {
  if (auto p = std::get_if<std::string>(&v))
    if (!Blank(*p) && !data::ParseFloat(*p)) throw std::runtime_error(FillOne(W("Значение '%s' не является числом"), *p));
  return report::ToDouble(v);
}

// A number argument as a 64-bit integer: a fraction rounds to the nearest, halves to even.
int64_t Integer(const Value& v) {
  // Returned without passing through double, which cannot hold every integer above 2^53 and would
  // change the last digits of long numbers.
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  double d = std::nearbyint(NumberOf(v));
  // Written as a negated "less than" so that NaN, for which every such comparison is false, is
  // refused too. The limit lies just under 2^63 (about 9.22e18), which keeps the cast below
  // defined.
  if (!(std::fabs(d) < 9.2e18)) throw std::runtime_error(W("Число вне допустимого диапазона"));
  return int64_t(d);
}

// For small codes such as gender, case and output mode. Halves round away from zero, and whatever
// falls outside 0 to 255 becomes 0 instead of wrapping: 1.5 gives 2, 256 gives 0, -3 gives 0, and
// NaN also gives 0.
uint8_t Small(const Value& v) {
  double r = std::round(NumberOf(v));
  return r >= 0 && r <= 255 ? uint8_t(r) : uint8_t(0);
}

// Brings each kind of value to a day and a time of day: a pure date gets time 0, a pure time gets
// day 0. Blank text and the number 0 give the empty date, while text that does not parse throws.
data::DateTime DateOf(const Value& v) {
  if (auto p = std::get_if<data::Date>(&v)) return {p->julian, 0};
  if (auto p = std::get_if<data::DateTime>(&v)) return *p;
  if (auto p = std::get_if<data::Time>(&v)) return {0, p->ms};
  if (auto p = std::get_if<std::string>(&v)) {
    if (Blank(*p)) return {};
    if (auto date = data::ParseDateTime(*p)) return *date;
    throw std::runtime_error(FillOne(W("Значение '%s' не является датой"), *p));
  }
  // A number is a day as the report engine counts a date's number (from 30 December 1899, the
  // fraction the time of day), so INT([date]) prints the date itself; day 0 is no date. The
  // calendar ends at years 1 and 9999.
  double days = NumberOf(v);
  if (days == 0) return {};
  const data::DateTime d = report::DateTimeOfNumber(days);
  if (d.julian < base::julianFromYmd(1, 1, 1) || d.julian > base::julianFromYmd(9999, 12, 31))
    throw std::runtime_error(W("Дата вне допустимого диапазона"));
  return d;
}

// A failure inside a library function names the function: a report script's error shows only its line.
template <class Body>
void NamingFunction(const char* function, Body&& body) {
  // Whatever the body throws leaves here as a runtime_error, so its original type is lost. A body
  // that wants to treat ExceptionConvert specially has to catch it itself, as the three "in words"
  // functions do.
  try {
    body();
  } catch (const std::exception& e) {
    throw std::runtime_error(W("Функция ") + function + ": " + e.what());
  }
}

// Returned by reference so that InitReportAddOns can fill the pointer and DoneReportAddOns can
// move it out. It is null before the first and after the second.
std::shared_ptr<TzalFRAddOnsLibrary>& Instance() {
  static std::shared_ptr<TzalFRAddOnsLibrary> library;
  return library;
}

// For reads that cannot go on without the environment: its absence is an exception here, whereas
// EnvironmentValue below answers with an empty string.
TzalReportEnvironment& Environment() {
  TzalReportEnvironment* env = GetReportNeighbours().environment;
  if (!env) throw std::runtime_error(W("Подсистема ZDA не инициализирована"));
  return *env;
}

std::string EnvironmentValue(std::string_view key) {
  TzalReportEnvironment* env = GetReportNeighbours().environment;
  return env ? env->Value(key) : std::string();
}

}  // namespace

// Ordering for the map keys that ignores case, so FIRM('LBL_NAME') finds the field stored as
// "lbl_name".
bool TzalFRAddOnsLibrary::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return base::compareNoCase1251(a, b) < 0;
}

// Fills the function list, publishes the named constants that report expressions pass as
// arguments, and adds the help texts. No table is read here; language and currency start from
// built-in defaults until EnterpriseReload replaces them.
TzalFRAddOnsLibrary::TzalFRAddOnsLibrary() : Base_Lang("000"), Base_Curr(W("РУБ")) {
  for (const char* f : kFunctions) List.emplace_back(f);
  static const std::pair<const char*, int64_t> kVariables[] = {
      {"Male", 0},       {"Female", 1},         {"Neuter", 2},       {"Nominative", 0}, {"Genitive", 1},
      {"Dative", 2},     {"Accusative", 3},     {"Instrumental", 4}, {"Prepositional", 5},
      {"scHide", 0},     {"scInNumbers", 1},    {"scInWords", 2}};
  // Default is an empty value, so SETPROP('Language', Default) stores a null and EffectiveLanguage
  // falls back to the base language.
  report::frSetGlobalVariable("Default", Value{});
  // These numbers reach the word tables unchanged through Small, so they have to agree with the
  // gender, case and mode codes used there. DoneReportAddOns removes the variables by name and
  // needs the same list.
  for (const auto& [name, value] : kVariables) report::frSetGlobalVariable(name, value);

  const std::string category = W(kCategory);
  // In the description strings the part before the slash shows the call, the part after it
  // explains the result.
  AddFunctionDesc("FIRM", category,
                  W("FIRM(<ИмяПоля>)/Выводит данные из картотеки предприятий для текущего предприятия.") +
                      FieldLines(kFirmFields, true));
  AddFunctionDesc("USER", category,
                  Joined({"USER(<ТипИнформации>)/Возвращает запрошенную в параметре <ТипИнформации> информацию о "
                          "пользователе.",
                          "Параметр <ТипИнформации> может принимать следующие значения:", "'CODE' - код пользователя",
                          "'NAME' - имя пользователя"}));
  AddFunctionDesc(
      "SETPROP", category,
      Joined({"SETPROP(<ИмяСвойства>,<Значение>)/Присваивает значение <Значение> свойству <ИмяСвойства>. Если "
              "<Значение> равно Default, используется значение свойства по умолчанию. Описание свойств приведены ниже:",
              "'Language' - текущий язык отчета (код языка в ЗОРВ), используется для функций вывода чисел и дат "
              "прописью;",
              "'Currency' - текущая валюта отчета (код валюты в ЗОРВ), используется для функции вывода валютных сумм "
              "прописью;",
              "'Accuracy' - количество знаков в разменной части валютной суммы."}));
  AddFunctionDesc("RESTOREDEFAULTPROPS", category,
                  W("RESTOREDEFAULTPROPS/Устанавливает для всех свойств значения по умолчанию."));
  AddFunctionDesc("NUMBERINWORDS", category,
                  W("NUMBERINWORDS(<Число>,<Род>)/Выводит число <Число> прописью с указанием рода в <Род> (Male - "
                    "мужской, Female - женский, Neuter - средний)."));
  AddFunctionDesc("CURRENCYSUMINWORDS", category,
                  W("CURRENCYSUMINWORDS(<Сумма>,<РазмЧасть>)/Выводит сумму <Сумма> прописью. Параметр <РазмЧасть> "
                    "определяет режим вывода разменной части валюты (scHide - не выводить, scInNumbers - цифрами, "
                    "scInWords - прописью)."));
  AddFunctionDesc("DATETIMEINWORDS", category,
                  W("DATETIMEINWORDS(<Дата>,<Формат>,<Падеж>)/Выводит дату <Дата> прописью в формате <Формат> в "
                    "необходимом падеже <Падеж> (Nominative - именительный, Genitive - родительный)."));
  AddFunctionDesc("GLOBAL", category,
                  W("GLOBAL(<ИмяПоля>)/Выводит общие настройки для текущего предприятия из файла INI\\Global_V.dbf. "
                    "Возможные значения параметра <ИмяПоля> приведены ниже:") +
                      FieldLines(kGlobalSettings, false));
  AddFunctionDesc("ISAUTHORIZATION", category,
                  W("ISAUTHORIZATION/Определяет включена или выключена авторизация."));
  RestoreDefaultProps();
}

// A null language or currency means that the report chose none, and -1 says the same for the
// accuracy. SETPROP stores these same values when it is given Default.
void TzalFRAddOnsLibrary::RestoreDefaultProps() {
  Language = Value{};
  Currency = Value{};
  Accuracy = -1;
}

// A report's own choice wins unless it is null or blank; then the enterprise's base language
// applies.
std::string TzalFRAddOnsLibrary::EffectiveLanguage() const {
  if (!data::IsNull(Language) && !Trim(ToText(Language)).empty()) return ToText(Language);
  return Base_Lang;
}

std::string TzalFRAddOnsLibrary::EffectiveCurrency() const {
  if (!data::IsNull(Currency) && !Trim(ToText(Currency)).empty()) return ToText(Currency);
  return Base_Curr;
}

// The table source takes the table name followed by three further parameters, left empty here.
// Without an environment the call throws.
ReadAllResult TzalFRAddOnsLibrary::ReadTable(const std::string& name) {
  return Environment().ReadAll("zdfTableDS", {name, Value{}, Value{}, Value{}});
}

ReadAllResult TzalFRAddOnsLibrary::ReadQuery(const std::string& text) { return Environment().ReadAll("zdfQueryDS", {text}); }

// ---- Reloads ---------------------------------------------------------------------------------

void TzalFRAddOnsLibrary::EnterpriseReload() {
  // What belongs to the previous enterprise goes before anything is read, so a failing read leaves
  // these parts empty and does not show another enterprise's words, card or account formats.
  TInWordsTables& words = InWordsTables();
  words.ClearCurrencyWords();
  FirmCard.reset();
  AuthorizationSettings.reset();
  accountFormats_.clear();
  accountFormatsLoaded_ = false;

  ReadAllResult settings = ReadTable("ini_global_v");
  size_t nameColumn = settings.Column("name"), valueColumn = settings.Column("param1");
  // Defaults are set before the loop because a setting without a row in the table is simply not
  // visited. A code or length from the previously opened database would otherwise remain.
  Base_Lang = "000";
  Base_Curr = W("РУБ");
  Acc_Len = 10;
  RestoreDefaultProps();
  for (const auto& row : settings.rows) {
    std::string name = Text(RowCell(row, nameColumn));
    std::string value = Text(RowCell(row, valueColumn));
    if (EqualAscii(name, "CURR_BEG")) {
      // Only the first eight characters count, so "20240115" followed by anything reads as 15
      // January 2024. A shorter or unreadable value throws, which ends the reload before the
      // currencies and the firm card are loaded.
      auto date = value.size() >= 8 ? base::stod(std::string_view(value).substr(0, 8)) : std::nullopt;
      if (!date || *date == 0) throw std::runtime_error(W("Значение CURR_BEG '") + value + W("' не является датой ГГГГММДД"));
      Date_Beg = *date;
    } else if (EqualAscii(name, "FC_0007")) {
      // Upper case here; the comparison with the currency table below ignores case anyway.
      Base_Curr = base::upper1251(value);
    } else if (EqualAscii(name, "FC_0013")) {
      Base_Lang = value;
    } else if (EqualAscii(name, "ACC_LEN")) {
      auto n = data::ParseInteger(value);
      if (!n) throw std::runtime_error(W("Значение ACC_LEN '") + value + W("' не является целым числом"));
      Acc_Len = int32_t(*n);
    }
  }

  // Read after the settings, because the row of the base currency is recognised by the Base_Curr
  // just loaded and supplies Curr_Accur.
  ReadAllResult currencies = ReadTable("valuta");
  size_t code = currencies.Column("code"), accuracy = currencies.Column("accuracy"), names = currencies.Column("mm_long"),
         mainGender = currencies.Column("rod_osnov"), fractionGender = currencies.Column("rod_razmen");
  for (const auto& row : currencies.rows) {
    std::string currency = Text(RowCell(row, code));
    int32_t currencyAccuracy = int32_t(report::ToInt64(RowCell(row, accuracy)));
    if (base::equalNoCase1251(currency, Base_Curr)) Curr_Accur = currencyAccuracy;
    // Blocks "<language>:{main 0,fraction 0,main 2,fraction 2,main 1,fraction 1}".
    std::string text = ToText(RowCell(row, names));
    // Example: "000:{a,b,c,d,e,f}" gives language "000", main names a, e, c and fraction names b,
    // f, d at indexes 0, 1, 2.
    size_t pos = 0;
    // Each round moves pos past a closing brace, so the loop ends. A missing colon or brace stops
    // it, and an unfinished last block is dropped while the complete ones before it stay.
    for (;;) {
      size_t colon = text.find(':', pos);
      if (colon == std::string::npos) break;
      size_t open = text.find('{', colon);
      size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
      if (close == std::string::npos) break;
      TCurrencyWords w;
      w.Language = text.substr(pos, colon - pos);
      w.Currency = currency;
      w.Accuracy = currencyAccuracy;
      w.MainGender = Small(RowCell(row, mainGender));
      w.FractionGender = Small(RowCell(row, fractionGender));
      // The text lists main and fraction names in pairs with form 2 before form 1, so this order
      // of slots, not the index order, is what puts each name in its place.
      std::string* const targets[] = {&w.MainNames[0], &w.FractionNames[0], &w.MainNames[2],
                                    &w.FractionNames[2], &w.MainNames[1], &w.FractionNames[1]};
      size_t start = open + 1;
      for (std::string* slot : targets) {
        // After the last name start stands one past the brace. A block with fewer than six names
        // therefore ends here and leaves the remaining slots empty.
        if (start > close) break;
        // A comma found beyond the closing brace belongs to the next block, so the name then ends
        // at the brace.
        size_t comma = text.find(',', start);
        size_t end = comma == std::string::npos || comma > close ? close : comma;
        *slot = text.substr(start, end - start);
        start = end + 1;
      }
      words.AddCurrencyWords(w);
      // The next block starts directly after the brace; everything from there to the next colon is
      // taken as its language code, separators included.
      pos = close + 1;
    }
  }
  LoadFirmCard();
}

void TzalFRAddOnsLibrary::SystemReload() {
  TInWordsTables& words = InWordsTables();
  words.ClearNumberWords();
  words.ClearDateWords();
  // The sort by code is required: the loop below closes a language as soon as the code changes, so
  // scattered rows would hand over one language in several incomplete pieces.
  ReadAllResult rows =
      ReadQuery("lparameters b\r\nselect code,number,rod1,rod2,rod3 from zorv5pro!number order by code,number");
  size_t code = rows.Column("code"), number = rows.Column("number"), rod1 = rows.Column("rod1"),
         rod2 = rows.Column("rod2"), rod3 = rows.Column("rod3");
  TNumberWords numbers;
  TDateWords dates;
  // Hands the collected language over to the tables. The empty name covers the first call, when
  // nothing has been collected yet, and it also keeps rows with a blank code out of the tables.
  auto flush = [&] {
    if (numbers.Language.empty()) return;
    words.AddNumberWords(numbers);
    words.AddDateWords(dates);
  };
  for (const auto& row : rows.rows) {
    std::string language = Text(RowCell(row, code));
    if (language != numbers.Language) {
      flush();
      // Each language starts from empty words: one language's gaps never show another's words.
      numbers = TNumberWords{};
      dates = TDateWords{};
      numbers.Language = dates.Language = language;
    }
    int64_t n = report::ToInt64(RowCell(row, number));
    std::array<std::string, 3> forms = {Text(RowCell(row, rod1)), Text(RowCell(row, rod2)), Text(RowCell(row, rod3))};
    // The row number selects the slot: 1 to 19 go to Units under their own number, 20 to Tens[0],
    // 28 to Hundreds[0], 37 to Units[0]. Rows 38 to 41 are the scales, whose second and third
    // forms change places on the way in. Numbers outside the listed ranges are ignored.
    if (n >= 1 && n <= 19) numbers.Units[size_t(n)] = forms;
    else if (n >= 20 && n <= 27) numbers.Tens[size_t(n - 20)] = forms;
    else if (n >= 28 && n <= 36) numbers.Hundreds[size_t(n - 28)] = forms;
    else if (n == 37) numbers.Units[0] = forms;
    else if (n >= 38 && n <= 41) numbers.Scales[size_t(n - 38)] = {forms[0], forms[2], forms[1]};
    else if (n >= 51 && n <= 62) {
      // Months keep two forms, so row 51 fills Months[0][0] and Months[0][1], and rod3 is not used
      // for them.
      dates.Months[size_t(n - 51)][0] = forms[0];
      dates.Months[size_t(n - 51)][1] = forms[1];
    }
  }
  // The loop hands a language over only when the next one begins, so the last one needs this call.
  flush();
  // The card is read from a zorv5pro table, so it is refreshed with the system database as well as
  // with the enterprise.
  LoadFirmCard();
}

// Finds the row whose GUID equals that of the open database, ignoring case and outer blanks, and
// takes the first match. Without a match FirmCard is left as it was, which after EnterpriseReload
// means empty.
void TzalFRAddOnsLibrary::LoadFirmCard() {
  ReadAllResult label = ReadTable("zorv5pro!label");
  size_t guid = label.Column("lbl_guid");
  std::string database = Trim(EnvironmentValue("DataBaseGUID"));
  for (const auto& row : label.rows) {
    if (!base::equalNoCase1251(Trim(ToText(RowCell(row, guid))), database)) continue;
    std::map<std::string, Value, NoCaseLess> card;
    for (size_t c = 0; c < label.fields.size() && c < row.size(); ++c) {
      const auto& [name, type] = label.fields[c];
      // Character fields lose their padding; other types keep their value, so a report still
      // receives dates and numbers as such and can format them.
      card[TrimRight(name)] = type == 'C' ? Value(TrimRight(ToText(row[c]))) : row[c];
    }
    // Assigned once the whole row has been converted, so an exception on the way does not leave a
    // half-filled card.
    FirmCard = std::move(card);
    return;
  }
}

void TzalFRAddOnsLibrary::DataRefresh() {
  // A failing reload is shown; the other still runs and the preparation goes on with what is loaded.
  auto guarded = [](const std::function<void()>& reload) {
    try {
      reload();
    } catch (const std::exception& e) {
      ui::MessageBoxParams box;
      box.caption = W("Ошибка");
      box.text = e.what();
      box.icon = ui::MessageIcon::Error;
      box.buttons = {ui::okButton()};
      ui::messageBox(box);
    }
  };
  // A reload runs only when its database has a file name. The enterprise goes first and the system
  // second, each guarded on its own.
  if (!EnvironmentValue("DatabaseFileName").empty()) guarded([this] { EnterpriseReload(); });
  if (!EnvironmentValue("ProFileName").empty()) guarded([this] { SystemReload(); });
}

// ---- The functions ---------------------------------------------------------------------------

bool TzalFRAddOnsLibrary::CodeListed(const std::string& table, const std::string& code) {
  // Reads the whole table on each call. In this code that happens only after a conversion has
  // failed, to choose the message.
  ReadAllResult rows = ReadTable(table);
  size_t column = rows.Column("Code");
  for (const auto& row : rows.rows)
    if (base::equalNoCase1251(Trim(ToText(RowCell(row, column))), Trim(code))) return true;
  return false;
}

// Tells two causes apart: if the language is in the country table, the converter's own message
// stands; if not, the text says that the language is undefined.
std::string TzalFRAddOnsLibrary::LanguageError(const std::string& language, const std::string& message) {
  if (CodeListed("zorv5pro!country", language)) return message;
  return FillOne(W("Язык с кодом '%s' не определен в справочнике языков."), language);
}

std::string TzalFRAddOnsLibrary::FormatAccount(const std::string& argument) {
  // Accounts are translated only for database type "J"; elsewhere the argument comes back
  // untouched and no query runs.
  if (EnvironmentValue("ZorvDBType") != "J") return argument;
  if (!accountFormatsLoaded_) {
    // The printed form is the code of the account's kind followed by the account from its third
    // character on: "41.01" with code "10" prints as "10.01". An account without a kind or code
    // prints as itself.
    ReadAllResult rows = ReadQuery(
        "lparameters b\r\nSELECT plan_sch.schet, ;\r\niif(!EMPTY(plan_sch.vid_scheta) AND !EMPTY(vid_sch.code), "
        "vid_sch.code+SUBSTR(plan_sch.schet,3), ;\r\n plan_sch.schet) AS Result ;\r\nfrom plan_sch LEFT JOIN vid_sch "
        "ON plan_sch.vid_scheta = vid_sch.name");
    size_t account = rows.Column("schet"), printed = rows.Column("Result");
    for (const auto& row : rows.rows) {
      std::string a = TrimRight(ToText(RowCell(row, account)));
      accountFormats_.emplace_back(a, data::IsNull(RowCell(row, printed)) ? a : TrimRight(ToText(RowCell(row, printed))));
    }
    // Set after the rows are stored, so a query that throws is tried again on the next call.
    // EnterpriseReload clears the flag together with the list.
    accountFormatsLoaded_ = true;
  }
  // Only the part before the first blank is looked up; the rest, blank included, is put back
  // behind the result. If "41.01" prints as "10.01", then "41.01 Goods" gives "10.01 Goods".
  size_t blank = argument.find(' ');
  std::string account = blank == std::string::npos ? TrimRight(argument) : argument.substr(0, blank);
  std::string tail = blank == std::string::npos ? std::string() : argument.substr(blank);
  for (const auto& [a, printed] : accountFormats_)
    if (a == account) return printed + tail;
  // An account the chart does not know is printed as it was given.
  return argument;
}

void TzalFRAddOnsLibrary::DoFunction(int index, const MethodArgs& args, Value& result) {
  // Starts empty, so an unknown field, setting or property gives an empty result and no error.
  result = Value{};
  report::CurrentState& current = report::frCurrent();
  switch (Function(index)) {
    case fnFirm: {
      std::string name = ToText(args.Eval(0));
      if (FirmCard)
        if (auto it = FirmCard->find(name); it != FirmCard->end()) result = it->second;
      break;
    }
    case fnUser: {
      std::string kind = base::upper1251(ToText(args.Eval(0)));
      if (kind == "CODE") result = EnvironmentValue("UserCode");
      else if (kind == "NAME") result = EnvironmentValue("UserName");
      else result = W("Не верно указан параметр FieldName");
      break;
    }
    case fnSetProp: {
      std::string name = ToText(args.Eval(0));
      Value value = args.Eval(1);
      if (EqualAscii(name, "Language")) Language = value;
      else if (EqualAscii(name, "Currency")) Currency = value;
      else if (EqualAscii(name, "Accuracy"))
        NamingFunction("SETPROP", [&] {
          // The value passes through NumberOf first, so text that is no number raises an error
          // naming SETPROP.
          Accuracy = data::IsNull(value) ? -1 : int32_t(report::ToInt64(Value{NumberOf(value)}));
        });
      break;
    }
    case fnRestoreDefaultProps:
      RestoreDefaultProps();
      break;
    case fnNumberInWords: {
      NamingFunction("NUMBERINWORDS", [&] {
        int64_t number = Integer(args.Eval(0));
        uint8_t gender = Small(args.Eval(1));
        std::string language = EffectiveLanguage();
        // The inner catch turns a conversion failure into printed text, so the report goes on.
        // Errors in the arguments are not caught here and stop the expression with the function's
        // name.
        try {
          result = InWordsTables().NumberInWords(language, gender, number);
        } catch (const ExceptionConvert& e) {
          result = LanguageError(language, e.what());
        }
      });
      break;
    }
    case fnCurrencySumInWords: {
      NamingFunction("CURRENCYSUMINWORDS", [&] {
        double amount = NumberOf(args.Eval(0));
        uint8_t mode = Small(args.Eval(1));
        std::string language = EffectiveLanguage(), currency = EffectiveCurrency();
        try {
          result = InWordsTables().CurrencyInWords(language, currency, mode, Accuracy, amount);
        } catch (const ExceptionConvert& e) {
          // The currency is checked first: if the table does not list it, the message names the
          // currency, otherwise the language is examined.
          if (CodeListed("valuta", currency)) result = LanguageError(language, e.what());
          else result = FillOne(W("Валюта '%s' не определена в справочнике валют."), currency);
        }
      });
      break;
    }
    case fnDateTimeInWords: {
      NamingFunction("DATETIMEINWORDS", [&] {
        Value date = args.Eval(0);
        // A null date prints as nothing, and the format and case arguments are then not evaluated
        // at all.
        if (data::IsNull(date)) {
          result = std::string();
          return;
        }
        std::string format = ToText(args.Eval(1));
        uint8_t grammaticalCase = Small(args.Eval(2));
        std::string language = EffectiveLanguage();
        try {
          result = InWordsTables().DateInWords(language, format, grammaticalCase, DateOf(date));
        } catch (const ExceptionConvert& e) {
          result = LanguageError(language, e.what());
        }
      });
      break;
    }
    case fnGlobal: {
      std::string name = ToText(args.Eval(0));
      // These settings are fetched by a script function on each call and are not kept in the
      // library. The names need not match: USN_NOM is served by Get_GlobVar_USN_NUM.
      static const std::pair<const char*, const char*> kScripted[] = {{"USN_BEG", "Get_GlobVar_USN_BEG"},
                                                                      {"USN_Date", "Get_GlobVar_USN_Date"},
                                                                      {"USN_NOM", "Get_GlobVar_USN_NUM"},
                                                                      {"Prn_User", "Get_GlobVar_Prn_User"},
                                                                      {"Prn_date", "Get_GlobVar_Prn_date"}};
      if (EqualAscii(name, "Base_Curr")) result = Base_Curr;
      else if (EqualAscii(name, "Base_Lang")) result = Base_Lang;
      else if (EqualAscii(name, "Date_Beg")) result = data::Date{Date_Beg};
      else if (EqualAscii(name, "Curr_Accur")) result = int64_t(Curr_Accur);
      else if (EqualAscii(name, "Acc_Len")) result = int64_t(Acc_Len);
      else
        for (const auto& [setting, function] : kScripted)
          if (EqualAscii(name, setting)) {
            const ScriptFunctionCaller& call = GetReportNeighbours().callScriptFunction;
            // With no script caller installed the setting reads as empty text.
            result = call ? call(function) : std::string();
          }
      break;
    }
    case fnIsAuthorization: {
      // Authorization counts as off when no settings are loaded or they have no PAUSE entry.
      bool on = false;
      if (AuthorizationSettings)
        if (auto it = AuthorizationSettings->find("PAUSE"); it != AuthorizationSettings->end())
          on = report::ToBool(it->second);
      result = on;
      break;
    }
    case fnShowForm: {
      int64_t number = 0;
      NamingFunction("SHOWFORM", [&] { number = report::ToInt64(Value{NumberOf(args.Eval(0))}); });
      std::string caption = ToText(args.Eval(1));
      report::TfrReport* rep = current.report;
      // Pages are numbered from 0, so a report with three pages accepts 0 to 2; without a current
      // report every number is refused.
      if (!rep || number < 0 || number >= int64_t(rep->Pages.size()))
        throw std::runtime_error(W("Индекс списка вне границ (") + std::to_string(number) + ")");
      report::TfrPage* page = rep->Pages[size_t(number)].get();
      report::TfrDialogForm* form = page->Form();
      // A page that has no dialog form answers as if the user had cancelled.
      if (!form) {
        result = int64_t(ui::mrCancel);
        break;
      }
      // The handler is taken off the form and called by hand below, before the show script, so the
      // form's own activation finds no handler to run while the dialog is open.
      auto activate = std::move(form->OnActivate);
      form->OnActivate = nullptr;
      // Puts the handler back on every way out, including an exception from a script or the
      // dialog. It refers to activate, which is declared earlier and so outlives it.
      struct PutBack {
        report::TfrDialogForm* form;
        std::function<void(report::TfrPage*)>& handler;
        ~PutBack() { form->OnActivate = std::move(handler); }
      } putBack{form, activate};
      if (activate) activate(page);
      report::FireDialogShow(rep->ReportData, page);
      form->setWindowTitle(base::toQString(caption));
      int modal = ui::runModal(*form);
      // The OK script runs only after mrOk, but the caller gets the modal result in each case.
      if (modal == ui::mrOk) report::FireDialogOk(rep->ReportData, page);
      result = int64_t(modal);
      break;
    }
    case fnOds: {
      std::string text = ToText(args.Eval(0));
      // Goes to standard error as a trace; the empty result keeps the call from printing anything
      // in the report.
      std::fprintf(stderr, "%s\n", text.c_str());
      result = std::string();
      break;
    }
    case fnChoiceFolderPath: {
      std::string initial = ToText(args.Eval(0));
      std::string title = ToText(args.Eval(1));
      result = PickFolder(initial, title, report::GetDialogParentHandle());
      break;
    }
    case fnDirectoryExists: {
      std::string path = ToText(args.Eval(0));
      // An empty path is answered with false without a search. For others the path is converted
      // first, and the result is true only if what is found is a folder.
      auto found = path.empty() ? std::nullopt : base::findExisting(base::toLinuxPath(path));
      result = found.has_value() && base::folderExists(*found);
      break;
    }
    case fnZalInfo: {
      std::string text;
      // Each entry starts with a line break, and a key without a value still appears, as
      // "UserCode=" for example.
      for (const char* key : {"ProPath", "ProFileName", "DatabasePath", "DatabaseFileName", "UserCode", "Category",
                              "CategoryGUID", "ReservedProPath", "ReservedDBPath", "ZorvDBType", "DataBaseGUID"})
        text += "\r\n" + std::string(key) + "=" + EnvironmentValue(key);
      result = text;
      break;
    }
    case fnRestoreUserParam: {
      std::string name = ToText(args.Eval(0));
      report::TfrPage* page = report::FindPageByName(current.report, name);
      // Runs the page's show script again without opening its dialog.
      if (current.report) report::FireDialogShow(current.report->ReportData, page);
      result = true;
      break;
    }
    case fnFormatAccount:
      result = FormatAccount(ToText(args.Eval(0)));
      break;
  }
}

// ---- Module start and end --------------------------------------------------------------------

void InitReportAddOns() {
  // A repeated call does nothing, so functions, routines and hooks are not registered twice.
  if (Instance()) return;
  auto library = std::make_shared<TzalFRAddOnsLibrary>();
  Instance() = library;
  report::frRegisterFunctionLibrary(library);
  // The environment has to be in place by now: without it the reloads are not tied to the opening
  // of databases, and only the data refresh hook below remains.
  if (TzalReportEnvironment* env = GetReportNeighbours().environment) {
    // The raw pointer serves as the key for removing the routines and is captured by them. It
    // stays valid because DoneReportAddOns removes the routines and the hook while it still holds
    // the library.
    TzalFRAddOnsLibrary* raw = library.get();
    env->AddAfterOpenRoutine(false, raw, [raw] { raw->EnterpriseReload(); });
    env->AddAfterOpenRoutine(true, raw, [raw] { raw->SystemReload(); });
  }
  report::SetDataRefreshHook([raw = library.get()] { raw->DataRefresh(); });
}

void DoneReportAddOns() {
  // Moving the pointer out makes ReportAddOns return null at once and a second call return early,
  // while the local copy keeps the object alive until the end of this function.
  std::shared_ptr<TzalFRAddOnsLibrary> library = std::move(Instance());
  if (!library) return;
  report::frUnRegisterFunctionLibrary(library.get());
  if (TzalReportEnvironment* env = GetReportNeighbours().environment) env->RemoveAfterOpenRoutines(library.get());
  report::SetDataRefreshHook(nullptr);
  for (const char* name : {"Default", "Male", "Female", "Neuter", "Nominative", "Genitive", "Dative", "Accusative",
                           "Instrumental", "Prepositional", "scHide", "scInNumbers", "scInWords"})
    report::frRemoveGlobalVariable(name);
  // The word tables live outside the library object and would survive it, so they are emptied
  // separately.
  TInWordsTables& words = InWordsTables();
  words.ClearNumberWords();
  words.ClearCurrencyWords();
  words.ClearDateWords();
}

// Null before InitReportAddOns and after DoneReportAddOns. The pointer does not own the library,
// so it should not be kept beyond the module's end.
TzalFRAddOnsLibrary* ReportAddOns() { return Instance().get(); }

}  // namespace zorv
